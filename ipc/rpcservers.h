// The RPC tools' server lists: choosing, filling and removing server specs
// with their peers, the asynchronous server slots, the default server, the
// parent connection of an asynchronous server, version-1 registration and
// the stale-server probe.
#pragma once
#include <rpc/rpc.h>

#include <cstdint>

#include "foundation/wtext.h"
#include "ipc/rpctable.h"
#include "ipc/svcreg.h"

constexpr int32_t RPC_DEFAULT_SERVER_PROGID = 401;
constexpr int32_t RPC_HANDLE_PRODUCTS = 20;
// Bit of a comm kind that asks for a server of the old protocol.
constexpr int32_t RPC_KIND_OLD_PROTOCOL = 0x4000;
constexpr const char* RPC_PEER_NAME = "Zel/Develop";

int32_t comm_kind_to_type(int32_t kind);
int32_t product_peer_kind(int32_t type);

// The asynchronous server slots' names and program numbers.
int get_rpcnum_for_async_svr_index(int32_t slot, const char** name, int32_t* first, int32_t* second);
int find_async_server(const char* name, int32_t* slot, int32_t* first, int32_t* second);

int32_t add_rpc_server(int32_t product, const char* host, int32_t rpcnum, int32_t comm_kind,
                       const char* program, const char* data);
int32_t setup_async_rpc_server(int32_t product, int32_t slot, const char* host, int32_t rpcnum,
                               int32_t comm_kind, const char* program, const char* data);
int setup_rpc_server(int32_t product, int32_t slot, RpcServerSpec* spec, const char* host, int32_t rpcnum,
                     int32_t comm_kind, const char* program, const char* data);
int readd_rpc_server(int32_t product, int32_t slot, PeerHandle* out);
int subtract_rpc_server(int32_t product, const char* host, int32_t rpcnum, int32_t comm_kind,
                        const char* program, const char* data);
int set_rpc_server_peer(int32_t product, int32_t slot, const char* host, int32_t rpcnum, PeerHandle peer);
int rpcnum_is_async_server(int32_t product, int32_t rpcnum);
void clear_async_servers(int32_t product);
int32_t get_server_rpcnum(int32_t product, int32_t slot);
PeerHandle get_server_peer_handle(int32_t product, int32_t slot);
void set_server_peer_handle(int32_t product, int32_t slot, PeerHandle peer);
int find_server_of_decoded_sender(int32_t* product, int32_t* slot);
void set_default_server_index(int32_t product, int32_t slot);
RpcTableEntry* set_default_server(int32_t product, int32_t rpcnum);
int32_t default_server_progid();
int check_rpc_servers(int32_t product);

// The parent connection: "host:number:data:port[:slot]", where the data
// may hold one colon. 1, or 0 for a text without a host and number or a
// slot outside 0 to 5.
int set_parent_connection(int32_t product, const char* text);
// `host` holds RPC_TEXT_SIZE units; `data` (or NULL) RPC_TEXT_SIZE bytes.
int get_parent_connection(int32_t product, ZelWchar* host, int32_t* number, char* data);
int parent_connection_is_set();
int get_parent_host_port(int32_t product, char* host, int32_t* port);
int32_t rpc_set_async_mode(int32_t product, int32_t value);
int32_t rpc_get_async_mode(int32_t product);
int32_t zel_set_parent_zeldev_index(int32_t slot);
int32_t get_parent_zeldev_index();
int close_async_connections(int32_t product);

// Registers a new TCP transport in version 1 (a transient number for 322);
// the program number, or -1.
int32_t register_ver_1_rpc(int32_t product, int32_t program, int32_t port, RpcDispatch dispatch);
// 1 when a port is mapped for the program on this host but no server of it
// answers its null procedure there.
int rpc_server_is_stale(int32_t product, int32_t program, int32_t version, int32_t own_port);
void rpc_get_own_address(sockaddr_in* out);

// Registers the three generators under (type, version 0).
void initialize_comm_app_interface(int32_t type, XdrGeneratorFn request, XdrGeneratorFn reply,
                                   ServiceGeneratorFn service);

// Empties the handle table and the parent state (tests).
void rpc_servers_reset();
