// The List: its LISTBOX in a container, entries loaded from the core's data,
// selections read and set under the selection policy, and the select and
// activate events.
#include "uif/nt/ntlist.h"

#include <algorithm>
#include <string>

#include "foundation/getmem.h"
#include "foundation/xarray.h"
#include "platform/wingdi.h"
#include "platform/winctl.h"
#include "uif/nt/ntaccel.h"
#include "uif/nt/ntdispatch.h"
#include "uif/nt/ntform.h"
#include "uif/nt/ntstandard.h"
#include "uif/nt/ntstate.h"
#include "uif/nt/ntutil.h"

namespace {

// user_data of a List: its data and the button a double click presses.
struct ListUser {
  // Null when the List was created without a component; the callbacks test for that and then send
  // no event.
  uifListData* data;
  NtWidget* cr_button;
};

// These two results outlive the handlers that fill them. NtListGetSelections resizes their arrays
// in place, so the next select event overwrites what the last one handed to the core. Activation
// has its own copy, so filling it leaves the select result intact.
uifListSelection g_select{};
uifListSelection g_activate{};

// Slot 13 holds the ListUser from creation until NtDestroyList or a failed creation zeroes it; a
// zero reads back as null, which the callers test.
ListUser* user_of(NtWidget* w) { return reinterpret_cast<ListUser*>(w->class_words[13]); }
HWND box_of(NtWidget* w) { return static_cast<HWND>(w->control); }
LRESULT send(NtWidget* w, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
  return SendMessageA(box_of(w), message, wparam, lparam);
}

int32_t selection_changed(NtWidget* w, intptr_t, NtEventData*) {
  ListUser* u = user_of(w);
  if (u == nullptr || u->data == nullptr) return 1;
  // The box is created with LBS_EXTENDEDSEL, so the user can mark a range even under policy 0. The
  // handler then cuts the selection back to the caret's entry: with entries 2 to 5 marked and the
  // caret on 5, just 5 stays. If the caret's entry is not selected, the count passed is 0 and the
  // box ends up with nothing selected.
  if (u->data->policy == 0) {
    auto caret = static_cast<int32_t>(send(w, LB_GETCARETINDEX));
    bool on = caret >= 0 && send(w, LB_GETSEL, static_cast<WPARAM>(caret)) > 0;
    NtListSetSelections(u->data, &caret, on ? 1 : 0);
  }
  NtListGetSelections(u->data, w->component, &g_select);
  _uif_list_select_event(w->component, &g_select);
  return 1;
}

int32_t double_click(NtWidget* w, intptr_t, NtEventData*) {
  ListUser* u = user_of(w);
  if (u == nullptr || u->data == nullptr) return 1;
  // The selection is read once and serves both the activate event and the button press that
  // follows it, so the two see the same entries.
  NtListGetSelections(u->data, w->component, &g_activate);
  _uif_list_activate_event(w->component, &g_activate);
  NtActivateCrButton(w->component, 1, &g_activate, u->cr_button);
  return 1;
}

int32_t focus_in(NtWidget* w, intptr_t, NtEventData*) {
  set_button_focus_in_parent(w);
  return 1;
}

// The entry's label, or its name without one; empty for neither.
std::string entry_text(uifListData* data, int32_t i) {
  // The index is checked against each array's own length, because labels and names may be absent
  // or shorter than the entry count that drives the loading loop.
  const ZelWchar* label = data->labels != nullptr && i < XAR_COUNT(&data->labels)
                              ? data->labels[i] : nullptr;
  const ZelWchar* name = data->names != nullptr && i < XAR_COUNT(&data->names)
                             ? data->names[i] : nullptr;
  const ZelWchar* text = label != nullptr ? label : name;
  return text != nullptr ? NtWsToStr(nullptr, text) : "";
}

}  // namespace

