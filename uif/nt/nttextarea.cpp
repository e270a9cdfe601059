// The text area: creation, values and item arrays, the change records told
// to the application and the changed-line queries.
#include "uif/nt/nttextarea.h"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/array.h"
#include "foundation/getmem.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "platform/wingdi.h"
#include "platform/winctl.h"
#include "uif/nt/ntdispatch.h"
#include "uif/nt/ntform.h"
#include "uif/nt/ntstandard.h"
#include "uif/nt/ntstate.h"
#include "uif/nt/ntutil.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifclasses.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifvalue.h"

// Wraps an EDIT and an optional STATIC label in a container window, as a multi-line area or as a
// one-line input or display panel. In the area, a change runs text_changed, which compares a kept
// copy with the EDIT's text, tells the application and notes the lines; inquiries later read those
// notes against the present text. The input panel subclasses its EDIT so that Enter reaches the
// container. Text has CR LF inside the area's EDIT, line feeds in comparisons and wide characters
// towards the application. The suppress flag and answer buffers are shared by all widgets.
constexpr int CW_CHANGES = 13;
constexpr int CW_CURRENT = 14;
constexpr int CW_PREVIOUS = 15;
constexpr int32_t REASON_MODIFY = 4;

// While set, the change handler does nothing: the back end itself is
// replacing the text.
static int g_suppress;
// The last change's inserted text and the reused answers.
static std::string g_inserted;
// Points into g_inserted, so the two are refreshed together and a handler must copy the text if it
// wants it after the next change.
static NtInsertedText g_inserted_record;
static std::vector<ZelWchar> g_line_buffer;
static NtChangedLine* g_changed_answer;
static NtLineQuery g_line_query;

static HWND edit_of(NtWidget* w) { return static_cast<HWND>(w->control); }
static NtChangeRecord* changes_of(NtWidget* w) {
  return reinterpret_cast<NtChangeRecord*>(w->class_words[CW_CHANGES]);
}
static const char* copy_of(NtWidget* w, int word) {
  const char* s = reinterpret_cast<const char*>(w->class_words[word]);
  return s != nullptr ? s : "";
}
// The widget owns the block in the class word. The new block is filled before the old one is
// released, and the size counts the terminator.
static void set_copy(NtWidget* w, int word, const std::string& text) {
  char* block = static_cast<char*>(getmem(static_cast<int32_t>(text.size() + 1)));
  std::memcpy(block, text.c_str(), text.size() + 1);
  rlsmem(reinterpret_cast<void*>(w->class_words[word]));
  w->class_words[word] = reinterpret_cast<intptr_t>(block);
}

// The EDIT's text whole, and in line-feed form (CR LF and a lone CR at the
// end become one line feed).
static std::string edit_text(NtWidget* w) {
  // The reported length may be larger than the real one, so the buffer is sized from it and then
  // cut to what was actually copied. An empty EDIT gives an empty string.
  int n = GetWindowTextLengthA(edit_of(w));
  std::string text(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
  int got = GetWindowTextA(edit_of(w), text.data(), n + 1);
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  return text;
}
// Brings text to one character per line break, so offsets and line counts agree with the
// application's form: "a\r\nb\r" becomes "a\nb\n".
static std::string lf_form(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size()) i++;
    } else {
      out += text[i];
    }
  }
  return out;
}
// Expects line-feed text. A break that already had its CR would get a second one.
static std::string crlf_form(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}
// Counts in the half-open range from..to, clipped to the text. Counted from 0 up to an offset, the
// result is the zero-based line that the offset lies on.
static int32_t line_feeds(const std::string& text, size_t from, size_t to) {
  int32_t n = 0;
  for (size_t i = from; i < to && i < text.size(); i++) n += text[i] == '\n';
  return n;
}

// The mark only moves up the text, -1 standing for none, so several changes leave the topmost line
// until reset_changes clears it.
static void mark_from(NtChangeRecord* r, int32_t line) {
  if (r->changed_from == -1 || line < r->changed_from) r->changed_from = line;
}

