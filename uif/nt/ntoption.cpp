// The OptionButton: its COMBOBOX in a container, the choices added and
// measured, the drop-down list sized to its visible items and kept on the
// screen, and the choice told to the core.
#include "uif/nt/ntoption.h"

#include <algorithm>
#include <cstring>

#include "foundation/wstring.h"
#include "platform/wingdi.h"
#include "platform/winctl.h"
#include "uif/nt/ntdispatch.h"
#include "uif/nt/ntform.h"
#include "uif/nt/ntlayout.h"
#include "uif/nt/ntstandard.h"
#include "uif/nt/ntstate.h"
#include "uif/nt/ntutil.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"

namespace {

// Shows the choices held in the component's `uifOptionData` in a subclassed combo box, with an
// optional static label, both inside a container window. Creation and a reload share `add_items`,
// which fills the list and finds its width, and `place`, which positions the windows. A pick comes
// back through `choice`, which stores the index in the same data and then dispatches it. The
// container's user data holds the record and the combo box's user data its former window
// procedure, so neither is free for other use.
constexpr int32_t REASON_OPTION = 5;
constexpr int32_t TEXT_BUFFER = 1024;

HWND combo_of(NtWidget* w) { return static_cast<HWND>(w->control); }
LRESULT send(NtWidget* w, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
  return SendMessageA(combo_of(w), message, wparam, lparam);
}
uifOptionData* data_of(NtWidget* w) {
  return w != nullptr && w->component != nullptr
             ? static_cast<uifOptionData*>(w->component->class_data)
             : nullptr;
}
int32_t border() { return GetSystemMetrics(SM_CYBORDER); }

// An item's text in multibyte form, cut whole characters short of the
// buffer when it is longer.
void item_text(const uifOptionData* d, int32_t i, char (&out)[TEXT_BUFFER]) {
  // Labels win over names when present. A null entry becomes an empty string and still takes a
  // row, so list indexes stay equal to array indexes.
  const ZelWchar* const* texts = d->labels != nullptr ? d->labels : d->names;
  const ZelWchar* text = texts != nullptr ? texts[i] : nullptr;
  out[0] = '\0';
  if (text == nullptr) return;
  const char* narrow = NtWsToStr(nullptr, text);
  size_t n = std::strlen(narrow);
  if (n >= TEXT_BUFFER) {
    // Byte 1023 is the first one dropped. If a three-byte character fills bytes 1022 to 1024, that
    // byte is a continuation byte (10xxxxxx), so the cut steps back to 1022 and the whole
    // character goes.
    n = TEXT_BUFFER - 1;
    while (n > 0 && (static_cast<unsigned char>(narrow[n]) & 0xC0) == 0x80) n--;
  }
  std::memcpy(out, narrow, n);
  out[n] = '\0';
}

// Adds the items; the widest need and the longest text in bytes.
void add_items(NtWidget* w, const uifOptionData* d, int32_t* widest, int32_t* longest) {
  *widest = 0;
  *longest = 0;
  char text[TEXT_BUFFER];
  for (int32_t i = 0; i < d->count; i++) {
    item_text(d, i, text);
    send(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    *widest = std::max(*widest, GetSystemMetrics(SM_CXVSCROLL) + NtGetTextWidth(combo_of(w), text));
    *longest = std::max(*longest, static_cast<int32_t>(std::strlen(text)));
  }
  // `columns` is a minimum width counted in letters M. It applies when the longest text has fewer
  // bytes: 20 columns against 7 bytes ask for 20 M's plus the scroll bar.
  if (*longest < d->columns) {
    int32_t m = NtGetTextWidth(combo_of(w), "M");
    *widest = std::max(*widest, m * d->columns + GetSystemMetrics(SM_CXVSCROLL));
  }
}

// Height with the list open. With 12 items, 5 of them visible, a field of 18, rows of 16 and a
// border of 1 it is 18 + 80 + 2 = 100. A visible count of 0 or less means all items.
int32_t dropped_height(NtWidget* w, const uifOptionData* d) {
  int32_t k = d->visible_items <= 0 ? d->count : std::min(d->count, d->visible_items);
  return static_cast<int32_t>(send(w, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1))) +
         static_cast<int32_t>(send(w, CB_GETITEMHEIGHT, 0)) * k + 2 * border();
}

// Label and combo box in their places; the combo box takes its list height
// from its window height.
void place(NtWidget* w, const uifOptionData* d, bool size_container) {
  auto position = static_cast<NtLabelPosition>(w->label_position - 136);
  int32_t lw = w->label != nullptr ? w->label_width : 0;
  int32_t lh = w->label != nullptr ? w->label_height : 0;
  if (w->label == nullptr) position = NT_LABEL_NONE;
  // The geometry uses the closed height of the box; only the window itself gets the open height,
  // so the hidden list does not enlarge the container.
  NtLabelPlacement p = NtLabelGeometry(lw, lh, w->control_width, w->control_height, position);
  if (w->label != nullptr) MoveWindow(w->label, p.label_x, p.label_y, lw, lh, 1);
  MoveWindow(combo_of(w), p.control_x, p.control_y, w->control_width, dropped_height(w, d), 1);
  if (size_container) SetWindowPos(w->window, nullptr, 0, 0, p.width, p.height,
                                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void measure_label(NtWidget* w, const char* text) {
  HDC dc = GetDC(w->label);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  ReleaseDC(w->label, dc);
  w->label_height = tm.tmHeight;
  w->label_width = NtGetTextWidth(w->label, text);
}

// The drop-down list: as many items as it shows, below the box, or above
// it when it would pass the bottom of the screen.
LRESULT NtOptionButtonProc(HWND combo, UINT message, WPARAM wparam, LPARAM lparam) {
  auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtr(combo, GWL_USERDATA));
  auto* w = reinterpret_cast<NtWidget*>(GetWindowLongPtr(GetParent(combo), GWL_USERDATA));
  uifOptionData* d = data_of(w);
  // Windows sends this message, with the list's handle in `lparam`, when the list is about to be
  // drawn, which is the moment to size it. It still goes on to the former procedure.
  if (message == WM_CTLCOLORLISTBOX && d != nullptr && lparam != 0) {
    int32_t k = d->visible_items > 0 && d->visible_items <= d->count ? d->visible_items : d->count;
    if (k > 0) {
      auto list = reinterpret_cast<HWND>(lparam);
      int32_t height = k * static_cast<int32_t>(send(w, CB_GETITEMHEIGHT, 0)) + 2 * border();
      int32_t width = w->control_width;
      RECT box{}, now{};
      GetWindowRect(combo, &box);
      GetWindowRect(list, &now);
      // A list that already has the right size is left alone, so repaints do not move it each
      // time.
      if (now.right - now.left != width || now.bottom - now.top != height) {
        int32_t y = box.bottom - border();
        // With a box from 700 to 720, a border of 1, a list height of 82 and a screen of 768, y is
        // 719 and the end 801 is too low, so the list starts at 701 - 82 = 619.
        if (y + height > GetSystemMetrics(SM_CYSCREEN)) y = box.top + border() - height;
        SetWindowPos(list, nullptr, box.left, y, width, height, SWP_NOACTIVATE | SWP_NOZORDER);
      }
    }
  }
  return previous != nullptr ? CallWindowProcA(previous, combo, message, wparam, lparam) : 0;
}

// CB_GETCURSEL gives -1 when nothing is selected; that is stored and passed on with a null name.
// Storing comes before the dispatch, so a handler that reads the data sees the new choice.
int32_t choice(NtWidget* w, intptr_t, NtEventData*) {
  uifOptionData* d = data_of(w);
  if (d == nullptr) return 1;
  auto index = static_cast<int32_t>(send(w, CB_GETCURSEL));
  d->selected = index;
  uifOptionSelection call{index, index >= 0 && index < d->count && d->names != nullptr
                                     ? d->names[index] : nullptr};
  _uif_dispatch_event(w->component, REASON_OPTION, &call);
  return 1;
}

int32_t focus_in(NtWidget* w, intptr_t, NtEventData*) {
  set_button_focus_in_parent(w);
  return 1;
}

}  // namespace

void* NtCreateOptionButton(void* parent, const char*, uifComponent* component, intptr_t, intptr_t,
                           int32_t label_position, const ZelWchar* label, uifAttribute*, int32_t) {
  auto* d = component != nullptr ? static_cast<uifOptionData*>(component->class_data) : nullptr;
  if (d == nullptr) return nullptr;
  if (d->names == nullptr && d->count > 0)
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Option Menu: count with no names");
  if (d->names != nullptr && d->count <= 0)
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Option Menu: names with no count");
  if (d->names == nullptr) d->count = 0;
  // An index at or past the item count names no item: the last one is
  // chosen instead (none without items).
  if (d->selected >= d->count && d->selected >= 0) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "Option Menu: default button number > buttons in the menu");
    // Three items and index 5 give 2. No items and index 0 give -1, which skips CB_SETCURSEL
    // further down.
    d->selected = d->count - 1;
  }
  NtWidget* w = NtNewWidget(NT_KIND_WINDOW, component);
  if (w == nullptr) return nullptr;
  w->label_position = label_position >= 136 && label_position <= 140 ? label_position : 137;
  // Registered before there is a window, so the failure path has to forget the callbacks before it
  // frees the record.
  NtAddCallback(w, 22, choice, 0);
  NtAddCallback(w, 21, choice, 0);
  NtAddCallback(w, 48, focus_in, 0);
  auto* parent_widget = static_cast<NtWidget*>(parent);
  HWND parent_window = parent_widget != nullptr ? parent_widget->window : nullptr;
  auto id = reinterpret_cast<HMENU>(static_cast<intptr_t>(w->id));
  w->window = CreateWindowExA(0, "UifGenericWindowClass", "", WS_CHILD, 0, 0, 0, 0, parent_window,
                              id, nullptr, nullptr);
  if (w->window != nullptr) SetWindowLongPtr(w->window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(w));
  std::string text = label != nullptr ? NtWsToStr(nullptr, label) : "";
  if (w->window != nullptr && w->label_position != 140) {
    w->label = CreateWindowExA(0, "STATIC", text.c_str(), WS_CHILD | SS_SIMPLE, 0, 0, 0, 0,
                               w->window, reinterpret_cast<HMENU>(-1), nullptr, nullptr);
    if (w->label != nullptr) measure_label(w, text.c_str());
  }
  // A wanted label that could not be made holds back the combo box as well, so the one test of
  // `control` below catches a failure of any of the three windows.
  if (w->window != nullptr && (w->label_position == 140 || w->label != nullptr)) {
    w->control = CreateWindowExA(0, "COMBOBOX", "",
                                 WS_CHILD | WS_BORDER | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 0, 100,
                                 100, w->window, id, nullptr, nullptr);
  }
  if (w->control == nullptr) {
    NtForgetCallbacksOf(w);
    if (w->window != nullptr) DestroyWindow(w->window);
    NtFreeWidget(w);
    return nullptr;
  }
  WNDPROC own = NtOptionButtonProc;
  // SetWindowLongPtr returns the procedure it replaces. It is kept for NtOptionButtonProc to pass
  // messages on to and for NtDestroyOptionButton to put back.
  LONG_PTR previous = SetWindowLongPtr(combo_of(w), GWL_WNDPROC, reinterpret_cast<LONG_PTR>(own));
  SetWindowLongPtr(combo_of(w), GWL_USERDATA, previous);
  int32_t widest = 0, longest = 0;
  add_items(w, d, &widest, &longest);
  // The items must be in the list by now. CB_SETCURSEL sends no selection notice, so this does not
  // run `choice`.
  if (d->selected >= 0) send(w, CB_SETCURSEL, static_cast<WPARAM>(d->selected));
  w->control_height = static_cast<int32_t>(send(w, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1))) +
                      2 * border();
  w->control_width = std::max(40, NtGetTextWidth(combo_of(w), " ") + widest);
  place(w, d, true);
  w->layout_hook = NtResizeLabeledWidget;
  return w;
}

