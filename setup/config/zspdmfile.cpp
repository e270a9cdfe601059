// PDM server files and the client-setup and library-catalogue steps.
#include "setup/config/zspdmfile.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/getmem.h"
#include "foundation/xarray.h"
#include "setup/config/zscatalog.h"
#include "setup/config/zscmdfile.h"
#include "setup/zsuif.h"

namespace {

// Carries the PDM settings between the setup state and text files below a load point. The writers
// check paths and values first, open the directories with mode 0755, put the new content through a
// begin and commit pair, and close the directories to 0555 again, on failure too. The readers
// reset their target before opening the file, so a failed read leaves defaults and not old values.
// The two configure steps pass an action's directories on to the routines that do the work.
constexpr int MSG_CATALOG_FAILED = 818;
constexpr int MSG_FILE_NOT_WRITTEN = 819;

// These texts are both written to the file and used to recognise its lines; changing one would
// leave existing lines unmatched.
const char* const KEY_HOST = "Oracle Host";
const char* const KEY_SID = "Oracle SID";
const char* const KEY_AUTOLOGIN = "Oracle Auto Login";

// "<load point>/text/" and a file in it.
bool text_dir(const char* loadpoint, char* out) { return zs_join_path(loadpoint, "text/", out) == 1; }
bool text_file(const char* loadpoint, const char* name, char* out) {
  char dir[ZS_PATH_SIZE];
  // Fails if either join fails, so a true result means the complete path fitted into `out`.
  return text_dir(loadpoint, dir) && zs_join_path(dir, name, out) == 1;
}

// Key lines hold one line each: a value with a line end would add lines.
bool one_line(const char* text) { return strpbrk(text, "\r\n") == nullptr; }

// The key lines of the Oracle settings, in table order; an empty value
// means the key is removed.
struct KeyValue {
  const char* key;
  std::string value;
};

// Rewrites the file once: each key line found is replaced in place (or
// dropped), keys not found are appended in order, other lines kept.
int rewrite_server_config(const char* path, const KeyValue* keys, int count) {
  char** lines = nullptr;
  const bool present = zs_access(path, 0) == 1;
  // A missing file counts as empty, but one that exists and cannot be read stops the rewrite, as
  // its other lines would be lost.
  if (present && !zs_read_lines(path, &lines)) return 0;
  ZsReplaceFile out;
  if (!zs_replace_begin(path, &out)) {
    zs_free_lines(&lines);
    return 0;
  }
  // One flag for each key, so `count` must not exceed 8.
  bool found[8] = {};
  const int32_t n = lines != nullptr ? XAR_COUNT(&lines) : 0;
  for (int32_t i = 0; i < n; i++) {
    int which = -1;
    for (int k = 0; k < count && which < 0; k++) {
      if (zs_keyline_matches(lines[i], keys[k].key)) which = k;
    }
    // A line without a known key is copied. The first line of a key is rewritten if there is a
    // value; repeats, and lines whose new value is empty, are dropped.
    if (which < 0) {
      zs_replace_printf(&out, "%s\n", lines[i]);
    } else if (!keys[which].value.empty() && !found[which]) {
      zs_replace_printf(&out, "%s   %s\n", keys[which].key, keys[which].value.c_str());
    }
    // Set for dropped lines as well, so a second line of the same key is recognised as a repeat.
    if (which >= 0) found[which] = true;
  }
  for (int k = 0; k < count; k++) {
    // A file with no "Oracle SID" line and the new value "orcl" gets "Oracle SID   orcl" at its
    // end.
    if (!found[k] && !keys[k].value.empty()) {
      zs_replace_printf(&out, "%s   %s\n", keys[k].key, keys[k].value.c_str());
    }
  }
  zs_free_lines(&lines);
  return zs_replace_commit(&out);
}

// The first blank-delimited word of a line, at most 255 characters; 0 when
// the line has none or it is too long to keep.
int first_word(const char* line, char* out) {
  const char* p = line;
  while (*p == ' ' || *p == '\t') p++;
  size_t length = strcspn(p, " \t\r\n");
  // One place is kept for the terminating null; a word that is too long is refused, not cut, since
  // a shortened path would name something else.
  if (length == 0 || length >= ZS_PATH_SIZE) return 0;
  memcpy(out, p, length);
  out[length] = '\0';
  return 1;
}

}  // namespace

