// Macros: the macros file read into the hidden "macros" device, the call
// stack with its recursion check, and the one line per turn of the event
// loop that runs commands and calls other macros.
#include "uif/uifsrc/uifmacro.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/strutil.h"
#include "foundation/wstring.h"
#include "foundation/wtext.h"
#include "foundation/xarray.h"
#include "messages/restext.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifapi2.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifclasses.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifinst.h"
#include "uif/uifsrc/uiflex.h"
#include "uif/uifsrc/uifprep.h"
#include "uif/uifsrc/uifsearch.h"
#include "uif/uifsrc/uifseam.h"
#include "uif/uifsrc/uifshortkey.h"

namespace {

// Longest base name, in bytes, that _uif_read_macros_file looks for. 31 bytes still pass; a base
// of 32 becomes an empty name, so no search is made and the call ends in the "Failed to find"
// warning.
constexpr int32_t kBaseNameMax = 31;

// A macro in progress. next is the zero-based index of the line to run on its next turn, so a
// value equal to the line count means the macro is finished.
struct Frame {
  uifComponent* macro;
  int32_t next;
};

uifComponent* s_device = nullptr;
// Lines and shortcut of each macro, keyed by its component. Adding macros never moves existing
// records in an unordered_map, so a pointer from _uif_macro_record holds until its macro is
// destroyed or the records are reset.
std::unordered_map<uifComponent*, uifMacroRecord> s_records;
// Calls in progress, innermost last; only the last frame gets turns. A macro has at most one frame
// here, because _uif_macro_call refuses one that is already on the stack.
std::vector<Frame> s_stack;
// Keeps the destroy listener from being added twice. _uif_macros_reset leaves it set, since the
// listener stays registered.
bool s_listening = false;

const char* shown(const char* text) { return text != nullptr ? text : ""; }

// The array stays null until the first line is appended, so it is tested before XAR_COUNT touches
// it.
int32_t line_count(const uifMacroRecord* record) {
  return record->lines != nullptr ? XAR_COUNT(&record->lines) : 0;
}

// Releases what the record owns: the shortcut, the copied line names and the array. Line targets
// are only borrowed and are left alone. The map entry itself is removed by the caller.
void free_record(uifMacroRecord* record) {
  _uif_shortcut_key_free(record->shortcut);
  record->shortcut = nullptr;
  int32_t n = line_count(record);
  for (int32_t i = 0; i < n; i++) rlsmem(record->lines[i].name);
  if (record->lines != nullptr) XAR_FREE(&record->lines);
}

// Drops every reference to a component that is going away: its frames, the resolved targets of
// other macros' lines, and its own record. A device event only clears the device pointer.
void on_destroy(uifComponent* component, int32_t event) {
  if (event == UIF_DESTROY_DEVICE) {
    if (component == s_device) s_device = nullptr;
    return;
  }
  // The index moves on only when nothing was erased, because erasing shifts the following frame
  // into the same place.
  for (size_t i = 0; i < s_stack.size();) {
    if (s_stack[i].macro == component) {
      s_stack.erase(s_stack.begin() + static_cast<long>(i));
    } else {
      i++;
    }
  }
  for (auto& [macro, record] : s_records) {
    int32_t n = line_count(&record);
    for (int32_t i = 0; i < n; i++) {
      // The line keeps its name, so run_line looks it up again. If A calls B and B is destroyed
      // and then created anew, A's line finds the new B instead of using a dead pointer.
      if (record.lines[i].target == component) {
        record.lines[i].target = nullptr;
        record.lines[i].kind = UIF_MACRO_LINE_UNRESOLVED;
      }
    }
  }
  auto found = s_records.find(component);
  if (found == s_records.end()) return;
  free_record(&found->second);
  s_records.erase(found);
}

void listen() {
  if (s_listening) return;
  s_listening = true;
  _uif_add_destroy_listener(&on_destroy);
}

std::string narrow(const ZelWchar* text) {
  if (text == nullptr) return std::string();
  // Room for four bytes per wide character plus the terminator, so 3 characters get 13 bytes. A
  // null text gives an empty string.
  std::vector<char> out(static_cast<size_t>(zel_wstrlen(text)) * 4 + 1);
  wstostr(out.data(), text);
  return std::string(out.data());
}

// One wide character per input byte plus the terminator is enough, since a multibyte character
// never widens to more units than it has bytes. text must not be null.
std::u16string wide(const char* text) {
  std::vector<ZelWchar> out(std::strlen(text) + 1);
  strtows(out.data(), text);
  return std::u16string(out.data());
}

bool on_stack(uifComponent* macro) {
  for (const Frame& f : s_stack) {
    if (f.macro == macro) return true;
  }
  return false;
}

const uifBackend* backend() { return _uif_backend(); }

// Backend entry points are optional: a missing backend or function reads as no popup.
uifComponent* blocking_popup() {
  const uifBackend* b = backend();
  if (b == nullptr) return nullptr;
  if (b->NtGetBlockingPopupComponent != nullptr) return b->NtGetBlockingPopupComponent();
  return nullptr;
}

// Either sign is enough: the backend's own flag, or a blocking popup component it can name.
bool blocking_popup_up() {
  const uifBackend* b = backend();
  if (b == nullptr) return false;
  if (b->NtBlockingPopupUp != nullptr && b->NtBlockingPopupUp() != 0) return true;
  return blocking_popup() != nullptr;
}

void raise(uifComponent* window) {
  if (window != nullptr && window->name != nullptr) uif_raise(window->name);
}

// The framework's activate handler of items and hidden entries that stand
// for a macro; user data is the macro when the entry is the macro itself.
void macro_activate(void* user_data, intptr_t, uifCallbackInfo* info) {
  // Only puts the macro on the stack; its lines run on later turns. The menu entries from
  // _uif_attach_macros_cascade pass the macro as user data, while items from _uif_macro_item_bind
  // pass null, so their command is read at the moment of activation.
  uifComponent* macro = static_cast<uifComponent*>(user_data);
  if (macro == nullptr && info != nullptr && info->component != nullptr) {
    macro = info->component->command;
  }
  if (macro != nullptr) _uif_macro_call(macro->name);
}

// Compares the function only, not the user data, so either way of binding counts. A second handler
// would make one activation call the macro twice, and the second call would be refused as
// recursive.
bool has_macro_handler(uifComponent* c) {
  for (uifCallbackNode* n = c->callbacks; n != nullptr; n = n->next) {
    if (n->function == &macro_activate) return true;
  }
  return false;
}

// One line of macro names separated by semicolons: false fails the body.
bool names_line(const char* macro, ZelWchar* text, bool* added) {
  for (ZelWchar* p = text; *p != 0; p++) {
    if (*p == u'!') {
      *p = 0;
      break;
    }
  }
  ZelWchar* pos = _uif_res_skip_blanks(text);
  std::u16string last;
  for (;;) {
    // Reaching the end here is success, which also permits an empty line or a semicolon after the
    // last name.
    if (pos == nullptr || *pos == 0) return true;
    ZelWchar* semi = nullptr;
    for (ZelWchar* p = pos; *p != 0; p++) {
      if (*p == u';') {
        semi = p;
        break;
      }
    }
    // No name stands before this semicolon. This catches a leading one and also the second of
    // "a;;b", since pos has moved past the first by then.
    if (semi == pos) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Semi-colon found at start of line.");
      return false;
    }
    // Blanking the semicolon lets the blank-separated token reader end the name there. semi stays
    // non-null and tells the loop that another name may follow.
    if (semi != nullptr) *semi = u' ';
    ZelWchar* word = _uif_res_token(&pos);
    if (word == nullptr) return true;
    std::string name = narrow(word);
    last = word;
    if (name.empty() || !_uif_macro_add_line(macro, name.c_str())) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Invalid command name: %0s in macro definition.",
                            name.c_str());
      return false;
    }
    *added = true;
    pos = _uif_res_skip_blanks(pos);
    if (semi == nullptr) break;
  }
  // Only reached after a name with no semicolon behind it, so any text left over is a second name
  // that was not separated.
  if (pos != nullptr && *pos != 0) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Semi-colon missing after command name %0ws.",
                          last.c_str());
    return false;
  }
  return true;
}

