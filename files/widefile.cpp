// Wide-name file access: splitting wide paths, and opening, testing,
// finding, deleting and describing files by wide name, with names written in
// lower case and existing files found under five case variants.
#include "files/widefile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "files/fnames.h"
#include "files/pfa.h"
#include "files/pfaops.h"
#include "files/vqd.h"
#include "foundation/wstring.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

// Outputs of the splitter hold this many units with the terminator.
constexpr int32_t PART_UNITS = ZEL_WIDE_NAME_UNITS;
constexpr int32_t NAME_MAX_CHARS = PART_UNITS - 1;
// Multibyte form of a wide name (wstostr writes at most 4 bytes a unit).
constexpr size_t MB_BYTES = 4 * static_cast<size_t>(PART_UNITS) + 1;
// Native paths as the platform translates them.
constexpr size_t NATIVE_BYTES = 4096;
constexpr int ACCESS_READ = 4;

const ZelWchar EMPTY[] = {0};

const ZelWchar* or_empty(const ZelWchar* text) { return text != nullptr ? text : EMPTY; }

// Copies at most n units of `text` (and never more than the output holds)
// and terminates the copy.
void copy_part(ZelWchar* out, const ZelWchar* text, int32_t n) {
  if (out == nullptr) return;
  if (n > PART_UNITS - 1) n = PART_UNITS - 1;
  for (int32_t i = 0; i < n; i++) out[i] = text[i];
  out[n] = 0;
}

ZelWchar ascii_lower(ZelWchar c) { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; }
ZelWchar ascii_upper(ZelWchar c) { return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c; }

void lower_in_place(ZelWchar* text) {
  for (; *text != 0; text++) *text = ascii_lower(*text);
}

void upper_in_place(ZelWchar* text) {
  for (; *text != 0; text++) *text = ascii_upper(*text);
}

// The multibyte form of a wide name of at most 255 characters.
bool to_mb(const ZelWchar* text, char* out) {
  text = or_empty(text);
  if (zel_wstrlen(text) > NAME_MAX_CHARS) return false;
  wstostr(out, text);
  return true;
}

// Appends `text` to `out` (holding `*length` units) within the name limit.
bool append(ZelWchar* out, int32_t* length, const ZelWchar* text) {
  for (; *text != 0; text++) {
    if (*length >= NAME_MAX_CHARS) return false;
    out[(*length)++] = *text;
  }
  out[*length] = 0;
  return true;
}

// "dir name.type.version", "dir name.type" without a version, "dir name"
// without a type; false when the name would pass the limit.
bool compose(const ZelWchar* dir, const ZelWchar* name, const ZelWchar* type,
             const ZelWchar* version, ZelWchar* out) {
  static const ZelWchar DOT[] = {u'.', 0};
  int32_t length = 0;
  out[0] = 0;
  bool ok = append(out, &length, or_empty(dir)) && append(out, &length, or_empty(name));
  // A version keeps its type's place even when the type is empty ("a..3").
  const bool has_version = or_empty(version)[0] != 0;
  if (ok && (or_empty(type)[0] != 0 || has_version)) {
    ok = append(out, &length, DOT) && append(out, &length, or_empty(type));
    if (ok && has_version) {
      ok = append(out, &length, DOT) && append(out, &length, version);
    }
  }
  if (!ok) out[0] = 0;
  return ok;
}

// Longer names would be cut by the splitter into the name of another file.
bool too_long(const ZelWchar* name) { return zel_wstrlen(or_empty(name)) > NAME_MAX_CHARS; }

// The name with its name and type in lower case, for files that are made.
bool lower_name(const ZelWchar* path, ZelWchar* out) {
  if (too_long(path)) return false;
  ZelWchar dir[PART_UNITS], name[PART_UNITS], type[PART_UNITS], version[PART_UNITS];
  zel_split_file_ws(path, dir, name, type, version);
  lower_in_place(name);
  lower_in_place(type);
  return compose(dir, name, type, version, out);
}

// The last component of a Windows-form or native name.
const char* last_component(const char* name) {
  const char* part = name;
  for (const char* p = name; *p != 0; p++) {
    if (*p == '\\' || *p == '/') part = p + 1;
  }
  return part;
}

