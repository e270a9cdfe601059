// The user interface's start and the wizard's first dialogs, each with its
// console page, and the dialog pattern (create or raise, one event loop,
// back home) that every dialog of the setup follows.
#include "setup/zsfirst.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/fatal.h"
#include "foundation/diag.h"
#include "foundation/print.h"
#include "foundation/strutil.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "platform/base.h"
#include "platform/files.h"
#include "platform/winuser.h"
#include "setup/zsarchlang.h"
#include "setup/zscdidx.h"
#include "setup/zsdemo.h"
#include "setup/zshooks.h"
#include "setup/zsmain.h"
#include "setup/zsmsgbox.h"
#include "setup/zspriv.h"
#include "setup/zsqueue.h"
#include "setup/zsstate.h"
#include "setup/zstables.h"
#include "setup/zsutil.h"
#include "setup/zswin95.h"
#include "setup/zswizhooks.h"
#include "uif/uifsrc/uifapi2.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifstart.h"
#include "uif/uifsrc/uifvalue.h"
#include "uif/uifsrc/uifwindow.h"
#include "uif/widgets/uiftableapi.h"

namespace {

constexpr int kMsgUnknownProduct = 105;
constexpr int kMsgConfirmHome = 107;
constexpr int kTitleAdmin = 152;
constexpr int kTitleHome = 159;
constexpr int kMsgFormName = 201;
constexpr int kMsgNotAdmin = 202;
constexpr int kMsgNoSoftware = 250;
constexpr int kMsgStrvForm = 365;
// The nine texts follow each other: "www1" shows 390 and "www9" shows 398.
constexpr int kMsgWwwFirst = 390;
constexpr int kMsgCollected = 611;
constexpr int kMsgNoOle = 1556;
constexpr int kTxtMainTitle = 5100;
constexpr int kTxtMainHeader = 5101;
constexpr int kTxtStandard = 5103;
constexpr int kTxtCustom = 5104;
constexpr int kTxtConfig = 5105;
constexpr int kTxtExit = 5106;
constexpr int kTxtStdTitle = 5150;
constexpr int kTxtStdHeader = 5151;
constexpr int kTxtFull = 5152;
constexpr int kTxtUpdate = 5153;
constexpr int kTxtDemoQuestion = 5154;
constexpr int kTxtCustTitle = 5200;
constexpr int kTxtCustPrompt = 5201;
constexpr int kTxtCustHeader = 5203;
constexpr int kTxtCfgTitle = 5250;
constexpr int kTxtCfgHeader = 5251;
// First of three title lines in a row, 6000 to 6002; the other products use 6007 to 6009.
constexpr int kTxtDualFirst = 6000;
constexpr int kTxtDualOtherFirst = 6007;

// The client option record: maximise is valid and on, no caption.
const int32_t kClientOptions[3] = {3, 1, 0};

ZsName* s_created = nullptr;  // xarray: every dialog window made so far
char s_curdialog[ZS_PATH_SIZE] = "";
// The dialog zs_go_home raises; set once, by the call that enters the event loop.
char s_homedialog[ZS_PATH_SIZE] = "";
// 1 until the event loop has been entered; it keeps dialogs opened from callbacks from starting a
// second loop inside the first.
int s_first = 1;
// The console counterpart of the home dialog: the first page that called zs_txt_set_home.
ZsTxtAction s_homepage = nullptr;
int* s_custom_types = nullptr;  // xarray: the custom dialog's choice

bool product_is(const char* name) { return strcmp(zs_get_prodname(), name) == 0; }

void set_text(char* field, const char* text) { zs_copy_text(field, ZS_PATH_SIZE, text); }

// Window names are compared without regard to letter case.
bool was_created(const char* window) {
  const int32_t n = s_created != nullptr ? XAR_COUNT(&s_created) : 0;
  for (int32_t i = 0; i < n; i++) {
    if (zel_stricmp(s_created[i], window) == 0) return true;
  }
  return false;
}

// A component that the form may lack is left alone, so that forms of
// products without an item need not carry it.
void set_active(const char* dialog, const char* comp, int flag) {
  if (uif_component_exists(dialog, comp)) uif_set_active(dialog, comp, flag);
}
void set_visible(const char* dialog, const char* comp, int flag) {
  if (uif_component_exists(dialog, comp)) uif_set_comp_visible(dialog, comp, flag);
}
void toggle_on(const char* dialog, const char* comp) {
  if (comp[0] != '\0' && uif_component_exists(dialog, comp)) uif_toggle_set_state(dialog, comp, 1);
}

// The help button of every form stays out of sight.
void hide_help(const char* dialog, const char* button) {
  set_active(dialog, button, 0);
  set_visible(dialog, button, 0);
}

void show_formname(const char* dialog) {
  uif_message_show(dialog, "formname", nullptr, 0, kMsgFormName, zs_get_prodtitle());
}

void on_activate(const char* dialog, const char* comp, uifCallbackFunc func) {
  uif_set_callback(dialog, comp, func, nullptr, 0, nullptr, 0);
}

// The radio button that is on in a group, "" when none.
std::string chosen_in(const char* dialog, const char* group) {
  const char* name = uif_radio_get_selected(dialog, group);
  return name != nullptr ? name : "";
}

// A missing first dialog ends the run as a product this setup refuses.
int refuse_product() {
  // Goes to the console in graphical mode too. The 0 it returns travels back through ui_init as
  // the failure of the start.
  ZelWchar text[ZS_PATH_SIZE] = {};
  message_translate(text, ZS_PATH_SIZE, kMsgUnknownProduct, zs_get_prodname());
  zel_printf("%ws\n", text);
  return 0;
}

int run_first(ZsStepFunc step) {
  // The first dialogs of some products are hooks that may be unset; the run then ends as for an
  // unknown product. What the step itself returns is not looked at.
  if (step == nullptr) {
    zs_trace("ERROR:  ui_init() - the product's first dialog is not available.\n");
    return refuse_product();
  }
  step();
  return 1;
}

// Console menus: items with their keys and the key chosen by an empty answer.
void add_item(TxtMenu* menu, int message, const char* key) {
  // The text and its key go into two arrays that belong together by index, so both must be added
  // here in the same call order.
  ZsWideLine text = {};
  zs_msgtext(text, message);
  xar_alloc_or_append(&menu->items, 1, sizeof(ZsWideLine), 4, text);
  ZsWideLine wide = {};
  strtows(wide, key);
  xar_alloc_or_append(&menu->keys, 1, sizeof(ZsWideLine), 4, wide);
}

void add_default(TxtMenu* menu, const char* key) {
  ZsWideLine wide = {};
  strtows(wide, key);
  xar_alloc_or_append(&menu->defaults, 1, sizeof(ZsWideLine), 4, wide);
}

void free_menu(TxtMenu* menu) {
  XAR_FREE(&menu->items);
  XAR_FREE(&menu->keys);
  XAR_FREE(&menu->defaults);
  XAR_FREE(&menu->result);
}

// Returns the key of the first chosen item, or "" when there is none. It is a copy, so it outlives
// the free_menu that callers do next.
std::string menu_answer(TxtMenu* menu) {
  zs_txt_menu(menu);
  return menu->result != nullptr && XAR_COUNT(&menu->result) > 0 ? menu->result[0] : "";
}

void print_title(int message, const char* argument = "") {
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, message, argument);
  zs_txt_title(text, 2, 1);
}

