// The signal emulation over the platform steps: sets and masks as 32-bit
// words, handler records, raising and sending with their trace lines, and
// the per-signal debug stacks.
#include "files/signals.h"

#include <cstdio>
#include <cstring>

#include "files/fatal.h"
#include "foundation/getmem.h"

namespace {

constexpr char UNSUPPORTED_MARK[] = "UNSUPPORTED";
// A longer name of an unsupported signal is cut here for the mark.
constexpr size_t UNSUPPORTED_NAME_KEEP = 26;
// A name of 26 characters is kept whole and marked at place 26; one of 30 keeps its first 27 and
// is marked at place 27.
constexpr size_t UNSUPPORTED_CUT = 27;
// The mark has 11 letters and a terminator, so the worst case is 27 + 12 = 39 bytes.
static_assert(UNSUPPORTED_CUT + sizeof UNSUPPORTED_MARK <= ZEL_SIG_NAME_SIZE);

int s_initialised = 0;
int s_unsupported_count = 0;
ZelSigHandler s_unsupported;

// Each stack holds copies; place 0 is the bottom.
ZelSigHandler* s_stacks[ZEL_SIG_STACK_SIGNALS][MAX_SIGSTACK_SIZE];
// The number of records held for each signal; the top one is at count - 1.
int32_t s_stack_counts[ZEL_SIG_STACK_SIGNALS];

ZelSigSet signal_bit(int32_t signal) {
  // The remainder keeps the shift below the word's width, where a larger one would be undefined.
  // Signals 32 apart therefore share a bit: 1 and 33 both give 0x2, and 32 gives 0x1.
  return static_cast<ZelSigSet>(1) << (static_cast<uint32_t>(signal) % 32);
}

// A step the platform does not offer counts as success, so callers carry on there instead of
// failing.
bool step_succeeded(int result) {
  return result == ZEL_SIGSTEP_DONE || result == ZEL_SIGSTEP_NOT_SUPPORTED;
}

bool has_stack(int32_t signal) { return signal >= 0 && signal < ZEL_SIG_STACK_SIGNALS; }

void mark_unsupported(char* name) {
  const size_t length = strlen(name);
  const size_t at = length <= UNSUPPORTED_NAME_KEEP ? length : UNSUPPORTED_CUT;
  snprintf(name + at, ZEL_SIG_NAME_SIZE - at, "%s", UNSUPPORTED_MARK);
}

// Reinstalls a record and its mask; `what` names the caller in the message.
int install_record(const ZelSigHandler* record, ZelSigHandler* previous, const char* what) {
  if (!step_succeeded(zel_sig_os_install(record, previous))) {
    char message[64];
    snprintf(message, sizeof message, "INSTALL_SIGNAL_HANDLER : Failed in %s", what);
    perror(message);
    return 0;
  }
  // An empty install mask means that the process mask is left as it is, not that it is cleared.
  if (zel_sigisempty(&record->install_mask)) return 1;
  // With a previous record the old process mask is stored in it alongside the old handler, so one
  // record can later bring back both.
  const int set = previous != nullptr
                      ? zel_sigmask_swap(&record->install_mask, &previous->install_mask)
                      : zel_sigmask_set(&record->install_mask);
  if (set == 0) {
    fprintf(stderr, "UNABLE TO SET MASK ON INSTALL\n");
    return 0;
  }
  return 1;
}

int raise_hook(int signal_number) { return zel_sig_raise(signal_number); }

// Prints why a raise or send step did not succeed and answers 0; a step the
// system does not support prints so and answers `unsupported`.
int report_failed_step(int step, int unsupported) {
  // Callers deal with ZEL_SIGSTEP_DONE themselves; a code not listed answers 0 without printing.
  switch (step) {
    case ZEL_SIGSTEP_BAD_ARGS:
      fprintf(stderr, "BAD ARGS\n");
      return 0;
    case ZEL_SIGSTEP_SYSTEM_ERROR:
      fprintf(stderr, "SYSTEM ERROR\n");
      return 0;
    case ZEL_SIGSTEP_APPLICATION_ERROR:
      fprintf(stderr, "APPLICATION ERROR\n");
      return 0;
    case ZEL_SIGSTEP_NOT_SUPPORTED:
      fprintf(stderr, "OPERATION NOT SUPPORTED\n");
      return unsupported;
    default:
      return 0;
  }
}

}  // namespace

int zel_sigemptyset(ZelSigSet* set) {
  if (set == nullptr) return 0;
  *set = 0;
  return 1;
}

int zel_sigfillset(ZelSigSet* set) {
  if (set == nullptr) return 0;
  *set = ~static_cast<ZelSigSet>(0);
  return 1;
}

