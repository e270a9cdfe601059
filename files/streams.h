// PF_File_Ptr: one buffered byte stream over a disk file, an anonymous pipe
// or a TCP socket, with text-mode line ends, positioning, line and formatted
// I/O, whole-stream copies and the Ctrl-D text transfer. Every operation
// answers a status code (PFU_SUCCESS is 1).
#pragma once
#include <cstdarg>
#include <cstdint>

#include "platform/base.h"

// Status codes; pfu_status_to_msg gives their texts.
constexpr int PFU_INTERNAL_ERROR = 0;
constexpr int PFU_SUCCESS = 1;
constexpr int PFU_NO_CHANGE = 2;
constexpr int PFU_EOF = 3;
constexpr int PFU_TRAP = 4;
constexpr int PFU_NOT_EXIST = 5;
constexpr int PFU_IO_ERROR = 6;
constexpr int PFU_EXISTS = 7;
constexpr int PFU_ACCESS_DENIED = 8;
constexpr int PFU_QUOTA = 9;
constexpr int PFU_LINK_LOOP = 10;
constexpr int PFU_TOO_LONG = 11;
constexpr int PFU_DISK_FULL = 12;
constexpr int PFU_READ_ONLY_FS = 13;
constexpr int PFU_NOT_DIRECTORY = 14;
constexpr int PFU_FORK_FAILED = 15;
constexpr int PFU_INVALID_ARG = 16;
constexpr int PFU_INVALID_PTR = 17;
constexpr int PFU_TOO_MANY_PROCS = 18;
constexpr int PFU_TOO_MANY_FILES = 19;
constexpr int PFU_NO_MEMORY = 20;
constexpr int PFU_BAD_DESCRIPTOR = 21;
constexpr int PFU_SIGNAL = 22;
constexpr int PFU_LOCKED = 23;
constexpr int PFU_DEADLOCK = 24;
constexpr int PFU_NFS = 25;
constexpr int PFU_NO_LOCK = 26;
constexpr int PFU_TOO_BIG = 27;
constexpr int PFU_IS_PIPE = 28;
constexpr int PFU_ROOT_NO_PARENT = 29;
constexpr int PFU_NOT_OWNER = 30;
constexpr int PFU_TEXT_BUSY = 31;
constexpr int PFU_FILE_BUSY = 32;
constexpr int PFU_CROSS_DEVICE = 33;
constexpr int PFU_TABLE_BROKEN = 34;
constexpr int PFU_TRANS_BOMB = 35;
constexpr int PFU_STATUS_COUNT = 36;

// Stream types.
constexpr int32_t PFU_Disk_File = 1;
constexpr int32_t PFU_Pipe = 2;
constexpr int32_t PFU_INET_Socket = 3;
// Stream kinds.
constexpr int32_t PFU_Text = 1;
constexpr int32_t PFU_Binary = 2;
// Access codes of pfu_fopen; bit 1 is read-open, bit 2 write-open.
constexpr int32_t PFU_READ = 1;
constexpr int32_t PFU_WRITE = 2;
constexpr int32_t PFU_READ_WRITE = 3;
constexpr int32_t PFU_WRITE_TRUNCATE = 6;
constexpr int32_t PFU_READ_WRITE_TRUNCATE = 7;
constexpr int32_t PFU_APPEND = 10;
constexpr int32_t PFU_READ_APPEND = 11;
constexpr int32_t PFU_CREATE_NEW = 16;
// Marks a stream that does not own its handle or socket.
constexpr int32_t PFU_NOT_OWNED = 32;
// Stream states.
constexpr int32_t PFU_STATE_READING = 1;
constexpr int32_t PFU_STATE_WRITING = 2;
constexpr int32_t PFU_STATE_IDLE = 3;

#define PF_NULL_Handle (static_cast<HANDLE>(nullptr))
constexpr int32_t PF_NULL_Descriptor = -1;

// Names handed to the system are copied into buffers of this size.
constexpr int32_t PFU_PATH_SIZE = 256;
// The Ctrl-D byte that ends a text transfer.
constexpr char PFU_END_OF_TEXT = 0x04;

