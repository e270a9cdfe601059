// Directory names in two notations: the backslash form (c:\a\b) and the
// bracket form of VMS-style paths ([a.b], relative [.b], b.DIR files).
#include "files/dirforms.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The two suffixes have the same length, and vms_body relies on that when it cuts either one off
// by the size of the upper-case form. A mixed-case ".Dir" matches neither.
constexpr std::string_view DIR_SUFFIX_UPPER = ".DIR";
constexpr std::string_view DIR_SUFFIX_LOWER = ".dir";

// Every result goes through here, cut to the caller's buffer.
void put(char* out, std::string_view text) {
  // A view need not be NUL-terminated, so the precision bounds the read. snprintf terminates the
  // result even when it cuts it; `out` must hold ZEL_DIRFORM_SIZE bytes and must not overlap the
  // text.
  snprintf(out, ZEL_DIRFORM_SIZE, "%.*s", static_cast<int>(text.size()), text.data());
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The text after the drive prefix (up to the first ':'), or all of it.
std::string_view after_drive(const char* name) {
  const char* colon = strchr(name, ':');
  return colon != nullptr ? std::string_view(colon + 1) : std::string_view(name);
}

// The first blank-delimited word of a text.
std::string_view first_word(const char* text) {
  std::string_view view(text);
  size_t start = 0;
  while (start < view.size() && is_blank(view[start])) start++;
  size_t end = start;
  while (end < view.size() && !is_blank(view[end])) end++;
  return view.substr(start, end - start);
}

bool is_body_edge(char c) { return c == '.' || is_blank(c); }

std::string_view trim_body(std::string_view text) {
  while (!text.empty() && is_body_edge(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_body_edge(text.back())) text.remove_suffix(1);
  return text;
}

bool ends_with_dir_suffix(std::string_view text) {
  return text.ends_with(DIR_SUFFIX_UPPER) || text.ends_with(DIR_SUFFIX_LOWER);
}

// The body of a bracket name: the text between the last '[' and the last
// ']', trimmed of dots and blanks, lower-cased. A ']' followed by a dot
// joins what follows as one more component; a name that does not end in
// ']' loses a ".DIR" suffix.
std::string vms_body(const char* name) {
  // For "[a][b]" only the last bracket counts, which leaves "b".
  const char* open = strrchr(name, '[');
  const char* start = open != nullptr ? open + 1 : name;
  const char* close = strrchr(start, ']');
  std::string raw;
  // Text behind the ']' that does not start with a dot is left out: "[A.B]c.txt" gives "a.b".
  if (close != nullptr && close[1] != '.') {
    raw.assign(start, close);
  } else {
    if (close != nullptr) {
      raw.assign(start, close);
      raw += '.';
      // Skips the ']' and its dot, since one dot has just been added: "[A].B.DIR" becomes
      // "A.B.DIR", then "a.b" once the suffix is cut and the case lowered. With nothing behind the
      // dot this is the terminator, still inside the string.
      raw += close + 2;
    } else {
      raw = start;
    }
    if (ends_with_dir_suffix(raw)) raw.resize(raw.size() - DIR_SUFFIX_UPPER.size());
  }
  std::string body(trim_body(raw));
  // The cast keeps bytes above 127 from reaching tolower as negative values, for which its
  // behaviour is undefined.
  for (char& c : body) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return body;
}

}  // namespace

// One trailing backslash is dropped before the search, so "c:\a\b\" and "c:\a\b" both give "c:\a".
// A name without a backslash gives an empty text, and "\a" keeps its root as "\".
int zel_dir_of_path(const char* path, char* out) {
  if (path == nullptr || out == nullptr) return 0;
  std::string_view view(path);
  if (view.ends_with('\\')) view.remove_suffix(1);
  const size_t slash = view.rfind('\\');
  if (slash == std::string_view::npos) {
    put(out, "");
  } else if (slash == 0) {
    put(out, "\\");
  } else {
    put(out, view.substr(0, slash));
  }
  return 1;
}

// Changes the caller's text: a trailing backslash is removed from `path` itself, so it must be
// writable. "c:\a\b\" becomes "c:\a\b" and `out` gets "b".
int zel_last_component(char* path, char* out) {
  if (path == nullptr || out == nullptr) return 0;
  const size_t length = strlen(path);
  if (length > 0 && path[length - 1] == '\\') path[length - 1] = '\0';
  const char* slash = strrchr(path, '\\');
  put(out, slash != nullptr ? slash + 1 : path);
  return 1;
}

// Compares the texts behind the drive prefixes, case included. Base "c:\a" and path "c:\a\b" give
// "b", equal names give an empty text, and "c:\ab" is refused because the match ends inside a
// component.
int zel_relative_to(const char* base, const char* path, char* out) {
  if (base == nullptr || path == nullptr || out == nullptr) return 0;
  const std::string_view b = after_drive(base);
  const std::string_view p = after_drive(path);
  // An empty base matches everything; returning here also keeps b.back() below from reading an
  // empty view.
  if (b.empty()) {
    put(out, p);
    return 1;
  }
  if (!p.starts_with(b)) return 0;
  size_t rest = b.size();
  // A base kept with its trailing backslash ends on a boundary already.
  if (rest < p.size() && p[rest] != '\\' && b.back() != '\\') return 0;
  while (rest < p.size() && p[rest] == '\\') rest++;
  put(out, p.substr(rest));
  return 1;
}

int zel_join_paths(const char* a, const char* b, char* out) {
  if (out == nullptr) return 0;
  // Cleared before the inputs are read, so `out` must not be the same buffer as `a` or `b`.
  out[0] = '\0';
  if (a == nullptr) return 0;
  if (b == nullptr) {
    put(out, a);
    return 1;
  }
  // Blanks end a name here, so "c:\a b" counts as "c:\a"; zel_path_join keeps them.
  std::string_view first = first_word(a);
  std::string_view second = first_word(b);
  if (first.empty() || second.empty()) {
    put(out, first.empty() ? second : first);
    return 1;
  }
  // One backslash at most is taken from each side of the joint: "c:\a\" and "\b" give "c:\a\b". A
  // lone "\" becomes empty here and gets its backslash back from the format.
  if (first.ends_with('\\')) first.remove_suffix(1);
  if (second.starts_with('\\')) second.remove_prefix(1);
  snprintf(out, ZEL_DIRFORM_SIZE, "%.*s%c%.*s", static_cast<int>(first.size()), first.data(),
           '\\', static_cast<int>(second.size()), second.data());
  return 1;
}

// An empty `dir` still gets the separator, so the name "x" becomes "\x".
int zel_path_join(const char* dir, const char* name, char* out) {
  if (dir == nullptr || name == nullptr || out == nullptr) return 0;
  const size_t length = strlen(dir);
  if (length > 0 && dir[length - 1] == '\\') {
    snprintf(out, ZEL_DIRFORM_SIZE, "%s%s", dir, name);
  } else {
    snprintf(out, ZEL_DIRFORM_SIZE, "%s%c%s", dir, '\\', name);
  }
  return 1;
}

// Splits in place at the first match only: "a=b" at '=' leaves "a" and returns "b". Without a
// match the text is unchanged and the result is the empty string at its end.
char* zel_split_at_char(char* text, char character) {
  if (text == nullptr) return nullptr;
  char* p = text;
  // The terminator itself is never a match: the result stays inside the text.
  while (*p != '\0' && *p != character) p++;
  if (*p == '\0') return p;
  *p = '\0';
  return p + 1;
}

int zel_vms_dir_body(char* out, const char* name) {
  if (out == nullptr || name == nullptr) return -1;
  const std::string body = vms_body(name);
  put(out, body);
  // Measured after the copy, so a body that was cut reports the length actually stored.
  return static_cast<int>(strlen(out));
}

// Text before the base's last '[' is kept as it is, while both bodies are normalised: "DKA0:[A]"
// and "[.B]" give "DKA0:[a.b]".
int zel_vms_join_dirs(const char* base, const char* sub, char* out) {
  if (base == nullptr || sub == nullptr || out == nullptr) return 0;
  const char* open = strrchr(base, '[');
  std::string result = open != nullptr ? std::string(base, open) : std::string();
  result += '[';
  // vms_body trims the leading dot that marks a relative name, so it is put back here.
  if (open != nullptr && open[1] == '.') result += '.';
  result += vms_body(base);
  const std::string sub_body = vms_body(sub);
  if (!sub_body.empty()) {
    result += '.';
    result += sub_body;
  }
  result += ']';
  put(out, result);
  return 1;
}

int zel_vms_relative_dir(const char* base, const char* dir, char* out) {
  if (base == nullptr || dir == nullptr) return 0;
  const std::string base_body = vms_body(base);
  const std::string dir_body = vms_body(dir);
  if (!std::string_view(dir_body).starts_with(base_body)) return 0;
  std::string_view rest = std::string_view(dir_body).substr(base_body.size());
  // [ab.c] is not below [a]: the base must end on a component boundary.
  if (!base_body.empty() && !rest.empty() && rest.front() != '.') return 0;
  // Takes off the joining dot, as the format below writes its own: "[a]" and "[a.b.c]" leave
  // "b.c", written as "[.b.c]".
  rest = trim_body(rest);
  // With a NULL `out` the call only tests whether `dir` is the base or lies below it.
  if (out == nullptr) return 1;
  if (rest.empty()) {
    put(out, "");
  } else {
    snprintf(out, ZEL_DIRFORM_SIZE, "[.%.*s]", static_cast<int>(rest.size()), rest.data());
  }
  return 1;
}

int zel_vms_join_file(const char* dir, const char* file, char* out) {
  if (file == nullptr || out == nullptr) return 0;
  if (dir == nullptr || dir[0] == '\0') {
    put(out, file);
    return 1;
  }
  const char* open = strrchr(dir, '[');
  // Without a bracket, `dir` is put in front as it stands, with no separator added.
  if (open == nullptr) {
    snprintf(out, ZEL_DIRFORM_SIZE, "%s%s", dir, file);
    return 1;
  }
  std::string result(dir, open + 1);
  result += vms_body(dir);
  result += ']';
  result += file;
  put(out, result);
  return 1;
}

int zel_unix_dir_to_vms(char* out, const char* path) {
  if (out == nullptr || path == nullptr) return 0;
  if (path[0] == '\0') {
    put(out, "");
    return 1;
  }
  // Works on a copy in which slashes become dots; vms_body then trims the outer ones, so "/a/b/"
  // turns into "[a.b]" and "a/b" into "[.a.b]".
  std::string dotted(path);
  for (char& c : dotted) {
    if (c == '/') c = '.';
  }
  const std::string body = vms_body(dotted.c_str());
  // The choice needs the original path, because the leading slash is already a dot in the copy.
  const char* format = path[0] == '/' ? "[%s]" : "[.%s]";
  snprintf(out, ZEL_DIRFORM_SIZE, format, body.c_str());
  return 1;
}

int zel_vms_dir_file(const char* name, char* out) {
  if (name == nullptr || out == nullptr) return 0;
  if (strchr(name, '[') == nullptr || strchr(name, ']') == nullptr) return 0;
  // Stays empty when the name has no dot, which leads to the empty result below. Otherwise it
  // points into `whole`, which must stay unchanged while the parts are in use.
  std::string_view body;
  const std::string whole = vms_body(name);
  const size_t last = whole.rfind('.');
  if (last != std::string::npos) body = std::string_view(whole).substr(0, last);
  const size_t split = body.rfind('.');
  if (split == std::string_view::npos) {
    put(out, "");
    return 1;
  }
  const std::string_view parent = body.substr(0, split);
  const std::string_view directory = body.substr(split + 1);
  snprintf(out, ZEL_DIRFORM_SIZE, "[%.*s]%.*s.DIR", static_cast<int>(parent.size()),
           parent.data(), static_cast<int>(directory.size()), directory.data());
  return 1;
}
