// The .Z format: the LZW compressor (spread over many calls, output staged
// in 4096-byte writes) and the expander with the plain-prefix copy, working
// on the streams of open ZelFile records or through read and write functions.
#include "files/zformat.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "files/pfaopen.h"
#include "files/pfaops.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/print.h"
#include "platform/files.h"

namespace {

constexpr int32_t TRACE_LEVEL = 9998;
constexpr int PREFIX_BLOCK = 16384;
// Room behind the input block: a code is taken with a three-byte load that
// may look past the last group.
constexpr int32_t IN_SLACK = 8;
// Strings up to this length are built along their prefix codes, which is
// quicker than looking them up; longer ones are copied from the recent
// output while they are still there.
constexpr int32_t SHORT_STRING = 3;
// Copies of up to this many bytes move one whole chunk.
constexpr int32_t COPY_CHUNK = 16;

// The two staging buffers: output to a stream and output through a write
// function.
struct Stage {
  unsigned char bytes[PFA_Z_STAGE_SIZE];
  int count;
};
Stage g_stage[2];

// The expander's state: made on first use, kept for the process; and the
// number of table entries the last expansion may have written, which are
// all that need clearing for the next one.
PfaZState* g_expander = nullptr;
int32_t g_expander_reach = 0;

const unsigned char KEEP_LOW[9] = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};
const unsigned char TAKE_HIGH[9] = {0xFF, 0xFE, 0xFC, 0xF8, 0xF0, 0xE0, 0xC0, 0x80, 0x00};

void trace(const char* line) {
  if (zel_get_debug_level() == TRACE_LEVEL) zel_printf("%s", line);
}

void report_corrupt() { zel_printf("%s\n", PFA_Z_CORRUPT_MESSAGE); }

Stage& stage_of(PfaZWriteFunc write) { return g_stage[write != nullptr ? 1 : 0]; }

// Bytes to the target: through the write function, else the record's stream.
bool emit(ZelFile* target, PfaZWriteFunc write, const void* bytes, int count) {
  if (count <= 0) return true;
  if (write != nullptr) return write(bytes, count, target) == count;
  return pfa_write(target, count, bytes) == PFA_E_NO_ERROR;
}

// Writes what is staged and empties the stage whatever the outcome.
bool flush_stage(Stage& stage, ZelFile* target, PfaZWriteFunc write) {
  const bool ok = emit(target, write, stage.bytes, stage.count);
  stage.count = 0;
  return ok;
}

// Places a code at the group's bit offset, lowest bits first.
void put_bits(PfaZState* s, int32_t code) {
  const int r = s->bit_offset & 7;
  unsigned char* at = s->group + (s->bit_offset >> 3);
  int bits = s->code_width;
  *at = static_cast<unsigned char>((*at & KEEP_LOW[r]) | ((code << r) & TAKE_HIGH[r]));
  at++;
  bits -= 8 - r;
  code >>= 8 - r;
  if (bits >= 8) {
    *at++ = static_cast<unsigned char>(code);
    code >>= 8;
    bits -= 8;
  }
  if (bits > 0) *at = static_cast<unsigned char>(code);
}

void init_compression(PfaZState* s) {
  s->code_width = PFA_Z_INIT_BITS;
  s->max_width = PFA_Z_MAX_BITS;
  s->max_code = PFA_Z_INIT_MAX_CODE;
  s->code_limit = PFA_Z_CODE_LIMIT;
  s->hash_size = PFA_Z_HASH_SIZE;
  s->next_code = PFA_Z_FIRST_CODE;
  s->prefix = -1;
  // 8 less the doublings that take the table size to 65536 or more: none.
  int shift = 0;
  for (int32_t size = s->hash_size; size < 65536; size *= 2) shift++;
  s->hash_shift = 8 - shift;
  s->block_mode = PFA_Z_BLOCK_MODE;
  s->clear_flag = 0;
  s->best_ratio = 0;
  s->checkpoint = PFA_Z_CHECK_GAP;
  s->bit_offset = 0;
  s->bits_available = 0;
  memset(s->group, 0, sizeof s->group);
  s->bytes_out = 0;
  s->bytes_in = 0;
  pfa_z_clear_hash(s->hash_table, s->hash_size);
}

void free_state(PfaZState* s) {
  if (s == nullptr) return;
  rlsmem(s->hash_table);
  rlsmem(s->code_table);
  rlsmem(s->in_block);
  rlsmem(s->out_block);
  rlsmem(s->string_at);
  rlsmem(s);
}

// A compression given up on: its state freed and its stage emptied, so that
// the next compression starts clean.
void abandon_compression(PfaZState** state, PfaZWriteFunc write) {
  if (state != nullptr) {
    free_state(*state);
    *state = nullptr;
  }
  stage_of(write).count = 0;
}

bool write_header(ZelFile* target, PfaZWriteFunc write) {
  const unsigned char header[PFA_Z_HEADER_SIZE] = {PFA_Z_MAGIC_0, PFA_Z_MAGIC_1,
                                                   PFA_Z_MAX_BITS | PFA_Z_BLOCK_MODE};
  if (write != nullptr) return emit(target, write, header, 2) && emit(target, write, header + 2, 1);
  for (unsigned char byte : header) {
    if (!emit(target, nullptr, &byte, 1)) return false;
  }
  return true;
}

// ---- The expander's input: groups of codes from a buffered block ----

// Back to 9-bit codes. At the maximum width the largest code is the code
// limit itself, so that a stream whose maximum is 9 bits stays at 9 bits.
void restart_width(PfaZState* s) {
  s->code_width = PFA_Z_INIT_BITS;
  s->max_code = s->code_width == s->max_width ? s->code_limit : PFA_Z_INIT_MAX_CODE;
}

// Moves the unread bytes to the front and fills the block up from the
// source, as far as the member's remaining size allows.
void refill(PfaZState* s, ZelFile* source, int64_t* remaining, PfaZReadFunc read) {
  const int32_t kept = s->in_fill - s->in_pos;
  if (kept > 0 && s->in_pos > 0) memmove(s->in_block, s->in_block + s->in_pos, kept);
  s->in_fill = kept;
  s->in_pos = 0;
  while (s->in_fill < PFA_Z_IN_BLOCK && !s->in_ended) {
    int32_t want = PFA_Z_IN_BLOCK - s->in_fill;
    if (remaining != nullptr && *remaining >= 0 && *remaining < want) {
      want = static_cast<int32_t>(*remaining);
    }
    if (want <= 0) {
      s->in_ended = 1;
      break;
    }
    int got = 0;
    if (read != nullptr) {
      got = read(s->in_block + s->in_fill, want, source);
    } else {
      const int status = pfa_read(source, want, &got, s->in_block + s->in_fill);
      if (status == PFA_E_QUIT) got = 0;
      else if (status != PFA_E_NO_ERROR) s->truncated = 1;  // a failed read is no clean end
    }
    if (got <= 0 || got > want) {
      if (got < 0 || got > want) s->truncated = 1;  // a failed read is no clean end
      s->in_ended = 1;
      break;
    }
    s->in_fill += got;
    if (remaining != nullptr && *remaining >= 0) *remaining -= got;
  }
}

// Starts the next group, after the width has followed the table or a clear;
// false at the end of the input.
bool start_group(PfaZState* s, ZelFile* source, int64_t* remaining, PfaZReadFunc read) {
  if (s->next_code > s->max_code) {
    s->code_width++;
    s->max_code = s->code_width == s->max_width ? s->code_limit : (1 << s->code_width) - 1;
  }
  if (s->clear_flag) {
    restart_width(s);
    s->clear_flag = 0;
  }
  if (s->code_width > PFA_Z_MAX_BITS) {
    s->truncated = 1;
    return false;
  }
  const int32_t width = s->code_width;
  if (s->in_fill - s->in_pos < width && !s->in_ended) refill(s, source, remaining, read);
  int32_t length = s->in_fill - s->in_pos;
  if (length > width) length = width;
  if (length <= 0) return false;
  s->group_bytes = s->in_block + s->in_pos;
  s->in_pos += length;
  s->bit_offset = 0;
  s->bits_available = length * 8 - (width - 1);
  // Only the last group is short, and the writer gives it just the bytes
  // its codes need: a whole byte without a complete code means the stream
  // was cut inside a code.
  if (length < width && (length * 8) % width >= 8) s->truncated = 1;
  return true;
}

inline int32_t take_code(PfaZState* s, ZelFile* source, int64_t* remaining, PfaZReadFunc read) {
  if (s->clear_flag || s->bit_offset >= s->bits_available || s->next_code > s->max_code) {
    // A last group too short for one code ends the input too.
    if (!start_group(s, source, remaining, read) || s->bits_available <= 0) return PFA_Z_CODE_END;
  }
  const unsigned char* at = s->group_bytes + (s->bit_offset >> 3);
  const uint32_t word = at[0] | (static_cast<uint32_t>(at[1]) << 8) |
                        (static_cast<uint32_t>(at[2]) << 16);
  const int32_t code =
      static_cast<int32_t>((word >> (s->bit_offset & 7)) & ((1u << s->code_width) - 1));
  s->bit_offset += s->code_width;
  return code;
}

// ---- The expander's tables ----
// While expanding, the low byte of each hash-table entry is the last byte
// of its code's string; the bits above it repeat the code's prefix code
// (which the code table holds) and the string's length up to 255, so that
// one load per byte walks a string. Strings longer than SHORT_STRING also
// have the place they were last written and their whole length in
// `string_at`: (output offset << 16) | (length - 1).
constexpr int ENTRY_PREFIX_SHIFT = 8;
constexpr int ENTRY_LENGTH_SHIFT = 24;
constexpr uint32_t ENTRY_LENGTH_CAP = 255;
constexpr int AT_SHIFT = 16;
static_assert(SHORT_STRING < static_cast<int32_t>(ENTRY_LENGTH_CAP));

inline uint32_t* entries_of(PfaZState* s) { return reinterpret_cast<uint32_t*>(s->hash_table); }

inline uint32_t make_entry(int32_t last_byte, int32_t prefix, int32_t length) {
  const uint32_t capped = length < static_cast<int32_t>(ENTRY_LENGTH_CAP)
                              ? static_cast<uint32_t>(length)
                              : ENTRY_LENGTH_CAP;
  return static_cast<uint32_t>(last_byte) | (static_cast<uint32_t>(prefix) << ENTRY_PREFIX_SHIFT) |
         (capped << ENTRY_LENGTH_SHIFT);
}

// ---- The expander's output ----

