// The standard controls as their parent sees them: notifications, marks,
// edit keys and limits, list selection, scroll bar requests.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/winctl.h"
#include "platform/wingdi.h"
#include "ui_support.h"

namespace {

// Makes each control a child of parent_ and judges it by what ui_log() recorded for that parent.
// Injected input waits in a queue until pump() dispatches it; click(), key() and type() pump by
// themselves, while button() and move() leave it to the test so that several events can be queued
// together.
class ControlsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    parent_ = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 600, 500});
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use parent_
    // without checking it.
    ASSERT_NE(parent_, nullptr);
  }

  HWND make(const char* cls, DWORD style, RECT r = {10, 10, 210, 110}, int id = 7,
            const char* text = "") {
    // The rectangle holds edges in the parent's client area, while CreateWindowExA wants a size,
    // so {10, 10, 210, 110} becomes 200 by 100. For a child window the menu argument carries the
    // control's id.
    return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                           r.right - r.left, r.bottom - r.top, parent_,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }

  // The notification codes the parent got, in order.
  std::vector<WORD> notes() const {
    std::vector<WORD> out;
    for (const Logged& l : ui_log()) {
      // WM_COMMAND has the notification code in the high word and the control's id in the low
      // word. The id is dropped here, so a test with several controls must clear the log between
      // them.
      if (l.hwnd == parent_ && l.message == WM_COMMAND) out.push_back(HIWORD(l.wparam));
    }
    return out;
  }

  // Clicks at a client point of `hwnd` and dispatches everything.
  static void click(HWND hwnd, int x, int y, bool shift = false, bool control = false) {
    // The modifiers are queued around the click and released in reverse order, all before the one
    // pump. A control must therefore see the key state that belongs to the click, not the state at
    // the end of the queue.
    if (shift) win_ui_inject_key(VK_SHIFT, 1, 0);
    if (control) win_ui_inject_key(VK_CONTROL, 1, 0);
    win_ui_inject_click(hwnd, x, y);
    if (control) win_ui_inject_key(VK_CONTROL, 0, 0);
    if (shift) win_ui_inject_key(VK_SHIFT, 0, 0);
    pump();
  }

  // Presses or releases the left button at a client point of `hwnd`.
  static void button(HWND hwnd, bool down, int x, int y) {
    // Input is injected in screen coordinates. The point may lie outside the window, which is how
    // the tests release a button elsewhere or drag away from where they pressed.
    POINT p = {x, y};
    ClientToScreen(hwnd, &p);
    win_ui_inject_button(0, down, p.x, p.y);
  }
  static void move(HWND hwnd, int x, int y) {
    POINT p = {x, y};
    ClientToScreen(hwnd, &p);
    win_ui_inject_mouse_move(p.x, p.y);
  }

  static void key(BYTE vk, bool shift = false) {
    if (shift) win_ui_inject_key(VK_SHIFT, 1, 0);
    // The character goes along with the key press, and the release carries none.
    win_ui_inject_key(vk, 1, ui_char(vk, shift));
    win_ui_inject_key(vk, 0, 0);
    if (shift) win_ui_inject_key(VK_SHIFT, 0, 0);
    pump();
  }

  // Only Backspace and Enter yield a character. Arrows, Home, End, Delete and even Space give 0,
  // so the control has to act on the key itself. The shift state plays no part.
  static char ui_char(BYTE vk, bool) {
    if (vk == VK_BACK) return '\b';
    if (vk == VK_RETURN) return '\r';
    return 0;
  }

  static void type(const char* text) {
    // Sends single bytes, so a double-byte character arrives as two character events in a row.
    for (const char* p = text; *p; p++) win_ui_inject_char(*p);
    pump();
  }

  static std::string text_of(HWND hwnd) {
    char buffer[512];
    GetWindowTextA(hwnd, buffer, sizeof buffer);
    return buffer;
  }

  static std::pair<DWORD, DWORD> sel(HWND edit) {
    // No test expects 99, so a control that leaves the two values unwritten fails the comparison
    // instead of passing by chance.
    DWORD start = 99;
    DWORD end = 99;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
  }

  HWND parent_ = nullptr;
};

