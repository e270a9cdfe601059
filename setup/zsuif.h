// The two framework calls the setup's start-up core makes: the core
// services' start and the catalogue text of a message. The framework's
// library gives them; until it does, uifbridge.cpp gives each one.
#pragma once
#include "foundation/wtext.h"

struct uifAttribute;

// Starts the core services without windows: core system, file manager under
// the application name, message search components. 0 on success.
int uif_init_core(int argc, char** argv, const char* app_name, const char* title,
                  int sub_version, uifAttribute* options, int count);
// The catalogue text of `tag` with its arguments into `buffer` of `size`
// wide characters: 0, 3 (no text, or cut to size - 1) or 4 (bad buffer).
int message_translate(ZelWchar* buffer, int size, int tag, ...);
