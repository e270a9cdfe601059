// A PDM server for the end-to-end runs: it registers the server's program
// (391783, version 1, over TCP) as every server of the machine does, writes
// "ready" into its log, answers the null call with a line "null" in the log
// for each, and ends on SIGTERM or once its platform root is gone.
//   zel_pdm_server_standin LOG
#include <netinet/in.h>
#include <rpc/rpc.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "files/portmap.h"
#include "files/rpcdisp.h"

namespace {

constexpr u_long kProgram = 391783;
constexpr u_long kVersion = 1;

const char* g_log = nullptr;
volatile sig_atomic_t g_stop = 0;

void note(const char* line) {
  FILE* out = fopen(g_log, "a");
  if (out == nullptr) return;
  fprintf(out, "%s\n", line);
  fclose(out);
}

void dispatch(svc_req* request, SVCXPRT* transport) {
  if (request->rq_proc != NULLPROC) {
    svcerr_noproc(transport);
    return;
  }
  note("null");
  svc_sendreply(transport, reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(xdr_void)), nullptr);
}

bool root_there() {
  const char* root = getenv("ZEL_PLATFORM_ROOT");
  struct stat info;
  return root != nullptr && stat(root, &info) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: zel_pdm_server_standin LOG\n");
    return 2;
  }
  g_log = argv[1];
  signal(SIGTERM, [](int) { g_stop = 1; });
  // A stand-in of an earlier run that was killed left its mapping behind.
  pm_unset_mapping(kProgram, kVersion);
  SVCXPRT* tcp = zel_svctcp_create(RPC_ANYSOCK, 0, 0);
  if (tcp == nullptr || !zel_svc_register(tcp, kProgram, kVersion, dispatch, IPPROTO_TCP)) {
    fprintf(stderr, "zel_pdm_server_standin: the server's program cannot be registered\n");
    return 1;
  }
  note("ready");
  while (!g_stop && root_there()) {
    fd_set ready = svc_fdset;
    timeval wait = {0, 100000};
    if (select(svc_maxfd + 1, &ready, nullptr, nullptr, &wait) > 0) {
      zel_svc_serve_ready(&ready, svc_maxfd, ZEL_SVC_GUARD_MS);
    }
  }
  zel_svc_unregister(kProgram, kVersion);
  svc_destroy(tcp);
  return 0;
}
