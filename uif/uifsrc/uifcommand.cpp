// Commands: the commands file read into the template "commands", the
// hidden device made from it with the three Window-menu commands, the
// functions that decide sensitivity and check state, and what a menu or
// tool-bar item standing for a command does when activated or shown.
#include "uif/uifsrc/uifcommand.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/strutil.h"
#include "foundation/wstring.h"
#include "foundation/wtext.h"
#include "messages/restext.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifclasses.h"
#include "uif/uifsrc/uifclseam.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifinst.h"
#include "uif/uifsrc/uiflex.h"
#include "uif/uifsrc/uifmacro.h"
#include "uif/uifsrc/uifprep.h"
#include "uif/uifsrc/uifsearch.h"
#include "uif/uifsrc/uifseam.h"
#include "uif/uifsrc/uifshortcut.h"
#include "uif/uifsrc/uifshortkey.h"
#include "uif/uifsrc/uifvalue.h"

namespace {

// Turns the lines of a commands file into children of a template, makes a live device from that
// template, and gives each of its children a record in s_records. Menu and tool-bar items point at
// a live command through their command field; activating or refreshing an item follows that
// pointer, asks the functions kept in the record and runs the callbacks loaded on the command.
// _uif_load_commands sets this up: it installs the destroy listener and the seams, then fills
// s_device and the records that the other functions look up. Destroy events take the entries out
// again.
constexpr int32_t kBaseNameMax = 31;
// command_line stores the shortcut text under this code and prepare_command reads it back, so both
// must use the same one.
constexpr int32_t kAttrShortCut = 295;
constexpr int32_t kAttrAction = 144;

// None until commands are loaded or a device is set, and none again once that device is destroyed.
// A component counts as a command when its device field equals this pointer.
uifComponent* s_device = nullptr;
// The record of each command, by component; erased when it is destroyed.
std::unordered_map<uifComponent*, uifCommandRecord> s_records;
// Not cleared by _uif_commands_reset, so on_destroy is registered once however often the commands
// are loaded.
bool s_listening = false;

// Declared ahead because kReserved takes their addresses before they are defined.
void reserved_cascade(void*, intptr_t, uifCallbackInfo*);
void reserved_tile(void*, intptr_t, uifCallbackInfo*);
void reserved_arrange(void*, intptr_t, uifCallbackInfo*);

struct ReservedRow {
  const char* name;
  uifCallbackFunc activate;
};
// Three things follow from this table and stay in step through it: the names a commands file may
// not define, the children _uif_load_commands adds, and the callbacks it loads on them.
constexpr ReservedRow kReserved[] = {
    {"WindowCascade", &reserved_cascade},
    {"WindowTile", &reserved_tile},
    {"WindowArrange", &reserved_arrange},
};

const uifBackend* backend() { return _uif_backend(); }

// The backend is asked for at each call; with none, or without this entry, the command does
// nothing.
void reserved_cascade(void*, intptr_t, uifCallbackInfo*) {
  if (backend() != nullptr && backend()->NtCascadeClients != nullptr) backend()->NtCascadeClients();
}
void reserved_tile(void*, intptr_t, uifCallbackInfo*) {
  if (backend() != nullptr && backend()->NtTileClients != nullptr) backend()->NtTileClients();
}
void reserved_arrange(void*, intptr_t, uifCallbackInfo*) {
  if (backend() != nullptr && backend()->NtArrangeClientIcons != nullptr) {
    backend()->NtArrangeClientIcons();
  }
}

// A device event only clears s_device, and only if that very device goes; records are removed by
// events for the commands themselves. A component without a record drops out at the lookup.
void on_destroy(uifComponent* component, int32_t event) {
  if (event == UIF_DESTROY_DEVICE) {
    if (component == s_device) s_device = nullptr;
    return;
  }
  auto found = s_records.find(component);
  if (found == s_records.end()) return;
  // The record holds the key as a plain pointer, so erasing the entry alone would not free it.
  _uif_shortcut_key_free(found->second.shortcut);
  s_records.erase(found);
}

void listen() {
  if (s_listening) return;
  s_listening = true;
  _uif_add_destroy_listener(&on_destroy);
}

std::string narrow(const ZelWchar* text) {
  if (text == nullptr) return std::string();
  // Room for four bytes per wide character and the terminator: a text of 3 characters gets 13
  // bytes.
  std::vector<char> out(static_cast<size_t>(zel_wstrlen(text)) * 4 + 1);
  wstostr(out.data(), text);
  return std::string(out.data());
}

std::u16string wide(const char* text) {
  std::vector<ZelWchar> out(std::strlen(text) + 1);
  strtows(out.data(), text);
  return std::u16string(out.data());
}

const char* shown(const char* text) { return text != nullptr ? text : ""; }

void database_error() {
  const char* message = nullptr;
  _uif_get_last_error(nullptr, &message);
  _uif_print_diagnostic(UIF_DIAG_WARNING, "Database reports error on line %d : %s.",
                        _uif_res_line_number(), message != nullptr ? message : "");
}

// Calls a state or sensitivity function like a callback, with the reason, user data and client
// value saved when it was set. The caller picks the component it sees: the command for
// sensitivity, the item when a refresh asks for the state.
int call_function(const uifFunctionRecord& record, uifComponent* component) {
  uifCallbackInfo info{component, record.reason, nullptr};
  return record.function(record.user_data, record.client_value, &info);
}

// 1 when the command's sensitivity function is absent or answers 1.
bool sensitive(uifComponent* command) {
  uifCommandRecord* record = _uif_command_record(command);
  if (record == nullptr || record->sensitivity.function == nullptr) return true;
  // Only exactly 1 counts, so a function that answers 2 or -1 makes the command insensitive.
  return call_function(record->sensitivity, command) == 1;
}

bool is_toolbar_item(uifComponent* item) {
  return item->device != nullptr && item->device->class_id == UIF_TOOL_BAR;
}

// The framework's activate handler of command items.
void item_activate(void*, intptr_t, uifCallbackInfo* info) {
  if (info == nullptr || info->component == nullptr) return;
  uifComponent* item = info->component;
  uifComponent* command = item->command;
  if (command == nullptr) return;
  // Asked again at the moment of activation, because the answer may have changed since the item
  // was last refreshed.
  if (!sensitive(command)) {
    _uif_beep();
    // _uif_command_item_refresh changes sensitivity only on menu items, so a tool-bar item can be
    // activated while its command is insensitive. That case beeps without a message.
    if (!is_toolbar_item(item)) {
      _uif_print_diagnostic(UIF_DIAG_ERROR, "Command is not sensitive %s", shown(command->name));
    }
    return;
  }
  // The callbacks are those of the command and not of the item, so one callback serves all items
  // that stand for the command.
  if (_uif_has_callback(command, UIF_REASON_ACTIVATE, 1)) {
    _uif_call_callbacks(command, UIF_REASON_ACTIVATE, nullptr, 0);
  } else {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "No callback loaded on command %s", shown(command->name));
  }
}

