// Whole-file operations on ZelFile records: access tests and Unix-style
// modes over the attributes, size and times, copy, move, rename and delete
// with numbered versions, safe temporary names, owners and groups, free space,
// hidden files, and the copies of uncompressed and descriptor-opened files.
#include "files/pfaops.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "files/fnames.h"
#include "files/pfadir.h"
#include "files/pfalist.h"
#include "files/pfaopen.h"
#include "files/widefile.h"
#include "files/zformat.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/print.h"
#include "foundation/strutil.h"
#include "foundation/xarray.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

constexpr int32_t PFA_TRACE_LEVEL = 9998;
constexpr int COPY_BLOCK = 8192;
constexpr int VERSION_GROWTH = 5;
// Tries at a fresh directory name before giving up.
constexpr int TEMP_DIR_TRIES = 100;
constexpr int TEMP_DIR_CHARS = 6;
constexpr const char* TEMP_PREFIX = "zel";

void trace(const char* line) {
  if (zel_get_debug_level() == PFA_TRACE_LEVEL) zel_printf("%s", line);
}

void debug_line(const char* format, DWORD error) {
  if (zel_get_debug_level() != 0) zel_printf(format, static_cast<int>(error));
}

bool is_file_record(const ZelFile* rec) {
  return pfa_is_valid(rec) && rec->obj_type != PFA_OBJ_DIRECTORY;
}

// Drops a trailing '\' unless it follows a ':' (C:\ stays the root).
void drop_trailing_separator(char* name) {
  const size_t n = strlen(name);
  if (n > 1 && name[n - 1] == '\\' && name[n - 2] != ':') name[n - 1] = '\0';
}

// The local name (no host) with a trailing separator dropped; 0 or 11.
int local_name(const ZelFile* rec, char* out) {
  if (pfa_get_os_name_parts(rec, PFA_PARTS_LOCAL, out) != PFA_E_NO_ERROR) return PFA_E_NOT_VALID;
  drop_trailing_separator(out);
  return PFA_E_NO_ERROR;
}

DWORD attributes_of(const ZelFile* rec) {
  char name[ZEL_PATH_SIZE];
  if (local_name(rec, name) != PFA_E_NO_ERROR) return INVALID_FILE_ATTRIBUTES;
  return GetFileAttributesA(name);
}

bool exists_name(const char* name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

bool executable_ext(const ZelFile* rec) {
  return zel_stricmp(rec->extension, "BAT") == 0 || zel_stricmp(rec->extension, "COM") == 0 ||
         zel_stricmp(rec->extension, "EXE") == 0;
}

// Object types whose versions count whatever the case of the name.
bool versions_ignore_case(int obj_type) {
  return obj_type == PFA_OBJ_NONE || (obj_type >= 134 && obj_type <= 137);
}

// The version a directory entry carries behind `base`: 0 for the plain name,
// the number behind ".", else -1.
int version_behind(const char* rest) {
  if (rest[0] == '\0') return 0;
  if (rest[0] == '.' && pfa_is_version_text(rest + 1)) return atoi(rest + 1);
  return -1;
}

struct VersionMax {
  int exact = -1;
  int nocase = -1;
};

void keep_max(const char*, int exact, int nocase, void* data) {
  auto* max = static_cast<VersionMax*>(data);
  if (exact > max->exact) max->exact = exact;
  if (nocase > max->nocase) max->nocase = nocase;
}

struct VersionLists {
  int32_t* exact;
  int32_t* nocase;
};

void collect_versions(const char*, int exact, int nocase, void* data) {
  auto* lists = static_cast<VersionLists*>(data);
  if (exact >= 0) {
    const int32_t v = exact;
    XAR_APPEND(&lists->exact, 1, &v);
  }
  if (nocase >= 0) {
    const int32_t v = nocase;
    XAR_APPEND(&lists->nocase, 1, &v);
  }
}

// Opens the directory that holds rec and walks its versions; 0 or 7.
int walk_versions_of(const ZelFile* rec, PfaVersionCallback callback, void* data) {
  char base[ZEL_PATH_SIZE];
  if (pfa_get_os_name_parts(rec, PFA_PART_NAME | PFA_PART_EXT, base) != PFA_E_NO_ERROR) {
    return PFA_E_NO_ACCESS;
  }
  ZelFile* dir = pfa_get_dir_of_file(rec);
  if (dir == nullptr) return PFA_E_NO_ACCESS;
  int status = PFA_E_NO_ACCESS;
  if (pfa_open_dir(dir) == PFA_E_NO_ERROR) {
    pfa_version_walk(dir, base, callback, data);
    pfa_close(dir);
    status = PFA_E_NO_ERROR;
  }
  pfa_free_zel_file(&dir);
  return status;
}

// dst, a directory, becomes the file of src's name and extension in it.
int take_file_name(ZelFile* dst, const ZelFile* src) {
  char name[ZEL_PATH_SIZE];
  if (pfa_get_name(src, name) != PFA_E_NO_ERROR) return PFA_E_NOT_VALID;
  int status = pfa_set_name(dst, name);
  if (status != PFA_E_NO_ERROR) return status;
  snprintf(dst->extension, sizeof dst->extension, "%s", src->extension);
  dst->obj_type = src->obj_type;
  dst->version = src->version;
  return PFA_E_NO_ERROR;
}

// Hands an open record's state to another and marks the first closed.
void hand_over_open_state(ZelFile* from, ZelFile* to) {
  to->open = from->open;
  to->fid = from->fid;
  to->stream = from->stream;
  from->open = 0;
  from->fid = -1;
  from->stream = nullptr;
}

// Renames, replacing an existing target in one step.
bool rename_replacing(const char* from, const char* to) {
  if (MoveFileExA(from, to, 0)) return true;
  if (GetLastError() == ERROR_NOT_SAME_DEVICE || !exists_name(to)) return false;
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

// Characters of fresh directory names.
void random_chars(char* out, int count) {
  static const char chars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static std::random_device device;
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof chars) - 2);
  for (int i = 0; i < count; i++) out[i] = chars[pick(device)];
  out[count] = '\0';
}

