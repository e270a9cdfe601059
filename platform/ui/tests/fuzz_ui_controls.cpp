// libFuzzer target for the standard controls: the input is a script of
// control messages, typed characters, keys and clicks sent to one control of
// each kind. After every step the edit's caret and selection stay within its
// text and never split a CR LF, and the list's selection count agrees with
// its items; nothing may crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/winctl.h"

namespace {

// Plays a byte script against eight child controls of one parent window that also has a menu bar.
// Script hands out the input's bytes and answers 0 once they run out, so an input of any length
// can be played. Each round, step performs one action and drains the message queue, and then
// check_edit and check_list question the first four controls through messages and window calls. A
// broken rule ends in fail, whose abort is what libFuzzer records as a finding.
struct Script {
  const uint8_t* data;
  size_t size;
  size_t at;
  uint8_t next() { return at < size ? data[at++] : 0; }
  // One byte decides, so the result stays below 256 however large the range is. The mouse ranges
  // for a 180 by 200 control, 200 and 220, still fit.
  int number(int range) { return range <= 0 ? 0 : next() % range; }
  // The cast makes the 16 bits signed, so 0xFFFF becomes -1, a value that EM_SETSEL and
  // LB_SETCURSEL treat specially.
  int wide() { return static_cast<int16_t>(next() | (next() << 8)); }
};

// Runs parallel to kStyles, entry by entry. The checks rely on the order: 0 and 1 must be edits, 2
// and 3 list boxes.
constexpr const char* kClasses[] = {"Edit", "Edit", "ListBox", "ListBox", "ComboBox", "Button", "ScrollBar", "Static"};
constexpr DWORD kStyles[] = {ES_MULTILINE, ES_AUTOHSCROLL,
                             LBS_EXTENDEDSEL | LBS_NOTIFY | WS_VSCROLL, LBS_NOTIFY,
                             CBS_DROPDOWNLIST | WS_VSCROLL | WS_BORDER, BS_PUSHBUTTON,
                             SBS_VERT, SS_SIMPLE};
constexpr int kCount = 8;

// Messages with a text argument get one of these.
const char* const kTexts[] = {"", "a", "line\r\nnext", "\r\n\r\n", "x\ry\nz", "long text here"};

[[noreturn]] void fail(const char* what) {
  fprintf(stderr, "fuzz_ui_controls: %s\n", what);
  abort();
}

void check_edit(HWND e) {
  const auto length = static_cast<DWORD>(SendMessageA(e, WM_GETTEXTLENGTH, 0, 0));
  std::string text(length + 1, '\0');
  GetWindowTextA(e, text.data(), static_cast<int>(length + 1));
  // Drops the extra character that gave GetWindowTextA room for its terminating zero.
  text.resize(length);
  DWORD start = 0;
  DWORD end = 0;
  SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  if (start > end || end > length) fail("edit selection outside the text");
  // Position n lies between text[n - 1] and text[n]. In "line\r\nnext" position 5 splits the pair,
  // while 4 and 6 are fine; the two ends of the text have a character on one side only.
  for (DWORD at : {start, end}) {
    if (at > 0 && at < length && text[at - 1] == '\r' && text[at] == '\n') fail("CR LF split");
  }
}

void check_list(HWND l) {
  const auto count = static_cast<int>(SendMessageA(l, LB_GETCOUNT, 0, 0));
  int selected = 0;
  // Counts only positive answers, so an LB_ERR (-1) does not disturb the sum.
  for (int i = 0; i < count; i++) selected += SendMessageA(l, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0;
  // The single-selection list is held to this too, so an LB_ERR answer from it would fail.
  if (SendMessageA(l, LB_GETSELCOUNT, 0, 0) != selected) fail("selection count disagrees");
  // One slot more than the count passed below. It holds -1, which is no item index, so a write
  // past the bound shows; an empty list still has this slot.
  std::vector<int> items(static_cast<size_t>(count) + 1, -1);
  const auto got = SendMessageA(l, LB_GETSELITEMS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(items.data()));
  if (got != selected) fail("selected items disagree");
  if (items[static_cast<size_t>(count)] != -1) fail("LB_GETSELITEMS wrote past its bound");
  for (int i = 1; i < got; i++) {
    // Strictly rising order also rules out an item reported twice.
    if (items[static_cast<size_t>(i)] <= items[static_cast<size_t>(i - 1)]) fail("selected items out of order");
  }
  const auto caret = SendMessageA(l, LB_GETCARETINDEX, 0, 0);
  // With three items the caret may be -1 to 2. An empty list adds one to the bound, so 0 is
  // accepted there besides -1.
  if (caret < -1 || caret >= count + (count == 0)) fail("caret outside the list");
}

// The target receives the sent messages and gives the mouse its area; typed characters and keys
// are injected without naming a window. The order in which bytes are read fixes what a saved input
// means.
void step(Script& s, HWND* controls, HWND parent) {
  HWND target = controls[s.number(kCount)];
  static const UINT kMessages[] = {
      WM_CHAR, WM_KEYDOWN, EM_SETSEL, EM_REPLACESEL, WM_SETTEXT, EM_LIMITTEXT, EM_SETREADONLY,
      EM_LINEFROMCHAR, EM_LINEINDEX, EM_LINELENGTH, LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING,
      LB_SETSEL, LB_SETCURSEL, LB_SELITEMRANGE, LB_RESETCONTENT, LB_SETCARETINDEX, LB_SETTOPINDEX,
      CB_ADDSTRING, CB_SETCURSEL, CB_SHOWDROPDOWN, CB_DELETESTRING, BM_SETCHECK, BM_CLICK,
      SBM_SETPOS, SBM_SETRANGE, WM_VSCROLL};
  const int kind = s.number(4);
  if (kind == 0) {  // a message with numbers
    const UINT m = kMessages[s.number(sizeof kMessages / sizeof kMessages[0])];
    WPARAM w = static_cast<WPARAM>(static_cast<intptr_t>(s.wide()));
    LPARAM l = s.wide();
    // These messages take a string pointer in lparam, so the raw number must be replaced before it
    // is sent.
    if (m == EM_REPLACESEL || m == WM_SETTEXT || m == LB_ADDSTRING || m == LB_INSERTSTRING ||
        m == CB_ADDSTRING) {
      l = reinterpret_cast<LPARAM>(kTexts[s.number(6)]);
    }
    if (m == WM_CHAR || m == WM_KEYDOWN) w &= 0xFF;
    SendMessageA(target, m, w, l);
  } else if (kind == 1) {  // typing
    win_ui_inject_char(static_cast<char>(s.next()));
  } else if (kind == 2) {  // keys, Shift and Ctrl among them
    static const BYTE kKeys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_HOME, VK_END, VK_DELETE,
                                 VK_BACK, VK_RETURN, VK_SHIFT, VK_CONTROL, VK_SPACE, VK_F4, VK_ESCAPE,
                                 VK_MENU, VK_F10, 'F', 'O'};
    win_ui_inject_key(kKeys[s.number(sizeof kKeys)], s.next() & 1, 0);
  } else {  // the mouse
    RECT r;
    if (!GetWindowRect(target, &r)) return;
    // Reaches 10 pixels past the control: for a width of 180 the offsets run from -10 to 189, so
    // presses just outside are tried as well.
    const int x = r.left + s.number(static_cast<int>(r.right - r.left) + 20) - 10;
    const int y = r.top + s.number(static_cast<int>(r.bottom - r.top) + 20) - 10;
    if (s.next() & 1) {
      win_ui_inject_mouse_move(x, y);
    } else {
      win_ui_inject_button(0, s.next() & 1, x, y);
    }
    // The three rarer actions each spend a byte on their chance. A script that has run out reads
    // 0, which makes all three happen.
    if (s.next() % 8 == 0) SetFocus(target);
    if (s.next() % 16 == 0) win_clock_advance(s.number(200) * 5);
    if (s.next() % 32 == 0) {
      static const char* const kPaths[] = {"&File/&Open", "&File/&Gone", "&File", "x/y", ""};
      char error[64];
      win_ui_menu_choose(parent, kPaths[s.number(5)], error, sizeof error);
    }
  }
  MSG msg;
  int guard = 0;
  // The limit of 64 messages keeps a control that goes on posting to itself from hanging the run.
  while (guard++ < 64 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) break;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  win_clock_set_virtual(1, 1000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  win_ui_reset();
  win_ui_input_reset();
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "FuzzParent";
  RegisterClassA(&wc);
  HWND parent = CreateWindowExA(0, "FuzzParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                nullptr, nullptr, nullptr);
  // A menu bar, so that keys and clicks may open the menu loop too.
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, 1, "&Open");
  AppendMenuA(file, MF_STRING | MF_GRAYED, 2, "&Gone");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
  SetMenu(parent, bar);
  HWND controls[kCount];
  for (int i = 0; i < kCount; i++) {
    // Four controls to a row: number 5 sits at 200, 260. With steps of 190 and 250 they do not
    // overlap, and all of them fit in the 800 x 600 parent.
    controls[i] = CreateWindowExA(0, kClasses[i], "start", WS_CHILD | WS_VISIBLE | kStyles[i],
                                  10 + (i % 4) * 190, 10 + (i / 4) * 250, 180, 200, parent,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(i + 1)), nullptr, nullptr);
    if (controls[i] == nullptr) fail("a control could not be made");
  }
  Script s{data, size, 0};
  for (int n = 0; n < 256 && s.at < s.size; n++) {
    step(s, controls, parent);
    // Alt+F4 closes the parent, and its controls with it.
    if (!IsWindow(parent)) break;
    // Must come after the IsWindow test, because the control handles die with the parent.
    check_edit(controls[0]);
    check_edit(controls[1]);
    check_list(controls[2]);
    check_list(controls[3]);
  }
  win_ui_reset();
  DestroyMenu(bar);
  return 0;
}
