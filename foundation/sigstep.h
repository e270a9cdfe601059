// The platform steps of the signal emulation: installing and reading a
// handler, the process mask, raising a signal here and sending one to a
// started process. Also the records the emulation works on.
#pragma once
#include <cstdint>

struct ZelSubproc;

// A signal set: signal n is bit (n modulo 32).
using ZelSigSet = uint32_t;
// A handler, or the standard library's SIG_DFL / SIG_IGN markers.
using ZelSigFunction = void (*)(int);

// The signal number of a signal this system does not have.
constexpr int32_t ZEL_SIG_UNSUPPORTED = -1;
constexpr int32_t ZEL_SIG_NAME_SIZE = 40;  // with the terminator
constexpr int32_t ZEL_SIG_INTERRUPT = 2;
constexpr int32_t ZEL_SIG_TERMINATE = 15;

struct ZelSigHandler {
  int32_t signal;
  ZelSigFunction handler;
  ZelSigSet handler_mask;  // blocked while the handler runs; kept, not applied
  ZelSigSet install_mask;  // the process mask to set on installation
  int32_t flags;
  char name[ZEL_SIG_NAME_SIZE];
};

// Results of the steps.
constexpr int ZEL_SIGSTEP_DONE = 0;
constexpr int ZEL_SIGSTEP_BAD_ARGS = 1;
constexpr int ZEL_SIGSTEP_SYSTEM_ERROR = 2;
constexpr int ZEL_SIGSTEP_APPLICATION_ERROR = 3;
constexpr int ZEL_SIGSTEP_NOT_SUPPORTED = 4;

// Installs the record's handler; `previous` (may be NULL) gets the signal
// and the handler installed before.
int zel_sig_os_install(const ZelSigHandler* handler, ZelSigHandler* previous);
// Reads the current handler of a signal without changing it.
int zel_sig_os_query(int32_t signal, ZelSigHandler* out);
int zel_sig_os_setmask(const ZelSigSet* set);
int zel_sig_os_getmask(ZelSigSet* out);
int zel_sig_os_unsupported();
int zel_sig_os_raise(int32_t signal);
// Only the terminate signal (and -1) can reach another process: it ends it.
int zel_sig_os_send(ZelSubproc* process, int32_t signal);
