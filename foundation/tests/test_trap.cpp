// Tests of the error traps: resuming at the matching entry, the deferred
// calls, held raises, the busy flag, error_break and trap_printf.
#include "foundation/trap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "files/thrtk.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/xarray.h"

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

namespace {

// Identifiers of deferred calls, in the order they ran.
std::vector<intptr_t> s_ran;
void record_call(intptr_t id, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                 intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                 intptr_t, intptr_t last) {
  s_ran.push_back(id);
  s_ran.push_back(last);
}

int add_call(intptr_t id) {
  intptr_t arguments[TRAP_CALL_ARGS] = {id};
  arguments[TRAP_CALL_ARGS - 1] = id * 10;  // every argument reaches the call
  return trap_add_call(record_call, arguments);
}

int32_t entry_count() { return XAR_COUNT(&trap_stack_get()->entries); }

// Each test starts and ends with an empty stack that raises at once.
class Trap : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    TrapStack* stack = trap_stack_get();
    stack->busy = 0;
    stack->pending = 0;
    stack->raise_now = 1;
    while (trap_pop()) {
    }
    s_ran.clear();
  }
};

// The resume contexts outlive the regions' functions below, which return
// normally or by a raise.
jmp_buf s_outer;
jmp_buf s_inner;
int s_resumed = 0;  // 1 outer, 2 inner

// Two entries, masks 4 (outer) and 2 (inner), with the calls A1, A2 and
// B1, B2; then a raise of `mask`. Answers where it resumed (0: the raise came back).
int nested_regions_raise(int32_t mask) {
  s_resumed = 0;
  if (setjmp(s_outer) != 0) return 1;
  trap_push(s_outer, 4);
  add_call(0xA1);
  add_call(0xA2);
  if (setjmp(s_inner) != 0) return 2;
  trap_push(s_inner, 2);
  add_call(0xB1);
  add_call(0xB2);
  trap_raise(mask);
  return 0;
}

std::vector<intptr_t> ran(std::initializer_list<intptr_t> ids) {
  std::vector<intptr_t> out;
  for (intptr_t id : ids) {
    out.push_back(id);
    out.push_back(id * 10);
  }
  return out;
}

}  // namespace

TEST_F(Trap, RaiseOnAnEmptyStackReturnsSilently) {
  EXPECT_EQ(trap_raises_allowed(), 1);
  CaptureStdout();
  trap_raise(TRAP_MEMORY);
  EXPECT_EQ(GetCapturedStdout(), "");
}

TEST_F(Trap, RaiseResumesAtTheMatchingEntryAfterTheDeferredCalls) {
  EXPECT_EQ(nested_regions_raise(4), 1);
  EXPECT_EQ(s_ran, ran({0xB2, 0xB1, 0xA2, 0xA1}));
  // The outer entry stays, innermost now, with no calls left.
  ASSERT_EQ(entry_count(), 1);
  const TrapEntry* entry = static_cast<TrapEntry*>(XAR_LAST(&trap_stack_get()->entries));
  EXPECT_EQ(entry->mask, 4);
  EXPECT_EQ(entry->calls, nullptr);
  EXPECT_EQ(trap_pop(), 1);
  EXPECT_EQ(trap_pop(), 0);
}

TEST_F(Trap, RaiseResumesAtTheInnermostMatch) {
  EXPECT_EQ(nested_regions_raise(2 | 4), 2);
  EXPECT_EQ(s_ran, ran({0xB2, 0xB1}));
  EXPECT_EQ(entry_count(), 2);
}

TEST_F(Trap, RaiseThatNoEntryMatchesExhaustsTheStack) {
  CaptureStdout();
  EXPECT_EQ(nested_regions_raise(1), 0);
  EXPECT_EQ(GetCapturedStdout(), " ALL TRAPS EXAUSTED\n");
  EXPECT_EQ(s_ran, ran({0xB2, 0xB1, 0xA2, 0xA1}));
  EXPECT_EQ(entry_count(), 0);
}

