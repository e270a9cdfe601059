// Session messages: the liveness question to a peer's message module and
// the names of message and request types.
#pragma once
#include <cstdint>

#include "ipc/commrec.h"

// The incarnation number ARE_YOU_ALIVE answers for the peer's process; 0
// when it is not alive or on any failure.
int32_t check_alive(PeerHandle peer);

const char* sm_msg_type_name(int32_t type);
const char* sm_type_name(int32_t type);