// Writes what is not yet written; with `slide`, keeps the recent output at
// the front of the block, where strings can still be copied from.
bool flush_output(PfaZState* s, ZelFile* target, bool slide) {
  const int32_t pending = s->out_fill - s->out_written;
  const bool ok = pending <= 0 ||
                  pfa_write(target, pending, s->out_block + s->out_written) == PFA_E_NO_ERROR;
  s->out_written = s->out_fill;
  if (slide && s->out_fill > PFA_Z_OUT_KEEP) {
    const int32_t dropped = s->out_fill - PFA_Z_OUT_KEEP;
    memmove(s->out_block, s->out_block + dropped, PFA_Z_OUT_KEEP);
    s->out_base += dropped;
    s->out_fill = PFA_Z_OUT_KEEP;
    s->out_written = PFA_Z_OUT_KEEP;
  }
  return ok;
}

bool make_expander() {
  if (g_expander != nullptr) return true;
  PfaZState* s = pfa_z_new_state();
  if (s == nullptr) return false;
  s->in_block = static_cast<unsigned char*>(getmem(PFA_Z_IN_BLOCK + IN_SLACK));
  s->out_block = static_cast<unsigned char*>(getmem(PFA_Z_OUT_BLOCK + COPY_CHUNK));
  s->string_at = static_cast<int64_t*>(getmem(PFA_Z_CODE_LIMIT * sizeof(int64_t)));
  if (s->in_block == nullptr || s->out_block == nullptr || s->string_at == nullptr) {
    free_state(s);
    return false;
  }
  g_expander = s;
  return true;
}

// Clears the expander for a new member, keeping its tables and blocks.
void reset_expander(PfaZState* s, int flags) {
  int32_t* hash_table = s->hash_table;
  uint16_t* code_table = s->code_table;
  unsigned char* in_block = s->in_block;
  unsigned char* out_block = s->out_block;
  int64_t* string_at = s->string_at;
  memset(s, 0, sizeof *s);
  s->string_at = string_at;
  s->hash_table = hash_table;
  s->code_table = code_table;
  s->in_block = in_block;
  s->out_block = out_block;
  s->hash_size = PFA_Z_HASH_SIZE;
  // Both tables are clear again: entries above the reach of the last
  // expansion were never written since the tables were made.
  memset(hash_table, 0, static_cast<size_t>(g_expander_reach) * sizeof *hash_table);
  memset(code_table, 0, static_cast<size_t>(g_expander_reach) * sizeof *code_table);
  g_expander_reach = 256;
  s->max_width = flags & PFA_Z_BITS_MASK;
  s->block_mode = flags & PFA_Z_BLOCK_MODE;
  s->code_limit = s->max_width < 31 ? (1 << s->max_width) : INT32_MAX;
  restart_width(s);
  uint32_t* entries = entries_of(s);
  for (int32_t c = 0; c < 256; c++) entries[c] = make_entry(c, 0, 1);
  s->next_code = s->block_mode != 0 ? PFA_Z_FIRST_CODE : PFA_Z_CLEAR_CODE;
  s->prefix = -1;
}

