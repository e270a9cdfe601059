// The public calls on a Graph component, named by device and component:
// 0 for success, 4 for failure.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"
#include "uif/widgets/uifgraph.h"

constexpr int32_t UIF_GRAPH_MAX_NAME = 255;

// The storage functions behind the graph answer 1 for success and 0 for failure, the reverse sense
// of the values here, so their results have to be translated, not passed on. In that storage a
// null type name selects the graph's default node type, and an unknown type name makes the
// allocation fail.
int uif_graph_node_add(const char* device, const char* component, const char* node,
                       const ZelWchar* label, const char* type, uifAttribute* attributes,
                       int32_t count);
int uif_graph_link_add(const char* device, const char* component, const char* link,
                       const ZelWchar* label, const char* parent, const char* child,
                       uifAttribute* attributes, int32_t count);
int uif_graph_node_delete(const char* device, const char* component, const char* node,
                          uifAttribute* attributes, int32_t count);
// Parent and child go with the link name because storage accepts unnamed links and repeated names.
// Its lookup compares the three together, and a null name there matches the first link found from
// parent to child.
int uif_graph_link_delete(const char* device, const char* component, const char* link,
                          const char* parent, const char* child, uifAttribute* attributes,
                          int32_t count);
int uif_graph_node_modify(const char* device, const char* component, const char* node,
                          uifAttribute* attributes, int32_t count);
int uif_graph_link_modify(const char* device, const char* component, const char* link,
                          const char* parent, const char* child, uifAttribute* attributes,
                          int32_t count);
int uif_graph_node_inquire(const char* device, const char* component, const char* node,
                           uifAttribute* attributes, int32_t count);
int uif_graph_link_inquire(const char* device, const char* component, const char* link,
                           const char* parent, const char* child, uifAttribute* attributes,
                           int32_t count);
// Engine-owned arrays that the next call of the same kind replaces.
int uif_graph_get_node_selections(const char* device, const char* component, char*** names,
                                  int32_t* count);
int uif_graph_get_link_selections(const char* device, const char* component, char*** names,
                                  int32_t* count);
// intptr_t is wide enough to hold a pointer, so client1 and client2 can carry numbers or object
// addresses.
int uif_graph_enum_nodes(const char* device, const char* component, const char* node,
                         uifGraphNodeCallback callback, intptr_t client1, intptr_t client2,
                         uifAttribute* attributes, int32_t count);
int uif_graph_enum_links(const char* device, const char* component, const char* node,
                         uifGraphLinkCallback callback, intptr_t client1, intptr_t client2,
                         uifAttribute* attributes, int32_t count);
// Storage refuses a new child order while the graph holds nodes, and a changed selection policy
// empties both selection queues. Settings of that kind therefore belong before the nodes are
// added.
int uif_graph_modify(const char* device, const char* component, uifAttribute* attributes,
                     int32_t count);
int uif_graph_inquire(const char* device, const char* component, uifAttribute* attributes,
                      int32_t count);
// The dump calls return void, so a caller gets no 0 or 4 from them.
void uif_graph_dump_all(const char* device, const char* component);
void uif_graph_dump_nodes(const char* device, const char* component);
void uif_graph_dump_links(const char* device, const char* component);
void uif_graph_dump_node_types(const char* device, const char* component);
void uif_graph_dump_selections(const char* device, const char* component);
