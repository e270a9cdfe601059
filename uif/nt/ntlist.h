// The List of the Win32 back end: a LISTBOX with an optional label, its
// entries, selections and selection policy.
#pragma once
#include <cstdint>

#include "uif/nt/ntwidget.h"
#include "uif/uifsrc/uifclasses.h"
#include "uif/uifsrc/uifvalue.h"

// Attribute that names the button a double click presses.
constexpr int32_t NT_ATTR_CR_BUTTON_WIDGET = 262;

void* NtCreateList(void* parent, const char* name, uifComponent* component,
                   uifAttribute* attributes, int32_t count);
int NtModifyList(uifComponent* component, void* widget, uifListData* data,
                 uifAttribute* attributes, int32_t count);
int NtManageList(void* widget, uifComponent* component);
int NtUnmanageList(void* widget, uifComponent* component);
int NtDestroyList(void* widget, uifComponent* component);
int NtListLoadEntries(void* widget, uifListData* data);
int32_t NtListGetSelections(uifListData* data, uifComponent* component,
                            uifListSelection* selection);
int NtListSetSelections(uifListData* data, const int32_t* positions, int32_t count);
int NtListSetSelectionPolicy(void* widget, uifListData* data, int32_t policy);
uifListData* NtListGetData(NtWidget* widget);
NtWidget* NtListGetWidget(uifListData* data);