void set_item_state(uifComponent* item, int32_t state) {
  uifAttribute a{UIF_ATTR_SET_STATE, state, 0};
  _uif_component_modify(item, &a, 1);
}

// uif_set_callback hands over a command's state and active functions; the
// user data comes from the callback node it has just added.
void store_functions(uifComponent* command, int32_t reason, uifCallbackFunc function,
                     intptr_t client_value, intptr_t state_function, intptr_t active_function) {
  void* user_data = nullptr;
  // The walk goes on after a match, so among equal nodes the one nearest the end of the list
  // supplies the user data.
  for (uifCallbackNode* n = command->callbacks; n != nullptr; n = n->next) {
    if (n->reason == reason && n->function == function && n->client_value == client_value) {
      user_data = n->user_data;
    }
  }
  // Zero means that no function was given; the one set before stays in the record.
  if (state_function != 0) {
    _uif_command_set_state_function(command, reinterpret_cast<uifStateFunc>(state_function),
                                    reason, user_data, client_value);
  }
  if (active_function != 0) {
    _uif_command_set_sensitivity_function(command,
                                          reinterpret_cast<uifStateFunc>(active_function), reason,
                                          user_data, client_value);
  }
}

int command_active(uifComponent* command) { return _uif_command_is_sensitive(command); }

