// First-version trails: action lines with class and reason numbers, item
// lines between braces, the 28-row table, its item parsers and apply steps.
#include "uif/uifsrc/uiftrailv1.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifextreg.h"
#include "uif/uifsrc/uifmode.h"
#include "uif/uifsrc/uifplay.h"
#include "uif/uifsrc/uiftext.h"
#include "uif/uifsrc/uiftrail.h"
#include "uif/uifsrc/uiftrailin.h"
#include "uif/uifsrc/uifvalue.h"

namespace {

// Replays first-version trails one action per step: an action line and its braced items are read,
// the named component is found, and its class and the reason select a table row. The row's code
// decides whether the change is applied to the component, dispatched as an event, or both; its
// parser first turns the items into call data. One code variable carries either the row's code or
// a failure through to the final judgement. The call data live in statics and stay valid after the
// step, until the next parse of that kind or a reset. An error marked during apply or dispatch is
// picked up right after that stage and cleared when the step ends.
constexpr size_t kNameMax = 31;
constexpr int32_t UIF_ATTR_ACTIVATE_CLIENT = 4103;

struct Action {
  std::string device;
  std::string component;
  int32_t class_id = 0;
  int32_t reason = 0;
  int32_t third = 0;
  int32_t row = 0;
  int32_t column = 0;
  std::vector<uifTrailV1Item> items;
  std::vector<std::u16string> texts;  // owners of the item texts
  std::vector<bool> has_text;
};

// action_line keeps the line of the '#' header, while the input's own counter runs on over the
// item lines and the line read ahead.
struct State {
  bool on = false;
  int32_t action_line = -1;
  int error = 0;
  Action action;
};

State& st() {
  static State* s = new State();
  return *s;
}

// Call data records.
int32_t s_toggle = 0;
uifListSelection s_list;
ZelWchar** s_texts = nullptr;
uifOptionSelection s_option;
std::u16string s_option_name;  // the choice's name; the OptionButton may repoint the record
uifCellPos* s_cells = nullptr;  // xarray: the cell of a replayed table modify

// The strings are separate allocations, so they are released one by one before the array that
// holds them. The null tests cover the time before the first parse.
void free_texts() {
  int32_t n = s_texts != nullptr ? XAR_COUNT(&s_texts) : 0;
  for (int32_t i = 0; i < n; i++) rlsmem(s_texts[i]);
  if (s_texts != nullptr) XAR_FREE(&s_texts);
  s_texts = nullptr;
}

// The names of a selection live here: a List may put its own entries'
// names into the record it is given, so the record's array owns nothing.
std::vector<std::u16string> s_list_names;

// The record is reset as well, since its name pointers refer to the strings just cleared.
void free_list() {
  if (s_list.names != nullptr) XAR_FREE(&s_list.names);
  s_list_names.clear();
  if (s_list.positions != nullptr) XAR_FREE(&s_list.positions);
  s_list = uifListSelection{};
}

// --- item parsers ---

int parse_toggle(const uifTrailV1Item* items, int32_t n, void** data) {
  // Only the third number of the first item is used as the state; an action without items means
  // state 0.
  s_toggle = n > 0 ? items[0].third : 0;
  *data = &s_toggle;
  return 1;
}

int parse_list(const uifTrailV1Item* items, int32_t n, void** data) {
  free_list();
  s_list.names = static_cast<ZelWchar**>(xar_alloc(0, sizeof(ZelWchar*), 8));
  s_list.positions = static_cast<int32_t*>(xar_alloc(0, sizeof(int32_t), 8));
  // The reserve is required: the record keeps pointers into these strings, and a growing vector
  // would move them and leave the earlier pointers dangling.
  s_list_names.reserve(static_cast<size_t>(n > 0 ? n : 0));
  for (int32_t i = 0; i < n; i++) {
    ZelWchar* name = nullptr;  // an item without text names no entry
    if (items[i].text != nullptr) {
      s_list_names.push_back(items[i].text);
      name = s_list_names.back().data();
    }
    // Names and positions are appended together, also for a null name, so that index i means the
    // same item in both arrays.
    XAR_APPEND(&s_list.names, 1, &name);
    XAR_APPEND(&s_list.positions, 1, &items[i].first);
    s_list.count++;
  }
  *data = &s_list;
  return 1;
}

int parse_texts(const uifTrailV1Item* items, int32_t n, void** data) {
  free_texts();
  s_texts = static_cast<ZelWchar**>(xar_alloc(0, sizeof(ZelWchar*), 8));
  for (int32_t i = 0; i < n; i++) {
    // An item without text becomes an empty line instead of being dropped, so the line count
    // equals the item count.
    ZelWchar* text = _uif_dup_wstring(items[i].text != nullptr ? items[i].text : u"");
    XAR_APPEND(&s_texts, 1, &text);
  }
  *data = s_texts;
  return 1;
}

int parse_option(const uifTrailV1Item* items, int32_t n, void** data) {
  // Index -1 with no name stands for no choice. It remains unless there is exactly one item, so
  // two items also give no choice.
  s_option = uifOptionSelection{-1, nullptr};
  if (n == 1) {
    s_option.index = items[0].first;
    if (items[0].text != nullptr) {
      s_option_name = items[0].text;
      s_option.name = s_option_name.data();
    }
  }
  *data = &s_option;
  return 1;
}

// --- apply steps ---

int modify_one(uifComponent* c, int32_t id, intptr_t value) {
  uifAttribute a{id, value, 0};
  return _uif_component_modify(c, &a, 1);
}

// A component without a named device is addressed by its own name in both places, as a device is.
const char* device_name(uifComponent* c) {
  return c->device != nullptr && c->device->name != nullptr ? c->device->name : c->name;
}

int apply_push(uifComponent* c, int32_t, int32_t, void*) {
  return modify_one(c, UIF_ATTR_ACTIVATE, 1);
}

int apply_cascade(uifComponent* c, int32_t, int32_t, void*) {
  // Activates and then releases. The second modify stands before the && so that it runs even when
  // the first one failed.
  int ok = modify_one(c, UIF_ATTR_ACTIVATE, 1);
  return modify_one(c, UIF_ATTR_ACTIVATE, 0) && ok;
}

int apply_toggle(uifComponent* c, int32_t, int32_t, void* data) {
  // The setter answers 0 for success, so the comparison turns it into the 1 of an apply step. It
  // refuses any state but 1 for a radio button.
  return uif_toggle_set_state(device_name(c), c->name, *static_cast<int32_t*>(data)) == 0;
}

int apply_value(uifComponent* c, int32_t, int32_t, void* data) {
  return modify_one(c, UIF_ATTR_VALUE, reinterpret_cast<intptr_t>(data));
}

int apply_texts(uifComponent* c, int32_t, int32_t, void* data) {
  auto* texts = static_cast<ZelWchar**>(data);
  // The count comes from the array itself, so this step depends on data made by parse_texts, not
  // on a plain pointer array.
  int32_t n = texts != nullptr ? XAR_COUNT(&texts) : 0;
  // The texts stay the call data of the dispatch; the next parse frees them.
  return uif_manage_text(device_name(c), c->name, 1, n, texts, nullptr, 0) == 0;
}

int apply_client(uifComponent* c, int32_t, int32_t, void*) {
  return modify_one(c, UIF_ATTR_ACTIVATE_CLIENT, 1);
}

// A null parser leaves the call data null, and a null apply leaves the component unchanged. With
// ext set, the parser and apply step come from the class extension's row, and the code here is
// used only when that row's code is 0.
struct Row {
  int32_t class_id;
  int32_t reason;
  int32_t code;
  uifTrailV1Parser parse;
  uifTrailV1Apply apply;
  bool ext;
};

// Codes of 15 and below neither apply nor dispatch, because the step tests for more than 15 before
// it looks at the bits. find_row takes the first match, so a second row for the same pair would
// never be reached.
const Row kRows[] = {
    {UIF_PUSH_BUTTON, 1, 31, nullptr, &apply_push, false},
    {UIF_PUSH_BUTTON, 256, 15, nullptr, nullptr, false},
    {UIF_PUSH_BUTTON, 257, 15, nullptr, nullptr, false},
    {UIF_CASCADE_BUTTON, 1, 31, nullptr, &apply_cascade, false},
    {UIF_CASCADE_BUTTON, 2, 15, nullptr, nullptr, false},
    {UIF_CHECK_BUTTON, 1, 63, &parse_toggle, &apply_toggle, false},
    {UIF_RADIO_BUTTON, 1, 63, &parse_toggle, &apply_toggle, false},
    {UIF_TOGGLE_BUTTON, 1, 63, &parse_toggle, &apply_toggle, false},
    {UIF_RADIO_BUTTON, 2, 15, nullptr, nullptr, false},
    {UIF_POPUP_BUTTON, 2, 15, nullptr, nullptr, false},
    {UIF_POPUP_BUTTON, 1, 47, nullptr, nullptr, false},
    {UIF_POPUP_BUTTON, 256, 15, nullptr, nullptr, false},
    {UIF_POPUP_BUTTON, 257, 15, nullptr, nullptr, false},
    {UIF_LIST, 3, 63, &parse_list, &apply_value, false},
    {UIF_LIST, 1, 63, &parse_list, &apply_value, false},
    {UIF_TEXT_AREA, 4, 63, &parse_texts, &apply_texts, false},
    {UIF_INPUT_PANEL, 4, 63, &parse_texts, &apply_texts, false},
    {UIF_PROMPT, 4, 63, &parse_texts, &apply_texts, false},
    {UIF_INPUT_PANEL, 6, 47, nullptr, nullptr, false},
    {UIF_PROMPT, 6, 63, nullptr, nullptr, false},
    {UIF_CLIENT, 1, 63, nullptr, &apply_client, false},
    {UIF_POPUP, 1, 47, nullptr, nullptr, false},
    {UIF_MAIN, 1, 47, nullptr, nullptr, false},
    {UIF_OPTION_BUTTON, 1, 47, nullptr, nullptr, false},
    {UIF_OPTION_BUTTON, 5, 63, &parse_option, &apply_value, false},
    {UIF_INPUT_TABLE, 4, 63, nullptr, nullptr, true},
    {UIF_INPUT_TABLE, 3, 63, nullptr, nullptr, true},
    {UIF_INPUT_TABLE, 1, 63, nullptr, nullptr, true},
};
static_assert(sizeof kRows / sizeof kRows[0] == 28, "the first-version table has 28 rows");

const Row* find_row(int32_t class_id, int32_t reason) {
  for (const Row& row : kRows) {
    if (row.class_id == class_id && row.reason == reason) return &row;
  }
  return nullptr;
}

// The next line by its kind: the first character, 0 at the end, -1 on an
// error (a line of no valid kind included).
int read_kind(std::string* line) {
  // Lines starting with '!' are skipped and '$' directives are carried out here, so both may stand
  // anywhere, even between the items of one action.
  for (;;) {
    int got = _uif_trail_in_read(line);
    if (got == 0) return 0;
    if (got < 0) return -1;
    // An empty line has no first character and so falls through to -1, the same as an unknown one.
    char first = line->empty() ? 0 : (*line)[0];
    if (first == '!') continue;
    if (first == '$') {
      _uif_trail_directive(*line);
      continue;
    }
    if (first == '#' || first == '{' || first == ' ' || first == '}' || first == '@') return first;
    return -1;
  }
}

// Reads one quoted name, in which a doubled quote stands for one: "a""b" gives a"b. The caller's
// pointer moves only on success, to just behind the closing quote, so that the next name or the
// numbers can be read from there.
int quoted(const char** p, std::string* out) {
  const char* s = *p;
  while (*s == ' ' || *s == '\t') s++;
  if (*s != '"') return 0;
  s++;
  out->clear();
  for (;;) {
    if (*s == 0) return 0;
    if (*s == '"') {
      if (s[1] == '"') {
        out->push_back('"');
        s += 2;
        continue;
      }
      s++;
      break;
    }
    out->push_back(*s++);
    // A name of 31 ordinary characters passes; the 32nd makes the line invalid.
    if (out->size() > kNameMax) return 0;
  }
  *p = s;
  return 1;
}

int parse_item(const std::string& line, Action* a) {
  int first = 0;
  int second = 0;
  int third = 0;
  int used = 0;
  // %n is not counted in the result, so 3 means that all numbers were read and used marks where
  // the rest begins. The line " 2,5 1 %abc" gives 2, 5, 1 and the text abc.
  if (std::sscanf(line.c_str(), " %d,%d %d%n", &first, &second, &third, &used) != 3) return 0;
  const char* rest = line.c_str() + used;
  while (*rest == ' ' || *rest == '\t') rest++;
  bool has = false;
  std::u16string text;
  if (*rest == '%') {
    has = true;
    // Everything after the '%' is text, blanks included. A bare '%' is an empty text, which
    // differs from no text: that one reaches the parsers as null.
    text = _uif_trail_wide(rest + 1);
  } else if (*rest != 0) {
    return 0;
  }
  a->items.push_back(uifTrailV1Item{first, second, third, nullptr});
  a->texts.push_back(text);
  a->has_text.push_back(has);
  return 1;
}

// 1 read, 0 the end of the trail, -1 an error.
int read_action(Action* a) {
  *a = Action{};
  std::string line;
  int kind = read_kind(&line);
  if (kind == 0) return 0;
  if (kind != '#') return -1;
  // Noted before the header is taken apart, so an error in the names or numbers is reported with
  // this line.
  st().action_line = _uif_trail_in_line();
  const char* p = line.c_str() + 1;
  if (!quoted(&p, &a->device) || !quoted(&p, &a->component)) return -1;
  int numbers[5];
  if (std::sscanf(p, " %d %d %d %d %d", &numbers[0], &numbers[1], &numbers[2], &numbers[3],
                  &numbers[4]) != 5) {
    return -1;
  }
  a->class_id = numbers[0];
  a->reason = numbers[1];
  a->third = numbers[2];
  a->row = numbers[3];
  a->column = numbers[4];
  kind = read_kind(&line);
  // A header at the very end of the trail is a complete action; the next step meets the end again.
  if (kind == 0) return 1;
  if (kind < 0) return -1;
  if (kind != '{') {
    // No brace follows, so this line belongs to the next action and goes back for the next step.
    _uif_trail_in_push(line);
    return 1;
  }
  for (;;) {
    kind = read_kind(&line);
    if (kind == ' ') {
      if (!parse_item(line, a)) return -1;
      continue;
    }
    // The end of the trail closes an open item list just as a '}' does.
    if (kind == 0) break;
    if (kind != '}') return -1;
    break;
  }
  // The pointers are set only now, because adding to texts while reading could have moved the
  // strings.
  for (size_t i = 0; i < a->items.size(); i++) {
    a->items[i].text = a->has_text[i] ? a->texts[i].data() : nullptr;
  }
  return 1;
}

const char* action_name(uifComponent* c, int32_t reason) {
  // A device itself is shown as "Focus" whatever the reason is.
  if (c != nullptr && (c->device == nullptr || c->device == c)) return "Focus";
  switch (reason) {
    case 1: return "Pick";
    case 5: return "Option Pick";
    case 6: return "<CR>";
    case 3: return "Select";
    case 4: return "Modify";
    default: return "";
  }
}

void progress(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  _uif_vprint_diagnostic(UIF_DIAG_PLAIN, format, arguments);
  va_end(arguments);
}

}  // namespace

