// The machine's system description: operating-system name, version, build,
// a text nothing fills, and the processor name; filled once.
#pragma once

constexpr int ZEL_SYSDESC_TEXTS = 5;
constexpr int ZEL_SYSDESC_SIZE = 256;
struct ZelSystemDescription {
  char text[ZEL_SYSDESC_TEXTS][ZEL_SYSDESC_SIZE];
};
const ZelSystemDescription* zel_system_description();
int zel_is_windows95();