int zel_sigaddset(int32_t signal, ZelSigSet* set) {
  if (set == nullptr) return 0;
  *set |= signal_bit(signal);
  return 1;
}

int zel_sigdelset(int32_t signal, ZelSigSet* set) {
  if (set == nullptr) return 0;
  *set &= ~signal_bit(signal);
  return 1;
}

int zel_sigismember(int32_t signal, const ZelSigSet* set) {
  if (set == nullptr) return 0;
  return (*set & signal_bit(signal)) != 0 ? 1 : 0;
}

// A NULL set answers 0 like a set with signals in it, so 0 alone does not prove that there is a
// set.
int zel_sigisempty(const ZelSigSet* set) { return set != nullptr && *set == 0 ? 1 : 0; }

int zel_sigset_copy(const ZelSigSet* from, ZelSigSet* to) {
  if (from == nullptr || to == nullptr) return 0;
  *to = *from;
  return 1;
}

int zel_sigset_print(const ZelSigSet* set) {
  if (set == nullptr) return 0;
  fprintf(stderr, "0x%x", *set);
  return 1;
}

// The signal number is deliberately outside the clearing: it keeps its old value, and a caller
// that needs another one must set it.
int zel_sig_handler_clear(ZelSigHandler* record) {
  if (record == nullptr) return 0;
  record->handler = nullptr;
  record->handler_mask = 0;
  record->install_mask = 0;
  record->flags = 0;
  record->name[0] = '\0';
  return 1;
}

int zel_sig_handler_fill(ZelSigHandler* record, int32_t signal, ZelSigFunction handler,
                         const ZelSigSet* handler_mask, const ZelSigSet* install_mask,
                         int32_t flags, const char* name) {
  if (record == nullptr) return 0;
  // Clearing first gives the optional arguments their meaning when NULL: empty masks and an empty
  // name. It also makes the flags exactly those passed in.
  zel_sig_handler_clear(record);
  record->signal = signal;
  record->handler = handler;
  if (handler_mask != nullptr) record->handler_mask = *handler_mask;
  if (install_mask != nullptr) record->install_mask = *install_mask;
  record->flags |= flags;
  if (name != nullptr) snprintf(record->name, sizeof record->name, "%s", name);
  // Comes after the name is copied, because the mark is appended to it. Without a name the record
  // is called just "UNSUPPORTED".
  if (signal == ZEL_SIG_UNSUPPORTED) mark_unsupported(record->name);
  return 1;
}

int INSTALL_SIGNAL_HANDLER(const ZelSigHandler* record, ZelSigHandler* previous) {
  if (record == nullptr) return 0;
  // Succeeds without a system step, so callers can install handlers for signals the platform lacks
  // without special cases. The previous record is tagged too, which makes a later
  // zel_sig_handler_restore of it skip the system as well.
  if (record->signal == ZEL_SIG_UNSUPPORTED) {
    if (previous != nullptr) previous->signal = ZEL_SIG_UNSUPPORTED;
    return 1;
  }
  // Removes whatever the caller's record held before, so that fields not filled by the install
  // step are empty.
  if (previous != nullptr) zel_sig_handler_clear(previous);
  return install_record(record, previous, "Install");
}

// No previous record is passed on, so the handler that this call replaces is not kept anywhere.
int zel_sig_handler_restore(const ZelSigHandler* record) {
  if (record == nullptr) return 0;
  if (record->signal == ZEL_SIG_UNSUPPORTED) return 1;
  return install_record(record, nullptr, "Restore");
}

int zel_sig_catch(int32_t signal, ZelSigFunction handler) {
  ZelSigHandler record;
  // With both masks empty only the handler changes, and the process mask stays as it is.
  zel_sig_handler_fill(&record, signal, handler, nullptr, nullptr, 0, nullptr);
  INSTALL_SIGNAL_HANDLER(&record, nullptr);
  return 0;
}

int zel_sig_catch_interrupts(ZelSigFunction handler) {
  zel_sig_catch(ZEL_SIG_INTERRUPT, handler);
  zel_sig_catch(ZEL_SIG_TERMINATE, handler);
  return 0;
}

ZelSigFunction zel_sig_catch_unsupported(ZelSigFunction handler) {
  static int s_first_done = 0;
  if (s_first_done == 0) {
    ZelSigHandler record;
    zel_sig_handler_fill(&record, ZEL_SIG_UNSUPPORTED, handler, nullptr, nullptr, 0, nullptr);
    // The flag below is set only after a successful install. Later calls do not use their argument
    // and answer with the handler field of the same saved record.
    if (!INSTALL_SIGNAL_HANDLER(&record, &s_unsupported)) return nullptr;
    s_first_done = 1;
  } else {
    s_unsupported_count = 1;
  }
  return s_unsupported.handler;
}

