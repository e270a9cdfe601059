// Macros: the macros file, the hidden "macros" device, the call stack and
// the one step per turn of the event loop that runs them.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"
#include "uif/uifsrc/uifcommand.h"

constexpr int32_t UIF_MACRO_LINE_UNRESOLVED = 0;
constexpr int32_t UIF_MACRO_LINE_INVALID = 1;
constexpr int32_t UIF_MACRO_LINE_COMMAND = 2;
constexpr int32_t UIF_MACRO_LINE_MACRO = 3;

struct uifMacroLine {
  int32_t kind;
  char* name;  // owned
  uifComponent* target;
};

struct uifMacroRecord {
  uifShortcutKey* shortcut;
  uifMacroLine* lines;  // xarray
};

int _uif_load_macros();
int _uif_read_macros_file(const char* base, const char* extension);
int _uif_create_macro(const char* name);
uifComponent* _uif_find_macro(const char* name);
int _uif_is_macro_name(const char* name);
int _uif_is_macro(uifComponent* component);
int _uif_refers_to_macro(uifComponent* component);
int _uif_macro_add_line(const char* macro, const char* name);
int _uif_macro_set_help(const char* macro, const ZelWchar* text);
int _uif_macro_call(const char* name);
int _uif_macro_step_pending();
int _uif_macro_run_step();
int _uif_macro_item_bind(uifComponent* item);
int _uif_attach_macros_cascade(void* menubar_handle, uifComponent* menubar);
int _uif_attach_hidden_cascades(void* menubar_handle, uifComponent* menubar);
uifComponent* _uif_get_macros_device();
void _uif_set_macros_device(uifComponent* device);
uifMacroRecord* _uif_macro_record(uifComponent* macro);
// Frames on the call stack (tests).
int32_t _uif_macro_depth();
// Forgets the macros device, the records and the stack (tests).
void _uif_macros_reset();
