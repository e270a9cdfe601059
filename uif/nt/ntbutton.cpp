// Buttons, labels and separators: their windows or menu items, a label
// measured again after its text changed, and a button recorded as the
// focused entry of its device.
#include "uif/nt/ntbutton.h"

#include <algorithm>
#include <string>

#include "foundation/strutil.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"
#include "uif/nt/ntdispatch.h"
#include "uif/nt/ntfocus.h"
#include "uif/nt/ntform.h"
#include "uif/nt/ntstandard.h"
#include "uif/nt/ntstate.h"
#include "uif/nt/nttoolbar.h"
#include "uif/nt/ntutil.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"

namespace {

// The control's whole text: a long label is measured as it is drawn.
std::string control_text(HWND control) {
  // The length leaves out the terminator, so the buffer has one character more than n, and the
  // resize then trims it to what was copied. A control without text gives an empty string.
  int n = GetWindowTextLengthA(control);
  if (n <= 0) return {};
  std::string text(static_cast<size_t>(n) + 1, '\0');
  int got = GetWindowTextA(control, text.data(), n + 1);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

// The label control sized to its widest line and its line count, placed
// with a 5-pixel margin.
void measure_label(NtWidget* w) {
  HWND control = static_cast<HWND>(w->control);
  std::string text = control_text(control);
  HDC dc = GetDC(control);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  int32_t widest = 0, lines = 0;
  size_t start = 0;
  // One pass per line, empty lines included. "ab\r\ncd" first finds '\n' at 3 and measures "ab",
  // then starts at 4, measures "cd" and stops with lines at 2. Empty text still counts as one
  // line, so the label keeps the height of one.
  for (;;) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The edit control breaks lines with "\r\n". Without this the carriage return would be
    // measured as part of the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    SIZE size{};
    GetTextExtentPoint32A(dc, line.c_str(), static_cast<int>(line.size()), &size);
    if (size.cx > widest) widest = size.cx;
    ++lines;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  ReleaseDC(control, dc);
  w->control_width = widest;
  w->control_height = tm.tmHeight * lines;
  MoveWindow(control, 5, 5, w->control_width, w->control_height, 0);
  // The container is larger by the margin on both sides: a control of 60 by 32 at (5, 5) sits in a
  // window of 70 by 42.
  if (w->window != nullptr)
    MoveWindow(w->window, 0, 0, w->control_width + 10, w->control_height + 10, 0);
  NtGetGeometry(w);
}

// Attribute ids, compared with the id field of each entry in the caller's list.
constexpr int32_t ATTR_LABEL = 1;
constexpr int32_t ATTR_ORIENTATION = 2;
constexpr int32_t ATTR_ACTIVATE = 84;
constexpr int32_t ATTR_SHORTCUT = 295;
// Reasons handed to _uif_dispatch_event. Push buttons and menu commands send the press before the
// activate.
constexpr int32_t REASON_ACTIVATE = 1;
constexpr int32_t REASON_PRESS = 256;
// Event codes the handlers are registered under. Removal has to name the same code and the same
// function as the registration, so remove_handlers must change along with the creates.
constexpr int32_t EV_CLICK = 1, EV_MENU_COMMAND = 4, EV_FOCUS = 15, EV_MENU_SELECT = 28,
                  EV_TOOL_CLICK = 44;

// The text of a wide attribute value; a later value replaces an earlier one
// unless `first` asks for the first.
std::string attr_text(uifAttribute* a, int32_t n, int32_t id, bool first = false) {
  // With labels "A" and then "B" the answer is "B", or "A" when `first` is set. A matching entry
  // with a null value counts as empty text and replaces an earlier one. A null list gives empty
  // text.
  std::string text;
  for (int32_t i = 0; a != nullptr && i < n; i++) {
    if (a[i].id != id) continue;
    const auto* wide = reinterpret_cast<const ZelWchar*>(a[i].value);
    char* narrow = wide != nullptr ? NtWsToStr(nullptr, wide) : nullptr;
    text = narrow != nullptr ? narrow : "";
    if (first) break;
  }
  return text;
}

// Climbs to the topmost ancestor and tests that one's class, so a button nested several levels
// down in a tool bar still counts. A null component gives false.
bool under_tool_bar(uifComponent* c) {
  while (c != nullptr && c->parent != nullptr) c = c->parent;
  return c != nullptr && c->class_id == UIF_TOOL_BAR;
}

// Windows start at (0, 0) with no size and are sized later by MoveWindow, once their text or
// bitmap has been measured. For a child window the menu argument carries its identifier, which is
// how the record's id reaches the control. `param` arrives with the creation message.
HWND make_window(const char* cls, const char* text, DWORD style, HWND parent, int32_t id,
                 void* param = nullptr) {
  return CreateWindowExA(0, cls, text, style, 0, 0, 0, 0, parent,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, param);
}

// A record of kind 1 with its hidden container in the parent's window.
NtWidget* new_container(NtWidget* parent, uifComponent* c) {
  NtWidget* w = NtNewWidget(NT_KIND_WINDOW, c);
  if (w == nullptr) return nullptr;
  w->window = make_window("UifGenericWindowClass", "", WS_CHILD, parent->window, w->id);
  if (w->window == nullptr) {
    NtFreeWidget(w);
    return nullptr;
  }
  // The container's user data holds its record. The user data of a subclassed button control holds
  // something else, its previous window procedure, so the two must not be mixed up.
  SetWindowLongPtr(w->window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(w));
  return w;
}

// Undoes a half-built record and answers null, so that a create can return it directly. Destroying
// the container also destroys the control inside it. The kind test spares menu items, whose window
// belongs to the parent. A menu label has the window kind but a borrowed window, so it must not
// come through here.
NtWidget* fail(NtWidget* w) {
  NtForgetCallbacksOf(w);
  if (w->window != nullptr && w->kind == NT_KIND_WINDOW) DestroyWindow(w->window);
  NtFreeWidget(w);
  return nullptr;
}

// Needs control_width and control_height set beforehand. A control of 50 by 26 with margin 5 gets
// a container of 60 by 36; with margin 0 both have the same size. The geometry is read after both
// moves.
void place(NtWidget* w, int32_t margin) {
  HWND control = static_cast<HWND>(w->control);
  MoveWindow(control, margin, margin, w->control_width, w->control_height, 0);
  MoveWindow(w->window, 0, 0, w->control_width + 2 * margin, w->control_height + 2 * margin, 0);
  NtGetGeometry(w);
}

TEXTMETRICA metrics_of(HWND window) {
  HDC dc = GetDC(window);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  ReleaseDC(window, dc);
  return tm;
}

// Focus reaches the event dispatch as if the container had it.
LRESULT NtButtonSubclassProc(HWND control, UINT message, WPARAM wparam, LPARAM lparam) {
  // Stored here by subclass(). The message goes on to this procedure even after focus was
  // reported, so the control still behaves as an ordinary button.
  auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtr(control, GWL_USERDATA));
  // The handlers belong to the container's record, while Windows gives focus to the child control,
  // hence the parent's handle in the call.
  if (message == WM_SETFOCUS) NtDispatchEvent(GetParent(control), message, wparam, lparam);
  return previous != nullptr ? CallWindowProcA(previous, control, message, wparam, lparam) : 0;
}

// Call once for each control. A second call would store NtButtonSubclassProc as its own
// predecessor, and each message would then recurse without end.
void subclass(HWND control) {
  WNDPROC own = NtButtonSubclassProc;
  LONG_PTR previous = SetWindowLongPtr(control, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(own));
  SetWindowLongPtr(control, GWL_USERDATA, previous);
}

void unsubclass(NtWidget* w) {
  // Menu items have no button window, and tool buttons were not subclassed, so their user data
  // must not be taken for a window procedure.
  if (w->kind != NT_KIND_WINDOW || w->control == nullptr || w->tool_button) return;
  HWND control = static_cast<HWND>(w->control);
  LONG_PTR previous = GetWindowLongPtr(control, GWL_USERDATA);
  if (previous != 0) SetWindowLongPtr(control, GWL_WNDPROC, previous);
}

// Layout hook for tool buttons: it changes nothing and answers 1, so the size set at creation
// stands.
int tool_layout(NtWidget*, int32_t, int32_t, int32_t, int32_t) { return 1; }

// For menu bars and cascades the control field holds a menu handle instead of a window, so check
// the parent's kind before calling this.
HMENU menu_of(NtWidget* parent) { return static_cast<HMENU>(parent->control); }

// An item's record keeps its parent's window but not the menu, so the menu is found through the
// component's parent. Null when there is no component or the parent has no record.
HMENU parent_menu(NtWidget* w) {
  NtWidget* parent = w->component != nullptr ? NtRecordOf(w->component->parent) : nullptr;
  return parent != nullptr ? menu_of(parent) : nullptr;
}

// A label in a menu borrows its parent's window: destroying the label takes
// its greyed item away and leaves that window alone.
int menu_label_destroy(NtWidget* w) {
  HMENU menu = parent_menu(w);
  // The parent's menu may already be gone, hence the IsMenu test. The item is removed by its id
  // because positions shift as others come and go.
  if (menu != nullptr && IsMenu(menu)) DeleteMenu(menu, static_cast<UINT>(w->id), MF_BYCOMMAND);
  // Cleared so that the rest of the destruction finds no window here; the handle is the parent's.
  w->window = nullptr;
  return 1;
}

int32_t button_click(NtWidget* w, intptr_t, NtEventData*) {
  // Focus is recorded before the callbacks run, so they already find this button as the device's
  // focused entry.
  set_button_focus_in_parent(w);
  _uif_dispatch_event(w->component, REASON_PRESS, nullptr);
  _uif_dispatch_event(w->component, REASON_ACTIVATE, nullptr);
  return 1;
}

int32_t focus_in(NtWidget* w, intptr_t, NtEventData*) {
  set_button_focus_in_parent(w);
  return 1;
}

int32_t tool_click(NtWidget* w, intptr_t, NtEventData*) {
  // A nonzero answer means the click was dealt with there, and no activate is sent. Unlike a push
  // button, a tool button sends no press and does not record focus.
  if (!NtToolButtonKeepRadioOn(w)) _uif_dispatch_event(w->component, REASON_ACTIVATE, nullptr);
  return 1;
}

int32_t menu_command(NtWidget* w, intptr_t, NtEventData*) {
  const char* name = w->component != nullptr && w->component->name != nullptr
                         ? w->component->name : "";
  HWND client = NtGetMdiClient();
  // The component's name, in any letter case, selects the window arrangement. It is done before
  // the callbacks, which run for these two names as well.
  if (client != nullptr && zel_stricmp(name, "cascade") == 0) SendMessageA(client, WM_MDICASCADE, 0, 0);
  else if (client != nullptr && zel_stricmp(name, "tile") == 0) SendMessageA(client, WM_MDITILE, 0, 0);
  _uif_dispatch_event(w->component, REASON_PRESS, nullptr);
  _uif_dispatch_event(w->component, REASON_ACTIVATE, nullptr);
  return 1;
}

int32_t check_click(NtWidget* w, intptr_t, NtEventData*) {
  HWND control = static_cast<HWND>(w->control);
  // BS_CHECKBOX does not flip its own mark, so the handler does. `state` is the new value: a
  // checked box gives 0, an unchecked one 1.
  int32_t state = SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? 0 : 1;
  SendMessageA(control, BM_SETCHECK, state ? BST_CHECKED : BST_UNCHECKED, 0);
  set_button_focus_in_parent(w);
  // The callbacks receive a pointer to this local, valid during the dispatch and not after it.
  int32_t data[1] = {state};
  _uif_dispatch_event(w->component, REASON_ACTIVATE, data);
  return 1;
}

// Data passed to the activate callbacks of radio buttons, in windows and in menus alike. It lives
// on the handler's stack, so a callback must copy what it wants to keep.
struct RadioCall {
  int32_t state;
  uifComponent* component;
};

int32_t radio_click(NtWidget* w, intptr_t, NtEventData*) {
  // BS_RADIOBUTTON leaves the mark to its owner. Clicking a button that is already set keeps it
  // set and still sends the activate, unlike the menu form in toggle_item.
  SendMessageA(static_cast<HWND>(w->control), BM_SETCHECK, BST_CHECKED, 0);
  set_button_focus_in_parent(w);
  RadioCall call{1, w->component};
  _uif_dispatch_event(w->component, REASON_ACTIVATE, &call);
  return 1;
}

// Check and radio menu items: the check mark flips; a set radio item stays.
int32_t toggle_item(NtWidget* w, intptr_t, NtEventData* e) {
  // The low word of wparam is the item id; the high word carries other data and has to be cut off.
  UINT id = LOWORD(e->wparam);
  UINT state = GetMenuState(parent_menu(w), id, MF_BYCOMMAND);
  // Tested before the flags, because -1 has every bit set and would pass for a checked item.
  if (state == static_cast<UINT>(-1)) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Bad return from GetMenuState: Menu item does not exist");
    return 1;
  }
  bool radio = w->component->class_id == UIF_RADIO_BUTTON;
  int32_t checked = (state & MF_CHECKED) ? 0 : 1;
  // Choosing a radio item that is already checked gives checked = 0 and ends here: the mark stays
  // and no callback runs.
  if (radio && !checked) return 1;
  CheckMenuItem(parent_menu(w), id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
  // The matching tool buttons get the new state before the callbacks run, so menu and tool bar
  // agree by then.
  NtSetToolButtonsForCommand(w->component, checked);
  if (radio) {
    RadioCall call{checked, w->component};
    _uif_dispatch_event(w->component, REASON_ACTIVATE, &call);
  } else {
    int32_t data[1] = {checked};
    _uif_dispatch_event(w->component, REASON_ACTIVATE, data);
  }
  return 1;
}

int32_t item_select(NtWidget* w, intptr_t, NtEventData* e) {
  UINT state = GetMenuState(parent_menu(w), LOWORD(e->wparam), MF_BYCOMMAND);
  // An unreadable state is reported and the press still goes out, while a greyed item stops before
  // it. The -1 test comes first because that value also contains MF_GRAYED.
  if (state == static_cast<UINT>(-1)) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "NtItemSelect_CB: GetMenuState failed");
  } else if (state & MF_GRAYED) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "NtItemSelect_CB: Selected item %s is inactive",
                          w->component->name != nullptr ? w->component->name : "");
    return 0;
  }
  _uif_dispatch_event(w->component, REASON_PRESS, nullptr);
  return 0;
}

