// Core start-up of the platform: the application name and the system
// directory (kept as search components), the user's home directory and the
// build's version stamp.
#pragma once

#include "foundation/wtext.h"

// Prints its name at the start-up trace level; nothing else.
void Initialize_Core_system();
// Stores the application name and the system directory (given, or from the
// "<NAME>_DIRECTORY" variable) and sets CURRENT_DIR. A name given without a
// directory and without that variable ends the process with status 4.
void Initialize_Toolkit_File_Man(const char* name, const char* dir);

// APPLICATION_NAME = name; SYSTEM_DIRECTORY = the name's directory variable
// when it is set. Always 1.
int zel_set_application_name(const char* name);
void zel_set_system_directory(const char* dir);

// The application name; "ZEL" is stored first when none is.
const ZelWchar* zel_get_application_name_ws();
// The same, narrow, in the conversion buffer shared with other callers.
const char* zel_get_application_name();
// "<NAME>_DIRECTORY" in the formatting engine's buffer (valid until the next
// formatting call).
const char* zel_get_directory_env_name();
// Never NULL: a missing system directory ends the process with status 4.
const ZelWchar* zel_get_system_directory();
// Operating-system form, or an empty string when the lookup fails.
const ZelWchar* zel_get_user_home_dir();
// Forgets the cached home directory (tests that change the home).
void zel_reset_user_home_dir();

// Pointers into the stored stamp "$#797308#Version H-01-32".
const char* zel_get_version_code();
const char* zel_get_version_title();
// The code formatted once into a static buffer.
const char* zel_get_version_string();
// The whole stored stamp, marker included.
const char* zel_get_version_stamp();
