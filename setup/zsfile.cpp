// File and text-file helpers of the setup: path strings in, ZelFile records
// inside; line lists, key lines, and the whole-or-nothing file writer.
#include "setup/zsfile.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "files/pfadir.h"
#include "files/pfaopen.h"
#include "files/pfaops.h"
#include "foundation/getmem.h"
#include "foundation/print.h"
#include "foundation/strutil.h"
#include "foundation/xarray.h"
#include "platform/files.h"
#include "setup/zsmain.h"

namespace {

// Lines are read in chunks of this size and joined, so none is ever split.
constexpr int LINE_CHUNK = 1024;

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Names `path` in a record; a directory path gets its trailing separator so
// that it parses as a directory.
bool set_path(ZelFile* rec, const char* path, bool as_dir) {
  if (rec == nullptr || path == nullptr) return false;
  // One character more than a path buffer: a path of 255 characters still has room for the added
  // separator at index 255 and the terminator at 256.
  char text[ZS_PATH_SIZE + 1];
  if (!zs_copy_text(text, ZS_PATH_SIZE, path)) return false;
  const size_t n = strlen(text);
  // An empty path stays empty, and "C:" stays as it is: a backslash after the colon would turn the
  // drive's current directory into its root.
  if (as_dir && n > 0 && !is_separator(text[n - 1]) && text[n - 1] != ':') {
    text[n] = '\\';
    text[n + 1] = '\0';
  }
  if (pfa_set_full_name(rec, text) != PFA_E_NO_ERROR) return false;
  // The record may still have parsed as something else than a directory, so the type is set by
  // hand; the callers rely on it when they combine directories.
  if (as_dir && pfa_get_obj_type(rec) != PFA_OBJ_DIRECTORY) {
    return pfa_set_obj_type(rec, PFA_OBJ_DIRECTORY) == PFA_E_NO_ERROR;
  }
  return true;
}

// 1 when the relative text is absolute: a drive, a root, or a host.
bool is_absolute(const char* rel) {
  // Testing rel[0] first keeps an empty text from being read past its terminator.
  if (rel[0] != '\0' && rel[1] == ':') return true;
  return is_separator(rel[0]) || rel[0] == '$';
}

// 1 when walking the relative path's components ever climbs above where it
// started: "a/../b" stays below, "../x" and "a/../../x" do not.
bool climbs_out(const char* rel) {
  // The number of directories below the start. For "a/../../x" it goes 1, 0, -1, and the walk
  // stops there; "a/../b" ends at 1.
  int depth = 0;
  const char* p = rel;
  while (*p != '\0') {
    const char* end = p;
    while (*end != '\0' && !is_separator(*end)) end++;
    const size_t n = static_cast<size_t>(end - p);
    if (n == 2 && p[0] == '.' && p[1] == '.') {
      if (--depth < 0) return true;
    } else if (n > 0 && !(n == 1 && p[0] == '.')) {
      // Empty components, as in "a//b", and "." name no new level, so they don't count. Counting
      // them would let "./../x" pass as staying below.
      depth++;
    }
    // Steps over one separator, or stays on the terminator so that the loop ends.
    p = *end != '\0' ? end + 1 : end;
  }
  return false;
}

// The operating-system form of a directory record: host, device and path,
// ending with a separator.
bool os_dir(const ZelFile* rec, char* out) {
  return pfa_get_os_name_parts(rec, PFA_PART_HOST | PFA_PART_DEVICE | PFA_PART_PATH, out) ==
         PFA_E_NO_ERROR;
}

// Traces the two parts and returns false, so that join can leave with a single statement. Null
// parts are printed as empty, since join also comes here when it was handed a null.
bool join_fail(const char* base, const char* rel) {
  char line[2 * ZS_PATH_SIZE + 64];
  snprintf(line, sizeof line, "ERROR:  %s %s - couldn't join base + dir/file\n",
           base != nullptr ? base : "", rel != nullptr ? rel : "");
  zs_trace(line);
  return false;
}

// Splits `rel` into directory and file name, lets the pfa layer combine the directory with the
// base, and puts the name behind it: "C:\zel" and "bin/x.dat" give "C:\zel\bin\x.dat". When the
// result is too long, `out` holds a cut path, so callers must go by the return value and not by
// the text.
bool join(const char* base, const char* rel, char* out) {
  if (base == nullptr || rel == nullptr || out == nullptr) return join_fail(base, rel);
  // This must come before any parsing: it is what keeps the result at or below the base directory.
  if (is_absolute(rel) || climbs_out(rel)) return join_fail(base, rel);
  ZsFileRec b, r, d, combined;
  // set_path tests b.rec itself; the other three records get their null test here, before they are
  // handed on.
  if (!set_path(b.rec, base, true) || r.rec == nullptr || d.rec == nullptr ||
      combined.rec == nullptr) {
    return join_fail(base, rel);
  }
  char file_part[ZS_PATH_SIZE] = "";
  // Stands for "what to put under the base": the parsed record when `rel` is a directory, d.rec
  // for the directory part of a file, null when there is nothing to add.
  ZelFile* dir = r.rec;
  if (rel[0] != '\0') {
    if (pfa_set_full_name(r.rec, rel) != PFA_E_NO_ERROR) return join_fail(base, rel);
    if (pfa_get_obj_type(r.rec) != PFA_OBJ_DIRECTORY) {
      // A file: its directory part is placed under the base, its name after.
      char dir_part[ZS_PATH_SIZE] = "";
      if (pfa_get_os_name_parts(r.rec, PFA_PARTS_FILE, file_part) != PFA_E_NO_ERROR ||
          pfa_get_os_name_parts(r.rec, PFA_PART_DEVICE | PFA_PART_PATH, dir_part) !=
              PFA_E_NO_ERROR) {
        return join_fail(base, rel);
      }
      // A bare file name has no directory part and goes straight into the base.
      if (dir_part[0] == '\0') {
        dir = nullptr;
      } else {
        if (!set_path(d.rec, dir_part, true)) return join_fail(base, rel);
        dir = d.rec;
      }
    }
  } else {
    // An empty `rel` means the base directory itself.
    dir = nullptr;
  }
  char dir_text[ZS_PATH_SIZE];
  if (dir != nullptr) {
    if (pfa_combine_dirs(b.rec, dir, combined.rec) != 0) return join_fail(base, rel);
    if (!os_dir(combined.rec, dir_text)) return join_fail(base, rel);
  } else if (!os_dir(b.rec, dir_text)) {
    return join_fail(base, rel);
  }
  // Two texts of up to 255 characters fit here, so nothing is cut unnoticed; the limit is enforced
  // by zs_copy_text below, which reports it.
  char result[2 * ZS_PATH_SIZE];
  snprintf(result, sizeof result, "%s%s", dir_text, file_part);
  if (!zs_copy_text(out, ZS_PATH_SIZE, result)) return join_fail(base, rel);
  return true;
}

// One whole line of an open record, without its line end; false at the end
// of the file or on a read error.
bool read_line(ZelFile* rec, std::string* line, bool* error) {
  line->clear();
  char chunk[LINE_CHUNK];
  for (;;) {
    int length = 0;
    const int status = pfa_fgets(rec, LINE_CHUNK, &length, chunk);
    // The end of the file. A last line without a line end is still handed out; the next call then
    // finds nothing and returns false.
    if (status == PFA_E_QUIT) return !line->empty();
    if (status != PFA_E_NO_ERROR) {
      *error = true;
      return false;
    }
    const size_t n = strlen(chunk);
    line->append(chunk, n);
    // Without a '\n' the chunk is just a piece of a longer line, and the loop reads on. Only the
    // '\n' is taken off, so a '\r' before it would stay in the line.
    if (n > 0 && chunk[n - 1] == '\n') {
      line->pop_back();
      return true;
    }
  }
}

// Copies `n` bytes into a getmem block of its own and adds the pointer to the list, which owns it
// from then on; zs_free_lines gives it back.
void append_line(char*** lines, const char* text, size_t n) {
  char* copy = static_cast<char*>(getmem(static_cast<int32_t>(n + 1)));
  memcpy(copy, text, n);
  copy[n] = '\0';
  xar_alloc_or_append(lines, 1, sizeof(char*), 8, &copy);
}

// Takes out blanks and tabs wherever they stand, inside the text too: "max  size 5" becomes
// "maxsize5".
std::string stripped(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; p++) {
    if (*p != ' ' && *p != '\t') out.push_back(*p);
  }
  return out;
}

