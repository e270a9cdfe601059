// The looks of the standard controls read back from their surfaces as
// regions and colours: edges, marks, focus, greyed text and the parent's
// brush behind. Text is only checked as ink inside the box the font's
// metrics give, never as a picture.
#include <string>
#include <vector>

#include "compose.h"
#include "platform/uidriver.h"
#include "platform/winctl.h"
#include "platform/wingdi.h"
#include "ui_support.h"

namespace {

// A colour set apart from the system colours these tests compare with, so a pixel of it shows that
// the control painted with the brush its parent answered.
constexpr COLORREF kParentBrush = RGB(200, 30, 40);

// Holds one visible parent window, and make() creates each control under test as its child, so the
// parent is the window asked for colours. A test puts the control into a state, invalidates it
// where the look must be redrawn, pumps, and then reads pixels with at() and ink(). Both use
// client coordinates, so the expected numbers follow from the size given to make() and not from
// where the control stands.
class LooksTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    brush_ = CreateSolidBrush(kParentBrush);
    parent_ = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 600, 500});
    ASSERT_NE(parent_, nullptr);
    // Returning true makes *answer the result of the message, and false leaves the message to its
    // usual handling. The test on answer_colour_ keeps the parent silent until a test asks for the
    // coloured brush.
    ui_reaction() = [this](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT* answer) {
      if (hwnd != parent_ || !answer_colour_) return false;
      // The WM_CTLCOLOR messages have consecutive values from MSGBOX to STATIC, so one range check
      // covers edits, list boxes, buttons, scroll bars and statics alike.
      if (message < WM_CTLCOLORMSGBOX || message > WM_CTLCOLORSTATIC) return false;
      *answer = reinterpret_cast<LRESULT>(brush_);
      return true;
    };
  }
  // The reaction captures this and hands out brush_, so it is cleared before the brush is deleted.
  // In the other order a late colour request could be answered with a dead handle.
  void TearDown() override {
    ui_reaction() = nullptr;
    DeleteObject(brush_);
    UiTest::TearDown();
  }

  // Takes the rectangle as edges in the parent's client area and turns it into a position and a
  // size. The default {10, 10, 110, 40} gives a control of 100 by 30, whose pixels run from 0 to
  // 99 and from 0 to 29. The pump lets the first paint happen before the caller reads a pixel.
  HWND make(const char* cls, DWORD style, const char* text, RECT r = {10, 10, 110, 40}) {
    HWND hwnd = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, parent_,
                                reinterpret_cast<HMENU>(7), nullptr, nullptr);
    pump();
    return hwnd;
  }

  // The colour of one client pixel of a window.
  static COLORREF at(HWND hwnd, int x, int y) {
    HDC dc = GetDC(hwnd);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    return c;
  }
  // The box of the pixels of colour `c` inside `area` (empty when none).
  static RECT ink(HWND hwnd, RECT area, COLORREF c) {
    // The box starts inside out, so the first match sets all four edges. In the area {5, 5, 95,
    // 25} a single match at (40, 10) gives {40, 10, 41, 11}, because right and bottom are
    // exclusive. With no match left stays 95 and right 5, which the check after the loop turns
    // into the zero rectangle.
    RECT box = {area.right, area.bottom, area.left, area.top};
    HDC dc = GetDC(hwnd);
    for (int y = area.top; y < area.bottom; y++) {
      for (int x = area.left; x < area.right; x++) {
        if (GetPixel(dc, x, y) != c) continue;
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
    }
    ReleaseDC(hwnd, dc);
    if (box.left >= box.right) box = {0, 0, 0, 0};
    return box;
  }
  static bool empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
  // Edges may coincide. An empty inner rectangle gets no special treatment, so callers check
  // empty() separately.
  static bool within(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
  }
  // The box a centred single line of `text` takes in a client area.
  static RECT centred(HWND hwnd, const char* text) {
    HDC dc = GetDC(hwnd);
    SIZE size = {0, 0};
    GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &size);
    ReleaseDC(hwnd, dc);
    RECT c;
    GetClientRect(hwnd, &c);
    // Integer division drops half a pixel when the spare room is odd, and the returned box is 2
    // pixels wider on each side to allow for that. For a client width of 100 and a text 17 wide,
    // left is 41 and the box runs from 39 to 60.
    const LONG left = (c.right - size.cx) / 2, top = (c.bottom - size.cy) / 2;
    return {left - 2, top - 2, left + size.cx + 2, top + size.cy + 2};
  }

  HWND parent_ = nullptr;
  HBRUSH brush_ = nullptr;
  // Tests that expect the parent's brush set this before make(), so that the very first paint
  // already gets the brush.
  bool answer_colour_ = false;
};

