// Paths and whole-file operations of the stream layer: the neutral '|' form,
// directory searches, trees, moves, copies, search and replace, file
// information with real access tests, walks, checksums and system names.
#include "files/streampath.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "files/ntstub.h"
#include "files/pfa.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/ptrarray.h"
#include "foundation/strlist.h"
#include "foundation/xarray.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

constexpr int32_t AREA = 512;
// The longest search text. The tail carried between reads in pfu_replace_string is at least one
// byte shorter, at most 510, so each read there still asks for one byte or more.
constexpr int32_t REPLACE_MAX = AREA - 1;
// Access wanted on a directory before an entry is removed from or made in it.
constexpr int PARENT_CHANGE = PFU_PERM_WRITE | PFU_PERM_EXECUTE;

uint32_t s_dir_default_perms = 0755;
uint32_t s_file_default_perms = 0644;

bool is_separator(char c) { return c == '|' || c == '\\' || c == '/'; }

// A bounded copy of a name (empty and reported when it does not fit).
void bounded_copy(const char* path, char* out) {
  if (zel_strcpy_bounded(path != nullptr ? path : "", PFU_PATH_SIZE, out) != 0) {
    zel_report_fatal("WSTRCOPY_X", "%s", "OVERFLOW.");
  }
}

// The name as the system takes it: bounded copy, '\' separators.
void system_name(const char* path, char* out) {
  bounded_copy(path, out);
  pfu_convert_separators(out, PFU_FORM_BACKSLASH, 0);
}

// Has to be called directly after the failing call, before anything else can change errno.
int errno_status() { return pfu_errno_status(errno); }

// Like errno_status, this must come before any other system call replaces the last error.
int last_error_status() { return pfu_win_error_status(GetLastError()); }

// PFU_SUCCESS from an access request means the mode was changed and must be put back;
// PFU_NO_CHANGE means the access was already there. Everything else is a refusal.
bool refused(int status) { return status != PFU_SUCCESS && status != PFU_NO_CHANGE; }

// A lone bar or a drive letter, colon and bar.
bool is_root(const char* path) {
  return (path[0] == '|' && path[1] == 0) ||
         (isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[2] == '|' &&
          path[3] == 0);
}

// The native identity of a name; false when it does not exist.
bool identity(const char* path, dev_t* device, ino_t* inode) {
  char name[PFU_PATH_SIZE];
  system_name(path, name);
  struct stat info;
  if (win_stat(name, &info) != 0) return false;
  *device = info.st_dev;
  *inode = info.st_ino;
  return true;
}

// Compares device and inode, so two different spellings or links of one file are recognised. If
// either name does not exist the answer is false.
bool same_file(const char* a, const char* b) {
  dev_t da = 0, db = 0;
  ino_t ia = 0, ib = 0;
  return identity(a, &da, &ia) && identity(b, &db, &ib) && da == db && ia == ib;
}

// True when `outer` is `inner` or a directory above it, compared without
// regard to case as the platform finds names.
bool holds(const char* outer, const char* inner) {
  char a[PFU_PATH_SIZE], b[PFU_PATH_SIZE];
  // Both names are made full first, so a relative and an absolute name can be compared. A name
  // that cannot be made full is held by nothing.
  if (pfu_full_path(outer, a) != PFU_SUCCESS || pfu_full_path(inner, b) != PFU_SUCCESS) return false;
  const size_t la = strlen(a);
  if (strlen(b) < la || strncasecmp(a, b, la) != 0) return false;
  // A common prefix is not enough: "c:|a" holds "c:|a|b" but not "c:|ab". The last case is for a
  // root such as "c:|", whose own bar is already part of the prefix.
  return b[la] == 0 || b[la] == '|' || (la > 0 && a[la - 1] == '|');
}

int write_all(PF_File_Ptr s, const char* data, int32_t n) {
  return n > 0 ? pfu_fwrite(s, n, data) : PFU_SUCCESS;
}

const char* find_bytes(const char* data, int32_t n, const char* part, int32_t m) {
  return static_cast<const char*>(memmem(data, static_cast<size_t>(n), part, static_cast<size_t>(m)));
}

}  // namespace

// ---- Path functions ----

void pfu_convert_separators(char* path, int form, int unused) {
  (void)unused;
  if (form != PFU_FORM_SLASH && form != PFU_FORM_BACKSLASH) return;
  const char to = form == PFU_FORM_SLASH ? '/' : '\\';
  for (char* c = path; *c != 0; c++) {
    if (is_separator(*c)) *c = to;
  }
}

// Only bars are changed here, while pfu_convert_separators changes all three separators.
void pfu_os_path(char* path, int form) {
  if (form != PFU_FORM_SLASH && form != PFU_FORM_BACKSLASH) return;
  const char to = form == PFU_FORM_SLASH ? '/' : '\\';
  for (char* c = path; *c != 0; c++) {
    if (*c == '|') *c = to;
  }
}

int pfu_neutral_path(char* path) {
  char* c = path;
  for (; *c != 0; c++) {
    // A blank or tab ends the work with 0, and the path keeps what was converted up to there: "a/b
    // c/d" is left as "a|b c/d".
    if (*c == ' ' || *c == '\t') return 0;
    if (*c == '/' || *c == '\\') *c = '|';
  }
  // One trailing bar goes, except that of a root, which would name another place.
  if (c > path && c[-1] == '|' && !is_root(path)) c[-1] = 0;
  return 1;
}

