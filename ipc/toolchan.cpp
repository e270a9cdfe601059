// Tool channels over sockets, files and descriptors; foreign programs;
// the asynchronous-connection hook; the tools' signals and exit.
#include "ipc/toolchan.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/hostname.h"
#include "files/pipes.h"
#include "files/portmap.h"
#include "files/signals.h"
#include "foundation/diag.h"
#include "foundation/wtext.h"
#include "foundation/xarray.h"
#include "ipc/mmclient.h"
#include "ipc/xdrstream.h"
#include "platform/process.h"

namespace {

// The text is passed as an argument of "%s", so percent signs in it are not taken as formats.
void trace(const char* where, const char* text) { zel_log_disabled(0, 0, where, "%s", text); }

// Windows numbers 8, 4, 2, 11 and 15 are the same here; its abort (22) is
// SIGABRT.
constexpr int32_t kToolSignals[TOOL_SIGNAL_COUNT] = {8, -1, -1, 4, 2, SIGABRT, 11, -1, 15, -1};

AsyncConnectionFn g_async_callback = nullptr;
void* g_async_data = nullptr;
int g_spawned = 0;
// Stays null until the first handler is added; tool_signal_handler tests for that before it asks
// for the count.
ToolExitHandler* g_exit_handlers = nullptr;  // xarray
int g_signals_on = 1;
// What each slot's signal had before installation. A slot whose signal field is still 0 was never
// saved, and the restore skips it.
ZelSigHandler g_saved[TOOL_SIGNAL_COUNT] = {};
// Written inside a signal handler, hence volatile sig_atomic_t. -2 means that nothing has been
// recorded.
volatile sig_atomic_t g_recorded_signal = -2;
int32_t g_words[6] = {};

// Both directions share one descriptor but have separate XDR streams. Whoever tears the channel
// down destroys two streams and closes the descriptor once.
void make_socket_streams(RpcChannel* channel, int socket) {
  channel->read_side = channel->write_side = socket;
  channel->read_stream = channel->write_stream = socket;
  xdrsock_create(&channel->write_xdr, socket, XDR_ENCODE);
  xdrsock_create(&channel->read_xdr, socket, XDR_DECODE);
}

bool bind_port(int socket, int32_t port) {
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// Leaves the channel listening, without a peer and without XDR streams; accept_channel creates
// those.
int open_socket_channel(RpcChannel* channel) {
  zel_socket_startup();
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0) return 0;
  bool bound = false;
  if (channel->port == RPC_CHANNEL_ANY_PORT) {
    // Takes the first port in the range that binds and stores it in the channel, so the caller can
    // learn which one was chosen. If none binds, the listener is closed and the open fails.
    for (int32_t port = RPC_CHANNEL_FIRST_PORT; port <= RPC_CHANNEL_LAST_PORT && !bound; ++port) {
      if (bind_port(listener, port)) {
        bound = true;
        channel->port = port;
      }
    }
  } else {
    bound = bind_port(listener, channel->port);
  }
  if (!bound || listen(listener, 5) != 0) {
    close(listener);
    return 0;
  }
  channel->listen_socket = listener;
  // Zero tells accept_channel that there is no earlier connection to tear down, and open_channel
  // that there are no stdio streams to wrap.
  channel->open = 0;
  return 1;
}

// The first address of a host name, trying its lower-case form too.
bool resolve(const char* name, in_addr* out) {
  const hostent* entry = zel_gethostbyname(name);
  if (entry == nullptr) {
    std::string lower = name;
    // tolower is undefined for negative values other than EOF, so a char with its high bit set
    // goes through unsigned char first.
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    entry = zel_gethostbyname(lower.c_str());
  }
  if (entry == nullptr || entry->h_addrtype != AF_INET || entry->h_addr_list == nullptr ||
      entry->h_addr_list[0] == nullptr) {
    return false;
  }
  // The entry belongs to the resolver and a later lookup may overwrite it, so the address is
  // copied out. The AF_INET test above ensures that it has the size of an in_addr.
  memcpy(out, entry->h_addr_list[0], sizeof *out);
  return true;
}

// Returns a connected descriptor that the caller owns, or -1 with nothing left open.
int connect_to(const in_addr& host, int32_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr = host;
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // errno is read before close, which could change it.
    zel_log_disabled(0, 0, "make_async_connection", "connect failed, error = %d", errno);
    close(fd);
    return -1;
  }
  return fd;
}

