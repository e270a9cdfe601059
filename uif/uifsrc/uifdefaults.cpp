// The defaults database, the translation table, default colours and the
// best fonts that components take from the global defaults.
#include "uif/uifsrc/uifdefaults.h"

#include <cstdio>
#include <cstring>

#include "foundation/getmem.h"
#include "foundation/strutil.h"
#include "foundation/wstring.h"
#include "foundation/wtext.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uiflex.h"

namespace {

// Keeps one list of attribute entries per class in a fixed table of slots and finds them by
// walking the slots in use, then the entries of the one that matches. _uif_defaults_init has to
// run before _uif_defaults_add, which stores nothing while the table is absent. Translation pairs
// and cached font pointers sit beside the table in file-level statics, and one reset clears all
// three. The fonts are worked out once, on first use, from the entries of the global class, so
// those entries must be loaded before a component asks for its fonts.
struct Slot {
  int32_t class_id;  // -1 while free
  uifDefaultEntry* entries;
};

struct Translation {
  ZelWchar* source;
  ZelWchar* translated;
};

Slot* s_slots = nullptr;
// Slots are handed out from the front and not returned singly, so a look-up can stop here:
// whatever lies beyond is still free.
int32_t s_used = 0;
Translation* s_translations = nullptr;

struct BestFonts {
  bool built;
  const ZelWchar* label;
  const ZelWchar* user;
  const ZelWchar* menu;
};
// The font pointers borrow text owned by the global entries and must not outlive them or be freed
// through this record.
BestFonts s_fonts = {false, nullptr, nullptr, nullptr};

Slot* slot_of(int32_t class_id) {
  for (int32_t i = 0; s_slots != nullptr && i < s_used; i++) {
    if (s_slots[i].class_id == class_id) return &s_slots[i];
  }
  return nullptr;
}

// A missing list counts as empty; XAR_COUNT is reached only once both the address and the list
// behind it are known to be non-null.
int32_t entry_count(uifDefaultEntry* const* list) {
  return list == nullptr || *list == nullptr ? 0 : XAR_COUNT(list);
}

// The result points into the list itself, which lets _uif_defaults_add change an entry in place.
// Ids are compared whole, so one carrying UIF_INHERIT_BIT does not match the bare id.
uifDefaultEntry* find_entry(uifDefaultEntry* const* list, int32_t id) {
  int32_t n = entry_count(list);
  for (int32_t i = 0; i < n; i++) {
    if ((*list)[i].id == id) return &(*list)[i];
  }
  return nullptr;
}

bool in_list(uifAttribute* const* list, int32_t id) {
  return _uif_attr_list_find(list, id) != nullptr;
}

// Wraps the entry in a temporary attribute because the freeing routine works on attributes and
// needs the id along with the value. Zeroing the value leaves no stale pointer in the entry.
void free_entry_value(uifDefaultEntry* entry) {
  uifAttribute a{entry->id, entry->value, entry->extra};
  _uif_attr_free_value(&a);
  entry->value = 0;
}

// Runs the value through the attribute copier, which is given the id as well, so that the database
// can later release its values through free_entry_value.
intptr_t copy_value(int32_t id, intptr_t value) {
  uifAttribute source{id, value, 0};
  uifAttribute target{};
  _uif_attr_copy(&source, &target);
  return target.value;
}

// Both ends of these ranges are included: 80 and 83 are fonts, 84 is not. They expect a bare id,
// so callers strip UIF_INHERIT_BIT first.
bool is_font(int32_t id) { return id >= 80 && id <= 83; }
bool is_colour(int32_t id) { return id >= 288 && id <= 294; }

const ZelWchar* global_text(int32_t id) {
  uifDefaultEntry* global = _uif_defaults_of(UIF_GLOBAL_DEFAULTS);
  uifDefaultEntry* entry = find_entry(&global, id);
  return entry == nullptr ? nullptr : reinterpret_cast<const ZelWchar*>(entry->value);
}

// Each of the three fonts falls back to UIF_ATTR_DEFAULT_FONT when its own attribute is absent. If
// only the default and the menu font are given, label and user both take the default. A font stays
// null only when the fallback is missing too.
void build_fonts() {
  if (s_fonts.built) return;
  // Set before the work so that missing fonts are reported once and not on each request; only a
  // reset makes the next call look again.
  s_fonts.built = true;
  const ZelWchar* fallback = global_text(UIF_ATTR_DEFAULT_FONT);
  s_fonts.menu = global_text(UIF_ATTR_MENU_FONT);
  s_fonts.label = global_text(UIF_ATTR_LABEL_FONT);
  s_fonts.user = global_text(UIF_ATTR_USER_FONT);
  if (s_fonts.menu == nullptr) s_fonts.menu = fallback;
  if (s_fonts.label == nullptr) s_fonts.label = fallback;
  if (s_fonts.user == nullptr) s_fonts.user = fallback;
  if (s_fonts.menu == nullptr) _uif_print_diagnostic(UIF_DIAG_ERROR, "No Menu Font Defined");
  if (s_fonts.label == nullptr) _uif_print_diagnostic(UIF_DIAG_ERROR, "No Label Font Defined");
  if (s_fonts.user == nullptr) _uif_print_diagnostic(UIF_DIAG_ERROR, "No User Font Defined");
}

// Sets one font attribute on the component from the best fonts.
void set_font(uifComponent* component, int32_t attribute, const ZelWchar* font,
              const char* missing) {
  // With no font to give, the component keeps whatever its attribute list already holds.
  if (font == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, missing, component->name);
    return;
  }
  uifAttribute* entry = _uif_attr_list_find(&component->attributes, attribute);
  if (entry != nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "Font 0x%X set in resource file for %s over-riding %ws by default %ws",
                          attribute, component->name,
                          entry->value != 0 ? reinterpret_cast<const ZelWchar*>(entry->value)
                                            : u"",
                          font);
    // The old text is released before it is replaced, and the new one is a copy, because the
    // component's list must not share the pointer cached in s_fonts.
    _uif_attr_free_value(entry);
    entry->value = reinterpret_cast<intptr_t>(copy_of_ws(font));
    return;
  }
  _uif_attr_list_append(&component->attributes, attribute, reinterpret_cast<intptr_t>(font));
}

