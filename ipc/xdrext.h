// The layer's own XDR routines: arrays on the memory manager, doubles with a
// switchable half order, the ZelFile record, NUL-terminated and wide
// strings, and xarrays. Each takes the stream and the value's cell, works by
// the stream's operation and answers 1 (success) or 0. Decoded data comes
// from getmem; every count from the wire is checked before anything is
// allocated.
#pragma once
#include <rpc/rpc.h>

#include <cstdint>

#include "files/pfa.h"
#include "foundation/wtext.h"

// Element and count routines, in the exact types the routines call.
using XdrElementProc = bool_t (*)(XDR* xdrs, void* element);
using XdrCountProc = bool_t (*)(XDR* xdrs, u_int* count);
using XdrIntCountProc = bool_t (*)(XDR* xdrs, int* count);
using XdrCharProc = bool_t (*)(XDR* xdrs, char* character);

// The largest array xdr_array_kvx transfers, in bytes.
constexpr int64_t XDR_KVX_MAX_BYTES = 16 * 1024 * 1024;
// The largest NUL-terminated string, terminator included.
constexpr u_int XDR_CSTRING_MAX = 100000;
// Wide strings: the most characters a decoded string may have (terminator
// included) when the routine allocates it, and when the caller's cell holds
// the string (its buffer of 256 characters).
constexpr u_int XDR_WSTRING_MAX = 100000;
constexpr u_int XDR_WSTRING_CELL_UNITS = 256;
// Characters per chunk of a chunked wide string, and the bytes its
// multibyte form may take.
constexpr int32_t XDR_WSTRING_CHUNK = 80;
constexpr int32_t XDR_WSTRING_CHUNK_BYTES = 4 * XDR_WSTRING_CHUNK + 1;
// xarrays: an explicit count above this travels as an empty array; a
// decoded count above it is refused.
constexpr int32_t XDR_XARRAY_MAX_COUNT = 125000;

int xdr_array_kvx(XDR* xdrs, void** array, u_int* count, u_int size, XdrCountProc count_proc,
                  XdrElementProc element_proc);
int xdr_array_kvx_u(XDR* xdrs, void** array, u_int* count, u_int size,
                    XdrElementProc element_proc);

int xdr_double_ordered(XDR* xdrs, double* value);
int xdr_set_double_order(int order);
int xdr_get_double_order();

int xdr_zel_file(XDR* xdrs, ZelFile** cell);

int xdr_cstring(XDR* xdrs, char** cell);
int xdr_counted_string(XDR* xdrs, char** cell, XdrCountProc count_proc, XdrCharProc char_proc);

int xdr_wstring(XDR* xdrs, ZelWchar** cell);
int xdr_wstring_chunked(XDR* xdrs, ZelWchar** cell);

int xdr_long_bool(XDR* xdrs, int32_t* value);

// `cell` is the address of the xarray's handle variable.
int xdr_xarray_vec(XDR* xdrs, void* cell, int32_t size, XdrElementProc element_proc,
                   int32_t count);
int xdr_xarray_vec_count(XDR* xdrs, void* cell, int32_t size, XdrIntCountProc count_proc,
                         XdrElementProc element_proc, int32_t count);
int xdr_xarray_ptrs(XDR* xdrs, void* cell, int32_t size, XdrElementProc element_proc,
                    int32_t count);
int xdr_xarray_ptrs_count(XDR* xdrs, void* cell, int32_t size, XdrIntCountProc count_proc,
                          XdrElementProc element_proc, int32_t count);
int xdr_xarray(XDR* xdrs, void* cell, int32_t size, XdrElementProc element_proc, int32_t count);
