// Wide-name file access: splitting wide paths into directory, base and
// extension.
#pragma once

#include "foundation/wtext.h"

// Outputs may be NULL; each holds 256 characters.
void zel_split_path_ws(const ZelWchar* path, ZelWchar* dir, ZelWchar* base, ZelWchar* ext);
