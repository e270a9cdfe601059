// The recording fake of the graph's drawing window.
#include "uif/widgets/tests/fake_graph_window.h"

#include <set>

#include "foundation/wstring.h"
#include "uif/uifsrc/tests/fake_backend.h"
#include "uif/widgets/uiftree.h"

namespace {

// Stands in for the drawing window behind graphs and trees, writing requests to s_log as text that
// tests can compare. fake_graph_table starts from the core's fake table, saves three of its
// standard operations and lays its own entries over them. Windows made by create are kept in
// s_windows, and the standard operations look a handle up there to choose between logging it and
// passing it to the saved core operation. s_settings steers sizes and failures; fake_graph_install
// resets it, so a test changes settings after installing.
constexpr int32_t kCharWidth = 8;
constexpr int32_t kCharHeight = 16;

std::vector<std::string> s_log;
FakeGraphSettings s_settings;
// Holds the windows created and not yet destroyed. Membership also tells this fake's handles from
// the core's, without touching the memory behind the handle.
std::set<void*> s_windows;
// These three stay null until fake_graph_table has run, so it must come before any standard
// operation on a foreign handle.
uifDestroyOp s_core_destroy = nullptr;
uifModifyOp s_core_modify = nullptr;
uifInquireOp s_core_inquire = nullptr;

void log(const std::string& line) { s_log.push_back(line); }

int32_t length(const ZelWchar* text) { return text != nullptr ? zel_wstrlen(text) : 0; }

void* create(void*, const char* name, uifComponent* component, uifAttribute*, int32_t) {
  // Logged before the failure test, so a refused creation still leaves its line.
  log(std::string("create ") + (name != nullptr ? name : ""));
  if (s_settings.fail_create) return nullptr;
  auto* window = new FakeGraphWindow{component, name != nullptr ? name : ""};
  s_windows.insert(window);
  // The component's class_data must already point to the graph's top record, because the view size
  // is written straight into it.
  auto* top = static_cast<uifGraphTop*>(component->class_data);
  top->view_width = s_settings.view_width;
  top->view_height = s_settings.view_height;
  return window;
}

int destroy(void* handle, uifComponent* component) {
  if (s_windows.count(handle) == 0) return s_core_destroy(handle, component);
  auto* window = static_cast<FakeGraphWindow*>(handle);
  log("destroy " + window->name);
  s_windows.erase(handle);
  delete window;
  return 1;
}

// The standard operations on a drawing window log; others go to the core's fake.
int standard_modify(uifComponent* component, void* handle, uifAttribute* attributes,
                    int32_t count) {
  if (s_windows.count(handle) == 0) return s_core_modify(component, handle, attributes, count);
  for (int32_t i = 0; i < count; i++) log("standard modify " + std::to_string(attributes[i].id));
  return 1;
}

int standard_inquire(uifComponent* component, void* handle, uifAttribute* attributes,
                     int32_t count) {
  if (s_windows.count(handle) == 0) return s_core_inquire(component, handle, attributes, count);
  for (int32_t i = 0; i < count; i++) {
    log("standard inquire " + std::to_string(attributes[i].id));
    // For an inquiry the attribute value is the address of the slot to fill, and a null address is
    // skipped.
    auto* out = reinterpret_cast<intptr_t*>(attributes[i].value);
    if (out != nullptr) *out = 0;
  }
  return 1;
}

// Each attribute through the standard modify of the window, as the back end does.
int modify(uifGraphTop* top, uifAttribute* attributes, int32_t count) {
  auto* window = static_cast<FakeGraphWindow*>(top->window);
  int result = 1;
  // The result is that of the last attribute, or 1 for an empty list.
  for (int32_t i = 0; i < count; i++)
    result = standard_modify(window->component, window, &attributes[i], 1);
  return result;
}

int inquire(uifGraphTop* top, uifAttribute* attributes, int32_t count) {
  for (int32_t i = 0; i < count; i++) {
    auto* out = reinterpret_cast<intptr_t*>(attributes[i].value);
    log("inquire " + std::to_string(attributes[i].id));
    if (out != nullptr)
      *out = attributes[i].id == UIF_GA_FOCUS ? reinterpret_cast<intptr_t>(top->window) : 0;
  }
  return 1;
}

int manage(void*, uifComponent*) {
  log("manage");
  return 1;
}
int unmanage(void*, uifComponent*) {
  log("unmanage");
  return 1;
}

// Serves both graph and tree lookups. The handle is cast without a look in s_windows, so it must
// be null or a live FakeGraphWindow.
uifComponent* component_of(void* window) {
  return window != nullptr ? static_cast<FakeGraphWindow*>(window)->component : nullptr;
}

int set_metrics(void*, uifGraphTop* top) {
  top->char_width = kCharWidth;
  top->char_height = kCharHeight;
  // Gives 2 * 8 + 6 = 22 pixels. The default node height is also 22, from 16 + 6, which makes the
  // default view hold whole nodes.
  top->unit_width = 2 * kCharWidth + 6;
  top->node_height = s_settings.node_height > 0 ? s_settings.node_height : kCharHeight + 6;
  return 1;
}

// Adds up prefix, append text, label and any ellipsis in characters. A node named "AB" with none
// of the extras and no label measures 2 * 8 + 6 = 22. A label that is present but empty counts as
// 0 and does not fall back to the name.
int32_t node_width(void*, uifGraphNode* node) {
  log(std::string("measure ") + node->name);
  int32_t chars =
      length(_uif_graph_get_node_prefix(node)) + length(_uif_graph_get_node_append(node));
  chars += node->label != nullptr ? length(node->label)
                                  : static_cast<int32_t>(std::string(node->name).size());
  if (_uif_graph_node_has_ellipsis(node)) chars += length(node->type->graph->ellipsis);
  return chars * kCharWidth + 6;
}

int draw_node(uifGraphTop*, uifGraphNode* node) {
  log(std::string("draw ") + node->name);
  return s_settings.fail_draw ? 0 : 1;
}

int erase_node(uifGraphTop*, uifGraphNode* node) {
  log(std::string("erase ") + node->name);
  return 1;
}

// The array holds count x,y pairs, not count numbers: 6, 33, 6, 38 with a count of 2 becomes "6,33
// 6,38".
std::string points(const int32_t* p, int32_t count) {
  std::string text;
  for (int32_t i = 0; i < count; i++) {
    text += (i ? " " : "") + std::to_string(p[2 * i]) + "," + std::to_string(p[2 * i + 1]);
  }
  return text;
}

int draw_line(uifGraphTop*, uifGraphLink*, const int32_t* p, int32_t count) {
  // Fewer than two points make no line, so the request fails and leaves nothing in the log.
  if (count < 2) return 0;
  log("line " + points(p, count));
  return 1;
}

int erase_line(uifGraphTop*, uifGraphLink*, const int32_t* p, int32_t count) {
  if (count < 2) return 0;
  log("unline " + points(p, count));
  return 1;
}

int scroll(uifGraphTop*, int32_t request, int32_t value) {
  log("scroll " + std::to_string(request) + " " + std::to_string(value));
  return 1;
}

int node_gaps(void*, int32_t* h_gap, int32_t* v_gap) {
  *h_gap = 5;
  *v_gap = 10;
  return 1;
}

int attr_window(void*, uifTreeData* tree) {
  log("attr window");
  if (s_settings.fail_attr_window) return 0;
  tree->attr_view_width = s_settings.attr_view_width;
  return 1;
}

// Gives an empty name when the tree node or its graph node is null, so the log line ends after the
// space.
const char* tree_node_name(uifTreeNode* node) {
  return node != nullptr && node->node != nullptr ? node->node->name : "";
}

int attr_draw(uifTreeData*, uifTreeNode* node) {
  log(std::string("attr draw ") + tree_node_name(node));
  return 1;
}

int attr_erase(uifTreeData*, uifTreeNode* node) {
  log(std::string("attr erase ") + tree_node_name(node));
  return 1;
}

int attr_scroll(uifTreeData*, int32_t request, int32_t value) {
  log("attr scroll " + std::to_string(request) + " " + std::to_string(value));
  return 1;
}

}  // namespace

