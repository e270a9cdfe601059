// The PDM server list file "pdmservers.txt" of a load point: where it is,
// its reader and writer, and the checks on its rows.
#pragma once
#include "setup/zsstate.h"

constexpr int ZS_PDM_DEFAULT_PORT = 391783;

// Empties the state's server list file path and rows; when `file` exists
// in the load point's "etc/<host>/" directory, stores its path and reads
// its "name port" lines (a line without both is skipped). 1 when found.
int zs_read_servlist(const char* loadpoint, const char* file);
// Writes the state's server list file from its rows, whole or not at all,
// making its directory when missing. 1 when written; else an "ERROR:  "
// line, 0, and the old file kept. Rows the file cannot carry are refused.
int zs_write_servlist(const char* loadpoint, const char* path);
// 0 for a server name the file can carry: one word of 1-255 characters;
// else the number of the message that says why.
int zs_servlist_name_error(const char* name);
// The editor's acceptance test: 1 with at least one row, else message 729
// into `message` (when given) and 0.
int zs_check_servlist(int port, const ServerListRow* list, int* message);