int zel_sig_init() {
  // The hook is handed over once, however often this is called.
  if (s_initialised == 0) {
    s_initialised = 1;
    zel_set_fatal_raise_hook(raise_hook);
  }
  return 1;
}

// Either argument may be NULL, but not both. They must not be the same set, since the previous one
// is zeroed before the new mask is used.
int zel_sigmask_swap(const ZelSigSet* new_mask, ZelSigSet* previous) {
  if (new_mask == nullptr && previous == nullptr) return 0;
  int result = ZEL_SIGSTEP_DONE;
  if (previous != nullptr) {
    *previous = 0;
    // The old mask has to be read before the new one is set. Zeroing it beforehand leaves an empty
    // set when the platform has no such step.
    result = zel_sig_os_getmask(previous);
  }
  if (new_mask != nullptr) result = zel_sig_os_setmask(new_mask);
  return step_succeeded(result) ? 1 : 0;
}

int zel_sigmask_get(ZelSigSet* out) {
  if (out == nullptr) return 0;
  *out = 0;
  return step_succeeded(zel_sig_os_getmask(out)) ? 1 : 0;
}

int zel_sigmask_set(const ZelSigSet* mask) {
  if (mask == nullptr) return 0;
  return step_succeeded(zel_sig_os_setmask(mask)) ? 1 : 0;
}

int zel_sig_raise(int32_t signal) {
  // Answers 0 before any trace line is printed; zel_sig_send prints its line first.
  if (signal == ZEL_SIG_UNSUPPORTED) return 0;
  fprintf(stderr, "RAISING SIGNAL : Signal number : %d\n", signal);
  const int step = zel_sig_os_raise(signal);
  // A raise the system does not support is not an error to the caller.
  if (step != ZEL_SIGSTEP_DONE) return report_failed_step(step, 1);
  fprintf(stderr, "Raised Signal number : %d\n", signal);
  return 1;
}

int zel_sig_send(ZelSubproc* process, int32_t signal) {
  fprintf(stderr, "SENDING SIGNAL : Signal number : %d\n", signal);
  // A signal this system does not have, or cannot deliver, is not sent:
  // the caller must not take it for delivered.
  if (signal == ZEL_SIG_UNSUPPORTED) return 0;
  const int step = zel_sig_os_send(process, signal);
  if (step != ZEL_SIGSTEP_DONE) return report_failed_step(step, 0);
  fprintf(stderr, "SENT SIGNAL\n");
  return 1;
}

int zel_sig_push(const ZelSigHandler* record) {
  // The range test on the signal must precede the count lookup, as the number is used as an index.
  if (record == nullptr || !has_stack(record->signal)) return ZEL_SIG_STACK_FAILED;
  // A reference, so that the increment below updates the table itself.
  int32_t& count = s_stack_counts[record->signal];
  if (count >= MAX_SIGSTACK_SIZE) {
    fprintf(stderr, "EXCEEDED DEBUG SIGNAL HANDLER STACK\n");
    fprintf(stderr, "INCREASE THE VALUE OF MAX_SIGSTACK_SIZE \n");
    return ZEL_SIG_STACK_FAILED;
  }
  // The stack owns this copy until zel_sig_pop releases it, so the caller may change or drop its
  // own record after the push.
  auto* copy = static_cast<ZelSigHandler*>(getmem(sizeof(ZelSigHandler)));
  *copy = *record;
  s_stacks[record->signal][count++] = copy;
  return 0;
}

// Removes the top record and hands out the one below it, which is the new top. With three records,
// place 2 is freed and the caller gets a copy of place 1.
int zel_sig_pop(int32_t signal, ZelSigHandler* out) {
  if (!has_stack(signal)) return ZEL_SIG_STACK_FAILED;
  int32_t& count = s_stack_counts[signal];
  // The bottom record can never be popped, so there is always a record left to hand out after a
  // successful pop.
  if (count <= 1) {
    fprintf(stderr, "EXHAUSTED DEBUG SIGNAL HANDLER STACK\n");
    return ZEL_SIG_STACK_FAILED;
  }
  rlsmem_and_null(&s_stacks[signal][--count]);
  if (out != nullptr) *out = *s_stacks[signal][count - 1];
  return 0;
}

// The place of the top record. 0 stands for a stack with one record, an empty stack and a signal
// without a stack alike.
int zel_sig_stack_top(int32_t signal) {
  if (!has_stack(signal) || s_stack_counts[signal] == 0) return 0;
  return s_stack_counts[signal] - 1;
}
