// Tests of the bucket hash store: the hash, case-blind string keys, the
// lookup operations, removal, iteration order, the key-size limits and a
// replacement callback.
#include "foundation/bucket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/wtext.h"
#include "foundation/xarray.h"

namespace {

struct Data {
  int32_t value;
  int32_t spare;
};

int32_t bucket_index(const BucketTable* t, const Bucket* b) {
  return static_cast<int32_t>(b - t->buckets);
}

int32_t bucket_of_int(const BucketTable* t, int32_t key) {
  return bucket_index(
      t, bucket_table_find_bucket(t->buckets, &key, t->key_size, BUCKET_KEY_INT, t->bucket_count));
}

Data* int_entry(BucketTable* t, int32_t key, int32_t operation) {
  return static_cast<Data*>(bucket_table_lookup(t, &key, BUCKET_KEY_INT, operation));
}

int32_t total_entries(const BucketTable* t) {
  int32_t n = 0;
  for (int32_t i = 0; i < t->bucket_count; i++) n += t->buckets[i].count;
  return n;
}

TEST(Bucket, PearsonTableIsThePublishedPermutation) {
  const uint8_t first[] = {1, 87, 49, 12, 176, 178, 102, 166};
  for (size_t i = 0; i < sizeof first; i++) EXPECT_EQ(bucket_pearson_table[i], first[i]) << i;
  std::set<int> seen(bucket_pearson_table, bucket_pearson_table + 256);
  EXPECT_EQ(seen.size(), 256u);
  EXPECT_EQ(bucket_pearson_table[255], 209);
}

TEST(Bucket, HashOfEachKeyKind) {
  Bucket buckets[256] = {};
  const int32_t zero = 0;
  const int32_t i44 = 44;
  const int32_t i300 = 300;
  const float f = 1.5f;
  const unsigned char bytes[] = {1, 2, 3};
  // The low byte of a wide character is all that counts.
  const ZelWchar wide_ab[] = {u'A', u'B', 0};
  const ZelWchar wide_high[] = {0x0141, 0x0142, 0};
  struct Case {
    const char* label;
    const void* key;
    int32_t key_size;
    int32_t kind;
    int32_t bucket_count;
    int32_t expected;
  } cases[] = {
      {"narrow A", "A", 2, BUCKET_KEY_STRING, 256, 234},
      {"narrow AB", "AB", 3, BUCKET_KEY_STRING, 256, 105},
      {"narrow ABC", "ABC", 4, BUCKET_KEY_STRING, 256, 81},
      {"narrow ABC, 10 buckets", "ABC", 4, BUCKET_KEY_STRING, 10, 1},
      {"empty", "", 1, BUCKET_KEY_STRING, 256, 0},
      {"wide AB", wide_ab, 6, BUCKET_KEY_WSTRING, 256, 105},
      {"wide high bytes", wide_high, 6, BUCKET_KEY_WSTRING, 256, 105},
      {"int 0", &zero, 4, BUCKET_KEY_INT, 256, 124},
      {"int 44", &i44, 4, BUCKET_KEY_INT, 256, 156},
      {"int 300", &i300, 4, BUCKET_KEY_INT, 256, 132},
      {"float 1.5", &f, 4, BUCKET_KEY_FLOAT, 256, 137},
      {"bytes", bytes, 3, BUCKET_KEY_BYTES, 256, 59},
      {"bytes, 7 buckets", bytes, 3, BUCKET_KEY_BYTES, 7, 59 % 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(bucket_table_find_bucket(buckets, c.key, c.key_size, c.kind, c.bucket_count) -
                  buckets,
              c.expected);
  }
}

TEST(Bucket, MixedCaseWideNameIsStoredAndFoundUpperCased) {
  BucketTable* t = bucket_table_create(sizeof(Data), 256, BUCKET_KEY_WSTRING, nullptr, 32, 0);
  auto* added = static_cast<Data*>(bucket_table_lookup(t, u"Proj_Search", BUCKET_KEY_WSTRING,
                                                       BUCKET_FIND_OR_ADD));
  ASSERT_NE(added, nullptr);
  added->value = 7;
  auto* found =
      static_cast<Data*>(bucket_table_lookup(t, u"PROJ_SEARCH", BUCKET_KEY_WSTRING, BUCKET_FIND));
  EXPECT_EQ(found, added);
  EXPECT_EQ(bucket_table_lookup(t, u"proj_search", BUCKET_KEY_WSTRING, BUCKET_FIND_OR_ADD),
            added);
  EXPECT_EQ(total_entries(t), 1);
  // The key sits in front of the data area.
  ZelWchar stored[32];
  memcpy(stored, reinterpret_cast<char*>(added) - t->key_size, sizeof stored);
  EXPECT_EQ(std::u16string(stored), u"PROJ_SEARCH");
  bucket_table_free(t);
}

TEST(Bucket, NarrowKeysIgnoreCaseAndKeyFirstReturnsTheKey) {
  BucketTable* t = bucket_table_create(sizeof(Data), 32, BUCKET_KEY_STRING, nullptr, 16, 1);
  auto* entry = static_cast<char*>(bucket_table_lookup(t, "MixedCase", BUCKET_KEY_STRING,
                                                       BUCKET_FIND_OR_ADD));
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry, "MIXEDCASE");
  EXPECT_EQ(bucket_table_lookup(t, "mixedcase", BUCKET_KEY_STRING, BUCKET_FIND), entry);
  EXPECT_EQ(t->entry_size, static_cast<int32_t>(sizeof(Data)) + 16);
  bucket_table_free(t);
}

TEST(Bucket, FindOnEmptyBucketCreatesNothing) {
  BucketTable* t = bucket_table_create(sizeof(Data), 16, BUCKET_KEY_INT, nullptr, 0, 0);
  const int32_t b = bucket_of_int(t, 5);
  EXPECT_EQ(int_entry(t, 5, BUCKET_FIND), nullptr);
  EXPECT_EQ(t->buckets[b].count, 0);
  EXPECT_EQ(t->buckets[b].entries, nullptr);
  Data* d = int_entry(t, 5, BUCKET_FIND_OR_ADD);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->value, 0);  // the data area comes zeroed
  EXPECT_EQ(t->buckets[b].count, 1);
  EXPECT_EQ(XAR_COUNT(&t->buckets[b].entries), 1);
  EXPECT_EQ(total_entries(t), 1);
  bucket_table_free(t);
}

