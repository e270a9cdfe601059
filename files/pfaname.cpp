// Names into file records: the parser of host, device, neutral path, name,
// extension and version, environment and home expansion, classification of
// the object type, and the setters of single parts.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "files/fnames.h"
#include "files/pfa.h"
#include "foundation/strutil.h"
#include "foundation/wstring.h"
#include "foundation/wtext.h"
#include "platform/base.h"
#include "platform/paths.h"

namespace {

// Working texts of the parser: room for a host, a device and a full path.
constexpr size_t PARSE_SIZE = 2 * ZEL_PATH_SIZE;
// Names built by the name layer (file parts, operating-system names) come
// into buffers of this size, twice what their builders promise.
constexpr size_t NAME_OUT_SIZE = 2 * ZEL_PATH_SIZE;

// The process-wide home-directory record, valid after the first success.
ZelFile s_home;
bool s_home_valid = false;
// Set while the home record is being named: a home value that needs the
// home directory itself ("~..." directly or through a variable) is refused
// instead of expanding without end.
bool s_home_busy = false;

// Copies n characters of text into a field of `size` bytes; false when they
// do not fit with the terminator.
bool set_field(char* field, size_t size, const char* text, size_t n) {
  if (n >= size) return false;
  memmove(field, text, n);
  field[n] = 0;
  return true;
}

bool name_chars_allowed(const char* name) {
  if (strlen(name) >= PARSE_SIZE) return false;
  ZelWchar wide[PARSE_SIZE];
  strtows(wide, name);
  return !zel_wname_has_bad_char(wide);
}

int16_t version_value(const char* text) { return static_cast<int16_t>(strtol(text, nullptr, 10)); }

// Cuts a long name (a last component without '/' behind it) off the path.
void cut_long_name(ZelFile* rec) {
  char* slash = strrchr(rec->path, '/');
  if (slash != nullptr) {
    slash[1] = 0;
  } else {
    rec->path[0] = 0;
  }
}

// Puts `name` behind the last '/' of the path, replacing a long name there.
bool put_long_name(ZelFile* rec, const char* name) {
  const char* slash = strrchr(rec->path, '/');
  const size_t keep = slash != nullptr ? static_cast<size_t>(slash - rec->path) + 1 : 0;
  const size_t n = strlen(name);
  if (keep + n >= static_cast<size_t>(ZEL_PATH_SIZE)) return false;
  memcpy(rec->path + keep, name, n + 1);
  rec->name[0] = 0;
  return true;
}

// A name of 32 or more characters stands as the last component of the path.
bool store_name(ZelFile* rec, const char* name) {
  const size_t n = strlen(name);
  if (n < static_cast<size_t>(ZEL_NAME_SIZE)) return set_field(rec->name, ZEL_NAME_SIZE, name, n);
  const size_t used = strlen(rec->path);
  if (used + n >= static_cast<size_t>(ZEL_PATH_SIZE)) return false;
  memcpy(rec->path + used, name, n + 1);
  rec->name[0] = 0;
  return true;
}

// The whole-name fallback: the name part, extension and version included,
// is the name (or, when long, the last component of the path).
int keep_whole_name(ZelFile* rec, const char* whole) {
  const size_t n = strlen(whole);
  if (n < static_cast<size_t>(ZEL_NAME_SIZE)) {
    set_field(rec->name, ZEL_NAME_SIZE, whole, n);
    return PFA_E_NO_ERROR;
  }
  return put_long_name(rec, whole) ? PFA_E_NO_ERROR : PFA_E_INVALID_INPUT;
}

// --- Paths ---

// Collects the neutral form of a path: each component with '/' behind it.
struct PathText {
  char text[PARSE_SIZE];
  size_t length;
  bool overflow;
};

void path_add(PathText* path, const char* component, size_t n) {
  if (path->length + n + 1 >= sizeof path->text) {
    path->overflow = true;
    return;
  }
  memcpy(path->text + path->length, component, n);
  path->length += n;
  path->text[path->length++] = '/';
  path->text[path->length] = 0;
}

void path_add_root(PathText* path) {
  path->text[0] = '/';
  path->text[1] = 0;
  path->length = 1;
}

// The VMS form: [a.b], [.a] (relative), [-.a] (relative from the parent) and
// the directory file [a.b]c.DIR.
int vms_path(const char* dir, PathText* out) {
  if (dir[0] != '[') return PFA_E_INVALID_INPUT;
  char text[ZEL_PATH_SIZE];
  set_field(text, sizeof text, dir, strlen(dir));
  if (text[1] != '.' && text[1] != '-') path_add_root(out);
  char* close = strchr(text, ']');
  if (close != nullptr && close[1] != 0) {
    *close = '.';
    char* dot = strchr(close + 1, '.');
    if (dot == nullptr || strncmp(dot, ".DIR", 4) != 0) return PFA_E_INVALID_INPUT;
    *dot = 0;
  }
  for (const char* p = text + 1; *p != 0;) {
    const size_t n = strcspn(p, "[.]");
    if (n == 1 && p[0] == '-') {
      path_add(out, "^", 1);
    } else if (n > 0) {
      path_add(out, p, n);
    }
    p += n;
    if (*p != 0) p++;
  }
  return PFA_E_NO_ERROR;
}

// The backslash form (separators '\' and '/') and the slash form ('/').
int plain_path(const char* dir, PathText* out) {
  const bool backslash = strchr(dir, '\\') != nullptr;
  const char* separators = backslash ? "\\/" : "/";
  if (dir[0] == '/' || (backslash && dir[0] == '\\')) path_add_root(out);
  for (const char* p = dir; *p != 0;) {
    const size_t n = strcspn(p, separators);
    if (n == 2 && p[0] == '.' && p[1] == '.') {
      path_add(out, "^", 1);
    } else if (n > 0 && !(n == 1 && p[0] == '.')) {
      path_add(out, p, n);
    }
    p += n;
    if (*p != 0) p++;
  }
  return PFA_E_NO_ERROR;
}

// --- The parser ---

const char* skip_bar(const char* p) { return *p == '|' ? p + 1 : p; }

// "/////host///device/path", "///device/path" and "////path".
int parse_neutral_prefix(ZelFile* rec, const char* text, const char** rest) {
  const char* p = text;
  if (strncmp(text, "/////", 5) == 0) {
    p = text + 5;
    const size_t n = strcspn(p, "|/");
    if (n == 0 || !set_field(rec->host, ZEL_HOST_SIZE, p, n)) return PFA_E_INVALID_INPUT;
    p += n;
    if (strncmp(p, "///", 3) != 0) {
      *rest = skip_bar(p);
      return PFA_E_NO_ERROR;
    }
  } else if (text[3] == '/') {
    while (p[1] == '/') p++;
    *rest = p;
    return PFA_E_NO_ERROR;
  }
  p += 3;
  const size_t n = strcspn(p, "|/");
  if (!set_field(rec->device, ZEL_DEVICE_SIZE, p, n)) return PFA_E_INVALID_INPUT;
  // A '|' closes a host or device that a relative path follows.
  *rest = skip_bar(p + n);
  return PFA_E_NO_ERROR;
}

// "\\host\d$\path"; two backslashes without a further one are left alone.
int parse_unc_prefix(ZelFile* rec, const char* text, const char** rest) {
  if (text[0] != '\\' || text[1] != '\\') return PFA_E_NO_ERROR;
  const char* host = text + 2;
  const char* end = strchr(host, '\\');
  if (end == nullptr) return PFA_E_NO_ERROR;
  if (!set_field(rec->host, ZEL_HOST_SIZE, host, static_cast<size_t>(end - host))) {
    return PFA_E_INVALID_INPUT;
  }
  if (!isalpha(static_cast<unsigned char>(end[1])) || end[2] != '$' || end[3] != '\\') {
    return PFA_E_INVALID_INPUT;
  }
  set_field(rec->device, ZEL_DEVICE_SIZE, end + 1, 1);
  *rest = end + 3;
  return PFA_E_NO_ERROR;
}

// "host:/path", "host::path", then "device:path" or "$device/path".
int parse_colon_prefix(ZelFile* rec, const char* text, const char** rest) {
  const char* p = text;
  const char* colon = strchr(text, ':');
  const size_t before = static_cast<size_t>(colon - text);
  if (before < static_cast<size_t>(ZEL_HOST_SIZE) && (colon[1] == ':' || colon[1] == '/')) {
    set_field(rec->host, ZEL_HOST_SIZE, text, before);
    p = colon + (colon[1] == ':' ? 2 : 1);
  }
  colon = strchr(p, ':');
  const char* slash = strchr(p, '/');
  if (colon != nullptr) {
    const size_t n = static_cast<size_t>(colon - p);
    if (n == 0 || !set_field(rec->device, ZEL_DEVICE_SIZE, p, n)) return PFA_E_INVALID_INPUT;
    p = colon + 1;
  } else if (p[0] == '$' && slash != nullptr) {
    if (!set_field(rec->device, ZEL_DEVICE_SIZE, p + 1, static_cast<size_t>(slash - p - 1))) {
      return PFA_E_INVALID_INPUT;
    }
    p = slash;
  }
  *rest = p;
  return PFA_E_NO_ERROR;
}

int parse_prefix(ZelFile* rec, const char* text, const char** rest) {
  *rest = text;
  if (strncmp(text, "///", 3) == 0) return parse_neutral_prefix(rec, text, rest);
  if (strchr(text, ':') == nullptr) return parse_unc_prefix(rec, text, rest);
  return parse_colon_prefix(rec, text, rest);
}

// Extension and version behind the name: `part` is the whole name part,
// `name` the name cut from it, `rest` the text behind the name's '.'.
int parse_ext_version(ZelFile* rec, const char* part, const char* name, const char* rest) {
  const char separator = strchr(rest, ';') != nullptr ? ';' : '.';
  const char* end = strchr(rest, separator);
  const size_t n = end != nullptr ? static_cast<size_t>(end - rest) : strlen(rest);
  char token[PARSE_SIZE];
  set_field(token, sizeof token, rest, n);
  const bool last = end == nullptr;

  if (n == 0) return keep_whole_name(rec, part);
  if (n == 3 && name[0] != '.' && name_chars_allowed(name)) {
    if (last && pfa_is_version_text(token)) {
      rec->version = version_value(token);
      rec->obj_type = PFA_OBJ_NONE;
      return PFA_E_NO_ERROR;
    }
    if (pfa_set_ext(rec, token) != PFA_E_NO_ERROR) return PFA_E_INVALID_INPUT;
  } else {
    rec->obj_type = PFA_OBJ_NONE;
    if (n != 3) {
      if (last && pfa_is_version_text(token)) {
        rec->version = version_value(token);
        return PFA_E_NO_ERROR;
      }
      if (n > 3) return keep_whole_name(rec, part);
    }
    set_field(rec->extension, ZEL_EXT_SIZE, token, n);
  }
  if (end == nullptr || end[1] == 0) return PFA_E_NO_ERROR;
  if (pfa_is_version_text(end + 1)) {
    rec->version = version_value(end + 1);
    return PFA_E_NO_ERROR;
  }
  const int status = keep_whole_name(rec, part);
  rec->obj_type = PFA_OBJ_NONE;
  rec->extension[0] = 0;
  return status;
}

// The file part: name, then extension and version.
int parse_file_part(ZelFile* rec, const char* part) {
  const size_t length = strlen(part);
  size_t n = length;
  if (part[0] == '.') {
    const char* last = strrchr(part, '.');
    if (last != part) n = static_cast<size_t>(last - part);  // .profile stays whole
  } else if (part[length - 1] != '.') {
    const char* dot = strchr(part, '.');
    if (dot != nullptr) n = static_cast<size_t>(dot - part);
  }
  char name[PARSE_SIZE];
  set_field(name, sizeof name, part, n);
  if (!store_name(rec, name)) return PFA_E_INVALID_INPUT;
  const char* after = part + n;
  if (after[0] == 0 || after[1] == 0) {
    rec->obj_type = PFA_OBJ_NONE;
    return PFA_E_NO_ERROR;
  }
  return parse_ext_version(rec, part, name, after + 1);
}

// The text behind host and device: directory part, then the file part.
int parse_rest(ZelFile* rec, const char* rest) {
  const char* separator = strrchr(rest, ']');
  if (separator == nullptr) separator = strrchr(rest, '/');
  if (separator == nullptr) separator = strrchr(rest, '\\');
  char dir[PARSE_SIZE + 4] = "";
  const char* part = rest;
  if (separator != nullptr) {
    set_field(dir, sizeof dir, rest, static_cast<size_t>(separator - rest) + 1);
    part = separator + 1;
  } else if (strchr(rest, '[') != nullptr) {
    return PFA_E_INVALID_INPUT;
  }
  if (strcmp(part, ".") == 0) {
    part = "";
  } else if (strcmp(part, "..") == 0) {
    part = "";
    const size_t used = strlen(dir);
    set_field(dir + used, sizeof dir - used, used != 0 ? "../" : "..", used != 0 ? 3 : 2);
  }
  if (dir[0] != 0 && pfa_set_path(rec, dir) != PFA_E_NO_ERROR) return PFA_E_INVALID_INPUT;
  if (part[0] == 0) {
    pfa_set_obj_type(rec, PFA_OBJ_DIRECTORY);
    return PFA_E_NO_ERROR;
  }
  return parse_file_part(rec, part);
}

// --- Environment and home ---

// '[' and the dots before a replaced variable become '\' ([a.$V.b]c).
void vms_before(char* text, size_t dollar) {
  char* open = static_cast<char*>(memchr(text, '[', dollar));
  if (open == nullptr) return;
  *open = '\\';
  for (size_t i = 0; i < dollar; i++) {
    if (text[i] == '.') text[i] = '\\';
  }
}

// The last ']' of the text behind the value, and the dots before it, become '\'.
void vms_after(char* rest) {
  char* close = strrchr(rest, ']');
  if (close == nullptr) return;
  for (char* p = rest; p < close; p++) {
    if (*p == '.') *p = '\\';
  }
  *close = '\\';
}

// Expands the variables of `text` into `out` (ZEL_PATH_SIZE bytes); false
// when the text or its expansion does not fit.
bool expand_env(const char* text, char* out) {
  char buffer[ZEL_PATH_SIZE];
  if (!set_field(buffer, sizeof buffer, text, strlen(text))) return false;
  size_t scan = 0;
  bool first = true;
  for (;;) {
    char* dollar = strchr(buffer + scan, '$');
    if (dollar == nullptr) break;
    const size_t at = static_cast<size_t>(dollar - buffer);
    const size_t n = strcspn(dollar + 1, "./\\]");
    const size_t tail = at + 1 + n;  // the terminating character or the end
    const bool to_end = buffer[tail] == 0;
    char name[ZEL_PATH_SIZE];
    set_field(name, sizeof name, dollar + 1, n);
    const char* value = n > 0 ? win_getenv(name) : nullptr;
    if (value == nullptr) {
      if (to_end) break;
      scan = tail;
      continue;
    }
    const size_t value_length = strlen(value);
    const size_t tail_length = strlen(buffer + tail);
    if (at + value_length + tail_length >= sizeof buffer) return false;
    if (first && at > 0) vms_before(buffer, at);
    memmove(buffer + at + value_length, buffer + tail, tail_length + 1);
    memcpy(buffer + at, value, value_length);
    if (first && !to_end) vms_after(buffer + at + value_length);
    first = false;
    if (to_end) break;
    scan = at + value_length;
  }
  memcpy(out, buffer, strlen(buffer) + 1);
  return true;
}

// Names the home record from HOME, or from HOMEPATH on the device of
// HOMEDRIVE; the record is always a directory.
bool name_home() {
  pfa_init_zel_file(&s_home);
  char value[ZEL_PATH_SIZE];
  char drive[ZEL_DEVICE_SIZE] = "";
  const char* home = win_getenv("HOME");
  const bool from_path = home == nullptr;
  if (from_path) {
    home = win_getenv("HOMEPATH");
    const char* drive_text = win_getenv("HOMEDRIVE");
    if (home == nullptr || drive_text == nullptr) return false;
    if (!set_field(drive, sizeof drive, drive_text, strcspn(drive_text, ":"))) return false;
  }
  if (!set_field(value, sizeof value, home, strlen(home))) return false;
  if (value[0] == '~') return false;
  if (pfa_set_full_name(&s_home, value) != PFA_E_NO_ERROR) return false;
  if (from_path) set_field(s_home.device, ZEL_DEVICE_SIZE, drive, strlen(drive));
  // "~/x" must name x inside the home directory even when the directory
  // cannot be seen on disk.
  return pfa_set_obj_type(&s_home, PFA_OBJ_DIRECTORY) == PFA_E_NO_ERROR;
}

// The file part (name, extension, version) becomes the last component of
// the path, and the record a directory.
int make_directory(ZelFile* rec) {
  char part[NAME_OUT_SIZE] = "";
  const int status = pfa_get_os_name_parts(rec, PFA_PARTS_FILE, part);
  if (status != PFA_E_NO_ERROR) return status;
  const size_t path_length = strlen(rec->path);
  if (rec->name[0] != 0 || strlen(part) < static_cast<size_t>(ZEL_NAME_SIZE)) {
    rec->name[0] = 0;
  } else if (path_length > 0 && rec->path[path_length - 1] == '/') {
    part[0] = 0;  // the long name is already a directory component
  } else {
    cut_long_name(rec);
  }
  set_field(rec->extension, ZEL_EXT_SIZE, "DIR", 3);
  rec->version = 0;
  rec->obj_type = PFA_OBJ_DIRECTORY;
  if (part[0] == 0) return PFA_E_NO_ERROR;
  return pfa_append_subdir(rec, part, rec);
}

// Converts a wide field of `units` units (terminated within it or not).
void narrow_part(const ZelWchar* wide, size_t units, char* out) {
  ZelWchar copy[ZEL_PATH_SIZE];
  size_t n = 0;
  while (n < units && n + 1 < ZEL_PATH_SIZE && wide[n] != 0) n++;
  memcpy(copy, wide, n * sizeof(ZelWchar));
  copy[n] = 0;
  wstostr(out, copy);
}

}  // namespace

