// PDM server list file: location, reader, writer, row checks.
#include "setup/config/zsservlist.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/xarray.h"
#include "setup/config/zscmdfile.h"
#include "setup/zsmain.h"

namespace {

constexpr int MSG_NAME_EMPTY = 723;
constexpr int MSG_NAME_BLANK = 727;
constexpr int MSG_NAME_LONG = 728;
constexpr int MSG_LIST_EMPTY = 729;

// "name port" with the name one word; false for anything else.
bool parse_row(const char* line, ServerListRow* row) {
  const char* p = line;
  while (*p == ' ' || *p == '\t') p++;
  // The name ends at the first blank or line end, so "alpha 7000" gives a length of 5. An empty
  // line gives 0, and a name that leaves no room for its terminator is refused, not cut.
  const size_t length = strcspn(p, " \t\r\n");
  if (length == 0 || length >= sizeof row->name) return false;
  const char* q = p + length;
  while (*q == ' ' || *q == '\t') q++;
  char* end = nullptr;
  errno = 0;
  const long port = strtol(q, &end, 10);
  // end == q means that no digits were found. A number too big for long sets errno, which is why
  // it is cleared first; where long is wider than int, the range test catches the rest.
  if (end == q || errno != 0 || port < INT_MIN || port > INT_MAX) return false;
  memset(row, 0, sizeof *row);  // rows are compared as raw bytes
  memcpy(row->name, p, length);
  row->port = static_cast<int>(port);
  return true;
}

// The directory part of a path, with its trailing separator.
void dir_part(const char* path, char* out) {
  zs_copy_text(out, ZS_PATH_SIZE, path);
  char* cut = strrchr(out, '\\');
  char* slash = strrchr(out, '/');
  // Either separator may come last, so the later one wins: "C:\zel/etc/a.txt" is cut to
  // "C:\zel/etc/".
  if (slash != nullptr && (cut == nullptr || slash > cut)) cut = slash;
  if (cut != nullptr) cut[1] = '\0';
  else out[0] = '\0';
}

}  // namespace

int zs_servlist_name_error(const char* name) {
  if (name == nullptr || name[0] == '\0') return MSG_NAME_EMPTY;
  if (strlen(name) >= ZS_PATH_SIZE) return MSG_NAME_LONG;
  for (const char* p = name; *p != '\0'; p++) {
    // Without the cast, bytes from 0x80 up could be negative and be refused as blanks.
    if (static_cast<unsigned char>(*p) <= ' ' || *p == 0x7F) return MSG_NAME_BLANK;
  }
  return 0;
}

int zs_check_servlist(int, const ServerListRow* list, int* message) {
  if (list != nullptr && XAR_COUNT(&list) > 0) return 1;
  if (message != nullptr) *message = MSG_LIST_EMPTY;
  return 0;
}

int zs_read_servlist(const char* loadpoint, const char* file) {
  SetupState* state = zs_get_state();
  state->servlist_file[0] = '\0';
  // The path and the rows are emptied before the search, so a failed call leaves nothing from an
  // earlier load point.
  if (state->servlist != nullptr) XAR_RESIZE(&state->servlist, 0);
  char path[ZS_PATH_SIZE];
  if (loadpoint == nullptr || file == nullptr || !zs_find_host_file(loadpoint, file, path)) return 0;
  zs_copy_text(state->servlist_file, ZS_PATH_SIZE, path);
  char** lines = nullptr;
  // A file that is found but cannot be read still gives 1, with its path stored and no rows.
  if (!zs_read_lines(path, &lines)) return 1;
  const int32_t n = lines != nullptr ? XAR_COUNT(&lines) : 0;
  for (int32_t i = 0; i < n; i++) {
    ServerListRow row;
    if (parse_row(lines[i], &row)) xar_alloc_or_append(&state->servlist, 1, sizeof row, 4, &row);
  }
  zs_free_lines(&lines);
  return 1;
}

int zs_write_servlist(const char* loadpoint, const char* path) {
  SetupState* state = zs_get_state();
  if (path == nullptr || path[0] == '\0') {
    printf("ERROR:  no server list file is named.\n");
    return 0;
  }
  char info[2 * ZS_PATH_SIZE];
  snprintf(info, sizeof info, "INFO:  writing %s\n", path);
  zs_trace(info);
  const ServerListRow* rows = state->servlist;
  const int32_t n = rows != nullptr ? XAR_COUNT(&rows) : 0;
  for (int32_t i = 0; i < n; i++) {
    // The rows are checked before anything on disk is touched. memchr comes first because the name
    // check runs strlen, which needs a terminator inside the field.
    if (memchr(rows[i].name, '\0', sizeof rows[i].name) == nullptr ||
        zs_servlist_name_error(rows[i].name) != 0) {
      printf("ERROR:  the server name of row %d cannot be written to %s\n", i + 1, path);
      return 0;
    }
  }
  char dir[ZS_PATH_SIZE];
  dir_part(path, dir);
  if (dir[0] != '\0' && !zs_access(dir, 0)) {
    // The load point is writable just while the directory is made.
    if (loadpoint != nullptr) zs_chmod(loadpoint, 0755);
    zs_make_dir(dir);
    if (loadpoint != nullptr) zs_chmod(loadpoint, 0555);
  }
  zs_chmod(path, 0755);
  ZsReplaceFile out;
  int result = zs_replace_begin(path, &out);
  if (result) {
    for (int32_t i = 0; i < n; i++) zs_replace_printf(&out, "%s %d\n", rows[i].name, rows[i].port);
    result = zs_replace_commit(&out);
  }
  if (!result) printf("ERROR:  writing file %s\n", path);
  // The mode is set back after a failure too, since the old file may still be there.
  zs_chmod(path, 0555);
  return result;
}
