// Component records: a new record with its initial state, owned copies of
// names and texts, and the first value of an attribute.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

// A zero-filled record with an own copy of the name: sensitive, shown,
// shown in window, colours unset. None when memory runs out.
uifComponent* _uif_component_new(const char* name, int32_t class_id);

// Owned copies; none stays none.
char* _uif_dup_string(const char* text);
ZelWchar* _uif_dup_wstring(const ZelWchar* text);

// The first value of the identifier in the component's list: 1 and the
// value, or 0. Identifiers 12288 and 12289 answer the component's two
// path-form flags (value 0).
int _uif_get_attribute(uifComponent* component, int32_t id, intptr_t* value);
