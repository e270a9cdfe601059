// zel_comm_msg, the message module of one process of the communication
// layer. Started as "zel_comm_msg PROGRAM VERSION PID", it serves that
// program and version over TCP, queues the session messages sent to its
// process until the process collects them, and answers for the process
// with the start time it gave at INITIALIZE (1 before, 0 once the process
// is gone). The queue procedures, INITIALIZE and SHUTDOWN are served to
// local callers only. With its process gone it answers 0 for a grace time
// (ZEL_COMM_MSG_GRACE_MS, default 10 s), then removes its mapping and ends;
// SHUTDOWN ends it at once. The queue holds at most ZEL_COMM_MSG_QUEUE
// messages (default 1000); a full queue answers MESSAGE with an error.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/hostname.h"
#include "files/portmap.h"
#include "files/rpcdisp.h"
#include "foundation/xarray.h"
#include "ipc/mmxdr.h"
#include "ipc/peerdb.h"
#include "platform/base.h"
#include "platform/process.h"

namespace {

// Runs a single-process mailbox: main registers the program, then alternates between serving ready
// sockets and checking whether the owner still lives. A request passes through dispatch, which
// decodes it, and answer, which checks its type and origin, works on g_queue and fills the
// response that dispatch sends and releases. The owner's state is latched in g_gone, which decides
// both the number given to peers and when the loop ends. Local addresses and the owner's handle
// must be set up before the first request is served.
constexpr DWORD kGraceDefaultMs = 10000;
constexpr int32_t kQueueDefault = 1000;
constexpr long kPollMicroseconds = 100000;
constexpr int kMaxLocalAddresses = 16;

int32_t g_program = 0;
int32_t g_version = 0;
HANDLE g_process = nullptr;  // the owner, watched through its handle
bool g_gone = false;
DWORD g_gone_at = 0;
bool g_initialized = false;
int32_t g_start_time = 0;
bool g_stop = false;
int32_t g_queue_limit = kQueueDefault;
int32_t g_next_id = 1;
std::vector<QueuedMessage> g_queue;
uint32_t g_local[kMaxLocalAddresses];  // the computer name's addresses
int g_local_count = 0;

DWORD setting(const char* name, DWORD fallback) {
  char text[32];
  const DWORD length = GetEnvironmentVariableA(name, text, sizeof text);
  // A length at or above the buffer size means the value did not fit, so the default applies, as
  // it does for an unset variable or trailing text such as "500x".
  if (length == 0 || length >= sizeof text) return fallback;
  char* end = nullptr;
  const unsigned long value = strtoul(text, &end, 10);
  return end != text && *end == '\0' ? static_cast<DWORD>(value) : fallback;
}

void learn_local_addresses() {
  char name[PM_HOST_NAME_BYTES + 1];
  if (!zel_get_computer_name(name, sizeof name)) return;
  const hostent* entry = gethostbyname(name);
  if (entry == nullptr || entry->h_addrtype != AF_INET) return;
  for (int i = 0; entry->h_addr_list[i] != nullptr && g_local_count < kMaxLocalAddresses; ++i) {
    // Addresses stay in network byte order, the form in which caller_is_local compares them.
    memcpy(&g_local[g_local_count++], entry->h_addr_list[i], 4);
  }
}

bool caller_is_local(SVCXPRT* transport) {
  const netbuf* from = svc_getrpccaller(transport);
  if (from == nullptr || from->buf == nullptr || from->len < sizeof(sockaddr_in)) return false;
  const auto* caller = static_cast<const sockaddr_in*>(from->buf);
  if (caller->sin_family != AF_INET) return false;
  const uint32_t address = caller->sin_addr.s_addr;
  // In host order the first octet is the top byte, so the whole 127.x.x.x loopback range counts as
  // local.
  if ((ntohl(address) >> 24) == 127) return true;
  for (int i = 0; i < g_local_count; ++i) {
    if (g_local[i] == address) return true;
  }
  return false;
}

void watch_process() {
  if (g_gone) return;
  // A process handle becomes signalled when the process ends, and a zero time-out makes this a
  // poll. A null handle, left when the process could not be opened, counts as gone.
  if (g_process == nullptr || WaitForSingleObject(g_process, 0) == WAIT_OBJECT_0) {
    g_gone = true;
    // Recorded once, because g_gone never goes back to false; the grace time runs from this
    // moment.
    g_gone_at = GetTickCount();
  }
}

// What the module answers for its process.
int32_t process_number() {
  watch_process();
  if (g_gone) return 0;
  return g_initialized ? g_start_time : 1;
}

int32_t new_id() {
  const int32_t id = g_next_id;
  // Wraps from 0x7FFFFFFF to 1 and so skips 0, which take_first uses to say that nothing was
  // found.
  g_next_id = g_next_id >= 0x7FFFFFFF ? 1 : g_next_id + 1;
  return id;
}

bool same_session(const Session_Id& a, const Session_Id& b) {
  return a.counter == b.counter && a.pid == b.pid && a.host == b.host && a.usec == b.usec;
}

void error(MmResponse* response, int32_t code) {
  response->type = SM_TYPE_ERROR;
  response->body.error = code;
}

// Takes the first queued message that `wanted` accepts into the response.
template <class Wanted>
void take_first(MmResponse* response, Wanted wanted) {
  // The scan starts at the oldest message, so matching messages leave in order of arrival.
  for (size_t i = 0; i < g_queue.size(); ++i) {
    if (wanted(g_queue[i])) {
      response->body.queued = g_queue[i];
      g_queue.erase(g_queue.begin() + static_cast<long>(i));
      return;
    }
  }
  // Finding nothing is not an error: the response keeps its type and carries id 0.
  response->body.queued.id = 0;
}

void peek_requests(MmResponse* response) {
  RequestList& list = response->body.requests;
  list = {0, nullptr};
  for (const QueuedMessage& queued : g_queue) {
    if (queued.message.msg_type != SM_MSG_REQUEST) continue;
    // Entries are copied into a list of their own and the queue stays as it is; dispatch frees the
    // list after the reply.
    xar_alloc_or_append(&list.list, 1, sizeof queued, 8, &queued);
    ++list.count;
  }
}

// The request type each procedure takes.
constexpr int32_t kRequestType[] = {0, SM_TYPE_MESSAGE, SM_TYPE_ARE_YOU_ALIVE, SM_TYPE_GET_NEXT,
                                    SM_TYPE_GET_NEXT_SESSION, SM_TYPE_PEEK_REQUESTS, SM_TYPE_DELETE,
                                    SM_TYPE_INITIALIZE, SM_TYPE_SHUTDOWN, SM_TYPE_VERSION};

void answer(u_long procedure, const MmRequest& request, bool local, MmResponse* response) {
  // The table is indexed by procedure number, so its order must follow the MM_PROC values, and
  // dispatch has already refused larger numbers. A type that does not fit is turned away before
  // the body is read.
  if (request.type != kRequestType[procedure]) return error(response, MM_ERR_BAD_REQUEST);
  // Peers on other hosts need these three; the remaining procedures read or change the owner's
  // queue and state.
  const bool open = procedure == MM_PROC_MESSAGE || procedure == MM_PROC_ARE_YOU_ALIVE ||
                    procedure == MM_PROC_GET_VERSION;
  if (!open && !local) return error(response, MM_ERR_NOT_LOCAL);
  switch (procedure) {
    case MM_PROC_MESSAGE: {
      const int32_t number = process_number();
      // With the process gone the message is dropped, yet the reply is a normal one whose number 0
      // tells the sender so. Before INITIALIZE the number is 1 and messages are queued already.
      if (number != 0) {
        if (static_cast<int32_t>(g_queue.size()) >= g_queue_limit) return error(response, MM_ERR_QUEUE_FULL);
        g_queue.push_back({new_id(), request.body.message});
      }
      response->type = SM_TYPE_MESSAGE;
      response->body.number = number;
      return;
    }
    case MM_PROC_ARE_YOU_ALIVE:
      response->type = SM_TYPE_ARE_YOU_ALIVE;
      response->body.number = process_number();
      return;
    case MM_PROC_GET_NEXT:
      response->type = SM_TYPE_GET_NEXT;
      take_first(response, [](const QueuedMessage&) { return true; });
      return;
    case MM_PROC_GET_NEXT_SESSION: {
      response->type = SM_TYPE_GET_NEXT_SESSION;
      const Session_Id session = request.body.session;
      take_first(response, [&](const QueuedMessage& queued) {
        // Requests are passed over even when their session matches, so they stay queued for
        // GET_NEXT.
        return queued.message.msg_type != SM_MSG_REQUEST && same_session(queued.message.session, session);
      });
      return;
    }
    case MM_PROC_PEEK_REQUESTS:
      response->type = SM_TYPE_PEEK_REQUESTS;
      peek_requests(response);
      return;
    case MM_PROC_DELETE:
      // An id that is no longer queued changes nothing and still gets the normal reply.
      for (size_t i = 0; i < g_queue.size(); ++i) {
        if (g_queue[i].id == request.body.queue_id) {
          g_queue.erase(g_queue.begin() + static_cast<long>(i));
          break;
        }
      }
      response->type = SM_TYPE_DELETE;
      return;
    case MM_PROC_INITIALIZE:
      g_initialized = true;
      g_start_time = request.body.init.start_time;
      response->type = SM_TYPE_INITIALIZE;
      response->body.number = 0;  // no parent port to give
      return;
    case MM_PROC_SHUTDOWN:
      // Only sets the flag, so dispatch can still send this reply before main leaves its loop.
      g_stop = true;
      response->type = SM_TYPE_SHUTDOWN;
      return;
    case MM_PROC_GET_VERSION:
      response->type = SM_TYPE_VERSION;
      response->body.version = MM_COMM_VERSION;
      return;
  }
}

void dispatch(svc_req* request, SVCXPRT* transport) {
  if (request->rq_proc == NULLPROC) {
    svc_sendreply(transport, reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(xdr_void)), nullptr);
    return;
  }
  if (request->rq_proc > MM_PROC_GET_VERSION) {
    svcerr_noproc(transport);
    return;
  }
  // Must start zeroed, since XDR decoding allocates where it finds null pointers and writes
  // through others.
  MmRequest arguments = {};
  if (!svc_getargs(transport, mm_request_proc(), reinterpret_cast<char*>(&arguments))) {
    svcerr_decode(transport);
    return;
  }
  MmResponse response = {};
  answer(request->rq_proc, arguments, caller_is_local(transport), &response);
  if (!svc_sendreply(transport, mm_response_proc(), reinterpret_cast<char*>(&response))) {
    svcerr_systemerr(transport);
  }
  svc_freeargs(transport, mm_request_proc(), reinterpret_cast<char*>(&arguments));
  // Checks the response type rather than the procedure, because a refused peek carries an error
  // code in the body and no list.
  if (response.type == SM_TYPE_PEEK_REQUESTS) XAR_FREE(&response.body.requests.list);
}

