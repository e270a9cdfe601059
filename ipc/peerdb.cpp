// The peer table with its handles and accessors, the liveness checks of
// peers through their message modules, and the launch of this process's
// own message module.
#include "ipc/peerdb.h"

#include <netinet/in.h>

#include <cstdio>
#include <cstring>

#include "files/exec.h"
#include "files/hostname.h"
#include "files/portmap.h"
#include "files/winreg.h"
#include "foundation/diag.h"
#include "foundation/ptime.h"
#include "foundation/strlist.h"
#include "ipc/commlayer.h"
#include "ipc/mmclient.h"
#include "ipc/rpctable.h"
#include "ipc/sessmsg.h"
#include "ipc/sessstack.h"
#include "ipc/transport.h"
#include "ipc/xdrstream.h"
#include "platform/base.h"

namespace {

// A free entry is one with in_use 0. Pointers into the table stay valid as memory, but their entry
// may be emptied or given to another peer, so outside code holds a handle of index and unique
// number instead.
PeerDbEntry g_peers[PEER_TABLE_SIZE];
// Where add_peer starts looking for a free entry: the one after the last it filled.
int32_t g_free_cursor = 0;
// Where the next collection starts, so that one cut short by its time budget does not check the
// same entries again.
int32_t g_gc_cursor = 0;
int32_t g_add_calls = 0;
bool g_unique_started = false;
int32_t g_unique = 0;
// An index of -1 means that no sender has been noted.
PeerHandle g_decoded_sender = {-1, -1};
int32_t g_incarnation = 0;
// In seconds. It bounds both the repeated probing and the wait for an old port mapping in
// launch_msg_module, each counted separately.
int32_t g_launch_wait = 150;
// The last program number reserved by this process; 0 until the first reservation.
int32_t g_last_progid = 0;

// Applies only once a usable entry has been found; until then a collection goes on through the
// whole table.
constexpr int32_t kGcBudgetSeconds = 30;
// With the pause below, session_initialize sleeps for up to 20 * 250 ms = 5 s in all, besides the
// time its connection attempts take.
constexpr int kInitTries = 20;
constexpr DWORD kInitPauseMs = 250;
constexpr int32_t kGcEvery = 5;

void log(const char* caller, const char* text) { zel_log_disabled(0, 0, caller, "%s", text); }

// The live entry a handle names, or NULL.
PeerDbEntry* entry_of(PeerHandle peer) {
  if (peer.index < 0 || peer.index >= PEER_TABLE_SIZE) return nullptr;
  PeerDbEntry* entry = &g_peers[peer.index];
  // The unique number catches stale handles: when an entry has been reused, the index still fits
  // but the number differs.
  if (!entry->in_use || entry->handle.unique != peer.unique) return nullptr;
  return entry;
}

// Starts at the process id and goes up by one for each peer added. It is not restarted by
// reset_all_peers.
int32_t next_unique() {
  if (!g_unique_started) {
    g_unique = static_cast<int32_t>(GetCurrentProcessId());
    g_unique_started = true;
  }
  return g_unique++;
}

bool has_module(int32_t peer_type) { return peer_type == PEER_PRODUCT0_MM || peer_type == PEER_PRODUCT_MM; }

void destroy_channel_client(CommChannel* channel) {
  // Clearing the pointer marks the channel as unconnected, which is what makes verify_peer and
  // get_peer_out_channel create a new client when they next need one.
  destroy_client(channel->client);
  channel->client = nullptr;
}

void set_not_found(PeerHandle* out) {
  if (out != nullptr) *out = {-1, -1};
}

int32_t now_seconds() {
  ZelTimeval now = {};
  zel_gettimeofday(&now);
  return now.tv_sec;
}

// Removes the placeholder of a module that never registered itself.
void drop_placeholder(int32_t program, int32_t version) {
  // The port is checked first so that the mapping of a module that has already registered its real
  // port is left alone.
  if (rpc_get_local_port(program, version) == PEER_PLACEHOLDER_PORT) pm_unset_mapping(program, version);
}

void launch_refused(const char* text) {
  fprintf(stderr, "%s", text);
  set_comm_active(0);
}

void shutdown_at_exit(int) { comm_layer_shutdown(); }

// Waits until no port is mapped for the program here, doubling the pause
// from 10 ms up to 10 s; false when the time ran out.
bool wait_until_unmapped(int32_t program, int32_t version) {
  const DWORD start = GetTickCount();
  DWORD pause = 10;
  for (;;) {
    if (rpc_get_local_port(program, version) == 0) return true;
    // Unsigned subtraction gives the right elapsed time even when the tick count wraps. The port
    // is looked up before the time is checked, so a wait of 0 still makes one attempt. A pause is
    // not shortened to the time left, so the total can overrun by up to one pause.
    if (GetTickCount() - start >= static_cast<DWORD>(g_launch_wait) * 1000u) return false;
    Sleep(pause);
    pause = pause * 2 > 10000 ? 10000 : pause * 2;
  }
}

}  // namespace

