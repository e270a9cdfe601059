// The PDM product's installation-type step, which adds the one PDM action,
// and its server and database step (port, database kind, Oracle place and
// log-in, database directories); each with its console page.
#include "setup/config/zspdmdlg.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/pfa.h"
#include "foundation/print.h"
#include "foundation/xarray.h"
#include "platform/files.h"
#include "setup/config/zscmdfile.h"
#include "setup/config/zsdlgutil.h"
#include "setup/config/zsservlist.h"
#include "setup/zsarchlang.h"
#include "setup/zsfile.h"
#include "setup/zsfirst.h"
#include "setup/zsmain.h"
#include "setup/zsmsgbox.h"
#include "setup/zsperm.h"
#include "setup/zsqueue.h"
#include "setup/zstxt.h"
#include "setup/zswizhooks.h"
#include "uif/uifsrc/uifapi2.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifvalue.h"
#include "uif/widgets/uiftableapi.h"

namespace {

// Runs two setup steps, each as a window form when there is a display and as console questions
// otherwise, with both routes writing their answers to the shared setup state. The type step
// reduces the install type and the chosen parts to a role, and finishing it turns that role into
// one queued action. The configuration step fills its form from the state, and OK copies port,
// database kind, log-in and path table back before the run moves on. Console menus number their
// items from 1, so answers are positions, not message numbers. A missing directory is parked in a
// static before the user is asked about creating it.
constexpr const char* kType = "stdpdm";
constexpr const char* kCfg = "pdmscfg";
constexpr const char* kTable = "tab_dbpath";
constexpr const char* kPathField = "path_dbpath";
// Handed to the path prompt as its default and compared with the reply afterwards, so both uses
// must share this one text; taking the default ends the adding loop.
constexpr const char* kQuitAnswer = "<RETURN> to quit";

enum {
  kTitleWarning = 165,
  kMsgPortEmpty = 371,
  kMsgPortBad = 372,
  kMsgSidEmpty = 378,
  kMsgSidBlank = 379,
  kMsgHostEmpty = 380,
  kMsgHostBlank = 381,
  kMsgMkdirFailed = 402,
  kMsgEditNone = 721,
  kMsgEditMany = 722,
  kMsgNoRole = 1500,
  kMsgPathEmpty = 1501,
  kMsgPathListed = 1502,
  kMsgPathBlank = 1503,
  kMsgDelNone = 1504,
  kMsgNoPaths = 1505,
  kMsgPathMissing = 1506,
  kMsgPathNotFull = 1507,
  kMsgTextLong = 1508,
  kTxtTypeTitle = 6050,
  kTxtTypeMenu = 6051,
  kTxtFull = 6052,
  kTxtUpdate = 6053,
  kTxtPartsMenu = 6054,
  kTxtServer = 6055,
  kTxtClient = 6056,
  kTxtDemos = 6057,
  kTxtCfgTitle = 6200,
  kTxtPort = 6201,
  kTxtDbMenu = 6202,
  kTxtDefault = 6203,
  kTxtOracle = 6204,
  kTxtLocal = 6206,
  kTxtRemote = 6207,
  kTxtSid = 6208,
  kTxtHost = 6209,
  kTxtAutologin = 6210,
  kTxtPathMenu = 6211,
  kTxtPathPrompt = 6212,
};

// Nonzero until the type form has been shown once: only then are the part toggles preset, so a
// later visit leaves the user's choice alone.
int s_first_showing = 1;
// The directory waiting for a yes: the box's callback receives no path, so it is stored here
// before the question is put.
char s_pending[ZS_PATH_SIZE] = "";
// Text of the row clicked last. Edit finds the row to replace by this text, because the entry
// field may have been changed since the click.
char s_selected[ZS_PATH_SIZE] = "";

// The list menu's keys (its items are messages 10016 to 10020 in order).
enum { kListDone = 1, kListShow = 2, kListAdd = 3, kListDelete = 4, kListEdit = 5 };

// Includes the four remote controls, so switching this whole list on also wakes those; the place
// setting has to be applied again afterwards.
const char* const kOracleParts[] = {"loctxt_oraloc", "local",      "remote",     "remsid",    "remsidlab",
                                    "remhost",       "remhostlab", "text_oraal", "yes_oraal", "no_oraal"};
const char* const kRemoteParts[] = {"remsid", "remsidlab", "remhost", "remhostlab"};

bool has_blank(const char* text) { return strpbrk(text, " \t") != nullptr; }

// A group with no button on answers null, which counts as not selected.
bool selected_is(const char* dialog, const char* group, const char* button) {
  const char* on = uif_radio_get_selected(dialog, group);
  return on != nullptr && strcmp(on, button) == 0;
}

// The size is assumed, not passed: `out` must have room for ZS_PATH_SIZE characters.
void copy_name(char* out, const char* text) { zs_copy_text(out, ZS_PATH_SIZE, text); }

// ---- installation type ----

// Menus answer with the item numbers as their keys (and their defaults).
void number_keys(TxtMenu* menu) {
  // A menu without items has a null list, which must not be counted.
  const int32_t n = menu->items != nullptr ? XAR_COUNT(&menu->items) : 0;
  // Keys are positions counted from 1: three items get "1", "2" and "3", the numbers that chosen()
  // later reads back.
  for (int32_t i = 0; i < n; i++) {
    ZsWideLine key = {};
    char digits[16];
    snprintf(digits, sizeof digits, "%d", i + 1);
    strtows(key, digits);
    xar_alloc_or_append(&menu->keys, 1, sizeof key, 8, key);
  }
}

// Serves as radio callback and is also called directly with null arguments, so it must not use its
// parameters. An update greys the part toggles, since OK does not read them then.
void type_update_cb(void*, intptr_t, uifCallbackInfo*) {
  const int full = selected_is(kType, "type_sublay", "full") ? 1 : 0;
  for (const char* name : {"title_cfg", "pdmcli", "pdmserv"}) uif_set_active(kType, name, full);
  // The server part is not chosen on this form.
  uif_set_active(kType, "pdmserv", 0);
}

void type_ok_cb(void*, intptr_t, uifCallbackInfo*) {
  const char* type = uif_radio_get_selected(kType, "type_sublay");
  zs_set_insttype(type != nullptr ? type : "full");
  zs_get_state()->demos = selected_is(kType, "demo_sublay", "yes_demo") ? 1 : 0;
  // An update keeps this preset role; only a full installation reads the toggles.
  char role[ZS_PATH_SIZE] = "both";
  if (strcmp(zs_get_insttype(), "full") == 0) {
    ZelWchar message[ZS_PATH_SIZE];
    // With neither part on, the step stops here, before a role is stored or an action queued, and
    // the user can correct the form.
    if (!zs_pdm_role_from_flags(uif_toggle_get_state(kType, "pdmserv") == 1,
                                uif_toggle_get_state(kType, "pdmcli") == 1, role, message)) {
      zs_errbox(message);
      return;
    }
  }
  zs_set_pdmrole(role);
  zs_stdpdm_finish();
}

// Frees a console menu's lists.
void free_menu(TxtMenu* menu) {
  // The title is left out on purpose: it points to the caller's own buffer, while these four are
  // allocated arrays. Lists never filled are null and skipped.
  for (void** list : {reinterpret_cast<void**>(&menu->items), reinterpret_cast<void**>(&menu->keys),
                      reinterpret_cast<void**>(&menu->defaults), reinterpret_cast<void**>(&menu->result)}) {
    if (*list != nullptr) XAR_FREE(list);
  }
}
void add_item(TxtMenu* menu, int number) {
  ZsWideLine item = {};
  zs_msgtext(item, number);
  xar_alloc_or_append(&menu->items, 1, sizeof item, 8, item);
}
void add_default(TxtMenu* menu, int key) {
  // Builds a single digit, so the key must lie between 1 and 9: key 2 becomes the text "2".
  ZsWideLine d = {static_cast<ZelWchar>(u'0' + key), 0};
  xar_alloc_or_append(&menu->defaults, 1, sizeof d, 8, d);
}
// The chosen item numbers (from 1).
std::vector<int> chosen(const TxtMenu* menu) {
  std::vector<int> out;
  // No answer leaves the result list null, which gives an empty vector; callers must test for that
  // before reading the first element.
  for (int32_t i = 0; menu->result != nullptr && i < XAR_COUNT(&menu->result); i++) {
    out.push_back(atoi(menu->result[i]));
  }
  return out;
}
// A menu of the items; the answer's item numbers.
std::vector<int> ask_menu(int title_number, std::initializer_list<int> items, std::vector<int> defaults,
                          int allow_many) {
  TxtMenu menu = {};
  ZelWchar title[ZS_PATH_SIZE];
  zs_msgtext(title, title_number);
  menu.title = title;
  menu.allow_many = allow_many;
  for (int number : items) add_item(&menu, number);
  for (int d : defaults) add_default(&menu, d);
  // Must follow the adding of items, because it makes one key for each item already in the list.
  number_keys(&menu);
  zs_txt_menu(&menu);
  // The answers are copied out as integers before the menu's lists are freed.
  std::vector<int> out = chosen(&menu);
  free_menu(&menu);
  return out;
}
bool ask_yesno(int number, int default_answer) {
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, number);
  return zs_txt_yesno(text, default_answer) != 0;
}

