// The OptionButton of the Win32 back end: a drop-down COMBOBOX with an
// optional label, its choices, label and sensitivity.
#pragma once
#include <cstdint>

#include "uif/nt/ntwidget.h"
#include "uif/uifsrc/uifclasses.h"

// Entry points for one widget: creation returns its record as an opaque pointer, which the others
// take as `widget`. The component's `class_data` must be filled in before creation, since the
// choices are read from there and not from the attributes.
void* NtCreateOptionButton(void* parent, const char* name, uifComponent* component,
                           intptr_t user_font, intptr_t label_font, int32_t label_position,
                           const ZelWchar* label, uifAttribute* attributes, int32_t count);
int NtModifyOptionButton(uifComponent* component, void* widget, uifAttribute* attributes,
                         int32_t count);
int NtInquireOptionButton(uifComponent* component, void* widget, uifAttribute* attributes,
                          int32_t count);
int NtDestroyOptionButton(void* widget, uifComponent* component);
// Update `data` before the call; an index past the last item is lowered in it.
int NtLoadOptionButtonChoices(uifOptionData* data, void* widget);
int NtSetOptionButtonLabel(uifOptionData* data, void* widget, const ZelWchar* text);
int NtSetOptionButtonSensitive(uifOptionData* data, void* widget, int32_t flag);
uifComponent* NtOptionButtonGetComponent(NtWidget* widget);
