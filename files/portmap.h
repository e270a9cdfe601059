// Portmapper detection and the registry port map: decides once per process
// whether a real portmapper answers on this machine and routes every
// registration, unregistration and look-up to it or to a volatile registry
// key that all local processes share.
#pragma once
#include <cstdint>

struct sockaddr_in;

// The portmapper's well-known port and its own program and version.
constexpr int PM_PORTMAPPER_PORT = 111;
constexpr int32_t PM_PORTMAPPER_PROGRAM = 100000;
constexpr int32_t PM_PORTMAPPER_VERSION = 2;
constexpr int32_t PM_PROTOCOL_TCP = 6;
constexpr int32_t PM_PROTOCOL_UDP = 17;
// The program registered, found and forgotten by the portmapper test.
constexpr int32_t PM_TEST_PROGRAM = 391788;
constexpr int32_t PM_TEST_VERSION = 1;
// The cached computer name's buffer, in bytes with the terminator.
constexpr int PM_HOST_NAME_BYTES = 255;

// The registry port map below HKEY_LOCAL_MACHINE: one volatile key
// "rpc:<program>:<version>" per mapping, whose default value (REG_DWORD) is
// the port. The key belongs to the user who registered it; every other
// local user may only read it, so that only its owner (or root) can change
// or remove the mapping.
constexpr const char* PM_PORTMAP_KEY = "Software\\KVX\\volatile_portmap";
constexpr const char* PM_PORTMAP_MUTEX = "KVX_PORTMAP_MUTEX";
constexpr const char* PM_ENTRY_FORMAT = "rpc:%d:%d";

int pm_is_portmapper_ready();
int pm_is_portmapper_port_busy();
int pm_is_portmapper_a_portmapper();
int pm_portmapper_usable();

// The dispatchers: the portmapper when one is usable, else the registry
// port map (look-ups of other hosts always ask that host).
int pm_set_mapping(int32_t program, int32_t version, int32_t protocol, uint16_t port);
void pm_unset_mapping(int32_t program, int32_t version);
uint16_t pm_get_mapped_port(const sockaddr_in* address, int32_t program, int32_t version,
                            int32_t protocol);
int pm_is_local_address(const sockaddr_in* address);
int pm_portmapper_answers(const char* host);

// 1 when a new entry was written; 0 when one exists (it is kept) or the key
// cannot be opened.
int WIN32_portmap_set(int32_t program, int32_t version, int32_t protocol, uint16_t port);
// 1 when the entry was deleted; 0 when there is none, the key cannot be
// opened, or the entry belongs to another user (only its owner or root may
// delete it).
int WIN32_portmap_unset(int32_t program, int32_t version);
// The stored port, 0 when there is no entry.
uint16_t WIN32_portmap_getport(int32_t program, int32_t version, int32_t protocol);

const char* pm_get_local_host_name();

// A registration list that nothing in the program reads.
int pm_reglist_init(int32_t first, int32_t second);
int pm_reglist_add(int32_t a, int32_t b, int32_t c, int32_t d);
int pm_reglist_check_a();
int pm_reglist_check_b();
// Each row of the list: the -1 marker and the four values.
constexpr int PM_REGLIST_ROW_WORDS = 5;
// The rows so far (`rows` gets their count; NULL and 0 before the first init).
const int32_t* pm_reglist_rows(int* rows);

// Forgets the cached usability answer, the computer name and the
// registration list (tests).
void pm_reset();
