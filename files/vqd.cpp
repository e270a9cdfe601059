// Versioned files: opens the right version of a wide-named file (trying the
// unsuffixed version 1 and lower-case names), lists and counts versions,
// renames every version at once, renames and deletes with replacement.
#include "files/vqd.h"

#include <sys/stat.h>

#include <cstring>

#include "files/fnames.h"
#include "files/ntstub.h"
#include "files/pfa.h"
#include "files/pfadir.h"
#include "files/pfaopen.h"
#include "files/pfaops.h"
#include "files/widefile.h"
#include "foundation/array.h"
#include "foundation/diag.h"
#include "foundation/print.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "platform/files.h"

namespace {

constexpr int32_t NAME_UNITS = ZEL_WIDE_NAME_UNITS;
// One unit of each wide name buffer is kept for the terminator.
constexpr int32_t NAME_MAX_CHARS = NAME_UNITS - 1;
// Wide names may be given longer than this; File_rename refuses them.
constexpr int32_t RENAME_MAX_CHARS = 256;
// Allows four bytes for each unit plus a terminator. wstostr is given no buffer size, so the
// arrays it fills are dimensioned for this bound.
constexpr size_t MB_BYTES = 4 * static_cast<size_t>(NAME_UNITS) + 1;
// The debug level that traces the version queries.
constexpr int32_t VERSION_TRACE_LEVEL = 9998;

const ZelWchar EMPTY[] = {0};
const ZelWchar* or_empty(const ZelWchar* text) { return text != nullptr ? text : EMPTY; }

// Longer names would be cut, when lower-cased, into the name of another file.
bool too_long(const ZelWchar* name) { return zel_wstrlen(or_empty(name)) > NAME_MAX_CHARS; }

// Only A to Z change, whatever the locale; other bytes pass through as they are.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void lower_mb(char* text) {
  for (; *text != '\0'; text++) *text = ascii_lower(*text);
}

// A NULL text becomes an empty name and counts as success, so callers that must refuse NULL test
// for it first. `out` needs MB_BYTES bytes.
bool to_mb(const ZelWchar* text, char* out) {
  text = or_empty(text);
  if (zel_wstrlen(text) > NAME_MAX_CHARS) return false;
  wstostr(out, text);
  return true;
}

// The wide form of a narrow name of at most 255 bytes.
bool to_wide(const char* text, ZelWchar* out) {
  // The length is tested before the conversion because strtows is not told how much room `out`
  // has.
  if (text == nullptr || strlen(text) > static_cast<size_t>(NAME_MAX_CHARS)) return false;
  strtows(out, text);
  return true;
}

bool has_version(const ZelWchar* name) {
  ZelWchar version[NAME_UNITS];
  zel_split_file_ws(name, nullptr, nullptr, nullptr, version);
  return version[0] != 0;
}

// `name` followed by ".n" within the name limit.
bool with_version(const ZelWchar* name, int version, ZelWchar* out) {
  // The suffix is printed first so that its length counts towards the limit before anything is
  // copied; on failure `out` is left untouched.
  char suffix[16];
  snprintf(suffix, sizeof suffix, ".%d", version);
  const int32_t length = zel_wstrlen(name);
  if (length + static_cast<int32_t>(strlen(suffix)) > NAME_MAX_CHARS) return false;
  zel_wstrcpy(out, name);
  zel_wstrcat_str(out, suffix);
  return true;
}

// The limit here is the size of `out`, not the wide name limit. A result that snprintf had to cut
// counts as failure, since a cut name could be that of another file.
bool with_version_mb(const char* name, int version, char* out, size_t size) {
  const int written = snprintf(out, size, "%s%c%d", name, '.', version);
  return written > 0 && static_cast<size_t>(written) < size;
}

FILE* open_mb(const char* name, const char* mode) { return win_fopen(name, mode); }

