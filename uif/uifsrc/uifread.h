// The resource file reader: one .res file becomes one template tree in
// name space 0, with inline layouts, mnemonics and attribute lists.
#pragma once
#include <cstdint>
#include <cstdio>

#include "uif/uifsrc/uif.h"

// Template names are base names of at most this many characters.
constexpr int32_t UIF_TEMPLATE_NAME_MAX = 31;

struct uifInlineLayout {
  char* name;  // owned
  uifComponent* layout;
};

uifComponent* _uif_res_load(const char* template_name);
uifComponent* _uif_res_parse_file(FILE* stream, const char* template_name);
// Parses the attribute `name` and the value at the start of `rest`, then
// every further attribute-value pair of the line, appending to the list.
void _uif_res_parse_attributes(uifAttribute** list, ZelWchar* name, ZelWchar* rest);

// 1 while the file of that template is being read (names compare ignoring case).
int _uif_res_is_being_read(const char* template_name);

void _uif_set_system_file_name(const ZelWchar* name);
void _uif_set_defaults_file_name(const ZelWchar* name);
const ZelWchar* _uif_system_file_name();
const ZelWchar* _uif_defaults_file_name();

int _uif_inline_layout_push(uifInlineLayout** list, const char* name, uifComponent* layout);
uifComponent* _uif_inline_layout_find(uifInlineLayout** list, const char* name);
int32_t _uif_inline_layout_count(uifInlineLayout** list);
void _uif_inline_layout_truncate(uifInlineLayout** list, int32_t count);
void _uif_inline_layout_free(uifInlineLayout** list);
