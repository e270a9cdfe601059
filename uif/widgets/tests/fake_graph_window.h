// A recording fake of the graph's drawing window on the core's fake back
// end: every request is logged with its node name or its points, and a node
// measures 8 pixels per character of its text plus 6.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "uif/uifsrc/uif.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/widgets/uifgraph.h"

struct FakeGraphWindow {
  uifComponent* component;
  std::string name;
};

struct FakeGraphSettings {
  int32_t view_width = 4 * 22;   // four default node widths
  int32_t view_height = 8 * 22;  // eight default node heights
  bool fail_create = false;
  bool fail_draw = false;
  int32_t node_height = 0;  // 0 keeps the character height plus 6
  bool fail_attr_window = false;
  int32_t attr_view_width = 100;
};

// The core's fake table with the drawing window's entries filled.
uifBackend fake_graph_table();
void fake_graph_install();
FakeGraphSettings& fake_graph_settings();
// A Tree's window adds "attr window", "attr draw A", "attr erase A" and
// "attr scroll 9 -26".
// "draw A", "erase A", "measure A", "line 6,33 6,38", "unline ...",
// "scroll 8 -5", "create graph", "manage", "unmanage", "destroy graph".
std::vector<std::string>& graph_log();
void graph_log_clear();
// Lines of the log that start with the prefix.
int32_t graph_log_count(const std::string& prefix);
int32_t fake_graph_windows();
