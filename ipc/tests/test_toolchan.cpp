// Tool channels, foreign programs, the asynchronous-connection hook and the
// tools' signals and exit codes, in one process (exits in forked children).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "files/pipes.h"
#include "platform/files.h"
#include "foundation/wtext.h"
#include "ipc/toolchan.h"
#include "ipc/xdrstream.h"

namespace {

// The tests run channel pairs inside one process, and fork a child wherever a call ends the
// process or needs a network of its own. For foreign programs the test binary spawns itself: with
// the environment variable set, a global object writes the arguments to a file and exits before
// any test can start. Helpers turn a child's exit status into a number that the parent compares.
// Signal handlers, the connection callback and the tool words are process-wide, so the cases set
// or restore them as they go.
constexpr const char* kChildFlag = "ZEL_TOOLCHAN_ARGS_FILE";

// Started as a foreign program: writes its arguments, one a line, to the
// file the environment names and ends.
struct ForeignChild {
  // Runs during static initialisation, before main. Without the variable it returns at once and
  // the test program starts normally.
  ForeignChild() {
    const char* file = getenv(kChildFlag);
    if (file == nullptr) return;
    std::ifstream self("/proc/self/cmdline");
    std::stringstream text;
    text << self.rdbuf();
    std::string all = text.str();
    std::ofstream out(file);
    // The kernel separates the arguments in cmdline with NUL bytes, so each step prints one C
    // string and moves past its terminator. An empty argument gives an empty line.
    for (size_t at = 0; at < all.size(); at += strlen(all.c_str() + at) + 1) out << (all.c_str() + at) << "\n";
    // The explicit close is needed because _exit runs no destructors and would drop the buffered
    // text.
    out.close();
    _exit(0);
  }
} g_foreign_child;

// Returns a listening socket on all local addresses, or -1 when the port is taken. Port 0 lets the
// kernel pick a free one, which getsockname then tells.
int listen_on(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int connect_local(int port) {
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

// Runs `body` in a child with a network of its own, so that the ports it
// takes are free of other programs; its exit code, or -1 when such a
// network cannot be made here.
template <class Body>
int in_own_network(Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    // The user namespace lets an unprivileged process create the network namespace. Code 100 is
    // reserved for a failure here, so `body` must not return it.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) _exit(100);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal counts as 128, so a crash is not mistaken for success or for a
  // skip.
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return code == 100 ? -1 : code;
}

TEST(ToolChannels, AnyPortSkipsTakenPortsAndAFixedTakenPortFails) {
  const int code = in_own_network([] {
    // Both sockets stay open until the child exits, which keeps the first two ports occupied. Each
    // return value below names the step that failed; 0 means all passed.
    const int first = listen_on(RPC_CHANNEL_FIRST_PORT);
    const int second = listen_on(RPC_CHANNEL_FIRST_PORT + 1);
    if (first < 0 || second < 0) return 1;
    RpcChannel channel = {};
    channel.port = RPC_CHANNEL_ANY_PORT;
    if (open_channel(RPC_CHANNEL_SOCKET, 0, 0, &channel) != 1) return 2;
    // With ports first and first + 1 taken, the search must stop at first + 2. The channel only
    // listens so far, hence open is still 0.
    if (channel.port != RPC_CHANNEL_FIRST_PORT + 2 || channel.open != 0 || channel.kind != RPC_CHANNEL_SOCKET) return 3;
    RpcChannel taken = {};
    taken.port = RPC_CHANNEL_FIRST_PORT;
    if (open_channel(RPC_CHANNEL_SOCKET, 0, 0, &taken) != 0) return 4;
    return 0;
  });
  if (code < 0) GTEST_SKIP() << "no network namespace can be made here";
  EXPECT_EQ(code, 0);
}

TEST(ToolChannels, SocketChannelCarriesValuesAndASecondAcceptReplacesIt) {
  RpcChannel server = {};
  server.port = RPC_CHANNEL_ANY_PORT;
  ASSERT_EQ(open_channel(RPC_CHANNEL_SOCKET, 0, 0, &server), 1);
  // The child side: an asynchronous server connecting back by name.
  RpcChannel client = {};
  client.kind = RPC_CHANNEL_SOCKET;
  snprintf(client.name, sizeof client.name, "localhost");
  client.port = server.port;
  // The connect completes against the listen queue, so one thread can connect first and accept
  // afterwards without blocking itself.
  ASSERT_EQ(make_async_connection(&client), 1);
  ASSERT_EQ(accept_channel(&server), &server);
  int value = 1234;
  ASSERT_TRUE(xdr_int(&client.write_xdr, &value));
  // The value may still sit in the write stream's buffer; without the flush the read below could
  // wait forever.
  ASSERT_EQ(flush_channel(&client, 0), 1);
  int got = 0;
  ASSERT_TRUE(xdr_int(&server.read_xdr, &got));
  EXPECT_EQ(got, 1234);
  const intptr_t first_side = server.read_side;
  // A second caller on the same listening socket: accepting it must give the channel a new
  // descriptor used for both directions.
  const int other = connect_local(server.port);
  ASSERT_GE(other, 0);
  ASSERT_EQ(accept_channel(&server), &server);
  EXPECT_NE(server.read_side, first_side);
  EXPECT_EQ(server.read_side, server.write_side);
  EXPECT_EQ(close_channel(&server), 1);
  EXPECT_EQ(close_channel(&client), 1);
  close(other);
  // The listening socket is closed separately from the channel; left open, it would let the late
  // connect below succeed.
  close(server.listen_socket);
  // Nobody listens any more: the connect fails.
  RpcChannel late = client;
  // The copy keeps the host name and port but must not look like an open channel.
  late.open = 0;
  EXPECT_EQ(make_async_connection(&late), 0);
}

TEST(ToolChannels, ServerChannelConnectsOnFirstUseOrStaysClosed) {
  const int listener = listen_on(0);
  ASSERT_GE(listener, 0);
  sockaddr_in bound = {};
  socklen_t size = sizeof bound;
  getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &size);
  RpcServerSpec spec = {};
  strtows(spec.name, "localhost");
  spec.channel.kind = RPC_CHANNEL_SOCKET;
  // The spec's rpcnum serves as the port to connect to, so it takes the listener's port in host
  // byte order.
  spec.rpcnum = ntohs(bound.sin_port);
  EXPECT_EQ(connect_server_channel(&spec), &spec.channel);
  EXPECT_EQ(spec.channel.open, 1);
  EXPECT_EQ(connect_server_channel(&spec), &spec.channel);  // open: unchanged
  close_channel(&spec.channel);
  close(listener);
  RpcServerSpec nobody = spec;
  // The copied channel still refers to closed streams and is cleared; name and rpcnum stay, so the
  // connect is tried against a port without a listener.
  nobody.channel = {};
  nobody.channel.kind = RPC_CHANNEL_SOCKET;
  EXPECT_EQ(connect_server_channel(&nobody), nullptr);
  EXPECT_EQ(nobody.channel.open, 0);
}

TEST(ToolChannels, DescriptorChannelOverAPipe) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  RpcChannel channel = {};
  ASSERT_EQ(open_channel(RPC_CHANNEL_DESCRIPTORS, ends[0], ends[1], &channel), 1);
  EXPECT_EQ(channel.open, 1);
  int value = 77;
  ASSERT_TRUE(xdr_int(&channel.write_xdr, &value));
  // A descriptor channel is flushed with the operating system handle of its write end, whereas the
  // socket channel above passes 0.
  EXPECT_EQ(flush_channel(&channel, _get_osfhandle(ends[1])), 1);
  int got = 0;
  ASSERT_TRUE(xdr_int(&channel.read_xdr, &got));
  EXPECT_EQ(got, 77);
  // The XDR streams work on top of the stdio streams, so they are destroyed before those are
  // closed.
  xdr_destroy(&channel.write_xdr);
  xdr_destroy(&channel.read_xdr);
  fclose(reinterpret_cast<FILE*>(channel.write_stream));
  fclose(reinterpret_cast<FILE*>(channel.read_stream));
}

int g_notified = 0;
void note_connection(intptr_t value) { g_notified = static_cast<int>(value); }

TEST(ToolChannels, AsyncConnectionNotice) {
  int data = 0;
  // Without a callback the notice only prints its message; in both halves of the test the
  // connection data must read null afterwards.
  set_async_connection_callback(nullptr);
  set_async_connection_data(&data);
  testing::internal::CaptureStderr();
  notify_async_connection(5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Zel/V not setup for ASYNC CONNECTIONS \n");
  EXPECT_EQ(get_async_connection_data(), nullptr);
  EXPECT_EQ(set_async_connection_callback(note_connection), 1);
  set_async_connection_data(&data);
  notify_async_connection(9);
  EXPECT_EQ(g_notified, 9);
  EXPECT_EQ(get_async_connection_data(), nullptr);
  set_async_connection_callback(nullptr);
}

// The exit code of a child that ends through `body`.
template <class Body>
int exit_code_of(Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    // Reached only when `body` returns, so 99 shows that the expected exit did not happen.
    _exit(99);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int g_exit_order[4];
int g_exit_count = 0;
// Each handler records its own mark plus the signal: for SIGFPE (8) the second writes 208 and the
// first 108.
void first_handler(int signal) { g_exit_order[g_exit_count++] = 100 + signal; }
void second_handler(int signal) {
  g_exit_order[g_exit_count++] = 200 + signal;
  // The handlers ran last added first: report the order as the exit code.
}
// Added first and therefore run last, it sees both marks and exits with 42 if the order was 208,
// 108. Its _exit comes before the tools' own exit code is used.
void report_handler(int) { _exit(g_exit_order[0] == 200 + SIGFPE && g_exit_order[1] == 100 + SIGFPE ? 42 : 43); }

TEST(ToolSignals, ExitCodesBySignal) {
  struct Case {
    int signal;
    int code;
  };
  const Case cases[] = {{4, 4}, {11, 4}, {8, 4}, {SIGABRT, 4}, {2, 0}, {15, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(exit_code_of([&] { tool_exit(c.signal); }), c.code) << c.signal;
  }
}

TEST(ToolSignals, HandlersInstalledRunExitHandlersAndAreRestored) {
  // Pairs of slot and system signal number; -1 means the slot has no signal here.
  const std::pair<int32_t, int32_t> expected[] = {{0, 8}, {1, -1}, {3, 4}, {4, 2}, {5, SIGABRT}, {6, 11}, {8, 15}};
  for (const auto& [slot, number] : expected) EXPECT_EQ(tool_signal_number(slot), number) << slot;
  // A raised signal runs the exit handlers, last added first, then exits.
  EXPECT_EQ(exit_code_of([] {
              add_tool_exit_handler(report_handler);
              add_tool_exit_handler(first_handler);
              add_tool_exit_handler(second_handler);
              install_tool_signal_handlers();
              raise(SIGFPE);
            }),
            42);
  // With no exit handlers added, SIGTERM ends the child with the ordinary code 0.
  EXPECT_EQ(exit_code_of([] {
              install_tool_signal_handlers();
              raise(SIGTERM);
            }),
            0);
  EXPECT_EQ(add_tool_exit_handler(nullptr), 0);
  // Restoring puts back what was there before.
  struct sigaction before = {};
  // A null new action only reads the current one. This part runs in the test process itself, so
  // the handlers must be put back.
  sigaction(SIGINT, nullptr, &before);
  install_tool_signal_handlers();
  struct sigaction during = {};
  sigaction(SIGINT, nullptr, &during);
  EXPECT_EQ(during.sa_handler, tool_signal_handler);
  restore_tool_signal_handlers();
  struct sigaction after = {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  // Linux's signal 22 is left alone.
  struct sigaction ttou = {};
  sigaction(22, nullptr, &ttou);
  EXPECT_NE(ttou.sa_handler, tool_signal_handler);
}

TEST(ToolSignals, RecorderAndFixedWords) {
  install_signal_recorder(SIGUSR1);
  set_recorded_signal_none();
  // -2 stands for no signal recorded. In a single thread raise returns only after the handler has
  // run, so the next read already sees the signal.
  EXPECT_EQ(recorded_signal(), -2);
  raise(SIGUSR1);
  EXPECT_EQ(recorded_signal(), SIGUSR1);
  signal(SIGUSR1, SIG_DFL);
  // The word functions return the previous value and the test expects the words to start at 0, so
  // nothing earlier in this process may set them. Word 6 gives back 1 after 3 was stored.
  EXPECT_EQ(swap_tool_word_4(5), 0);
  EXPECT_EQ(swap_tool_word_4(6), 5);
  EXPECT_EQ(test_and_set_tool_word_5(), 0);
  EXPECT_EQ(test_and_set_tool_word_5(), 1);
  EXPECT_EQ(set_tool_word_6(3), 0);
  EXPECT_EQ(set_tool_word_6(0), 1);
  int32_t a = 7;
  int32_t b = 8;
  EXPECT_EQ(tool_zero_pair(&a, &b), 1);
  EXPECT_EQ(a + b, 0);
  EXPECT_EQ(tool_differs_from_one(1), 0);
  EXPECT_EQ(tool_differs_from_one(2), 1);
}

TEST(ForeignPrograms, CountAndDataArriveWhole) {
  char self[4096];
  // readlink does not terminate its result, so one byte is kept free for the NUL.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  self[length] = '\0';
  char file[] = "/tmp/zel_toolchan_argsXXXXXX";
  const int fd = mkstemp(file);
  ASSERT_GE(fd, 0);
  close(fd);
  // Spawned programs inherit the variable, which turns them into argument writers; it is removed
  // again right after both have started.
  setenv(kChildFlag, file, 1);
  const int before = spawned_foreign_programs();
  const char* data = "two words \"quoted\" and\\back";
  // The return value is the number of programs started before this one, so the second call gives
  // one more.
  EXPECT_EQ(spawn_foreign_program(self, data, 0x20000123, 7, 8), before);
  EXPECT_EQ(spawn_foreign_program(self, data, 0x20000123, 7, 8), before + 1);
  unsetenv(kChildFlag);
  std::string text;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    text = all.str();
    // The last argument is 8, so its line shows that the file is complete; an earlier read may
    // find it empty or partly written.
    if (text.find("\n8\n") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  unlink(file);
  // The first line is the program's path and is cut off. The number arrives in decimal, 536871203,
  // and the data with its spaces, quotes and backslash as a single argument.
  EXPECT_EQ(text.substr(text.find('\n') + 1), std::to_string(0x20000123) + "\n" + data + "\n7\n8\n");
}

}  // namespace