// A menu item record: kind 5 in the parent's window with its two handlers.
NtWidget* new_item(NtWidget* parent, uifComponent* c, NtCallbackFn command) {
  NtWidget* w = NtNewWidget(NT_KIND_MENU_ITEM, c);
  if (w == nullptr) return nullptr;
  w->window = parent->window;
  // Both handlers are registered before the caller adds the item to the menu, so a failure here
  // leaves no menu entry to take back.
  if (!NtAddCallback(w, EV_MENU_COMMAND, command, 0) ||
      !NtAddCallback(w, EV_MENU_SELECT, item_select, 0))
    return fail(w);
  return w;
}

// Position before the Window menu's last separator, the end without one,
// 0 when a state cannot be read.
int32_t window_menu_position(HMENU menu) {
  // Searches from the bottom. With five entries and a separator at index 3 the answer is 3, and an
  // insertion there lands just above the separator. The -1 for a menu without one becomes, as an
  // unsigned position, the value InsertMenu takes as the end.
  for (int32_t i = GetMenuItemCount(menu) - 1; i >= 0; i--) {
    UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    if (state == static_cast<UINT>(-1)) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Bad GetMenuState");
      return 0;
    }
    if (state & MF_SEPARATOR) return i;
  }
  return -1;
}

NtWidget* push_item(NtWidget* parent, const char* name, uifComponent* c, const std::string& text) {
  NtWidget* w = new_item(parent, c, menu_command);
  if (w == nullptr) return nullptr;
  HMENU menu = menu_of(parent);
  auto id = static_cast<UINT_PTR>(w->id);
  std::string n = name != nullptr ? name : "";
  // Entries whose name starts with the nine characters "uifwinbtn", and the one named "More", are
  // appended and so stay below the separator. Other items added to the Window menu go above it.
  bool windows = menu != nullptr && menu == NtGetWindowMenu() && n.compare(0, 9, "uifwinbtn") != 0 &&
                 n != "More";
  BOOL ok = windows ? InsertMenuA(menu, static_cast<UINT>(window_menu_position(menu)),
                                  MF_BYPOSITION | MF_STRING, id, text.c_str())
                    : AppendMenuA(menu, MF_STRING, id, text.c_str());
  return ok ? w : fail(w);
}

