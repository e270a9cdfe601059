// Library compare: reads the chosen sections of a library index, walks the
// installed library and writes NEW, CHANGED and MISSING lines to libdif.txt.
#include "setup/config/zslibcmp.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/pfaopen.h"
#include "foundation/getmem.h"
#include "foundation/xarray.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "setup/zsfile.h"
#include "setup/zsmain.h"
#include "setup/zsuif.h"
#include "setup/zswdhook.h"

// The list of index entries that the walk is checked against. entries and found run in parallel,
// and by_dest holds positions in both, so entries must not be reordered or removed. The list owns
// the strings of its entries, and zs_libcmp_free releases them.
struct LibCompare {
  std::vector<CdIndexEntry> entries;
  std::vector<char> found;
  // Lower-case destination without a closing "/" -> its entry.
  std::unordered_map<std::string, int> by_dest;
};

namespace {

constexpr int MSG_COMPARING = 560;
constexpr int MSG_NOTHING_TO_COMPARE = 1102;
constexpr int MSG_NO_DIFFERENCES = 1103;
constexpr int MSG_DIFFERENCES = 1104;
constexpr int MSG_REPORT_FAILED = 1105;
constexpr const char* kDialog = "Comparing Files";

// A null text becomes an empty string; the cast is needed because tolower is undefined for
// negative values.
std::string lower(const char* text) {
  std::string out = text != nullptr ? text : "";
  for (char& ch : out) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
  return out;
}

// Entries and look-ups both go through this form, so "Lib\Cmd\" and "lib/cmd" meet under the same
// key.
std::string dest_key(const char* dest) {
  std::string key = lower(dest);
  for (char& ch : key) {
    if (ch == '\\') ch = '/';
  }
  while (!key.empty() && key.back() == '/') key.pop_back();
  return key;
}

void release(CdIndexEntry* e) {
  rlsmem(e->name);
  rlsmem(e->dest);
  rlsmem(e->rest);
  rlsmem(e->col14);
  e->name = e->dest = e->rest = e->col14 = nullptr;
}

// The native current directory at start, before any walk moves it.
std::string native_cwd() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}
const std::string g_native_startdir = native_cwd();
std::string g_startdir;
bool g_startdir_known = false;

// The run of one compare: its report and the differences written.
struct CompareRun {
  LibCompare* list;
  ZsReplaceFile report;
  int report_open;
  long differences;
};

void report_line(CompareRun* run, const char* kind, const char* path) {
  // Counted even when the report could not be opened, so that the end message speaks of a failed
  // report and not of no differences.
  run->differences++;
  if (!run->report_open) return;
  if (strcmp(kind, "ERROR") == 0) {
    zs_replace_printf(&run->report, "ERROR:  %s - cannot determine size.\n", path);
  } else {
    zs_replace_printf(&run->report, "%s\t%s\n", kind, path);
  }
}

void compare_file(CompareRun* run, const std::string& path, const std::string& rel) {
  int n = zs_find_lib_entry(run->list, rel.c_str());
  // Neither the file nor a directory above it is in the chosen sections.
  if (n < 0) {
    report_line(run, "NEW", path.c_str());
    return;
  }
  int64_t size = 0;
  if (!zs_get_idxsize(path.c_str(), &size)) {
    report_line(run, "ERROR", path.c_str());
    return;
  }
  if (size != run->list->entries[static_cast<size_t>(n)].size) report_line(run, "CHANGED", path.c_str());
  // A file of another size counts as found too, so its entry is not reported again as missing.
  run->list->found[static_cast<size_t>(n)] = 1;
}

// The name's base (name and extension) and its version: a file "a.txt.5"
// is version 5 of "a.txt".
int version_of(const std::string& dir, const char* name, std::string* base) {
  *base = lower(name);
  ZelFile* rec = nullptr;
  if (pfa_alloc_zel_file(&rec) != PFA_E_NO_ERROR) return 0;
  int version = 0;
  std::string full = dir + "\\" + name;
  // The base is replaced only when the name parses with a version above 0; otherwise the whole
  // lower-case name and version 0 stand.
  if (pfa_set_full_name(rec, full.c_str()) == PFA_E_NO_ERROR && rec->version > 0) {
    version = rec->version;
    *base = lower(rec->name);
    if (rec->extension[0] != '\0') *base += "." + lower(rec->extension);
  }
  pfa_free_zel_file(&rec);
  return version;
}

