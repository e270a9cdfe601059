// The flags of the machine's network interfaces as /sys/class/net shows
// them. Internal to the platform layer.
#pragma once
#include <cstdio>

constexpr unsigned kIffUp = 0x1;
constexpr unsigned kIffLoopback = 0x8;

// The flags of interface `name`; false when they cannot be read.
inline bool read_interface_flags(const char* name, unsigned* flags) {
  char path[512];
  snprintf(path, sizeof path, "/sys/class/net/%s/flags", name);
  FILE* file = fopen(path, "re");
  if (file == nullptr) return false;
  const bool read = fscanf(file, "%x", flags) == 1;
  fclose(file);
  return read;
}
