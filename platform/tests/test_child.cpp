// zel_test_child: a small program the process tests start. The first
// argument names what it does:
//   args A B ...        prints each further argument on a line of its own
//   /c A B ...          the same: standing in for the interpreter, it shows
//                       what a batch file's start handed it
//   exit N              exits with N
//   echo                copies standard input to standard output
//   sleep MS            sleeps MS milliseconds, then exits with 0
//   env NAME            prints the variable NAME (nothing when it is not set)
//   cwd                 prints the native working directory
//   write-handle H TEXT writes TEXT to the inherited handle value H
//   err TEXT            writes TEXT to standard error
//   touch-later MS FILE sleeps MS milliseconds, then creates FILE (native)
//                       holding the session id and the parent's pid
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"

namespace {

int copy_input() {
  char buffer[4096];
  size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, stdin)) > 0) {
    if (fwrite(buffer, 1, got, stdout) != got) return 1;
  }
  return 0;
}

int write_handle(const char* value, const char* text) {
  const auto handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(strtoull(value, nullptr, 0)));
  DWORD done = 0;
  const DWORD length = static_cast<DWORD>(strlen(text));
  return WriteFile(handle, text, length, &done, nullptr) && done == length ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  const std::string what = argv[1];
  if (what == "args" || what == "/c") {
    for (int i = 2; i < argc; ++i) printf("%s\n", argv[i]);
    return 0;
  }
  if (what == "exit" && argc > 2) return atoi(argv[2]);
  if (what == "echo") return copy_input();
  if (what == "sleep" && argc > 2) {
    usleep(static_cast<useconds_t>(atoi(argv[2])) * 1000);
    return 0;
  }
  if (what == "env" && argc > 2) {
    const char* value = getenv(argv[2]);
    if (value != nullptr) printf("%s\n", value);
    return 0;
  }
  if (what == "cwd") {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) == nullptr) return 1;
    printf("%s\n", buffer);
    return 0;
  }
  if (what == "write-handle" && argc > 3) return write_handle(argv[2], argv[3]);
  if (what == "touch-later" && argc > 3) {
    usleep(static_cast<useconds_t>(atoi(argv[2])) * 1000);
    FILE* file = fopen(argv[3], "w");
    if (file == nullptr) return 1;
    fprintf(file, "%d %d\n", static_cast<int>(getsid(0)), static_cast<int>(getppid()));
    return fclose(file) == 0 ? 0 : 1;
  }
  if (what == "err" && argc > 2) {
    fprintf(stderr, "%s\n", argv[2]);
    return 0;
  }
  return 100;
}
