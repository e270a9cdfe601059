// The PDM server list's dialogs: the server menu that queues the server,
// editor and client steps, the step that places the list file, and the
// editor of the list's names and ports; each with its console page.
#include "setup/config/zsservdlg.h"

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
#include "setup/config/zsservlist.h"
#include "setup/zsfile.h"
#include "setup/zsfirst.h"
#include "setup/zsmain.h"
#include "setup/zsmsgbox.h"
#include "setup/zspriv.h"
#include "setup/zsqueue.h"
#include "setup/zstxt.h"
#include "setup/zswizhooks.h"
#include "uif/uifsrc/uifapi2.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifvalue.h"
#include "uif/widgets/uiftableapi.h"

namespace {

// Runs the steps that choose, place and edit the PDM server list, each as a dialog or, without a
// display, as a console page. The zs_proc functions open a step; its OK callback or console loop
// checks the input, stores it in the shared setup state and calls process_dialogs to go on. The
// server menu queues further steps on the current action and then itself, so it returns after each
// pass. Statics carry its choices from one pass to the next, and zs_servmenu_reset clears them.
// The graphical editor works on its table and rebuilds the list at OK, while the console editor
// changes the list directly.
constexpr const char* kMenu = "pdmsmenu";
constexpr const char* kLoc = "slloc";
constexpr const char* kEdit = "sledit";
constexpr const char* kTable = "sltab";
// Only the entry field of the graphical editor starts with this text. The console page and
// zs_proc_sledit take ZS_PDM_DEFAULT_PORT, so a new default touches both places.
constexpr const char* kDefaultPort = "391783";

enum {
  kTitleInfo = 157,
  kMsgListKept = 700,
  kMsgListLocked = 701,
  kMsgMenuRefused = 704,
  kMsgDelNone = 720,
  kMsgEditNone = 721,
  kMsgEditMany = 722,
  kMsgPortEmpty = 724,
  kMsgPortBad = 725,
  kMsgNameTaken = 726,
  kMsgNameLong = 728,
  kTxtLocTitle = 5750,
  kTxtLocMenu = 5751,
  kTxtLocLp = 5752,
  kTxtLocSys = 5753,
  kTxtMenuItems = 5901,
  kTxtMenuServer = 5904,
  kTxtMenuClient = 5905,
  kTxtMenuAgain = 5906,
  kTxtMenuTitle = 5907,
  kTxtEditTitle = 5950,
  kTxtEditMenu = 5951,
  kTxtEditName = 5952,
  kTxtEditPort = 5953,
};

// The menu's run: fresh while no pass is pending; the choices of the
// last pass; the client choice of the previous accepted pass.
int s_fresh = 1;
int s_server = 0;
int s_client = 0;
int s_last_client = 0;

// The list menu's keys (its items are messages 10016 to 10020 in order).
enum { kListDone = 1, kListShow = 2, kListAdd = 3, kListDelete = 4, kListEdit = 5 };

bool product_is(const char* name) { return strcmp(zs_get_prodname(), name) == 0; }

// A list that was never started is null and counts as empty.
int32_t list_count() {
  ServerListRow* list = zs_get_state()->servlist;
  return list != nullptr ? XAR_COUNT(&zs_get_state()->servlist) : 0;
}

void clear_list() {
  SetupState* state = zs_get_state();
  if (state->servlist != nullptr) XAR_RESIZE(&state->servlist, 0);
}

void append_row(const char* name, int port) {
  ServerListRow row = {};  // zero-filled: rows are compared as bytes
  zs_copy_text(row.name, ZS_PATH_SIZE, name);
  row.port = port;
  xar_alloc_or_append(&zs_get_state()->servlist, 1, sizeof row, 8, &row);
}

// ---- server menu ----

// Menus answer with the item numbers as their keys (and their defaults).
void number_keys(TxtMenu* menu) {
  // Call this once, after the last item is added: three items get the keys "1", "2" and "3". The
  // readers of the result subtract 1 to get back to an index.
  const int32_t n = menu->items != nullptr ? XAR_COUNT(&menu->items) : 0;
  for (int32_t i = 0; i < n; i++) {
    ZsWideLine key = {};
    char digits[16];
    snprintf(digits, sizeof digits, "%d", i + 1);
    strtows(key, digits);
    xar_alloc_or_append(&menu->keys, 1, sizeof key, 8, key);
  }
}

// Queues the steps of an accepted pass and the menu after them.
void queue_pass() {
  // The order of the calls is the order of the steps. A server pass queues types 13, 2 and 0, a
  // client pass 2, 15 and 0, where 0 brings the menu back.
  SetupAction* a = zs_dlg_current_action();
  if (a != nullptr) {
    if (s_server) {
      add_dialog_type(&a->dialogs, 13, 1);
      add_dialog_type(&a->dialogs, 2, 1);
    }
    if (s_client) {
      add_dialog_type(&a->dialogs, 2, 1);
      add_dialog_type(&a->dialogs, 15, 1);
    }
    if (s_server || s_client) add_dialog_type(&a->dialogs, 0, 1);
  }
  // Not fresh means that the menu is queued again. A pass with nothing chosen ends the round, and
  // the next menu starts with its presets.
  s_fresh = s_server || s_client ? 0 : 1;
  process_dialogs();
}

void menu_ok_cb(void*, intptr_t, uifCallbackInfo*) {
  s_server = uif_toggle_get_state(kMenu, "server") == 1 ? 1 : 0;
  s_client = uif_toggle_get_state(kMenu, "client") == 1 ? 1 : 0;
  int message = 0;
  // A refused choice returns without process_dialogs, so the step does not advance and the toggles
  // are read again at the next OK.
  if (!zs_servmenu_accept(s_server, s_client, &message)) {
    zs_dlg_error_box(message);
    return;
  }
  queue_pass();
}

void txt_servmenu();

// ---- location step ----

void loc_dirs(ZsHostDirs* dirs) { zs_host_etc_dir(dirs, zs_dlg_current_loadpoint()); }

// Directory and file name are joined with no separator between them, so the directory must bring
// its own at the end.
void store_list_path(const char* dir) {
  char path[2 * ZS_PATH_SIZE];
  snprintf(path, sizeof path, "%s%s", dir, zs_get_servlist_file());
  zs_copy_text(zs_get_state()->servlist_file, ZS_PATH_SIZE, path);
}

void loc_ok_cb(void*, intptr_t, uifCallbackInfo*) {
  ZsHostDirs dirs;
  loc_dirs(&dirs);
  // Only an explicit "sys" picks the second place; no selection at all falls back to the load
  // point's.
  const char* chosen = uif_radio_get_selected(kLoc, "sublay");
  store_list_path(chosen != nullptr && strcmp(chosen, "sys") == 0 ? dirs.place[1] : dirs.place[0]);
  process_dialogs();
}

// A known list file: 1 when its mode could be changed (it is kept).
int known_file_writable() {
  // Tests by changing the mode and then leaves the file read-only at 0555, whatever mode it had
  // before. The path must not be empty; both callers check that first.
  const char* path = zs_get_state()->servlist_file;
  if (!zs_chmod(path, 0755)) return 0;
  zs_chmod(path, 0555);
  return 1;
}

// ---- editor ----

void reset_entry() {
  zs_dlg_put_text(kEdit, "port", kDefaultPort);
  zs_dlg_put_text(kEdit, "name", "");
}

void fill_table() {
  // The dialog may be an existing one that was only raised, so rows from an earlier visit are
  // removed before the list is put in.
  const int32_t rows = uif_table_get_num_rows(kEdit, kTable);
  if (rows > 0) uif_table_delete_rows(kEdit, kTable, 0, rows);
  const int32_t n = list_count();
  if (n == 0) return;
  // Cells are laid out row by row, name then port: two servers give four texts in the order name,
  // port, name, port.
  std::vector<std::u16string> texts;
  for (int32_t i = 0; i < n; i++) {
    const ServerListRow& r = zs_get_state()->servlist[i];
    char port[16];
    snprintf(port, sizeof port, "%d", r.port);
    for (const char* cell : {static_cast<const char*>(r.name), static_cast<const char*>(port)}) {
      ZelWchar wide[ZS_PATH_SIZE + 1];
      strtows(wide, cell);
      texts.emplace_back(wide);
    }
  }
  // Pointers are taken only after the last text is stored. A growing vector moves its strings, and
  // a short string keeps its characters inside the object, so earlier pointers would dangle.
  std::vector<ZelWchar*> pointers;
  for (auto& t : texts) pointers.push_back(t.data());
  uif_table_append_rows(kEdit, kTable, n, pointers.data(), nullptr, 0);
}

// A cell that cannot be read comes back as an empty text, which atoi in edit_ok_cb turns into port
// 0.
std::string table_text(int32_t row, int32_t column) {
  ZelWchar* cell = nullptr;
  if (uif_table_query_value(kEdit, kTable, row, column, &cell) != 0 || cell == nullptr) return "";
  char out[ZS_PATH_SIZE];
  zs_strip_newline(cell, out);
  return out;
}

// The selected cells' rows (each once), in selection order.
std::vector<int32_t> selected_rows(int32_t* cells_out) {
  // Rows and cells are counted apart: with both cells of row 3 selected the result holds just 3,
  // while the cell count is 2. select_cb needs both numbers to tell a whole row from a scattered
  // selection.
  uifCellIndex* cells = nullptr;
  const int32_t count = uif_table_get_selected_cells(kEdit, kTable, &cells);
  std::vector<int32_t> rows;
  for (int32_t k = 0; cells != nullptr && k < count; k++) {
    if (std::find(rows.begin(), rows.end(), cells[k].row) == rows.end()) rows.push_back(cells[k].row);
  }
  if (cells_out != nullptr) *cells_out = cells != nullptr && count > 0 ? count : 0;
  return rows;
}

void select_cb(void*, intptr_t, uifCallbackInfo*) {
  int32_t cells = 0;
  const std::vector<int32_t> rows = selected_rows(&cells);
  // One cell, or one whole row: the row goes into the entry fields.
  if (rows.size() != 1 || (cells != 1 && cells != uif_table_get_num_columns(kEdit, kTable))) return;
  zs_dlg_put_text(kEdit, "name", table_text(rows[0], 0).c_str());
  zs_dlg_put_text(kEdit, "port", table_text(rows[0], 1).c_str());
}

// Add (client value 0) or replace the selected row (1).
void add_cb(void*, intptr_t replace, uifCallbackInfo*) {
  // All checks come before the first change to the table, so a refused entry leaves both the table
  // and the entry fields as they were.
  std::vector<int32_t> rows;
  if (replace) {
    int32_t cells = 0;
    rows = selected_rows(&cells);
    if (rows.empty()) return zs_dlg_error_box(kMsgEditNone);
    if (rows.size() > 1) return zs_dlg_error_box(kMsgEditMany);
  }
  char name[ZS_PATH_SIZE];
  // A field that cannot be read whole is reported as too long, so a cut name is not stored.
  const bool whole = zs_dlg_read_field(kEdit, "name", name) != 0;
  // The file separates name and port by a blank, so a name is one word.
  const int name_error = whole ? zs_servlist_name_error(name) : kMsgNameLong;
  if (name_error != 0) return zs_dlg_error_box(name_error);
  int found = -1;
  // When replacing, a hit on the selected row itself is allowed; otherwise the port could not be
  // changed while the name stays. The check above for an empty selection makes rows[0] valid here.
  if (zs_table_findrow(kEdit, kTable, name, 0, &found) && (!replace || found != rows[0])) {
    return zs_dlg_error_box(kMsgNameTaken);
  }
  int port = 0;
  // Both message numbers are handed to the reader of the field, so a refused port needs nothing
  // more than a return.
  if (!zs_get_intfield(&port, 0, kEdit, "port", kMsgPortEmpty, kMsgPortBad)) return;
  char port_text[16];
  // The number is printed back from the parsed value, so the table holds plain digits that
  // edit_ok_cb can read again.
  snprintf(port_text, sizeof port_text, "%d", port);
  ZelWchar cells[2][ZS_PATH_SIZE + 1];
  strtows(cells[0], name);
  strtows(cells[1], port_text);
  ZelWchar* texts[2] = {cells[0], cells[1]};
  if (replace) {
    // Deleting and inserting at the same index keeps the server's place in the list.
    uif_table_delete_rows(kEdit, kTable, rows[0], 1);
    uif_table_insert_rows(kEdit, kTable, rows[0], 1, texts, nullptr, 0);
  } else {
    uif_table_append_rows(kEdit, kTable, 1, texts, nullptr, 0);
  }
  reset_entry();
}

void del_cb(void*, intptr_t, uifCallbackInfo*) {
  // Only the table loses rows here; the list in the state follows when OK rebuilds it.
  reset_entry();
  zs_confirm_delrows(kEdit, kTable, kMsgDelNone);
}

void edit_ok_cb(void*, intptr_t, uifCallbackInfo*) {
  // The list is replaced before it is checked. After a refusal the step does not advance, and the
  // next OK builds the list again from the table.
  clear_list();
  const int32_t rows = uif_table_get_num_rows(kEdit, kTable);
  for (int32_t r = 0; r < rows; r++) {
    append_row(table_text(r, 0).c_str(), atoi(table_text(r, 1).c_str()));
  }
  int message = 0;
  if (!zs_check_servlist(zs_get_state()->server.port, zs_get_state()->servlist, &message)) {
    zs_dlg_error_box(message);
    return;
  }
  process_dialogs();
}

// ---- console pages ----

void txt_loc() {
  SetupState* state = zs_get_state();
  // A list file that is already known is not asked for again: the page reports it and goes on, or
  // goes home when its mode cannot be changed.
  if (state->servlist_file[0] != '\0') {
    const int ok = known_file_writable();
    ZelWchar text[ZS_PATH_SIZE];
    zs_msgtext(text, ok ? kMsgListKept : kMsgListLocked, state->servlist_file);
    zs_txt_pause(0, text);
    if (ok) {
      process_dialogs();
    } else {
      zs_dlg_go_home();
    }
    return;
  }
  ZsHostDirs dirs;
  loc_dirs(&dirs);
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, kTxtLocTitle);
  zs_txt_title(text, 1, 1);
  TxtMenu menu = {};
  ZelWchar title[ZS_PATH_SIZE];
  zs_msgtext(title, kTxtLocMenu);
  menu.title = title;
  auto add_item = [&](int number, const char* dir) {
    ZelWchar label[ZS_PATH_SIZE], item[ZS_PATH_SIZE];
    zs_msgtext(label, number);
    zel_wsprintf(item, "%ws  %s", label, dir);
    xar_alloc_or_append(&menu.items, 1, sizeof(ZsWideLine), 8, item);
  };
  add_item(kTxtLocLp, dirs.place[0]);
  // The second item exists only with the needed rights and a system directory, so without them the
  // menu has no item "2".
  if (zs_check_priv() && dirs.place[1][0] != '\0') add_item(kTxtLocSys, dirs.place[1]);
  ZsWideLine one = {u'1', 0};
  xar_alloc_or_append(&menu.defaults, 1, sizeof(ZsWideLine), 8, one);
  number_keys(&menu);
  zs_txt_menu(&menu);
  // The answer is evaluated before the arrays are freed, as it points into them. No answer means
  // the load point.
  const bool sys = menu.result != nullptr && XAR_COUNT(&menu.result) > 0 && strcmp(menu.result[0], "2") == 0;
  for (void* list : {static_cast<void*>(menu.items), static_cast<void*>(menu.keys),
                     static_cast<void*>(menu.defaults), static_cast<void*>(menu.result)}) {
    if (list != nullptr) XAR_FREE(&list);
  }
  // The path must be stored before the navigation, whose first choice goes straight on to the next
  // step.
  store_list_path(sys ? dirs.place[1] : dirs.place[0]);
  zs_txt_navigate([] { process_dialogs(); },
                  [] {
                    // Without this clearing the repeated page would find the path just stored and
                    // take the branch for a known file instead of asking again.
                    zs_get_state()->servlist_file[0] = '\0';
                    txt_loc();
                  },
                  zs_dlg_confirm_home, kLoc, 0);
}

