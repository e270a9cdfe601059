// The main frame and its Clients on real windows: the frame's geometry for
// screens and attributes, the message list and status line, docked bars,
// Client placement and counting, the close box of frame and Clients, and
// the non-blocking popups hidden while the frame is minimised.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uif/nt/ntmain.h"
#include "uif/nt/ntpopup.h"
#include "uif/nt/tests/nt_fixture.h"
#include "uif/uifsrc/uif.h"
#include "uif/uifsrc/uifapi2.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifvalue.h"
#include "uif/uifsrc/uifwindow.h"

namespace {

// Entries read "name:reason", such as "cancel:1". SetUp empties the log and clears the flag, since
// both are globals that outlive a single test.
std::vector<std::string> g_seen;
bool g_close_on_cancel = false;

// The entry is logged before the window is closed. With the flag set, a callback from "cancel"
// closes the device that holds it; without it the callback does nothing more, which acts as a
// veto.
void seen_cb(void*, intptr_t, uifCallbackInfo* info) {
  g_seen.push_back(std::string(info->component->name) + ":" + std::to_string(info->reason));
  if (g_close_on_cancel && std::string(info->component->name) == "cancel")
    uif_close_window(info->component->device->name);
}

// A PushButton for the Clients' resource files: a container and a BUTTON.
void* button_create(void* parent, const char*, uifComponent* c, uifAttribute*, int32_t) {
  auto* p = static_cast<NtWidget*>(parent);
  NtWidget* w = NtNewWidget(NT_KIND_WINDOW, c);
  // The container is created hidden and shown by button_manage. The BUTTON inside carries
  // WS_VISIBLE, so it appears together with its container.
  w->window = CreateWindowExA(0, "UifGenericWindowClass", "", WS_CHILD, 0, 0, 60, 30, p->window,
                              nullptr, nullptr, nullptr);
  // For a child window the menu argument of CreateWindowEx is the control's id, which is why w->id
  // is cast to an HMENU.
  w->control = CreateWindowExA(0, "BUTTON", c->name, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0,
                               60, 30, w->window,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(w->id)), nullptr,
                               nullptr);
  w->control_width = 60;
  w->control_height = 22;
  // The hook is set and the placement is also run once here, so the button has its position before
  // any later resize.
  w->layout_hook = NtResizeLabeledWidget;
  NtPlaceLabelAndControl(w);
  return w;
}
int button_manage(void* handle, uifComponent*) {
  NtWidget* w = static_cast<NtWidget*>(handle);
  Nt_standard_manage(w);
  ShowWindow(w->window, SW_SHOW);
  return 1;
}
int button_destroy(void* handle, uifComponent*) {
  return Nt_standard_destroy(static_cast<NtWidget*>(handle));
}

// A string travels as its bare address in value, so the caller must keep the text alive for as
// long as the attribute is read.
uifAttribute attr(int32_t id, intptr_t value) { return uifAttribute{id, value, 0}; }

}  // namespace

// ---- the frame's geometry, computed ----

