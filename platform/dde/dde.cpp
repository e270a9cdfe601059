// The DDE management library over Unix-domain stream sockets: a registered
// service listens on "<root>/dde/<service in lower case>", a conversation is
// one connection, and every transaction is one frame with its answer.
//
// Frames: a 32-bit body length, then the body of little-endian 32-bit words
// magic, kind, sequence, transaction type, format, value, the length of the
// first text and that text (service or item), the length of the second and
// that text (topic or data). Every transaction carries a sequence number of
// its conversation, so an answer that comes after its transaction timed out
// is recognised and dropped. Frames that are too large, do not add up or come
// out of turn end their conversation.
#include "platform/dde.h"

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/paths.h"

struct DdeStringRecord {
  DWORD instance = 0;
  std::string text;  // as first created
  DWORD count = 0;
};

struct DdeDataRecord {
  DWORD instance = 0;
  UINT format = 0;
  DWORD size = 0;
  std::vector<BYTE> bytes;  // size bytes and a terminator, so text data reads as a string
};

// One end of a conversation, or on a server a connection whose client has
// not yet asked for its topic.
struct DdeConversationRecord {
  DWORD instance = 0;
  bool client = false;
  bool established = false;        // changed only under the module lock
  std::atomic<bool> ended{false};  // the connection is shut down
  std::string service;             // as registered (server) or asked (client)
  std::string topic;
  int fd = -1;
  uint32_t sequence = 0;  // of the client's last transaction
  std::string inbound;    // bytes read and not yet taken as frames
  std::mutex io;          // one reader at a time: a transaction or the serve loop
  std::chrono::steady_clock::time_point accepted{};  // a server's: when the client came
  DdeConversationRecord() = default;
  DdeConversationRecord(const DdeConversationRecord&) = delete;
  DdeConversationRecord& operator=(const DdeConversationRecord&) = delete;
  ~DdeConversationRecord() {
    if (fd >= 0) close(fd);
  }
};

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kFrameMagic = 0x4544445Au;  // "ZDDE" read as little-endian
constexpr uint32_t kFixedBody = 32;            // the eight words of a body
constexpr uint32_t kFrameLimit = 16u << 20;    // largest body accepted
constexpr size_t kNameLimit = 255;             // service, topic and item texts
constexpr size_t kDataLimit = kFrameLimit - kFixedBody - kNameLimit;
constexpr int kServerSendMs = 5000;      // a client that does not read its answer is left
constexpr size_t kReadRound = 1u << 20;  // bytes read from one connection per round
constexpr size_t kPendingLimit = 256;    // connections that have not yet asked for a topic
constexpr size_t kConversationLimit = 256;  // established ones of a server instance
constexpr int kAcceptBackoffMs = 100;    // no descriptor left: the listener rests this long
constexpr int kAcceptRound = 64;
constexpr int kListenBacklog = 64;
constexpr DWORD kDefaultConnectMs = 5000;
constexpr uintptr_t kAckMask = 0xFFFF;  // the flags word of an acknowledgement

enum class FrameKind : uint32_t { connect = 1, connect_answer = 2, transaction = 3, answer = 4 };

struct Frame {
  FrameKind kind = FrameKind::connect;
  uint32_t sequence = 0;
  uint32_t type = 0;
  uint32_t format = 0;
  uint32_t value = 0;
  std::string first;   // connect: the service; transaction: the item
  std::string second;  // connect: the topic; transaction and answer: the data
};

// Closes the descriptor it holds when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// A registered service: its listening socket and the socket file's identity,
// so that unregistering never removes a socket that another server put there.
struct Service {
  std::string text;  // as registered
  std::string path;  // the native path of the socket file
  UniqueFd listener;
  dev_t device = 0;
  ino_t inode = 0;
  std::chrono::steady_clock::time_point resting_until{};  // out of descriptors until then
};

using ServicePtr = std::shared_ptr<Service>;
using ConversationPtr = std::shared_ptr<DdeConversationRecord>;

struct Instance {
  PFNCALLBACK callback = nullptr;
  DWORD flags = 0;
  UINT last_error = DMLERR_NO_ERROR;
  std::vector<ServicePtr> services;
  std::vector<ConversationPtr> conversations;  // established, as client or server
  std::vector<ConversationPtr> pending;        // accepted, topic not yet asked
};

// The module's tables. Records are reached only through these, under the
// lock, so a freed or foreign handle is found out instead of followed.
std::mutex g_lock;
std::map<DWORD, Instance> g_instances;
DWORD g_last_instance = 0;
std::set<HSZ> g_strings;
std::set<HDDEDATA> g_data;
std::map<HCONV, ConversationPtr> g_conversations;
std::atomic<DWORD> g_connect_ms{kDefaultConnectMs};

HDDEDATA ok_answer() { return reinterpret_cast<HDDEDATA>(uintptr_t{1}); }

bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string lower_text(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// A text that can be a string handle: not too long, no terminator inside.
bool plain_name(std::string_view text) {
  return text.size() <= kNameLimit && text.find('\0') == std::string_view::npos;
}

// The socket file's name for a service: a plain name, never a path.
bool service_file_name(std::string_view service, std::string* name) {
  *name = lower_text(service);
  return plain_name(*name) && !name->empty() && *name != "." && *name != ".." &&
         name->find('/') == std::string::npos;
}

// ---- Tables (the module lock is held) ----

Instance* instance_locked(DWORD id) {
  const auto it = g_instances.find(id);
  return it == g_instances.end() ? nullptr : &it->second;
}

void fail_locked(DWORD id, UINT code) {
  if (Instance* instance = instance_locked(id)) instance->last_error = code;
}

void fail(DWORD id, UINT code) {
  const std::lock_guard<std::mutex> hold(g_lock);
  fail_locked(id, code);
}

bool string_of_locked(DWORD id, HSZ handle) {
  return handle != nullptr && g_strings.count(handle) != 0 && handle->instance == id;
}

// The instance's handle of `text` (any case) with one more count, or a new one.
HSZ keep_string_locked(DWORD id, std::string_view text) {
  for (HSZ handle : g_strings) {
    if (handle->instance == id && same_text(handle->text, text)) {
      handle->count++;
      return handle;
    }
  }
  auto* handle = new DdeStringRecord;
  handle->instance = id;
  handle->text = text;
  handle->count = 1;
  g_strings.insert(handle);
  return handle;
}

void drop_string_locked(HSZ handle) {
  if (handle == nullptr || g_strings.count(handle) == 0) return;
  if (--handle->count > 0) return;
  g_strings.erase(handle);
  delete handle;
}

// A data handle of `size` bytes (zeros when `bytes` is NULL); NULL when the
// memory is not there.
HDDEDATA new_data_locked(DWORD id, const void* bytes, size_t size, UINT format) {
  auto* data = new (std::nothrow) DdeDataRecord;
  if (data == nullptr) return nullptr;
  try {
    data->bytes.assign(size + 1, 0);
  } catch (const std::bad_alloc&) {
    delete data;
    return nullptr;
  }
  if (bytes != nullptr && size > 0) memcpy(data->bytes.data(), bytes, size);
  data->instance = id;
  data->format = format;
  data->size = static_cast<DWORD>(size);
  g_data.insert(data);
  return data;
}

void free_data_locked(HDDEDATA data) {
  if (data != nullptr && g_data.erase(data) != 0) delete data;
}

bool remove_conversation(std::vector<ConversationPtr>* list, const ConversationPtr& conversation) {
  const auto it = std::find(list->begin(), list->end(), conversation);
  if (it == list->end()) return false;
  list->erase(it);
  return true;
}

HDDEDATA call_back(PFNCALLBACK callback, UINT type, UINT format, HCONV conversation, HSZ first,
                   HSZ second, HDDEDATA data) {
  if (callback == nullptr) return nullptr;
  return callback(type, format, conversation, first, second, data, 0, 0);
}

// ---- Frames ----

void put_word(std::string* out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out->push_back(static_cast<char>((value >> shift) & 0xFF));
}

uint32_t word_at(const std::string& in, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; i++) {
    value |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  }
  return value;
}

std::string encode_frame(const Frame& frame) {
  std::string out;
  const auto body = static_cast<uint32_t>(kFixedBody + frame.first.size() + frame.second.size());
  out.reserve(4 + body);
  put_word(&out, body);
  put_word(&out, kFrameMagic);
  put_word(&out, static_cast<uint32_t>(frame.kind));
  put_word(&out, frame.sequence);
  put_word(&out, frame.type);
  put_word(&out, frame.format);
  put_word(&out, frame.value);
  put_word(&out, static_cast<uint32_t>(frame.first.size()));
  out += frame.first;
  put_word(&out, static_cast<uint32_t>(frame.second.size()));
  out += frame.second;
  return out;
}

enum class Parse { incomplete, frame, malformed };

// Takes the first whole frame off `in`. A length over the limit or a wrong
// magic is refused as soon as it is read, before its body is waited for.
Parse take_frame(std::string* in, Frame* frame) {
  if (in->size() < 4) return Parse::incomplete;
  const uint32_t body = word_at(*in, 0);
  if (body < kFixedBody || body > kFrameLimit) return Parse::malformed;
  if (in->size() >= 8 && word_at(*in, 4) != kFrameMagic) return Parse::malformed;
  if (in->size() - 4 < body) return Parse::incomplete;
  const uint32_t kind = word_at(*in, 8);
  const uint32_t first_length = word_at(*in, 28);
  if (first_length > body - kFixedBody) return Parse::malformed;
  const uint32_t second_length = word_at(*in, 32 + static_cast<size_t>(first_length));
  if (second_length != body - kFixedBody - first_length) return Parse::malformed;
  if (kind < static_cast<uint32_t>(FrameKind::connect) ||
      kind > static_cast<uint32_t>(FrameKind::answer)) {
    return Parse::malformed;
  }
  frame->kind = static_cast<FrameKind>(kind);
  frame->sequence = word_at(*in, 12);
  frame->type = word_at(*in, 16);
  frame->format = word_at(*in, 20);
  frame->value = word_at(*in, 24);
  frame->first.assign(*in, 32, first_length);
  frame->second.assign(*in, 36 + static_cast<size_t>(first_length), second_length);
  in->erase(0, 4 + static_cast<size_t>(body));
  return Parse::frame;
}

// ---- Sockets ----

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

Clock::time_point deadline_after(DWORD milliseconds) {
  return Clock::now() + std::chrono::milliseconds(milliseconds);
}

enum class Io { done, timed_out, closed };

// Sends the whole frame by `deadline`; never raises SIGPIPE.
Io send_frame(int fd, const Frame& frame, Clock::time_point deadline) {
  const std::string bytes = encode_frame(frame);
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t done =
        send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (done > 0) {
      sent += static_cast<size_t>(done);
      continue;
    }
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready = {fd, POLLOUT, 0};
      const int count = poll(&ready, 1, remaining_ms(deadline));
      if (count == 0) return Io::timed_out;
      if (count < 0 && errno != EINTR) return Io::closed;
      continue;
    }
    return Io::closed;
  }
  return Io::done;
}