// zs_txt_navigate takes actions without arguments or result; these wrappers fit the wizard's steps
// to that form.
void txt_quit() { zs_confirm_quit(nullptr, 0, nullptr); }
void txt_confirm_home() { zs_confirm_home(); }
void txt_after_mainchoice() { zs_after_mainchoice(); }
void txt_std_next() { zs_std_next(); }
// Declared ahead because txt_cfg1 names it as its next action, while its body stands behind that
// page.
void txt_cfg_accept();
void txt_custom_next() { zs_custom_next(); }

// ---- basemain ----

bool config_offered() {
  // In utility mode configuration is the one thing on offer, whatever the product.
  if (zs_is_utility_mode()) return true;
  return zs_is_standalone() || product_is("zelvlux");
}

void basemain_ok(void*, intptr_t, uifCallbackInfo*) {
  // Cleared because the user may have said yes to the demos in stdinst1 and then gone home; a
  // custom or configuration run must not inherit that answer.
  zs_get_state()->demos = 0;
  zs_set_mainchoice(chosen_in("basemain", "sublay").c_str());
  zs_after_mainchoice();
}

void txt_basemain() {
  // Just the first caller becomes home: when the dualmain page came before, it stays the page to
  // return to.
  zs_txt_set_home(txt_basemain);
  print_title(kTxtMainTitle, zs_get_prodtitle());
  for (;;) {
    TxtMenu menu = {};
    ZelWchar header[ZS_PATH_SIZE];
    zs_msgtext(header, kTxtMainHeader);
    menu.header = header;
    // Utility mode installs nothing, so its menu has just configuration and exit.
    if (!zs_is_utility_mode()) {
      add_item(&menu, kTxtStandard, "standard");
      if (!product_is("zelpdmtoolkit")) add_item(&menu, kTxtCustom, "custom");
    }
    if (config_offered()) add_item(&menu, kTxtConfig, "config");
    add_item(&menu, kTxtExit, "exit");
    // After the designer's page the choice names its button: the first
    // item is the default then.
    const std::string current = zs_get_mainchoice();
    // The choice may come from another page: after dualmain it is a text such as
    // "standalone_vlux", which is no key of this menu.
    const bool listed = current == "standard" || current == "custom" || current == "config";
    add_default(&menu, listed ? current.c_str() : zs_is_utility_mode() ? "config" : "standard");
    const std::string key = menu_answer(&menu);
    free_menu(&menu);
    if (key == "exit") {
      // When the user decides against quitting, the call comes back and the menu is built and
      // shown again.
      txt_quit();
      continue;
    }
    zs_set_mainchoice(key.c_str());
    break;
  }
  zs_get_state()->demos = 0;
  // The actions are, in order: go on, show this page again, and leave. For zelvlux leaving means
  // going home, as the dialog's Cancel button does; the others quit.
  zs_txt_navigate(txt_after_mainchoice, txt_basemain,
                  product_is("zelvlux") ? txt_confirm_home : txt_quit, "basemain", 1);
}

