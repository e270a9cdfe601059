// The component database: tops of component trees registered by name in
// three name spaces, look-ups by device and component, children, trees
// destroyed children first, the last error and the tree dump.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

// Registration and look-up; names compare without regard to ASCII case.
int _uif_db_register(int32_t space, uifComponent* component);
uifComponent* _uif_db_find(int32_t space, const char* name);
uifComponent* _uif_db_find_flag(int32_t space, const char* name, int* found);
int _uif_db_unregister(int32_t space, const char* name);
// Empties the buckets and the cache without freeing anything.
void _uif_db_reset();

// The bucket (0 to 31) a name falls in, and the component cached in a slot
// (0 to 2) with its space; none for an empty slot. For tests and dumps.
int32_t _uif_db_bucket(const char* name);
uifComponent* _uif_db_cache_slot(int32_t slot, int32_t* space);

uifComponent* _uif_find_component(const char* device, const char* component, int32_t space);
uifComponent* _uif_find_descendant(uifComponent* component, const char* name);
int _uif_find_sibling_instance(uifComponent* component, const char* name,
                               uifWidgetRecord** widget);

int32_t _uif_get_children(uifComponent* component, uifComponent*** list);
int _uif_add_children(uifComponent* component, uifComponent* const* array, int32_t n);
int _uif_remove_child(uifComponent* component, uifComponent* child);
void _uif_free_children(uifComponent* component);
uifComponent* _uif_get_parent(uifComponent* component);
int32_t _uif_get_class(uifComponent* component);

// 1 destroyed; 0 with a warning unless this very record is registered in the space.
int _uif_destroy_device(uifComponent* component, int32_t space);
// Destroys a tree (not registered itself) children first and clears *component.
void _uif_destroy_tree(uifComponent** component);
int _uif_hide_device(const char* name, int32_t space);

// Everything that keeps a component pointer beyond a call registers here.
// The database calls each listener with UIF_DESTROY_DEVICE for a device
// about to be destroyed (still registered and whole), then with
// UIF_DESTROY_COMPONENT for each component of its tree (children first)
// when its lists, callbacks and window are gone and its record, still
// named, is about to be freed.
constexpr int32_t UIF_DESTROY_DEVICE = 1;
constexpr int32_t UIF_DESTROY_COMPONENT = 2;
using uifDestroyListener = void (*)(uifComponent* component, int32_t event);
int _uif_add_destroy_listener(uifDestroyListener listener);
int _uif_remove_destroy_listener(uifDestroyListener listener);

// Last error: the code, its value and its message.
int32_t _uif_get_last_error(int32_t* value, const char** message);
void _uif_set_last_error(int32_t code, int32_t value);
const char* _uif_last_error_message(int32_t code);

void _uif_dump_component(uifComponent* component);

// Small queries on one component.
int32_t _uif_panel_data_type(uifComponent* component);
int _uif_is_kept_popup(uifComponent* component);
uifComponent* _uif_find_child_by_label(uifComponent* component, const ZelWchar* text);
uifComponent* _uif_find_menu_item_by_alias(const char* menu, const char* alias, int32_t space);
int _uif_is_first_radio(uifComponent* component);
int _uif_bind_cancel_widget(uifComponent* component, const char* name, void* handle);