struct Reader {
  FILE* stream;
  std::vector<ZelWchar> buffer;
  // Leaves the next line that is neither blank nor a comment in buffer, and returns false at the
  // end of the file. Callers split a copy into tokens, so the buffer still holds the whole line
  // for names_line.
  bool next() {
    while (_uif_res_read_line(stream, buffer.data(), UIF_RES_LINE_SIZE)) {
      if (_uif_res_is_comment(buffer.data())) continue;
      ZelWchar* start = _uif_res_skip_blanks(buffer.data());
      if (start != nullptr && *start != 0) return true;
    }
    return false;
  }
};

// Matches "End Macro" in any case. Either word may be null, as it is when the line ran out of
// tokens.
bool is_end(ZelWchar* w1, ZelWchar* w2) {
  return w1 != nullptr && w2 != nullptr && zel_wstricmp(w1, u"End") == 0 &&
         zel_wstricmp(w2, u"Macro") == 0;
}

// Moves past the rest of a rejected definition to its end line, so that its body lines are not
// each reported as a missing macro start.
void skip_definition(Reader& r) {
  while (r.next()) {
    std::u16string work(r.buffer.data());
    ZelWchar* cursor = work.data();
    ZelWchar* w1 = _uif_res_token(&cursor);
    ZelWchar* w2 = w1 != nullptr ? _uif_res_token(&cursor) : nullptr;
    if (is_end(w1, w2)) return;
  }
  _uif_print_diagnostic(UIF_DIAG_WARNING, "End of file found at line %0d, before end of macro.",
                        _uif_res_line_number());
}

