// Links of the component classes to modules that come later: commands and
// shortcuts, menu bars and the Window menu, and the trail being played.
// Each defaults to what the system does while that module is inactive.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

struct uifClassSeams {
  // A component standing for a command or macro is bound to it.
  int (*link_command)(uifComponent* component);
  // A command item is brought up to date from its command.
  int (*command_item_refresh)(uifComponent* component);
  // The shortcut key text of the command or macro the component stands
  // for: 1 and the text, else 0.
  int (*command_shortcut_text)(uifComponent* component, const ZelWchar** text);
  // The component's own shortcut when it is itself a command or macro.
  int (*own_shortcut)(uifComponent* component, const ZelWchar** key, int32_t* shift,
                      int32_t* ctrl, int32_t* alt);
  // The Window menu is refreshed; a menu bar is loaded by name; the main
  // menu bar comes back; the menu bar shown now.
  void (*window_menu_refresh)();
  int (*load_menubar)(const char* name);
  int (*restore_main_menubar)();
  uifComponent* (*current_menubar)();
  // The version and sub-version of the trail being played (0 and -1 when
  // none), and whether a macro step is pending.
  int32_t (*trail_version)();
  int32_t (*trail_sub_version)();
  int (*macro_pending)();
  // The topmost blocking popup, none when none is up.
  uifComponent* (*top_blocking_popup)();
};

const uifClassSeams* _uif_class_seams();
void _uif_set_class_seams(const uifClassSeams* seams);

// Answers through the seams, with the inactive module's answer.
int32_t _uif_played_trail_version();
int32_t _uif_played_trail_sub_version();
void _uif_refresh_window_menu();
