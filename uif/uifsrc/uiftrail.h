// Trail recording: the trail file (naming, exclusive creation, header and
// locale lines), comments, and every dispatched event written as an action
// line with its value lines, with the pending focus and modifications.
#pragma once
#include <cstdint>
#include <string>

#include "uif/uifsrc/uif.h"
#include "uif/uifsrc/uifclasses.h"

// Call data the trail writes and rebuilds: the Scrollbar's
// uifScrollbarData, the OptionButton's uifOptionSelection and the graphics
// uifGraphicsEvent of the component classes.
constexpr int32_t UIF_GEV_PRESS = 8;
constexpr int32_t UIF_GEV_RELEASE = 16;
constexpr int32_t UIF_GEV_KEY_PRESS = 32;
constexpr int32_t UIF_GEV_KEY_RELEASE = 64;
constexpr int32_t UIF_GEV_MOVE = 128;
constexpr int32_t UIF_GEV_POINTER = 256;
constexpr int32_t UIF_GEV_TEXT = 261;
// The motion-trail flag of a Graphics component.
constexpr int32_t UIF_ATTR_MOTION_TRAIL = 10496;

// Services of the commands, macros, menus and system file that the trail
// uses; each entry may be none, and then the trail does without.
struct uifTrailLinks {
  // A value of the system file ("trail_dir"), none when unset.
  const char* (*system_value)(const char* name);
  // 1 when the component stands for a command or a macro.
  int (*in_command_or_macro)(uifComponent* component);
  // The text of a command's or macro's shortcut key, none without one.
  const char* (*shortcut_string)(uifComponent* component);
  // The command or macro whose shortcut key text this is, none.
  uifComponent* (*find_by_shortcut)(const char* key);
  // A check command's state function: 1 on, 0 off, -1 without function.
  int (*command_state)(uifComponent* command);
  // The menu bar device loaded now when it is not the main menu bar, else none.
  uifComponent* (*loaded_menubar)();
  // The cascade that posts a menu device, none.
  uifComponent* (*menu_cascade)(uifComponent* menu);
  // The label of a List or OptionButton entry by position, none.
  const ZelWchar* (*entry_label)(uifComponent* component, int32_t position);
};
// Entries left none take the commands, shortcut and menu modules' answers.
void _uif_trail_set_links(const uifTrailLinks* links);
const uifTrailLinks* _uif_trail_links();

int uif_set_trail_file_name(const char* application);
// Creates the next version of the trail file and writes its header; 1, or
// 0 when it cannot be created (the two lines are printed, recording is off).
int _uif_trail_start_recording(const char* application, int32_t version, int32_t sub_version,
                               const char* title, int32_t record_scroll_drags);
int _uif_trail_write_locale();
int _uif_trail_write_lang();
int _uif_trail_record_event(uifComponent* component, int32_t reason, void* call_data,
                            int from_callback);
void _uif_trail_record_window(uifComponent* device, int shown);
void _uif_trail_record_message(const char* device, const char* component, const ZelWchar* text);
int _uif_trail_write_comment(const ZelWchar* text);
using uifTrailCommentFunc = int (*)(ZelWchar* buffer);
int uif_set_trail_comment_func(uifTrailCommentFunc function);
int _uif_trail_is_recordable(int32_t class_id, int32_t reason);
// Writes the pending modifications (with the pending focus) now; the end of
// the main loop and the exit call it.
void _uif_trail_flush_pending();

int _uif_trail_recorder_on();
int32_t _uif_trail_written_version();
// The name of the file being written (narrow), empty when none.
const char* _uif_trail_file_path();
// Closes the trail and forgets all recording state (tests).
void _uif_trail_recording_reset();
// Installs the recorder's seams (events, windows, messages) and its destroy
// listener; start-up calls it before recording starts.
void _uif_trail_install();

// The trail's part in start-up: the file name, recording opened, locale
// lines written or checked, a trail opened for playback.
struct uifStartSeams;
uifStartSeams _uif_trail_start_seams();

// Quoting helpers shared with the classes' own formatters and parsers: a
// value string with every quote and backslash escaped, and a name with
// every quote doubled.
std::u16string _uif_trail_quote(const ZelWchar* text);
std::string _uif_trail_quote_name(const char* name);
