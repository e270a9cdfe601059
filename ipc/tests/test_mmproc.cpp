// The message module and the layer's clients between real processes, each
// case in a machine of its own (files/tests/portmap_netns.sh): with the
// real rpcbind, or with the registry port map when no portmapper runs.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "files/hostname.h"
#include "files/portmap.h"
#include "files/rpcdisp.h"
#include "files/tests/netns_support.h"
#include "files/tests/service_loop.h"
#include "ipc/commlayer.h"
#include "ipc/mmclient.h"
#include "ipc/peerdb.h"
#include "ipc/rpctable.h"
#include "ipc/session.h"
#include "ipc/sessmsg.h"
#include "ipc/tests/xdr_support.h"
#include "ipc/transport.h"
#include "platform/base.h"
#include "platform/registry.h"
#include "platform/tests/temp_root.h"

namespace {

constexpr const char* kInnerFlag = "ZEL_MMPROC_INNER";
constexpr const char* kOtherHost = "10.55.0.1";    // on loopback inside the namespace
constexpr const char* kUnreachable = "10.9.9.9";   // no route inside the namespace
constexpr int32_t kFixedProgram = 0x20000301;
constexpr int32_t kPosingProgram = 0x20000302;

template <class Function>
xdrproc_t codec(Function function) {
  return reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(function));
}

PeerChannelAddress here(int32_t program, int32_t version) {
  PeerChannelAddress address = {};
  address.kind = CHANNEL_INTERNET;
  address.program = program;
  address.version = version;
  const int32_t host = own_host_address();
  memcpy(address.host, &host, 4);
  return address;
}

bool rpcinfo_port(int32_t program, int* port) {
  FILE* listing = popen((std::string(kNetnsShellPath) + "rpcinfo -p 127.0.0.1 2>/dev/null").c_str(), "r");
  if (listing == nullptr) return false;
  bool found = false;
  char line[256];
  while (fgets(line, sizeof line, listing) != nullptr) {
    long number = 0;
    long version = 0;
    char proto[16] = {};
    int listed = 0;
    if (sscanf(line, "%ld %ld %15s %d", &number, &version, proto, &listed) == 4 && number == program) {
      found = true;
      if (port != nullptr) *port = listed;
    }
  }
  pclose(listing);
  return found;
}

bool rpcinfo_lists_port(int wanted) {
  FILE* listing = popen((std::string(kNetnsShellPath) + "rpcinfo -p 127.0.0.1 2>/dev/null").c_str(), "r");
  if (listing == nullptr) return false;
  bool found = false;
  char line[256];
  while (fgets(line, sizeof line, listing) != nullptr) {
    int port = 0;
    if (sscanf(line, "%*s %*s %*s %d", &port) == 1 && port == wanted) found = true;
  }
  pclose(listing);
  return found;
}

// Waits up to `seconds` for `condition`.
template <class Condition>
bool eventually(Condition condition, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    usleep(20000);
  }
  return condition();
}

