// Chunked arrays (harray): a list of xarrays filled one after the other and
// addressed by one running index; and n-dimensional array blocks.
#pragma once
#include <cstdint>

// A harray handle is an xarray of chunk handles (pointer-sized elements):
// handle[k] is chunk k, XAR_COUNT(&handle) the number of chunks. Chunk k is an
// xarray of the element size. There is always at least one chunk, and every
// chunk but the last holds exactly the chunk capacity.
//
// The operations that add chunks take the handle by value, so the chunk list
// must never move: it is created with room for as many chunks as a harray of
// its element size can have (an int32_t running index), and the handle stays
// the same for the harray's life.
using Harray = void**;

// Elements of one chunk: the largest xarray count for the element size
// (XAR_MAX_BYTES / element size).
int32_t harray_chunk_capacity(int32_t elem_size);
// One empty chunk. A relocation count whose bytes exceed 0x30000 is reduced
// to 0x30000 / element size.
Harray harray_new(int32_t elem_size, int32_t reloc);
// Frees every chunk and the chunk list; the handle becomes NULL.
void harray_free(Harray* handle);
int32_t harray_count(Harray handle);
// NULL (both outs -1) for an index outside 0 to count - 1.
void* harray_elem(Harray handle, int32_t index, int32_t* chunk, int32_t* position);
// Appends n elements, copied from the source or zero.
void harray_append(Harray handle, int32_t n, const void* source);
void* harray_add_one(Harray handle);
// The last element, NULL when there is none.
void* harray_last(Harray handle);
// Removes the last n elements; chunk 0 stays, emptied chunks behind it go.
void harray_shrink(Harray handle, int32_t n);
void harray_resize(Harray handle, int32_t n);
// Removes n elements at the index (cut at the end of the harray).
void harray_delete(Harray handle, int32_t index, int32_t n);
// A new xarray of the n elements from the index (relocation count n when 0).
// NULL when n and reloc are both 0, the harray is empty, n exceeds the chunk
// capacity, or the elements asked for do not all lie within the count.
void* harray_extract(Harray handle, int32_t index, int32_t n, int32_t reloc);
// *out gets a copy (chunks cloned one by one); NULL for a NULL or empty source.
void harray_clone(Harray source, Harray* out);
// Appends the source's elements; a NULL destination becomes a clone of it.
void harray_concat(Harray* destination, Harray source);

// n-dimensional arrays: one getmem block (released with rlsmem) holding the
// row-pointer levels and then the data, or only the pointers into the
// caller's data area. For dimensions d0 ... d(n-1) the levels hold d0, d0*d1,
// ... d0*...*d(n-2) pointers; the pointer area is rounded up to a multiple of
// 8 bytes, at least 8 (ND_ARRAY_MIN_POINTER_AREA). With one dimension there
// are no pointers: the block starts with the data, 8 bytes larger than it
// (with a data area of the caller's, such a block holds nothing but those 8).
// NULL when the number of dimensions is below 1, a dimension or the element
// size is negative, or the block would not fit a getmem size.
constexpr int32_t ND_ARRAY_MIN_POINTER_AREA = 8;
void* nd_array_new(const int32_t* dims, int32_t n_dims, int32_t elem_size, void* data);
void* nd_array_new_own(const int32_t* dims, int32_t n_dims, int32_t elem_size);
void* array3d_new(int32_t d0, int32_t d1, int32_t d2, int32_t elem_size, void* data);
void* array3d_new_own(int32_t d0, int32_t d1, int32_t d2, int32_t elem_size);
void* array2d_new(int32_t d0, int32_t d1, int32_t elem_size, void* data);
void* array2d_new_own(int32_t d0, int32_t d1, int32_t elem_size);