// Walks one directory; links are never followed.
int walk(CompareRun* run, const std::string& dir, const std::string& rel) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // A directory without matches counts as walked. Other failures are traced, and the walk goes
    // on elsewhere, since no caller uses the result.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return 1;
    std::string trace = "ERROR:  recurse_cmpfiles() - could not open dir " + dir + "\n";
    zs_trace(trace.c_str());
    return 0;
  }
  struct Collected {
    std::string name;
    int version;
    int is_dir;
  };
  // By base, so that versions meet; the map's order makes the report's
  // order the same on every run (directories first).
  std::map<std::string, Collected> names;
  do {
    // Following these two would make the walk recurse without end.
    if (strcmp(found.cFileName, ".") == 0 || strcmp(found.cFileName, "..") == 0) continue;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;
    int is_dir = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    std::string base;
    int version = is_dir ? 0 : version_of(dir, found.cFileName, &base);
    // A "/" cannot occur in a file's name, so a directory never shares a key with a file.
    if (is_dir) base = "/" + lower(found.cFileName);  // apart from files
    auto it = names.find(base);
    if (it == names.end()) {
      names[base] = {found.cFileName, version, is_dir};
    } else if (it->second.version < version) {
      it->second = {found.cFileName, version, is_dir};
    }
  } while (FindNextFileA(search, &found));
  // Closed before the subdirectories are entered, so deep trees do not pile up open searches.
  FindClose(search);
  for (const auto& [base, c] : names) {
    std::string path = dir + "\\" + c.name;
    // The real path keeps the name's case for opening and reporting, while the relative one is
    // lower case with "/" for the look-up: "CMD" below the root gives "cmd/" for its files.
    std::string sub = rel + lower(c.name.c_str());
    if (c.is_dir) {
      walk(run, path, sub + "/");
    } else {
      // The index names a file without its version.
      compare_file(run, path, rel + base);
    }
  }
  return 1;
}

void add_endmsg(int number, const char* path) {
  ZelWchar text[ZS_PATH_SIZE * 2];
  if (path != nullptr) {
    message_translate(text, ZS_PATH_SIZE * 2, number, path);
  } else {
    message_translate(text, ZS_PATH_SIZE * 2, number);
  }
  zs_add_endmsg(text);
}

// Reads the chosen sections of the index into the list; 0 when the index
// cannot be read.
int read_index(const SetupAction* action, const char* libndx, LibCompare* list) {
  char path[ZS_PATH_SIZE];
  if (!zs_join_path(zs_get_cdroot(), libndx, path)) return 0;
  ZelFile* rec = nullptr;
  if (pfa_alloc_zel_file(&rec) != PFA_E_NO_ERROR) return 0;
  if (!get_pfa_cdfilename(rec, path, 0) || pfa_fopen(rec, 0, "r") != PFA_E_NO_ERROR) {
    pfa_free_zel_file(&rec);
    return 0;
  }
  char line[258];
  int length = 0;
  int number = 0;
  int in_section = 0;
  while (pfa_fgets(rec, 257, &length, line) == PFA_E_NO_ERROR) {
    number++;
    if (line[0] == '[') {
      // Each "[" line decides anew whether the lines after it count; lines before the first one
      // are skipped.
      in_section = match_sections(action->sections, line, number);
    } else if (in_section) {
      CdIndexEntry entry = {};
      // The entry's strings pass to zs_libcmp_add, so they are not released here.
      if (zs_parse_cdidx_line(line, &entry)) zs_libcmp_add(list, &entry);
    }
  }
  zs_trace_memcheck("zs_cfg_libcomp()\n");
  pfa_close(rec);
  pfa_free_zel_file(&rec);
  return 1;
}

// `name` inside `dir`, with one separator also when `dir` is a drive's top.
std::string below(const char* dir, const char* name) {
  // "C:\" and "x" give "C:\x" without a doubled separator; an empty dir gives the bare name, which
  // is then relative.
  std::string path = dir;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += "\\";
  return path + name;
}

}  // namespace

LibCompare* zs_libcmp_new() { return new LibCompare(); }

void zs_libcmp_free(LibCompare* list) {
  if (list == nullptr) return;
  for (CdIndexEntry& e : list->entries) release(&e);
  delete list;
}

// Takes over the entry's strings in both cases: the first entry for a destination is kept, and a
// later one is released at once with 0 returned.
int zs_libcmp_add(LibCompare* list, CdIndexEntry* entry) {
  std::string key = dest_key(entry->dest);
  if (list->by_dest.count(key) != 0) {
    release(entry);
    return 0;
  }
  // The size before the push is the position the new entry is about to get.
  list->by_dest[key] = static_cast<int>(list->entries.size());
  list->entries.push_back(*entry);
  list->found.push_back(0);
  return 1;
}

int zs_libcmp_count(const LibCompare* list) { return static_cast<int>(list->entries.size()); }

