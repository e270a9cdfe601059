// Binary search trees: insertion, walks and searches shared by the plain and
// the red-black tree, the red-black rebalancing, and the node pools.
#include "foundation/btree.h"

#include <cstdio>

#include "foundation/getmem.h"
#include "foundation/xarray.h"

namespace {

constexpr int32_t POOLS_RELOC = 4;

// Child on one side: smaller when `larger` is false.
BTreeNode*& child(BTreeNode* node, bool larger) {
  return larger ? node->larger : node->smaller;
}

bool add_pool(BTree* tree, int32_t capacity) {
  BTreePool pool = {capacity, 0, getmem(capacity * tree->node_size)};
  if (pool.nodes == nullptr) return false;
  XAR_APPEND(&tree->pools, 1, &pool);
  return true;
}

BTree* new_tree(int32_t initial_pool_size, int32_t node_size, int32_t max_pool) {
  BTree* tree = static_cast<BTree*>(getmem(sizeof(BTree)));
  if (tree == nullptr) return nullptr;
  tree->root = nullptr;
  tree->node_size = node_size;
  tree->max_pool = max_pool;
  tree->pools = static_cast<BTreePool*>(xar_alloc(0, sizeof(BTreePool), POOLS_RELOC));
  int32_t first = initial_pool_size > 0 ? initial_pool_size : BTREE_DEFAULT_POOL;
  if (first > max_pool) first = max_pool;
  add_pool(tree, first);
  return tree;
}

void free_tree(BTree** tree) {
  if (tree == nullptr || *tree == nullptr) return;
  const int32_t pools = XAR_COUNT(&(*tree)->pools);
  for (int32_t i = 0; i < pools; i++) rlsmem((*tree)->pools[i].nodes);
  XAR_FREE(&(*tree)->pools);
  rlsmem(*tree);
  *tree = nullptr;
}

// A zeroed node from the last pool; a full pool is followed by one twice
// its size, up to the tree's largest pool.
BTreeNode* new_node(BTree* tree) {
  BTreePool* last = static_cast<BTreePool*>(XAR_LAST(&tree->pools));
  if (last == nullptr || last->used == last->capacity) {
    int32_t capacity = last != nullptr ? last->capacity * 2 : BTREE_DEFAULT_POOL;
    if (capacity > tree->max_pool) capacity = tree->max_pool;
    if (!add_pool(tree, capacity)) return nullptr;
    last = static_cast<BTreePool*>(XAR_LAST(&tree->pools));
  }
  char* node = static_cast<char*>(last->nodes) + static_cast<int64_t>(last->used) * tree->node_size;
  last->used++;
  return reinterpret_cast<BTreeNode*>(node);
}

// The end of the subtree in one direction.
BTreeNode* outermost(BTreeNode* node, bool larger) {
  while (child(node, larger) != nullptr) node = child(node, larger);
  return node;
}

int32_t colour_of(BTreeNode* node) {
  return node != nullptr ? reinterpret_cast<RBTreeNode*>(node)->colour : RBTREE_BLACK;
}
void set_colour(BTreeNode* node, int32_t colour) {
  reinterpret_cast<RBTreeNode*>(node)->colour = colour;
}

// Turns `node` down towards one side: its child on the other side takes its
// place. `down_to_smaller` is a rotation towards the smaller side.
void rotate(BTree* tree, BTreeNode* node, bool down_to_smaller) {
  const bool up_side = down_to_smaller;  // the child that rises: larger when going down left
  BTreeNode* riser = child(node, up_side);
  child(node, up_side) = child(riser, !up_side);
  if (child(riser, !up_side) != nullptr) child(riser, !up_side)->parent = node;
  riser->parent = node->parent;
  if (node->parent == nullptr) {
    tree->root = riser;
  } else if (node->parent->smaller == node) {
    node->parent->smaller = riser;
  } else {
    node->parent->larger = riser;
  }
  child(riser, !up_side) = node;
  node->parent = riser;
}

void print_subtree(BTreeNode* node, int level, BTreeKeyPrint print_key) {
  if (node == nullptr) return;
  print_subtree(node->larger, level + 1, print_key);
  printf("%*s [%c] ", 3 * level, " ", colour_of(node) == RBTREE_BLACK ? 'B' : 'R');
  if (print_key != nullptr) print_key(node->key);
  printf("\n");
  print_subtree(node->smaller, level + 1, print_key);
}

}  // namespace

BTree* btree_new(int32_t initial_pool_size) {
  return new_tree(initial_pool_size, sizeof(BTreeNode), BTREE_MAX_POOL);
}

BTree* rbtree_new(int32_t initial_pool_size) {
  return new_tree(initial_pool_size, sizeof(RBTreeNode), RBTREE_MAX_POOL);
}

void btree_free(BTree** tree) { free_tree(tree); }
void rbtree_free(BTree** tree) { free_tree(tree); }

