// Tests of the priority queue: both directions, with and without a compare,
// growth past the initial capacity, empty queues and values far apart.
#include "foundation/pqueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "foundation/memdebug.h"
#include "foundation/tests/death_support.h"
#include "foundation/xarray.h"

namespace {

std::vector<intptr_t> drain(PQueue* queue) {
  std::vector<intptr_t> out;
  while (!pqueue_is_empty(queue)) out.push_back(pqueue_pop(queue));
  return out;
}

std::vector<intptr_t> push_and_drain(const std::vector<intptr_t>& values, int32_t direction,
                                     ZelPQueueCompare compare = nullptr,
                                     void* user_data = nullptr, int32_t capacity = 2) {
  PQueue* queue = pqueue_new(compare, user_data, capacity, direction);
  for (intptr_t v : values) pqueue_push(queue, v);
  std::vector<intptr_t> out = drain(queue);
  pqueue_free(&queue);
  return out;
}

// Orders by the last decimal digit, counting the calls.
int by_last_digit(void* user_data, intptr_t a, intptr_t b) {
  ++*static_cast<int*>(user_data);
  return static_cast<int>(a % 10) - static_cast<int>(b % 10);
}

}  // namespace

TEST(PQueue, PopsInOrderOfTheDirection) {
  struct Case {
    std::vector<intptr_t> pushed;
    int32_t direction;
    std::vector<intptr_t> popped;
  } cases[] = {
      {{5, 1, 3}, 0, {1, 3, 5}},
      {{5, 1, 3}, 1, {5, 3, 1}},
      {{4, 4, -2, 9, 0}, 0, {-2, 0, 4, 4, 9}},
      {{4, 4, -2, 9, 0}, 1, {9, 4, 4, 0, -2}},
      {{7}, 0, {7}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(push_and_drain(c.pushed, c.direction), c.popped) << c.direction;
  }
}

// Without a compare the values are compared without subtracting, so values
// far apart (addresses, the ends of the word) keep their order.
TEST(PQueue, ValuesFarApartKeepTheirOrder) {
  const std::vector<intptr_t> values = {INTPTR_MAX, INTPTR_MIN, 0, -1, INTPTR_MAX - 1,
                                        INTPTR_MIN + 1, INT32_MAX, INT32_MIN};
  std::vector<intptr_t> ascending = values;
  std::sort(ascending.begin(), ascending.end());
  std::vector<intptr_t> descending(ascending.rbegin(), ascending.rend());
  EXPECT_EQ(push_and_drain(values, 0), ascending);
  EXPECT_EQ(push_and_drain(values, 1), descending);
}

TEST(PQueue, CompareAndUserDataDecide) {
  int calls = 0;
  EXPECT_EQ(push_and_drain({19, 21, 33, 5}, 0, by_last_digit, &calls),
            (std::vector<intptr_t>{21, 33, 5, 19}));
  EXPECT_GT(calls, 0);
}

// Compares only the tens, so that equal values can be told apart.
int by_tens(void*, intptr_t a, intptr_t b) { return (a / 10 > b / 10) - (a / 10 < b / 10); }

// Equal values never move past each other: a push stops below an equal
// parent, and a pop moves a child up only when it is strictly better than
// the position's value (left) or than the left child (right).
TEST(PQueue, EqualValuesMoveOnlyForStrictlyBetterOnes) {
  struct Case {
    std::vector<intptr_t> pushed;
    int32_t direction;
    std::vector<intptr_t> popped;
  } cases[] = {
      {{11, 12, 13}, 0, {11, 13, 12}},          // the left child ties with the moved 13
      {{11, 12, 13, 30}, 0, {11, 12, 13, 30}},  // the right child ties with the left one
      {{31, 32, 33}, 1, {31, 33, 32}},
      {{31, 32, 33, 0}, 1, {31, 32, 33, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(push_and_drain(c.pushed, c.direction, by_tens), c.popped) << c.pushed.size();
  }
}

TEST(PQueue, GrowsPastItsInitialCapacity) {
  struct Case {
    int32_t capacity;
  } cases[] = {{0}, {1}, {3}, {100}};
  std::mt19937 random(7);
  for (const Case& c : cases) {
    std::vector<intptr_t> values(200);
    for (intptr_t& v : values) v = static_cast<intptr_t>(random() % 1000) - 500;
    PQueue* queue = pqueue_new(nullptr, nullptr, c.capacity, 0);
    EXPECT_EQ(XAR_COUNT(&queue->items), c.capacity);
    for (intptr_t v : values) pqueue_push(queue, v);
    EXPECT_EQ(queue->count, 200);
    EXPECT_EQ(queue->capacity, std::max(c.capacity, 200));
    EXPECT_EQ(XAR_COUNT(&queue->items), queue->capacity);
    std::sort(values.begin(), values.end());
    EXPECT_EQ(pqueue_inquire_smallest(queue), values.front());
    EXPECT_EQ(drain(queue), values) << c.capacity;
    pqueue_free(&queue);
  }
}

TEST(PQueue, PopsInterleavedWithPushes) {
  PQueue* queue = pqueue_new(nullptr, nullptr, 1, 0);
  pqueue_push(queue, 8);
  pqueue_push(queue, 3);
  EXPECT_EQ(pqueue_pop(queue), 3);
  pqueue_push(queue, 1);
  pqueue_push(queue, 9);
  EXPECT_EQ(pqueue_inquire_smallest(queue), 1);
  EXPECT_EQ(drain(queue), (std::vector<intptr_t>{1, 8, 9}));
  pqueue_free(&queue);
}

TEST(PQueue, EmptyQueues) {
  PQueue* queue = pqueue_new(nullptr, nullptr, 4, 0);
  EXPECT_EQ(pqueue_is_empty(queue), 1);
  EXPECT_EQ(pqueue_is_empty(nullptr), 1);
  set_dbg_err_switch(1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(pqueue_pop(queue), -1);
  const std::string out = captured();
  set_dbg_err_switch(0);
  EXPECT_EQ(out.rfind("pqueue_pop:  queue is empty\n", 0), 0u) << out;
  EXPECT_EQ(pqueue_inquire_smallest(queue), -1);
  pqueue_push(queue, 2);
  EXPECT_EQ(pqueue_is_empty(queue), 0);
  pqueue_free(&queue);
  EXPECT_EQ(queue, nullptr);
  pqueue_free(&queue);  // a cleared handle is ignored
  pqueue_free(nullptr);
}

TEST(PQueue, UnknownDirectionStoresWithoutSifting) {
  PQueue* queue = pqueue_new(nullptr, nullptr, 4, 5);
  set_dbg_err_switch(1);
  testing::internal::CaptureStdout();
  pqueue_push(queue, 9);
  pqueue_push(queue, 1);
  const std::string out = captured();
  set_dbg_err_switch(0);
  EXPECT_EQ(out.rfind("pqueue_push:  unknown direction\n", 0), 0u) << out;
  EXPECT_EQ(queue->items[0], 9);
  EXPECT_EQ(queue->items[1], 1);
  pqueue_free(&queue);
}
