// The on-line help step: a table of documentation directories with its
// add, replace and delete buttons, the local browser choice, and the
// console page; the values go to the installation state, written later.
#include "setup/config/zshelpdlg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/print.h"
#include "foundation/xarray.h"
#include "setup/config/zscmdfile.h"
#include "setup/config/zsdlgutil.h"
#include "setup/config/zshelpcfg.h"
#include "setup/config/zspdmdlg.h"
#include "setup/zsarchlang.h"
#include "setup/zsfile.h"
#include "setup/zsfirst.h"
#include "setup/zsmain.h"
#include "setup/zsmsgbox.h"
#include "setup/zstxt.h"
#include "setup/zswizhooks.h"
#include "uif/uifsrc/uifapi2.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifvalue.h"
#include "uif/widgets/uiftableapi.h"

namespace {

// kHelp names the dialog and its console page; the other names are components inside it.
constexpr const char* kHelp = "kvxhelp";
constexpr const char* kTable = "tab_kvxhelp";
constexpr const char* kField = "path_kvxhelp";
constexpr const char* kToggle = "local_netscape";
constexpr const char* kBrowser = "local_netscape_path";
constexpr const char* kBrowserLab = "local_netscape_path_lab";

// The path numbers must agree with those of zshelpcfg.cpp, because the results of
// zs_helppath_error go straight to message_text, even a number that has no name here.
enum {
  kTitleWarning = 165,
  kMsgEditNone = 721,
  kMsgEditMany = 722,
  kMsgPathEmpty = 1540,
  kMsgPathListed = 1541,
  kMsgPathBlank = 1542,
  kMsgDelNone = 1543,
  kMsgNoPaths = 1544,
  kMsgPathNotFull = 1545,
  kMsgBrowserEmpty = 1546,
  kMsgBrowserBlank = 1547,
  kMsgBrowserMissing = 1548,
  kMsgBrowserNotProgram = 1549,
  kMsgPathLong = 1551,
  kTxtTitle = 6500,
  kTxtMenu = 6501,
  kTxtColumn = 6502,
  kTxtPath = 6503,
  kTxtLocal = 6504,
  kTxtBrowser = 6505,
};

// Looks for spaces and tabs only; zs_helppath_error catches the other control characters later
// with the same message number for a path.
bool has_blank(const char* text) { return strpbrk(text, " \t") != nullptr; }

// The list menu's keys (its items are messages 10016 to 10020 in order).
enum { kListDone = 1, kListShow = 2, kListAdd = 3, kListDelete = 4, kListEdit = 5 };

// Only the zs_msgtext route uses the argument; the two messages about blanks ignore it.
void message_text(ZelWchar* out, int number, const char* argument = "") {
  // The blank's message names the product.
  if (number == kMsgPathBlank || number == kMsgBrowserBlank) {
    zs_titlemsg(number, out);
  } else {
    zs_msgtext(out, number, argument);
  }
}
void error_box(int number, const char* argument = "") {
  ZelWchar text[ZS_PATH_SIZE];
  message_text(text, number, argument);
  zs_errbox(text);
}

void next_cb(void*, intptr_t, uifCallbackInfo*) { zs_proc_help_next(); }

// The step is filled from the help file of the first action alone; without an action the result is
// an empty string and not null.
const char* first_loadpoint() {
  SetupState* state = zs_get_state();
  return state->actions != nullptr && XAR_COUNT(&state->actions) > 0 ? state->actions[0].loadpoint : "";
}

int32_t table_rows() { return uif_table_get_num_rows(kHelp, kTable); }

// A failed query and an empty cell both give "", so callers cannot tell them apart.
std::string row_text(int32_t row) {
  ZelWchar* cell = nullptr;
  if (uif_table_query_value(kHelp, kTable, row, 0, &cell) != 0 || cell == nullptr) return "";
  char out[ZS_PATH_SIZE];
  zs_strip_newline(cell, out);
  return out;
}

// The rows' paths joined as the file's line joins them, and their count;
// a row `skip` (the one being replaced) is left out.
void joined_rows(int32_t skip, int* count, int* joined) {
  *count = 0;
  *joined = 0;
  // With rows "/a", "/bc" and "/d" and skip 1, the count is 2 and the joined length 2 + 1 + 2 = 5.
  // A skip of -1 leaves no row out.
  for (int32_t r = 0; r < table_rows(); r++) {
    if (r == skip) continue;
    *joined += static_cast<int>(row_text(r).size()) + (*count > 0 ? 1 : 0);
    (*count)++;
  }
}

// A null cell list or a negative count is taken as no selection.
int32_t selected_count() {
  uifCellIndex* cells = nullptr;
  const int32_t count = uif_table_get_selected_cells(kHelp, kTable, &cells);
  return cells != nullptr && count > 0 ? count : 0;
}

// Runs from the toggle's callback and also once when the dialog is filled, so that the label and
// the field agree with the toggle from the start.
void sensitivity_update() {
  const int on = uif_toggle_get_state(kHelp, kToggle) == 1 ? 1 : 0;
  uif_set_active(kHelp, kBrowserLab, on);
  uif_set_active(kHelp, kBrowser, on);
}
void sensitivity_cb(void*, intptr_t, uifCallbackInfo*) { sensitivity_update(); }

void select_cb(void*, intptr_t, uifCallbackInfo*) {
  uifCellIndex* cells = nullptr;
  const int32_t count = uif_table_get_selected_cells(kHelp, kTable, &cells);
  // With no row or several rows selected, the field and the remembered path stay as they were.
  if (cells == nullptr || count != 1) return;
  const std::string text = row_text(cells[0].row);
  zs_dlg_put_text(kHelp, kField, text.c_str());
  // The old text is remembered apart from the field, because the user then edits the field and
  // add_cb still has to find the row to replace.
  zs_set_helppath_sel(text.c_str());
}

// Add (client value 0) or replace the row selected last (1).
void add_cb(void*, intptr_t replace, uifCallbackInfo*) {
  // A replace needs exactly one selected row; an add does not look at the selection.
  if (replace) {
    const int32_t count = selected_count();
    if (count == 0) return error_box(kMsgEditNone);
    if (count > 1) return error_box(kMsgEditMany);
  }
  char path[ZS_PATH_SIZE];
  if (!zs_dlg_read_field(kHelp, kField, path)) return error_box(kMsgPathLong);
  if (path[0] == '\0') return error_box(kMsgPathEmpty);
  if (has_blank(path)) return error_box(kMsgPathBlank);
  // The whole table is searched, including the row about to be replaced, so a replace with
  // unchanged text is refused as already listed.
  if (zs_table_findrow(kHelp, kTable, path, 0, nullptr)) return error_box(kMsgPathListed);
  if (!zs_is_full_path(path)) return error_box(kMsgPathNotFull, path);
  int row = -1;
  // The row is looked up by its remembered text, not by the selection's index. If that text is no
  // longer in the table, the new path is simply added.
  const bool found = replace && zs_table_findrow(kHelp, kTable, zs_get_helppath_sel(), 0, &row);
  // "~" separates the paths in the file, and its line is read back in
  // 1024 bytes: a path that cannot come back whole is refused.
  int count = 0, joined = 0;
  // The row being replaced is left out, since its length will not be in the line any more.
  joined_rows(found ? row : -1, &count, &joined);
  const int fit = zs_helppath_error(path, count, joined);
  if (fit != 0) return error_box(fit);
  // The old row goes only after every check has passed, so a refused path leaves the table
  // unchanged. The new one is appended, which moves a replaced path to the end of the list.
  if (found) uif_table_delete_rows(kHelp, kTable, row, 1);
  ZelWchar wide[ZS_PATH_SIZE + 1];
  strtows(wide, path);
  ZelWchar* texts[1] = {wide};
  uif_table_append_rows(kHelp, kTable, 1, texts, nullptr, 0);
  zs_dlg_put_text(kHelp, kField, "");
}

void del_cb(void*, intptr_t, uifCallbackInfo*) {
  // Selected rows are handed to zs_confirm_delrows; without a selection there is only a warning,
  // with nothing to run after it.
  if (selected_count() > 0) {
    zs_confirm_delrows(kHelp, kTable, kMsgDelNone);
    return;
  }
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, kMsgDelNone);
  zs_msgbox(kTitleWarning, ZS_BOX_WARNING, text, nullptr, nullptr);
}

