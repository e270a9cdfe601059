// Command-type markers: reading a script's marker, finding the scripts of
// a command type in a load point's bin directory, and the architectures
// installed under a load point.
#pragma once
#include "setup/zsfile.h"
#include "setup/zsstate.h"

// 1 when a line of `path` holds `text`; `code` is the marker code read up
// to that line (800 when none, or when the file cannot be read).
int zs_read_cmdtype(const char* text, const char* path, int* code);
// The command-type code of each marker text in one line, the last found
// winning; `code` unchanged when the line holds none.
void zs_line_cmdtype(const char* line, int* code);
int zs_find_cmds_bytype(const char* loadpoint, ZsName** names, int wanted);
int zs_getcmdnametype(int* code);
int zs_get_installed_archs(const char* loadpoint, ZsName** archs);
int zs_pdm_exe_path(const char* loadpoint, const char* arch, char* out);
int zs_get_server_port(const char* loadpoint, int* port);
