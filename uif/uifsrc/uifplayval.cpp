// Resolving a trail action: the live component, the reason from the
// keyword, the 35-row playback table, its value parsers and apply steps.
#include "uif/uifsrc/uifplayval.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "foundation/getmem.h"
#include "foundation/strutil.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifseam.h"
#include "uif/uifsrc/uiftext.h"
#include "uif/uifsrc/uiftrail.h"
#include "uif/uifsrc/uiftrailfmt.h"
#include "uif/uifsrc/uiftrailin.h"
#include "uif/uifsrc/uifvalue.h"
#include "uif/uifsrc/uifwindow.h"

namespace {

constexpr int32_t UIF_ATTR_ACTIVATE_CLIENT = 4103;

using Parser = int (*)(const ZelWchar* const* lines, int32_t n, void** data);

// One line of the playback table, found by class and reason. A null parse leaves the call data as
// the keyword set it, and a null apply is handed on as null. With ext set, parse and apply here
// are null and the record from _uif_ext_trail_row supplies them.
struct Row {
  int32_t class_id;
  int32_t reason;
  // The number carries UIF_STEP_APPLY_BIT (16) and UIF_STEP_DISPATCH_BIT (32) on top of 15: 15 has
  // neither bit, 31 is 15 + 16, 47 is 15 + 32, and 63 is 15 + 16 + 32.
  int32_t code;
  Parser parse;
  uifPlayApply apply;
  bool ext;  // parser and apply step come from the class's record
};

// Call data records, one per kind, reused from step to step.
uifScrollbarData s_scroll;
// Owns its two arrays but not the strings that names points at. The pointer a parse hands out is
// good until the next list parse, which begins with free_list.
uifListSelection s_list;
ZelWchar** s_texts = nullptr;
uifOptionSelection s_option;
std::u16string s_option_name;  // the choice's name; the OptionButton may repoint the record
uifGraphicsEvent s_graphics;
std::u16string s_graphics_text;
// The state, 0 or 1, that a toggle is to take. It is static because the call data points at it
// after _uif_trail_resolve has returned.
int32_t s_state = 0;

// Releases the copied strings before the array that holds their pointers. With s_texts null it
// does nothing, so a parse can call it first and again on a bad line.
void free_texts() {
  int32_t n = s_texts != nullptr ? XAR_COUNT(&s_texts) : 0;
  for (int32_t i = 0; i < n; i++) rlsmem(s_texts[i]);
  if (s_texts != nullptr) XAR_FREE(&s_texts);
  s_texts = nullptr;
}

// The names of a selection live here: a List may put its own entries'
// names into the record it is given, so the record's array owns nothing.
std::vector<std::u16string> s_list_names;

// Frees the names array without touching the strings it points at. Resetting the record clears its
// array pointers and its count, so a second call finds nothing to free and the next parse counts
// from the start.
void free_list() {
  if (s_list.names != nullptr) XAR_FREE(&s_list.names);
  s_list_names.clear();
  if (s_list.positions != nullptr) XAR_FREE(&s_list.positions);
  s_list = uifListSelection{};
}

ZelWchar* copy_of(const std::u16string& text) { return _uif_dup_wstring(text.c_str()); }

bool tokens_of(const ZelWchar* line, std::vector<uifTrailToken>* tokens) {
  return _uif_trail_tokens(line, tokens) != 0;
}

// --- apply steps ---

int modify_one(uifComponent* c, int32_t id, intptr_t value) {
  uifAttribute a{id, value, 0};
  return _uif_component_modify(c, &a, 1);
}

int apply_push(uifComponent* c, void*) {
  _uif_trail_open_menus(c);
  // A command or macro reached by its shortcut key has no button on the
  // screen whose press could run the callbacks: they run as the key's
  // accelerator runs them.
  const uifTrailLinks* links = _uif_trail_links();
  // A command, a macro, or a component without a live widget handle goes this way. The step then
  // counts as applied, since the dispatch result is not looked at, while the path below returns
  // the result of the modify.
  if (links->in_command_or_macro(c) || c->widget == nullptr || c->widget->handle == nullptr) {
    _uif_dispatch_event(c, UIF_REASON_ACTIVATE, nullptr);
    return 1;
  }
  return modify_one(c, UIF_ATTR_ACTIVATE, 1);
}

// Presses and then releases the cascade. The second modify stands on the left of && so that it
// runs even when the first one failed, and the step succeeds when both did.
int apply_cascade(uifComponent* c, void*) {
  _uif_trail_open_menus(c);
  int ok = modify_one(c, UIF_ATTR_ACTIVATE, 1);
  return modify_one(c, UIF_ATTR_ACTIVATE, 0) && ok;
}

// The data is the address of s_state, filled by _uif_trail_resolve from the on, off or pick
// keyword. Null data means state 0.
int apply_toggle(uifComponent* c, void* data) {
  _uif_trail_open_menus(c);
  return _uif_toggle_apply(c, data != nullptr ? *static_cast<int32_t*>(data) : 0);
}

int apply_scroll(uifComponent* c, void* data) {
  auto* s = static_cast<uifScrollbarData*>(data);
  uifAttribute a[2] = {{UIF_ATTR_SCROLL_ACTION, s->action, 0},
                       {UIF_ATTR_SCROLL_PLAYBACK, s->value, 0}};
  return _uif_component_modify(c, a, 2);
}

// Serves both the List and the OptionButton rows: the address of s_list or s_option travels as the
// attribute's value, so the receiving class has to read it as its own record type.
int apply_typed_value(uifComponent* c, void* data) {
  return modify_one(c, UIF_ATTR_TYPED_VALUE, reinterpret_cast<intptr_t>(data));
}

// Takes the line count from the xarray itself, with null giving 0 lines. A component without a
// device serves as its own device name. uif_manage_text reports success as 0, which is turned
// round into the 1 that apply steps return.
int apply_text(uifComponent* c, void* data) {
  auto* texts = static_cast<ZelWchar**>(data);
  int32_t n = texts != nullptr ? XAR_COUNT(&texts) : 0;
  const char* device = c->device != nullptr ? c->device->name : c->name;
  // The lines stay the call data of the dispatch; the next parse frees them.
  return uif_manage_text(device, c->name, 1, n, texts, nullptr, 0) == 0;
}

// The window becomes the current one even when the modify failed; the returned value speaks for
// the modify alone.
int apply_client(uifComponent* c, void*) {
  int ok = modify_one(c, UIF_ATTR_ACTIVATE_CLIENT, 1);
  _uif_set_current_window(c);
  return ok;
}

// --- value parsers ---

// The playback table, in its own order.
const Row kRows[] = {
    {UIF_PUSH_BUTTON, UIF_REASON_ACTIVATE, 31, nullptr, &apply_push, false},
    {UIF_PUSH_BUTTON, UIF_REASON_PRESS, 15, nullptr, nullptr, false},
    {UIF_PUSH_BUTTON, UIF_REASON_RELEASE, 15, nullptr, nullptr, false},
    {UIF_SCROLLBAR, UIF_REASON_ACTIVATE, 63, &_uif_trail_parse_scroll, &apply_scroll, false},
    {UIF_CASCADE_BUTTON, UIF_REASON_ACTIVATE, 31, nullptr, &apply_cascade, false},
    {UIF_CHECK_BUTTON, UIF_REASON_ACTIVATE, 63, nullptr, &apply_toggle, false},
    {UIF_RADIO_BUTTON, UIF_REASON_ACTIVATE, 63, nullptr, &apply_toggle, false},
    {UIF_TOGGLE_BUTTON, UIF_REASON_ACTIVATE, 63, nullptr, &apply_toggle, false},
    {UIF_POPUP_BUTTON, UIF_REASON_ACTIVATE, 47, nullptr, nullptr, false},
    {UIF_POPUP_BUTTON, UIF_REASON_PRESS, 15, nullptr, nullptr, false},
    {UIF_POPUP_BUTTON, UIF_REASON_RELEASE, 15, nullptr, nullptr, false},
    {UIF_LIST, UIF_REASON_SELECT, 63, &_uif_trail_parse_list, &apply_typed_value, false},
    {UIF_LIST, UIF_REASON_ACTIVATE, 63, &_uif_trail_parse_list, &apply_typed_value, false},
    {UIF_TEXT_AREA, UIF_REASON_MODIFY, 63, &_uif_trail_parse_text, &apply_text, false},
    {UIF_INPUT_PANEL, UIF_REASON_MODIFY, 63, &_uif_trail_parse_text, &apply_text, false},
    {UIF_PROMPT, UIF_REASON_MODIFY, 63, &_uif_trail_parse_text, &apply_text, false},
    {UIF_INPUT_PANEL, UIF_REASON_CR, 47, nullptr, nullptr, false},
    {UIF_PROMPT, UIF_REASON_CR, 63, nullptr, nullptr, false},
    {UIF_CLIENT, UIF_REASON_ACTIVATE, 63, nullptr, &apply_client, false},
    {UIF_POPUP, UIF_REASON_ACTIVATE, 47, nullptr, nullptr, false},
    {UIF_MAIN, UIF_REASON_ACTIVATE, 47, nullptr, nullptr, false},
    {UIF_OPTION_BUTTON, UIF_REASON_ACTIVATE, 47, nullptr, nullptr, false},
    {UIF_OPTION_BUTTON, UIF_REASON_OPTION, 63, &_uif_trail_parse_option, &apply_typed_value,
     false},
    {UIF_INPUT_TABLE, UIF_REASON_MODIFY, 63, nullptr, nullptr, true},
    {UIF_INPUT_TABLE, UIF_REASON_SELECT, 63, nullptr, nullptr, true},
    {UIF_INPUT_TABLE, UIF_REASON_ACTIVATE, 63, nullptr, nullptr, true},
    {UIF_INPUT_TABLE, UIF_REASON_EDIT, 31, nullptr, nullptr, true},
    {UIF_INPUT_TABLE, UIF_REASON_NAVIGATE, 31, nullptr, nullptr, true},
    {UIF_INPUT_TABLE, UIF_REASON_BEGIN_EDIT, 63, nullptr, nullptr, true},
    {UIF_GRAPHICS, UIF_REASON_GRAPHICS_INPUT, 47, &_uif_trail_parse_graphics_input, nullptr,
     false},
    {UIF_GRAPHICS, UIF_REASON_GRAPHICS_TEXT, 47, &_uif_trail_parse_graphics_text, nullptr, false},
    {UIF_TREE, UIF_REASON_ACTIVATE, 63, nullptr, nullptr, true},
    {UIF_TREE, UIF_REASON_SELECT, 63, nullptr, nullptr, true},
    {UIF_GRAPH, UIF_REASON_ACTIVATE, 63, nullptr, nullptr, true},
    {UIF_GRAPH, UIF_REASON_SELECT, 63, nullptr, nullptr, true},
};
static_assert(sizeof kRows / sizeof kRows[0] == 35, "the playback table has 35 rows");

// Takes the first match, so a second row for the same class and reason would have no effect. The
// result points into the static table and needs no freeing.
const Row* find_row(int32_t class_id, int32_t reason) {
  for (const Row& row : kRows) {
    if (row.class_id == class_id && row.reason == reason) return &row;
  }
  return nullptr;
}

bool is_device(uifComponent* c) { return c->device == nullptr || c->device == c; }

// The attribute's value is the address the answer is written to. Starting from 0 means an
// unanswered inquiry reads as off, and folding other values to 1 lets the caller flip the state
// with 1 - present_state.
int32_t present_state(uifComponent* c) {
  intptr_t state = 0;
  uifAttribute a{UIF_ATTR_SET_STATE, reinterpret_cast<intptr_t>(&state), 0};
  _uif_component_inquire(c, &a, 1);
  return state != 0 ? 1 : 0;
}

// A menu item whose Alias is the name, ignoring case.
uifComponent* menu_item_by_alias(uifComponent* menu, const char* name) {
  uifComponent** children = nullptr;
  int32_t n = _uif_get_children(menu, &children);
  for (int32_t i = 0; i < n; i++) {
    uifComponent* item = children[i];
    if (item->alias != nullptr && zel_stricmp(item->alias, name) == 0) return item;
    // The alias may also stand in the attribute list, as wide text; the last such entry counts,
    // narrowed before the comparison.
    intptr_t alias = 0;
    if (_uif_attr_list_last(&item->attributes, UIF_ATTR_ALIAS, &alias) && alias != 0 &&
        zel_stricmp(_uif_trail_narrow(reinterpret_cast<const ZelWchar*>(alias)).c_str(), name) ==
            0) {
      return item;
    }
  }
  return nullptr;
}

// The component an action names, or a step code.
int32_t find_component(const uifTrailAction* action, const char* keyword, uifComponent** out) {
  const char* device = action->device.c_str();
  // An action without a component name means the device itself, so the lookup below is made with
  // the device name twice.
  const char* component = action->component.empty() ? device : action->component.c_str();
  uifComponent* main = _uif_seam_main_device();
  const uifTrailLinks* links = _uif_trail_links();
  std::string menubar;
  // A pick on the main device that names some other component is looked up in the loaded menu bar
  // instead. The string menubar is declared outside this block because device points into it until
  // the end of the function.
  if (std::strcmp(keyword, "pick") == 0 && main != nullptr && main->name != nullptr &&
      zel_stricmp(device, main->name) == 0 && zel_stricmp(component, device) != 0 &&
      links->loaded_menubar != nullptr) {
    uifComponent* bar = links->loaded_menubar();
    if (bar != nullptr && bar->name != nullptr) {
      menubar = bar->name;
      device = menubar.c_str();
    }
  }
  uifComponent* c = _uif_find_component(device, component, UIF_SPACE_LIVE);
  if (c == nullptr) {
    // Second chance for menus: when the device is a live Menu, the name may be an item's alias
    // instead of its component name.
    uifComponent* d = _uif_db_find(UIF_SPACE_LIVE, device);
    if (d != nullptr && d->class_id == UIF_MENU) c = menu_item_by_alias(d, component);
  }
  if (c == nullptr) return UIF_STEP_NO_COMPONENT;
  *out = c;
  // The component has already been handed out here, so the caller can name it although the step
  // fails. UIF_STEP_INACTIVE is 16, the same value as UIF_STEP_APPLY_BIT, so failure codes have to
  // be told apart before the bits are tested.
  if (!c->sensitive || !c->shown_in_window) return UIF_STEP_INACTIVE;
  return 0;
}

}  // namespace

