// The communication layer's XDR against the ONC RPC library's: 4 MB of
// integers through our socket stream and through the library's record
// stream over a socketpair (a thread drains the other end), and strings of
// 1000 characters decoded by xdr_cstring and by the library's xdr_string.
// Then call_server round trips of an echo product (0 B, 1 KB, 60 KB and
// 1 MB of payload) in the session protocol without message modules (mode
// 3), with them (mode 1: a session negotiated per call) and in the old
// protocol, against a plain clnt_call of the same payload to a plain
// server; the server role is this program started again, and the whole run
// goes into a network namespace with rpcbind (files/tests/portmap_netns.sh).
// Prints the time ratios and throughputs at the end.
#include <benchmark/benchmark.h>
#include <rpc/rpc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <rpc/pmap_clnt.h>
#include <signal.h>
#include <sys/wait.h>

#include "bench/ratio_reporter.h"
#include "foundation/getmem.h"
#include "ipc/commlayer.h"
#include "ipc/mmclient.h"
#include "ipc/peerdb.h"
#include "ipc/rpcservers.h"
#include "ipc/rpctools.h"
#include "ipc/tests/tool_support.h"
#include "ipc/xdrext.h"
#include "ipc/xdrstream.h"

namespace {

// The program plays several roles, chosen in main by two environment variables: a server child
// that never returns from serve, a first start that replaces itself with a run inside a namespace,
// and the measuring run. The measuring run starts two server children, and only if both report
// ready and the client side is set up does it register the round trips; the stream and string
// benchmarks run either way. g_calls carries the program numbers, the plain client and the child
// pids from start_server to the round trips and to stop_server.
constexpr int kWords = 1 << 20;  // 4 MB of integers per iteration

// A socketpair whose reading end a thread empties until it closes.
struct Drained {
  Drained() {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) abort();
    // Without a reader the socket buffer would fill and the encoding side would block in its
    // write. The bytes are thrown away.
    reader = std::thread([this] {
      char buffer[1 << 16];
      while (recv(fds[1], buffer, sizeof buffer, 0) > 0) {
      }
    });
  }
  ~Drained() {
    // The shutdown makes recv return 0 and so ends the thread; joining first would wait forever.
    // The descriptors are closed only after the join, when the thread no longer uses them.
    shutdown(fds[0], SHUT_WR);
    reader.join();
    close(fds[0]);
    close(fds[1]);
  }
  // The benchmarks write to fds[0]; the thread alone reads fds[1].
  int fds[2];
  std::thread reader;
};

void BM_ours_socket_stream(benchmark::State& state) {
  Drained pair;
  for (auto _ : state) {
    XDR xdrs;
    xdrsock_create(&xdrs, pair.fds[0], XDR_ENCODE);
    for (int32_t i = 0; i < kWords; ++i) {
      int32_t v = i;
      if (!xdr_int32_t(&xdrs, &v)) abort();
    }
    xdrsock_destroy(&xdrs);
  }
  state.SetBytesProcessed(state.iterations() * kWords * 4);
}

// The record stream calls this to empty its buffer. The handle is the pointer given to
// xdrrec_create, here the address of fds[0]. MSG_NOSIGNAL turns a closed peer into a -1 result
// instead of a SIGPIPE that would end the program.
int write_socket(void* handle, void* data, int length) {
  const int fd = *static_cast<int*>(handle);
  return static_cast<int>(send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL));
}

void BM_tirpc_record_stream(benchmark::State& state) {
  Drained pair;
  for (auto _ : state) {
    XDR xdrs;
    // The read callback can be null because this stream only encodes. xdrrec_create does not set
    // the direction, so x_op has to be set before the first value.
    xdrrec_create(&xdrs, 8192, 8192, reinterpret_cast<char*>(&pair.fds[0]), nullptr, write_socket);
    xdrs.x_op = XDR_ENCODE;
    for (int32_t i = 0; i < kWords; ++i) {
      int32_t v = i;
      if (!xdr_int32_t(&xdrs, &v)) abort();
    }
    // TRUE sends the record at once; otherwise the tail still in the buffer would be lost when the
    // stream is destroyed.
    xdrrec_endofrecord(&xdrs, TRUE);
    xdr_destroy(&xdrs);
  }
  state.SetBytesProcessed(state.iterations() * kWords * 4);
}

