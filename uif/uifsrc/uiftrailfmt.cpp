// The recording table and its value formatters, in the table's order.
#include "uif/uifsrc/uifstr.h"
#include "uif/uifsrc/uiftrailfmt.h"

#include <cstdio>
#include <cstring>

#include "foundation/strutil.h"
#include "foundation/xarray.h"
#include "foundation/getmem.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifextreg.h"
#include "uif/uifsrc/uiftrail.h"
#include "uif/uifsrc/uifvalue.h"

namespace {

using Lines = std::vector<std::u16string>;
using Formatter = int32_t (*)(uifComponent* c, void* data, int32_t version, int32_t drags,
                              Lines* lines);

// Class and reason together form the key. When ext is set the format member is not used, and the
// class record supplies the formatter.
struct Row {
  int32_t class_id;
  int32_t reason;
  Formatter format;  // none: no value lines; ext: the class record's
  bool ext;
};

std::u16string quoted(const ZelWchar* text) { return u"\"" + _uif_trail_quote(text) + u"\""; }

// Uses the plain device name, not the trail name, because the result serves as the key for the
// input panel lookups.
const char* device_name(uifComponent* c) {
  return c->device != nullptr && c->device->name != nullptr ? c->device->name : c->name;
}

// Value 12 with code 4 gives: 12  "pageup". An action code missing from the word table fails the
// event, so the caller warns and writes nothing.
int32_t fmt_scroll(uifComponent*, void* data, int32_t, int32_t drags, Lines* lines) {
  if (data == nullptr) return UIF_TRAIL_FAIL;
  auto* s = static_cast<uifScrollbarData*>(data);
  const char* word = _uif_trail_scroll_word(s->action);
  if (word == nullptr) return UIF_TRAIL_FAIL;
  // Code 7 is "drag", a step in the middle of a drag. Without drag recording only these steps are
  // left out; "drag-end", code 8, still records the final value.
  if (s->action == 7 && !drags) return UIF_TRAIL_SKIP;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%d  \"%s\"", s->value, word);
  lines->push_back(_uif_wide(buffer));
  return UIF_TRAIL_WRITE;
}

// Looks for the label in the linked function first, then in the list's entry texts or the option
// button's label array, and falls back to the entry name. The position is checked against the
// array bounds before use.
const ZelWchar* label_of(uifComponent* c, int32_t position, const ZelWchar* name) {
  const uifTrailLinks* links = _uif_trail_links();
  const ZelWchar* label = links->entry_label != nullptr ? links->entry_label(c, position) : nullptr;
  if (label == nullptr && c->class_id == UIF_LIST) {
    const ZelWchar* entry = nullptr;
    if (_uif_list_entry_texts(c, position, nullptr, &entry)) label = entry;
  }
  if (label == nullptr && c->class_id == UIF_OPTION_BUTTON && c->class_data != nullptr) {
    auto* d = static_cast<uifOptionData*>(c->class_data);
    int32_t n = d->labels != nullptr ? XAR_COUNT(&d->labels) : 0;
    if (position >= 0 && position < n) label = d->labels[position];
  }
  return label != nullptr ? label : name;
}

int32_t fmt_list(uifComponent* c, void* data, int32_t version, int32_t, Lines* lines) {
  // No selection data still counts as an event: the action line is written with no value lines.
  if (data == nullptr) return UIF_TRAIL_WRITE;
  auto* s = static_cast<uifListSelection*>(data);
  for (int32_t i = 0; i < s->count; i++) {
    const ZelWchar* name = s->names != nullptr ? s->names[i] : nullptr;
    // If the selection carries no positions, the running index stands in for them.
    int32_t position = s->positions != nullptr ? s->positions[i] : i;
    // Version 2 writes the position and the name, as in 3 "bolt" with a space in front; other
    // versions write the name and the label, as in "bolt" "Hex bolt".
    if (version == 2) {
      char number[24];
      std::snprintf(number, sizeof number, " %d ", position);
      lines->push_back(_uif_wide(number) + quoted(name));
    } else {
      lines->push_back(quoted(name) + u" " + quoted(label_of(c, position, name)));
    }
  }
  return UIF_TRAIL_WRITE;
}

