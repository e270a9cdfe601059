// The Tree component: a graph engine instance with its own records, its
// own layout, hit test, area redraw and link drawing, subtree operations
// and attribute columns beside the node rows.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"
#include "uif/widgets/uifgraph.h"

struct uifTreeNode;

// Column flags.
constexpr int32_t UIF_TC_HEAD = 0x1;
constexpr int32_t UIF_TC_VISIBLE = 0x2;
constexpr int32_t UIF_TC_DEFAULT = 0x4;

// Column justification.
constexpr int32_t UIF_TJ_LEFT = 101;
constexpr int32_t UIF_TJ_CENTRE = 102;
constexpr int32_t UIF_TJ_RIGHT = 103;

// Tree flags.
constexpr int32_t UIF_TD_ATTR_WINDOW = 0x2;
constexpr int32_t UIF_TD_ALL_ROWS = 0x4;
constexpr int32_t UIF_TD_EXTENT_CHANGED = 0x8;

// Tree node flags.
constexpr int32_t UIF_TN_ON_ROW_QUEUE = 0x1;

// Block kind of the tree node blocks.
constexpr int32_t UIF_TBLOCK_NODE = 1234;

// Tree attribute identifiers.
constexpr int32_t UIF_TA_INDENT_STYLE = 320;
constexpr int32_t UIF_TA_CHILD_ORDER = 321;
constexpr int32_t UIF_TA_ROOT_POSITION = 322;
constexpr int32_t UIF_TA_NODE_SELECTED = 323;
constexpr int32_t UIF_TA_NODE_NUM_CHILDREN = 324;
constexpr int32_t UIF_TA_NODE_CHILDREN = 325;
constexpr int32_t UIF_TA_NODE_PARENT = 326;
constexpr int32_t UIF_TA_NODE_EXPANDED = 327;
constexpr int32_t UIF_TA_SCALE = 328;
constexpr int32_t UIF_TA_LINK_STYLE = 329;
constexpr int32_t UIF_TA_NODE_STYLE = 330;
constexpr int32_t UIF_TA_SELECTION_POLICY = 331;
constexpr int32_t UIF_TA_HOLD = 332;
constexpr int32_t UIF_TA_INCREMENT_NODES = 333;
constexpr int32_t UIF_TA_INITIAL_NODES = 334;
constexpr int32_t UIF_TA_NODE_TYPE = 336;
constexpr int32_t UIF_TA_NODE_USER_DATA = 337;
constexpr int32_t UIF_TA_USER_DATA_FUNC = 338;
constexpr int32_t UIF_TA_CHILD_INDENT = 339;
constexpr int32_t UIF_TA_CURRENT_NODE = 340;
constexpr int32_t UIF_TA_ATTR_WINDOW = 341;  // at create; on a node: may have children
constexpr int32_t UIF_TA_SASH_PERCENT = 342;
constexpr int32_t UIF_TA_SCROLLBAR_POS = 343;
constexpr int32_t UIF_TA_ROOT_NODE = 344;
constexpr int32_t UIF_TA_TREE_COLUMN = 516;
constexpr int32_t UIF_TA_SELN_POLICY = 10244;

// Column attribute identifiers.
constexpr int32_t UIF_TCA_VISIBLE = 68;
constexpr int32_t UIF_TCA_NAME = 512;
constexpr int32_t UIF_TCA_TITLE = 513;
constexpr int32_t UIF_TCA_WIDTH = 514;
constexpr int32_t UIF_TCA_JUSTIFY = 515;

// Requests to the attribute window.
constexpr int32_t UIF_TSCROLL_V = 9;
constexpr int32_t UIF_TSCROLL_SHOW = 16;
constexpr int32_t UIF_TSCROLL_DISABLE = 17;
constexpr int32_t UIF_TSCROLL_H = 18;

struct TreeColumn {
  TreeColumn* next;
  TreeColumn* prev;
  char* name;
  ZelWchar* title;
  int32_t width;
  int32_t justify;
  int32_t flags;
};

struct uifTreeAttrString {
  TreeColumn* column;
  ZelWchar* text;
};

struct uifTreeNode {
  uifGraphNode* node;
  uifTreeNode* next;
  uifTreeAttrString* strings;  // a growable array of count pairs
  int32_t string_count;
  int32_t flags;
};

// A tree node block: the graph's block header layout, then the slots.
using uifTreeNodeBlock = uifGraphBlock;

struct uifTreeData {
  int32_t block_count;
  int32_t slots;
  int32_t active;
  uifTreeNodeBlock* blocks;
  uifTreeNode* free_nodes;
  uifTreeNode* row_queue;
  int32_t row_count;
  uifGraphTop* graph;
  uifGraphNode* root;
  TreeColumn columns;
  int32_t column_count;
  int32_t attr_x_offset;
  int32_t attr_x_range;
  int32_t last_attr_view_width;
  int32_t attr_view_width;
  int32_t column_extent;
  int32_t scrollbar_pos;
  int32_t sash_percent;
  int32_t h_gap;
  int32_t v_gap;
  int32_t child_indent;
  int32_t flags;
};

