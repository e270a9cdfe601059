// The file abstraction's record, ZelFile, and what names it: status codes,
// allocation and fields (filerec.cpp), names into records (pfaname.cpp), the
// process-wide current directory (curdir.cpp), and names from records with
// directory arithmetic (pfaosname.cpp).
#pragma once
#include <cstdint>
#include <cstdio>

#include "foundation/wtext.h"

constexpr uint16_t ZEL_FILE_MAGIC = 0x886A;
constexpr int ZEL_HOST_SIZE = 32;
constexpr int ZEL_DEVICE_SIZE = 32;
constexpr int ZEL_PATH_SIZE = 256;
constexpr int ZEL_NAME_SIZE = 32;
constexpr int ZEL_EXT_SIZE = 4;

// Object types kept in `obj_type` beside the codes of the object-type table.
constexpr int16_t PFA_OBJ_UNCLASSIFIED = -4;
constexpr int16_t PFA_OBJ_DIRECTORY = -5;
constexpr int16_t PFA_OBJ_NONE = -6;

// One file or directory, named and possibly open. The field order and widths
// are those the transfer of records between processes relies on.
struct ZelFile {
  uint16_t magic;
  char host[ZEL_HOST_SIZE];
  char device[ZEL_DEVICE_SIZE];
  char path[ZEL_PATH_SIZE];
  char name[ZEL_NAME_SIZE];
  char extension[ZEL_EXT_SIZE];
  int16_t obj_type;
  int16_t version;
  int16_t open;
  uint32_t open_bits;
  int32_t encode;
  int32_t fid;
  void* stream;  // FILE* in stream mode; the entry list of an open directory
};

// Status codes of every pfa_ operation.
enum PfaStatus : int {
  PFA_E_NO_ERROR = 0,
  PFA_E_ERROR = 1,
  PFA_E_NOT_FOUND = 2,
  PFA_E_CANT_OPEN = 3,
  PFA_E_INVALID_NAME = 4,
  PFA_E_QUIT = 5,
  PFA_E_NO_SPACE = 6,
  PFA_E_NO_ACCESS = 7,
  PFA_E_NOT_ALLOWED = 8,
  PFA_E_INVALID_INPUT = 9,
  PFA_E_INACTIVE = 10,
  PFA_E_NOT_VALID = 11,
  PFA_E_EXIST = 12,
  PFA_E_CANT_WRITE = 13,
  PFA_E_ROOT_DIR = 14,
  PFA_E_TOO_MANY_OPEN = 18,
};

// Part masks of pfa_get_os_name_parts.
constexpr int PFA_PART_HOST = 1;
constexpr int PFA_PART_DEVICE = 2;
constexpr int PFA_PART_PATH = 4;
constexpr int PFA_PART_NAME = 8;
constexpr int PFA_PART_EXT = 16;
constexpr int PFA_PART_VERSION = 32;
constexpr int PFA_PARTS_LOCAL = 62;
constexpr int PFA_PARTS_FILE = 56;

// --- The record (filerec.cpp) ---

// Fills a record in place as an empty one (stack records, records inside
// other structures); never give such a record to pfa_free_zel_file.
void pfa_init_zel_file(ZelFile* rec);
// 1 when rec is non-NULL and carries the live magic.
int pfa_is_valid(const ZelFile* rec);
int pfa_alloc_zel_file(ZelFile** out);
int pfa_free_zel_file(ZelFile** rec);
int pfa_copy_zel_file(const ZelFile* src, ZelFile* dst);
void pfa_print_zel_file(const ZelFile* rec, const ZelFile* current);
const char* pfa_status_name(int code);
int pfa_get_obj_type(const ZelFile* rec);
int pfa_get_version(const ZelFile* rec);
int pfa_get_encode(const ZelFile* rec);
int pfa_is_open(const ZelFile* rec);
int pfa_set_version(ZelFile* rec, int version);
int pfa_set_encode(ZelFile* rec, int code);

// --- The current directory (curdir.cpp) ---

// The process-wide current-directory record, made on first use; NULL when it
// cannot be allocated.
ZelFile* pfa_get_current_dir();
// Refills it: from rec when rec has an absolute path, else from the
// operating system's current directory.
int pfa_refresh_current_dir(const ZelFile* rec);
int pfa_change_dir(const ZelFile* rec);
// 1 when rec is the current-directory record (without making it).
int pfa_is_current_dir_record(const ZelFile* rec);

// --- Names into records (pfaname.cpp) ---

// Wide parts of a name, in this order.
struct ZelFileWideParts {
  ZelWchar name[80];
  ZelWchar extension[10];
  ZelWchar directory[256];
  ZelWchar device[20];
  ZelWchar host[80];
  int32_t version;
};

int pfa_set_full_name(ZelFile* rec, const char* text);
int pfa_parse_name(ZelFile* rec, const char* text);
// `out` holds at least ZEL_PATH_SIZE characters.
void pfa_expand_env_vars(const char* text, char* out);
int pfa_expand_home(const char* text, char* out);
int pfa_get_home_dir(ZelFile* out);
// Forgets the home-directory record (tests that change HOME).
void pfa_reset_home_dir();
int pfa_classify_object(ZelFile* rec);
int pfa_set_host(ZelFile* rec, const char* text);
int pfa_set_device(ZelFile* rec, const char* text);
int pfa_set_path(ZelFile* rec, const char* dir);
int pfa_set_name(ZelFile* rec, const char* name);
int pfa_set_ext(ZelFile* rec, const char* ext);
int pfa_set_obj_type(ZelFile* rec, int code);
int pfa_dir_to_file(ZelFile* rec);
int pfa_set_from_wparts(const ZelFileWideParts* parts, ZelFile* rec);
int pfa_split_wname(const ZelWchar* name, ZelWchar* host, ZelWchar* device, ZelWchar* directory,
                    ZelWchar* file_name, ZelWchar* extension, int* version);
// 1 for a version text: a digit 1-9 or '-' and a digit first, digits after,
// a value that fits in 16 signed bits.
int pfa_is_version_text(const char* text);

// --- Names from records and directory arithmetic (pfaosname.cpp) ---
// Output buffers hold at least ZEL_PATH_SIZE characters.

int pfa_get_os_name(const ZelFile* rec, char* out);
int pfa_get_os_name_parts(const ZelFile* rec, int mask, char* out);
int pfa_get_neutral_name(const ZelFile* rec, char* out);
int pfa_get_os_dir(const ZelFile* rec, char* out);
int pfa_get_host(const ZelFile* rec, char* out);
int pfa_get_device(const ZelFile* rec, char* out);
int pfa_get_ext(const ZelFile* rec, char* out);
int pfa_get_name(const ZelFile* rec, char* out);
int pfa_get_wparts(const ZelFile* rec, ZelFileWideParts* out);
const char* pfa_get_dir_name(const ZelFile* rec);
int pfa_append_subdir(const ZelFile* dir, const char* name, ZelFile* out);
int pfa_get_parent_dir(const ZelFile* in, ZelFile* out);
int pfa_get_relative_dir(ZelFile* base, const ZelFile* dir, ZelFile* out);
int pfa_prepend_path(const ZelFile* base, ZelFile* rel);
int pfa_combine_dirs(const ZelFile* base, const ZelFile* rel, ZelFile* out);
ZelFile* pfa_get_dir_of_file(const ZelFile* file);
int pfa_is_local_host(const ZelFile* rec);
