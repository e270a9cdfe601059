// Chunked arrays: xarrays of the xarray maximum count chained in a chunk
// list that never moves; and n-dimensional arrays in one getmem block.
#include "foundation/harray.h"

#include <cstring>

#include "foundation/getmem.h"
#include "foundation/ptrarray.h"
#include "foundation/xarray.h"

namespace {

constexpr int32_t CHUNK_LIST_RELOC = 2;
// Chunks grow by at most this many bytes at a time.
constexpr int32_t CHUNK_RELOC_BYTES = 0x30000;

inline int32_t smaller(int32_t a, int32_t b) { return a < b ? a : b; }

inline int32_t chunk_list_count(Harray handle) { return XAR_COUNT(&handle); }

inline int32_t chunk_elem_size(Harray handle) {
  int32_t elem_size = 0;
  XAR_PARAMS(&handle[0], &elem_size, nullptr, nullptr, nullptr);
  return elem_size;
}

// Room of a chunk list: the chunks that an int32_t running index can reach,
// within what one xarray of pointers can hold.
int32_t chunk_list_room(int32_t elem_size) {
  const int64_t capacity = harray_chunk_capacity(elem_size);
  if (capacity <= 0) return 1;
  const int64_t chunks = (INT32_MAX + capacity - 1) / capacity;
  const int64_t largest = XAR_MAX_BYTES / XAR_PTR_ELEM_SIZE;
  return static_cast<int32_t>(chunks < largest ? chunks : largest);
}

// A chunk list of `chunks` NULL entries that can take all further chunks
// without moving.
Harray new_chunk_list(int32_t elem_size, int32_t chunks) {
  Harray list = static_cast<Harray>(
      xar_alloc(chunk_list_room(elem_size), XAR_PTR_ELEM_SIZE, CHUNK_LIST_RELOC));
  if (list != nullptr) XAR_RESIZE(&list, chunks);
  return list;
}

// Appends an empty chunk; false when the list is full (reported) or no
// memory came.
bool add_chunk(Harray handle, int32_t elem_size, int32_t reloc) {
  if (chunk_list_count(handle) >= xar_capacity(handle)) {
    // Growing the list would move it under the caller's handle.
    mem_error_break("harray", "too big array");
    return false;
  }
  void* chunk = xar_alloc(0, elem_size, reloc);
  if (chunk == nullptr) return false;
  Harray list = handle;
  XAR_APPEND(&list, 1, &chunk);
  return true;
}

// Element i, for 0 <= i < count (every chunk but the last is full).
inline char* element_at(Harray handle, int32_t capacity, int32_t elem_size, int32_t i) {
  return static_cast<char*>(handle[i / capacity]) +
         static_cast<int64_t>(i % capacity) * elem_size;
}

}  // namespace

// ---- Chunked arrays ----

int32_t harray_chunk_capacity(int32_t elem_size) {
  return elem_size > 0 ? XAR_MAX_BYTES / elem_size : 0;
}

Harray harray_new(int32_t elem_size, int32_t reloc) {
  if (elem_size > 0 && static_cast<int64_t>(elem_size) * reloc > CHUNK_RELOC_BYTES) {
    reloc = CHUNK_RELOC_BYTES / elem_size;
  }
  void* chunk = xar_alloc(0, elem_size, reloc);
  Harray list = new_chunk_list(elem_size, 1);
  if (list == nullptr) {
    XAR_FREE(&chunk);
    return nullptr;
  }
  list[0] = chunk;
  return list;
}

void harray_free(Harray* handle) {
  if (handle == nullptr || *handle == nullptr) return;
  const int32_t chunks = chunk_list_count(*handle);
  for (int32_t k = 0; k < chunks; k++) XAR_FREE(&(*handle)[k]);
  XAR_FREE(handle);
}

int32_t harray_count(Harray handle) {
  if (handle == nullptr) return 0;
  int32_t total = 0;
  const int32_t chunks = chunk_list_count(handle);
  for (int32_t k = 0; k < chunks; k++) total += XAR_COUNT(&handle[k]);
  return total;
}

void* harray_elem(Harray handle, int32_t index, int32_t* chunk, int32_t* position) {
  int32_t k = -1;
  int32_t at = -1;
  const int32_t chunks = handle != nullptr ? chunk_list_count(handle) : 0;
  if (index >= 0 && chunks > 0) {
    if (index < XAR_COUNT(&handle[0])) {
      k = 0;
      at = index;
    } else {
      const int32_t capacity = harray_chunk_capacity(chunk_elem_size(handle));
      const int64_t end =
          XAR_COUNT(&handle[chunks - 1]) + static_cast<int64_t>(capacity) * (chunks - 1);
      if (index < end) {
        k = index / capacity;
        at = index - capacity * k;
      }
    }
  }
  if (chunk != nullptr) *chunk = k;
  if (position != nullptr) *position = at;
  if (k < 0) return nullptr;
  return static_cast<char*>(handle[k]) + static_cast<int64_t>(at) * chunk_elem_size(handle);
}