int zs_note_unwritten(const char* path) {
  ZelWchar text[ZS_PATH_SIZE];
  message_translate(text, ZS_PATH_SIZE, MSG_FILE_NOT_WRITTEN, path);
  return zs_add_endmsg(text);
}

int zs_write_server_config(const char* loadpoint, int oracle, const char* host, const char* sid,
                           int autologin) {
  char dir[ZS_PATH_SIZE], admin[ZS_PATH_SIZE], config[ZS_PATH_SIZE];
  // All paths are built before any mode or file is touched, so this failure leaves the disk
  // unchanged.
  if (loadpoint == nullptr || !text_dir(loadpoint, dir) || !text_file(loadpoint, "pdmadmin.txt", admin) ||
      !text_file(loadpoint, "server_config.pdm", config)) {
    printf("ERROR:  the PDM server files of %s have no room in a path.\n", loadpoint ? loadpoint : "");
    return 0;
  }
  // Null is turned into an empty string before the line-end check, which needs a real one; an
  // empty value later removes the key.
  if (host == nullptr) host = "";
  if (sid == nullptr) sid = "";
  if (!one_line(host) || !one_line(sid)) {
    printf("ERROR:  the Oracle host or SID holds a line end.\n");
    return 0;
  }
  // Creating files needs write permission on the directory, so both are opened first, the outer
  // one before the inner.
  zs_chmod(loadpoint, 0755);
  zs_chmod(dir, 0755);
  // Later failures only clear this flag and do not return, so the directories are still closed at
  // the end.
  int result = 1;
  if (!zs_access(admin, 0)) {
    ZsReplaceFile out;
    // Begin and commit with nothing printed between them make an empty file; an existing one keeps
    // its content.
    if (!zs_replace_begin(admin, &out) || !zs_replace_commit(&out)) {
      printf("ERROR:  writing file %s\n", admin);
      result = 0;
    }
  }
  zs_chmod(admin, 0755);
  if (result) {
    // Without Oracle all three values are empty, which removes old key lines. Auto-login is
    // written only as "no"; when it is on the line is absent, which the reader takes as on.
    const KeyValue keys[3] = {{KEY_HOST, oracle == 1 ? host : ""},
                              {KEY_SID, oracle == 1 ? sid : ""},
                              {KEY_AUTOLOGIN, oracle == 1 && !autologin ? "no" : ""}};
    zs_chmod(config, 0755);
    if (!rewrite_server_config(config, keys, 3)) {
      printf("ERROR:  writing file %s\n", config);
      result = 0;
    }
  }
  zs_chmod(dir, 0555);
  zs_chmod(loadpoint, 0555);
  return result;
}

int zs_read_server_config(const char* loadpoint, DbInfo* db) {
  if (db == nullptr) return 0;
  // Defaults are set before anything can fail, so the caller gets usable values even with a result
  // of 0.
  db->host[0] = db->sid[0] = '\0';
  db->autologin = 1;
  char path[ZS_PATH_SIZE];
  char** lines = nullptr;
  if (loadpoint == nullptr || !text_file(loadpoint, "server_config.pdm", path) ||
      !zs_read_lines(path, &lines)) {
    return 0;
  }
  const int32_t n = lines != nullptr ? XAR_COUNT(&lines) : 0;
  for (int32_t i = 0; i < n; i++) {
    char value[ZS_PATH_SIZE];
    if (zs_keyline_matches(lines[i], KEY_AUTOLOGIN)) {
      zs_keyline_value(lines[i], KEY_AUTOLOGIN, value, sizeof value);
      // The match is exact: "No" or an empty value still means on.
      db->autologin = strcmp(value, "no") == 0 ? 0 : 1;
    } else if (zs_keyline_matches(lines[i], KEY_HOST)) {
      zs_keyline_value(lines[i], KEY_HOST, db->host, ZS_PATH_SIZE);
    } else if (zs_keyline_matches(lines[i], KEY_SID)) {
      zs_keyline_value(lines[i], KEY_SID, db->sid, ZS_PATH_SIZE);
    }
  }
  zs_free_lines(&lines);
  return 1;
}