void new_record(uifComponent* command) {
  // Reason -1 and no function mark an unset entry, for which sensitive() answers true.
  uifCommandRecord record{{nullptr, -1, nullptr, 0}, nullptr, {nullptr, -1, nullptr, 0}};
  s_records[command] = record;
}

// The words of one commands-file line.
void command_line(uifComponent* tmpl, ZelWchar* line, bool* made) {
  // The words come in a fixed order: name, optional Toggle or Defer, help-text keyword with its
  // text, shortcut keyword with its key. Each step takes its words only if they match and leaves
  // the next one in word, so a help text written after the shortcut ends in the error at the
  // bottom.
  ZelWchar* cursor = line;
  ZelWchar* first = _uif_res_token(&cursor);
  int32_t number = _uif_res_line_number();
  if (first == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Completely invalid line, number: %0d.", number);
    return;
  }
  // The base text of the first word becomes the name by which the command is looked up; the label
  // below comes from the same word.
  ZelWchar* base = text_translation_pick(first, TEXT_TRANSLATION_BASE);
  std::string name = narrow(base);
  rlsmem(base);
  // Reserved commands get their handlers from _uif_load_commands, so a file may not define them.
  // This comparison respects case, unlike find_child.
  if (_uif_is_reserved_command(name.c_str())) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Reserved command name %s in line number %0d.",
                          name.c_str(), number);
    return;
  }
  // Raw mode keeps the whole word as the label instead of picking one part of it.
  ZelWchar* label = _uif_get_translation_mode() == TEXT_TRANSLATION_RAW
                        ? copy_of_ws(first)
                        : text_translation_pick(first, TEXT_TRANSLATION_PREFER);
  ZelWchar* word = _uif_res_token(&cursor);
  // A plain command is a push button. Bold Toggle makes a check button, the one class whose state
  // function is used.
  int32_t class_id = UIF_PUSH_BUTTON;
  if (word != nullptr && zel_wstricmp(word, u"Toggle") == 0) {
    class_id = UIF_CHECK_BUTTON;
    word = _uif_res_token(&cursor);
  } else if (word != nullptr && zel_wstricmp(word, u"Defer") == 0) {
    class_id = UIF_POPUP_DEFER;
    word = _uif_res_token(&cursor);
  }
  uifAttribute a{UIF_ATTR_LABEL, reinterpret_cast<intptr_t>(label), 0};
  uifComponent* command = nullptr;
  bool added = _uif_add_child(tmpl, name.c_str(), class_id, &a, 1, nullptr, &command) != 0;
  rlsmem(label);
  if (!added) {
    database_error();
    return;
  }
  *made = true;
  // The command exists from here on: a mistake in the rest of the line gives a warning but leaves
  // the command in the template.
  if (word != nullptr && _uif_attr_code(word, nullptr) == UIF_ATTR_HELP_TEXT) {
    ZelWchar* text = _uif_res_token(&cursor);
    if (text == nullptr) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "HelpText missing for command on line: %d", number);
    } else {
      // Kept as the HelpText attribute; the live command points its help
      // text at the attribute's copy.
      ZelWchar* translated = _uif_res_translate(text);
      _uif_attr_list_add(&command->attributes, UIF_ATTR_HELP_TEXT,
                         reinterpret_cast<intptr_t>(translated));
    }
    word = _uif_res_token(&cursor);
  }
  if (word != nullptr && _uif_attr_code(word, nullptr) == kAttrShortCut) {
    ZelWchar* text = _uif_res_token(&cursor);
    if (text == nullptr) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Shortcut key missing for command on line: %d",
                            number);
    } else {
      std::string upper = narrow(text);
      // Upper case before parsing, so ctrl+s and Ctrl+S are both stored as CTRL+S.
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      char* key = nullptr;
      int32_t shift = 0, ctrl = 0, alt = 0;
      // Parsing only checks the text: its parts are dropped and the upper-case text is kept, for
      // prepare_command to load on the live command. If it fails, the command is left without a
      // shortcut.
      if (_uif_parse_shortcut(upper.c_str(), &key, &shift, &ctrl, &alt)) {
        std::u16string shortcut = wide(upper.c_str());
        _uif_attr_list_add(&command->attributes, kAttrShortCut,
                           reinterpret_cast<intptr_t>(copy_of_ws(shortcut.c_str())));
        rlsmem(key);
      }
    }
    word = _uif_res_token(&cursor);
  }
  if (word != nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Error in definition of command on line: %d", number);
  }
}

