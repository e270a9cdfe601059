// The layer's XDR routines and the message-module records against wire
// bytes written by hand, and the refusals of hostile input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/pfa.h"
#include "foundation/getmem.h"
#include "foundation/xarray.h"
#include "ipc/mmxdr.h"
#include "ipc/tests/xdr_support.h"
#include "ipc/xdrext.h"

namespace {

// Adapts xdr_int to the void* element callback the array routines take. It is valid only with an
// element size of sizeof(int), because the cast trusts the caller's stride.
bool_t int_element(XDR* xdrs, void* element) { return xdr_int(xdrs, static_cast<int*>(element)); }

// Gives the text as a getmem block with room for one more unit than the text, so "abc" takes 8
// bytes. The block must come from getmem because tests hand it to an XDR free pass, which releases
// it.
ZelWchar* wide_copy(const std::u16string& text) {
  auto* out = static_cast<ZelWchar*>(getmem(static_cast<int32_t>(2 * (text.size() + 1))));
  memcpy(out, text.data(), 2 * text.size());
  return out;
}

// Maps null to a visible marker, so a comparison can tell a null string from an empty one and a
// failed decode is reported without reading through a null pointer.
std::u16string wide_of(const ZelWchar* text) { return text == nullptr ? u"<null>" : std::u16string(text); }

// Starts from a zeroed address, so reserved and the host bytes past the first four are 0. The
// tests that compare whole records with memcmp rely on this.
PeerChannelAddress inet(int32_t program, int32_t version, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  PeerChannelAddress address = {};
  address.kind = CHANNEL_INTERNET;
  address.program = program;
  address.version = version;
  const uint8_t host[] = {a, b, c, d};
  memcpy(address.host, host, 4);
  return address;
}

// The wire form of what inet() builds: reserved (0), kind (1), program, version, then one full
// word for each host byte, with four zero words at the end. That is twelve words, or 48 bytes.
Bytes inet_bytes(int32_t program, int32_t version, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return words({0, 1, static_cast<uint32_t>(program), static_cast<uint32_t>(version), a, b, c, d, 0, 0, 0, 0});
}

}  // namespace

// The wire form is the length with its terminator, written twice, then one word per character,
// terminator included: "ab" gives 3, 3, 'a', 'b', 0. A null string is a single 0, so it stays
// distinct from the empty string, which is 1, 1, 0.
TEST(XdrCstring, EncodesAndDecodesByTheTable) {
  struct Case {
    const char* text;  // nullptr: the null string
    Bytes wire;
  };
  const Case cases[] = {
      {nullptr, words({0})},
      {"", words({1, 1, 0})},
      {"ab", words({3, 3, 'a', 'b', 0})},
  };
  for (const Case& c : cases) {
    // The routine takes a char** for encoding and decoding alike, so the const has to be cast
    // away. Encoding a literal is fine as long as the routine only reads it.
    char* text = c.text != nullptr ? const_cast<char*>(c.text) : nullptr;
    bool ok = false;
    EXPECT_EQ(encode_with([&](XDR* x) { return xdr_cstring(x, &text); }, &ok), c.wire);
    EXPECT_TRUE(ok);
    char* back = nullptr;
    ASSERT_TRUE(decode_with(c.wire, [&](XDR* x) { return xdr_cstring(x, &back); }));
    if (c.text == nullptr) {
      EXPECT_EQ(back, nullptr);
    } else {
      ASSERT_NE(back, nullptr);
      EXPECT_STREQ(back, c.text);
    }
    // The free pass also has to succeed on a null pointer, which is what the first case leaves in
    // back. It resets the pointer, so a second free would find nothing to release.
    EXPECT_TRUE(free_with([&](XDR* x) { return xdr_cstring(x, &back); }));
    EXPECT_EQ(back, nullptr);
  }
}

TEST(XdrCstring, RefusesBadCountsAndUnterminatedText) {
  const Bytes refused[] = {
      words({100001, 100001}),          // over the limit
      words({3, 2, 'a', 0}),            // the two counts disagree
      words({2, 2, 'a', 'b'}),          // no terminator
      words({3, 3, 0, 'a', 0}),         // a terminator inside
      words({5, 5, 'a'}),               // cut short
  };
  for (const Bytes& wire : refused) {
    char* back = nullptr;
    EXPECT_FALSE(decode_with(wire, [&](XDR* x) { return xdr_cstring(x, &back); }));
    // Several of these inputs fail only after a plausible count has been read. A null pointer here
    // shows that a failed decode leaves the caller nothing to free.
    EXPECT_EQ(back, nullptr);
  }
}

