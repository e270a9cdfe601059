// The dialog queue: plans every action's dialogs and CD sections, then
// shows the queued dialogs one by one and ends in the action summary.
#include "setup/zsqueue.h"

#include <cstdio>
#include <cstring>

#include "foundation/xarray.h"
#include "setup/zsmain.h"
#include "setup/zsstate.h"
#include "setup/zssummary.h"
#include "setup/zstables.h"
#include "setup/zswizhooks.h"

namespace {

// Plans the dialogs and CD sections of every action, then walks the queued dialogs.
// zs_plan_actions fills each action's two lists and puts the shared position, s_action and
// s_dialog, before the start; it must run before the walk. zs_next_action moves to the next action
// and process_dialogs to the next dialog in it, each calling the other when its part is done,
// until the actions run out and the summary is shown. The dialogs themselves and the readers of
// existing installations are plugged in as function pointers.
constexpr int32_t RELOC = 4;

// Index of the current action, -1 before the first. Both positions are raised before use, so -1
// leads to element 0.
int s_action = -1;
int s_dialog = -1;

ZsWizardHooks s_hooks = {};
// Indexed by dialog type; a null entry means that nothing has been registered for it.
ZsStepFunc s_dialogs[ZS_DIALOG_TYPES] = {};

int action_count() {
  SetupState* state = zs_get_state();
  return state->actions == nullptr ? 0 : XAR_COUNT(&state->actions);
}

// The pointer holds only until the action list grows, since appending may move the list.
SetupAction* action_at(int index) {
  if (index < 0 || index >= action_count()) return nullptr;
  return &zs_get_state()->actions[index];
}

int32_t list_count(const void* handle_address) {
  return xar_load_handle(handle_address) == nullptr ? 0 : XAR_COUNT(handle_address);
}

void empty_queue(SetupAction* a) {
  if (a->dialogs == nullptr) {
    a->dialogs = static_cast<int*>(xar_alloc(0, sizeof(int), RELOC));
  } else {
    XAR_RESIZE(&a->dialogs, 0);
  }
}

void read_installation(const SetupAction* a) {
  if (s_hooks.read_installation != nullptr) s_hooks.read_installation(a->loadpoint);
}

// For a full installation type 12 queues 1, 2, 15, type 13 queues 1, 2, 13, 14, and type 45 queues
// 1, 2, 15, 13, 14. The order of the calls is the order in which the dialogs appear.
void pdm_rules(SetupAction* a) {
  const char* insttype = zs_get_insttype();
  if (a->type == 13 || a->type == 45) {
    // Done for every installation type, before the queue is built.
    if (s_hooks.read_pdmpath != nullptr) s_hooks.read_pdmpath(a->loadpoint);
  }
  if (strcmp(insttype, "full") == 0) {
    add_dialog_type(&a->dialogs, 1, 0);
    add_dialog_type(&a->dialogs, 2, 0);
    if (a->type == 12 || a->type == 45) add_dialog_type(&a->dialogs, 15, 0);
    if (a->type == 13 || a->type == 45) {
      add_dialog_type(&a->dialogs, 13, 0);
      add_dialog_type(&a->dialogs, 14, 0);
    }
  } else if (strcmp(insttype, "update") == 0) {
    read_installation(a);
  }
}

void product_rules(SetupAction* a) {
  const char* insttype = zs_get_insttype();
  if (strcmp(insttype, "full") == 0) {
    if (zs_is_standalone()) add_dialog_type(&a->dialogs, 5, 0);
  } else if (strcmp(insttype, "update") == 0) {
    read_installation(a);
  }
}

struct CfgQueue {
  const char* keyword;
  int type;
};

// The configuration menu's keywords and the one dialog type each queues.
const CfgQueue kCfgQueues[] = {
    {"libctg", 11},         {"instportmapper", 17}, {"rmportmapper", 16}, {"instole", 18},
    {"instrbm", 19},        {"instappmgr", 20},     {"cfghelp", 22},      {"cs", 7},
};

void config_rules(SetupAction* a) {
  const char* choice = zs_get_cfgchoice();
  for (const CfgQueue& q : kCfgQueues) {
    if (strcmp(choice, q.keyword) == 0) {
      add_dialog_type(&a->dialogs, q.type, 0);
      return;
    }
  }
  // Any other keyword is the PDM server menu.
  add_dialog_type(&a->dialogs, 1, 0);
  add_dialog_type(&a->dialogs, 0, 0);
  read_installation(a);
  // Comes after the hook, so whatever the hook puts into the state is part of the snapshot.
  zs_snapshot_state();
}

void add_section(SetupAction* a, const char* first, const char* second) {
  ZsName name;
  // A combined name longer than a ZsName is cut, not refused.
  snprintf(name, sizeof name, "%s%s", first, second);
  xar_alloc_or_append(&a->sections, 1, sizeof(ZsName), RELOC, name);
}

bool has_text(const char* text) { return text != nullptr && text[0] != '\0'; }

// The dialog types that open a dialog; the others go on at once.
constexpr bool kHasDialog[ZS_DIALOG_TYPES] = {
    true, true, true, false, false, true, false, true, false, true, true, false,
    false, true, true, true, false, false, true, true, true, false, false};

// Types that copy no CD sections of their own.
constexpr int kNoSectionTypes[] = {14, 15, 16, 17, 18, 43, 47, 49, 54, 55, 60, 62, 63};
// Rows whose architecture limits add a section to the flagship action.
constexpr int kFlagshipExtraTypes[] = {4, 5, 58, 7, 8};

}  // namespace