void txt_stdpdm() {
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, kTxtTypeTitle);
  zs_txt_title(text, 1, 1);
  const bool update_now = strcmp(zs_get_insttype(), "update") == 0;
  std::vector<int> type = ask_menu(kTxtTypeMenu, {kTxtFull, kTxtUpdate}, {update_now ? 2 : 1}, 0);
  // An empty answer counts as a full installation; the emptiness test also guards the read of the
  // first element.
  const bool update = !type.empty() && type[0] == 2;
  zs_set_insttype(update ? "update" : "full");
  zs_get_state()->demos = ask_yesno(kTxtDemos, zs_get_state()->demos ? 1 : 0) ? 1 : 0;
  if (update) {
    zs_set_pdmrole("both");
  } else {
    // Asks again until a part is chosen, with the client as default. Answers 1 and 2 together give
    // "both", 1 alone gives "pdmserv", and none prints the message and repeats.
    for (;;) {
      std::vector<int> parts = ask_menu(kTxtPartsMenu, {kTxtServer, kTxtClient}, {2}, 1);
      const int server = std::count(parts.begin(), parts.end(), 1) > 0;
      const int client = std::count(parts.begin(), parts.end(), 2) > 0;
      char role[ZS_PATH_SIZE];
      ZelWchar message[ZS_PATH_SIZE];
      if (zs_pdm_role_from_flags(server, client, role, message)) {
        zs_set_pdmrole(role);
        break;
      }
      zel_printf("\n%ws\n", message);
    }
  }
  // The action is queued by the lambda handed over here, not by the page itself, so all answers
  // are already in the state when it runs.
  zs_txt_navigate([] { zs_stdpdm_finish(); }, txt_stdpdm, zs_dlg_confirm_home, kType, 0);
}

