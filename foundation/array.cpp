// Counted arrays: opening and closing gaps in a plain block of elements
// whose count the caller keeps; the primitives under xar_insert/xar_remove.
#include "foundation/array.h"

#include <cstdio>

#include "files/fatal.h"
#include "foundation/getmem.h"

namespace {

// One diagnostic line, then the fatal exit. Returns only in trap mode.
void array_fault(const char* operation, const char* check) {
  printf("%s %s \n", operation, check);
  fflush(stdout);
  zel_fatal_exit();
}

inline char* element_at(void* block, int32_t elem_size, int32_t index) {
  return static_cast<char*>(block) + static_cast<int64_t>(index) * elem_size;
}

inline bool points_into(const void* pointer, const char* start, const char* end) {
  const char* p = static_cast<const char*>(pointer);
  return p >= start && p < end;
}

// The checks both operations share: the failed one, or NULL.
const char* common_check(int32_t count, int32_t index, int32_t n) {
  if (count < 0) return "negative count";
  if (index < 0 || index > count) return "index outside the array";
  if (n < 0) return "negative number of elements";
  return nullptr;
}

}  // namespace

void* array_insert(void* block, int32_t elem_size, int32_t* count, int32_t index, int32_t n,
                   const void* source) {
  const int32_t old_count = *count;
  const char* failed = common_check(old_count, index, n);
  if (failed == nullptr && source != nullptr &&
      points_into(source, element_at(block, elem_size, index),
                  element_at(block, elem_size, old_count + n))) {
    // Those elements move or are overwritten before the source is read.
    failed = "source inside the elements that move";
  }
  if (failed != nullptr) {
    array_fault("array_insert:", failed);
    return nullptr;
  }
  char* at = element_at(block, elem_size, index);
  const int64_t bytes = static_cast<int64_t>(n) * elem_size;
  if (n > 0) {
    zel_memmove(at + bytes, at, static_cast<int64_t>(old_count - index) * elem_size);
    if (source != nullptr) {
      // A source just before the index may run into the room: its tail
      // there still holds the old elements, but the copy overlaps.
      zel_memmove(at, source, bytes);
    } else {
      zel_memset(at, bytes, 0);
    }
  }
  *count = old_count + n;
  return at;
}

void* array_delete(void* block, int32_t elem_size, int32_t* count, int32_t index, int32_t n,
                   void* target) {
  const int32_t old_count = *count;
  const char* failed = common_check(old_count, index, n);
  if (failed == nullptr && static_cast<int64_t>(index) + n > old_count) {
    failed = "range beyond the count";
  } else if (failed == nullptr && target != nullptr &&
             points_into(target, element_at(block, elem_size, index),
                         element_at(block, elem_size, old_count))) {
    // The copy would overwrite the elements it is taken from or moves.
    failed = "target inside the elements that move";
  }
  if (failed != nullptr) {
    array_fault("array_delete:", failed);
    return nullptr;
  }
  char* at = element_at(block, elem_size, index);
  const int64_t bytes = static_cast<int64_t>(n) * elem_size;
  if (n > 0) {
    // A target just before the index may overlap the elements copied out.
    if (target != nullptr) zel_memmove(target, at, bytes);
    zel_memmove(at, at + bytes, static_cast<int64_t>(old_count - index - n) * elem_size);
  }
  *count = old_count - n;
  return at;
}