// --- Names ---

int pfa_set_full_name(ZelFile* rec, const char* text) {
  if (!pfa_is_valid(rec)) return PFA_E_NOT_VALID;
  if (rec == pfa_get_current_dir()) return PFA_E_INVALID_INPUT;
  if (text == nullptr || strlen(text) >= static_cast<size_t>(ZEL_PATH_SIZE)) {
    return PFA_E_INVALID_INPUT;
  }
  char expanded[ZEL_PATH_SIZE];
  if (!expand_env(text, expanded)) return PFA_E_INVALID_INPUT;
  char homed[ZEL_PATH_SIZE];
  if (!pfa_expand_home(expanded, homed)) return PFA_E_INVALID_INPUT;
  const int status = pfa_parse_name(rec, homed);
  if (status != PFA_E_NO_ERROR) return status;
  if (rec->obj_type == PFA_OBJ_DIRECTORY && rec->name[0] == 0) return PFA_E_NO_ERROR;
  rec->obj_type = PFA_OBJ_UNCLASSIFIED;
  return pfa_classify_object(rec);
}

int pfa_parse_name(ZelFile* rec, const char* text) {
  if (rec == nullptr) return PFA_E_NOT_VALID;
  if (text == nullptr) return PFA_E_INVALID_INPUT;
  rec->host[0] = 0;
  rec->device[0] = 0;
  rec->path[0] = 0;
  rec->name[0] = 0;
  rec->extension[0] = 0;
  rec->obj_type = PFA_OBJ_UNCLASSIFIED;
  rec->version = 0;
  char work[PARSE_SIZE] = {};
  if (!set_field(work, sizeof work, text, strlen(text))) return PFA_E_INVALID_INPUT;
  const char* rest = work;
  const int status = parse_prefix(rec, work, &rest);
  if (status != PFA_E_NO_ERROR) return status;
  return parse_rest(rec, rest);
}