NtWidget* push_window(NtWidget* parent, uifComponent* c, const std::string& text, intptr_t bitmap) {
  NtWidget* w = new_container(parent, c);
  if (w == nullptr) return nullptr;
  int32_t margin = 5;
  // Tool bar buttons use the ToolButton class, no margin and a single click handler. Other buttons
  // are standard controls with click and focus handlers and a 5-pixel margin.
  if (under_tool_bar(c)) {
    w->tool_button = 1;
    margin = 0;
    if (!NtAddCallback(w, EV_TOOL_CLICK, tool_click, 0)) return fail(w);
    if (bitmap != 0) {
      // A local passed through the creation call, so the window can read it only while it is being
      // created.
      NtToolButtonBitmap param{reinterpret_cast<HBITMAP>(bitmap), static_cast<intptr_t>(SRCAND)};
      w->control = make_window("ToolButton", "", WS_CHILD | TBTN_BITMAP | TBTN_PUSH, w->window,
                               w->id, &param);
      BITMAP bm{};
      GetObjectA(reinterpret_cast<HGDIOBJ>(bitmap), sizeof bm, &bm);
      // The button is 10 pixels larger than its bitmap each way: 16 by 15 gives 26 by 25.
      w->control_width = bm.bmWidth + 10;
      w->control_height = bm.bmHeight + 10;
    } else {
      w->control = make_window("ToolButton", text.c_str(), WS_CHILD | TBTN_TEXT | TBTN_PUSH,
                               w->window, w->id);
    }
    if (w->control == nullptr) return fail(w);
    // Text is measured with the control's own window, so this has to wait until the control exists
    // and the null check has passed.
    if (bitmap == 0) {
      w->control_width = NtGetTextWidth(static_cast<HWND>(w->control), text.c_str()) + 10;
      w->control_height = metrics_of(static_cast<HWND>(w->control)).tmHeight + 10;
    }
    w->layout_hook = tool_layout;
  } else {
    if (!NtAddCallback(w, EV_CLICK, button_click, 0) || !NtAddCallback(w, EV_FOCUS, focus_in, 0))
      return fail(w);
    w->control = make_window("BUTTON", text.c_str(), WS_CHILD | BS_PUSHBUTTON, w->window, w->id);
    if (w->control == nullptr) return fail(w);
    subclass(static_cast<HWND>(w->control));
    // Text 40 wide in a font 16 high gives a control of 50 by 26, and place() then makes the
    // container 60 by 36.
    w->control_width = NtGetTextWidth(static_cast<HWND>(w->control), text.c_str()) + 10;
    w->control_height = metrics_of(static_cast<HWND>(w->control)).tmHeight + 10;
    w->layout_hook = NtResizeLabeledWidget;
  }
  place(w, margin);
  return w;
}

