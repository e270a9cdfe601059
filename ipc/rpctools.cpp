// The RPC tools' calls, their generic marshalling and service wrappers,
// the set-up of servers and clients, and the request wait.
#include "ipc/rpctools.h"

#include <netinet/in.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/fatal.h"
#include "files/portmap.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "ipc/commlayer.h"
#include "ipc/engine.h"
#include "ipc/inputpoll.h"
#include "ipc/mmclient.h"
#include "ipc/peerdb.h"
#include "ipc/rpcservers.h"
#include "ipc/session.h"
#include "ipc/sessnego.h"
#include "ipc/sessorder.h"

namespace {

// Carries calls between clients and servers of products 0 to 2 over the peer layer, in both
// directions. Set-up copies a product's values into the table and registers generators for two
// program types: the product itself for server-to-client calls and the product plus 10 for
// client-to-server calls. A call adds the product to the upper half of the function number, and
// marshalling takes it out again to find the product's routines and buffer sizes. On the receiving
// side a generated wrapper runs the service and ties the freeing of the request to the reply.
// Set-up has to come first, and the time-outs, statuses and current wrapper function are globals
// without a lock.
constexpr int32_t kDefaultTimeout = 2000;
constexpr int32_t kLongestTimeout = 1000000;
constexpr int32_t kBusyRepeats = 5;

timeval g_timeout = {kDefaultTimeout, 0};
bool g_timeout_read = false;
bool g_timeout_fixed = false;  // set by RPC_TIMEOUT
// Here 1 is success and failures are RPC_TOOL codes; g_client_status below keeps the layer's raw
// status, where 0 is success.
int32_t g_tool_status = 1;
int32_t g_client_status = 0;
int g_prod_active = 0;
int g_exit_requested = 0;
// One target per product, used for a reverse call when no caller is being served.
PeerHandle g_reverse_targets[3] = {{-1, -1}, {-1, -1}, {-1, -1}};
int32_t g_wrapper_function = 0;
// The sleep between polls in comm_serve_requests, kept from one call to the next.
uint64_t g_poll_interval_usec = 0;

void trace(const char* where, const char* text) { zel_log_disabled(0, 0, where, "%s", text); }

template <class Function>
xdrproc_t as_proc(Function function) {
  return reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(function));
}

// The product sits in bits 16 to 23: product 2 with function 5 travels as 0x20005, which gives 2
// here.
int32_t product_of(int32_t simple_func_num) { return (simple_func_num >> 16) & 0xFF; }

// The set-up entry of a product named in a received number; NULL for any
// other product.
RpcTableEntry* product_entry(int32_t product) {
  if (product < 0 || product > 2) return nullptr;
  RpcTableEntry* entry = get_rpc_table_entry16(product);
  // Without the marker the entry was never set up; its null routines and zero sizes would let
  // product data pass as marshalled when nothing was.
  return entry != nullptr && entry->marker == RPC_TABLE_MARKER ? entry : nullptr;
}

ToolXdrFn routine_of(const RpcTableEntry* entry, int index) {
  return reinterpret_cast<ToolXdrFn>(entry->app_values[index]);
}

// The record's data through the product's routine; allocates the buffer
// when decoding into none, releases it when freeing.
bool product_data(XDR* xdrs, int32_t simple_func_num, int32_t function, void** data, int routine_index,
                  int size_index) {
  const RpcTableEntry* entry = product_entry(product_of(simple_func_num));
  if (entry == nullptr) {
    trace("product_data", "unknown product\n");
    return false;
  }
  const ToolXdrFn routine = routine_of(entry, routine_index);
  const auto size = static_cast<int32_t>(entry->app_values[size_index]);
  // A size of 0 leaves the pointer null, and the routine is then called with null data. A buffer
  // the caller supplied is kept.
  if (xdrs->x_op == XDR_DECODE && *data == nullptr && size > 0) *data = getmem(size);
  // A product without a routine has no data to marshal, which counts as success.
  const bool ok = routine == nullptr || routine(xdrs, *data, function) != 0;
  if (xdrs->x_op == XDR_FREE) rlsmem_and_null(data);
  return ok;
}

// The record in the cell, made when decoding into none (`made` says so).
template <class Record>
bool record_cell(XDR* xdrs, void** cell, Record** record, bool* made) {
  *made = false;
  *record = static_cast<Record*>(*cell);
  // A record supplied by the caller is used in place; `made` stays false, so a failed decode does
  // not release it.
  if (*record != nullptr) return true;
  if (xdrs->x_op == XDR_DECODE) {
    *cell = getmem(sizeof(Record));
    *record = static_cast<Record*>(*cell);
    *made = true;
    return *record != nullptr;
  }
  if (xdrs->x_op == XDR_ENCODE) trace("xdr_tool_record", "Cannot encode into null");
  return false;
}

