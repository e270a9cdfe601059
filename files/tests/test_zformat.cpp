// Tests of the .Z compressor and expander: the stream layout, interchange
// with the system's compress and gzip in both directions, plain members and
// prefixes, members of known size, and corrupt or cut streams.
#include <stdio.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "files/pfaopen.h"
#include "files/pfaops.h"
#include "files/tests/pfa_support.h"
#include "files/zformat.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "platform/tests/run_program.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* COMPRESS = "/usr/bin/compress";
constexpr const char* GZIP = "/usr/bin/gzip";

// ---- Streams in memory ----

std::string g_written;
int g_write_fails_from = -1;  // the first byte count at which writes fail
int collect(const void* bytes, int count, ZelFile*) {
  if (g_write_fails_from >= 0 && static_cast<int>(g_written.size()) + count > g_write_fails_from) {
    return 0;
  }
  g_written.append(static_cast<const char*>(bytes), static_cast<size_t>(count));
  return count;
}

// Our compression of `data`, fed in pieces of `piece` bytes.
std::string z_compress(const std::string& data, size_t piece = 1 << 20) {
  g_written.clear();
  g_write_fails_from = -1;
  PfaZState* state = nullptr;
  size_t at = 0;
  do {
    const size_t n = std::min(piece, data.size() - at);
    EXPECT_EQ(pfa_z_compress_bytes(nullptr, &state, data.data() + at, static_cast<int>(n), collect),
              1);
    at += n;
  } while (at < data.size());
  EXPECT_EQ(pfa_z_compress_end(nullptr, &state, collect), 1);
  EXPECT_EQ(state, nullptr);
  return g_written;
}

struct MemorySource {
  const std::string* data = nullptr;
  size_t at = 0;
};
MemorySource g_source;
int read_memory(void* buffer, int count, ZelFile*) {
  const size_t n = std::min(static_cast<size_t>(count), g_source.data->size() - g_source.at);
  memcpy(buffer, g_source.data->data() + g_source.at, n);
  g_source.at += n;
  return static_cast<int>(n);
}

// An open record whose stream collects what is written to it (or only
// counts it and checks that every byte is `only`).
class SinkRecord {
 public:
  explicit SinkRecord(bool keep = true, int only = -1) : keep_(keep), only_(only) {
    cookie_io_functions_t io{};
    io.write = [](void* self, const char* bytes, size_t n) -> ssize_t {
      auto* sink = static_cast<SinkRecord*>(self);
      if (sink->keep_) sink->data_.append(bytes, n);
      for (size_t i = 0; sink->only_ >= 0 && i < n; i++) {
        if (static_cast<unsigned char>(bytes[i]) != sink->only_) sink->other_ = true;
      }
      sink->count_ += static_cast<int64_t>(n);
      return static_cast<ssize_t>(n);
    };
    pfa_init_zel_file(&rec_);
    rec_.stream = fopencookie(this, "w", io);
    rec_.open = 1;
  }
  ~SinkRecord() {
    if (rec_.stream != nullptr) fclose(static_cast<FILE*>(rec_.stream));
  }
  ZelFile* rec() { return &rec_; }
  const std::string& data() {
    fflush(static_cast<FILE*>(rec_.stream));
    return data_;
  }
  int64_t count() {
    fflush(static_cast<FILE*>(rec_.stream));
    return count_;
  }
  bool only_that_byte() {
    fflush(static_cast<FILE*>(rec_.stream));
    return !other_;
  }

 private:
  ZelFile rec_;
  bool keep_;
  int only_;
  bool other_ = false;
  int64_t count_ = 0;
  std::string data_;
};

// Expands a whole .Z stream in memory through the read-function form:
// 1 or 0 as the engine answers.
int z_expand(const std::string& stream, SinkRecord* sink) {
  if (stream.size() < 3) return 0;
  const std::string codes = stream.substr(3);
  g_source = {&codes, 0};
  return pfa_z_expand(nullptr, sink->rec(), -1, read_memory,
                      static_cast<unsigned char>(stream[2]));
}

// Codes packed the way a .Z writer packs them, for streams made by hand:
// groups of eight, lowest bits first; a group can be closed early and
// padded to its whole width with `fill` bytes.
class CodePacker {
 public:
  explicit CodePacker(int flags = PFA_Z_MAX_BITS | PFA_Z_BLOCK_MODE)
      : bytes_{"\x1f\x9d", 2} {
    bytes_ += static_cast<char>(flags);
  }
  CodePacker& code(int value, int width = 9) {
    width_ = width;
    group_.push_back(value);
    if (group_.size() == 8) close_group(0);
    return *this;
  }
  CodePacker& close_group(int fill) {
    const std::string packed = pack();
    bytes_ += packed;
    if (!group_.empty()) bytes_.append(static_cast<size_t>(width_) - packed.size(), static_cast<char>(fill));
    group_.clear();
    return *this;
  }
  std::string finish() {
    bytes_ += pack();
    group_.clear();
    return bytes_;
  }

