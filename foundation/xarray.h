// Expandable arrays: one memory block holding a header, the elements and a
// trailer; the caller keeps a handle that points at the first element.
// Operations that may move the array take the address of the handle (any
// pointer variable) and update it.
#pragma once
#include <cstdint>
#include <cstring>

// The handle variable behind a handle address may be of any pointer type:
// read and write it as bytes.
inline char* xar_load_handle(const void* handle_address) {
  void* array;
  std::memcpy(&array, handle_address, sizeof array);
  return static_cast<char*>(array);
}
inline void xar_store_handle(void* handle_address, void* array) {
  std::memcpy(handle_address, &array, sizeof array);
}

// The block: header, elements, trailer. The handle is the block's address + 8.
struct XarrayHeader {
  uint32_t units_reloc;  // bits 0-18: block size in 8-byte units; 19-31: reloc count
  uint16_t elem_size;
  uint16_t magic;        // XAR_HEADER_MAGIC
};
struct XarrayTrailer {
  uint16_t magic;        // XAR_TRAILER_MAGIC
  int16_t zone;          // >= 0 zone index; < 0 heap, -1 minus relocations
  int32_t count;
};
static_assert(sizeof(XarrayHeader) == 8 && sizeof(XarrayTrailer) == 8);

constexpr uint16_t XAR_HEADER_MAGIC = 0x4858;
constexpr uint16_t XAR_TRAILER_MAGIC = 0x5458;
constexpr int32_t XAR_MAX_BYTES = 1228784;  // largest element area
constexpr int32_t XAR_MAX_RELOC = 8191;

void* XAR_ALLOC(int zone, int32_t count, int32_t elem_size, int32_t reloc);
void* xar_alloc(int32_t count, int32_t elem_size, int32_t reloc);
void* XAR_EXTEND(void* handle_address, int32_t n);
void* XAR_APPEND(void* handle_address, int32_t n, const void* source);
int32_t XAR_PRE_RELOC(void* block, int32_t n);
void* XAR_SHRINK(void* handle_address, int32_t n);
void XAR_RESIZE(void* handle_address, int32_t new_count);
void XAR_FREE(void* handle_address);
void* XAR_LAST(void* handle_address);
int32_t XAR_COUNT(const void* handle_address);
void XAR_PARAMS(void* handle_address, int32_t* elem_size, int32_t* reloc, int32_t* count,
                int32_t* largest);
void* xar_insert(void* handle_address, int32_t index, int32_t n, const void* source);
void* xar_remove(void* handle_address, int32_t index, int32_t n);
void* xar_delete(void* handle_address, int32_t index, int32_t n, void* buffer);
void XAR_REPLICATE(void* handle_address, int32_t from, int32_t to);
void xar_swap(void* array, int32_t i, int32_t j);
void xar_concat(void* target_handle_address, void* source_handle_address);
void xar_inject(void* target_handle_address, void* source_array, int32_t index);
void xar_alloc_or_resize(void* handle_address, int32_t count, int32_t elem_size, int32_t reloc);
void* xar_alloc_or_extend(void* handle_address, int32_t n, int32_t elem_size, int32_t reloc);
void* xar_alloc_or_append(void* handle_address, int32_t n, int32_t elem_size, int32_t reloc,
                          const void* source);
void* xar_clone(void* source_handle_address, void* out_handle_address);
void xar_clone_elems(void* source_handle_address, int32_t elem_size, int32_t reloc,
                     void* out_handle_address);
void array_to_xar(const void* array, int32_t count, int32_t elem_size, int32_t reloc,
                  void* out_handle_address);
void xar_reverse(void* array);
void xar_append_repeated(void* handle_address, int32_t n, const void* element);
int xar_not_valid(const void* handle_address);
int xar_block_params(const void* block, int32_t* elem_size, int32_t* count, int32_t* capacity);
void set_xar_ignore_ext(int on);
int get_xar_ignore_ext();
void set_xar_ignore_reloc_cnt(int on);
int get_xar_ignore_reloc_cnt();

// Header, trailer and capacity of a valid array (for reports and tests).
XarrayHeader* xar_header(const void* array);
XarrayTrailer* xar_trailer(const void* array);
int32_t xar_capacity(const void* array);
