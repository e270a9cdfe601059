// The accelerator table built from the commands' shortcut keys, what an
// accelerator does when pressed, and the CR button of lists and tables.
#pragma once
#include <cstdint>

#include "platform/winctl.h"
#include "uif/nt/ntdispatch.h"

// Builds the table once from the commands device's children: 1.
int NtBuildAcceleratorTable();
HACCEL NtGetAcceleratorTable();
// Destroys the table, if there is one (the loop's end).
void NtDestroyAcceleratorTable();

// Reason 46: reported; ignored under a blocking popup; else sent again to
// the main frame as an ordinary command of that id. 1.
int32_t NtAccelerator_CB(NtWidget* owner, intptr_t component, NtEventData* event);
// Reason 1 of the owner's component. 0.
int32_t NtActivate_CB(NtWidget* owner, intptr_t client_data, NtEventData* event);
// Enter in a List or table: the reason dispatched to the widget's
// component, or to the component its CrButton attribute names.
void NtActivateCrButton(uifComponent* component, int32_t reason, void* call_data,
                        NtWidget* widget);
