// The layer between real processes on the real rpcbind, each case in a
// machine of its own (portmap_netns.sh): start-up twice and after a
// failure, shutdown clearing the port map, malformed calls from a raw
// socket, plain ONC RPC clients and servers, tool calls in every mode and
// protocol generation over RPC, pipes and socket channels, peers that fail
// or stay silent, and session requests between message modules.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/hostname.h"
#include "files/portmap.h"
#include <rpc/pmap_clnt.h>
#include "files/tests/netns_support.h"
#include "ipc/commrec.h"
#include "ipc/packet.h"
#include "ipc/rpcservers.h"
#include "ipc/commlayer.h"
#include "ipc/engine.h"
#include "ipc/mmclient.h"
#include "ipc/mmxdr.h"
#include "ipc/rpctools.h"
#include "ipc/svcreg.h"
#include "ipc/toolchan.h"
#include "ipc/peerdb.h"
#include "ipc/session.h"
#include "ipc/sessstack.h"
#include "ipc/sessnego.h"
#include "ipc/sessorder.h"
#include "foundation/getmem.h"
#include "ipc/tests/packet_support.h"
#include "ipc/tests/tool_support.h"

namespace {

constexpr const char* kInnerFlag = "ZEL_LAYERPROC_INNER";

// The programs rpcinfo lists on this machine.
std::vector<long> rpcinfo_programs() {
  std::vector<long> programs;
  FILE* listing = popen((std::string(kNetnsShellPath) + "rpcinfo -p 127.0.0.1 2>/dev/null").c_str(), "r");
  if (listing == nullptr) return programs;
  char line[256];
  while (fgets(line, sizeof line, listing) != nullptr) {
    long number = 0;
    if (sscanf(line, "%ld", &number) == 1) programs.push_back(number);
  }
  pclose(listing);
  return programs;
}

bool listed(long program) {
  for (const long p : rpcinfo_programs()) {
    if (p == program) return true;
  }
  return false;
}

// Distinct transient programs (each may be listed for several versions).
int listed_transients() {
  std::vector<long> seen;
  for (const long p : rpcinfo_programs()) {
    if (p < RPC_TRANSIENT_FIRST || p > RPC_TRANSIENT_LAST) continue;
    bool known = false;
    for (const long s : seen) known = known || s == p;
    if (!known) seen.push_back(p);
  }
  return static_cast<int>(seen.size());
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

  void say(const std::string& command) {
    const std::string line = command + "\n";
    EXPECT_EQ(write(to_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  std::string hear() {
    char answer[512];
    if (fgets(answer, sizeof answer, from_) == nullptr) return "";
    std::string text = answer;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  std::string ask(const std::string& command) {
    say(command);
    return hear();
  }
  void kill_now() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  void signal_now(int number) {
    if (pid_ > 0) kill(pid_, number);
  }
  // The exit code, or -1 when the process did not end within `seconds`.
  int wait_exit(int seconds) {
    for (int i = 0; i < seconds * 50 && pid_ > 0; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      usleep(20000);
    }
    return -1;
  }
  // "init RESULT OWN MODULE".
  bool init(int mode, int* own, int* module) {
    int result = 0;
    const std::string said = ask("init " + std::to_string(mode));
    return sscanf(said.c_str(), "init %d %d %d", &result, own, module) == 3 && result == 1;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  FILE* from_ = nullptr;
};

// ---- Raw calls to the own service ----

using Words = std::vector<uint32_t>;

Words call_header(uint32_t xid, uint32_t program, uint32_t version, uint32_t procedure);
std::string bytes_of(const Words& words);
std::string record(const std::string& body, bool last = true);

Words call_header(uint32_t xid, uint32_t program, uint32_t version, uint32_t procedure) {
  return {xid, 0, 2, program, version, procedure, 0, 0, 0, 0};
}

// A packet header of the test type with kind-0 addresses.
Words packet_header(uint32_t data_kind, uint32_t may_return, uint32_t address_kind = 0) {
  Words words = {1, 0, TEST_PACKET_TYPE, TEST_PACKET_FUNCTION, TEST_PACKET_VERSION, data_kind, may_return};
  words.insert(words.end(), {0, address_kind});
  words.insert(words.end(), {0, 0});
  words.insert(words.end(), {3, 30, 0x0100007f, 300});
  return words;
}

std::string bytes_of(const Words& words) {
  std::string bytes;
  for (const uint32_t w : words) {
    const uint32_t n = htonl(w);
    bytes.append(reinterpret_cast<const char*>(&n), 4);
  }
  return bytes;
}

std::string record(const std::string& body, bool last) {
  const uint32_t mark = htonl(static_cast<uint32_t>(body.size()) | (last ? 0x80000000u : 0));
  return std::string(reinterpret_cast<const char*>(&mark), 4) + body;
}

int connect_to(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends bytes and waits up to `ms` for an answer or the end of the
// connection: "reply" (an RPC reply record), "closed" or "silent".
std::string raw_exchange(int port, const std::string& bytes, int ms) {
  const int fd = connect_to(port);
  if (fd < 0) return "no connection";
  if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
    close(fd);
    return "send failed";
  }
  pollfd one = {fd, POLLIN, 0};
  std::string result = "silent";
  if (poll(&one, 1, ms) > 0) {
    char answer[64];
    const ssize_t n = recv(fd, answer, sizeof answer, 0);
    result = n >= 12 ? "reply" : "closed";
  }
  close(fd);
  return result;
}

// A plain client's good call: the packet written word by word; the
// answer's data kind, or -1.
bool_t write_words(XDR* xdrs, void* data) {
  for (uint32_t& w : *static_cast<Words*>(data)) {
    if (!xdr_u_int32_t(xdrs, &w)) return FALSE;
  }
  return TRUE;
}

template <class Function>
xdrproc_t codec(Function function) {
  return reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(function));
}

int plain_good_call(int port, int32_t program) {
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  int socket = RPC_ANYSOCK;
  CLIENT* client = clnttcp_create(&address, static_cast<u_long>(program), 2, &socket, 0, 0);
  if (client == nullptr) return -1;
  Words request = packet_header(DATA_KIND_QUESTION, 0);
  request.insert(request.end(), {2, 5, 6});
  Words answer(15, 0);
  const timeval wait = {5, 0};
  const enum clnt_stat status = clnt_call(client, TEST_PACKET_FUNCTION, codec(write_words),
                                          reinterpret_cast<char*>(&request), codec(write_words),
                                          reinterpret_cast<char*>(&answer), wait);
  clnt_destroy(client);
  return status == RPC_SUCCESS ? static_cast<int>(answer[5]) : -1;
}

int port_of(int32_t program) {
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return pmap_getport(&address, static_cast<u_long>(program), 2, IPPROTO_TCP);
}

// Frees an echoed reply's data record and its bytes.
bool_t xdr_bytes_cell(XDR* xdrs, void** cell) {
  auto* echo = static_cast<EchoData*>(*cell);
  if (echo != nullptr && xdrs->x_op == XDR_FREE) {
    free(echo->bytes);
    rlsmem(echo);
    *cell = nullptr;
  }
  return TRUE;
}

// Bytes of a repeating pattern of `period` letters.
std::string pattern(size_t size, int period) {
  std::string bytes(size, 'a');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % static_cast<size_t>(period));
  return bytes;
}

// A call_server of the echo product with these bytes: its result and the
// bytes that came back (the reply data, freed here).
struct Echoed {
  int result = 0;
  std::string bytes;
};

Echoed echo_call(int32_t product, int32_t program, int32_t function, const std::string& bytes) {
  std::string sent = bytes;
  EchoData data = {static_cast<u_int>(sent.size()), sent.data()};
  ToolRequest request = {};
  request.simple_func_num = function;
  request.data = &data;
  ToolReply reply = {};
  Echoed out;
  out.result = call_server(product, program, function, &request, &reply, 1);
  const auto* echoed = static_cast<const EchoData*>(reply.data);
  if (echoed != nullptr && echoed->bytes != nullptr) out.bytes.assign(echoed->bytes, echoed->length);
  void* cell = reply.data;
  xdr_free(reinterpret_cast<xdrproc_t>(xdr_bytes_cell), reinterpret_cast<char*>(&cell));
  return out;
}

// Starts an echo tool server of the product in the mode in a comm_peer:
// its program, or 0.
int start_tool_server(PeerProcess& server, int32_t product, int32_t mode) {
  int program = 0;
  const std::string said = server.ask("tool_server " + std::to_string(product) + " " + std::to_string(mode));
  return sscanf(said.c_str(), "tool %d", &program) == 1 ? program : 0;
}

// Sets this process up as a client of the product in the mode and adds
// the server at 127.0.0.1: the server's slot, or -1.
int32_t client_of(int32_t product, int32_t mode, int32_t program, int32_t kind, const intptr_t* values) {
  mm_set_mode(mode);
  if (setup_clientside_rpc(product, values) != 1) return -1;
  return add_rpc_server(product, "127.0.0.1", program, kind, "127.0.0.1", "");
}

// ---- Scenarios ----

void start_twice_and_shutdown() {
  for (const int mode : {MM_MODE_MODULE, MM_MODE_MODULE_ADOPT}) {
    SCOPED_TRACE(mode);
    PeerProcess peer;
    int own = 0;
    int module = 0;
    ASSERT_TRUE(peer.init(mode, &own, &module));
    EXPECT_NE(own, RPC_TRANSIENT_ASK);
    EXPECT_TRUE(listed(own));
    EXPECT_TRUE(listed(module));
    const int transients = listed_transients();
    int own_again = 0;
    int module_again = 0;
    ASSERT_TRUE(peer.init(mode, &own_again, &module_again));
    EXPECT_EQ(own_again, own);
    EXPECT_EQ(listed_transients(), transients);  // one channel, one module
    // A failure switched the layer off: starting again switches it on.
    EXPECT_EQ(peer.ask("deactivate"), "inactive");
    ASSERT_TRUE(peer.init(mode, &own_again, &module_again));
    EXPECT_EQ(peer.ask("active"), "active 1");
    EXPECT_EQ(peer.ask("exit"), "bye");
    EXPECT_FALSE(listed(own));
    EXPECT_FALSE(listed(module));
  }
}

void without_module() {
  PeerProcess peer;
  int own = 0;
  int module = 0;
  ASSERT_TRUE(peer.init(3, &own, &module));
  EXPECT_TRUE(listed(own));
  EXPECT_EQ(listed_transients(), 1);
  EXPECT_EQ(peer.ask("exit"), "bye");
  EXPECT_FALSE(listed(own));
}

void bad_calls_then_good() {
  PeerProcess peer;
  int own = 0;
  int module = 0;
  ASSERT_TRUE(peer.init(3, &own, &module));
  const int port = port_of(own);
  ASSERT_GT(port, 0);
  peer.say("serve 20 1");
  const auto call = [&](const Words& body) {
    return record(bytes_of(call_header(7, static_cast<uint32_t>(own), 2, TEST_PACKET_FUNCTION)) + bytes_of(body));
  };
  Words oversized = packet_header(DATA_KIND_QUESTION, 0);
  oversized.insert(oversized.end(), {0x40000000u, 1, 2});
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"data kind 9", call(packet_header(9, 0))},
      {"data kind -1", call(packet_header(0xFFFFFFFFu, 0))},
      {"may_return_callback 7", call(packet_header(0, 7))},
      {"an address of kind 7", call(packet_header(0, 0, 7))},
      {"a payload with an oversized count", call(oversized)},
      {"an acknowledgement sent as a call", call(packet_header(DATA_KIND_ACK, 0))},
      {"bytes that are not RPC", std::string("GET / HTTP/1.0\r\n\r\n")},
  };
  for (const Case& c : cases) {
    const std::string said = raw_exchange(port, c.bytes, 2000);
    EXPECT_TRUE(said == "reply" || said == "closed") << c.name << ": " << said;
  }
  // A fragment of 8 MB of which four bytes come: the serving guard ends the
  // read and the connection is dropped.
  const uint32_t huge = htonl(0x80000000u | (8u << 20));
  EXPECT_EQ(raw_exchange(port, std::string(reinterpret_cast<const char*>(&huge), 4) + "xxxx", 2000), "closed");
  // A record cut short, then silence: another client is served meanwhile.
  const int cut = connect_to(port);
  ASSERT_GE(cut, 0);
  const std::string whole = call(packet_header(0, 0));
  ASSERT_GT(send(cut, whole.data(), whole.size() / 2, MSG_NOSIGNAL), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(plain_good_call(port, own), DATA_KIND_ACK);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  close(cut);
  EXPECT_EQ(peer.hear(), "served 1");
  EXPECT_EQ(peer.ask("active"), "active 1");
  EXPECT_EQ(peer.ask("exit"), "bye");
}

// A live session-protocol server of product 1 is not stale (its null
// procedure answers); a mapping with nobody listening is.
void stale_probe() {
  PeerProcess peer;
  int own = 0;
  int module = 0;
  ASSERT_TRUE(peer.init(3, &own, &module));
  const int port = port_of(own);
  ASSERT_GT(port, 0);
  peer.say("serve 20 1");
  EXPECT_EQ(rpc_server_is_stale(1, own, 2, 0), 0);
  EXPECT_EQ(rpc_server_is_stale(1, own, 2, port), 0);  // its own port
  EXPECT_EQ(plain_good_call(port, own), DATA_KIND_ACK);
  EXPECT_EQ(peer.hear(), "served 1");
  EXPECT_TRUE(listed(own));
  EXPECT_EQ(peer.ask("active"), "active 1");
  // A port that nobody listens on.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t size = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  close(probe);
  ASSERT_TRUE(pm_set_mapping(0x20000777, 2, PM_PROTOCOL_TCP, ntohs(address.sin_port)));
  EXPECT_EQ(rpc_server_is_stale(1, 0x20000777, 2, 0), 1);
  EXPECT_EQ(peer.ask("exit"), "bye");
}

// Calls through the engine in the session protocol without message
// modules: the callee acknowledges at once and sends the reply later as a
// callback, or (no callback) sends none.
TestPayload* values(std::initializer_list<int32_t> list) {
  auto* payload = static_cast<TestPayload*>(calloc(1, sizeof(TestPayload)));
  payload->count = static_cast<u_int>(list.size());
  payload->values = getmem(static_cast<int32_t>((list.size() + 1) * sizeof(int32_t)));
  int32_t* out = static_cast<int32_t*>(payload->values);
  for (const int32_t v : list) *out++ = v;
  return payload;
}

std::string text_of(const void* cell) {
  if (cell == nullptr) return "-";
  const auto* payload = static_cast<const TestPayload*>(cell);
  std::string text;
  for (u_int i = 0; i < payload->count; ++i) text += (i ? "," : "") + std::to_string(static_cast<const int32_t*>(payload->values)[i]);
  return text;
}

void engine_calls() {
  PeerProcess callee;
  int own = 0;
  int module = 0;
  ASSERT_TRUE(callee.init(3, &own, &module));
  register_test_packet_type();
  mm_set_mode(MM_MODE_NONE);
  ASSERT_EQ(comm_layer_initialize(0), 1);
  PeerChannelAddress none = {};
  PeerHandle peer = {-1, -1};
  ASSERT_EQ(add_peer("callee", COMM_TYPE_RPC, COMM_VERSION_SESSION, 0, own, &none, PEER_DIRECT, &peer), 1);
  PeerChannelAddress address = {};
  make_inet_channel_address(&address, own, nullptr);
  ASSERT_EQ(set_peer_out_request_address(peer, &address), 1);
  struct Case {
    const char* name;
    bool no_callback;
    const char* reply;
  };
  const Case cases[] = {
      {"reply as a callback", false, "101,102,103"},
      {"no callback", true, "-"},
      {"reply as a callback again", false, "101,102,103"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    callee.say("serve_calls 1 10");
    void* request = values({1, 2, 3});
    void* reply = nullptr;
    int32_t status = 0;
    if (c.no_callback) {
      comm_call_no_callback(peer, TEST_PACKET_TYPE, TEST_PACKET_FUNCTION, TEST_PACKET_VERSION, &request, &reply, 10, 0, &status);
    } else {
      comm_call_with_callback(peer, TEST_PACKET_TYPE, TEST_PACKET_FUNCTION, TEST_PACKET_VERSION, &request, &reply, 10, 0, &status);
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text_of(reply), c.reply);
    EXPECT_EQ(callee.hear(), "calls 1");
    EXPECT_TRUE(session_stack_is_empty());
    EXPECT_FALSE(in_session());
    xdr_free(reinterpret_cast<xdrproc_t>(xdr_test_payload), reinterpret_cast<char*>(&request));
    if (reply != nullptr) xdr_free(reinterpret_cast<xdrproc_t>(xdr_test_payload), reinterpret_cast<char*>(&reply));
  }
  EXPECT_EQ(comm_active(), 1);
  // A layer that a failure switched off refuses calls (8) until it is set
  // up again; then calls run.
  set_comm_active(0);
  void* request = values({4});
  void* reply = nullptr;
  int32_t status = 0;
  comm_call_with_callback(peer, TEST_PACKET_TYPE, TEST_PACKET_FUNCTION, TEST_PACKET_VERSION, &request, &reply, 10, 0,
                          &status);
  EXPECT_EQ(status, 8);
  ASSERT_EQ(comm_layer_initialize(0), 1);
  callee.say("serve_calls 1 10");
  status = 0;
  comm_call_with_callback(peer, TEST_PACKET_TYPE, TEST_PACKET_FUNCTION, TEST_PACKET_VERSION, &request, &reply, 10, 0,
                          &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(text_of(reply), "104");
  EXPECT_EQ(callee.hear(), "calls 1");
  xdr_free(reinterpret_cast<xdrproc_t>(xdr_test_payload), reinterpret_cast<char*>(&request));
  if (reply != nullptr) xdr_free(reinterpret_cast<xdrproc_t>(xdr_test_payload), reinterpret_cast<char*>(&reply));
  EXPECT_EQ(callee.ask("exit"), "bye");
  comm_layer_shutdown();
}

// call_server of the echo product between two programs, in the old
// protocol (flag 0x4000): acknowledged at once, the reply as a separate
// call to the client's callback program; then a function of -1 and a
// program that no spec holds.
void tool_calls_old_protocol() {
  PeerProcess server;
  const int program = start_tool_server(server, 0, MM_MODE_NONE);
  ASSERT_NE(program, 0);
  ASSERT_EQ(client_of(0, MM_MODE_NONE, program, RPC_KIND_OLD_PROTOCOL, echo_product_values()), RPC_ASYNC_SLOTS);
  // 80 KB and 1 MB go as records of several fragments.
  for (const size_t size : {size_t{0}, size_t{1024}, size_t{60000}, size_t{80 * 1024}, size_t{1024 * 1024}}) {
    SCOPED_TRACE(size);
    server.say("serve_tools 1 10");
    const std::string bytes = pattern(size, 26);
    const Echoed echoed = echo_call(0, program, ECHO_FUNCTION, bytes);
    EXPECT_EQ(echoed.result, 1);
    EXPECT_EQ(get_rpc_tool_status(), 1);
    EXPECT_TRUE(echoed.bytes == bytes);
    EXPECT_EQ(server.hear(), "tools 1");
    EXPECT_TRUE(session_stack_is_empty());
  }
  EXPECT_EQ(call_server(0, program, -1, nullptr, nullptr, 0), 1);
  EXPECT_EQ(call_server(0, program + 1, ECHO_FUNCTION, nullptr, nullptr, 0), 0);
  EXPECT_EQ(get_rpc_tool_status(), RPC_TOOL_NO_SERVER);
  EXPECT_EQ(comm_active(), 1);
  EXPECT_EQ(server.ask("exit"), "bye");
  comm_layer_shutdown();
}

// call_server of the echo product (product 1) in the session protocol,
// with and without reply data. With message modules (caller in mode 1)
// each call negotiates its session through the server's module; the
// server waits for session requests (mode 1) or takes the session of the
// first packet (mode 2). Without them (caller and server in mode 3) the
// server is reached directly.
void tool_calls_session_protocol(int32_t caller_mode, std::initializer_list<int32_t> server_modes) {
  mm_set_mode(caller_mode);
  ASSERT_EQ(setup_clientside_rpc(1, echo_product_values()), 1);
  for (const int32_t server_mode : server_modes) {
    SCOPED_TRACE(server_mode);
    PeerProcess server;
    const int program = start_tool_server(server, 1, server_mode);
    ASSERT_NE(program, 0);
    ASSERT_GE(add_rpc_server(1, "127.0.0.1", program, 0, "127.0.0.1", ""), 0);
    for (const size_t size : {size_t{0}, size_t{1024}, size_t{80 * 1024}, size_t{1024 * 1024}}) {
      SCOPED_TRACE(size);
      server.say("serve_tools 1 20");
      const std::string bytes = pattern(size, 23);
      const Echoed echoed = echo_call(1, program, ECHO_FUNCTION, bytes);
      EXPECT_EQ(echoed.result, 1);
      EXPECT_EQ(get_rpc_tool_status(), 1);
      EXPECT_TRUE(echoed.bytes == bytes);
      EXPECT_EQ(server.hear(), "tools 1");
      EXPECT_TRUE(session_stack_is_empty());
    }
    // The product's default server (program 401), without a request record
    // or reply data.
    ASSERT_NE(set_default_server(1, program), nullptr);
    server.say("serve_tools 1 20");
    EXPECT_EQ(call_server(1, RPC_DEFAULT_SERVER_PROGID, ECHO_FUNCTION, nullptr, nullptr, 0), 1);
    EXPECT_EQ(server.hear(), "tools 1");
    EXPECT_TRUE(session_stack_is_empty());
    EXPECT_FALSE(in_session());
    EXPECT_EQ(server.ask("active"), "active 1");
    EXPECT_EQ(server.ask("exit"), "bye");
  }
  EXPECT_EQ(comm_active(), 1);
  comm_layer_shutdown();
}

void tool_calls_with_modules() {
  tool_calls_session_protocol(MM_MODE_MODULE, {MM_MODE_MODULE, MM_MODE_MODULE_ADOPT});
}
void tool_calls_without_modules() { tool_calls_session_protocol(MM_MODE_NONE, {MM_MODE_NONE}); }

// A server killed inside its service function: the call ends within
// seconds with 102 (its module reports it gone at the liveness check), the
// caller's layer stays active, and a restarted server is called next.
void server_killed_in_service() {
  engine_set_liveness_polls(2);
  auto server = std::make_unique<PeerProcess>();
  const int program = start_tool_server(*server, 1, MM_MODE_MODULE);
  ASSERT_NE(program, 0);
  ASSERT_EQ(client_of(1, MM_MODE_MODULE, program, 0, echo_product_values()), 0);
  server->say("serve_tools 1 30");
  std::thread killer([&] {
    usleep(1500000);
    server->kill_now();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(echo_call(1, program, HANG_FUNCTION, "").result, 0);
  killer.join();
  EXPECT_EQ(get_rpc_tool_status(), RPC_TOOL_NO_SERVER);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(comm_active(), 1);
  EXPECT_TRUE(session_stack_is_empty());
  // A new server is called.
  PeerProcess again;
  const int second = start_tool_server(again, 1, MM_MODE_MODULE);
  ASSERT_NE(second, 0);
  ASSERT_GE(add_rpc_server(1, "127.0.0.1", second, 0, "127.0.0.1", ""), 0);
  again.say("serve_tools 1 20");
  const Echoed echoed = echo_call(1, second, ECHO_FUNCTION, std::string(100, 'r'));
  EXPECT_EQ(echoed.result, 1);
  EXPECT_EQ(echoed.bytes, std::string(100, 'r'));
  EXPECT_EQ(again.hear(), "tools 1");
  EXPECT_EQ(again.ask("exit"), "bye");
  comm_layer_shutdown();
}

// The pid of the comm_peer started as a pipe server (five arguments), or -1.
pid_t pipe_child_pid() {
  DIR* proc = opendir("/proc");
  pid_t found = -1;
  while (dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
    const pid_t pid = static_cast<pid_t>(atoi(entry->d_name));
    if (pid <= 0) continue;
    FILE* cmdline = fopen(("/proc/" + std::string(entry->d_name) + "/cmdline").c_str(), "r");
    if (cmdline == nullptr) continue;
    char text[4096] = {};
    const size_t n = fread(text, 1, sizeof text - 1, cmdline);
    fclose(cmdline);
    int words = 0;
    for (size_t at = 0; at < n; at += strlen(text + at) + 1) ++words;
    if (words == 5 && strstr(text, "zel_comm_peer") != nullptr) found = pid;
  }
  if (proc != nullptr) closedir(proc);
  return found;
}

// A pipe server started as a foreign program (the echo product over two
// pipes in the session protocol): calls reach it and its data arrived as
// one argument.
void pipe_server_calls() {
  char file[] = "/tmp/zel_pipe_dataXXXXXX";
  const int fd = mkstemp(file);
  ASSERT_GE(fd, 0);
  close(fd);
  setenv("ZEL_COMM_PEER_DATA_FILE", file, 1);
  mm_set_mode(MM_MODE_NONE);
  ASSERT_EQ(setup_clientside_rpc(0, echo_product_values()), 1);
  const int32_t program = 0x20000c01;
  const char* data = "pipe data \"quoted\" here";
  ASSERT_EQ(add_rpc_server(0, "pipehost", program, 1, ZEL_COMM_PEER, data), RPC_ASYNC_SLOTS);
  for (const size_t size : {size_t{0}, size_t{1024}}) {
    SCOPED_TRACE(size);
    const Echoed echoed = echo_call(0, program, ECHO_FUNCTION, pattern(size, 16));
    EXPECT_EQ(echoed.result, 1);
    EXPECT_EQ(echoed.bytes, pattern(size, 16));
  }
  // The child dies inside its service: the call fails soon, without
  // waiting out its time-out and without SIGPIPE.
  const pid_t child = pipe_child_pid();
  ASSERT_GT(child, 0);
  std::thread killer([child] {
    usleep(500000);
    kill(child, SIGKILL);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(echo_call(0, program, HANG_FUNCTION, "").result, 0);
  killer.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  FILE* in = fopen(file, "r");
  char got[256] = {};
  if (in != nullptr) {
    if (fgets(got, sizeof got, in) == nullptr) got[0] = '\0';
    fclose(in);
  }
  unlink(file);
  EXPECT_STREQ(got, data);
  comm_layer_shutdown();
}

// A pipe server of the old protocol (flag 0x4000), started as a foreign
// program that speaks the protocol by hand: the reply inside the answer,
// or (the slow function) an acknowledgement and the reply after it.
void old_pipe_server_calls() {
  mm_set_mode(MM_MODE_NONE);
  ASSERT_EQ(setup_clientside_rpc(0, echo_product_values()), 1);
  const int32_t program = 0x20000c02;
  ASSERT_EQ(add_rpc_server(0, "oldpipe", program, 1 | RPC_KIND_OLD_PROTOCOL, ZEL_COMM_PEER, "old protocol"),
            RPC_ASYNC_SLOTS);
  int32_t version = -1;
  ASSERT_EQ(get_peer_comm_version(get_server_peer_handle(0, RPC_ASYNC_SLOTS), &version), 1);
  EXPECT_EQ(version, COMM_VERSION_OLD);
  struct Case {
    int32_t function;
    size_t size;
  };
  const Case cases[] = {{ECHO_FUNCTION, 0}, {ECHO_FUNCTION, 1024}, {SLOW_FUNCTION, 10}, {ECHO_FUNCTION, 80 * 1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.function) + " " + std::to_string(c.size));
    const Echoed echoed = echo_call(0, program, c.function, pattern(c.size, 19));
    EXPECT_EQ(echoed.result, 1);
    EXPECT_EQ(get_rpc_tool_status(), 1);
    EXPECT_TRUE(echoed.bytes == pattern(c.size, 19));
    EXPECT_TRUE(session_stack_is_empty());
  }
  EXPECT_EQ(comm_active(), 1);
  comm_layer_shutdown();
}

// Malformed tool requests from a raw socket to a version-1 tool server:
// each is refused, and the server then serves a good call.
void bad_tool_requests() {
  PeerProcess server;
  const int program = start_tool_server(server, 0, MM_MODE_NONE);
  ASSERT_NE(program, 0);
  sockaddr_in local = {};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int port = pmap_getport(&local, static_cast<u_long>(program), 1, IPPROTO_TCP);
  ASSERT_GT(port, 0);
  server.say("serve_tools 1 3");
  const auto tool_call = [&](uint32_t procedure, const std::string& body) {
    return record(bytes_of(call_header(9, static_cast<uint32_t>(program), 1, procedure)) + body);
  };
  const auto header = [](const std::string& host) {
    std::string text = bytes_of({static_cast<uint32_t>(host.size())}) + host;
    while (text.size() % 4 != 0) text += '\0';
    return text + bytes_of({0x20000999, 1, 1, 0});
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"a number naming product 7", tool_call(5, header("127.0.0.1") + bytes_of({(7u << 16) + 5, 5, 0}))},
      {"a procedure of product 7", tool_call((7u << 16) + 5, header("127.0.0.1") + bytes_of({5, 5, 0}))},
      {"a host of 300 characters", tool_call(5, header(std::string(300, 'h')) + bytes_of({5, 5, 0}))},
      {"a record cut inside the data", tool_call(5, header("127.0.0.1") + bytes_of({5, 5, 40}) + "abc")},
  };
  for (const Case& c : cases) {
    const std::string said = raw_exchange(port, c.bytes, 3000);
    EXPECT_TRUE(said == "reply" || said == "closed") << c.name << ": " << said;
  }
  EXPECT_EQ(server.hear(), "tools 0");  // none of them reached the service
  // A plain client writes a ToolRequest word by word and asks for the reply
  // inside the answer (bit 0 of the reserved word): a ToolReply comes back.
  server.say("serve_tools 1 20");
  int socket = RPC_ANYSOCK;
  sockaddr_in to = local;
  to.sin_port = htons(static_cast<uint16_t>(port));
  CLIENT* plain = clnttcp_create(&to, static_cast<u_long>(program), 1, &socket, 0, 0);
  ASSERT_NE(plain, nullptr);
  std::string host_words = bytes_of({9}) + std::string("127.0.0.1") + std::string(3, '\0');
  std::string body = host_words + bytes_of({0x20000999, 1, 1, 1, 5, 5, 3}) + std::string("abc") + std::string(1, '\0');
  std::vector<uint32_t> body_words(body.size() / 4);
  memcpy(body_words.data(), body.data(), body.size());
  for (uint32_t& w : body_words) w = ntohl(w);
  Words answer(4, 0);
  const timeval wait = {10, 0};
  ASSERT_EQ(clnt_call(plain, 5, codec(write_words), reinterpret_cast<char*>(&body_words), codec(write_words),
                      reinterpret_cast<char*>(&answer), wait),
            RPC_SUCCESS);
  EXPECT_EQ(answer[0], 0u);  // status: the reply is in this answer
  EXPECT_EQ(answer[1], 5u);  // the request's number
  EXPECT_EQ(answer[2], 3u);  // the echoed bytes' count
  EXPECT_EQ(server.hear(), "tools 1");
  clnt_destroy(plain);
  server.say("serve_tools 1 20");
  ASSERT_EQ(client_of(0, MM_MODE_NONE, program, RPC_KIND_OLD_PROTOCOL, echo_product_values()), RPC_ASYNC_SLOTS);
  EXPECT_EQ(echo_call(0, program, ECHO_FUNCTION, std::string(10, 'g')).bytes, std::string(10, 'g'));
  EXPECT_EQ(server.hear(), "tools 1");
  EXPECT_EQ(server.ask("exit"), "bye");
  comm_layer_shutdown();
}

// Nested calls in one session: A calls B, B's service calls A back, and
// A's reverse service calls B again; every stack is empty afterwards.
void nested_calls() {
  PeerProcess server;
  const int program = start_tool_server(server, 1, MM_MODE_MODULE);
  ASSERT_NE(program, 0);
  ASSERT_EQ(client_of(1, MM_MODE_MODULE, program, 0, reverse_product_values()), 0);
  g_nested_program = program;
  server.say("serve_tools 2 20");
  const Echoed echoed = echo_call(1, program, CALL_BACK_FUNCTION, std::string(40, 'n'));
  EXPECT_EQ(echoed.result, 1);
  EXPECT_EQ(g_reverse_calls, 1);
  EXPECT_EQ(g_nested_ok, 1);
  EXPECT_EQ(echoed.bytes, std::string(40, 'n'));
  EXPECT_EQ(server.hear(), "tools 2");  // the first call and the nested one
  EXPECT_TRUE(session_stack_is_empty());
  EXPECT_FALSE(in_session());
  g_nested_program = 0;
  EXPECT_EQ(server.ask("exit"), "bye");
  comm_layer_shutdown();
}

// Product 0's function 3 is sent without a callback and drops the server's
// peer; a server in its main loop ends its process with code 0 once a call
// asked for it.
void drop_and_exit() {
  PeerProcess first;
  const int program = start_tool_server(first, 0, MM_MODE_MODULE);
  ASSERT_NE(program, 0);
  ASSERT_EQ(client_of(0, MM_MODE_MODULE, program, 0, echo_product_values()), RPC_ASYNC_SLOTS);
  first.say("serve_tools 1 20");
  EXPECT_EQ(call_server(0, program, 3, nullptr, nullptr, 0), 1);
  EXPECT_EQ(first.hear(), "tools 1");
  int32_t version = 0;
  EXPECT_EQ(get_peer_comm_version(get_server_peer_handle(0, RPC_ASYNC_SLOTS), &version), 0);
  EXPECT_EQ(call_server(0, program, 3, nullptr, nullptr, 0), 0);  // the peer is gone
  PeerProcess second;
  const int other = start_tool_server(second, 0, MM_MODE_MODULE);
  ASSERT_NE(other, 0);
  ASSERT_GE(add_rpc_server(0, "127.0.0.1", other, 0, "127.0.0.1", ""), 0);
  second.say("service_loop");
  EXPECT_EQ(echo_call(0, other, EXIT_FUNCTION, "").result, 1);
  EXPECT_EQ(second.wait_exit(30), 0);
  comm_layer_shutdown();
}

// A client that ends tells its server (send_peer_exit): the server drops
// the client's peer entry, and so does the client for the server.
void peer_exit() {
  PeerProcess server;
  const int program = start_tool_server(server, 1, MM_MODE_NONE);
  ASSERT_NE(program, 0);
  EXPECT_EQ(server.ask("exit_service"), "exit_service 1");
  ASSERT_EQ(client_of(1, MM_MODE_NONE, program, 0, echo_product_values()), 0);
  ASSERT_EQ(register_peer_exit_service(), 1);
  server.say("serve_tools 1 10");
  EXPECT_EQ(echo_call(1, program, ECHO_FUNCTION, "hi").bytes, "hi");
  EXPECT_EQ(server.hear(), "tools 1");
  EXPECT_EQ(server.ask("peers"), "peers 1");  // this client
  const PeerHandle peer = get_server_peer_handle(1, 0);
  server.say("serve_tools 1 3");
  EXPECT_EQ(send_peer_exit(peer), 1);
  EXPECT_EQ(server.hear(), "tools 0");
  EXPECT_EQ(server.ask("peers"), "peers 0");
  int32_t version = 0;
  EXPECT_EQ(get_peer_comm_version(peer, &version), 0);
  EXPECT_TRUE(session_stack_is_empty());
  EXPECT_EQ(server.ask("exit"), "bye");
  comm_layer_shutdown();
}

// A server stopped before it takes the session up: with a short call
// time-out the session request times out and the call fails with 106.
void stopped_server() {
  PeerProcess server;
  const int program = start_tool_server(server, 1, MM_MODE_MODULE);
  ASSERT_NE(program, 0);
  set_rpc_timeout(2);
  ASSERT_EQ(client_of(1, MM_MODE_MODULE, program, 0, echo_product_values()), 0);
  server.signal_now(SIGSTOP);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(call_server(1, program, ECHO_FUNCTION, nullptr, nullptr, 0), 0);
  EXPECT_EQ(get_rpc_tool_status(), RPC_TOOL_BUSY);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12));
  EXPECT_EQ(comm_active(), 1);
  EXPECT_TRUE(session_stack_is_empty());
  server.signal_now(SIGCONT);
  server.kill_now();
  comm_layer_shutdown();
}

// A product-2 server that stays busy (inside a session of its own, it
// rejects every other session's request): the call is made six times, a
// second after each refusal, and then fails with 106.
void busy_server() {
  PeerProcess server;
  const int program = start_tool_server(server, 2, MM_MODE_MODULE);
  ASSERT_NE(program, 0);
  set_rpc_timeout(1);
  ASSERT_EQ(client_of(2, MM_MODE_MODULE, program, 0, echo_product_values()), 0);
  server.say("busy 16");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(call_server(2, program, ECHO_FUNCTION, nullptr, nullptr, 0), 0);
  const auto spent = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(get_rpc_tool_status(), RPC_TOOL_BUSY);
  EXPECT_GE(spent, std::chrono::seconds(5));  // five pauses of a second
  EXPECT_LT(spent, std::chrono::seconds(16));
  EXPECT_EQ(server.hear(), "busy 6");
  EXPECT_EQ(comm_active(), 1);
  EXPECT_TRUE(session_stack_is_empty());
  EXPECT_EQ(server.ask("exit"), "bye");
  comm_layer_shutdown();
}

// A plain ONC RPC server written here: it reads the tool request as raw
// words and answers a ToolReply by hand (status 0, the number, 2 bytes).
constexpr u_long kPlainToolProgram = 0x20000d01;

bool_t skip_words(XDR* xdrs, void* data) {
  auto* words = static_cast<Words*>(data);
  uint32_t w = 0;
  while (xdr_u_int32_t(xdrs, &w)) words->push_back(w);
  return TRUE;
}

void plain_tool_dispatch(svc_req* request, SVCXPRT* transport) {
  if (request->rq_proc == 0) {
    svc_sendreply(transport, codec(xdr_void), nullptr);
    return;
  }
  Words got;
  svc_getargs(transport, codec(skip_words), reinterpret_cast<char*>(&got));
  Words answer = {0, static_cast<uint32_t>(request->rq_proc), 2};
  const uint32_t bytes = htonl(0x6f6b0000);  // "ok" and padding
  answer.push_back(ntohl(bytes));
  svc_sendreply(transport, codec(write_words), reinterpret_cast<char*>(&answer));
}

void old_protocol_to_plain_server() {
  const pid_t pid = fork();
  if (pid == 0) {
    SVCXPRT* transport = svctcp_create(RPC_ANYSOCK, 0, 0);
    pmap_unset(kPlainToolProgram, 1);
    if (transport == nullptr || !svc_register(transport, kPlainToolProgram, 1, plain_tool_dispatch, IPPROTO_TCP)) {
      _exit(3);
    }
    svc_run();
    _exit(0);
  }
  sockaddr_in local = {};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < 250 && pmap_getport(&local, kPlainToolProgram, 1, IPPROTO_TCP) == 0; ++i) usleep(20000);
  ASSERT_EQ(client_of(0, MM_MODE_NONE, kPlainToolProgram, RPC_KIND_OLD_PROTOCOL, echo_product_values()),
            RPC_ASYNC_SLOTS);
  const Echoed echoed = echo_call(0, kPlainToolProgram, ECHO_FUNCTION, std::string(5, 'w'));
  EXPECT_EQ(echoed.result, 1);
  EXPECT_EQ(echoed.bytes, "ok");
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  comm_layer_shutdown();
}

// A caller killed while the server works on its call: the server's reply
// finds nobody, and the server serves its next caller.
void caller_killed_before_reply() {
  PeerProcess server;
  const int program = start_tool_server(server, 1, MM_MODE_MODULE);
  ASSERT_NE(program, 0);
  server.say("serve_tools 2 30");
  PeerProcess caller;
  EXPECT_EQ(caller.ask("call 1 " + std::to_string(program) + " -1"), "called 1 1");  // sets the caller up
  caller.say("call 1 " + std::to_string(program) + " " + std::to_string(SLOW_FUNCTION));
  usleep(500000);  // the slow service (a second) is running by now
  caller.kill_now();
  ASSERT_EQ(client_of(1, MM_MODE_MODULE, program, 0, echo_product_values()), 0);
  EXPECT_EQ(echo_call(1, program, ECHO_FUNCTION, std::string(8, 'k')).bytes, std::string(8, 'k'));
  EXPECT_EQ(server.hear(), "tools 2");
  EXPECT_EQ(server.ask("exit"), "bye");
  comm_layer_shutdown();
}

// ---- Session requests to a callee with its own message module ----

// A "take" answer: what the module handed over (every field -1 when the
// answer did not read).
struct Taken {
  int result = -1;
  int type = -1;
  int counter = -1;
  int number = -1;
  int reason = -1;
};

Taken take_from(PeerProcess& process) {
  Taken t;
  if (sscanf(process.ask("take").c_str(), "take %d %d %d %d %d", &t.result, &t.type, &t.counter, &t.number,
             &t.reason) != 5) {
    return Taken{};
  }
  return t;
}

// A "mutual" answer (every field -1 when it did not read).
struct Mutual {
  int status = -1;
  int result = -1;
  int ms = -1;
  int input = -1;
};

Mutual mutual_from(const std::string& said) {
  Mutual m;
  if (sscanf(said.c_str(), "mutual %d %d %d %d", &m.status, &m.result, &m.ms, &m.input) != 4) return Mutual{};
  return m;
}

// Starts the callee in mode 1 and this process with a module of its own;
// the callee becomes a peer reached through its module.
bool module_peer(PeerProcess& callee, PeerHandle* peer) {
  int own = 0;
  int module = 0;
  if (!callee.init(1, &own, &module)) return false;
  int program = 0;
  int version = 0;
  if (sscanf(callee.ask("address").c_str(), "address %d %d", &program, &version) != 2) return false;
  mm_set_mode(MM_MODE_MODULE);
  if (comm_layer_initialize(0) != 1) return false;
  PeerChannelAddress mm = {};
  make_inet_channel_address(&mm, program, nullptr);
  mm.version = version;
  if (add_peer("callee", COMM_TYPE_RPC, COMM_VERSION_SESSION, 0, own, &mm, PEER_PRODUCT_MM, peer) != 1) return false;
  PeerChannelAddress request = {};
  make_inet_channel_address(&request, own, nullptr);
  return set_peer_out_request_address(*peer, &request) == 1;
}

// A 0-s time-out ends the request at its first look with SR_TIMEOUT; the
// callee's module then holds the REQUEST and, behind it, the CANCEL that
// withdraws it under the same request number.
void zero_timeout_cancel() {
  PeerProcess callee;
  PeerHandle peer = {-1, -1};
  ASSERT_TRUE(module_peer(callee, &peer));
  int32_t result = -1;
  EXPECT_EQ(initiate_session(peer, 0, &result), COM_SES_SUCCESS);
  EXPECT_EQ(result, SR_TIMEOUT);
  EXPECT_FALSE(in_session());
  const Taken request = take_from(callee);
  EXPECT_EQ(request.result, 1);
  EXPECT_EQ(request.type, SM_MSG_REQUEST);
  const Taken cancel = take_from(callee);
  EXPECT_EQ(cancel.result, 1);
  EXPECT_EQ(cancel.type, SM_MSG_CANCEL);
  EXPECT_EQ(cancel.counter, request.counter);
  EXPECT_EQ(cancel.number, request.number);
  EXPECT_EQ(cancel.reason, SM_CANCEL_PROTO);
  EXPECT_EQ(callee.ask("exit"), "bye");
  comm_layer_shutdown();
}

// The callee dies while the request waits for its answer: the check of the
// peer every 10 s finds it gone and ends the request with SR_NOT_ALIVE long
// before its own time-out.
void callee_killed_mid_negotiation() {
  PeerProcess callee;
  PeerHandle peer = {-1, -1};
  ASSERT_TRUE(module_peer(callee, &peer));
  std::thread killer([&callee] {
    usleep(1000000);
    callee.kill_now();
  });
  const auto start = std::chrono::steady_clock::now();
  int32_t result = -1;
  const int status = initiate_session(peer, 60, &result);
  killer.join();
  EXPECT_EQ(status, COM_SES_SUCCESS);
  EXPECT_EQ(result, SR_NOT_ALIVE);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_FALSE(in_session());
  comm_layer_shutdown();
}

// Without a portmapper on the machine, requests to message modules on
// other hosts are not sent: they end at once with SR_NOT_ALIVE.
void no_portmapper_requests() {
  PeerChannelAddress own_mm = {};
  make_inet_channel_address(&own_mm, RPC_TRANSIENT_FIRST, nullptr);
  mm_set_mm_address(0, &own_mm);
  EXPECT_EQ(check_portmapper(), 0);
  EXPECT_EQ(portmapper_down(), 1);
  const char other_host[4] = {10, 77, 0, 1};
  PeerChannelAddress mm = {};
  make_inet_channel_address(&mm, RPC_TRANSIENT_FIRST + 1, other_host);
  PeerHandle peer = {-1, -1};
  ASSERT_EQ(add_peer("remote", COMM_TYPE_RPC, COMM_VERSION_SESSION, 0, RPC_TRANSIENT_FIRST + 2, &mm, PEER_PRODUCT_MM,
                     &peer),
            1);
  const auto start = std::chrono::steady_clock::now();
  int32_t result = -1;
  EXPECT_EQ(initiate_session(peer, 30, &result), COM_SES_SUCCESS);
  EXPECT_EQ(result, SR_NOT_ALIVE);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(in_session());
}

// Two processes request sessions of each other at once: the one whose
// session id weighs more rejects the other's request and keeps its own
// waiting; the other, seeing that superior request come from the module it
// asks, gives up at the first REJECT instead of retrying, then accepts the
// winner's request.
void mutual_requests() {
  PeerProcess partner;
  PeerHandle peer = {-1, -1};
  ASSERT_TRUE(module_peer(partner, &peer));
  PeerChannelAddress own_mm = {};
  PeerChannelAddress own = {};
  mm_get_mm_address(&own_mm);
  mm_get_own_address(&own);
  partner.say("mutual " + std::to_string(own_mm.program) + " " + std::to_string(own_mm.version) + " " +
              std::to_string(own.program) + " 5");
  const auto start = std::chrono::steady_clock::now();
  int32_t result = -1;
  EXPECT_EQ(initiate_session(peer, 5, &result), COM_SES_SUCCESS);
  const auto spent = std::chrono::steady_clock::now() - start;
  int32_t input_result = -1;
  if (result != SR_ACCEPTED) {
    SessionInput input = {};
    EXPECT_EQ(get_input_message(5, &input, &input_result), COM_SES_SUCCESS);
  }
  const Mutual other = mutual_from(partner.hear());
  EXPECT_EQ(other.status, COM_SES_SUCCESS);
  if (result == SR_ACCEPTED) {
    EXPECT_EQ(other.result, SR_REJECTED);
    EXPECT_LT(other.ms, 1000) << "the inferior side retried";
    EXPECT_EQ(other.input, SESS_INPUT_ACCEPTED);
  } else {
    EXPECT_EQ(result, SR_REJECTED);
    EXPECT_LT(spent, std::chrono::seconds(1)) << "the inferior side retried";
    EXPECT_EQ(input_result, SESS_INPUT_ACCEPTED);
    EXPECT_EQ(other.result, SR_ACCEPTED);
  }
  EXPECT_TRUE(in_session());
  clear_current_session_id();
  EXPECT_EQ(partner.ask("exit"), "bye");
  comm_layer_shutdown();
}

// An aborted session: the abort reaches the callee, the aborting side opens
// no more calls in it, and a later request of that session, met outside it,
// is answered with ABORT from the abort cache instead of being accepted.
void abort_and_abort_cache() {
  PeerProcess callee;
  PeerHandle peer = {-1, -1};
  ASSERT_TRUE(module_peer(callee, &peer));
  // The ACCEPT names the callee's service: it replaces a stale address.
  PeerChannelAddress service = {};
  ASSERT_EQ(get_peer_out_request_address(peer, &service), 1);
  PeerChannelAddress stale = service;
  stale.program = RPC_TRANSIENT_LAST;
  ASSERT_EQ(set_peer_out_request_address(peer, &stale), 1);
  callee.say("input 5");
  int32_t result = -1;
  ASSERT_EQ(initiate_session(peer, 5, &result), COM_SES_SUCCESS);
  ASSERT_EQ(result, SR_ACCEPTED);
  EXPECT_EQ(callee.hear(), "input 0 1");
  EXPECT_TRUE(in_session());
  PeerChannelAddress accepted = {};
  ASSERT_EQ(get_peer_out_request_address(peer, &accepted), 1);
  EXPECT_TRUE(peer_addresses_equal(&accepted, &service));
  abort_this_session(peer, SM_ABORT_USER_REQ);
  EXPECT_EQ(session_aborted(), 1);
  EXPECT_EQ(initiate_session(peer, 5, &result), COM_SES_SUCCESS);
  EXPECT_EQ(result, SR_ABORTED);
  EXPECT_EQ(callee.ask("input 2"), "input 0 3");

  Session_Id aborted = {};
  ASSERT_EQ(get_current_session_id(&aborted), 1);
  clear_current_session_id();
  PeerChannelAddress own_mm = {};
  PeerChannelAddress own = {};
  mm_get_mm_address(&own_mm);
  mm_get_own_address(&own);
  callee.say("mutual " + std::to_string(own_mm.program) + " " + std::to_string(own_mm.version) + " " +
             std::to_string(own.program) + " 1");
  SessionInput input = {};
  int32_t input_result = -1;
  EXPECT_EQ(get_input_message(3, &input, &input_result), COM_SES_SUCCESS);
  EXPECT_EQ(input_result, SESS_INPUT_NONE);
  EXPECT_FALSE(in_session());
  const Mutual other = mutual_from(callee.hear());
  EXPECT_EQ(other.status, COM_SES_SUCCESS);
  EXPECT_EQ(other.result, SR_ABORTED);
  // The cached ABORT as it arrives carries the reason of the abort.
  const std::string id = std::to_string(aborted.counter) + " " + std::to_string(aborted.pid) + " " +
                         std::to_string(aborted.host) + " " + std::to_string(aborted.usec);
  EXPECT_EQ(callee.ask("send_id " + std::to_string(own_mm.program) + " " + std::to_string(own_mm.version) + " " + id)
                .rfind("sent 1 ", 0),
            0u);
  EXPECT_EQ(get_input_message(1, &input, &input_result), COM_SES_SUCCESS);
  EXPECT_EQ(input_result, SESS_INPUT_NONE);
  const Taken abort = take_from(callee);
  EXPECT_EQ(abort.type, SM_MSG_ABORT);
  EXPECT_EQ(abort.counter, aborted.counter);
  EXPECT_EQ(abort.reason, SM_ABORT_USER_REQ);
  EXPECT_EQ(callee.ask("exit"), "bye");
  comm_layer_shutdown();
}

// A process inside a session rejects a request of another session from a
// third process, while a compatibility request stays queued for later.
void other_session_inside_a_session() {
  PeerProcess callee;
  PeerHandle peer = {-1, -1};
  ASSERT_TRUE(module_peer(callee, &peer));
  callee.say("input 5");
  int32_t result = -1;
  ASSERT_EQ(initiate_session(peer, 5, &result), COM_SES_SUCCESS);
  ASSERT_EQ(result, SR_ACCEPTED);
  EXPECT_EQ(callee.hear(), "input 0 1");
  int program = 0;
  int version = 0;
  ASSERT_EQ(sscanf(callee.ask("address").c_str(), "address %d %d", &program, &version), 2);
  PeerChannelAddress callee_service = {};
  ASSERT_EQ(get_peer_out_request_address(peer, &callee_service), 1);
  const std::string module = std::to_string(program) + " " + std::to_string(version);

  PeerProcess third;
  int third_own = 0;
  int third_module = 0;
  ASSERT_TRUE(third.init(1, &third_own, &third_module));
  int sent_type = 0;
  int sent_number = 0;
  ASSERT_EQ(sscanf(third.ask("send " + module + " -1").c_str(), "sent %d %d", &sent_type, &sent_number), 2);
  EXPECT_EQ(sent_type, SM_TYPE_MESSAGE);
  callee.say("input 3");
  const std::string request = "mutual " + module + " " + std::to_string(callee_service.program) + " 1";
  const Mutual refused = mutual_from(third.ask(request));
  EXPECT_EQ(refused.status, COM_SES_SUCCESS);
  // Each REJECT is retried: the time-out ends the retries either at a
  // retry pause (REJECTED) or, on a loaded machine, while an answer is
  // awaited (TIMEOUT). The REJECT itself is read below.
  EXPECT_TRUE(refused.result == SR_REJECTED || refused.result == SR_TIMEOUT) << refused.result;
  EXPECT_EQ(callee.hear(), "input 0 0");
  // A REJECT as it arrives names the deadlock rule.
  EXPECT_EQ(third.ask("send " + module + " 77").rfind("sent 1 ", 0), 0u);
  EXPECT_EQ(callee.ask("input 1"), "input 0 0");
  const Taken reject = take_from(third);
  EXPECT_EQ(reject.type, SM_MSG_REJECT);
  EXPECT_EQ(reject.counter, 77);
  EXPECT_EQ(reject.reason, SM_REJECT_DEADLOCK);
  int peeked = 0;
  int count = 0;
  ASSERT_EQ(sscanf(callee.ask("peek").c_str(), "peek %d %d", &peeked, &count), 2);
  EXPECT_EQ(peeked, 1);
  EXPECT_EQ(count, 1) << "only the compatibility request stays queued";
  clear_current_session_id();
  EXPECT_EQ(third.ask("exit"), "bye");
  EXPECT_EQ(callee.ask("exit"), "bye");
  comm_layer_shutdown();
}

// A call acknowledged at once whose reply never comes: the run polls its
// peers, and every Nth silent poll (N shortened from 100 to 4) asks the
// callee's module whether the callee lives. A callee killed after its
// acknowledgement is found gone at such a check, not before, and the call
// ends with 2; a live callee is waited for until the deadline, which
// aborts the session with reason 2 (SM_ABORT_ERROR) and ends with 4.
void silent_callee() {
  const int32_t polls = engine_set_liveness_polls(4);
  register_test_packet_type();
  struct Case {
    const char* name;
    bool kill;
    int32_t seconds;
    int32_t status;
  };
  const Case cases[] = {
      {"the callee dies after its acknowledgement", true, 30, 2},
      {"a live callee that never replies", false, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PeerProcess callee;
    PeerHandle peer = {-1, -1};
    ASSERT_TRUE(module_peer(callee, &peer));
    callee.say("input 5");
    callee.say("serve 10 1");
    std::chrono::steady_clock::time_point acknowledged;
    std::string heard;
    std::thread watcher([&] {
      heard = callee.hear();
      heard += " / " + callee.hear();
      acknowledged = std::chrono::steady_clock::now();
      if (c.kill) callee.kill_now();
    });
    void* request = values({1, 2});
    void* reply = nullptr;
    int32_t status = -1;
    comm_call_with_callback(peer, TEST_PACKET_TYPE, TEST_PACKET_FUNCTION, TEST_PACKET_VERSION, &request, &reply,
                            c.seconds, 0, &status);
    const auto ended = std::chrono::steady_clock::now();
    watcher.join();
    EXPECT_EQ(heard, "input 0 1 / served 1");
    EXPECT_EQ(status, c.status);
    EXPECT_TRUE(session_stack_is_empty());
    EXPECT_FALSE(in_session());
    EXPECT_EQ(comm_active(), 1);
    if (c.kill) {
      // Three polls of a second each pass unchecked before the fourth asks.
      EXPECT_GE(ended - acknowledged, std::chrono::milliseconds(2500));
      EXPECT_LT(ended - acknowledged, std::chrono::seconds(12));
    } else {
      const Taken abort = take_from(callee);
      EXPECT_EQ(abort.type, SM_MSG_ABORT);
      EXPECT_EQ(abort.reason, SM_ABORT_ERROR);
      EXPECT_EQ(callee.ask("exit"), "bye");
    }
    xdr_free(reinterpret_cast<xdrproc_t>(xdr_test_payload), reinterpret_cast<char*>(&request));
    comm_layer_shutdown();
  }
  engine_set_liveness_polls(polls);
}

// prod_client with a target of the old protocol that has not called: the
// target is woken on its port, this process queues a compatibility request
// on its own module, and when the target's call arrives the service makes
// the pending reverse call (make_reversed_call) back to it.
int g_reversed = -1;
void* reversing_service(void* request) {
  static ToolReply reply;
  g_reversed = make_reversed_call();
  reply = {};
  reply.data = static_cast<ToolRequest*>(request)->data;
  return &reply;
}

void prod_old_client() {
  static RpcServiceRow rows[10];
  static intptr_t values[10];
  memcpy(values, echo_product_values(), sizeof values);
  for (RpcServiceRow& row : rows) row.words[0] = reinterpret_cast<intptr_t>(reversing_service);
  values[RPC_APP_SERVICE_TABLE] = reinterpret_cast<intptr_t>(rows);
  mm_set_mode(MM_MODE_MODULE);
  ASSERT_EQ(setup_serverside_rpc(0, values, RPC_TRANSIENT_ASK, 0), 1);
  const int32_t program = get_rpc_table_entry16(0)->own_program;
  PeerProcess target;
  int port = 0;
  int callback = 0;
  ASSERT_EQ(sscanf(target.ask("woken_client " + std::to_string(program) + " " + std::to_string(ECHO_FUNCTION) + " 9")
                       .c_str(),
                   "woken %d %d", &port, &callback),
            2);
  PeerChannelAddress none = {};
  PeerHandle peer = {-1, -1};
  ASSERT_EQ(add_peer("target", COMM_TYPE_RPC, COMM_VERSION_OLD, 0, callback, &none, PEER_ASYNC, &peer), 1);
  PeerChannelAddress address = {};
  make_inet_channel_address(&address, callback, nullptr);
  address.version = 1;
  ASSERT_EQ(set_peer_out_request_address(peer, &address), 1);
  ASSERT_EQ(set_peer_compat_info(peer, 1, port), 1);
  set_reverse_call_target(peer, 0);
  set_rpc_timeout(30);
  std::string bytes = "reversed";
  EchoData data = {static_cast<u_int>(bytes.size()), bytes.data()};
  ToolReverseRequest request = {};
  request.simple_func_num = REVERSE_FUNCTION;
  request.data = &data;
  ToolReverseReply reply = {};
  EXPECT_EQ(prod_client(0, REVERSE_FUNCTION, &request, &reply, 1), 1);
  EXPECT_EQ(g_reversed, 1);
  EXPECT_EQ(get_call_client_status(), 0);
  const auto* echoed = static_cast<const EchoData*>(reply.data);
  ASSERT_NE(echoed, nullptr);
  EXPECT_EQ(std::string(echoed->bytes, echoed->length), bytes);
  EXPECT_EQ(target.hear(), "called 1 1 9 0");
  EXPECT_TRUE(session_stack_is_empty());
  EXPECT_FALSE(in_session());
  EXPECT_EQ(comm_active(), 1);
  comm_layer_shutdown();
}

// An asynchronous server told its parent by a parent text connects back
// on a socket channel: the parent listens on the first free channel port,
// accepts, is told through the connection hook, and the two talk XDR over
// the channel's streams. The data holds one colon (a drive and a folder).
intptr_t g_async_notified = -1;
void note_async(intptr_t value) { g_async_notified = value; }

void async_server_channel() {
  RpcChannel listener = {};
  listener.port = RPC_CHANNEL_ANY_PORT;
  ASSERT_EQ(open_channel(RPC_CHANNEL_SOCKET, 0, 0, &listener), 1);
  ASSERT_GE(listener.port, RPC_CHANNEL_FIRST_PORT);
  const std::string text = "127.0.0.1:7:C:\\work:" + std::to_string(listener.port) + ":2";
  PeerProcess child;
  child.say("async_server " + text);
  ASSERT_NE(accept_channel(&listener), nullptr);
  set_async_connection_callback(note_async);
  notify_async_connection(2);
  EXPECT_EQ(g_async_notified, 2);
  int number = 0;
  char data[RPC_TEXT_SIZE] = {};
  char* cell = data;
  ASSERT_TRUE(xdr_int(&listener.read_xdr, &number));
  ASSERT_TRUE(xdr_string(&listener.read_xdr, &cell, RPC_TEXT_SIZE - 1));
  EXPECT_EQ(number, 7);
  EXPECT_STREQ(data, "C:\\work");
  int word = 4242;
  ASSERT_TRUE(xdr_int(&listener.write_xdr, &word));
  EXPECT_EQ(close_channel(&listener), 1);
  EXPECT_EQ(child.hear(), "async 127.0.0.1 7 C:\\work " + std::to_string(listener.port) + " 2 4242");
  set_async_connection_callback(nullptr);
}

// A version-1 client does not ask for a session: a server working with a
// message module serves its call only once a compatibility request is
// queued on its own module (fake_session_request), which accepts the next
// call that arrives.
int queued_requests(int32_t* counter, int32_t* second) {
  RequestList* list = nullptr;
  if (pcm_get_all_request_messages(&list) != 1 || list == nullptr) return 0;
  const int count = list->count;
  if (count > 0) {
    *counter = list->list[0].message.session.counter;
    *second = list->list[0].message.session.pid;
  }
  xdr_free(reinterpret_cast<xdrproc_t>(xdr_request_list), reinterpret_cast<char*>(list));
  return count;
}

void fake_compat_request() {
  mm_set_mode(MM_MODE_NONE);
  EXPECT_EQ(fake_session_request(), 0);  // no module to queue it on
  mm_set_mode(MM_MODE_MODULE);
  ASSERT_EQ(setup_serverside_rpc(0, echo_product_values(), RPC_TRANSIENT_ASK, 0), 1);
  const int32_t program = get_rpc_table_entry16(0)->own_program;
  PeerProcess client;
  client.say("call_old 0 " + std::to_string(program) + " " + std::to_string(ECHO_FUNCTION) + " 7");
  g_echo_calls = 0;
  EXPECT_EQ(comm_serve_requests(1, 0, 5, 0), 1);
  EXPECT_EQ(g_echo_calls, 0);  // nothing asked the module for a session
  ASSERT_EQ(fake_session_request(), 1);
  int32_t counter = 0;
  int32_t second = 0;
  ASSERT_EQ(queued_requests(&counter, &second), 1);
  EXPECT_EQ(counter, -1);
  EXPECT_EQ(second, 1);  // "_NO_PROD"
  EXPECT_EQ(comm_serve_requests(2, 0, 10, 0), 1);
  EXPECT_EQ(g_echo_calls, 1);
  EXPECT_EQ(client.hear(), "called 1 1 7");
  EXPECT_EQ(queued_requests(&counter, &second), 0);
  EXPECT_TRUE(session_stack_is_empty());
  EXPECT_FALSE(in_session());
  EXPECT_EQ(comm_active(), 1);
  comm_layer_shutdown();
}

struct Scenario {
  const char* name;
  const char* options;
  void (*run)();
};
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }
const Scenario kScenarios[] = {
    {"start_twice_and_shutdown", "--rpcbind", start_twice_and_shutdown},
    {"without_module", "--rpcbind", without_module},
    {"bad_calls_then_good", "--rpcbind", bad_calls_then_good},
    {"stale_probe", "--rpcbind", stale_probe},
    {"engine_calls", "--rpcbind", engine_calls},
    {"tool_calls_old_protocol", "--rpcbind", tool_calls_old_protocol},
    {"tool_calls_with_modules", "--rpcbind", tool_calls_with_modules},
    {"tool_calls_without_modules", "--rpcbind", tool_calls_without_modules},
    {"server_killed_in_service", "--rpcbind", server_killed_in_service},
    {"pipe_server_calls", "--rpcbind", pipe_server_calls},
    {"old_pipe_server_calls", "--rpcbind", old_pipe_server_calls},
    {"bad_tool_requests", "--rpcbind", bad_tool_requests},
    {"nested_calls", "--rpcbind", nested_calls},
    {"drop_and_exit", "--rpcbind", drop_and_exit},
    {"stopped_server", "--rpcbind", stopped_server},
    {"peer_exit", "--rpcbind", peer_exit},
    {"busy_server", "--rpcbind", busy_server},
    {"old_protocol_to_plain_server", "--rpcbind", old_protocol_to_plain_server},
    {"caller_killed_before_reply", "--rpcbind", caller_killed_before_reply},
    {"zero_timeout_cancel", "--rpcbind", zero_timeout_cancel},
    {"callee_killed_mid_negotiation", "--rpcbind", callee_killed_mid_negotiation},
    {"mutual_requests", "--rpcbind", mutual_requests},
    {"abort_and_abort_cache", "--rpcbind", abort_and_abort_cache},
    {"other_session_inside_a_session", "--rpcbind", other_session_inside_a_session},
    {"fake_compat_request", "--rpcbind", fake_compat_request},
    {"prod_old_client", "--rpcbind", prod_old_client},
    {"async_server_channel", "--rpcbind", async_server_channel},
    {"silent_callee", "--rpcbind", silent_callee},
    {"no_portmapper_requests", "", no_portmapper_requests},
};

std::string host_address_option() {
  const uint32_t address = zel_get_own_host_addr();
  if (address == 0 || (ntohl(address) >> 24) == 127) return "";
  in_addr in = {};
  in.s_addr = address;
  return std::string(" --address ") + inet_ntoa(in);
}

}  // namespace

TEST(LayerProcNamespace, Inner) {
  const char* wanted = getenv(kInnerFlag);
  if (wanted == nullptr) GTEST_SKIP() << "runs only inside the namespace (see LayerProcNetns)";
  for (const Scenario& scenario : kScenarios) {
    if (strcmp(scenario.name, wanted) == 0) {
      scenario.run();
      return;
    }
  }
  FAIL() << "no scenario " << wanted;
}

class LayerProcNetns : public testing::TestWithParam<Scenario> {};

TEST_P(LayerProcNetns, Scenario) {
  if (!namespaces_permitted()) {
    GTEST_SKIP() << "user and network namespaces are not permitted (unshare -rn fails)";
  }
  const std::string options = std::string(GetParam().options) + host_address_option();
  const std::string environment = std::string("ZEL_COMM_MSG_EXE='") + ZEL_COMM_MSG_EXE_PATH + "'";
  EXPECT_EQ(run_in_namespace(ZEL_PORTMAP_NETNS, ZEL_PORTMAP_SHIM, kInnerFlag, GetParam().name, options.c_str(),
                             "LayerProcNamespace.Inner", environment),
            0)
      << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LayerProcNetns, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });
