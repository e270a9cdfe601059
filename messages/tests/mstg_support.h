// What the message catalogue's calls print on the error stream, shared by
// the tests of the catalogue and of the message files.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "messages/msgcat.h"

// The diagnostics `calls` print at verbosity 1; the verbosity is 0 again
// afterwards.
template <typename F>
std::string diagnostics(F calls) {
  mstg_set_verbosity(1);
  testing::internal::CaptureStderr();
  calls();
  std::string printed = testing::internal::GetCapturedStderr();
  mstg_set_verbosity(0);
  return printed;
}
