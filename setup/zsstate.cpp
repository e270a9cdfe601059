// The installation state of one setup run and the run-wide values beside
// it: product, actions, configuration entries, step settings with their
// snapshots, choices, CD record, modes and the end-of-run messages.
#include "setup/zsstate.h"

#include <cstring>

#include "foundation/getmem.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "setup/zsmain.h"
#include "setup/zsuif.h"

namespace {

// Holds the state of the setup run in file-level variables that the rest of the setup reads and
// changes through pointers and small accessors. zs_init_state must come first, as it creates the
// lists; zs_add_action then fills the action list and zs_snapshot_state keeps a copy of the
// settings for later comparison or return. zs_reset_state empties the run's data and releases what
// the actions own. Choices, CD paths and end messages lie beside the state in records of their
// own.
SetupState s_state;
DialogChoices s_choices;
CdInfo s_cd;
EndMessages s_endmsgs;
int s_standalone = 0;
int s_utility = 0;
char s_machname[ZS_PATH_SIZE];
char s_servrestart[ZS_PATH_SIZE];
int s_oraskip = 0;
char s_helppath_sel[ZS_PATH_SIZE];

constexpr int32_t RELOC = 4;

// Target fields must be ZS_PATH_SIZE long, because that size is passed on whatever the real one
// is.
void set(char* field, const char* text) { zs_copy_text(field, ZS_PATH_SIZE, text); }

template <typename T>
void new_list(T** cell) {
  *cell = static_cast<T*>(xar_alloc(0, sizeof(T), RELOC));
}

// Leaves a valid list of length 0 in either case: a null cell gets a new list, an existing one
// keeps its handle.
template <typename T>
void empty_list(T** cell) {
  if (*cell == nullptr) {
    new_list(cell);
  } else {
    XAR_RESIZE(cell, 0);
  }
}

// The result is a separate list that the caller owns; a null source gives an empty list, not null.
template <typename T>
T* copy_list(T** source) {
  T* copy = nullptr;
  if (*source == nullptr) {
    new_list(&copy);
  } else {
    xar_clone_elems(source, sizeof(T), RELOC, &copy);
  }
  return copy;
}

// Releases only the four lists, not the action, which is an element of the action list.
void free_action_lists(SetupAction* action) {
  XAR_FREE(&action->dialogs);
  XAR_FREE(&action->sections);
  XAR_FREE(&action->archs);
  XAR_FREE(&action->langs);
}

// The paths pointer must be null or a real list, since empty_list resizes whatever is not null.
void clear_db(DbInfo* db) {
  db->oracle = 0;
  db->host[0] = '\0';
  db->sid[0] = '\0';
  db->autologin = 0;
  empty_list(&db->paths);
}

ConfigEntry* copy_configs(const ConfigEntry* first) {
  ConfigEntry* head = nullptr;
  // Points at the link to fill next, first `head` and then each copy's `next`, so the order is
  // kept without a special case for the first entry.
  ConfigEntry** tail = &head;
  for (const ConfigEntry* e = first; e != nullptr; e = e->next) {
    auto* copy = static_cast<ConfigEntry*>(getmem(sizeof(ConfigEntry)));
    *copy = *e;
    // The struct copy brought along the source's link; without this the last copy would lead into
    // the original chain.
    copy->next = nullptr;
    *tail = copy;
    tail = &copy->next;
  }
  return head;
}

void add_line(const ZelWchar* text) {
  ZsWideLine line = {};
  const int32_t n = text != nullptr ? zel_wstrlen(text) : 0;
  // Longer text is cut to leave room for the terminator; null text becomes an empty line.
  const int32_t copied = n < ZS_PATH_SIZE - 1 ? n : ZS_PATH_SIZE - 1;
  if (copied > 0) memcpy(line, text, static_cast<size_t>(copied) * sizeof(ZelWchar));
  line[copied] = 0;
  XAR_APPEND(&s_endmsgs.lines, 1, line);
}

// The ':'-separated chunks of `text` appended to `list`.
void append_fields(const char* text, ZsName** list) {
  const char* p = text;
  for (;;) {
    // No colon means the last chunk. "ansi:iso" gives two entries, "a::b" gives three with an
    // empty one in the middle, and an empty text gives one empty entry.
    const char* end = strchr(p, ':');
    const size_t n = end != nullptr ? static_cast<size_t>(end - p) : strlen(p);
    // Zeroed, so a chunk is terminated after however many characters are copied.
    ZsName chunk = {};
    const size_t copied = n < ZS_PATH_SIZE - 1 ? n : ZS_PATH_SIZE - 1;
    memcpy(chunk, p, copied);
    xar_alloc_or_append(list, 1, sizeof(ZsName), RELOC, chunk);
    if (end == nullptr) break;
    p = end + 1;
  }
}

// Titles and directories match by position: the fifth of "Mold Base" is "futaba assy" with
// directory "fut_assy". An entry added to one string needs its partner at the same place in the
// other.
struct LibVariants {
  const char* kind;
  const char* titles;
  const char* dirs;
};
const LibVariants LIB_VARIANTS[] = {
    {"Basic", "ansi:iso-ansi:iso:JIS", "ansi:iso-ansi:iso:JIS"},
    {"Mold Base", "dme standard:dme metric:hasco standard:hasco metric:futaba assy:futaba component",
     "dme_standard:dme_metric:hasco_standard:hasco_metric:fut_assy:fut_comp"},
};

const LibVariants* find_variants(const char* kind) {
  if (kind == nullptr) return nullptr;
  for (const LibVariants& v : LIB_VARIANTS) {
    if (strcmp(v.kind, kind) == 0) return &v;
  }
  return nullptr;
}

struct ServerNames {
  int type;
  const char* name;
  const char* title_upper;
  const char* title;
  const char* stub;
};
const ServerNames SERVERS[] = {
    {2, "pdmserver", "PDM/SERVER", "Zel/PDM Server", "zeldms"},
    {3, "zelrembatch", "ZEL/RBM", "Zel/RBM", "zelrbm"},
};

const ServerNames* find_server(int type) {
  for (const ServerNames& s : SERVERS) {
    if (s.type == type) return &s;
  }
  return nullptr;
}

}  // namespace

