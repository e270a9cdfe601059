// The start-up check of the machine's TCP/IP and Windows networking
// configuration: what it finds is kept as a set of flag bits.
#pragma once
#include <cstdint>

// The flag bits.
constexpr int32_t ZEL_NET_NO_ADDRESS = 1;       // host name does not resolve, or to 0.0.0.0
constexpr int32_t ZEL_NET_NO_GATEWAY = 2;       // the adapter's default gateway is empty
constexpr int32_t ZEL_NET_NO_NAME = 4;          // host or computer name cannot be read
constexpr int32_t ZEL_NET_NAME_DIFFERS = 8;     // host name differs from the computer name
constexpr int32_t ZEL_NET_NAME_BAD_CHAR = 16;   // host name holds other than letters, digits, '-'
constexpr int32_t ZEL_NET_LANMAN_STOPPED = 32;  // LanmanWorkstation or LanmanServer not running
constexpr int32_t ZEL_NET_LANA_MAP = 64;        // first byte of LanaMap is not 1
constexpr int32_t ZEL_NET_TCP_SERVICES = 128;   // SimpTCP or LmHosts not running

// The name buffers of the check (host name, computer name, adapter entry);
// longer names are cut to their first 31 characters.
constexpr int ZEL_NET_NAME_SIZE = 32;

// Runs the check: 1 when no flag was set, else 0; 0 when Windows Sockets
// cannot be started.
int zel_check_network_config();
// 0 clears every flag; any other value adds its bits. Returns 1.
int zel_network_flags_set(int32_t bits);
// 1 when every bit of `mask` is set.
int zel_network_flags_test(int32_t mask);

// Test seams: where the check reads the host name and the computer name
// (each returns 1 and the name, or 0), and how it resolves the host name
// (1 and the first IPv4 address in network order, or 0). NULL puts the
// system's calls back.
using ZelNetNameSource = int (*)(char* buffer, int size);
void zel_network_set_name_sources(ZelNetNameSource host, ZelNetNameSource computer);
using ZelNetResolver = int (*)(const char* name, uint32_t* address);
void zel_network_set_resolver(ZelNetResolver resolver);
