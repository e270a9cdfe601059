// Portmapper detection, the dispatchers, the registry port map and the ONC
// RPC bindings. Cases that need port 111 (free, held by something else, or
// owned by rpcbind) run this program again inside a private network
// namespace (portmap_netns.sh) and check what it answers there.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <rpc/pmap_clnt.h>
#include <rpc/pmap_prot.h>
#include <rpc/rpc.h>
#include <rpc/rpcb_prot.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "files/portmap.h"
#include "files/rpcdisp.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "files/tests/netns_support.h"
#include "files/tests/service_loop.h"
#include "platform/tests/temp_root.h"

namespace {

// Program numbers from the range left to local use.
constexpr int32_t kProgram = 0x20000101;
constexpr const char* kInnerFlag = "ZEL_PORTMAP_INNER";
constexpr const char* kOtherHost = "10.55.0.1";  // on loopback inside the namespace
constexpr const char* kUnreachable = "10.9.9.9";   // no route inside the namespace
// Commands run through the shell name their programs' directories: the
// platform keeps this process's PATH in its Windows form.
constexpr const char* kShellPath = kNetnsShellPath;

template <class Function>
xdrproc_t codec(Function function) {
  return reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(function));
}

sockaddr_in address_of(const char* dotted, uint16_t port = 0) {
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = inet_addr(dotted);
  return address;
}

