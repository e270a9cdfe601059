// Start-up script bodies and the simulation product's link files.
#include "setup/config/zscmdbody.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/wtext.h"
#include "foundation/xarray.h"
#include "setup/config/zscmdfile.h"
#include "setup/zsmain.h"
#include "setup/zsstate.h"
#include "setup/zsuif.h"

namespace {

// Generates the text of start-up scripts and keeps the two small batch files that link the
// simulation product with its flagship. The body writers append to a ZsReplaceFile that they
// neither begin nor commit, and they expect ZEL_DIRECTORY and MC to be set when the script runs.
// Users' text passes zs_batch_value_ok and zs_batch_literal before it is written, while script
// text keeps its percent signs so that variables expand at run time. In the second half,
// zs_write_strv_links writes the links, and zs_read_van_command takes the product's own one apart
// again through zs_parse_van_line.
bool empty(const char* text) { return text == nullptr || text[0] == '\0'; }

// The line set "NAME=<literal><tail>": `literal` is a user's text (its '%'
// doubled, a quote or line end refused), `tail` is script text.
int put_set(ZsReplaceFile* out, const char* name, const char* literal, const char* tail) {
  if (!zs_batch_value_ok(literal)) {
    printf("ERROR:  the value of %s holds a double quote or a line end.\n", name);
    // Marks the output itself as failed, in addition to the 0 for the caller.
    zs_replace_fail(out);
    return 0;
  }
  // The quotes enclose name and value together, so that characters such as "&" stay part of the
  // value. For example, "C:\a%b" with the tail "\%MC%" gives "C:\a%%b\%MC%": the user's percent
  // sign stays literal and the variable expands.
  return zs_put_line(out, std::string("set \"") + name + "=" + zs_batch_literal(literal) + tail +
                              "\"");
}

int put_lines(ZsReplaceFile* out, std::initializer_list<const char*> lines) {
  int ok = 1;
  // The write stands before "&& ok", so the later lines are still attempted after a failure; the
  // result is 0 if one of them failed.
  for (const char* line : lines) ok = zs_put_line(out, line) && ok;
  return ok;
}

// Begins with a blank so that it can follow a closing quote directly. A script passes on six
// arguments at most.
const char* const kArgs = " %1 %2 %3 %4 %5 %6";

}  // namespace