// Makes a new directory of a fresh name in `dir` (Windows form with its
// trailing '\'). The directory is made under the name handed out, so nobody
// can take the name between its choice and its use.
bool make_unique_dir(const char* dir, char* out, size_t size) {
  for (int i = 0; i < TEMP_DIR_TRIES; i++) {
    char chars[TEMP_DIR_CHARS + 1];
    random_chars(chars, TEMP_DIR_CHARS);
    const int n = snprintf(out, size, "%s%s%s", dir, TEMP_PREFIX, chars);
    if (n < 0 || static_cast<size_t>(n) + 2 > size) return false;
    if (CreateDirectoryA(out, nullptr)) {
      out[n] = '\\';
      out[n + 1] = '\0';
      return true;
    }
    if (!exists_name(out)) return false;  // refused for another reason than the name
  }
  return false;
}

// The directory for a temporary name: rec's own directory when it is
// classified, local, and writable; else "" (the temporary directory).
void temp_dir_of(const ZelFile* rec, char* out) {
  out[0] = '\0';
  if (rec->obj_type == PFA_OBJ_UNCLASSIFIED || pfa_is_local_host(rec) != 1) return;
  ZelFile* dir = pfa_get_dir_of_file(rec);
  if (dir == nullptr) return;
  char name[ZEL_PATH_SIZE];
  if (pfa_get_os_name_parts(dir, PFA_PARTS_LOCAL, name) == PFA_E_NO_ERROR &&
      pfa_access(dir, 2) == 1) {
    snprintf(out, ZEL_PATH_SIZE, "%s", name);
  }
  pfa_free_zel_file(&dir);
}

bool same_wide(const ZelWchar* a, const ZelWchar* b) {
  while (*a != 0 && *a == *b) {
    a++;
    b++;
  }
  return *a == *b;
}

// Wide text to multibyte into a buffer of ZEL_PATH_SIZE bytes; false when
// it would not fit.
bool narrow_name(const ZelWchar* wide, char* out) {
  size_t n = 0;
  while (wide[n] != 0) n++;
  if (n >= static_cast<size_t>(ZEL_PATH_SIZE)) return false;
  char buffer[ZEL_PATH_SIZE * 4 + 1];
  wstostr(buffer, wide);
  if (strlen(buffer) >= static_cast<size_t>(ZEL_PATH_SIZE)) return false;
  memcpy(out, buffer, strlen(buffer) + 1);
  return true;
}

}  // namespace

// --- Access, modes, size and times ---

int pfa_access(const ZelFile* rec, int mode) {
  if (!pfa_is_valid(rec)) return 0;
  const DWORD attributes = attributes_of(rec);
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  switch (mode) {
    case 0:
      return 1;
    case 1:
      return executable_ext(rec) ? 1 : 0;
    case 2:
      return (attributes & FILE_ATTRIBUTE_READONLY) == 0 ? 1 : 0;
    default:
      return 1;
  }
}

int pfa_get_mode(const ZelFile* rec, int* mode) {
  if (!pfa_is_valid(rec) || mode == nullptr) return PFA_E_NOT_VALID;
  const DWORD attributes = attributes_of(rec);
  if (attributes == INVALID_FILE_ATTRIBUTES) return PFA_E_NO_ACCESS;
  const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const bool read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  const bool regular = (attributes & FILE_ATTRIBUTE_NORMAL) != 0 ||
                       ((attributes & FILE_ATTRIBUTE_ARCHIVE) != 0 && !directory) ||
                       attributes == FILE_ATTRIBUTE_READONLY;
  int bits = 0444;
  if (directory) bits |= 0x4000;
  if (regular) bits |= 0x8000;
  if (!read_only) bits |= 0222;
  if (!read_only && executable_ext(rec)) bits |= 0111;
  *mode = bits;
  return PFA_E_NO_ERROR;
}

int pfa_chmod(const ZelFile* rec, int mode) {
  if (!pfa_is_valid(rec)) return PFA_E_NOT_VALID;
  char name[ZEL_PATH_SIZE];
  if (local_name(rec, name) != PFA_E_NO_ERROR) return PFA_E_NOT_VALID;
  // Writable means owner-writable only: the attribute call never opens a
  // file to the group or the world.
  const DWORD attributes = (mode & 0222) != 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  return SetFileAttributesA(name, attributes) ? PFA_E_NO_ERROR : PFA_E_ERROR;
}