TEST_F(ControlsTest, ClassNamesAreFoundIgnoringCaseAndAnswerTheirOwnSpelling) {
  // The name asked for, then the spelling the class must report. Lookup ignores case, but
  // GetClassNameA answers with the registered name.
  const char* names[][2] = {{"BUTTON", "Button"},     {"edit", "Edit"},
                            {"sTaTiC", "Static"},     {"listbox", "ListBox"},
                            {"COMBOBOX", "ComboBox"}, {"scrollbar", "ScrollBar"}};
  for (auto& n : names) {
    HWND w = make(n[0], 0);
    ASSERT_NE(w, nullptr) << n[0];
    char buffer[32];
    GetClassNameA(w, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, n[1]);
  }
  // Unknown messages answer 0: a check mark asked of an edit.
  HWND edit = make("Edit", 0);
  EXPECT_EQ(SendMessageA(edit, BM_SETCHECK, BST_CHECKED, 0), 0);
  EXPECT_EQ(SendMessageA(edit, BM_GETCHECK, 0, 0), 0);
  // The classes survive a reset of the window manager.
  win_ui_reset();
  // The test's own class and parent are made again after the reset, but no control class is.
  // Button has to be there without help.
  register_class(kClass, 0);
  parent_ = top();
  EXPECT_NE(make("Button", 0), nullptr);
}

TEST_F(ControlsTest, ButtonPressFocusesCapturesAndClicksOnlyOnReleaseInside) {
  HWND b = make("Button", BS_PUSHBUTTON);
  button(b, 1, 10, 10);
  pump();
  EXPECT_EQ(GetFocus(), b);
  EXPECT_EQ(GetCapture(), b);
  // While the button is held down inside the control, the pushed bit is set and no click has been
  // sent yet; the check after the release finds exactly one BN_CLICKED for the whole press.
  EXPECT_TRUE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  button(b, 0, 10, 10);
  pump();
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(notes(), (std::vector<WORD>{BN_CLICKED}));

  ui_log().clear();
  // Moves the clock on so that the next press is not taken as the second half of a double click.
  win_clock_advance(5000);
  button(b, 1, 10, 10);
  pump();
  // The button is 200 by 100, so (400, 400) is well outside. The capture taken at the press still
  // brings the release to the button, which must let go of its pushed state.
  button(b, 0, 400, 400);  // released outside: nothing
  pump();
  EXPECT_TRUE(notes().empty());
  EXPECT_FALSE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);

  ui_log().clear();
  key(VK_SPACE);
  EXPECT_EQ(notes(), (std::vector<WORD>{BN_CLICKED}));
}

TEST_F(ControlsTest, MarksNeverChangeByThemselvesAndDoubleClicksDependOnTheKind) {
  struct Case {
    DWORD style;
    std::vector<WORD> second_click;  // what a quick second click adds
  };
  const Case cases[] = {
      {BS_PUSHBUTTON, {BN_CLICKED}},
      {BS_CHECKBOX, {BN_CLICKED}},
      {BS_RADIOBUTTON, {BN_DBLCLK}},
  };
  int id = 20;
  for (const Case& c : cases) {
    HWND b = make("Button", c.style, {10, 10, 110, 40}, id++);
    ui_log().clear();
    win_ui_inject_click(b, 5, 5);
    pump();
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_UNCHECKED) << c.style;
    ui_log().clear();
    // The clock has not moved since the first click, so this one counts as a double click. Only
    // the radio button reports it as such; the other two send a plain BN_CLICKED again.
    win_ui_inject_click(b, 5, 5);
    pump();
    EXPECT_EQ(notes(), c.second_click) << c.style;
    // These styles leave the mark to the parent. The first click did not set it, and once it is
    // set by message a further click must not clear it.
    SendMessageA(b, BM_SETCHECK, BST_CHECKED, 0);
    win_ui_inject_click(b, 5, 5);
    pump();
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED) << c.style;
    DestroyWindow(b);
    win_clock_advance(5000);  // no double click into the next case
  }
}

TEST_F(ControlsTest, AControlDestroyedByItsParentInsideANotificationStops) {
  HWND b = make("Button", BS_PUSHBUTTON);
  // The parent destroys the button while the button is still inside its own notification. When the
  // call returns, the control must notice that its window is gone and do nothing more with it.
  ui_reaction() = [&](HWND hwnd, UINT message, WPARAM wparam, LPARAM, LRESULT*) {
    if (hwnd == parent_ && message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED) DestroyWindow(b);
    return false;
  };
  win_ui_inject_click(b, 5, 5);
  pump();
  EXPECT_FALSE(IsWindow(b));
  HWND e = make("Edit", 0, {10, 10, 210, 40}, 8);
  ui_reaction() = [&](HWND hwnd, UINT message, WPARAM wparam, LPARAM, LRESULT*) {
    if (hwnd == parent_ && message == WM_COMMAND && HIWORD(wparam) == EN_UPDATE) DestroyWindow(e);
    return false;
  };
  ui_log().clear();
  // Setting the text of a single-line edit sends EN_UPDATE and then EN_CHANGE. The reaction
  // destroys the edit at the first, so the second must not follow.
  SetWindowTextA(e, "gone");
  EXPECT_FALSE(IsWindow(e));
  EXPECT_EQ(notes(), (std::vector<WORD>{EN_UPDATE}));  // no EN_CHANGE from a dead edit
}