// Writes the body for the main program. A null or empty optional argument leaves out its block; a
// refused one ends the body early with 0.
int zs_write_zel_body(ZsReplaceFile* out, const char* ncpost, const char* pdmcdir,
                      const char* appmgrdir, const char* late_connect) {
  if (!zs_put_line(out, "")) {
    printf("ERROR:  writing body info.\n");
    return 0;
  }
  // The product name decides both the program to start and the kvx-cmdtype line, so the two stay
  // in step.
  bool entry_level = strcmp(zs_get_prodname(), "zelminel") == 0;
  const char* program = entry_level ? "zelmn" : "vrun";
  zs_put_line(out, entry_level ? "REM kvx-cmdtype: zelmn" : "REM kvx-cmdtype: zelv");
  if (!empty(late_connect)) put_lines(out, {"", "set ZEL_LATE_CONNECT=yes"});
  put_lines(out, {"", "set \"GALAXYHOME=%ZEL_DIRECTORY%\\%MC%\""});
  if (!empty(appmgrdir)) {
    if (!put_set(out, "KVX_APPMGR_DIR", appmgrdir, "\\appmgr")) return 0;
    // The same text has just passed the check above, so it is not refused here. Its tail holds
    // %MC%, which has to stay unescaped.
    put_set(out, "KVX_APPMGR", appmgrdir, "\\%MC%\\obj\\appmgr.exe");
  }
  put_lines(out, {
                     "set \"ZEL_COMM_MSG_EXE=%ZEL_DIRECTORY%\\%MC%\\obj\\zel_comm_msg.exe\"",
                     "set \"ZELGUIDE_DIRECTORY=%ZEL_DIRECTORY%\\uifdoc\"",
                     "set \"ZELUSERGUIDE=%ZEL_DIRECTORY%\\%MC%\\obj\\zelguide.exe\"",
                     "set \"VQD_DIRECTORY=%ZEL_DIRECTORY%\"",
                     "set \"ZEL_USRMAIN=%ZEL_DIRECTORY%\\usrprog\\umain\\usrmain.c\"",
                     "set \"ZELTABLE_DIRECTORY=%ZEL_DIRECTORY%\\zeltable\"",
                     "set \"ZELTAB=%ZEL_DIRECTORY%\\%MC%\\obj\\zeltab.exe\"",
                     "set \"CLHOME=%ZEL_DIRECTORY%\\text\\pcldata\"",
                     "",
                 });
  if (!empty(ncpost)) {
    if (!put_set(out, "ZELNCPOST_START", ncpost, "")) return 0;
    zs_put_line(out, "");
  }
  if (!empty(pdmcdir)) {
    if (!put_set(out, "PDMCDIR", pdmcdir, "")) return 0;
    // A PDM_CLIENT_DIR from the user's environment wins. The default is built from PDMCDIR, which
    // must therefore be set first.
    put_lines(out, {
                       "if NOT \"%PDM_CLIENT_DIR%\" == \"\" goto pdmcdir_ok",
                       "set \"PDM_CLIENT_DIR=%PDMCDIR%\\etc\\%KVX_HOSTNAME%\"",
                       ":pdmcdir_ok",
                       "",
                   });
  }
  // VLUX_DATA is likewise kept when already set. zel_strv_loc.bat, the file written by
  // zs_write_strv_links, supplies STRV_LP for the line that calls zel_strv_env.bat. That call
  // stands on a line of its own because the interpreter expands variables when it reads a line,
  // before running it.
  put_lines(out, {
      "if NOT \"%VLUX_DATA%\" == \"\" goto vluxdataset",
      "    set \"VLUX_DATA=%ZEL_DIRECTORY%\"",
      ":vluxdataset",
      "set \"ZEL_IMAGE_CONVERTER=%ZEL_DIRECTORY%\\%MC%\\obj\\convert_image.exe\"",
      "set \"ZEL_DAREZURADAR=%ZEL_DIRECTORY%\\%MC%\\obj\\DarezUradar.exe\"",
      "set \"ZEL_DEVEZAROZEZE=%ZEL_DIRECTORY%\\%MC%\\obj\\DevezaRozeze.exe\"",
      "set \"ZEL_AR_EXE=%ZEL_DIRECTORY%\\%MC%\\obj\\zel_ar.exe\"",
      "",
      "if exist \"%ZEL_DIRECTORY%\\install\\nt\\zel_strv_loc.bat\" set \"ZEL_STRV_COMMAND=%0\"",
      "if exist \"%ZEL_DIRECTORY%\\install\\nt\\zel_strv_loc.bat\" call "
      "\"%ZEL_DIRECTORY%\\install\\nt\\zel_strv_loc.bat\"",
      "if NOT exist \"%ZEL_DIRECTORY%\\install\\nt\\zel_strv_loc.bat\" goto nostrvloc",
      "\tif exist \"%STRV_LP%\\install\\nt\\zel_strv_env.bat\" call "
      "\"%STRV_LP%\\install\\nt\\zel_strv_env.bat\"",
      ":nostrvloc",
      "",
      ":skipifbmode",
      "",
      "",
      "",
      "set slashb=",
      "if %MC% == i486_nt    set slashb=/b",
      "if %MC% == r4000_nt   set slashb=/b",
      "if %MC% == alpha_nt   set slashb=/b",
      "",
      "set slashw=",
  });
  // Writes twelve tests, six for each word. For i = 1 and "zel_wait" the line reads: if "%1" ==
  // "zel_wait" set slashw=/w. With slashw set, the start command at the end waits for the program.
  for (const char* word : {"zel_wait", "-v"}) {
    for (int i = 1; i <= 6; i++) {
      char line[64];
      snprintf(line, sizeof line, "if \"%%%d\" == \"%s\" set slashw=/w", i, word);
      zs_put_line(out, line);
    }
    zs_put_line(out, "");
  }
  // The empty title keeps the quoted program from being read as the title.
  zs_put_line(out, std::string("start \"\" %slashb% %slashw% \"%ZEL_DIRECTORY%\\%MC%\\obj\\") +
                       program + "\"" + kArgs);
  return zs_put_line(out, "");
}

int zs_write_ncpost_body(ZsReplaceFile* out) {
  zs_put_line(out, "");
  zs_put_line(out, std::string("start \"\" \"%ZEL_DIRECTORY%\\%MC%\\obj\\ncp180q.exe\"") + kArgs);
  return 1;
}