// ---- server and database ----

void location_update() {
  // Anything but "local" counts as remote, including a group with no button on.
  const bool remote = !selected_is(kCfg, "oraloc_sublay", "local");
  // Turning remote on loads both fields from the stored state, not from what the form last showed.
  if (remote) {
    zs_dlg_put_text(kCfg, "remsid", zs_get_state()->db.sid);
    zs_dlg_put_text(kCfg, "remhost", zs_get_state()->db.host);
  }
  for (const char* name : kRemoteParts) uif_set_active(kCfg, name, remote ? 1 : 0);
}
void location_cb(void*, intptr_t, uifCallbackInfo*) { location_update(); }

// The order matters: the whole Oracle group is switched first, then the place setting greys the
// remote fields again if "local" is on. The OK handler reads these active states as answers, so
// they must be right.
void dbtype_update() {
  const bool oracle = !selected_is(kCfg, "dbtype_sublay", "default");
  for (const char* name : kOracleParts) uif_set_active(kCfg, name, oracle ? 1 : 0);
  if (oracle) location_update();
}
void dbtype_cb(void*, intptr_t, uifCallbackInfo*) { dbtype_update(); }

void fill_paths() {
  const int32_t rows = uif_table_get_num_rows(kCfg, kTable);
  // Old rows go first; otherwise reopening the dialog would list each path twice.
  if (rows > 0) uif_table_delete_rows(kCfg, kTable, 0, rows);
  ZsName* paths = zs_get_state()->db.paths;
  const int32_t n = paths != nullptr ? XAR_COUNT(&zs_get_state()->db.paths) : 0;
  std::vector<std::u16string> texts;
  for (int32_t i = 0; i < n; i++) {
    ZelWchar wide[ZS_PATH_SIZE + 1];
    strtows(wide, paths[i]);
    texts.emplace_back(wide);
  }
  if (texts.empty()) return;
  std::vector<ZelWchar*> pointers;
  // Pointers are taken only once the vector has stopped growing, since growth can move the strings
  // and leave earlier pointers dangling.
  for (auto& t : texts) pointers.push_back(t.data());
  uif_table_append_rows(kCfg, kTable, n, pointers.data(), nullptr, 0);
}