// Returns a pointer into the caller's string, not a copy. Without a separator that is the whole
// path, after a trailing one it is the empty string, and for an empty or NULL path it is NULL.
char* pfu_last_component(char* path) {
  if (path == nullptr || path[0] == 0) return nullptr;
  char* last = path;
  for (char* c = path; *c != 0; c++) {
    if (is_separator(*c)) last = c + 1;
  }
  return last;
}

// "c:|a|b" gives "c:|a" and "b", "c:|a" gives "c:|" and "a", and a bare "a" gives an empty
// directory. Either output may be NULL, and since the work is done on a copy they may overlap the
// input.
int pfu_split_path(const char* path, char* directory, char* leaf) {
  char copy[PFU_PATH_SIZE];
  bounded_copy(path, copy);
  int32_t separator = -1;
  for (int32_t i = 0; copy[i] != 0; i++) {
    if (is_separator(copy[i])) separator = i;
  }
  // Taken before the cut below, which for an entry of a root overwrites the leaf's first
  // character.
  if (leaf != nullptr) snprintf(leaf, PFU_PATH_SIZE, "%s", copy + separator + 1);
  if (separator < 0) {
    if (directory != nullptr) directory[0] = 0;
    return PFU_SUCCESS;
  }
  if (separator == 0 || copy[separator - 1] == ':') {
    // A root on its own leaves the directory output untouched; the leaf has already been set to
    // empty.
    if (copy[separator + 1] == 0) return PFU_ROOT_NO_PARENT;
    copy[separator + 1] = 0;  // the root keeps its separator
  } else {
    copy[separator] = 0;
  }
  if (directory != nullptr) snprintf(directory, PFU_PATH_SIZE, "%s", copy);
  return PFU_SUCCESS;
}

int pfu_dir_part(const char* path, char* directory, char* leaf) {
  const int status = pfu_split_path(path, directory, leaf);
  // A bare name has no directory part, so the current directory stands in for it. Access checks on
  // the parent then have a real directory to look at.
  if (status != PFU_SUCCESS || directory == nullptr || directory[0] != 0) return status;
  return pfu_getcwd(directory);
}

int pfu_cat_path(const char* first, const char* second, char* out) {
  const size_t a = strlen(first), b = strlen(second);
  // One byte is counted for the bar even when none is added, so the longest accepted result is a
  // little shorter than the buffer.
  if (a + b + 1 > PFU_PATH_SIZE - 1) {
    zel_report_level_error("pfu_cat_path", 'A', "%s", "Overflow!");
    out[0] = 0;
    return 0;
  }
  // The result is built aside and copied at the end, so the output may be the same buffer as
  // either input.
  char joined[PFU_PATH_SIZE];
  snprintf(joined, sizeof joined, "%s", first);
  if (b > 0 && a > 0) {
    // A separator at the end of the first part is dropped before the bar is added, so "a|" and "b"
    // give "a|b". When either part is empty no bar is added at all.
    if (is_separator(joined[a - 1])) joined[a - 1] = 0;
    strncat(joined, "|", sizeof joined - strlen(joined) - 1);
  }
  strncat(joined, second, sizeof joined - strlen(joined) - 1);
  memcpy(out, joined, strlen(joined) + 1);
  return 1;
}

// Turns the path to its neutral form in place and tells whether it is absolute. A leading bar
// without a drive counts as absolute.
int pfu_abs_path(char* path) {
  pfu_neutral_path(path);
  const bool drive = isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
  // A drive without a bar, such as "d:x", is reported but still answered as absolute, so
  // pfu_full_path does not put the current directory in front of it.
  if (drive && path[2] != '|') {
    zel_report_fatal("pfu_abs_path", "%s", "relative paths of the form 'd:rel_path' are not recognized.");
    return 1;
  }
  return path[0] == '|' || drive ? 1 : 0;
}

int pfu_full_path(const char* path, char* out) {
  char copy[PFU_PATH_SIZE];
  bounded_copy(path, copy);
  // An absolute name is already in neutral form here and only needs copying; others are joined to
  // the current directory.
  if (pfu_abs_path(copy)) {
    memcpy(out, copy, strlen(copy) + 1);
    return PFU_SUCCESS;
  }
  char current[PFU_PATH_SIZE];
  const int status = pfu_getcwd(current);
  if (status != PFU_SUCCESS) return status;
  return pfu_cat_path(current, copy, out) ? PFU_SUCCESS : PFU_TOO_LONG;
}

// For child "a|b|c" and parent "a|b" the answer is 1 and the rest is "c". Equal paths also give 1,
// with an empty rest. The comparison is exact in case, unlike that of holds.
int pfu_is_parent_path(const char* child, const char* parent, char* rest) {
  if (child == nullptr || child[0] == 0) {
    zel_report_fatal("pfu_is_parent_path", "%s", "child path cannot be empty.");
    return 0;
  }
  char c[PFU_PATH_SIZE], p[PFU_PATH_SIZE];
  bounded_copy(child, c);
  bounded_copy(parent, p);
  pfu_neutral_path(c);
  pfu_neutral_path(p);
  const size_t lp = strlen(p), lc = strlen(c);
  // An empty parent skips the tests and so is above every path; the rest is then the whole child
  // without a leading bar.
  if (lp > 0) {
    if (lc < lp || strncmp(c, p, lp) != 0) return 0;
    // The match must end at a component: "a|b" is no parent of "a|bc". A parent that ends in a
    // bar, as a root does, already ends at one.
    if (!(lc == lp || p[lp - 1] == '|' || c[lp] == '|')) return 0;
  }
  if (rest != nullptr) {
    const char* behind = c + lp;
    if (*behind == '|') behind++;
    snprintf(rest, PFU_PATH_SIZE, "%s", behind);
  }
  return 1;
}

