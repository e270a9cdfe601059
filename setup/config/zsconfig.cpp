// Configuration entries and the passes over their command files.
#include "setup/config/zsconfig.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "foundation/getmem.h"
#include "foundation/wtext.h"
#include "foundation/xarray.h"
#include "setup/config/zscmdbody.h"
#include "setup/config/zscmdfile.h"
#include "setup/zsmain.h"
#include "setup/zsuif.h"

ConfigEntry* zs_new_config() {
  auto* entry = static_cast<ConfigEntry*>(getmem(sizeof(ConfigEntry)));
  // Zeroing makes each text field an empty string and `next` null, which the other functions read
  // as "not configured" and "end of list".
  memset(entry, 0, sizeof *entry);
  return entry;
}

// Frees one entry, not the ones linked behind it, so it has to be taken out of its list first.
void zs_free_config(ConfigEntry* entry) {
  if (entry != nullptr) rlsmem(entry);
}

ConfigEntry* zs_get_configs() { return zs_get_state()->configs; }
// Replaces only the head pointer; the entries of the former list are not freed here.
void zs_set_configs(ConfigEntry* head) { zs_get_state()->configs = head; }

int zs_count_configs() {
  int count = 0;
  for (ConfigEntry* e = zs_get_configs(); e != nullptr; e = e->next) count++;
  return count;
}

// The list takes the entry over, and zs_remove_config later frees it, so it should come from
// zs_new_config. Clearing `next` cuts any former link. Walking the links by address makes an empty
// list need no case of its own.
int zs_append_config(ConfigEntry* entry) {
  entry->next = nullptr;
  ConfigEntry** tail = &zs_get_state()->configs;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = entry;
  return 1;
}

// Names match without regard to case. The head is a parameter so that the same search serves the
// live list and the snapshot.
ConfigEntry* zs_find_config(const char* name, ConfigEntry* head) {
  for (ConfigEntry* e = head; e != nullptr; e = e->next) {
    if (strcasecmp(e->name, name) == 0) return e;
  }
  return nullptr;
}

// Removes the first entry whose name matches exactly, case included. The entry is unlinked before
// it is freed, because its `next` is still needed; pointers to it are invalid afterwards.
int zs_remove_config(const char* name) {
  for (ConfigEntry** at = &zs_get_state()->configs; *at != nullptr; at = &(*at)->next) {
    if (strcmp((*at)->name, name) == 0) {
      ConfigEntry* gone = *at;
      *at = gone->next;
      zs_free_config(gone);
      return 1;
    }
  }
  return 0;
}

// The file layer ignores case, so zelv and ZELV would be one script.
#define ZS_DUP(function, field)                                                 \
  int function(const ConfigEntry* entry) {                                      \
    if (entry == nullptr || entry->field[0] == '\0') return 0;                  \
    for (const ConfigEntry* e = zs_get_configs(); e != nullptr; e = e->next) {  \
      if (e != entry && strcasecmp(e->field, entry->field) == 0) return 1;      \
    }                                                                           \
    return 0;                                                                   \
  }
// Each function compares one field with the same field of the other live entries. An empty field
// is never a duplicate. The entry itself is left out by address, so an edited copy of a listed
// entry counts as a duplicate of its original while the field is the same.
ZS_DUP(zs_config_dup_cmd, cmd)
ZS_DUP(zs_config_dup_nacmd, nacmd)
ZS_DUP(zs_config_dup_vluxcmd, vluxcmd)
ZS_DUP(zs_config_dup_rtcmd, rtcmd)
ZS_DUP(zs_config_dup_simcmd, simcmd)
#undef ZS_DUP

int zs_config_differs(const ConfigEntry* a, const ConfigEntry* b) {
  // A text field added to ConfigEntry must be added here too; otherwise a change to it is classed
  // as unchanged and the scripts are not rewritten. The comparison respects case.
  const char* pairs[][2] = {
      {a->name, b->name},         {a->cmd, b->cmd},         {a->ugdir, b->ugdir},
      {a->pdmcdir, b->pdmcdir},   {a->appmgrdir, b->appmgrdir}, {a->ncpost, b->ncpost},
      {a->nacmd, b->nacmd},       {a->vluxcmd, b->vluxcmd}, {a->rtcmd, b->rtcmd},
      {a->vluxdir, b->vluxdir},   {a->vluxlib, b->vluxlib}, {a->zelcmd, b->zelcmd},
      {a->late_connect, b->late_connect}, {a->simcmd, b->simcmd},
  };
  for (const auto& p : pairs) {
    if (strcmp(p[0], p[1]) != 0) return 1;
  }
  return 0;
}

