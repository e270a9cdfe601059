// Popups on real windows, made by the core from resource files: the row of
// standard buttons, placement over the frame, the stacking of blocking and
// non-blocking popups, the system menu, the working dialog's Cancel test,
// and resizes that keep hidden controls hidden.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uif/nt/ntformsize.h"
#include "uif/nt/ntmain.h"
#include "uif/nt/ntpopup.h"
#include "uif/nt/tests/nt_fixture.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifwindow.h"

namespace {

// Opens popups by name from small resource files and checks the real windows that result. A test
// PushButton class stands in the core's class table, so the forms have controls to lay out and
// click; its callbacks add to g_seen, which the tests compare with the clicks they sent. Each test
// starts with a shown main window and an empty g_seen. Opening a blocking popup disables the
// windows beneath it and hiding it enables the next one down, so the order of opens and hides
// matters throughout. The button row arithmetic is tested separately, without windows.
std::vector<std::string> g_seen;

// Logs device and component, as in "a.go", so that a test can tell which popup was reached as well
// as which button.
void seen_cb(void*, intptr_t, uifCallbackInfo* info) {
  g_seen.push_back(std::string(info->component->device->name) + "." + info->component->name);
}

// A PushButton for the resource files: a container and a BUTTON.
void* button_create(void* parent, const char*, uifComponent* c, uifAttribute*, int32_t) {
  auto* p = static_cast<NtWidget*>(parent);
  NtWidget* w = NtNewWidget(NT_KIND_WINDOW, c);
  // The container is created without WS_VISIBLE, so the button inside stays unseen, although
  // visible itself, until button_manage shows the container.
  w->window = CreateWindowExA(0, "UifGenericWindowClass", "", WS_CHILD, 0, 0, 60, 30, p->window,
                              nullptr, nullptr, nullptr);
  w->control = CreateWindowExA(0, "BUTTON", c->name, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0,
                               60, 30, w->window,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(w->id)), nullptr,
                               nullptr);
  w->control_width = 60;
  w->control_height = 22;
  w->layout_hook = NtResizeLabeledWidget;
  NtPlaceLabelAndControl(w);
  // Registered for reason 1 with the same arguments that button_destroy passes to take it off
  // again.
  NtAddCallback(w, 1, NtActivate_CB, 0);
  return w;
}
int button_manage(void* handle, uifComponent*) {
  NtWidget* w = static_cast<NtWidget*>(handle);
  Nt_standard_manage(w);
  ShowWindow(w->window, SW_SHOW);
  return 1;
}
int button_destroy(void* handle, uifComponent*) {
  NtWidget* w = static_cast<NtWidget*>(handle);
  // The callback comes off first, while the record it belongs to still exists.
  NtRemoveCallback(w, 1, NtActivate_CB, 0);
  return Nt_standard_destroy(w);
}

}  // namespace

TEST(NtPopupRow, CentredWhenItFitsElseTheWindowGrows) {
  struct Case {
    std::vector<int32_t> widths;
    int32_t client;
    int32_t offset, grow;
  };
  // A row takes its widths plus 15 pixels before, between and after the buttons: 60 + 60 + 3 * 15
  // = 165. In 300 pixels the offset is 135 / 2 = 67; in 100 the window must grow by 65. Four
  // buttons need 240 + 75 = 315, 15 more than 300. No buttons still count one gap: (50 - 15) / 2 =
  // 17.
  const Case cases[] = {
      {{60, 60}, 300, 67, 0},   // 165 pixels: OK at 82, Cancel at 157
      {{60, 60}, 165, 0, 0},
      {{60, 60}, 100, 0, 65},
      {{60, 60, 60, 60}, 300, 0, 15},
      {{}, 50, 17, 0},
  };
  for (const Case& c : cases) {
    NtButtonRow row = NtButtonRowPlacement(c.widths.data(), static_cast<int>(c.widths.size()),
                                           c.client);
    EXPECT_EQ(row.offset, c.offset) << c.client;
    EXPECT_EQ(row.grow, c.grow) << c.client;
  }
}