// Two counts come first: n, the characters with the terminator, and m, the bytes of the multibyte
// text with its terminator. The text follows as one opaque run, unlike xdr_cstring with its word
// per character. Null is two zero counts, while the empty string is 1, 1 and a zero byte.
TEST(XdrWstring, EncodesAsOneMultibyteText) {
  struct Case {
    std::u16string text;
    // Needed because a u16string cannot express a null pointer; text is ignored when this is set.
    bool null;
    Bytes wire;
  };
  const Case cases[] = {
      {u"", true, words({0, 0})},
      {u"", false, words({1, 1}) + opaque(std::string(1, '\0'))},
      {u"abc", false, words({4, 4}) + opaque(std::string("abc\0", 4))},
  };
  for (const Case& c : cases) {
    ZelWchar* text = c.null ? nullptr : wide_copy(c.text);
    bool ok = false;
    EXPECT_EQ(encode_with([&](XDR* x) { return xdr_wstring(x, &text); }, &ok), c.wire);
    EXPECT_TRUE(ok);
    ZelWchar* back = nullptr;
    ASSERT_TRUE(decode_with(c.wire, [&](XDR* x) { return xdr_wstring(x, &back); }));
    EXPECT_EQ(wide_of(back), c.null ? u"<null>" : c.text);
    free_with([&](XDR* x) { return xdr_wstring(x, &back); });
    free_with([&](XDR* x) { return xdr_wstring(x, &text); });
  }
}

// The counts are tied together: m may be at most 4n, and both are zero or neither is. With n = 1
// and m = 9 the bound is 4, so the input is refused. With n = 2 and m = 4 the bound of 8 holds,
// but "abc" needs four units with its terminator, so the refusal has to come from the converted
// length.
TEST(XdrWstring, RefusesUntiedCountsAndOverlongText) {
  const std::string big(300, 'x');
  struct Case {
    const char* what;
    Bytes wire;
    bool caller_cell;  // decode into a caller's 256-character buffer
  };
  const Case cases[] = {
      {"m above 4n", words({1, 9}) + opaque(std::string("abcdefgh\0", 9)), false},
      {"no terminator", words({4, 3}) + opaque("abc"), false},
      {"text longer than n", words({2, 4}) + opaque(std::string("abc\0", 4)), false},
      {"n without text", words({3, 0}), false},
      {"text without n", words({0, 4}) + opaque(std::string("abc\0", 4)), false},
      {"n over the limit", words({100001, 2}) + opaque(std::string("a\0", 2)), false},
      {"n over a caller's cell", words({301, 301}) + opaque(big + '\0'), true},
  };
  for (const Case& c : cases) {
    ZelWchar cell[XDR_WSTRING_CELL_UNITS] = {'k', 0};
    // The incoming pointer selects the mode: null asks the routine to allocate, anything else is a
    // buffer it fills in place. A count of 301 is within the general limit and fails only because
    // the cell holds 256 units.
    ZelWchar* back = c.caller_cell ? cell : nullptr;
    EXPECT_FALSE(decode_with(c.wire, [&](XDR* x) { return xdr_wstring(x, &back); })) << c.what;
    // A caller's cell is still owned by the caller after a refusal, so only the allocating mode is
    // expected to leave null.
    if (!c.caller_cell) {
      EXPECT_EQ(back, nullptr) << c.what;
    }
  }
  // A caller's cell takes what fits it.
  ZelWchar cell[XDR_WSTRING_CELL_UNITS] = {};
  ZelWchar* into = cell;
  ASSERT_TRUE(decode_with(words({3, 3}) + opaque(std::string("hi\0", 3)),
                          [&](XDR* x) { return xdr_wstring(x, &into); }));
  EXPECT_EQ(std::u16string(cell), u"hi");
}

