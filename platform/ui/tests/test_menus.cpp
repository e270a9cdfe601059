// Menus as data, the menu driver and the menu loop's input, and
// accelerator tables.
#include <cstring>
#include <string>
#include <vector>

#include "compose.h"
#include "platform/winctl.h"
#include "platform/wingdi.h"
#include "uimenu.h"
#include "ui_support.h"

namespace {

constexpr UINT kOpen = 101;
constexpr UINT kSave = 102;
constexpr UINT kGrey = 103;
// Not part of the menu SetUp builds; one test adds it while the popup is opening.
constexpr UINT kLate = 104;
constexpr UINT kPaste = 201;

// Gives a frame a bar with File (Open, a separator, Save, Grey) and Edit (Paste). Tests change
// these menus as data, or work them through the driver, keys or clicks and then look at the
// messages the frame logged. Positions count the separator, so Save is at 2 and Grey at 3.
class MenuTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    bar_ = CreateMenu();
    file_ = CreatePopupMenu();
    edit_ = CreatePopupMenu();
    AppendMenuA(file_, MF_STRING, kOpen, "&Open...\tCtrl+O");
    AppendMenuA(file_, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(file_, MF_STRING, kSave, "&Save");
    AppendMenuA(file_, MF_STRING | MF_GRAYED, kGrey, "&Grey");
    AppendMenuA(edit_, MF_STRING, kPaste, "&Paste");
    AppendMenuA(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(file_), "&File");
    AppendMenuA(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(edit_), "&Edit");
    frame_ = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {50, 50, 650, 450});
    ASSERT_TRUE(SetMenu(frame_, bar_));
    pump();
    // Showing the frame and setting the menu log messages too, so the log is emptied last and a
    // test starts with its own.
    ui_log().clear();
  }

  // The menu messages the frame got, with their words.
  std::vector<Logged> menu_log() const {
    std::vector<Logged> out;
    for (const Logged& l : ui_log()) {
      if (l.hwnd == frame_ && (l.message == WM_INITMENU || l.message == WM_INITMENUPOPUP ||
                               l.message == WM_MENUSELECT || l.message == WM_COMMAND)) {
        out.push_back(l);
      }
    }
    return out;
  }

  // The WM_COMMAND ids that reach the frame once the queue is read.
  std::vector<WORD> commands() {
    // WM_COMMAND is posted, so without the pump it would still be in the queue. The ids cover
    // everything logged since the log was last cleared, not just since the previous call.
    pump();
    std::vector<WORD> out;
    for (const Logged& l : ui_log()) {
      if (l.hwnd == frame_ && l.message == WM_COMMAND) out.push_back(LOWORD(l.wparam));
    }
    return out;
  }

  // Sends a key down and up and pumps, so the menu has handled this key before the next one
  // arrives.
  static void press_key(BYTE vk) {
    win_ui_inject_key(vk, 1, 0);
    win_ui_inject_key(vk, 0, 0);
    pump();
  }

  HMENU bar_ = nullptr;
  HMENU file_ = nullptr;
  HMENU edit_ = nullptr;
  HWND frame_ = nullptr;
};

TEST_F(MenuTest, InsertByPositionAndByCommandThroughSubmenus) {
  // Naming Save through the bar searches its submenus, and the new item goes into the menu that
  // holds Save. It takes position 2 and Save moves to 3.
  ASSERT_TRUE(InsertMenuA(bar_, kSave, MF_BYCOMMAND, 150, "Before save"));  // found in File
  EXPECT_EQ(GetMenuItemID(file_, 2), 150u);
  // Position -1 appends.
  ASSERT_TRUE(InsertMenuA(file_, static_cast<UINT>(-1), MF_BYPOSITION, 151, "Last"));
  EXPECT_EQ(GetMenuItemID(file_, GetMenuItemCount(file_) - 1), 151u);
  ASSERT_TRUE(InsertMenuA(file_, 0, MF_BYPOSITION, 152, "First"));
  EXPECT_EQ(GetMenuItemID(file_, 0), 152u);
  EXPECT_FALSE(InsertMenuA(bar_, 9999, MF_BYCOMMAND, 153, "Nowhere"));
  // The type flags GetMenuState answers may be passed back to InsertMenu.
  const UINT sep = GetMenuState(file_, 2, MF_BYPOSITION);
  EXPECT_TRUE(sep & MF_SEPARATOR);
  ASSERT_TRUE(InsertMenuA(file_, 0, MF_BYPOSITION | sep, 0, nullptr));
  EXPECT_TRUE(GetMenuState(file_, 0, MF_BYPOSITION) & MF_SEPARATOR);
  // With MF_OWNERDRAW the last argument is a plain value kept for the owner. Reading it as a
  // string would follow an address that isn't one.
  ASSERT_TRUE(InsertMenuA(file_, 0, MF_BYPOSITION | MF_OWNERDRAW, 160,
                          reinterpret_cast<const char*>(uintptr_t{0x1234})));  // a value, not text
  EXPECT_TRUE(GetMenuState(file_, 0, MF_BYPOSITION) & MF_OWNERDRAW);
}