std::string row_text(int32_t row) {
  ZelWchar* cell = nullptr;
  // A cell that cannot be read comes back as an empty string, so callers need no null check.
  if (uif_table_query_value(kCfg, kTable, row, 0, &cell) != 0 || cell == nullptr) return "";
  char out[ZS_PATH_SIZE];
  zs_strip_newline(cell, out);
  return out;
}

int32_t selected_count() {
  uifCellIndex* cells = nullptr;
  const int32_t count = uif_table_get_selected_cells(kCfg, kTable, &cells);
  // A null cell list or a negative count is reported as 0, so callers need to compare only with 0
  // and 1.
  return cells != nullptr && count > 0 ? count : 0;
}

void path_select_cb(void*, intptr_t, uifCallbackInfo*) {
  uifCellIndex* cells = nullptr;
  const int32_t count = uif_table_get_selected_cells(kCfg, kTable, &cells);
  // Only a single selected cell is taken over; with none or several, the field and the remembered
  // text keep their former values.
  if (cells == nullptr || count != 1) return;
  const std::string text = row_text(cells[0].row);
  zs_dlg_put_text(kCfg, kPathField, text.c_str());
  copy_name(s_selected, text.c_str());
}

void create_pending_cb(void*, intptr_t, uifCallbackInfo*) { zs_create_pending_dir(); }

// Add (client value 0) or replace the row selected last (1).
void path_add_cb(void*, intptr_t replace, uifCallbackInfo*) {
  // Replacing needs exactly one selected row, and this is checked before the field is read.
  if (replace) {
    const int32_t count = selected_count();
    if (count == 0) return zs_dlg_error_box(kMsgEditNone);
    if (count > 1) return zs_dlg_error_box(kMsgEditMany);
  }
  char path[ZS_PATH_SIZE];
  if (!zs_dlg_read_field(kCfg, kPathField, path)) return zs_dlg_error_box(kMsgTextLong);
  if (path[0] == '\0') return zs_dlg_error_box(kMsgPathEmpty);
  if (has_blank(path)) return zs_dlg_error_box_title(kMsgPathBlank);
  // Only adding refuses a path already listed, because an edit may keep the text of the very row
  // it replaces.
  if (!replace && zs_table_findrow(kCfg, kTable, path, 0, nullptr)) return zs_dlg_error_box(kMsgPathListed);
  if (!zs_is_full_path(path)) return zs_dlg_error_box(kMsgPathNotFull, path);
  int row = -1;
  // The old row is looked up by its remembered text and deleted, then the new one is appended, so
  // an edited path moves to the end of the table.
  if (replace && zs_table_findrow(kCfg, kTable, s_selected, 0, &row)) {
    uif_table_delete_rows(kCfg, kTable, row, 1);
  }
  ZelWchar wide[ZS_PATH_SIZE + 1];
  strtows(wide, path);
  ZelWchar* texts[1] = {wide};
  uif_table_append_rows(kCfg, kTable, 1, texts, nullptr, 0);
  zs_dlg_put_text(kCfg, kPathField, "");
  // The path is already in the table at this point; a missing directory only leads to an offer to
  // create it, and declining keeps the row.
  if (zs_access(path, 0)) return;
  zs_set_pending_dir(path);
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, kMsgPathMissing, path);
  zs_msgbox(kTitleWarning, ZS_BOX_WARNING, text, create_pending_cb, zs_noop_cb);
}

