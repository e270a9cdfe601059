// Directory tests, directories made with their parent's protection, the
// search lists of six kinds of files and the error log of failed lookups.
#include "files/dirtests.h"

#include <sys/stat.h>

#include <cstring>

#include "files/direntry.h"
#include "files/fnames.h"
#include "files/widefile.h"
#include "foundation/getmem.h"
#include "foundation/print.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

// Tells directories from files, creates directories that copy their parent's mode and owner, and
// looks files up along lists of directories. For the directory work, wide names first pass through
// to_mb into local multibyte buffers, where a null or overlong name ends as a failure. The search
// lists are a static table that starts empty, so until zel_add_search_dir has run for a kind,
// zel_open_with_search can only open the name as given. Failed lookups can be reported through
// log_not_found, which shares its static log stream with zel_log_msgerror.
constexpr int32_t NAME_UNITS = ZEL_WIDE_NAME_UNITS;
constexpr int32_t NAME_MAX_CHARS = NAME_UNITS - 1;
// Up to four bytes for each wide unit, plus the terminator; to_mb relies on its callers' buffers
// having this size.
constexpr size_t MB_BYTES = 4 * static_cast<size_t>(NAME_UNITS) + 1;
constexpr int OWNER_WRITE = 0x80;

// --- Directory tests ---

bool to_mb(const ZelWchar* text, char* out) {
  // The length limit is what keeps the conversion inside `out`, which stays unwritten on failure.
  if (text == nullptr || zel_wstrlen(text) > NAME_MAX_CHARS) return false;
  wstostr(out, text);
  return true;
}

void drop_trailing_backslash(char* path) {
  const size_t length = strlen(path);
  if (length > 0 && path[length - 1] == '\\') path[length - 1] = '\0';
}

// -1 missing, 1 directory, 2 anything else.
int kind_of(char* path) {
  if (path[0] == '\0') return -1;
  drop_trailing_backslash(path);
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 1 : 2;
}

// The parent of a path without trailing backslash; true when that parent is
// a root ("\" or a bare drive "X:", which names the drive's root here).
bool parent_of(const char* path, char* parent, size_t size) {
  // "c:\a\b" gives "c:\a" and false; "c:\a" gives "c:" and true, since the part before the slash
  // has length 2 and ends in a colon. A name without any backslash belongs to the current
  // directory.
  const char* slash = strrchr(path, '\\');
  if (slash == nullptr) {
    ZelWchar cwd[NAME_UNITS];
    zel_getcwd_ws(cwd, NAME_UNITS);
    if (!to_mb(cwd, parent)) parent[0] = '\0';
    return false;
  }
  // `parent` is not written here, so a caller must not read it after a true result.
  if (slash == path) return true;
  const size_t length = static_cast<size_t>(slash - path);
  snprintf(parent, size, "%.*s", static_cast<int>(length), path);
  return length == 2 && parent[1] == ':';
}

// --- Search lists ---

using SearchDir = ZelWchar[ZEL_SEARCH_DIR_UNITS];

struct SearchRow {
  int kind;
  SearchDir* dirs;  // xarray; NULL until the first directory is added
};
SearchRow s_search[ZEL_SEARCH_KINDS] = {{1, nullptr}, {2, nullptr}, {3, nullptr},
                                        {4, nullptr}, {5, nullptr}, {6, nullptr}};

SearchRow* row_of(int kind) {
  for (SearchRow& row : s_search) {
    if (row.kind == kind) return &row;
  }
  return nullptr;
}

// --- The error log ---

FILE* s_log = nullptr;
int s_logged = 0;
// Cleared at the first failed open and not set again, so the message about it is printed once per
// run.
int s_report_open_failure = 1;

const ZelWchar LOG_NAME[] = u"msgerror.txt";

// "\nFile Not Found:\nCould not find file <name>\n" into the error log.
void log_not_found(const ZelWchar* name) {
  static const ZelWchar HEAD[] = u"\nFile Not Found:\nCould not find file ";
  static const ZelWchar TAIL[] = u"\n";
  const int32_t units = zel_wstrlen(HEAD) + zel_wstrlen(name) + zel_wstrlen(TAIL) + 1;
  auto* text = static_cast<ZelWchar*>(getmem(units * static_cast<int32_t>(sizeof(ZelWchar))));
  if (text == nullptr) return;
  zel_wstrcpy(text, HEAD);
  zel_wstrcat(text, name);
  zel_wstrcat(text, TAIL);
  zel_log_msgerror(text);
  // Closing after each report gets the text out of the stream's buffer; the next write reopens the
  // file for appending.
  zel_close_error_log();
  rlsmem(text);
}

}  // namespace

int zel_is_directory(char* path) {
  if (path == nullptr) return 0;
  return kind_of(path) == 1 ? 1 : 0;
}

int zel_is_directory_ws(const ZelWchar* path) {
  char mb[MB_BYTES];
  if (!to_mb(path, mb)) return 0;
  return zel_is_directory(mb);
}

