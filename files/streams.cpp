// PF_File_Ptr streams: buffered reading and writing over file and pipe
// handles and TCP sockets, text-mode line ends, positioning, lines,
// formatted output, copies, the Ctrl-D transfer and the status texts.
#include "files/streams.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/streampath.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/print.h"
#include "foundation/ptrarray.h"
#include "foundation/strlist.h"
#include "foundation/xarray.h"
#include "platform/files.h"

namespace {

// The position in the table is the status code, as pfu_status_to_msg indexes it directly: 0 gives
// "Internal Error (0)", 1 "Success", 3 "End of File". A new status needs its text at exactly its
// own number; a text too few would leave a null pointer at the end.
constexpr const char* STATUS_TEXTS[PFU_STATUS_COUNT] = {
    "Internal Error (0)",
    "Success",
    "No Change",
    "End of File",
    "Internal Error (Trap)",
    "Entry Does Not Exist",
    "IO Error",
    "Entry Already Exists",
    "Access Denied",
    "Quota Exhausted",
    "Symbolic Link Loop",
    "Path/Name Too Long",
    "Disk Full",
    "Read-Only File System",
    "Entry Is Not a Directory",
    "Fork Failed",
    "Internal Error (Invalid Arg)",
    "Internal Error (Invalid Ptr)",
    "Too Many Processes or Open Files",
    "Too Many Open Files",
    "Out of Memory",
    "Internal Error (Bad Descriptor)",
    "Signal Issued",
    "Record Locked",
    "Dead Lock",
    "NFS File System",
    "No Lock",
    "Too Big File",
    "Is a Pipe",
    "Root Directory Has No Parent",
    "Not Owner",
    "Text is Busy",
    "File is Busy",
    "Different File Systems",
    "Table Integrity is Broken",
    "Trans-Bomb Exploded",
};

// One row of the open table: a stream access code with the access and the disposition that
// CreateFileA gets for it.
struct AccessRule {
  int32_t code;
  DWORD desired;
  DWORD disposition;
};
// CREATE_ALWAYS empties a file that exists, OPEN_ALWAYS keeps its contents, and CREATE_NEW fails
// when the file is there. The append codes have the same rows as their plain forms; pfu_fopen
// makes the difference by seeking to the end.
constexpr AccessRule ACCESS_RULES[] = {
    {PFU_READ, GENERIC_READ, OPEN_ALWAYS},
    {PFU_WRITE, GENERIC_WRITE, OPEN_ALWAYS},
    {PFU_READ_WRITE, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS},
    {PFU_WRITE_TRUNCATE, GENERIC_WRITE, CREATE_ALWAYS},
    {PFU_READ_WRITE_TRUNCATE, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS},
    {PFU_APPEND, GENERIC_WRITE, OPEN_ALWAYS},
    {PFU_READ_APPEND, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS},
    {PFU_CREATE_NEW, GENERIC_WRITE, CREATE_NEW},
};

// Text translation of direct writes goes through a stack area for small
// requests and a block of at most twice this many data bytes for larger ones.
constexpr int32_t TEXT_STACK_DATA = 4096;
constexpr int32_t TEXT_CHUNK_DATA = 1 << 20;
// Bytes per step of pfu_copy_stream, and the buffer size of the files that pfu_send_file and
// pfu_receive_file open.
constexpr int32_t COPY_AREA = 512;

// The debug list of open disk streams; NULL while off.
PF_File_Ptr* s_dbg_list = nullptr;

// Reports a wrong call and answers PFU_TRAP, so that a caller can report and leave in one return
// statement.
int misuse(const char* function, const char* text) {
  zel_report_fatal(function, "%s", text);
  return PFU_TRAP;
}

int null_stream(const char* function) { return misuse(function, "NULL PF_File_Ptr"); }

// The two low bits of the access code decide what a stream may do: bit 1 reading, bit 2 writing.
// Access 6, for example, has bit 2 without bit 1 and is therefore write-only.
bool read_open(const PfuStream* s) { return (s->access & 1) != 0; }
bool write_open(const PfuStream* s) { return (s->access & 2) != 0; }

// First half of the translation of system errors: the code becomes an errno value, which
// pfu_errno_status turns into a status. Error 32, for example, becomes EBUSY and then
// PFU_FILE_BUSY.
int errno_of_win_error(DWORD error) {
  switch (error) {
    case 2:    // ERROR_FILE_NOT_FOUND
    case 3:    // ERROR_PATH_NOT_FOUND
    case 18:   // ERROR_NO_MORE_FILES
      return ENOENT;
    case 4:    // ERROR_TOO_MANY_OPEN_FILES
      return EMFILE;
    case 5:    // ERROR_ACCESS_DENIED
    case 1224:  // ERROR_USER_MAPPED_FILE
      return EACCES;
    case 6:  // ERROR_INVALID_HANDLE
      return EBADF;
    case 8:  // ERROR_NOT_ENOUGH_MEMORY
      return ENOMEM;
    case 17:  // ERROR_NOT_SAME_DEVICE
      return EXDEV;
    case 31:  // ERROR_GEN_FAILURE
      return EIO;
    case 32:  // ERROR_SHARING_VIOLATION
      return EBUSY;
    case 80:   // ERROR_FILE_EXISTS
    case 183:  // ERROR_ALREADY_EXISTS
      return EEXIST;
    case 87:   // ERROR_INVALID_PARAMETER
    case 131:  // ERROR_NEGATIVE_SEEK
      return EINVAL;
    case 109:  // ERROR_BROKEN_PIPE
    case 232:  // ERROR_NO_DATA
      return EPIPE;
    case 112:  // ERROR_DISK_FULL
      return ENOSPC;
    case 123:  // ERROR_INVALID_NAME
      return ENAMETOOLONG;
    case 145:  // ERROR_DIR_NOT_EMPTY
      return ENOTEMPTY;
    case 267:  // ERROR_DIRECTORY
      return ENOTDIR;
    default:
      // No errno value is negative, so an unlisted error falls to the default of pfu_errno_status
      // and becomes PFU_TRAP.
      return -1;
  }
}

// Call this directly after the failing system call; another call in between, such as CloseHandle,
// may replace the last error.
int last_error_status() { return pfu_win_error_status(GetLastError()); }

// Output translation: a text stream drops '\r' and writes '\n' as "\r\n".
// `out` holds twice `n` bytes; returns the bytes stored.
int32_t text_out(const PfuStream* s, const char* data, int32_t n, char* out) {
  if (s->kind != PFU_Text) {
    memcpy(out, data, static_cast<size_t>(n));
    return n;
  }
  char* o = out;
  for (int32_t i = 0; i < n; i++) {
    const char c = data[i];
    // Dropping each '\r' before expanding '\n' keeps line ends that are already "\r\n" from
    // growing: "a\r\nb\n" (5 bytes) becomes "a\r\nb\r\n" (6 bytes). The worst case is n newlines,
    // which give 2 * n bytes.
    if (c == '\r') continue;
    if (c == '\n') *o++ = '\r';
    *o++ = c;
  }
  return static_cast<int32_t>(o - out);
}

// Drops every '\r' of n bytes in place; the bytes kept.
int32_t drop_returns(char* data, int32_t n) {
  char* end = data + n;
  // Text without '\r' is found by one scan and not moved at all. Otherwise the bytes behind the
  // first '\r' close up: "a\r\nb" becomes "a\nb" and the result is 3. With n = 0 nothing is found
  // and 0 comes back.
  char* first = static_cast<char*>(memchr(data, '\r', static_cast<size_t>(n)));
  if (first == nullptr) return n;
  char* o = first;
  for (const char* i = first + 1; i < end; i++) {
    if (*i != '\r') *o++ = *i;
  }
  return static_cast<int32_t>(o - data);
}

// Writes bytes that are already translated, repeating after short writes until all n are out or an
// error stops it. On failure *written still tells how many bytes went out, which pfu_fflush needs
// to go on from the right place.
int write_internal(PfuStream* s, const char* data, int32_t n, int32_t* written) {
  if (written != nullptr) *written = 0;
  if (!write_open(s)) return misuse("pfu_write_internal", "write to a file which is not write-open.");
  int32_t done = 0;
  int status = PFU_SUCCESS;
  while (done < n) {
    if (s->type == PFU_INET_Socket) {
      // Without MSG_NOSIGNAL a peer that has closed the connection would raise SIGPIPE, which by
      // default ends the process; with it the call fails and the error becomes a status.
      const ssize_t sent = send(s->socket, data + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        status = pfu_errno_status(errno);
        break;
      }
      done += static_cast<int32_t>(sent);
    } else {
      DWORD step = 0;
      if (!WriteFile(s->handle, data + done, static_cast<DWORD>(n - done), &step, nullptr)) {
        status = last_error_status();
        break;
      }
      // A write that succeeds but takes no bytes would keep the loop running for ever, so it
      // counts as an I/O error.
      if (step == 0) {
        status = PFU_IO_ERROR;
        break;
      }
      done += static_cast<int32_t>(step);
    }
  }
  if (written != nullptr) *written = done;
  return status;
}

// Makes one read, so fewer than n bytes is a normal success. Zero bytes mean the end of the data,
// hence n must be positive: a request for 0 bytes would look like PFU_EOF.
int read_internal(PfuStream* s, char* buffer, int32_t n, int32_t* got) {
  *got = 0;
  if (!read_open(s)) return misuse("pfu_read_internal", "read from a file which is not read-open.");
  if (s->type == PFU_INET_Socket) {
    ssize_t r = 0;
    do {
      // Only a call interrupted by a signal is repeated. A result of 0 means that the peer has
      // closed its side, and it becomes PFU_EOF below.
      r = recv(s->socket, buffer, static_cast<size_t>(n), 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return pfu_errno_status(errno);
    *got = static_cast<int32_t>(r);
  } else {
    DWORD done = 0;
    if (!ReadFile(s->handle, buffer, static_cast<DWORD>(n), &done, nullptr)) {
      const DWORD error = GetLastError();
      if (error != ERROR_BROKEN_PIPE) return pfu_win_error_status(error);
      done = 0;  // every writer is gone: the end of the data
    }
    *got = static_cast<int32_t>(done);
  }
  return *got > 0 ? PFU_SUCCESS : PFU_EOF;
}

// Reads without the buffer. A text stream drops '\r' from what it gets; a
// socket is read until the request is filled, other streams once (again only
// while a read delivered nothing but '\r').
int read_direct(PfuStream* s, char* out, int32_t n, int32_t* got) {
  *got = 0;
  if (s->kind != PFU_Text) return read_internal(s, out, n, got);
  int status = PFU_SUCCESS;
  while (*got < n) {
    int32_t step = 0;
    status = read_internal(s, out + *got, n - *got, &step);
    *got += drop_returns(out + *got, step);
    // Bytes from earlier rounds stay counted when the status is not a success: a text socket asked
    // for 10 bytes that gets 6 and is then closed answers PFU_EOF with *got = 6.
    if (status != PFU_SUCCESS) break;
    // Waiting for the full request could block on a pipe whose writer has sent all it has for now,
    // so one delivered byte is enough here.
    if (s->type != PFU_INET_Socket && *got > 0) break;
  }
  return status;
}

// Delivers buffered bytes (a text stream drops '\r'); the bytes stored.
int32_t take_buffered(PfuStream* s, char* out, int32_t want) {
  const char* from = s->buffer + s->position;
  const int32_t available = s->count;
  int32_t stored = 0;
  int32_t used = 0;
  if (s->kind != PFU_Text) {
    stored = used = std::min(want, available);
    memcpy(out, from, static_cast<size_t>(stored));
  } else {
    // Copies the runs between '\r' bytes. With "a\r\nb" buffered and want = 3, the first round
    // stores "a" and uses 2 bytes, the second stores "\nb" and uses the other 2. When fewer than
    // `want` bytes are stored, the buffer has been used up, which pfu_fread checks.
    while (stored < want && used < available) {
      const int32_t chunk = std::min(available - used, want - stored);
      const void* cr = memchr(from + used, '\r', static_cast<size_t>(chunk));
      const int32_t plain =
          cr == nullptr ? chunk : static_cast<int32_t>(static_cast<const char*>(cr) - (from + used));
      memcpy(out + stored, from + used, static_cast<size_t>(plain));
      stored += plain;
      used += plain + (cr == nullptr ? 0 : 1);
    }
  }
  // Moves on by the bytes used, not by those stored: dropped '\r' bytes are consumed too, and
  // pfu_ftell depends on `count` being the raw bytes still unread.
  s->count -= used;
  s->position += used;
  return stored;
}

// Writes past the buffer. pfu_fwrite has flushed before it calls this, or these bytes would
// overtake the buffered ones.
int write_direct(PfuStream* s, const char* data, int32_t n) {
  if (s->kind != PFU_Text) return write_internal(s, data, n, nullptr);
  if (n <= TEXT_STACK_DATA) {
    char area[2 * TEXT_STACK_DATA];
    return write_internal(s, area, text_out(s, data, n, area), nullptr);
  }
  // The area takes 2 * chunk bytes, at most 2 MiB. A text of 2.5 MiB goes out in steps of 1, 1 and
  // 0.5 MiB. A step may end between '\r' and '\n', since text_out treats each byte on its own.
  const int32_t chunk = std::min(n, TEXT_CHUNK_DATA);
  char* area = static_cast<char*>(getmem(2 * chunk));
  int status = PFU_SUCCESS;
  for (int32_t done = 0; done < n && status == PFU_SUCCESS; done += chunk) {
    const int32_t step = std::min(chunk, n - done);
    status = write_internal(s, area, text_out(s, data + done, step, area), nullptr);
  }
  rlsmem(area);
  return status;
}

void dbg_list_add(PF_File_Ptr s) {
  if (s_dbg_list != nullptr) XAR_APPEND(&s_dbg_list, 1, &s);
}

// Entries are matched by the address of the record. Only pfu_fopen adds streams, and only while
// the list is on, so a disk stream that came about in another way is reported here when it is
// closed with the list on.
void dbg_list_remove(PF_File_Ptr s) {
  if (s_dbg_list == nullptr || s->type != PFU_Disk_File) return;
  const int32_t count = XAR_COUNT(&s_dbg_list);
  for (int32_t i = 0; i < count; i++) {
    if (s_dbg_list[i] == s) {
      xar_remove(&s_dbg_list, i, 1);
      return;
    }
  }
  zel_report_fatal("pfu_remove_from_dbg_list", "%s", "open file is not in dbg. list.");
}

const AccessRule* access_rule(int32_t code) {
  for (const AccessRule& rule : ACCESS_RULES) {
    if (rule.code == code) return &rule;
  }
  return nullptr;
}

}  // namespace

// Status for an errno value, used directly for socket errors and by way of errno_of_win_error for
// system ones. Values without a case, including the -1 of that function, give PFU_TRAP.
int pfu_errno_status(int error_number) {
  switch (error_number) {
    case EPERM: return PFU_NOT_OWNER;
    case ENOENT: return PFU_NOT_EXIST;
    case EINTR: return PFU_SIGNAL;
    case EIO: return PFU_IO_ERROR;
    case EBADF: return PFU_BAD_DESCRIPTOR;
    case EAGAIN: return PFU_LOCKED;
    case ENOMEM: return PFU_NO_MEMORY;
    case EACCES: return PFU_ACCESS_DENIED;
    case EFAULT: return PFU_INVALID_PTR;
    case EBUSY: return PFU_FILE_BUSY;
    case EROFS: return PFU_READ_ONLY_FS;
    case ENAMETOOLONG: return PFU_TOO_LONG;
    case EEXIST: return PFU_EXISTS;
    case EXDEV: return PFU_CROSS_DEVICE;
    case ENOTDIR: return PFU_NOT_EXIST;
    case EISDIR: return PFU_NFS;
    case EINVAL: return PFU_INVALID_ARG;
    case ENFILE: return PFU_TOO_MANY_FILES;
    case EMFILE: return PFU_TOO_MANY_PROCS;
    case EFBIG: return PFU_TOO_BIG;
    case ENOSPC: return PFU_DISK_FULL;
    case ESPIPE: return PFU_IS_PIPE;
    case EDEADLK: return PFU_DEADLOCK;
    case ENOLCK: return PFU_NO_LOCK;
    default: return PFU_TRAP;
  }
}

int pfu_win_error_status(DWORD error) { return pfu_errno_status(errno_of_win_error(error)); }

// Builds the record around a handle or socket that is already open. The path is copied; the handle
// or socket passes to the stream, and pfu_fclose closes it unless the access has the PFU_NOT_OWNED
// bit.
void pfu_fdopen(HANDLE handle, int32_t socket, const char* path, int32_t access, int32_t type,
                int32_t kind, int32_t buffer_size, PF_File_Ptr* out) {
  // A stream has either a handle or a socket. The one that does not suit the type is reported and
  // then cleared, so that the record never holds both.
  if (type == PFU_INET_Socket && handle != PF_NULL_Handle) {
    zel_report_fatal("pfu_fdopen", "%s", "h_file != PF_NULL_Handle, while type = PFU_INET_Socket");
    handle = PF_NULL_Handle;
  } else if (type != PFU_INET_Socket && socket != PF_NULL_Descriptor) {
    zel_report_fatal("pfu_fdopen", "%s", "h_file != PF_NULL_Descriptor, while type != PFU_INET_Socket");
    socket = PF_NULL_Descriptor;
  }
  auto* s = static_cast<PfuStream*>(getmem(sizeof(PfuStream)));
  s->type = type;
  s->kind = kind;
  s->path = path != nullptr ? zel_strdup(path) : nullptr;
  s->access = access;
  // Capacity 0 makes an unbuffered stream: each request of at least one byte exceeds half of 0, so
  // pfu_fread and pfu_fwrite go straight to the direct calls.
  s->capacity = buffer_size > 0 ? buffer_size : 0;
  s->buffer = s->capacity > 0 ? static_cast<char*>(getmem(s->capacity)) : nullptr;
  s->count = 0;
  s->position = 0;
  s->state = PFU_STATE_IDLE;
  s->handle = handle;
  s->socket = socket;
  if (out != nullptr) *out = s;
}

int pfu_fopen(const char* name, int32_t access, int32_t kind, int32_t buffer_size,
              PF_File_Ptr* out) {
  char system_name[PFU_PATH_SIZE] = "";
  if (zel_strcpy_bounded(name != nullptr ? name : "", PFU_PATH_SIZE, system_name) != 0) {
    zel_report_fatal("WSTRCOPY_X", "%s", "OVERFLOW.");
  }
  for (char* c = system_name; *c != 0; c++) {
    if (*c == '/' || *c == '|') *c = '\\';
  }
  if (kind != PFU_Text && kind != PFU_Binary) return misuse("pfu_fopen", "Not text or binary file.");
  const AccessRule* rule = access_rule(access);
  if (rule == nullptr) {
    zel_report_fatal("pfu_fopen", "bad access %d", access);
    return PFU_TRAP;
  }
  // The last member makes the handle inheritable by child processes. The share mode 0 in the call
  // below asks for exclusive use of the file until the handle is closed.
  SECURITY_ATTRIBUTES security = {sizeof(SECURITY_ATTRIBUTES), nullptr, 1};
  HANDLE handle = CreateFileA(system_name, rule->desired, 0, &security, rule->disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error_status();
  // This access only creates the file, empty, and fails when it exists. No stream is made and *out
  // stays untouched, so there is nothing to close after the success.
  if (access == PFU_CREATE_NEW) {
    CloseHandle(handle);
    return PFU_SUCCESS;
  }
  // The caller's name is left as it is; the record keeps the neutral form.
  char path[PFU_PATH_SIZE] = "";
  const int status = pfu_full_path(system_name, path);
  if (status != PFU_SUCCESS) {
    // No record owns the handle yet, so it has to be closed here.
    CloseHandle(handle);
    return status;
  }
  PF_File_Ptr s = nullptr;
  pfu_fdopen(handle, PF_NULL_Descriptor, path, access, PFU_Disk_File, kind, buffer_size, &s);
  dbg_list_add(s);
  if (out != nullptr) *out = s;
  // Origin 2 is the end of the file. The position is set once, at the opening. The stream is
  // already in *out, so the caller must close it even when this seek fails.
  if (access == PFU_APPEND || access == PFU_READ_APPEND) return pfu_fseek(s, 0, 2);
  return PFU_SUCCESS;
}

// Flushes, closes, then releases the record and clears the caller's pointer, so a second call
// answers PFU_NO_CHANGE. The status is that of the flush: on a failure everything is released all
// the same, and the bytes still in the buffer are lost.
int pfu_fclose(PF_File_Ptr* stream) {
  if (stream == nullptr || *stream == nullptr) return PFU_NO_CHANGE;
  PfuStream* s = *stream;
  const int status = pfu_fflush(s);
  if ((s->access & PFU_NOT_OWNED) == 0) {
    if (s->type == PFU_INET_Socket) {
      if (s->socket != PF_NULL_Descriptor) close(s->socket);
    } else if (s->handle != PF_NULL_Handle) {
      CloseHandle(s->handle);
    }
  }
  // Must come before the record is released, because it reads the stream's type and compares its
  // address.
  dbg_list_remove(s);
  rlsmem_and_null(&s->path);
  rlsmem_and_null(&s->buffer);
  rlsmem_and_null(stream);
  return status;
}

// Takes buffered bytes first, then reads the rest directly or through a refill. A success may
// deliver less than `size`, and PFU_EOF may come together with bytes, so callers must go by
// *count.
int pfu_fread(PF_File_Ptr s, int32_t size, int32_t* count, void* buffer) {
  if (count != nullptr) *count = 0;
  if (s == nullptr) return null_stream("pfu_fread");
  if (!read_open(s)) return misuse("pfu_fread", "read from a file which is not read-open.");
  // The buffer serves one direction at a time: reading now would mix data waiting to be written
  // with data read. pfu_fseek or pfu_fflush brings the stream back to idle.
  if (s->state == PFU_STATE_WRITING) {
    return misuse("pfu_fread", "attempt to read after write without an fseek");
  }
  if (size <= 0) return PFU_SUCCESS;
  char* out = static_cast<char*>(buffer);
  int32_t delivered = 0;
  if (s->count > 0) {
    delivered = take_buffered(s, out, size);
    if (delivered == size) {
      if (count != nullptr) *count = delivered;
      return PFU_SUCCESS;
    }
    if (s->count != 0) misuse("pfu_fread", "logic fault.");
    s->position = 0;
  }
  const int32_t rest = size - delivered;
  int status = PFU_SUCCESS;
  // Large requests skip the buffer and save a copy. With a capacity of 512, a rest of 257 bytes is
  // read straight into the caller's memory, while one of 256 refills the buffer.
  if (rest > s->capacity / 2) {
    int32_t got = 0;
    status = read_direct(s, out + delivered, rest, &got);
    delivered += got;
  } else {
    // Refill; again while a text refill held nothing but '\r', so that a
    // success always delivers a byte.
    const int32_t before = delivered;
    do {
      int32_t got = 0;
      status = read_internal(s, s->buffer, s->capacity, &got);
      if (status != PFU_SUCCESS && status != PFU_EOF) break;
      s->state = PFU_STATE_READING;
      s->count = got;
      s->position = 0;
      delivered += take_buffered(s, out + delivered, rest);
    } while (status == PFU_SUCCESS && delivered == before);
  }
  if (count != nullptr) *count = delivered;
  return status;
}

// Collects small requests in the buffer and sends larger ones out at once. Success for a buffered
// request means only that it was stored; an error of the actual write appears at a later flush,
// seek or close.
int pfu_fwrite(PF_File_Ptr s, int32_t size, const void* data) {
  if (s == nullptr) return null_stream("pfu_fwrite");
  if (!write_open(s)) return misuse("pfu_fwrite", "write to a file which is not write-open.");
  if (s->state == PFU_STATE_READING) {
    return misuse("pfu_fwrite", "attempt to write after reading without fseek.");
  }
  if (size <= 0) return PFU_SUCCESS;
  const char* bytes = static_cast<const char*>(data);
  // Requests up to half the capacity are buffered. A text request needs
  // twice its size in free room, since translation may double it; a binary
  // one its size, so that the buffer goes out full.
  const int32_t need = s->kind == PFU_Text ? 2 * size : size;
  const bool buffered = size <= s->capacity / 2;
  // With a capacity of 512, a text request of 200 bytes needs 400 free and so flushes when more
  // than 112 bytes are waiting. A request too large for buffering flushes in any case, to keep the
  // bytes in order.
  if (!buffered || s->capacity - s->count < need) {
    const int status = pfu_fflush(s);
    if (status != PFU_SUCCESS) return status;
  }
  if (buffered) {
    s->count += text_out(s, bytes, size, s->buffer + s->count);
    s->state = PFU_STATE_WRITING;
    return PFU_SUCCESS;
  }
  return write_direct(s, bytes, size);
}

// Writes out what is waiting, or drops what was read ahead, and makes the stream idle, from where
// either direction may start.
int pfu_fflush(PF_File_Ptr s) {
  if (s == nullptr) return null_stream("pfu_fflush");
  if (s->state == PFU_STATE_IDLE) return PFU_SUCCESS;
  if (s->state == PFU_STATE_WRITING) {
    int32_t written = 0;
    const int status = write_internal(s, s->buffer + s->position, s->count - s->position, &written);
    // After a partial failure the position stands behind the bytes that did go out and the state
    // stays at writing, so another flush sends only the remainder and repeats nothing.
    s->position += written;
    if (status != PFU_SUCCESS) return status;
  }
  s->state = PFU_STATE_IDLE;
  s->count = 0;
  s->position = 0;
  return PFU_SUCCESS;
}

int pfu_fseek(PF_File_Ptr s, int64_t offset, int origin) {
  if (s == nullptr) return null_stream("pfu_fseek");
  if (s->type != PFU_Disk_File) return misuse("pfu_fseek", "attempt to seek on pipe");
  const int status = pfu_fflush(s);
  if (status != PFU_SUCCESS) return status;
  // The system call takes the offset in two halves of 32 bits: 5 GiB is passed as high = 1 and low
  // = 1 GiB.
  LONG high = static_cast<LONG>(offset >> 32);
  const DWORD low = SetFilePointer(s->handle, static_cast<LONG>(offset & 0xFFFFFFFF), &high,
                                   static_cast<DWORD>(origin));
  // The invalid value is also a possible low half of a large position, so only the last error
  // tells a failure from a valid result.
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != 0) return last_error_status();
  return PFU_SUCCESS;
}

int64_t pfu_ftell(PF_File_Ptr s) {
  if (s == nullptr) {
    null_stream("pfu_ftell");
    return PFU_TRAP;
  }
  if (s->type != PFU_Disk_File) {
    misuse("pfu_ftell", "attempt to call on pipe.");
    return -1;
  }
  LONG high = 0;
  const DWORD low = SetFilePointer(s->handle, 0, &high, FILE_CURRENT);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != 0) return -1;
  const int64_t position = (static_cast<int64_t>(high) << 32) | low;
  // The system's position is ahead of the reader by the unread bytes: after a refill of 512 bytes
  // at 0 of which 100 are used, 512 - 412 gives 100. When writing it lags instead: 1000 with 40
  // bytes waiting gives 1040. Both count raw bytes, with each '\r'.
  if (s->state == PFU_STATE_READING) return position - s->count;
  if (s->state == PFU_STATE_WRITING) return position + (s->count - s->position);
  return position;
}

int pfu_ftruncate(PF_File_Ptr s, int64_t length) {
  if (s == nullptr) return null_stream("pfu_ftruncate");
  if (s->type != PFU_Disk_File && s->type != PFU_Pipe) {
    return misuse("pfu_ftruncate", "file must be text or binary");
  }
  if (!write_open(s)) return misuse("pfu_ftruncate", "file must be open for write");
  LONG high = static_cast<LONG>(length >> 32);
  const DWORD low =
      SetFilePointer(s->handle, static_cast<LONG>(length & 0xFFFFFFFF), &high, FILE_BEGIN);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != 0) return last_error_status();
  if (!SetEndOfFile(s->handle)) return last_error_status();
  return PFU_SUCCESS;
}

