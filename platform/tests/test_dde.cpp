// Tests of the DDE library: string and data handles, service registration,
// conversations with a server on a thread of this process and in another
// process, time-outs and late answers, servers that die or answer garbage,
// clients that send garbage, and platform roots too long for a socket address.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dde.h"
#include "platform/paths.h"
#include "platform/tests/temp_root.h"

namespace {

using Clock = std::chrono::steady_clock;

long long elapsed_ms(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

std::string query(DWORD instance, HSZ handle) {
  char buffer[300];
  const DWORD length = DdeQueryStringA(instance, handle, buffer, sizeof buffer, CP_WINANSI);
  return std::string(buffer, length);
}

// What the test server saw, one record per process (a forked server has its
// own copy).
struct ServerRecord {
  std::mutex lock;
  DWORD instance = 0;
  int requests = 0;
  std::vector<std::string> events;
  HDDEDATA too_large = nullptr;  // the last answer too large for a frame
};
ServerRecord g_server;
std::atomic<int> g_client_disconnects{0};

void record(std::string event) {
  const std::lock_guard<std::mutex> hold(g_server.lock);
  g_server.events.push_back(std::move(event));
}

std::vector<std::string> server_events() {
  const std::lock_guard<std::mutex> hold(g_server.lock);
  return g_server.events;
}

// The test server accepts the topic "Known" only. A request for "none" has
// no data, one for "huge" an answer too large to send (17 MiB); any other
// item is answered "<item> #<n>", n counting requests. An
// execute command "busy..." is answered busy, "refuse..." not processed, any
// other acknowledged. Its callbacks use the library, as servers do.
HDDEDATA server_callback(UINT type, UINT format, HCONV, HSZ first, HSZ second, HDDEDATA data,
                         ULONG_PTR, ULONG_PTR) {
  const DWORD instance = g_server.instance;
  switch (type) {
    case XTYP_CONNECT: {
      const std::string topic = query(instance, first);
      record(std::string("connect ") + topic);
      return strcasecmp(topic.c_str(), "known") == 0 ? reinterpret_cast<HDDEDATA>(1) : nullptr;
    }
    case XTYP_CONNECT_CONFIRM:
      record(std::string("confirm ") + query(instance, first));
      return nullptr;
    case XTYP_REQUEST: {
      const std::string item = query(instance, second);
      record(std::string("request ") + item);
      if (item == "none") return nullptr;
      if (item == "huge") {
        const std::vector<BYTE> bytes(17u << 20, 'h');
        HDDEDATA huge = DdeCreateDataHandle(instance, bytes.data(),
                                            static_cast<DWORD>(bytes.size()), 0, second, format, 0);
        const std::lock_guard<std::mutex> hold(g_server.lock);
        g_server.too_large = huge;
        return huge;
      }
      int count = 0;
      {
        const std::lock_guard<std::mutex> hold(g_server.lock);
        count = ++g_server.requests;
      }
      const std::string answer = item + " #" + std::to_string(count);
      return DdeCreateDataHandle(instance, reinterpret_cast<const BYTE*>(answer.c_str()),
                                 static_cast<DWORD>(answer.size() + 1), 0, second, format, 0);
    }
    case XTYP_EXECUTE: {
      DWORD size = 0;
      const BYTE* bytes = DdeAccessData(data, &size);
      const std::string command(reinterpret_cast<const char*>(bytes), size);
      DdeUnaccessData(data);
      record(std::string("execute ") + command);
      if (command.rfind("busy", 0) == 0) return reinterpret_cast<HDDEDATA>(DDE_FBUSY);
      if (command.rfind("refuse", 0) == 0) return reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
      return reinterpret_cast<HDDEDATA>(DDE_FACK);
    }
    case XTYP_POKE: {
      char value[64] = {};
      DdeGetData(data, reinterpret_cast<BYTE*>(value), sizeof value - 1, 0);
      record(std::string("poke ") + query(instance, second) + "=" + value);
      return reinterpret_cast<HDDEDATA>(DDE_FACK);
    }
    case XTYP_DISCONNECT:
      record("disconnect");
      return nullptr;
    default:
      return nullptr;
  }
}

HDDEDATA client_callback(UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
  if (type == XTYP_DISCONNECT) ++g_client_disconnects;
  return nullptr;
}

// Registers `service` in a new instance and serves it until the parent has
// gone; run in a forked child, which never returns into the test.
[[noreturn]] void serve_in_child(const char* service, pid_t parent) {
  DWORD instance = 0;
  if (DdeInitializeA(&instance, server_callback, APPCLASS_STANDARD, 0) != DMLERR_NO_ERROR) _exit(2);
  g_server.instance = instance;
  HSZ name = DdeCreateStringHandleA(instance, service, CP_WINANSI);
  if (DdeNameService(instance, name, nullptr, DNS_REGISTER) == nullptr) _exit(3);
  while (getppid() == parent) win_dde_serve(instance, 100);
  _exit(0);
}

// A listening socket in the place of a service's socket, for clients that
// must meet a server that is not one.
int listen_at(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof address.sun_path) return -1;
  memcpy(address.sun_path, path.c_str(), path.size());
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int connect_raw(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  memcpy(address.sun_path, path.c_str(), std::min(path.size(), sizeof address.sun_path - 1));
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads and drops what the peer sends; true when it closed the connection
// within `milliseconds`.
bool peer_closes(int fd, int milliseconds = 5000) {
  const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
  char buffer[4096];
  while (Clock::now() < until) {
    pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, 50) <= 0) continue;
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return true;
  }
  return false;
}

class DdeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      const std::lock_guard<std::mutex> hold(g_server.lock);
      g_server.events.clear();
      g_server.requests = 0;
      g_server.too_large = nullptr;
    }
    g_client_disconnects = 0;
    win_dde_set_connect_timeout(5000);
    ASSERT_EQ(DdeInitializeA(&server_, server_callback, APPCLASS_STANDARD, 0), DMLERR_NO_ERROR);
    g_server.instance = server_;
    ASSERT_EQ(DdeInitializeA(&client_, client_callback, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
  }

  void TearDown() override {
    stop_serving();
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    DdeUninitialize(client_);
    DdeUninitialize(server_);
    win_dde_set_connect_timeout(5000);
  }

  HSZ client_string(const char* text) { return DdeCreateStringHandleA(client_, text, CP_WINANSI); }

  bool register_service(const char* name) {
    HSZ service = DdeCreateStringHandleA(server_, name, CP_WINANSI);
    return DdeNameService(server_, service, nullptr, DNS_REGISTER) != nullptr;
  }

  // The server's loop on a thread of its own, until stop_serving.
  void start_serving() {
    serving_ = true;
    thread_ = std::thread([this] {
      while (serving_) win_dde_serve(server_, 20);
    });
  }
  void stop_serving() {
    serving_ = false;
    if (thread_.joinable()) thread_.join();
  }

  HCONV connect(const char* service, const char* topic) {
    return DdeConnect(client_, client_string(service), client_string(topic), nullptr);
  }

  // The text of a request's answer, freed; "" when there was none.
  std::string request(HCONV conversation, const char* item, DWORD timeout = 5000) {
    HDDEDATA data = DdeClientTransaction(nullptr, 0, conversation, client_string(item), CF_TEXT,
                                         XTYP_REQUEST, timeout, nullptr);
    if (data == nullptr) return "";
    DWORD size = 0;
    const BYTE* bytes = DdeAccessData(data, &size);
    std::string text(reinterpret_cast<const char*>(bytes));
    DdeUnaccessData(data);
    EXPECT_TRUE(DdeFreeDataHandle(data));  // the caller's to free
    return text;
  }

  // Waits for the server to record `event`.
  static bool wait_event(const std::string& event) {
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
      for (const std::string& seen : server_events()) {
        if (seen == event) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Starts a server of `service` in a child process and connects to it on
  // "Known" as soon as it serves.
  HCONV connect_child(const char* service) {
    const pid_t parent = getpid();
    child_ = fork();
    if (child_ == 0) serve_in_child(service, parent);
    if (child_ < 0) return nullptr;
    const auto until = Clock::now() + std::chrono::seconds(10);
    HCONV conversation = nullptr;
    while (conversation == nullptr && Clock::now() < until) {
      conversation = connect(service, "Known");
      if (conversation == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return conversation;
  }

  TempPlatformRoot root_;
  DWORD server_ = 0;
  DWORD client_ = 0;
  pid_t child_ = -1;
  std::atomic<bool> serving_{false};
  std::thread thread_;
};

TEST_F(DdeTest, StringHandlesAreCountedOnePerTextIgnoringCase) {
  HSZ open = DdeCreateStringHandleA(client_, "WWW_OpenURL", CP_WINANSI);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(DdeCreateStringHandleA(client_, "www_openurl", CP_WINANSI), open);
  EXPECT_EQ(query(client_, open), "WWW_OpenURL");  // the first spelling stays
  char small[4];
  EXPECT_EQ(DdeQueryStringA(client_, open, small, sizeof small, CP_WINANSI), 3u);
  EXPECT_STREQ(small, "WWW");
  EXPECT_EQ(DdeQueryStringA(client_, open, nullptr, 0, CP_WINANSI), 11u);

  HSZ activate = DdeCreateStringHandleA(client_, "WWW_Activate", CP_WINANSI);
  HSZ other = DdeCreateStringHandleA(server_, "WWW_OPENURL", CP_WINANSI);
  ASSERT_NE(other, open);  // each instance has its own
  EXPECT_EQ(DdeCmpStringHandles(open, other), 0);
  EXPECT_EQ(DdeCmpStringHandles(activate, open), -1);
  EXPECT_EQ(DdeCmpStringHandles(open, activate), 1);
  EXPECT_EQ(DdeQueryStringA(server_, open, small, sizeof small, CP_WINANSI), 0u);  // foreign
  EXPECT_FALSE(DdeFreeStringHandle(server_, open));

  // Two creates and one keep: three frees, then the handle is gone.
  EXPECT_TRUE(DdeKeepStringHandle(client_, open));
  for (int i = 0; i < 3; i++) {
    EXPECT_TRUE(DdeFreeStringHandle(client_, open)) << i;
    EXPECT_EQ(query(client_, activate), "WWW_Activate");
  }
  EXPECT_FALSE(DdeFreeStringHandle(client_, open));
  EXPECT_EQ(DdeQueryStringA(client_, open, small, sizeof small, CP_WINANSI), 0u);

  EXPECT_NE(DdeCreateStringHandleA(client_, std::string(255, 'x').c_str(), CP_WINANSI), nullptr);
  EXPECT_EQ(DdeCreateStringHandleA(client_, std::string(256, 'x').c_str(), CP_WINANSI), nullptr);
  EXPECT_EQ(DdeGetLastError(client_), DMLERR_INVALIDPARAMETER);
  EXPECT_EQ(DdeCreateStringHandleA(client_, nullptr, CP_WINANSI), nullptr);
  EXPECT_EQ(DdeCreateStringHandleA(0xDEAD, "x", CP_WINANSI), nullptr);
}

TEST_F(DdeTest, DataHandlesCopyAndAreValidatedUntilFreed) {
  const BYTE bytes[] = {'x', 'x', 'a', 'b', 'c', 'd'};
  HDDEDATA data = DdeCreateDataHandle(client_, bytes, 4, 2, nullptr, CF_TEXT, 0);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(DdeGetData(data, nullptr, 0, 0), 4u);
  BYTE out[8] = {};
  EXPECT_EQ(DdeGetData(data, out, 2, 1), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "bc");
  EXPECT_EQ(DdeGetData(data, out, sizeof out, 0), 4u);
  EXPECT_EQ(DdeGetData(data, out, sizeof out, 4), 0u);  // past the end
  DWORD size = 0;
  EXPECT_STREQ(reinterpret_cast<char*>(DdeAccessData(data, &size)), "abcd");
  EXPECT_EQ(size, 4u);
  EXPECT_TRUE(DdeUnaccessData(data));
  EXPECT_TRUE(DdeFreeDataHandle(data));
  EXPECT_FALSE(DdeFreeDataHandle(data));
  EXPECT_EQ(DdeGetData(data, out, sizeof out, 0), 0u);
  EXPECT_EQ(DdeAccessData(data, &size), nullptr);

  // Uninitialising frees what the instance held.
  HDDEDATA kept = DdeCreateDataHandle(server_, bytes, 2, 0, nullptr, CF_TEXT, 0);
  HSZ name = DdeCreateStringHandleA(server_, "kept", CP_WINANSI);
  ASSERT_TRUE(DdeUninitialize(server_));
  EXPECT_FALSE(DdeUninitialize(server_));
  EXPECT_EQ(DdeGetData(kept, nullptr, 0, 0), 0u);
  EXPECT_EQ(DdeCmpStringHandles(name, nullptr), 0);  // reads as no handle
  EXPECT_EQ(DdeCreateDataHandle(server_, bytes, 2, 0, nullptr, CF_TEXT, 0), nullptr);
  EXPECT_EQ(DdeGetLastError(server_), DMLERR_DLL_NOT_INITIALIZED);
  EXPECT_EQ(win_dde_serve(server_, 0), -1);
}

TEST_F(DdeTest, RegisteringMakesOneLiveSocketPerService) {
  HCONV none = connect("SOLO", "Known");  // nothing registered, no directory yet
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(DdeGetLastError(client_), DMLERR_NO_CONV_ESTABLISHED);

  ASSERT_TRUE(register_service("Solo"));
  const std::string socket_path = root_.root() + "/dde/solo";
  struct stat found = {};
  ASSERT_EQ(lstat(socket_path.c_str(), &found), 0);
  EXPECT_TRUE(S_ISSOCK(found.st_mode));

  DWORD second = 0;
  ASSERT_EQ(DdeInitializeA(&second, server_callback, APPCLASS_STANDARD, 0), DMLERR_NO_ERROR);
  HSZ same = DdeCreateStringHandleA(second, "SOLO", CP_WINANSI);
  EXPECT_EQ(DdeNameService(second, same, nullptr, DNS_REGISTER), nullptr);  // a live server has it
  EXPECT_EQ(DdeGetLastError(second), DMLERR_DLL_USAGE);

  struct Refused {
    const char* name;
    UINT error;
  };
  const Refused refused[] = {{"a/b", DMLERR_INVALIDPARAMETER},
                             {"..", DMLERR_INVALIDPARAMETER},
                             {"plain", DMLERR_SYS_ERROR}};  // a file that is not a socket
  std::filesystem::create_directories(root_.root() + "/dde");
  FILE* plain = fopen((root_.root() + "/dde/plain").c_str(), "w");
  ASSERT_NE(plain, nullptr);
  fclose(plain);
  for (const Refused& c : refused) {
    HSZ name = DdeCreateStringHandleA(second, c.name, CP_WINANSI);
    EXPECT_EQ(DdeNameService(second, name, nullptr, DNS_REGISTER), nullptr) << c.name;
    EXPECT_EQ(DdeGetLastError(second), c.error) << c.name;
  }
  EXPECT_TRUE(std::filesystem::exists(root_.root() + "/dde/plain"));

  DWORD client_only = 0;
  ASSERT_EQ(DdeInitializeA(&client_only, nullptr, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
  HSZ name = DdeCreateStringHandleA(client_only, "mine", CP_WINANSI);
  EXPECT_EQ(DdeNameService(client_only, name, nullptr, DNS_REGISTER), nullptr);
  EXPECT_EQ(DdeGetLastError(client_only), DMLERR_DLL_USAGE);
  DdeUninitialize(client_only);

  // Unregistering removes the socket; the other instance may then have it,
  // and uninitialising removes it again.
  HSZ solo = DdeCreateStringHandleA(server_, "solo", CP_WINANSI);
  EXPECT_TRUE(DdeNameService(server_, solo, nullptr, DNS_UNREGISTER) != nullptr);
  EXPECT_FALSE(std::filesystem::exists(socket_path));
  EXPECT_EQ(DdeNameService(server_, solo, nullptr, DNS_UNREGISTER), nullptr);
  EXPECT_TRUE(DdeNameService(second, same, nullptr, DNS_REGISTER) != nullptr);
  EXPECT_TRUE(std::filesystem::exists(socket_path));
  DdeUninitialize(second);
  EXPECT_FALSE(std::filesystem::exists(socket_path));
}

TEST_F(DdeTest, ServerOnThreadAnswersRequestsExecutesAndPokes) {
  ASSERT_TRUE(register_service("Viewer"));
  start_serving();
  HCONV conversation = connect("VIEWER", "known");
  ASSERT_NE(conversation, nullptr);
  EXPECT_TRUE(wait_event("confirm known"));

  EXPECT_EQ(request(conversation, "page"), "page #1");
  EXPECT_EQ(request(conversation, "index"), "index #2");
  EXPECT_EQ(request(conversation, "none"), "");
  EXPECT_EQ(DdeGetLastError(client_), DMLERR_NOTPROCESSED);
  // An answer too large to send is no answer, and the server's handle is
  // freed all the same.
  EXPECT_EQ(request(conversation, "huge"), "");
  EXPECT_EQ(DdeGetLastError(client_), DMLERR_NOTPROCESSED);
  {
    const std::lock_guard<std::mutex> hold(g_server.lock);
    ASSERT_NE(g_server.too_large, nullptr);
    EXPECT_FALSE(DdeFreeDataHandle(g_server.too_large));
  }
  EXPECT_EQ(request(conversation, "after"), "after #3");

  struct Command {
    const char* text;
    bool acknowledged;
    DWORD flags;
    UINT error;
  };
  const Command commands[] = {
      {"[open(\"a b\")]", true, DDE_FACK, DMLERR_NO_ERROR},
      {"busy now", false, DDE_FBUSY, DMLERR_BUSY},
      {"refuse it", false, DDE_FNOTPROCESSED, DMLERR_NOTPROCESSED},
  };
  for (const Command& c : commands) {
    DWORD flags = 0xFFFF;
    HDDEDATA answer = DdeClientTransaction(reinterpret_cast<const BYTE*>(c.text),
                                           static_cast<DWORD>(strlen(c.text)), conversation,
                                           nullptr, 0, XTYP_EXECUTE, 5000, &flags);
    EXPECT_EQ(answer != nullptr, c.acknowledged) << c.text;
    EXPECT_EQ(flags, c.flags) << c.text;
    EXPECT_EQ(DdeGetLastError(client_), c.error) << c.text;
    EXPECT_TRUE(wait_event(std::string("execute ") + c.text)) << c.text;
  }

  const char value[] = "11";
  EXPECT_NE(DdeClientTransaction(reinterpret_cast<const BYTE*>(value), sizeof value, conversation,
                                 client_string("volume"), CF_TEXT, XTYP_POKE, 5000, nullptr),
            nullptr);
  EXPECT_TRUE(wait_event("poke volume=11"));

  // Asks the library does not serve are refused before anything is sent.
  EXPECT_EQ(DdeClientTransaction(nullptr, 0, conversation, client_string("x"), CF_TEXT,
                                 XTYP_REQUEST, TIMEOUT_ASYNC, nullptr),
            nullptr);
  EXPECT_EQ(DdeGetLastError(client_), DMLERR_INVALIDPARAMETER);
  EXPECT_EQ(
      DdeClientTransaction(nullptr, 0, conversation, nullptr, CF_TEXT, XTYP_REQUEST, 5000, nullptr),
      nullptr);
  EXPECT_EQ(DdeGetLastError(client_), DMLERR_INVALIDPARAMETER);

  EXPECT_TRUE(DdeDisconnect(conversation));
  EXPECT_FALSE(DdeDisconnect(conversation));
  EXPECT_EQ(request(conversation, "page"), "");  // a handle no longer known
  EXPECT_TRUE(wait_event("disconnect"));
  const std::vector<std::string> events = server_events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], "connect known");
  EXPECT_EQ(events[1], "confirm known");
  EXPECT_EQ(g_client_disconnects, 0);  // the client ended it itself
}

TEST_F(DdeTest, RefusedTopicOrMissingServerEstablishesNothing) {
  ASSERT_TRUE(register_service("Viewer"));
  start_serving();
  const auto start = Clock::now();
  EXPECT_EQ(connect("Viewer", "Unknown"), nullptr);
  EXPECT_EQ(DdeGetLastError(client_), DMLERR_NO_CONV_ESTABLISHED);
  EXPECT_EQ(connect("Nobody", "Known"), nullptr);
  EXPECT_EQ(DdeGetLastError(client_), DMLERR_NO_CONV_ESTABLISHED);
  EXPECT_LT(elapsed_ms(start), 3000);  // answered, not timed out
  stop_serving();
  EXPECT_EQ(server_events(), std::vector<std::string>{"connect Unknown"});
}

TEST_F(DdeTest, ConnectTimesOutWhenTheServerDoesNotServe) {
  ASSERT_TRUE(register_service("Asleep"));
  win_dde_set_connect_timeout(200);
  const auto start = Clock::now();
  EXPECT_EQ(connect("Asleep", "Known"), nullptr);
  const long long took = elapsed_ms(start);
  EXPECT_EQ(DdeGetLastError(client_), DMLERR_NO_CONV_ESTABLISHED);
  EXPECT_GE(took, 190);
  EXPECT_LT(took, 3000);
}

TEST_F(DdeTest, TransactionsTimeOutAndTheirLateAnswersAreDropped) {
  ASSERT_TRUE(register_service("Slow"));
  start_serving();
  HCONV conversation = connect("Slow", "Known");
  ASSERT_NE(conversation, nullptr);
  stop_serving();

  struct Case {
    UINT type;
    const char* data;
    UINT error;
  };
  const Case cases[] = {{XTYP_REQUEST, nullptr, DMLERR_DATAACKTIMEOUT},
                        {XTYP_EXECUTE, "late command", DMLERR_EXECACKTIMEOUT},
                        {XTYP_POKE, "late value", DMLERR_POKEACKTIMEOUT}};
  for (const Case& c : cases) {
    const auto start = Clock::now();
    const DWORD size = c.data == nullptr ? 0 : static_cast<DWORD>(strlen(c.data) + 1);
    EXPECT_EQ(DdeClientTransaction(reinterpret_cast<const BYTE*>(c.data), size, conversation,
                                   client_string("first"), CF_TEXT, c.type, 150, nullptr),
              nullptr);
    const long long took = elapsed_ms(start);
    EXPECT_EQ(DdeGetLastError(client_), c.error) << std::hex << c.type;
    EXPECT_GE(took, 140) << std::hex << c.type;
    EXPECT_LT(took, 2000) << std::hex << c.type;
  }

  // The server answers all three now; none of those answers may be taken
  // for the next transaction.
  int dispatched = 0;
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (dispatched < 3 && Clock::now() < until) dispatched += win_dde_serve(server_, 100);
  ASSERT_EQ(dispatched, 3);
  EXPECT_TRUE(wait_event("request first"));
  start_serving();
  EXPECT_EQ(request(conversation, "second"), "second #2");
  EXPECT_EQ(request(conversation, "third"), "third #3");
}

TEST_F(DdeTest, ServerInAnotherProcessThatDiesIsReplaced) {
  HCONV conversation = connect_child("Remote");
  ASSERT_NE(conversation, nullptr);
  EXPECT_EQ(request(conversation, "page"), "page #1");
  EXPECT_FALSE(register_service("remote"));  // served by the child
  EXPECT_EQ(DdeGetLastError(server_), DMLERR_DLL_USAGE);

  kill(child_, SIGKILL);
  waitpid(child_, nullptr, 0);
  child_ = -1;
  const auto start = Clock::now();
  EXPECT_EQ(request(conversation, "page", 10000), "");
  EXPECT_EQ(DdeGetLastError(client_), DMLERR_SERVER_DIED);
  EXPECT_LT(elapsed_ms(start), 3000);
  EXPECT_EQ(g_client_disconnects, 1);
  EXPECT_EQ(request(conversation, "page"), "");
  EXPECT_EQ(DdeGetLastError(client_), DMLERR_SERVER_DIED);
  EXPECT_EQ(g_client_disconnects, 1);  // told once
  EXPECT_TRUE(DdeDisconnect(conversation));

  // The dead server's socket is still there; a new server takes its place.
  EXPECT_TRUE(std::filesystem::exists(root_.root() + "/dde/remote"));
  ASSERT_TRUE(register_service("Remote"));
  start_serving();
  HCONV again = connect("Remote", "Known");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(request(again, "page"), "page #1");
}

TEST_F(DdeTest, GarbageFromAClientEndsOnlyThatConnection) {
  ASSERT_TRUE(register_service("Sturdy"));
  start_serving();
  const std::string socket_path = root_.root() + "/dde/sturdy";
  struct Case {
    const char* name;
    std::string bytes;
    bool server_closes;  // else the client goes first
  };
  const Case cases[] = {
      {"text", "GET / HTTP/1.0\r\n\r\n", true},
      {"huge length", std::string("\xff\xff\xff\xff", 4), true},
      {"zeroed frame", std::string("\x28\0\0\0", 4) + std::string(40, '\0'), true},
      {"half a frame", std::string("\x40\0\0\0ZD", 6), false},
      {"nothing", "", false},
  };
  for (const Case& c : cases) {
    const int fd = connect_raw(socket_path);
    ASSERT_GE(fd, 0) << c.name;
    EXPECT_EQ(send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(c.bytes.size()))
        << c.name;
    if (c.server_closes) {
      EXPECT_TRUE(peer_closes(fd)) << c.name;
    }
    close(fd);
  }
  HCONV conversation = connect("Sturdy", "Known");
  ASSERT_NE(conversation, nullptr);
  EXPECT_EQ(request(conversation, "page"), "page #1");
  EXPECT_EQ(server_events().front(), "connect Known");  // no callback for the garbage
}

// Holds the process at its descriptor limit with one descriptor free, and
// puts the limit back afterwards.
class DescriptorsExhausted {
 public:
  DescriptorsExhausted() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    int highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      highest = std::max(highest, atoi(entry.path().filename().c_str()));
    }
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(highest) + 16;
    setrlimit(RLIMIT_NOFILE, &lowered);
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers_.push_back(fd);
    free_one();
  }
  ~DescriptorsExhausted() {
    for (int fd : fillers_) close(fd);
    setrlimit(RLIMIT_NOFILE, &saved_);
  }
  void free_one() {
    if (fillers_.empty()) return;
    close(fillers_.back());
    fillers_.pop_back();
  }
  void take_last() {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) fillers_.push_back(fd);
  }

 private:
  rlimit saved_{};
  std::vector<int> fillers_;
};

double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Connections that never ask for a topic cannot lock clients out: the
// oldest give way to newcomers, and at the descriptor limit an idle one
// gives up its descriptor for the client that asks now.
TEST_F(DdeTest, IdleConnectionsAndTheDescriptorLimitLockNoClientOut) {
  ASSERT_TRUE(register_service("Sturdy"));
  start_serving();
  const std::string socket_path = root_.root() + "/dde/sturdy";
  std::vector<int> idle;
  for (int i = 0; i < 300; i++) {
    const int fd = connect_raw(socket_path);
    ASSERT_GE(fd, 0) << i;
    idle.push_back(fd);
    // Within the backlog: let the server take them in.
    if (i % 32 == 31) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  HCONV first = connect("Sturdy", "Known");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(request(first, "page"), "page #1");
  {
    DescriptorsExhausted exhausted;
    HCONV second = connect("Sturdy", "Known");
    EXPECT_NE(second, nullptr);
    if (second != nullptr) {
      EXPECT_EQ(request(second, "page"), "page #2");
      DdeDisconnect(second);
    }
  }
  DdeDisconnect(first);
  for (int fd : idle) close(fd);
}

// A connection that names no topic is closed after the connect time-out.
TEST_F(DdeTest, ConnectionThatAsksNothingIsClosed) {
  win_dde_set_connect_timeout(200);
  ASSERT_TRUE(register_service("Sturdy"));
  start_serving();
  const int fd = connect_raw(root_.root() + "/dde/sturdy");
  ASSERT_GE(fd, 0);
  const auto start = Clock::now();
  EXPECT_TRUE(peer_closes(fd, 3000));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2000));
  close(fd);
}

