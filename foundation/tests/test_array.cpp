// Tests of the counted-array primitives: opening and closing gaps, and the
// checks that end the program before anything is moved.
#include "foundation/array.h"
#include "foundation/tests/death_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

using ::testing::ExitedWithCode;
using ::testing::StartsWith;

namespace {

// A block with room for growth; the count covers the first `count` values.
struct Block {
  int32_t values[12] = {1, 2, 3, 4, 5};
  int32_t count = 5;
  std::vector<int32_t> used() const { return std::vector<int32_t>(values, values + count); }
};

}  // namespace

TEST(Array, InsertOpensRoomAndFillsIt) {
  const int32_t source[] = {8, 9, 10};
  struct Case {
    int32_t index, n;
    const int32_t* source;
    std::vector<int32_t> result;
  };
  const Case cases[] = {
      {0, 2, source, {8, 9, 1, 2, 3, 4, 5}},
      {2, 3, source, {1, 2, 8, 9, 10, 3, 4, 5}},
      {5, 1, source, {1, 2, 3, 4, 5, 8}},
      {1, 2, nullptr, {1, 0, 0, 2, 3, 4, 5}},
      {3, 0, source, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    Block b;
    b.values[7] = 77;  // room holding old bytes: a NULL source must zero it
    void* at = array_insert(b.values, 4, &b.count, c.index, c.n, c.source);
    EXPECT_EQ(at, &b.values[c.index]);
    EXPECT_EQ(b.used(), c.result);
  }
}

TEST(Array, InsertFromElementsBeforeTheIndex) {
  struct Case {
    int32_t from, index, n;
    std::vector<int32_t> result;
  };
  const Case cases[] = {
      {0, 3, 2, {1, 2, 3, 1, 2, 4, 5}},
      // The source runs into the room: its tail is read where it was.
      {2, 3, 2, {1, 2, 3, 3, 4, 4, 5}},
      {0, 2, 4, {1, 2, 1, 2, 3, 4, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    Block b;
    array_insert(b.values, 4, &b.count, c.index, c.n, &b.values[c.from]);
    EXPECT_EQ(b.used(), c.result);
  }
}

TEST(Array, DeleteIntoElementsBeforeTheIndex) {
  // The copy target overlaps the elements copied out; the closing move then
  // overwrites the part of it inside the array.
  Block b;
  array_delete(b.values, 4, &b.count, 2, 2, &b.values[1]);
  EXPECT_EQ(b.used(), std::vector<int32_t>({1, 3, 5}));
}

TEST(Array, DeleteClosesTheGapAndCopiesOut) {
  struct Case {
    int32_t index, n;
    bool copy;
    std::vector<int32_t> result, copied;
  };
  const Case cases[] = {
      {0, 2, true, {3, 4, 5}, {1, 2}},
      {1, 3, true, {1, 5}, {2, 3, 4}},
      {3, 2, false, {1, 2, 3}, {}},
      {0, 5, true, {}, {1, 2, 3, 4, 5}},
      {2, 0, true, {1, 2, 3, 4, 5}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    Block b;
    int32_t target[5] = {};
    void* at = array_delete(b.values, 4, &b.count, c.index, c.n, c.copy ? target : nullptr);
    EXPECT_EQ(at, &b.values[c.index]);
    EXPECT_EQ(b.used(), c.result);
    EXPECT_EQ(std::vector<int32_t>(target, target + c.copied.size()), c.copied);
  }
}

TEST(Array, DeleteAtTheEndOfNothingChangesNothing) {
  Block b;
  EXPECT_EQ(array_delete(b.values, 4, &b.count, 5, 0, nullptr), &b.values[5]);
  EXPECT_EQ(b.used(), std::vector<int32_t>({1, 2, 3, 4, 5}));
}

TEST(ArrayDeathTest, BadRequestsEndTheProgramWithOneLine) {
  struct Case {
    const char* message;
    void (*run)();
  };
  const Case cases[] = {
      {"array_insert: negative count \n",
       [] {
         Block b;
         b.count = -1;
         array_insert(b.values, 4, &b.count, 0, 1, nullptr);
       }},
      {"array_insert: index outside the array \n",
       [] {
         Block b;
         array_insert(b.values, 4, &b.count, 6, 1, nullptr);
       }},
      {"array_insert: index outside the array \n",
       [] {
         Block b;
         array_insert(b.values, 4, &b.count, -1, 1, nullptr);
       }},
      {"array_insert: negative number of elements \n",
       [] {
         Block b;
         array_insert(b.values, 4, &b.count, 0, -1, nullptr);
       }},
      {"array_insert: source inside the elements that move \n",
       [] {
         Block b;
         array_insert(b.values, 4, &b.count, 1, 2, &b.values[3]);
       }},
      {"array_insert: source inside the elements that move \n",
       [] {  // the room at the end of the grown array
         Block b;
         array_insert(b.values, 4, &b.count, 1, 2, &b.values[6]);
       }},
      {"array_delete: negative count \n",
       [] {
         Block b;
         b.count = -1;
         array_delete(b.values, 4, &b.count, 0, 0, nullptr);
       }},
      {"array_delete: index outside the array \n",
       [] {
         Block b;
         array_delete(b.values, 4, &b.count, 6, 0, nullptr);
       }},
      {"array_delete: negative number of elements \n",
       [] {
         Block b;
         array_delete(b.values, 4, &b.count, 0, -2, nullptr);
       }},
      {"array_delete: range beyond the count \n",
       [] {
         Block b;
         array_delete(b.values, 4, &b.count, 3, 3, nullptr);
       }},
      {"array_delete: target inside the elements that move \n",
       [] {
         Block b;
         array_delete(b.values, 4, &b.count, 1, 1, &b.values[4]);
       }},
  };
  for (const Case& c : cases) expect_fatal(c.message, c.run);
}
