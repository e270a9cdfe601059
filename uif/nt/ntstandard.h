// The standard class operations (modify, inquire, manage, unmanage,
// destroy), managing records into forms, show suppression and the small
// component accessors of the back end.
#pragma once
#include <cstdint>

#include "uif/nt/ntwidget.h"

// Attribute identifiers of the standard operations.
constexpr int32_t NT_ATTR_LABEL = 1;
constexpr int32_t NT_ATTR_SET_STATE = 13;
constexpr int32_t NT_ATTR_SENSITIVE = 14;
constexpr int32_t NT_ATTR_EDITABLE = 35;
constexpr int32_t NT_ATTR_VISIBLE = 68;
constexpr int32_t NT_ATTR_X = 263;
constexpr int32_t NT_ATTR_Y = 264;

// Private messages of tool buttons: the state asked and set.
constexpr UINT NT_TOOL_GET_STATE = WM_USER + 101;
constexpr UINT NT_TOOL_SET_STATE = WM_USER + 102;

int Nt_standard_modify(uifComponent* component, NtWidget* widget, uifAttribute* attributes,
                       int32_t count);
int Nt_standard_inquire(uifComponent* component, NtWidget* widget, uifAttribute* attributes,
                        int32_t count);
int Nt_standard_manage(NtWidget* widget);
int Nt_standard_unmanage(NtWidget* widget);
int Nt_standard_destroy(NtWidget* widget);

// 1 when managed now; 0 when it already was or its geometry hook failed.
int NtManageWidget(NtWidget* widget);
int NtUnmanageWidget(NtWidget* widget);
// Every managed descendant unmanaged and every managed list below emptied.
void NtMarkUnmanaged(NtWidget* widget);
// Lays the device out again around a child whose size changed: 1, or 0
// when the widget is not managed.
int NtRelayoutDevice(NtWidget* widget);
// The form's PushButtons to one size: the widest (at least 70) and highest.
void NtEqualizePushButtons(NtWidget* form);

// The record of the widget's device (the top of its component tree).
NtWidget* NtDeviceRecord(NtWidget* widget);
int NtIsShowSuppressed(NtWidget* widget);
void NtSetShowSuppressed(NtWidget* widget, int value);
// ShowWindow unless the device suppresses showing (then 1, nothing done).
int NtShowWindow(NtWidget* widget, HWND window, int state);

const char* NtComponentName(uifComponent* component);
int32_t NtComponentClass(uifComponent* component);
uifComponent* NtComponentParent(uifComponent* component);
uifWidgetRecord* NtComponentWidgetRecord(uifComponent* component);
uifAttribute* NtComponentAttributes(uifComponent* component);
uifComponent* NtWidgetGetComponent(NtWidget* widget);

// Invalidates a window and every window inside it: the windowing layer
// repaints only the window named, and a control placed or shown while its
// device was laid out must paint too.
void NtInvalidateWindowTree(HWND window);
