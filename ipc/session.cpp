// Session ids: making them, the current session id and its aborted flag,
// and this machine's address that ids carry.
#include "ipc/session.h"

#include "files/hostname.h"
#include "foundation/ptime.h"
#include "platform/base.h"

namespace {

// Builds session ids from a wrapping counter, the process id, the host address and the clock's
// microseconds, and keeps one current session in file globals. A session counts as current while
// its counter is positive, so clearing it just zeroes the id. Setting or clearing the id also
// drops the aborted flag, so the flag has to be raised after the id is set.
int32_t g_counter = 0;
Session_Id g_current = {};
int g_aborted = 0;
bool g_have_host = false;
int32_t g_host = 0;

}  // namespace

int new_session_id(Session_Id* out) {
  if (out == nullptr) return 0;
  // After 2147483646 the next id gets 1, so the counter stays positive, as session_id_valid
  // demands.
  g_counter = g_counter >= SESSION_COUNTER_LAST ? 1 : g_counter + 1;
  ZelTimeval now = {};
  zel_gettimeofday(&now);
  out->counter = g_counter;
  out->pid = static_cast<int32_t>(GetCurrentProcessId());
  out->host = own_host_address();
  out->usec = static_cast<uint32_t>(now.tv_usec);
  return 1;
}

int session_id_valid(const Session_Id* id) { return id != nullptr && id->counter > 0 ? 1 : 0; }

int get_current_session_id(Session_Id* out) {
  if (out == nullptr || !session_id_valid(&g_current)) return 0;
  *out = g_current;
  return 1;
}

void set_current_session_id(int32_t counter, int32_t pid, int32_t host, uint32_t usec) {
  g_current = {counter, pid, host, usec};
  g_aborted = 0;
}

void clear_current_session_id() {
  g_current = {};
  g_aborted = 0;
}

int in_session() { return session_id_valid(&g_current); }

namespace {
int g_adopting = 0;
}  // namespace

void set_session_adopting(int flag) { g_adopting = flag; }

int session_adopting() { return g_adopting; }

void set_session_aborted(int flag) { g_aborted = flag; }

int session_aborted() { return g_aborted; }

int32_t own_host_address() {
  if (!g_have_host) {
    g_host = static_cast<int32_t>(zel_get_own_host_addr());
    // A zero address is not kept, so the next call looks it up again.
    g_have_host = g_host != 0;
  }
  return g_host;
}

void session_reset() {
  g_counter = 0;
  g_adopting = 0;
  clear_current_session_id();
  g_have_host = false;
}