TEST_F(MenuTest, StateStringCheckAndEnableAnswerTheOldStateOrMinusOne) {
  // File has 4 items, so the answer is 4 << 8 with MF_POPUP (0x10), which is 0x410.
  EXPECT_EQ(GetMenuState(bar_, 0, MF_BYPOSITION), MF_POPUP | (4u << 8));  // count in the high byte
  EXPECT_EQ(GetMenuState(bar_, 9, MF_BYPOSITION), static_cast<UINT>(-1));
  EXPECT_EQ(GetMenuState(bar_, kGrey, MF_BYCOMMAND), MF_GRAYED);
  // The answer is the state before the call, so the first check reports unchecked and the uncheck
  // after it reports checked. An unknown id gives -1, which can't be taken for either.
  EXPECT_EQ(CheckMenuItem(bar_, kSave, MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_EQ(CheckMenuItem(bar_, kSave, MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
  EXPECT_EQ(CheckMenuItem(bar_, 9999, MF_CHECKED), static_cast<DWORD>(-1));
  EXPECT_EQ(EnableMenuItem(bar_, kGrey, MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
  EXPECT_EQ(EnableMenuItem(bar_, 9999, MF_GRAYED), -1);
  char buffer[6];
  // A buffer of 6 holds 5 characters and the terminator, so the text is cut after "&Open" and the
  // count is of what was copied.
  EXPECT_EQ(GetMenuStringA(bar_, kOpen, buffer, sizeof buffer, MF_BYCOMMAND), 5);
  EXPECT_STREQ(buffer, "&Open");
  // Without a buffer the full length is answered: 8 for "&Open...", 1 for the tab and 6 for
  // "Ctrl+O".
  EXPECT_EQ(GetMenuStringA(bar_, kOpen, nullptr, 0, MF_BYCOMMAND), 15);
  EXPECT_EQ(GetMenuStringA(bar_, 9999, buffer, sizeof buffer, MF_BYCOMMAND), 0);
  EXPECT_STREQ(buffer, "");
}

TEST_F(MenuTest, ModifyRemoveKeepsTheSubmenuDeleteDestroysIt) {
  // Id, state and text are replaced in place, so the item stays at position 2 and is found under
  // 170 from then on.
  ASSERT_TRUE(ModifyMenuA(bar_, kSave, MF_BYCOMMAND | MF_CHECKED, 170, "Save &as"));
  EXPECT_EQ(GetMenuItemID(file_, 2), 170u);
  EXPECT_TRUE(GetMenuState(file_, 170, MF_BYCOMMAND) & MF_CHECKED);
  // Removing detaches the submenu but leaves it alive, so the test destroys edit_ itself further
  // down. Deleting does destroy the submenu, and file_ is no menu afterwards.
  ASSERT_TRUE(RemoveMenu(bar_, 1, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(edit_));
  EXPECT_EQ(GetMenuItemCount(bar_), 1);
  ASSERT_TRUE(DeleteMenu(bar_, 0, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(file_));
  // The bar is empty by now, so position 0 doesn't exist.
  EXPECT_FALSE(DeleteMenu(bar_, 0, MF_BYPOSITION));
  EXPECT_TRUE(DestroyMenu(edit_));
  EXPECT_FALSE(DestroyMenu(edit_));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
}

TEST_F(MenuTest, TheDriverWalksTheStatesAUserWould) {
  char error[128];
  // A path is split at the slashes, and each step is the item's text with its ampersand but
  // without the accelerator text after the tab.
  ASSERT_TRUE(win_ui_menu_choose(frame_, "&File/&Open...", error, sizeof error)) << error;
  const std::vector<Logged> log = menu_log();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0].message, static_cast<UINT>(WM_INITMENU));
  EXPECT_EQ(log[0].wparam, reinterpret_cast<WPARAM>(bar_));
  EXPECT_EQ(log[1].message, static_cast<UINT>(WM_MENUSELECT));
  // For an item that opens a popup the low word is its position, here 0 for File, and the lParam
  // is the menu holding it. For a command, as in log[3], the low word is the id.
  EXPECT_EQ(log[1].wparam, MAKEWPARAM(0, MF_POPUP | MF_HILITE));
  EXPECT_EQ(log[1].lparam, reinterpret_cast<LPARAM>(bar_));
  EXPECT_EQ(log[2].message, static_cast<UINT>(WM_INITMENUPOPUP));
  EXPECT_EQ(log[2].wparam, reinterpret_cast<WPARAM>(file_));
  EXPECT_EQ(log[3].message, static_cast<UINT>(WM_MENUSELECT));
  EXPECT_EQ(log[3].wparam, MAKEWPARAM(kOpen, MF_HILITE));
  EXPECT_EQ(log[3].lparam, reinterpret_cast<LPARAM>(file_));
  // Flags of 0xFFFF with no menu handle report that the menu has closed.
  EXPECT_EQ(log[4].wparam, MAKEWPARAM(0, 0xFFFF));
  EXPECT_EQ(log[4].lparam, 0);
  EXPECT_EQ(commands(), (std::vector<WORD>{kOpen}));  // posted: it comes when the queue is read
  EXPECT_EQ(win_ui_menu_open_window(), nullptr);
}

// A refusal must leave things as if the user had backed out: an error text, no open menu, the
// closing WM_MENUSELECT as the last menu message, and no command. The cases fail at different
// depths, from an unknown bar item to a step below a plain command.
TEST_F(MenuTest, TheDriverRefusesGreyedAndUnknownStepsAndClosesTheMenu) {
  struct Case {
    const char* path;
    const char* error;
  };
  const Case cases[] = {
      {"&File/&Grey", "\"&Grey\" is greyed"},
      {"&File/Open", "no item \"Open\" in the menu"},
      {"&View/&Zoom", "no item \"&View\" in the menu"},
      {"&File", "\"&File\" opens a submenu"},
      {"&File/&Save/&More", "\"&Save\" has no submenu"},
  };
  for (const Case& c : cases) {
    ui_log().clear();
    char error[128];
    EXPECT_FALSE(win_ui_menu_choose(frame_, c.path, error, sizeof error)) << c.path;
    EXPECT_STREQ(error, c.error);
    EXPECT_EQ(win_ui_menu_open_window(), nullptr);
    const std::vector<Logged> log = menu_log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().wparam, MAKEWPARAM(0, 0xFFFF)) << c.path;
    EXPECT_TRUE(commands().empty()) << c.path;
  }
  ui_log().clear();
  char error[128];
  // Repeats the greyed path to look at the way there: the item is still selected and reported with
  // MF_GRAYED before it is refused.
  win_ui_menu_choose(frame_, "&File/&Grey", error, sizeof error);
  bool greyed_select = false;
  for (const Logged& l : menu_log()) {
    greyed_select = greyed_select || (l.message == WM_MENUSELECT && LOWORD(l.wparam) == kGrey &&
                                      (HIWORD(l.wparam) & MF_GRAYED));
  }
  EXPECT_TRUE(greyed_select);
}

TEST_F(MenuTest, ItemsAddedWhenThePopupOpensCanBeChosen) {
  // Adds the item just as File opens, so the driver can find it only if it looks for the next step
  // after sending WM_INITMENUPOPUP. The state check keeps a second opening from adding it twice.
  ui_reaction() = [&](HWND, UINT message, WPARAM wparam, LPARAM, LRESULT*) {
    if (message == WM_INITMENUPOPUP && reinterpret_cast<HMENU>(wparam) == file_ &&
        GetMenuState(file_, kLate, MF_BYCOMMAND) == static_cast<UINT>(-1)) {
      AppendMenuA(file_, MF_STRING, kLate, "&Late");
    }
    return false;
  };
  char error[128];
  ASSERT_TRUE(win_ui_menu_choose(frame_, "&File/&Late", error, sizeof error)) << error;
  EXPECT_EQ(commands(), (std::vector<WORD>{kLate}));
}

TEST_F(MenuTest, KeysOpenWalkAndCloseTheMenu) {
  struct Case {
    std::vector<BYTE> keys;
    std::vector<WORD> commands;
  };
  const Case cases[] = {
      {{VK_F10, VK_DOWN, VK_RETURN}, {kOpen}},           // the first item of File
      {{VK_F10, VK_DOWN, VK_DOWN, VK_RETURN}, {kSave}},  // the separator is skipped
      {{VK_F10, VK_RIGHT, VK_DOWN, VK_RETURN}, {kPaste}},
      {{VK_F10, VK_DOWN, VK_ESCAPE, VK_ESCAPE}, {}},
      {{VK_F10, VK_DOWN, VK_UP, VK_RETURN}, {}},  // up to the greyed item: nothing
      {{VK_F10, 'E', 'P'}, {kPaste}},             // mnemonics
  };
  int n = 0;
  for (const Case& c : cases) {
    ui_log().clear();
    // One key at a time. F10 enters the bar at File and Down opens its popup on the first item. Up
    // from there wraps round to Grey, the last one, where Return yields no command. From an open
    // popup two Escapes are needed, one for the popup and one for the bar.
    for (BYTE k : c.keys) press_key(k);
    EXPECT_EQ(commands(), c.commands) << "case " << n;
    while (win_ui_menu_open_window() != nullptr) press_key(VK_ESCAPE);
    n++;
  }
  // Alt with a mnemonic opens its popup.
  ui_log().clear();
  // The letter goes down and up while Alt is held. Letting go of Alt afterwards must not count as
  // Alt alone, which would close the menu again.
  win_ui_inject_key(VK_MENU, 1, 0);
  win_ui_inject_key('F', 1, 0);
  win_ui_inject_key('F', 0, 0);
  win_ui_inject_key(VK_MENU, 0, 0);
  pump();
  EXPECT_EQ(win_ui_menu_open_window(), frame_);
  press_key('S');
  EXPECT_EQ(commands(), (std::vector<WORD>{kSave}));
  // Alt alone opens the bar.
  win_ui_inject_key(VK_MENU, 1, 0);
  win_ui_inject_key(VK_MENU, 0, 0);
  pump();
  EXPECT_EQ(win_ui_menu_open_window(), frame_);
  // One Escape is enough here, because the bar is active with no popup open.
  press_key(VK_ESCAPE);
  EXPECT_EQ(win_ui_menu_open_window(), nullptr);
}

TEST_F(MenuTest, ClicksOpenAPopupChooseAnItemOrCloseOutside) {
  POINT origin = {0, 0};
  ClientToScreen(frame_, &origin);
  // The bar lies directly above the client area, so half a bar height up from the client's origin
  // is the middle of it.
  const int bar_y = origin.y - GetSystemMetrics(SM_CYMENU) / 2;
  auto click = [](int x, int y) {
    win_ui_inject_button(0, 1, x, y);
    win_ui_inject_button(0, 0, x, y);
    pump();
  };
  click(origin.x + 5, bar_y);
  EXPECT_EQ(win_ui_menu_open_window(), frame_);
  // The popup opens below the bar item: its first item is in the first row.
  click(origin.x + 10, origin.y + 1 + GetSystemMetrics(SM_CYMENU) / 2);
  EXPECT_EQ(commands(), (std::vector<WORD>{kOpen}));
  // A click outside closes it, gives nothing and is used up.
  click(origin.x + 5, bar_y);
  ASSERT_EQ(win_ui_menu_open_window(), frame_);
  ui_log().clear();
  click(origin.x + 500, origin.y + 300);
  EXPECT_EQ(win_ui_menu_open_window(), nullptr);
  EXPECT_TRUE(commands().empty());
  // The press that closes the menu must not also reach the window beneath it as a click.
  EXPECT_TRUE(ui_messages({WM_LBUTTONDOWN}).empty());
}

// ---- Accelerators ----

// The box of the screen image's pixels of one colour inside `area`.
RECT screen_ink(RECT area, int colour) {
  const UiSurface* s = ui_compose_screen(nullptr);
  const uint32_t want = ui_pixel_from_colorref(GetSysColor(colour));
  RECT box = {area.right, area.bottom, area.left, area.top};
  for (int y = area.top; y < area.bottom; y++) {
    for (int x = area.left; x < area.right; x++) {
      if (ui_surface_get(s, x, y) != want) continue;
      box = {std::min<LONG>(box.left, x), std::min<LONG>(box.top, y),
             std::max<LONG>(box.right, x + 1), std::max<LONG>(box.bottom, y + 1)};
    }
  }
  return box.left < box.right ? box : RECT{0, 0, 0, 0};
}
// The width is enough, since a box from screen_ink() with a width has a height as well.
bool has(const RECT& r) { return r.right > r.left; }

TEST_F(MenuTest, TheBarAndAnOpenPopupAreOnTopInTheScreenImage) {
  CheckMenuItem(bar_, kSave, MF_CHECKED);
  RECT file;
  ASSERT_TRUE(ui_menu_bar_item_rect(frame_, 0, &file));
  // Closed: the bar's labels in the menu text colour, the F underlined.
  EXPECT_TRUE(has(screen_ink(file, COLOR_MENUTEXT)));
  EXPECT_FALSE(has(screen_ink(file, COLOR_HIGHLIGHT)));
  win_ui_inject_button(0, 1, file.left + 3, file.top + 3);
  win_ui_inject_button(0, 0, file.left + 3, file.top + 3);
  pump();
  ASSERT_EQ(win_ui_menu_open_window(), frame_);
  const int row = GetSystemMetrics(SM_CYMENU);
  // Rows of the popup: Open, a separator, Save (checked), Grey (greyed).
  const int open_top = file.bottom + 1, sep_top = open_top + row, save_top = sep_top + row / 2,
            grey_top = save_top + row;
  // Moving the pointer onto Open lights it, and the lit row then gives the popup's left and right
  // edges.
  win_ui_inject_mouse_move(file.left + 30, open_top + row / 2);
  pump();
  EXPECT_TRUE(has(screen_ink(file, COLOR_HIGHLIGHT)));  // the bar item stays lit
  // The popup's width from the widest label plus the accelerator's text.
  const RECT probe = {file.left, file.bottom, file.left + 400, grey_top + row + 1};
  const RECT lit = screen_ink(probe, COLOR_HIGHLIGHT);
  ASSERT_TRUE(has(lit));
  EXPECT_EQ(lit.top, open_top);
  EXPECT_EQ(lit.bottom, open_top + row);
  HDC dc = GetDC(nullptr);
  SIZE accel = {0, 0}, label = {0, 0};
  GetTextExtentPoint32A(dc, "Ctrl+O", 6, &accel);
  GetTextExtentPoint32A(dc, "Open...", 7, &label);
  ReleaseDC(nullptr, dc);
  // The text after the TAB stands right-aligned, 20 pixels in from the edge.
  const RECT accel_ink = screen_ink({lit.right - 20 - accel.cx, lit.top, lit.right, lit.bottom},
                                    COLOR_HIGHLIGHTTEXT);
  ASSERT_TRUE(has(accel_ink));
  // One pixel of slack is allowed on the right for a glyph that reaches past its measured width.
  EXPECT_LE(accel_ink.right, lit.right + 1 - 20);
  EXPECT_GE(accel_ink.left, lit.right - 20 - accel.cx);
  // The label starts 20 pixels in from the left.
  const RECT label_ink =
      screen_ink({lit.left, lit.top, lit.left + 20 + label.cx, lit.bottom}, COLOR_HIGHLIGHTTEXT);
  ASSERT_TRUE(has(label_ink));
  EXPECT_GE(label_ink.left, file.left + 20);
  // A separator is a shadow line over a light one.
  EXPECT_TRUE(has(screen_ink({lit.left, sep_top, lit.right, sep_top + row / 2}, COLOR_BTNSHADOW)));
  // The checked item's tick in the left margin; the greyed one in grey.
  EXPECT_TRUE(has(screen_ink({file.left, save_top, file.left + 18, save_top + row},
                             COLOR_MENUTEXT)));
  // The same margin is empty for Grey, so the ink beside Save is its tick and not something drawn
  // in every row.
  EXPECT_FALSE(has(screen_ink({file.left, grey_top, file.left + 18, grey_top + row},
                              COLOR_MENUTEXT)));
  EXPECT_TRUE(has(screen_ink({file.left + 18, grey_top, lit.right, grey_top + row},
                             COLOR_GRAYTEXT)));
  EXPECT_FALSE(has(screen_ink({file.left + 18, grey_top, lit.right, grey_top + row},
                              COLOR_MENUTEXT)));
  press_key(VK_ESCAPE);
  press_key(VK_ESCAPE);
  EXPECT_EQ(win_ui_menu_open_window(), nullptr);
  // Reading the screen afresh shows that the popup leaves nothing lit behind.
  EXPECT_FALSE(has(screen_ink(probe, COLOR_HIGHLIGHT)));
}

// Each case holds some modifiers, sends one key or character, and passes that message alone to
// TranslateAcceleratorA. Modifiers must match exactly: Ctrl+Shift+S doesn't match the entry for
// Ctrl+S, and neither does S alone.
TEST_F(MenuTest, AcceleratorsMatchExactModifiersAndTheFirstEntryWins) {
  const ACCEL entries[] = {
      {FVIRTKEY | FCONTROL, 'S', 1},
      {FVIRTKEY | FSHIFT, VK_F5, 2},
      {FVIRTKEY | FALT, 'X', 3},
      {0, 'q', 4},
      {FVIRTKEY | FCONTROL, 'S', 5},  // never reached: the first wins
  };
  HACCEL table = CreateAcceleratorTableA(entries, 5);
  ASSERT_NE(table, nullptr);
  struct Case {
    std::vector<BYTE> held;
    BYTE key;
    char character;  // a WM_CHAR instead of a key when set
    int command;     // 0: no match
  };
  const Case cases[] = {
      {{VK_CONTROL}, 'S', 0, 1},
      {{VK_CONTROL, VK_SHIFT}, 'S', 0, 0},
      {{}, 'S', 0, 0},
      {{VK_SHIFT}, VK_F5, 0, 2},
      {{}, VK_F5, 0, 0},
      {{VK_MENU}, 'X', 0, 3},  // through WM_SYSKEYDOWN
      {{}, 0, 'q', 4},
      {{}, 0, 'Q', 0},  // case counts
  };
  int n = 0;
  for (const Case& c : cases) {
    // The modifiers go in before the key, so their messages leave the queue first and they count
    // as held when the key is translated.
    for (BYTE k : c.held) win_ui_inject_key(k, 1, 0);
    if (c.character != 0) {
      // Character entries match WM_CHAR, so that message is posted directly and no key has to be
      // turned into a letter.
      PostMessageA(frame_, WM_CHAR, static_cast<BYTE>(c.character), 0);
    } else {
      win_ui_inject_key(c.key, 1, 0);
    }
    ui_log().clear();
    // Stays -1 if the expected message is never seen, which fails the check below even in cases
    // that expect no match.
    int translated = -1;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // With Alt held a key arrives as WM_SYSKEYDOWN, so both kinds are accepted. The key value
      // keeps the modifiers' own messages from being translated.
      const bool target = c.character != 0 ? msg.message == WM_CHAR
                                           : (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) &&
                                                 msg.wParam == c.key;
      if (target) translated = TranslateAcceleratorA(frame_, table, &msg);
    }
    EXPECT_EQ(translated, c.command != 0 ? 1 : 0) << "case " << n;
    // The command is sent during translation, so it is in the log already, without a pump.
    const std::vector<UINT> sent = ui_messages({WM_COMMAND});
    if (c.command != 0) {
      ASSERT_EQ(sent.size(), 1u);
      for (const Logged& l : ui_log()) {
        if (l.message != WM_COMMAND) continue;
        // The high word 1 marks a command from an accelerator, where a menu choice has 0.
        EXPECT_EQ(l.wparam, MAKEWPARAM(static_cast<WORD>(c.command), 1));
        EXPECT_EQ(l.lparam, 0);
      }
    } else {
      EXPECT_TRUE(sent.empty()) << "case " << n;
    }
    // Everything is released, the key before its modifiers, so that no held key carries over into
    // the next case.
    if (c.key != 0) win_ui_inject_key(c.key, 0, 0);
    for (BYTE k : c.held) win_ui_inject_key(k, 0, 0);
    pump();
    while (win_ui_menu_open_window() != nullptr) press_key(VK_ESCAPE);  // Alt alone opens it
    n++;
  }
  EXPECT_TRUE(DestroyAcceleratorTable(table));
  EXPECT_FALSE(DestroyAcceleratorTable(table));
  // A table without entries isn't created.
  EXPECT_EQ(CreateAcceleratorTableA(entries, 0), nullptr);
}

}  // namespace