int pfa_is_version_text(const char* text) {
  if (text == nullptr) return 0;
  const char* digits = text[0] == '-' ? text + 1 : text;
  if (!isdigit(static_cast<unsigned char>(digits[0]))) return 0;
  if (digits == text && digits[0] == '0') return 0;
  long value = 0;
  for (const char* p = digits; *p != 0; p++) {
    if (!isdigit(static_cast<unsigned char>(*p))) return 0;
    value = value * 10 + (*p - '0');
    if (value > 32768) return 0;  // stop before the value can overflow
  }
  if (digits != text) value = -value;
  return value >= INT16_MIN && value <= INT16_MAX ? 1 : 0;
}

// --- Expansion ---

void pfa_expand_env_vars(const char* text, char* out) {
  if (out == nullptr) return;
  if (text == nullptr) {
    out[0] = 0;
    return;
  }
  char result[ZEL_PATH_SIZE];
  if (expand_env(text, result)) {
    memcpy(out, result, strlen(result) + 1);
  } else if (strlen(text) < static_cast<size_t>(ZEL_PATH_SIZE)) {
    // The expansion does not fit: the text stays as it is.
    memmove(out, text, strlen(text) + 1);
  } else {
    out[0] = 0;
  }
}

int pfa_expand_home(const char* text, char* out) {
  if (text == nullptr || out == nullptr) return 0;
  const size_t length = strlen(text);
  if (text[0] != '~') {
    if (length >= static_cast<size_t>(ZEL_PATH_SIZE)) return 0;
    memmove(out, text, length + 1);
    return 1;
  }
  const char next = text[1];
  if (next != 0 && next != '/' && next != '\\' && next != '.' && next != ']') return 0;
  ZelFile home;
  pfa_init_zel_file(&home);
  if (pfa_get_home_dir(&home) != 0) return 0;
  char dir[NAME_OUT_SIZE] = "";
  if (pfa_get_os_name(&home, dir) != PFA_E_NO_ERROR) return 0;
  const char* tail = next == 0 ? text + 1 : text + 2;
  const size_t dir_length = strlen(dir);
  const size_t tail_length = strlen(tail);
  if (dir_length + tail_length >= static_cast<size_t>(ZEL_PATH_SIZE)) return 0;
  char result[ZEL_PATH_SIZE];
  memcpy(result, dir, dir_length);
  memcpy(result + dir_length, tail, tail_length + 1);
  memcpy(out, result, dir_length + tail_length + 1);
  return 1;
}

