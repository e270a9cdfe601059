// Message files: telling the forms apart, loading compiled and text files
// (and refusing damaged ones), and the readers of the text form.
#include "messages/msgfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "files/coreinit.h"
#include "files/tests/wide_support.h"
#include "foundation/getmem.h"
#include "foundation/wstring.h"
#include "foundation/wtext.h"
#include "messages/msgcat.h"
#include "messages/restext.h"
#include "messages/tests/mstg_support.h"
#include "messages/tests/search_fixture.h"
#include "platform/base.h"

namespace {


// A stream holding the bytes, positioned at the start.
using Stream = std::unique_ptr<FILE, int (*)(FILE*)>;
// The stream comes from tmpfile and is closed by its deleter, so a test that stops early at an
// ASSERT still gives it back. Empty input leaves a stream that is at its end on the first read.
Stream stream_of(const std::string& bytes) {
  Stream stream(tmpfile(), fclose);
  EXPECT_NE(stream, nullptr);
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), stream.get());
  // A stream open for update needs a positioning call between writing and reading. This one also
  // puts the loader at byte 0.
  rewind(stream.get());
  return stream;
}

// --- A compiled file, made byte by byte ---

struct Compiled {
  // The loader accepts 0 here; the tests set 1 to get a header that fails validation.
  int32_t format = 0;
  int32_t first = 0;
  int32_t last = 0;
  std::vector<MstgHashEntry> table;
  std::u16string text;
  // Header values that differ from the blocks, when set.
  bool own_sizes = false;
  // Both sizes are ignored unless own_sizes is set. They are 64 bits wide so that a test can write
  // a value such as 99999999999, which no int32_t holds.
  int64_t hash_size = 0;
  int64_t text_length = 0;
};

// Header numbers are decimal text, left-aligned and filled with blanks to the fixed width. A
// number with more digits than the width would be cut by resize without notice, so test values
// must fit.
std::string field(int64_t value) {
  std::string text = std::to_string(value);
  text.resize(MSTG_FIELD_WIDTH, ' ');
  return text;
}

// Writes the value low byte first, whatever the byte order of the host. For example, 105 becomes
// 69 00 00 00 in hex, and -1 becomes four FF bytes. Going through uint32_t keeps the shifts of
// negative values well defined.
void put32(std::string* out, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<char>(bits >> shift));
}

// Lays out the header, then the hash table with 8 bytes for a slot, then the text with 2 bytes for
// a unit. The header is the opening mark, five fields (format, first, last, table slots, text
// units), 19 blanks and a closing '~'. With own_sizes set, just the two size fields change and the
// blocks stay as they are, which is how a header that lies about its file is made.
std::string bytes_of(const Compiled& c) {
  std::string out = "#msgcmp ~";
  out += field(c.format) + field(c.first) + field(c.last);
  out += field(c.own_sizes ? c.hash_size : static_cast<int64_t>(c.table.size()));
  out += field(c.own_sizes ? c.text_length : static_cast<int64_t>(c.text.size()));
  // This '~' stands at MSTG_FIELD_END, the position that the damaged-file test blanks out. A
  // change to the blanks or to the number of fields would move it.
  out += std::string(19, ' ') + "~";
  for (const MstgHashEntry& slot : c.table) {
    put32(&out, slot.number);
    put32(&out, slot.offset);
  }
  for (char16_t unit : c.text) {
    // Units are stored low byte first too: U+4E2D goes out as 2D 4E.
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  }
  return out;
}

// The messages placed by the probe into a table of `size` slots.
Compiled compiled(int32_t first, int32_t last, const std::map<int32_t, std::string>& messages,
                  int32_t size) {
  // Places messages by open addressing: start at mstg_hash_start and step on, wrapping at the end,
  // until a free slot turns up. The size must be at least the number of messages. With three
  // messages in 3 slots the loop still ends but leaves a full table, and with 2 slots it would
  // never end.
  Compiled c;
  c.first = first;
  c.last = last;
  // A number of -1 marks a free slot, so the whole table has to hold it before the first probe.
  c.table.assign(static_cast<size_t>(size), MstgHashEntry{-1, 0});
  for (const auto& [number, text] : messages) {
    int32_t i = mstg_hash_start(number, size);
    while (c.table[static_cast<size_t>(i)].number != -1) i = (i + 1) % size;
    // The offset counts units, not bytes, and is taken before the text is appended. For THREE the
    // offsets are 0, 6 and 12, since "hello" and "world" take 6 units each with their final 0.
    c.table[static_cast<size_t>(i)] = {number, static_cast<int32_t>(c.text.size())};
    c.text += W(text);
    c.text.push_back(0);
  }
  return c;
}

