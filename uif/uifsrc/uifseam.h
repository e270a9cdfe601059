// Links to modules that come later (trail recording, commands, the client
// stack). Each defaults to what the system does while that module is
// inactive: nothing is noted and every component may act.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

struct uifSeams {
  // The trail notes an event (answers 1 when it wrote it), a window that
  // opened, a message routed to a component.
  int (*trail_event)(uifComponent* component, int32_t reason, void* call_data);
  void (*trail_window_opened)(uifComponent* device);
  void (*trail_message)(const char* device, const char* component, const ZelWchar* text);
  // A command component's active function: 1 when it may act.
  int (*command_active)(uifComponent* command);
  // The commands module keeps a command's state and active functions with
  // the callback's reason, function and client value.
  void (*command_store)(uifComponent* command, int32_t reason, uifCallbackFunc function,
                        intptr_t client_value, intptr_t state_function, intptr_t active_function);
  // The client stack hears of a new current window.
  void (*client_stack_note)(uifComponent* window);
  // The application's name and main device, which start-up sets.
  const char* (*app_name)();
  uifComponent* (*main_device)();
};

// The application's name (start-up's, else the file services'), and its
// main device (start-up's, else the live device of that name).
const char* _uif_seam_app_name();
uifComponent* _uif_seam_main_device();

// The installed links; entries left none are inactive.
const uifSeams* _uif_seams();
void _uif_set_seams(const uifSeams* seams);
