// ZelSubproc records for started processes and threads: starting threads,
// testing, waiting for and ending them, and opening running processes.
#include "files/subproc.h"

#include "files/fatal.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "platform/process.h"

namespace {

// What a new thread is to run; freed by the thread before it runs it.
struct ThreadStart {
  ZelSubprocFunction function;
  void* argument;
};

DWORD thread_trampoline(void* raw) {
  ThreadStart* start = static_cast<ThreadStart*>(raw);
  const ThreadStart copy = *start;
  delete start;
  copy.function(copy.argument);
  return 0;
}

constexpr UINT kKilledCode = static_cast<UINT>(-1);

}  // namespace

ZelSubproc* zel_subproc_new(int32_t kind, int32_t id, HANDLE handle) {
  auto* rec = static_cast<ZelSubproc*>(getmem(static_cast<int32_t>(sizeof(ZelSubproc))));
  rec->kind = kind;
  rec->id = id;
  rec->handle = handle;
  return rec;
}

void zel_subproc_free(ZelSubproc** rec) {
  if (rec == nullptr || *rec == nullptr) return;
  if ((*rec)->handle != nullptr && (*rec)->handle != INVALID_HANDLE_VALUE) CloseHandle((*rec)->handle);
  rlsmem(*rec);
  *rec = nullptr;
}

int32_t zel_getpid() { return static_cast<int32_t>(GetCurrentProcessId()); }

int32_t zel_subproc_pid(const ZelSubproc* rec) { return rec != nullptr ? rec->id : zel_getpid(); }

ZelSubproc* zel_subproc_start(int32_t kind, ZelSubprocFunction function, void* argument) {
  if (kind != ZEL_SUBPROC_THREAD) {
    zel_fatal_exit();
    return nullptr;
  }
  auto* start = new ThreadStart{function, argument};
  DWORD id = 0;
  HANDLE thread = function != nullptr ? CreateThread(nullptr, 0, thread_trampoline, start, 0, &id) : nullptr;
  if (thread == nullptr) {
    delete start;
    return nullptr;
  }
  return zel_subproc_new(ZEL_SUBPROC_THREAD, static_cast<int32_t>(id), thread);
}

void zel_thread_exit(int32_t code) { ExitThread(static_cast<DWORD>(code)); }

int zel_kill_subproc(ZelSubproc* rec) {
  if (rec == nullptr) return 0;
  if (rec->kind == ZEL_SUBPROC_PROCESS) return TerminateProcess(rec->handle, kKilledCode) ? 1 : 0;
  if (rec->kind == ZEL_SUBPROC_THREAD) return TerminateThread(rec->handle, kKilledCode) ? 1 : 0;
  return 0;
}

int zel_terminate_subproc(ZelSubproc* rec) { return zel_kill_subproc(rec); }

// Asked of the handle's signalled state rather than of the exit code, so a
// program that exits with the code that means "still active" reads as ended.
int zel_subproc_running(ZelSubproc* rec) {
  const DWORD state = rec != nullptr ? WaitForSingleObject(rec->handle, 0) : WAIT_FAILED;
  if (state == WAIT_TIMEOUT) return 1;
  if (state == WAIT_OBJECT_0) return 0;
  zel_fatal_exit();
  return 0;
}

int zel_subproc_active(ZelSubproc* rec) { return zel_subproc_running(rec); }

int zel_wait_for_subproc(int count, ZelSubproc** records, int32_t* exit_code) {
  if (count > ZEL_SUBPROC_WAIT_LIMIT || count < 0) {
    zel_report_fatal("zel_wait_for_subproc", "too many processes.");
    return -1;
  }
  HANDLE handles[ZEL_SUBPROC_WAIT_LIMIT] = {};
  if (records == nullptr) count = 0;  // nothing to wait for: the wait fails
  for (int i = 0; i < count; ++i) handles[i] = records[i] != nullptr ? records[i]->handle : nullptr;
  const DWORD result = WaitForMultipleObjects(static_cast<DWORD>(count), handles, 0, INFINITE);
  if (result >= WAIT_OBJECT_0 + static_cast<DWORD>(count)) {
    zel_report_fatal("zel_wait_for_subproc", "WaitForMultipleObjects () failed.");
    return -1;
  }
  const int index = static_cast<int>(result - WAIT_OBJECT_0);
  const ZelSubproc* ended = records[index];
  DWORD code = 0;
  if (ended->kind == ZEL_SUBPROC_PROCESS) {
    if (!GetExitCodeProcess(ended->handle, &code)) {
      zel_report_fatal("zel_wait_for_subproc", "GetExitCodeProcess () failed.");
      return index;
    }
  } else if (!GetExitCodeThread(ended->handle, &code)) {
    zel_report_fatal("zel_wait_for_subproc", "GetExitCodeThread () failed.");
    return index;
  }
  if (exit_code != nullptr) *exit_code = static_cast<int32_t>(code);
  return index;
}

ZelSubproc* zel_subproc_open(int32_t pid) {
  if (pid <= 0) return nullptr;
  HANDLE process = OpenProcess(SYNCHRONIZE | STANDARD_RIGHTS_REQUIRED | PROCESS_TERMINATE, 0,
                               static_cast<DWORD>(pid));
  if (process == nullptr) return nullptr;
  return zel_subproc_new(ZEL_SUBPROC_PROCESS, pid, process);
}

int zel_process_alive(int32_t pid) {
  ZelSubproc* rec = zel_subproc_open(pid);
  if (rec == nullptr) return 0;
  zel_subproc_free(&rec);
  return 1;
}

// Should trap mode bring the fatal exit back, there is still nothing to
// wait for or wake: the process ends as the fatal exit would.
void zel_wait_for_wakeup() {
  zel_fatal_exit();
  zel_exit(2);
}

void zel_send_wakeup(ZelSubproc* rec, int number) {
  (void)rec;
  (void)number;
  zel_fatal_exit();
  zel_exit(2);
}

int zel_subproc_noop() { return 0; }