// Together these take 13 units: 6 + 6 + 1. The damaged-file cases rely on that total, and 199
// covers a text that is present but empty.
const std::map<int32_t, std::string> THREE = {{100, "hello"}, {105, "world"}, {199, ""}};

// Wraps the entries in the include, start and end markers. The words after the range, the header
// comment and the line after the end marker are there to show that the loader takes no message
// from them.
std::string text_file(int first, int last, const std::string& body) {
  return "/*MESSAGE_INCLUDE " + std::to_string(first) + " " + std::to_string(last) +
         " the rest is not read*/\n/* a header comment */\n/*MESSAGE_START*/\n" + body +
         "/*MESSAGE_END*/\nafter the end\n";
}

// Saves and restores the process-wide language code and translation mode around each test, and
// owns one descriptor that the load helpers reuse. English is set as the starting language, so a
// test that needs another one must set it itself.
class MsgFile : public SearchFixture {
 protected:
  void SetUp() override {
    SearchFixture::SetUp();
    mstg_reset();
    saved_lang_ = zel_get_lang_code();
    zel_set_lang_code(ZEL_LANG_ENGLISH);
    saved_mode_ = get_text_translation_mode();
  }
  void TearDown() override {
    // The descriptor's blocks go back before the catalogue and the base fixture are taken down.
    // Tests may therefore leave a loaded file in desc_.
    release(&desc_);
    mstg_reset();
    set_text_translation_mode(saved_mode_);
    zel_set_lang_code(saved_lang_);
    SearchFixture::TearDown();
  }

  // Gives back the three blocks a descriptor owns, but not the descriptor, which may be a plain
  // member. It runs again on the same descriptor from desc() and TearDown, so the pointers have to
  // be null afterwards.
  static void release(MstgFileDesc* desc) {
    rlsmem_and_null(&desc->name);
    rlsmem_and_null(&desc->hash);
    rlsmem_and_null(&desc->text);
  }
  // The fixture's descriptor, named "t.msg".
  MstgFileDesc* desc(int32_t first, int32_t last, int32_t state) {
    // The blocks of an earlier load must go first, because the assignment below overwrites the
    // pointers to them.
    release(&desc_);
    desc_ = MstgFileDesc{};
    desc_.first = first;
    desc_.last = last;
    desc_.state = state;
    // Six units: five characters and the final 0. The name has to come from getmem because a load
    // releases it, on success as well as on failure; a literal could not be used here.
    desc_.name = static_cast<ZelWchar*>(getmem(6 * 2));
    memcpy(desc_.name, u"t.msg", 6 * 2);
    return &desc_;
  }
  // Loads the bytes into the fixture's descriptor; what was printed.
  std::string load(const std::string& bytes, int32_t first, int32_t last, int32_t state,
                   int* result) {
    // The stream lives until this function returns, so it is closed after the load. Later lookups
    // work from the blocks in desc_ alone.
    Stream stream = stream_of(bytes);
    MstgFileDesc* d = desc(first, last, state);
    return diagnostics([&] { *result = mstg_load_file(d, stream.get()); });
  }
  // Looks a number up in the loaded table and follows its offset into the text block. "(none)"
  // stands for a number that is not in the table, which keeps it apart from a message whose text
  // is empty. The load must have succeeded, since a refused file leaves both blocks null.
  std::string text(int32_t number) const {
    const int32_t slot = mstg_hash_find(desc_.hash, desc_.hash_size, number);
    return slot < 0 ? "(none)" : N(desc_.text + desc_.hash[slot].offset);
  }
  // The lines a reader gives for the bytes, to the end of the stream.
  static std::vector<std::string> lines(const std::string& bytes, int skip_empty) {
    // Reads until the reader answers null. An empty line that is kept comes back as a pointer to
    // an empty text, so it does not end the loop. N copies the line before the next read.
    Stream stream = stream_of(bytes);
    std::vector<std::string> out;
    for (const ZelWchar* line = mstg_read_line(stream.get(), skip_empty); line != nullptr;
         line = mstg_read_line(stream.get(), skip_empty)) {
      out.push_back(N(line));
    }
    return out;
  }

  MstgFileDesc desc_{};
  int32_t saved_lang_ = 0;
  int saved_mode_ = 0;
};

