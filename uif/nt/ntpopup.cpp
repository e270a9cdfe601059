// Popup windows: the array of managed non-blocking popups and their hiding
// while the main frame is minimised.
#include "uif/nt/ntpopup.h"

#include <algorithm>
#include <vector>

#include "platform/winuser.h"
#include "uif/nt/ntwidget.h"

namespace {

std::vector<HWND>& non_blocking() {
  static std::vector<HWND> windows;
  return windows;
}

NtWidget* record_of(HWND window) {
  return reinterpret_cast<NtWidget*>(GetWindowLongPtr(window, GWL_USERDATA));
}

}  // namespace

void NtAddNonBlockingPopup(HWND window) { non_blocking().push_back(window); }

int NtRemoveNonBlockingPopup(HWND window) {
  std::vector<HWND>& v = non_blocking();
  auto it = std::find(v.begin(), v.end(), window);
  if (it == v.end()) return 0;
  v.erase(it);
  if (NtWidget* w = record_of(window)) w->class_words[NT_CW_HIDDEN_BY_MINIMISE] = 0;
  return 1;
}

int32_t NtNonBlockingPopupCount() { return static_cast<int32_t>(non_blocking().size()); }

HWND NtNonBlockingPopupAt(int32_t index) {
  const std::vector<HWND>& v = non_blocking();
  return index >= 0 && index < static_cast<int32_t>(v.size()) ? v[index] : nullptr;
}

void NtHideNonBlockingPopups() {
  for (HWND window : non_blocking()) {
    if (NtWidget* w = record_of(window)) w->class_words[NT_CW_HIDDEN_BY_MINIMISE] = 1;
    ShowWindow(window, SW_HIDE);
  }
}

void NtRestoreNonBlockingPopups() {
  for (HWND window : non_blocking()) {
    NtWidget* w = record_of(window);
    if (w == nullptr || w->class_words[NT_CW_HIDDEN_BY_MINIMISE] == 0) continue;
    w->class_words[NT_CW_HIDDEN_BY_MINIMISE] = 0;
    ShowWindow(window, SW_SHOW);
  }
}