// The browser's checks: 0 with the message number of the first failure.
int browser_error(const char* path) {
  if (path[0] == '\0') return kMsgBrowserEmpty;
  if (has_blank(path)) return kMsgBrowserBlank;
  // Existence is asked before the right to execute, so that a missing file is reported as missing
  // and not as something that is no program.
  if (!zs_access(path, 0)) return kMsgBrowserMissing;
  if (!zs_access(path, 1)) return kMsgBrowserNotProgram;
  return 0;
}

void ok_cb(void*, intptr_t, uifCallbackInfo*) {
  SetupState* state = zs_get_state();
  // The list is rebuilt from the table on each OK; without emptying it first, a second OK after an
  // error would append the same paths again.
  if (state->helppaths != nullptr) XAR_RESIZE(&state->helppaths, 0);
  const int32_t rows = table_rows();
  for (int32_t r = 0; r < rows; r++) {
    ZsName cell = {};
    zs_copy_text(cell, ZS_PATH_SIZE, row_text(r).c_str());
    xar_alloc_or_append(&state->helppaths, 1, sizeof cell, 8, cell);
  }
  // Cleared first, so that a toggle that is off removes a browser read from the file earlier.
  state->helpbrowser[0] = '\0';
  if (uif_toggle_get_state(kHelp, kToggle) == 1) {
    char path[ZS_PATH_SIZE];
    // A field that cannot be read is reported like a missing browser.
    const int error = zs_dlg_read_field(kHelp, kBrowser, path) ? browser_error(path) : kMsgBrowserMissing;
    // Returning here keeps the user on this step; the next OK collects the paths and the browser
    // afresh.
    if (error != 0) return error_box(error);
    zs_copy_text(state->helpbrowser, ZS_PATH_SIZE, path);
  }
  // An empty table is allowed, but only after a warning: one answer goes on through next_cb, the
  // other does nothing and so stays on this step.
  if (rows > 0) {
    zs_proc_help_next();
    return;
  }
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, kMsgNoPaths);
  zs_msgbox(kTitleWarning, ZS_BOX_WARNING, text, next_cb, zs_noop_cb);
}