// ---- Add, find, remove ----

int add_peer(const char* name, int32_t comm_type, int32_t comm_version, int32_t product,
             int32_t rpcnum, const PeerChannelAddress* mm_address, int32_t peer_type,
             PeerHandle* out) {
  if (out == nullptr) return 0;
  PeerChannelAddress address = mm_address != nullptr ? *mm_address : PeerChannelAddress{};
  // A session-protocol peer with a message module is not entered twice: if its address is known
  // and the module still answers as expected, the existing handle is returned and the name,
  // product and other arguments are ignored. If verification fails, a new entry is made below.
  if (comm_type == COMM_TYPE_RPC && comm_version != COMM_VERSION_OLD && has_module(peer_type)) {
    PeerHandle found = {};
    if (get_peer_by_mm_address(&address, &found) && verify_peer(found, 0)) {
      *out = found;
      return 1;
    }
  }
  // From here on, a failure leaves the handle {-1, -1}.
  set_not_found(out);
  // The first call collects, then every fifth one: counter values 0, 5, 10. A collection calls the
  // peers' message modules, so an add can take long.
  if (g_add_calls++ % kGcEvery == 0) peerdb_garbage_collect();
  int32_t slot = -1;
  for (int32_t step = 0, i = g_free_cursor; step < PEER_TABLE_SIZE; ++step, i = (i + 1) % PEER_TABLE_SIZE) {
    if (!g_peers[i].in_use) {
      slot = i;
      break;
    }
  }
  // The table is full, so a collection is forced. It may evict a peer that is alive, as long as
  // that peer is not on the session stack.
  if (slot < 0) slot = peerdb_garbage_collect();
  if (slot < 0) return 0;
  PeerDbEntry* entry = &g_peers[slot];
  memset(entry, 0, sizeof *entry);
  entry->in_use = 1;
  if (name != nullptr) {
    char bounded[PEER_NAME_UNITS];
    // Cuts the name to the buffer and terminates it before the conversion to wide characters.
    snprintf(bounded, sizeof bounded, "%s", name);
    zel_strtows_bounded(bounded, PEER_NAME_UNITS, entry->name);
  }
  entry->comm_type = comm_type;
  entry->comm_version = comm_version;
  entry->product = product;
  entry->rpcnum = rpcnum;
  entry->mm_address = address;
  entry->peer_type = peer_type;
  // A fresh number in a reused entry is what makes handles to its former peer fail in entry_of.
  entry->handle = {slot, next_unique()};
  entry->mm_addr_initialized = 1;
  g_free_cursor = (slot + 1) % PEER_TABLE_SIZE;
  *out = entry->handle;
  return 1;
}

int add_peer_by_mm_address(const char* name, const PeerChannelAddress* mm_address, PeerHandle* out) {
  // Product and rpcnum are entered as -1, since the caller gives only a name and an address.
  return add_peer(name, COMM_TYPE_RPC, COMM_VERSION_SESSION, -1, -1, mm_address, PEER_PRODUCT0_MM, out);
}

