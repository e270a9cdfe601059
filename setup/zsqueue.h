// The wizard's dialog queue: per action the dialogs it still needs and the
// CD sections it copies, planned once every action has its load point,
// then walked action by action up to the action summary.
#pragma once

constexpr int ZS_DIALOG_WEBHELP_TYPE = 22;

int zs_plan_actions();
int set_dialogs(int action);
int add_dialog_type(int** queue, int type, int allow_repeat);
int zs_set_sections(int action);
void zs_set_dialog_pos(int action, int dialog);
int zs_get_dialog_pos(int* action, int* dialog);
int zs_next_action();
int process_dialogs();