void path_del_cb(void*, intptr_t, uifCallbackInfo*) { zs_confirm_delrows(kCfg, kTable, kMsgDelNone); }

// A sensitive field that must be one word: 0 after its error box.
int read_word(const char* name, int empty_msg, int blank_msg, char* out) {
  // A greyed field reads as empty and valid, so choosing "local" or the default database clears
  // the stored SID and host instead of demanding them.
  if (!uif_is_active(kCfg, name)) {
    out[0] = '\0';
    return 1;
  }
  char text[ZS_PATH_SIZE];
  // The comma expression shows the box and then yields 0, as the box function has no result to
  // return.
  if (!zs_dlg_read_field(kCfg, name, text)) return zs_dlg_error_box(kMsgTextLong), 0;
  if (text[0] == '\0') return zs_dlg_error_box_title(empty_msg), 0;
  if (has_blank(text)) return zs_dlg_error_box_title(blank_msg), 0;
  copy_name(out, text);
  return 1;
}

void cfg_ok_cb(void*, intptr_t, uifCallbackInfo*) {
  SetupState* state = zs_get_state();
  int port = 0;
  // A port that is refused ends the handler before the state is changed.
  if (!zs_get_intfield(&port, 0, kCfg, "port", kMsgPortEmpty, kMsgPortBad)) return;
  state->server.port = port;
  // The database kind is taken from whether this label is active, which dbtype_update() set from
  // the radio buttons.
  state->db.oracle = uif_is_active(kCfg, "loctxt_oraloc") ? 1 : 0;
  if (!read_word("remsid", kMsgSidEmpty, kMsgSidBlank, state->db.sid)) return;
  if (!read_word("remhost", kMsgHostEmpty, kMsgHostBlank, state->db.host)) return;
  // The condition groups before the question mark: auto-login is 1 only if the Oracle controls are
  // active and "yes" is on, else 0.
  state->db.autologin =
      uif_is_active(kCfg, "text_oraal") && selected_is(kCfg, "oraal_sublay", "yes_oraal") ? 1 : 0;
  // The list is emptied and refilled in table order; without this, pressing OK a second time would
  // append the same paths again.
  if (state->db.paths != nullptr) XAR_RESIZE(&state->db.paths, 0);
  const int32_t rows = uif_table_get_num_rows(kCfg, kTable);
  for (int32_t r = 0; r < rows; r++) {
    ZsName cell = {};
    copy_name(cell, row_text(r).c_str());
    xar_alloc_or_append(&state->db.paths, 1, sizeof cell, 8, cell);
  }
  // With at least one path the run goes on at once. An empty table first needs the user's consent
  // in the warning box below, whose first callback continues.
  if (rows > 0) {
    process_dialogs();
    return;
  }
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, kMsgNoPaths);
  zs_msgbox(kTitleWarning, ZS_BOX_WARNING, text, zs_dlg_next_cb, zs_noop_cb);
}

int path_count() {
  // The pointer is fetched from the state at each call, because appending may move the array.
  ZsName* paths = zs_get_state()->db.paths;
  return paths != nullptr ? XAR_COUNT(&zs_get_state()->db.paths) : 0;
}

bool path_listed(const char* path) {
  for (int i = 0; i < path_count(); i++) {
    // The comparison is exact, so paths that differ only in case or in a trailing slash count as
    // different.
    if (strcmp(zs_get_state()->db.paths[i], path) == 0) return true;
  }
  return false;
}

