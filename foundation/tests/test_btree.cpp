// Tests of the binary trees: insertion modes, walks in both directions,
// searches, the red-black invariants, the node pools and the sideways print.
#include "foundation/btree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/tests/death_support.h"
#include "foundation/xarray.h"

namespace {

int by_value(intptr_t a, intptr_t b) { return (a > b) - (a < b); }

// Compares only the high part, so that keys with equal high parts are equal
// and the low part tells them apart in a walk.
int by_tens(intptr_t a, intptr_t b) { return by_value(a / 10, b / 10); }

std::vector<intptr_t> walk(BTree* tree, int direction) {
  std::vector<intptr_t> keys;
  for (BTreeNode* n = next_btree_node(tree, nullptr, direction); n != nullptr;
       n = next_btree_node(tree, n, direction)) {
    keys.push_back(n->key);
  }
  return keys;
}

BTree* tree_of(const std::vector<intptr_t>& keys, BTreeCompare compare = by_value, int mode = 0) {
  BTree* tree = btree_new(0);
  for (intptr_t k : keys) btree_insert(tree, k, compare, mode);
  return tree;
}

// Checks the red-black rules below a node and answers its black height;
// -1 when a rule is broken.
int black_height(BTreeNode* node) {
  if (node == nullptr) return 1;
  const RBTreeNode* rb = reinterpret_cast<RBTreeNode*>(node);
  for (BTreeNode* child : {node->smaller, node->larger}) {
    if (child == nullptr) continue;
    if (child->parent != node) return -1;
    if (rb->colour == RBTREE_RED && reinterpret_cast<RBTreeNode*>(child)->colour == RBTREE_RED) {
      return -1;
    }
  }
  const int smaller = black_height(node->smaller);
  const int larger = black_height(node->larger);
  if (smaller < 0 || smaller != larger) return -1;
  return smaller + (rb->colour == RBTREE_BLACK ? 1 : 0);
}

int height(BTreeNode* node) {
  return node == nullptr ? 0 : 1 + std::max(height(node->smaller), height(node->larger));
}

void print_key(intptr_t key) { printf("%ld", static_cast<long>(key)); }

}  // namespace

TEST(BTree, WalksInBothDirections) {
  struct Case {
    std::vector<intptr_t> inserted;
    std::vector<intptr_t> ascending;
  } cases[] = {
      {{2, 1, 3}, {1, 2, 3}},
      {{}, {}},
      {{5}, {5}},
      {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},  // a chain to the larger side
      {{5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}},  // a chain to the smaller side
      {{50, 20, 80, 10, 30, 70, 90, 25, 35, 75}, {10, 20, 25, 30, 35, 50, 70, 75, 80, 90}},
      {{INTPTR_MIN, INTPTR_MAX, 0, -1}, {INTPTR_MIN, -1, 0, INTPTR_MAX}},
  };
  for (const Case& c : cases) {
    BTree* tree = tree_of(c.inserted);
    EXPECT_EQ(walk(tree, BTREE_ASCENDING), c.ascending);
    std::vector<intptr_t> descending(c.ascending.rbegin(), c.ascending.rend());
    EXPECT_EQ(walk(tree, BTREE_DESCENDING), descending);
    btree_free(&tree);
    EXPECT_EQ(tree, nullptr);
  }
}

TEST(BTree, UniqueModeReportsTheExistingNode) {
  BTree* tree = tree_of({2, 1, 3});
  BTreeNode* two = btree_find(&tree->root, 2, by_value);
  ASSERT_NE(two, nullptr);
  BTreeNode* node = nullptr;
  EXPECT_EQ(insert_into_btree(tree, &node, 2, by_value, BTREE_UNIQUE), 0);
  EXPECT_EQ(node, two);
  EXPECT_EQ(btree_insert(tree, 2, by_value, BTREE_UNIQUE), two);
  EXPECT_EQ(walk(tree, BTREE_ASCENDING), (std::vector<intptr_t>{1, 2, 3}));
  node = nullptr;
  EXPECT_EQ(insert_into_btree(tree, &node, 4, by_value, BTREE_UNIQUE), 1);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->key, 4);
  btree_free(&tree);
}

TEST(BTree, EqualKeysGoToTheSideOfTheMode) {
  struct Case {
    int mode;
    std::vector<intptr_t> ascending;
  } cases[] = {
      {BTREE_EQUAL_SMALLER, {13, 12, 11, 20}},  // the later equal key comes first
      {BTREE_EQUAL_LARGER, {11, 12, 13, 20}},
      {BTREE_UNIQUE, {11, 20}},
  };
  for (const Case& c : cases) {
    BTree* tree = tree_of({11, 20, 12, 13}, by_tens, c.mode);
    EXPECT_EQ(walk(tree, BTREE_ASCENDING), c.ascending) << c.mode;
    btree_free(&tree);
  }
}

