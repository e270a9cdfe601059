// Entry of the setup: the command line, the start-up order, and the small
// services the whole setup uses (trace lines, graphical-mode test, directory
// normaliser, digits test, host name, hidden command runner, bin paths and
// the platform's stubs).
#pragma once
#include "foundation/wtext.h"

struct CdIndexEntry;

// Option table rows.
struct OptionRow {
  const char* name;
  int takes_value;
  char value[256];
};

// The setup's main: never returns.
[[noreturn]] void zel_main(int argc, char** argv);
void zs_check_cmdline(int argc, char** argv);
int zs_find_option(const char* word, int* index);
int zs_is_gui();
int zs_select_product();
void general_init();
int zs_trace(const char* text);
int zs_trace_memcheck(const char* text);
void zs_set_startmode(const char* text);
void zs_get_startmode(char* out);
int zs_norm_dirpath(char* path);
int zs_is_number(const char* text, int allow_minus);
int zs_get_hostname(char* buffer, int size);
int zs_exec_hidden(const char* command_line);
const char* zs_get_binname();
int zs_get_bindir(const char* loadpoint, char* out);
int zs_get_cmdfile(const char* loadpoint, const char* command, char* out);
void zs_get_cmdext(char* out);
int zs_get_pdmexe(char* out);
int zs_link_supported();
int zs_post_copy_file(const char* os_name, const CdIndexEntry* entry);
int zs_platform_path_ok(const char* path, ZelWchar* message);
int zs_auxcmds_done(const char* loadpoint);

// For tests only: with 1 the graphical-mode test answers 0, so that the
// console pages can be driven from piped input. Nothing else sets it.
void zs_test_set_console(int on);