// ---- console page ----

// Menus answer with the item numbers as their keys (and their defaults).
void number_keys(TxtMenu* menu) {
  // The keys run parallel to the items: the third item gets the key "3", which choose_paths turns
  // back into a number.
  const int32_t n = menu->items != nullptr ? XAR_COUNT(&menu->items) : 0;
  for (int32_t i = 0; i < n; i++) {
    ZsWideLine key = {};
    char digits[16];
    snprintf(digits, sizeof digits, "%d", i + 1);
    strtows(key, digits);
    xar_alloc_or_append(&menu->keys, 1, sizeof key, 8, key);
  }
}

// The list stays null until the first path is appended, so the count must not be taken from it
// directly.
int path_count() {
  ZsName* list = zs_get_state()->helppaths;
  return list != nullptr ? XAR_COUNT(&zs_get_state()->helppaths) : 0;
}

// Frees the items and keys built here as well as the result that zs_txt_menu fills in; each of
// them may still be null.
void free_menu(TxtMenu* menu) {
  for (void** list : {reinterpret_cast<void**>(&menu->items), reinterpret_cast<void**>(&menu->keys),
                      reinterpret_cast<void**>(&menu->result)}) {
    if (*list != nullptr) XAR_FREE(list);
  }
}

// The numbered paths; the chosen numbers (from 1).
std::vector<int> choose_paths(int allow_many) {
  TxtMenu menu = {};
  // The items keep the order of the list, so a chosen number n stands for helppaths[n - 1].
  for (int i = 0; i < path_count(); i++) {
    ZsWideLine item = {};
    strtows(item, zs_get_state()->helppaths[i]);
    xar_alloc_or_append(&menu.items, 1, sizeof item, 8, item);
  }
  menu.allow_many = allow_many;
  std::vector<int> out;
  number_keys(&menu);
  // Without paths there is nothing to choose, so the menu is skipped and the result is empty.
  if (menu.items != nullptr) zs_txt_menu(&menu);
  for (int32_t i = 0; menu.result != nullptr && i < XAR_COUNT(&menu.result); i++) {
    const int n = atoi(menu.result[i]);
    // Text that is no number becomes 0 in atoi and is dropped here with every other number out of
    // range, so remove_paths gets valid positions only.
    if (n >= 1 && n <= path_count()) out.push_back(n);
  }
  free_menu(&menu);
  return out;
}