int zs_write_pdmpath(const char* loadpoint, ZsName* paths) {
  char dir[ZS_PATH_SIZE], path[ZS_PATH_SIZE];
  if (loadpoint == nullptr || !text_dir(loadpoint, dir) || !text_file(loadpoint, "pdmpath.txt", path)) {
    printf("ERROR:  the database path file of %s has no room in a path.\n", loadpoint ? loadpoint : "");
    return 0;
  }
  const int32_t n = paths != nullptr ? XAR_COUNT(&paths) : 0;
  // Every path is checked before the file is opened, so one bad entry refuses the whole list.
  for (int32_t i = 0; i < n; i++) {
    if (!one_line(paths[i])) {
      printf("ERROR:  a database path holds a line end.\n");
      return 0;
    }
  }
  zs_chmod(loadpoint, 0755);
  zs_chmod(dir, 0755);
  zs_chmod(path, 0755);
  ZsReplaceFile out;
  int result = zs_replace_begin(path, &out);
  if (result) {
    // An empty list still commits, which leaves an empty file and not the old paths.
    for (int32_t i = 0; i < n; i++) zs_replace_printf(&out, "%s\n", paths[i]);
    result = zs_replace_commit(&out);
  }
  if (!result) printf("ERROR:  writing file %s\n", path);
  zs_chmod(path, 0755);
  zs_chmod(dir, 0555);
  zs_chmod(loadpoint, 0555);
  return result;
}

int zs_read_pdmpath(const char* loadpoint) {
  DbInfo* db = &zs_get_state()->db;
  if (db->paths != nullptr) XAR_RESIZE(&db->paths, 0);
  char path[ZS_PATH_SIZE];
  char** lines = nullptr;
  if (loadpoint == nullptr || !text_file(loadpoint, "pdmpath.txt", path) || !zs_read_lines(path, &lines)) {
    return 0;
  }
  const int32_t n = lines != nullptr ? XAR_COUNT(&lines) : 0;
  for (int32_t i = 0; i < n; i++) {
    ZsName word = {};
    // Blank lines add nothing, and text after the first word is ignored: "/db/a  main" gives
    // "/db/a".
    if (first_word(lines[i], word)) xar_alloc_or_append(&db->paths, 1, sizeof(ZsName), 4, word);
  }
  zs_free_lines(&lines);
  return 1;
}

int zs_cfg_clisetup(const SetupAction* action) {
  if (action == nullptr) return 0;
  // The hook's outcome is not looked at; a result of 1 means only that there was an action.
  zs_clisetup_hook(action->cmddir, action->loadpoint);
  return 1;
}

int zs_cfg_libctg(const SetupAction* action) {
  if (action == nullptr) return 0;
  zs_chmod(action->loadpoint, 0755);
  const int result = zs_make_catalog(action->loadpoint);
  // The load point is closed before the result is examined, so a failed catalogue does not leave
  // it writable.
  zs_chmod(action->loadpoint, 0555);
  if (!result) {
    ZelWchar text[ZS_PATH_SIZE];
    message_translate(text, ZS_PATH_SIZE, MSG_CATALOG_FAILED, action->loadpoint);
    zs_add_endmsg(text);
  }
  return result;
}
