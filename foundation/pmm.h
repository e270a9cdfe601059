// The mapped-segment memory (PMM) as the memory manager sees it: a pointer
// that lies in one of its segments is resized, released and checked there.
#pragma once
#include <cstdint>

// The segment holding `pointer`, or NULL when it lies in none.
void* pmm_find_segment(const void* pointer);
int pmm_release(void* pointer);
void* pmm_relocmem(void* pointer, int32_t size);
// 0 when the block checks sound.
int pmm_check_block(void* pointer);
