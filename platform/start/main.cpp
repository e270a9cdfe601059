// The C++ main of a Windows program: builds its command line from argv and
// runs its WinMain inside the exception frame.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/winstart.h"

namespace {

std::vector<char> s_command_line(1, '\0');
char s_image = 0;  // its address stands for the program's instance

struct WinMainCall {
  char* command_line = nullptr;
  int result = 0;
};

void call_winmain(void* context) {
  auto* call = static_cast<WinMainCall*>(context);
  call->result = WinMain(reinterpret_cast<HINSTANCE>(&s_image), nullptr, call->command_line, SW_SHOWNORMAL);
}

}  // namespace

char* GetCommandLineA() { return s_command_line.data(); }

int main(int argc, char** argv) {
  const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "program";
  std::vector<char> program(4096);
  if (!win_start_program_path(argc > 0 ? argv[0] : nullptr, program.data(), program.size())) {
    fprintf(stderr, "%s: the program's own path has no Windows form\n", name);
    return WIN_START_REFUSED;
  }
  std::string whole;
  std::string error;
  if (!win_start_join(program.data(), argc, argv, &whole, &error)) {
    fprintf(stderr, "%s: %s\n", name, error.c_str());
    return WIN_START_REFUSED;
  }
  // lpCmdLine: the words after the program's own, in a buffer of its own.
  std::string tail;
  for (int i = 1; i < argc; ++i) win_start_append_word(&tail, argv[i], nullptr);
  s_command_line.assign(whole.begin(), whole.end());
  s_command_line.push_back('\0');
  std::vector<char> words(tail.begin(), tail.end());
  words.push_back('\0');

  WinMainCall call;
  call.command_line = words.data();
  const DWORD code = win_call_guarded(call_winmain, &call);
  if (code != 0) {
    fflush(stdout);
    fprintf(stderr, "%s: ended by exception 0x%08X\n", name, static_cast<unsigned>(code));
    return WIN_START_EXCEPTION;
  }
  return call.result;
}