// The total count with its terminator comes first, then for each chunk a byte count and the text
// with its own terminator. The 160 characters give 161, then two chunks of 80 characters and 81
// bytes each. The length is an exact multiple of 80, so this also shows that no empty chunk
// follows the last full one.
TEST(XdrWstringChunked, TravelsInChunksOf80) {
  std::u16string text;
  // 80 is not a multiple of 26, so the second chunk starts at 'c' rather than 'a'. Repeated or
  // swapped chunks would therefore change the result.
  for (int i = 0; i < 160; ++i) text += static_cast<char16_t>('a' + i % 26);
  ZelWchar* wide = wide_copy(text);
  bool ok = false;
  const Bytes wire = encode_with([&](XDR* x) { return xdr_wstring_chunked(x, &wide); }, &ok);
  ASSERT_TRUE(ok);
  std::string first;
  std::string second;
  for (int i = 0; i < 80; ++i) first += static_cast<char>('a' + i % 26);
  for (int i = 80; i < 160; ++i) second += static_cast<char>('a' + i % 26);
  EXPECT_EQ(wire, words({161, 81}) + opaque(first + '\0') + words({81}) + opaque(second + '\0'));
  ZelWchar* back = nullptr;
  ASSERT_TRUE(decode_with(wire, [&](XDR* x) { return xdr_wstring_chunked(x, &back); }));
  EXPECT_EQ(wide_of(back), text);
  free_with([&](XDR* x) { return xdr_wstring_chunked(x, &back); });
  EXPECT_EQ(back, nullptr);

  // The empty string: n = 1 and no chunk; null: n = 0.
  ZelWchar* empty = wide_copy(u"");
  EXPECT_EQ(encode_with([&](XDR* x) { return xdr_wstring_chunked(x, &empty); }, &ok), words({1}));
  ZelWchar* none = nullptr;
  EXPECT_EQ(encode_with([&](XDR* x) { return xdr_wstring_chunked(x, &none); }, &ok), words({0}));
  free_with([&](XDR* x) { return xdr_wstring_chunked(x, &wide); });
  free_with([&](XDR* x) { return xdr_wstring_chunked(x, &empty); });
}

// Each chunk is checked by itself and against the space left in the string. With n = 3 there is
// room for two characters, so a well-formed chunk holding "abcd" is refused. With m = 83 the chunk
// carries 81 characters, one more than a chunk may hold, although n = 81 is acceptable.
TEST(XdrWstringChunked, RefusesHostileChunks) {
  const std::string eighty_one(81, 'z');
  const Bytes refused[] = {
      words({static_cast<uint32_t>(-5)}),                                   // negative n
      words({100001}),                                                      // over the limit
      words({81, 83}) + opaque(eighty_one + std::string("\0\0", 2)),        // a chunk of 81 characters
      words({5, 4}) + opaque("abcd"),                                       // no terminator
      words({3, 5}) + opaque(std::string("abcd\0", 5)),                     // passes the string
      words({2, static_cast<uint32_t>(-1)}),                                // negative m
      words({2, 400}),                                                      // m over a chunk's bytes
  };
  for (const Bytes& wire : refused) {
    ZelWchar* back = nullptr;
    EXPECT_FALSE(decode_with(wire, [&](XDR* x) { return xdr_wstring_chunked(x, &back); }));
    // The total is read before any chunk, so a bad chunk can arrive when the string already has
    // storage. The pointer must still end up null.
    EXPECT_EQ(back, nullptr);
  }
}

// The order is a setting that persists between calls and applies to encoding and decoding alike.
// With 1 the high half goes first, so 1.0 is 0x3FF00000, 0; with 0 the halves are swapped.
TEST(XdrDoubleOrdered, HalfOrderIsSwitchable) {
  double value = 1.0;  // 0x3FF00000 00000000
  bool ok = false;
  EXPECT_EQ(encode_with([&](XDR* x) { return xdr_double_ordered(x, &value); }, &ok),
            words({0x3FF00000, 0}));
  // The setter returns the previous value, so this also checks that the high half first is the
  // order in force when the test starts.
  EXPECT_EQ(xdr_set_double_order(0), 1);
  EXPECT_EQ(encode_with([&](XDR* x) { return xdr_double_ordered(x, &value); }, &ok),
            words({0, 0x3FF00000}));
  double back = 0;
  EXPECT_TRUE(decode_with(words({0, 0x3FF00000}), [&](XDR* x) { return xdr_double_ordered(x, &back); }));
  EXPECT_EQ(back, 1.0);
  // Puts the order back for the tests that run after this one. The checks above are EXPECT rather
  // than ASSERT, so a failure among them does not return early and skip this line.
  EXPECT_EQ(xdr_set_double_order(1), 0);
  EXPECT_EQ(xdr_get_double_order(), 1);
}