int pfu_fgetc(PF_File_Ptr s, char* byte) {
  int32_t count = 0;
  return pfu_fread(s, 1, &count, byte);
}

int pfu_fputc(PF_File_Ptr s, char byte) { return pfu_fwrite(s, 1, &byte); }

int pfu_fputs(PF_File_Ptr s, const char* text) {
  return pfu_fwrite(s, static_cast<int32_t>(strlen(text)), text);
}

// Reads up to and including '\n', byte by byte. A last line without '\n' arrives with PFU_EOF, so
// the buffer is worth a look even then. After other errors and PFU_TOO_LONG the text has no
// terminating zero.
int pfu_fgets(PF_File_Ptr s, char* buffer, int32_t size) {
  if (size <= 0) return PFU_TOO_LONG;
  int32_t stored = 0;
  for (;;) {
    char c = 0;
    const int status = pfu_fgetc(s, &c);
    if (status == PFU_EOF) {
      buffer[stored] = 0;
      return PFU_EOF;
    }
    if (status != PFU_SUCCESS) return status;
    buffer[stored++] = c;
    // Tested before the '\n' so that room for the zero is certain. With size = 4, "ab\n" fits, but
    // "abc\n" fills the buffer and gives PFU_TOO_LONG.
    if (stored >= size) return PFU_TOO_LONG;
    if (c == '\n') {
      buffer[stored] = 0;
      return PFU_SUCCESS;
    }
  }
}