// Rewrites dir\file line by line: `keep` decides for each line whether it
// is written back, replaced by `repl` or dropped. With `append`, `repl` is
// added at the end when no line matched. A missing file counts as empty.
int rewrite_keylines(const char* dir, const char* file, const char* key, const char* repl,
                     bool append) {
  char path[ZS_PATH_SIZE];
  if (key == nullptr || !zs_join_path(dir, file, path)) return 0;
  ZsReplaceFile out;
  if (!zs_replace_begin(path, &out)) return 0;
  bool found = false;
  if (zs_access(path, 0)) {
    // The record lives in this block so that the file is closed before zs_replace_commit moves the
    // new one over it; on Windows the move can fail while the target is open.
    ZsFileRec in;
    if (!set_path(in.rec, path, false) || pfa_fopen(in.rec, 0, "rb") != PFA_E_NO_ERROR) {
      zs_replace_abort(&out);
      return 0;
    }
    std::string line;
    bool error = false;
    while (read_line(in.rec, &line, &error)) {
      // Each matching line is treated alike: with a `repl`, two key lines become two copies of it;
      // with null, both go.
      if (zs_keyline_matches(line.c_str(), key)) {
        found = true;
        if (repl != nullptr) zs_replace_write(&out, repl, static_cast<int32_t>(strlen(repl)));
      } else {
        // Puts back the line end that read_line took off. A last line that had none gains one, so
        // an appended `repl` starts on a line of its own.
        line.push_back('\n');
        zs_replace_write(&out, line.data(), static_cast<int32_t>(line.size()));
      }
    }
    // After a read error the rest of the file is missing from the copy. Marking it failed makes
    // the commit keep the old file instead of a shortened one.
    if (error) zs_replace_fail(&out);
  }
  if (append && !found && repl != nullptr) {
    zs_replace_write(&out, repl, static_cast<int32_t>(strlen(repl)));
  }
  return zs_replace_commit(&out);
}

