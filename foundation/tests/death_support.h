// Shared pieces of the death tests: the platform prints its messages to
// standard output, while a death test matches what the child wrote to
// standard error, so a dying child sends both to one place.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// The fatal exit's line, as printed and as a regular expression.
inline const std::string FATAL_LINE = "Serious internal error; cannot continue.\n";
inline constexpr char kFatal[] = "Serious internal error; cannot continue\\.";

inline void stdout_to_stderr() {
  fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

// What was printed since testing::internal::CaptureStdout().
inline std::string captured() {
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}
