// reg_writer: a second process for the registry and mutex tests; it uses the
// store and the mutexes of the platform root it inherits. The first argument
// names what it does:
//   set KEY [NAME TYPE HEX]...  makes HKLM\KEY and sets each value (HEX: the
//                               bytes in hexadecimal, "-" for none)
//   many KEY PREFIX COUNT       sets COUNT REG_DWORD values PREFIX0... to 0...,
//                               one call each
//   big KEY MB                  sets the value "big" to MB megabytes, again
//                               and again (each time filled with the round's
//                               number), printing "round N" before each
//   mutex NAME MS [keep]        takes the named mutex, prints "locked", sleeps
//                               MS milliseconds, then releases it and exits
//                               ("keep": exits without releasing it)
// It exits 0 when done, 2 on a wrong call, 3 when a call fails.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/sync.h"

namespace {

bool parse_hex(const char* text, std::vector<BYTE>* out) {
  out->clear();
  if (strcmp(text, "-") == 0) return true;
  const size_t length = strlen(text);
  if (length % 2 != 0) return false;
  for (size_t i = 0; i < length; i += 2) {
    char pair[3] = {text[i], text[i + 1], '\0'};
    char* end = nullptr;
    out->push_back(static_cast<BYTE>(strtoul(pair, &end, 16)));
    if (*end != '\0') return false;
  }
  return true;
}

HKEY create_key(const char* name) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, &key, &disposition) != ERROR_SUCCESS) {
    return nullptr;
  }
  return key;
}

int set_values(int argc, char** argv) {
  if (argc < 3 || (argc - 3) % 3 != 0) return 2;
  HKEY key = create_key(argv[2]);
  if (key == nullptr) return 3;
  for (int i = 3; i < argc; i += 3) {
    std::vector<BYTE> data;
    if (!parse_hex(argv[i + 2], &data)) return 2;
    const auto type = static_cast<DWORD>(strtoul(argv[i + 1], nullptr, 10));
    if (RegSetValueExA(key, argv[i], 0, type, data.data(), static_cast<DWORD>(data.size())) !=
        ERROR_SUCCESS) {
      return 3;
    }
  }
  return RegCloseKey(key) == ERROR_SUCCESS ? 0 : 3;
}

int set_many(int argc, char** argv) {
  if (argc != 5) return 2;
  HKEY key = create_key(argv[2]);
  if (key == nullptr) return 3;
  const int count = atoi(argv[4]);
  for (int i = 0; i < count; ++i) {
    const std::string name = argv[3] + std::to_string(i);
    const DWORD value = static_cast<DWORD>(i);
    if (RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value) != ERROR_SUCCESS) {
      return 3;
    }
  }
  return RegCloseKey(key) == ERROR_SUCCESS ? 0 : 3;
}

int set_big(int argc, char** argv) {
  if (argc != 4) return 2;
  HKEY key = create_key(argv[2]);
  if (key == nullptr) return 3;
  std::vector<BYTE> data(static_cast<size_t>(atoi(argv[3])) << 20);
  for (int round = 1;; ++round) {
    memset(data.data(), round & 0xFF, data.size());
    printf("round %d\n", round);
    fflush(stdout);
    if (RegSetValueExA(key, "big", 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size())) !=
        ERROR_SUCCESS) {
      return 3;
    }
  }
}

int hold_mutex(int argc, char** argv) {
  if (argc != 4 && argc != 5) return 2;
  HANDLE mutex = CreateMutexA(nullptr, 0, argv[2]);
  if (mutex == nullptr) return 3;
  const DWORD got = WaitForSingleObject(mutex, INFINITE);
  if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED_0) return 3;
  printf("locked\n");
  fflush(stdout);
  usleep(static_cast<useconds_t>(atoi(argv[3])) * 1000);
  if (argc == 5) _exit(0);  // without releasing: the mutex is abandoned
  return ReleaseMutex(mutex) ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string what = argv[1];
  if (what == "set") return set_values(argc, argv);
  if (what == "many") return set_many(argc, argv);
  if (what == "big") return set_big(argc, argv);
  if (what == "mutex") return hold_mutex(argc, argv);
  return 2;
}
