// The records that the modules of the communication layer share: peer
// handles, channel addresses, session ids, session messages and channels.
#pragma once
#include <rpc/rpc.h>
#include <sys/select.h>

#include <cstdint>

#include "platform/base.h"

// The name of one entry of the peer table: its index and the unique number
// it was given; a handle of a freed entry never matches again.
struct PeerHandle {
  int32_t index;
  int32_t unique;
};

// Kinds of a channel address.
constexpr int32_t CHANNEL_UNINITIALIZED = 0;
constexpr int32_t CHANNEL_INTERNET = 1;
constexpr int32_t CHANNEL_ANONPIPES = 2;
// Bytes of the host field; the first four hold the IPv4 address in network
// order.
constexpr int CHANNEL_HOST_BYTES = 8;

// Where a process's service or message module is reached.
struct PeerChannelAddress {
  int32_t reserved;  // carried unchanged; 0 in addresses made here
  int32_t kind;      // CHANNEL_*
  int32_t program;   // kind 1 only
  int32_t version;
  char host[CHANNEL_HOST_BYTES];
};

// A session's name: counter, the making process's id and host address, and
// the microseconds of the time it was made.
struct Session_Id {
  int32_t counter;
  int32_t pid;
  int32_t host;
  uint32_t usec;
};

// Session message types and reasons.
constexpr int32_t SM_MSG_NULL = 0;
constexpr int32_t SM_MSG_REQUEST = 1;
constexpr int32_t SM_MSG_ACCEPT = 2;
constexpr int32_t SM_MSG_REJECT = 3;
constexpr int32_t SM_MSG_CANCEL = 4;
constexpr int32_t SM_MSG_ABORT = 5;

constexpr int32_t SM_REASON_NULL = 0;
constexpr int32_t SM_REJECT_DEADLOCK = 1;
constexpr int32_t SM_ABORT_ERROR = 2;
constexpr int32_t SM_ABORT_NO_PROC = 3;
constexpr int32_t SM_ABORT_PROC_DIED = 4;
constexpr int32_t SM_ABORT_USER_REQ = 5;
constexpr int32_t SM_CANCEL_PROTO = 6;
constexpr int32_t SM_REJECT_PROTO = 7;

// One session message as message modules queue it.
struct SessionMessage {
  int32_t msg_type;
  Session_Id session;
  int32_t request_number;
  PeerChannelAddress appl_address;  // the sender's request address
  PeerChannelAddress mm_address;    // the sender's message module
  int32_t reason;
  int32_t incarnation;  // the sender's start time, seconds since 1970
};

// Session statuses of the operations that talk to message modules.
constexpr int COM_SES_SUCCESS = 0;
constexpr int COM_SES_APPL_ERR = 1;
constexpr int COM_SES_PROTO_ERR = 2;
constexpr int COM_SES_TRANSP_ERR = 3;
constexpr int COM_SES_ADDR_ERR = 4;
constexpr int COM_SES_PROC_ERR = 5;
constexpr int COM_SES_TIMEOUT_ERR = 6;
constexpr int COM_SES_UNKNOWN_ERR = 7;

// Comm types and versions of peers.
constexpr int32_t COMM_TYPE_RPC = 1;
constexpr int32_t COMM_TYPE_PIPES = 2;
constexpr int32_t COMM_VERSION_OLD = 0;
constexpr int32_t COMM_VERSION_SESSION = 1;

// The program number that asks for a transient number, and the range that
// transient numbers are taken from.
constexpr int32_t RPC_TRANSIENT_ASK = 322;
constexpr int32_t RPC_TRANSIENT_FIRST = 0x40000000;
constexpr int32_t RPC_TRANSIENT_LAST = 0x5FFFFFFF;

// The pipe channel of a pipe peer: the handles twice and a packet-pipe
// stream for each direction.
struct PipeChannel {
  HANDLE read;
  HANDLE write;
  HANDLE read_again;
  HANDLE write_again;
  XDR in;   // decoding from `read`
  XDR out;  // encoding to `write`
};

// A channel holds, by use, a client, a service transport, a pipe channel
// or a set of sockets.
union CommChannel {
  CLIENT* client;
  SVCXPRT* transport;
  PipeChannel pipes;
  fd_set sockets;
};
