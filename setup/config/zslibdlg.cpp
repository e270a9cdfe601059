// The libraries product's first dialog and the compare's choice of index,
// each with its console page: the mode becomes an action (17 install, 18
// compare, 43 catalogues) whose CD sections are the chosen variants, and
// the compare's index becomes the state's libndx.
#include "setup/config/zslibdlg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/pfa.h"
#include "foundation/print.h"
#include "foundation/xarray.h"
#include "platform/files.h"
#include "setup/config/zsdlgutil.h"
#include "setup/zsarchlang.h"
#include "setup/zscdidx.h"
#include "setup/zsfile.h"
#include "setup/zsfirst.h"
#include "setup/zsmain.h"
#include "setup/zsmsgbox.h"
#include "setup/zsqueue.h"
#include "setup/zsstate.h"
#include "setup/zstables.h"
#include "setup/zstxt.h"
#include "setup/zsuif.h"
#include "uif/uifsrc/uifapi2.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifvalue.h"
#include "uif/widgets/uiftableapi.h"

namespace {

// Carries the user's answers from a form or a console menu into the shared setup state, then
// passes control to the next step. In the first dialog the OK handler rebuilds the first action's
// section list through take_mode, may ask one more question in a message box, and ends in
// zs_libmain_next on every route. In the index choice, s_releases links the table's rows to
// release numbers, so it has to keep its order from the filling of the table until the choice
// ends. The console pages run from title to navigation in one call and copy the menu answers out
// before the menu's arrays are freed.
constexpr const char* kLibcomp = "libcomp";
constexpr int kMsgFormName = 201;
constexpr int kMsgTitleWarning = 165;
constexpr int kMsgNothingChosen = 1000;
constexpr int kMsgNoIndex = 1100;
constexpr int kMsgRelease = 1101;
constexpr int kMsgJisInstall = 458;
constexpr int kMsgJisCompare = 459;
constexpr int kMsgFutInstall = 1656;
constexpr int kMsgFutCompare = 1657;
constexpr int kTxtLibTitle = 6401;
constexpr int kTxtLibModeMenu = 6403;
constexpr int kTxtLibInstall = 6404;
constexpr int kTxtLibCompare = 6405;
constexpr int kTxtLibCatalogue = 6406;
constexpr int kTxtLibVariantMenu = 6407;
constexpr int kTxtLibVariantHeader = 6408;
constexpr int kTxtLibcmpTitle = 6450;
constexpr int kTxtLibcmpMenu = 6451;
constexpr int kTxtLibcmpHeader = 6452;

// The release numbers of the index choice, from the listing until it ends.
int* s_releases = nullptr;

void set_text(const char* dialog, const char* component, const ZelWchar* text) {
  uif_set_value(dialog, component, reinterpret_cast<intptr_t>(text));
}


// The buffer is cleared again on failure, so a product without a subtitle gives an empty string
// whatever the call left there.
std::string library_kind() {
  char kind[ZS_PATH_SIZE] = "";
  if (!zs_prodname_to_subtitle(zs_get_prodname(), kind)) kind[0] = '\0';
  return kind;
}

// Asks `get` for the list that belongs to the library kind and copies it into strings, so the
// xarray can be freed here. An empty result means that the call answered 0 or had no names;
// callers read it as a library without variants.
std::vector<std::string> names(int (*get)(const char*, ZsName**)) {
  ZsName* list = nullptr;
  std::vector<std::string> out;
  if (get(library_kind().c_str(), &list)) {
    for (int32_t i = 0; list != nullptr && i < XAR_COUNT(&list); i++) out.push_back(list[i]);
  }
  XAR_FREE(&list);
  return out;
}

// Points into the state's own array, so callers change the action in place. take_mode asks again
// after adding an action instead of keeping its earlier pointer.
SetupAction* first_action() {
  SetupState* s = zs_get_state();
  return s->actions != nullptr && XAR_COUNT(&s->actions) > 0 ? &s->actions[0] : nullptr;
}

// The sections array may still be null, in which case the append allocates it. The whole
// fixed-size element is stored, hence the zeroed item.
void add_section(SetupAction* a, const std::string& name) {
  ZsName item = {};
  zs_copy_text(item, ZS_PATH_SIZE, name.c_str());
  xar_alloc_or_append(&a->sections, 1, sizeof(ZsName), 4, &item);
}

// The action of a mode: 43 for catalogues, 17 to install, 18 to compare.
// The first action's sections become "mandatory" and the chosen variant
// directories; 0 when there is no action to fill.
int take_mode(const std::string& mode, const std::vector<std::string>& variant_dirs) {
  // A page done again replaces the mode chosen before.
  SetupAction* earlier = first_action();
  // Every text other than "libctg" and "install" counts as compare, the empty one included. Below,
  // only a first action of one of these three types is rewritten; one of another type keeps its
  // own.
  const int type = mode == "libctg" ? 43 : mode == "install" ? 17 : 18;
  if (earlier != nullptr && (earlier->type == 17 || earlier->type == 18 || earlier->type == 43)) {
    earlier->type = type;
  }
  // Catalogues take no sections, so the 0 lets the OK handler skip the variant questions.
  if (mode == "libctg") {
    zs_set_mainchoice("libctg");
    zs_add_action(43, 0);
    return 0;
  }
  zs_set_mainchoice("");
  zs_add_action(mode == "install" ? 17 : 18, 0);
  SetupAction* a = first_action();
  if (a == nullptr) return 0;
  // add_section only appends, so without this a second OK would add to the earlier choice. With
  // "JIS" chosen the list becomes "mandatory", "JIS".
  if (a->sections != nullptr) XAR_RESIZE(&a->sections, 0);
  add_section(a, "mandatory");
  for (const std::string& d : variant_dirs) add_section(a, d);
  return 1;
}

// Every section of the CD index, for a library without variants.
void take_all_sections() {
  SetupAction* a = first_action();
  if (a == nullptr) return;
  // take_mode has just put "mandatory" in; emptying the list keeps that name from standing there
  // twice when the CD index has it too.
  if (a->sections != nullptr) XAR_RESIZE(&a->sections, 0);
  CdSection* list = zs_get_cdsections();
  for (int32_t i = 0; list != nullptr && i < XAR_COUNT(&list); i++) add_section(a, list[i].name);
}

void libmain_next_cb(void*, intptr_t, uifCallbackInfo*) { zs_libmain_next(); }

void selall_cb(void*, intptr_t, uifCallbackInfo*) { zs_table_selall(zs_libmain_name(), "tab"); }

void release_numbers() { XAR_FREE(&s_releases); }

// Frees the old list first because zs_find_lib_indexes appends. The highest number comes first: 7,
// 12, 3 become 12, 7, 3.
void sorted_releases() {
  release_numbers();
  zs_find_lib_indexes(&s_releases);
  if (s_releases != nullptr) std::sort(s_releases, s_releases + XAR_COUNT(&s_releases), std::greater<int>());
}

// The name is relative, with no CD root in front: release 12 gives "kvx_inst/lib12.ndx".
void set_libndx(int release) {
  snprintf(zs_get_state()->libndx, ZS_PATH_SIZE, "kvx_inst/lib%d.ndx", release);
}

std::string release_text(int release) {
  ZsWideLine text = {};
  message_translate(text, ZS_PATH_SIZE, kMsgRelease, release);
  char narrow[4 * ZS_PATH_SIZE];
  wstostr(narrow, text);
  return narrow;
}

// strtows gets no length, so the text has to fit a ZsWideLine.
void append_wide(ZsWideLine** list, const char* text) {
  ZsWideLine line = {};
  strtows(line, text);
  xar_alloc_or_append(list, 1, sizeof(ZsWideLine), 4, line);
}

void append_msg(ZsWideLine** list, int message) {
  ZsWideLine line = {};
  zs_msgtext(line, message);
  xar_alloc_or_append(list, 1, sizeof(ZsWideLine), 4, line);
}

// Wraps the dialog callback in a function without arguments, the form that zs_txt_navigate takes.
void txt_home() { zs_confirm_home_cb(nullptr, 0, nullptr); }

// Gives the keys of the chosen entries, not their texts. The answers are copied before the four
// arrays are freed, so call this once, after zs_txt_menu, and do not use the arrays afterwards.
std::vector<std::string> menu_result(TxtMenu* menu) {
  std::vector<std::string> out;
  for (int32_t i = 0; menu->result != nullptr && i < XAR_COUNT(&menu->result); i++) out.push_back(menu->result[i]);
  XAR_FREE(&menu->items);
  XAR_FREE(&menu->keys);
  XAR_FREE(&menu->defaults);
  XAR_FREE(&menu->result);
  return out;
}

}  // namespace

