// Pipe, program and socket streams: anonymous pipes wrapped as streams,
// programs started with their standard handles or with pipes, and TCP
// client, listener and accepted connections.
#include "files/pfupipe.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/getmem.h"
#include "foundation/strlist.h"
#include "platform/process.h"
#include "platform/winsock.h"

namespace {

int last_error_status() { return pfu_win_error_status(GetLastError()); }

// The first call runs WSAStartup through the initialiser of a static, which C++ runs once even
// when several threads arrive together; later calls pass straight through.
void start_sockets() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(WIN_MAKEWORD(1, 1), &data) == 0;
  }();
  (void)started;
}

// Nulling the variable makes a second call on it do nothing, so cleanup code can call this for
// ends that were never made or are already closed.
void close_handle(HANDLE* handle) {
  if (*handle != nullptr) CloseHandle(*handle);
  *handle = nullptr;
}

// A NULL stream gives a NULL handle, which pfu_run_with_handles replaces with the caller's own
// standard handle.
HANDLE stream_handle(PF_File_Ptr stream) { return stream != nullptr ? stream->handle : nullptr; }

// The socket is closed whatever the outcome.
int socket_failure(int socket_descriptor, int status) {
  // Callers pass pfu_errno_status(errno) as an argument, so errno is read before close can change
  // it.
  close(socket_descriptor);
  return status;
}

}  // namespace

int pfu_pipe_handles(HANDLE handles[2]) {
  SECURITY_ATTRIBUTES security = {sizeof(SECURITY_ATTRIBUTES), nullptr, 1};
  if (!CreatePipe(&handles[0], &handles[1], &security, 0)) return last_error_status();
  return PFU_SUCCESS;
}

int pfu_pipe(int32_t write_kind, int32_t read_kind, int32_t write_buffer_size,
             int32_t read_buffer_size, PF_File_Ptr* write_stream, PF_File_Ptr* read_stream) {
  HANDLE handles[2] = {nullptr, nullptr};
  const int status = pfu_pipe_handles(handles);
  if (status != PFU_SUCCESS) return status;
  // Pipe streams carry a handle and a null descriptor; the socket streams below do the reverse.
  // The handles live on in the streams and so are not closed here.
  pfu_fdopen(handles[1], PF_NULL_Descriptor, nullptr, PFU_WRITE, PFU_Pipe, write_kind,
             write_buffer_size, write_stream);
  pfu_fdopen(handles[0], PF_NULL_Descriptor, nullptr, PFU_READ, PFU_Pipe, read_kind,
             read_buffer_size, read_stream);
  return PFU_SUCCESS;
}

int pfu_run_with_handles(const char* command, HANDLE input, HANDLE output, HANDLE error,
                         ZelSubproc** subproc, int flags) {
  if (command == nullptr) return PFU_INVALID_ARG;
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input != nullptr ? input : GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = output != nullptr ? output : GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = error != nullptr ? error : GetStdHandle(STD_ERROR_HANDLE);
  DWORD creation = DETACHED_PROCESS;
  // Only PFU_RUN_HIDDEN is tested, so PFU_RUN_DETACHED and 0 start the program alike, with no
  // console. SW_HIDE counts only because STARTF_USESHOWWINDOW is set with it.
  if ((flags & PFU_RUN_HIDDEN) != 0) {
    startup.dwFlags |= STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    creation = 0;
  }
  // The command line goes to the system as it is, only trimmed.
  char* copy = zel_strdup(command);
  PROCESS_INFORMATION info;
  memset(&info, 0, sizeof info);
  // With no separate program name, the system takes the program from the start of the command
  // line. The 1 lets the child inherit handles, without which the standard handles above would be
  // of no use to it.
  const BOOL started = CreateProcessA(nullptr, zel_str_trim(copy), nullptr, nullptr, 1, creation,
                                      nullptr, nullptr, &startup, &info);
  // Saved before rlsmem, which could change the last error; the value matters only when the start
  // failed.
  const DWORD failure = GetLastError();
  rlsmem(copy);
  if (!started) return pfu_win_error_status(failure);
  // Closing these handles does not stop the program. The process handle goes to the subproc object
  // when the caller asks for one, else it is closed too so that it does not leak.
  CloseHandle(info.hThread);
  if (subproc != nullptr) {
    *subproc = zel_subproc_new(ZEL_SUBPROC_PROCESS, static_cast<int32_t>(info.dwProcessId),
                               info.hProcess);
  } else {
    CloseHandle(info.hProcess);
  }
  return PFU_SUCCESS;
}

int pfu_run_with_streams(const char* command, PF_File_Ptr input, PF_File_Ptr output,
                         PF_File_Ptr error, ZelSubproc** subproc) {
  return pfu_run_with_handles(command, stream_handle(input), stream_handle(output),
                              stream_handle(error), subproc, PFU_RUN_DETACHED);
}

