// Opening, reading and writing files named by ZelFile records, as
// run-time streams or descriptors, with line and formatted text, encoded
// Japanese text, positioning and copies between open records.
#pragma once
#include <cstdint>
#include <cstdio>

#include "files/pfa.h"

// Version modes of the two opens.
constexpr int PFA_VMODE_RECORDED = 0;
constexpr int PFA_VMODE_HIGHEST = 1;
constexpr int PFA_VMODE_NEW = 2;

// Encode codes (`encode`).
constexpr int PFA_ENCODE_NONE = 0;
constexpr int PFA_ENCODE_EUC = 1;
constexpr int PFA_ENCODE_JIS = 2;
constexpr int PFA_ENCODE_SJIS = 3;

int pfa_fopen(ZelFile* rec, int vmode, const char* mode);
// `pmode` 0: none passed.
int pfa_open(ZelFile* rec, int vmode, int flags, int pmode);
int pfa_close(ZelFile* rec);
int pfa_read(ZelFile* rec, int n, int* got, void* buffer);
int pfa_read_decoded(ZelFile* rec, int n, int* got, char* buffer, int stop);
int pfa_write(ZelFile* rec, int n, const void* buffer);
int pfa_fgets(ZelFile* rec, int size, int* len, char* buffer);
int pfa_fputs(ZelFile* rec, const char* text);
int pfa_fprintf(ZelFile* rec, const char* format, ...);
int pfa_fscanf(ZelFile* rec, const char* format, ...);
int pfa_fseek(ZelFile* rec, int64_t offset);
int pfa_ftell(ZelFile* rec, int64_t* pos);
int pfa_rewind(ZelFile* rec);
int pfa_seek_end(ZelFile* rec);
int pfa_fflush(ZelFile* rec);
int pfa_getc(ZelFile* rec);
int pfa_ungetc(int byte, ZelFile* rec);
int pfa_unbuffer(ZelFile* rec);
int pfa_setbuf(ZelFile* rec, char* buffer);
int pfa_setvbuf(ZelFile* rec, char* buffer, int mode, size_t size);
const char* pfa_binary_mode(const char* mode);
int pfa_binary_flag(int flags);
int pfa_is_compressed(ZelFile* rec, int64_t* offset, int mode);

// Copies between open records. A filter gets the block, its count, the
// output place and the address of the output count; it filters in place.
using PfaCopyFilter = int (*)(char* block, int count, char* out, int* out_count);
int pfa_strip_cr(char* block, int count, char* out, int* out_count);
int pfa_copy_bytes(ZelFile* src, ZelFile* dst, int64_t n);
int pfa_copy_open_filtered(ZelFile* src, ZelFile* dst, PfaCopyFilter filter);
int pfa_copy_open_file(ZelFile* src, ZelFile* dst);
int pfa_copy_open_text(ZelFile* src, ZelFile* dst);