struct PfuStream {
  int32_t type;      // PFU_Disk_File, PFU_Pipe or PFU_INET_Socket
  int32_t kind;      // PFU_Text or PFU_Binary
  char* path;        // absolute neutral path of a disk file (getmem), else NULL
  int32_t access;    // the access code given at opening
  char* buffer;      // getmem block of `capacity` bytes, NULL when unbuffered
  int32_t count;     // reading: bytes not yet delivered; writing: bytes placed
  int32_t position;  // reading: next byte to deliver; writing: bytes handed on
  int32_t capacity;  // fixed at creation
  int32_t state;     // PFU_STATE_*
  HANDLE handle;     // file or pipe handle; PF_NULL_Handle for a socket
  int32_t socket;    // socket descriptor; PF_NULL_Descriptor otherwise
};
using PF_File_Ptr = PfuStream*;

// The status of a failed run-time library call from its error number, and
// of a failed Win32 call from its last-error code.
int pfu_errno_status(int error_number);
int pfu_win_error_status(DWORD error);

// A stream around an existing handle (types 1 and 2) or socket (type 3).
void pfu_fdopen(HANDLE handle, int32_t socket, const char* path, int32_t access, int32_t type,
                int32_t kind, int32_t buffer_size, PF_File_Ptr* out);
// Opens a disk file with an access code of the table above. PFU_CREATE_NEW
// only creates the file: no stream is made and *out is left alone.
int pfu_fopen(const char* name, int32_t access, int32_t kind, int32_t buffer_size,
              PF_File_Ptr* out);
// Flushes, closes (unless not owned), frees and clears *stream; the flush
// status, or PFU_NO_CHANGE for a NULL stream.
int pfu_fclose(PF_File_Ptr* stream);

int pfu_fread(PF_File_Ptr stream, int32_t size, int32_t* count, void* buffer);
int pfu_fwrite(PF_File_Ptr stream, int32_t size, const void* data);
int pfu_fflush(PF_File_Ptr stream);
// Origins: 0 beginning, 1 current system position, 2 end.
int pfu_fseek(PF_File_Ptr stream, int64_t offset, int origin);
// The logical position (not a status): -1 for a pipe or a failed query, 4 for
// a NULL stream.
int64_t pfu_ftell(PF_File_Ptr stream);
int pfu_ftruncate(PF_File_Ptr stream, int64_t length);

int pfu_fgetc(PF_File_Ptr stream, char* byte);
int pfu_fputc(PF_File_Ptr stream, char byte);
int pfu_fputs(PF_File_Ptr stream, const char* text);
// One line of at most size - 1 bytes with its newline and a NUL: PFU_SUCCESS;
// PFU_EOF at the end (the bytes before it stored and ended); PFU_TOO_LONG
// when size bytes were stored without a newline (no NUL then).
int pfu_fgets(PF_File_Ptr stream, char* buffer, int32_t size);
int pfu_vfprintf(PF_File_Ptr stream, const char* format, va_list arguments);
int pfu_fprintf(PF_File_Ptr stream, const char* format, ...);

// Copies n bytes (all with n = -1) from source to destination; the bytes
// copied to *total when it is not NULL.
int pfu_copy_stream(PF_File_Ptr source, PF_File_Ptr destination, int64_t n, int64_t* total);
// The Ctrl-D transfer: send copies the text and ends it with one 0x04 byte;
// receive copies up to (not including) the 0x04.
int pfu_fsend(PF_File_Ptr source, PF_File_Ptr destination);
int pfu_freceive(PF_File_Ptr source, PF_File_Ptr destination);
int pfu_send_file(const char* name, PF_File_Ptr destination);
int pfu_receive_file(PF_File_Ptr source, const char* name);

// Copies the path of a disk stream into `out` (`size` bytes); an empty text
// and PFU_TRAP for any other stream.
int pfu_get_path(PF_File_Ptr stream, char* out, int32_t size);
const char* pfu_status_to_msg(int code);
// The entry point that stands for an operation this system does not have.
int pfu_not_supported();

// The debug list of open disk streams (off at start).
void pfu_set_dbg_list(int on);
// A new xarray of getmem copies of the paths of the listed streams (NULL when
// the list is off).
char** pfu_open_file_names();