// Freeing releases the record; a failed decode releases only what it made.
template <class Record>
bool_t finish(XDR* xdrs, void** cell, bool ok, bool made) {
  if (xdrs->x_op == XDR_FREE || (!ok && made)) rlsmem_and_null(cell);
  return ok ? TRUE : FALSE;
}

// Freeing an empty cell succeeds with nothing to do; record_cell would report it as a failure.
bool free_only(XDR* xdrs, void** cell) { return xdrs->x_op == XDR_FREE && *cell == nullptr; }

// ---- Service wrappers ----

struct FreePair {
  // The marshalling routine of the request, run once more in free mode by release_request.
  xdrproc_t routine;
  void* record;
};

void release_request(DataFreeClosure* closure, void*) {
  auto* pair = static_cast<FreePair*>(closure->context);
  if (pair != nullptr) {
    // The routines expect the address of a record pointer, so the pair's own field serves as the
    // cell. The record goes first, then the pair that holds it, then the closure.
    xdr_free(pair->routine, reinterpret_cast<char*>(&pair->record));
    rlsmem(pair);
  }
  rlsmem(closure);
}

int wrap(int32_t table_index, xdrproc_t request_routine, void** request, DataFreeClosure request_free,
         void** reply, DataFreeClosure** reply_free) {
  request_free.free_fn(&request_free, nullptr);
  const RpcTableEntry* entry = get_rpc_table_entry16(table_index);
  const auto* rows = entry != nullptr ? reinterpret_cast<const RpcServiceRow*>(entry->app_values[RPC_APP_SERVICE_TABLE])
                                      : nullptr;
  if (rows == nullptr || *request == nullptr) return 0;
  // The row is picked by the function number wrapper_generator stored last, so the generator has
  // to run for a function before its wrapper is called, with no other generator call in between.
  const auto service = reinterpret_cast<ToolServiceFn>(rows[g_wrapper_function].words[0]);
  // A row without a service still counts as handled: the reply is null and the result is 1.
  void* answer = service != nullptr ? service(*request) : nullptr;
  *reply = answer;
  if (answer != nullptr) {
    // Both requests keep the number right after their header.
    const int32_t number = table_index >= 10 ? static_cast<ToolRequest*>(*request)->simple_func_num
                                             : static_cast<ToolReverseRequest*>(*request)->simple_func_num;
    // The number goes back with the product still in it, because the reply's marshalling finds the
    // product's routine and size from it.
    static_cast<ToolAnswerHead*>(answer)->simple_func_num = number;
  }
  // The request is not freed here but by the reply's closure, so an answer that points into the
  // request stays valid until that closure runs. Nulling the caller's pointer afterwards marks the
  // change of owner.
  if (*reply_free == nullptr) {
    auto* closure = static_cast<DataFreeClosure*>(getmem(sizeof(DataFreeClosure)));
    auto* pair = static_cast<FreePair*>(getmem(sizeof(FreePair)));
    *pair = {request_routine, *request};
    *closure = {release_request, pair};
    *reply_free = closure;
  }
  *request = nullptr;
  return 1;
}

// The service signature has no argument for the table index, so each index gets a function of its
// own through the template parameter.
template <int32_t Table>
int server_wrapper(void** request, DataFreeClosure request_free, void** reply, DataFreeClosure** reply_free) {
  return wrap(Table, as_proc(xdr_client_to_server_in16), request, request_free, reply, reply_free);
}

template <int32_t Table>
int client_wrapper(void** request, DataFreeClosure request_free, void** reply, DataFreeClosure** reply_free) {
  return wrap(Table, as_proc(xdr_server_to_client_in16), request, request_free, reply, reply_free);
}

template <int32_t Table, bool Server>
CommServiceFn wrapper_generator(int32_t function) {
  g_wrapper_function = function;
  return Server ? server_wrapper<Table> : client_wrapper<Table>;
}

constexpr ServiceGeneratorFn kServerGenerators[3] = {wrapper_generator<10, true>, wrapper_generator<11, true>,
                                                     wrapper_generator<12, true>};
// A client of product 2 offers no service for server-to-client calls, hence the null generator.
constexpr ServiceGeneratorFn kClientGenerators[3] = {wrapper_generator<0, false>, wrapper_generator<1, false>,
                                                     nullptr};

[[noreturn]] void unknown_product() {
  printf("unknown product number. invoking crash\n");
  fflush(stdout);
  zel_fatal_exit();
  // Keeps the [[noreturn]] promise should zel_fatal_exit come back.
  abort();
}

// ---- Calls ----

