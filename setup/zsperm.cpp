// Permission trees: a directory tree's modes set from the bottom up, so
// that a tree made read-only can still be walked; and the owner ids that go
// with it on this platform.
#include "setup/zsperm.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/print.h"
#include "platform/files.h"
#include "setup/zsfile.h"

namespace {

bool is_link(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Makes the directory the process's current directory.
bool enter(const std::string& base) {
  ZelFile* rec = nullptr;
  if (pfa_alloc_zel_file(&rec) != PFA_E_NO_ERROR) return false;
  const std::string as_dir = base + "\\";
  const bool entered =
      pfa_set_full_name(rec, as_dir.c_str()) == PFA_E_NO_ERROR && pfa_change_dir(rec) == 0;
  pfa_free_zel_file(&rec);
  return entered;
}

}  // namespace

int zs_recur_chmod(const char* dir, int mode, int uid, int gid) {
  if (dir == nullptr) return -1;
  std::string base = dir;
  while (base.size() > 1 && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  // A link is left alone: following it would change files outside the tree
  // and, for a link pointing up, never end.
  if (is_link(base)) return 0;
  zs_chmod(base.c_str(), 0755);
  if (!enter(base)) return -1;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((base + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) {
      zel_printf("ERROR:  Could not open directory %s\n", base.c_str());
      return 1;
    }
  } else {
    do {
      if (strcmp(found.cFileName, ".") == 0 || strcmp(found.cFileName, "..") == 0) continue;
      const std::string path = base + "\\" + found.cFileName;
      if (is_link(path)) continue;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        zs_recur_chmod(path.c_str(), mode, uid, gid);
        enter(base);
      } else {
        zs_chmod(path.c_str(), mode);
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  return zs_chmod(base.c_str(), mode) ? 0 : -1;
}

int zs_get_uid() { return -1; }
int zs_get_gid() { return -1; }