// Reads the first line as an integer followed by a string token; further tokens and lines are
// ignored. s_scroll is written after both checks, so a refused line leaves the earlier record as
// it was.
int _uif_trail_parse_scroll(const ZelWchar* const* lines, int32_t n, void** data) {
  if (n < 1) return 0;
  std::vector<uifTrailToken> t;
  if (!tokens_of(lines[0], &t) || t.size() < 2 || !t[1].string) return 0;
  int32_t value = 0;
  if (!_uif_trail_token_int(t[0], &value)) return 0;
  s_scroll.value = value;
  s_scroll.action = _uif_trail_scroll_code(_uif_trail_narrow(t[1].text).c_str());
  *data = &s_scroll;
  return 1;
}

// Each line is a position with a name, or a name alone, which gets position 0; configured version
// 2 insists on the position. No lines at all give an empty selection and success. A bad line
// returns 0 with the record part filled, and the next free_list clears it.
int _uif_trail_parse_list(const ZelWchar* const* lines, int32_t n, void** data) {
  free_list();
  s_list.names = static_cast<ZelWchar**>(xar_alloc(0, sizeof(ZelWchar*), 8));
  s_list.positions = static_cast<int32_t*>(xar_alloc(0, sizeof(int32_t), 8));
  bool by_position_only = _uif_trail_configured_version() == 2;
  // The reserve keeps the pointers taken below valid. Growing the vector would move its strings,
  // and a short string keeps its characters inside the string object, so data() of the earlier
  // names would change.
  s_list_names.reserve(static_cast<size_t>(n > 0 ? n : 0));
  for (int32_t i = 0; i < n; i++) {
    std::vector<uifTrailToken> t;
    if (!tokens_of(lines[i], &t) || t.empty()) return 0;
    int32_t position = 0;
    const uifTrailToken* name = nullptr;
    if (t.size() >= 2 && _uif_trail_token_int(t[0], &position) && t[1].string) {
      name = &t[1];
    } else if (!by_position_only && t[0].string && (t.size() == 1 || t[1].string)) {
      name = &t[0];
      // Set again because the number test above may have written to it before the line turned out
      // to be a name alone.
      position = 0;
    } else {
      return 0;
    }
    s_list_names.push_back(name->text);
    ZelWchar* held = s_list_names.back().data();
    XAR_APPEND(&s_list.names, 1, &held);
    XAR_APPEND(&s_list.positions, 1, &position);
    s_list.count++;
  }
  *data = &s_list;
  return 1;
}