// Reads what the connection holds now into `in`; `closed` when the peer has
// gone (what it sent before going is kept).
Io read_available(int fd, std::string* in) {
  char buffer[16384];
  size_t total = 0;
  while (total < kReadRound) {
    const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) {
      in->append(buffer, static_cast<size_t>(got));
      total += static_cast<size_t>(got);
      continue;
    }
    if (got == 0) return Io::closed;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? Io::done : Io::closed;
  }
  return Io::done;
}

// "<root>/dde", where the services' sockets are.
bool dde_directory(std::string* out) {
  const char* root = win_platform_root();
  if (root == nullptr) return false;
  *out = root;
  *out += "/dde";
  return true;
}

// The socket address of "<dir>/<name>". A socket address holds at most 107
// bytes of path; a longer one is reached through a descriptor of the
// directory, as "/proc/self/fd/<n>/<name>", which `directory` keeps open.
struct SocketAddress {
  sockaddr_un address = {};
  socklen_t length = 0;
  UniqueFd directory;
};

bool socket_address(const std::string& dir, const std::string& name, SocketAddress* out) {
  std::string path = dir;
  path += '/';
  path += name;
  if (path.size() >= sizeof out->address.sun_path) {
    out->directory.reset(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (out->directory.get() < 0) return false;
    char prefix[64];
    snprintf(prefix, sizeof prefix, "/proc/self/fd/%d/", out->directory.get());
    path = prefix;
    path += name;
    if (path.size() >= sizeof out->address.sun_path) return false;
  }
  out->address.sun_family = AF_UNIX;
  memcpy(out->address.sun_path, path.data(), path.size());
  out->length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

int new_socket() { return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

// Conversations are between processes of one user: a peer of another user
// (a socket put in a directory that others may write) is not talked to.
bool peer_is_same_user(int fd) {
  ucred peer = {};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

const sockaddr* as_address(const SocketAddress& address) {
  return reinterpret_cast<const sockaddr*>(&address.address);
}

// Connects to the socket at `address`; a listener whose queue is full is
// tried again until `deadline`. -1 when nothing listens there.
int connect_socket(const SocketAddress& address, Clock::time_point deadline) {
  UniqueFd fd(new_socket());
  if (fd.get() < 0) return -1;
  while (connect(fd.get(), as_address(address), address.length) != 0) {
    if (errno == EISCONN) break;
    if (errno == EINTR) continue;
    if (errno != EAGAIN || Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return peer_is_same_user(fd.get()) ? fd.release() : -1;
}

// A server listens at `address` (a full queue counts as listening).
bool server_listens(const SocketAddress& address) {
  const UniqueFd probe(new_socket());
  if (probe.get() < 0) return false;
  int rc = 0;
  do {
    rc = connect(probe.get(), as_address(address), address.length);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 || errno == EAGAIN;
}

// Holds the lock of the services' directory (flock on the directory itself)
// while a socket file there is checked, replaced or removed.
bool lock_directory(const std::string& dir, UniqueFd* lock) {
  lock->reset(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (lock->get() < 0) return false;
  while (flock(lock->get(), LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Binds and listens on the service's socket. A socket file that nobody
// listens on (its server died) is replaced; a live server refuses.
UINT bind_service(const std::string& text, ServicePtr* out) {
  std::string name;
  std::string dir;
  if (!service_file_name(text, &name)) return DMLERR_INVALIDPARAMETER;
  if (!dde_directory(&dir) || !win_platform_root_make()) return DMLERR_SYS_ERROR;
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return DMLERR_SYS_ERROR;
  UniqueFd lock;
  SocketAddress address;
  if (!lock_directory(dir, &lock)) return DMLERR_SYS_ERROR;
  if (!socket_address(dir, name, &address)) return DMLERR_INVALIDPARAMETER;
  auto service = std::make_shared<Service>();
  service->text = text;
  service->path = dir;
  service->path += '/';
  service->path += name;
  service->listener.reset(new_socket());
  if (service->listener.get() < 0) return DMLERR_SYS_ERROR;
  if (bind(service->listener.get(), as_address(address), address.length) != 0) {
    if (errno != EADDRINUSE) return DMLERR_SYS_ERROR;
    if (server_listens(address)) return DMLERR_DLL_USAGE;
    struct stat found = {};
    if (lstat(service->path.c_str(), &found) == 0 && !S_ISSOCK(found.st_mode)) {
      return DMLERR_SYS_ERROR;  // not a socket: never ours to remove
    }
    if (unlink(service->path.c_str()) != 0 && errno != ENOENT) return DMLERR_SYS_ERROR;
    if (bind(service->listener.get(), as_address(address), address.length) != 0) {
      return DMLERR_SYS_ERROR;
    }
  }
  struct stat made = {};
  if (listen(service->listener.get(), kListenBacklog) != 0 ||
      lstat(service->path.c_str(), &made) != 0) {
    unlink(service->path.c_str());
    return DMLERR_SYS_ERROR;
  }
  service->device = made.st_dev;
  service->inode = made.st_ino;
  *out = std::move(service);
  return DMLERR_NO_ERROR;
}

// Removes the socket file when it is still this service's, so no new client
// reaches it. The listener closes with the last reference to the service, so
// that a serve loop polling it meanwhile never sees its number reused.
void unbind_service(const Service* service) {
  const size_t slash = service->path.rfind('/');
  UniqueFd lock;
  if (slash == std::string::npos || !lock_directory(service->path.substr(0, slash), &lock)) return;
  struct stat found = {};
  if (lstat(service->path.c_str(), &found) == 0 && found.st_dev == service->device &&
      found.st_ino == service->inode) {
    unlink(service->path.c_str());
  }
}

// ---- Conversations ----

enum class Wait { answered, timed_out, died };

// Waits for the answer of `kind` and `sequence`. Answers to earlier
// transactions (that timed out) are dropped on the way; anything else, or
// the peer going away, ends the wait as `died`.
Wait wait_answer(DdeConversationRecord* conversation, FrameKind kind, uint32_t sequence,
                 Clock::time_point deadline, Frame* frame) {
  bool peer_gone = false;
  while (true) {
    const Parse parse = take_frame(&conversation->inbound, frame);
    if (parse == Parse::malformed) return Wait::died;
    if (parse == Parse::frame) {
      if (frame->kind != kind) return Wait::died;
      if (frame->sequence == sequence) return Wait::answered;
      continue;  // the late answer of a transaction that timed out
    }
    if (peer_gone) return Wait::died;
    pollfd ready = {conversation->fd, POLLIN, 0};
    const int count = poll(&ready, 1, remaining_ms(deadline));
    if (count < 0 && errno == EINTR) continue;
    if (count == 0) return Wait::timed_out;
    if (count < 0) return Wait::died;
    peer_gone = read_available(conversation->fd, &conversation->inbound) == Io::closed;
  }
}

// Ends a conversation from this side: shuts the connection down and tells
// the instance's callback (XTYP_DISCONNECT) once, unless the conversation was
// never established or was disconnected by the program itself. A client's
// handle stays valid (its transactions fail) until DdeDisconnect. Returns the
// number of callbacks made.
int end_conversation(DWORD id, const ConversationPtr& conversation) {
  PFNCALLBACK callback = nullptr;
  bool tell = false;
  {
    const std::lock_guard<std::mutex> hold(g_lock);
    Instance* instance = instance_locked(id);
    const bool known = g_conversations.count(conversation.get()) != 0;
    tell = !conversation->ended.exchange(true) && known && conversation->established;
    if (!conversation->client) {
      g_conversations.erase(conversation.get());
      if (instance != nullptr) {
        remove_conversation(&instance->conversations, conversation);
        remove_conversation(&instance->pending, conversation);
      }
    }
    if (instance != nullptr) callback = instance->callback;
  }
  shutdown(conversation->fd, SHUT_RDWR);
  if (!tell) return 0;
  call_back(callback, XTYP_DISCONNECT, 0, conversation.get(), nullptr, nullptr, nullptr);
  return 1;
}

// A client asks for its topic: the callback decides (XTYP_CONNECT) and, once
// the answer is sent, hears of the new conversation (XTYP_CONNECT_CONFIRM).
// false when the connection is to end.
bool answer_connect(DWORD id, const ConversationPtr& conversation, const Frame& frame,
                    int* dispatched) {
  if (frame.kind != FrameKind::connect || !plain_name(frame.first) || !plain_name(frame.second)) {
    return false;
  }
  Frame answer;
  answer.kind = FrameKind::connect_answer;
  const auto send_deadline = deadline_after(kServerSendMs);
  if (!same_text(frame.first, conversation->service)) {
    send_frame(conversation->fd, answer, send_deadline);
    return false;
  }
  PFNCALLBACK callback = nullptr;
  HSZ topic = nullptr;
  HSZ service = nullptr;
  bool full = false;
  {
    const std::lock_guard<std::mutex> hold(g_lock);
    const Instance* instance = instance_locked(id);
    if (instance == nullptr) return false;
    full = instance->conversations.size() >= kConversationLimit;
  }
  if (full) {
    // As many conversations as a server keeps: the rest get the connect
    // failure.
    send_frame(conversation->fd, answer, send_deadline);
    return false;
  }
  {
    const std::lock_guard<std::mutex> hold(g_lock);
    const Instance* instance = instance_locked(id);
    if (instance == nullptr) return false;
    callback = instance->callback;
    topic = keep_string_locked(id, frame.second);
    service = keep_string_locked(id, conversation->service);
  }
  const bool accepted =
      call_back(callback, XTYP_CONNECT, 0, nullptr, topic, service, nullptr) != nullptr;
  ++*dispatched;
  answer.value = accepted ? 1 : 0;
  bool up = send_frame(conversation->fd, answer, send_deadline) == Io::done && accepted;
  if (up) {
    const std::lock_guard<std::mutex> hold(g_lock);
    Instance* instance = instance_locked(id);
    up = instance != nullptr && remove_conversation(&instance->pending, conversation);
    if (up) {
      conversation->established = true;
      conversation->topic = frame.second;
      instance->conversations.push_back(conversation);
      g_conversations[conversation.get()] = conversation;
    }
  }
  if (up) {
    call_back(callback, XTYP_CONNECT_CONFIRM, 0, conversation.get(), topic, service, nullptr);
    ++*dispatched;
  }
  const std::lock_guard<std::mutex> hold(g_lock);
  drop_string_locked(topic);
  drop_string_locked(service);
  return up;
}

bool answers_with_data(UINT type) { return type == XTYP_REQUEST || type == XTYP_ADVREQ; }

// One transaction on an established conversation: the callback answers, and
// the answer goes back with the transaction's sequence number. The data
// handle a request's callback returns is the server's and is freed once
// sent. false when the connection is to end.
bool answer_transaction(DWORD id, const ConversationPtr& conversation, const Frame& frame,
                        int* dispatched) {
  if (frame.kind != FrameKind::transaction || !plain_name(frame.first)) return false;
  Frame answer;
  answer.kind = FrameKind::answer;
  answer.sequence = frame.sequence;
  answer.type = frame.type;
  const UINT type = frame.type;
  const bool carries = type == XTYP_EXECUTE || type == XTYP_POKE;
  if (answers_with_data(type) || carries) {
    PFNCALLBACK callback = nullptr;
    HSZ topic = nullptr;
    HSZ item = nullptr;
    HDDEDATA data = nullptr;
    {
      const std::lock_guard<std::mutex> hold(g_lock);
      const Instance* instance = instance_locked(id);
      if (instance == nullptr) return false;
      callback = instance->callback;
      topic = keep_string_locked(id, conversation->topic);
      if (type != XTYP_EXECUTE) item = keep_string_locked(id, frame.first);
      if (carries) {
        data = new_data_locked(id, frame.second.data(), frame.second.size(), frame.format);
        if (data == nullptr) return false;
      }
    }
    const HDDEDATA result =
        call_back(callback, type, frame.format, conversation.get(), topic, item, data);
    ++*dispatched;
    const std::lock_guard<std::mutex> hold(g_lock);
    if (!answers_with_data(type)) {
      answer.value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(result) & kAckMask);
    } else if (result != nullptr && result != data && g_data.count(result) != 0) {
      // The handle is the library's now: sent when it fits in a frame (else
      // the answer is "no data"), and freed either way.
      if (result->size <= kDataLimit) {
        answer.value = 1;
        answer.format = result->format;
        answer.second.assign(reinterpret_cast<const char*>(result->bytes.data()), result->size);
      }
      free_data_locked(result);
    }
    free_data_locked(data);
    drop_string_locked(topic);
    drop_string_locked(item);
  }
  // A well-formed transaction of a kind not served is answered "not processed".
  return send_frame(conversation->fd, answer, deadline_after(kServerSendMs)) == Io::done;
}

// Reads what a connection of the instance holds and dispatches its frames.
// A client's connection only ever receives late answers, which are dropped.
int serve_conversation(DWORD id, const ConversationPtr& conversation) {
  std::unique_lock<std::mutex> io(conversation->io, std::try_to_lock);
  if (!io.owns_lock() || conversation->ended) return 0;
  const bool peer_gone = read_available(conversation->fd, &conversation->inbound) == Io::closed;
  int dispatched = 0;
  bool end = false;
  while (!end && !conversation->ended) {
    Frame frame;
    const Parse parse = take_frame(&conversation->inbound, &frame);
    if (parse == Parse::incomplete) break;
    if (parse == Parse::malformed) {
      end = true;
    } else if (conversation->client) {
      end = frame.kind != FrameKind::answer;
    } else if (conversation->established) {
      end = !answer_transaction(id, conversation, frame, &dispatched);
    } else {
      end = !answer_connect(id, conversation, frame, &dispatched);
    }
  }
  io.unlock();
  if (end || peer_gone) dispatched += end_conversation(id, conversation);
  return dispatched;
}

// Closes a connection that has not asked for its topic at once, so that its
// descriptor is free again (the serve loop is its only other reader).
void drop_pending(const ConversationPtr& conversation) {
  conversation->ended = true;
  if (conversation->fd >= 0) close(conversation->fd);
  conversation->fd = -1;
}

// Takes the oldest connection that has not asked for its topic off the
// instance's list; NULL when there is none.
ConversationPtr oldest_pending_locked(Instance* instance) {
  if (instance == nullptr || instance->pending.empty()) return nullptr;
  ConversationPtr oldest = instance->pending.front();
  instance->pending.erase(instance->pending.begin());
  return oldest;
}

// Drops the connections that did not ask for a topic within the connect
// time-out; the time until the next one expires (or `wait`), in ms.
int drop_expired_pending(DWORD id, int wait) {
  const auto now = Clock::now();
  const auto limit = std::chrono::milliseconds(g_connect_ms.load());
  std::vector<ConversationPtr> expired;
  {
    const std::lock_guard<std::mutex> hold(g_lock);
    Instance* instance = instance_locked(id);
    if (instance == nullptr) return wait;
    auto& list = instance->pending;
    for (auto it = list.begin(); it != list.end();) {
      if (now - (*it)->accepted >= limit) {
        expired.push_back(*it);
        it = list.erase(it);
        continue;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            (*it)->accepted + limit - now)
                            .count() + 1;
      if (left < wait) wait = static_cast<int>(left);
      ++it;
    }
  }
  for (const ConversationPtr& conversation : expired) drop_pending(conversation);
  return wait;
}

void accept_clients(DWORD id, const ServicePtr& service) {
  for (int round = 0; round < kAcceptRound; round++) {
    const int fd = accept4(service->listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE) {
        // Out of descriptors: an idle newcomer gives its own up for the
        // client waiting now; with none, the listener rests instead of
        // waking the loop at once again.
        ConversationPtr idle;
        {
          const std::lock_guard<std::mutex> hold(g_lock);
          idle = oldest_pending_locked(instance_locked(id));
        }
        if (idle) {
          drop_pending(idle);
          continue;
        }
        service->resting_until = Clock::now() + std::chrono::milliseconds(kAcceptBackoffMs);
      }
      return;  // none left (or the listener was closed meanwhile)
    }
    if (!peer_is_same_user(fd)) {
      close(fd);
      continue;
    }
    auto conversation = std::make_shared<DdeConversationRecord>();
    conversation->fd = fd;
    conversation->instance = id;
    conversation->service = service->text;
    conversation->accepted = Clock::now();
    ConversationPtr idle;
    {
      const std::lock_guard<std::mutex> hold(g_lock);
      Instance* instance = instance_locked(id);
      if (instance == nullptr) return;
      // A full list lets its oldest go: idle connections never lock a new
      // client out.
      if (instance->pending.size() >= kPendingLimit) idle = oldest_pending_locked(instance);
      instance->pending.push_back(std::move(conversation));
    }
    if (idle) drop_pending(idle);
  }
}

UINT timeout_error(UINT type) {
  if (type == XTYP_EXECUTE) return DMLERR_EXECACKTIMEOUT;
  if (type == XTYP_POKE) return DMLERR_POKEACKTIMEOUT;
  return DMLERR_DATAACKTIMEOUT;
}

}  // namespace

// ---- Instances ----

UINT DdeInitializeA(DWORD* instance, PFNCALLBACK callback, DWORD flags, DWORD reserved) {
  (void)reserved;
  if (instance == nullptr || *instance != 0) return DMLERR_INVALIDPARAMETER;
  const std::lock_guard<std::mutex> hold(g_lock);
  do {
    ++g_last_instance;
  } while (g_last_instance == 0 || g_instances.count(g_last_instance) != 0);
  Instance& made = g_instances[g_last_instance];
  made.callback = callback;
  made.flags = flags;
  *instance = g_last_instance;
  return DMLERR_NO_ERROR;
}

BOOL DdeUninitialize(DWORD instance) {
  std::vector<ServicePtr> services;
  std::vector<ConversationPtr> conversations;
  {
    const std::lock_guard<std::mutex> hold(g_lock);
    const auto it = g_instances.find(instance);
    if (it == g_instances.end()) return 0;
    services = std::move(it->second.services);
    conversations = std::move(it->second.conversations);
    for (auto& pending : it->second.pending) conversations.push_back(std::move(pending));
    g_instances.erase(it);
    for (const ConversationPtr& conversation : conversations) {
      g_conversations.erase(conversation.get());
      conversation->ended = true;
    }
    for (auto it_string = g_strings.begin(); it_string != g_strings.end();) {
      HSZ handle = *it_string;
      if (handle->instance != instance) {
        ++it_string;
        continue;
      }
      it_string = g_strings.erase(it_string);
      delete handle;
    }
    for (auto it_data = g_data.begin(); it_data != g_data.end();) {
      HDDEDATA data = *it_data;
      if (data->instance != instance) {
        ++it_data;
        continue;
      }
      it_data = g_data.erase(it_data);
      delete data;
    }
  }
  for (const ConversationPtr& conversation : conversations) shutdown(conversation->fd, SHUT_RDWR);
  for (const ServicePtr& service : services) unbind_service(service.get());
  return 1;
}

UINT DdeGetLastError(DWORD instance) {
  const std::lock_guard<std::mutex> hold(g_lock);
  Instance* found = instance_locked(instance);
  if (found == nullptr) return DMLERR_DLL_NOT_INITIALIZED;
  const UINT error = found->last_error;
  found->last_error = DMLERR_NO_ERROR;  // read once, as Win32 does
  return error;
}

// ---- String handles ----

HSZ DdeCreateStringHandleA(DWORD instance, const char* text, int code_page) {
  (void)code_page;  // texts are kept as given
  const std::lock_guard<std::mutex> hold(g_lock);
  if (instance_locked(instance) == nullptr) return nullptr;
  if (text == nullptr || strlen(text) > kNameLimit) {
    fail_locked(instance, DMLERR_INVALIDPARAMETER);
    return nullptr;
  }
  return keep_string_locked(instance, text);
}

BOOL DdeFreeStringHandle(DWORD instance, HSZ handle) {
  const std::lock_guard<std::mutex> hold(g_lock);
  if (!string_of_locked(instance, handle)) {
    fail_locked(instance, DMLERR_INVALIDPARAMETER);
    return 0;
  }
  drop_string_locked(handle);
  return 1;
}

BOOL DdeKeepStringHandle(DWORD instance, HSZ handle) {
  const std::lock_guard<std::mutex> hold(g_lock);
  if (!string_of_locked(instance, handle)) {
    fail_locked(instance, DMLERR_INVALIDPARAMETER);
    return 0;
  }
  handle->count++;
  return 1;
}

DWORD DdeQueryStringA(DWORD instance, HSZ handle, char* buffer, DWORD size, int code_page) {
  (void)code_page;
  const std::lock_guard<std::mutex> hold(g_lock);
  if (!string_of_locked(instance, handle)) {
    fail_locked(instance, DMLERR_INVALIDPARAMETER);
    return 0;
  }
  const auto length = static_cast<DWORD>(handle->text.size());
  if (buffer == nullptr) return length;
  if (size == 0) return 0;
  const DWORD copied = std::min(length, size - 1);
  memcpy(buffer, handle->text.data(), copied);
  buffer[copied] = '\0';
  return copied;
}

int DdeCmpStringHandles(HSZ first, HSZ second) {
  const std::lock_guard<std::mutex> hold(g_lock);
  const char* a = first != nullptr && g_strings.count(first) != 0 ? first->text.c_str() : nullptr;
  const char* b =
      second != nullptr && g_strings.count(second) != 0 ? second->text.c_str() : nullptr;
  if (a == nullptr || b == nullptr) return a == b ? 0 : a == nullptr ? -1 : 1;
  const int order = strcasecmp(a, b);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// ---- Data handles ----

HDDEDATA DdeCreateDataHandle(DWORD instance, const BYTE* source, DWORD size, DWORD offset, HSZ item,
                             UINT format, UINT flags) {
  (void)item;
  (void)flags;
  const std::lock_guard<std::mutex> hold(g_lock);
  if (instance_locked(instance) == nullptr) return nullptr;
  const HDDEDATA data =
      new_data_locked(instance, source == nullptr ? nullptr : source + offset, size, format);
  if (data == nullptr) fail_locked(instance, DMLERR_MEMORY_ERROR);
  return data;
}

DWORD DdeGetData(HDDEDATA data, BYTE* destination, DWORD size, DWORD offset) {
  const std::lock_guard<std::mutex> hold(g_lock);
  if (data == nullptr || g_data.count(data) == 0) return 0;
  if (destination == nullptr) return data->size;
  if (offset >= data->size) {
    fail_locked(data->instance, DMLERR_INVALIDPARAMETER);
    return 0;
  }
  const DWORD count = std::min(size, data->size - offset);
  memcpy(destination, data->bytes.data() + offset, count);
  return count;
}

BYTE* DdeAccessData(HDDEDATA data, DWORD* size) {
  const std::lock_guard<std::mutex> hold(g_lock);
  if (data == nullptr || g_data.count(data) == 0) return nullptr;
  if (size != nullptr) *size = data->size;
  return data->bytes.data();
}

BOOL DdeUnaccessData(HDDEDATA data) {
  const std::lock_guard<std::mutex> hold(g_lock);
  return data != nullptr && g_data.count(data) != 0 ? 1 : 0;
}

BOOL DdeFreeDataHandle(HDDEDATA data) {
  const std::lock_guard<std::mutex> hold(g_lock);
  if (data == nullptr || g_data.count(data) == 0) return 0;
  free_data_locked(data);
  return 1;
}

// ---- Servers ----

HDDEDATA DdeNameService(DWORD instance, HSZ service, HSZ reserved, UINT command) {
  (void)reserved;
  const UINT what = command & (DNS_REGISTER | DNS_UNREGISTER);
  std::string text;
  std::vector<ServicePtr> gone;
  {
    const std::lock_guard<std::mutex> hold(g_lock);
    Instance* found = instance_locked(instance);
    if (found == nullptr) return nullptr;
    if ((found->flags & APPCMD_CLIENTONLY) != 0) {
      found->last_error = DMLERR_DLL_USAGE;
      return nullptr;
    }
    const bool named = string_of_locked(instance, service);
    if ((what != DNS_REGISTER && what != DNS_UNREGISTER) || (what == DNS_REGISTER && !named) ||
        (service != nullptr && !named)) {
      found->last_error = DMLERR_INVALIDPARAMETER;
      return nullptr;
    }
    if (what == DNS_UNREGISTER) {
      // NULL unregisters every service of the instance.
      auto& list = found->services;
      for (auto it = list.begin(); it != list.end();) {
        if (service == nullptr || same_text((*it)->text, service->text)) {
          gone.push_back(*it);
          it = list.erase(it);
        } else {
          ++it;
        }
      }
      if (service != nullptr && gone.empty()) {
        found->last_error = DMLERR_INVALIDPARAMETER;
        return nullptr;
      }
    } else {
      text = service->text;
    }
  }
  if (what == DNS_UNREGISTER) {
    for (const ServicePtr& one : gone) unbind_service(one.get());
    return ok_answer();
  }
  ServicePtr bound;
  const UINT error = bind_service(text, &bound);
  {
    const std::lock_guard<std::mutex> hold(g_lock);
    Instance* found = instance_locked(instance);
    if (found != nullptr && error != DMLERR_NO_ERROR) found->last_error = error;
    if (found != nullptr && error == DMLERR_NO_ERROR) {
      found->services.push_back(bound);
      return ok_answer();
    }
  }
  if (bound) unbind_service(bound.get());  // uninitialised meanwhile
  return nullptr;
}

int win_dde_serve(DWORD instance, DWORD milliseconds) {
  std::vector<ServicePtr> services;
  std::vector<ConversationPtr> conversations;
  {
    const std::lock_guard<std::mutex> hold(g_lock);
    const Instance* found = instance_locked(instance);
    if (found == nullptr) return -1;
    services = found->services;
    conversations = found->pending;
    for (const ConversationPtr& conversation : found->conversations) {
      if (!conversation->ended) conversations.push_back(conversation);
    }
  }
  int wait = milliseconds > INT_MAX ? INT_MAX : static_cast<int>(milliseconds);
  wait = drop_expired_pending(instance, wait);
  const auto now = Clock::now();
  std::vector<pollfd> watched;
  for (const ServicePtr& service : services) {
    // A resting listener is left out (a negative descriptor is not polled).
    const bool resting = service->resting_until > now;
    if (resting) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(service->resting_until - now)
              .count() + 1;
      if (left < wait) wait = static_cast<int>(left);
    }
    watched.push_back({resting ? -1 : service->listener.get(), POLLIN, 0});
  }
  for (const ConversationPtr& conversation : conversations) {
    watched.push_back({conversation->fd, POLLIN, 0});
  }
  if (poll(watched.data(), watched.size(), wait) <= 0) return 0;  // nothing, or a signal
  int dispatched = 0;
  for (size_t i = 0; i < services.size(); i++) {
    if (watched[i].revents != 0) accept_clients(instance, services[i]);
  }
  for (size_t i = 0; i < conversations.size(); i++) {
    if (watched[services.size() + i].revents != 0) {
      dispatched += serve_conversation(instance, conversations[i]);
    }
  }
  return dispatched;
}

// ---- Clients ----

HCONV DdeConnect(DWORD instance, HSZ service, HSZ topic, CONVCONTEXT* context) {
  (void)context;  // nothing of it reaches the server
  auto conversation = std::make_shared<DdeConversationRecord>();
  {
    const std::lock_guard<std::mutex> hold(g_lock);
    if (instance_locked(instance) == nullptr) return nullptr;
    if (!string_of_locked(instance, service) || !string_of_locked(instance, topic)) {
      fail_locked(instance, DMLERR_INVALIDPARAMETER);
      return nullptr;
    }
    conversation->service = service->text;
    conversation->topic = topic->text;
  }
  conversation->instance = instance;
  conversation->client = true;
  const auto deadline = deadline_after(g_connect_ms.load());
  std::string dir;
  std::string name;
  SocketAddress address;
  bool up = dde_directory(&dir) && service_file_name(conversation->service, &name) &&
            socket_address(dir, name, &address);
  if (up) {
    conversation->fd = connect_socket(address, deadline);
    up = conversation->fd >= 0;
  }
  if (up) {
    Frame ask;
    ask.kind = FrameKind::connect;
    ask.first = conversation->service;
    ask.second = conversation->topic;
    Frame answer;
    up = send_frame(conversation->fd, ask, deadline) == Io::done &&
         wait_answer(conversation.get(), FrameKind::connect_answer, 0, deadline, &answer) ==
             Wait::answered &&
         answer.value == 1;
  }
  const std::lock_guard<std::mutex> hold(g_lock);
  Instance* found = instance_locked(instance);
  if (found == nullptr) return nullptr;
  if (!up) {
    found->last_error = DMLERR_NO_CONV_ESTABLISHED;
    return nullptr;
  }
  conversation->established = true;
  found->conversations.push_back(conversation);
  g_conversations[conversation.get()] = conversation;
  return conversation.get();
}

BOOL DdeDisconnect(HCONV conversation) {
  ConversationPtr found;
  {
    const std::lock_guard<std::mutex> hold(g_lock);
    const auto it = g_conversations.find(conversation);
    if (it == g_conversations.end()) return 0;
    found = it->second;
    g_conversations.erase(it);
    if (Instance* instance = instance_locked(found->instance)) {
      remove_conversation(&instance->conversations, found);
    }
    found->ended = true;
  }
  shutdown(found->fd, SHUT_RDWR);  // also wakes a transaction still waiting on it
  return 1;
}

HDDEDATA DdeClientTransaction(const BYTE* data, DWORD size, HCONV conversation, HSZ item,
                              UINT format, UINT type, DWORD timeout, DWORD* result) {
  if (result != nullptr) *result = 0;
  ConversationPtr found;
  Frame ask;
  {
    const std::lock_guard<std::mutex> hold(g_lock);
    const auto it = g_conversations.find(conversation);
    if (it == g_conversations.end()) return nullptr;
    found = it->second;
    const bool carries = type == XTYP_EXECUTE || type == XTYP_POKE;
    const bool named = type == XTYP_REQUEST || type == XTYP_POKE;
    const bool valid = found->client && (type == XTYP_REQUEST || carries) &&
                       timeout != TIMEOUT_ASYNC &&
                       (!named || string_of_locked(found->instance, item)) &&
                       (!carries || (size <= kDataLimit && (size == 0 || data != nullptr)));
    if (!valid) {
      fail_locked(found->instance, DMLERR_INVALIDPARAMETER);
      return nullptr;
    }
    ask.kind = FrameKind::transaction;
    ask.type = type;
    ask.format = format;
    if (named) ask.first = item->text;
    if (carries && size > 0) ask.second.assign(reinterpret_cast<const char*>(data), size);
  }
  const DWORD id = found->instance;
  const auto deadline = deadline_after(timeout);
  Frame answer;
  Wait outcome = Wait::died;
  bool broken = false;  // a frame sent in part leaves the connection out of step
  {
    const std::lock_guard<std::mutex> io(found->io);
    if (!found->ended) {
      ask.sequence = ++found->sequence;
      const Io sent = send_frame(found->fd, ask, deadline);
      if (sent == Io::done) {
        outcome = wait_answer(found.get(), FrameKind::answer, ask.sequence, deadline, &answer);
      }
      if (sent == Io::timed_out) {
        outcome = Wait::timed_out;
        broken = true;
      }
    }
  }
  if (outcome == Wait::timed_out) {
    if (broken) end_conversation(id, found);
    fail(id, timeout_error(type));
    return nullptr;
  }
  if (outcome == Wait::died) {
    end_conversation(id, found);
    fail(id, DMLERR_SERVER_DIED);
    return nullptr;
  }
  const std::lock_guard<std::mutex> hold(g_lock);
  if (instance_locked(id) == nullptr) return nullptr;
  if (type == XTYP_REQUEST) {
    if (answer.value == 0) {
      fail_locked(id, DMLERR_NOTPROCESSED);
      return nullptr;
    }
    const HDDEDATA got =
        new_data_locked(id, answer.second.data(), answer.second.size(), answer.format);
    if (got == nullptr) {
      fail_locked(id, DMLERR_MEMORY_ERROR);
      return nullptr;
    }
    if (result != nullptr) *result = static_cast<DWORD>(DDE_FACK);
    return got;
  }
  if (result != nullptr) *result = answer.value;
  if ((answer.value & DDE_FACK) != 0) return ok_answer();
  fail_locked(id, (answer.value & DDE_FBUSY) != 0 ? DMLERR_BUSY : DMLERR_NOTPROCESSED);
  return nullptr;
}

void win_dde_set_connect_timeout(DWORD milliseconds) { g_connect_ms = milliseconds; }