void zs_init_state() {
  // Sets every pointer to null, which the list helpers take to mean that no list exists yet.
  memset(&s_state, 0, sizeof s_state);
  new_list(&s_state.helppaths);
  s_state.instps = 0;
  zs_init_server(&s_state.server);
  zs_init_server(&s_state.server_snap);
  new_list(&s_state.servlist);
  zs_init_db(&s_state.db);
  zs_init_db(&s_state.db_snap);
  s_endmsgs.created = 0;
  s_endmsgs.lines = nullptr;
  s_endmsgs.heading[0] = '\0';
}

SetupState* zs_get_state() { return &s_state; }

void zs_set_prodname(const char* text) { set(s_state.prodname, text); }
const char* zs_get_prodname() { return s_state.prodname; }
void zs_set_prodtitle(const char* text) { set(s_state.prodtitle, text); }
const char* zs_get_prodtitle() { return s_state.prodtitle; }

// A type occurs at most once. Adding it again succeeds without change, so the first call's update
// flag stays.
int zs_add_action(int type, int update) {
  const int32_t count = XAR_COUNT(&s_state.actions);
  for (int32_t i = 0; i < count; i++) {
    if (s_state.actions[i].type == type) return 1;
  }
  SetupAction action = {};
  action.type = type;
  action.update = update;
  new_list(&action.archs);
  new_list(&action.langs);
  new_list(&action.dialogs);
  new_list(&action.sections);
  // The four list handles are copied with the struct and from then on belong to the array element,
  // so they are not freed here. Appending may move the array and invalidate earlier SetupAction
  // pointers.
  xar_alloc_or_append(&s_state.actions, 1, sizeof(SetupAction), RELOC, &action);
  return 1;
}