int basemain_dialog() {
  const char* d = "basemain";
  // Callbacks are attached once, when the window is new. The settings below run each time it is
  // shown, because mode and choices may have changed since.
  if (zs_create_or_raise_dialog(d, d)) {
    on_activate(d, "ok", basemain_ok);
    if (product_is("zelvlux")) {
      ZelWchar label[16] = {};
      strtows(label, "Cancel");
      uif_set_value(d, "cancel", reinterpret_cast<intptr_t>(label));
      on_activate(d, "cancel", zs_go_home_cb);
    } else {
      on_activate(d, "cancel", zs_confirm_quit);
    }
  }
  hide_help(d, "pshelp");
  // Both installation buttons are greyed out in utility mode and configuration is switched on
  // instead.
  const int install = zs_is_utility_mode() ? 0 : 1;
  set_active(d, "standard", install);
  set_active(d, "custom", install);
  if (zs_is_utility_mode()) {
    toggle_on(d, "config");
  } else {
    set_visible(d, "config", config_offered() ? 1 : 0);
  }
  // A choice left by dualmain names no button of this form; toggle_on finds no such component and
  // leaves the form's selection as it is.
  toggle_on(d, zs_get_mainchoice());
  show_formname(d);
  if (product_is("zelpdmtoolkit")) set_visible(d, "custom", 0);
  // The nine www lines and their separator show up for zelvantel alone, and there just when
  // KVX_WWW_DIR is set.
  const bool www = product_is("zelvantel") && win_getenv("KVX_WWW_DIR") != nullptr;
  for (int i = 1; i <= 9; i++) {
    char name[8];
    snprintf(name, sizeof name, "www%d", i);
    set_visible(d, name, www ? 1 : 0);
    if (www) uif_message_show(d, name, nullptr, 0, kMsgWwwFirst + i - 1);
  }
  set_visible(d, "sep3", www ? 1 : 0);
  // Must stay last: the first dialog of the run doesn't come back from here until the event loop
  // ends.
  zs_start_event_loop(d);
  return 1;
}

// ---- dualmain ----

// Each of the four buttons reports its own change; only the one turned on
// decides.
void dual_choice_cb(void* user_data, intptr_t client_value, uifCallbackInfo*) {
  const char* button = static_cast<const char*>(user_data);
  if (uif_toggle_get_state("dualmain", button)) zs_set_standalone(static_cast<int>(client_value));
}

void dualmain_ok(void*, intptr_t, uifCallbackInfo*) {
  // The standalone setting was made by dual_choice_cb when the button changed. With a choice
  // stored, basemain doesn't put its default in place.
  zs_set_mainchoice(chosen_in("dualmain", "sublay").c_str());
  basemain();
}

// Shows the three title lines, either printed to the console or set into the components title1 to
// title3. With `vlux` these are messages 6000 to 6002, otherwise 6007 to 6009.
void dual_titles(bool vlux, bool print) {
  const int first = vlux ? kTxtDualFirst : kTxtDualOtherFirst;
  for (int i = 0; i < 3; i++) {
    if (print) {
      ZelWchar text[ZS_PATH_SIZE];
      zs_msgtext(text, first + i);
      zel_printf("%ws\n", text);
    } else {
      char name[8];
      snprintf(name, sizeof name, "title%d", i + 1);
      uif_message_show("dualmain", name, nullptr, 0, first + i);
    }
  }
}

void txt_dualmain() {
  zs_txt_set_home(txt_dualmain);
  print_title(kTxtMainTitle, zs_get_prodtitle());
  const bool vlux = product_is("zelvlux");
  dual_titles(vlux, true);
  const char* alone = vlux ? "standalone_vlux" : "standalone_strv";
  const char* module = vlux ? "module_vlux" : "module_strv";
  TxtMenu menu = {};
  add_item(&menu, vlux ? 6003 : 6005, alone);
  // The module variant isn't on offer in utility mode, just as its buttons are inactive in the
  // dialog.
  if (!zs_is_utility_mode()) add_item(&menu, vlux ? 6004 : 6006, module);
  add_default(&menu, zs_is_standalone() ? alone : module);
  const std::string key = menu_answer(&menu);
  free_menu(&menu);
  // Compares texts, not pointers, since `key` is a std::string. Any answer but the standalone key
  // counts as the module variant.
  zs_set_standalone(key == alone ? 1 : 0);
  zs_set_mainchoice(key.c_str());
  zs_txt_navigate([] { basemain(); }, txt_dualmain, txt_quit, "dualmain", 1);
}

int dualmain_dialog() {
  const char* d = "dualmain";
  static const char* const kButtons[] = {"standalone_vlux", "module_vlux", "standalone_strv",
                                         "module_strv"};
  if (zs_create_or_raise_dialog(d, d)) {
    on_activate(d, "ok", dualmain_ok);
    on_activate(d, "cancel", zs_confirm_quit);
    for (const char* b : kButtons) {
      // The prefix "standalone_" has 11 characters. The 1 or 0 found here comes back to
      // dual_choice_cb as its client value.
      const int alone = strncmp(b, "standalone_", 11) == 0 ? 1 : 0;
      // Turning one on turns the others off: each hears of its own change.
      const uifAttribute reason[] = {{UIF_OPT_CALLBACK_REASON, UIF_REASON_RADIO_ON, 0}};
      // The button's name goes along as user data. It points to a string literal, so it stays
      // valid for as long as the callback can be called.
      uif_set_callback(d, b, dual_choice_cb, const_cast<char*>(b), alone, reason, 1);
    }
  }
  hide_help(d, "pshelp");
  // The form carries the buttons of both product variants; the pair that doesn't belong to this
  // product is hidden.
  const bool vlux = product_is("zelvlux");
  if (vlux) {
    set_visible(d, "standalone_strv", 0);
    set_visible(d, "module_strv", 0);
    toggle_on(d, "standalone_vlux");
  } else {
    set_visible(d, "standalone_vlux", 0);
    set_visible(d, "module_vlux", 0);
    toggle_on(d, "standalone_strv");
  }
  // Set directly to agree with the button just switched on, without relying on that toggle to call
  // dual_choice_cb. It also replaces a module choice from an earlier visit.
  zs_set_standalone(1);
  if (zs_is_utility_mode()) {
    set_active(d, "module_vlux", 0);
    set_active(d, "module_strv", 0);
  }
  dual_titles(vlux, false);
  show_formname(d);
  zs_start_event_loop(d);
  return 1;
}

