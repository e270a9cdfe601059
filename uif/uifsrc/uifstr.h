// Whole-text conversions between the framework's wide texts and narrow
// ones, for the modules that keep texts as standard strings.
#pragma once
#include <string>

#include "foundation/wstring.h"

// The narrow text of `text` ("" for none).
std::string _uif_narrow(const ZelWchar* text);
// The wide text of `text` (empty for none).
std::u16string _uif_wide(const char* text);