int zel_file_kind_ws(const ZelWchar* path) {
  char mb[MB_BYTES];
  if (!to_mb(path, mb)) return -1;
  return kind_of(mb);
}

int zel_is_directory_in_ws(const ZelWchar* dir, const ZelWchar* name) {
  ZelWchar full[NAME_UNITS];
  // The builder leaves a name that is too long empty, and kind_of counts an empty path as missing,
  // so the answer is then 0.
  zel_build_full_name_ws(u"", u"", dir, name, 0, full);
  return zel_is_directory_ws(full);
}

int zel_make_dir_ws(const ZelWchar* path, int force) {
  char work[MB_BYTES];
  if (!to_mb(path, work)) return 0;
  drop_trailing_backslash(work);
  if (work[0] == '\0') return 0;
  char parent[MB_BYTES];
  const bool root = parent_of(work, parent, sizeof parent);
  struct stat info {};
  bool made_writable = false;
  if (!root) {
    // This mode is read before any forced change, so the new directory and the later restore both
    // get the parent's original one.
    if (win_stat(parent, &info) != 0) return 0;
    if ((info.st_mode & OWNER_WRITE) == 0 && force != 0) {
      made_writable = zel_chmod(parent, static_cast<int>(info.st_mode) | OWNER_WRITE) == 0;
    }
  }
  const bool created = win_mkdir(work) == 0;
  // For a root, `info` is still all zero, and applying it would give the new directory mode 0.
  if (!root && created) {
    zel_chown(work, static_cast<int>(info.st_uid), static_cast<int>(info.st_gid));
    zel_chmod(work, static_cast<int>(info.st_mode));
  }
  // The run-time mode change puts the owner-write bit back as it was; the
  // parent's execute bits would make zel_chmod leave it writable.
  if (made_writable) win_chmod(parent, static_cast<int>(info.st_mode));
  return created ? 1 : 0;
}

int zel_add_search_dir(int kind, const ZelWchar* dir) {
  SearchRow* row = row_of(kind);
  if (row == nullptr) return 0;
  if (row->dirs == nullptr) {
    row->dirs = static_cast<SearchDir*>(xar_alloc(0, sizeof(SearchDir), ZEL_SEARCH_DIR_GROWTH));
  }
  // Starts zeroed because the text is appended to it; at most 255 units are kept, and a null `dir`
  // adds an empty entry.
  SearchDir entry = {};
  if (dir != nullptr) zel_wstrncat(entry, dir, ZEL_SEARCH_DIR_UNITS - 1);
  XAR_APPEND(&row->dirs, 1, entry);
  return 1;
}

int zel_search_kind_dirs(const ZelWchar* name, int kind, ZelWchar* result) {
  SearchRow* row = row_of(kind);
  if (row == nullptr || row->dirs == nullptr || name == nullptr) return 0;
  const int32_t count = XAR_COUNT(&row->dirs);
  // Directories are tried in the order they were added, and the first hit wins; `result` stays
  // untouched when none has the file.
  for (int32_t i = 0; i < count; i++) {
    ZelWchar full[NAME_UNITS];
    zel_make_os_path_ws(name, row->dirs[i], nullptr, full);
    if (full[0] == 0 || zel_access_ws(full, 0) != 0) continue;
    if (result != nullptr) zel_wstrcpy(result, full);
    return 1;
  }
  return 0;
}

FILE* zel_open_with_search(const ZelWchar* name, int kind, int report) {
  if (name == nullptr) return nullptr;
  FILE* stream = zel_fopen_ws(name, "r");
  if (stream != nullptr) return stream;
  ZelWchar found[NAME_UNITS];
  // Only the first hit is tried: if it exists but does not open, later directories are not
  // searched and the lookup counts as failed. The caller closes the returned stream.
  if (zel_search_kind_dirs(name, kind, found)) {
    stream = zel_fopen_ws(found, "r");
    if (stream != nullptr) return stream;
  }
  if (report != 0) {
    zel_printf("Could not find file %ws\n", name);
    log_not_found(name);
  }
  return nullptr;
}

int zel_log_msgerror(const ZelWchar* text) {
  // Set before the open, so zel_errors_logged gives 1 even when the log could not be opened.
  s_logged = 1;
  if (s_log == nullptr) {
    s_log = zel_fopen_ws(LOG_NAME, "a");
    if (s_log == nullptr) {
      if (s_report_open_failure) {
        zel_printf("Can not open file to log errors!\n");
        s_report_open_failure = 0;
      }
      return 0;
    }
  }
  zel_fprintf(s_log, "%ws", text != nullptr ? text : u"");
  return 1;
}

int zel_errors_logged() { return s_logged; }

void zel_close_error_log() {
  if (s_log != nullptr) fclose(s_log);
  // The null pointer makes the next zel_log_msgerror reopen the file and lets a repeated close do
  // nothing.
  s_log = nullptr;
}
