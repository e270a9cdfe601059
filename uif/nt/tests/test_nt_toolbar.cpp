// Tool buttons driven by the mouse under capture, their private messages and
// their painting; tool bars laid out along their side of the main frame;
// tool buttons following the commands they stand for.
#include <gtest/gtest.h>

#include <string>

#include "foundation/xarray.h"
#include "nt_fixture.h"
#include "platform/wingdi.h"
#include "uif/nt/ntargs.h"
#include "uif/nt/ntmain.h"
#include "uif/nt/nttoolbar.h"
#include "uif/uifsrc/uifclasses.h"

namespace {

// Drives tool buttons and tool bars through real windows, injected mouse input and direct
// messages, then checks the records, answers and pixels that result. NtToolTest supplies a parent
// window whose procedure counts click notifications in two globals, which SetUp clears before a
// test body runs. NtToolBarTest builds on it with a main frame, since a bar is created against the
// main widget's record. Its bars are created first, filled with buttons, optionally bound to
// commands, and then managed, which is when sizes and positions are checked. Docked bars are
// shared state outside the fixture, so both SetUp and TearDown clear them.
int g_clicks = 0;
LPARAM g_click_window = 0;

// A button reports a click as WM_COMMAND with TBTN_CLICKED in the high word of wParam and its own
// window handle in lParam. Other commands go on to DefWindowProc and are not counted, so g_clicks
// changes for completed clicks alone.
LRESULT parent_proc(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COMMAND && ((wp >> 16) & 0xFFFF) == TBTN_CLICKED) {
    g_clicks++;
    g_click_window = lp;
    return 0;
  }
  return DefWindowProc(hwnd, m, wp, lp);
}

// Common ground for the button tests: one visible parent at (10,10), a factory for buttons, and
// mouse helpers that take client coordinates.
class NtToolTest : public NtWindowTest {
 protected:
  void SetUp() override {
    NtWindowTest::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = parent_proc;
    wc.lpszClassName = "ToolTestParent";
    // Win32 takes a system colour index plus one as a class brush. The painting test relies on
    // this background, because the corners of a button are expected to show COLOR_WINDOW.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
    RegisterClassA(&wc);
    parent_ = CreateWindowExA(0, "ToolTestParent", "Parent", WS_POPUP | WS_VISIBLE, 10, 10, 300,
                              200, nullptr, nullptr, nullptr, nullptr);
    g_clicks = 0;
    g_click_window = 0;
    NtClearDockedToolBars();
  }
  void TearDown() override {
    NtClearDockedToolBars();
    NtWindowTest::TearDown();
  }
  // Returns null when the class refuses the style, so callers that try bad bits must check it.
  // `param` reaches the button as its creation parameter; bitmap buttons pass an
  // NtToolButtonBitmap there. The default size of 40 x 30 decides which points in the mouse tests
  // count as inside.
  HWND tool(DWORD style, const char* text = "Go", void* param = nullptr, int w = 40, int h = 30) {
    return CreateWindowExA(0, "ToolButton", text, WS_CHILD | WS_VISIBLE | style, 20, 20, w, h,
                           parent_, reinterpret_cast<HMENU>(static_cast<intptr_t>(77)), nullptr,
                           param);
  }
  // The button keeps a pointer to its record in its extra window bytes at offset 0, which lets the
  // tests see tracking and look, for which they send no message.
  static NtToolButtonRecord* rec(HWND b) {
    return reinterpret_cast<NtToolButtonRecord*>(GetWindowLongPtr(b, 0));
  }
  static POINT screen(HWND b, int x, int y) {
    POINT p{x, y};
    ClientToScreen(b, &p);
    return p;
  }
  // Injected input is in screen coordinates, hence the conversion. The pump has the queued input
  // handled before returning, so a test can check the button's state straight after the call.
  static void press(HWND b, int x, int y) {
    POINT p = screen(b, x, y);
    win_ui_inject_button(0, 1, p.x, p.y);
    win_driver_pump();
  }
  static void move(HWND b, int x, int y) {
    POINT p = screen(b, x, y);
    win_ui_inject_mouse_move(p.x, p.y);
    win_driver_pump();
  }
  static void release(HWND b, int x, int y) {
    POINT p = screen(b, x, y);
    win_ui_inject_button(0, 0, p.x, p.y);
    win_driver_pump();
  }
  static void click(HWND b, int x, int y) {
    press(b, x, y);
    release(b, x, y);
  }
  HWND parent_ = nullptr;
};