// The codes after the first, up to the end of the input; false for a
// corrupt stream (reported) or a failed write. The loop keeps the state it
// touches for every code in locals and hands it back to the record around
// the calls that start a group or write the output.
bool expand_codes(PfaZState* s, ZelFile* source, ZelFile* target, int64_t* remaining,
                  PfaZReadFunc read, int32_t previous) {
  uint32_t* const entries = entries_of(s);
  uint16_t* const prefixes = s->code_table;
  int64_t* const string_at = s->string_at;
  unsigned char* const out = s->out_block;
  const int32_t limit = s->code_limit;
  const bool block_mode = s->block_mode != 0;
  int32_t next = s->next_code;
  int32_t fill = s->out_fill;
  int64_t base = s->out_base;
  int32_t width = s->code_width;
  int32_t max_code = s->max_code;
  int32_t offset = s->bit_offset;
  int32_t available = s->bits_available;
  const unsigned char* group = s->group_bytes;
  bool clear = false;
  bool ok = true;
  // Output offset of the previous code's string: the entry made from it and
  // the next string's first byte starts there.
  int64_t previous_at = base + fill - 1;
  int32_t previous_length = 1;

  // `available` drops to 0 when a clear or a wider code ends the group
  // (`reshape`); the next group of the same width is taken here, anything
  // else by start_group.
  bool reshape = false;
  auto take = [&]() -> int32_t {
    if (offset >= available && !reshape && s->in_fill - s->in_pos >= width) {
      group = s->in_block + s->in_pos;
      s->in_pos += width;
      offset = 0;
      available = width * 8 - (width - 1);
    } else if (offset >= available) {
      reshape = false;
      s->next_code = next;
      s->clear_flag = clear ? 1 : 0;
      s->bit_offset = offset;
      const bool started = start_group(s, source, remaining, read);
      width = s->code_width;
      max_code = s->max_code;
      offset = s->bit_offset;
      available = s->bits_available;
      group = s->group_bytes;
      clear = false;
      // A last group too short for one code ends the input too.
      if (!started || available <= 0) return PFA_Z_CODE_END;
    }
    const unsigned char* at = group + (offset >> 3);
    const uint32_t word = at[0] | (static_cast<uint32_t>(at[1]) << 8) |
                          (static_cast<uint32_t>(at[2]) << 16);
    const uint32_t mask = (1u << width) - 1;
    const int32_t code = static_cast<int32_t>((word >> (offset & 7)) & mask);
    offset += width;
    return code;
  };
  auto corrupt = [&]() {
    report_corrupt();
    ok = false;
  };

  const int32_t clear_code = block_mode ? PFA_Z_CLEAR_CODE : -1;
  for (;;) {
    int32_t code = take();
    if (code < 0) break;
    if (code == clear_code) {
      if (next > g_expander_reach) g_expander_reach = next;
      next = PFA_Z_CLEAR_CODE;
      clear = true;
      available = 0;
      reshape = true;
      code = take();
      if (code < 0) break;
      // Behind a clear only a byte can follow: a writer clears again only
      // once the table is full again.
      if (code >= PFA_Z_CLEAR_CODE) {
        corrupt();
        break;
      }
    }
    // A code may name at most the entry about to be made: the previous
    // string followed by its own first byte.
    if (code > next) {
      corrupt();
      break;
    }
    const bool repeat = code == next;
    const int32_t source_code = repeat ? previous : code;
    if (fill + PFA_Z_MAX_STRING + 1 > PFA_Z_OUT_BLOCK) {
      s->out_fill = fill;
      if (!flush_output(s, target, true)) {
        ok = false;
        break;
      }
      fill = s->out_fill;
      base = s->out_base;
    }
    unsigned char* at = out + fill;
    uint32_t entry = entries[source_code];
    int32_t source_length = static_cast<int32_t>(entry >> ENTRY_LENGTH_SHIFT);
    bool copied = false;
    if (source_length > SHORT_STRING) {
      // Longer strings are copied from where they were last written.
      const int64_t place = string_at[source_code];
      if (source_length == static_cast<int32_t>(ENTRY_LENGTH_CAP)) {
        source_length = static_cast<int32_t>(place & 0xFFFF) + 1;
      }
      const int64_t from = (place >> AT_SHIFT) - base;
      if (from >= 0 && from + source_length <= fill) {
        if (source_length <= COPY_CHUNK) {
          // One chunk through a temporary: the source may end where the
          // string goes, and the bytes behind the string are scratch.
          unsigned char chunk[COPY_CHUNK];
          memcpy(chunk, out + from, COPY_CHUNK);
          memcpy(at, chunk, COPY_CHUNK);
        } else {
          memcpy(at, out + from, static_cast<size_t>(source_length));
        }
        copied = true;
      }
      string_at[source_code] = ((base + fill) << AT_SHIFT) | (source_length - 1);
    }
    if (!copied) {
      // Short ones (and long ones no longer in the block) are built from
      // their last byte back along the prefix codes. Every chain that a code
      // may name matches its length: entries are made only from codes of
      // the table as it stands since the last clear. The length bounds the
      // walk in any case.
      unsigned char* p = at + source_length - 1;
      int32_t n = source_length - 1;
      for (; n >= 2; n -= 2) {
        p[0] = static_cast<unsigned char>(entry);
        entry = entries[(entry >> ENTRY_PREFIX_SHIFT) & 0xFFFF];
        p[-1] = static_cast<unsigned char>(entry);
        entry = entries[(entry >> ENTRY_PREFIX_SHIFT) & 0xFFFF];
        p -= 2;
      }
      if (n > 0) {
        *p-- = static_cast<unsigned char>(entry);
        entry = entries[(entry >> ENTRY_PREFIX_SHIFT) & 0xFFFF];
      }
      if ((entry >> ENTRY_LENGTH_SHIFT) != 1) {  // not a byte: the chain is broken
        corrupt();
        break;
      }
      *p = static_cast<unsigned char>(entry);
    }
    const int32_t length = repeat ? source_length + 1 : source_length;
    // The block had room for it; a longer string comes only from a corrupt
    // stream, and its length would not fit the table.
    if (length > PFA_Z_MAX_STRING) {
      corrupt();
      break;
    }
    if (repeat) at[length - 1] = at[0];
    if (next < limit) {
      prefixes[next] = static_cast<uint16_t>(previous);
      entries[next] = make_entry(at[0], previous, previous_length + 1);
      if (previous_length + 1 > SHORT_STRING) {
        string_at[next] = (previous_at << AT_SHIFT) | previous_length;
      }
      if (++next > max_code) {  // wider codes from the next group on
        available = 0;
        reshape = true;
      }
    }
    previous = code;
    previous_at = base + fill;
    previous_length = length;
    fill += length;
  }
  if (next > g_expander_reach) g_expander_reach = next;
  s->next_code = next;
  s->out_fill = fill;
  s->bit_offset = offset;
  s->clear_flag = clear ? 1 : 0;
  return ok;
}

// The shared record checks of the public entries: 0 or a status.
int check_source(ZelFile* src) {
  if (!pfa_is_valid(src) || src->obj_type == PFA_OBJ_DIRECTORY) return PFA_E_NOT_VALID;
  return PFA_E_NO_ERROR;
}

int check_readable(const ZelFile* src) {
  if (pfa_access(src, 0) != 1) return PFA_E_NOT_FOUND;
  if (pfa_access(src, 4) != 1) return PFA_E_NO_ACCESS;
  return PFA_E_NO_ERROR;
}

