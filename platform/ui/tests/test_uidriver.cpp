// The test driver: finding windows by class, text and parent, the dump of a
// small dialog as stable text, two clicks that stay two, drags, typing and
// the menu path that waits for menus.
#include "platform/uidriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/winctl.h"
#include "ui_support.h"

namespace {

// Operates windows through the win_driver calls and compares the result with the window tree, the
// dump text or the messages recorded in ui_log. The dump and find tests share the small tree that
// make_dialog builds, while the others open windows of their own. The input tests pump first to
// drain what window creation left behind, clear the log, and then send their input. Clicks, drags
// and typing are pumped again before the log is read, whereas a menu choice has delivered its
// command by the time it returns.
class DriverTest : public UiTest {
 protected:
  // A captioned dialog with two child controls, the second holding one of
  // its own.
  void make_dialog() {
    // top takes left, top, right and bottom, while CreateWindowExA takes position and size: 10,
    // 10, 200, 20 below appears in the dump as (10,10,210,30). For child windows the menu argument
    // carries the control id. The bare 0x0080 is there to show how the dump prints a style bit it
    // has no name for.
    dialog_ = top(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, {100, 100, 400, 300}, "Options");
    name_ = CreateWindowExA(0, kClass, "Name", WS_CHILD | WS_VISIBLE | WS_TABSTOP | 0x0080, 10, 10,
                            200, 20, dialog_, reinterpret_cast<HMENU>(7), nullptr, nullptr);
    group_ = CreateWindowExA(0, kDoubleClass, "Group \"A\"", WS_CHILD | WS_VISIBLE | WS_DISABLED, 10,
                             40, 200, 100, dialog_, reinterpret_cast<HMENU>(8), nullptr, nullptr);
    // Created without WS_VISIBLE and inside the disabled group, so the dump reports it as hidden
    // and also as disabled, although its own style lacks WS_DISABLED.
    inner_ = CreateWindowExA(0, kClass, "OK", WS_CHILD, 5, 5, 50, 20, group_,
                             reinterpret_cast<HMENU>(1), nullptr, nullptr);
  }
  HWND dialog_ = nullptr, name_ = nullptr, group_ = nullptr, inner_ = nullptr;
};

TEST_F(DriverTest, DumpOfASmallDialog) {
  make_dialog();
  SetFocus(name_);
  // Children are indented two spaces per level and listed from the top of the z-order, so the
  // group, created later, precedes Name. Quotes inside a title are escaped.
  const std::string expected =
      "ZelLogClass \"Options\" id=0 style=WS_POPUP|WS_VISIBLE|WS_CAPTION|WS_SYSMENU "
      "rect=(100,100,400,300) visible enabled\n"
      "  ZelDoubleClass \"Group \\\"A\\\"\" id=8 style=WS_CHILD|WS_VISIBLE|WS_DISABLED "
      "rect=(10,40,210,140) visible disabled\n"
      "    ZelLogClass \"OK\" id=1 style=WS_CHILD rect=(5,5,55,25) hidden disabled\n"
      "  ZelLogClass \"Name\" id=7 style=WS_CHILD|WS_VISIBLE|WS_TABSTOP|0x0080 "
      "rect=(10,10,210,30) visible enabled focus\n";
  EXPECT_EQ(win_driver_dump(dialog_), expected);
  // Null dumps the top-level windows, and the dialog is the only one here. A handle that is not a
  // window yields an empty string.
  EXPECT_EQ(win_driver_dump(nullptr), expected);
  EXPECT_EQ(win_driver_dump(reinterpret_cast<HWND>(0x4321)), "");
}

TEST_F(DriverTest, FindsByClassTextAndParent) {
  make_dialog();
  HWND other = top(WS_OVERLAPPEDWINDOW, {0, 0, 50, 50}, "OK");
  // A null class or text matches anything, and class names are compared without regard to case.
  // The search covers all levels below the parent, so dialog_ finds inner_ two levels down, but
  // not the parent itself: inner_ has no children and gives null. Hidden windows are found too.
  struct Case {
    HWND parent;
    const char* cls;
    const char* text;
    HWND found;
  } cases[] = {
      {nullptr, "zellogclass", "Options", dialog_},
      {nullptr, nullptr, "Name", name_},
      {dialog_, "ZELDOUBLECLASS", nullptr, group_},
      {group_, nullptr, "OK", inner_},
      {dialog_, kClass, "OK", inner_},
      {nullptr, kClass, "Missing", nullptr},
      {inner_, nullptr, nullptr, nullptr},
      {nullptr, "Button", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(win_driver_find(c.parent, c.cls, c.text), c.found) << (c.text ? c.text : "-");
  }
  // The top of the z-order comes first.
  EXPECT_EQ(win_driver_find(nullptr, nullptr, "OK"), other);
}

TEST_F(DriverTest, TwoClicksStayTwoAndADoubleClickIsOne) {
  HWND w = top(WS_POPUP | WS_VISIBLE, {0, 0, 200, 200}, "Clicks", nullptr, kDoubleClass);
  pump();
  ui_log().clear();
  ASSERT_TRUE(win_driver_click(w, 20, 20));
  // The same spot is clicked again at once, which would normally count as a double click. The
  // driver has to keep the two apart, so two WM_LBUTTONDOWN messages are expected.
  ASSERT_TRUE(win_driver_click(w, 20, 20));
  win_driver_pump();
  EXPECT_EQ(ui_messages({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}),
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
  ui_log().clear();
  ASSERT_TRUE(win_driver_double_click(w, 20, 20));
  win_driver_pump();
  // In a real double click, WM_LBUTTONDBLCLK takes the place of the second WM_LBUTTONDOWN.
  EXPECT_EQ(ui_messages({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}),
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}));
}

TEST_F(DriverTest, DragMovesWithTheButtonDown) {
  HWND w = top(WS_POPUP | WS_VISIBLE, {0, 0, 200, 200}, "Drag");
  pump();
  ui_log().clear();
  ASSERT_TRUE(win_driver_drag(w, 10, 10, 110, 60));
  EXPECT_GT(win_driver_pump(), 0);
  std::vector<UINT> kept = ui_messages({WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP});
  // At least a press, one move and a release; the number of moves in between is left open. The
  // release must come last and carry the end point, x in the low word and y in the high word.
  ASSERT_GE(kept.size(), 3u);
  EXPECT_EQ(kept.back(), static_cast<UINT>(WM_LBUTTONUP));
  for (const Logged& l : ui_log()) {
    if (l.message != WM_LBUTTONUP) continue;
    EXPECT_EQ(LOWORD(l.lparam), 110);
    EXPECT_EQ(HIWORD(l.lparam), 60);
  }
}

TEST_F(DriverTest, TypingGivesCharactersAndMenusWaitForTheirBuild) {
  HWND w = top(WS_POPUP | WS_VISIBLE, {0, 0, 200, 200}, "Type");
  SetFocus(w);
  pump();
  ui_log().clear();
  ASSERT_TRUE(win_driver_type("a1!"));
  ASSERT_TRUE(win_driver_key(VK_RETURN));
  win_driver_pump();
  std::string chars;
  for (const Logged& l : ui_log()) {
    if (l.message == WM_CHAR) chars += static_cast<char>(l.wparam);
  }
  // Only the first three characters are compared, because the Return key can add a character of
  // its own after them.
  EXPECT_EQ(chars.substr(0, 3), "a1!");
  EXPECT_FALSE(win_driver_type(nullptr));
}

TEST_F(DriverTest, ChoosesAMenuPathAndDeliversTheCommand) {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, 41, "&Open");
  AppendMenuA(file, MF_STRING | MF_GRAYED, 42, "&Grey");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
  HWND w = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 300, 200}, "Menus");
  ASSERT_TRUE(SetMenu(w, bar));
  HWND bare = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 100, 100}, "Bare");
  pump();
  ui_log().clear();
  // The path is made of the item labels as written, ampersands included, joined by slashes.
  ASSERT_TRUE(win_driver_choose_menu(w, "&File/&Open"));
  int commands = 0;
  for (const Logged& l : ui_log()) {
    if (l.hwnd == w && l.message == WM_COMMAND && LOWORD(l.wparam) == 41) commands++;
  }
  EXPECT_EQ(commands, 1);
  EXPECT_EQ(win_ui_menu_open_window(), nullptr);
  // Refused are a greyed item, an unknown one, a path that ends on a submenu, a window without a
  // menu, and a null path or window.
  struct Case {
    HWND window;
    const char* path;
  } bad[] = {{w, "&File/&Grey"}, {w, "&File/Nothing"}, {w, "&File"}, {bare, "&File/&Open"},
             {w, nullptr}, {nullptr, "&File/&Open"}};
  for (const Case& c : bad) {
    // Cleared in each round so that the error checked below comes from this call and not from the
    // previous case. A path that fails partway must not leave a menu open either.
    SetLastError(0);
    EXPECT_FALSE(win_driver_choose_menu(c.window, c.path)) << (c.path ? c.path : "(null)");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(win_ui_menu_open_window(), nullptr);
  }
}

TEST_F(DriverTest, PumpLeavesQuitForTheLoopAndSavesPictures) {
  HWND w = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 200, 200}, "Pump");
  PostMessageA(w, WM_USER, 0, 0);
  PostQuitMessage(3);
  // The posted WM_USER makes the count at least 1. WM_QUIT must stay available to the program's
  // own loop, so the PeekMessageA below still receives it with exit code 3.
  EXPECT_GE(win_driver_pump(), 1);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
  const std::string path = root_.root() + "/w.png";
  EXPECT_TRUE(win_driver_save_png(path.c_str(), w));
  EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
