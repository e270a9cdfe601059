// The List and OptionButton classes' core side: entries with names and
// labels, and the checks of every selection the application or a replayed
// trail asks for.
#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifclasses.h"
#include "uif/uifsrc/uifclpriv.h"
#include "uif/uifsrc/uifclseam.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifmode.h"
#include "uif/uifsrc/uiftext.h"
#include "uif/uifsrc/uifvalue.h"

namespace {

// Longest name or label in characters; the copies below ask for one more for the terminator.
constexpr int32_t kNameMax = 1024;

// Gives the current backend table, or a table of null entries when there is none, so callers need
// to test just the entry they use. The backend is asked for on each call, so a change takes effect
// at once.
const uifBackend& be() {
  static const uifBackend none{};
  const uifBackend* b = _uif_backend();
  return b != nullptr ? *b : none;
}

// Attributes may carry the inherit bit in their identifier; it has to go before an identifier is
// compared with the constants.
int32_t id_of(const uifAttribute& a) { return a.id & ~UIF_INHERIT_BIT; }
const ZelWchar* text_of(intptr_t value) { return reinterpret_cast<const ZelWchar*>(value); }
template <typename T>
int32_t count_of(T* const* list) {
  // Takes the address of the list pointer, as XAR_COUNT does, and treats a list not yet created as
  // empty.
  return list != nullptr && *list != nullptr ? XAR_COUNT(list) : 0;
}
const char* shown(const char* name) { return name != nullptr ? name : "(null)"; }
const char* device_name(uifComponent* c) {
  return c->device != nullptr ? shown(c->device->name) : "(null)";
}
bool playing() { return _uif_get_trail_mode() != 0; }

// Releases the texts as well as the array, so the list must own its texts. Borrowed lists, such as
// the one in _uif_list_select_names, need XAR_FREE alone.
void free_texts(ZelWchar*** list) {
  for (int32_t i = 0; i < count_of(list); i++) rlsmem((*list)[i]);
  if (*list != nullptr) XAR_FREE(list);
}

// Takes over the text in either case: the list holds it, or it is released when the append fails.
// Callers must not release it afterwards.
void append_text(ZelWchar*** list, ZelWchar* text) {
  if (xar_alloc_or_append(list, 1, sizeof text, 8, &text) == nullptr) rlsmem(text);
}

// ---- List ----

// Texts given in one create or modify, before they become entries.
struct ListInput {
  // Borrowed pointers into the caller's attributes; set_entries makes the copies that last.
  std::vector<const ZelWchar*> names;
  // May be shorter than names or hold nulls; the name then serves as the label.
  std::vector<const ZelWchar*> labels;
  // Tells "entries were given, perhaps none" from "no entries mentioned": the first replaces the
  // content even with an empty list, the second leaves it alone.
  bool entries = false;
  // When set, the new entries go behind the existing ones.
  bool append = false;
};

// Reads a flat list of name, label, name, label and replaces what an earlier attribute collected.
// Five texts are reported as an error and give two pairs.
void take_pairs(ListInput* in, intptr_t value, const char* error) {
  auto* list = reinterpret_cast<ZelWchar**>(value);
  int32_t n = count_of(&list);
  if (n % 2 != 0) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "%s", error);
    n--;  // the last text has no partner
  }
  in->names.clear();
  in->labels.clear();
  for (int32_t i = 0; i + 1 < n; i += 2) {
    in->names.push_back(list[i]);
    in->labels.push_back(list[i + 1]);
  }
  in->entries = true;
}

// Also empties the labels, so labels for these names have to be added after this call, as
// list_modify does. A null array counts as an empty list of entries.
void take_names(ListInput* in, const ZelWchar* const* names, int32_t n) {
  in->names.clear();
  in->labels.clear();
  for (int32_t i = 0; names != nullptr && i < n; i++) in->names.push_back(names[i]);
  in->entries = true;
}

// Turns the collected texts into entries owned by the list. Names and labels are appended in step,
// so one index serves both.
void set_entries(uifComponent* c, uifListData* d, const ListInput& in) {
  if (!in.append) {
    free_texts(&d->names);
    free_texts(&d->labels);
  }
  for (size_t i = 0; i < in.names.size(); i++) {
    const ZelWchar* label = i < in.labels.size() && in.labels[i] != nullptr ? in.labels[i]
                                                                           : in.names[i];
    append_text(&d->names, _uif_safe_wstring_copy(in.names[i], kNameMax + 1, 1));
    ZelWchar* cut = _uif_safe_wstring_copy(label, kNameMax + 1, 1);
    // This makes a second copy for the component, which goes into the list; the intermediate one
    // is released below. The name is stored without this step, since it is what selections are
    // compared with.
    append_text(&d->labels, _uif_component_text_copy(c, cut, 1, 0));
    rlsmem(cut);
  }
  // Counted from the list and not from the input, so that entries kept by an append are included.
  d->count = count_of(&d->names);
}

// The comparison is exact and the first match wins, so a second entry of the same name cannot be
// reached by name. A null or unknown name gives -1.
int32_t entry_position(const uifListData* d, const ZelWchar* name) {
  for (int32_t i = 0; name != nullptr && i < d->count; i++) {
    if (d->names[i] != nullptr && zel_wstrcmp(d->names[i], name) == 0) return i;
  }
  return -1;
}

// Hands the full set of chosen positions to the backend; an empty vector goes out with count 0.
// Without a backend entry the answer is 0.
int set_positions(uifListData* d, const std::vector<int32_t>& positions) {
  if (be().NtListSetSelections == nullptr) return 0;
  return be().NtListSetSelections(d, positions.data(), static_cast<int32_t>(positions.size()));
}

