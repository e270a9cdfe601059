// Small services of the foundation: the trail-version queries, the process
// run mode, two wide-string operations, the Unicode table lookup, the fixed
// integer lists, the marks of a mapped-segment block and a bit scan.
#pragma once
#include <cstdint>

#include "foundation/wtext.h"

// Trail version: 0 while no versioned trail is replayed.
void trl_set_input_version(int32_t version);
int32_t trl_input_version();
int trl_vers_is_less(int32_t version);
int trl_vers_ge_lt(int32_t low, int32_t high);
int trl_version_set();
int int_in_range(int32_t low, int32_t high, int32_t value);
// Returns the previous flag.
int32_t trl_set_version_check(int32_t flag);
int trl_breakpoint();

void zel_set_run_mode(int32_t mode);
int32_t zel_get_run_mode();

int zel_wstr_is_int(const ZelWchar* text);
// Replaces *string by a getmem copy of `text` (the old one is released) and
// returns the copy; a NULL text leaves NULL.
ZelWchar* zel_wstr_replace(ZelWchar** string, const ZelWchar* text);

// The loaded Unicode table: ZEL_UNICODE_TABLE_ENTRIES entries, one per 16-bit
// code. The table loader installs it (NULL removes it); the table stays the
// loader's. Without a table every lookup answers 0.
constexpr int32_t ZEL_UNICODE_TABLE_ENTRIES = 65536;
void unicode_table_set(const uint16_t* table);
uint16_t unicode_table_get(uint16_t code);

void bucket_set_flag(int32_t value);
int intlist_a_has(int32_t value);
int intlist_b_has(int32_t value);

// A mapped-segment block: the user size (32 bits) sits PMM_HEADER_SIZE bytes
// before the user address and the head mark in the 32-bit word just before
// it; behind the user bytes come the tail mark (32 bits) and the 16-bit
// tail value.
constexpr int32_t PMM_HEADER_SIZE = 8;
constexpr uint32_t PMM_HEAD_MARK = 0x504D4D48;
constexpr uint32_t PMM_TAIL_MARK = 0x504D4D54;
constexpr uint16_t PMM_TAIL_VALUE = 165;
constexpr int32_t PMM_TRAILER_SIZE = 6;
int32_t pmm_header_size();
void pmm_mark_block(void* user, int32_t user_size);

// Position (from 1) of the lowest set bit; 0 when none is set.
int32_t lowest_bit(uint32_t value);