// Slots holding -1 have no signal here and are skipped.
void default_tool_signals() {
  for (const int32_t number : kToolSignals) {
    if (number > 0) signal(number, SIG_DFL);
  }
}

}  // namespace

// ---- Channels ----

int open_channel(int32_t kind, intptr_t read_side, intptr_t write_side, RpcChannel* channel) {
  // The meaning of the two sides depends on the kind: file names for files, descriptor numbers for
  // descriptors, and unused for a socket, which takes its port from the channel. A kind that
  // matches none of the three is stored and answered with 1, but nothing is opened.
  if (channel == nullptr) return 0;
  if (kind == RPC_CHANNEL_SOCKET) {
    if (!open_socket_channel(channel)) return 0;
  } else if (kind == RPC_CHANNEL_FILES) {
    const char* write_name = reinterpret_cast<const char*>(write_side);
    const char* read_name = reinterpret_cast<const char*>(read_side);
    FILE* out = write_name != nullptr ? fopen(write_name, "w") : nullptr;
    FILE* in = read_name != nullptr ? fopen(read_name, "r") : nullptr;
    // Both files must open. If one fails, the other is closed and the channel's fields stay as
    // they were.
    if (out == nullptr || in == nullptr) {
      if (out != nullptr) fclose(out);
      if (in != nullptr) fclose(in);
      return 0;
    }
    channel->write_side = write_side;
    channel->read_side = read_side;
    channel->write_stream = reinterpret_cast<intptr_t>(out);
    channel->read_stream = reinterpret_cast<intptr_t>(in);
    channel->open = 1;
  } else if (kind == RPC_CHANNEL_DESCRIPTORS) {
    FILE* out = fdopen(static_cast<int>(write_side), "w");
    FILE* in = fdopen(static_cast<int>(read_side), "r");
    if (out == nullptr || in == nullptr) return 0;
    channel->write_side = write_side;
    channel->read_side = read_side;
    channel->write_stream = reinterpret_cast<intptr_t>(out);
    channel->read_stream = reinterpret_cast<intptr_t>(in);
    channel->open = 1;
  }
  // Socket channels are left out because they have no peer yet; their streams are made on accept
  // or connect.
  if (channel->open == 1 && (kind == RPC_CHANNEL_FILES || kind == RPC_CHANNEL_DESCRIPTORS)) {
    xdrstdio_create(&channel->write_xdr, reinterpret_cast<FILE*>(channel->write_stream), XDR_ENCODE);
    xdrstdio_create(&channel->read_xdr, reinterpret_cast<FILE*>(channel->read_stream), XDR_DECODE);
  }
  channel->kind = kind;
  return 1;
}

// Waits for a peer on a socket channel; for the other kinds it just marks the channel open. The
// listener stays in use, so calling again replaces the current peer with the next one.
RpcChannel* accept_channel(RpcChannel* channel) {
  if (channel == nullptr) return nullptr;
  if (channel->kind == RPC_CHANNEL_SOCKET) {
    const int fd = accept(channel->listen_socket, nullptr, nullptr);
    if (fd < 0) return nullptr;
    // The old connection is dropped only once a new one has been accepted, so a failed accept
    // leaves it working. The streams go before the descriptor because destroying the write stream
    // flushes it.
    if (channel->open) {
      xdrsock_destroy(&channel->write_xdr);
      xdrsock_destroy(&channel->read_xdr);
      close(static_cast<int>(channel->read_side));
    }
    make_socket_streams(channel, fd);
  }
  channel->open = 1;
  return channel;
}