// Checks a requested selection against the entries and passes on the positions that hold. Bad
// entries are reported and left out, but the result is the backend's answer for the rest. In
// playback the messages are of the trail error kind.
int apply_selection(uifListData* d, uifListSelection* s, bool playback) {
  int32_t list_kind = playback ? UIF_DIAG_TRAIL_ERROR : UIF_DIAG_ERROR;
  int32_t entry_kind = playback ? UIF_DIAG_TRAIL_ERROR : UIF_DIAG_WARNING;
  int32_t n = s->count;
  int32_t names = count_of(&s->names), held = count_of(&s->positions);
  std::vector<int32_t> chosen;
  // Either list may carry the selection, but it has to cover the full count. With a count of 3,
  // two names and no positions, the request is reported and an empty selection is set.
  if (n > 0 && names < n && held < n) {
    _uif_print_diagnostic(list_kind, "List selections: NULL selection list");
    return set_positions(d, chosen);
  }
  int32_t first = 0;
  // Policies 0 and 4 allow one entry. Of several requested ones the last is kept: with a count of
  // 3 the loop below starts at index 2.
  if (n >= 2 && (d->policy == 0 || d->policy == 4)) {
    _uif_print_diagnostic(list_kind, "List selections: Too many selections");
    first = n - 1;
  }
  // Old trails recorded positions; a record that holds none (the
  // application's own call during playback) still goes by name.
  bool by_position = playing() && _uif_played_trail_version() <= 2 && held >= n;
  for (int32_t i = first; i < n; i++) {
    int32_t position = -1;
    const ZelWchar* name = i < names ? s->names[i] : nullptr;
    if (by_position) {
      position = i < held ? s->positions[i] : -1;
      if (position < 0 || position >= d->count) {
        _uif_print_diagnostic(entry_kind, "List selections: Invalid selection (%ws)",
                              name != nullptr ? name : u"");
        continue;
      }
      // The record is brought in line with the entry that the position found. The pointer belongs
      // to the list, so it must not be released through the record and ends with the entry.
      if (i < names) s->names[i] = d->names[position];
      name = d->names[position];
    } else {
      // A missing name is passed over without a message.
      if (name == nullptr) continue;
      position = entry_position(d, name);
      if (position < 0) {
        _uif_print_diagnostic(entry_kind, "List selections: Invalid selection (%ws)", name);
        continue;
      }
      // In playback the record also gets the position found by name, provided it has room for one.
      if (playback && i < held) s->positions[i] = position;
    }
    bool taken = false;
    // The first occurrence is kept: asking for "a", "b", "a" selects the entries of "a" and "b"
    // and reports the third.
    for (int32_t p : chosen) taken = taken || p == position;
    if (taken) {
      _uif_print_diagnostic(entry_kind, "List selections: Duplicate selection (%ws)", name);
      continue;
    }
    chosen.push_back(position);
  }
  return set_positions(d, chosen);
}

// An unknown name is reported and leaves the present selection as it is; a known one is set as the
// sole selection.
int select_default(uifListData* d, const ZelWchar* name) {
  int32_t position = entry_position(d, name);
  if (position < 0) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "List: Invalid default selection %ws", name);
    return 0;
  }
  return set_positions(d, {position});
}

// Recognizes the label placement attributes by their range, so their identifiers have to stay
// together between these two. Any other identifier gives 0.
int32_t label_position(int32_t id) {
  return id >= UIF_ATTR_LABEL_ABOVE && id <= UIF_ATTR_NO_LABEL ? id : 0;
}

// Also used when creation fails, so it accepts a component without data. Clearing class_data lets
// later calls see that the data is gone.
void free_list_data(uifComponent* c) {
  auto* d = static_cast<uifListData*>(c->class_data);
  if (d == nullptr) return;
  free_texts(&d->names);
  free_texts(&d->labels);
  if (d->extra != nullptr) XAR_FREE(&d->extra);
  rlsmem(d->label);
  rlsmem(d);
  c->class_data = nullptr;
}