int get_peer_by_mm_address(const PeerChannelAddress* mm_address, PeerHandle* out) {
  set_not_found(out);
  if (mm_address == nullptr) return 0;
  for (PeerDbEntry& entry : g_peers) {
    if (!entry.in_use || !peer_addresses_equal(&entry.mm_address, mm_address)) continue;
    // Without an open client the address match is enough and nothing is asked. With one, the
    // module must answer before the peer is returned, so this lookup may block for the stubs'
    // time-out.
    if (entry.mm_channel.client == nullptr) {
      if (out != nullptr) *out = entry.handle;
      return 1;
    }
    MmRequest request = {};
    request.type = SM_TYPE_ARE_YOU_ALIVE;
    const MmResponse* response = mm_are_you_alive_1(&request, entry.mm_channel.client);
    if (response != nullptr && response->type > 0 && response->type != SM_TYPE_ERROR) {
      if (out != nullptr) *out = entry.handle;
      return 1;
    }
    // The module did not answer properly, so the entry goes. The search continues because another
    // entry may hold the same address.
    invalidate_peer(entry.handle);
  }
  return 0;
}

// A plain table search: unlike the lookup by message-module address, it calls nobody and removes
// nothing.
int get_peer_by_req_address(const PeerChannelAddress* request_address, PeerHandle* out) {
  set_not_found(out);
  if (request_address == nullptr) return 0;
  for (const PeerDbEntry& entry : g_peers) {
    if (entry.in_use && peer_addresses_equal(&entry.out_request_address, request_address)) {
      if (out != nullptr) *out = entry.handle;
      return 1;
    }
  }
  return 0;
}

int find_async_peer(PeerHandle* out) {
  set_not_found(out);
  for (const PeerDbEntry& entry : g_peers) {
    if (entry.in_use && entry.peer_type == PEER_ASYNC) {
      if (out != nullptr) *out = entry.handle;
      return 1;
    }
  }
  return 0;
}

int next_peer(int32_t index, int32_t, PeerHandle* out) {
  // To walk the table, start with a negative index and then pass the index of the handle just
  // returned: after index 4 the search resumes at 5. The second parameter is not used.
  for (int32_t i = index < 0 ? 0 : index + 1; i < PEER_TABLE_SIZE; ++i) {
    if (g_peers[i].in_use) {
      if (out != nullptr) *out = g_peers[i].handle;
      return 1;
    }
  }
  set_not_found(out);
  return 0;
}

int peer_addresses_equal(const PeerChannelAddress* a, const PeerChannelAddress* b) {
  if (a == nullptr || b == nullptr) return 0;
  // All fields count whatever the kind, so two addresses of a kind that uses no program or host
  // are equal only if those fields match as well. Clear addresses before filling them.
  return a->reserved == b->reserved && a->kind == b->kind && a->program == b->program &&
                 a->version == b->version && memcmp(a->host, b->host, 4) == 0
             ? 1
             : 0;
}

// Releases what the entry's comm type uses, then empties the entry. Copies of its channels handed
// out earlier still point to the destroyed clients and must not be used afterwards.
int invalidate_peer(PeerHandle peer) {
  PeerDbEntry* entry = entry_of(peer);
  if (entry == nullptr) return 0;
  switch (entry->comm_type) {
    case COMM_TYPE_RPC:
      destroy_channel_client(&entry->out_channel);
      destroy_channel_client(&entry->mm_channel);
      break;
    case COMM_TYPE_PIPES: {
      PipeChannel& pipes = entry->out_channel.pipes;
      if (pipes.read_again != nullptr) CloseHandle(pipes.read);
      if (pipes.write_again != nullptr) CloseHandle(pipes.write);
      xdrpkt_release(&pipes.in);
      xdrpkt_release(&pipes.out);
      break;
    }
    case 0:
      break;
    default:
      // An unknown type is only logged; the entry is still emptied below, so the slot becomes
      // free.
      zel_log_disabled(0, 0, "invalidate_peer", "Unrecognized comm type %d", entry->comm_type);
  }
  // Zeroing clears in_use and the unique number together, so every handle to this peer stops
  // matching at once.
  memset(entry, 0, sizeof *entry);
  return 1;
}