TEST_F(ControlsTest, SetTextNotifiesSingleLineEditsOnlyAndResetsCaretModifyAndLimit) {
  HWND single = make("Edit", ES_AUTOHSCROLL, {10, 10, 210, 40}, 1);
  HWND multi = make("Edit", ES_MULTILINE, {10, 50, 210, 150}, 2);
  for (HWND e : {single, multi}) {
    // The limit holds for typing, not for the program: two typed characters fit, and
    // SetWindowTextA later stores all 21 characters of its text.
    SendMessageA(e, EM_LIMITTEXT, 3, 0);
    SetFocus(e);
    type("ab");
    EXPECT_EQ(SendMessageA(e, EM_GETMODIFY, 0, 0), 1);
    // Typing has sent notifications of its own, so the log is cleared to leave just those caused
    // by SetWindowTextA.
    ui_log().clear();
    SetWindowTextA(e, "longer than the limit");
    EXPECT_EQ(text_of(e), "longer than the limit");
    EXPECT_EQ(SendMessageA(e, EM_GETMODIFY, 0, 0), 0);
    // Typing left the caret at 2; new text puts it back at the start with nothing selected.
    EXPECT_EQ(sel(e), (std::pair<DWORD, DWORD>{0, 0}));
    if (e == single) {
      EXPECT_EQ(notes(), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
    } else {
      EXPECT_TRUE(notes().empty());
    }
  }
}

TEST_F(ControlsTest, TypingReplacesTheSelectionAndBreaksMoveAsOneCharacter) {
  HWND e = make("Edit", ES_MULTILINE, {10, 10, 310, 210});
  SetFocus(e);
  type("abc");
  // Selects "b" alone, from 1 up to but not including 2, so the typed character takes its place.
  SendMessageA(e, EM_SETSEL, 1, 2);
  type("X");
  EXPECT_EQ(text_of(e), "aXc");
  key(VK_RETURN);
  EXPECT_EQ(text_of(e), "aX\r\nc");
  // Enter inserts two bytes, CR at 2 and LF at 3, which puts the caret at 4, in front of "c".
  EXPECT_EQ(sel(e), (std::pair<DWORD, DWORD>{4, 4}));
  key(VK_LEFT);
  EXPECT_EQ(sel(e), (std::pair<DWORD, DWORD>{2, 2}));  // over CR LF at once
  key(VK_RIGHT, true);
  EXPECT_EQ(sel(e), (std::pair<DWORD, DWORD>{2, 4}));
  // With 2 to 4 selected, Right without Shift drops the selection and leaves the caret at 4. Had
  // it moved on to 5, Backspace would delete "c" instead of the line break.
  key(VK_RIGHT);
  key(VK_BACK);
  EXPECT_EQ(text_of(e), "aXc");
  key(VK_END);
  key(VK_DELETE);  // nothing after the end
  EXPECT_EQ(text_of(e), "aXc");
  key(VK_HOME);
  key(VK_DELETE);
  EXPECT_EQ(text_of(e), "Xc");
  // An index of -1 asks for the line that holds the caret.
  EXPECT_EQ(SendMessageA(e, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), 0);
  SetWindowTextA(e, "one\r\ntwo\r\nthree");
  SendMessageA(e, EM_SETSEL, 0, -1);
  // An end of -1 means the end of the text: 3 + 2 + 3 + 2 + 5 = 15 with both line breaks counted
  // as two bytes.
  EXPECT_EQ(sel(e), (std::pair<DWORD, DWORD>{0, 15}));
  SendMessageA(e, EM_SETSEL, 9, 9);
  EXPECT_EQ(SendMessageA(e, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), 1);
  SendMessageA(e, EM_SETSEL, 4, 4);  // inside a CR LF: before it
  EXPECT_EQ(sel(e), (std::pair<DWORD, DWORD>{3, 3}));
  // A start of -1 drops the selection without moving the caret, so it stays at 3.
  SendMessageA(e, EM_SETSEL, static_cast<WPARAM>(-1), 0);  // no selection
  EXPECT_EQ(sel(e), (std::pair<DWORD, DWORD>{3, 3}));
}

// A multi-line edit without ES_AUTOHSCROLL wraps at the last blank that
// fits its client width (a word wider than the width is cut), and every
// line message, Home, End, Up, Down and a click go by the lines as shown.
TEST_F(ControlsTest, MultiLineEditWrapsAtWordsAndCountsShownLines) {
  // The widths come from the font itself, so the wrap points below hold whatever size its letters
  // have.
  HDC dc = GetDC(nullptr);
  auto width = [&](const char* text) {
    SIZE size = {0, 0};
    GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &size);
    return static_cast<int>(size.cx);
  };
  // "aaa bbb " fits, "aaa bbb c" does not: the edit's client is that wide.
  const int wide = width("aaa bbb ") + 1;
  // The narrow edit gets the width of "abcd" plus one pixel, so its ten-letter word is cut into 4,
  // 4 and 2 characters.
  const int four = width("abcd");
  const int line_height = [&] {
    SIZE size = {0, 0};
    GetTextExtentPoint32A(dc, "A", 1, &size);
    return static_cast<int>(size.cy);
  }();
  ReleaseDC(nullptr, dc);
  HWND wrapped = make("Edit", ES_MULTILINE, {10, 10, 10 + wide, 80}, 1);
  HWND scrolled = make("Edit", ES_MULTILINE | ES_AUTOHSCROLL, {10, 90, 10 + wide, 130}, 2);
  HWND narrow = make("Edit", ES_MULTILINE, {10, 140, 10 + four + 1, 200}, 3);
  // Offsets used below: "aaa bbb " takes 0 to 7, "ccc ddd" 8 to 14, the CR LF 15 and 16, and "ee"
  // 17 and 18. The wrap adds no bytes to the text, so these do not shift.
  SetWindowTextA(wrapped, "aaa bbb ccc ddd\r\nee");
  SetWindowTextA(scrolled, "aaa bbb ccc ddd\r\nee");
  SetWindowTextA(narrow, "abcdabcdab");
  auto lines = [](HWND e) { return SendMessageA(e, EM_GETLINECOUNT, 0, 0); };
  auto index = [](HWND e, int line) { return SendMessageA(e, EM_LINEINDEX, static_cast<WPARAM>(line), 0); };
  auto line_of = [](HWND e, int at) { return SendMessageA(e, EM_LINEFROMCHAR, static_cast<WPARAM>(at), 0); };
  auto length = [](HWND e, int at) { return SendMessageA(e, EM_LINELENGTH, static_cast<WPARAM>(at), 0); };
  EXPECT_EQ(lines(wrapped), 3);
  EXPECT_EQ(index(wrapped, 1), 8);   // "ccc ddd" after the blank the wrap took
  EXPECT_EQ(index(wrapped, 2), 17);  // "ee" after the CR LF
  // There are three shown lines, 0 to 2, and the first index past them answers -1.
  EXPECT_EQ(index(wrapped, 3), -1);
  EXPECT_EQ(line_of(wrapped, 7), 0);
  EXPECT_EQ(line_of(wrapped, 9), 1);
  EXPECT_EQ(line_of(wrapped, 18), 2);
  // EM_LINELENGTH takes a character offset, not a line number. The line has 7 characters because
  // the blank taken by the wrap is left out.
  EXPECT_EQ(length(wrapped, 0), 7);
  EXPECT_EQ(length(wrapped, 9), 7);
  EXPECT_EQ(lines(scrolled), 2);  // ES_AUTOHSCROLL: no wrap
  EXPECT_EQ(index(scrolled, 1), 17);
  EXPECT_EQ(lines(narrow), 3);  // one word: cut at four characters
  EXPECT_EQ(index(narrow, 1), 4);
  EXPECT_EQ(index(narrow, 2), 8);
  EXPECT_EQ(line_of(narrow, 4), 1);
  SetFocus(wrapped);
  SendMessageA(wrapped, EM_SETSEL, 2, 2);
  key(VK_END);
  // End stops at 7, before the blank taken by the wrap, because 8 is already the start of the next
  // shown line.
  EXPECT_EQ(sel(wrapped), (std::pair<DWORD, DWORD>{7, 7}));
  key(VK_DOWN);
  EXPECT_EQ(sel(wrapped), (std::pair<DWORD, DWORD>{15, 15}));  // the end of "ccc ddd"
  key(VK_HOME);
  EXPECT_EQ(sel(wrapped), (std::pair<DWORD, DWORD>{8, 8}));
  // From the start of the second shown line Down goes to the start of the third, at 17, and two
  // steps Up lead back to 0.
  key(VK_DOWN);
  EXPECT_EQ(sel(wrapped), (std::pair<DWORD, DWORD>{17, 17}));
  key(VK_UP);
  key(VK_UP);
  EXPECT_EQ(sel(wrapped), (std::pair<DWORD, DWORD>{0, 0}));
  // A line number of -1 means the line of the caret, which is now the first one.
  EXPECT_EQ(SendMessageA(wrapped, EM_LINEINDEX, static_cast<WPARAM>(-1), 0), 0);
  // A click on the second shown line, past its end, lands at its end.
  win_ui_inject_click(wrapped, wide - 2, line_height + line_height / 2);
  pump();
  EXPECT_EQ(sel(wrapped), (std::pair<DWORD, DWORD>{15, 15}));
}

