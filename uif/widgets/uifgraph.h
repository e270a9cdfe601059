// The graph engine of Graph and Tree components: records, storage, the
// engine operations, and the redraw, layout, scrolling and input steps.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"
#include "uif/widgets/uifgraphwin.h"

// Holds the data of a node-and-link graph and the calls that change, place and draw it. A
// uifGraphTop owns blocks of node and link slots; a node in use stands in the active ring, and can
// be reached by a name hash and through its type, while a link joins a parent to a child. What
// differs between a Graph and a Tree goes through the hooks in the top, so that shared steps can
// ask for layout, drawing or a hit test without knowing which of the two they serve. Update calls
// bracket a group of changes.
struct uifGraphTop;
struct uifGraphNode;
struct uifGraphLink;
struct uifGraphNodeType;

// Flags of the graph.
constexpr int32_t UIF_GT_TREE = 0x001;
// One bit each, kept together in the graph's flags field, so a change to one must leave the others
// as they are.
constexpr int32_t UIF_GT_LINK_SELECT = 0x004;
constexpr int32_t UIF_GT_SHOW_ALL_LINKS = 0x008;
constexpr int32_t UIF_GT_LAYOUT_PENDING = 0x010;
constexpr int32_t UIF_GT_EXTENT_CHANGED = 0x020;
constexpr int32_t UIF_GT_HOLD = 0x040;
constexpr int32_t UIF_GT_INDICATE_CHILDREN = 0x080;
constexpr int32_t UIF_GT_BOX_NODES = 0x100;
// Clear on a Tree created with root position 2; a navigation action then answers 0 and does
// nothing further for the caller.
constexpr int32_t UIF_GT_NAVIGATE = 0x200;

// Flags of a node.
constexpr int32_t UIF_GN_EXPANDED = 0x001;
constexpr int32_t UIF_GN_SELECTED = 0x002;
constexpr int32_t UIF_GN_HEADER = 0x004;
// In a Tree, marks a node that has a row in the expanded part, even if that row is scrolled out of
// view. The first and last visible hooks use the word more narrowly, for rows inside the view.
constexpr int32_t UIF_GN_VISIBLE = 0x008;
constexpr int32_t UIF_GN_VISITED = 0x010;
// A node has a single redraw_next, so queueing it twice would break the chain; this bit lets a
// queued node be recognised without walking the queue.
constexpr int32_t UIF_GN_ON_REDRAW = 0x020;
constexpr int32_t UIF_GN_SIZE_CHANGED = 0x040;
constexpr int32_t UIF_GN_UNMEASURED = 0x080;
constexpr int32_t UIF_GN_MAY_HAVE_CHILDREN = 0x100;

// Flags of a link.
constexpr int32_t UIF_GL_SELECTED = 0x01;
constexpr int32_t UIF_GL_HEAD = 0x02;
constexpr int32_t UIF_GL_SHOWN = 0x04;
constexpr int32_t UIF_GL_ON_REDRAW = 0x10;
constexpr int32_t UIF_GL_DRAWN = 0x20;

// Selection policies, child orders and link styles.
constexpr int32_t UIF_GSEL_MULTIPLE = 1;
constexpr int32_t UIF_GSEL_SINGLE = 2;
constexpr int32_t UIF_GSEL_NONE = 3;
// Each of the four orders has a link insertion function of the same name ending further down, and
// all four share the signature of the insert link hook.
constexpr int32_t UIF_GORDER_ALPHA = 1;
constexpr int32_t UIF_GORDER_END = 2;
constexpr int32_t UIF_GORDER_START = 3;
constexpr int32_t UIF_GORDER_ASCII = 4;
constexpr int32_t UIF_GLINK_NONE = 1;
// A Tree also takes 3, which draws a small box where the lines meet, and 4, which draws an arrow
// head at the child.
constexpr int32_t UIF_GLINK_LINE = 2;

// Block kinds.
constexpr int32_t UIF_GBLOCK_NODE = 1;
constexpr int32_t UIF_GBLOCK_LINK = 2;