// ---- Directories and files ----

int pfu_getcwd(char* out) {
  char current[PFU_PATH_SIZE];
  const DWORD length = GetCurrentDirectoryA(PFU_PATH_SIZE, current);
  if (length == 0) return last_error_status();
  // When the buffer is too small, the system answers with the size it needs and leaves no usable
  // path, so a length this large must not be read as a success.
  if (length >= static_cast<DWORD>(PFU_PATH_SIZE)) return PFU_TOO_LONG;
  pfu_neutral_path(current);
  memcpy(out, current, strlen(current) + 1);
  return PFU_SUCCESS;
}

int pfu_chdir(const char* path) {
  char name[PFU_PATH_SIZE];
  system_name(path, name);
  if (!SetCurrentDirectoryA(name)) return last_error_status();
  pfa_refresh_current_dir(nullptr);  // the file layer's record follows
  return PFU_SUCCESS;
}

int pfu_mkdir(const char* path) {
  char name[PFU_PATH_SIZE];
  system_name(path, name);
  return CreateDirectoryA(name, nullptr) ? PFU_SUCCESS : last_error_status();
}

int pfu_rmdir(const char* path) {
  char name[PFU_PATH_SIZE];
  system_name(path, name);
  return RemoveDirectoryA(name) ? PFU_SUCCESS : last_error_status();
}

int pfu_remove_file(const char* path) {
  char name[PFU_PATH_SIZE];
  system_name(path, name);
  return DeleteFileA(name) ? PFU_SUCCESS : last_error_status();
}

namespace {

// Runs `change` of an entry of `path`'s parent; with `check` the parent is
// given write access for the time of it (refused: that status) and gets its
// old mode back afterwards.
template <typename Change>
int with_parent_access(const char* path, int check, Change change) {
  char parent[PFU_PATH_SIZE] = "";
  uint32_t saved = 0;
  int access = PFU_NO_CHANGE;
  if (check) {
    access = pfu_parent_access(path, PARENT_CHANGE, parent, &saved);
    if (refused(access)) return access;
  }
  const int status = change();
  // Runs whether or not the change succeeded. Without a check the access is still PFU_NO_CHANGE,
  // and the call does nothing.
  pfu_restore_access(parent, access, saved);
  return status;
}

}  // namespace

int pfu_remove_entry(const char* path, int check) {
  return with_parent_access(path, check, [path] {
    const int status = pfu_remove_file(path);
    // A file that is already gone counts as removed. With the check on, a missing parent directory
    // is still reported, because the access request fails before this point.
    return status == PFU_NOT_EXIST ? PFU_SUCCESS : status;
  });
}

namespace {
int remove_tree_below(const char* path, int recurse, int check);
}  // namespace

int pfu_remove_tree(const char* path, int recurse, int check) {
  return with_parent_access(path, check, [path, recurse, check] {
    if (check) {
      // Listing and emptying the directory need access to itself, not just to its parent. The old
      // mode is not saved, since the directory is about to go, and a missing one passes because
      // removing it counts as success.
      const int own = pfu_need_access(path, PFU_PERM_READ | PFU_PERM_WRITE, nullptr);
      if (refused(own) && own != PFU_NOT_EXIST) return own;
    }
    return remove_tree_below(path, recurse, check);
  });
}

namespace {

// The tree's entries, then the directory itself.
int remove_tree_below(const char* path, int recurse, int check) {
  // A link to a directory goes as a link: what it points to is never emptied.
  char** names = nullptr;
  // The names are collected in full before the first removal, so no search is open on the
  // directory while it changes. Without recursion only an empty directory can be removed.
  if (recurse && !pfu_is_link(path) && pfu_dir_list(path, nullptr, &names) == PFU_SUCCESS) {
    const int32_t count = XAR_COUNT(&names);
    for (int32_t i = 0; i < count; i++) {
      char entry[PFU_PATH_SIZE];
      // A path that is too long is skipped. As with a failed removal below, the entry stays
      // behind, and the directory's own removal then fails and supplies the status.
      if (!pfu_cat_path(path, names[i], entry)) continue;
      PfuFileInfo info;
      // A link goes as a link: what it points to is never emptied.
      if (pfu_stat(entry, &info) == PFU_SUCCESS && info.is_dir && !info.is_link) {
        pfu_remove_tree(entry, 1, check);
      } else {
        pfu_remove_entry(entry, check);
      }
    }
    xar_ptr_free_mem(&names);
  }
  const int status = pfu_rmdir(path);
  return status == PFU_NOT_EXIST ? PFU_SUCCESS : status;
}

}  // namespace