int match_sections(ZsName* sections, const char* line, int line_number) {
  if (line == nullptr || line[0] != '[') return 0;
  const char* close = strchr(line, ']');
  if (close == nullptr) {
    char trace[128];
    snprintf(trace, sizeof trace, "ERROR:  match_sections() - on line %d, no matching ] for a [.\n",
             line_number);
    zs_trace(trace);
    return 0;
  }
  std::string name = lower(std::string(line + 1, static_cast<size_t>(close - line - 1)).c_str());
  for (int32_t i = 0; i < XAR_COUNT(&sections); i++) {
    std::string wanted = lower(sections[i]);
    // "all" takes in every section but product_type, which has to be named itself.
    if (wanted == "all" && name != "product_type") return 1;
    if (wanted == name) return 1;
  }
  return 0;
}

// When several levels match, the entry that came first in the index wins, not the longest one. For
// "cmd/sub/a.txt" with "cmd" as entry 3 and "cmd/sub" as entry 7 the result is 3; without a match
// it is -1.
int zs_find_lib_entry(const LibCompare* list, const char* relpath) {
  std::string rel = dest_key(relpath);
  int best = -1;
  auto take = [&](const std::string& key) {
    auto it = list->by_dest.find(key);
    if (it != list->by_dest.end() && (best < 0 || it->second < best)) best = it->second;
  };
  // Each part of the path that ends at a "/", then the whole path: one
  // look-up per directory level, so a compare stays linear in the files.
  for (size_t i = rel.find('/'); i != std::string::npos; i = rel.find('/', i + 1)) {
    take(rel.substr(0, i));
  }
  take(rel);
  return best;
}

const char* zs_get_startdir() {
  // The start directory is converted once, on first use. If that fails it stays empty and is not
  // tried again.
  if (!g_startdir_known) {
    char windows[ZS_PATH_SIZE] = "";
    if (!g_native_startdir.empty() &&
        win_from_native_path(g_native_startdir.c_str(), windows, sizeof windows)) {
      g_startdir = windows;
    }
    g_startdir_known = true;
  }
  return g_startdir.c_str();
}

void zs_set_startdir(const char* dir) {
  g_startdir = dir != nullptr ? dir : "";
  // Marks the value as known, so that a later zs_get_startdir does not overwrite it with the
  // native directory.
  g_startdir_known = true;
}

int zs_cfg_libcomp(const SetupAction* action) {
  LibCompare* list = zs_libcmp_new();
  // An index that cannot be read leaves the list empty and so ends in the same message as sections
  // without entries.
  read_index(action, zs_get_state()->libndx, list);
  if (list->entries.empty()) {
    add_endmsg(MSG_NOTHING_TO_COMPARE, nullptr);
    zs_libcmp_free(list);
    return 1;
  }
  uifAttribute options[] = {{ZS_WD_OPT_CANCEL, 0, 0}, {ZS_WD_OPT_GAUGE, 0, 0},
                            {ZS_WD_OPT_COLUMNS, 20, 0}};
  zs_wd_init(kDialog, options, 3);
  ZelWchar text[ZS_PATH_SIZE] = {};
  message_translate(text, ZS_PATH_SIZE, MSG_COMPARING, 0);
  // The compare does not depend on the progress window; a failure to show it is only traced.
  if (!zs_wd_update(kDialog, text, 0, 0)) zs_trace("ERROR:  library_compare() - clock not up\n");

  CompareRun run = {list, {}, 0, 0};
  std::string report = below(zs_get_startdir(), "libdif.txt");
  // If the report cannot be opened, the walk still runs and counts, and the failure is told at the
  // end.
  run.report_open = zs_replace_begin(report.c_str(), &run.report);

  std::string root = below(action->loadpoint, zs_get_prodname());
  // The relative path starts empty, so index destinations are matched from the product's directory
  // below the load point.
  walk(&run, root, "");
  // Only after the whole walk is it certain that an entry was not met.
  for (size_t i = 0; i < list->entries.size(); i++) {
    if (!list->found[i]) report_line(&run, "MISSING", list->entries[i].dest);
  }
  zs_wd_remove(kDialog);

  if (run.differences == 0) {
    if (run.report_open) zs_replace_abort(&run.report);
    // Removes the report of an earlier compare as well, so that no old differences remain beside
    // the message that there are none.
    zs_remove_file(report.c_str());
    add_endmsg(MSG_NO_DIFFERENCES, nullptr);
  } else if (run.report_open && zs_replace_commit(&run.report)) {
    add_endmsg(MSG_DIFFERENCES, report.c_str());
  } else {
    // Covers both a report that never opened and one that could not be committed.
    add_endmsg(MSG_REPORT_FAILED, report.c_str());
  }
  zs_libcmp_free(list);
  return 1;
}