// A replacement takes the target's mode, read-only included: make it
// writable so that it can go.
void drop_temp(const char* temp) {
  win_chmod(temp, _S_IREAD | _S_IWRITE);
  win_unlink(temp);
}

}  // namespace

// Null counts as empty text. With size 4, "abcde" becomes "abc" and the result is 0; "abc" fits
// and gives 1.
int zs_copy_text(char* out, int size, const char* text) {
  if (out == nullptr || size <= 0) return 0;
  if (text == nullptr) text = "";
  const size_t n = strlen(text);
  const size_t room = static_cast<size_t>(size) - 1;
  const size_t copied = n < room ? n : room;
  // memmove, not memcpy, so that the text may overlap the field it is copied into.
  memmove(out, text, copied);
  out[copied] = '\0';
  return n <= room ? 1 : 0;
}

// ---- Paths and files ----

int zs_join_path(const char* base, const char* rel, char* out) {
  return join(base, rel, out) ? 1 : 0;
}

// Works on directories: for a file, the name is set aside, its directory is made relative to
// `base`, and the name is put back behind the result. A cut result is reported as 0.
int zs_get_relpath(const char* base, const char* path, char* out) {
  if (out == nullptr) return 0;
  ZsFileRec b, p, dir, rel;
  if (!set_path(b.rec, base, true) || p.rec == nullptr || dir.rec == nullptr ||
      rel.rec == nullptr || path == nullptr) {
    return 0;
  }
  if (pfa_set_full_name(p.rec, path) != PFA_E_NO_ERROR) return 0;
  char file_part[ZS_PATH_SIZE] = "";
  ZelFile* d = p.rec;
  if (pfa_get_obj_type(p.rec) != PFA_OBJ_DIRECTORY) {
    // Keep the name and extension; work on the directory.
    char dir_part[ZS_PATH_SIZE] = "";
    if (pfa_get_os_name_parts(p.rec, PFA_PART_NAME | PFA_PART_EXT, file_part) != PFA_E_NO_ERROR ||
        pfa_get_os_name_parts(p.rec, PFA_PART_DEVICE | PFA_PART_PATH, dir_part) !=
            PFA_E_NO_ERROR ||
        !set_path(dir.rec, dir_part, true)) {
      return 0;
    }
    d = dir.rec;
  }
  if (pfa_get_relative_dir(b.rec, d, rel.rec) != 0) return 0;
  char neutral[ZS_PATH_SIZE] = "";
  // An empty path means that both directories are the same; `neutral` then stays empty and the
  // result is the file name alone.
  if (rel.rec->path[0] != '\0' && pfa_get_neutral_name(rel.rec, neutral) != PFA_E_NO_ERROR) {
    return 0;
  }
  char result[2 * ZS_PATH_SIZE];
  snprintf(result, sizeof result, "%s%s", neutral, file_part);
  return zs_copy_text(out, ZS_PATH_SIZE, result);
}

