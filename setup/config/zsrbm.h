// The remote batch server's start-up script, rbm_startup.bat, written from
// the remote batch record of the installation state.
#pragma once
#include "setup/zsstate.h"

// 1 written; 0 (an old script kept, the error printed) when a value cannot
// stand in the script or the script cannot be written.
int zs_write_rbm_startup(const char* loadpoint, const char* cmddir, const RbmInfo* rbm);
// The configure step of the remote batch action: the writer's answer; a
// written script adds its end-of-run message.
int zs_cfg_rbm(const SetupAction* action);