 private:
  std::string pack() const {
    std::string out;
    uint64_t bits = 0;
    int count = 0;
    for (int value : group_) {
      bits |= static_cast<uint64_t>(value) << count;
      count += width_;
      while (count >= 8) {
        out += static_cast<char>(bits & 0xFF);
        bits >>= 8;
        count -= 8;
      }
    }
    if (count > 0) out += static_cast<char>(bits & 0xFF);
    return out;
  }
  std::string bytes_;
  std::vector<int> group_;
  int width_ = 9;
};

// ---- Test data ----

std::string text_data(size_t size) {
  static const char* words[] = {"setup", "member", "archive", "the", "of", "compress",
                                "directory", "load", "point", "version", "file", "\n"};
  std::mt19937 random(3);
  std::string out;
  while (out.size() < size) {
    out += words[random() % 12];
    out += ' ';
  }
  out.resize(size);
  return out;
}

std::string random_data(size_t size, unsigned seed = 5) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

// Records of a binary file: counters and small values among many zeros.
std::string binary_data(size_t size) {
  std::string out;
  for (uint32_t i = 0; out.size() < size; i++) {
    const uint32_t words[4] = {i, i * 3u, 0u, i % 7u};
    out.append(reinterpret_cast<const char*>(words), sizeof words);
  }
  out.resize(size);
  return out;
}

// Text, binary, zeros and random data in turns, as an installation medium
// mixes them.
std::string mixed_data(size_t size) {
  std::string out;
  for (unsigned turn = 0; out.size() < size; turn++) {
    switch (turn % 4) {
      case 0: out += text_data(400000); break;
      case 1: out += binary_data(300000); break;
      case 2: out += std::string(200000, '\0'); break;
      default: out += random_data(150000, turn); break;
    }
  }
  out.resize(size);
  return out;
}

// ---- Processes and files ----

// Runs a program with standard input and output on files and its errors
// dropped; its exit code, or -1 when it could not run.
int run_tool(const std::vector<std::string>& args, const std::string& in, const std::string& out) {
  return run_program(args, in.c_str(), out.c_str(), "/dev/null");
}

bool tools_present() { return access(COMPRESS, X_OK) == 0 && access(GZIP, X_OK) == 0; }

class ZFormatTest : public PfaDiskTest {
 protected:
  void SetUp() override {
    PfaDiskTest::SetUp();
    fs::create_directories(native("in"));
    fs::create_directories(native("out"));
  }
  // The content of the file a record names.
  static std::string read_record(ZelFile rec) {
    std::string out;
    if (pfa_fopen(&rec, 0, "rb") != PFA_E_NO_ERROR) return "<cannot open>";
    char block[65536];
    int got = 0;
    while (pfa_read(&rec, sizeof block, &got, block) == PFA_E_NO_ERROR) out.append(block, got);
    pfa_close(&rec);
    return out;
  }
  // The names in a directory below drive C:.
  std::vector<std::string> listing(const std::string& rel) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(native(rel))) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  // Expands the file in/<name> into out/ with pfa_uncompress_file; the
  // status, and the output when there is one.
  int uncompress(const std::string& name, std::string* output) {
    ZelFile src = named("C:\\in\\" + name);
    ZelFile dst = named("C:\\out\\");
    const int status = pfa_uncompress_file(&src, &dst);
    if (output != nullptr) *output = status == PFA_E_NO_ERROR ? read_record(dst) : "";
    if (status != PFA_E_NO_ERROR) last_target_exists_ = pfa_access(&dst, 0) == 1;
    return status;
  }
  int compress(const std::string& name, std::string* output) {
    ZelFile src = named("C:\\in\\" + name);
    ZelFile dst = named("C:\\out\\");
    const int status = pfa_compress_file(&src, &dst);
    if (output != nullptr) *output = read_record(dst);
    clear_out();
    return status;
  }
  void clear_out() {
    for (const auto& entry : fs::directory_iterator(native("out"))) fs::remove_all(entry.path());
  }
  bool last_target_exists_ = false;
};

// ---- The stream layout ----

TEST(ZFormatLayout, SmallInputsGiveTheExpectedStreams) {
  struct Case {
    const char* what;
    std::string input;
    std::string stream;
  };
  const Case cases[] = {
      {"empty input: the header alone", "", std::string("\x1f\x9d\x90", 3)},
      {"one byte a", "a", std::string("\x1f\x9d\x90\x61\x00", 5)},
      // 'a' 'b' then the code 257 for "ab": 97, 98, 257 in 27 bits.
      {"abab", "abab", std::string("\x1f\x9d\x90\x61\xc4\x04\x04", 7)},
  };
  for (const Case& c : cases) {
    for (size_t piece : {size_t{1}, size_t{1000}}) {
      EXPECT_EQ(z_compress(c.input, piece), c.stream) << c.what << ", pieces of " << piece;
    }
    SinkRecord sink;
    EXPECT_EQ(z_expand(c.stream, &sink), 1) << c.what;
    EXPECT_EQ(sink.data(), c.input) << c.what;
  }
}