TEST(Bucket, AddWithoutSearchingMakesADuplicateThatFindSkips) {
  BucketTable* t = bucket_table_create(sizeof(Data), 16, BUCKET_KEY_INT, nullptr, 0, 0);
  int_entry(t, 9, BUCKET_FIND_OR_ADD)->value = 1;
  Data* second = int_entry(t, 9, BUCKET_ADD);
  ASSERT_NE(second, nullptr);
  second->value = 2;
  EXPECT_EQ(t->buckets[bucket_of_int(t, 9)].count, 2);
  EXPECT_EQ(int_entry(t, 9, BUCKET_FIND)->value, 1);
  // Removing the first leaves the duplicate to be found.
  int_entry(t, 9, BUCKET_REMOVE);
  EXPECT_EQ(int_entry(t, 9, BUCKET_FIND)->value, 2);
  bucket_table_free(t);
}

TEST(Bucket, RemoveOfTheOnlyEntryEmptiesTheBucket) {
  BucketTable* t = bucket_table_create(sizeof(Data), 16, BUCKET_KEY_INT, nullptr, 0, 0);
  const int32_t b = bucket_of_int(t, 3);
  int_entry(t, 3, BUCKET_FIND_OR_ADD);
  EXPECT_EQ(int_entry(t, 3, BUCKET_REMOVE), nullptr);
  EXPECT_EQ(t->buckets[b].count, 0);
  EXPECT_EQ(t->buckets[b].entries, nullptr);
  EXPECT_EQ(int_entry(t, 3, BUCKET_FIND), nullptr);
  // Removing what is not there gives NULL and changes nothing.
  EXPECT_EQ(int_entry(t, 3, BUCKET_REMOVE), nullptr);
  EXPECT_EQ(t->buckets[b].count, 0);
  bucket_table_free(t);
}

