// Versioned files: opening a file by its versioned name.
#pragma once
#include <cstdio>

// Opens `name` with the C library's `mode`; NULL when it cannot be opened.
FILE* zel_vqd_fopen(const char* name, const char* mode);
