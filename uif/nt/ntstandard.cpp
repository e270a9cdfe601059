// Standard class operations, managing into forms and show suppression.
#include "uif/nt/ntstandard.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "platform/wingdi.h"
#include "platform/winctl.h"
#include "platform/winuser.h"
#include "uif/nt/ntform.h"
#include "uif/nt/ntmenu.h"
#include "uif/nt/ntstate.h"
#include "uif/nt/ntutil.h"
#include "uif/uifsrc/uifdiag.h"

const char* NtComponentName(uifComponent* c) { return c != nullptr ? c->name : nullptr; }
int32_t NtComponentClass(uifComponent* c) { return c != nullptr ? c->class_id : 0; }
uifComponent* NtComponentParent(uifComponent* c) { return c != nullptr ? c->parent : nullptr; }
uifWidgetRecord* NtComponentWidgetRecord(uifComponent* c) {
  return c != nullptr ? c->widget : nullptr;
}
uifAttribute* NtComponentAttributes(uifComponent* c) {
  return c != nullptr ? c->attributes : nullptr;
}
uifComponent* NtWidgetGetComponent(NtWidget* w) { return w != nullptr ? w->component : nullptr; }

// Climbs to the root component and returns its record. Falls back to the widget itself when it has
// no component or the root has no record, so the result is null only for a null widget.
NtWidget* NtDeviceRecord(NtWidget* widget) {
  if (widget == nullptr || widget->component == nullptr) return widget;
  uifComponent* top = widget->component;
  while (top->parent != nullptr) top = top->parent;
  NtWidget* device = NtRecordOf(top);
  return device != nullptr ? device : widget;
}

// The flag lives on the device record alone, so one setting covers every widget below the same
// root.
int NtIsShowSuppressed(NtWidget* widget) {
  NtWidget* device = NtDeviceRecord(widget);
  return device != nullptr && device->show_suppressed != 0;
}

void NtSetShowSuppressed(NtWidget* widget, int value) {
  if (NtWidget* device = NtDeviceRecord(widget)) device->show_suppressed = value;
}

// Suppression also holds back SW_HIDE, and the result is 1 either way, so a caller cannot tell
// whether the window changed.
int NtShowWindow(NtWidget* widget, HWND window, int state) {
  if (NtIsShowSuppressed(widget)) return 1;
  ShowWindow(window, state);
  return 1;
}

// Returning 1 keeps the enumeration going; 0 would stop it at the first child.
static BOOL invalidate_child(HWND child, LPARAM) {
  InvalidateRect(child, nullptr, 1);
  return 1;
}

// The window is invalidated separately because EnumChildWindows visits its descendants, at any
// depth, but not the window itself.
void NtInvalidateWindowTree(HWND window) {
  if (window == nullptr) return;
  InvalidateRect(window, nullptr, 1);
  EnumChildWindows(window, invalidate_child, 0);
}

static bool is_push_button(NtWidget* w) {
  return w != nullptr && w->component != nullptr && w->component->class_id == UIF_PUSH_BUTTON;
}

// Takes two passes, as the largest size is known only after seeing every button. Width has a floor
// of 70: widths 50 and 64 both become 70, while 50 and 90 both become 90. Buttons that already fit
// are not resized.
void NtEqualizePushButtons(NtWidget* form) {
  if (form == nullptr) return;
  int32_t width = 70, height = 0;
  for (NtWidget* w : *form->managed_children) {
    if (!is_push_button(w)) continue;
    width = std::max(width, w->width);
    height = std::max(height, w->height);
  }
  for (NtWidget* w : *form->managed_children)
    if (is_push_button(w) && (w->width != width || w->height != height))
      NtResizeLabeledWidget(w, w->x, w->y, width, height);
}

