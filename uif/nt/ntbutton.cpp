// Buttons and labels: a label measured again after its text changed, and a
// button recorded as the focused entry of its device.
#include <string>

#include "platform/wingdi.h"
#include "platform/winuser.h"
#include "uif/nt/ntfocus.h"
#include "uif/nt/ntform.h"
#include "uif/nt/ntstandard.h"
#include "uif/nt/ntstate.h"
#include "uif/uifsrc/uifdiag.h"

namespace {

// The control's whole text: a long label is measured as it is drawn.
std::string control_text(HWND control) {
  int n = GetWindowTextLengthA(control);
  if (n <= 0) return {};
  std::string text(static_cast<size_t>(n) + 1, '\0');
  int got = GetWindowTextA(control, text.data(), n + 1);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

}  // namespace

void NtResizeLabel(NtWidget* w) {
  if (w == nullptr || w->managed || w->component == nullptr || w->control == nullptr) return;
  NtWidget* parent = NtParentRecord(w);
  if (parent == nullptr || parent->kind != NT_KIND_WINDOW) return;
  if (w->component->class_id != UIF_LABEL) return;
  HWND control = static_cast<HWND>(w->control);
  std::string text = control_text(control);
  HDC dc = GetDC(control);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  int32_t widest = 0, lines = 0;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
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
  if (w->window != nullptr)
    MoveWindow(w->window, 0, 0, w->control_width + 10, w->control_height + 10, 0);
  NtGetGeometry(w);
}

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
  NtSetFocusIndex(record, reinterpret_cast<intptr_t>(w));
}