TEST_F(ControlsTest, ADoubleByteCharacterMovesAndDeletesAsOne) {
  // The code page decides which bytes form a pair. It is a setting outside the edit, so the old
  // one is restored at the end.
  const UINT old = win_set_ansi_code_page(932);
  HWND e = make("Edit", ES_AUTOHSCROLL, {10, 10, 210, 40});
  SetFocus(e);
  // The literal is split after \xa0 because the "b" would otherwise be read as another hex digit.
  type("a\x82\xa0" "b");  // a, HIRAGANA A in two bytes, b
  EXPECT_EQ(text_of(e), "a\x82\xa0" "b");
  key(VK_LEFT);
  key(VK_LEFT);
  // The text is four bytes long: from 4 the first Left passes "b" to 3, and the second passes both
  // bytes of the pair to 1.
  EXPECT_EQ(sel(e), (std::pair<DWORD, DWORD>{1, 1}));
  SendMessageA(e, EM_SETSEL, 2, 2);  // inside the character: before it
  EXPECT_EQ(sel(e), (std::pair<DWORD, DWORD>{1, 1}));
  key(VK_DELETE);
  EXPECT_EQ(text_of(e), "ab");
  win_set_ansi_code_page(old);
}

TEST_F(ControlsTest, SingleLineEnterLimitAndReadOnly) {
  HWND e = make("Edit", ES_AUTOHSCROLL, {10, 10, 210, 40});
  SetFocus(e);
  SendMessageA(e, EM_LIMITTEXT, 2, 0);
  type("ab");
  ui_log().clear();
  type("c");
  // Enter adds nothing to a single-line edit and sends no notification either, so the refused "c"
  // accounts for the one EN_MAXTEXT.
  key(VK_RETURN);
  EXPECT_EQ(text_of(e), "ab");
  EXPECT_EQ(notes(), (std::vector<WORD>{EN_MAXTEXT}));
  SendMessageA(e, EM_SETREADONLY, 1, 0);
  // A limit of 0 lifts the limit, so the typing below can be refused for no other reason than the
  // read-only state.
  SendMessageA(e, EM_LIMITTEXT, 0, 0);
  ui_log().clear();
  type("zz");
  key(VK_BACK);
  key(VK_LEFT);
  EXPECT_EQ(text_of(e), "ab");
  EXPECT_EQ(sel(e), (std::pair<DWORD, DWORD>{1, 1}));  // the caret still moves
  EXPECT_TRUE(notes().empty());
}