// With parents wanted, the calls climb to the nearest existing directory and create on the way
// back. If only "c:|a" exists, "c:|a|b|c" first makes "c:|a|b" and then itself.
int pfu_make_dirs(const char* path, int parents, int check) {
  PfuFileInfo info;
  if (pfu_stat(path, &info) == PFU_SUCCESS) return info.is_dir ? PFU_SUCCESS : PFU_NOT_DIRECTORY;
  if (parents) {
    char directory[PFU_PATH_SIZE];
    int status = pfu_dir_part(path, directory, nullptr);
    if (status == PFU_SUCCESS) status = pfu_make_dirs(directory, 1, check);
    if (status != PFU_SUCCESS) return status;
  }
  return with_parent_access(path, check, [path] {
    const int status = pfu_mkdir(path);
    // Another program may have made the directory since the test above; that serves the caller
    // just as well.
    return status == PFU_EXISTS ? PFU_SUCCESS : status;
  });
}

int pfu_rename(const char* source, const char* target, int unused) {
  (void)unused;
  char from[PFU_PATH_SIZE], to[PFU_PATH_SIZE];
  system_name(source, from);
  system_name(target, to);
  // An existing target file is replaced, and a file may move to another volume, where the system
  // copies it and deletes the original.
  if (!MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
    return last_error_status();
  }
  return PFU_SUCCESS;
}

// Clears the target and renames the source onto it. With the check on, both parents get write
// access first, so that a refusal is known before anything is removed.
int pfu_move(const char* source, const char* target, int pass_on, int check) {
  char source_parent[PFU_PATH_SIZE] = "", target_parent[PFU_PATH_SIZE] = "";
  uint32_t source_saved = 0, target_saved = 0;
  int source_access = PFU_NO_CHANGE, target_access = PFU_NO_CHANGE;
  if (check) {
    source_access = pfu_parent_access(source, PARENT_CHANGE, source_parent, &source_saved);
    if (refused(source_access)) return source_access;
    target_access = pfu_parent_access(target, PARENT_CHANGE, target_parent, &target_saved);
    if (refused(target_access)) {
      // The source's parent may have been opened up already and must get its mode back on this way
      // out too.
      pfu_restore_access(source_parent, source_access, source_saved);
      return target_access;
    }
  }
  int status = PFU_SUCCESS;
  PfuFileInfo info;
  // Tested before the target is touched; otherwise a mistyped source would cost the caller the
  // existing target.
  if (pfu_stat(source, nullptr) != PFU_SUCCESS) {
    status = PFU_NOT_EXIST;
  } else if (pfu_stat(target, &info) == PFU_SUCCESS) {
    // Clearing the target must never take the source with it.
    if (same_file(source, target) || holds(target, source)) {
      status = PFU_INVALID_ARG;
    } else {
      status = info.is_dir ? pfu_remove_tree(target, 1, check) : pfu_remove_file(target);
    }
  }
  if (status == PFU_SUCCESS) status = pfu_rename(source, target, pass_on);
  // If both names share a parent, the second request found the access already granted and answered
  // PFU_NO_CHANGE. Only the mode saved by the first, the true old one, is then put back.
  pfu_restore_access(target_parent, target_access, target_saved);
  pfu_restore_access(source_parent, source_access, source_saved);
  return status;
}

int pfu_copy_file(const char* source, const char* target, int check) {
  char from[PFU_PATH_SIZE], to[PFU_PATH_SIZE];
  bounded_copy(source, from);
  bounded_copy(target, to);
  pfu_neutral_path(from);
  pfu_neutral_path(to);
  PfuFileInfo source_info, target_info;
  int status = pfu_stat(from, &source_info);
  if (status != PFU_SUCCESS) return status;
  const int target_status = pfu_stat(to, &target_info);
  // Only a target known to be absent counts as new. Any other failure is returned, since nothing
  // can be said about what is there.
  if (target_status != PFU_SUCCESS && target_status != PFU_NOT_EXIST) return target_status;
  const bool target_exists = target_status == PFU_SUCCESS;
  char parent[PFU_PATH_SIZE] = "";
  uint32_t saved = 0, target_saved = 0;
  int access = PFU_NO_CHANGE, target_access = PFU_NO_CHANGE;
  if (check) {
    if (source_info.is_dir || (target_exists && target_info.is_dir)) return PFU_INVALID_ARG;
    // Read access can only be confirmed, never granted, so there is no mode to put back for the
    // source.
    status = pfu_need_access(from, PFU_PERM_READ, nullptr);
    if (refused(status)) return status;
    // An existing target needs write access on itself, a new one in its parent. Only one of the
    // two modes can have been changed, and the restores below skip the other.
    if (target_exists) {
      target_access = pfu_need_access(to, PFU_PERM_WRITE, &target_saved);
      if (refused(target_access)) return target_access;
    } else {
      access = pfu_parent_access(to, PARENT_CHANGE, parent, &saved);
      if (refused(access)) return access;
    }
  }
  status = pfu_copy_contents(from, to);
  // A read-only target gets its new bytes and stays read-only.
  pfu_restore_access(to, target_access, target_saved);
  pfu_restore_access(parent, access, saved);
  return status;
}

