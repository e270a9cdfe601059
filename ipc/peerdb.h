// The peer table: the other processes this process talks to, named by
// handles that stay valid only while their entry lives; and the start of
// this process's own side: its message module and the first call to it.
#pragma once
#include <cstdint>

#include "foundation/wtext.h"
#include "ipc/commrec.h"

constexpr int32_t PEER_TABLE_SIZE = 100;
constexpr int32_t PEER_NAME_UNITS = 64;

// Peer types.
constexpr int32_t PEER_PRODUCT0_MM = 1;
constexpr int32_t PEER_PRODUCT_MM = 2;
constexpr int32_t PEER_DIRECT = 3;
constexpr int32_t PEER_OLD_CALLER = 4;
constexpr int32_t PEER_ASYNC = 5;

// The port that holds a reserved program number until its module
// registers itself.
constexpr uint16_t PEER_PLACEHOLDER_PORT = 5678;
// The process's bytes of a message-module path.
constexpr int32_t PEER_PATH_BYTES = 1024;

struct PeerDbEntry {
  int32_t in_use;
  ZelWchar name[PEER_NAME_UNITS];
  int32_t comm_type;
  int32_t peer_type;
  int32_t comm_version;
  int32_t compat_info[2];  // woken flag, port
  CommChannel out_channel;
  PeerChannelAddress out_request_address;
  CommChannel out_ack_channel;
  PeerChannelAddress mm_address;
  int32_t mm_addr_initialized;
  CommChannel mm_channel;
  int32_t product;
  int32_t rpcnum;
  int32_t reserved;
  PeerHandle handle;
  int32_t incarnation;
};

int add_peer(const char* name, int32_t comm_type, int32_t comm_version, int32_t product,
             int32_t rpcnum, const PeerChannelAddress* mm_address, int32_t peer_type,
             PeerHandle* out);
int add_peer_by_mm_address(const char* name, const PeerChannelAddress* mm_address, PeerHandle* out);
int get_peer_by_mm_address(const PeerChannelAddress* mm_address, PeerHandle* out);
int get_peer_by_req_address(const PeerChannelAddress* request_address, PeerHandle* out);
int find_async_peer(PeerHandle* out);
int next_peer(int32_t index, int32_t ignored, PeerHandle* out);
int peer_addresses_equal(const PeerChannelAddress* a, const PeerChannelAddress* b);
int invalidate_peer(PeerHandle peer);
int reset_all_peers();
int32_t peerdb_garbage_collect();
int verify_peer(PeerHandle peer, int adopt);

int get_peer_comm_type(PeerHandle peer, int32_t* out);
int get_peer_comm_version(PeerHandle peer, int32_t* out);
int set_peer_type(PeerHandle peer, int32_t type);
int get_peer_type(PeerHandle peer, int32_t* out);
int set_peer_compat_info(PeerHandle peer, int32_t flag, int32_t port);
int get_peer_compat_info(PeerHandle peer, int32_t* flag, int32_t* port);
int set_peer_out_channel(PeerHandle peer, const CommChannel* channel);
int get_peer_out_channel(PeerHandle peer, CommChannel* out);
int set_peer_out_request_address(PeerHandle peer, const PeerChannelAddress* address);
int get_peer_out_request_address(PeerHandle peer, PeerChannelAddress* out);
int set_peer_out_ack_channel(PeerHandle peer, const CommChannel* channel);
int get_peer_out_ack_channel(PeerHandle peer, CommChannel* out);
int set_peer_mm_address(PeerHandle peer, const PeerChannelAddress* address);
int get_peer_mm_address(PeerHandle peer, PeerChannelAddress* out);
int set_peer_mm_addr_initialized(PeerHandle peer, int32_t flag);
int get_peer_mm_addr_initialized(PeerHandle peer, int32_t* out);
int set_peer_mm_channel(PeerHandle peer, const CommChannel* channel);
int get_peer_mm_channel(PeerHandle peer, CommChannel* out);
int set_peer_incarnation_number(PeerHandle peer, int32_t number);
int get_peer_incarnation_number(PeerHandle peer, int32_t* out);

int peer_has_msg_module(int32_t index);
int peer_index_in_use(int32_t index);
int peer_handle_of_index(PeerHandle* out, int32_t index);
int peer_handle_valid(int32_t index, int32_t unique);

int get_handle_to_last_caller(PeerHandle* out);
void set_decoded_sender(int32_t index, int32_t unique);
int get_decoded_sender(PeerHandle* out);
void clear_decoded_sender();

int launch_msg_module(const char* path, int register_parent);
int session_initialize(PeerChannelAddress mm_address, int register_parent);
int reserve_msg_module_progid(int32_t* program, int32_t version, int32_t protocol);
// `buffer` holds PEER_PATH_BYTES bytes.
char* get_comm_msg_exe_env(int ignored, char* buffer);

// This process's start time given to its module (its incarnation number);
// 0 before session_initialize.
int32_t peerdb_incarnation();
// How long the launch waits for a module to answer or to go, in seconds.
int32_t peerdb_set_launch_wait(int32_t seconds);
// The entry itself, for tests; NULL for a bad index.
const PeerDbEntry* peerdb_entry(int32_t index);