// The template is not registered yet: the caller fills it and then registers or frees it. On
// failure error 6 is set and the result is none.
uifComponent* commands_template() {
  uifComponent* t = _uif_template_new("commands", UIF_MENU, nullptr, 0);
  if (t == nullptr) {
    _uif_set_last_error(6, 0);
    database_error();
  }
  return t;
}

// A command's live record: its own command, help text and shortcut key.
void prepare_command(uifComponent* command) {
  new_record(command);
  // A command points at itself, so _uif_refers_to_command has to rule out a component that is its
  // own command.
  command->command = command;
  intptr_t help = 0;
  if (_uif_get_attribute(command, UIF_ATTR_HELP_TEXT, &help) && help != 0) {
    // Borrowed from the attribute and not copied, so it is good only as long as the attribute's
    // text.
    command->help_text = reinterpret_cast<ZelWchar*>(help);
  }
  intptr_t shortcut = 0;
  if (_uif_get_attribute(command, kAttrShortCut, &shortcut) && shortcut != 0) {
    _uif_load_shortcut_text(command, reinterpret_cast<const ZelWchar*>(shortcut));
  }
}

int32_t children_of(uifComponent* c, uifComponent*** list) {
  *list = nullptr;
  return c == nullptr ? 0 : _uif_get_children(c, list);
}

// Case is ignored and the first match wins, so of two children Save and SAVE only the earlier is
// found.
uifComponent* find_child(uifComponent* device, const char* name) {
  if (device == nullptr || name == nullptr) return nullptr;
  uifComponent** children = nullptr;
  int32_t n = children_of(device, &children);
  for (int32_t i = 0; i < n; i++) {
    if (children[i]->name != nullptr && zel_stricmp(children[i]->name, name) == 0) {
      return children[i];
    }
  }
  return nullptr;
}

// The Command class: its record keeps copies of its label and Action (the
// name a tool button's Action names, and the path of its target item); the
// tool bar fills in the target.
void* command_class_create(void* parent, const char* name, uifComponent* component,
                           uifAttribute* attributes, int32_t count) {
  // Made once: a second realise keeps the copies it has.
  auto* data = component->class_data == nullptr
                   ? static_cast<uifToolCommand*>(getmem(sizeof(uifToolCommand)))
                   : nullptr;
  // None both when the copies exist already and when memory ran out; the windowless create below
  // runs in either case.
  if (data != nullptr) {
    intptr_t label = 0, action = 0;
    _uif_get_attribute(component, UIF_ATTR_LABEL, &label);
    _uif_get_attribute(component, kAttrAction, &action);
    data->name = copy_of_ws(reinterpret_cast<const ZelWchar*>(label));
    data->path = copy_of_ws(reinterpret_cast<const ZelWchar*>(action));
    component->class_data = data;
  }
  return _uif_no_window_create(parent, name, component, attributes, count);
}

int command_class_destroy(void*, uifComponent* component) {
  auto* data = static_cast<uifToolCommand*>(component->class_data);
  if (data != nullptr) {
    rlsmem(data->name);
    rlsmem(data->path);
    rlsmem(data);
    // Cleared so that a later create makes new copies and a second destroy finds nothing to free.
    component->class_data = nullptr;
  }
  return 1;
}

