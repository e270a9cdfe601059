// The start-up check of TCP/IP and Windows networking: host and computer
// names, the host's address, the networking services and the adapter's
// registry settings, kept as flag bits for later queries.
#include "files/netcheck.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "files/sysnames.h"
#include "files/winreg.h"
#include "platform/winsock.h"

namespace {

constexpr const char* kTcpipLinkage = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Linkage";
constexpr const char* kAdapterFormat = "SYSTEM\\CurrentControlSet\\Services\\%s\\Parameters\\Tcpip";
constexpr const char* kNetbiosLinkage = "SYSTEM\\CurrentControlSet\\Services\\NetBIOS\\Linkage";
// Names are asked with room to spare and cut to the check's buffers.
constexpr int kNameAsk = 256;

int32_t g_flags = 0;

int system_host_name(char* buffer, int size) {
  return gethostname(buffer, static_cast<size_t>(size)) == 0 ? 1 : 0;
}

int system_computer_name(char* buffer, int size) {
  DWORD length = static_cast<DWORD>(size);
  return GetComputerNameA(buffer, &length) ? 1 : 0;
}

ZelNetNameSource g_host_source = system_host_name;
ZelNetNameSource g_computer_source = system_computer_name;

// Copies at most size - 1 characters of `text` and a terminator.
void cut_copy(char* out, size_t size, const char* text) {
  const size_t length = strnlen(text, size - 1);
  memcpy(out, text, length);
  out[length] = '\0';
}

// A name read into a check buffer: at most its first 31 characters.
int read_name(ZelNetNameSource source, char* out) {
  char name[kNameAsk] = "";
  if (!source(name, sizeof name)) return 0;
  name[sizeof name - 1] = '\0';
  cut_copy(out, ZEL_NET_NAME_SIZE, name);
  return 1;
}

void lower_in_place(char* text) {
  for (; *text != '\0'; text++) *text = static_cast<char>(tolower(static_cast<unsigned char>(*text)));
}

// Whether the host name was read: its address is looked at even when the
// computer name is missing.
bool check_names(char* host) {
  char computer[ZEL_NET_NAME_SIZE] = "";
  if (!read_name(g_host_source, host)) {
    g_flags |= ZEL_NET_NO_NAME;
    return false;
  }
  if (!read_name(g_computer_source, computer)) {
    g_flags |= ZEL_NET_NO_NAME;
    return true;
  }
  char* dot = strchr(host, '.');
  if (dot != nullptr) *dot = '\0';
  lower_in_place(host);
  lower_in_place(computer);
  if (strcmp(host, computer) != 0) {
    g_flags |= ZEL_NET_NAME_DIFFERS;
    return true;
  }
  for (const char* c = host; *c != '\0'; c++) {
    if (!isalnum(static_cast<unsigned char>(*c)) && *c != '-') g_flags |= ZEL_NET_NAME_BAD_CHAR;
  }
  return true;
}

int system_resolve(const char* name, uint32_t* address) {
  const hostent* entry = gethostbyname(name);
  if (entry == nullptr || entry->h_addrtype != AF_INET || entry->h_addr_list == nullptr ||
      entry->h_addr_list[0] == nullptr) {
    return 0;
  }
  memcpy(address, entry->h_addr_list[0], sizeof *address);
  return 1;
}

ZelNetResolver g_resolver = system_resolve;

// A first address that prints as zeros only ("0.0.0.0": three characters
// more than its '0's) is no usable address.
void check_address(const char* host) {
  in_addr address{};
  char dotted[INET_ADDRSTRLEN] = "";
  if (!g_resolver(host, &address.s_addr) ||
      inet_ntop(AF_INET, &address, dotted, sizeof dotted) == nullptr) {
    g_flags |= ZEL_NET_NO_ADDRESS;
    return;
  }
  size_t zeros = 0;
  for (const char* c = dotted; *c != '\0'; c++) zeros += *c == '0';
  if (strlen(dotted) == zeros + 3) g_flags |= ZEL_NET_NO_ADDRESS;
}

void check_services() {
  if (!WIN32_is_service_running("LanmanWorkstation")) g_flags |= ZEL_NET_LANMAN_STOPPED;
  if (!WIN32_is_service_running("LanmanServer")) g_flags |= ZEL_NET_LANMAN_STOPPED;
  if (!WIN32_is_service_running("SimpTCP")) g_flags |= ZEL_NET_TCP_SERVICES;
  if (!WIN32_is_service_running("LmHosts")) g_flags |= ZEL_NET_TCP_SERVICES;
}

// The adapter of the TCP/IP binding ("\Device\<adapter>"), its gateway,
// and the NetBIOS binding map.
void check_adapter() {
  char value[WIN32_REGISTRY_VALUE_SIZE];
  if (!WIN32_read_registry(HKEY_LOCAL_MACHINE, kTcpipLinkage, "Bind", value)) return;
  char bind[ZEL_NET_NAME_SIZE];
  cut_copy(bind, sizeof bind, value);
  const char* first = strchr(bind, '\\');
  const char* second = first != nullptr ? strchr(first + 1, '\\') : nullptr;
  if (second != nullptr && second[1] != '\0') {
    char key[WIN32_REGISTRY_VALUE_SIZE];
    snprintf(key, sizeof key, kAdapterFormat, second + 1);
    if (WIN32_read_registry(HKEY_LOCAL_MACHINE, key, "DefaultGateway", value) && value[0] == '\0') {
      g_flags |= ZEL_NET_NO_GATEWAY;
    }
  }
  if (WIN32_read_registry(HKEY_LOCAL_MACHINE, kNetbiosLinkage, "LanaMap", value) &&
      static_cast<unsigned char>(value[0]) != 1) {
    g_flags |= ZEL_NET_LANA_MAP;
  }
}

}  // namespace

int zel_check_network_config() {
  g_flags = 0;
  WSADATA data;
  if (WSAStartup(WIN_MAKEWORD(1, 1), &data) != 0) return 0;
  char host[ZEL_NET_NAME_SIZE] = "";
  if (check_names(host)) check_address(host);
  if (!zel_is_windows95()) {
    check_services();
    check_adapter();
  }
  WSACleanup();
  return g_flags == 0 ? 1 : 0;
}

int zel_network_flags_set(int32_t bits) {
  if (bits == 0) {
    g_flags = 0;
  } else {
    g_flags |= bits;
  }
  return 1;
}

int zel_network_flags_test(int32_t mask) { return (g_flags & mask) == mask ? 1 : 0; }

void zel_network_set_name_sources(ZelNetNameSource host, ZelNetNameSource computer) {
  g_host_source = host != nullptr ? host : system_host_name;
  g_computer_source = computer != nullptr ? computer : system_computer_name;
}

void zel_network_set_resolver(ZelNetResolver resolver) {
  g_resolver = resolver != nullptr ? resolver : system_resolve;
}