int pfa_get_file_size(const ZelFile* rec, int64_t* size) {
  if (!pfa_is_valid(rec)) return PFA_E_NOT_VALID;
  if (size == nullptr) return PFA_E_NOT_VALID;
  char name[ZEL_PATH_SIZE];
  if (local_name(rec, name) != PFA_E_NO_ERROR) return PFA_E_NOT_VALID;
  struct stat info;
  if (win_stat(name, &info) != 0) return PFA_E_NO_ACCESS;
  *size = static_cast<int64_t>(info.st_size);
  return PFA_E_NO_ERROR;
}

int pfa_get_times(const ZelFile* rec, PTime* access, PTime* modification, PTime* change) {
  if (!pfa_is_valid(rec)) return PFA_E_NOT_VALID;
  char name[ZEL_PATH_SIZE];
  if (local_name(rec, name) != PFA_E_NO_ERROR) return PFA_E_NOT_VALID;
  struct stat info;
  if (win_stat(name, &info) != 0) return PFA_E_ERROR;
  if (access != nullptr) ptime_from_seconds(access, static_cast<int64_t>(info.st_atime));
  if (modification != nullptr) {
    ptime_from_seconds(modification, static_cast<int64_t>(info.st_mtime));
  }
  if (change != nullptr) ptime_from_seconds(change, static_cast<int64_t>(info.st_ctime));
  return PFA_E_NO_ERROR;
}

// --- Copy, move, rename, delete ---

int pfa_copy_file(ZelFile* src, int svmode, ZelFile* dst, int dvmode) {
  if (!is_file_record(src) || !pfa_is_valid(dst)) return PFA_E_NOT_VALID;
  if (svmode < 0 || svmode > 1 || dvmode < 0 || dvmode > 2) return PFA_E_NOT_VALID;
  if (src->open) {
    dbg_err_msg("pfa_copy_file", "Cannot copy from an opened file\n");
    return PFA_E_NOT_ALLOWED;
  }
  if (dst->open) {
    dbg_err_msg("pfa_copy_file", "Cannot copy to an opened file\n");
    return PFA_E_NOT_ALLOWED;
  }
  int version = 0;
  int status;
  if (svmode == 1) {
    status = pfa_find_version(src, 1, &version);
    if (status != PFA_E_NO_ERROR) return status;
    src->version = static_cast<int16_t>(version);
  }
  char from[ZEL_PATH_SIZE];
  if (pfa_get_os_name(src, from) != PFA_E_NO_ERROR) return PFA_E_NOT_VALID;
  const bool src_local = pfa_is_local_host(src) == 1;
  // A missing source answers 2 before anything else is looked at. Without
  // version searches nothing between here and the copy touches the disk, so
  // the test is left to the failure paths: the copy itself opens the source.
  const bool deferred = dvmode == 0;
  if (src_local && !deferred && !exists_name(from)) return PFA_E_NOT_FOUND;
  auto failed = [&](int code) {
    return deferred && src_local && !exists_name(from) ? PFA_E_NOT_FOUND : code;
  };

  const bool dst_local = pfa_is_local_host(dst) == 1;
  const bool dst_dir = dst->obj_type == PFA_OBJ_DIRECTORY;
  if (dvmode != 0 && !dst_dir) {
    if (!dst_local) return PFA_E_NOT_ALLOWED;
    status = pfa_find_version(dst, dvmode, &version);
    if (status != PFA_E_NO_ERROR) return status;
    dst->version = static_cast<int16_t>(version);
  }
  // Into a local directory without version searches, the copy itself
  // tests that the directory is writable, where the lookup of the new name
  // has already examined it; the exact test below settles a failure.
  const bool dir_tested_by_copy = dst_dir && dst_local && deferred;
  ZelFile dir_record = *dst;
  auto not_writable = [&] { return pfa_access(&dir_record, 2) != 1; };
  if (dst_dir) {
    if (!dst_local && dvmode != 0) return PFA_E_NOT_ALLOWED;
    if (dst_local && !dir_tested_by_copy && not_writable()) return failed(PFA_E_NO_ACCESS);
    status = take_file_name(dst, src);
    if (status != PFA_E_NO_ERROR) {
      return failed(dir_tested_by_copy && not_writable() ? PFA_E_NO_ACCESS : status);
    }
    if (dvmode != 0) {
      status = pfa_find_version(dst, dvmode, &version);
      if (status != PFA_E_NO_ERROR) return status;
      dst->version = static_cast<int16_t>(version);
    }
  }
  char to[ZEL_PATH_SIZE];
  if (pfa_get_os_name(dst, to) != PFA_E_NO_ERROR) {
    return failed(dir_tested_by_copy && not_writable() ? PFA_E_NO_ACCESS : PFA_E_NOT_VALID);
  }
  // The copy goes to a temporary file beside the target and is renamed into
  // place: a failed copy leaves nothing under the target name. A read-only
  // target is refused by the copy itself and told apart afterwards, which
  // spares a lookup of the (usually new) target name.
  const BOOL copied =
      dir_tested_by_copy ? win_copy_file_to_writable_dir(from, to, 0) : CopyFileA(from, to, 0);
  if (copied) return PFA_E_NO_ERROR;
  if (failed(PFA_E_ERROR) == PFA_E_NOT_FOUND) return PFA_E_NOT_FOUND;
  if (dir_tested_by_copy && not_writable()) return PFA_E_NO_ACCESS;
  const DWORD target = GetFileAttributesA(to);
  if (target != INVALID_FILE_ATTRIBUTES && (target & FILE_ATTRIBUTE_READONLY) != 0) {
    return PFA_E_EXIST;
  }
  return PFA_E_ERROR;
}