// The body of one definition; 0 at its end line, 1 at the end of the
// file, -1 when it failed.
int read_body(Reader& r, const std::string& name, bool* added) {
  while (r.next()) {
    std::u16string work(r.buffer.data());
    ZelWchar* cursor = work.data();
    ZelWchar* w1 = _uif_res_token(&cursor);
    if (w1 == nullptr) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Totally invalid line in macro definition.");
      return -1;
    }
    int32_t number = _uif_res_line_number();
    if (zel_wstricmp(w1, u"End") == 0) {
      // A separate cursor is used for the look ahead. A line that starts with "End" but has
      // another second word is no end line and goes on to be read as command names.
      ZelWchar* rest = cursor;
      ZelWchar* w2 = _uif_res_token(&rest);
      if (is_end(w1, w2)) return 0;
    }
    if (zel_wstricmp(w1, u"HelpText") == 0) {
      ZelWchar* text = _uif_res_token(&cursor);
      // A missing help text or shortcut only warns and the body goes on; a bad line of names fails
      // the whole body.
      if (text == nullptr) {
        _uif_print_diagnostic(UIF_DIAG_WARNING, "Help text missing for macro: %0s, on line: %0d",
                              name.c_str(), number);
        continue;
      }
      ZelWchar* translated = _uif_res_translate(text);
      _uif_macro_set_help(name.c_str(), translated);
      // _uif_macro_set_help makes its own copy, so the translated text is released here.
      rlsmem(translated);
      continue;
    }
    if (zel_wstricmp(w1, u"ShortCut") == 0) {
      ZelWchar* text = _uif_res_token(&cursor);
      if (text == nullptr) {
        _uif_print_diagnostic(UIF_DIAG_WARNING,
                              "Shortcut key missing for macro: %0s, on line: %0d", name.c_str(),
                              number);
        continue;
      }
      _uif_load_shortcut_text(_uif_find_macro(name.c_str()), text);
      continue;
    }
    // A fresh copy of the full line, because names_line writes into its text and the first word
    // has already been taken from work.
    std::u16string line(r.buffer.data());
    if (!names_line(name.c_str(), line.data(), added)) return -1;
  }
  return 1;
}

