// Versioned files: opening a file by its versioned name.
#include "files/vqd.h"

// Until versioned names are resolved, a file is opened by its plain name.
FILE* zel_vqd_fopen(const char* name, const char* mode) {
  if (!name || !mode) return nullptr;
  return std::fopen(name, mode);
}
