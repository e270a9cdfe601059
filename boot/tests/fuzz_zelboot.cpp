// libFuzzer target of the start stub: the splitting of its command line and
// the building of zelsetup's, with the start replaced by a seam, under a
// private platform root made at start and removed at exit. The first byte of
// an input says which variables are set and what the start answers; the
// rest is cut at NUL bytes into the stub's command line and the variables'
// values. Every input must end in one command line or a refusal: a started
// line fits its buffer and, split by the Windows rules, gives back the CD
// directory, "install", the language and each word the stub was given.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "boot/zelboot.h"
#include "platform/base.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/winstart.h"

namespace {

const char* const VARIABLES[] = {"LANG", "PROCESSOR_ARCHITECTURE", "PROCESSOR", "winbootdir", "zel_directory"};
constexpr UINT START_RESULTS[] = {33, 2, 0, 31};

std::string g_root;
std::vector<std::string> g_started;
UINT g_result = 33;

UINT record_start(const char* command_line, UINT show) {
  if (show != SW_SHOWNORMAL) __builtin_trap();
  g_started.push_back(command_line);
  return g_result;
}

void remove_root() {
  std::error_code ignored;
  if (!g_root.empty()) std::filesystem::remove_all(g_root, ignored);
}

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// The CD directory the stub must have taken for these words.
std::string expected_cd(int count, char** words) {
  char directory[ZELBOOT_BUFFER_SIZE];
  if (count > 0 && get_lp_path(directory, sizeof directory, words[0]) == 1) return directory;
  char current[ZELBOOT_BUFFER_SIZE];
  const DWORD length = GetCurrentDirectoryA(sizeof current, current);
  std::string out(current, length);
  if (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/zelboot-fuzz.XXXXXX";
  if (mkdtemp(pattern) == nullptr) abort();
  g_root = pattern;
  atexit(remove_root);
  const std::string work = g_root + "/drive_c/work";
  std::filesystem::create_directories(work + "/setup.stdout");  // output goes nowhere
  setenv("ZEL_PLATFORM_ROOT", g_root.c_str(), 1);
  if (chdir(work.c_str()) != 0) abort();
  win_platform_reset();
  zelboot_set_start(record_start);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  std::vector<std::string> fields(1);
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == '\0') {
      fields.emplace_back();
    } else {
      fields.back() += static_cast<char>(data[i]);
    }
  }
  for (const char* name : VARIABLES) SetEnvironmentVariableA(name, nullptr);
  SetEnvironmentVariableA("zelsetup_directory", nullptr);
  size_t next = 1;
  for (size_t i = 0; i < sizeof VARIABLES / sizeof VARIABLES[0]; ++i) {
    if ((flags & (1u << i)) == 0) continue;
    SetEnvironmentVariableA(VARIABLES[i], next < fields.size() ? fields[next].c_str() : "x86");
    ++next;
  }
  g_result = START_RESULTS[(flags >> 5) & 3];
  const char* lang = win_getenv("LANG");
  const std::string language = lang != nullptr ? lang : "C";

  // The words as the stub will see them, from a copy split the same way.
  std::vector<char> copy(fields[0].begin(), fields[0].end());
  copy.push_back('\0');
  char* words[ZELBOOT_MAX_WORDS] = {};
  const int count = win_start_split(copy.data(), words, ZELBOOT_MAX_WORDS);

  std::vector<char> line(fields[0].begin(), fields[0].end());
  line.push_back('\0');
  g_started.clear();
  const int code = zelboot_winmain(line.data());

  switch (code) {
    case ZELBOOT_TOO_MANY:
      check(count > ZELBOOT_MAX_ARGUMENTS && g_started.empty());
      return 0;
    case ZELBOOT_NO_MACHINE:
    case ZELBOOT_TOO_LONG:
      check(count <= ZELBOOT_MAX_ARGUMENTS && g_started.empty());
      return 0;
    case ZELBOOT_STARTED:
    case ZELBOOT_START_FAILED:
      check(g_started.size() == 1 && (code == ZELBOOT_STARTED) == (g_result >= 32));
      break;
    default:
      check(false);
  }
  const std::string& started = g_started[0];
  check(started.size() < ZELBOOT_BUFFER_SIZE);
  const std::vector<std::string> arguments = win_split_command_line(started.c_str());
  const std::string cd = expected_cd(count, words);
  check(arguments.size() == static_cast<size_t>(5 + (count > 0 ? count - 1 : 0)));
  const std::string program = arguments[0];
  check(program.rfind(cd + "\\kvx_inst\\", 0) == 0);
  check(program.size() > 13 && program.compare(program.size() - 13, 13, "\\zelsetup.exe") == 0);
  check(arguments[1] == cd && arguments[2] == "install" && arguments[3] == "-lang" &&
        arguments[4] == language);
  for (int i = 1; i < count; ++i) check(arguments[static_cast<size_t>(4 + i)] == words[i]);
  return 0;
}