// Attribute identifiers of the engine.
constexpr int32_t UIF_GA_LABEL = 1;
constexpr int32_t UIF_GA_VISIBLE = 68;
constexpr int32_t UIF_GA_HELP = 69;
constexpr int32_t UIF_GA_LINK_STYLE = 352;
constexpr int32_t UIF_GA_NODE_STYLE = 353;
constexpr int32_t UIF_GA_SHOW_ALL_LINKS = 354;
constexpr int32_t UIF_GA_LINK_SELECT = 355;
constexpr int32_t UIF_GA_NODE_PLACEMENT = 356;
constexpr int32_t UIF_GA_INITIAL_NODES = 357;
constexpr int32_t UIF_GA_INCREMENT_NODES = 358;
constexpr int32_t UIF_GA_INITIAL_LINKS = 359;
constexpr int32_t UIF_GA_INCREMENT_LINKS = 360;
constexpr int32_t UIF_GA_SCALE = 361;
constexpr int32_t UIF_GA_EXPAND = 362;
constexpr int32_t UIF_GA_SELECTED = 363;
constexpr int32_t UIF_GA_LINK_STATE = 364;
constexpr int32_t UIF_GA_NUM_CHILDREN = 365;
constexpr int32_t UIF_GA_CHILDREN = 366;
constexpr int32_t UIF_GA_NUM_PARENTS = 367;
constexpr int32_t UIF_GA_PARENTS = 368;
constexpr int32_t UIF_GA_NUM_LINKS = 369;
constexpr int32_t UIF_GA_LINKS = 370;
constexpr int32_t UIF_GA_NODE_TYPE = 371;
constexpr int32_t UIF_GA_POSITION = 372;
constexpr int32_t UIF_GA_DELETE_OFFSPRING = 373;
constexpr int32_t UIF_GA_DELETE_ALL_LINKS = 374;
constexpr int32_t UIF_GA_CHILD_ORDER = 375;
constexpr int32_t UIF_GA_DESCENDANTS = 376;
constexpr int32_t UIF_GA_CHILD_LINKS = 377;
constexpr int32_t UIF_GA_PARENT_LINKS = 378;
constexpr int32_t UIF_GA_SELECTION_POLICY = 380;
constexpr int32_t UIF_GA_USER_DATA = 381;
constexpr int32_t UIF_GA_USER_DATA_FUNC = 382;
constexpr int32_t UIF_GA_HOLD = 383;
constexpr int32_t UIF_GA_INDICATE_CHILDREN = 384;
constexpr int32_t UIF_GA_MAY_HAVE_CHILDREN = 385;
constexpr int32_t UIF_GA_CURRENT = 386;
constexpr int32_t UIF_GA_BOX_NODES = 387;
constexpr int32_t UIF_GA_NODE_TYPES = 400;
constexpr int32_t UIF_GA_TYPE_NAME = 401;
constexpr int32_t UIF_GA_PREFIX = 402;
constexpr int32_t UIF_GA_APPEND = 403;
constexpr int32_t UIF_GA_FOCUS = 4098;
constexpr int32_t UIF_GA_ASPECT = 4105;

// Window requests of the scroll entry.
constexpr int32_t UIF_GSCROLL_SHOW = 6;
constexpr int32_t UIF_GSCROLL_DISABLE = 7;
constexpr int32_t UIF_GSCROLL_H = 8;
// This value appears in the recorded log: "scroll 9 -26" moves the content 26 pixels up after the
// view went 26 down.
constexpr int32_t UIF_GSCROLL_V = 9;

// Hooks.
using uifGraphInsertLinkHook = int (*)(uifGraphLink* link, uifGraphNode* parent,
                                       uifGraphNode* child);
using uifGraphRedrawNodeHook = int (*)(uifGraphTop* top, uifGraphNode* node);
using uifGraphRedrawLinkHook = int (*)(uifGraphTop* top, uifGraphLink* link, int draw);
using uifGraphLayoutHook = int (*)(uifGraphTop* top);
using uifGraphNodeAtHook = uifGraphNode* (*)(uifGraphTop* top, int32_t x, int32_t y);
using uifGraphLinkAtHook = uifGraphLink* (*)(uifGraphTop* top, int32_t x, int32_t y);
using uifGraphLinkInAreaHook = int (*)(uifGraphTop* top, uifGraphLink* link, int32_t x1, int32_t y1,
                                       int32_t x2, int32_t y2);
using uifGraphNodeChangedHook = int (*)(uifGraphNode* node);
using uifGraphRedrawAreaHook = int (*)(uifGraphTop* top, int32_t x1, int32_t y1, int32_t x2,
                                       int32_t y2);
