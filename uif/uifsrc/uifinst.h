// Instantiation: live component trees copied from templates with merged
// attributes, the containment rules, and devices created by template name.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

// 1 when the parent class may contain the child class (last error 0),
// else 0 with last error 10 (refused pair) or 11 (no children at all).
int _uif_can_contain(int32_t parent_class, int32_t child_class);

uifComponent* _uif_instantiate(uifComponent* tmpl, uifComponent* parent, uifComponent* device,
                               uifAttribute* const* inherited, int32_t class_id, const char* name,
                               uifComponent** out, int32_t visibility);
uifComponent* _uif_create_device(const char* template_name, const char* device_name,
                                 int32_t space);
int _uif_instantiate_template(const char* name, int32_t class_id, const uifAttribute* attributes,
                              int32_t count, const char* template_name, uifComponent** out);

int32_t _uif_set_pending_class(int32_t class_id);
int32_t _uif_get_pending_class();

// The inheritable attributes of the Main template (taken over; the previous
// list is freed), and the current list.
void _uif_set_main_inheritable(uifAttribute* list);
uifAttribute* const* _uif_main_inheritable();