// An open channel is returned as it is, so repeated calls share one connection. Null means that
// the name did not resolve or the connection failed; the channel then stays closed and can be
// tried again.
RpcChannel* connect_server_channel(RpcServerSpec* spec) {
  if (spec == nullptr) return nullptr;
  RpcChannel* channel = &spec->channel;
  if (channel->open) return channel;
  if (channel->kind == RPC_CHANNEL_SOCKET) {
    char name[RPC_TEXT_SIZE] = {};
    wstostr(name, spec->name);
    in_addr host = {};
    if (!resolve(name, &host)) return nullptr;
    // For a socket server the rpcnum is the TCP port.
    const int fd = connect_to(host, spec->rpcnum);
    if (fd < 0) return nullptr;
    make_socket_streams(channel, fd);
  }
  channel->open = 1;
  return channel;
}

// Connects with the channel's own name and port, unlike connect_server_channel, which takes them
// from the server's spec. Kinds other than sockets need no connection and succeed at once.
int make_async_connection(RpcChannel* channel) {
  if (channel == nullptr) return 0;
  if (channel->kind != RPC_CHANNEL_SOCKET) return 1;
  in_addr host = {};
  if (!resolve(channel->name, &host)) return 0;
  uint32_t saved = 0;
  // Signals are held back so that none interrupts the connect. If masking fails, that is only
  // logged and the connect is still tried.
  if (!mask_unwanted_signals(&saved)) trace("make_async_connection", "mask_unwanted_signals failed");
  const int fd = connect_to(host, channel->port);
  // Comes before the test of fd so that the failure path also gets its signals back.
  restore_signal_mask(saved);
  if (fd < 0) return 0;
  make_socket_streams(channel, fd);
  channel->open = 1;
  return 1;
}

// Closes the connection but not the listening socket, so the channel can accept again. A null,
// non-socket or already closed channel counts as success.
int close_channel(RpcChannel* channel) {
  if (channel == nullptr || channel->kind != RPC_CHANNEL_SOCKET || !channel->open) return 1;
  // Flushed separately so that a failed send reaches the result. The teardown goes on after a
  // failure, so the descriptor is released either way.
  int ok = xdrsock_flush(&channel->write_xdr) ? 1 : 0;
  xdrsock_destroy(&channel->write_xdr);
  xdrsock_destroy(&channel->read_xdr);
  if (close(static_cast<int>(channel->read_side)) != 0) ok = 0;
  channel->open = 0;
  return ok;
}

// Only the descriptor kind uses the handle; sockets flush their XDR buffers instead.
int flush_channel(RpcChannel* channel, intptr_t handle) {
  if (channel == nullptr) return 1;
  if (channel->kind == RPC_CHANNEL_SOCKET) {
    return xdrsock_flush(&channel->write_xdr) && xdrsock_flush(&channel->read_xdr) ? 1 : 0;
  }
  if (channel->kind == RPC_CHANNEL_DESCRIPTORS) {
    // The stdio buffer goes into the pipe before the pipe is flushed.
    if (channel->open && channel->write_stream != 0) fflush(reinterpret_cast<FILE*>(channel->write_stream));
    // nt_pipe_flush answers 0 for success, which is turned into this function's 1.
    return nt_pipe_flush(reinterpret_cast<HANDLE>(handle)) == 0 ? 1 : 0;
  }
  return 1;
}

// ---- Foreign programs ----

