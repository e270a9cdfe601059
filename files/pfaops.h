// Operations on whole files named by ZelFile records: access and modes,
// size and times, copy, move, rename and delete with versions, temporary
// names, owners and groups, free space, hidden files, and copies of
// uncompressed or descriptor-opened files.
#pragma once
#include <cstdint>
#include <cstdio>

#include "files/pfa.h"
#include "foundation/ptime.h"
#include "foundation/wtext.h"

// Room for an account name of owner and group outputs (32 characters).
constexpr int PFA_ACCOUNT_NAME_SIZE = 33;

// 1 or 0: mode 0 exists, 1 executable (BAT, COM, EXE), 2 writable.
int pfa_access(const ZelFile* rec, int mode);
int pfa_get_mode(const ZelFile* rec, int* mode);
int pfa_chmod(const ZelFile* rec, int mode);
// The size in bytes, in 64 bits.
int pfa_get_file_size(const ZelFile* rec, int64_t* size);
int pfa_get_times(const ZelFile* rec, PTime* access, PTime* modification, PTime* change);
int pfa_copy_file(ZelFile* src, int svmode, ZelFile* dst, int dvmode);
int pfa_move_file(ZelFile* src, ZelFile* dst);
int pfa_rename_file(ZelFile* rec, const char* name, int mode);
int pfa_delete_file(ZelFile* rec, int mode);
// Names rec after a new file (or, for type -5, a new directory) that is made
// under that name, so that nobody can take it before the caller uses it.
int pfa_make_temp_name(ZelFile* rec, int type);
int pfa_find_version(const ZelFile* rec, int mode, int* version);
// An xarray of int32_t versions in directory order; the caller frees it.
int pfa_get_versions(const ZelFile* rec, int32_t** list);
using PfaVersionCallback = void (*)(const char* name, int exact, int nocase, void* data);
void pfa_version_walk(ZelFile* dir, const char* base, PfaVersionCallback callback, void* data);
// Outputs hold PFA_ACCOUNT_NAME_SIZE bytes.
int pfa_get_owner_group(const ZelFile* rec, char* owner, char* group, char* owner2);
int pfa_set_owner_group(const ZelFile* rec, const char* owner, const char* group);
// Free bytes of the record's volume, in 64 bits.
int pfa_get_avail_space(const ZelFile* rec, int64_t* bytes);
int pfa_get_avail_blocks(const ZelFile* rec, int64_t* blocks, int64_t* block_size);
int pfa_make_file_hidden(const ZelFile* rec);
// The plain content of a file, in a temporary file open for reading; the
// temporary name (getmem) to *temp. pfa_close_uncompressed_ws closes the
// record and removes the temporary file; the caller frees the record.
ZelFile* pfa_open_uncompressed_ws(const ZelWchar* name, ZelWchar** temp);
int pfa_close_uncompressed_ws(ZelFile* rec, const ZelWchar* name, const char* mode,
                              const ZelWchar* temp);
int pfa_copy_fd_ws(const ZelWchar* src, const ZelWchar* dst);
int pfa_copy_streams(FILE* src, FILE* dst, int close_src, int close_dst);