void remove_paths(std::vector<int> numbers) {
  // The highest number goes first, so that a removal does not shift the ones still to come, and
  // sorting brings duplicates together for unique. The numbers 1, 3, 3 become 3, 1, which removes
  // index 2 and then index 0.
  std::sort(numbers.begin(), numbers.end(), [](int a, int b) { return a > b; });
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  for (int n : numbers) xar_remove(&zs_get_state()->helppaths, n - 1, 1);
}

void ask_path() {
  ZelWchar prompt[ZS_PATH_SIZE];
  zs_msgtext(prompt, kTxtPath);
  char path[ZS_PATH_SIZE] = "";
  zs_txt_getstr(prompt, 0, "", path);
  // An empty answer adds nothing and shows no message.
  if (path[0] == '\0') return;
  // Even here, a path the file cannot carry is not taken.
  int joined = 0;
  // Counts a separator before every path but the first, as the writer does.
  for (int i = 0; i < path_count(); i++)
    joined += static_cast<int>(strlen(zs_get_state()->helppaths[i])) + (i > 0);
  const int fit = zs_helppath_error(path, path_count(), joined);
  if (fit != 0) {
    ZelWchar text[ZS_PATH_SIZE];
    message_text(text, fit);
    zel_printf("\n%ws\n", text);
    return;
  }
  ZsName cell = {};
  zs_copy_text(cell, ZS_PATH_SIZE, path);
  xar_alloc_or_append(&zs_get_state()->helppaths, 1, sizeof cell, 8, cell);
}

void ask_browser() {
  SetupState* state = zs_get_state();
  ZelWchar question[ZS_PATH_SIZE], prompt[ZS_PATH_SIZE];
  zs_msgtext(question, kTxtLocal);
  // The default answer is yes when a browser is already set; answering no forgets it.
  if (!zs_txt_yesno(question, state->helpbrowser[0] != '\0' ? 1 : 0)) {
    state->helpbrowser[0] = '\0';
    return;
  }
  zs_msgtext(prompt, kTxtBrowser);
  // Asks again until a path passes. The state changes only then, so each round offers the same
  // default.
  for (;;) {
    char path[ZS_PATH_SIZE] = "";
    zs_txt_getstr(prompt, 0, state->helpbrowser, path);
    int error = browser_error(path);
    // The console page shows one message for an empty path, a path with blanks and a missing file.
    if (error == kMsgBrowserEmpty || error == kMsgBrowserBlank) error = kMsgBrowserMissing;
    if (error == 0) {
      zs_copy_text(state->helpbrowser, ZS_PATH_SIZE, path);
      return;
    }
    zs_txt_message(1, error, 1);
  }
}

