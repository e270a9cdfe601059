// Mutexes in Win32 form. A named mutex is shared by every process of the
// machine (the platform root): it is a lock file "<root>/mutex/<name>.lock"
// held with flock, so a holder that dies releases it. Within a process all
// handles of one name share one object; ownership belongs to a thread and
// nests, as on Windows. WaitForSingleObject and WaitForMultipleObjects
// (process.h) take a mutex: WAIT_OBJECT_0 when it was taken, WAIT_TIMEOUT,
// or WAIT_ABANDONED_0 (+ index) when it was taken from an owner that ended
// without releasing it (a process that died holding it, a thread of this
// process that ended holding it); the caller owns it then as well.
#pragma once
#include "platform/base.h"
#include "platform/mapping.h"
#include "platform/paths.h"
#include "platform/process.h"

constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;
constexpr DWORD ERROR_NOT_OWNER = 288;
// A name longer than this is refused (ERROR_FILENAME_EXCED_RANGE).
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr size_t WIN_MUTEX_NAME_MAX = 200;

// A mutex; `name` NULL or "" makes one of this process only. A name that
// another handle (of any process) holds open gives that mutex, with the
// last error ERROR_ALREADY_EXISTS and `initial_owner` not acted on;
// otherwise the last error is 0 and `initial_owner` makes the calling thread
// its owner. Names are case-sensitive; one holding '/' or '\' is refused
// (ERROR_INVALID_NAME). `security` with bInheritHandle is accepted, but the
// handle does not pass to children. NULL on failure. The lock files are the
// owner's alone (0600, in "<root>/mutex" 0700): in a root shared by a group
// their permissions are left to the administrator.
HANDLE CreateMutexA(SECURITY_ATTRIBUTES* security, BOOL initial_owner, const char* name);
// A handle to a mutex that some handle (of any process) holds open; NULL
// with ERROR_FILE_NOT_FOUND when there is none.
HANDLE OpenMutexA(DWORD access, BOOL inherit, const char* name);
// Gives up one level of ownership; the last one frees the mutex. 0 with
// ERROR_NOT_OWNER when the calling thread does not own it.
BOOL ReleaseMutex(HANDLE mutex);

// ---- Internal to the platform layer ----

// Takes the mutex behind `handle` for the calling thread, waiting at most
// `milliseconds` (INFINITE: without limit): WAIT_OBJECT_0,
// WAIT_ABANDONED_0, WAIT_TIMEOUT, or WAIT_FAILED (not a mutex handle).
DWORD win_mutex_wait(HANDLE handle, DWORD milliseconds);
// True when `handle` is a mutex handle.
bool win_is_mutex_handle(HANDLE handle);