using uifGraphVisibleNodeHook = uifGraphNode* (*)(uifGraphTop* top);
using uifGraphReleaseTreeHook = int (*)(uifGraphTop* top, uifGraphNode* node);
// Releases a node's user data: copies of the device, component and node
// names, and the value.
using uifGraphUserDataFunc = void (*)(char* device, char* component, char* node, intptr_t data);

// A link belongs to two nodes at once, so it carries two pairs of neighbours, one for its place in
// the parent's list and one for its place in the child's. Removing it must mend both. The redraw
// and selection chains are single, with no way back, so taking a link out of one needs its
// predecessor.
struct uifGraphLink {
  uifGraphLink* parent_next;
  uifGraphLink* parent_prev;
  uifGraphNode* parent;
  uifGraphLink* child_next;
  uifGraphLink* child_prev;
  uifGraphNode* child;
  uifGraphLink* redraw_next;
  uifGraphLink* select_next;
  char* name;
  ZelWchar* label;
  ZelWchar* help;
  int32_t flags;
};

struct uifGraphNode {
  uifGraphNode* next;  // active queue; the next free slot while free
  uifGraphNode* prev;
  // Chains the nodes whose names fall into the same bucket, so a lookup has to compare names along
  // it.
  uifGraphNode* hash_next;
  uifGraphNode* type_next;
  uifGraphNode* type_prev;
  uifGraphNode* redraw_next;
  uifGraphNodeType* type;
  // The head is part of the node itself, and the links around it point into the node. A node in
  // use must therefore not be copied or moved in memory.
  uifGraphLink links;  // head of the node's one link list
  uifGraphNode* select_next;
  char* name;
  ZelWchar* label;
  int32_t child_count;
  int32_t parent_count;
  int32_t self_count;
  ZelWchar* help;
  // The upper left corner in graph coordinates, untouched by scrolling. With a y_offset of 100, a
  // node at y 108 keeps that value and shows 8 pixels below the top of the view.
  int32_t x;
  int32_t y;
  int32_t new_x;
  int32_t new_y;
  // Kept per node because it follows the text: in the Tree tests one character of 8 pixels gives
  // 14 and four give 38. There is no height beside it, since all nodes share the graph's
  // node_height.
  int32_t width;
  intptr_t user_data;
  // Untyped, so that the engine needs no knowledge of the Tree's own record.
  void* tree_node;
  int32_t flags;
};

struct uifGraphNodeType {
  uifGraphNodeType* next;
  // A node has no pointer to its graph, so type->graph is the way there for calls that get only a
  // node, and a link goes by way of its parent or child. Every node in use thus needs a type.
  uifGraphTop* graph;
  uifGraphNode head;  // only its type next and previous are used
  int32_t count;
  ZelWchar* help;
  uint8_t flags;  // 0x01 the default type
  char* name;
  ZelWchar* prefix;
  ZelWchar* append;
};

// Header of a node or link block, followed by its slots.
struct uifGraphBlock {
  // Blocks are chained, so more slots can be had by adding a block while the old ones stay where
  // they are. Lists, queues and callers hold plain pointers to nodes and links, which a
  // reallocated array would leave dangling.
  uifGraphBlock* next;
  int32_t kind;
  int32_t number;
  int32_t slot_count;
  int32_t slot_size;
};

// The hash function gets a name and no graph, so its result can't depend on the graph's
// bucket_count. The two have to agree, or a lookup would read past the array or miss nodes.
constexpr int32_t UIF_GRAPH_BUCKETS = 31;