// At the descriptor limit with nobody to give way, the server rests its
// listener instead of waking again at once.
TEST_F(DdeTest, DescriptorLimitWithoutIdleConnectionsDoesNotSpin) {
  ASSERT_TRUE(register_service("Sturdy"));
  const int waiting = connect_raw(root_.root() + "/dde/sturdy");  // in the backlog
  ASSERT_GE(waiting, 0);
  double used = 0;
  {
    DescriptorsExhausted exhausted;
    exhausted.take_last();  // none left for the server
    const double start = thread_cpu_ms();
    const auto until = Clock::now() + std::chrono::milliseconds(400);
    while (Clock::now() < until) win_dde_serve(server_, 50);
    used = thread_cpu_ms() - start;
  }
  EXPECT_LT(used, 100.0);
  close(waiting);
}

// A server keeps a bounded number of conversations; the next client gets
// the connect failure, and a place that comes free is taken again.
TEST_F(DdeTest, ConversationsOfAServerAreBounded) {
  ASSERT_TRUE(register_service("Sturdy"));
  start_serving();
  std::vector<HCONV> open;
  for (int i = 0; i < 256; i++) {
    HCONV conversation = connect("Sturdy", "Known");
    ASSERT_NE(conversation, nullptr) << i;
    open.push_back(conversation);
  }
  EXPECT_EQ(connect("Sturdy", "Known"), nullptr);
  EXPECT_EQ(DdeGetLastError(client_), static_cast<UINT>(DMLERR_NO_CONV_ESTABLISHED));
  DdeDisconnect(open.back());
  open.pop_back();
  HCONV again = nullptr;
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (again == nullptr && Clock::now() < until) again = connect("Sturdy", "Known");
  EXPECT_NE(again, nullptr);
  if (again != nullptr) DdeDisconnect(again);
  for (HCONV conversation : open) DdeDisconnect(conversation);
}

