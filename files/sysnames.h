// The machine's system description: operating-system name, version, build,
// a text nothing fills, and the processor name; filled once.
#pragma once
#include <cstdint>

constexpr int ZEL_SYSDESC_TEXTS = 5;
constexpr int ZEL_SYSDESC_SIZE = 256;
// The texts in their order.
constexpr int ZEL_SYSDESC_OS_NAME = 0;
constexpr int ZEL_SYSDESC_VERSION = 1;
constexpr int ZEL_SYSDESC_BUILD = 2;
constexpr int ZEL_SYSDESC_UNUSED = 3;
constexpr int ZEL_SYSDESC_PROCESSOR = 4;
struct ZelSystemDescription {
  char text[ZEL_SYSDESC_TEXTS][ZEL_SYSDESC_SIZE];
};
const ZelSystemDescription* zel_system_description();
int zel_is_windows95();
// The tables behind the description: the operating-system name of a
// platform identifier, and the processor name of a processor type (reading
// PROCESSOR_LEVEL for type 586).
const char* zel_sysdesc_os_name(uint32_t platform_id);
const char* zel_sysdesc_processor_name(uint32_t processor_type);