// Check, toggle and radio buttons in both forms.
NtWidget* make_check(NtWidget* parent, uifComponent* c, const std::string& text, DWORD style,
                     NtCallbackFn click) {
  // In a menu both check and radio items use toggle_item, which tells them apart by class. `style`
  // and `click` matter only for the window form below.
  if (parent->kind == NT_KIND_MENU_BAR || parent->kind == NT_KIND_CASCADE) {
    NtWidget* w = new_item(parent, c, toggle_item);
    if (w == nullptr) return nullptr;
    return AppendMenuA(menu_of(parent), MF_STRING, static_cast<UINT_PTR>(w->id), text.c_str())
               ? w : fail(w);
  }
  if (parent->kind != NT_KIND_WINDOW) return nullptr;
  NtWidget* w = new_container(parent, c);
  if (w == nullptr) return nullptr;
  if (!NtAddCallback(w, EV_CLICK, click, 0) || !NtAddCallback(w, EV_FOCUS, focus_in, 0))
    return fail(w);
  w->control = make_window("BUTTON", text.c_str(), WS_CHILD | style, w->window, w->id);
  if (w->control == nullptr) return fail(w);
  subclass(static_cast<HWND>(w->control));
  HWND control = static_cast<HWND>(w->control);
  w->control_width = NtGetTextWidth(control, text.c_str()) + 23;
  // The height is at least 13: a font 11 high gives 13, one 16 high gives 16. The width is the
  // text plus 23, so 40 becomes 63.
  w->control_height = std::max<int32_t>(metrics_of(control).tmHeight, 13);
  w->layout_hook = NtResizeLabeledWidget;
  place(w, 5);
  return w;
}