// The widget joins the list before the sizes are equalized, so a new push button counts among its
// siblings. A widget already in the list is refused with 0, which is why NtRelayoutDevice empties
// the list before managing its members again.
int NtManageWidget(NtWidget* widget) {
  if (widget == nullptr) return 0;
  NtWidget* parent = NtParentRecord(widget);
  if (parent == nullptr) return 0;
  std::vector<NtWidget*>& list = *parent->managed_children;
  if (std::find(list.begin(), list.end(), widget) != list.end()) return 0;
  list.push_back(widget);
  if (widget->geometry_hook == nullptr || widget->geometry_hook(widget) == 0) return 0;
  if (is_push_button(widget)) NtEqualizePushButtons(parent);
  NtLayoutForm(parent);
  widget->managed = 1;
  return 1;
}

int NtUnmanageWidget(NtWidget*) { return 1; }

// Works down through all managed descendants and empties each list after walking it. The widget's
// own managed flag and its place in its parent's list are left alone.
void NtMarkUnmanaged(NtWidget* widget) {
  if (widget == nullptr) return;
  for (NtWidget* child : *widget->managed_children) {
    child->managed = 0;
    NtMarkUnmanaged(child);
  }
  widget->managed_children->clear();
}

int NtRelayoutDevice(NtWidget* widget) {
  if (widget == nullptr || !widget->managed) return 0;
  NtWidget* parent = NtParentRecord(widget);
  if (parent == nullptr) return 0;
  // The members only: their own managed children stay as they are, so a
  // nested form keeps its layout.
  std::vector<NtWidget*> saved = *parent->managed_children;
  // Flags and list are cleared together so that NtManageWidget accepts each member again. The loop
  // below walks the saved copy, because the live list grows while it runs.
  for (NtWidget* w : saved) w->managed = 0;
  parent->managed_children->clear();
  NtWidget* device = NtDeviceRecord(widget);
  // Class word 19 starts 1 in every record: only a Popup's means blocking.
  bool blocking = device->component != nullptr && device->component->class_id == UIF_POPUP &&
                  device->class_words[19] == 1;
  // Hiding a window makes the system activate another one, and a disabled frame cannot be chosen.
  // The frame is therefore enabled while a blocking popup is hidden, or another application could
  // come to the front.
  HWND frame = NtGetMainWindow();
  bool enabled_frame = blocking && frame != nullptr;
  if (enabled_frame) EnableWindow(frame, 1);
  // Hidden during the rebuild, since each NtManageWidget lays out the form again. show_state is
  // not touched, so the device returns in the state it had.
  NtShowWindow(device, device->window, SW_HIDE);
  for (NtWidget* w : saved) NtManageWidget(w);
  NtShowWindow(device, device->window, device->show_state);
  if (device->window != nullptr) {
    RECT r{};
    GetWindowRect(device->window, &r);
    // WM_NCPAINT expects its region in screen coordinates, which is what GetWindowRect supplies.
    HRGN region = CreateRectRgn(r.left, r.top, r.right, r.bottom);
    SendMessage(device->window, WM_NCPAINT, reinterpret_cast<WPARAM>(region), 0);
    DeleteObject(region);
    NtInvalidateWindowTree(device->window);
    // Paints at once instead of waiting for the next paint message.
    UpdateWindow(device->window);
  }
  // Disabled again so that the popup goes on blocking the frame.
  if (enabled_frame) EnableWindow(frame, 0);
  return 1;
}

// A tool button only runs its geometry hook and never enters a form's list. Children of a menu or
// menu bar are not placed in a form either. Outside the tool button case the result is 1 even if
// NtManageWidget returned 0.
int Nt_standard_manage(NtWidget* widget) {
  if (widget == nullptr) return 0;
  if (widget->tool_button)
    return widget->geometry_hook != nullptr ? widget->geometry_hook(widget) : 0;
  uifComponent* c = widget->component;
  if (c != nullptr && c->parent != nullptr && c->parent->class_id != UIF_MENU &&
      c->parent->class_id != UIF_MENU_BAR)
    NtManageWidget(widget);
  return 1;
}

int Nt_standard_unmanage(NtWidget* widget) { return NtUnmanageWidget(widget); }