void txt_help() {
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, kTxtTitle);
  zs_txt_title(text, 1, 1);
  // Each entry to this page loads the file again and so replaces whatever list the state held.
  zs_read_helpcfg(first_loadpoint());
  ZelWchar title[ZS_PATH_SIZE];
  zs_msgtext(title, kTxtMenu);
  for (bool done = false; !done;) {
    int choice = 0;
    zs_txt_listmenu(title, 0, 1, &choice);
    switch (zs_txt_listcode(choice)) {
      case kListShow: {
        ZelWchar column[ZS_PATH_SIZE], line[ZS_PATH_SIZE];
        zs_msgtext(column, kTxtColumn);
        zel_printf("%-40ws\n", column);
        for (int i = 0; i < path_count(); i++) {
          strtows(line, zs_get_state()->helppaths[i]);
          zel_printf("%-40ws\n", line);
        }
        break;
      }
      case kListAdd:
        ask_path();
        break;
      case kListDelete: {
        std::vector<int> gone = choose_paths(1);
        // Nothing is removed without both a choice and a confirmation.
        if (!gone.empty() && zs_txt_confirm_del()) remove_paths(gone);
        break;
      }
      // An edit is a removal followed by a new entry: the old path no longer counts towards the
      // line's length, and the new one lands at the end.
      case kListEdit: {
        std::vector<int> one = choose_paths(0);
        if (one.empty()) break;
        remove_paths(one);
        ask_path();
        break;
      }
      // The menu's done item has no case of its own; it and any unknown code come here, ask for
      // the browser and end the loop.
      default:
        ask_browser();
        done = true;
    }
  }
  zs_txt_navigate([] { zs_proc_help_next(); }, txt_help, zs_dlg_confirm_home, kHelp, 0);
}

}  // namespace

int zs_proc_help() {
  if (!zs_is_gui()) {
    txt_help();
    return 1;
  }
  SetupState* state = zs_get_state();
  zs_create_or_raise_dialog(kHelp, kHelp);
  uif_set_callback(kHelp, "ok", ok_cb, nullptr, 0, nullptr, 0);
  uif_set_callback(kHelp, "cancel", zs_dlg_confirm_home_cb, nullptr, 0, nullptr, 0);
  uif_set_callback(kHelp, "add_kvxhelp", add_cb, nullptr, 0, nullptr, 0);
  // Shares add_cb with the add button; the client value 1 makes it replace.
  uif_set_callback(kHelp, "edit_kvxhelp", add_cb, nullptr, 1, nullptr, 0);
  uif_set_callback(kHelp, "del_kvxhelp", del_cb, nullptr, 0, nullptr, 0);
  uifAttribute select{UIF_OPT_CALLBACK_REASON, UIF_REASON_SELECT, 0};
  uif_set_callback(kHelp, kTable, select_cb, nullptr, 0, &select, 1);
  uif_set_active(kHelp, "pshelp", 0);
  uif_set_comp_visible(kHelp, "pshelp", 0);
  zs_read_helpcfg(first_loadpoint());
  // The dialog may only have been raised and still hold the rows of an earlier visit, so they go
  // before the file's paths are put in.
  const int32_t rows = table_rows();
  if (rows > 0) uif_table_delete_rows(kHelp, kTable, 0, rows);
  std::vector<std::u16string> texts;
  for (int i = 0; i < path_count(); i++) {
    ZelWchar wide[ZS_PATH_SIZE + 1];
    strtows(wide, state->helppaths[i]);
    texts.emplace_back(wide);
  }
  if (!texts.empty()) {
    // The pointers are taken only after the last string is in place, because a growing vector
    // moves its strings and would leave earlier pointers dangling.
    std::vector<ZelWchar*> pointers;
    for (auto& t : texts) pointers.push_back(t.data());
    uif_table_append_rows(kHelp, kTable, static_cast<int32_t>(texts.size()), pointers.data(), nullptr, 0);
  }
  uif_set_callback(kHelp, kToggle, sensitivity_cb, nullptr, 0, nullptr, 0);
  const bool browser = state->helpbrowser[0] != '\0';
  uif_toggle_set_state(kHelp, kToggle, browser ? 1 : 0);
  zs_dlg_put_text(kHelp, kBrowser, browser ? state->helpbrowser : "");
  sensitivity_update();
  return 1;
}
