// Component access: the generic modify and inquire by name or record, small
// queries on records, safe text copies, window-system services and the
// path form of table cells.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

// 1 when the class's modify (inquire) operation was called, else 0 with a
// warning. Components the framework made itself are never modified.
int Modify(const char* device, const char* component, int32_t space, uifAttribute* attributes,
           int32_t count);
int Inquire(const char* device, const char* component, int32_t space, uifAttribute* attributes,
            int32_t count);
int _uif_component_modify(uifComponent* component, uifAttribute* attributes, int32_t count);
int _uif_component_inquire(uifComponent* component, uifAttribute* attributes, int32_t count);

void* _uif_set_class_data(uifComponent* component, void* data);
void* uif_set_class_data(const char* device, const char* component, void* data);
int32_t uif_component_class(const char* device, const char* component, int32_t space);
int _uif_is_framework_made(uifComponent* component);
void _uif_set_framework_made(uifComponent* component, int flag);
int _uif_is_menu_or_toolbar(uifComponent* component);

// An own copy of the text, cut with a warning at a line end (unless
// allowed) or at maximum - 1 characters (maximum 1 or more); a null text
// gives an empty copy.
ZelWchar* _uif_safe_wstring_copy(const ZelWchar* text, int32_t maximum, int allow_line_ends);
ZelWchar* _uif_copy_wstring(const ZelWchar* text);
// An xarray of own copies; none for no texts or a count of 0 or less.
ZelWchar** _uif_copy_wstring_array(const ZelWchar* const* texts, int32_t count);

int _uif_update_windows();
int _uif_beep();
int _uif_is_japanese_locale();

// 1 when index + 1 is an element of the list (an xarray of int32).
int _uif_table_index_listed(void* table_data, int32_t index, const int32_t* list);
// An own copy of a cell text, in the portable '/' form (direction 1) or the
// native '\' form when the cell's column is one of the table's
// FileDataColumns; none without table data or text.
ZelWchar* _uif_table_cell_text_copy(uifComponent* table, const ZelWchar* text,
                                    const uifCellPos* cell, int32_t direction);