struct uifGraphTop {
  // The first two fields give the size of the first node block and of those added later; the same
  // pair exists for links.
  int32_t initial_nodes;
  int32_t node_increment;
  int32_t node_block_count;
  int32_t node_slots;
  int32_t node_count;
  uifGraphBlock* node_blocks;
  // Free slots are chained through next, the field that links the active ring while a node is in
  // use. Read next before releasing a node during a walk.
  uifGraphNode* free_nodes;
  // Because this points into the same record, a uifGraphTop must not be copied by value: the
  // copy's active would still lead to the header of the original.
  uifGraphNode* active;  // the header node below
  int32_t bucket_count;
  uifGraphNode** buckets;
  uifGraphNode* node_redraw;
  int32_t node_redraw_count;
  int32_t initial_links;
  int32_t link_increment;
  int32_t link_block_count;
  int32_t link_slots;
  int32_t link_count;
  uifGraphBlock* link_blocks;
  uifGraphLink* free_links;
  uifGraphLink* link_redraw;
  int32_t link_redraw_count;
  uifGraphNodeType* types;
  int32_t type_count;
  uifGraphNode* selected_nodes;
  int32_t selected_node_count;
  uifGraphLink* selected_links;
  int32_t selected_link_count;
  int32_t policy;
  // Separate from the selection, though selecting a node can move it. It must not stay on a node
  // that loses its row: when a Tree collapses r over the current node g, r becomes current.
  uifGraphNode* current;
  void* tree_data;
  int32_t unit_width;
  // One height for all nodes. In a Tree the first row starts at a quarter of it and the next ones
  // follow at this height plus the gap: with 16 and 10, at 4, 30 and 56.
  int32_t node_height;
  int32_t extent_width;
  int32_t extent_height;
  int32_t view_width;
  int32_t view_height;
  int32_t last_view_width;
  int32_t last_view_height;
  int32_t x_offset;
  int32_t x_range;
  // Graph y of the upper edge of the view. Subtract it from a node's y to get the place in the
  // window.
  int32_t y_offset;
  int32_t y_range;
  int32_t char_width;
  int32_t char_height;
  // From here to release_tree the graph's behaviour can be exchanged hook by hook. The set need
  // not come from one component kind: a Tree with root position 2 has the Tree's layout but not
  // its hit test or area redraw.
  uifGraphInsertLinkHook insert_link;
  uifGraphRedrawNodeHook redraw_node;
  uifGraphRedrawLinkHook redraw_link;
  uifGraphLayoutHook layout;
  uifGraphNodeAtHook node_at;
  uifGraphLinkAtHook link_at;
  uifGraphLinkInAreaHook link_in_area;
  uifGraphNodeChangedHook node_changed;
  uifGraphRedrawAreaHook redraw_area;
  uifGraphVisibleNodeHook first_visible;
  uifGraphVisibleNodeHook last_visible;
  uifGraphReleaseTreeHook release_tree;
  int32_t link_style;
  int32_t node_style;
  int32_t scale;
  void* window;
  uifGraphUserDataFunc user_data_func;
  // A count and not a flag, so that update brackets can nest: an inner end brings 2 down to 1, and
  // only the outermost brings it to 0. An end left out on an early return would keep the graph
  // held.
  int32_t update_depth;
  int32_t flags;
  ZelWchar* ellipsis;
  // The active nodes form a ring through this header. A walk starts at header.next and ends on
  // reaching &header, not on null; in an empty graph it ends at once.
  uifGraphNode header;
  // Kept beside the fields above: the extent must be computed again from
  // the placed nodes before it is next read (an edge node went away).
  int32_t extent_stale;
  // Set while the graph is being destroyed: nothing is queued or drawn.
  int32_t destroying;
};

// Call data of the select and activate reasons.
struct uifGraphSelectData {
  int32_t count;
  char** names;
};

// A NodeType list given to create (attribute 400), in the resource reader's
// form: an xarray of definitions, each an xarray of attributes (401 the
// narrow name first, then 402, 403 and 69 wide texts). Create adds the types,
// frees the list through the reader's release and clears the attribute.
using uifGraphTypeList = uifAttribute**;

// Storage.
uifGraphTop* _uif_graph_alloc_top();
// Takes the address of the caller's pointer, unlike the other release calls, so the variable
// itself can be cleared.
void _uif_graph_free_top(uifGraphTop** top);
uifGraphNode* _uif_graph_alloc_node(uifGraphTop* top, const char* name, const char* type_name);
int _uif_graph_release_node(uifGraphTop* top, uifGraphNode* node);
uifGraphLink* _uif_graph_alloc_link(uifGraphTop* top, const char* name);
int _uif_graph_release_link(uifGraphTop* top, uifGraphLink* link);
uifGraphNodeType* _uif_graph_alloc_node_type(uifGraphTop* top, const char* name);
int _uif_graph_release_node_type(uifGraphNodeType* type, int forced);
int unlink_node_type(uifGraphNodeType* type);
int _uif_graph_free_node_user_data(uifGraphTop* top, uifGraphNode* node);
uifGraphNode* _uif_graph_find_node(uifGraphTop* top, const char* name);
uifGraphNodeType* _uif_graph_find_node_type(uifGraphTop* top, const char* name);
// A parent and child alone need not settle which link is meant, as links also have names; hence
// the three keys.
uifGraphLink* _uif_graph_find_link(uifGraphTop* top, uifGraphNode* parent, uifGraphNode* child,
                                   const char* name);