int32_t fmt_text_area(uifComponent* c, void*, int32_t, int32_t, Lines* lines) {
  intptr_t raw = 0;
  // The text is fetched from the component at the time of writing, so several edits merged into
  // one entry yield the latest text. An empty text skips the whole event.
  uifAttribute a{UIF_ATTR_VALUE, reinterpret_cast<intptr_t>(&raw), 0};
  _uif_component_inquire(c, &a, 1);
  const auto* text = reinterpret_cast<const ZelWchar*>(raw);
  if (text == nullptr || text[0] == 0) return UIF_TRAIL_SKIP;
  std::u16string all(text);
  size_t start = 0;
  // The comparison includes the end position so that a final newline yields a last empty line.
  // "a\r\nb\n" gives three value lines: "a", "b" and "".
  while (start <= all.size()) {
    size_t end = all.find(u'\n', start);
    if (end == std::u16string::npos) end = all.size();
    std::u16string line = all.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines->push_back(quoted(line.c_str()));
    if (end == all.size()) break;
    start = end + 1;
  }
  return UIF_TRAIL_WRITE;
}

// The same value word is read by type: an integer sits in it directly, while a float or a string
// is reached through it as a pointer. The type must therefore be checked before the value is used.
// A failed lookup or another type writes empty quotes.
int32_t fmt_panel(uifComponent* c, void*, int32_t, int32_t, Lines* lines) {
  const char* device = device_name(c);
  int32_t type = uif_panel_data_type(device, c->name);
  intptr_t value = 0;
  int got = uif_panel_get_value(device, c->name, &value);
  char buffer[64];
  if (got != 1) {
    lines->push_back(u"\"\"");
  } else if (type == UIF_PANEL_INTEGER) {
    std::snprintf(buffer, sizeof buffer, "\"%d\"", static_cast<int32_t>(value));
    lines->push_back(_uif_wide(buffer));
  } else if (type == UIF_PANEL_FLOAT) {
    // The float is printed with six decimals, so 1.5 is written as "1.500000".
    std::snprintf(buffer, sizeof buffer, "\"%f\"", *reinterpret_cast<const double*>(value));
    lines->push_back(_uif_wide(buffer));
  } else if (type == UIF_PANEL_STRING || type == UIF_PANEL_UNSET) {
    lines->push_back(quoted(reinterpret_cast<const ZelWchar*>(value)));
  } else {
    lines->push_back(u"\"\"");
  }
  return UIF_TRAIL_WRITE;
}

int32_t fmt_option(uifComponent* c, void* data, int32_t version, int32_t, Lines* lines) {
  auto* o = static_cast<uifOptionSelection*>(data);
  if (o == nullptr || o->name == nullptr) return UIF_TRAIL_WRITE;
  // Index 2 and name red give 2 "red" in version 2; other versions write the name followed by the
  // label, which is the name again if no label is found.
  if (version == 2) {
    char number[24];
    std::snprintf(number, sizeof number, "%d ", o->index);
    lines->push_back(_uif_wide(number) + quoted(o->name));
  } else {
    lines->push_back(quoted(o->name) + u" " + quoted(label_of(c, o->index, o->name)));
  }
  return UIF_TRAIL_WRITE;
}

// The bits add up in a fixed order: 24 is 8 plus 16 and gives +Shift+Ctrl. Other bits are ignored.
std::u16string modifiers_of(int32_t m) {
  std::u16string out;
  if (m & 8) out += u"+Shift";
  if (m & 16) out += u"+Ctrl";
  if (m & 32) out += u"+CapsLock";
  return out;
}