int pfa_get_home_dir(ZelFile* out) {
  if (out == nullptr) return 1;
  if (!s_home_valid) {
    if (s_home_busy) return 1;
    s_home_busy = true;
    s_home_valid = name_home();
    s_home_busy = false;
    if (!s_home_valid) return 1;
  }
  *out = s_home;
  return 0;
}

void pfa_reset_home_dir() { s_home_valid = false; }

// --- Classification and the part setters ---

int pfa_classify_object(ZelFile* rec) {
  if (!pfa_is_valid(rec) || rec->obj_type != PFA_OBJ_UNCLASSIFIED) return PFA_E_NOT_VALID;
  if (rec->name[0] != 0 && rec->name[0] != '.' && name_chars_allowed(rec->name)) {
    char ext[ZEL_EXT_SIZE];
    set_field(ext, sizeof ext, rec->extension, strlen(rec->extension));
    pfa_set_ext(rec, ext);
  } else {
    rec->obj_type = PFA_OBJ_NONE;
  }
  if (pfa_is_local_host(rec) != 1) return PFA_E_NO_ERROR;
  char os_name[NAME_OUT_SIZE] = "";
  if (pfa_get_os_name_parts(rec, PFA_PARTS_LOCAL, os_name) != PFA_E_NO_ERROR) {
    return PFA_E_NO_ERROR;
  }
  const size_t length = strlen(os_name);
  if (length > 0 && os_name[length - 1] == '\\') os_name[length - 1] = 0;
  const DWORD attributes = GetFileAttributesA(os_name);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return PFA_E_NO_ERROR;
  }
  return pfa_set_obj_type(rec, PFA_OBJ_DIRECTORY);
}