namespace {
// An entry with mask 2 around one with mask 8: delivering 8 resumes inside.
int held_raises_then_release() {
  if (setjmp(s_outer) != 0) return 1;
  trap_push(s_outer, TRAP_MEMORY);
  if (setjmp(s_inner) != 0) return 2;
  trap_push(s_inner, TRAP_PRINTF);
  trap_hold_raises();
  trap_raise(TRAP_MEMORY);  // remembered
  trap_raise(TRAP_PRINTF);  // remembered in its place
  if (trap_raises_allowed() != 0 || trap_stack_get()->pending != 1) return -1;
  trap_release_raises();
  return 0;
}
}  // namespace

TEST_F(Trap, HeldRaisesDeliverTheLastMaskOnRelease) {
  EXPECT_EQ(held_raises_then_release(), 2);
  EXPECT_EQ(trap_raises_allowed(), 1);
  EXPECT_EQ(trap_stack_get()->pending, 0);
  EXPECT_EQ(entry_count(), 2);
}

namespace {
int s_inner_add = -1, s_inner_drop = -1, s_inner_pop = -1;
void raise_from_a_deferred_call(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                                intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                                intptr_t, intptr_t, intptr_t, intptr_t) {
  trap_raise(TRAP_MEMORY);  // ignored: a raise is running
  s_inner_add = add_call(0xC2);
  s_inner_drop = trap_drop_call();
  s_inner_pop = trap_pop();
  s_ran.push_back(0xEE);
}

int raise_with_a_raising_call() {
  if (setjmp(s_outer) != 0) return 1;
  trap_push(s_outer, TRAP_PRINTF);
  add_call(0xC1);
  const intptr_t arguments[TRAP_CALL_ARGS] = {};
  trap_add_call(raise_from_a_deferred_call, arguments);
  trap_raise(TRAP_PRINTF);
  return 0;
}
}  // namespace

TEST_F(Trap, DeferredCallCannotRaiseOrChangeTheStack) {
  EXPECT_EQ(raise_with_a_raising_call(), 1);
  EXPECT_EQ(s_inner_add, 0);
  EXPECT_EQ(s_inner_drop, 0);
  EXPECT_EQ(s_inner_pop, 0);
  std::vector<intptr_t> expected = {0xEE};
  for (intptr_t v : ran({0xC1})) expected.push_back(v);
  EXPECT_EQ(s_ran, expected);
  EXPECT_EQ(trap_stack_get()->busy, 0);
}

TEST_F(Trap, OperationsOnAnEmptyStackAnswerZero) {
  EXPECT_EQ(trap_pop(), 0);
  EXPECT_EQ(trap_drop_call(), 0);
  EXPECT_EQ(add_call(1), 0);
}

namespace {
int drop_then_raise() {
  if (setjmp(s_outer) != 0) return 1;
  trap_push(s_outer, TRAP_MEMORY);
  if (trap_drop_call() != 0) return -1;  // nothing to drop yet
  add_call(0xD1);
  add_call(0xD2);
  if (trap_drop_call() != 1) return -1;  // D2, not run
  trap_raise(TRAP_MEMORY);
  return 0;
}
}  // namespace

TEST_F(Trap, DropRemovesTheLatestCallWithoutRunningIt) {
  EXPECT_EQ(drop_then_raise(), 1);
  EXPECT_EQ(s_ran, ran({0xD1}));
}

TEST_F(Trap, PopDropsTheCallsWithoutRunningThem) {
  jmp_buf context;
  if (setjmp(context) == 0) {
    trap_push(context, TRAP_MEMORY);
    add_call(0xE1);
    EXPECT_EQ(trap_pop(), 1);
  }
  EXPECT_TRUE(s_ran.empty());
  EXPECT_EQ(entry_count(), 0);
}

namespace {
std::vector<std::string> s_callback_texts;
void record_error_callback(const char* text, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                           intptr_t, intptr_t, intptr_t, intptr_t, char) {
  s_callback_texts.push_back(text);
}

int error_break_in_a_region() {
  if (setjmp(s_outer) != 0) return 1;
  trap_push(s_outer, TRAP_MEMORY);
  error_break("Memory error.");
  return 0;
}
}  // namespace