int insert_into_btree(BTree* tree, BTreeNode** node, intptr_t key, BTreeCompare compare,
                      int mode) {
  if (mode != BTREE_UNIQUE && mode != BTREE_EQUAL_SMALLER && mode != BTREE_EQUAL_LARGER) {
    printf("Illegal mode in insert_into_btree().\n");
    return 0;
  }
  BTreeNode* given = node != nullptr ? *node : nullptr;
  BTreeNode* parent = nullptr;
  BTreeNode** slot = &tree->root;
  while (*slot != nullptr) {
    parent = *slot;
    const int result = compare(parent->key, key);
    if (result == 0 && mode == BTREE_UNIQUE) {
      if (node != nullptr && given == nullptr) *node = parent;
      return 0;
    }
    const bool larger = result < 0 || (result == 0 && mode == BTREE_EQUAL_LARGER);
    slot = &child(parent, larger);
  }
  BTreeNode* fresh = given != nullptr ? given : new_node(tree);
  if (fresh == nullptr) return 0;
  fresh->key = key;
  fresh->parent = parent;
  fresh->smaller = nullptr;
  fresh->larger = nullptr;
  *slot = fresh;
  if (node != nullptr) *node = fresh;
  return 1;
}

BTreeNode* btree_insert(BTree* tree, intptr_t key, BTreeCompare compare, int mode) {
  BTreeNode* node = nullptr;
  insert_into_btree(tree, &node, key, compare, mode);
  return node;
}

int btree_insert_node(BTree* tree, BTreeNode* node, BTreeCompare compare, int mode) {
  return insert_into_btree(tree, &node, node->key, compare, mode);
}

BTreeNode* next_btree_node(BTree* tree, BTreeNode* current, int direction) {
  if (direction != BTREE_ASCENDING && direction != BTREE_DESCENDING) {
    printf("Unknown mode in next_btree_node()\n");
    return nullptr;
  }
  // The side the walk starts from: the smallest key ascending, the largest descending.
  const bool forward = direction == BTREE_DESCENDING;
  if (current == nullptr) {
    return tree->root != nullptr ? outermost(tree->root, forward) : nullptr;
  }
  if (child(current, !forward) != nullptr) return outermost(child(current, !forward), forward);
  BTreeNode* node = current;
  BTreeNode* parent = node->parent;
  while (parent != nullptr && child(parent, !forward) == node) {
    node = parent;
    parent = parent->parent;
  }
  return parent;
}

BTreeNode* btree_find(BTreeNode** root, intptr_t key, BTreeCompare compare) {
  BTreeNode* node = *root;
  while (node != nullptr) {
    const int result = compare(node->key, key);
    if (result == 0) return node;
    node = result > 0 ? node->smaller : node->larger;
  }
  return nullptr;
}

int btree_find_near(BTreeNode** root, intptr_t key, BTreeCompare compare, BTreeNode** node,
                    BTreeNode** lower, BTreeNode** upper) {
  BTreeNode* below = nullptr;
  BTreeNode* above = nullptr;
  BTreeNode* found = nullptr;
  for (BTreeNode* at = *root; at != nullptr && found == nullptr;) {
    const int result = compare(at->key, key);
    if (result == 0) {
      found = at;
    } else if (result > 0) {
      above = at;
      at = at->smaller;
    } else {
      below = at;
      at = at->larger;
    }
  }
  if (node != nullptr) *node = found;
  if (lower != nullptr) *lower = found != nullptr ? nullptr : below;
  if (upper != nullptr) *upper = found != nullptr ? nullptr : above;
  return found != nullptr ? 1 : 0;
}

RBTreeNode* rbtree_insert(BTree* tree, intptr_t key, BTreeCompare compare) {
  BTreeNode* node = nullptr;
  if (!insert_into_btree(tree, &node, key, compare, BTREE_UNIQUE)) return nullptr;
  RBTreeNode* inserted = reinterpret_cast<RBTreeNode*>(node);
  set_colour(node, RBTREE_RED);
  while (node != tree->root && colour_of(node->parent) == RBTREE_RED) {
    BTreeNode* parent = node->parent;
    BTreeNode* grandparent = parent->parent;
    // side: the grandparent's side on which the parent hangs (larger = true).
    const bool side = grandparent->larger == parent;
    BTreeNode* uncle = child(grandparent, !side);
    if (colour_of(uncle) == RBTREE_RED) {
      set_colour(parent, RBTREE_BLACK);
      set_colour(uncle, RBTREE_BLACK);
      set_colour(grandparent, RBTREE_RED);
      node = grandparent;
      continue;
    }
    if (child(parent, !side) == node) {
      // An inner grandchild is first turned outwards.
      node = parent;
      rotate(tree, node, !side);
      parent = node->parent;
    }
    set_colour(parent, RBTREE_BLACK);
    set_colour(grandparent, RBTREE_RED);
    rotate(tree, grandparent, side);
  }
  set_colour(tree->root, RBTREE_BLACK);
  return inserted;
}

void rbtree_print(BTreeNode** root, BTreeKeyPrint print_key) {
  print_subtree(*root, 0, print_key);
  printf("\n\n");
}

int bytes_compare(const void* a, const void* b, int32_t length) {
  const signed char* x = static_cast<const signed char*>(a);
  const signed char* y = static_cast<const signed char*>(b);
  for (int32_t i = 0; i < length; i++) {
    if (x[i] != y[i]) return x[i] - y[i];
  }
  return 0;
}
