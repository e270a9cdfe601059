// Message boxes, the quit question, integer fields, table rows of dialogs
// and collected-message lists, over the framework's popups.
#include "setup/zsmsgbox.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/xarray.h"
#include "setup/zsfile.h"
#include "setup/zsmain.h"
#include "setup/zstxt.h"
#include "setup/zsuif.h"
#include "uif/uifsrc/uifapi2.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifvalue.h"
#include "uif/uifsrc/uifwindow.h"
#include "uif/widgets/uiftableapi.h"

namespace {

// Turns message numbers and texts into popup boxes, reads integer fields and deletes table rows
// after a question. Boxes pass through zs_msgbox, which names the window from s_counter and then
// records the box, prints it or builds the popup. Answers arrive later through callbacks, so what
// a callback needs must be kept in between: zs_confirm_delrows fills s_pending, and zs_delrows
// reads it once the user says yes. The field and row functions report bad input through zs_errbox
// and answer 0 themselves.
constexpr int kCounterWrap = 100000;
constexpr int kTitleError = 151;
constexpr int kTitleQuit = 153;
constexpr int kTitleDelete = 160;
constexpr int kMsgConfirmDelete = 108;
constexpr int kMsgConfirmQuit = 203;

int s_counter = 0;
std::vector<ZsShownBox>* s_record = nullptr;
int s_answer = -1;

// The one pending row deletion: a new question replaces it.
struct PendingDelete {
  char dialog[ZS_PATH_SIZE];
  char table[ZS_PATH_SIZE];
  int none_msg;
};
PendingDelete s_pending = {};

// The input is cut to the line buffer and the result is copied out of the static buffer on return,
// so a later call does not change an earlier result. Null gives an empty string.
std::string narrow(const ZelWchar* text) {
  if (text == nullptr) return std::string();
  ZelWchar line[ZS_PATH_SIZE * 20 + 1] = {};
  for (int i = 0; i < ZS_PATH_SIZE * 20 && text[i] != 0; i++) line[i] = text[i];
  static char out[4 * (ZS_PATH_SIZE * 20 + 1)];
  wstostr(out, line);
  return out;
}

const char* form_of(int kind) {
  switch (kind) {
    case ZS_BOX_MESSAGE: return "stdmess";
    case ZS_BOX_ERROR: return "stderror";
    case ZS_BOX_WARNING: return "stdwarn";
    case ZS_BOX_YESNO: return "ynmess";
    case ZS_BOX_YESNO_WARNING: return "ynwarn";
    case ZS_BOX_YESNO_ERROR: return "ynerror";
    default:
      // An unknown kind is reported on standard output but still gets the plain form, so the text
      // is shown.
      printf("\nMESSAGE BOX FAILURE\n");
      fflush(stdout);
      return "stdmess";
  }
}

// A warning counts as a question only when it has an OK callback. The test decides whether a
// recorded box is answered from s_answer.
bool is_question(int kind, uifCallbackFunc ok) {
  return kind == ZS_BOX_YESNO || kind == ZS_BOX_YESNO_WARNING || kind == ZS_BOX_YESNO_ERROR ||
         (kind == ZS_BOX_WARNING && ok != nullptr);
}

// Windows only when the framework runs with a back end (the start-up
// installs it in graphical mode); otherwise the text goes to standard output.
bool on_screen() { return zs_is_gui() && _uif_backend() != nullptr; }

void copy_name(char* out, const char* name) {
  snprintf(out, ZS_PATH_SIZE, "%s", name != nullptr ? name : "");
}

// A minus only in front, at least one digit, and a value that fits: "1-2",
// "-" and numbers past the integer range are not numbers.
bool whole_integer(const char* digits, int* value) {
  // Skipping one leading minus lets the next test reject "-" (nothing left) and "1-2" or "--5"
  // (another minus).
  const char* p = digits[0] == '-' ? digits + 1 : digits;
  if (*p == 0 || strchr(p, '-') != nullptr) return false;
  // strtoll reports overflow through errno and does not clear it on success, so an old error would
  // spoil a good number.
  errno = 0;
  char* end = nullptr;
  const long long parsed = strtoll(digits, &end, 10);
  // The wider type is needed for the range test: 2147483648 parses well but is one past INT32_MAX
  // and is refused. The caller's value stays untouched on refusal.
  if (errno != 0 || *end != 0 || parsed < INT32_MIN || parsed > INT32_MAX) return false;
  *value = static_cast<int>(parsed);
  return true;
}

}  // namespace

