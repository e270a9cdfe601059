// Model-file line-end repair: recognises "#UGC" files whose line feeds became
// CR LF pairs, checks the disk has room, converts them back one file or a
// whole tree at a time, and formats byte counts for the messages.
#include "files/ugc.h"

#include <cstdio>
#include <cstring>

#include "files/pfalist.h"
#include "files/pfaopen.h"
#include "files/pfaops.h"
#include "foundation/print.h"
#include "foundation/xarray.h"

namespace {

constexpr uint64_t KILO = 1024;

// The repair's line-end filter. A CR that ends a block is held until the
// next block shows whether a LF follows it.
struct CrFilter {
  bool held_cr = false;
};

// Converts `count` bytes of `in` into `out` (room for count + 1 bytes);
// the number of bytes written.
int drop_cr_before_lf(CrFilter* filter, const char* in, int count, char* out) {
  int n = 0;
  int i = 0;
  if (filter->held_cr) {
    filter->held_cr = false;
    if (count > 0 && in[0] != '\n') out[n++] = '\r';
  }
  for (; i < count; i++) {
    if (in[i] == '\r') {
      if (i + 1 == count) {
        filter->held_cr = true;
        continue;
      }
      if (in[i + 1] == '\n') continue;
    }
    out[n++] = in[i];
  }
  return n;
}

// The item's name, type and version for the messages.
void item_name(const ZelFile* item, char* out) {
  if (pfa_get_os_name_parts(item, PFA_PARTS_FILE, out) != PFA_E_NO_ERROR) out[0] = '\0';
}

// The release of a file's header; 1 when the header needs the repair.
int read_header(ZelFile* file, char* release) {
  release[0] = '\0';
  if (pfa_fopen(file, 0, "rb") != PFA_E_NO_ERROR) return 0;
  int status = 0;
  const int needs_repair = zel_ugc_check_header(file, &status, release);
  pfa_close(file);
  return needs_repair;
}

int convert_directory(ZelFile* dir, int check_only, int subdirs) {
  if (pfa_open_dir(dir) != PFA_E_NO_ERROR) {
    return zel_fprintf(stderr, "Could not open directory.\n");
  }
  ZelFile** entries = static_cast<ZelFile**>(xar_alloc(0, sizeof(ZelFile*), 16));
  ZelFile entry;
  for (;;) {
    pfa_init_zel_file(&entry);
    const int read = pfa_read_dir(dir, &entry);
    if (read == PFA_E_INVALID_NAME) {
      // An entry no record can hold is reported, and the walk goes on: it
      // is not the end of the directory.
      char name[ZEL_PATH_SIZE];
      item_name(dir, name);
      zel_fprintf(stderr, "%s: an entry whose full name is too long was not read.\n", name);
      continue;
    }
    if (read != PFA_E_NO_ERROR) break;
    pfa_classify_object(&entry);
    if (entry.obj_type == PFA_OBJ_DIRECTORY && !subdirs) continue;
    ZelFile* copy = nullptr;
    if (pfa_alloc_zel_file(&copy) != PFA_E_NO_ERROR) break;
    pfa_copy_zel_file(&entry, copy);
    XAR_APPEND(&entries, 1, &copy);
  }
  pfa_close(dir);
  int result = 0;
  const int32_t count = XAR_COUNT(&entries);
  for (int32_t i = 0; i < count; i++) {
    result = zel_ugc_convert(entries[i], check_only, subdirs);
    pfa_free_zel_file(&entries[i]);
  }
  XAR_FREE(&entries);
  return result;
}

int convert_file(ZelFile* item, int check_only) {
  char name[ZEL_PATH_SIZE];
  item_name(item, name);
  if (!check_only) {
    int64_t needed = 0;
    if (zel_ugc_space_check(item, &needed) != 1) {
      if (needed > 0) {
        return zel_fprintf(stderr, "%s: insufficient disk space.  %s required.\n", name,
                           zel_format_size(static_cast<uint64_t>(needed)));
      }
      return zel_fprintf(stderr, "%s: no write permission to convert file.\n", name);
    }
  }
  char release[ZEL_UGC_RELEASE_SIZE];
  const int needs_repair = read_header(item, release);
  if (release[0] == '\0') {
    return zel_fprintf(stderr, "%s: Not a recognized Zel/Vantel file\n", name);
  }
  if (!needs_repair) {
    zel_fprintf(stderr, "%s: Zel/VANTEL Release %s file.\n", name, release);
    zel_fprintf(stderr, "  File format is correct and does not need to ");
    return zel_fprintf(stderr, "be corrected.\n");
  }
  if (check_only) {
    zel_fprintf(stderr, "%s: Zel/VANTEL Release %s file. ", name, release);
    zel_fprintf(stderr, "Invalid file format detected.\n");
    zel_fprintf(stderr, "  File needs to be corrected to allow ");
    zel_fprintf(stderr, "retrieval into Zel/VANTEL.\n");
    zel_fprintf(stderr, "  Temporary additional disk space may be ");
    return zel_fprintf(stderr, "needed to correct file.\n");
  }
  zel_fprintf(stderr, "%s: Zel/VANTEL Release %s file.\n", name, release);
  zel_fprintf(stderr, "  Invalid file format detected. File is being ");
  zel_fprintf(stderr, "converted.....\n");
  ZelFile target;
  pfa_init_zel_file(&target);
  pfa_copy_zel_file(item, &target);
  int status = 0;
  // The old file goes only after a complete copy.
  if (zel_ugc_repair_file(item, &target, &status, nullptr) == 1 && status == PFA_E_NO_ERROR &&
      pfa_delete_file(item, 0) == PFA_E_NO_ERROR) {
    char converted[ZEL_PATH_SIZE];
    item_name(&target, converted);
    return zel_fprintf(stderr, "  ...File has been converted to %s\n", converted);
  }
  return zel_fprintf(stderr, "...conversion failed\n");
}

}  // namespace

