// Tests of the chunked arrays (appends, searches by running index, shrinks,
// deletes and extracts across chunk borders, clones and concatenation) and
// of the n-dimensional array blocks.
#include "foundation/harray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/ptrarray.h"
#include "foundation/xarray.h"

namespace {

using Ints = std::vector<int32_t>;

// A large element gives chunks of a few dozen elements, so that borders are
// cheap to cross; only its first word is looked at.
struct Big {
  int32_t key;
  char pad[40960 - sizeof(int32_t)];
};
constexpr int32_t BIG = sizeof(Big);
constexpr int32_t BIG_CAP = XAR_MAX_BYTES / BIG;
constexpr int32_t INT_CAP = XAR_MAX_BYTES / 4;

int32_t chunks_of(Harray h) { return XAR_COUNT(&h); }
int32_t chunk_count(Harray h, int32_t k) { return XAR_COUNT(&h[k]); }

// Element i's first word, read through harray_elem.
int32_t key_at(Harray h, int32_t i) {
  int32_t key;
  memcpy(&key, harray_elem(h, i, nullptr, nullptr), sizeof key);
  return key;
}

Ints keys(Harray h) {
  Ints out;
  const int32_t n = harray_count(h);
  for (int32_t i = 0; i < n; i++) out.push_back(key_at(h, i));
  return out;
}

Ints iota(int32_t n, int32_t from = 0) {
  Ints v(static_cast<size_t>(n));
  std::iota(v.begin(), v.end(), from);
  return v;
}

// Every chunk but the last is full, and there is at least one.
void expect_chunk_shape(Harray h, int32_t capacity) {
  const int32_t chunks = chunks_of(h);
  ASSERT_GE(chunks, 1);
  for (int32_t k = 0; k + 1 < chunks; k++) EXPECT_EQ(chunk_count(h, k), capacity) << k;
  EXPECT_EQ(harray_count(h), capacity * (chunks - 1) + chunk_count(h, chunks - 1));
}

// A harray of Big elements keyed from..from+n-1.
Harray big_harray(int32_t n, int32_t from = 0) {
  Harray h = harray_new(BIG, 4);
  for (int32_t i = 0; i < n; i++) static_cast<Big*>(harray_add_one(h))->key = from + i;
  return h;
}

Harray int_harray(int32_t n, int32_t reloc = 100) {
  Harray h = harray_new(4, reloc);
  const Ints v = iota(n);
  harray_append(h, n, v.data());
  return h;
}

}  // namespace

TEST(Harray, ChunkCapacityIsTheXarrayMaximum) {
  for (int32_t size : {1, 4, 8, 24, BIG, 65535}) {
    EXPECT_EQ(harray_chunk_capacity(size), XAR_MAX_BYTES / size) << size;
  }
  EXPECT_EQ(harray_chunk_capacity(0), 0);
}

TEST(Harray, NewHasOneEmptyChunk) {
  struct Case {
    int32_t elem_size, reloc, chunk_reloc;
  };
  const Case cases[] = {
      {4, 10, 10},
      {64, 8000, 0x30000 / 64},  // 64 x 8000 bytes exceed 0x30000
      {64, 0x30000 / 64, 0x30000 / 64},
      {65535, 3, 3},  // 196,605 bytes: kept
      {65535, 4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elem_size);
    Harray h = harray_new(c.elem_size, c.reloc);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(harray_count(h), 0);
    int32_t elem_size = 0, reloc = 0, count = 0;
    XAR_PARAMS(&h, &elem_size, &reloc, &count, nullptr);
    EXPECT_EQ(elem_size, XAR_PTR_ELEM_SIZE);
    EXPECT_EQ(reloc, 2);
    EXPECT_EQ(count, 1);
    XAR_PARAMS(&h[0], &elem_size, &reloc, &count, nullptr);
    EXPECT_EQ(elem_size, c.elem_size);
    EXPECT_EQ(reloc, c.chunk_reloc);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(harray_last(h), nullptr);
    harray_free(&h);
    EXPECT_EQ(h, nullptr);
  }
  Harray none = nullptr;
  harray_free(&none);
  harray_free(nullptr);
  EXPECT_EQ(harray_count(nullptr), 0);
}

