// The documentation products' first dialog and volume step, each with its
// console page: the user guide ("ugmain", "uginfo") and the on-line help
// ("phmain", "phinfo") share the code and differ only by the CD's product.
#include "setup/config/zsdocsdlg.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/print.h"
#include "foundation/xarray.h"
#include "setup/config/zsdocs.h"
#include "setup/zsarchlang.h"
#include "setup/zscdidx.h"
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

// Runs the opening page and the volume page of the documentation products, as window dialogs or on
// the console. The opening page adds the documentation action, and the volume page then fills that
// action's sections. The volume page lists the CD once into a shared vector, and table rows and
// menu keys are indexes into it, so it must stay unchanged until the choice has been read. Both
// forms store the choice through the same helper, then clear the vector and hand control on.
constexpr int kMsgFormName = 201;
constexpr int kTxtMainFirst = 6251;
constexpr int kTxtMainSecond = 6252;
constexpr int kTxtInfoTitle = 6300;
constexpr int kTxtInfoMenu = 6301;
constexpr int kTxtInfoHeader = 6302;
constexpr int64_t kMegabyte = 1048576;

// The CD's volumes, from the listing until the step ends.
std::vector<std::string> s_volumes;

void hide_help(const char* dialog) {
  uif_set_active(dialog, "zshelp", 0);
  uif_set_comp_visible(dialog, "zshelp", 0);
}

void set_text(const char* dialog, const char* component, const ZelWchar* text) {
  uif_set_value(dialog, component, reinterpret_cast<intptr_t>(text));
}

int action_type() { return zs_docs_is_help() ? 62 : 16; }

// A volume's size in megabytes, as the table and the console page show it.
long volume_mb(const std::string& volume) {
  const int64_t bytes = zs_get_volsize(volume.c_str(), "usascii");
  // Rounds down and adds one, so that no volume shows as 0: 0 bytes give 1, 2.5 megabytes give 3,
  // and exactly one megabyte gives 2.
  return static_cast<long>((bytes > 0 ? bytes : 0) / kMegabyte + 1);
}

std::string volume_title(const std::string& volume) {
  char title[ZS_PATH_SIZE] = "";
  // Without a title the volume is shown by its stored name, slash included, so that its row is
  // never blank.
  if (!zs_get_voltitle(volume.c_str(), title) || title[0] == '\0') return volume;
  return title;
}

// The first documentation action, whose languages the PostScript size counts.
const SetupAction* docs_action() {
  SetupState* s = zs_get_state();
  for (int i = 0; s->actions != nullptr && i < XAR_COUNT(&s->actions); i++) {
    if (s->actions[i].type == 16 || s->actions[i].type == 62) return &s->actions[i];
  }
  return nullptr;
}

// A volume choice replaces an earlier one (a page done again), so that no
// volume is copied twice.
int choose(const std::vector<std::string>& chosen, int instps) {
  SetupState* s = zs_get_state();
  // The loop finds the same action that zs_docinfo_choose will append to and empties its sections
  // first. An empty choice skips it, so the earlier volumes survive and the call below returns
  // 1000.
  for (int i = 0; !chosen.empty() && s->actions != nullptr && i < XAR_COUNT(&s->actions); i++) {
    SetupAction* a = &s->actions[i];
    if (a->type != 16 && a->type != 62) continue;
    if (a->sections != nullptr) XAR_RESIZE(&a->sections, 0);
    break;
  }
  return zs_docinfo_choose(chosen, instps);
}

void list_volumes() {
  s_volumes.clear();
  // The result is not used: when the listing fails the vector is empty and the page shows no
  // volumes.
  zs_list_volumes(&s_volumes);
}

void selall_cb(void*, intptr_t, uifCallbackInfo*) { zs_table_selall(zs_docinfo_name(), "tab"); }

void append_wide(ZsWideLine** list, const char* text) {
  ZsWideLine line = {};
  strtows(line, text);
  xar_alloc_or_append(list, 1, sizeof(ZsWideLine), 4, line);
}

void txt_next() { process_dialogs(); }
// Fits the callback to the plain function type that the console navigation takes.
void txt_home() { zs_confirm_home_cb(nullptr, 0, nullptr); }

}  // namespace

const char* zs_docmain_name() { return zs_docs_is_help() ? "phmain" : "ugmain"; }
const char* zs_docinfo_name() { return zs_docs_is_help() ? "phinfo" : "uginfo"; }

int zs_proc_docmain() {
  if (!zs_is_gui()) {
    zs_txt_docmain();
    return 1;
  }
  const char* name = zs_docmain_name();
  // Callbacks are attached only when this call returns nonzero, while the title below is set on
  // each visit. This page starts the event loop; the volume page only prepares its dialog and
  // returns.
  if (zs_create_or_raise_dialog(name, name)) {
    uif_set_callback(name, "ok", zs_docmain_ok_cb, nullptr, 0, nullptr, 0);
    uif_set_callback(name, "cancel", zs_confirm_quit, nullptr, 0, nullptr, 0);
    hide_help(name);
  }
  ZsWideLine text = {};
  zs_msgtext(text, kMsgFormName, zs_get_prodtitle());
  set_text(name, "formname", text);
  zs_start_event_loop(name);
  return 1;
}

void zs_docmain_ok_cb(void*, intptr_t, uifCallbackInfo*) {
  // The action must be in the list before the path of first actions starts, since the later pages
  // look it up there.
  zs_add_action(action_type(), 0);
  zs_first_action_path();
}

