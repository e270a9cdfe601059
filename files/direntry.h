// Directory entry lists in a chunked store, Unix-style modes over the
// read-only attribute, and the release marker search of executables.
#pragma once
#include <cstdint>

#include "foundation/wtext.h"

// Unix-style mode bits onto the read-only attribute: any of 0333 makes the
// file normal, none read-only. 0 set, -1 failed.
int zel_chmod(const char* path, int mode);
// Nothing to do here: 1.
int zel_chown(const char* path, int owner, int group);
// The mode before the change, 0 when the file's status or the change fails.
int zel_chmod_bits(const char* path, int bits, int set);
