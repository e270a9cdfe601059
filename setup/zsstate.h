// The installation state of one setup run: the product of the CD, the
// chosen actions with their lists, the configuration entries and the
// settings of the configuration steps with their snapshot twins, and the
// run-wide values beside it (choices, CD record, utility mode, current
// architecture, end-of-run messages).
#pragma once
#include <cstdint>

#include "foundation/wtext.h"
#include "setup/zsfile.h"

using ZsName = char[ZS_PATH_SIZE];
using ZsWideLine = ZelWchar[ZS_PATH_SIZE];

// One chosen action.
struct SetupAction {
  int type;
  char loadpoint[ZS_PATH_SIZE];
  char cmddir[ZS_PATH_SIZE];
  ZsName* archs;  // xarray
  ZsName* langs;  // xarray
  int* dialogs;   // xarray: the dialog queue
  int update;
  ZsName* sections;  // xarray
};

// One named set of start commands of a load point; the lists link them.
struct ConfigEntry {
  char name[ZS_PATH_SIZE];
  char cmd[ZS_PATH_SIZE];
  char ugdir[ZS_PATH_SIZE];
  char pdmcdir[ZS_PATH_SIZE];
  char appmgrdir[ZS_PATH_SIZE];
  char vluxdir[ZS_PATH_SIZE];
  char vluxlib[ZS_PATH_SIZE];
  char vluxcmd[ZS_PATH_SIZE];
  char rtcmd[ZS_PATH_SIZE];
  char simhome[ZS_PATH_SIZE];
  char simcmd[ZS_PATH_SIZE];
  char zelcmd[ZS_PATH_SIZE];
  char late_connect[ZS_PATH_SIZE];
  char ncpost[ZS_PATH_SIZE];
  char nacmd[ZS_PATH_SIZE];
  ConfigEntry* next;
};

struct OleInfo {
  char zelexe[ZS_PATH_SIZE];
  char zeldir[ZS_PATH_SIZE];
  char oledir[ZS_PATH_SIZE];
  char langlib[ZS_PATH_SIZE];
  char lang[ZS_PATH_SIZE];
};

struct RbmInfo {
  char cmdfile[ZS_PATH_SIZE];
  int numzelv;
  int timeout;
  int rpcnum;
  char rundir[ZS_PATH_SIZE];
};

struct ServerInfo {
  char startscript[ZS_PATH_SIZE];
  int port;
};

struct DbInfo {
  int oracle;
  char host[ZS_PATH_SIZE];
  char sid[ZS_PATH_SIZE];
  int autologin;
  ZsName* paths;  // xarray
};

struct ServerListRow {
  char name[ZS_PATH_SIZE];
  int port;
};

struct SetupState {
  char prodname[ZS_PATH_SIZE];
  char prodtitle[ZS_PATH_SIZE];
  SetupAction* actions;  // xarray, made by the first zs_add_action
  int demos;
  ConfigEntry* configs;
  ConfigEntry* configs_snap;
  OleInfo ole;
  OleInfo ole_snap;
  RbmInfo rbm;
  RbmInfo rbm_snap;
  ServerInfo server;
  ServerInfo server_snap;
  DbInfo db;
  DbInfo db_snap;
  char servlist_file[ZS_PATH_SIZE];
  ServerListRow* servlist;  // xarray
  char servlist_file_snap[ZS_PATH_SIZE];
  ServerListRow* servlist_snap;  // xarray
  char libndx[ZS_PATH_SIZE];
  ZsName* helppaths;  // xarray
  int instps;
  char helpbrowser[ZS_PATH_SIZE];
  char wpub_cgidir[ZS_PATH_SIZE];
  char wpub_mimepath[ZS_PATH_SIZE];
  char wpub_docroot[ZS_PATH_SIZE];
  char zelvlp[ZS_PATH_SIZE];
  char zelvcmd[ZS_PATH_SIZE];
};

struct DialogChoices {
  char mainchoice[ZS_PATH_SIZE];
  char insttype[ZS_PATH_SIZE];
  char pdmrole[ZS_PATH_SIZE];
  char cfgchoice[ZS_PATH_SIZE];
};

// The CD record; the index's sections are the CD reader's.
struct CdInfo {
  char root[ZS_PATH_SIZE];
  char media[ZS_PATH_SIZE];
  char idxpath[ZS_PATH_SIZE];
  void* sections;  // xarray of the CD reader's sections
  char copyroot[ZS_PATH_SIZE];
};

struct EndMessages {
  char heading[ZS_PATH_SIZE];
  ZsWideLine* lines;  // xarray; NULL until zs_start_endmsgs
  int created;
};

void zs_init_state();
SetupState* zs_get_state();
void zs_set_prodname(const char* text);
const char* zs_get_prodname();
void zs_set_prodtitle(const char* text);
const char* zs_get_prodtitle();
int zs_add_action(int type, int update);
int zs_snapshot_state();
void zs_reset_state();
void zs_init_server(ServerInfo* server);
void zs_reset_server(ServerInfo* server);
void zs_init_db(DbInfo* db);
void zs_free_configs(ConfigEntry* first);

void zs_set_mainchoice(const char* text);
const char* zs_get_mainchoice();
void zs_set_insttype(const char* text);
const char* zs_get_insttype();
int zs_set_pdmrole(const char* text);
const char* zs_get_pdmrole();
int zs_set_cfgchoice(const char* text);
const char* zs_get_cfgchoice();
int zs_init_choices();
DialogChoices* zs_get_choices();

void zs_set_standalone(int flag);
int zs_is_standalone();

void zs_set_cdroot(const char* path);
const char* zs_get_cdroot();
const char* zs_get_cdinf_path();
CdInfo* zs_get_cdinfo();

const char* zs_get_servlist_file();
int zs_server_client_env(int server_type, char* var, char* file);

int zs_start_endmsgs();
int zs_add_endmsg(const ZelWchar* text);
EndMessages* zs_get_endmsgs();

int zs_set_machname(const char* text);
const char* zs_get_machname();
int zs_set_utility_mode(int mode);
int zs_is_utility_mode();

void zs_get_servname(int server_type, char* out);
void zs_get_servtitle(int server_type, int upper, char* out);
void zs_get_servstub(int server_type, char* out);
void zs_get_itemname(int action_type, char* out);
int zs_get_libvar_titles(const char* kind, ZsName** list);
int zs_get_libvar_dirs(const char* kind, ZsName** list);
int zs_split_list(const char* text, ZsName** list);

void zs_set_servrestart_args(const char* text);
const char* zs_get_servrestart_args();
void zs_set_oraskip(int flag);
int zs_get_oraskip();
void zs_set_helppath_sel(const char* text);
const char* zs_get_helppath_sel();