// ---- stdinst1 ----

bool demos_offered() { return !product_is("zelpdmtoolkit") && !product_is("zelstrv"); }

void stdinst1_ok(void*, intptr_t, uifCallbackInfo*) {
  const char* d = "stdinst1";
  // Both answers have to be stored before zs_std_next, which reads the installation type to make
  // the action.
  zs_get_state()->demos = chosen_in(d, "demo_sublay") == "yes_demo" ? 1 : 0;
  zs_set_insttype(chosen_in(d, "type_sublay").c_str());
  zs_std_next();
}

void txt_stdinst1() {
  print_title(kTxtStdTitle);
  TxtMenu menu = {};
  ZelWchar header[ZS_PATH_SIZE];
  zs_msgtext(header, kTxtStdHeader);
  menu.header = header;
  add_item(&menu, kTxtFull, "full");
  add_item(&menu, kTxtUpdate, "update");
  // The type chosen earlier is the default, so an empty answer keeps it.
  add_default(&menu, zs_get_insttype());
  const std::string key = menu_answer(&menu);
  free_menu(&menu);
  zs_set_insttype(key.c_str());
  if (!product_is("zelstrv")) {
    ZelWchar question[ZS_PATH_SIZE];
    zs_msgtext(question, kTxtDemoQuestion);
    // The answer given before is offered as the default. For zelstrv the question is left out and
    // the setting stays as it was.
    zs_get_state()->demos = zs_txt_yesno(question, zs_get_state()->demos ? 1 : 0);
  }
  zs_txt_navigate(txt_std_next, txt_stdinst1, txt_confirm_home, "stdinst1", 0);
}

int stdinst1_dialog() {
  const char* d = "stdinst1";
  if (zs_create_or_raise_dialog(d, d)) {
    on_activate(d, "ok", stdinst1_ok);
    on_activate(d, "cancel", zs_go_home_cb);
  }
  hide_help(d, "pshelp");
  // Both groups are set from the stored answers each time, so a dialog raised again shows the
  // current state and not its last look.
  toggle_on(d, zs_get_insttype());
  toggle_on(d, zs_get_state()->demos ? "yes_demo" : "no_demo");
  // The form is shared, so the demo question stays in sight but can't be used for the products
  // without demos.
  if (!demos_offered()) {
    for (const char* c : {"title_demo", "yes_demo", "no_demo", "sep3"}) set_active(d, c, 0);
  }
  if (product_is("zelstrv")) uif_message_show(d, "formname", nullptr, 0, kMsgStrvForm);
  zs_start_event_loop(d);
  return 1;
}

// ---- cfg1 ----

struct CfgItem {
  // One word with three uses: the radio button's name in the form, the key in the console menu,
  // and the stored configuration choice.
  const char* keyword;
  // The action type that zs_cfg_next adds: the choice "libctg", for example, adds type 43.
  int type;
  int message;  // console item
};
// The order here is the order of the console menu, and its first offered entry becomes the default
// there.
const CfgItem kCfgItems[] = {
    {"srv", 52, 5267},          {"cs", 11, 5260},           {"libctg", 43, 5262},
    {"instportmapper", 49, 5266}, {"rmportmapper", 47, 5265}, {"instole", 54, 5268},
    {"instrbm", 55, 5269},      {"instappmgr", 60, 5270},   {"cfghelp", 63, 5272},
};

const CfgItem* cfg_item(const std::string& keyword) {
  for (const CfgItem& item : kCfgItems) {
    if (keyword == item.keyword) return &item;
  }
  return nullptr;
}

bool appmgr_mode() {
  char mode[ZS_PATH_SIZE];
  zs_get_startmode(mode);
  return strcmp(mode, "appmgr") == 0;
}

// The chosen item: OLE needs the platform's support, else the step goes on.
int cfg_accept(const std::string& keyword) {
  // Refused before the choice is stored and before an action is made, so the user can pick
  // something else in the same dialog.
  if (keyword == "instole" && !zs_ole_supported()) {
    ZelWchar text[ZS_PATH_SIZE];
    zs_msgtext(text, kMsgNoOle);
    zs_errbox(text);
    return 0;
  }
  zs_set_cfgchoice(keyword.c_str());
  return zs_cfg_next();
}

void cfg1_ok(void*, intptr_t, uifCallbackInfo*) {
  // The form differs by product, so the group is looked up in the form that is in use and not in a
  // fixed "cfg1".
  const char* form = zs_get_cfgform();
  cfg_accept(chosen_in(form, "type_sublay"));
}

// Keywords without a rule are offered to each product. For zelstrv that leaves instrbm, instappmgr
// and cfghelp, which makes instrbm its default; a new table entry shows up everywhere unless it
// gets a rule here.
bool txt_cfg_offers(const char* keyword) {
  const std::string k = keyword;
  if (k == "srv") return product_is("zelpdm");
  if (k == "cs") return !product_is("zelstrv");
  if (k == "libctg" || k == "instole") return product_is("zelvantel");
  if (k == "instportmapper" || k == "rmportmapper") {
    return product_is("zelpdm") || product_is("zelvantel");
  }
  return true;
}