// The name without its version suffix, opened.
FILE* open_cut(const char* name, const char* mode, bool lower) {
  char cut[ZEL_PATH_SIZE];
  zel_strip_version_ext_mb(name, cut);
  if (lower) lower_mb(cut);
  return open_mb(cut, mode);
}

// Lower-cases the whole path, directories included, in a copy, so the caller's text can still be
// used for a later try.
FILE* open_lower(const char* name, const char* mode) {
  char lower[MB_BYTES];
  snprintf(lower, sizeof lower, "%s", name);
  lower_mb(lower);
  return open_mb(lower, mode);
}

// The version an automatic open uses for `mode`; -1 when nothing is there
// to read.
int automatic_version(const ZelWchar* name, const char* mode) {
  // With a highest version of 3, "w" gives 4 while "r" and "a" give 3. With no version on disk
  // they give 1, -1 and 1. Only the first letter counts, so "r+" is treated as a read.
  const int highest = zel_get_highest_version(name);
  if (mode[0] == 'w') return highest + 1;
  if (mode[0] == 'r') return highest > 0 ? highest : -1;
  return highest > 0 ? highest : 1;
}

// A ZelFile named by a wide name, on the caller's stack.
bool record_of(const ZelWchar* name, ZelFile* rec) {
  char mb[MB_BYTES];
  pfa_init_zel_file(rec);
  return to_mb(name, mb) && pfa_set_full_name(rec, mb) == PFA_E_NO_ERROR;
}

// Where the version of a file name starts: the second dot of its file part
// (a dot opening the file part does not count); NULL when there is none.
const ZelWchar* second_dot(const ZelWchar* name) {
  // For "dir\part.prt.3" the result points at ".3", and for "part.prt" it is NULL. In ".a.b" the
  // opening dot is skipped, which leaves one dot and so also NULL.
  const ZelWchar* slash = zel_wstrrchr(name, u'\\');
  const ZelWchar* file = slash != nullptr ? slash + 1 : name;
  if (file[0] == 0) return nullptr;
  const ZelWchar* first = zel_wstrchr(file + 1, u'.');
  return first != nullptr ? zel_wstrchr(first + 1, u'.') : nullptr;
}

bool exists_mb(const char* name) {
  struct stat info;
  return win_stat(name, &info) == 0;
}

// Moves `from` to `to` followed by ".n".
bool rename_version(const char* from, const char* new_prefix, int n) {
  char to[MB_BYTES];
  // The prefix must already end with its dot, as only the number is added: "b.prt." and 3 give
  // "b.prt.3".
  const int written = snprintf(to, sizeof to, "%s%d", new_prefix, n);
  return written > 0 && static_cast<size_t>(written) < sizeof to && win_rename(from, to) == 0;
}

// Every version of `base` (a name without version) under the new prefix.
int rename_all_versions(const ZelWchar* base, const char* new_prefix) {
  char base_mb[MB_BYTES];
  if (!to_mb(base, base_mb)) return 0;
  // The range is fixed before the first move. Gaps in the numbering are passed over, and the first
  // failed move ends the work with 0, leaving the versions already moved under their new names.
  const int highest = zel_get_highest_version(base);
  for (int n = 1; n <= highest; n++) {
    char from[MB_BYTES];
    if (!with_version_mb(base_mb, n, from, sizeof from)) return 0;
    if (exists_mb(from)) {
      if (!rename_version(from, new_prefix, n)) return 0;
    } else if (n == 1 && exists_mb(base_mb)) {
      if (!rename_version(base_mb, new_prefix, n)) return 0;
    }
  }
  return 1;
}

// The lower-cased file part of a narrow name, in wide form.
bool lower_wide_of(const char* name, ZelWchar* out) {
  ZelWchar wide[NAME_UNITS];
  if (!to_wide(name, wide)) return false;
  zel_lower_file_ws(wide, out);
  return true;
}