// The order matters: the hook runs while the record and its windows are still whole, then the menu
// entry and the window go, and the record is freed last. The pointer is dead after this call.
int Nt_standard_destroy(NtWidget* widget) {
  if (widget == nullptr) return 1;
  if (widget->destroy_hook != nullptr) widget->destroy_hook(widget);
  // A menu item's entry goes with it while its menu lives.
  if (widget->kind == NT_KIND_MENU_ITEM && widget->component != nullptr) {
    // The menu may already have been destroyed, so its handle is tested before the entry is
    // deleted.
    HMENU menu = NtParentMenuOf(widget->component->parent);
    if (menu != nullptr && IsMenu(menu)) DeleteMenu(menu, static_cast<UINT>(widget->id), MF_BYCOMMAND);
  }
  if (widget->window != nullptr && widget->kind != NT_KIND_MENU_ITEM &&
      widget->kind != NT_KIND_MENU_BAR && widget->kind != NT_KIND_CASCADE) {
    ShowWindow(widget->window, SW_HIDE);
    // The MDI client keeps its own list of children and has to close them itself, so such a window
    // is not passed to DestroyWindow directly.
    if (widget->mdi_child && NtGetMdiClient() != nullptr)
      SendMessage(NtGetMdiClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(widget->window), 0);
    else
      DestroyWindow(widget->window);
  }
  NtFreeWidget(widget);
  return 1;
}

// ---- modify ----

static bool is_menu_record(NtWidget* w) {
  // These two kinds hold a menu handle in control, so callers may cast it to HMENU once this is
  // true.
  return w != nullptr && (w->kind == NT_KIND_MENU_BAR || w->kind == NT_KIND_CASCADE);
}

static HMENU parent_menu(NtWidget* w) {
  NtWidget* p = NtParentRecord(w);
  return p != nullptr ? static_cast<HMENU>(p->control) : nullptr;
}

// The attribute value is a pointer to wide text. A failed conversion gives an empty string, so
// callers need no null test.
static std::string narrow_text(intptr_t value) {
  char* s = NtWsToStr(nullptr, reinterpret_cast<const ZelWchar*>(value));
  return s != nullptr ? std::string(s) : std::string();
}

// Class word 16 owns its copy, so the old one is released before it is replaced. Empty text or a
// failed allocation leaves 0, which modify_menu_visibility shows as an empty label. The terminator
// is counted: "Open" takes 5 bytes.
static void keep_label(NtWidget* w, const std::string& text) {
  rlsmem(reinterpret_cast<void*>(w->class_words[16]));
  w->class_words[16] = 0;
  if (text.empty()) return;
  char* copy = static_cast<char*>(getmem(static_cast<int32_t>(text.size() + 1)));
  if (copy == nullptr) return;
  std::memcpy(copy, text.c_str(), text.size() + 1);
  w->class_words[16] = reinterpret_cast<intptr_t>(copy);
}

// Classes whose caption is a separate label window; for the others modify_label writes to the
// control's own text.
static bool labels_own_window(int32_t cls) {
  switch (cls) {
    case UIF_OPTION_BUTTON: case UIF_INPUT_PANEL: case UIF_INPUT_TABLE: case UIF_LIST:
    case UIF_PROMPT: case UIF_TEXT_AREA: case UIF_GRAPH: case UIF_TREE:
      return true;
    default:
      return false;
  }
}

