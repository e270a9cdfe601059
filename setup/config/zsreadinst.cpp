// Reading an existing installation back into the installation state.
#include "setup/config/zsreadinst.h"

#include <cstring>

#include "foundation/xarray.h"
#include "setup/config/zscmdfile.h"
#include "setup/config/zscmdtype.h"
#include "setup/config/zsconfig.h"
#include "setup/config/zspdmfile.h"
#include "setup/config/zsservlist.h"
#include "setup/zsfile.h"
#include "setup/zsuif.h"
#include "setup/zswdhook.h"

namespace {

// Rebuilds the installation state from what an earlier installation left below its load point.
// zs_read_installation wraps the reading in a working dialog and hands over to
// zs_read_inst_settings, which reads the configuration entries, then the server list, and for the
// product "zelpdm" the database settings. Scripts are first found by their kind code; their
// variables are then read through the script name found, so an empty name means nothing to read.
// Surplus scripts are reported as end-of-run messages.
constexpr int MSG_READING = 552;
constexpr int MSG_NO_MAIN = 602;
constexpr int MSG_PDMCLI_DUP = 651;

void add_endmsg(int number) {
  ZelWchar text[ZS_PATH_SIZE] = {};
  message_translate(text, ZS_PATH_SIZE, number);
  zs_add_endmsg(text);
}

void add_endline(const char* line) {
  ZelWchar text[ZS_PATH_SIZE] = {};
  strtows(text, line);
  zs_add_endmsg(text);
}

// The scripts of one kind: the first into `field` (when given), further
// ones reported with `message`. 1 when one was found.
int find_kind(const char* loadpoint, int code, int message, char* field) {
  // With three scripts found, the first goes into the field, and the message is followed by one
  // line each for the second and third. When none is found the field is left as it was, so callers
  // clear it beforehand.
  ZsName* names = nullptr;
  zs_find_cmds_bytype(loadpoint, &names, code);
  const int n = names != nullptr ? XAR_COUNT(&names) : 0;
  if (n > 0 && field != nullptr) zs_copy_text(field, ZS_PATH_SIZE, names[0]);
  if (n > 1) {
    add_endmsg(message);
    for (int i = 1; i < n; i++) add_endline(names[i]);
  }
  if (names != nullptr) XAR_FREE(&names);
  return n > 0;
}

// The output is emptied first, so a script that was not found leaves an empty value and not an old
// one.
void read_var(const char* loadpoint, const char* cmd, const char* name, char* out) {
  out[0] = '\0';
  if (cmd[0] != '\0') zs_get_cmdvar(loadpoint, cmd, name, out);
}

void read_appmgrdir(const char* loadpoint, const char* cmd, char* out) {
  out[0] = '\0';
  if (cmd[0] != '\0') zs_get_cmd_appmgrdir(loadpoint, cmd, out);
}

}  // namespace

int zs_find_config_scripts(const char* loadpoint, ConfigEntry* e) {
  // The later tests for a still empty directory rely on this clearing.
  for (char* field : {e->cmd, e->nacmd, e->vluxcmd, e->rtcmd, e->simcmd, e->ncpost, e->vluxdir,
                      e->vluxlib, e->simhome}) {
    field[0] = '\0';
  }
  const int have_na = find_kind(loadpoint, 812, 464, e->nacmd);
  if (find_kind(loadpoint, 802, 615, e->vluxcmd) && e->vluxdir[0] == '\0') {
    read_var(loadpoint, e->vluxcmd, "VLUX ", e->vluxdir);
    zs_get_cmdvar_dir(loadpoint, e->vluxcmd, "VLUX_LIBRARY", e->vluxlib);
  }
  // The directory from the 802 script wins; this kind is asked only when that one gave none.
  if (find_kind(loadpoint, 803, 617, e->rtcmd) && e->vluxdir[0] == '\0') {
    read_var(loadpoint, e->rtcmd, "VLUX ", e->vluxdir);
  }
  if (find_kind(loadpoint, 806, 617, e->simcmd) && e->simhome[0] == '\0') {
    read_var(loadpoint, e->simcmd, "STRV_HOME ", e->simhome);
  }
  find_kind(loadpoint, 807, 621, e->ncpost);
  // No field takes this kind; the call only reports duplicates.
  find_kind(loadpoint, 811, 388, nullptr);
  int code = 0;
  // The search runs only when a main command kind is known for the product, since the code is not
  // usable otherwise.
  int have_main = zs_getcmdnametype(&code) && find_kind(loadpoint, code, 603, e->cmd);
  if (!have_main) {
    e->cmd[0] = '\0';
    if (!have_na) add_endmsg(MSG_NO_MAIN);
  }
  return have_main || have_na;
}

