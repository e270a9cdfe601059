// Streams that are not disk files: the ends of an anonymous pipe, pipes to
// and from a started program, and TCP sockets as client, listener and
// accepted connection. Answers are the stream status codes (streams.h).
#pragma once
#include <netinet/in.h>

#include <cstdint>

#include "files/streams.h"
#include "files/subproc.h"

// Flags of pfu_run_with_handles.
constexpr int PFU_RUN_DETACHED = 1;
constexpr int PFU_RUN_HIDDEN = 2;

struct PfuListener {
  int32_t socket;
  sockaddr_in address;  // what the socket is bound to
};

// handles[0] reads, handles[1] writes; both inheritable.
int pfu_pipe_handles(HANDLE handles[2]);
int pfu_pipe(int32_t write_kind, int32_t read_kind, int32_t write_buffer_size,
             int32_t read_buffer_size, PF_File_Ptr* write_stream, PF_File_Ptr* read_stream);

// Starts the command line as given (it is not re-split by a shell). NULL
// standard handles are the caller's own.
int pfu_run_with_handles(const char* command, HANDLE input, HANDLE output, HANDLE error,
                         ZelSubproc** subproc, int flags);
int pfu_run_with_streams(const char* command, PF_File_Ptr input, PF_File_Ptr output,
                         PF_File_Ptr error, ZelSubproc** subproc);
// `to_program` feeds the program's standard input; `from_program` carries its
// standard output and error. Either may be NULL for no pipe.
int pfu_run_with_pipes(const char* command, int unused, int32_t to_buffer_size,
                       int32_t from_buffer_size, PF_File_Ptr* to_program,
                       PF_File_Ptr* from_program, ZelSubproc** subproc);
int pfu_run(const char* command, ZelSubproc** subproc);

// Listens on `*port` (0: one the system chooses, stored back) at the IPv4
// address `address` (dotted text; NULL: the loopback address).
int pfu_listen(int backlog, int32_t* port, PfuListener** out, const char* address = nullptr);
int pfu_listen_close(PfuListener** listener);
int pfu_connect(const char* host, int32_t port, int32_t access, int32_t kind,
                int32_t buffer_size, PF_File_Ptr* out);
int pfu_accept(PfuListener* listener, int32_t access, int32_t kind, int32_t buffer_size,
               PF_File_Ptr* out);
int pfu_query_14500(int32_t* value);