class NtPopupTest : public NtWindowTest {
 protected:
  void SetUp() override {
    NtWindowTest::SetUp();
    uif_set_level("0");
    g_seen.clear();
    NtResetClients();
    // Static because the table is handed over by address and stays installed until TearDown passes
    // nullptr; a plain local would be gone when SetUp returns.
    static const uifClassOps button{button_create, NtBackend()->Nt_standard_modify,
                                    NtBackend()->Nt_standard_inquire, button_manage,
                                    NtBackend()->Nt_standard_unmanage, button_destroy};
    _uif_set_core_class_ops(UIF_PUSH_BUTTON, &button);
    // OkButton and CancelButton on the Popup line ask for the standard row; the components named
    // ok and cancel supply the labels and receive the clicks. The component go is an ordinary
    // control of the form.
    write("sys", "dlg.res",
          "Popup OkButton CancelButton Title \"Dialog\"\n"
          "ok OK PushButton\ncancel Cancel PushButton\n"
          "go Go PushButton\n");
    write("sys", "tool.res", "Popup OkButton Title \"Tool\"\nrun Run PushButton\n");
    frame_ = component(nullptr, "main", UIF_MAIN);
    // A fixed screen size, which the expected positions in the centring test rely on.
    win_ui_set_screen(1024, 768);
    NtWidget* f = static_cast<NtWidget*>(NtCreateMainWindow(nullptr, "main", frame_, nullptr, 0));
    ASSERT_NE(f, nullptr);
    ShowWindow(f->window, SW_SHOW);
  }
  void TearDown() override {
    // Popups go before the main window is released. Names a test did not open are not found and
    // are skipped.
    for (const char* name : {"a", "b", "n", "m"})
      if (uifComponent* d = _uif_db_find(UIF_SPACE_LIVE, name))
        _uif_destroy_device(d, UIF_SPACE_LIVE);
    NtReleaseMainWindow();
    NtResetClients();
    _uif_set_core_class_ops(UIF_PUSH_BUTTON, nullptr);
    NtWindowTest::TearDown();
  }
  // Creation has two steps: the create call takes the request and _uif_process_create_list carries
  // it out, so the record is looked up only afterwards. Returns nullptr if the request fails or no
  // such device is live. Opening a name again after it was closed is allowed; callers take the
  // returned record instead of keeping the old one.
  NtWidget* open(const char* name, const char* file, bool blocking) {
    int rc = blocking ? uif_create_blocking_popup(name, file, nullptr, 0)
                      : uif_create_popup(name, file, nullptr, 0);
    if (rc != 0) return nullptr;
    _uif_process_create_list();
    uifComponent* d = _uif_db_find(UIF_SPACE_LIVE, name);
    return d != nullptr ? NtRecordOf(d) : nullptr;
  }
  static RECT rect(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
  }
  // The row has four slots in class_words: 0 holds OK and 2 holds Cancel. A slot without a button
  // is null.
  static HWND std_button(NtWidget* w, int i) { return reinterpret_cast<HWND>(w->class_words[i]); }
  uifComponent* frame_ = nullptr;
};

