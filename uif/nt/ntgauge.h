// The gauge: a bar filled black over its position in percent, horizontal
// or vertical, in a window class of its own.
#pragma once
#include <cstdint>

#include "platform/winuser.h"
#include "uif/nt/ntwidget.h"

constexpr UINT NT_GAUGE_SET_DATA = WM_USER + 100;

// 1 registered, 0 failed.
int NtRegisterGaugeClass();
LRESULT NtGaugeWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void* NtCreateGauge(void* parent, const char* name, uifComponent* component,
                    uifAttribute* attributes, int32_t count);
int NtModifyGauge(uifComponent* component, void* widget, uifAttribute* attributes, int32_t count);
int NtDestroyGauge(void* widget, uifComponent* component);
uifComponent* NtGaugeGetComponent(NtWidget* widget);
