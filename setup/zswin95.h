// Windows 95 integration: the search path in autoexec.bat, running a
// command with the setup's whole environment through a batch file, the
// product's copy of ctl3d32.dll, NAME=value lines of ini-like files, and a
// few platform questions of the dialogs.
#pragma once
#include <string>

// 1 when the directory was added, 0 when it is there already, -1 on any
// failure (no start-up file; backup, read or write failed; a directory that
// a path line cannot hold).
int win95_autoexec_addpath(const char* dir);
// `out` (256 characters): the start-up file's path; 0 when `winbootdir` is
// unset or the file does not exist.
int zs_find_autoexec(char* out);
// Edits the line list: 1 when it changed, 0 when the directory is one of
// the path line's entries already, -1 when the directory cannot be written
// there (a double quote, ';' or a control character).
int zs_autoexec_setpath(char*** lines, const char* dir);
// The Windows 95 boot directory with a closing separator, into `out` (256
// characters); 0 (empty) when `winbootdir` is not set.
int zs_get_winbootdir(char* out);

// Runs batch text `command` with the whole environment; its exit code, or
// -1 when it cannot be started. The command is written as it stands: the
// interpreter replaces its %NAME% references when it runs.
int zs_run_envbat(const char* command);
// Writes the batch file and gives the command line that runs it; 0 when
// COMSPEC is unset, there is no temporary directory or the file cannot be
// written.
int zs_win95_cmdline(const char* command, std::string* out);
// Writes the batch file `path` (whole or not at all); 1 on success.
int zs_write_envbat(const char* command, const char* path);
// The set line of one variable into `out`: set "NAME=value" with every '%'
// doubled and the value's references expanded. 0 when it must be left out
// (a name or value holding a double quote or a line end, or too long).
int zs_envbat_setline(const char* name, const char* value, std::string* out);

int zs_replace_ctl3d();
int zs_copy_ctl3d();

// `value` holds 256 characters.
int zs_read_inivalue(const char* file, const char* name, char* value);
int zs_match_inivalue(const char* line, const char* name, char* value);

double zs_get_osversion();
int zs_ole_supported();
int zs_can_select_existing();