int spawn_foreign_program(const char* program, const char* data, int32_t rpcnum, intptr_t read_handle,
                          intptr_t write_handle) {
  std::string command;
  const std::string numbers[] = {std::to_string(rpcnum), std::to_string(read_handle),
                                 std::to_string(write_handle)};
  // The child finds its arguments by position: program, rpcnum, data, read handle, write handle.
  // Quoting keeps text with spaces in one piece, and null data becomes an empty argument so that
  // the handles after it do not move up.
  win_append_quoted_argument(&command, program != nullptr ? program : "");
  win_append_quoted_argument(&command, numbers[0].c_str());
  win_append_quoted_argument(&command, data != nullptr ? data : "");
  win_append_quoted_argument(&command, numbers[1].c_str());
  win_append_quoted_argument(&command, numbers[2].c_str());
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  // TRUE lets the child inherit handles; without it the two handle numbers on its command line
  // would mean nothing there. A failed start prints a message and exits with code 3 instead of
  // returning an error.
  if (!CreateProcessA(program, command.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr,
                      nullptr, &startup, &info)) {
    printf("Can't spawn foreign program %s !\n", program != nullptr ? program : "");
    fflush(stdout);
    zel_exit(3);
  }
  // Closing these handles does not stop the child; it only gives up this process's references to
  // it.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  // Returns the count before this start, so the first program gets 0 and the second 1.
  return g_spawned++;
}

int spawned_foreign_programs() { return g_spawned; }

// ---- The asynchronous-connection hook ----

int set_async_connection_callback(AsyncConnectionFn function) {
  g_async_callback = function;
  return 1;
}

AsyncConnectionFn get_async_connection_callback() { return g_async_callback; }
void set_async_connection_data(void* data) { g_async_data = data; }
void* get_async_connection_data() { return g_async_data; }

// The callback can still fetch the data with get_async_connection_data while it runs. Afterwards
// the data is cleared, with or without a callback, so it has to be set again before each
// notification.
void notify_async_connection(intptr_t value) {
  if (g_async_callback != nullptr) {
    g_async_callback(value);
  } else {
    fprintf(stderr, "Zel/V not setup for ASYNC CONNECTIONS \n");
  }
  g_async_data = nullptr;
}

int msg_module_is_alive() {
  PeerChannelAddress address = {};
  mm_get_probe_address(&address);
  const int answer = are_you_alive(address);
  if (answer > 0) return 1;
  // A negative answer also removes the probe's port mapping, so later lookups do not find it. An
  // answer of 0 reports "not alive" too, but keeps the mapping.
  if (answer < 0) pm_unset_mapping(MM_PROBE_PROGRAM, 1);
  return 0;
}

// ---- Exit and signals ----

int add_tool_exit_handler(ToolExitHandler function) {
  if (function == nullptr) return 0;
  // The first call creates the array and later ones append to it. Duplicates are not filtered, so
  // a function added twice runs twice.
  if (xar_alloc_or_append(&g_exit_handlers, 1, sizeof function, 4, &function) == nullptr) return 0;
  return 1;
}

// For example, 11 gives 4, while 2 and 15 give 0, as does any number not listed.
int tool_exit_code(int signal) {
  // A floating-point fault, an illegal instruction, a bad access or an
  // abort is a failure; an interrupt or a termination request is not.
  return signal == 4 || signal == 8 || signal == 11 || signal == SIGABRT ? 4 : 0;
}

void tool_exit(int signal) { zel_exit(tool_exit_code(signal)); }

void tool_signal_handler(int signal) {
  // Default actions come back first, so a fault inside an exit handler ends the process instead of
  // entering this function again.
  default_tool_signals();
  if (g_exit_handlers != nullptr) {
    // Runs the newest handler first, so a later addition can still rely on what earlier ones have
    // yet to clean up.
    for (int32_t i = XAR_COUNT(&g_exit_handlers) - 1; i >= 0; --i) g_exit_handlers[i](signal);
  }
  tool_exit(signal);
}

// -1 stands both for a slot without a signal here and for a slot out of range.
int32_t tool_signal_number(int32_t slot) {
  return slot >= 0 && slot < TOOL_SIGNAL_COUNT ? kToolSignals[slot] : -1;
}