int reset_all_peers() {
  int all = 1;
  for (PeerDbEntry& entry : g_peers) {
    if (entry.in_use && !invalidate_peer(entry.handle)) all = 0;
  }
  g_free_cursor = 0;
  // The unique numbers keep growing: a handle from before the reset must
  // not match a new peer in the same entry.
  return all;
}

// Finds an entry that add_peer can fill and returns its index, or -1. The first pass drops peers
// that fail verification; only if it yields nothing does the second pass evict a peer that passed.
int32_t peerdb_garbage_collect() {
  const int32_t started = now_seconds();
  int32_t candidate = -1;
  int32_t visited = 0;
  int32_t i = g_gc_cursor;
  for (; visited < PEER_TABLE_SIZE; ++visited, i = (i + 1) % PEER_TABLE_SIZE) {
    // The time is checked only with a candidate in hand: giving up earlier could send the caller
    // into eviction although a dead peer was still to be found.
    if (candidate >= 0 && now_seconds() - started >= kGcBudgetSeconds) break;
    PeerDbEntry& entry = g_peers[i];
    if (!entry.in_use) {
      // The walk does not stop at the first free entry, because its other purpose is to clear out
      // dead peers. The last candidate found is the one returned.
      candidate = i;
    } else if (!verify_peer(entry.handle, 0)) {
      // verify_peer drops a dead peer itself; one it kept is dropped here.
      if (entry.in_use && !invalidate_peer(entry.handle)) {
        zel_log_disabled(0, 0, "peerdb_garbage_collect", "error invalidating peer at entry %d\n", i);
      }
      candidate = i;
    }
  }
  g_gc_cursor = i % PEER_TABLE_SIZE;
  if (candidate >= 0) return candidate;
  // Old-protocol peers are evicted before session peers. Only RPC peers qualify, and those on the
  // session stack are spared because a call in progress refers to them by handle.
  for (int32_t version : {COMM_VERSION_OLD, COMM_VERSION_SESSION}) {
    for (int32_t step = 0; step < PEER_TABLE_SIZE; ++step) {
      const int32_t at = (g_gc_cursor + step) % PEER_TABLE_SIZE;
      PeerDbEntry& entry = g_peers[at];
      if (!entry.in_use || entry.comm_type != COMM_TYPE_RPC || entry.comm_version != version) continue;
      if (peer_on_session_stack(entry.handle)) continue;
      invalidate_peer(entry.handle);
      // The next collection starts behind the evicted entry, so evictions move round the table
      // instead of hitting the same place.
      g_gc_cursor = (at + 1) % PEER_TABLE_SIZE;
      return at;
    }
  }
  return -1;
}

// Returns 1 if the peer may be used. The peer's module is asked for its incarnation number, which
// tells a restarted module from the one known before. With adopt set, a silent peer is kept,
// though still reported as 0, and a new number is accepted.
int verify_peer(PeerHandle peer, int adopt) {
  PeerDbEntry* entry = entry_of(peer);
  if (entry == nullptr) return 0;
  // Peers without a message module cannot be asked, so they count as alive.
  if (!has_module(entry->peer_type)) return 1;
  if (!entry->mm_addr_initialized) return 0;
  if (entry->mm_channel.client == nullptr) {
    entry->mm_channel.client =
        rpc_client_for_address(entry->mm_address.host, entry->mm_address.program, entry->mm_address.version);
    // Failing to create a client returns 0 but keeps the entry, so a caller that wants it gone
    // must invalidate it, as peerdb_garbage_collect does.
    if (entry->mm_channel.client == nullptr) return 0;
  }
  const int32_t number = check_alive(peer);
  // The entry is looked up again by handle, so that a peer dropped during the check is noticed
  // instead of being used through the old pointer.
  entry = entry_of(peer);
  if (entry == nullptr) return 0;
  if (number == 0) {
    if (!adopt) invalidate_peer(peer);
    return 0;
  }
  // A stored 0 or 1 stands for a number not yet learned, so any answer is taken. Example: 0 stored
  // and 500 answered stores 500; a later answer of 700 drops the peer, unless adopt is set, when
  // 700 is stored.
  if (entry->incarnation == 0 || entry->incarnation == 1 || entry->incarnation == number) {
    entry->incarnation = number;
    return 1;
  }
  if (adopt) {
    entry->incarnation = number;
    return 1;
  }
  invalidate_peer(peer);
  return 0;
}