int zs_snapshot_state() {
  // The old snapshot is released first, so the function can be called any number of times.
  zs_free_configs(s_state.configs_snap);
  s_state.configs_snap = copy_configs(s_state.configs);
  s_state.ole_snap = s_state.ole;
  s_state.rbm_snap = s_state.rbm;
  s_state.server_snap = s_state.server;
  XAR_FREE(&s_state.db_snap.paths);
  // The order matters: the old list is freed, the live one cloned, the struct copied, and then the
  // clone put in. The struct copy alone would leave both records sharing one list, and the next
  // snapshot would free the live one.
  ZsName* paths = copy_list(&s_state.db.paths);
  s_state.db_snap = s_state.db;
  s_state.db_snap.paths = paths;
  set(s_state.servlist_file_snap, s_state.servlist_file);
  XAR_FREE(&s_state.servlist_snap);
  s_state.servlist_snap = copy_list(&s_state.servlist);
  return 1;
}

// Returns the run's data to empty but keeps the product name and title and the choices.
void zs_reset_state() {
  const int32_t count = XAR_COUNT(&s_state.actions);
  // Has to come before the resize, which drops the elements and with them the only handles to
  // their lists.
  for (int32_t i = 0; i < count; i++) free_action_lists(&s_state.actions[i]);
  if (s_state.actions != nullptr) XAR_RESIZE(&s_state.actions, 0);
  zs_free_configs(s_state.configs);
  zs_free_configs(s_state.configs_snap);
  s_state.configs = nullptr;
  s_state.configs_snap = nullptr;
  zs_reset_server(&s_state.server);
  zs_reset_server(&s_state.server_snap);
  clear_db(&s_state.db);
  clear_db(&s_state.db_snap);
  s_state.servlist_file[0] = '\0';
  empty_list(&s_state.servlist);
  if (s_endmsgs.lines != nullptr) XAR_RESIZE(&s_endmsgs.lines, 0);
}

void zs_init_server(ServerInfo* server) {
  set(server->startscript, "pdm_startup");
  // -1 marks that no port is set; other fields of the record are left as they are.
  server->port = -1;
}

void zs_reset_server(ServerInfo* server) { zs_init_server(server); }

void zs_init_db(DbInfo* db) {
  // Lets clear_db create a list instead of resizing through an uninitialised pointer. A list
  // already held must be freed before this call.
  db->paths = nullptr;
  clear_db(db);
}

void zs_free_configs(ConfigEntry* first) {
  while (first != nullptr) {
    // Read before the entry is released, as its link is gone afterwards.
    ConfigEntry* next = first->next;
    rlsmem(first);
    first = next;
  }
}

void zs_set_mainchoice(const char* text) { set(s_choices.mainchoice, text); }
const char* zs_get_mainchoice() { return s_choices.mainchoice; }
void zs_set_insttype(const char* text) { set(s_choices.insttype, text); }
const char* zs_get_insttype() { return s_choices.insttype; }
int zs_set_pdmrole(const char* text) {
  set(s_choices.pdmrole, text);
  return 1;
}
const char* zs_get_pdmrole() { return s_choices.pdmrole; }
int zs_set_cfgchoice(const char* text) {
  set(s_choices.cfgchoice, text);
  return 1;
}
const char* zs_get_cfgchoice() { return s_choices.cfgchoice; }

int zs_init_choices() {
  set(s_choices.mainchoice, "");
  set(s_choices.insttype, "full");
  set(s_choices.pdmrole, "none");
  // The remote batch item is on the configuration menu of every product.
  set(s_choices.cfgchoice, "instrbm");
  return 1;
}
DialogChoices* zs_get_choices() { return &s_choices; }

void zs_set_standalone(int flag) { s_standalone = flag; }
int zs_is_standalone() { return s_standalone; }

void zs_set_cdroot(const char* path) {
  set(s_cd.root, path);
  // When the joined path cannot be formed, the index path is left empty and not half built.
  if (!zs_join_path(s_cd.root, "kvx_inst/kvx.inf", s_cd.idxpath)) s_cd.idxpath[0] = '\0';
}
const char* zs_get_cdroot() { return s_cd.root; }
const char* zs_get_cdinf_path() { return s_cd.idxpath; }
CdInfo* zs_get_cdinfo() { return &s_cd; }

