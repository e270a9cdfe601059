// Directories as ZelFile records: making them with their missing parents,
// temporary directories, deleting whole trees and moving them, across
// devices by a copy that leaves the source whole until it is complete.
#include "files/pfadir.h"

#include <cstring>

#include "files/pfalist.h"
#include "files/pfaopen.h"
#include "files/pfaops.h"
#include "foundation/diag.h"
#include "foundation/print.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

constexpr int32_t PFA_TRACE_LEVEL = 9998;
constexpr int MODE_WRITABLE = 0777;

void trace(const char* line) {
  if (zel_get_debug_level() == PFA_TRACE_LEVEL) zel_printf("%s", line);
}

bool is_dir_record(const ZelFile* rec) {
  return pfa_is_valid(rec) && rec->obj_type == PFA_OBJ_DIRECTORY;
}

// The local name of a directory without its trailing '\' (a drive root
// keeps it); 0 or 4.
int dir_name(const ZelFile* rec, int mask, char* out) {
  if (pfa_get_os_name_parts(rec, mask, out) != PFA_E_NO_ERROR) return PFA_E_INVALID_NAME;
  const size_t n = strlen(out);
  if (n > 1 && out[n - 1] == '\\' && out[n - 2] != ':') out[n - 1] = '\0';
  return PFA_E_NO_ERROR;
}

bool exists(const ZelFile* rec) { return pfa_access(rec, 0) == 1; }

// The name of the entry that a failed read of `dir` just passed over.
const char* passed_entry_name(const ZelFile* dir) {
  const auto* list = static_cast<const DirNameList*>(dir->stream);
  if (list == nullptr || list->names == nullptr || list->position <= 0) return "?";
  const char* name = list->names[list->position - 1];
  return name != nullptr ? name : "?";
}

// The entry records of an open directory, one at a time, classified: true
// with the next entry; false at the end (*status 0) or at an entry that
// cannot be read into a record (*status its failure), which ends the walk
// as a failure that names the entry, never as the end of the directory.
bool next_entry(ZelFile* dir, ZelFile* entry, int* status) {
  pfa_init_zel_file(entry);
  const int read = pfa_read_dir(dir, entry);
  if (read == PFA_E_QUIT) {
    *status = PFA_E_NO_ERROR;
    return false;
  }
  if (read != PFA_E_NO_ERROR) {
    char name[ZEL_PATH_SIZE] = "";
    dir_name(dir, PFA_PARTS_LOCAL, name);
    zel_fprintf(stderr, "Cannot handle the entry \"%s\" of %s: its full name does not fit a file record.\n",
                passed_entry_name(dir), name);
    *status = read;
    return false;
  }
  pfa_classify_object(entry);
  *status = PFA_E_NO_ERROR;
  return true;
}

