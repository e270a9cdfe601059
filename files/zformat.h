// The .Z format: LZW compression with 9- to 16-bit codes and the block-clear
// rule, compressing into and expanding from files named by ZelFile records.
#pragma once
#include <cstdint>

#include "files/pfa.h"

// ---- The stream's constants ----

constexpr unsigned char PFA_Z_MAGIC_0 = 0x1F;
constexpr unsigned char PFA_Z_MAGIC_1 = 0x9D;
constexpr int PFA_Z_HEADER_SIZE = 3;           // the magic pair and the flags byte
constexpr int PFA_Z_BITS_MASK = 0x1F;          // flags: the maximum code width
constexpr int PFA_Z_BLOCK_MODE = 0x80;         // flags: clear codes are used
constexpr int PFA_Z_INIT_BITS = 9;
constexpr int PFA_Z_MAX_BITS = 16;
constexpr int32_t PFA_Z_CODE_LIMIT = 1 << PFA_Z_MAX_BITS;  // 65536
constexpr int32_t PFA_Z_INIT_MAX_CODE = (1 << PFA_Z_INIT_BITS) - 1;  // 511
constexpr int32_t PFA_Z_CLEAR_CODE = 256;
constexpr int32_t PFA_Z_FIRST_CODE = 257;
constexpr int32_t PFA_Z_HASH_SIZE = 69001;     // a prime above 65536
constexpr int PFA_Z_HASH_SHIFT = 8;
constexpr int32_t PFA_Z_CHECK_GAP = 10000;     // input bytes between ratio tests
constexpr int PFA_Z_GROUP_SIZE = 16;           // eight codes of 16 bits
constexpr int PFA_Z_STAGE_SIZE = 4096;
constexpr int PFA_Z_READ_BLOCK = 4096;         // compressor reads
constexpr int PFA_Z_CODE_END = -1;             // pfa_z_get_code: no further code
// A bound on the strings of a stream: a table of 16-bit codes describes at
// most 65281 bytes (one more than the codes assigned after the literals).
constexpr int32_t PFA_Z_MAX_STRING = PFA_Z_CODE_LIMIT - 1;
// The expander's input block, and its output block with the part of it
// that stays behind each write: the recent output that strings are copied
// from. It holds more than the longest string.
constexpr int32_t PFA_Z_IN_BLOCK = 65536;
constexpr int32_t PFA_Z_OUT_BLOCK = 8 * PFA_Z_CODE_LIMIT;
constexpr int32_t PFA_Z_OUT_KEEP = 2 * PFA_Z_CODE_LIMIT;
constexpr int32_t PFA_Z_HASH_TABLE_BYTES = PFA_Z_HASH_SIZE * 4;  // 276004
constexpr int32_t PFA_Z_CODE_TABLE_BYTES = PFA_Z_HASH_SIZE * 2;  // 138002

constexpr const char* PFA_Z_CORRUPT_MESSAGE =
    "The compressed file is corrupt and can not be retrieved.";

// One compression in progress (the caller holds a pointer to it, NULL before
// the first call), and the process-wide state of the expander.
// Compressing: `hash_table` holds the key (byte << 16) + prefix code of each
// dictionary entry or -1 for an empty slot, `code_table` the code given to
// the key in the same slot. Expanding: the low byte of `hash_table[code]`
// is the last byte of that code's string (entries 0-255 hold their own
// value), the bits above it the code's prefix code and the string's length
// up to 255; `code_table[code]` is the code's prefix code.
struct PfaZState {
  int32_t code_width;       // bits of the current codes (9 at the start)
  int32_t max_width;        // the widest code (16)
  int32_t max_code;         // largest code of the current width
  int32_t code_limit;       // 2^max_width
  int32_t* hash_table;      // PFA_Z_HASH_SIZE entries
  uint16_t* code_table;     // PFA_Z_HASH_SIZE entries
  int32_t hash_size;
  int32_t next_code;        // the next code to be assigned
  int32_t prefix;           // the current prefix code; -1 before the first byte
  int32_t hash_shift;
  int32_t block_mode;       // PFA_Z_BLOCK_MODE or 0
  int32_t clear_flag;       // set while a clear code is written or was read
  int64_t best_ratio;       // best compression ratio so far (x 256)
  int64_t checkpoint;       // input count of the next ratio test
  int32_t bit_offset;       // in the group buffer
  int32_t bits_available;   // expander: usable bits of the group
  unsigned char group[PFA_Z_GROUP_SIZE];
  int64_t bytes_out;        // bytes of the stream so far, header included
  int64_t bytes_in;         // input bytes taken so far
  // The expander's blocks (NULL in a compression's state).
  unsigned char* in_block;  // PFA_Z_IN_BLOCK bytes and a little slack
  int32_t in_fill;          // valid bytes in in_block
  int32_t in_pos;           // the next group starts here
  int32_t in_ended;         // the source has nothing more
  const unsigned char* group_bytes;  // the current group, inside in_block
  int32_t truncated;        // the input ended inside a code, or a read failed
  unsigned char* out_block; // PFA_Z_OUT_BLOCK bytes
  int32_t out_fill;         // bytes in out_block
  int32_t out_written;      // of those, the ones already written
  int64_t out_base;         // output offset of out_block[0]
  // Where each code's string longer than a few bytes was last written, so
  // that it can be copied while it is still in out_block: (output offset
  // << 16) | (length - 1), PFA_Z_CODE_LIMIT entries.
  int64_t* string_at;
};

