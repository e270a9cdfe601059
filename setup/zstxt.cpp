// The console pages' toolkit: titles, lists, menus and their answer parser,
// yes/no, list and navigation menus, prompts, rules and messages.
#include "setup/zstxt.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/diag.h"
#include "foundation/print.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "platform/base.h"
#include "setup/zsmain.h"
#include "setup/zsuif.h"

namespace {

constexpr int DEFAULT_COLUMNS = 80;
constexpr int MAX_COLUMNS = 1000;
// Read by zs_txt_title for centring and by zs_txt_rule for its length. zs_txt_init_columns is its
// one writer and keeps it within 1 to MAX_COLUMNS.
int s_columns = DEFAULT_COLUMNS;

constexpr int MSG_PROMPT_ONE = 10001;
constexpr int MSG_PROMPT_MANY = 10002;
constexpr int MSG_CONTINUE = 10003;
constexpr int MSG_REDO = 10004;
constexpr int MSG_BACK = 10005;
constexpr int MSG_QUIT = 10006;
constexpr int MSG_YES = 10008;
constexpr int MSG_NO = 10009;
constexpr int MSG_NAVIGATE = 10010;
constexpr int MSG_PRESS_ENTER = 10015;
constexpr int MSG_LIST_FIRST = 10016;
constexpr int MSG_LIST_EDIT = 10020;
constexpr int MSG_LIST_NONE = 10021;
constexpr int MSG_NO_ITEMS = 10022;
constexpr int MSG_INPUT_ENDED = 10023;
constexpr int MSG_NOT_NUMBER = 10050;
constexpr int MSG_ONLY_ONE = 10051;
constexpr int MSG_OUT_OF_RANGE = 10052;
constexpr int MSG_NO_BLANKS = 10053;
constexpr int MSG_NO_NEXT = 10054;
constexpr int MSG_CONFIRM_DELETE = 108;

// Set by read_answer once a read brings nothing, and never cleared. zs_txt_navigate looks at it to
// stop where taking defaults again would loop forever.
bool s_input_ended = false;

void text_of(ZelWchar* out, int number) {
  // Leaves an empty text if the catalogue call writes nothing. `out` must hold ZS_PATH_SIZE wide
  // characters, as that size is passed on.
  out[0] = 0;
  message_translate(out, ZS_PATH_SIZE, number);
}

// One whole line of standard input without its line end; false when the
// input has ended.
bool read_answer(std::string* line) {
  line->clear();
  // A prompt has no line end, so it could still sit in the buffer while the read below waits for
  // the user.
  fflush(stdout);
  char chunk[256];
  bool got = false;
  // A line longer than 255 bytes arrives in several chunks, which are joined until the one that
  // carries the line end.
  while (fgets(chunk, sizeof chunk, stdin) != nullptr) {
    got = true;
    line->append(chunk);
    if (!line->empty() && line->back() == '\n') break;
  }
  while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
  // A last line without a line end still counts as an answer. An empty line gives true and the end
  // of input false, both with empty text, so callers try the text or its default first and only
  // then look at the result.
  if (!got) s_input_ended = true;
  return got;
}

// An answer is still needed and none can come.
[[noreturn]] void input_ended() {
  ZelWchar text[ZS_PATH_SIZE];
  text_of(text, MSG_INPUT_ENDED);
  zel_printf("\n%ws\n", text);
  zel_exit(-1);
}

void newlines(int count) {
  for (int i = 0; i < count; i++) zel_printf("\n");
}

// A negative count prints nothing; cast straight to size_t it would ask for a huge string.
void print_repeated(char character, int count) {
  std::string text(count > 0 ? static_cast<size_t>(count) : 0, character);
  zel_printf("%s", text.c_str());
}

// The element is zeroed first and at most ZS_PATH_SIZE - 1 characters are copied, so the text
// stays terminated. A null text still adds an empty entry, which keeps `items` and `keys` in step.
void add_wide(ZsWideLine** list, const ZelWchar* text) {
  ZsWideLine item = {};
  const int32_t n = text != nullptr ? zel_wstrlen(text) : 0;
  const int32_t copied = n < ZS_PATH_SIZE - 1 ? n : ZS_PATH_SIZE - 1;
  if (copied > 0) memcpy(item, text, static_cast<size_t>(copied) * sizeof(ZelWchar));
  xar_alloc_or_append(list, 1, sizeof(ZsWideLine), 4, item);
}

void add_wide_message(ZsWideLine** list, int number) {
  ZelWchar text[ZS_PATH_SIZE];
  text_of(text, number);
  add_wide(list, text);
}

// strtows is given no size, so the text must fit in ZS_PATH_SIZE; the callers here pass one-digit
// keys.
void add_wide_ascii(ZsWideLine** list, const char* text) {
  ZelWchar wide[ZS_PATH_SIZE];
  strtows(wide, text);
  add_wide(list, wide);
}

// Frees the four lists only. The title and header belong to whoever filled in the menu.
void free_menu(TxtMenu* menu) {
  XAR_FREE(&menu->items);
  XAR_FREE(&menu->keys);
  XAR_FREE(&menu->defaults);
  XAR_FREE(&menu->result);
}

// A decimal number as "%d" reads it from the start of the text.
bool read_int(const char* text, int* value) {
  return sscanf(text, "%d", value) == 1;
}

// The value of an accepted numeric answer, kept inside int's range.
int to_int(const char* text) {
  // strtol stops at long's own limits, and the two tests then narrow a wider long to int:
  // "3000000000" becomes INT_MAX instead of wrapping to a negative number.
  errno = 0;
  const long v = strtol(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// The numeric prompt behind zs_txt_getint and zs_txt_getnum.
int get_int(int message, int allow_minus, int allow_empty, const char* default_text, int* value) {
  ZelWchar prompt[ZS_PATH_SIZE];
  text_of(prompt, message);
  const char* def = default_text != nullptr ? default_text : "";
  std::string answer;
  for (;;) {
    zel_printf("\n%ws\n[%s] ?: ", prompt, def);
    const bool got = read_answer(&answer);
    if (!answer.empty()) {
      if (zs_is_number(answer.c_str(), allow_minus)) {
        if (value != nullptr) *value = to_int(answer.c_str());
        return 1;
      }
      zs_txt_message(0, MSG_NOT_NUMBER, 0);
      if (!got) input_ended();
      continue;
    }
    // Tested before the default, so with allow_empty an empty answer returns 0 and leaves `*value`
    // untouched even when a default is displayed.
    if (allow_empty) return 0;
    if (def[0] != '\0') {
      // The default skips the zs_is_number test that typed answers go through, so callers must
      // pass a number here.
      if (value != nullptr) *value = to_int(def);
      return 1;
    }
    // A blank line just repeats the prompt; at the end of input that would never finish.
    if (!got) input_ended();
  }
}

}  // namespace

void zs_txt_init_columns() {
  const char* value = win_getenv("COLUMNS");
  s_columns = DEFAULT_COLUMNS;
  if (value == nullptr || value[0] == '\0' || !zs_is_number(value, 0)) return;
  // Four characters at most keep atoi far from overflow. Values such as 1001 to 9999 get this far
  // and are dropped by the range test, which leaves the default of 80.
  if (strlen(value) > 4) return;
  const int n = atoi(value);
  if (n > 0 && n <= MAX_COLUMNS) s_columns = n;
}

int zs_txt_columns() { return s_columns; }

void zs_txt_title(const ZelWchar* text, int blank_lines, int centre) {
  const int length = text != nullptr ? zel_wstrlen(text) : 0;
  // Both halves round down: at 80 columns an 11-character title is indented 40 - 5 = 35. A title
  // wider than the screen gives a negative indent, which becomes 0.
  int indent = centre ? s_columns / 2 - length / 2 : 0;
  if (indent < 0) indent = 0;
  const std::string pad(static_cast<size_t>(indent), ' ');
  newlines(blank_lines);
  zel_printf("%s%ws\n", pad.c_str(), text != nullptr ? text : u"");
  zel_printf("%s", pad.c_str());
  print_repeated('-', length);
  zel_printf("\n\n");
}

void zs_txt_list(const ZelWchar* header, ZsWideLine* items) {
  const int32_t count = XAR_COUNT(&items);
  if (count == 0) {
    zs_txt_message(0, MSG_NO_ITEMS, 0);
    return;
  }
  if (header != nullptr && header[0] != 0) zel_printf("    %ws\n", header);
  for (int32_t i = 0; i < count; i++) {
    zel_printf("%3d %-9ws", static_cast<int>(i + 1), items[i]);
    // An item that holds a line break of its own gets no second one.
    if (zel_wstrchr(items[i], u'\n') == nullptr) zel_printf("\n");
  }
}

// Turns default keys into item numbers, in the order of the defaults. A default that matches no
// key adds nothing, and an item without a key of its own is matched by its text. Numbers are
// appended, so the caller starts with an empty list.
void zs_txt_default_numbers(const TxtMenu* menu, int** numbers) {
  const int32_t items = XAR_COUNT(&menu->items);
  const bool own_keys = XAR_COUNT(&menu->keys) > 0;
  const int32_t defaults = XAR_COUNT(&menu->defaults);
  for (int32_t d = 0; d < defaults; d++) {
    for (int32_t i = 0; i < items; i++) {
      const ZelWchar* key = own_keys && i < XAR_COUNT(&menu->keys) ? menu->keys[i] : menu->items[i];
      if (zel_wstrcmp(key, menu->defaults[d]) == 0) {
        int number = static_cast<int>(i + 1);
        xar_alloc_or_append(numbers, 1, sizeof(int), 4, &number);
      }
    }
  }
}

int zs_txt_parse_answer(const char* answer, int item_count, int allow_many, int* const* defaults,
                        int** numbers, int* message) {
  *message = 0;
  // A refused answer can leave numbers behind: "1 9" in a two-item menu stores 1 before 9 is
  // refused. Without this reset the next try would add to them.
  if (*numbers != nullptr) XAR_RESIZE(numbers, 0);
  if (answer == nullptr || answer[0] == '\0') {
    // Defaults are copied without looking at allow_many. With no defaults the answer is refused
    // without a message, and the menu simply comes up again.
    const int32_t n = defaults != nullptr ? XAR_COUNT(defaults) : 0;
    if (n == 0) return 0;
    xar_alloc_or_append(numbers, n, sizeof(int), 4, *defaults);
    return 1;
  }
  const char* p = answer;
  while (*p == ' ') p++;
  int32_t count = 0;
  // Parts are split at single spaces, so "1 3" gives 1 and 3, while a doubled or trailing space
  // makes an empty part and refuses the whole answer. A number given twice is stored and counted
  // twice.
  for (;;) {
    const char* end = strchr(p, ' ');
    const std::string part(p, end != nullptr ? static_cast<size_t>(end - p) : strlen(p));
    int value = 0;
    if (part.empty() || !read_int(part.c_str(), &value)) {
      *message = MSG_NOT_NUMBER;
      return 0;
    }
    if (value < 1 || value > item_count) {
      *message = MSG_OUT_OF_RANGE;
      return 0;
    }
    xar_alloc_or_append(numbers, 1, sizeof(int), 4, &value);
    count++;
    if (end == nullptr) break;
    p = end + 1;
  }
  // Checked after the whole answer is read, so a bad number is reported first: "1 9" in a two-item
  // single-choice menu is out of range, not too many.
  if (count > 1 && !allow_many) {
    *message = MSG_ONLY_ONE;
    return 0;
  }
  return 1;
}

void zs_txt_numbers_text(int* const* numbers, char* out, int size) {
  std::string text;
  const int32_t n = XAR_COUNT(numbers);
  for (int32_t i = 0; i < n; i++) {
    if (i > 0) text += ' ';
    text += std::to_string((*numbers)[i]);
  }
  zs_copy_text(out, size, text.c_str());
}

int zs_txt_menu(TxtMenu* menu) {
  // zs_txt_navigate shows the same menu repeatedly and reads result[0]; without this it would see
  // the key of the first round again.
  if (menu->result != nullptr) XAR_RESIZE(&menu->result, 0);
  const int32_t items = XAR_COUNT(&menu->items);
  if (items == 0) {
    zs_txt_message(0, MSG_NO_ITEMS, 0);
    // The return value is also 1 for a menu without items, so callers must check that `result`
    // holds something.
    return 1;
  }
  int* defaults = nullptr;
  zs_txt_default_numbers(menu, &defaults);
  char default_text[ZS_PATH_SIZE];
  zs_txt_numbers_text(&defaults, default_text, sizeof default_text);
  int* chosen = nullptr;
  std::string answer;
  for (;;) {
    zel_printf("\n");
    if (menu->title != nullptr && menu->title[0] != 0) zel_printf("%ws\n", menu->title);
    zs_txt_list(menu->header, menu->items);
    ZelWchar prompt[ZS_PATH_SIZE] = {};
    message_translate(prompt, ZS_PATH_SIZE, menu->allow_many ? MSG_PROMPT_MANY : MSG_PROMPT_ONE,
                      default_text);
    zel_printf("%ws", prompt);
    const bool got = read_answer(&answer);
    int message = 0;
    if (zs_txt_parse_answer(answer.c_str(), items, menu->allow_many, &defaults, &chosen,
                            &message)) {
      break;
    }
    if (message != 0) {
      ZelWchar text[ZS_PATH_SIZE] = {};
      // The extra arguments are the lowest and highest item number, for messages that quote the
      // range.
      message_translate(text, ZS_PATH_SIZE, message, 1, static_cast<int>(items));
      zel_printf("%ws\n", text);
    }
    // An empty answer with defaults has already left the loop, so this ends the program only when
    // an answer is really missing.
    if (!got) input_ended();
  }
  const bool own_keys = XAR_COUNT(&menu->keys) > 0;
  const int32_t n = XAR_COUNT(&chosen);
  for (int32_t i = 0; i < n; i++) {
    // Back from the 1-based number to the index. The key may differ from the number typed: in the
    // navigation menu answer 3 is index 2, whose key is "4".
    const int32_t at = chosen[i] - 1;
    const ZelWchar* key = own_keys && at < XAR_COUNT(&menu->keys) ? menu->keys[at] : menu->items[at];
    ZsName text = {};
    char narrow[4 * ZS_PATH_SIZE];
    wstostr(narrow, key);
    zs_copy_text(text, ZS_PATH_SIZE, narrow);
    xar_alloc_or_append(&menu->result, 1, sizeof(ZsName), 4, text);
  }
  XAR_FREE(&chosen);
  XAR_FREE(&defaults);
  return 1;
}

// A default_answer of 1 preselects yes and 0 no; another value sets no default, so an empty answer
// asks again.
int zs_txt_yesno(const ZelWchar* question, int default_answer) {
  TxtMenu menu = {};
  menu.title = question;
  add_wide_message(&menu.items, MSG_YES);
  add_wide_message(&menu.items, MSG_NO);
  add_wide_ascii(&menu.keys, "1");
  add_wide_ascii(&menu.keys, "2");
  if (default_answer == 1) add_wide_ascii(&menu.defaults, "1");
  if (default_answer == 0) add_wide_ascii(&menu.defaults, "2");
  zs_txt_menu(&menu);
  int key = 0;
  const bool yes = XAR_COUNT(&menu.result) > 0 && read_int(menu.result[0], &key) && key == 1;
  free_menu(&menu);
  return yes ? 1 : 0;
}

int zs_txt_listcode(int message) {
  // For example 10018 gives 10018 - 10016 + 1 = 3, and zs_txt_listnum turns 3 back into 10018.
  return message >= MSG_LIST_FIRST && message <= MSG_LIST_EDIT ? message - MSG_LIST_FIRST + 1 : 0;
}

int zs_txt_listnum(int key) {
  return key >= 1 && key <= MSG_LIST_EDIT - MSG_LIST_FIRST + 1 ? MSG_LIST_FIRST + key - 1 : 0;
}

int zs_txt_listmenu(const ZelWchar* title, int current, int edit, int* choice) {
  TxtMenu menu = {};
  menu.title = title;
  const int last = edit ? MSG_LIST_EDIT : MSG_LIST_EDIT - 1;
  for (int number = MSG_LIST_FIRST; number <= last; number++) {
    add_wide_message(&menu.items, number);
    add_wide_ascii(&menu.keys, std::to_string(zs_txt_listcode(number)).c_str());
  }
  // The default is set only if its item is listed. With `edit` off, a current value of 10020 has
  // no item, so the user must choose.
  if (current != MSG_LIST_NONE && zs_txt_listcode(current) != 0 && current <= last) {
    add_wide_ascii(&menu.defaults, std::to_string(zs_txt_listcode(current)).c_str());
  }
  zs_txt_menu(&menu);
  int key = 0;
  int chosen = 0;
  if (XAR_COUNT(&menu.result) > 0 && read_int(menu.result[0], &key)) chosen = zs_txt_listnum(key);
  if (choice != nullptr) *choice = chosen;
  free_menu(&menu);
  return 1;
}

// Pages shown from the steps of pages, one inside another. Once the input
// has ended every menu takes its default, so a step that shows its page
// again (the summary's space check does) would nest without end: past this
// depth the program ends as for any answer that cannot come.
constexpr int kTxtMaxPageNesting = 64;
int s_page_nesting = 0;

int zs_txt_navigate(ZsTxtAction next, ZsTxtAction redo, ZsTxtAction back, const char* /*page*/,
                    int first_page) {
  // The depth counts only after the input has ended; a user who is still answering may nest pages
  // further.
  if (s_input_ended && s_page_nesting >= kTxtMaxPageNesting) input_ended();
  // The destructor lowers the count on return, whichever way the loop below ends.
  struct Nesting {
    Nesting() { s_page_nesting++; }
    ~Nesting() { s_page_nesting--; }
  } nesting;
  TxtMenu menu = {};
  ZelWchar title[ZS_PATH_SIZE];
  text_of(title, MSG_NAVIGATE);
  menu.title = title;
  add_wide_message(&menu.items, MSG_CONTINUE);
  add_wide_message(&menu.items, MSG_REDO);
  add_wide_ascii(&menu.keys, "1");
  add_wide_ascii(&menu.keys, "2");
  // The item appears only with a `back` step. first_page changes just its label; the key stays "4"
  // and the same step runs.
  if (back != nullptr) {
    add_wide_message(&menu.items, first_page ? MSG_QUIT : MSG_BACK);
    add_wide_ascii(&menu.keys, "4");
  }
  add_wide_ascii(&menu.defaults, "1");
  zel_printf("\n");
  // `next` and `redo` finish the page. After `back` returns, `done` is still false and the menu is
  // shown again.
  for (bool done = false; !done;) {
    zs_txt_rule(1, '-', 0);
    zs_txt_menu(&menu);
    zs_txt_rule(1, '-', 1);
    const char* key = XAR_COUNT(&menu.result) > 0 ? menu.result[0] : "";
    if (strcmp(key, "1") == 0) {
      if (next != nullptr) {
        next();
        done = true;
      } else {
        zs_txt_message(0, MSG_NO_NEXT, 0);
        // The default picks "1" on every round, so without a next step an ended input would repeat
        // the message forever.
        if (s_input_ended) input_ended();
      }
    } else if (strcmp(key, "2") == 0) {
      if (redo != nullptr) redo();
      done = true;
    } else if (strcmp(key, "4") == 0) {
      if (back != nullptr) back();
      if (s_input_ended) input_ended();
    }
  }
  zel_printf("\n");
  free_menu(&menu);
  return 1;
}

void zs_txt_pause(int message, const ZelWchar* text) {
  ZelWchar shown[ZS_PATH_SIZE];
  ZelWchar enter[ZS_PATH_SIZE];
  text_of(shown, message);
  text_of(enter, MSG_PRESS_ENTER);
  zs_txt_rule(1, '=', 0);
  zel_printf("\n%ws\n", shown);
  zel_printf("\n\n%ws\n\n%ws", text != nullptr ? text : u"", enter);
  std::string answer;
  // The answer is ignored: any line goes on, and so does the end of input.
  read_answer(&answer);
  zs_txt_rule(1, '=', 0);
}

int zs_txt_getint(int message, int allow_minus, int allow_empty, const char* default_text,
                  int* value) {
  return get_int(message, allow_minus, allow_empty, default_text, value);
}

int zs_txt_getnum(int message, int allow_minus, int allow_empty, const char* default_text,
                  int* value) {
  return get_int(message, allow_minus, allow_empty, default_text, value);
}

int zs_txt_getstr(const ZelWchar* prompt, int allow_blanks, const char* default_text, char* out) {
  const char* def = default_text != nullptr ? default_text : "";
  std::string answer;
  for (;;) {
    zel_printf("\n%ws\n[%s] ?: ", prompt != nullptr ? prompt : u"", def);
    const bool got = read_answer(&answer);
    if (!answer.empty()) {
      // Only typed text is tested for blanks; the default below is copied as it stands. `out` must
      // hold ZS_PATH_SIZE bytes either way.
      if (!allow_blanks && answer.find_first_of(" \t") != std::string::npos) {
        zs_txt_message(0, MSG_NO_BLANKS, 0);
        if (!got) input_ended();
        continue;
      }
      zs_copy_text(out, ZS_PATH_SIZE, answer.c_str());
      return 1;
    }
    if (def[0] != '\0') {
      zs_copy_text(out, ZS_PATH_SIZE, def);
      return 1;
    }
    if (!got) input_ended();
  }
}

int zs_txt_confirm_del() {
  ZelWchar question[ZS_PATH_SIZE];
  text_of(question, MSG_CONFIRM_DELETE);
  // -1 sets no default, so Enter alone can't confirm a deletion and an ended input ends the
  // program.
  return zs_txt_yesno(question, -1);
}

void zs_txt_message(int blank_before, int message, int blank_after) {
  ZelWchar text[ZS_PATH_SIZE];
  text_of(text, message);
  newlines(blank_before);
  zel_printf("%ws", text);
  // The extra one ends the message's own line; blank_after counts the empty lines that follow it.
  newlines(blank_after + 1);
}

void zs_txt_rule(int count, char character, int extra) {
  newlines(count);
  print_repeated(character, s_columns);
  newlines(extra + 1);
}