// The change between the current copy and the EDIT's text, from the two
// copies themselves: the common prefix and suffix bound the replaced range
// and the text put in. Lines are marked from the same range, so a
// replacement of equal length or one over several lines is never missed.
static int32_t text_changed(NtWidget* w, intptr_t, NtEventData*) {
  if (g_suppress) return 0;
  const std::string old_text = copy_of(w, CW_CURRENT);
  const std::string new_text = lf_form(edit_text(w));
  size_t shorter = std::min(old_text.size(), new_text.size());
  size_t prefix = 0;
  while (prefix < shorter && old_text[prefix] == new_text[prefix]) prefix++;
  size_t suffix = 0;
  // The suffix may not reach into the prefix. For "aa" becoming "aaa" the prefix is 2 and the
  // suffix must stay 0, giving removed 0 and put 1; without the bound the suffix would be 2 and
  // the unsigned removed count would wrap.
  while (suffix < shorter - prefix &&
         old_text[old_text.size() - 1 - suffix] == new_text[new_text.size() - 1 - suffix])
    suffix++;
  // Example: "abcd" becoming "abXYd" has prefix 2 and suffix 1, so one character was removed and
  // the two of "XY" were put in at offset 2.
  size_t removed = old_text.size() - suffix - prefix;
  size_t put = new_text.size() - suffix - prefix;
  g_inserted = new_text.substr(prefix, put);
  g_inserted_record = {g_inserted.c_str(), static_cast<int32_t>(put)};
  auto start = static_cast<int32_t>(prefix);
  NtTextChange change{start, start + static_cast<int32_t>(put), start + 1, start + 1,
                      &g_inserted_record};
  // A pure deletion is told by an end that lies before its start, with an empty inserted text. A
  // replacement instead gets the range of the characters that were taken out.
  if (put == 0) change = {start, start, start + 1, start - 1, &g_inserted_record};
  else if (removed != 0)
    change.old_start = start, change.old_end = start + static_cast<int32_t>(removed);
  // Both copies are brought up to date before the event goes out, so a handler that causes another
  // change is compared with the new text and not with the old.
  set_copy(w, CW_PREVIOUS, old_text);
  set_copy(w, CW_CURRENT, new_text);
  // A notification without a real difference, such as setting the same text again, raises no event
  // and marks no line.
  if (old_text == new_text) return 0;
  _uif_dispatch_event(w->component, REASON_MODIFY, &change);
  NtChangeRecord* r = changes_of(w);
  if (r == nullptr) return 0;
  // The prefix is common to both texts, so this line number is the same before and after the
  // change.
  int32_t line = line_feeds(old_text, 0, prefix);
  bool across = line_feeds(old_text, prefix, prefix + removed) > 0 ||
                g_inserted.find('\n') != std::string::npos;
  // Adding or removing a line break shifts the lines below it, so everything from here on counts
  // as changed. An edit within one line adds just that line's number.
  if (across) mark_from(r, line);
  else intlist_add(&r->changed_lines, line);
  return 0;
}

static int32_t focus_in(NtWidget* w, intptr_t, NtEventData*) {
  set_button_focus_in_parent(w);
  return 1;
}

// Keeps the record and its array for further use; only the marks go.
static void reset_changes(NtWidget* w) {
  NtChangeRecord* r = changes_of(w);
  if (r == nullptr) return;
  r->changed_from = -1;
  if (r->changed_lines != nullptr) XAR_RESIZE(&r->changed_lines, 0);
}

static int32_t text_metric_height(HWND window, int32_t* average) {
  HDC dc = GetDC(window);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  ReleaseDC(window, dc);
  if (average != nullptr) *average = tm.tmAveCharWidth;
  return tm.tmHeight;
}

// Serves both the failed creation, where no change record exists yet, and the destroy. The class
// word is zeroed so that changes_of finds nothing afterwards, and the callbacks are named with the
// same function and argument they were added with.
static void release(NtWidget* w) {
  NtChangeRecord* r = changes_of(w);
  if (r != nullptr) {
    XAR_FREE(&r->changed_lines);
    rlsmem(r);
    w->class_words[CW_CHANGES] = 0;
  }
  NtRemoveCallbackQuiet(w, 7, text_changed, 0);
  NtRemoveCallbackQuiet(w, 50, focus_in, 0);
}