// Writes the body for the PDM client. Unlike in zs_write_zel_body, PDM_CLIENT_DIR is set here
// whatever the environment holds, while an existing PDM_REVCTL is kept. A refused `zelcmd` or
// `ugdir` ends the body with 0 before the start line.
int zs_write_pdm_body(ZsReplaceFile* out, const char* /*cmd*/, const char* ugdir,
                      const char* zelcmd) {
  zs_put_line(out, "REM kvx-cmdtype: pdmclient");
  if (!empty(zelcmd)) {
    if (!put_set(out, "ZELV_START", zelcmd, "")) return 0;
    zs_put_line(out, "");
  }
  if (!empty(ugdir)) {
    if (!put_set(out, "ZEL_DOCS", ugdir, "")) return 0;
    zs_put_line(out, "");
  }
  put_lines(out, {
                     "set \"ZELGUIDE_DIRECTORY=%ZEL_DIRECTORY%\\uifdoc\"",
                     "set \"ZELUSERGUIDE=%ZEL_DIRECTORY%\\%MC%\\obj\\zelguide.exe\"",
                     "set \"ZEL_COMM_MSG_EXE=%ZEL_DIRECTORY%\\%MC%\\obj\\zel_comm_msg.exe\"",
                     "set ZELTAB=zeltab",
                     "set \"PDM_DIRECTORY=%ZEL_DIRECTORY%\\pdm\"",
                     "",
                     "set \"PDM_CLIENT_DIR=%ZEL_DIRECTORY%\\etc\\%KVX_HOSTNAME%\"",
                     "",
                     "if NOT \"%PDM_REVCTL%\" == \"\" goto revctl_ok",
                     "set \"PDM_REVCTL=%ZEL_DIRECTORY%\\%MC%\\obj\\pdmrnctl.exe\"",
                     ":revctl_ok",
                     "",
                 });
  zs_put_line(out, std::string("start \"\" \"%ZEL_DIRECTORY%\\%MC%\\obj\\pdm\"") + kArgs);
  return zs_put_line(out, "");
}

// ZELV_START is written only when `zelcmd` is given, and a refused value returns 0 before the
// start line is reached.
int zs_write_gld_body(ZsReplaceFile* out, const char* zelcmd) {
  put_lines(out, {
                     "REM kvx-cmdtype: zelglidex",
                     "set \"ZELGUIDE_DIRECTORY=%ZEL_DIRECTORY%\\uifdoc\"",
                     "set \"ZELUSERGUIDE=%ZEL_DIRECTORY%\\%MC%\\obj\\zelguide.exe\"",
                     "",
                     "set \"ZEL_DIRECTORY=%ZEL_DIRECTORY%\"",
                     "set \"ZELGLD_DIRECTORY=%ZEL_DIRECTORY%\\zelnav\"",
                 });
  if (!empty(zelcmd)) {
    zs_put_line(out, "");
    if (!put_set(out, "ZELV_START", zelcmd, "")) return 0;
    zs_put_line(out, "");
  }
  put_lines(out, {
                     "set \"ZEL_COMM_MSG_EXE=%ZEL_DIRECTORY%\\%MC%\\obj\\zel_comm_msg.exe\"",
                     "",
                     "",
                     "",
                 });
  zs_put_line(out, std::string("start \"\" \"%ZEL_DIRECTORY%\\%MC%\\obj\\zelgld.exe\"") + kArgs);
  return zs_put_line(out, "");
}

// The type of the state's first action, -1 when there is none.
static int first_action_type() {
  SetupState* state = zs_get_state();
  // The null test comes before the count, and an empty list gives -1 as well, so that actions[0]
  // is read only when it exists.
  if (state->actions == nullptr || XAR_COUNT(&state->actions) == 0) return -1;
  return state->actions[0].type;
}