// A group that is cut short by a wider code is written whole, with the
// bits of earlier groups behind its last code, and the width grows.
TEST(ZFormatLayout, WidthStepWritesThePartGroupWhole) {
  PfaZState* s = pfa_z_new_state();
  ASSERT_NE(s, nullptr);
  g_written.clear();
  g_write_fails_from = -1;
  s->code_width = 9;
  s->max_width = 16;
  s->max_code = 511;
  s->code_limit = 65536;
  s->next_code = 509;
  memset(s->group, 0xEE, sizeof s->group);  // leftovers of earlier groups
  const int codes[] = {'a', 'b', 'c'};
  for (int code : codes) {
    ASSERT_EQ(pfa_z_output_code_cb(code, s, nullptr, collect), 1);
    s->next_code++;
  }
  // The third code went out while the next free code was 511; the fourth
  // goes out at 512 and closes the 9-bit codes.
  EXPECT_EQ(g_written.size(), 0u);
  ASSERT_EQ(pfa_z_output_code_cb('d', s, nullptr, collect), 1);
  ASSERT_EQ(g_written.size(), 9u);
  EXPECT_EQ(g_written.substr(0, 4), std::string("\x61\xc4\x8c\x21", 4));
  EXPECT_EQ(static_cast<unsigned char>(g_written[4]), 0x03);  // 'd' ends in bit 35
  EXPECT_EQ(g_written.substr(5), std::string(4, '\xee'));
  EXPECT_EQ(s->code_width, 10);
  EXPECT_EQ(s->max_code, 1023);
  EXPECT_EQ(s->bytes_out, 9);
  ASSERT_EQ(pfa_z_output_code_cb('e', s, nullptr, collect), 1);
  ASSERT_EQ(pfa_z_output_code_cb(PFA_Z_CODE_END, s, nullptr, collect), 1);
  EXPECT_EQ(g_written.size(), 11u);  // one 10-bit code in two bytes
  EXPECT_EQ(static_cast<unsigned char>(g_written[9]), 'e');
  PfaZState* done = s;
  pfa_z_compress_end(nullptr, &done, collect);  // frees it (writes into g_written)
}

// The reader drops the rest of a group after a clear code, whatever its
// bits, and reads the next group at 9 bits.
TEST(ZFormatLayout, ReaderSkipsTheRestOfAGroupAfterAClear) {
  CodePacker packer;
  packer.code('a').code('b').code(257).code(PFA_Z_CLEAR_CODE).close_group(0xFF);
  const std::string stream = packer.code('d').code('e').code(257).finish();
  SinkRecord sink;
  ASSERT_EQ(z_expand(stream, &sink), 1);
  // 257 is "ab" before the clear and "de" after it.
  EXPECT_EQ(sink.data(), "ababde" "de");
}

TEST(ZFormatLayout, StreamsWithoutBlockModeAndNarrowerCodesExpand) {
  // Without block mode 256 is an ordinary code: the first assigned.
  const std::string plain = CodePacker(PFA_Z_MAX_BITS).code('x').code('y').code(256).finish();
  SinkRecord sink;
  ASSERT_EQ(z_expand(plain, &sink), 1);
  EXPECT_EQ(sink.data(), "xyxy");
  // At a maximum of 9 bits the codes stay 9 bits wide once the table is
  // full: 'a', then 257 to 511 (each the previous string and its first
  // byte), then two bytes.
  CodePacker narrow(9 | PFA_Z_BLOCK_MODE);
  narrow.code('a');
  for (int code = 257; code <= 511; code++) narrow.code(code);
  const std::string stream = narrow.code('b').code('c').finish();
  SinkRecord narrow_sink;
  ASSERT_EQ(z_expand(stream, &narrow_sink), 1);
  EXPECT_EQ(narrow_sink.data(), std::string(256 * 257 / 2, 'a') + "bc");
}