TEST_F(MsgFile, ValidateTellsTheFormsApart) {
  Compiled format_one = compiled(100, 199, THREE, 5);
  format_one.format = 1;
  const std::string unable = "MSTG: Unable to validate message file t.msg\n";
  // For the text form, the include marker may follow empty lines, a tab may part the numbers, and
  // 7 7 is a valid range of one number. A reversed range, a missing second number or a blank
  // inside the marker makes the file invalid.
  struct Case {
    const char* what;
    std::string bytes;
    int32_t state, first, last;
    std::string printed;
  } cases[] = {
      {"compiled", bytes_of(compiled(100, 199, THREE, 5)), MSTG_STATE_COMPILED, 100, 199, ""},
      {"text", text_file(100, 199, ""), MSTG_STATE_TEXT, 100, 199, ""},
      {"text after empty lines", "\n\n/*MESSAGE_INCLUDE 5\t9*/\n", MSTG_STATE_TEXT, 5, 9, ""},
      {"equal bounds", "/*MESSAGE_INCLUDE 7 7*/", MSTG_STATE_TEXT, 7, 7, ""},
      {"reversed range", "/*MESSAGE_INCLUDE 9 5*/\n", MSTG_STATE_INVALID, -1, -1, unable},
      {"one number", "/*MESSAGE_INCLUDE 9*/\n", MSTG_STATE_INVALID, -1, -1, unable},
      {"blank in the marker", "/* MESSAGE_INCLUDE 1 2*/\n", MSTG_STATE_INVALID, -1, -1, unable},
      {"format number 1", bytes_of(format_one), MSTG_STATE_INVALID, -1, -1, unable},
      {"empty", "", MSTG_STATE_INVALID, -1, -1, unable},
  };
  for (const Case& c : cases) {
    Stream stream = stream_of(c.bytes);
    // The bounds start at -1 so that the invalid cases can show they are not written: even "9 5",
    // where both numbers can be read, leaves -1 in each.
    int32_t first = -1;
    int32_t last = -1;
    int32_t state = -1;
    const std::string printed = diagnostics(
        [&] { state = mstg_validate_file(u"t.msg", stream.get(), &first, &last); });
    EXPECT_EQ(state, c.state) << c.what;
    EXPECT_EQ(first, c.first) << c.what;
    EXPECT_EQ(last, c.last) << c.what;
    EXPECT_EQ(printed, c.printed) << c.what;
  }
  // A null stream is reported like an invalid file, and the two bounds may be null with it.
  EXPECT_EQ(diagnostics([] { mstg_validate_file(u"t.msg", nullptr, nullptr, nullptr); }), unable);
}

TEST_F(MsgFile, CompiledFilesLoadAsStored) {
  int result = 0;
  EXPECT_EQ(load(bytes_of(compiled(100, 199, THREE, 5)), 100, 199, MSTG_STATE_DECLARED, &result),
            "");
  ASSERT_EQ(result, 1);
  EXPECT_EQ(desc_.state, MSTG_STATE_COMPILED);
  // The name is released once the file is loaded; from then on the descriptor holds just the table
  // and the text.
  EXPECT_EQ(desc_.name, nullptr);
  EXPECT_EQ(desc_.hash_size, 5);
  EXPECT_EQ(desc_.text_length, 13);
  EXPECT_EQ(text(100), "hello");
  EXPECT_EQ(text(105), "world");
  EXPECT_EQ(text(199), "");
  EXPECT_EQ(text(101), "(none)");

  // Texts beyond 7 bits keep their units; trailing bytes are not read.
  Compiled wide = compiled(1, 9, {{1, "x"}}, 2);
  // Replaces the text made for "x" but keeps its table entry. This works because the message is
  // the first one: its offset is 0 in either text.
  wide.text = u"\u00e9\u4e2d";
  wide.text.push_back(0);
  EXPECT_EQ(load(bytes_of(wide) + "trailing", 1, 9, MSTG_STATE_COMPILED, &result), "");
  ASSERT_EQ(result, 1);
  const int32_t slot = mstg_hash_find(desc_.hash, desc_.hash_size, 1);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(std::u16string(desc_.text + desc_.hash[slot].offset), u"\u00e9\u4e2d");
}

