// XDR routines for the layer's own types: memory-manager arrays, ordered
// doubles, ZelFile records, NUL-terminated strings, wide strings, xarrays.
#include "ipc/xdrext.h"

#include <arpa/inet.h>

#include <cstring>

#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/strlist.h"
#include "foundation/xarray.h"

namespace {

// Encoding and decoding both read this switch, so a double survives the trip when its reader uses
// the same order as its writer.
int g_double_order = 1;  // 1: the half at the higher address first

constexpr int32_t kXarrayReloc = 8;

// Elements of a memory-manager array, size bytes apart.
bool run_elements(XDR* xdrs, char* base, u_int count, u_int size, XdrElementProc element_proc) {
  // Stops at the first failing element and leaves the earlier ones as they are; cleaning up is the
  // caller's job.
  for (u_int i = 0; i < count; ++i) {
    if (!element_proc(xdrs, base + static_cast<size_t>(i) * size)) return false;
  }
  return true;
}

// Runs an element routine in the free operation over the first n elements.
void free_elements(XDR* xdrs, char* base, int32_t n, int32_t size, XdrElementProc element_proc) {
  // Element routines act by x_op, so releasing half-decoded data needs the operation switched for
  // a moment. It must be put back because the callers still test for XDR_DECODE afterwards.
  const xdr_op saved = xdrs->x_op;
  xdrs->x_op = XDR_FREE;
  for (int32_t i = 0; i < n; ++i) element_proc(xdrs, base + static_cast<size_t>(i) * size);
  xdrs->x_op = saved;
}

// A text field of a record must hold its terminator.
bool terminated(const char* field, size_t size) { return memchr(field, '\0', size) != nullptr; }

bool chars(XDR* xdrs, char* field, int size) {
  // Each character travels as a full XDR integer, so a field of size characters takes 4 * size
  // bytes on the stream.
  for (int i = 0; i < size; ++i) {
    if (!xdr_char(xdrs, &field[i])) return false;
  }
  return true;
}

void replace_all(char* text, char from, char to) {
  // The scan ends at the terminator alone, so the text must have passed terminated() first.
  for (char* p = text; *p != '\0'; ++p) {
    if (*p == from) *p = to;
  }
}

int32_t wide_length(const ZelWchar* text) {
  int32_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// The count of an encoded or freed xarray: the explicit count, 0 above the
// limit or without an array, the array's own count for a negative one.
// -1 when an explicit count asks for more elements than the array holds.
int32_t outgoing_count(void* cell, int32_t count) {
  const bool have = xar_load_handle(cell) != nullptr;
  const int32_t own = have ? XAR_COUNT(cell) : 0;
  if (count < 0) return own;
  // The limit is tested before the array's own count. With 5 elements held, a count of -1 gives 5,
  // 3 gives 3, 7 gives -1, and 125001 gives 0 instead of an error.
  if (count > XDR_XARRAY_MAX_COUNT || !have) return 0;
  return count <= own ? count : -1;
}

// What releasing an xarray means: vec drops the array without visiting its elements, pointers also
// releases the separately allocated block behind each slot, and elements runs the free operation
// on the elements stored in the array itself.
enum class XarrayFree { vec, pointers, elements };

// One transfer of a pointer to an element: a flag, then the element, which
// decoding allocates and freeing releases.
bool element_pointer(XDR* xdrs, char** slot, int32_t size, XdrElementProc element_proc) {
  bool_t more = *slot != nullptr ? TRUE : FALSE;
  // Freeing moves nothing on the stream, so the flag is skipped and the slot itself tells whether
  // there is an element.
  if (xdrs->x_op != XDR_FREE && !xdr_bool(xdrs, &more)) return false;
  if (xdrs->x_op == XDR_FREE) {
    if (*slot == nullptr) return true;
    // The element routine releases what the element owns, and must run before the block holding
    // the element goes.
    element_proc(xdrs, *slot);
    rlsmem_and_null(slot);
    return true;
  }
  if (!more) {
    *slot = nullptr;
    return true;
  }
  if (xdrs->x_op == XDR_DECODE && *slot == nullptr) *slot = static_cast<char*>(getmem(size));
  if (element_proc(xdrs, *slot)) return true;
  if (xdrs->x_op == XDR_DECODE) {
    // A failed decode may already have allocated parts of the element. They are released first,
    // then the block, and the slot ends up null so that a later cleanup skips it.
    free_elements(xdrs, *slot, 1, size, element_proc);
    rlsmem_and_null(slot);
  }
  return false;
}

int xarray_common(XDR* xdrs, void* cell, int32_t size, XdrIntCountProc count_proc,
                  XdrElementProc element_proc, int32_t count, XarrayFree how) {
  // Sizes are limited to 65535 bytes, which together with the count limit keeps the 64-bit byte
  // product below from overflowing.
  if (cell == nullptr || size <= 0 || size > 0xFFFF) return 0;
  const bool pointers = how == XarrayFree::pointers;
  // In a pointer array the slots are as wide as a pointer, while size describes the element each
  // one points to. The stride through the array is therefore slot, not size.
  const int32_t slot = pointers ? static_cast<int32_t>(sizeof(char*)) : size;
  if (xdrs->x_op == XDR_FREE && how == XarrayFree::vec) {
    XAR_FREE(cell);
    return 1;
  }
  int n = 0;
  // The count argument matters for encoding and freeing only; decoding takes its count from the
  // stream.
  if (xdrs->x_op != XDR_DECODE) {
    n = outgoing_count(cell, count);
    if (n < 0) return 0;
  }
  if (xdrs->x_op != XDR_FREE && !count_proc(xdrs, &n)) return 0;
  // A count of zero ends here. Decoding then allocates nothing and leaves the handle as it was,
  // while freeing still releases the array. A negative count read from the stream is refused.
  if (n <= 0) {
    if (xdrs->x_op == XDR_FREE) XAR_FREE(cell);
    return n < 0 ? 0 : 1;
  }
  if (xdrs->x_op == XDR_DECODE) {
    // The product is formed in 64 bits because 125000 elements of 65535 bytes make 8191875000, far
    // beyond a 32-bit integer.
    if (n > XDR_XARRAY_MAX_COUNT || static_cast<int64_t>(n) * slot > XAR_MAX_BYTES) return 0;
    void* made = xar_alloc(n, slot, kXarrayReloc);
    if (made == nullptr) return 0;
    xar_store_handle(cell, made);
  }
  // The base is fetched after decoding has stored its new handle, so one loop serves encoding,
  // decoding and freeing.
  char* base = xar_load_handle(cell);
  int32_t done = 0;
  bool ok = true;
  // done is also incremented after a failure, so it includes the failed element. If the third
  // element fails, done is 3, and the cleanup below covers the done - 1 = 2 elements before it.
  for (; done < n && ok; ++done) {
    char* element = base + static_cast<size_t>(done) * slot;
    ok = pointers ? element_pointer(xdrs, reinterpret_cast<char**>(element), size, element_proc)
                  : element_proc(xdrs, element) != 0;
  }
  if (xdrs->x_op == XDR_FREE) {
    XAR_FREE(cell);
    return 1;
  }
  if (!ok && xdrs->x_op == XDR_DECODE) {
    // The failed element cleaned up after itself; the ones before it go now.
    if (pointers) {
      const xdr_op saved = xdrs->x_op;
      // element_pointer must see the free operation here; under XDR_DECODE it would go on reading
      // flags from the stream.
      xdrs->x_op = XDR_FREE;
      for (int32_t i = 0; i < done - 1; ++i) {
        element_pointer(xdrs, reinterpret_cast<char**>(base + static_cast<size_t>(i) * slot), size,
                        element_proc);
      }
      xdrs->x_op = saved;
    } else if (how == XarrayFree::elements) {
      free_elements(xdrs, base, done - 1, size, element_proc);
    }
    // For vec this is the whole cleanup, so its element routines must not leave allocations behind
    // in the elements.
    XAR_FREE(cell);
  }
  return ok ? 1 : 0;
}

bool_t int_count(XDR* xdrs, int* count) { return xdr_int(xdrs, count); }

// n characters, each as one XDR integer, moved in batches of words: the
// same bytes as a char routine per character, without a call per byte.
bool chars_in_batches(XDR* xdrs, char* text, u_int n) {
  constexpr u_int kBatch = 256;
  uint32_t words[kBatch];
  // A batch is at most 256 characters or 1024 stream bytes; 600 characters go as 256, 256 and 88.
  for (u_int at = 0; at < n; at += kBatch) {
    const u_int count = n - at < kBatch ? n - at : kBatch;
    if (xdrs->x_op == XDR_ENCODE) {
      for (u_int i = 0; i < count; ++i) {
        // The character is widened through a signed integer, as a char routine does. Where char is
        // signed, the byte E9 travels as FFFFFFE9, and decoding keeps the low byte.
        words[i] = htonl(static_cast<uint32_t>(static_cast<int32_t>(text[at + i])));
      }
      if (!XDR_PUTBYTES(xdrs, reinterpret_cast<char*>(words), count * 4)) return false;
    } else {
      // This branch means decoding, since xdr_counted_string returns on XDR_FREE before it gets
      // here.
      if (!XDR_GETBYTES(xdrs, reinterpret_cast<char*>(words), count * 4)) return false;
      for (u_int i = 0; i < count; ++i) text[at + i] = static_cast<char>(ntohl(words[i]));
    }
  }
  return true;
}

}  // namespace

// ---- Arrays on the memory manager ----

int xdr_array_kvx(XDR* xdrs, void** array, u_int* count, u_int size, XdrCountProc,
                  XdrElementProc element_proc) {
  if (array == nullptr || count == nullptr) return 0;
  const u_int capacity = *count;  // a caller's array holds this many
  // Decoding overwrites *count, which is why the capacity was saved. A caller with room for 10
  // gets 8 elements and *count 8 when the stream says 8, and a failure when it says 12. Freeing
  // leaves the count alone.
  if (!xdr_u_int(xdrs, count)) return 0;
  // Widened before multiplying: 0x40000000 elements of 4 bytes would wrap to 0 in 32 bits and pass
  // the limit. The limit also makes the later narrowing for getmem fit.
  const int64_t bytes = static_cast<int64_t>(*count) * size;
  if (bytes > XDR_KVX_MAX_BYTES) return 0;
  bool made = false;
  if (*array == nullptr) {
    switch (xdrs->x_op) {
      case XDR_ENCODE:
        // A null array is a valid empty one, and its zero count has already been written.
        if (*count == 0) return 1;
        dbg_err_crash("xdr_array_kvx", "received null array");
        return 0;
      case XDR_DECODE:
        if (*count == 0) return 1;
        *array = getmem(static_cast<int32_t>(bytes));
        made = true;
        break;
      case XDR_FREE:
        return 1;
    }
  } else if (xdrs->x_op == XDR_DECODE && *count > capacity) {
    return 0;  // more than the caller's array holds
  }
  const bool ok = run_elements(xdrs, static_cast<char*>(*array), *count, size, element_proc);
  // After a failed decode only an array allocated here is released; a caller's own array stays
  // with the caller, possibly partly filled. Freeing releases the block whatever the element
  // routines answered.
  if (xdrs->x_op == XDR_FREE || (!ok && made)) rlsmem_and_null(array);
  return ok ? 1 : 0;
}

int xdr_array_kvx_u(XDR* xdrs, void** array, u_int* count, u_int size,
                    XdrElementProc element_proc) {
  return xdr_array_kvx(xdrs, array, count, size, xdr_u_int, element_proc);
}

// ---- Doubles ----

int xdr_double_ordered(XDR* xdrs, double* value) {
  if (xdrs->x_op == XDR_FREE) return 1;
  if (xdrs->x_op != XDR_ENCODE && xdrs->x_op != XDR_DECODE) return 0;
  // With order 1 the double 1.0 travels as 3FF00000 then 00000000, the order of standard XDR; with
  // order 0 the two words are swapped.
  uint32_t halves[2];
  memcpy(halves, value, sizeof halves);
  // On this little-endian machine halves[1] holds the sign and exponent.
  uint32_t* first = g_double_order != 0 ? &halves[1] : &halves[0];
  uint32_t* second = g_double_order != 0 ? &halves[0] : &halves[1];
  if (!xdr_u_int32_t(xdrs, first) || !xdr_u_int32_t(xdrs, second)) return 0;
  // The value is stored once both halves have arrived, so a failed read leaves the caller's double
  // unchanged.
  if (xdrs->x_op == XDR_DECODE) memcpy(value, halves, sizeof halves);
  return 1;
}

int xdr_set_double_order(int order) {
  // The previous order is returned so that a caller can switch for one transfer and restore it. A
  // nonzero order counts as 1.
  const int old = g_double_order;
  g_double_order = order;
  return old;
}

int xdr_get_double_order() { return g_double_order; }

// ---- ZelFile ----

int xdr_zel_file(XDR* xdrs, ZelFile** cell) {
  if (cell == nullptr) return 0;
  if (xdrs->x_op == XDR_FREE) {
    if (*cell != nullptr) pfa_free_zel_file(cell);
    *cell = nullptr;
    return 1;
  }
  if (xdrs->x_op == XDR_ENCODE) {
    if (*cell == nullptr) return 0;
    // Encoding works on a copy because the path is rewritten below and the caller's record must
    // keep its slashes.
    ZelFile copy = **cell;
    // Only terminated fields travel: the other side refuses the rest.
    if (!terminated(copy.host, ZEL_HOST_SIZE) || !terminated(copy.device, ZEL_DEVICE_SIZE) ||
        !terminated(copy.path, ZEL_PATH_SIZE) || !terminated(copy.name, ZEL_NAME_SIZE) ||
        !terminated(copy.extension, ZEL_EXT_SIZE)) {
      return 0;
    }
    // A path without spaces travels with spaces as separators, so /u/data goes as " u data". One
    // that already has a space, such as /my dir/x, goes unchanged, and its slashes tell the
    // decoder to leave it alone.
    if (copy.path[0] != '\0' && strchr(copy.path, ' ') == nullptr) replace_all(copy.path, '/', ' ');
    return chars(xdrs, copy.host, ZEL_HOST_SIZE) && chars(xdrs, copy.device, ZEL_DEVICE_SIZE) &&
                   chars(xdrs, copy.path, ZEL_PATH_SIZE) && chars(xdrs, copy.name, ZEL_NAME_SIZE) &&
                   chars(xdrs, copy.extension, ZEL_EXT_SIZE) && xdr_short(xdrs, &copy.obj_type) &&
                   xdr_short(xdrs, &copy.version)
               ? 1
               : 0;
  }
  // A null cell gets a new record; otherwise the caller's record is filled in place. This decides
  // who cleans up after a failure.
  const bool made = *cell == nullptr;
  if (made && pfa_alloc_zel_file(cell) != 0) return 0;
  ZelFile* rec = *cell;
  // The terminators are checked after the fields have been read and before the path is scanned
  // below, since strchr and replace_all would otherwise run past the field.
  const bool ok = chars(xdrs, rec->host, ZEL_HOST_SIZE) && chars(xdrs, rec->device, ZEL_DEVICE_SIZE) &&
                  chars(xdrs, rec->path, ZEL_PATH_SIZE) && chars(xdrs, rec->name, ZEL_NAME_SIZE) &&
                  chars(xdrs, rec->extension, ZEL_EXT_SIZE) && xdr_short(xdrs, &rec->obj_type) &&
                  xdr_short(xdrs, &rec->version) && terminated(rec->host, ZEL_HOST_SIZE) &&
                  terminated(rec->device, ZEL_DEVICE_SIZE) && terminated(rec->path, ZEL_PATH_SIZE) &&
                  terminated(rec->name, ZEL_NAME_SIZE) && terminated(rec->extension, ZEL_EXT_SIZE);
  if (!ok) {
    if (made) {
      pfa_free_zel_file(cell);
      *cell = nullptr;
    } else {
      // The caller keeps its record, so its texts are emptied to prevent use of partly read or
      // unterminated ones.
      rec->path[0] = rec->host[0] = rec->device[0] = rec->name[0] = rec->extension[0] = '\0';
    }
    return 0;
  }
  // Undoes the encoder's replacement; a path that arrives with a slash was sent unchanged.
  if (rec->path[0] != '\0' && strchr(rec->path, '/') == nullptr) replace_all(rec->path, ' ', '/');
  return 1;
}

// ---- NUL-terminated strings ----

int xdr_cstring(XDR* xdrs, char** cell) {
  return xdr_counted_string(xdrs, cell, xdr_u_int, xdr_char);
}

int xdr_counted_string(XDR* xdrs, char** cell, XdrCountProc count_proc, XdrCharProc char_proc) {
  if (cell == nullptr) return 0;
  // The stream holds the length with terminator twice, then the characters. "abc" goes as 4, 4, a,
  // b, c, 0. An empty string goes as 1, 1, 0 and a null pointer as a single 0, so the two stay
  // distinct.
  u_int n = 0;
  if (xdrs->x_op != XDR_DECODE && *cell != nullptr) {
    const size_t length = strlen(*cell) + 1;
    if (length > XDR_CSTRING_MAX) return 0;
    n = static_cast<u_int>(length);
  }
  if (xdrs->x_op == XDR_FREE) {
    // Freeing returns before the count routine is called, so the stream is not touched.
    rlsmem_and_null(cell);
    return 1;
  }
  if (!count_proc(xdrs, &n) || n > XDR_CSTRING_MAX) return 0;
  if (n == 0) {
    if (xdrs->x_op == XDR_DECODE && *cell != nullptr) return 0;  // would lose the caller's text
    *cell = nullptr;
    return 1;
  }
  // The array's own count, as the library's array routine writes it.
  u_int again = n;
  // Encoding writes the second count here; decoding requires it to match the first before anything
  // is allocated.
  if (!count_proc(xdrs, &again) || again != n) return 0;
  if (xdrs->x_op == XDR_DECODE) {
    if (*cell != nullptr) return 0;  // no room is known for a caller's buffer
    *cell = static_cast<char*>(getmem(static_cast<int32_t>(n)));
  }
  char* text = *cell;
  // Batching applies to the plain char routine alone, whose stream form is known. Another
  // char_proc is called for each character in the loop below, which the plain routine skips.
  if (char_proc == xdr_char) {
    if (!chars_in_batches(xdrs, text, n)) {
      if (xdrs->x_op == XDR_DECODE) rlsmem_and_null(cell);
      return 0;
    }
  }
  for (u_int i = 0; i < n && char_proc != xdr_char; ++i) {
    // The library's char routine writes its value back even when encoding.
    char one = text[i];
    const bool done = char_proc(xdrs, &one) != 0;
    if (xdrs->x_op == XDR_DECODE) text[i] = one;
    if (!done) {
      if (xdrs->x_op == XDR_DECODE) rlsmem_and_null(cell);
      return 0;
    }
  }
  // The last byte is tested first so that strlen stays within the block. The length test then
  // refuses inner terminators: with n = 4, a, b, 0, 0 gives length 2 instead of 3.
  if (xdrs->x_op == XDR_DECODE && (text[n - 1] != '\0' || strlen(text) != n - 1)) {
    rlsmem_and_null(cell);
    return 0;
  }
  return 1;
}

// ---- Wide strings ----

int xdr_wstring(XDR* xdrs, ZelWchar** cell) {
  if (cell == nullptr) return 0;
  if (xdrs->x_op == XDR_FREE) {
    rlsmem_and_null(cell);
    return 1;
  }
  // n counts wide units and m the bytes of the converted text, both with terminator. The stream
  // holds n, m and then the bytes, and a null string goes as two zeros.
  u_int n = 0;
  if (xdrs->x_op == XDR_ENCODE && *cell != nullptr) n = static_cast<u_int>(wide_length(*cell)) + 1;
  if (xdrs->x_op == XDR_ENCODE && n > XDR_WSTRING_MAX) return 0;
  if (!xdr_u_int(xdrs, &n)) return 0;
  if (xdrs->x_op == XDR_ENCODE) {
    char* text = nullptr;
    u_int m = 0;
    if (n > 0) {
      // Reserves four bytes for each wide unit, the same ratio by which decoding limits m.
      text = static_cast<char*>(getmem(static_cast<int32_t>(4 * n)));
      wstostr(text, *cell);
      m = static_cast<u_int>(strlen(text)) + 1;
    }
    const bool ok = xdr_u_int(xdrs, &m) && (m == 0 || xdr_opaque(xdrs, text, m));
    if (text != nullptr) rlsmem(text);
    return ok ? 1 : 0;
  }
  const bool mine = *cell == nullptr;
  // The size of a caller's buffer is not passed in, so it is taken as 256 units: a count of 256 is
  // accepted and 257 refused.
  if (n > (mine ? XDR_WSTRING_MAX : XDR_WSTRING_CELL_UNITS)) return 0;
  u_int m = 0;
  if (!xdr_u_int(xdrs, &m)) return 0;
  // Each character takes at most four bytes; a text needs its terminator.
  if (m > 4 * static_cast<uint64_t>(n) || (n > 0) != (m > 0)) return 0;
  // Both counts have been read by now, so the stream stands after the string. The cell keeps what
  // it held.
  if (n == 0) return 1;
  char* text = static_cast<char*>(getmem(static_cast<int32_t>(m)));
  // The terminator is checked before the conversion, which reads the text up to it.
  bool ok = xdr_opaque(xdrs, text, m) && text[m - 1] == '\0';
  if (ok) {
    // The wide buffer is allocated after the bytes have been read and checked, so a failed read
    // has nothing but the temporary text to release.
    if (mine) *cell = static_cast<ZelWchar*>(getmem(static_cast<int32_t>(2 * n)));
    ok = zel_strtows_bounded(text, static_cast<int32_t>(n), *cell) == 0;
    if (!ok && mine) rlsmem_and_null(cell);
  }
  rlsmem(text);
  return ok ? 1 : 0;
}

int xdr_wstring_chunked(XDR* xdrs, ZelWchar** cell) {
  if (cell == nullptr) return 0;
  if (xdrs->x_op == XDR_FREE) {
    rlsmem_and_null(cell);
    return 1;
  }
  // The stream holds the unit count with terminator, then a byte count and the bytes for each run
  // of 80 characters. A string of 200 characters sends 201 and chunks of 80, 80 and 40; an empty
  // one sends 1 and no chunk, a null one sends 0.
  int n = 0;
  if (xdrs->x_op == XDR_ENCODE && *cell != nullptr) {
    const int32_t length = wide_length(*cell);
    if (static_cast<u_int>(length) + 1 > XDR_WSTRING_MAX) return 0;
    n = length + 1;
  }
  if (!xdr_int(xdrs, &n)) return 0;
  const bool mine = *cell == nullptr;
  if (xdrs->x_op == XDR_DECODE) {
    if (n < 0 || static_cast<u_int>(n) > (mine ? XDR_WSTRING_MAX : XDR_WSTRING_CELL_UNITS)) return 0;
    if (n == 0) return 1;
    if (mine) *cell = static_cast<ZelWchar*>(getmem(2 * n));
    (*cell)[0] = 0;
  }
  ZelWchar* string = *cell;
  char text[XDR_WSTRING_CHUNK_BYTES];
  bool ok = true;
  for (int32_t at = 0; ok && at < n - 1; at += XDR_WSTRING_CHUNK) {
    int m = 0;
    if (xdrs->x_op == XDR_ENCODE) {
      ZelWchar chunk[XDR_WSTRING_CHUNK + 1];
      const int32_t units = n - 1 - at < XDR_WSTRING_CHUNK ? n - 1 - at : XDR_WSTRING_CHUNK;
      memcpy(chunk, string + at, static_cast<size_t>(units) * sizeof(ZelWchar));
      chunk[units] = 0;
      wstostr(text, chunk);
      // The byte count includes the terminator. With four bytes a character it reaches at most 4 *
      // 80 + 1 = 321, the size of text.
      m = static_cast<int>(strlen(text)) + 1;
      ok = xdr_int(xdrs, &m) && xdr_opaque(xdrs, text, static_cast<u_int>(m));
      continue;
    }
    // The count is checked against the buffer before any bytes are read into it.
    ok = xdr_int(xdrs, &m) && m >= 0 && m <= XDR_WSTRING_CHUNK_BYTES;
    if (!ok || m == 0) continue;
    ok = xdr_opaque(xdrs, text, static_cast<u_int>(m)) && text[m - 1] == '\0';
    // A chunk holds at most its 80 characters and never passes the string.
    const int32_t room = n - at < XDR_WSTRING_CHUNK + 1 ? n - at : XDR_WSTRING_CHUNK + 1;
    // For n = 201 the room is 81, 81 and 41 units. The extra unit takes the chunk's terminator,
    // which the next chunk's first character overwrites.
    ok = ok && zel_strtows_bounded(text, room, string + at) == 0;
  }
  if (xdrs->x_op == XDR_DECODE) {
    if (!ok) {
      if (mine) {
        rlsmem_and_null(cell);
      } else {
        // A caller's buffer cannot be released here, so it is left as an empty string instead of a
        // partial one.
        string[0] = 0;
      }
      return 0;
    }
    // n is at least 1 here because a decoded count of 0 has already returned.
    string[n - 1] = 0;
  }
  return ok ? 1 : 0;
}

// The word travels unchanged, without being reduced to 0 or 1.
int xdr_long_bool(XDR* xdrs, int32_t* value) { return xdr_int32_t(xdrs, value) ? 1 : 0; }

// ---- xarrays ----

int xdr_xarray_vec(XDR* xdrs, void* cell, int32_t size, XdrElementProc element_proc,
                   int32_t count) {
  // Suits elements that own no memory, since neither freeing nor a failed decode visits them.
  return xarray_common(xdrs, cell, size, int_count, element_proc, count, XarrayFree::vec);
}

int xdr_xarray_vec_count(XDR* xdrs, void* cell, int32_t size, XdrIntCountProc count_proc,
                         XdrElementProc element_proc, int32_t count) {
  return xarray_common(xdrs, cell, size, count_proc, element_proc, count, XarrayFree::vec);
}

int xdr_xarray_ptrs(XDR* xdrs, void* cell, int32_t size, XdrElementProc element_proc,
                    int32_t count) {
  // size is that of the element pointed to, not of the pointer in the array.
  return xarray_common(xdrs, cell, size, int_count, element_proc, count, XarrayFree::pointers);
}

int xdr_xarray_ptrs_count(XDR* xdrs, void* cell, int32_t size, XdrIntCountProc count_proc,
                          XdrElementProc element_proc, int32_t count) {
  return xarray_common(xdrs, cell, size, count_proc, element_proc, count, XarrayFree::pointers);
}

int xdr_xarray(XDR* xdrs, void* cell, int32_t size, XdrElementProc element_proc, int32_t count) {
  // For elements stored in the array that own memory: element_proc must support XDR_FREE and clean
  // up after its own failed decode.
  return xarray_common(xdrs, cell, size, int_count, element_proc, count, XarrayFree::elements);
}