int zs_make_dir(const char* path) {
  ZsFileRec d;
  if (!set_path(d.rec, path, true)) return 0;
  return pfa_make_dir(d.rec) == PFA_E_NO_ERROR ? 1 : 0;
}

int zs_remove_dir(const char* path) {
  ZsFileRec d;
  if (!set_path(d.rec, path, true)) return 0;
  return pfa_delete_dir(d.rec, 1, 1) == PFA_E_NO_ERROR ? 1 : 0;
}

int zs_chmod(const char* path, int mode) {
  ZsFileRec f;
  if (!set_path(f.rec, path, false)) return 0;
  if (!pfa_access(f.rec, 0)) return 0;
  return pfa_chmod(f.rec, mode) == PFA_E_NO_ERROR ? 1 : 0;
}

int zs_remove_file(const char* path) {
  ZsFileRec f;
  if (!set_path(f.rec, path, false) || !pfa_access(f.rec, 0)) return 0;
  return pfa_delete_file(f.rec, 3) == PFA_E_NO_ERROR ? 1 : 0;
}

// A null or overlong path gives 0 just as a missing file does, so 0 alone doesn't prove that the
// file is absent.
int zs_access(const char* path, int mode) {
  ZsFileRec f;
  if (!set_path(f.rec, path, false)) return 0;
  return pfa_access(f.rec, mode) ? 1 : 0;
}

// Append mode makes a missing file and keeps the contents of one that exists; nothing is written.
int zs_touch(const char* path) {
  ZsFileRec f;
  if (!set_path(f.rec, path, false)) return 0;
  if (pfa_fopen(f.rec, 0, "a") != PFA_E_NO_ERROR) return 0;
  return pfa_close(f.rec) == PFA_E_NO_ERROR ? 1 : 0;
}

int zs_copy_file(const char* from, const char* to) {
  ZsFileRec s, d;
  if (!set_path(s.rec, from, false) || !set_path(d.rec, to, false)) return 0;
  return pfa_copy_file(s.rec, 0, d.rec, 0) == PFA_E_NO_ERROR ? 1 : 0;
}

int zs_get_filesize(const char* path, int64_t* size) {
  if (size == nullptr) return 0;
  *size = 0;
  ZsFileRec f;
  if (!set_path(f.rec, path, false)) return 0;
  // Read into a local first, so that the caller's value stays 0 whenever the result is 0.
  int64_t bytes = 0;
  if (pfa_get_file_size(f.rec, &bytes) != PFA_E_NO_ERROR) return 0;
  *size = bytes;
  return 1;
}

