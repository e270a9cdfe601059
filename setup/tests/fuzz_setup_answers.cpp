// libFuzzer target of the console menus' answer parser and the key-line
// matcher. The input's first byte picks the menu (item count, one or
// several answers, defaults); the rest is split at the first newline into
// an answer and a key, and the remainder is a line of a configuration file.
// Accepted numbers must lie within the menu, and a key line's value must be
// a stripped tail of the stripped line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/xarray.h"
#include "setup/zsfile.h"
#include "setup/zstxt.h"

namespace {

std::string stripped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\t') out.push_back(c);
  }
  return out;
}

void check_answer(uint8_t shape, const std::string& answer) {
  const int items = shape % 12;
  const int many = (shape >> 4) & 1;
  int* defaults = nullptr;
  if (shape & 0x80) {
    int one = items > 0 ? 1 : 0;
    if (one) xar_alloc_or_append(&defaults, 1, sizeof(int), 4, &one);
  }
  int* numbers = nullptr;
  int message = -1;
  const int ok = zs_txt_parse_answer(answer.c_str(), items, many, &defaults, &numbers, &message);
  if (ok) {
    const int32_t n = XAR_COUNT(&numbers);
    if (!many && n > 1) abort();
    for (int32_t i = 0; i < n; i++) {
      if (numbers[i] < 1 || numbers[i] > items) abort();
    }
    if (message != 0) abort();
  } else if (message != 0 && message != 10050 && message != 10051 && message != 10052) {
    abort();
  }
  char text[256];
  zs_txt_numbers_text(&numbers, text, sizeof text);
  XAR_FREE(&numbers);
  XAR_FREE(&defaults);
}

void check_keyline(const std::string& key, const std::string& line) {
  const int match = zs_keyline_matches(line.c_str(), key.c_str());
  const std::string k = stripped(key);
  const std::string l = stripped(line);
  if (match && (k.empty() || l.size() < k.size())) abort();
  if (!match) return;
  char value[ZS_PATH_SIZE];
  zs_keyline_value(line.c_str(), key.c_str(), value, sizeof value);
  const std::string tail = l.substr(k.size());
  if (tail.compare(0, strlen(value), value) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Texts end at their first NUL, as the callers' texts do.
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  rest = rest.substr(0, rest.find('\0'));
  const size_t first = rest.find('\n');
  const std::string answer = rest.substr(0, first);
  std::string key;
  std::string line;
  if (first != std::string::npos) {
    const std::string after = rest.substr(first + 1);
    const size_t second = after.find('\n');
    key = after.substr(0, second);
    line = second != std::string::npos ? after.substr(second + 1) : "";
  }
  check_answer(data[0], answer);
  check_keyline(key, line);
  return 0;
}
