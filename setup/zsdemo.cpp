// The command-file directory step of the dialog queue and the demo
// selection that opens the demo and training CDs, each with its console
// page.
#include "setup/zsdemo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/print.h"
#include "foundation/xarray.h"
#include "setup/zsarchlang.h"
#include "setup/zscdidx.h"
#include "setup/zsfirst.h"
#include "setup/zsmain.h"
#include "setup/zsmsgbox.h"
#include "setup/zspath.h"
#include "setup/zspriv.h"
#include "setup/zsqueue.h"
#include "setup/zsstate.h"
#include "setup/zstables.h"
#include "setup/zstxt.h"
#include "setup/zswin95.h"
#include "uif/uifsrc/uifapi2.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifvalue.h"
#include "uif/widgets/uiftableapi.h"

namespace {

// Runs two setup steps, each as a dialog or a console page: one asks where the command files go,
// the other lets the user pick CD sections for a demo action. The entry functions choose the form
// by zs_is_gui. A dialog is merely filled there, and its ok callback checks the input and moves
// on; a console page asks, stores and navigates in one call. The first step writes to the action
// at the queue's current position, while the demo step makes its own action and needs the CD index
// to be read before.
constexpr const char* kCliset = "cliset";
constexpr const char* kDemo = "demomain";

constexpr int kMsgNoDir = 401;
constexpr int kMsgCommandsOf = 650;
constexpr int kMsgNothingChosen = 1000;
constexpr int kMsgFormName = 201;
constexpr int kTxtClisetTitle = 5700;
constexpr int kTxtClisetAsk = 5701;
constexpr int kTxtClisetPrompt = 5702;
constexpr int kTxtDemoTitle = 6350;
constexpr int kTxtDemoMenu = 6351;
constexpr int kTxtDemoHeader = 6352;

constexpr int64_t kMegabyte = 1048576;

// The action whose queued dialogs are running, or NULL.
SetupAction* current_action() {
  // Both start at -1, so without a queue position the range test below gives NULL. The result
  // points into the actions array; the callers fetch it anew instead of keeping it.
  int action = -1, dialog = -1;
  zs_get_dialog_pos(&action, &dialog);
  SetupState* state = zs_get_state();
  if (state->actions == nullptr || action < 0 || action >= XAR_COUNT(&state->actions)) return nullptr;
  return &state->actions[action];
}

void hide_help(const char* dialog, const char* button) {
  uif_set_active(dialog, button, 0);
  uif_set_comp_visible(dialog, button, 0);
}

void set_text(const char* dialog, const char* component, const ZelWchar* text) {
  // A component's value is one machine word, and for text that word is the address.
  uif_set_value(dialog, component, reinterpret_cast<intptr_t>(text));
}

// The converted text has to fit one ZsWideLine.
void set_narrow(const char* dialog, const char* component, const char* text) {
  ZsWideLine wide = {};
  strtows(wide, text);
  set_text(dialog, component, wide);
}

// The field's text as multibyte text; empty when it has none. A text
// longer than a path is cut to one, and then fails the directory check.
void field_text(const char* dialog, const char* component, char* out) {
  // Emptied first, so each early return reads as "no answer".
  out[0] = '\0';
  intptr_t word = 0;
  if (uif_get_value(dialog, component, &word) != 1 || word == 0) return;
  const auto* text = reinterpret_cast<const ZelWchar*>(word);
  ZsWideLine bounded = {};
  // Stops one short of the limit; the zeroed buffer supplies the closing null.
  for (int i = 0; i < ZS_PATH_SIZE - 1 && text[i] != 0; i++) bounded[i] = text[i];
  // Leaves four bytes for each wide character, as one can turn into several bytes.
  char narrow[4 * ZS_PATH_SIZE];
  wstostr(narrow, bounded);
  zs_copy_text(out, ZS_PATH_SIZE, narrow);
}

// The bin directory of a load point, without its closing backslash.
void bin_dir(const char* loadpoint, char* out) {
  out[0] = '\0';
  if (!zs_get_bindir(loadpoint, out)) return;
  const size_t n = strlen(out);
  if (n > 0 && out[n - 1] == '\\') out[n - 1] = '\0';
}

// What the command-file directory starts as: the earlier answer, or the
// system's bin directory for an administrator.
void cliset_default(const SetupAction* a, char* out) {
  if (a != nullptr && a->cmddir[0] != '\0') {
    zs_copy_text(out, ZS_PATH_SIZE, a->cmddir);
    return;
  }
  char text[ZS_PATH_SIZE] = "";
  // `text` just receives what the check writes and is not shown. Without administrator rights the
  // field starts empty.
  zs_copy_text(out, ZS_PATH_SIZE, zs_lacks_admin(text) ? "" : "/bin");
}

void cliset_cancel_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info) {
  zs_confirm_home_cb(user_data, client_value, info);
}

