// The message queue: posted messages and injected input in one FIFO, WM_QUIT,
// WM_PAINT and WM_TIMER made when the queue is read, timers, and the idle
// policy of GetMessage.
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "uimenu.h"
#include "uiwindow.h"

namespace {

constexpr UINT kTimerMinimum = 10;  // shorter periods are raised to this, as on Windows
constexpr UINT_PTR kFirstThreadTimer = 0x7FFF0001;
const auto kBroadcast = reinterpret_cast<HWND>(0xFFFF);
const auto kThreadOnly = reinterpret_cast<HWND>(-1);

struct Entry {
  MSG msg;
  char character;  // what TranslateMessage makes of an injected key down (0: none)
  bool input;
  bool route = false;  // a key whose window is chosen when it is taken
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT period;
  TIMERPROC proc;
  uint64_t due;
  uint64_t serial;  // ties in due time go in the order the timers were set
};

struct Queue {
  std::deque<Entry> entries;
  bool quit = false;
  int quit_code = 0;
  std::vector<Timer> timers;
  uint64_t timer_serial = 0;
  UINT_PTR next_thread_timer = kFirstThreadTimer;
  MSG last = {};  // the message last taken
  char last_character = 0;
  bool waited = false;  // the first wait has marked the process ready for input
  WinUiIdleHook idle_hook = nullptr;
  void* idle_data = nullptr;
  WinUiViewWait view_wait = nullptr;
  void* view_data = nullptr;
};

Queue& queue() {
  static Queue* q = new Queue;
  return *q;
}

bool in_range(UINT message, UINT first, UINT last) {
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

bool window_matches(HWND filter, HWND hwnd) {
  if (filter == nullptr) return true;
  if (filter == kThreadOnly) return hwnd == nullptr;
  return hwnd == filter || IsChild(filter, hwnd);
}

DWORD now_ticks() { return GetTickCount(); }

POINT cursor() {
  POINT p = {0, 0};
  GetCursorPos(&p);
  return p;
}

// The first visible window with something to paint: top-level windows in
// z-order, each before its children.
UiWindow* paint_candidate(HWND filter) {
  std::vector<UiWindow*> stack(ui_top_windows().rbegin(), ui_top_windows().rend());
  while (!stack.empty()) {
    UiWindow* w = stack.back();
    stack.pop_back();
    if (!ui_window_is_visible(w)) continue;  // nor its children; a hidden region is kept
    if (!w->update.empty() && window_matches(filter, w->hwnd)) return w;
    stack.insert(stack.end(), w->children.rbegin(), w->children.rend());
  }
  return nullptr;
}

// The timer that is due first among those the filter lets through; NULL when
// none is due by `now`.
Timer* due_timer(HWND filter, uint64_t now) {
  Timer* best = nullptr;
  for (Timer& t : queue().timers) {
    if (t.due > now || !window_matches(filter, t.hwnd)) continue;
    if (best == nullptr || t.due < best->due || (t.due == best->due && t.serial < best->serial)) {
      best = &t;
    }
  }
  return best;
}

// The next due time of the timers the filter lets through; false when none.
bool next_due(HWND filter, uint64_t* due) {
  bool found = false;
  for (const Timer& t : queue().timers) {
    if (!window_matches(filter, t.hwnd)) continue;
    if (!found || t.due < *due) *due = t.due;
    found = true;
  }
  return found;
}

// Takes (or with `remove` false, looks at) the next message the filter lets
// through: queued ones in order, then WM_QUIT, WM_PAINT and WM_TIMER.
// `input` tells whether it was injected input.
bool take_one(MSG* out, HWND filter, UINT first, UINT last, bool remove, bool* input) {
  *input = false;
  Queue& q = queue();
  for (auto it = q.entries.begin(); it != q.entries.end();) {
    Entry entry = *it;
    if (entry.route) {
      ui_input_route_key(&entry.msg);
      if (!IsWindow(entry.msg.hwnd)) {  // its window went and none other can take it
        it = q.entries.erase(it);
        continue;
      }
    }
    if (!window_matches(filter, entry.msg.hwnd) || !in_range(entry.msg.message, first, last)) {
      ++it;
      continue;
    }
    *out = entry.msg;
    if (remove) {
      if (it == q.entries.begin()) {
        q.entries.pop_front();  // the usual case, and much cheaper than erase
      } else {
        q.entries.erase(it);
      }
      q.last = entry.msg;
      q.last_character = entry.character;
      if (entry.input) ui_input_message_taken(entry.msg);
    }
    *input = entry.input;
    return true;
  }
  if (q.quit) {
    *out = {nullptr, WM_QUIT, static_cast<WPARAM>(q.quit_code), 0, now_ticks(), cursor()};
    if (remove) {
      q.quit = false;
      q.last = *out;
    }
    return true;
  }
  if (in_range(WM_PAINT, first, last)) {
    if (UiWindow* w = paint_candidate(filter)) {
      *out = {w->hwnd, WM_PAINT, 0, 0, now_ticks(), cursor()};
      if (remove) q.last = *out;
      return true;
    }
  }
  if (in_range(WM_TIMER, first, last)) {
    const uint64_t now = win_clock_now();
    if (Timer* t = due_timer(filter, now)) {
      *out = {t->hwnd, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc), static_cast<DWORD>(now),
              cursor()};
      if (remove) {
        t->due = now + t->period;  // one message however late: no backlog
        q.last = *out;
      }
      return true;
    }
  }
  return false;
}

// As take_one, with input that an open menu uses up left out.
bool take(MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  bool input = false;
  while (take_one(out, filter, first, last, remove, &input)) {
    if (remove && input && ui_menu_take_input(*out)) continue;
    return true;
  }
  return false;
}

[[noreturn]] void nothing_can_arrive() {
  fflush(stdout);
  fprintf(stderr,
          "GetMessage: the message queue is empty and nothing can arrive (no idle hook "
          "brought input and no timer is set); the program ends\n");
  exit(1);
}

// Waits for something to take: the idle hook, then the clock to the next
// timer, else the end of the program.
void idle(HWND filter) {
  Queue& q = queue();
  if (!q.waited) {
    q.waited = true;
    win_set_input_idle();
  }
  ui_publish_poll();
  ui_compose_idle();
  const uint64_t before = ui_arrivals();
  if (q.idle_hook != nullptr) {
    q.idle_hook(q.idle_data);
    if (ui_arrivals() != before) return;
  }
  uint64_t due = 0;
  const bool timer = next_due(filter, &due);
  const uint64_t now = win_clock_now();
  if (win_clock_is_virtual()) {
    if (!timer) nothing_can_arrive();
    if (due > now) win_clock_advance(due - now);
    return;
  }
  DWORD wait = INFINITE;
  if (timer) wait = due > now ? static_cast<DWORD>(std::min<uint64_t>(due - now, 0x7FFFFFFF)) : 0;
  if (q.view_wait != nullptr) {
    if (!q.view_wait(wait, q.view_data) && !timer) nothing_can_arrive();
    return;
  }
  // Without a display only a timer can bring a message; show commands from
  // other processes are taken while waiting for it.
  if (!timer) nothing_can_arrive();
  const int fd = ui_publish_wake_fd();
  if (fd >= 0) {
    pollfd p = {fd, POLLIN, 0};
    poll(&p, 1, wait == INFINITE ? -1 : static_cast<int>(wait));
  } else {
    win_sleep_real(wait);
  }
}

bool same_rects(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (!EqualRect(&a[i], &b[i])) return false;
  }
  return true;
}

