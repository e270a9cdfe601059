// The message compiler: compiled files that load as their text sources do,
// the index, the installation's built catalogue and the program zelmsgc.
#include "messages/msgcompile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "files/coreinit.h"
#include "foundation/getmem.h"
#include "foundation/wtext.h"
#include "messages/msgcat.h"
#include "messages/msgfile.h"
#include "messages/msgformat.h"
#include "messages/tests/search_fixture.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/tests/run_program.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;
using Texts = std::map<int32_t, std::u16string>;

constexpr int32_t kFirst = 1000;
constexpr int32_t kLast = 1099;

// Quotes, a quoted word inside a text, a text over three lines, escapes that
// the formatter reads later, a translation bar and an escaped bar, and a
// comment between messages, which the loader skips.
const char kSource[] =
    "/*MESSAGE_INCLUDE 1000 1099*/\n"
    "/* Test messages. */\n"
    "/*MESSAGE_START*/\n"
    "\n"
    "#define T_PLAIN 1000 /*\"Plain text\"*/\n"
    "#define T_QUOTED_WORD 1001 /*Press \"OK\" to go on*/\n"
    "#define T_LINES 1002 /*\"First line\n"
    "second line\n"
    "third line\"*/\n"
    "\n"
    "#define T_ESCAPES 1003 /*Tab\\there, %0d items in %1ws\\n*/\n"
    "#define T_BAR 1004 /*Open|Ouvrir*/\n"
    "/* A comment of its own between messages. */\n"
    "#define T_PLAIN_BAR 1005 /*\"a \\| b\"*/\n"
    "#define T_LAST 1099 /*last*/\n"
    "#define T_MIDDLE 1050 /*middle*/\n"
    "/*MESSAGE_END*/\n"
    "#define T_AFTER_END 1060 /*never read*/\n";
// 1060 is missing because its entry stands after MESSAGE_END, and 1099 comes before 1050 in the
// source, so entries need not be in ascending order. The set has 8 numbers, which fixes the table
// size checked below.
const std::set<int32_t> kNumbers = {1000, 1001, 1002, 1003, 1004, 1005, 1050, 1099};

// Widens byte by byte without decoding, so it suits ASCII text.
std::u16string W(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Narrows a text for searching and for failure messages; a unit of 0x80 or above becomes '?', so
// two different texts can look the same here.
std::string N(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

void write_text(const std::string& path, const std::string& text) {
  // Parent directories are made first because an ofstream does not create them. Binary mode keeps
  // each '\n' as one byte, and the temporary stream is closed at the end of its statement, so the
  // file is complete on return.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string read_text(const std::string& path) {
  // A file that cannot be opened reads as an empty string, the same as an empty file; tests that
  // must tell the two apart check existence on their own.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes read_bytes(const std::string& path) {
  const std::string text = read_text(path);
  return Bytes(text.begin(), text.end());
}

int32_t le32(const Bytes& bytes, size_t at) {
  // The bytes are widened to unsigned before shifting, so a high byte of 0x80 or more does not
  // overflow a signed int. Four bytes of 0xFF give -1, the number that marks an empty slot. The
  // caller must ensure that at + 3 is inside the vector.
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[at]) |
                              static_cast<uint32_t>(bytes[at + 1]) << 8 |
                              static_cast<uint32_t>(bytes[at + 2]) << 16 |
                              static_cast<uint32_t>(bytes[at + 3]) << 24);
}

