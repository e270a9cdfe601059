// Windows Sockets' start-up and error word over BSD sockets: nothing needs
// starting, and the error word of a thread is its errno, else its h_errno.
#include "platform/winsock.h"

#include "platform/process.h"

#include <cerrno>
#include <cstdio>

namespace {

constexpr int WSAEFAULT = 10014;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

constexpr WORD kLowest = WIN_MAKEWORD(1, 1);
constexpr WORD kHighest = WIN_MAKEWORD(2, 2);

// The version word as one comparable number: major first, then minor.
int version_rank(WORD version) { return (version & 0xFF) * 256 + (version >> 8); }

int resolver_error(int error) {
  switch (error) {
    case HOST_NOT_FOUND:
      return WSAHOST_NOT_FOUND;
    case TRY_AGAIN:
      return WSATRY_AGAIN;
    case NO_RECOVERY:
      return WSANO_RECOVERY;
    case NO_DATA:
      return WSANO_DATA;
    default:
      return error;
  }
}

}  // namespace

int WSAStartup(WORD version, WSADATA* data) {
  win_ignore_sigpipe();  // a peer that vanishes must not end the process
  if (data == nullptr) return WSAEFAULT;
  if (version_rank(version) < version_rank(kLowest)) return WSAVERNOTSUPPORTED;
  // A later version than ours is answered with ours, as Windows does.
  data->wVersion = version_rank(version) > version_rank(kHighest) ? kHighest : version;
  data->wHighVersion = kHighest;
  snprintf(data->szDescription, sizeof data->szDescription, "%s", "Windows Sockets over BSD sockets");
  snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "%s", "Running");
  return 0;
}

int WSACleanup() { return 0; }

// The BSD calls set errno (the resolver h_errno), both per thread, so the
// word is errno itself: a later failing call replaces what was set here.
int WSAGetLastError() {
  if (errno != 0) return errno;
  return resolver_error(h_errno);
}

void WSASetLastError(int error) {
  errno = error;
  h_errno = 0;
}
