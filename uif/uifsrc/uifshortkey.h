// Shortcut keys of commands and macros: loading with the duplicate
// checks, look-ups by shortcut string, the conflicting-accelerator list
// and the shortcut-key file.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"
#include "uif/uifsrc/uifcommand.h"

// 1 when the command or macro got its shortcut record, 0 with an error.
int _uif_load_shortcut_key(uifComponent* component, const char* key, int32_t shift, int32_t ctrl,
                           int32_t alt, const char* string);
// Turns a wide shortcut text to narrow upper case, parses and loads it: 1
// loaded; 0 invalid (warned) or refused. `upper` gets the converted text
// when given (at least 64 bytes).
int _uif_load_shortcut_text(uifComponent* component, const ZelWchar* text);
uifComponent* _uif_find_command_by_shortcut(const char* string);
uifComponent* _uif_find_macro_by_shortcut(const char* string);
uifComponent* _uif_find_by_shortcut(const char* string);
// The record of the command or macro an item stands for (commands only
// while accelerators are enabled), or none.
uifShortcutKey* _uif_get_shortcut_key(uifComponent* item);
uifShortcutKey* _uif_get_own_shortcut_key(uifComponent* component);
const char* _uif_get_shortcut_string(uifComponent* component);
int _uif_build_conflict_list();
int32_t _uif_apply_conflict_list(int flag);
int32_t _uif_conflict_count();
int _uif_read_shortcut_file(const char* base);
void _uif_shortcut_key_free(uifShortcutKey* key);
// Forgets the conflict list (tests).
void _uif_shortcut_keys_reset();