char16_t le16(const Bytes& bytes, size_t at) {
  // Low byte first: 0x41 0x00 gives 'A'.
  return static_cast<char16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::string field(const Bytes& bytes, int32_t at, int32_t width) {
  // There is no bounds check: at + width must not pass the end of the bytes. The test asserts the
  // header size before it calls this.
  return std::string(bytes.begin() + at, bytes.begin() + at + width);
}

// A source of one message per number.
std::string source_of(int32_t first, int32_t last, const std::string& body) {
  // The end mark follows the body directly, so a body must finish its last line with '\n'. An
  // empty body gives a well-formed source with a range and no entries.
  return "/*MESSAGE_INCLUDE " + std::to_string(first) + " " + std::to_string(last) +
         "*/\n/*MESSAGE_START*/\n" + body + "/*MESSAGE_END*/\n";
}

// Catalogue, verbosity and language code outlive a single test, so this fixture sets them to a
// known state before each test and puts them back after it.
class MsgCompile : public SearchFixture {
 protected:
  void SetUp() override {
    // The base set-up comes first, as the paths below are built from root_.
    SearchFixture::SetUp();
    mstg_reset();
    mstg_set_verbosity(0);
    // The call hands back the code that was in force, which TearDown restores.
    saved_lang_ = zel_set_lang_code(ZEL_LANG_ENGLISH);
    work_ = root_.drive_c() + "/work";
    fs::create_directories(work_);
  }
  void TearDown() override {
    mstg_reset();
    mstg_set_verbosity(0);
    zel_set_lang_code(saved_lang_);
    SearchFixture::TearDown();
  }

  // A catalogue whose system directory is `sys` (native), initialised the
  // way the programs start.
  static void start_catalogue(const std::string& sys) {
    // Both resets are needed when a test starts the catalogue more than once: files and search
    // paths from the previous start must not answer for the new one.
    mstg_reset();
    zel_search_store_reset();
    char windows[1024];
    // A failed ASSERT leaves this helper but not the test that called it, so the caller goes on
    // with a catalogue that was not started.
    ASSERT_TRUE(win_from_native_path(sys.c_str(), windows, sizeof windows));
    Initialize_Toolkit_File_Man("ZEL", windows);
    MstgDirEntry* dirs = mstg_build_message_dirs();
    mstg_init(dirs);
    // The directory list belongs to this function and is released once mstg_init has taken what it
    // needs.
    rlsmem(dirs);
  }

  // Every text of kFirst..kLast that the catalogue finds in the file `name`
  // of the current directory (drive C:), declared with that range.
  Texts texts_of(const std::string& name) {
    // A fresh start on each call lets one test load the same file name twice with different
    // content.
    start_catalogue(root_.drive_c() + "/sys");
    mstg_load_index_once();  // no index here: the declaration below is the only file
    EXPECT_EQ(mstg_add_file(kFirst, kLast, W(name).c_str(), MSTG_STATE_DECLARED), 1);
    Texts texts;
    // All 100 numbers of the range are asked for, not just the expected ones, so a message that
    // should not be there shows up in the map too.
    for (int32_t number = kFirst; number <= kLast; number++) {
      const ZelWchar* text = mstg_find_text(number);
      // A number with no text gets no entry. Found texts are copied into the map, so the result
      // stays valid after the next reset.
      if (text != nullptr) texts[number] = text;
    }
    return texts;
  }

  std::string compile(const std::string& source_text, const std::string& name,
                      MstgIndexLine* line = nullptr) {
    // Source and target share the file name but lie in different directories, so the name in the
    // index line can be compared and the source is not overwritten.
    const std::string source = work_ + "/src/" + name;
    const std::string target = work_ + "/out/" + name;
    write_text(source, source_text);
    fs::create_directories(work_ + "/out");
    std::string error;
    MstgIndexLine ignored;
    // EXPECT is used because ASSERT cannot return from a function with a result. The target path
    // is therefore returned even after a failure, and later checks in the caller may fail as a
    // consequence.
    EXPECT_EQ(mstg_compile_file(source.c_str(), target.c_str(), line ? line : &ignored, &error), 1)
        << error;
    return target;
  }

  std::string work_;
  int32_t saved_lang_ = 0;
};

// Both forms of one source give the same text for every number, and the
// compiled bytes are the layout the loader reads: header fields, a table
// whose every slot the probe reaches, the texts at their offsets.
TEST_F(MsgCompile, CompiledFileLoadsAsItsSource) {
  MstgIndexLine line;
  const std::string target = compile(kSource, "round.msg", &line);
  EXPECT_EQ(line.name, "round.msg");
  EXPECT_EQ(line.first, kFirst);
  EXPECT_EQ(line.last, kLast);

  // The text form is loaded first, then the compiled form is copied over it under the same name.
  // The two loads differ in nothing but the content of the file, so the loader has to tell the
  // forms apart by what it reads.
  write_text(root_.drive_c() + "/round.msg", kSource);
  const Texts from_text = texts_of("round.msg");
  fs::copy_file(target, root_.drive_c() + "/round.msg", fs::copy_options::overwrite_existing);
  const Texts from_compiled = texts_of("round.msg");
  std::set<int32_t> found;
  for (const auto& [number, text] : from_text) found.insert(number);
  EXPECT_EQ(found, kNumbers);
  EXPECT_EQ(from_compiled, from_text);
  EXPECT_EQ(N(from_text.at(1000)), "Plain text");
  EXPECT_EQ(N(from_text.at(1099)), "last");

  const Bytes bytes = read_bytes(target);
  ASSERT_GE(bytes.size(), static_cast<size_t>(MSTG_HEADER_SIZE));
  // The table is larger than the number of messages: 8 * 4 / 3 is 10 in integer arithmetic, plus 2
  // gives 12 slots, so 4 remain empty.
  const int32_t hash_size = static_cast<int32_t>(kNumbers.size()) * 4 / 3 + 2;
  int32_t text_length = 0;
  // Lengths count 16-bit units and include the closing zero, so "last" adds 5.
  for (const auto& [number, text] : from_text) text_length += static_cast<int32_t>(text.size()) + 1;
  // Header numbers are decimal text, left-aligned and filled with spaces to the field width. The
  // value must not have more digits than the field holds.
  auto padded = [](int32_t value) {
    std::string text = std::to_string(value);
    return text + std::string(MSTG_FIELD_WIDTH - text.size(), ' ');
  };
  EXPECT_EQ(field(bytes, 0, 8), MSTG_COMPILED_MAGIC);
  EXPECT_EQ(bytes[MSTG_FIELD_FORMAT - 1], '~');
  EXPECT_EQ(field(bytes, MSTG_FIELD_FORMAT, MSTG_FIELD_WIDTH), padded(0));
  EXPECT_EQ(field(bytes, MSTG_FIELD_FIRST, MSTG_FIELD_WIDTH), padded(kFirst));
  EXPECT_EQ(field(bytes, MSTG_FIELD_LAST, MSTG_FIELD_WIDTH), padded(kLast));
  EXPECT_EQ(field(bytes, MSTG_FIELD_HASH_SIZE, MSTG_FIELD_WIDTH), padded(hash_size));
  EXPECT_EQ(field(bytes, MSTG_FIELD_TEXT_LENGTH, MSTG_FIELD_WIDTH), padded(text_length));
  // The bytes between the last field and the closing '~' have no value of their own but must be
  // spaces.
  const int32_t spare = MSTG_FIELD_END - (MSTG_FIELD_TEXT_LENGTH + MSTG_FIELD_WIDTH);
  EXPECT_EQ(field(bytes, MSTG_FIELD_TEXT_LENGTH + MSTG_FIELD_WIDTH, spare), std::string(spare, ' '));
  EXPECT_EQ(bytes[MSTG_FIELD_END], '~');
  // The texts start right behind the table. Checking the exact size rules out trailing bytes, and
  // together with the offset checks it bounds where each text may start.
  const size_t text_at = MSTG_HEADER_SIZE + static_cast<size_t>(hash_size) * MSTG_SLOT_BYTES;
  ASSERT_EQ(bytes.size(), text_at + static_cast<size_t>(text_length) * 2);

  std::vector<MstgHashEntry> table(hash_size);
  for (int32_t i = 0; i < hash_size; i++) {
    // A slot is two little-endian 32-bit values: the message number, then the offset of its text.
    table[i].number = le32(bytes, MSTG_HEADER_SIZE + i * MSTG_SLOT_BYTES);
    table[i].offset = le32(bytes, MSTG_HEADER_SIZE + i * MSTG_SLOT_BYTES + 4);
  }
  std::set<int32_t> placed;
  int32_t empty = 0;
  for (int32_t i = 0; i < hash_size; i++) {
    const int32_t number = table[i].number;
    if (number == -1) {
      empty++;
      continue;
    }
    placed.insert(number);
    // The probe from the number's start slot meets no empty slot before it.
    for (int32_t at = mstg_hash_start(number, hash_size); at != i; at = (at + 1) % hash_size) {
      // The walk wraps from the last slot to the first, in a table of 12 from 11 to 0. A number
      // sitting in its own start slot needs no steps. An empty slot on the way would make a lookup
      // give up before reaching the number.
      EXPECT_NE(table[at].number, -1) << "slot " << i << " of " << number << " unreachable";
    }
    ASSERT_GE(table[i].offset, 0);
    ASSERT_LT(table[i].offset, text_length);
    std::u16string text;
    // Offsets count 16-bit units from the start of the texts, hence the factor 2: offset 11 lies
    // 22 bytes in. The text runs up to its zero unit.
    for (size_t at = text_at + static_cast<size_t>(table[i].offset) * 2; le16(bytes, at) != 0; at += 2) {
      text += le16(bytes, at);
    }
    EXPECT_EQ(text, from_text.at(number)) << number;
  }
  EXPECT_EQ(placed, kNumbers);
  // A search for a number that is not in the table ends at an empty slot, so a completely full
  // table would give it no place to stop.
  EXPECT_GE(empty, 1);

  // The same source always gives the same bytes.
  const std::string again = work_ + "/again.msg";
  std::string error;
  // The index line is optional; null is passed when the caller does not want it.
  ASSERT_EQ(mstg_compile_file((work_ + "/src/round.msg").c_str(), again.c_str(), nullptr, &error), 1)
      << error;
  EXPECT_EQ(read_bytes(again), bytes);
}

// Sources the installation must not ship: each is refused with a reason, and
// neither a target nor a temporary file is left.
TEST_F(MsgCompile, FaultySourcesAreRefused) {
  struct Case {
    const char* what;
    std::string text;  // empty: the source does not exist
  };
  // A valid entry placed before the faulty one, so that those cases fail because of the second
  // line and not for lack of messages.
  const std::string ok = "#define A 1000 /*a*/\n";
  // 0x1000000 is 16777216, one more than the largest 24-bit number. In the last case the comment
  // opened on A's line is closed only by the mark on B's line, so B's definition lies inside A's
  // text.
  const Case cases[] = {
      {"missing source", ""},
      {"no header", "#define A 1000 /*a*/\n"},
      {"range starting at 0", source_of(0, 10, "#define A 5 /*a*/\n")},
      {"range beyond 24 bits", source_of(1, 0x1000000, "#define A 5 /*a*/\n")},
      {"no messages", source_of(kFirst, kLast, "")},
      {"number outside the range", source_of(kFirst, kLast, ok + "#define B 2000 /*b*/\n")},
      {"duplicate number", source_of(kFirst, kLast, ok + "#define B 1000 /*b*/\n")},
      {"entry that does not parse", source_of(kFirst, kLast, ok + "#define B /*b*/\n")},
      {"stray text", source_of(kFirst, kLast, ok + "hello */\n")},
      {"unclosed comment", source_of(kFirst, kLast, "#define A 1000 /*a\n" "#define B 1001 /*b*/\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = work_ + "/bad.msg";
    const std::string target = work_ + "/out/bad.msg";
    // The source path is shared by the cases, so the previous file is removed; otherwise a case
    // without text would find an old source.
    fs::remove(source);
    if (!c.text.empty()) write_text(source, c.text);
    fs::create_directories(work_ + "/out");
    std::string error;
    // Filled in beforehand, so the check of the name shows that a refused source does not write to
    // the caller's line.
    MstgIndexLine line{"unchanged", 7, 8};
    EXPECT_EQ(mstg_compile_file(source.c_str(), target.c_str(), &line, &error), 0);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(line.name, "unchanged");
    // An empty directory proves both points at once: no target and no temporary file under
    // whatever name.
    EXPECT_TRUE(fs::is_empty(work_ + "/out"));
  }
}

// A failed compile or write never touches a file already in place.
TEST_F(MsgCompile, FailuresLeaveTheTargetAlone) {
  const std::string target = work_ + "/out/keep.msg";
  write_text(target, "previous");
  const std::string source = work_ + "/keep.msg";
  // The number 1000 appears twice, so the compile fails on the content of the source.
  write_text(source, source_of(kFirst, kLast, "#define A 1000 /*a*/\n#define B 1000 /*b*/\n"));
  std::string error;
  EXPECT_EQ(mstg_compile_file(source.c_str(), target.c_str(), nullptr, &error), 0);
  EXPECT_EQ(read_text(target), "previous");

  // A target that cannot be replaced: the temporary file beside it goes.
  const std::string dir_target = work_ + "/out/a_directory";
  // A file cannot be renamed over a directory. The source is rewritten as a valid one, so the
  // compile gets as far as that last step, and the reason must mention it.
  fs::create_directories(dir_target + "/inside");
  write_text(source, source_of(kFirst, kLast, "#define A 1000 /*a*/\n"));
  EXPECT_EQ(mstg_compile_file(source.c_str(), dir_target.c_str(), nullptr, &error), 0);
  EXPECT_NE(error.find("rename"), std::string::npos) << error;
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(work_ + "/out")) {
    names.insert(entry.path().filename().string());
  }
  // The full listing is compared, so a leftover temporary file would show whatever it is called.
  EXPECT_EQ(names, (std::set<std::string>{"a_directory", "keep.msg"}));

  // No directory to write into.
  const std::string nowhere = work_ + "/missing/x.msg";
  // The compiler does not create the target's directory; a missing one is an error and stays
  // missing.
  EXPECT_EQ(mstg_compile_file(source.c_str(), nowhere.c_str(), nullptr, &error), 0);
  EXPECT_FALSE(fs::exists(work_ + "/missing"));

  // A descriptor with nothing loaded is not written.
  MstgFileDesc empty{};
  // The target still holds the text from the start of the test, through all the failures above.
  EXPECT_EQ(mstg_write_compiled(&empty, target.c_str(), &error), 0);
  EXPECT_EQ(read_text(target), "previous");
}

// A fault of any kind at every N: the target is the previous file or the
// new one, whole, and nothing else is left beside it.
TEST_F(MsgCompile, FaultAtEveryNLeavesTheOldOrTheNewFileWhole) {
  const std::string source = work_ + "/whole.msg";
  write_text(source, source_of(kFirst, kLast, "#define A 1000 /*a*/\n"));
  std::string error;
  const std::string expected_file = work_ + "/expected.msg";
  // The reference is compiled before any fault is set.
  ASSERT_EQ(mstg_compile_file(source.c_str(), expected_file.c_str(), nullptr, &error), 1) << error;
  const std::string expected = read_text(expected_file);
  const std::string target = work_ + "/faults/whole.msg";
  fs::create_directories(work_ + "/faults");
  for (WinFaultKind kind : {WinFaultKind::create, WinFaultKind::write, WinFaultKind::rename}) {
    bool succeeded = false;
    // N rises until a compile succeeds, which is taken to mean that it has fewer than N operations
    // of this kind. If it made two writes, N = 1 and 2 would fail and N = 3 would pass. Higher
    // values would add nothing, and 10 is just a limit.
    for (int nth = 1; nth <= 10 && !succeeded; nth++) {
      SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)) + " at " + std::to_string(nth));
      // Each round starts from the old content, so the result of an earlier round cannot pass for
      // this one's.
      write_text(target, "previous");
      win_fault_set(kind, nth);
      const int done = mstg_compile_file(source.c_str(), target.c_str(), nullptr, &error);
      // Cleared straight after the call, so a fault that was not reached cannot strike a later
      // operation.
      win_fault_reset();
      succeeded = done == 1;
      EXPECT_EQ(read_text(target), succeeded ? expected : std::string("previous"));
      std::set<std::string> names;
      for (const auto& entry : fs::directory_iterator(work_ + "/faults")) {
        names.insert(entry.path().filename().string());
      }
      EXPECT_EQ(names, std::set<std::string>{"whole.msg"});
      // The first operation of each kind must fail. This shows that the fault takes effect and
      // that a compile does create, write and rename.
      if (nth == 1) {
        EXPECT_EQ(done, 0);
      }
    }
    // Fails if the limit was reached without a successful compile, since some N would then be
    // untested.
    EXPECT_TRUE(succeeded);
  }
}

