// The platform steps of the signal emulation: handlers through nt_signal,
// raising through the C library, and ending a subprocess as the one signal
// another process can be sent. Signal masks do not exist here.
#include "foundation/sigstep.h"

#include <csignal>

#include "files/ntstub.h"
#include "files/subproc.h"

int zel_sig_os_install(const ZelSigHandler* handler, ZelSigHandler* previous) {
  if (handler == nullptr) return ZEL_SIGSTEP_BAD_ARGS;
  if (handler->signal == ZEL_SIG_UNSUPPORTED) {
    if (previous != nullptr) previous->signal = ZEL_SIG_UNSUPPORTED;
    return ZEL_SIGSTEP_NOT_SUPPORTED;
  }
  // The alarm's slot answers the new handler, so its old one is read first.
  const NtSignalHandler alarm_before = nt_alarm_handler();
  NtSignalHandler before = nt_signal(handler->signal, handler->handler);
  if (handler->signal == NT_SIGALRM) before = alarm_before;
  if (before == SIG_ERR) return ZEL_SIGSTEP_SYSTEM_ERROR;
  if (previous != nullptr) {
    previous->signal = handler->signal;
    previous->handler = before;
  }
  return ZEL_SIGSTEP_DONE;
}

int zel_sig_os_query(int32_t signal, ZelSigHandler* out) {
  if (out == nullptr) return ZEL_SIGSTEP_BAD_ARGS;
  if (signal == ZEL_SIG_UNSUPPORTED) {
    out->signal = ZEL_SIG_UNSUPPORTED;
    return ZEL_SIGSTEP_NOT_SUPPORTED;
  }
  if (signal == NT_SIGALRM) {
    out->signal = signal;
    out->handler = nt_alarm_handler();
    return ZEL_SIGSTEP_DONE;
  }
  // The only way to read a handler is to swap one in and put it back.
  const NtSignalHandler current = nt_signal(signal, SIG_DFL);
  if (current == SIG_ERR) return ZEL_SIGSTEP_SYSTEM_ERROR;
  if (nt_signal(signal, current) == SIG_ERR) return ZEL_SIGSTEP_SYSTEM_ERROR;
  out->signal = signal;
  out->handler = current;
  return ZEL_SIGSTEP_DONE;
}

int zel_sig_os_setmask(const ZelSigSet*) { return ZEL_SIGSTEP_NOT_SUPPORTED; }
int zel_sig_os_getmask(ZelSigSet*) { return ZEL_SIGSTEP_NOT_SUPPORTED; }
int zel_sig_os_unsupported() { return ZEL_SIGSTEP_NOT_SUPPORTED; }

int zel_sig_os_raise(int32_t signal) {
  if (signal == ZEL_SIG_UNSUPPORTED) return ZEL_SIGSTEP_NOT_SUPPORTED;
  return raise(signal) != 0 ? ZEL_SIGSTEP_APPLICATION_ERROR : ZEL_SIGSTEP_DONE;
}

int zel_sig_os_send(ZelSubproc* process, int32_t signal) {
  if (process == nullptr) return ZEL_SIGSTEP_BAD_ARGS;
  if (signal != ZEL_SIG_UNSUPPORTED && signal != ZEL_SIG_TERMINATE)
    return ZEL_SIGSTEP_NOT_SUPPORTED;
  return zel_kill_subproc(process) != 0 ? ZEL_SIGSTEP_DONE : ZEL_SIGSTEP_SYSTEM_ERROR;
}