COLORREF sys(int index) { return GetSysColor(index); }

// One button goes through four states in turn, so each pass has to set the style, the pressed
// state and the focus again; otherwise the previous case would leak into the next.
TEST_F(LooksTest, PushButtonEdgesDefaultFramePressAndFocus) {
  HWND b = make("Button", BS_PUSHBUTTON, "OK");
  // The focus rectangle's place: 3 pixels in from each edge of the 100 by 30 button.
  const RECT inner = {3, 3, 97, 27};
  struct Case {
    const char* what;
    WPARAM style;
    bool pressed, focused;
    // Expected at the corner pixels (0, 0) and (99, 29), and at (1, 1) one pixel further in. The
    // default button has the window frame colour at both corners, and its highlight edge moves in
    // to (1, 1).
    COLORREF top_left, bottom_right, second_top_left;
  } cases[] = {
      {"normal", BS_PUSHBUTTON, false, false, sys(COLOR_BTNHIGHLIGHT), sys(COLOR_3DDKSHADOW),
       sys(COLOR_3DLIGHT)},
      {"default", BS_DEFPUSHBUTTON, false, false, sys(COLOR_WINDOWFRAME), sys(COLOR_WINDOWFRAME),
       sys(COLOR_BTNHIGHLIGHT)},
      {"pressed", BS_PUSHBUTTON, true, false, sys(COLOR_BTNSHADOW), sys(COLOR_BTNSHADOW),
       sys(COLOR_BTNFACE)},
      {"focused", BS_PUSHBUTTON, false, true, sys(COLOR_BTNHIGHLIGHT), sys(COLOR_3DDKSHADOW),
       sys(COLOR_3DLIGHT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SendMessageA(b, BM_SETSTYLE, c.style, 1);
    // BM_SETSTATE gives the pressed look without a mouse press, so no capture or click
    // notification is involved.
    SendMessageA(b, BM_SETSTATE, c.pressed ? 1 : 0, 0);
    if (c.focused) SetFocus(b); else SetFocus(parent_);
    InvalidateRect(b, nullptr, 1);
    pump();
    EXPECT_EQ(at(b, 0, 0), c.top_left);
    EXPECT_EQ(at(b, 99, 29), c.bottom_right);
    EXPECT_EQ(at(b, 1, 1), c.second_top_left);
    EXPECT_EQ(at(b, 50, 5), sys(COLOR_BTNFACE));  // the face, not the parent's brush
    RECT text = centred(b, "OK");
    // A pressed button moves its label one pixel right and down, so the permitted box moves with
    // it.
    if (c.pressed) OffsetRect(&text, 1, 1);
    // The area begins at 5 to stay clear of the focus rectangle, which lies at 3 and is drawn in
    // the same text colour. Starting at 3 would count its dots as label ink when focused.
    const RECT got = ink(b, {5, 5, 95, 25}, sys(COLOR_BTNTEXT));
    EXPECT_FALSE(empty(got));
    EXPECT_TRUE(within(got, text)) << got.left << "," << got.top << "," << got.right << ","
                                   << got.bottom;
    // The focus rectangle is dotted, every other pixel, only when focused.
    EXPECT_EQ(at(b, inner.left, inner.top) == sys(COLOR_BTNTEXT), c.focused);
    // The neighbouring pixel keeps the face colour in all four cases, so a solid frame in place of
    // the dotted one would fail here.
    EXPECT_EQ(at(b, inner.left + 1, inner.top), sys(COLOR_BTNFACE));
  }
}

TEST_F(LooksTest, DisabledTextIsGreyOverAWhiteOffset) {
  HWND b = make("Button", BS_PUSHBUTTON | WS_DISABLED, "Greyed");
  // Starting 3 pixels in leaves out the button's own edge, which is drawn in the highlight colour
  // too and would otherwise be counted as part of the white text.
  const RECT area = {3, 3, 97, 27};
  EXPECT_TRUE(empty(ink(b, area, sys(COLOR_BTNTEXT))));
  const RECT grey = ink(b, area, sys(COLOR_GRAYTEXT));
  const RECT white = ink(b, area, sys(COLOR_BTNHIGHLIGHT));
  ASSERT_FALSE(empty(grey));
  ASSERT_FALSE(empty(white));
  // Only the right and bottom edges are compared. The white copy sticks out there by one pixel
  // where the grey has no ink, while on the left and top the grey may cover it.
  EXPECT_EQ(white.right, grey.right + 1);
  EXPECT_EQ(white.bottom, grey.bottom + 1);
}

TEST_F(LooksTest, CheckAndRadioMarksOnTheParentsBrush) {
  answer_colour_ = true;
  struct Case {
    DWORD style;
    WPARAM check;
    bool ink_in_mark;
  } cases[] = {
      {BS_CHECKBOX, BST_UNCHECKED, false},  {BS_CHECKBOX, BST_CHECKED, true},
      {BS_AUTOCHECKBOX, BST_CHECKED, true}, {BS_RADIOBUTTON, BST_UNCHECKED, false},
      {BS_RADIOBUTTON, BST_CHECKED, true},  {BS_AUTORADIOBUTTON, BST_CHECKED, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.style) + "/" + std::to_string(c.check));
    // The control is 120 by 21, and 21 less the mark's 13 leaves 8, so the mark has exactly 4 rows
    // above and below it with no rounding.
    HWND b = make("Button", c.style, "Choice", {10, 10, 130, 31});
    // The state is set by message and not by a click, so the automatic and the plain styles are
    // drawn from the same kind of input.
    SendMessageA(b, BM_SETCHECK, c.check, 0);
    pump();
    // The mark is 13 pixels square at the left, centred: rows 4..16.
    const RECT mark = {4, 7, 9, 13};
    EXPECT_EQ(!empty(ink(b, mark, sys(COLOR_WINDOWTEXT))), c.ink_in_mark);
    EXPECT_EQ(at(b, 3, 7), sys(COLOR_WINDOW));  // inside the mark, clear of any dot or tick
    EXPECT_EQ(at(b, 119, 2), kParentBrush);     // behind the text
    EXPECT_EQ(at(b, 14, 10), kParentBrush);     // between mark and text
    // Starts at column 17, right of the mark in columns 0 to 12. Where the window text and button
    // text colours are equal, a tick or dot would otherwise pass for label ink.
    const RECT text = ink(b, {17, 0, 120, 21}, sys(COLOR_BTNTEXT));
    EXPECT_FALSE(empty(text));
    // The next case creates its button at the same place, so this one must be gone or the two
    // would overlap.
    DestroyWindow(b);
  }
}

TEST_F(LooksTest, StaticTextBlackRectangleAndBrush) {
  answer_colour_ = true;
  HWND rect = make("Static", SS_BLACKRECT, "", {10, 10, 50, 30});
  // No pixel of the parent's brush may remain in the 40 by 20 area, and the two opposite corners
  // below show that the fill reaches the edges.
  EXPECT_TRUE(empty(ink(rect, {0, 0, 40, 20}, kParentBrush)));
  EXPECT_EQ(at(rect, 0, 0), sys(COLOR_WINDOWFRAME));
  EXPECT_EQ(at(rect, 39, 19), sys(COLOR_WINDOWFRAME));
  struct Case {
    DWORD style;
    // Whether the ink touches the left or the right edge. Centred text must do neither, which is
    // why both are false for SS_CENTER.
    bool at_left, at_right;
  } cases[] = {{SS_LEFT, true, false}, {SS_RIGHT, false, true}, {SS_CENTER, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    HWND s = make("Static", c.style, "Label", {10, 40, 210, 70});
    HDC dc = GetDC(s);
    SIZE size = {0, 0};
    GetTextExtentPoint32A(dc, "Label", 5, &size);
    ReleaseDC(s, dc);
    const RECT got = ink(s, {0, 0, 200, 30}, sys(COLOR_WINDOWTEXT));
    ASSERT_FALSE(empty(got));
    EXPECT_LE(got.right - got.left, size.cx);
    // The control is 30 high, so ink that ends within one text height of the top means that the
    // line is set at the top and not centred vertically.
    EXPECT_LE(got.bottom, size.cy);
    // Glyphs may start a little inside their cell, so up to 2 blank columns are accepted. On the
    // right the exclusive edge must be at least 198 of 200.
    EXPECT_EQ(got.left < 3, c.at_left);
    EXPECT_EQ(got.right > 197, c.at_right);
    EXPECT_EQ(at(s, 100, 28), kParentBrush);
    DestroyWindow(s);
  }
}

TEST_F(LooksTest, StaticIconIsDrawnAtTheCorner) {
  HWND s = make("Static", SS_ICON, "", {10, 10, 60, 60});
  // The background is read from the control before it has an icon, so the test need not know its
  // colour. The point (16, 16) is the middle of the later icon.
  const COLORREF before = at(s, 16, 16);
  SendMessageA(s, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, IDI_HAND)), 0);
  pump();
  EXPECT_NE(at(s, 16, 16), before);
  EXPECT_EQ(at(s, 45, 45), before);  // beyond the 32 x 32 icon
}