TEST(BTree, IllegalModesAndDirections) {
  BTree* tree = tree_of({1});
  testing::internal::CaptureStdout();
  BTreeNode* node = nullptr;
  EXPECT_EQ(insert_into_btree(tree, &node, 2, by_value, 3), 0);
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(btree_insert(tree, 2, by_value, -1), nullptr);
  EXPECT_EQ(next_btree_node(tree, nullptr, 2), nullptr);
  EXPECT_EQ(captured(),
            "Illegal mode in insert_into_btree().\n"
            "Illegal mode in insert_into_btree().\n"
            "Unknown mode in next_btree_node()\n");
  EXPECT_EQ(walk(tree, BTREE_ASCENDING), (std::vector<intptr_t>{1}));
  btree_free(&tree);
}

TEST(BTree, PreparedNodesAreInsertedByTheirOwnKey) {
  BTree* tree = btree_new(4);
  BTreeNode nodes[3] = {};
  nodes[0].key = 30;
  nodes[1].key = 10;
  nodes[2].key = 20;
  for (BTreeNode& n : nodes) EXPECT_EQ(btree_insert_node(tree, &n, by_value, 0), 1);
  EXPECT_EQ(tree->root, &nodes[0]);
  EXPECT_EQ(btree_find(&tree->root, 20, by_value), &nodes[2]);
  EXPECT_EQ(nodes[2].parent, &nodes[1]);
  BTreeNode again = {};
  again.key = 10;
  EXPECT_EQ(btree_insert_node(tree, &again, by_value, 0), 0);
  EXPECT_EQ(walk(tree, BTREE_DESCENDING), (std::vector<intptr_t>{30, 20, 10}));
  btree_free(&tree);
}

TEST(BTree, FindAndFindNear) {
  BTree* tree = tree_of({4, 2, 8});
  struct Case {
    intptr_t key;
    int found;
    intptr_t node, lower, upper;  // -1: none
  } cases[] = {
      {5, 0, -1, 4, 8}, {1, 0, -1, -1, 2}, {9, 0, -1, 8, -1},
      {3, 0, -1, 2, 4}, {4, 1, 4, -1, -1}, {8, 1, 8, -1, -1},
  };
  auto key_of = [](BTreeNode* n) { return n != nullptr ? n->key : intptr_t{-1}; };
  for (const Case& c : cases) {
    BTreeNode *node = nullptr, *lower = nullptr, *upper = nullptr;
    EXPECT_EQ(btree_find_near(&tree->root, c.key, by_value, &node, &lower, &upper), c.found)
        << c.key;
    EXPECT_EQ(key_of(node), c.node) << c.key;
    EXPECT_EQ(key_of(lower), c.lower) << c.key;
    EXPECT_EQ(key_of(upper), c.upper) << c.key;
    EXPECT_EQ(key_of(btree_find(&tree->root, c.key, by_value)), c.node) << c.key;
  }
  BTreeNode* empty = nullptr;
  EXPECT_EQ(btree_find(&empty, 1, by_value), nullptr);
  btree_free(&tree);
}

TEST(BTree, PoolsDoubleUpToTheirLargest) {
  struct Case {
    BTree* (*make)(int32_t);
    int32_t initial;
    int32_t nodes;
    std::vector<int32_t> capacities;
  } cases[] = {
      {btree_new, 0, 1, {512}},
      {btree_new, 3, 10, {3, 6, 12}},
      {btree_new, 100000, 1, {BTREE_MAX_POOL}},
      {btree_new, 3000, 3000 + 6000 + 8192 + 1, {3000, 6000, BTREE_MAX_POOL, BTREE_MAX_POOL}},
      {rbtree_new, 4000, 4000 + 1, {4000, RBTREE_MAX_POOL}},
  };
  for (const Case& c : cases) {
    BTree* tree = c.make(c.initial);
    for (int32_t k = 0; k < c.nodes; k++) {
      if (c.make == rbtree_new) {
        rbtree_insert(tree, k, by_value);
      } else {
        // Keys in a scattered order keep the plain tree shallow.
        btree_insert(tree, (k * 7919) % 100003, by_value, 0);
      }
    }
    std::vector<int32_t> capacities;
    for (int32_t i = 0; i < XAR_COUNT(&tree->pools); i++) {
      capacities.push_back(tree->pools[i].capacity);
    }
    EXPECT_EQ(capacities, c.capacities) << c.initial;
    btree_free(&tree);
  }
}

