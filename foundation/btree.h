// Binary search trees with nodes carved from growing pools: a plain
// unbalanced tree and a red-black tree that keeps itself balanced.
#pragma once
#include <cstdint>

// Three-way: negative when a sorts before b. Keys are word-sized (integers
// or addresses) and are compared only through it.
using BTreeCompare = int (*)(intptr_t a, intptr_t b);
using BTreeKeyPrint = void (*)(intptr_t key);

struct BTreeNode {
  BTreeNode* parent;
  BTreeNode* smaller;
  BTreeNode* larger;
  intptr_t key;
};

constexpr int32_t RBTREE_BLACK = 1;
constexpr int32_t RBTREE_RED = 0;

// A red-black node: the plain node first, so that the tree walks and
// searches serve both kinds.
struct RBTreeNode {
  BTreeNode node;
  int32_t colour;  // RBTREE_BLACK or RBTREE_RED
};

struct BTreePool {
  int32_t capacity;
  int32_t used;
  void* nodes;  // capacity nodes from getmem
};

struct BTree {
  BTreeNode* root;     // NULL while empty
  BTreePool* pools;    // xarray
  int32_t node_size;   // bytes per node: plain or red-black
  int32_t max_pool;    // the largest pool, in nodes
};

constexpr int32_t BTREE_DEFAULT_POOL = 512;
constexpr int32_t BTREE_MAX_POOL = 8192;
constexpr int32_t RBTREE_MAX_POOL = 6553;

// Insertion modes: unique keys; an equal key on the smaller side; on the larger side.
constexpr int BTREE_UNIQUE = 0;
constexpr int BTREE_EQUAL_SMALLER = 1;
constexpr int BTREE_EQUAL_LARGER = 2;

// Walk directions.
constexpr int BTREE_ASCENDING = 0;
constexpr int BTREE_DESCENDING = 1;

BTree* btree_new(int32_t initial_pool_size);
BTree* rbtree_new(int32_t initial_pool_size);
void btree_free(BTree** tree);
void rbtree_free(BTree** tree);

// Inserts the key in *node when that is given, else in a fresh node that is
// reported back through `node` (when not NULL). 1 when inserted; 0 for an
// equal key in mode 0 (the existing node is reported when *node was NULL)
// and for an illegal mode.
int insert_into_btree(BTree* tree, BTreeNode** node, intptr_t key, BTreeCompare compare,
                      int mode);
BTreeNode* btree_insert(BTree* tree, intptr_t key, BTreeCompare compare, int mode);
int btree_insert_node(BTree* tree, BTreeNode* node, BTreeCompare compare, int mode);

BTreeNode* next_btree_node(BTree* tree, BTreeNode* current, int direction);
BTreeNode* btree_find(BTreeNode** root, intptr_t key, BTreeCompare compare);
int btree_find_near(BTreeNode** root, intptr_t key, BTreeCompare compare, BTreeNode** node,
                    BTreeNode** lower, BTreeNode** upper);

// A unique key in a red-black tree; NULL when the key was present.
RBTreeNode* rbtree_insert(BTree* tree, intptr_t key, BTreeCompare compare);
void rbtree_print(BTreeNode** root, BTreeKeyPrint print_key);

int bytes_compare(const void* a, const void* b, int32_t length);