// This and the next three have the exact signature of the insert link hook, so any of them can be
// stored in insert_link. They differ in where the link goes among its siblings, which in a Tree
// decides the order of the rows.
int _uif_graph_link_link_end(uifGraphLink* link, uifGraphNode* parent, uifGraphNode* child);
int _uif_graph_link_link_start(uifGraphLink* link, uifGraphNode* parent, uifGraphNode* child);
int _uif_graph_link_link_alpha(uifGraphLink* link, uifGraphNode* parent, uifGraphNode* child);
int _uif_graph_link_link_ascii(uifGraphLink* link, uifGraphNode* parent, uifGraphNode* child);
int _uif_graph_unlink_link(uifGraphLink* link);
int _uif_graph_add_node_select(uifGraphTop* top, uifGraphNode* node);
int _uif_graph_remove_node_select(uifGraphTop* top, uifGraphNode* node);
int _uif_graph_add_link_select(uifGraphTop* top, uifGraphLink* link);
int _uif_graph_remove_link_select(uifGraphTop* top, uifGraphLink* link);
int _uif_graph_unselect_all_nodes(uifGraphTop* top);
int _uif_graph_unselect_all_links(uifGraphTop* top);
const ZelWchar* _uif_graph_get_node_helptext(uifGraphNode* node);
int _uif_graph_set_ellipsis(uifGraphTop* top, const ZelWchar* text);
int _uif_graph_set_childorder(uifGraphTop* top, int32_t order);
int _uif_graph_set_selpol(uifGraphTop* top, int32_t policy);
int _uif_graph_move_node_type(uifGraphNode* node, uifGraphNodeType* type);
// The hash bucket of a name.
uint32_t _uif_graph_hash(const char* name);
// Steps through node's one link list; none past a corrupt element.
uifGraphLink* _uif_graph_next_link(uifGraphNode* node, uifGraphLink* element);
uifGraphLink* _uif_graph_prev_link(uifGraphNode* node, uifGraphLink* element);

// Hook setters.
void _uif_graph_set_insert_link_hook(uifGraphTop* top, uifGraphInsertLinkHook hook);
// The setters take a hook of one exact type each, so a function with the wrong parameters is
// refused by the compiler.
void _uif_graph_set_redraw_node_hook(uifGraphTop* top, uifGraphRedrawNodeHook hook);
void _uif_graph_set_redraw_link_hook(uifGraphTop* top, uifGraphRedrawLinkHook hook);
void _uif_graph_set_layout_hook(uifGraphTop* top, uifGraphLayoutHook hook);
void _uif_graph_set_node_at_hook(uifGraphTop* top, uifGraphNodeAtHook hook);
void _uif_graph_set_link_at_hook(uifGraphTop* top, uifGraphLinkAtHook hook);
void _uif_graph_set_link_in_area_hook(uifGraphTop* top, uifGraphLinkInAreaHook hook);
void _uif_graph_set_node_changed_hook(uifGraphTop* top, uifGraphNodeChangedHook hook);
void _uif_graph_set_redraw_area_hook(uifGraphTop* top, uifGraphRedrawAreaHook hook);
void _uif_graph_set_first_visible_hook(uifGraphTop* top, uifGraphVisibleNodeHook hook);
void _uif_graph_set_last_visible_hook(uifGraphTop* top, uifGraphVisibleNodeHook hook);
void _uif_graph_set_release_tree_hook(uifGraphTop* top, uifGraphReleaseTreeHook hook);

// Class operations of Graph.
void* _uifGraphCreate(void* parent_handle, const char* name, uifComponent* component,
                      uifAttribute* attributes, int32_t count);
int _uifGraphModify(uifComponent* component, void* handle, uifAttribute* attributes, int32_t count);
int _uifGraphInquire(uifComponent* component, void* handle, uifAttribute* attributes,
                     int32_t count);
int _uifGraphManage(void* handle, uifComponent* component);
int _uifGraphUnmanage(void* handle, uifComponent* component);
int _uifGraphDestroy(void* handle, uifComponent* component);
// Deletes every node, destroys the window and frees the top.
int _uif_graph_destroy_top(uifGraphTop* top, void* handle, uifComponent* component);
// The graph of a Graph component (its class data).
uifGraphTop* _uif_graph_top_of(uifComponent* component);
// The component that owns the graph's drawing window.
uifComponent* _uif_graph_component(uifGraphTop* top);

