// Start-up script writer, headers, name operations and variable readers.
#include "setup/config/zscmdfile.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/wtext.h"
#include "foundation/xarray.h"
#include "platform/files.h"
#include "setup/config/zscmdbody.h"
#include "setup/zsmain.h"
#include "setup/zsstate.h"
#include "setup/zstables.h"
#include "setup/zsuif.h"

// ---- Lines ----

int zs_put_line(ZsReplaceFile* out, std::string_view line) {
  // The line end is added here, so callers pass text without one. Both writes are tried, and the
  // result is 1 only when both succeeded.
  int ok = zs_replace_write(out, line.data(), static_cast<int32_t>(line.size()));
  return zs_replace_write(out, "\n", 1) && ok;
}

// A '%' is allowed because zs_batch_literal can double it. A quote or a line end is refused
// because nothing here can escape it inside a quoted word.
bool zs_batch_value_ok(std::string_view value) {
  return value.find_first_of("\"\r\n") == std::string_view::npos;
}

// For example, pdm stays bare, my cmd becomes "my cmd", and 50% becomes "50%%". An empty word
// becomes "", so it still holds its place among the arguments of the line.
std::string zs_batch_word(std::string_view word) {
  // As the interpreter's own quoting: bare when plain, else one quoted word
  // with each '%' doubled (no value reaching here holds a quote).
  if (!word.empty() && word.find_first_of(" \t\r\n\"&|<>^%(),;=") == std::string_view::npos) {
    return std::string(word);
  }
  return "\"" + zs_batch_literal(word) + "\"";
}

// The interpreter reads '%%' in a batch file as one '%', so 50% is written as 50%% and no variable
// is expanded inside the value. zs_parse_setvar undoes the doubling when it reads the script back.
std::string zs_batch_literal(std::string_view value) {
  std::string text;
  for (char c : value) {
    text.push_back(c);
    if (c == '%') text.push_back('%');
  }
  return text;
}

// The quotes enclose the whole assignment, so a value with spaces or '&' stays one piece: the
// value a&b 5% for X gives set "X=a&b 5%%". A null value is refused like a bad one. Failing the
// record matters as much as the returned 0, since a caller that ignores the result still cannot
// commit the script.
int zs_write_setvar(ZsReplaceFile* out, const char* name, const char* value) {
  if (value == nullptr || !zs_batch_value_ok(value)) {
    printf("ERROR:  the value of %s holds a double quote or a line end.\n", name);
    zs_replace_fail(out);
    return 0;
  }
  return zs_put_line(out, std::string("set \"") + name + "=" + zs_batch_literal(value) + "\"");
}

// ---- The write procedure ----

static bool is_empty(const char* text) { return text == nullptr || text[0] == '\0'; }

// The bin directory exists and is writable; a missing one is made with the
// load point opened for it and closed again.
static int open_bindir(const char* loadpoint, char* bindir) {
  if (!zs_get_bindir(loadpoint, bindir)) return 0;
  if (!zs_access(bindir, 0)) {
    zs_chmod(loadpoint, 0755);
    int made = zs_make_dir(bindir);
    // The load point is closed again before the result is tested, so a failed directory creation
    // does not leave it writable.
    zs_chmod(loadpoint, 0555);
    if (!made) return 0;
  }
  // On success the directory is left writable for the replacement. zs_write_cmdfile sets it back
  // to 0555 once the commit has been tried.
  zs_chmod(bindir, 0755);
  return 1;
}