void* NtCreateList(void* parent, const char*, uifComponent* component, uifAttribute*, int32_t) {
  auto* data = component != nullptr ? static_cast<uifListData*>(component->class_data) : nullptr;
  NtWidget* w = NtNewWidget(NT_KIND_WINDOW, component);
  if (w == nullptr) return nullptr;
  auto* u = static_cast<ListUser*>(getmem(sizeof(ListUser)));
  u->data = data;
  u->cr_button = nullptr;
  // Stored before the callbacks are added, since each handler that reads the selection starts from
  // this slot.
  w->class_words[13] = reinterpret_cast<intptr_t>(u);
  if (data != nullptr) data->widget = w;
  NtAddCallback(w, 10, selection_changed, 0);
  NtAddCallback(w, 9, double_click, 0);
  NtAddCallback(w, 49, focus_in, 0);
  auto* parent_widget = static_cast<NtWidget*>(parent);
  HWND parent_window = parent_widget != nullptr ? parent_widget->window : nullptr;
  auto id = reinterpret_cast<HMENU>(static_cast<intptr_t>(w->id));
  w->window = CreateWindowExA(0, "UifGenericWindowClass", "", WS_CHILD, 0, 0, 0, 0, parent_window,
                              id, nullptr, nullptr);
  // A position below 136 falls back to 137. The value 140 means that no label is placed, and a
  // List without label text is forced to it.
  w->label_position = data != nullptr && data->label_position >= 136 ? data->label_position : 137;
  bool labelled = data != nullptr && data->label != nullptr && w->label_position != 140;
  if (!labelled) w->label_position = 140;
  if (w->window != nullptr && labelled) {
    std::string text = NtWsToStr(nullptr, data->label);
    w->label = CreateWindowExA(0, "STATIC", text.c_str(), WS_CHILD | SS_SIMPLE, 0, 0, 0, 0,
                               w->window, reinterpret_cast<HMENU>(-1), nullptr, nullptr);
    if (w->label != nullptr) {
      // No font is set on the label, so a fresh device context, which has the system font
      // selected, measures the text as the control draws it.
      HDC dc = GetDC(w->label);
      TEXTMETRICA tm{};
      GetTextMetricsA(dc, &tm);
      ReleaseDC(w->label, dc);
      w->label_height = tm.tmHeight;
      w->label_width = NtGetTextWidth(w->label, text.c_str());
    }
  }
  // The box is made only when the container and a wanted label both exist, so the one test of
  // w->control below catches a failure of any of the three windows.
  if (w->window != nullptr && (!labelled || w->label != nullptr)) {
    w->control = CreateWindowExA(0, "LISTBOX", "",
                                 WS_CHILD | WS_BORDER | WS_VSCROLL | LBS_EXTENDEDSEL | LBS_NOTIFY,
                                 0, 0, 100, 100, w->window, id, nullptr, nullptr);
  }
  if (w->control == nullptr) {
    // Undoes the creation: the core's pointer to the widget goes first, then the callbacks, then
    // the ListUser they would read. Destroying the container takes a label window with it.
    if (data != nullptr) data->widget = nullptr;
    NtForgetCallbacksOf(w);
    rlsmem(u);
    w->class_words[13] = 0;
    if (w->window != nullptr) DestroyWindow(w->window);
    NtFreeWidget(w);
    return nullptr;
  }
  int32_t visible = data != nullptr ? data->visible_items : 0;
  int32_t columns = data != nullptr ? data->columns : 0;
  // Room for the visible entries plus both borders: 5 entries of 16 pixels with a 1 pixel border
  // give 82.
  w->control_height = static_cast<int32_t>(send(w, LB_GETITEMHEIGHT)) * visible +
                      2 * GetSystemMetrics(SM_CYBORDER);
  // Columns are counted in widths of "x", with the scroll bar, one blank and both borders added:
  // 20 columns of 8 pixels, a 17 pixel bar, a 4 pixel blank and 1 pixel borders give 183.
  w->control_width = NtGetTextWidth(box_of(w), "x") * columns + GetSystemMetrics(SM_CXVSCROLL) +
                     NtGetTextWidth(box_of(w), " ") + 2 * GetSystemMetrics(SM_CXBORDER);
  NtPlaceLabelAndControl(w);
  w->layout_hook = NtResizeLabeledWidget;
  return w;
}

int NtModifyList(uifComponent* component, void* widget, uifListData*, uifAttribute* attributes,
                 int32_t count) {
  auto* w = static_cast<NtWidget*>(widget);
  if (w == nullptr) return 0;
  ListUser* u = user_of(w);
  // Picks out the button for double_click; the whole attribute array, this one included, still
  // goes to Nt_standard_modify afterwards.
  for (int32_t i = 0; u != nullptr && attributes != nullptr && i < count; i++)
    if (attributes[i].id == NT_ATTR_CR_BUTTON_WIDGET)
      u->cr_button = reinterpret_cast<NtWidget*>(attributes[i].value);
  return Nt_standard_modify(component, w, attributes, count);
}

int NtManageList(void* widget, uifComponent*) {
  return NtManageWidget(static_cast<NtWidget*>(widget));
}

int NtUnmanageList(void*, uifComponent*) { return 1; }