void txt_paths() {
  ZelWchar title[ZS_PATH_SIZE];
  zs_msgtext(title, kTxtPathMenu);
  for (;;) {
    int choice = 0;
    zs_txt_listmenu(title, 0, 0, &choice);
    const int key = zs_txt_listcode(choice);
    if (key == kListShow) {
      for (int i = 0; i < path_count(); i++) zel_printf("%s\n", zs_get_state()->db.paths[i]);
    } else if (key == kListAdd) {
      ZelWchar prompt[ZS_PATH_SIZE];
      zs_msgtext(prompt, kTxtPathPrompt);
      // Keeps asking for further paths until the quit text comes back, then returns to the list
      // menu.
      for (;;) {
        char path[ZS_PATH_SIZE] = "";
        zs_txt_getstr(prompt, 0, kQuitAnswer, path);
        if (strcmp(path, kQuitAnswer) == 0) break;
        ZelWchar text[ZS_PATH_SIZE];
        if (path_listed(path)) {
          zs_msgtext(text, kMsgPathListed);
        } else if (!zs_is_full_path(path)) {
          zs_msgtext(text, kMsgPathNotFull, path);
        } else {
          ZsName cell = {};
          copy_name(cell, path);
          xar_alloc_or_append(&zs_get_state()->db.paths, 1, sizeof cell, 8, cell);
          if (!zs_access(path, 0)) {
            zs_msgtext(text, kMsgPathMissing, path);
            if (zs_txt_yesno(text, 1)) {
              zs_set_pending_dir(path);
              zs_create_pending_dir();
            }
          }
          // Jumps past the print below, which is meant only for refused paths.
          continue;
        }
        zel_printf("\n%ws\n", text);
      }
    } else if (key == kListDelete) {
      // Items are added in list order, so item number n stands for the path at index n - 1.
      TxtMenu menu = {};
      for (int i = 0; i < path_count(); i++) {
        ZsWideLine item = {};
        strtows(item, zs_get_state()->db.paths[i]);
        xar_alloc_or_append(&menu.items, 1, sizeof item, 8, item);
      }
      menu.allow_many = 1;
      number_keys(&menu);
      // With no paths the menu is not shown; the result stays null, `gone` is empty, and the loop
      // returns to the list menu.
      if (menu.items != nullptr) zs_txt_menu(&menu);
      std::vector<int> gone = chosen(&menu);
      free_menu(&menu);
      if (gone.empty() || !zs_txt_confirm_del()) continue;
      // Removal runs from the highest number down, so the lower ones stay valid: for 1 and 3 of
      // three paths, index 2 goes first, then index 0.
      std::sort(gone.begin(), gone.end(), [](int a, int b) { return a > b; });
      // Sorting has put equal numbers side by side. A repeated 2 in a list of three would
      // otherwise take the third path along with the second.
      gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
      for (int n : gone) {
        if (n >= 1 && n <= path_count()) xar_remove(&zs_get_state()->db.paths, n - 1, 1);
      }
    } else {
      // Leaves at once if there are paths; an empty list must be confirmed, and the default answer
      // is no.
      if (path_count() > 0 || ask_yesno(kMsgNoPaths, 0)) return;
    }
  }
}

