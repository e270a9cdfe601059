// libFuzzer target: resource files realised as live devices with the
// tables, trees and graphs registered, on the recording drawing window.
// Each Tree made checks its columns (count, list links, extent); each Tree
// and Graph made checks its node types against the NodeType list it was
// given and its drawing window against the fake's count; every device is
// destroyed again before the next input.
#include <stdio.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "foundation/wtext.h"
#include "foundation/xarray.h"
#include "messages/search.h"
#include "platform/base.h"
#include "platform/paths.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdefaults.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifinst.h"
#include "uif/uifsrc/uifprep.h"
#include "uif/uifsrc/uifread.h"
#include "uif/widgets/tests/fake_graph_window.h"
#include "uif/widgets/uifgraph.h"
#include "uif/widgets/uiftree.h"
#include "uif/widgets/uifwidgets.h"

namespace {

std::string g_root;
std::string g_file;

void finish() {
  _uif_templates_free_all();
  _uif_defaults_reset();
  std::error_code ignored;
  if (!g_root.empty()) std::filesystem::remove_all(g_root, ignored);
}

[[noreturn]] void fail_hard(const char* why) {
  fprintf(stderr, "fuzz_uif_tree_res: %s\n", why);
  abort();
}

void check_tree(uifTreeData* tree) {
  int32_t count = 0, extent = 0;
  for (TreeColumn* c = tree->columns.next; c != &tree->columns; c = c->next) {
    if (c->next->prev != c) fail_hard("column list broken");
    if (c->width < 1) fail_hard("column width below 1");
    if (c->flags & UIF_TC_VISIBLE) extent += c->width * tree->graph->char_width;
    if (++count > 100000) fail_hard("column list loops");
  }
  if (count != tree->column_count) fail_hard("column count differs from the list");
  if (extent != tree->column_extent) fail_hard("column extent differs from the columns");
}

// The type names of a NodeType list in the reader's form (create frees it).
std::set<std::string> type_names(const uifAttribute* list, int32_t n) {
  std::set<std::string> names;
  for (int32_t i = 0; i < n; i++) {
    if (list[i].id != UIF_GA_NODE_TYPES || list[i].value == 0) continue;
    auto** definitions = reinterpret_cast<uifAttribute**>(list[i].value);
    int32_t m = XAR_COUNT(&definitions);
    for (int32_t j = 0; j < m; j++) {
      uifAttribute* d = definitions[j];
      int32_t size = d != nullptr ? XAR_COUNT(&d) : 0;
      for (int32_t k = 0; k < size; k++) {
        if (d[k].id == UIF_GA_TYPE_NAME && d[k].value != 0)
          names.insert(reinterpret_cast<const char*>(d[k].value));
      }
    }
  }
  return names;
}

// The graph's types: a sound list of the given names and the default.
void check_types(uifGraphTop* top, std::set<std::string> names) {
  names.insert("Default");
  int32_t count = 0;
  for (uifGraphNodeType* type = top->types; type != nullptr; type = type->next) {
    if (type->graph != top) fail_hard("node type of another graph");
    if (type->name == nullptr || names.count(type->name) == 0) fail_hard("node type not given");
    if (_uif_graph_find_node_type(top, type->name) != type) fail_hard("node type not found");
    if (++count > 100000) fail_hard("node type list loops");
  }
  if (count != top->type_count) fail_hard("node type count differs from the list");
  if (count != static_cast<int32_t>(names.size())) fail_hard("a given node type is missing");
}

uifGraphTop* graph_top(uifComponent* component) {
  uifTreeData* tree = _uif_tree_data_of(component);
  return tree != nullptr ? tree->graph : _uif_graph_top_of(component);
}

// Makes the widget of each Tree and Graph the way the framework realises a
// component: the class's create with the component's attribute list, which
// takes the NodeType and TreeColumn lists and clears their entries.
void realise_graphs(uifComponent* component, int depth, int32_t* made) {
  if (component == nullptr || depth > 64) return;
  int32_t id = component->class_id;
  if (id == UIF_TREE || id == UIF_GRAPH) {
    uifAttribute* list = component->attributes;
    int32_t n = list != nullptr ? XAR_COUNT(&list) : 0;
    std::set<std::string> names = type_names(list, n);
    if (component->widget == nullptr) component->widget = _uif_new_widget_record(id);
    if (component->widget != nullptr && component->widget->handle == nullptr &&
        component->widget->create != nullptr) {
      int32_t before = fake_graph_windows();
      component->widget->handle =
          component->widget->create(nullptr, component->name, component, list, n);
      for (int32_t i = 0; i < n; i++) {
        if ((list[i].id == UIF_GA_NODE_TYPES || (id == UIF_TREE && list[i].id == UIF_TA_TREE_COLUMN)) &&
            list[i].value != 0) {
          fail_hard("create left a list it took in the attributes");
        }
      }
      if (component->widget->handle != nullptr) {
        if (fake_graph_windows() != before + 1) fail_hard("no drawing window recorded");
        uifGraphTop* top = graph_top(component);
        if (top == nullptr) fail_hard("realised without a graph");
        check_types(top, names);
        ++*made;
      }
    }
  }
  uifComponent** children = component->children;
  int32_t n = children != nullptr ? XAR_COUNT(&children) : 0;
  for (int32_t i = 0; i < n; i++) realise_graphs(children[i], depth + 1, made);
}

void check_all(uifComponent* component, int depth) {
  if (component == nullptr || depth > 64) return;
  uifTreeData* tree = _uif_tree_data_of(component);
  if (tree != nullptr) check_tree(tree);
  uifComponent** children = component->children;
  int32_t n = children != nullptr ? XAR_COUNT(&children) : 0;
  for (int32_t i = 0; i < n; i++) check_all(children[i], depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (freopen("/dev/null", "w", stdout) == nullptr) return 0;
  char pattern[] = "/tmp/zeltreefuzz.XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) fail_hard("no temporary root");
  g_root = made;
  std::error_code error;
  std::filesystem::create_directories(g_root + "/drive_c/res", error);
  if (error) fail_hard("no resource directory");
  g_file = g_root + "/drive_c/res/fz.res";
  setenv("ZEL_PLATFORM_ROOT", g_root.c_str(), 1);
  for (char letter = 'A'; letter <= 'Z'; letter++) {
    const char name[] = {'Z', 'E', 'L', '_', 'D', 'R', 'I', 'V', 'E', '_', letter, 0};
    unsetenv(name);
  }
  win_platform_reset();
  zel_set_lang_code(ZEL_LANG_ENGLISH);
  setenv("UIF_DEBUG_LEVEL", "2", 1);
  _uif_diag_reset_level();
  _uif_register_classes();
  if (uif_widgets_register() != 1) fail_hard("classes not registered");
  fake_graph_install();
  _uif_defaults_init();
  atexit(finish);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* out = fopen(g_file.c_str(), "wb");
  if (out == nullptr) fail_hard("cannot write the input");
  if (size > 0 && fwrite(data, 1, size, out) != size) fail_hard("short write");
  fclose(out);
  zel_search_store_reset();
  zel_search_component_set_dir(u"UIF_SYSTEM_RESOURCE", u"C:\\res\\");
  graph_log_clear();
  uifComponent* t = _uif_res_load("fz");
  if (t != nullptr) {
    uifComponent* device = _uif_create_device("fz", "fzdev", UIF_SPACE_LIVE);
    if (device != nullptr) {
      int32_t before = fake_graph_windows();
      int32_t made = 0;
      realise_graphs(device, 0, &made);
      if (fake_graph_windows() != before + made) fail_hard("drawing windows differ from graphs");
      check_all(device, 0);
      _uif_destroy_device(device, UIF_SPACE_LIVE);
    }
    if (fake_graph_windows() != 0) fail_hard("a drawing window outlived its device");
  }
  _uif_templates_free_all();
  _uif_set_system_file_name(nullptr);
  _uif_set_defaults_file_name(nullptr);
  return 0;
}