void* NtCreateTextArea(void* parent, const char*, uifComponent* component,
                       uifAttribute* attributes, int32_t count) {
  std::string label, value;
  // These defaults hold when the attributes are silent: one row, 20 columns, label position 137
  // and no text limit.
  int32_t rows = 1, columns = 20, position = 137, max_length = 0;
  DWORD scroll = WS_HSCROLL | WS_VSCROLL;
  for (int32_t i = 0; attributes != nullptr && i < count; i++) {
    const uifAttribute& a = attributes[i];
    const auto* wide = reinterpret_cast<const ZelWchar*>(a.value);
    switch (a.id) {
      case NT_ATTR_LABEL: label = wide != nullptr ? NtWsToStr(nullptr, wide) : ""; break;
      case NT_ATTR_VALUE: value = wide != nullptr ? crlf_form(NtWsToStr(nullptr, wide)) : ""; break;
      case NT_ATTR_ROWS: rows = static_cast<int32_t>(a.value); break;
      case NT_ATTR_COLUMNS: columns = static_cast<int32_t>(a.value); break;
      case NT_ATTR_NO_SCROLLBARS: scroll = 0; break;
      case NT_ATTR_MAX_LENGTH: max_length = static_cast<int32_t>(a.value); break;
      default:
        // The label position is given by which attribute is present, so the id itself is stored
        // and its value is ignored. With several, the last one wins.
        if (a.id >= 136 && a.id <= 140) position = a.id;
        break;
    }
  }
  NtWidget* w = NtNewWidget(NT_KIND_WINDOW, component);
  if (w == nullptr) return nullptr;
  NtAddCallback(w, 7, text_changed, 0);
  NtAddCallback(w, 50, focus_in, 0);
  auto* parent_widget = static_cast<NtWidget*>(parent);
  HWND parent_window = parent_widget != nullptr ? parent_widget->window : nullptr;
  auto id = reinterpret_cast<HMENU>(static_cast<intptr_t>(w->id));
  // The windows are made with no size. NtPlaceLabelAndControl arranges them once the label and
  // control have been measured.
  w->window = CreateWindowExA(0, "UifGenericWindowClass", "", WS_CHILD, 0, 0, 0, 0, parent_window,
                              id, nullptr, nullptr);
  w->label_position = position;
  // Position 140 means no label, so the label stays null and the EDIT is made without it.
  if (w->window != nullptr && position != 140) {
    w->label = CreateWindowExA(0, "STATIC", label.c_str(), WS_CHILD | SS_SIMPLE, 0, 0, 0, 0,
                               w->window, reinterpret_cast<HMENU>(-1), nullptr, nullptr);
    if (w->label != nullptr) {
      w->label_height = text_metric_height(w->label, nullptr);
      w->label_width = NtGetTextWidth(w->label, label.c_str());
    }
  }
  // A label that was asked for but could not be made also stops the EDIT, which leads to the
  // common failure path below.
  if (w->window != nullptr && (position == 140 || w->label != nullptr)) {
    w->control = CreateWindowExA(0, "EDIT", value.c_str(),
                                 WS_CHILD | WS_BORDER | ES_AUTOHSCROLL | ES_AUTOVSCROLL |
                                     ES_MULTILINE | scroll,
                                 0, 0, 0, 0, w->window, id, nullptr, nullptr);
  }
  // Undoes the creation in order: callbacks first, then the container, which takes a label made
  // inside it along, and the record last.
  if (w->control == nullptr) {
    release(w);
    if (w->window != nullptr) DestroyWindow(w->window);
    NtFreeWidget(w);
    return nullptr;
  }
  int32_t average = 0;
  int32_t height = text_metric_height(edit_of(w), &average);
  // Half a line is added to the rows, and two spaces to the columns, as margin. A font height of
  // 16 with 3 rows gives 48 + 8 = 56, before the scroll bar.
  w->control_height = height * rows + height / 2;
  w->control_width = NtGetTextWidth(edit_of(w), "  ") + average * columns;
  if (scroll != 0) {
    w->control_height += GetSystemMetrics(SM_CYHSCROLL);
    w->control_width += GetSystemMetrics(SM_CXVSCROLL);
  }
  // The limit binds what the user types. The text given at creation is already in place and is not
  // cut by it.
  if (max_length > 0) SendMessageA(edit_of(w), EM_LIMITTEXT, static_cast<WPARAM>(max_length), 0);
  NtPlaceLabelAndControl(w);
  // The change record comes last, so a failure above has none to free. It starts with no
  // changed-from line and no array.
  auto* r = static_cast<NtChangeRecord*>(getmem(sizeof(NtChangeRecord)));
  r->changed_from = -1;
  r->changed_lines = nullptr;
  w->class_words[CW_CHANGES] = reinterpret_cast<intptr_t>(r);
  w->layout_hook = NtResizeLabeledWidget;
  return w;
}

