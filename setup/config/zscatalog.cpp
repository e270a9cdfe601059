// Library catalogue: the walk, the sort, the duplicate warnings, the file.
#include "setup/config/zscatalog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/fnames.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "setup/zsfile.h"

namespace {

// Widths of a catalogue record; longer fields would shift the records.
constexpr size_t NAME_WIDTH = 32;
// Both widths appear again as literal numbers in the record format of write_catalog and must be
// changed together with it.
constexpr size_t DIR_WIDTH = 220;
// One less than the 32 columns the name takes in the first and last line, so a blank always
// separates it from the count.
constexpr int CTG_NAME_MAX = 31;

struct Walk {
  std::string top;  // the library directory, Windows form, no trailing '\'
  std::vector<CatalogEntry> entries;
  int skipped = 0;
};

// Fields are padded with blanks in the catalogue, so a blank inside a name could not be told from
// the padding.
bool has_blank(const std::string& text) { return text.find_first_of(" \t") != std::string::npos; }

bool all_digits(const char* text) {
  if (*text == '\0') return false;
  for (; *text != '\0'; text++) {
    if (!isdigit(static_cast<unsigned char>(*text))) return false;
  }
  return true;
}

// Splits "name.ext" or "name.ext.version" into name and extension; false
// for names that are no model file name (dot-leading, patterns, no type).
bool split_name(const char* file, std::string* name, std::string* ext) {
  if (file[0] == '\0' || file[0] == '.' || strpbrk(file, "*?") != nullptr) return false;
  std::string base = file;
  size_t dot = base.rfind('.');
  // Digits at the end count as a version only if another period stands before them: bolt.prt.12
  // gives bolt and prt, while bolt.12 keeps 12 as its extension.
  if (dot != std::string::npos && all_digits(base.c_str() + dot + 1) && base.find('.') < dot) {
    base.resize(dot);
    dot = base.rfind('.');
  }
  if (dot == std::string::npos || dot == 0) return false;
  *name = base.substr(0, dot);
  *ext = base.substr(dot + 1);
  return !ext->empty();
}

void add_file(Walk* walk, const std::string& rel, const char* file) {
  std::string name, ext;
  if (!split_name(file, &name, &ext)) return;
  const int type = zel_ext_to_obj_type(ext.c_str());
  // Files of other kinds are passed over without a word; only model files that cannot be recorded
  // bring the warning below.
  if (type <= 0) return;
  if (name.size() > NAME_WIDTH || rel.size() > DIR_WIDTH || has_blank(name) || has_blank(rel)) {
    printf("Warning: %s\\%s%s%s is left out of the catalog: its name or directory is too long or "
           "holds a blank.\n",
           walk->top.c_str(), rel.c_str(), rel.empty() ? "" : "\\", file);
    walk->skipped++;
    return;
  }
  // The zero fill supplies the end of both texts, as memcpy copies only their characters.
  CatalogEntry entry = {};
  entry.type = type;
  memcpy(entry.name, name.data(), name.size());
  memcpy(entry.dir, rel.data(), rel.size());
  walk->entries.push_back(entry);
}

// Walks one directory; links are never followed, so a loop cannot form.
bool walk_dir(Walk* walk, const std::string& rel) {
  const std::string dir = rel.empty() ? walk->top : walk->top + "\\" + rel;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;  // empty directory
    // A failure at the top fails the whole catalogue. Below it only a warning is printed, and the
    // walk goes on with the other directories.
    if (rel.empty()) {
      printf("Error: Could not open %s\n", walk->top.c_str());
      printf("       Please make sure directory is readable.\n");
    } else {
      printf("Warning: No access to %s\n", dir.c_str());
    }
    return false;
  }
  std::vector<std::string> subdirs;
  do {
    const char* file = found.cFileName;
    if (strcmp(file, ".") == 0 || strcmp(file, "..") == 0) continue;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      if (file[0] != '.') subdirs.push_back(file);
    } else {
      add_file(walk, rel, file);
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
  // Subdirectories are walked after the search is closed, so only one search handle is open
  // however deep the tree is. Their results are ignored, which leaves an unreadable one out
  // without stopping the rest.
  for (const std::string& sub : subdirs) walk_dir(walk, rel.empty() ? sub : rel + "\\" + sub);
  return true;
}

std::string lower(const char* text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return out;
}

void print_dup_file(int k, const char* libdir, const CatalogEntry& e, const std::string& ext) {
  if (e.dir[0] == '\0') {
    printf("Duplicate file %d: %s/%s%s.%s\n", k, libdir, e.dir, e.name, ext.c_str());
  } else {
    printf("Duplicate file %d: %s/%s/%s.%s\n", k, libdir, e.dir, e.name, ext.c_str());
  }
}

// Entries of one name and type stand together after the sort.
void print_dups(const char* libdir, const std::vector<CatalogEntry>& sorted) {
  for (size_t i = 0; i < sorted.size(); i++) {
    // Every pair within a group is reported: three files of one name and type give three warnings,
    // first with second, first with third and second with third.
    for (size_t j = i + 1; j < sorted.size() && sorted[j].type == sorted[i].type &&
                           strcmp(sorted[j].name, sorted[i].name) == 0;
         j++) {
      const std::string ext = lower(zel_obj_type_to_ext(sorted[i].type));
      printf("Warning: Found duplicate filenames, %s of type %s,\n", sorted[i].name, ext.c_str());
      print_dup_file(1, libdir, sorted[i], ext);
      print_dup_file(2, libdir, sorted[j], ext);
      printf("Please rename either one of these files and regenerate the catalog again.\n");
    }
  }
}

bool write_catalog(const char* libdir, const std::string& top, const char* ctgname,
                   const std::vector<CatalogEntry>& sorted) {
  const std::string path = top + "\\" + ctgname + ".ctg.1";
  ZsReplaceFile out;
  bool ok = path.size() < ZS_PATH_SIZE && zs_replace_begin(path.c_str(), &out);
  if (ok) {
    const int count = static_cast<int>(sorted.size());
    zs_replace_printf(&out, "%-32s%-32d\n", ctgname, count);
    for (const CatalogEntry& e : sorted) {
      // Each record is 4 + 32 + 220 = 256 characters and a line end. This holds because add_file
      // has refused longer names and directories.
      zs_replace_printf(&out, "%-4d%-32s%-220s\n", e.type, e.name, e.dir);
    }
    zs_replace_printf(&out, "%-32s%-32d\n", ctgname, count);
    // The results of the single writes are not looked at; the commit's answer decides whether the
    // catalogue counts as written.
    ok = zs_replace_commit(&out) == 1;
  }
  if (!ok) {
    printf("Error: No write permission to %s\n", libdir);
    printf("       catalog file not generated.\n");
  }
  return ok;
}

}  // namespace

