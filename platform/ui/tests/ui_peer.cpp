// ui_peer: a second process for the published-window tests. It links the
// platform layer only, as a program without a window system would:
//   hide CLASS TITLE     finds the window, checks it is visible and hides it
//   find CLASS TITLE     exits 0 when the window is found, 3 when not
//   idle PID MS          waits at most MS for the process to be ready for input
//   version              prints the version GetVersionExA answers, as "3.51"
// Exit codes: 0 done, 2 timed out, 3 not found, 4 not visible, 5 wait failed,
// 9 bad arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/process.h"
#include "platform/toplevel.h"

int main(int argc, char** argv) {
  if (argc == 4 && (strcmp(argv[1], "hide") == 0 || strcmp(argv[1], "find") == 0)) {
    const HWND window = FindWindowA(argv[2], argv[3]);
    if (window == nullptr) return 3;
    if (strcmp(argv[1], "find") == 0) return 0;
    if (!IsWindowVisible(window)) return 4;
    ShowWindow(window, SW_HIDE);
    return IsWindowVisible(window) ? 4 : 0;
  }
  if (argc == 4 && strcmp(argv[1], "idle") == 0) {
    const HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, 0, static_cast<DWORD>(atoi(argv[2])));
    if (process == nullptr) return 5;
    const DWORD result = WaitForInputIdle(process, static_cast<DWORD>(atoi(argv[3])));
    CloseHandle(process);
    if (result == 0) return 0;
    return result == WAIT_TIMEOUT ? 2 : 5;
  }
  if (argc == 2 && strcmp(argv[1], "version") == 0) {
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) return 5;
    printf("%u.%u\n", static_cast<unsigned>(info.dwMajorVersion),
           static_cast<unsigned>(info.dwMinorVersion));
    return 0;
  }
  fprintf(stderr, "ui_peer: hide CLASS TITLE | find CLASS TITLE | idle PID MS | version\n");
  return 9;
}