// Text values take effect as they are met. Item array, count and append flag are gathered first
// and applied after the loop, so their order in the list does not matter; a reset comes last of
// all.
int NtModifyTextArea(uifComponent* component, void* widget, uifAttribute* attributes,
                     int32_t count) {
  auto* w = static_cast<NtWidget*>(widget);
  if (w == nullptr || w->control == nullptr) return 0;
  const ZelWchar* const* items = nullptr;
  // -1 tells a missing count from a count of 0. With an array, 0 empties the text, or leaves the
  // old lines when appending.
  int32_t item_count = -1;
  bool reset = false, append = false;
  for (int32_t i = 0; attributes != nullptr && i < count; i++) {
    uifAttribute& a = attributes[i];
    switch (a.id) {
      case NT_ATTR_VALUE: {
        const auto* wide = reinterpret_cast<const ZelWchar*>(a.value);
        std::string text = wide != nullptr ? crlf_form(NtWsToStr(nullptr, wide)) : "";
        SetWindowTextA(edit_of(w), text.c_str());
        // A multi-line EDIT tells no change of a text set this way; the
        // change handler runs as for typing.
        SendMessageA(w->window, WM_COMMAND,
                     static_cast<WPARAM>((w->id & 0xFFFF) | (EN_CHANGE << 16)),
                     reinterpret_cast<LPARAM>(edit_of(w)));
        break;
      }
      case NT_ATTR_ITEM_ARRAY: items = reinterpret_cast<const ZelWchar* const*>(a.value); break;
      // A new count also clears the change marks, even when no array comes with it.
      case NT_ATTR_ITEM_COUNT:
        item_count = static_cast<int32_t>(a.value);
        reset = true;
        break;
      case NT_ATTR_RESET_CHANGES: reset = true; break;
      case NT_ATTR_APPEND_ITEMS: append = a.value != 0; break;
      default: Nt_standard_modify(component, w, &a, 1); break;
    }
  }
  if (item_count >= 0 && items != nullptr) {
    std::string text;
    if (append) {
      text = edit_text(w);
      // One closing line break is dropped, since the loop puts a break before each added item.
      // "a\r\n" with items b and c becomes "a\r\nb\r\nc", without a blank line after a.
      if (!text.empty() && text.back() == '\n') text.pop_back();
      if (!text.empty() && text.back() == '\r') text.pop_back();
    }
    for (int32_t i = 0; i < item_count; i++) {
      if (!text.empty()) text += "\r\n";
      if (items[i] != nullptr) text += crlf_form(NtWsToStr(nullptr, items[i]));
    }
    // Text put in by the program is not a user's edit: with the flag up, text_changed neither
    // raises an event nor marks lines.
    g_suppress = 1;
    SetWindowTextA(edit_of(w), text.c_str());
    g_suppress = 0;
  }
  // Done after the text is set, so marks made by a value in the same call are cleared too.
  if (reset) reset_changes(w);
  return 0;
}

int NtTextAreaGetLine(NtWidget* w, int32_t line, const ZelWchar** text) {
  std::string all = w != nullptr && w->control != nullptr ? lf_form(edit_text(w)) : "";
  size_t at = 0;
  bool found = line >= 0 && w != nullptr && w->control != nullptr;
  for (int32_t i = 0; found && i < line; i++) {
    size_t lf = all.find('\n', at);
    if (lf == std::string::npos) found = false;
    else at = lf + 1;
  }
  if (!found) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "access of invalid line no: %d", line);
    if (text != nullptr) *text = nullptr;
    return 0;
  }
  size_t end = all.find('\n', at);
  std::string one = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
  const ZelWchar* wide = NtStrToWs(nullptr, one.c_str());
  size_t n = zel_wstrlen(wide) + 1;
  // The buffer grows but never shrinks, and every widget uses it, so the returned text holds until
  // the next successful line query.
  if (g_line_buffer.size() < n) g_line_buffer.resize(n);
  std::memcpy(g_line_buffer.data(), wide, n * sizeof(ZelWchar));
  if (text != nullptr) *text = g_line_buffer.data();
  return 1;
}

