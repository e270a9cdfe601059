// libFuzzer target of the old protocol's pipe read: the bytes arrive on a
// pipe whose writer then ends; the read either yields a request or reply
// of the registered test types, which is freed, or fails with status 4 and
// leaves its cells empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "files/pipes.h"
#include "ipc/tests/oldproto_support.h"
#include "ipc/transport.h"
#include "ipc/xdrstream.h"

namespace {

constexpr size_t kPipeLimit = 1024;  // below the pipe's capacity
bool g_registered = false;

void release(xdrproc_t routine, void** cell) {
  if (*cell != nullptr) xdr_free(routine, reinterpret_cast<char*>(cell));
  *cell = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_registered) {
    register_old_test_types();
    g_registered = true;
  }
  if (size > kPipeLimit) return 0;
  HANDLE ends[2] = {};
  if (nt_pipe_create(ends) != 0) return 0;
  int32_t wrote = 0;
  if (size > 0) nt_pipe_write_1(data, 1, size, ends[1], &wrote);
  CloseHandle(ends[1]);
  Session_transp_data record = {};
  record.comm_version = COMM_VERSION_OLD;
  record.comm_type = COMM_TYPE_PIPES;
  record.expected_peer = {-1, -1};
  record.channel.pipes.read = ends[0];
  xdrpkt_create(&record.channel.pipes.in, ends[0], XDR_DECODE);
  void* request = nullptr;
  void* reply = nullptr;
  record.request_data = &request;
  record.reply_data = &reply;
  TransportStatus status = {};
  receive_data(&record, &status);
  if (status.status != TRANSP_STATUS_OK && (request != nullptr || reply != nullptr)) abort();
  release(reinterpret_cast<xdrproc_t>(xdr_old_test_request), &request);
  release(reinterpret_cast<xdrproc_t>(xdr_old_test_reply), &reply);
  xdrpkt_release(&record.channel.pipes.in);
  CloseHandle(ends[0]);
  return 0;
}