TEST_F(NtPopupTest, BlockingPopupHasItsButtonRowAndIsCentredOverTheFrame) {
  NtWidget* a = open("a", "dlg", true);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(IsWindowVisible(a->window));
  HWND ok = std_button(a, 0), cancel = std_button(a, 2);
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(std_button(a, 1), nullptr);
  EXPECT_EQ(std_button(a, 3), nullptr);
  char text[16] = {};
  GetWindowTextA(ok, text, sizeof text);
  EXPECT_STREQ(text, "OK");  // the label of the resource file's ok
  RECT o = rect(ok), c = rect(cancel), p = rect(a->window);
  // The two buttons share one width, at least 60 pixels, whatever their labels, and stand 15
  // pixels apart.
  EXPECT_EQ(o.right - o.left, c.right - c.left);
  EXPECT_GE(o.right - o.left, 60);
  EXPECT_EQ(c.left - o.right, 15);
  EXPECT_EQ(o.top, c.top);
  // The row is below the form's controls and inside the window.
  RECT go = rect(static_cast<HWND>(
      NtRecordOf(_uif_find_component("a", "go", UIF_SPACE_LIVE))->control));
  EXPECT_GT(o.top, go.bottom);
  EXPECT_LT(c.bottom, p.bottom);
  EXPECT_GE(o.left, p.left);
  EXPECT_LE(c.right, p.right);
  // Centred over the frame.
  RECT f = rect(NtGetMainWindow());
  // One pixel of slack, since halving an odd width or height rounds.
  EXPECT_NEAR((p.left + p.right) / 2, (f.left + f.right) / 2, 1);
  EXPECT_NEAR((p.top + p.bottom) / 2, (f.top + f.bottom) / 2, 1);
  EXPECT_EQ(NtGetBlockingPopupComponent(), _uif_db_find(UIF_SPACE_LIVE, "a"));
}

TEST_F(NtPopupTest, StackedBlockingPopupsUnwindAndNonBlockingOnesWait) {
  NtWidget* n = open("n", "tool", false);
  ASSERT_NE(n, nullptr);
  // A non-blocking popup gets no standard buttons and sits at the corner.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(std_button(n, i), nullptr);
  EXPECT_EQ(rect(n->window).left, 0);
  EXPECT_EQ(rect(n->window).top, 0);
  HWND frame = NtGetMainWindow();
  // The active window is what the next blocking popup is centred over, so n is made active
  // explicitly. With n in the corner, centring a larger popup on it would give negative
  // coordinates, which are held at 0.
  SetActiveWindow(n->window);
  NtWidget* a = open("a", "dlg", true);
  ASSERT_NE(a, nullptr);
  // Centred over the active non-blocking popup, kept on the screen.
  EXPECT_EQ(rect(a->window).left, 0);
  EXPECT_EQ(rect(a->window).top, 0);
  EXPECT_FALSE(IsWindowEnabled(frame));
  EXPECT_FALSE(IsWindowEnabled(n->window));
  EXPECT_TRUE(IsWindowEnabled(a->window));
  write("sys", "dlg2.res", "Popup Title \"Second\" CancelButton\nx X PushButton\n");
  NtWidget* b = open("b", "dlg2", true);
  ASSERT_NE(b, nullptr);
  // Only the newest blocking popup takes input: a is disabled by b, just as a disabled the frame
  // and n.
  EXPECT_FALSE(IsWindowEnabled(a->window));
  EXPECT_TRUE(IsWindowEnabled(b->window));
  // A non-blocking popup managed now is shown but disabled.
  write("sys", "tool2.res", "Popup Title \"Tool 2\"\ny Y PushButton\n");
  NtWidget* m = open("m", "tool2", false);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(IsWindowVisible(m->window));
  EXPECT_FALSE(IsWindowEnabled(m->window));
  // Clicks on the frame's older popup do nothing.
  ASSERT_NE(uif_set_callback("a", "go", seen_cb, nullptr, 0, nullptr, 0), -1);
  HWND go = static_cast<HWND>(NtRecordOf(_uif_find_component("a", "go", UIF_SPACE_LIVE))->control);
  run_loop({[&] { win_driver_click(go, 5, 5); }, [] {}});
  EXPECT_TRUE(g_seen.empty());
  // Hiding b uncovers one level only: a takes input again, while the frame and the non-blocking m
  // still wait for a.
  _uif_hide_window("b");
  // The newer non-blocking popups lie over a's corner: out of the way.
  MoveWindow(m->window, 600, 600, 80, 60, 1);
  MoveWindow(n->window, 600, 500, 80, 60, 1);
  EXPECT_TRUE(IsWindowEnabled(a->window));
  EXPECT_FALSE(IsWindowEnabled(frame));
  EXPECT_FALSE(IsWindowEnabled(m->window));
  run_loop({[&] { win_driver_click(go, 5, 5); }, [] {}});
  EXPECT_EQ(g_seen, (std::vector<std::string>{"a.go"}));
  // With the last blocking popup gone, everything is enabled, including m, which was opened while
  // input was blocked and so had never been enabled before.
  _uif_hide_window("a");
  EXPECT_TRUE(IsWindowEnabled(frame));
  EXPECT_TRUE(IsWindowEnabled(n->window));
  EXPECT_TRUE(IsWindowEnabled(m->window));
  EXPECT_EQ(NtGetBlockingPopupComponent(), nullptr);
}

