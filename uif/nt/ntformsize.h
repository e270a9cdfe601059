// Layout windows and the resize of form windows (Layout, Client and Popup
// windows): the form laid out again at its new size, hidden meanwhile, with
// the controls the application hid kept hidden.
#pragma once
#include <cstdint>

#include "uif/nt/ntdispatch.h"
#include "uif/nt/ntwidget.h"

// Class word of a Popup's blocking flag.
constexpr int NT_CW_BLOCKING = 19;

int32_t NtFormSize_CB(NtWidget* owner, intptr_t data, NtEventData* event);
// Depth first over the managed children (the owner included): every record
// whose show state is SW_HIDE has its window hidden again.
void NtRehideChildren(NtWidget* owner);
// WM_CREATE of a Layout window: the owner's geometry hook. 1.
int32_t NtFormCreate_CB(NtWidget* owner, intptr_t data, NtEventData* event);
// A Layout window inside its parent's window: a form of its own.
void* NtCreateLayout(void* parent, const char* name, uifComponent* component,
                     uifAttribute* attributes, int32_t count);
// The Windows version as major + minor / 100, read once.
double NtWindowsVersion();