TEST_F(MsgCompile, IndexNamesEachFileWithItsRange) {
  const std::string index = work_ + "/mstg.ndx";
  std::string error;
  // Each entry becomes one line of name, first and last number, separated by spaces, in the order
  // given.
  ASSERT_EQ(mstg_write_index({{"setup.msg", 100, 19999}, {"ui.msg", 20000, 29999}}, index.c_str(),
                             &error),
            1)
      << error;
  EXPECT_EQ(read_text(index), "setup.msg 100 19999\nui.msg 20000 29999\n");
  // A name the index could not be read back with is refused whole.
  EXPECT_EQ(mstg_write_index({{"a.msg", 1, 2}, {"two words.msg", 3, 4}}, index.c_str(), &error), 0);
  // The first entry of the refused list was valid, yet nothing of it may reach the file, which
  // keeps the earlier index.
  EXPECT_EQ(read_text(index), "setup.msg 100 19999\nui.msg 20000 29999\n");
}

// The catalogue that the build compiled from the installation's sources.
TEST_F(MsgCompile, BuiltCatalogueGivesTheSetupMessages) {
  const std::string data = ZEL_BUILD_DATA_DIR;
  // The line break put in front lets the search anchor the name at the start of a line, even when
  // it is the first line of the index.
  EXPECT_NE(("\n" + read_text(data + "/text/mstg.ndx")).find("\nsetup.msg 100 21999\n"),
            std::string::npos);
  // The build's data directory serves as the system directory, and no file is declared by hand, so
  // the messages have to be found through the installed layout.
  start_catalogue(data);
  struct Case {
    int32_t number;
    const char* word;
  };
  for (const Case& c : {Case{373, "111"}, Case{377, "portmapper"}}) {
    SCOPED_TRACE(c.number);
    ZelWchar text[512];
    // The size is passed in characters, here 512, not in bytes.
    ASSERT_NE(mstg_format_n(text, sizeof text / sizeof text[0], c.number), nullptr);
    const std::string shown = N(text);
    EXPECT_NE(shown.find(c.word), std::string::npos) << shown;
    // A real line break must be present, so the formatter has to have turned the escapes into
    // characters.
    EXPECT_NE(shown.find('\n'), std::string::npos) << shown;
  }
}