static void add_name(ZsName** list, const char* name) {
  ZsName cell = {};
  zs_copy_text(cell, ZS_PATH_SIZE, name);
  xar_alloc_or_append(list, 1, sizeof(ZsName), 8, &cell);
}

// Compares the snapshot with the live list by name. With A and B in the snapshot and an edited B
// and a new C in the live list, A is removed, B changed and C added. A renamed entry therefore
// counts as one removed and one added, unless only the case differs, which makes it changed. Names
// are appended, so the caller provides empty lists.
int zs_classify_cfgs(ZsName** removed, ZsName** added, ZsName** changed, ZsName** unchanged) {
  SetupState* state = zs_get_state();
  for (ConfigEntry* o = state->configs_snap; o != nullptr; o = o->next) {
    ConfigEntry* n = zs_find_config(o->name, state->configs);
    if (n == nullptr) {
      add_name(removed, o->name);
    } else {
      add_name(zs_config_differs(n, o) ? changed : unchanged, o->name);
    }
  }
  for (ConfigEntry* n = state->configs; n != nullptr; n = n->next) {
    if (zs_find_config(n->name, state->configs_snap) == nullptr) add_name(added, n->name);
  }
  return 1;
}

int zs_remove_old_cmds(ZsName** removed, const SetupAction* action) {
  int result = 1;
  for (int32_t i = 0; result && i < XAR_COUNT(removed); i++) {
    // The entry is looked up in the snapshot because a removed one is no longer in the live list.
    // The loop stops at the first script that cannot be deleted.
    const ConfigEntry* o = zs_find_config((*removed)[i], zs_get_state()->configs_snap);
    if (o == nullptr) continue;
    const char* cmd = o->cmd[0] != '\0' ? o->cmd : o->vluxcmd[0] != '\0' ? o->vluxcmd : o->simcmd;
    result = zs_remove_cmdfile(action->loadpoint, cmd, action->cmddir);
  }
  return result;
}

static bool product_is(const char* name) { return strcmp(zs_get_prodname(), name) == 0; }

// Writes the scripts of one entry as the product requires. The products zelstrv and zelglidex have
// a single step of their own and return 1; for the others the result is that of zs_make_zelcmd
// alone. Fields left empty need no test here, since each writer passes over an empty name.
int zs_make_config_cmds(const ConfigEntry* e, const char* lp, const char* cmddir) {
  if (product_is("zelstrv")) {
    zs_write_strv_links(lp);
    return 1;
  }
  if (product_is("zelglidex")) {
    zs_make_gldcmd(e->cmd, lp, cmddir, e->zelcmd, e->ugdir);
    return 1;
  }
  // The server script is written here, and zs_make_zelcmd below returns at once for this name, so
  // it does not overwrite it.
  if (product_is("zelpdm") && strcmp(e->cmd, "pdm_startup") == 0) {
    zs_make_server_startup(lp, cmddir, e->cmd, zs_get_state()->server.port);
  }
  int result = zs_make_zelcmd(e->cmd, lp, cmddir, e->ugdir, e->ncpost, e->pdmcdir, e->appmgrdir,
                              e->zelcmd, e->late_connect);
  if (product_is("zelvantel")) zs_make_ncpostcmd(e->ncpost, lp, cmddir);
  if (product_is("zelvantel") || product_is("zelvlux")) {
    zs_make_nacmd(e->nacmd, lp, cmddir);
    zs_make_vluxcmd(e->vluxcmd, e->vluxdir, lp, cmddir, e->zelcmd, e->vluxlib);
    zs_make_rtcmd(e->rtcmd, e->vluxdir, lp, cmddir);
  }
  return result;
}

int zs_create_new_cmds(ZsName** added, const SetupAction* action) {
  int result = 1;
  for (int32_t i = 0; i < XAR_COUNT(added); i++) {
    const ConfigEntry* n = zs_find_config((*added)[i], zs_get_configs());
    if (n == nullptr) continue;
    // A failure does not stop the loop: the remaining entries still get their scripts, and each
    // failed one adds an end message. The 812 here is a message number, not the command type of
    // the same value.
    if (!zs_make_config_cmds(n, action->loadpoint, action->cmddir)) {
      result = 0;
      ZelWchar text[ZS_PATH_SIZE];
      message_translate(text, ZS_PATH_SIZE, 812, n->name);
      zs_add_endmsg(text);
    }
  }
  return result;
}

