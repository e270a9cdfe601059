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
