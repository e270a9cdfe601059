// Shortcut keys of commands and macros: one record each after the
// duplicate checks, look-ups by shortcut string, the accelerators that the
// defaults mark as conflicting, and the optional shortcut-key file.
#include "uif/uifsrc/uifshortkey.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/strutil.h"
#include "foundation/wstring.h"
#include "foundation/wtext.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdefaults.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uiflex.h"
#include "uif/uifsrc/uifmacro.h"
#include "uif/uifsrc/uifsearch.h"
#include "uif/uifsrc/uifshortcut.h"

namespace {

// Gives commands and macros at most one shortcut record each and finds their owners again by
// shortcut string. A record hangs in a slot of its command's or macro's own record; loading fills
// the slot, and look-ups walk the children of the command and macro devices and read the slots
// back. The conflict list is separate state, built once from the global defaults through those
// look-ups, so commands and macros must have their shortcuts before it is built. The key file
// reader is another way into the same loading path, one line at a time.
constexpr int32_t kBaseNameMax = 31;
constexpr int32_t kConflictAccel = 307;

// The owner is held as a plain pointer and read again when the list is applied, so a component
// must outlive its entry here. The modifiers keep the parser's values: shift 2 or 0, ctrl 1 or 0,
// alt 4 or 0.
struct Conflict {
  uifComponent* component;
  std::string key;
  int32_t shift;
  int32_t ctrl;
  int32_t alt;
};
std::vector<Conflict> s_conflicts;
bool s_conflicts_built = false;

const char* shown(const char* text) { return text != nullptr ? text : ""; }

// The slot of a command's or macro's record, none for anything else.
uifShortcutKey** slot_of(uifComponent* component) {
  // The address of the pointer is returned, not the pointer, so that a caller can tell "cannot
  // have a shortcut" (null) from "has none yet" (an address holding null) and can fill the slot
  // through it.
  if (_uif_is_command(component)) {
    uifCommandRecord* record = _uif_command_record(component);
    return record != nullptr ? &record->shortcut : nullptr;
  }
  if (_uif_is_macro(component)) {
    uifMacroRecord* record = _uif_macro_record(component);
    return record != nullptr ? &record->shortcut : nullptr;
  }
  return nullptr;
}

uifComponent* find_in(uifComponent* device, const char* string) {
  if (device == nullptr || string == nullptr) return nullptr;
  uifComponent** children = nullptr;
  int32_t n = _uif_get_children(device, &children);
  for (int32_t i = 0; i < n; i++) {
    // Comparison ignores case and the first match wins; children without a shortcut are passed
    // over.
    const char* own = _uif_get_shortcut_string(children[i]);
    if (own != nullptr && zel_stricmp(own, string) == 0) return children[i];
  }
  return nullptr;
}

std::string narrow_upper(const ZelWchar* text) {
  // Room for four bytes per wide unit and the terminator: a text of 6 units gets 25 bytes.
  std::vector<char> out(static_cast<size_t>(zel_wstrlen(text)) * 4 + 1);
  wstostr(out.data(), text);
  std::string s(out.data());
  // The cast to unsigned char is needed because toupper is undefined for negative char values,
  // which bytes above 127 can be.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::u16string wide(const char* text) {
  std::vector<ZelWchar> out(std::strlen(text) + 1);
  strtows(out.data(), text);
  return std::u16string(out.data());
}

}  // namespace

void _uif_shortcut_key_free(uifShortcutKey* key) {
  if (key == nullptr) return;
  rlsmem(key->key);
  rlsmem(key->string);
  rlsmem(key->wide_key);
  rlsmem(key->wide_string);
  rlsmem(key);
}