void txt_list_servers() {
  ZelWchar a[ZS_PATH_SIZE], b[ZS_PATH_SIZE];
  zs_msgtext(a, kTxtEditName);
  zs_msgtext(b, kTxtEditPort);
  zel_printf("%-25ws %-15ws\n", a, b);
  for (int32_t i = 0; i < list_count(); i++) {
    const ServerListRow& r = zs_get_state()->servlist[i];
    char port[16];
    snprintf(port, sizeof port, "%d", r.port);
    strtows(a, r.name);
    strtows(b, port);
    zel_printf("%-25ws %-15ws\n", a, b);
  }
}

// Asks for a server row; `row` is the row edited, or -1 for a new one.
void txt_ask_server(int32_t row) {
  ZelWchar prompt[ZS_PATH_SIZE];
  zs_msgtext(prompt, kTxtEditName);
  char name[ZS_PATH_SIZE];
  // Points into the list and is last used for the port default, before anything could append to
  // the list and move it.
  const ServerListRow* old = row >= 0 ? &zs_get_state()->servlist[row] : nullptr;
  for (;;) {
    zs_txt_getstr(prompt, 0, old != nullptr ? old->name : "", name);
    // Asks until the name is acceptable and unique. The edited row is left out of the comparison
    // so that it can keep its own name.
    int message = zs_servlist_name_error(name);
    for (int32_t i = 0; message == 0 && i < list_count(); i++) {
      if (i != row && strcmp(zs_get_state()->servlist[i].name, name) == 0) message = kMsgNameTaken;
    }
    if (message == 0) break;
    zs_txt_message(0, message, 1);
  }
  char port_default[16];
  snprintf(port_default, sizeof port_default, "%d", old != nullptr ? old->port : ZS_PDM_DEFAULT_PORT);
  int port = ZS_PDM_DEFAULT_PORT;
  zs_txt_getint(kTxtEditPort, 0, 1, port_default, &port);
  if (row >= 0) {
    ServerListRow& r = zs_get_state()->servlist[row];
    // Rows are compared as bytes, so the rest of a longer old name must not stay behind the new
    // one: "server10" changed to "srv" would otherwise leave old characters after the terminator.
    memset(r.name, 0, sizeof r.name);
    zs_copy_text(r.name, ZS_PATH_SIZE, name);
    r.port = port;
  } else {
    append_row(name, port);
  }
}

