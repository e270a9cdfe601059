// The product configure step: scripts by the entries' changes, the PDM
// server files, the server start decision with its messages, the remote
// Oracle files (copied without a shell, never through a link), the
// portmapper; and the start procedure with its retries.
#include "setup/config/zscfgproduct.h"

#include <netinet/in.h>
#include <rpc/rpc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/portmap.h"
#include "files/rpcdisp.h"
#include "foundation/xarray.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "setup/config/zsconfig.h"
#include "setup/config/zshelpcfg.h"
#include "setup/config/zsperform.h"
#include "setup/config/zspdmfile.h"
#include "setup/config/zsservlist.h"
#include "setup/config/zsupdate.h"
#include "setup/zsboxhook.h"
#include "setup/zsfile.h"
#include "setup/zsmain.h"
#include "setup/zsportmap.h"
#include "setup/zsuif.h"
#include "setup/zsutil.h"
#include "setup/zswdhook.h"
#include "setup/zswin95.h"

namespace {

// Brings an installed product in line with the installation state by comparing the state's current
// values with their snapshots. zs_cfg_product runs the step: scripts first, then the PDM files and
// the server list, and after these start_pdm_server, so that a started server finds its files
// already written. The pieces share SetupState and report to the user through the end messages,
// while a file that cannot be written is noted and the step goes on. zs_scrstart_server is a
// separate loop that runs a start command and asks zs_server_answers whether it worked.
constexpr const char* kRemoteDir = "/tmp/kvx_remote_oracfg";
// A marker compared as a whole with the restart arguments. On an update it suppresses the start
// and leads to message 441; other text is passed to zs_start_server as arguments.
constexpr const char* kNoRestart = "do not restart pdmserver on update";
constexpr int32_t kServerVersion = 1;

// While this is set, zs_server_answers returns its result before looking at the port or the
// network.
int (*s_probe)(const char*, int) = nullptr;

bool is_pdm() { return strcmp(zs_get_prodname(), "zelpdm") == 0; }

void add_message(int number, const char* arg = "") {
  ZsWideLine text = {};
  zs_msgtext(text, number, arg);
  zs_add_endmsg(text);
}

// Line ends become spaces so that the text stays one message. Longer text is cut at ZS_PATH_SIZE -
// 1 characters, and the zero-filled buffer supplies the terminator.
void add_text(const char* narrow) {
  ZsWideLine text = {};
  ZelWchar wide[4 * ZS_PATH_SIZE];
  strtows(wide, narrow);
  for (int i = 0; i < ZS_PATH_SIZE - 1 && wide[i] != 0; i++) text[i] = wide[i] == u'\n' ? u' ' : wide[i];
  zs_add_endmsg(text);
}

// Order counts: the same paths in another sequence are a difference, and so is a change of case.
bool lists_differ(ZsName* a, ZsName* b) {
  const int32_t n = XAR_COUNT(&a);
  if (n != XAR_COUNT(&b)) return true;
  for (int32_t i = 0; i < n; i++) {
    if (strcmp(a[i], b[i]) != 0) return true;
  }
  return false;
}

// An empty result means that the path could not be converted; fresh_target then refuses the
// target.
std::string native_of(const char* windows) {
  std::vector<char> out(4096);
  return win_to_native_path(windows, out.data(), out.size()) ? std::string(out.data()) : std::string();
}

// Empties `target` for the copy: refused when it is a link, is not a
// directory of this user, or cannot be emptied.
bool fresh_target(const char* target) {
  const std::string native = native_of(target);
  if (native.empty()) return false;
  struct stat info;
  // lstat describes a link itself, where stat would describe what it points to and hide the link
  // from the next test. A target that does not exist yet skips the tests and is just created.
  if (lstat(native.c_str(), &info) == 0) {
    if (S_ISLNK(info.st_mode) || info.st_uid != geteuid()) return false;
    if (!zs_delete_tree(target)) return false;
  }
  return zs_make_dir(target) != 0;
}

// Copies every plain file of `from` (a directory) or the file `from` into
// the directory `to`; false at the first failure, naming it in `text`.
bool copy_into(const std::string& from, const char* to, bool whole_dir, char* text) {
  // The names are collected before the first copy. Subdirectories, "." and ".." among them, are
  // left out.
  std::vector<std::string> files;
  if (whole_dir) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((from + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(from + "\\" + found.cFileName);
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
  } else {
    files.push_back(from);
  }
  // An empty list counts as a failure, which covers both a missing source directory and one
  // without plain files.
  bool ok = !files.empty();
  for (const std::string& file : files) {
    const size_t slash = file.find_last_of('\\');
    const std::string dest = std::string(to) + "\\" + file.substr(slash + 1);
    // A failed copy clears the result, but the remaining files are still tried.
    if (!zs_copy_file(file.c_str(), dest.c_str())) ok = false;
  }
  if (!ok) {
    snprintf(text, ZS_PATH_SIZE, "The following command failed -\ncopy %s%s %s\n", from.c_str(),
             whole_dir ? "\\*" : "", to);
  }
  return ok;
}

// With a database host, the set-up files are copied for the remote machine and messages 450 to 457
// follow, even when the copy failed and its text was added. Without a host, messages 444 to 449
// are given.
void oracle_notes(const SetupAction* a, const char* host) {
  const DbInfo& db = zs_get_state()->db;
  if (db.host[0] != '\0') {
    char text[ZS_PATH_SIZE] = "";
    if (!zs_copy_remote_oracfg(a->loadpoint, kRemoteDir, text)) add_text(text);
    add_message(450);
    add_message(451, db.host);
    add_message(452);
    add_message(453, host);
    for (int m = 454; m <= 457; m++) add_message(m);
  } else {
    for (int m = 444; m <= 446; m++) add_message(m);
    add_message(447, a->loadpoint);
    add_message(448);
    add_message(449);
  }
}

// Starts the server or picks the message that says why not. Oracle without autologin refuses
// first, with 441 on an update and 442 otherwise. With autologin but without the Oracle skip, a
// new installation gets 443 and an update 441.
void start_pdm_server(const SetupAction* a, const char* host) {
  const SetupState* s = zs_get_state();
  int allowed = 1;
  int refusal = 0;  // the message of a start that does not happen
  if (s->db.oracle == 1 && !zs_get_oraskip()) {
    allowed = 0;
    oracle_notes(a, host);
  }
  ZelWchar failure[ZS_PATH_SIZE] = {};
  // Stays -1 when no start is tried, so the failure text is added just for a start that returned
  // 0.
  int started = -1;
  if (s->db.oracle == 1 && !s->db.autologin) {
    refusal = a->update ? 441 : 442;
  } else if (a->update) {
    if (strcmp(zs_get_servrestart_args(), kNoRestart) != 0 && allowed) {
      started = zs_start_server(a->loadpoint, s->server.startscript, zs_get_servtype(),
                                zs_get_servrestart_args(), failure);
    } else {
      refusal = 441;
    }
  } else if (allowed) {
    started = zs_start_server(a->loadpoint, s->server.startscript, zs_get_servtype(), "", failure);
  } else {
    refusal = 443;
  }
  if (refusal != 0) add_message(refusal);
  if (started == 0) zs_add_endmsg(failure);
}

}  // namespace

int zs_get_servtype() { return is_pdm() ? 2 : 0; }

// Compares the state with its snapshot and sets three flags. The database and path comparisons
// apply to PDM alone; for other products the port decides `settings` and `paths` stays 0.
int zs_get_server_changes(int* settings, int* paths, int* list) {
  SetupState* s = zs_get_state();
  *settings = s->server.port != s->server_snap.port;
  *paths = 0;
  if (is_pdm()) {
    const DbInfo& n = s->db;
    const DbInfo& o = s->db_snap;
    if (n.oracle != o.oracle || strcmp(n.host, o.host) != 0 || strcmp(n.sid, o.sid) != 0 ||
        n.autologin != o.autologin) {
      *settings = 1;
    }
    *paths = lists_differ(n.paths, o.paths);
  }
  *list = zs_servlist_differs(&s->servlist, &s->servlist_snap, sizeof(ServerListRow), nullptr);
  return 1;
}

int zs_copy_remote_oracfg(const char* loadpoint, const char* target, char* text) {
  text[0] = '\0';
  // One spelling of the target for the check, the emptying and the copies:
  // a bare "/tmp/..." is read on the current drive, as Windows reads it, by
  // the file layer and by the system calls alike only once it names that
  // drive.
  std::string spelled = target;
  // A single leading separator means a path without a drive. Two separators begin a network path,
  // which must not get a drive in front.
  if (!spelled.empty() && (spelled[0] == '/' || spelled[0] == '\\') &&
      (spelled.size() < 2 || (spelled[1] != '/' && spelled[1] != '\\'))) {
    char cwd[ZS_PATH_SIZE] = "";
    const DWORD n = GetCurrentDirectoryA(sizeof cwd, cwd);
    // With the current directory "C:\work", "/tmp/x" becomes "C:/tmp/x" here and "C:\tmp\x" after
    // the next loop. The bounds on n reject a failed call (0) and a buffer that was too small.
    if (n >= 2 && n < sizeof cwd && cwd[1] == ':') spelled = std::string(cwd, 2) + spelled;
  }
  for (char& ch : spelled) ch = ch == '/' ? '\\' : ch;
  if (spelled.size() >= ZS_PATH_SIZE || !fresh_target(spelled.c_str())) {
    snprintf(text, ZS_PATH_SIZE, "The directory %s is a link, another user's, or cannot be emptied.\n", target);
    return 0;
  }
  const std::string lp = loadpoint;
  // The second copy runs only after the first succeeded, so `text` keeps the failure that stopped
  // the work.
  return copy_into(lp + "\\pdm\\pdmtools\\sql", spelled.c_str(), true, text) &&
         copy_into(lp + "\\install\\unix\\cfg_pdmora", spelled.c_str(), false, text);
}

int zs_cfg_product(const SetupAction* a) {
  char host[ZS_PATH_SIZE] = "";
  zs_get_hostname(host, ZS_PATH_SIZE);
  if (zs_is_main_action()) zs_write_helpcfg(a->loadpoint);
  ZsName *removed = nullptr, *added = nullptr, *changed = nullptr, *unchanged = nullptr;
  zs_classify_cfgs(&removed, &added, &changed, &unchanged);
  zs_remove_old_cmds(&removed, a);
  // This result alone is returned; later failures reach the user as notes or messages.
  const int result = zs_create_new_cmds(&added, a);
  zs_update_changed_cmds(&changed, a);
  XAR_FREE(&removed);
  XAR_FREE(&added);
  XAR_FREE(&changed);
  XAR_FREE(&unchanged);
  int settings = 0, paths = 0, list = 0;
  zs_get_server_changes(&settings, &paths, &list);
  SetupState* s = zs_get_state();
  if (is_pdm()) {
    // Both PDM files are written on every PDM run, changed or not, whereas the server list below
    // is written only when it differs.
    if (!zs_write_pdmpath(a->loadpoint, s->db.paths)) zs_note_unwritten("text\\pdmpath.txt");
    if (!zs_write_server_config(a->loadpoint, s->db.oracle, s->db.host, s->db.sid, s->db.autologin)) {
      zs_note_unwritten("text\\server_config.pdm");
    }
  }
  if (list && !zs_write_servlist(a->loadpoint, s->servlist_file)) zs_note_unwritten(s->servlist_file);
  // An update with a port other than -1 goes to the start decision even when nothing changed.
  // Otherwise a changed setting or path is needed; a changed server list alone does not lead
  // there.
  if (is_pdm() && (a->type == 13 || a->type == 45) &&
      ((a->update && s->server.port != -1) || settings || paths)) {
    start_pdm_server(a, host);
  }
  if (is_pdm()) {
    char why[ZS_PATH_SIZE];
    if (!zs_install_portmap(a->loadpoint, why)) add_text(why);
    char text_dir[ZS_PATH_SIZE];
    if (zs_join_path(a->loadpoint, "text/", text_dir)) zs_chmod(text_dir, 0755);
  }
  return result;
}

// ---- The server start ----

void zs_test_set_server_probe(int (*probe)(const char*, int)) { s_probe = probe; }

int zs_server_answers(const char* loadpoint, int server_type) {
  if (s_probe != nullptr) return s_probe(loadpoint, server_type);
  // The state's port value serves as the RPC program number, not as a TCP port. Zero or a negative
  // value means no server, and no call is made.
  const int32_t program = zs_get_state()->server.port;
  if (program <= 0) return 0;
  // Port 0: the client asks the portmapper, or the registry port map.
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int sock = RPC_ANYSOCK;
  CLIENT* client = zel_clnttcp_create(&address, static_cast<u_long>(program), kServerVersion, &sock, 0, 0);
  if (client == nullptr) return 0;
  timeval timeout = {5, 0};
  const xdrproc_t none = reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(xdr_void));
  // Procedure 0 takes and returns nothing, so success shows just that the program is registered
  // and replies within five seconds.
  const clnt_stat status = clnt_call(client, NULLPROC, none, nullptr, none, nullptr, timeout);
  clnt_destroy(client);
  return status == RPC_SUCCESS;
}