// The row's name selects the variables and special lines, and its kind selects how the program is
// started. The start line is collected in `start` and written last, because a batch file runs from
// top to bottom and the program must see the variables.
int zs_write_util_body(ZsReplaceFile* out, const ZsUtilRow* row) {
  const std::string name = row->name;
  // Escaped for use in script text; the comparisons below use the plain `name`.
  std::string program = zs_batch_literal(row->name);
  std::string start;
  zs_put_line(out, "");
  if (name == "zel_batch") {
    // "-text" selects the other program and is itself dropped: that line passes on %2 to %6, the
    // other one %1 to %6.
    put_lines(out, {
        "set \"ZELBATCH_DIRECTORY=%ZEL_DIRECTORY%\\zelbatch\"",
        "set \"BATCHSCRIPT_DIRECTORY=%ZEL_DIRECTORY%\\bin\"",
        "if \"%1\" == \"-text\" \"%ZEL_DIRECTORY%\\%MC%\\obj\\zel_batch_t.exe\" %2 %3 %4 %5 %6",
        "if NOT \"%1\" == \"-text\" \"%ZEL_DIRECTORY%\\%MC%\\obj\\zel_batch.exe\" %1 %2 %3 %4 %5 "
        "%6",
        "",
    });
  }
  if (name == "batch_status") {
    // The program file is named differently from the command, so the name taken from the row is
    // replaced before the switch uses it.
    program = "batch_stat.exe";
    zs_put_line(out, "set \"BATCH_STAT_DIRECTORY=%ZEL_DIRECTORY%\\zelbatch\"");
  }
  if (name == "zelappmgr") {
    put_lines(out, {
                       "set \"GALAXYHOME=%ZEL_DIRECTORY%\\%MC%\"",
                       "set \"KVX_APPMGR_DIR=%ZEL_DIRECTORY%\\appmgr\"",
                       "set \"ZEL_COMM_MSG_EXE=%ZEL_DIRECTORY%\\%MC%\\obj\\zel_comm_msg.exe\"",
                   });
  }
  if (name == "kvxutil") {
    zs_put_line(out,
                "if exist \"%ZEL_DIRECTORY%\\zelsetup\\insthelp\\install.htm\" set "
                "\"KVX_WWW_DIR=%ZEL_DIRECTORY%\\zelsetup\\insthelp\"");
  }
  const std::string obj = "\"%ZEL_DIRECTORY%\\%MC%\\obj\\";
  const std::string nt = "\"%ZEL_DIRECTORY%\\install\\nt\\";
  // Kind 0 starts a program from obj and kind 1 from install\nt; kinds 3 and 4 go by name. Where a
  // case writes its own command lines, `start` stays empty and no further start line follows.
  switch (row->kind) {
    case 0:
      start = obj + program + "\"";
      break;
    case 1:
      start = nt + program + "\"";
      break;
    case 3:
      if (name == "rbm_shutdown") {
        // With rpcnum 1234 this yields rbm_shutdown.exe" -rpc 1234, and the script's own arguments
        // follow.
        start = obj + "rbm_shutdown.exe\" -rpc " + std::to_string(zs_get_state()->rbm.rpcnum);
      } else if (name == "zelappmgr") {
        start = obj + "appmgr.exe\" -laf motif";
      } else if (name == "kvxutil" && first_action_type() == 59) {
        // The test for intudfs is left to the script, so the choice is made at each run and not at
        // installation. Without that directory, -appmgr goes in front of the user's arguments.
        zs_put_line(out, "if exist \"%ZEL_DIRECTORY%\\intudfs\" " + nt + program + "\"" + kArgs);
        zs_put_line(out, "if NOT exist \"%ZEL_DIRECTORY%\\intudfs\" " + nt + program +
                             "\" -appmgr" + kArgs);
      }
      break;
    case 4:
      // "/w" makes the script wait for the program. The two programs ending in "g" receive
      // %param%, the two ending in "q" the script's arguments.
      if (name == "zelpostg") zs_put_line(out, "start \"\" /w " + obj + "ncp180g.exe\" %param%");
      if (name == "zelpostl") zs_put_line(out, "start \"\" /w " + obj + "ncp180q.exe\"" + kArgs);
      if (name == "qxpostg") zs_put_line(out, "start \"\" /w " + obj + "qxp020g.exe\" %param%");
      if (name == "qxpostl") zs_put_line(out, "start \"\" /w " + obj + "qxp020q.exe\"" + kArgs);
      break;
    default:
      // An unknown kind is reported and then handled like kind 0.
      printf("ERROR:  unknown command type.\n");
      start = obj + program + "\"";
      break;
  }
  // These settings still precede the start line, which is written at the end of the method.
  // Command lines written inside the switch come before them.
  if (name == "pdmshell") zs_put_line(out, "set \"PDM_DIRECTORY=%ZEL_DIRECTORY%\\pdm\"");
  if (name == "pdmshell" || name == "pdmflush" || name == "pdmstatus") {
    zs_put_line(out, "set \"ZEL_COMM_MSG_EXE=%ZEL_DIRECTORY%\\%MC%\\obj\\zel_comm_msg.exe\"");
  }
  if (name == "zeltab") zs_put_line(out, "set \"ZELTABLE_DIRECTORY=%ZEL_DIRECTORY%\\zeltable\"");
  if (row->servtype != 0) zs_write_servlist_env(out, row->servtype);
  if (!start.empty()) zs_put_line(out, start + kArgs);
  return 1;
}