void txt_delete_servers() {
  TxtMenu menu = {};
  for (int32_t i = 0; i < list_count(); i++) {
    ZsWideLine item = {};
    strtows(item, zs_get_state()->servlist[i].name);
    xar_alloc_or_append(&menu.items, 1, sizeof item, 8, item);
  }
  menu.allow_many = 1;
  number_keys(&menu);
  // An empty list shows no menu; nothing is chosen then, and the function returns before the
  // confirmation.
  if (menu.items != nullptr) zs_txt_menu(&menu);
  std::vector<int> chosen;
  for (int32_t i = 0; menu.result != nullptr && i < XAR_COUNT(&menu.result); i++) {
    chosen.push_back(atoi(menu.result[i]) - 1);
  }
  for (void* list :
       {static_cast<void*>(menu.items), static_cast<void*>(menu.keys), static_cast<void*>(menu.result)}) {
    if (list != nullptr) XAR_FREE(&list);
  }
  if (chosen.empty() || !zs_txt_confirm_del()) return;
  // Removing from the highest index down keeps the remaining indexes valid. For rows 0 and 2,
  // removing 0 first would shift the list, and index 2 would then hit the former row 3.
  std::sort(chosen.begin(), chosen.end(), [](int a, int b) { return a > b; });
  // Sorting has put repeated answers side by side, so this drops them; a repeated index would
  // otherwise remove a second row.
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  for (int i : chosen) {
    if (i >= 0 && i < list_count()) xar_remove(&zs_get_state()->servlist, i, 1);
  }
}

