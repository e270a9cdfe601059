// Chunked arrays (harray): a list of xarrays filled one after the other and
// addressed by one running index; and n-dimensional array blocks.
#pragma once
#include <cstdint>

// A harray handle points at an xarray of chunk handles (pointer-sized
// elements); chunk k is an xarray of the element size.
using Harray = void**;

// Elements of one chunk: the largest xarray count for the element size.
int32_t harray_chunk_capacity(int32_t elem_size);
Harray harray_new(int32_t elem_size, int32_t reloc);
void harray_free(Harray* handle);
int32_t harray_count(Harray handle);
void* harray_elem(Harray handle, int32_t index, int32_t* chunk, int32_t* position);
void harray_append(Harray handle, int32_t n, const void* source);
void* harray_add_one(Harray handle);
void* harray_last(Harray handle);
void harray_shrink(Harray handle, int32_t n);
void harray_resize(Harray handle, int32_t n);
void harray_delete(Harray handle, int32_t index, int32_t n);
void* harray_extract(Harray handle, int32_t index, int32_t n, int32_t reloc);
void harray_clone(Harray source, Harray* out);
void harray_concat(Harray* destination, Harray source);

// n-dimensional arrays: one getmem block holding the row-pointer levels and
// then the data (or only the pointers into the caller's data area).
void* nd_array_new(const int32_t* dims, int32_t n_dims, int32_t elem_size, void* data);
void* nd_array_new_own(const int32_t* dims, int32_t n_dims, int32_t elem_size);
void* array3d_new(int32_t d0, int32_t d1, int32_t d2, int32_t elem_size, void* data);
void* array3d_new_own(int32_t d0, int32_t d1, int32_t d2, int32_t elem_size);
void* array2d_new(int32_t d0, int32_t d1, int32_t elem_size, void* data);
void* array2d_new_own(int32_t d0, int32_t d1, int32_t elem_size);