void txt_cfg1() {
  print_title(kTxtCfgTitle);
  TxtMenu menu = {};
  ZelWchar header[ZS_PATH_SIZE];
  zs_msgtext(header, kTxtCfgHeader);
  menu.header = header;
  const char* first = nullptr;
  for (const CfgItem& item : kCfgItems) {
    if (!txt_cfg_offers(item.keyword)) continue;
    add_item(&menu, item.message, item.keyword);
    if (first == nullptr) first = item.keyword;
  }
  if (first != nullptr) add_default(&menu, first);
  const std::string key = menu_answer(&menu);
  free_menu(&menu);
  // The key is stored because the next action takes no arguments: txt_cfg_accept reads it back
  // when the user goes on.
  zs_set_cfgchoice(key.c_str());
  zs_txt_navigate(txt_cfg_accept, txt_cfg1, txt_confirm_home, "cfg1", 0);
}

void txt_cfg_accept() { cfg_accept(zs_get_cfgchoice()); }

int cfg1_dialog() {
  // The form's name is also the window's name, so each product's form is remembered separately as
  // created.
  const char* d = zs_get_cfgform();
  if (zs_create_or_raise_dialog(d, d)) {
    on_activate(d, "ok", cfg1_ok);
    on_activate(d, "cancel", zs_go_home_cb);
  }
  hide_help(d, "pshelp");
  toggle_on(d, zs_get_cfgchoice());
  // Started for the application manager, the dialog leaves that one choice usable and switches it
  // on.
  if (appmgr_mode()) {
    toggle_on(d, "instappmgr");
    for (const char* c : {"cs", "cstxt1", "libctg", "libtxt1", "cfghelp", "instportmapper",
                          "rmportmapper", "instole", "instrbm"}) {
      set_active(d, c, 0);
    }
    set_active(d, "instappmgr", 1);
  } else {
    const int vantel = product_is("zelvantel") ? 1 : 0;
    // set_active passes over components that a form lacks, so this one list serves the forms of
    // the different products.
    set_active(d, "libctg", vantel);
    set_active(d, "libtxt1", vantel);
    set_active(d, "instportmapper", 0);
    set_active(d, "rmportmapper", 0);
    const int glidex = product_is("zelglidex") ? 1 : 0;
    set_active(d, "cs", glidex);
    set_active(d, "cstxt1", glidex);
    if (glidex) set_active(d, "cstxt2", 1);
    set_active(d, "instole", 1);
  }
  zs_start_event_loop(d);
  return 1;
}

// ---- custinst ----

void custinst_ok(void*, intptr_t, uifCallbackInfo*) {
  const char* d = "custinst";
  uifCellIndex* cells = nullptr;
  // This gives cells, not rows: a row selected across two columns comes up twice, which is why
  // titles are gathered without repeats.
  const int32_t n = uif_table_get_selected_cells(d, "swtab", &cells);
  std::vector<std::u16string> titles;
  for (int32_t i = 0; i < n && cells != nullptr; i++) {
    ZelWchar* text = nullptr;
    // Column 0 holds the title; a cell without a text is passed over.
    if (uif_table_query_value(d, "swtab", cells[i].row, 0, &text) != 0 || text == nullptr) continue;
    std::u16string title(text);
    bool seen = false;
    for (const std::u16string& t : titles) seen = seen || t == title;
    if (!seen) titles.push_back(title);
  }
  // The pointers are taken after the last push_back: a growing vector moves its strings, and
  // pointers taken earlier could dangle.
  std::vector<const ZelWchar*> list;
  for (const std::u16string& t : titles) list.push_back(t.c_str());
  zs_custinst_accept(list.data(), static_cast<int>(list.size()));
}

// The offered types with their titles, in the custom list's order.
void offered_rows(std::vector<int>* types, std::vector<std::u16string>* titles) {
  int* all = nullptr;
  zs_get_custom_types(&all);
  const int32_t n = all != nullptr ? XAR_COUNT(&all) : 0;
  for (int32_t i = 0; i < n; i++) {
    ZelWchar title[ZS_PATH_SIZE] = {}, header[ZS_PATH_SIZE] = {};
    // Types that can't be offered are skipped in both lists, so that an index means the same entry
    // in each.
    if (!zs_custom_row_offered(all[i], title, header)) continue;
    types->push_back(all[i]);
    titles->push_back(title);
  }
  XAR_FREE(&all);
}

void txt_custinst() {
  print_title(kTxtCustTitle);
  std::vector<int> types;
  std::vector<std::u16string> titles;
  offered_rows(&types, &titles);
  TxtMenu menu = {};
  ZelWchar prompt[ZS_PATH_SIZE], header[ZS_PATH_SIZE];
  zs_msgtext(prompt, kTxtCustPrompt);
  zs_msgtext(header, kTxtCustHeader);
  // These point to local buffers, which must live until zs_txt_menu has returned.
  menu.title = prompt;
  menu.header = header;
  menu.allow_many = 1;
  for (size_t i = 0; i < types.size(); i++) {
    ZsWideLine item = {};
    // One character less than the buffer, which was zeroed before, so a long title is cut but
    // keeps its terminator.
    zel_wstrncpy(item, titles[i].c_str(), ZS_PATH_SIZE - 1);
    xar_alloc_or_append(&menu.items, 1, sizeof(ZsWideLine), 4, item);
  }
  zs_txt_menu(&menu);
  std::vector<std::u16string> chosen;
  const int32_t n = menu.result != nullptr ? XAR_COUNT(&menu.result) : 0;
  for (int32_t i = 0; i < n; i++) {
    ZsWideLine wide = {};
    strtows(wide, menu.result[i]);
    // No keys were added to this menu; the answers are taken as titles, which is what
    // zs_custinst_accept looks up. They are copied because free_menu releases the result.
    chosen.emplace_back(wide);
  }
  free_menu(&menu);
  std::vector<const ZelWchar*> list;
  for (const std::u16string& t : chosen) list.push_back(t.c_str());
  if (!zs_custinst_accept(list.data(), static_cast<int>(list.size()))) return;
  // Accepting has merely stored the types; the actions are made in txt_custom_next, once the user
  // goes on.
  zs_txt_navigate(txt_custom_next, txt_custinst, txt_confirm_home, "custinst", 0);
}

