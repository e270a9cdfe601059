// The table control driven as a person would, through the test driver on
// the virtual clock: clicks, Shift and Ctrl clicks, drags, keys, the editor
// strip, right-button popups and press-and-hold, locked columns, and a
// disabled control. Each case is checked as the notices the parent sees.
#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "tb_fixture.h"
#include "uif/nt/tbsel.h"

namespace {

using Notices = std::vector<int>;
// Sends clicks, drags, keys and characters through the test driver and checks the selection, the
// current cell, the texts and the notices that the control sends its parent. The usual path is to
// make and fill a table, inject input, pump the queue, then compare. take_notices empties the list
// it returns, so a call whose result is ignored discards the notices of the setup. Injected mouse
// positions are in screen coordinates, so points from in_cell are converted first. Press-and-hold
// depends on the virtual clock, which the tests advance themselves.
constexpr int SEL = TBN_SELCHANGE, CUR = TBN_CURCELLCHANGE, ACT = TBN_ACTIVATE, CHG = TBN_CHANGE,
              KILL = TBN_KILLFOCUS, SETF = TBN_SETFOCUS, END = TBN_ENDEDIT;

// The order matters, since results are compared as lists. The control reports entries column by
// column and by row within a column, so (2, 0) comes before (0, 1).
std::vector<int32_t> entries(std::initializer_list<std::pair<int, int>> cells) {
  std::vector<int32_t> out;
  for (auto [r, c] : cells) out.push_back(tb_sel_entry(r, c));
  return out;
}

// Adds short readers for the state that most input tests compare, and a setup for the columns
// edited by button or box. All of them act on table_, so make must have succeeded first.
class InputTest : public TableTest {
 protected:
  std::vector<int32_t> selection() {
    std::vector<int32_t> items;
    NtTableGetSelItems(table_, &items);
    return items;
  }
  std::pair<int, int> current() {
    // Both start at -1, so a table with no current cell reads as (-1, -1).
    int r = -1, c = -1;
    send(TB_GETCURCELL, reinterpret_cast<WPARAM>(&r), reinterpret_cast<LPARAM>(&c));
    return {r, c};
  }
  std::string text(int r, int c) {
    std::string t;
    NtTableGetCellText(table_, r, c, &t);
    return t;
  }
  // Column 1 a check column ("no"/"yes"), column 3 an option column.
  void methods() {
    // The texts are static and outlive every table; the arrays that point at them are released as
    // soon as the message has returned.
    static ZelWchar no[] = u"no", yes[] = u"yes", a[] = u"alpha", b[] = u"beta", g[] = u"gamma";
    ZelWchar** names = static_cast<ZelWchar**>(xar_alloc(2, sizeof(ZelWchar*), 4));
    names[0] = no;
    names[1] = yes;
    ZelWchar** opts = static_cast<ZelWchar**>(xar_alloc(3, sizeof(ZelWchar*), 4));
    opts[0] = a;
    opts[1] = b;
    opts[2] = g;
    TbColEditMethod check{1, TBEM_CHECKBUTTON, 2, names, nullptr};
    TbColEditMethod option{3, TBEM_OPTIONBUTTON, 3, opts, nullptr};
    TbColEditMethod** list = static_cast<TbColEditMethod**>(xar_alloc(2, sizeof(void*), 4));
    list[0] = &check;
    list[1] = &option;
    send(TB_SETCOLEDITMETHODS, 0, reinterpret_cast<LPARAM>(list));
    XAR_FREE(&list);
    XAR_FREE(&names);
    XAR_FREE(&opts);
    // Having an edit method does not replace the editable flag in this setup: it is set for all
    // five columns, so the plain text columns can be edited too.
    for (int c = 0; c < 5; ++c) send(TB_SETCOLEDITABLE, 1, c);
  }
};

// The order of the notices differs by style. A first click in the plain style reports the focus
// before the current cell, but with single or no selection the current cell comes first. In single
// selection a click on what is already selected clears it, and with rows that holds for another
// column of the same row: (1, 1) then (1, 3) leaves nothing selected. A click below the rows still
// sends the selection notice, though no cell becomes current.
TEST_F(InputTest, ClicksByStyle) {
  struct Case {
    const char* what;
    DWORD style;
    std::vector<std::pair<int, int>> clicks;
    Notices notices;  // after the last click
    std::vector<int32_t> sel;
    std::pair<int, int> cur;
  } cases[] = {
      {"plain", 0, {{1, 1}}, {SETF, CUR, SEL}, entries({{1, 1}}), {1, 1}},
      {"plain, another", 0, {{1, 1}, {2, 3}}, {CUR, SEL}, entries({{2, 3}}), {2, 3}},
      {"no selection", TBS_NOSEL, {{1, 1}}, {CUR, SETF, SEL}, {}, {1, 1}},
      {"single", TBS_SINGLESEL, {{1, 1}}, {CUR, SETF, SEL}, entries({{1, 1}}), {1, 1}},
      {"single, again", TBS_SINGLESEL, {{1, 1}, {1, 1}}, {CUR, SEL}, {}, {1, 1}},
      {"single, other", TBS_SINGLESEL, {{1, 1}, {2, 0}}, {CUR, SEL}, entries({{2, 0}}), {2, 0}},
      {"single rows, same row",
       TBS_SINGLESEL | TBS_SELROWS,
       {{1, 1}, {1, 3}},
       {CUR, SEL},
       {},
       {1, 3}},
      {"rows", TBS_SELROWS, {{2, 4}}, {SETF, CUR, SEL}, entries({{2, -1}}), {2, 4}},
      {"columns", TBS_SELCOLS, {{2, 4}}, {SETF, CUR, SEL}, entries({{-1, 4}}), {2, 4}},
      {"past the content", 0, {{9, 1}}, {SETF, SEL}, {}, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(make(c.style), nullptr);
    fill(4);
    for (size_t i = 0; i < c.clicks.size(); ++i) {
      // Dropping the notices before every click leaves only those of the last one for the
      // comparison.
      take_notices();
      auto [r, col] = c.clicks[i];
      // Row 9 does not exist, so this case clicks at a point below the four rows instead of asking
      // for a cell.
      if (r < 4)
        click(r, col);
      else {
        win_driver_click(cells(), 5, 200);
        win_driver_pump();
      }
    }
    EXPECT_EQ(take_notices(), c.notices);
    EXPECT_EQ(selection(), c.sel);
    EXPECT_EQ(current(), c.cur);
    DestroyWindow(table_);
  }
}

TEST_F(InputTest, ShiftAndCtrlClicksAndDrags) {
  ASSERT_NE(make(0), nullptr);
  fill(4);
  click(0, 0);
  // The modifier is held down around the click and released before the checks, since the control
  // reads it as part of the click. The rectangle runs from the current cell (0, 0) to (2, 1):
  // three rows by two columns.
  key(VK_SHIFT, true);
  click(2, 1);
  key(VK_SHIFT, false);
  EXPECT_EQ(selection(), entries({{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
  EXPECT_EQ(current(), std::make_pair(2, 1));
  // Shift on a selected cell deselects the rectangle from the current cell.
  key(VK_SHIFT, true);
  // The current cell is (2, 1) and (1, 1) is selected, so rows 1 and 2 of column 1 are taken out
  // and only (0, 1) remains there.
  click(1, 1);
  key(VK_SHIFT, false);
  EXPECT_EQ(selection(), entries({{0, 0}, {1, 0}, {2, 0}, {0, 1}}));
  // Ctrl toggles one cell and keeps the rest.
  key(VK_CONTROL, true);
  // (3, 3) is not selected and goes in; (0, 0) is selected and goes out.
  click(3, 3);
  click(0, 0);
  key(VK_CONTROL, false);
  EXPECT_EQ(selection(), entries({{1, 0}, {2, 0}, {0, 1}, {3, 3}}));
  // A Ctrl drag: cells that leave the dragged rectangle return to their
  // state before the press.
  key(VK_CONTROL, true);
  // Four cells are selected before this press, and the drag must keep them whatever rectangle it
  // covers on the way.
  button(0, true, 0, 2);
  POINT p = in_cell(3, 4);
  ClientToScreen(cells(), &p);
  win_ui_inject_mouse_move(p.x, p.y);
  win_driver_pump();
  // From (0, 2) to (3, 4) the rectangle has 4 rows by 3 columns, 12 cells; one of them was
  // selected before, which gives 15.
  EXPECT_EQ(selection().size(), 4u + 12u - 1u);  // (3, 3) was already in
  p = in_cell(1, 3);
  ClientToScreen(cells(), &p);
  win_ui_inject_mouse_move(p.x, p.y);
  win_driver_pump();
  take_notices();
  button(0, false, 1, 3);
  key(VK_CONTROL, false);
  // Shrunk back to (1, 3), the rectangle holds four cells. (3, 3) has left it but stays selected,
  // because it was so before the press; the other cells that left are cleared.
  EXPECT_EQ(selection(), entries({{1, 0}, {2, 0}, {0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {3, 3}}));
  EXPECT_EQ(take_notices(), (Notices{CUR, SEL, SEL}));
}

// Each case starts at (0, 0) in six rows, so End and a page down that shows everything both stop
// at row 5 in the same column. An arrow against the edge keeps the current cell and its selection.
// Without selection the current cell still moves while the count stays 0.
TEST_F(InputTest, KeysMoveAndSelect) {
  struct Step {
    BYTE key;
    std::pair<int, int> cur;
    size_t selected;
  };
  struct Case {
    const char* what;
    DWORD style;
    std::vector<Step> steps;
  } cases[] = {
      {"single",
       TBS_SINGLESEL,
       {{VK_DOWN, {1, 0}, 1}, {VK_RIGHT, {1, 1}, 1}, {VK_UP, {0, 1}, 1}, {VK_LEFT, {0, 0}, 1}}},
      {"plain", 0, {{VK_DOWN, {1, 0}, 1}, {VK_END, {5, 0}, 1}, {VK_HOME, {0, 0}, 1}}},
      {"page down when all fit", 0, {{VK_NEXT, {5, 0}, 1}, {VK_PRIOR, {0, 0}, 1}}},
      {"no selection", TBS_NOSEL, {{VK_DOWN, {1, 0}, 0}, {VK_DOWN, {2, 0}, 0}}},
      {"left at the edge", 0, {{VK_LEFT, {0, 0}, 1}, {VK_UP, {0, 0}, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(make(c.style), nullptr);
    fill(6);
    click(0, 0);
    for (const Step& s : c.steps) {
      press(s.key);
      EXPECT_EQ(current(), s.cur) << static_cast<int>(s.key);
      EXPECT_EQ(selection().size(), s.selected) << static_cast<int>(s.key);
    }
    DestroyWindow(table_);
  }
}

TEST_F(InputTest, ShiftArrowsExtendAndKeyUpEnds) {
  ASSERT_NE(make(0), nullptr);
  fill(4);
  click(1, 1);
  take_notices();
  key(VK_SHIFT, true);
  // Down and Right stretch the rectangle from (1, 1), where Shift went down, to (2, 2), which
  // selects two rows by two columns.
  press(VK_DOWN);
  press(VK_RIGHT);
  EXPECT_EQ(selection(), entries({{1, 1}, {2, 1}, {1, 2}, {2, 2}}));
  take_notices();
  // Letting go of Shift ends the extension, and that alone sends one more selection notice.
  key(VK_SHIFT, false);
  EXPECT_EQ(take_notices(), Notices{SEL});
  press(VK_DOWN);  // without Shift: the new cell alone
  EXPECT_EQ(selection(), entries({{3, 2}}));
  EXPECT_EQ(take_notices(), (Notices{CUR, SEL}));
}

TEST_F(InputTest, PageDownInALongTable) {
  ASSERT_NE(make(0, 300, 150), nullptr);
  fill(40);
  click(0, 0);
  // Thirty pages are more than 40 rows need, so the presses left over also check that the current
  // cell stops at the last row.
  for (int i = 0; i < 30; ++i) press(VK_NEXT);
  EXPECT_EQ(current(), std::make_pair(39, 0));
  RECT client;
  GetClientRect(cells(), &client);
  int content = 0;
  for (int r = 0; r < 40; ++r) content += static_cast<int>(send(TB_GETROWHEIGHT, 0, r));
  int scrolled = -1;
  EXPECT_EQ(send(TB_SHOWCURCELL, 0, reinterpret_cast<LPARAM>(&scrolled)), 1);
  EXPECT_EQ(scrolled, 0);  // the last row is already in view
  press(VK_HOME);
  EXPECT_EQ(current(), std::make_pair(0, 0));
  // This confirms that the rows do not all fit; otherwise the paging above would not have had to
  // scroll.
  EXPECT_GT(content, client.bottom);
}

TEST_F(InputTest, EnterAndDoubleClickActivate) {
  ASSERT_NE(make(0), nullptr);
  fill(3);
  click(1, 1);
  take_notices();
  press(VK_RETURN);
  EXPECT_EQ(take_notices(), Notices{ACT});
  POINT p = in_cell(2, 2);
  win_driver_double_click(cells(), p.x, p.y);
  win_driver_pump();
  Notices n = take_notices();
  ASSERT_FALSE(n.empty());
  // The clicks inside a double click bring notices of their own, so the test counts the activation
  // instead of comparing the whole list.
  EXPECT_EQ(std::count(n.begin(), n.end(), ACT), 1);
}

TEST_F(InputTest, TypingGoesToTheStrip) {
  ASSERT_NE(make(TBS_EDITABLE), nullptr);
  fill(3);
  send(TB_SETCOLEDITABLE, 1, 1);
  click(1, 1);
  take_notices();
  // The first character typed on a cell replaces its text, so "r1c1" becomes "q"; the next one is
  // added to it and gives "qz".
  win_ui_inject_char('q');
  win_driver_pump();
  EXPECT_EQ(text(1, 1), "q");
  Notices n = take_notices();
  EXPECT_NE(std::find(n.begin(), n.end(), CHG), n.end());
  win_ui_inject_char('z');
  win_driver_pump();
  EXPECT_EQ(text(1, 1), "qz");
  take_notices();
  press(VK_RETURN);  // not multi-line: the edit ends, the cell has the focus
  EXPECT_EQ(take_notices(), Notices{END});
  EXPECT_EQ(GetFocus(), cells());
  // A limit of 0 refuses every printable character.
  send(TB_SETLIMITTEXT, 0);
  // The move leads to a cell whose text is still as filled, so a refused 'x' shows as "r2c1" left
  // unchanged.
  press(VK_DOWN);
  win_ui_inject_char('x');
  win_driver_pump();
  EXPECT_EQ(text(2, 1), "r2c1");
  EXPECT_GE(win_ui_beep_count(), 1);
}

TEST_F(InputTest, EditorNavigationMovesDown) {
  ASSERT_NE(make(TBS_EDITABLE), nullptr);
  fill(3);
  // With this set, Down pressed in the strip ends the edit and moves the current cell, and END
  // must come before the notices of the move.
  send(TB_SETEDITORNAVIGATION, 1);
  click(0, 0);
  win_ui_inject_char('k');
  win_driver_pump();
  take_notices();
  press(VK_DOWN);
  Notices n = take_notices();
  ASSERT_FALSE(n.empty());
  EXPECT_EQ(n.front(), END);
  EXPECT_EQ(current(), std::make_pair(1, 0));
  EXPECT_EQ(text(0, 0), "k");
}

TEST_F(InputTest, ShortRightClickTogglesACheckCell) {
  ASSERT_NE(make(TBS_EDITABLE), nullptr);
  fill(3);
  methods();
  EXPECT_EQ(text(1, 1), "no");
  click(0, 0);
  take_notices();
  button(1, true, 1, 1);
  // A hold of 100 ms is still a short click, which toggles on release; the next test holds for 250
  // ms and gets the popup.
  win_clock_advance(100);
  win_driver_pump();
  button(1, false, 1, 1);
  EXPECT_EQ(text(1, 1), "yes");
  // The press makes the cell current, and the release changes and ends the edit, all without a
  // selection notice.
  EXPECT_EQ(take_notices(), (Notices{CUR, CHG, END}));
}

TEST_F(InputTest, HeldRightButtonShowsThePopup) {
  ASSERT_NE(make(TBS_EDITABLE), nullptr);
  fill(3);
  methods();
  click(0, 0);
  // Held and released over the popup: the toggled value is taken.
  button(1, true, 1, 1);
  win_clock_advance(250);
  win_driver_pump();
  HWND popup = win_driver_find(nullptr, TB_CLASS_POPUP, "EMpopup");
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(IsWindowVisible(popup));
  // Puts the button's text and its check mark into one string, such as "yes+". The button is
  // looked up on every call, so the answer describes the popup as it is then.
  auto shown = [&] {
    HWND b = win_driver_find(popup, "BUTTON", nullptr);
    if (b == nullptr) return std::string("(none)");
    char t[32] = {};
    GetWindowTextA(b, t, sizeof t);
    return std::string(t) + (SendMessageA(b, BM_GETCHECK, 0, 0) ? "+" : "-");
  };
  EXPECT_EQ(shown(), "yes+");  // the toggled state
  take_notices();
  button(1, false, 1, 1);
  // The popup lies over the pressed cell, so releasing at the same point counts as releasing on
  // it. The cell became current at the press, whose notices were dropped, which leaves CHG and
  // END.
  EXPECT_FALSE(IsWindowVisible(popup));
  EXPECT_EQ(text(1, 1), "yes");
  EXPECT_EQ(take_notices(), (Notices{CHG, END}));
  // Held, moved off the popup and released there: nothing changes.
  button(1, true, 2, 1);
  win_clock_advance(250);
  win_driver_pump();
  POINT far{5, 5};
  ClientToScreen(parent_, &far);
  EXPECT_EQ(shown(), "yes+");
  win_ui_inject_mouse_move(far.x, far.y);
  win_driver_pump();
  EXPECT_EQ(shown(), "no-");  // off the popup: the old state
  take_notices();
  // The second argument is 0 for a release and 1 for a press; the point is the one just moved to,
  // outside the popup.
  win_ui_inject_button(1, 0, far.x, far.y);
  win_driver_pump();
  EXPECT_EQ(text(2, 1), "no");
  EXPECT_EQ(take_notices(), Notices{});
}

TEST_F(InputTest, RightClickOnAReadOnlyColumnBeeps) {
  ASSERT_NE(make(0), nullptr);
  fill(3);
  win_ui_beep_reset();
  button(1, true, 1, 2);
  button(1, false, 1, 2);
  // The press and the release together beep once. The click still moves the current cell, so only
  // the editing is refused.
  EXPECT_EQ(win_ui_beep_count(), 1);
  EXPECT_EQ(current(), std::make_pair(1, 2));
}

TEST_F(InputTest, TextPopupCancelAndCommit) {
  ASSERT_NE(make(TBS_EDITABLE), nullptr);
  fill(3);
  for (int c = 0; c < 5; ++c) send(TB_SETCOLEDITABLE, 1, c);
  click(0, 0);
  button(1, true, 1, 2);
  // A short click is enough on a text column: the popup stays open after the release and its
  // editor has the focus.
  button(1, false, 1, 2);
  HWND popup = win_driver_find(nullptr, TB_CLASS_POPUP, "EMpopup");
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(IsWindowVisible(popup));
  HWND edit = win_driver_find(popup, "EDIT", nullptr);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(GetFocus(), edit);
  take_notices();
  // Alt+Down cancels.
  win_ui_inject_char('x');
  win_driver_pump();
  key(VK_MENU, true);
  press(VK_DOWN);
  key(VK_MENU, false);
  EXPECT_FALSE(IsWindowVisible(popup));
  // The 'x' reached the popup's editor and not the cell; the cell is written only on a commit.
  EXPECT_EQ(text(1, 2), "r1c2");
  EXPECT_EQ(take_notices(), Notices{});
  // Typed and committed with Enter.
  button(1, true, 1, 2);
  button(1, false, 1, 2);
  // The popup window is reused, but its editor goes away on closing and has to be found again.
  edit = win_driver_find(popup, "EDIT", nullptr);
  ASSERT_NE(edit, nullptr);
  SetWindowTextA(edit, "");
  // The text was replaced by a call and not by typing, so the modified flag is set by hand before
  // the commit looks for a change.
  SendMessageA(edit, EM_SETMODIFY, 1, 0);
  win_ui_inject_char('n');
  win_ui_inject_char('\r');
  win_driver_pump();
  EXPECT_EQ(text(1, 2), "n");
  Notices n = take_notices();
  EXPECT_NE(std::find(n.begin(), n.end(), CHG), n.end());
  EXPECT_EQ(n.back(), END);
}

TEST_F(InputTest, OptionPopupOnTheSameChoiceSendsNothing) {
  ASSERT_NE(make(TBS_EDITABLE), nullptr);
  fill(3);
  methods();
  click(0, 0);
  button(1, true, 1, 3);
  button(1, false, 1, 3);
  HWND popup = win_driver_find(nullptr, TB_CLASS_POPUP, "EMpopup");
  HWND box = win_driver_find(popup, "COMBOBOX", nullptr);
  ASSERT_NE(box, nullptr);
  take_notices();
  // The close notice is sent by hand, with the box still on the choice it opened with. The popup
  // must see that nothing differs and finish without a change or an end of edit.
  SendMessageA(popup, WM_COMMAND, MAKEWPARAM(0, CBN_CLOSEUP), reinterpret_cast<LPARAM>(box));
  win_driver_pump();
  EXPECT_EQ(take_notices(), Notices{});
  EXPECT_EQ(text(1, 3), "alpha");
  button(1, true, 1, 3);
  button(1, false, 1, 3);
  box = win_driver_find(popup, "COMBOBOX", nullptr);
  ASSERT_NE(box, nullptr);
  take_notices();
  // CB_SETCURSEL changes the choice without notifying the parent, so the message after it is what
  // makes the popup take "gamma".
  SendMessageA(box, CB_SETCURSEL, 2, 0);
  SendMessageA(popup, WM_COMMAND, MAKEWPARAM(0, CBN_CLOSEUP), reinterpret_cast<LPARAM>(box));
  win_driver_pump();
  EXPECT_EQ(text(1, 3), "gamma");
  EXPECT_EQ(take_notices(), (Notices{CHG, END}));
}

TEST_F(InputTest, ADisabledTableTakesNoInput) {
  ASSERT_NE(make(TBS_EDITABLE), nullptr);
  fill(3);
  methods();
  click(0, 0);
  // A press-and-hold under way when the table is disabled is cancelled.
  button(1, true, 1, 1);
  // The table is disabled between the press and the end of the hold time, so advancing 250 ms must
  // no longer bring up the popup, and the later release must not toggle the cell.
  EnableWindow(table_, 0);
  win_clock_advance(250);
  win_driver_pump();
  HWND popup = win_driver_find(nullptr, TB_CLASS_POPUP, "EMpopup");
  EXPECT_FALSE(IsWindowVisible(popup));
  button(1, false, 1, 1);
  EXPECT_EQ(text(1, 1), "no");
  take_notices();
  // Keys reaching the focused cell area are ignored.
  SetFocus(cells());
  press(VK_DOWN);
  win_ui_inject_char('w');
  win_driver_pump();
  // The press had already moved the current cell to (1, 1) before the table was disabled; the
  // arrow key sent since must not have moved it on.
  EXPECT_EQ(current(), std::make_pair(1, 1));
  EXPECT_EQ(text(1, 1), "no");
  EXPECT_EQ(text(2, 1), "no");
  EXPECT_EQ(take_notices(), Notices{});
}

// The cases run on one table of five columns, so a refused request must leave the count set before
// it: after 3, an offset of 0, a count of -1 and a count of 6 all keep 3. Asking for the same
// count again is accepted, and so is 0 when nothing is locked.
TEST_F(InputTest, LockedColumns) {
  ASSERT_NE(make(0, 200, 200), nullptr);
  fill(3);
  struct Case {
    WPARAM offset;
    LPARAM count;
    LRESULT result;
    LRESULT locked_after;
  } cases[] = {
      {1, 2, 1, 2},  {1, 3, 1, 3},  // another count replaces the area
      {1, 3, 1, 3},  {0, 2, 0, 3},  // offsets other than 1 are refused
      {1, -1, 0, 3}, {1, 6, 0, 3},  // more than the table has
      {1, 0, 1, 0},  {1, 0, 1, 0}, {1, 3, 1, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(send(TB_SETLOCKEDCOLS, c.offset, c.count), c.result) << c.offset << "," << c.count;
    win_driver_pump();
    EXPECT_EQ(send(TB_GETLOCKEDCOLS), c.locked_after) << c.offset << "," << c.count;
    int tables = 0;
    for (HWND w = GetWindow(table_, GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
      char cls[64] = {};
      GetClassNameA(w, cls, sizeof cls);
      if (std::string(cls) == TB_CLASS_TABLE) ++tables;
    }
    // The locked columns have a window of the same class as the cell area. Two at most shows that
    // a new count replaces that window instead of adding one.
    EXPECT_EQ(tables, c.locked_after > 0 ? 2 : 1);
  }
  // Columns 0..2 are locked: the lefts restart in the cell area.
  HWND locked = nullptr;
  for (HWND w = GetWindow(table_, GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
    char cls[64] = {};
    GetClassNameA(w, cls, sizeof cls);
    if (std::string(cls) == TB_CLASS_TABLE && w != cells()) locked = w;
  }
  ASSERT_NE(locked, nullptr);
  RECT lr = rect_of(locked), cr = rect_of(cells());
  EXPECT_EQ(lr.right - lr.left, 3 * 40);
  // Three columns of 40 fill 120 pixels, and the cell area begins one pixel further on.
  EXPECT_EQ(cr.left, lr.left + 3 * 40 + 1);
  POINT p = in_cell(1, 3);  // in the cell area, column 3 sits at 0
  win_driver_click(cells(), p.x, p.y);
  win_driver_pump();
  EXPECT_EQ(current(), std::make_pair(1, 3));
  // In the locked window, x = 45 lies in column 1, which covers 40 to 79.
  win_driver_click(locked, 45, p.y);
  win_driver_pump();
  EXPECT_EQ(current(), std::make_pair(1, 1));
  // Right from the last locked column brings the first unlocked one into
  // view and moves the focus to the cell area.
  send(TB_SETCURCELL, 1, 2);
  EXPECT_EQ(GetFocus(), locked);
  take_notices();
  press(VK_RIGHT);
  EXPECT_EQ(current(), std::make_pair(1, 3));
  EXPECT_EQ(GetFocus(), cells());
  EXPECT_EQ(take_notices(), (Notices{CUR, SEL}));
  EXPECT_EQ(selection(), entries({{1, 3}}));
}

TEST_F(InputTest, StripCheckButtonAndOptionBox) {
  ASSERT_NE(make(TBS_EDITABLE), nullptr);
  fill(3);
  methods();
  click(1, 1);
  HWND strip = child(1);
  HWND check = win_driver_find(strip, "BUTTON", nullptr);
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE(IsWindowVisible(check));
  EXPECT_TRUE(IsWindowEnabled(check));
  take_notices();
  win_driver_click(check, 3, 3);
  win_driver_pump();
  EXPECT_EQ(text(1, 1), "yes");
  EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), 1);
  // The button takes the focus from the cell area (which is not the strip
  // EDIT itself), then gives it back.
  EXPECT_EQ(take_notices(), (Notices{KILL, CHG, END}));
  EXPECT_EQ(GetFocus(), cells());
  // The option column shows the box in the strip instead.
  click(1, 3);
  HWND box = win_driver_find(strip, "COMBOBOX", nullptr);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(IsWindowVisible(box));
  EXPECT_FALSE(IsWindowVisible(check));
  EXPECT_EQ(SendMessageA(box, CB_GETCOUNT, 0, 0), 3);
  take_notices();
  SendMessageA(box, CB_SETCURSEL, 1, 0);
  // The strip is told that the list has closed, since CB_SETCURSEL sends no notice itself. When
  // the same message is repeated further down, the choice equals the cell's text and nothing is
  // sent.
  SendMessageA(strip, WM_COMMAND, MAKEWPARAM(1002, CBN_CLOSEUP), reinterpret_cast<LPARAM>(box));
  win_driver_pump();
  EXPECT_EQ(text(1, 3), "beta");
  EXPECT_EQ(take_notices(), (Notices{CHG, END}));
  SendMessageA(strip, WM_COMMAND, MAKEWPARAM(1002, CBN_CLOSEUP), reinterpret_cast<LPARAM>(box));
  EXPECT_EQ(take_notices(), Notices{});
  // Characters typed in the strip of a check or option cell are refused.
  win_ui_beep_reset();
  SendMessageA(strip, WM_CHAR, 'x', 0);
  EXPECT_EQ(win_ui_beep_count(), 1);
}

TEST_F(InputTest, MultiLineEnterAndCtrlEnter) {
  ASSERT_NE(make(TBS_EDITABLE), nullptr);
  fill(2);
  send(TB_SETCOLMULTILINE, 1, 0);
  click(0, 0);
  win_ui_inject_char('a');
  win_driver_pump();
  press(VK_RETURN);  // adds a line
  win_ui_inject_char('b');
  win_driver_pump();
  EXPECT_EQ(text(0, 0), "a\r\nb");
  // The focus stays in the strip after a plain Enter, unlike in a column that is not multi-line,
  // where Enter ends the edit.
  EXPECT_EQ(GetFocus(), child(1));
  take_notices();
  key(VK_CONTROL, true);
  // With Ctrl held, Enter ends the edit instead: no line is added and the cell area gets the focus
  // back.
  press(VK_RETURN);
  key(VK_CONTROL, false);
  EXPECT_EQ(GetFocus(), cells());
  Notices n = take_notices();
  ASSERT_FALSE(n.empty());
  EXPECT_EQ(n.front(), END);
  EXPECT_EQ(text(0, 0), "a\r\nb");
  // A cell of two lines of two characters counts 5 towards the limit.
  send(TB_SETCELLTEXT, reinterpret_cast<WPARAM>("ab\r\ncd"), tb_cell(1, 0));
  press(VK_DOWN);
  SetFocus(child(1));
  // The string is six characters long, but its line break counts as one: 2 + 1 + 2 = 5. At a limit
  // of 5 the 'z' is refused with a beep; at 6 it goes in and the beep count stays at 1.
  SetWindowTextA(child(1), "ab\r\ncd");
  send(TB_SETLIMITTEXT, 5);
  win_ui_beep_reset();
  SendMessageA(child(1), WM_CHAR, 'z', 0);
  EXPECT_EQ(win_ui_beep_count(), 1);
  send(TB_SETLIMITTEXT, 6);
  SendMessageA(child(1), WM_CHAR, 'z', 0);
  EXPECT_EQ(win_ui_beep_count(), 1);
}

TEST_F(InputTest, ExtendModeWithShiftF8AndSpace) {
  ASSERT_NE(make(0), nullptr);
  fill(3);
  click(0, 0);
  EXPECT_EQ(selection(), entries({{0, 0}}));
  key(VK_SHIFT, true);
  press(VK_F8);
  key(VK_SHIFT, false);
  EXPECT_EQ(selection(), entries({}));  // the only entry was the current cell
  // In this mode the arrows move the current cell without touching the selection, and Space
  // toggles the cell it stands on. That is how two cells are picked one by one, and the last Space
  // takes (1, 1) out again.
  press(VK_DOWN);
  press(VK_SPACE);
  press(VK_RIGHT);
  press(VK_SPACE);
  EXPECT_EQ(selection(), entries({{1, 0}, {1, 1}}));
  press(VK_SPACE);
  EXPECT_EQ(selection(), entries({{1, 0}}));
}

TEST_F(InputTest, FocusNotices) {
  ASSERT_NE(make(TBS_EDITABLE), nullptr);
  fill(2);
  HWND other = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 450, 10, 50, 20, parent_,
                               nullptr, nullptr, nullptr);
  SetFocus(other);
  take_notices();
  // The table window passes the focus on to its cell area. No cell was current yet, so (0, 0)
  // becomes current, with its notice but without a selection.
  SetFocus(table_);
  win_driver_pump();
  EXPECT_EQ(take_notices(), (Notices{SETF, CUR}));
  EXPECT_EQ(current(), std::make_pair(0, 0));
  EXPECT_EQ(GetFocus(), cells());
  SetFocus(other);
  EXPECT_EQ(take_notices(), Notices{KILL});
  // The strip and the cell area pass the focus between them quietly.
  SetFocus(cells());
  take_notices();
  SetFocus(child(1));
  SetFocus(cells());
  EXPECT_EQ(take_notices(), Notices{});
}

TEST_F(InputTest, ScrollingFarAndIntoView) {
  ASSERT_NE(make(0, 300, 200), nullptr);
  // The 1705 columns of 40 need more pixels than a 16-bit thumb position can name. The range is
  // therefore capped at 65535 and positions have to be scaled; read as pixels, 65535 would stop
  // short of the end and column 1704 would not be at the right edge.
  send(TB_INSERTCOLS, static_cast<WPARAM>(-1), 1700);  // 68,200 pixels wide
  send(TB_INSERTROWS, static_cast<WPARAM>(-1), 3);
  win_driver_pump();
  HWND hbar = child(4);
  int lo = 0, hi = 0;
  GetScrollRange(hbar, SB_CTL, &lo, &hi);
  EXPECT_EQ(hi, 65535);
  SendMessageA(table_, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 65535),
               reinterpret_cast<LPARAM>(hbar));
  win_driver_pump();
  RECT area;
  GetClientRect(cells(), &area);
  win_driver_click(cells(), area.right - 2, 3);
  win_driver_pump();
  EXPECT_EQ(current(), std::make_pair(0, 1704));
  // Line right at the end does not move the view.
  SendMessageA(table_, WM_HSCROLL, SB_LINERIGHT, reinterpret_cast<LPARAM>(hbar));
  win_driver_pump();
  win_driver_click(cells(), area.right - 2, 3);
  win_driver_pump();
  EXPECT_EQ(current(), std::make_pair(0, 1704));
  // Bringing column 0 into view goes back to the start.
  EXPECT_EQ(send(TB_ENSUREVISIBLE, 0, 0), 1);
  win_driver_click(cells(), 3, 3);
  win_driver_pump();
  EXPECT_EQ(current(), std::make_pair(0, 0));
  // Row 3 is past the last of the three rows, so the request is refused.
  EXPECT_EQ(send(TB_ENSUREVISIBLE, 3, 0), 0);
}

TEST_F(InputTest, EnsureVisibleOfAWideCellShowsItsLeftEdge) {
  ASSERT_NE(make(0, 200, 200), nullptr);
  send(TB_INSERTROWS, static_cast<WPARAM>(-1), 2);
  TbColWidth* widths = static_cast<TbColWidth*>(xar_alloc(1, sizeof(TbColWidth), 4));
  // Entries in this list count columns from 1, so {3, 500} widens the column that the messages
  // call 2. At 500 pixels it cannot fit in a control 200 wide.
  widths[0] = {3, 500};
  send(TB_SETCOLWIDTHS, 0, reinterpret_cast<LPARAM>(widths));
  XAR_FREE(&widths);
  int scrolled = -1;
  send(TB_SETCURCELL, 0, 2);
  EXPECT_EQ(send(TB_SHOWCURCELL, 0, reinterpret_cast<LPARAM>(&scrolled)), 1);
  // The flag tells whether the view had to move. Column 2 starts at 80, so showing its left edge
  // scrolls, and a click at x = 1 then lands in it.
  EXPECT_EQ(scrolled, 1);
  win_driver_pump();
  win_driver_click(cells(), 1, 3);
  win_driver_pump();
  EXPECT_EQ(current(), std::make_pair(0, 2));
  win_driver_click(cells(), 0, 3);
  send(TB_SETCURCELL, 0, 0);
  send(TB_SHOWCURCELL, 0, reinterpret_cast<LPARAM>(&scrolled));
  EXPECT_EQ(scrolled, 1);
  // Asking a second time finds column 0 already in view, so the flag changes from 1 to 0.
  send(TB_SHOWCURCELL, 0, reinterpret_cast<LPARAM>(&scrolled));
  EXPECT_EQ(scrolled, 0);
}

TEST_F(InputTest, ShowCurCellWithoutACurrentCell) {
  ASSERT_NE(make(0), nullptr);
  fill(2);
  // Filling the table makes no cell current, so there is nothing to show and the answer is 0.
  EXPECT_EQ(send(TB_SHOWCURCELL), 0);
}

// Adds a way to find the locked window, which has the same class as the cell area and can be told
// from it only by comparing handles.
class LockedTest : public InputTest {
 protected:
  HWND locked_window() {
    for (HWND w = GetWindow(table_, GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
      char cls[64] = {};
      GetClassNameA(w, cls, sizeof cls);
      if (std::string(cls) == TB_CLASS_TABLE && w != cells()) return w;
    }
    // Null means that no columns are locked, so callers check the result before clicking in the
    // window.
    return nullptr;
  }
};

TEST_F(LockedTest, ScrollingMovesLockedRowsButNotColumns) {
  ASSERT_NE(make(0, 250, 150), nullptr);
  send(TB_INSERTCOLS, static_cast<WPARAM>(-1), 5);
  fill(20);
  send(TB_SETLOCKEDCOLS, 1, 1);
  win_driver_pump();
  HWND lock = locked_window();
  ASSERT_NE(lock, nullptr);
  HWND hbar = child(4), vbar = child(5);
  SendMessageA(table_, WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(vbar));
  SendMessageA(table_, WM_HSCROLL, SB_LINERIGHT, reinterpret_cast<LPARAM>(hbar));
  win_driver_pump();
  int row_h = static_cast<int>(send(TB_GETROWHEIGHT, 0, 0));
  // The locked window scrolled down one row with the cell area...
  win_driver_click(lock, 3, 3);
  win_driver_pump();
  EXPECT_EQ(current(), std::make_pair(1, 0));
  // ... but not to the right: its column 0 is still at x 0.
  win_driver_click(lock, 3, row_h + 3);
  win_driver_pump();
  EXPECT_EQ(current(), std::make_pair(2, 0));
  // The cell area moved right by column 1's width plus one.
  win_driver_click(cells(), 3, 3);
  win_driver_pump();
  EXPECT_EQ(current(), std::make_pair(1, 2));
  // Deleting columns past the locked ones keeps the area within the table.
  EXPECT_EQ(send(TB_DELETECOLS, 1, 9), 1);
  EXPECT_EQ(send(TB_GETLOCKEDCOLS), 1);
}

TEST_F(LockedTest, DragFromTheLockedWindowIntoTheCellArea) {
  ASSERT_NE(make(0, 300, 200), nullptr);
  fill(4);
  send(TB_SETLOCKEDCOLS, 1, 2);
  win_driver_pump();
  HWND lock = locked_window();
  ASSERT_NE(lock, nullptr);
  POINT from{3, 3};
  ClientToScreen(lock, &from);
  // The press is injected at a screen point, so it has to find the locked window by position, as a
  // real one would.
  win_ui_inject_button(0, 1, from.x, from.y);
  win_driver_pump();
  EXPECT_EQ(GetCapture(), lock);
  POINT to = in_cell(1, 2);  // the first unlocked column, in the cell area
  ClientToScreen(cells(), &to);
  win_ui_inject_mouse_move(to.x, to.y);
  win_driver_pump();
  EXPECT_EQ(GetCapture(), cells());  // the capture follows the pointer
  // The first move hands the capture over; this one, a pixel further, reaches the cell area as the
  // new holder. The rectangle then spans both windows: two rows by columns 0 to 2.
  win_ui_inject_mouse_move(to.x + 1, to.y);
  win_driver_pump();
  win_ui_inject_button(0, 0, to.x + 1, to.y);
  win_driver_pump();
  EXPECT_EQ(selection(), entries({{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}));
  EXPECT_EQ(current(), std::make_pair(1, 2));
}

TEST_F(InputTest, StyleChangesRemeasure) {
  ASSERT_NE(make(0), nullptr);
  fill(2);
  int t = line_height();
  EXPECT_EQ(send(TB_GETROWHEIGHT, 0, 0), 2 + t + 2);
  // TB_SETSTYLE answers the style it replaced, here 0. With a line height of 16 the row grows from
  // 20 to 21, because the grid adds one pixel.
  EXPECT_EQ(send(TB_SETSTYLE, TBS_GRID), 0);
  EXPECT_EQ(send(TB_GETROWHEIGHT, 0, 0), 2 + t + 2 + 1);
  EXPECT_EQ(send(TB_GETROWPADDING), 5);
  // A width of 5 is enough without a grid, but now the margins and the grid line use it up.
  EXPECT_EQ(send(TB_SETDEFCELLSIZE, 5, 1), 0);  // margins plus the grid now
  EXPECT_EQ(send(TB_SETSTYLE, 0), static_cast<LRESULT>(TBS_GRID));
  // The answer is the state before the call: drawing was on, so 1, and then off, so 0.
  EXPECT_EQ(send(TB_SETREDRAW, 0), 1);
  EXPECT_EQ(send(TB_SETREDRAW, 1), 0);
  EXPECT_EQ(send(TB_GETUSERMOVED), 0);
  EXPECT_EQ(send(TB_SETUSERMOVED, 1), 1);
  // Reading the mark clears it, so the second read answers 0.
  EXPECT_EQ(send(TB_GETUSERMOVED), 1);
  EXPECT_EQ(send(TB_GETUSERMOVED), 0);
}

TEST_F(InputTest, TextPopupUnchangedOrClosedOutsideSendsNothing) {
  ASSERT_NE(make(TBS_EDITABLE), nullptr);
  fill(3);
  for (int c = 0; c < 5; ++c) send(TB_SETCOLEDITABLE, 1, c);
  click(0, 0);
  HWND popup = nullptr;
  // The popup closes without writing in both rounds. In the first, Enter commits an editor that
  // was not changed. In the second, the editor holds a modified text, but a right press elsewhere
  // discards it.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "commit without a change" : "right click outside");
    button(1, true, 2, 2);
    button(1, false, 2, 2);
    popup = win_driver_find(nullptr, TB_CLASS_POPUP, "EMpopup");
    ASSERT_TRUE(IsWindowVisible(popup));
    take_notices();
    if (round == 0) {
      win_ui_inject_char('\r');
      win_driver_pump();
    } else {
      HWND edit = win_driver_find(popup, "EDIT", nullptr);
      ASSERT_NE(edit, nullptr);
      SetWindowTextA(edit, "changed");
      SendMessageA(edit, EM_SETMODIFY, 1, 0);
      POINT far{2, 2};
      ClientToScreen(parent_, &far);
      win_ui_inject_button(1, 1, far.x, far.y);
      win_driver_pump();
      win_ui_inject_button(1, 0, far.x, far.y);
      win_driver_pump();
    }
    EXPECT_FALSE(IsWindowVisible(popup));
    EXPECT_EQ(text(2, 2), "r2c2");
    EXPECT_EQ(take_notices(), Notices{});
    // The popup itself remains for the next use, while its editor must be gone after either way of
    // closing.
    EXPECT_EQ(win_driver_find(popup, "EDIT", nullptr), nullptr);
  }
}

TEST_F(InputTest, RowsDeletedDuringAPressAndHold) {
  ASSERT_NE(make(TBS_EDITABLE), nullptr);
  fill(3);
  methods();
  click(0, 0);
  button(1, true, 2, 1);
  // The hold was started on row 2, and all rows go before it ends. The timer and the release must
  // then cope with a cell that no longer exists.
  EXPECT_EQ(send(TB_DELETEROWS, 0, 3), 0);
  win_clock_advance(250);
  win_driver_pump();
  // Only the release is judged, so notices from the deletion and from the elapsed hold are dropped
  // here.
  take_notices();
  button(1, false, 2, 1);
  EXPECT_EQ(send(TB_GETROWCOUNT), 0);
  EXPECT_EQ(take_notices(), Notices{});
}

// The strip box's width: its widest text, within 10 and 40 "M"s. (The
// dropped list's height is not part of the box's window rectangle.)
TEST_F(InputTest, StripOptionBoxSize) {
  struct Case {
    int count;
    int chars;
  } cases[] = {{8, 3}, {2, 3}, {3, 50}, {3, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " of " + std::to_string(c.chars));
    ASSERT_NE(make(TBS_EDITABLE), nullptr);
    fill(2);
    std::vector<std::u16string> texts;
    for (int i = 0; i < c.count; ++i)
      texts.push_back(std::u16string(static_cast<size_t>(c.chars), c.chars > 40 ? u'M' : u'a' + i));
    ZelWchar** names = static_cast<ZelWchar**>(xar_alloc(c.count, sizeof(ZelWchar*), 4));
    // Pointers are taken only after all the texts are stored: a vector that grows moves its
    // strings, and a short string may keep its characters inside the object, so earlier pointers
    // would dangle.
    for (int i = 0; i < c.count; ++i) names[i] = texts[i].data();
    TbColEditMethod option{0, TBEM_OPTIONBUTTON, c.count, names, nullptr};
    TbColEditMethod** list = static_cast<TbColEditMethod**>(xar_alloc(1, sizeof(void*), 4));
    list[0] = &option;
    send(TB_SETCOLEDITMETHODS, 0, reinterpret_cast<LPARAM>(list));
    XAR_FREE(&list);
    XAR_FREE(&names);
    click(0, 0);
    HWND box = win_driver_find(child(1), "COMBOBOX", nullptr);
    ASSERT_NE(box, nullptr);
    RECT r;
    GetWindowRect(box, &r);
    HDC dc = GetDC(box);
    int m = 0;
    GetCharWidthA(dc, 'M', 'M', &m);
    ReleaseDC(box, dc);
    int vs = GetSystemMetrics(SM_CXVSCROLL), by = 0;
    (void)by;
    EXPECT_EQ(SendMessageA(box, CB_GETCOUNT, 0, 0), c.count);
    int width = r.right - r.left;
    // Three characters are narrower than ten "M"s, so the lower limit sets the width, whether the
    // column has two choices or eight.
    if (c.chars < 10) {
      EXPECT_EQ(width, vs + 10 * m);
    }
    // Fifty "M"s go past the upper limit, so the width is cut to forty.
    if (c.chars > 40) {
      EXPECT_EQ(width, vs + 40 * m);
    }
    // Each text repeats one letter 20 times, so the widest text is 20 times the widest of 'a', 'b'
    // and 'c'.
    if (c.chars == 20) {
      int widest = 0;
      HDC adc = GetDC(box);
      for (char ch : {'a', 'b', 'c'}) {
        int w = 0;
        GetCharWidthA(adc, static_cast<UINT>(ch), static_cast<UINT>(ch), &w);
        widest = std::max(widest, w);
      }
      ReleaseDC(box, adc);
      EXPECT_EQ(width, vs + 20 * widest);  // between the limits: the widest text
    }
    DestroyWindow(table_);
  }
}

TEST_F(InputTest, GrowingTheControlKeepsThePositionsValid) {
  ASSERT_NE(make(0, 200, 150), nullptr);
  send(TB_INSERTCOLS, static_cast<WPARAM>(-1), 3);  // eight columns of 40
  fill(3);
  HWND hbar = child(4);
  int lo = 0, hi = 0;
  GetScrollRange(hbar, SB_CTL, &lo, &hi);
  // Scrolling to the end of the range takes column 0 out of view, which the check after the click
  // confirms before the control grows.
  SendMessageA(table_, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, static_cast<WORD>(hi)),
               reinterpret_cast<LPARAM>(hbar));
  win_driver_pump();
  win_driver_click(cells(), 3, 3);
  win_driver_pump();
  EXPECT_GT(current().second, 0);
  // The eight columns need 320 pixels and now have 500. The old scroll position has no meaning any
  // more, so it must return to 0, where a click at the left hits column 0, and the bar must be
  // disabled.
  MoveWindow(table_, 10, 10, 500, 150, 1);  // now every column fits
  win_driver_pump();
  win_driver_click(cells(), 3, 3);
  win_driver_pump();
  EXPECT_EQ(current(), std::make_pair(0, 0));
  EXPECT_FALSE(IsWindowEnabled(hbar));
}

}  // namespace
