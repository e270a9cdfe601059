// libFuzzer target of the DDE library's server side, under a private platform
// root made at start and removed at exit. The first byte of an input picks how
// the rest reaches a server:
//   0 raw:       the bytes as they are, on a raw connection to the service's
//                socket, written in a few pieces with the server served
//                between them;
//   1 framed:    a well-formed connect, then frames built from the input
//                (kind, type, texts, now and then a length that is off);
//   2 peer:      a real client on a thread of its own holds a conversation
//                (DdeConnect and DdeClientTransaction with the input's topic,
//                items and data) while the server is served; the answers and
//                what the server received are checked;
//   3 connected: a well-formed connect, then the raw bytes.
// The server is served on the input's own thread only, so that everything an
// input makes is gone when it returns (the fuzzer's leak check counts
// allocations per input). The server must never crash, hang or keep what a
// finished connection left.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base.h"
#include "platform/dde.h"
#include "platform/paths.h"

namespace {

constexpr char SERVICE[] = "FuzzServer";
constexpr char REFUSED_TOPIC[] = "Refused";
constexpr size_t kInputLimit = 1u << 16;  // longer inputs add time, not paths
constexpr int kServeRounds = 3;
constexpr size_t kPieceLimit = 1024;  // bytes sent between two rounds of serving
constexpr DWORD kPeerTimeoutMs = 5000;  // the server always answers well before
constexpr DWORD kPeerServeMs = 1;       // a round's wait while the client talks
constexpr int kFdCheckEvery = 4096;     // inputs between two counts of open descriptors
constexpr int kFdLimit = 200;           // far above what the harness itself holds

// The frame layout of the library's connections: a 32-bit body length, then
// the body's words magic, kind, sequence, type, format, value, the first
// text's length and text, the second text's length and text.
constexpr uint32_t kFrameMagic = 0x4544445Au;
constexpr uint32_t kFixedBody = 32;
constexpr uint32_t kKindConnect = 1;
constexpr uint32_t kKindConnectAnswer = 2;
constexpr uint32_t kKindTransaction = 3;
constexpr uint32_t kKindAnswer = 4;

// What a server's callback last received on an execute or poke, so that the
// peer mode can check that the data came through whole.
struct Received {
  std::mutex lock;
  std::string item;
  std::string data;
};

struct Harness {
  std::string root;
  std::string socket;  // native path of the service's socket
  DWORD server = 0;
  DWORD client = 0;  // the peer mode's client
  HSZ refused = nullptr;
  HSZ service = nullptr;  // the client's handle of the service name
  Received received;
  int inputs = 0;
};

Harness* g_harness = nullptr;

void fail_hard(const char* why) {
  fprintf(stderr, "fuzz_dde_server: %s\n", why);
  __builtin_trap();
}

std::string query(DWORD instance, HSZ handle) {
  char buffer[300];
  const DWORD length = DdeQueryStringA(instance, handle, buffer, sizeof buffer, CP_WINANSI);
  return std::string(buffer, std::min<DWORD>(length, sizeof buffer - 1));
}

// The answer a request for `item` gets.
std::string answer_for(const std::string& item) { return item + "!"; }

// The server accepts every topic but one; a request gets its item with "!",
// an execute is acknowledged, a poke when it carries data.
HDDEDATA server_callback(UINT type, UINT format, HCONV, HSZ first, HSZ second, HDDEDATA data,
                         ULONG_PTR, ULONG_PTR) {
  const DWORD instance = g_harness->server;
  switch (type) {
    case XTYP_CONNECT:
      return DdeCmpStringHandles(first, g_harness->refused) == 0
                 ? nullptr
                 : reinterpret_cast<HDDEDATA>(uintptr_t{1});
    case XTYP_REQUEST:
    case XTYP_ADVREQ: {
      const std::string answer = answer_for(query(instance, second));
      return DdeCreateDataHandle(instance, reinterpret_cast<const BYTE*>(answer.data()),
                                 static_cast<DWORD>(answer.size()), 0, second, format, 0);
    }
    case XTYP_EXECUTE:
    case XTYP_POKE: {
      DWORD size = 0;
      const BYTE* bytes = DdeAccessData(data, &size);
      if (bytes == nullptr || DdeGetData(data, nullptr, 0, 0) != size || bytes[size] != 0) {
        fail_hard("the data handle of a transaction is not whole");
      }
      std::string received(reinterpret_cast<const char*>(bytes), size);
      DdeUnaccessData(data);
      {
        const std::lock_guard<std::mutex> hold(g_harness->received.lock);
        g_harness->received.item = type == XTYP_POKE ? query(instance, second) : std::string();
        g_harness->received.data = std::move(received);
      }
      const bool ack = type == XTYP_EXECUTE || size > 0;
      return reinterpret_cast<HDDEDATA>(ack ? DDE_FACK : DDE_FNOTPROCESSED);
    }
    default:
      return nullptr;
  }
}

HDDEDATA client_callback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
  return nullptr;
}