int custinst_dialog() {
  const char* d = "custinst";
  if (zs_create_or_raise_dialog(d, d)) {
    on_activate(d, "ok", custinst_ok);
    on_activate(d, "cancel", zs_go_home_cb);
  }
  hide_help(d, "pshelp");
  std::vector<int> types;
  std::vector<std::u16string> titles;
  offered_rows(&types, &titles);
  // One text per cell: the title, and nothing in any further column.
  const int32_t columns = std::max<int32_t>(1, uif_table_get_num_columns(d, "swtab"));
  static ZelWchar empty[1] = {0};
  std::vector<ZelWchar*> cells;
  // The cells are laid out row by row: two titles in a table of three columns give title, empty,
  // empty, title, empty, empty. The count must be titles times columns, since just the number of
  // rows is passed.
  for (std::u16string& t : titles) {
    cells.push_back(t.data());
    for (int32_t c = 1; c < columns; c++) cells.push_back(empty);
  }
  // The rows are set anew on each showing, as the offered types may differ from the last time.
  uif_table_set_rows(d, "swtab", static_cast<int32_t>(titles.size()), cells.data(), nullptr, 0);
  zs_start_event_loop(d);
  return 1;
}

// ---- collected messages ----

void zsmsgs_ok(void*, intptr_t, uifCallbackInfo*) { process_dialogs(); }

void txt_zsmsgs() {
  print_title(kMsgCollected);
  EndMessages* m = zs_get_endmsgs();
  const int32_t n = m->lines != nullptr ? XAR_COUNT(&m->lines) : 0;
  for (int32_t i = 0; i < n; i++) zel_printf("%ws\n", m->lines[i]);
  zs_txt_navigate([] { process_dialogs(); }, txt_zsmsgs, txt_confirm_home, "zsmsgs", 0);
}

void app_function() {}

}  // namespace

int ui_init(int argc, char** argv) {
  // The system file's trail directory is drive C:, which a fresh platform
  // root has not made yet.
  CreateDirectoryA("C:\\", nullptr);
  // The back end shows the main frame, inside which every dialog opens,
  // only while an application function is set; the framework never calls it.
  uifAttribute options[] = {{UIF_OPT_NO_TRAIL, 0, 0},
                            {UIF_OPT_APP_FUNCTION, reinterpret_cast<intptr_t>(&app_function), 0}};
  // A copy, because the call takes the count by address; the caller's own value stays as it was.
  int count = argc;
  if (uif_init_application(&count, argv, "zelsetup", "Zel/SETUP", 2, options, 2) != 0) return 0;
  return zs_show_first_dialog();
}

int zs_show_first_dialog() {
  // A screen that is too small gets a notice whose button quits, and no product dialog is prepared
  // at all.
  if (zs_is_gui() && !zs_is_bigscreen()) {
    if (zs_create_or_raise_dialog("smallwin", "smallwin")) {
      on_activate("smallwin", "ok", zs_quit_cb);
    }
    zs_start_event_loop("smallwin");
    return 1;
  }
  zs_check_admin_user();
  zs_init_choices();
  // A name that isn't known leaves -1 here and so ends in the default branch.
  int prodnum = -1;
  zs_prodname_to_num(zs_get_prodname(), &prodnum);
  ZsWizardHooks* hooks = zs_wizard_hooks();
  // Except for dualmain, which sets it itself, each branch sets the standalone flag before its
  // first page is shown, because basemain reads it to decide whether configuration is offered.
  switch (prodnum) {
    case 0: case 1: case 3: case 10: case 12: case 13:
      zs_set_standalone(1);
      return basemain();
    case 4:
      zs_set_standalone(0);
      return basemain();
    case 9:
      return dualmain();
    case 5: case 14:
      zs_set_standalone(0);
      return run_first(hooks->docs_first);
    case 6:
      zs_set_standalone(0);
      return run_first(hooks->libs_first);
    case 7: case 8:
      zs_set_standalone(0);
      return zs_demomain();
    default:
      // A product this setup does not install says so and fails the run.
      zs_trace("ERROR:  ui_init() - invalid prodnum.\n");
      return refuse_product();
  }
}

int zs_is_bigscreen() {
  // Both sides have to be large enough: 1280 by 720 is refused for its height.
  return GetSystemMetrics(SM_CXSCREEN) >= 1024 && GetSystemMetrics(SM_CYSCREEN) >= 768 ? 1 : 0;
}