// A UDP socket bound to `dotted`:`port`, or -1.
int bound_udp(const char* dotted, uint16_t port) {
  const int s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  const sockaddr_in address = address_of(dotted, port);
  if (s >= 0 && bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return s;
  if (s >= 0) close(s);
  return -1;
}

// Whether `rpcinfo -p` lists `program` (with `protocol` and `port` when given).
bool rpcinfo_lists(int32_t program, const char* protocol = nullptr, int port = 0) {
  FILE* listing = popen((std::string(kShellPath) + "rpcinfo -p 127.0.0.1 2>/dev/null").c_str(), "r");
  if (listing == nullptr) return false;
  bool found = false;
  char line[256];
  while (fgets(line, sizeof line, listing) != nullptr) {
    long number = 0;
    long version = 0;
    char proto[16] = {};
    int listed_port = 0;
    if (sscanf(line, "%ld %ld %15s %d", &number, &version, proto, &listed_port) != 4) continue;
    if (number != program) continue;
    if (protocol != nullptr && strcmp(proto, protocol) != 0) continue;
    if (port != 0 && listed_port != port) continue;
    found = true;
  }
  pclose(listing);
  return found;
}

// ---- A portmapper that answers look-ups as told ----

std::atomic<uint32_t> g_fake_answer{0};
std::atomic<int> g_fake_sets{0};
std::atomic<int> g_fake_unsets{0};

void reply_true(SVCXPRT* transport) {
  bool_t done = TRUE;
  svc_sendreply(transport, codec(xdr_bool), reinterpret_cast<char*>(&done));
}

// The registrations of the local transport (the library's pmap_set and
// pmap_unset come this way).
void fake_rpcbind(svc_req* request, SVCXPRT* transport) {
  if (request->rq_proc == NULLPROC) {
    svc_sendreply(transport, codec(xdr_void), nullptr);
    return;
  }
  if (request->rq_proc != RPCBPROC_SET && request->rq_proc != RPCBPROC_UNSET) {
    svcerr_noproc(transport);
    return;
  }
  rpcb arguments = {};
  if (!svc_getargs(transport, codec(xdr_rpcb), reinterpret_cast<char*>(&arguments))) {
    svcerr_decode(transport);
    return;
  }
  ++(request->rq_proc == RPCBPROC_SET ? g_fake_sets : g_fake_unsets);
  reply_true(transport);
  svc_freeargs(transport, codec(xdr_rpcb), reinterpret_cast<char*>(&arguments));
}

// The look-ups over UDP (pmap_getport): every program is at the told port.
void fake_pmap(svc_req* request, SVCXPRT* transport) {
  if (request->rq_proc == NULLPROC) {
    svc_sendreply(transport, codec(xdr_void), nullptr);
    return;
  }
  pmap arguments = {};
  if (!svc_getargs(transport, codec(xdr_pmap), reinterpret_cast<char*>(&arguments))) {
    svcerr_decode(transport);
    return;
  }
  if (request->rq_proc == PMAPPROC_GETPORT) {
    u_long port = g_fake_answer.load();
    svc_sendreply(transport, codec(xdr_u_long), reinterpret_cast<char*>(&port));
  } else if (request->rq_proc == PMAPPROC_SET || request->rq_proc == PMAPPROC_UNSET) {
    ++(request->rq_proc == PMAPPROC_SET ? g_fake_sets : g_fake_unsets);
    reply_true(transport);
  } else {
    svcerr_noproc(transport);
  }
}

// Answers on UDP `dotted`:111 and, with `local`, on the library's local
// socket; lives for the rest of the (inner) process.
void start_fake_portmapper(const char* dotted, bool local) {
  const int udp = bound_udp(dotted, PM_PORTMAPPER_PORT);
  ASSERT_GE(udp, 0);
  SVCXPRT* datagrams = svcudp_create(udp);
  ASSERT_NE(datagrams, nullptr);
  ASSERT_TRUE(svc_register(datagrams, PMAPPROG, PMAPVERS, fake_pmap, 0));
  if (local) {
    char path[] = "/var/run/rpcbind.sock";
    SVCXPRT* stream = svcunix_create(RPC_ANYSOCK, 0, 0, path);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(svc_register(stream, RPCBPROG, RPCBVERS, fake_rpcbind, 0));
    ASSERT_TRUE(svc_register(stream, RPCBPROG, RPCBVERS4, fake_rpcbind, 0));
  }
}

// ---- A service behind zel_registerrpc ----

char* doubled(char* arguments) {
  static int result;
  result = 2 * *reinterpret_cast<int*>(arguments);
  return reinterpret_cast<char*>(&result);
}

void null_dispatch(svc_req* request, SVCXPRT* transport) {
  if (request->rq_proc == NULLPROC) {
    svc_sendreply(transport, codec(xdr_void), nullptr);
  } else {
    svcerr_noproc(transport);
  }
}

// Calls procedure 1 of `program` with `value` through a client found by
// port 0; -1 when no client could be made or the call failed.
int call_doubled(int32_t program, int value) {
  sockaddr_in server = address_of("127.0.0.1");
  int sock = RPC_ANYSOCK;
  CLIENT* client = zel_clntudp_create(&server, program, 1, timeval{1, 0}, &sock);
  if (client == nullptr) return -1;
  int result = -1;
  timeval timeout = {5, 0};
  if (clnt_call(client, 1, codec(xdr_int), reinterpret_cast<char*>(&value), codec(xdr_int),
                reinterpret_cast<char*>(&result), timeout) != RPC_SUCCESS) {
    result = -1;
  }
  clnt_destroy(client);
  return result;
}

// ---- Cases run inside the namespace ----

// Port 111 free: every registration goes to the registry port map; only
// local addresses are looked up there.
void no_portmapper() {
  TempPlatformRoot root;
  pm_reset();
  EXPECT_EQ(pm_is_portmapper_ready(), 0);
  EXPECT_EQ(pm_is_portmapper_port_busy(), 0);
  const int again = bound_udp("0.0.0.0", PM_PORTMAPPER_PORT);
  EXPECT_GE(again, 0) << "the busy test must leave port 111 free";
  if (again >= 0) close(again);
  EXPECT_EQ(pm_is_portmapper_a_portmapper(), 0);
  EXPECT_EQ(pm_portmapper_usable(), 0);
  EXPECT_EQ(pm_is_portmapper_ready(), 0);

  EXPECT_EQ(pm_set_mapping(kProgram, 1, PM_PROTOCOL_TCP, 5001), 1);
  EXPECT_EQ(pm_set_mapping(kProgram, 1, PM_PROTOCOL_UDP, 5002), 0);
  sockaddr_in mine = {};
  get_myaddress(&mine);
  for (const sockaddr_in& local : {address_of("127.0.0.1"), mine}) {
    EXPECT_EQ(pm_is_local_address(&local), 1);
    for (int32_t protocol : {PM_PROTOCOL_TCP, PM_PROTOCOL_UDP}) {
      EXPECT_EQ(pm_get_mapped_port(&local, kProgram, 1, protocol), 5001) << protocol;
    }
  }

  // Another host is asked itself, whatever the registry holds.
  const sockaddr_in other = address_of(kOtherHost);
  EXPECT_EQ(pm_is_local_address(&other), 0);
  EXPECT_EQ(pm_get_mapped_port(&other, kProgram, 1, PM_PROTOCOL_TCP), 0);
  g_fake_answer = 7777;
  start_fake_portmapper(kOtherHost, false);
  ServiceLoop loop;
  EXPECT_EQ(pm_get_mapped_port(&other, kProgram, 1, PM_PROTOCOL_TCP), 7777);

  // Only a portmapper's own reply counts as an answer.
  struct Case {
    const char* host;
    uint32_t fake_answer;
    int answers;
  };
  const Case cases[] = {
      {kOtherHost, PM_PORTMAPPER_PORT, 1},
      {kOtherHost, 0, 1},           // "not registered" is an answer too
      {"127.0.0.1", 111, 0},        // nothing answers here: no look-up left the machine
      {"localhost", 111, 0},
      {kUnreachable, 111, 0},       // no route
      {"no-such-host.invalid", 111, 0},
  };
  for (const Case& c : cases) {
    g_fake_answer = c.fake_answer;
    rpc_createerr.cf_stat = RPC_SUCCESS;  // left over from an earlier call
    EXPECT_EQ(pm_portmapper_answers(c.host), c.answers) << c.host << " " << c.fake_answer;
  }

  pm_unset_mapping(kProgram, 1);
  EXPECT_EQ(pm_get_mapped_port(&mine, kProgram, 1, PM_PROTOCOL_TCP), 0);
}

// The bindings over the registry port map, end to end.
void bindings_without_portmapper() {
  TempPlatformRoot root;
  pm_reset();
  ASSERT_EQ(pm_portmapper_usable(), 0);
  const int32_t served = kProgram + 1;
  const int32_t stale = kProgram + 2;
  const int32_t foreign = kProgram + 3;
  const int32_t quiet = kProgram + 4;

  // A stale mapping of the program goes before the new one is made.
  ASSERT_EQ(WIN32_portmap_set(stale, 1, PM_PROTOCOL_UDP, 1234), 1);
  ASSERT_EQ(zel_registerrpc(served, 1, 1, doubled, codec(xdr_int), codec(xdr_int)), 0);
  ASSERT_EQ(zel_registerrpc(stale, 1, 1, doubled, codec(xdr_int), codec(xdr_int)), 0);
  EXPECT_EQ(zel_registerrpc(served, 1, 1, doubled, codec(xdr_int), codec(xdr_int)), -1);
  const uint16_t port = WIN32_portmap_getport(served, 1, PM_PROTOCOL_UDP);
  EXPECT_NE(port, 0);
  EXPECT_EQ(WIN32_portmap_getport(stale, 1, PM_PROTOCOL_UDP), port);

  // Protocol 0 records the routine only; a TCP transport maps its own port.
  SVCXPRT* tcp = svctcp_create(RPC_ANYSOCK, 0, 0);
  ASSERT_NE(tcp, nullptr);
  EXPECT_TRUE(zel_svc_register(tcp, quiet, 1, null_dispatch, 0));
  EXPECT_EQ(WIN32_portmap_getport(quiet, 1, PM_PROTOCOL_TCP), 0);
  EXPECT_TRUE(zel_svc_register(tcp, quiet + 1, 1, null_dispatch, IPPROTO_TCP));
  EXPECT_EQ(WIN32_portmap_getport(quiet + 1, 1, PM_PROTOCOL_TCP), tcp->xp_port);

  {
    ServiceLoop loop;
    EXPECT_EQ(call_doubled(served, 21), 42);
    EXPECT_EQ(call_doubled(stale, 4), 8);
    sockaddr_in server = address_of("127.0.0.1");
    int sock = RPC_ANYSOCK;
    CLIENT* client = zel_clnttcp_create(&server, quiet + 1, 1, &sock, 0, 0);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(ntohs(server.sin_port), tcp->xp_port);
    timeval timeout = {5, 0};
    EXPECT_EQ(clnt_call(client, NULLPROC, codec(xdr_void), nullptr, codec(xdr_void), nullptr, timeout),
              RPC_SUCCESS);
    clnt_destroy(client);
  }

  // Unregistering removes the mapping; clients then fail at creation.
  zel_svc_unregister(served, 1);
  EXPECT_EQ(WIN32_portmap_getport(served, 1, PM_PROTOCOL_UDP), 0);
  EXPECT_EQ(call_doubled(served, 1), -1);
  EXPECT_EQ(rpc_createerr.cf_stat, RPC_PROGNOTREGISTERED);
  sockaddr_in server = address_of("127.0.0.1");
  int sock = RPC_ANYSOCK;
  EXPECT_EQ(zel_clnttcp_create(&server, served, 1, &sock, 0, 0), nullptr);

  // A pair registered elsewhere is not this program's to remove.
  ASSERT_EQ(WIN32_portmap_set(foreign, 1, PM_PROTOCOL_TCP, 4321), 1);
  zel_svc_unregister(foreign, 1);
  EXPECT_EQ(WIN32_portmap_getport(foreign, 1, PM_PROTOCOL_TCP), 4321);
}

// A real portmapper: detected, used, and the test program not left behind.
void with_rpcbind() {
  TempPlatformRoot root;
  pm_reset();
  EXPECT_EQ(pm_is_portmapper_port_busy(), 1);
  EXPECT_EQ(pm_is_portmapper_a_portmapper(), 1);
  EXPECT_FALSE(rpcinfo_lists(PM_TEST_PROGRAM));
  EXPECT_EQ(pm_portmapper_usable(), 1);
  EXPECT_EQ(pm_is_portmapper_ready(), 0);

  EXPECT_EQ(pm_set_mapping(kProgram, 1, PM_PROTOCOL_TCP, 5001), 1);
  EXPECT_TRUE(rpcinfo_lists(kProgram, "tcp", 5001));
  const sockaddr_in local = address_of("127.0.0.1");
  EXPECT_EQ(pm_get_mapped_port(&local, kProgram, 1, PM_PROTOCOL_TCP), 5001);
  EXPECT_EQ(WIN32_portmap_getport(kProgram, 1, PM_PROTOCOL_TCP), 0) << "the registry stays unused";
  EXPECT_EQ(pm_portmapper_answers("127.0.0.1"), 1);
  pm_unset_mapping(kProgram, 1);
  EXPECT_FALSE(rpcinfo_lists(kProgram));

  SVCXPRT* udp = svcudp_create(RPC_ANYSOCK);
  ASSERT_NE(udp, nullptr);
  EXPECT_TRUE(zel_svc_register(udp, kProgram + 1, 1, null_dispatch, IPPROTO_UDP));
  EXPECT_TRUE(rpcinfo_lists(kProgram + 1, "udp", udp->xp_port));
  zel_svc_unregister(kProgram + 1, 1);
  EXPECT_FALSE(rpcinfo_lists(kProgram + 1));
}

// The same as a user without the right to reserved ports.
void with_rpcbind_unprivileged() {
  TempPlatformRoot root;
  pm_reset();
  ASSERT_NE(geteuid(), 0u);
  testing::internal::CaptureStderr();
  EXPECT_EQ(pm_portmapper_usable(), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(rpcinfo_lists(PM_TEST_PROGRAM));
  EXPECT_EQ(pm_set_mapping(kProgram, 1, PM_PROTOCOL_UDP, 5003), 1);
  EXPECT_TRUE(rpcinfo_lists(kProgram, "udp", 5003));
  pm_unset_mapping(kProgram, 1);
  EXPECT_FALSE(rpcinfo_lists(kProgram));
}

// UDP port 111 held by a program that is no portmapper.
void port_held_by_another_program() {
  TempPlatformRoot root;
  pm_reset();
  const int holder = bound_udp("0.0.0.0", PM_PORTMAPPER_PORT);
  ASSERT_GE(holder, 0);
  EXPECT_EQ(pm_is_portmapper_port_busy(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(pm_is_portmapper_a_portmapper(), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.rfind("pmap_set failed, error = ", 0), 0u) << said;
  testing::internal::CaptureStderr();
  EXPECT_EQ(pm_portmapper_usable(), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(pm_set_mapping(kProgram, 1, PM_PROTOCOL_TCP, 5004), 1);
  EXPECT_EQ(WIN32_portmap_getport(kProgram, 1, PM_PROTOCOL_TCP), 5004);
  close(holder);
}

// A portmapper that takes the test registration but then answers the
// look-up wrongly: not a portmapper, and the registration is removed again.
void misbehaving_portmapper() {
  start_fake_portmapper("0.0.0.0", true);
  ServiceLoop loop;
  struct Case {
    uint32_t answer;
    const char* said;
  };
  const Case cases[] = {
      {999, "pm_is_portmapper_a_portmapper: pmap_getport returned 999, our_port = "},
      {0, "pmap_getport returned 0, error = "},
  };
  for (const Case& c : cases) {
    g_fake_answer = c.answer;
    g_fake_sets = 0;
    g_fake_unsets = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(pm_is_portmapper_a_portmapper(), 0) << c.answer;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(g_fake_sets, 1) << c.answer;
    EXPECT_GE(g_fake_unsets, 1) << "the test registration stayed (" << c.answer << ")";
  }
}

struct Scenario {
  const char* name;
  const char* options;  // for portmap_netns.sh
  void (*run)();
};
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }
const Scenario kScenarios[] = {
    {"no_portmapper", "--address 10.55.0.1", no_portmapper},
    {"bindings_without_portmapper", "", bindings_without_portmapper},
    {"with_rpcbind", "--rpcbind", with_rpcbind},
    {"with_rpcbind_unprivileged", "--rpcbind --as-uid 4242", with_rpcbind_unprivileged},
    {"port_held_by_another_program", "", port_held_by_another_program},
    {"misbehaving_portmapper", "", misbehaving_portmapper},
};

// Runs `scenario` in this program inside a new namespace; its exit status.
int run_inside(const Scenario& scenario) {
  return run_in_namespace(ZEL_PORTMAP_NETNS, ZEL_PORTMAP_SHIM, kInnerFlag, scenario.name,
                          scenario.options, "PortmapNamespace.Inner");
}

}  // namespace

// The inner side: runs one scenario when the flag names it.
TEST(PortmapNamespace, Inner) {
  const char* wanted = getenv(kInnerFlag);
  if (wanted == nullptr) GTEST_SKIP() << "runs only inside the namespace (see PortmapNetns)";
  for (const Scenario& scenario : kScenarios) {
    if (strcmp(scenario.name, wanted) == 0) {
      scenario.run();
      return;
    }
  }
  FAIL() << "no scenario " << wanted;
}

class PortmapNetns : public testing::TestWithParam<Scenario> {};

TEST_P(PortmapNetns, Scenario) {
  if (!namespaces_permitted()) {
    GTEST_SKIP() << "user and network namespaces are not permitted (unshare -rn fails)";
  }
  EXPECT_EQ(run_inside(GetParam()), 0) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PortmapNetns, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) {
                           return std::string(info.param.name);
                         });

// ---- The registry port map, in a private platform root ----

class RegistryPortmap : public testing::Test {
 protected:
  RegistryPortmap() {
    win_registry_reset();
    pm_reset();
  }
  ~RegistryPortmap() override {
    win_registry_set_test_uid(-1);
    win_registry_reset();
  }
  TempPlatformRoot root_;
};

TEST_F(RegistryPortmap, FirstRegistrationStaysForEveryProtocol) {
  EXPECT_EQ(WIN32_portmap_getport(kProgram, 1, PM_PROTOCOL_TCP), 0);
  EXPECT_EQ(WIN32_portmap_unset(kProgram, 1), 0);
  EXPECT_EQ(WIN32_portmap_set(kProgram, 1, PM_PROTOCOL_TCP, 5001), 1);
  EXPECT_EQ(WIN32_portmap_set(kProgram, 1, PM_PROTOCOL_TCP, 5002), 0);
  EXPECT_EQ(WIN32_portmap_set(kProgram, 1, PM_PROTOCOL_UDP, 5003), 0);
  EXPECT_EQ(WIN32_portmap_set(kProgram, 2, PM_PROTOCOL_UDP, 5004), 1);
  for (int32_t protocol : {PM_PROTOCOL_TCP, PM_PROTOCOL_UDP, 0}) {
    EXPECT_EQ(WIN32_portmap_getport(kProgram, 1, protocol), 5001);
    EXPECT_EQ(WIN32_portmap_getport(kProgram, 2, protocol), 5004);
  }
  EXPECT_EQ(WIN32_portmap_unset(kProgram, 1), 1);
  EXPECT_EQ(WIN32_portmap_unset(kProgram, 1), 0);
  EXPECT_EQ(WIN32_portmap_getport(kProgram, 1, PM_PROTOCOL_TCP), 0);
  EXPECT_EQ(WIN32_portmap_getport(kProgram, 2, PM_PROTOCOL_TCP), 5004);
  EXPECT_EQ(WIN32_portmap_set(kProgram, 1, PM_PROTOCOL_UDP, 5005), 1);
  EXPECT_EQ(WIN32_portmap_getport(kProgram, 1, PM_PROTOCOL_TCP), 5005);
}

// Without the port-map lock no change is made; look-ups still answer.
TEST_F(RegistryPortmap, ChangesFailWithoutTheLock) {
  ASSERT_EQ(WIN32_portmap_set(kProgram, 1, PM_PROTOCOL_TCP, 5001), 1);
  // A file where the lock directory belongs: no lock file can be opened.
  const std::string locks = root_.root() + "/mutex";
  std::filesystem::remove_all(locks);
  std::ofstream(locks) << "not a directory";
  EXPECT_EQ(WIN32_portmap_set(kProgram, 2, PM_PROTOCOL_TCP, 5002), 0);
  EXPECT_EQ(WIN32_portmap_unset(kProgram, 1), 0);
  EXPECT_EQ(WIN32_portmap_getport(kProgram, 1, PM_PROTOCOL_TCP), 5001);
  EXPECT_EQ(WIN32_portmap_getport(kProgram, 2, PM_PROTOCOL_TCP), 0);
  std::filesystem::remove(locks);
  EXPECT_EQ(WIN32_portmap_unset(kProgram, 1), 1);
}

// The map lasts until the machine starts again; the key it sits in stays.
TEST_F(RegistryPortmap, MapIsVolatileItsParentIsNot) {
  ASSERT_EQ(WIN32_portmap_set(kProgram, 1, PM_PROTOCOL_TCP, 5001), 1);
  HKEY settings = nullptr;
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\KVX\\Settings", 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &settings, nullptr),
            ERROR_SUCCESS);
  if (settings != nullptr) RegCloseKey(settings);
  setenv("ZEL_BOOT_ID", "another-boot", 1);
  EXPECT_EQ(WIN32_portmap_getport(kProgram, 1, PM_PROTOCOL_TCP), 0);
  HKEY kept = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\KVX\\Settings", 0, KEY_READ, &kept),
            ERROR_SUCCESS);
  if (kept != nullptr) RegCloseKey(kept);
  EXPECT_EQ(WIN32_portmap_set(kProgram, 1, PM_PROTOCOL_TCP, 5002), 1);
  unsetenv("ZEL_BOOT_ID");
}

