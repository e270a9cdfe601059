// The system file (translations, default values, system values) and the
// defaults file (default values), read once at start-up.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

// 1 when a file was found and read, 0 when no candidate was found.
int _uif_read_system_file();
int _uif_read_defaults_file();
// 1 with the value (none when never set); 0 for an unknown name (warned)
// or null arguments.
int _uif_get_system_value(const char* name, const ZelWchar** value);
// One default-value line (a logical line, not changed).
void _uif_defaults_line(const ZelWchar* line);
// Frees the system values (tests start over with it).
void _uif_system_values_reset();