// 1 tells the caller to attach its callbacks, 0 that the window exists and has them already.
// Callers that attached them on 0 as well would do it on each showing.
int zs_create_or_raise_dialog(const char* window, const char* resource) {
  // Set ahead of the creation, so the name counts as current even when the window can't be made.
  zs_set_curdialog(window);
  if (was_created(window)) {
    uif_raise(window);
    return 0;
  }
  const uifAttribute options[] = {
      {UIF_OPT_WINDOW_EVENT_OPTIONS, reinterpret_cast<intptr_t>(kClientOptions), 0}};
  if (uif_create_client(window, resource, options, 1) != 0) {
    char line[ZS_PATH_SIZE + 64];
    snprintf(line, sizeof line, "ERROR:  zs_create_or_raise_dialog() - cannot create %s.\n",
             window);
    zs_trace(line);
    // Also 1, though there is no window. The name isn't remembered, so the next call tries to
    // create it again instead of raising nothing.
    return 1;
  }
  ZsName name = {};
  set_text(name, window);
  xar_alloc_or_append(&s_created, 1, sizeof(ZsName), 4, name);
  return 1;
}

// The first dialog of the run becomes home and enters the loop; for later ones, opened by
// callbacks of that loop, this returns at once.
int zs_start_event_loop(const char* dialog) {
  if (!s_first) return 1;
  // Cleared before the loop starts, since the callbacks that run inside it come through here
  // again.
  s_first = 0;
  set_text(s_homedialog, dialog);
  uif_main_loop();
  return 1;
}

int zs_txt_set_home(ZsTxtAction page) {
  if (s_homepage == nullptr) s_homepage = page;
  return 1;
}

void zs_set_curdialog(const char* name) { set_text(s_curdialog, name != nullptr ? name : ""); }
const char* zs_get_curdialog() { return s_curdialog; }
const char* zs_get_homedialog() { return s_homedialog; }

int zs_go_home() {
  // The state is reset first, so that the home page is shown with fresh settings and not with
  // those of the abandoned path.
  zs_reset_state();
  if (!zs_is_gui()) {
    if (s_homepage != nullptr) s_homepage();
    return 1;
  }
  zs_set_curdialog(s_homedialog);
  // The home dialog is raised as it stands; its set-up code doesn't run again here, unlike on the
  // console, where the page is built anew.
  if (s_homedialog[0] != '\0') uif_raise(s_homedialog);
  return 1;
}

void zs_go_home_cb(void*, intptr_t, uifCallbackInfo*) { zs_go_home(); }

void zs_confirm_home_cb(void*, intptr_t, uifCallbackInfo*) { zs_confirm_home(); }

// On the console the answer is known at once, and a "no" returns to the caller. In graphical mode
// this just opens the box, and going home happens later in its callback.
int zs_confirm_home() {
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, kMsgConfirmHome);
  if (!zs_is_gui()) {
    if (zs_txt_yesno(text, -1)) zs_go_home();
    return 1;
  }
  return zs_msgbox(kTitleHome, ZS_BOX_YESNO_WARNING, text, zs_go_home_cb, zs_noop_cb);
}

// It only warns: the result is 1 on each path, and the wizard goes on even for a user who isn't
// the administrator.
int zs_check_admin_user() {
  static const char* const kSkipped[] = {"Zel/LIBRARY", "QX/Library", "Zel/USERGUIDE", "Zel/HELP",
                                         "Zel/DEMO", "Zel/VANTEL Training Files"};
  // Titles in this list need no administrator, so they leave before any user name is looked up.
  for (const char* title : kSkipped) {
    if (strcmp(zs_get_prodtitle(), title) == 0) return 1;
  }
  char admin[ZS_PATH_SIZE] = "";
  if (zs_check_admin(admin)) return 1;
  char user[ZS_PATH_SIZE] = "";
  zs_get_username(user);
  std::string lower = user;
  // The cast to unsigned char matters for names with characters above 127: tolower is undefined
  // for negative values.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (lower == admin) return 1;
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, kMsgNotAdmin, user, admin);
  zs_msgbox(kTitleAdmin, ZS_BOX_WARNING, text, nullptr, nullptr);
  return 1;
}

int basemain() {
  // The default is set just when nothing was chosen yet, so a choice made on an earlier page or
  // visit survives.
  if (zs_get_mainchoice()[0] == '\0') {
    zs_set_mainchoice(zs_is_utility_mode() ? "config" : "standard");
  }
  if (!zs_is_gui()) {
    txt_basemain();
    return 1;
  }
  return basemain_dialog();
}

int dualmain() {
  if (zs_get_mainchoice()[0] == '\0') {
    zs_set_mainchoice(zs_is_utility_mode() ? "config" : "standard");
  }
  if (!zs_is_gui()) {
    // Makes the standalone entry the default of the console menu; the dialog sets the flag itself.
    zs_set_standalone(1);
    txt_dualmain();
    return 1;
  }
  return dualmain_dialog();
}

int stdinst1() {
  if (!zs_is_gui()) {
    txt_stdinst1();
    return 1;
  }
  return stdinst1_dialog();
}

int cfg1() {
  if (!zs_is_gui()) {
    txt_cfg1();
    return 1;
  }
  return cfg1_dialog();
}

int custinst() {
  if (!zs_is_gui()) {
    txt_custinst();
    return 1;
  }
  return custinst_dialog();
}

int zs_after_mainchoice() {
  const std::string choice = zs_get_mainchoice();
  if (choice == "standard") {
    int prodnum = -1;
    zs_prodname_to_num(zs_get_prodname(), &prodnum);
    // Product number 3 has an installation-type step of its own, supplied as a hook; the others
    // share stdinst1.
    if (prodnum != 3) return stdinst1();
    ZsStepFunc step = zs_wizard_hooks()->pdm_insttype;
    if (step == nullptr) {
      // The PDM product cannot be installed without its install-type step.
      zs_trace("ERROR:  zs_after_mainchoice() - the PDM install type is not available.\n");
      refuse_product();
      // The run has to end here, since the next statement calls `step`, which is null in this
      // case.
      zel_exit(-1);
    }
    return step();
  }
  if (choice == "config") return cfg1();
  // Takes what is left over: "custom", but also any text that is neither "standard" nor "config".
  return custinst();
}

