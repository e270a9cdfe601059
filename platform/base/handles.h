// The handle table of the platform layer, shared by its file, pipe, mapping,
// process and thread calls. Not for the system's own code.
//
// Every handle owns one descriptor (a file, a pipe end, a pidfd, an eventfd,
// a memfd...) and its value is derived from that descriptor's number, so a
// handle that a child inherits (the descriptor kept open across the start at
// the same number) has the same value there, as on Windows. Handles with no
// descriptor (find searches) take values from a separate range. Duplicated
// handles share one object; the object lives until its last handle closes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base.h"
#include "platform/files.h"

enum class WinObjectKind { file, pipe, mapping, process, thread, find, mutex, registry_key, other };

// What a handle refers to. Areas derive their own records from it.
struct WinObject {
  explicit WinObject(WinObjectKind object_kind) : kind(object_kind) {}
  WinObject(const WinObject&) = delete;
  WinObject& operator=(const WinObject&) = delete;
  virtual ~WinObject() = default;
  const WinObjectKind kind;
};

struct WinHandleEntry {
  int fd = -1;          // the descriptor, or -1
  bool owns_fd = true;  // closing the handle closes the descriptor
  std::shared_ptr<WinObject> object;
};

// The handle value of descriptor `fd` (no table change), and back: the
// descriptor a value stands for, or -1 for values outside that range.
HANDLE win_handle_value_of_fd(int fd);
int win_fd_of_handle_value(HANDLE handle);

// Enters a handle. With `fd` >= 0 the value is derived from the descriptor
// and replaces any stale entry under it; with -1 a fresh value is taken.
HANDLE win_handle_insert(int fd, bool owns_fd, std::shared_ptr<WinObject> object);

// A copy of the entry behind `handle`. A value whose descriptor is open but
// not in the table (inherited from the parent, or a standard descriptor) is
// adopted on first use as a pipe (FIFO or socket) or file (anything else).
// false with ERROR_INVALID_HANDLE when there is none.
bool win_handle_find(HANDLE handle, WinHandleEntry* out);

// The object of `kind` behind `handle`; NULL with ERROR_INVALID_HANDLE when
// the handle is unknown or of another kind.
std::shared_ptr<WinObject> win_handle_object(HANDLE handle, WinObjectKind kind);

// The descriptor behind a file or pipe handle (either kind); -1 with
// ERROR_INVALID_HANDLE otherwise.
int win_handle_io_fd(HANDLE handle);

// Removes the entry (the caller closes what it owns); false when unknown.
bool win_handle_remove(HANDLE handle, WinHandleEntry* out);

// Makes a handle inheritable or not (the descriptor's close-on-exec flag).
bool win_handle_set_inheritable(HANDLE handle, bool inheritable);

// Sets the last-error word and errno from the errno of the call just made,
// or from the pair given.
void win_fail_from_errno();
void win_set_failure(DWORD error, int error_number);
DWORD win_error_of_errno(int error_number);

// Writes `text` to a new file beside the native `path` (mode bits `mode`)
// and renames it over `path`, so that the old file stays whole until the
// new one is; the write and the rename go through fault injection. false, with the
// last-error word set and no temporary file left, when any step fails.
bool win_replace_file_text(const std::string& path, const std::string& text, unsigned mode);

// Counts one call of `kind` for fault injection from outside base/files.cpp;
// true (errno set as for an injected fault) when this one must fail.
bool win_fault_take(WinFaultKind kind);
// Syncs the directory that holds the native `path`, so that a name just
// renamed or linked into it survives a system crash; false with errno.
bool win_sync_directory_of(const std::string& path);

// The entry as entered, without adopting a descriptor and without touching
// the last-error word; false when there is none.
bool win_handle_lookup(HANDLE handle, WinHandleEntry* out);

// Hands the descriptor of a handle to the run-time library (or back):
// closing the handle then leaves the descriptor open. false when unknown.
bool win_handle_set_owns_fd(HANDLE handle, bool owns_fd);

// Does a mapping object or a view of the file behind `fd` reach beyond
// `size` bytes? (Cutting the file there would leave pages without file.)
bool win_file_mapped_beyond(int fd, uint64_t size);