// Wants exactly one string token on each line. One bad line drops the whole set, and an empty
// action fails after the previous texts have been freed.
int _uif_trail_parse_text(const ZelWchar* const* lines, int32_t n, void** data) {
  free_texts();
  if (n < 1) return 0;
  s_texts = static_cast<ZelWchar**>(xar_alloc(0, sizeof(ZelWchar*), 8));
  for (int32_t i = 0; i < n; i++) {
    std::vector<uifTrailToken> t;
    if (!tokens_of(lines[i], &t) || t.size() != 1 || !t[0].string) {
      free_texts();
      return 0;
    }
    ZelWchar* copy = copy_of(t[0].text);
    // Appending may move the array, which is why the call data is taken from s_texts after the
    // loop and not before it.
    XAR_APPEND(&s_texts, 1, &copy);
  }
  *data = s_texts;
  return 1;
}

int _uif_trail_parse_option(const ZelWchar* const* lines, int32_t n, void** data) {
  // Index -1 with a null name stands for no choice. An action whose line count is not 1 succeeds
  // with this record; a single line must parse.
  s_option = uifOptionSelection{-1, nullptr};
  *data = &s_option;
  if (n != 1) return 1;
  std::vector<uifTrailToken> t;
  if (!tokens_of(lines[0], &t) || t.empty()) return 0;
  int32_t index = 0;
  if (t.size() >= 2 && _uif_trail_token_int(t[0], &index) && t[1].string) {
    s_option.index = index;
    s_option_name = t[1].text;
    s_option.name = s_option_name.data();
  } else if (_uif_trail_configured_version() != 2 && t[0].string &&
             (t.size() == 1 || t[1].string)) {
    s_option.index = 0;
    s_option_name = t[0].text;
    s_option.name = s_option_name.data();
  } else {
    return 0;
  }
  return 1;
}

