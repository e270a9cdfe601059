// On-line help in a web browser: where the documentation lies (the help
// configuration "kvx_help.txt" and the environment), topic identifiers mapped
// to pages through the help maps "smhelp.h", and the browser found, started
// when needed and driven over DDE (service "NETSCAPE", topics "WWW_OpenURL"
// and "WWW_Activate"). The last failure is kept as a numbered error code.
#pragma once
#include <cstdint>

#include "foundation/wtext.h"
#include "platform/dde.h"

// Error codes (html_help_error_text gives their texts).
constexpr int HTML_HELP_NO_ERROR = -1;
constexpr int HTML_HELP_NOT_30 = 1;
constexpr int HTML_HELP_NOT_EXECUTABLE = 2;
constexpr int HTML_HELP_NOT_FOUND = 3;
constexpr int HTML_HELP_NO_LOAD_POINT = 4;
constexpr int HTML_HELP_CONFIG_UNREADABLE = 5;
constexpr int HTML_HELP_NO_DOCS = 6;
constexpr int HTML_HELP_MAP_UNREADABLE = 7;
constexpr int HTML_HELP_MAP_MALFORMED = 8;
constexpr int HTML_HELP_LAUNCH_FAILED = 9;
constexpr int HTML_HELP_NO_DISPLAY = 10;
constexpr int HTML_HELP_NO_WINDOW = 11;

// Lines of the configuration and map files, and every path and URL built
// here, hold at most this many bytes with the terminator.
constexpr int HTML_HELP_LINE_SIZE = 1024;
constexpr int HTML_HELP_PATH_SIZE = 1024;
// The request item of WWW_OpenURL holds at most this many bytes.
constexpr int HTML_HELP_ITEM_SIZE = 4096;
// Conversations: the table's size and the topics' indexes.
constexpr int HTML_HELP_CONVERSATIONS = 64;
constexpr int HTML_HELP_OPEN_URL = 1;
constexpr int HTML_HELP_ACTIVATE = 2;
// html_help_topic_key: topics longer than this are refused.
constexpr int HTML_HELP_TOPIC_MAX = 511;

// The waits of a browser start, in milliseconds: after starting the
// program, for it to become idle for input, the connect attempts and the
// pause between them, and the time-out of each DDE transaction. The
// defaults are 10000, 30000, 10, 5000 and 15000; tests shorten them.
struct HtmlHelpWaits {
  uint32_t after_start_ms;
  uint32_t input_idle_ms;
  int32_t connect_attempts;
  uint32_t attempt_pause_ms;
  uint32_t transaction_ms;
};
void html_help_set_waits(const HtmlHelpWaits* waits);
HtmlHelpWaits html_help_get_waits();
// Puts the whole module state back to its start (closing the conversations
// and the DDE instance; a started browser keeps running and is forgotten)
// and the waits to their defaults; for tests.
void html_help_reset_state();

int html_help_available(const char* directory, const char* application);
int html_help_reset_error();
int html_help_display_ok();
int html_help_show_topic(const char* topic);
int html_help_print_docs();
void html_help_set_error(int code);
int html_help_get_error();
const char* html_help_error_text(int code);

// The documentation list ('~'-separated, static text) or NULL.
const char* html_help_read_config(const char* directory);
// The browser path (static text) or NULL.
const char* html_help_find_browser();
// `map_file` and `page` hold HTML_HELP_PATH_SIZE bytes.
int html_help_find_page(const char* topic, char* map_file, char* page);
// `page` holds HTML_HELP_PATH_SIZE bytes.
int html_help_lookup_topic(const char* topic, char* page, const char* map_file, int report);
const char* html_help_language_dir();
// The answer is static text; `list` may be edited in place.
const char* html_help_existing_dirs(char* list);

int html_help_start_browser();
int html_help_open_page(const char* url);
int html_help_dde_activate();
HCONV html_help_dde_conversation(int index);
int html_help_start_doc_print();
// `out` holds HTML_HELP_TOPIC_MAX + 1 characters.
int html_help_topic_key(const ZelWchar* topic, ZelWchar* out);
