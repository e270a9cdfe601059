// The per-action path loop and the architecture and language step: for
// each chosen action the load point, then the architectures and languages
// its type asks for, then (after the product's main action) the on-line
// help step; past the last action the dialog queues are planned.
#pragma once
#include "foundation/wtext.h"
#include "setup/zsstate.h"
#include "setup/zstables.h"

int zs_first_action_path();
int zs_next_action_path();
// The loop position: the current action's index (-1 before the first) and
// its action-type row (NULL before the first).
int zs_get_path_action();
ActionTypeRow* zs_get_path_row();
SetupAction* zs_get_path_action_rec();

int zs_ask_archlang();
int zs_archlang_done();
int zs_proc_help_next();
int zs_is_main_path_action();

int zs_get_offered_archs(ZsName** list);
int zs_get_default_archs(ZsName** list);
int zs_get_offered_langs(ZsName** list);
int zs_get_default_langs(ZsName** list);
int zs_check_jp_win95(ZsName* archs, ZsName* langs, ZelWchar* message);
// The OK of the step with the chosen names (xarrays, NULL for none): 0 and
// an error box when it is refused, else 1 (the step goes on, perhaps after
// the Japanese warning).
int zs_archlang_accept(ZsName* archs, ZsName* langs);
// Whether one of the two HP architectures stands for the other here.
int zs_hp_archs_compatible(const char* a, const char* b);