// Sets up the data, sorts the attributes, then lets the backend build the list. Attributes that
// are not handled here go to the backend in `rest`.
void* list_create(void* parent, const char* name, uifComponent* c, uifAttribute* a, int32_t n) {
  auto* d = static_cast<uifListData*>(getmem(sizeof(uifListData)));
  if (d == nullptr) return nullptr;
  d->component = c;
  // Defaults that stand unless an attribute below replaces them.
  d->label_position = UIF_ATTR_LABEL_TO_LEFT;
  d->visible_items = 8;
  d->policy = 1;
  d->extra = xar_alloc(0, sizeof(intptr_t), 4);
  ListInput in;
  const ZelWchar* selected = nullptr;
  std::vector<uifAttribute> rest;
  for (int32_t i = 0; i < n; i++) {
    int32_t id = id_of(a[i]);
    switch (id) {
      case UIF_ATTR_LABEL:
        // The attribute may occur more than once; the last label wins and the earlier copy is
        // released.
        rlsmem(d->label);
        d->label = _uif_dup_wstring(text_of(a[i].value));
        break;
      case UIF_ATTR_VISIBLE_ITEMS: d->visible_items = static_cast<int32_t>(a[i].value); break;
      case UIF_ATTR_COLUMNS: d->columns = static_cast<int32_t>(a[i].value); break;
      case UIF_ATTR_ITEMS: {
        auto* list = reinterpret_cast<ZelWchar**>(a[i].value);
        take_names(&in, list, count_of(&list));
        break;
      }
      // Just remembered here, because the entries it names may come later in the attribute array.
      case UIF_ATTR_SELECTED_ITEM: selected = text_of(a[i].value); break;
      case UIF_ATTR_LABEL_FONT: d->label_font = _uif_load_font(text_of(a[i].value)); break;
      case UIF_ATTR_USER_FONT: d->user_font = _uif_load_font(text_of(a[i].value)); break;
      // Consumed without effect, which keeps it out of the attributes passed to the backend.
      case UIF_ATTR_MENU_FONT: break;
      case UIF_ATTR_ITEM_LIST: take_pairs(&in, a[i].value, "List: Not enough labels for items"); break;
      default:
        if (label_position(id) != 0) {
          d->label_position = id;
        } else {
          rest.push_back(a[i]);
        }
    }
  }
  // Must precede the creation call: the backend receives the component and not the data, so it can
  // reach the data only through this pointer.
  c->class_data = d;
  if (in.entries) set_entries(c, d, in);
  void* handle = be().NtCreateList != nullptr
                     ? be().NtCreateList(parent, name, c, rest.data(),
                                         static_cast<int32_t>(rest.size()))
                     : nullptr;
  if (handle == nullptr) {
    // Without a handle there is no component to keep, so the data is dropped and creation fails.
    free_list_data(c);
    return nullptr;
  }
  if (in.entries && be().NtListLoadEntries != nullptr) be().NtListLoadEntries(handle, d);
  // Follows the loading, since the selection is sent as positions among the loaded entries. A bad
  // default is reported but does not fail the creation.
  if (selected != nullptr) select_default(d, selected);
  return handle;
}

// Entries and selections are gathered in the loop and applied after it, so the order of the
// attributes does not matter for them. A step that fails sets the answer to 0, and the remaining
// steps still run.
int list_modify(uifComponent* c, void* handle, uifAttribute* a, int32_t n) {
  auto* d = static_cast<uifListData*>(c->class_data);
  if (d == nullptr) return 0;
  ListInput in;
  const ZelWchar* const* array = nullptr;
  const ZelWchar* const* labels = nullptr;
  // -1 means that no count was given, since 0 is a valid count that empties the list.
  int32_t count = -1;
  uifListSelection* selection = nullptr;
  bool playback = false;
  const ZelWchar* selected = nullptr;
  int answer = 1;
  std::vector<uifAttribute> rest;
  for (int32_t i = 0; i < n; i++) {
    switch (id_of(a[i])) {
      case UIF_ATTR_LABEL:
        rlsmem(d->label);
        d->label = _uif_dup_wstring(text_of(a[i].value));
        // Stored here and also passed on, so that the backend can change what it displays.
        rest.push_back(a[i]);
        break;
      case UIF_ATTR_VALUE: selection = reinterpret_cast<uifListSelection*>(a[i].value); break;
      case UIF_ATTR_TYPED_VALUE:
        selection = reinterpret_cast<uifListSelection*>(a[i].value);
        // A typed value is handled as a replayed selection, which changes the message kinds and
        // fills positions into the record.
        playback = true;
        break;
      case UIF_ATTR_ITEMS: {
        auto* list = reinterpret_cast<ZelWchar**>(a[i].value);
        take_names(&in, list, count_of(&list));
        break;
      }
      case UIF_ATTR_ITEM_ARRAY: array = reinterpret_cast<const ZelWchar* const*>(a[i].value); break;
      case UIF_ATTR_ITEM_COUNT: count = static_cast<int32_t>(a[i].value); break;
      case UIF_ATTR_LIST_LABELS: labels = reinterpret_cast<const ZelWchar* const*>(a[i].value); break;
      case UIF_ATTR_SELECTED_ITEM: selected = text_of(a[i].value); break;
      case UIF_ATTR_ITEM_LIST: take_pairs(&in, a[i].value, "List: Not enough labels for items"); break;
      case UIF_OPT_APPEND_ITEMS: in.append = a[i].value != 0; break;
      case UIF_OPT_SELECT_POLICY: {
        int32_t policy = static_cast<int32_t>(a[i].value);
        // A refused policy leaves the old one in force and makes the answer 0; the other
        // attributes are still applied.
        if (policy != 0 && policy != 1 && policy != 4) {
          _uif_print_diagnostic(UIF_DIAG_WARNING, "list: invalid selection policy %d", policy);
          answer = 0;
          break;
        }
        d->policy = policy;
        if (be().NtListSetSelectionPolicy != nullptr) {
          be().NtListSetSelectionPolicy(handle, d, policy);
        }
        break;
      }
      default: rest.push_back(a[i]);
    }
  }
  // Array, labels and count are separate attributes, so they can be joined only after the loop.
  // The count decides: an array without one is ignored, and a count without an array empties the
  // list. They take precedence over entries given as a list, and a label array must hold at least
  // `count` pointers.
  if (count >= 0) {
    take_names(&in, array, array != nullptr ? count : 0);
    for (int32_t i = 0; labels != nullptr && i < count; i++) in.labels.push_back(labels[i]);
  }
  if (!rest.empty()) {
    int done = be().NtModifyList != nullptr
                   ? be().NtModifyList(c, handle, d, rest.data(), static_cast<int32_t>(rest.size()))
                   : 0;
    if (!done) answer = 0;
  }
  // New entries come before the selection, because names are looked up among them.
  if (in.entries) {
    set_entries(c, d, in);
    if (be().NtListLoadEntries != nullptr) be().NtListLoadEntries(handle, d);
  }
  // A selection record takes precedence over a single selected item given in the same call.
  if (selection != nullptr) {
    if (!apply_selection(d, selection, playback)) answer = 0;
  } else if (selected != nullptr) {
    if (!select_default(d, selected)) answer = 0;
  }
  return answer;
}