TEST_F(LooksTest, EditSelectionAndCaretOnlyWhileFocused) {
  answer_colour_ = true;
  HWND e = make("Edit", ES_AUTOHSCROLL, "Hello world", {10, 10, 210, 40});
  HDC dc = GetDC(e);
  SIZE hello = {0, 0};
  GetTextExtentPoint32A(dc, "Hello", 5, &hello);
  ReleaseDC(e, dc);
  // Selects "Hello" with the anchor at 0 and the moving end at 5. The selection stays set through
  // the three cases, and only its display depends on the focus.
  SendMessageA(e, EM_SETSEL, 0, 5);
  const RECT all = {0, 0, 200, 30};
  struct Case {
    const char* what;
    bool focused, enabled;
  } cases[] = {{"focused", true, true}, {"unfocused", false, true}, {"disabled", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Enabling comes before the focus change, because a disabled window can't take the focus.
    EnableWindow(e, c.enabled);
    SetFocus(c.focused ? e : parent_);
    InvalidateRect(e, nullptr, 1);
    pump();
    const RECT selected = ink(e, all, sys(COLOR_HIGHLIGHT));
    EXPECT_EQ(!empty(selected), c.focused);
    if (c.focused) {
      // The highlight begins at column 0 and is exactly as wide and high as the measured "Hello",
      // so the edit adds no margin of its own.
      EXPECT_EQ(selected.left, 0);
      EXPECT_EQ(selected.right, hello.cx);
      EXPECT_EQ(selected.bottom - selected.top, hello.cy);
      // The caret stands at the selection's moving end, a steady bar.
      EXPECT_EQ(at(e, hello.cx, 0), sys(COLOR_WINDOWTEXT));
      EXPECT_EQ(at(e, hello.cx, hello.cy - 1), sys(COLOR_WINDOWTEXT));
    }
    // Begins one column after the end of "Hello" to step over the caret, a bar in the window text
    // colour that would otherwise count as text.
    const RECT text = ink(e, {hello.cx + 1, 0, 200, 30}, sys(COLOR_WINDOWTEXT));
    EXPECT_EQ(!empty(text), c.enabled);
    // Disabled text changes colour as a whole: grey ink appears exactly when the window text
    // colour is gone.
    EXPECT_EQ(!empty(ink(e, all, sys(COLOR_GRAYTEXT))), !c.enabled);
    EXPECT_EQ(at(e, 190, 25), kParentBrush);
  }
}

TEST_F(LooksTest, WrappedEditDrawsEachShownLineOnItsRow) {
  // The probe exists just to measure text in an edit's device context, since the wrapping edit's
  // width has to be known before it is created.
  HWND probe = make("Edit", ES_AUTOHSCROLL, "", {10, 10, 210, 40});
  HDC dc = GetDC(probe);
  SIZE first = {0, 0}, second = {0, 0};
  GetTextExtentPoint32A(dc, "aaa bbb ", 8, &first);
  GetTextExtentPoint32A(dc, "ccc", 3, &second);
  ReleaseDC(probe, dc);
  DestroyWindow(probe);
  // One pixel wider than "aaa bbb " with its trailing space, so those two words fit and "ccc" has
  // to wrap. Without ES_AUTOHSCROLL the multiline edit wraps at its width.
  const int wide = static_cast<int>(first.cx) + 1;
  HWND e = make("Edit", ES_MULTILINE, "aaa bbb ccc", {10, 10, 10 + wide, 110});
  const int h = static_cast<int>(first.cy);
  // Rows are one text height apart, so each is searched in its own band: 0 to h for the first and
  // h to 2h for the second.
  const RECT row1 = ink(e, {0, 0, wide, h}, sys(COLOR_WINDOWTEXT));
  const RECT row2 = ink(e, {0, h, wide, 2 * h}, sys(COLOR_WINDOWTEXT));
  EXPECT_FALSE(empty(row1));
  EXPECT_FALSE(empty(row2));
  EXPECT_LE(row2.right, second.cx);  // only "ccc" on the second row
  // From the third band down to the bottom at 100 there must be no ink, so the text takes exactly
  // two rows.
  EXPECT_TRUE(empty(ink(e, {0, 2 * h, wide, 100}, sys(COLOR_WINDOWTEXT))));
}

TEST_F(LooksTest, PasswordEditShowsStarsOfTheSameCount) {
  // An ordinary edit holding three stars is the reference. Both edits are 200 by 30, so their
  // client coordinates can be compared directly. Showing "abc", or another number of stars, would
  // be expected to move the right edge.
  HWND plain = make("Edit", ES_AUTOHSCROLL, "***", {10, 10, 210, 40});
  HWND secret = make("Edit", ES_AUTOHSCROLL | ES_PASSWORD, "abc", {10, 50, 210, 80});
  const RECT all = {0, 0, 200, 30};
  const RECT a = ink(plain, all, sys(COLOR_WINDOWTEXT));
  const RECT b = ink(secret, all, sys(COLOR_WINDOWTEXT));
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.right, b.right);
  EXPECT_EQ(a.bottom, b.bottom);
}

