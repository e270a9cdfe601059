// The table control seen from the rest of the back end: class registration
// and the readers that size their buffer from the control's own answer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/winuser.h"
#include "uif/widgets/tablebox.h"

// Registers the TableBox classes and makes the shared drawing objects;
// FALSE as soon as one registration fails.
BOOL NtRegisterTableClasses(HINSTANCE instance);
// The toolkit start's row: the classes with the application instance.
int NtRegisterTableClassRow();

// The copying messages take no buffer size. These ask the length (or
// count) first and copy into a buffer one larger; false when the control
// refuses (no record, no such cell or label).
bool NtTableGetCellText(HWND table, int row, int column, std::string* out);
bool NtTableGetColLabel(HWND table, int column, std::string* out);
bool NtTableGetRowLabel(HWND table, int row, std::string* out);
bool NtTableGetSelItems(HWND table, std::vector<int32_t>* out);