const char* zs_get_servlist_file() { return "pdmservers.txt"; }

int zs_server_client_env(int /*server_type*/, char* var, char* file) {
  set(var, "PDM_CLIENT_DIR");
  set(file, "pdmservers.txt");
  return 1;
}

// Discards earlier lines but keeps a pending heading, which the next message will still write.
int zs_start_endmsgs() {
  XAR_FREE(&s_endmsgs.lines);
  new_list(&s_endmsgs.lines);
  s_endmsgs.created = 1;
  return 1;
}

int zs_add_endmsg(const ZelWchar* text) {
  if (s_endmsgs.lines == nullptr) zs_start_endmsgs();
  // A heading waits until a message follows it, so one without messages leaves nothing behind. It
  // is written once, after a blank line, and then cleared.
  if (s_endmsgs.heading[0] != '\0') {
    ZsWideLine heading = {};
    message_translate(heading, ZS_PATH_SIZE, 601, s_endmsgs.heading);
    add_line(u"");
    add_line(heading);
    s_endmsgs.heading[0] = '\0';
  }
  add_line(text);
  return 1;
}

EndMessages* zs_get_endmsgs() { return &s_endmsgs; }

int zs_set_machname(const char* text) {
  set(s_machname, text);
  return 1;
}
const char* zs_get_machname() { return s_machname; }
int zs_set_utility_mode(int mode) {
  s_utility = mode;
  return 1;
}
int zs_is_utility_mode() { return s_utility; }

void zs_get_servname(int server_type, char* out) {
  const ServerNames* s = find_server(server_type);
  // An unknown type is traced and gives an empty name, so `out` is filled in either case.
  if (s == nullptr) zs_trace("ERROR:  zs_get_servname() - unknown server type.\n");
  set(out, s != nullptr ? s->name : "");
}

void zs_get_servtitle(int server_type, int upper, char* out) {
  const ServerNames* s = find_server(server_type);
  if (s == nullptr) zs_trace("ERROR:  zs_get_servtitle() - unknown server type.\n");
  set(out, s == nullptr ? "" : upper ? s->title_upper : s->title);
}

void zs_get_servstub(int server_type, char* out) {
  const ServerNames* s = find_server(server_type);
  if (s == nullptr) zs_trace("ERROR:  zs_get_servstub() - unknown server type.\n");
  set(out, s != nullptr ? s->stub : "");
}

// The three PDM types 12, 13 and 45 share one name; a type not listed gets "junk", never an empty
// text.
void zs_get_itemname(int action_type, char* out) {
  switch (action_type) {
    case 0: set(out, "install"); break;
    case 12:
    case 13:
    case 45: set(out, "pdm_install"); break;
    case 26: set(out, "strv_install"); break;
    case 50: set(out, "zelmn_install"); break;
    case 53: set(out, "zelglidex_install"); break;
    default: set(out, "junk"); break;
  }
}

// Appends to the caller's list, creating it when the handle is null. An unknown kind returns 0 and
// leaves the list alone.
int zs_get_libvar_titles(const char* kind, ZsName** list) {
  const LibVariants* v = find_variants(kind);
  if (v == nullptr || list == nullptr) return 0;
  append_fields(v->titles, list);
  return 1;
}

int zs_get_libvar_dirs(const char* kind, ZsName** list) {
  const LibVariants* v = find_variants(kind);
  if (v == nullptr || list == nullptr) return 0;
  append_fields(v->dirs, list);
  return 1;
}

// Existing entries stay in front; the new ones are added behind them.
int zs_split_list(const char* text, ZsName** list) {
  if (text == nullptr || list == nullptr) return 0;
  append_fields(text, list);
  return 1;
}

void zs_set_servrestart_args(const char* text) { set(s_servrestart, text); }
const char* zs_get_servrestart_args() { return s_servrestart; }
void zs_set_oraskip(int flag) { s_oraskip = flag; }
int zs_get_oraskip() { return s_oraskip; }
void zs_set_helppath_sel(const char* text) { set(s_helppath_sel, text); }
const char* zs_get_helppath_sel() { return s_helppath_sel; }