int32_t fmt_graphics_input(uifComponent* c, void* data, int32_t, int32_t, Lines* lines) {
  auto* e = static_cast<uifGraphicsEvent*>(data);
  if (e == nullptr) return UIF_TRAIL_SKIP;
  // Positions are stored as fractions of the window size, so x 50 in a width of 200 becomes 0.25.
  // A zero size leaves the raw coordinate and avoids the division.
  double x = e->width != 0 ? e->x / e->width : e->x;
  double y = e->height != 0 ? e->y / e->height : e->y;
  std::u16string mods = modifiers_of(e->modifiers);
  char buffer[160];
  // Only a single button has a word. Another value, such as two buttons combined in 3, makes a
  // press or release be skipped.
  const char* button = e->button == 1 ? "LeftButton"
                       : e->button == 2 ? "MiddleButton"
                       : e->button == 4 ? "RightButton"
                                        : nullptr;
  // Each case that does not skip adds exactly one line, and the code after the switch extends that
  // last line with the coordinates. A new case must do the same.
  switch (e->kind) {
    case UIF_GEV_PRESS:
    case UIF_GEV_RELEASE:
      if (button == nullptr) return UIF_TRAIL_SKIP;
      lines->push_back(_uif_wide(button) + u" " + (e->kind == UIF_GEV_PRESS ? u"Press" : u"Release") +
                       u" " + mods);
      break;
    case UIF_GEV_KEY_PRESS:
    case UIF_GEV_KEY_RELEASE:
      lines->push_back(std::u16string(u"Key ") +
                       (e->kind == UIF_GEV_KEY_PRESS ? u"Press" : u"Release") + u" " + mods);
      break;
    case UIF_GEV_MOVE:
    case UIF_GEV_POINTER: {
      intptr_t motion = 0;
      uifAttribute a{UIF_ATTR_MOTION_TRAIL, reinterpret_cast<intptr_t>(&motion), 0};
      _uif_component_inquire(c, &a, 1);
      // Movement is recorded only when the component's motion-trail attribute is set; the variable
      // starts at 0, so an attribute that yields nothing means skip.
      if (motion == 0) return UIF_TRAIL_SKIP;
      lines->push_back(std::u16string(e->kind == UIF_GEV_MOVE ? u"ButtonMove" : u"Pointer") +
                       u"  " + mods);
      break;
    }
    default:
      return UIF_TRAIL_SKIP;
  }
  std::snprintf(buffer, sizeof buffer, " %f %f", x, y);
  lines->back() += _uif_wide(buffer);
  if (e->kind == UIF_GEV_KEY_PRESS || e->kind == UIF_GEV_KEY_RELEASE) {
    std::snprintf(buffer, sizeof buffer, " %d", e->key_code);
    lines->back() += _uif_wide(buffer);
    int k = e->key_code;
    // Letters are repeated in readable form after the code. Key 65 pressed with Shift at 0.25, 0.5
    // gives: Key Press +Shift 0.250000 0.500000 65 (A).
    if ((k >= 'A' && k <= 'Z') || (k >= 'a' && k <= 'z')) {
      lines->back() += u" (";
      lines->back() += static_cast<ZelWchar>(k);
      lines->back() += u")";
    }
  }
  return UIF_TRAIL_WRITE;
}

int32_t fmt_graphics_text(uifComponent*, void* data, int32_t, int32_t, Lines* lines) {
  auto* e = static_cast<uifGraphicsEvent*>(data);
  if (e == nullptr || e->answer_text == nullptr || e->answer_text[0] == 0) return UIF_TRAIL_SKIP;
  std::u16string all(e->answer_text);
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find(u'\n', start);
    if (end == std::u16string::npos) end = all.size();
    // Unlike the text area, empty lines are dropped and the text is not quoted: "a\n\nb" gives the
    // two lines a and b. A text made only of newlines leaves no line, and the event is skipped.
    if (end > start) lines->push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return lines->empty() ? UIF_TRAIL_SKIP : UIF_TRAIL_WRITE;
}

// The recording table, in its own order.
const Row kRows[] = {
    {UIF_PUSH_BUTTON, UIF_REASON_ACTIVATE, nullptr, false},
    {UIF_CASCADE_BUTTON, UIF_REASON_ACTIVATE, nullptr, false},
    {UIF_CHECK_BUTTON, UIF_REASON_ACTIVATE, nullptr, false},
    {UIF_RADIO_BUTTON, UIF_REASON_ACTIVATE, nullptr, false},
    {UIF_TOGGLE_BUTTON, UIF_REASON_ACTIVATE, nullptr, false},
    {UIF_POPUP_BUTTON, UIF_REASON_ACTIVATE, nullptr, false},
    {UIF_SCROLLBAR, UIF_REASON_ACTIVATE, &fmt_scroll, false},
    {UIF_LIST, UIF_REASON_SELECT, &fmt_list, false},
    {UIF_LIST, UIF_REASON_ACTIVATE, &fmt_list, false},
    {UIF_TEXT_AREA, UIF_REASON_MODIFY, &fmt_text_area, false},
    {UIF_INPUT_PANEL, UIF_REASON_MODIFY, &fmt_panel, false},
    {UIF_PROMPT, UIF_REASON_MODIFY, &fmt_panel, false},
    {UIF_INPUT_PANEL, UIF_REASON_CR, nullptr, false},
    {UIF_PROMPT, UIF_REASON_CR, nullptr, false},
    {UIF_CLIENT, UIF_REASON_ACTIVATE, nullptr, false},
    {UIF_POPUP, UIF_REASON_ACTIVATE, nullptr, false},
    {UIF_MAIN, UIF_REASON_ACTIVATE, nullptr, false},
    {UIF_OPTION_BUTTON, UIF_REASON_ACTIVATE, nullptr, false},
    {UIF_OPTION_BUTTON, UIF_REASON_OPTION, &fmt_option, false},
    {UIF_INPUT_TABLE, UIF_REASON_MODIFY, nullptr, true},
    {UIF_INPUT_TABLE, UIF_REASON_SELECT, nullptr, true},
    {UIF_INPUT_TABLE, UIF_REASON_ACTIVATE, nullptr, true},
    {UIF_INPUT_TABLE, UIF_REASON_EDIT, nullptr, true},
    {UIF_INPUT_TABLE, UIF_REASON_BEGIN_EDIT, nullptr, true},
    {UIF_INPUT_TABLE, UIF_REASON_NAVIGATE, nullptr, true},
    {UIF_NOTIFY, UIF_REASON_NOTIFY, nullptr, false},
    {UIF_GRAPHICS, UIF_REASON_GRAPHICS_INPUT, &fmt_graphics_input, false},
    {UIF_GRAPHICS, UIF_REASON_GRAPHICS_TEXT, &fmt_graphics_text, false},
    {UIF_TREE, UIF_REASON_ACTIVATE, nullptr, true},
    {UIF_TREE, UIF_REASON_SELECT, nullptr, true},
    {UIF_GRAPH, UIF_REASON_ACTIVATE, nullptr, true},
    {UIF_GRAPH, UIF_REASON_SELECT, nullptr, true},
};
// Adding or removing a row stops the build until this count is adjusted too.
static_assert(sizeof kRows / sizeof kRows[0] == 32, "the recording table has 32 rows");

