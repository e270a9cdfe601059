// Portmapper detection and the registry port map: finds out once whether a
// real portmapper owns port 111 here, and sends each registration, removal
// and look-up to it or to the shared volatile registry key.
#include "files/portmap.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <rpc/pmap_clnt.h>
#include <rpc/rpc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/hostname.h"
#include "foundation/print.h"
#include "foundation/strutil.h"
#include "foundation/xarray.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/sync.h"
#include "platform/winsock.h"

namespace {

// The sockets error word is errno here, so address-in-use reads as
// EADDRINUSE where Windows gives 10048.
constexpr int kAddressInUse = EADDRINUSE;

// Rights on the port-map key for every local user: look entries up and add
// new ones. Each entry is a key of its own, owned by the process's user, in
// which the others may only read: so only its owner (or root) can change or
// remove a mapping, whoever calls the registry.
constexpr DWORD kSharedMapRights = KEY_QUERY_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS;
constexpr DWORD kSharedEntryRights = KEY_QUERY_VALUE;
constexpr const char* kVendorKey = "Software\\KVX";  // the port map's parent

int g_usable = -1;  // -1 until the first test
char g_host_name[PM_HOST_NAME_BYTES];
bool g_host_name_read = false;

struct RegRow {
  int32_t marker;
  int32_t values[4];
};
static_assert(sizeof(RegRow) == PM_REGLIST_ROW_WORDS * sizeof(int32_t));
RegRow* g_reglist = nullptr;
constexpr int32_t kListGrowth = 8;  // rows added at a time
int32_t g_reglist_settings[2];

// ---- Small socket helpers ----

sockaddr_in ipv4_address(uint32_t network_address, uint16_t port) {
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = network_address;
  return address;
}

bool bind_to(int socket_descriptor, const sockaddr_in& address) {
  return bind(socket_descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// The first IPv4 address of `host` (network order) into `out`.
bool first_address(const hostent* host, uint32_t* out) {
  if (host == nullptr || host->h_addrtype != AF_INET ||
      host->h_length != static_cast<int>(sizeof(uint32_t)) || host->h_addr_list == nullptr ||
      host->h_addr_list[0] == nullptr) {
    return false;
  }
  memcpy(out, host->h_addr_list[0], sizeof *out);
  return true;
}

// The local computer's first address: the cached name as it is, else in
// lower case (resolvers on some machines know only that form).
bool local_host_address(uint32_t* out) {
  const char* name = pm_get_local_host_name();
  if (first_address(zel_gethostbyname(name), out)) return true;
  for (char* at = g_host_name; *at != '\0'; ++at) *at = static_cast<char>(zel_tolower(*at));
  return first_address(zel_gethostbyname(g_host_name), out);
}

// Binds the test socket to `address` on a reserved port. A user without the
// right to reserved ports still gets an ordinary one, since a portmapper
// takes either from a local caller.
bool bind_test_socket(int socket_descriptor, sockaddr_in* address) {
  if (bindresvport(socket_descriptor, address) == 0) return true;
  if (errno != EACCES && errno != EPERM) return false;
  address->sin_port = 0;
  return bind_to(socket_descriptor, *address);
}

uint16_t bound_port(int socket_descriptor) {
  sockaddr_in address = {};
  socklen_t size = sizeof address;
  if (getsockname(socket_descriptor, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
  return ntohs(address.sin_port);
}

// Steps 5 to 7 of the portmapper test on a socket bound at `address`.
int probe_portmapper(sockaddr_in address, uint16_t our_port) {
  if (!pmap_set(PM_TEST_PROGRAM, PM_TEST_VERSION, PM_PROTOCOL_TCP, our_port)) {
    zel_fprintf(stderr, "pmap_set failed, error = %d\n", WSAGetLastError());
    return 0;
  }
  address.sin_port = 0;
  const uint16_t found = pmap_getport(&address, PM_TEST_PROGRAM, PM_TEST_VERSION, PM_PROTOCOL_TCP);
  if (found == 0) {
    zel_fprintf(stderr, "pmap_getport returned 0, error = %d\n", WSAGetLastError());
    // The registration was accepted: it must not outlive the test.
    pmap_unset(PM_TEST_PROGRAM, PM_TEST_VERSION);
    return 0;
  }
  int answer = 1;
  if (found != our_port) {
    zel_fprintf(stderr, "pm_is_portmapper_a_portmapper: pmap_getport returned %d, our_port = %d\n",
                static_cast<int>(found), static_cast<int>(our_port));
    answer = 0;
  }
  if (!pmap_unset(PM_TEST_PROGRAM, PM_TEST_VERSION)) {
    zel_fprintf(stderr, "pm_is_portmapper_a_portmapper: pmap_unset failed, error = %d\n",
                WSAGetLastError());
    return 0;
  }
  const uint16_t left = pmap_getport(&address, PM_TEST_PROGRAM, PM_TEST_VERSION, PM_PROTOCOL_TCP);
  if (left != 0) {
    zel_fprintf(stderr, "last pmap_getport returned %d\n", static_cast<int>(left));
    return 0;
  }
  return answer;
}

// ---- The registry port map ----

// Holds the port-map mutex for one registry operation, when it can be had.
class PortmapLock {
 public:
  PortmapLock() : mutex_(CreateMutexA(nullptr, FALSE, PM_PORTMAP_MUTEX)) {
    if (mutex_ == nullptr) return;
    const DWORD waited = WaitForSingleObject(mutex_, INFINITE);
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED_0;
  }
  ~PortmapLock() {
    if (held_) ReleaseMutex(mutex_);
    if (mutex_ != nullptr) CloseHandle(mutex_);
  }
  PortmapLock(const PortmapLock&) = delete;
  PortmapLock& operator=(const PortmapLock&) = delete;
  bool held() const { return held_; }

 private:
  HANDLE mutex_;
  bool held_ = false;
};

void entry_name(int32_t program, int32_t version, char* out, size_t size) {
  snprintf(out, size, PM_ENTRY_FORMAT, static_cast<int>(program), static_cast<int>(version));
}

RegKeySecurity others_may(DWORD rights_of_others) {
  RegKeySecurity security = {};
  security.entry_count = 1;
  security.entries[0] = {REG_ANY_LOCAL_USER, rights_of_others};
  return security;
}

void apply_security(HKEY key, DWORD rights_of_others) {
  const RegKeySecurity security = others_may(rights_of_others);
  RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &security);
}

// The vendor key is kept across restarts; only the port map below it is
// volatile (a volatile parent would make every later key below it volatile).
bool make_vendor_key() {
  HKEY vendor = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kVendorKey, 0, KEY_QUERY_VALUE, &vendor) == ERROR_SUCCESS) {
    RegCloseKey(vendor);
    return true;
  }
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kVendorKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_CREATE_SUB_KEY, nullptr, &vendor, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(vendor);
  return true;
}

LONG open_map_error(DWORD access, HKEY* out) {
  return RegOpenKeyExA(HKEY_LOCAL_MACHINE, PM_PORTMAP_KEY, 0, access, out);
}

bool open_map(DWORD access, HKEY* out) { return open_map_error(access, out) == ERROR_SUCCESS; }

// Creates or opens the port-map key. Its maker (or root) opens it with full
// access and sets the rights of the others, who open it with those rights.
bool open_map_for_adding(HKEY* out) {
  LONG error = open_map_error(KEY_ALL_ACCESS, out);
  if (error == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) {
    if (!make_vendor_key()) return false;
    error = RegCreateKeyExA(HKEY_LOCAL_MACHINE, PM_PORTMAP_KEY, 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, out, nullptr);
  }
  // Another user's key (perhaps made a moment ago by a second process).
  if (error == static_cast<LONG>(ERROR_ACCESS_DENIED)) return open_map(kSharedMapRights, out);
  if (error != ERROR_SUCCESS) return false;
  apply_security(*out, kSharedMapRights);
  return true;
}

// Runs `action(map, name)` under the port-map lock, on the map (made when
// `adding`, else opened for look-ups) and the entry name of program and
// version; 0 when there is no map to open. A change (`changing`) without
// the lock fails rather than race another process's test-and-set.
template <typename Action>
auto on_entry(bool adding, bool changing, int32_t program, int32_t version, Action action) {
  decltype(action(HKEY{}, "")) result = 0;
  HKEY map = nullptr;
  if (!(adding ? open_map_for_adding(&map) : open_map(KEY_QUERY_VALUE, &map))) return result;
  char name[64];
  entry_name(program, version, name, sizeof name);
  {
    PortmapLock lock;
    if (lock.held() || !changing) result = action(map, name);
  }
  RegCloseKey(map);
  return result;
}

// The port stored in an entry key, 0 for none.
uint16_t stored_port(HKEY entry) {
  DWORD type = 0;
  DWORD port = 0;
  DWORD size = sizeof port;
  if (RegQueryValueExA(entry, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(&port), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof port) {
    return 0;
  }
  return static_cast<uint16_t>(port);
}

}  // namespace

// ---- Detection ----

int pm_is_portmapper_ready() { return 0; }

int pm_is_portmapper_port_busy() {
  zel_socket_startup();
  const int probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (probe < 0) {
    zel_fprintf(stderr, "pm_is_portmapper_port_busy: socket() failed, error = %d\n",
                WSAGetLastError());
    return 0;
  }
  int busy = 0;
  if (!bind_to(probe, ipv4_address(htonl(INADDR_ANY), PM_PORTMAPPER_PORT))) {
    busy = 1;
    const int error = WSAGetLastError();
    if (error != kAddressInUse) {
      zel_fprintf(stderr, "pm_is_portmapper_port_busy: bind failed, error = %d\n", error);
    }
  }
  close(probe);
  return busy;
}

int pm_is_portmapper_a_portmapper() {
  zel_socket_startup();
  if (!pm_is_portmapper_port_busy()) return 0;
  const int test_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (test_socket < 0) {
    zel_fprintf(stderr, "pm_is_portmapper_a_portmapper: could not create socket\n");
    return 0;
  }
  // Without an address of its own the test has nothing to register at:
  // that counts as a failed bind.
  uint32_t host_address = 0;
  sockaddr_in address = {};
  bool bound = local_host_address(&host_address);
  if (bound) {
    address = ipv4_address(host_address, 0);
    bound = bind_test_socket(test_socket, &address);
  }
  if (!bound) {
    zel_fprintf(stderr, "pm_is_portmapper_a_portmapper: bind() failed\n");
    close(test_socket);
    return 0;
  }
  const int answer = probe_portmapper(address, bound_port(test_socket));
  close(test_socket);
  return answer;
}

int pm_portmapper_usable() {
  if (g_usable < 0) g_usable = pm_is_portmapper_port_busy() && pm_is_portmapper_a_portmapper() ? 1 : 0;
  return g_usable;
}

// ---- Dispatchers ----

int pm_set_mapping(int32_t program, int32_t version, int32_t protocol, uint16_t port) {
  if (pm_portmapper_usable()) return pmap_set(program, version, protocol, port) ? 1 : 0;
  return WIN32_portmap_set(program, version, protocol, port);
}

void pm_unset_mapping(int32_t program, int32_t version) {
  if (pm_portmapper_usable()) {
    pmap_unset(program, version);
  } else {
    WIN32_portmap_unset(program, version);
  }
}

uint16_t pm_get_mapped_port(const sockaddr_in* address, int32_t program, int32_t version,
                            int32_t protocol) {
  if (address == nullptr) return 0;
  if (pm_is_local_address(address) && !pm_portmapper_usable()) {
    return WIN32_portmap_getport(program, version, protocol);
  }
  sockaddr_in server = *address;  // the library writes the portmapper's port into it
  return pmap_getport(&server, program, version, protocol);
}

int pm_is_local_address(const sockaddr_in* address) {
  if (address == nullptr) return 0;
  if (address->sin_addr.s_addr == htonl(INADDR_LOOPBACK)) return 1;
  sockaddr_in mine = {};
  get_myaddress(&mine);
  return address->sin_addr.s_addr == mine.sin_addr.s_addr ? 1 : 0;
}

// Only a portmapper's own reply counts: a port, or its word that the
// program is not registered. A timeout or an unreachable host leaves the
// status at a portmapper failure, and so does a look-up that never left
// this machine.
int pm_portmapper_answers(const char* host) {
  if (host == nullptr) return 0;
  uint32_t host_address = 0;
  if (!first_address(zel_gethostbyname(host), &host_address)) return 0;
  const sockaddr_in address = ipv4_address(host_address, 0);
  rpc_createerr.cf_stat = RPC_PMAPFAILURE;
  if (pm_get_mapped_port(&address, PM_PORTMAPPER_PROGRAM, PM_PORTMAPPER_VERSION, PM_PROTOCOL_UDP) != 0) {
    return 1;
  }
  return rpc_createerr.cf_stat == RPC_PROGNOTREGISTERED ? 1 : 0;
}

// ---- The registry port map ----

int WIN32_portmap_set(int32_t program, int32_t version, int32_t protocol, uint16_t port) {
  (void)protocol;  // one entry serves every protocol
  return on_entry(true, true, program, version, [port](HKEY map, const char* name) {
    int written = 0;
    HKEY entry = nullptr;
    // The entry is made with its own rights at once: under the map's looser
    // ones another user could put a subkey in it and so block its removal.
    RegKeySecurity entry_security = others_may(kSharedEntryRights);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, &entry_security, 0};
    if (RegCreateKeyExA(map, name, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, &attributes,
                        &entry, nullptr) == ERROR_SUCCESS) {
      // An entry key without a port is one whose maker stopped half-way:
      // it is still that user's to fill.
      if (stored_port(entry) == 0) {
        const DWORD value = port;
        written = RegSetValueExA(entry, nullptr, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                 sizeof value) == ERROR_SUCCESS;
      }
      RegCloseKey(entry);
    }
    return written;
  });
}

int WIN32_portmap_unset(int32_t program, int32_t version) {
  return on_entry(false, true, program, version, [](HKEY map, const char* name) {
    // The registry grants the removal to the entry's owner and root only.
    return RegDeleteKeyA(map, name) == ERROR_SUCCESS ? 1 : 0;
  });
}

uint16_t WIN32_portmap_getport(int32_t program, int32_t version, int32_t protocol) {
  (void)protocol;
  return on_entry(false, false, program, version, [](HKEY map, const char* name) {
    uint16_t port = 0;
    HKEY entry = nullptr;
    if (RegOpenKeyExA(map, name, 0, KEY_QUERY_VALUE, &entry) == ERROR_SUCCESS) {
      port = stored_port(entry);
      RegCloseKey(entry);
    }
    return port;
  });
}

// ---- Host name and the registration list ----

const char* pm_get_local_host_name() {
  if (!g_host_name_read) {
    g_host_name_read = true;
    if (!zel_get_computer_name(g_host_name, PM_HOST_NAME_BYTES)) g_host_name[0] = '\0';
  }
  return g_host_name;
}

int pm_reglist_init(int32_t first, int32_t second) {
  g_reglist_settings[0] = first;
  g_reglist_settings[1] = second;
  if (g_reglist == nullptr) {
    g_reglist = static_cast<RegRow*>(xar_alloc(0, sizeof(RegRow), kListGrowth));
  }
  return 1;
}

int pm_reglist_add(int32_t a, int32_t b, int32_t c, int32_t d) {
  const RegRow row = {-1, {a, b, c, d}};
  xar_alloc_or_append(&g_reglist, 1, sizeof(RegRow), kListGrowth, &row);
  return 1;
}

int pm_reglist_check_a() { return 1; }
int pm_reglist_check_b() { return 1; }

const int32_t* pm_reglist_rows(int* rows) {
  if (rows != nullptr) *rows = g_reglist != nullptr ? XAR_COUNT(&g_reglist) : 0;
  return g_reglist != nullptr ? &g_reglist->marker : nullptr;
}

void pm_reset() {
  g_usable = -1;
  g_host_name_read = false;
  g_host_name[0] = '\0';
  if (g_reglist != nullptr) XAR_FREE(&g_reglist);
  g_reglist = nullptr;
}