// One answer record shared by all lists. Its address is handed out, so a caller has to use the
// result before the next inquiry overwrites it.
uifListSelection s_current{};

// Each attribute's value is the address that receives the answer. The first null address or
// unknown attribute ends the call with 0, though answers already written stay.
int list_inquire(uifComponent* c, void* handle, uifAttribute* a, int32_t n) {
  auto* d = static_cast<uifListData*>(c->class_data);
  if (d == nullptr) return 0;
  for (int32_t i = 0; i < n; i++) {
    auto* out = reinterpret_cast<intptr_t*>(a[i].value);
    if (out == nullptr) return 0;
    switch (id_of(a[i])) {
      case UIF_ATTR_VALUE:
        if (be().NtListGetSelections == nullptr) return 0;
        s_current.count = be().NtListGetSelections(d, c, &s_current);
        *out = reinterpret_cast<intptr_t>(&s_current);
        break;
      case UIF_ATTR_ENTRY_TEXT: {
        // The entry index travels in the attribute's extra field. An index outside the entries
        // answers 0 and still counts as success. The text is the list's own, valid until the
        // entries change.
        intptr_t at = a[i].extra;
        *out = at >= 0 && at < d->count ? reinterpret_cast<intptr_t>(d->names[at]) : 0;
        break;
      }
      case UIF_ATTR_ITEM_COUNT: *out = d->count; break;
      case UIF_ATTR_FOCUS_COMPONENT: *out = reinterpret_cast<intptr_t>(handle); break;
      default: return 0;
    }
  }
  return 1;
}

int list_manage(void* handle, uifComponent* c) {
  auto* d = static_cast<uifListData*>(c->class_data);
  int answer = be().NtManageList != nullptr ? be().NtManageList(handle, c) : 0;
  // Set only when the backend agreed, whereas list_unmanage clears the flag whatever the backend
  // answers.
  if (answer && d != nullptr) d->managed = 1;
  return answer;
}

int list_unmanage(void* handle, uifComponent* c) {
  auto* d = static_cast<uifListData*>(c->class_data);
  int answer = be().NtUnmanageList != nullptr ? be().NtUnmanageList(handle, c) : 0;
  if (d != nullptr) d->managed = 0;
  return answer;
}

int list_destroy(void* handle, uifComponent* c) {
  // The backend goes first, while the data it may still reach through the component exists. The
  // data is then freed whatever the answer.
  int answer = be().NtDestroyList != nullptr ? be().NtDestroyList(handle, c) : 0;
  free_list_data(c);
  return answer;
}

// ---- OptionButton ----

struct OptionInput {
  // Borrowed texts, as in ListInput; build_choices copies them.
  std::vector<const ZelWchar*> names;
  std::vector<const ZelWchar*> labels;
  int32_t count = -1;  // -1: no new choices
  // Lets build_choices report a count that came without an array of names.
  bool names_given = false;
  // The caller's record, which select_choice also completes: the name for a given index, or the
  // index for a given name.
  uifOptionSelection* selection = nullptr;
  bool playback = false;
  const ZelWchar* default_name = nullptr;
  // The fallback when no selection is named, so a new button starts on its first choice.
  int32_t default_index = 0;
  // Tells option_modify that an index was asked for, since 0 alone does not show it.
  bool default_index_given = false;
};

// The first line of a choice's text; none with the warning for a missing one.
ZelWchar* first_line(const ZelWchar* text) {
  // The result is an owned copy that ends before the first CR or LF. "Red", newline, "Blue" gives
  // "Red" with a warning.
  if (text == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "option_menu: NULL string");
    return nullptr;
  }
  int32_t n = 0;
  while (text[n] != 0 && text[n] != u'\n' && text[n] != u'\r') n++;
  if (text[n] != 0) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "option_menu: illegal embedded <CR>: %ws", text);
  }
  auto* out = static_cast<ZelWchar*>(getmem((static_cast<size_t>(n) + 1) * sizeof(ZelWchar)));
  if (out == nullptr) return nullptr;
  for (int32_t i = 0; i < n; i++) out[i] = text[i];
  out[n] = 0;
  return out;
}

// Maps A to Z only; other characters, accented letters included, come back unchanged.
ZelWchar lower(ZelWchar ch) { return ch >= u'A' && ch <= u'Z' ? ch + (u'a' - u'A') : ch; }

// Leaves the record itself usable and empty, so build_choices can fill it again. The selection is
// not touched and has to be set anew.
void free_choices(uifOptionData* d) {
  free_texts(&d->names);
  free_texts(&d->labels);
  rlsmem(d->mnemonics);
  d->mnemonics = nullptr;
  d->count = 0;
}