// Mirrors the registrations made at creation. A null `click` stands for a push button and selects
// menu_command or button_click; check and radio buttons pass their own handler, which in a menu is
// replaced by toggle_item. Run it before the standard destroy, while the record and control still
// exist.
void remove_handlers(NtWidget* w, NtCallbackFn click) {
  if (w->kind == NT_KIND_MENU_ITEM) {
    NtRemoveCallbackQuiet(w, EV_MENU_COMMAND, click == nullptr ? menu_command : toggle_item, 0);
    NtRemoveCallbackQuiet(w, EV_MENU_SELECT, item_select, 0);
  } else if (w->tool_button) {
    NtRemoveCallbackQuiet(w, EV_TOOL_CLICK, tool_click, 0);
  } else {
    NtRemoveCallbackQuiet(w, EV_CLICK, click == nullptr ? button_click : click, 0);
    NtRemoveCallbackQuiet(w, EV_FOCUS, focus_in, 0);
  }
  unsubclass(w);
}

}  // namespace

void* NtCreatePushButton(void* parent_handle, const char* name, uifComponent* c,
                         uifAttribute* attributes, int32_t count, intptr_t bitmap) {
  auto* parent = static_cast<NtWidget*>(parent_handle);
  if (parent == nullptr || c == nullptr) return nullptr;
  std::string text = attr_text(attributes, count, ATTR_LABEL);
  // The bitmap is used only in a window under a tool bar; in a menu or an ordinary window the
  // button shows its text.
  if (parent->kind == NT_KIND_WINDOW) return push_window(parent, c, text, bitmap);
  if (parent->kind == NT_KIND_MENU_BAR || parent->kind == NT_KIND_CASCADE)
    return push_item(parent, name, c, text);
  _uif_print_diagnostic(UIF_DIAG_WARNING, "Label has unsupported parent type %d", parent->kind);
  return nullptr;
}