// Type and name come first so that duplicates end up side by side for print_dups. The directory
// settles ties, which makes the order independent of how the file system lists the files.
int zs_ctg_cmp(const CatalogEntry* a, const CatalogEntry* b) {
  if (a->type != b->type) return a->type < b->type ? -1 : 1;
  const int by_name = strcmp(a->name, b->name);
  if (by_name != 0) return by_name;
  return strcmp(a->dir, b->dir);
}

int zs_ctg_name(const char* libdir, char* out, int size) {
  std::string dir = libdir != nullptr ? libdir : "";
  while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  // The colon counts as a separator as well: C:parts gives parts, while C: alone leaves an empty
  // name and is refused below.
  const size_t cut = dir.find_last_of("\\/:");
  std::string name = cut == std::string::npos ? dir : dir.substr(cut + 1);
  if (name.size() > static_cast<size_t>(CTG_NAME_MAX)) name.resize(CTG_NAME_MAX);
  // The name is followed by .ctg.1 in the file name, so its own periods become underscores:
  // std.parts gives std_parts.
  std::replace(name.begin(), name.end(), '.', '_');
  if (name.empty() || static_cast<int>(name.size()) >= size) return 0;
  memcpy(out, name.c_str(), name.size() + 1);
  return 1;
}

int zs_make_catalog(const char* libdir) {
  if (libdir == nullptr || libdir[0] == '\0') {
    printf("Error: ZEL_LIBRARY_DIR is set as null string\n");
    return 0;
  }
  Walk walk;
  walk.top = libdir;
  std::replace(walk.top.begin(), walk.top.end(), '/', '\\');
  while (walk.top.size() > 1 && walk.top.back() == '\\') walk.top.pop_back();
  char ctgname[CTG_NAME_MAX + 1];
  if (!zs_ctg_name(walk.top.c_str(), ctgname, sizeof ctgname)) {
    printf("Error: Could not open %s\n", libdir);
    printf("       Please make sure directory is readable.\n");
    return 0;
  }
  const DWORD attributes = GetFileAttributesA(walk.top.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      !walk_dir(&walk, "")) {
    // Prints only when the attributes were the reason, since walk_dir has already reported its own
    // failure at the top directory.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      printf("Error: Could not open %s\n", libdir);
      printf("       Please make sure directory is readable.\n");
    }
    return 0;
  }
  std::vector<CatalogEntry> sorted = walk.entries;
  std::sort(sorted.begin(), sorted.end(),
            [](const CatalogEntry& a, const CatalogEntry& b) { return zs_ctg_cmp(&a, &b) < 0; });
  if (!write_catalog(libdir, walk.top, ctgname, sorted)) return 0;
  // Duplicates are reported after the catalogue is written and do not change the answer; both
  // files stay in it.
  print_dups(libdir, sorted);
  return 1;
}