int pfa_set_host(ZelFile* rec, const char* text) {
  if (!pfa_is_valid(rec)) return PFA_E_NOT_VALID;
  if (text == nullptr || !set_field(rec->host, ZEL_HOST_SIZE, text, strlen(text))) {
    return PFA_E_INVALID_INPUT;
  }
  return PFA_E_NO_ERROR;
}

int pfa_set_device(ZelFile* rec, const char* text) {
  if (!pfa_is_valid(rec)) return PFA_E_NOT_VALID;
  if (text == nullptr || !set_field(rec->device, ZEL_DEVICE_SIZE, text, strlen(text))) {
    return PFA_E_INVALID_INPUT;
  }
  return PFA_E_NO_ERROR;
}

int pfa_set_path(ZelFile* rec, const char* dir) {
  if (!pfa_is_valid(rec)) return PFA_E_NOT_VALID;
  rec->path[0] = 0;
  if (dir == nullptr || strlen(dir) >= static_cast<size_t>(ZEL_PATH_SIZE)) {
    return PFA_E_INVALID_INPUT;
  }
  PathText path{};
  const int status = strchr(dir, '[') != nullptr ? vms_path(dir, &path) : plain_path(dir, &path);
  if (status != PFA_E_NO_ERROR) return status;
  // Every component gains a '/': the neutral form can outgrow the field.
  if (path.overflow || !set_field(rec->path, ZEL_PATH_SIZE, path.text, path.length)) {
    return PFA_E_INVALID_NAME;
  }
  return PFA_E_NO_ERROR;
}