TEST(NtMainGeometry, ScreensSizesAndPositions) {
  // A plus sign measures from the left or top edge, a minus sign from the right or bottom, in
  // percent of the screen. With an 800 by 600 frame on 1600 by 1200, "+10-10" gives x = 160 and y
  // = 1200 - 600 - 120 = 480.
  static const char16_t plus_minus[] = u"+10-10";
  static const char16_t minus_plus[] = u"-0+100";
  struct Case {
    int32_t sw, sh;
    std::vector<uifAttribute> attributes;
    int32_t x, y, w, h;
  };
  const int32_t D = CW_USEDEFAULT;
  // In the first row 93 % of 1024 is 952, above the limit of 921, and the height is held to 691.
  // In the last row 75 % of 2000 is 1500; the ratio of 100 asks for the same height, and 9/10 of
  // 1000 cuts that to 900.
  const Case cases[] = {
      // 75 % scaled to 93 % below 1280 wide, then limited to 9/10 of the screen.
      {1024, 768, {}, D, D, 921, 691},
      {1600, 1200, {attr(NT_ATTR_SCREEN_SIZE, 50),
                    attr(NT_ATTR_POSITION, reinterpret_cast<intptr_t>(plus_minus))},
       160, 480, 800, 600},
      // The right edge at the screen's right, the top at 100 % less nothing.
      {1600, 1200, {attr(NT_ATTR_SCREEN_SIZE, 50),
                    attr(NT_ATTR_POSITION, reinterpret_cast<intptr_t>(minus_plus))},
       800, 1200, 800, 600},
      // Sizes out of range keep the default; an aspect ratio of its own.
      {1280, 1024, {attr(NT_ATTR_SCREEN_SIZE, 0), attr(NT_ATTR_SCREEN_SIZE, 101),
                    attr(NT_ATTR_ASPECT_RATIO, 50)},
       D, D, 960, 480},
      {2000, 1000, {attr(NT_ATTR_ASPECT_RATIO, 100)}, D, D, 1500, 900},
  };
  // The screen size is passed in and no window is created, so these cases do not depend on the
  // display in use.
  for (const Case& c : cases) {
    NtFrameGeometry g = NtMainFrameGeometry(c.sw, c.sh, c.attributes.data(),
                                            static_cast<int32_t>(c.attributes.size()));
    EXPECT_EQ(g.x, c.x) << c.sw;
    EXPECT_EQ(g.y, c.y) << c.sw;
    EXPECT_EQ(g.width, c.w) << c.sw;
    EXPECT_EQ(g.height, c.h) << c.sw;
  }
}

// Warnings printed at level 1.
class NtMainWarnings : public ::testing::Test {
 protected:
  void SetUp() override {
    // The level comes from the environment, so it is reset after the variable changes. TearDown
    // repeats the pair in the same order to keep level 1 from reaching later tests.
    setenv("UIF_DEBUG_LEVEL", "1", 1);
    _uif_diag_reset_level();
  }
  void TearDown() override {
    unsetenv("UIF_DEBUG_LEVEL");
    _uif_diag_reset_level();
  }
};

TEST_F(NtMainWarnings, BadPositionsWarnAndStayDefault) {
  // The four texts lack the first sign, lack the second part, have a wrong second sign, and have
  // no number. Even when the first half is well formed, as in "+10", neither coordinate is taken
  // from it.
  for (const char16_t* text : {u"10+10", u"+10", u"+10*10", u"x"}) {
    uifAttribute a = attr(NT_ATTR_POSITION, reinterpret_cast<intptr_t>(text));
    testing::internal::CaptureStderr();
    NtFrameGeometry g = NtMainFrameGeometry(1600, 1200, &a, 1);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g.x, CW_USEDEFAULT);
    EXPECT_EQ(g.y, CW_USEDEFAULT);
    EXPECT_NE(out.find("Invalid position string"), std::string::npos) << out;
  }
  // Percentages beyond 0..100 are clamped.
  uifAttribute a = attr(NT_ATTR_POSITION, reinterpret_cast<intptr_t>(u"+150+-20"));
  // 150 is cut to 100, giving x = 1600, and -20 is raised to 0, giving y = 0. The sign before the
  // number picks the edge; the second minus belongs to the number.
  NtFrameGeometry g = NtMainFrameGeometry(1600, 1200, &a, 1);
  EXPECT_EQ(g.x, 1600);
  EXPECT_EQ(g.y, 0);
}

// ---- the frame on real windows ----

