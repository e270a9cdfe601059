// The Scrollbar: positions of the control mapped to the component's values.
#include "uif/nt/ntscroll.h"

#include <algorithm>

#include "platform/winctl.h"
#include "platform/winuser.h"
#include "uif/nt/ntargs.h"
#include "uif/nt/ntform.h"
#include "uif/nt/ntstandard.h"
#include "uif/nt/ntutil.h"

namespace {

// Widened to 64 bits before subtracting, because the span of two int32 limits may not fit 32 bits:
// -2000000000 to 2000000000 gives 4000000000.
int64_t range_of(const uifScrollbarData* d) {
  return static_cast<int64_t>(d->maximum) - d->minimum;
}

// Null when the scrollbar was created without a component or without class data, so callers test
// it before use. The pointer is borrowed from the component and nothing here frees it.
uifScrollbarData* data_of(NtWidget* w) {
  return reinterpret_cast<uifScrollbarData*>(w->class_words[NT_CW_SCROLL_DATA]);
}

}  // namespace

// A range of up to 65535 maps one to one, shifted so that the minimum is position 0: minimum 10,
// value 25 gives 15. A wider one is scaled and rounded to the nearest unit: with 0 to 131070,
// value 3 gives 1.5, then 2. The value is not clamped here.
int32_t NtScrollPosition(const uifScrollbarData* d, int32_t value) {
  int64_t r = range_of(d);
  int64_t offset = static_cast<int64_t>(value) - d->minimum;
  if (r <= 65535) return static_cast<int32_t>(offset);
  return static_cast<int32_t>(static_cast<double>(offset) * 65535.0 / static_cast<double>(r) + 0.5);
}

// The inverse of NtScrollPosition, exact only for ranges up to 65535. With 0 to 131070, value 3
// sits at position 2, and position 2 reads back as 4. The minimum is added in 64 bits, before the
// cast narrows the sum.
int32_t NtScrollValue(const uifScrollbarData* d, int32_t position) {
  int64_t r = range_of(d);
  if (r <= 65535) return static_cast<int32_t>(position + static_cast<int64_t>(d->minimum));
  return static_cast<int32_t>(
      static_cast<int64_t>(static_cast<double>(position) * static_cast<double>(r) / 65535.0 + 0.5) +
      d->minimum);
}

// Scales like a position but without the minimum, as a step is a distance. The floor of 1 keeps a
// small step from vanishing: step 3 in a range of 655350 scales to 0.3, rounds to 0 and becomes 1.
// Zero and negative steps also become 1.
int32_t NtScrollStep(const uifScrollbarData* d, int32_t step) {
  int64_t r = range_of(d);
  int32_t s = r <= 65535 ? step
                         : static_cast<int32_t>(static_cast<double>(step) * 65535.0 /
                                                    static_cast<double>(r) +
                                                0.5);
  return s < 1 ? 1 : s;
}

void* NtCreateScrollbar(void* parent_handle, const char*, uifComponent* component,
                        uifAttribute* attributes, int32_t count) {
  auto* parent = static_cast<NtWidget*>(parent_handle);
  if (parent == nullptr || parent->window == nullptr) return nullptr;
  // Horizontal unless an attribute with id 2 says otherwise; if the id is repeated, the last one
  // wins.
  intptr_t orientation = 2;
  for (int32_t i = 0; i < count; ++i)
    if (attributes[i].id == 2) orientation = attributes[i].value;
  bool horizontal = orientation == 2;
  // Along its length the bar gets room for two arrows and two thumbs; across it, just the system's
  // scrollbar thickness. Both include the borders.
  int32_t width = horizontal ? 2 * (GetSystemMetrics(SM_CXHTHUMB) + GetSystemMetrics(SM_CXHSCROLL) +
                                    GetSystemMetrics(SM_CXBORDER))
                             : 2 * GetSystemMetrics(SM_CXBORDER) + GetSystemMetrics(SM_CXVSCROLL);
  int32_t height = horizontal ? 2 * GetSystemMetrics(SM_CYBORDER) + GetSystemMetrics(SM_CYHSCROLL)
                              : 2 * (GetSystemMetrics(SM_CYVTHUMB) +
                                     GetSystemMetrics(SM_CYVSCROLL) + GetSystemMetrics(SM_CYBORDER));
  NtWidget* w = NtNewWidget(NT_KIND_WINDOW, component);
  if (w == nullptr) return nullptr;
  w->class_words[NT_CW_SCROLL_DATA] =
      reinterpret_cast<intptr_t>(component != nullptr ? component->class_data : nullptr);
  // One handler serves both ids. They are registered before any window exists, so the failure path
  // below has to take them off again.
  NtAddCallback(w, 13, NtScrollbar_CB, 0);
  NtAddCallback(w, 14, NtScrollbar_CB, 0);
  // The container starts hidden and with no size, while the bar inside is created visible and so
  // appears as soon as the container is shown.
  w->window = CreateWindowExA(0, "UifGenericWindowClass", "", WS_CHILD, 0, 0, 0, 0,
                              parent->window, nullptr, NtGetInstanceHandle(), nullptr);
  HWND bar = w->window == nullptr
                 ? nullptr
                 : CreateWindowExA(0, "SCROLLBAR", "",
                                   WS_CHILD | WS_VISIBLE | (horizontal ? SBS_HORZ : SBS_VERT), 0, 0,
                                   width, height, w->window,
                                   reinterpret_cast<HMENU>(static_cast<intptr_t>(w->id)),
                                   NtGetInstanceHandle(), nullptr);
  // Covers both failures, since the bar is also null when the container could not be made. The
  // callbacks go first because Nt_standard_destroy frees the record.
  if (bar == nullptr) {
    NtScrollbarRemoveCallbacks(w);
    Nt_standard_destroy(w);
    return nullptr;
  }
  w->control = bar;
  RECT r{};
  GetWindowRect(bar, &r);
  w->control_width = r.right - r.left;
  w->control_height = r.bottom - r.top;
  NtPlaceLabelAndControl(w);
  w->layout_hook = NtResizeLabeledWidget;
  return w;
}

