// Start-up script writer: the write procedure shared by every command
// kind, the script headers, small name and path operations, and the
// readers of the variables a script sets.
#pragma once
#include <string>
#include <string_view>

#include "foundation/wtext.h"
#include "setup/zsfile.h"

// ---- Lines ----
// Every script line goes through these; a failed write is remembered in
// the record, so the commit of the whole file fails.
int zs_put_line(ZsReplaceFile* out, std::string_view line);
// True when `value` can stand in a batch line as a literal text: it holds
// no double quote and no line end.
bool zs_batch_value_ok(std::string_view value);
// `value` as literal batch text: every '%' doubled.
std::string zs_batch_literal(std::string_view value);
// `word` as one literal word of a batch line: bare when plain, else
// quoted with each '%' doubled.
std::string zs_batch_word(std::string_view word);
// The line set "NAME=value" with `value` literal (its '%' doubled). A value
// holding a double quote or a line end is refused: the record fails, 0.
int zs_write_setvar(ZsReplaceFile* out, const char* name, const char* value);

// ---- Command-file writers (1 written; 0 not written, old file kept) ----
int zs_make_zelcmd(const char* cmd, const char* loadpoint, const char* cmddir, const char* ugdir,
                   const char* ncpost, const char* pdmcdir, const char* appmgrdir,
                   const char* zelcmd, const char* late_connect);
int zs_make_gldcmd(const char* cmd, const char* loadpoint, const char* cmddir, const char* zelcmd,
                   const char* ugdir);
int zs_make_ncpostcmd(const char* ncpost, const char* loadpoint, const char* cmddir);
int zs_make_nacmd(const char* nacmd, const char* loadpoint, const char* cmddir);
int zs_make_vluxcmd(const char* vluxcmd, const char* vluxdir, const char* loadpoint,
                    const char* cmddir, const char* zelcmd, const char* vluxlib);
int zs_make_rtcmd(const char* rtcmd, const char* vluxdir, const char* loadpoint,
                  const char* cmddir);
int zs_make_server_startup(const char* loadpoint, const char* cmddir, const char* name, int port);

// A body writer for zs_write_cmdfile: 1 when every line went out.
using ZsBodyWriter = int (*)(ZsReplaceFile* out, void* context);
// The common procedure: bin directory made and writable, the script
// written whole through a replacement (header `header` 0 none, 1 machine
// type), modes back to 0555, the written hook. `error_format` (one "%s",
// the path) is printed when the file cannot be written.
int zs_write_cmdfile(const char* loadpoint, const char* cmd, const char* cmddir, int header,
                     const char* error_format, ZsBodyWriter body, void* context);

// Deletes <L>/bin/<cmd>.bat and <cmddir>/<cmd>; an empty name does nothing.
int zs_remove_cmdfile(const char* loadpoint, const char* cmd, const char* cmddir);

// ---- Headers ----
int zs_write_mc_header(ZsReplaceFile* out, const char* loadpoint, const char* cmd);
int zs_write_bmode_header(ZsReplaceFile* out, const char* loadpoint);
int zs_write_w95_wrapper(ZsReplaceFile* out, const char* loadpoint, const char* cmd);
int zs_write_servlist_env(ZsReplaceFile* out, int server_type);

// ---- Names and places ----
char* dep_convcmdname(int mode, const char* name, char* out);
struct ZsHostDirs {
  char place[2][ZS_PATH_SIZE];
};
int zs_host_etc_dir(ZsHostDirs* dirs, const char* loadpoint);
int zs_find_host_file(const char* loadpoint, const char* file, char* out);
char* zs_get_transport(char* out);

// ---- Reading variables back ----
// Both forms are read: set "NAME=value" (whole, "%%" read as "%") and the
// older set NAME=value (the first word, cut at ';', quotes taken off).
int zs_parse_setvar(const char* line, const char* name, char* out);
int zs_read_setvar_file(const char* path, const char* name, char* out);
int zs_get_cmdvar(const char* loadpoint, const char* cmd, const char* name, char* out);
// The application-manager directory a script sets: KVX_APPMGR_DIR without
// its last part "\appmgr", as the entry form keeps it.
int zs_get_cmd_appmgrdir(const char* loadpoint, const char* cmd, char* out);
int zs_get_cmdvar_dir(const char* loadpoint, const char* cmd, const char* name, char* out);

// ---- Platform hooks (nothing to do on this platform) ----
int zs_cmdfile_written_hook(const char* bindir, const char* cmd, const char* path,
                            const char* cmddir);
int zs_clisetup_hook(const char* cmddir, const char* loadpoint);
int zs_util_program_hook(ZsReplaceFile* out, const char* program);
int zs_vol_longnames_ok(const char* path);
int zs_hp_archs_compatible();

// The message text `number` with the product's title as its argument.
int zs_titlemsg(int number, ZelWchar* out);
// A wide text as multibyte text, cut at its first line end.
int zs_strip_newline(const ZelWchar* text, char* out);
