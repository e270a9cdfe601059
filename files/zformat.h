// The .Z format: compressing and expanding files named by ZelFile records.
#pragma once
#include "files/pfa.h"

// Expands the closed file `src` (a plain prefix passed through; a plain file
// copied as it is) into a new version of the closed file `dst`.
int pfa_uncompress_file(ZelFile* src, ZelFile* dst);