void txt_pdmscfg() {
  SetupState* state = zs_get_state();
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, kTxtCfgTitle);
  zs_txt_title(text, 1, 1);
  char port_text[16];
  snprintf(port_text, sizeof port_text, "%d", state->server.port);
  int port = state->server.port;
  zs_txt_getint(kTxtPort, 0, 0, port_text, &port);
  state->server.port = port;
  std::vector<int> kind = ask_menu(kTxtDbMenu, {kTxtDefault, kTxtOracle}, {state->db.oracle ? 2 : 1}, 0);
  // No answer selects the default database.
  state->db.oracle = !kind.empty() && kind[0] == 2 ? 1 : 0;
  if (!state->db.oracle) {
    // Clears the Oracle values so that none from an earlier registration or visit remain in the
    // state with the default database.
    state->db.host[0] = state->db.sid[0] = '\0';
    state->db.autologin = 0;
  } else {
    std::vector<int> place =
        ask_menu(kTxtDbMenu, {kTxtLocal, kTxtRemote}, {state->db.sid[0] != '\0' ? 2 : 1}, 0);
    if (!place.empty() && place[0] == 2) {
      ZelWchar prompt[ZS_PATH_SIZE];
      char answer[ZS_PATH_SIZE];
      zs_msgtext(prompt, kTxtSid);
      // The reply goes to a separate buffer because the stored SID is itself the default passed in
      // the same call.
      zs_txt_getstr(prompt, 0, state->db.sid, answer);
      copy_name(state->db.sid, answer);
      zs_msgtext(prompt, kTxtHost);
      zs_txt_getstr(prompt, 0, state->db.host, answer);
      copy_name(state->db.host, answer);
    } else {
      state->db.host[0] = state->db.sid[0] = '\0';
    }
    state->db.autologin = ask_yesno(kTxtAutologin, state->db.autologin ? 1 : 0) ? 1 : 0;
  }
  txt_paths();
  zs_txt_navigate([] { process_dialogs(); }, txt_pdmscfg, zs_dlg_confirm_home, kCfg, 0);
}

}  // namespace

int zs_pdm_role_from_flags(int server, int client, char* role, char16_t* message) {
  if (server || client) {
    // `role` is written only on success: server alone gives "pdmserv", client alone "pdmcli".
    copy_name(role, server && client ? "both" : (server ? "pdmserv" : "pdmcli"));
    return 1;
  }
  if (message != nullptr) zs_msgtext(message, kMsgNoRole);
  return 0;
}

int zs_is_full_path(const char* path) {
  if (path == nullptr || path[0] == '\0') return 0;
  // The drive form needs just a letter and a colon, so "C:data" passes too. The cast is needed
  // because isalpha() is undefined for negative character values.
  if (isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') return 1;
  // One leading slash of either kind is enough.
  return path[0] == '\\' || path[0] == '/' ? 1 : 0;
}

void zs_set_pending_dir(const char* path) { copy_name(s_pending, path != nullptr ? path : ""); }

int zs_create_pending_dir() {
  // An empty pending path is treated like a failed creation and ends in the error message.
  if (s_pending[0] != '\0' && zs_make_dir(s_pending)) {
    // The tree walk enters the directories it opens; the setup's own
    // current directory is put back after it.
    ZelFile* saved = nullptr;
    const ZelFile* current = pfa_get_current_dir();
    if (current != nullptr && pfa_alloc_zel_file(&saved) == PFA_E_NO_ERROR &&
        pfa_copy_zel_file(current, saved) != PFA_E_NO_ERROR) {
      pfa_free_zel_file(&saved);
    }
    zs_recur_chmod(s_pending, 0755, -1, -1);
    // Restoring depends on a copy having been made; without one the walk still ran, but there is
    // nothing to go back to.
    if (saved != nullptr) {
      pfa_change_dir(saved);
      pfa_free_zel_file(&saved);
    }
    return 1;
  }
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, kMsgMkdirFailed, s_pending);
  // Reached from both the form's callback and the console page, so the error has to choose its own
  // output.
  if (zs_is_gui()) {
    zs_errbox(text);
  } else {
    zel_printf("\n%ws\n", text);
  }
  return 0;
}

void zs_stdpdm_reset() { s_first_showing = 1; }

