// Tab order, reading order and focus steps of Popup and Client windows.
#include "uif/nt/ntfocus.h"

#include <vector>

#include "platform/winctl.h"
#include "platform/winuser.h"
#include "uif/uifsrc/uifdb.h"

// Maintains for each form a vector of focus entries and the position of the current one, both
// reached through class words. NtBuildTabOrder collects the entries and NtSortTabOrder arranges
// them by screen position; the focus functions then move through the result. An entry from 0 to 3
// indexes the class word holding a standard button's window, while other entries are record
// pointers, so each use must first tell them apart. The default button is kept separately in class
// word 10, where NtDialogEnter finds it when the focused entry does not take the key.
void NtReadingOrder(const RECT* rects, int32_t n, int32_t* order) {
  std::vector<char> taken(static_cast<size_t>(n), 0);
  for (int32_t k = 0; k < n; ++k) {
    int32_t best = -1;
    for (int32_t i = 0; i < n; ++i) {
      if (taken[i]) continue;
      // Strict comparisons keep the lower index on equal corners. For (top, left) pairs (10,50),
      // (10,5) and (0,90) the order is 2, 1, 0.
      if (best < 0 || rects[i].top < rects[best].top ||
          (rects[i].top == rects[best].top && rects[i].left < rects[best].left))
        best = i;
    }
    taken[best] = 1;
    order[k] = best;
  }
}

static std::vector<intptr_t>* tab_order(NtWidget* form) {
  return reinterpret_cast<std::vector<intptr_t>*>(form->class_words[NT_CW_TAB_ORDER]);
}

void NtSortTabOrder(NtWidget* form, bool popup) {
  std::vector<intptr_t>* tabs = tab_order(form);
  if (tabs == nullptr) return;
  std::vector<intptr_t> records;
  // Button entries are dropped here and appended again below, so sorting twice does not duplicate
  // them.
  for (intptr_t e : *tabs)
    if (!NtIsStandardButtonEntry(e)) records.push_back(e);
  std::vector<RECT> rects(records.size());
  // Screen coordinates make records with different parent windows comparable.
  for (size_t i = 0; i < records.size(); ++i)
    GetWindowRect(reinterpret_cast<NtWidget*>(records[i])->window, &rects[i]);
  std::vector<int32_t> order(records.size());
  NtReadingOrder(rects.data(), static_cast<int32_t>(records.size()), order.data());
  tabs->clear();
  for (int32_t i : order) tabs->push_back(records[i]);
  // The number of the class word is stored, not the window in it; callers look the window up when
  // they need it.
  if (popup)
    for (intptr_t b = 0; b < 4; ++b)
      if (form->class_words[b] != 0) tabs->push_back(b);
}

void NtClearTabOrder(NtWidget* form) {
  if (std::vector<intptr_t>* tabs = tab_order(form)) tabs->clear();
  form->class_words[NT_CW_FOCUS_INDEX] = -1;
}

// Standard buttons are never skipped, and their small numbers must not be dereferenced as records.
static bool skipped(intptr_t entry) {
  return !NtIsStandardButtonEntry(entry) && reinterpret_cast<NtWidget*>(entry)->sensitive == 0;
}

int32_t NtFocusStep(const intptr_t* order, int32_t n, int32_t start, bool shift) {
  if (n <= 0) return -1;
  if (start >= n) start = -1;
  // Without a current entry there is nothing to step back from, so Shift+TAB goes forward too.
  const bool forward = !shift || start == -1;
  int32_t pos = start;
  for (;;) {
    if (forward) {
      if (pos == -1 || pos == n - 1) {
        if (start == -1) start = 0;  // the loop ends at the first entry again
        pos = 0;
      } else {
        ++pos;
      }
    } else {
      pos = pos == 0 ? n - 1 : pos - 1;
    }
    // Coming back to the start ends the search even if that entry is insensitive. With four
    // entries, start 3 and entry 0 insensitive, TAB wraps to 0, skips it and answers 1.
    if (!skipped(order[pos]) || pos == start) return pos;
  }
}

