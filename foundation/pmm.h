// The mapped-segment memory (PMM) as the memory manager sees it: a pointer
// that lies in one of its segments is resized, released and checked there.
#pragma once
#include <cstdint>

// The segment holding `pointer`, or NULL when it lies in none.
void* pmm_find_segment(const void* pointer);
void pmm_release(void* pointer);
void* pmm_relocmem(void* pointer, int32_t size);
// 1 when both magic words of the block are in place; verbose prints it.
int pmm_check_block(void* pointer, int verbose);