int NtModifyOptionButton(uifComponent* component, void* widget, uifAttribute* attributes,
                         int32_t count) {
  auto* w = static_cast<NtWidget*>(widget);
  if (w == nullptr) return 4;
  return Nt_standard_modify(component, w, attributes, count);
}

// Attribute 4098 is answered with the record itself, even a null one. The result is that of the
// last standard inquiry, or 4 when none was made.
int NtInquireOptionButton(uifComponent* component, void* widget, uifAttribute* attributes,
                          int32_t count) {
  auto* w = static_cast<NtWidget*>(widget);
  int result = 4;
  for (int32_t i = 0; attributes != nullptr && i < count; i++) {
    if (attributes[i].id == 4098) attributes[i].value = reinterpret_cast<intptr_t>(w);
    else if (w != nullptr) result = Nt_standard_inquire(component, w, &attributes[i], 1);
  }
  return result;
}

int NtDestroyOptionButton(void* widget, uifComponent*) {
  auto* w = static_cast<NtWidget*>(widget);
  if (w == nullptr) return 1;
  NtRemoveCallbackQuiet(w, 22, choice, 0);
  NtRemoveCallbackQuiet(w, 21, choice, 0);
  NtRemoveCallbackQuiet(w, 48, focus_in, 0);
  if (w->control != nullptr) {
    // The former procedure goes back before the widget is destroyed, so no late message reaches
    // NtOptionButtonProc while the record is being taken down.
    LONG_PTR previous = GetWindowLongPtr(combo_of(w), GWL_USERDATA);
    if (previous != 0) SetWindowLongPtr(combo_of(w), GWL_WNDPROC, previous);
  }
  Nt_standard_destroy(w);
  return 1;
}