static void modify_menu_label(uifComponent* c, NtWidget* w, const std::string& text) {
  // A hidden item has no entry in the menu, so its new text is kept until modify_menu_visibility
  // appends it again.
  if (w->show_state == 0) {
    keep_label(w, text);
    return;
  }
  HMENU menu = parent_menu(w);
  BOOL ok;
  if (c->class_id == UIF_CASCADE_BUTTON) {
    // A cascade is addressed by position, with its id serving as the index. For a submenu the high
    // byte of the state is its item count, which must not be passed on as flags: five items and a
    // state of 0x0511 leave 0x11.
    UINT state = GetMenuState(menu, static_cast<UINT>(w->id), MF_BYPOSITION);
    ok = ModifyMenu(menu, static_cast<UINT>(w->id), MF_BYPOSITION | MF_POPUP | (state & 0xFF),
                    reinterpret_cast<UINT_PTR>(w->control), text.c_str());
  } else {
    UINT state = GetMenuState(menu, static_cast<UINT>(w->id), MF_BYCOMMAND);
    // -1 means the item was not found; masked, it would turn into 0xFF and set every flag.
    if (state == static_cast<UINT>(-1)) state = 0;
    // ModifyMenu replaces the whole entry, so the old flags are handed back to keep a grey or
    // checked item as it was.
    ok = ModifyMenu(menu, static_cast<UINT>(w->id), MF_BYCOMMAND | (state & 0xFF),
                    static_cast<UINT_PTR>(w->id), text.c_str());
  }
  if (!ok) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Nt_standard_modify: ModifyMenu FAILED, (Extended error %d)",
                          static_cast<int>(GetLastError()));
    return;
  }
  // The shortcut was part of the text just replaced, so it has to be added again.
  if (const char* shortcut = NtGetLoopLinks()->item_shortcut_text(c))
    NtAppendMenuShortcut(w, shortcut);
}

// The tests go from special to general: menu entries first, then classes with a label window, then
// those that take no label. Only what remains gets the text in its control.
static void modify_label(uifComponent* c, NtWidget* w, intptr_t value) {
  std::string text = narrow_text(value);
  if (w->kind == NT_KIND_MENU_ITEM || w->kind == NT_KIND_CASCADE) {
    modify_menu_label(c, w, text);
    return;
  }
  if (labels_own_window(c->class_id)) {
    if (w->label != nullptr) NtSetWindowText(w->label, text.c_str());
    NtResizeLabel(w);
    return;
  }
  if (c->class_id == UIF_GRAPHICS || c->class_id == UIF_SCROLLBAR) return;
  if (is_menu_record(NtParentRecord(w))) return;
  if (w->control == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Attempting to set label of unsetable component");
    return;
  }
  // Windows controls break lines at CR LF. If the conversion yields null, the unconverted text is
  // used. SetWindowTextA copies the text, so the buffer can be released right after it.
  char* crlf = NtLfToCrLf(text.c_str());
  SetWindowTextA(static_cast<HWND>(w->control), crlf != nullptr ? crlf : text.c_str());
  rlsmem(crlf);
  NtResizeLabel(w);
}

static bool is_check_style(HWND control) {
  DWORD style = static_cast<DWORD>(GetWindowLongPtr(control, GWL_STYLE));
  // Tells check and radio types from push buttons: BS_PUSHBUTTON is 0 and BS_DEFPUSHBUTTON is 1,
  // with neither bit set, while BS_CHECKBOX is 2 and BS_RADIOBUTTON is 4.
  return (style & 0x6) != 0;
}