int zs_std_next() {
  // The product number serves as the action type. The second value is 1 for "update" and 0 for any
  // other type, "full" among them.
  zs_add_action(zs_get_prodnum(), strcmp(zs_get_insttype(), "update") == 0 ? 1 : 0);
  return zs_first_action_path();
}

int zs_cfg_next() {
  const CfgItem* item = cfg_item(zs_get_cfgchoice());
  if (item == nullptr) {
    zs_trace("ERROR:  zs_cfg_next() - unknown configuration choice.\n");
    return 0;
  }
  // The action must be added before zs_first_action_path, which starts on the path of the actions
  // made so far.
  zs_add_action(item->type, 0);
  return zs_first_action_path();
}

int zs_custom_next() {
  const int32_t n = s_custom_types != nullptr ? XAR_COUNT(&s_custom_types) : 0;
  for (int32_t i = 0; i < n; i++) zs_add_action(s_custom_types[i], 1);
  // Freed once the actions are made, so that going home and coming back doesn't add the same types
  // again.
  XAR_FREE(&s_custom_types);
  return zs_first_action_path();
}

const char* zs_get_cfgform() {
  struct Form {
    const char* product;
    const char* form;
  };
  // Products that aren't listed, zelvantel for one, use the common form "cfg1".
  static const Form kForms[] = {{"zelminel", "mncfg1"},  {"zelpdm", "pdmcfg1"},
                                {"zelglidex", "gldcfg1"}, {"zeltinta", "tintacfg"},
                                {"zelvlux", "vluxcfg"},   {"zelstrv", "strvcfg"}};
  for (const Form& f : kForms) {
    if (product_is(f.product)) return f.form;
  }
  return "cfg1";
}

int zs_custom_row_offered(int type, ZelWchar* title, ZelWchar* header) {
  const ActionTypeRow* row = zs_get_actrow(type);
  if (row == nullptr) return 0;
  ZsName* archs = nullptr;
  zs_get_cd_archs(&archs);
  // The CD's architectures are narrowed to those the row allows; when none is left, there is
  // nothing to install and the type isn't offered.
  zs_limit_archs(&archs, row);
  const int32_t n = archs != nullptr ? XAR_COUNT(&archs) : 0;
  // The count was taken before, because the array is gone after this.
  XAR_FREE(&archs);
  if (n == 0) return 0;
  // `title` needs ZS_PATH_SIZE characters. Either output may be null when the caller just wants
  // the yes or no.
  if (title != nullptr) zs_msgtext(title, row->title);
  if (header != nullptr) header[0] = 0;
  return 1;
}

int zs_custinst_accept(const ZelWchar* const* titles, int count) {
  if (count <= 0 || titles == nullptr) {
    ZelWchar text[ZS_PATH_SIZE];
    zs_msgtext(text, kMsgNoSoftware);
    zs_errbox(text);
    return 0;
  }
  // Empties the list from an earlier visit; without this, going back and choosing again would add
  // to the old choice.
  if (s_custom_types != nullptr) XAR_RESIZE(&s_custom_types, 0);
  for (int i = 0; i < count; i++) {
    const ActionTypeRow* row = zs_actrow_by_title(titles[i]);
    // A title without a table row is skipped and the rest of the choice still counts.
    if (row == nullptr) continue;
    xar_alloc_or_append(&s_custom_types, 1, sizeof(int), 4, &row->type);
  }
  // The dialog goes straight on. The console page goes on by itself, through txt_custom_next,
  // after the user has confirmed.
  if (zs_is_gui()) return zs_custom_next();
  return 1;
}

int zs_show_msgs() {
  EndMessages* m = zs_get_endmsgs();
  const int32_t n = m->lines != nullptr ? XAR_COUNT(&m->lines) : 0;
  // With nothing collected there is no page to show, and the queue goes on as if ok had been
  // pressed.
  if (n == 0) return process_dialogs();
  if (!zs_is_gui()) {
    txt_zsmsgs();
    return 1;
  }
  const char* d = "zsmsgs";
  if (zs_create_or_raise_dialog(d, d)) on_activate(d, "ok", zsmsgs_ok);
  // This form names its help button "zshelp", where the other dialogs here use "pshelp".
  hide_help(d, "zshelp");
  uif_message_show(d, "formname", nullptr, 0, kMsgCollected);
  ZelWchar empty[1] = {0};
  uif_set_value(d, "title", reinterpret_cast<intptr_t>(empty));
  for (const char* c : {"header", "msgs", "sep2"}) uif_set_comp_visible(d, c, 1);
  std::vector<ZelWchar*> items;
  for (int32_t i = 0; i < n; i++) items.push_back(m->lines[i]);
  uif_set_text_items(d, "msgs", n, items.data(), nullptr, 0);
  uif_set_selection_policy(d, "msgs", 2);
  // No event loop is started here, so one must be running already for the ok button to be heard.
  return 1;
}

// Forgets the bookkeeping but closes no window: afterwards each dialog counts as not yet made, and
// the next one shown becomes home and enters the event loop.
void zs_first_test_reset() {
  XAR_FREE(&s_created);
  XAR_FREE(&s_custom_types);
  s_curdialog[0] = '\0';
  s_homedialog[0] = '\0';
  s_first = 1;
  s_homepage = nullptr;
}