void* NtCreateCheckButton(void* parent_handle, const char*, uifComponent* c,
                          uifAttribute* attributes, int32_t count) {
  auto* parent = static_cast<NtWidget*>(parent_handle);
  if (parent == nullptr || c == nullptr) return nullptr;
  std::string text = attr_text(attributes, count, ATTR_LABEL);
  std::string key = attr_text(attributes, count, ATTR_SHORTCUT);
  // A menu sets the text after a tab in a column of its own: "Save" with "Ctrl+S" becomes
  // "Save\tCtrl+S". Without a shortcut no tab is added.
  if (!key.empty()) text += "\t" + key;
  return make_check(parent, c, text, BS_CHECKBOX, check_click);
}

void* NtCreateRadioButton(void* parent_handle, const char*, uifComponent* c,
                          uifAttribute* attributes, int32_t count) {
  auto* parent = static_cast<NtWidget*>(parent_handle);
  if (parent == nullptr || c == nullptr) return nullptr;
  return make_check(parent, c, attr_text(attributes, count, ATTR_LABEL), BS_RADIOBUTTON,
                    radio_click);
}

void* NtCreateLabel(void* parent_handle, const char*, uifComponent* c, uifAttribute* attributes,
                    int32_t count) {
  auto* parent = static_cast<NtWidget*>(parent_handle);
  if (parent == nullptr || c == nullptr) return nullptr;
  // Labels take the first label attribute in the list, whereas the buttons take the last.
  std::string text = attr_text(attributes, count, ATTR_LABEL, true);
  if (parent->kind == NT_KIND_MENU_BAR || parent->kind == NT_KIND_CASCADE) {
    NtWidget* w = NtNewWidget(NT_KIND_WINDOW, c);
    if (w == nullptr) return nullptr;
    w->window = parent->window;
    // The record has the window kind but borrows the parent's window, so it needs its own destroy
    // hook. For the same reason a failed append frees the record directly instead of calling
    // fail(), which would destroy that window.
    w->destroy_hook = menu_label_destroy;
    if (!AppendMenuA(menu_of(parent), MF_GRAYED | MF_STRING, static_cast<UINT_PTR>(w->id),
                     text.c_str())) {
      NtFreeWidget(w);
      return nullptr;
    }
    return w;
  }
  if (parent->kind != NT_KIND_WINDOW) return nullptr;
  std::string shown;
  // A multiline edit control needs "\r\n" to break a line, so "a\nb" is shown as "a\r\nb".
  if (std::count(text.begin(), text.end(), '\n') >= 1) {
    for (char ch : text) {
      if (ch == '\n') shown += '\r';
      shown += ch;
    }
  } else {
    shown = text;
  }
  NtWidget* w = new_container(parent, c);
  if (w == nullptr) return nullptr;
  w->control = make_window("EDIT", shown.c_str(), WS_CHILD | ES_MULTILINE | ES_CENTER, w->window,
                           w->id);
  if (w->control == nullptr) return fail(w);
  // Disabled, so that the edit control takes neither focus nor typing and acts as plain text.
  EnableWindow(static_cast<HWND>(w->control), 0);
  w->layout_hook = NtResizeLabeledWidget;
  measure_label(w);
  return w;
}

