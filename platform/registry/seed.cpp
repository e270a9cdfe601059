// The first contents of a new registry store: the machine's network
// settings where Windows keeps them, and the services the machine provides.
#include <arpa/inet.h>
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../net/interfaces.h"
#include "platform/registry.h"
#include "platform/services.h"

namespace {

constexpr char kTcpipLinkage[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Linkage";
constexpr char kNetbiosLinkage[] = "SYSTEM\\CurrentControlSet\\Services\\NetBIOS\\Linkage";
constexpr char kAdapterFormat[] = "SYSTEM\\CurrentControlSet\\Services\\%s\\Parameters\\Tcpip";
constexpr const char* kProvidedServices[] = {"LanmanWorkstation", "LanmanServer", "SimpTCP",
                                             "LmHosts"};
constexpr unsigned kRouteGatewayFlag = 0x2;  // RTF_GATEWAY
constexpr size_t kInterfaceMax = 64;
constexpr char kRouteFile[] = "/proc/net/route";

std::string g_route_file = kRouteFile;

// The interface and gateway of the default route (destination and mask
// 0: a route to 0.0.0.0/1 is none) in the routing table; the gateway is
// empty when the route has none. False without a default route.
bool default_route(std::string* interface, std::string* gateway) {
  FILE* file = fopen(g_route_file.c_str(), "re");
  if (file == nullptr) return false;
  char line[512];
  bool found = false;
  if (fgets(line, sizeof line, file) != nullptr) {  // the heading
    while (!found && fgets(line, sizeof line, file) != nullptr) {
      char name[kInterfaceMax];
      unsigned destination = 0;
      unsigned via = 0;
      unsigned flags = 0;
      unsigned mask = 0;
      // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
      if (sscanf(line, "%63s %x %x %x %*s %*s %*s %x", name, &destination, &via, &flags, &mask) !=
          5) {
        continue;
      }
      if (destination != 0 || mask != 0) continue;
      found = true;
      *interface = name;
      gateway->clear();
      if ((flags & kRouteGatewayFlag) != 0 && via != 0) {
        // The file holds the address as the host reads the network-order word.
        in_addr address{};
        address.s_addr = via;
        char dotted[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &address, dotted, sizeof dotted) != nullptr) *gateway = dotted;
      }
    }
  }
  fclose(file);
  return found;
}

// The first non-loopback interface of /sys/class/net in name order.
bool first_interface(std::string* interface) {
  DIR* directory = opendir("/sys/class/net");
  if (directory == nullptr) return false;
  interface->clear();
  while (const dirent* entry = readdir(directory)) {
    if (entry->d_name[0] == '.' || strlen(entry->d_name) >= kInterfaceMax) continue;
    unsigned flags = 0;
    if (!read_interface_flags(entry->d_name, &flags)) continue;
    if ((flags & kIffLoopback) != 0) continue;
    if (interface->empty() || *interface > entry->d_name) *interface = entry->d_name;
  }
  closedir(directory);
  return !interface->empty();
}

// Stores `text` as a REG_MULTI_SZ of one entry (an empty text: no entry).
void set_multi_text(const char* key_name, const char* value, const std::string& text) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_name, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  std::string data = text;
  data.push_back('\0');
  if (!text.empty()) data.push_back('\0');
  RegSetValueExA(key, value, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                 static_cast<DWORD>(data.size()));
  RegCloseKey(key);
}

void seed_network() {
  std::string adapter;
  std::string gateway;
  if (!default_route(&adapter, &gateway) && !first_interface(&adapter)) return;
  set_multi_text(kTcpipLinkage, "Bind", "\\Device\\" + adapter);
  char key_name[256];
  snprintf(key_name, sizeof key_name, kAdapterFormat, adapter.c_str());
  set_multi_text(key_name, "DefaultGateway", gateway);
}

// One binding, enabled (the flag byte 1) on LAN adapter 0.
void seed_netbios() {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kNetbiosLinkage, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  const BYTE lana_map[2] = {1, 0};
  RegSetValueExA(key, "LanaMap", 0, REG_BINARY, lana_map, sizeof lana_map);
  RegCloseKey(key);
}

}  // namespace

void win_registry_seed_new_store() {
  seed_network();
  seed_netbios();
  for (const char* name : kProvidedServices) win_service_record_provided(name);
}

void win_registry_seed_set_route_file(const char* path) {
  g_route_file = path != nullptr ? path : kRouteFile;
}
