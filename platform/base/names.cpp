// The user, the operating system and the processor as Win32 names them: the
// passwd entry of the effective uid, the kernel release and the machine.
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/base.h"
#include "platform/codepage.h"

namespace {

// Processor types by machine name, as the system's checks know them.
struct MachineType {
  const char* prefix;
  DWORD type;
};

// The table is searched in order and the first prefix that matches wins, so a new entry that
// begins with an existing one, such as a "ppc64" of its own, must stand before it.
constexpr MachineType kMachineTypes[] = {
    {"x86", PROCESSOR_INTEL_PENTIUM},  // x86_64 too: every later x86 is Pentium class
    {"i386", PROCESSOR_INTEL_PENTIUM},   {"i486", PROCESSOR_INTEL_PENTIUM},
    {"i586", PROCESSOR_INTEL_PENTIUM},   {"i686", PROCESSOR_INTEL_PENTIUM},
    {"mips", PROCESSOR_MIPS_R4000},      {"alpha", PROCESSOR_ALPHA_21064},
    {"ppc", PROCESSOR_PPC_601},          {"powerpc", PROCESSOR_PPC_601},
    {"ia64", PROCESSOR_INTEL_IA64},
};

// Reads up to three dot-separated numbers from a release text such as
// "6.1.0-18-amd64" into `numbers` (left 0 where the text has none).
void release_numbers(const char* release, DWORD numbers[3]) {
  const char* at = release;
  // Each round needs a digit to start, so parsing ends at the first text that is no number: the
  // example gives 6, 1 and 0 and stops at the '-', while "6.x" gives only 6.
  for (int i = 0; i < 3 && *at >= '0' && *at <= '9'; i++) {
    char* end;
    numbers[i] = static_cast<DWORD>(strtoul(at, &end, 10));
    at = end;
    if (*at != '.') break;
    at++;
  }
}

// The version set by a test or ZEL_UI_WINVER (major 0: none).
struct SetVersion {
  DWORD major = 0;
  DWORD minor = 0;
};

// ZEL_UI_WINVER as read at the first use; a bad value is reported once.
SetVersion version_from_environment() {
  SetVersion version;
  const char* text = win_getenv("ZEL_UI_WINVER");
  if (text != nullptr && !win_parse_version(text, &version.major, &version.minor)) {
    fprintf(stderr,
            "ZEL_UI_WINVER: \"%s\" is not a version such as 3.51 or 4.0; the system's own "
            "version is used\n",
            text);
    version = SetVersion();
  }
  return version;
}

// The environment is read on the first call, whoever makes it, and not again; win_set_version also
// comes through here, so its values land on top of the environment's and are not overwritten
// later.
SetVersion& set_version() {
  static SetVersion version = version_from_environment();
  return version;
}

// Whole decimal digits only, at most three, within 0-255.
bool parse_version_part(const char* begin, const char* end, DWORD* out) {
  // The length limit also keeps the sum below from overflowing; "256" passes it and is refused by
  // the range check, and an empty part, as in "4.", is refused here.
  if (end <= begin || end - begin > 3) return false;
  DWORD value = 0;
  for (const char* at = begin; at < end; at++) {
    if (*at < '0' || *at > '9') return false;
    value = value * 10 + static_cast<DWORD>(*at - '0');
  }
  if (value > 255) return false;
  *out = value;
  return true;
}

}  // namespace

bool win_parse_version(const char* text, DWORD* major, DWORD* minor) {
  if (text == nullptr) return false;
  const char* dot = strchr(text, '.');
  if (dot == nullptr) return false;
  DWORD got_major = 0;
  DWORD got_minor = 0;
  // The second part runs to the end of the text, so "3.51" gives 3 and 51 but "4.0.1" fails on its
  // second dot. Major 0 is refused because it means that no version is set. The outputs are
  // written only on success.
  if (!parse_version_part(text, dot, &got_major) ||
      !parse_version_part(dot + 1, dot + strlen(dot), &got_minor) || got_major == 0) {
    return false;
  }
  *major = got_major;
  *minor = got_minor;
  return true;
}

void win_set_version(DWORD major, DWORD minor) {
  SetVersion& version = set_version();
  version.major = major;
  // Major 0 drops the override, one from the environment included, and GetVersionExA goes back to
  // the kernel's numbers.
  version.minor = major == 0 ? 0 : minor;
}

BOOL GetUserNameA(char* buffer, DWORD* size) {
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> scratch(hint > 0 ? static_cast<size_t>(hint) : 1024);
  passwd entry;
  passwd* found = nullptr;
  int result;
  // ERANGE means the entry did not fit: the buffer doubles, from 1024 up to 1 MiB at most, and an
  // ERANGE at that size ends as ERROR_NONE_MAPPED. A uid without an entry returns 0 with `found`
  // null, hence the separate test below.
  while ((result = getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &found)) ==
             ERANGE &&
         scratch.size() < (1u << 20)) {
    scratch.resize(scratch.size() * 2);
  }
  if (result != 0 || found == nullptr || found->pw_name == nullptr) {
    SetLastError(ERROR_NONE_MAPPED);
    return 0;
  }
  const size_t length = strlen(found->pw_name);
  // Sizes count the terminator both ways: "root" needs 5, and `*size` becomes 5 whether the copy
  // is made or refused.
  if (buffer == nullptr || length + 1 > *size) {
    *size = static_cast<DWORD>(length + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(buffer, found->pw_name, length + 1);
  *size = static_cast<DWORD>(length + 1);
  return 1;
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  // The caller must fill in the structure size before the call.
  if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
    SetLastError(info == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  utsname names;
  DWORD numbers[3] = {0, 0, 0};
  if (uname(&names) == 0) release_numbers(names.release, numbers);
  const SetVersion& version = set_version();
  // An override replaces only major and minor; the build number still comes from the kernel
  // release.
  if (version.major != 0) {
    numbers[0] = version.major;
    numbers[1] = version.minor;
  }
  info->dwMajorVersion = numbers[0];
  info->dwMinorVersion = numbers[1];
  info->dwBuildNumber = numbers[2];
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  info->szCSDVersion[0] = '\0';
  return 1;
}

DWORD GetVersion() {
  OSVERSIONINFOA info;
  info.dwOSVersionInfoSize = sizeof info;
  GetVersionExA(&info);
  // Major goes in the low byte, minor in the next and the build above them: 3.51 gives 0x3303 in
  // the low word. The 15-bit mask keeps the top bit clear, which is how Win32 callers recognise
  // NT.
  return (info.dwMajorVersion & 0xFF) | ((info.dwMinorVersion & 0xFF) << 8) |
         ((info.dwBuildNumber & 0x7FFF) << 16);
}

LCID GetSystemDefaultLCID() { return GetACP() == 932 ? 0x0411 : 0x0409; }

void GetSystemInfo(SYSTEM_INFO* info) {
  if (info == nullptr) return;
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  info->dwNumberOfProcessors = online > 0 ? static_cast<DWORD>(online) : 1;
  // Zero stays as the answer when uname fails or no prefix matches, as for "aarch64".
  info->dwProcessorType = 0;
  utsname names;
  if (uname(&names) != 0) return;
  for (const MachineType& machine : kMachineTypes) {
    if (strncmp(names.machine, machine.prefix, strlen(machine.prefix)) == 0) {
      info->dwProcessorType = machine.type;
      return;
    }
  }
}