int check_target(const ZelFile* dst) {
  if (!pfa_is_valid(dst) || dst->obj_type == PFA_OBJ_DIRECTORY) return PFA_E_NOT_VALID;
  if (!pfa_is_open(dst)) return PFA_E_INACTIVE;
  return PFA_E_NO_ERROR;
}

// A directory target takes the source's name and type; then the target
// takes its next free version.
int name_new_version(ZelFile* src, ZelFile* dst) {
  if (dst->obj_type == PFA_OBJ_DIRECTORY) {
    if (pfa_access(dst, 2) != 1) return PFA_E_CANT_WRITE;
    char name[ZEL_PATH_SIZE];
    if (pfa_get_name(src, name) != PFA_E_NO_ERROR) return PFA_E_NOT_VALID;
    const int named = pfa_set_name(dst, name);
    if (named != PFA_E_NO_ERROR) return named;
    // The extension goes with the type, also one the type table lacks.
    snprintf(dst->extension, sizeof dst->extension, "%s", src->extension);
    dst->obj_type = src->obj_type;
  }
  int version = 0;
  const int status = pfa_find_version(dst, 2, &version);
  if (status != PFA_E_NO_ERROR) return status;
  dst->version = static_cast<int16_t>(version);
  return PFA_E_NO_ERROR;
}

// The compressor's loop over two open records: 0, 1, or a read status.
int compress_open(ZelFile* src, ZelFile* dst) {
  PfaZState* state = nullptr;
  char block[PFA_Z_READ_BLOCK];
  for (;;) {
    int got = 0;
    const int status = pfa_read(src, PFA_Z_READ_BLOCK, &got, block);
    if (status == PFA_E_NO_ERROR) {
      if (!pfa_z_compress_bytes(dst, &state, block, got, nullptr)) {
        abandon_compression(&state, nullptr);
        return PFA_E_ERROR;
      }
      continue;
    }
    if (status != PFA_E_QUIT) {
      abandon_compression(&state, nullptr);
      return status;
    }
    const int last = pfa_z_compress_bytes(dst, &state, block, 0, nullptr);
    if (!last) {
      abandon_compression(&state, nullptr);
      return PFA_E_ERROR;
    }
    return pfa_z_compress_end(dst, &state, nullptr) ? PFA_E_NO_ERROR : PFA_E_ERROR;
  }
}

// A record named after a file of the host (Windows form), checked to name
// exactly that file.
bool name_record(ZelFile* rec, const char* name) {
  pfa_init_zel_file(rec);
  if (pfa_set_full_name(rec, name) != PFA_E_NO_ERROR) return false;
  char back[ZEL_PATH_SIZE];
  return pfa_get_os_name_parts(rec, PFA_PARTS_LOCAL, back) == PFA_E_NO_ERROR &&
         strcmp(back, name) == 0;
}

// Block copy of plain bytes up to the magic pair, for a source whose
// position can be set back behind the pair: 1 found, 0 not (reached_end
// tells a whole copy from a failure).
int copy_prefix_blocks(ZelFile* source, ZelFile* target, int64_t start, int* reached_end) {
  unsigned char block[PREFIX_BLOCK];
  int64_t consumed = 0;
  bool held = false;  // the previous block ended in the first magic byte
  for (;;) {
    int got = 0;
    const int status = pfa_read(source, PREFIX_BLOCK, &got, block);
    if (status == PFA_E_QUIT) {
      if (held && pfa_write(target, 1, &PFA_Z_MAGIC_0) != PFA_E_NO_ERROR) return 0;
      *reached_end = 1;
      return 0;
    }
    if (status != PFA_E_NO_ERROR || got <= 0) return 0;
    int from = 0;
    if (held) {
      held = false;
      if (block[0] == PFA_Z_MAGIC_1) {
        return pfa_fseek(source, start + consumed + 1) == PFA_E_NO_ERROR ? 1 : 0;
      }
      if (pfa_write(target, 1, &PFA_Z_MAGIC_0) != PFA_E_NO_ERROR) return 0;
    }
    int scan = 0;
    for (;;) {
      const void* hit = memchr(block + scan, PFA_Z_MAGIC_0, got - scan);
      if (hit == nullptr) {
        scan = got;
        break;
      }
      const int at = static_cast<int>(static_cast<const unsigned char*>(hit) - block);
      if (at + 1 == got) {
        held = true;
        scan = at;
        break;
      }
      if (block[at + 1] == PFA_Z_MAGIC_1) {
        if (pfa_write(target, at - from, block + from) != PFA_E_NO_ERROR) return 0;
        return pfa_fseek(source, start + consumed + at + 2) == PFA_E_NO_ERROR ? 1 : 0;
      }
      scan = at + 1;
    }
    if (pfa_write(target, scan - from, block + from) != PFA_E_NO_ERROR) return 0;
    consumed += got;
  }
}

// Byte by byte, for a source without a position.
int copy_prefix_bytes(ZelFile* source, ZelFile* target, int* reached_end) {
  unsigned char held = 0;
  bool have = false;
  for (;;) {
    unsigned char byte = 0;
    int got = 0;
    const int status = pfa_read(source, 1, &got, &byte);
    if (status == PFA_E_QUIT) {
      if (have && pfa_write(target, 1, &held) != PFA_E_NO_ERROR) return 0;
      *reached_end = 1;
      return 0;
    }
    if (status != PFA_E_NO_ERROR) return 0;
    if (have && held == PFA_Z_MAGIC_0 && byte == PFA_Z_MAGIC_1) return 1;
    if (have && pfa_write(target, 1, &held) != PFA_E_NO_ERROR) return 0;
    held = byte;
    have = true;
  }
}