// A mapping belongs to the user who made it: others may look it up, but
// neither replace nor remove it, through the port map or the registry.
TEST_F(RegistryPortmap, OnlyTheOwnerOrRootRemovesAMapping) {
  constexpr int64_t kAlice = 4242;
  constexpr int64_t kBob = 4343;
  // Before the machine's administrator made the map, users cannot.
  EXPECT_EQ(WIN32_portmap_getport(kProgram, 9, PM_PROTOCOL_TCP), 0);  // the store is the real user's
  win_registry_set_test_uid(kAlice);
  EXPECT_EQ(WIN32_portmap_set(kProgram, 9, PM_PROTOCOL_TCP, 1), 0);
  win_registry_set_test_uid(-1);
  ASSERT_EQ(WIN32_portmap_set(kProgram, 9, PM_PROTOCOL_TCP, 1), 1);
  ASSERT_EQ(WIN32_portmap_unset(kProgram, 9), 1);

  win_registry_set_test_uid(kAlice);
  ASSERT_EQ(WIN32_portmap_set(kProgram, 1, PM_PROTOCOL_TCP, 5001), 1);
  win_registry_set_test_uid(kBob);
  EXPECT_EQ(WIN32_portmap_getport(kProgram, 1, PM_PROTOCOL_TCP), 5001);
  EXPECT_EQ(WIN32_portmap_unset(kProgram, 1), 0);
  EXPECT_EQ(WIN32_portmap_set(kProgram, 1, PM_PROTOCOL_TCP, 6666), 0);
  EXPECT_EQ(WIN32_portmap_set(kProgram, 2, PM_PROTOCOL_TCP, 5002), 1) << "others register their own";

  // Past the port map, straight at the registry.
  HKEY entry = nullptr;
  const std::string path = std::string(PM_PORTMAP_KEY) + "\\rpc:" + std::to_string(kProgram) + ":1";
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &entry),
            static_cast<LONG>(ERROR_ACCESS_DENIED));
  HKEY map = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, PM_PORTMAP_KEY, 0, KEY_QUERY_VALUE, &map), ERROR_SUCCESS);
  const std::string name = "rpc:" + std::to_string(kProgram) + ":1";
  EXPECT_EQ(RegDeleteKeyA(map, name.c_str()), static_cast<LONG>(ERROR_ACCESS_DENIED));
  RegCloseKey(map);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, PM_PORTMAP_KEY, 0, KEY_SET_VALUE | WRITE_DAC, &map),
            static_cast<LONG>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(WIN32_portmap_getport(kProgram, 1, PM_PROTOCOL_TCP), 5001);

  win_registry_set_test_uid(kAlice);
  EXPECT_EQ(WIN32_portmap_unset(kProgram, 2), 0);
  EXPECT_EQ(WIN32_portmap_unset(kProgram, 1), 1);
  win_registry_set_test_uid(0);
  EXPECT_EQ(WIN32_portmap_unset(kProgram, 2), 1) << "root removes any mapping";
}