// Lends the key's own wide text, which stays with the key. Without one it answers 0 and leaves the
// caller's pointer as it was.
int shortcut_text(uifComponent* component, const ZelWchar** text) {
  uifShortcutKey* key = _uif_get_shortcut_key(component);
  if (key == nullptr || key->wide_string == nullptr) return 0;
  *text = key->wide_string;
  return 1;
}

int own_shortcut(uifComponent* component, const ZelWchar** text, int32_t* shift, int32_t* ctrl,
                 int32_t* alt) {
  // Turns away components that are neither a command nor a macro, such as a menu item that merely
  // stands for a command.
  if (!_uif_in_command_or_macro_device(component)) return 0;
  uifShortcutKey* key = _uif_get_own_shortcut_key(component);
  if (key == nullptr) return 0;
  *text = key->wide_key;
  *shift = key->shift;
  *ctrl = key->ctrl;
  *alt = key->alt;
  return 1;
}

}  // namespace

void _uif_commands_install_seams() {
  // Both seam tables are copied, changed and put back, so entries installed by others survive.
  uifClassSeams class_seams = *_uif_class_seams();
  class_seams.link_command = &_uif_link_command;
  class_seams.command_item_refresh = &_uif_command_item_refresh;
  class_seams.command_shortcut_text = &shortcut_text;
  class_seams.own_shortcut = &own_shortcut;
  class_seams.macro_pending = &_uif_macro_step_pending;
  _uif_set_class_seams(&class_seams);
  // Its address is handed over, so the table is static and outlives this call.
  static const uifClassOps ops{&command_class_create, nullptr, nullptr,
                               nullptr,               nullptr, &command_class_destroy};
  _uif_set_core_class_ops(UIF_COMMAND, &ops);
  uifSeams seams = *_uif_seams();
  seams.command_store = &store_functions;
  seams.command_active = &command_active;
  _uif_set_seams(&seams);
}

uifComponent* _uif_read_commands_file(const char* base, const char* extension) {
  if (base == nullptr || extension == nullptr) return nullptr;
  // A base name of 31 bytes is still tried; one of 32 becomes empty, is not searched for and ends
  // in the warning below.
  std::u16string name = std::strlen(base) <= static_cast<size_t>(kBaseNameMax) ? wide(base) : u"";
  std::u16string ext = wide(extension);
  ZelWchar path[256] = {0};
  FILE* stream = name.empty() ? nullptr
                              : _uif_search_open(UIF_RESOURCE_SEARCH, name.c_str(), ext.c_str(),
                                                 "r", -1, path);
  if (stream == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Failed to find commands file %0s%s .", base,
                          extension);
    return nullptr;
  }
  std::string shown_path = narrow(path);
  _uif_print_diagnostic(UIF_DIAG_MESSAGE, "Parsing commands file: %0s.", shown_path.c_str());
  // Diagnostics read one shared line counter. It is set aside here and put back after the file, so
  // a file already being read keeps its own count.
  int32_t outer = _uif_res_line_number();
  _uif_res_line_reset();
  uifComponent* tmpl = commands_template();
  bool made = false;
  std::vector<ZelWchar> buffer(UIF_RES_LINE_SIZE);
  while (tmpl != nullptr && _uif_res_read_line(stream, buffer.data(), UIF_RES_LINE_SIZE)) {
    // Comments and blank lines must not reach command_line, which reports a line without words as
    // invalid.
    if (_uif_res_is_comment(buffer.data())) continue;
    ZelWchar* start = _uif_res_skip_blanks(buffer.data());
    if (start == nullptr || *start == 0) continue;
    command_line(tmpl, buffer.data(), &made);
  }
  std::fclose(stream);
  _uif_res_line_restore(outer);
  if (tmpl == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Error parsing commands file: %0ws", path);
    return nullptr;
  }
  // Only a warning: the empty template is still registered and returned, so _uif_load_commands
  // looks no further.
  if (!made) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "No commands created from file : %s",
                          shown_path.c_str());
  }
  // Until registration succeeds the template belongs to this function, so a refusal has to free
  // it.
  if (!_uif_register_template(tmpl)) {
    database_error();
    _uif_template_free(tmpl);
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Error parsing commands file: %0ws", path);
    return nullptr;
  }
  return tmpl;
}