class NtMainTest : public NtWindowTest {
 protected:
  // The base fixture comes first, as the steps below rely on what it sets up. Tests that loop over
  // cases call TearDown and SetUp themselves to get a fresh frame for each one.
  void SetUp() override {
    NtWindowTest::SetUp();
    uif_set_level("0");
    g_seen.clear();
    g_close_on_cancel = false;
    NtResetClients();
    // Static, so the pointer given to _uif_set_core_class_ops stays valid after SetUp returns.
    // TearDown withdraws it by passing null.
    static const uifClassOps button{button_create, NtBackend()->Nt_standard_modify,
                                    NtBackend()->Nt_standard_inquire, button_manage,
                                    NtBackend()->Nt_standard_unmanage, button_destroy};
    _uif_set_core_class_ops(UIF_PUSH_BUTTON, &button);
    // open_client builds its Clients from this resource, whatever their names. The tests rely on
    // the component called "cancel", because a Client's close box is answered through it.
    write("sys", "doc.res", "Client Title \"Doc\"\nok OK PushButton\ncancel Cancel PushButton\n");
  }
  void TearDown() override {
    // Clients go before the main frame that contains their windows. A test that opens a Client
    // under a name not in this list must destroy it itself.
    for (const char* name : {"doc", "doc2", "doc3", "doc4", "doc5"})
      if (uifComponent* d = _uif_db_find(UIF_SPACE_LIVE, name))
        _uif_destroy_device(d, UIF_SPACE_LIVE);
    if (main_ != nullptr) {
      // make_main allocated this record by hand, so it is released by hand, and the pointer is
      // cleared before the main window is released. Setting main_ to null lets a second TearDown
      // skip the block.
      rlsmem(main_->widget);
      main_->widget = nullptr;
      NtReleaseMainWindow();
      main_ = nullptr;
    }
    while (NtNonBlockingPopupCount() > 0) NtRemoveNonBlockingPopup(NtNonBlockingPopupAt(0));
    NtResetClients();
    _uif_set_core_class_ops(UIF_PUSH_BUTTON, nullptr);
    NtWindowTest::TearDown();
  }
  // Creates the frame, shows it and ties it to its component through a record. A null return means
  // creation failed, so callers assert on it before using the frame.
  NtWidget* make_main(std::vector<uifAttribute> attributes = {}) {
    main_ = component(nullptr, "main", UIF_MAIN);
    auto* frame = static_cast<NtWidget*>(NtCreateMainWindow(
        nullptr, "main", main_, attributes.data(), static_cast<int32_t>(attributes.size())));
    if (frame != nullptr) {
      ShowWindow(frame->window, SW_SHOW);
      main_->widget = static_cast<uifWidgetRecord*>(getmem(sizeof(uifWidgetRecord)));
      main_->widget->handle = frame;
    }
    return frame;
  }
  // Creation is queued: uif_create_client returns 0 when it accepts the request, and processing
  // the create list builds the window. The lookup therefore has to come last.
  uifComponent* open_client(const char* name) {
    if (uif_create_client(name, "doc", nullptr, 0) != 0) return nullptr;
    _uif_process_create_list();
    return _uif_db_find(UIF_SPACE_LIVE, name);
  }
  static RECT window_rect(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
  }
  // Moves the screen rectangle so that the parent's client corner becomes 0,0. With that corner at
  // 100,130 on the screen, a window at 100,160 is reported at 0,30. A window beyond the corner
  // gets negative values.
  static RECT in_parent(HWND w) {
    RECT r = window_rect(w);
    POINT o{0, 0};
    ClientToScreen(GetParent(w), &o);
    OffsetRect(&r, -o.x, -o.y);
    return r;
  }
  uifComponent* main_ = nullptr;
};