int zs_msgbox(int title, int kind, const ZelWchar* text, uifCallbackFunc ok, uifCallbackFunc cancel) {
  // The test looks at the old value, so 100000 still gives wind100001 and the box after that is
  // wind1. Recorded and printed boxes advance the counter too.
  s_counter = s_counter > kCounterWrap ? 1 : s_counter + 1;
  char window[32];
  snprintf(window, sizeof window, "wind%d", s_counter);
  const char* form = form_of(kind);
  // While a record is kept, the chosen callback runs before this call returns, with null
  // arguments, so callbacks used here must accept a null info.
  if (s_record != nullptr) {
    s_record->push_back(ZsShownBox{title, kind, narrow(text)});
    if (is_question(kind, ok) && s_answer == 1 && ok != nullptr) ok(nullptr, 0, nullptr);
    if (is_question(kind, ok) && s_answer == 0 && cancel != nullptr) cancel(nullptr, 0, nullptr);
    return 1;
  }
  // Neither callback runs on this path, so a question printed here gets no answer. That is why
  // zs_confirm_quit asks through zs_txt_yesno in console mode.
  if (!on_screen()) {
    printf("%s\n", narrow(text).c_str());
    fflush(stdout);
    return 1;
  }
  // The popup comes first because the calls below address it by its window name.
  uif_create_blocking_popup(window, form, nullptr, 0);
  uif_device_message_put(window, title);
  if (ok != nullptr) uif_set_callback(window, "ok", ok, nullptr, 0, nullptr, 0);
  if (cancel != nullptr) {
    uif_set_callback(window, "cancel", cancel, nullptr, 0, nullptr, 0);
  } else {
    uif_set_comp_visible(window, "cancel", 0);
  }
  uif_set_value(window, "text", reinterpret_cast<intptr_t>(text != nullptr ? text : u""));
  return 1;
}

// The result is that of the box, 1, so a caller that refuses input must return its own 0.
int zs_errbox(const ZelWchar* text) {
  // The dialog whose OK led here stays open so that the entry can be mended.
  uif_callback_veto(1);
  return zs_msgbox(kTitleError, ZS_BOX_ERROR, text, nullptr, nullptr);
}

void zs_msgtext(ZelWchar* out, int number, const char* a, const char* b) {
  out[0] = 0;
  // A zero result with an empty text also counts as missing; number 203 would then be shown as
  // "203". The buffer must hold ZS_PATH_SIZE wide characters.
  if (message_translate(out, ZS_PATH_SIZE, number, a, b) == 0 && out[0] != 0) return;
  char fallback[32];
  snprintf(fallback, sizeof fallback, "%d", number);
  strtows(out, fallback);
}

void zs_confirm_quit(void*, intptr_t, uifCallbackInfo*) {
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, kMsgConfirmQuit);
  if (!zs_is_gui()) {
    if (zs_txt_yesno(text, -1)) exit(0);
    return;
  }
  // Passing zs_noop_cb instead of null keeps the Cancel button visible, since zs_msgbox hides it
  // when there is no cancel callback.
  zs_msgbox(kTitleQuit, ZS_BOX_YESNO_WARNING, text, zs_quit_cb, zs_noop_cb);
}

void zs_quit_cb(void*, intptr_t, uifCallbackInfo*) { exit(0); }

void zs_noop_cb(void*, intptr_t, uifCallbackInfo*) {}

void zs_resource_error(void*, intptr_t, uifCallbackInfo*) {
  printf("ERROR:  Resource file error.\n");
  fflush(stdout);
  exit(-1);
}

