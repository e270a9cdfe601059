// On-line help in the user-guide program named by ZELUSERGUIDE: the help
// application name that prefixes every request, whether the user guide is
// used, the partner process that gets one text message per request over the
// child-process channel, and the plain command that shows a menu reference
// or a text.
#pragma once
#include <cstdint>

#include "foundation/wtext.h"

// Messages, with the terminator, stay below this many bytes.
constexpr int ZELGUIDE_MESSAGE_SIZE = 256;
// The executable path and the texts of a menu request.
constexpr int ZELGUIDE_PATH_SIZE = 256;
// A line of zelguide_show_text: a field of this many characters, ended by a
// terminator unless it fills the field.
constexpr int ZELGUIDE_LINE_SIZE = 80;
// The debug level that traces every message sent.
constexpr int32_t ZELGUIDE_TRACE_LEVEL = 1999;

int zelguide_set_app_name(const char* name);
const char* zelguide_get_app_name();
int zelguide_daemon(int flag);
int zelguide_daemon_get();
int zelguide_daemon_clear();
void zelguide_set_wanted(int flag);
int zelguide_available();
int zelguide_start_daemon();
int zelguide_send_msg(const char* message);
int zelguide_show_menu_pick(const ZelWchar* request);
int zelguide_show_text(const ZelWchar (*lines)[ZELGUIDE_LINE_SIZE], int count);

// How long an old partner is given to end after its channel was closed
// before it is killed, in milliseconds (default 2000).
void zelguide_set_partner_grace(uint32_t milliseconds);
// Ends the partner (waiting for it) and puts the module state back to its
// start; for tests.
void zelguide_reset_state();
