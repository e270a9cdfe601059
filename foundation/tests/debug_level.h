// Sets the debug level for the life of one test and puts the previous level
// back at the end.
#pragma once
#include <cstdint>

#include "foundation/diag.h"

class DebugLevel {
 public:
  explicit DebugLevel(int32_t level) : old_(zel_get_debug_level()) { zel_set_debug_level(level); }
  ~DebugLevel() { zel_set_debug_level(old_); }
  DebugLevel(const DebugLevel&) = delete;
  DebugLevel& operator=(const DebugLevel&) = delete;

 private:
  int32_t old_;
};
