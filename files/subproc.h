// Started processes and threads as ZelSubproc records: starting threads,
// testing, waiting for and ending processes and threads.
#pragma once
#include <cstdint>

#include "platform/base.h"

constexpr int32_t ZEL_SUBPROC_PROCESS = 1;
constexpr int32_t ZEL_SUBPROC_THREAD = 2;
constexpr int ZEL_SUBPROC_WAIT_LIMIT = 1000;

struct ZelSubproc {
  int32_t kind;
  int32_t id;
  HANDLE handle;  // owned
};

using ZelSubprocFunction = void (*)(void* argument);

ZelSubproc* zel_subproc_new(int32_t kind, int32_t id, HANDLE handle);
void zel_subproc_free(ZelSubproc** rec);
int32_t zel_subproc_pid(const ZelSubproc* rec);
int32_t zel_getpid();
ZelSubproc* zel_subproc_start(int32_t kind, ZelSubprocFunction function, void* argument);
[[noreturn]] void zel_thread_exit(int32_t code);
int zel_kill_subproc(ZelSubproc* rec);
int zel_terminate_subproc(ZelSubproc* rec);
int zel_subproc_running(ZelSubproc* rec);
int zel_subproc_active(ZelSubproc* rec);
int zel_wait_for_subproc(int count, ZelSubproc** records, int32_t* exit_code);
ZelSubproc* zel_subproc_open(int32_t pid);
int zel_process_alive(int32_t pid);
[[noreturn]] void zel_wait_for_wakeup();
[[noreturn]] void zel_send_wakeup(ZelSubproc* rec, int number);
int zel_subproc_noop();
