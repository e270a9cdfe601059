// Tests of the single-thread thread toolkit: keys, errors and the no-op calls.
#include "files/thrtk.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every test starts with all key slots free.
class ThrKeys : public ::testing::Test {
 protected:
  // The key table is shared by the whole process, so keys left by one test would shift the slot
  // numbers that the next one expects.
  void SetUp() override { free_all(); }
  void TearDown() override { free_all(); }
  static void free_all() {
    for (int i = 0; i < THR_MAX_KEYS; i++) {
      // thr_key_delete stores -1 in its argument when it succeeds. Passing `i` itself would set
      // the loop back to the start, so a copy is passed. Deleting a free slot gives an error code,
      // which is ignored here.
      int key = i;
      thr_key_delete(&key);
    }
  }
};

}  // namespace

namespace {
// Runs in the child process of the test below. The three answers go to stderr, because that is the
// stream an exit test matches, and exit(0) ends the child with the expected code.
void report_uses_before_any_key() {
  ThrKeyValue value = {0, 0};
  int key = 0;
  const int get = thr_key_get(0, &value);
  const int set = thr_key_set(0, value);
  const int del = thr_key_delete(&key);
  fprintf(stderr, "%d %d %d\n", get, set, del);
  exit(0);
}
}  // namespace

TEST(ThrKeyTable, UsesBeforeAnyKeyAnswerNotPrepared) {
  // A fresh process, so that no earlier test has prepared the table.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Matches the whole output, so get, set and delete must each answer 3 and nothing else may be
  // printed.
  EXPECT_EXIT(report_uses_before_any_key(), ::testing::ExitedWithCode(0),
              ::testing::Eq("3 3 3\n"));
}

// From an empty table the keys come out as 0, 1, 2 and so on up to 49, the slot numbers
// themselves.
TEST_F(ThrKeys, FiftyKeysThenTooMany) {
  for (int i = 0; i < THR_MAX_KEYS; i++) {
    int key = -5;
    ASSERT_EQ(thr_key_create(&key, 0, ThrKeyValue{i, 0}), 0);
    EXPECT_EQ(key, i);
  }
  // -5 is not a value a key takes, so finding it afterwards proves that the failed create stored
  // nothing.
  int key = -5;
  EXPECT_EQ(thr_key_create(&key, 0, ThrKeyValue{0, 0}), THR_E_TOO_MANY);
  EXPECT_EQ(key, -5);
  EXPECT_STREQ(thr_error_text(THR_E_TOO_MANY),
               "QX: Too many of this resource have already been created.");
}

// Types 0, 1 and 2 are used in these tests; 3 and -1 lie just outside that range on either side.
TEST_F(ThrKeys, BadTypeTakesNoSlot) {
  int key = -5;
  EXPECT_EQ(thr_key_create(&key, 3, ThrKeyValue{0, 0}), THR_E_BAD_KEY_TYPE);
  EXPECT_EQ(thr_key_create(&key, -1, ThrKeyValue{0, 0}), THR_E_BAD_KEY_TYPE);
  EXPECT_EQ(key, -5);
  EXPECT_EQ(thr_key_create(&key, 1, ThrKeyValue{0, 0}), 0);
  EXPECT_EQ(key, 0);  // the first slot was still free
}

TEST_F(ThrKeys, InvalidKeys) {
  int key = 0;
  // Takes slot 0. Of the keys tried below, 1 and 49 are then free slots inside the table, while -1
  // and 50 are outside it.
  ASSERT_EQ(thr_key_create(&key, 0, ThrKeyValue{1, 0}), 0);
  ThrKeyValue value = {0, 0};
  for (int bad : {50, -1, 1, 49}) {  // outside the table, or a free slot
    SCOPED_TRACE(bad);
    EXPECT_EQ(thr_key_set(bad, value), THR_E_BAD_KEY);
    EXPECT_EQ(thr_key_get(bad, &value), THR_E_BAD_KEY);
  }
  // A refused delete keeps the caller's value, unlike a successful one, which stores -1.
  int outside = THR_MAX_KEYS;
  EXPECT_EQ(thr_key_delete(&outside), THR_E_BAD_KEY);
  EXPECT_EQ(outside, THR_MAX_KEYS);
}

