// Input polling over service sockets and peer pipes.
#include "ipc/inputpoll.h"

#include <poll.h>
#include <rpc/rpc.h>

#include <cerrno>
#include <new>
#include <vector>

#include "files/fatal.h"
#include "ipc/peerdb.h"
#include "ipc/sessorder.h"
#include "ipc/xdrstream.h"
#include "platform/base.h"
#include "platform/process.h"

namespace {

// Gathers the service sockets and the read ends of pipe peers into one process-wide list, waits
// until an entry has input, and picks the one to serve. The usual path is get_all_peer_inputs,
// then comm_test_for_input, which has comm_detect_input set the ready marks and comm_choose_input
// settle a tie. Sockets are waited on with poll, but pipes are only peeked, so a list that holds a
// pipe is scanned in short rounds until a deadline. Callers share the list and the scan direction,
// and a refill invalidates the pointer handed out before.
std::vector<CommInputEntry> g_inputs;
int32_t g_direction = 1;

void add_input(const CommInputEntry& entry) {
  try {
    g_inputs.push_back(entry);
  } catch (const std::bad_alloc&) {
    zel_fatal_exit();
  }
}

// Polls the sockets once; EINTR repeats with the time that is left.
int poll_sockets(std::vector<pollfd>* fds, int32_t milliseconds) {
  // The deadline is fixed once, so a wait cut short by a signal does not start over; 2500 ms is
  // split into 2 s and 500000 us.
  ZelTimeval deadline = {};
  deadline_from_now(milliseconds / 1000, (milliseconds % 1000) * 1000, &deadline);
  for (;;) {
    for (pollfd& fd : *fds) fd.revents = 0;
    ZelTimeval now = {};
    session_now(&now);
    ZelTimeval left = {};
    timeval_sub(&deadline, &now, &left);
    const int64_t wait_ms = int64_t{left.tv_sec} * 1000 + left.tv_usec / 1000;
    const int result = poll(fds->data(), fds->size(), static_cast<int>(wait_ms));
    if (result >= 0 || errno != EINTR) return result;
  }
}

// Any nonzero revents counts, not just POLLIN, so a hang-up or an error also marks the socket
// ready.
int mark_polled(const std::vector<pollfd>& fds, int32_t count, CommInputEntry* list,
                int32_t* first_ready) {
  int ready = 0;
  for (const pollfd& fd : fds) {
    if (fd.revents == 0) continue;
    ++ready;
    comm_mark_ready_socket(count, fd.fd, list, first_ready);
  }
  return ready;
}

// Pipe entries whose reading stream already holds buffered packet bytes.
int count_buffered_pipes(int32_t count, CommInputEntry* list, int32_t* first_ready) {
  int buffered = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (list[i].kind != COMM_INPUT_PIPE) continue;
    int32_t comm_type = 0;
    CommChannel channel = {};
    // The peer is looked up again because channel.pipes has meaning only while its transport is
    // pipes.
    if (!get_peer_comm_type(list[i].peer, &comm_type) || comm_type != COMM_TYPE_PIPES) continue;
    if (!get_peer_out_channel(list[i].peer, &channel)) continue;
    // Bytes already read into the stream no longer show in PeekNamedPipe, so without this test a
    // buffered packet would go unnoticed until more bytes arrived.
    if (xdrpkt_has_data(&channel.pipes.in)) {
      ++buffered;
      comm_mark_ready_handle(count, list[i].handle, list, first_ready);
    }
  }
  return buffered;
}

// Peeks each distinct pipe handle; -1 when one failed and none is ready.
int peek_pipes(const std::vector<intptr_t>& handles, int32_t count, CommInputEntry* list,
               int32_t* first_ready, int ready) {
  bool failed = false;
  for (intptr_t handle : handles) {
    DWORD available = 0;
    // With a null buffer of size zero the bytes stay in the pipe and only their number is
    // reported.
    if (!PeekNamedPipe(reinterpret_cast<HANDLE>(handle), nullptr, 0, nullptr, &available,
                       nullptr)) {
      failed = true;
    } else if (available > 0) {
      ++ready;
      comm_mark_ready_handle(count, handle, list, first_ready);
    }
  }
  // One bad pipe does not hide the others: a failed peek beside a pipe with 12 bytes gives 1,
  // beside an empty one -1.
  return failed && ready == 0 ? -1 : ready;
}

}  // namespace

void get_all_peer_inputs(int32_t* count, CommInputEntry** list) {
  g_inputs.clear();
  for (int i = 0; svc_pollfd != nullptr && i < svc_max_pollfd; ++i) {
    if (svc_pollfd[i].fd >= 0) add_input({COMM_INPUT_SOCKET, svc_pollfd[i].fd, 0, {-1, -1}});
  }
  PeerHandle peer = {-1, -1};
  while (next_peer(peer.index, peer.unique, &peer)) {
    int32_t comm_type = 0;
    CommChannel channel = {};
    if (!get_peer_comm_type(peer, &comm_type) || comm_type != COMM_TYPE_PIPES) continue;
    if (!get_peer_out_channel(peer, &channel)) continue;
    add_input({COMM_INPUT_PIPE, reinterpret_cast<intptr_t>(channel.pipes.read), 0, peer});
  }
  // With no sockets and no pipe peers the count is 0, which comm_detect_input answers with -1 and
  // comm_test_for_input with 1.
  if (count != nullptr) *count = static_cast<int32_t>(g_inputs.size());
  if (list != nullptr) *list = g_inputs.data();
}