// A TreeColumn list given to create (attribute 516), as the resource
// reader makes it: an xarray of definitions, each an xarray of {id, value}
// pairs whose first is the column's Name (narrow), Title wide. Create takes
// it over, frees it and clears the attribute.
using uifTreeColumnList = uifAttribute*;

// Tree data and tree nodes.
uifTreeData* _uif_tree_alloc_tree_data();
void _uif_tree_free_tree_data(uifTreeData** place);
uifTreeNode* _uif_tree_node_tree_alloc(uifTreeData* tree, uifGraphNode* node);
int _uif_tree_release_tree_node(uifGraphTop* top, uifGraphNode* node);
int _uif_tree_set_root_position(uifTreeData* tree, int32_t option);
// The tree data of a Tree component, or none.
uifTreeData* _uif_tree_data_of(uifComponent* component);

// Class operations.
void* _uifTreeCreate(void* parent_handle, const char* name, uifComponent* component,
                     uifAttribute* attributes, int32_t count);
int _uifTreeModify(uifComponent* component, void* handle, uifAttribute* attributes, int32_t count);
int _uifTreeInquire(uifComponent* component, void* handle, uifAttribute* attributes,
                    int32_t count);
int _uifTreeDestroy(void* handle, uifComponent* component);
int _uif_tree_register();

// Hooks.
int _uif_tree_layout(uifGraphTop* top);
int _uif_tree_link_redraw(uifGraphTop* top, uifGraphLink* link, int draw);
int _uif_tree_boxlink_redraw(uifGraphTop* top, uifGraphLink* link, int draw);
int _uif_tree_link_arrow_redraw(uifGraphTop* top, uifGraphLink* link, int draw);
uifGraphNode* _uif_tree_node_at(uifGraphTop* top, int32_t x, int32_t y);
int _uif_tree_redraw_area(uifGraphTop* top, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
uifGraphNode* _uif_tree_first_visible(uifGraphTop* top);
uifGraphNode* _uif_tree_last_visible(uifGraphTop* top);
int _uif_tree_node_changed(uifGraphNode* node);

// Subtree operations.
int _uif_tree_delete_node(uifTreeData* tree, uifGraphNode* node);
int _uif_tree_expand(uifTreeData* tree, uifGraphNode* node, int all);
int _uif_tree_collapse(uifTreeData* tree, uifGraphNode* node);
int _uif_tree_is_ancestor(uifGraphNode* node, uifGraphNode* candidate);
int _uif_tree_all_ancestors_expanded(uifGraphNode* node);

// Columns: 1 success, 0 failure.
int _uif_tree_col_create(uifTreeData* tree, const char* name, uifAttribute* attributes,
                         int32_t count);
int _uif_tree_col_modify_column(uifTreeData* tree, TreeColumn* column, uifAttribute* attributes,
                                int32_t count);
int _uif_tree_col_modify(uifTreeData* tree, const char* name, uifAttribute* attributes,
                         int32_t count);
int _uif_tree_col_inquire(uifTreeData* tree, const char* name, uifAttribute* attributes,
                          int32_t count);
int _uif_tree_col_order(uifTreeData* tree, const char* const* names);
int _uif_tree_col_delete(uifTreeData* tree, const char* name);
TreeColumn* _uif_tree_col_find(uifTreeData* tree, const char* name);
int uif_tree_col_insert_start(uifTreeData* tree, TreeColumn* column);
int uif_tree_col_insert_end(uifTreeData* tree, TreeColumn* column);
int uif_tree_col_unlink(uifTreeData* tree, TreeColumn* column);
void _uif_tree_process_columns(uifTreeData* tree, uifTreeColumnList* list);
// Frees a column list with its names and titles.
void _uif_tree_free_column_list(uifTreeColumnList* list);
void _uif_tree_free_columns(uifTreeData* tree);

// Node texts.
int _uif_tree_attr_string_set(uifTreeData* tree, uifGraphNode* node, TreeColumn* column,
                              const ZelWchar* text);
// Never writes more than length characters, the terminator included.
int _uif_tree_attr_string_read(uifTreeData* tree, uifGraphNode* node, TreeColumn* column,
                               ZelWchar* buffer, int32_t length, int32_t* text_length);
const ZelWchar* _uif_tree_attr_string_get(uifTreeNode* node, TreeColumn* column);

// Attribute rows, the tree's end of update and the attribute area.
int _uif_tree_redraw_row(uifTreeData* tree, uifTreeNode* node);
int _uif_tree_redraw_all_rows(uifTreeData* tree);
int _uif_tree_end_update(uifTreeData* tree);
int _uif_tree_attr_expose(uifTreeData* tree, int32_t y1, int32_t y2);
int _uif_tree_attr_scroll(uifTreeData* tree, int32_t delta);
int _uif_tree_update_attr_scroll_ranges(uifTreeData* tree, int repaint);
// The node area moved vertically by value: the attribute rows follow.
int _uif_tree_attr_follow_v_scroll(void* tree_data, int32_t value);