// True when the file exists under exactly this spelling of its last
// component, not only through the case-insensitive fallback of the path
// layer, so that the case variants are tried in their order.
bool spelled_exactly(const char* name) {
  char native[NATIVE_BYTES];
  if (!win_to_native_path(name, native, sizeof native)) return false;
  return strcmp(last_component(native), last_component(name)) == 0;
}

bool readable(const char* name, bool exact) {
  if (win_access(name, ACCESS_READ) != 0) return false;
  return !exact || spelled_exactly(name);
}

// One candidate: the composed name, then for version 1 the name without its
// suffix.
bool try_name(const ZelWchar* dir, const ZelWchar* name, const ZelWchar* type,
              const ZelWchar* version, ZelWchar* found, bool exact) {
  ZelWchar composed[PART_UNITS];
  char mb[MB_BYTES];
  if (!compose(dir, name, type, version, composed) || !to_mb(composed, mb)) return false;
  if (!readable(mb, exact)) {
    static const ZelWchar ONE[] = {u'1', 0};
    if (zel_wstrcmp(or_empty(version), ONE) != 0) return false;
    char cut[ZEL_PATH_SIZE];
    zel_strip_version_ext_mb(mb, cut);
    if (!readable(cut, exact)) return false;
    snprintf(mb, sizeof mb, "%s", cut);
  }
  if (found != nullptr) strtows(found, mb);
  return true;
}

// The five spellings of name and type, in the order they are tried.
enum class Spelling { asis, lower, upper };
struct CaseVariant {
  Spelling name;
  Spelling type;
};
constexpr CaseVariant CASE_VARIANTS[] = {
    {Spelling::asis, Spelling::asis},   {Spelling::lower, Spelling::lower},
    {Spelling::upper, Spelling::upper}, {Spelling::lower, Spelling::upper},
    {Spelling::upper, Spelling::lower},
};

void spell(const ZelWchar* text, Spelling spelling, ZelWchar* out) {
  copy_part(out, text, zel_wstrlen(text));
  if (spelling == Spelling::lower) lower_in_place(out);
  if (spelling == Spelling::upper) upper_in_place(out);
}

bool find_file(const ZelWchar* path, ZelWchar* found) {
  if (too_long(path)) return false;
  ZelWchar dir[PART_UNITS], name[PART_UNITS], type[PART_UNITS], version[PART_UNITS];
  zel_split_file_ws(path, dir, name, type, version);
  // Exact spellings first, in the variants' order; then whatever the path
  // layer finds regardless of case.
  for (bool exact : {true, false}) {
    for (const CaseVariant& variant : CASE_VARIANTS) {
      ZelWchar spelled_name[PART_UNITS], spelled_type[PART_UNITS];
      spell(name, variant.name, spelled_name);
      spell(type, variant.type, spelled_type);
      if (try_name(dir, spelled_name, spelled_type, version, found, exact)) return true;
    }
  }
  return false;
}

// The found name of an existing file in multibyte form.
bool find_file_mb(const ZelWchar* path, char* mb) {
  ZelWchar found[PART_UNITS];
  return find_file(path, found) && to_mb(found, mb);
}

bool stat_ws(const ZelWchar* name, struct stat* info) {
  char mb[MB_BYTES];
  return name != nullptr && to_mb(name, mb) && win_stat(mb, info) == 0;
}

// The file part of `name`: after its last backslash.
ZelWchar* file_part(ZelWchar* name) {
  ZelWchar* slash = zel_wstrrchr(name, u'\\');
  return slash != nullptr ? slash + 1 : name;
}

bool delete_mb(const char* name) { return win_unlink(name) == 0; }

}  // namespace

void zel_split_path_ws(const ZelWchar* path, ZelWchar* dir, ZelWchar* base, ZelWchar* ext) {
  if (path == nullptr) path = u"";
  const ZelWchar* slash = zel_wstrrchr(path, u'\\');
  const ZelWchar* file = slash != nullptr ? slash + 1 : path;
  copy_part(dir, path, static_cast<int32_t>(file - path));
  // A dot that opens the file part belongs to the base (".profile").
  const ZelWchar* dot = file[0] != 0 ? zel_wstrchr(file + 1, u'.') : nullptr;
  const ZelWchar* end = file + zel_wstrlen(file);
  if (dot == nullptr) dot = end;
  copy_part(base, file, static_cast<int32_t>(dot - file));
  copy_part(ext, dot, static_cast<int32_t>(end - dot));
}

