// The RPC tools' table: one entry per product index with the application's
// marshalling values, the server specs and the parent connection; TCP
// client creation and transient program registration.
#pragma once
#include <rpc/rpc.h>

#include <cstdint>

#include "foundation/wtext.h"
#include "ipc/commrec.h"

constexpr int32_t RPC_TABLE_ENTRIES = 21;  // indexes 0 to 20
constexpr int32_t RPC_TABLE_MARKER = 321;
constexpr int32_t RPC_APP_VALUES = 10;
constexpr int32_t RPC_SERVER_SPECS = 32;
constexpr int32_t RPC_ASYNC_SLOTS = 6;
constexpr int32_t RPC_TEXT_SIZE = 256;
constexpr int32_t RPC_SPEC_NAME_UNITS = 32;

// A plain channel of the tools: a TCP socket, two files or two descriptors,
// each with an XDR stream per direction.
struct RpcChannel {
  int32_t kind;
  int32_t open;
  char name[RPC_TEXT_SIZE];
  int32_t port;
  int32_t listen_socket;
  intptr_t write_side;
  intptr_t read_side;
  intptr_t write_stream;
  intptr_t read_stream;
  XDR write_xdr;
  XDR read_xdr;
  int32_t pipes;
};

// An application row of a service table: the service function first.
struct RpcServiceRow {
  intptr_t words[5];
};

// One server a product may call.
struct RpcServerSpec {
  ZelWchar name[RPC_SPEC_NAME_UNITS];
  char host[RPC_TEXT_SIZE];
  char data[RPC_TEXT_SIZE];
  intptr_t unused[2];
  int32_t rpcnum;  // 0: a free server entry
  int32_t process;
  int32_t comm_type;
  intptr_t unused_word;
  RpcChannel channel;
};

// The application values given to the set-up operations (pointer-sized:
// some hold routines and tables).
struct RpcTableEntry {
  int32_t marker;
  intptr_t app_values[RPC_APP_VALUES];
  int32_t own_program;
  int32_t comm_type;
  int32_t server_count;
  RpcServerSpec servers[RPC_SERVER_SPECS];
  int32_t default_server;
  int32_t callback_program;
  // The parent connection of a program started as an asynchronous server.
  char parent_host[RPC_TEXT_SIZE];
  int32_t parent_number;
  int32_t parent_descriptor;
  int32_t parent_link_kind;
  char parent_host_name[RPC_TEXT_SIZE];
  int32_t parent_port;
  int32_t parent_listen_socket;
  int32_t parent_request_socket;
  int32_t parent_request_descriptor;
  char parent_data[RPC_TEXT_SIZE];
  int32_t async_mode;
  RpcChannel async_channels[RPC_ASYNC_SLOTS];
};

// The entry of an index; NULL (reported) above 20 or below 0.
RpcTableEntry* get_rpc_table_entry16(int32_t index);

// A TCP client handle to a program on a named host (port from the port
// map), or NULL. The name is used whole.
CLIENT* rpc_client_create(const char* host, int32_t program, int32_t version);
void destroy_client(CLIENT* client);

using RpcDispatch = void (*)(svc_req* request, SVCXPRT* transport);
// Most candidates a transient search tries before it gives up.
constexpr int32_t RPC_TRANSIENT_MAX_TRIES = 4096;
// Registers the transport under the first free transient number for
// versions 1 to `highest`; that number, or 0.
int32_t register_transient_rpc(SVCXPRT* transport, int32_t highest, RpcDispatch dispatch,
                               int32_t protocol);
// The TCP port mapped for a program and version on this host; 0 when none.
int32_t rpc_get_local_port(int32_t program, int32_t version);

// The next transient candidate after `number`, within the transient range.
int32_t rpc_next_transient(int32_t number);
// Forgets the remembered transient number and empties the table (tests).
void rpc_table_reset();