// The label attribute has no effect here, as modify_label returns early for this class;
// sensitivity reaches the bar through the enabling of its control.
int NtModifyScrollbar(uifComponent* component, void* handle, uifAttribute* attributes,
                      int32_t count) {
  Nt_standard_modify(component, static_cast<NtWidget*>(handle), attributes, count);
  return 1;
}

// The minimum and maximum arguments are ignored: the range comes from the component's data, which
// must be up to date before the call. The range is set without a redraw, so that only the new
// position paints the bar.
int NtScrollbarSetValues(void* handle, int32_t value, int32_t, int32_t) {
  auto* w = static_cast<NtWidget*>(handle);
  uifScrollbarData* d = w != nullptr ? data_of(w) : nullptr;
  if (d == nullptr || w->control == nullptr) return 0;
  HWND bar = static_cast<HWND>(w->control);
  SetScrollRange(bar, SB_CTL, 0, NtScrollPosition(d, d->maximum), 0);
  SetScrollPos(bar, SB_CTL, NtScrollPosition(d, value), 1);
  return 1;
}

// Kept in control units for the current range, so it has to be set again when the range changes.
// In a range of 655350 an increment of 100 is stored as 10.
int NtScrollbarSetLineStep(void* handle, int32_t increment) {
  auto* w = static_cast<NtWidget*>(handle);
  if (w == nullptr || data_of(w) == nullptr) return 0;
  w->class_words[NT_CW_LINE_STEP] = NtScrollStep(data_of(w), increment);
  return 1;
}

int NtScrollbarSetPageStep(void* handle, int32_t increment) {
  auto* w = static_cast<NtWidget*>(handle);
  if (w == nullptr || data_of(w) == nullptr) return 0;
  w->class_words[NT_CW_PAGE_STEP] = NtScrollStep(data_of(w), increment);
  return 1;
}

int NtScrollbarRemoveCallbacks(void* handle) {
  auto* w = static_cast<NtWidget*>(handle);
  if (w == nullptr) return 1;
  NtRemoveCallbackQuiet(w, 13, NtScrollbar_CB, 0);
  NtRemoveCallbackQuiet(w, 14, NtScrollbar_CB, 0);
  return 1;
}

// The bar moves by the steps in control units, while the value moves by the component's own
// unscaled increments. The new value is only reported through _uif_scrollbar_event; d->value is
// not written here.
int32_t NtScrollbar_CB(NtWidget* w, intptr_t, NtEventData* event) {
  uifScrollbarData* d = data_of(w);
  if (d == nullptr || w->control == nullptr) return 0;
  HWND bar = static_cast<HWND>(w->control);
  int32_t c = GetScrollPos(bar, SB_CTL);
  int32_t v = d->value;
  int32_t line = static_cast<int32_t>(w->class_words[NT_CW_LINE_STEP]);
  int32_t page = static_cast<int32_t>(w->class_words[NT_CW_PAGE_STEP]);
  int32_t action = 0;
  // 64 bits, so that adding an increment near the int32 limits cannot overflow before the clamp.
  // With value 98, increment 5 and maximum 100, 103 is reported as 100.
  int64_t value = v;
  switch (LOWORD(event->wparam)) {
    case SB_LINEUP: SetScrollPos(bar, SB_CTL, c - line, 1); value = int64_t{v} - d->increment; action = 2; break;
    case SB_LINEDOWN: SetScrollPos(bar, SB_CTL, c + line, 1); value = int64_t{v} + d->increment; action = 1; break;
    case SB_PAGEUP: SetScrollPos(bar, SB_CTL, c - page, 1); value = int64_t{v} - d->page_increment; action = 4; break;
    case SB_PAGEDOWN: SetScrollPos(bar, SB_CTL, c + page, 1); value = int64_t{v} + d->page_increment; action = 3; break;
    case SB_THUMBPOSITION: action = 8; break;
    case SB_THUMBTRACK: {
      // The message carries the thumb position in 16 bits, which is why wide ranges are scaled to
      // at most 65535.
      int32_t q = HIWORD(event->wparam);
      SetScrollPos(bar, SB_CTL, q, 1);
      value = NtScrollValue(d, q);
      action = 7;
      break;
    }
    case SB_TOP: action = 5; break;
    case SB_BOTTOM: action = 6; break;
    default: return 0;
  }
  // A click at an end keeps the value inside the range.
  value = std::clamp<int64_t>(value, d->minimum, d->maximum);
  NtSetBusyCursorAllowed(0);
  _uif_scrollbar_event(w->component, action, static_cast<int32_t>(value));
  NtSetBusyCursorAllowed(1);
  return 0;
}
