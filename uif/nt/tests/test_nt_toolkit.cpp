// The toolkit start and its class table, what the framework's window
// procedures pass on, text measuring, cursors and the
// shared-state accessors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wingdi.h"
#include "uif/nt/ntargs.h"
#include "uif/nt/ntloop.h"
#include "uif/nt/nttoolbar.h"
#include "uif/nt/tests/nt_fixture.h"

namespace {

// Checks the toolkit's start-up and the behaviour of its window classes by sending messages to
// real windows and looking at what reaches a probing parent, an installed handler or the shared
// state. The parent's procedure writes what it receives into one global log, which the tests clear
// before the step they measure. Much of the toolkit's state, such as the class rows, the status
// window, the MDI client and the busy permission, outlives a single call, so tests that change it
// put it back before they end.
std::vector<std::string> g_got;
int g_later_calls = 0;

// Logs the private messages WM_USER + 5 to + 13 with their wParam, and commands by the low word
// alone, then lets DefWindowProc finish. A mouse move with wParam 3 therefore shows up as "user+6
// 3".
LRESULT parent_proc(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
  if (m >= WM_USER + 5 && m <= WM_USER + 13)
    g_got.push_back("user+" + std::to_string(m - WM_USER) + " " + std::to_string(wp));
  if (m == WM_COMMAND) g_got.push_back("command " + std::to_string(LOWORD(wp)));
  return DefWindowProc(hwnd, m, wp, lp);
}

class NtToolkitTest : public NtWindowTest {
 protected:
  // The log is emptied before the window is made, so whatever a later child sends while being
  // created stays in it. Tests that mind this clear it again.
  HWND parent() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = parent_proc;
    wc.lpszClassName = "NtParentProbe";
    RegisterClassA(&wc);
    g_got.clear();
    return CreateWindowExA(0, "NtParentProbe", "p", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                           nullptr, nullptr, nullptr);
  }
};

TEST_F(NtToolkitTest, SixClassesRegisteredAlike) {
  const char* const names[] = {"UifGenericWindowClass", "UifFormClass", "UifGraphicsClass",
                               "UifFrameClass", "UifApplicationClass", "UifPopupClass"};
  for (const char* name : names) {
    WNDCLASSA wc{};
    ASSERT_TRUE(GetClassInfoA(NtGetInstanceHandle(), name, &wc)) << name;
    // In Win32 terms 0x23 is CS_OWNDC | CS_HREDRAW | CS_VREDRAW.
    EXPECT_EQ(wc.style, 0x23u) << name;
    EXPECT_EQ(wc.cbClsExtra, 0) << name;
    EXPECT_EQ(wc.cbWndExtra, 0) << name;
    EXPECT_EQ(wc.hbrBackground, reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1)))
        << name;
    EXPECT_EQ(wc.hCursor, LoadCursorA(nullptr, IDC_ARROW)) << name;
  }
  EXPECT_STREQ(NtApplicationTitle(), "Test");
  // An empty status line is 512 spaces, not an empty string; the menu test below expects the same
  // text.
  EXPECT_EQ(std::string(NtStatusText()), std::string(512, ' '));
}

TEST_F(NtToolkitTest, LaterRowsRunWhateverThePreviousInstanceAndFailuresAreReported) {
  g_later_calls = 0;
  // Replaces the row that normally registers the tool button class with a counter. Its result is
  // nonzero, which counts as success.
  NtSetLaterClassRow(1, [] { return ++g_later_calls; });
  // The framework's classes exist already: registering them again fails.
  EXPECT_EQ(NtInitToolkit(0, nullptr, "zel", "Again"), 0);
  // With a previous instance they are not registered, and the later rows
  // still are.
  NtStoreInstance(NtGetInstanceHandle(), reinterpret_cast<HINSTANCE>(1), SW_SHOW);
  EXPECT_EQ(NtInitToolkit(0, nullptr, "zel", "Again"), 1);
  // One call after two starts: the first start gave up when the framework's classes failed, before
  // it came to the later rows.
  EXPECT_EQ(g_later_calls, 1);
  EXPECT_STREQ(NtApplicationTitle(), "Again");
  // The instance and row 1 are shared by the whole process, so both are restored for the tests
  // that follow.
  NtStoreInstance(NtGetInstanceHandle(), nullptr, SW_SHOW);
  NtSetLaterClassRow(1, NtRegisterToolButtonClass);
  NtSetLaterClassRow(9, [] { return 1; });  // no such row: ignored
}

