// Directory tests, the making of a directory with its parent's protection,
// the search lists of six numbered kinds of files, and the error log
// "msgerror.txt" of failed lookups.
#pragma once
#include <cstdint>
#include <cstdio>

#include "foundation/wtext.h"

// The kinds of the search table, numbered from 1.
constexpr int ZEL_SEARCH_KINDS = 6;
// One directory of a kind's list, with its terminator.
constexpr int32_t ZEL_SEARCH_DIR_UNITS = 256;
constexpr int32_t ZEL_SEARCH_DIR_GROWTH = 5;

// `path` loses a trailing backslash in place. 1 directory, 0 otherwise.
int zel_is_directory(char* path);
// NULL gives 0.
int zel_is_directory_ws(const ZelWchar* path);
// -1 missing, 1 directory, 2 anything else.
int zel_file_kind_ws(const ZelWchar* path);
int zel_is_directory_in_ws(const ZelWchar* dir, const ZelWchar* name);
// The new directory gets its parent's mode; force makes a read-only parent
// writable while the directory is made. 1 created, 0 not.
int zel_make_dir_ws(const ZelWchar* path, int force);

// 1 added, 0 for a kind outside 1 to 6.
int zel_add_search_dir(int kind, const ZelWchar* dir);
// 1 and the full name (to `result`, 256 units, when given) of the first
// directory of the kind that holds the file, else 0.
int zel_search_kind_dirs(const ZelWchar* name, int kind, ZelWchar* result);
// The file opened for reading, directly or along the kind's directories;
// NULL, reported on standard output and in the error log when asked.
FILE* zel_open_with_search(const ZelWchar* name, int kind, int report);

// Appends the text to "msgerror.txt" in the current directory (opened on
// the first write after each close). 1 written, 0 when it cannot be opened.
int zel_log_msgerror(const ZelWchar* text);
// 1 once anything was logged.
int zel_errors_logged();
void zel_close_error_log();