int zel_split_file_ws(const ZelWchar* path, ZelWchar* dir, ZelWchar* name, ZelWchar* type,
                      ZelWchar* version) {
  ZelWchar ext[PART_UNITS];
  zel_split_path_ws(path, dir, name, ext);
  const ZelWchar* rest = ext[0] == u'.' ? ext + 1 : ext;
  const ZelWchar* dot = zel_wstrchr(rest, u'.');
  const ZelWchar* end = rest + zel_wstrlen(rest);
  copy_part(type, rest, static_cast<int32_t>((dot != nullptr ? dot : end) - rest));
  if (dot != nullptr) {
    copy_part(version, dot + 1, static_cast<int32_t>(end - dot - 1));
  } else if (version != nullptr) {
    version[0] = 0;
  }
  return 1;
}

FILE* zel_fopen_ws(const ZelWchar* name, const char* mode) {
  if (name == nullptr || mode == nullptr) return nullptr;
  char mb[MB_BYTES];
  if (strcmp(mode, "r") == 0) {
    if (!find_file_mb(name, mb)) return nullptr;
  } else {
    ZelWchar lower[PART_UNITS];
    if (!lower_name(name, lower) || !to_mb(lower, mb)) return nullptr;
  }
  return win_fopen(mb, mode);
}

int zel_open_ws(const ZelWchar* name, int flags, int pmode) {
  if (name == nullptr) return -1;
  char mb[MB_BYTES];
  if (flags == O_RDONLY) {
    if (!find_file_mb(name, mb)) return -1;
  } else {
    ZelWchar lower[PART_UNITS];
    if (!lower_name(name, lower) || !to_mb(lower, mb)) return -1;
  }
  return win_open(mb, flags | _O_BINARY, pmode);
}

int zel_access_ws(const ZelWchar* name, int mode) {
  if (name == nullptr) return -1;
  struct stat info;
  if (mode == 0 && stat_ws(name, &info)) return 0;
  char mb[MB_BYTES];
  if (!find_file_mb(name, mb)) return -1;
  return win_access(mb, mode) == 0 ? 0 : -1;
}

int zel_exists_ws(const ZelWchar* name) { return zel_access_ws(name, 0) == 0 ? 1 : 0; }

int zel_find_file_ws(const ZelWchar* name, ZelWchar* found) {
  if (name == nullptr) return 0;
  return find_file(name, found) ? 1 : 0;
}

int zel_try_file_name_ws(const ZelWchar* dir, const ZelWchar* name, const ZelWchar* type,
                         const ZelWchar* version, ZelWchar* found) {
  for (bool exact : {true, false}) {
    if (try_name(dir, name, type, version, found, exact)) return 1;
  }
  return 0;
}

void zel_lower_file_ws(const ZelWchar* path, ZelWchar* out) {
  if (out == nullptr) return;
  copy_part(out, or_empty(path), zel_wstrlen(or_empty(path)));
  lower_in_place(file_part(out));
}

int zel_delete_file_ws(const ZelWchar* name) {
  if (name == nullptr || too_long(name)) return 0;
  ZelWchar lower[PART_UNITS];
  zel_lower_file_ws(name, lower);
  char mb[MB_BYTES];
  return to_mb(lower, mb) && delete_mb(mb) ? 1 : 0;
}

int zel_remove_ws(const ZelWchar* name) { return zel_delete_file_ws(name); }

int zel_file_mtime_ws(const ZelWchar* name, int64_t* time) {
  struct stat info;
  if (!stat_ws(name, &info)) return 0;
  if (time != nullptr) *time = static_cast<int64_t>(info.st_mtime);
  return 1;
}

int zel_file_ctime_ws(const ZelWchar* name, int64_t* time) {
  struct stat info;
  if (!stat_ws(name, &info)) return 0;
  if (time != nullptr) *time = static_cast<int64_t>(info.st_ctime);
  return 1;
}

