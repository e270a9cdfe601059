// Product update: saving and restoring user files, removing the old
// release's parts and programs, writing the scripts again.
#include "setup/config/zsupdate.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "files/pfa.h"
#include "foundation/wtext.h"
#include "foundation/xarray.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "setup/config/zscmdbody.h"
#include "setup/config/zscmdfile.h"
#include "setup/config/zscmdtype.h"
#include "setup/config/zsconfig.h"
#include "setup/config/zsperform.h"
#include "setup/zsmain.h"
#include "setup/zsmsgbox.h"
#include "setup/zsperm.h"
#include "setup/zstxt.h"
#include "setup/zsworking.h"
#include "uif/uifsrc/uifdispatch.h"
#include "setup/zstables.h"
#include "setup/zsuif.h"

namespace {

// Joins each platform directory to `item` by adjacent-literal concatenation, so the argument must
// be a string literal. ZS_EACH_ARCH("obj/ncp170g.exe") gives twelve strings, from
// "sgi_elf2/obj/ncp170g.exe" to "i486_win95/obj/ncp170g.exe".
#define ZS_EACH_ARCH(item)                                                                  \
  "sgi_elf2/" item, "alpha_unix/" item, "sun4_solaris/" item, "hp700/" item, "hp8k/" item, \
      "ibm_rs6000/" item, "hitachi/" item, "nec_mips/" item, "alpha_nt/" item,             \
      "i486_nt/" item, "r4000_nt/" item, "i486_win95/" item

// A user file under text/, obj/ or install/ must be named here to outlive the update, since
// kRemoveFlagship deletes those directories whole. The ncpost.zel entries are needed because
// zs_collect_ncpost_items can mark a platform's whole ncpost/ directory for removal.
const char* const kSaveFlagship[] = {ZS_EACH_ARCH("ncpost/ncpost.zel"),
                                     "text/plot_config/",
                                     "text/logn.txt",
                                     "text/config.zel",
                                     "text/config.sup",
                                     "text/zeldev.dat",
                                     "text/menu_def.zel",
                                     "obj/zeltab.txt",
                                     "install/unix/zel_strv_loc.csh",
                                     "install/nt/zel_strv_loc.bat"};
const char* const kRemoveFlagship[] = {
    "sgi_r4k/",   "treetool/", "zelsetup/", "obj/",     "text/",          "demo/",
    "mn_demos/",  "formats/",  "fullhelp/", "includes/", "symbols/",      "intudfs/",
    "usrprog/",   "mfg_cmdsyn/", "mfg_cmdsyn_ai/", "tol_tables/", "uifdoc/", "install/",
    "zeltable/text/", ZS_EACH_ARCH("obj/ncp170g.exe"), ZS_EACH_ARCH("obj/ncp170q.exe")};
const char* const kSaveEntry[] = {"text/plot_config/", "text/logn.txt",     "text/config.zel",
                                  "text/config.sup",   "text/zeldev.dat",   "text/menu_def.zel",
                                  "obj/zeltab.txt"};
const char* const kRemoveEntry[] = {"treetool/",  "zelsetup/", "obj/",     "text/",
                                    "demo/",      "mn_demos/", "formats/", "fullhelp/",
                                    "includes/",  "symbols/",  "intudfs/", "usrprog/",
                                    "tol_tables/", "uifdoc/",  "install/", "zeltable/text/"};
const char* const kSaveDesign[] = {"animation/animation.cfg", "animation/scripts/"};
const char* const kRemoveDesign[] = {
    "animation/", "zelsetup/text", "ars-filter/", "bin/PR_server/", "bin/vlux_animation_to_rgb",
    "bin/vlux_animation_to_tif", "bin/install-patch", "bin/sgi/", "bin/ibm/", "bin/hp/",
    "bin/sun/", "bitmaps/", "environment/", "libraries/", "patch/", "site/", "install/"};
const char* const kRemovePainting[] = {
    "zelsetup/text", "README.IBM", "README.SUN", "animation/", "ars-filter/", "bitmaps/",
    "environment/", "errors/", "libraries/", "patch/", "phigs.tar", "site/", "install/"};
const char* const kSaveSimulation[] = {"install/unix/zel_van_command.sh",
                                       "install/nt/zel_van_command.bat"};
const char* const kRemoveSimulation[] = {"zelsetup/text", "install/"};
const char* const kRemoveVisual[] = {"zelsetup/text", "install/", "text/", "obj/", "uifdoc/"};
// "text/" is removed whole, so the server's own text files are saved too.
const char* const kSavePdm[] = {"pdm/text/pdm_major_rev.txt",  "pdm/text/pdm_minor_rev.txt",
                                "pdm/text/usascii/views/",     "pdm/text/japanese/views/",
                                "pdm/text/french/views/",      "pdm/text/german/views/",
                                "text/pdmadmin.txt",           "text/server_config.pdm"};
const char* const kRemovePdm[] = {"bin/purge", "zelsetup/text", "obj/", "text/", "install/",
                                  "uifdoc/"};
const char* const kSaveAppMgr[] = {"appmgr/text/usascii/config.apm"};

const char* const kOldPrograms[] = {
    "zelvtree", "ncp160q.exe", "ncp160g.exe", "libgl.a", "libGL.a", "libGLU.a",
    "pdm", "pdmserver", "zelremd", "zelrembd", "vrun", "zel", "gserv", "zelglidex",
    "libInventor.so.3", "libInventorXt.so.3"};

// The table comes by reference so that its length is still known. The caller gets a pointer into
// static data, which it must not free, and the fixed 1 lets the switches below return the call
// directly.
template <typename T>
int give(const T& table, const char* const** items, int* count) {
  *items = table;
  *count = static_cast<int>(std::size(table));
  return 1;
}

// `is_dir` is written only when the path exists, so callers set it to false beforehand.
bool exists(const std::string& path, bool* is_dir = nullptr) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (is_dir != nullptr) *is_dir = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

// Strips trailing separators but stops at three characters, so the root "C:\" keeps its own, while
// "C:/zel//" becomes "C:/zel".
std::string without_separator(std::string path) {
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

// Trailing separators go first, so "C:/zel/text/" gives "C:/zel" and not "C:/zel/text". A path
// without a separator gives an empty string.
std::string parent_of(const std::string& path) {
  std::string p = without_separator(path);
  size_t cut = p.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : p.substr(0, cut);
}

// Makes `dir` with every missing directory above it.
bool make_dirs(const std::string& dir) {
  std::string d = without_separator(dir);
  bool is_dir = false;
  if (d.empty() || (exists(d, &is_dir) && is_dir)) return true;
  std::string parent = parent_of(d);
  // The recursion climbs until it meets an existing directory; the tests for an empty or unchanged
  // parent end it at the top of the path.
  if (!parent.empty() && parent != d && !make_dirs(parent)) return false;
  zs_chmod(parent.c_str(), 0755);
  // A failed creation still counts as success when the directory is there by now, for instance
  // because something else made it meanwhile.
  return CreateDirectoryA(d.c_str(), nullptr) != 0 || (exists(d, &is_dir) && is_dir);
}

bool join(const char* root, const std::string& rel, std::string* out) {
  char path[ZS_PATH_SIZE];
  if (!zs_join_path(root, rel.c_str(), path)) return false;
  *out = path;
  return true;
}

std::vector<std::string> chosen_archs() {
  std::vector<std::string> archs;
  SetupState* state = zs_get_state();
  if (state->actions == nullptr || XAR_COUNT(&state->actions) == 0) return archs;
  // The platforms come from the first action alone. Without actions or a platform list the result
  // is empty, and the callers' loops do nothing.
  SetupAction* first = &state->actions[0];
  for (int32_t i = 0; first->archs != nullptr && i < XAR_COUNT(&first->archs); i++) {
    archs.push_back(first->archs[i]);
  }
  return archs;
}

void add_message(int number, const char* argument) {
  ZelWchar text[ZS_PATH_SIZE];
  message_translate(text, ZS_PATH_SIZE, number, argument);
  zs_add_endmsg(text);
}

// Moves one item; 1 moved or nothing to move.
int move_item(const std::string& from, const std::string& to, bool restore) {
  bool from_dir = false, to_dir = false;
  if (!exists(from, &from_dir)) return 1;  // a missing item is no failure
  const std::string source = without_separator(from);
  const std::string target = without_separator(to);
  const bool target_there = exists(target, &to_dir);
  // An item already saved by an interrupted update is the user's: keep it.
  if (!restore && target_there) return 1;
  // A move changes the source's directory as well as the target's, so both parents are made
  // writable. The source's parent is not set back here.
  zs_chmod(parent_of(source).c_str(), 0755);
  // An installed tree is read-only, and a directory that cannot be written
  // cannot move to another parent: the tree is made writable first.
  if (from_dir) zs_recur_chmod(source.c_str(), 0755, zs_get_uid(), zs_get_gid());
  if (!make_dirs(parent_of(target))) return 0;
  zs_chmod(parent_of(target).c_str(), 0755);
  std::string aside;
  if (target_there) {
    // MoveFileA does not replace an existing file or directory, so the item in the way steps aside
    // first. A leftover under the same name is deleted beforehand, or this rename would fail.
    aside = target + ".zs_update_new";
    zs_delete_tree(aside.c_str());
    if (!MoveFileA(target.c_str(), aside.c_str())) return 0;
  }
  if (!MoveFileA(source.c_str(), target.c_str())) {
    // Undoes the step aside, so a failed restore keeps the new release's item in place and the
    // user's item in the backup.
    if (!aside.empty()) MoveFileA(aside.c_str(), target.c_str());
    return 0;
  }
  if (!aside.empty()) zs_delete_tree(aside.c_str());
  // The moved item and the directory it went into are read-only again.
  if (from_dir) {
    zs_recur_chmod(target.c_str(), 0555, zs_get_uid(), zs_get_gid());
  } else {
    zs_chmod(target.c_str(), 0555);
  }
  zs_chmod(parent_of(target).c_str(), 0555);
  return 1;
}

// A multi-line report: an error box in graphical mode, else printed.
void show_report(const std::string& report) {
  std::vector<ZelWchar> wide(report.size() + 1);
  strtows(wide.data(), report.c_str());
  if (zs_is_gui()) {
    zs_errbox(wide.data());
  } else {
    printf("%s\n", report.c_str());
    fflush(stdout);
  }
}

}  // namespace

// Gives 1 for a known type, even one that saves nothing, and 0 for an unknown one. The outputs are
// set in either case, so a caller can loop over them regardless.
int zs_update_save_items(int type, const char* const** items, int* count) {
  switch (type) {
    case 0: return give(kSaveFlagship, items, count);
    case 50: return give(kSaveEntry, items, count);
    case 19: return give(kSaveDesign, items, count);
    case 26: return give(kSaveSimulation, items, count);
    case 12:
    case 13:
    case 45: return give(kSavePdm, items, count);
    case 59: return give(kSaveAppMgr, items, count);
    case 22:
    case 53:
      *items = nullptr;
      *count = 0;
      return 1;
    default:
      *items = nullptr;
      *count = 0;
      return 0;
  }
}

int zs_update_remove_items(int type, const char* const** items, int* count) {
  *items = nullptr;
  *count = 0;
  switch (type) {
    case 0: return give(kRemoveFlagship, items, count);
    case 50: return give(kRemoveEntry, items, count);
    case 19: return give(kRemoveDesign, items, count);
    case 22: return give(kRemovePainting, items, count);
    case 26: return give(kRemoveSimulation, items, count);
    case 53: return give(kRemoveVisual, items, count);
    case 12:
    case 13:
    case 45: return give(kRemovePdm, items, count);
    // A known type that removes nothing: the outputs keep the null and 0 set at the top.
    case 59: return 1;
    default: return 0;
  }
}

void zs_update_old_programs(const char* const** names, int* count) {
  give(kOldPrograms, names, count);
}

// Works depth first, children before their directory. A missing path counts as deleted, so callers
// need not test for it; 0 means that something could not be deleted.
int zs_delete_tree(const char* path) {
  bool is_dir = false;
  std::string p = without_separator(path);
  if (!exists(p, &is_dir)) return 1;
  if (!is_dir) {
    if (DeleteFileA(p.c_str())) return 1;
    // A read-only attribute makes DeleteFileA fail, so it is cleared and the deletion is tried
    // once more.
    SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileA(p.c_str()) ? 1 : 0;
  }
  // A link to a directory, or an empty one, goes at once; only a real
  // directory is ever entered, so nothing outside the tree is touched.
  if (RemoveDirectoryA(p.c_str())) return 1;
  // An empty but read-only directory can also get here: with the attribute cleared and no children
  // found, the final RemoveDirectoryA can take it.
  SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
  // The names are gathered and the search is closed before anything is deleted, so the deletions
  // cannot disturb the listing and no open handle holds the directory.
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((p + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (strcmp(found.cFileName, ".") != 0 && strcmp(found.cFileName, "..") != 0) {
        names.push_back(found.cFileName);
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  int ok = 1;
  // The recursive call stands to the left of &&, so the children after a failed one are still
  // tried, while `ok` stays 0.
  for (const std::string& name : names) ok = zs_delete_tree((p + "\\" + name).c_str()) && ok;
  return RemoveDirectoryA(p.c_str()) && ok ? 1 : 0;
}

// Two passes: rename everything, then delete. If "zelvtree" was renamed and "vrun" refuses,
// "zelvtree" gets its name back, the report names "vrun", and the result is 0.
int zs_remove_old_programs(const char* loadpoint, const char* const* names, int count) {
  // Every file is first set aside under a new name: a file that cannot be
  // moved stops the update with every other program still in place.
  std::vector<std::pair<std::string, std::string>> moved;
  std::vector<std::string> failed;
  for (const std::string& arch : chosen_archs()) {
    std::string obj;
    if (!join(loadpoint, arch + "/obj/", &obj)) continue;
    zs_chmod(obj.c_str(), 0755);
    for (int i = 0; i < count; i++) {
      std::string file = obj + names[i];
      bool is_dir = false;
      // Some of the names, such as "pdm" or "zel", could also belong to directories; those are
      // left alone.
      if (!exists(file, &is_dir) || is_dir) continue;
      std::string aside = file + ".zs_update_old";
      if (MoveFileA(file.c_str(), aside.c_str())) {
        moved.emplace_back(file, aside);
      } else {
        failed.push_back(file);
      }
    }
  }
  if (!failed.empty()) {
    for (const auto& m : moved) MoveFileA(m.second.c_str(), m.first.c_str());
    // The report: message 822, then each file that stays.
    ZelWchar text[ZS_PATH_SIZE];
    message_translate(text, ZS_PATH_SIZE, 822);
    char heading[4 * ZS_PATH_SIZE + 4];
    wstostr(heading, text);
    std::string report = std::string(heading) + "\n";
    for (const std::string& file : failed) report += file + "\n";
    show_report(report);
    return 0;
  }
  // The programs' own names are free by now, so a file that cannot be deleted here does not turn
  // the result into a failure.
  for (const auto& m : moved) zs_delete_tree(m.second.c_str());
  return 1;
}

// Returns the number of failures, so 0 is success, unlike the functions around it that return 1.
// One failed item does not stop the others, and an empty list gives 0.
int zs_move_items(const char* from_root, const char* to_root, const char* const* items, int count,
                  int restore) {
  int failures = 0;
  for (int i = 0; i < count; i++) {
    std::string from, to;
    if (!join(from_root, items[i], &from) || !join(to_root, items[i], &to)) {
      failures++;
      continue;
    }
    if (!move_item(from, to, restore != 0)) failures++;
  }
  return failures;
}

static bool backup_root(const char* loadpoint, std::string* out) {
  return join(loadpoint, "update_backup/", out);
}

// The load point must be writable for update_backup/ to be made in it, and it stays so on return;
// zs_restore_items sets it read-only again. After a 0, the items already moved are still in the
// backup, and the caller has to restore them.
int zs_backup_items(const char* loadpoint, const char* const* items, int count) {
  std::string backup;
  if (!backup_root(loadpoint, &backup)) return 0;
  zs_chmod(loadpoint, 0755);
  return zs_move_items(loadpoint, backup.c_str(), items, count, 0) == 0 ? 1 : 0;
}

// Gives 1 only when all items are back and update_backup/ is deleted. If nothing was backed up,
// missing items and a missing backup both count as done, so the result is 1 without a message.
int zs_restore_items(const char* loadpoint, const char* const* items, int count) {
  std::string backup;
  if (!backup_root(loadpoint, &backup)) return 0;
  zs_chmod(loadpoint, 0755);
  std::vector<std::string> dirs = {"text/", "obj/"};
  if (strcmp(zs_get_prodname(), "zelpdm") == 0) dirs.insert(dirs.begin(), "pdm/text/");
  for (const std::string& dir : dirs) {
    std::string path;
    // These directories are made even if no saved item belongs in them. Their read-only mode does
    // not hinder the moves below, since move_item makes the target's parent writable itself.
    if (join(loadpoint, dir, &path) && make_dirs(path)) zs_chmod(path.c_str(), 0555);
  }
  int failures = zs_move_items(backup.c_str(), loadpoint, items, count, 1);
  if (strcmp(zs_get_prodname(), "zelpdm") == 0) {
    std::string text;
    // This must follow the moves: move_item leaves a target's parent read-only and would undo it.
    if (join(loadpoint, "text/", &text)) zs_chmod(text.c_str(), 0755);
  }
  // update_backup goes only when everything in it is back.
  int result = 0;
  if (failures == 0) {
    // When an item failed, `result` stays 0, which keeps the backup and leads to message 830 with
    // its path.
    result = zs_delete_tree(backup.c_str());
  }
  if (!result) add_message(830, without_separator(backup).c_str());
  zs_chmod(loadpoint, 0555);
  return result;
}

int update_remove_items(const char* loadpoint, const char* const* items, int count) {
  ZsName* archs = nullptr;
  zs_get_archnames(&archs);
  for (int32_t i = 0; i < XAR_COUNT(&archs); i++) {
    std::string dir;
    bool is_dir = false;
    // A load point need not hold all platforms; names without a directory are passed over.
    if (join(loadpoint, std::string(archs[i]) + "/", &dir) && exists(dir, &is_dir) && is_dir) {
      zs_chmod(dir.c_str(), 0755);
    }
  }
  XAR_FREE(&archs);
  const char kDialog[] = "Removing files";
  const uifAttribute options[] = {{ZS_WD_OPT_GAUGE, 1, 0}, {ZS_WD_OPT_CANCEL, 0, 0},
                                  {ZS_WD_OPT_COLUMNS, 52, 0}};
  zs_wd_init(kDialog, options, 3);
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, 558);
  if (!zs_wd_update(kDialog, text, 0, 0)) zs_trace("ERROR:  update_remove_items() - clock not up\n");
  for (int i = 0; i < count; i++) {
    // i of n as a percentage, in 64 bits so that no count divides by zero.
    const int percent = static_cast<int>(static_cast<int64_t>(i) * 100 / count);
    text[0] = 0;
    message_translate(text, ZS_PATH_SIZE, 559, percent, items[i]);
    if (!zs_wd_update(kDialog, text, 0, percent)) {
      zs_trace("ERROR:  update_remove_items() - clock not up\n");
    }
    std::string path;
    if (!join(loadpoint, items[i], &path)) continue;
    // Deleting an entry changes the directory that holds it, so that directory must be writable.
    zs_chmod(parent_of(path).c_str(), 0755);
    zs_delete_tree(path.c_str());
  }
  zs_wd_remove(kDialog);
  return 1;
}

namespace {

// Both lists are shared by the steps of one update: zs_collect_ncpost_items fills them,
// save_and_rm_files and restore_saved_files read them. Those readers hold c_str() pointers into
// the strings, so the lists must not change while such pointers are in use.
std::vector<std::string> g_ncpost_saved;
std::vector<std::string> g_ncpost_removed;

}  // namespace

// Copies each chosen platform's ncpost.dbf to a numbered backup beside it, then lists the backups
// for saving and the platform's ncpost/ directory for removal. It must run before zs_backup_items,
// which moves the listed copies away. A platform without the database is skipped and gets no
// removal entry.
int zs_collect_ncpost_items(const char* loadpoint) {
  g_ncpost_saved.clear();
  g_ncpost_removed.clear();
  for (const std::string& arch : chosen_archs()) {
    const std::string work_rel = arch + "/ncpost/work/";
    std::string work, db;
    if (!join(loadpoint, work_rel, &work) || !exists(work + "ncpost.dbf")) continue;
    zs_chmod(work.c_str(), 0755);
    // The next free version of ncpost_dbf.bak.
    int highest = 0;
    std::vector<std::string> copies;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((work + "ncpost_dbf.bak*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const char* tail = found.cFileName + strlen("ncpost_dbf.bak");
        // In a do-while loop `continue` goes on to the FindNextFileA condition, so the search
        // still advances. The tail is read only after the prefix has matched.
        if (strncasecmp(found.cFileName, "ncpost_dbf.bak", 14) != 0) continue;
        // The search pattern also finds names such as "ncpost_dbf.bakery". Only an empty tail, or
        // a dot with a version, makes a name one of the copies.
        if (*tail == '\0') {
          copies.push_back(found.cFileName);
        } else if (*tail == '.' && pfa_is_version_text(tail + 1)) {
          copies.push_back(found.cFileName);
          highest = std::max(highest, atoi(tail + 1));
        }
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    // With ncpost_dbf.bak, .1 and .3 present, `highest` is 3 and the new copy is ncpost_dbf.bak.4;
    // gaps are not filled. With no numbered copy it is .1. The last argument of CopyFileA makes it
    // fail instead of overwriting.
    std::string copy = "ncpost_dbf.bak." + std::to_string(highest + 1);
    if (!CopyFileA((work + "ncpost.dbf").c_str(), (work + copy).c_str(), 1)) {
      // Without its copy the user's database would go with the directory.
      g_ncpost_saved.clear();
      g_ncpost_removed.clear();
      return 0;
    }
    copies.push_back(copy);
    // The older copies are listed as well, because they lie in the directory that is to be
    // removed.
    for (const std::string& name : copies) g_ncpost_saved.push_back(work_rel + name);
    g_ncpost_removed.push_back(arch + "/ncpost/");
  }
  return 1;
}

void zs_ncpost_items(std::vector<std::string>* saved, std::vector<std::string>* removed) {
  if (saved != nullptr) *saved = g_ncpost_saved;
  if (removed != nullptr) *removed = g_ncpost_removed;
}

// Puts back what save_and_rm_files saved for this type. An unknown type has no table and counts as
// done. The NC post lists are cleared only after the restore, since `all` points into their
// strings until then.
int restore_saved_files(int type, const char* loadpoint) {
  const char* const* items = nullptr;
  int count = 0;
  if (!zs_update_save_items(type, &items, &count)) return 1;
  std::vector<const char*> all(items, items + count);
  // A flagship update also puts back its NC post database copies.
  if (type == 0) {
    for (const std::string& item : g_ncpost_saved) all.push_back(item.c_str());
  }
  int result = zs_restore_items(loadpoint, all.data(), static_cast<int>(all.size()));
  if (type == 0) {
    g_ncpost_saved.clear();
    g_ncpost_removed.clear();
  }
  return result;
}

// The listed types share one way of writing scripts. Any other type, 59 included, leaves a trace
// line and returns 1, so the caller sees no failure.
int zs_mk_newcmds(const SetupAction* action) {
  switch (action->type) {
    case 0: case 12: case 13: case 19: case 22: case 26: case 45: case 50: case 53:
      return zs_regen_cmds(action->loadpoint);
    default:
      zs_trace("ERROR:  zs_mk_newcmds() unrecognised type.\n");
      return 1;
  }
}

namespace {

// The entry whose field names the script, else the last entry.
const ConfigEntry* entry_naming(const char* script, char (ConfigEntry::*field)[ZS_PATH_SIZE]) {
  // `field` chooses the member to compare, ignoring case: vluxcmd for code 802, rtcmd for 803. The
  // result is null only for an empty list, which zs_regen_cmds rules out before it uses the entry.
  const ConfigEntry* last = nullptr;
  for (const ConfigEntry* e = zs_get_configs(); e != nullptr; e = e->next) {
    if (strcasecmp(e->*field, script) == 0) return e;
    last = e;
  }
  return last;
}

}  // namespace

// For each script code it finds the load point's scripts, reads the settings it needs from the old
// script and hands them to the writer for that code. The result is 1 when all of them were
// written.
int zs_regen_cmds(const char* loadpoint) {
  // The scripts found depend only on the load point, so they are written
  // once, not once per entry; an empty list writes nothing.
  if (zs_get_configs() == nullptr) return 1;
  SetupState* state = zs_get_state();
  const char* cmddir =
      state->actions != nullptr && XAR_COUNT(&state->actions) > 0 ? state->actions[0].cmddir : "";
  // Stays -1 if zs_getcmdnametype sets no code, and the loop then skips it.
  int own = -1;
  zs_getcmdnametype(&own);
  const int codes[] = {own, 809, 808, 807, 802, 812, 811, 803, 806};
  int all = 1;
  for (int code : codes) {
    if (code < 0) continue;
    ZsName* names = nullptr;
    zs_find_cmds_bytype(loadpoint, &names, code);
    for (int32_t i = 0; i < XAR_COUNT(&names); i++) {
      const char* name = names[i];
      char line[2 * ZS_PATH_SIZE];
      snprintf(line, sizeof line, "INFO:  writing %s.\n", name);
      zs_trace(line);
      char docs[ZS_PATH_SIZE] = "", pdmcdir[ZS_PATH_SIZE] = "", appmgr[ZS_PATH_SIZE] = "";
      char ncpost[ZS_PATH_SIZE] = "", zelv[ZS_PATH_SIZE] = "", late[ZS_PATH_SIZE] = "";
      // These values come from the old script, so they must be read before the writer replaces it.
      // The buffers start empty for each script, so nothing carries over from the one before.
      if (code == own || code == 808 || code == 811) {
        zs_get_cmdvar(loadpoint, name, "ZEL_DOCS", docs);
        zs_get_cmdvar(loadpoint, name, "ZELV_START", zelv);
      }
      if (code == own || code == 808) zs_get_cmd_appmgrdir(loadpoint, name, appmgr);
      if (code == own) {
        zs_get_cmdvar(loadpoint, name, "PDMCDIR", pdmcdir);
        zs_get_cmdvar(loadpoint, name, "ZELNCPOST_START", ncpost);
        zs_get_cmdvar(loadpoint, name, "ZEL_LATE_CONNECT", late);
      }
      int written = 1;
      if (code == own) {
        written = zs_make_zelcmd(name, loadpoint, cmddir, docs, ncpost, pdmcdir, appmgr, zelv, late);
      } else if (code == 809) {
        written = zs_make_server_startup(loadpoint, cmddir, name, state->server.port);
      } else if (code == 808) {
        written = zs_make_zelcmd(name, loadpoint, cmddir, docs, "", "", appmgr, zelv, "");
      } else if (code == 807) {
        written = zs_make_ncpostcmd(name, loadpoint, cmddir);
      } else if (code == 802) {
        const ConfigEntry* e = entry_naming(name, &ConfigEntry::vluxcmd);
        written = zs_make_vluxcmd(name, e->vluxdir, loadpoint, cmddir, e->zelcmd, e->vluxlib);
      } else if (code == 812) {
        written = zs_make_nacmd(name, loadpoint, cmddir);
      } else if (code == 811) {
        written = zs_make_gldcmd(name, loadpoint, cmddir, zelv, docs);
      } else if (code == 803) {
        const ConfigEntry* e = entry_naming(name, &ConfigEntry::rtcmd);
        written = zs_make_rtcmd(name, e->vluxdir, loadpoint, cmddir);
      } else if (code == 806) {
        written = zs_write_strv_links(loadpoint);
      }
      // The old script stays; the run goes on and its result says so.
      if (!written) {
        all = 0;
        ZelWchar text[ZS_PATH_SIZE];
        // 812 is a message number here, unrelated to the script code 812 above.
        message_translate(text, ZS_PATH_SIZE, 812, name);
        zs_add_endmsg(text);
      }
    }
    XAR_FREE(&names);
  }
  return all;
}

// ---- the update's course: the question, saving and removing, the copy ----

namespace {

// The question's callback is given neither load point nor type, so zs_produpdate stores both here
// and save_and_rm_files reads them. zs_produpdate must therefore run first.
char g_update_lp[ZS_PATH_SIZE] = "";
int g_update_type = -1;

// Accepts the same ten types as the save and remove switches above, so a new type has to be added
// in all three.
bool is_update_type(int type) {
  switch (type) {
    case 0: case 12: case 13: case 19: case 22: case 26: case 45: case 50: case 53: case 59:
      return true;
    default:
      return false;
  }
}

bool g_perform_started = false;

// The question's Yes. Once the perform step has run, the question closes
// whatever error boxes that step showed: left open, a second Yes would
// start the update again over a finished copy.
void save_and_rm_cb(void*, intptr_t, uifCallbackInfo*) {
  // Cleared first, so that an early return of save_and_rm_files is not taken for a perform step
  // that ran in an earlier attempt.
  g_perform_started = false;
  save_and_rm_files();
  if (g_perform_started) uif_callback_veto(0);
}

// Appends `more` (at most 256 wide characters) to `text` within `limit`.
void append_text(std::u16string* text, const ZelWchar* more, size_t limit) {
  std::u16string added;
  for (int i = 0; i < ZS_PATH_SIZE - 1 && more[i] != 0; i++) added += more[i];
  // A piece goes in whole or not at all, so no path is shown cut. With a limit of 5120 and 5100
  // characters in place, a piece of 20 still fits and one of 21 is left out.
  if (text->size() + added.size() <= limit) *text += added;
}

}  // namespace

// Starts an update. Type 59 goes straight to the work without a question, an unknown type stops
// after a trace line, and the others ask first through zs_confirm_update.
void zs_produpdate(int type, const char* loadpoint) {
  zs_copy_text(g_update_lp, ZS_PATH_SIZE, loadpoint);
  g_update_type = type;
  if (type == 59) {
    save_and_rm_files();
    return;
  }
  if (!is_update_type(type)) {
    zs_trace("ERROR:  zs_produpdate() unrecognised type.\n");
    return;
  }
  const char* const* items = nullptr;
  int count = 0;
  if (!zs_update_save_items(type, &items, &count)) count = 0;  // 22 and 53 save nothing
  zs_confirm_update(loadpoint, items, count);
}

// Builds the question from message 803 with the load point, a line for each item to be saved, and
// message 804. In graphical mode the work starts from the box's callback; on the console the
// answer is awaited here.
void zs_confirm_update(const char* loadpoint, const char* const* items, int count) {
  constexpr size_t kLimit = 5120;
  std::u16string text;
  ZelWchar line_text[ZS_PATH_SIZE];
  line_text[0] = 0;
  message_translate(line_text, ZS_PATH_SIZE, 803, loadpoint);
  append_text(&text, line_text, kLimit);
  for (int i = 0; i < count; i++) {
    char line[ZS_PATH_SIZE];
    snprintf(line, sizeof line, "%s\n", items[i]);
    strtows(line_text, line);
    append_text(&text, line_text, kLimit);
  }
  zs_msgtext(line_text, 804);
  append_text(&text, line_text, kLimit);
  if (zs_is_gui()) {
    zs_msgbox(158, ZS_BOX_WARNING, text.c_str(), save_and_rm_cb, zs_noop_cb);
    return;
  }
  // Console: no leaves the user where the perform was asked for.
  if (zs_txt_yesno(text.c_str(), -1)) save_and_rm_files();
}

// Runs the update in a fixed order: old programs out, NC post databases copied, user files moved
// to update_backup/, the old release's parts removed, then zs_perform. A failure in the first
// three steps returns 0 before the removal tables are used; otherwise the result is that of
// zs_perform.
int save_and_rm_files() {
  const char* loadpoint = g_update_lp;
  const int type = g_update_type;
  const char* const* names = nullptr;
  int name_count = 0;
  zs_update_old_programs(&names, &name_count);
  if (!zs_remove_old_programs(loadpoint, names, name_count)) return 0;
  if (type == 0 && !zs_collect_ncpost_items(loadpoint)) {
    // The NC post database could not be copied aside: nothing is removed.
    std::string backup;
    backup_root(loadpoint, &backup);
    ZelWchar text[ZS_PATH_SIZE];
    zs_msgtext(text, 831, without_separator(backup).c_str());
    zs_errbox(text);
    return 0;
  }
  const char* const* table = nullptr;
  int table_count = 0;
  if (!zs_update_save_items(type, &table, &table_count)) table_count = 0;
  if (!is_update_type(type)) zs_trace("ERROR:  save_and_rm_files() unrecognised type.\n");
  std::vector<const char*> saved, restored;
  for (const std::string& item : g_ncpost_saved) saved.push_back(item.c_str());
  saved.insert(saved.end(), table, table + table_count);
  restored.insert(restored.end(), table, table + table_count);
  for (const std::string& item : g_ncpost_saved) restored.push_back(item.c_str());
  // The save must be complete before the removal, because the removal tables name whole
  // directories that hold saved items.
  if (!zs_backup_items(loadpoint, saved.data(), static_cast<int>(saved.size()))) {
    // Not everything could be saved: what was goes back, nothing is
    // removed and nothing copied.
    zs_restore_items(loadpoint, restored.data(), static_cast<int>(restored.size()));
    std::string backup;
    backup_root(loadpoint, &backup);
    ZelWchar text[ZS_PATH_SIZE];
    zs_msgtext(text, 831, without_separator(backup).c_str());
    zs_errbox(text);
    g_ncpost_saved.clear();
    g_ncpost_removed.clear();
    return 0;
  }
  const char* const* table_removed = nullptr;
  int removed_count = 0;
  // The result is not needed: an unknown type gets null and 0, which add nothing to the list.
  zs_update_remove_items(type, &table_removed, &removed_count);
  std::vector<const char*> removed;
  for (const std::string& item : g_ncpost_removed) removed.push_back(item.c_str());
  removed.insert(removed.end(), table_removed, table_removed + removed_count);
  if (!removed.empty()) {
    update_remove_items(loadpoint, removed.data(), static_cast<int>(removed.size()));
  }
  // Set before the call, so save_and_rm_cb sees it whatever zs_perform returns.
  g_perform_started = true;
  return zs_perform();
}

// Uses the directory itself as the test: zs_restore_items deletes update_backup/ after a full
// restore, so one that is still there can hold user files not yet put back. Message 830 then names
// it, once for each update action concerned.
void zs_update_copy_failed() {
  SetupState* state = zs_get_state();
  for (int32_t i = 0; state->actions != nullptr && i < XAR_COUNT(&state->actions); i++) {
    const SetupAction* a = &state->actions[i];
    std::string backup;
    if (!a->update || !backup_root(a->loadpoint, &backup)) continue;
    const std::string dir = without_separator(backup);
    bool is_dir = false;
    if (exists(dir, &is_dir) && is_dir) add_message(830, dir.c_str());
  }
}