// Damaged compiled files are refused whole, never read out of bounds.
TEST_F(MsgFile, DamagedCompiledFilesAreRefused) {
  // Where the fault is found decides what is printed. A header that fails validation gives both
  // lines, while bad sizes, slots or text behind a readable header give the second line alone.
  const std::string failed = "MSTG: Failed to load message file t.msg\n";
  const std::string unable = "MSTG: Unable to validate message file t.msg\n" + failed;
  const Compiled good = compiled(100, 199, THREE, 5);
  // Changes a copy, so the cases stay independent of each other and each one carries a single
  // fault.
  auto with = [&good](const std::function<void(Compiled&)>& change) {
    Compiled c = good;
    change(c);
    return bytes_of(c);
  };
  // Changes the sizes the header states and leaves the blocks alone, so the stated sizes no longer
  // agree with the bytes that follow.
  auto sizes = [&with](int64_t hash_size, int64_t text_length) {
    return with([=](Compiled& c) {
      c.own_sizes = true;
      c.hash_size = hash_size;
      c.text_length = text_length;
    });
  };
  // Overwrites the entry of message 105 where it stands, without placing it anew. The other two
  // entries stay good, so one bad slot is enough to refuse the file.
  auto slot = [&with](int32_t number, int32_t offset) {
    return with([=](Compiled& c) {
      for (MstgHashEntry& s : c.table) {
        if (s.number == 105) s = {number, offset};
      }
    });
  };
  const std::string whole = bytes_of(good);
  std::string no_tilde = whole;
  no_tilde[MSTG_FIELD_END] = ' ';
  // The limits are tight. The good file has 5 slots (40 bytes) and 13 units (26 bytes) behind its
  // header. Stating 14 units asks for 2 bytes too many, and stating 6 slots asks for 8. Offsets
  // run from 0 to 12, so 13 is the first bad one. The full table has three messages in 3 slots,
  // which leaves no free slot to end a probe for an absent number.
  struct Case {
    const char* what;
    std::string bytes;
    std::string printed;
  } cases[] = {
      {"header cut short", whole.substr(0, 50), unable},
      {"header without its closing mark", no_tilde, unable},
      {"format number 1", with([](Compiled& c) { c.format = 1; }), unable},
      {"garbage", "\x01\xff garbage \x80\x7f\n\n#msgcmp", unable},
      {"hash size 0", sizes(0, 13), failed},
      {"hash size negative", sizes(-5, 13), failed},
      {"hash size huge", sizes(2000000000, 13), failed},
      {"hash size beyond 32 bits", sizes(99999999999, 13), failed},
      {"text length 0", sizes(5, 0), failed},
      {"text length negative", sizes(5, -13), failed},
      {"text length beyond the file", sizes(5, 14), failed},
      {"table beyond the file", sizes(6, 13), failed},
      {"file one unit short", whole.substr(0, whole.size() - 2), failed},
      {"number above 24 bits", slot(0x1000000, 6), failed},
      {"number negative", slot(-2, 6), failed},
      {"offset negative", slot(105, -1), failed},
      {"offset at the end", slot(105, 13), failed},
      {"text without a final 0", with([](Compiled& c) { c.text.back() = u'x'; }), failed},
      {"full table", bytes_of(compiled(100, 199, THREE, 3)), failed},
  };
  for (const Case& c : cases) {
    // Starts at -1 so that the 0 checked below must have been written by the load.
    int result = -1;
    EXPECT_EQ(load(c.bytes, 100, 199, MSTG_STATE_DECLARED, &result), c.printed) << c.what;
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_EQ(desc_.hash, nullptr) << c.what;
    EXPECT_EQ(desc_.text, nullptr) << c.what;
    EXPECT_EQ(desc_.name, nullptr) << c.what;
  }
  // A file validated earlier is checked just the same.
  int result = -1;
  EXPECT_EQ(load(sizes(5, 14), 100, 199, MSTG_STATE_COMPILED, &result), failed);
  EXPECT_EQ(result, 0);
}

TEST_F(MsgFile, LoadFailsWithoutStreamOrName) {
  int result = -1;
  MstgFileDesc* d = desc(1, 9, MSTG_STATE_TEXT);
  EXPECT_EQ(diagnostics([&] { result = mstg_load_file(d, nullptr); }),
            "MSTG: Failed to load message file t.msg\n");
  EXPECT_EQ(result, 0);
  // The failed load has released the name already. The next call on the same descriptor therefore
  // meets a null name, although its stream is good.
  EXPECT_EQ(d->name, nullptr);
  // Once the name is released the load fails at once, silently.
  Stream stream = stream_of(text_file(1, 9, "#define A 1 /*a*/\n"));
  EXPECT_EQ(diagnostics([&] { result = mstg_load_file(d, stream.get()); }), "");
  EXPECT_EQ(result, 0);
  // A declared range that differs from the header.
  EXPECT_EQ(load(text_file(1, 9, "#define A 1 /*a*/\n"), 1, 8, MSTG_STATE_DECLARED, &result),
            "MSTG: Message range for file t.msg declared wrongly: 1-8 vs 1-9\n"
            "MSTG: Failed to load message file t.msg\n");
  EXPECT_EQ(desc_.state, MSTG_STATE_INVALID);
  // The bytes and the range are good here. The load fails because the descriptor is already marked
  // invalid.
  EXPECT_EQ(load(text_file(1, 9, "#define A 1 /*a*/\n"), 1, 9, MSTG_STATE_INVALID, &result),
            "MSTG: Failed to load message file t.msg\n");
}