// Word order: the kind, a press or release word for buttons and keys, an optional modifier word,
// x, y, and for keys a key code. For example "L Release +Shift+Ctrl 0.25 0.5" gives button 1,
// UIF_GEV_RELEASE, modifiers 8 + 16 = 24 and the point 0.25, 0.5.
int _uif_trail_parse_graphics_input(const ZelWchar* const* lines, int32_t n, void** data) {
  if (n < 1) return 0;
  std::vector<uifTrailToken> t;
  // Words here are names, so the plain split is used.
  std::u16string line = lines[0];
  std::vector<std::u16string> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == u' ' || line[at] == u'\t' || line[at] == u'\n')) at++;
    size_t start = at;
    while (at < line.size() && line[at] != u' ' && line[at] != u'\t' && line[at] != u'\n') at++;
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  if (words.empty()) return 0;
  uifGraphicsEvent e{};
  size_t next = 1;
  ZelWchar first = words[0][0];
  // Looks at the first letter of the second word. Whatever else stands there counts as a press,
  // and the word is used up either way because next becomes 2.
  auto second_is_release = [&]() {
    return words.size() > 1 && words[1][0] == u'R';
  };
  if (first == u'L' || first == u'M' || first == u'R') {
    e.button = first == u'L' ? 1 : first == u'M' ? 2 : 4;
    e.kind = second_is_release() ? UIF_GEV_RELEASE : UIF_GEV_PRESS;
    next = 2;
  } else if (first == u'K') {
    e.kind = second_is_release() ? UIF_GEV_KEY_RELEASE : UIF_GEV_KEY_PRESS;
    next = 2;
  } else if (first == u'B') {
    e.kind = UIF_GEV_MOVE;
  } else if (first == u'P') {
    e.kind = UIF_GEV_POINTER;
  } else {
    return 0;
  }
  // A lone "L" is one word while next is already 2, so it stops here before words[next] is looked
  // at.
  if (next > words.size()) return 0;
  if (next < words.size() && words[next][0] == u'+') {
    const std::u16string& m = words[next];
    size_t p = 0;
    // The names are tried once each in this order, and p moves past those that match, so a trail
    // has to write them as Shift, Ctrl, CapsLock. p reaches at most m.size(), a start that compare
    // accepts.
    for (const auto& mod : {std::pair<const char16_t*, int32_t>{u"+Shift", 8},
                            {u"+Ctrl", 16},
                            {u"+CapsLock", 32}}) {
      std::u16string word = mod.first;
      if (m.compare(p, word.size(), word) == 0) {
        e.modifiers |= mod.second;
        p += word.size();
      }
    }
    next++;
  }
  double x = 0;
  double y = 0;
  uifTrailToken tx{false, next < words.size() ? words[next] : u""};
  uifTrailToken ty{false, next + 1 < words.size() ? words[next + 1] : u""};
  if (!_uif_trail_token_float(tx, &x) || !_uif_trail_token_float(ty, &y)) return 0;
  e.x = static_cast<float>(x);
  e.y = static_cast<float>(y);
  if (e.kind == UIF_GEV_KEY_PRESS || e.kind == UIF_GEV_KEY_RELEASE) {
    int32_t key = 0;
    uifTrailToken tk{false, next + 2 < words.size() ? words[next + 2] : u""};
    if (!_uif_trail_token_int(tk, &key)) return 0;
    e.key_code = static_cast<int16_t>(key);
  }
  // A recorded size of 1 makes x and y fractions of the window. _uif_trail_scale_graphics then
  // turns x 0.25 in a width of 800 into 0.25 / 1 * 800 + 0.5 = 200.5, cut to 200.
  e.width = 1;
  e.height = 1;
  s_graphics = e;
  *data = &s_graphics;
  return 1;
}

