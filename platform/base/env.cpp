// The environment as Windows has it: names match regardless of case, and the
// store is the process environment itself, so that children inherit it.
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base.h"

namespace {

// Does the entry "NAME=value" carry `name`, ignoring case?
bool entry_has_name(const char* entry, const char* name, size_t length) {
  return strncasecmp(entry, name, length) == 0 && entry[length] == '=';
}

// The value of `name`: the entry spelled exactly as asked, else the first
// that matches regardless of case (an inherited environment may hold several).
const char* find_value(const char* name) {
  const size_t length = strlen(name);
  const char* found = nullptr;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; entry++) {
    if (!entry_has_name(*entry, name, length)) continue;
    if (strncmp(*entry, name, length) == 0) return *entry + length + 1;
    if (found == nullptr) found = *entry + length + 1;
  }
  return found;
}

// Removes every spelling of `name`.
void remove_all_spellings(const char* name) {
  const size_t length = strlen(name);
  std::vector<std::string> spellings;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; entry++) {
    if (entry_has_name(*entry, name, length)) spellings.emplace_back(*entry, length);
  }
  for (const std::string& spelling : spellings) unsetenv(spelling.c_str());
}

bool valid_name(const char* name) {
  return name != nullptr && name[0] != '\0' && strchr(name, '=') == nullptr;
}

// Sets `name` as given (NULL value: removes it). False when the C library refuses.
bool set_variable(const char* name, const char* value) {
  remove_all_spellings(name);
  return value == nullptr || setenv(name, value, 1) == 0;
}

}  // namespace

DWORD GetEnvironmentVariableA(const char* name, char* buffer, DWORD size) {
  if (name == nullptr) return 0;
  const char* value = find_value(name);
  if (value == nullptr) return 0;
  const size_t length = strlen(value);
  if (buffer == nullptr || length + 1 > size) return static_cast<DWORD>(length + 1);
  memcpy(buffer, value, length + 1);
  return static_cast<DWORD>(length);
}

BOOL SetEnvironmentVariableA(const char* name, const char* value) {
  if (!valid_name(name)) return 0;
  return set_variable(name, value) ? 1 : 0;
}

const char* win_getenv(const char* name) {
  if (name == nullptr) return nullptr;
  return find_value(name);
}

int win_putenv(const char* assignment) {
  const char* equals = assignment != nullptr ? strchr(assignment, '=') : nullptr;
  if (equals == nullptr || equals == assignment) return -1;
  const std::string name(assignment, static_cast<size_t>(equals - assignment));
  const char* value = equals + 1;
  return set_variable(name.c_str(), value[0] != '\0' ? value : nullptr) ? 0 : -1;
}
