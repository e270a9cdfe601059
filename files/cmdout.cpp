// The command-output reader: runs a command with its output on a pipe,
// collects what fits the caller's buffer and waits for the command.
#include "files/cmdout.h"

#include "files/pfupipe.h"
#include "files/streams.h"
#include "files/subproc.h"

namespace {

constexpr int32_t DRAIN_AREA = 4096;

// Reads until the buffer is full or the output ends: a pipe hands over what
// the program has written so far, not all of it at once.
int read_output(PF_File_Ptr from, char* buffer, int32_t size, int32_t* got) {
  *got = 0;
  int status = PFU_SUCCESS;
  while (*got < size) {
    int32_t step = 0;
    status = pfu_fread(from, size - *got, &step, buffer + *got);
    *got += step;
    if (status != PFU_SUCCESS) break;
  }
  // The end of the output after some of it is a complete read.
  return status == PFU_EOF && *got > 0 ? PFU_SUCCESS : status;
}

// Output beyond the buffer is read and dropped, so that the program can
// finish rather than block on a full pipe while we wait for it.
void drain(PF_File_Ptr from) {
  char area[DRAIN_AREA];
  int32_t step = 0;
  while (pfu_fread(from, DRAIN_AREA, &step, area) == PFU_SUCCESS) {
  }
}

}  // namespace

int zel_read_command_output(const char* command, char* buffer, int32_t* size) {
  if (buffer == nullptr) return -1;
  if (size == nullptr || *size < 0) return PFU_INVALID_ARG;
  PF_File_Ptr from = nullptr;
  ZelSubproc* program = nullptr;
  int status = pfu_run_with_pipes(command, 0, 0, *size, nullptr, &from, &program);
  if (status != PFU_SUCCESS) return status;
  int32_t got = 0;
  status = read_output(from, buffer, *size, &got);
  if (status == PFU_SUCCESS) drain(from);
  int32_t exit_code = 0;
  if (zel_wait_for_subproc(1, &program, &exit_code) < 0) status = PFU_TRAP;
  zel_subproc_free(&program);
  *size = got;
  pfu_fclose(&from);
  return status;
}
