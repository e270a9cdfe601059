// Framework start-up: the core services, the framework's command-line
// options, the resource search path, the start of the back end and of the
// application's main device, and the event loop.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

// The trail module's part in start-up, inactive until it is installed:
// the trail file's name, the recording opened, the locale lines written
// (recording) or checked (playback), and a trail opened for playback (0
// when it opened).
struct uifStartSeams {
  int (*set_trail_file_name)(const char* application);  // 0 on success
  int (*open_trail)(const char* application, int32_t version, int32_t sub_version,
                    const char* title, int scroll_drag);
  int (*write_locale_lines)();
  int (*check_locale_lines)();
  int (*open_playback)(const ZelWchar* name);
};
const uifStartSeams* _uif_start_seams();
void _uif_set_start_seams(const uifStartSeams* seams);

using uifInitCallback = void (*)();
using uifAppFunction = void (*)();

int uif_init_core(int argc, char** argv, const char* application, const char* title,
                  int sub_version, uifAttribute* options, int count);
int uif_init_application(int* argc, char** argv, const char* application, const char* title,
                         int sub_version, uifAttribute* options, int count);
int uif_main_loop();

// The options of the command line from its second word: each removed with
// its argument; 0, or -1 when an option that takes an argument is last.
int _uif_parse_options(int* argc, char** argv);
// Sets UIF_SYSTEM_RESOURCE, UIF_LANG_RESOURCE, UIF_USER_APP_RESOURCE and
// UIF_USER_RESOURCE from the system directory, the language and the
// environment.
void _uif_set_search_path(const char* application);
// 2, 3 or 4 from UIF_TRAIL_VERSION.
int32_t _uif_trail_version_from_env();

int _uif_initialized();
const char* _uif_app_name();
const char* _uif_app_title();
int32_t _uif_trail_version();
int32_t _uif_trail_sub_version();
int _uif_trail_switch();
int _uif_log_scroll_drag();
uifAppFunction uif_set_app_function(uifAppFunction function);
int _uif_replace_app_function(uifAppFunction function);
uifAppFunction _uif_get_app_function();
void _uif_set_app_pointer(void* pointer);
void* _uif_app_pointer();
int _uif_open_playback_trail(const ZelWchar* name);

// Forgets what start-up set (tests).
void _uif_start_reset();