// The program: exit code, what it says on stderr, and what it leaves.
class Zelmsgc : public MsgCompile {
 protected:
  struct Result {
    int code;
    std::string err;
  };

  // Both outputs lie below out(), while the captured stderr lies beside it and so does not appear
  // in outputs().
  Result run(const std::vector<std::string>& sources) {
    std::vector<std::string> args = {ZEL_MSGC, "--index", index(), "--messages", messages()};
    args.insert(args.end(), sources.begin(), sources.end());
    const std::string err = work_ + "/stderr.txt";
    const int code = run_program(args, nullptr, nullptr, err.c_str());
    return {code, read_text(err)};
  }

  std::string source(const std::string& name, const std::string& text) {
    // The same name gives the same path and replaces the earlier source; the fault test relies on
    // this to change a source between runs. The name may contain a subdirectory.
    const std::string path = work_ + "/src/" + name;
    write_text(path, text);
    return path;
  }

  std::string out() const { return work_ + "/data"; }
  std::string index() const { return out() + "/text/mstg.ndx"; }
  std::string messages() const { return out() + "/text/usascii/messages"; }

  // Every file below the output, with its content.
  std::map<std::string, std::string> outputs() const {
    std::map<std::string, std::string> files;
    // No output directory gives an empty map, so a failed first run can be compared with the state
    // before it.
    if (!fs::exists(out())) return files;
    for (const auto& entry : fs::recursive_directory_iterator(out())) {
      const std::string rel = fs::relative(entry.path(), out()).string();
      // Directories are listed as well, so one left behind empty also counts as a difference.
      files[rel] = entry.is_directory() ? "<dir>" : read_text(entry.path().string());
    }
    return files;
  }
};