ZsWizardHooks* zs_wizard_hooks() { return &s_hooks; }

ZsStepFunc zs_dialog_func(int type) {
  return type >= 0 && type < ZS_DIALOG_TYPES ? s_dialogs[type] : nullptr;
}

int zs_set_dialog_func(int type, ZsStepFunc func) {
  if (type < 0 || type >= ZS_DIALOG_TYPES) return 0;
  s_dialogs[type] = func;
  return 1;
}

// Returns 1 whether the type was added or was already queued, so the result does not tell the two
// apart.
int add_dialog_type(int** queue, int type, int allow_repeat) {
  const int32_t n = list_count(queue);
  if (!allow_repeat) {
    for (int32_t i = 0; i < n; i++) {
      if ((*queue)[i] == type) return 1;
    }
  }
  xar_alloc_or_append(queue, 1, sizeof(int), RELOC, &type);
  return 1;
}

int set_dialogs(int action) {
  SetupAction* a = action_at(action);
  if (a == nullptr) return 0;
  // The product table's number, not the main action type.
  int prodnum = -1;
  zs_prodname_to_num(zs_get_prodname(), &prodnum);
  if (prodnum == 2 || prodnum == 11 || prodnum > 14) {
    zs_trace("ERROR:  set_dialogs() - invalid prodnum.\n");
    return 0;
  }
  // These products keep what is already queued and rely on the repeat check, while the branches
  // for the main choice empty the queue first.
  if (prodnum == 5 || prodnum == 14) {
    add_dialog_type(&a->dialogs, 9, 0);
  } else if (prodnum == 6) {
    if (a->type == 18) add_dialog_type(&a->dialogs, 10, 0);
  } else if (prodnum == 7 || prodnum == 8) {
    add_dialog_type(&a->dialogs, 8, 0);
  } else if (strcmp(zs_get_mainchoice(), "standard") == 0) {
    empty_queue(a);
    if (prodnum == 3) {
      pdm_rules(a);
    } else {
      product_rules(a);
    }
    zs_snapshot_state();
  } else if (strcmp(zs_get_mainchoice(), "custom") == 0) {
    empty_queue(a);
    if (a->type == 61) add_dialog_type(&a->dialogs, 21, 0);
    if (a->type == 16 || a->type == 62) add_dialog_type(&a->dialogs, 9, 0);
  } else {
    empty_queue(a);
    config_rules(a);
  }
  return 1;
}