// Engine operations: 1 success, 0 failure.
int _uif_graph_modify(uifGraphTop* top, uifAttribute* attributes, int32_t count);
// Here 1 means success, while the public tree calls used in the tests answer 0 for it. Code
// between the two layers has to turn the result round.
int _uif_graph_inquire(uifGraphTop* top, uifAttribute* attributes, int32_t count);
uifGraphNode* _uif_graph_add_node(uifGraphTop* top, const char* name, const ZelWchar* label,
                                  const char* type_name, uifAttribute* attributes, int32_t count);
int _uif_graph_delete_node(uifGraphTop* top, uifGraphNode* node);
int _uif_graph_delete_links_between(uifGraphTop* top, uifGraphNode* node, uifGraphNode* other,
                                    int both_ways);
int _uif_graph_modify_node(uifGraphTop* top, uifGraphNode* node, uifAttribute* attributes,
                           int32_t count);
int _uif_graph_inquire_node(uifGraphNode* node, uifAttribute* attributes, int32_t count);
int _uif_graph_set_visibility(uifGraphNode* node, int on);
int _uif_graph_select_node(uifGraphTop* top, uifGraphNode* node, int on);
int _uif_graph_set_current_node(uifGraphTop* top, uifGraphNode* node);
int _uif_graph_expand_node(uifGraphNode* node);
int _uif_graph_collapse_node(uifGraphNode* node);
int _uif_graph_set_node_pos(uifGraphNode* node, int32_t x, int32_t y);
// Hands back an array and its length through the two pointers; the list in the graph itself is
// chained through select_next.
int _uif_graph_get_selected_nodes(uifGraphTop* top, char*** names, int32_t* count);
uifGraphLink* _uif_graph_add_link(uifGraphTop* top, const char* name, const ZelWchar* label,
                                  uifGraphNode* parent, uifGraphNode* child,
                                  uifAttribute* attributes, int32_t count);
int _uif_graph_delete_link(uifGraphTop* top, uifGraphLink* link);
int _uif_graph_link_shown(uifGraphLink* link, const ZelWchar* value);
int _uif_graph_link_label(uifGraphLink* link, const ZelWchar* text);
int _uif_graph_select_link(uifGraphTop* top, uifGraphLink* link, int on);
int _uif_graph_modify_link(uifGraphLink* link, uifAttribute* attributes, int32_t count);
int _uif_graph_inquire_link(uifGraphLink* link, uifAttribute* attributes, int32_t count);
uifGraphNodeType* _uif_graph_add_node_type(uifGraphTop* top, const char* name,
                                           uifAttribute* attributes, int32_t count);
int _uif_graph_delete_node_type(uifGraphNodeType* type, int forced);
int _uif_graph_modify_node_type(uifGraphNodeType* type, uifAttribute* attributes, int32_t count);
int _uif_graph_inquire_node_type(uifGraphNodeType* type, uifAttribute* attributes, int32_t count);

// Enumeration; a callback answering 0 ends the walk.
using uifGraphNodeCallback = int (*)(const char* device, const char* component, const char* node,
                                     intptr_t client1, intptr_t client2);
using uifGraphLinkCallback = int (*)(const char* device, const char* component, const char* link,
                                     uifGraphNode* parent, uifGraphNode* child, intptr_t client1,
                                     intptr_t client2);
// The callback gets a node's name, not its record, and two intptr_t values passed through as they
// are. A caller can put the address of a local there, as long as the walk ends before that local
// does.
int _uif_graph_process_all_nodes(uifGraphTop* top, const char* device, const char* component,
                                 uifGraphNodeCallback callback, intptr_t client1, intptr_t client2);
int _uif_graph_process_descendants(uifGraphTop* top, uifGraphNode* node, const char* device,
                                   const char* component, uifGraphNodeCallback callback,
                                   intptr_t client1, intptr_t client2);
int _uif_graph_process_all_links(uifGraphTop* top, const char* device, const char* component,
                                 uifGraphLinkCallback callback, intptr_t client1, intptr_t client2);
int _uif_graph_process_links_of_node(uifGraphTop* top, uifGraphNode* node, int32_t selector,
                                     const char* device, const char* component,
                                     uifGraphLinkCallback callback, intptr_t client1,
                                     intptr_t client2);
