// Placeholder until the module is written.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "foundation/xarray.h"
#include <cstdlib>

void* XAR_ALLOC(int zone, int32_t count, int32_t elem_size, int32_t reloc) { return {}; }
void* xar_alloc(int32_t count, int32_t elem_size, int32_t reloc) { return {}; }
void* XAR_EXTEND(void* handle_address, int32_t n) { return {}; }
void* XAR_APPEND(void* handle_address, int32_t n, const void* source) { return {}; }
int32_t XAR_PRE_RELOC(void* block, int32_t n) { return {}; }
void* XAR_SHRINK(void* handle_address, int32_t n) { return {}; }
void XAR_RESIZE(void* handle_address, int32_t new_count) {}
void XAR_FREE(void* handle_address) {}
void* XAR_LAST(void* handle_address) { return {}; }
int32_t XAR_COUNT(const void* handle_address) { return {}; }
void XAR_PARAMS(void* handle_address, int32_t* elem_size, int32_t* reloc, int32_t* count, int32_t* largest) {}
void* xar_insert(void* handle_address, int32_t index, int32_t n, const void* source) { return {}; }
void* xar_remove(void* handle_address, int32_t index, int32_t n) { return {}; }
void* xar_delete(void* handle_address, int32_t index, int32_t n, void* buffer) { return {}; }
void XAR_REPLICATE(void* handle_address, int32_t from, int32_t to) {}
void xar_swap(void* array, int32_t i, int32_t j) {}
void xar_concat(void* target_handle_address, void* source_handle_address) {}
void xar_inject(void* target_handle_address, void* source_array, int32_t index) {}
void xar_alloc_or_resize(void* handle_address, int32_t count, int32_t elem_size, int32_t reloc) {}
void* xar_alloc_or_extend(void* handle_address, int32_t n, int32_t elem_size, int32_t reloc) { return {}; }
void* xar_alloc_or_append(void* handle_address, int32_t n, int32_t elem_size, int32_t reloc, const void* source) { return {}; }
void* xar_clone(void* source_handle_address, void* out_handle_address) { return {}; }
void xar_clone_elems(void* source_handle_address, int32_t elem_size, int32_t reloc, void* out_handle_address) {}
void array_to_xar(const void* array, int32_t count, int32_t elem_size, int32_t reloc, void* out_handle_address) {}
void xar_reverse(void* array) {}
void xar_append_repeated(void* handle_address, int32_t n, const void* element) {}
int xar_not_valid(const void* handle_address) { return {}; }
int xar_block_params(const void* block, int32_t* elem_size, int32_t* count, int32_t* capacity) { return {}; }
void set_xar_ignore_ext(int on) {}
int get_xar_ignore_ext() { return {}; }
void set_xar_ignore_reloc_cnt(int on) {}
int get_xar_ignore_reloc_cnt() { return {}; }
XarrayHeader* xar_header(const void* array) { return {}; }
XarrayTrailer* xar_trailer(const void* array) { return {}; }
int32_t xar_capacity(const void* array) { return {}; }
