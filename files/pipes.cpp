// Stream-shaped calls on pipe and file handles, pipe creation, a timed wait
// on a handle and a look for waiting bytes.
#include "files/pipes.h"

#include <cstdio>

#include "foundation/diag.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

// The largest single transfer: ReadFile and WriteFile count in 32 bits.
constexpr size_t kTransferLimit = 0x7FFFFFFF;

// The bytes of one transfer of `count` items of `size`, cut to whole items
// within the limit.
DWORD transfer_bytes(size_t size, size_t count) {
  // Dividing the limit instead of multiplying size by count keeps the test from overflowing. Size
  // 1000 and count 3000000 are cut to 2147483647 / 1000 = 2147483 items, so 2147483000 bytes.
  // `size` must not be 0; the callers rule that out first.
  const size_t items = count > kTransferLimit / size ? kTransferLimit / size : count;
  return static_cast<DWORD>(items * size);
}

bool no_stream(HANDLE handle) { return handle == INVALID_HANDLE_VALUE; }

}  // namespace

int nt_pipe_create(HANDLE pair[2]) {
  SECURITY_ATTRIBUTES security = {sizeof(SECURITY_ATTRIBUTES), nullptr, 1};
  if (!CreatePipe(&pair[0], &pair[1], &security, NT_PIPE_BUFFER_SIZE)) return -1;
  if (zel_get_debug_level() != 0) {
    printf("Handles are %d and %d\n", static_cast<int>(reinterpret_cast<intptr_t>(pair[0])),
           static_cast<int>(reinterpret_cast<intptr_t>(pair[1])));
  }
  return 0;
}

int nt_pipe_read(void* buffer, size_t size, size_t count, HANDLE handle) {
  // Tested before the handle, so an empty request gives 0 even with no stream.
  if (size == 0 || count == 0) return 0;
  if (no_stream(handle) || buffer == nullptr) return -1;
  DWORD done = 0;
  if (!ReadFile(handle, buffer, transfer_bytes(size, count), &done, nullptr)) return -1;
  // One read may bring less than asked: 10 bytes with size 4 count as 2 items.
  return static_cast<int>(done / size);
}

int nt_pipe_read_1(void* buffer, size_t size, size_t count, HANDLE handle, int32_t* bytes) {
  // Cleared first so that each early return leaves 0 here.
  if (bytes != nullptr) *bytes = 0;
  if (size == 0 || count == 0) return 0;
  if (no_stream(handle) || buffer == nullptr) return -1;
  DWORD done = 0;
  if (!ReadFile(handle, buffer, transfer_bytes(size, count), &done, nullptr)) {
    fprintf(stderr, "Error in nt_pipe_read_1, returned %d", static_cast<int>(GetLastError()));
    return -1;
  }
  if (bytes != nullptr) *bytes = static_cast<int32_t>(done);
  return static_cast<int>(done);
}

int nt_pipe_write(const void* data, size_t size, size_t count, HANDLE handle) {
  // An empty request fails here, whereas nt_pipe_read and nt_pipe_write_1 answer 0.
  if (no_stream(handle) || data == nullptr || size == 0 || count == 0) return -1;
  DWORD done = 0;
  if (!WriteFile(handle, data, transfer_bytes(size, count), &done, nullptr)) return -1;
  return static_cast<int>(done / size);
}

int nt_pipe_write_1(const void* data, size_t size, size_t count, HANDLE handle, int32_t* bytes) {
  if (bytes != nullptr) *bytes = 0;
  if (size == 0 || count == 0) return 0;
  if (no_stream(handle) || data == nullptr) return -1;
  DWORD done = 0;
  if (!WriteFile(handle, data, transfer_bytes(size, count), &done, nullptr)) return -1;
  if (bytes != nullptr) *bytes = static_cast<int32_t>(done);
  return static_cast<int>(done);
}

int nt_pipe_flush(HANDLE handle) {
  if (!no_stream(handle)) FlushFileBuffers(handle);
  return 0;
}

int nt_pipe_seek(HANDLE handle, long offset, int origin) {
  if (no_stream(handle)) return -1;
  if (origin < 0 || origin > 2) return 0;
  const DWORD method = origin == 0 ? FILE_BEGIN : origin == 1 ? FILE_CURRENT : FILE_END;
  // The offset goes over in two 32-bit halves: 0x100000005 becomes high 1 and low 5, while -1
  // becomes -1 in both, which keeps a backward move negative.
  LONG high = static_cast<LONG>(offset >> 32);
  SetFilePointer(handle, static_cast<LONG>(offset & 0xFFFFFFFF), &high, method);
  return 0;  // a failed move is not reported
}

long nt_pipe_tell(HANDLE handle) {
  if (no_stream(handle)) return -1;
  LONG high = 0;
  // A move by 0 only reports the position. Its low half can truly be 0xFFFFFFFF, the same value as
  // INVALID_SET_FILE_POINTER, so the last error decides whether the call failed. High 1 and low 5
  // give 4294967301.
  const DWORD low = SetFilePointer(handle, 0, &high, FILE_CURRENT);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != 0) return -1;
  return static_cast<long>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low);
}

int nt_wait_handle(HANDLE handle, uint32_t milliseconds) {
  // A timeout and a failed wait both give 0.
  return WaitForSingleObject(handle, milliseconds) == WAIT_OBJECT_0 ? 1 : 0;
}

int nt_pipe_peek(HANDLE handle) {
  DWORD available = 0;
  // With no buffer and a length of 0 the peek takes nothing out of the pipe.
  if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) return 0;
  return available > 0 ? 1 : 0;
}
