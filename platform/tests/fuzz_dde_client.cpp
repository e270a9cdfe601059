// libFuzzer target of the DDE library's client side: what a server sends
// back. A stand-in server on a thread of its own listens where the service
// "FuzzClient" lives under a private platform root (made at start, removed
// at exit) and answers each connection with bytes from the input, whatever
// the client sent. The first byte of an input picks how they begin:
//   0 raw:      the bytes as they are;
//   1 accepted: a well-formed connect answer that accepts, then the bytes;
//   2 answered: that, then a well-formed answer to the first transaction
//               carrying the next bytes as its data, then the rest.
// The client connects, asks a request and an execute with short time-outs,
// and disconnects. It must never crash, hang, or take a frame that is not
// whole.
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base.h"
#include "platform/dde.h"
#include "platform/paths.h"

namespace {

constexpr char SERVICE[] = "FuzzClient";
constexpr size_t kInputLimit = 1u << 16;  // longer inputs add time, not paths
constexpr DWORD kClientTimeoutMs = 5;     // the stand-in answers at once or never
constexpr int kAcceptWaitMs = 2000;       // the client always connects well before
constexpr int kDrainWaitMs = 200;         // the client closes its side before this

// The frame layout of the library's connections (see fuzz_dde_server.cpp).
constexpr uint32_t kFrameMagic = 0x4544445Au;
constexpr uint32_t kFixedBody = 32;
constexpr uint32_t kKindConnectAnswer = 2;
constexpr uint32_t kKindAnswer = 4;

struct Harness {
  std::string root;
  int listener = -1;
  DWORD client = 0;
  HSZ service = nullptr;
  HSZ topic = nullptr;
  HSZ item = nullptr;
  std::mutex lock;
  std::condition_variable changed;
  std::string script;     // what the stand-in sends on the next connection
  bool armed = false;     // a script waits for its connection
  bool served = false;    // the connection of the last script is over
  std::thread server;
};

Harness* g_harness = nullptr;

void fail_hard(const char* why) {
  fprintf(stderr, "fuzz_dde_client: %s\n", why);
  __builtin_trap();
}

void put_word(std::string* out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<char>(value >> shift));
}

std::string frame(uint32_t kind, uint32_t sequence, uint32_t value, const std::string& second) {
  std::string out;
  put_word(&out, static_cast<uint32_t>(kFixedBody + second.size()));
  put_word(&out, kFrameMagic);
  put_word(&out, kind);
  put_word(&out, sequence);
  put_word(&out, XTYP_REQUEST);
  put_word(&out, CF_TEXT);
  put_word(&out, value);
  put_word(&out, 0);
  put_word(&out, static_cast<uint32_t>(second.size()));
  out += second;
  return out;
}

// Sends the whole script, then reads and drops what the client sends until
// it closes its side.
void answer(int fd, const std::string& script) {
  size_t sent = 0;
  while (sent < script.size()) {
    const ssize_t n = send(fd, script.data() + sent, script.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  char buffer[4096];
  for (;;) {
    pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, kDrainWaitMs) <= 0) break;
    if (recv(fd, buffer, sizeof buffer, 0) <= 0) break;
  }
}

void serve_forever(Harness* h) {
  for (;;) {
    std::string script;
    {
      std::unique_lock<std::mutex> hold(h->lock);
      h->changed.wait(hold, [h] { return h->armed; });
      script = h->script;
      h->armed = false;
    }
    pollfd ready = {h->listener, POLLIN, 0};
    if (poll(&ready, 1, kAcceptWaitMs) > 0) {
      const int fd = accept4(h->listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        answer(fd, script);
        close(fd);
      }
    }
    {
      const std::lock_guard<std::mutex> hold(h->lock);
      h->served = true;
    }
    h->changed.notify_all();
  }
}

void finish() {
  if (g_harness == nullptr) return;
  std::error_code ignored;
  std::filesystem::remove_all(g_harness->root, ignored);
}

HDDEDATA client_callback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
  return nullptr;
}

void start() {
  // Never destroyed: the stand-in's thread still waits on its condition
  // when the process exits.
  Harness* h = new Harness;
  char pattern[] = "/tmp/zelfuzz.XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) fail_hard("no temporary root");
  h->root = made;
  setenv("ZEL_PLATFORM_ROOT", h->root.c_str(), 1);
  win_platform_reset();
  const std::string dir = h->root + "/dde";
  if (mkdir(dir.c_str(), 0700) != 0) fail_hard("cannot make the service directory");
  std::string path = dir + "/fuzzclient";
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) fail_hard("the socket path is too long");
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  h->listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (h->listener < 0 || bind(h->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(h->listener, 8) != 0) {
    fail_hard("cannot listen for the client");
  }
  if (DdeInitializeA(&h->client, client_callback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) {
    fail_hard("no client instance");
  }
  h->service = DdeCreateStringHandleA(h->client, SERVICE, CP_WINANSI);
  h->topic = DdeCreateStringHandleA(h->client, "Topic", CP_WINANSI);
  h->item = DdeCreateStringHandleA(h->client, "Item", CP_WINANSI);
  win_dde_set_connect_timeout(kClientTimeoutMs);
  h->server = std::thread(serve_forever, h);
  h->server.detach();
  g_harness = h;
  atexit(finish);
}

void talk(Harness* h) {
  HCONV conversation = DdeConnect(h->client, h->service, h->topic, nullptr);
  if (conversation == nullptr) return;
  DWORD flags = 0;
  HDDEDATA data = DdeClientTransaction(nullptr, 0, conversation, h->item, CF_TEXT, XTYP_REQUEST,
                                       kClientTimeoutMs, &flags);
  if (data != nullptr) {
    DWORD size = 0;
    const BYTE* bytes = DdeAccessData(data, &size);
    if (bytes == nullptr || DdeGetData(data, nullptr, 0, 0) != size) {
      fail_hard("an answer's data handle is not whole");
    }
    DdeUnaccessData(data);
    DdeFreeDataHandle(data);
  }
  const char command[] = "[run()]";
  HDDEDATA acknowledged =
      DdeClientTransaction(reinterpret_cast<const BYTE*>(command), sizeof command, conversation,
                           nullptr, CF_TEXT, XTYP_EXECUTE, kClientTimeoutMs, &flags);
  (void)acknowledged;  // an acknowledgement is no handle to free
  DdeDisconnect(conversation);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_harness == nullptr) start();
  if (size == 0 || size > kInputLimit) return 0;
  Harness* h = g_harness;
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string script;
  switch (data[0] % 3) {
    case 0:
      script = rest;
      break;
    case 1:
      script = frame(kKindConnectAnswer, 0, 1, "") + rest;
      break;
    default: {
      const size_t cut = std::min<size_t>(rest.size(), data[0] / 3 * 4);
      script = frame(kKindConnectAnswer, 0, 1, "") + frame(kKindAnswer, 1, 0, rest.substr(0, cut)) +
               rest.substr(cut);
      break;
    }
  }
  {
    const std::lock_guard<std::mutex> hold(h->lock);
    h->script = std::move(script);
    h->armed = true;
    h->served = false;
  }
  h->changed.notify_all();
  talk(h);
  std::unique_lock<std::mutex> hold(h->lock);
  h->changed.wait(hold, [h] { return h->served; });
  return 0;
}
