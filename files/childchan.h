// The child-process channel: a parent starts a partner program and the two
// exchange length-prefixed packets over an inherited pair of pipes.
#pragma once
#include <cstdint>

#include "files/typedchan.h"
#include "platform/base.h"

constexpr int32_t ZEL_PROCESS_PARENT = 1;
constexpr int32_t ZEL_PROCESS_CHILD = 2;
constexpr uint32_t ZEL_PROCESS_MAGIC = 0x50434821;

// States of the partner record.
constexpr int32_t ZEL_PROCESS_STARTED = 1;
constexpr int32_t ZEL_PROCESS_CONNECTED = 3;
constexpr int32_t ZEL_PROCESS_GONE = 4;

// Result codes.
constexpr int32_t ZEL_PROCESS_OK = 0;
constexpr int32_t ZEL_PROCESS_DATA = 1;
constexpr int32_t ZEL_PROCESS_NO_CHANNEL = 1001;
constexpr int32_t ZEL_PROCESS_PARTNER_EXITED = 1002;
constexpr int32_t ZEL_PROCESS_NO_PACKET = 1003;
constexpr int32_t ZEL_PROCESS_BAD_PARAMETER = 2001;
constexpr int32_t ZEL_PROCESS_PARENT_ALIVE = 2002;
constexpr int32_t ZEL_PROCESS_NO_ROOM = 2003;
constexpr int32_t ZEL_PROCESS_TOO_LARGE = 2004;
constexpr int32_t ZEL_PROCESS_NOT_CHILD = 2005;
constexpr int32_t ZEL_PROCESS_INIT_DONE = 2006;
constexpr int32_t ZEL_PROCESS_NO_MEMORY = 3002;
constexpr int32_t ZEL_PROCESS_DEPENDENT = 3003;
constexpr int32_t ZEL_PROCESS_UNSUPPORTED = 3004;

// Bytes of the length in front of every packet, and of the parent's id
// that opens the channel; both little-endian.
constexpr int32_t ZEL_PROCESS_WORD_SIZE = 4;

// The partner of one side.
struct NtZelProcess {
  HANDLE partner;  // the child process, or the parent opened by its id
  int32_t alive;   // 1 while the partner is believed to run
  int32_t state;
  NtPipePair* pipes;  // parent side only
  int32_t pending;    // bytes of the current incoming packet not yet read
  NtPipeChannel* channel;
};

struct ZelProcessHandle {
  int32_t role;
  uint32_t magic;  // ZEL_PROCESS_MAGIC while valid
  NtZelProcess* process;
};

int32_t zel_process_spawn(ZelProcessHandle** handle, int32_t count, const char* const* words);
int32_t zel_process_init(ZelProcessHandle** handle);
int32_t zel_process_put(ZelProcessHandle* handle, const void* data, int32_t size, int32_t* count);
int32_t zel_process_get(ZelProcessHandle* handle, void* buffer, int32_t size, int32_t wait,
                        int32_t* count);
int32_t zel_process_poll(ZelProcessHandle* handle);
int32_t zel_process_close(ZelProcessHandle* handle);
// The text of a result code; an unknown code is formatted into one static
// buffer, valid until the next such call.
const char* zel_process_status_text(int32_t code);

int NtPartnerProcessExist(NtZelProcess* process);
int32_t Nt_zel_process_stub(intptr_t any);
int32_t Nt_zel_process_spawn(NtZelProcess** process, int32_t count, const char* const* words);
int32_t Nt_zel_process_init(NtZelProcess** process);
int32_t Nt_zel_process_put(NtZelProcess* process, const void* data, int32_t size, int32_t* count);
int32_t Nt_zel_process_get(NtZelProcess* process, void* buffer, int32_t size, int32_t wait,
                           int32_t* count);
void Nt_zel_process_free(NtZelProcess* process);

// Writes "ZEL P> " and the message to the standard error stream when the
// debug level is non-zero.
void zel_process_trace(const char* format, ...);