// ---- Simulation product links ----

namespace {

// `dir` + name, bounded.
bool place(const char* dir, const char* name, char* out) {
  // Twice the path size, so that an over-long name reaches zs_copy_text still too long instead of
  // being cut to fit.
  char text[2 * ZS_PATH_SIZE];
  snprintf(text, sizeof text, "%s%s", dir, name);
  return zs_copy_text(out, ZS_PATH_SIZE, text) != 0;
}

// Writes the one line `line` into `path` whole; 0 keeps any old file.
int write_one_line(const char* dir, const char* path, const std::string& line,
                   const char* error_format) {
  // An existing file may be read-only from an earlier run, as this method leaves it at 0555. The
  // caller must have made the directory writable, because the replacement is created there.
  zs_chmod(path, 0755);
  ZsReplaceFile out;
  int ok = zs_replace_begin(path, &out);
  if (ok) {
    zs_put_line(&out, line);
    ok = zs_replace_commit(&out);
  }
  // `error_format` is used as a printf format and must hold exactly one %s, for the path.
  if (!ok) printf(error_format, path), printf("\n");
  // The file and its directory become read-only on failure too, so a caller that writes there
  // again has to change the directory's mode first.
  zs_chmod(path, 0555);
  zs_chmod(dir, 0555);
  return ok;
}

}  // namespace

// Writes two links: zel_van_command.bat in the product's own install\nt names the flagship's
// command, and zel_strv_loc.bat names this product's load point for the flagship's scripts. When
// the flagship's directory cannot be used, the second goes into the product's own directory and
// message 476 is added.
int zs_write_strv_links(const char* loadpoint) {
  SetupState* state = zs_get_state();
  const char* flagship = state->zelvlp;
  const char* command = state->zelvcmd;
  // Without a flagship or a command there is nothing to link; this returns 0 without printing an
  // error.
  if (empty(flagship) || empty(command)) return 0;
  // The lines below are put together without put_set, so its check is made here for all three
  // values before a file is touched.
  if (!zs_batch_value_ok(flagship) || !zs_batch_value_ok(command) ||
      !zs_batch_value_ok(loadpoint)) {
    printf("ERROR:  a load point or command holds a double quote or a line end.\n");
    return 0;
  }
  char own_nt[ZS_PATH_SIZE], van[ZS_PATH_SIZE], flag_bin[ZS_PATH_SIZE];
  if (!zs_join_path(loadpoint, "install/nt/", own_nt) || !place(own_nt, "zel_van_command.bat", van) ||
      !zs_get_bindir(flagship, flag_bin)) {
    printf("ERROR:  writing file %s\n", loadpoint);
    return 0;
  }
  const char* cut = strrchr(command, '\\');
  const char* slash = strrchr(command, '/');
  // The later of the two separators wins, so "D:\bin/run.bat" gives "run.bat". A command without a
  // separator is used whole.
  if (slash != nullptr && (cut == nullptr || slash > cut)) cut = slash;
  const char* file_name = cut != nullptr ? cut + 1 : command;
  zs_chmod(own_nt, 0755);
  // flag_bin is joined to the file name without a separator and so has to end in one.
  // "D:\zel\bin\" and "zelv.bat" give set "ZEL_STRV_COMMAND=D:\zel\bin\zelv.bat".
  if (!write_one_line(own_nt, van,
                      "set \"ZEL_STRV_COMMAND=" + zs_batch_literal(flag_bin) +
                          zs_batch_literal(file_name) + "\"",
                      "ERROR:  writing file %s")) {
    return 0;
  }
  const std::string loc_line = "set \"STRV_LP=" + zs_batch_literal(loadpoint) + "\"";
  char flag_nt[ZS_PATH_SIZE], loc[ZS_PATH_SIZE];
  // The mode change also tests whether the flagship's directory can be used. Once it succeeds, the
  // result of the write is final and the fallback below is not tried.
  if (zs_join_path(flagship, "install/nt/", flag_nt) && zs_chmod(flag_nt, 0755) &&
      place(flag_nt, "zel_strv_loc.bat", loc)) {
    return write_one_line(flag_nt, loc, loc_line, "ERROR:  writing zel_strv_loc file %s");
  }
  // Needed again, because write_one_line left this directory at 0555 after the first link.
  zs_chmod(own_nt, 0755);
  if (!place(own_nt, "zel_strv_loc.bat", loc) ||
      !write_one_line(own_nt, loc, loc_line, "ERROR:  writing zel_strv_loc file %s")) {
    return 0;
  }
  ZelWchar text[ZS_PATH_SIZE];
  message_translate(text, ZS_PATH_SIZE, 476, flag_nt, loc);
  zs_add_endmsg(text);
  return 1;
}

