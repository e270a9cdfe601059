// Host and user names: the computer name (narrow, wide, cached), host entries
// through a one-entry cache, the one-time start of Windows Sockets, the user
// name with its fallbacks, and the environment setter.
#include "files/hostname.h"

#include <sys/socket.h>

#include <cstring>
#include <vector>

#include "files/ntstub.h"
#include "foundation/diag.h"
#include "foundation/print.h"
#include "foundation/strutil.h"
#include "foundation/wstring.h"
#include "platform/winsock.h"

namespace {

// The debug level that traces the host cache.
constexpr int32_t HOST_TRACE_LEVEL = 3985241;
constexpr WORD SOCKETS_VERSION = WIN_MAKEWORD(1, 1);

ZelWchar s_computer_name[ZEL_COMPUTER_NAME_UNITS];
hostent* s_host_cache = nullptr;
hostent* s_own_host = nullptr;
int s_sockets_started = 0;
ZelWchar s_user_name[ZEL_USER_NAME_UNITS];
ZelWchar s_user_upper[ZEL_USER_NAME_UNITS];
ZelWchar s_user_previous[ZEL_USER_NAME_UNITS];
ZelUserNameSource s_user_source = nullptr;

bool host_trace() { return zel_get_debug_level() == HOST_TRACE_LEVEL; }

// Copies a wide name into a user-name buffer, cut to the characters it holds.
void store_user_name(ZelWchar* destination, const ZelWchar* name) {
  int32_t i = 0;
  for (; i < ZEL_USER_NAME_UNITS - 1 && name[i] != 0; i++) destination[i] = name[i];
  destination[i] = 0;
}

// The first environment value of the user-name variables, else "nobody".
const char* environment_user_name() {
  static const char* const variables[] = {"USER", "user", "USERNAME"};
  for (const char* variable : variables) {
    const char* value = win_getenv(variable);
    if (value != nullptr) return value;
  }
  return "nobody";
}

}  // namespace

int zel_get_computer_name(char* buffer, int size) { return nt_get_computer_name(buffer, size); }

int zel_get_computer_name_ws(ZelWchar* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  char narrow[ZEL_COMPUTER_NAME_UNITS];
  const int ask = size < ZEL_COMPUTER_NAME_UNITS ? size : ZEL_COMPUTER_NAME_UNITS;
  if (!zel_get_computer_name(narrow, ask)) {
    buffer[0] = 0;
    return 0;
  }
  // The name has fewer than `ask` bytes, so its wide form fits the buffer.
  strtows(buffer, narrow);
  return 1;
}

const ZelWchar* zel_computer_name_ws() {
  if (s_computer_name[0] == 0) zel_get_computer_name_ws(s_computer_name, ZEL_COMPUTER_NAME_UNITS);
  return s_computer_name;
}

int zel_is_computer_name_ws(const ZelWchar* name) {
  if (name == nullptr) return 0;
  return zel_wstrcmp(name, zel_computer_name_ws()) == 0 ? 1 : 0;
}

hostent* zel_gethostbyname(const char* name) {
  const bool trace = host_trace();
  if (trace) zel_printf("zel_gethostbyname( %s ): ", name);
  // Only the official name is compared: an alias asks the resolver again.
  if (s_host_cache != nullptr && s_host_cache->h_name != nullptr &&
      zel_stricmp(s_host_cache->h_name, name) == 0) {
    if (trace) zel_printf("cache HIT\n");
    return s_host_cache;
  }
  zel_socket_startup();
  s_host_cache = gethostbyname(name);
  if (trace) zel_printf("cache MISS\n");
  return s_host_cache;
}

uint32_t zel_get_own_host_addr() {
  char name[ZEL_COMPUTER_NAME_UNITS];
  if (!zel_get_computer_name(name, sizeof name)) return 0;
  s_own_host = zel_gethostbyname(name);
  if (s_own_host == nullptr || s_own_host->h_addrtype != AF_INET ||
      s_own_host->h_length != static_cast<int>(sizeof(uint32_t)) ||
      s_own_host->h_addr_list == nullptr || s_own_host->h_addr_list[0] == nullptr) {
    return 0;
  }
  uint32_t address;  // stays in network byte order
  memcpy(&address, s_own_host->h_addr_list[0], sizeof address);
  return address;
}

int zel_socket_startup() {
  if (s_sockets_started) return 1;
  s_sockets_started = 1;
  WSADATA data;
  if (WSAStartup(SOCKETS_VERSION, &data) != 0) {
    zel_fprintf(stderr, "Failed to startup socket communications\n");
    zel_fprintf(stderr, "WSA ERROR = %d\n", WSAGetLastError());
    zel_exit(1);
  }
  return 1;
}

int zel_socket_cleanup() { return 1; }

char* zel_get_system_user_name(char* buffer) {
  DWORD size = ZEL_SYSTEM_USER_NAME_ASK;
  const ZelUserNameSource source = s_user_source != nullptr ? s_user_source : GetUserNameA;
  if (!source(buffer, &size)) buffer[0] = '\0';
  return buffer;
}

const ZelWchar* zel_get_user_name() {
  if (s_user_name[0] != 0) return s_user_name;
  char system_name[ZEL_USER_NAME_UNITS];
  const char* name = zel_get_system_user_name(system_name);
  if (name[0] == '\0') name = environment_user_name();
  // Converted whole, then cut, so that no multibyte character is split.
  std::vector<ZelWchar> wide(strlen(name) + 1);
  strtows(wide.data(), name);
  store_user_name(s_user_name, wide.data());
  return s_user_name;
}

const ZelWchar* zel_get_user_name_upper() {
  return zel_wstr_toupper(zel_get_user_name(), s_user_upper);
}

const ZelWchar* zel_set_user_name(const ZelWchar* name) {
  store_user_name(s_user_previous, s_user_name);
  if (name != nullptr) store_user_name(s_user_name, name);
  return s_user_previous;
}

int zel_putenv(const char* assignment) { return win_putenv(assignment); }

int zel_hostname_const_one() { return 1; }
int zel_hostname_const_minus_one() { return -1; }
int zel_hostname_const_zero() { return 0; }

void zel_hostname_reset() {
  s_computer_name[0] = 0;
  s_host_cache = nullptr;
  s_own_host = nullptr;
  s_user_name[0] = 0;
  s_user_upper[0] = 0;
  s_user_previous[0] = 0;
}

void zel_hostname_set_user_source(ZelUserNameSource source) { s_user_source = source; }