// Once every code is given out, the ratio is tested at the next byte that
// does not match and then every 10000 input bytes; the first test only
// records the ratio, a test whose ratio is no better clears the table.
TEST(ZFormatLayout, RatioTestClearsTheTableWhenTheRatioFalls) {
  const std::string data = random_data(600000);
  g_written.clear();
  g_write_fails_from = -1;
  PfaZState* s = nullptr;
  int64_t full_at = -1, clear_at = -1, due = -1;
  int tests = 0;
  for (size_t i = 0; i < data.size() && clear_at < 0; i++) {
    const int64_t best_before = s != nullptr ? s->best_ratio : 0;
    const int64_t checkpoint_before = s != nullptr ? s->checkpoint : PFA_Z_CHECK_GAP;
    ASSERT_EQ(pfa_z_compress_bytes(nullptr, &s, &data[i], 1, collect), 1);
    if (full_at < 0 && s->next_code == PFA_Z_CODE_LIMIT) {
      full_at = s->bytes_in;
      due = full_at;
    }
    if (s->checkpoint == checkpoint_before) continue;
    // A test ran at this byte: when it was due, at a byte that did not match.
    tests++;
    ASSERT_GT(due, 0);
    EXPECT_GE(s->bytes_in, due);
    EXPECT_LT(s->bytes_in, due + 64);
    EXPECT_EQ(s->checkpoint, s->bytes_in + PFA_Z_CHECK_GAP);
    due = s->checkpoint;
    if (s->next_code == PFA_Z_FIRST_CODE) {
      clear_at = s->bytes_in;
      EXPECT_GT(tests, 1) << "the first test only records the ratio";
      EXPECT_EQ(s->best_ratio, 0);
      EXPECT_EQ(s->code_width, 9);
    } else {
      EXPECT_EQ(s->next_code, PFA_Z_CODE_LIMIT);
      EXPECT_GT(s->best_ratio, best_before);
    }
  }
  ASSERT_GT(clear_at, 0) << "random data makes the ratio fall at last";
  ASSERT_EQ(pfa_z_compress_end(nullptr, &s, collect), 1);
  // The stream with its clear code expands to the input taken so far.
  SinkRecord sink;
  ASSERT_EQ(z_expand(g_written, &sink), 1);
  EXPECT_EQ(sink.data(), data.substr(0, static_cast<size_t>(clear_at)));
}

// Strings far longer than a small decoding stack: a long run of one byte
// makes strings of more than 13,000 bytes; valid streams never fail.
TEST(ZFormatLayout, LongRunsExpand) {
  const size_t size = size_t{100} << 20;
  const std::string zeros(size, '\0');
  const std::string stream = z_compress(zeros);
  SinkRecord sink(false, 0);
  testing::internal::CaptureStdout();
  const int result = z_expand(stream, &sink);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(sink.count(), static_cast<int64_t>(size));
  EXPECT_TRUE(sink.only_that_byte());
}

// A compression that failed leaves nothing behind for the next one.
TEST(ZFormatLayout, FailedCompressionLeavesNothingStaged) {
  g_written.clear();
  // Writes pass up to the 13-bit codes (each width change writes what is
  // staged); the first full stage of 13-bit codes fails.
  g_write_fails_from = 6000;
  PfaZState* s = nullptr;
  const std::string data = random_data(20000);
  EXPECT_EQ(pfa_z_compress_bytes(nullptr, &s, data.data(), static_cast<int>(data.size()), collect),
            0);
  ASSERT_NE(s, nullptr);
  EXPECT_GT(pfa_z_staged_count(1), 0);  // the group after the failed write
  rlsmem(s->hash_table);
  rlsmem(s->code_table);
  rlsmem(s);  // given up without its end
  EXPECT_EQ(z_compress("a"), std::string("\x1f\x9d\x90\x61\x00", 5));
  EXPECT_EQ(pfa_z_staged_count(1), 0);
}

TEST(ZFormatLayout, FinishWithoutStateWritesNothing) {
  EXPECT_EQ(pfa_z_compress_end(nullptr, nullptr, collect), 0);
  PfaZState* none = nullptr;
  g_written.clear();
  EXPECT_EQ(pfa_z_compress_end(nullptr, &none, collect), 0);
  EXPECT_EQ(g_written, "");
  SinkRecord sink;
  EXPECT_EQ(pfa_compress_done(sink.rec(), &none), PFA_E_ERROR);
  EXPECT_EQ(pfa_compress_done(sink.rec(), nullptr), PFA_E_ERROR);
  EXPECT_EQ(sink.data(), "");
}

// ---- Corrupt and cut streams in memory ----

