// The device life cycle: windows made for a component tree (realise),
// shown (manage), hidden (unmanage) and destroyed, with the create and
// destroy lists that defer showing and destruction to the end of the
// outermost dispatch; radio groups, toggles, focus and the help line.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

// Attribute codes the life cycle reads.
constexpr int32_t UIF_ATTR_TITLE = 15;
constexpr int32_t UIF_ATTR_SENSITIVE = 14;
constexpr int32_t UIF_ATTR_VALUE = 16;
constexpr int32_t UIF_ATTR_ITEMS = 58;
constexpr int32_t UIF_ATTR_ITEM_ARRAY = 63;
constexpr int32_t UIF_ATTR_ITEM_COUNT = 64;
constexpr int32_t UIF_ATTR_SELECTED_ITEM = 72;
constexpr int32_t UIF_ATTR_ITEM_LIST = 89;
constexpr int32_t UIF_ATTR_SAVE_CONTENTS = 141;
constexpr int32_t UIF_ATTR_HELP_KEY = 142;
constexpr int32_t UIF_ATTR_DEFAULT_CR_BUTTON = 259;
constexpr int32_t UIF_ATTR_CR_BUTTON = 260;
constexpr int32_t UIF_ATTR_NO_CR_BUTTON = 261;
constexpr int32_t UIF_ATTR_FOCUS_COMPONENT = 4098;
constexpr int32_t UIF_ATTR_EXECUTE = 4116;
constexpr int32_t UIF_ATTR_EXECUTE_ARGS = 4144;
constexpr int32_t UIF_ATTR_REFERENCE_ENTITY = 256;

int _uif_realize(uifComponent* component, uifComponent* parent);
int _uif_realize_with_record(uifComponent* component, uifComponent* parent);
int _uif_manage(uifComponent* component);
int _uif_unmanage(uifComponent* component);

int _uif_queue_create(uifComponent* device);
int _uif_create_queued(uifComponent* device);
// Takes the device off the create list (a device hidden before it was shown).
void _uif_unqueue_create(uifComponent* device);
int _uif_process_create_list();
int _uif_queue_destroy(uifComponent* device);
int _uif_destroy_queued(uifComponent* component);
int _uif_process_destroy_list();
int Destroy(const char* device);

void _uif_show_help_text(uifComponent* component, int event);
int _uif_radio_clicked(uifComponent* container, uifComponent* button);
int _uif_radio_default(uifComponent* container);
const char* uif_radio_get_selected(const char* device, const char* container);
int _uif_toggle_apply(uifComponent* component, int32_t state);
int _uif_toggle_state(uifComponent* component);
int _uif_equalize_buttons(uifComponent* container);
int _uif_can_focus(uifComponent* component);

// Empties both lists and the help-line owner (tests start over with it).
void _uif_device_reset();