TEST_F(ControlsTest, EditPaintsWithTheBrushOfItsState) {
  struct Case {
    DWORD style;
    bool enabled;
    // The colour message the parent should get: a read-only or disabled edit asks for its brush as
    // a static control does.
    UINT expected;
  };
  const Case cases[] = {{0, true, WM_CTLCOLOREDIT},
                        {ES_READONLY, true, WM_CTLCOLORSTATIC},
                        {0, false, WM_CTLCOLORSTATIC}};
  for (const Case& c : cases) {
    HWND e = make("Edit", c.style);
    // The state is set before the pump, so the first paint already happens in it.
    EnableWindow(e, c.enabled);
    ui_log().clear();
    pump();
    const std::vector<UINT> asked =
        ui_messages({WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC, WM_CTLCOLORLISTBOX});
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), c.expected);
    DestroyWindow(e);
  }
}

TEST_F(ControlsTest, ListBoxClicksShiftRangesCtrlTogglesAndNotifiesOnlyWhenAsked) {
  // Tall enough to show the six items without scrolling, so a row's position on the screen follows
  // directly from its index.
  HWND l = make("ListBox", LBS_NOTIFY | LBS_EXTENDEDSEL | WS_VSCROLL, {10, 10, 210, 410});
  for (const char* s : {"a", "b", "c", "d", "e", "f"}) SendMessageA(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  const int h = static_cast<int>(SendMessageA(l, LB_GETITEMHEIGHT, 0, 0));
  auto selected = [&] {
    int items[16];
    // Answers how many indexes it wrote, never more than the 16 it was told there is room for.
    const auto n = SendMessageA(l, LB_GETSELITEMS, 16, reinterpret_cast<LPARAM>(items));
    return std::vector<int>(items, items + n);
  };
  // One pixel into row 1. The rows start at multiples of the item height, so i * h + 1 hits item i
  // in the clicks below.
  click(l, 5, h + 1);
  EXPECT_EQ(selected(), (std::vector<int>{1}));
  // Shift selects from the item clicked before, 1, through 3. The Ctrl click after it takes out
  // item 2 alone and keeps the rest.
  click(l, 5, 3 * h + 1, true);
  EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3}));
  click(l, 5, 2 * h + 1, false, true);
  EXPECT_EQ(selected(), (std::vector<int>{1, 3}));
  EXPECT_EQ(SendMessageA(l, LB_GETSELCOUNT, 0, 0), 2);
  int two[1];
  EXPECT_EQ(SendMessageA(l, LB_GETSELITEMS, 1, reinterpret_cast<LPARAM>(two)), 1);  // bounded
  // The first click also gave the list box the focus, hence LBN_SETFOCUS once at the front, and
  // then one LBN_SELCHANGE for each of the three clicks.
  EXPECT_EQ(notes(), (std::vector<WORD>{LBN_SETFOCUS, LBN_SELCHANGE, LBN_SELCHANGE, LBN_SELCHANGE}));
  ui_log().clear();
  // Parts the coming presses from the clicks above, so that the first of the two counts as a
  // single click and the second as its double.
  win_clock_advance(5000);
  for (int i = 0; i < 2; i++) {  // no modifiers: one item, then a double click
    button(l, 1, 5, 2 * h + 1);
    button(l, 0, 5, 2 * h + 1);
  }
  pump();
  EXPECT_EQ(notes(), (std::vector<WORD>{LBN_SELCHANGE, LBN_DBLCLK}));
  ui_log().clear();
  SendMessageA(l, LB_SETCURSEL, 4, 0);  // the program's own change: silent
  EXPECT_TRUE(notes().empty());
  // The style is read at each event: without LBS_EXTENDEDSEL, Shift selects one.
  SetWindowLongA(l, GWL_STYLE, GetWindowLongA(l, GWL_STYLE) & ~static_cast<LONG>(LBS_EXTENDEDSEL));
  click(l, 5, 1, true);
  EXPECT_EQ(selected(), (std::vector<int>{0}));
  EXPECT_EQ(SendMessageA(l, LB_SETSEL, 1, 5), 0);  // answers on a single list too
  EXPECT_EQ(SendMessageA(l, LB_GETSEL, 5, 0), 1);
  // Six items were added, so 5 is the last valid index and 6 the first that fails.
  EXPECT_EQ(SendMessageA(l, LB_GETSEL, 6, 0), LB_ERR);
}