// Takes the first source that gives a template: the application's own .cmd file, a template
// already registered as commands, commands.res, and last an empty one. Answers 0 when no template
// or no device can be made.
int _uif_load_commands() {
  listen();
  _uif_commands_install_seams();
  const char* app = _uif_seam_app_name();
  uifComponent* tmpl = app != nullptr ? _uif_read_commands_file(app, ".cmd") : nullptr;
  if (tmpl == nullptr) tmpl = _uif_db_find(UIF_SPACE_TEMPLATES, "commands");
  if (tmpl == nullptr) tmpl = _uif_read_commands_file("commands", ".res");
  if (tmpl == nullptr) {
    tmpl = commands_template();
    if (tmpl != nullptr && !_uif_register_template(tmpl)) {
      database_error();
      _uif_template_free(tmpl);
      tmpl = nullptr;
    }
  }
  if (tmpl == nullptr) return 0;
  for (const ReservedRow& row : kReserved) {
    // A template found in the database may hold these children already; adding them again would
    // give two of one name.
    if (find_child(tmpl, row.name) != nullptr) continue;
    std::u16string label = wide(row.name);
    uifAttribute a{UIF_ATTR_LABEL, reinterpret_cast<intptr_t>(label.c_str()), 0};
    _uif_add_child(tmpl, row.name, UIF_PUSH_BUTTON, &a, 1, nullptr, nullptr);
  }
  uifComponent* device = _uif_create_device("commands", "commands", UIF_SPACE_LIVE);
  if (device == nullptr) return 0;
  // From here on _uif_is_command and _uif_find_command answer for the new device.
  s_device = device;
  uifComponent** children = nullptr;
  int32_t n = children_of(device, &children);
  for (int32_t i = 0; i < n; i++) prepare_command(children[i]);
  // Runs after the loop, so the shortcuts of all commands are loaded by then.
  _uif_build_conflict_list();
  for (const ReservedRow& row : kReserved) {
    uif_set_callback("commands", row.name, row.activate, nullptr, 0, nullptr, 0);
  }
  return 1;
}

uifComponent* _uif_get_commands_device() { return s_device; }
// Makes no records. For a command without one, sensitive() answers true and
// _uif_command_set_sensitivity_function stores nothing and answers 0.
void _uif_set_commands_device(uifComponent* device) {
  listen();
  s_device = device;
}

uifComponent* _uif_find_command(const char* name) { return find_child(s_device, name); }
int _uif_is_command_name(const char* name) { return _uif_find_command(name) != nullptr; }

// Belonging to the live device decides, whatever the class; the device itself is not one of its
// commands.
int _uif_is_command(uifComponent* component) {
  return component != nullptr && s_device != nullptr && component->device == s_device &&
         component != s_device;
}

int _uif_refers_to_command(uifComponent* component) {
  return component != nullptr && component->command != nullptr &&
         component->command != component && _uif_is_command(component->command);
}

int _uif_is_reserved_command(const char* name) {
  if (name == nullptr) return 0;
  for (const ReservedRow& row : kReserved) {
    if (std::strcmp(row.name, name) == 0) return 1;
  }
  return 0;
}

// The pointer leads into the map: it stays good while other commands are added, but not after this
// one is destroyed or the records are reset.
uifCommandRecord* _uif_command_record(uifComponent* command) {
  auto found = s_records.find(command);
  return found != s_records.end() ? &found->second : nullptr;
}

// A component that is no command counts as sensitive, so callers need not test for that first.
int _uif_command_is_sensitive(uifComponent* command) {
  if (!_uif_is_command(command)) return 1;
  return sensitive(command) ? 1 : 0;
}

int _uif_command_toggle_state(uifComponent* command) {
  uifCommandRecord* record = _uif_command_record(command);
  // The record is tested first, so a command of none, which has no record, is not read.
  if (record == nullptr || command->class_id != UIF_CHECK_BUTTON ||
      record->state.function == nullptr) {
    return 1;
  }
  return call_function(record->state, command);
}