// zs_txt_navigate wants functions without arguments or result, which this and the next one
// provide.
void txt_cliset_next() { process_dialogs(); }
void txt_confirm_home() { zs_confirm_home_cb(nullptr, 0, nullptr); }

CdSection* sections() { return zs_get_cdsections(); }
// Gives 0 before the index is read, so loops over the sections never touch a NULL list.
int32_t section_count() {
  CdSection* list = sections();
  return list != nullptr ? XAR_COUNT(&list) : 0;
}

void selall_cb(void*, intptr_t, uifCallbackInfo*) { zs_table_selall(kDemo, "tab"); }

// The demo action with exactly the chosen sections, in the order given.
// A section chosen twice is copied once.
void take_sections(const std::vector<int32_t>& chosen) {
  // The new action is then looked up at index 0, so zs_add_action has to put it there.
  zs_add_action(zs_demo_action_type(), 0);
  SetupAction* a = &zs_get_state()->actions[0];
  // Drops the sections the action came with; otherwise they would be copied besides the chosen
  // ones.
  XAR_RESIZE(&a->sections, 0);
  CdSection* list = sections();
  for (int32_t index : chosen) {
    // Row numbers and menu keys outside the index are passed over.
    if (index < 0 || index >= section_count()) continue;
    bool known = false;
    // Compares by name, not by index: choosing 2, 0, 2 gives section 2, then section 0.
    for (int32_t i = 0; i < XAR_COUNT(&a->sections); i++) {
      known = known || strcmp(a->sections[i], list[index].name) == 0;
    }
    if (known) continue;
    ZsName name = {};
    zs_copy_text(name, ZS_PATH_SIZE, list[index].name);
    xar_alloc_or_append(&a->sections, 1, sizeof(ZsName), 4, name);
  }
}

void txt_demo_next() { zs_first_action_path(); }

void append_wide(ZsWideLine** list, const char* text) {
  ZsWideLine line = {};
  strtows(line, text);
  xar_alloc_or_append(list, 1, sizeof(ZsWideLine), 4, line);
}

}  // namespace

int zs_proc_cliset() {
  // This product skips the question and goes straight on with the queue.
  if (strcmp(zs_get_prodname(), "zelglidex") == 0) {
    zs_replace_ctl3d();
    return process_dialogs();
  }
  if (!zs_is_gui()) {
    zs_txt_cliset();
    return 1;
  }
  // The callbacks are set just when the dialog is new. A raised dialog keeps them, and the texts
  // below are filled in either case.
  if (zs_create_or_raise_dialog(kCliset, kCliset)) {
    uif_set_callback(kCliset, "ok", zs_cliset_ok_cb, nullptr, 0, nullptr, 0);
    uif_set_callback(kCliset, "cancel", cliset_cancel_cb, nullptr, 0, nullptr, 0);
    hide_help(kCliset, "pshelp");
  }
  const SetupAction* a = current_action();
  ZsWideLine text = {};
  zs_msgtext(text, kMsgCommandsOf, zs_get_prodtitle());
  set_text(kCliset, "title0", text);
  char dir[ZS_PATH_SIZE];
  // Without a current action the load point is taken as empty, and the dialog still opens.
  bin_dir(a != nullptr ? a->loadpoint : "", dir);
  set_narrow(kCliset, "bindir", dir);
  zs_msgtext(text, kTxtClisetAsk);
  set_text(kCliset, "title1", text);
  cliset_default(a, dir);
  set_narrow(kCliset, "path", dir);
  return 1;
}