TEST_F(NtPopupTest, UnmanagingAPopupOffItsArrayIsRefused) {
  NtWidget* a = open("a", "dlg", true);
  ASSERT_NE(a, nullptr);
  NtWidget* n = open("n", "tool", false);
  ASSERT_NE(n, nullptr);
  // Both popups are taken off their arrays directly, which leaves the windows shown but unknown to
  // the bookkeeping that NtUnmanagePopup consults.
  ASSERT_EQ(NtRemoveBlockingPopup(a->window), 1);
  ASSERT_EQ(NtRemoveNonBlockingPopup(n->window), 1);
  setenv("UIF_DEBUG_LEVEL", "1", 1);
  _uif_diag_reset_level();
  testing::internal::CaptureStderr();
  EXPECT_EQ(NtUnmanagePopup(a, a->component), 0);
  // The first refusal came from an empty array. Pushing the frame makes the array non-empty but
  // still without a, which reaches the second message. The frame is then taken off again.
  NtPushBlockingPopup(NtGetMainWindow());
  EXPECT_EQ(NtUnmanagePopup(a, a->component), 0);
  NtRemoveBlockingPopup(NtGetMainWindow());
  EXPECT_EQ(NtUnmanagePopup(n, n->component), 0);
  std::string err = testing::internal::GetCapturedStderr();
  unsetenv("UIF_DEBUG_LEVEL");
  _uif_diag_reset_level();
  for (const char* message : {"NtUnmanagePopup: Blocking array empty",
                              "NtUnmanagePopup: Popup is not on blocking array",
                              "NtUnmanagePopup: Popup not on non-blocking array"})
    EXPECT_NE(err.find(message), std::string::npos) << message << "\n" << err;
  EXPECT_TRUE(IsWindowVisible(a->window));
  // Put back on their arrays so that TearDown can destroy both popups in the ordinary way.
  NtPushBlockingPopup(a->window);
  NtAddNonBlockingPopup(n->window);
}