TEST_F(ControlsTest, ListBoxHeightIsWholeItemsAndItsBarShowsOnlyWhileNeeded) {
  HWND cut = make("ListBox", WS_VSCROLL, {10, 10, 210, 10 + 100});
  const int h = static_cast<int>(SendMessageA(cut, LB_GETITEMHEIGHT, 0, 0));
  RECT r;
  GetClientRect(cut, &r);
  EXPECT_EQ(r.bottom % h, 0);
  // The division drops the remainder: with items 16 pixels high, for instance, 100 / 16 * 16 gives
  // 96, and no row is cut at the bottom.
  EXPECT_EQ(r.bottom, 100 / h * h);
  // WS_VSCROLL was given at creation, yet the style bit is off while the list is empty. It follows
  // whether the bar is shown, so it cannot be read as what the creator asked for.
  EXPECT_FALSE(GetWindowLongA(cut, GWL_STYLE) & WS_VSCROLL);
  HWND whole = make("ListBox", LBS_NOINTEGRALHEIGHT, {220, 10, 420, 110}, 9);
  GetClientRect(whole, &r);
  EXPECT_EQ(r.bottom, 100);
  // Adds one item more than fits, 100 / h + 1 in all, which is the least that needs a bar.
  for (int i = 0; i <= 100 / h; i++) SendMessageA(cut, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
  EXPECT_TRUE(GetWindowLongA(cut, GWL_STYLE) & WS_VSCROLL);
  SendMessageA(cut, LB_RESETCONTENT, 0, 0);
  EXPECT_FALSE(GetWindowLongA(cut, GWL_STYLE) & WS_VSCROLL);
}

TEST_F(ControlsTest, AWindowsOwnBarAddressesTheWindow) {
  HWND l = make("ListBox", WS_VSCROLL, {10, 10, 210, 110});
  for (int i = 0; i < 40; i++) SendMessageA(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("row"));
  ASSERT_TRUE(GetWindowLongA(l, GWL_STYLE) & WS_VSCROLL);
  RECT client;
  GetClientRect(l, &client);
  // Two pixels right of the client area is already on the bar, which lies outside the client.
  // ClientToScreen accepts such points, and the click is injected in screen coordinates.
  POINT below = {client.right + 2, client.bottom - 2};  // the bar's lower arrow
  ClientToScreen(l, &below);
  win_ui_inject_button(0, 1, below.x, below.y);
  win_ui_inject_button(0, 0, below.x, below.y);
  pump();
  // One click on the arrow moves the list by one row, and the bar's own position must agree with
  // the list's top index.
  EXPECT_EQ(SendMessageA(l, LB_GETTOPINDEX, 0, 0), 1);
  EXPECT_EQ(GetScrollPos(l, SB_VERT), 1);
}

TEST_F(ControlsTest, ScrollBarSendsRequestsUnclampedAndEndsEachAction) {
  HWND sb = make("ScrollBar", SBS_VERT, {10, 10, 26, 210});
  SetScrollRange(sb, SB_CTL, 0, 10, 0);
  // SetScrollPos answers the position before the change, so 0 here and not the 50 asked for.
  EXPECT_EQ(SetScrollPos(sb, SB_CTL, 50, 1), 0);
  EXPECT_EQ(GetScrollPos(sb, SB_CTL), 10);  // clamped
  SetScrollPos(sb, SB_CTL, 10, 1);
  auto requests = [&] {
    // The request code from the low word of WM_VSCROLL and the position from its high word; the
    // position is 0 for the arrow and page requests below.
    std::vector<std::pair<WORD, WORD>> out;
    for (const Logged& l : ui_log()) {
      if (l.hwnd == parent_ && l.message == WM_VSCROLL) out.push_back({LOWORD(l.wparam), HIWORD(l.wparam)});
    }
    return out;
  };
  const int arrow = GetSystemMetrics(SM_CYVSCROLL);
  ui_log().clear();
  click(sb, 5, 200 - 2);  // the bottom arrow, already at the end: still asked
  EXPECT_EQ(requests(), (std::vector<std::pair<WORD, WORD>>{{SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}}));
  ui_log().clear();
  // The thumb stands at the maximum, so just under the top arrow there is trough and not thumb.
  click(sb, 5, arrow + 2);  // the trough above the thumb
  EXPECT_EQ(requests(), (std::vector<std::pair<WORD, WORD>>{{SB_PAGEUP, 0}, {SB_ENDSCROLL, 0}}));
  // Holding an arrow repeats on the clock.
  ui_log().clear();
  win_clock_advance(5000);
  button(sb, 1, 5, 2);
  pump();
  // Each step moves the clock 400 ms and pumps, so the repeat timer can fire. How many repeats
  // come is left open: the check needs the press, at least one repeat and the end.
  for (int i = 0; i < 4; i++) {
    win_clock_advance(400);
    pump();
  }
  button(sb, 0, 5, 2);
  pump();
  const auto held = requests();
  ASSERT_GE(held.size(), 3u);
  EXPECT_EQ(held.front().first, SB_LINEUP);
  EXPECT_EQ(held[1].first, SB_LINEUP);
  EXPECT_EQ(held.back().first, SB_ENDSCROLL);
  // Dragging the thumb: THUMBTRACK with the position, then THUMBPOSITION.
  SetScrollPos(sb, SB_CTL, 0, 1);
  ui_log().clear();
  win_clock_advance(5000);
  button(sb, 1, 5, arrow + 2);
  // The last pixel of the trough, just above the bottom arrow, which must map to the end of the
  // range, 10. The release at the same point adds no second SB_THUMBTRACK, so three requests
  // arrive.
  move(sb, 5, 200 - arrow - 1);
  button(sb, 0, 5, 200 - arrow - 1);
  pump();
  const auto drag = requests();
  ASSERT_EQ(drag.size(), 3u);
  EXPECT_EQ(drag[0], (std::pair<WORD, WORD>{SB_THUMBTRACK, 10}));
  EXPECT_EQ(drag[1], (std::pair<WORD, WORD>{SB_THUMBPOSITION, 10}));
  EXPECT_EQ(drag[2].first, SB_ENDSCROLL);
  EXPECT_EQ(GetScrollPos(sb, SB_CTL), 0);  // the owner moves the thumb
}

TEST_F(ControlsTest, ComboDropsClosesAndChoosesAsItsParentSees) {
  HWND cb = make("ComboBox", WS_BORDER | WS_VSCROLL | CBS_DROPDOWNLIST, {10, 10, 110, 110});
  for (const char* s : {"one", "two", "three"}) SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  RECT r;
  GetWindowRect(cb, &r);
  // The 100 pixels given at creation are the height with the list dropped. Closed, the window is
  // as high as its selection field plus a border above and below.
  EXPECT_EQ(r.bottom - r.top,
            SendMessageA(cb, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0) + 2 * GetSystemMetrics(SM_CYBORDER));
  // The owner resizes the drop list when it is asked for its brush.
  HWND list = nullptr;
  // The parent resizes the list from inside the message the list sends while it is being painted.
  // The handle is kept for the checks after the click.
  ui_reaction() = [&](HWND hwnd, UINT message, WPARAM, LPARAM lparam, LRESULT*) {
    if (hwnd == parent_ && message == WM_CTLCOLORLISTBOX) {
      list = reinterpret_cast<HWND>(lparam);
      SetWindowPos(list, nullptr, 0, 0, 100, 33, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return false;
  };
  click(cb, 5, 5);
  EXPECT_EQ(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0), 1);
  EXPECT_EQ(notes(), (std::vector<WORD>{CBN_SETFOCUS, CBN_DROPDOWN}));
  ASSERT_NE(list, nullptr);
  char name[32];
  GetClassNameA(list, name, sizeof name);
  EXPECT_STREQ(name, "ComboLBox");
  RECT lr;
  GetWindowRect(list, &lr);
  EXPECT_EQ(lr.bottom - lr.top, 33);  // what SetWindowPos gave it is kept
  // An item click: CBN_SELCHANGE then CBN_CLOSEUP.
  ui_log().clear();
  const int h = static_cast<int>(SendMessageA(cb, CB_GETITEMHEIGHT, 0, 0));
  // The screen point of the second row: past the list's top border and one whole item, plus a
  // pixel. That is index 1, "two".
  POINT item = {lr.left + 5, lr.top + GetSystemMetrics(SM_CYBORDER) + h + 1};
  win_ui_inject_button(0, 1, item.x, item.y);
  win_ui_inject_button(0, 0, item.x, item.y);
  pump();
  EXPECT_EQ(notes(), (std::vector<WORD>{CBN_SELCHANGE, CBN_CLOSEUP}));
  EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(text_of(cb), "two");
  // Outside: CBN_CLOSEUP only.
  SendMessageA(cb, CB_SHOWDROPDOWN, 1, 0);
  ui_log().clear();
  button(parent_, 1, 400, 400);
  button(parent_, 0, 400, 400);
  pump();
  EXPECT_EQ(notes(), (std::vector<WORD>{CBN_CLOSEUP}));
  // Focus lost while dropped: CBN_CLOSEUP then CBN_KILLFOCUS.
  SendMessageA(cb, CB_SHOWDROPDOWN, 1, 0);
  ui_log().clear();
  // Needs no pump: the change of focus sends its notifications before SetFocus returns. The list
  // closes first, so the parent hears of that while the combo box has not yet reported its loss of
  // focus.
  SetFocus(parent_);
  EXPECT_EQ(notes(), (std::vector<WORD>{CBN_CLOSEUP, CBN_KILLFOCUS}));
  // Past the end: an error, and no choice left.
  EXPECT_EQ(SendMessageA(cb, CB_SETCURSEL, 3, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(cb, CB_SETCURSEL, 2, 0), 2);
  // A height the owner gives is the dropped one; the window stays closed.
  MoveWindow(cb, 10, 10, 120, 150, 1);
  RECT moved;
  GetWindowRect(cb, &moved);
  // The closed height is the same as before the move, while the 150 asked for comes back as the
  // height of the dropped rectangle.
  EXPECT_EQ(moved.bottom - moved.top, r.bottom - r.top);
  RECT dropped;
  SendMessageA(cb, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  EXPECT_EQ(dropped.bottom - dropped.top, 150);
  DestroyWindow(cb);
  // The drop list is a window of its own, so the combo box has to destroy it along with itself.
  EXPECT_FALSE(IsWindow(list));
}

TEST_F(ControlsTest, StaticLetsClicksThrough) {
  HWND s = make("Static", SS_SIMPLE, {10, 10, 110, 40}, 3, "label");
  ui_log().clear();
  button(s, 1, 5, 5);
  pump();
  bool parent_got = false;
  // The press was aimed at the label, yet it has to turn up in the parent's log, since a static
  // control leaves mouse input to the window behind it.
  for (const Logged& l : ui_log()) parent_got = parent_got || (l.hwnd == parent_ && l.message == WM_LBUTTONDOWN);
  EXPECT_TRUE(parent_got);
  // Matches the press above, so the left button is not left held down when the test ends.
  button(s, 0, 5, 5);
  pump();
}

}  // namespace