// Brings an item into line with its command: sensitivity for a menu item, then the check mark for
// a toggle command. An item without a command answers 1; 0 means a toggle command with no state
// function.
int _uif_command_item_refresh(uifComponent* item) {
  if (item == nullptr || !_uif_refers_to_command(item)) return 1;
  uifComponent* command = item->command;
  int32_t on = sensitive(command) ? 1 : 0;
  // An item already in the right state is not modified. The field is set afterwards, so the next
  // refresh compares with the state just given.
  if (item->device != nullptr && item->device->class_id == UIF_MENU && item->sensitive != on) {
    uifAttribute a{UIF_ATTR_SENSITIVE, on, 0};
    _uif_component_modify(item, &a, 1);
    item->sensitive = on;
  }
  if (command->class_id != UIF_CHECK_BUTTON) return 1;
  uifCommandRecord* record = _uif_command_record(command);
  if (record == nullptr || record->state.function == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "No function to get the state for command %s",
                          shown(command->name));
    set_item_state(item, 0);
    return 0;
  }
  // The function gets the item and not the command, so it can tell which one is being refreshed.
  // Any answer but 1 shows the item as off.
  set_item_state(item, call_function(record->state, item) == 1 ? 1 : 0);
  return 1;
}

int _uif_command_item_bind(uifComponent* item) {
  if (!_uif_refers_to_command(item)) return 0;
  // The class the command was written with decides, so one defined with Defer gets the ellipsis.
  if (item->command->written_class == UIF_POPUP_DEFER) _uif_add_ellipsis(item);
  // An item may be bound more than once. A second item_activate would run the command twice for
  // one activation.
  for (uifCallbackNode* n = item->callbacks; n != nullptr; n = n->next) {
    if (n->function == &item_activate) return 1;
  }
  _uif_add_callback(item, UIF_REASON_ACTIVATE, &item_activate, nullptr, 0, 0);
  return 1;
}

int _uif_set_commands_active(const char* pattern, int flag) {
  if (s_device == nullptr || pattern == nullptr) return 0;
  // Only the characters before the first star are compared: File* compares 4, ignoring case, and a
  // lone star compares none and so matches each named command.
  const char* star = std::strchr(pattern, '*');
  size_t length = star != nullptr ? static_cast<size_t>(star - pattern) : std::strlen(pattern);
  uifComponent** children = nullptr;
  int32_t n = children_of(s_device, &children);
  int matched = 0;
  for (int32_t i = 0; i < n; i++) {
    const char* name = children[i]->name;
    if (name == nullptr || zel_strnicmp(name, pattern, length) != 0) continue;
    matched = 1;
    uif_set_active("commands", name, flag);
  }
  return matched;
}

int _uif_command_set_state_function(uifComponent* command, uifStateFunc function, int32_t reason,
                                    void* user_data, intptr_t client_value) {
  uifCommandRecord* record = _uif_command_record(command);
  // Only a check button takes a state function; for anything else nothing is stored and the answer
  // is still 1.
  if (record == nullptr || command->class_id != UIF_CHECK_BUTTON) return 1;
  if (function == nullptr) return 0;
  record->state = {function, reason, user_data, client_value};
  return 1;
}

int _uif_command_set_sensitivity_function(uifComponent* command, uifStateFunc function,
                                          int32_t reason, void* user_data,
                                          intptr_t client_value) {
  uifCommandRecord* record = _uif_command_record(command);
  if (record == nullptr) return 0;
  // No function is accepted here and takes the test away, since sensitive() then answers true.
  record->sensitivity = {function, reason, user_data, client_value};
  return 1;
}

