// Utility command scripts: the static utility tables, the scripts each
// action type gets, and the test whether a name is taken by a utility.
#pragma once
#include "setup/zsstate.h"

struct UtilCmdRow {
  char name[ZS_PATH_SIZE];
  int kind;      // 0 obj program, 1 install\nt script, 2 wrapper, 3 own line, 4 postprocessor
  int exehook;   // the program also goes to the platform hook
  int servtype;  // 2: the PDM server list variable is set
  char archs[ZS_PATH_SIZE];  // " name name ", empty for all
};

// 1 when every script was written; 0 after a failure, with message 812 for
// each script that could not be written (earlier scripts are kept).
int zs_make_utilcmds(const SetupAction* action);
int zs_write_table_cmds(const char* loadpoint, const UtilCmdRow* table, int count,
                        const SetupAction* action);
int zs_write_util_cmd(const UtilCmdRow* row, const char* loadpoint, const char* cmddir);
int zs_is_util_cmd(const char* name);