namespace {

// The source opened for reading and the target's replacement for writing,
// both binary. A target that is the source itself is refused, as the
// exclusive opens of Windows refuse it.
int open_copy_pair(const char* source, const char* target, PF_File_Ptr* in, PF_File_Ptr* out,
                   char* temp) {
  temp[0] = 0;
  // Without this test the copy would read from a file that it is going to replace.
  if (same_file(source, target)) return PFU_FILE_BUSY;
  int status = pfu_fopen(source, PFU_READ, PFU_Binary, AREA, in);
  if (status != PFU_SUCCESS) return status;
  status = pfu_replacement_open(target, PFU_Binary, AREA, out, temp);
  if (status != PFU_SUCCESS) pfu_fclose(in);
  return status;
}

int finish_copy(PF_File_Ptr* in, PF_File_Ptr* out, const char* temp, const char* target,
                int failure) {
  // The source is closed before the target is replaced, and it is closed on failure as well.
  pfu_fclose(in);
  return pfu_replacement_close(out, temp, target, failure);
}

}  // namespace

// Opens a temporary file next to the target for the new contents. The target keeps its old bytes
// until pfu_replacement_close moves the finished file over it, so the two calls belong together
// and the name in temp must be kept in between.
int pfu_replacement_open(const char* target, int32_t kind, int32_t buffer_size, PF_File_Ptr* out,
                         char* temp) {
  temp[0] = 0;
  char full[PFU_PATH_SIZE];
  int status = pfu_full_path(target, full);
  if (status != PFU_SUCCESS) return status;
  char system_target[PFU_PATH_SIZE];
  system_name(full, system_target);
  // Beside the target, with the mode the target has (or a new file gets).
  if (!win_create_replacement_file(system_target, temp, PFU_PATH_SIZE)) {
    temp[0] = 0;
    return last_error_status();
  }
  status = pfu_fopen(temp, PFU_WRITE_TRUNCATE, kind, buffer_size, out);
  if (status != PFU_SUCCESS) {
    // No stream was opened, so the caller will not call pfu_replacement_close, and the file has to
    // go here.
    DeleteFileA(temp);
    temp[0] = 0;
  }
  return status;
}

// Ends what pfu_replacement_open began. The status passed in is the caller's result so far: a
// failure discards the temporary file and leaves the target untouched.
int pfu_replacement_close(PF_File_Ptr* stream, const char* temp, const char* target, int status) {
  const int closed = pfu_fclose(stream);
  // Closing can fail while writing out buffered bytes, so its result decides too, but an earlier
  // failure is the one reported.
  if (status == PFU_SUCCESS) status = closed;
  if (status == PFU_SUCCESS) {
    char to[PFU_PATH_SIZE];
    system_name(target, to);
    if (!MoveFileExA(temp, to, MOVEFILE_REPLACE_EXISTING)) status = last_error_status();
  }
  if (status != PFU_SUCCESS) DeleteFileA(temp);
  return status;
}

int pfu_copy_contents(const char* source, const char* target) {
  PF_File_Ptr in = nullptr, out = nullptr;
  char temp[PFU_PATH_SIZE];
  const int status = open_copy_pair(source, target, &in, &out, temp);
  if (status != PFU_SUCCESS) return status;
  char area[AREA];
  int failure = PFU_SUCCESS;
  for (;;) {
    int32_t got = 0;
    const int read = pfu_fread(in, AREA, &got, area);
    if (read != PFU_SUCCESS && read != PFU_EOF) {
      failure = read;
      break;
    }
    // Written before the end of file is considered, because the last read can deliver bytes
    // together with PFU_EOF.
    const int written = write_all(out, area, got);
    if (written != PFU_SUCCESS) {
      failure = written;
      break;
    }
    if (read == PFU_EOF) break;
  }
  return finish_copy(&in, &out, temp, target, failure);
}

// Copies the source to the target with each occurrence replaced. With "abc" wanted and reads
// ending in "xxab" and "c", the first pass writes "xx" and keeps "ab"; the second finds "abc" in
// the joined area. An empty search text makes it a plain copy.
int pfu_replace_string(const char* old_text, const char* new_text, const char* source,
                       const char* target) {
  const int32_t old_length = static_cast<int32_t>(strlen(old_text));
  const int32_t new_length = static_cast<int32_t>(strlen(new_text));
  if (old_length > REPLACE_MAX) {
    zel_report_fatal("pfu_replace_string", "%s", "string is too long");
    return PFU_TRAP;
  }
  PF_File_Ptr in = nullptr, out = nullptr;
  char temp[PFU_PATH_SIZE];
  const int status = open_copy_pair(source, target, &in, &out, temp);
  if (status != PFU_SUCCESS) return status;
  // The area starts with the tail carried from the last read: the bytes
  // that may begin an occurrence finished by the next one. The data is
  // searched as bytes, so NUL bytes are copied like any other.
  char area[AREA];
  int32_t tail = 0;
  int failure = PFU_SUCCESS;
  for (;;) {
    int32_t got = 0;
    // Reads behind the carried tail, so that tail and new bytes together never exceed 511.
    const int read = pfu_fread(in, REPLACE_MAX - tail, &got, area + tail);
    if (read != PFU_SUCCESS && read != PFU_EOF) {
      failure = read;
      break;
    }
    // The end is taken from an empty read, not from PFU_EOF, so bytes that arrive together with
    // the end are still searched.
    if (got == 0) break;
    const int32_t total = tail + got;
    int32_t at = 0;
    const char* found = nullptr;
    while (failure == PFU_SUCCESS && old_length > 0 &&
           (found = find_bytes(area + at, total - at, old_text, old_length)) != nullptr) {
      const int32_t plain = static_cast<int32_t>(found - (area + at));
      failure = write_all(out, area + at, plain);
      if (failure == PFU_SUCCESS) failure = write_all(out, new_text, new_length);
      // The search goes on behind the occurrence in the source, and the new text is never searched
      // itself. Replacing "a" by "aa" therefore comes to an end.
      at += plain + old_length;
    }
    if (failure != PFU_SUCCESS) break;
    const int32_t left = total - at;
    // At most one byte less than the search text can be the start of a split occurrence. For "abc"
    // and 10 bytes left, 8 are written and 2 kept; if only 1 is left, it is kept.
    const int32_t keep = old_length > 0 ? (left < old_length ? left : old_length - 1) : 0;
    failure = write_all(out, area + at, left - keep);
    if (failure != PFU_SUCCESS) break;
    // The kept bytes are the last ones in the area. They can overlap their new place at its front,
    // hence memmove.
    memmove(area, area + total - keep, static_cast<size_t>(keep));
    tail = keep;
  }
  // The remaining tail is shorter than the search text, so it cannot contain an occurrence and
  // goes out as it is.
  if (failure == PFU_SUCCESS) failure = write_all(out, area, tail);
  return finish_copy(&in, &out, temp, target, failure);
}