int zs_proc_stdpdm() {
  if (!zs_is_gui()) {
    txt_stdpdm();
    return 1;
  }
  zs_create_or_raise_dialog(kType, kType);
  uif_set_callback(kType, "ok", type_ok_cb, nullptr, 0, nullptr, 0);
  uif_set_callback(kType, "cancel", zs_dlg_go_home_cb, nullptr, 0, nullptr, 0);
  zs_dlg_no_help(kType);
  // Limits the callbacks to the button being switched on, so the one going off does not run the
  // handler as well.
  uifAttribute on{UIF_OPT_CALLBACK_REASON, UIF_REASON_RADIO_ON, 0};
  uif_set_callback(kType, "full", type_update_cb, nullptr, 0, &on, 1);
  uif_set_callback(kType, "update", type_update_cb, nullptr, 0, &on, 1);
  uif_toggle_set_state(kType, strcmp(zs_get_insttype(), "update") == 0 ? "update" : "full", 1);
  if (s_first_showing) {
    s_first_showing = 0;
    uif_toggle_set_state(kType, "pdmcli", 1);
    uif_toggle_set_state(kType, "pdmserv", 0);
  }
  uif_toggle_set_state(kType, zs_get_state()->demos ? "yes_demo" : "no_demo", 1);
  // Called directly so that the toggles match the radio buttons even if setting those above ran no
  // callback.
  type_update_cb(nullptr, 0, nullptr);
  return 1;
}

int zs_stdpdm_finish() {
  const int update = strcmp(zs_get_insttype(), "update") == 0 ? 1 : 0;
  const char* role = zs_get_pdmrole();
  // Each role maps to one action: 12 for the client, 13 for the server, 45 for "both" and for any
  // other text. "both" is therefore a single action, not 12 and 13 together.
  const int type = strcmp(role, "pdmcli") == 0 ? 12 : (strcmp(role, "pdmserv") == 0 ? 13 : 45);
  zs_add_action(type, update);
  return zs_first_action_path();
}

int zs_proc_pdmscfg() {
  SetupState* state = zs_get_state();
  // -1 marks a port not yet set. The default is stored before the two routes part, so form and
  // console start from the same number.
  if (state->server.port == -1) state->server.port = ZS_PDM_DEFAULT_PORT;
  if (!zs_is_gui()) {
    txt_pdmscfg();
    return 1;
  }
  zs_create_or_raise_dialog(kCfg, kCfg);
  uif_set_callback(kCfg, "ok", cfg_ok_cb, nullptr, 0, nullptr, 0);
  uif_set_callback(kCfg, "cancel", zs_dlg_confirm_home_cb, nullptr, 0, nullptr, 0);
  zs_dlg_no_help(kCfg);
  uifAttribute on{UIF_OPT_CALLBACK_REASON, UIF_REASON_RADIO_ON, 0};
  for (const char* b : {"default", "oracle"}) uif_set_callback(kCfg, b, dbtype_cb, nullptr, 0, &on, 1);
  for (const char* b : {"local", "remote"}) uif_set_callback(kCfg, b, location_cb, nullptr, 0, &on, 1);
  uifAttribute select{UIF_OPT_CALLBACK_REASON, UIF_REASON_SELECT, 0};
  uif_set_callback(kCfg, kTable, path_select_cb, nullptr, 0, &select, 1);
  uif_set_callback(kCfg, "add_dbpath", path_add_cb, nullptr, 0, nullptr, 0);
  // Shares the add handler; the client value 1 makes it replace a row.
  uif_set_callback(kCfg, "edit_dbpath", path_add_cb, nullptr, 1, nullptr, 0);
  uif_set_callback(kCfg, "del_dbpath", path_del_cb, nullptr, 0, nullptr, 0);
  // Forgets the row from an earlier showing, so an edit cannot match it by accident.
  s_selected[0] = '\0';
  char port[16];
  snprintf(port, sizeof port, "%d", state->server.port);
  zs_dlg_put_text(kCfg, "port", port);
  uif_toggle_set_state(kCfg, state->db.oracle ? "oracle" : "default", 1);
  uif_toggle_set_state(kCfg, state->db.host[0] != '\0' ? "remote" : "local", 1);
  location_update();
  uif_toggle_set_state(kCfg, state->db.autologin ? "yes_oraal" : "no_oraal", 1);
  fill_paths();
  // Comes after the place has been set, because it has the last word: with the default database it
  // greys every Oracle control, the remote fields included.
  dbtype_update();
  // Written here once more because location_update() fills these fields only when "remote" is on.
  zs_dlg_put_text(kCfg, "remsid", state->db.sid);
  zs_dlg_put_text(kCfg, "remhost", state->db.host);
  return 1;
}
