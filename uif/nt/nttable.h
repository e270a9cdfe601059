// The InputTable's component on this back end: a TableBox control in a
// container with an optional label, driven by the control's private
// messages and hearing the user through its notifications.
#pragma once
#include <cstdint>
#include <string>

#include "uif/nt/ntwidget.h"
#include "uif/uifsrc/uif.h"
#include "uif/widgets/uiftabledata.h"

// The class word of the record that holds the table's widget data.
constexpr int NT_CW_TABLE_DATA = 13;

// Numbers are int32; the list and the button record are pointer-sized.
struct NtTableWidgetData {
  int32_t style;  // the style the control was made with
  int32_t visible_columns;
  int32_t visible_rows;
  int32_t label_position;  // 136 to 140
  uifCellPos* changed;     // xarray, first-change order, none before a change
  int32_t auto_size;
  NtWidget* cr_button;  // the window's default button, or none
};

void* NtTableCreate(void* parent, const char* name, uifComponent* component,
                    uifAttribute* attributes, int32_t count);
int NtTableModify(uifComponent* component, void* widget, uifAttribute* attributes, int32_t count);
int NtTableInquire(uifComponent* component, void* widget, uifAttribute* attributes, int32_t count);
int NtTableManage(void* widget, uifComponent* component);
int NtTableUnmanage(void* widget, uifComponent* component);
int NtTableDestroy(void* widget, uifComponent* component);
int NtTableSetRowLabels(Table_data* table);
int NtTableShowRowLabels(Table_data* table, int32_t shown);
int NtTableDestroyHook(NtWidget* widget);

// The control's form of a text: multibyte, CR before every LF; a null text
// gives "". Kept until the next call.
const char* NtTableTextToControl(const ZelWchar* text);
// Line `line` (from 0) of a control-form text, lines split at CR LF; null
// when there is no such line. Kept until the next call.
const char* NtTableTextLine(const char* text, int32_t line);
int32_t NtTableGetColCount(NtWidget* widget);
// The control's cell-format callback: the application's formatter through
// the table's model, with the display code the control paints by.
char* NtTableCellFormat_CB(HWND__* table, int row, int column, char* text, int32_t* code);
// The inert sensitivity and navigation-mode entries in the core's form.
int NtTableSetSensitiveEntry(void* widget, int32_t sensitive);
int NtTableSetEditorNavigationEntry(void* widget, int32_t mode);
// The widget data of a table record, none for other records.
NtTableWidgetData* NtTableWidgetDataOf(NtWidget* widget);