TEST(ZFormatCorrupt, BadStreamsFailWithTheMessage) {
  const std::string text = text_data(300000);
  const std::string good = z_compress(text);
  // The first 256 codes are 9 bits wide (32 groups of 9 bytes), the next
  // 512 10 bits (groups of 10 bytes): cuts that leave one byte of a group.
  const std::string cut_9 = good.substr(0, 3 + 9 * 5 + 1);
  const std::string cut_10 = good.substr(0, 3 + 9 * 32 + 10 * 2 + 1);
  std::string flipped = z_compress("the quick brown fox");
  flipped[3 + 5] ^= 0x10;  // bit 8 of the fifth code: a code past the table
  struct Case {
    const char* what;
    std::string stream;
  };
  const Case cases[] = {
      {"header and one byte", std::string("\x1f\x9d\x90\x61", 4)},
      {"cut inside a 9-bit code", cut_9},
      {"cut inside a 10-bit code", cut_10},
      {"first code not a byte", CodePacker().code(300).finish()},
      {"first code the clear code", CodePacker().code(PFA_Z_CLEAR_CODE).code('a').finish()},
      {"code past the next free one", CodePacker().code('a').code('b').code(259).finish()},
      {"code past the table after a clear",
       CodePacker().code('a').code('b').code(257).code(PFA_Z_CLEAR_CODE).close_group(0)
           .code('c').code(258).finish()},
      {"flipped bit", flipped},
  };
  for (const Case& c : cases) {
    SinkRecord sink;
    testing::internal::CaptureStdout();
    const int result = z_expand(c.stream, &sink);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string(PFA_Z_CORRUPT_MESSAGE) + "\n")
        << c.what;
    EXPECT_EQ(result, 0) << c.what;
  }
}

// A read function that fails (a negative count) after whole groups is no
// clean end of the stream.
int read_then_fail(void* buffer, int count, ZelFile* source) {
  const int got = read_memory(buffer, count, source);
  return got > 0 ? got : -1;
}

TEST(ZFormatCorrupt, FailedReadIsNoEnd) {
  const std::string stream = z_compress(text_data(5000));
  const std::string groups = stream.substr(3, 9 * 8);  // 64 codes of 9 bits
  g_source = {&groups, 0};
  SinkRecord sink;
  testing::internal::CaptureStdout();
  const int result =
      pfa_z_expand(nullptr, sink.rec(), -1, read_then_fail, static_cast<unsigned char>(stream[2]));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 0);
}