void read_definitions(Reader& r, bool* defined) {
  while (r.next()) {
    std::u16string work(r.buffer.data());
    ZelWchar* cursor = work.data();
    ZelWchar* w1 = _uif_res_token(&cursor);
    // Taken before the body is read, so the messages about the macro's name give the line where
    // the definition starts.
    int32_t number = _uif_res_line_number();
    if (w1 == nullptr || zel_wstricmp(w1, u"Macro") != 0) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Start of macro definition expected at line: %0d.",
                            number);
      continue;
    }
    ZelWchar* w2 = _uif_res_token(&cursor);
    if (w2 == nullptr) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Macro name missing, on line: %0d", number);
      skip_definition(r);
      continue;
    }
    std::string name = narrow(w2);
    // Fails for an empty name, a command's name or a macro that already exists. The first
    // definition of a name therefore wins and the later body is skipped.
    if (!_uif_create_macro(name.c_str())) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Invalid macro name: %0s, on line: %0d.",
                            name.c_str(), number);
      skip_definition(r);
      continue;
    }
    *defined = true;
    bool added = false;
    int body = read_body(r, name, &added);
    // The macro is not removed after a bad body: it keeps the lines read so far, and defined stays
    // true.
    if (body < 0) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Bad definition for macro: %0s, stopped at line %0d.",
                            name.c_str(), _uif_res_line_number());
      skip_definition(r);
      continue;
    }
    if (body > 0) {
      _uif_print_diagnostic(UIF_DIAG_WARNING,
                            "End of file found at line %0d, before end of macro: %0s.",
                            _uif_res_line_number(), name.c_str());
    }
    if (!added) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "No commands defined for macro: %0s, at line: %0d.",
                            name.c_str(), _uif_res_line_number());
    }
    if (body > 0) return;
  }
}

bool make_device() {
  if (s_device != nullptr) return true;
  // The template is looked up first because it can outlast the device, for example after
  // _uif_macros_reset, and is then used again.
  if (_uif_db_find(UIF_SPACE_TEMPLATES, "macros") == nullptr) {
    uifComponent* t = _uif_template_new("macros", UIF_MENU, nullptr, 0);
    if (t == nullptr) return false;
    if (!_uif_register_template(t)) {
      // An unregistered template still belongs to this function, so it is freed on failure.
      _uif_template_free(t);
      return false;
    }
  }
  s_device = _uif_create_device("macros", "macros", UIF_SPACE_LIVE);
  return s_device != nullptr;
}

// Runs one line and returns false when the command is not sensitive or the macro call is refused.
// The frame is passed by value because a macro call pushes onto s_stack, which may move its
// elements.
bool run_line(Frame frame, uifMacroLine* line) {
  const char* macro = shown(frame.macro->name);
  // Names are resolved on first use, so a macro may call one defined further down the file. Macros
  // are tried before commands. An invalid line keeps a null target, so it is looked up again each
  // time it is reached.
  if (line->kind == UIF_MACRO_LINE_UNRESOLVED || line->target == nullptr) {
    line->target = _uif_find_macro(line->name);
    line->kind = UIF_MACRO_LINE_MACRO;
    if (line->target == nullptr) {
      line->target = _uif_find_command(line->name);
      line->kind = UIF_MACRO_LINE_COMMAND;
    }
    if (line->target == nullptr) {
      line->kind = UIF_MACRO_LINE_INVALID;
      _uif_print_diagnostic(UIF_DIAG_ERROR, "Invalid macro operation %s line %d - %s\n", macro,
                            frame.next, shown(line->name));
    }
  }
  if (line->kind == UIF_MACRO_LINE_COMMAND) {
    if (!_uif_command_is_sensitive(line->target)) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Command is not sensitive %s",
                            shown(line->target->name));
      return false;
    }
    _uif_call_callbacks(line->target, UIF_REASON_ACTIVATE, nullptr, 0);
    return true;
  }
  // This only pushes the called macro; its lines run on later turns, before the caller's next
  // line.
  if (line->kind == UIF_MACRO_LINE_MACRO) return _uif_macro_call(line->target->name) != 0;
  // An invalid line has already been reported above, so it returns true and gets no second
  // "operation failed" message.
  return true;
}

}  // namespace