// Types 0 and 1 carry one word, type 2 carries two. The get fills only the words of the type, so a
// second word of -7 means that it was not written.
TEST_F(ThrKeys, ValueWordsFollowTheType) {
  int key0 = -1, key1 = -1, key2 = -1;
  ASSERT_EQ(thr_key_create(&key0, 0, ThrKeyValue{11, 12}), 0);
  ASSERT_EQ(thr_key_create(&key1, 1, ThrKeyValue{21, 22}), 0);
  ASSERT_EQ(thr_key_create(&key2, 2, ThrKeyValue{31, 32}), 0);

  struct Case {
    int key;
    intptr_t word1, word2;  // expected after a get into {-7, -7}
  };
  const Case initial[] = {{key0, 11, -7}, {key1, 21, -7}, {key2, 31, 32}};
  for (const Case& c : initial) {
    ThrKeyValue out = {-7, -7};
    ASSERT_EQ(thr_key_get(c.key, &out), 0);
    EXPECT_EQ(out.word1, c.word1);
    EXPECT_EQ(out.word2, c.word2);
  }

  // Both words are passed for every type. Key 2 gives back 5 and 6, while the others give back 5
  // and leave the -7 in place.
  for (int key : {key0, key1, key2}) ASSERT_EQ(thr_key_set(key, ThrKeyValue{5, 6}), 0);
  const Case after_set[] = {{key0, 5, -7}, {key1, 5, -7}, {key2, 5, 6}};
  for (const Case& c : after_set) {
    ThrKeyValue out = {-7, -7};
    ASSERT_EQ(thr_key_get(c.key, &out), 0);
    EXPECT_EQ(out.word1, c.word1);
    EXPECT_EQ(out.word2, c.word2);
  }
}

TEST_F(ThrKeys, DeleteFreesTheSlotForReuse) {
  int keys[4];
  for (int& key : keys) ASSERT_EQ(thr_key_create(&key, 0, ThrKeyValue{0, 0}), 0);
  // Deleting through a copy keeps the old number in keys[1], which is needed for the checks below.
  int deleted = keys[1];
  EXPECT_EQ(thr_key_delete(&deleted), 0);
  EXPECT_EQ(deleted, -1);
  ThrKeyValue value = {0, 0};
  EXPECT_EQ(thr_key_get(keys[1], &value), THR_E_BAD_KEY);
  int again = -5;
  // Slots 0, 2 and 3 are taken, so the new key gets 1 and not 4, the next number never used.
  ASSERT_EQ(thr_key_create(&again, 0, ThrKeyValue{9, 0}), 0);
  EXPECT_EQ(again, keys[1]);  // the first free slot in index order
  ASSERT_EQ(thr_key_get(again, &value), 0);
  EXPECT_EQ(value.word1, 9);  // the new key's own initial value
}

// Codes 19 and -1 lie outside the table of texts and get the unknown text. So does 3, the answer
// given before the key table is prepared. thr_error_return hands each code back unchanged.
TEST(ThrErrors, TextsByCode) {
  struct Case {
    int code;
    const char* text;
  };
  const Case cases[] = {
      {0, "QX: No error."},
      {1, "QX: The system call failed."},
      {2, "QX: The toolkit has already been initialized."},
      {3, "QX: Unknown error."},
      {4, "QX: Too many of this resource have already been created."},
      {5, "QX: Only the main thread can do this operation."},
      {6, "QX: Invalid thread id."},
      {7, "QX: Invalid mutex id."},
      {8, "QX: Not owner."},
      {9, "QX: Still locked."},
      {10, "QX: Invalid semaphore id."},
      {11, "QX: Invalid reader/writer lock id."},
      {12, "QX: Not locked for read."},
      {13, "QX: Not locked for write."},
      {14, "QX: A threaded section has already been started."},
      {15, "QX: A threaded section has not yet been started."},
      {16, "QX: Already owner."},
      {17, "QX: Invalid thread local storage key."},
      {18, "QX: Invalid thread local storage type."},
      {19, "QX: Unknown error."},
      {-1, "QX: Unknown error."},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(thr_error_text(c.code), c.text) << c.code;
    EXPECT_EQ(thr_error_return(c.code), c.code);
  }
}

namespace {
void count_call(void* argument) { ++*static_cast<int*>(argument); }
}  // namespace

// The call is made on the caller's own thread of control, so `calls` can be checked without any
// wait. The id stored is -1 each time one is wanted, and a null id pointer is accepted.
TEST(ThrRun, CallsTheFunctionBeforeReturning) {
  int calls = 0;
  intptr_t id = 0;
  EXPECT_EQ(thr_run(count_call, &calls, &id), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(thr_run(count_call, &calls, nullptr), 0);
  EXPECT_EQ(calls, 2);
}

// A lock is a plain value here, and 1234 survives the init. The main thread question is answered
// through the pointer, while the return value 0 only says that the call succeeded.
TEST(ThrNoOps, LocksAndSectionsSucceedWithoutEffect) {
  ThrLock lock = 1234;
  EXPECT_EQ(thr_lock_init(&lock), 0);
  EXPECT_EQ(lock, 1234);
  EXPECT_EQ(thr_lock(lock), 0);
  EXPECT_EQ(thr_unlock(lock), 0);
  EXPECT_EQ(thr_init(), 0);
  EXPECT_EQ(thr_begin_threaded_section(), 0);
  EXPECT_EQ(thr_end_threaded_section(), 0);
  EXPECT_EQ(thr_yield(), 0);
  EXPECT_EQ(thr_exit_toolkit(), 0);
  int main_thread = 0;
  EXPECT_EQ(thr_is_main_thread(&main_thread), 0);
  EXPECT_EQ(main_thread, 1);
}