// Replaces the choices as a whole. Names, labels and mnemonics run in parallel, so one index
// serves all three. The caller follows with select_choice, because the old selected index may not
// fit the new count.
void build_choices(uifComponent* c, uifOptionData* d, const OptionInput& in) {
  free_choices(d);
  int32_t count = in.count < 0 ? 0 : in.count;
  // The old choices are already gone here, so the button is left empty and select_choice sets the
  // selection to -1.
  if (count > 0 && !in.names_given) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Warning: Option Menu (%s,%s): count with no names",
                          device_name(c), shown(c->name));
    return;
  }
  // A count larger than the supplied names is cut: 5 with three names gives three choices.
  if (count > static_cast<int32_t>(in.names.size())) count = static_cast<int32_t>(in.names.size());
  d->mnemonics = static_cast<ZelWchar*>(getmem((static_cast<size_t>(count) + 1) * sizeof(ZelWchar)));
  for (int32_t i = 0; i < count; i++) {
    ZelWchar* name = first_line(in.names[static_cast<size_t>(i)]);
    const ZelWchar* given = static_cast<size_t>(i) < in.labels.size() ? in.labels[static_cast<size_t>(i)]
                                                                       : nullptr;
    // A label that was not given is taken from the name, already cut to its first line.
    ZelWchar* label = given != nullptr ? first_line(given) : _uif_dup_wstring(name);
    // A missing name becomes an empty text instead of dropping the choice, so later choices keep
    // the index the application knows.
    if (name == nullptr) name = _uif_dup_wstring(u"");
    if (label == nullptr) label = _uif_dup_wstring(name);
    ZelWchar* shown_label = _uif_component_text_copy(c, label, 1, 0);
    rlsmem(label);
    // The mnemonic is the first character of the label that is not a space or tab, in lower case:
    // "  Open" gives o. A blank label leaves 0. Several choices may share a letter;
    // _uif_option_find_mnemonic steps through them.
    ZelWchar mnemonic = 0;
    for (const ZelWchar* p = shown_label; p != nullptr && *p != 0; p++) {
      if (*p != u' ' && *p != u'\t') {
        mnemonic = lower(*p);
        break;
      }
    }
    // The lists take over both texts here, so they are not released in this function.
    append_text(&d->names, name);
    append_text(&d->labels, shown_label);
    if (d->mnemonics != nullptr) d->mnemonics[i] = mnemonic;
  }
  d->count = count_of(&d->names);
}

// The names are compared without a null test, relying on build_choices to store an empty text for
// a missing one.
int32_t choice_by_name(const uifOptionData* d, const ZelWchar* name) {
  for (int32_t i = 0; name != nullptr && i < d->count; i++) {
    if (zel_wstrcmp(d->names[i], name) == 0) return i;
  }
  return -1;
}

// Decides in a fixed order: a selection record, then a default name, then the default index. A
// request that does not fit is reported and falls back to choice 0, so a filled list has a
// selection afterwards.
void select_choice(uifOptionData* d, const OptionInput& in) {
  int32_t kind = in.playback ? UIF_DIAG_TRAIL_ERROR : UIF_DIAG_ERROR;
  if (d->count <= 0) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Option Menu: empty option list");
    // -1 stands for no selection; option_inquire tests for it before it uses the index.
    d->selected = -1;
  } else if (in.selection != nullptr) {
    uifOptionSelection* s = in.selection;
    // Names decide only while a trail of version 3 or later is played. Live calls and older trails
    // go by index, unlike the list, where live calls go by name.
    bool by_name = playing() && _uif_played_trail_version() >= 3;
    if (!by_name) {
      if (s->index < 0 || s->index >= d->count) {
        _uif_print_diagnostic(kind, "Option Menu: invalid selection (%d)", s->index);
        d->selected = 0;
      } else {
        d->selected = s->index;
        // Points into the button's own names, so it ends when the choices are rebuilt.
        s->name = d->names[s->index];
      }
    } else {
      int32_t found = choice_by_name(d, s->name);
      if (found < 0) {
        _uif_print_diagnostic(kind, "Option Menu: invalid selection (%ws)",
                              s->name != nullptr ? s->name : u"");
        d->selected = 0;
      } else {
        d->selected = found;
        s->index = found;
      }
    }
  } else if (in.default_name != nullptr) {
    int32_t found = choice_by_name(d, in.default_name);
    if (found < 0) _uif_print_diagnostic(kind, "Option Menu: invalid selection (%ws)", in.default_name);
    d->selected = found < 0 ? 0 : found;
  } else if (in.default_index < 0 || in.default_index >= d->count) {
    _uif_print_diagnostic(kind, "Option Menu: invalid default (%d of %d)", in.default_index,
                          d->count);
    d->selected = 0;
  } else {
    d->selected = in.default_index;
  }
  // Keeps the committed choice in step; the mnemonic search starts from it.
  d->committed = d->selected;
}