// One byte of the source: the byte, or -1.
int read_byte(ZelFile* source) {
  unsigned char byte = 0;
  int got = 0;
  if (pfa_read(source, 1, &got, &byte) != PFA_E_NO_ERROR || got != 1) return -1;
  return byte;
}

}  // namespace

// ---- Engine ----

void pfa_z_clear_hash(int32_t* table, int32_t size) {
  if (table == nullptr) return;
  for (int32_t i = 0; i < size; i++) table[i] = -1;
}

PfaZState* pfa_z_new_state() {
  auto* s = static_cast<PfaZState*>(getmem(sizeof(PfaZState)));
  if (s == nullptr) return nullptr;
  s->hash_table = static_cast<int32_t*>(getmem(PFA_Z_HASH_TABLE_BYTES));
  s->code_table = static_cast<uint16_t*>(getmem(PFA_Z_CODE_TABLE_BYTES));
  if (s->hash_table == nullptr || s->code_table == nullptr) {
    free_state(s);
    return nullptr;
  }
  s->hash_size = PFA_Z_HASH_SIZE;
  return s;
}

int pfa_z_output_code_cb(int32_t code, PfaZState* s, ZelFile* target, PfaZWriteFunc write) {
  if (s == nullptr) return 0;
  Stage& stage = stage_of(write);
  bool ok = true;
  if (code >= 0) {
    put_bits(s, code);
    s->bit_offset += s->code_width;
    if (s->bit_offset == s->code_width * 8) {
      s->bytes_out += s->code_width;
      if (stage.count + s->code_width > PFA_Z_STAGE_SIZE) ok = flush_stage(stage, target, write);
      memcpy(stage.bytes + stage.count, s->group, s->code_width);
      stage.count += s->code_width;
      s->bit_offset = 0;
    }
    // A wider code or a clear: the group so far goes out whole.
    if (s->next_code > s->max_code || s->clear_flag != 0) {
      if (stage.count > 0 && !flush_stage(stage, target, write)) ok = false;
      if (s->bit_offset > 0) {
        if (!emit(target, write, s->group, s->code_width)) ok = false;
        s->bytes_out += s->code_width;
        s->bit_offset = 0;
      }
      if (s->clear_flag != 0) {
        s->code_width = PFA_Z_INIT_BITS;
        s->max_code = PFA_Z_INIT_MAX_CODE;
        s->clear_flag = 0;
      } else {
        s->code_width++;
        s->max_code = s->code_width == s->max_width ? s->code_limit : (1 << s->code_width) - 1;
      }
    }
    return ok ? 1 : 0;
  }
  // The end of data: what is staged, then the bytes holding the last bits.
  if (stage.count > 0 && !flush_stage(stage, target, write)) ok = false;
  if (s->bit_offset > 0) {
    const int count = (s->bit_offset + 7) / 8;
    if (!emit(target, write, s->group, count)) ok = false;
    s->bytes_out += count;
    s->bit_offset = 0;
  }
  if (write == nullptr && pfa_fflush(target) != PFA_E_NO_ERROR) ok = false;
  return ok ? 1 : 0;
}

int pfa_z_output_code(int32_t code, PfaZState* state, ZelFile* target) {
  return pfa_z_output_code_cb(code, state, target, nullptr);
}

int pfa_z_clear_block(PfaZState* s, ZelFile* target, PfaZWriteFunc write) {
  if (s == nullptr) return 0;
  s->checkpoint = s->bytes_in + PFA_Z_CHECK_GAP;
  int64_t ratio = 0;
  if (s->bytes_in <= 0x7FFFFF) {
    ratio = s->bytes_out > 0 ? (s->bytes_in << 8) / s->bytes_out : INT32_MAX;
  } else {
    const int64_t scaled = s->bytes_out >> 8;
    ratio = scaled == 0 ? INT32_MAX : s->bytes_in / scaled;
  }
  if (ratio > s->best_ratio) {
    s->best_ratio = ratio;
    return 1;
  }
  s->best_ratio = 0;
  pfa_z_clear_hash(s->hash_table, s->hash_size);
  s->next_code = PFA_Z_FIRST_CODE;
  s->clear_flag = 1;
  return pfa_z_output_code_cb(PFA_Z_CLEAR_CODE, s, target, write);
}

