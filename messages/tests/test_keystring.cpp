// Tests of the key-string messages: key matching and hashing, text and
// compiled message files, the table's growth, lookups at the debug levels,
// the pseudo-translation, msg_format, smsg_put_buffer and the label that
// uses it through its hook.
#include "messages/keystring.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/fatal.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/hook.h"
#include "foundation/tests/death_support.h"
#include "foundation/wstring.h"
#include "foundation/wtext.h"
#include "messages/remotefs.h"
#include "messages/restext.h"
#include "messages/search.h"
#include "messages/tests/search_fixture.h"

namespace {

// Keeps just the low byte of each UTF-16 unit, so it serves ASCII results and failure messages. A
// null pointer becomes "(NULL)", which lets a lookup that found nothing show up as an ordinary
// mismatch instead of a crash.
std::string narrow(const ZelWchar* text) {
  if (text == nullptr) return "(NULL)";
  std::string out;
  for (; *text != 0; text++) out += static_cast<char>(*text);
  return out;
}

// Widens character by character without decoding UTF-8, so the input has to be plain ASCII.
std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Binary mode keeps line ends as written. A file that cannot be opened gives an empty string, so a
// missing log shows up as a text mismatch in the caller.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// msg_format with up to ten words given.
int run_format(ZelWchar* out, int size, const char16_t* text, std::vector<intptr_t> words = {}) {
  // Pads with zero words, so all ten indexes below exist. A conversion that names a word the
  // caller left out therefore receives 0, which the error tests rely on for their null arguments.
  words.resize(10, 0);
  return msg_format(out, size, text, words[0], words[1], words[2], words[3], words[4], words[5],
                    words[6], words[7], words[8], words[9]);
}

// Passes one argument word and zeros for the rest. Tests that need the return value for a failure
// compare the pointer with nullptr directly.
ZelWchar* put(ZelWchar* out, int size, const char* key, intptr_t a0 = 0) {
  return smsg_put_buffer(out, size, key, a0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

// Arguments travel as integer words holding addresses. Numbers are passed this way too, so the
// int32_t or double must be a live variable at the time of the call, not just a value cast to a
// word.
template <typename T>
intptr_t word(const T* pointer) {
  return reinterpret_cast<intptr_t>(pointer);
}

// A compiled message file made byte by byte: "#compiled", the header's
// decimal fields, the UTF-16LE text and the 12-byte index entries.
struct CompiledEntry {
  // The key is written as given, so a type prefix such as "%CE" belongs in this string.
  std::string key;
  std::string message;
  // Position in the hash table that the index entry asks for. It takes effect when the whole table
  // comes from one compiled file with a table size; otherwise entries are placed by hash.
  int32_t slot;
};

// Overwrites four bytes, lowest first; they must already exist in the string. Going through
// uint32_t makes the shifts well defined for negative values: -1 is written as FF FF FF FF.
void put_le32(std::string* bytes, size_t at, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; i++) (*bytes)[at + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

// Describes a compiled file as data, so a test can build a correct one and then falsify a single
// header field while everything else stays consistent.
struct Compiled {
  std::vector<CompiledEntry> entries;
  int32_t table_size = 0;
  // Header fields as written; empty means the true value.
  std::string strings, text_length, index_size, table;

  // Lays the file out in three passes: first the text and its offsets in memory, then the header
  // that needs their totals, then the text and index bytes. The offsets must be known before the
  // index is written.
  std::string bytes() const {
    std::u16string text;
    std::vector<int32_t> offsets;
    for (const auto& e : entries) {
      // Offsets count UTF-16 units from the start of the text, not bytes. For the entry "Key" /
      // "Message" the key is at 0, the message at 4 (three letters and a terminator) and the text
      // is 12 units long.
      offsets.push_back(static_cast<int32_t>(text.size()));
      text += wide(e.key) + u'\0';
      offsets.push_back(static_cast<int32_t>(text.size()));
      text += wide(e.message) + u'\0';
    }
    // The header starts as blanks, so a decimal field shorter than its room is followed by blanks.
    std::string out(SMSG_HEADER_SIZE, ' ');
    out.replace(0, SMSG_COMPILED_MARK_SIZE, SMSG_COMPILED_MARK);
    auto field = [&](int32_t at, const std::string& given, int64_t value) {
      const std::string written = given.empty() ? std::to_string(value) : given;
      // Replaces as many characters as it writes, so the header keeps its length and the text
      // still begins at SMSG_HEADER_SIZE.
      out.replace(at, written.size(), written);
    };
    // Each entry contributes two strings, a key and a message, so the true count is even. Two
    // entries give 4.
    field(SMSG_HEADER_STRINGS, strings, 2 * static_cast<int64_t>(entries.size()));
    field(SMSG_HEADER_TEXT_LENGTH, text_length, static_cast<int64_t>(text.size()));
    field(SMSG_HEADER_INDEX_SIZE, index_size,
          SMSG_INDEX_ENTRY_SIZE * static_cast<int64_t>(entries.size()));
    field(SMSG_HEADER_TABLE_SIZE, table, table_size);
    // Low byte first, whatever the byte order of the machine that runs the tests.
    for (char16_t c : text) {
      out += static_cast<char>(c & 0xFF);
      out += static_cast<char>(c >> 8);
    }
    for (size_t i = 0; i < entries.size(); i++) {
      const size_t at = out.size();
      // Room for the entry is added first because put_le32 only overwrites. The offsets list holds
      // key and message in turn, so entry i uses positions 2i and 2i + 1.
      out.append(SMSG_INDEX_ENTRY_SIZE, '\0');
      put_le32(&out, at, offsets[2 * i]);
      put_le32(&out, at + 4, offsets[2 * i + 1]);
      put_le32(&out, at + 8, entries[i].slot);
    }
    return out;
  }
};

// Where the index entries begin in Compiled::bytes().
size_t index_start(const std::string& bytes, size_t entries) {
  // The index is the last part of the file, so its start is found by counting back from the end.
  // With two 12-byte entries that is 24 bytes before the end.
  return bytes.size() - entries * SMSG_INDEX_ENTRY_SIZE;
}

// Walks every slot instead of calling smsg_lookup. This finds all duplicates of a key, and it also
// works after a bare smsg_load_file, when a lookup would end the program because smsg_init has not
// run.
std::vector<std::string> table_keys_equal_to(const char16_t* key) {
  std::vector<std::string> found;
  for (int32_t i = 0; i < smsg_table_size(); i++) {
    const SmsgEntry* e = smsg_table_entry(i);
    // A slot without a key is free, so the null check has to come before the comparison.
    if (e->key != nullptr && smsg_key_equal(e->key, key)) found.push_back(narrow(e->message));
  }
  return found;
}

// Counts the slots that hold a key. Zero after a refused load shows that no entry of the damaged
// file was left behind.
int32_t used_slots() {
  int32_t used = 0;
  for (int32_t i = 0; i < smsg_table_size(); i++) used += smsg_table_entry(i)->key != nullptr;
  return used;
}

// Message files in C:\text (the text directory and the machine text
// directory of these tests), found along the components of the lists.
class KeyString : public SearchFixture {
 protected:
  // The base fixture goes first because the directory calls below build on it. The message table
  // and the language permission are global, so each test starts by putting them into a known
  // state.
  void SetUp() override {
    SearchFixture::SetUp();
    smsg_reset();
    zel_set_lang_text_permission(1);
    dir("text");
    zel_search_component_set_dir(u"ZEL_TEXT_DIR", u"C:\\text\\");
    zel_search_component_set_dir(u"MACHINE_TEXT_DIR", u"C:\\text\\");
  }
  // Undoes the global settings tests change, including the trap mode, which would stay on if a
  // test stopped early. The base fixture is taken down last, in reverse order of SetUp.
  void TearDown() override {
    smsg_reset();
    zel_set_lang_text_permission(1);
    zel_set_fatal_trap(0);
    SearchFixture::TearDown();
  }

  // Writes the list that smsg_init(u"msgs") reads, one message file name per line. Calling it
  // again replaces the list for the next start.
  void index(const std::string& lines) const { file("text/msgs.ndx", lines); }
  std::string msgerror() const { return read_file(root_.drive_c() + "/msgerror.txt"); }

  // The common table: three groups, one with a translation and one typed.
  void init_common() {
    // In a group the first line is the key, the second its message and a third the translation. An
    // empty line, a line of blanks and a line starting with "#" each separate groups, and all
    // three kinds occur here. "%CW" in front of a key gives it the type W, and the backslash and n
    // in the greeting become a line break in the result.
    file("text/app.msg",
         "# the application's messages\n"
         "Open the file\n"
         "Open the file, please\n"
         "Ouvrir le fichier\n"
         "\n"
         "Close\n"
         "Close it\n"
         "   \n"
         "%CWWarning text\n"
         "Be careful\n"
         "#\n"
         "Greeting\n"
         "Hello, %0s!\\nBye\n"
         "#\n"
         "WS:\n"
         "Workspace:\n");
    index("app.msg\n");
    ASSERT_EQ(smsg_init(u"msgs"), 1);
  }
};

// ---- keys ----

TEST(SmsgKeys, MatchIgnoringCaseBlanksPunctuationAndConversionDigits) {
  // Pairs that must match differ in case, blanks, punctuation or the digit of a conversion. The
  // conversion letter still counts: "%1s" equals "%2s" but not "%1d". Digits outside conversions
  // count as well, so "a1" and "a 2" differ. The two "Open file" rows check that a key which is a
  // prefix of the other fails in both orders.
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int equal;
  } cases[] = {
      {u"Open the file", u"open THE file", 1},
      {u"Open the file.", u"Open, the-file", 1},
      {u"Openthefile", u"Open the file", 1},
      {u"File %1s not found", u"File %2s not found", 1},
      {u"File %s", u"File s", 1},  // a lone "%" is skipped, its letter is not
      {u"x%", u"x", 1},
      {u"...", u"", 1},
      {u"Open file", u"Open files", 0},
      {u"Open files", u"Open file", 0},
      {u"abc", u"abd", 0},
      {u"a1", u"a 2", 0},
      {u"File %1s", u"File %1d", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(smsg_key_equal(c.a, c.b), c.equal) << narrow(c.a) << " / " << narrow(c.b);
  }
}

TEST(SmsgKeys, HashWeighsLettersAndDigitsAndSkipsConversions) {
  // The first counted character weighs 18 and the second 25, after folding to lower case. "Ab"
  // gives 18 * 97 + 25 * 98 = 4196, and 96 in a table of 100. Skipped characters do not use up a
  // weight: in "A-b" the b still gets 25. A table size of 0 gives 0 here instead of a division by
  // zero.
  struct Case {
    const char16_t* key;
    int32_t size;
    uint32_t hash;
  } cases[] = {
      {u"a", 100000, 18 * 97},
      {u"A", 100000, 18 * 97},
      {u"Ab", 100000, 18 * 97 + 25 * 98},
      {u"A-b %1s", 100000, 18 * 97 + 25 * 98},  // "%1s" skipped whole
      {u"a%5dz", 100000, 18 * 97 + 25 * 122},
      {u"a%Cz", 100000, 18 * 97 + 25 * 122},
      {u"Ab", 100, (18 * 97 + 25 * 98) % 100},
      {u"", 10, 0},
      {u"x", 0, 0},
      {u"%", 10, 0},
      {u"%1", 10, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(smsg_hash(c.key, c.size), c.hash) << narrow(c.key);
}

// The same call that answers 0 at debug level 0 ends the program at level 1.
TEST(SmsgKeysDeathTest, HashOfAnEmptyTableAtDebugLevelOneEnds) {
  expect_fatal("", [] {
    zel_set_debug_level(1);
    smsg_hash(u"a", 0);
  });
}

// ---- text files ----

TEST_F(KeyString, TextFileGroupsWithTranslationAndType) {
  init_common();
  int type = 0;
  // The third line of the group wins over the second, since SetUp granted the language permission.
  EXPECT_EQ(narrow(smsg_lookup(u"open THE file", &type, 0)), "Ouvrir le fichier");
  EXPECT_EQ(type, -1);
  EXPECT_EQ(narrow(smsg_lookup(u"close", nullptr, 0)), "Close it");
  EXPECT_EQ(narrow(smsg_lookup(u"Warning text.", &type, 0)), "Be careful");
  EXPECT_EQ(type, 'W');
  EXPECT_EQ(smsg_lookup(u"Nothing like it", &type, 1), nullptr);
  // The type is set to -1 on a failed lookup too, so the 'W' of the previous call does not linger.
  EXPECT_EQ(type, -1);
  EXPECT_EQ(smsg_is_initialised(), 1);
  // smsg_init has already loaded this file from the index, so naming it again is recognised and
  // its groups are not stored a second time.
  EXPECT_EQ(smsg_load_file(u"app.msg", 1), SMSG_LOAD_ALREADY);
}

TEST_F(KeyString, TranslationIsDroppedWithoutTheLanguagePermission) {
  // Has to come before init_common, so that the permission is already missing while the file is
  // read. The second line of the group is then the answer.
  zel_set_lang_text_permission(0);
  init_common();
  EXPECT_EQ(narrow(smsg_lookup(u"Open the file", nullptr, 0)), "Open the file, please");
}

TEST_F(KeyString, KeyWithoutMessageOnTheLastLineIsReportedAndDropped) {
  file("text/bad.msg", "First\nFirst message\n\nLonely key\n");
  testing::internal::CaptureStdout();
  // A key without a message does not fail the load: the result is still OK and the complete group
  // before it stays usable. The problem shows up on standard output and, in other words, in
  // msgerror.txt.
  EXPECT_EQ(smsg_load_file(u"bad.msg", 0), SMSG_LOAD_OK);
  EXPECT_EQ(captured(),
            "Missing message, after key string on line 4 in file C:\\text\\bad.msg\n"
            "  Lonely key\n");
  EXPECT_EQ(msgerror(), "\nMissing Message (after key string): on line 4 in file C:\\text\\bad.msg\n");
  EXPECT_TRUE(table_keys_equal_to(u"Lonely key").empty());
  EXPECT_EQ(table_keys_equal_to(u"First"), std::vector<std::string>{"First message"});
}

TEST_F(KeyString, InitEndsWhenErrorsWereLogged) {
  file("text/bad.msg", "Lonely key\n#\nSecond\nSecond message\n");
  index("bad.msg\n");
  expect_fatal(
      "Missing message, after key string on line 1 in file C:\\text\\bad.msg\n"
      "  Lonely key\n"
      "Errors are in the file: msgerror.txt\n",
      [] { smsg_init(u"msgs"); });
}

TEST_F(KeyString, InitEndsWithoutIndex) {
  expect_fatal("Cannot initialize message system.\n", [] { smsg_init(u"missing"); });
}

TEST_F(KeyString, LongLinesAreCutAndTheirRestDropped) {
  // Both lines are longer than the 255 characters that are kept. If the remaining 45 letters of
  // the key were not dropped, they would be read as its message and every later line would be off
  // by one; the "After" group checks for that.
  const std::string key(300, 'k');
  const std::string message(400, 'm');
  file("text/long.msg", key + "\n" + message + "\n#\nAfter\nStill in step\n");
  index("long.msg\n");
  ASSERT_EQ(smsg_init(u"msgs"), 1);
  EXPECT_EQ(narrow(smsg_lookup(wide(key.substr(0, 255)).c_str(), nullptr, 0)),
            message.substr(0, 255));
  EXPECT_EQ(narrow(smsg_lookup(u"After", nullptr, 0)), "Still in step");
}

TEST_F(KeyString, DuplicatesAreStoredTwiceAndTheNearerIsFound) {
  // The two keys differ only in case and a full stop, so they match and hash alike. The one stored
  // first is met first by the lookup.
  file("text/dup.msg", "Save file\nFirst\n\nsave FILE.\nSecond\n");
  index("dup.msg\n");
  ASSERT_EQ(smsg_init(u"msgs"), 1);
  EXPECT_EQ(table_keys_equal_to(u"Save file").size(), 2u);
  EXPECT_EQ(narrow(smsg_lookup(u"Save file", nullptr, 0)), "First");
}

TEST_F(KeyString, DuplicateIsReportedAtANonZeroDebugLevel) {
  file("text/dup.msg", "Save file\nFirst\n\nsave FILE.\nSecond\n");
  // At a nonzero level the duplicate is reported with the text and line of the second key, but it
  // is still stored, as at level 0.
  zel_set_debug_level(5);
  testing::internal::CaptureStdout();
  EXPECT_EQ(smsg_load_file(u"dup.msg", 0), SMSG_LOAD_OK);
  EXPECT_EQ(captured(), "Duplicate message: 'save FILE.'\n");
  EXPECT_EQ(msgerror(), "\nDuplicate Message: on line 4 in file C:\\text\\dup.msg\n  save FILE.\n");
  EXPECT_EQ(table_keys_equal_to(u"Save file").size(), 2u);
}

TEST_F(KeyString, DuplicateEndsTheProgramInCompileMode) {
  file("text/dup.msg", "Save file\nFirst\n\nsave FILE.\nSecond\n");
  expect_fatal("Duplicate message in file C:\\text\\dup.msg\n  save FILE.\n", [] {
    // Compile mode turns the duplicate into a fatal error, with no debug level needed.
    smsg_set_compile_mode(1);
    smsg_load_file(u"dup.msg", 0);
  });
}

TEST_F(KeyString, SearchListsFollowLanguageAndDebugLevel) {
  dir("lang");
  zel_search_component_set_dir(u"MACHINE_LANG_TEXT_DIR", u"C:\\lang\\");
  // Moves this component away from C:\text, so that fr.msg can be reached only through the
  // language directory and m.cmp only through the machine directory. Each result then shows
  // whether that one directory was searched.
  zel_search_component_set_dir(u"MACHINE_TEXT_DIR", u"C:\\mach\\");
  file("lang/fr.msg", "Key\nMessage\n");
  file("mach/m.cmp", Compiled{}.bytes());
  // The language code is global and this fixture's own TearDown does not restore it, so the test
  // saves it and puts it back itself.
  const int32_t old_lang = zel_get_lang_code();
  // The language directory is left out when the language is not 0 and the permission is missing.
  // The machine directory is left out at level 9029, but only while the permission is given.
  struct Case {
    const char16_t* name;
    int32_t lang;
    int permission;
    int32_t level;
    int result;
  } cases[] = {
      {u"fr.msg", 0, 1, 0, SMSG_LOAD_OK},
      {u"fr.msg", 2, 1, 0, SMSG_LOAD_OK},
      {u"fr.msg", 2, 0, 0, SMSG_LOAD_NOT_FOUND},  // another language without permission
      {u"fr.msg", 0, 0, 0, SMSG_LOAD_OK},
      {u"m.cmp", 0, 1, 0, SMSG_LOAD_OK},
      {u"m.cmp", 0, 1, 9029, SMSG_LOAD_NOT_FOUND},
      {u"m.cmp", 0, 0, 9029, SMSG_LOAD_OK},
      {u"m.cmp", 0, 1, 1, SMSG_LOAD_OK},
      {u"nothing.msg", 0, 1, 0, SMSG_LOAD_NOT_FOUND},
  };
  for (const auto& c : cases) {
    zel_set_lang_code(c.lang);
    zel_set_lang_text_permission(c.permission);
    zel_set_debug_level(c.level);
    // A second argument of 1 does not mark the file as loaded, as the repeated names show: they
    // answer OK again, not SMSG_LOAD_ALREADY.
    EXPECT_EQ(smsg_load_file(c.name, 1), c.result)
        << narrow(c.name) << " lang " << c.lang << " permission " << c.permission << " level "
        << c.level;
    zel_set_debug_level(0);
  }
  zel_set_lang_code(old_lang);
}

// ---- compiled files ----

TEST_F(KeyString, CompiledFileAloneKeepsItsStoredSlots) {
  // Hashes modulo 11: alpha 4, beta 3, gamma 2, delta 3.
  ASSERT_EQ(smsg_hash(u"alpha", 11), 4u);
  ASSERT_EQ(smsg_hash(u"beta", 11), 3u);
  ASSERT_EQ(smsg_hash(u"gamma", 11), 2u);
  ASSERT_EQ(smsg_hash(u"delta", 11), 3u);
  Compiled c;
  c.table_size = 11;
  // Only alpha sits at its hash slot. The others are stored elsewhere on purpose, to show that the
  // slots from the file are kept and not recomputed, and to give the dump below misplaced entries
  // to describe.
  c.entries = {{"delta", "D", 0}, {"alpha", "A", 4}, {"beta", "B", 5}, {"gamma", "G", 8}};
  file("text/tab.cmp", c.bytes());
  index("tab.cmp\n");
  ASSERT_EQ(smsg_init(u"msgs"), 1);
  EXPECT_EQ(smsg_table_size(), 11);
  EXPECT_EQ(narrow(smsg_table_entry(5)->key), "beta");
  EXPECT_EQ(narrow(smsg_table_entry(8)->message), "G");
  EXPECT_EQ(narrow(smsg_lookup(u"Alpha", nullptr, 0)), "A");

  // The dump compares each slot with the hash of its key. Slot 4 matches and gets no remark, slot
  // 5 is put down to a collision, and slot 8 is flagged as not explained by one.
  ASSERT_EQ(smsg_dump_table(), 0);
  EXPECT_EQ(read_file(root_.drive_c() + "/hshtbl.dat"),
            "Hash table size:  11\n"
            "Hash Table Entry: 0  Hash (3)\n"
            "  Ref: delta\n"
            "  For: D\n"
            "Hash Table Entry: 4  Hash (4)\n"
            "  Ref: alpha\n"
            "  For: A\n"
            "Hash Table Entry: 5  Hash (3)\n"
            "  **BANG** Collision resolution\n"
            "  Ref: beta\n"
            "  For: B\n"
            "Hash Table Entry: 8  Hash (2)\n"
            "  **OOPS!!** hash = (2), not due to collision resolution\n"
            "  Ref: gamma\n"
            "  For: G\n"
            "Total number of entries: 4\n");
}

TEST_F(KeyString, SecondTableSizeMakesEntriesBePlacedByHash) {
  Compiled a;
  a.table_size = 11;
  a.entries = {{"gamma", "G", 8}};
  Compiled b;
  b.table_size = 5;
  b.entries = {{"alpha", "A", 0}};
  file("text/a.cmp", a.bytes());
  file("text/b.cmp", b.bytes());
  index("a.cmp\nb.cmp\n");
  ASSERT_EQ(smsg_init(u"msgs"), 1);
  // The sizes of the two files add up, 11 + 5 = 16. Slots stored for a table of 11 or 5 mean
  // nothing in a table of 16, so gamma leaves its stored slot 8 rule behind and goes where its
  // hash modulo 16 puts it.
  EXPECT_EQ(smsg_table_size(), 16);
  EXPECT_EQ(narrow(smsg_table_entry(smsg_hash(u"gamma", 16))->key), "gamma");
  EXPECT_EQ(narrow(smsg_lookup(u"gamma", nullptr, 0)), "G");
  EXPECT_EQ(narrow(smsg_lookup(u"alpha", nullptr, 0)), "A");
}

TEST_F(KeyString, CorruptCompiledFilesAreRefused) {
  Compiled good;
  good.entries = {{"Key one", "Message one", 0}, {"Key two", "Message two", 1}};
  const std::string bytes = good.bytes();
  // Start of the first index entry: its key offset is at this position and its message offset four
  // bytes further on.
  const size_t at = index_start(bytes, 2);
  // Takes the description by value, so changing one header field leaves the good one intact for
  // the next case.
  auto with = [](Compiled c, std::string Compiled::*field, const std::string& value) {
    c.*field = value;
    return c.bytes();
  };
  auto patched = [&](size_t offset, int32_t value) {
    std::string b = bytes;
    put_le32(&b, offset, value);
    return b;
  };
  // Every row breaks one thing. The true values are 4 strings, 40 text units and 24 index bytes,
  // so "6" strings would need 36 index bytes, "30" is no whole number of entries, and offset 5000
  // lies far beyond the text.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"truncated index", bytes.substr(0, bytes.size() - 3)},
      {"header cut short", bytes.substr(0, 50)},
      {"odd string count", with(good, &Compiled::strings, "3")},
      {"more entries than the index holds", with(good, &Compiled::strings, "6")},
      {"index size off", with(good, &Compiled::index_size, "30")},
      {"text beyond the file", with(good, &Compiled::text_length, "10000")},
      {"negative text length", with(good, &Compiled::text_length, "-4")},
      {"count beyond 32 bits", with(good, &Compiled::strings, "99999999999")},
      {"table size negative", with(good, &Compiled::table, "-1")},
      {"table size too large", with(good, &Compiled::table, "999999999")},
      {"table size beyond what its entries need", with(good, &Compiled::table, "16000000")},
      {"key offset beyond the text", patched(at, 5000)},
      {"negative message offset", patched(at + 4, -1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases reuse one file name and one table, so the reset makes each load start fresh and
    // lets the slot count below refer to this case alone.
    smsg_reset();
    file("text/bad.cmp", c.bytes);
    // The log is compared as a whole, so the record of the previous case must be gone. Removing a
    // file that does not exist is no error here.
    std::filesystem::remove(root_.drive_c() + "/msgerror.txt");
    testing::internal::CaptureStdout();
    EXPECT_EQ(smsg_load_file(u"bad.cmp", 0), SMSG_LOAD_BAD_FILE);
    EXPECT_EQ(captured(), "Failed to load message file C:\\text\\bad.cmp\n");
    EXPECT_EQ(msgerror(), "\nFailed to load message file C:\\text\\bad.cmp\n");
    EXPECT_EQ(used_slots(), 0);
  }
  // The good file loads, placed by hash into a table that grows from nothing.
  smsg_reset();
  file("text/good.cmp", bytes);
  EXPECT_EQ(smsg_load_file(u"good.cmp", 0), SMSG_LOAD_OK);
  EXPECT_EQ(table_keys_equal_to(u"key two"), std::vector<std::string>{"Message two"});
}

// A header alone (92 bytes) that asks for a huge table: refused as damaged
// before the table is made, so the start-up allocates nothing large.
void fail_on_a_large_peak(int) {
  // Runs as an exit function in the program that is about to end. When the peak exceeds 16 << 20 =
  // 16777216, _exit replaces the expected exit status with 3 and skips any remaining exit
  // handling, so the check can be seen from outside.
  int32_t blocks = 0, user = 0, total = 0, peak = 0;
  getmem_counters(&blocks, &user, &total, &peak);
  if (peak > (16 << 20)) _exit(3);
}

TEST_F(KeyString, DamagedHeaderIsRefusedWithoutALargeAllocation) {
  Compiled empty;
  empty.table = "16000000";
  const std::string bytes = empty.bytes();
  // Makes sure that the file really holds no text and no index, so the table size in the header is
  // its only claim.
  ASSERT_EQ(bytes.size(), static_cast<size_t>(SMSG_HEADER_SIZE));
  file("text/huge.cmp", bytes);
  index("huge.cmp\n");
  expect_fatal(
      "Failed to load message file C:\\text\\huge.cmp\n"
      "Errors are in the file: msgerror.txt\n",
      [] {
        // Registered before smsg_init because that call does not return.
        add_exit_func(fail_on_a_large_peak);
        smsg_init(u"msgs");
      });
}

TEST_F(KeyString, StoredSlotsOutsideTheTableOrTakenTwiceAreRefused) {
  // A table of 7 has slots 0 to 6, so 7 is the first one outside. The test goes through smsg_init
  // because the stored slots matter only once the file has been counted as the sole source of the
  // table size.
  struct Case {
    const char* what;
    int32_t first_slot;
    int32_t second_slot;
  } cases[] = {{"slot beyond the table", 0, 7}, {"negative slot", -1, 2}, {"slot twice", 3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Compiled bad;
    bad.table_size = 7;
    bad.entries = {{"Key one", "Message one", c.first_slot}, {"Key two", "Message two", c.second_slot}};
    file("text/bad.cmp", bad.bytes());
    index("bad.cmp\n");
    expect_fatal(
        "Failed to load message file C:\\text\\bad.cmp\n"
        "Errors are in the file: msgerror.txt\n",
        [] { smsg_init(u"msgs"); });
  }
}

TEST_F(KeyString, MessageStringsEndAtTheEndOfTheText) {
  // The last string has no terminator: it ends where the text ends.
  Compiled c;
  c.entries = {{"Key", "Message", 0}};
  std::string bytes = c.bytes();
  // "Key" and "Message" with their terminators take 4 + 8 = 12 units. The field is lowered to 11
  // and the two bytes of the last unit, at 22 bytes into the text, are removed, so the index
  // follows directly and the offsets 0 and 4 stay right.
  bytes.replace(SMSG_HEADER_TEXT_LENGTH, 2, "11");  // "Key\0Message" without the final terminator
  bytes.erase(SMSG_HEADER_SIZE + 2 * 11, 2);
  file("text/open.cmp", bytes);
  EXPECT_EQ(smsg_load_file(u"open.cmp", 0), SMSG_LOAD_OK);
  EXPECT_EQ(table_keys_equal_to(u"key"), std::vector<std::string>{"Message"});
}

// ---- growth ----

TEST_F(KeyString, CrowdedTableGrowsByTheGoldenRatio) {
  // A compiled file without entries sets the table size to 10; 13 text keys
  // do not fit.
  Compiled sizes;
  sizes.table_size = 10;
  file("text/size.cmp", sizes.bytes());
  std::string text;
  for (int i = 0; i < 13; i++) text += "Key number " + std::to_string(i) + "\nMessage " + std::to_string(i) + "\n#\n";
  file("text/many.msg", text);
  index("size.cmp\nmany.msg\n");
  ASSERT_EQ(smsg_init(u"msgs"), 1);
  std::vector<int32_t> sizes_seen = {10};
  // Repeats the growth step, cutting to a whole number each time: 10, 16, 25, 40 and so on. The
  // loop stops at the first size that is not below the real one, and the assertion after it
  // demands an exact hit.
  while (sizes_seen.back() < smsg_table_size()) {
    sizes_seen.push_back(static_cast<int32_t>(sizes_seen.back() * 1.618033));
  }
  ASSERT_EQ(sizes_seen.back(), smsg_table_size());
  EXPECT_GT(sizes_seen.size(), 1u);
  // Each growth also raises the number of probes allowed by one, and the list holds the starting
  // size plus one size per growth.
  EXPECT_EQ(smsg_max_probes(), SMSG_START_PROBES + static_cast<int32_t>(sizes_seen.size()) - 1);
  for (int i = 0; i < 13; i++) {
    const std::u16string key = wide("key number " + std::to_string(i));
    EXPECT_EQ(narrow(smsg_lookup(key.c_str(), nullptr, 0)), "Message " + std::to_string(i));
  }
}

TEST_F(KeyString, TableWithoutFreeSlotGrowsEvenWhenNotCrowded) {
  // Loaded without the counting pass: nothing says the table is crowded.
  file("text/three.msg", "One\n1\n#\nTwo\n2\n#\nThree\n3\n");
  EXPECT_EQ(smsg_load_file(u"three.msg", 0), SMSG_LOAD_OK);
  EXPECT_EQ(used_slots(), 3);
  EXPECT_GE(smsg_table_size(), 3);
  EXPECT_EQ(table_keys_equal_to(u"three"), std::vector<std::string>{"3"});
}

// ---- lookups ----

TEST_F(KeyString, LookupsChangeWithTheDebugLevel) {
  const std::string long_message(300, 'x');
  Compiled c;
  c.entries = {{"%CEDisk full", "The disk is full", 0},
               {"Plain", "Hello world, don't", 0},
               {"Long", long_message, 0}};
  file("text/lev.cmp", c.bytes());
  index("lev.cmp\n");
  ASSERT_EQ(smsg_init(u"msgs"), 1);
  // One table is read at several levels. At 1 and 744 the message is pseudo-translated; they
  // differ in "don't", where level 1 marks an untranslatable word by its last letter. At 6742571
  // the type and a colon come first, with U for a key without type, and the message is cut to 256
  // characters. At 5 all 300 characters come back.
  struct Case {
    int32_t level;
    const char16_t* key;
    std::string expected;
  } cases[] = {
      {0, u"Disk full", "The disk is full"},
      {1, u"Plain", "Ellohay orldway, don'T"},
      {744, u"Plain", "Ellohay orldway, don't"},
      {44729, u"Plain", "Ellohay orldway, don't"},
      {6742571, u"Disk full", "E:The disk is full"},
      {6742571, u"Plain", "U:Hello world, don't"},
      {6742571, u"Long", "U:" + long_message.substr(0, 256)},
      {5, u"Long", long_message},
  };
  for (const auto& k : cases) {
    zel_set_debug_level(k.level);
    int type = 0;
    EXPECT_EQ(narrow(smsg_lookup(k.key, &type, 0)), k.expected) << k.level;
    zel_set_debug_level(0);
  }
}

TEST_F(KeyString, MissingKeyIsReportedOnlyWhenAskedAtANonZeroLevel) {
  init_common();
  testing::internal::CaptureStdout();
  EXPECT_EQ(smsg_lookup(u"nothing here", nullptr, 1), nullptr);
  zel_set_debug_level(5);
  EXPECT_EQ(smsg_lookup(u"nothing here", nullptr, 0), nullptr);
  // Covers both silent lookups above: asked to report but at level 0, and at level 5 but not
  // asked. Only the two conditions together produce output.
  EXPECT_EQ(captured(), "");
  testing::internal::CaptureStdout();
  EXPECT_EQ(smsg_lookup(u"nothing here", nullptr, 1), nullptr);
  EXPECT_EQ(captured(),
            "Message not found : nothing here\n"
            "Please include the previous message in some file.\n");
  EXPECT_EQ(msgerror(), "\nMessage Not Found:\n  nothing here\n");
}

TEST_F(KeyString, MissingKeyEndsTheProgramAtLevel9029) {
  init_common();
  expect_fatal(
      "Message not found : nothing here\n"
      "Please include the previous message in some file.\n",
      [] {
        // The level is raised after the table was loaded, so it affects only the lookup. The text
        // equals that of level 5, but here the program ends after it.
        zel_set_debug_level(9029);
        smsg_lookup(u"nothing here", nullptr, 1);
      });
}

TEST_F(KeyString, LookupBeforeInitialisationEnds) {
  expect_fatal("", [] { smsg_lookup(u"Close", nullptr, 0); });
  // In trap mode the fatal exit comes back and the lookup answers NULL.
  zel_set_fatal_raise_hook([](int) { return 0; });
  zel_set_fatal_trap(1);
  EXPECT_EQ(smsg_lookup(u"Close", nullptr, 0), nullptr);
  zel_set_fatal_trap(0);
  // The trap mode is reset by TearDown too, but the hook is not, so it is cleared here.
  zel_set_fatal_raise_hook(nullptr);
}

// ---- pseudo-translation ----

TEST(SmsgPseudo, Rules) {
  // Words with a leading vowel get the suffix letter and "ay"; otherwise the leading consonants
  // move to the end before "ay", as in "Three" to "Eethray", where the capital moves to the new
  // first letter. Words in capitals get a suffix in capitals. Yes and no answers are only raised
  // to capitals. Words with inner punctuation stay as they are at 744, while level 1 lowers them
  // and raises the last letter.
  struct Case {
    int32_t level;
    ZelWchar suffix;
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {744, u'm', u"yes", u"YES"},
      {744, u'm', u"YES", u"YES"},
      {744, u'm', u"VQD ANSWER YES", u"YES"},
      {744, u'm', u"no", u"NO"},
      {744, u'm', u"VQD ANSWER NO", u"NO"},
      {744, u'm', u"apple", u"applemay"},
      {744, u'm', u"APPLE", u"APPLEMAY"},
      {744, u'h', u"egg", u"egghay"},
      {744, u'w', u"EGG", u"EGGWAY"},
      {744, u'm', u"hello", u"ellohay"},
      {744, u'm', u"Hello", u"Ellohay"},
      {744, u'm', u"Three", u"Eethray"},
      {744, u'm', u"HELLO", u"ELLOHAY"},
      {744, u'm', u"hello,", u"ellohay,"},
      {744, u'm', u"rhythm", u"rhythmay"},
      {744, u'm', u"12", u"12AY"},
      {744, u'm', u"two  words", u"otway  ordsway"},
      {744, u'm', u"don't", u"don't"},
      {744, u'm', u"(x)", u"(x)"},
      {1, u'm', u"don't", u"don'T"},
      {1, u'm', u"A-B-c", u"a-b-C"},
      {1, u'm', u"...", u"..."},
      {1, u'm', u"Open FILE", u"Openmay ILEFAY"},
  };
  for (const auto& c : cases) {
    zel_set_debug_level(c.level);
    // The suffix letter is a global setting, as is the debug level. These tests have no fixture to
    // restore them, which is why both are put back after the loop.
    smsg_set_vowel_suffix(c.suffix);
    EXPECT_EQ(narrow(smsg_pseudo_translate(c.in)), narrow(c.out)) << narrow(c.in);
  }
  smsg_set_vowel_suffix(u'm');
  zel_set_debug_level(0);
}

TEST(SmsgPseudo, LimitsAndSuffixLetters) {
  // Words beyond the twentieth and words over 29 characters stay as they are.
  std::u16string many;
  // Makes 22 words in all. The first twenty become "ogay" and the last two stay "go".
  for (int i = 0; i < 21; i++) many += u"go ";
  many += u"go";
  std::u16string expected;
  for (int i = 0; i < 20; i++) expected += u"ogay ";
  expected += u"go go";
  EXPECT_EQ(narrow(smsg_pseudo_translate(many.c_str())), narrow(expected.c_str()));
  // With 30 letters this is one too long. It has no vowel, so if it were translated it would at
  // least gain "ay", and the comparison would fail.
  const std::u16string long_word(30, u'b');
  EXPECT_EQ(narrow(smsg_pseudo_translate(long_word.c_str())), narrow(long_word.c_str()));
  // The result keeps at most 255 characters.
  std::u16string words;
  // Each word has 29 letters, the longest still translated. Twenty of them are well over the 255
  // characters that fit before the terminator.
  for (int i = 0; i < 20; i++) words += u"abcdefghijklmnopqrstuvwxyzabc ";
  EXPECT_EQ(zel_wstrlen(smsg_pseudo_translate(words.c_str())), SMSG_PSEUDO_UNITS - 1);

  // The call answers the previous letter. 'W' is accepted and stored in lower case, 'x' is refused
  // with -1 and changes nothing, so the last call still finds 'w'.
  EXPECT_EQ(smsg_set_vowel_suffix(u'W'), 'm');
  EXPECT_EQ(smsg_set_vowel_suffix(u'x'), -1);
  EXPECT_EQ(smsg_set_vowel_suffix(u'm'), 'w');
}

// ---- msg_format ----

TEST(SmsgFormat, Conversions) {
  const int32_t seven = 7;
  const int32_t fortytwo = 42;
  // The four values around this one probe the switch between plain and exponent form of "%f":
  // 123456.789 stays plain with four decimals, whereas the same size with more decimals, a very
  // small and a very large value go to exponents.
  const double one_and_half = 1.5;
  const double big = 123456.78901234;
  const double whole_big = 123456.789;
  const double tiny = 0.00001;
  const double huge = 2e17;
  const ZelWchar def[] = u"def";
  // The digit after "%" picks the argument word, counted from 0, so words may be used in any order
  // and "%9d" reads the tenth. Parentheses hold width and precision, and "%s" takes a narrow
  // string where "%w" takes a wide one. Quote markers are left alone when the text does not start
  // with one.
  struct Case {
    const char16_t* format;
    std::vector<intptr_t> words;
    std::string expected;
  } cases[] = {
      {u"%0d files", {word(&seven)}, "7 files"},
      {u"%0(5)d", {word(&fortytwo)}, "   42"},
      {u"%0(-4)d|", {word(&fortytwo)}, "42  |"},
      {u"%0(l)d", {word(&seven)}, "7"},
      {u"%0f", {word(&one_and_half)}, "1.5000"},
      {u"%0(.1)f", {word(&one_and_half)}, "1.5"},
      {u"%0f", {word(&big)}, "1.2346e+05"},
      {u"%0f", {word(&whole_big)}, "123456.7890"},
      {u"%0f", {word(&tiny)}, "1.0000e-05"},
      {u"%0f", {word(&huge)}, "2.0000e+17"},
      {u"%0e", {word(&one_and_half)}, "1.5000e+00"},
      {u"%0g", {word(&one_and_half)}, "1.5"},
      {u"%1s and %0w", {word(def), word("abc")}, "abc and def"},
      {u"%0(5)s|", {word("ab")}, "   ab|"},
      {u"100%% sure", {}, "100% sure"},
      {u"a %Q b %3q c", {}, "a %Q b %3q c"},
      {u"%9d", {0, 0, 0, 0, 0, 0, 0, 0, 0, word(&seven)}, "7"},
  };
  for (const auto& c : cases) {
    ZelWchar out[128];
    const int length = run_format(out, 128, c.format, c.words);
    if (c.expected.empty()) {
      EXPECT_EQ(length, -1) << narrow(c.format);
      continue;
    }
    EXPECT_EQ(narrow(out), c.expected) << narrow(c.format);
    EXPECT_EQ(length, static_cast<int>(c.expected.size())) << narrow(c.format);
  }
}

TEST(SmsgFormat, LeadingQuoteMarkersAreRewritten) {
  ZelWchar out[64];
  // Inserted text is rewritten too: "%4Q" comes from the argument.
  EXPECT_EQ(run_format(out, 64, u"%Qa %Q b %3q c %0w", {word(u"%4Q")}), 14);
  EXPECT_EQ(std::u16string(out), u"a \u00032 b \u00033 c \u00034");
  zel_set_debug_level(SMSG_LEVEL_QUOTE_3);
  run_format(out, 64, u"%Qa %Q b");
  EXPECT_EQ(std::u16string(out), u"a \u00033 b");
  zel_set_debug_level(0);

  ZelWchar stripped[64];
  // U+0003 is removed together with the digit after it. The last one has no digit and therefore
  // stays.
  smsg_strip_quotes(stripped, 64, u"a \u00032b\u00039 c\u0003");
  EXPECT_EQ(std::u16string(stripped), u"a b c\u0003");
  // A size of 3 leaves room for two characters and the terminator; the removed marker does not
  // count against it.
  smsg_strip_quotes(stripped, 3, u"\u00031abcd");
  EXPECT_EQ(std::u16string(stripped), u"ab");
}

TEST(SmsgFormat, Errors) {
  const int32_t seven = 7;
  // Problems in the text itself, such as a missing digit or an unknown letter, print a line. A
  // null argument word or a malformed parenthesis fails silently. "(l)" is accepted in the
  // conversions above, but "(ld)" is not.
  struct Case {
    const char16_t* format;
    std::vector<intptr_t> words;
    std::string printed;
  } cases[] = {
      {u"%x", {}, " msg_format : non digit after % \n"},
      {u"50%", {}, " msg_format : non digit after % \n"},
      {u"%0z", {word(&seven)}, " msg_format : %z : unknown type\n check messages text file "},
      {u"%0Q", {word(&seven)}, " msg_format : %Q : unknown type\n check messages text file "},
      {u"%0d", {}, ""},
      {u"%0s", {}, ""},
      {u"%1w", {word(u"x")}, ""},
      {u"%0(5x)d", {word(&seven)}, ""},
      {u"%0(5d", {word(&seven)}, ""},
      {u"%0(ld)d", {word(&seven)}, ""},
  };
  for (const auto& c : cases) {
    ZelWchar out[64];
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_format(out, 64, c.format, c.words), -1) << narrow(c.format);
    EXPECT_EQ(captured(), c.printed) << narrow(c.format);
  }
  ZelWchar out[4];
  // No room for even a terminator, no output buffer and no text are each refused with -1.
  EXPECT_EQ(run_format(out, 0, u"x"), -1);
  EXPECT_EQ(run_format(nullptr, 4, u"x"), -1);
  EXPECT_EQ(run_format(out, 4, nullptr), -1);
}

TEST(SmsgFormat, EveryPieceIsCutToTheSpaceLeft) {
  const int32_t number = 123456;
  ZelWchar out[8];
  // The size includes the terminator, so size 6 keeps five characters. Plain text, strings and
  // numbers are cut alike: 123456 after "ab" in size 5 leaves "ab12". The return value is the
  // length after cutting, and size 1 is a success with an empty result.
  struct Case {
    int size;
    const char16_t* format;
    std::vector<intptr_t> words;
    std::string expected;
  } cases[] = {
      {6, u"abcdefgh", {}, "abcde"},
      {4, u"%0s", {word("long string")}, "lon"},
      {5, u"ab%0d", {word(&number)}, "ab12"},
      {4, u"a%0w", {word(u"wide text")}, "awi"},
      {3, u"ab%Q", {}, "ab"},
      {1, u"abc", {}, ""},
  };
  for (const auto& c : cases) {
    // A guard just behind the permitted size. The largest size is 6 and the array has 8 units, so
    // the guard itself stays inside.
    out[c.size] = u'#';
    EXPECT_EQ(run_format(out, c.size, c.format, c.words), static_cast<int>(c.expected.size()));
    EXPECT_EQ(narrow(out), c.expected) << narrow(c.format);
    EXPECT_EQ(out[c.size], u'#') << "written beyond the size";
  }
}

TEST(SmsgFormat, CleanLine) {
  // The tab and U+A1A1 each turn into a blank, and the line ends at the line break. The escape
  // takes exactly four hexadecimal digits, so the c after it is a character of its own.
  ZelWchar line[] = u"a\tb\uA1A1c\nrest";
  EXPECT_EQ(std::u16string(smsg_clean_line(line)), u"a b c");
}

TEST_F(KeyString, FormatLooksKeysUp) {
  init_common();
  ZelWchar out[64];
  // The capital letters S and W treat the argument as a key, narrow or wide, and insert its
  // message. A word that is no key is inserted unchanged.
  EXPECT_GT(run_format(out, 64, u"[%0S] [%1S]", {word("close"), word("Not a key")}), 0);
  EXPECT_EQ(narrow(out), "[Close it] [Not a key]");
  EXPECT_GT(run_format(out, 64, u"[%0W]", {word(u"Warning text")}), 0);
  EXPECT_EQ(narrow(out), "[Be careful]");
}

// ---- smsg_put_buffer ----

TEST_F(KeyString, PutBufferSizeRulesAndTruncation) {
  init_common();
  // The buffer has the full maximum size because a size of 0 and the unbounded call give the
  // function no smaller limit to respect.
  ZelWchar out[SMSG_PUT_BUFFER_MAX];
  EXPECT_EQ(narrow(put(out, 64, "Greeting", word("Ann"))), "Hello, Ann!\nBye");
  EXPECT_EQ(narrow(put(out, 0, "Greeting", word("Ann"))), "Hello, Ann!\nBye");
  EXPECT_EQ(narrow(smsg_put_buffer_unbounded(out, "Greeting", word("Bo"), 0, 0, 0, 0, 0, 0, 0, 0,
                                             0)),
            "Hello, Bo!\nBye");
  // A key without message is formatted itself.
  EXPECT_EQ(narrow(put(out, 64, "Plain %0s text", word("x"))), "Plain x text");
  testing::internal::CaptureStdout();
  EXPECT_EQ(put(out, 64, "Bad %z"), nullptr);
  EXPECT_EQ(captured(), " msg_format : non digit after % \n");
  EXPECT_EQ(put(out, 64, nullptr), nullptr);
  EXPECT_EQ(put(nullptr, 64, "Close"), nullptr);

  testing::internal::CaptureStdout();
  // At debug level 0 the cut happens without any notice.
  EXPECT_EQ(narrow(put(out, 5, "Greeting", word("Ann"))), "Hell");
  EXPECT_EQ(captured(), "");
  zel_set_debug_level(5);
  testing::internal::CaptureStdout();
  out[5] = u'#';
  EXPECT_EQ(narrow(put(out, 5, "Greeting", word("Ann"))), "Hell");
  EXPECT_EQ(out[5], u'#');
  // One capture covers this call and the cut one above. The 15 characters of the greeting lose 11
  // in a buffer of 5, and a size of 2000 is lowered to 1024 with a notice that names the key.
  EXPECT_EQ(narrow(put(out, 2000, "Greeting", word("Ann"))), "Hello, Ann!\nBye");
  EXPECT_EQ(captured(),
            "Message >Hello, Ann!\nBye< has been truncated by 11 characters\n"
            "smsg_put_buffer: Excessive sized buffer 2000 using 1024 for msg > Greeting <\n");
}

TEST_F(KeyString, PutBufferCutsALongResultToItsOwnBuffer) {
  init_common();
  const std::string text(3000, 'y');
  ZelWchar out[SMSG_PUT_BUFFER_MAX];
  // "Plain " takes 6 characters and the terminator one, so the rest of the buffer is filled with
  // the letter y.
  EXPECT_EQ(narrow(put(out, 0, "Plain %0s", word(text.c_str()))),
            "Plain " + text.substr(0, SMSG_PUT_BUFFER_MAX - 1 - 6));
}

TEST_F(KeyString, WriteUnicode) {
  init_common();
  FILE* stream = tmpfile();
  ASSERT_NE(stream, nullptr);
  // The result is the number of characters written, without a terminator.
  EXPECT_EQ(smsg_write_unicode(stream, "Greeting", word("Ann"), 0, 0, 0, 0, 0, 0, 0, 0, 0), 15);
  EXPECT_EQ(stream_contents(stream), "Hello, Ann!\nBye");
  fclose(stream);
  EXPECT_EQ(smsg_write_unicode(nullptr, "Greeting", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), -1);
}

TEST_F(KeyString, WriteUnicodeToAStreamThatCannotBeWrittenFails) {
  init_common();
  // Opened for reading only, so the stream is valid but every write to it fails. The call must
  // answer -1 and not the length of the formatted text.
  FILE* stream = fopen("/dev/null", "r");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(smsg_write_unicode(stream, "Greeting", word("Ann"), 0, 0, 0, 0, 0, 0, 0, 0, 0), -1);
  fclose(stream);
}

TEST_F(KeyString, WorkspaceLabelUsesTheBoundHook) {
  init_common();
  EXPECT_EQ(zel_is_bound(ZEL_SMSG_PUT_BUFFER_HOOK), 1);
  // "WS:" is a key of the common table, so the label shows the message "Workspace:". After the
  // reset below that message is gone and the label falls back to "WS:".
  EXPECT_EQ(narrow(zel_remote_ws_label(u"pdm")), "Workspace: pdm");
  smsg_reset();
  EXPECT_EQ(narrow(zel_remote_ws_label(u"pdm")), "WS: pdm");
}

TEST_F(KeyString, DumpOfAnEmptyTable) {
  // Neither smsg_init nor a load has run, so the dump must cope with a table of size 0 and still
  // write its first and last line.
  ASSERT_EQ(smsg_dump_table(), 0);
  EXPECT_EQ(read_file(root_.drive_c() + "/hshtbl.dat"),
            "Hash table size:  0\nTotal number of entries: 0\n");
}

}  // namespace
