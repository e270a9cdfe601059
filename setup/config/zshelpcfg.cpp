// On-line help configuration: the reader and writer of kvx_help.txt.
#include "setup/config/zshelpcfg.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/xarray.h"
#include "setup/zsstate.h"

namespace {

// These numbers are what zs_helppath_error returns, and the help dialog shows them as they are, so
// they must stay the numbers of real messages.
constexpr int MSG_PATH_BLANK = 1542;
constexpr int MSG_PATH_TILDE = 1550;
constexpr int MSG_PATH_LONG = 1551;
// The help reader takes lines of this many bytes with the terminator.
constexpr size_t HELP_LINE_SIZE = 1024;
// The closing blank belongs to each key: the reader matches it, so a longer word with the same
// start is not taken for the key, and the length check counts it.
const char DOCS_KEY[] = "KVX_DOCS ";
const char HELP_KEY[] = "KVX_HELP ";

// Fails unless both joins return 1, which the writer reports as no room in a path.
bool text_file(const char* loadpoint, char* out) {
  char dir[ZS_PATH_SIZE];
  return zs_join_path(loadpoint, "text/", dir) == 1 && zs_join_path(dir, "kvx_help.txt", out) == 1;
}

// The second blank-delimited word of a line.
std::string second_word(const char* line) {
  // A line without a blank leaves p on the terminator, so the result is an empty string.
  const char* p = line + strcspn(line, " \t");
  p += strspn(p, " \t");
  return std::string(p, strcspn(p, " \t\r\n"));
}

void add_path(const std::string& path) {
  // Empty pieces, as between the separators of "a~~b", are dropped, and so is a path that would
  // leave no room for its terminator.
  if (path.empty() || path.size() >= ZS_PATH_SIZE) return;
  ZsName name = {};
  memcpy(name, path.data(), path.size());
  xar_alloc_or_append(&zs_get_state()->helppaths, 1, sizeof(ZsName), 4, name);
}

bool bad_text(const char* text) {
  for (const char* p = text; *p != '\0'; p++) {
    // The cast keeps bytes from 0x80 up from turning negative, so accented letters pass while
    // blanks and control characters do not. The reader would end the word at a blank.
    if (static_cast<unsigned char>(*p) <= ' ') return true;
  }
  return false;
}

}  // namespace

// An empty path passes these checks; the dialog and the console page both turn it away before they
// call.
int zs_helppath_error(const char* path, int count, int joined) {
  if (path == nullptr || bad_text(path)) return MSG_PATH_BLANK;
  if (strchr(path, '~') != nullptr) return MSG_PATH_TILDE;
  // "KVX_DOCS ", the paths with a "~" between each two, the line end and
  // the terminator.
  const size_t line = sizeof DOCS_KEY - 1 + static_cast<size_t>(joined) + (count > 0 ? 1 : 0) +
                      strlen(path) + 2;
  if (strlen(path) >= ZS_PATH_SIZE || line > HELP_LINE_SIZE) return MSG_PATH_LONG;
  return 0;
}

int zs_read_helpcfg(const char* loadpoint) {
  SetupState* state = zs_get_state();
  state->helpbrowser[0] = '\0';
  if (state->helppaths != nullptr) XAR_RESIZE(&state->helppaths, 0);
  char path[ZS_PATH_SIZE];
  char** lines = nullptr;
  if (loadpoint == nullptr || !text_file(loadpoint, path) || !zs_read_lines(path, &lines)) return 0;
  const int32_t n = lines != nullptr ? XAR_COUNT(&lines) : 0;
  for (int32_t i = 0; i < n; i++) {
    const char* line = lines[i];
    if (strncmp(line, HELP_KEY, sizeof HELP_KEY - 1) == 0) {
      const std::string browser = second_word(line);
      // A later browser line replaces an earlier one, while the paths of several documentation
      // lines add up.
      if (browser.size() < ZS_PATH_SIZE) zs_copy_text(state->helpbrowser, ZS_PATH_SIZE, browser.c_str());
    } else if (strncmp(line, DOCS_KEY, sizeof DOCS_KEY - 1) == 0) {
      const std::string docs = second_word(line);
      size_t start = 0;
      // With "a~b" start goes 0, 2, 4: the pieces are "a" and "b", and 4 is past the size of 3. An
      // empty word gives one empty piece, which add_path drops.
      while (start <= docs.size()) {
        size_t end = docs.find('~', start);
        if (end == std::string::npos) end = docs.size();
        add_path(docs.substr(start, end - start));
        start = end + 1;
      }
    }
  }
  zs_free_lines(&lines);
  return 1;
}

int zs_write_helpcfg(const char* loadpoint) {
  SetupState* state = zs_get_state();
  const ZsName* paths = state->helppaths;
  const int32_t n = paths != nullptr ? XAR_COUNT(&paths) : 0;
  if (n == 0 && state->helpbrowser[0] == '\0') return 1;
  char dir[ZS_PATH_SIZE], path[ZS_PATH_SIZE];
  if (loadpoint == nullptr || zs_join_path(loadpoint, "text/", dir) != 1 || !text_file(loadpoint, path)) {
    printf("ERROR:  the help configuration file of %s has no room in a path.\n",
           loadpoint != nullptr ? loadpoint : "");
    return 0;
  }
  int joined = 0;
  for (int32_t i = 0; i < n; i++) {
    // Each path is checked as if it were just being added, before anything on disk is touched. For
    // "/a" and "/bc" joined becomes 2, then 6, the length of "/a~/bc".
    if (zs_helppath_error(paths[i], i, joined) != 0) {
      printf("ERROR:  the help path %s cannot be written to %s\n", paths[i], path);
      return 0;
    }
    joined += static_cast<int>(strlen(paths[i])) + (i > 0 ? 1 : 0);
  }
  if (bad_text(state->helpbrowser)) {
    printf("ERROR:  the browser path %s cannot be written to %s\n", state->helpbrowser, path);
    return 0;
  }
  // The load point is opened before its text directory is made, and both before the file is
  // replaced; on success or failure both directories end up read-only again.
  zs_chmod(loadpoint, 0755);
  if (!zs_access(dir, 0)) zs_make_dir(dir);
  zs_chmod(dir, 0755);
  zs_chmod(path, 0755);
  ZsReplaceFile out;
  int result = zs_replace_begin(path, &out);
  if (result) {
    if (n > 0) {
      zs_replace_printf(&out, "%s", DOCS_KEY);
      for (int32_t i = 0; i < n; i++) zs_replace_printf(&out, i > 0 ? "~%s" : "%s", paths[i]);
      zs_replace_printf(&out, "\n");
    }
    // The key is spelled out here, so it must change together with HELP_KEY.
    if (state->helpbrowser[0] != '\0') zs_replace_printf(&out, "KVX_HELP %s\n", state->helpbrowser);
    result = zs_replace_commit(&out);
  }
  if (!result) printf("ERROR:  writing file %s\n", path);
  zs_chmod(path, 0755);
  zs_chmod(dir, 0555);
  zs_chmod(loadpoint, 0555);
  return result;
}
