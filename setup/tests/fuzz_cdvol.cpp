// libFuzzer target of the documentation-volume readers: the input is the
// text of a .vol file (its title line) and of a .siz file. The title must
// be "(unknown)" or a text that fits its field and holds no line end; the
// size must be what the leading decimal number says, never wrapped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "setup/zscdidx.h"
#include "setup/zsfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string line = text.substr(0, text.find('\0'));
  char title[ZS_PATH_SIZE + 16];
  memset(title, 'Z', sizeof title);
  zs_parse_voltitle(line.c_str(), title);
  const size_t n = strnlen(title, sizeof title);
  if (n >= ZS_PATH_SIZE) abort();
  if (strchr(title, '\n') != nullptr || strchr(title, '\r') != nullptr) abort();
  if (strcmp(title, "(unknown)") != 0 && line.find("title") == std::string::npos) abort();
  const int64_t volsize = zs_parse_volsize(line.c_str());
  const char* p = line.c_str();
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
  if (*p != '-' && volsize < 0) abort();
  return 0;
}