// A new entry is never open to others, not even for a moment: whichever
// write of a registration fails, no other user can put a subkey in the
// entry (which would keep its owner from removing it).
TEST_F(RegistryPortmap, NoWriteFailureLeavesAnEntryOpenToOthers) {
  constexpr int64_t kAlice = 4242;
  constexpr int64_t kBob = 4343;
  ASSERT_EQ(WIN32_portmap_set(kProgram, 999, PM_PROTOCOL_TCP, 1), 1);  // the map exists
  bool registered = false;
  for (int32_t nth = 1; nth < 200 && !registered; ++nth) {
    win_registry_set_test_uid(kAlice);
    win_fault_set(WinFaultKind::write, nth);
    registered = WIN32_portmap_set(kProgram, nth, PM_PROTOCOL_TCP, 5001) == 1;
    win_fault_reset();
    win_registry_set_test_uid(kBob);
    const std::string entry =
        std::string(PM_PORTMAP_KEY) + "\\rpc:" + std::to_string(kProgram) + ":" + std::to_string(nth);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, entry.c_str(), 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
      RegCloseKey(key);
      HKEY slipped = nullptr;
      EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (entry + "\\slip").c_str(), 0, nullptr,
                                REG_OPTION_VOLATILE, KEY_READ, nullptr, &slipped, nullptr),
                static_cast<LONG>(ERROR_ACCESS_DENIED))
          << nth;
      if (slipped != nullptr) RegCloseKey(slipped);
    }
    win_registry_set_test_uid(kAlice);
    if (registered) {
      EXPECT_EQ(WIN32_portmap_unset(kProgram, nth), 1) << nth;
    }
  }
  EXPECT_TRUE(registered);
}