// For a menu item the check mark lives in the parent's menu, and tool buttons for the same
// component are updated along with it. A control that is neither a tool button nor of a check
// style ignores the state.
static void modify_state(uifComponent* c, NtWidget* w, intptr_t value) {
  NtWidget* parent = NtParentRecord(w);
  if (is_menu_record(parent)) {
    CheckMenuItem(static_cast<HMENU>(parent->control), static_cast<UINT>(w->id),
                  MF_BYCOMMAND | (value ? MF_CHECKED : MF_UNCHECKED));
    NtSetToolButtonsForCommand(c, static_cast<int32_t>(value));
    return;
  }
  HWND control = static_cast<HWND>(w->control);
  if (control == nullptr) return;
  if (w->tool_button) {
    SendMessage(control, NT_TOOL_SET_STATE, static_cast<WPARAM>(value), 0);
  } else if (is_check_style(control)) {
    SendMessage(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
    // Only switching on moves the focus; clearing a button leaves it where it is.
    if (value != 0) set_button_focus_in_parent(w);
  }
}

static bool enables_control(int32_t cls) {
  switch (cls) {
    case UIF_PUSH_BUTTON: case UIF_TOGGLE_BUTTON: case UIF_CHECK_BUTTON: case UIF_RADIO_BUTTON:
    case UIF_OPTION_BUTTON: case UIF_POPUP_BUTTON: case UIF_INPUT_PANEL: case UIF_INPUT_TABLE:
    case UIF_LIST: case UIF_TEXT_AREA: case UIF_SCROLLBAR: case UIF_GRAPH: case UIF_TREE:
      return true;
    default:
      return false;
  }
}

static void modify_sensitive(uifComponent* c, NtWidget* w, intptr_t value) {
  // Stored before any early return, so Nt_standard_inquire reports the value even for classes that
  // have nothing to enable.
  w->sensitive = value != 0 ? 1 : 0;
  UINT grey = w->sensitive ? MF_ENABLED : MF_GRAYED;
  if (c->class_id == UIF_CASCADE_BUTTON) {
    NtWidget* parent = NtParentRecord(w);
    if (parent == nullptr) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Menu item has no parent - Cannot modify");
      return;
    }
    // Cascades go by position and are handled before enables_control, which does not list them.
    // Changing an entry does not repaint the menu bar, hence the redraw that follows.
    EnableMenuItem(static_cast<HMENU>(parent->control), static_cast<UINT>(w->id),
                   MF_BYPOSITION | grey);
    if (HWND frame = NtGetMainWindow()) NtDrawMenuBar(frame);
    return;
  }
  if (!enables_control(c->class_id)) return;
  if (w->kind == NT_KIND_MENU_ITEM || w->kind == NT_KIND_CASCADE) {
    EnableMenuItem(parent_menu(w), static_cast<UINT>(w->id), MF_BYCOMMAND | grey);
  } else if (w->control != nullptr) {
    EnableWindow(static_cast<HWND>(w->control), w->sensitive);
  }
}

static void modify_editable(uifComponent* c, NtWidget* w, intptr_t value) {
  if (c->class_id == UIF_CHECK_BUTTON || c->class_id == UIF_OPTION_BUTTON) return;
  if (c->class_id == UIF_TEXT_AREA) {
    // The sense is inverted: editable 0 sends read-only 1.
    if (w->control != nullptr)
      SendMessage(static_cast<HWND>(w->control), EM_SETREADONLY, value == 0 ? 1 : 0, 0);
    return;
  }
  _uif_print_diagnostic(UIF_DIAG_WARNING, "UIFeditableAttr attribute unprocessed");
}

// The order must match class words 0 to 3 of a popup, because hide_standard_button uses the same
// index for both.
static const char* const kStandardNames[4] = {"ok", "apply", "cancel", "help"};

// A standard button of a Popup made hidden before it had a record.
static void hide_standard_button(uifComponent* c, intptr_t value) {
  // Only hiding matters here. The name is compared without regard to case: "Cancel" matches index
  // 2, so the window in class word 2 is destroyed and the word cleared, leaving no stale handle
  // behind.
  if (value != 0 || c->parent == nullptr || c->parent->class_id != UIF_POPUP) return;
  NtWidget* popup = NtRecordOf(c->parent);
  if (popup == nullptr || c->name == nullptr) return;
  for (int i = 0; i < 4; ++i) {
    if (strcasecmp(c->name, kStandardNames[i]) != 0) continue;
    if (popup->class_words[i] != 0) DestroyWindow(reinterpret_cast<HWND>(popup->class_words[i]));
    popup->class_words[i] = 0;
  }
}

// The position of the separator item with this id, or -1.
static int separator_position(HMENU menu, int32_t id) {
  int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; i++) {
    // Submenus are skipped because their state holds the item count in the high byte: with 8 items
    // it contains 0x0800, the same bit as MF_SEPARATOR.
    if (GetSubMenu(menu, i) != nullptr) continue;
    UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    if (state != static_cast<UINT>(-1) && (state & MF_SEPARATOR) &&
        GetMenuItemID(menu, i) == static_cast<UINT>(id))
      return i;
  }
  return -1;
}