int _uif_load_shortcut_key(uifComponent* component, const char* key, int32_t shift, int32_t ctrl,
                           int32_t alt, const char* string) {
  if (component == nullptr || key == nullptr || string == nullptr) return 0;
  // The string must be unused among commands and macros together, and this is tested before the
  // component's own slot. Loading the same string twice on one component is therefore reported as
  // a duplicate of itself, not as already loaded.
  uifComponent* previous = _uif_find_by_shortcut(string);
  if (previous != nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Duplicate shortcut string %s for %s (previous %s)",
                          string, shown(component->name), shown(previous->name));
    return 0;
  }
  uifShortcutKey** slot = slot_of(component);
  if (slot == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR,
                          "Cannot load shortcut key - command or macro %s does not exist\n",
                          shown(component->name));
    return 0;
  }
  if (*slot != nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR,
                          _uif_is_command(component)
                              ? "Cannot load shortcut key - command %s is already loaded\n"
                              : "Cannot load shortcut key - macro %s is already loaded\n",
                          shown(component->name));
    return 0;
  }
  // The record owns copies of its texts in both narrow and wide form, all released by
  // _uif_shortcut_key_free. It goes into the slot only when its fields are set, so a refused load
  // leaves the component as it was.
  auto* record = static_cast<uifShortcutKey*>(getmem(sizeof(uifShortcutKey)));
  if (record == nullptr) return 0;
  record->key = copy_of_s(key);
  record->shift = shift;
  record->ctrl = ctrl;
  record->alt = alt;
  record->string = copy_of_s(string);
  record->wide_key = copy_of_ws(wide(key).c_str());
  record->wide_string = copy_of_ws(wide(string).c_str());
  *slot = record;
  return 1;
}

int _uif_load_shortcut_text(uifComponent* component, const ZelWchar* text) {
  if (text == nullptr) return 0;
  std::string upper = narrow_upper(text);
  char* key = nullptr;
  int32_t shift = 0, ctrl = 0, alt = 0;
  if (!_uif_parse_shortcut(upper.c_str(), &key, &shift, &ctrl, &alt)) return 0;
  // The load copies the key, so the parser's text is released here whether the load succeeded or
  // was refused.
  int loaded = _uif_load_shortcut_key(component, key, shift, ctrl, alt, upper.c_str());
  rlsmem(key);
  return loaded;
}

uifComponent* _uif_find_command_by_shortcut(const char* string) {
  return find_in(_uif_get_commands_device(), string);
}
uifComponent* _uif_find_macro_by_shortcut(const char* string) {
  return find_in(_uif_get_macros_device(), string);
}
uifComponent* _uif_find_by_shortcut(const char* string) {
  // Commands are searched first, so a macro is returned only when no command has the string.
  uifComponent* found = _uif_find_command_by_shortcut(string);
  return found != nullptr ? found : _uif_find_macro_by_shortcut(string);
}

uifShortcutKey* _uif_get_own_shortcut_key(uifComponent* component) {
  uifShortcutKey** slot = slot_of(component);
  if (slot == nullptr) return nullptr;
  // The accelerator setting hides the records of commands only; a macro's record is returned
  // whatever the setting.
  if (_uif_is_command(component) && !_uif_accelerators_enabled()) return nullptr;
  return *slot;
}

uifShortcutKey* _uif_get_shortcut_key(uifComponent* item) {
  if (item == nullptr || !_uif_has_command(item)) return nullptr;
  return _uif_get_own_shortcut_key(item->command);
}

const char* _uif_get_shortcut_string(uifComponent* component) {
  // Reads the slot directly, without the accelerator setting, so the duplicate checks still see
  // command shortcuts while accelerators are disabled.
  uifShortcutKey** slot = slot_of(component);
  return slot != nullptr && *slot != nullptr ? (*slot)->string : nullptr;
}

int _uif_build_conflict_list() {
  if (s_conflicts_built) return 1;
  // Set before the work, so a later call returns at once even if nothing was found. A string whose
  // owner does not exist yet is dropped and not tried again until _uif_shortcut_keys_reset.
  s_conflicts_built = true;
  uifDefaultEntry* global = _uif_defaults_of(UIF_GLOBAL_DEFAULTS);
  int32_t n = global != nullptr ? XAR_COUNT(&global) : 0;
  for (int32_t i = 0; i < n; i++) {
    if (global[i].id != kConflictAccel || global[i].value == 0) continue;
    // The default's value is itself a counted array of shortcut strings, hence the second
    // XAR_COUNT. Null and unparsable strings are skipped without ending the scan.
    auto** strings = reinterpret_cast<char**>(global[i].value);
    int32_t m = XAR_COUNT(&strings);
    for (int32_t k = 0; k < m; k++) {
      if (strings[k] == nullptr) continue;
      char* key = nullptr;
      int32_t shift = 0, ctrl = 0, alt = 0;
      if (!_uif_parse_shortcut(strings[k], &key, &shift, &ctrl, &alt)) continue;
      uifComponent* owner = _uif_find_by_shortcut(strings[k]);
      if (owner != nullptr) s_conflicts.push_back({owner, key, shift, ctrl, alt});
      rlsmem(key);
    }
  }
  return 1;
}

