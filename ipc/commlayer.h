// The communication layer's start-up and its initialised and active flags.
#pragma once
#include <cstdint>

#include "ipc/commrec.h"

int comm_layer_initialized();
void set_comm_layer_initialized(int flag);
// Clears the initialised flag and closes the own service channel; 1.
int comm_layer_reset();
// Sets the active flag; the previous one.
int set_comm_active(int flag);
int comm_active();

// Starts the layer: sockets, the message module in modes 1 and 2, the own
// service channel. 1 when the layer is (or already was) initialised, which
// also makes an inactive layer active again; else 0.
int comm_layer_initialize(int launch_flag);
int comm_layer_init();
// Creates and registers this process's own session-protocol service; 1 or 0.
int open_in_channel();
// The own service's transport, NULL while none is open.
SVCXPRT* comm_in_channel();

// A kind-1 address of `program`, version 2, on `host` (4 bytes in network
// order; the own host when NULL).
void make_inet_channel_address(PeerChannelAddress* out, int32_t program, const char* host);