void post(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  queue().entries.push_back({{hwnd, message, wparam, lparam, now_ticks(), cursor()}, 0, false});
  ui_note_arrival();
}

}  // namespace

void ui_queue_input(const MSG& msg, char character, bool route_when_taken) {
  queue().entries.push_back({msg, character, true, route_when_taken});
  ui_note_arrival();
}

bool ui_queue_press_pending() {
  for (const Entry& e : queue().entries) {
    if (e.input && ui_input_is_press(e.msg.message)) return true;
  }
  return false;
}

void ui_queue_forget_window(UiWindow* window) {
  Queue& q = queue();
  const HWND hwnd = window->hwnd;
  // Keys behind a click stay: they go to whichever window has the focus then.
  for (auto it = q.entries.begin(); it != q.entries.end();) {
    it = it->msg.hwnd == hwnd && !it->route ? q.entries.erase(it) : it + 1;
  }
  std::vector<Timer>& timers = q.timers;
  timers.erase(
      std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
      timers.end());
}

void ui_queue_reset() {
  Queue& q = queue();
  q.entries.clear();
  q.quit = false;
  q.quit_code = 0;
  q.timers.clear();
  q.last = {};
  q.last_character = 0;
  q.idle_hook = nullptr;
  q.idle_data = nullptr;
  q.view_wait = nullptr;
  q.view_data = nullptr;
  q.waited = false;
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (hwnd == kBroadcast) {
    for (UiWindow* top : ui_top_windows()) post(top->hwnd, message, wparam, lparam);
    return 1;
  }
  if (hwnd != nullptr && ui_window_from_handle(hwnd) == nullptr) return 0;
  post(hwnd, message, wparam, lparam);
  return 1;
}