static bool differs(const char* a, const char* b) { return strcmp(a, b) != 0; }

static void created(const char* name) {
  char line[2 * ZS_PATH_SIZE];
  snprintf(line, sizeof line, "INFO:  created command %s", name);
  zs_trace(line);
}

// Takes the new entry `n` and its snapshot `o`, and rewrites only the scripts whose inputs
// changed. Each script is removed under its old name and then written under the new one, so a
// renamed command leaves no old script behind.
int zs_update_config_cmds(const char* lp, const char* cmddir, const ConfigEntry* n,
                          const ConfigEntry* o) {
  // Besides the name, the fields compared are those zs_make_zelcmd takes for the script, so a
  // change to ncpost or late_connect also rewrites it under an unchanged name.
  if (o->cmd[0] != '\0' &&
      (differs(n->cmd, o->cmd) || differs(n->ugdir, o->ugdir) || differs(n->pdmcdir, o->pdmcdir) ||
       differs(n->appmgrdir, o->appmgrdir) || differs(n->zelcmd, o->zelcmd) ||
       differs(n->late_connect, o->late_connect) || differs(n->ncpost, o->ncpost))) {
    // The removal must come before the writing: when the name is unchanged, removing afterwards
    // would delete the new script.
    zs_remove_cmdfile(lp, o->cmd, cmddir);
    if (product_is("zelpdm") && strcmp(n->cmd, "pdm_startup") == 0) {
      zs_make_server_startup(lp, cmddir, n->cmd, zs_get_state()->server.port);
    } else if (product_is("zelglidex")) {
      zs_make_gldcmd(n->cmd, lp, cmddir, n->zelcmd, n->ugdir);
    } else {
      zs_make_zelcmd(n->cmd, lp, cmddir, n->ugdir, n->ncpost, n->pdmcdir, n->appmgrdir,
                     n->zelcmd, n->late_connect);
    }
    created(n->cmd);
  }
  // An old or new name may be empty; the remover and the writer both do nothing then, so adding or
  // dropping the command needs no separate case.
  if (differs(n->ncpost, o->ncpost)) {
    zs_remove_cmdfile(lp, o->ncpost, cmddir);
    zs_make_ncpostcmd(n->ncpost, lp, cmddir);
  }
  if (differs(n->nacmd, o->nacmd)) {
    zs_remove_cmdfile(lp, o->nacmd, cmddir);
    zs_make_nacmd(n->nacmd, lp, cmddir);
    created(n->nacmd);
  }
  // The last test alone is enough for any entry with a cmd, so its vlux script is rewritten on
  // every update. The comparisons before it matter only when cmd is empty.
  if (differs(n->vluxcmd, o->vluxcmd) || differs(n->zelcmd, o->zelcmd) ||
      differs(n->vluxdir, o->vluxdir) || differs(n->vluxlib, o->vluxlib) ||
      differs(n->cmd, o->cmd) || n->cmd[0] != '\0') {
    zs_remove_cmdfile(lp, o->vluxcmd, cmddir);
    zs_make_vluxcmd(n->vluxcmd, n->vluxdir, lp, cmddir, n->zelcmd[0] != '\0' ? n->zelcmd : n->cmd,
                    n->vluxlib);
    created(n->vluxcmd);
  }
  if (differs(n->rtcmd, o->rtcmd) || differs(n->vluxdir, o->vluxdir)) {
    zs_remove_cmdfile(lp, o->rtcmd, cmddir);
    zs_make_rtcmd(n->rtcmd, n->vluxdir, lp, cmddir);
    created(n->rtcmd);
  }
  if (product_is("zelstrv")) zs_write_strv_links(lp);
  return 1;
}

int zs_update_changed_cmds(ZsName** changed, const SetupAction* action) {
  SetupState* state = zs_get_state();
  for (int32_t i = 0; i < XAR_COUNT(changed); i++) {
    const ConfigEntry* n = zs_find_config((*changed)[i], state->configs);
    const ConfigEntry* o = zs_find_config((*changed)[i], state->configs_snap);
    // Both versions are needed for the comparison, so a name missing from either list is passed
    // over.
    if (n != nullptr && o != nullptr) zs_update_config_cmds(action->loadpoint, action->cmddir, n, o);
  }
  return 1;
}
