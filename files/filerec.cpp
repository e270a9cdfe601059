// The file record ZelFile: allocation from its own clump type, freeing,
// copying, printing, the status-code names and the single-field getters and
// setters.
#include <cstdint>

#include "files/pfa.h"
#include "foundation/clump.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/print.h"

namespace {

// Debug level at which the getters trace every call.
constexpr int32_t PFA_TRACE_LEVEL = 9998;

// Clump type of every allocated record; registered on first allocation.
int s_zel_file_clump = -1;

// A row's position is its status code, because pfa_status_name indexes the table with the code
// itself: code 3 gives "PFA_E_CANT_OPEN". A new name must therefore go in at the position of its
// code.
constexpr const char* STATUS_NAMES[] = {
    "PFA_E_NO_ERROR",    "PFA_E_ERROR",       "PFA_E_NOT_FOUND",   "PFA_E_CANT_OPEN",
    "PFA_E_INVALID_NAME", "PFA_E_QUIT",       "PFA_E_NO_SPACE",    "PFA_E_NO_ACCESS",
    "PFA_E_NOT_ALLOWED", "PFA_E_INVALID_INPUT", "PFA_E_INACTIVE",  "PFA_E_NOT_VALID",
    "PFA_E_EXIST",       "PFA_E_CANT_WRITE",  "PFA_E_ROOT_DIR",
};
constexpr int STATUS_COUNT = sizeof STATUS_NAMES / sizeof STATUS_NAMES[0];

// The debug level must equal PFA_TRACE_LEVEL exactly; a higher level prints nothing here either.
void trace(const char* line) {
  if (zel_get_debug_level() == PFA_TRACE_LEVEL) zel_printf("%s", line);
}

}  // namespace

// Overwrites the record without looking at what it held, so a stream still open in it must be
// closed before. The magic set here is what pfa_is_valid tests, and fid starts at -1 because 0 is
// a real descriptor.
void pfa_init_zel_file(ZelFile* rec) {
  *rec = ZelFile{};
  rec->magic = ZEL_FILE_MAGIC;
  rec->obj_type = PFA_OBJ_UNCLASSIFIED;
  rec->fid = -1;
  rec->stream = nullptr;
}

int pfa_is_valid(const ZelFile* rec) {
  return rec != nullptr && rec->magic == ZEL_FILE_MAGIC ? 1 : 0;
}

int pfa_alloc_zel_file(ZelFile** out) {
  if (out == nullptr) return PFA_E_NOT_VALID;
  // A negative number means not registered yet, so a registration that failed is tried again by
  // the next call.
  if (s_zel_file_clump < 0) {
    s_zel_file_clump = register_user_clump("ZelFile", static_cast<int32_t>(sizeof(ZelFile)));
  }
  ZelFile* rec = nullptr;
  if (s_zel_file_clump >= 0) rec = static_cast<ZelFile*>(getmem_clump(s_zel_file_clump));
  if (rec == nullptr) {
    *out = nullptr;
    return PFA_E_NO_SPACE;
  }
  pfa_init_zel_file(rec);
  *out = rec;
  return PFA_E_NO_ERROR;
}

// Takes the address of the caller's pointer so that it can be nulled after the release. When the
// record is refused, both it and the pointer stay as they were.
int pfa_free_zel_file(ZelFile** rec) {
  if (rec == nullptr || !pfa_is_valid(*rec)) return PFA_E_NOT_VALID;
  if ((*rec)->open) {
    dbg_err_crash("pfa_free_zel_file", "Attempting to free open file\n");
    return PFA_E_NOT_ALLOWED;
  }
  if (pfa_is_current_dir_record(*rec)) {
    dbg_err_crash("pfa_free_zel_file", "Attempting to free Cur_Dir structure\n");
    return PFA_E_INVALID_INPUT;
  }
  (*rec)->magic = 0;
  rlsmem(*rec);
  *rec = nullptr;
  return PFA_E_NO_ERROR;
}

// dst must already be an initialised record: its magic is checked before it is overwritten.
int pfa_copy_zel_file(const ZelFile* src, ZelFile* dst) {
  if (!pfa_is_valid(src) || !pfa_is_valid(dst)) return PFA_E_NOT_VALID;
  if (src != dst) *dst = *src;
  // The open stream or descriptor stays with the source.
  dst->open = 0;
  dst->fid = -1;
  dst->stream = nullptr;
  return PFA_E_NO_ERROR;
}

// `current` is compared by address, so a copy of that record is not announced as the current
// directory. Empty texts and version 0 count as unused and are left out.
void pfa_print_zel_file(const ZelFile* rec, const ZelFile* current) {
  if (rec == nullptr) return;
  if (rec == current) zel_printf("This file represents the Current Directory\n");
  zel_printf("The used fields of this file are:\n");
  if (rec->host[0] != 0) zel_printf("      host:  %s\n", rec->host);
  if (rec->device[0] != 0) zel_printf("    device:  %s\n", rec->device);
  if (rec->path[0] != 0) zel_printf("      path:  %s\n", rec->path);
  if (rec->name[0] != 0) zel_printf("      name:  %s\n", rec->name);
  if (rec->extension[0] != 0) zel_printf(" extension:  %s\n", rec->extension);
  if (rec->version != 0) zel_printf("   version:  %d\n", static_cast<int>(rec->version));
  if (rec->open) {
    zel_printf("       fid:  %d\n", static_cast<int>(rec->fid));
    // A pointer is 64 bits wide here: printed whole in the same hex form.
    zel_printf("    stream:  %lx\n",
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(rec->stream)));
  }
  zel_printf("End of this file.\n\n");
}

const char* pfa_status_name(int code) {
  // The table has 15 rows, so codes 0 to 14 have a name and the rest give NULL.
  if (code < 0 || code >= STATUS_COUNT) return nullptr;
  return STATUS_NAMES[code];
}

int pfa_get_obj_type(const ZelFile* rec) {
  trace("pfa_get_obj_type: Getting the object type from a structure\n");
  return pfa_is_valid(rec) ? rec->obj_type : -1;
}

int pfa_get_version(const ZelFile* rec) {
  trace("pfa_get_version: Getting the object version from a structure\n");
  return pfa_is_valid(rec) ? rec->version : -1;
}

// An invalid record gives 0 here, not -1, so the result cannot be told from an encode of 0.
int pfa_get_encode(const ZelFile* rec) {
  trace("pfa_get_encode: Getting the encode from a structure\n");
  return pfa_is_valid(rec) ? rec->encode : 0;
}

int pfa_is_open(const ZelFile* rec) { return pfa_is_valid(rec) ? rec->open : 0; }

// The record keeps the version in 16 bits, so it must lie between -32768 and 32767.
int pfa_set_version(ZelFile* rec, int version) {
  if (!pfa_is_valid(rec)) return PFA_E_NOT_VALID;
  rec->version = static_cast<int16_t>(version);
  return PFA_E_NO_ERROR;
}

// A record of a directory is refused and keeps the encode it had.
int pfa_set_encode(ZelFile* rec, int code) {
  if (!pfa_is_valid(rec)) return PFA_E_NOT_VALID;
  if (rec->obj_type == PFA_OBJ_DIRECTORY) return PFA_E_INVALID_INPUT;
  rec->encode = code;
  return PFA_E_NO_ERROR;
}