const char* zs_libmain_name() { return strcmp(zs_get_prodname(), "qxbasiclib") == 0 ? "qxlibmn" : "libmain"; }

int zs_proc_libmain() {
  if (!zs_is_gui()) {
    zs_txt_libmain();
    return 1;
  }
  return zs_libmain();
}

// Callbacks are set only when zs_create_or_raise_dialog answers nonzero, while the texts and the
// variant table are filled on each call. The table and its companions are hidden for a library
// without variant titles.
int zs_libmain() {
  const char* name = zs_libmain_name();
  if (zs_create_or_raise_dialog(name, name)) {
    uif_set_callback(name, "ok", zs_libmain_ok_cb, nullptr, 0, nullptr, 0);
    uif_set_callback(name, "cancel", zs_confirm_quit, nullptr, 0, nullptr, 0);
    uif_set_callback(name, "selall", selall_cb, nullptr, 0, nullptr, 0);
    zs_dlg_no_help(name);
  }
  ZsWideLine text = {};
  zs_msgtext(text, kMsgFormName, zs_get_prodtitle());
  set_text(name, "formname", text);
  zs_dlg_put_text(name, "title", library_kind().c_str());
  const std::vector<std::string> titles = names(zs_get_libvar_titles);
  const int with_variants = titles.empty() ? 0 : 1;
  for (const char* c : {"tablab", "tab", "selall", "sep3"}) uif_set_comp_visible(name, c, with_variants);
  if (with_variants) {
    // Sized in full before a pointer is taken: growing the vector later would move the lines and
    // leave `texts` pointing at freed memory.
    std::vector<ZsWideLine> cells(titles.size());
    std::vector<ZelWchar*> texts;
    for (size_t i = 0; i < titles.size(); i++) {
      strtows(cells[i], titles[i].c_str());
      texts.push_back(cells[i]);
    }
    uif_set_text_items(name, "tab", static_cast<int32_t>(texts.size()), texts.data(), nullptr, 0);
  }
  zs_start_event_loop(name);
  return 1;
}

