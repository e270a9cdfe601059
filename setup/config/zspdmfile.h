// PDM server files of a load point (the Oracle connection file, the
// administrator file, the database path file) and the small configure
// steps of the client-setup and library-catalogue actions.
#pragma once
#include "setup/zsstate.h"

// Writes "pdmadmin.txt" (created empty when missing) and the Oracle key
// lines of "server_config.pdm"; other lines of that file keep their order.
// 1 when both files stand as asked; 0 after an "ERROR:  " line, the old
// files left as they were.
int zs_write_server_config(const char* loadpoint, int oracle, const char* host, const char* sid,
                           int autologin);
// Reads the Oracle settings of "server_config.pdm" into `db` (the path list
// untouched): a missing file or key reads as empty, auto-login on unless
// its value is exactly "no". 1 when the file was read.
int zs_read_server_config(const char* loadpoint, DbInfo* db);
// Writes "pdmpath.txt", one path a line. 1 when written, else 0 after an
// "ERROR:  " line with the old file kept.
int zs_write_pdmpath(const char* loadpoint, ZsName* paths);
// Empties the state's database path list and refills it with the first
// word of each line of "pdmpath.txt"; a missing file leaves it empty.
int zs_read_pdmpath(const char* loadpoint);

// Adds the end-of-run message that names a file the configuration could
// not write.
int zs_note_unwritten(const char* path);

int zs_cfg_clisetup(const SetupAction* action);
int zs_cfg_libctg(const SetupAction* action);