TEST_F(MsgFile, TextFilesAreParsedAndHashed) {
  // Three messages in different layouts: quotes around the whole text, quotes around one word, and
  // a comment over three lines with both kinds of line ending. The empty line, the line of blanks
  // and the remark between them must yield neither a message nor a diagnostic.
  const std::string body =
      "#define A 100 /* \"quoted text\" */\n"
      "\n"
      "/* a remark between messages */\n"
      "#define B 101 /*a \"word\" here*/\n"
      "   \t\n"
      "#  define   C   102   /*one\n"
      "two\r\n"
      "three  */\n";
  int result = 0;
  EXPECT_EQ(load(text_file(100, 199, body), 100, 199, MSTG_STATE_DECLARED, &result), "");
  ASSERT_EQ(result, 1);
  EXPECT_EQ(desc_.state, MSTG_STATE_TEXT);
  EXPECT_EQ(desc_.hash_size, 6);  // 3 * 4 / 3 + 2
  // Quotes are dropped when they enclose the whole text, and kept when they are around a word
  // inside it, as in 101.
  EXPECT_EQ(text(100), "quoted text");
  EXPECT_EQ(text(101), "a \"word\" here");
  // A line break inside a comment is stored as the two characters backslash and n, with a carriage
  // return and newline pair counting as one break. The blanks before the closing mark are trimmed.
  EXPECT_EQ(text(102), "one\\ntwo\\nthree");
  // Each text counts with its final 0: 11 + 1, 13 + 1 and 15 + 1, which makes 42 units.
  EXPECT_EQ(desc_.text_length, 12 + 14 + 16);
  int32_t used = 0;
  for (int32_t i = 0; i < desc_.hash_size; i++) used += desc_.hash[i].number != -1 ? 1 : 0;
  EXPECT_EQ(used, 3);
}

TEST_F(MsgFile, TextFileFaults) {
  // Most faults cost one entry, and the load still answers 1 if a message remains. With a
  // duplicate number the first text wins. A number outside the file's range, such as 10 in 1-9,
  // refuses the whole file instead, even though message 2 was good.
  struct Case {
    const char* what;
    std::string bytes;
    int result;
    std::map<int32_t, std::string> texts;
    std::string printed;
  } cases[] = {
      {"no messages", text_file(1, 9, ""), 0, {}, "MSTG: Failed to load message file t.msg\n"},
      {"duplicates",
       text_file(1, 9, "#define A 5 /*first*/\n#define B 5 /*second*/\n#define C 6 /*c*/\n"),
       1,
       {{5, "first"}, {6, "c"}},
       "MSTG: message 5 duplicated in message file t.msg\n"},
      {"numbers out of range",
       text_file(1, 9, "#define A 16777216 /*x*/\n#define B -1 /*y*/\n#define C 2 /*c*/\n"), 1,
       {{2, "c"}},
       "MSTG: Message tag 16777216 out of range in file t.msg\n"
       "MSTG: Message tag -1 out of range in file t.msg\n"},
      {"outside the declared range", text_file(1, 9, "#define A 2 /*a*/\n#define B 10 /*b*/\n"),
       0, {},
       "MSTG: Message range not as declared in file t.msg\n"
       "MSTG: Failed to load message file t.msg\n"},
      {"entries that do not parse",
       text_file(1, 9,
                 "#define X /*no number*/\n#defined Y 3 /*word*/\nstray /*text*/\n"
                 "#define Z " + std::string(250, ' ') + "4 /*long*/\n#define A 1 /*a*/\n"),
       1, {{1, "a"}, {3, "(none)"}, {4, "(none)"}},
       "MSTG: Error parsing line #define X \n"
       "MSTG: Error parsing line #defined Y 3 \n"
       "MSTG: Error parsing line stray \n"
       "MSTG: Error parsing line #define Z " + std::string(250, ' ') + "4 \n"},
      {"a define inside a comment",
       text_file(1, 9, "#define A 1 /*start\n#define B 2 /*inner*/\n"), 1,
       {{1, "start\\n#define B 2 /*inner"}, {2, "(none)"}},
       // Once for the counting and once for the filling.
       "MSTG: Warning: '#' found at start of line: #define B 2 /*inner*/. \n"
       "MSTG: Warning: '#' found at start of line: #define B 2 /*inner*/. \n"},
      {"continued lines", text_file(1, 9, "#define A 1 /*first \\  \n second*/\n"), 1,
       {{1, "first  second"}}, ""},
      {"after the end", "/*MESSAGE_INCLUDE 1 9*/\n/*MESSAGE_START*/\n/*MESSAGE_END*/\n"
                        "#define A 1 /*a*/\n", 0, {},
       "MSTG: Failed to load message file t.msg\n"},
      // The entry runs on to the next closing mark, which swallows the end.
      {"no closing comment", text_file(1, 9, "#define A 1 /*a*/\n#define B 2 /*b\n"), 1,
       {{1, "a"}, {2, "b\\n/*MESSAGE_END"}}, "MSTG: Error parsing line after the end\n"},
  };
  for (const Case& c : cases) {
    int result = -1;
    EXPECT_EQ(load(c.bytes, 1, 9, MSTG_STATE_TEXT, &result), c.printed) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
    for (const auto& [number, expected] : c.texts) EXPECT_EQ(text(number), expected) << c.what;
  }
}