TEST_F(Zelmsgc, CompilesEverySourceAndWritesTheIndex) {
  const std::string a = source("a.msg", source_of(1000, 1099, "#define A 1000 /*\"alpha\"*/\n"));
  const std::string b = source("b.msg", source_of(2000, 2099, "#define B 2050 /*beta*/\n"));
  const Result result = run({a, b});
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // The lines follow the order of the arguments, and the ranges come from the source headers:
  // b.msg is listed as 2000 to 2099 although its one message is 2050.
  EXPECT_EQ(read_text(index()), "a.msg 1000 1099\nb.msg 2000 2099\n");
  std::string error;
  const std::string expected = work_ + "/expected.msg";
  ASSERT_EQ(mstg_compile_file(a.c_str(), expected.c_str(), nullptr, &error), 1) << error;
  // The program must produce the same bytes as the library call on the same source.
  EXPECT_EQ(read_text(messages() + "/a.msg"), read_text(expected));
  std::set<std::string> names;
  for (const auto& [rel, content] : outputs()) names.insert(rel);
  EXPECT_EQ(names, (std::set<std::string>{"text", "text/mstg.ndx", "text/usascii",
                                          "text/usascii/messages", "text/usascii/messages/a.msg",
                                          "text/usascii/messages/b.msg"}));
}

