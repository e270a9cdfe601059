// String lists (xarrays of getmem texts, multibyte and wide) and the small
// text utilities that the streams and the print engine share.
#include "foundation/strlist.h"

#include <cctype>
#include <cstdarg>
#include <cstring>

#include "foundation/array.h"
#include "foundation/getmem.h"
#include "foundation/print.h"
#include "foundation/ptrarray.h"
#include "foundation/sort.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"

namespace {

constexpr int32_t WIDE_UNIT = sizeof(ZelWchar);
// wstostr writes at most this many bytes per wide unit.
constexpr int32_t MULTIBYTE_PER_UNIT = 4;

char* copy_bytes(const char* text, int64_t length) {
  auto* copy = static_cast<char*>(getmem(static_cast<int32_t>(length + 1)));
  memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

// A wide copy of a multibyte text, in a block large enough for any text of
// that many bytes (strtows needs one unit per byte).
ZelWchar* to_wide(const char* text) {
  const int64_t units = static_cast<int64_t>(strlen(text)) + 1;
  auto* wide = static_cast<ZelWchar*>(getmem(static_cast<int32_t>(units * WIDE_UNIT)));
  strtows(wide, text);
  return wide;
}

char* to_multibyte(const ZelWchar* text) {
  const int64_t bytes = static_cast<int64_t>(zel_wstrlen(text)) * MULTIBYTE_PER_UNIT + 1;
  auto* multibyte = static_cast<char*>(getmem(static_cast<int32_t>(bytes)));
  wstostr(multibyte, text);
  return multibyte;
}

// Three-way compares of list elements; a NULL element sorts first.
int compare_texts(const char* a, const char* b) {
  if (a == b) return 0;
  if (a == nullptr) return -1;
  if (b == nullptr) return 1;
  return strcmp(a, b);
}

int compare_wtexts(const ZelWchar* a, const ZelWchar* b) {
  if (a == b) return 0;
  if (a == nullptr) return -1;
  if (b == nullptr) return 1;
  return zel_wstrcmp(a, b);
}

int text_compare(const void* a, const void* b) {
  return compare_texts(static_cast<const char*>(a), static_cast<const char*>(b));
}

int wtext_compare(const void* a, const void* b) {
  return compare_wtexts(static_cast<const ZelWchar*>(a), static_cast<const ZelWchar*>(b));
}

void* copy_text(const void* text) { return zel_strdup(static_cast<const char*>(text)); }

void* copy_wtext(const void* text) { return zel_wstrdup(static_cast<const ZelWchar*>(text)); }

template <typename T>
T** new_list() {
  return static_cast<T**>(xar_alloc(0, XAR_PTR_ELEM_SIZE, ZEL_STRLIST_RELOC));
}

// Takes ownership of `copy`.
template <typename T>
void insert_copy(T*** holder, int32_t index, T* copy) {
  if (*holder == nullptr) *holder = new_list<T>();
  if (index == -1) {
    XAR_APPEND(holder, 1, &copy);
  } else {
    xar_insert(holder, index, 1, &copy);
  }
}

bool wildcard_match(const char* name, const char* pattern) {
  for (; *pattern != 0; pattern++) {
    if (*pattern == '*') {
      if (pattern[1] == 0) return true;
      // The rest is tried at each position up to the name's last character.
      for (; *name != 0; name++) {
        if (wildcard_match(name, pattern + 1)) return true;
      }
      return false;
    }
    if (*name == 0) return false;
    if (*pattern != '?' && *pattern != *name) return false;
    name++;
  }
  return *name == 0;
}

}  // namespace

// Text utilities.

char* zel_strdup(const char* text) {
  if (text == nullptr) return nullptr;
  return copy_bytes(text, strlen(text));
}

ZelWchar* zel_wstrdup(const ZelWchar* text) {
  if (text == nullptr) return nullptr;
  const int64_t units = static_cast<int64_t>(zel_wstrlen(text)) + 1;
  auto* copy = static_cast<ZelWchar*>(getmem(static_cast<int32_t>(units * WIDE_UNIT)));
  memcpy(copy, text, units * WIDE_UNIT);
  return copy;
}

char* zel_strdup_printf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const char* text = zel_vsprintf(nullptr, format, arguments);
  va_end(arguments);
  if (text == nullptr) return nullptr;
  return copy_bytes(text, strnlen(text, ZEL_STRDUP_PRINTF_BYTES - 1));
}

ZelWchar* zel_wstrdup_printf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const char* text = zel_vsprintf(nullptr, format, arguments);
  va_end(arguments);
  if (text == nullptr) return nullptr;
  ZelWchar* wide = to_wide(text);
  if (zel_wstrlen(wide) >= ZEL_WIDE_PRINTF_UNITS) wide[ZEL_WIDE_PRINTF_UNITS - 1] = 0;
  return wide;
}