// A component without a device is taken to be the device itself.
int32_t device_class(uifComponent* component) {
  uifComponent* device = component->device != nullptr ? component->device : component;
  return device->class_id;
}

}  // namespace

// Values go first, then the list that holds them, then the slot table, since each is reached
// through the next. It also works on a database that was never allocated.
void _uif_defaults_reset() {
  for (int32_t i = 0; s_slots != nullptr && i < s_used; i++) {
    int32_t n = entry_count(&s_slots[i].entries);
    for (int32_t j = 0; j < n; j++) free_entry_value(&s_slots[i].entries[j]);
    if (s_slots[i].entries != nullptr) XAR_FREE(&s_slots[i].entries);
  }
  rlsmem_and_null(&s_slots);
  s_used = 0;
  int32_t n = s_translations == nullptr ? 0 : XAR_COUNT(&s_translations);
  for (int32_t i = 0; i < n; i++) {
    rlsmem(s_translations[i].source);
    rlsmem(s_translations[i].translated);
  }
  if (s_translations != nullptr) XAR_FREE(&s_translations);
  // The cached pointers lead into entries just freed, so they have to go as well; the next font
  // request builds them afresh.
  s_fonts = {false, nullptr, nullptr, nullptr};
}

void _uif_defaults_init() {
  _uif_defaults_reset();
  s_slots = static_cast<Slot*>(getmem(UIF_DEFAULT_SLOTS * sizeof(Slot)));
  // After a failed allocation the table stays null, which the other functions treat as an empty
  // database: additions are ignored and look-ups find nothing.
  if (s_slots == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "Warning, failed to allocate defaults database. Defaults will not be "
                          "available.");
    return;
  }
  for (int32_t i = 0; i < UIF_DEFAULT_SLOTS; i++) s_slots[i] = {-1, nullptr};
}

// Grades a line by how narrowly it is qualified. No qualifier gives 0, "NT" alone gives 1, and
// "NT" with the backend's own vendor name gives 2. Any other first word, a foreign vendor, or a
// second word without a first gives -1, as does a line with no attributes.
int32_t _uif_defaults_level(const uifAttribute*, int32_t count, const ZelWchar* first,
                            const ZelWchar* second) {
  if (count <= 0) return -1;
  bool has_first = first != nullptr && first[0] != 0;
  bool has_second = second != nullptr && second[0] != 0;
  if (!has_first) return has_second ? -1 : 0;
  if (zel_wstricmp(first, u"NT") != 0) return -1;
  if (!has_second) return 1;
  const uifBackend* backend = _uif_backend();
  const char* vendor = backend != nullptr && backend->NtVendor != nullptr ? backend->NtVendor()
                                                                          : nullptr;
  // An unknown vendor matches nothing, so a vendor line is dropped when the backend cannot name
  // one.
  if (vendor == nullptr || zel_wstricmp_str(second, vendor) != 0) return -1;
  return 2;
}