// Runs in a fixed order: check the name, open the directory and any old script, begin the
// replacement, write header and body, commit, restore the modes, call the hook. The body gets only
// the record and `context`, so whatever else it needs must travel through `context`.
int zs_write_cmdfile(const char* loadpoint, const char* cmd, const char* cmddir, int header,
                     const char* error_format, ZsBodyWriter body, void* context) {
  char bindir[ZS_PATH_SIZE], path[ZS_PATH_SIZE];
  // The name stands in the script's own lines: a quote or a line end in it
  // would change them.
  if (cmd == nullptr || !zs_batch_value_ok(cmd) || !zs_get_cmdfile(loadpoint, cmd, path)) {
    printf(error_format, cmd != nullptr ? cmd : "");
    printf("\n");
    return 0;
  }
  ZsReplaceFile out;
  // The order of the tests counts: the directory must exist and be writable first, then an
  // existing script is made writable, and only then does the replacement begin. A script that does
  // not exist yet skips the mode change.
  if (!open_bindir(loadpoint, bindir) || (zs_access(path, 0) && !zs_chmod(path, 0755)) ||
      !zs_replace_begin(path, &out)) {
    printf(error_format, path);
    printf("\n");
    return 0;
  }
  int ok = 1;
  // Header 0 leaves the choice of headers to the body, which write_zel needs because one product
  // puts another header in front. When the header fails, the body is not run.
  if (header == 1) ok = zs_write_mc_header(&out, loadpoint, cmd);
  if (ok && body != nullptr) ok = body(&out, context);
  // A failed header or body marks the record, which makes the commit below fail as well. Write
  // errors remembered along the way and refusals by the body therefore end in the same error path.
  if (!ok) zs_replace_fail(&out);
  if (!zs_replace_commit(&out)) {
    printf(error_format, path);
    printf("\n");
    zs_chmod(path, 0555);
    zs_chmod(bindir, 0555);
    return 0;
  }
  zs_chmod(path, 0555);
  zs_chmod(bindir, 0555);
  // The hook runs only after a successful commit and after the modes are restored, so it sees the
  // finished script.
  zs_cmdfile_written_hook(bindir, cmd, path, cmddir);
  return 1;
}

// ---- Writers ----

// The product number of the CD's product (-1 for none).
static int cd_prodnum() {
  // The -1 matches none of the product numbers accepted by zs_make_zelcmd, so an unknown product
  // name ends there with nothing written.
  int number = -1;
  if (!zs_prodname_to_num(zs_get_prodname(), &number)) return -1;
  return number;
}

namespace {

// Carries the arguments of zs_make_zelcmd through the single context pointer of a ZsBodyWriter. It
// only borrows its strings; that is enough because the body runs before zs_write_cmdfile returns.
struct ZelBody {
  int prodnum;
  const char* cmd;
  const char* ugdir;
  const char* ncpost;
  const char* pdmcdir;
  const char* appmgrdir;
  const char* zelcmd;
  const char* late_connect;
  const char* loadpoint;
};

// Chooses the script's content by product number. It writes the machine-type header itself, which
// is why zs_make_zelcmd asks for header 0. Product 0 first gets the KVX_BMODE test and then falls
// through to the same header and body as products 1 and 12; the test has to come first so that its
// jump can pass over the lines after it.
int write_zel(ZsReplaceFile* out, void* context) {
  const ZelBody* b = static_cast<const ZelBody*>(context);
  switch (b->prodnum) {
    case 0:
      if (!zs_write_bmode_header(out, b->loadpoint)) return 0;
      [[fallthrough]];
    case 1:
    case 12:
      return zs_write_mc_header(out, b->loadpoint, b->cmd) &&
             zs_write_zel_body(out, b->ncpost, b->pdmcdir, b->appmgrdir, b->late_connect);
    case 3:
      return zs_write_mc_header(out, b->loadpoint, b->cmd) &&
             zs_write_pdm_body(out, b->cmd, b->ugdir, b->zelcmd);
    // This product's script consists of the header alone.
    case 10:
      return zs_write_mc_header(out, b->loadpoint, b->cmd);
    case 13:
      return zs_write_mc_header(out, b->loadpoint, b->cmd) && zs_write_gld_body(out, b->zelcmd);
    default:
      return 0;
  }
}

// Here the context is the zelcmd text itself, passed by zs_make_gldcmd.
int write_gld(ZsReplaceFile* out, void* context) {
  return zs_write_gld_body(out, static_cast<const char*>(context));
}

int write_ncpost(ZsReplaceFile* out, void*) { return zs_write_ncpost_body(out); }

// Adds no lines and reports success, so the script holds just what the header choice of
// zs_write_cmdfile gave it, while modes and hook are handled as for the others.
int write_nothing(ZsReplaceFile*, void*) { return 1; }

}  // namespace