int32_t code_of(int32_t result) {
  // Folds the layer's status into the fewer tool codes: 2 and 4 both become RPC_TOOL_NO_SERVER,
  // and an unlisted status such as 8 becomes RPC_TOOL_INTERNAL.
  switch (result) {
    case 0:
      return 1;
    case 2:
    case 4:
      return RPC_TOOL_NO_SERVER;
    case 3:
    case 9:
      return RPC_TOOL_LAYER_DOWN;
    case 5:
    case 6:
      return RPC_TOOL_CANCELLED;
    case 1:
    case 7:
      // The peer did not take the call up.
      return RPC_TOOL_BUSY;
    case 10:
      return RPC_TOOL_PROTOCOL;
    default:
      return RPC_TOOL_INTERNAL;
  }
}

void fill_old_header(ToolCallHeader* header, int32_t product, uint32_t program) {
  snprintf(header->host, sizeof header->host, "%s", pm_get_local_host_name());
  header->callback_program = program;
  header->callback_version = 1;
  // The product goes in the upper half and 1 in the lower, so product 2 gives 0x20001.
  header->callback_word = static_cast<uint32_t>((product << 16) + 1);
  header->reserved = 0;
}

uint64_t steady_usec() {
  // A steady clock keeps the waits right when the system time is changed.
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace

// ---- Generic marshalling ----

int xdr_simple_func_num(XDR* xdrs, int32_t* number) { return xdr_enum(xdrs, number); }

int xdr_tool_call_header(XDR* xdrs, ToolCallHeader* header) {
  // The host name is an array inside the header; in free mode xdr_string would try to release it
  // as heap memory.
  if (xdrs->x_op == XDR_FREE) return TRUE;
  // Given a non-null pointer, xdr_string decodes into that place, so the name lands in the header
  // and nothing is allocated.
  char* host = header->host;
  if (!xdr_string(xdrs, &host, TOOL_HOST_CHARS)) return FALSE;
  header->host[TOOL_HOST_CHARS] = '\0';
  return xdr_u_int32_t(xdrs, &header->callback_program) && xdr_u_int32_t(xdrs, &header->callback_version) &&
         xdr_u_int32_t(xdrs, &header->callback_word) && xdr_u_int32_t(xdrs, &header->reserved);
}

// One routine encodes, decodes and frees a client's request. When freeing, the fixed fields are
// skipped because they own no memory, but the number stored in the record still selects the
// product routine that releases the data.
bool_t xdr_client_to_server_in16(XDR* xdrs, void** cell) {
  if (free_only(xdrs, cell)) return TRUE;
  ToolRequest* request = nullptr;
  bool made = false;
  if (!record_cell(xdrs, cell, &request, &made)) return FALSE;
  bool ok = true;
  if (xdrs->x_op != XDR_FREE) {
    ok = xdr_tool_call_header(xdrs, &request->header) && xdr_simple_func_num(xdrs, &request->simple_func_num) &&
         xdr_u_int(xdrs, &request->function);
  }
  // This has to follow the number: the product, and with it the routine and the buffer size, come
  // out of the value just decoded.
  ok = ok && product_data(xdrs, request->simple_func_num, static_cast<int32_t>(request->function), &request->data,
                          RPC_APP_C2S_IN, RPC_APP_REQUEST_SIZE);
  return finish<ToolRequest>(xdrs, cell, ok, made);
}

bool_t xdr_client_to_server_out16(XDR* xdrs, void** cell) {
  if (free_only(xdrs, cell)) return TRUE;
  ToolReply* reply = nullptr;
  bool made = false;
  if (!record_cell(xdrs, cell, &reply, &made)) return FALSE;
  bool ok = true;
  if (xdrs->x_op != XDR_FREE) ok = xdr_enum(xdrs, &reply->status) && xdr_simple_func_num(xdrs, &reply->simple_func_num);
  // A reply carries no separate function field, so the product part is taken off the number:
  // 0x10007 belongs to product 1 and leaves function 7.
  const int32_t function = reply->simple_func_num - (product_of(reply->simple_func_num) << 16);
  ok = ok && product_data(xdrs, reply->simple_func_num, function, &reply->data, RPC_APP_C2S_OUT, RPC_APP_S2C_SIZE);
  return finish<ToolReply>(xdrs, cell, ok, made);
}

bool_t xdr_server_to_client_in16(XDR* xdrs, void** cell) {
  if (free_only(xdrs, cell)) return TRUE;
  ToolReverseRequest* request = nullptr;
  bool made = false;
  if (!record_cell(xdrs, cell, &request, &made)) return FALSE;
  bool ok = true;
  if (xdrs->x_op != XDR_FREE) {
    ok = xdr_tool_call_header(xdrs, &request->header) && xdr_simple_func_num(xdrs, &request->simple_func_num);
  }
  PeerHandle sender = {-1, -1};
  // When the layer names no sender, the header's host, program and version are matched against the
  // known peers so that the service can tell who is calling. Without a match the sender stays
  // unset and decoding goes on.
  if (ok && xdrs->x_op == XDR_DECODE && (!get_decoded_sender(&sender) || sender.index < 0)) {
    // A version-1 server calling back names itself in the header.
    PeerChannelAddress address = {};
    if (make_inet_channel_address_by_name(&address, static_cast<int32_t>(request->header.callback_program),
                                          request->header.host)) {
      address.version = static_cast<int32_t>(request->header.callback_version);
      PeerHandle found = {-1, -1};
      if (get_peer_by_req_address(&address, &found)) set_decoded_sender(found.index, found.unique);
    }
  }
  const int32_t function = request->simple_func_num - (product_of(request->simple_func_num) << 16);
  ok = ok && product_data(xdrs, request->simple_func_num, function, &request->data, RPC_APP_S2C_IN, RPC_APP_S2C_SIZE);
  return finish<ToolReverseRequest>(xdrs, cell, ok, made);
}

bool_t xdr_server_to_client_out16(XDR* xdrs, void** cell) {
  if (free_only(xdrs, cell)) return TRUE;
  ToolReverseReply* reply = nullptr;
  bool made = false;
  if (!record_cell(xdrs, cell, &reply, &made)) return FALSE;
  bool ok = true;
  if (xdrs->x_op != XDR_FREE) ok = xdr_bool(xdrs, &reply->no_data) != 0;
  // With no_data set, the flag is all that travels, and neither number nor data may be read after
  // it.
  if (ok && !reply->no_data) {
    if (xdrs->x_op != XDR_FREE) ok = xdr_simple_func_num(xdrs, &reply->simple_func_num) != 0;
    const int32_t function = reply->simple_func_num - (product_of(reply->simple_func_num) << 16);
    ok = ok && product_data(xdrs, reply->simple_func_num, function, &reply->data, RPC_APP_S2C_OUT, RPC_APP_S2C_SIZE);
  } else if (xdrs->x_op == XDR_FREE) {
    // Without a decoded number the product's routine cannot be found, so a buffer that call_client
    // allocated beforehand is released directly.
    rlsmem_and_null(&reply->data);
  }
  return finish<ToolReverseReply>(xdrs, cell, ok, made);
}

// The function argument is unused in these four: one routine serves every function, since the
// record itself carries the number.
xdrproc_t xdr_client_to_server_in16top(int32_t) { return as_proc(xdr_client_to_server_in16); }
xdrproc_t xdr_client_to_server_out16top(int32_t) { return as_proc(xdr_client_to_server_out16); }
xdrproc_t xdr_server_to_client_in16top(int32_t) { return as_proc(xdr_server_to_client_in16); }
xdrproc_t xdr_server_to_client_out16top(int32_t) { return as_proc(xdr_server_to_client_out16); }

// No signal is blocked on this system: the bracket is the plain call.
int xdr_int_nointr(XDR* xdrs, int* value) { return xdr_int(xdrs, value); }

// ---- Time-out and codes ----

timeval get_rpc_timeout() {
  // The environment is read on the first call; a later change of RPC_TIMEOUT counts only after
  // rpc_timeout_reset.
  if (g_timeout_read) return g_timeout;
  g_timeout_read = true;
  const char* text = getenv("RPC_TIMEOUT");
  if (text == nullptr || *text == '\0') return g_timeout;
  char* end = nullptr;
  const long seconds = strtol(text, &end, 10);
  // Only a positive decimal number counts; libtirpc keeps time-outs as int
  // milliseconds, hence the clamp.
  if (end == nullptr || *end != '\0' || seconds <= 0) return g_timeout;
  // A value of 5000000 becomes 1000000 seconds, which is 1000000000 milliseconds and still fits an
  // int.
  g_timeout = {seconds > kLongestTimeout ? kLongestTimeout : seconds, 0};
  g_timeout_fixed = true;
  return g_timeout;
}

int32_t set_rpc_timeout(int32_t seconds) {
  // Reading through get_rpc_timeout makes sure that RPC_TIMEOUT has been looked at, since a valid
  // value there wins over this call. Zero and negative seconds change nothing, and the old value
  // is returned either way.
  const auto old = static_cast<int32_t>(get_rpc_timeout().tv_sec);
  if (!g_timeout_fixed && seconds > 0) g_timeout.tv_sec = seconds > kLongestTimeout ? kLongestTimeout : seconds;
  return old;
}

void rpc_timeout_reset() {
  g_timeout = {kDefaultTimeout, 0};
  g_timeout_read = false;
  g_timeout_fixed = false;
}

int32_t get_rpc_tool_status() { return g_tool_status; }
void set_rpc_tool_status(int32_t code) { g_tool_status = code; }
int32_t get_call_client_status() { return g_client_status; }
void set_call_client_status(int32_t code) { g_client_status = code; }
void set_reverse_call_target(PeerHandle peer, int32_t product) {
  if (product >= 0 && product <= 2) g_reverse_targets[product] = peer;
}
int get_reverse_call_target(PeerHandle* out, int32_t product) {
  if (out == nullptr || product < 0 || product > 2) return 0;
  *out = g_reverse_targets[product];
  return 1;
}
void set_prod_client_active(int flag) { g_prod_active = flag; }
int get_prod_client_active() { return g_prod_active; }

// ---- call_server and call_client ----

int call_server(int32_t product, int32_t program, int32_t function, ToolRequest* request, ToolReply* reply,
                int allocate) {
  g_tool_status = 1;
  // Function -1 is answered as a success without looking up a server or sending anything.
  if (function == -1) return 1;
  if (product < 0 || product > 2) unknown_product();
  const int32_t type = product + 10;
  RpcTableEntry* entry = get_rpc_table_entry16(product);
  int32_t slot = -1;
  if (program == RPC_DEFAULT_SERVER_PROGID) {
    slot = entry->default_server;
  } else {
    for (int32_t i = 0; i < RPC_SERVER_SPECS && slot < 0; ++i) {
      // Free entries hold 0, so program 0 must not match one of them.
      if (entry->servers[i].rpcnum == program && program != 0) slot = i;
    }
  }
  // The number is checked again because the default slot may be unset or its entry free.
  if (slot < 0 || slot >= RPC_SERVER_SPECS || entry->servers[slot].rpcnum == 0) {
    g_tool_status = RPC_TOOL_NO_SERVER;
    return 0;
  }
  ToolRequest* made = nullptr;
  if (request == nullptr) {
    made = static_cast<ToolRequest*>(getmem(sizeof(ToolRequest)));
    // A request made here starts with the bare function as its number; a caller's request brings
    // its own.
    made->simple_func_num = function;
    request = made;
  }
  request->function = static_cast<uint32_t>(function);
  // This changes the caller's record: 7 for product 1 becomes 0x10007. Sending the same record
  // again would add the product twice, so it has to be taken off first.
  request->simple_func_num += product << 16;
  request->header = {};
  if (reply != nullptr && allocate) {
    *reply = {};
    // The buffer belongs to the caller, even when the call fails.
    const auto size = static_cast<int32_t>(entry->app_values[RPC_APP_S2C_SIZE]);
    if (size > 0) reply->data = getmem(size);
  }
  PeerHandle peer = get_server_peer_handle(product, slot);
  int32_t version = 0;
  if (!get_peer_comm_version(peer, &version)) {
    // Product 0 gives up when the version is unknown. For the others the server is added again and
    // the version asked once more, with `peer` now holding the new handle.
    if (product == 0 || !readd_rpc_server(product, slot, &peer) || !get_peer_comm_version(peer, &version)) {
      if (made != nullptr) rlsmem(made);
      return 0;
    }
  }
  // Other channel types wait up to 100000 seconds; an RPC peer gets the configured time-out
  // instead.
  timeval timeout = {100000, 0};
  int32_t comm_type = 0;
  if (!get_peer_comm_type(peer, &comm_type)) {
    dbg_err_crash("call_server", "call_server: get_peer_comm_type failed");
  } else if (comm_type == COMM_TYPE_RPC) {
    timeout = get_rpc_timeout();
  }
  if (version == COMM_VERSION_OLD) {
    // An old-protocol server is told in the header which program to call back, so the client
    // registers a transient one before the first such call. It is kept in the entry and used again
    // by later calls.
    if (entry->callback_program == 0 && comm_type == COMM_TYPE_RPC) {
      const int32_t number = register_ver_1_rpc(product, RPC_TRANSIENT_ASK, 0, peer_dispatch_v1_client);
      if (number == -1) {
        if (made != nullptr) rlsmem(made);
        return 0;
      }
      entry->callback_program = number;
    }
    fill_old_header(&request->header, product, static_cast<uint32_t>(entry->callback_program));
  }
  void* request_cell = request;
  void* reply_cell = reply;
  bool readded = false;
  int32_t busy = 0;
  const uint64_t started = steady_usec();
  // Widened before multiplying: the longest time-out of 1000000 seconds is 10^12 microseconds, too
  // large for 32 bits.
  const uint64_t limit = static_cast<uint64_t>(timeout.tv_sec) * 1000000u;
  int result = 0;
  for (;;) {
    int32_t status = 0;
    if (product == 0 && function == 3) {
      comm_call_no_callback(peer, type, function, 0, &request_cell, &reply_cell, static_cast<int32_t>(timeout.tv_sec),
                            static_cast<int32_t>(timeout.tv_usec), &status);
      // After a successful function 3 of product 0 the peer is invalidated, so its handle must not
      // be used again.
      if (status == 0) invalidate_peer(peer);
    } else {
      comm_call_with_callback(peer, type, function, 0, &request_cell, &reply_cell,
                              static_cast<int32_t>(timeout.tv_sec), static_cast<int32_t>(timeout.tv_usec), &status);
    }
    if (status == 0) {
      g_tool_status = 1;
      result = 1;
      break;
    }
    if (status == 2 && product != 0 && !readded) {
      // Set before the attempt, so one call adds a dead server again at most once. If that fails,
      // status 2 falls through to code_of and ends as RPC_TOOL_NO_SERVER.
      readded = true;
      trace("call_server", "Re-adding peer for dead server");
      if (readd_rpc_server(product, slot, &peer)) continue;
    }
    // A busy server is asked again: product 0 at once but never past the
    // call time-out, product 2 a second apart a fixed number of times.
    if (status == 1 && product == 0 && steady_usec() - started < limit) continue;
    // With kBusyRepeats at 5 a busy server is asked six times in all, with five seconds of sleep
    // between them, before RPC_TOOL_BUSY is reported.
    if (status == 1 && product == 2 && busy < kBusyRepeats) {
      ++busy;
      sleep_usec(1000000);
      continue;
    }
    g_tool_status = code_of(status);
    break;
  }
  if (made != nullptr) rlsmem(made);
  return result;
}

int call_client(int32_t product, int32_t function, ToolReverseRequest* request, ToolReverseReply* reply,
                int allocate) {
  // The early returns below leave this at 0, which also stops the loop in prod_client, as that
  // repeats only on status 1.
  g_client_status = 0;
  if (product < 0 || product > 2) unknown_product();
  RpcTableEntry* entry = get_rpc_table_entry16(product);
  if (reply != nullptr) {
    if (allocate) {
      *reply = {};
      const auto size = static_cast<int32_t>(entry->app_values[RPC_APP_REPLY_SIZE]);
      if (size > 0) reply->data = getmem(size);
    } else {
      reply->no_data = 0;
    }
  }
  request->header = {};
  request->header.callback_program = static_cast<uint32_t>(entry->own_program);
  request->simple_func_num += product << 16;
  PeerHandle peer = {-1, -1};
  // A reverse call goes to the client being served. Without one, the stored target is used only
  // while prod_client has set g_prod_active.
  if (!get_handle_to_last_caller(&peer)) {
    if (!g_prod_active) return 0;
    peer = g_reverse_targets[product];
  }
  int32_t version = 0;
  if (!get_peer_comm_version(peer, &version)) return 0;
  if (version == COMM_VERSION_OLD) fill_old_header(&request->header, product, request->header.callback_program);
  const timeval timeout = get_rpc_timeout();
  void* request_cell = request;
  void* reply_cell = reply;
  int32_t status = 0;
  if (product == 0 && function == 3) {
    comm_call_no_callback(peer, product, function, 0, &request_cell, &reply_cell, static_cast<int32_t>(timeout.tv_sec),
                          static_cast<int32_t>(timeout.tv_usec), &status);
    if (status == 0) invalidate_peer(peer);
  } else {
    comm_call_with_callback(peer, product, function, 0, &request_cell, &reply_cell,
                            static_cast<int32_t>(timeout.tv_sec), static_cast<int32_t>(timeout.tv_usec), &status);
  }
  // Kept unmapped, unlike in call_server, because prod_client looks for the layer's busy status 1.
  g_client_status = status;
  return status == 0 ? 1 : 0;
}

namespace {

struct PendingReverse {
  // The arguments of a reverse call waiting to be sent: prod_client fills them in and
  // make_reversed_call uses them. The records are borrowed and must stay alive until then.
  int32_t product;
  int32_t function;
  ToolReverseRequest* request;
  ToolReverseReply* reply;
  int allocate;
  int done;
};
PendingReverse g_pending = {};

bool within(uint64_t started, const timeval& limit) {
  // Only whole seconds count; the microseconds of the limit are ignored.
  return steady_usec() - started < static_cast<uint64_t>(limit.tv_sec) * 1000000u;
}

}  // namespace

// Calls a client from the server side in one of two ways. A current caller or a newer client is
// called directly, again and again while it is busy and time is left. An old-protocol target is
// not called from here: the arguments are parked, a session is requested, and the call goes out
// when make_reversed_call runs during the wait.
int prod_client(int32_t product, int32_t function, ToolReverseRequest* request, ToolReverseReply* reply,
                int allocate) {
  if (product < 0 || product > 2) unknown_product();
  PeerHandle caller = {-1, -1};
  const bool have_caller = get_handle_to_last_caller(&caller) != 0;
  int32_t version = -1;
  if (!have_caller && !get_peer_comm_version(g_reverse_targets[product], &version)) return 0;
  const timeval limit = get_rpc_timeout();
  const uint64_t started = steady_usec();
  if (have_caller || version != COMM_VERSION_OLD) {
    g_prod_active = 1;
    int result = call_client(product, function, request, reply, allocate);
    while (g_client_status == 1 && within(started, limit)) {
      // Requests are served between the tries, so a client that is itself waiting for this server
      // can be answered and become free.
      comm_serve_requests(5, 0, 5, 0);
      request->simple_func_num -= product << 16;  // call_client adds it again
      result = call_client(product, function, request, reply, allocate);
    }
    g_prod_active = 0;
    return result;
  }
  // Filled before the session is requested, so that make_reversed_call finds the arguments
  // whenever it runs.
  g_pending = {product, function, request, reply, allocate, 0};
  if (prod_peer(g_reverse_targets[product]) != COM_SES_SUCCESS) return 0;
  if (!fake_session_request()) return 0;
  while (!g_pending.done && within(started, limit)) comm_serve_requests(5, 0, 200000, 0);
  // The 1 says that the parked call was started; its outcome is in get_call_client_status.
  return g_pending.done ? 1 : 0;
}

int make_reversed_call() {
  // Set before the call, so a failed call ends the wait in prod_client as well.
  g_pending.done = 1;
  if (g_pending.request == nullptr) return 0;
  return call_client(g_pending.product, g_pending.function, g_pending.request, g_pending.reply, g_pending.allocate);
}

int send_peer_exit(PeerHandle peer) {
  void* request = nullptr;
  void* reply = nullptr;
  int32_t status = 0;
  comm_call_no_callback(peer, PEER_EXIT_PROGRAM, PEER_EXIT_FUNCTION, PEER_EXIT_VERSION, &request, &reply, 200, 0,
                        &status);
  // The peer is dropped whether or not it answered.
  invalidate_peer(peer);
  return status == 0 ? 1 : 0;
}

// ---- Set-up ----

int setup_serverside_rpc(int32_t product, const intptr_t* values, int32_t program, int32_t comm_kind) {
  if (product < 0 || product > 2) unknown_product();
  const int32_t comm_type = comm_kind_to_type(comm_kind);
  // The wanted address has to be in place before comm_layer_initialize runs below.
  // RPC_TRANSIENT_ASK skips this step, as there is no fixed number to announce yet.
  if (comm_type == COMM_TYPE_RPC && program != RPC_TRANSIENT_ASK) {
    PeerChannelAddress address = {};
    make_inet_channel_address(&address, program, nullptr);
    if (mm_in_use()) {
      if (!comm_layer_initialized()) mm_set_mm_address(0, &address);
    } else {
      // A version 2 mapping that no server answers for is removed before this program takes the
      // number.
      if (rpc_server_is_stale(product, program, 2, 0)) pm_unset_mapping(program, 2);
      mm_set_own_address(0, &address);
    }
  }
  if (!comm_layer_initialize(0)) return RPC_TOOL_SETUP_FAILED;
  int32_t number = program;
  int32_t port = 0;
  if (comm_type == COMM_TYPE_RPC) {
    PeerChannelAddress address = {};
    // The number is read back from the layer, since the one passed in may only have asked for a
    // transient number.
    mm_in_use() ? mm_get_mm_address(&address) : mm_get_own_address(&address);
    number = address.program;
    port = rpc_get_local_port(number, 2);
  }
  // Both directions need the values: for product 2 the marshalling reads entry 2, while the server
  // wrapper reads its service table from entry 12. `values` must hold RPC_APP_VALUES items.
  for (const int32_t index : {product, product + 10}) {
    RpcTableEntry* entry = get_rpc_table_entry16(index);
    memcpy(entry->app_values, values, sizeof entry->app_values);
    entry->comm_type = comm_type;
    entry->marker = RPC_TABLE_MARKER;
  }
  if (comm_type == COMM_TYPE_RPC) {
    // An existing version 1 mapping is taken away first so that the number can be registered anew.
    if (rpc_get_local_port(number, 1) != 0) svc_unregister(static_cast<u_long>(number), 1);
    const int32_t registered = register_ver_1_rpc(product, number, port, peer_dispatch_v1_server);
    if (registered == -1) return RPC_TOOL_SETUP_FAILED;
    number = registered;
  }
  get_rpc_table_entry16(product)->own_program = number;
  get_rpc_table_entry16(product + 10)->own_program = number;
  initialize_comm_app_interface(product + 10, xdr_client_to_server_in16top, xdr_client_to_server_out16top,
                                kServerGenerators[product]);
  // A server only sends calls of this type, so it gets marshalling but no service generator.
  initialize_comm_app_interface(product, xdr_server_to_client_in16top, xdr_server_to_client_out16top, nullptr);
  return 1;
}

int setup_clientside_rpc(int32_t product, const intptr_t* values) {
  if (product < 0 || product > 2) unknown_product();
  if (!comm_layer_initialize(0)) {
    fprintf(stderr, "ERROR: could not initialize commn layer \n");
    return 0;
  }
  RpcTableEntry* entry = get_rpc_table_entry16(product);
  memcpy(entry->app_values, values, sizeof entry->app_values);
  entry->marker = RPC_TABLE_MARKER;
  entry->server_count = 0;
  PeerChannelAddress address = {};
  mm_get_mm_address(&address);
  // Without the mm layer in use there is no program to name, and 0 is stored.
  entry->own_program = mm_in_use() ? address.program : 0;
  // The mirror image of the server's set-up: here the product's own type gets the service
  // generator and the product plus 10 only marshalling.
  initialize_comm_app_interface(product, xdr_server_to_client_in16top, xdr_server_to_client_out16top,
                                kClientGenerators[product]);
  initialize_comm_app_interface(product + 10, xdr_client_to_server_in16top, xdr_client_to_server_out16top, nullptr);
  // Product 0 counts its six asynchronous slots from the start; the other products begin with
  // none.
  if (product == 0) entry->server_count = RPC_ASYNC_SLOTS;
  return 1;
}

// ---- Waiting for requests ----

int comm_serve_requests(int32_t wait_seconds, int32_t wait_usec, int32_t service_seconds, int32_t service_usec) {
  // Within a session nothing is waited for or served, and 0 says so. Otherwise the result is 1,
  // even when the wait ran out without a request.
  if (in_session()) return 0;
  if (mm_in_use()) {
    const uint64_t wait = static_cast<uint64_t>(wait_seconds > 0 ? wait_seconds : 0) * 1000000u +
                          static_cast<uint64_t>(wait_usec > 0 ? wait_usec : 0);
    const uint64_t end = steady_usec() + wait;
    uint64_t remaining = wait;
    // The interval left by an earlier call may be longer than this wait, so it is cut to 10
    // milliseconds below the wait, or to 0 for a short one.
    if (wait < g_poll_interval_usec) g_poll_interval_usec = wait > 10000 ? wait - 10000 : 0;
    bool found = false;
    for (;;) {
      RequestList* list = nullptr;
      int answer = pcm_get_all_request_messages(&list);
      if (list != nullptr) {
        answer = list->count;
      } else if (mm_get_mode() == MM_MODE_MODULE_ADOPT) {
        answer = check_rpc_fds();
      } else {
        answer = 0;
      }
      if (answer != 0) {
        found = true;
        break;
      }
      // Tested after the poll, so a wait of 0 still looks once for requests.
      if (remaining == 0) break;
      uint64_t sleep = 0;
      if (wait >= 10000) {
        // Each idle round sleeps 10 milliseconds longer: 10, 20, 30 and so on, up to 990, where
        // the interval stays. The last sleep is cut to the time left.
        const uint64_t next = g_poll_interval_usec + 10000;
        if (next < remaining) {
          if (next < 1000000) g_poll_interval_usec = next;
          sleep = g_poll_interval_usec;
        } else {
          sleep = remaining;
        }
      } else {
        g_poll_interval_usec = sleep = wait;
      }
      sleep_usec(sleep);
      const uint64_t now = steady_usec();
      // The values are unsigned, so subtracting after the end has passed would wrap to a huge
      // wait.
      remaining = now >= end ? 0 : end - now;
    }
    if (!found) return 1;
  }
  // Traffic brings the polling back to its shortest interval.
  g_poll_interval_usec = 0;
  comm_service_a_call(service_seconds, service_usec);
  return 1;
}

void rpc_request_exit(int flag) { g_exit_requested = flag; }
int rpc_exit_requested() { return g_exit_requested; }

void rpc_tools_service_loop() {
  while (comm_active()) {
    // Each round waits up to 20 seconds for a request. The exit flag is looked at only between
    // rounds, so a running service finishes before the process ends.
    comm_serve_requests(20, 0, 200000, 0);
    if (g_exit_requested) zel_exit(0);
  }
}