// Each new entry is either appended to the state or freed here, so no path may return while still
// holding one.
int zs_read_inst_configs(const char* loadpoint) {
  ConfigEntry* e = zs_new_config();
  if (!zs_find_config_scripts(loadpoint, e)) {
    zs_free_config(e);
  } else {
    // One configuration, named after its main command.
    zs_copy_text(e->name, ZS_PATH_SIZE, e->cmd[0] != '\0' ? e->cmd : e->nacmd);
    // With only a network renderer script the main command is empty, and the reads from it leave
    // their fields empty.
    read_var(loadpoint, e->cmd, "ZEL_DOCS", e->ugdir);
    read_var(loadpoint, e->cmd, "PDMCDIR", e->pdmcdir);
    // The scripts set the directory's "appmgr" below it; the entry, as the
    // form stores it and the writers take it, holds the directory itself.
    read_appmgrdir(loadpoint, e->cmd, e->appmgrdir);
    read_var(loadpoint, e->cmd, "ZELV_START", e->zelcmd);
    read_var(loadpoint, e->cmd, "ZEL_LATE_CONNECT", e->late_connect);
    // A script of kind 807 found earlier takes precedence over the variable in the main script.
    if (e->ncpost[0] == '\0') read_var(loadpoint, e->cmd, "ZELNCPOST_START", e->ncpost);
    zs_append_config(e);
  }
  if (strcmp(zs_get_prodname(), "zelpdm") != 0) return 1;
  ConfigEntry* cli = zs_new_config();
  if (!find_kind(loadpoint, 808, MSG_PDMCLI_DUP, cli->cmd)) {
    zs_free_config(cli);
    return 1;
  }
  zs_copy_text(cli->name, ZS_PATH_SIZE, "pdmcli");
  read_var(loadpoint, cli->cmd, "ZEL_DOCS", cli->ugdir);
  read_appmgrdir(loadpoint, cli->cmd, cli->appmgrdir);
  read_var(loadpoint, cli->cmd, "ZELV_START", cli->zelcmd);
  read_var(loadpoint, cli->cmd, "ZEL_LATE_CONNECT", cli->late_connect);
  zs_append_config(cli);
  return 1;
}

int zs_read_inst_settings(const char* loadpoint) {
  zs_read_inst_configs(loadpoint);
  zs_read_servlist(loadpoint, zs_get_servlist_file());
  if (strcmp(zs_get_prodname(), "zelpdm") != 0) return 1;
  SetupState* s = zs_get_state();
  zs_read_pdmpath(loadpoint);
  zs_copy_text(s->server.startscript, ZS_PATH_SIZE, "pdm_startup");
  // Host and SID only when the file gives them; auto-login on unless "no".
  DbInfo read = {};
  zs_read_server_config(loadpoint, &read);
  // If the file gives a host but no SID, the host is replaced and the SID already in the state
  // stays.
  if (read.host[0] != '\0') zs_copy_text(s->db.host, ZS_PATH_SIZE, read.host);
  if (read.sid[0] != '\0') zs_copy_text(s->db.sid, ZS_PATH_SIZE, read.sid);
  s->db.autologin = read.autologin;
  return 1;
}

// A null or missing load point only suppresses the dialog. The reading still runs, with an empty
// path in place of null, and the answer is 1.
int zs_read_installation(const char* loadpoint) {
  const bool shown = loadpoint != nullptr && zs_access(loadpoint, 0);
  if (shown) {
    const uifAttribute options[] = {{ZS_WD_OPT_GAUGE, 0, 0}, {ZS_WD_OPT_CANCEL, 0, 0},
                                    {ZS_WD_OPT_COLUMNS, 50, 0}};
    zs_wd_init("Reading Installation", options, 3);
    ZelWchar text[ZS_PATH_SIZE] = {};
    message_translate(text, ZS_PATH_SIZE, MSG_READING);
    zs_wd_update("Reading Installation", text, 0, 0);
  }
  // The list is not emptied here: the pass's start did that, and messages
  // of this pass stay.
  zs_read_inst_settings(loadpoint != nullptr ? loadpoint : "");
  if (shown) zs_wd_remove("Reading Installation");
  return 1;
}