// The table shows variant titles, but the selected row is looked up in the list of variant
// directories, so both lists must have the same order. The directories become section names by way
// of take_mode.
void zs_libmain_ok_cb(void*, intptr_t, uifCallbackInfo*) {
  const char* name = zs_libmain_name();
  const char* selected = uif_radio_get_selected(name, "mode_sublay");
  const std::string mode = selected != nullptr ? selected : "";
  const std::vector<std::string> dirs = names(zs_get_libvar_dirs);
  std::vector<std::string> chosen;
  if (!dirs.empty() && mode != "libctg") {
    uifCellIndex* cells = nullptr;
    const int32_t count = uif_table_get_selected_cells(name, "tab", &cells);
    for (int32_t i = 0; cells != nullptr && i < count; i++) {
      const int32_t row = cells[i].row;
      // The titles and directories come from separate calls; a row beyond the directory list is
      // dropped.
      if (row >= 0 && static_cast<size_t>(row) < dirs.size()) chosen.push_back(dirs[row]);
    }
  }
  if (!take_mode(mode, chosen)) {
    zs_libmain_next();
    return;
  }
  // There are no variants to choose from, so the list that take_mode made is replaced by the whole
  // index.
  if (dirs.empty()) {
    take_all_sections();
    zs_libmain_next();
    return;
  }
  // The Japanese menus come with the JIS and the fixture variants; the
  // later selected row decides which question is asked.
  int jp_case = 0;
  for (const std::string& d : chosen) {
    if (d == "JIS") jp_case = 1;
    if (d == "fut_assy" || d == "fut_comp") jp_case = 2;
  }
  if (jp_case == 0) {
    zs_libmain_next();
    return;
  }
  const bool install = mode == "install";
  // For example, installing "JIS" asks 458 and comparing "fut_comp" asks 1657.
  const int message = jp_case == 1 ? (install ? kMsgJisInstall : kMsgJisCompare)
                                   : (install ? kMsgFutInstall : kMsgFutCompare);
  ZsWideLine text = {};
  zs_msgtext(text, message);
  // The handler ends here and the box's callbacks carry on. Both lead to zs_libmain_next; only the
  // first one renames sections before it.
  zs_msgbox(kMsgTitleWarning, ZS_BOX_YESNO, text, zs_libmain_jpmenus_cb, libmain_next_cb);
}

