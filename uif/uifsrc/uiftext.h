// Items of text components and lists from arrays of strings or from a
// text file read by lines or by tokens, and path-form copies of texts.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

constexpr int32_t UIF_TEXT_STRING_MAX = 8192;
constexpr int32_t UIF_TEXT_NAME_MAX = 256;
constexpr int32_t UIF_TEXT_LINE_MAX = 2047;
constexpr int32_t UIF_ATTR_EDITABLE = 35;

// count wide strings, or with count -1 the narrow name of a text file in
// place of the strings: 0, or 4.
int uif_manage_text(const char* device, const char* component, int editable, int32_t count,
                    const void* strings, const uifAttribute* options, int32_t option_count);
// An owned copy; converted to the portable '/' form (direction 1) or the
// native '\' form when the component's path flag of the kind is set
// (kind 1 labels, kind 2 values).
ZelWchar* _uif_component_text_copy(uifComponent* component, const ZelWchar* text, int32_t kind,
                                   int32_t direction);
// Reads a text file as uif_manage_text does (mode 1 lines, 0 tokens): the
// count, with `strings` pointing at the list kept until the next read.
int32_t _uif_text_file_read(const char* name, int32_t mode, ZelWchar* const** strings);
void _uif_text_reset();