int _uif_create_macro(const char* name) {
  listen();
  if (name == nullptr || name[0] == '\0') return 0;
  if (!make_device()) return 0;
  if (_uif_is_command_name(name)) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Cannot create macro with name of command %s - ignored",
                          name);
    return 0;
  }
  // The lookup ignores case, so "Save" and "SAVE" are duplicates.
  if (_uif_find_macro(name) != nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Duplicate macro name %s - ignored", name);
    return 0;
  }
  std::u16string label = wide(name);
  uifAttribute a{UIF_ATTR_LABEL, reinterpret_cast<intptr_t>(label.c_str()), 0};
  uifComponent* macro = nullptr;
  if (!_uif_add_child(s_device, name, UIF_PUSH_BUTTON, &a, 1, nullptr, &macro)) return 0;
  macro->widget = _uif_new_widget_record(UIF_PUSH_BUTTON);
  // A macro is its own command. _uif_refers_to_macro leaves out this link to itself, so that only
  // items pointing at another component count as references.
  macro->command = macro;
  // The record starts without lines. A macro called in that state is simply popped on its first
  // turn.
  s_records[macro] = uifMacroRecord{nullptr, nullptr};
  return 1;
}

// Returns 1 once at least one macro was created, even if other definitions in the file were bad,
// and 0 when the file is not found or defines none.
int _uif_read_macros_file(const char* base, const char* extension) {
  listen();
  if (base == nullptr || extension == nullptr) return 0;
  std::u16string name = std::strlen(base) <= static_cast<size_t>(kBaseNameMax) ? wide(base) : u"";
  std::u16string ext = wide(extension);
  ZelWchar path[256] = {0};
  FILE* stream = name.empty() ? nullptr
                              : _uif_search_open(UIF_RESOURCE_SEARCH, name.c_str(), ext.c_str(),
                                                 "r", -1, path);
  std::u16string base_wide = wide(base);
  if (stream == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Failed to find macros file: %ws%s .",
                          base_wide.c_str(), extension);
    return 0;
  }
  std::string shown_path = narrow(path);
  _uif_print_diagnostic(UIF_DIAG_MESSAGE, "Parsing macros file: %0s.", shown_path.c_str());
  // The line counter is shared by the resource reading functions. It is saved and put back so that
  // a file being read around this call keeps its own line numbers.
  int32_t outer = _uif_res_line_number();
  _uif_res_line_reset();
  Reader r{stream, std::vector<ZelWchar>(UIF_RES_LINE_SIZE)};
  bool defined = false;
  read_definitions(r, &defined);
  std::fclose(stream);
  _uif_res_line_restore(outer);
  if (!defined) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "No macros defined from file: %0ws", path);
  }
  return defined ? 1 : 0;
}

// The application's own ".mac" file comes first. "macros.res" is read when there is no application
// name, or when that file is absent or defines no macro.
int _uif_load_macros() {
  const char* app = _uif_seam_app_name();
  if (app != nullptr && _uif_read_macros_file(app, ".mac")) return 1;
  return _uif_read_macros_file("macros", ".res");
}

// A linear search through the device's children that ignores case. It returns null for a null name
// or before the device exists.
uifComponent* _uif_find_macro(const char* name) {
  if (s_device == nullptr || name == nullptr) return nullptr;
  uifComponent** children = nullptr;
  int32_t n = _uif_get_children(s_device, &children);
  for (int32_t i = 0; i < n; i++) {
    if (children[i]->name != nullptr && zel_stricmp(children[i]->name, name) == 0) {
      return children[i];
    }
  }
  return nullptr;
}

int _uif_is_macro_name(const char* name) { return _uif_find_macro(name) != nullptr; }

// Belonging to the macros device is the test; the device itself is excluded.
int _uif_is_macro(uifComponent* component) {
  return component != nullptr && s_device != nullptr && component->device == s_device &&
         component != s_device;
}