// A write function takes bytes, their count and the target and answers the
// count written; a read function fills a buffer with at most `count` bytes
// of the source and answers the count read (0 at the end).
using PfaZWriteFunc = int (*)(const void* bytes, int count, ZelFile* target);
using PfaZReadFunc = int (*)(void* buffer, int count, ZelFile* source);

// ---- Entries on ZelFile records (PFA_E_* results) ----

// Compresses the closed file `src` into a new version of the closed file (or
// into the directory) `dst`.
int pfa_compress_file(ZelFile* src, ZelFile* dst);
// Compresses the rest of the open `src` into the open `dst`.
int pfa_compress_open_file(ZelFile* src, ZelFile* dst);
// Compresses `count` bytes into the open `dst`; `*state` is NULL at the
// first call and holds the compression until pfa_compress_done.
int pfa_compress_buffer(ZelFile* dst, PfaZState** state, const void* bytes, int count);
// Writes the last code and the tail and frees the state.
int pfa_compress_done(ZelFile* dst, PfaZState** state);
// Expands the closed file `src` into a new version of the closed file (or
// into the directory) `dst`; a plain prefix, or a plain file, passes through
// unchanged. The output is made beside the target and takes the target's
// name only when complete: on failure nothing is left under that name.
int pfa_uncompress_file(ZelFile* src, ZelFile* dst);
// Expands one member from the open `src` into the open `dst`. Size -1: from
// the current position to the end, a plain prefix (or plain data) passed
// through. Any other size: the member's size with its three header bytes,
// the source standing just behind the magic pair.
int pfa_uncompress_open_file(ZelFile* src, ZelFile* dst, int64_t size);

// ---- The engine (1 ok, 0 failure, unless said otherwise) ----
// The write function and the read function are optional (NULL: the
// records' streams).

int pfa_z_compress_bytes(ZelFile* target, PfaZState** state, const void* bytes, int count,
                         PfaZWriteFunc write);
// Frees the state and sets *state to NULL; 0 for a NULL pointer or state.
int pfa_z_compress_end(ZelFile* target, PfaZState** state, PfaZWriteFunc write);
// One code, or -1 for the end of data.
int pfa_z_output_code(int32_t code, PfaZState* state, ZelFile* target);
int pfa_z_output_code_cb(int32_t code, PfaZState* state, ZelFile* target, PfaZWriteFunc write);
void pfa_z_clear_hash(int32_t* table, int32_t size);
// The ratio test: clears the table (and writes a clear code) when the ratio
// has stopped improving.
int pfa_z_clear_block(PfaZState* state, ZelFile* target, PfaZWriteFunc write);
// A state with its two tables (getmem), not yet initialised; NULL when
// memory runs out.
PfaZState* pfa_z_new_state();
// `remaining`: code bytes of the member, -1 for all; `flags`: the header's
// third byte.
int pfa_z_expand(ZelFile* source, ZelFile* target, int64_t remaining, PfaZReadFunc read,
                 int flags);
// The next code, or PFA_Z_CODE_END; `state->truncated` tells an end inside
// a code from a clean end.
int32_t pfa_z_get_code(ZelFile* source, PfaZState* state, int64_t* remaining, PfaZReadFunc read);
// 1 when the magic pair was found (both bytes consumed), else 0; *reached_end
// is 1 when the whole input was plain and has been copied.
int pfa_z_copy_plain_prefix(ZelFile* source, ZelFile* target, int* reached_end);
// The prefix copy, then the expansion of the rest.
int pfa_z_expand_stream(ZelFile* source, ZelFile* target);
// 1 when the next two bytes of the open file are the magic pair; the
// position is unchanged afterwards.
int pfa_z_magic_at_position(ZelFile* file);

// ---- Process-wide state ----

// The fill count of the staging buffer of stream output (`callback` 0) or
// of output through a write function (1), for tests.
int pfa_z_staged_count(int callback);