TEST(Bucket, RemoveKeepsTheOtherEntriesOfTheBucket) {
  BucketTable* t = bucket_table_create(sizeof(Data), 1, BUCKET_KEY_INT, nullptr, 0, 0);
  for (int32_t k = 1; k <= 3; k++) int_entry(t, k, BUCKET_FIND_OR_ADD)->value = k * 10;
  void* rest = int_entry(t, 2, BUCKET_REMOVE);
  EXPECT_EQ(rest, t->buckets[0].entries);
  EXPECT_NE(rest, nullptr);
  EXPECT_EQ(t->buckets[0].count, 2);
  EXPECT_EQ(int_entry(t, 2, BUCKET_FIND), nullptr);
  EXPECT_EQ(int_entry(t, 1, BUCKET_FIND)->value, 10);
  EXPECT_EQ(int_entry(t, 3, BUCKET_FIND)->value, 30);
  bucket_table_free(t);
}

TEST(Bucket, IntegerKeysInOneBucketStayDistinct) {
  // 44 and 300 hash to 156 and 132: both land in bucket 4 of 8.
  BucketTable* t = bucket_table_create(sizeof(Data), 8, BUCKET_KEY_INT, nullptr, 0, 0);
  ASSERT_EQ(bucket_of_int(t, 44), bucket_of_int(t, 300));
  int_entry(t, 44, BUCKET_FIND_OR_ADD)->value = 44;
  int_entry(t, 300, BUCKET_FIND_OR_ADD)->value = 300;
  EXPECT_EQ(t->buckets[bucket_of_int(t, 44)].count, 2);
  EXPECT_EQ(int_entry(t, 44, BUCKET_FIND)->value, 44);
  EXPECT_EQ(int_entry(t, 300, BUCKET_FIND)->value, 300);
  bucket_table_free(t);
}

TEST(Bucket, FloatAndByteKeys) {
  BucketTable* ft = bucket_table_create(sizeof(Data), 16, BUCKET_KEY_FLOAT, nullptr, 0, 0);
  const float a = 1.5f;
  const float b = 2.5f;
  static_cast<Data*>(bucket_table_lookup(ft, &a, BUCKET_KEY_FLOAT, BUCKET_FIND_OR_ADD))->value = 1;
  EXPECT_EQ(bucket_table_lookup(ft, &b, BUCKET_KEY_FLOAT, BUCKET_FIND), nullptr);
  EXPECT_EQ(static_cast<Data*>(bucket_table_lookup(ft, &a, BUCKET_KEY_FLOAT, BUCKET_FIND))->value,
            1);
  bucket_table_free(ft);

  BucketTable* bt = bucket_table_create(sizeof(Data), 16, BUCKET_KEY_BYTES, nullptr, 3, 1);
  const unsigned char k1[] = {1, 2, 3};
  const unsigned char k2[] = {1, 2, 4};
  auto* e = static_cast<unsigned char*>(bucket_table_lookup(bt, k1, BUCKET_KEY_BYTES, BUCKET_FIND_OR_ADD));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(memcmp(e, k1, 3), 0);
  EXPECT_EQ(bucket_table_lookup(bt, k2, BUCKET_KEY_BYTES, BUCKET_FIND), nullptr);
  EXPECT_EQ(bucket_table_lookup(bt, k1, BUCKET_KEY_BYTES, BUCKET_FIND), e);
  bucket_table_free(bt);
}

TEST(Bucket, IterationGoesBucketByBucketInInsertionOrder) {
  BucketTable* t = bucket_table_create(sizeof(Data), 8, BUCKET_KEY_INT, nullptr, 0, 0);
  // Two keys of bucket 3 and two of bucket 7.
  std::vector<int32_t> in3, in7;
  for (int32_t k = 0; in3.size() < 2 || in7.size() < 2; k++) {
    const int32_t b = bucket_of_int(t, k);
    if (b == 3 && in3.size() < 2) in3.push_back(k);
    if (b == 7 && in7.size() < 2) in7.push_back(k);
  }
  for (int32_t k : {in7[0], in3[0], in7[1], in3[1]}) int_entry(t, k, BUCKET_FIND_OR_ADD)->value = k;
  bucket_table_rewind(t);
  std::vector<int32_t> order;
  while (void* e = bucket_table_next(t)) order.push_back(static_cast<Data*>(e)->value);
  EXPECT_EQ(order, (std::vector<int32_t>{in3[0], in3[1], in7[0], in7[1]}));
  EXPECT_EQ(bucket_table_next(t), nullptr);
  // A rewind starts again.
  bucket_table_rewind(t);
  EXPECT_EQ(static_cast<Data*>(bucket_table_next(t))->value, in3[0]);
  bucket_table_free(t);
}