char* zel_strcat_printf(char* destination, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const char* text = zel_vsprintf(nullptr, format, arguments);
  va_end(arguments);
  if (text == nullptr) return destination;
  const size_t length = strnlen(text, ZEL_STRDUP_PRINTF_BYTES - 1);
  char* end = destination + strlen(destination);
  memcpy(end, text, length);
  end[length] = 0;
  return destination;
}

int zel_strcpy_bounded(const char* source, int32_t n, char* destination) {
  const int64_t length = static_cast<int64_t>(strlen(source));
  if (length < n) {
    memcpy(destination, source, length + 1);
    return 0;
  }
  if (n > 0) destination[0] = 0;
  return 1;
}

int zel_wstrcpy_bounded(const ZelWchar* source, int32_t n, ZelWchar* destination) {
  const int64_t length = zel_wstrlen(source);
  if (length < n) {
    memcpy(destination, source, (length + 1) * WIDE_UNIT);
    return 0;
  }
  if (n > 0) destination[0] = 0;
  return 1;
}

// The conversion goes through a block sized for the whole source, so a long
// source is refused by the bounded copy instead of overrunning a buffer.
int zel_wstostr_bounded(const ZelWchar* source, int32_t n, char* destination) {
  char* multibyte = to_multibyte(source);
  const int result = zel_strcpy_bounded(multibyte, n, destination);
  rlsmem(multibyte);
  return result;
}

int zel_strtows_bounded(const char* source, int32_t n, ZelWchar* destination) {
  ZelWchar* wide = to_wide(source);
  const int result = zel_wstrcpy_bounded(wide, n, destination);
  rlsmem(wide);
  return result;
}

int zel_wstrcat_bounded(ZelWchar* destination, const ZelWchar* source, int32_t n) {
  const int64_t have = zel_wstrlen(destination);
  const int64_t add = zel_wstrlen(source);
  if (have + add + 1 <= n) {
    memcpy(destination + have, source, (add + 1) * WIDE_UNIT);
    return 0;
  }
  if (n <= 0) return 1;
  const int64_t room = n - 1 - have;
  if (room > 0) memcpy(destination + have, source, room * WIDE_UNIT);
  destination[n - 1] = 0;
  return 1;
}

char* zel_str_trim(char* text) {
  if (text == nullptr) return nullptr;
  while (isspace(static_cast<unsigned char>(*text))) text++;
  char* end = strchr(text, '\n');
  if (end == nullptr) end = text + strlen(text);
  while (end > text && isspace(static_cast<unsigned char>(end[-1]))) end--;
  *end = 0;
  return text;
}

char* zel_str_cut_newline(char* text) {
  if (text == nullptr) return nullptr;
  char* newline = strchr(text, '\n');
  if (newline != nullptr) *newline = 0;
  return text;
}

ZelWchar* zel_wstr_cut_newline(ZelWchar* text) {
  if (text == nullptr) return nullptr;
  ZelWchar* newline = zel_wstrrchr(text, u'\n');
  if (newline != nullptr) *newline = 0;
  return text;
}

// Near the end of the text only the characters left are compared, so a
// part that starts at the very end and runs past it counts as contained.
int zel_wstr_contains(const ZelWchar* text, const ZelWchar* part) {
  const int32_t length = zel_wstrlen(text);
  const int32_t part_length = zel_wstrlen(part);
  for (int32_t i = 0; i < length; i++) {
    const int32_t left = length - i;
    if (zel_wstrncmp(text + i, part, part_length < left ? part_length : left) == 0) return 1;
  }
  return 0;
}

int pfu_has_wildcard(const char* text) {
  return strchr(text, '*') != nullptr || strchr(text, '?') != nullptr ? 1 : 0;
}

int pfu_wildcard_match(const char* name, const char* pattern) {
  return wildcard_match(name, pattern) ? 1 : 0;
}

char* zel_str_cursor_append(char** position, const char* text) {
  char* start = *position;
  const size_t length = strlen(text);
  memcpy(start, text, length);
  *position = start + length;
  return start;
}

ZelWchar* zel_wstr_cursor_append(ZelWchar** position, const ZelWchar* text) {
  ZelWchar* start = *position;
  const int32_t length = zel_wstrlen(text);
  memcpy(start, text, static_cast<size_t>(length) * WIDE_UNIT);
  *position = start + length;
  return start;
}

// Lists.

int32_t zel_strlist_find(char* const* list, const char* text) {
  const int32_t count = XAR_COUNT(&list);
  for (int32_t i = 0; i < count; i++) {
    if (compare_texts(list[i], text) == 0) return i;
  }
  return -1;
}

int32_t zel_wstrlist_find(ZelWchar* const* list, const ZelWchar* text) {
  const int32_t count = XAR_COUNT(&list);
  for (int32_t i = 0; i < count; i++) {
    if (compare_wtexts(list[i], text) == 0) return i;
  }
  return -1;
}

int zel_strlist_bsearch(char* const* list, const char* text, int32_t* index) {
  return bsearch_ptrs(XAR_COUNT(&list), text_compare, text,
                      reinterpret_cast<void* const*>(list), index);
}

