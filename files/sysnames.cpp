// The system description: the operating-system name, version and build from
// GetVersionExA and the processor name from GetSystemInfo, filled once.
#include "files/sysnames.h"

#include <cstdio>
#include <cstring>

#include "platform/base.h"

namespace {

// Builds one shared description record on the first request and hands out a pointer to that same
// record from then on. Filling it turns the numeric platform and processor identifiers into names
// by searching two small tables, with a fallback name when nothing matches. The Windows 95 test
// works on the finished text, not on the identifier.
struct OsNameEntry {
  uint32_t platform_id;
  const char* name;
};
constexpr OsNameEntry OS_NAMES[] = {
    {VER_PLATFORM_WIN32_NT, "Windows NT"},
    {VER_PLATFORM_WIN32_WINDOWS, "Windows 95"},
};

struct ProcessorEntry {
  uint32_t type;
  const char* name;
};
constexpr ProcessorEntry PROCESSOR_NAMES[] = {
    {386, "386"},
    {486, "486"},
    {586, "Pentium"},
    {4000, "Mips R4000"},
    {21064, "Alpha 21064"},
};
constexpr uint32_t PENTIUM_TYPE = 586;
// The processor level that makes a 586 a Pentium Pro.
constexpr const char* PENTIUM_PRO_LEVEL = "6";

constexpr const char* UNKNOWN_NAME = "Unknown";
// Must stay spelled exactly as in OS_NAMES, or zel_is_windows95 would answer 0 on that system.
constexpr const char* WINDOWS95_NAME = "Windows 95";

ZelSystemDescription s_description;
bool s_described = false;

void fill_description() {
  // Clearing everything also leaves the ZEL_SYSDESC_UNUSED text empty, as no later step writes it.
  memset(&s_description, 0, sizeof s_description);
  OSVERSIONINFOA version{};
  // GetVersionExA needs the structure size set before the call and fails without it.
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);  // a failure leaves zeros: "Unknown", "0.0", "0"
  char (*text)[ZEL_SYSDESC_SIZE] = s_description.text;
  snprintf(text[ZEL_SYSDESC_OS_NAME], ZEL_SYSDESC_SIZE, "%s",
           zel_sysdesc_os_name(version.dwPlatformId));
  // The width 1 is only a minimum: 4 and 0 give "4.0", 10 and 0 give "10.0".
  snprintf(text[ZEL_SYSDESC_VERSION], ZEL_SYSDESC_SIZE, "%1d.%1d",
           static_cast<int>(version.dwMajorVersion), static_cast<int>(version.dwMinorVersion));
  snprintf(text[ZEL_SYSDESC_BUILD], ZEL_SYSDESC_SIZE, "%1d",
           static_cast<int>(version.dwBuildNumber));
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  snprintf(text[ZEL_SYSDESC_PROCESSOR], ZEL_SYSDESC_SIZE, "%s",
           zel_sysdesc_processor_name(info.dwProcessorType));
}

}  // namespace

const char* zel_sysdesc_os_name(uint32_t platform_id) {
  for (const OsNameEntry& entry : OS_NAMES) {
    if (entry.platform_id == platform_id) return entry.name;
  }
  return UNKNOWN_NAME;
}

const char* zel_sysdesc_processor_name(uint32_t processor_type) {
  // Type 586 with level "6" returns here; an unset or different level falls through to the table's
  // "Pentium".
  if (processor_type == PENTIUM_TYPE) {
    const char* level = win_getenv("PROCESSOR_LEVEL");
    if (level != nullptr && strcmp(level, PENTIUM_PRO_LEVEL) == 0) return "Pentium Pro";
  }
  for (const ProcessorEntry& entry : PROCESSOR_NAMES) {
    if (entry.type == processor_type) return entry.name;
  }
  return UNKNOWN_NAME;
}

const ZelSystemDescription* zel_system_description() {
  if (!s_described) {
    fill_description();
    s_described = true;
  }
  return &s_description;
}

int zel_is_windows95() {
  return strcmp(zel_system_description()->text[ZEL_SYSDESC_OS_NAME], WINDOWS95_NAME) == 0 ? 1
                                                                                            : 0;
}