// Renames every section that has a Japanese menu form, not just the one that decided the question.
// A renamed section no longer equals a name in the list, so a second call leaves it alone.
void zs_libmain_jpmenus_cb(void*, intptr_t, uifCallbackInfo*) {
  SetupAction* a = first_action();
  for (int32_t i = 0; a != nullptr && a->sections != nullptr && i < XAR_COUNT(&a->sections); i++) {
    for (const char* v : {"JIS", "fut_assy", "fut_comp"}) {
      if (strcmp(a->sections[i], v) == 0) {
        // Built from the literal, not from the section, because snprintf must not read the buffer
        // it writes: "JIS" becomes "JIS-japanese menus".
        snprintf(a->sections[i], ZS_PATH_SIZE, "%s-japanese menus", v);
        break;
      }
    }
  }
  zs_libmain_next();
}

void zs_libmain_next() { zs_first_action_path(); }

void zs_txt_libmain() {
  zs_txt_set_home(zs_txt_libmain);
  ZsWideLine title = {};
  zs_msgtext(title, kTxtLibTitle);
  char line[4 * ZS_PATH_SIZE];
  wstostr(line, title);
  const std::string heading = std::string(line) + "  " + zs_get_prodtitle();
  // The cut leaves room for the terminator within ZS_PATH_SIZE.
  strtows(title, heading.substr(0, ZS_PATH_SIZE - 1).c_str());
  zs_txt_title(title, 2, 1);

  ZsWideLine mode_title = {};
  zs_msgtext(mode_title, kTxtLibModeMenu);
  TxtMenu modes = {};
  modes.title = mode_title;
  append_msg(&modes.items, kTxtLibInstall);
  append_msg(&modes.items, kTxtLibCompare);
  append_msg(&modes.items, kTxtLibCatalogue);
  // Keys pair with the items above by position, so a new mode has to go to the same place in both
  // lists.
  for (const char* k : {"install", "compare", "libctg"}) append_wide(&modes.keys, k);
  append_wide(&modes.defaults, "install");
  zs_txt_menu(&modes);
  const std::vector<std::string> mode = menu_result(&modes);
  const std::string chosen_mode = mode.empty() ? "install" : mode[0];

  std::vector<std::string> chosen;
  if (chosen_mode != "libctg") {
    const std::vector<std::string> dirs = names(zs_get_libvar_dirs);
    ZsWideLine menu_title = {}, header = {};
    zs_msgtext(menu_title, kTxtLibVariantMenu);
    zs_msgtext(header, kTxtLibVariantHeader);
    TxtMenu variants = {};
    variants.title = menu_title;
    variants.header = header;
    variants.allow_many = 1;
    // Each key is the entry's position in `dirs`: choosing key "2" brings back dirs[2] below.
    for (size_t i = 0; i < dirs.size(); i++) {
      append_wide(&variants.items, dirs[i].c_str());
      snprintf(line, sizeof line, "%zu", i);
      append_wide(&variants.keys, line);
    }
    zs_txt_menu(&variants);
    for (const std::string& key : menu_result(&variants)) {
      const int index = atoi(key.c_str());
      if (index >= 0 && static_cast<size_t>(index) < dirs.size()) chosen.push_back(dirs[index]);
    }
  }
  take_mode(chosen_mode, chosen);
  zs_txt_navigate(zs_libmain_next, zs_txt_libmain, txt_home, zs_libmain_name(), 1);
}