TEST_F(NtToolkitTest, GraphicsWindowHandsPaintAndMouseToItsParent) {
  HWND p = parent();
  HWND g = CreateWindowExA(0, "UifGraphicsClass", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, p,
                           nullptr, nullptr, nullptr);
  // Lets the first paint go through, so that the log cleared next starts empty.
  win_driver_pump();
  g_got.clear();
  struct Case {
    UINT message;
    int user;
  };
  // Each mouse message has its own private number for the parent, and wParam is handed on
  // unchanged. The graphics window answers 0 itself.
  const Case cases[] = {{WM_MOUSEMOVE, 6},  {WM_LBUTTONDOWN, 7}, {WM_MBUTTONDOWN, 8},
                        {WM_RBUTTONDOWN, 9}, {WM_LBUTTONUP, 10}, {WM_MBUTTONUP, 11},
                        {WM_RBUTTONUP, 12}};
  for (const Case& k : cases) {
    EXPECT_EQ(SendMessage(g, k.message, 3, 0), 0);
    ASSERT_FALSE(g_got.empty());
    EXPECT_EQ(g_got.back(), "user+" + std::to_string(k.user) + " 3");
  }
  g_got.clear();
  InvalidateRect(g, nullptr, 1);
  win_driver_pump();
  // One invalidation must give exactly one paint message to the parent, with the device context as
  // its wParam.
  ASSERT_EQ(g_got.size(), 1u);
  EXPECT_EQ(g_got[0].rfind("user+5 ", 0), 0u);
  EXPECT_NE(g_got[0], "user+5 0");  // the paint DC
  // Palette: only on a palette display.
  for (BOOL palette : {0, 1}) {
    win_ui_set_palette_display(palette);
    // Without the reset the toolkit could go on using what it found out earlier about the display.
    // The query is answered with 1 either way; only the message to the parent depends on the
    // palette.
    NtPaletteDisplayReset();
    g_got.clear();
    EXPECT_EQ(SendMessage(g, WM_QUERYNEWPALETTE, 0, 0), 1);
    EXPECT_EQ(g_got.size(), palette ? 1u : 0u);
  }
  win_ui_set_palette_display(0);
  NtPaletteDisplayReset();
}

TEST_F(NtToolkitTest, FormPassesCommandsUpAndKeepsItsSize) {
  HWND p = parent();
  HWND f = CreateWindowExA(0, "UifFormClass", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, p, nullptr,
                           nullptr, nullptr);
  SendMessage(f, WM_COMMAND, 42, 0);
  // The whole log is compared, so the form must pass the command on once and send nothing else
  // that is recorded.
  EXPECT_EQ(g_got, std::vector<std::string>{"command 42"});
  EXPECT_EQ(SendMessage(f, WM_SIZE, 0, MAKELPARAM(10, 10)), 0);
}

TEST_F(NtToolkitTest, GenericWindowColoursControlsWithTheWindowColour) {
  HWND p = parent();
  HWND g = CreateWindowExA(0, "UifGenericWindowClass", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, p,
                           nullptr, nullptr, nullptr);
  HDC dc = GetDC(g);
  LRESULT brush = SendMessage(g, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), 0);
  EXPECT_NE(brush, 0);
  // Static controls and buttons share one brush, and the device context also gets the window
  // colour as its text background.
  EXPECT_EQ(SendMessage(g, WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc), 0), brush);
  EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_WINDOW));
  ReleaseDC(g, dc);
  // A system colour change at the frame forgets the brush; the next one is new.
  HWND frame = CreateWindowExA(0, "UifFrameClass", "f", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                               nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(SendMessage(frame, WM_SYSCOLORCHANGE, 0, 0), 0);
}