int zs_make_zelcmd(const char* cmd, const char* loadpoint, const char* cmddir, const char* ugdir,
                   const char* ncpost, const char* pdmcdir, const char* appmgrdir,
                   const char* zelcmd, const char* late_connect) {
  // An empty name means the command is not configured, which counts as success. The name
  // pdm_startup is also passed over here because zs_make_server_startup writes that script.
  if (is_empty(cmd) || strcmp(cmd, "pdm_startup") == 0) return 1;
  ZelBody b{cd_prodnum(), cmd,    ugdir,        ncpost,   pdmcdir,
            appmgrdir,        zelcmd, late_connect, loadpoint};
  // Keep this list in step with the cases of write_zel. A number known only there is refused here;
  // a number known only here reaches the default case, which fails the record.
  if (b.prodnum != 0 && b.prodnum != 1 && b.prodnum != 3 && b.prodnum != 10 &&
      b.prodnum != 12 && b.prodnum != 13) {
    // No body for this product: nothing is written, so no empty script
    // stands in for a command.
    zs_trace("ERROR:  zs_make_zelcmd() bad prodnum.");
    return 0;
  }
  return zs_write_cmdfile(loadpoint, cmd, cmddir, 0, "ERROR:  writing command file %s", write_zel,
                          &b);
}

int zs_make_gldcmd(const char* cmd, const char* loadpoint, const char* cmddir, const char* zelcmd,
                   const char* /*ugdir*/) {
  if (is_empty(cmd)) return 1;
  // The cast only serves to pass the text through the void pointer; write_gld reads it back as
  // const. A null zelcmd is handed on as an empty text.
  return zs_write_cmdfile(loadpoint, cmd, cmddir, 1, "ERROR:  writing Zel/V command file %s",
                          write_gld, const_cast<char*>(zelcmd != nullptr ? zelcmd : ""));
}

int zs_make_ncpostcmd(const char* ncpost, const char* loadpoint, const char* cmddir) {
  if (is_empty(ncpost)) return 1;
  return zs_write_cmdfile(loadpoint, ncpost, cmddir, 1, "ERROR:  writing Zel/V command file %s",
                          write_ncpost, nullptr);
}

int zs_make_nacmd(const char* nacmd, const char* loadpoint, const char* cmddir) {
  if (is_empty(nacmd)) return 1;
  return zs_write_cmdfile(loadpoint, nacmd, cmddir, 1, "ERROR:  writing vlux command file %s",
                          write_nothing, nullptr);
}

// The industrial-design product installed as a module gets no scripts of
// its own.
static bool vlux_module() {
  // Both conditions must hold: the same product installed standalone does get its scripts. The
  // callers return 1 for a module, so skipping is not reported as an error.
  return strcmp(zs_get_prodname(), "zelvlux") == 0 && !zs_is_standalone();
}

int zs_make_vluxcmd(const char* vluxcmd, const char* /*vluxdir*/, const char* loadpoint,
                    const char* cmddir, const char* /*zelcmd*/, const char* /*vluxlib*/) {
  if (is_empty(vluxcmd) || vlux_module()) return 1;
  return zs_write_cmdfile(loadpoint, vluxcmd, cmddir, 0, "ERROR:  writing vlux command file %s",
                          write_nothing, nullptr);
}

int zs_make_rtcmd(const char* rtcmd, const char* /*vluxdir*/, const char* loadpoint,
                  const char* cmddir) {
  if (is_empty(rtcmd) || vlux_module()) return 1;
  return zs_write_cmdfile(loadpoint, rtcmd, cmddir, 0,
                          "ERROR:  writing raytracing command file %s", write_nothing, nullptr);
}

int zs_make_server_startup(const char* loadpoint, const char* cmddir, const char* name,
                           int /*port*/) {
  if (is_empty(name)) return 1;
  return zs_write_cmdfile(loadpoint, name, cmddir, 0, "ERROR:  writing startup file %s",
                          write_nothing, nullptr);
}