int pfu_vfprintf(PF_File_Ptr s, const char* format, va_list arguments) {
  char area[512];
  va_list again;
  // The first formatting uses up `arguments`; a text that needs the larger block is formatted a
  // second time from this copy.
  va_copy(again, arguments);
  const int32_t length = zel_vsnprintf(area, sizeof area, format, arguments);
  int status = PFU_SUCCESS;
  if (length < 0) {
    status = misuse("pfu_vfprintf", "zel_vsprintf () failed.");
  } else if (length < static_cast<int32_t>(sizeof area)) {
    status = pfu_fwrite(s, length, area);
  } else {
    char* text = static_cast<char*>(getmem(length + 1));
    zel_vsnprintf(text, static_cast<size_t>(length) + 1, format, again);
    status = pfu_fwrite(s, length, text);
    rlsmem(text);
  }
  va_end(again);
  return status;
}

int pfu_fprintf(PF_File_Ptr s, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int status = pfu_vfprintf(s, format, arguments);
  va_end(arguments);
  return status;
}

// Copies n bytes, or everything up to the end when n is -1. A source that ends before n bytes
// gives PFU_EOF, with *total telling how much was copied; for -1 the end is the expected result
// and counts as success.
int pfu_copy_stream(PF_File_Ptr source, PF_File_Ptr destination, int64_t n, int64_t* total) {
  char area[COPY_AREA];
  int64_t copied = 0;
  int status = PFU_SUCCESS;
  for (;;) {
    const int64_t left = n == -1 ? COPY_AREA : std::min<int64_t>(COPY_AREA, n - copied);
    if (left <= 0) break;
    int32_t got = 0;
    status = pfu_fread(source, static_cast<int32_t>(left), &got, area);
    if (status != PFU_SUCCESS && status != PFU_EOF) break;
    // The last bytes may come together with PFU_EOF, so they are written before the status is
    // looked at.
    if (got > 0) {
      const int written = pfu_fwrite(destination, got, area);
      if (written != PFU_SUCCESS) {
        status = written;
        break;
      }
      copied += got;
    }
    if (status == PFU_EOF) {
      if (n == -1) status = PFU_SUCCESS;
      break;
    }
  }
  if (total != nullptr) *total = copied;
  return status;
}