TEST_F(NtPopupTest, SystemMenuCloseAsksCancelMinimiseIsDoneOthersNothing) {
  NtWidget* a = open("a", "dlg", true);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(uif_set_callback("a", "cancel", seen_cb, nullptr, 0, nullptr, 0), -1);
  ASSERT_NE(uif_set_callback("a", "ok", seen_cb, nullptr, 0, nullptr, 0), -1);
  SendMessage(a->window, WM_SYSCOMMAND, 0xF180, 0);  // context help: not carried out
  EXPECT_TRUE(IsWindowVisible(a->window));
  EXPECT_FALSE(IsIconic(a->window));
  SendMessage(a->window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(a->window));
  SendMessage(a->window, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(a->window));
  EXPECT_TRUE(g_seen.empty());
  // The standard buttons reach the components of their names; Cancel and
  // the system menu's Close both ask "cancel", which closes the popup.
  run_loop({[&] { win_driver_click(std_button(a, 0), 5, 5); }, [] {}});
  EXPECT_EQ(g_seen, (std::vector<std::string>{"a.ok"}));
  a = open("a", "dlg", true);
  ASSERT_NE(a, nullptr);
  // Windows uses the low four bits of a system command internally, so the command must be compared
  // with them masked off: 0xF061 still means SC_CLOSE. SendMessage returns after the handler has
  // run, so the callback can be checked at once, whereas the clicks need the main loop.
  SendMessage(a->window, WM_SYSCOMMAND, SC_CLOSE | 1, 0);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"a.ok", "a.cancel"}));
  EXPECT_FALSE(IsWindowVisible(a->window));
  a = open("a", "dlg", true);
  ASSERT_NE(a, nullptr);
  run_loop({[&] { win_driver_click(std_button(a, 2), 5, 5); }, [] {}});
  EXPECT_EQ(g_seen, (std::vector<std::string>{"a.ok", "a.cancel", "a.cancel"}));
  EXPECT_FALSE(IsWindowVisible(a->window));
  EXPECT_TRUE(IsWindowEnabled(NtGetMainWindow()));
}

TEST_F(NtPopupTest, WorkingCancelTakesTheQueuedClicksOnce) {
  EXPECT_EQ(NtWorkingCancelPressed(), 0);
  NtWidget* a = open("a", "dlg", true);
  ASSERT_NE(a, nullptr);
  HWND cancel = std_button(a, 2);
  EXPECT_EQ(NtWorkingCancelPressed(), 0);
  // Three presses wait for Cancel and one for OK. A single call must report 1 and take all three,
  // leaving OK's press in the queue; otherwise one impatient user's extra clicks would cancel
  // again at the next call.
  for (int i = 0; i < 3; ++i) PostMessage(cancel, WM_LBUTTONDOWN, 1, MAKELPARAM(5, 5));
  PostMessage(std_button(a, 0), WM_LBUTTONDOWN, 1, MAKELPARAM(5, 5));
  EXPECT_EQ(NtWorkingCancelPressed(), 1);
  MSG msg;
  // PM_NOREMOVE looks without taking, so these checks leave the queue as the call left it.
  EXPECT_FALSE(PeekMessage(&msg, cancel, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE));
  EXPECT_TRUE(PeekMessage(&msg, std_button(a, 0), WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE));
  EXPECT_EQ(NtWorkingCancelPressed(), 0);
}

TEST_F(NtPopupTest, TitleChangesAndHidingIsRefused) {
  NtWidget* a = open("a", "dlg", true);
  ASSERT_NE(a, nullptr);
  // The title comes first and is applied; the request to hide is then refused. The call still
  // returns 0, so the refusal shows only in the diagnostic output and in the window staying
  // visible.
  uifAttribute attrs[2] = {{NT_ATTR_TITLE, reinterpret_cast<intptr_t>(u"Renamed"), 0},
                           {NT_ATTR_VISIBLE, 0, 0}};
  setenv("UIF_DEBUG_LEVEL", "1", 1);
  _uif_diag_reset_level();
  testing::internal::CaptureStderr();
  EXPECT_EQ(NtModifyPopup(a->component, a, attrs, 2), 0);
  std::string err = testing::internal::GetCapturedStderr();
  unsetenv("UIF_DEBUG_LEVEL");
  _uif_diag_reset_level();
  EXPECT_NE(err.find("Popup: cannot make invisible"), std::string::npos) << err;
  char text[32] = {};
  GetWindowTextA(a->window, text, sizeof text);
  EXPECT_STREQ(text, "Renamed");
  EXPECT_TRUE(IsWindowVisible(a->window));
}