bool parse(const char* text, int32_t* out) {
  char* end = nullptr;
  const long value = strtol(text, &end, 10);
  if (end == text || *end != '\0') return false;
  *out = static_cast<int32_t>(value);
  return true;
}

// Takes over the program's mapping: a placeholder goes, another live
// mapping means another module serves the program.
bool take_mapping(SVCXPRT* transport) {
  sockaddr_in self = {};
  self.sin_family = AF_INET;
  self.sin_addr.s_addr = zel_get_own_host_addr();
  const uint16_t port = pm_get_mapped_port(&self, g_program, g_version, PM_PROTOCOL_TCP);
  // A placeholder mapping has no server behind it, so it is removed to let the registration below
  // succeed.
  if (port == PEER_PLACEHOLDER_PORT) {
    pm_unset_mapping(g_program, g_version);
  } else if (port != 0) {
    fprintf(stderr, "zel_comm_msg: program %d version %d is served at port %d already\n", g_program,
            g_version, port);
    return false;
  }
  return zel_svc_register(transport, static_cast<u_long>(g_program), static_cast<u_long>(g_version),
                          dispatch, IPPROTO_TCP) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  int32_t pid = 0;
  if (argc != 4 || !parse(argv[1], &g_program) || !parse(argv[2], &g_version) || !parse(argv[3], &pid)) {
    fprintf(stderr, "usage: zel_comm_msg PROGRAM VERSION PID\n");
    return 2;
  }
  const DWORD grace = setting("ZEL_COMM_MSG_GRACE_MS", kGraceDefaultMs);
  g_queue_limit = static_cast<int32_t>(setting("ZEL_COMM_MSG_QUEUE", kQueueDefault));
  // A failure here is not fatal: the module then answers 0 and ends after the grace time.
  g_process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  learn_local_addresses();
  SVCXPRT* transport = zel_svctcp_create(RPC_ANYSOCK, 0, 0);
  if (transport == nullptr || !take_mapping(transport)) {
    fprintf(stderr, "zel_comm_msg: cannot serve program %d version %d\n", g_program, g_version);
    return 1;
  }
  while (!g_stop) {
    // select overwrites the set it is given, so each round works on a copy.
    fd_set ready = svc_fdset;
    // Set anew each round because Linux select may change it; the short wait lets the owner's end
    // be noticed without traffic.
    timeval wait = {0, kPollMicroseconds};
    if (select(svc_maxfd + 1, &ready, nullptr, nullptr, &wait) > 0) {
      zel_svc_serve_ready(&ready, svc_maxfd, ZEL_SVC_GUARD_MS);
    }
    watch_process();
    // Unsigned subtraction stays right when the tick count wraps: gone at 0xFFFFFFF0 and now 0x10
    // gives 32 ms.
    if (g_gone && GetTickCount() - g_gone_at >= grace) break;
  }
  zel_svc_unregister(static_cast<u_long>(g_program), static_cast<u_long>(g_version));
  return 0;
}