// Registrations of one pair at the same moment: exactly one wins.
TEST_F(RegistryPortmap, SimultaneousRegistrationsHaveOneWinner) {
  ASSERT_EQ(WIN32_portmap_set(kProgram, 99, PM_PROTOCOL_TCP, 1), 1);  // the map exists
  constexpr int kThreads = 6;
  constexpr int kPrograms = 8;
  std::atomic<int> wins[kPrograms] = {};
  std::atomic<int> winner_port[kPrograms] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int p = 0; p < kPrograms; ++p) {
        const auto port = static_cast<uint16_t>(6000 + 100 * p + t);
        if (WIN32_portmap_set(kProgram + p, 1, PM_PROTOCOL_TCP, port) == 1) {
          ++wins[p];
          winner_port[p] = port;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int p = 0; p < kPrograms; ++p) {
    EXPECT_EQ(wins[p], 1) << p;
    EXPECT_EQ(WIN32_portmap_getport(kProgram + p, 1, PM_PROTOCOL_TCP), winner_port[p]) << p;
  }
}

TEST(Portmap, LocalAddresses) {
  sockaddr_in mine = {};
  get_myaddress(&mine);
  struct Case {
    sockaddr_in address;
    int local;
  };
  const Case cases[] = {
      {address_of("127.0.0.1"), 1},
      {mine, 1},
      {address_of("10.55.0.1", 111), 0},
      {address_of("127.0.0.2"), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pm_is_local_address(&c.address), c.local) << inet_ntoa(c.address.sin_addr);
  }
  EXPECT_EQ(pm_is_local_address(nullptr), 0);
}

TEST(Portmap, RegistrationListKeepsRowsAcrossInit) {
  pm_reset();
  int rows = -1;
  EXPECT_EQ(pm_reglist_rows(&rows), nullptr);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(pm_reglist_init(3, 4), 1);
  EXPECT_EQ(pm_reglist_add(1, 2, 3, 4), 1);
  EXPECT_EQ(pm_reglist_add(-5, 6, 7, 8), 1);
  EXPECT_EQ(pm_reglist_init(5, 6), 1);
  const int32_t* list = pm_reglist_rows(&rows);
  ASSERT_EQ(rows, 2);
  const int32_t expected[] = {-1, 1, 2, 3, 4, -1, -5, 6, 7, 8};
  for (int i = 0; i < 2 * PM_REGLIST_ROW_WORDS; ++i) EXPECT_EQ(list[i], expected[i]) << i;
  EXPECT_EQ(pm_reglist_check_a(), 1);
  EXPECT_EQ(pm_reglist_check_b(), 1);
  pm_reset();
}