int32_t txt_choose_row() {
  TxtMenu menu = {};
  for (int32_t i = 0; i < list_count(); i++) {
    ZsWideLine item = {};
    strtows(item, zs_get_state()->servlist[i].name);
    xar_alloc_or_append(&menu.items, 1, sizeof item, 8, item);
  }
  if (menu.items == nullptr) return -1;
  number_keys(&menu);
  zs_txt_menu(&menu);
  // Key "1" is row 0. An answer that is no number becomes -1 through atoi, and the final range
  // check turns other invalid answers into -1 as well, which the caller takes as nothing chosen.
  int32_t row = menu.result != nullptr && XAR_COUNT(&menu.result) > 0 ? atoi(menu.result[0]) - 1 : -1;
  for (void* list :
       {static_cast<void*>(menu.items), static_cast<void*>(menu.keys), static_cast<void*>(menu.result)}) {
    if (list != nullptr) XAR_FREE(&list);
  }
  return row >= 0 && row < list_count() ? row : -1;
}

void txt_sledit() {
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, kTxtEditTitle);
  zs_txt_title(text, 1, 1);
  ZelWchar title[ZS_PATH_SIZE];
  zs_msgtext(title, kTxtEditMenu);
  for (;;) {
    int choice = 0;
    zs_txt_listmenu(title, 0, 1, &choice);
    // Adding, deleting and editing change the state's list at once. Only the default branch, which
    // also takes kListDone, can leave the loop, and only when the whole list passes the check;
    // otherwise the message is shown and the menu returns.
    switch (zs_txt_listcode(choice)) {
      case kListShow:
        txt_list_servers();
        break;
      case kListAdd:
        txt_ask_server(-1);
        break;
      case kListDelete:
        txt_delete_servers();
        break;
      case kListEdit: {
        const int32_t row = txt_choose_row();
        if (row >= 0) txt_ask_server(row);
        break;
      }
      default: {
        int message = 0;
        if (zs_check_servlist(zs_get_state()->server.port, zs_get_state()->servlist, &message)) {
          process_dialogs();
          return;
        }
        zs_txt_message(1, message, 1);
      }
    }
  }
}