TEST(Bucket, IterationOfAnEmptyTableEndsAtOnce) {
  BucketTable* t = bucket_table_create(sizeof(Data), 4, BUCKET_KEY_INT, nullptr, 0, 1);
  EXPECT_EQ(bucket_table_next(t), nullptr);
  int32_t key = 12;
  void* e = bucket_table_lookup(t, &key, BUCKET_KEY_INT, BUCKET_FIND_OR_ADD);
  bucket_table_rewind(t);
  EXPECT_EQ(bucket_table_next(t), e);  // key-first: the entry's start
  EXPECT_EQ(bucket_table_next(t), nullptr);
  bucket_table_free(t);
}

// String keys must fit the 512-byte working buffer and the key size, with
// their terminator; longer ones are refused and nothing is added.
TEST(Bucket, StringKeysTooLongAreRefused) {
  struct Case {
    const char* label;
    int32_t kind;
    int32_t key_length;
    int32_t text_length;
    bool accepted;
  } cases[] = {
      {"narrow fits the key size", BUCKET_KEY_STRING, 8, 7, true},
      {"narrow one over the key size", BUCKET_KEY_STRING, 8, 8, false},
      {"narrow 511 in the buffer", BUCKET_KEY_STRING, 1000, 511, true},
      {"narrow 512 over the buffer", BUCKET_KEY_STRING, 1000, 512, false},
      {"narrow far over the buffer", BUCKET_KEY_STRING, 1000, 999, false},
      {"wide fits the key size", BUCKET_KEY_WSTRING, 8, 7, true},
      {"wide one over the key size", BUCKET_KEY_WSTRING, 8, 8, false},
      {"wide 255 in the buffer", BUCKET_KEY_WSTRING, 1000, 255, true},
      {"wide 256 over the buffer", BUCKET_KEY_WSTRING, 1000, 256, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BucketTable* t = bucket_table_create(sizeof(Data), 16, c.kind, nullptr, c.key_length, 0);
    const std::string narrow(c.text_length, 'k');
    const std::u16string wide(c.text_length, u'k');
    const void* key = c.kind == BUCKET_KEY_STRING ? static_cast<const void*>(narrow.c_str())
                                                  : static_cast<const void*>(wide.c_str());
    for (int32_t op : {BUCKET_FIND_OR_ADD, BUCKET_ADD}) {
      void* e = bucket_table_lookup(t, key, c.kind, op);
      EXPECT_EQ(e != nullptr, c.accepted) << "operation " << op;
    }
    EXPECT_EQ(bucket_table_lookup(t, key, c.kind, BUCKET_FIND) != nullptr, c.accepted);
    EXPECT_EQ(total_entries(t), c.accepted ? 2 : 0);
    bucket_table_free(t);
  }
}

TEST(Bucket, NullTableOrKeyAndBadRequests) {
  int32_t key = 1;
  EXPECT_EQ(bucket_table_lookup(nullptr, &key, BUCKET_KEY_INT, BUCKET_FIND_OR_ADD), nullptr);
  BucketTable* t = bucket_table_create(sizeof(Data), 4, BUCKET_KEY_INT, nullptr, 0, 0);
  EXPECT_EQ(bucket_table_lookup(t, nullptr, BUCKET_KEY_INT, BUCKET_FIND_OR_ADD), nullptr);
  // An unknown operation adds nothing.
  EXPECT_EQ(bucket_table_lookup(t, &key, BUCKET_KEY_INT, 9), nullptr);
  // A narrow-key table holds no 4-byte scalar keys.
  BucketTable* s = bucket_table_create(sizeof(Data), 4, BUCKET_KEY_STRING, nullptr, 2, 0);
  EXPECT_EQ(bucket_table_lookup(s, &key, BUCKET_KEY_INT, BUCKET_FIND_OR_ADD), nullptr);
  EXPECT_EQ(total_entries(t) + total_entries(s), 0);
  bucket_table_free(s);
  bucket_table_free(t);
  EXPECT_EQ(bucket_table_create(sizeof(Data), 0, BUCKET_KEY_INT, nullptr, 0, 0), nullptr);
  EXPECT_EQ(bucket_table_create(sizeof(Data), 4, 7, nullptr, 0, 0), nullptr);
  bucket_table_free(nullptr);
  EXPECT_EQ(bucket_table_next(nullptr), nullptr);
}

TEST(Bucket, FreeReleasesEverything) {
  int32_t blocks_before = 0;
  getmem_counters(&blocks_before, nullptr, nullptr, nullptr);
  BucketTable* t = bucket_table_create(sizeof(Data), 8, BUCKET_KEY_INT, nullptr, 0, 0);
  for (int32_t k = 0; k < 50; k++) int_entry(t, k, BUCKET_FIND_OR_ADD);
  bucket_table_free(t);
  int32_t blocks_after = 0;
  getmem_counters(&blocks_after, nullptr, nullptr, nullptr);
  EXPECT_EQ(blocks_after, blocks_before);
}

// A bucket whose entry array cannot grow any more refuses the entry and
// keeps counting only the entries it holds, so later scans stay inside it.
TEST(Bucket, RefusedGrowthLeavesTheCountAlone) {
  constexpr int32_t data_size = 60000;
  BucketTable* t = bucket_table_create(data_size, 1, BUCKET_KEY_INT, nullptr, 0, 0);
  const int32_t fits = XAR_MAX_BYTES / t->entry_size;
  for (int32_t k = 0; k < fits; k++) ASSERT_NE(int_entry(t, k, BUCKET_FIND_OR_ADD), nullptr) << k;
  testing::internal::CaptureStdout();
  EXPECT_EQ(int_entry(t, fits, BUCKET_FIND_OR_ADD), nullptr);
  EXPECT_EQ(int_entry(t, fits, BUCKET_ADD), nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(t->buckets[0].count, fits);
  EXPECT_EQ(XAR_COUNT(&t->buckets[0].entries), fits);
  EXPECT_EQ(int_entry(t, fits, BUCKET_FIND), nullptr);
  EXPECT_NE(int_entry(t, fits - 1, BUCKET_FIND), nullptr);
  // Iteration sees exactly the entries held.
  int32_t seen = 0;
  bucket_table_rewind(t);
  while (bucket_table_next(t) != nullptr) seen++;
  EXPECT_EQ(seen, fits);
  bucket_table_free(t);
}

// A replacement callback that keeps at most four entries per bucket in a
// fixed area and records what it was asked.
struct CallLog {
  int32_t entry_size;
  int32_t operation;
  int32_t index;
};
std::vector<CallLog> g_calls;
char g_area[4][64];

void* fixed_callback(int32_t entry_size, Bucket* bucket, int32_t operation, int32_t index) {
  g_calls.push_back({entry_size, operation, index});
  bucket->entries = g_area;
  if (operation == BUCKET_CB_ADD) {
    memset(g_area[bucket->count], 0, sizeof g_area[0]);
    return g_area[bucket->count++];
  }
  for (int32_t i = index; i + 1 < bucket->count; i++) memcpy(g_area[i], g_area[i + 1], entry_size);
  return g_area;
}

TEST(Bucket, ReplacementCallbackGetsScannedCountAndIndex) {
  g_calls.clear();
  BucketTable* t = bucket_table_create(60, 1, BUCKET_KEY_INT, fixed_callback, 0, 1);
  ASSERT_EQ(t->entry_size, 64);
  for (int32_t k : {5, 6, 7}) int_entry(t, k, BUCKET_FIND_OR_ADD);
  int_entry(t, 8, BUCKET_ADD);
  EXPECT_EQ(bucket_table_lookup(t, g_area[0], BUCKET_KEY_INT, BUCKET_FIND), g_area[0]);
  int_entry(t, 6, BUCKET_REMOVE);
  ASSERT_EQ(g_calls.size(), 5u);
  // Adds after a search hear how many entries were scanned; an add without
  // searching scanned none.
  const int32_t add_index[] = {0, 1, 2, 0};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(g_calls[i].operation, BUCKET_CB_ADD);
    EXPECT_EQ(g_calls[i].index, add_index[i]);
    EXPECT_EQ(g_calls[i].entry_size, 64);
  }
  EXPECT_EQ(g_calls[4].operation, BUCKET_CB_REMOVE);
  EXPECT_EQ(g_calls[4].index, 1);
  // The lookup uncounted the removed entry.
  EXPECT_EQ(t->buckets[0].count, 3);
  t->buckets[0].entries = nullptr;  // the fixed area is not an xarray
  t->buckets[0].count = 0;
  bucket_table_free(t);
}

}  // namespace