int pfa_move_file(ZelFile* src, ZelFile* dst) {
  if (!is_file_record(src) || !pfa_is_valid(dst)) return PFA_E_NOT_VALID;
  char from[ZEL_PATH_SIZE];
  char to[ZEL_PATH_SIZE];
  if (pfa_get_os_name(src, from) != PFA_E_NO_ERROR) return PFA_E_NOT_VALID;
  if (!exists_name(from)) return PFA_E_NOT_FOUND;
  if (pfa_get_os_name(dst, to) != PFA_E_NO_ERROR) return PFA_E_NOT_VALID;
  if (rename_replacing(from, to)) {
    // Only an open source has a state to hand over; a closed one leaves
    // dst's own state (an open dst keeps its stream).
    if (src->open) hand_over_open_state(src, dst);
    return PFA_E_NO_ERROR;
  }
  // Another device (or a rename refused): copy, and delete the source only
  // when the copy is complete.
  int status = pfa_copy_file(src, 0, dst, 0);
  if (status != PFA_E_NO_ERROR) return status;
  // A rename would have moved a read-only file as well; the copy keeps the
  // mode, and the source is made writable only to be deleted.
  int mode = 0;
  const bool read_only = pfa_access(src, 2) != 1 && pfa_get_mode(src, &mode) == PFA_E_NO_ERROR;
  if (read_only) pfa_chmod(src, 0777);
  status = pfa_delete_file(src, 0);
  if (status != PFA_E_NO_ERROR && read_only) pfa_chmod(src, mode);
  return status;
}

int pfa_rename_file(ZelFile* rec, const char* name, int mode) {
  if (!is_file_record(rec)) return PFA_E_NOT_VALID;
  if (name == nullptr) return PFA_E_INVALID_INPUT;
  if (mode < 0 || mode > 3) return PFA_E_INVALID_INPUT;
  if (strlen(name) >= static_cast<size_t>(ZEL_NAME_SIZE)) return PFA_E_INVALID_INPUT;
  ZelWchar wide[ZEL_NAME_SIZE + 1];
  strtows(wide, name);
  if (name[0] == '\0' || zel_wname_has_bad_char(wide)) return PFA_E_INVALID_NAME;

  const int16_t recorded = rec->version;
  int version = recorded;
  int status;
  if (mode == 1) {
    status = pfa_find_version(rec, 1, &version);
    if (status != PFA_E_NO_ERROR) return status;
  }
  if (mode == 3) {
    int32_t* versions = nullptr;
    const int count = pfa_get_versions(rec, &versions);
    if (count < 0) return PFA_E_NO_ACCESS;
    ZelFile renamed = *rec;
    snprintf(renamed.name, sizeof renamed.name, "%s", name);
    status = PFA_E_NO_ERROR;
    for (int i = 0; i < count; i++) {
      rec->version = static_cast<int16_t>(versions[i]);
      renamed.version = rec->version;
      char from[ZEL_PATH_SIZE];
      char to[ZEL_PATH_SIZE];
      if (pfa_get_os_name(rec, from) != PFA_E_NO_ERROR ||
          pfa_get_os_name(&renamed, to) != PFA_E_NO_ERROR) {
        status = PFA_E_INVALID_NAME;
        continue;
      }
      status = rename_replacing(from, to) ? PFA_E_NO_ERROR : PFA_E_ERROR;
    }
    if (versions != nullptr) XAR_FREE(&versions);
    snprintf(rec->name, sizeof rec->name, "%s", name);
    rec->version = recorded;
    return status;
  }

  rec->version = static_cast<int16_t>(version);
  char from[ZEL_PATH_SIZE];
  if (pfa_get_os_name(rec, from) != PFA_E_NO_ERROR) {
    rec->version = recorded;
    return PFA_E_INVALID_NAME;
  }
  char old_name[ZEL_NAME_SIZE];
  memcpy(old_name, rec->name, sizeof old_name);
  snprintf(rec->name, sizeof rec->name, "%s", name);
  if (mode == 2) {
    status = pfa_find_version(rec, 2, &version);
    if (status == PFA_E_NO_ERROR) rec->version = static_cast<int16_t>(version);
  } else {
    status = PFA_E_NO_ERROR;
  }
  char to[ZEL_PATH_SIZE];
  if (status == PFA_E_NO_ERROR && pfa_get_os_name(rec, to) != PFA_E_NO_ERROR) {
    status = PFA_E_INVALID_NAME;
  }
  if (status != PFA_E_NO_ERROR) {
    // Nothing was renamed: the record keeps its old name.
    memcpy(rec->name, old_name, sizeof old_name);
    rec->version = recorded;
    return status;
  }
  return rename_replacing(from, to) ? PFA_E_NO_ERROR : PFA_E_ERROR;
}

