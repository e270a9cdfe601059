// Started processes and threads as ZelSubproc records: starting threads,
// testing, waiting for and ending processes and threads.
#pragma once
#include <cstdint>

#include "platform/base.h"

constexpr int32_t ZEL_SUBPROC_PROCESS = 1;
constexpr int32_t ZEL_SUBPROC_THREAD = 2;
constexpr int ZEL_SUBPROC_WAIT_LIMIT = 1000;

// A started process or thread. The record owns its handle.
struct ZelSubproc {
  int32_t kind;   // ZEL_SUBPROC_PROCESS or ZEL_SUBPROC_THREAD
  int32_t id;     // the process or thread id
  HANDLE handle;  // owned
};

using ZelSubprocFunction = void (*)(void* argument);

ZelSubproc* zel_subproc_new(int32_t kind, int32_t id, HANDLE handle);
// Closes the handle, frees the record and clears the pointer; the process
// or thread goes on.
void zel_subproc_free(ZelSubproc** rec);
// The record's id; for NULL the current process id.
int32_t zel_subproc_pid(const ZelSubproc* rec);
int32_t zel_getpid();
// A thread running function(argument), with the system's default stack; NULL
// when it cannot be made. Processes are not started this way: that is a
// fatal exit (NULL when the fatal exit comes back in trap mode).
ZelSubproc* zel_subproc_start(int32_t kind, ZelSubprocFunction function, void* argument);
// Ends the calling thread with `code`.
[[noreturn]] void zel_thread_exit(int32_t code);
// End the process or thread with exit code -1: non-zero when done, 0 when
// refused or for another kind. A thread ends at its next blocking call,
// its frames unwound.
int zel_kill_subproc(ZelSubproc* rec);
int zel_terminate_subproc(ZelSubproc* rec);
// 1 while the process or thread runs, 0 once it has ended; a test that
// fails takes the fatal exit.
int zel_subproc_running(ZelSubproc* rec);
int zel_subproc_active(ZelSubproc* rec);
// Waits without a time limit for any of `count` records to end: the lowest
// index of those ended, its exit code to `exit_code`; -1 (reported) for a
// count outside 0..1000 or when the wait fails (more than 64 records).
int zel_wait_for_subproc(int count, ZelSubproc** records, int32_t* exit_code);
// A record of kind process for the running process `pid`, or NULL.
ZelSubproc* zel_subproc_open(int32_t pid);
// 1 when zel_subproc_open finds the process, else 0.
int zel_process_alive(int32_t pid);
// Waking and waiting between processes is not available here: fatal exits,
// which end the process even when trap mode brings the fatal exit back.
[[noreturn]] void zel_wait_for_wakeup();
[[noreturn]] void zel_send_wakeup(ZelSubproc* rec, int number);
// Does nothing; 0.
int zel_subproc_noop();