// What a load allocates belongs to the descriptor: nothing else is left.
TEST_F(MsgFile, LoadingLeavesNoStrayBlocks) {
  const std::string files[] = {
      text_file(1, 9,
                "#define A 1 /*a|b*/\n#define A 1 /*dup*/\nstray /*x*/\n"
                "#define B 2 /*\"b\nc\"*/\n"),
      bytes_of(compiled(100, 199, THREE, 5)),
      bytes_of(compiled(100, 199, THREE, 3)),
      "garbage",
  };
  int result = 0;
  // A first pass before any counting. Blocks that are allocated on first use and then kept would
  // otherwise look like leftovers of the first measured load.
  for (const std::string& bytes : files) load(bytes, 1, 199, MSTG_STATE_DECLARED, &result);
  // The next load releases whatever desc_ still holds. If that were counted in `before`, it could
  // hide a block that was left behind.
  release(&desc_);
  for (int32_t lang : {ZEL_LANG_ENGLISH, ZEL_LANG_GERMAN}) {
    zel_set_lang_code(lang);
    for (const std::string& bytes : files) {
      int32_t before = 0;
      getmem_counters(&before, nullptr, nullptr, nullptr);
      load(bytes, 1, 199, MSTG_STATE_DECLARED, &result);
      // The descriptor's own blocks must be gone before the second count, so that a difference can
      // come just from blocks nobody owns.
      release(&desc_);
      int32_t after = 0;
      getmem_counters(&after, nullptr, nullptr, nullptr);
      EXPECT_EQ(after, before) << lang << ": " << bytes.substr(0, 20);
    }
  }
}