int zs_scrstart_server(const char* loadpoint, int server_type, const char* command) {
  const uifAttribute options[] = {{ZS_WD_OPT_GAUGE, 0, 0}, {ZS_WD_OPT_CANCEL, 0, 0},
                                  {ZS_WD_OPT_COLUMNS, 50, 0}};
  zs_wd_init("Starting Server", options, 3);
  // The pause before each try. If all three fail, the pauses and the 10 after each command add up
  // to 390 in the unit of zs_wait.
  const int waits[] = {0, 90, 270};
  int up = 0;
  for (int wait : waits) {
    ZelWchar text[ZS_PATH_SIZE];
    zs_msgtext(text, 556);
    // A progress window that cannot be updated is traced and does not stop the start.
    if (!zs_wd_update("Starting Server", text, 0, 0)) zs_trace("ERROR:  zs_scrstart_server() - clock not up\n");
    if (wait != 0) {
      text[0] = 0;
      message_translate(text, ZS_PATH_SIZE, 557, wait);
      if (!zs_wd_update("Starting Server", text, 0, 0)) {
        zs_trace("ERROR:  zs_scrstart_server() - clock not up\n");
      }
      zs_wait(wait);
    }
    // Through the interpreter, which has the built-in start.
    zs_run_envbat(command);
    // Gives the server time to register before it is asked; without the pause a good start could
    // count as failed.
    zs_wait(10);
    if (zs_server_answers(loadpoint, server_type)) {
      up = 1;
      break;
    }
  }
  zs_wd_remove("Starting Server");
  return up;
}