void* NtCreateSeparator(void* parent_handle, const char*, uifComponent* c,
                        uifAttribute* attributes, int32_t count) {
  auto* parent = static_cast<NtWidget*>(parent_handle);
  if (parent == nullptr || c == nullptr) return nullptr;
  // Only a cascade gets a menu separator. It has no handlers, so a failed append just frees the
  // record.
  if (parent->kind == NT_KIND_CASCADE) {
    NtWidget* w = NtNewWidget(NT_KIND_MENU_ITEM, c);
    if (w == nullptr) return nullptr;
    w->window = parent->window;
    if (!AppendMenuA(menu_of(parent), MF_SEPARATOR, static_cast<UINT_PTR>(w->id), nullptr)) {
      _uif_print_diagnostic(UIF_DIAG_ERROR, "NtCreateSeparator: AppendMenu() FAILED");
      NtFreeWidget(w);
      return nullptr;
    }
    return w;
  }
  NtWidget* w = new_container(parent, c);
  if (w == nullptr) return nullptr;
  if (under_tool_bar(c)) w->tool_button = 1;
  w->control = make_window("STATIC", "", WS_CHILD | SS_BLACKRECT, w->window, w->id);
  if (w->control == nullptr) return fail(w);
  // Used when the list has no orientation; otherwise the first such entry decides. A value of 2
  // gives a bar 10 wide and 3 high, any other value 3 wide and 10 high.
  intptr_t orientation = 2;
  for (int32_t i = 0; attributes != nullptr && i < count; i++)
    if (attributes[i].id == ATTR_ORIENTATION) {
      orientation = attributes[i].value;
      break;
    }
  w->control_width = orientation == 2 ? 10 : 3;
  w->control_height = orientation == 2 ? 3 : 10;
  w->layout_hook = NtResizeLabeledWidget;
  place(w, 0);
  return w;
}