int pfa_z_compress_bytes(ZelFile* target, PfaZState** state, const void* bytes, int count,
                         PfaZWriteFunc write) {
  if (state == nullptr || count < 0 || (count > 0 && bytes == nullptr)) return 0;
  PfaZState* s = *state;
  if (s == nullptr) {
    s = pfa_z_new_state();
    if (s == nullptr) return 0;
    init_compression(s);
    // Whatever an abandoned compression left staged is not ours to write.
    stage_of(write).count = 0;
    *state = s;
    if (!write_header(target, write)) return 0;
    s->bytes_out = PFA_Z_HEADER_SIZE;
  }
  const auto* in = static_cast<const unsigned char*>(bytes);
  int i = 0;
  if (s->prefix < 0) {
    if (count == 0) return 1;
    s->prefix = in[0];
    s->bytes_in = 1;
    i = 1;
  }
  int32_t* hash_table = s->hash_table;
  uint16_t* code_table = s->code_table;
  const int32_t size = s->hash_size;
  const int shift = s->hash_shift;
  int32_t prefix = s->prefix;
  int64_t taken = s->bytes_in;  // kept in a local; the record has it around calls
  for (; i < count; i++) {
    const int32_t c = in[i];
    taken++;
    const int32_t key = (c << 16) + prefix;
    int32_t slot = (c << shift) ^ prefix;
    int32_t entry = hash_table[slot];
    if (entry == key) {
      prefix = code_table[slot];
      continue;
    }
    if (entry >= 0) {
      const int32_t step = slot == 0 ? 1 : size - slot;
      do {
        slot -= step;
        if (slot < 0) slot += size;
        entry = hash_table[slot];
      } while (entry >= 0 && entry != key);
      if (entry == key) {
        prefix = code_table[slot];
        continue;
      }
    }
    s->bytes_in = taken;
    if (!pfa_z_output_code_cb(prefix, s, target, write)) {
      s->prefix = c;
      return 0;
    }
    prefix = c;
    if (s->next_code < s->code_limit) {
      code_table[slot] = static_cast<uint16_t>(s->next_code++);
      hash_table[slot] = key;
    } else if (taken >= s->checkpoint && s->block_mode != 0) {
      if (!pfa_z_clear_block(s, target, write)) {
        s->prefix = prefix;
        return 0;
      }
    }
  }
  s->bytes_in = taken;
  s->prefix = prefix;
  return 1;
}

int pfa_z_compress_end(ZelFile* target, PfaZState** state, PfaZWriteFunc write) {
  if (state == nullptr || *state == nullptr) return 0;
  PfaZState* s = *state;
  bool ok = true;
  if (s->prefix >= 0 && !pfa_z_output_code_cb(s->prefix, s, target, write)) ok = false;
  if (!pfa_z_output_code_cb(PFA_Z_CODE_END, s, target, write)) ok = false;
  abandon_compression(state, write);
  return ok ? 1 : 0;
}

int32_t pfa_z_get_code(ZelFile* source, PfaZState* state, int64_t* remaining, PfaZReadFunc read) {
  if (state == nullptr || state->in_block == nullptr) return PFA_Z_CODE_END;
  return take_code(state, source, remaining, read);
}

int pfa_z_expand(ZelFile* source, ZelFile* target, int64_t remaining, PfaZReadFunc read,
                 int flags) {
  if (!make_expander()) return 0;
  PfaZState* s = g_expander;
  reset_expander(s, flags);
  if (s->max_width > PFA_Z_MAX_BITS) return 0;
  int64_t left = remaining;
  const int32_t first = take_code(s, source, &left, read);
  bool ok = true;
  if (first == PFA_Z_CODE_END) {
    // A header alone is the stream of an empty input.
    if (s->truncated) {
      report_corrupt();
      return 0;
    }
  } else if (first > 255) {
    report_corrupt();
    return 0;
  } else {
    s->out_block[s->out_fill++] = static_cast<unsigned char>(first);
    ok = expand_codes(s, source, target, &left, read, first);
    if (ok && s->truncated) {
      report_corrupt();
      ok = false;
    }
  }
  if (!flush_output(s, target, false)) ok = false;
  if (pfa_fflush(target) != PFA_E_NO_ERROR) ok = false;
  return ok ? 1 : 0;
}

int pfa_z_copy_plain_prefix(ZelFile* source, ZelFile* target, int* reached_end) {
  int ignored = 0;
  if (reached_end == nullptr) reached_end = &ignored;
  *reached_end = 0;
  int64_t start = 0;
  if (pfa_ftell(source, &start) == PFA_E_NO_ERROR && start >= 0) {
    return copy_prefix_blocks(source, target, start, reached_end);
  }
  return copy_prefix_bytes(source, target, reached_end);
}

int pfa_z_expand_stream(ZelFile* source, ZelFile* target) {
  int reached_end = 0;
  if (!pfa_z_copy_plain_prefix(source, target, &reached_end)) return reached_end;
  const int flags = read_byte(source);
  if (flags < 0) return 0;
  return pfa_z_expand(source, target, -1, nullptr, flags);
}

int pfa_z_magic_at_position(ZelFile* file) {
  int64_t position = 0;
  if (pfa_ftell(file, &position) != PFA_E_NO_ERROR) return 0;
  unsigned char pair[2] = {0, 0};
  int got = 0;
  const int status = pfa_read(file, 2, &got, pair);
  if (status == PFA_E_NO_ERROR || status == PFA_E_QUIT) pfa_fseek(file, position);
  return status == PFA_E_NO_ERROR && got == 2 && pair[0] == PFA_Z_MAGIC_0 &&
                 pair[1] == PFA_Z_MAGIC_1
             ? 1
             : 0;
}

int pfa_z_staged_count(int callback) { return g_stage[callback != 0 ? 1 : 0].count; }

// ---- Entries on records ----

