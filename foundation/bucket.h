// Bucket hash store: fixed-size entries of a key followed by a data area,
// spread over a fixed number of buckets by Pearson's 8-bit hash; string keys
// are kept in upper case so that lookups ignore case.
#pragma once
#include <cstdint>

// Key kinds, given on every lookup.
constexpr int32_t BUCKET_KEY_WSTRING = 0;  // wide string, kept upper-cased
constexpr int32_t BUCKET_KEY_STRING = 1;   // narrow string, kept upper-cased
constexpr int32_t BUCKET_KEY_INT = 2;      // int32_t, passed by address
constexpr int32_t BUCKET_KEY_FLOAT = 3;    // float, passed by address
constexpr int32_t BUCKET_KEY_BYTES = 4;    // key-size bytes

// Lookup operations.
constexpr int32_t BUCKET_FIND = 0;
constexpr int32_t BUCKET_FIND_OR_ADD = 1;
constexpr int32_t BUCKET_ADD = 2;  // add without searching
constexpr int32_t BUCKET_REMOVE = 3;

// Callback operations.
constexpr int32_t BUCKET_CB_ADD = 0;
constexpr int32_t BUCKET_CB_REMOVE = 1;

// String keys are upper-cased in a working buffer of this many bytes, so a
// wide key holds at most 255 characters and a narrow one 511.
constexpr int32_t BUCKET_KEY_BUFFER_BYTES = 512;

struct Bucket {
  int32_t count;
  void* entries;  // xarray of entries, NULL while the bucket is empty
};

// Adds (returns the new, zeroed entry) or removes the entry at `index`.
// A replacement must count added entries in the bucket itself; the lookup
// uncounts removed ones.
using BucketCallback = void* (*)(int32_t entry_size, Bucket* bucket, int32_t operation,
                                 int32_t index);

// The table and its bucket array are xarrays.
struct BucketTable {
  int32_t bucket_count;
  BucketCallback callback;
  int32_t key_size;    // bytes
  int32_t entry_size;  // key size + data size
  Bucket* buckets;
  int32_t key_first;   // 1: lookups return the entry's key, 0: its data area
  int32_t iter_bucket;
  int32_t iter_index;
};

// NULL for a bucket count below 1, a negative size or an unknown key kind.
BucketTable* bucket_table_create(int32_t data_size, int32_t bucket_count, int32_t key_kind,
                                 BucketCallback callback, int32_t key_length, int32_t key_first);
void bucket_table_free(BucketTable* table);
// The entry (data area or key, by the key-first flag), or NULL: NULL table
// or key, a key that does not fit the key size or the working buffer, not
// found for find and remove. Remove returns the callback's result.
void* bucket_table_lookup(BucketTable* table, const void* key, int32_t key_kind,
                          int32_t operation);
void bucket_table_rewind(BucketTable* table);
void* bucket_table_next(BucketTable* table);
// The bucket of a key (already upper-cased for string kinds).
Bucket* bucket_table_find_bucket(Bucket* buckets, const void* key, int32_t key_size,
                                 int32_t key_kind, int32_t bucket_count);

// Pearson's published permutation of 0..255.
extern const uint8_t bucket_pearson_table[256];