// Changed lines up to the last line: single lines below the changed-from
// line, then every line from it.
static void changed_lines_answer(NtChangeRecord* r, int32_t last) {
  if (g_changed_answer == nullptr) g_changed_answer =
      static_cast<NtChangedLine*>(xar_alloc(0, sizeof(NtChangedLine), 16));
  // The answer array is emptied and filled again on each inquiry, so the caller reads it but does
  // not own it.
  XAR_RESIZE(&g_changed_answer, 0);
  int32_t m = r->changed_from;
  bool from = m != -1 && m <= last;
  int32_t limit = from ? m - 1 : last;
  for (int32_t i = 0; i < XAR_COUNT(&r->changed_lines); i++) {
    // Stopping at the first number above the limit relies on the array being in ascending order.
    if (r->changed_lines[i] > limit) break;
    NtChangedLine e{0, r->changed_lines[i]};
    XAR_APPEND(&g_changed_answer, 1, &e);
  }
  for (int32_t k = m; from && k <= last; k++) {
    NtChangedLine e{0, k};
    XAR_APPEND(&g_changed_answer, 1, &e);
  }
}

// Texts handed back by the inquiries, kept until the next one of their kind.
static std::u16string g_area_answer;
static std::u16string g_panel_answer;

// Keeps the wide text in the given static string and hands out its address. The caller must not
// free it, and a failed conversion gives an empty text.
static intptr_t answer_text(std::u16string* keep, const std::string& text) {
  const ZelWchar* wide = NtStrToWs(nullptr, text.c_str());
  *keep = wide != nullptr ? std::u16string(wide) : std::u16string();
  return reinterpret_cast<intptr_t>(keep->c_str());
}

int NtInquireTextArea(uifComponent* component, void* widget, uifAttribute* attributes,
                      int32_t count) {
  auto* w = static_cast<NtWidget*>(widget);
  if (w == nullptr || w->control == nullptr) return 1;
  const std::string text = lf_form(edit_text(w));
  // The number of line feeds is also the zero-based number of the last line, so "a\nb" gives 1 and
  // an empty text gives 0.
  const int32_t last = line_feeds(text, 0, text.size());
  // Stands in for a widget without a change record, so the answers below come out as no changes
  // instead of needing a test each.
  NtChangeRecord empty{-1, nullptr};
  NtChangeRecord* r = changes_of(w) != nullptr ? changes_of(w) : &empty;
  int32_t lines = XAR_COUNT(&r->changed_lines);
  // Marks may refer to lines that were deleted since. Those beyond the last line are left out here
  // and in the loop for the largest; -1 means no changed line.
  int32_t smallest = lines > 0 && r->changed_lines[0] <= last ? r->changed_lines[0] : -1;
  int32_t largest = -1;
  for (int32_t i = 0; i < lines; i++)
    if (r->changed_lines[i] <= last) largest = r->changed_lines[i];
  bool from = r->changed_from != -1 && r->changed_from <= last;
  for (int32_t i = 0; attributes != nullptr && i < count; i++) {
    uifAttribute& a = attributes[i];
    // The value word addresses the caller's slot; UIFvalueTextAttr's is
    // the caller's own record.
    auto* slot = reinterpret_cast<intptr_t*>(a.value);
    if (slot == nullptr && a.id != NT_ATTR_VALUE_TEXT) continue;
    switch (a.id) {
      case NT_ATTR_VALUE:
        *slot = answer_text(&g_area_answer, text);
        break;
      case NT_ATTR_TEXT_LINE: {
        // The slot carries the line number in and the answer out, so it is read before the
        // record's address overwrites it.
        auto index = static_cast<int32_t>(*slot);
        g_line_query.line = index;
        g_line_query.flag = NtTextAreaGetLine(w, index, &g_line_query.text);
        *slot = reinterpret_cast<intptr_t>(&g_line_query);
        break;
      }
      case NT_ATTR_LAST_LINE: *slot = last; break;
      // Takes the smaller of the first single line and the changed-from line, where -1 on either
      // side means it has nothing to offer.
      case NT_ATTR_FIRST_CHANGED_LINE:
        *slot = from && (smallest == -1 || r->changed_from < smallest) ? r->changed_from : smallest;
        break;
      // A valid changed-from line covers everything below it, so the last changed line is then the
      // last line of the text.
      case NT_ATTR_LAST_CHANGED_LINE: *slot = from ? last : largest; break;
      case NT_ATTR_CHANGED_LINES:
        changed_lines_answer(r, last);
        *slot = reinterpret_cast<intptr_t>(g_changed_answer);
        break;
      case NT_ATTR_VALUE_TEXT: {
        // The caller's record: {flag, line, text}.
        auto* q = reinterpret_cast<NtLineQuery*>(a.value);
        if (q == nullptr) break;
        // A nonzero flag from the caller asks for no line, so nothing is looked up and no
        // diagnostic can arise. The text found otherwise lies in the same buffer as a line
        // inquiry's.
        if (q->flag != 0) q->text = nullptr;
        else if (!NtTextAreaGetLine(w, q->line, &q->text)) q->text = nullptr;
        break;
      }
      // Counts lines, not line feeds, so an empty text counts as 1.
      case NT_ATTR_ITEM_COUNT: *slot = last + 1; break;
      case NT_ATTR_FOCUS_COMPONENT: *slot = reinterpret_cast<intptr_t>(w); break;
      default: Nt_standard_inquire(component, w, &a, 1); break;
    }
  }
  return 1;
}

