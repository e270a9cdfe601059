// The exception frame of a Windows program: hardware faults of the guarded
// thread and C++ exceptions come back to win_call_guarded as Win32
// exception codes; raised signals keep their meaning.
#include <pthread.h>
#include <signal.h>
#include <setjmp.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "platform/winstart.h"

namespace {

constexpr int GUARDED_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr size_t ALT_STACK_SIZE = 64 * 1024;
constexpr uintptr_t STACK_GUARD_REACH = 64 * 1024;  // below the stack's end: an overflow

struct GuardFrame {
  sigjmp_buf jump;
  DWORD code = 0;
  GuardFrame* outer = nullptr;
};

thread_local GuardFrame* t_frame = nullptr;
thread_local void* t_alt_stack = nullptr;
thread_local uintptr_t t_stack_low = 0;

std::mutex s_install_lock;
struct sigaction s_previous[NSIG];

void on_fault(int signal_number, siginfo_t* info, void* context);

bool handler_is_ours(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == on_fault;
}

// Hands the signal on as if no frame were there: to the handler before
// ours, or by its default action. A fault outside any frame returns, runs
// the instruction again and meets that disposition there.
void pass_on(int signal_number, siginfo_t* info, void* context, bool raised) {
  const struct sigaction& previous = s_previous[signal_number];
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal_number, info, context);
    return;
  }
  if (previous.sa_handler == SIG_IGN && raised) return;
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal_number);
    return;
  }
  sigaction(signal_number, &previous, nullptr);
  if (raised) raise(signal_number);  // delivered once this handler returns
}

DWORD code_of_fault(int signal_number, const siginfo_t* info) {
  switch (signal_number) {
    case SIGSEGV: {
      const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
      if (t_stack_low != 0 && address < t_stack_low && address + STACK_GUARD_REACH >= t_stack_low) {
        return EXCEPTION_STACK_OVERFLOW;
      }
      return EXCEPTION_ACCESS_VIOLATION;
    }
    case SIGBUS:
      return EXCEPTION_IN_PAGE_ERROR;
    case SIGILL:
      return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG ? EXCEPTION_PRIV_INSTRUCTION
                                                                         : EXCEPTION_ILLEGAL_INSTRUCTION;
    default:
      break;
  }
  switch (info->si_code) {
    case FPE_INTDIV:
      return EXCEPTION_INT_DIVIDE_BY_ZERO;
    case FPE_INTOVF:
      return EXCEPTION_INT_OVERFLOW;
    case FPE_FLTDIV:
      return EXCEPTION_FLT_DIVIDE_BY_ZERO;
    case FPE_FLTOVF:
      return EXCEPTION_FLT_OVERFLOW;
    case FPE_FLTUND:
      return EXCEPTION_FLT_UNDERFLOW;
    case FPE_FLTRES:
      return EXCEPTION_FLT_INEXACT_RESULT;
    default:
      return EXCEPTION_FLT_INVALID_OPERATION;
  }
}

void on_fault(int signal_number, siginfo_t* info, void* context) {
  // si_code above 0: the kernel reports an instruction's fault; 0 and below:
  // someone raised or sent the signal.
  const bool raised = info == nullptr || info->si_code <= 0;
  GuardFrame* frame = t_frame;
  if (frame == nullptr || raised) {
    pass_on(signal_number, info, context, raised);
    return;
  }
  frame->code = code_of_fault(signal_number, info);
  siglongjmp(frame->jump, 1);
}

// Puts our handler in place of whatever holds the signals now, keeping that
// to hand raised signals on to.
void install_handlers() {
  std::lock_guard<std::mutex> guard(s_install_lock);
  for (const int signal_number : GUARDED_SIGNALS) {
    struct sigaction current;
    if (sigaction(signal_number, nullptr, &current) != 0 || handler_is_ours(current)) continue;
    s_previous[signal_number] = current;
    struct sigaction ours = {};
    ours.sa_sigaction = on_fault;
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&ours.sa_mask);
    sigaction(signal_number, &ours, nullptr);
  }
}

// The lowest address of the calling thread's stack, for telling an overflow
// from another access violation.
uintptr_t stack_low() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  void* low = nullptr;
  size_t size = 0;
  const int got = pthread_attr_getstack(&attributes, &low, &size);
  pthread_attr_destroy(&attributes);
  return got == 0 ? reinterpret_cast<uintptr_t>(low) : 0;
}

// An alternate signal stack for the thread when it has none, so that a
// stack overflow can still be reported.
void enter_thread() {
  stack_t current;
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    void* memory = malloc(ALT_STACK_SIZE);
    if (memory != nullptr) {
      stack_t stack = {};
      stack.ss_sp = memory;
      stack.ss_size = ALT_STACK_SIZE;
      if (sigaltstack(&stack, nullptr) == 0) {
        t_alt_stack = memory;
      } else {
        free(memory);
      }
    }
  }
  t_stack_low = stack_low();
}

void leave_thread() {
  if (t_alt_stack == nullptr) return;
  stack_t off = {};
  off.ss_flags = SS_DISABLE;
  sigaltstack(&off, nullptr);
  free(t_alt_stack);
  t_alt_stack = nullptr;
}

// The body with C++ exceptions turned into a code; kept apart from the
// function that holds the jump buffer.
DWORD run_catching(void (*body)(void*), void* context) {
  try {
    body(context);
  } catch (...) {
    return EXCEPTION_CPP;
  }
  return 0;
}

}  // namespace

DWORD win_call_guarded(void (*body)(void* context), void* context) {
  if (body == nullptr) return 0;
  GuardFrame frame;
  frame.outer = t_frame;
  const bool outermost = frame.outer == nullptr;
  if (outermost) enter_thread();
  install_handlers();
  volatile DWORD code = 0;
  if (sigsetjmp(frame.jump, 1) == 0) {
    t_frame = &frame;
    code = run_catching(body, context);
  } else {
    code = frame.code;
  }
  t_frame = frame.outer;
  if (outermost) leave_thread();
  return code;
}