int pfa_delete_file(ZelFile* rec, int mode) {
  if (!is_file_record(rec)) return PFA_E_NOT_VALID;
  if (rec->open || pfa_is_local_host(rec) != 1) return PFA_E_NOT_ALLOWED;
  if (mode != 0 && mode != 1 && mode != 3) return PFA_E_INVALID_INPUT;
  const int16_t recorded = rec->version;
  char name[ZEL_PATH_SIZE];
  int status = PFA_E_NO_ERROR;
  if (mode == 0 || mode == 1) {
    if (mode == 1) {
      int version = 0;
      status = pfa_find_version(rec, 1, &version);
      if (status != PFA_E_NO_ERROR) return status;
      rec->version = static_cast<int16_t>(version);
    }
    if (pfa_get_os_name_parts(rec, PFA_PARTS_LOCAL, name) != PFA_E_NO_ERROR) {
      status = PFA_E_INVALID_NAME;
    } else {
      status = DeleteFileA(name) ? PFA_E_NO_ERROR : PFA_E_ERROR;
    }
    rec->version = recorded;
    return status;
  }
  int32_t* versions = nullptr;
  const int count = pfa_get_versions(rec, &versions);
  if (count < 0) return PFA_E_NO_ACCESS;
  for (int i = 0; i < count && status == PFA_E_NO_ERROR; i++) {
    rec->version = static_cast<int16_t>(versions[i]);
    if (pfa_get_os_name_parts(rec, PFA_PARTS_LOCAL, name) != PFA_E_NO_ERROR) {
      status = PFA_E_INVALID_NAME;
    } else if (!DeleteFileA(name)) {
      status = PFA_E_ERROR;
    }
  }
  if (versions != nullptr) XAR_FREE(&versions);
  rec->version = recorded;
  return status;
}

// --- Temporary names ---

int pfa_make_temp_name(ZelFile* rec, int type) {
  if (!pfa_is_valid(rec)) return PFA_E_NOT_VALID;
  char dir[ZEL_PATH_SIZE];
  temp_dir_of(rec, dir);
  char made[ZEL_PATH_SIZE];
  if (type == PFA_OBJ_DIRECTORY) {
    if (dir[0] == '\0') {
      const DWORD n = GetTempPathA(sizeof dir, dir);
      if (n == 0 || n >= sizeof dir) return PFA_E_ERROR;
      CreateDirectoryA(dir, nullptr);  // the default temporary directory may be missing
    }
    if (!make_unique_dir(dir, made, sizeof made)) return PFA_E_ERROR;
  } else {
    // The file is made under its final name (type and all), so that the
    // record names the very file that was reserved.
    char suffix[ZEL_EXT_SIZE + 2] = "";
    const char* ext = type >= 0 ? zel_obj_type_to_ext(type) : nullptr;
    if (ext != nullptr && ext[0] != '\0') snprintf(suffix, sizeof suffix, ".%s", ext);
    for (char* c = suffix; *c != '\0'; c++) *c = static_cast<char>(zel_tolower(*c));
    if (!win_create_temp_file(dir[0] != '\0' ? dir : nullptr, TEMP_PREFIX, suffix, made,
                              sizeof made)) {
      return PFA_E_ERROR;
    }
  }
  int status = pfa_set_full_name(rec, made);
  if (status == PFA_E_NO_ERROR) status = pfa_set_obj_type(rec, type);
  if (status != PFA_E_NO_ERROR) {
    // Nothing is left behind under a name the caller never got.
    if (type == PFA_OBJ_DIRECTORY) {
      RemoveDirectoryA(made);
    } else {
      DeleteFileA(made);
    }
  }
  return status;
}

// --- Versions ---

int pfa_find_version(const ZelFile* rec, int mode, int* version) {
  if (!pfa_is_valid(rec)) return PFA_E_NOT_VALID;
  if (version == nullptr || mode < 0 || mode > 2) return PFA_E_INVALID_INPUT;
  if (mode == 0) {
    *version = rec->version;
    return PFA_E_NO_ERROR;
  }
  VersionMax max;
  const int status = walk_versions_of(rec, keep_max, &max);
  if (status != PFA_E_NO_ERROR) return status;
  int highest = max.exact;
  if (max.nocase > highest && versions_ignore_case(rec->obj_type)) highest = max.nocase;
  if (highest < 0) {
    if (mode == 1) return PFA_E_NOT_FOUND;
    *version = 1;
    return PFA_E_NO_ERROR;
  }
  if (highest == 0) {
    if (mode == 1) {
      *version = 0;
      return PFA_E_NO_ERROR;
    }
    // The plain name counts as version 1 of a typed file; a file without a
    // type has no numbered versions to follow it.
    if (rec->obj_type == PFA_OBJ_NONE) return PFA_E_NOT_ALLOWED;
    *version = 2;
    return PFA_E_NO_ERROR;
  }
  *version = mode == 1 ? highest : highest + 1;
  return PFA_E_NO_ERROR;
}

void pfa_version_walk(ZelFile* dir, const char* base, PfaVersionCallback callback, void* data) {
  // Only an open directory's stream is a listing; an open file's is a FILE.
  if (!pfa_is_valid(dir) || dir->obj_type != PFA_OBJ_DIRECTORY || base == nullptr ||
      callback == nullptr) {
    return;
  }
  auto* list = static_cast<DirNameList*>(dir->stream);
  if (!dir->open || list == nullptr || list->names == nullptr) return;
  const size_t length = strlen(base);
  for (char** entry = list->names; *entry != nullptr; entry++) {
    const char* name = *entry;
    int exact = -1;
    int nocase = -1;
    if (strncmp(name, base, length) == 0) {
      exact = version_behind(name + length);
    } else if (zel_strnicmp(name, base, static_cast<int32_t>(length)) == 0) {
      nocase = version_behind(name + length);
    }
    callback(name, exact, nocase, data);
  }
}

