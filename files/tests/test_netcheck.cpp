// Tests of the network configuration check on fixture names, addresses,
// registry values and service states, and of the flag operations.
#include "files/netcheck.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/winreg.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/tests/temp_root.h"

namespace {

constexpr char kBindKey[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Linkage";
constexpr char kGatewayKey[] = "SYSTEM\\CurrentControlSet\\Services\\net0\\Parameters\\Tcpip";
constexpr char kLanaKey[] = "SYSTEM\\CurrentControlSet\\Services\\NetBIOS\\Linkage";

// What the fixture machine answers; NULL names cannot be read.
const char* g_host = nullptr;
const char* g_computer = nullptr;
const char* g_address = nullptr;  // dotted; NULL: the name does not resolve
std::string g_resolved;           // the name the check resolved

int fixture_name(const char* name, char* buffer, int size) {
  if (name == nullptr) return 0;
  snprintf(buffer, static_cast<size_t>(size), "%s", name);
  return 1;
}
int fixture_host(char* buffer, int size) { return fixture_name(g_host, buffer, size); }
int fixture_computer(char* buffer, int size) { return fixture_name(g_computer, buffer, size); }
int fixture_resolve(const char* name, uint32_t* address) {
  g_resolved = name;
  if (g_address == nullptr) return 0;
  in_addr parsed{};
  if (inet_pton(AF_INET, g_address, &parsed) != 1) return 0;
  *address = parsed.s_addr;
  return 1;
}

void set_value(const char* key_name, const char* name, DWORD type, const std::string& data) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_name, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// A machine that passes every test: names that agree, an address, the
// networking services running, a gateway and an enabled NetBIOS binding.
class NetCheckTest : public ::testing::Test {
 protected:
  NetCheckTest() {
    win_registry_reset();
    win_services_set_test_network(1);
    g_host = "zelhost.example.com";
    g_computer = "ZELHOST";
    g_address = "192.0.2.10";
    zel_network_set_name_sources(fixture_host, fixture_computer);
    zel_network_set_resolver(fixture_resolve);
    set_value(kBindKey, "Bind", REG_MULTI_SZ, std::string("\\Device\\net0\0\0", 14));
    set_value(kGatewayKey, "DefaultGateway", REG_MULTI_SZ, std::string("192.0.2.1\0\0", 11));
    set_value(kLanaKey, "LanaMap", REG_BINARY, std::string("\x01\x00", 2));
  }
  ~NetCheckTest() override {
    zel_network_set_name_sources(nullptr, nullptr);
    zel_network_set_resolver(nullptr);
    win_services_set_test_network(-1);
    zel_network_flags_set(0);
    win_registry_reset();
  }
  // The flags of one check, and its result beside them.
  static int32_t check(int* result = nullptr) {
    const int answer = zel_check_network_config();
    if (result != nullptr) *result = answer;
    int32_t flags = 0;
    for (int32_t bit = 1; bit <= ZEL_NET_TCP_SERVICES; bit <<= 1) {
      if (zel_network_flags_test(bit)) flags |= bit;
    }
    return flags;
  }

  TempPlatformRoot root_;
};

TEST_F(NetCheckTest, WellSetMachinePasses) {
  int result = 0;
  EXPECT_EQ(check(&result), 0);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(g_resolved, "zelhost");  // cut at its first '.' and lower-cased
}

TEST_F(NetCheckTest, NamesAndAddresses) {
  struct Case {
    const char* host;
    const char* computer;
    const char* address;
    int32_t expected;
  } cases[] = {
      {"ZelHost", "zelhost", "192.0.2.10", 0},  // case ignored
      {"zel-host2.a.b", "ZEL-HOST2", "192.0.2.10", 0},
      {"zel_host", "ZEL_HOST", "192.0.2.10", ZEL_NET_NAME_BAD_CHAR},
      {"zel_host", "other", "192.0.2.10", ZEL_NET_NAME_DIFFERS},  // no character test then
      {"zelhost", "zelhost2", "192.0.2.10", ZEL_NET_NAME_DIFFERS},
      {nullptr, "zelhost", "192.0.2.10", ZEL_NET_NO_NAME},
      {"zelhost", nullptr, "192.0.2.10", ZEL_NET_NO_NAME},
      // The host's address is looked at without the computer name too.
      {"zelhost", nullptr, nullptr, ZEL_NET_NO_NAME | ZEL_NET_NO_ADDRESS},
      {"zelhost", nullptr, "0.0.0.0", ZEL_NET_NO_NAME | ZEL_NET_NO_ADDRESS},
      {"zelhost", "zelhost", nullptr, ZEL_NET_NO_ADDRESS},
      {"zelhost", "zelhost", "0.0.0.0", ZEL_NET_NO_ADDRESS},
      {"zelhost", "zelhost", "10.0.0.0", 0},
      // Only the first 31 characters of each name take part.
      {"abcdefghijabcdefghijabcdefghij1-tail", "abcdefghijabcdefghijabcdefghij1-other",
       "192.0.2.10", 0},
  };
  for (const Case& c : cases) {
    g_host = c.host;
    g_computer = c.computer;
    g_address = c.address;
    int result = 0;
    EXPECT_EQ(check(&result), c.expected)
        << (c.host ? c.host : "(null)") << " / " << (c.computer ? c.computer : "(null)");
    EXPECT_EQ(result, c.expected == 0 ? 1 : 0);
  }
}

TEST_F(NetCheckTest, AdapterSettings) {
  set_value(kGatewayKey, "DefaultGateway", REG_MULTI_SZ, std::string("\0", 1));
  EXPECT_EQ(check(), ZEL_NET_NO_GATEWAY);
  set_value(kLanaKey, "LanaMap", REG_BINARY, std::string("\x00\x01", 2));
  EXPECT_EQ(check(), ZEL_NET_NO_GATEWAY | ZEL_NET_LANA_MAP);
  // Values that cannot be read set nothing.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kGatewayKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  RegDeleteValueA(key, "DefaultGateway");
  RegCloseKey(key);
  EXPECT_EQ(check(), ZEL_NET_LANA_MAP);
  // Without the TCP/IP binding neither the gateway nor the binding map is
  // looked at.
  set_value(kGatewayKey, "DefaultGateway", REG_MULTI_SZ, std::string("\0", 1));
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kBindKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  RegDeleteValueA(key, "Bind");
  RegCloseKey(key);
  EXPECT_EQ(check(), 0);
}

TEST_F(NetCheckTest, StoppedServices) {
  struct Case {
    const char* service;
    int32_t expected;
  } cases[] = {
      {"LanmanWorkstation", ZEL_NET_LANMAN_STOPPED},
      {"LanmanServer", ZEL_NET_LANMAN_STOPPED},
      {"SimpTCP", ZEL_NET_TCP_SERVICES},
      {"LmHosts", ZEL_NET_TCP_SERVICES},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WIN32_stop_service(c.service)) << c.service;
    EXPECT_EQ(check(), c.expected) << c.service;
    ASSERT_TRUE(WIN32_start_service(c.service)) << c.service;
  }
  win_services_set_test_network(0);  // no networking: none of them runs
  EXPECT_EQ(check(), ZEL_NET_LANMAN_STOPPED | ZEL_NET_TCP_SERVICES);
}

TEST_F(NetCheckTest, SecondCheckKeepsOnlyItsOwnFlags) {
  ASSERT_TRUE(WIN32_stop_service("LmHosts"));
  g_host = "zel_host";
  g_computer = "zel_host";
  EXPECT_EQ(check(), ZEL_NET_TCP_SERVICES | ZEL_NET_NAME_BAD_CHAR);
  ASSERT_TRUE(WIN32_start_service("LmHosts"));
  g_host = "zelhost";
  g_computer = "zelhost";
  int result = 0;
  EXPECT_EQ(check(&result), 0);
  EXPECT_EQ(result, 1);
}

TEST_F(NetCheckTest, FlagOperations) {
  EXPECT_EQ(zel_network_flags_set(0), 1);
  EXPECT_EQ(zel_network_flags_test(0), 1);  // an empty mask is always set
  EXPECT_EQ(zel_network_flags_test(ZEL_NET_NO_ADDRESS), 0);
  zel_network_flags_set(ZEL_NET_NO_ADDRESS | ZEL_NET_NO_GATEWAY);
  zel_network_flags_set(ZEL_NET_LANA_MAP);  // adds
  EXPECT_EQ(zel_network_flags_test(ZEL_NET_NO_ADDRESS | ZEL_NET_LANA_MAP), 1);
  EXPECT_EQ(zel_network_flags_test(ZEL_NET_NO_ADDRESS | ZEL_NET_NO_NAME), 0);
  zel_network_flags_set(0);
  EXPECT_EQ(zel_network_flags_test(ZEL_NET_NO_ADDRESS), 0);
}

}  // namespace