void txt_servmenu() {
  ZelWchar text[ZS_PATH_SIZE];
  if (!s_fresh) {
    int message = 0;
    // Asks whether an empty choice would be accepted now. That holds after a client pass or while
    // server.port is -1, and only then is the user offered to stop. Answering no queues an empty
    // pass, which makes the menu fresh again.
    if (zs_servmenu_accept(0, 0, &message)) {
      zs_msgtext(text, kTxtMenuAgain);
      if (!zs_txt_yesno(text, 0)) {
        s_server = s_client = 0;
        queue_pass();
        return;
      }
    }
  }
  zs_msgtext(text, kTxtMenuTitle);
  zs_txt_title(text, 1, 1);
  const bool admin = zs_check_priv() != 0;
  for (;;) {
    TxtMenu menu = {};
    ZelWchar title[ZS_PATH_SIZE];
    zs_msgtext(title, kTxtMenuItems);
    menu.title = title;
    menu.allow_many = 1;
    // Holds the meaning of each item by position, because the numbers shift: with rights "1" is
    // the server and "2" the client, without them "1" is the client.
    std::vector<const char*> keys;
    auto add = [&](int number, const char* key) {
      ZsWideLine item = {};
      zs_msgtext(item, number);
      xar_alloc_or_append(&menu.items, 1, sizeof item, 8, item);
      keys.push_back(key);
    };
    if (admin) add(kTxtMenuServer, "server");
    add(kTxtMenuClient, "client");
    const char* preset = nullptr;
    // Presets apply to a fresh menu only: the client without rights, or the server with rights
    // while no server port is set.
    if (s_fresh && !admin) preset = "client";
    if (s_fresh && admin && zs_get_state()->server.port == -1) preset = "server";
    for (size_t i = 0; preset != nullptr && i < keys.size(); i++) {
      if (strcmp(keys[i], preset) == 0) {
        // A single digit is enough, since the menu has at most two items.
        ZsWideLine d = {static_cast<ZelWchar>(u'1' + i), 0};
        xar_alloc_or_append(&menu.defaults, 1, sizeof d, 8, d);
      }
    }
    number_keys(&menu);
    zs_txt_menu(&menu);
    // Cleared in each round, so that a choice refused before does not carry over into the next
    // answer.
    s_server = s_client = 0;
    for (int32_t i = 0; menu.result != nullptr && i < XAR_COUNT(&menu.result); i++) {
      const int k = atoi(menu.result[i]) - 1;
      if (k < 0 || k >= static_cast<int>(keys.size())) continue;
      (strcmp(keys[k], "server") == 0 ? s_server : s_client) = 1;
    }
    for (void* list : {static_cast<void*>(menu.items), static_cast<void*>(menu.keys),
                       static_cast<void*>(menu.defaults), static_cast<void*>(menu.result)}) {
      if (list != nullptr) XAR_FREE(&list);
    }
    // The PDM product's server part is never chosen here.
    if (product_is("zelpdm")) s_server = 0;
    int message = 0;
    if (zs_servmenu_accept(s_server, s_client, &message)) break;
    zs_txt_message(1, message, 1);
  }
  queue_pass();
}

}  // namespace