void harray_append(Harray handle, int32_t n, const void* source) {
  if (handle == nullptr) return;
  const char* from = static_cast<const char*>(source);
  while (n > 0) {
    const int32_t last = chunk_list_count(handle) - 1;
    int32_t elem_size = 0, reloc = 0, count = 0, capacity = 0;
    XAR_PARAMS(&handle[last], &elem_size, &reloc, &count, &capacity);
    const int32_t take = smaller(n, capacity - count);
    if (take > 0) {
      if (XAR_APPEND(&handle[last], take, from) == nullptr) return;
      if (from != nullptr) from += static_cast<int64_t>(take) * elem_size;
      n -= take;
    }
    if (n > 0 && !add_chunk(handle, elem_size, reloc)) return;
  }
}

void* harray_add_one(Harray handle) {
  if (handle == nullptr) return nullptr;
  int32_t last = chunk_list_count(handle) - 1;
  int32_t elem_size = 0, reloc = 0, count = 0, capacity = 0;
  XAR_PARAMS(&handle[last], &elem_size, &reloc, &count, &capacity);
  if (count >= capacity) {
    if (!add_chunk(handle, elem_size, reloc)) return nullptr;
    last++;
  }
  return XAR_EXTEND(&handle[last], 1);
}

void* harray_last(Harray handle) {
  if (handle == nullptr) return nullptr;
  return XAR_LAST(&handle[chunk_list_count(handle) - 1]);
}

void harray_shrink(Harray handle, int32_t n) {
  if (handle == nullptr) return;
  for (int32_t k = chunk_list_count(handle) - 1; k >= 0 && n > 0; k--) {
    const int32_t count = XAR_COUNT(&handle[k]);
    if (count > n) {
      XAR_SHRINK(&handle[k], n);
      return;
    }
    if (k == 0) {
      XAR_RESIZE(&handle[0], 0);  // chunk 0 always stays
    } else {
      XAR_FREE(&handle[k]);
      Harray list = handle;
      XAR_SHRINK(&list, 1);
    }
    n -= count;
  }
}

void harray_resize(Harray handle, int32_t n) {
  const int32_t count = harray_count(handle);
  if (n > count) {
    harray_append(handle, n - count, nullptr);
  } else if (n < count) {
    harray_shrink(handle, count - n);
  }
}

void harray_delete(Harray handle, int32_t index, int32_t n) {
  const int32_t count = harray_count(handle);
  if (index < 0 || n <= 0 || index >= count) return;
  if (n > count - index) n = count - index;
  const int32_t elem_size = chunk_elem_size(handle);
  const int32_t capacity = harray_chunk_capacity(elem_size);
  // Piece by piece, no piece crossing a chunk border on either side.
  int32_t to = index;
  for (int32_t from = index + n; from < count;) {
    const int32_t piece =
        smaller(count - from, smaller(capacity - to % capacity, capacity - from % capacity));
    memmove(element_at(handle, capacity, elem_size, to),
            element_at(handle, capacity, elem_size, from),
            static_cast<size_t>(piece) * elem_size);
    to += piece;
    from += piece;
  }
  harray_shrink(handle, n);
}

void* harray_extract(Harray handle, int32_t index, int32_t n, int32_t reloc) {
  if (n == 0 && reloc == 0) return nullptr;
  const int32_t count = harray_count(handle);
  if (count == 0) return nullptr;
  const int32_t elem_size = chunk_elem_size(handle);
  const int32_t capacity = harray_chunk_capacity(elem_size);
  if (n < 0 || n > capacity || index < 0 || index >= count) return nullptr;
  // Elements past the count do not exist: nothing to copy them from.
  if (static_cast<int64_t>(index) + n > count) return nullptr;
  char* out = static_cast<char*>(xar_alloc(n, elem_size, reloc != 0 ? reloc : n));
  if (out == nullptr || n == 0) return out;
  const int32_t k = index / capacity;
  const int32_t at = index % capacity;
  // The run may go on at the start of the next chunk.
  const int32_t first = smaller(n, capacity - at);
  memcpy(out, static_cast<char*>(handle[k]) + static_cast<int64_t>(at) * elem_size,
         static_cast<size_t>(first) * elem_size);
  if (first < n) {
    memcpy(out + static_cast<int64_t>(first) * elem_size, handle[k + 1],
           static_cast<size_t>(n - first) * elem_size);
  }
  return out;
}