int NtDestroyTextArea(void* widget, uifComponent*) {
  auto* w = static_cast<NtWidget*>(widget);
  if (w == nullptr) return 1;
  release(w);
  return Nt_standard_destroy(w);
}

// ---- One-line panels ----

static bool is_display(NtWidget* w) {
  return w->component != nullptr && w->component->class_id == UIF_DISPLAY_PANEL;
}

// Enter in the EDIT goes to the container as WM_CHAR 13; the rest to the
// EDIT's own procedure, kept in the container's user data.
static LRESULT NtPanelEditProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  HWND container = GetParent(window);
  auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtr(container, GWL_USERDATA));
  if (message == WM_CHAR && wparam == 13) return SendMessageA(container, WM_CHAR, 13, lparam);
  return previous != nullptr ? CallWindowProcA(previous, window, message, wparam, lparam) : 0;
}

// Tells the application of each edit with a private copy of the text, released right after the
// dispatch. A handler that keeps the text has to copy it.
static int32_t panel_value_changed(NtWidget* w, intptr_t, NtEventData*) {
  if (g_suppress) return 1;
  std::string text = edit_text(w);
  ZelWchar* value = _uif_dup_wstring(NtStrToWs(nullptr, text.c_str()));
  NtPanelChange change{{0, 0, 0, 0}, value};
  _uif_dispatch_event(w->component, REASON_MODIFY, &change);
  rlsmem(value);
  return 1;
}

static uifComponent* topmost(uifComponent* c) {
  while (c != nullptr && c->parent != nullptr) c = c->parent;
  return c;
}

// Reports the entered value as event 6. If the component has no callback for that event, the Enter
// is passed on to the window of its topmost ancestor, so a form can act on it.
static int32_t panel_enter(NtWidget* w, intptr_t, NtEventData* event) {
  if (event == nullptr || event->wparam != 13) return 0;
  std::string text = edit_text(w);
  ZelWchar* value = _uif_dup_wstring(NtStrToWs(nullptr, text.c_str()));
  // The handler may move the focus or destroy windows. The focus is therefore noted beforehand and
  // given back only if its window still exists.
  HWND focus = GetFocus();
  // Read before the event, after which the widget record is not used again.
  uifComponent* c = w->component;
  _uif_panel_value_event(c, 6, value);
  if (focus != nullptr && IsWindow(focus)) SetFocus(focus);
  rlsmem(value);
  if (c == nullptr || _uif_has_callback(c, 6, 1)) return 0;
  uifComponent* top = topmost(c);
  NtWidget* top_record = top != nullptr ? NtRecordOf(top) : nullptr;
  if (top_record != nullptr && top_record->window != nullptr)
    SendMessageA(top_record->window, WM_CHAR, event->wparam, event->lparam);
  return 0;
}