TEST_F(NtToolkitTest, FrameMenuSelectResetsTheStatusAndHandsOnTheItemId) {
  uifComponent* main = component(nullptr, "main", UIF_MAIN);
  NtWidget* mw = record(main, NT_KIND_MAIN_FRAME);
  mw->window = CreateWindowExA(0, "UifFrameClass", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               400, 300, nullptr, nullptr, nullptr, nullptr);
  HWND status = CreateWindowExA(0, "STATIC", "old help", WS_CHILD | WS_VISIBLE, 0, 280, 400, 20,
                                mw->window, nullptr, nullptr, nullptr);
  NtSetStatusWindow(status);
  uifComponent* item = component(main, "item", UIF_PUSH_BUTTON);
  NtWidget* iw = record(item, NT_KIND_MENU_ITEM);
  iw->window = mw->window;
  // Static so that the handler, a lambda without captures that converts to a plain function
  // pointer, can write to it. The separate assignment resets it if the test is repeated in one
  // process.
  static int selected;
  selected = 0;
  handle(iw, 28, [](NtWidget*, intptr_t, NtEventData* e) -> int32_t {
    selected = static_cast<int>(e->wparam);
    return 1;
  }, 0);
  HMENU menu = CreateMenu();
  struct Case {
    WPARAM wparam;
    LPARAM lparam;
    int expect;
  };
  // The low word is an item id only for an ordinary item. With MF_POPUP the same number must not
  // be taken for one, so the handler gets 0, as it does when the menu closes.
  const Case cases[] = {
      {MAKEWPARAM(static_cast<WORD>(iw->id), MF_HILITE), reinterpret_cast<LPARAM>(menu), iw->id},
      {MAKEWPARAM(static_cast<WORD>(iw->id), MF_POPUP), reinterpret_cast<LPARAM>(menu), 0},
      {MAKEWPARAM(0, 0xFFFF), 0, 0},  // the menu closed
  };
  for (const Case& k : cases) {
    selected = 0;
    // Put back for every case, so that the blanks found afterwards come from this message and not
    // from the previous one.
    SetWindowTextA(status, "old help");
    EXPECT_EQ(SendMessage(mw->window, WM_MENUSELECT, k.wparam, k.lparam), 0);
    EXPECT_EQ(selected, k.expect);
    char text[600] = {};
    GetWindowTextA(status, text, sizeof text);
    EXPECT_EQ(std::string(text), std::string(512, ' '));
  }
  NtSetStatusWindow(nullptr);
  DestroyMenu(menu);
}

TEST_F(NtToolkitTest, ClientSizeMessagesTrackTheIconicFlag) {
  uifComponent* c = form("client", UIF_CLIENT);
  NtWidget* w = NtRecordOf(c);
  w->mdi_child = 1;
  handle(w, 11, [](NtWidget*, intptr_t, NtEventData*) -> int32_t { return 1; }, 0);
  struct Case {
    WPARAM kind;
    intptr_t iconic;
  };
  // The flag is in class word 21. Minimizing a second time sets it to 1 again, so the maximized
  // case really shows it being cleared.
  for (Case k : {Case{SIZE_MINIMIZED, 1}, Case{SIZE_RESTORED, 0}, Case{SIZE_MINIMIZED, 1},
                 Case{SIZE_MAXIMIZED, 0}}) {
    SendMessage(w->window, WM_SIZE, k.kind, 0);
    EXPECT_EQ(w->class_words[21], k.iconic) << k.kind;
  }
}

