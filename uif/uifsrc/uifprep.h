// Template trees as the reader builds them: adding children, standard
// buttons and cascades, attachment defaults, layout conversion, and the
// registration of finished templates.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

struct uifInlineLayout;

// A template record (visibility 1, no parent) with a merged copy of the
// attributes; not registered.
uifComponent* _uif_template_new(const char* name, int32_t class_id, const uifAttribute* attributes,
                                int32_t count);
int _uif_template_set_attributes(uifComponent* component, const uifAttribute* attributes,
                                 int32_t count);

// 1 and the child in `out`; 0 with last error 6 (no parent), 3 (name taken
// in the parent's subtree), 4 (referenced template not found) or 8 (the
// referenced template's file is being read).
int _uif_add_child(uifComponent* parent, const char* name, int32_t class_id,
                   const uifAttribute* attributes, int32_t count, const char* template_name,
                   uifComponent** out);
int _uif_add_child_in(uifComponent* parent, const char* name, int32_t class_id,
                      const uifAttribute* attributes, int32_t count, const char* template_name,
                      uifComponent** out, uifInlineLayout** inline_layouts);
int _uif_add_push_button_child(uifComponent* parent, const char* name,
                               const uifAttribute* attributes, int32_t count,
                               const char* template_name, uifComponent** out);

int _uif_prepare_template(uifComponent* component, const char* file_name);
int _uif_register_template(uifComponent* component);
int _uif_register_template_from_file(uifComponent* component, const char* file_name);
int _uif_register_inline_template(uifComponent* component, uifInlineLayout** list,
                                  const char* file_name);
int _uif_defer_preparation(int flag);

int _uif_convert_layout(uifComponent* device, int32_t class_id);
void _uif_add_ellipsis(uifComponent* component);

// Attribute positions for tools that edit resource files: while recording
// is on and an owner is set, each list under construction (named by the
// address of its variable) collects {word position, identifier} pairs in
// position order; binding hands them to the component made from the list.
struct uifAttributePosition {
  int32_t position;
  int32_t id;
};
int _uif_record_positions_on(int flag);
void* _uif_record_positions_owner(void* owner);
void _uif_record_attribute_position(int32_t position, uifAttribute* const* list, int32_t id);
void _uif_bind_attribute_positions(uifComponent* component, uifAttribute* const* list,
                                   int32_t position);
// An xarray of positions, or none.
uifAttributePosition* _uif_attribute_positions(uifComponent* component);
void _uif_free_attribute_positions();

// Frees one template tree that was never registered (a referencing
// component's child is another template and stays).
void _uif_template_free(uifComponent* component);

// Frees every template made by the reader and registration (registered or
// inline), unregistering them from name space 0. Tests and the fuzzer start
// over with it; a running program keeps its templates.
void _uif_templates_free_all();
