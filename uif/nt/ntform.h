// Form layout on real windows: the attachment arithmetic run over a form
// record's managed children, the windows moved to the result, the resize
// hook of forms and the placement of a control and its label.
#pragma once
#include <cstdint>

#include "uif/nt/ntwidget.h"

// Attribute identifiers the layout reads.
constexpr int32_t NT_ATTR_PLACE_BELOW = 3;
constexpr int32_t NT_ATTR_PLACE_ABOVE = 4;
constexpr int32_t NT_ATTR_PLACE_RIGHT_OF = 5;
constexpr int32_t NT_ATTR_PLACE_LEFT_OF = 6;
constexpr int32_t NT_ATTR_ATTACH_LEFT = 31;
constexpr int32_t NT_ATTR_ATTACH_RIGHT = 32;
constexpr int32_t NT_ATTR_ATTACH_TOP = 33;
constexpr int32_t NT_ATTR_ATTACH_BOTTOM = 34;
constexpr int32_t NT_ATTR_CENTER_HORIZ = 59;
constexpr int32_t NT_ATTR_CENTER_VERT = 60;
constexpr int32_t NT_ATTR_VERT_PERCENT = 70;
constexpr int32_t NT_ATTR_HORIZ_PERCENT = 71;
constexpr int32_t NT_ATTR_LABEL_ABOVE = 136;
constexpr int32_t NT_ATTR_LABEL_TO_LEFT = 137;
constexpr int32_t NT_ATTR_LABEL_TO_RIGHT = 138;
constexpr int32_t NT_ATTR_LABEL_BELOW = 139;
constexpr int32_t NT_ATTR_NO_LABEL = 140;

// The record of the component's parent, none when there is none.
NtWidget* NtParentRecord(NtWidget* widget);
// The record a component's widget record holds, none when it has none.
NtWidget* NtRecordOf(uifComponent* component);

// Lays the form out at its natural size, moves it and its children, then
// lays out its parent form when the form itself is managed.
void NtLayoutForm(NtWidget* form);
// The layout hook of Popup, Client and Layout windows: the form at the
// given outer size, its standard button row, its children. 1.
int NtResizeForm(NtWidget* form, int32_t x, int32_t y, int32_t width, int32_t height);
// The layout hook of controls in a container with an optional label. 1.
int NtResizeLabeledWidget(NtWidget* widget, int32_t x, int32_t y, int32_t width, int32_t height);
// First placement of label and control when a control is made; the
// container at (0, 0) with the outer size.
void NtPlaceLabelAndControl(NtWidget* widget);
// The label position a component asks for: the last of the label position
// attributes it carries, LabelToLeft when none (136-140).
int32_t NtLabelPositionOf(uifComponent* component);
