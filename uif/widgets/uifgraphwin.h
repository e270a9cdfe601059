// What the graph's drawing window calls in the engine: paint, scroll,
// resize and input, and the texts drawn around a node's label.
#pragma once
#include <cstdint>

#include "foundation/wtext.h"

struct uifGraphTop;
struct uifGraphNode;
struct uifGraphLink;

// Input actions of the drawing window, with points in graph coordinates.
int _uif_graph_process_select_action(uifGraphTop* top, uifGraphNode* node, uifGraphLink* link,
                                     int32_t x, int32_t y, int32_t modifiers);
int _uif_graph_process_activate_action(uifGraphTop* top, uifGraphNode* node, uifGraphLink* link,
                                       int32_t x, int32_t y, int32_t modifiers);
int _uif_graph_process_navigate_action(uifGraphTop* top, int32_t code, int32_t modifiers);
int _uif_graph_process_select_by_click(uifGraphTop* top, uifGraphNode* node);
int _uif_graph_process_activate_by_click(uifGraphTop* top, uifGraphNode* node);
int _uif_graph_process_h_scroll(uifGraphTop* top, int32_t delta);
int _uif_graph_process_v_scroll(uifGraphTop* top, int32_t kind, int32_t delta);
int _uif_graph_process_resize(uifGraphTop* top);
int _uif_graph_process_expose(uifGraphTop* top, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
const ZelWchar* _uif_graph_get_node_prefix(uifGraphNode* node);
const ZelWchar* _uif_graph_get_node_append(uifGraphNode* node);
// 1 when the node's label is followed by the graph's ellipsis text.
int _uif_graph_node_has_ellipsis(uifGraphNode* node);