// Collects the option button's attributes into the input record.
void collect(uifComponent* c, uifOptionData* d, uifAttribute* a, int32_t n, OptionInput* in,
             std::vector<uifAttribute>* rest, const ZelWchar** label, intptr_t* fonts,
             int32_t* label_pos, bool creating) {
  // Array, labels and count may come in any order, so they are joined after the loop. During a
  // modify, several attributes that creation handles here go to the backend through `rest`
  // instead.
  const ZelWchar* const* array = nullptr;
  const ZelWchar* const* labels = nullptr;
  int32_t count = -1;
  // Set once this call has supplied names from any source; without them the separate labels below
  // have nothing to belong to.
  bool pairs = false;
  for (int32_t i = 0; i < n; i++) {
    int32_t id = id_of(a[i]);
    // Meant for the numeric attributes; those that carry addresses read the full-width value
    // again.
    int32_t value = static_cast<int32_t>(a[i].value);
    switch (id) {
      case UIF_ATTR_LABEL: *label = text_of(a[i].value); break;
      case UIF_ATTR_VALUE:
      case UIF_ATTR_TYPED_VALUE:
        in->selection = reinterpret_cast<uifOptionSelection*>(a[i].value);
        // The later of the two attributes decides both the record and the kind of messages.
        in->playback = id == UIF_ATTR_TYPED_VALUE;
        break;
      case UIF_ATTR_ITEMS: {
        if (!creating) {
          rest->push_back(a[i]);
          break;
        }
        auto* list = reinterpret_cast<ZelWchar**>(a[i].value);
        in->names.assign(list, list + count_of(&list));
        in->labels.clear();
        in->names_given = true;
        in->count = count_of(&list);
        pairs = true;
        break;
      }
      case UIF_ATTR_ITEM_ARRAY: array = reinterpret_cast<const ZelWchar* const*>(a[i].value); break;
      case UIF_ATTR_ITEM_COUNT: count = value; break;
      case UIF_ATTR_LIST_LABELS: labels = reinterpret_cast<const ZelWchar* const*>(a[i].value); break;
      case UIF_ATTR_SELECTED_ITEM:
        if (creating) {
          in->default_name = text_of(a[i].value);
        } else {
          rest->push_back(a[i]);
        }
        break;
      case UIF_ATTR_ITEM_LIST: {
        auto* list = reinterpret_cast<ZelWchar**>(a[i].value);
        int32_t k = count_of(&list);
        if (k % 2 != 0) {
          _uif_print_diagnostic(UIF_DIAG_ERROR, "option_menu: Not enough labels for items");
          k--;
        }
        in->names.clear();
        in->labels.clear();
        for (int32_t j = 0; j + 1 < k; j += 2) {
          in->names.push_back(list[j]);
          in->labels.push_back(list[j + 1]);
        }
        in->names_given = true;
        // Counts choices and not texts: five texts are reported, cut to four and give two choices.
        in->count = k / 2;
        pairs = true;
        break;
      }
      case UIF_OPT_SELECTED_ENTRY: {
        // The option's value is the address of the index.
        const auto* index = reinterpret_cast<const int32_t*>(a[i].value);
        // A null address counts as index 0.
        in->default_index = index != nullptr ? *index : 0;
        in->default_index_given = true;
        break;
      }
      case UIF_ATTR_VISIBLE_ITEMS:
        if (!creating) {
          // On creation a value out of range is reported and the default stays in place.
          rest->push_back(a[i]);
        } else if (value <= 0) {
          _uif_print_diagnostic(UIF_DIAG_WARNING,
                                "Warning: OptionButton (%s,%s) given %d visible items (must be > 0)",
                                device_name(c), shown(c->name), value);
        } else {
          d->visible_items = value;
        }
        break;
      case UIF_ATTR_COLUMNS:
        if (!creating) {
          rest->push_back(a[i]);
        } else if (value < 0) {
          _uif_print_diagnostic(UIF_DIAG_WARNING,
                                "Warning: OptionButton (%s,%s) given Columns=%d (must be >= 0)",
                                device_name(c), shown(c->name), value);
        } else {
          d->columns = value;
        }
        break;
      case UIF_ATTR_LABEL_FONT:
      case UIF_ATTR_USER_FONT:
        if (creating) {
          // Slot 0 holds the user font and slot 1 the label font, the order in which option_create
          // passes them on.
          fonts[id == UIF_ATTR_USER_FONT ? 0 : 1] = _uif_load_font(text_of(a[i].value));
        } else {
          rest->push_back(a[i]);
        }
        break;
      default:
        if (creating && label_position(id) != 0) {
          *label_pos = id;
        } else {
          rest->push_back(a[i]);
        }
    }
  }
  // These replace names from the list attributes. A count without an array leaves names_given
  // false, which build_choices reports.
  if (count >= 0 || array != nullptr) {
    int32_t k = count < 0 ? 0 : count;
    in->names.clear();
    in->labels.clear();
    in->names_given = array != nullptr;
    for (int32_t j = 0; array != nullptr && j < k; j++) in->names.push_back(array[j]);
    in->count = count;
    pairs = true;
  }
  // Separate labels override those that came in pairs. The array carries no length of its own, so
  // it must hold one pointer for each collected name.
  if (labels != nullptr && pairs) {
    in->labels.clear();
    for (int32_t j = 0; j < static_cast<int32_t>(in->names.size()); j++) in->labels.push_back(labels[j]);
  }
}

// The label and the fonts are not kept in the data; they go straight to the backend. Choices and
// selection are complete before the backend is called.
void* option_create(void* parent, const char* name, uifComponent* c, uifAttribute* a, int32_t n) {
  auto* d = static_cast<uifOptionData*>(getmem(sizeof(uifOptionData)));
  if (d == nullptr) return nullptr;
  d->visible_items = 8;
  d->selected = -1;
  d->committed = -1;
  // Create reads every identifier without its explicit-set bit.
  std::vector<uifAttribute> plain(a, a + (n > 0 ? n : 0));
  // Attributes that reach the backend through `rest` thus lack the bit too, whereas option_modify
  // passes them as they came.
  for (uifAttribute& each : plain) each.id &= ~UIF_INHERIT_BIT;
  OptionInput in;
  std::vector<uifAttribute> rest;
  const ZelWchar* label = nullptr;
  intptr_t fonts[2] = {0, 0};
  int32_t label_pos = UIF_ATTR_LABEL_TO_LEFT;
  collect(c, d, plain.data(), static_cast<int32_t>(plain.size()), &in, &rest, &label, fonts,
          &label_pos, true);
  // The choices must come first, since select_choice checks its request against their count.
  build_choices(c, d, in);
  select_choice(d, in);
  // Set before the creation call, which gets the component and reaches the data through it.
  c->class_data = d;
  void* handle = be().NtCreateOptionButton != nullptr
                     ? be().NtCreateOptionButton(parent, name, c, fonts[0], fonts[1], label_pos,
                                                 label, rest.data(),
                                                 static_cast<int32_t>(rest.size()))
                     : nullptr;
  if (handle == nullptr) {
    free_choices(d);
    rlsmem(d);
    c->class_data = nullptr;
  }
  return handle;
}