int zel_wstrlist_bsearch(ZelWchar* const* list, const ZelWchar* text, int32_t* index) {
  return bsearch_ptrs(XAR_COUNT(&list), wtext_compare, text,
                      reinterpret_cast<void* const*>(list), index);
}

void zel_strlist_insert(char*** holder, int32_t index, const char* text) {
  insert_copy(holder, index, zel_strdup(text));
}

void zel_wstrlist_insert(ZelWchar*** holder, int32_t index, const ZelWchar* text) {
  insert_copy(holder, index, zel_wstrdup(text));
}

int zel_strlist_add_sorted(char*** holder, const char* text) {
  int32_t index = 0;
  if (zel_strlist_bsearch(*holder, text, &index)) return 0;
  zel_strlist_insert(holder, index, text);
  return 1;
}

int zel_wstrlist_add_sorted(ZelWchar*** holder, const ZelWchar* text) {
  int32_t index = 0;
  if (zel_wstrlist_bsearch(*holder, text, &index)) return 0;
  zel_wstrlist_insert(holder, index, text);
  return 1;
}

void zel_strlist_sort(char** list) {
  sort_ptr_array(XAR_COUNT(&list), text_compare, reinterpret_cast<void**>(list));
}

void zel_wstrlist_sort(ZelWchar** list) {
  sort_ptr_array(XAR_COUNT(&list), wtext_compare, reinterpret_cast<void**>(list));
}

char** zel_strlist_copy(char* const* list) {
  return reinterpret_cast<char**>(
      xar_ptr_copy_with(reinterpret_cast<void* const*>(list), copy_text));
}

ZelWchar** zel_wstrlist_copy(ZelWchar* const* list) {
  return reinterpret_cast<ZelWchar**>(
      xar_ptr_copy_with(reinterpret_cast<void* const*>(list), copy_wtext));
}

void zel_strlist_print(char* const* list) {
  if (xar_not_valid(&list)) {
    zel_printf("Bad xarray.\n\n");
    return;
  }
  const int32_t count = XAR_COUNT(&list);
  for (int32_t i = 0; i < count; i++) zel_printf("%d::%s\n", static_cast<int>(i), list[i]);
}

void zel_wstrlist_print(ZelWchar* const* list) {
  if (xar_not_valid(&list)) {
    zel_printf("Bad xarray.\n\n");
    return;
  }
  const int32_t count = XAR_COUNT(&list);
  for (int32_t i = 0; i < count; i++) zel_printf("%d::%ws\n", static_cast<int>(i), list[i]);
}

// The word buffer is as long as the whole text, so no word can overrun it.
char** zel_strlist_from_words(const char* text) {
  char** list = new_list<char>();
  auto* word = static_cast<char*>(getmem(static_cast<int32_t>(strlen(text) + 1)));
  for (const char* p = text;;) {
    int read = 0;
    if (zel_sscanf(p, "%s%n", word, &read) != 1 || read <= 0) break;
    insert_copy(&list, -1, zel_strdup(word));
    p += read;
  }
  rlsmem(word);
  return list;
}

ZelWchar** zel_wstrlist_from_words(const char* text) {
  ZelWchar** list = new_list<ZelWchar>();
  const int64_t units = static_cast<int64_t>(strlen(text)) + 1;
  auto* word = static_cast<ZelWchar*>(getmem(static_cast<int32_t>(units * WIDE_UNIT)));
  for (const char* p = text;;) {
    int read = 0;
    if (zel_sscanf(p, "%ws%n", word, &read) != 1 || read <= 0) break;
    insert_copy(&list, -1, zel_wstrdup(word));
    p += read;
  }
  rlsmem(word);
  return list;
}

int32_t zel_wstrlist_from_strlist(char* const* list, ZelWchar*** holder) {
  if (*holder != nullptr) {
    xar_ptr_clear_mem(holder);
  } else {
    *holder = new_list<ZelWchar>();
  }
  const int32_t count = XAR_COUNT(&list);
  for (int32_t i = 0; i < count; i++) {
    insert_copy(holder, -1, list[i] != nullptr ? to_wide(list[i]) : nullptr);
  }
  return XAR_COUNT(holder);
}

// Elements are taken while the running total of element and separator
// lengths stays below n, so the output with its terminator fits in n.
int zel_strlist_join(char* const* list, int32_t start, const char* separator, int32_t n,
                     char* output, int32_t* last) {
  const int32_t count = XAR_COUNT(&list);
  const int64_t separator_length = strlen(separator);
  int64_t total = 0;
  int32_t i = start;
  for (; i >= 0 && i < count; i++) {
    const int64_t length = list[i] != nullptr ? strlen(list[i]) : 0;
    if (total + length + separator_length >= n) break;
    if (length > 0) memcpy(output + total, list[i], length);
    memcpy(output + total + length, separator, separator_length);
    total += length + separator_length;
  }
  if (n > 0) output[i > start ? total - separator_length : 0] = 0;
  if (last != nullptr) *last = i - 1;
  return i >= count ? 1 : 0;
}
