// The Graph class record: its six operations and the node hooks the core
// calls for recorded and replayed node selections.
#include "uif/uifsrc/uifextreg.h"
#include "uif/widgets/uifgraph.h"
#include "uif/widgets/uiftabletrail.h"
#include "uif/widgets/uifwidgets.h"

namespace {

void* find_node(uifComponent* graph, const char* name) {
  return _uif_graph_find_node(_uif_graph_top_of(graph), name);
}

// Selects the node under the graph's selection policy.
int select_node(uifComponent* graph, void* node) {
  uifGraphTop* top = _uif_graph_top_of(graph);
  if (top == nullptr || node == nullptr) return 0;
  return _uif_graph_select_node(top, static_cast<uifGraphNode*>(node), 1);
}

int clear_selection(uifComponent* graph) {
  uifGraphTop* top = _uif_graph_top_of(graph);
  return top != nullptr ? _uif_graph_unselect_all_nodes(top) : 0;
}

}  // namespace

int _uif_graph_register() {
  uifExtClassRecord record{};
  record.class_id = UIF_GRAPH;
  record.create = _uifGraphCreate;
  record.modify = _uifGraphModify;
  record.inquire = _uifGraphInquire;
  record.manage = _uifGraphManage;
  record.unmanage = _uifGraphUnmanage;
  record.destroy = _uifGraphDestroy;
  record.trail_rows = _uif_graph_trail_rows(&record.trail_row_count);
  record.hooks.find_node = find_node;
  record.hooks.select_node = select_node;
  record.hooks.clear_node_selection = clear_selection;
  return _uif_register_ext_class(&record);
}
