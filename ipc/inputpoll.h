// Input polling: gathering the own service sockets and the pipes of pipe
// peers into one list, detecting which are ready and choosing one fairly.
#pragma once
#include <cstdint>

#include "ipc/commrec.h"

constexpr int32_t COMM_INPUT_SOCKET = 1;
constexpr int32_t COMM_INPUT_PIPE = 2;

struct CommInputEntry {
  int32_t kind;     // COMM_INPUT_*
  intptr_t handle;  // the socket, or the pipe's read HANDLE
  int32_t ready;
  PeerHandle peer;  // index -1 for own sockets
};

// Refills the process-wide list from the service sockets and the pipe
// peers; the list stays valid until the next call.
void get_all_peer_inputs(int32_t* count, CommInputEntry** list);
// 0, or 1 when the detection failed; chosen: -1 when nothing is ready.
int comm_test_for_input(int32_t count, int32_t milliseconds, CommInputEntry* list,
                        int32_t* chosen);
// The number of ready inputs, 0 after the full time-out, -1 on failure or
// bad arguments. Every entry is watched, however many there are.
int comm_detect_input(int32_t count, int32_t milliseconds, CommInputEntry* list,
                      int32_t* first_ready);
// A ready entry's index, scanning in alternating directions from the
// current second modulo count; -1 when none is ready.
int32_t comm_choose_input(int32_t count, CommInputEntry* list);
void comm_mark_ready_socket(int32_t count, intptr_t socket, CommInputEntry* list,
                            int32_t* first_ready);
void comm_mark_ready_handle(int32_t count, intptr_t handle, CommInputEntry* list,
                            int32_t* first_ready);
// Ready sockets among the services' sockets, without waiting; 0 on failure.
int check_rpc_fds();
// Restarts the choice's direction (tests).
void comm_input_reset();