TEST_F(NtPopupTest, CentringIsKeptOnTheScreen) {
  NtWidget* a = open("a", "dlg", true);
  ASSERT_NE(a, nullptr);
  RECT p = rect(a->window);
  int pw = p.right - p.left, ph = p.bottom - p.top;
  // Never shown: it serves only as a rectangle to centre over.
  HWND ref = CreateWindowExA(0, "UifGenericWindowClass", "", WS_POPUP, 0, 0, 10, 10, nullptr,
                             nullptr, nullptr, nullptr);
  struct Case {
    int x, y, w, h;
    int want_x, want_y;
  };
  // The first row centres on 400 + 200 / 2 = 500 and 300 + 100 / 2 = 350. The others push one edge
  // off the 1024 by 768 screen: a centre at x = -250 is held at 0, one at 1050 at 1024 - pw, and
  // one at y = 810 at 768 - ph.
  const Case cases[] = {
      {400, 300, 200, 100, 500 - pw / 2 + (pw % 2 == 0 ? 0 : 0), 350 - ph / 2},
      {-300, 300, 100, 100, 0, 350 - ph / 2},
      {1000, 300, 100, 100, 1024 - pw, 350 - ph / 2},
      {400, -300, 100, 100, 450 - pw / 2, 0},
      {400, 760, 100, 100, 450 - pw / 2, 768 - ph},
  };
  for (const Case& c : cases) {
    MoveWindow(ref, c.x, c.y, c.w, c.h, 0);
    NtCenterWindow(a->window, ref);
    RECT r = rect(a->window);
    EXPECT_NEAR(r.left, c.want_x, 1) << c.x << "," << c.y;
    EXPECT_NEAR(r.top, c.want_y, 1) << c.x << "," << c.y;
    // Centring may move the window but must keep its size.
    EXPECT_EQ(r.right - r.left, pw);
  }
  DestroyWindow(ref);
}

TEST_F(NtPopupTest, AResizedPopupKeepsHiddenControlsHidden) {
  NtWidget* a = open("a", "dlg", true);
  ASSERT_NE(a, nullptr);
  NtWidget* go = NtRecordOf(_uif_find_component("a", "go", UIF_SPACE_LIVE));
  HWND ok = std_button(a, 0);
  // The record's show_state and the real window are changed together, so that a layout going by
  // the record finds go meant to be hidden.
  go->show_state = SW_HIDE;
  ShowWindow(go->window, SW_HIDE);
  RECT p = rect(a->window);
  // Growing the window by 60 by 40 pixels makes the form and its button row be placed again, the
  // moment at which a hidden control could reappear.
  MoveWindow(a->window, p.left, p.top, p.right - p.left + 60, p.bottom - p.top + 40, 1);
  EXPECT_FALSE(IsWindowVisible(go->window));
  EXPECT_TRUE(IsWindowVisible(ok));
  EXPECT_TRUE(IsWindowVisible(a->window));
  // The frame stays disabled under the blocking popup.
  EXPECT_FALSE(IsWindowEnabled(NtGetMainWindow()));
  // Managed again: the row moves back, still hiding what was hidden.
  _uif_hide_window("a");
  a = open("a", "dlg", true);
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(IsWindowVisible(go->window));
}

TEST_F(NtPopupTest, MinimisingTheFrameHidesNonBlockingPopups) {
  NtWidget* n = open("n", "tool", false);
  ASSERT_NE(n, nullptr);
  write("sys", "tool2.res", "Popup Title \"Tool 2\"\ny Y PushButton\n");
  NtWidget* m = open("m", "tool2", false);
  ASSERT_NE(m, nullptr);
  ShowWindow(NtGetMainWindow(), SW_MINIMIZE);
  EXPECT_FALSE(IsWindowVisible(n->window));
  EXPECT_FALSE(IsWindowVisible(m->window));
  // m is hidden by the program while the frame is minimised. Restoring must bring back n, which
  // only the minimising had hidden, but not m.
  _uif_hide_window("m");
  ShowWindow(NtGetMainWindow(), SW_RESTORE);
  EXPECT_TRUE(IsWindowVisible(n->window));
  EXPECT_FALSE(IsWindowVisible(m->window));
}