int pfa_set_name(ZelFile* rec, const char* name) {
  if (!pfa_is_valid(rec)) return PFA_E_NOT_VALID;
  if (name == nullptr) return PFA_E_INVALID_INPUT;
  const size_t path_length = strlen(rec->path);
  if (rec->name[0] != 0) {
    rec->name[0] = 0;
  } else if (path_length >= static_cast<size_t>(ZEL_NAME_SIZE) &&
             rec->path[path_length - 1] != '/') {
    cut_long_name(rec);
  }
  const size_t n = strlen(name);
  if (n < static_cast<size_t>(ZEL_NAME_SIZE)) {
    set_field(rec->name, ZEL_NAME_SIZE, name, n);
    if (!name_chars_allowed(rec->name)) rec->obj_type = PFA_OBJ_NONE;
    return PFA_E_NO_ERROR;
  }
  const size_t used = strlen(rec->path);
  if (!set_field(rec->path + used, ZEL_PATH_SIZE - used, name, n)) return PFA_E_INVALID_INPUT;
  rec->obj_type = PFA_OBJ_NONE;
  return PFA_E_NO_ERROR;
}

int pfa_set_ext(ZelFile* rec, const char* ext) {
  if (!pfa_is_valid(rec)) return PFA_E_NOT_VALID;
  if (ext == nullptr || ext[0] == 0) {
    rec->extension[0] = 0;
    rec->obj_type = PFA_OBJ_NONE;
    return PFA_E_NO_ERROR;
  }
  if (!set_field(rec->extension, ZEL_EXT_SIZE, ext, strlen(ext))) return PFA_E_INVALID_INPUT;
  const int code = zel_ext_to_obj_type(rec->extension);
  if (code == PFA_OBJ_DIRECTORY) {
    rec->obj_type = PFA_OBJ_NONE;
    return PFA_E_NO_ERROR;
  }
  pfa_dir_to_file(rec);
  // -2: not in the table; -1: the table's empty last row.
  rec->obj_type = code == -2 || code == -1 ? PFA_OBJ_NONE : static_cast<int16_t>(code);
  return PFA_E_NO_ERROR;
}

