// Machine types and their directory names, the slash (///c/x, //host/x) and
// backslash (c:\x, \\host\x) forms of paths, directories under the system
// directory, and the path record with its operations.
#pragma once
#include <cstdint>

#include "foundation/wtext.h"

// The code of this build's machine type.
constexpr int32_t ZEL_MACHINE_TYPE = 29;
constexpr int ZEL_MACHINE_NAME_SIZE = 32;
constexpr int ZEL_MACHINE_TABLE_ROWS = 31;
// Narrow outputs of the directory builders and wide directory outputs.
constexpr int ZEL_PATHFORM_SIZE = 256;

struct ZelMachineRow {
  int32_t code;
  char name[ZEL_MACHINE_NAME_SIZE];
};

int32_t zel_get_machine_type();
// "" for a code that is not in the table.
const char* zel_get_machine_name(int32_t code);

// out (ZEL_PATHFORM_SIZE) = system directory joined with rel, backslash form.
void zel_sysdir_path(const char* rel, ZelWchar* out);
// 1 when dir can be entered; out (ZEL_PATHFORM_SIZE, may be NULL) receives its
// canonical operating-system name. A NULL or blank dir gives the current
// directory. The process's current directory is left as it was.
int zel_resolve_dir_path(const ZelWchar* dir, ZelWchar* out);

// Whole-path conversions into the function's own buffer (valid until its next
// call); NULL gives NULL.
const ZelWchar* zel_path_slash_to_backslash(const ZelWchar* path);
const ZelWchar* zel_path_backslash_to_slash(const ZelWchar* path);
// c:\dir\sub\ -> c:/dir/sub; out holds at least the input's length + 1.
void zel_dir_to_slash_form(const ZelWchar* dir, ZelWchar* out);
// prefix and path joined in backslash form; out holds both lengths + 3.
void zel_join_backslash_path(const ZelWchar* prefix, const ZelWchar* path, ZelWchar* out);

// Narrow builders: 1, or 0 with an empty output when out is NULL, a value is
// missing or the result would reach ZEL_PATHFORM_SIZE characters.
int zel_get_machine_obj_dir(char* out);
int zel_get_machine_dir(char* out);
int zel_get_bin_dir(char* out);
int zel_find_in_obj_dir(const char* name, char* out);

// 0 for ".", "..", ".\..." and "..\..."; else 1.
int zel_path_is_dot_relative(const ZelWchar* path);
// Adds a trailing '\' to a directory shorter than 255 characters.
void zel_path_add_backslash(ZelWchar* dir);
void zel_wstr_lower_in_place(ZelWchar* text);

// --- Path records ---

constexpr int ZEL_PATH_RECORD_NAME_SIZE = 128;
constexpr int ZEL_PATH_RECORD_DIR_SIZE = 256;
constexpr int ZEL_PATH_RECORD_DEVICE_SIZE = 20;
constexpr int ZEL_PATH_RECORD_HOST_SIZE = 20;

struct ZelPathRecord {
  int32_t version;  // -1 when unset
  ZelWchar name[ZEL_PATH_RECORD_NAME_SIZE];
  ZelWchar rel_dir[ZEL_PATH_RECORD_DIR_SIZE];
  ZelWchar base_dir[ZEL_PATH_RECORD_DIR_SIZE];  // slash form
  ZelWchar device[ZEL_PATH_RECORD_DEVICE_SIZE];
  ZelWchar host[ZEL_PATH_RECORD_HOST_SIZE];
};

// Clears the record, stores the name lower-cased, version -1; 0 for NULL.
int zel_path_record_init(ZelPathRecord* rec, const ZelWchar* name);
// -2 for a NULL record.
int32_t zel_path_record_version(const ZelPathRecord* rec);
// Base directory (backslash form): host and device split off, the rest kept
// in slash form. 0 when refused.
int zel_path_record_set_dir(ZelPathRecord* rec, const ZelWchar* dir);
// Base directory from the first, relative directory from the second; 1 when
// the joined directory exists.
int zel_path_record_set(const ZelWchar* base_dir, const ZelWchar* rel_dir, ZelPathRecord* rec);
// Host, device, base (or base_override), relative directory and name; with a
// positive version flag a file name gets ".N". out holds ZEL_PATHFORM_SIZE;
// 1, or 0 when there is nothing to name.
int zel_path_record_full_name(const ZelPathRecord* rec, const ZelWchar* base_override,
                              int version_flag, ZelWchar* out);
// The directory part of the full name; the relative directory only when
// with_rel is non-zero.
int zel_path_record_dir_part(const ZelPathRecord* rec, int with_rel, ZelWchar* out);
// The file name without its type, in a static buffer; "" for NULL.
const ZelWchar* zel_path_record_name_only(const ZelPathRecord* rec);
// The relative directory in backslash form joined with the name part.
int zel_path_record_os_name(const ZelPathRecord* rec, ZelWchar* out);
// parts[0..count-2] form the relative directory, parts[count-1] the name.
int zel_path_record_set_from_parts(ZelPathRecord* rec, const ZelWchar* const* parts, int count);
// Fills parts (each ZEL_PATH_RECORD_DIR_SIZE, at most max of them) with the
// relative directory's components and then the name; the number filled.
int zel_path_record_split_dir(ZelWchar* const* parts, int max, const ZelPathRecord* rec);