// `name` with version v, or alone for v of 0 or less.
bool versioned_text(const ZelWchar* name, int version, ZelWchar* out) {
  // A version of 0 reaches this point when a lookup of the highest version found nothing, and the
  // plain name is then used.
  if (version > 0) return with_version(name, version, out);
  zel_wstrcpy(out, name);
  return true;
}

}  // namespace

FILE* zel_vqd_fopen(const ZelWchar* name, int version, const char* mode) {
  if (name == nullptr || mode == nullptr || too_long(name)) return nullptr;
  // A name that carries its own version is accepted only with a negative `version`; otherwise a
  // second suffix could be added, as in "a.prt.3.4".
  if (version >= 0 && has_version(name)) {
    dbg_info_msg("zel_vqd_fopen", "wrong in_version, file not open\n");
    return nullptr;
  }
  ZelWchar work[NAME_UNITS];
  zel_lower_file_ws(name, work);
  int used = version;
  if (version == ZEL_VQD_AUTO_VERSION) {
    // Looked up with the lower-cased file part, the same spelling the open below uses. Reading
    // stops here when there is no version, before any open is tried.
    used = automatic_version(work, mode);
    if (used < 0) return nullptr;
  }
  ZelWchar versioned[NAME_UNITS];
  if (!versioned_text(work, used, versioned)) return nullptr;
  char mb[MB_BYTES];
  if (!to_mb(versioned, mb)) return nullptr;

  // Up to four spellings are tried in turn. Version 1 of "Dir\Part.prt" is sought as
  // "Dir\part.prt.1", "Dir\part.prt", "dir\part.prt.1" and "dir\part.prt". The two without a
  // suffix apply to version 1 alone, because for a higher version they would open a different one.
  FILE* stream = open_mb(mb, mode);
  if (stream == nullptr) {
    // No number was asked for, so the highest one on disk decides whether the form without a
    // suffix may be tried.
    if (version == ZEL_VQD_NO_VERSION) used = zel_get_highest_version(work);
    if (used == 1) stream = open_cut(mb, mode, false);
  }
  if (stream == nullptr) stream = open_lower(mb, mode);
  if (stream == nullptr && used == 1) stream = open_cut(mb, mode, true);
  return stream;
}

FILE* zel_vqd_try_rol_fopen(const ZelWchar* name, ZelWchar* found, int* version) {
  if (name == nullptr || too_long(name)) return nullptr;
  if (has_version(name)) {
    dbg_info_msg("zel_vqd_try_rol_fopen", "file has version, file not open\n");
    return nullptr;
  }
  ZelWchar work[NAME_UNITS];
  zel_lower_file_ws(name, work);
  // The lookup gives 0 when it finds nothing, and `found` and `version` then stay unwritten, as
  // they do on the other failures.
  const int highest = zel_get_highest_version(work);
  if (highest == 0) return nullptr;
  char plain[MB_BYTES];
  char versioned[MB_BYTES];
  if (!to_mb(work, plain) || !with_version_mb(plain, highest, versioned, sizeof versioned)) {
    return nullptr;
  }
  char lower_plain[MB_BYTES];
  char lower_versioned[MB_BYTES];
  snprintf(lower_plain, sizeof lower_plain, "%s", plain);
  snprintf(lower_versioned, sizeof lower_versioned, "%s", versioned);
  lower_mb(lower_plain);
  lower_mb(lower_versioned);
  // The order matters: the spelling with the version and the given directory case comes first. The
  // plain names are left out as NULL unless the highest version is 1, so that an unsuffixed file
  // is not reported as, say, version 4.
  const char* candidates[] = {versioned, highest == 1 ? plain : nullptr, lower_versioned,
                              highest == 1 ? lower_plain : nullptr};
  for (const char* candidate : candidates) {
    if (candidate == nullptr) continue;
    FILE* stream = open_mb(candidate, "r");
    if (stream == nullptr) continue;
    if (found != nullptr) strtows(found, candidate);
    if (version != nullptr) *version = highest;
    return stream;
  }
  return nullptr;
}