TEST_F(NtMainTest, FrameSizedForTheScreenWithListAndStatusLine) {
  struct Case {
    int sw, sh;
    std::vector<uifAttribute> attributes;
    int w, h;
    bool list;
    int lines;
  };
  const Case cases[] = {
      {1024, 768, {}, 921, 691, true, NT_DEFAULT_MESSAGE_LINES},
      {1600, 1200, {attr(NT_ATTR_SCREEN_SIZE, 50), attr(NT_ATTR_VISIBLE_ITEM_COUNT, 2)}, 800, 600,
       true, 2},
      {1600, 1200, {attr(NT_ATTR_SCREEN_SIZE, 50), attr(NT_ATTR_MESSAGES_OFF, 1)}, 800, 600, false,
       0},
  };
  for (const Case& c : cases) {
    // The screen must be set before make_main, because the frame's size is worked out from it
    // during creation.
    win_ui_set_screen(c.sw, c.sh);
    NtWidget* frame = make_main(c.attributes);
    ASSERT_NE(frame, nullptr);
    RECT r = window_rect(frame->window);
    EXPECT_EQ(r.right - r.left, c.w);
    EXPECT_EQ(r.bottom - r.top, c.h);
    HWND list = NtGetMessageList();
    HWND status = NtGetStatusWindow();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(list != nullptr, c.list);
    RECT client{};
    GetClientRect(frame->window, &client);
    RECT s = in_parent(status);
    int h = static_cast<int>(SendMessage(list != nullptr ? list : status, LB_GETITEMHEIGHT, 0, 0));
    // The status line sits at the bottom of the client area.
    EXPECT_EQ(s.bottom, client.bottom + 1);
    // The test is for inequality: with a message list the status line must lack WS_BORDER, and
    // without one it must have it.
    EXPECT_NE(GetWindowLongPtr(status, GWL_STYLE) & WS_BORDER, c.list ? WS_BORDER : 0);
    RECT mdi = in_parent(NtGetMdiClient());
    if (c.list) {
      RECT l = in_parent(list);
      // The list box keeps whole lines: at least all but one of those asked.
      EXPECT_LE(s.top - l.bottom, 1);
      // A list box cuts its height down to whole rows, so the result may be one row short. With 2
      // lines asked and rows 13 high, 13 to 28 pixels pass.
      EXPECT_GE(l.bottom - l.top, h * (c.lines - 1));
      EXPECT_LE(l.bottom - l.top, h * c.lines + 2);
      EXPECT_LE(mdi.bottom, l.top);
    } else {
      EXPECT_LE(mdi.bottom, s.top);
    }
    EXPECT_GT(mdi.bottom - mdi.top, 100);
    // The MDI area is one pixel wider than the frame's client area, just as the status line ends
    // one pixel below it.
    EXPECT_EQ(mdi.right - mdi.left, client.right - client.left + 1);
    // Resizing keeps the lines at the bottom.
    MoveWindow(frame->window, 0, 0, 500, 400, 1);
    // The rectangle read earlier is stale after the move, so it is fetched again before the
    // comparison.
    GetClientRect(frame->window, &client);
    EXPECT_EQ(in_parent(status).bottom, client.bottom + 1);
    TearDown();
    SetUp();
  }
}

TEST_F(NtMainTest, MessagesAreSplitIntoLinesAndTheStatusLineSet) {
  NtWidget* frame = make_main();
  ASSERT_NE(frame, nullptr);
  // Newlines separate lines and an empty one between them is kept, so this text adds four. The
  // trailing newline of "four" adds no line of its own, which makes five in the list.
  uifAttribute label = attr(NT_ATTR_LABEL, reinterpret_cast<intptr_t>(u"one\ntwo\n\nthree"));
  EXPECT_EQ(NtModifyMainWindow(main_, frame, &label, 1), 1);
  uifAttribute trailing = attr(NT_ATTR_LABEL, reinterpret_cast<intptr_t>(u"four\n"));
  NtModifyMainWindow(main_, frame, &trailing, 1);
  HWND list = NtGetMessageList();
  std::vector<std::string> lines;
  for (LRESULT i = 0; i < SendMessage(list, LB_GETCOUNT, 0, 0); ++i) {
    char text[64] = {};
    // LB_GETTEXT copies without being told the buffer's size, so the buffer must be longer than
    // any text used here.
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    lines.push_back(text);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "three", "four"}));
  // LB_ERR means no row is selected: adding messages must not leave a selection behind.
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
  uifAttribute help = attr(NT_ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"a\nb"));
  NtModifyMainWindow(main_, frame, &help, 1);
  char text[32] = {};
  GetWindowTextA(NtGetStatusWindow(), text, sizeof text);
  EXPECT_STREQ(text, "a\r\nb");
  // A zero value is a null text pointer, and it empties the status line.
  uifAttribute clear = attr(NT_ATTR_HELP_TEXT, 0);
  NtModifyMainWindow(main_, frame, &clear, 1);
  GetWindowTextA(NtGetStatusWindow(), text, sizeof text);
  EXPECT_STREQ(text, "");
  ShowWindow(frame->window, SW_SHOW);
  // The warning needs level 1, while SetUp chose 0. The next SetUp puts it back to 0.
  uif_set_level("1");
  testing::internal::CaptureStderr();
  uifAttribute hide = attr(NT_ATTR_VISIBLE, 0);
  NtModifyMainWindow(main_, frame, &hide, 1);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("Main: cannot hide main window"), std::string::npos) << out;
  EXPECT_TRUE(IsWindowVisible(frame->window));
}

