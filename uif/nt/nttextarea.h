// The multi-line text area of the Win32 back end: its EDIT in a container,
// the text copies that tell each change, and the lines changed since the
// last reset.
#pragma once
#include <cstdint>

#include "uif/nt/ntwidget.h"

// Attribute codes of the text area beyond the standard ones.
constexpr int32_t NT_ATTR_VALUE = 16;
constexpr int32_t NT_ATTR_ROWS = 36;
constexpr int32_t NT_ATTR_COLUMNS = 37;
constexpr int32_t NT_ATTR_TEXT_LINE = 38;
constexpr int32_t NT_ATTR_LAST_LINE = 39;
constexpr int32_t NT_ATTR_FIRST_CHANGED_LINE = 40;
constexpr int32_t NT_ATTR_LAST_CHANGED_LINE = 41;
constexpr int32_t NT_ATTR_RESET_CHANGES = 42;
constexpr int32_t NT_ATTR_NO_SCROLLBARS = 57;
constexpr int32_t NT_ATTR_CHANGED_LINES = 61;
constexpr int32_t NT_ATTR_VALUE_TEXT = 62;
constexpr int32_t NT_ATTR_ITEM_ARRAY = 63;
constexpr int32_t NT_ATTR_ITEM_COUNT = 64;
constexpr int32_t NT_ATTR_FOCUS_COMPONENT = 4098;
constexpr int32_t NT_ATTR_APPEND_ITEMS = 10241;
constexpr int32_t NT_ATTR_MAX_LENGTH = 10253;

// Class word 13 of a text area: the lines changed since the last reset.
struct NtChangeRecord {
  int32_t changed_from;    // -1 none; else every line from it to the last
  int32_t* changed_lines;  // IntList of single changed lines
};

// The text a change put in: multibyte, kept by the back end until the next
// change.
struct NtInsertedText {
  const char* text;
  int32_t length;
};

// Call data of a text area's modify reason: offsets in the line-feed form.
struct NtTextChange {
  int32_t start, end, old_start, old_end;
  NtInsertedText* inserted;
};

// Answers of the line queries (UIFtextLineAttr, UIFvalueTextAttr).
struct NtLineQuery {
  int32_t flag;  // found (text line) or the caller's flag (value text)
  int32_t line;
  const ZelWchar* text;
};

// One changed line in the changed-lines answer.
struct NtChangedLine {
  int32_t unused;
  int32_t line;
};

void* NtCreateTextArea(void* parent, const char* name, uifComponent* component,
                       uifAttribute* attributes, int32_t count);
int NtModifyTextArea(uifComponent* component, void* widget, uifAttribute* attributes,
                     int32_t count);
int NtInquireTextArea(uifComponent* component, void* widget, uifAttribute* attributes,
                      int32_t count);
int NtDestroyTextArea(void* widget, uifComponent* component);
// The line as a wide string in a buffer the back end reuses: 1, or 0 with
// an error for a line that is not there.
int NtTextAreaGetLine(NtWidget* widget, int32_t line, const ZelWchar** text);

// The one-line panels (InputPanel and Prompt; DisplayPanel shows a value
// only) share the text area's container and label.
constexpr int32_t NT_ATTR_PANEL_IGNORED = 4100;

// Call data of a panel's modify reason: the new value in the fifth word,
// valid during the call only.
struct NtPanelChange {
  int32_t unused[4];
  const ZelWchar* value;
};

void* NtCreateInputPanel(void* parent, const char* name, uifComponent* component,
                         uifAttribute* attributes, int32_t count);
void* NtCreateDisplayPanel(void* parent, const char* name, uifComponent* component,
                           uifAttribute* attributes, int32_t count);
int input_panel(uifComponent* component, void* widget, uifAttribute* attributes, int32_t count);
int info_panel(uifComponent* component, void* widget, uifAttribute* attributes, int32_t count);
int NtInquireInputPanel(uifComponent* component, void* widget, uifAttribute* attributes,
                        int32_t count);
int NtDestroyInputPanel(void* widget, uifComponent* component);
uifComponent* NtPanelGetComponent(NtWidget* widget);