int pfa_dir_to_file(ZelFile* rec) {
  if (!pfa_is_valid(rec)) return PFA_E_NOT_VALID;
  if (rec->obj_type != PFA_OBJ_DIRECTORY || rec->name[0] != 0) return PFA_E_NO_ERROR;
  const size_t length = strlen(rec->path);
  if (length == 0 || rec->path[length - 1] != '/') return PFA_E_NO_ERROR;
  rec->path[length - 1] = 0;
  char* slash = strrchr(rec->path, '/');
  char* last = slash != nullptr ? slash + 1 : rec->path;
  const size_t n = strlen(last);
  // The root has no last component to become the name.
  if (n > 0 && n < static_cast<size_t>(ZEL_NAME_SIZE)) {
    set_field(rec->name, ZEL_NAME_SIZE, last, n);
    *last = 0;
  } else {
    rec->path[length - 1] = '/';
  }
  return PFA_E_NO_ERROR;
}

int pfa_set_obj_type(ZelFile* rec, int code) {
  if (!pfa_is_valid(rec)) return PFA_E_NOT_VALID;
  if (rec->obj_type == code) return PFA_E_NO_ERROR;
  if (code == PFA_OBJ_NONE) {
    rec->obj_type = PFA_OBJ_NONE;
    return PFA_E_NO_ERROR;
  }
  if (code == PFA_OBJ_DIRECTORY) return make_directory(rec);
  pfa_dir_to_file(rec);
  const char* ext = zel_obj_type_to_ext(code);
  if (ext == nullptr || ext[0] == 0) return PFA_E_INVALID_INPUT;
  rec->obj_type = static_cast<int16_t>(code);
  set_field(rec->extension, ZEL_EXT_SIZE, ext, strlen(ext));
  return PFA_E_NO_ERROR;
}