// The wire holds one count and then the elements, with no byte size. Encoding reads from a stack
// array, while the decode starts with a null pointer and gets an allocated array that the free
// pass must release.
TEST(XdrArrayKvx, CountThenElements) {
  int values[] = {1, 2, 3};
  void* array = values;
  u_int count = 3;
  bool ok = false;
  EXPECT_EQ(encode_with([&](XDR* x) { return xdr_array_kvx_u(x, &array, &count, sizeof(int), int_element); }, &ok),
            words({3, 1, 2, 3}));
  EXPECT_TRUE(ok);
  void* back = nullptr;
  u_int back_count = 0;
  ASSERT_TRUE(decode_with(words({3, 1, 2, 3}),
                          [&](XDR* x) { return xdr_array_kvx_u(x, &back, &back_count, sizeof(int), int_element); }));
  ASSERT_EQ(back_count, 3u);
  EXPECT_EQ(static_cast<int*>(back)[2], 3);
  free_with([&](XDR* x) { return xdr_array_kvx_u(x, &back, &back_count, sizeof(int), int_element); });
  EXPECT_EQ(back, nullptr);
}

TEST(XdrArrayKvx, RefusesOversizedCountsAndNullArrays) {
  // count x size over the limit, and a count that overflows 32 bits.
  for (uint32_t count : {static_cast<uint32_t>(XDR_KVX_MAX_BYTES / 4 + 1), 0xFFFFFFFFu}) {
    void* back = nullptr;
    u_int n = 0;
    EXPECT_FALSE(decode_with(words({count}), [&](XDR* x) { return xdr_array_kvx_u(x, &back, &n, 4, int_element); }));
    EXPECT_EQ(back, nullptr);
  }
  // A caller's array holding two elements takes no third.
  int two[2] = {};
  void* into = two;
  // With a non-null array the incoming count is its capacity, not an output alone. The wire count
  // of 3 is compared with this 2, so it must be set before decoding.
  u_int capacity = 2;
  EXPECT_FALSE(decode_with(words({3, 1, 2, 3}),
                           [&](XDR* x) { return xdr_array_kvx_u(x, &into, &capacity, sizeof(int), int_element); }));
  // A null array is never encoded with elements.
  void* none = nullptr;
  u_int count = 2;
  // Starts as true so that the false seen afterwards must have been stored by the encode.
  bool ok = true;
  encode_with([&](XDR* x) { return xdr_array_kvx_u(x, &none, &count, sizeof(int), int_element); }, &ok);
  EXPECT_FALSE(ok);
  // A cut array frees what it allocated.
  void* back = nullptr;
  u_int n = 0;
  // The count promises three elements but only one follows, so decoding fails at the second, after
  // the array has been allocated.
  EXPECT_FALSE(decode_with(words({3, 1}), [&](XDR* x) { return xdr_array_kvx_u(x, &back, &n, 4, int_element); }));
  EXPECT_EQ(back, nullptr);
}

