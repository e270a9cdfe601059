// The per-action path loop with its architecture and language step: what
// is offered and preselected, the OK's rules (the setup's own programs for
// this machine, the languages of documentation actions, the Japanese
// warning on Windows 95) and where the loop goes next.
#include "setup/zsarchlang.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "foundation/xarray.h"
#include "setup/zsboxhook.h"
#include "setup/zscdidx.h"
#include "setup/zsmain.h"
#include "setup/zsqueue.h"
#include "setup/zswizhooks.h"

namespace {

// Walks the chosen actions one at a time, with the position held in `s_action` and `s_row`. No
// function loops here: zs_next_action_path() advances and hands control to a hook or to
// zs_ask_archlang(), and the loop moves again only when a step ends in zs_archlang_done(), which
// comes back by way of the help step. The list functions answer for the current action, and
// zs_archlang_accept() stores the user's choice in it. zs_first_action_path() must run first,
// because it resets the position.
constexpr int32_t RELOC = 4;
constexpr int kMsgNoArch = 413;
constexpr int kMsgJapaneseWin95 = 418;
constexpr int kTitleWarning = 165;
constexpr int kKindInstall = 501;

int s_action = -1;
ActionTypeRow* s_row = nullptr;

struct MainType {
  const char* product;
  int type;
};

// The main action type of each product that has an on-line help step.
const MainType kMainTypes[] = {
    {"zelvantel", 0}, {"zelminel", 50}, {"zelvlux", 19},
    {"zelstrv", 26},  {"zeltinta", 22}, {"zelglidex", 53},
};

int action_count() {
  SetupState* state = zs_get_state();
  return state->actions == nullptr ? 0 : XAR_COUNT(&state->actions);
}

int32_t list_count(const void* handle_address) {
  return xar_load_handle(handle_address) == nullptr ? 0 : XAR_COUNT(handle_address);
}

// Leaves a real array of length 0 even when the handle was NULL, so later appends and counts have
// something to work on.
void empty_list(ZsName** list) {
  if (*list == nullptr) {
    *list = static_cast<ZsName*>(xar_alloc(0, sizeof(ZsName), RELOC));
  } else {
    XAR_RESIZE(list, 0);
  }
}

void append_name(ZsName** list, const char* text) {
  ZsName name = {};
  snprintf(name, sizeof name, "%s", text);
  xar_alloc_or_append(list, 1, sizeof(ZsName), RELOC, name);
}

// The target is emptied before the source is read, so the two must be different arrays; copying a
// list onto itself would lose it.
void copy_list(ZsName** out, ZsName* const* from) {
  empty_list(out);
  const int32_t n = list_count(from);
  for (int32_t i = 0; i < n; i++) append_name(out, (*from)[i]);
}

bool has_name(ZsName* const* list, const char* name, bool ignore_case) {
  const int32_t n = list_count(list);
  for (int32_t i = 0; i < n; i++) {
    if ((ignore_case ? strcasecmp((*list)[i], name) : strcmp((*list)[i], name)) == 0) return true;
  }
  return false;
}

// Whether this machine's architecture is among the chosen ones.
bool machine_chosen(ZsName* const* archs) {
  const char* mach = zs_get_machname();
  const int32_t n = list_count(archs);
  for (int32_t i = 0; i < n; i++) {
    if (strcmp((*archs)[i], mach) == 0 || zs_hp_archs_compatible((*archs)[i], mach)) return true;
  }
  return false;
}

// The setup's own files for this machine go with every chosen action; each
// action gets the section once.
void add_machine_install() {
  ZsName section = {};
  // On a machine named hp700 the section is "hp700install".
  snprintf(section, sizeof section, "%sinstall", zs_get_machname());
  const int n = action_count();
  for (int i = 0; i < n; i++) {
    SetupAction* a = &zs_get_state()->actions[i];
    if (!has_name(&a->sections, section, false)) append_name(&a->sections, section);
  }
}

// zs_archlang_accept() has stored the choice before it asks, so Yes only has to move on. No leaves
// the loop where it is, and the next OK replaces the stored architectures and languages.
void jp_yes(void*, intptr_t, uifCallbackInfo*) { zs_archlang_done(); }
void jp_no(void*, intptr_t, uifCallbackInfo*) {}

}  // namespace

int zs_hp_archs_compatible(const char*, const char*) { return 0; }

int zs_get_path_action() { return s_action; }
ActionTypeRow* zs_get_path_row() { return s_row; }
SetupAction* zs_get_path_action_rec() {
  // Gives NULL both before the first action and after the last, when the index equals the count;
  // callers rely on this as their test for a current action.
  return s_action >= 0 && s_action < action_count() ? &zs_get_state()->actions[s_action] : nullptr;
}

int zs_first_action_path() {
  s_action = -1;
  s_row = nullptr;
  return zs_next_action_path();
}

int zs_next_action_path() {
  s_action += 1;
  if (s_action >= action_count()) return zs_plan_actions();
  SetupAction* a = zs_get_path_action_rec();
  s_row = zs_get_actrow(a->type);
  ZsWizardHooks* hooks = zs_wizard_hooks();
  // Type 61 has its own configuration step in place of the path and architecture steps. Without
  // that hook the action is passed over by calling this function again.
  if (a->type == 61) {
    if (hooks->wpubcfg != nullptr) return hooks->wpubcfg();
    return zs_next_action_path();
  }
  if (hooks->ask_path != nullptr) return hooks->ask_path();
  // Without the path step the action keeps the load point it has.
  return zs_ask_archlang();
}