// The result tells only about the script in the bin directory, and a script that is not there
// counts as removed. Deleting the copy in `cmddir` is an attempt whose outcome is not reported.
int zs_remove_cmdfile(const char* loadpoint, const char* cmd, const char* cmddir) {
  // An empty name is no command: deleting "<bin>/.bat" or the command-file
  // directory itself would hit something else.
  if (is_empty(cmd)) return 1;
  char bindir[ZS_PATH_SIZE], path[ZS_PATH_SIZE];
  int result = 1;
  if (zs_get_bindir(loadpoint, bindir) && zs_get_cmdfile(loadpoint, cmd, path) &&
      zs_access(path, 0)) {
    zs_chmod(bindir, 0755);
    zs_chmod(path, 0755);
    result = zs_remove_file(path);
    // This matters when the removal failed: the script is still there and gets its read-only mode
    // back.
    zs_chmod(path, 0555);
    zs_chmod(bindir, 0555);
  }
  if (!is_empty(cmddir)) {
    // The buffer is twice the path size so that an overlong path shows in the length test. Such a
    // path is left alone; deleting it in cut form could hit another file.
    char copy[2 * ZS_PATH_SIZE];
    snprintf(copy, sizeof copy, "%s/%s", cmddir, cmd);
    if (strlen(copy) < ZS_PATH_SIZE) zs_remove_file(copy);
  }
  return result;
}

// ---- Headers ----

int zs_write_mc_header(ZsReplaceFile* out, const char* /*loadpoint*/, const char* cmd) {
  // Only this first write is tested at once. A failure in a later line is remembered in the record
  // and shows up at the commit.
  if (!zs_put_line(out, "@echo off")) {
    printf("ERROR:  writing header info.\n");
    return 0;
  }
  // The order decides, since a later match replaces an earlier one. With
  // PROCESSOR_ARCHITECTURE=x86 and winbootdir set, MC first becomes i486_nt and then i486_win95;
  // batch variable names ignore case, so mc and MC are the same. If nothing matches, MC is still
  // "unset", and the script prints its advice and exits before any line that builds a program name
  // from %MC%.
  static const char* const detect[] = {
      "",
      "set MC=unset",
      "if \"%PROCESSOR%\" == \"INTEL_486\" set MC=i486_nt",
      "if \"%PROCESSOR%\" == \"MIPS_R4000\" set MC=r4000_nt",
      "if \"%PROCESSOR%\" == \"Alpha_AXP\" set MC=alpha_nt",
      "if \"%PROCESSOR_ARCHITECTURE%\" == \"x86\" set MC=i486_nt",
      "if \"%PROCESSOR_ARCHITECTURE%\" == \"MIPS\" set MC=r4000_nt",
      "if \"%PROCESSOR_ARCHITECTURE%\" == \"ALPHA\" set MC=alpha_nt",
      "if not \"%winbootdir%\" == \"\" set mc=i486_win95",
      "if not \"%MC%\" == \"unset\" goto mc_done",
      "echo ERROR Cannot detect what machine type you have.",
      "echo Please make one of the following settings:",
      "echo.",
      "echo set PROCESSOR=Alpha_AXP     - For Windows NT Alpha based machines.",
      "echo.",
      "echo set PROCESSOR=MIPS_R4000    - For Windows NT MIPS based machines.",
      "echo.",
      "echo set PROCESSOR=INTEL_486     - For Windows NT Intel based machines.",
      "echo.",
      "echo set winbootdir=<boot dir>   - For Windows 95 machines.",
      "echo.",
      "exit",
      ":mc_done",
      "",
  };
  for (const char* line : detect) zs_put_line(out, line);
  // The zelguide script needs only the machine type, so it ends before the environment set-up.
  if (cmd != nullptr && strcmp(cmd, "zelguide") == 0) return 1;
  std::string name = zs_batch_word(cmd != nullptr ? cmd : "");
  // Clears ZEL_DIRECTORY unless ZELOBJ_START_DIRECTORY is set. That decides which of the next two
  // lines runs: with a directory the set-up program is started from its bin, without one it is
  // found through the search path. With MC=i486_nt the program is i486_nt_kvx_setvars.
  zs_put_line(out, "if \"%ZELOBJ_START_DIRECTORY%\" == \"\" set ZEL_DIRECTORY=");
  zs_put_line(out, "if NOT \"%ZEL_DIRECTORY%\" == \"\" \"%ZEL_DIRECTORY%\\bin\\%MC%_kvx_setvars\" "
                   "%0 " + name + " bat");
  zs_put_line(out, "if \"%ZEL_DIRECTORY%\" == \"\" %MC%_kvx_setvars %0 " + name + " bat");
  // The word call is needed, because a batch file started without it does not return to this
  // script. kvx_setvars.bat is deleted only after it has run, and ZELDIR is read after that.
  // KVXPATH keeps a script started from another one in the same environment from putting the bin
  // directory on the path twice.
  static const char* const rest[] = {
      "call kvx_setvars.bat",
      "del  kvx_setvars.bat",
      "",
      "set \"ZEL_DIRECTORY=%ZELDIR%\"",
      "if NOT \"%KVXPATH%\" == \"\" goto kvxpathset",
      "set \"path=%ZEL_DIRECTORY%\\bin;%path%\"",
      "set KVXPATH=true",
      ":kvxpathset",
      "",
  };
  for (const char* line : rest) zs_put_line(out, line);
  return 1;
}