void NtFocusNext(NtWidget* form) {
  std::vector<intptr_t>* tabs = tab_order(form);
  if (tabs == nullptr || tabs->empty()) return;
  // GetKeyState sets the high bit while the key is down, which makes the result negative.
  bool shift = GetKeyState(VK_SHIFT) < 0;
  int32_t pos = NtFocusStep(tabs->data(), static_cast<int32_t>(tabs->size()),
                            static_cast<int32_t>(form->class_words[NT_CW_FOCUS_INDEX]), shift);
  intptr_t e = (*tabs)[pos];
  HWND target = NtIsStandardButtonEntry(e)
                    ? reinterpret_cast<HWND>(form->class_words[e])
                    : static_cast<HWND>(reinterpret_cast<NtWidget*>(e)->control);
  SetFocus(target);
  // Stored after SetFocus, which sends focus messages before it returns; a handler that changes
  // the index meanwhile is overridden.
  form->class_words[NT_CW_FOCUS_INDEX] = pos;
}

static bool focusable(int32_t cls) {
  switch (cls) {
    case UIF_PUSH_BUTTON: case UIF_TOGGLE_BUTTON: case UIF_CHECK_BUTTON: case UIF_RADIO_BUTTON:
    case UIF_OPTION_BUTTON: case UIF_INPUT_PANEL: case UIF_INPUT_TABLE: case UIF_LIST:
    case UIF_TEXT_AREA:
      return true;
    default:
      return false;
  }
}

static void collect(NtWidget* w, std::vector<intptr_t>* tabs, int depth) {
  // Bounds the recursion should the records be nested very deeply or in a loop.
  if (depth > 64) return;
  for (NtWidget* child : *w->managed_children) {
    // Sensitivity is not tested here, since it can change later; NtFocusStep checks it at each
    // step. Containers that take no focus themselves are still descended into.
    if (child->component != nullptr && focusable(child->component->class_id))
      tabs->push_back(reinterpret_cast<intptr_t>(child));
    collect(child, tabs, depth + 1);
  }
}

void NtBuildTabOrder(NtWidget* form) {
  std::vector<intptr_t>* tabs = tab_order(form);
  if (tabs == nullptr) return;
  tabs->clear();
  collect(form, tabs, 0);
  bool popup = form->component != nullptr && form->component->class_id == UIF_POPUP;
  NtSortTabOrder(form, popup);
}

namespace {
NtWidget* g_last_form = nullptr;
// -2 is neither a position nor the -1 for no focus, so the first call after a reset always goes
// through.
intptr_t g_last_index = -2;
// Set around SetFocus, whose messages can lead back into NtFocusCurrent.
bool g_moving = false;
}  // namespace

void NtFocusCurrentReset() {
  g_last_form = nullptr;
  g_last_index = -2;
}

void NtFocusForget(NtWidget* form) {
  if (form == g_last_form) NtFocusCurrentReset();
}

static HWND entry_window(NtWidget* form, intptr_t e) {
  return NtIsStandardButtonEntry(e) ? reinterpret_cast<HWND>(form->class_words[e])
                                    : static_cast<HWND>(reinterpret_cast<NtWidget*>(e)->control);
}

void NtFocusCurrent(NtWidget* form) {
  std::vector<intptr_t>* tabs = tab_order(form);
  if (tabs == nullptr || tabs->empty() || g_moving) return;
  intptr_t index = form->class_words[NT_CW_FOCUS_INDEX];
  if (form == g_last_form && index == g_last_index) return;
  g_moving = true;
  // No index, or one beyond a list that has since shrunk, falls back to the first entry.
  intptr_t pos = index < 0 || index >= static_cast<intptr_t>(tabs->size()) ? 0 : index;
  SetFocus(entry_window(form, (*tabs)[static_cast<size_t>(pos)]));
  form->class_words[NT_CW_FOCUS_INDEX] = pos;
  g_last_form = form;
  g_last_index = pos;
  g_moving = false;
}

void NtSetFocusIndex(NtWidget* form, intptr_t entry) {
  std::vector<intptr_t>* tabs = tab_order(form);
  if (tabs == nullptr) return;
  // Cleared first, so an entry that is not found leaves -1.
  form->class_words[NT_CW_FOCUS_INDEX] = -1;
  for (size_t i = 0; i < tabs->size(); ++i)
    if ((*tabs)[i] == entry) form->class_words[NT_CW_FOCUS_INDEX] = static_cast<intptr_t>(i);
}

