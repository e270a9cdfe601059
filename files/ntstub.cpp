// Stand-ins for Unix calls (process id, sleep, times, signal, alarm, memory
// fill and copy, user and group ids) and for display services that do not
// exist here, the remote-copy name translation, colour packing and two
// small stored values.
#include "files/ntstub.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "foundation/diag.h"
#include "foundation/print.h"
#include "platform/base.h"

namespace {

// The alarm signal's number, as the callers register it.
constexpr int SAVED_ID_SIZE = 32;

// One started alarm: its thread waits on `wake` until the time is up or the
// alarm is cancelled. A thread cannot be ended from outside, so cancelling
// ends the wait instead.
struct AlarmThread {
  std::condition_variable wake;
  bool cancelled = false;
};

// The alarm's shared state. It is never destroyed, so that a thread still
// sleeping when the process ends finds its lock intact.
struct AlarmState {
  std::mutex lock;
  std::shared_ptr<AlarmThread> current;  // the running alarm, or none
  std::atomic<NtSignalHandler> handler{nullptr};
};

AlarmState& alarm_state() {
  static AlarmState* state = new AlarmState;
  return *state;
}

// A handler that can be called: neither the default nor "ignore", which are
// markers and not functions.
bool is_callable(NtSignalHandler handler) { return handler != SIG_DFL && handler != SIG_IGN; }

// The body of an alarm thread. Only a thread that still is the current alarm
// clears the handle, so that an older alarm never forgets a newer one.
void alarm_thread_main(std::shared_ptr<AlarmThread> self, int seconds) {
  AlarmState& state = alarm_state();
  std::unique_lock<std::mutex> guard(state.lock);
  const bool armed = is_callable(state.handler.load());
  if (armed) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    self->wake.wait_until(guard, deadline, [&] { return self->cancelled; });
  }
  // The handler registered when the time is up is the one called, as a signal
  // finds the handler of its delivery; one removed meanwhile is not called.
  const NtSignalHandler handler = state.handler.load();
  const bool fire = armed && !self->cancelled && is_callable(handler);
  if (state.current == self) state.current.reset();
  guard.unlock();
  if (fire) handler(NT_SIGALRM);
}

int32_t s_times_base_valid = 0;
time_t s_times_base = -1;

// The stubs print their name only when debugging.
void dummy(const char* text) {
  if (zel_get_debug_level() != 0) zel_printf("%s", text);
}

// An id stub prints once, on its first call at a non-zero debug level.
void dummy_once(bool* printed) {
  if (*printed || zel_get_debug_level() == 0) return;
  *printed = true;
  zel_printf("DUMMY - getpid\n");
}

// A colour product truncated to an integer; out of the integer range it
// gives the processor's "integer indefinite", whose low byte is 0.
uint32_t colour_byte(double product) {
  if (!(product > -2147483649.0 && product < 2147483648.0)) return 0;
  return static_cast<uint32_t>(static_cast<int32_t>(product)) & 0xFFu;
}

bool is_letter(char c) { return isalpha(static_cast<unsigned char>(c)) != 0; }

std::string s_rcp_result;
unsigned char s_saved_id[SAVED_ID_SIZE];
int s_saved_id_present = 0;
void* s_saved_state = nullptr;

}  // namespace

int nt_getpid() { return static_cast<int>(GetCurrentProcessId()); }

int nt_sleep(int seconds) {
  if (seconds > 0) Sleep(static_cast<DWORD>(seconds) * 1000u);
  return seconds;
}

int32_t nt_times(nt_tms* record) {
  const time_t now = time(nullptr);
  if (!s_times_base_valid) {
    s_times_base = now;
    s_times_base_valid = 1;
  }
  const int32_t user = static_cast<int32_t>((now - s_times_base) * 1000);
  record->tms_utime = user;
  // The processor clock in milliseconds, its unit on the system's first
  // platform.
  record->tms_stime = static_cast<int32_t>(static_cast<int64_t>(clock()) * 1000 / CLOCKS_PER_SEC);
  record->tms_cutime = 0;
  record->tms_cstime = 0;
  return user;
}

NtSignalHandler nt_signal(int signal_number, NtSignalHandler handler) {
  if (signal_number == NT_SIGALRM) {
    alarm_state().handler.store(handler);
    return handler;
  }
  return std::signal(signal_number, handler);
}

NtSignalHandler nt_alarm_handler() { return alarm_state().handler.load(); }

