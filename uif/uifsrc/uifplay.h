// Trail playback: opening a trail (header, version and locale checks),
// reading actions, one step per loop turn, and the out-of-sequence policy.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "uif/uifsrc/uif.h"
#include "uif/uifsrc/uifextreg.h"

// Step codes.
constexpr int32_t UIF_STEP_END = 1;
constexpr int32_t UIF_STEP_NO_COMPONENT = 2;
constexpr int32_t UIF_STEP_INVALID = 3;
constexpr int32_t UIF_STEP_UPDATE_ERROR = 5;
constexpr int32_t UIF_STEP_CALLBACK_ERROR = 6;
constexpr int32_t UIF_STEP_READ_ERROR = 7;
constexpr int32_t UIF_STEP_WRONG_CLASS = 8;
constexpr int32_t UIF_STEP_DATA_ERROR = 9;
constexpr int32_t UIF_STEP_NOTIFIED = 10;
constexpr int32_t UIF_STEP_BLOCKED = 11;
constexpr int32_t UIF_STEP_STARTUP_ERROR = 12;
constexpr int32_t UIF_STEP_NOT_NOTIFIED = 13;
constexpr int32_t UIF_STEP_NO_SHORTCUT = 14;
constexpr int32_t UIF_STEP_INACTIVE = 16;
constexpr int32_t UIF_STEP_APPLY_BIT = 16;
constexpr int32_t UIF_STEP_DISPATCH_BIT = 32;

// The action just read.
struct uifTrailAction {
  std::string device;
  std::string component;
  int32_t keyword;  // index into the keyword table
  std::vector<std::u16string> values;  // each after its leading blank, line end included
};
constexpr int32_t UIF_TRAIL_KEYWORD_COUNT = 16;
const char* _uif_trail_keyword(int32_t index);

int _uif_trail_open(const char* name, const char* application, int32_t configured_version);
// One playback step: 1 when it ended out of sequence.
int _uif_trail_play_step();
int _uif_trail_check_locale();
int _uif_trail_check_lang();
using uifOosFunction = void (*)();
int uif_oos_crash_policy(int policy, uifOosFunction function);
void _uif_trail_file_version(int32_t* version, int32_t* sub_version);
int32_t _uif_trail_action_line();
int _uif_trail_mark_error();
void _uif_trail_forget_device(uifComponent* device);
// The version this run writes, which some parsers ask.
int32_t _uif_trail_configured_version();
// The step error flag (set by reported errors, cleared after each step).
int _uif_trail_step_error();
void _uif_trail_clear_step_error();
// Judging a step's code: the message on standard error; 1 when it is out
// of sequence. `reason` is printed by the first-version messages.
int _uif_trail_judge(int32_t code, const char* component, const char* device, int32_t line,
                     int version1, int32_t reason);
// The policy after an out-of-sequence step: flushes the streams, ends
// playback and exits, calls the application or continues.
void _uif_trail_out_of_sequence();
// The blocking popup that holds the input, none.
uifComponent* _uif_trail_blocking_popup();
// Carries out a "$" line (breakpoint, step_mode, normal_mode; others ignored).
void _uif_trail_directive(const std::string& line);
// A Popup shown: playback keeps the blocking ones to name the one that
// holds the input.
void _uif_trail_note_popup(uifComponent* device);
// Closes the trail and forgets the playback state (tests).
void _uif_trail_playback_reset();