int zel_ugc_check_header(ZelFile* file, int* status, char* release) {
  char line[ZEL_UGC_HEADER_SIZE];
  int length = 0;
  const int read = pfa_fgets(file, ZEL_UGC_HEADER_SIZE, &length, line);
  if (status != nullptr) *status = read;
  if (release != nullptr) release[0] = '\0';
  if (read != PFA_E_NO_ERROR) return 0;
  pfa_rewind(file);
  if (strncmp(line, "#UGC", 4) != 0) return 0;
  char scanned[ZEL_UGC_RELEASE_SIZE] = "";
  if (sscanf(line, "%*s %*s %*d %*d %*d %*d %*d %*d %4s", scanned) == 1 && release != nullptr) {
    snprintf(release, ZEL_UGC_RELEASE_SIZE, "%s", scanned);
  }
  length = static_cast<int>(strlen(line));
  return length >= 2 && line[length - 2] == '\r' && line[length - 1] == '\n' ? 1 : 0;
}

int zel_ugc_repair_file(ZelFile* source, ZelFile* target, int* status, char* release) {
  int local_status = 0;
  if (status == nullptr) status = &local_status;
  int opened = pfa_fopen(source, 0, "rb");
  if (opened != PFA_E_NO_ERROR) {
    *status = opened;
    return 0;
  }
  char scanned[ZEL_UGC_RELEASE_SIZE] = "";
  const int needs_repair = zel_ugc_check_header(source, status, scanned);
  if (release != nullptr) snprintf(release, ZEL_UGC_RELEASE_SIZE, "%s", scanned);
  if (!needs_repair) {
    pfa_close(source);
    *status = 0;
    return 0;
  }
  opened = pfa_fopen(target, 2, "wb");
  if (opened != PFA_E_NO_ERROR) {
    pfa_close(source);
    *status = opened;
    return 0;
  }
  static char in[ZEL_UGC_BLOCK_SIZE];
  static char out[ZEL_UGC_BLOCK_SIZE + 1];
  CrFilter filter;
  int read = PFA_E_NO_ERROR;
  int written = PFA_E_NO_ERROR;
  while (read == PFA_E_NO_ERROR && written == PFA_E_NO_ERROR) {
    int got = 0;
    read = pfa_read(source, ZEL_UGC_BLOCK_SIZE, &got, in);
    if (read != PFA_E_NO_ERROR) break;
    const int n = drop_cr_before_lf(&filter, in, got, out);
    written = pfa_write(target, n, out);
  }
  // A CR held at the very end is written as it is.
  if (filter.held_cr && written == PFA_E_NO_ERROR) written = pfa_write(target, 1, "\r");
  pfa_close(source);
  const int closed = pfa_close(target);
  if (written == PFA_E_NO_ERROR && closed != PFA_E_NO_ERROR) written = closed;
  if (written != PFA_E_NO_ERROR) {
    // A copy that could not be written is no repair; the cut-off new
    // version goes, so that it is never taken for the newest one.
    pfa_delete_file(target, 0);
    *status = written;
    return 0;
  }
  *status = read == PFA_E_QUIT ? PFA_E_NO_ERROR : read;
  return 1;
}

int zel_ugc_repair_names(const char* source, const char* target, int* status, char* release) {
  ZelFile from;
  ZelFile to;
  pfa_init_zel_file(&from);
  pfa_init_zel_file(&to);
  int named = pfa_set_full_name(&from, source);
  if (named == PFA_E_NO_ERROR) named = pfa_set_full_name(&to, target);
  if (named != PFA_E_NO_ERROR) {
    if (status != nullptr) *status = named;
    if (release != nullptr) release[0] = '\0';
    return 0;
  }
  return zel_ugc_repair_file(&from, &to, status, release);
}

int zel_ugc_convert(ZelFile* item, int check_only, int subdirs) {
  if (!pfa_is_valid(item)) return 0;
  if (item->obj_type == PFA_OBJ_DIRECTORY) return convert_directory(item, check_only, subdirs);
  return convert_file(item, check_only);
}

int zel_ugc_space_check(ZelFile* file, int64_t* needed) {
  int64_t ignored = 0;
  if (needed == nullptr) needed = &ignored;
  *needed = 0;
  ZelFile parent;
  pfa_init_zel_file(&parent);
  int64_t free = 0;
  if (pfa_get_parent_dir(file, &parent) != PFA_E_NO_ERROR || pfa_access(&parent, 2) != 1 ||
      pfa_get_avail_space(&parent, &free) != PFA_E_NO_ERROR) {
    return 0;
  }
  int64_t size = 0;
  if (pfa_get_file_size(file, &size) != PFA_E_NO_ERROR) return 0;
  if (free >= size) return 1;
  *needed = size;
  return 0;
}

const char* zel_format_size(uint64_t bytes) {
  static char text[32];
  if (bytes < KILO) {
    snprintf(text, sizeof text, "%d bytes", static_cast<int>(bytes));
  } else if (bytes < KILO * KILO) {
    snprintf(text, sizeof text, "%d Kbytes", static_cast<int>(bytes / KILO));
  } else if (bytes < KILO * KILO * KILO) {
    snprintf(text, sizeof text, "%d Mbytes", static_cast<int>(bytes / (KILO * KILO)));
  } else {
    snprintf(text, sizeof text, "%d Gbytes", static_cast<int>(bytes / (KILO * KILO * KILO)));
  }
  return text;
}