void zs_txt_docmain() {
  zs_txt_set_home(zs_txt_docmain);
  zs_add_action(action_type(), 0);
  zs_txt_message(0, kTxtMainFirst, 0);
  zs_txt_message(0, kTxtMainSecond, 0);
  zs_first_action_path();
}

int zs_proc_docinfo() {
  if (!zs_is_gui()) {
    zs_txt_docinfo();
    return 1;
  }
  const char* name = zs_docinfo_name();
  if (zs_create_or_raise_dialog(name, name)) {
    uif_set_callback(name, "ok", zs_docinfo_ok_cb, nullptr, 0, nullptr, 0);
    uif_set_callback(name, "cancel", zs_docinfo_cancel_cb, nullptr, 0, nullptr, 0);
    uif_set_callback(name, "selall", selall_cb, nullptr, 0, nullptr, 0);
    hide_help(name);
  }
  // The list is read anew on each visit, and the table is filled in its order, so that a selected
  // row leads back to the right volume.
  list_volumes();
  const size_t n = s_volumes.size();
  // Sized in full at the start because the pointer list refers into it, and growth would leave
  // those pointers dangling. Volume i uses cells 2i for the title and 2i + 1 for the size.
  std::vector<ZsWideLine> cells(2 * n);
  std::vector<ZelWchar*> texts;
  for (size_t i = 0; i < n; i++) {
    strtows(cells[2 * i], volume_title(s_volumes[i]).substr(0, ZS_PATH_SIZE - 1).c_str());
    char size[32];
    snprintf(size, sizeof size, "%ld", volume_mb(s_volumes[i]));
    strtows(cells[2 * i + 1], size);
    texts.push_back(cells[2 * i]);
    texts.push_back(cells[2 * i + 1]);
  }
  uif_set_text_items(name, "tab", static_cast<int32_t>(2 * n), texts.data(), nullptr, 0);
  // Without a documentation action the size is 0, which is displayed as "(1 Mb)" by the same
  // round-up as for the volumes.
  const int64_t ps = zs_get_pssize(zs_get_cdroot(), docs_action());
  char size[48];
  snprintf(size, sizeof size, "(%d Mb)", static_cast<int>((ps > 0 ? ps : 0) / kMegabyte + 1));
  ZsWideLine wide = {};
  strtows(wide, size);
  set_text(name, "pssize", wide);
  return 1;
}

void zs_docinfo_ok_cb(void*, intptr_t, uifCallbackInfo*) {
  const char* name = zs_docinfo_name();
  uifCellIndex* cells = nullptr;
  const int32_t count = uif_table_get_selected_cells(name, "tab", &cells);
  std::vector<std::string> chosen;
  for (int32_t i = 0; cells != nullptr && i < count; i++) {
    const int32_t row = cells[i].row;
    // Rows outside the list are dropped, so that a selection can never index past the vector.
    if (row >= 0 && static_cast<size_t>(row) < s_volumes.size()) chosen.push_back(s_volumes[row]);
  }
  const int instps = uif_toggle_get_state(name, "instps") == 1 ? 1 : 0;
  const int refused = choose(chosen, instps);
  // After the error box the dialog stays open, and the volume list is kept so that the user can
  // select again.
  if (refused != 0) {
    ZsWideLine text = {};
    zs_msgtext(text, refused);
    zs_errbox(text);
    return;
  }
  // Cleared before the queue goes on, since the chosen names have already been copied into the
  // action.
  s_volumes.clear();
  process_dialogs();
}

void zs_docinfo_cancel_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info) {
  s_volumes.clear();
  zs_confirm_home_cb(user_data, client_value, info);
}

void zs_txt_docinfo() {
  ZsWideLine text = {};
  zs_msgtext(text, kTxtInfoTitle);
  zs_txt_title(text, 2, 1);
  list_volumes();
  ZsWideLine menu_title = {}, header = {};
  zs_msgtext(menu_title, kTxtInfoMenu);
  zs_msgtext(header, kTxtInfoHeader);
  TxtMenu menu = {};
  menu.title = menu_title;
  menu.header = header;
  menu.allow_many = 1;
  char line[4 * ZS_PATH_SIZE];
  for (size_t i = 0; i < s_volumes.size(); i++) {
    snprintf(line, sizeof line, "%-50s %-8ld", volume_title(s_volumes[i]).c_str(), volume_mb(s_volumes[i]));
    append_wide(&menu.items, line);
    // Each menu key is the volume's index as text, which turns a returned key back into a volume
    // without comparing titles.
    snprintf(line, sizeof line, "%zu", i);
    append_wide(&menu.keys, line);
  }
  zs_txt_menu(&menu);
  std::vector<std::string> chosen;
  for (int32_t i = 0; menu.result != nullptr && i < XAR_COUNT(&menu.result); i++) {
    const int index = atoi(menu.result[i]);
    if (index >= 0 && static_cast<size_t>(index) < s_volumes.size()) chosen.push_back(s_volumes[index]);
  }
  // The lists can be freed here because the results have already been turned into volume names.
  XAR_FREE(&menu.items);
  XAR_FREE(&menu.keys);
  XAR_FREE(&menu.result);
  // The console page keeps the PostScript choice as it stands.
  if (!chosen.empty()) choose(chosen, zs_get_state()->instps);
  s_volumes.clear();
  // The page passes itself as the way to repeat the step; a repeat lists the CD again, so clearing
  // the vector above does no harm.
  zs_txt_navigate(txt_next, zs_txt_docinfo, txt_home, zs_docinfo_name(), 0);
}