// A symbolic link: removed as a link, never entered, and its target's mode
// is never touched, so a link out of a tree cannot empty what it points to.
bool is_link(const ZelFile* rec) {
  char name[ZEL_PATH_SIZE];
  if (dir_name(rec, PFA_PARTS_LOCAL, name) != PFA_E_NO_ERROR) return false;
  const DWORD attributes = GetFileAttributesA(name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

int remove_link(const ZelFile* rec) {
  char name[ZEL_PATH_SIZE];
  if (dir_name(rec, PFA_PARTS_LOCAL, name) != PFA_E_NO_ERROR) return PFA_E_INVALID_NAME;
  const BOOL removed = rec->obj_type == PFA_OBJ_DIRECTORY ? RemoveDirectoryA(name) : DeleteFileA(name);
  return removed ? PFA_E_NO_ERROR : PFA_E_ERROR;
}

// Makes rec writable for a moment; the old mode to *saved. false when the
// mode cannot be had or changed.
bool make_writable(const ZelFile* rec, int* saved) {
  if (pfa_get_mode(rec, saved) != PFA_E_NO_ERROR) return false;
  return pfa_chmod(rec, MODE_WRITABLE) == PFA_E_NO_ERROR;
}

int copy_tree(const ZelFile* src, ZelFile* target);

// Copies one entry of a directory being copied into `target`.
int copy_entry(ZelFile* entry, const ZelFile* target) {
  if (entry->obj_type == PFA_OBJ_DIRECTORY) {
    char name[ZEL_PATH_SIZE];
    if (pfa_get_os_name_parts(entry, PFA_PART_NAME | PFA_PART_EXT, name) != PFA_E_NO_ERROR) {
      return PFA_E_INVALID_NAME;
    }
    ZelFile sub;
    pfa_init_zel_file(&sub);
    const int status = pfa_append_subdir(target, name, &sub);
    if (status != PFA_E_NO_ERROR) return status;
    return copy_tree(entry, &sub);
  }
  ZelFile to;
  pfa_init_zel_file(&to);
  pfa_copy_zel_file(target, &to);
  // The copy takes the entry's name, extension and version in the target.
  return pfa_copy_file(entry, 0, &to, 0);
}

// Makes `target` and copies the tree of `src` into it; files keep their
// modes (the copy carries them) and directories get theirs at the end.
int copy_tree(const ZelFile* src, ZelFile* target) {
  int mode = 0;
  if (pfa_get_mode(src, &mode) != PFA_E_NO_ERROR) return PFA_E_NO_ACCESS;
  ZelFile walk;
  pfa_init_zel_file(&walk);
  pfa_copy_zel_file(src, &walk);
  int status = pfa_open_dir(&walk);
  if (status != PFA_E_NO_ERROR) return status;
  status = pfa_make_dir(target);
  ZelFile entry;
  while (status == PFA_E_NO_ERROR && next_entry(&walk, &entry, &status)) {
    status = copy_entry(&entry, target);
  }
  pfa_close(&walk);
  if (status == PFA_E_NO_ERROR && pfa_chmod(target, mode) != PFA_E_NO_ERROR) {
    status = PFA_E_ERROR;
  }
  return status;
}

// The target of a move: dst itself when it does not exist, else dst with
// src's last component; its parent to `parent`.
int move_target(const ZelFile* src, const ZelFile* dst, ZelFile* target, ZelFile* parent) {
  pfa_copy_zel_file(dst, target);
  if (!exists(dst)) return pfa_get_parent_dir(dst, parent);
  pfa_copy_zel_file(dst, parent);
  char last[ZEL_PATH_SIZE];
  if (pfa_get_os_name_parts(src, PFA_PART_NAME | PFA_PART_EXT, last) != PFA_E_NO_ERROR) {
    return PFA_E_INVALID_NAME;
  }
  return pfa_append_subdir(dst, last, target);
}

// A move across devices: the tree is copied, and the source deleted only
// when the copy is complete; a failed copy is deleted and the source stays.
int move_across_devices(ZelFile* src, ZelFile* target) {
  if (pfa_dir_deletable(src, 1) != 1) return PFA_E_NO_ACCESS;
  int mode = 0;
  if (pfa_get_mode(src, &mode) != PFA_E_NO_ERROR) return PFA_E_NO_ACCESS;
  int status = copy_tree(src, target);
  if (status != PFA_E_NO_ERROR) {
    if (exists(target)) pfa_delete_dir(target, 1, 1);
    return status;
  }
  pfa_chmod(src, MODE_WRITABLE);
  ZelFile doomed;
  pfa_init_zel_file(&doomed);
  pfa_copy_zel_file(src, &doomed);
  status = pfa_delete_dir(&doomed, 1, 1);
  if (status != PFA_E_NO_ERROR) pfa_chmod(src, mode);
  return status;
}

}  // namespace

int pfa_make_dir(ZelFile* rec) {
  trace("pfa_make_dir: Creating a new directory on disk.\n");
  if (!pfa_is_valid(rec)) return PFA_E_NOT_VALID;
  if (rec->obj_type != PFA_OBJ_DIRECTORY) return PFA_E_INVALID_INPUT;
  int status;
  if (rec->path[0] != '/') {
    const ZelFile* current = pfa_get_current_dir();
    if (current == nullptr) return PFA_E_NO_SPACE;
    status = pfa_prepend_path(current, rec);
    if (status != PFA_E_NO_ERROR) return status;
  }
  char name[ZEL_PATH_SIZE];
  if (dir_name(rec, PFA_PARTS_LOCAL, name) != PFA_E_NO_ERROR) return PFA_E_INVALID_NAME;
  if (GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES) return PFA_E_EXIST;
  ZelFile parent;
  pfa_init_zel_file(&parent);
  status = pfa_get_parent_dir(rec, &parent);
  if (status != PFA_E_NO_ERROR) return status;
  if (!exists(&parent)) {
    status = pfa_make_dir(&parent);
    if (status != PFA_E_NO_ERROR) return status;
  }
  if (pfa_access(&parent, 2) != 1) return PFA_E_NO_ACCESS;
  SECURITY_ATTRIBUTES security = {sizeof(SECURITY_ATTRIBUTES), nullptr, 1};
  if (!CreateDirectoryA(name, &security)) return PFA_E_ERROR;
  SetFileAttributesA(name, FILE_ATTRIBUTE_NORMAL);
  return PFA_E_NO_ERROR;
}

int pfa_make_temp_dir(ZelFile* rec) {
  trace("pfa_make_temp_dir: Creating a temp directory on disk.\n");
  // The name service makes the directory itself, under the name it hands
  // out, so there is nothing left to create here.
  return pfa_make_temp_name(rec, PFA_OBJ_DIRECTORY);
}

int pfa_delete_dir(ZelFile* rec, int recursive, int force) {
  trace("pfa_delete_dir: Remove this directory.\n");
  if (!is_dir_record(rec)) return PFA_E_NOT_VALID;
  if (rec->open) return PFA_E_NOT_ALLOWED;
  if (force && pfa_chmod(rec, MODE_WRITABLE) != PFA_E_NO_ERROR) return PFA_E_NO_ACCESS;
  if (pfa_access(rec, 2) != 1) return PFA_E_NO_ACCESS;
  if (!recursive) {
    char name[ZEL_PATH_SIZE];
    if (dir_name(rec, PFA_PARTS_LOCAL, name) != PFA_E_NO_ERROR) return PFA_E_INVALID_NAME;
    return RemoveDirectoryA(name) ? PFA_E_NO_ERROR : PFA_E_ERROR;
  }
  if (pfa_dir_deletable(rec, force) != 1) return PFA_E_NO_ACCESS;
  return pfa_remove_tree(rec);
}

int pfa_dir_deletable(ZelFile* dir, int force) {
  if (pfa_open_dir(dir) != PFA_E_NO_ERROR) return 0;
  int answer = 1;
  int status = PFA_E_NO_ERROR;
  ZelFile entry;
  while (answer == 1 && next_entry(dir, &entry, &status)) {
    if (is_link(&entry)) continue;  // the link itself can always go
    int saved = 0;
    bool changed = false;
    if (pfa_access(&entry, 2) != 1) {
      if (!force || !make_writable(&entry, &saved)) {
        answer = 0;
        break;
      }
      changed = true;
    }
    if (entry.obj_type == PFA_OBJ_DIRECTORY) answer = pfa_dir_deletable(&entry, force);
    if (changed) pfa_chmod(&entry, saved);
  }
  pfa_close(dir);
  if (status != PFA_E_NO_ERROR) answer = 0;  // an entry that no walk can handle
  return answer;
}

int pfa_remove_tree(ZelFile* dir) {
  int status = pfa_open_dir(dir);
  if (status != PFA_E_NO_ERROR) return status;
  ZelFile entry;
  int walk = PFA_E_NO_ERROR;
  while (next_entry(dir, &entry, &walk)) {
    if (is_link(&entry)) {
      status = remove_link(&entry);
      continue;
    }
    if (pfa_access(&entry, 2) != 1) pfa_chmod(&entry, MODE_WRITABLE);
    if (entry.obj_type == PFA_OBJ_DIRECTORY) {
      status = pfa_remove_tree(&entry);
    } else {
      status = pfa_delete_file(&entry, 0);
    }
  }
  pfa_close(dir);
  if (walk != PFA_E_NO_ERROR) return walk;
  if (status != PFA_E_NO_ERROR) return status;
  char name[ZEL_PATH_SIZE];
  if (dir_name(dir, PFA_PARTS_LOCAL, name) != PFA_E_NO_ERROR) return PFA_E_INVALID_NAME;
  return RemoveDirectoryA(name) ? PFA_E_NO_ERROR : PFA_E_ERROR;
}

int pfa_move_dir(ZelFile* src, ZelFile* dst) {
  trace("pfa_move_dir: Move this directory to a new name or place.\n");
  if (!is_dir_record(src) || !is_dir_record(dst)) return PFA_E_NOT_VALID;
  if (!exists(src)) return PFA_E_NOT_FOUND;
  ZelFile target;
  ZelFile parent;
  pfa_init_zel_file(&target);
  pfa_init_zel_file(&parent);
  int status = move_target(src, dst, &target, &parent);
  if (status != PFA_E_NO_ERROR) return status;
  if (exists(&target)) return PFA_E_EXIST;
  if (pfa_access(&parent, 2) != 1) return PFA_E_NO_ACCESS;
  if (pfa_is_local_host(src) != 1 || pfa_is_local_host(&target) != 1) return PFA_E_NO_ACCESS;

  char from[ZEL_PATH_SIZE];
  char to[ZEL_PATH_SIZE];
  const int mask = PFA_PART_DEVICE | PFA_PART_PATH;
  if (dir_name(src, mask, from) != PFA_E_NO_ERROR || dir_name(&target, mask, to) != PFA_E_NO_ERROR) {
    return PFA_E_INVALID_NAME;
  }
  if (!MoveFileExA(from, to, 0)) {
    if (GetLastError() != ERROR_NOT_SAME_DEVICE) return PFA_E_ERROR;
    status = move_across_devices(src, &target);
    if (status != PFA_E_NO_ERROR) return status;
  }
  // dst names the moved directory and takes over src's open state.
  ZelFile moved = target;
  moved.open = src->open;
  moved.fid = src->fid;
  moved.stream = src->stream;
  *dst = moved;
  src->open = 0;
  src->fid = -1;
  src->stream = nullptr;
  return PFA_E_NO_ERROR;
}