// --- Wide parts ---

int pfa_set_from_wparts(const ZelFileWideParts* parts, ZelFile* rec) {
  if (parts == nullptr) return PFA_E_INVALID_INPUT;
  // Four bytes per wide unit at most, and the terminator.
  char text[4 * ZEL_PATH_SIZE + 1];
  narrow_part(parts->host, sizeof parts->host / sizeof(ZelWchar), text);
  int status = pfa_set_host(rec, text);
  if (status != PFA_E_NO_ERROR) return status;
  narrow_part(parts->device, sizeof parts->device / sizeof(ZelWchar), text);
  if ((status = pfa_set_device(rec, text)) != PFA_E_NO_ERROR) return status;
  narrow_part(parts->directory, sizeof parts->directory / sizeof(ZelWchar), text);
  if ((status = pfa_set_path(rec, text)) != PFA_E_NO_ERROR) return status;
  narrow_part(parts->name, sizeof parts->name / sizeof(ZelWchar), text);
  if ((status = pfa_set_name(rec, text)) != PFA_E_NO_ERROR) return status;
  narrow_part(parts->extension, sizeof parts->extension / sizeof(ZelWchar), text);
  if ((status = pfa_set_ext(rec, text)) != PFA_E_NO_ERROR) return status;
  return pfa_set_version(rec, parts->version);
}

int pfa_split_wname(const ZelWchar* name, ZelWchar* host, ZelWchar* device, ZelWchar* directory,
                    ZelWchar* file_name, ZelWchar* extension, int* version) {
  if (name == nullptr || zel_wstrlen(name) >= static_cast<int32_t>(PARSE_SIZE)) {
    return PFA_E_INVALID_INPUT;
  }
  char text[4 * PARSE_SIZE + 1];
  wstostr(text, name);
  ZelFile* rec = nullptr;
  int status = pfa_alloc_zel_file(&rec);
  if (status != PFA_E_NO_ERROR) return status;
  status = pfa_parse_name(rec, text);
  if (status == PFA_E_NO_ERROR) {
    char part[NAME_OUT_SIZE];
    if (host != nullptr) strtows(host, rec->host);
    if (device != nullptr) strtows(device, rec->device);
    if (directory != nullptr) {
      part[0] = 0;
      pfa_get_os_dir(rec, part);
      strtows(directory, part);
    }
    if (file_name != nullptr) {
      part[0] = 0;
      pfa_get_name(rec, part);
      strtows(file_name, part);
    }
    if (extension != nullptr) strtows(extension, rec->extension);
    if (version != nullptr) *version = rec->version;
  }
  pfa_free_zel_file(&rec);
  return status;
}