TEST(ZFormatCorrupt, TooWideCodesFailSilently) {
  SinkRecord sink;
  testing::internal::CaptureStdout();
  EXPECT_EQ(z_expand(CodePacker(17 | PFA_Z_BLOCK_MODE).code('a').finish(), &sink), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(sink.data(), "");
}

// Every cut of a stream either fails or gives a prefix of the input: never
// a crash, never more or other bytes.
TEST(ZFormatCorrupt, CutsGivePrefixesOrFail) {
  const std::string input = mixed_data(120000);
  const std::string stream = z_compress(input);
  int failed = 0;
  for (size_t cut = 3; cut < stream.size(); cut += 97) {
    SinkRecord sink;
    testing::internal::CaptureStdout();
    const int result = z_expand(stream.substr(0, cut), &sink);
    testing::internal::GetCapturedStdout();
    if (result == 0) failed++;
    const std::string& out = sink.data();
    ASSERT_LE(out.size(), input.size()) << cut;
    ASSERT_EQ(out, input.substr(0, out.size())) << cut;
  }
  EXPECT_GT(failed, 0);
}

// ---- Entries on records and files ----

TEST_F(ZFormatTest, PlainMembersPassThroughUnchanged) {
  std::string almost_magic = "text\x1f" "and \x1f\x1f more \x9d bytes\x1f";
  struct Case {
    const char* what;
    std::string content;
  };
  const Case cases[] = {
      {"empty", ""},
      {"text", "one line\nanother line\n"},
      {"zero bytes", std::string("a\0b\0\0c", 6)},
      {"single zero", std::string(1, '\0')},
      {"magic bytes apart", almost_magic},
      {"binary", binary_data(100000)},
      {"magic byte at a block end", std::string(16383, 'x') + "\x1f"},
  };
  for (const Case& c : cases) {
    write("in/plain.prt", c.content);
    std::string out;
    EXPECT_EQ(uncompress("plain.prt", &out), PFA_E_NO_ERROR) << c.what;
    EXPECT_EQ(out, c.content) << c.what;
    clear_out();
    // The copy of the setup: open records, size -1.
    ZelFile src = named("C:\\in\\plain.prt");
    ZelFile dst = named("C:\\out\\copy.prt");
    ASSERT_EQ(pfa_fopen(&src, 0, "rb"), PFA_E_NO_ERROR);
    ASSERT_EQ(pfa_fopen(&dst, 0, "wb"), PFA_E_NO_ERROR);
    EXPECT_EQ(pfa_uncompress_open_file(&src, &dst, -1), PFA_E_NO_ERROR) << c.what;
    pfa_close(&src);
    pfa_close(&dst);
    EXPECT_EQ(read_record(dst), c.content) << c.what;
    clear_out();
  }
}

TEST_F(ZFormatTest, TextLinesBeforeAStreamComeOutFirst) {
  const std::string data = text_data(50000) + binary_data(50000);
  const std::string stream = z_compress(data);
  struct Case {
    const char* what;
    std::string lines;
  };
  const Case cases[] = {
      {"header lines", "#Zel/1.0 member\nsize 100000\n"},
      {"nothing before", ""},
      {"magic across a block end", std::string(16383, 'l')},
      {"lone first magic byte before", "x\x1fy\n"},
  };
  for (const Case& c : cases) {
    write("in/member.prt", c.lines + stream);
    std::string out;
    EXPECT_EQ(uncompress("member.prt", &out), PFA_E_NO_ERROR) << c.what;
    EXPECT_EQ(out, c.lines + data) << c.what;
    clear_out();
  }
}

TEST_F(ZFormatTest, MembersOfKnownSizeEndWhereTheyEnd) {
  const std::string first = text_data(30000), second = binary_data(40000);
  const std::string a = z_compress(first), b = z_compress(second);
  write("in/pack.prt", a + b + "tail");
  ZelFile src = named("C:\\in\\pack.prt");
  ZelFile dst = named("C:\\out\\unpacked.prt");
  ASSERT_EQ(pfa_fopen(&src, 0, "rb"), PFA_E_NO_ERROR);
  ASSERT_EQ(pfa_fopen(&dst, 0, "wb"), PFA_E_NO_ERROR);
  for (const std::string* member : {&a, &b}) {
    EXPECT_EQ(pfa_z_magic_at_position(&src), 1);
    int64_t before = 0, after = 0;
    pfa_ftell(&src, &before);
    EXPECT_EQ(pfa_z_magic_at_position(&src), 1);
    pfa_ftell(&src, &after);
    EXPECT_EQ(before, after);
    char magic[2];
    int got = 0;
    ASSERT_EQ(pfa_read(&src, 2, &got, magic), PFA_E_NO_ERROR);
    EXPECT_EQ(pfa_uncompress_open_file(&src, &dst, static_cast<int64_t>(member->size())),
              PFA_E_NO_ERROR);
  }
  EXPECT_EQ(pfa_z_magic_at_position(&src), 0);
  char tail[8];
  int got = 0;
  ASSERT_EQ(pfa_read(&src, sizeof tail, &got, tail), PFA_E_NO_ERROR);
  EXPECT_EQ(std::string(tail, got), "tail");
  pfa_close(&src);
  pfa_close(&dst);
  EXPECT_EQ(read_record(dst), first + second);
}

TEST_F(ZFormatTest, StreamsWhereOneIsExpectedMustBeStreams) {
  struct Case {
    const char* what;
    std::string content;  // standing behind the magic pair
    int64_t size;
  };
  const Case cases[] = {
      {"no flags byte", "", 3},
      {"codes wider than 16 bits", std::string("\x91\x61\x00", 3), 5},
      {"member smaller than a header", "\x90", 2},
  };
  for (const Case& c : cases) {
    write("in/bad.prt", c.content);
    ZelFile src = named("C:\\in\\bad.prt");
    ZelFile dst = named("C:\\out\\bad.prt");
    ASSERT_EQ(pfa_fopen(&src, 0, "rb"), PFA_E_NO_ERROR);
    ASSERT_EQ(pfa_fopen(&dst, 0, "wb"), PFA_E_NO_ERROR);
    EXPECT_EQ(pfa_uncompress_open_file(&src, &dst, c.size), PFA_E_ERROR) << c.what;
    pfa_close(&src);
    pfa_close(&dst);
    EXPECT_EQ(read_record(dst), "") << c.what;
  }
  // Size -1: the width test after a plain prefix; the prefix is copied.
  write("in/bad.prt", std::string("head\n\x1f\x9d\x91\x61\x00", 10));
  ZelFile src = named("C:\\in\\bad.prt");
  ZelFile dst = named("C:\\out\\bad.prt");
  ASSERT_EQ(pfa_fopen(&src, 0, "rb"), PFA_E_NO_ERROR);
  ASSERT_EQ(pfa_fopen(&dst, 0, "wb"), PFA_E_NO_ERROR);
  EXPECT_EQ(pfa_uncompress_open_file(&src, &dst, -1), PFA_E_ERROR);
  pfa_close(&src);
  pfa_close(&dst);
  EXPECT_EQ(read_record(dst), "head\n");
}

// A corrupt or cut file leaves nothing under the target's name, nor a
// temporary file beside it.
TEST_F(ZFormatTest, FailedExpansionLeavesNoTarget) {
  const std::string good = z_compress(text_data(200000));
  const std::string cut = good.substr(0, 3 + 9 * 32 + 10 * 7 + 6);  // 4 codes and a byte
  std::string flipped = z_compress("the quick brown fox");
  flipped[3 + 5] ^= 0x10;
  struct Case {
    const char* what;
    std::string content;
  };
  const Case cases[] = {
      {"cut stream", cut},
      {"flipped bit", "plain line\n" + flipped},
      {"code past the table", CodePacker().code('a').code(400).finish()},
      {"too wide", std::string("\x1f\x9d\x91\x61\x00", 5)},
      {"magic only", "\x1f\x9d"},
  };
  for (const Case& c : cases) {
    write("in/broken.prt", c.content);
    testing::internal::CaptureStdout();
    EXPECT_EQ(uncompress("broken.prt", nullptr), PFA_E_ERROR) << c.what;
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(last_target_exists_) << c.what;
    EXPECT_TRUE(listing("out").empty()) << c.what;
  }
}

TEST_F(ZFormatTest, FailedWriteLeavesNoTarget) {
  write("in/big.prt", z_compress(random_data(300000)));
  win_fault_set(WinFaultKind::write, 2);
  EXPECT_EQ(uncompress("big.prt", nullptr), PFA_E_ERROR);
  win_fault_reset();
  EXPECT_FALSE(last_target_exists_);
  EXPECT_TRUE(listing("out").empty());
}

// A fault of any kind at every N: the expansion either fails and leaves
// nothing, or succeeds whole; never a temporary file beside it.
TEST_F(ZFormatTest, FaultAtEveryNLeavesNothingOrTheWholeFile) {
  const std::string data = random_data(20000);
  write("in/some.prt", z_compress(data));
  for (WinFaultKind kind : {WinFaultKind::create, WinFaultKind::write, WinFaultKind::rename}) {
    bool succeeded = false;
    for (int nth = 1; nth <= 20 && !succeeded; nth++) {
      SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)) + " at " + std::to_string(nth));
      clear_out();
      win_fault_set(kind, nth);
      std::string output;
      const int status = uncompress("some.prt", &output);
      win_fault_reset();
      const std::vector<std::string> left = listing("out");
      if (status == PFA_E_NO_ERROR) {
        succeeded = true;
        EXPECT_EQ(output, data);
        EXPECT_EQ(left.size(), 1u);
      } else {
        EXPECT_TRUE(left.empty()) << left.front();
      }
      // The replacement file is a creation, a write and a rename of its own.
      if (nth == 1) {
        EXPECT_NE(status, PFA_E_NO_ERROR);
      }
    }
    EXPECT_TRUE(succeeded);
  }
  clear_out();
}