TEST_F(NtToolTest, ClassIsRegisteredByTheToolkitWithItsExtraWords) {
  WNDCLASSA wc{};
  ASSERT_TRUE(GetClassInfoA(NtGetInstanceHandle(), "ToolButton", &wc));
  EXPECT_EQ(wc.cbClsExtra, 12);
  EXPECT_EQ(wc.cbWndExtra, 4);
  EXPECT_EQ(wc.style, CS_OWNDC | CS_HREDRAW | CS_VREDRAW);
  EXPECT_EQ(wc.hCursor, LoadCursorA(nullptr, IDC_ARROW));
}

TEST_F(NtToolTest, CreationStylesAreCompletedOrRefused) {
  // A style needs one bit for the content and one for the behaviour. A missing half is filled in
  // with TBTN_TEXT or TBTN_PUSH: 0 becomes text and push, while TBTN_BITMAP alone gains TBTN_PUSH.
  // The values 12, 3 and 15 make creation fail with a null window.
  struct Case {
    DWORD bits;
    bool made;
    int32_t style;
  } cases[] = {
      {0, true, TBTN_TEXT | TBTN_PUSH},        {TBTN_TOGGLE, true, TBTN_TEXT | TBTN_TOGGLE},
      {TBTN_BITMAP, true, TBTN_BITMAP | TBTN_PUSH}, {12, false, 0},
      {3, false, 0},                            {15, false, 0},
  };
  for (const Case& c : cases) {
    HWND b = tool(c.bits);
    EXPECT_EQ(b != nullptr, c.made) << c.bits;
    if (b != nullptr) {
      EXPECT_EQ(SendMessage(b, TBTN_GETSTYLE, 0, 0), c.style) << c.bits;
    }
  }
  // The pens and brush are made once, by the first button.
  HWND a = tool(0), b = tool(0);
  EXPECT_NE(GetClassLongPtr(a, NT_TOOL_CLS_FRAME_PEN), 0u);
  // Both buttons must report the same brush, since it belongs to the class and not to a window.
  EXPECT_EQ(GetClassLongPtr(a, NT_TOOL_CLS_FACE_BRUSH), GetClassLongPtr(b, NT_TOOL_CLS_FACE_BRUSH));
}

TEST_F(NtToolTest, MomentaryButtonTracksTheMouseUnderCapture) {
  HWND b = tool(TBTN_PUSH);
  press(b, 10, 10);
  EXPECT_EQ(rec(b)->pressed_look, 1);
  // Capture is what lets the button hear of the moves to x = 100 below, well outside its width of
  // 40.
  EXPECT_EQ(GetCapture(), b);
  move(b, 100, 10);  // out
  EXPECT_EQ(rec(b)->pressed_look, 0);
  move(b, 10, 10);  // back in
  EXPECT_EQ(rec(b)->pressed_look, 1);
  // Leaving before the release matters: the button goes up outside, so tracking and capture must
  // end without a notification.
  move(b, 100, 100);
  release(b, 100, 100);  // let go outside: nothing
  EXPECT_EQ(g_clicks, 0);
  EXPECT_EQ(rec(b)->pressed_look, 0);
  EXPECT_EQ(rec(b)->tracking, 0);
  EXPECT_EQ(GetCapture(), nullptr);
  press(b, 10, 10);
  release(b, 10, 10);
  EXPECT_EQ(g_clicks, 1);
  EXPECT_EQ(g_click_window, reinterpret_cast<LPARAM>(b));
  EXPECT_EQ(rec(b)->pressed_look, 0);
  // A momentary button does not remember the click; its state reads 0 both during its life as a
  // push button and after a completed click.
  EXPECT_EQ(SendMessage(b, TBTN_GETSTATE, 0, 0), 0);
}