// Without a start marker nothing loads, and the language code is what it was.
TEST_F(MsgFile, StartMarkerKeepsTheLanguageCode) {
  // A language other than the fixture's English, so that a switch to another code which is not
  // undone shows up in the checks below.
  zel_set_lang_code(ZEL_LANG_GERMAN);
  int result = -1;
  EXPECT_EQ(load("/*MESSAGE_INCLUDE 1 9*/\n#define A 1 /*a|b*/\n", 1, 9, MSTG_STATE_TEXT, &result),
            "MSTG: Failed to load message file t.msg\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(zel_get_lang_code(), ZEL_LANG_GERMAN);
  // With one, the texts are taken in the language, and header comments
  // need no translation.
  EXPECT_EQ(load(text_file(1, 9, "#define A 1 /*a|b*/\n#define B 2 /*only base*/\n"), 1, 9,
                 MSTG_STATE_TEXT, &result),
            "MSTG: Translation missing for: only base\n"
            "MSTG: Translation missing for: only base\n");
  // A missing translation is not a failure: the base text is used. It is reported twice because
  // the entries are read once for counting and once for filling.
  EXPECT_EQ(result, 1);
  EXPECT_EQ(text(1), "b");
  EXPECT_EQ(text(2), "only base");
  EXPECT_EQ(zel_get_lang_code(), ZEL_LANG_GERMAN);
}

TEST_F(MsgFile, LineReader) {
  using Lines = std::vector<std::string>;
  // A line goes on when it ends in an odd number of backslashes, with blanks after them ignored.
  // The last backslash and those blanks are dropped: three backslashes before "b" give two and
  // "b", while two end the line and both stay. Blanks before the backslash and at the start of the
  // next line are kept, hence the two blanks in "a  b".
  struct Case {
    const char* what;
    std::string bytes;
    int skip;
    Lines expected;
  } cases[] = {
      {"plain", "a\nb\n", 1, {"a", "b"}},
      {"last line without newline", "a\nb", 1, {"a", "b"}},
      {"empty lines skipped", "\na\n\n\nb\n\n", 1, {"a", "b"}},
      {"empty lines kept", "\na\n\nb\n", 0, {"", "a", "", "b"}},
      {"only empty lines", "\n\n\n", 1, {}},
      {"nothing", "", 0, {}},
      {"backslash continues", "a\\\nb\nc\n", 1, {"ab", "c"}},
      {"backslash and blanks continue", "a \\  \t\n b\n", 1, {"a  b"}},
      {"two backslashes do not", "a\\\\\nb\n", 1, {"a\\\\", "b"}},
      {"three backslashes do", "a\\\\\\\nb\n", 1, {"a\\\\b"}},
      {"a character after the backslash", "a\\ x\nb\n", 1, {"a\\ x", "b"}},
      {"continued into the end", "a\\\n", 1, {"a"}},
      {"continued into an empty line", "a\\\n\nb\n", 1, {"a", "b"}},
      {"carriage returns are kept", "a\r\nb\r\n", 1, {"a\r", "b\r"}},
      {"long line", std::string(500, 'x') + "\ny\n", 1, {std::string(500, 'x'), "y"}},
      // Far beyond the growth steps: read whole, in linear time.
      {"very long line", std::string(3'000'000, 'x') + "\ny\n", 1, {std::string(3'000'000, 'x'), "y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(lines(c.bytes, c.skip), c.expected) << c.what;
}

TEST_F(MsgFile, EntryReaderJoinsLinesToTheCommentsEnd) {
  // Blank lines before an entry are skipped, but the one inside the first comment belongs to its
  // text. The third entry has no opening mark, which shows that the closing mark alone ends an
  // entry.
  Stream stream = stream_of(
      "  \n\t\n#define A 1 /*x\n\ny*/ tail\n#define B 2 /*z*/\n" + std::string(3000, 'w') +
      "\n*/\n\n");
  // The entry runs to the end of the line that holds the closing mark, so " tail" is still part of
  // it, without the final newline.
  EXPECT_EQ(N(mstg_read_entry(stream.get())), "#define A 1 /*x\n\ny*/ tail");
  EXPECT_EQ(N(mstg_read_entry(stream.get())), "#define B 2 /*z*/");
  EXPECT_EQ(N(mstg_read_entry(stream.get())), std::string(3000, 'w') + "\n*/");
  EXPECT_EQ(mstg_read_entry(stream.get()), nullptr);
}

TEST_F(MsgFile, CommentText) {
  struct Case {
    const char* what;
    int32_t lang;
    int mode;
    std::string entry;
    std::string text;
    std::string cut;
    std::string printed;
  } cases[] = {
      {"plain", 0, TEXT_TRANSLATION_PREFER, "#define A 1 /*  text  */ x", "text", "#define A 1 ",
       ""},
      {"no close", 0, TEXT_TRANSLATION_PREFER, "a /* open", "(null)", "a /* open", ""},
      {"no open", 0, TEXT_TRANSLATION_PREFER, "a */", "(null)", "a */", ""},
      {"slash star slash", 0, TEXT_TRANSLATION_PREFER, "/*/", "(null)", "/*/", ""},
      {"empty", 0, TEXT_TRANSLATION_PREFER, "/**/", "", "", ""},
      {"quoted", 0, TEXT_TRANSLATION_PREFER, "/* \"q t\" */", "q t", "", ""},
      {"opening quote only", 0, TEXT_TRANSLATION_PREFER, "/*\"open*/", "open", "", ""},
      {"quoted word inside", 0, TEXT_TRANSLATION_PREFER, "/*say \"hi\"*/", "say \"hi\"", "", ""},
      {"newlines", 0, TEXT_TRANSLATION_PREFER, "/*x\ny\r\nz\r*/", "x\\ny\\nz", "", ""},
      {"translation", 0, TEXT_TRANSLATION_PREFER, "/*base|trans*/", "trans", "", ""},
      {"base text", 0, TEXT_TRANSLATION_BASE, "/*base|trans*/", "base", "", ""},
      {"raw text", 0, TEXT_TRANSLATION_RAW, "/*x\ny|z*/", "x\ny|z", "", ""},
      {"language: translation", ZEL_LANG_GERMAN, TEXT_TRANSLATION_PREFER, "/*base|trans*/",
       "trans", "", ""},
      {"language: missing", ZEL_LANG_GERMAN, TEXT_TRANSLATION_PREFER, "/*base*/", "base", "",
       "MSTG: Translation missing for: base\n"},
      {"language: end marker", ZEL_LANG_GERMAN, TEXT_TRANSLATION_PREFER, "/*MESSAGE_END*/",
       "MESSAGE_END", "", ""},
      {"language: include marker", ZEL_LANG_GERMAN, TEXT_TRANSLATION_PREFER,
       "/*MESSAGE_INCLUDE 1 2*/", "MESSAGE_INCLUDE 1 2", "", ""},
      {"language: blank", ZEL_LANG_GERMAN, TEXT_TRANSLATION_PREFER, "/*  */", "", "", ""},
  };
  for (const Case& c : cases) {
    zel_set_lang_code(c.lang);
    set_text_translation_mode(c.mode);
    // The call shortens the entry in place, so it needs a writable copy of its own.
    std::u16string entry = W(c.entry);
    ZelWchar* text = nullptr;
    const std::string printed = diagnostics([&] { text = mstg_comment_text(entry.data()); });
    EXPECT_EQ(N(text), c.text) << c.what;
    // Read through c_str, because the call ends the text with a 0 and the string's own size does
    // not change.
    EXPECT_EQ(N(entry.c_str()), c.cut) << c.what;
    EXPECT_EQ(printed, c.printed) << c.what;
    // The text belongs to the caller. In the cases without a comment it is null, and it is
    // released the same way.
    rlsmem(text);
  }
  EXPECT_EQ(mstg_comment_text(nullptr), nullptr);
}

TEST_F(MsgFile, EscapeNewlines) {
  // A newline becomes backslash and n, and a carriage return right before it is swallowed. A
  // carriage return on its own, as between c and d, stays.
  ZelWchar* escaped = mstg_escape_newlines(u"a\nb\r\nc\rd\n");
  EXPECT_EQ(N(escaped), "a\\nb\\nc\rd\\n");
  rlsmem(escaped);
  escaped = mstg_escape_newlines(u"");
  EXPECT_EQ(N(escaped), "");
  rlsmem(escaped);
}

TEST_F(MsgFile, NextMessage) {
  // The reader hands out -3 as it stands, so checking the range is left to its caller. Entry D
  // comes after the end marker and must not be reached.
  Stream stream = stream_of(
      "#define A 7 /*seven*/\n#define B x /*bad*/\n#define C -3 /*minus*/\n/*MESSAGE_END*/\n"
      "#define D 8 /*after*/\n");
  int32_t number = 0;
  ZelWchar* text = mstg_next_message(stream.get(), &number, 0);
  EXPECT_EQ(N(text), "seven");
  EXPECT_EQ(number, 7);
  rlsmem(text);
  text = mstg_next_message(stream.get(), &number, 0);  // the bad entry is passed over silently
  EXPECT_EQ(N(text), "minus");
  EXPECT_EQ(number, -3);
  rlsmem(text);
  EXPECT_EQ(mstg_next_message(stream.get(), &number, 0), nullptr);
}

// A compiled file found through the catalogue, named bare or with its range.
TEST_F(MsgFile, CompiledFilesThroughTheCatalogue) {
  Initialize_Toolkit_File_Man("zel", "C:\\zel");
  file("zel/text/usascii/messages/c.msg", bytes_of(compiled(100, 199, THREE, 5)));
  file("zel/text/usascii/messages/d.msg", bytes_of(compiled(200, 299, {{250, "d"}}, 2)));
  // The bare name has no range, so the file is validated while the index is loaded and its state
  // is already compiled. The one listed with 200 299 stays declared, and its message 250 is still
  // found by the lookup below.
  file("zel/text/mstg.ndx", "c.msg\nd.msg 200 299\n");
  MstgDirEntry* dirs = mstg_build_message_dirs();
  mstg_init(dirs);
  // Released before the index is loaded, so the catalogue cannot go on using this array.
  rlsmem(dirs);
  mstg_load_index();
  ASSERT_EQ(mstg_index_count(), 2);
  EXPECT_EQ(mstg_index_at(0)->state, MSTG_STATE_COMPILED);
  EXPECT_EQ(mstg_index_at(1)->state, MSTG_STATE_DECLARED);
  EXPECT_EQ(N(mstg_find_text(105)), "world");
  // An empty message is found and gives an empty text, while 251, inside the second file's range
  // but not in it, gives null.
  EXPECT_EQ(N(mstg_find_text(199)), "");
  EXPECT_EQ(N(mstg_find_text(250)), "d");
  EXPECT_EQ(mstg_find_text(251), nullptr);
}

}  // namespace

// In a process whose language was not read yet, the search for the start
// marker puts back the language that LANG names, not the default.
TEST(MsgFileLanguage, StartMarkerKeepsALanguageNotYetRead) {
  // The threadsafe style starts the test program anew for the child. A child that carried on from
  // this process could inherit a language that earlier tests had already read.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this test alone, so nothing has read the language yet.
  EXPECT_EXIT(
      {
        win_putenv("LANG=french");
        FILE* stream = tmpfile();
        fputs("/*MESSAGE_START*/\n", stream);
        rewind(stream);
        const int found = mstg_skip_to_start(stream);
        fclose(stream);
        exit(found == 1 && zel_get_lang_code() == ZEL_LANG_FRENCH ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