void install_tool_signal_handlers() {
  if (!g_signals_on) return;
  for (int32_t i = 0; i < TOOL_SIGNAL_COUNT; ++i) {
    ZelSigHandler record;
    zel_sig_handler_fill(&record, kToolSignals[i], tool_signal_handler, nullptr, nullptr, 0, nullptr);
    g_saved[i] = {};
    // Marks the slot as saved; restore_tool_signal_handlers compares this number before it puts
    // anything back.
    g_saved[i].signal = kToolSignals[i];
    if (kToolSignals[i] > 0) INSTALL_SIGNAL_HANDLER(&record, &g_saved[i]);
  }
}

// Does nothing for slots that were never installed. It also does nothing once signal handling is
// disabled, so disabling after an install leaves the tool handlers in place.
void restore_tool_signal_handlers() {
  if (!g_signals_on) return;
  for (int32_t i = 0; i < TOOL_SIGNAL_COUNT; ++i) {
    if (kToolSignals[i] > 0 && g_saved[i].signal == kToolSignals[i]) zel_sig_handler_restore(&g_saved[i]);
  }
}

void disable_tool_signal_handling() { g_signals_on = 0; }

namespace {
// Signal 0 is stored as -1, so a recorded value is never 0 and differs from the -2 of "none".
void record_signal(int signal) { g_recorded_signal = signal == 0 ? -1 : signal; }
}  // namespace

void install_signal_recorder(int signal) { zel_sig_catch(signal, record_signal); }
void set_recorded_signal_none() { g_recorded_signal = -2; }
int32_t recorded_signal() { return g_recorded_signal; }

// Blocks the full set and hands the former mask to the caller, who must pass it to
// restore_signal_mask.
int mask_unwanted_signals(uint32_t* saved_mask) {
  ZelSigSet all = 0;
  zel_sigfillset(&all);
  return zel_sigmask_swap(&all, saved_mask) ? 1 : 0;
}

int restore_signal_mask(uint32_t saved_mask) { return zel_sigmask_set(&saved_mask) ? 1 : 0; }

// ---- Fixed answers and plain words ----

int tool_answer_one_a() { return 1; }
int tool_answer_one_b() { return 1; }
int tool_answer_one_c() { return 1; }
int tool_answer_zero() { return 0; }
void tool_do_nothing() {}
int tool_setup_companion_a() { return 1; }
int tool_setup_companion_b() { return 1; }

// Either pointer may be null; the other word is still cleared.
int tool_zero_pair(int32_t* first, int32_t* second) {
  if (first != nullptr) *first = 0;
  if (second != nullptr) *second = 0;
  return 1;
}

int tool_is_non_null(const void* pointer) { return pointer != nullptr ? 1 : 0; }
int tool_differs_from_one(int32_t value) { return value != 1 ? 1 : 0; }

// Words are numbered from 1, so word 4 is g_words[3]. A number outside 1 to 6 reads as 0.
int32_t tool_word(int32_t which) { return which >= 1 && which <= 6 ? g_words[which - 1] : 0; }
void set_tool_word_1(int32_t value) { g_words[0] = value; }
void set_tool_word_2(int32_t value) { g_words[1] = value; }
void set_tool_word_3(int32_t value) { g_words[2] = value; }

int32_t swap_tool_word_4(int32_t value) {
  const int32_t old = g_words[3];
  g_words[3] = value;
  return old;
}

// The first call returns 0 and later ones 1, so a caller can tell whether it came first.
int32_t test_and_set_tool_word_5() {
  const int32_t old = g_words[4];
  g_words[4] = 1;
  return old;
}

// Tells only whether the old value was non-zero, not the value itself: setting 5 and then 0
// returns 0 and then 1.
int set_tool_word_6(int32_t value) {
  const int32_t old = g_words[5];
  g_words[5] = value;
  return old != 0 ? 1 : 0;
}