// ---- Directory searches ----

int pfu_dir_open(const char* directory, PfuDirFind** out) {
  char name[PFU_PATH_SIZE];
  system_name(directory, name);
  char pattern[PFU_PATH_SIZE + 4];
  const size_t length = strlen(name);
  // An empty name becomes the pattern "*", which searches the current directory. A name that
  // already ends in a separator does not get a second one.
  snprintf(pattern, sizeof pattern, "%s%s*", name, length > 0 && name[length - 1] != '\\' ? "\\" : "");
  auto* find = static_cast<PfuDirFind*>(getmem(sizeof(PfuDirFind)));
  find->find = FindFirstFileA(pattern, &find->data);
  // The opening call has already fetched the first entry, so pfu_dir_next must hand that one out
  // before it asks for another.
  find->first_pending = 1;
  if (find->find == INVALID_HANDLE_VALUE) {
    // A directory without a single entry (a drive's root has no "." or "..")
    // is a search that ends at once.
    const bool empty_directory = GetLastError() == ERROR_FILE_NOT_FOUND;
    const DWORD attributes = GetFileAttributesA(length > 0 ? name : ".");
    if (!empty_directory || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      rlsmem(find);
      return PFU_NOT_EXIST;
    }
    find->first_pending = 0;
  }
  *out = find;
  return PFU_SUCCESS;
}

// The caller's buffer must have room for MAX_PATH bytes. An empty directory's search has no handle
// and ends at the first call.
int pfu_dir_next(PfuDirFind* find, char* name) {
  for (;;) {
    if (find->first_pending) {
      find->first_pending = 0;
    } else if (find->find == INVALID_HANDLE_VALUE || !FindNextFileA(find->find, &find->data)) {
      return PFU_EOF;
    }
    const char* found = find->data.cFileName;
    // Recursive callers rely on these being left out; otherwise a walk or a tree removal would
    // enter the directory itself or its parent.
    if (strcmp(found, ".") == 0 || strcmp(found, "..") == 0) continue;
    snprintf(name, MAX_PATH, "%s", found);
    return PFU_SUCCESS;
  }
}

int pfu_dir_next_match(PfuDirFind* find, const char* pattern, char* name) {
  for (;;) {
    const int status = pfu_dir_next(find, name);
    if (status != PFU_SUCCESS) return status;
    if (pattern == nullptr || pattern[0] == 0 || pfu_wildcard_match(name, pattern)) return status;
  }
}

// Clears the caller's pointer, so a second close is harmless and answers PFU_NO_CHANGE. The search
// of an empty directory has no system handle to close.
int pfu_dir_close(PfuDirFind** find) {
  if (find == nullptr || *find == nullptr) return PFU_NO_CHANGE;
  if ((*find)->find != INVALID_HANDLE_VALUE) FindClose((*find)->find);
  rlsmem_and_null(find);
  return PFU_SUCCESS;
}

// On success the caller owns the array and its strings and releases both with xar_ptr_free_mem.
// The strings are bare names, without the directory. On failure the output is NULL.
int pfu_dir_list(const char* directory, const char* pattern, char*** out) {
  *out = nullptr;
  PfuDirFind* find = nullptr;
  int status = pfu_dir_open(directory, &find);
  if (status != PFU_SUCCESS) return status;
  auto** names = static_cast<char**>(xar_alloc(0, XAR_PTR_ELEM_SIZE, 10));
  char name[MAX_PATH];
  while ((status = pfu_dir_next_match(find, pattern, name)) == PFU_SUCCESS) {
    // Each name needs its own copy, as the buffer is overwritten by the next entry.
    char* copy = zel_strdup(name);
    XAR_APPEND(&names, 1, &copy);
  }
  pfu_dir_close(&find);
  // PFU_EOF is the normal end of the loop; any other status throws away the partial list.
  if (status != PFU_EOF) {
    xar_ptr_free_mem(&names);
    return status;
  }
  *out = names;
  return PFU_SUCCESS;
}

// ---- File information ----

