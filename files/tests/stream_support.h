// Helpers of the stream tests: the command line that starts the test child
// with given arguments, and everything a stream delivers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "files/streams.h"
#include "platform/process.h"

// ZEL_TEST_CHILD with each argument quoted as one word.
inline std::string child_command(const std::vector<std::string>& arguments) {
  std::string line;
  win_append_quoted_argument(&line, ZEL_TEST_CHILD);
  for (const std::string& argument : arguments) win_append_quoted_argument(&line, argument.c_str());
  return line;
}

// Reads in requests of `step` bytes until a read does not succeed; that
// read's status goes to `final_status` when given.
inline std::string read_all(PF_File_Ptr s, int32_t step, int* final_status = nullptr) {
  std::string out;
  std::string chunk(static_cast<size_t>(step), '\0');
  int status = PFU_SUCCESS;
  while (status == PFU_SUCCESS) {
    int32_t got = 0;
    status = pfu_fread(s, step, &got, chunk.data());
    out.append(chunk.data(), static_cast<size_t>(got));
  }
  if (final_status != nullptr) *final_status = status;
  return out;
}