bool register_service(DWORD instance, const char* name) {
  HSZ service = DdeCreateStringHandleA(instance, name, CP_WINANSI);
  const bool registered =
      service != nullptr && DdeNameService(instance, service, nullptr, DNS_REGISTER) != nullptr;
  if (service != nullptr) DdeFreeStringHandle(instance, service);
  return registered;
}

void finish() {
  Harness* h = g_harness;
  if (h == nullptr) return;
  DdeUninitialize(h->client);
  DdeUninitialize(h->server);
  std::error_code ignored;
  std::filesystem::remove_all(h->root, ignored);
}

bool start(Harness* h) {
  char pattern[] = "/tmp/zelfuzz.XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) return false;
  h->root = made;
  setenv("ZEL_PLATFORM_ROOT", h->root.c_str(), 1);
  win_platform_reset();
  h->socket = h->root + "/dde/fuzzserver";
  if (DdeInitializeA(&h->server, server_callback, APPCLASS_STANDARD, 0) != DMLERR_NO_ERROR ||
      DdeInitializeA(&h->client, client_callback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) {
    return false;
  }
  h->refused = DdeCreateStringHandleA(h->client, REFUSED_TOPIC, CP_WINANSI);
  h->service = DdeCreateStringHandleA(h->client, SERVICE, CP_WINANSI);
  return h->refused != nullptr && h->service != nullptr && register_service(h->server, SERVICE);
}

// ---- Raw connections ----

int connect_raw(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  memcpy(address.sun_path, path.c_str(), std::min(path.size(), sizeof address.sun_path - 1));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads and drops the server's answers.
void drain(int fd) {
  char buffer[4096];
  while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
  }
}

void serve_raw(int fd) {
  for (int round = 0; round < kServeRounds; round++) {
    win_dde_serve(g_harness->server, 0);
    if (fd >= 0) drain(fd);
  }
}

// Writes the piece, serving the server while the socket is full; false when
// the server closed the connection.
bool send_piece(int fd, const char* bytes, size_t size) {
  size_t sent = 0;
  int stalls = 0;
  while (sent < size) {
    const ssize_t done = send(fd, bytes + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (done > 0) {
      sent += static_cast<size_t>(done);
      continue;
    }
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 && errno == EAGAIN && ++stalls < 1000) {
      serve_raw(fd);
      continue;
    }
    return false;
  }
  return true;
}

// Sends `bytes` in up to four pieces cut where the input's own bytes say,
// serving between them, so that frames also arrive in parts. No piece is
// longer than kPieceLimit, so that the answers to one piece fit in the
// socket's buffer until they are drained: a server whose answers are not read
// waits for its client before it gives up on it.
void send_in_pieces(const std::string& bytes, const uint8_t* cuts, size_t cut_count) {
  const int fd = connect_raw(g_harness->socket);
  if (fd < 0) fail_hard("the service's socket takes no connection");
  std::vector<size_t> at;
  for (size_t i = 0; i < cut_count && i < 3 && !bytes.empty(); i++) {
    at.push_back((static_cast<size_t>(cuts[i]) * 131) % (bytes.size() + 1));
  }
  std::sort(at.begin(), at.end());
  at.push_back(bytes.size());
  size_t from = 0;
  bool open = true;
  for (size_t to : at) {
    do {
      const size_t end = std::min(to, from + kPieceLimit);
      if (open && end > from) open = send_piece(fd, bytes.data() + from, end - from);
      from = std::max(from, end);
      serve_raw(fd);
    } while (from < to);
  }
  close(fd);
  serve_raw(-1);  // the disconnect
}

// ---- Frames ----

void put_word(std::string* out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out->push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

// One frame; a nonzero `skew` puts it off by that many bytes in its length.
std::string frame(uint32_t kind, uint32_t sequence, uint32_t type, const std::string& first,
                  const std::string& second, int32_t skew) {
  std::string out;
  const auto body = static_cast<uint32_t>(kFixedBody + first.size() + second.size());
  put_word(&out, body + static_cast<uint32_t>(skew));
  put_word(&out, kFrameMagic);
  put_word(&out, kind);
  put_word(&out, sequence);
  put_word(&out, type);
  put_word(&out, CF_TEXT);
  put_word(&out, 0);
  put_word(&out, static_cast<uint32_t>(first.size()));
  out += first;
  put_word(&out, static_cast<uint32_t>(second.size()));
  out += second;
  return out;
}

std::string connect_frame(const std::string& topic) {
  return frame(kKindConnect, 0, 0, SERVICE, topic, 0);
}

// Takes `count` bytes (fewer at the end) off the input.
std::string take(const uint8_t** data, size_t* size, size_t count) {
  count = std::min(count, *size);
  std::string out(reinterpret_cast<const char*>(*data), count);
  *data += count;
  *size -= count;
  return out;
}

// Frames built from the input, each from a control byte, two lengths and
// the texts: kind and type from small tables, mostly well-formed.
std::string frames_from(const uint8_t* data, size_t size) {
  static const uint32_t TYPES[] = {XTYP_REQUEST, XTYP_EXECUTE,    XTYP_POKE,
                                   XTYP_ADVREQ,  XTYP_CONNECT,    XTYP_DISCONNECT,
                                   XTYP_REGISTER, 0x12345678u};
  // Mostly transactions, the other kinds a client must not send, and two
  // that do not exist.
  static const uint32_t KINDS[] = {kKindTransaction, kKindTransaction, kKindTransaction,
                                   kKindConnect,     kKindConnectAnswer, kKindAnswer,
                                   0,                5};
  std::string out = connect_frame("Topic");
  uint32_t sequence = 0;
  while (size >= 3) {
    const uint8_t control = data[0];
    const size_t first_length = data[1];
    const size_t second_length = data[2];
    data += 3;
    size -= 3;
    const std::string first = take(&data, &size, first_length);
    const std::string second = take(&data, &size, second_length);
    // The two top bits: one frame in four is a byte long, one a byte short.
    static const int32_t SKEWS[] = {0, 0, 1, -1};
    out += frame(KINDS[control & 7], ++sequence, TYPES[(control >> 3) & 7], first, second,
                 SKEWS[control >> 6]);
  }
  return out;
}

// ---- A real client ----

// A C text as a string handle keeps: up to its first NUL.
std::string c_text(const std::string& text) { return std::string(text.c_str()); }

// Texts of string handles compare as the server compares them: a handle
// that matches an existing one ignoring case comes back in that one's
// spelling, as on Windows.
bool same_text(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

void check_transaction(HCONV conversation, UINT type, const std::string& item,
                       const std::string& data) {
  const DWORD client = g_harness->client;
  const std::string item_text = c_text(item);
  HSZ item_handle = DdeCreateStringHandleA(client, item_text.c_str(), CP_WINANSI);
  if (item_handle == nullptr) fail_hard("an item of at most 255 characters was refused");
  DWORD flags = 0;
  HDDEDATA answer = DdeClientTransaction(reinterpret_cast<const BYTE*>(data.data()),
                                         static_cast<DWORD>(data.size()), conversation,
                                         item_handle, CF_TEXT, type, kPeerTimeoutMs, &flags);
  const UINT error = DdeGetLastError(client);
  DdeFreeStringHandle(client, item_handle);
  if (error == DMLERR_DATAACKTIMEOUT || error == DMLERR_EXECACKTIMEOUT ||
      error == DMLERR_POKEACKTIMEOUT || error == DMLERR_SERVER_DIED) {
    fail_hard("the server did not answer a transaction");
  }
  if (type == XTYP_REQUEST) {
    if (answer == nullptr) fail_hard("a request got no data");
    const std::string expected = answer_for(item_text);
    std::string got(DdeGetData(answer, nullptr, 0, 0), '\0');
    if (!got.empty()) DdeGetData(answer, reinterpret_cast<BYTE*>(got.data()), got.size(), 0);
    DdeFreeDataHandle(answer);
    if (!same_text(got, expected)) fail_hard("a request's answer is not what the server gave");
    return;
  }
  if (type != XTYP_EXECUTE && type != XTYP_POKE) {
    if (answer != nullptr || error != DMLERR_INVALIDPARAMETER) {
      fail_hard("a transaction of a kind not sent was taken");
    }
    return;
  }
  const bool acknowledged = type == XTYP_EXECUTE || !data.empty();
  if ((answer != nullptr) != acknowledged || ((flags & DDE_FACK) != 0) != acknowledged) {
    fail_hard("the acknowledgement is not the server's");
  }
  const std::lock_guard<std::mutex> hold(g_harness->received.lock);
  if (g_harness->received.data != data ||
      (type == XTYP_POKE && !same_text(g_harness->received.item, item_text))) {
    fail_hard("the server received other data than was sent");
  }
}

void talk_to_peer(const uint8_t* data, size_t size) {
  static const UINT TYPES[] = {XTYP_REQUEST, XTYP_EXECUTE, XTYP_POKE, XTYP_ADVREQ};
  const DWORD client = g_harness->client;
  const std::string topic = c_text(take(&data, &size, size > 0 ? data[0] % 40 : 0));
  HSZ topic_handle = DdeCreateStringHandleA(client, topic.c_str(), CP_WINANSI);
  if (topic_handle == nullptr) fail_hard("a short topic was refused");
  HCONV conversation = DdeConnect(client, g_harness->service, topic_handle, nullptr);
  const bool refused = strcasecmp(topic.c_str(), REFUSED_TOPIC) == 0;
  DdeFreeStringHandle(client, topic_handle);
  DdeGetLastError(client);  // a refusal's error is not a transaction's
  if ((conversation == nullptr) != refused) fail_hard("the topic's answer is not the server's");
  if (conversation == nullptr) return;
  for (int count = 0; size >= 3 && count < 16; count++) {
    const UINT type = TYPES[data[0] & 3];
    const size_t item_length = data[1];
    const size_t data_length = data[2];
    data += 3;
    size -= 3;
    const std::string item = take(&data, &size, item_length);
    const std::string bytes = take(&data, &size, data_length);
    check_transaction(conversation, type, item, bytes);
  }
  DdeDisconnect(conversation);
}

// The client talks on a thread of its own while this one serves; once it is
// done (disconnected or refused), a few more rounds take in its going.
void run_peer(const uint8_t* data, size_t size) {
  std::atomic<bool> done{false};
  std::thread client([&] {
    talk_to_peer(data, size);
    done = true;
  });
  while (!done) win_dde_serve(g_harness->server, kPeerServeMs);
  client.join();
  serve_raw(-1);
}

// Frees what the server's callback kept of this input.
void forget_received() {
  const std::lock_guard<std::mutex> hold(g_harness->received.lock);
  std::string().swap(g_harness->received.item);
  std::string().swap(g_harness->received.data);
}

// Open descriptors of this process; a leak of them shows here.
int open_descriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return 0;
  int count = 0;
  while (readdir(dir) != nullptr) count++;
  closedir(dir);
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_harness = new Harness;
  if (!start(g_harness)) fail_hard("the server could not be set up");
  atexit(finish);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kInputLimit) return 0;
  const uint8_t mode = data[0] & 3;
  const uint8_t* rest = data + 1;
  const size_t rest_size = size - 1;
  const size_t cut_count = std::min<size_t>(rest_size, 3);
  switch (mode) {
    case 0:
      send_in_pieces(std::string(reinterpret_cast<const char*>(rest), rest_size), rest,
                     cut_count);
      break;
    case 1:
      send_in_pieces(frames_from(rest, rest_size), rest, cut_count);
      break;
    case 2:
      run_peer(rest, rest_size);
      break;
    default:
      send_in_pieces(connect_frame("Topic") +
                         std::string(reinterpret_cast<const char*>(rest), rest_size),
                     rest, cut_count);
      break;
  }
  forget_received();
  if (++g_harness->inputs % kFdCheckEvery == 0 && open_descriptors() > kFdLimit) {
    fail_hard("descriptors are left open");
  }
  return 0;
}