// ---- Accessors ----

#define ZEL_PEER_GET(function, type, field)            \
  int function(PeerHandle peer, type* out) {           \
    PeerDbEntry* entry = entry_of(peer);               \
    if (entry == nullptr || out == nullptr) return 0;  \
    *out = entry->field;                               \
    return 1;                                          \
  }
// The setters assign and do nothing else: a client replaced by a new channel is not destroyed, so
// its owner has to deal with it.
#define ZEL_PEER_SET(function, type, field)            \
  int function(PeerHandle peer, const type* value) {   \
    PeerDbEntry* entry = entry_of(peer);               \
    if (entry == nullptr || value == nullptr) return 0; \
    entry->field = *value;                             \
    return 1;                                          \
  }
// On a stale handle or a null pointer these return 0 and leave the output untouched. A channel is
// copied with its client pointer, so the copy shares the client with the table and is good only
// while the entry keeps it.
ZEL_PEER_GET(get_peer_comm_type, int32_t, comm_type)
ZEL_PEER_GET(get_peer_comm_version, int32_t, comm_version)
ZEL_PEER_GET(get_peer_type, int32_t, peer_type)
ZEL_PEER_SET(set_peer_out_channel, CommChannel, out_channel)
ZEL_PEER_GET(get_peer_out_request_address, PeerChannelAddress, out_request_address)
ZEL_PEER_SET(set_peer_out_ack_channel, CommChannel, out_ack_channel)
ZEL_PEER_GET(get_peer_out_ack_channel, CommChannel, out_ack_channel)
ZEL_PEER_GET(get_peer_mm_address, PeerChannelAddress, mm_address)
ZEL_PEER_GET(get_peer_mm_addr_initialized, int32_t, mm_addr_initialized)
ZEL_PEER_SET(set_peer_mm_channel, CommChannel, mm_channel)
ZEL_PEER_GET(get_peer_mm_channel, CommChannel, mm_channel)
#undef ZEL_PEER_GET
#undef ZEL_PEER_SET

int set_peer_type(PeerHandle peer, int32_t type) {
  PeerDbEntry* entry = entry_of(peer);
  if (entry == nullptr) return 0;
  // The type also decides whether verify_peer asks a message module, so changing it changes how
  // the peer is checked from now on.
  entry->peer_type = type;
  return 1;
}

int set_peer_compat_info(PeerHandle peer, int32_t flag, int32_t port) {
  PeerDbEntry* entry = entry_of(peer);
  if (entry == nullptr) return 0;
  entry->compat_info[0] = flag;
  entry->compat_info[1] = port;
  return 1;
}

int get_peer_compat_info(PeerHandle peer, int32_t* flag, int32_t* port) {
  PeerDbEntry* entry = entry_of(peer);
  if (entry == nullptr || flag == nullptr || port == nullptr) return 0;
  *flag = entry->compat_info[0];
  *port = entry->compat_info[1];
  return 1;
}

// For RPC peers the client is created on first use and kept in the entry, so later calls share it.
// The caller gets a copy of the channel, and the client remains the table's to destroy.
int get_peer_out_channel(PeerHandle peer, CommChannel* out) {
  PeerDbEntry* entry = entry_of(peer);
  if (entry == nullptr || out == nullptr) return 0;
  // Other channels are not opened on demand; they are returned as they were stored.
  if (entry->comm_type != COMM_TYPE_RPC) {
    *out = entry->out_channel;
    return 1;
  }
  if (entry->out_channel.client != nullptr) {
    log("get_peer_out_channel", "returning existing client handle \n");
    *out = entry->out_channel;
    return 1;
  }
  const PeerChannelAddress& address = entry->out_request_address;
  // No request address has been set yet, so there is nothing to connect to.
  if (address.kind == CHANNEL_UNINITIALIZED) {
    log("get_peer_out_channel", "out request address UNINITIALIZED\n");
    return 0;
  }
  entry->out_channel.client = rpc_client_for_address(address.host, address.program, address.version);
  if (entry->out_channel.client == nullptr) return 0;
  *out = entry->out_channel;
  return 1;
}

