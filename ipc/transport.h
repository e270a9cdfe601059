// The client factory the transports use for peers.
#pragma once
#include <rpc/rpc.h>

#include <cstdint>

// A TCP client to the IPv4 address in the first four of `address_bytes`
// (network order), port from the port map; NULL on failure.
CLIENT* rpc_client_for_address(const char* address_bytes, int32_t program, int32_t version);