void zs_cliset_ok_cb(void*, intptr_t, uifCallbackInfo*) {
  ZsWideLine message = {};
  char path[ZS_PATH_SIZE];
  field_text(kCliset, "path", path);
  // An empty field is refused here with a message of its own, before the path check.
  if (path[0] == '\0') {
    zs_msgtext(message, kMsgNoDir);
    zs_errbox(message);
    return;
  }
  SetupAction* a = current_action();
  if (a == nullptr) return;
  // On failure the check supplies the message. Returning without process_dialogs keeps the queue
  // at this step, so the user can correct the path.
  if (!zs_check_linkpath(path, a->loadpoint, message)) {
    zs_errbox(message);
    return;
  }
  zs_copy_text(a->cmddir, ZS_PATH_SIZE, path);
  process_dialogs();
}

void zs_txt_cliset() {
  SetupAction* a = current_action();
  if (a == nullptr) return;
  ZsWideLine text = {};
  zs_msgtext(text, kTxtClisetTitle);
  zs_txt_title(text, 2, 1);
  zs_msgtext(text, kMsgCommandsOf, zs_get_prodtitle());
  char dir[ZS_PATH_SIZE];
  bin_dir(a->loadpoint, dir);
  zel_printf("%ws\n%s\n", text, dir);
  zs_txt_message(1, kTxtClisetAsk, 1);
  char def[ZS_PATH_SIZE];
  cliset_default(a, def);
  zs_msgtext(text, kTxtClisetPrompt);
  char answer[ZS_PATH_SIZE];
  // Asks again until the path passes the check, with the same default each time.
  for (;;) {
    zs_txt_getstr(text, 0, def, answer);
    ZsWideLine message = {};
    if (zs_check_linkpath(answer, a->loadpoint, message)) break;
    zel_printf("%ws\n", message);
  }
  // Stored before navigating, because the next step runs from there. When the page is repeated,
  // cliset_default offers this answer as the default.
  zs_copy_text(a->cmddir, ZS_PATH_SIZE, answer);
  zs_txt_navigate(txt_cliset_next, zs_txt_cliset, txt_confirm_home, kCliset, 0);
}

int zs_demo_action_type() {
  // Stays -1 for a name the table does not know, which then gives type 15 like any product other
  // than number 7.
  int prodnum = -1;
  zs_prodname_to_num(zs_get_prodname(), &prodnum);
  return prodnum == 7 ? 14 : 15;
}

int zs_demo_section_mb(const char* section) {
  const int64_t bytes = zs_get_sectsize(section, "usascii", 0);
  // Divides down and adds one, so the figure is never 0: 0 bytes show as 1, 3000000 as 3, and
  // exactly 1048576 as 2.
  return static_cast<int>((bytes > 0 ? bytes : 0) / kMegabyte + 1);
}

int zs_demomain() { return zs_proc_demomain(); }

