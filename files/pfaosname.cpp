// Names built from file records, in operating-system form ("C:\dir\file.prt")
// and neutral form ("///C/dir/file.prt"), and the arithmetic on neutral paths:
// subdirectories, parents, relative paths and whether a record is local.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "files/hostname.h"
#include "files/pfa.h"
#include "foundation/diag.h"
#include "foundation/strutil.h"
#include "foundation/wstring.h"
#include "platform/winsock.h"

namespace {

constexpr std::string_view PARENT_MARK = "^";
constexpr int MAX_COMPONENTS = ZEL_PATH_SIZE / 2 + 1;
constexpr int COMPUTER_NAME_SIZE = 64;  // 63 characters and the terminator
constexpr int CANONICAL_NAME_SIZE = 256;

// A text field of a record; bounded by its width even if a NUL is missing.
std::string_view field(const char* text, int width) {
  return std::string_view(text, strnlen(text, static_cast<size_t>(width)));
}
std::string_view host_of(const ZelFile* rec) { return field(rec->host, ZEL_HOST_SIZE); }
std::string_view device_of(const ZelFile* rec) { return field(rec->device, ZEL_DEVICE_SIZE); }
std::string_view path_of(const ZelFile* rec) { return field(rec->path, ZEL_PATH_SIZE); }
std::string_view name_of(const ZelFile* rec) { return field(rec->name, ZEL_NAME_SIZE); }
std::string_view ext_of(const ZelFile* rec) { return field(rec->extension, ZEL_EXT_SIZE); }

bool is_dir(const ZelFile* rec) { return rec->obj_type == PFA_OBJ_DIRECTORY; }
// Unclassified records and records without object type keep their case.
bool keeps_case(const ZelFile* rec) {
  return rec->obj_type == PFA_OBJ_NONE || rec->obj_type == PFA_OBJ_UNCLASSIFIED;
}

// Stores `text` into a record's field of `width` characters (it fits: the
// callers copy between fields of the same width or shorten).
void set_field(char* target, int width, std::string_view text) {
  const size_t n = text.size() < static_cast<size_t>(width) ? text.size() : width - 1;
  if (n > 0) memmove(target, text.data(), n);
  target[n] = '\0';
}

// A name under construction, never longer than a caller's 256-character
// buffer: text that would pass it marks the name as not formable.
struct NameText {
  char text[ZEL_PATH_SIZE];
  int length = 0;
  bool overflow = false;