TEST_F(NtToolkitTest, TextMeasuresFollowTheWindowFont) {
  uifComponent* f = form("f", UIF_POPUP);
  NtWidget* w = NtRecordOf(f);
  HDC dc = GetDC(w->window);
  SIZE m{}, ab{};
  // The expected sizes are measured separately through the window's own device context, so they
  // follow its font and are not fixed numbers.
  GetTextExtentPointA(dc, "M", 1, &m);
  GetTextExtentPointA(dc, "ab", 2, &ab);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  ReleaseDC(w->window, dc);
  EXPECT_EQ(NtGetTextWidth(w->window, "ab"), ab.cx);
  EXPECT_EQ(NtGetTextWidth(w->window, ""), 0);
  // Widths are counted in the letter M: three characters are 3 times its width. A line is the font
  // height plus 6, so two lines are 2 * (tmHeight + 6).
  EXPECT_EQ(NtGetWidthOfChars(w, 3), 3 * m.cx);
  EXPECT_EQ(NtGetHeightOfLines(w, 2), 2 * (tm.tmHeight + 6));
  int32_t sw = 0, sh = 0;
  EXPECT_EQ(NtGetScreenSize(&sw, &sh), 1);
  EXPECT_EQ(sw, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(sh, GetSystemMetrics(SM_CYSCREEN));
  // Either size may be left out; null pointers still give success.
  EXPECT_EQ(NtGetScreenSize(nullptr, nullptr), 1);
  HWND client = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 123, 45, nullptr, nullptr,
                                nullptr, nullptr);
  NtSetMdiClient(client);
  RECT r{};
  GetClientRect(client, &r);
  int32_t cw = 0, ch = 0;
  NtGetClientAreaSize(&cw, &ch);
  // A client rectangle starts at (0,0), so right and bottom are the width and height.
  EXPECT_EQ(cw, r.right);
  EXPECT_EQ(ch, r.bottom);
  NtSetMdiClient(nullptr);
}

TEST_F(NtToolkitTest, BusyCursorOnlyWhileAllowed) {
  HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT), arrow = LoadCursorA(nullptr, IDC_ARROW);
  SetCursor(arrow);
  NtSetBusyCursor(1);
  EXPECT_EQ(GetCursor(), wait);
  NtSetBusyCursor(0);
  EXPECT_EQ(GetCursor(), arrow);
  // Returns the permission that held before, which is why this gives 1 and the last call gives 0.
  // While it is withdrawn, asking for the busy cursor leaves the arrow alone.
  EXPECT_EQ(NtSetBusyCursorAllowed(0), 1);
  NtSetBusyCursor(1);
  EXPECT_EQ(GetCursor(), arrow);
  EXPECT_EQ(NtSetBusyCursorAllowed(1), 0);
}