int zs_get_intfield(int* value, int allow_minus, const char* dialog, const char* field,
                    int empty_msg, int bad_msg) {
  ZelWchar message[ZS_PATH_SIZE];
  intptr_t word = 0;
  uif_get_value(dialog, field, &word);
  const auto* text = reinterpret_cast<const ZelWchar*>(word);
  if (text == nullptr || text[0] == 0) {
    zs_msgtext(message, empty_msg);
    zs_errbox(message);
    return 0;
  }
  // A field longer than any number is not one.
  ZelWchar bounded[ZS_PATH_SIZE] = {};
  int length = 0;
  // Stopping one short keeps the ending zero of the cleared buffer. If the field goes on past this
  // point, text[length] is not zero and the input is refused below instead of being cut to a
  // different number.
  while (length < ZS_PATH_SIZE - 1 && text[length] != 0) {
    bounded[length] = text[length];
    length++;
  }
  char digits[4 * ZS_PATH_SIZE];
  wstostr(digits, bounded);
  if (text[length] != 0 || !zs_is_number(digits, allow_minus) || !whole_integer(digits, value)) {
    zs_msgtext(message, bad_msg);
    zs_errbox(message);
    return 0;
  }
  return 1;
}

void zs_add_msgitem(ZsWideLine** list, int number) {
  ZsWideLine line = {};
  zs_msgtext(line, number);
  xar_alloc_or_append(list, 1, sizeof line, 8, line);
}

// Compares the narrowed cell text exactly, case included. Cells that cannot be read are passed
// over, a null text matches an empty cell, and row is left alone when nothing matches.
int zs_table_findrow(const char* dialog, const char* table, const char* text, int column, int* row) {
  const int32_t rows = uif_table_get_num_rows(dialog, table);
  for (int32_t r = 0; r < rows; r++) {
    ZelWchar* cell = nullptr;
    if (uif_table_query_value(dialog, table, r, column, &cell) != 0 || cell == nullptr) continue;
    if (narrow(cell) == (text != nullptr ? text : "")) {
      if (row != nullptr) *row = r;
      return 1;
    }
  }
  return 0;
}

int zs_table_selall(const char* dialog, const char* table) {
  const int32_t rows = uif_table_get_num_rows(dialog, table);
  std::vector<uifCellIndex> cells;
  for (int32_t r = 0; r < rows; r++) cells.push_back(uifCellIndex{r, -1});
  uif_table_set_selections(dialog, table, cells.data(), static_cast<int32_t>(cells.size()));
  return 1;
}

// The names are copied because the answer comes after this call has returned, when the caller's
// strings may be gone.
int zs_confirm_delrows(const char* dialog, const char* table, int none_msg) {
  copy_name(s_pending.dialog, dialog);
  copy_name(s_pending.table, table);
  s_pending.none_msg = none_msg;
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, kMsgConfirmDelete);
  return zs_msgbox(kTitleDelete, ZS_BOX_YESNO_WARNING, text, zs_delrows_cb, zs_noop_cb);
}

int zs_delrows() {
  uifCellIndex* cells = nullptr;
  const int32_t count = uif_table_get_selected_cells(s_pending.dialog, s_pending.table, &cells);
  if (count <= 0 || cells == nullptr) {
    ZelWchar text[ZS_PATH_SIZE];
    zs_msgtext(text, s_pending.none_msg);
    zs_errbox(text);
    return 0;
  }
  // Several selected cells can lie in one row. Cells in rows 2, 5, 2 become 5, 2, 2 after the sort
  // and 5, 2 after the duplicates go; deleting 2 first would have turned row 5 into row 4.
  std::vector<int32_t> rows;
  for (int32_t i = 0; i < count; i++) rows.push_back(cells[i].row);
  // Larger rows first, each once, so the rows still to go keep their numbers.
  std::sort(rows.begin(), rows.end(), [](int32_t a, int32_t b) { return a > b; });
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  for (int32_t row : rows) uif_table_delete_rows(s_pending.dialog, s_pending.table, row, 1);
  return 1;
}

void zs_delrows_cb(void*, intptr_t, uifCallbackInfo*) { zs_delrows(); }

// The vector stays the caller's and must outlive the recording; null ends it.
void zs_box_test_record(std::vector<ZsShownBox>* boxes) { s_record = boxes; }
void zs_box_test_answer(int answer) { s_answer = answer; }
int zs_box_test_counter() { return s_counter; }
void zs_box_test_set_counter(int value) { s_counter = value; }