// Sends a text followed by one PFU_END_OF_TEXT byte, by which pfu_freceive finds the end without
// the connection being closed. The same byte inside the text would end it early for the receiver,
// so it is refused.
int pfu_fsend(PF_File_Ptr source, PF_File_Ptr destination) {
  for (;;) {
    char c = 0;
    const int status = pfu_fgetc(source, &c);
    if (status == PFU_EOF) break;
    if (status != PFU_SUCCESS) return status;
    if (c == PFU_END_OF_TEXT) return misuse("pfu_fsend", "'\\^D' is not permitted in text files");
    const int written = pfu_fputc(destination, c);
    if (written != PFU_SUCCESS) return written;
  }
  return pfu_fputc(destination, PFU_END_OF_TEXT);
}

// Stops right behind the mark, so whatever follows it stays in the source for the next read. If
// the source ends without the mark, the result is PFU_EOF and not a success.
int pfu_freceive(PF_File_Ptr source, PF_File_Ptr destination) {
  for (;;) {
    char c = 0;
    const int status = pfu_fgetc(source, &c);
    if (status != PFU_SUCCESS) return status;
    if (c == PFU_END_OF_TEXT) return PFU_SUCCESS;
    const int written = pfu_fputc(destination, c);
    if (written != PFU_SUCCESS) return written;
  }
}

