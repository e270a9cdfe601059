// Directory names in the backslash form (c:\a\b) and the bracket form of
// VMS-style paths ([a.b], [.b], b.DIR). Outputs hold 256 characters.
#pragma once

// The size of every output buffer; longer results are cut to fit.
constexpr int ZEL_DIRFORM_SIZE = 256;

int zel_dir_of_path(const char* path, char* out);
int zel_last_component(char* path, char* out);
int zel_relative_to(const char* base, const char* path, char* out);
int zel_join_paths(const char* a, const char* b, char* out);
int zel_path_join(const char* dir, const char* name, char* out);
char* zel_split_at_char(char* text, char character);
int zel_vms_dir_body(char* out, const char* name);
int zel_vms_join_dirs(const char* base, const char* sub, char* out);
int zel_vms_relative_dir(const char* base, const char* dir, char* out);
int zel_vms_join_file(const char* dir, const char* file, char* out);
int zel_unix_dir_to_vms(char* out, const char* path);
int zel_vms_dir_file(const char* name, char* out);