// One encoded string of 1000 characters, as xdr_cstring puts it.
const std::vector<char>& cstring_wire() {
  // Encoded once and kept. The buffer is cut to the encoded length; at one 4-byte XDR integer per
  // character the text alone takes 4000 of the 8192 bytes.
  static const std::vector<char> wire = [] {
    std::string text(1000, 'k');
    char* cell = text.data();
    std::vector<char> out(8192);
    XDR xdrs;
    xdrmem_create(&xdrs, out.data(), static_cast<u_int>(out.size()), XDR_ENCODE);
    if (!xdr_cstring(&xdrs, &cell)) abort();
    out.resize(xdr_getpos(&xdrs));
    return out;
  }();
  return wire;
}

// The same text as the library's xdr_string puts it.
const std::vector<char>& string_wire() {
  // Here the result is 1004 bytes: a 4-byte length and 1000 characters, which need no padding as
  // 1000 is a multiple of 4.
  static const std::vector<char> wire = [] {
    std::string text(1000, 'k');
    char* cell = text.data();
    std::vector<char> out(8192);
    XDR xdrs;
    xdrmem_create(&xdrs, out.data(), static_cast<u_int>(out.size()), XDR_ENCODE);
    if (!xdr_string(&xdrs, &cell, 100000)) abort();
    out.resize(xdr_getpos(&xdrs));
    return out;
  }();
  return wire;
}

void BM_ours_cstring_decode(benchmark::State& state) {
  // A copy, because xdrmem_create takes a pointer to writable memory even for decoding.
  std::vector<char> wire = cstring_wire();
  for (auto _ : state) {
    XDR xdrs;
    xdrmem_create(&xdrs, wire.data(), static_cast<u_int>(wire.size()), XDR_DECODE);
    char* text = nullptr;
    if (!xdr_cstring(&xdrs, &text)) abort();
    benchmark::DoNotOptimize(text);
    rlsmem(text);
  }
}

void BM_tirpc_string_decode(benchmark::State& state) {
  std::vector<char> wire = string_wire();
  for (auto _ : state) {
    XDR xdrs;
    xdrmem_create(&xdrs, wire.data(), static_cast<u_int>(wire.size()), XDR_DECODE);
    // A null pointer makes xdr_string allocate the text, so the allocation and the free below are
    // part of the measured time.
    char* text = nullptr;
    if (!xdr_string(&xdrs, &text, 100000)) abort();
    benchmark::DoNotOptimize(text);
    free(text);
  }
}

BENCHMARK(BM_ours_socket_stream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tirpc_record_stream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ours_cstring_decode);
BENCHMARK(BM_tirpc_string_decode);

// ---- Round trips ----

constexpr const char* kInsideFlag = "ZEL_BENCH_IPC_INSIDE";
// Its value is the role text that serve receives, since the child is started without arguments.
constexpr const char* kServerFlag = "ZEL_BENCH_IPC_SERVER";
constexpr u_long kPlainProgram = 0x20000b01;
// The slot start_server expects for the direct session server. Setup fails if add_rpc_server
// returns another one.
constexpr int32_t kSessionSlot = 7;

// Gives xdr_echo_data the two-argument form that the RPC library calls. Client and plain server
// both use it, so the payload has one wire form in both directions.
bool_t plain_bytes(XDR* xdrs, void* data) { return xdr_echo_data(xdrs, data, 0); }

template <class Function>
xdrproc_t as_proc(Function function) {
  return reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(function));
}

