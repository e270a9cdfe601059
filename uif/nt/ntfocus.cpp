// Tab order, reading order and focus steps of Popup and Client windows.
#include "uif/nt/ntfocus.h"

#include <vector>

#include "platform/winuser.h"

void NtReadingOrder(const RECT* rects, int32_t n, int32_t* order) {
  std::vector<char> taken(static_cast<size_t>(n), 0);
  for (int32_t k = 0; k < n; ++k) {
    int32_t best = -1;
    for (int32_t i = 0; i < n; ++i) {
      if (taken[i]) continue;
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
  for (intptr_t e : *tabs)
    if (!NtIsStandardButtonEntry(e)) records.push_back(e);
  std::vector<RECT> rects(records.size());
  for (size_t i = 0; i < records.size(); ++i)
    GetWindowRect(reinterpret_cast<NtWidget*>(records[i])->window, &rects[i]);
  std::vector<int32_t> order(records.size());
  NtReadingOrder(rects.data(), static_cast<int32_t>(records.size()), order.data());
  tabs->clear();
  for (int32_t i : order) tabs->push_back(records[i]);
  if (popup)
    for (intptr_t b = 0; b < 4; ++b)
      if (form->class_words[b] != 0) tabs->push_back(b);
}

void NtClearTabOrder(NtWidget* form) {
  if (std::vector<intptr_t>* tabs = tab_order(form)) tabs->clear();
  form->class_words[NT_CW_FOCUS_INDEX] = -1;
}

static bool skipped(intptr_t entry) {
  return !NtIsStandardButtonEntry(entry) && reinterpret_cast<NtWidget*>(entry)->sensitive == 0;
}

int32_t NtFocusStep(const intptr_t* order, int32_t n, int32_t start, bool shift) {
  if (n <= 0) return -1;
  if (start >= n) start = -1;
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
    if (!skipped(order[pos]) || pos == start) return pos;
  }
}

void NtFocusNext(NtWidget* form) {
  std::vector<intptr_t>* tabs = tab_order(form);
  if (tabs == nullptr || tabs->empty()) return;
  bool shift = GetKeyState(VK_SHIFT) < 0;
  int32_t pos = NtFocusStep(tabs->data(), static_cast<int32_t>(tabs->size()),
                            static_cast<int32_t>(form->class_words[NT_CW_FOCUS_INDEX]), shift);
  intptr_t e = (*tabs)[pos];
  HWND target = NtIsStandardButtonEntry(e)
                    ? reinterpret_cast<HWND>(form->class_words[e])
                    : static_cast<HWND>(reinterpret_cast<NtWidget*>(e)->control);
  SetFocus(target);
  form->class_words[NT_CW_FOCUS_INDEX] = pos;
}