TEST_F(DdeTest, ClientSurvivesAServerThatAnswersGarbage) {
  std::filesystem::create_directories(root_.root() + "/dde");
  const std::string socket_path = root_.root() + "/dde/impostor";
  struct Case {
    const char* name;
    std::string answer;
  };
  const Case cases[] = {
      {"closes", ""},
      {"text", "HTTP/1.0 400 Bad Request\r\n\r\n"},
      {"huge length", std::string("\xff\xff\xff\x7f", 4)},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(socket_path);
    const int listener = listen_at(socket_path);
    ASSERT_GE(listener, 0) << c.name;
    std::thread impostor([&] {
      pollfd waiting = {listener, POLLIN, 0};
      if (poll(&waiting, 1, 10000) != 1) return;  // the client never came
      const int fd = accept(listener, nullptr, nullptr);
      if (fd < 0) return;
      char buffer[512];
      if (recv(fd, buffer, sizeof buffer, 0) > 0 && !c.answer.empty()) {
        send(fd, c.answer.data(), c.answer.size(), MSG_NOSIGNAL);
        peer_closes(fd);
      }
      close(fd);
    });
    const auto start = Clock::now();
    EXPECT_EQ(connect("Impostor", "Known"), nullptr) << c.name;
    EXPECT_EQ(DdeGetLastError(client_), DMLERR_NO_CONV_ESTABLISHED) << c.name;
    EXPECT_LT(elapsed_ms(start), 3000) << c.name;  // not the 5 s connect time-out
    impostor.join();
    close(listener);
  }
}

TEST_F(DdeTest, LongPlatformRootStillServes) {
  std::string long_root = root_.root();
  long_root += '/';
  long_root += std::string(70, 'r');
  long_root += '/';
  long_root += std::string(70, 's');
  std::filesystem::create_directories(long_root);
  // A root is the user's alone whatever the umask (an open one is refused).
  std::filesystem::permissions(long_root, std::filesystem::perms::owner_all);
  setenv("ZEL_PLATFORM_ROOT", long_root.c_str(), 1);
  win_platform_reset();
  const std::string socket_path = long_root + "/dde/longroot";
  ASSERT_GT(socket_path.size(), sizeof(sockaddr_un::sun_path));

  ASSERT_TRUE(register_service("LongRoot"));
  EXPECT_TRUE(std::filesystem::exists(socket_path));
  start_serving();
  HCONV conversation = connect("LongRoot", "Known");
  ASSERT_NE(conversation, nullptr);
  EXPECT_EQ(request(conversation, "page"), "page #1");
  stop_serving();
  DdeUninitialize(server_);
  EXPECT_FALSE(std::filesystem::exists(socket_path));
}

}  // namespace