// Builds both panel kinds. The display kind gets no callbacks and a disabled EDIT; the input kind
// gets the Enter, focus and change callbacks and the subclassed EDIT procedure.
static void* create_panel(void* parent, uifComponent* component, uifAttribute* attributes,
                          int32_t count, bool display) {
  std::string label, value;
  int32_t columns = 20, position = 137;
  for (int32_t i = 0; attributes != nullptr && i < count; i++) {
    const uifAttribute& a = attributes[i];
    const auto* wide = reinterpret_cast<const ZelWchar*>(a.value);
    if (a.id == NT_ATTR_LABEL) label = wide != nullptr ? NtWsToStr(nullptr, wide) : "";
    else if (a.id == NT_ATTR_VALUE) value = wide != nullptr ? NtWsToStr(nullptr, wide) : "";
    else if (a.id == NT_ATTR_COLUMNS) columns = static_cast<int32_t>(a.value);
    else if (a.id >= 136 && a.id <= 140) position = a.id;
  }
  NtWidget* w = NtNewWidget(NT_KIND_WINDOW, component);
  if (w == nullptr) return nullptr;
  if (!display) {
    NtAddCallback(w, 25, panel_enter, 0);
    NtAddCallback(w, 50, focus_in, 0);
  }
  auto* parent_widget = static_cast<NtWidget*>(parent);
  HWND parent_window = parent_widget != nullptr ? parent_widget->window : nullptr;
  auto id = reinterpret_cast<HMENU>(static_cast<intptr_t>(w->id));
  w->window = CreateWindowExA(0, "UifGenericWindowClass", "", WS_CHILD, 0, 0, 0, 0, parent_window,
                              id, nullptr, nullptr);
  w->label_position = position;
  if (w->window != nullptr && position != 140) {
    w->label = CreateWindowExA(0, "STATIC", label.c_str(), WS_CHILD | SS_SIMPLE, 0, 0, 0, 0,
                               w->window, reinterpret_cast<HMENU>(-1), nullptr, nullptr);
    if (w->label != nullptr) {
      w->label_height = text_metric_height(w->label, nullptr);
      w->label_width = NtGetTextWidth(w->label, label.c_str());
    }
  }
  if (w->window != nullptr && (position == 140 || w->label != nullptr)) {
    w->control = CreateWindowExA(0, "EDIT", value.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL,
                                 0, 0, 0, 0, w->window, id, nullptr, nullptr);
  }
  if (w->control == nullptr) {
    NtForgetCallbacksOf(w);
    if (w->window != nullptr) DestroyWindow(w->window);
    NtFreeWidget(w);
    return nullptr;
  }
  if (display) {
    EnableWindow(edit_of(w), 0);
  } else {
    // Added only once the EDIT exists, so its initial text is not reported as a change.
    NtAddCallback(w, 26, panel_value_changed, 0);
    WNDPROC own = NtPanelEditProc;
    LONG_PTR previous = SetWindowLongPtr(edit_of(w), GWL_WNDPROC, reinterpret_cast<LONG_PTR>(own));
    // The old procedure goes into the container's user data, where NtPanelEditProc finds it for
    // forwarding and NtDestroyInputPanel for restoring.
    SetWindowLongPtr(w->window, GWL_USERDATA, previous);
  }
  int32_t average = 0;
  int32_t height = text_metric_height(edit_of(w), &average);
  // One and a half text heights leave room for the border: a font height of 16 gives 24.
  w->control_height = height * 3 / 2;
  w->control_width = NtGetTextWidth(edit_of(w), "  ") + average * columns;
  NtPlaceLabelAndControl(w);
  w->layout_hook = NtResizeLabeledWidget;
  return w;
}

void* NtCreateInputPanel(void* parent, const char*, uifComponent* component,
                         uifAttribute* attributes, int32_t count) {
  return create_panel(parent, component, attributes, count, false);
}

void* NtCreateDisplayPanel(void* parent, const char*, uifComponent* component,
                           uifAttribute* attributes, int32_t count) {
  return create_panel(parent, component, attributes, count, true);
}