TEST_F(NtToolkitTest, AccessorsAndTheBlockingArray) {
  EXPECT_EQ(NtGetBlockingPopupComponent(), nullptr);
  uifComponent* a = form("a", UIF_POPUP);
  uifComponent* b = form("b", UIF_POPUP);
  NtPushBlockingPopup(NtRecordOf(a)->window);
  NtPushBlockingPopup(NtRecordOf(b)->window);
  EXPECT_EQ(NtBlockingPopupCount(), 2);
  // The popup pushed last is the current one. Removing it uncovers the one before, and removing
  // the same window twice answers 0 the second time.
  EXPECT_EQ(NtGetBlockingPopupComponent(), b);
  EXPECT_EQ(NtRemoveBlockingPopup(NtRecordOf(b)->window), 1);
  EXPECT_EQ(NtRemoveBlockingPopup(NtRecordOf(b)->window), 0);
  EXPECT_EQ(NtGetBlockingPopupComponent(), a);
  EXPECT_EQ(NtRemoveBlockingPopup(NtRecordOf(a)->window), 1);
  EXPECT_EQ(NtGetBlockingPopupComponent(), nullptr);

  HMENU window_menu = CreateMenu();
  NtSetWindowMenu(window_menu);
  EXPECT_EQ(NtGetWindowMenu(), window_menu);
  NtSetWindowMenu(nullptr);
  DestroyMenu(window_menu);
  EXPECT_EQ(NtGetRedrawFlag(), 0);
  HWND frame = CreateWindowExA(0, "UifFrameClass", "f", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                               nullptr, nullptr, nullptr, nullptr);
  SetMenu(frame, CreateMenu());
  EXPECT_NE(NtDrawMenuBar(frame), 0);
  // Drawing the menu bar must not leave the redraw flag set.
  EXPECT_EQ(NtGetRedrawFlag(), 0);
  // The component accessors.
  EXPECT_STREQ(NtComponentName(a), "a");
  EXPECT_EQ(NtComponentClass(a), UIF_POPUP);
  EXPECT_EQ(NtComponentParent(a), nullptr);
  EXPECT_EQ(NtComponentWidgetRecord(a), a->widget);
  EXPECT_EQ(NtWidgetGetComponent(NtRecordOf(a)), a);
  EXPECT_EQ(NtComponentName(nullptr), nullptr);
}

TEST_F(NtToolkitTest, ShowSuppressionHoldsForTheWholeDevice) {
  uifComponent* f = form("f", UIF_POPUP);
  uifComponent* b = button(f, "b");
  NtWidget* bw = NtRecordOf(b);
  ShowWindow(bw->window, SW_HIDE);
  NtSetShowSuppressed(bw, 1);  // written on the device's record
  EXPECT_EQ(NtRecordOf(f)->show_suppressed, 1);
  // Answers 1 although the window stays hidden, so the result does not tell whether it was shown.
  EXPECT_EQ(NtShowWindow(bw, bw->window, SW_SHOW), 1);
  EXPECT_FALSE(IsWindowVisible(bw->window));
  // Cleared on the form's own record, and the button is shown again: both calls end at the same
  // flag. Clearing it shows nothing by itself, hence the second NtShowWindow.
  NtSetShowSuppressed(NtRecordOf(f), 0);
  NtShowWindow(bw, bw->window, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(bw->window));
}

}  // namespace

namespace {

TEST_F(NtToolkitTest, BackendTableBusyStateAndBlockingPopup) {
  // The same services reached through the function table that the toolkit hands out, called here
  // as a user of that table would.
  const uifBackend* b = NtBackend();
  HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT), arrow = LoadCursorA(nullptr, IDC_ARROW);
  EXPECT_EQ(b->NtBusyBegin(), 1);
  EXPECT_EQ(GetCursor(), wait);
  EXPECT_EQ(b->NtBusyEnd(1), 1);
  EXPECT_EQ(GetCursor(), arrow);
  // Reports whether a blocking popup is up, as 0 or 1, and follows the same array that
  // NtPushBlockingPopup fills.
  EXPECT_EQ(b->NtBlockingPopupUp(), 0);
  uifComponent* pop = form("pop", UIF_POPUP);
  NtPushBlockingPopup(NtRecordOf(pop)->window);
  EXPECT_EQ(b->NtBlockingPopupUp(), 1);
  NtRemoveBlockingPopup(NtRecordOf(pop)->window);
  EXPECT_EQ(b->NtNotifyWait("x"), 0);
  int32_t w = 0, h = 0;
  EXPECT_EQ(b->NtGetScreenSize(&w, &h), 1);
  EXPECT_EQ(w, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(b->NtNamedHook("a name"), 0);
  // This entry accepts null for both pointers and still reports success, while the wait notice and
  // the named hook answer 0.
  EXPECT_EQ(b->NtSetButtonAccelerator(nullptr, nullptr, 0, 0, 0), 1);
}

}  // namespace