// Appends in directory order without sorting or removing what the list already holds, so the
// caller must start with a null pointer or a valid xarray. When the directory cannot be resolved
// or searched, the answer is 0 and the list is untouched.
int zs_find_lib_indexes(int** list) {
  ZsFileRec rec;
  char dir[ZS_PATH_SIZE * 2] = "";
  std::string path = zs_get_cdroot();
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += "kvx_inst\\";
  if (rec.rec == nullptr || !get_pfa_cdfilename(rec.rec, path.c_str(), 1) ||
      pfa_get_os_name(rec.rec, dir) != PFA_E_NO_ERROR) {
    return 0;
  }
  // Trailing separators go first so that exactly one stands before the "*". The search takes every
  // file; the loop does the filtering.
  std::string pattern = dir;
  while (!pattern.empty() && (pattern.back() == '\\' || pattern.back() == '/')) pattern.pop_back();
  pattern += "\\*";
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int any = 0;
  do {
    std::string name = found.cFileName;
    std::string low = name;
    for (char& ch : low) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    // In a do-while loop, continue jumps to the condition, so a skipped file still moves the
    // search on. The test finds ".ndx" in either case and anywhere in the name, so "LIB12.NDX;1"
    // passes too.
    if (low.find(".ndx") == std::string::npos) continue;
    // The name without its extension, cut at its first ".".
    name = name.substr(0, name.find('.'));
    // The number starts at the fourth character, hence the minimum length: "lib12" gives 12, while
    // "library" is passed over.
    if (name.size() < 4 || !isdigit(static_cast<unsigned char>(name[3]))) continue;
    char* end = nullptr;
    const long n = strtol(name.c_str() + 3, &end, 10);
    // The limit keeps the cast to int exact. A number too big for strtol comes back as LONG_MAX
    // and is refused here as well.
    if (n < 0 || n > 99999999) continue;
    const int release = static_cast<int>(n);
    xar_alloc_or_append(list, 1, sizeof(int), 4, &release);
    any = 1;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return any;
}

int zs_proc_libcomp() {
  if (!zs_is_gui()) {
    zs_txt_libcomp();
    return 1;
  }
  return zs_libcomp();
}

// Returns with the dialog filled and s_releases still allocated, since zs_libcomp_ok_cb needs it
// to turn the row into a release. With no index found it shows an error and also answers 1.
int zs_libcomp() {
  sorted_releases();
  if (s_releases == nullptr || XAR_COUNT(&s_releases) == 0) {
    release_numbers();
    ZsWideLine text = {};
    zs_msgtext(text, kMsgNoIndex);
    zs_errbox(text);
    return 1;
  }
  if (zs_create_or_raise_dialog(kLibcomp, kLibcomp)) {
    uif_set_callback(kLibcomp, "ok", zs_libcomp_ok_cb, nullptr, 0, nullptr, 0);
    uif_set_callback(kLibcomp, "cancel", zs_libcomp_cancel_cb, nullptr, 0, nullptr, 0);
    zs_dlg_no_help(kLibcomp);
  }
  const int32_t n = XAR_COUNT(&s_releases);
  std::vector<ZsWideLine> cells(static_cast<size_t>(n));
  std::vector<ZelWchar*> texts;
  for (int32_t i = 0; i < n; i++) {
    strtows(cells[i], release_text(s_releases[i]).c_str());
    texts.push_back(cells[i]);
  }
  uif_set_text_items(kLibcomp, "tab", n, texts.data(), nullptr, 0);
  uif_set_selection_policy(kLibcomp, "tab", 0);
  return 1;
}

// Only the first selected cell counts. Without a usable row the list is kept, so the user can
// choose again in the same dialog.
void zs_libcomp_ok_cb(void*, intptr_t, uifCallbackInfo*) {
  uifCellIndex* cells = nullptr;
  const int32_t count = uif_table_get_selected_cells(kLibcomp, "tab", &cells);
  const int32_t row = count > 0 && cells != nullptr ? cells[0].row : -1;
  if (row < 0 || s_releases == nullptr || row >= XAR_COUNT(&s_releases)) {
    ZsWideLine text = {};
    zs_msgtext(text, kMsgNothingChosen);
    zs_errbox(text);
    return;
  }
  // The number has to be read before the list is freed.
  set_libndx(s_releases[row]);
  release_numbers();
  zs_libcomp_next();
}

void zs_libcomp_cancel_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info) {
  release_numbers();
  zs_confirm_home_cb(user_data, client_value, info);
}

void zs_libcomp_next() { process_dialogs(); }

void zs_txt_libcomp() {
  ZsWideLine text = {};
  zs_msgtext(text, kTxtLibcmpTitle);
  zs_txt_title(text, 2, 1);
  sorted_releases();
  if (s_releases == nullptr || XAR_COUNT(&s_releases) == 0) {
    release_numbers();
    zs_txt_message(1, kMsgNoIndex, 1);
    txt_home();
    return;
  }
  ZsWideLine menu_title = {}, header = {};
  zs_msgtext(menu_title, kTxtLibcmpMenu);
  zs_msgtext(header, kTxtLibcmpHeader);
  TxtMenu menu = {};
  menu.title = menu_title;
  menu.header = header;
  char key[16];
  // The key is the release number itself, so the answer needs no look-up in the list, unlike the
  // dialog's row.
  for (int32_t i = 0; i < XAR_COUNT(&s_releases); i++) {
    append_wide(&menu.items, release_text(s_releases[i]).c_str());
    snprintf(key, sizeof key, "%d", s_releases[i]);
    append_wide(&menu.keys, key);
  }
  zs_txt_menu(&menu);
  const std::vector<std::string> chosen = menu_result(&menu);
  // With nothing chosen, libndx keeps its earlier value.
  if (!chosen.empty()) set_libndx(atoi(chosen[0].c_str()));
  release_numbers();
  zs_txt_navigate(zs_libcomp_next, zs_txt_libcomp, txt_home, kLibcomp, 0);
}