// Procedure 0 is the customary empty call and gets an empty reply; any other number is echoed, and
// the benchmark uses 1. The arguments are freed only after the reply, which is encoded from the
// same memory.
void plain_echo(svc_req* request, SVCXPRT* transport) {
  if (request->rq_proc == 0) {
    svc_sendreply(transport, as_proc(xdr_void), nullptr);
    return;
  }
  EchoData data = {};
  if (!svc_getargs(transport, as_proc(plain_bytes), reinterpret_cast<char*>(&data))) {
    svcerr_decode(transport);
    return;
  }
  svc_sendreply(transport, as_proc(plain_bytes), reinterpret_cast<char*>(&data));
  svc_freeargs(transport, as_proc(plain_bytes), reinterpret_cast<char*>(&data));
}

// The server roles: "0" the echo product as an RPC tool server of product
// 0 without a message module, and a plain server of the same payload; "1"
// the echo product as product 1 with a message module.
[[noreturn]] void serve(const char* role) {
  const bool with_module = strcmp(role, "1") == 0;
  mm_set_mode(with_module ? MM_MODE_MODULE : MM_MODE_NONE);
  const int32_t product = with_module ? 1 : 0;
  if (setup_serverside_rpc(product, echo_product_values(), RPC_TRANSIENT_ASK, 0) != 1) _exit(3);
  if (!with_module) {
    SVCXPRT* plain = svctcp_create(RPC_ANYSOCK, 0, 0);
    // Removes a mapping left under this number, which could otherwise make svc_register fail.
    pmap_unset(kPlainProgram, 1);
    if (plain == nullptr || !svc_register(plain, kPlainProgram, 1, plain_echo, IPPROTO_TCP)) _exit(4);
  }
  // start_role waits for this line, so it is printed only after all registrations are done. The
  // flush is needed because stdout is a pipe here and would hold the line back.
  std::printf("ready %d\n", get_rpc_table_entry16(product)->own_program);
  std::fflush(stdout);
  for (;;) comm_serve_requests(1, 0, 5, 0);
}

struct Calls {
  // -1 marks a server that was not started, which stop_server passes over.
  pid_t servers[2] = {-1, -1};
  int32_t program = 0;         // product 0, no module
  int32_t module_program = 0;  // product 1, with a module
  CLIENT* plain = nullptr;
  bool ready = false;
};
Calls g_calls;

// Starts this program as a server and blocks until it prints its ready line; "ready 1234" stores
// 1234 in program. The pid is set even when the result is false, so stop_server can still end a
// child that started but said nothing usable.
bool start_role(const char* role, pid_t* pid, int32_t* program) {
  int out[2];
  if (pipe(out) != 0) return false;
  *pid = fork();
  if (*pid == 0) {
    dup2(out[1], 1);
    setenv(kServerFlag, role, 1);
    char self[4096];
    // readlink writes no terminator, so one byte is kept free for it.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) _exit(2);
    self[length] = '\0';
    execl(self, self, static_cast<char*>(nullptr));
    _exit(2);
  }
  // With the parent's write end closed, a child that dies early gives end of file in fgets instead
  // of a wait without end.
  close(out[1]);
  FILE* from = fdopen(out[0], "r");
  char line[128] = {};
  const bool said = from != nullptr && fgets(line, sizeof line, from) != nullptr &&
                    sscanf(line, "ready %d", program) == 1;
  if (from != nullptr) fclose(from);
  return said;
}