int set_peer_out_request_address(PeerHandle peer, const PeerChannelAddress* address) {
  PeerDbEntry* entry = entry_of(peer);
  if (entry == nullptr || address == nullptr) return 0;
  PeerChannelAddress stored = *address;
  // The kind is set before the comparison, so that an address given with another kind still equals
  // the stored one and the open client survives.
  stored.kind = CHANNEL_INTERNET;
  if (peer_addresses_equal(&stored, &entry->out_request_address)) return 1;
  entry->out_request_address = stored;
  // The client is connected to the old address. Dropping it makes the next get_peer_out_channel
  // connect to the new one.
  if (entry->comm_type == COMM_TYPE_RPC) destroy_channel_client(&entry->out_channel);
  return 1;
}

int set_peer_mm_address(PeerHandle peer, const PeerChannelAddress* address) {
  PeerDbEntry* entry = entry_of(peer);
  if (entry == nullptr || address == nullptr) return 0;
  entry->mm_address = *address;
  entry->mm_address.kind = CHANNEL_INTERNET;
  return 1;
}

int set_peer_mm_addr_initialized(PeerHandle peer, int32_t flag) {
  PeerDbEntry* entry = entry_of(peer);
  if (entry == nullptr) return 0;
  entry->mm_addr_initialized = flag;
  return 1;
}

int set_peer_incarnation_number(PeerHandle peer, int32_t number) {
  PeerDbEntry* entry = entry_of(peer);
  if (entry == nullptr) return 0;
  entry->incarnation = number;
  zel_log_disabled(0, 0, "set_peer_incarnation_number", "msg module=%s at incarnation = %ld\n",
                   channel_address_string(entry->mm_address), static_cast<long>(number));
  return 1;
}

int get_peer_incarnation_number(PeerHandle peer, int32_t* out) {
  PeerDbEntry* entry = entry_of(peer);
  if (entry == nullptr || out == nullptr) return 0;
  *out = entry->incarnation;
  zel_log_disabled(0, 0, "get_peer_incarnation_number", "msg module=%s at incarnation = %ld\n",
                   channel_address_string(entry->mm_address), static_cast<long>(entry->incarnation));
  return 1;
}

int peer_has_msg_module(int32_t index) {
  if (index < 0 || index >= PEER_TABLE_SIZE) return 0;
  // Goes by the type alone and does not look at in_use, so check peer_index_in_use first where the
  // entry may be free.
  return has_module(g_peers[index].peer_type) ? 1 : 0;
}

int peer_index_in_use(int32_t index) {
  return index >= 0 && index < PEER_TABLE_SIZE && g_peers[index].in_use ? 1 : 0;
}

// Turns a bare index into the handle of the peer now in that entry, which need not be the peer the
// index once stood for.
int peer_handle_of_index(PeerHandle* out, int32_t index) {
  if (out == nullptr || !peer_index_in_use(index)) return 0;
  *out = g_peers[index].handle;
  return 1;
}

int peer_handle_valid(int32_t index, int32_t unique) { return entry_of({index, unique}) != nullptr ? 1 : 0; }

// ---- Last caller and decoded sender ----

int get_handle_to_last_caller(PeerHandle* out) {
  // The last caller is the peer on top of the session stack; an empty stack is an error here.
  const SessionStackEntry* top = session_stack_top();
  if (top == nullptr || out == nullptr) {
    log("get_handle_to_last_caller", "stack error \n");
    return 0;
  }
  *out = top->peer;
  return 1;
}

// Filled in by packet decoding when it recognises the sender. It holds one handle for the whole
// process, so the next recognised packet overwrites it.
void set_decoded_sender(int32_t index, int32_t unique) { g_decoded_sender = {index, unique}; }

int get_decoded_sender(PeerHandle* out) {
  // Only the presence of a handle is tested. Its peer may have been removed since, which
  // peer_handle_valid can tell.
  if (out == nullptr || g_decoded_sender.index < 0) return 0;
  *out = g_decoded_sender;
  return 1;
}