// Splits a link line into load point and command file. It returns 0 for a null line alone; a line
// without a usable value gives 1 with both outputs empty, so callers must look at the outputs too.
int zs_parse_van_line(const char* line, char* zelvlp, char* cmdfile) {
  zelvlp[0] = cmdfile[0] = '\0';
  if (line == nullptr) return 0;
  char value[ZS_PATH_SIZE] = "";
  // Both the variable and the quoted form of "set" are required; otherwise the line is read in the
  // older way.
  if (!zs_parse_setvar(line, "ZEL_STRV_COMMAND", value) || strstr(line, "set \"") == nullptr) {
    // The older form: the text between the first and the next '='.
    std::string text = line;
    // The line feed goes first, since a carriage return is the last character only after that.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    size_t equal = text.find('=');
    if (equal == std::string::npos) return 1;
    std::string rest = text.substr(equal + 1);
    // For "set X=D:\zel\bin\zelv.bat" the value is everything after the "="; a second "=" would
    // end it.
    zs_copy_text(value, sizeof value, rest.substr(0, rest.find('=')).c_str());
  }
  if (value[0] == '\0') return 1;
  std::string v = value;
  size_t file_cut = v.find_last_of("\\/");
  if (file_cut == std::string::npos) {
    // A bare file name says nothing about the load point, so `zelvlp` stays empty.
    zs_copy_text(cmdfile, ZS_PATH_SIZE, value);
    return 1;
  }
  zs_copy_text(cmdfile, ZS_PATH_SIZE, v.substr(file_cut + 1).c_str());
  // The value names the file in the flagship's bin directory: the load
  // point is the parent of that directory.
  std::string dir = v.substr(0, file_cut);
  // "D:\zel\bin\zelv.bat" has left "D:\zel\bin" in `dir`, and the parent becomes "D:\zel\" with
  // its separator kept. For "bin\zelv.bat" there is no parent and the load point is empty.
  size_t dir_cut = dir.find_last_of("\\/");
  std::string parent = dir_cut == std::string::npos ? std::string() : dir.substr(0, dir_cut + 1);
  for (char& c : parent) {
    if (c == '/') c = '\\';
  }
  zs_copy_text(zelvlp, ZS_PATH_SIZE, parent.c_str());
  return 1;
}

// Returns 0 when the path cannot be formed or the file cannot be read. An empty file gives 1 with
// both outputs empty.
int zs_read_van_command(const char* loadpoint, char* zelvlp, char* cmdfile) {
  zelvlp[0] = cmdfile[0] = '\0';
  char nt[ZS_PATH_SIZE], path[ZS_PATH_SIZE];
  char** lines = nullptr;
  if (!zs_join_path(loadpoint, "install/nt/", nt) || !place(nt, "zel_van_command.bat", path) ||
      !zs_read_lines(path, &lines)) {
    return 0;
  }
  int result = 1;
  // The link is expected on the first line; later lines are not looked at.
  if (XAR_COUNT(&lines) > 0) result = zs_parse_van_line(lines[0], zelvlp, cmdfile);
  zs_free_lines(&lines);
  return result;
}