int NtModifyButton(uifComponent* c, void* widget, uifAttribute* attributes, int32_t count) {
  auto* w = static_cast<NtWidget*>(widget);
  // Activation comes before the null check, so the callbacks run even for a component without a
  // record, and before the other attributes in the list are applied. Without a record the answer
  // is then 4.
  for (int32_t i = 0; attributes != nullptr && i < count; i++)
    if (attributes[i].id == ATTR_ACTIVATE) _uif_dispatch_event(c, REASON_ACTIVATE, nullptr);
  if (w == nullptr) return 4;
  return Nt_standard_modify(c, w, attributes, count);
}

int NtDestroyPushButton(void* widget, uifComponent*) {
  auto* w = static_cast<NtWidget*>(widget);
  if (w == nullptr) return 1;
  // Null selects the push button's handlers.
  remove_handlers(w, nullptr);
  Nt_standard_destroy(w);
  return 1;
}

int NtDestroyCheckButton(void* widget, uifComponent*) {
  auto* w = static_cast<NtWidget*>(widget);
  if (w == nullptr) return 1;
  // Must be the handler NtCreateCheckButton registered, or the removal finds no match.
  remove_handlers(w, check_click);
  Nt_standard_destroy(w);
  return 1;
}

int NtDestroyRadioButton(void* widget, uifComponent*) {
  auto* w = static_cast<NtWidget*>(widget);
  if (w == nullptr) return 1;
  remove_handlers(w, radio_click);
  Nt_standard_destroy(w);
  return 1;
}

int NtUnmanageSeparator(void* widget, uifComponent*) {
  auto* w = static_cast<NtWidget*>(widget);
  if (w != nullptr && w->window != nullptr) MoveWindow(w->window, 0, 0, 3, 3, 0);
  return 1;
}

void NtResizeLabel(NtWidget* w) {
  // Measures again only for an unmanaged label with a control of its own in a window parent. Menu
  // labels drop out here because their parent is a menu.
  if (w == nullptr || w->managed || w->component == nullptr || w->control == nullptr) return;
  NtWidget* parent = NtParentRecord(w);
  if (parent == nullptr || parent->kind != NT_KIND_WINDOW) return;
  if (w->component->class_id != UIF_LABEL) return;
  measure_label(w);
}

// Goes from the button to its component, to that component's device and to the device's record. A
// missing link is reported and leaves the recorded focus as it was; a null record returns
// silently.
void set_button_focus_in_parent(NtWidget* w) {
  if (w == nullptr) return;
  uifComponent* c = w->component;
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "set_button_focus_in_parent: Widget at %%X%x has no UIF component",
                          static_cast<unsigned>(reinterpret_cast<uintptr_t>(w)));
    return;
  }
  uifComponent* device = c->device;
  if (device == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "set_button_focus_in_parent: Component %s has no device",
                          c->name != nullptr ? c->name : "");
    return;
  }
  NtWidget* record = NtRecordOf(device);
  if (record == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "set_button_focus_in_parent: Component %s has no associated NtWidget",
                          device->name != nullptr ? device->name : "");
    return;
  }
  // The entry is the button record's address, not a position in a list, so it has meaning only
  // while that record exists.
  NtSetFocusIndex(record, reinterpret_cast<intptr_t>(w));
}

void* NtCreatePopupButton(void* parent, const char* name, uifComponent* component,
                          uifAttribute* attributes, int32_t count) {
  return NtCreatePushButton(parent, name, component, attributes, count, 0);
}
