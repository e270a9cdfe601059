// The signal emulation: signal sets, handler records installed and
// restored, the process mask, raising and sending signals, and per-signal
// debug stacks of handler records.
#pragma once
#include <cstdint>

#include "files/subproc.h"
#include "foundation/sigstep.h"

constexpr int32_t MAX_SIGSTACK_SIZE = 20;
// Signal numbers that have a debug stack: 0 up to this count - 1.
constexpr int32_t ZEL_SIG_STACK_SIGNALS = 65;
// Answer of the debug stacks when full, exhausted or given a bad argument.
constexpr int ZEL_SIG_STACK_FAILED = 3;

// Signal sets: 0 for a NULL set, else 1 (zel_sigismember: 1 when the bit is
// set; zel_sigisempty: 1 when non-NULL and empty).
int zel_sigemptyset(ZelSigSet* set);
int zel_sigfillset(ZelSigSet* set);
int zel_sigaddset(int32_t signal, ZelSigSet* set);
int zel_sigdelset(int32_t signal, ZelSigSet* set);
int zel_sigismember(int32_t signal, const ZelSigSet* set);
int zel_sigisempty(const ZelSigSet* set);
int zel_sigset_copy(const ZelSigSet* from, ZelSigSet* to);
// Writes "0x%x" with the set to the standard error stream.
int zel_sigset_print(const ZelSigSet* set);

int zel_sig_handler_clear(ZelSigHandler* record);
int zel_sig_handler_fill(ZelSigHandler* record, int32_t signal, ZelSigFunction handler,
                         const ZelSigSet* handler_mask, const ZelSigSet* install_mask,
                         int32_t flags, const char* name);
// Installs the record's handler (and mask); `previous` (or NULL) gets what
// it replaces. 1, or 0 on failure.
int INSTALL_SIGNAL_HANDLER(const ZelSigHandler* record, ZelSigHandler* previous);
int zel_sig_handler_restore(const ZelSigHandler* record);
int zel_sig_catch(int32_t signal, ZelSigFunction handler);
int zel_sig_catch_interrupts(ZelSigFunction handler);
ZelSigFunction zel_sig_catch_unsupported(ZelSigFunction handler);
// Marks the emulation initialised and makes the fatal exit raise its
// signal through zel_sig_raise; 1.
int zel_sig_init();

int zel_sigmask_swap(const ZelSigSet* new_mask, ZelSigSet* previous);
int zel_sigmask_get(ZelSigSet* out);
int zel_sigmask_set(const ZelSigSet* mask);

// 1 when raised (or the platform cannot raise it), else 0.
int zel_sig_raise(int32_t signal);
// 1 when sent, else 0 (also for a signal this system cannot send).
int zel_sig_send(ZelSubproc* process, int32_t signal);

// 0, or ZEL_SIG_STACK_FAILED.
int zel_sig_push(const ZelSigHandler* record);
int zel_sig_pop(int32_t signal, ZelSigHandler* out);
int zel_sig_stack_top(int32_t signal);
