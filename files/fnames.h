// Operating-system file names: splitting into host, device, directory, name,
// type and version and building them back, family-instance names, safe
// temporary names and the object-type table.
#pragma once
#include <cstdint>

#include "foundation/wtext.h"

// One row of the object-type table: a code and its three-letter type.
struct ObjTypeEntry {
  int32_t code;
  char type[4];
};
constexpr int ZEL_OBJ_TYPE_ROWS = 90;

// Splitting. Outputs may be NULL; text outputs hold 256 characters. With a
// host output, "\\host\c$\dir\file" gives host "host" and device "c", which
// zel_build_full_name_ws turns back into the same admin-share name.
void zel_split_full_name_ws(const ZelWchar* path, ZelWchar* host, ZelWchar* device,
                            ZelWchar* directory, ZelWchar* name, ZelWchar* type, int* version);
void zel_split_version_ws(const ZelWchar* file, int* version, ZelWchar* base);
// Outputs point into static buffers (NULL for an empty part); 0 or 11.
int parse_file_ws(const ZelWchar* path, ZelWchar** directory, ZelWchar** name, ZelWchar** type,
                  ZelWchar** version);
// Outputs are caller buffers of 256 characters; 0 or 11.
int parse_filename(const ZelWchar* path, ZelWchar* directory, ZelWchar* name, ZelWchar* type,
                   ZelWchar* version);
int parse_fam_filename(const ZelWchar* path, ZelWchar* directory, ZelWchar* instance,
                       ZelWchar* generic, ZelWchar* type, ZelWchar* version);
// Narrow outputs of the strip and cut helpers hold 256 bytes.
int zel_strip_version(const char* name, char* out);
void zel_strip_version_ext(const char* name, char* out);
void zel_strip_version_ext_mb(const char* name, char* out);
void zel_strip_version_ext_ws(const ZelWchar* name, ZelWchar* out);
char* zel_cut_ext(const char* name, char* out);
ZelWchar* zel_cut_ext_ws(const ZelWchar* name, ZelWchar* out);
int zel_is_number_ws(const ZelWchar* text);

// Building. Outputs hold 256 characters; a name that would pass 255
// characters (a version suffix aside, which is then left off) is empty.
void zel_build_full_name_ws(const ZelWchar* host, const ZelWchar* device,
                            const ZelWchar* directory, const ZelWchar* file, int version,
                            ZelWchar* out);
void zel_build_file_name_ws(const ZelWchar* host, const ZelWchar* device,
                            const ZelWchar* directory, const ZelWchar* name, const ZelWchar* type,
                            int version, ZelWchar* out);
// `out` holds 256 bytes; a name that cannot be built or would not fit gives
// an empty output and 11.
int zel_build_full_name(const char* host, const char* device, const char* directory,
                        const char* file, const char* type, int version, char* out);
ZelWchar* zel_full_name_on_host_ws(const ZelWchar* host, const ZelWchar* path, ZelWchar* out);
ZelWchar* zel_lower_full_name_ws(const ZelWchar* path, const ZelWchar* type);
void zel_make_os_path_ws(const ZelWchar* file, const ZelWchar* directory,
                         const ZelWchar* sub_path, ZelWchar* out);
void zel_make_fam_name(const ZelWchar* instance, const ZelWchar* generic, ZelWchar* out);
void zel_make_fam_name_mb(const char* instance, const char* generic, char* out);
int zel_fam_generic_name(const ZelWchar* path, ZelWchar* out);

// Temporary names: the file is created under the name returned, so the name
// cannot be taken by anyone else before the caller opens it. 1 made, 0 failed.
int zel_temp_name_ws(ZelWchar* out, const ZelWchar* directory, const ZelWchar* type);
int zel_tempnam_ws(const ZelWchar* directory, const ZelWchar* prefix, const ZelWchar* type,
                   ZelWchar* out);
// The temporary directory with its trailing backslash into `out` (256
// bytes); no file is made for it.
int zel_temp_path(char* out);

// Object types.
int zel_ext_to_obj_type(const char* type);
int zel_ext_to_obj_type_ws(const ZelWchar* type);
const char* zel_obj_type_to_ext(int code);
const ZelWchar* zel_obj_type_to_ext_ws(int code);
int zel_is_obj_type_ext_ws(const ZelWchar* type);
const ZelWchar* zel_obj_types_to_pattern(const int* codes, int count);
const ObjTypeEntry* zel_obj_type_table(int* count);

int zel_is_local_name_ws(const ZelWchar* name);
int zel_note_open_file(const char* name, const char* mode);
// `out` holds 64 units.
int zel_system_tag_ws(ZelWchar* out);