int NtLoadOptionButtonChoices(uifOptionData* d, void* widget) {
  auto* w = static_cast<NtWidget*>(widget);
  if (w == nullptr || w->control == nullptr || d == nullptr) return 0;
  // Adding only appends, so the old items have to go first. The selection goes with them and is
  // set again below.
  send(w, CB_RESETCONTENT);
  if (d->selected >= d->count) d->selected = d->count - 1;
  int32_t widest = 0, longest = 0;
  add_items(w, d, &widest, &longest);
  if (d->selected >= 0) send(w, CB_SETCURSEL, static_cast<WPARAM>(d->selected));
  // A managed widget keeps its width and its container; only the height of the open list follows
  // the new items.
  if (!w->managed) w->control_width = std::max(40, NtGetTextWidth(combo_of(w), " ") + widest);
  place(w, d, !w->managed);
  return 1;
}

int NtSetOptionButtonLabel(uifOptionData* d, void* widget, const ZelWchar* text) {
  auto* w = static_cast<NtWidget*>(widget);
  if (w == nullptr || w->label == nullptr) return 1;
  const char* narrow = text != nullptr ? NtWsToStr(nullptr, text) : "";
  std::string copy = narrow;
  NtSetWindowText(w->label, copy.c_str());
  // While the widget is managed only the text changes; before that the label is measured again and
  // the container resized.
  if (w->managed || d == nullptr) return 1;
  measure_label(w, copy.c_str());
  place(w, d, true);
  return 1;
}

int NtSetOptionButtonSensitive(uifOptionData*, void* widget, int32_t flag) {
  auto* w = static_cast<NtWidget*>(widget);
  if (w == nullptr) return 1;
  // Reduced to 0 or 1 so that flags 1 and 5 count as the same state. Only the combo box is
  // switched, not the label.
  int32_t on = flag != 0 ? 1 : 0;
  if (on != w->sensitive) {
    w->sensitive = on;
    if (w->control != nullptr) EnableWindow(combo_of(w), on);
  }
  return 1;
}

uifComponent* NtOptionButtonGetComponent(NtWidget* w) { return w != nullptr ? w->component : nullptr; }