int pfu_send_file(const char* name, PF_File_Ptr destination) {
  PF_File_Ptr file = nullptr;
  int status = pfu_fopen(name, PFU_READ, PFU_Text, COPY_AREA, &file);
  if (status != PFU_SUCCESS) return status;
  status = pfu_fsend(file, destination);
  const int closed = pfu_fclose(&file);
  // An error of the transfer takes precedence over one of the close, which is done in either case.
  return status != PFU_SUCCESS ? status : closed;
}

int pfu_receive_file(PF_File_Ptr source, const char* name) {
  // Received under a temporary name: a sender that stops before its 0x04
  // leaves no half file under the name.
  PF_File_Ptr file = nullptr;
  char temp[PFU_PATH_SIZE];
  int status = pfu_replacement_open(name, PFU_Text, COPY_AREA, &file, temp);
  if (status != PFU_SUCCESS) return status;
  status = pfu_freceive(source, file);
  // The transfer status decides between renaming and deleting, so this has to run after a failed
  // transfer too; the PFU_EOF of a missing mark leads to deletion.
  return pfu_replacement_close(&file, temp, name, status);
}

int pfu_get_path(PF_File_Ptr s, char* out, int32_t size) {
  if (size > 0) out[0] = 0;
  if (s == nullptr || s->type != PFU_Disk_File || s->path == nullptr) {
    return misuse("pfu_get_path", "Not a disk file.");
  }
  // A path longer than the buffer is cut to size - 1 characters, and the result is still
  // PFU_SUCCESS.
  if (size > 0) snprintf(out, static_cast<size_t>(size), "%s", s->path);
  return PFU_SUCCESS;
}