static HWND default_button_window(NtWidget* form) {
  if (form->component == nullptr) return nullptr;
  uifComponent* def = form->component->default_button;
  if (def == nullptr || def->class_id != UIF_PUSH_BUTTON) return nullptr;
  const char* device = form->component->device != nullptr && form->component->device->name
                           ? form->component->device->name
                           : form->component->name;
  static const char* const names[4] = {"ok", "apply", "cancel", "help"};
  // The position in names is also the class word of that button's window, so the two orders must
  // agree.
  for (int i = 0; i < 4; ++i)
    if (_uif_find_component(device, names[i], UIF_SPACE_LIVE) == def)
      return reinterpret_cast<HWND>(form->class_words[i]);
  NtWidget* own = def->widget != nullptr ? static_cast<NtWidget*>(def->widget->handle) : nullptr;
  return own != nullptr ? static_cast<HWND>(own->control) : nullptr;
}

static void set_default_style(NtWidget* form, bool on) {
  HWND button = default_button_window(form);
  if (button == nullptr) return;
  LONG_PTR style = GetWindowLongPtr(button, GWL_STYLE);
  // Only the default-button bit changes; the other style bits are carried over.
  style = on ? (style | BS_DEFPUSHBUTTON) : (style & ~static_cast<LONG_PTR>(BS_DEFPUSHBUTTON));
  SetWindowLongPtr(button, GWL_STYLE, style);
  form->class_words[10] = reinterpret_cast<intptr_t>(button);
}

void NtSetDefaultButton(NtWidget* form) {
  if (form != nullptr) set_default_style(form, true);
}
void NtClearDefaultButton(NtWidget* form) {
  if (form != nullptr) set_default_style(form, false);
}

int NtIsUnmanaged(NtWidget* record) { return record != nullptr && record->managed == 0; }

void NtPressButton(HWND button) {
  if (button == nullptr) return;
  WORD id = static_cast<WORD>(GetWindowLongPtr(button, GWL_ID));
  // SendMessage returns after the parent has handled the click. BN_CLICKED is 0, so wparam is just
  // the id.
  SendMessage(GetParent(button), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
              reinterpret_cast<LPARAM>(button));
}

int NtDialogEnter(NtWidget* form, bool popup) {
  std::vector<intptr_t>* tabs = tab_order(form);
  intptr_t index = form->class_words[NT_CW_FOCUS_INDEX];
  if (tabs != nullptr && index >= 0 && index < static_cast<intptr_t>(tabs->size())) {
    intptr_t e = (*tabs)[static_cast<size_t>(index)];
    if (NtIsStandardButtonEntry(e)) {
      // Outside a Popup a standard-button entry is not pressed and the key goes to the default
      // button below.
      if (popup) {
        NtPressButton(reinterpret_cast<HWND>(form->class_words[e]));
        return 1;
      }
    } else {
      NtWidget* w = reinterpret_cast<NtWidget*>(e);
      int32_t cls = w->component != nullptr ? w->component->class_id : 0;
      HWND control = static_cast<HWND>(w->control);
      if (cls == UIF_PUSH_BUTTON) {
        NtPressButton(control);
        return 1;
      }
      if (cls == UIF_INPUT_TABLE) return 1;
      if (cls == UIF_LIST && control != nullptr) {
        WORD id = static_cast<WORD>(GetWindowLongPtr(control, GWL_ID));
        // Notification code 2 is a list box's double-click, so Enter runs the same handler as the
        // mouse.
        SendMessage(GetParent(control), WM_COMMAND, MAKEWPARAM(id, 2),
                    reinterpret_cast<LPARAM>(control));
        return 1;
      }
    }
  }
  // Reached when nothing valid is focused or the focused class has no use for Enter, such as a
  // toggle button.
  if (form->class_words[10] != 0) {
    NtPressButton(reinterpret_cast<HWND>(form->class_words[10]));
    return 1;
  }
  return 0;
}