// Every failure names the file and the reason, exits 1 and leaves nothing of
// the run: neither on a fresh output nor over a catalogue already built.
TEST_F(Zelmsgc, FailuresLeaveNothingBehind) {
  const std::string good = source("good.msg", source_of(1000, 1099, "#define A 1000 /*a*/\n"));
  const std::string other = source("other.msg", source_of(3000, 3099, "#define C 3000 /*c*/\n"));
  const std::string malformed =
      source("malformed.msg", source_of(2000, 2099, "#define A 2000 /*a*/\n#define B /*b*/\n"));
  const std::string overlapping =
      source("overlap.msg", source_of(1050, 1150, "#define O 1100 /*o*/\n"));
  const std::string same_name = source("sub/good.msg", source_of(5000, 5099, "#define S 5000 /*s*/\n"));
  const std::string missing = work_ + "/src/missing.msg";
  struct Case {
    const char* what;
    std::vector<std::string> sources;
    std::string expected;  // the start of the line that names the file
    const char* reason;    // a word of the reason
  };
  // In each case the first source is valid and the second is at fault, so work already done for
  // the first must not survive. The ranges 1000..1099 and 1050..1150 share 1050 to 1099 even
  // though message 1100 is itself outside the first. sub/good.msg has a range of its own, but its
  // target would be the same good.msg.
  const Case cases[] = {
      {"missing source", {good, missing}, "zelmsgc: " + missing + ": ", "cannot open"},
      {"malformed source", {other, malformed}, "zelmsgc: " + malformed + ": ", "entries"},
      {"overlapping ranges", {good, overlapping}, "zelmsgc: " + overlapping + ": ", "overlaps"},
      {"one file name twice", {good, same_name}, "zelmsgc: " + same_name + ": ", "file name"},
  };
  for (bool built_before : {false, true}) {
    fs::remove_all(out());
    if (built_before) {
      ASSERT_EQ(run({good, other}).code, 0);
    }
    // One snapshot serves all the cases, since none of them may change the output. In the first
    // round it is empty, so not even a directory may be created.
    const auto before = outputs();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (built_before ? " over a built catalogue" : ""));
      const Result result = run(c.sources);
      EXPECT_EQ(result.code, 1);
      const size_t at = result.err.find(c.expected);
      ASSERT_NE(at, std::string::npos) << result.err;
      // Cut to a single line, so the reason must stand on the line that names the file and not
      // elsewhere in the output.
      const std::string line = result.err.substr(at, result.err.find('\n', at) - at);
      EXPECT_NE(line.find(c.reason), std::string::npos) << line;
      EXPECT_EQ(outputs(), before);
    }
  }
  // The loader's own report shows which entry is wrong.
  EXPECT_NE(run({malformed}).err.find("MSTG: Error parsing line"), std::string::npos);
}