int _uif_refers_to_macro(uifComponent* component) {
  return component != nullptr && component->command != nullptr &&
         component->command != component && _uif_is_macro(component->command);
}

uifMacroRecord* _uif_macro_record(uifComponent* macro) {
  auto found = s_records.find(macro);
  return found != s_records.end() ? &found->second : nullptr;
}

// Appends one name without checking that it exists, since run_line resolves it later. A null or
// unknown macro has no record and is reported here.
int _uif_macro_add_line(const char* macro, const char* name) {
  uifComponent* m = _uif_find_macro(macro);
  uifMacroRecord* record = _uif_macro_record(m);
  if (record == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Unknown macro name %s - ignored line - %s", shown(macro),
                          shown(name));
    return 0;
  }
  if (name == nullptr) return 0;
  uifMacroLine line{UIF_MACRO_LINE_UNRESOLVED, copy_of_s(name), nullptr};
  // After a successful append the record owns the copied name and free_record releases it; on
  // failure it is released here.
  if (line.name == nullptr || xar_alloc_or_append(&record->lines, 1, sizeof line, 1, &line) ==
                                  nullptr) {
    rlsmem(line.name);
    return 0;
  }
  return 1;
}

// Replaces the help text; a null text just removes it.
int _uif_macro_set_help(const char* macro, const ZelWchar* text) {
  uifComponent* m = _uif_find_macro(macro);
  if (m == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Unknown macro name %s - ignored help text",
                          shown(macro));
    return 0;
  }
  // The attribute list owns the copy; the help text points at it.
  _uif_attr_list_remove(&m->attributes, UIF_ATTR_HELP_TEXT);
  // The old help text pointed into the attribute just removed, so it is cleared at once, before
  // the early return for a null text.
  m->help_text = nullptr;
  if (text == nullptr) return 1;
  ZelWchar* copy = copy_of_ws(text);
  _uif_attr_list_add(&m->attributes, UIF_ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(copy));
  m->help_text = copy;
  return 1;
}

// Puts the macro on the stack and returns; no line runs here, so 1 means accepted, not finished.
// If A calls B and B calls A, the second call to A returns 0 and B's line is reported as failed.
int _uif_macro_call(const char* name) {
  uifComponent* macro = _uif_find_macro(name);
  if (macro == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Call to unknown macro %s - ignored", shown(name));
    return 0;
  }
  if (on_stack(macro)) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Recursive macro call to %s - not supported",
                          shown(macro->name));
    return 0;
  }
  // The window the user will see the macro work in comes to the front.
  uifComponent* popup = !s_stack.empty() ? blocking_popup() : nullptr;
  uifComponent* current = _uif_current_window();
  if (popup != nullptr) {
    raise(popup);
  } else if (current != nullptr && current->class_id == UIF_POPUP) {
    raise(current);
  } else {
    raise(_uif_get_focus_client());
  }
  s_stack.push_back({macro, 0});
  return 1;
}

// Tells the event loop whether to call _uif_macro_run_step. While a blocking popup is up the stack
// is kept and the busy state ended, so the user can answer it and the macro continues afterwards.
int _uif_macro_step_pending() {
  if (s_stack.empty()) return 0;
  if (blocking_popup_up()) {
    _uif_busy_end(1);
    return 0;
  }
  return 1;
}