void _uif_trail_v1_attach(FILE* stream, int32_t next_line) {
  // The same stream keeps its counter and any pushed-back line; attaching it again would lose
  // both.
  if (stream != _uif_trail_in_stream()) _uif_trail_in_attach(stream, next_line);
  st().on = true;
  st().error = 0;
}

// The action line outlives the stream in the state, so the closed case has to be taken from the
// input.
int32_t _uif_trail_v1_line() { return _uif_trail_in_line() < 0 ? -1 : st().action_line; }

int _uif_trail_v1_mark_error() {
  st().error = 1;
  return 1;
}

int _uif_trail_v1_has_row(int32_t class_id, int32_t reason) {
  const Row* row = find_row(class_id, reason);
  if (row == nullptr) return 0;
  return row->ext ? _uif_ext_trail_v1_row(class_id, reason) != nullptr : 1;
}

void _uif_trail_v1_reset() {
  st() = State{};
  free_texts();
  free_list();
  s_option = uifOptionSelection{-1, nullptr};
}

int _uif_trail_v1_step() {
  State& s = st();
  Action& a = s.action;
  int32_t code = 0;
  uifComponent* c = nullptr;
  void* data = nullptr;
  uifTrailV1Apply apply = nullptr;
  // An error marked before the step ends it without reading, so the action is not lost: the flags
  // are cleared below and the next step reads it.
  if (s.error || _uif_trail_step_error()) {
    code = UIF_STEP_STARTUP_ERROR;
  } else {
    int got = read_action(&a);
    code = got == 0 ? UIF_STEP_END : got < 0 ? UIF_STEP_READ_ERROR : 0;
  }
  if (code == 0) {
    c = _uif_find_component(a.device.c_str(), a.component.c_str(), UIF_SPACE_LIVE);
    // The row is looked up with the live component's class, not the number in the trail. The two
    // are compared afterwards, so a pair without a row gives INVALID even when the classes differ
    // as well.
    const Row* row = c != nullptr ? find_row(c->class_id, a.reason) : nullptr;
    const uifTrailV1Row* ext = nullptr;
    if (row != nullptr && row->ext) ext = _uif_ext_trail_v1_row(c->class_id, a.reason);
    if (c == nullptr) {
      code = UIF_STEP_NO_COMPONENT;
    } else if (row == nullptr || (row->ext && ext == nullptr)) {
      code = UIF_STEP_INVALID;
    } else if (a.class_id != c->class_id) {
      code = UIF_STEP_WRONG_CLASS;
    } else {
      // An extension row with code 0 takes over the table's code.
      code = ext != nullptr && ext->code != 0 ? ext->code : row->code;
      uifTrailV1Parser parse = ext != nullptr ? ext->parse : row->parse;
      apply = ext != nullptr ? ext->apply : row->apply;
      if (c->class_id == UIF_INPUT_TABLE && a.reason == UIF_REASON_MODIFY && a.items.empty()) {
        code = UIF_STEP_DATA_ERROR;
      } else if (code != UIF_STEP_LOOKUP && parse != nullptr &&
                 !parse(a.items.data(), static_cast<int32_t>(a.items.size()), &data)) {
        code = UIF_STEP_DATA_ERROR;
      }
    }
  }
  if (c != nullptr) {
    progress("%d:: \"%s\"@\"%s\" %s\n", s.action_line, a.component.c_str(), a.device.c_str(),
             action_name(c, a.reason));
  }
  bool acts = code > 15 && (code & (UIF_STEP_APPLY_BIT | UIF_STEP_DISPATCH_BIT));
  if (acts) {
    uifComponent* popup = _uif_trail_blocking_popup();
    bool own = c->device == nullptr || c->device == c;
    // A blocking popup stops actions on other devices. Components of the popup itself and actions
    // on a device as such still go through.
    if (popup != nullptr && !own && popup != c->device) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "uif trail file : Action blocked by %s",
                            popup->name != nullptr ? popup->name : "");
      code = UIF_STEP_BLOCKED;
    }
  }
  if (code > 15 && (code & UIF_STEP_APPLY_BIT) && apply != nullptr) {
    // The answer of the apply step is not used; only an error marked while it runs changes the
    // code.
    apply(c, a.row, a.column, data);
    if (s.error) code = UIF_STEP_UPDATE_ERROR;
  }
  if (code > 15 && (code & UIF_STEP_DISPATCH_BIT)) {
    if (c->class_id == UIF_INPUT_TABLE && a.reason == UIF_REASON_MODIFY) {
      // The table's modify callbacks get a list of changed cells, as the
      // control gives it: here the list of the one cell.
      if (s_cells == nullptr) s_cells = static_cast<uifCellPos*>(xar_alloc(0, sizeof(uifCellPos), 4));
      // The array is reused between steps, so the cell of the previous action is dropped first.
      XAR_RESIZE(&s_cells, 0);
      // The cell is given column first and counted from 1: row 0, column 2 becomes {3, 1}.
      uifCellPos cell{a.column + 1, a.row + 1};
      XAR_APPEND(&s_cells, 1, &cell);
      data = s_cells;
    }
    _uif_dispatch_event(c, a.reason, data);
    if (s.error) code = UIF_STEP_CALLBACK_ERROR;
  }
  // Playback is switched off and the stream closed before the judgement, which still gets the last
  // action's line from the state.
  if (code == UIF_STEP_END) {
    progress("uif trail file : End of file");
    _uif_set_trail_mode(0);
    _uif_trail_in_close();
    _uif_set_step_mode(0);
  }
  int oos = _uif_trail_judge(code, a.component.c_str(), a.device.c_str(), s.action_line, 1,
                             a.reason);
  // Cleared only after the judgement, so that one error affects one step.
  s.error = 0;
  _uif_trail_clear_step_error();
  return oos;
}