int zel_get_highest_version(const ZelWchar* name) {
  if (name == nullptr) return 0;
  if (zel_get_debug_level() == VERSION_TRACE_LEVEL) {
    zel_printf("zel_get_highest_version(%ws)\n", name);
  }
  ZelFile rec;
  if (!record_of(name, &rec)) return 0;
  int version = 0;
  if (pfa_find_version(&rec, PFA_VMODE_HIGHEST, &version) != PFA_E_NO_ERROR) return 0;
  // A file found with version 0 is reported as 1, which leaves 0 to mean that nothing was found or
  // the name was unusable. automatic_version and the loop in rename_all_versions, which starts at
  // 1, depend on this.
  return version == 0 ? 1 : version;
}

// On success `out` receives an array from xar_alloc that the caller has to release, and the result
// is its length. On failure the result is 0 and a non-NULL `out` is set to NULL.
int zel_get_all_versions(const ZelWchar* name, int16_t** out) {
  if (out == nullptr) return 0;
  *out = nullptr;
  if (name == nullptr) return 0;
  if (zel_get_debug_level() == VERSION_TRACE_LEVEL) {
    zel_printf("zel_get_all_versions(%ws)\n", name);
  }
  ZelFile rec;
  if (!record_of(name, &rec)) return 0;
  int32_t* list = nullptr;
  const int count = pfa_get_versions(&rec, &list);
  if (count <= 0) {
    // A list may have been handed over even when the count is not positive, so it is released here
    // too.
    if (list != nullptr) XAR_FREE(&list);
    return 0;
  }
  shell_sort_ints(list, count);
  auto* versions = static_cast<int16_t*>(xar_alloc(count, sizeof(int16_t), ZEL_VQD_VERSION_GROWTH));
  for (int i = 0; i < count; i++) {
    // Version 0 becomes 1, as in zel_get_highest_version: a sorted list of 0, 2, 5 comes out as 1,
    // 2, 5. A list holding both 0 and 1 gives 1 twice.
    versions[i] = static_cast<int16_t>(list[i] == 0 ? 1 : list[i]);
  }
  XAR_FREE(&list);
  *out = versions;
  return count;
}

int File_rename(const ZelWchar* old_name, const ZelWchar* new_name) {
  if (old_name == nullptr || new_name == nullptr) return 0;
  if (zel_wstrlen(old_name) > RENAME_MAX_CHARS || zel_wstrlen(new_name) > RENAME_MAX_CHARS) {
    zel_printf("File_rename: invalid filenames :\n %ws \n %ws\n", old_name, new_name);
    return 0;
  }
  const ZelWchar* old_dot = second_dot(old_name);
  static const ZelWchar ALL_VERSIONS[] = {u'.', u'*', 0};
  // Only an old name whose version part is exactly ".*" moves every version, as "a.prt.*" does.
  // "a.prt.3" and "a.prt" take the single-file path, which replaces an existing target.
  if (old_dot == nullptr || zel_wstrcmp(old_dot, ALL_VERSIONS) != 0) {
    char from[MB_BYTES];
    char to[MB_BYTES];
    if (!to_mb(old_name, from) || !to_mb(new_name, to)) return 0;
    return zel_rename_replace(from, to) == 0 ? 1 : 0;
  }
  ZelWchar base[NAME_UNITS];
  zel_wstrncpy(base, old_name, static_cast<int32_t>(old_dot - old_name));
  // The base ends before the second dot, so "a.prt.*" leaves "a.prt". The old name has at most 256
  // characters, two of them the ".*", so the base has at most 254.
  base[old_dot - old_name] = 0;
  // The new versions follow the new name's second dot, or a dot put behind it.
  ZelWchar prefix[NAME_UNITS + 1];
  const ZelWchar* new_dot = second_dot(new_name);
  if (new_dot != nullptr) {
    // The length includes the dot, and whatever follows it is dropped: "b.prt.*" and "b.prt.7"
    // both give "b.prt.". Each file keeps its old number behind this prefix.
    const int32_t length = static_cast<int32_t>(new_dot - new_name) + 1;
    zel_wstrncpy(prefix, new_name, length);
    prefix[length] = 0;
  } else {
    // The dot put behind it must still fit the name limit.
    if (zel_wstrlen(new_name) + 1 > NAME_MAX_CHARS) return 0;
    zel_wstrcpy(prefix, new_name);
    zel_wstrcat(prefix, u".");
  }
  char prefix_mb[4 * (NAME_UNITS + 1) + 1];
  // The branch for a name with a second dot has not tested the limit yet. The array's extra unit
  // holds such a prefix until it is refused here.
  if (zel_wstrlen(prefix) > NAME_MAX_CHARS) return 0;
  wstostr(prefix_mb, prefix);
  return rename_all_versions(base, prefix_mb);
}