TEST_F(LooksTest, ListBoxRowsSelectionAndFocusedCaret) {
  answer_colour_ = true;
  HWND l = make("ListBox", LBS_NOTIFY, "", {10, 10, 160, 210});
  for (const char* text : {"one", "two", "three"}) {
    SendMessageA(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  // The row height is asked of the list and not assumed, and the bands below are multiples of it:
  // row n covers n * row up to (n + 1) * row.
  const int row = static_cast<int>(SendMessageA(l, LB_GETITEMHEIGHT, 0, 0));
  ASSERT_GT(row, 0);
  // Selects "two", which is the second row because the list is created without sorting. The caret
  // goes to the same row, as the focus check at the end of the loop needs.
  SendMessageA(l, LB_SETCURSEL, 1, 0);
  RECT client;
  GetClientRect(l, &client);
  struct Case {
    const char* what;
    bool focused;
  } cases[] = {{"unfocused", false}, {"focused", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFocus(c.focused ? l : parent_);
    InvalidateRect(l, nullptr, 1);
    pump();
    const RECT selected = ink(l, client, sys(COLOR_HIGHLIGHT));
    ASSERT_FALSE(empty(selected));
    // A list keeps its selection lit without the focus, unlike the edit. The bounds hold when
    // focused too, since the dotted frame leaves every other pixel of the row's edge in the
    // highlight colour.
    EXPECT_EQ(selected.top, row);
    EXPECT_EQ(selected.bottom, 2 * row);
    EXPECT_FALSE(empty(ink(l, {0, row, client.right, 2 * row}, sys(COLOR_HIGHLIGHTTEXT))));
    // Text of the other rows, and the parent's brush below the last one.
    EXPECT_FALSE(empty(ink(l, {0, 0, client.right, row}, sys(COLOR_WINDOWTEXT))));
    EXPECT_FALSE(empty(ink(l, {0, 2 * row, client.right, 3 * row}, sys(COLOR_WINDOWTEXT))));
    // Text below the third row would mean that rows are drawn beyond the last item.
    EXPECT_TRUE(empty(ink(l, {0, 3 * row, client.right, client.bottom}, sys(COLOR_WINDOWTEXT))));
    EXPECT_EQ(at(l, 5, 3 * row + 2), kParentBrush);
    // The focus rectangle's corner on the caret's row.
    EXPECT_EQ(at(l, 0, row) != sys(COLOR_HIGHLIGHT), c.focused);
  }
}

TEST_F(LooksTest, ComboBoxFieldArrowAndDropList) {
  answer_colour_ = true;
  HWND c = make("ComboBox", CBS_DROPDOWNLIST, "", {10, 10, 160, 160});
  for (const char* text : {"red", "green"}) {
    SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  SendMessageA(c, CB_SETCURSEL, 1, 0);
  RECT client;
  GetClientRect(c, &client);
  // The arrow button is as wide as a vertical scroll bar, and the rest of the client area is the
  // field.
  const int arrow = GetSystemMetrics(SM_CXVSCROLL);
  const RECT button = {client.right - arrow, 0, client.right, client.bottom};
  const RECT field = {0, 0, client.right - arrow, client.bottom};
  struct Case {
    const char* what;
    bool focused;
  } cases[] = {{"unfocused", false}, {"focused", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetFocus(k.focused ? c : parent_);
    InvalidateRect(c, nullptr, 1);
    pump();
    EXPECT_EQ(at(c, button.left, 0), sys(COLOR_BTNHIGHLIGHT));
    // The search is 2 pixels inside the button so that its edges can't widen the arrow's box.
    const RECT tip = ink(c, {button.left + 2, 2, button.right - 2, client.bottom - 2},
                         sys(COLOR_BTNTEXT));
    ASSERT_FALSE(empty(tip));
    EXPECT_EQ(tip.right - tip.left, 7);  // the triangle's widest row
    // Rows of 7, 5, 3 and 1 pixels make the 4 rows of the triangle.
    EXPECT_EQ(tip.bottom - tip.top, 4);
    EXPECT_EQ(!empty(ink(c, field, sys(COLOR_HIGHLIGHT))), k.focused);
    const COLORREF text = k.focused ? sys(COLOR_HIGHLIGHTTEXT) : sys(COLOR_WINDOWTEXT);
    EXPECT_FALSE(empty(ink(c, {3, 2, field.right - 2, client.bottom - 2}, text)));
    // A focused field is filled with the highlight, so the parent's brush can be seen behind the
    // text only without the focus.
    if (!k.focused) {
      EXPECT_EQ(at(c, field.right - 3, client.bottom / 2), kParentBrush);
    }
  }
  SendMessageA(c, CB_SHOWDROPDOWN, 1, 0);
  pump();
  // The open list is looked up as a top-level window by its class, since it isn't a child of the
  // combo box.
  HWND list = win_driver_find(nullptr, "ComboLBox", nullptr);
  ASSERT_NE(list, nullptr);
  RECT lr;
  GetClientRect(list, &lr);
  const int row = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
  EXPECT_EQ(at(list, 0, 0), sys(COLOR_WINDOWFRAME));
  EXPECT_FALSE(empty(ink(list, {1, 1, lr.right - 1, row}, sys(COLOR_WINDOWTEXT))));
  // The second row holds "green", the current selection, and is lit as soon as the list opens. Row
  // 0 above it is in the ordinary text colour.
  EXPECT_FALSE(empty(ink(list, {1, row, lr.right - 1, 2 * row}, sys(COLOR_HIGHLIGHT))));
  // The open list is on top of the parent in the screen image.
  POINT p = {lr.right / 2, row + row / 2};
  ClientToScreen(list, &p);
  // The composed screen holds surface pixels and not COLORREFs, so the expected colour is
  // converted first. The point is in the middle of the second row and has to be clear of the word
  // itself.
  EXPECT_EQ(ui_surface_get(ui_compose_screen(nullptr), p.x, p.y),
            ui_pixel_from_colorref(sys(COLOR_HIGHLIGHT)));
}

TEST_F(LooksTest, ScrollBarArrowsThumbAndTrough) {
  answer_colour_ = true;
  HWND bar = make("ScrollBar", SBS_VERT, "", {10, 10, 26, 210});
  SetScrollRange(bar, SB_CTL, 0, 100, 1);
  const int arrow = GetSystemMetrics(SM_CYVSCROLL);
  const int thumb = GetSystemMetrics(SM_CYVTHUMB);
  struct Case {
    const char* what;
    int position;
    bool enabled;
    // Row of the thumb's top edge. At position 0 it touches the upper arrow, and at 100 it ends
    // where the lower arrow begins: with both metrics at 16 in the 200 high bar, that is 16 and
    // 168.
    int thumb_at;  // -1: no thumb
  } cases[] = {{"top", 0, true, arrow},
               {"bottom", 100, true, 200 - arrow - thumb},
               {"disabled", 50, false, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EnableWindow(bar, c.enabled);
    SetScrollPos(bar, SB_CTL, c.position, 1);
    InvalidateRect(bar, nullptr, 1);
    pump();
    // A disabled bar keeps its arrows but draws them grey, so the same two areas are searched for
    // another colour.
    const COLORREF mark = c.enabled ? sys(COLOR_BTNTEXT) : sys(COLOR_GRAYTEXT);
    EXPECT_FALSE(empty(ink(bar, {2, 2, 14, arrow - 2}, mark)));            // the upper arrow
    EXPECT_FALSE(empty(ink(bar, {2, 200 - arrow + 2, 14, 198}, mark)));  // the lower one
    EXPECT_EQ(at(bar, 0, 0), sys(COLOR_BTNHIGHLIGHT));
    if (c.thumb_at >= 0) {
      EXPECT_EQ(at(bar, 0, c.thumb_at), sys(COLOR_BTNHIGHLIGHT));
      EXPECT_EQ(at(bar, 8, c.thumb_at + thumb / 2), sys(COLOR_BTNFACE));
    }
    // The trough shows the parent's brush away from the thumb.
    EXPECT_EQ(at(bar, 8, 100), kParentBrush);
  }
}

}  // namespace