uifBackend fake_graph_table() {
  uifBackend table = fake_backend_table();
  // The core's operations must be saved before the entries are replaced. Saved afterwards, they
  // would be this fake's own functions, and a foreign handle would send them into endless
  // recursion.
  s_core_destroy = table.Nt_standard_destroy;
  s_core_modify = table.Nt_standard_modify;
  s_core_inquire = table.Nt_standard_inquire;
  table.Nt_standard_destroy = destroy;
  table.Nt_standard_modify = standard_modify;
  table.Nt_standard_inquire = standard_inquire;
  table.NtGraphCreate = create;
  table.NtGraphModify = modify;
  table.NtGraphInquire = inquire;
  table.NtGraphManage = manage;
  table.NtGraphUnmanage = unmanage;
  table.NtGraphGetComponent = component_of;
  table.NtGraphSetMetrics = set_metrics;
  table.NtGraphGetNodeWidth = node_width;
  table.SysDepGraphDrawNode = draw_node;
  table.SysDepGraphEraseNode = erase_node;
  table.NtGraphDrawLinkAsLine = draw_line;
  table.NtGraphEraseLinkAsLine = erase_line;
  table.NtGraphScroll = scroll;
  table.SysDepTreeGetComponent = component_of;
  table.NtTreeSetNodeGaps = node_gaps;
  table.NtTreeCreateAttributeWindow = attr_window;
  table.NtTreeDrawNodeAttributes = attr_draw;
  table.NtTreeEraseNodeAttributes = attr_erase;
  table.NtTreeScrollAttributeWindow = attr_scroll;
  return table;
}

void fake_graph_install() {
  uifBackend table = fake_graph_table();
  _uif_set_backend(&table);
  // Settings and log start afresh, but s_windows is kept, so windows left over from before still
  // count in fake_graph_windows.
  s_settings = FakeGraphSettings{};
  s_log.clear();
}

FakeGraphSettings& fake_graph_settings() { return s_settings; }
std::vector<std::string>& graph_log() { return s_log; }
void graph_log_clear() { s_log.clear(); }

int32_t graph_log_count(const std::string& prefix) {
  int32_t n = 0;
  // Each comparison adds 1 or 0. The match is at the start of the line, so "draw" does not count
  // "attr draw A", and an empty prefix counts the whole log.
  for (const std::string& line : s_log) n += line.compare(0, prefix.size(), prefix) == 0;
  return n;
}

int32_t fake_graph_windows() { return static_cast<int32_t>(s_windows.size()); }
