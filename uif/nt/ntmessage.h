// The message areas: an icon beside a read-only text of at most 40 lines.
#pragma once
#include <cstdint>
#include <string>

#include "uif/nt/ntwidget.h"
#include "uif/uifsrc/uif.h"

// A message area with the icon `icon` (a system icon name); none on failure.
void* NtCreateMessageArea(const char* icon, void* parent, const char* name,
                          uifComponent* component, uifAttribute* attributes, int32_t count);
void* NtCreateMessage(void* parent, const char* name, uifComponent* component,
                      uifAttribute* attributes, int32_t count);
void* NtCreateError(void* parent, const char* name, uifComponent* component,
                    uifAttribute* attributes, int32_t count);
void* NtCreateWarning(void* parent, const char* name, uifComponent* component,
                      uifAttribute* attributes, int32_t count);
// A new label rebuilds the text and sizes; other attributes go to the
// standard modify one at a time: the last such result, 0 without one.
int NtModifyMessageArea(uifComponent* component, void* widget, uifAttribute* attributes,
                        int32_t count);
// The text as shown: CR before each LF, cut before the LF that would start
// line 41; `lines` gets the number of lines kept.
std::string NtMessageAreaText(const std::string& text, int32_t* lines);