bool start_server() {
  // Set before the children are started so that they inherit it.
  setenv("ZEL_COMM_MSG_EXE", ZEL_COMM_MSG_EXE_PATH, 1);
  if (!start_role("0", &g_calls.servers[0], &g_calls.program) ||
      !start_role("1", &g_calls.servers[1], &g_calls.module_program)) {
    return false;
  }
  mm_set_mode(MM_MODE_MODULE);
  if (setup_clientside_rpc(0, echo_product_values()) != 1 || setup_clientside_rpc(1, echo_product_values()) != 1) {
    return false;
  }
  if (add_rpc_server(1, "127.0.0.1", g_calls.module_program, 0, "127.0.0.1", "") != 0) return false;
  // Slot 6: the old protocol; slot 7: the session protocol, reached
  // directly (no message module on either side).
  if (add_rpc_server(0, "127.0.0.1", g_calls.program, RPC_KIND_OLD_PROTOCOL, "127.0.0.1", "") != 6) return false;
  if (add_rpc_server(0, "127.0.0.1", g_calls.program, 0, "127.0.0.1", "") != kSessionSlot) return false;
  // Slots 6 and 7 name the same server program. Slot 7 is turned into a direct peer whose requests
  // go to that program's own address, which keeps message modules out of the measured path.
  const PeerHandle peer = get_server_peer_handle(0, kSessionSlot);
  PeerChannelAddress address = {};
  make_inet_channel_address(&address, g_calls.program, nullptr);
  set_peer_type(peer, PEER_DIRECT);
  set_peer_out_request_address(peer, &address);
  // BM_ours_call_session asks for the default server, and this is what leads it to slot 7; the
  // program number alone could not tell the two slots apart.
  set_default_server_index(0, kSessionSlot);
  sockaddr_in local = {};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // RPC_ANYSOCK lets the library open the socket, and the port left at 0 in the address makes it
  // ask the port mapper for the plain server's port.
  int socket = RPC_ANYSOCK;
  g_calls.plain = clnttcp_create(&local, kPlainProgram, 1, &socket, 0, 0);
  g_calls.ready = g_calls.plain != nullptr;
  return g_calls.ready;
}