// UINT32_MAX stands both for "could not be found out" and for "this much or more": 5 GB free is
// reported as 4294967295 bytes. A failed query therefore looks like plenty of space to the caller.
uint32_t zs_get_freespace(const char* dir) {
  ZsFileRec d;
  if (!set_path(d.rec, dir, true)) return UINT32_MAX;
  int64_t bytes = -1;
  if (pfa_get_avail_space(d.rec, &bytes) != PFA_E_NO_ERROR || bytes < 0) return UINT32_MAX;
  return bytes > static_cast<int64_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

int zs_can_access_scm() { return 1; }

// ---- Whole-or-nothing writing ----

int zs_replace_begin(const char* path, ZsReplaceFile* r) {
  if (r == nullptr) return 0;
  // With the record cleared, a failed begin leaves a null stream, on which write, commit and abort
  // do nothing.
  memset(r, 0, sizeof *r);
  if (path == nullptr || !zs_copy_text(r->target, ZS_PATH_SIZE, path)) return 0;
  // A read-only file is not replaced: its owner asked for it to stay.
  if (win_access(r->target, 0) == 0 && win_access(r->target, 2) != 0) return 0;
  if (!win_create_replacement_file(r->target, r->temp, sizeof r->temp)) return 0;
  r->stream = win_fopen(r->temp, "wb");
  if (r->stream == nullptr) {
    drop_temp(r->temp);
    return 0;
  }
  return 1;
}

int zs_replace_write(ZsReplaceFile* r, const char* text, int32_t length) {
  if (r == nullptr || r->stream == nullptr) return 0;
  if (r->failed) return 0;
  // Writing the text as one item makes a partial write count as a failure. A length of 0 writes
  // nothing and succeeds. After the first failure later texts are skipped.
  if (length > 0 && fwrite(text, static_cast<size_t>(length), 1, r->stream) != 1) r->failed = 1;
  return r->failed ? 0 : 1;
}

int zs_replace_printf(ZsReplaceFile* r, const char* format, ...) {
  if (r == nullptr || r->stream == nullptr) return 0;
  va_list arguments;
  va_start(arguments, format);
  const char* text = zel_vsprintf(nullptr, format, arguments);
  va_end(arguments);
  // A text that can't be formatted spoils the replacement like a failed write, so a caller that
  // checks only the commit still learns of it.
  if (text == nullptr) {
    r->failed = 1;
    return 0;
  }
  return zs_replace_write(r, text, static_cast<int32_t>(strlen(text)));
}

// Lets a caller spoil the replacement for a reason of its own, as rewrite_keylines does after a
// read error; the commit then drops it.
void zs_replace_fail(ZsReplaceFile* r) {
  if (r != nullptr) r->failed = 1;
}

int zs_replace_commit(ZsReplaceFile* r) {
  if (r == nullptr || r->stream == nullptr) return 0;
  bool ok = !r->failed;
  // Buffered data may reach the disk only now, so a full disk can show up in the flush or the
  // close. The stream is closed even after a failure, since the temporary file must be closed
  // before it is moved or deleted.
  if (fflush(r->stream) != 0) ok = false;
  if (fclose(r->stream) != 0) ok = false;
  // A second commit, or an abort after the commit, now finds no stream and does nothing.
  r->stream = nullptr;
  if (ok && !MoveFileExA(r->temp, r->target, MOVEFILE_REPLACE_EXISTING)) ok = false;
  if (!ok) drop_temp(r->temp);
  return ok ? 1 : 0;
}

void zs_replace_abort(ZsReplaceFile* r) {
  if (r == nullptr || r->stream == nullptr) return;
  fclose(r->stream);
  r->stream = nullptr;
  drop_temp(r->temp);
}

// ---- Text files ----

int zs_read_lines(const char* path, char*** lines) {
  // Lines are added behind those the list already holds. An empty file adds none and still gives
  // 1.
  if (lines == nullptr) return 0;
  ZsFileRec f;
  if (!set_path(f.rec, path, false) || pfa_fopen(f.rec, 0, "rb") != PFA_E_NO_ERROR) return 0;
  std::string line;
  bool error = false;
  while (read_line(f.rec, &line, &error)) append_line(lines, line.data(), line.size());
  return 1;
}

int zs_write_lines(const char* path, char** lines) {
  ZsReplaceFile out;
  if (!zs_replace_begin(path, &out)) return 0;
  const int32_t count = XAR_COUNT(&lines);
  for (int32_t i = 0; i < count; i++) {
    // A null entry is written as an empty line. The write results can be ignored here because the
    // record remembers a failure until the commit.
    const char* text = lines[i] != nullptr ? lines[i] : "";
    zs_replace_write(&out, text, static_cast<int32_t>(strlen(text)));
    zs_replace_write(&out, "\n", 1);
  }
  return zs_replace_commit(&out);
}

void zs_free_lines(char*** lines) {
  if (lines == nullptr || *lines == nullptr) return;
  const int32_t count = XAR_COUNT(lines);
  for (int32_t i = 0; i < count; i++) {
    if ((*lines)[i] != nullptr) rlsmem((*lines)[i]);
  }
  XAR_FREE(lines);
}

// `out` needs room for the whole text and its terminator, as no size is checked. The write
// position never passes the read position, so `out` may be `text` itself.
char* zs_strip_blanks(const char* text, char* out) {
  char* w = out;
  for (const char* p = text; *p != '\0'; p++) {
    if (*p != ' ' && *p != '\t') *w++ = *p;
  }
  *w = '\0';
  return out;
}

int zs_keyline_matches(const char* line, const char* key) {
  if (line == nullptr || key == nullptr) return 0;
  const std::string k = stripped(key);
  // An empty key would match each line of the file, and zs_del_keyline would then clear it.
  if (k.empty()) return 0;
  const std::string l = stripped(line);
  if (l.size() < k.size()) return 0;
  // Compares just the key's length, so it is a prefix test: the key "max" also matches "MAXIMUM
  // 5". Callers need keys that no other key line begins with.
  return zel_strnicmp(l.c_str(), k.c_str(), static_cast<int32_t>(k.size())) == 0 ? 1 : 0;
}

// Cuts the key's length off without comparing, so the line must have matched already. Key "host"
// and line "HOST   srv 1" give "srv1": blanks inside the value are lost too.
void zs_keyline_value(const char* line, const char* key, char* out, int size) {
  const std::string k = stripped(key);
  const std::string l = stripped(line);
  zs_copy_text(out, size, l.size() >= k.size() ? l.c_str() + k.size() : "");
}

int zs_get_keyline(const char* dir, const char* file, const char* key, char* value) {
  char path[ZS_PATH_SIZE];
  if (value == nullptr || key == nullptr || !zs_join_path(dir, file, path)) return 0;
  ZsFileRec f;
  if (!set_path(f.rec, path, false) || pfa_fopen(f.rec, 0, "rb") != PFA_E_NO_ERROR) return 0;
  std::string line;
  bool error = false;
  // The first matching line wins. `value` must hold ZS_PATH_SIZE characters and stays untouched
  // when the result is 0.
  while (read_line(f.rec, &line, &error)) {
    if (zs_keyline_matches(line.c_str(), key)) {
      zs_keyline_value(line.c_str(), key, value, ZS_PATH_SIZE);
      return 1;
    }
  }
  return 0;
}

int zs_set_keyline(const char* dir, const char* file, const char* key, const char* value) {
  if (key == nullptr || value == nullptr) return 0;
  // The three blanks are for the reader of the file; zs_get_keyline strips them again. A value
  // with blanks inside is written in full but comes back without them.
  const std::string repl = std::string(key) + "   " + value + "\n";
  return rewrite_keylines(dir, file, key, repl.c_str(), true);
}

int zs_del_keyline(const char* dir, const char* file, const char* key) {
  return rewrite_keylines(dir, file, key, nullptr, false);
}
