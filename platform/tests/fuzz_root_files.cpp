// libFuzzer target of the files under the platform root that anyone who can
// write the root may change, read by the platform's own parsers: the drive
// table "<root>/drives", the printer table "<root>/printers", the profile
// "<root>/win.ini" and a published window's record under "<root>/windows".
// Everything runs under a private platform root made at start and removed
// at exit. The first byte picks the file; the rest is its content, and its
// first line also gives names to look up (cut at 0x01 into two). Nothing is
// ever printed and no program is started.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/base.h"
#include "platform/paths.h"
#include "platform/tests/fuzz_root.h"
#include "platform/spool.h"
#include "platform/toplevel.h"

namespace {

constexpr size_t kInputLimit = 1u << 15;  // longer inputs add time, not paths

std::string g_root;

[[noreturn]] void fail_hard(const char* why) { fuzz_fail_hard("fuzz_root_files", why); }

void start() {
  // Nothing may lead to the machine's printers or another program.
  setenv("PATH", "/nonexistent", 1);
  g_root = fuzz_make_root("fuzz_root_files");
  std::filesystem::create_directories(g_root + "/windows");
  win_platform_reset();
}

// The first line of `text`, cut at its first 0x01 into two names.
void names_of(const std::string& text, std::string* first, std::string* second) {
  const std::string line = text.substr(0, text.find('\n'));
  const size_t cut = line.find('\x01');
  *first = line.substr(0, cut);
  *second = cut == std::string::npos ? std::string() : line.substr(cut + 1);
}

void drives(const std::string& text) {
  if (!fuzz_write_file(g_root + "/drives", text)) fail_hard("cannot write the drive table");
  win_platform_reset();
  char out[4096];
  for (char letter = 'A'; letter <= 'Z'; letter++) {
    if (win_drive_root(letter, out, sizeof out)) {
      if (out[0] != '/') fail_hard("a drive's root is not an absolute path");
      win_drive_fs_name(letter);
      const char name[] = {letter, ':', '\\', 'x', '\\', 'y', '.', 't', 'x', 't', 0};
      win_to_native_path(name, out, sizeof out);
    }
  }
  std::filesystem::remove(g_root + "/drives");
  win_platform_reset();
}

void printers(const std::string& text) {
  if (!fuzz_write_file(g_root + "/printers", text)) fail_hard("cannot write the printer table");
  std::string first, second;
  names_of(text, &first, &second);
  for (const std::string& name : {first, second, std::string("Office"), std::string("LASER1")}) {
    HANDLE printer = nullptr;
    if (OpenPrinterA(name.c_str(), &printer, nullptr)) ClosePrinter(printer);
  }
  std::filesystem::remove(g_root + "/printers");
}

void profile(const std::string& text) {
  if (!fuzz_write_file(g_root + "/win.ini", text)) fail_hard("cannot write the profile");
  std::string app, key;
  names_of(text, &app, &key);
  char out[300];
  for (int round = 0; round < 2; round++) {
    GetProfileStringA("windows", "device", "none", out, sizeof out);
    GetProfileStringA(app.c_str(), key.c_str(), "none", out, sizeof out);
    GetProfileStringA(app.c_str(), nullptr, "none", out, sizeof out);
    if (round == 0) WriteProfileStringA(app.c_str(), "fuzzed", "value");
  }
  std::filesystem::remove(g_root + "/win.ini");
}

void window_record(const std::string& text) {
  const std::string path = g_root + "/windows/" + std::to_string(getpid()) + ".1";
  if (!fuzz_write_file(path, text)) fail_hard("cannot write the window record");
  std::string class_name, title;
  names_of(text, &class_name, &title);
  for (HWND window : {FindWindowA(nullptr, nullptr), FindWindowA(class_name.c_str(), nullptr),
                      FindWindowA(nullptr, title.c_str())}) {
    if (window == nullptr) continue;
    IsWindow(window);
    IsWindowVisible(window);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    int count = 0;
    win_window_last_show(window, &count);
  }
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_root.empty()) start();
  if (size == 0 || size > kInputLimit) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 4) {
    case 0:
      drives(text);
      break;
    case 1:
      printers(text);
      break;
    case 2:
      profile(text);
      break;
    default:
      window_record(text);
      break;
  }
  return 0;
}