int zs_proc_demomain() {
  if (!zs_is_gui()) {
    zs_txt_demomain();
    return 1;
  }
  if (zs_create_or_raise_dialog(kDemo, kDemo)) {
    uif_set_callback(kDemo, "ok", zs_demomain_ok_cb, nullptr, 0, nullptr, 0);
    uif_set_callback(kDemo, "cancel", zs_confirm_quit, nullptr, 0, nullptr, 0);
    uif_set_callback(kDemo, "selall", selall_cb, nullptr, 0, nullptr, 0);
    hide_help(kDemo, "zshelp");
  }
  ZsWideLine text = {};
  zs_msgtext(text, kMsgFormName, zs_get_prodtitle());
  set_text(kDemo, "formname", text);
  const int32_t n = section_count();
  struct Row {
    ZsWideLine name;
    ZsWideLine size;
  };
  // Sized once for all rows, because `texts` keeps addresses inside the elements and growing the
  // vector would invalidate them.
  std::vector<Row> cells(static_cast<size_t>(n));
  std::vector<ZelWchar*> texts;
  CdSection* list = sections();
  for (int32_t i = 0; i < n; i++) {
    strtows(cells[i].name, list[i].name);
    char size[32];
    snprintf(size, sizeof size, "%d", zs_demo_section_mb(list[i].name));
    strtows(cells[i].size, size);
    texts.push_back(cells[i].name);
    texts.push_back(cells[i].size);
  }
  // The items run row by row, name before size, which makes two for each section.
  uif_set_text_items(kDemo, "tab", 2 * n, texts.data(), nullptr, 0);
  // Returns when the loop ends; until then the work goes on in the callbacks.
  zs_start_event_loop(kDemo);
  return 1;
}

void zs_demomain_ok_cb(void*, intptr_t, uifCallbackInfo*) {
  uifCellIndex* cells = nullptr;
  const int32_t count = uif_table_get_selected_cells(kDemo, "tab", &cells);
  // The table answers -1 when nothing is selected.
  if (count <= 0 || cells == nullptr) {
    ZsWideLine text = {};
    zs_msgtext(text, kMsgNothingChosen);
    zs_errbox(text);
    return;
  }
  std::vector<int32_t> rows;
  // Each selected cell gives its row, so choosing name and size of one section lists it twice;
  // take_sections drops the repeat.
  for (int32_t i = 0; i < count; i++) rows.push_back(cells[i].row);
  take_sections(rows);
  zs_first_action_path();
}

void zs_txt_demomain() {
  zs_txt_set_home(zs_txt_demomain);
  ZsWideLine title = {};
  zs_msgtext(title, kTxtDemoTitle);
  char line[4 * ZS_PATH_SIZE];
  wstostr(line, title);
  std::string heading = std::string(line) + "  " + zs_get_prodtitle();
  // Cut so that the product title cannot run past the end of the wide line.
  strtows(title, heading.substr(0, ZS_PATH_SIZE - 1).c_str());
  zs_txt_title(title, 2, 1);
  ZsWideLine menu_title = {}, header = {};
  zs_msgtext(menu_title, kTxtDemoMenu);
  zs_msgtext(header, kTxtDemoHeader);
  TxtMenu menu = {};
  menu.title = menu_title;
  menu.header = header;
  menu.allow_many = 1;
  CdSection* list = sections();
  for (int32_t i = 0; i < section_count(); i++) {
    snprintf(line, sizeof line, "%-50s %-8d", list[i].name, zs_demo_section_mb(list[i].name));
    append_wide(&menu.items, line);
    // The key is the section's index, which comes back in menu.result and is read with atoi below.
    snprintf(line, sizeof line, "%d", i);
    append_wide(&menu.keys, line);
  }
  zs_txt_menu(&menu);
  std::vector<int32_t> chosen;
  for (int32_t i = 0; menu.result != nullptr && i < XAR_COUNT(&menu.result); i++) {
    chosen.push_back(atoi(menu.result[i]));
  }
  // Freed after the choices are copied to `chosen`, since the page can run again and builds a new
  // menu each time.
  XAR_FREE(&menu.items);
  XAR_FREE(&menu.keys);
  XAR_FREE(&menu.result);
  // With nothing chosen no action is made. This comes before navigating, because going on starts
  // the path of the first action.
  if (!chosen.empty()) take_sections(chosen);
  zs_txt_navigate(txt_demo_next, zs_txt_demomain, txt_confirm_home, kDemo, 1);
}