// Writes only the jump. The label skipifbmode has to follow later in the same script, since the
// interpreter stops a batch file whose goto finds no label.
int zs_write_bmode_header(ZsReplaceFile* out, const char* /*loadpoint*/) {
  zs_put_line(out, "@echo off");
  zs_put_line(out, "");
  zs_put_line(out, "if NOT \"%KVX_BMODE%\" == \"\" goto skipifbmode");
  zs_put_line(out, "");
  return 1;
}

// Writes a script that passes its first six arguments to a second one, whose name has an
// underscore in front: for pdm that is "%ZEL_DIRECTORY%\bin\_pdm.bat". Unlike in
// zs_write_mc_header, `cmd` must not be null.
int zs_write_w95_wrapper(ZsReplaceFile* out, const char* /*loadpoint*/, const char* cmd) {
  if (!zs_put_line(out, "@echo off")) {
    printf("ERROR:  writing header info.\n");
    return 0;
  }
  std::string script = "\"%ZEL_DIRECTORY%\\bin\\_" + zs_batch_literal(cmd) + ".bat\"";
  zs_put_line(out, "");
  zs_put_line(out, "if \"%winbootdir%\" == \"\" goto not_win95");
  // On Windows 95 the script runs in a new command interpreter with 4096 bytes of environment
  // space, and /c ends that interpreter when the script is done.
  zs_put_line(out, "   command /e:4096 /c " + script + " %1 %2 %3 %4 %5 %6");
  zs_put_line(out, "   goto kvx_end");
  zs_put_line(out, "");
  zs_put_line(out, ":not_win95");
  // Started without call, so control does not come back here; nothing but the end label follows.
  zs_put_line(out, "   " + script + " %1 %2 %3 %4 %5 %6");
  zs_put_line(out, "");
  zs_put_line(out, ":kvx_end");
  zs_put_line(out, "");
  return 1;
}

// Server types other than 2 need no line and count as success. For type 2 the variable is set to
// the host's directory, not to pdmservers.txt itself, and only if that file exists when the script
// runs.
int zs_write_servlist_env(ZsReplaceFile* out, int server_type) {
  if (server_type != 2) return 1;
  char var[ZS_PATH_SIZE] = "", file[ZS_PATH_SIZE] = "";
  zs_server_client_env(server_type, var, file);
  zs_put_line(out, std::string("if EXIST \"%ZEL_DIRECTORY%\\etc\\%KVX_HOSTNAME%\\pdmservers.txt\" "
                               "set \"") +
                       var + "=%ZEL_DIRECTORY%\\etc\\%KVX_HOSTNAME%\"");
  zs_put_line(out, "");
  return 1;
}

// ---- Names and places ----

char* dep_convcmdname(int mode, const char* name, char* out) {
  // Mode 1 adds the command extension and mode 0 takes it off, so zelv.bat becomes zelv. Working
  // on a local copy lets `name` and `out` be the same buffer. An unknown mode is traced and leaves
  // `out` as it was.
  if (mode == 1) {
    char ext[8];
    zs_get_cmdext(ext);
    char text[2 * ZS_PATH_SIZE];
    snprintf(text, sizeof text, "%s.%s", name, ext);
    zs_copy_text(out, ZS_PATH_SIZE, text);
  } else if (mode == 0) {
    char text[ZS_PATH_SIZE];
    zs_copy_text(text, sizeof text, name);
    char* cut = strstr(text, ".bat");
    if (cut != nullptr) *cut = '\0';
    zs_copy_text(out, ZS_PATH_SIZE, text);
  } else {
    zs_trace("ERROR:  dep_convcmdname() - unknown mode");
  }
  return out;
}