const Row* find_row(int32_t class_id, int32_t reason) {
  for (const Row& row : kRows) {
    if (row.class_id == class_id && row.reason == reason) return &row;
  }
  return nullptr;
}

// One table serves both directions, so recording and reading back agree on the words.
const struct {
  const char* word;
  int32_t code;
} kScrollWords[] = {{"decrement", 2}, {"increment", 1}, {"pageup", 4},   {"pagedown", 3},
                    {"top", 5},       {"bottom", 6},    {"drag", 7},     {"drag-end", 8}};

}  // namespace

int32_t _uif_trail_scroll_code(const char* word) {
  for (const auto& w : kScrollWords) {
    // Case does not matter when reading a word. An unknown or null word gives 0, which is free
    // because the codes run from 1 to 8.
    if (word != nullptr && zel_stricmp(word, w.word) == 0) return w.code;
  }
  return 0;
}

const char* _uif_trail_scroll_word(int32_t code) {
  for (const auto& w : kScrollWords) {
    if (w.code == code) return w.word;
  }
  return nullptr;
}

int _uif_trail_has_row(int32_t class_id, int32_t reason) {
  const Row* row = find_row(class_id, reason);
  if (row == nullptr) return 0;
  // A row marked ext counts only if the class record has a matching row of its own, the same
  // condition under which _uif_trail_format succeeds.
  if (row->ext) return _uif_ext_trail_row(class_id, reason) != nullptr ? 1 : 0;
  return 1;
}

// Finds the row and runs its formatter. A missing row is a failure, while a row without a
// formatter means an action line with no values.
int32_t _uif_trail_format(uifComponent* component, int32_t reason, void* call_data,
                          int32_t version, int32_t record_drags, Lines* lines) {
  const Row* row = find_row(component->class_id, reason);
  if (row == nullptr) return UIF_TRAIL_FAIL;
  if (row->ext) {
    const uifTrailRow* ext = _uif_ext_trail_row(component->class_id, reason);
    if (ext == nullptr) return UIF_TRAIL_FAIL;
    if (ext->format == nullptr) return UIF_TRAIL_WRITE;
    // The formatter receives the address of the array, so it may replace the array as it grows;
    // hence the null check before counting.
    ZelWchar** texts = static_cast<ZelWchar**>(xar_alloc(0, sizeof(ZelWchar*), 8));
    int32_t outcome = ext->format(component, reason, call_data, &texts);
    int32_t n = texts != nullptr ? XAR_COUNT(&texts) : 0;
    for (int32_t i = 0; i < n; i++) {
      lines->push_back(texts[i] != nullptr ? std::u16string(texts[i]) : std::u16string());
      // Each string is copied and then released here, and the array after it, whatever the
      // outcome. Formatters of the class records must therefore hand over strings that rlsmem can
      // release and must not keep them.
      rlsmem(texts[i]);
    }
    if (texts != nullptr) XAR_FREE(&texts);
    return outcome;
  }
  if (row->format == nullptr) return UIF_TRAIL_WRITE;
  return row->format(component, call_data, version, record_drags, lines);
}