TEST_F(Trap, ErrorBreakRaisesTheMemoryMask) {
  s_callback_texts.clear();
  zel_set_error_callback(record_error_callback);
  EXPECT_EQ(error_break_in_a_region(), 1);
  zel_set_error_callback(nullptr);
  EXPECT_EQ(s_callback_texts, std::vector<std::string>{"Memory error."});
  EXPECT_EQ(trap_pop(), 1);
}

namespace {
int s_printed = -1;
int print_in_a_region(FILE* stream, const char* format) {
  if (setjmp(s_outer) != 0) return 1;
  trap_push(s_outer, TRAP_PRINTF);
  s_printed = trap_printf(stream, format, 5);
  trap_pop();
  return 0;
}
}  // namespace

TEST_F(Trap, TrapPrintfWritesOrRaisesMaskEight) {
  FILE* out = tmpfile();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(print_in_a_region(out, "value %d"), 0);
  EXPECT_EQ(s_printed, 7);
  rewind(out);
  char text[16] = "";
  ASSERT_NE(fgets(text, sizeof text, out), nullptr);
  EXPECT_STREQ(text, "value 5");
  fclose(out);

  FILE* empty = tmpfile();
  EXPECT_EQ(print_in_a_region(empty, ""), 1);  // nothing to write
  fclose(empty);
  trap_pop();

  FILE* read_only = fopen("/dev/null", "r");
  ASSERT_NE(read_only, nullptr);
  EXPECT_EQ(print_in_a_region(read_only, "value %d"), 1);  // the write fails
  fclose(read_only);
  trap_pop();

  EXPECT_EQ(trap_printf(nullptr, "x"), 0);  // no trap: the raise returns
}

TEST_F(Trap, StackCanBeReplaced) {
  TrapStack* shared = trap_stack_get();
  TrapStack other = {};
  other.raise_now = 0;
  trap_stack_set(&other);
  EXPECT_EQ(trap_stack_get(), &other);
  EXPECT_EQ(trap_raises_allowed(), 0);
  trap_stack_set(shared);
  EXPECT_EQ(trap_stack_get(), shared);
}

namespace {
void tls_then_report() {
  TrapStack* shared = trap_stack_get();
  init_trap_tls();
  TrapStack* own = trap_stack_get();
  own->pending_mask = 77;
  init_trap_tls();  // a second call keeps the key and its stack
  fprintf(stderr, "%s %d %d\n", own != shared ? "own" : "shared", own->raise_now,
          trap_stack_get()->pending_mask);
  exit(0);
}

void tls_without_free_keys() {
  fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  int key = 0;
  while (thr_key_create(&key, 0, ThrKeyValue{0, 0}) == 0) {
  }
  TrapStack* shared = trap_stack_get();
  init_trap_tls();
  fflush(stdout);
  fprintf(stderr, "%s\n", trap_stack_get() == shared ? "shared" : "own");
  exit(0);
}

// A raise must not allocate: it is how exhausted memory is reported.
void raise_without_a_stack_allocates_nothing() {
  init_trap_tls();
  int32_t before = 0, after = 0;
  getmem_counters(&before, nullptr, nullptr, nullptr);
  trap_raise(TRAP_MEMORY);
  getmem_counters(&after, nullptr, nullptr, nullptr);
  fprintf(stderr, "%d\n", after - before);
  exit(0);
}
}  // namespace

TEST_F(Trap, ThreadKeyHoldsItsOwnStack) {
  // A fresh process, where no earlier test has made the key.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(tls_then_report(), ::testing::ExitedWithCode(0), ::testing::Eq("own 1 77\n"));
  EXPECT_EXIT(tls_without_free_keys(), ::testing::ExitedWithCode(0),
              ::testing::Eq("init_trap_tls: QX: Too many of this resource have already been "
                            "created.\nshared\n"));
  EXPECT_EXIT(raise_without_a_stack_allocates_nothing(), ::testing::ExitedWithCode(0),
              ::testing::Eq("0\n"));
}