// Returns 0 for success and -1 for failure, the reverse of the 1 and 0 that File_rename makes of
// it.
int zel_rename_replace(const char* old_name, const char* new_name) {
  if (old_name == nullptr || new_name == nullptr) return -1;
  // The plain rename comes first, so the target is deleted only after the system has refused the
  // direct move.
  if (win_rename(old_name, new_name) == 0) return 0;
  // Only a file that is there to take its place may replace the target.
  if (!exists_mb(old_name)) return -1;
  win_unlink(new_name);
  return win_rename(old_name, new_name) == 0 ? 0 : -1;
}

int zel_rename_dir_replace(const char* old_name, const char* new_name) {
  if (old_name == nullptr || new_name == nullptr) return -1;
  // The result is ignored, as the target may not exist; the rename that follows decides the
  // outcome.
  win_rmdir(new_name);  // only an empty target goes
  return win_rename(old_name, new_name) == 0 ? 0 : -1;
}

int zel_rename_lower_ws(const ZelWchar* old_name, const ZelWchar* new_name) {
  if (old_name == nullptr || new_name == nullptr || too_long(old_name) || too_long(new_name)) {
    return 0;
  }
  ZelWchar old_lower[NAME_UNITS];
  ZelWchar new_lower[NAME_UNITS];
  zel_lower_file_ws(old_name, old_lower);
  zel_lower_file_ws(new_name, new_lower);
  char from[MB_BYTES];
  char to[MB_BYTES];
  if (!to_mb(old_lower, from) || !to_mb(new_lower, to)) return 0;
  // One attempt only, without the delete and second try of zel_rename_replace.
  return win_rename(from, to) == 0 ? 1 : 0;
}

FILE* zel_vqd_fopen_retry(const ZelWchar* name, int version, const char* mode, int /*unused*/,
                          int attempts) {
  if (name == nullptr) return nullptr;
  // A number above 0 found here stays the same through the attempts, even if a newer version
  // appears during the waits.
  const int used = version == ZEL_VQD_AUTO_VERSION ? zel_get_highest_version(name) : version;
  for (int attempt = 1; attempt <= attempts; attempt++) {
    if (attempt == 2) {
      // Nothing to wait for when no one has made the file meanwhile.
      ZelWchar versioned[NAME_UNITS];
      if (!versioned_text(name, used, versioned) || !zel_exists_ws(versioned)) return nullptr;
    }
    // The first attempt does not wait. The second and third wait 2, the fourth and fifth 3,
    // because the halving is an integer division. The existence test above runs once, before the
    // first wait.
    if (attempt > 1) nt_sleep(attempt / 2 + 1);
    FILE* stream = zel_vqd_fopen(name, used, mode);
    if (stream != nullptr) return stream;
  }
  return nullptr;
}

FILE* zel_vqd_fopen_retry2(const ZelWchar* name, int version, const char* mode, int unused,
                           int attempts) {
  return zel_vqd_fopen_retry(name, version, mode, unused, attempts);
}

