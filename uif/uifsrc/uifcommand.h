// Commands: the commands file, the hidden "commands" device, the state and
// sensitivity functions the application gives, command items in menus and
// tool bars, their activation and refresh, and the links of components to
// the commands and macros they stand for.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

struct uifInlineLayout;

// A state or sensitivity function: called like a callback, answers 1 for
// "on" or "sensitive".
using uifStateFunc = int (*)(void* user_data, intptr_t client_value, uifCallbackInfo* info);

struct uifFunctionRecord {
  uifStateFunc function;
  int32_t reason;  // -1 while none
  void* user_data;
  intptr_t client_value;
};

// The shortcut key of a command or macro, made once.
struct uifShortcutKey {
  char* key;  // owned
  int32_t shift;
  int32_t ctrl;
  int32_t alt;
  char* string;  // owned, as written
  ZelWchar* wide_key;     // owned wide copies, for the items that show them
  ZelWchar* wide_string;
};

struct uifCommandRecord {
  uifFunctionRecord state;
  uifShortcutKey* shortcut;
  uifFunctionRecord sensitivity;
};

int _uif_load_commands();
uifComponent* _uif_read_commands_file(const char* base, const char* extension);
uifComponent* _uif_get_commands_device();
void _uif_set_commands_device(uifComponent* device);
uifComponent* _uif_find_command(const char* name);
int _uif_is_command_name(const char* name);
int _uif_is_command(uifComponent* component);
int _uif_refers_to_command(uifComponent* component);
int _uif_is_reserved_command(const char* name);
int _uif_command_is_sensitive(uifComponent* command);
int _uif_command_item_refresh(uifComponent* item);
int _uif_command_toggle_state(uifComponent* command);
int _uif_command_item_bind(uifComponent* item);
int _uif_set_commands_active(const char* pattern, int flag);
int _uif_command_set_state_function(uifComponent* command, uifStateFunc function, int32_t reason,
                                    void* user_data, intptr_t client_value);
int _uif_command_set_sensitivity_function(uifComponent* command, uifStateFunc function,
                                          int32_t reason, void* user_data,
                                          intptr_t client_value);
int _uif_attach_commands_cascade(void* menubar_handle, uifComponent* menubar);
// The command's record, none for a component that is not a command.
uifCommandRecord* _uif_command_record(uifComponent* command);

// Links of components to commands and macros.
int _uif_is_command_or_macro_name(const char* name);
int _uif_in_command_or_macro_device(uifComponent* component);
int _uif_has_command(uifComponent* component);
uifComponent* _uif_find_command_or_macro(const char* name);
int _uif_link_command(uifComponent* component);
// A child of a menu or tool bar that stands for the command (else the
// macro) of that name: 1 and the child, or 0 (last error set).
int _uif_add_command_child(uifComponent* parent, const char* name, const uifAttribute* attributes,
                           int32_t count, const char* template_name, uifComponent** out,
                           uifInlineLayout** inline_layouts);
// The Alias of a component standing for a command, copied narrow.
void _uif_copy_command_alias(uifComponent* component);

// Forgets the commands device and every record (tests start over with it).
void _uif_commands_reset();
// Installs the command links into the dispatch (done by _uif_load_commands).
void _uif_commands_install_seams();