int pfa_get_versions(const ZelFile* rec, int32_t** list) {
  trace("pfa_get_versions: Find all versions of this file.\n");
  if (!pfa_is_valid(rec) || list == nullptr) return -1;
  VersionLists lists;
  lists.exact = static_cast<int32_t*>(xar_alloc(0, sizeof(int32_t), VERSION_GROWTH));
  lists.nocase = static_cast<int32_t*>(xar_alloc(0, sizeof(int32_t), VERSION_GROWTH));
  if (walk_versions_of(rec, collect_versions, &lists) != PFA_E_NO_ERROR) {
    XAR_FREE(&lists.exact);
    XAR_FREE(&lists.nocase);
    return -1;
  }
  if (XAR_COUNT(&lists.exact) == 0 && rec->obj_type == PFA_OBJ_NONE) {
    XAR_FREE(&lists.exact);
    *list = lists.nocase;
  } else {
    XAR_FREE(&lists.nocase);
    *list = lists.exact;
  }
  return XAR_COUNT(list);
}

// --- Owners and groups ---

int pfa_get_owner_group(const ZelFile* rec, char* owner, char* group, char* owner2) {
  if (!pfa_is_valid(rec)) return PFA_E_NOT_VALID;
  char name[ZEL_PATH_SIZE];
  if (local_name(rec, name) != PFA_E_NO_ERROR) return PFA_E_NOT_VALID;
  SECURITY_DESCRIPTOR descriptor;
  DWORD needed = 0;
  if (!GetFileSecurityA(name, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION,
                        &descriptor, sizeof descriptor, &needed)) {
    debug_line("GetFileSecurity failed: %d\n", GetLastError());
    return PFA_E_ERROR;
  }
  PSID sid = nullptr;
  BOOL defaulted = 0;
  char account[PFA_ACCOUNT_NAME_SIZE];
  char domain[PFA_ACCOUNT_NAME_SIZE];
  SID_NAME_USE use;
  if (!GetSecurityDescriptorGroup(&descriptor, &sid, &defaulted)) {
    debug_line("GetSecurityDescriptorGroup failed: %d\n", GetLastError());
    return PFA_E_ERROR;
  }
  DWORD account_size = sizeof account;
  DWORD domain_size = sizeof domain;
  if (!LookupAccountSidA(nullptr, sid, account, &account_size, domain, &domain_size, &use)) {
    debug_line("LookupAccountSid for group failed: %d\n", GetLastError());
    return PFA_E_ERROR;
  }
  if (group != nullptr) snprintf(group, PFA_ACCOUNT_NAME_SIZE, "%s", account);
  if (!GetSecurityDescriptorOwner(&descriptor, &sid, &defaulted)) {
    debug_line("GetSecurityDescriptorOwner failed: %d\n", GetLastError());
    return PFA_E_ERROR;
  }
  account_size = sizeof account;
  domain_size = sizeof domain;
  if (!LookupAccountSidA(nullptr, sid, account, &account_size, domain, &domain_size, &use)) {
    debug_line("LookupAccountSid for owner failed: %d\n", GetLastError());
    return PFA_E_ERROR;
  }
  if (owner != nullptr) snprintf(owner, PFA_ACCOUNT_NAME_SIZE, "%s", account);
  if (owner2 != nullptr) snprintf(owner2, PFA_ACCOUNT_NAME_SIZE, "%s", account);
  return PFA_E_NO_ERROR;
}

int pfa_set_owner_group(const ZelFile* rec, const char* owner, const char* group) {
  if (!pfa_is_valid(rec)) return PFA_E_NOT_VALID;
  if (owner == nullptr || group == nullptr) return PFA_E_INVALID_INPUT;
  char name[ZEL_PATH_SIZE];
  if (local_name(rec, name) != PFA_E_NO_ERROR) return PFA_E_NOT_VALID;
  SECURITY_DESCRIPTOR descriptor;
  if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION)) {
    debug_line("InitializeSecurityDescriptor failed: %d\n", GetLastError());
    return PFA_E_ERROR;
  }
  SID owner_sid;
  SID group_sid;
  char domain[PFA_ACCOUNT_NAME_SIZE];
  SID_NAME_USE use;
  DWORD sid_size = sizeof owner_sid;
  DWORD domain_size = sizeof domain;
  if (!LookupAccountNameA(nullptr, owner, &owner_sid, &sid_size, domain, &domain_size, &use)) {
    debug_line("LookupAccountName failed: %d\n", GetLastError());
    return PFA_E_ERROR;
  }
  sid_size = sizeof group_sid;
  domain_size = sizeof domain;
  if (!LookupAccountNameA(nullptr, group, &group_sid, &sid_size, domain, &domain_size, &use)) {
    debug_line("LookupAccountName failed: %d\n", GetLastError());
    return PFA_E_ERROR;
  }
  if (!SetSecurityDescriptorOwner(&descriptor, &owner_sid, 0)) {
    debug_line("SetSecurityDescriptorOwner failed: %d\n", GetLastError());
    return PFA_E_ERROR;
  }
  if (!SetSecurityDescriptorGroup(&descriptor, &group_sid, 0)) {
    debug_line("SetSecurityDescriptorGroup failed: %d\n", GetLastError());
    return PFA_E_ERROR;
  }
  if (!SetFileSecurityA(name, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION,
                        &descriptor)) {
    debug_line("SetFileSecurity failed: %d\n", GetLastError());
    return PFA_E_ERROR;
  }
  return PFA_E_NO_ERROR;
}