// Accepts an empty choice after a pass with the client, the client alone, or any choice while
// server.port is -1. With a port set, server and client together are refused with message 704, and
// so is the server alone. The call also records the client choice for the next pass, so it is not
// a pure test.
int zs_servmenu_accept(int server, int client, int* message) {
  if (s_last_client && !server && !client) return 1;
  s_last_client = client;
  if ((client && !server) || zs_get_state()->server.port == -1) return 1;
  if (message != nullptr) *message = kMsgMenuRefused;
  return 0;
}

// Without clearing the last client choice, an empty first pass of a new run could be accepted
// because of the run before.
void zs_servmenu_reset() {
  s_fresh = 1;
  s_server = s_client = 0;
  s_last_client = 0;
}

int zs_proc_servmenu() {
  s_server = s_client = 0;
  if (!zs_is_gui()) {
    txt_servmenu();
    return 1;
  }
  zs_create_or_raise_dialog(kMenu, kMenu);
  uif_set_callback(kMenu, "ok", menu_ok_cb, nullptr, 0, nullptr, 0);
  uif_set_callback(kMenu, "cancel", zs_dlg_confirm_home_cb, nullptr, 0, nullptr, 0);
  zs_dlg_no_help(kMenu);
  if (!s_fresh) {
    uif_toggle_set_state(kMenu, "server", 0);
    uif_toggle_set_state(kMenu, "client", 0);
  } else if (zs_check_priv()) {
    uif_toggle_set_state(kMenu, "server", zs_get_state()->server.port == -1 ? 1 : 0);
  } else {
    uif_toggle_set_state(kMenu, "client", 1);
    uif_set_active(kMenu, "server", 0);
  }
  // Stands after the branches above so that it overrides the server state they set.
  if (product_is("zelpdm")) {
    uif_set_active(kMenu, "server", 0);
    uif_toggle_set_state(kMenu, "server", 0);
  }
  return 1;
}

