// The public calls on a Tree component, named by device and component:
// 0 for success, 4 for failure unless a call says otherwise.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"
#include "uif/widgets/uifgraph.h"
#include "uif/widgets/uiftree.h"

// Kinds of uif_tree_set_selected.
constexpr int32_t UIF_TREE_SELECT_NAMES = 1;
constexpr int32_t UIF_TREE_SELECT_TYPE = 2;
constexpr int32_t UIF_TREE_SELECT_ALL = 3;

int uif_tree_node_add(const char* device, const char* component, const char* node,
                      const ZelWchar* label, const char* parent, const char* type,
                      uifAttribute* attributes, int32_t count);
int uif_tree_node_delete(const char* device, const char* component, const char* node);
int uif_tree_node_move(const char* device, const char* component, const char* node,
                       const char* new_parent);
int uif_tree_node_modify(const char* device, const char* component, const char* node,
                         uifAttribute* attributes, int32_t count);
int uif_tree_node_inquire(const char* device, const char* component, const char* node,
                          uifAttribute* attributes, int32_t count);
int uif_tree_node_expand(const char* device, const char* component, const char* node, int all);
int uif_tree_node_collapse(const char* device, const char* component, const char* node);
// Engine-owned arrays that the next call of the same kind replaces.
int uif_tree_get_nodes_of_type(const char* device, const char* component, const char* type,
                               char*** names, int32_t* count);
int uif_tree_set_selected(const char* device, const char* component, const char* const* names,
                          int32_t kind, int32_t count, int on);
int uif_tree_get_selections(const char* device, const char* component, char*** names,
                            int32_t* count);
int uif_tree_enum_nodes(const char* device, const char* component, const char* node,
                        uifGraphNodeCallback callback, intptr_t client1, intptr_t client2);
int uif_tree_modify(const char* device, const char* component, uifAttribute* attributes,
                    int32_t count);
int uif_tree_inquire(const char* device, const char* component, uifAttribute* attributes,
                     int32_t count);
void uif_tree_dump_all(const char* device, const char* component);
void uif_tree_dump_nodes(const char* device, const char* component);
void uif_tree_dump_selections(const char* device, const char* component);

// Attribute columns and node texts.
int uif_tree_create_attr_col(const char* device, const char* component, const char* column,
                             uifAttribute* attributes, int32_t count);
// Attributes are applied one after another. An unsupported id or a bad value is reported and
// skipped while the rest still take effect, so a failure does not mean that nothing changed: a
// width of 0 followed by a new title keeps the old width and sets the title.
int uif_tree_modify_attr_col(const char* device, const char* component, const char* column,
                             uifAttribute* attributes, int32_t count);
// Each attribute's value is the address of an intptr_t that receives the result, whatever the id,
// so a narrower variable would be written past its end. The title comes back as a pointer to the
// column's own text, valid until that title is changed or the column is deleted.
int uif_tree_inquire_attr_col(const char* device, const char* component, const char* column,
                              uifAttribute* attributes, int32_t count);
// names carries no count and must end with a null pointer. The named columns move to the front in
// the given order and the others keep their relative order behind them: A, B, C, D with names C, A
// becomes C, A, B, D. An unknown name leaves the order unchanged.
int uif_tree_set_attr_col_order(const char* device, const char* component,
                                const char* const* names);
// The text is copied for this node and column, replacing an earlier one. A null text is stored as
// an empty string, so it blanks the entry rather than removing it.
int uif_tree_set_node_display_attr(const char* device, const char* component, const char* node,
                                   const ZelWchar* text, const char* column);
// Writes at most length characters into buffer, the terminator included.
int uif_tree_get_node_display_attr(const char* device, const char* component, const char* node,
                                   const char* column, ZelWchar* buffer, int32_t length,
                                   int32_t* text_length);