TEST_F(ZFormatTest, RecordChecks) {
  write("in/a.prt", "a");
  ZelFile src = named("C:\\in\\a.prt");
  ZelFile missing = named("C:\\in\\missing.prt");
  ZelFile untyped = named("C:\\in\\.hidden");
  ZelFile dir = named("C:\\out\\");
  ZelFile dead;
  pfa_init_zel_file(&dead);
  dead.magic = 0;
  EXPECT_EQ(pfa_uncompress_file(nullptr, &dir), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_uncompress_file(&dir, &src), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_uncompress_file(&src, &dead), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_uncompress_file(&missing, &dir), PFA_E_NOT_FOUND);
  EXPECT_EQ(pfa_compress_file(&untyped, &dir), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_compress_file(&missing, &dir), PFA_E_NOT_FOUND);
  PfaZState* state = nullptr;
  EXPECT_EQ(pfa_compress_buffer(&dir, &state, "a", 1), PFA_E_NOT_VALID);
  write("out/closed.prt", "");
  ZelFile closed = named("C:\\out\\closed.prt");
  EXPECT_EQ(pfa_compress_buffer(&closed, &state, "a", 1), PFA_E_INACTIVE);
  EXPECT_EQ(pfa_compress_done(&closed, &state), PFA_E_INACTIVE);
  EXPECT_EQ(pfa_compress_open_file(&src, &closed), PFA_E_INACTIVE);
  EXPECT_EQ(state, nullptr);
  // A read-only target directory.
  fs::permissions(native("out"), fs::perms::owner_write, fs::perm_options::remove);
  ZelFile ro = named("C:\\out\\");
  EXPECT_EQ(pfa_uncompress_file(&src, &ro), PFA_E_CANT_WRITE);
  fs::permissions(native("out"), fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(ZFormatTest, EntriesTraceAtTheirDebugLevel) {
  write("in/a.prt", "a");
  ZelFile src = named("C:\\in\\a.prt");
  ZelFile dir = named("C:\\out\\");
  ZelFile closed = named("C:\\out\\x.prt");
  PfaZState* state = nullptr;
  zel_set_debug_level(9998);
  testing::internal::CaptureStdout();
  pfa_compress_file(&src, &dir);
  ZelFile dir2 = named("C:\\out\\");
  pfa_uncompress_file(&src, &dir2);
  pfa_compress_buffer(&closed, &state, "a", 1);
  pfa_compress_done(&closed, &state);
  const std::string traced = testing::internal::GetCapturedStdout();
  zel_set_debug_level(0);
  // Other modules may trace at this level too: ours in their order.
  size_t at = 0;
  for (const char* line : {"pfa_compress_file: Compress a file into a new file.\n",
                           "pfa_uncompress_file: Uncompress a file into a new file.\n",
                           "pfa_compress_buffer: Compress a buffer into an open file.\n",
                           "pfa_compress_done: Finish a compression.\n"}) {
    at = traced.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << " in\n" << traced;
  }
}

// Buffers handed one at a time make the stream of the whole file.
TEST_F(ZFormatTest, BuffersMakeTheStreamOfTheFile) {
  const std::string data = mixed_data(700000);
  write("in/data.prt", data);
  std::string whole;
  ASSERT_EQ(compress("data.prt", &whole), PFA_E_NO_ERROR);
  ZelFile dst = named("C:\\out\\parts.prt");
  ASSERT_EQ(pfa_fopen(&dst, 0, "wb"), PFA_E_NO_ERROR);
  PfaZState* state = nullptr;
  std::mt19937 random(9);
  for (size_t at = 0; at < data.size();) {
    const size_t n = std::min<size_t>(random() % 9000, data.size() - at);
    ASSERT_EQ(pfa_compress_buffer(&dst, &state, data.data() + at, static_cast<int>(n)),
              PFA_E_NO_ERROR);
    at += n;
  }
  ASSERT_EQ(pfa_compress_done(&dst, &state), PFA_E_NO_ERROR);
  EXPECT_EQ(state, nullptr);
  pfa_close(&dst);
  EXPECT_EQ(read_record(dst), whole);
  EXPECT_EQ(whole, z_compress(data));
}

// ---- Interchange with the system's compress and gzip ----

TEST_F(ZFormatTest, InterchangeWithCompressAndGzip) {
  if (!tools_present()) GTEST_SKIP() << "compress (ncompress) or gzip is not installed";
  // Until the table is full both write the same bytes; from then on
  // compress tests its ratio at other bytes than the ones fixed here, so its
  // clear codes (and all behind them) come elsewhere.
  struct Case {
    const char* what;
    std::string data;
    bool same_bytes;
  };
  const Case cases[] = {
      {"empty", "", true},
      {"one byte", "a", true},
      {"text", text_data(300000), true},
      {"binary with zero bytes", binary_data(400000), false},
      {"incompressible random data", random_data(500000), false},
      {"16-bit codes and table clears",
       text_data(200000) + random_data(400000) + text_data(300000), false},
      {"10 MB of mixed data", mixed_data(10u << 20), false},
  };
  const std::string in = native("in/data.prt");
  const std::string ours_file = native("ours.Z"), theirs_file = native("theirs.Z");
  const std::string back = native("back");
  for (const Case& c : cases) {
    write("in/data.prt", c.data);
    std::string ours;
    ASSERT_EQ(compress("data.prt", &ours), PFA_E_NO_ERROR) << c.what;
    write("ours.Z", ours);
    for (const char* tool : {COMPRESS, GZIP}) {
      ASSERT_EQ(run_tool({tool, "-dc"}, ours_file, back), 0) << c.what << " " << tool;
      EXPECT_TRUE(read("back") == c.data) << c.what << ": " << tool << " -dc of ours";
    }
    // compress answers 2 when its output is not smaller than its input.
    const int made = run_tool({COMPRESS, "-b16", "-c"}, in, theirs_file);
    ASSERT_TRUE(made == 0 || made == 2) << c.what;
    fs::copy_file(theirs_file, native("in/theirs.prt"), fs::copy_options::overwrite_existing);
    std::string expanded;
    ASSERT_EQ(uncompress("theirs.prt", &expanded), PFA_E_NO_ERROR) << c.what;
    EXPECT_TRUE(expanded == c.data) << c.what << ": ours of compress -b16";
    clear_out();
    const std::string theirs = read("theirs.Z");
    std::printf("  [%s] %zu bytes -> ours %zu, compress -b16 %zu: %s\n", c.what, c.data.size(),
                ours.size(), theirs.size(),
                ours == theirs ? "byte for byte equal" : "DIFFERENT bytes");
    if (c.same_bytes) {
      EXPECT_TRUE(ours == theirs) << c.what << ": ours and compress -b16 differ";
    }
  }
}

// Narrower maximum widths of other writers expand too. (compress -b9 writes
// streams that neither it nor gzip can expand, so it is not among them.)
TEST_F(ZFormatTest, NarrowerStreamsOfCompressExpand) {
  if (!tools_present()) GTEST_SKIP() << "compress (ncompress) is not installed";
  const std::string data = text_data(200000) + random_data(100000) + text_data(100000);
  write("in/data.prt", data);
  for (const char* bits : {"10", "12", "14"}) {
    const int made = run_tool({COMPRESS, "-b", bits, "-c"}, native("in/data.prt"), native("in/n.prt"));
    ASSERT_TRUE(made == 0 || made == 2) << bits;
    std::string expanded;
    EXPECT_EQ(uncompress("n.prt", &expanded), PFA_E_NO_ERROR) << bits;
    EXPECT_TRUE(expanded == data) << "compress -b" << bits;
    clear_out();
  }
}

}  // namespace