void harray_clone(Harray source, Harray* out) {
  if (out == nullptr) return;
  Harray copy = nullptr;
  if (harray_count(source) > 0) {
    const int32_t chunks = chunk_list_count(source);
    copy = new_chunk_list(chunk_elem_size(source), chunks);
    if (copy != nullptr) {
      for (int32_t k = 0; k < chunks; k++) xar_clone(&source[k], &copy[k]);
    }
  }
  *out = copy;
}

void harray_concat(Harray* destination, Harray source) {
  if (destination == nullptr) return;
  if (*destination == nullptr) {
    harray_clone(source, destination);
    return;
  }
  if (source == nullptr) return;
  // The destination's own chunks would move while they are read.
  Harray own = nullptr;
  if (source == *destination) {
    harray_clone(source, &own);
    source = own;
    if (source == nullptr) return;
  }
  const int32_t chunks = chunk_list_count(source);
  for (int32_t k = 0; k < chunks; k++) {
    harray_append(*destination, XAR_COUNT(&source[k]), source[k]);
  }
  harray_free(&own);
}

// ---- n-dimensional arrays ----

void* nd_array_new(const int32_t* dims, int32_t n_dims, int32_t elem_size, void* data) {
  if (n_dims < 1 || elem_size < 0) return nullptr;
  for (int32_t k = 0; k < n_dims; k++) {
    if (dims[k] < 0) return nullptr;
  }
  // Sizes in 64 bits: a block beyond a getmem size is refused, not wrapped.
  constexpr int64_t LIMIT = INT32_MAX;
  int64_t level = 1;
  int64_t pointers = 0;
  for (int32_t k = 0; k < n_dims - 1; k++) {
    level *= dims[k];
    pointers += level;
    if (pointers > LIMIT) return nullptr;
  }
  const int64_t elements = level * dims[n_dims - 1];
  int64_t data_bytes = 0;
  if (__builtin_mul_overflow(elements, static_cast<int64_t>(elem_size), &data_bytes)) {
    return nullptr;
  }
  int64_t pointer_bytes = (pointers * static_cast<int64_t>(sizeof(void*)) + 7) / 8 * 8;
  if (pointer_bytes < ND_ARRAY_MIN_POINTER_AREA) pointer_bytes = ND_ARRAY_MIN_POINTER_AREA;
  const int64_t block_bytes = pointer_bytes + (data != nullptr ? 0 : data_bytes);
  if (block_bytes > LIMIT) return nullptr;
  char* block = static_cast<char*>(getmem(static_cast<int32_t>(block_bytes)));
  if (block == nullptr) return nullptr;

  // With one dimension there are no pointers and the block starts with the
  // data; otherwise the data follow the pointer area.
  void** slots = reinterpret_cast<void**>(block);
  char* base = data != nullptr ? static_cast<char*>(data) : block + pointer_bytes;
  int64_t start = 0;  // first slot of the current level
  level = dims[0];    // pointers of the current level
  for (int32_t k = 1; k < n_dims; k++) {
    const int64_t next = start + level;
    const int64_t group = dims[k];
    for (int64_t j = 0; j < level; j++) {
      slots[start + j] = k < n_dims - 1 ? static_cast<void*>(&slots[next + j * group])
                                        : static_cast<void*>(base + j * group * elem_size);
    }
    start = next;
    level *= group;
  }
  return block;
}

void* nd_array_new_own(const int32_t* dims, int32_t n_dims, int32_t elem_size) {
  return nd_array_new(dims, n_dims, elem_size, nullptr);
}

void* array3d_new(int32_t d0, int32_t d1, int32_t d2, int32_t elem_size, void* data) {
  const int32_t dims[] = {d0, d1, d2};
  return nd_array_new(dims, 3, elem_size, data);
}

void* array3d_new_own(int32_t d0, int32_t d1, int32_t d2, int32_t elem_size) {
  return array3d_new(d0, d1, d2, elem_size, nullptr);
}

void* array2d_new(int32_t d0, int32_t d1, int32_t elem_size, void* data) {
  const int32_t dims[] = {d0, d1};
  return nd_array_new(dims, 2, elem_size, data);
}

void* array2d_new_own(int32_t d0, int32_t d1, int32_t elem_size) {
  return array2d_new(d0, d1, elem_size, nullptr);
}