// Merges a line into the class's list by level, so the order of lines matters only between equals.
// If an id is stored at level 0 and then arrives at level 2, the new value replaces it; arriving
// again at level 1, it is passed over without a message. The result is 1 in every case, also when
// the line was dropped.
int _uif_defaults_add(int32_t class_id, const uifAttribute* attributes, int32_t count,
                      int32_t level) {
  if (s_slots == nullptr) return 1;
  Slot* slot = slot_of(class_id);
  if (slot == nullptr) {
    if (s_used >= UIF_DEFAULT_SLOTS) return 1;  // every slot taken: dropped
    slot = &s_slots[s_used++];
    slot->class_id = class_id;
  }
  for (int32_t i = 0; attributes != nullptr && i < count; i++) {
    uifDefaultEntry* entry = find_entry(&slot->entries, attributes[i].id);
    if (entry != nullptr) {
      if (entry->level < level) {
        free_entry_value(entry);
        entry->value = copy_value(attributes[i].id, attributes[i].value);
        entry->level = level;
      } else if (entry->level == level) {
        // At the same level the first definition stays in force.
        _uif_print_diagnostic(UIF_DIAG_WARNING, "Duplicate Default Definition");
      }
      continue;
    }
    uifDefaultEntry made{attributes[i].id, copy_value(attributes[i].id, attributes[i].value),
                         attributes[i].extra, level};
    xar_alloc_or_append(&slot->entries, 1, sizeof made, 4, &made);
  }
  return 1;
}

uifDefaultEntry* _uif_defaults_of(int32_t class_id) {
  Slot* slot = slot_of(class_id);
  return slot == nullptr ? nullptr : slot->entries;
}

// The class's own entries go in first, because a global entry is added only if its id is not yet
// in the list; that order is what gives the class precedence.
uifAttribute* _uif_type_defaults(int32_t class_id) {
  uifDefaultEntry* own = _uif_defaults_of(class_id);
  uifDefaultEntry* global = _uif_defaults_of(UIF_GLOBAL_DEFAULTS);
  if (entry_count(&own) == 0 && entry_count(&global) == 0) return nullptr;
  uifAttribute* list = nullptr;
  int32_t n = entry_count(&own);
  for (int32_t i = 0; i < n; i++) _uif_attr_list_append(&list, own[i].id, own[i].value);
  n = entry_count(&global);
  for (int32_t i = 0; i < n; i++) {
    int32_t id = global[i].id;
    // Fonts and colours reach components by way of _uif_set_component_fonts and
    // _uif_set_component_colors, so they are kept out of the plain list.
    if (is_font(id & ~UIF_INHERIT_BIT) || is_colour(id & ~UIF_INHERIT_BIT)) continue;
    if (!in_list(&list, id)) _uif_attr_list_append(&list, id, global[i].value);
  }
  return list;
}

// Only fills gaps: an id the target already holds keeps its value, which makes a second call with
// the same defaults add nothing.
void _uif_apply_defaults(uifAttribute** target, uifDefaultEntry* const* defaults) {
  int32_t n = entry_count(defaults);
  for (int32_t i = 0; i < n; i++) {
    const uifDefaultEntry& entry = (*defaults)[i];
    if (!in_list(target, entry.id)) _uif_attr_list_append(target, entry.id, entry.value);
  }
}

// Source texts are unique without regard to case, so "Open" and "OPEN" count as one and the
// earlier pair stays. Returns 1 only when a new pair was stored.
int _uif_add_translation(const ZelWchar* source, const ZelWchar* translated) {
  if (source == nullptr || translated == nullptr) return 0;
  int32_t n = s_translations == nullptr ? 0 : XAR_COUNT(&s_translations);
  for (int32_t i = 0; i < n; i++) {
    if (zel_wstricmp(s_translations[i].source, source) == 0) {
      _uif_print_diagnostic(UIF_DIAG_WARNING,
                            "String %0ws has two translations in the system file.\n First "
                            "translation found will be used.",
                            source);
      return 0;
    }
  }
  Translation pair{copy_of_ws(source), copy_of_ws(translated)};
  // Until the append succeeds the two copies belong to this function, and a failure at any of the
  // three steps releases them.
  if (pair.source == nullptr || pair.translated == nullptr ||
      xar_alloc_or_append(&s_translations, 1, sizeof pair, 5, &pair) == nullptr) {
    rlsmem(pair.source);
    rlsmem(pair.translated);
    return 0;
  }
  return 1;
}

// The caller must not free the result: it is either the caller's own text or one held by the
// table, which lasts until the next reset.
const ZelWchar* _uif_translate_text(const ZelWchar* text) {
  int32_t n = s_translations == nullptr ? 0 : XAR_COUNT(&s_translations);
  for (int32_t i = 0; text != nullptr && i < n; i++) {
    if (zel_wstricmp(s_translations[i].source, text) == 0) return s_translations[i].translated;
  }
  return text;
}

