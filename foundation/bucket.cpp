// Bucket hash store: entries live in one xarray per bucket, found by
// Pearson's 8-bit hash of the key and a linear scan of the bucket.
#include "foundation/bucket.h"

#include <cstring>

#include "foundation/strutil.h"
#include "foundation/wstring.h"
#include "foundation/wtext.h"
#include "foundation/xarray.h"

// Pearson, "Fast Hashing of Variable-Length Text Strings", CACM 33(6), 1990.
const uint8_t bucket_pearson_table[256] = {
    1,   87,  49,  12,  176, 178, 102, 166, 121, 193, 6,   84,  249, 230, 44,  163,
    14,  197, 213, 181, 161, 85,  218, 80,  64,  239, 24,  226, 236, 142, 38,  200,
    110, 177, 104, 103, 141, 253, 255, 50,  77,  101, 81,  18,  45,  96,  31,  222,
    25,  107, 190, 70,  86,  237, 240, 34,  72,  242, 20,  214, 244, 227, 149, 235,
    97,  234, 57,  22,  60,  250, 82,  175, 208, 5,   127, 199, 111, 62,  135, 248,
    174, 169, 211, 58,  66,  154, 106, 195, 245, 171, 17,  187, 182, 179, 0,   243,
    132, 56,  148, 75,  128, 133, 158, 100, 130, 126, 91,  13,  153, 246, 216, 219,
    119, 68,  223, 78,  83,  88,  201, 99,  122, 11,  92,  32,  136, 114, 52,  10,
    138, 30,  48,  183, 156, 35,  61,  26,  143, 74,  251, 94,  129, 162, 63,  152,
    170, 7,   115, 167, 241, 206, 3,   150, 55,  59,  151, 220, 90,  53,  23,  131,
    125, 173, 15,  238, 79,  95,  89,  16,  105, 137, 225, 224, 217, 160, 37,  123,
    118, 73,  2,   157, 46,  116, 9,   145, 134, 228, 207, 212, 202, 215, 69,  229,
    27,  188, 67,  124, 168, 252, 42,  4,   29,  108, 21,  247, 19,  205, 39,  203,
    233, 40,  186, 147, 198, 192, 155, 33,  164, 191, 98,  204, 165, 180, 117, 76,
    140, 36,  210, 172, 41,  54,  159, 8,   185, 232, 113, 196, 231, 47,  146, 120,
    51,  65,  28,  144, 254, 221, 93,  189, 194, 139, 112, 43,  71,  109, 184, 209,
};

namespace {

constexpr int32_t SCALAR_KEY_SIZE = 4;

// The upper-cased copy of a string key.
union KeyBuffer {
  char narrow[BUCKET_KEY_BUFFER_BYTES];
  ZelWchar wide[BUCKET_KEY_BUFFER_BYTES / sizeof(ZelWchar)];
};

int32_t key_size_of(int32_t key_kind, int32_t key_length) {
  switch (key_kind) {
    case BUCKET_KEY_WSTRING: return key_length * static_cast<int32_t>(sizeof(ZelWchar));
    case BUCKET_KEY_STRING:
    case BUCKET_KEY_BYTES: return key_length;
    case BUCKET_KEY_INT:
    case BUCKET_KEY_FLOAT: return SCALAR_KEY_SIZE;
    default: return -1;
  }
}

// The key as it is stored and compared: string keys upper-cased into
// `buffer`. `bytes` gets the number of key bytes that matter (a string's
// terminator included). NULL when the key cannot be stored in this table:
// a string longer than the working buffer or the key size, a scalar key in
// a table of another key size, an unknown kind.
const void* prepare_key(const BucketTable* table, const void* key, int32_t key_kind,
                        KeyBuffer* buffer, int32_t* bytes) {
  switch (key_kind) {
    case BUCKET_KEY_WSTRING: {
      const auto* text = static_cast<const ZelWchar*>(key);
      const int64_t need = (static_cast<int64_t>(zel_wstrlen(text)) + 1) * sizeof(ZelWchar);
      if (need > BUCKET_KEY_BUFFER_BYTES || need > table->key_size) return nullptr;
      zel_wstr_toupper(text, buffer->wide);
      *bytes = static_cast<int32_t>(need);
      return buffer->wide;
    }
    case BUCKET_KEY_STRING: {
      const auto* text = static_cast<const char*>(key);
      const int64_t need = static_cast<int64_t>(strlen(text)) + 1;
      if (need > BUCKET_KEY_BUFFER_BYTES || need > table->key_size) return nullptr;
      zel_str_toupper(text, buffer->narrow);
      *bytes = static_cast<int32_t>(need);
      return buffer->narrow;
    }
    case BUCKET_KEY_INT:
    case BUCKET_KEY_FLOAT:
      if (table->key_size != SCALAR_KEY_SIZE) return nullptr;
      *bytes = SCALAR_KEY_SIZE;
      return key;
    case BUCKET_KEY_BYTES:
      *bytes = table->key_size;
      return key;
    default: return nullptr;
  }
}

// Entries may sit at any byte offset, so stored keys are read bytewise.
bool key_matches(const char* entry, const void* key, int32_t key_kind, int32_t bytes) {
  if (key_kind == BUCKET_KEY_FLOAT) {
    float stored;
    float wanted;
    memcpy(&stored, entry, sizeof stored);
    memcpy(&wanted, key, sizeof wanted);
    return stored == wanted;
  }
  return memcmp(entry, key, bytes) == 0;
}

void* entry_result(const BucketTable* table, char* entry) {
  return table->key_first ? entry : entry + table->key_size;
}

// Adds a zeroed entry at the end of the bucket, or removes one.
void* default_callback(int32_t entry_size, Bucket* bucket, int32_t operation, int32_t index) {
  if (operation == BUCKET_CB_ADD) {
    // Counted only once it exists: a refused growth must not leave the count
    // past the entries, or later scans would read beyond them.
    void* entry = bucket->entries != nullptr ? XAR_EXTEND(&bucket->entries, 1)
                                             : (bucket->entries = xar_alloc(1, entry_size, 1));
    if (entry != nullptr) bucket->count++;
    return entry;
  }
  xar_remove(&bucket->entries, index, 1);
  if (XAR_COUNT(&bucket->entries) == 0) XAR_FREE(&bucket->entries);
  return bucket->entries;
}

uint8_t pearson_step(uint8_t h, uint8_t c) { return bucket_pearson_table[h ^ c]; }

}  // namespace