// Hiding deletes the entry after saving its text and check mark; showing builds a new one from
// them. AppendMenu adds at the end, so a shown item comes back as the last in its menu.
static void modify_menu_visibility(uifComponent* c, NtWidget* w, int shown) {
  if (c->class_id == UIF_CASCADE_BUTTON) {
    _uif_print_diagnostic(UIF_DIAG_ERROR,
                          "Nt_standard_modify: Cannot alter visibility of cascade button in menu");
    return;
  }
  int state = shown ? SW_SHOW : SW_HIDE;
  // Makes repeated requests harmless: without it, showing twice would append a second entry with
  // the same id.
  if (w->show_state == state) return;
  HMENU menu = parent_menu(w);
  w->show_state = state;
  if (shown) {
    const char* label = reinterpret_cast<const char*>(w->class_words[16]);
    BOOL ok = c->class_id == UIF_SEPARATOR
                  ? AppendMenu(menu, MF_SEPARATOR, static_cast<UINT_PTR>(w->id), nullptr)
                  : AppendMenu(menu, MF_STRING, static_cast<UINT_PTR>(w->id),
                               label != nullptr ? label : "");
    if (!ok)
      _uif_print_diagnostic(UIF_DIAG_ERROR, "Nt_standard_modify: AppendMenu FAILED (Extended error %d)\n",
                            static_cast<int>(GetLastError()));
    else if (w->class_words[NT_CW_ITEM_CHECKED] != 0)
      CheckMenuItem(menu, static_cast<UINT>(w->id), MF_BYCOMMAND | MF_CHECKED);
  } else {
    if (c->class_id != UIF_SEPARATOR) {
      UINT item = GetMenuState(menu, static_cast<UINT>(w->id), MF_BYCOMMAND);
      // The mark is saved before the deletion and set again when the item is shown. If the entry
      // is not found, the earlier saved mark stays.
      if (item != static_cast<UINT>(-1)) w->class_words[NT_CW_ITEM_CHECKED] = (item & MF_CHECKED) != 0;
    }
    char buffer[256];
    // Text longer than the buffer is cut, and the item comes back with the shortened label.
    int n = GetMenuString(menu, static_cast<UINT>(w->id), buffer, 255, MF_BYCOMMAND);
    if (n < 0) {
      _uif_print_diagnostic(UIF_DIAG_ERROR, "Nt_standard_modify: GetMenuString FAILED");
    } else {
      buffer[n < 255 ? n : 255] = '\0';
      keep_label(w, buffer);
    }
    // A separator is not found by command: it goes by its position.
    int position = c->class_id == UIF_SEPARATOR ? separator_position(menu, w->id) : -1;
    BOOL deleted = position >= 0 ? DeleteMenu(menu, static_cast<UINT>(position), MF_BYPOSITION)
                                 : DeleteMenu(menu, static_cast<UINT>(w->id), MF_BYCOMMAND);
    if (!deleted)
      _uif_print_diagnostic(UIF_DIAG_ERROR, "Nt_standard_modify: DeleteMenu FAILED (Extended error %d)\n",
                            static_cast<int>(GetLastError()));
  }
  HWND frame = NtGetMainWindow();
  if (frame != nullptr && !NtDrawMenuBar(frame))
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Nt_standard_modify: DrawMenuBar FAILED (Extended error %d)\n",
                          static_cast<int>(GetLastError()));
}

// Outside menus the state is recorded even without a window, ready for later use. It is applied
// with ShowWindow directly, so show suppression does not hold it back.
static void modify_visible(uifComponent* c, NtWidget* w, intptr_t value) {
  if (w->kind == NT_KIND_MENU_ITEM || w->kind == NT_KIND_CASCADE) {
    modify_menu_visibility(c, w, value != 0);
    return;
  }
  w->show_state = value != 0 ? SW_SHOW : SW_HIDE;
  if (w->window != nullptr) ShowWindow(w->window, w->show_state);
}

