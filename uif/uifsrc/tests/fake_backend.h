// A fake back end for the core's tests: every entry logs its call, handles
// keep the attributes modified on them so that the standard inquire answers
// them, and the inert entries answer as the Win32 back end's do.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "uif/uifsrc/uif.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifclass.h"

struct FakeHandle {
  std::string entry;  // the create entry that made it
  std::string name;
  uifComponent* component;
  std::map<int32_t, intptr_t> values;         // integers, keywords, flags, pairs, lists
  std::map<int32_t, std::u16string> texts;    // strings, owned here
};

// The fake's table, for a test to install as it is or with entries changed.
uifBackend fake_backend_table();
void fake_backend_install();
// Every call so far, one line each ("create NtCreateLabel ok", "destroy ok"...).
std::vector<std::string>& fake_log();
void fake_log_clear();
// Live handles made by the fake's creates.
int32_t fake_live_handles();
// Generic core-side class operations on the fake's handles, for tests that
// need classes whose own modules are not there.
uifClassOps fake_class_ops();

// The headless loop's script: events run one per turn when no macro or
// trail step is pending, a trail step hook, and the back end's calls into
// the Window menu that a test may route to the core.
struct FakeScript {
  std::vector<std::function<void()>> events;
  int (*trail_pending)() = nullptr;
  int (*trail_step)() = nullptr;
  void (*window_menu_update)(uifComponent* cascade, void* data, int32_t flag,
                             int32_t count) = nullptr;
  int (*ensure_separator)(uifComponent* menu, const char* name) = nullptr;
};
FakeScript& fake_script();
void fake_script_reset();
// What NtInitToolkit answers (1 by default), the clients the Window menu
// counts, and the blocking popup the back end reports.
void fake_set_init_answer(int answer);
void fake_set_window_menu_clients(int32_t count);
void fake_set_blocking_popup(uifComponent* popup);
// The component classes' entries. Timers wait until a test fires them; a
// test may make the next timer fail to start and queue Cancel presses.
struct FakeTimer {
  void (*callback)(intptr_t data);
  intptr_t data;
  int32_t milliseconds;
};
std::vector<FakeTimer>& fake_timers();
// Fires every timer pending now (each once; new ones wait); the count fired.
int32_t fake_fire_timers();
void fake_fail_next_timer();
void fake_queue_cancel_press();
int32_t fake_queued_cancel_presses();
// Sizes the back end reports, and the client it calls active.
void fake_set_sizes(int32_t screen_w, int32_t screen_h, int32_t client_w, int32_t client_h);
void fake_set_active_client(uifComponent* client);
// Bitmaps made from images: each image as "<w>x<h>/<row length>:" and its
// rows of 0 and 1, rows joined by '|'; the handle is the index + 1.
std::vector<std::string>& fake_bitmaps();
// The positions a List was last given, by its handle.
std::vector<int32_t> fake_list_positions(void* handle);
// Resets the class entries' state (timers, presses, sizes, bitmaps).
void fake_classes_reset();