int pfa_compress_open_file(ZelFile* src, ZelFile* dst) {
  trace("pfa_compress_file: Compress a file into a new file.\n");
  int status = check_source(src);
  if (status != PFA_E_NO_ERROR) return status;
  if (!pfa_is_valid(dst)) return PFA_E_NOT_VALID;
  if ((status = check_readable(src)) != PFA_E_NO_ERROR) return status;
  if (pfa_access(dst, 2) != 1) return PFA_E_NO_ACCESS;
  if (!pfa_is_open(src) || !pfa_is_open(dst)) return PFA_E_INACTIVE;
  return compress_open(src, dst);
}

int pfa_compress_file(ZelFile* src, ZelFile* dst) {
  trace("pfa_compress_file: Compress a file into a new file.\n");
  int status = check_source(src);
  if (status != PFA_E_NO_ERROR) return status;
  if (src->obj_type == PFA_OBJ_NONE || !pfa_is_valid(dst)) return PFA_E_NOT_VALID;
  if ((status = check_readable(src)) != PFA_E_NO_ERROR) return status;
  if ((status = name_new_version(src, dst)) != PFA_E_NO_ERROR) return status;
  if ((status = pfa_fopen(src, 0, "rb")) != PFA_E_NO_ERROR) return status;
  if ((status = pfa_fopen(dst, 0, "wb")) != PFA_E_NO_ERROR) {
    pfa_close(src);
    return status;
  }
  int result = compress_open(src, dst);
  pfa_close(src);
  if (pfa_close(dst) != PFA_E_NO_ERROR && result == PFA_E_NO_ERROR) result = PFA_E_ERROR;
  return result;
}

int pfa_compress_buffer(ZelFile* dst, PfaZState** state, const void* bytes, int count) {
  trace("pfa_compress_buffer: Compress a buffer into an open file.\n");
  const int status = check_target(dst);
  if (status != PFA_E_NO_ERROR) return status;
  return pfa_z_compress_bytes(dst, state, bytes, count, nullptr) ? PFA_E_NO_ERROR : PFA_E_ERROR;
}

int pfa_compress_done(ZelFile* dst, PfaZState** state) {
  trace("pfa_compress_done: Finish a compression.\n");
  const int status = check_target(dst);
  if (status != PFA_E_NO_ERROR) return status;
  return pfa_z_compress_end(dst, state, nullptr) ? PFA_E_NO_ERROR : PFA_E_ERROR;
}

int pfa_uncompress_file(ZelFile* src, ZelFile* dst) {
  trace("pfa_uncompress_file: Uncompress a file into a new file.\n");
  int status = check_source(src);
  if (status != PFA_E_NO_ERROR) return status;
  if (!pfa_is_valid(dst)) return PFA_E_NOT_VALID;
  if ((status = check_readable(src)) != PFA_E_NO_ERROR) return status;
  if ((status = name_new_version(src, dst)) != PFA_E_NO_ERROR) return status;
  char target_name[ZEL_PATH_SIZE];
  if (pfa_get_os_name_parts(dst, PFA_PARTS_LOCAL, target_name) != PFA_E_NO_ERROR) {
    return PFA_E_INVALID_NAME;
  }
  if ((status = pfa_fopen(src, 0, "rb")) != PFA_E_NO_ERROR) return status;
  // The output is written beside the target and renamed into place once
  // complete, so that a failed expansion leaves nothing under its name.
  char temp_name[ZEL_PATH_SIZE];
  if (!win_create_replacement_file(target_name, temp_name, sizeof temp_name)) {
    pfa_close(src);
    return PFA_E_ERROR;
  }
  ZelFile temp;
  if (!name_record(&temp, temp_name) || (status = pfa_fopen(&temp, 0, "wb")) != PFA_E_NO_ERROR) {
    pfa_close(src);
    DeleteFileA(temp_name);
    return status != PFA_E_NO_ERROR ? status : PFA_E_ERROR;
  }
  int result = pfa_z_expand_stream(src, &temp) ? PFA_E_NO_ERROR : PFA_E_ERROR;
  pfa_close(src);
  if (pfa_close(&temp) != PFA_E_NO_ERROR) result = PFA_E_ERROR;
  if (result == PFA_E_NO_ERROR &&
      !MoveFileExA(temp_name, target_name, MOVEFILE_REPLACE_EXISTING)) {
    result = PFA_E_ERROR;
  }
  if (result != PFA_E_NO_ERROR) DeleteFileA(temp_name);
  return result;
}

int pfa_uncompress_open_file(ZelFile* src, ZelFile* dst, int64_t size) {
  int status = check_source(src);
  if (status != PFA_E_NO_ERROR) return status;
  if (!pfa_is_valid(dst)) return PFA_E_NOT_VALID;
  if ((status = check_readable(src)) != PFA_E_NO_ERROR) return status;
  int64_t remaining = -1;
  if (size == -1) {
    int reached_end = 0;
    if (!pfa_z_copy_plain_prefix(src, dst, &reached_end)) {
      return reached_end ? PFA_E_NO_ERROR : PFA_E_ERROR;
    }
  } else {
    // A member smaller than its header cannot hold a stream; reading on
    // would pass its end.
    if (size < PFA_Z_HEADER_SIZE) return PFA_E_ERROR;
    remaining = size - PFA_Z_HEADER_SIZE;
  }
  const int flags = read_byte(src);
  if (flags < 0) return PFA_E_ERROR;
  return pfa_z_expand(src, dst, remaining, nullptr, flags) ? PFA_E_NO_ERROR : PFA_E_ERROR;
}