// A comm_peer process talked to over its standard input and output.
class PeerProcess {
 public:
  PeerProcess() {
    int in[2];
    int out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      execl(ZEL_COMM_PEER, ZEL_COMM_PEER, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = fdopen(out[0], "r");
  }
  ~PeerProcess() {
    if (to_ >= 0) close(to_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (from_ != nullptr) fclose(from_);
  }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  std::string ask(const std::string& command) {
    const std::string line = command + "\n";
    if (write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "";
    char answer[512];
    if (fgets(answer, sizeof answer, from_) == nullptr) return "";
    std::string text = answer;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  // "launched P V": the program, or 0.
  int32_t launch(const std::string& command = "launch") {
    int program = 0;
    int version = 0;
    const std::string said = ask(command);
    return sscanf(said.c_str(), "launched %d %d", &program, &version) == 2 ? program : 0;
  }
  void kill_now() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  int wait_exit() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  FILE* from_ = nullptr;
};

// The pid of the module serving `program` (read from /proc), or -1.
pid_t module_pid(int32_t program) {
  const std::string wanted = std::to_string(program);
  DIR* proc = opendir("/proc");
  pid_t found = -1;
  while (dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
    const pid_t pid = static_cast<pid_t>(atoi(entry->d_name));
    if (pid <= 0) continue;
    FILE* cmdline = fopen(("/proc/" + std::string(entry->d_name) + "/cmdline").c_str(), "r");
    if (cmdline == nullptr) continue;
    char text[1024] = {};
    const size_t n = fread(text, 1, sizeof text - 1, cmdline);
    fclose(cmdline);
    std::vector<std::string> words;
    for (size_t at = 0; at < n; at += strlen(text + at) + 1) words.emplace_back(text + at);
    if (words.size() == 4 && words[0].find("zel_comm_msg") != std::string::npos && words[1] == wanted) found = pid;
  }
  if (proc != nullptr) closedir(proc);
  return found;
}

// A process that has ended (a zombie counts as ended).
bool has_ended(pid_t pid) {
  FILE* stat = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (stat == nullptr) return true;
  char state = '?';
  const int read = fscanf(stat, "%*d (%*[^)]) %c", &state);
  fclose(stat);
  return read == 1 && (state == 'Z' || state == 'X');
}

int open_descriptors() {
  int count = 0;
  DIR* fds = opendir("/proc/self/fd");
  while (dirent* entry = fds != nullptr ? readdir(fds) : nullptr) {
    if (entry->d_name[0] != '.') ++count;
  }
  if (fds != nullptr) closedir(fds);
  return count;
}

// ---- A plain server posing as a message module, with its own XDR ----

std::atomic<int32_t> g_posing_number{0};
std::atomic<int> g_hostile_mode{0};  // 0: answer properly

bool_t raw_words(XDR* xdrs, void* data) {
  auto* values = static_cast<std::vector<uint32_t>*>(data);
  for (uint32_t& v : *values) {
    if (!xdr_u_int32_t(xdrs, &v)) return FALSE;
  }
  return TRUE;
}

// Reads the request type and skips the rest: this server takes only
// bodiless requests.
bool_t request_type_only(XDR* xdrs, void* data) { return xdr_int(xdrs, static_cast<int*>(data)); }

void posing_dispatch(svc_req* request, SVCXPRT* transport) {
  if (request->rq_proc == NULLPROC) {
    svc_sendreply(transport, codec(xdr_void), nullptr);
    return;
  }
  int type = 0;
  if (!svc_getargs(transport, codec(request_type_only), reinterpret_cast<char*>(&type))) {
    svcerr_decode(transport);
    return;
  }
  std::vector<uint32_t> answer;
  switch (g_hostile_mode.load()) {
    case 1:  // a PEEK list of 2^31 entries
      answer = {5, 0x80000000u, 1, 1};
      break;
    case 2:  // a PEEK list of -1 entries
      answer = {5, 0xFFFFFFFFu};
      break;
    case 3:  // a queued message cut short
      answer = {3, 9, 1};
      break;
    case 4:  // a well-formed answer of the wrong type
      answer = {1, 5};
      break;
    default:
      answer = {static_cast<uint32_t>(type), static_cast<uint32_t>(g_posing_number.load())};
  }
  svc_sendreply(transport, codec(raw_words), reinterpret_cast<char*>(&answer));
}

SVCXPRT* start_posing_module() {
  SVCXPRT* transport = zel_svctcp_create(RPC_ANYSOCK, 0, 0);
  EXPECT_NE(transport, nullptr);
  EXPECT_TRUE(zel_svc_register(transport, kPosingProgram, 2, posing_dispatch, IPPROTO_TCP));
  return transport;
}

// ---- A plain client with its own XDR ----

bool_t plain_request(XDR* xdrs, void* data) {
  int* type = static_cast<int*>(data);
  if (!xdr_int(xdrs, type)) return FALSE;
  int flag = 0;
  return *type == SM_TYPE_SHUTDOWN ? xdr_int(xdrs, &flag) : TRUE;
}
bool_t plain_answer(XDR* xdrs, void* data) {
  auto* pair = static_cast<int*>(data);
  if (!xdr_int(xdrs, &pair[0])) return FALSE;
  if (pair[0] == 1 || pair[0] == 2 || pair[0] == 8 || pair[0] == 10) return xdr_int(xdrs, &pair[1]);
  if (pair[0] == 5) return xdr_int(xdrs, &pair[1]);  // the count; this test queues nothing
  return TRUE;
}

// Calls `procedure` with a bodiless request of `type` from a socket bound
// to `source`; the answer's type and first word, or {-1, status}.
std::pair<int, int> plain_call(int32_t program, u_long procedure, int type, const char* source = nullptr) {
  sockaddr_in server = {};
  server.sin_family = AF_INET;
  server.sin_addr.s_addr = inet_addr("127.0.0.1");
  // One look-up per program: the timed calls ask no portmapper.
  static int32_t known_program = 0;
  static int known_port = 0;
  if (known_program != program) {
    known_port = 0;
    rpcinfo_port(program, &known_port);
    known_program = program;
  }
  server.sin_port = htons(static_cast<uint16_t>(known_port));
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (source != nullptr) {
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = inet_addr(source);
    bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
    server.sin_addr.s_addr = inet_addr(source);  // reach the module on that address too
  }
  if (connect(s, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
    close(s);
    return {-1, -1};
  }
  CLIENT* client = clnttcp_create(&server, static_cast<u_long>(program), 2, &s, 0, 0);
  if (client == nullptr) {
    close(s);
    return {-1, -2};
  }
  int answer[2] = {0, 0};
  timeval timeout = {5, 0};
  const clnt_stat status = clnt_call(client, procedure, codec(plain_request), reinterpret_cast<char*>(&type),
                                     codec(plain_answer), reinterpret_cast<char*>(answer), timeout);
  clnt_destroy(client);
  close(s);
  if (status != RPC_SUCCESS) return {-1, status};
  return {answer[0], answer[1]};
}

// A raw TCP connection to the module's port.
int raw_connection(int32_t program) {
  int port = 0;
  if (!rpcinfo_port(program, &port)) return -1;
  sockaddr_in server = {};
  server.sin_family = AF_INET;
  server.sin_addr.s_addr = inet_addr("127.0.0.1");
  server.sin_port = htons(static_cast<uint16_t>(port));
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(s, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
    close(s);
    return -1;
  }
  return s;
}

void common_settings() {
  mm_set_call_timeout(5);
  mm_set_probe_pause_ms(50);
  peerdb_set_launch_wait(5);
}

// ---- Cases run inside the namespace ----

// A launched module: its real port on the portmapper, alive, and gone with
// its mapping after the shutdown.
void launch_and_shutdown() {
  common_settings();
  PeerProcess peer;
  const int32_t program = peer.launch();
  ASSERT_GE(program, RPC_TRANSIENT_FIRST);
  ASSERT_LE(program, RPC_TRANSIENT_LAST);
  int port = 0;
  ASSERT_TRUE(rpcinfo_port(program, &port));
  EXPECT_NE(port, PEER_PLACEHOLDER_PORT);
  EXPECT_EQ(are_you_alive(here(program, 2)), 1);
  EXPECT_EQ(peer.ask("exit"), "bye");
  EXPECT_EQ(peer.wait_exit(), 0);
  EXPECT_TRUE(eventually([&] { return !rpcinfo_port(program, nullptr); }, 3)) << "mapping left behind";
  EXPECT_TRUE(eventually([&] { return module_pid(program) < 0; }, 3)) << "module left running";
}

// Two processes exchange messages and collect them with every queue call.
void exchange() {
  common_settings();
  PeerProcess a;
  PeerProcess b;
  const int32_t pa = a.launch();
  const int32_t pb = b.launch();
  ASSERT_NE(pa, 0);
  ASSERT_NE(pb, 0);
  ASSERT_NE(pa, pb);
  int ignored = 0;
  int number = 0;
  const std::string sent = a.ask("send " + std::to_string(pb) + " 2 7");
  ASSERT_EQ(sscanf(sent.c_str(), "sent %d %d", &ignored, &number), 2) << sent;
  EXPECT_EQ(ignored, 1);
  EXPECT_GT(number, 1) << "the module answers its process's start time";
  a.ask("send " + std::to_string(pb) + " 2 8");
  const std::string address = a.ask("address");
  int apid = 0;
  int ahost = 0;
  ASSERT_EQ(sscanf(address.c_str(), "address %*d %*d %d %d", &apid, &ahost), 2);
  a.ask("send " + std::to_string(pb) + " 2 9 2");  // an ACCEPT of session 9
  // The queue holds three (ZEL_COMM_MSG_QUEUE): a fourth is refused.
  EXPECT_EQ(a.ask("send " + std::to_string(pb) + " 2 10"), "sent 8 " + std::to_string(MM_ERR_QUEUE_FULL));
  int count = 0;
  int first = 0;
  int second = 0;
  int result = 0;
  const std::string peeked = b.ask("peek");
  ASSERT_EQ(sscanf(peeked.c_str(), "peek %d %d %d %d", &result, &count, &first, &second), 4) << peeked;
  EXPECT_EQ(result, 1);
  EXPECT_EQ(count, 2) << "only the requests";
  EXPECT_EQ(b.ask("delete " + std::to_string(first)), "delete 1");
  EXPECT_EQ(b.ask("peek").substr(0, 8), "peek 1 1");
  EXPECT_EQ(b.ask("session 9 " + std::to_string(apid) + " " + std::to_string(ahost)), "session 1");
  EXPECT_EQ(b.ask("session 9 " + std::to_string(apid) + " " + std::to_string(ahost)), "session 0");
  EXPECT_EQ(b.ask("next"), "next 1 8");
  EXPECT_EQ(b.ask("next"), "next 0 0");
  EXPECT_EQ(a.ask("next"), "next 0 0") << "A's own queue is its own";
  a.ask("exit");
  b.ask("exit");
}

// A start that fails leaves neither a module nor a mapping behind.
void failed_launch() {
  common_settings();
  SetEnvironmentVariableA("ZEL_COMM_MSG_EXE", "/nonexistent/zel_comm_msg");
  setenv("ZEL_COMM_MSG_EXE", "/nonexistent/zel_comm_msg", 1);
  PeerProcess peer;
  EXPECT_EQ(peer.ask("launch"), "failed");
  const PeerChannelAddress asked = here(RPC_TRANSIENT_ASK, 2);
  mm_set_mm_address(0, &asked);
  testing::internal::CaptureStderr();
  EXPECT_EQ(launch_msg_module("/nonexistent/zel_comm_msg", 0), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("could not start message module"), std::string::npos) << said;
  PeerChannelAddress reserved = {};
  mm_get_mm_address(&reserved);
  ASSERT_GE(reserved.program, RPC_TRANSIENT_FIRST);
  EXPECT_EQ(rpc_get_local_port(reserved.program, 2), 0) << "the placeholder stayed";
  EXPECT_FALSE(rpcinfo_lists_port(PEER_PLACEHOLDER_PORT));
}

// A live module under a fixed program refuses a second launch.
void fixed_second_launch() {
  common_settings();
  PeerProcess peer;
  ASSERT_EQ(peer.launch("launch_fixed " + std::to_string(kFixedProgram)), kFixedProgram);
  PeerProcess second;
  EXPECT_EQ(second.ask("launch_fixed " + std::to_string(kFixedProgram)), "failed");
  const PeerChannelAddress fixed = here(kFixedProgram, 2);
  mm_set_mm_address(0, &fixed);
  char path[PEER_PATH_BYTES];
  ASSERT_NE(get_comm_msg_exe_env(0, path), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(launch_msg_module(path, 0), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Detect an existing live zel_comm_msg"), std::string::npos);
  EXPECT_EQ(are_you_alive(fixed), 1) << "the first module runs on";
  // Asked to look first, a process that finds the live module starts its
  // own under a transient number instead.
  mm_set_check_previous(1);
  ASSERT_EQ(launch_msg_module(path, 0), 1);
  EXPECT_EQ(mm_get_check_previous(), 0);
  PeerChannelAddress own = {};
  mm_get_mm_address(&own);
  EXPECT_GE(own.program, RPC_TRANSIENT_FIRST);
  EXPECT_EQ(are_you_alive(own), 1);
  set_comm_layer_initialized(1);
  comm_layer_shutdown();
  EXPECT_TRUE(eventually([&] { return !rpcinfo_port(own.program, nullptr); }, 3));
  EXPECT_EQ(are_you_alive(fixed), 1);
  peer.ask("exit");
}

// The owner killed: its module answers 0, then unmaps and ends.
void owner_killed() {
  common_settings();
  PeerProcess peer;
  const int32_t program = peer.launch();
  ASSERT_NE(program, 0);
  const pid_t module = module_pid(program);
  ASSERT_GT(module, 0);
  peer.kill_now();
  EXPECT_EQ(are_you_alive(here(program, 2)), 0);
  EXPECT_TRUE(eventually([&] { return !rpcinfo_port(program, nullptr); }, 10)) << "the module kept its mapping";
  EXPECT_TRUE(eventually([&] { return has_ended(module); }, 5)) << "the module runs on";
}

// The module killed: check_alive answers 0 and the peer is dropped.
void module_killed() {
  common_settings();
  PeerProcess peer;
  const int32_t program = peer.launch();
  ASSERT_NE(program, 0);
  PeerHandle handle = {};
  const PeerChannelAddress address = here(program, 2);
  ASSERT_EQ(add_peer_by_mm_address("Comm Peer", &address, &handle), 1);
  EXPECT_EQ(verify_peer(handle, 0), 1);
  int32_t incarnation = 0;
  get_peer_incarnation_number(handle, &incarnation);
  EXPECT_GT(incarnation, 1);
  const pid_t module = module_pid(program);
  ASSERT_GT(module, 0);
  kill(module, SIGKILL);
  ASSERT_TRUE(eventually([&] { return has_ended(module); }, 3));
  EXPECT_EQ(check_alive(handle), 0);
  EXPECT_EQ(verify_peer(handle, 0), 0);
  // The collection drops it.
  peerdb_garbage_collect();
  EXPECT_EQ(peer_handle_valid(handle.index, handle.unique), 0);
}

// No portmapper answers at the host: -2 after two attempts.
void no_portmapper_answers() {
  common_settings();
  PeerChannelAddress away = here(kFixedProgram, 2);
  const in_addr_t host = inet_addr(kUnreachable);
  memcpy(away.host, &host, 4);
  EXPECT_EQ(are_you_alive(away), -2);
}

// Without a portmapper the module's mapping lives in the registry port map.
void registry_launch() {
  common_settings();
  TempPlatformRoot root;
  pm_reset();
  ASSERT_EQ(pm_portmapper_usable(), 0);
  PeerProcess peer;
  const int32_t program = peer.launch();
  ASSERT_NE(program, 0);
  const uint16_t port = WIN32_portmap_getport(program, 2, PM_PROTOCOL_TCP);
  EXPECT_NE(port, 0);
  EXPECT_NE(port, PEER_PLACEHOLDER_PORT);
  EXPECT_EQ(are_you_alive(here(program, 2)), 1);
  EXPECT_EQ(peer.ask("exit"), "bye");
  EXPECT_TRUE(eventually([&] { return WIN32_portmap_getport(program, 2, PM_PROTOCOL_TCP) == 0; }, 3));
}

// Clients: a reserved source port for root, none (and no message) without
// the right; no descriptor left after many creations.
void client_ports(bool privileged) {
  SVCXPRT* transport = start_posing_module();
  ServiceLoop loop;
  const PeerChannelAddress address = here(kPosingProgram, 2);
  testing::internal::CaptureStderr();
  CLIENT* client = rpc_client_for_address(address.host, kPosingProgram, 2);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_NE(client, nullptr);
  int fd = -1;
  ASSERT_TRUE(clnt_control(client, CLGET_FD, reinterpret_cast<char*>(&fd)));
  sockaddr_in local = {};
  socklen_t length = sizeof local;
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
  if (privileged) {
    EXPECT_LT(ntohs(local.sin_port), 1024);
  } else {
    EXPECT_GE(ntohs(local.sin_port), 1024);
    EXPECT_EQ(said, "");
  }
  destroy_client(client);
  const int before = open_descriptors();
  testing::internal::CaptureStderr();  // reserved ports run out on the way
  for (int i = 0; i < 1000; ++i) destroy_client(rpc_client_for_address(address.host, kPosingProgram, 2));
  testing::internal::GetCapturedStderr();
  // The serving thread closes its ends as it notices them.
  EXPECT_TRUE(eventually([&] { return open_descriptors() <= before; }, 2)) << open_descriptors() << " > " << before;
  zel_svc_unregister(kPosingProgram, 2);
  svc_destroy(transport);
}
void clients_root() { client_ports(true); }
void clients_unprivileged() { client_ports(false); }

// verify_peer against a plain server posing as a module.
void verify_with_posing_module() {
  common_settings();
  SVCXPRT* transport = start_posing_module();
  ServiceLoop loop;
  const PeerChannelAddress address = here(kPosingProgram, 2);
  g_posing_number = 1000;
  PeerHandle handle = {};
  ASSERT_EQ(add_peer_by_mm_address("Comm Peer", &address, &handle), 1);
  EXPECT_EQ(verify_peer(handle, 0), 1);
  int32_t incarnation = 0;
  get_peer_incarnation_number(handle, &incarnation);
  EXPECT_EQ(incarnation, 1000);
  // The same module address again: the live peer is answered.
  PeerHandle again = {};
  ASSERT_EQ(add_peer_by_mm_address("Comm Peer", &address, &again), 1);
  EXPECT_EQ(again.unique, handle.unique);
  // A restarted module: kept with adopt, dropped without.
  g_posing_number = 1001;
  EXPECT_EQ(verify_peer(handle, 1), 1);
  get_peer_incarnation_number(handle, &incarnation);
  EXPECT_EQ(incarnation, 1001);
  // The out client is kept for the same address and dropped for another.
  ASSERT_EQ(set_peer_out_request_address(handle, &address), 1);
  CommChannel channel = {};
  ASSERT_EQ(get_peer_out_channel(handle, &channel), 1);
  ASSERT_NE(channel.client, nullptr);
  ASSERT_EQ(set_peer_out_request_address(handle, &address), 1);
  EXPECT_EQ(peerdb_entry(handle.index)->out_channel.client, channel.client);
  PeerChannelAddress other = address;
  other.program = kFixedProgram;
  ASSERT_EQ(set_peer_out_request_address(handle, &other), 1);
  EXPECT_EQ(peerdb_entry(handle.index)->out_channel.client, nullptr);
  g_posing_number = 1002;
  EXPECT_EQ(verify_peer(handle, 0), 0);
  EXPECT_EQ(peer_handle_valid(handle.index, handle.unique), 0);
  // A module whose process is gone.
  ASSERT_EQ(add_peer_by_mm_address("Comm Peer", &address, &handle), 1);
  g_posing_number = 0;
  EXPECT_EQ(verify_peer(handle, 1), 0);
  zel_svc_unregister(kPosingProgram, 2);
  svc_destroy(transport);
}

// Hostile answers to our stubs are refused; the process runs on.
void hostile_answers() {
  common_settings();
  SVCXPRT* transport = start_posing_module();
  ServiceLoop loop;
  const PeerChannelAddress address = here(kPosingProgram, 2);
  mm_set_mm_address(0, &address);
  for (int mode : {1, 2, 3}) {
    g_hostile_mode = mode;
    RequestList* list = nullptr;
    SessionMessage message = {};
    EXPECT_EQ(mode == 3 ? pcm_getnext_any_session_msg(&message) : pcm_get_all_request_messages(&list), -1) << mode;
    EXPECT_EQ(list, nullptr);
  }
  // Answers of the wrong type are failures, not successes.
  g_hostile_mode = 4;
  SessionMessage message = {};
  EXPECT_EQ(pcm_getnext_any_session_msg(&message), -1);
  EXPECT_EQ(delete_queued_request(3), 0);
  EXPECT_EQ(send_shutdown(), 0);
  g_hostile_mode = 0;
  EXPECT_EQ(delete_queued_request(3), 1);
  EXPECT_EQ(send_shutdown(), 1);
  g_posing_number = 5;
  EXPECT_EQ(are_you_alive(address), 1) << "the client side goes on";
  mm_reset();
  zel_svc_unregister(kPosingProgram, 2);
  svc_destroy(transport);
}

// A plain client with its own XDR talks to the module; the queue calls are
// refused to a caller from elsewhere; bad input leaves the module serving.
void interop_and_bad_input() {
  common_settings();
  PeerProcess peer;
  const int32_t program = peer.launch();
  ASSERT_NE(program, 0);
  auto alive = plain_call(program, MM_PROC_ARE_YOU_ALIVE, SM_TYPE_ARE_YOU_ALIVE);
  EXPECT_EQ(alive.first, SM_TYPE_ARE_YOU_ALIVE);
  EXPECT_GT(alive.second, 1);
  EXPECT_EQ(plain_call(program, MM_PROC_GET_VERSION, SM_TYPE_VERSION), std::make_pair(SM_TYPE_VERSION, 1));
  EXPECT_EQ(plain_call(program, MM_PROC_PEEK_REQUESTS, SM_TYPE_PEEK_REQUESTS).first, SM_TYPE_PEEK_REQUESTS);
  EXPECT_EQ(plain_call(program, MM_PROC_DELETE, SM_TYPE_ARE_YOU_ALIVE).first, SM_TYPE_ERROR) << "wrong request type";
  // From an address that is not this computer's: queue calls get type 8.
  for (u_long procedure : {MM_PROC_GET_NEXT, MM_PROC_PEEK_REQUESTS, MM_PROC_SHUTDOWN}) {
    const int type = procedure == MM_PROC_SHUTDOWN ? SM_TYPE_SHUTDOWN : static_cast<int>(procedure);
    const auto answer = plain_call(program, procedure, type, kOtherHost);
    EXPECT_EQ(answer.first, SM_TYPE_ERROR) << procedure;
    EXPECT_EQ(answer.second, MM_ERR_NOT_LOCAL) << procedure;
  }
  EXPECT_EQ(plain_call(program, MM_PROC_ARE_YOU_ALIVE, SM_TYPE_ARE_YOU_ALIVE, kOtherHost).first,
            SM_TYPE_ARE_YOU_ALIVE) << "open procedures stay open";

  // Garbage on a raw socket.
  int garbage = raw_connection(program);
  ASSERT_GE(garbage, 0);
  char noise[100];
  for (size_t i = 0; i < sizeof noise; ++i) noise[i] = static_cast<char>(i * 37);
  EXPECT_EQ(send(garbage, noise, sizeof noise, MSG_NOSIGNAL), 100);
  // A record cut short and then silence.
  int cut = raw_connection(program);
  const Bytes head = words({0x80000000u | 1000u, 1, 0});
  EXPECT_EQ(send(cut, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
  // A record over the limit.
  int huge = raw_connection(program);
  const Bytes mark = words({0x80000000u | 0x7FFFFFF0u, 0, 0, 2});
  EXPECT_EQ(send(huge, mark.data(), mark.size(), MSG_NOSIGNAL), static_cast<ssize_t>(mark.size()));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(plain_call(program, MM_PROC_GET_VERSION, SM_TYPE_VERSION).first, SM_TYPE_VERSION);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "another client waited";
  // A MESSAGE whose address has kind 7 does not decode.
  CLIENT* client = rpc_client_for_address(here(program, 2).host, program, 2);
  ASSERT_NE(client, nullptr);
  std::vector<uint32_t> bad = {SM_TYPE_MESSAGE, SM_MSG_REQUEST, 1, 2, 3, 4, 5, 0, 7};
  int answer[2] = {};
  timeval timeout = {5, 0};
  EXPECT_EQ(clnt_call(client, MM_PROC_MESSAGE, codec(raw_words), reinterpret_cast<char*>(&bad), codec(plain_answer),
                      reinterpret_cast<char*>(answer), timeout),
            RPC_CANTDECODEARGS);
  destroy_client(client);
  EXPECT_EQ(are_you_alive(here(program, 2)), 1) << "the module runs on";
  close(garbage);
  close(cut);
  close(huge);
  peer.ask("exit");
}

void null_dispatch(svc_req* request, SVCXPRT* transport) {
  if (request->rq_proc == NULLPROC) svc_sendreply(transport, codec(xdr_void), nullptr);
}

// Transient numbers: taken ones are skipped, every version is mapped, and a
// reserved number holds the placeholder port.
void transient_search() {
  TempPlatformRoot root;
  pm_reset();
  rpc_table_reset();
  ASSERT_EQ(pm_portmapper_usable(), 0);
  ASSERT_EQ(WIN32_portmap_set(RPC_TRANSIENT_FIRST, 1, PM_PROTOCOL_TCP, 1), 1);
  SVCXPRT* transport = zel_svctcp_create(RPC_ANYSOCK, 0, 0);
  ASSERT_NE(transport, nullptr);
  const int32_t first = register_transient_rpc(transport, 2, null_dispatch, IPPROTO_TCP);
  EXPECT_EQ(first, RPC_TRANSIENT_FIRST + 1);
  for (int32_t version : {1, 2}) EXPECT_EQ(WIN32_portmap_getport(first, version, PM_PROTOCOL_TCP), transport->xp_port);
  // Version 2 of the next one is taken: its version 1 goes again.
  ASSERT_EQ(WIN32_portmap_set(first + 1, 2, PM_PROTOCOL_TCP, 2), 1);
  EXPECT_EQ(register_transient_rpc(transport, 2, null_dispatch, IPPROTO_TCP), first + 2);
  EXPECT_EQ(WIN32_portmap_getport(first + 1, 1, PM_PROTOCOL_TCP), 0);
  EXPECT_EQ(WIN32_portmap_getport(first + 1, 2, PM_PROTOCOL_TCP), 2) << "another's mapping stays";
  int32_t reserved = 0;
  ASSERT_EQ(reserve_msg_module_progid(&reserved, 2, PM_PROTOCOL_TCP), 1);
  EXPECT_GE(reserved, RPC_TRANSIENT_FIRST);
  EXPECT_LE(reserved, RPC_TRANSIENT_LAST);
  EXPECT_EQ(WIN32_portmap_getport(reserved, 2, PM_PROTOCOL_TCP), PEER_PLACEHOLDER_PORT);
  int32_t next = 0;
  ASSERT_EQ(reserve_msg_module_progid(&next, 2, PM_PROTOCOL_TCP), 1);
  EXPECT_EQ(next, rpc_next_transient(reserved));
  for (int32_t number : {first, first + 2}) {
    for (int32_t version : {1, 2}) zel_svc_unregister(number, version);
  }
  for (int32_t number : {reserved, next}) pm_unset_mapping(number, 2);
  svc_destroy(transport);
}

// A port map that refuses every registration: the searches give up after
// a bounded number of candidates instead of walking the whole range.
void transient_refusals() {
  TempPlatformRoot root;
  pm_reset();
  rpc_table_reset();
  ASSERT_EQ(pm_portmapper_usable(), 0);
  EXPECT_EQ(WIN32_portmap_getport(RPC_TRANSIENT_FIRST, 1, PM_PROTOCOL_TCP), 0);  // the store is ours
  win_registry_set_test_uid(4242);  // no map yet, and no right to make one
  SVCXPRT* transport = zel_svctcp_create(RPC_ANYSOCK, 0, 0);
  ASSERT_NE(transport, nullptr);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(register_transient_rpc(transport, 1, null_dispatch, IPPROTO_TCP), 0);
  int32_t reserved = -1;
  EXPECT_EQ(reserve_msg_module_progid(&reserved, 2, PM_PROTOCOL_TCP), 0);
  EXPECT_EQ(reserved, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  win_registry_set_test_uid(-1);
  svc_destroy(transport);
}

// Something that takes connections on the placeholder port and never
// answers: a launch does not wait on it.
void placeholder_owner() {
  common_settings();
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(PEER_PLACEHOLDER_PORT);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  PeerProcess peer;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NE(peer.launch(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  peer.ask("exit");
  close(listener);
}

struct Scenario {
  const char* name;
  const char* options;
  void (*run)();
};
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }
const Scenario kScenarios[] = {
    {"launch_and_shutdown", "--rpcbind", launch_and_shutdown},
    {"exchange", "--rpcbind", exchange},
    {"failed_launch", "--rpcbind", failed_launch},
    {"fixed_second_launch", "--rpcbind", fixed_second_launch},
    {"owner_killed", "--rpcbind", owner_killed},
    {"module_killed", "--rpcbind", module_killed},
    {"no_portmapper_answers", "", no_portmapper_answers},
    {"registry_launch", "", registry_launch},
    {"clients_root", "--rpcbind", clients_root},
    {"clients_unprivileged", "--rpcbind --as-uid 4242", clients_unprivileged},
    {"verify_with_posing_module", "--rpcbind", verify_with_posing_module},
    {"hostile_answers", "--rpcbind", hostile_answers},
    {"interop_and_bad_input", "--rpcbind --address 10.55.0.1", interop_and_bad_input},
    {"transient_search", "", transient_search},
    {"placeholder_owner", "--rpcbind", placeholder_owner},
    {"transient_refusals", "", transient_refusals},
};

// The computer name must resolve to an address that is up in the
// namespace: one outside 127/8 is added to its loopback.
std::string host_address_option() {
  const uint32_t address = zel_get_own_host_addr();
  if (address == 0 || (ntohl(address) >> 24) == 127) return "";
  in_addr in = {};
  in.s_addr = address;
  return std::string(" --address ") + inet_ntoa(in);
}

}  // namespace

TEST(MmProcNamespace, Inner) {
  const char* wanted = getenv(kInnerFlag);
  if (wanted == nullptr) GTEST_SKIP() << "runs only inside the namespace (see MmProcNetns)";
  for (const Scenario& scenario : kScenarios) {
    if (strcmp(scenario.name, wanted) == 0) {
      scenario.run();
      return;
    }
  }
  FAIL() << "no scenario " << wanted;
}

class MmProcNetns : public testing::TestWithParam<Scenario> {};

TEST_P(MmProcNetns, Scenario) {
  if (!namespaces_permitted()) {
    GTEST_SKIP() << "user and network namespaces are not permitted (unshare -rn fails)";
  }
  const std::string options = std::string(GetParam().options) + host_address_option();
  const std::string environment =
      std::string("ZEL_COMM_MSG_EXE='") + ZEL_COMM_MSG_EXE_PATH + "' ZEL_COMM_MSG_GRACE_MS=3000 ZEL_COMM_MSG_QUEUE=3";
  EXPECT_EQ(run_in_namespace(ZEL_PORTMAP_NETNS, ZEL_PORTMAP_SHIM, kInnerFlag, GetParam().name, options.c_str(),
                             "MmProcNamespace.Inner", environment),
            0)
      << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Cases, MmProcNetns, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });
