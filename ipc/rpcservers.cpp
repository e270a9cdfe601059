// Server specs and their peers, the asynchronous slots, the parent
// connection, version-1 registration and the stale-server probe.
#include "ipc/rpcservers.h"

#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/hostname.h"
#include "files/pipes.h"
#include "files/portmap.h"
#include "files/rpcdisp.h"
#include "foundation/diag.h"
#include "ipc/commlayer.h"
#include "ipc/mmclient.h"
#include "ipc/peerdb.h"
#include "ipc/toolchan.h"
#include "ipc/transport.h"
#include "ipc/xdrstream.h"

namespace {

// One asynchronous slot: the name find_async_server looks up, and the two numbers handed out with
// it. A slot's position in kAsyncSlots is its slot number, so rows must not be reordered.
struct AsyncSlot {
  const char* name;
  int32_t first;
  int32_t second;
};

constexpr AsyncSlot kAsyncSlots[RPC_ASYNC_SLOTS] = {
    {"PD_ASYNC_USERPROG", 0, 0},     {"PD_ASYNC_OLE", 399922, 399923}, {"PD_ASYNC_2", 399924, 399925},
    {"PD_ASYNC_3", 399926, 399938}, {"PD_ASYNC_4", 0, 0},             {"PD_ASYNC_VLUX", 399930, 399931},
};

// The peer behind each server spec, under the same product and slot as the spec in the RPC table.
// The two are written separately, so code that changes one has to keep the other in step. {-1, -1}
// marks a slot without a peer.
PeerHandle g_handles[RPC_HANDLE_PRODUCTS][RPC_SERVER_SPECS];
// One flag for the whole process, not one per product: set_parent_connection raises it for
// whichever product it was given.
int g_parent_set = 0;
int32_t g_parent_zeldev_index = 0;

void trace(const char* where, const char* text) { zel_log_disabled(0, 0, where, "%s", text); }

// Gives null for a product outside the RPC table, so callers test the result instead of the range.
// Passing this test does not make the product a valid row of g_handles, which has its own limit,
// RPC_HANDLE_PRODUCTS.
RpcTableEntry* entry_of(int32_t product) {
  return product >= 0 && product < RPC_TABLE_ENTRIES ? get_rpc_table_entry16(product) : nullptr;
}

bool valid_slot(int32_t product, int32_t slot) {
  return product >= 0 && product < RPC_HANDLE_PRODUCTS && slot >= 0 && slot < RPC_SERVER_SPECS;
}

// Copies at most size - 1 bytes and terminates.
void copy_text(char* out, size_t size, const char* text) {
  // A null text gives an empty string. The size must be at least 1, because the terminator is
  // written even when nothing is copied.
  size_t i = 0;
  for (; text != nullptr && text[i] != '\0' && i + 1 < size; ++i) out[i] = text[i];
  out[i] = '\0';
}

// The wide name of a spec: at most RPC_SPEC_NAME_UNITS - 1 characters.
void set_spec_name(RpcServerSpec* spec, const char* host) {
  // strtows is given no size, so the name is cut to the spec's length before it is widened.
  char bounded[RPC_SPEC_NAME_UNITS] = {};
  copy_text(bounded, sizeof bounded, host);
  strtows(spec->name, bounded);
}

bool spec_name_is(const RpcServerSpec* spec, const char* host) {
  // Leaves four bytes for each wide unit, plus the terminator. A null host compares as the empty
  // name.
  char name[4 * RPC_SPEC_NAME_UNITS + 1] = {};
  wstostr(name, spec->name);
  return strcmp(name, host != nullptr ? host : "") == 0;
}

// Step 2 of filling a spec: the peer's comm version and type.
void choose_peer_kind(const RpcTableEntry* entry, int32_t product, int32_t slot, bool old_protocol,
                      int32_t* version, int32_t* type) {
  *version = COMM_VERSION_SESSION;
  *type = 0;
  // For the asynchronous slots the old-protocol flag is not looked at: product 0 with a port
  // already set in that slot's channel gets the old version, and other cases stay on the session
  // version with type 0, which the caller replaces.
  if (slot < RPC_ASYNC_SLOTS) {
    if (product == 0 && entry->async_channels[slot].port > 0) {
      *version = COMM_VERSION_OLD;
      *type = PEER_ASYNC;
    }
  } else if (old_protocol) {
    *version = COMM_VERSION_OLD;
    *type = PEER_DIRECT;
  }
}

// Starts the server as a child joined by two pipes: it reads requests from down[0] and writes
// replies to up[1], while this process keeps down[1] and up[0]. The peer must already be in the
// table; it is invalidated here if the pipes cannot be made.
bool start_pipe_server(RpcServerSpec* spec, PeerHandle peer, const char* program, const char* data) {
  spec->channel.kind = RPC_CHANNEL_DESCRIPTORS;
  HANDLE down[2] = {};
  HANDLE up[2] = {};
  const bool made = nt_pipe_create(down) == 0 && nt_pipe_create(up) == 0;
  spec->channel.pipes = 1;
  if (!made) {
    printf("client cannot create pipe %s\n", strerror(errno));
    invalidate_peer(peer);
    return false;
  }
  spec->process = spawn_foreign_program(program, data, spec->rpcnum, reinterpret_cast<intptr_t>(down[0]),
                                        reinterpret_cast<intptr_t>(up[1]));
  // The child's ends are the child's: kept here, a child that dies would
  // never be seen to end its pipe.
  CloseHandle(down[0]);
  CloseHandle(up[1]);
  // The plain and the "again" fields name the same two handles, so closing one of a pair closes
  // the other as well.
  CommChannel channel = {};
  channel.pipes.read = up[0];
  channel.pipes.write = down[1];
  channel.pipes.read_again = up[0];
  channel.pipes.write_again = down[1];
  // Replies are decoded from the up pipe and requests encoded into the down pipe. Both streams are
  // built before the channel goes to the peer table, so that the peer gets a complete channel.
  xdrpkt_create(&channel.pipes.in, up[0], XDR_DECODE);
  xdrpkt_create(&channel.pipes.out, down[1], XDR_ENCODE);
  set_peer_out_channel(peer, &channel);
  return true;
}

// A session-protocol server is reached through its message module; a
// process that works without one reaches it directly, as no session
// message could be answered to it.
int32_t session_peer_kind(int32_t product) { return mm_in_use() ? product_peer_kind(product) : PEER_DIRECT; }

}  // namespace

// Expects the kind with RPC_KIND_OLD_PROTOCOL already masked off, as the callers here do. An
// unknown kind gives 0, and setup_rpc_server turns down a type that is neither RPC nor pipes.
int32_t comm_kind_to_type(int32_t kind) {
  if (kind == 0) return COMM_TYPE_RPC;
  if (kind == 1) return COMM_TYPE_PIPES;
  return 0;
}

// Products 1, 2, 11 and 12 get PEER_PRODUCT_MM; any other number, negative ones included, falls to
// PEER_PRODUCT0_MM.
int32_t product_peer_kind(int32_t type) {
  return type == 1 || type == 2 || type == 11 || type == 12 ? PEER_PRODUCT_MM : PEER_PRODUCT0_MM;
}

// The name is optional but both numbers are required. Slot 1, for example, gives "PD_ASYNC_OLE",
// 399922 and 399923. On failure the outputs are untouched; on success the name points into the
// static table and must not be freed.
int get_rpcnum_for_async_svr_index(int32_t slot, const char** name, int32_t* first, int32_t* second) {
  if (slot >= RPC_ASYNC_SLOTS) {
    fprintf(stderr, "get_rpcnum_for_async_svr_index :");
    fprintf(stderr, "The index of the async server is too large\n");
    return 0;
  }
  if (slot < 0) {
    fprintf(stderr, "get_rpcnum_for_async_svr_index :");
    fprintf(stderr, "The index of the async server is negative\n");
    return 0;
  }
  if (first == nullptr || second == nullptr) return 0;
  if (name != nullptr) *name = kAsyncSlots[slot].name;
  *first = kAsyncSlots[slot].first;
  *second = kAsyncSlots[slot].second;
  return 1;
}

// The reverse of get_rpcnum_for_async_svr_index, with an exact, case-sensitive match. Judge
// success by the return value and not by the outputs: "PD_ASYNC_USERPROG" is found at slot 0 with
// both numbers 0.
int find_async_server(const char* name, int32_t* slot, int32_t* first, int32_t* second) {
  if (name == nullptr) return 0;
  for (int32_t i = 0; i < RPC_ASYNC_SLOTS; ++i) {
    if (strcmp(kAsyncSlots[i].name, name) != 0) continue;
    if (slot != nullptr) *slot = i;
    if (first != nullptr) *first = kAsyncSlots[i].first;
    if (second != nullptr) *second = kAsyncSlots[i].second;
    return 1;
  }
  return 0;
}

// Fills the spec, adds a peer for it, then finishes the peer according to its comm type. The spec
// is wiped first, so whatever it held is lost even if a later step fails; the caller must have
// dealt with an earlier peer of that slot.
int setup_rpc_server(int32_t product, int32_t slot, RpcServerSpec* spec, const char* host, int32_t rpcnum,
                     int32_t comm_kind, const char* program, const char* data) {
  RpcTableEntry* entry = entry_of(product);
  if (entry == nullptr || spec == nullptr || !valid_slot(product, slot)) return 0;
  zel_log_disabled(0, 0, "setup_rpc_server", "Entered. rpcnum=%d\n", rpcnum);
  *spec = {};
  const bool old_protocol = (comm_kind & RPC_KIND_OLD_PROTOCOL) != 0;
  spec->comm_type = comm_kind_to_type(comm_kind & ~RPC_KIND_OLD_PROTOCOL);
  spec->rpcnum = rpcnum;
  set_spec_name(spec, host);
  // The field called host holds the program text; the host's name is in spec->name.
  // subtract_rpc_server compares its arguments by this same layout.
  copy_text(spec->host, sizeof spec->host, program);
  copy_text(spec->data, sizeof spec->data, data);
  int32_t version = 0;
  int32_t type = 0;
  choose_peer_kind(entry, product, slot, old_protocol, &version, &type);
  PeerChannelAddress address = {};
  if (spec->comm_type == COMM_TYPE_RPC) {
    if (!make_inet_channel_address_by_name(&address, rpcnum, host)) {
      // Number 0 marks the spec as free while its name stays, so add_rpc_server can pick this slot
      // again for the same host.
      spec->rpcnum = 0;
      dbg_err_msg("setup_rpc_server", "can't get host by name %s\n", host != nullptr ? host : "");
      return 0;
    }
    // The address carries the RPC program version: 2 for a session-protocol server, 1 for an
    // old-protocol one.
    address.version = version == COMM_VERSION_SESSION ? 2 : 1;
    if (version == COMM_VERSION_SESSION) type = session_peer_kind(product);
  } else if (spec->comm_type == COMM_TYPE_PIPES) {
    // A child on pipes is reached directly, whatever choose_peer_kind decided.
    type = PEER_DIRECT;
  }
  PeerHandle peer = {-1, -1};
  if (!add_peer(RPC_PEER_NAME, spec->comm_type, version, product, rpcnum, &address, type, &peer)) {
    spec->rpcnum = 0;
    dbg_err_msg("setup_rpc_server", "add_peer failed");
    return 0;
  }
  if (spec->comm_type == COMM_TYPE_RPC) {
    // The type is read back from the peer table, so the next step follows what the entry holds and
    // not what was asked for. If the read fails, the requested type stands.
    int32_t made_type = type;
    get_peer_type(peer, &made_type);
    // Peers reached through a message module get no request address here. Others are called
    // straight at the server's address, and an asynchronous one also records its slot's port, with
    // the woken flag at 0.
    if (made_type != PEER_PRODUCT0_MM && made_type != PEER_PRODUCT_MM) {
      spec->channel.kind = RPC_CHANNEL_RPC_SERVER;
      set_peer_out_request_address(peer, &address);
      if (made_type == PEER_ASYNC) set_peer_compat_info(peer, 0, entry->async_channels[slot].port);
    }
  } else if (spec->comm_type == COMM_TYPE_PIPES) {
    if (!start_pipe_server(spec, peer, program, data)) return 0;
  } else {
    // The peer was added before the comm type was found to be unsupported, so it has to be taken
    // out again.
    invalidate_peer(peer);
    dbg_err_msg("add_rpc_server", "selected communication type not supported\n");
    return 0;
  }
  // Stored last: a setup that returns 0 leaves the slot's former handle as it was.
  g_handles[product][slot] = peer;
  return 1;
}

// Reuses a freed spec of the same host if there is one, else appends. Returns the slot, or -1 on
// failure; slot 0 is a valid result, so test for a negative number.
int32_t add_rpc_server(int32_t product, const char* host, int32_t rpcnum, int32_t comm_kind,
                       const char* program, const char* data) {
  RpcTableEntry* entry = entry_of(product);
  if (entry == nullptr || product >= RPC_HANDLE_PRODUCTS) return -1;
  int32_t chosen = -1;
  // For product 0 the search skips the slots below RPC_ASYNC_SLOTS, which belong to the
  // asynchronous servers.
  for (int32_t slot = product == 0 ? RPC_ASYNC_SLOTS : 0; slot < entry->server_count && slot < RPC_SERVER_SPECS;
       ++slot) {
    // The loop runs on after a match, so of several free specs for this host the highest slot is
    // taken.
    if (entry->servers[slot].rpcnum == 0 && spec_name_is(&entry->servers[slot], host)) chosen = slot;
  }
  if (chosen < 0) {
    if (entry->server_count >= RPC_SERVER_SPECS) return -1;
    // With no match and a count of 7, the new server gets slot 7 and the count becomes 8. It stays
    // 8 even if the setup then fails.
    chosen = entry->server_count++;
  }
  return setup_rpc_server(product, chosen, &entry->servers[chosen], host, rpcnum, comm_kind, program, data)
             ? chosen
             : -1;
}

// The caller picks the slot, and server_count is not changed. Returns the slot or -1.
int32_t setup_async_rpc_server(int32_t product, int32_t slot, const char* host, int32_t rpcnum,
                               int32_t comm_kind, const char* program, const char* data) {
  RpcTableEntry* entry = entry_of(product);
  if (entry == nullptr || slot < 0 || slot >= RPC_ASYNC_SLOTS) {
    dbg_err_msg("setup_async_rpc_server", "Invalid server index %d", slot);
    return -1;
  }
  // Set before the setup, so asynchronous mode stays on even when that fails.
  entry->async_mode = 1;
  return setup_rpc_server(product, slot, &entry->servers[slot], host, rpcnum, comm_kind, program, data) ? slot
                                                                                                      : -1;
}

// Makes a fresh peer from the stored spec, without changing the spec, and puts its handle in
// g_handles. Only for RPC servers: a pipe server would need its child started again. The new peer
// uses the session version, whatever version the first one had.
int readd_rpc_server(int32_t product, int32_t slot, PeerHandle* out) {
  RpcTableEntry* entry = entry_of(product);
  if (entry == nullptr || !valid_slot(product, slot) || out == nullptr) return 0;
  const RpcServerSpec* spec = &entry->servers[slot];
  if (spec->comm_type != COMM_TYPE_RPC) return 0;
  char host[4 * RPC_SPEC_NAME_UNITS + 1] = {};
  wstostr(host, spec->name);
  PeerChannelAddress address = {};
  if (!make_inet_channel_address_by_name(&address, spec->rpcnum, host)) return 0;
  PeerHandle peer = {-1, -1};
  const int32_t type = session_peer_kind(product);
  if (!add_peer(RPC_PEER_NAME, COMM_TYPE_RPC, COMM_VERSION_SESSION, product, spec->rpcnum, &address, type, &peer)) {
    return 0;
  }
  // As in setup_rpc_server, only a peer called directly needs its request address.
  if (type == PEER_DIRECT) set_peer_out_request_address(peer, &address);
  g_handles[product][slot] = peer;
  *out = peer;
  return 1;
}

// Finds the spec by number and host, then insists that program, data and comm type agree before
// removing anything. A mismatch is reported and leaves the server in place. server_count does not
// go down, so the other servers keep their slots.
int subtract_rpc_server(int32_t product, const char* host, int32_t rpcnum, int32_t comm_kind,
                        const char* program, const char* data) {
  RpcTableEntry* entry = entry_of(product);
  if (entry == nullptr || product >= RPC_HANDLE_PRODUCTS) return 0;
  int32_t found = -1;
  for (int32_t slot = 0; slot < entry->server_count && slot < RPC_SERVER_SPECS && found < 0; ++slot) {
    // Freed specs keep their host name with number 0; without the test for 0, a request for number
    // 0 would match one of them.
    if (entry->servers[slot].rpcnum == rpcnum && rpcnum != 0 && spec_name_is(&entry->servers[slot], host)) {
      found = slot;
    }
  }
  const char* where = "subtract_rpc_server";
  if (found < 0) {
    dbg_err_msg(where, "server spec for progid %d does not exist", rpcnum);
    return 0;
  }
  RpcServerSpec* spec = &entry->servers[found];
  const char* arg_program = program != nullptr ? program : "";
  const char* arg_data = data != nullptr ? data : "";
  const int32_t type = comm_kind_to_type(comm_kind & ~RPC_KIND_OLD_PROTOCOL);
  if (strcmp(spec->host, arg_program) != 0) {
    dbg_err_msg(where, "progid %d mismatch: spec host '%s', arg host '%s'", rpcnum, spec->host, arg_program);
    return 0;
  }
  if (strcmp(spec->data, arg_data) != 0) {
    dbg_err_msg(where, "progid %d mismatch: spec data '%s', arg data '%s'", rpcnum, spec->data, arg_data);
    return 0;
  }
  if (type != spec->comm_type) {
    dbg_err_msg(where, "progid %d mismatch: spec comm %d, arg comm %d", rpcnum, spec->comm_type, type);
    return 0;
  }
  // The peer is invalidated while its handle is still at hand; the slot is marked empty
  // afterwards.
  invalidate_peer(g_handles[product][found]);
  g_handles[product][found] = {-1, -1};
  // The name stays, so that the next server of that host takes the spec.
  ZelWchar name[RPC_SPEC_NAME_UNITS];
  memcpy(name, spec->name, sizeof name);
  *spec = {};
  memcpy(spec->name, name, sizeof name);
  return 1;
}

// Installs a peer the caller already has: no peer is added and no address looked up. The spec gets
// only name, number and RPC type, its other fields are cleared, and asynchronous mode is turned
// on.
int set_rpc_server_peer(int32_t product, int32_t slot, const char* host, int32_t rpcnum, PeerHandle peer) {
  RpcTableEntry* entry = entry_of(product);
  if (entry == nullptr || !valid_slot(product, slot)) return 0;
  RpcServerSpec* spec = &entry->servers[slot];
  *spec = {};
  set_spec_name(spec, host);
  spec->rpcnum = rpcnum;
  spec->comm_type = COMM_TYPE_RPC;
  g_handles[product][slot] = peer;
  entry->async_mode = 1;
  return 1;
}

// Pass a nonzero number: slots emptied by clear_async_servers hold 0 and would match it.
int rpcnum_is_async_server(int32_t product, int32_t rpcnum) {
  const RpcTableEntry* entry = entry_of(product);
  if (entry == nullptr) return 0;
  for (int32_t slot = 0; slot < RPC_ASYNC_SLOTS; ++slot) {
    if (entry->servers[slot].rpcnum == rpcnum) return 1;
  }
  return 0;
}

// Clears the numbers only. Names, handles in g_handles and the peers themselves stay.
void clear_async_servers(int32_t product) {
  RpcTableEntry* entry = entry_of(product);
  if (entry == nullptr) return;
  for (int32_t slot = 0; slot < RPC_ASYNC_SLOTS; ++slot) entry->servers[slot].rpcnum = 0;
}

// 0 stands both for a free slot and for a product or slot out of range.
int32_t get_server_rpcnum(int32_t product, int32_t slot) {
  const RpcTableEntry* entry = entry_of(product);
  return entry != nullptr && slot >= 0 && slot < RPC_SERVER_SPECS ? entry->servers[slot].rpcnum : 0;
}

PeerHandle get_server_peer_handle(int32_t product, int32_t slot) {
  return valid_slot(product, slot) ? g_handles[product][slot] : PeerHandle{-1, -1};
}

void set_server_peer_handle(int32_t product, int32_t slot, PeerHandle peer) {
  if (valid_slot(product, slot)) g_handles[product][slot] = peer;
}

// Maps the sender of the message being decoded back to its product and slot. Returns 0 with the
// outputs untouched if there is no sender or it is not in g_handles.
int find_server_of_decoded_sender(int32_t* product, int32_t* slot) {
  PeerHandle sender = {-1, -1};
  // The test for a negative index keeps an empty sender from matching the empty slots, which hold
  // {-1, -1} too.
  if (!get_decoded_sender(&sender) || sender.index < 0) return 0;
  for (int32_t p = 0; p < RPC_HANDLE_PRODUCTS; ++p) {
    for (int32_t s = 0; s < RPC_SERVER_SPECS; ++s) {
      // Both halves must agree: an index alone could name a later peer that took over the same
      // table entry.
      if (g_handles[p][s].index == sender.index && g_handles[p][s].unique == sender.unique) {
        if (product != nullptr) *product = p;
        if (slot != nullptr) *slot = s;
        return 1;
      }
    }
  }
  return 0;
}

void set_default_server_index(int32_t product, int32_t slot) {
  RpcTableEntry* entry = entry_of(product);
  if (entry != nullptr) entry->default_server = slot;
}

// Picks the first slot with this number. The entry is returned even when none has it, so the
// caller must look for default_server being -1; null means only a bad product.
RpcTableEntry* set_default_server(int32_t product, int32_t rpcnum) {
  RpcTableEntry* entry = entry_of(product);
  if (entry == nullptr) return nullptr;
  entry->default_server = -1;
  for (int32_t slot = 0; slot < RPC_SERVER_SPECS; ++slot) {
    if (entry->servers[slot].rpcnum == rpcnum) {
      entry->default_server = slot;
      break;
    }
  }
  return entry;
}

int32_t default_server_progid() { return RPC_DEFAULT_SERVER_PROGID; }

// Tests the product's range only; no server is looked at.
int check_rpc_servers(int32_t product) { return product >= 0 && product < RPC_TABLE_ENTRIES ? 1 : 0; }

// ---- The parent connection ----

namespace {

constexpr int kParentFields = 6;

// Splits at ':' into at most kParentFields fields of RPC_TEXT_SIZE bytes;
// the number of fields.
int split_fields(const char* text, char fields[kParentFields][RPC_TEXT_SIZE]) {
  int count = 0;
  const char* start = text;
  for (const char* at = text;; ++at) {
    if (*at != ':' && *at != '\0') continue;
    // Fields past the sixth are counted but not stored, and the result is capped at the end. Two
    // colons in a row give an empty field.
    if (count < kParentFields) {
      const size_t length = static_cast<size_t>(at - start);
      // The field ends at a colon and not at a terminator, so the length is passed as a precision,
      // cut to what the buffer holds.
      snprintf(fields[count], RPC_TEXT_SIZE, "%.*s", static_cast<int>(length < RPC_TEXT_SIZE ? length : RPC_TEXT_SIZE - 1), start);
    }
    ++count;
    if (*at == '\0') break;
    start = at + 1;
  }
  return count < kParentFields ? count : kParentFields;
}

}  // namespace

// Reads host:number:data:port:slot, where data may hold one colon. "box:7:c:4000:2" gives host
// box, number 7, data c, port 4000 and slot 2. Host and number are required; a missing port or
// slot counts as 0.
int set_parent_connection(int32_t product, const char* text) {
  RpcTableEntry* entry = entry_of(product);
  if (entry == nullptr || text == nullptr) return 0;
  char fields[kParentFields][RPC_TEXT_SIZE] = {};
  const int count = split_fields(text, fields);
  if (count < 2) return 0;
  RpcChannel channel = {};
  channel.kind = RPC_CHANNEL_SOCKET;
  copy_text(channel.name, sizeof channel.name, fields[0]);
  char data[RPC_TEXT_SIZE] = {};
  copy_text(data, sizeof data, count > 2 ? fields[2] : "");
  int next = 3;
  channel.port = count > next ? atoi(fields[next]) : 0;
  // With "box:7:c:dir:4000:2" the fourth field, dir, reads as 0, so data becomes c:dir, the port
  // 4000 and the slot 2. A fourth field of "0" is joined to the data in the same way.
  if (count > next && channel.port == 0) {
    // The data held a colon: the field belongs to it and the port follows.
    const size_t used = strlen(data);
    if (used + 1 < sizeof data) {
      data[used] = ':';
      copy_text(data + used + 1, sizeof data - used - 1, fields[next]);
    }
    ++next;
    channel.port = count > next ? atoi(fields[next]) : 0;
  }
  ++next;
  const int32_t slot = count > next ? atoi(fields[next]) : 0;
  // Checked before the entry is first written, so a refused text changes nothing.
  if (slot < 0 || slot >= RPC_ASYNC_SLOTS) return 0;
  copy_text(entry->parent_host, sizeof entry->parent_host, fields[0]);
  entry->parent_number = atoi(fields[1]);
  copy_text(entry->parent_data, sizeof entry->parent_data, data);
  RpcChannel* target = &entry->async_channels[slot];
  // Copied field by field: assigning the whole local channel would overwrite the slot's
  // listen_socket, which close_async_connections relies on.
  target->kind = channel.kind;
  copy_text(target->name, sizeof target->name, channel.name);
  target->port = channel.port;
  entry->async_mode = 1;
  zel_set_parent_zeldev_index(slot);
  g_parent_set = 1;
  return 1;
}

// Each output may be null. A data buffer must hold RPC_TEXT_SIZE bytes, and the host buffer the
// whole widened parent host.
int get_parent_connection(int32_t product, ZelWchar* host, int32_t* number, char* data) {
  const RpcTableEntry* entry = entry_of(product);
  if (!g_parent_set || entry == nullptr) return 0;
  if (host != nullptr) strtows(host, entry->parent_host);
  if (number != nullptr) *number = entry->parent_number;
  if (data != nullptr) copy_text(data, RPC_TEXT_SIZE, entry->parent_data);
  return 1;
}

int parent_connection_is_set() { return g_parent_set; }

// Reads parent_host_name and parent_port, which set_parent_connection does not fill, and does not
// depend on g_parent_set.
int get_parent_host_port(int32_t product, char* host, int32_t* port) {
  const RpcTableEntry* entry = entry_of(product);
  if (entry == nullptr) return 0;
  if (host != nullptr) copy_text(host, RPC_TEXT_SIZE, entry->parent_host_name);
  if (port != nullptr) *port = entry->parent_port;
  return 1;
}

// Returns the former mode so that the caller can restore it. A bad product also gives 0.
int32_t rpc_set_async_mode(int32_t product, int32_t value) {
  RpcTableEntry* entry = entry_of(product);
  if (entry == nullptr) return 0;
  const int32_t old = entry->async_mode;
  entry->async_mode = value;
  return old;
}

int32_t rpc_get_async_mode(int32_t product) {
  const RpcTableEntry* entry = entry_of(product);
  return entry != nullptr ? entry->async_mode : 0;
}

// 0 counts as not yet set, so the first nonzero slot stays until rpc_servers_reset. Setting 3 and
// then 4 keeps 3, prints the message and returns 3.
int32_t zel_set_parent_zeldev_index(int32_t slot) {
  const int32_t old = g_parent_zeldev_index;
  if (old == 0) {
    g_parent_zeldev_index = slot;
  } else {
    fprintf(stderr, "zel_set_parent_zeldev_index: CALLED SECOND TIME\n");
  }
  return old;
}

int32_t get_parent_zeldev_index() { return g_parent_zeldev_index; }

// Acts only on an entry with the right marker and a parent link of kind 2; it returns 1 either
// way, so the result does not tell whether anything was closed.
int close_async_connections(int32_t product) {
  RpcTableEntry* entry = entry_of(product);
  if (entry == nullptr || entry->marker != RPC_TABLE_MARKER) return 1;
  if (entry->parent_link_kind != 2) return 1;
  // Writing -1 after the close keeps a second call from closing a number the system has since
  // given to another file.
  const auto shut = [](int32_t* fd) {
    if (*fd != -1) {
      close(*fd);
      *fd = -1;
    }
  };
  for (RpcChannel& channel : entry->async_channels) shut(&channel.listen_socket);
  shut(&entry->parent_listen_socket);
  shut(&entry->parent_request_socket);
  shut(&entry->parent_request_descriptor);
  shut(&entry->parent_descriptor);
  return 1;
}

// ---- Registration and probes ----

void rpc_get_own_address(sockaddr_in* out) {
  char name[1024] = {};
  // One byte is held back from gethostname, so the zeroed buffer stays terminated even if the name
  // is cut. Either lookup failing ends the process, so callers get no error to handle.
  if (gethostname(name, sizeof name - 1) != 0) {
    perror("get_myaddress: gethostname");
    exit(1);
  }
  const hostent* entry = zel_gethostbyname(name);
  if (entry == nullptr || entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr) {
    perror("get_myaddress: gethostbyname");
    exit(1);
  }
  *out = {};
  out->sin_family = AF_INET;
  memcpy(&out->sin_addr, entry->h_addr_list[0], sizeof out->sin_addr);
}

// Returns 1 if the local port mapping leads to a server that no longer answers. No mapping, or one
// to the caller's own port, is not stale.
int rpc_server_is_stale(int32_t product, int32_t program, int32_t version, int32_t own_port) {
  const int32_t port = rpc_get_local_port(program, version);
  if (port == 0 || port == own_port) return 0;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = zel_get_own_host_addr();
  // With a nonzero port set, clnttcp_create connects straight to it and does not ask the port
  // mapper.
  address.sin_port = htons(static_cast<uint16_t>(port));
  int socket = RPC_ANYSOCK;
  CLIENT* client = clnttcp_create(&address, static_cast<u_long>(program), static_cast<u_long>(version), &socket, 0, 0);
  if (client == nullptr) return 1;
  // The session-protocol service (version 2) has its null procedure at 0;
  // the old protocol's at the product's base number.
  const auto procedure = static_cast<rpcproc_t>(version == 2 ? 0 : product << 16);
  const timeval wait = {5, 0};
  const xdrproc_t nothing = reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(xdr_void));
  const enum clnt_stat result = clnt_call(client, procedure, nothing, nullptr, nothing, nullptr, wait);
  clnt_destroy(client);
  // A timeout counts as alive: the connection was accepted, so a server may merely be busy. Other
  // failures make the mapping stale.
  return result == RPC_SUCCESS || result == RPC_TIMEDOUT ? 0 : 1;
}

// Returns the registered program number or -1. Each failure after the transport is made destroys
// it; on success it stays open to serve the calls.
int32_t register_ver_1_rpc(int32_t product, int32_t program, int32_t port, RpcDispatch dispatch) {
  SVCXPRT* transport = zel_svctcp_create(RPC_ANYSOCK, 0, 0);
  if (transport == nullptr) {
    trace("register_ver_1_rpc", "cannot create tcp service.");
    return -1;
  }
  // The caller has no fixed number here, so register_transient_rpc finds one, and 0 means it found
  // none.
  if (program == RPC_TRANSIENT_ASK) {
    const int32_t number = register_transient_rpc(transport, 1, dispatch, IPPROTO_TCP);
    if (number == 0) {
      trace("register_ver_1_rpc", "Unable to register RPC Service");
      SVC_DESTROY(transport);
      return -1;
    }
    return number;
  }
  // A mapping left by a dead server would stand in the way of the new registration, so it is
  // removed first. One whose server still answers is left alone.
  if (rpc_server_is_stale(product, program, 1, port)) pm_unset_mapping(program, 1);
  if (!zel_svc_register(transport, static_cast<u_long>(program), 1, dispatch, IPPROTO_TCP)) {
    zel_log_disabled(0, 0, "register_ver_1_rpc", "unable to register(%x, 1, tcp).", program);
    SVC_DESTROY(transport);
    return -1;
  }
  return program;
}

// The registrations are independent: a refused one is only traced, the others are still tried, and
// the caller is not told. The service generator may be null, in which case none is registered.
void initialize_comm_app_interface(int32_t type, XdrGeneratorFn request, XdrGeneratorFn reply,
                                   ServiceGeneratorFn service) {
  if (!register_req_xdr_generator(type, 0, request)) trace("initialize_comm_app_interface", "request refused");
  if (!register_reply_xdr_generator(type, 0, reply)) trace("initialize_comm_app_interface", "reply refused");
  if (service != nullptr && !register_service_fcn_generator(type, 0, service)) {
    trace("initialize_comm_app_interface", "service refused");
  }
}

// Resets this file's own state only; the peers and the RPC table entries are not touched. Empty
// handles are {-1, -1} and not zero, as 0 is a valid peer index.
void rpc_servers_reset() {
  for (auto& row : g_handles) {
    for (PeerHandle& handle : row) handle = {-1, -1};
  }
  g_parent_set = 0;
  g_parent_zeldev_index = 0;
}