// Fills the first place with <load point>/etc/<host>/, the host name in lower case, or leaves it
// empty when the path cannot be joined. The second place stays empty here; zs_find_host_file
// passes over empty places.
int zs_host_etc_dir(ZsHostDirs* dirs, const char* loadpoint) {
  char host[ZS_PATH_SIZE] = "";
  zs_get_hostname(host, sizeof host);
  for (char* c = host; *c != '\0'; c++) *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
  char rel[2 * ZS_PATH_SIZE];
  snprintf(rel, sizeof rel, "etc/%s/", host);
  dirs->place[0][0] = dirs->place[1][0] = '\0';
  if (!zs_join_path(loadpoint, rel, dirs->place[0])) dirs->place[0][0] = '\0';
  return 1;
}

int zs_find_host_file(const char* loadpoint, const char* file, char* out) {
  ZsHostDirs dirs;
  zs_host_etc_dir(&dirs, loadpoint);
  for (const char* place : dirs.place) {
    if (place[0] == '\0') continue;
    char path[2 * ZS_PATH_SIZE];
    // No separator is added, so a place has to end in one, as the "etc/%s/" form provides.
    snprintf(path, sizeof path, "%s%s", place, file);
    if (strlen(path) < ZS_PATH_SIZE && zs_access(path, 0)) return zs_copy_text(out, ZS_PATH_SIZE, path);
  }
  return 0;
}

char* zs_get_transport(char* out) {
  zs_copy_text(out, ZS_PATH_SIZE, strcmp(zs_get_prodname(), "zelpdm") == 0 ? "" : "tcp");
  return out;
}

// ---- Reading variables back ----

int zs_parse_setvar(const char* line, const char* name, char* out) {
  // Returns 1 with the value in `out`, or 0 when the line does not set `name`. In that case `out`
  // may be untouched, so zs_read_setvar_file empties it beforehand.
  if (line == nullptr || name == nullptr || out == nullptr || name[0] == '\0') return 0;
  std::string text = line;
  // Only the line end goes: LF or CR LF, never a letter of the value.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  const std::string quoted = std::string("set \"") + name + "=";
  // The assignment may stand anywhere in the line, for instance after an if. Because '=' is part
  // of the search text, PDM_PORT does not match a line that sets PDM_PORT2.
  size_t at = text.find(quoted);
  if (at != std::string::npos) {
    // set "NAME=value": the value runs to the closing quote, '%%' is '%'.
    std::string rest = text.substr(at + quoted.size());
    size_t close = rest.rfind('"');
    if (close == std::string::npos) return 0;
    std::string value;
    // Reverses zs_batch_literal: 50%% gives 50%, because the second '%' of a pair is skipped. A
    // single '%', as in %ZELDIR%, is kept.
    for (size_t i = 0; i < close; i++) {
      value.push_back(rest[i]);
      if (rest[i] == '%' && i + 1 < close && rest[i + 1] == '%') i++;
    }
    // If the value cannot be copied, `out` is emptied so that no partial path is taken for a
    // value.
    return zs_copy_text(out, ZS_PATH_SIZE, value.c_str()) ? 1 : (out[0] = '\0', 0);
  }
  const std::string plain = std::string("set ") + name + "=";
  at = text.find(plain);
  if (at == std::string::npos) return 0;
  size_t equal = text.find('=', at);
  std::string rest = text.substr(equal + 1);
  std::string value;
  if (!rest.empty() && (rest[0] == '"' || rest[0] == '\'')) {
    // A quoted value is taken whole, up to its closing quote.
    size_t close = rest.find(rest[0], 1);
    // Without a closing quote the rest of the line is taken.
    value = rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  } else {
    value = rest.substr(0, rest.find_first_of(" \t"));
  }
  // The cut at ';' applies to both older forms: abc;def ghi first becomes abc;def and then abc,
  // and "a b;c" becomes a b.
  value = value.substr(0, value.find(';'));
  return zs_copy_text(out, ZS_PATH_SIZE, value.c_str()) ? 1 : (out[0] = '\0', 0);
}