int zel_delete_dir_tree_mb(const char* dir, int force) {
  if (dir == nullptr || dir[0] == '\0') return 0;
  char name[ZEL_PATH_SIZE];
  const size_t length = strlen(dir);
  const bool ends_with_slash = dir[length - 1] == '\\' || dir[length - 1] == '/';
  // The name must end with a separator, so that its last part is taken as a directory and not as a
  // file. One already there, of either kind, is kept. The empty text was refused above because its
  // last character is examined here.
  const int written = snprintf(name, sizeof name, "%s%s", dir, ends_with_slash ? "" : "\\");
  if (written < 0 || written >= static_cast<int>(sizeof name)) return 0;
  ZelFile rec;
  pfa_init_zel_file(&rec);
  if (pfa_set_full_name(&rec, name) != PFA_E_NO_ERROR) return 0;
  return pfa_delete_dir(&rec, 1, force) == PFA_E_NO_ERROR ? 1 : 0;
}

int zel_delete_dir_tree_ws(const ZelWchar* dir, int force) {
  char mb[MB_BYTES];
  // NULL is tested first because to_mb would turn it into an empty name.
  if (dir == nullptr || !to_mb(dir, mb)) return 0;
  return zel_delete_dir_tree_mb(mb, force);
}

int zel_highest_version_mb(const char* name) {
  ZelWchar wide[NAME_UNITS];
  // An unusable name gives 0, the same answer as a name with no versions.
  return to_wide(name, wide) ? zel_get_highest_version(wide) : 0;
}

FILE* zel_vqd_fopen_mb(const char* name, int version, const char* mode) {
  ZelWchar wide[NAME_UNITS];
  return to_wide(name, wide) ? zel_vqd_fopen(wide, version, mode) : nullptr;
}

int zel_access_version_mb(const char* name, int version, int mode) {
  ZelWchar wide[NAME_UNITS];
  if (!to_wide(name, wide)) return -1;
  // When no version exists this stays 0, and the plain name is tested, as it is for a negative
  // version.
  if (version == 0) version = zel_get_highest_version(wide);
  ZelWchar text[NAME_UNITS];
  if (!versioned_text(wide, version, text)) return -1;
  return zel_access_ws(text, mode);
}

int zel_rename_version_mb(const char* old_name, int old_version, const char* new_name,
                          int new_version) {
  ZelWchar old_lower[NAME_UNITS];
  ZelWchar new_lower[NAME_UNITS];
  if (!lower_wide_of(old_name, old_lower) || !lower_wide_of(new_name, new_lower)) return 0;
  // A version of 0 is the old name's highest one.
  if (old_version == 0) old_version = zel_get_highest_version(old_lower);
  // The new name takes its number from the old one, not from its own versions: with "a.prt" at
  // version 4, two zeros move "a.prt.4" to "b.prt.4".
  if (new_version == 0) new_version = zel_get_highest_version(old_lower);
  ZelWchar from[NAME_UNITS];
  ZelWchar to[NAME_UNITS];
  if (!versioned_text(old_lower, old_version, from) ||
      !versioned_text(new_lower, new_version, to)) {
    return 0;
  }
  // With an old version above 0 the text ends in a number, never in ".*", so File_rename moves a
  // single file.
  return File_rename(from, to);
}

int zel_delete_version_mb(const char* name, int version) {
  ZelWchar lower[NAME_UNITS];
  if (!lower_wide_of(name, lower)) return 0;
  // A suffix in the name wins over the argument: "a.prt.2" with version 5 deletes "a.prt.2". A
  // negative version deletes the name as given.
  if (has_version(lower) || version < 0) return zel_delete_file_ws(lower);
  // Without any version on disk this stays 0, and the delete is tried on the plain name.
  if (version == 0) version = zel_get_highest_version(lower);
  ZelWchar text[NAME_UNITS];
  if (!versioned_text(lower, version, text)) return 0;
  return zel_delete_file_ws(text);
}
