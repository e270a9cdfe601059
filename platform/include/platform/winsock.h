// Windows Sockets as the system calls them. The socket calls themselves are
// the BSD ones (gethostbyname, socket, connect...); what Windows adds is the
// start-up and the error word, which are kept here.
#pragma once
#include <netdb.h>

#include "platform/base.h"

constexpr WORD WIN_MAKEWORD(BYTE low, BYTE high) {
  return static_cast<WORD>(low | (static_cast<WORD>(high) << 8));
}

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
};
// Nothing to start on this platform: records the version (1.1 to 2.2
// accepted) and answers 0; 10092 (WSAVERNOTSUPPORTED) for a version below
// 1.1, 10014 (WSAEFAULT) for a NULL `data`.
int WSAStartup(WORD version, WSADATA* data);
int WSACleanup();
// The error of the calling thread's last failed socket call (errno, or the
// resolver's h_errno mapped to 11001 host-not-found and the like).
int WSAGetLastError();
void WSASetLastError(int error);