int zs_read_setvar_file(const char* path, const char* name, char* out) {
  if (out == nullptr) return 0;
  out[0] = '\0';
  char** lines = nullptr;
  if (path == nullptr || !zs_read_lines(path, &lines)) return 0;
  int found = 0;
  // The first line that yields a value wins; later settings of the same variable are not looked
  // at.
  for (int32_t i = 0; !found && i < XAR_COUNT(&lines); i++) {
    found = zs_parse_setvar(lines[i], name, out);
  }
  zs_free_lines(&lines);
  return found;
}

int zs_get_cmdvar(const char* loadpoint, const char* cmd, const char* name, char* out) {
  char path[ZS_PATH_SIZE];
  if (!zs_get_cmdfile(loadpoint, cmd, path)) {
    if (out != nullptr) out[0] = '\0';
    return 0;
  }
  return zs_read_setvar_file(path, name, out);
}

int zs_get_cmd_appmgrdir(const char* loadpoint, const char* cmd, char* out) {
  if (!zs_get_cmdvar(loadpoint, cmd, "KVX_APPMGR_DIR", out)) return 0;
  char* cut = strrchr(out, '\\');
  // For example, D:\kvx\appmgr becomes D:\kvx, while D:\kvx\other is returned whole.
  if (cut != nullptr && strcmp(cut + 1, "appmgr") == 0) *cut = '\0';
  return 1;
}

// Drops the last part of the value: D:\kvx\lib gives D:\kvx. A value without a backslash has no
// directory to return and gives 0.
int zs_get_cmdvar_dir(const char* loadpoint, const char* cmd, const char* name, char* out) {
  char value[ZS_PATH_SIZE];
  if (!zs_get_cmdvar(loadpoint, cmd, name, value)) return 0;
  char* cut = strrchr(value, '\\');
  if (cut == nullptr) return 0;
  *cut = '\0';
  // A value such as $VLUX\lib names a placeholder, not a real directory, so the result is an empty
  // text and still a success.
  if (strcmp(value, "$VLUX") == 0) value[0] = '\0';
  return zs_copy_text(out, ZS_PATH_SIZE, value);
}

// ---- Platform hooks ----

int zs_cmdfile_written_hook(const char*, const char*, const char*, const char*) { return 1; }
int zs_clisetup_hook(const char*, const char*) { return 1; }
int zs_util_program_hook(ZsReplaceFile*, const char*) { return 1; }
int zs_vol_longnames_ok(const char*) { return 1; }
int zs_hp_archs_compatible() { return 0; }

// ---- Product texts ----

int zs_titlemsg(int number, ZelWchar* out) {
  const char* product = zs_get_prodname();
  // These two products appear in messages under the title of zelvantel.
  if (strcmp(product, "zelvlux") == 0 || strcmp(product, "zelstrv") == 0) product = "zelvantel";
  char title[ZS_PATH_SIZE] = "";
  if (strcmp(product, "zelminel") == 0) {
    zs_copy_text(title, sizeof title, "VO/Zeverur");
  } else {
    zs_prodname_to_title(product, title);
  }
  message_translate(out, ZS_PATH_SIZE, number, title);
  return 1;
}

// A null text gives an empty result. The text is first cut to the path size, and the multibyte
// buffer allows four bytes for each character of it. The cut at the line end is made after the
// conversion.
int zs_strip_newline(const ZelWchar* text, char* out) {
  ZelWchar part[ZS_PATH_SIZE];
  int n = 0;
  for (; n < ZS_PATH_SIZE - 1 && text != nullptr && text[n] != 0; n++) part[n] = text[n];
  part[n] = 0;
  char wide[4 * ZS_PATH_SIZE + 4];
  wstostr(wide, part);
  char* end = strchr(wide, '\n');
  if (end != nullptr) *end = '\0';
  zs_copy_text(out, ZS_PATH_SIZE, wide);
  return 1;
}