// Label, sensitivity and the remaining attributes go to the backend first, then choices and
// selection are renewed. A failed backend modify makes the answer 0 but does not stop the second
// part.
int option_modify(uifComponent* c, void* handle, uifAttribute* a, int32_t n) {
  auto* d = static_cast<uifOptionData*>(c->class_data);
  if (d == nullptr) return 0;
  OptionInput in;
  std::vector<uifAttribute> rest, passed;
  const ZelWchar* label = nullptr;
  intptr_t fonts[2] = {0, 0};
  int32_t label_pos = 0;
  collect(c, d, a, n, &in, &rest, &label, fonts, &label_pos, false);
  int answer = 1;
  if (label != nullptr && be().NtSetOptionButtonLabel != nullptr) {
    be().NtSetOptionButtonLabel(d, handle, label);
  }
  // Sensitivity has a backend entry of its own and is taken out of the attributes sent to the
  // general modify.
  for (const uifAttribute& each : rest) {
    if (id_of(each) == UIF_ATTR_SENSITIVE) {
      if (be().NtSetOptionButtonSensitive != nullptr) {
        be().NtSetOptionButtonSensitive(d, handle, static_cast<int32_t>(each.value));
      }
    } else {
      passed.push_back(each);
    }
  }
  if (!passed.empty()) {
    int done = be().NtModifyOptionButton != nullptr
                   ? be().NtModifyOptionButton(c, handle, passed.data(),
                                               static_cast<int32_t>(passed.size()))
                   : 0;
    if (!done) answer = 0;
  }
  // A count of 0 is a request too: it empties the button.
  bool new_choices = in.count >= 0;
  if (new_choices) build_choices(c, d, in);
  // New choices force a new selection, so the index cannot point beyond the new list. If none was
  // asked for, the first choice is taken. The backend is loaded once, after both are settled.
  if (new_choices || in.selection != nullptr || in.default_index_given) {
    select_choice(d, in);
    if (be().NtLoadOptionButtonChoices != nullptr) be().NtLoadOptionButtonChoices(d, handle);
  }
  return answer;
}

// Shared by all option buttons: inquiries hand out the addresses of these records, so a result has
// to be used before the next inquiry overwrites it.
uifCallbackInfo s_value_info{};
uifOptionSelection s_value{};
int32_t s_selection_pair[2];
// The label text last handed out, owned here and released at the next label inquiry, which ends
// the earlier pointer.
ZelWchar* s_label = nullptr;

// Answers what the core knows and asks the backend for the rest, one attribute at a time. A null
// address for a core answer ends the call, while a backend refusal makes the answer 0 and the loop
// goes on.
int option_inquire(uifComponent* c, void* handle, uifAttribute* a, int32_t n) {
  auto* d = static_cast<uifOptionData*>(c->class_data);
  if (d == nullptr) return 0;
  int answer = 1;
  for (int32_t i = 0; i < n; i++) {
    auto* out = reinterpret_cast<intptr_t*>(a[i].value);
    int32_t id = id_of(a[i]);
    bool own = id == UIF_ATTR_VALUE || id == UIF_ATTR_OPTION_SELECTION ||
               id == UIF_ATTR_ENTRY_TEXT || id == UIF_ATTR_OPTION_LABEL_TEXT ||
               id == UIF_ATTR_ITEM_COUNT;
    if (own && out == nullptr) {
      _uif_print_diagnostic(UIF_DIAG_ERROR, "Error: option_menu (%s,%s): inquire with NULL pointer",
                            device_name(c), shown(c->name));
      return 0;
    }
    intptr_t at = a[i].extra;
    // Guards the two inquiries that take an index in the extra field; outside the range they
    // answer null.
    bool inside = at >= 0 && at < d->count;
    switch (id) {
      case UIF_ATTR_VALUE:
        s_value.index = d->selected;
        s_value.name = d->selected >= 0 && d->selected < d->count ? d->names[d->selected] : nullptr;
        // The caller gets the address of the callback record, and through it the index and name.
        // The name is the button's own text, or null when nothing is selected.
        s_value_info = uifCallbackInfo{c, -1, &s_value};
        *out = reinterpret_cast<intptr_t>(&s_value_info);
        break;
      case UIF_ATTR_OPTION_SELECTION:
        s_selection_pair[0] = 0;
        s_selection_pair[1] = d->selected;
        *out = d->selected >= 0 ? reinterpret_cast<intptr_t>(s_selection_pair) : 0;
        break;
      case UIF_ATTR_ENTRY_TEXT:
        *out = inside ? reinterpret_cast<intptr_t>(d->names[at]) : 0;
        break;
      case UIF_ATTR_OPTION_LABEL_TEXT:
        rlsmem(s_label);
        s_label = inside ? _uif_component_text_copy(c, d->labels[at], 1, 1) : nullptr;
        *out = reinterpret_cast<intptr_t>(s_label);
        break;
      case UIF_ATTR_ITEM_COUNT: *out = d->count; break;
      default:
        if (be().NtInquireOptionButton == nullptr || !be().NtInquireOptionButton(c, handle, &a[i], 1)) {
          answer = 0;
        }
    }
  }
  return answer;
}

int option_destroy(void* handle, uifComponent* c) {
  // As with the list, the backend is called while the data still exists, and the data is freed
  // whatever it answers.
  int answer = be().NtDestroyOptionButton != nullptr ? be().NtDestroyOptionButton(handle, c) : 0;
  auto* d = static_cast<uifOptionData*>(c->class_data);
  if (d != nullptr) {
    free_choices(d);
    rlsmem(d);
    c->class_data = nullptr;
  }
  return answer;
}