// --- Free space ---

namespace {

// "X:\" of the record's device, or of the current directory's; "" when
// neither names a drive (the current drive is asked).
void volume_root(const ZelFile* rec, char* out, size_t size) {
  const char* device = rec->device;
  if (device[0] == '\0') {
    const ZelFile* current = pfa_get_current_dir();
    device = current != nullptr ? current->device : "";
  }
  if (device[0] == '\0') {
    out[0] = '\0';
  } else {
    snprintf(out, size, "%s:\\", device);
  }
}

// The free bytes of rec's volume in 64 bits; 0, 8, 11 or 1.
int free_bytes(const ZelFile* rec, const char* function, uint64_t* bytes) {
  if (!pfa_is_valid(rec)) {
    dbg_err_crash(function, "Fake Pfa used for input.\n");
    return PFA_E_NOT_VALID;
  }
  if (pfa_is_local_host(rec) != 1) return PFA_E_NOT_ALLOWED;
  char root[ZEL_DEVICE_SIZE + 3];
  volume_root(rec, root, sizeof root);
  uint64_t free_to_caller = 0;
  uint64_t total = 0;
  uint64_t free_total = 0;
  if (!GetDiskFreeSpaceExA(root[0] != '\0' ? root : nullptr, &free_to_caller, &total,
                           &free_total)) {
    return PFA_E_ERROR;
  }
  if (free_to_caller == UINT64_MAX) return PFA_E_ERROR;
  *bytes = free_to_caller;
  return PFA_E_NO_ERROR;
}

}  // namespace

int pfa_get_avail_space(const ZelFile* rec, int64_t* bytes) {
  if (bytes == nullptr) return PFA_E_INVALID_INPUT;
  *bytes = -1;
  uint64_t free = 0;
  const int status = free_bytes(rec, "pfa_get_avail_space", &free);
  if (status != PFA_E_NO_ERROR) return status;
  *bytes = free > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(free);
  return PFA_E_NO_ERROR;
}

int pfa_get_avail_blocks(const ZelFile* rec, int64_t* blocks, int64_t* block_size) {
  if (blocks == nullptr || block_size == nullptr) return PFA_E_INVALID_INPUT;
  *blocks = -1;
  uint64_t free = 0;
  const int status = free_bytes(rec, "pfa_get_avail_blocks", &free);
  if (status != PFA_E_NO_ERROR) return status;
  char root[ZEL_DEVICE_SIZE + 3];
  volume_root(rec, root, sizeof root);
  DWORD sectors = 0;
  DWORD bytes_per_sector = 0;
  DWORD free_clusters = 0;
  DWORD total_clusters = 0;
  if (!GetDiskFreeSpaceA(root[0] != '\0' ? root : nullptr, &sectors, &bytes_per_sector,
                         &free_clusters, &total_clusters)) {
    return PFA_E_ERROR;
  }
  const uint64_t cluster = static_cast<uint64_t>(sectors) * bytes_per_sector;
  if (cluster == 0) return PFA_E_ERROR;
  // The cluster count from the 64-bit byte count, so that large volumes do
  // not stop at the 32-bit clamp.
  *block_size = static_cast<int64_t>(cluster);
  *blocks = static_cast<int64_t>(free / cluster);
  return PFA_E_NO_ERROR;
}

// --- Hidden files ---

int pfa_make_file_hidden(const ZelFile* rec) {
  if (!pfa_is_valid(rec)) {
    dbg_err_crash("pfa_make_file_hidden", "Fake Pfa used for input.\n");
    return PFA_E_NOT_VALID;
  }
  if (pfa_is_local_host(rec) != 1) return PFA_E_NOT_ALLOWED;
  char part[ZEL_PATH_SIZE];
  if (pfa_get_os_name_parts(rec, PFA_PARTS_FILE, part) != PFA_E_NO_ERROR) {
    return PFA_E_INVALID_INPUT;
  }
  if (part[0] != '.') return PFA_E_ERROR;
  char name[ZEL_PATH_SIZE];
  if (local_name(rec, name) != PFA_E_NO_ERROR) return PFA_E_ERROR;
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    dbg_info_msg("pfa_make_file_hidden", "Could not find attributes, %d\n",
                 static_cast<int>(GetLastError()));
    return PFA_E_ERROR;
  }
  if ((attributes & FILE_ATTRIBUTE_HIDDEN) != 0) return PFA_E_NO_ERROR;
  const DWORD hidden = (attributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_HIDDEN;
  return SetFileAttributesA(name, hidden) ? PFA_E_NO_ERROR : PFA_E_ERROR;
}

// --- Uncompressed copies and plain copies ---

