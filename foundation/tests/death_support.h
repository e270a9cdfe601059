// Shared pieces of the tests. The platform prints its messages to standard
// output, while a death test matches what the child wrote to standard error,
// so a dying child sends both to one place; and what a test wrote to a
// stream is read back whole.
#pragma once
#include <gmock/gmock.h>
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

// Everything written to `stream` so far.
inline std::string stream_contents(FILE* stream) {
  fflush(stream);
  rewind(stream);
  std::string text;
  char chunk[256];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, stream)) > 0) text.append(chunk, n);
  return text;
}

// What was printed since testing::internal::CaptureStdout().
inline std::string captured() {
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// `run` must end the program with the code 2, its output starting with
// `message` and then the fatal exit's line.
inline void expect_fatal(const std::string& message, void (*run)()) {
  SCOPED_TRACE(message);
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        run();
      },
      ::testing::ExitedWithCode(2), ::testing::StartsWith(message + FATAL_LINE));
}