// The option button keeps no managed flag, so the backend's standard entries are enough.
int plain_manage(void* handle, uifComponent* c) {
  return be().Nt_standard_manage != nullptr ? be().Nt_standard_manage(handle, c) : 0;
}
int plain_unmanage(void* handle, uifComponent* c) {
  return be().Nt_standard_unmanage != nullptr ? be().Nt_standard_unmanage(handle, c) : 0;
}

// The initializers are matched by position, so both tables must follow the field order of
// uifClassOps: create, modify, inquire, manage, unmanage, destroy.
const uifClassOps kListOps{&list_create, &list_modify,   &list_inquire,
                           &list_manage, &list_unmanage, &list_destroy};
const uifClassOps kOptionOps{&option_create, &option_modify,  &option_inquire,
                             &plain_manage,  &plain_unmanage, &option_destroy};

// Storage behind the pointers that _uif_list_entry_texts returns; its next successful call, for
// any list, replaces them.
std::u16string s_entry_name, s_entry_label;

}  // namespace

const uifClassOps* _uif_list_class_ops() { return &kListOps; }
const uifClassOps* _uif_option_class_ops() { return &kOptionOps; }

int _uif_list_select_event(uifComponent* c, void* selection) {
  return c != nullptr ? _uif_dispatch_event(c, UIF_REASON_SELECT, selection) : 0;
}

int _uif_list_activate_event(uifComponent* c, void* selection) {
  return c != nullptr ? _uif_dispatch_event(c, UIF_REASON_ACTIVATE, selection) : 0;
}

int _uif_list_entry_texts(uifComponent* c, int32_t index, const ZelWchar** name,
                          const ZelWchar** label) {
  // The class is checked before the cast, because class_data has a different type for other
  // classes.
  auto* d = c != nullptr && c->class_id == UIF_LIST ? static_cast<uifListData*>(c->class_data)
                                                    : nullptr;
  if (d == nullptr || index < 0 || index >= d->count) return 0;
  s_entry_name = d->names[index] != nullptr ? d->names[index] : u"";
  const ZelWchar* shown_label = index < count_of(&d->labels) ? d->labels[index] : nullptr;
  // An entry without a label shows its name, the same rule set_entries applies.
  if (shown_label == nullptr) {
    s_entry_label = s_entry_name;
  } else {
    // The converted text is a temporary copy; the static string keeps its contents after the
    // release.
    ZelWchar* portable = _uif_component_text_copy(c, shown_label, 1, 1);
    s_entry_label = portable != nullptr ? portable : u"";
    rlsmem(portable);
  }
  if (name != nullptr) *name = s_entry_name.c_str();
  if (label != nullptr) *label = s_entry_label.c_str();
  return 1;
}

// Selects by name through the ordinary modify path, so the checks of apply_selection apply.
// Success is 0 and failure 4, unlike the 1 and 0 of the class methods.
int _uif_list_select_names(uifComponent* c, const ZelWchar* const* names, int32_t count) {
  if (c == nullptr || c->class_id != UIF_LIST) return 4;
  ZelWchar** list = nullptr;
  for (int32_t i = 0; names != nullptr && i < count; i++) {
    // The texts are borrowed and the cast does not lead to a write: without positions in the
    // record, apply_selection goes by name and leaves the names alone.
    ZelWchar* name = const_cast<ZelWchar*>(names[i]);
    xar_alloc_or_append(&list, 1, sizeof name, 4, &name);
  }
  // A count of 0 or less asks for an empty selection. A positive count with null names is reported
  // by apply_selection and also clears the selection.
  uifListSelection selection{count < 0 ? 0 : count, list, nullptr};
  uifAttribute a{UIF_ATTR_VALUE, reinterpret_cast<intptr_t>(&selection), 0};
  int done = _uif_component_modify(c, &a, 1);
  // Frees the array alone, since its texts belong to the caller.
  if (list != nullptr) XAR_FREE(&list);
  return done ? 0 : 4;
}

// Looks for the next name that starts with the character, ignoring the case of A to Z. The search
// begins behind the current entry, wraps round and tries the current one last: with 5 names and
// current 3 the order is 4, 0, 1, 2, 3. With no current entry it starts at 0.
int32_t _uif_list_find_letter(ZelWchar* const* names, int32_t current, ZelWchar character) {
  int32_t n = names != nullptr ? XAR_COUNT(&names) : 0;
  for (int32_t step = 1; step <= n; step++) {
    int32_t i = ((current < 0 ? -1 : current) + step) % n;
    if (i < 0) i += n;
    if (names[i] != nullptr && lower(names[i][0]) == lower(character)) return i;
  }
  return -1;
}

// Searches from behind the committed choice, shifted by the offset, and wraps round once.
// Repeating a letter moves on among choices that share it as long as the committed choice moves
// too. -1 means no match or no choices.
int32_t _uif_option_find_mnemonic(ZelWchar character, const uifOptionData* d, int32_t offset) {
  if (d == nullptr || d->mnemonics == nullptr || d->count <= 0) return -1;
  int32_t start = d->committed + offset;
  for (int32_t step = 1; step <= d->count; step++) {
    // The second modulo keeps the index in range for a negative start: with 4 choices, committed
    // 0, offset -3 and step 1 the sum is -2 and the index 2.
    int32_t i = ((start + step) % d->count + d->count) % d->count;
    // The stored mnemonics are already in lower case, so the typed character alone is converted.
    if (d->mnemonics[i] == lower(character)) return i;
  }
  return -1;
}