// The stored value points to two numbers, foreground then background. An attribute that is absent
// or has no pair falls back to UIF_ATTR_DEFAULT_COLOR, and if that fails too both results are -1.
void _uif_default_colors(int32_t attribute, int32_t* foreground, int32_t* background) {
  uifDefaultEntry* global = _uif_defaults_of(UIF_GLOBAL_DEFAULTS);
  uifDefaultEntry* entry = find_entry(&global, attribute);
  if (entry == nullptr || entry->value == 0) entry = find_entry(&global, UIF_ATTR_DEFAULT_COLOR);
  const auto* pair = entry != nullptr ? reinterpret_cast<const int32_t*>(entry->value) : nullptr;
  *foreground = pair != nullptr ? pair[0] : -1;
  *background = pair != nullptr ? pair[1] : -1;
}

// The class of the device decides, not that of the component, so a button in a tool bar takes the
// tool bar's colours.
void _uif_set_component_colors(uifComponent* component) {
  if (component == nullptr) return;
  int32_t cls = device_class(component);
  if (cls == UIF_MAIN || cls == UIF_MENU_BAR || cls == UIF_MENU || cls == UIF_TOOL_BAR) {
    // Within these devices the window and input areas share one pair.
    int32_t which = cls == UIF_TOOL_BAR ? 291 : 290;
    _uif_default_colors(which, &component->window_colors[0], &component->window_colors[1]);
    _uif_default_colors(which, &component->input_colors[0], &component->input_colors[1]);
    return;
  }
  _uif_default_colors(293, &component->input_colors[0], &component->input_colors[1]);
  _uif_default_colors(UIF_ATTR_WINDOW_COLOR, &component->window_colors[0],
                      &component->window_colors[1]);
}

// Allocates every colour pair among the global entries before locking, so the global defaults must
// be loaded by then.
void _uif_colors_allocate_defaults() {
  uifDefaultEntry* global = _uif_defaults_of(UIF_GLOBAL_DEFAULTS);
  int32_t n = entry_count(&global);
  for (int32_t i = 0; i < n; i++) {
    if (!is_colour(global[i].id & ~UIF_INHERIT_BIT)) continue;
    const auto* pair = reinterpret_cast<const int32_t*>(global[i].value);
    _uif_color_allocate(pair != nullptr ? pair[0] : -1);
    _uif_color_allocate(pair != nullptr ? pair[1] : -1);
  }
  _uif_colors_lock();
}

// Accepts the id with or without UIF_INHERIT_BIT. Null means either another attribute or a font
// with neither its own entry nor a default.
const ZelWchar* _uif_best_font(int32_t attribute) {
  build_fonts();
  switch (attribute & ~UIF_INHERIT_BIT) {
    case UIF_ATTR_LABEL_FONT: return s_fonts.label;
    case UIF_ATTR_MENU_FONT: return s_fonts.menu;
    case UIF_ATTR_USER_FONT: return s_fonts.user;
    default: return nullptr;
  }
}

// Items directly below a main window, menu bar or menu get the menu font as their user font, so
// they match the menu around them. Main windows and menus also carry the menu font under its own
// attribute.
void _uif_set_component_fonts(uifComponent* component) {
  if (component == nullptr) return;
  build_fonts();
  uifComponent* parent = component->parent;
  bool menu_parent = parent != nullptr && (parent->class_id == UIF_MAIN ||
                                           parent->class_id == UIF_MENU_BAR ||
                                           parent->class_id == UIF_MENU);
  set_font(component, UIF_ATTR_LABEL_FONT, s_fonts.label,
           "Failed to find label font for component %s");
  set_font(component, UIF_ATTR_USER_FONT, menu_parent ? s_fonts.menu : s_fonts.user,
           "Failed to find user font for component %s");
  if (component->class_id == UIF_MAIN || component->class_id == UIF_MENU) {
    set_font(component, UIF_ATTR_MENU_FONT, s_fonts.menu,
             "Failed to find menu font for component %s");
  }
}

void _uif_print_fonts() {
  build_fonts();
  std::printf("\nBest Fonts from Database\n");
  if (s_fonts.user != nullptr) std::printf("Best User Font: %s\n", wstostr_static(s_fonts.user));
  if (s_fonts.menu != nullptr) std::printf("Best Menu Font: %s\n", wstostr_static(s_fonts.menu));
  if (s_fonts.label != nullptr) {
    std::printf("Best Label Font: %s\n", wstostr_static(s_fonts.label));
  }
}