// Every character takes a word, so the text fields give (32 + 32 + 256 + 32 + 4) * 4 = 1424 bytes,
// and the type and version add 8 for 1432. Slashes become blanks only if the path has no blank of
// its own, and a decoded path gets slashes back only if it contains none. "a b" therefore does not
// survive the round trip and returns as "a/b".
TEST(XdrZelFile, TravelsAs1432BytesWithBlanksForSlashes) {
  struct Case {
    const char* path;
    const char* wire_path;
    const char* back;
  };
  const Case cases[] = {
      {"a/b/c", "a b c", "a/b/c"},
      {"a b/c", "a b/c", "a b/c"},  // a path with blanks travels unchanged
      {"a b", "a b", "a/b"},        // one component with a blank comes back with '/'
      {"", "", ""},
  };
  for (const Case& c : cases) {
    ZelFile* rec = nullptr;
    ASSERT_EQ(pfa_alloc_zel_file(&rec), 0);
    strcpy(rec->host, "h");
    strcpy(rec->name, "part");
    strcpy(rec->extension, "prt");
    strcpy(rec->path, c.path);
    rec->obj_type = -5;
    rec->version = 3;
    bool ok = false;
    const Bytes wire = encode_with([&](XDR* x) { return xdr_zel_file(x, &rec); }, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(wire.size(), 1432u);
    // Full-width zeroed buffers, because the whole field travels and not just the text up to its
    // terminator. The bytes after the terminator are thus expected to be 0.
    char host[32] = "h";
    char device[32] = "";
    char path[256] = {};
    strcpy(path, c.wire_path);
    char name[32] = "part";
    char ext[4] = "prt";
    EXPECT_EQ(wire, chars(host, 32) + chars(device, 32) + chars(path, 256) + chars(name, 32) +
                        chars(ext, 4) + words({static_cast<uint32_t>(-5), 3}))
        << c.path;
    EXPECT_STREQ(rec->path, c.path) << "the record itself is not changed";
    ZelFile* back = nullptr;
    ASSERT_TRUE(decode_with(wire, [&](XDR* x) { return xdr_zel_file(x, &back); }));
    EXPECT_STREQ(back->path, c.back);
    EXPECT_STREQ(back->name, "part");
    EXPECT_EQ(back->obj_type, -5);
    EXPECT_EQ(back->version, 3);
    // The decoded record was allocated by the XDR routine and goes back through its free pass; the
    // source record came from pfa_alloc_zel_file and is released by its own counterpart below.
    free_with([&](XDR* x) { return xdr_zel_file(x, &back); });
    EXPECT_EQ(back, nullptr);
    pfa_free_zel_file(&rec);
  }
}

TEST(XdrZelFile, RefusesUnterminatedFieldsAndNullRecords) {
  char full[32];
  // Fills all 32 bytes, leaving no terminator in the host field. The other fields are valid, so
  // this field alone can cause the refusal.
  memset(full, 'x', sizeof full);
  char empty[256] = {};
  const Bytes wire = chars(full, 32) + chars(empty, 32) + chars(empty, 256) + chars(empty, 32) +
                     chars(empty, 4) + words({0, 0});
  ZelFile* back = nullptr;
  EXPECT_FALSE(decode_with(wire, [&](XDR* x) { return xdr_zel_file(x, &back); }));
  EXPECT_EQ(back, nullptr);
  ZelFile* none = nullptr;
  bool ok = true;
  encode_with([&](XDR* x) { return xdr_zel_file(x, &none); }, &ok);
  EXPECT_FALSE(ok);
  // A record with an unterminated field is not sent either.
  ZelFile* rec = nullptr;
  ASSERT_EQ(pfa_alloc_zel_file(&rec), 0);
  memset(rec->name, 'n', sizeof rec->name);
  ok = true;
  encode_with([&](XDR* x) { return xdr_zel_file(x, &rec); }, &ok);
  EXPECT_FALSE(ok);
  pfa_free_zel_file(&rec);
}

TEST(XdrXarray, CountsAndLimits) {
  int* array = nullptr;
  const int values[] = {7, 8};
  // In C++ an assignment yields the variable itself, so taking its address gives &array. The
  // append needs that address because growing the array may move it and must update the pointer.
  XAR_APPEND(&(array = static_cast<int*>(xar_alloc(0, sizeof(int), 4))), 2, values);
  struct Case {
    int32_t explicit_count;
    bool ok;
    Bytes wire;
  };
  const Case cases[] = {
      {-1, true, words({2, 7, 8})},      // the array's own count
      {1, true, words({1, 7})},
      {125001, true, words({0})},        // over the limit travels empty
      {3, false, Bytes()},               // more than the array holds
  };
  // The limit is tested before the array's size: 125001 also exceeds the two elements held, yet it
  // succeeds and sends a count of 0, whereas 3 is within the limit and fails. Callers therefore
  // cannot take success as proof that the elements were sent.
  for (const Case& c : cases) {
    bool ok = false;
    const Bytes wire = encode_with([&](XDR* x) { return xdr_xarray_vec(x, &array, sizeof(int), int_element, c.explicit_count); }, &ok);
    EXPECT_EQ(ok, c.ok) << c.explicit_count;
    // After a refused encode the buffer may hold a partial message, so its bytes are not compared.
    if (c.ok) {
      EXPECT_EQ(wire, c.wire) << c.explicit_count;
    }
  }
  int* back = nullptr;
  ASSERT_TRUE(decode_with(words({2, 7, 8}), [&](XDR* x) { return xdr_xarray(x, &back, sizeof(int), int_element, -1); }));
  ASSERT_EQ(XAR_COUNT(&back), 2);
  EXPECT_EQ(back[1], 8);
  free_with([&](XDR* x) { return xdr_xarray(x, &back, sizeof(int), int_element, -1); });
  EXPECT_EQ(back, nullptr);
  // Decoded counts: negative or over the limit are refused, the cut array too.
  for (const Bytes& wire : {words({static_cast<uint32_t>(-1)}), words({125001}), words({0x80000000u}), words({3, 1})}) {
    int* refused = nullptr;
    EXPECT_FALSE(decode_with(wire, [&](XDR* x) { return xdr_xarray_vec(x, &refused, sizeof(int), int_element, -1); }));
    EXPECT_EQ(refused, nullptr);
  }
  XAR_FREE(&array);
}

TEST(XdrXarray, PointersTravelWithAFlag) {
  // Allocated separately with getmem because the free pass releases each pointed-to element as
  // well as the array. The address of a local variable would not do here.
  int* first = static_cast<int*>(getmem(sizeof(int)));
  *first = 5;
  int** array = static_cast<int**>(xar_alloc(2, sizeof(int*), 4));
  array[0] = first;
  array[1] = nullptr;
  bool ok = false;
  const Bytes wire = encode_with([&](XDR* x) { return xdr_xarray_ptrs(x, &array, sizeof(int), int_element, -1); }, &ok);
  ASSERT_TRUE(ok);
  // Count 2, then flag 1 with the value 5, then flag 0 with nothing after it. The flag keeps null
  // entries at their index.
  EXPECT_EQ(wire, words({2, 1, 5, 0}));
  int** back = nullptr;
  ASSERT_TRUE(decode_with(wire, [&](XDR* x) { return xdr_xarray_ptrs(x, &back, sizeof(int), int_element, -1); }));
  ASSERT_EQ(XAR_COUNT(&back), 2);
  EXPECT_EQ(*back[0], 5);
  EXPECT_EQ(back[1], nullptr);
  free_with([&](XDR* x) { return xdr_xarray_ptrs(x, &back, sizeof(int), int_element, -1); });
  free_with([&](XDR* x) { return xdr_xarray_ptrs(x, &array, sizeof(int), int_element, -1); });
  EXPECT_EQ(back, nullptr);
  EXPECT_EQ(array, nullptr);
}

// ---- Message-module records ----

TEST(XdrChannelAddress, KindsAndSizes) {
  struct Case {
    PeerChannelAddress address;
    bool ok;
    Bytes wire;
  };
  PeerChannelAddress pipes = {};
  pipes.kind = CHANNEL_ANONPIPES;
  PeerChannelAddress seven = {};
  seven.kind = 7;
  PeerChannelAddress reserved = {};
  reserved.reserved = 9;
  const Case cases[] = {
      {inet(0x40000001, 2, 127, 0, 0, 1), true, inet_bytes(0x40000001, 2, 127, 0, 0, 1)},
      {pipes, true, words({0, 2})},
      {reserved, true, words({9, 0})},
      {seven, false, Bytes()},
  };
  for (const Case& c : cases) {
    // The table is const and the routine takes a mutable pointer, so each case is encoded from a
    // copy.
    PeerChannelAddress address = c.address;
    bool ok = false;
    const Bytes wire = encode_with([&](XDR* x) { return xdr_PeerChannelAddress(x, &address); }, &ok);
    EXPECT_EQ(ok, c.ok) << address.kind;
    if (!c.ok) continue;
    EXPECT_EQ(wire, c.wire);
    PeerChannelAddress back = {};
    ASSERT_TRUE(decode_with(wire, [&](XDR* x) { return xdr_PeerChannelAddress(x, &back); }));
    // Compares every byte, including fields that did not travel. It holds because both records
    // start zeroed and the decoder leaves the fields of other kinds alone.
    EXPECT_EQ(memcmp(&back, &address, sizeof back), 0);
  }
  EXPECT_EQ(inet_bytes(1, 2, 3, 4, 5, 6).size(), 48u);
  PeerChannelAddress back = {};
  EXPECT_FALSE(decode_with(words({0, 7}), [&](XDR* x) { return xdr_PeerChannelAddress(x, &back); }));
}

// The addresses are of different kinds on purpose: the first takes twelve words and the second
// two, so a decoder that assumed a fixed size would misread the reason and incarnation after them.
// The whole message is 6 + 12 + 2 + 2 = 22 words. The session value 0xFFFFFFF0 has its top bit set
// and must come back unchanged.
TEST(XdrSessionMessage, FieldsInOrder) {
  SessionMessage message = {};
  message.msg_type = SM_MSG_ACCEPT;
  message.session = {5, 1234, 0x0100007F, 0xFFFFFFF0u};
  message.request_number = 9;
  message.appl_address = inet(0x40000002, 2, 127, 0, 0, 1);
  message.mm_address.kind = CHANNEL_ANONPIPES;
  message.reason = SM_REJECT_DEADLOCK;
  message.incarnation = -7;  // any 32 bits travel
  const Bytes expected = words({2, 5, 1234, 0x0100007F, 0xFFFFFFF0u, 9}) + inet_bytes(0x40000002, 2, 127, 0, 0, 1) +
                         words({0, 2, 1, static_cast<uint32_t>(-7)});
  bool ok = false;
  EXPECT_EQ(encode_with([&](XDR* x) { return xdr_SessionMessage(x, &message); }, &ok), expected);
  SessionMessage back = {};
  ASSERT_TRUE(decode_with(expected, [&](XDR* x) { return xdr_SessionMessage(x, &back); }));
  EXPECT_EQ(memcmp(&back, &message, sizeof back), 0);
}

// A type word selects the body that follows. Types without a body, and the unknown type 42, send
// that word alone and still succeed, unlike an unknown address kind, which is refused.
TEST(XdrMmRequest, BodiesByType) {
  struct Case {
    int32_t type;
    Bytes body;
  };
  MmRequest init = {};
  const Case cases[] = {
      {SM_TYPE_ARE_YOU_ALIVE, Bytes()},
      {SM_TYPE_GET_NEXT_SESSION, words({1, 2, 3, 4})},
      {SM_TYPE_DELETE, words({77})},
      {SM_TYPE_INITIALIZE, words({1, 1700000000, 1})},
      {SM_TYPE_SHUTDOWN, words({0})},
      {SM_TYPE_VERSION, Bytes()},
      {42, Bytes()},
  };
  for (const Case& c : cases) {
    MmRequest request = init;
    request.type = c.type;
    // Set for every type, so the types without a body also have non-zero data in memory. Their
    // expected wire then proves that the type, not the content, decides what is sent. The lines
    // below replace it for the types with another body.
    request.body.session = {1, 2, 3, 4};
    if (c.type == SM_TYPE_DELETE) request.body.queue_id = 77;
    if (c.type == SM_TYPE_INITIALIZE) request.body.init = {1, 1700000000, 1};
    if (c.type == SM_TYPE_SHUTDOWN) request.body.flag = 0;
    bool ok = false;
    const Bytes wire = encode_with([&](XDR* x) { return xdr_mm_request(x, &request); }, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(wire, words({static_cast<uint32_t>(c.type)}) + c.body) << c.type;
    MmRequest back = {};
    EXPECT_TRUE(decode_with(wire, [&](XDR* x) { return xdr_mm_request(x, &back); }));
    EXPECT_EQ(back.type, c.type);
  }
}

TEST(XdrMmResponse, QueuedIdZeroHasNoMessage) {
  MmResponse back = {};
  u_int used = 0;
  ASSERT_TRUE(decode_with(words({3, 0}), [&](XDR* x) { return xdr_mm_response(x, &back); }, &used));
  // Two words are 8 bytes: the type and an id of 0. Reading on for a message would need more input
  // than there is, so id 0 has to end the record.
  EXPECT_EQ(used, 8u);
  EXPECT_EQ(back.body.queued.id, 0);
  // Types with a number, an error and a version.
  struct Case {
    Bytes wire;
    int32_t number;
  };
  const Case cases[] = {
      {words({1, 1700000000}), 1700000000},
      {words({2, 0}), 0},
      {words({7, 5}), 5},
      {words({8, 3}), 3},
      {words({10, 1}), 1},
  };
  for (const Case& c : cases) {
    MmResponse response = {};
    ASSERT_TRUE(decode_with(c.wire, [&](XDR* x) { return xdr_mm_response(x, &response); }));
    // These types share one layout, the type word and a single number, which is read through the
    // same field whatever the number stands for.
    EXPECT_EQ(response.body.number, c.number);
  }
}

TEST(XdrMmResponse, RequestListRoundTripAndHostileCounts) {
  MmResponse response = {};
  response.type = SM_TYPE_PEEK_REQUESTS;
  QueuedMessage queued = {};
  queued.id = 4;
  queued.message.msg_type = SM_MSG_REQUEST;
  queued.message.session = {1, 2, 3, 4};
  // The list has to be an xarray, because the response's free pass releases it. Its separate count
  // field is set by hand on the next line and must agree with the array.
  xar_alloc_or_append(&response.body.requests.list, 1, sizeof queued, 4, &queued);
  response.body.requests.count = 1;
  bool ok = false;
  const Bytes wire = encode_with([&](XDR* x) { return xdr_mm_response(x, &response); }, &ok);
  ASSERT_TRUE(ok);
  // Type 5, count 1, id 4, then the message: type 1, session 1 to 4, and seven zeros. These are
  // the request number, two words for each of the zeroed addresses, the reason and the
  // incarnation.
  EXPECT_EQ(wire, words({5, 1, 4, 1, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0}));
  MmResponse back = {};
  ASSERT_TRUE(decode_with(wire, [&](XDR* x) { return xdr_mm_response(x, &back); }));
  ASSERT_EQ(back.body.requests.count, 1);
  EXPECT_EQ(back.body.requests.list[0].id, 4);
  // Releases the list inside the response but not the response itself, which is on the stack. The
  // pointer must be null afterwards.
  xdr_free(mm_response_proc(), reinterpret_cast<char*>(&back));
  EXPECT_EQ(back.body.requests.list, nullptr);
  xdr_free(mm_response_proc(), reinterpret_cast<char*>(&response));
  // PEEK counts 2^31 and -1, and one over the limit: refused, nothing kept.
  for (uint32_t count : {0x80000000u, 0xFFFFFFFFu, 125001u, 2u}) {
    MmResponse hostile = {};
    // The count of 2 is legal, but the input ends after the id and message type of the first
    // entry, so it tests cleanup of a partly decoded list. The other counts must fail by their
    // value.
    EXPECT_FALSE(decode_with(words({5, count, 4, 1}), [&](XDR* x) { return xdr_mm_response(x, &hostile); })) << count;
    EXPECT_EQ(hostile.body.requests.list, nullptr);
    EXPECT_EQ(hostile.body.requests.count, 0);
  }
}

namespace {

int g_count_calls = 0;
// Behaves as xdr_int but records each call, so a test can tell whether the count went through the
// routine it supplied or through a built-in one. The counter is shared, so a test must reset it
// before use.
bool_t counting_int(XDR* xdrs, int* count) {
  ++g_count_calls;
  return xdr_int(xdrs, count);
}

}  // namespace

TEST(XdrXarray, GivenCountRoutinesAreUsed) {
  int* array = static_cast<int*>(xar_alloc(2, sizeof(int), 4));
  array[0] = 4;
  array[1] = 6;
  bool ok = false;
  g_count_calls = 0;
  EXPECT_EQ(encode_with([&](XDR* x) { return xdr_xarray_vec_count(x, &array, sizeof(int), counting_int, int_element, -1); }, &ok),
            words({2, 4, 6}));
  // One call, not three: the two elements go through int_element and only the count uses the
  // supplied routine.
  EXPECT_EQ(g_count_calls, 1);
  int** pointers = static_cast<int**>(xar_alloc(1, sizeof(int*), 4));
  pointers[0] = static_cast<int*>(getmem(sizeof(int)));
  *pointers[0] = 9;
  EXPECT_EQ(encode_with([&](XDR* x) { return xdr_xarray_ptrs_count(x, &pointers, sizeof(int), counting_int, int_element, -1); }, &ok),
            words({1, 1, 9}));
  // The counter is not reset in between, so this is one call for each encode. The presence flag of
  // the pointer does not go through the count routine.
  EXPECT_EQ(g_count_calls, 2);
  int** back = nullptr;
  ASSERT_TRUE(decode_with(words({1, 1, 9}), [&](XDR* x) { return xdr_xarray_ptrs_count(x, &back, sizeof(int), counting_int, int_element, -1); }));
  EXPECT_EQ(*back[0], 9);
  free_with([&](XDR* x) { return xdr_xarray_ptrs_count(x, &back, sizeof(int), counting_int, int_element, -1); });
  free_with([&](XDR* x) { return xdr_xarray_ptrs_count(x, &pointers, sizeof(int), counting_int, int_element, -1); });
  free_with([&](XDR* x) { return xdr_xarray_vec_count(x, &array, sizeof(int), counting_int, int_element, -1); });
  EXPECT_EQ(array, nullptr);
  EXPECT_EQ(pointers, nullptr);
  EXPECT_EQ(back, nullptr);
}

// Values with the top bit set must cross as plain 32-bit patterns: -1 becomes 0xFFFFFFFF, and
// 0x80000000 comes back as INT32_MIN.
TEST(XdrLongBool, ThirtyTwoBitsAndAnExactAnswer) {
  int32_t value = -1;
  bool ok = false;
  EXPECT_EQ(encode_with([&](XDR* x) { return xdr_long_bool(x, &value); }, &ok), words({0xFFFFFFFFu}));
  int32_t back = 0;
  int answer = 0;
  // Stores the routine's own return value before it passes through the helper. The result must be
  // exactly 1 or 0, which a test for truth alone would not show.
  decode_with(words({0x80000000u}), [&](XDR* x) { return answer = xdr_long_bool(x, &back); });
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(back, INT32_MIN);
  // No input at all, so the read has to fail, and the answer must change from the 1 left by the
  // previous decode to 0.
  EXPECT_FALSE(decode_with(words({}), [&](XDR* x) { return answer = xdr_long_bool(x, &back); }));
  EXPECT_EQ(answer, 0);
}