TEST(Harray, FourByteElementsOpenASecondChunkAfterTheFirstIsFull) {
  Harray h = int_harray(INT_CAP);
  const Harray before = h;
  EXPECT_EQ(chunks_of(h), 1);
  EXPECT_EQ(harray_count(h), INT_CAP);
  EXPECT_EQ(harray_elem(h, INT_CAP, nullptr, nullptr), nullptr);
  EXPECT_EQ(*static_cast<int32_t*>(harray_last(h)), INT_CAP - 1);

  const int32_t next = INT_CAP;
  harray_append(h, 1, &next);
  EXPECT_EQ(h, before);  // the handle is the same for the harray's life
  ASSERT_EQ(chunks_of(h), 2);
  EXPECT_EQ(chunk_count(h, 0), INT_CAP);
  EXPECT_EQ(chunk_count(h, 1), 1);
  int32_t chunk = -7, position = -7;
  EXPECT_EQ(harray_elem(h, INT_CAP, &chunk, &position), h[1]);
  EXPECT_EQ(chunk, 1);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(*static_cast<int32_t*>(harray_elem(h, INT_CAP, nullptr, nullptr)), INT_CAP);
  EXPECT_EQ(harray_elem(h, INT_CAP - 1, &chunk, &position),
            static_cast<int32_t*>(h[0]) + INT_CAP - 1);
  EXPECT_EQ(chunk, 0);
  EXPECT_EQ(position, INT_CAP - 1);
  EXPECT_EQ(harray_last(h), h[1]);
  harray_free(&h);
}

TEST(Harray, AddOneOpensAChunkWhenTheLastIsFull) {
  Harray h = int_harray(INT_CAP - 1);
  *static_cast<int32_t*>(harray_add_one(h)) = -1;
  EXPECT_EQ(chunks_of(h), 1);
  int32_t* first_of_second = static_cast<int32_t*>(harray_add_one(h));
  ASSERT_EQ(chunks_of(h), 2);
  EXPECT_EQ(first_of_second, h[1]);
  EXPECT_EQ(*first_of_second, 0);  // new elements are zero
  EXPECT_EQ(harray_count(h), INT_CAP + 1);
  EXPECT_EQ(key_at(h, INT_CAP - 1), -1);
  harray_free(&h);
}

TEST(Harray, AppendFillsChunkAfterChunk) {
  struct Case {
    int32_t before, n;
  };
  const Case cases[] = {
      {0, 3 * BIG_CAP + 5},
      {BIG_CAP - 2, 2},  // exactly fills chunk 0: no empty chunk behind it
      {BIG_CAP - 2, 3},
      {BIG_CAP, 2 * BIG_CAP},
      {5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " + " << c.n);
    Harray h = big_harray(c.before);
    const Harray before = h;
    std::vector<Big> source(static_cast<size_t>(c.n));
    for (int32_t i = 0; i < c.n; i++) source[i].key = c.before + i;
    harray_append(h, c.n, source.data());
    EXPECT_EQ(h, before);
    EXPECT_EQ(keys(h), iota(c.before + c.n));
    expect_chunk_shape(h, BIG_CAP);
    EXPECT_EQ(chunks_of(h), c.before + c.n == 0 ? 1 : (c.before + c.n - 1) / BIG_CAP + 1);
    // Without a source the new elements are zero.
    harray_append(h, BIG_CAP + 1, nullptr);
    for (int32_t i = c.before + c.n; i < harray_count(h); i++) ASSERT_EQ(key_at(h, i), 0);
    expect_chunk_shape(h, BIG_CAP);
    harray_free(&h);
  }
}