void zel_getcwd_ws(ZelWchar* out, int /*size*/) {
  if (out == nullptr) return;
  out[0] = 0;
  const ZelFile* current = pfa_get_current_dir();
  char name[ZEL_PATH_SIZE];
  if (current == nullptr || pfa_get_os_name(current, name) != PFA_E_NO_ERROR) return;
  strtows(out, name);
}

char* zel_getcwd(char* buffer) {
  if (buffer == nullptr) return nullptr;
  const DWORD length = GetCurrentDirectoryA(ZEL_PATH_SIZE, buffer);
  if (length == 0 || length >= static_cast<DWORD>(ZEL_PATH_SIZE)) {
    buffer[0] = '\0';
    return nullptr;
  }
  return buffer;
}

int zel_chdir_ws(const ZelWchar* dir) {
  char mb[MB_BYTES];
  if (dir == nullptr || dir[0] == 0 || !to_mb(dir, mb)) return 0;
  // The record is made as a directory: its name ends with the separator.
  const size_t length = strlen(mb);
  if (mb[length - 1] != '\\' && mb[length - 1] != '/') {
    if (length + 1 >= sizeof mb) return 0;
    mb[length] = '\\';
    mb[length + 1] = '\0';
  }
  ZelFile rec;
  pfa_init_zel_file(&rec);
  if (pfa_set_full_name(&rec, mb) != PFA_E_NO_ERROR) return 0;
  return pfa_change_dir(&rec) == PFA_E_NO_ERROR ? 1 : 0;
}

int zel_os_name_ws(const ZelWchar* in, ZelWchar* out) {
  if (out == nullptr) return 0;
  in = or_empty(in);
  copy_part(out, in, zel_wstrlen(in));
  if (in[0] == 0 || zel_exists_ws(in)) return 1;
  char mb[MB_BYTES];
  if (!to_mb(in, mb)) return 0;
  ZelFile rec;
  pfa_init_zel_file(&rec);
  char name[ZEL_PATH_SIZE];
  if (pfa_parse_name(&rec, mb) != PFA_E_NO_ERROR ||
      pfa_get_os_name(&rec, name) != PFA_E_NO_ERROR) {
    return 0;
  }
  strtows(out, name);
  return zel_exists_ws(out);
}

int zel_is_rooted_ws(const ZelWchar* path) {
  if (path == nullptr) return 0;
  const ZelWchar* colon = zel_wstrchr(path, u':');
  const ZelWchar* p = path;
  if (colon != nullptr) {
    p = colon + 1;
  } else {
    while (*p == u' ' || *p == u'\t') p++;
  }
  return *p == u'\\' ? 1 : 0;
}

int zel_can_write_ws(const ZelWchar* path) {
  if (path == nullptr || path[0] == 0) {
    const ZelFile* current = pfa_get_current_dir();
    return current != nullptr ? pfa_access(current, 2) : 0;
  }
  char mb[MB_BYTES];
  if (!to_mb(path, mb)) return 0;
  ZelFile rec;
  pfa_init_zel_file(&rec);
  if (pfa_set_full_name(&rec, mb) != PFA_E_NO_ERROR) return 0;
  return pfa_access(&rec, 2);
}

int zel_delete_highest_version_ws(const ZelWchar* name) {
  if (name == nullptr || too_long(name)) return -1;
  ZelWchar target[PART_UNITS];
  zel_lower_file_ws(name, target);
  const ZelWchar* file = file_part(target);
  const ZelWchar* dot = zel_wstrrchr(file, u'.');
  if (dot == nullptr || !zel_is_number_ws(dot + 1)) {
    const int highest = zel_get_highest_version(target);
    if (highest > 0) {
      ZelWchar suffix[16];
      zel_wstrcpy(suffix, u".");
      zel_wstrcat(suffix, zel_itows_static(highest));
      int32_t length = zel_wstrlen(target);
      if (!append(target, &length, suffix)) return -1;
      ZelWchar found[PART_UNITS];
      if (find_file(target, found)) copy_part(target, found, zel_wstrlen(found));
    }
  }
  char mb[MB_BYTES];
  return to_mb(target, mb) && delete_mb(mb) ? 0 : -1;
}
