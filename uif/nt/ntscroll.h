// The Scrollbar: a SCROLLBAR control whose positions map the component's
// value range, wider ranges scaled to 0..65535.
#pragma once
#include <cstdint>

#include "uif/nt/ntdispatch.h"
#include "uif/nt/ntwidget.h"
#include "uif/uifsrc/uifclasses.h"

constexpr int NT_CW_SCROLL_DATA = 13;
constexpr int NT_CW_LINE_STEP = 17;
constexpr int NT_CW_PAGE_STEP = 18;

// Control units of a value, of a position and of a step for a range.
int32_t NtScrollPosition(const uifScrollbarData* data, int32_t value);
int32_t NtScrollValue(const uifScrollbarData* data, int32_t position);
int32_t NtScrollStep(const uifScrollbarData* data, int32_t step);

void* NtCreateScrollbar(void* parent, const char* name, uifComponent* component,
                        uifAttribute* attributes, int32_t count);
int NtModifyScrollbar(uifComponent* component, void* widget, uifAttribute* attributes,
                      int32_t count);
int NtScrollbarSetValues(void* widget, int32_t value, int32_t minimum, int32_t maximum);
int NtScrollbarSetLineStep(void* widget, int32_t increment);
int NtScrollbarSetPageStep(void* widget, int32_t increment);
int NtScrollbarRemoveCallbacks(void* widget);
int32_t NtScrollbar_CB(NtWidget* owner, intptr_t data, NtEventData* event);