const char* pfu_status_to_msg(int code) {
  if (code < 0 || code >= PFU_STATUS_COUNT) {
    zel_report_fatal("pfu_status_to_msg", "undefined status %d", code);
    return "UNDEFINED STATUS";
  }
  return STATUS_TEXTS[code];
}

int pfu_not_supported() { return PFU_INVALID_ARG; }

// Switching on twice keeps the present list. Switching off frees only the list; the streams in it
// stay open and usable.
void pfu_set_dbg_list(int on) {
  if (on) {
    if (s_dbg_list == nullptr) {
      s_dbg_list = static_cast<PF_File_Ptr*>(xar_alloc(0, XAR_PTR_ELEM_SIZE, 10));
    }
  } else if (s_dbg_list != nullptr) {
    XAR_FREE(&s_dbg_list);
    s_dbg_list = nullptr;
  }
}

// NULL means that the list is off, an empty array that no listed file is open. The names are
// copies, so they stay valid after the streams are closed, and the caller has to free them along
// with the array.
char** pfu_open_file_names() {
  if (s_dbg_list == nullptr) return nullptr;
  auto** names = static_cast<char**>(xar_alloc(0, XAR_PTR_ELEM_SIZE, 10));
  const int32_t count = XAR_COUNT(&s_dbg_list);
  for (int32_t i = 0; i < count; i++) {
    char* copy = zel_strdup(s_dbg_list[i]->path != nullptr ? s_dbg_list[i]->path : "");
    XAR_APPEND(&names, 1, &copy);
  }
  return names;
}