// Joins the lines without a separator, as the values keep their own line ends. The event points
// into s_graphics_text, so it holds until the next text parse, and it shares s_graphics with the
// input parser.
int _uif_trail_parse_graphics_text(const ZelWchar* const* lines, int32_t n, void** data) {
  s_graphics_text.clear();
  for (int32_t i = 0; i < n; i++) s_graphics_text += lines[i];
  s_graphics = uifGraphicsEvent{};
  s_graphics.kind = UIF_GEV_TEXT;
  s_graphics.played_text = s_graphics_text.data();
  *data = &s_graphics;
  return 1;
}

namespace {

// A recorded coordinate `at` within `recorded` pixels moved to `now` pixels,
// rounded; a trail's odd numbers (a tiny recorded size, an infinite or
// undefined value) give a point clamped to the int range, never one that
// cannot be represented.
float scaled_coordinate(float at, float recorded, intptr_t now) {
  const double value = static_cast<double>(at) / recorded * static_cast<double>(now) + 0.5;
  // Tested before the clamp, because std::clamp lets a NaN through and converting that to an
  // integer is undefined. Infinities are left to the clamp.
  if (std::isnan(value)) return 0.0f;
  const double clamped = std::clamp(value, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX));
  return static_cast<float>(static_cast<int32_t>(clamped));
}

}  // namespace