int32_t _uif_apply_conflict_list(int flag) {
  const uifBackend* b = _uif_backend();
  for (const Conflict& c : s_conflicts) {
    if (b == nullptr || b->NtSetButtonAccelerator == nullptr) continue;
    // A component without a widget passes a null handle to the back end.
    void* handle = c.component->widget != nullptr ? c.component->widget->handle : nullptr;
    // A nonzero flag gives each component its own key and modifiers; zero puts Shift+Ctrl+A (shift
    // 2, ctrl 1, alt 0) on it instead. The count returned is the list's size, even when the back
    // end has no such call.
    if (flag) {
      b->NtSetButtonAccelerator(handle, wide(c.key.c_str()).c_str(), c.shift, c.ctrl, c.alt);
    } else {
      b->NtSetButtonAccelerator(handle, u"A", UIF_MOD_SHIFT, UIF_MOD_CTRL, 0);
    }
  }
  return static_cast<int32_t>(s_conflicts.size());
}

int32_t _uif_conflict_count() { return static_cast<int32_t>(s_conflicts.size()); }

int _uif_read_shortcut_file(const char* base) {
  if (base == nullptr) return 0;
  // A base name over 31 characters becomes empty here and is not searched for; it then gets the
  // same warning as a file that was not found, with the full name shown.
  std::u16string name = std::strlen(base) <= static_cast<size_t>(kBaseNameMax) ? wide(base) : u"";
  ZelWchar path[256] = {0};
  FILE* stream = name.empty() ? nullptr
                              : _uif_search_open(UIF_RESOURCE_SEARCH, name.c_str(), u".res", "r",
                                                 -1, path);
  std::u16string base_wide = wide(base);
  if (stream == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Failed to find short cut keys definition file: %0ws%s .",
                          base_wide.c_str(), ".res");
    return 0;
  }
  std::vector<char> shown_path(256 * 4);
  wstostr(shown_path.data(), path);
  _uif_print_diagnostic(UIF_DIAG_MESSAGE, "Parsing short cut keys definition file: %0s.",
                        shown_path.data());
  // The line counter is shared by the resource readers. It is saved before this file resets it and
  // put back after closing, so that a reader further out keeps its own line numbers.
  int32_t outer = _uif_res_line_number();
  _uif_res_line_reset();
  int accepted = 0;
  std::vector<ZelWchar> buffer(UIF_RES_LINE_SIZE);
  while (_uif_res_read_line(stream, buffer.data(), UIF_RES_LINE_SIZE)) {
    if (_uif_res_is_comment(buffer.data())) continue;
    ZelWchar* cursor = buffer.data();
    // A line holds the shortcut first and the command or macro name second. Both tokens must be
    // used before the next read refills the buffer.
    ZelWchar* shortcut = _uif_res_token(&cursor);
    if (shortcut == nullptr) continue;
    ZelWchar* target = _uif_res_token(&cursor);
    int32_t number = _uif_res_line_number();
    if (target == nullptr) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Too few fields in ShortCut key, line %0d ignored",
                            number);
      continue;
    }
    std::string name_upper = narrow_upper(target);
    uifComponent* owner = _uif_find_command_or_macro(name_upper.c_str());
    if (owner == nullptr) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Non-existent command: %0s, line %0d ignored",
                            name_upper.c_str(), number);
      continue;
    }
    // One accepted line is enough for a result of 1; refused lines do not undo it or stop the
    // reading.
    if (_uif_load_shortcut_text(owner, shortcut)) accepted = 1;
  }
  std::fclose(stream);
  _uif_res_line_restore(outer);
  if (!accepted) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "No ShortCut keys defined from file: %0ws",
                          base_wide.c_str());
  }
  return accepted;
}

void _uif_shortcut_keys_reset() {
  s_conflicts.clear();
  s_conflicts_built = false;
}
