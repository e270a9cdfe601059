// Message areas: an icon beside a read-only text, sized to the text's widest
// line and at most 40 lines high.
#include "uif/nt/ntmessage.h"

#include <algorithm>

#include "platform/winctl.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"
#include "uif/nt/ntform.h"
#include "uif/nt/ntstandard.h"
#include "uif/nt/ntutil.h"

namespace {

// Builds a container window holding an icon and an edit control, and sizes all three from the
// text. Creation and a label change both go through `lay_out`, which gets the shown text and its
// line count from NtMessageAreaText, measures it and moves the windows. Creation then reads the
// geometry into the record. A later change does so, and asks for a new layout, only when the
// container's size differs from the recorded one.
constexpr int32_t ATTR_LABEL = 1;
constexpr int32_t MAX_LINES = 40;

// The first label attribute decides, even one with a null value: the result is then empty text,
// the same as without a label.
std::string first_label(uifAttribute* a, int32_t n) {
  for (int32_t i = 0; a != nullptr && i < n; i++) {
    if (a[i].id != ATTR_LABEL) continue;
    const auto* wide = reinterpret_cast<const ZelWchar*>(a[i].value);
    char* narrow = wide != nullptr ? NtWsToStr(nullptr, wide) : nullptr;
    return narrow != nullptr ? narrow : "";
  }
  return {};
}

// Text, sizes and places of the icon, the text and the container.
void lay_out(NtWidget* w, const std::string& label, bool through_util) {
  int32_t lines = 0;
  std::string shown = NtMessageAreaText(label, &lines);
  HWND edit = static_cast<HWND>(w->control);
  HDC dc = GetDC(edit);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  int32_t widest = 0;
  size_t start = 0;
  // Runs once even for empty text, which leaves `widest` at 0. The CR that NtMessageAreaText put
  // before an LF is left out of the measured line.
  for (;;) {
    size_t end = shown.find('\n', start);
    size_t stop = end == std::string::npos ? shown.size() : end;
    if (stop > start && shown[stop - 1] == '\r') --stop;
    SIZE size{};
    GetTextExtentPoint32A(dc, shown.c_str() + start, static_cast<int>(stop - start), &size);
    widest = std::max<int32_t>(widest, size.cx);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  ReleaseDC(edit, dc);
  // With a widest line of 100, a text height of 16 and two lines, the edit control becomes 110 by
  // 42.
  w->control_width = widest + 10;
  w->control_height = tm.tmHeight * lines + 10;
  if (through_util) NtSetWindowText(edit, shown.c_str());
  else SetWindowTextA(edit, shown.c_str());
  RECT icon{};
  GetWindowRect(w->label, &icon);
  int32_t iw = icon.right - icon.left, ih = icon.bottom - icon.top;
  // A STATIC that did not size itself to its icon takes the system icon size.
  if (iw <= 0 || ih <= 0) {
    iw = GetSystemMetrics(SM_CXICON);
    ih = GetSystemMetrics(SM_CYICON);
  }
  w->label_width = iw;
  w->label_height = ih;
  MoveWindow(w->label, 5, 5, iw, ih, 0);
  // Puts the top of the edit control half a text line above the icon's middle: a 32 pixel icon and
  // 16 pixel text give 16 + 5 - 8 = 13.
  int32_t y = ih / 2 + 5 - tm.tmHeight / 2;
  MoveWindow(edit, iw + 20, y, w->control_width, w->control_height, 0);
  // For that icon and a 110 by 42 edit control the container is 110 + 32 + 35 = 177 wide, leaving
  // 15 at the right, and max(37, 55) + 5 = 60 high.
  MoveWindow(w->window, 0, 0, w->control_width + iw + 35,
             std::max(ih + 5, y + w->control_height) + 5, 0);
}

}  // namespace

std::string NtMessageAreaText(const std::string& text, int32_t* lines) {
  std::string shown;
  int32_t count = 1;
  for (char ch : text) {
    if (ch == '\n') {
      // Text "a\nb" becomes "a\r\nb" with two lines. An LF at the very end still counts as
      // starting a further, empty line.
      if (count == MAX_LINES) break;
      ++count;
      shown += '\r';
    }
    shown += ch;
  }
  if (lines != nullptr) *lines = count;
  return shown;
}

void* NtCreateMessageArea(const char* icon, void* parent_handle, const char*, uifComponent* c,
                          uifAttribute* attributes, int32_t count) {
  auto* parent = static_cast<NtWidget*>(parent_handle);
  if (parent == nullptr || c == nullptr) return nullptr;
  NtWidget* w = NtNewWidget(NT_KIND_WINDOW, c);
  if (w == nullptr) return nullptr;
  w->window = CreateWindowExA(0, "UifGenericWindowClass", "", WS_CHILD, 0, 0, 0, 0,
                              parent->window, reinterpret_cast<HMENU>(static_cast<intptr_t>(w->id)),
                              nullptr, nullptr);
  if (w->window != nullptr) {
    SetWindowLongPtr(w->window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(w));
    w->control = CreateWindowExA(0, "EDIT", "", WS_CHILD | ES_MULTILINE, 0, 0, 0, 0, w->window,
                                 reinterpret_cast<HMENU>(-1), nullptr, nullptr);
    w->label = CreateWindowExA(0, "STATIC", "", WS_CHILD | SS_ICON, 0, 0, 0, 0, w->window,
                               reinterpret_cast<HMENU>(-1), nullptr, nullptr);
  }
  // One test covers all three windows, because the children are created only when the container
  // exists. Destroying the container also takes a child that was made.
  if (w->control == nullptr || w->label == nullptr) {
    if (w->window != nullptr) DestroyWindow(w->window);
    NtFreeWidget(w);
    return nullptr;
  }
  SendMessageA(w->label, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, icon)), 0);
  lay_out(w, first_label(attributes, count), false);
  NtGetGeometry(w);
  w->layout_hook = NtResizeLabeledWidget;
  // The edit control has no ES_READONLY style; being disabled is what keeps the user from typing
  // in it.
  EnableWindow(static_cast<HWND>(w->control), 0);
  return w;
}

void* NtCreateMessage(void* p, const char* n, uifComponent* c, uifAttribute* a, int32_t k) {
  return NtCreateMessageArea(IDI_ASTERISK, p, n, c, a, k);
}
void* NtCreateError(void* p, const char* n, uifComponent* c, uifAttribute* a, int32_t k) {
  return NtCreateMessageArea(IDI_HAND, p, n, c, a, k);
}
void* NtCreateWarning(void* p, const char* n, uifComponent* c, uifAttribute* a, int32_t k) {
  return NtCreateMessageArea(IDI_EXCLAMATION, p, n, c, a, k);
}

int NtModifyMessageArea(uifComponent* c, void* widget, uifAttribute* attributes, int32_t count) {
  auto* w = static_cast<NtWidget*>(widget);
  if (w == nullptr || w->control == nullptr) return 0;
  int result = 0;
  for (int32_t i = 0; attributes != nullptr && i < count; i++) {
    if (attributes[i].id == ATTR_LABEL) {
      lay_out(w, first_label(&attributes[i], 1), true);
      RECT r{};
      GetWindowRect(w->window, &r);
      if (r.right - r.left != w->width || r.bottom - r.top != w->height) {
        NtGetGeometry(w);
        NtRelayoutDevice(w);
      }
    } else {
      result = Nt_standard_modify(c, w, &attributes[i], 1);
    }
  }
  // Disabled again whichever attributes came, so none of them can leave the text editable.
  EnableWindow(static_cast<HWND>(w->control), 0);
  return result;
}
