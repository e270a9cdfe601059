// Attribute names, codes and value kinds, and the attribute-list
// primitives that copy, free, merge and look up values by their kind.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

// Value kinds.
constexpr int32_t UIF_KIND_FLAG = 0;
constexpr int32_t UIF_KIND_STRING = 1;
constexpr int32_t UIF_KIND_INTEGER = 2;
constexpr int32_t UIF_KIND_KEYWORD = 3;
constexpr int32_t UIF_KIND_PAIR = 4;
constexpr int32_t UIF_KIND_LIST = 5;
constexpr int32_t UIF_KIND_NONE = -1;

// Extra word given to every entry by _uif_attr_list_mark.
constexpr intptr_t UIF_ATTR_MARKED = 2;

// Turns the value text of a file into the stored value: 1 when the value
// may be stored, 0 on failure.
using uifAttrConverter = int (*)(const ZelWchar* text, int32_t code, intptr_t* value);

struct uifAttrRow {
  const char* name;
  int32_t code;
  int32_t kind;
  uifAttrConverter converter;
};

constexpr int32_t UIF_ATTR_ROW_COUNT = 159;
// The table in its fixed order (searched from the first row).
const uifAttrRow* _uif_attr_rows();

// The code of a name (letter case ignored; a trailing '*' sets bit 0x8000),
// or -1; the row's kind goes to `kind` when given.
int32_t _uif_attr_code(const ZelWchar* name, int32_t* kind);
// Kind of the first row with the code (bit 0x8000 ignored), -1 when none.
int32_t _uif_attr_kind(int32_t code);
uifAttrConverter _uif_attr_converter(int32_t code);
// Copies the row's name into `out` (at least `size` bytes): 1, or 0 when
// no row has the code. Code 9 is named "Accelerator".
int _uif_attr_name(int32_t code, char* out, int32_t size);

// One attribute's value copied by its kind into `target` (id and extra
// word too): 1, or 0 when the kind is unknown (target then has no value).
int _uif_attr_copy(const uifAttribute* source, uifAttribute* target);
void _uif_attr_free_value(uifAttribute* attribute);

// Lists are xarrays of uifAttribute, passed by the address of their
// handle variable where they may change.
uifAttribute* _uif_attr_list_new();
uifAttribute* _uif_attr_list_copy(uifAttribute* const* list);
void _uif_attr_list_free(uifAttribute** list);
// Merges the array into the list, creating it when none: an entry of the
// same identifier (bit 0x8000 ignored) is replaced, others appended. 1 when
// every identifier had a kind; else 0 with last error 5 and the index of
// the last unknown one (`ok` gets the same answer when given).
int _uif_attr_list_merge(const uifAttribute* source, int32_t n, uifAttribute** list, int* ok);
uifAttribute* _uif_attr_list_inheritable(uifAttribute* const* list);
void _uif_attr_list_clear_marks(uifAttribute* const* list);
// Appends one entry with a copy of the value: 1, or 0 for an unknown kind
// (the entry is still appended, without value).
int _uif_attr_list_append(uifAttribute** list, int32_t id, intptr_t value);

// Look-ups match the identifier exactly (bit 0x8000 included).
uifAttribute* _uif_attr_list_find(uifAttribute* const* list, int32_t id);
int _uif_attr_list_first(uifAttribute* const* list, int32_t id, intptr_t* value);
int _uif_attr_list_last(uifAttribute* const* list, int32_t id, intptr_t* value);
// Removes every entry of the identifier, freeing their values; the count removed.
int32_t _uif_attr_list_remove(uifAttribute** list, int32_t id);
// Sets the extra word of every entry of the identifier to 2; the count marked.
int32_t _uif_attr_list_mark(uifAttribute* const* list, int32_t id);
