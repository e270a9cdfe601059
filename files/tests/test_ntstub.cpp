// Tests of the Unix stand-ins, the display stubs, the remote-copy name
// translation, colour packing and the stored values.
#include "files/ntstub.h"

#include <gtest/gtest.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "foundation/diag.h"
#include "foundation/tests/debug_level.h"
#include "platform/base.h"

namespace {

// The handler recorded for this signal outlives a single test, so each test here that records one
// ends by passing a null handler; otherwise a later alarm would find it still registered.
constexpr int ALARM_SIGNAL = 14;

TEST(NtUnix, ProcessIdAndSleep) {
  EXPECT_EQ(nt_getpid(), static_cast<int>(getpid()));
  EXPECT_EQ(nt_sleep(0), 0);
}

TEST(NtUnix, TimesCountsWholeSecondsFromTheFirstCall) {
  nt_tms first;
  // Filled with non-zero bytes so that the zeros expected below must have been written by the
  // call.
  memset(&first, 0x55, sizeof first);
  EXPECT_EQ(nt_times(&first), 0);
  // Holds only while no test in this process has called nt_times a second or more earlier, since
  // the count runs from the first call.
  EXPECT_EQ(first.tms_utime, 0);
  EXPECT_GE(first.tms_stime, 0);
  EXPECT_EQ(first.tms_cutime, 0);
  EXPECT_EQ(first.tms_cstime, 0);
  // A second call within the same second reports 0 again; one that just
  // crossed a second boundary reports one step.
  nt_tms second;
  const int32_t user = nt_times(&second);
  EXPECT_EQ(user, second.tms_utime);
  EXPECT_TRUE(user == 0 || user == 1000) << user;
}

void first_handler(int) {}
void second_handler(int) {}

TEST(NtUnix, SignalHandsOtherSignalsToTheLibrary) {
  // std::signal returns the handler it replaces. The call after nt_signal uses that twice over: it
  // restores the saved handler and reveals which one nt_signal had installed.
  const NtSignalHandler saved = std::signal(SIGINT, first_handler);
  EXPECT_EQ(nt_signal(SIGINT, second_handler), first_handler);
  EXPECT_EQ(std::signal(SIGINT, saved), second_handler);

  // The alarm signal only records the handler: the library's stays.
  const NtSignalHandler saved_alarm = std::signal(ALARM_SIGNAL, SIG_DFL);
  // For the alarm signal the answer is the handler just passed in, not the previous one as for
  // SIGINT above.
  EXPECT_EQ(nt_signal(ALARM_SIGNAL, first_handler), first_handler);
  EXPECT_EQ(std::signal(ALARM_SIGNAL, saved_alarm), SIG_DFL);
  nt_signal(ALARM_SIGNAL, nullptr);
}

// Atomic because the handler runs on the alarm's thread while the test thread polls these.
std::atomic<int> g_alarm_calls{0};
std::atomic<int> g_alarm_signal{0};
void on_alarm(int signal_number) {
  // Stored before the count goes up, so a test that sees a non-zero count also sees the signal
  // number of that call.
  g_alarm_signal = signal_number;
  g_alarm_calls++;
}

// Without a real handler an alarm's thread ends at once, so shortly after
// the start there is nothing left to cancel.
void expect_alarm_ends_at_once() {
  using namespace std::chrono_literals;
  // The alarm is set for one second but cancelled after 600 ms. A thread still sleeping then would
  // be cancelled without output, so the message proves that it had already ended. The pause must
  // stay below one second for this to hold.
  EXPECT_EQ(nt_alarm(1), 0);
  std::this_thread::sleep_for(600ms);  // room for a slow thread start on a loaded machine
  testing::internal::CaptureStdout();
  nt_alarm_cancel();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No alarm to terminate.\n");
}

TEST(NtAlarm, FiresOnceWithAHandlerAndNotWhenCancelledOrWithout) {
  using namespace std::chrono_literals;
  g_alarm_calls = 0;
  g_alarm_signal = 0;
  // Without a handler the thread ends at once and leaves nothing to cancel.
  nt_signal(ALARM_SIGNAL, nullptr);
  expect_alarm_ends_at_once();

  ASSERT_EQ(nt_signal(ALARM_SIGNAL, on_alarm), on_alarm);
  // Cancelled while it sleeps: it never calls the handler.
  testing::internal::CaptureStdout();
  // An empty capture means that a sleeping alarm was found and cancelled; with none left the
  // cancel would print its message.
  EXPECT_EQ(nt_alarm(1), 0);
  nt_alarm_cancel();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  EXPECT_EQ(nt_alarm(1), 0);
  // The loop leaves as soon as the handler has run; three seconds is only the limit for a
  // one-second alarm on a slow machine. If it runs out, the count is still 0 and the check below
  // fails.
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (g_alarm_calls == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  // Long enough for the cancelled alarm, started at the same time, to fire.
  std::this_thread::sleep_for(300ms);
  // A count of 0 would mean the second alarm never fired, 2 that the cancelled one fired as well.
  EXPECT_EQ(g_alarm_calls, 1);
  EXPECT_EQ(g_alarm_signal, ALARM_SIGNAL);

  // A fired alarm has cleared its handle.
  testing::internal::CaptureStdout();
  nt_alarm_cancel();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No alarm to terminate.\n");
  nt_signal(ALARM_SIGNAL, nullptr);
}

// A counter of its own lets the test tell which of the two handlers ran; the signal number is
// shared by both.
std::atomic<int> g_later_calls{0};
void on_alarm_later(int signal_number) {
  g_alarm_signal = signal_number;
  g_later_calls++;
}

// Waits until `calls` is non-zero or three seconds have passed, then long
// enough for any further call to show.
void wait_for_call(const std::atomic<int>& calls) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (calls == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  std::this_thread::sleep_for(300ms);
}

TEST(NtAlarm, CallsTheHandlerRegisteredWhenTheTimeIsUp) {
  using namespace std::chrono_literals;
  g_alarm_calls = 0;
  g_later_calls = 0;
  g_alarm_signal = 0;
  // Ignoring the alarm signal registers no handler: the thread ends at once.
  nt_signal(ALARM_SIGNAL, SIG_IGN);
  expect_alarm_ends_at_once();

  // Replaced while the alarm sleeps: the new handler is called, the old not.
  nt_signal(ALARM_SIGNAL, on_alarm);
  EXPECT_EQ(nt_alarm(1), 0);
  // The swap comes well within the alarm's second, so the handler must be looked up when the time
  // is up, not remembered from nt_alarm.
  nt_signal(ALARM_SIGNAL, on_alarm_later);
  wait_for_call(g_later_calls);
  EXPECT_EQ(g_later_calls, 1);
  EXPECT_EQ(g_alarm_calls, 0);
  EXPECT_EQ(g_alarm_signal, ALARM_SIGNAL);

  // Removed or ignored while it sleeps: nothing is called.
  for (NtSignalHandler removed : {SIG_DFL, SIG_IGN}) {
    g_later_calls = 0;
    // A real handler has to be in place when the alarm starts, or its thread would end at once and
    // the removal during the sleep would go untested.
    nt_signal(ALARM_SIGNAL, on_alarm_later);
    EXPECT_EQ(nt_alarm(1), 0);
    nt_signal(ALARM_SIGNAL, removed);
    // Longer than the one-second alarm, so a wrong call would show, and no alarm is left sleeping
    // when the next pass registers a handler again.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(g_later_calls, 0);
  }
  EXPECT_EQ(g_alarm_calls, 0);
  nt_signal(ALARM_SIGNAL, nullptr);
}

TEST(NtUnix, ZeroAndCopyWithOverlap) {
  char bytes[] = "abcdefgh";
  nt_bzero(bytes + 2, 3);
  // Compared with memcmp because the zeros written over "cde" would end a string comparison after
  // "ab".
  EXPECT_EQ(memcmp(bytes, "ab\0\0\0fgh", 8), 0);

  char forward[] = "abcdefgh";
  // The source comes first, then the destination. "abcde" moves up by two; a plain copy from the
  // front would reread bytes it had already overwritten and give "abababah".
  nt_bcopy(forward, forward + 2, 5);
  EXPECT_STREQ(forward, "ababcdeh");
  char backward[] = "abcdefgh";
  // The opposite overlap: "cdefg" moves down by two, where a copy from the back would give
  // "gfgfgfgh".
  nt_bcopy(backward + 2, backward, 5);
  EXPECT_STREQ(backward, "cdefgfgh");
}

TEST(NtUnix, ComputerNameIsTheSystemsOne) {
  char expected[64];
  DWORD size = sizeof expected;
  ASSERT_TRUE(GetComputerNameA(expected, &size));
  char name[64] = "";
  EXPECT_NE(nt_get_computer_name(name, sizeof name), 0);
  EXPECT_STREQ(name, expected);
  // Sizes 0 and 1 leave no room for even one character and its terminator, so the call reports
  // failure.
  EXPECT_EQ(nt_get_computer_name(name, 0), 0);
  EXPECT_EQ(nt_get_computer_name(name, 1), 0);
}

TEST(NtUnix, IdStubsGiveTheRealIdsAndPrintOnceWhenDebugging) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(nt_getuid_stub(), static_cast<int>(getuid()));
  EXPECT_EQ(nt_getgid_stub(), static_cast<int>(getgid()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  DebugLevel level(1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(nt_getuid_stub(), static_cast<int>(getuid()));
  EXPECT_EQ(nt_getuid_stub(), static_cast<int>(getuid()));
  EXPECT_EQ(nt_getgid_stub(), static_cast<int>(getgid()));
  EXPECT_EQ(nt_getgid_stub(), static_cast<int>(getgid()));
  // Four calls give two lines, one for each stub. The silent calls before debugging was switched
  // on did not use up that single print.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "DUMMY - getpid\nDUMMY - getpid\n");
}

TEST(DisplayStubs, PrintTheirNameOnlyWhenDebugging) {
  struct Case {
    const char* name;
    // Exactly one of the two pointers is set in each row, according to the stub's return type; the
    // loop picks the one that is not null.
    void (*call)();
    int (*call_int)();
  };
  const Case cases[] = {
      {"get_key_buffer", get_key_buffer, nullptr},
      {"x11_encode_true_color", x11_encode_true_color, nullptr},
      {"x11_decode_true_color", x11_decode_true_color, nullptr},
      {"x_create_cmap_graphics", x_create_cmap_graphics, nullptr},
      {"x_create_gc_graphics", x_create_gc_graphics, nullptr},
      {"x_create_visual_graphics", x_create_visual_graphics, nullptr},
      {"x_has_input_device", x_has_input_device, nullptr},
      {"x_pseudocolor_mapsize", x_pseudocolor_mapsize, nullptr},
      {"x_setup_color_map", x_setup_color_map, nullptr},
      {"x_setup_gc", x_setup_gc, nullptr},
      {"is_bad_japanese_server", nullptr, is_bad_japanese_server},
      {"putxyres", nullptr, putxyres},
      {"spaceballdata", nullptr, spaceballdata},
      {"zel_set_input_devices_allowed", nullptr, zel_set_input_devices_allowed},
      {"set_get_display_func", nullptr, set_get_display_func},
      {"set_init_active_area_func", nullptr, set_init_active_area_func},
  };
  for (int32_t debug : {0, 7}) {
    DebugLevel level(debug);
    for (const Case& c : cases) {
      testing::internal::CaptureStdout();
      if (c.call != nullptr) {
        c.call();
      } else {
        EXPECT_EQ(c.call_int(), 0) << c.name;
      }
      const std::string expected = debug != 0 ? std::string("DUMMY - ") + c.name + "\n" : "";
      EXPECT_EQ(testing::internal::GetCapturedStdout(), expected) << c.name;
    }
  }
  testing::internal::CaptureStdout();
  nt_noop_a();
  nt_noop_b();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(DisplayStubs, StringCompareStubLeavesTheLibrarysStrcasecmp) {
  const std::string text = "DUMMY - strcasecmp\n";
  testing::internal::CaptureStdout();
  // The stub returns the number of characters printed, newline included: 19 for this text.
  EXPECT_EQ(zel_strcasecmp_stub(), static_cast<int>(text.size()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), text);

  EXPECT_EQ(strcasecmp("Hello", "hELLO"), 0);
  // Needs case to be ignored: by character code 'a' (97) sorts after 'B' (66), and the result
  // would be positive.
  EXPECT_LT(strcasecmp("apple", "Banana"), 0);
  EXPECT_GT(strcasecmp("cherry", "BANANA"), 0);
}

TEST(RcpTranslate, MakesAdministrativeShareNames) {
  const char* const no_host = "No host specifiers in rcp cmd - \"tmp\", no translation.\n";
  const char* const no_drive =
      "No drive specifier in rcp cmd - \"host1:tmp\", no translation.\n";
  struct Case {
    const char* operand;
    const char* expected;
    const char* message;
    // Separates operands handed back untouched, which are those reported with a message, from
    // results that merely have the same text, such as "c:\tmp", and lie at another address.
    bool same_pointer;  // the operand itself comes back
  };
  // A host, a single drive letter and a path become a share name: "host1:c:tmp" gives
  // "\\host1\c$\tmp", with the missing backslash put in. The letter keeps its case. A middle part
  // that is not one letter, such as "cd" or "1", leaves the text unchanged and prints nothing.
  const Case cases[] = {
      {"host1:c:\\tmp\\a", "\\\\host1\\c$\\tmp\\a", "", false},
      {"host1:c:tmp", "\\\\host1\\c$\\tmp", "", false},
      {"host1:D:", "\\\\host1\\D$\\", "", false},
      {"c:\\tmp", "c:\\tmp", "", false},
      {"host1:tmp", "host1:tmp", no_drive, true},
      {"tmp", "tmp", no_host, true},
      {"host1:cd:x", "host1:cd:x", "", false},
      {"host1:1:x", "host1:1:x", "", false},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    const char* result = zel_rcp_translate(c.operand);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.operand;
    EXPECT_STREQ(result, c.expected) << c.operand;
    EXPECT_EQ(result == c.operand, c.same_pointer) << c.operand;
  }
}

TEST(PackRgb, PutsTheLowByteOfEachProduct) {
  struct Case {
    double red, green, blue;
    uint32_t expected;
  };
  // Each component is multiplied by 255 and cut towards zero: 0.5 gives 127.5, so 0x7F, and 0.999
  // gives 254.745, so 0xFE. The product of 1e30 is beyond any integer type, where a direct
  // conversion is undefined in C++; its byte is expected to be 0.
  const Case cases[] = {
      {1.0, 0.5, 0.0, 0xFF7F00u},
      {0.0, 0.0, 0.0, 0x000000u},
      {1.0, 1.0, 1.0, 0xFFFFFFu},
      {0.0, 0.0, 0.999, 0x0000FEu},
      {2.0, 0.0, 0.0, 0xFE0000u},  // 510: only the low byte, no spill
      {0.0, -0.5, 0.0, 0x008100u},  // -127 keeps its low byte
      {1e30, 0.0, 1.0, 0x0000FFu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zel_pack_rgb(c.red, c.green, c.blue), c.expected)
        << c.red << " " << c.green << " " << c.blue;
  }
}

TEST(SavedValues, IdentifierIsGivenOnlyWhenPresent) {
  unsigned char id[32];
  // The largest value is 31 * 7 = 217, so no byte wraps and all 32 differ; the first is 0, which
  // the check of the stored copy relies on.
  for (int i = 0; i < 32; i++) id[i] = static_cast<unsigned char>(i * 7);
  zel_saved_id_store(id);
  id[0] = 0xEE;  // the store holds its own copy

  zel_saved_id_set_present(0);
  const void* out = nullptr;
  EXPECT_EQ(zel_saved_id_get(&out), 0);
  EXPECT_EQ(out, nullptr);

  // Presence is a flag apart from the bytes: the identifier stored earlier becomes readable
  // without being stored again.
  zel_saved_id_set_present(1);
  // A null output pointer is allowed and only asks whether an identifier is present.
  EXPECT_NE(zel_saved_id_get(nullptr), 0);
  ASSERT_NE(zel_saved_id_get(&out), 0);
  ASSERT_NE(out, nullptr);
  const auto* stored = static_cast<const unsigned char*>(out);
  EXPECT_EQ(stored[0], 0);
  // Starts at the second byte because the first of the local array was changed after the store.
  EXPECT_EQ(memcmp(stored + 1, id + 1, 31), 0);
  zel_saved_id_set_present(0);

  int state = 0;
  zel_saved_state_set(&state);
  EXPECT_EQ(zel_saved_state_get(), &state);
  // The state is kept as a bare pointer to a local variable, so it is cleared before that variable
  // goes out of scope.
  zel_saved_state_set(nullptr);
  EXPECT_EQ(zel_saved_state_get(), nullptr);
}

}  // namespace
