// Session ids and the current session of this process.
#pragma once
#include <cstdint>

#include "ipc/commrec.h"

// The counter wraps from this back to 1.
constexpr int32_t SESSION_COUNTER_LAST = 2147483646;

int new_session_id(Session_Id* out);
int session_id_valid(const Session_Id* id);
int get_current_session_id(Session_Id* out);
void set_current_session_id(int32_t counter, int32_t pid, int32_t host, uint32_t usec);
void clear_current_session_id();
int in_session();
// Set while a served call waits for its first packet, whose session id it
// takes over: such a packet is not another session's.
void set_session_adopting(int flag);
int session_adopting();
void set_session_aborted(int flag);
int session_aborted();
// This machine's 4-byte address (network order), looked up once.
int32_t own_host_address();
// Restarts the counter and clears the current session (tests).
void session_reset();