int pfu_run_with_pipes(const char* command, int unused, int32_t to_buffer_size,
                       int32_t from_buffer_size, PF_File_Ptr* to_program,
                       PF_File_Ptr* from_program, ZelSubproc** subproc) {
  (void)unused;
  HANDLE to[2] = {nullptr, nullptr};    // the program reads to[0]
  HANDLE from[2] = {nullptr, nullptr};  // the program writes from[1]
  int status = PFU_SUCCESS;
  // A pipe is made only for a stream the caller wants. Ends left NULL go on to
  // pfu_run_with_handles as they are, so with both pointers NULL, as from pfu_run, the program
  // shares the caller's standard handles.
  if (to_program != nullptr) status = pfu_pipe_handles(to);
  if (status == PFU_SUCCESS && from_program != nullptr) status = pfu_pipe_handles(from);
  // This has to come before the start, since inheritance is settled when the process is created.
  if (status == PFU_SUCCESS) {
    // The program must not inherit the caller's ends, or it would hold its
    // own input open and never see the end of it.
    if (to[1] != nullptr) SetHandleInformation(to[1], HANDLE_FLAG_INHERIT, 0);
    if (from[0] != nullptr) SetHandleInformation(from[0], HANDLE_FLAG_INHERIT, 0);
    status = pfu_run_with_handles(command, to[0], from[1], from[1], subproc, PFU_RUN_DETACHED);
  }
  // The child has its own copies by now. While the caller still held from[1], reading from[0]
  // would not reach an end after the program exits. After a failure these calls also tidy up
  // whichever ends were made.
  close_handle(&to[0]);
  close_handle(&from[1]);
  if (status != PFU_SUCCESS) {
    close_handle(&to[1]);
    close_handle(&from[0]);
    return status;
  }
  if (to_program != nullptr) {
    pfu_fdopen(to[1], PF_NULL_Descriptor, nullptr, PFU_WRITE, PFU_Pipe, PFU_Text, to_buffer_size,
               to_program);
  }
  if (from_program != nullptr) {
    pfu_fdopen(from[0], PF_NULL_Descriptor, nullptr, PFU_READ, PFU_Pipe, PFU_Text,
               from_buffer_size, from_program);
  }
  return PFU_SUCCESS;
}

int pfu_run(const char* command, ZelSubproc** subproc) {
  return pfu_run_with_pipes(command, 0, 0, 0, nullptr, nullptr, subproc);
}

int pfu_listen(int backlog, int32_t* port, PfuListener** out, const char* address) {
  if (port == nullptr || out == nullptr) return PFU_INVALID_ARG;
  start_sockets();
  sockaddr_in bound;
  memset(&bound, 0, sizeof bound);
  bound.sin_family = AF_INET;
  bound.sin_port = htons(static_cast<uint16_t>(*port));
  // Only this machine can reach the listener unless the caller names
  // another address.
  if (address == nullptr) {
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  } else if (inet_pton(AF_INET, address, &bound.sin_addr) != 1) {
    return PFU_INVALID_ARG;
  }
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return pfu_errno_status(errno);
  if (bind(s, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0) {
    return socket_failure(s, pfu_errno_status(errno));
  }
  // Port 0 lets bind pick a free port, so the real one is read back into `bound`, which also puts
  // it into listener->address below. If the system picks 50123, the caller finds 50123 in *port.
  if (*port == 0) {
    socklen_t length = sizeof bound;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
      return socket_failure(s, pfu_errno_status(errno));
    }
    *port = ntohs(bound.sin_port);
  }
  if (listen(s, backlog) != 0) return socket_failure(s, pfu_errno_status(errno));
  auto* listener = static_cast<PfuListener*>(getmem(sizeof(PfuListener)));
  listener->socket = s;
  listener->address = bound;
  *out = listener;
  return PFU_SUCCESS;
}

int pfu_listen_close(PfuListener** listener) {
  if (listener == nullptr || *listener == nullptr) return PFU_SUCCESS;
  close((*listener)->socket);
  rlsmem_and_null(listener);
  return PFU_SUCCESS;
}

int pfu_connect(const char* host, int32_t port, int32_t access, int32_t kind,
                int32_t buffer_size, PF_File_Ptr* out) {
  start_sockets();
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return pfu_errno_status(errno);
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // Only the host is looked up, so the port is filled in below. The AF_INET hint means the first
  // address fits a sockaddr_in; further addresses are not tried.
  if (host == nullptr || getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) {
    return socket_failure(s, PFU_NOT_EXIST);
  }
  sockaddr_in peer;
  memcpy(&peer, found->ai_addr, sizeof peer);
  freeaddrinfo(found);
  peer.sin_port = htons(static_cast<uint16_t>(port));
  int result = 0;
  do {
    result = connect(s, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return socket_failure(s, pfu_errno_status(errno));
  pfu_fdopen(PF_NULL_Handle, s, nullptr, access, PFU_INET_Socket, kind, buffer_size, out);
  return PFU_SUCCESS;
}

int pfu_accept(PfuListener* listener, int32_t access, int32_t kind, int32_t buffer_size,
               PF_File_Ptr* out) {
  if (listener == nullptr) return PFU_INVALID_ARG;
  int s = -1;
  // A signal can interrupt the wait with EINTR, and then it is taken up again. Any other failure
  // is returned and leaves the listener open.
  do {
    s = accept4(listener->socket, nullptr, nullptr, SOCK_CLOEXEC);
  } while (s < 0 && errno == EINTR);
  if (s < 0) return pfu_errno_status(errno);
  pfu_fdopen(PF_NULL_Handle, s, nullptr, access, PFU_INET_Socket, kind, buffer_size, out);
  return PFU_SUCCESS;
}

int pfu_query_14500(int32_t* value) {
  *value = 14500;
  return PFU_SUCCESS;
}