TEST_F(NtMainTest, CloseBoxOfTheFrameAsksMainAndWmCloseQuits) {
  NtWidget* frame = make_main();
  ASSERT_NE(frame, nullptr);
  ShowWindow(frame->window, SW_SHOW);
  _uif_add_callback(main_, UIF_REASON_ACTIVATE, seen_cb, nullptr, 0, 1);
  bool quit = false;
  for (WPARAM command : {SC_CLOSE, SC_CLOSE | 2}) {
    SendMessage(frame->window, WM_SYSCOMMAND, command, 0);
    MSG msg;
    // The queue is emptied by hand so that a WM_QUIT would be noted in the flag instead of
    // silently ending something. The close box must lead to the callback and leave the loop
    // running.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) quit = true;
      else DispatchMessage(&msg);
    }
  }
  EXPECT_FALSE(quit);
  EXPECT_TRUE(IsWindow(frame->window));
  EXPECT_EQ(g_seen, (std::vector<std::string>{"main:1", "main:1"}));
  // WM_CLOSE ends the loop.
  run_loop({[&] { PostMessage(frame->window, WM_CLOSE, 0, 0); }, [] {}});
  // Reaching this line is the check, since the loop has to end on WM_CLOSE for the test to get
  // here.
  SUCCEED();
}

TEST_F(NtMainTest, DockedBarsByCreationTimeAndTheMdiAreaLeft) {
  NtWidget* frame = make_main();
  ASSERT_NE(frame, nullptr);
  // Bars as their manage operation leaves them: sized, shown, laid out.
  struct Bar {
    int32_t side, width, height;
    uint32_t made;
  };
  // Docks the given bars, lays them out in an area of 600 by 400, and returns their rectangles in
  // the order given, with the MDI area as the last element.
  auto run = [&](std::vector<Bar> bars) {
    std::vector<uifComponent*> comps;
    // Sized once at the start, because components are given addresses of its elements and a
    // growing vector would move them.
    std::vector<uifToolBarData> data(bars.size());
    // The lambda runs twice in this test, and bars docked by the first run would otherwise take
    // space in the second.
    NtClearDockedToolBars();
    for (size_t i = 0; i < bars.size(); ++i) {
      uifComponent* c = component(main_, ("bar" + std::to_string(i)).c_str(), UIF_TOOL_BAR);
      NtWidget* w = record(c);
      w->window = CreateWindowExA(0, "UifGenericWindowClass", "", WS_CHILD | WS_VISIBLE, 0, 0,
                                  bars[i].width, bars[i].height, frame->window, nullptr, nullptr,
                                  nullptr);
      w->width = bars[i].width;
      w->height = bars[i].height;
      w->busy = 1;
      // Set by hand so that the docking order follows these numbers and not the order of the
      // vector.
      w->creation_time = bars[i].made;
      data[i].dock_side = bars[i].side;
      c->class_data = &data[i];
      EXPECT_EQ(NtSetDockedToolBar(w), 1);
      // The data is local to the lambda, so the component must not keep its address. The dock side
      // therefore has to be read during NtSetDockedToolBar.
      c->class_data = nullptr;
      comps.push_back(c);
    }
    NtLayoutDockedToolBars(600, 400);
    std::vector<RECT> out;
    for (uifComponent* c : comps) out.push_back(in_parent(NtRecordOf(c)->window));
    out.push_back(in_parent(NtGetMdiClient()));
    return out;
  };
  // Left made after top: below it; top made after left: right of it.
  auto a = run({{NT_DOCK_TOP, 600, 30, 10}, {NT_DOCK_LEFT, 40, 370, 20}});
  // The top bar takes 30 pixels across the full width, then the left bar takes 40 below it. The
  // MDI area keeps 600 - 40 = 560 by 400 - 30 = 370.
  EXPECT_EQ(a[0].left, 0);
  EXPECT_EQ(a[0].top, 0);
  EXPECT_EQ(a[1].left, 0);
  EXPECT_EQ(a[1].top, 30);
  EXPECT_EQ(a[2].left, 40);
  EXPECT_EQ(a[2].top, 30);
  EXPECT_EQ(a[2].right - a[2].left, 560);
  EXPECT_EQ(a[2].bottom - a[2].top, 370);
  auto b = run({{NT_DOCK_TOP, 560, 30, 20}, {NT_DOCK_LEFT, 40, 400, 10},
                {NT_DOCK_RIGHT, 50, 400, 5}, {NT_DOCK_BOTTOM, 510, 20, 30}});
  // By creation time the order is right, left, top, bottom. The two side bars take the full height
  // first, and the others fit between them from x = 40. The MDI area is left with 600 - 40 - 50 =
  // 510 by 400 - 30 - 20 = 350.
  EXPECT_EQ(b[0].left, 40);
  EXPECT_EQ(b[0].top, 0);
  EXPECT_EQ(b[1].top, 0);
  EXPECT_EQ(b[2].left, 550);
  EXPECT_EQ(b[2].top, 0);  // made before the top bar
  EXPECT_EQ(b[3].left, 40);
  EXPECT_EQ(b[3].top, 380);
  EXPECT_EQ(b[4].left, 40);
  EXPECT_EQ(b[4].top, 30);
  EXPECT_EQ(b[4].right - b[4].left, 510);
  EXPECT_EQ(b[4].bottom - b[4].top, 350);
  // A bar of another side code is refused.
  uifComponent* c = component(main_, "odd", UIF_TOOL_BAR);
  NtWidget* w = record(c);
  uifToolBarData d{};
  d.dock_side = 35;
  c->class_data = &d;
  EXPECT_EQ(NtSetDockedToolBar(w), 0);
  c->class_data = nullptr;
}