void _uif_trail_scale_graphics(uifComponent* component, void* event) {
  auto* e = static_cast<uifGraphicsEvent*>(event);
  intptr_t width = 0;
  intptr_t height = 0;
  uifAttribute a[2] = {{UIF_ATTR_PREFERRED_WIDTH, reinterpret_cast<intptr_t>(&width), 0},
                       {UIF_ATTR_PREFERRED_HEIGHT, reinterpret_cast<intptr_t>(&height), 0}};
  _uif_component_inquire(component, a, 2);
  // A recorded size of 0 leaves the coordinate alone, which avoids the division. Afterwards the
  // event carries the present size, so its point and size belong together.
  if (e->width != 0) e->x = scaled_coordinate(e->x, e->width, width);
  if (e->height != 0) e->y = scaled_coordinate(e->y, e->height, height);
  e->width = static_cast<float>(width);
  e->height = static_cast<float>(height);
}

// Climbs from the component's Menu to the cascade that opens it, then to the Menu holding that
// cascade, and so on until the device is no Menu. The cascades are collected from the inside out
// and opened in reverse, since an inner cascade sits in a menu that the outer one opens.
void _uif_trail_open_menus(uifComponent* component) {
  const uifTrailLinks* links = _uif_trail_links();
  if (component == nullptr || links->menu_cascade == nullptr) return;
  std::vector<uifComponent*> chain;
  uifComponent* menu = component->device;
  // The depth limit of 32 ends the climb if menus lead back to one another.
  for (int depth = 0; menu != nullptr && menu->class_id == UIF_MENU && depth < 32; depth++) {
    uifComponent* cascade = links->menu_cascade(menu);
    if (cascade == nullptr) break;
    chain.push_back(cascade);
    menu = cascade->device;
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) _uif_open_reference(*it);
}

