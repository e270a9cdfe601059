// Session negotiation through the message modules: session messages sent,
// answered and collected, the incoming-session input, and opening, cancelling
// and aborting sessions with peers.
#pragma once
#include <cstdint>

#include "ipc/commrec.h"

// An accepted incoming session.
struct SessionInput {
  PeerChannelAddress appl_address;
  PeerChannelAddress mm_address;
  Session_Id session;
  PeerHandle peer;
  int32_t compat;
};

// Results of the input operations.
constexpr int32_t SESS_INPUT_NONE = 0;
constexpr int32_t SESS_INPUT_ACCEPTED = 1;
constexpr int32_t SESS_INPUT_CANCELLED = 2;
constexpr int32_t SESS_INPUT_ABORTED = 3;

// How often one session request waits 10 s between checks of the callee.
constexpr uint64_t SESSION_ALIVE_CHECK_USEC = 10000000;

int create_session_message(const Session_Id* session, int32_t type, SessionMessage* out);
int send_session_request(PeerHandle peer, const SessionMessage* message);
int reply_session_message(const SessionMessage* request, int32_t type, int32_t reason);
int request_peer_comm_version(const PeerChannelAddress* address, int32_t* version);
// The peer, found or added; index -1 when the table is full or its request
// address cannot be set (the callers then refuse the packet or request).
PeerHandle sn_add_or_update_peer(const PeerChannelAddress* appl_address,
                                 const PeerChannelAddress* mm_address, int32_t peer_type,
                                 int32_t comm_type, int32_t comm_version);
int get_session_message(const Session_Id* session, const PeerChannelAddress* peer_mm_address,
                        int existing, int* retry, PeerChannelAddress* reply_address,
                        int32_t* type);
int process_session_message(const Session_Id* session, int* keep, int32_t* result);
int process_any_message(int* keep, SessionInput* input, int32_t* result);
int get_input_message(int32_t seconds, SessionInput* input, int32_t* result);
int fake_session_request();

int negotiate_session(int32_t type_index, PeerHandle peer, int32_t seconds, int32_t* p_error);
int initiate_session(PeerHandle peer, int32_t seconds, int32_t* result);
int cancel_comm_session(PeerHandle peer, const Session_Id* session, int32_t request_number);
int abort_comm_session(PeerHandle peer, const Session_Id* session, int32_t reason);
void abort_this_session(PeerHandle peer, int32_t reason);
// Wakes a compatibility peer through its port: 0 written as one XDR int;
// the first call after the peer was woken sends nothing.
int prod_peer(PeerHandle peer);
// Tests the portmapper afresh each time; 1 when usable.
int check_portmapper();
int portmapper_down();