// Runs one line of the innermost macro, or removes that macro when it has no lines left. Take A as
// "open; B": turn one runs "open", turn two pushes B and sets A's next to 2, B's lines follow and
// B is popped, then A is popped because 2 equals its line count.
int _uif_macro_run_step() {
  if (s_stack.empty()) return 1;
  // A copy, because running the line can push or erase frames and leave a reference into the stack
  // dangling.
  Frame frame = s_stack.back();
  uifMacroRecord* record = _uif_macro_record(frame.macro);
  size_t index = s_stack.size() - 1;
  if (record == nullptr || frame.next >= line_count(record)) {
    s_stack.erase(s_stack.begin() + static_cast<long>(index));
    _uif_busy_end(1);
    return 1;
  }
  // The line runs at dispatch depth 1, and the caller's depth is put back once the deferred work
  // is done.
  int previous = _uif_set_dispatch_depth(1);
  uifMacroLine line = record->lines[frame.next];
  bool ok = run_line(frame, &record->lines[frame.next]);
  line = record->lines[frame.next];
  // A failed line is reported but does not stop the macro; the frame still advances below.
  if (!ok) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Macro operation failed %s line %d - %s\n",
                          shown(frame.macro->name), frame.next, shown(line.name));
  }
  _uif_run_deferred_work();
  // The frame may have moved (a called macro was pushed) or gone.
  for (Frame& f : s_stack) {
    if (f.macro == frame.macro) f.next = frame.next + 1;
  }
  _uif_set_dispatch_depth(previous);
  return 1;
}

// Returns 1 for an item whose command is a macro, whether or not the handler was already there, so
// repeated calls add nothing.
int _uif_macro_item_bind(uifComponent* item) {
  if (!_uif_refers_to_macro(item)) return 0;
  if (!has_macro_handler(item)) {
    _uif_add_callback(item, UIF_REASON_ACTIVATE, &macro_activate, nullptr, 0, 0);
  }
  return 1;
}

int _uif_attach_macros_cascade(void* menubar_handle, uifComponent* menubar) {
  uifComponent* device = s_device;
  if (device == nullptr || menubar == nullptr) return 0;
  // A widget handle means the menu was built by an earlier call, so nothing is created twice.
  if (device->widget != nullptr && device->widget->handle != nullptr) return 1;
  const uifBackend* b = backend();
  // A backend that cannot create cascades counts as success, as does a failed creation below. Only
  // a missing device or menu bar returns 0.
  if (b == nullptr || b->NtCreateCascadeButton == nullptr) return 1;
  uifAttribute hidden{UIF_ATTR_SHOWN_IN_WINDOW, 0, 0};
  void* cascade = b->NtCreateCascadeButton(menubar_handle, device->name, device, &hidden, 1);
  if (cascade == nullptr) return 1;
  uifWidgetRecord holder_widget{};
  holder_widget.handle = cascade;
  // A temporary parent made from the cascade's handle, because _uif_realize takes a component and
  // the cascade has only a backend handle.
  uifComponent holder{};
  holder.name = device->name;
  holder.widget = &holder_widget;
  if (device->widget == nullptr) device->widget = _uif_new_widget_record(device->class_id);
  _uif_realize(device, &holder);
  if (b->NtLinkCascadeToMenu != nullptr) b->NtLinkCascadeToMenu(device, cascade);
  _uif_manage(device);
  uifComponent** children = nullptr;
  int32_t n = _uif_get_children(device, &children);
  for (int32_t i = 0; i < n; i++) {
    if (!has_macro_handler(children[i])) {
      _uif_add_callback(children[i], UIF_REASON_ACTIVATE, &macro_activate, children[i], 0, 0);
    }
  }
  return 1;
}

int _uif_attach_hidden_cascades(void* menubar_handle, uifComponent* menubar) {
  // Multiplying makes both calls run even when one returns 0, where && could skip the second. The
  // result is nonzero only when both are.
  return _uif_attach_commands_cascade(menubar_handle, menubar) *
         _uif_attach_macros_cascade(menubar_handle, menubar);
}

uifComponent* _uif_get_macros_device() { return s_device; }
void _uif_set_macros_device(uifComponent* device) {
  // The listener is needed here too, so that a device set from outside is forgotten when it is
  // destroyed.
  listen();
  s_device = device;
}

int32_t _uif_macro_depth() { return static_cast<int32_t>(s_stack.size()); }

// Forgets the device without destroying it and frees what the records own. The records are freed
// before the map is cleared, since clearing alone would not release their names and shortcuts.
void _uif_macros_reset() {
  s_device = nullptr;
  for (auto& [macro, record] : s_records) free_record(&record);
  s_records.clear();
  s_stack.clear();
}