void clear_decoded_sender() { g_decoded_sender = {-1, -1}; }

// ---- The message module's start ----

int reserve_msg_module_progid(int32_t* program, int32_t version, int32_t protocol) {
  if (program == nullptr) return 0;
  *program = 0;
  if (g_last_progid == 0) {
    const int64_t pid = GetCurrentProcessId();
    // The search starts at a point derived from the process id, which sets neighbouring processes
    // 20 numbers apart: id 1000 gives an offset of 20000, id 1001 gives 20020. The 64-bit product
    // cannot overflow, and the mask keeps the offset below 0x20000000.
    g_last_progid = static_cast<int32_t>((pid * 20) & 0x1FFFFFFF) + RPC_TRANSIENT_FIRST;
  }
  int32_t candidate = rpc_next_transient(g_last_progid);
  for (int32_t tries = 0; tries < RPC_TRANSIENT_MAX_TRIES; ++tries) {
    // Registering the placeholder port claims the number until the module puts in its real port.
    // If the mapping is refused, the next number is tried.
    if (pm_set_mapping(candidate, version, protocol, PEER_PLACEHOLDER_PORT)) {
      // A later reservation goes on from this number instead of trying the earlier ones again.
      g_last_progid = candidate;
      *program = candidate;
      return 1;
    }
    candidate = rpc_next_transient(candidate);
  }
  return 0;
}

char* get_comm_msg_exe_env(int, char* buffer) {
  if (buffer == nullptr) return nullptr;
  const DWORD length = GetEnvironmentVariableA("ZEL_COMM_MSG_EXE", buffer, PEER_PATH_BYTES);
  // The function returns 0 when the variable is missing or empty, and the needed size when the
  // buffer is too small; in both cases the buffer is made an empty string. The buffer must hold
  // PEER_PATH_BYTES.
  if (length == 0 || length >= static_cast<DWORD>(PEER_PATH_BYTES)) {
    buffer[0] = '\0';
    return nullptr;
  }
  return buffer;
}

// Settles first that no live module holds the address, then starts the program and initializes it.
// Returns 1 only when the new module has accepted the initialization.
int launch_msg_module(const char* path, int register_parent) {
  PeerChannelAddress address = {};
  mm_get_mm_address(&address);
  if (path == nullptr || path[0] == '\0') return 0;
  // How the answer is used below: above 0, a live module is there; 0, its old port mapping must
  // disappear first; -2, no result yet, so ask again; other negative values let the launch go
  // ahead.
  int answer = -2;
  bool probe_more = true;
  if (mm_get_check_previous() && address.program != RPC_TRANSIENT_ASK) {
    answer = are_you_alive(address);
    if (answer > 0) {
      address.program = RPC_TRANSIENT_ASK;  // that one lives on: a new module is needed
      answer = -2;
    } else if (answer != -2) {
      // A definite answer makes the probing loop further down unnecessary.
      probe_more = false;
    }
    // The check for a previous module is made once; later launches skip it unless it is switched
    // on again.
    mm_set_check_previous(0);
  }
  bool reserved = false;
  if (address.program == RPC_TRANSIENT_ASK) {
    if (!reserve_msg_module_progid(&address.program, address.version, PM_PROTOCOL_TCP)) return 0;
    // Stored before the launch, so that the rest of the process sees the reserved number and not
    // the request for a transient one.
    mm_set_mm_address(0, &address);
    reserved = true;
    // A number just reserved maps to the placeholder port: nothing of ours
    // can answer there, and whatever owns that port must not be asked.
    probe_more = false;
    // With -1 none of the three tests below applies, and the launch follows directly.
    answer = -1;
  }
  if (probe_more) {
    const int32_t started = now_seconds();
    // At least one probe is made, even when the launch wait is 0.
    do {
      answer = are_you_alive(address);
    } while (answer == -2 && now_seconds() - started < g_launch_wait);
  }
  if (answer > 0) {
    launch_refused("Detect an existing live zel_comm_msg. Message module not started ");
    return 0;
  }
  if (answer == -2) {
    if (reserved) drop_placeholder(address.program, address.version);
    launch_refused("Timeout in check for prev zel_comm_msg.Message module not started ");
    return 0;
  }
  // The old module's mapping must be gone before the new one starts; otherwise session_initialize
  // could find the old port and take it for the new module's.
  if (answer == 0 && !wait_until_unmapped(address.program, address.version)) {
    launch_refused("Unable to get rpc port. Message module not started.");
    return 0;
  }
  // The path travels as one argument, whatever blanks it holds.
  if (!zel_start_background_process("\"%s\" %d %d %d", path, address.program, address.version,
                                    static_cast<int>(GetCurrentProcessId()))) {
    fprintf(stderr, "%d could not start message module %d \n", static_cast<int>(GetCurrentProcessId()),
            address.program);
    // The number is given back only if it was reserved in this call; a fixed address belongs to
    // the configuration and is left alone.
    if (reserved) drop_placeholder(address.program, address.version);
    return 0;
  }
  // A started process is not yet a working module, so the launch counts only once the module has
  // answered the initialization.
  if (session_initialize(address, register_parent)) return 1;
  if (reserved) drop_placeholder(address.program, address.version);
  return 0;
}

int session_initialize(PeerChannelAddress mm_address, int register_parent) {
  // For an address of another kind no call is made, and its reserved field is the result.
  if (mm_address.kind != CHANNEL_INTERNET) return mm_address.reserved;
  zel_socket_startup();
  char name[PM_HOST_NAME_BYTES + 1];
  if (zel_get_computer_name(name, sizeof name) == 0) return 0;
  CLIENT* client = nullptr;
  for (int attempt = 0; attempt < kInitTries && client == nullptr; ++attempt) {
    // Until the module has put its real port in place of the placeholder,
    // a connection would reach whatever owns the placeholder port.
    const int32_t port = rpc_get_local_port(mm_address.program, mm_address.version);
    if (port != 0 && port != PEER_PLACEHOLDER_PORT) {
      client = rpc_client_create(name, mm_address.program, mm_address.version);
    }
    if (client == nullptr) Sleep(kInitPauseMs);
  }
  if (client == nullptr) {
    clnt_pcreateerror(name);
    return 0;
  }
  // The start time in seconds serves as the incarnation number, so a module initialized in a later
  // second gets a different one and peers can notice the change.
  g_incarnation = now_seconds();
  MmRequest request = {};
  request.type = SM_TYPE_INITIALIZE;
  request.body.init = {register_parent, g_incarnation, MM_COMM_VERSION};
  MmResponse* response = mm_initialize_1(&request, client);
  // The message is taken from the client's last error, so it has to be printed before the client
  // is destroyed.
  if (response == nullptr) clnt_perror(client, "session_initialize failed");
  // The client serves this one call. The response is the stub's own record, not the client's, and
  // can still be read below.
  destroy_client(client);
  if (response == nullptr) return 0;
  if (response->type == SM_TYPE_ERROR) {
    fprintf(stderr, "Error response to session_initialize (error = %d)\n", response->body.error);
    return 0;
  }
  // Registered only after the module has accepted, and before the parent link, so that the
  // shutdown also runs at exit when the link fails.
  add_exit_func(shutdown_at_exit);
  // When a parent is registered, the answer's number is the port for the link to it.
  if (register_parent && !mm_set_parent_link(response->body.number)) return 0;
  return 1;
}

int32_t peerdb_incarnation() { return g_incarnation; }

int32_t peerdb_set_launch_wait(int32_t seconds) {
  const int32_t old = g_launch_wait;
  // A negative value restores the default of 150. 0 is allowed and means a single attempt without
  // waiting.
  g_launch_wait = seconds >= 0 ? seconds : 150;
  return old;
}

const PeerDbEntry* peerdb_entry(int32_t index) {
  // Gives a pointer into the live table, also for free entries: check in_use, and do not keep it
  // across calls that may drop or add peers.
  return index >= 0 && index < PEER_TABLE_SIZE ? &g_peers[index] : nullptr;
}