Bucket* bucket_table_find_bucket(Bucket* buckets, const void* key, int32_t key_size,
                                 int32_t key_kind, int32_t bucket_count) {
  uint8_t h = 0;
  const auto* bytes = static_cast<const unsigned char*>(key);
  if (key_kind == BUCKET_KEY_WSTRING) {
    for (;; bytes += sizeof(ZelWchar)) {
      ZelWchar c;
      memcpy(&c, bytes, sizeof c);
      if (c == 0) break;
      h = pearson_step(h, static_cast<uint8_t>(c & 0xFF));
    }
  } else if (key_kind == BUCKET_KEY_STRING) {
    for (; *bytes != 0; bytes++) h = pearson_step(h, *bytes);
  } else {
    for (int32_t i = 0; i < key_size; i++) h = pearson_step(h, bytes[i]);
  }
  return &buckets[static_cast<uint32_t>(h) % static_cast<uint32_t>(bucket_count)];
}

BucketTable* bucket_table_create(int32_t data_size, int32_t bucket_count, int32_t key_kind,
                                 BucketCallback callback, int32_t key_length, int32_t key_first) {
  const int32_t key_size = key_size_of(key_kind, key_length);
  if (bucket_count < 1 || data_size < 0 || key_size < 0) return nullptr;
  auto* table = static_cast<BucketTable*>(xar_alloc(1, sizeof(BucketTable), 1));
  table->bucket_count = bucket_count;
  table->callback = callback != nullptr ? callback : default_callback;
  table->key_size = key_size;
  table->entry_size = data_size + key_size;
  table->buckets = static_cast<Bucket*>(xar_alloc(bucket_count, sizeof(Bucket), 1));
  table->key_first = key_first;
  bucket_table_rewind(table);
  return table;
}

void bucket_table_free(BucketTable* table) {
  if (table == nullptr) return;
  for (int32_t i = 0; i < table->bucket_count; i++) XAR_FREE(&table->buckets[i].entries);
  XAR_FREE(&table->buckets);
  XAR_FREE(&table);
}

void* bucket_table_lookup(BucketTable* table, const void* key, int32_t key_kind,
                          int32_t operation) {
  if (table == nullptr || key == nullptr) return nullptr;
  KeyBuffer buffer;
  int32_t bytes = 0;
  key = prepare_key(table, key, key_kind, &buffer, &bytes);
  if (key == nullptr) return nullptr;
  Bucket* bucket =
      bucket_table_find_bucket(table->buckets, key, table->key_size, key_kind, table->bucket_count);
  int32_t scanned = 0;
  if (operation != BUCKET_ADD) {
    for (; scanned < bucket->count; scanned++) {
      char* entry = static_cast<char*>(bucket->entries) +
                    static_cast<int64_t>(scanned) * table->entry_size;
      if (!key_matches(entry, key, key_kind, bytes)) continue;
      if (operation != BUCKET_REMOVE) return entry_result(table, entry);
      void* result = table->callback(table->entry_size, bucket, BUCKET_CB_REMOVE, scanned);
      if (--bucket->count == 0) XAR_FREE(&bucket->entries);
      return result;
    }
  }
  if (operation != BUCKET_FIND_OR_ADD && operation != BUCKET_ADD) return nullptr;
  auto* entry = static_cast<char*>(table->callback(table->entry_size, bucket, BUCKET_CB_ADD, scanned));
  if (entry == nullptr) return nullptr;
  memcpy(entry, key, bytes);
  return entry_result(table, entry);
}

void bucket_table_rewind(BucketTable* table) {
  if (table == nullptr) return;
  table->iter_bucket = 0;
  table->iter_index = -1;
}

void* bucket_table_next(BucketTable* table) {
  if (table == nullptr) return nullptr;
  table->iter_index++;
  while (table->iter_bucket < table->bucket_count &&
         table->iter_index >= table->buckets[table->iter_bucket].count) {
    table->iter_bucket++;
    table->iter_index = 0;
  }
  if (table->iter_bucket >= table->bucket_count) return nullptr;
  char* entries = static_cast<char*>(table->buckets[table->iter_bucket].entries);
  return entry_result(table, entries + static_cast<int64_t>(table->iter_index) * table->entry_size);
}