void PostQuitMessage(int exit_code) {
  Queue& q = queue();
  q.quit = true;
  q.quit_code = exit_code;
  ui_note_arrival();
}

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT first, UINT last) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (hwnd != nullptr && hwnd != kThreadOnly && ui_window_from_handle(hwnd) == nullptr) return -1;
  while (!take(msg, hwnd, first, last, true)) idle(hwnd);
  return msg->message == WM_QUIT ? 0 : 1;
}

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  if (msg == nullptr) return 0;
  const bool removing = (remove & PM_REMOVE) != 0;
  if (take(msg, hwnd, first, last, removing)) return 1;
  ui_publish_poll();
  return take(msg, hwnd, first, last, removing) ? 1 : 0;
}

BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr) return 0;
  const UINT m = msg->message;
  if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN) return m == WM_KEYUP || m == WM_SYSKEYUP ? 1 : 0;
  Queue& q = queue();
  const bool taken = msg->hwnd == q.last.hwnd && m == q.last.message &&
                     msg->wParam == q.last.wParam && msg->lParam == q.last.lParam &&
                     msg->time == q.last.time;
  const char character = taken && q.last_character != 0
                             ? q.last_character
                             : ui_input_key_character(static_cast<BYTE>(msg->wParam));
  if (character == 0) return 1;
  // The character comes next, ahead of anything queued since.
  const Entry entry = {
      {msg->hwnd, m == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR,
       static_cast<WPARAM>(static_cast<unsigned char>(character)), msg->lParam, msg->time, msg->pt},
      0,
      false};
  q.entries.push_front(entry);
  ui_note_arrival();
  return 1;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (msg == nullptr) return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    // Only the procedure of a live timer is called: a posted WM_TIMER cannot
    // name any code it likes.
    const auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    for (const Timer& t : queue().timers) {
      if (t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc) {
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
      }
    }
    return 0;
  }
  if (msg->hwnd == nullptr) return 0;
  UiWindow* w = ui_window_from_handle(msg->hwnd);
  if (w == nullptr) return 0;
  ui_window_hold(w);
  std::vector<RECT> before;
  if (msg->message == WM_PAINT) before = w->update;
  const LRESULT result = ui_send(w, msg->message, msg->wParam, msg->lParam);
  // A procedure that left its region as it was (it never began painting)
  // would be asked again for ever: the region is dropped. One that painted
  // and invalidated again keeps what it asked for.
  if (msg->message == WM_PAINT && !w->dead && same_rects(before, w->update)) {
    ui_window_take_update(w, nullptr);
  }
  ui_window_release(w);
  return result;
}

DWORD GetMessageTime() { return queue().last.time; }

DWORD GetMessagePos() {
  const POINT p = queue().last.pt;
  return MAKELONG(LOWORD(static_cast<uintptr_t>(p.x)), LOWORD(static_cast<uintptr_t>(p.y)));
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT period, TIMERPROC proc) {
  if (hwnd != nullptr && ui_window_from_handle(hwnd) == nullptr) return 0;
  Queue& q = queue();
  if (period < kTimerMinimum) period = kTimerMinimum;
  const uint64_t due = win_clock_now() + period;
  for (Timer& t : q.timers) {
    if (t.hwnd == hwnd && t.id == id && (hwnd != nullptr || id != 0)) {
      t.period = period;
      t.proc = proc;
      t.due = due;
      t.serial = q.timer_serial++;
      ui_note_arrival();
      return hwnd != nullptr && id == 0 ? 1 : id;
    }
  }
  if (hwnd == nullptr) {
    id = q.next_thread_timer++;
    if (q.next_thread_timer == 0) q.next_thread_timer = kFirstThreadTimer;
  }
  q.timers.push_back({hwnd, id, period, proc, due, q.timer_serial++});
  ui_note_arrival();
  return hwnd != nullptr && id == 0 ? 1 : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  if (hwnd != nullptr && ui_window_from_handle(hwnd) == nullptr) return 0;
  std::vector<Timer>& timers = queue().timers;
  for (auto it = timers.begin(); it != timers.end(); ++it) {
    if (it->hwnd == hwnd && it->id == id) {
      timers.erase(it);
      return 1;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

void win_ui_set_idle_hook(WinUiIdleHook hook, void* data) {
  queue().idle_hook = hook;
  queue().idle_data = data;
}

void win_ui_set_view_wait(WinUiViewWait wait, void* data) {
  queue().view_wait = wait;
  queue().view_data = data;
}