TEST_F(NtMainTest, ClientsCascadeAndStartAgainAtTheCorner) {
  // A small screen and half-size frame leave little room, so that five Clients can reach the edge
  // and start again.
  win_ui_set_screen(800, 600);
  NtWidget* frame = make_main({attr(NT_ATTR_SCREEN_SIZE, 50)});
  ASSERT_NE(frame, nullptr);
  // The expected offset between two Clients. With a caption of 19, a border of 1 and a sizing
  // frame of 4, it is 19 - 1 + 4 - 1 = 21.
  int step = GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYBORDER) +
             GetSystemMetrics(SM_CYFRAME) - 1;
  RECT area{};
  GetClientRect(NtGetMdiClient(), &area);
  std::vector<POINT> seen;
  const char* names[] = {"doc", "doc2", "doc3", "doc4", "doc5"};
  int32_t outer_w = 0;
  for (const char* name : names) {
    uifComponent* d = open_client(name);
    ASSERT_NE(d, nullptr) << name;
    RECT r = in_parent(NtRecordOf(d)->window);
    outer_w = r.right - r.left;
    seen.push_back({r.left, r.top});
  }
  EXPECT_EQ(NtGetClientCount(), 5);
  // Each one a step further, until the next would pass the area's edge.
  int32_t x = 0;
  // The rule is replayed beside the recorded positions. With a step of 21, windows 300 wide and an
  // area of 350, x runs 0, 21, 42, then 63 + 300 passes the edge and it returns to 0. Width alone
  // decides, and y equals x.
  for (size_t i = 0; i < seen.size(); ++i) {
    if (i > 0) x += step;
    if (x + outer_w > area.right - area.left) x = 0;
    EXPECT_EQ(seen[i].x, x) << i;
    EXPECT_EQ(seen[i].y, x) << i;
  }
  EXPECT_EQ(NtGetActiveClient(), _uif_db_find(UIF_SPACE_LIVE, "doc5"));
}