  void put_char(char c) {
    if (length + 1 < ZEL_PATH_SIZE) {
      text[length++] = c;
    } else {
      overflow = true;
    }
  }
  void put(std::string_view s) {
    for (char c : s) put_char(c);
  }
  void put_cased(std::string_view s, bool keep) {
    for (char c : s) put_char(keep ? c : static_cast<char>(zel_tolower(c)));
  }
  void put_version(int version) {
    char number[16];
    snprintf(number, sizeof number, ".%d", version);
    put(number);
  }
  void drop_last(char c) {
    if (length > 0 && text[length - 1] == c) length--;
  }
  // Copies the name to `out`: 0, or 4 (with an empty `out`) when too long.
  int finish(char* out) const {
    if (overflow) {
      out[0] = '\0';
      return PFA_E_INVALID_NAME;
    }
    memcpy(out, text, static_cast<size_t>(length));
    out[length] = '\0';
    return PFA_E_NO_ERROR;
  }
};

// The components of a neutral path; `slashed` says whether a '/' followed.
struct Components {
  std::string_view item[MAX_COMPONENTS];
  bool slashed[MAX_COMPONENTS];
  int count = 0;
  bool absolute = false;
};

void split_path(std::string_view path, Components& parts) {
  parts.count = 0;
  parts.absolute = !path.empty() && path[0] == '/';
  size_t at = 0;
  while (at < path.size() && parts.count < MAX_COMPONENTS) {
    const size_t end = path.find('/', at);
    const size_t stop = end == std::string_view::npos ? path.size() : end;
    if (stop > at) {
      parts.item[parts.count] = path.substr(at, stop - at);
      parts.slashed[parts.count] = end != std::string_view::npos;
      parts.count++;
    }
    at = stop + 1;
  }
}

// A long name at the end of a path (a last component without '/').
bool ends_in_long_name(std::string_view path) { return !path.empty() && path.back() != '/'; }

// The path without a long name at its end.
std::string_view dir_part(std::string_view path) {
  if (!ends_in_long_name(path)) return path;
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// The long name at the end of a path, or empty.
std::string_view long_name(std::string_view path) {
  if (!ends_in_long_name(path)) return {};
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void cut_long_name(ZelFile* rec) {
  const std::string_view kept = dir_part(path_of(rec));
  rec->path[kept.size()] = '\0';
}

// For display: a component followed by "^" goes with it; a "^" at the start
// or behind another "^" stays.
void cancel_parent_marks(Components& parts) {
  int kept = 0;
  for (int i = 0; i < parts.count; i++) {
    const bool mark = parts.item[i] == PARENT_MARK;
    if (mark && kept > 0 && parts.item[kept - 1] != PARENT_MARK) {
      kept--;
      continue;
    }
    parts.item[kept] = parts.item[i];
    parts.slashed[kept] = parts.slashed[i];
    kept++;
  }
  parts.count = kept;
}

// Writes resolved components, each followed by `separator`, "^" as "..".
void put_components(NameText& out, const Components& parts, char separator) {
  if (parts.absolute) out.put_char(separator);
  for (int i = 0; i < parts.count; i++) {
    out.put(parts.item[i] == PARENT_MARK ? std::string_view("..") : parts.item[i]);
    out.put_char(separator);
  }
}

void put_os_dir(NameText& out, std::string_view path) {
  Components parts;
  split_path(dir_part(path), parts);
  if (parts.count == 0 && !parts.absolute) return;
  cancel_parent_marks(parts);
  put_components(out, parts, '\\');
}

// The name written for a record: its field, else the long name in its path.
std::string_view written_name(const ZelFile* rec) {
  const std::string_view name = name_of(rec);
  return name.empty() ? long_name(path_of(rec)) : name;
}

void put_os_name(NameText& out, const ZelFile* rec) {
  const std::string_view host = host_of(rec);
  const std::string_view device = device_of(rec);
  if (!host.empty()) {
    out.put("\\\\");
    out.put(host);
    out.put_char('\\');
  }
  if (!device.empty()) {
    out.put(device);
    out.put_char(host.empty() ? ':' : '$');
  }
  if (path_of(rec).empty()) {
    if (is_dir(rec)) out.put(".\\");
  } else {
    put_os_dir(out, path_of(rec));
  }
  out.put_cased(written_name(rec), keeps_case(rec));
  if (!ext_of(rec).empty() && !is_dir(rec)) {
    out.put_char('.');
    out.put_cased(ext_of(rec), keeps_case(rec));
  }
  if (rec->version != 0) out.put_version(rec->version);
}

// The file part of a record whose name lives in its path (a directory's
// last component, or a long name) when the path itself is not asked for.
int put_file_part_from_path(const ZelFile* rec, int mask, char* out) {
  NameText text;
  Components parts;
  split_path(path_of(rec), parts);
  if (parts.count > 0) {
    const std::string_view last = parts.item[parts.count - 1];
    if (is_dir(rec) || last.size() >= static_cast<size_t>(ZEL_NAME_SIZE)) text.put(last);
  }
  if (is_dir(rec)) return text.finish(out);
  if ((mask & PFA_PART_EXT) != 0 && !ext_of(rec).empty()) {
    text.put_char('.');
    text.put(ext_of(rec));
  }
  if ((mask & PFA_PART_VERSION) != 0 && rec->version != 0) text.put_version(rec->version);
  return text.finish(out);
}

// Text of at most `units` - 1 wide units into a wide field; 4 when longer.
int put_wide(std::string_view text, ZelWchar* out, int units) {
  char narrow[ZEL_PATH_SIZE];
  set_field(narrow, ZEL_PATH_SIZE, text);
  ZelWchar wide[ZEL_PATH_SIZE];
  strtows(wide, narrow);
  const int32_t length = zel_wstrlen(wide);
  if (length >= units) return PFA_E_INVALID_NAME;
  memcpy(out, wide, sizeof(ZelWchar) * static_cast<size_t>(length + 1));
  return PFA_E_NO_ERROR;
}

// The computer name, read once it is available.
const char* computer_name() {
  static char s_name[COMPUTER_NAME_SIZE] = "";
  static bool s_read = false;
  if (!s_read) {
    if (zel_get_computer_name(s_name, COMPUTER_NAME_SIZE) != 0) {
      s_read = true;
    } else {
      s_name[0] = '\0';
    }
  }
  return s_name;
}

// The canonical host name of this computer, looked up once; empty when the
// computer's name cannot be looked up.
const char* own_canonical_name() {
  static char s_canonical[CANONICAL_NAME_SIZE] = "";
  static bool s_looked_up = false;
  if (!s_looked_up) {
    s_looked_up = true;
    const char* own = computer_name();
    const hostent* entry = own[0] != '\0' ? zel_gethostbyname(own) : nullptr;
    if (entry != nullptr && entry->h_name != nullptr) {
      snprintf(s_canonical, sizeof s_canonical, "%s", entry->h_name);
    }
  }
  return s_canonical;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (zel_toupper(static_cast<unsigned char>(a[i])) !=
        zel_toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Equal ignoring case, or one empty and the other `own`.
bool same_place(std::string_view a, std::string_view b, std::string_view own) {
  if (equal_ignoring_case(a, b)) return true;
  if (a.empty()) return equal_ignoring_case(b, own);
  if (b.empty()) return equal_ignoring_case(a, own);
  return false;
}

// Puts `base` in front of the relative `rel` and resolves the parent marks
// of the result into `out`: a "^" removes the component in front of it; at
// the root it is dropped; at the start of a relative path it ends the
// resolution, leaving the rest as written.
void resolve_combined(std::string_view combined, NameText& out) {
  Components parts;
  split_path(combined, parts);
  Components kept;
  kept.absolute = parts.absolute;
  int i = 0;
  for (; i < parts.count; i++) {
    if (parts.item[i] == PARENT_MARK) {
      if (kept.count > 0) {
        kept.count--;
        continue;
      }
      if (parts.absolute) continue;
      break;
    }
    kept.item[kept.count] = parts.item[i];
    kept.slashed[kept.count] = parts.slashed[i];
    kept.count++;
  }
  for (; i < parts.count; i++) {
    kept.item[kept.count] = parts.item[i];
    kept.slashed[kept.count] = parts.slashed[i];
    kept.count++;
  }
  if (kept.absolute) out.put_char('/');
  for (int k = 0; k < kept.count; k++) {
    out.put(kept.item[k]);
    if (kept.slashed[k]) out.put_char('/');
  }
}

}  // namespace

int pfa_get_os_name(const ZelFile* rec, char* out) {
  if (!pfa_is_valid(rec) || out == nullptr) return PFA_E_NOT_VALID;
  NameText text;
  put_os_name(text, rec);
  return text.finish(out);
}

int pfa_get_os_name_parts(const ZelFile* rec, int mask, char* out) {
  if (!pfa_is_valid(rec) || out == nullptr) return PFA_E_NOT_VALID;
  // Only a mask that asks for the name can want the name kept in the path.
  if ((mask & PFA_PART_PATH) == 0 && (mask & PFA_PART_NAME) != 0 && name_of(rec).empty()) {
    return put_file_part_from_path(rec, mask, out);
  }
  ZelFile part = *rec;
  if ((mask & PFA_PART_HOST) == 0) part.host[0] = '\0';
  if ((mask & PFA_PART_DEVICE) == 0) part.device[0] = '\0';
  if ((mask & PFA_PART_PATH) == 0) part.path[0] = '\0';
  if ((mask & PFA_PART_NAME) == 0) {
    part.name[0] = '\0';
    cut_long_name(&part);
    part.obj_type = PFA_OBJ_DIRECTORY;
  }
  if ((mask & PFA_PART_EXT) == 0) part.extension[0] = '\0';
  if ((mask & PFA_PART_VERSION) == 0) part.version = 0;
  NameText text;
  put_os_name(text, &part);
  return text.finish(out);
}

int pfa_get_neutral_name(const ZelFile* rec, char* out) {
  if (!pfa_is_valid(rec) || out == nullptr) return PFA_E_NOT_VALID;
  if (rec->obj_type == PFA_OBJ_UNCLASSIFIED) return PFA_E_NOT_VALID;
  const std::string_view host = host_of(rec);
  const std::string_view device = device_of(rec);
  const std::string_view path = path_of(rec);
  NameText text;
  if (!host.empty()) {
    text.put("/////");
    text.put(host);
  }
  if (!device.empty()) {
    text.put("///");
    text.put(device);
  }
  if (path.empty()) {
    if (!host.empty() || !device.empty()) {
      dbg_err_crash("pfa_get_neutral_name", "pfa has host and/or device with relative path\n");
      text.put_char('|');
    }
    if (is_dir(rec)) text.put("./");
  } else {
    // A relative path behind a host or device is marked off with '|', or it
    // would run into the device's name ("///C" + "a/") and parse back wrong.
    if (path[0] != '/' && (!host.empty() || !device.empty())) text.put_char('|');
    Components parts;
    split_path(path, parts);
    cancel_parent_marks(parts);
    put_components(text, parts, '/');
  }
  const bool keep = rec->obj_type == PFA_OBJ_NONE;
  if (name_of(rec).empty()) {
    if (!is_dir(rec)) text.drop_last('/');
  } else {
    text.put_cased(name_of(rec), keep);
  }
  if (!is_dir(rec) && !ext_of(rec).empty()) {
    text.put_char('.');
    text.put_cased(ext_of(rec), keep);
  }
  if (rec->version != 0) text.put_version(rec->version);
  return text.finish(out);
}

int pfa_get_os_dir(const ZelFile* rec, char* out) {
  if (!pfa_is_valid(rec) || out == nullptr) return PFA_E_NOT_VALID;
  NameText text;
  put_os_dir(text, path_of(rec));
  return text.finish(out);
}

int pfa_get_host(const ZelFile* rec, char* out) {
  if (!pfa_is_valid(rec) || out == nullptr) return PFA_E_NOT_VALID;
  set_field(out, ZEL_HOST_SIZE, host_of(rec));
  return PFA_E_NO_ERROR;
}

int pfa_get_device(const ZelFile* rec, char* out) {
  if (!pfa_is_valid(rec) || out == nullptr) return PFA_E_NOT_VALID;
  set_field(out, ZEL_DEVICE_SIZE, device_of(rec));
  return PFA_E_NO_ERROR;
}

int pfa_get_ext(const ZelFile* rec, char* out) {
  if (!pfa_is_valid(rec) || out == nullptr) return PFA_E_NOT_VALID;
  set_field(out, ZEL_EXT_SIZE, ext_of(rec));
  return PFA_E_NO_ERROR;
}

int pfa_get_name(const ZelFile* rec, char* out) {
  if (!pfa_is_valid(rec) || out == nullptr) return PFA_E_NOT_VALID;
  set_field(out, ZEL_PATH_SIZE, written_name(rec));
  return PFA_E_NO_ERROR;
}

int pfa_get_wparts(const ZelFile* rec, ZelFileWideParts* out) {
  if (!pfa_is_valid(rec) || out == nullptr) return PFA_E_NOT_VALID;
  char directory[ZEL_PATH_SIZE];
  int status = put_wide(host_of(rec), out->host, static_cast<int>(std::size(out->host)));
  if (status == 0) {
    status = put_wide(device_of(rec), out->device, static_cast<int>(std::size(out->device)));
  }
  if (status == 0) status = pfa_get_os_dir(rec, directory);
  if (status == 0) {
    status = put_wide(directory, out->directory, static_cast<int>(std::size(out->directory)));
  }
  if (status == 0) {
    status = put_wide(written_name(rec), out->name, static_cast<int>(std::size(out->name)));
  }
  if (status == 0) {
    status = put_wide(ext_of(rec), out->extension, static_cast<int>(std::size(out->extension)));
  }
  // The recorded version, as version mode 0 chooses it.
  if (status == 0) out->version = rec->version;
  return status;
}

const char* pfa_get_dir_name(const ZelFile* rec) {
  static char s_dir_name[ZEL_PATH_SIZE];
  if (!pfa_is_valid(rec) || !is_dir(rec)) return nullptr;
  if (pfa_get_os_name_parts(rec, PFA_PARTS_FILE, s_dir_name) != 0) return nullptr;
  return s_dir_name;
}

int pfa_append_subdir(const ZelFile* dir, const char* name, ZelFile* out) {
  if (!pfa_is_valid(dir) || !is_dir(dir) || !pfa_is_valid(out)) return PFA_E_NOT_VALID;
  if (name == nullptr) return PFA_E_INVALID_INPUT;
  const std::string_view path = path_of(dir);
  const std::string_view sub(name);
  const bool remote = !host_of(dir).empty() || !device_of(dir).empty();
  size_t length = path.size() + sub.size() + 1;
  if (path.empty()) {
    if (remote) length++;
  } else if (path.back() != '/') {
    length++;
  }
  if (length >= static_cast<size_t>(ZEL_PATH_SIZE)) return PFA_E_INVALID_NAME;
  char joined[ZEL_PATH_SIZE];
  snprintf(joined, sizeof joined, "%.*s%s%s/", static_cast<int>(path.size()), path.data(),
           path.empty() ? (remote ? "/" : "") : (path.back() != '/' ? "/" : ""), name);
  if (out != dir) pfa_copy_zel_file(dir, out);
  set_field(out->path, ZEL_PATH_SIZE, joined);
  return PFA_E_NO_ERROR;
}

int pfa_get_parent_dir(const ZelFile* in, ZelFile* out) {
  if (!pfa_is_valid(in) || !pfa_is_valid(out)) return PFA_E_NOT_VALID;
  const ZelFile* source = in;
  if (is_dir(in)) {
    if (path_of(in) == "/") return PFA_E_ROOT_DIR;
    if (path_of(in).empty()) {
      source = pfa_get_current_dir();
      if (source == nullptr) return PFA_E_NO_SPACE;
      // No current directory known: there is no parent to give.
      if (path_of(source).empty()) return PFA_E_ERROR;
    }
  }
  ZelFile work = *source;
  if (work.path[0] != '/') {
    const ZelFile* current = pfa_get_current_dir();
    // When this fails the path stays relative.
    if (current != nullptr) pfa_prepend_path(current, &work);
  }
  if (is_dir(&work)) {
    std::string_view path = path_of(&work);
    // Resolving parent marks may have climbed to the root.
    if (path == "/") return PFA_E_ROOT_DIR;
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    // A relative path with no '/' left: the root of the relative path.
    work.path[slash == std::string_view::npos ? 0 : slash + 1] = '\0';
  } else {
    work.name[0] = '\0';
    cut_long_name(&work);
    work.extension[0] = '\0';
    work.obj_type = PFA_OBJ_DIRECTORY;
    work.version = 0;
  }
  if (out == source) {
    *out = work;
  } else {
    pfa_copy_zel_file(&work, out);
  }
  return PFA_E_NO_ERROR;
}

int pfa_get_relative_dir(ZelFile* base, const ZelFile* dir, ZelFile* out) {
  if (!pfa_is_valid(base) || !pfa_is_valid(dir) || !pfa_is_valid(out)) return PFA_E_NOT_VALID;
  if (!is_dir(base) || !is_dir(dir)) return PFA_E_NOT_VALID;
  ZelFile from = *base;  // out may be base or dir itself
  const ZelFile wanted = *dir;
  out->host[0] = '\0';
  out->device[0] = '\0';
  out->path[0] = '\0';
  out->name[0] = '\0';
  out->extension[0] = '\0';
  out->obj_type = PFA_OBJ_UNCLASSIFIED;
  out->version = 0;
  if (!same_place(host_of(&from), host_of(&wanted), computer_name())) return PFA_E_ERROR;
  const ZelFile* current = pfa_get_current_dir();
  const std::string_view current_device = current != nullptr ? device_of(current) : "";
  if (!same_place(device_of(&from), device_of(&wanted), current_device)) return PFA_E_ERROR;
  const size_t base_length = path_of(&from).size();
  if (base_length == 0 || from.path[base_length - 1] != '/') {
    if (base_length + 1 >= static_cast<size_t>(ZEL_PATH_SIZE)) return PFA_E_INVALID_NAME;
    from.path[base_length] = '/';
    from.path[base_length + 1] = '\0';
    if (base != out) set_field(base->path, ZEL_PATH_SIZE, path_of(&from));
  }
  const std::string_view prefix = path_of(&from);
  const std::string_view path = path_of(&wanted);
  if (path.substr(0, prefix.size()) != prefix) return PFA_E_ERROR;
  set_field(out->path, ZEL_PATH_SIZE, path.substr(prefix.size()));
  return pfa_set_obj_type(out, PFA_OBJ_DIRECTORY);
}

int pfa_prepend_path(const ZelFile* base, ZelFile* rel) {
  if (!pfa_is_valid(base) || !pfa_is_valid(rel)) return PFA_E_NOT_VALID;
  const std::string_view rel_path = path_of(rel);
  if (!rel_path.empty() && rel_path[0] == '/') return PFA_E_ROOT_DIR;
  const std::string_view base_path = path_of(base);
  if (base_path.empty()) return PFA_E_INVALID_NAME;
  const bool add_slash = base_path.back() != '/';
  if (base_path.size() + (add_slash ? 1 : 0) + rel_path.size() >= static_cast<size_t>(ZEL_PATH_SIZE)) {
    return PFA_E_INVALID_NAME;
  }
  char combined[ZEL_PATH_SIZE];
  snprintf(combined, sizeof combined, "%.*s%s%.*s", static_cast<int>(base_path.size()),
           base_path.data(), add_slash ? "/" : "", static_cast<int>(rel_path.size()),
           rel_path.data());
  NameText resolved;
  resolve_combined(combined, resolved);
  return resolved.finish(rel->path);
}

int pfa_combine_dirs(const ZelFile* base, const ZelFile* rel, ZelFile* out) {
  if (!pfa_is_valid(base) || !pfa_is_valid(rel) || !pfa_is_valid(out)) return PFA_E_NOT_VALID;
  if (!is_dir(base) || !is_dir(rel)) return PFA_E_NOT_VALID;
  const ZelFile under = *base;  // out may be base itself
  if (out != rel) pfa_copy_zel_file(rel, out);
  set_field(out->host, ZEL_HOST_SIZE, host_of(&under));
  set_field(out->device, ZEL_DEVICE_SIZE, device_of(&under));
  return pfa_prepend_path(&under, out);
}

ZelFile* pfa_get_dir_of_file(const ZelFile* file) {
  ZelFile* rec = nullptr;
  if (pfa_alloc_zel_file(&rec) != 0) return nullptr;
  if (pfa_copy_zel_file(file, rec) != 0) {
    pfa_free_zel_file(&rec);
    return nullptr;
  }
  if (is_dir(rec)) return rec;
  rec->name[0] = '\0';
  cut_long_name(rec);
  rec->extension[0] = '\0';
  rec->version = 0;
  if (pfa_set_obj_type(rec, PFA_OBJ_DIRECTORY) != 0) {
    pfa_free_zel_file(&rec);
    return nullptr;
  }
  return rec;
}

int pfa_is_local_host(const ZelFile* rec) {
  if (!pfa_is_valid(rec)) return -1;
  char host[ZEL_HOST_SIZE];
  set_field(host, ZEL_HOST_SIZE, host_of(rec));
  if (host[0] == '\0') return 1;
  const char* own = computer_name();
  if (own[0] != '\0' && zel_stricmp(own, host) == 0) return 1;
  const hostent* entry = zel_gethostbyname(host);
  if (entry == nullptr || entry->h_name == nullptr) return 0;
  // The entry lives in the resolver's storage, which the next look-up reuses.
  char canonical[CANONICAL_NAME_SIZE];
  snprintf(canonical, sizeof canonical, "%s", entry->h_name);
  const char* own_canonical = own_canonical_name();
  if (own_canonical[0] == '\0') return 0;
  return zel_stricmp(canonical, own_canonical) == 0 ? 1 : 0;
}
