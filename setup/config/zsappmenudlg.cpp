// The application manager's menu step: a table of the start entries of
// config.apm with add, edit and delete, a type menu, and the console page;
// OK turns the rows into start rows for the configure step.
#include "setup/config/zsappmenudlg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/print.h"
#include "foundation/xarray.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "setup/config/zsappmenu.h"
#include "setup/config/zsappmgr.h"
#include "setup/config/zscmdfile.h"
#include "setup/config/zsdlgutil.h"
#include "setup/zsfile.h"
#include "setup/zsfirst.h"
#include "setup/zsmain.h"
#include "setup/zsmsgbox.h"
#include "setup/zsqueue.h"
#include "setup/zsstate.h"
#include "setup/zstxt.h"
#include "setup/zswizhooks.h"
#include "uif/uifsrc/uifapi2.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifvalue.h"
#include "uif/widgets/uiftableapi.h"

namespace {

constexpr const char* kDlg = "appmgrcfg";
constexpr const char* kTable = "appmgrtab";

// The kMsg numbers go to the message boxes and, in ask_row, to zs_txt_message. The kTxt numbers
// are looked up with zs_msgtext for the console page.
enum {
  kMsgDelNone = 775,
  kMsgMany = 777,
  kMsgNoCommand = 778,
  kMsgNoPath = 779,
  kMsgNoFile = 780,
  kMsgQuote = 781,
  kMsgEditNone = 1000,
  kTxtTitle = 5520,
  kTxtMenu = 5521,
  kTxtHeadCommand = 5522,
  kTxtHeadPath = 5523,
  kTxtHeadType = 5524,
  kTxtCommand = 5525,
  kTxtPath = 5526,
  kTxtType = 5527,
};

// The list menu's keys (its items are messages 10016 to 10020 in order).
enum { kListDone = 1, kListShow = 2, kListAdd = 3, kListDelete = 4, kListEdit = 5 };

// One start entry as narrow text. The members follow the table's columns (0 command, 1 path, 2
// type) and the order of the cells that read_rows receives.
struct Row {
  std::string command, path, type;
};

// The console page's rows, from its start to OK.
std::vector<Row> g_console;

// The text passes through a local buffer and is returned as a std::string copy, so it stays valid
// when the table or the cell array goes away.
std::string narrow(const ZelWchar* text) {
  char out[ZS_PATH_SIZE];
  zs_strip_newline(text, out);
  return out;
}

// The file's labels and paths stand in double quotes without escapes, so
// a quote is only allowed as the sub-menu form menu"."command.
bool quotes_fit(const std::string& command, const std::string& path) {
  // The command follows the looser label rule and the path the strict one: Tools"."Plot passes as
  // a command, while a path with any quote in it is refused.
  return apm_label_ok(command.c_str()) && apm_command_ok(path.c_str());
}

// Reads the start entries of config.apm as rows; the text outside the
// sections goes to a scratch file, made new (never one that was there)
// and deleted again.
bool read_rows(const char* config, std::vector<Row>* rows) {
  char dir[ZS_PATH_SIZE] = "";
  GetTempPathA(sizeof dir, dir);
  char scratch[ZS_PATH_SIZE * 2] = "";
  bool made = false;
  // CREATE_NEW fails when the name exists, so each round tries the next number, such as
  // zsapm1234_0.tmp and then zsapm1234_1.tmp for process 1234. GetTempPathA ends its result with a
  // backslash, hence no separator in the format.
  for (int n = 0; n < 100 && !made; n++) {
    snprintf(scratch, sizeof scratch, "%szsapm%lu_%d.tmp", dir, static_cast<unsigned long>(GetCurrentProcessId()), n);
    HANDLE h = CreateFileA(scratch, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    made = h != INVALID_HANDLE_VALUE;
    // The handle only claims the name. The reader gets the path, so the handle is closed before
    // the file is used.
    if (made) CloseHandle(h);
  }
  if (!made) return false;
  ZsWideLine* cells = nullptr;
  const int ok = zs_read_apm_rows(config, scratch, &cells);
  // Deleted before the result is looked at, so a failed read leaves no scratch file either.
  zs_remove_file(scratch);
  const int32_t n = cells != nullptr ? XAR_COUNT(&cells) : 0;
  // The cells form one flat array, three to a row. The i + 2 bound ignores an incomplete last
  // group: of 7 cells, those from 0 and 3 become rows and cell 6 is left.
  for (int32_t i = 0; i + 2 < n; i += 3) rows->push_back({narrow(cells[i]), narrow(cells[i + 1]), narrow(cells[i + 2])});
  if (cells != nullptr) XAR_FREE(&cells);
  return ok != 0;
}

std::string read_field(const char* name) {
  intptr_t value = 0;
  // Success is 1 here, while table_cell tests for 0. A missing value becomes an empty string,
  // which edit_cb then reports as a missing command or path.
  if (uif_get_value(kDlg, name, &value) != 1 || value == 0) return "";
  return narrow(reinterpret_cast<const ZelWchar*>(value));
}

std::string table_cell(int32_t row, int32_t column) {
  ZelWchar* cell = nullptr;
  if (uif_table_query_value(kDlg, kTable, row, column, &cell) != 0 || cell == nullptr) return "";
  return narrow(cell);
}

// The selected cells; 0 when none.
int32_t selection(uifCellIndex** cells) {
  *cells = nullptr;
  // The count is passed on only together with a cell array, so a caller may read cells[0] whenever
  // the answer is not 0.
  const int32_t count = uif_table_get_selected_cells(kDlg, kTable, cells);
  return *cells != nullptr && count > 0 ? count : 0;
}

// The type menu with `first` standing first, then every type name it does
// not contain.
void set_types(const std::string& first) {
  std::vector<std::u16string> names;
  names.emplace_back(first.begin(), first.end());
  for (const char* name : apm_type_names) {
    // This is a substring test, so a first text that holds a type name along with other text still
    // keeps that name from being listed a second time.
    if (first.find(name) == std::string::npos) names.emplace_back(name, name + strlen(name));
  }
  // The pointers are taken only once names is complete. While it grows its strings may move, and
  // pointers taken earlier would then refer to freed storage.
  std::vector<const ZelWchar*> entries;
  for (auto& n : names) entries.push_back(n.c_str());
  uif_option_menu_set_entries(kDlg, "type", static_cast<int32_t>(entries.size()), 0, entries.data(), nullptr, 0);
}

// A negative index appends the row at the end; any other index inserts it there. The widened
// copies in texts own the storage behind pointers and must live until the table call returns.
void append_row(const Row& row, int32_t at) {
  std::u16string texts[3];
  const std::string* parts[3] = {&row.command, &row.path, &row.type};
  ZelWchar* pointers[3];
  for (int i = 0; i < 3; i++) {
    texts[i].assign(parts[i]->begin(), parts[i]->end());
    pointers[i] = texts[i].data();
  }
  if (at < 0) {
    uif_table_append_rows(kDlg, kTable, 1, pointers, nullptr, 0);
  } else {
    uif_table_insert_rows(kDlg, kTable, at, 1, pointers, nullptr, 0);
  }
}

void select_cb(void*, intptr_t, uifCallbackInfo*) {
  uifCellIndex* cells = nullptr;
  const int32_t count = selection(&cells);
  // An empty selection is passed over silently and the fields keep what was typed. Several
  // selected rows bring a message instead, as the fields can show just one.
  if (count == 0) return;
  if (count > 1) return zs_dlg_error_box(kMsgMany);
  zs_dlg_put_text(kDlg, "command", table_cell(cells[0].row, 0).c_str());
  zs_dlg_put_text(kDlg, "path", table_cell(cells[0].row, 1).c_str());
  // The row's own type leads the menu even when it is not one of apm_type_names, so a type found
  // in the table is not lost by editing the row.
  set_types(table_cell(cells[0].row, 2));
}

// Add (client value 0) or edit the selected row (1).
void edit_cb(void*, intptr_t edit, uifCallbackInfo*) {
  uifCellIndex* cells = nullptr;
  const int32_t count = selection(&cells);
  // For an added row this stays -1, which append_row takes as the end of the table.
  int32_t row = -1;
  if (edit) {
    if (count == 0) return zs_dlg_error_box(kMsgEditNone);
    if (count > 1) return zs_dlg_error_box(kMsgMany);
    row = cells[0].row;
  }
  Row r{read_field("command"), read_field("path"), ""};
  if (r.command.empty()) return zs_dlg_error_box(kMsgNoCommand);
  if (r.path.empty()) return zs_dlg_error_box(kMsgNoPath);
  // All checks come before the table is touched, so a refused edit leaves the old row in place and
  // the typed text in the fields.
  if (!quotes_fit(r.command, r.path)) return zs_dlg_error_box(kMsgQuote);
  const ZelWchar* chosen = nullptr;
  if (uif_option_menu_get_selection(kDlg, "type", nullptr, &chosen) == 0 && chosen != nullptr) r.type = narrow(chosen);
  if (r.type.empty()) r.type = apm_type_names[0];
  // Deleting first and then inserting at the same index keeps the row's place: with A, B, C and
  // row 1 edited, the table becomes A, C and then A, new B, C.
  if (edit) uif_table_delete_rows(kDlg, kTable, row, 1);
  append_row(r, row);
  zs_dlg_put_text(kDlg, "command", "");
  zs_dlg_put_text(kDlg, "path", "");
}

void del_cb(void*, intptr_t, uifCallbackInfo*) {
  zs_confirm_delrows(kDlg, kTable, kMsgDelNone);
  zs_dlg_put_text(kDlg, "command", "");
  zs_dlg_put_text(kDlg, "path", "");
}

void ok_cb(void*, intptr_t, uifCallbackInfo*) {
  // The start rows live outside the dialog. They are emptied first, so that pressing OK on a later
  // visit does not add the table to the rows of the earlier one.
  zs_free_apm_start_rows();
  const int32_t rows = uif_table_get_num_rows(kDlg, kTable);
  for (int32_t r = 0; r < rows; r++) {
    zs_add_apm_start_row(table_cell(r, 0).c_str(), table_cell(r, 1).c_str(), table_cell(r, 2).c_str());
  }
  // An empty table still counts as the user's choice: no start entries.
  zs_apm_rows_given();
  // This comes last because it queues the configure action and runs the queue; the rows and the
  // mark that they were given must be in place by then.
  zs_appmgrcfg_next();
}

int show_dialog() {
  char config[ZS_PATH_SIZE];
  if (!zs_get_apm_path(config) || !zs_access(config, 0)) {
    zs_dlg_error_box(kMsgNoFile);
    return 0;
  }
  zs_create_or_raise_dialog(kDlg, kDlg);
  uif_set_callback(kDlg, "ok", ok_cb, nullptr, 0, nullptr, 0);
  uif_set_callback(kDlg, "cancel", zs_go_home_cb, nullptr, 0, nullptr, 0);
  uif_set_active(kDlg, "pshelp", 0);
  uif_set_comp_visible(kDlg, "pshelp", 0);
  // Static, because its address is handed over as an integer value and has to stay valid after
  // this function returns.
  static const ZelWchar hint[] = u"To add a sub menu, type ' menu_name\".\"command ' in the command box.";
  uif_set_value(kDlg, "line7", reinterpret_cast<intptr_t>(hint));
  set_types(apm_type_names[0]);
  std::vector<Row> rows;
  read_rows(config, &rows);
  // The call above may raise a dialog that already exists, whose table can still hold rows from
  // before. They are removed so that the file's entries do not appear twice.
  const int32_t old = uif_table_get_num_rows(kDlg, kTable);
  if (old > 0) uif_table_delete_rows(kDlg, kTable, 0, old);
  for (const Row& r : rows) append_row(r, -1);
  zs_dlg_put_text(kDlg, "command", "");
  zs_dlg_put_text(kDlg, "path", "");
  // Limits select_cb to the select reason of the table.
  uifAttribute select{UIF_OPT_CALLBACK_REASON, UIF_REASON_SELECT, 0};
  uif_set_callback(kDlg, kTable, select_cb, nullptr, 0, &select, 1);
  // Add and edit share one callback; the client value, 0 here and 1 below, tells edit_cb whether a
  // selected row is to be replaced.
  uif_set_callback(kDlg, "add", edit_cb, nullptr, 0, nullptr, 0);
  uif_set_callback(kDlg, "edit", edit_cb, nullptr, 1, nullptr, 0);
  return uif_set_callback(kDlg, "del", del_cb, nullptr, 0, nullptr, 0) == 0 ? 1 : 0;
}

// ---- console page ----

void free_menu(TxtMenu* menu) {
  // The list holds the addresses of the three array pointers. Arrays that were never allocated are
  // null and skipped, so a menu without items can be passed too.
  for (void** list : {reinterpret_cast<void**>(&menu->items), reinterpret_cast<void**>(&menu->keys),
                      reinterpret_cast<void**>(&menu->result)}) {
    if (*list != nullptr) XAR_FREE(list);
  }
}

// A menu of numbered items (keys from 0 for rows, from 1 for types); the
// chosen keys.
std::vector<int> choose(const std::vector<std::string>& items, int first_key, int allow_many, const ZelWchar* title) {
  TxtMenu menu = {};
  menu.title = title;
  for (size_t i = 0; i < items.size(); i++) {
    ZsWideLine item = {}, key = {};
    strtows(item, items[i].c_str());
    // Items and keys are appended in step, so the same index in both arrays belongs to one menu
    // line.
    xar_alloc_or_append(&menu.items, 1, sizeof item, 8, item);
    strtows(key, std::to_string(first_key + static_cast<int>(i)).c_str());
    xar_alloc_or_append(&menu.keys, 1, sizeof key, 8, key);
  }
  menu.allow_many = allow_many;
  std::vector<int> out;
  // Without items no menu is shown and the answer is an empty list, which the callers treat as
  // nothing chosen.
  if (menu.items != nullptr) zs_txt_menu(&menu);
  for (int32_t i = 0; menu.result != nullptr && i < XAR_COUNT(&menu.result); i++) {
    // Turns a key back into an index into items: with first_key 1, key 3 gives index 2. Indexes
    // outside the list are dropped below, so callers can use the result without a check of their
    // own.
    const int n = atoi(menu.result[i]) - first_key;
    if (n >= 0 && n < static_cast<int>(items.size())) out.push_back(n);
  }
  free_menu(&menu);
  return out;
}

// The items keep the order of g_console, so an index returned by choose can be applied to
// g_console directly.
std::vector<std::string> row_items() {
  std::vector<std::string> items;
  for (const Row& r : g_console) items.push_back(r.command + "  " + r.path + "  " + r.type);
  return items;
}

void show_rows() {
  ZelWchar a[ZS_PATH_SIZE], b[ZS_PATH_SIZE], c[ZS_PATH_SIZE];
  zs_msgtext(a, kTxtHeadCommand);
  zs_msgtext(b, kTxtHeadPath);
  zs_msgtext(c, kTxtHeadType);
  zel_printf("%-25ws %-35ws %-10ws\n", a, b, c);
  for (const Row& r : g_console) {
    strtows(a, r.command.c_str());
    strtows(b, r.path.c_str());
    strtows(c, r.type.c_str());
    zel_printf("%-25ws %-35ws %-10ws\n", a, b, c);
  }
}

// Asks for one row; false when an answer cannot stand in the file.
bool ask_row(Row* row) {
  ZelWchar prompt[ZS_PATH_SIZE];
  char text[ZS_PATH_SIZE] = "";
  zs_msgtext(prompt, kTxtCommand);
  zs_txt_getstr(prompt, 1, "", text);
  row->command = text;
  // Emptied again, so that a prompt which stores nothing cannot leave the command text standing as
  // the path.
  text[0] = '\0';
  zs_msgtext(prompt, kTxtPath);
  zs_txt_getstr(prompt, 1, "", text);
  row->path = text;
  zs_msgtext(prompt, kTxtType);
  std::vector<std::string> types(apm_type_names, apm_type_names + APM_TYPE_COUNT);
  std::vector<int> chosen = choose(types, 1, 0, prompt);
  // With no choice made the first type is used, the same default as in edit_cb.
  row->type = types[chosen.empty() ? 0 : chosen[0]];
  // One message at most is shown: a missing command comes before a missing path, and the quotes
  // are checked only when both are present. This is the order of the dialog's checks.
  int error = row->command.empty() ? kMsgNoCommand : row->path.empty() ? kMsgNoPath : 0;
  if (error == 0 && !quotes_fit(row->command, row->path)) error = kMsgQuote;
  if (error != 0) zs_txt_message(1, error, 1);
  return error == 0;
}

void txt_appmgr() {
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, kTxtTitle);
  zs_txt_title(text, 1, 1);
  char config[ZS_PATH_SIZE];
  // The page can run again, since it is also handed to zs_txt_navigate below. Without this the
  // file's rows would be added to those of the last run.
  g_console.clear();
  if (zs_get_apm_path(config)) read_rows(config, &g_console);
  ZelWchar title[ZS_PATH_SIZE];
  zs_msgtext(title, kTxtMenu);
  for (bool done = false; !done;) {
    int choice = 0;
    zs_txt_listmenu(title, 0, 1, &choice);
    switch (zs_txt_listcode(choice)) {
      case kListShow:
        show_rows();
        break;
      case kListAdd: {
        Row r;
        if (ask_row(&r)) g_console.push_back(r);
        break;
      }
      case kListDelete: {
        std::vector<int> gone = choose(row_items(), 0, 1, nullptr);
        // Erased from the highest index down, because each erase moves the later rows: for rows 1
        // and 3, taking 3 first leaves row 1 where it was. Sorting also brings equal indexes
        // together for unique, so that no row number is erased twice.
        std::sort(gone.begin(), gone.end(), [](int x, int y) { return x > y; });
        gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
        if (!gone.empty() && zs_txt_confirm_del()) {
          for (int n : gone) g_console.erase(g_console.begin() + n);
        }
        break;
      }
      case kListEdit: {
        std::vector<int> one = choose(row_items(), 0, 0, nullptr);
        if (one.empty()) break;
        Row r;
        // The row is replaced only by a complete and accepted answer; otherwise the old one stays.
        if (ask_row(&r)) g_console[one[0]] = r;
        break;
      }
      case kListDone:
        zs_free_apm_start_rows();
        for (const Row& r : g_console) zs_add_apm_start_row(r.command.c_str(), r.path.c_str(), r.type.c_str());
        zs_apm_rows_given();
        done = true;
        break;
      default: {
        char line[96];
        snprintf(line, sizeof line, "ERROR:  zs_txt_proc_appmgr() unknown opt %d.\n", choice);
        zs_trace(line);
      }
    }
  }
  // The lambda drops the int that zs_appmgrcfg_next returns. Nothing is queued until the user goes
  // on from here, though the start rows are already set.
  zs_txt_navigate([] { zs_appmgrcfg_next(); }, txt_appmgr, zs_dlg_confirm_home, kDlg, 0);
}

}  // namespace

int zs_appmgrcfg_next() {
  zs_add_action(60, 0);
  return process_dialogs();
}

// The console page has run to its end when 1 is returned. The dialog only has its callbacks set at
// that point, and its rows are taken over later by ok_cb.
int zs_proc_appmgr() {
  if (!zs_is_gui()) {
    txt_appmgr();
    return 1;
  }
  return show_dialog();
}