TEST_F(NtToolTest, ToggleTurnsOnAndOffWithOneClickEach) {
  HWND b = tool(TBTN_TOGGLE);
  click(b, 10, 10);
  EXPECT_EQ(g_clicks, 1);
  EXPECT_EQ(SendMessage(b, TBTN_GETSTATE, 0, 0), 1);
  // For a toggle the pressed look follows the state, so it stays 1 after the mouse button is up.
  EXPECT_EQ(rec(b)->pressed_look, 1);
  // An "on" toggle keeps its look while the mouse wanders off.
  press(b, 10, 10);
  move(b, 100, 10);
  EXPECT_EQ(rec(b)->pressed_look, 1);
  move(b, 10, 10);
  // The state flips on the release inside, not on the press: the look was still 1 after the press
  // and the moves, and goes to 0 only here.
  release(b, 10, 10);
  EXPECT_EQ(g_clicks, 2);
  EXPECT_EQ(SendMessage(b, TBTN_GETSTATE, 0, 0), 0);
  EXPECT_EQ(rec(b)->pressed_look, 0);
}

TEST_F(NtToolTest, SetStateAndSetStyle) {
  HWND push = tool(TBTN_PUSH);
  EXPECT_EQ(SendMessage(push, TBTN_SETSTATE, 1, 0), 0);
  EXPECT_EQ(SendMessage(push, TBTN_GETSTATE, 0, 0), 0);  // a momentary button has no state
  HWND toggle = tool(TBTN_TOGGLE);
  // TBTN_SETSTATE answers with the state before the call, and a nonzero value is stored as 1. So 5
  // answers 0 and reads back as 1, then 1 answers 1, and 0 answers 1 again.
  EXPECT_EQ(SendMessage(toggle, TBTN_SETSTATE, 5, 0), 0);
  EXPECT_EQ(SendMessage(toggle, TBTN_GETSTATE, 0, 0), 1);
  EXPECT_EQ(rec(toggle)->pressed_look, 1);
  EXPECT_EQ(SendMessage(toggle, TBTN_SETSTATE, 1, 0), 1);
  EXPECT_EQ(SendMessage(toggle, TBTN_SETSTATE, 0, 0), 1);
  EXPECT_EQ(rec(toggle)->pressed_look, 0);

  HBITMAP bm = CreateBitmap(8, 8, 1, 32, nullptr);
  NtToolButtonBitmap param{bm, static_cast<intptr_t>(SRCAND)};
  HWND b = tool(TBTN_BITMAP | TBTN_TOGGLE, "", &param);
  // The toggle is switched on first so that the change to a push button at the end has a state to
  // drop.
  SendMessage(b, TBTN_SETSTATE, 1, 0);
  // Contradictory bits answer 0 and leave the style as it was. An accepted change answers with the
  // old style, here TBTN_BITMAP | TBTN_TOGGLE, and takes effect at once. The rows run in order on
  // one button, so the accepted one must come last.
  struct Case {
    WPARAM bits;
    LRESULT answer;
    int32_t style_after;
  } cases[] = {
      {TBTN_PUSH | TBTN_TOGGLE, 0, TBTN_BITMAP | TBTN_TOGGLE},
      {TBTN_TEXT | TBTN_BITMAP, 0, TBTN_BITMAP | TBTN_TOGGLE},
      {TBTN_TEXT | TBTN_PUSH, TBTN_BITMAP | TBTN_TOGGLE, TBTN_TEXT | TBTN_PUSH},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SendMessage(b, TBTN_SETSTYLE, c.bits, 0), c.answer) << c.bits;
    EXPECT_EQ(SendMessage(b, TBTN_GETSTYLE, 0, 0), c.style_after) << c.bits;
  }
  // Turning the toggle into a momentary button clears both its state and its pressed look.
  EXPECT_EQ(SendMessage(b, TBTN_GETSTATE, 0, 0), 0);
  EXPECT_EQ(rec(b)->pressed_look, 0);
}

TEST_F(NtToolTest, BitmapAndTextMessages) {
  HBITMAP first = CreateBitmap(8, 8, 1, 32, nullptr);
  HBITMAP second = CreateBitmap(4, 4, 1, 32, nullptr);
  NtToolButtonBitmap param{first, static_cast<intptr_t>(SRCAND)};
  HWND b = tool(TBTN_BITMAP, "", &param);
  HBITMAP out = nullptr;
  // The return value tells whether there is a bitmap; the handle itself is written through lParam.
  // TBTN_SETBITMAP instead returns the handle it replaces.
  EXPECT_EQ(SendMessage(b, TBTN_GETBITMAP, 0, reinterpret_cast<LPARAM>(&out)), 1);
  EXPECT_EQ(out, first);
  EXPECT_EQ(SendMessage(b, TBTN_SETBITMAP, 0, reinterpret_cast<LPARAM>(second)),
            reinterpret_cast<LRESULT>(first));
  // A bitmap button answers text messages in its own way: the length is 4 although it was created
  // with empty text, and WM_SETTEXT is turned down with 0.
  EXPECT_EQ(SendMessage(b, WM_GETTEXTLENGTH, 0, 0), 4);
  EXPECT_EQ(SendMessage(b, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("ignored")), 0);

  HWND t = tool(TBTN_TEXT, "Open");
  // Text buttons answer 0 to both bitmap messages.
  EXPECT_EQ(SendMessage(t, TBTN_GETBITMAP, 0, reinterpret_cast<LPARAM>(&out)), 0);
  EXPECT_EQ(SendMessage(t, TBTN_SETBITMAP, 0, reinterpret_cast<LPARAM>(second)), 0);
  EXPECT_STREQ(rec(t)->text, "Open");
  // The record holds at most 255 characters, so a text of 300 is cut to its first 255 and not
  // refused.
  std::string longer(300, 'x');
  SendMessage(t, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(longer.c_str()));
  EXPECT_EQ(std::string(rec(t)->text), std::string(255, 'x'));
}

TEST_F(NtToolTest, PaintLeavesCornersAndShadesTheSides) {
  const int w = 40, h = 30;
  HWND b = tool(TBTN_TOGGLE, "", nullptr, w, h);
  // Forces the first painting now, so that the pixels read below are those of the button.
  UpdateWindow(b);
  HDC dc = GetDC(b);
  const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF back = GetSysColor(COLOR_WINDOW);
  // If these colours were equal, the probes could not tell a frame from the background or a shaded
  // side from the face.
  ASSERT_NE(frame, back);
  ASSERT_NE(shadow, face);
  // With 40 x 30, the raised button has its shadow at the right (x = 38) and at the bottom (y =
  // 27), and the window colour along the left and top. Pressed, the shadow moves to the left and
  // top (x = 1, y = 2) and the other two sides take the face colour. The corner pixels and the
  // frame are the same in both looks. The text is empty so that nothing covers the middle probe.
  struct Probe {
    int x, y;
    COLORREF raised, pressed;
  } probes[] = {
      {0, 0, back, back},           {w - 1, h - 1, back, back},
      {w / 2, 0, frame, frame},     {0, h / 2, frame, frame},
      {w - 2, h / 2, shadow, face}, {w / 2, h - 3, shadow, face},
      {1, h / 2, back, shadow},     {w / 2, 2, back, shadow},
      {w / 2, h / 2, face, face},
  };
  for (const Probe& p : probes)
    EXPECT_EQ(GetPixel(dc, p.x, p.y), p.raised) << "raised " << p.x << "," << p.y;
  // No pump or UpdateWindow follows, so the new look has to be on the window by the time the
  // message returns.
  SendMessage(b, TBTN_SETSTATE, 1, 0);
  for (const Probe& p : probes)
    EXPECT_EQ(GetPixel(dc, p.x, p.y), p.pressed) << "pressed " << p.x << "," << p.y;
  ReleaseDC(b, dc);
}

TEST_F(NtToolTest, BitmapIsDrawnCentredWithItsRasterOperation) {
  const int w = 40, h = 30;
  // SRCAND with all-zero pixels gives black whatever lies beneath, so the bitmap's exact extent
  // can be read off against the face.
  std::vector<uint32_t> black(64, 0);
  HBITMAP bm = CreateBitmap(8, 8, 1, 32, black.data());
  NtToolButtonBitmap param{bm, static_cast<intptr_t>(SRCAND)};
  HWND b = tool(TBTN_BITMAP | TBTN_TOGGLE, "", &param, w, h);
  UpdateWindow(b);
  HDC dc = GetDC(b);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // Raised: face (3,3)-(37,27), 34 x 24; the bitmap at 3 + 13, 3 + 8.
  struct Probe {
    int x, y;
    COLORREF colour;
  } raised[] = {{16, 11, RGB(0, 0, 0)}, {23, 18, RGB(0, 0, 0)}, {15, 11, face}, {24, 18, face},
                {16, 10, face}, {16, 19, face}};
  for (const Probe& p : raised) EXPECT_EQ(GetPixel(dc, p.x, p.y), p.colour) << p.x << "," << p.y;
  // Pressed: the face is (4,4)-(39,29), 35 x 25; the bitmap at 4 + 14, 4 + 9.
  SendMessage(b, TBTN_SETSTATE, 1, 0);
  // Here the spare space is odd: 35 - 8 = 27 and 25 - 8 = 17, and the halves are rounded up to 14
  // and 9. The probe at x = 17 would be black if they were rounded down.
  Probe pressed[] = {{18, 13, RGB(0, 0, 0)}, {25, 20, RGB(0, 0, 0)}, {17, 13, face}, {18, 12, face}};
  for (const Probe& p : pressed) EXPECT_EQ(GetPixel(dc, p.x, p.y), p.colour) << p.x << "," << p.y;
  ReleaseDC(b, dc);
}

// ---- tool bars ----

class NtToolBarTest : public NtToolTest {
 protected:
  void SetUp() override {
    NtToolTest::SetUp();
    uifComponent* main = component(nullptr, "main", UIF_MAIN);
    NtWidget* m = record(main, NT_KIND_MAIN_FRAME);
    m->window = CreateWindowExA(0, "UifGenericWindowClass", "Main", WS_POPUP | WS_VISIBLE, 0, 0,
                                400, 300, nullptr, nullptr, nullptr, nullptr);
    // Has to be in place before bars are made or laid out, because the toolkit reaches the main
    // frame through this widget.
    NtSetMainWidget(m);
    main_ = main;
  }
  // A tool bar on `side` with buttons of the sizes given; 0 x 0 is a
  // Separator.
  uifComponent* bar(int32_t side, std::vector<std::pair<int, int>> sizes) {
    uifComponent* c = component(main_, "bar", UIF_TOOL_BAR);
    auto* d = static_cast<uifToolBarData*>(getmem(sizeof(uifToolBarData)));
    // The side travels in the class data, not as an argument, so it must be set before
    // NtCreateToolBar runs.
    d->dock_side = side;
    c->class_data = d;
    c->widget = static_cast<uifWidgetRecord*>(getmem(sizeof(uifWidgetRecord)));
    c->widget->handle = NtCreateToolBar(NtRecordOf(main_), "bar", c, nullptr, 0);
    // Teardown order matters: the toolkit's own destroy still gets the component with its class
    // data, and only then are the item array and the data released. Clearing class_data keeps a
    // stale pointer from being left behind.
    c->widget->destroy = [](void* h, uifComponent* comp) {
      NtDestroyToolBar(h, comp);
      auto* data = static_cast<uifToolBarData*>(comp->class_data);
      if (data->items != nullptr) XAR_FREE(&data->items);
      rlsmem(data);
      comp->class_data = nullptr;
      return 1;
    };
    int i = 0;
    for (auto [w, h] : sizes) {
      std::string name = "b" + std::to_string(i++);
      if (w == 0) {
        // A separator is a bare component without a widget record, yet it uses up a name and a
        // place among the children.
        component(c, name.c_str(), UIF_SEPARATOR);
        continue;
      }
      tool_button(c, name.c_str(), w, h);
    }
    return c;
  }
  // A tool button is two windows: a generic outer one, child of the bar, and the ToolButton
  // control filling it. The size is also stored in the record.
  uifComponent* tool_button(uifComponent* bar, const char* name, int w, int h) {
    uifComponent* b = component(bar, name, UIF_PUSH_BUTTON);
    NtWidget* r = record(b);
    r->tool_button = 1;
    r->width = w;
    r->height = h;
    r->window = CreateWindowExA(0, "UifGenericWindowClass", "", WS_CHILD | WS_VISIBLE, 0, 0, w, h,
                                NtRecordOf(bar)->window, nullptr, nullptr, nullptr);
    r->control = CreateWindowExA(0, "ToolButton", name, WS_CHILD | WS_VISIBLE, 0, 0, w, h,
                                 r->window, reinterpret_cast<HMENU>(static_cast<intptr_t>(r->id)),
                                 nullptr, nullptr);
    return b;
  }
  static void bind(uifComponent* bar, uifComponent* button, uifComponent* target,
                   uifToolCommand* command) {
    command->target = target;
    uifToolItem item{button, 0, 1, command};
    auto* d = static_cast<uifToolBarData*>(bar->class_data);
    // Takes the address of the items pointer, so the first binding can create the array and later
    // ones extend it.
    xar_alloc_or_append(&d->items, 1, sizeof item, 4, &item);
  }
  uifComponent* main_ = nullptr;
};

