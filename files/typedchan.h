// Typed channels between two processes over a pair of anonymous pipes, and
// the small text protocol of the local name service that hands a child the
// handles of its pipe pair through the process environment.
#pragma once
#include <sys/time.h>

#include <cstdint>

#include "platform/base.h"

// Channel kinds: 0 is a pair of anonymous pipes; 1 to 6 are known kinds
// that this system does not implement.
constexpr int32_t NT_CHAN_KIND_PIPE = 0;
constexpr int32_t NT_CHAN_KIND_LAST = 6;

// Status codes.
constexpr int32_t NT_CHAN_NO_ERROR = 0;
constexpr int32_t NT_CHAN_NOT_IMPLEMENTED = 1;
constexpr int32_t NT_CHAN_SYSTEM_ERROR = 2;
constexpr int32_t NT_CHAN_NO_MEMORY = 3;
constexpr int32_t NT_CHAN_INVALID_ARGUMENT = 4;

// Sides of a pair and opening modes.
constexpr int32_t NT_CHAN_SIDE_PARENT = 0;
constexpr int32_t NT_CHAN_SIDE_CHILD = 1;
constexpr int32_t NT_CHAN_MODE_READ = 0;
constexpr int32_t NT_CHAN_MODE_WRITE = 1;
constexpr int32_t NT_CHAN_MODE_BOTH = 2;

// The select waits for at most this many handles of each set.
constexpr int32_t NT_CHAN_SELECT_LIMIT = 64;

struct NtChannelStatus {
  int32_t code;
  int32_t system_error;  // meaningful with NT_CHAN_SYSTEM_ERROR
};

// Pipe 1 runs from the parent to the child, pipe 2 back.
struct NtPipePair {
  int32_t kind;
  HANDLE pipe1_read;
  HANDLE pipe1_write;
  HANDLE pipe2_read;
  HANDLE pipe2_write;
};

// One process's view of a pair. The parent's own handles are pipe 1 write
// and pipe 2 read; the child's are pipe 1 read and pipe 2 write.
struct NtChannelSide {
  int32_t kind;
  int32_t side;
  HANDLE pipe1_read;
  HANDLE pipe1_write;
  HANDLE pipe2_read;
  HANDLE pipe2_write;
};

// An open channel end; a handle is NULL for a direction it does not have.
struct NtPipeChannel {
  int32_t kind;
  int32_t option;
  int32_t mode;
  HANDLE read_handle;
  HANDLE write_handle;
};

// `attributes` points at a word holding the kind. A new pair, or NULL.
NtPipePair* nt_chan_pair_create(const int32_t* attributes, NtChannelStatus* status);
int32_t nt_chan_pair_split(const NtPipePair* pair, NtChannelSide* parent, NtChannelSide* child,
                           NtChannelStatus* status);
// Frees the pair record (not its handles) and clears the variable.
int32_t nt_chan_pair_free(NtPipePair** pair, int32_t flag, int32_t* word, NtChannelStatus* status);
NtPipeChannel* nt_chan_open(NtChannelSide* side, int32_t option, int32_t flag, int32_t mode,
                            NtChannelStatus* status);
// Closes the channel's handles, frees it and clears the variable.
int32_t nt_chan_close(NtPipeChannel** channel, int32_t flag, NtChannelStatus* status);
int32_t nt_chan_side_close(NtChannelSide* side, NtChannelStatus* status);
int32_t nt_chan_side_private(NtChannelSide* side, NtChannelStatus* status);
// One system read or write; `count` gets the bytes moved, or -1.
int32_t nt_chan_read(NtPipeChannel* channel, void* buffer, int32_t size, int32_t* count,
                     NtChannelStatus* status);
int32_t nt_chan_write(NtPipeChannel* channel, const void* data, int32_t size, int32_t* count,
                      NtChannelStatus* status);
// 1 when bytes wait on the read handle, else 0.
int nt_chan_peek(NtPipeChannel* channel, NtChannelStatus* status);
// Waits until a channel of the read or write set is ready (or the time-out
// passes; NULL waits without limit) and sets the flag of each ready one.
int32_t nt_chan_select(int32_t read_count, NtPipeChannel* const* reads, int32_t* read_flags,
                       int32_t write_count, NtPipeChannel* const* writes, int32_t* write_flags,
                       int32_t except_count, NtPipeChannel* const* excepts, void* unused,
                       const timeval* timeout, NtChannelStatus* status);
void nt_chan_report_status(const NtChannelStatus* status);
int32_t nt_chan_status_error(const NtChannelStatus* status);

// ---- The local name service ----

constexpr int32_t NSVC_REQUEST = 0;   // ask for a registered address
constexpr int32_t NSVC_REGISTER = 1;  // register one
constexpr int32_t NSVC_OK = 0;
constexpr int32_t NSVC_AUTHENTICATION = 1;
constexpr int32_t NSVC_FAILURE = 5;
// Room the request text needs beyond its variable parts.
constexpr int32_t NSVC_REQUEST_OVERHEAD = 148;
// Smallest answer record a request for a child's address accepts.
constexpr int32_t NSVC_CHILD_ANSWER_SIZE = 40;
static_assert(sizeof(NtChannelSide) <= NSVC_CHILD_ANSWER_SIZE);

// The environment variable that carries a child's two pipe handles.
inline constexpr char NSVC_CHILD_VARIABLE[] = "ZelP_Info";

// Writes the request text into `buffer`; 1, or 0 when the request is not
// 0 or 1 or the buffer is too small.
int nsvc_build_request(const char* version, const char* my_version, int32_t my_id,
                       const char* my_name, int32_t request, const char* service, char* buffer,
                       int32_t size);
// Runs a request text; the status (also stored in `status` when given).
int32_t nsvc_query(int32_t authentication, const char* text, void* answer, int32_t answer_size,
                   int32_t* status);