int pfu_stat(const char* path, PfuFileInfo* info) {
  char name[PFU_PATH_SIZE];
  system_name(path, name);
  struct stat st;
  if (win_stat(name, &st) != 0) return errno_status();
  // Without a record to fill, the call is just a test for existence.
  if (info == nullptr) return PFU_SUCCESS;
  memset(info, 0, sizeof *info);
  info->is_dir = S_ISDIR(st.st_mode) ? 1 : 0;
  // The status follows links; the attributes tell a link apart.
  const DWORD attributes = GetFileAttributesA(name);
  info->is_link = attributes != INVALID_FILE_ATTRIBUTES &&
                          (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                      ? 1
                      : 0;
  info->mtime = static_cast<int32_t>(st.st_mtime);
  // Sizes that do not fit are capped: a file of 3 GiB is given as 2147483647 bytes.
  info->size = st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size);
  // The shift picks the caller's three bits of the mode: 6 for the owner, 3 for the group, and the
  // cleared 0 for others. For mode 0750 the execute bit is then set for owner and group but not
  // for others.
  if (static_cast<int>(st.st_uid) == nt_getuid_stub()) {
    info->perm_shift = 6;
  } else if (static_cast<int>(st.st_gid) == nt_getgid_stub()) {
    info->perm_shift = 3;
  }
  // Reading and writing are asked of the system, while execution below is judged by the mode bits
  // alone.
  info->can_read = win_access(name, 4) == 0 ? 1 : 0;
  info->can_write = win_access(name, 2) == 0 ? 1 : 0;
  info->can_execute = ((st.st_mode >> info->perm_shift) & 1) != 0 ? 1 : 0;
  return PFU_SUCCESS;
}

namespace {
int info_field(const char* path, int32_t PfuFileInfo::*field) {
  PfuFileInfo info;
  // A path that cannot be examined answers 0, the same as one without the property.
  return pfu_stat(path, &info) == PFU_SUCCESS && info.*field != 0 ? 1 : 0;
}
}  // namespace

int pfu_is_dir(const char* path) { return info_field(path, &PfuFileInfo::is_dir); }
int pfu_is_link(const char* path) { return info_field(path, &PfuFileInfo::is_link); }
int pfu_is_readable(const char* path) { return info_field(path, &PfuFileInfo::can_read); }
int pfu_is_writable(const char* path) { return info_field(path, &PfuFileInfo::can_write); }
int pfu_is_executable(const char* path) { return info_field(path, &PfuFileInfo::can_execute); }

int pfu_file_size(const char* path, int32_t* size) {
  PfuFileInfo info;
  const int status = pfu_stat(path, &info);
  // The caller's value is left alone on failure. The size has the cap applied by pfu_stat.
  if (status == PFU_SUCCESS) *size = info.size;
  return status;
}

int pfu_set_times(const char* path, int32_t time) {
  char name[PFU_PATH_SIZE];
  system_name(path, name);
  return win_utime(name, time, time) == 0 ? PFU_SUCCESS : errno_status();
}

// ---- Permissions ----

int pfu_get_perms(const char* path, uint32_t* value) {
  char name[PFU_PATH_SIZE];
  system_name(path, name);
  struct stat st;
  if (win_stat(name, &st) != 0) return errno_status();
  *value = static_cast<uint32_t>(st.st_mode & 07777);
  return PFU_SUCCESS;
}

int pfu_set_perms(const char* path, uint32_t value) {
  // Only the owner's write bit (read-only or not) can be set on this system.
  char name[PFU_PATH_SIZE];
  system_name(path, name);
  // A value of 0644 contains 0200 and makes the file writable; 0444 makes it read-only. The other
  // bits have no effect.
  const int mode = (value & 0200) != 0 ? (_S_IREAD | _S_IWRITE) : _S_IREAD;
  return win_chmod(name, mode) == 0 ? PFU_SUCCESS : errno_status();
}

void pfu_set_default_perms(uint32_t directories, uint32_t files) {
  s_dir_default_perms = directories;
  s_file_default_perms = files;
}

uint32_t pfu_get_dir_default_perms() { return s_dir_default_perms; }
uint32_t pfu_get_file_default_perms() { return s_file_default_perms; }

// PFU_NO_CHANGE means the access was there, PFU_SUCCESS that the mode was changed to grant it, and
// anything else is a failure. Pass the result and the saved mode to pfu_restore_access afterwards.
int pfu_need_access(const char* path, int want, uint32_t* saved) {
  PfuFileInfo info;
  int status = pfu_stat(path, &info);
  if (status != PFU_SUCCESS) return status;
  if (saved != nullptr) {
    // Saved before any change, since afterwards the old mode could no longer be read.
    status = pfu_get_perms(path, saved);
    if (status != PFU_SUCCESS) return status;
  }
  const int have = (info.can_read ? PFU_PERM_READ : 0) | (info.can_write ? PFU_PERM_WRITE : 0) |
                   (info.can_execute ? PFU_PERM_EXECUTE : 0);
  const int missing = want & ~have;
  if (missing == 0) return PFU_NO_CHANGE;
  // A shift of 6 is how pfu_stat marks the owner, and only the owner gets the mode changed.
  if (info.perm_shift != 6) return PFU_NOT_OWNER;
  // Making the file writable is all that the mode change can do, so missing read or execute access
  // cannot be supplied.
  if ((missing & ~PFU_PERM_WRITE) != 0) return PFU_ACCESS_DENIED;
  char name[PFU_PATH_SIZE];
  system_name(path, name);
  return win_chmod(name, _S_IREAD | _S_IWRITE) == 0 ? PFU_SUCCESS : errno_status();
}

