// Push, check and radio buttons, labels and separators: their windows or
// menu items, the handlers that turn clicks into the core's callbacks.
#pragma once
#include <cstdint>

#include "uif/nt/ntwidget.h"
#include "uif/uifsrc/uif.h"

// Each create answers the new record, or none when a window, a handler or a
// menu call failed; windows are made hidden.
void* NtCreatePushButton(void* parent, const char* name, uifComponent* component,
                         uifAttribute* attributes, int32_t count, intptr_t bitmap);
// A PopupButton: the push button without a bitmap.
void* NtCreatePopupButton(void* parent, const char* name, uifComponent* component,
                          uifAttribute* attributes, int32_t count);
void* NtCreateCheckButton(void* parent, const char* name, uifComponent* component,
                          uifAttribute* attributes, int32_t count);
void* NtCreateRadioButton(void* parent, const char* name, uifComponent* component,
                          uifAttribute* attributes, int32_t count);
void* NtCreateLabel(void* parent, const char* name, uifComponent* component,
                    uifAttribute* attributes, int32_t count);
void* NtCreateSeparator(void* parent, const char* name, uifComponent* component,
                        uifAttribute* attributes, int32_t count);
// Runs the activate callbacks once for each activate attribute, then the
// standard modify with the whole list.
int NtModifyButton(uifComponent* component, void* widget, uifAttribute* attributes, int32_t count);
// Take away the handlers their create registered, then the standard destroy. 1.
int NtDestroyPushButton(void* widget, uifComponent* component);
int NtDestroyCheckButton(void* widget, uifComponent* component);
int NtDestroyRadioButton(void* widget, uifComponent* component);
// Moves the separator's window to (0, 0), 3 by 3, instead of hiding it. 1.
int NtUnmanageSeparator(void* widget, uifComponent* component);