void comm_mark_ready_socket(int32_t count, intptr_t socket, CommInputEntry* list,
                            int32_t* first_ready) {
  for (int32_t i = 0; i < count; ++i) {
    if (list[i].kind != COMM_INPUT_SOCKET || list[i].handle != socket) continue;
    list[i].ready = 1;
    // Keeps the entry marked first, which need not be the lowest index; the caller sets -1
    // beforehand.
    if (first_ready != nullptr && *first_ready == -1) *first_ready = i;
  }
}

void comm_mark_ready_handle(int32_t count, intptr_t handle, CommInputEntry* list,
                            int32_t* first_ready) {
  for (int32_t i = 0; i < count; ++i) {
    // A socket number can equal a pipe's handle value, so the kind is compared too. Entries that
    // share the handle are marked together.
    if (list[i].kind == COMM_INPUT_SOCKET || list[i].handle != handle) continue;
    list[i].ready = 1;
    if (first_ready != nullptr && *first_ready == -1) *first_ready = i;
  }
}

int comm_detect_input(int32_t count, int32_t milliseconds, CommInputEntry* list,
                      int32_t* first_ready) {
  if (first_ready != nullptr) *first_ready = -1;
  if (count <= 0 || list == nullptr) return -1;
  if (milliseconds < 0) milliseconds = 0;
  std::vector<pollfd> sockets;
  std::vector<intptr_t> handles;
  for (int32_t i = 0; i < count; ++i) {
    list[i].ready = 0;
    if (list[i].kind == COMM_INPUT_SOCKET) {
      sockets.push_back({static_cast<int>(list[i].handle), POLLIN, 0});
      continue;
    }
    bool known = false;
    for (intptr_t handle : handles) known = known || handle == list[i].handle;
    if (!known) handles.push_back(list[i].handle);
  }
  // Without pipes, poll can sleep through the whole time-out and no rounds are needed.
  if (handles.empty()) {
    const int result = poll_sockets(&sockets, milliseconds);
    return result > 0 ? mark_polled(sockets, count, list, first_ready) : result;
  }
  ZelTimeval deadline = {};
  deadline_from_now(milliseconds / 1000, (milliseconds % 1000) * 1000, &deadline);
  int socket_result = 0;
  int pipe_count = 0;
  for (;;) {
    socket_result = 0;
    if (!sockets.empty()) {
      // The sockets get no waiting time here, since a sleep in poll would delay the look at the
      // pipes.
      socket_result = poll_sockets(&sockets, 0);
      if (socket_result > 0) socket_result = mark_polled(sockets, count, list, first_ready);
    }
    pipe_count = count_buffered_pipes(count, list, first_ready);
    pipe_count = peek_pipes(handles, count, list, first_ready, pipe_count);
    // A failure on one side alone does not end the wait, as the other side may still deliver.
    if (socket_result > 0 || pipe_count > 0 || (socket_result < 0 && pipe_count < 0)) break;
    // Tested after a full round, so a time-out of 0 still looks at the inputs once.
    if (deadline_passed(&deadline)) break;
    sleep_usec(1000);
  }
  if (pipe_count > 0) return socket_result > 0 ? socket_result + pipe_count : pipe_count;
  if (pipe_count < 0 && socket_result <= 0) return -1;
  return socket_result;
}

int32_t comm_choose_input(int32_t count, CommInputEntry* list) {
  if (count <= 0 || list == nullptr) return -1;
  ZelTimeval now = {};
  session_now(&now);
  // At second 100 with 7 entries the start is 2. If the direction turns to -1, the scan visits 2,
  // 1, 0 and then 6, 5, 4, 3, so no position is favoured for long.
  const int32_t start = static_cast<int32_t>((now.tv_sec < 0 ? -int64_t{now.tv_sec} : now.tv_sec) % count);
  g_direction = -g_direction;
  for (int32_t i = start; i >= 0 && i < count; i += g_direction) {
    if (list[i].ready) return i;
  }
  for (int32_t i = g_direction > 0 ? 0 : count - 1; i != start; i += g_direction) {
    if (list[i].ready) return i;
  }
  return -1;
}

int comm_test_for_input(int32_t count, int32_t milliseconds, CommInputEntry* list,
                        int32_t* chosen) {
  int32_t first = -1;
  if (chosen != nullptr) *chosen = -1;
  const int ready = comm_detect_input(count, milliseconds, list, &first);
  if (ready < 0) return 1;
  // With a count of 1 there was a single marking call, so first already names the entry.
  if (chosen != nullptr && ready > 0) *chosen = ready == 1 ? first : comm_choose_input(count, list);
  return 0;
}

int check_rpc_fds() {
  std::vector<pollfd> fds;
  for (int i = 0; svc_pollfd != nullptr && i < svc_max_pollfd; ++i) {
    if (svc_pollfd[i].fd >= 0) fds.push_back({svc_pollfd[i].fd, POLLIN, 0});
  }
  if (fds.empty()) return 0;
  const int result = poll(fds.data(), fds.size(), 0);
  // A failed poll, an interrupted one included, reads as nothing ready.
  if (result <= 0) return 0;
  int ready = 0;
  for (const pollfd& fd : fds) ready += fd.revents != 0 ? 1 : 0;
  return ready;
}

void comm_input_reset() { g_direction = 1; }