TEST(BTree, FreeReleasesThePools) {
  int32_t before = 0, after = 0;
  getmem_counters(&before, nullptr, nullptr, nullptr);
  BTree* tree = btree_new(2);
  for (intptr_t k = 0; k < 50; k++) btree_insert(tree, k, by_value, 0);
  btree_free(&tree);
  getmem_counters(&after, nullptr, nullptr, nullptr);
  EXPECT_EQ(after, before);
  btree_free(&tree);  // a cleared handle is ignored
}

TEST(RBTree, InvariantsHoldAfterEveryInsertion) {
  struct Case {
    const char* what;
    std::vector<intptr_t> keys;
  } cases[] = {
      {"1 to 7 ascending", {1, 2, 3, 4, 5, 6, 7}},
      {"7 to 1 descending", {7, 6, 5, 4, 3, 2, 1}},
      {"zigzag", {10, 1, 9, 2, 8, 3, 7, 4, 6, 5}},
      {"inner grandchildren", {10, 5, 7, 20, 15, 17, 16}},
  };
  std::vector<intptr_t> many(1000);
  for (intptr_t k = 0; k < 1000; k++) many[k] = k + 1;
  std::vector<intptr_t> shuffled = many;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
  for (const Case& c : cases) {
    BTree* tree = rbtree_new(0);
    std::vector<intptr_t> sorted;
    for (intptr_t k : c.keys) {
      ASSERT_NE(rbtree_insert(tree, k, by_value), nullptr) << c.what;
      sorted.push_back(k);
      EXPECT_EQ(reinterpret_cast<RBTreeNode*>(tree->root)->colour, RBTREE_BLACK) << c.what;
      EXPECT_EQ(tree->root->parent, nullptr);
      EXPECT_GT(black_height(tree->root), 0) << c.what << " after " << k;
    }
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(walk(tree, BTREE_ASCENDING), sorted) << c.what;
    rbtree_free(&tree);
  }
  for (const auto* keys : {&many, &shuffled}) {
    BTree* tree = rbtree_new(0);
    for (intptr_t k : *keys) rbtree_insert(tree, k, by_value);
    EXPECT_GT(black_height(tree->root), 0);
    EXPECT_LE(height(tree->root), 2 * 10);  // at most 2 log2(n + 1)
    EXPECT_EQ(walk(tree, BTREE_ASCENDING), many);
    rbtree_free(&tree);
  }
}

TEST(RBTree, SevenAscendingKeysGiveABalancedTree) {
  BTree* tree = rbtree_new(0);
  for (intptr_t k = 1; k <= 7; k++) rbtree_insert(tree, k, by_value);
  EXPECT_EQ(tree->root->key, 2);
  EXPECT_EQ(height(tree->root), 4);
  testing::internal::CaptureStdout();
  rbtree_print(&tree->root, print_key);
  // Larger subtree first, three columns per level, the root at level 0.
  EXPECT_EQ(captured(),
            "          [R] 7\n"
            "       [B] 6\n"
            "          [R] 5\n"
            "    [R] 4\n"
            "       [B] 3\n"
            "  [B] 2\n"
            "    [B] 1\n"
            "\n\n");
  rbtree_free(&tree);
}

TEST(RBTree, PresentKeyIsNotInsertedAgain) {
  BTree* tree = rbtree_new(0);
  RBTreeNode* first = rbtree_insert(tree, 5, by_value);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(rbtree_insert(tree, 5, by_value), nullptr);
  EXPECT_EQ(walk(tree, BTREE_ASCENDING), (std::vector<intptr_t>{5}));
  rbtree_free(&tree);
}

TEST(BTree, BytesCompare) {
  struct Case {
    const char* a;
    const char* b;
    int32_t length;
    int sign;
  } cases[] = {
      {"abc", "abd", 3, -1}, {"abd", "abc", 3, 1}, {"abc", "abd", 2, 0},
      {"abc", "abc", 4, 0},  {"\x80", "\x01", 1, -1},  // bytes are signed characters
      {"", "", 0, 0},
  };
  for (const Case& c : cases) {
    const int result = bytes_compare(c.a, c.b, c.length);
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " " << c.b;
  }
  EXPECT_EQ(bytes_compare("\x80", "\x01", 1), -128 - 1);
}