// Sets the panel's one line; `who` names the operation in its warnings.
static int set_panel_value(uifComponent* component, NtWidget* w, uifAttribute* attributes,
                           int32_t count, const char* who, bool display) {
  if (w == nullptr || w->control == nullptr) return 1;
  const ZelWchar* const* strings = nullptr;
  const ZelWchar* one = nullptr;
  bool have_one = false;
  int32_t n = -1;
  for (int32_t i = 0; attributes != nullptr && i < count; i++) {
    uifAttribute& a = attributes[i];
    switch (a.id) {
      case NT_ATTR_VALUE:
        one = reinterpret_cast<const ZelWchar*>(a.value);
        have_one = true;
        break;
      case NT_ATTR_ITEM_ARRAY: strings = reinterpret_cast<const ZelWchar* const*>(a.value); break;
      case NT_ATTR_ITEM_COUNT: n = static_cast<int32_t>(a.value); break;
      case NT_ATTR_PANEL_IGNORED: break;
      case NT_ATTR_MAX_LENGTH:
        // An input panel takes a positive limit itself and ignores zero or less; a display panel
        // leaves the attribute to the standard code.
        if (!display && a.value > 0)
          SendMessageA(edit_of(w), EM_LIMITTEXT, static_cast<WPARAM>(a.value), 0);
        else if (display) Nt_standard_modify(component, w, &a, 1);
        break;
      case NT_ATTR_SENSITIVE:
      case NT_ATTR_EDITABLE:
        // Dropped for a display panel, so these attributes cannot enable the EDIT that creation
        // disabled.
        if (!display) Nt_standard_modify(component, w, &a, 1);
        break;
      default: Nt_standard_modify(component, w, &a, 1); break;
    }
  }
  const ZelWchar* value = nullptr;
  if (have_one) {
    value = one;
    // Overrides any count in the list, so a single value never draws the too-many-strings warning.
    n = 1;
  } else if (strings != nullptr && n > 0) {
    value = strings[0];
  } else {
    return 1;
  }
  if (n <= 0) return 1;
  // Extra strings are reported, but the first is still shown.
  if (n > 1) _uif_print_diagnostic(UIF_DIAG_WARNING, "%s: too many strings for set (%d)", who, n);
  const ZelWchar* line = nullptr;
  // A null string or an embedded line break brings a warning, not a refusal. Whatever first line
  // was found is still set, and no line at all clears the panel.
  int kind = _uif_text_first_line(value, &line);
  if (kind == 1) _uif_print_diagnostic(UIF_DIAG_WARNING, "%s: NULL string", who);
  if (kind == 2) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "%s: illegal embedded <CR>: %s", who,
                          NtWsToStr(nullptr, value));
  }
  std::string text = line != nullptr ? NtWsToStr(nullptr, line) : "";
  // Keeps panel_value_changed from reporting this text as the user's. A display panel never had
  // that callback, so it needs no flag.
  if (!display) g_suppress = 1;
  SetWindowTextA(edit_of(w), text.c_str());
  if (!display) g_suppress = 0;
  return 1;
}

int input_panel(uifComponent* component, void* widget, uifAttribute* attributes, int32_t count) {
  return set_panel_value(component, static_cast<NtWidget*>(widget), attributes, count,
                         "input_panel", false);
}

int info_panel(uifComponent* component, void* widget, uifAttribute* attributes, int32_t count) {
  return set_panel_value(component, static_cast<NtWidget*>(widget), attributes, count,
                         "info_panel", true);
}

// Answers the text and the focus widget itself and passes each other attribute on singly. The text
// lies in a static string shared by all panels and holds until the next panel's value is asked
// for.
int NtInquireInputPanel(uifComponent* component, void* widget, uifAttribute* attributes,
                        int32_t count) {
  auto* w = static_cast<NtWidget*>(widget);
  if (w == nullptr || w->control == nullptr) return 1;
  for (int32_t i = 0; attributes != nullptr && i < count; i++) {
    uifAttribute& a = attributes[i];
    auto* slot = reinterpret_cast<intptr_t*>(a.value);
    if (a.id == NT_ATTR_VALUE) {
      if (slot != nullptr) *slot = answer_text(&g_panel_answer, edit_text(w));
    } else if (a.id == NT_ATTR_FOCUS_COMPONENT) {
      if (slot != nullptr) *slot = reinterpret_cast<intptr_t>(w);
    } else {
      Nt_standard_inquire(component, w, &a, 1);
    }
  }
  return 1;
}

int NtDestroyInputPanel(void* widget, uifComponent*) {
  auto* w = static_cast<NtWidget*>(widget);
  if (w == nullptr) return 1;
  // A display panel was never subclassed and has no callbacks to take back.
  if (!is_display(w) && w->control != nullptr && w->window != nullptr) {
    LONG_PTR previous = GetWindowLongPtr(w->window, GWL_USERDATA);
    // The EDIT gets its own procedure back before the stored one is cleared, since NtPanelEditProc
    // would otherwise find nothing to forward to and answer 0 to the messages of the destruction.
    if (previous != 0) SetWindowLongPtr(edit_of(w), GWL_WNDPROC, previous);
    SetWindowLongPtr(w->window, GWL_USERDATA, 0);
    NtRemoveCallbackQuiet(w, 26, panel_value_changed, 0);
    NtRemoveCallbackQuiet(w, 25, panel_enter, 0);
    NtRemoveCallbackQuiet(w, 50, focus_in, 0);
  }
  return Nt_standard_destroy(w);
}

uifComponent* NtPanelGetComponent(NtWidget* w) { return w != nullptr ? w->component : nullptr; }