int zs_proc_slloc() {
  SetupState* state = zs_get_state();
  if (!zs_is_gui()) {
    txt_loc();
    return 1;
  }
  // For a known list file only a message box appears. Its callback goes on to the next step when
  // the mode could be changed, or home when it could not.
  if (state->servlist_file[0] != '\0') {
    ZelWchar text[ZS_PATH_SIZE];
    if (known_file_writable()) {
      zs_msgtext(text, kMsgListKept, state->servlist_file);
      return zs_msgbox(kTitleInfo, ZS_BOX_MESSAGE, text, zs_dlg_next_cb, nullptr);
    }
    zs_msgtext(text, kMsgListLocked, state->servlist_file);
    return zs_msgbox(kTitleInfo, ZS_BOX_ERROR, text, zs_dlg_go_home_cb, nullptr);
  }
  zs_create_or_raise_dialog(kLoc, kLoc);
  uif_set_callback(kLoc, "ok", loc_ok_cb, nullptr, 0, nullptr, 0);
  uif_set_callback(kLoc, "cancel", zs_dlg_confirm_home_cb, nullptr, 0, nullptr, 0);
  zs_dlg_no_help(kLoc);
  uif_toggle_set_state(kLoc, "lp", 1);
  ZsHostDirs dirs;
  loc_dirs(&dirs);
  zs_dlg_put_text(kLoc, "lptxt", dirs.place[0]);
  zs_dlg_put_text(kLoc, "systxt", dirs.place[1]);
  if (dirs.place[1][0] == '\0') uif_set_active(kLoc, "systxt", 0);
  // The system-wide place is never offered, with or without the rights.
  uif_set_active(kLoc, "sys", 0);
  uif_set_active(kLoc, "systxt", 0);
  return 1;
}

int zs_proc_sledit() {
  SetupState* state = zs_get_state();
  // Set before either page opens, because both check the list against this port. From here on the
  // port is no longer -1, so zs_servmenu_accept stops accepting a server choice.
  if (state->server.port == -1) state->server.port = ZS_PDM_DEFAULT_PORT;
  if (!zs_is_gui()) {
    txt_sledit();
    return 1;
  }
  zs_create_or_raise_dialog(kEdit, kEdit);
  uif_set_callback(kEdit, "ok", edit_ok_cb, nullptr, 0, nullptr, 0);
  uif_set_callback(kEdit, "cancel", zs_dlg_confirm_home_cb, nullptr, 0, nullptr, 0);
  zs_dlg_no_help(kEdit);
  reset_entry();
  fill_table();
  uifAttribute select{UIF_OPT_CALLBACK_REASON, UIF_REASON_SELECT, 0};
  uif_set_callback(kEdit, kTable, select_cb, nullptr, 0, &select, 1);
  uif_set_callback(kEdit, "add", add_cb, nullptr, 0, nullptr, 0);
  // Shares add_cb with the add button; the client value 1 arrives there as the replace argument.
  uif_set_callback(kEdit, "edit", add_cb, nullptr, 1, nullptr, 0);
  uif_set_callback(kEdit, "del", del_cb, nullptr, 0, nullptr, 0);
  return 1;
}