ZelFile* pfa_open_uncompressed_ws(const ZelWchar* name, ZelWchar** temp) {
  if (temp != nullptr) *temp = nullptr;
  if (name == nullptr || temp == nullptr) return nullptr;
  ZelWchar found[ZEL_WIDE_NAME_UNITS];
  if (zel_find_file_ws(name, found) != 1) return nullptr;
  char found_mb[ZEL_PATH_SIZE];
  if (!narrow_name(found, found_mb)) return nullptr;

  ZelFile* src = nullptr;
  if (pfa_alloc_zel_file(&src) != PFA_E_NO_ERROR) return nullptr;
  ZelFile* tmp = nullptr;
  bool ok = pfa_set_full_name(src, found_mb) == PFA_E_NO_ERROR &&
            pfa_alloc_zel_file(&tmp) == PFA_E_NO_ERROR;
  // The plain content goes into a private directory made for it, so that
  // the versioned target name cannot be taken by anyone in between.
  ok = ok && pfa_make_temp_name(tmp, PFA_OBJ_DIRECTORY) == PFA_E_NO_ERROR;
  ZelFile dir;
  pfa_init_zel_file(&dir);
  if (ok) pfa_copy_zel_file(tmp, &dir);
  ok = ok && pfa_uncompress_file(src, tmp) == PFA_E_NO_ERROR;
  ok = ok && pfa_fopen(tmp, 0, "rb") == PFA_E_NO_ERROR;
  char os_name[ZEL_PATH_SIZE];
  ok = ok && pfa_get_os_name_parts(tmp, PFA_PARTS_LOCAL, os_name) == PFA_E_NO_ERROR;
  if (ok) {
    auto* wide = static_cast<ZelWchar*>(getmem(ZEL_PATH_SIZE * sizeof(ZelWchar)));
    ok = wide != nullptr;
    if (ok) {
      strtows(wide, os_name);
      *temp = wide;
      int64_t offset = 0;
      if (pfa_is_compressed(tmp, &offset, 0) == 1) pfa_unbuffer(tmp);
      pfa_rewind(tmp);
    }
  }
  pfa_free_zel_file(&src);
  if (ok) return tmp;
  if (tmp != nullptr) {
    if (tmp->open) pfa_close(tmp);
    if (dir.magic == ZEL_FILE_MAGIC && dir.path[0] != '\0') pfa_delete_dir(&dir, 1, 1);
    pfa_free_zel_file(&tmp);
  }
  return nullptr;
}

int pfa_close_uncompressed_ws(ZelFile* rec, const ZelWchar* name, const char* mode,
                              const ZelWchar* temp) {
  const int status = pfa_close(rec) == PFA_E_NO_ERROR ? 0 : -1;
  if (mode == nullptr || strcmp(mode, "r") != 0 || name == nullptr || temp == nullptr) {
    return status;
  }
  if (same_wide(name, temp)) return status;
  char temp_mb[ZEL_PATH_SIZE];
  if (!narrow_name(temp, temp_mb)) return status;
  DeleteFileA(temp_mb);
  // The private directory that held it goes too, when nothing else is in it.
  char* cut = strrchr(temp_mb, '\\');
  if (cut != nullptr) {
    *cut = '\0';
    RemoveDirectoryA(temp_mb);
  }
  return status;
}

int pfa_copy_fd_ws(const ZelWchar* src, const ZelWchar* dst) {
  if (src == nullptr || dst == nullptr) return 0;
  char from[ZEL_PATH_SIZE];
  char to[ZEL_PATH_SIZE];
  if (!narrow_name(src, from) || !narrow_name(dst, to)) return 0;
  const int in = win_open(from, O_RDONLY | _O_BINARY, 0);
  if (in < 0) return 0;
  // The bytes go to a new file beside the target (with the mode the target
  // has, or 0644 for a new one), which takes the target's name only when
  // complete: a failed copy neither cuts off a target that was there nor
  // leaves a partial one.
  char temp[ZEL_PATH_SIZE];
  int out = -1;
  if (win_create_replacement_file(to, temp, sizeof temp)) {
    out = win_open(temp, O_WRONLY | O_TRUNC | _O_BINARY, 0);
    if (out < 0) DeleteFileA(temp);
  }
  if (out < 0) {
    win_close(in);
    return 0;
  }
  char block[COPY_BLOCK];
  int result = 1;
  for (;;) {
    const int64_t got = win_read(in, block, sizeof block);
    if (got == 0) break;
    // A read error is no complete copy.
    if (got < 0) {
      result = 0;
      break;
    }
    if (win_write(out, block, static_cast<size_t>(got)) != got) {
      result = 0;
      break;
    }
  }
  win_close(in);
  if (win_close(out) != 0) result = 0;
  if (result == 1 && !MoveFileExA(temp, to, MOVEFILE_REPLACE_EXISTING)) result = 0;
  if (result == 0) DeleteFileA(temp);
  return result;
}

int pfa_copy_streams(FILE* src, FILE* dst, int close_src, int close_dst) {
  int result = 1;
  if (src != nullptr && dst != nullptr) {
    char block[COPY_BLOCK];
    for (;;) {
      const size_t got = fread(block, 1, sizeof block, src);
      if (got == 0) {
        if (ferror(src)) result = 0;  // a read error is no complete copy
        break;
      }
      if (fwrite(block, 1, got, dst) < got) {
        result = 0;
        break;
      }
    }
  }
  if (close_src && src != nullptr) fclose(src);
  if (close_dst && dst != nullptr && fclose(dst) != 0) result = 0;
  return result;
}