// kind 1 parents, 2 children, 3 link names; *place holds the previous array.
char** make_offspring_array(uifGraphNode* node, char*** place, int32_t kind);
// Frees a null-terminated array of owned names and clears the variable.
void _uif_graph_free_name_array(char*** array);

// Redraw, layout and scrolling.
int _uif_graph_begin_update(uifGraphTop* top);
// Needed once for each begin, on every path out of the caller.
int _uif_graph_end_update(uifGraphTop* top);
int _uif_graph_held(uifGraphTop* top);
// Puts a node or link on its redraw queue (once), for a layout hook.
void _uif_graph_queue_node(uifGraphTop* top, uifGraphNode* node);
void _uif_graph_queue_link(uifGraphTop* top, uifGraphLink* link);
int _uif_graph_redraw_node(uifGraphTop* top, uifGraphNode* node);
int _uif_graph_draw_link(uifGraphTop* top, uifGraphLink* link);
int _uif_graph_erase_link(uifGraphTop* top, uifGraphLink* link);
int _uif_graph_erase_node_with_links(uifGraphTop* top, uifGraphNode* node);
int _uif_graph_erase_node(uifGraphTop* top, uifGraphNode* node);
int _uif_graph_request_layout(uifGraphTop* top);
int _uif_graph_node_type_changed(uifGraphNodeType* type);
int _uif_graph_measure_node(uifGraphTop* top, uifGraphNode* node);
int _uif_graph_scroll_into_view(uifGraphTop* top, uifGraphNode* node, int horizontally,
                                int vertically);
int _uif_graph_update_scroll_ranges(uifGraphTop* top, int repaint);
// The extent, computed again first when an edge node went away.
void _uif_graph_extent(uifGraphTop* top, int32_t* width, int32_t* height);
// Growing needs only the new node: with a lower edge of 46, one ending at 72 raises it to 72.
// Taking that node away can't be undone the same way, since nothing records that 46 was next; the
// placed nodes have to be gone through again.
void _uif_graph_extent_grow(uifGraphTop* top, uifGraphNode* node);
void _uif_graph_extent_remove(uifGraphTop* top, uifGraphNode* node);

// Default hooks of a Graph.
int _uif_graph_default_node_redraw(uifGraphTop* top, uifGraphNode* node);
int _uif_graph_default_link_redraw(uifGraphTop* top, uifGraphLink* link, int draw);
// Has the signature of the link redraw hook, so it can fill that slot when links are not to be
// drawn, and callers need no test for null.
int _uif_graph_no_link_redraw(uifGraphTop* top, uifGraphLink* link, int draw);
int _uif_graph_default_layout(uifGraphTop* top);
uifGraphNode* _uif_graph_default_node_loc(uifGraphTop* top, int32_t x, int32_t y);
uifGraphLink* _uif_graph_default_link_loc(uifGraphTop* top, int32_t x, int32_t y);
int _uif_graph_default_link_in_area(uifGraphTop* top, uifGraphLink* link, int32_t x1, int32_t y1,
                                    int32_t x2, int32_t y2);
int _uif_graph_default_node_changed(uifGraphNode* node);
int _uif_graph_default_area_redraw(uifGraphTop* top, int32_t x1, int32_t y1, int32_t x2,
                                   int32_t y2);
// The first and last visible hooks share one type, so this one function fits both slots.
uifGraphNode* _uif_graph_default_visible_node(uifGraphTop* top);
// Chooses the link redraw hook for a link style.
void _uif_graph_set_link_style(uifGraphTop* top, int32_t style);

// Navigation steps on the link lists.
uifGraphNode* _uif_graph_first_parent(uifGraphNode* node);
uifGraphNode* _uif_graph_first_child(uifGraphNode* node);
uifGraphNode* _uif_graph_last_child(uifGraphNode* node);
uifGraphNode* _uif_graph_prev_sibling(uifGraphNode* node);
uifGraphNode* _uif_graph_next_sibling(uifGraphNode* node);
// This and the next step by rows and go beyond the view. In the Tree test, the row before the
// first child is its parent, and after the last row the answer is null.
uifGraphNode* _uif_graph_prev_visible(uifGraphNode* node);
uifGraphNode* _uif_graph_next_visible(uifGraphNode* node);

// Leaves a released link out of every link walk in progress.
void _uif_graph_forget_link(uifGraphLink* link);

// The node area moved vertically: a Tree's attribute rows follow.
int _uif_tree_attr_follow_v_scroll(void* tree_data, int32_t value);