TEST(Harray, ManyChunksKeepTheHandle) {
  // More chunks than a chunk list made with count 1 has room for: the list
  // must not move under the caller's copy of the handle.
  Harray h = harray_new(BIG, 1);
  const Harray before = h;
  for (int32_t i = 0; i < 6 * BIG_CAP; i++) harray_add_one(h);
  EXPECT_EQ(h, before);
  EXPECT_EQ(chunks_of(h), 6);
  expect_chunk_shape(h, BIG_CAP);
  harray_resize(h, 10 * BIG_CAP + 1);
  EXPECT_EQ(h, before);
  EXPECT_EQ(chunks_of(h), 11);
  harray_free(&h);
}

TEST(Harray, ElemOutsideTheCountIsNull) {
  Harray h = big_harray(BIG_CAP + 3);
  for (int32_t index : {-1, BIG_CAP + 3, BIG_CAP + 4, 2 * BIG_CAP, INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE(index);
    int32_t chunk = 7, position = 7;
    EXPECT_EQ(harray_elem(h, index, &chunk, &position), nullptr);
    EXPECT_EQ(chunk, -1);
    EXPECT_EQ(position, -1);
  }
  harray_free(&h);
  Harray empty = harray_new(4, 4);
  EXPECT_EQ(harray_elem(empty, 0, nullptr, nullptr), nullptr);
  harray_free(&empty);
  int32_t chunk = 7;
  EXPECT_EQ(harray_elem(nullptr, 0, &chunk, nullptr), nullptr);
  EXPECT_EQ(chunk, -1);
}

TEST(Harray, ShrinkDropsEmptiedChunksButKeepsChunkZero) {
  const int32_t count = 2 * BIG_CAP + 3;  // three chunks
  struct Case {
    int32_t n, chunks;
  };
  const Case cases[] = {
      {0, 3}, {1, 3}, {3, 2}, {4, 2}, {BIG_CAP + 3, 1}, {BIG_CAP + 4, 1}, {count, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    Harray h = big_harray(count);
    harray_shrink(h, c.n);
    EXPECT_EQ(keys(h), iota(count - c.n));
    EXPECT_EQ(chunks_of(h), c.chunks);
    expect_chunk_shape(h, BIG_CAP);
    ASSERT_NE(h[0], nullptr);
    EXPECT_EQ(h[c.chunks], nullptr);  // dropped from the list
    // The harray goes on growing from there.
    harray_add_one(h);
    EXPECT_EQ(harray_count(h), count - c.n + 1);
    expect_chunk_shape(h, BIG_CAP);
    harray_free(&h);
  }
}

TEST(Harray, ResizeAppendsZerosOrCuts) {
  Harray h = big_harray(5);
  struct Step {
    int32_t n, chunks;
  };
  for (const Step& s : {Step{BIG_CAP * 2 + 1, 3}, Step{BIG_CAP, 1}, Step{0, 1}, Step{7, 1}}) {
    SCOPED_TRACE(s.n);
    harray_resize(h, s.n);
    EXPECT_EQ(harray_count(h), s.n);
    EXPECT_EQ(chunks_of(h), s.chunks);
    expect_chunk_shape(h, BIG_CAP);
  }
  for (int32_t i = 0; i < 7; i++) EXPECT_EQ(key_at(h, i), 0);
  harray_free(&h);
}

TEST(Harray, DeleteMovesLaterElementsAcrossBorders) {
  const int32_t count = 3 * BIG_CAP + 4;
  struct Case {
    int32_t index, n;
  };
  const Case cases[] = {
      {0, 1},
      {3, 5},                        // inside chunk 0
      {BIG_CAP - 2, 4},              // across the first border
      {BIG_CAP, BIG_CAP},            // exactly one chunk's worth
      {5, 2 * BIG_CAP + 1},          // more than a chunk, pieces on both sides
      {BIG_CAP + 7, count - BIG_CAP - 7},  // to the end
      {count - 1, 1},
      {10, count},                   // cut at the end
      {0, count},
      {4, 0},
      {count, 1},  // outside: nothing
      {-1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << ", " << c.n);
    Harray h = big_harray(count);
    Ints model = iota(count);
    if (c.index >= 0 && c.index < count && c.n > 0) {
      model.erase(model.begin() + c.index,
                  model.begin() + std::min<int64_t>(count, int64_t{c.index} + c.n));
    }
    harray_delete(h, c.index, c.n);
    EXPECT_EQ(keys(h), model);
    expect_chunk_shape(h, BIG_CAP);
    harray_free(&h);
  }
}

TEST(Harray, DeleteAcrossTheBorderOfFourByteChunks) {
  Harray h = int_harray(INT_CAP + 10);
  harray_delete(h, INT_CAP - 3, 5);
  EXPECT_EQ(harray_count(h), INT_CAP + 5);
  EXPECT_EQ(chunks_of(h), 2);
  const int32_t expected[] = {INT_CAP - 4, INT_CAP + 2, INT_CAP + 3, INT_CAP + 4, INT_CAP + 5};
  for (int32_t k = 0; k < 5; k++) EXPECT_EQ(key_at(h, INT_CAP - 4 + k), expected[k]);
  EXPECT_EQ(key_at(h, INT_CAP + 4), INT_CAP + 9);
  harray_free(&h);
}

TEST(Harray, ExtractTakesARunFromOneOrTwoChunks) {
  const int32_t count = 2 * BIG_CAP + 5;
  Harray h = big_harray(count);
  struct Case {
    int32_t index, n, reloc;
    bool null;
    int32_t expected_reloc;
  };
  const Case cases[] = {
      {0, 3, 0, false, 3},
      {BIG_CAP - 2, 5, 0, false, 5},   // two from chunk 0, three from chunk 1
      {BIG_CAP, BIG_CAP, 7, false, 7}, // all of chunk 1
      {1, BIG_CAP, 0, false, BIG_CAP}, // a whole capacity across a border
      {3, 0, 4, false, 4},             // empty array with the reloc count
      {0, 0, 0, true, 0},
      {0, BIG_CAP + 1, 0, true, 0},    // more than a chunk
      {-1, 1, 0, true, 0},
      {count, 1, 0, true, 0},
      {count - 2, 5, 0, true, 0},      // past the last element
      {count - 2, 2, 0, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << ", " << c.n << ", " << c.reloc);
    Big* x = static_cast<Big*>(harray_extract(h, c.index, c.n, c.reloc));
    if (c.null) {
      EXPECT_EQ(x, nullptr);
      continue;
    }
    ASSERT_NE(x, nullptr);
    int32_t elem_size = 0, reloc = 0, n = 0;
    XAR_PARAMS(&x, &elem_size, &reloc, &n, nullptr);
    EXPECT_EQ(elem_size, BIG);
    EXPECT_EQ(reloc, c.expected_reloc);
    ASSERT_EQ(n, c.n);
    for (int32_t i = 0; i < n; i++) EXPECT_EQ(x[i].key, c.index + i);
    XAR_FREE(&x);
  }
  EXPECT_EQ(keys(h), iota(count));  // the harray is unchanged
  harray_free(&h);
  Harray empty = harray_new(4, 4);
  EXPECT_EQ(harray_extract(empty, 0, 1, 0), nullptr);
  harray_free(&empty);
}

TEST(Harray, CloneCopiesEveryChunk) {
  Harray h = big_harray(2 * BIG_CAP + 1);
  Harray copy = nullptr;
  harray_clone(h, &copy);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(chunks_of(copy), 3);
  for (int32_t k = 0; k < 3; k++) EXPECT_NE(copy[k], h[k]);
  EXPECT_EQ(keys(copy), keys(h));
  static_cast<Big*>(copy[0])->key = -5;
  EXPECT_EQ(key_at(h, 0), 0);
  // The clone grows like any harray.
  const Harray before = copy;
  harray_resize(copy, 8 * BIG_CAP);
  EXPECT_EQ(copy, before);
  expect_chunk_shape(copy, BIG_CAP);
  harray_free(&copy);
  harray_free(&h);

  Harray empty = harray_new(4, 4);
  copy = empty;
  harray_clone(empty, &copy);
  EXPECT_EQ(copy, nullptr);
  copy = empty;
  harray_clone(nullptr, &copy);
  EXPECT_EQ(copy, nullptr);
  harray_free(&empty);
}

TEST(Harray, ConcatAppendsOrClones) {
  Harray source = big_harray(BIG_CAP + 2, 100);
  Harray destination = nullptr;
  harray_concat(&destination, source);
  ASSERT_NE(destination, nullptr);
  EXPECT_NE(destination, source);
  EXPECT_EQ(keys(destination), iota(BIG_CAP + 2, 100));

  Harray front = big_harray(BIG_CAP - 1);
  harray_concat(&front, source);
  Ints expected = iota(BIG_CAP - 1);
  const Ints tail = iota(BIG_CAP + 2, 100);
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(keys(front), expected);
  expect_chunk_shape(front, BIG_CAP);

  // With itself: the elements are read before its chunks grow.
  harray_concat(&source, source);
  Ints twice = tail;
  twice.insert(twice.end(), tail.begin(), tail.end());
  EXPECT_EQ(keys(source), twice);
  expect_chunk_shape(source, BIG_CAP);

  harray_concat(&front, nullptr);
  EXPECT_EQ(harray_count(front), static_cast<int32_t>(expected.size()));
  harray_free(&front);
  harray_free(&destination);
  harray_free(&source);
}

// ---- n-dimensional arrays ----

namespace {

// Bytes of the pointer area for a number of pointers.
int32_t pointer_area(int32_t pointers) {
  const int32_t bytes = round8(pointers * static_cast<int32_t>(sizeof(void*)));
  return bytes < ND_ARRAY_MIN_POINTER_AREA ? ND_ARRAY_MIN_POINTER_AREA : bytes;
}

int32_t block_size(void* block) {
  EXPECT_EQ(check_mem_block(block, nullptr), 0);
  int32_t size = -1;
  mem_block_info(block, nullptr, nullptr, &size, nullptr, nullptr, nullptr);
  return size;
}

}  // namespace

TEST(NdArray, TwoDimensionsRowsFollowThePointers) {
  char* block = static_cast<char*>(array2d_new_own(3, 4, 8));
  ASSERT_NE(block, nullptr);
  const int32_t area = pointer_area(3);
  EXPECT_EQ(block_size(block), area + 3 * 4 * 8);
  char** rows = reinterpret_cast<char**>(block);
  for (int32_t i = 0; i < 3; i++) EXPECT_EQ(rows[i], block + area + i * 32) << i;
  // Indexed once per dimension.
  double** m = reinterpret_cast<double**>(block);
  for (int32_t i = 0; i < 3; i++) {
    for (int32_t j = 0; j < 4; j++) m[i][j] = i * 10 + j;
  }
  const double* data = reinterpret_cast<double*>(block + area);
  EXPECT_EQ(data[0], 0);
  EXPECT_EQ(data[5], 11);
  EXPECT_EQ(data[11], 23);
  rlsmem(block);
}

TEST(NdArray, LevelsOfPointersForThreeAndFourDimensions) {
  struct Case {
    std::vector<int32_t> dims;
    int32_t elem_size;
  };
  const Case cases[] = {
      {{2, 3, 4}, 4},
      {{3, 1, 5}, 2},
      {{2, 3, 2, 5}, 8},
      {{1, 1, 1, 1, 3}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.dims));
    const int32_t n = static_cast<int32_t>(c.dims.size());
    int32_t pointers = 0, level = 1;
    for (int32_t k = 0; k + 1 < n; k++) pointers += (level *= c.dims[k]);
    const int32_t elements = level * c.dims[n - 1];
    void* block = nd_array_new_own(c.dims.data(), n, c.elem_size);
    ASSERT_NE(block, nullptr);
    const int32_t area = pointer_area(pointers);
    EXPECT_EQ(block_size(block), area + elements * c.elem_size);
    char* data = static_cast<char*>(block) + area;
    // Walk every index tuple through the pointer levels.
    std::vector<int32_t> index(static_cast<size_t>(n), 0);
    for (int32_t flat = 0; flat < elements; flat++) {
      void* p = block;
      for (int32_t k = 0; k + 1 < n; k++) p = static_cast<void**>(p)[index[k]];
      ASSERT_EQ(static_cast<char*>(p) + index[n - 1] * c.elem_size, data + flat * c.elem_size)
          << flat;
      for (int32_t k = n - 1; k >= 0 && ++index[k] == c.dims[k]; k--) index[k] = 0;
    }
    rlsmem(block);
  }
  // The three-dimensional form, used as a C array would be.
  int32_t*** a = static_cast<int32_t***>(array3d_new_own(2, 3, 4, 4));
  for (int32_t i = 0; i < 2; i++) {
    for (int32_t j = 0; j < 3; j++) {
      for (int32_t k = 0; k < 4; k++) a[i][j][k] = i * 100 + j * 10 + k;
    }
  }
  const int32_t* data = reinterpret_cast<int32_t*>(reinterpret_cast<char*>(a) + pointer_area(8));
  EXPECT_EQ(data[0], 0);
  EXPECT_EQ(data[4 * 3 + 4 + 2], 112);
  EXPECT_EQ(data[23], 123);
  rlsmem(a);
}

TEST(NdArray, CallerDataAreaHoldsTheElements) {
  double data[3][5] = {};
  double** m = static_cast<double**>(array2d_new(3, 5, 8, data));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(block_size(m), pointer_area(3));
  for (int32_t i = 0; i < 3; i++) EXPECT_EQ(m[i], data[i]);
  m[2][4] = 7.5;
  EXPECT_EQ(data[2][4], 7.5);
  rlsmem(m);

  int16_t cube[2][2][3] = {};
  int16_t*** c = static_cast<int16_t***>(array3d_new(2, 2, 3, 2, cube));
  EXPECT_EQ(block_size(c), pointer_area(2 + 4));
  c[1][0][2] = 9;
  EXPECT_EQ(cube[1][0][2], 9);
  rlsmem(c);
}

TEST(NdArray, OneDimensionIsTheDataItself) {
  const int32_t dims[] = {5};
  int32_t* v = static_cast<int32_t*>(nd_array_new_own(dims, 1, 4));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(block_size(v), 5 * 4 + 8);
  for (int32_t i = 0; i < 5; i++) EXPECT_EQ(v[i], 0);
  v[4] = 3;
  rlsmem(v);
}

TEST(NdArray, EmptyDimensionsGiveOnlyThePointerArea) {
  void* b = array2d_new_own(0, 4, 8);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(block_size(b), ND_ARRAY_MIN_POINTER_AREA);
  rlsmem(b);
  void** rows = static_cast<void**>(array2d_new_own(2, 0, 8));
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(block_size(rows), pointer_area(2));
  rlsmem(rows);
  void* no_size = array2d_new_own(2, 3, 0);
  ASSERT_NE(no_size, nullptr);
  rlsmem(no_size);
}

TEST(NdArray, BadRequestsGiveNull) {
  const int32_t good[] = {2, 3};
  const int32_t negative[] = {2, -3};
  const int32_t huge[] = {65536, 65536, 2};  // pointers beyond a getmem size
  struct Case {
    const int32_t* dims;
    int32_t n, elem_size;
  };
  const Case cases[] = {
      {good, 0, 4}, {good, -1, 4}, {negative, 2, 4}, {good, 2, -1}, {huge, 3, 1},
      {good, 2, INT32_MAX},  // data beyond a getmem size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " dims, size " << c.elem_size);
    EXPECT_EQ(nd_array_new_own(c.dims, c.n, c.elem_size), nullptr);
  }
  EXPECT_EQ(array2d_new_own(-1, 2, 4), nullptr);
  EXPECT_EQ(array3d_new(2, 2, -2, 4, nullptr), nullptr);
}