// Also handles a setup that stopped halfway: the client may be null and either pid -1. SIGKILL is
// used because the servers loop forever, and waitpid then collects them.
void stop_server() {
  if (g_calls.plain != nullptr) clnt_destroy(g_calls.plain);
  for (const pid_t pid : g_calls.servers) {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
}

// The payload and the structure around it come from different allocators, so one goes to free and
// the other to rlsmem. A reply without data is accepted.
void free_echo(ToolReply* reply) {
  auto* echo = static_cast<EchoData*>(reply->data);
  if (echo != nullptr) {
    free(echo->bytes);
    rlsmem(echo);
  }
  reply->data = nullptr;
}

void call_round_trips(benchmark::State& state, int32_t product, int32_t program) {
  const size_t size = static_cast<size_t>(state.range(0));
  std::string bytes(size, 'p');
  for (auto _ : state) {
    EchoData data = {static_cast<u_int>(size), bytes.data()};
    ToolRequest request = {};
    request.simple_func_num = ECHO_FUNCTION;
    request.data = &data;
    ToolReply reply = {};
    const int ok = call_server(product, program, ECHO_FUNCTION, &request, &reply, 1);
    // ok is tested first, so reply.data is not read after a failed call. Only the length is
    // compared, which keeps a check of the content out of the timing.
    const bool whole = ok && static_cast<EchoData*>(reply.data)->length == size;
    free_echo(&reply);
    if (!whole) {
      state.SkipWithError("call_server failed");
      break;
    }
  }
  // The payload travels there and back, hence the factor 2: a 1024-byte call counts as 2048 bytes,
  // and an empty one as none.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size) * 2);
}

void BM_ours_call_session(benchmark::State& state) { call_round_trips(state, 0, RPC_DEFAULT_SERVER_PROGID); }
void BM_ours_call_module(benchmark::State& state) { call_round_trips(state, 1, g_calls.module_program); }
void BM_ours_call_old_protocol(benchmark::State& state) { call_round_trips(state, 0, g_calls.program); }

void BM_tirpc_clnt_call(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  std::string bytes(size, 'p');
  const timeval wait = {20, 0};
  for (auto _ : state) {
    EchoData data = {static_cast<u_int>(size), bytes.data()};
    EchoData answer = {};
    const bool ok = clnt_call(g_calls.plain, 1, as_proc(plain_bytes), reinterpret_cast<char*>(&data),
                              as_proc(plain_bytes), reinterpret_cast<char*>(&answer), wait) == RPC_SUCCESS &&
                    answer.length == size;
    // Decoding allocated these bytes, so they are released on each pass; after a failed or empty
    // call the pointer may be null, which free accepts.
    free(answer.bytes);
    if (!ok) {
      state.SkipWithError("clnt_call failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size) * 2);
}

// Tries the needed namespaces on the command true. This has to be known beforehand, because after
// a successful execv there is no way back to a run without round trips.
bool namespaces_permitted() {
  return system("PATH=/usr/sbin:/usr/bin:/sbin:/bin unshare -rnmpf --kill-child true >/dev/null 2>&1") == 0;
}

// Starts this program again inside a namespace with rpcbind; returns only
// when that could not be done.
void reenter_with_rpcbind(int argc, char** argv) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return;
  self[length] = '\0';
  // Options before "--" are for the script; after it come this program and the user's own
  // arguments, so benchmark flags reach the inner run.
  std::vector<char*> args = {const_cast<char*>(ZEL_PORTMAP_NETNS), const_cast<char*>("--rpcbind"),
                             const_cast<char*>("--shim"), const_cast<char*>(ZEL_PORTMAP_SHIM),
                             const_cast<char*>("--"), self};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  // Tells the new instance that it is already inside, so it does not start itself again. It is
  // removed if execv returns, which happens only on failure.
  setenv(kInsideFlag, "1", 1);
  execv(args[0], args.data());
  unsetenv(kInsideFlag);
}

}  // namespace

int main(int argc, char** argv) {
  // The role is checked first because server children also inherit the inside flag; in the other
  // order each child would start servers of its own.
  if (getenv(kServerFlag) != nullptr) serve(getenv(kServerFlag));
  const bool inside = getenv(kInsideFlag) != nullptr;
  if (!inside && namespaces_permitted()) reenter_with_rpcbind(argc, argv);
  benchmark::Initialize(&argc, argv);
  const bool calls = inside && start_server();
  if (calls) {
    using Body = void (*)(benchmark::State&);
    const std::pair<const char*, Body> runs[] = {{"BM_ours_call_session", BM_ours_call_session},
                                                 {"BM_ours_call_module", BM_ours_call_module},
                                                 {"BM_ours_call_old_protocol", BM_ours_call_old_protocol},
                                                 {"BM_tirpc_clnt_call", BM_tirpc_clnt_call}};
    for (const auto& [name, body] : runs) {
      // The size becomes part of the run name, so 1 << 20 has to appear as "1048576" in the list
      // of ratios below.
      benchmark::RegisterBenchmark(name, body)->Arg(0)->Arg(1024)->Arg(60000)->Arg(1 << 20)->UseRealTime();
    }
  } else {
    std::printf("round trips skipped: no namespace with rpcbind, or the server role did not start\n");
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime ratios, ours / the ONC RPC library's (below 1 is faster):\n");
  print_ratio(reporter, "BM_ours_socket_stream", "BM_tirpc_record_stream", "4 MB of integers to a socket");
  print_ratio(reporter, "BM_ours_cstring_decode", "BM_tirpc_string_decode",
              "1000 characters (ours: one XDR integer per character)");
  for (const char* size : {"0", "1024", "60000", "1048576"}) {
    const std::string plain = std::string("BM_tirpc_clnt_call/") + size + "/real_time";
    print_ratio(reporter, std::string("BM_ours_call_session/") + size + "/real_time", plain, "round trip");
    print_ratio(reporter, std::string("BM_ours_call_module/") + size + "/real_time", plain, "round trip");
    print_ratio(reporter, std::string("BM_ours_call_old_protocol/") + size + "/real_time", plain, "round trip");
  }
  stop_server();
  comm_layer_shutdown();
  benchmark::Shutdown();
  return 0;
}