int nt_alarm(int seconds) {
  AlarmState& state = alarm_state();
  auto alarm = std::make_shared<AlarmThread>();
  std::lock_guard<std::mutex> guard(state.lock);
  try {
    std::thread(alarm_thread_main, alarm, seconds).detach();
  } catch (const std::system_error&) {
    zel_printf("Failed to create timer thread.\n");
    return 0;
  }
  state.current = alarm;
  return 0;
}

void nt_alarm_cancel() {
  AlarmState& state = alarm_state();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.current == nullptr) {
    zel_printf("No alarm to terminate.\n");
    return;
  }
  state.current->cancelled = true;
  state.current->wake.notify_all();
  state.current.reset();
}

void nt_bzero(void* address, size_t count) { memset(address, 0, count); }

void nt_bcopy(const void* source, void* destination, size_t count) {
  memmove(destination, source, count);
}

int nt_get_computer_name(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  DWORD length = static_cast<DWORD>(size);
  return GetComputerNameA(buffer, &length);
}

int nt_getuid_stub() {
  static bool printed = false;
  dummy_once(&printed);
  return static_cast<int>(getuid());
}

int nt_getgid_stub() {
  static bool printed = false;
  dummy_once(&printed);
  return static_cast<int>(getgid());
}

void get_key_buffer() { dummy("DUMMY - get_key_buffer\n"); }
void x11_encode_true_color() { dummy("DUMMY - x11_encode_true_color\n"); }
void x11_decode_true_color() { dummy("DUMMY - x11_decode_true_color\n"); }
void x_create_cmap_graphics() { dummy("DUMMY - x_create_cmap_graphics\n"); }
void x_create_gc_graphics() { dummy("DUMMY - x_create_gc_graphics\n"); }
void x_create_visual_graphics() { dummy("DUMMY - x_create_visual_graphics\n"); }
void x_has_input_device() { dummy("DUMMY - x_has_input_device\n"); }
void x_pseudocolor_mapsize() { dummy("DUMMY - x_pseudocolor_mapsize\n"); }
void x_setup_color_map() { dummy("DUMMY - x_setup_color_map\n"); }
void x_setup_gc() { dummy("DUMMY - x_setup_gc\n"); }

int is_bad_japanese_server() {
  dummy("DUMMY - is_bad_japanese_server\n");
  return 0;
}

int putxyres() {
  dummy("DUMMY - putxyres\n");
  return 0;
}

int spaceballdata() {
  dummy("DUMMY - spaceballdata\n");
  return 0;
}

int zel_set_input_devices_allowed() {
  dummy("DUMMY - zel_set_input_devices_allowed\n");
  return 0;
}

int set_get_display_func() {
  dummy("DUMMY - set_get_display_func\n");
  return 0;
}

int set_init_active_area_func() {
  dummy("DUMMY - set_init_active_area_func\n");
  return 0;
}

int zel_strcasecmp_stub() { return zel_printf("DUMMY - strcasecmp\n"); }

void nt_noop_a() {}
void nt_noop_b() {}

const char* zel_rcp_translate(const char* operand) {
  const char* first = strchr(operand, ':');
  if (first == nullptr) {
    zel_printf("No host specifiers in rcp cmd - \"%s\", no translation.\n", operand);
    return operand;
  }
  const char* second = strchr(first + 1, ':');
  if (second == nullptr) {
    // "c:\dir" is a local drive name, not a host.
    if (first == operand + 1 && is_letter(operand[0])) {
      s_rcp_result = operand;
      return s_rcp_result.c_str();
    }
    zel_printf("No drive specifier in rcp cmd - \"%s\", no translation.\n", operand);
    return operand;
  }
  if (second != first + 2 || !is_letter(first[1])) {
    s_rcp_result = operand;
    return s_rcp_result.c_str();
  }
  const char* path = second + 1;
  s_rcp_result = "\\\\";
  s_rcp_result.append(operand, first);
  s_rcp_result += '\\';
  s_rcp_result += first[1];
  s_rcp_result += '$';
  if (path[0] != '\\') s_rcp_result += '\\';
  s_rcp_result += path;
  return s_rcp_result.c_str();
}

uint32_t zel_pack_rgb(double red, double green, double blue) {
  return colour_byte(red * 255.0) << 16 | colour_byte(green * 255.0) << 8 |
         colour_byte(blue * 255.0);
}

void zel_saved_id_store(const void* id32) { memcpy(s_saved_id, id32, SAVED_ID_SIZE); }

void zel_saved_id_set_present(int flag) { s_saved_id_present = flag; }

int zel_saved_id_get(const void** out) {
  if (s_saved_id_present && out != nullptr) *out = s_saved_id;
  return s_saved_id_present;
}

void zel_saved_state_set(void* state) { s_saved_state = state; }

void* zel_saved_state_get() { return s_saved_state; }