// A Client opened maximised (window options {3, 1, 0}: no caption, the
// maximise word valid and set) fills the MDI area with its controls shown,
// whatever size the form asks:
// after a message grows and the form is laid out anew, after the frame is
// resized, and when a second such Client opens over it.
TEST_F(NtMainTest, AMaximisedClientKeepsFillingTheMdiArea) {
  NtWidget* frame = make_main();
  ASSERT_NE(frame, nullptr);
  // Both buttons are placed below the message, so a longer message moves them and forces a new
  // layout of the form.
  write("sys", "wizard.res",
        "Client\nmsg \"Short\" Message\nok OK PushButton PlaceBelow msg\n"
        "cancel Cancel PushButton PlaceBelow msg\n");
  // Static, because the attribute carries the array's address out of the lambda's own scope.
  static const int32_t kMaximised[3] = {3, 1, 0};
  auto open_maximised = [](const char* name) -> uifComponent* {
    uifAttribute o{UIF_OPT_WINDOW_EVENT_OPTIONS, reinterpret_cast<intptr_t>(kMaximised), 0};
    if (uif_create_client(name, "wizard", &o, 1) != 0) return nullptr;
    _uif_process_create_list();
    return _uif_db_find(UIF_SPACE_LIVE, name);
  };
  // The edges are compared as "at least" because a maximised window's borders can lie outside the
  // area it fills.
  auto fills = [](uifComponent* d) {
    RECT area{};
    GetClientRect(NtGetMdiClient(), &area);
    RECT r = in_parent(NtRecordOf(d)->window);
    // Its controls are shown too: they appear when it learns its size.
    uifComponent* ok = _uif_find_component(d->name, "ok", UIF_SPACE_LIVE);
    return IsZoomed(NtRecordOf(d)->window) && r.left <= 0 && r.top <= 0 &&
           r.right >= area.right && r.bottom >= area.bottom && ok != nullptr &&
           IsWindowVisible(NtRecordOf(ok)->window);
  };
  uifComponent* doc = open_maximised("doc");
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(fills(doc)) << "opened";
  const std::u16string longer(u"A message of three lines\nthat the form grows for\nand lays out");
  ASSERT_EQ(uif_set_value("doc", "msg", reinterpret_cast<intptr_t>(longer.c_str())), 0);
  EXPECT_TRUE(fills(doc)) << "laid out again";
  // Both moves start from this one rectangle, so the second is 60 by 40 smaller than the original
  // frame and 180 by 120 smaller than the grown one.
  RECT f = window_rect(frame->window);
  MoveWindow(frame->window, f.left, f.top, f.right - f.left + 120, f.bottom - f.top + 80, 1);
  win_driver_pump();
  EXPECT_TRUE(fills(doc)) << "frame grown";
  MoveWindow(frame->window, f.left, f.top, f.right - f.left - 60, f.bottom - f.top - 40, 1);
  win_driver_pump();
  EXPECT_TRUE(fills(doc)) << "frame shrunk";
  uifComponent* doc2 = open_maximised("doc2");
  ASSERT_NE(doc2, nullptr);
  EXPECT_TRUE(fills(doc2)) << "second opened";
  EXPECT_EQ(NtGetActiveClient(), doc2);
  // The first Client was covered while the second was active, so this checks that being activated
  // again does not give it back its own size.
  uif_raise("doc");
  win_driver_pump();
  EXPECT_TRUE(fills(doc)) << "first raised again";
}

TEST_F(NtMainTest, AClientVetoKeepsItsWindowAndNoVetoClosesItOnce) {
  NtWidget* frame = make_main();
  ASSERT_NE(frame, nullptr);
  uifComponent* d = open_client("doc");
  ASSERT_NE(d, nullptr);
  ASSERT_NE(uif_set_callback("doc", "cancel", seen_cb, nullptr, 0, nullptr, 0), -1);
  // The handle is kept in a local because the component must not be used to find it once the
  // window has been closed.
  HWND window = NtRecordOf(d)->window;
  // The cancel callback does not close: the window lives and stays shown.
  SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  win_driver_pump();
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(g_seen, (std::vector<std::string>{"cancel:1"}));
  EXPECT_EQ(NtGetClientCount(), 1);
  // It closes the window: once.
  g_close_on_cancel = true;
  SendMessage(window, WM_SYSCOMMAND, SC_CLOSE | 3, 0);
  win_driver_pump();
  // One call from the vetoed attempt and one from this attempt. A third would mean that closing
  // the window had asked the callback again.
  EXPECT_EQ(g_seen.size(), 2u);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(NtGetClientCount(), 0);
  EXPECT_EQ(NtGetActiveClient(), nullptr);
}

