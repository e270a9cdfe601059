// File and text-file helpers of the setup: path strings in, ZelFile records
// inside; line lists, key lines of configuration files, and the
// whole-or-nothing writer through which every rewritten file goes.
#pragma once
#include <cstdint>
#include <cstdio>

#include "files/pfa.h"
#include "files/pfaopen.h"

// Every path of the setup lives in a buffer of this many characters.
constexpr int ZS_PATH_SIZE = 256;

// Bounded copy into a fixed field: at most size - 1 characters and the
// terminator. 1 when the whole text fitted, 0 when it was cut.
int zs_copy_text(char* out, int size, const char* text);

// A ZelFile record for the length of a scope: allocated on making, closed
// (when open) and freed when the scope ends.
struct ZsFileRec {
  ZelFile* rec = nullptr;
  ZsFileRec() { pfa_alloc_zel_file(&rec); }
  ~ZsFileRec() {
    if (rec == nullptr) return;
    if (pfa_is_open(rec)) pfa_close(rec);
    pfa_free_zel_file(&rec);
  }
  ZsFileRec(const ZsFileRec&) = delete;
  ZsFileRec& operator=(const ZsFileRec&) = delete;
};

// ---- Paths and files ----
int zs_join_path(const char* base, const char* rel, char* out);
int zs_get_relpath(const char* base, const char* path, char* out);
int zs_make_dir(const char* path);
int zs_remove_dir(const char* path);
int zs_chmod(const char* path, int mode);
int zs_remove_file(const char* path);
int zs_access(const char* path, int mode);
int zs_touch(const char* path);
int zs_copy_file(const char* from, const char* to);
int zs_get_filesize(const char* path, int64_t* size);
uint32_t zs_get_freespace(const char* dir);
int zs_can_access_scm();

// ---- Whole-or-nothing writing ----
// A replacement of `target` is written beside it and renamed over it only
// when everything was written: a failure at any point leaves the target as
// it was and no temporary file behind.
//
//   ZsReplaceFile r;
//   if (!zs_replace_begin(path, &r)) return 0;
//   zs_replace_printf(&r, "%s   %s\n", key, value);
//   return zs_replace_commit(&r);
//
// A failed write is remembered, so a writer may check only the commit.
struct ZsReplaceFile {
  FILE* stream;  // the replacement, open for writing until commit or abort
  char target[ZS_PATH_SIZE];
  char temp[ZS_PATH_SIZE];
  int failed;
};
int zs_replace_begin(const char* path, ZsReplaceFile* r);
int zs_replace_write(ZsReplaceFile* r, const char* text, int32_t length);
// Formats with zel_sprintf's conversions ("%ws" among them).
int zs_replace_printf(ZsReplaceFile* r, const char* format, ...);
void zs_replace_fail(ZsReplaceFile* r);
// 1 when the target now holds what was written; 0 (target unchanged, the
// temporary file gone) otherwise. The record is finished either way.
int zs_replace_commit(ZsReplaceFile* r);
void zs_replace_abort(ZsReplaceFile* r);

// ---- Text files ----
// A line list is an xarray of char* (getmem blocks) owned by the list.
int zs_read_lines(const char* path, char*** lines);
int zs_write_lines(const char* path, char** lines);
void zs_free_lines(char*** lines);
char* zs_strip_blanks(const char* text, char* out);
// 1 when `line` is a key line of `key` (blanks and tabs ignored, letter case
// ignored over the stripped key's length).
int zs_keyline_matches(const char* line, const char* key);
// The value of a key line: the rest after the stripped key, stripped too.
void zs_keyline_value(const char* line, const char* key, char* out, int size);
int zs_get_keyline(const char* dir, const char* file, const char* key, char* value);
int zs_set_keyline(const char* dir, const char* file, const char* key, const char* value);
int zs_del_keyline(const char* dir, const char* file, const char* key);