int NtDestroyList(void* widget, uifComponent*) {
  auto* w = static_cast<NtWidget*>(widget);
  if (w == nullptr) return 1;
  // The handlers go before the ListUser is freed, because they read it through the widget.
  NtRemoveCallbackQuiet(w, 10, selection_changed, 0);
  NtRemoveCallbackQuiet(w, 9, double_click, 0);
  NtRemoveCallbackQuiet(w, 49, focus_in, 0);
  ListUser* u = user_of(w);
  if (u != nullptr) {
    // The link is cleared only if it still points here, so data already tied to another widget
    // keeps its new link.
    if (u->data != nullptr && u->data->widget == w) u->data->widget = nullptr;
    rlsmem(u);
    w->class_words[13] = 0;
  }
  Nt_standard_destroy(w);
  return 1;
}

int NtListLoadEntries(void* widget, uifListData* data) {
  auto* w = static_cast<NtWidget*>(widget);
  if (w == nullptr || w->control == nullptr || data == nullptr) return 1;
  send(w, LB_RESETCONTENT);
  // The same extras that NtCreateList adds to the column width, so the two widths can be compared.
  int32_t room = NtGetTextWidth(box_of(w), " ") + GetSystemMetrics(SM_CXVSCROLL) +
                 2 * GetSystemMetrics(SM_CXBORDER);
  int32_t widest = 0;
  for (int32_t i = 0; i < data->count; i++) {
    std::string text = entry_text(data, i);
    // The box has no sort style, so each string is appended and its position equals the entry's
    // index. An entry without text is added as an empty line to keep that match, on which
    // NtListGetSelections relies when it looks up names.
    send(w, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    widest = std::max(widest, NtGetTextWidth(box_of(w), text.c_str()) + room);
  }
  // The control only grows here, and only while w->width is still 0; otherwise longer entries
  // leave the layout as it is.
  if (widest > w->control_width && w->width == 0) {
    w->control_width = widest;
    NtPlaceLabelAndControl(w);
    NtRelayoutDevice(w);
  }
  return 1;
}

int32_t NtListGetSelections(uifListData* data, uifComponent*, uifListSelection* selection) {
  NtWidget* w = NtListGetWidget(data);
  if (w == nullptr || w->control == nullptr || selection == nullptr) return 0;
  auto n = static_cast<int32_t>(send(w, LB_GETSELCOUNT));
  // LB_GETSELCOUNT answers with a negative error for a single-selection box; that is treated as no
  // selection.
  if (n < 0) n = 0;
  // Both arrays must have n elements before LB_GETSELITEMS writes n positions into the first.
  xar_alloc_or_resize(&selection->positions, n, sizeof(int32_t), 16);
  xar_alloc_or_resize(&selection->names, n, sizeof(ZelWchar*), 16);
  if (n > 0) {
    send(w, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(selection->positions));
  }
  int32_t names = data->names != nullptr ? XAR_COUNT(&data->names) : 0;
  for (int32_t i = 0; i < n; i++) {
    int32_t p = selection->positions[i];
    // The pointers are taken from the core's names, not copied, so they are good only as long as
    // those strings are. A position beyond the names gets null.
    selection->names[i] = p >= 0 && p < names ? data->names[p] : nullptr;
  }
  selection->count = n;
  return n;
}

int NtListSetSelections(uifListData* data, const int32_t* positions, int32_t count) {
  NtWidget* w = NtListGetWidget(data);
  if (w == nullptr || w->control == nullptr) return 1;
  // LB_SETSEL adds to what is selected, so everything is cleared first; a null array or a count of
  // 0 therefore just empties the selection.
  send(w, LB_SETSEL, 0, -1);
  // Under policy 0 just the last position counts: for {1, 4, 7} the loop starts at index 2 and
  // selects 7.
  int32_t first = data->policy == 0 && count >= 2 ? count - 1 : 0;
  for (int32_t i = first; positions != nullptr && i < count; i++)
    send(w, LB_SETSEL, 1, positions[i]);
  return 1;
}

int NtListSetSelectionPolicy(void* widget, uifListData*, int32_t policy) {
  auto* w = static_cast<NtWidget*>(widget);
  if (w == nullptr || w->control == nullptr) return 1;
  LONG_PTR style = GetWindowLongPtr(box_of(w), GWL_STYLE);
  // Any policy other than 0 or 1 writes the style back unchanged.
  if (policy == 0) style &= ~static_cast<LONG_PTR>(LBS_EXTENDEDSEL);
  if (policy == 1) style |= LBS_EXTENDEDSEL;
  SetWindowLongPtr(box_of(w), GWL_STYLE, style);
  return 1;
}

uifListData* NtListGetData(NtWidget* widget) {
  ListUser* u = widget != nullptr ? user_of(widget) : nullptr;
  return u != nullptr ? u->data : nullptr;
}

NtWidget* NtListGetWidget(uifListData* data) {
  return data != nullptr ? static_cast<NtWidget*>(data->widget) : nullptr;
}
