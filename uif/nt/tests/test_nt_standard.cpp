// The standard modify and inquire on real windows and menus, and the
// standard destroy.
#include <gtest/gtest.h>

#include <cstring>

#include "uif/nt/tests/nt_fixture.h"

namespace {

// Sends attributes to components one at a time and compares the answers with what Win32 itself
// reports for the same window or menu. The helpers set and ask wrap a single uifAttribute around
// the modify and inquire calls, and text_of reads the real window text. NtMenuTest reuses them on
// a main frame with a menu bar, where an item is a command id in an HMENU and not a window. The
// warning cases read stderr instead, because there the call has nothing to change.
class NtStandardTest : public NtWindowTest {
 protected:
  static intptr_t ask(uifComponent* c, int32_t id) {
    // The attribute carries the address of v, and inquire writes its answer there. Starting from
    // -7 tells an answer of 0 apart from an id that inquire does not handle, which leaves v alone.
    intptr_t v = -7;
    uifAttribute a{id, reinterpret_cast<intptr_t>(&v), 0};
    Nt_standard_inquire(c, NtRecordOf(c), &a, 1);
    return v;
  }
  static void set(uifComponent* c, int32_t id, intptr_t value) {
    uifAttribute a{id, value, 0};
    Nt_standard_modify(c, NtRecordOf(c), &a, 1);
  }
  static std::string text_of(HWND w) {
    char buffer[256] = {};
    GetWindowTextA(w, buffer, sizeof buffer);
    return buffer;
  }
  static intptr_t wide(const char16_t* text) {
    // An attribute value is an intptr_t, so text travels as a pointer. The callers pass string
    // literals, whose storage outlives the call.
    return reinterpret_cast<intptr_t>(reinterpret_cast<const ZelWchar*>(text));
  }
};

TEST_F(NtStandardTest, WindowAttributesChangeTheWindowAndAnswerBack) {
  uifComponent* f = form("f", UIF_POPUP);
  uifComponent* b = button(f, "b");
  uifComponent* check = control(f, "c", UIF_CHECK_BUTTON, "BUTTON", BS_AUTOCHECKBOX, "c", 80, 30);
  uifComponent* push = button(f, "p");
  HWND bc = static_cast<HWND>(NtRecordOf(b)->control);

  set(b, NT_ATTR_LABEL, wide(u"two\nlines"));
  // A Win32 control breaks lines at CR LF, so the single newline of the label has to arrive as two
  // characters.
  EXPECT_EQ(text_of(bc), "two\r\nlines");

  set(b, NT_ATTR_SENSITIVE, 0);
  EXPECT_FALSE(IsWindowEnabled(bc));
  EXPECT_EQ(ask(b, NT_ATTR_SENSITIVE), 0);
  set(b, NT_ATTR_SENSITIVE, 1);
  EXPECT_TRUE(IsWindowEnabled(bc));

  set(b, NT_ATTR_VISIBLE, 0);
  // Visibility is checked on the record's window, while the enabled state above is checked on its
  // control: the two attributes act on different handles of one record.
  EXPECT_FALSE(IsWindowVisible(NtRecordOf(b)->window));
  EXPECT_EQ(ask(b, NT_ATTR_VISIBLE), 0);
  set(b, NT_ATTR_VISIBLE, 1);
  EXPECT_EQ(ask(b, NT_ATTR_VISIBLE), 1);

  set(check, NT_ATTR_SET_STATE, 1);
  EXPECT_EQ(SendMessage(static_cast<HWND>(NtRecordOf(check)->control), BM_GETCHECK, 0, 0), 1);
  EXPECT_EQ(ask(check, NT_ATTR_SET_STATE), 1);
  EXPECT_EQ(ask(push, NT_ATTR_SET_STATE), 0);  // not a check style
  EXPECT_EQ(ask(push, 9999), -7);              // left unchanged
}

TEST_F(NtStandardTest, PositionsMoveOnlyTheAxisGiven) {
  uifComponent* f = form("f", UIF_POPUP);
  uifComponent* b = button(f, "b");
  // The window is moved behind the record's back, so NtGetGeometry is called before the modify.
  // The Y of 20 then has to survive a change that names X alone.
  MoveWindow(NtRecordOf(b)->window, 10, 20, 80, 30, 0);
  NtGetGeometry(NtRecordOf(b));
  set(b, NT_ATTR_X, 50);
  EXPECT_EQ(rect_of(b).left, 50);
  EXPECT_EQ(rect_of(b).top, 20);
  NtGetGeometry(NtRecordOf(b));
  // Both axes in one list, with Y first: the result must be left 3 and top 7 whatever the order of
  // the entries.
  uifAttribute both[2] = {{NT_ATTR_Y, 7, 0}, {NT_ATTR_X, 3, 0}};
  Nt_standard_modify(b, NtRecordOf(b), both, 2);
  EXPECT_EQ(rect_of(b).left, 3);
  EXPECT_EQ(rect_of(b).top, 7);
}

TEST_F(NtStandardTest, WarningsForWhatCannotBeChanged) {
  struct Case {
    int32_t cls;
    int32_t attribute;
    const char* warning;
  };
  // The last case shows that the unknown id is printed in hexadecimal: 500 is 0x1F4, hence
  // "%X1f4".
  const Case cases[] = {
      {UIF_LABEL, NT_ATTR_LABEL, "Attempting to set label of unsetable component"},
      {UIF_PUSH_BUTTON, NT_ATTR_EDITABLE, "UIFeditableAttr attribute unprocessed"},
      {UIF_PUSH_BUTTON, 500, "Unprocessed UIF attribute %X1f4"},
  };
  uif_set_level("1");
  for (const Case& k : cases) {
    uifComponent* f = form("f", UIF_POPUP);
    uifComponent* c = component(f, "x", k.cls);
    record(c);  // no windows at all
    std::string err = uif_stderr_of([&] { set(c, k.attribute, wide(u"t")); });
    EXPECT_NE(err.find(k.warning), std::string::npos) << err;
  }
}

TEST_F(NtStandardTest, HiddenStandardButtonIsDestroyed) {
  uifComponent* f = form("f", UIF_POPUP);
  NtWidget* fw = NtRecordOf(f);
  // For a child window the menu argument is the control id, here 3. The button belongs to the
  // form's window and gets no record of its own.
  HWND cancel = CreateWindowExA(0, "BUTTON", "Cancel", WS_CHILD | WS_VISIBLE, 0, 0, 70, 24,
                                fw->window, reinterpret_cast<HMENU>(3), nullptr, nullptr);
  // The form's record keeps the button's handle in this class word. The modify below is given a
  // null record, so the button has to be found through the form, and the word must go back to 0 or
  // it would name a destroyed window.
  fw->class_words[2] = reinterpret_cast<intptr_t>(cancel);
  uifComponent* c = component(f, "Cancel", UIF_PUSH_BUTTON);
  uifAttribute a{NT_ATTR_VISIBLE, 0, 0};
  Nt_standard_modify(c, nullptr, &a, 1);
  EXPECT_FALSE(IsWindow(cancel));
  EXPECT_EQ(fw->class_words[2], 0);
}

// Adds a main frame with an empty menu bar to the helpers above. In these records the control
// holds an HMENU, and the window is the frame that owns the menu.
class NtMenuTest : public NtStandardTest {
 protected:
  void SetUp() override {
    NtStandardTest::SetUp();
    main_ = component(nullptr, "main", UIF_MAIN);
    NtWidget* mw = record(main_, NT_KIND_MAIN_FRAME);
    mw->window = CreateWindowExA(0, "UifFrameClass", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    // This has to come before item() is used, because item() takes the frame from NtGetMainWindow.
    NtSetMainWidget(mw);
    bar_ = component(main_, "bar", UIF_MENU_BAR);
    NtWidget* bw = record(bar_, NT_KIND_MENU_BAR);
    bw->window = mw->window;
    bw->control = CreateMenu();
    SetMenu(mw->window, static_cast<HMENU>(bw->control));
  }
  // A command item of the bar's menu.
  uifComponent* item(const char* name, const char* text) {
    uifComponent* c = component(bar_, name, UIF_PUSH_BUTTON);
    NtWidget* w = record(c, NT_KIND_MENU_ITEM);
    w->window = NtGetMainWindow();
    // The record's id becomes the command id, so the tests can find the item with MF_BYCOMMAND
    // even after its position has changed.
    AppendMenu(menu(), MF_STRING, static_cast<UINT_PTR>(w->id), text);
    return c;
  }
  HMENU menu() { return static_cast<HMENU>(NtRecordOf(bar_)->control); }
  std::string label(int position) {
    char buffer[300] = {};
    // Reading by position shows the order of the items. A position past the end leaves the zeroed
    // buffer alone and gives an empty string.
    GetMenuString(menu(), static_cast<UINT>(position), buffer, sizeof buffer, MF_BYPOSITION);
    return buffer;
  }
  uifComponent* main_ = nullptr;
  uifComponent* bar_ = nullptr;
};

TEST_F(NtMenuTest, HidingAnItemAndShowingItAgainMovesItToTheEndWithItsText) {
  uifComponent* first = item("first", "&First");
  item("second", "&Second");
  set(first, NT_ATTR_VISIBLE, 0);
  // Hiding takes the item out of the menu, so the count drops from 2 to 1. Showing it appends it
  // again, which puts "&Second" at position 0.
  EXPECT_EQ(GetMenuItemCount(menu()), 1);
  EXPECT_EQ(ask(first, NT_ATTR_VISIBLE), 0);
  set(first, NT_ATTR_LABEL, wide(u"&Renamed"));  // kept while hidden
  set(first, NT_ATTR_VISIBLE, 1);
  EXPECT_EQ(GetMenuItemCount(menu()), 2);
  EXPECT_EQ(label(0), "&Second");
  EXPECT_EQ(label(1), "&Renamed");
}

TEST_F(NtMenuTest, CheckedSensitiveAndLabelOfAShownItem) {
  uifComponent* c = item("c", "&Check");
  UINT id = static_cast<UINT>(NtRecordOf(c)->id);
  set(c, NT_ATTR_SET_STATE, 1);
  EXPECT_NE(GetMenuState(menu(), id, MF_BYCOMMAND) & MF_CHECKED, 0u);
  EXPECT_EQ(ask(c, NT_ATTR_SET_STATE), 1);
  set(c, NT_ATTR_SENSITIVE, 0);
  EXPECT_NE(GetMenuState(menu(), id, MF_BYCOMMAND) & MF_GRAYED, 0u);
  set(c, NT_ATTR_LABEL, wide(u"&Other"));
  EXPECT_EQ(label(0), "&Other");
  // The state bits go back with the new label.
  EXPECT_NE(GetMenuState(menu(), id, MF_BYCOMMAND) & MF_CHECKED, 0u);
  EXPECT_NE(GetMenuState(menu(), id, MF_BYCOMMAND) & MF_GRAYED, 0u);
}

TEST_F(NtMenuTest, CascadeLabelKeepsItsSubmenu) {
  // Eight entries: the count in the state's high byte reads as MF_SEPARATOR
  // if it is passed back as a flag.
  HMENU sub = CreatePopupMenu();
  // For an item with a submenu GetMenuState puts the item count in the high byte: 8 entries give 8
  // << 8 = 0x800, the same bit as MF_SEPARATOR.
  for (UINT i = 0; i < 8; ++i) AppendMenu(sub, MF_STRING, 500 + i, "x");
  AppendMenu(menu(), MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "&File");
  uifComponent* cascade = component(bar_, "file", UIF_CASCADE_BUTTON);
  NtWidget* w = record(cascade, NT_KIND_CASCADE);
  w->window = NtGetMainWindow();
  w->control = sub;
  w->id = 0;  // its position in the bar
  set(cascade, NT_ATTR_LABEL, wide(u"&Files"));
  EXPECT_EQ(label(0), "&Files");
  EXPECT_EQ(GetSubMenu(menu(), 0), sub);
  UINT state = GetMenuState(menu(), 0, MF_BYPOSITION);
  EXPECT_NE(state & MF_POPUP, 0u);
  EXPECT_EQ(state >> 8, 8u);  // the submenu's item count
  EXPECT_EQ(state & 0xFF, MF_POPUP);
  std::string err = uif_stderr_of([&] { set(cascade, NT_ATTR_VISIBLE, 0); });
  EXPECT_NE(err.find("Cannot alter visibility of cascade button in menu"), std::string::npos);
}

TEST_F(NtMenuTest, ShortcutAfterTheLabelIsCutAt255Characters) {
  struct Case {
    size_t label_length;
    const char* shortcut;
    std::string expect_tail;
    size_t expect_length;
  };
  const std::string long_key(300, 'k');
  // The whole text is limited to 255 characters: 5 + tab + 6 is 12, 250 + tab leaves room for four
  // of the 300 k's, and a label of 255 leaves no room even for the tab.
  const Case cases[] = {
      {5, "Ctrl+S", "\tCtrl+S", 12},
      {250, long_key.c_str(), "\tkkkk", 255},
      {255, "Ctrl+S", "LLLL", 255},
  };
  for (const Case& k : cases) {
    std::string text(k.label_length, 'L');
    uifComponent* c = item("i", text.c_str());
    EXPECT_EQ(NtAppendMenuShortcut(NtRecordOf(c), k.shortcut), 1);
    // The buffer is larger than the 255 limit, so a cut seen here was made by the append and not
    // by reading the text back.
    char buffer[600] = {};
    int n = GetMenuString(menu(), static_cast<UINT>(NtRecordOf(c)->id), buffer, sizeof buffer,
                          MF_BYCOMMAND);
    std::string got(buffer, static_cast<size_t>(n));
    EXPECT_EQ(got.size(), k.expect_length) << k.label_length;
    EXPECT_EQ(got.substr(got.size() - k.expect_tail.size()), k.expect_tail) << k.label_length;
    EXPECT_EQ(got.substr(0, k.label_length), text) << k.label_length;
    DeleteMenu(menu(), static_cast<UINT>(NtRecordOf(c)->id), MF_BYCOMMAND);
  }
  uif_set_level("1");
  uifComponent* gone = item("gone", "Gone");
  // The record outlives its menu item here, so the lookup by id fails and the append has to report
  // it.
  DeleteMenu(menu(), static_cast<UINT>(NtRecordOf(gone)->id), MF_BYCOMMAND);
  std::string err = uif_stderr_of([&] { NtAppendMenuShortcut(NtRecordOf(gone), "F5"); });
  EXPECT_NE(err.find("Bad return from GetMenuString"), std::string::npos) << err;
}

TEST_F(NtMenuTest, DestroyingAMenuItemLeavesTheFrame) {
  uifComponent* c = item("c", "C");
  HWND frame = NtGetMainWindow();
  // The count is compared with its earlier value because the frame and the bar have live records
  // too.
  int32_t live = NtLiveWidgetCount();
  // The item's record names the frame as its window, so destroying the record must not destroy
  // that window. The handle is cleared afterwards so that nothing reaches the destroyed record
  // through the component.
  Nt_standard_destroy(NtRecordOf(c));
  c->widget->handle = nullptr;
  EXPECT_TRUE(IsWindow(frame));
  EXPECT_TRUE(IsWindowVisible(frame));
  EXPECT_EQ(NtLiveWidgetCount(), live - 1);
}

}  // namespace