// zelmsgc with a fault of any kind at every N (through ZEL_FAULT): every
// file of the output is its old or its new content, and no stage or
// temporary is left.
TEST_F(Zelmsgc, FaultAtEveryNLeavesEachFileOldOrNew) {
  const std::string a1 = source("a.msg", source_of(1000, 1099, "#define A 1000 /*one*/\n"));
  const std::string b1 = source("b.msg", source_of(2000, 2099, "#define B 2000 /*one*/\n"));
  ASSERT_EQ(run({a1, b1}).code, 0);
  const auto before = outputs();
  const std::string a2 = source("a.msg", source_of(1000, 1099, "#define A 1000 /*two*/\n"));
  // The range grows from 2099 to 2199 so that the index differs too; with the changed texts, all
  // three output files have distinct old and new content.
  const std::string b2 = source("b.msg", source_of(2000, 2199, "#define B 2000 /*two*/\n"));
  // The old output is moved aside as the starting point for the rounds below, and the next run
  // builds the new one from nothing.
  fs::rename(out(), work_ + "/kept");
  ASSERT_EQ(run({a2, b2}).code, 0);
  const auto after = outputs();
  for (const char* kind : {"create", "write", "rename"}) {
    bool succeeded = false;
    for (int nth = 1; nth <= 20 && !succeeded; nth++) {
      SCOPED_TRACE(std::string(kind) + " at " + std::to_string(nth));
      fs::remove_all(out());
      // Each round gets a fresh copy of the old output, as an earlier failed run may have replaced
      // some of its files.
      fs::copy(work_ + "/kept", out(), fs::copy_options::recursive);
      // The program runs as a separate process, so the fault is passed through the environment, as
      // in "write:3".
      setenv("ZEL_FAULT", (std::string(kind) + ":" + std::to_string(nth)).c_str(), 1);
      const Result result = run({a2, b2});
      unsetenv("ZEL_FAULT");
      succeeded = result.code == 0;
      const auto now = outputs();
      // Old and new output have the same number of entries, so a leftover stage or temporary file
      // would raise the count.
      EXPECT_EQ(now.size(), before.size());
      for (const auto& [rel, content] : now) {
        // Files are judged one by one: after a failure a mix, such as a new a.msg beside an old
        // b.msg, is accepted, but a partly written file matches neither side.
        const bool old_one = before.count(rel) == 1 && before.at(rel) == content;
        const bool new_one = after.count(rel) == 1 && after.at(rel) == content;
        EXPECT_TRUE(old_one || new_one) << rel;
      }
      if (succeeded) {
        // Exit code 0 allows no mix: the whole output must be the new one.
        EXPECT_EQ(now, after);
      }
      if (nth == 1) {
        EXPECT_NE(result.code, 0);
      }
    }
    EXPECT_TRUE(succeeded);
  }
  win_fault_reset();
}

TEST_F(Zelmsgc, WrongArgumentsShowTheUsage) {
  const std::string good = source("good.msg", source_of(1000, 1099, "#define A 1000 /*a*/\n"));
  // In order: no arguments, an option without its value, no messages directory, no index, no
  // sources, and an unknown option among otherwise complete arguments.
  const std::vector<std::vector<std::string>> calls = {
      {},
      {"--index"},
      {"--index", index(), good},
      {"--messages", messages(), good},
      {"--index", index(), "--messages", messages()},
      {"--index", index(), "--messages", messages(), "--verbose", good},
  };
  for (const auto& args : calls) {
    std::vector<std::string> call = {ZEL_MSGC};
    call.insert(call.end(), args.begin(), args.end());
    const std::string err = work_ + "/stderr.txt";
    EXPECT_EQ(run_program(call, nullptr, nullptr, err.c_str()), 1) << call.size();
    // Searching backwards from position 0 can match only at the start, so the usage must be the
    // first thing printed.
    EXPECT_EQ(read_text(work_ + "/stderr.txt").rfind("usage: zelmsgc --index <file>", 0), 0u);
    // Several of these calls name a valid output path, yet nothing may be created there.
    EXPECT_FALSE(fs::exists(out()));
  }
}

}  // namespace