// Appends the row's fixed sections, then "Demos", the languages, and for each architecture its
// suffixed and language sections. Two architectures and three languages give 3 language sections
// and 2 x 3 combined ones. The list is not emptied first, so a second call for the same action
// would add everything again.
int zs_set_sections(int action) {
  SetupAction* a = action_at(action);
  if (a == nullptr) return 0;
  for (int type : kNoSectionTypes) {
    if (a->type == type) return 1;
  }
  const ActionTypeRow* row = zs_get_actrow(a->type);
  if (row == nullptr) return 0;
  for (const char* section : row->sections) {
    // The first empty entry ends the row's list; entries behind it are not read.
    if (!has_text(section)) break;
    add_section(a, section, "");
  }
  if (zs_get_state()->demos) add_section(a, "Demos", "");
  const int32_t nlangs = list_count(&a->langs);
  for (int32_t i = 0; i < nlangs; i++) add_section(a, a->langs[i], "");
  const int32_t narchs = list_count(&a->archs);
  for (int32_t i = 0; i < narchs; i++) {
    // The list may move as sections are appended: copy the name.
    ZsName arch;
    snprintf(arch, sizeof arch, "%s", a->archs[i]);
    for (const char* suffix : row->suffixes) {
      if (!has_text(suffix)) break;
      add_section(a, arch, suffix);
    }
    // The flagship action also takes the first suffix of each extra row that names this
    // architecture among its limits.
    if (a->type == 0) {
      for (int type : kFlagshipExtraTypes) {
        const ActionTypeRow* extra = zs_get_actrow(type);
        if (extra == nullptr || !has_text(extra->suffixes[0])) continue;
        for (const char* limit : extra->archlimits) {
          if (has_text(limit) && strcmp(limit, arch) == 0) add_section(a, arch, extra->suffixes[0]);
        }
      }
    }
    for (int32_t j = 0; j < nlangs; j++) add_section(a, arch, a->langs[j]);
  }
  return 1;
}

void zs_set_dialog_pos(int action, int dialog) {
  s_action = action;
  s_dialog = dialog;
}

// Either pointer may be null; the dialog index is returned in any case.
int zs_get_dialog_pos(int* action, int* dialog) {
  if (action != nullptr) *action = s_action;
  if (dialog != nullptr) *dialog = s_dialog;
  return s_dialog;
}

int zs_plan_actions() {
  const int n = action_count();
  for (int i = 0; i < n; i++) {
    set_dialogs(i);
    zs_set_sections(i);
  }
  // One step before the first action, so the next zs_next_action starts at action 0.
  zs_set_dialog_pos(-1, -1);
  return zs_space_check();
}

int zs_next_action() {
  s_action += 1;
  // The count is read afresh, so actions appended during the walk get their turn before the
  // summary.
  if (s_action >= action_count()) return zs_show_actsum();
  s_dialog = -1;
  return process_dialogs();
}

int process_dialogs() {
  // An action without a queue (one added by type 22 during the walk) ends
  // its turn at once.
  for (;;) {
    // Fetched again in every round, because adding an action below may have moved the list.
    SetupAction* a = action_at(s_action);
    if (a == nullptr) return zs_next_action();
    s_dialog += 1;
    if (s_dialog >= list_count(&a->dialogs)) return zs_next_action();
    const int type = a->dialogs[s_dialog];
    // Must precede the table lookups, which use the type as index.
    if (type < 0 || type > ZS_DIALOG_WEBHELP_TYPE) {
      zs_trace("ERROR:  process_dialogs() - invalid dialog type.\n");
      return 1;
    }
    if (type == ZS_DIALOG_WEBHELP_TYPE) {
      // Action 63 goes to the end of the list with an empty queue, unless it is already there; the
      // current action then continues.
      zs_add_action(63, 0);
      continue;
    }
    ZsStepFunc dialog = s_dialogs[type];
    if (dialog == nullptr) {
      // Types marked false are passed over silently. A type that should open a dialog but has none
      // registered leaves a trace line and is passed over too.
      if (!kHasDialog[type]) continue;
      char line[96];
      snprintf(line, sizeof line, "process_dialogs() - dialog type %d has no dialog.\n", type);
      zs_trace(line);
      continue;
    }
    // The position is already stored, so the dialog may itself call on to the next step. Only one
    // dialog is started per call.
    dialog();
    return 1;
  }
}