TEST_F(NtToolBarTest, RowAndColumnSizesFollowTheButtonsAndSeparators) {
  // The separator takes 10 along the bar. In a row the width is 30 + 10 + 40 = 80 and the second
  // button starts at 40; in a column the height is 24 + 10 + 24 = 58 and it starts at y = 34.
  // Across the bar the largest button decides: 24 high or 40 wide.
  struct Case {
    int32_t side;
    int32_t width, height, second_x, second_y;
  } cases[] = {
      {NT_DOCK_TOP, 80, 24, 40, 0},
      {NT_DOCK_BOTTOM, 80, 24, 40, 0},
      {NT_DOCK_LEFT, 40, 58, 0, 34},
      {NT_DOCK_RIGHT, 40, 58, 0, 34},
  };
  for (const Case& c : cases) {
    uifComponent* b = bar(c.side, {{30, 24}, {0, 0}, {40, 24}});
    NtWidget* r = NtRecordOf(b);
    // Creating the bar has already docked it on its side, before it is managed.
    EXPECT_EQ(NtGetDockedToolBar(c.side), r);
    EXPECT_EQ(NtManageToolBar(r, c.side), 1);
    EXPECT_EQ(r->width, c.width) << c.side;
    EXPECT_EQ(r->height, c.height) << c.side;
    EXPECT_EQ(r->busy, 1);
    NtWidget* second = NtRecordOf(b->children[2]);
    EXPECT_EQ(second->x, c.second_x) << c.side;
    EXPECT_EQ(second->y, c.second_y) << c.side;
    RECT wr{};
    GetClientRect(r->window, &wr);
    EXPECT_EQ(wr.right, c.width);
    EXPECT_EQ(wr.bottom, c.height);
    // The list holds the widgets laid out, so the separator is not in it and its size is 2, not 3.
    auto* list = reinterpret_cast<std::vector<NtWidget*>*>(r->class_words[NT_CW_TOOL_LIST]);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size(), 2u);
    // Laid out already: nothing to do. Unmanaged and managed again, the
    // earlier list is released.
    EXPECT_EQ(NtManageToolBar(r, c.side), 1);
    EXPECT_EQ(NtUnmanageToolBar(r, c.side), 1);
    EXPECT_EQ(r->busy, 0);
    EXPECT_FALSE(IsWindowVisible(r->window));
    EXPECT_EQ(NtManageToolBar(r, c.side), 1);
    EXPECT_EQ(r->busy, 1);
  }
}

TEST_F(NtToolBarTest, SideOutsideTheFourMakesNoBar) {
  uifComponent* c = component(main_, "odd", UIF_TOOL_BAR);
  auto* d = static_cast<uifToolBarData*>(getmem(sizeof(uifToolBarData)));
  d->dock_side = 35;
  c->class_data = d;
  EXPECT_EQ(NtCreateToolBar(NtRecordOf(main_), "odd", c, nullptr, 0), nullptr);
  // Creation failed and no widget with a destroy hook was attached, so the test releases the data
  // itself.
  rlsmem(d);
  c->class_data = nullptr;
}