// The parent's name is handed back as well, because the caller needs it for pfu_restore_access.
int pfu_parent_access(const char* path, int want, char* parent, uint32_t* saved) {
  const int status = pfu_dir_part(path, parent, nullptr);
  if (status != PFU_SUCCESS) return status;
  return pfu_need_access(parent, want, saved);
}

void pfu_restore_access(const char* path, int result, uint32_t saved) {
  // Acts only when the request really changed the mode. Callers can therefore call it on every way
  // out, provided they start their result at PFU_NO_CHANGE.
  if (result == PFU_SUCCESS) pfu_set_perms(path, saved);
}

int pfu_check_access(const char* path, int want) {
  (void)want;
  const int status = pfu_stat(path, nullptr);
  return status == PFU_SUCCESS ? PFU_NO_CHANGE : status;
}

// ---- Walks, checksums, names ----

int pfu_walk(const char* path, PfuWalkFunction function, void* user) {
  PfuFileInfo info;
  int status = pfu_stat(path, &info);
  if (status != PFU_SUCCESS) return status;
  uint32_t perms = 0;
  pfu_get_perms(path, &perms);
  // A directory is visited before its entries, and even when it turns out below that it cannot be
  // entered. The information is a local record, valid only during the call.
  function(user, path, &info, perms);
  if (!info.is_dir || info.is_link) return PFU_SUCCESS;  // links are visited, not entered
  uint32_t saved = 0;
  status = pfu_need_access(path, PFU_PERM_READ | PFU_PERM_WRITE, &saved);
  if (refused(status)) return status;
  char** names = nullptr;
  if (pfu_dir_list(path, nullptr, &names) == PFU_SUCCESS) {
    const int32_t count = XAR_COUNT(&names);
    for (int32_t i = 0; i < count; i++) {
      char entry[PFU_PATH_SIZE];
      // The result is not looked at, so one entry that fails does not keep the walk from its
      // neighbours.
      if (pfu_cat_path(path, names[i], entry)) pfu_walk(entry, function, user);
    }
    xar_ptr_free_mem(&names);
  }
  // A walk leaves every directory's mode as it found it.
  pfu_restore_access(path, status, saved);
  return PFU_SUCCESS;
}

// Starts at the beginning of the stream wherever it stood, and leaves it at the end. The value is
// written only when the whole stream could be read.
int pfu_checksum_stream(PF_File_Ptr stream, uint32_t* value) {
  int status = pfu_fseek(stream, 0, 0);
  if (status != PFU_SUCCESS) return status;
  uint32_t count = 0, sum = 0, exclusive = 0;
  for (;;) {
    char c = 0;
    status = pfu_fgetc(stream, &c);
    if (status == PFU_EOF) break;
    if (status != PFU_SUCCESS) return status;
    // Made unsigned because a plain char may be negative: 0xFF would widen to all ones and spill
    // the exclusive-or into the upper fields.
    const auto byte = static_cast<unsigned char>(c);
    count = (count + 1) & 0xFFFF;
    sum = (sum + byte) & 0xFF;
    exclusive ^= byte;
  }
  *value = count * 65536 + sum * 256 + exclusive;
  return PFU_SUCCESS;
}

int pfu_checksum_file(const char* path, uint32_t* value) {
  PF_File_Ptr stream = nullptr;
  int status = pfu_fopen(path, PFU_READ, PFU_Binary, AREA, &stream);
  if (status != PFU_SUCCESS) return status;
  status = pfu_checksum_stream(stream, value);
  const int closed = pfu_fclose(&stream);
  // The stream is closed in either case, and a read failure takes precedence over one from
  // closing.
  return status != PFU_SUCCESS ? status : closed;
}

namespace {
int name_or_fallback(BOOL found, char* buffer, int32_t size, const char* fallback) {
  if (found) return 1;
  if (size > 0) {
    // The fallback is stored whole or not at all: "UnknownUser" has 11 letters and needs 12 bytes,
    // and a smaller buffer gets an empty string. The answer is 0 in both cases, which tells the
    // caller that the name is not the real one.
    if (static_cast<int32_t>(strlen(fallback)) < size) {
      snprintf(buffer, static_cast<size_t>(size), "%s", fallback);
    } else {
      buffer[0] = 0;
    }
  }
  return 0;
}
}  // namespace

int pfu_get_computer_name(char* buffer, int32_t size) {
  DWORD length = size > 0 ? static_cast<DWORD>(size) : 0;
  // A size of 0 or less never reaches the system call, and name_or_fallback then leaves the buffer
  // untouched.
  const BOOL found = size > 0 && GetComputerNameA(buffer, &length);
  return name_or_fallback(found, buffer, size, "UnknownComputer");
}

int pfu_get_user_name(char* buffer, int32_t size) {
  DWORD length = size > 0 ? static_cast<DWORD>(size) : 0;
  const BOOL found = size > 0 && GetUserNameA(buffer, &length);
  return name_or_fallback(found, buffer, size, "UnknownUser");
}
