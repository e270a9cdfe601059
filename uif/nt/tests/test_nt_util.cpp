// Utilities: one-shot timeouts on the virtual clock, conversions and the
// inert entries' notices.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "platform/base.h"
#include "platform/winuser.h"
#include "uif/nt/ntutil.h"
#include "uif/uifsrc/uifdiag.h"

namespace {

// Checks the toolkit's helper calls by their results: timeouts, conversions, copying, resizing,
// and entries that only answer a fixed value. The timeout tests share g_fired, filled by
// on_timeout, so both clear it before use. In the firing test, time moves as pump advances the
// virtual clock and dispatches what came due. Tests that read diagnostics set UIF_DEBUG_LEVEL,
// reset the level and capture the output, then undo the setting for later tests.
std::vector<intptr_t> g_fired;
void on_timeout(intptr_t data) { g_fired.push_back(data); }

LRESULT plain_proc(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProc(hwnd, m, wp, lp);
}

// Runs the queue for `ms` of virtual time in 1 ms steps.
void pump(int ms) {
  // Draining the queue after each millisecond lets timeouts due at different times be dispatched
  // in due order; one jump of `ms` would make them due together.
  for (int t = 0; t < ms; ++t) {
    win_clock_advance(1);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  }
}

TEST(NtTimeouts, FireOnceInOrderAndLeaveNothing) {
  win_clock_set_virtual(1, 1000);
  WNDCLASSA wc{};
  wc.lpfnWndProc = plain_proc;
  wc.lpszClassName = "NtTimerTest";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, "NtTimerTest", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
  NtSetTimerWindow(w);
  g_fired.clear();
  // The later timeout is added first, so the expected {10, 20} shows order by due time, not by
  // insertion. Running 60 ms leaves room for a second firing, which would add entries and fail the
  // comparison.
  ASSERT_EQ(NtAddTimeout(on_timeout, 20, 20), 1);
  ASSERT_EQ(NtAddTimeout(on_timeout, 10, 10), 1);
  EXPECT_EQ(NtPendingTimeouts(), 2);
  pump(60);
  EXPECT_EQ(g_fired, (std::vector<intptr_t>{10, 20}));
  EXPECT_EQ(NtPendingTimeouts(), 0);
  NtSetTimerWindow(nullptr);
  DestroyWindow(w);
  win_clock_set_virtual(0, 0);
}

TEST(NtTimeouts, UnknownTimerIsReported) {
  setenv("UIF_DEBUG_LEVEL", "1", 1);
  _uif_diag_reset_level();
  g_fired.clear();
  testing::internal::CaptureStderr();
  // No timeout was added under 0x1234, so the callback must report the id and run nothing. The hex
  // digits follow a literal "%X" in the message.
  NtTimeout_CB(nullptr, WM_TIMER, 0x1234, 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("NtTimeout_CB: No Timeout data found for timer %X1234"), std::string::npos)
      << err;
  EXPECT_TRUE(g_fired.empty());
  unsetenv("UIF_DEBUG_LEVEL");
  _uif_diag_reset_level();
}

std::u16string wide(const char16_t* s) { return s; }

// The two directions are not inverses. Adding puts a CR before every LF, even one that has a CR,
// so "a\r\nb\r" gains a second CR; removing drops a CR only when an LF follows, so the last one
// stays.
TEST(NtConversions, LineEnds) {
  const struct {
    const char* in;
    const char* crlf;
    const char* lf;
  } cases[] = {
      {"a\nb", "a\r\nb", "a\nb"},
      {"a\r\nb\r", "a\r\r\nb\r", "a\nb\r"},
      {"", "", ""},
      {"\n\n", "\r\n\r\n", "\n\n"},
  };
  for (const auto& c : cases) {
    char* a = NtLfToCrLf(c.in);
    char* b = NtCrLfToLf(c.in);
    EXPECT_STREQ(a, c.crlf) << c.in;
    EXPECT_STREQ(b, c.lf) << c.in;
    rlsmem(a);
    rlsmem(b);
  }
  ZelWchar* w = NtWideCrLfToLf(u"a\r\nb\r");
  EXPECT_EQ(std::u16string(w), wide(u"a\nb\r"));
  rlsmem(w);
  w = NtWideLfToCrLf(u"x\ny");
  EXPECT_EQ(std::u16string(w), wide(u"x\r\ny"));
  rlsmem(w);
  EXPECT_EQ(NtLfToCrLf(nullptr), nullptr);
  EXPECT_EQ(NtWideCrLfToLf(nullptr), nullptr);
}

TEST(NtConversions, WideAndNarrow) {
  // Characters of 3 and 4 bytes: the buffer must hold 4 bytes a unit.
  const ZelWchar text[] = {u'a', 0x20AC, 0xD83D, 0xDE00, 0x20AC, 0};
  char* s = NtWsToStr(nullptr, text);
  ASSERT_NE(s, nullptr);
  std::string first = s;
  // Only the leading ASCII letter is compared, because the bytes of the other characters depend on
  // the code page.
  EXPECT_EQ(first.substr(0, 1), "a");
  // what the code page carries comes back
  const ZelWchar plain[] = {u'a', 0x20AC, u'b', 0};
  ZelWchar* back = NtStrToWs(nullptr, NtWsToStr(nullptr, plain));
  EXPECT_EQ(std::u16string(back), std::u16string(plain));
  EXPECT_EQ(NtWsToStr(nullptr, nullptr), nullptr);
  EXPECT_EQ(NtStrToWs(nullptr, nullptr), nullptr);
  char own[8];
  EXPECT_EQ(NtStrCopy(own, "abc"), own);
  EXPECT_STREQ(own, "abc");
  EXPECT_STREQ(NtStrCopy(nullptr, "copy"), "copy");
}

TEST(NtConversions, Realloc) {
  void* b = NtRealloc(nullptr, 16);
  ASSERT_NE(b, nullptr);
  // Seven bytes are the six letters and their NUL, so the string compare after growing from 16 to
  // 64 bytes also checks the terminator.
  std::memcpy(b, "keepme", 7);
  b = NtRealloc(b, 64);
  EXPECT_STREQ(static_cast<char*>(b), "keepme");
  EXPECT_EQ(NtRealloc(b, 0), nullptr);
}

TEST(NtInert, NoticesAboveLevelTwo) {
  for (const char* level : {"3", "2"}) {
    setenv("UIF_DEBUG_LEVEL", level, 1);
    _uif_diag_reset_level();
    testing::internal::CaptureStdout();
    EXPECT_EQ(NtGetWindow(), 0);
    EXPECT_EQ(NtRemoveStepBox(), 1);
    EXPECT_EQ(WINDOW_CLIP_BOX_X(), 1);
    EXPECT_EQ(NtVendor(), nullptr);
    EXPECT_EQ(NtEndBusy(), 1);
    EXPECT_EQ(NtWaitForNotifyEvent(), 0);
    std::string out = testing::internal::GetCapturedStdout();
    // NtEndBusy and NtWaitForNotifyEvent are missing from the expected text: they stay silent even
    // at level 3, while the other four print one line each in call order.
    if (std::string(level) == "3") {
      EXPECT_EQ(out,
                "uif/uifsrc/uifutil() -DUMMY- NtGetWindow\n"
                "uif/uifsrc/uifutil() -DUMMY- NtRemoveStepBox\n"
                "zelv/toolkit/xwindows() -DUMMY- WINDOW_CLIP_BOX_X\n"
                "uif/uifsrc/datab() -DUMMY- NtVendor\n");
    } else {
      EXPECT_EQ(out, "");
    }
  }
  unsetenv("UIF_DEBUG_LEVEL");
  _uif_diag_reset_level();
}

}  // namespace

#include "uif/nt/ntbackend.h"

namespace {

TEST(NtBackendTable, InertEntriesAnswerAsTheCoreExpects) {
  const uifBackend* b = NtBackend();
  ASSERT_NE(b, nullptr);
  intptr_t pixel = 0;
  // Through the table, a color or font request answers 0, while removing the step box answers 1.
  EXPECT_EQ(b->NtAllocColor(3, u"red", nullptr, &pixel), 0);
  EXPECT_EQ(b->NtGetFontByNameStr("Arial"), 0);
  EXPECT_EQ(b->NtVendor(), nullptr);
  EXPECT_EQ(b->NtEndTrailMode(), 0);
  EXPECT_EQ(b->NtRemoveStepBox(), 1);
}

}  // namespace