TEST_F(NtMainTest, AHiddenAndRecreatedClientCountsAgain) {
  NtWidget* frame = make_main();
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(open_client("doc"), nullptr);
  ASSERT_NE(open_client("doc2"), nullptr);
  EXPECT_EQ(NtGetClientCount(), 2);
  // Repeated three times, because a count that misses one hide or one reopening drifts further
  // with each round.
  for (int round = 0; round < 3; ++round) {
    _uif_hide_window("doc");
    EXPECT_EQ(NtGetClientCount(), 1) << round;
    ASSERT_NE(open_client("doc"), nullptr);
    EXPECT_EQ(NtGetClientCount(), 2) << round;
  }
  uif_close_window("doc2");
  uif_close_window("doc");
  // The closes are carried out when the destroy list is processed, so the counts are read after
  // this call.
  _uif_process_destroy_list();
  EXPECT_EQ(NtGetClientCount(), 0);
  EXPECT_EQ(NtGetActiveClient(), nullptr);
}

TEST_F(NtMainTest, AClientMovedPastTheTopLeftKeepsNegativePosition) {
  NtWidget* frame = make_main();
  ASSERT_NE(frame, nullptr);
  uifComponent* d = open_client("doc");
  ASSERT_NE(d, nullptr);
  NtWidget* w = NtRecordOf(d);
  // The position must stay signed all the way: -30 read as an unsigned 16-bit value would become
  // 65506.
  MoveWindow(w->window, -30, -12, 200, 150, 1);
  NtGetGeometry(w);
  EXPECT_EQ(w->x, -30);
  EXPECT_EQ(w->y, -12);
  MoveWindow(w->window, -50, 5, 200, 150, 1);
  // NtGetGeometry is not called after this second move, so the stored position must have been
  // updated while the window was being moved.
  EXPECT_EQ(w->x, -50);
  EXPECT_EQ(w->y, 5);
  EXPECT_LT(w->client_x, 0);
}

TEST_F(NtMainTest, MinimisingHidesNonBlockingPopupsAndRestoringShowsThem) {
  NtWidget* frame = make_main();
  ASSERT_NE(frame, nullptr);
  ShowWindow(frame->window, SW_SHOW);
  std::vector<HWND> popups;
  for (const char* name : {"p1", "p2", "p3"}) {
    uifComponent* p = form(name, UIF_POPUP);
    popups.push_back(NtRecordOf(p)->window);
    // Minimising acts on the windows in this list, so a popup has to be added before it can be
    // hidden and shown with the frame.
    NtAddNonBlockingPopup(popups.back());
  }
  ShowWindow(frame->window, SW_MINIMIZE);
  for (HWND p : popups) EXPECT_FALSE(IsWindowVisible(p));
  // One is unmanaged while the frame is minimised: it stays hidden.
  NtRemoveNonBlockingPopup(popups[2]);
  // Restoring shows the two popups still in the list. The third left it while hidden, so nothing
  // brings it back.
  ShowWindow(frame->window, SW_RESTORE);
  EXPECT_TRUE(IsWindowVisible(popups[0]));
  EXPECT_TRUE(IsWindowVisible(popups[1]));
  EXPECT_FALSE(IsWindowVisible(popups[2]));
  // Maximising does neither.
  ShowWindow(frame->window, SW_MAXIMIZE);
  EXPECT_TRUE(IsWindowVisible(popups[0]));
}

TEST_F(NtMainTest, HidingTheApplicationRemembersItsWindows) {
  NtWidget* frame = make_main();
  ASSERT_NE(frame, nullptr);
  ShowWindow(frame->window, SW_SHOW);
  uifComponent* p = form("p1", UIF_POPUP);
  HWND popup = NtRecordOf(p)->window;
  HWND hidden_before = NtRecordOf(form("p2", UIF_POPUP))->window;
  // Hidden before the application is, so the later show must tell it apart from the windows that
  // NtShowAppWindows hid itself.
  ShowWindow(hidden_before, SW_HIDE);
  EXPECT_EQ(NtShowAppWindows(0), 0);
  EXPECT_FALSE(IsWindowVisible(frame->window));
  EXPECT_FALSE(IsWindowVisible(popup));
  // Showing brings back what the call with 0 had hidden, the frame and p1, and leaves p2 as it
  // was.
  EXPECT_NE(NtShowAppWindows(1), 0);
  EXPECT_TRUE(IsWindowVisible(frame->window));
  EXPECT_TRUE(IsWindowVisible(popup));
  EXPECT_FALSE(IsWindowVisible(hidden_before));
}