int Nt_standard_modify(uifComponent* c, NtWidget* w, uifAttribute* attributes, int32_t count) {
  if (c == nullptr || attributes == nullptr) return 1;
  // With no record yet, visibility is the one attribute acted on, and only for the standard
  // buttons that a popup creates itself.
  if (w == nullptr) {
    for (int32_t i = 0; i < count; ++i)
      if ((attributes[i].id & ~UIF_INHERIT_BIT) == NT_ATTR_VISIBLE)
        hide_standard_button(c, attributes[i].value);
    return 1;
  }
  bool move = false;
  // Both start at the current position so that one coordinate can change alone: at 10, 20 a new Y
  // of 50 moves the window to 10, 50.
  int32_t x = w->x, y = w->y;
  for (int32_t i = 0; i < count; ++i) {
    // The inherit bit is masked off, so an inherited attribute is handled like a direct one.
    int32_t id = attributes[i].id & ~UIF_INHERIT_BIT;
    intptr_t v = attributes[i].value;
    switch (id) {
      case NT_ATTR_LABEL: modify_label(c, w, v); break;
      case NT_ATTR_SET_STATE: modify_state(c, w, v); break;
      case NT_ATTR_SENSITIVE: modify_sensitive(c, w, v); break;
      case NT_ATTR_EDITABLE: modify_editable(c, w, v); break;
      case NT_ATTR_VISIBLE: modify_visible(c, w, v); break;
      case NT_ATTR_X:
        if (v != w->x) x = static_cast<int32_t>(v);
        move = true;
        break;
      case NT_ATTR_Y:
        if (v != w->y) y = static_cast<int32_t>(v);
        move = true;
        break;
      default:
        _uif_print_diagnostic(UIF_DIAG_WARNING, "Unprocessed UIF attribute %%X%x",
                              static_cast<unsigned>(id));
    }
  }
  // X and Y are gathered in the loop so that the window moves once, keeping its size.
  if (move && w->window != nullptr) MoveWindow(w->window, x, y, w->width, w->height, 1);
  return 1;
}

// Each attribute value is the address of an intptr_t that receives the answer. Null addresses and
// unknown ids are skipped without an error.
int Nt_standard_inquire(uifComponent*, NtWidget* w, uifAttribute* attributes, int32_t count) {
  if (w == nullptr || attributes == nullptr) return 1;
  for (int32_t i = 0; i < count; ++i) {
    auto* out = reinterpret_cast<intptr_t*>(attributes[i].value);
    if (out == nullptr) continue;
    switch (attributes[i].id & ~UIF_INHERIT_BIT) {
      case NT_ATTR_SET_STATE: {
        NtWidget* parent = NtParentRecord(w);
        if (is_menu_record(parent)) {
          UINT s = GetMenuState(static_cast<HMENU>(parent->control), static_cast<UINT>(w->id),
                                MF_BYCOMMAND);
          // An entry that is not in the menu, such as a hidden one, leaves the output untouched,
          // so the caller should set a default first.
          if (s != static_cast<UINT>(-1)) *out = (s & MF_CHECKED) != 0 ? 1 : 0;
        } else if (HWND control = static_cast<HWND>(w->control)) {
          if (w->tool_button)
            *out = SendMessage(control, NT_TOOL_GET_STATE, 0, 0);
          else if (is_check_style(control))
            *out = SendMessage(control, BM_GETCHECK, 0, 0);
          else
            *out = 0;
        }
        break;
      }
      case NT_ATTR_SENSITIVE: *out = w->sensitive; break;
      // Reports the recorded state, not what is on the screen; a state other than SW_SHOW counts
      // as 0.
      case NT_ATTR_VISIBLE: *out = w->show_state == SW_SHOW ? 1 : 0; break;
      default: break;
    }
  }
  return 1;
}