int _uif_attach_commands_cascade(void* menubar_handle, uifComponent* menubar) {
  uifComponent* device = s_device;
  if (device == nullptr || menubar == nullptr) return 0;
  // A handle means that the cascade was made by an earlier call, so there is nothing left to do.
  if (device->widget != nullptr && device->widget->handle != nullptr) return 1;
  const uifBackend* b = backend();
  if (b == nullptr || b->NtCreateCascadeButton == nullptr) return 0;
  uifAttribute hidden{UIF_ATTR_SHOWN_IN_WINDOW, 0, 0};
  void* cascade = b->NtCreateCascadeButton(menubar_handle, device->name, device, &hidden, 1);
  if (cascade == nullptr) return 0;
  // The commands become hidden items of that cascade's menu, which the
  // accelerator table targets.
  uifWidgetRecord holder_widget{};
  holder_widget.handle = cascade;
  // _uif_realize wants a parent component, while the cascade is a bare handle. This temporary
  // parent carries the handle and the name and is gone when the function returns.
  uifComponent holder{};
  holder.name = device->name;
  holder.widget = &holder_widget;
  if (device->widget == nullptr) device->widget = _uif_new_widget_record(device->class_id);
  _uif_realize(device, &holder);
  if (b->NtLinkCascadeToMenu != nullptr) b->NtLinkCascadeToMenu(device, cascade);
  _uif_manage(device);
  return 1;
}

int _uif_is_command_or_macro_name(const char* name) {
  return _uif_is_command_name(name) || _uif_is_macro_name(name);
}

int _uif_in_command_or_macro_device(uifComponent* component) {
  return _uif_is_command(component) || _uif_is_macro(component);
}

int _uif_has_command(uifComponent* component) {
  return _uif_refers_to_command(component) || _uif_refers_to_macro(component);
}

// A command hides a macro of the same name.
uifComponent* _uif_find_command_or_macro(const char* name) {
  uifComponent* found = _uif_find_command(name);
  return found != nullptr ? found : _uif_find_macro(name);
}

int _uif_link_command(uifComponent* component) {
  if (_uif_refers_to_command(component)) return _uif_command_item_bind(component);
  if (_uif_refers_to_macro(component)) return _uif_macro_item_bind(component);
  return 0;
}

int _uif_add_command_child(uifComponent* parent, const char* name, const uifAttribute* attributes,
                           int32_t count, const char* template_name, uifComponent** out,
                           uifInlineLayout** inline_layouts) {
  // Cleared first, so the caller finds none there after each failure below.
  if (out != nullptr) *out = nullptr;
  uifComponent* target = _uif_find_command_or_macro(name);
  if (parent == nullptr || target == nullptr) {
    _uif_set_last_error(6, 0);
    return 0;
  }
  // Used for macros and for parents that are not menus. In a menu the command's class counts, so a
  // Toggle command is a check button there and a push button in a tool bar.
  int32_t class_id = UIF_PUSH_BUTTON;
  if (parent->class_id == UIF_MENU && _uif_is_command(target)) {
    class_id = target->written_class == UIF_POPUP_DEFER ? UIF_POPUP_DEFER : target->class_id;
  }
  uifComponent* child = nullptr;
  if (!_uif_add_child_in(parent, name, class_id, attributes, count, template_name, &child,
                         inline_layouts)) {
    return 0;
  }
  // This pointer is all that ties the child to its command; the handler that follows it is added
  // by _uif_link_command.
  child->command = target;
  child->help_text = target->help_text;
  if (out != nullptr) *out = child;
  return 1;
}

void _uif_copy_command_alias(uifComponent* component) {
  if (!_uif_refers_to_command(component)) return;
  intptr_t alias = 0;
  if (!_uif_get_attribute(component, UIF_ATTR_ALIAS, &alias) || alias == 0) return;
  // The old alias is released before it is replaced, so the call can be repeated. A component
  // without the attribute keeps the alias it has.
  rlsmem(component->alias);
  component->alias = copy_of_s(narrow(reinterpret_cast<const ZelWchar*>(alias)).c_str());
}

void _uif_commands_reset() {
  s_device = nullptr;
  // Clearing the map does not free the keys, so they go first. The destroy listener stays
  // registered.
  for (auto& [component, record] : s_records) _uif_shortcut_key_free(record.shortcut);
  s_records.clear();
}