int _uif_trail_has_play_row(int32_t class_id, int32_t reason) {
  const Row* row = find_row(class_id, reason);
  if (row == nullptr) return 0;
  // An ext row counts when the class's own record has an entry for the pair as well.
  return row->ext ? (_uif_ext_trail_row(class_id, reason) != nullptr) : 1;
}

// Goes from keyword to component, to reason, to table row, and then parses the values. Nothing is
// applied here: the caller gets the step code and, on success, the reason, call data and apply
// step. Once a component is found it stays in out even when a later check fails.
int32_t _uif_trail_resolve(const uifTrailAction* action, uifResolved* out) {
  *out = uifResolved{};
  const char* keyword = _uif_trail_keyword(action->keyword);
  if (keyword == nullptr) return UIF_STEP_DATA_ERROR;
  uifComponent* c = nullptr;
  if (std::strcmp(keyword, "shortcut") == 0) {
    const uifTrailLinks* links = _uif_trail_links();
    c = links->find_by_shortcut != nullptr ? links->find_by_shortcut(action->device.c_str())
                                           : nullptr;
    if (c == nullptr) return UIF_STEP_NO_SHORTCUT;
    if (c->class_id == UIF_CHECK_BUTTON) {
      // A shortcut on a CheckButton flips it: state 0 becomes "on", other values become "off".
      // Without a command_state link the state is -1, which gives "off".
      int state = links->command_state != nullptr ? links->command_state(c) : -1;
      keyword = state != 0 ? "off" : "on";
    } else {
      keyword = "pick";
    }
    out->component = c;
  } else {
    int32_t found = find_component(action, keyword, &c);
    out->component = c;
    if (found != 0) return found;
  }
  int32_t reason = 0;
  void* data = nullptr;
  int32_t k = c->class_id;
  if (std::strcmp(keyword, "focus") == 0) {
    if (!is_device(c)) return UIF_STEP_WRONG_CLASS;
    reason = UIF_REASON_ACTIVATE;
  } else if (std::strcmp(keyword, "pick") == 0 || std::strcmp(keyword, "scroll") == 0) {
    reason = UIF_REASON_ACTIVATE;
    if (k == UIF_CHECK_BUTTON) return UIF_STEP_WRONG_CLASS;
    if (k == UIF_RADIO_BUTTON || k == UIF_TOGGLE_BUTTON) {
      // RadioButton and ToggleButton picks carry no state in the trail, so the opposite of the
      // present one is used: 1 becomes 0. A CheckButton is refused above because it is recorded
      // with on or off.
      s_state = 1 - present_state(c);
      data = &s_state;
    }
  } else if (std::strcmp(keyword, "on") == 0 || std::strcmp(keyword, "off") == 0) {
    if (k != UIF_CHECK_BUTTON) return UIF_STEP_WRONG_CLASS;
    reason = UIF_REASON_ACTIVATE;
    s_state = keyword[1] == 'n' ? 1 : 0;
    data = &s_state;
  } else {
    static const struct {
      const char* word;
      int32_t reason;
    } kReasons[] = {{"CR", UIF_REASON_CR},           {"select", UIF_REASON_SELECT},
                    {"modify", UIF_REASON_MODIFY},   {"option", UIF_REASON_OPTION},
                    {"edit", UIF_REASON_EDIT},       {"input", UIF_REASON_GRAPHICS_INPUT},
                    {"ext", UIF_REASON_GRAPHICS_TEXT}, {"navigate", UIF_REASON_NAVIGATE},
                    {"beginedit", UIF_REASON_BEGIN_EDIT}};
    // Reason 0 means the word was not found, which relies on none of the listed reasons being 0.
    for (const auto& r : kReasons) {
      if (std::strcmp(keyword, r.word) == 0) reason = r.reason;
    }
    if (reason == 0) return UIF_STEP_DATA_ERROR;
  }
  const Row* row = find_row(k, reason);
  if (row == nullptr) return UIF_STEP_INVALID;
  uifPlayApply apply = row->apply;
  Parser parse = row->parse;
  int32_t code = row->code;
  uifTrailParser ext_parse = nullptr;
  if (row->ext) {
    const uifTrailRow* ext = _uif_ext_trail_row(k, reason);
    if (ext == nullptr) return UIF_STEP_INVALID;
    apply = ext->apply;
    ext_parse = ext->parse;
    code = ext->code != 0 ? ext->code : row->code;
  }
  std::vector<const ZelWchar*> lines;
  for (const std::u16string& v : action->values) lines.push_back(v.c_str());
  // With UIF_STEP_LOOKUP the values are not parsed and the call data stays as the keyword left it.
  // Otherwise a parser may replace data; the toggle rows have none, so they keep the address of
  // s_state.
  if (code != UIF_STEP_LOOKUP) {
    if (parse != nullptr && !parse(lines.data(), static_cast<int32_t>(lines.size()), &data)) {
      return UIF_STEP_DATA_ERROR;
    }
    if (ext_parse != nullptr) {
      std::vector<ZelWchar*> owned;
      // Extension parsers take non-const pointers, hence the cast, but the text still belongs to
      // the action.
      for (const std::u16string& v : action->values) owned.push_back(const_cast<ZelWchar*>(v.c_str()));
      if (!ext_parse(c, owned.data(), static_cast<int32_t>(owned.size()), &data)) {
        return UIF_STEP_DATA_ERROR;
      }
    }
  }
  if (k == UIF_GRAPHICS && reason == UIF_REASON_GRAPHICS_INPUT && data != nullptr) {
    _uif_trail_scale_graphics(c, data);
  }
  out->reason = reason;
  out->call_data = data;
  out->apply = apply;
  return code;
}