int zs_ask_archlang() {
  // One of the two questions is enough to show the step; a row that asks neither goes straight on.
  if (s_row == nullptr || (!s_row->ask_archs && !s_row->ask_langs)) return zs_archlang_done();
  ZsWizardHooks* hooks = zs_wizard_hooks();
  if (hooks->show_archlang != nullptr) return hooks->show_archlang();
  zs_trace("zs_ask_archlang() - the step cannot be shown.\n");
  return 1;
}

int zs_archlang_done() {
  if (zs_is_main_path_action()) {
    ZsWizardHooks* hooks = zs_wizard_hooks();
    if (hooks->proc_help != nullptr) return hooks->proc_help();
  }
  return zs_proc_help_next();
}

int zs_proc_help_next() { return zs_next_action_path(); }

int zs_is_main_path_action() {
  const SetupAction* a = zs_get_path_action_rec();
  if (a == nullptr) return 0;
  for (const MainType& m : kMainTypes) {
    // The first product that matches decides. For "zelminel" the types 50 and 63 give 1 and type 0
    // gives 0; a product outside the table gives 0 for every type.
    if (strcmp(zs_get_prodname(), m.product) == 0) return a->type == m.type || a->type == 63 ? 1 : 0;
  }
  return 0;
}

int zs_get_offered_archs(ZsName** list) {
  if (list == nullptr) return 0;
  empty_list(list);
  const SetupAction* a = zs_get_path_action_rec();
  if (a == nullptr || s_row == nullptr) return 0;
  // Kinds other than 501 work on what is already at the load point, so the offer comes from there
  // and not from the CD. With no hook the list stays empty, yet the answer is still 1.
  if (s_row->kind != kKindInstall) {
    ZsWizardHooks* hooks = zs_wizard_hooks();
    if (hooks->installed_archs != nullptr) hooks->installed_archs(a->loadpoint, list);
    return 1;
  }
  if (a->type == 16 || a->type == 62) return zs_get_cd_archdirs(list);
  if (a->type == 13) {
    // An hp8k machine is offered hp700 here; other machine names are offered unchanged.
    append_name(list, strcmp(zs_get_machname(), "hp8k") == 0 ? "hp700" : zs_get_machname());
    return 1;
  }
  zs_get_cd_archs(list);
  zs_limit_archs(list, s_row);
  return 1;
}

int zs_get_default_archs(ZsName** list) {
  if (list == nullptr) return 0;
  SetupAction* a = zs_get_path_action_rec();
  empty_list(list);
  if (a == nullptr) return 0;
  // An earlier choice stored in the action wins, so coming back to the step shows it again; only
  // an action without one starts from this machine's name.
  if (list_count(&a->archs) > 0) {
    copy_list(list, &a->archs);
  } else {
    append_name(list, zs_get_machname());
  }
  return 1;
}

int zs_get_offered_langs(ZsName** list) {
  if (list == nullptr) return 0;
  empty_list(list);
  const SetupAction* a = zs_get_path_action_rec();
  if (a == nullptr) return 0;
  if (a->type == 16) return zs_get_doc_langs(list);
  if (a->type == 62) return zs_get_html_langs(list);
  return zs_get_cd_langs(list);
}

int zs_get_default_langs(ZsName** list) {
  if (list == nullptr) return 0;
  SetupAction* a = zs_get_path_action_rec();
  empty_list(list);
  if (a == nullptr) return 0;
  copy_list(list, &a->langs);
  return 1;
}

// Both names must be present, compared without regard to case. `message` may be NULL when only the
// answer is wanted.
int zs_check_jp_win95(ZsName* archs, ZsName* langs, ZelWchar* message) {
  if (!has_name(&archs, "i486_win95", true) || !has_name(&langs, "japanese", true)) return 0;
  if (message != nullptr) zs_msgtext(message, kMsgJapaneseWin95);
  return 1;
}

int zs_archlang_accept(ZsName* archs, ZsName* langs) {
  SetupAction* a = zs_get_path_action_rec();
  if (a == nullptr) return 0;
  // Type 62 is the one type that may go on with no architecture. The others are refused here,
  // before anything in the action has changed.
  if (list_count(&archs) <= 0 && a->type != 62) {
    ZelWchar text[ZS_PATH_SIZE] = {};
    zs_msgtext(text, kMsgNoArch);
    zs_errbox(text);
    return 0;
  }
  copy_list(&a->archs, &archs);
  // If the machine is hp700 and only another architecture was chosen, every action gets
  // "hp700install", not just the current one.
  if (!machine_chosen(&a->archs) && a->type != 62) add_machine_install();
  // The list may have moved with the other actions' sections: look again.
  a = zs_get_path_action_rec();
  empty_list(&a->langs);
  // Types 16 and 62 get usascii ahead of the chosen languages, even when none was chosen.
  if (a->type == 16 || a->type == 62) append_name(&a->langs, "usascii");
  const int32_t n = list_count(&langs);
  for (int32_t i = 0; i < n; i++) append_name(&a->langs, langs[i]);
  ZelWchar text[ZS_PATH_SIZE] = {};
  if (zs_check_jp_win95(a->archs, a->langs, text)) {
    return zs_msgbox(kTitleWarning, ZS_BOX_YESNO_WARNING, text, jp_yes, jp_no);
  }
  zs_archlang_done();
  return 1;
}