TEST_F(NtToolBarTest, CommandStateIsMirroredOnItsToolButtons) {
  uifComponent* b = bar(NT_DOCK_TOP, {{30, 24}, {30, 24}});
  uifComponent* check_button = b->children[0];
  uifComponent* radio_button = b->children[1];
  // The commands are items of a menu: a cascade's popup holds them.
  uifComponent* cascade = component(main_, "options", UIF_CASCADE_BUTTON);
  NtWidget* cr = record(cascade, NT_KIND_CASCADE);
  HMENU popup = CreatePopupMenu();
  cr->control = popup;
  uifComponent* check = component(cascade, "wrap", UIF_CHECK_BUTTON);
  NtWidget* kr = record(check, NT_KIND_MENU_ITEM);
  AppendMenu(popup, MF_STRING, static_cast<UINT_PTR>(kr->id), "&Wrap");
  uifComponent* radio = component(cascade, "mode", UIF_RADIO_BUTTON);
  NtWidget* rr = record(radio, NT_KIND_MENU_ITEM);
  // Checked from the start, unlike the item above, so the first layout has one command on and one
  // off to mirror.
  AppendMenu(popup, MF_STRING | MF_CHECKED, static_cast<UINT_PTR>(rr->id), "&Mode");
  uifToolCommand check_command{}, radio_command{};
  bind(b, check_button, check, &check_command);
  bind(b, radio_button, radio, &radio_command);

  NtManageToolBar(NtRecordOf(b), NT_DOCK_TOP);
  HWND check_tool = static_cast<HWND>(NtRecordOf(check_button)->control);
  HWND radio_tool = static_cast<HWND>(NtRecordOf(radio_button)->control);
  // Bound to toggles: both became toggles; the radio command is on.
  EXPECT_EQ(SendMessage(check_tool, TBTN_GETSTYLE, 0, 0) & TBTN_TOGGLE, TBTN_TOGGLE);
  EXPECT_EQ(SendMessage(check_tool, TBTN_GETSTATE, 0, 0), 0);
  EXPECT_EQ(SendMessage(radio_tool, TBTN_GETSTATE, 0, 0), 1);

  // The check item set from the menu side: the tool button follows, and back.
  uifAttribute on{NT_ATTR_SET_STATE, 1, 0};
  Nt_standard_modify(check, kr, &on, 1);
  EXPECT_EQ(GetMenuState(popup, static_cast<UINT>(kr->id), MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  EXPECT_EQ(SendMessage(check_tool, TBTN_GETSTATE, 0, 0), 1);
  uifAttribute off{NT_ATTR_SET_STATE, 0, 0};
  Nt_standard_modify(check, kr, &off, 1);
  EXPECT_EQ(SendMessage(check_tool, TBTN_GETSTATE, 0, 0), 0);

  // The main frame shows the bars it lays out.
  ShowWindow(NtRecordOf(b)->window, SW_SHOW);
  // A click on the radio's tool button turns it off; the command being on
  // puts it back on, and the click is not to be dispatched.
  click(radio_tool, 5, 5);
  // The mouse treats it as an ordinary toggle, so it is now off while the menu item is still
  // checked.
  EXPECT_EQ(SendMessage(radio_tool, TBTN_GETSTATE, 0, 0), 0);
  EXPECT_EQ(NtToolButtonKeepRadioOn(NtRecordOf(radio_button)), 1);
  EXPECT_EQ(SendMessage(radio_tool, TBTN_GETSTATE, 0, 0), 1);
  EXPECT_EQ(NtToolButtonKeepRadioOn(NtRecordOf(check_button)), 0);
  // With the command itself off there is nothing to restore, and the answer 0 lets the click go
  // ahead.
  CheckMenuItem(popup, static_cast<UINT>(rr->id), MF_BYCOMMAND | MF_UNCHECKED);
  EXPECT_EQ(NtToolButtonKeepRadioOn(NtRecordOf(radio_button)), 0);
  DestroyMenu(popup);
}

}  // namespace
