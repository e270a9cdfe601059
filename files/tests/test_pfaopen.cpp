// Tests of opening, reading and writing records: streams and descriptors,
// lines, formatted text, blocks and positions, the open errors and the
// version-1 fallback, too many open files, encoded Japanese text, the .Z
// detection and the copies between open records.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/pfa.h"
#include "files/pfalist.h"
#include "files/pfaopen.h"
#include "foundation/wtext.h"
#include "platform/files.h"
#include "platform/tests/temp_root.h"

namespace {

using std::string;

// GoogleTest builds a new fixture object for each test, so each one starts with its own temporary
// drive C and no files left by another.
class PfaOpen : public ::testing::Test {
 protected:
  // Members are constructed before this body runs, so root_ already stands when the current
  // directory is refreshed.
  PfaOpen() { pfa_refresh_current_dir(nullptr); }
  // A failed ASSERT leaves a test at once, perhaps with a write fault still armed; clearing it
  // here keeps it out of the next test.
  ~PfaOpen() override { win_fault_reset(); }

  // Gives the host path of a file on drive C, so that put, get and the exists checks reach the
  // disk without going through the record calls under test.
  string native(const string& relative) const { return root_.drive_c() + "/" + relative; }
  // Binary mode keeps "\r\n" and non-ASCII bytes as given. The stream closes on return, so the
  // file is complete before a record opens it.
  void put(const string& relative, const string& bytes) const {
    std::ofstream out(native(relative), std::ios::binary);
    out << bytes;
  }
  // A file that can't be opened gives an empty string rather than an error, so a missing file
  // shows up as a failed comparison in the caller.
  string get(const string& relative) const {
    std::ifstream in(native(relative), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // A record named C:\<name>.
  static ZelFile named(const string& name) {
    ZelFile rec;
    // The record is a plain local with no initial values, so it must be initialised before the
    // name is set. An empty name gives "C:\", the directory record used further down. The check is
    // an EXPECT because ASSERT works only in functions that return void.
    pfa_init_zel_file(&rec);
    EXPECT_EQ(pfa_set_full_name(&rec, ("C:\\" + name).c_str()), PFA_E_NO_ERROR) << name;
    return rec;
  }
  // Everything left to read, through pfa_read in blocks of `block`.
  static string read_all(ZelFile* rec, int block = 64) {
    string all;
    std::vector<char> buffer(static_cast<size_t>(block));
    int got = 0;
    // A last block shorter than asked still answers PFA_E_NO_ERROR with its size in got: "x" read
    // with a block of 64 gives got = 1, and the next call ends the loop. Other statuses end it
    // too, so a read error appears as text that is too short.
    while (pfa_read(rec, block, &got, buffer.data()) == PFA_E_NO_ERROR) {
      all.append(buffer.data(), static_cast<size_t>(got));
    }
    return all;
  }

  TempPlatformRoot root_;
};

TEST_F(PfaOpen, StreamLinesAndFormattedText) {
  ZelFile rec = named("notes.txt");
  ASSERT_EQ(pfa_fopen(&rec, PFA_VMODE_RECORDED, "w"), PFA_E_NO_ERROR);
  EXPECT_EQ(rec.open, 1);
  EXPECT_EQ(rec.open_bits & 1u, 1u);
  // A stream open fills stream and leaves fid at -1; a descriptor open does the reverse, as the
  // next test checks. The later calls take either kind of record.
  EXPECT_EQ(rec.fid, -1);
  EXPECT_NE(rec.stream, nullptr);
  EXPECT_EQ(pfa_fputs(&rec, "first line\n"), PFA_E_NO_ERROR);
  EXPECT_EQ(pfa_fprintf(&rec, "%s=%d\n", "count", 42), PFA_E_NO_ERROR);
  // A write of no bytes succeeds and adds nothing, as the file contents compared below confirm.
  EXPECT_EQ(pfa_write(&rec, 0, ""), PFA_E_NO_ERROR);
  EXPECT_EQ(pfa_write(&rec, 4, "last"), PFA_E_NO_ERROR);
  ASSERT_EQ(pfa_close(&rec), PFA_E_NO_ERROR);
  EXPECT_EQ(rec.open, 0);
  EXPECT_EQ(rec.stream, nullptr);
  EXPECT_EQ(get("notes.txt"), "first line\ncount=42\nlast");

  ASSERT_EQ(pfa_fopen(&rec, PFA_VMODE_RECORDED, "r"), PFA_E_NO_ERROR);
  char line[64];
  int len = -1;
  // The last piece has no newline and still counts as a line; only the call after it answers
  // PFA_E_QUIT.
  const char* lines[] = {"first line\n", "count=42\n", "last"};
  for (const char* want : lines) {
    ASSERT_EQ(pfa_fgets(&rec, sizeof line, &len, line), PFA_E_NO_ERROR);
    EXPECT_STREQ(line, want);
    EXPECT_EQ(len, static_cast<int>(strlen(want)));
  }
  // At the end the buffer is emptied and len set to 0, so the caller doesn't see "last" a second
  // time.
  EXPECT_EQ(pfa_fgets(&rec, sizeof line, &len, line), PFA_E_QUIT);
  EXPECT_EQ(len, 0);
  EXPECT_STREQ(line, "");
  // The length pointer is optional here, unlike the count pointer of pfa_read, which OpenRefusals
  // shows to be required.
  EXPECT_EQ(pfa_fgets(&rec, sizeof line, nullptr, line), PFA_E_QUIT);
  EXPECT_EQ(pfa_close(&rec), PFA_E_NO_ERROR);
}

TEST_F(PfaOpen, DescriptorBlocksSeekAndLines) {
  ZelFile rec = named("data.bin");
  // O_RDWR is needed because the same open record is written first and then read back.
  ASSERT_EQ(pfa_open(&rec, PFA_VMODE_RECORDED, pfa_binary_flag(O_CREAT | O_RDWR | O_TRUNC), 0644),
            PFA_E_NO_ERROR);
  EXPECT_GE(rec.fid, 0);
  EXPECT_EQ(rec.stream, nullptr);
  const string text = "alpha\nbeta\ngamma";
  EXPECT_EQ(pfa_write(&rec, static_cast<int>(text.size()), text.data()), PFA_E_NO_ERROR);
  int64_t pos = -1;
  EXPECT_EQ(pfa_ftell(&rec, &pos), PFA_E_NO_ERROR);
  // The position follows the bytes written: 6 for "alpha\n", 5 for "beta\n" and 5 for "gamma" make
  // 16.
  EXPECT_EQ(pos, static_cast<int64_t>(text.size()));
  EXPECT_EQ(pfa_fflush(&rec), PFA_E_NO_ERROR);

  // Offset 6 is the first byte after "alpha\n", so the next four bytes are "beta" and the newline
  // stays unread.
  EXPECT_EQ(pfa_fseek(&rec, 6), PFA_E_NO_ERROR);
  char block[8] = {};
  int got = 0;
  EXPECT_EQ(pfa_read(&rec, 4, &got, block), PFA_E_NO_ERROR);
  // pfa_read returns bytes and a count, so the string is built from got and not from a terminating
  // zero.
  EXPECT_EQ(string(block, static_cast<size_t>(got)), "beta");

  // Lines from a descriptor: the bytes read behind the line are given back.
  EXPECT_EQ(pfa_rewind(&rec), PFA_E_NO_ERROR);
  char line[32];
  int len = 0;
  const char* lines[] = {"alpha\n", "beta\n", "gamma"};
  for (const char* want : lines) {
    ASSERT_EQ(pfa_fgets(&rec, sizeof line, &len, line), PFA_E_NO_ERROR);
    EXPECT_STREQ(line, want);
    EXPECT_EQ(len, static_cast<int>(strlen(want)));
  }
  EXPECT_EQ(pfa_fgets(&rec, sizeof line, &len, line), PFA_E_QUIT);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(pfa_read(&rec, 4, &got, block), PFA_E_QUIT);
  EXPECT_EQ(got, 0);

  EXPECT_EQ(pfa_seek_end(&rec), PFA_E_NO_ERROR);
  EXPECT_EQ(pfa_ftell(&rec, &pos), PFA_E_NO_ERROR);
  EXPECT_EQ(pos, static_cast<int64_t>(text.size()));
  EXPECT_EQ(pfa_unbuffer(&rec), PFA_E_INVALID_INPUT);  // no stream to unbuffer
  EXPECT_EQ(pfa_close(&rec), PFA_E_NO_ERROR);
  EXPECT_EQ(rec.fid, -1);
}

TEST_F(PfaOpen, DescriptorOpenWithoutModeCreatesAReadableFile) {
  ZelFile rec = named("plain.txt");
  // A plain open with O_CREAT and mode 0 would make a file without permission bits. pfa_open must
  // supply usable ones itself, or the reading open below would fail for an ordinary user.
  ASSERT_EQ(pfa_open(&rec, PFA_VMODE_RECORDED, O_CREAT | O_WRONLY, 0), PFA_E_NO_ERROR);
  EXPECT_EQ(pfa_fputs(&rec, "x"), PFA_E_NO_ERROR);
  EXPECT_EQ(pfa_close(&rec), PFA_E_NO_ERROR);
  // The bits are checked directly because a process running as root could reopen the file whatever
  // its permissions are.
  EXPECT_EQ(std::filesystem::status(native("plain.txt")).permissions() &
                std::filesystem::perms::owner_read,
            std::filesystem::perms::owner_read);
  ASSERT_EQ(pfa_open(&rec, PFA_VMODE_RECORDED, O_RDONLY, 0), PFA_E_NO_ERROR);
  EXPECT_EQ(read_all(&rec), "x");
  EXPECT_EQ(pfa_close(&rec), PFA_E_NO_ERROR);
}

TEST_F(PfaOpen, LongLinesComeInPiecesInBothModes) {
  put("long.txt", "0123456789abc\nxy\n");
  struct Case {
    bool descriptor;
  };
  for (const Case& c : {Case{false}, Case{true}}) {
    ZelFile rec = named("long.txt");
    ASSERT_EQ(c.descriptor ? pfa_open(&rec, 0, O_RDONLY, 0) : pfa_fopen(&rec, 0, "r"),
              PFA_E_NO_ERROR);
    // Eight bytes hold seven characters and the terminating zero. The first line has 14 bytes with
    // its newline, so it comes as two pieces of 7, and no empty piece follows the second.
    char line[8];
    int len = 0;
    const char* pieces[] = {"0123456", "789abc\n", "xy\n"};
    for (const char* want : pieces) {
      ASSERT_EQ(pfa_fgets(&rec, sizeof line, &len, line), PFA_E_NO_ERROR) << c.descriptor;
      EXPECT_STREQ(line, want) << c.descriptor;
    }
    EXPECT_EQ(pfa_fgets(&rec, sizeof line, &len, line), PFA_E_QUIT) << c.descriptor;
    EXPECT_EQ(pfa_close(&rec), PFA_E_NO_ERROR);
  }
}

TEST_F(PfaOpen, OpenRefusals) {
  put("there.txt", "x");
  ZelFile missing = named("missing.txt");
  ZelFile there = named("there.txt");
  // The empty name makes this the record of "C:\" itself, which has the directory type and can't
  // be opened as a file.
  ZelFile dir = named("");
  ASSERT_EQ(dir.obj_type, PFA_OBJ_DIRECTORY);
  ZelFile dead = named("there.txt");
  // The file exists and the name is good, so the cleared magic alone makes the record invalid.
  dead.magic = 0;
  ZelFile remote = named("there.txt");
  // Setting the host succeeds even for a name that can't resolve; the refusal comes only from the
  // open.
  ASSERT_EQ(pfa_set_host(&remote, "no-such-host.invalid"), PFA_E_NO_ERROR);

  // A new version needs a writing open; nothing is made on the disk.
  EXPECT_EQ(pfa_fopen(&missing, PFA_VMODE_NEW, "r"), PFA_E_CANT_OPEN);
  // O_RDWR permits writing but comes here without O_CREAT, and is refused like the reading open.
  EXPECT_EQ(pfa_open(&missing, PFA_VMODE_NEW, O_RDWR, 0), PFA_E_CANT_OPEN);
  EXPECT_FALSE(std::filesystem::exists(native("missing.txt.1")));
  // A file that isn't there answers PFA_E_ERROR, while a request refused for its version mode
  // answers PFA_E_CANT_OPEN. The record stays closed, so it can be tried again.
  EXPECT_EQ(pfa_fopen(&missing, PFA_VMODE_RECORDED, "r"), PFA_E_ERROR);
  EXPECT_EQ(missing.open, 0);
  EXPECT_EQ(pfa_open(&missing, PFA_VMODE_RECORDED, O_RDONLY, 0), PFA_E_ERROR);
  EXPECT_EQ(pfa_fopen(&dir, 0, "r"), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_open(&dir, 0, O_RDONLY, 0), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_fopen(&dead, 0, "r"), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_fopen(nullptr, 0, "r"), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_fopen(&remote, 0, "r"), PFA_E_CANT_OPEN);

  ASSERT_EQ(pfa_fopen(&there, 0, "r"), PFA_E_NO_ERROR);
  // Opening an open record is refused without harming the first open: the calls below still find
  // it active, and the close succeeds.
  EXPECT_EQ(pfa_fopen(&there, 0, "r"), PFA_E_CANT_OPEN);
  EXPECT_EQ(pfa_open(&there, 0, O_RDONLY, 0), PFA_E_CANT_OPEN);
  int got = 0;
  char buffer[4];
  // On an open record a bad argument answers PFA_E_INVALID_INPUT. Once the record is closed, the
  // same kinds of call answer PFA_E_INACTIVE instead.
  EXPECT_EQ(pfa_read(&there, 4, nullptr, buffer), PFA_E_INVALID_INPUT);
  EXPECT_EQ(pfa_fseek(&there, -1), PFA_E_INVALID_INPUT);
  EXPECT_EQ(pfa_ftell(&there, nullptr), PFA_E_INVALID_INPUT);
  EXPECT_EQ(pfa_close(&there), PFA_E_NO_ERROR);
  EXPECT_EQ(pfa_close(&there), PFA_E_INACTIVE);

  // Closed records: every operation answers 10.
  EXPECT_EQ(pfa_read(&there, 4, &got, buffer), PFA_E_INACTIVE);
  EXPECT_EQ(pfa_write(&there, 1, "x"), PFA_E_INACTIVE);
  EXPECT_EQ(pfa_fgets(&there, 4, &got, buffer), PFA_E_INACTIVE);
  EXPECT_EQ(pfa_fputs(&there, "x"), PFA_E_INACTIVE);
  EXPECT_EQ(pfa_fprintf(&there, "x"), PFA_E_INACTIVE);
  EXPECT_EQ(pfa_fseek(&there, 0), PFA_E_INACTIVE);
  EXPECT_EQ(pfa_rewind(&there), PFA_E_INACTIVE);
  EXPECT_EQ(pfa_seek_end(&there), PFA_E_INACTIVE);
  EXPECT_EQ(pfa_fflush(&there), PFA_E_INACTIVE);
  EXPECT_EQ(pfa_close(nullptr), PFA_E_NOT_VALID);
}

TEST_F(PfaOpen, VersionOneFallsBackToThePlainName) {
  put("file.prt", "plain");
  ZelFile rec = named("file.prt.1");
  // The trailing ".1" is taken off the name as the version number, which is what makes the
  // fallback possible.
  ASSERT_EQ(rec.version, 1);
  ASSERT_EQ(pfa_fopen(&rec, PFA_VMODE_RECORDED, "r"), PFA_E_NO_ERROR);
  // The record is changed to version 0, so that after the open it names the file that was really
  // read.
  EXPECT_EQ(rec.version, 0);
  EXPECT_EQ(read_all(&rec), "plain");
  EXPECT_EQ(pfa_close(&rec), PFA_E_NO_ERROR);

  // A new record is needed because the fallback left the first one at version 0.
  ZelFile fd_rec = named("file.prt.1");
  ASSERT_EQ(pfa_open(&fd_rec, PFA_VMODE_RECORDED, O_RDONLY, 0), PFA_E_NO_ERROR);
  EXPECT_EQ(fd_rec.version, 0);
  EXPECT_EQ(pfa_close(&fd_rec), PFA_E_NO_ERROR);

  // No fallback for a writing open or a file without an object type.
  ZelFile writer = named("file.prt.1");
  // "file.prt.1" doesn't exist and the flags have no O_CREAT, so the open fails; the plain file is
  // left alone and the record keeps version 1.
  ASSERT_EQ(pfa_open(&writer, PFA_VMODE_RECORDED, O_WRONLY, 0), PFA_E_ERROR);
  EXPECT_EQ(writer.version, 1);
  put("notes.zzz", "untyped");
  ZelFile untyped = named("notes.zzz.1");
  ASSERT_EQ(untyped.obj_type, PFA_OBJ_NONE);
  EXPECT_EQ(pfa_fopen(&untyped, PFA_VMODE_RECORDED, "r"), PFA_E_ERROR);
}

TEST_F(PfaOpen, HighestVersionOfAPlainFileOpensIt) {
  put("part.prt", "zero");
  ZelFile rec = named("part.prt");
  ASSERT_EQ(pfa_fopen(&rec, PFA_VMODE_HIGHEST, "r"), PFA_E_NO_ERROR);
  // With only the unnumbered file on the disk, the highest version is 0.
  EXPECT_EQ(rec.version, 0);
  EXPECT_EQ(read_all(&rec), "zero");
  EXPECT_EQ(pfa_close(&rec), PFA_E_NO_ERROR);

  put("part.prt.2", "two");
  // The record still says version 0 from the last open; the search finds ".2" beside the plain
  // file and updates it.
  ASSERT_EQ(pfa_fopen(&rec, PFA_VMODE_HIGHEST, "r"), PFA_E_NO_ERROR);
  EXPECT_EQ(rec.version, 2);
  EXPECT_EQ(read_all(&rec), "two");
  EXPECT_EQ(pfa_close(&rec), PFA_E_NO_ERROR);

  ASSERT_EQ(pfa_fopen(&rec, PFA_VMODE_NEW, "w"), PFA_E_NO_ERROR);
  // The highest version is 2, so a new one becomes 3, and the number is stored in the record as
  // well.
  EXPECT_EQ(rec.version, 3);
  EXPECT_EQ(pfa_close(&rec), PFA_E_NO_ERROR);
  EXPECT_TRUE(std::filesystem::exists(native("part.prt.3")));
}

// Uses up every descriptor the process may have, then opens in both modes:
// exits with 0 when both answer 18.
[[noreturn]] void open_with_no_descriptors_left() {
  rlimit limit{};
  // A limit of 64 keeps the loop below short. This runs in the child process of EXPECT_EXIT, so
  // lowering the hard limit, which an ordinary process can't raise again, doesn't touch the other
  // tests.
  limit.rlim_cur = limit.rlim_max = 64;
  setrlimit(RLIMIT_NOFILE, &limit);
  std::vector<int> held;
  // The loop ends at the first failed open, so the file must exist beforehand; without it nothing
  // would be held and the opens below would fail for another reason.
  for (int fd; (fd = win_open("C:\\one.txt", O_RDONLY, 0)) >= 0;) held.push_back(fd);
  ZelFile a;
  ZelFile b;
  pfa_init_zel_file(&a);
  pfa_init_zel_file(&b);
  pfa_set_full_name(&a, "C:\\one.txt");
  pfa_set_full_name(&b, "C:\\one.txt");
  const int stream = pfa_fopen(&a, 0, "r");
  const int descriptor = pfa_open(&b, 0, O_RDONLY, 0);
  for (int fd : held) win_close(fd);
  // _exit ends the child at once, without exit handlers or static destructors, and passes the
  // result to the parent as the exit code.
  _exit(stream == PFA_E_TOO_MANY_OPEN && descriptor == PFA_E_TOO_MANY_OPEN ? 0 : 1);
}

TEST_F(PfaOpen, TooManyOpenFilesAnswers18) {
  put("one.txt", "1");
  EXPECT_EXIT(open_with_no_descriptors_left(), ::testing::ExitedWithCode(0), "");
}

TEST_F(PfaOpen, FarSeeksLandWhereAsked) {
  ZelFile rec = named("far.bin");
  // Seeking past the end of an empty file is allowed and stores nothing, so the positions can be
  // tried without writing millions of bytes.
  ASSERT_EQ(pfa_fopen(&rec, 0, "w+"), PFA_E_NO_ERROR);
  // Absolute, then already there, then a short relative move each way.
  const int64_t offsets[] = {6000000, 6000000, 7000000, 6500000, 100, 12000000};
  for (int64_t offset : offsets) {
    ASSERT_EQ(pfa_fseek(&rec, offset), PFA_E_NO_ERROR) << offset;
    int64_t pos = -1;
    ASSERT_EQ(pfa_ftell(&rec, &pos), PFA_E_NO_ERROR);
    EXPECT_EQ(pos, offset);
  }
  EXPECT_EQ(pfa_fputs(&rec, "z"), PFA_E_NO_ERROR);
  EXPECT_EQ(pfa_close(&rec), PFA_E_NO_ERROR);
  // One byte written at offset 12000000 makes the file 12000001 bytes long, which shows that the
  // last seek moved the real file position and not just the reported one.
  EXPECT_EQ(std::filesystem::file_size(native("far.bin")), 12000001u);
}

TEST(PfaOpenModes, BinaryModeAndFlag) {
  struct Case {
    const char* mode;
    const char* want;
  };
  // The "b" goes directly behind the first letter, so "r+" becomes "rb+". Modes that already have
  // a "b" or "t" stay as they are, "r+b" included, and so does the unknown "x".
  const Case cases[] = {{"r", "rb"},   {"w", "wb"},   {"a", "ab"},     {"r+", "rb+"},
                        {"w+", "wb+"}, {"a+", "ab+"}, {"rb", "rb"},    {"wb+", "wb+"},
                        {"wt", "wt"},  {"x", "x"},    {"r+b", "r+b"}};
  for (const Case& c : cases) EXPECT_STREQ(pfa_binary_mode(c.mode), c.want) << c.mode;
  EXPECT_EQ(pfa_binary_flag(O_RDONLY), _O_BINARY);
  EXPECT_EQ(pfa_binary_flag(O_CREAT | O_WRONLY), O_CREAT | O_WRONLY | _O_BINARY);
}

TEST_F(PfaOpen, FscanfScansOneLine) {
  put("scan.txt", "12 abc\nnot a number\n");
  ZelFile rec = named("scan.txt");
  ASSERT_EQ(pfa_fopen(&rec, 0, "r"), PFA_E_NO_ERROR);
  int value = 0;
  // "%s" has no width limit, so the words in the test file must stay below 16 characters.
  char word[16] = "";
  EXPECT_EQ(pfa_fscanf(&rec, "%d %s", &value, word), PFA_E_NO_ERROR);
  EXPECT_EQ(value, 12);
  EXPECT_STREQ(word, "abc");
  // A line that doesn't match and the end of the file give the same answer, so a caller can't tell
  // them apart by the status.
  EXPECT_EQ(pfa_fscanf(&rec, "%d", &value), PFA_E_ERROR);
  EXPECT_EQ(pfa_fscanf(&rec, "%d", &value), PFA_E_ERROR);  // at the end
  EXPECT_EQ(pfa_close(&rec), PFA_E_NO_ERROR);
}

TEST_F(PfaOpen, CompressedDataIsFound) {
  // The two magic bytes are a string of their own because a hex escape takes in all hex digits
  // that follow: in "\x9ddata" it would swallow the "da" as well.
  const string magic = "\x1f\x9d";
  const string header = "#!/bin/sh\nexec something\n#QX/ packed below\n";
  put("header.z", header + magic + "data");
  put("bare.z", magic + "data");
  put("plain.txt", "#QX/ but no magic\nplain\n");
  struct Case {
    const char* file;
    int mode;
    int want;
    int64_t offset;
  };
  // Mode 0 also looks behind a "#QX/" line and gives the place of the magic: 10 + 15 + 18 = 43
  // bytes for header.z. Mode 4 gives the offset just behind the magic, 2, and mode 1 one byte
  // further, 3. Both set -1 when nothing is found, where mode 0 sets 0. Mode 4 doesn't look behind
  // the header, and mode 2 finds nothing even in bare.z.
  const Case cases[] = {
      {"header.z", 0, 1, static_cast<int64_t>(header.size())},
      {"bare.z", 0, 1, 0},
      {"plain.txt", 0, 0, 0},
      {"bare.z", 1, 1, 3},
      {"plain.txt", 1, 0, -1},
      {"bare.z", 4, 1, 2},
      {"header.z", 4, 0, -1},
      {"bare.z", 2, 0, 0},
  };
  for (const Case& c : cases) {
    ZelFile rec = named(c.file);
    ASSERT_EQ(pfa_fopen(&rec, 0, "rb"), PFA_E_NO_ERROR);
    // No case expects 99, so an offset that was never written would be noticed.
    int64_t offset = 99;
    EXPECT_EQ(pfa_is_compressed(&rec, &offset, c.mode), c.want) << c.file << " " << c.mode;
    EXPECT_EQ(offset, c.offset) << c.file << " " << c.mode;
    EXPECT_EQ(pfa_is_compressed(&rec, nullptr, c.mode), PFA_E_NOT_VALID);
    EXPECT_EQ(pfa_close(&rec), PFA_E_NO_ERROR);
  }
}

// EUC text of three kana followed by ASCII, and its forms in the files.
const string EUC = "\xa4\xa2\xa4\xa4\xa4\xa6 ok\n";
const string SJIS = "\x82\xa0\x82\xa2\x82\xa4 ok\n";
// Each kana byte is the EUC byte without its top bit: 0xa4 becomes 0x24 and 0xa2 becomes 0x22. No
// escape sequence marks the change, so these bytes look like ASCII, and this form has no part in
// the round trip below.
const string JIS = "\x24\x22\x24\x24\x24\x26 ok\n";

TEST_F(PfaOpen, EncodedTextIsConvertedOnWrite) {
  struct Case {
    int code;
    const string& on_disk;
  };
  const Case cases[] = {{PFA_ENCODE_EUC, EUC}, {PFA_ENCODE_JIS, JIS}, {PFA_ENCODE_SJIS, SJIS}};
  for (const Case& c : cases) {
    ZelFile rec = named("coded.txt");
    ASSERT_EQ(pfa_fopen(&rec, 0, "wb"), PFA_E_NO_ERROR);
    ASSERT_EQ(pfa_set_encode(&rec, c.code), PFA_E_NO_ERROR);
    // The three ways of writing each convert for themselves, so the file must hold the converted
    // text three times. The caller passes EUC in each case.
    EXPECT_EQ(pfa_write(&rec, static_cast<int>(EUC.size()), EUC.data()), PFA_E_NO_ERROR);
    EXPECT_EQ(pfa_fputs(&rec, EUC.c_str()), PFA_E_NO_ERROR);
    EXPECT_EQ(pfa_fprintf(&rec, "%s", EUC.c_str()), PFA_E_NO_ERROR);
    EXPECT_EQ(pfa_close(&rec), PFA_E_NO_ERROR);
    EXPECT_EQ(get("coded.txt"), c.on_disk + c.on_disk + c.on_disk) << c.code;
  }
}

TEST_F(PfaOpen, EncodedTextRoundTrips) {
  // Shift-JIS and EUC files read back as the EUC text that was written.
  for (int code : {PFA_ENCODE_EUC, PFA_ENCODE_SJIS}) {
    ZelFile rec = named("round.txt");
    ASSERT_EQ(pfa_fopen(&rec, 0, "wb"), PFA_E_NO_ERROR);
    pfa_set_encode(&rec, code);
    ASSERT_EQ(pfa_fputs(&rec, (EUC + "second\n").c_str()), PFA_E_NO_ERROR);
    ASSERT_EQ(pfa_close(&rec), PFA_E_NO_ERROR);

    // pfa_set_encode isn't called again: the reopened record has to decode the file without it.
    ASSERT_EQ(pfa_fopen(&rec, 0, "rb"), PFA_E_NO_ERROR);
    char line[64];
    int len = 0;
    ASSERT_EQ(pfa_fgets(&rec, sizeof line, &len, line), PFA_E_NO_ERROR);
    EXPECT_EQ(string(line), EUC) << code;
    // The length counts the bytes of the decoded text the caller receives.
    EXPECT_EQ(len, static_cast<int>(EUC.size()));
    ASSERT_EQ(pfa_fgets(&rec, sizeof line, &len, line), PFA_E_NO_ERROR);
    EXPECT_STREQ(line, "second\n");
    EXPECT_EQ(pfa_fgets(&rec, sizeof line, &len, line), PFA_E_QUIT);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(pfa_close(&rec), PFA_E_NO_ERROR);
  }
}

TEST_F(PfaOpen, DecodedReadsNeverSplitACharacter) {
  put("sjis.txt", SJIS);
  ZelFile rec = named("sjis.txt");
  ASSERT_EQ(pfa_fopen(&rec, 0, "rb"), PFA_E_NO_ERROR);
  pfa_set_encode(&rec, PFA_ENCODE_SJIS);
  char buffer[8];
  int got = 0;
  // Three bytes hold one two-byte character; the next read starts behind it.
  ASSERT_EQ(pfa_read(&rec, 3, &got, buffer), PFA_E_NO_ERROR);
  // The file starts with 82 a0 82. The first two bytes decode to a4 a2, so got is 2, and the third
  // byte is left for the next read.
  EXPECT_EQ(string(buffer, static_cast<size_t>(got)), "\xa4\xa2");
  // PFA_E_QUIT doesn't mean the end of the file here: the block is too small for the next
  // character, and the following read goes on with the same data.
  ASSERT_EQ(pfa_read(&rec, 1, &got, buffer), PFA_E_QUIT);  // one byte holds none
  ASSERT_EQ(pfa_read(&rec, 4, &got, buffer), PFA_E_NO_ERROR);
  EXPECT_EQ(string(buffer, static_cast<size_t>(got)), "\xa4\xa4\xa4\xa6");
  EXPECT_EQ(read_all(&rec), " ok\n");
  EXPECT_EQ(pfa_close(&rec), PFA_E_NO_ERROR);

  // A character whose bytes straddle the end of one raw chunk.
  put("edge.txt", string(1024, 'a') + "\x82\xa0" + "b");
  ZelFile edge = named("edge.txt");
  ASSERT_EQ(pfa_fopen(&edge, 0, "rb"), PFA_E_NO_ERROR);
  pfa_set_encode(&edge, PFA_ENCODE_SJIS);
  // The "b" stands alone because it is a hex digit and would otherwise become part of the escape
  // before it.
  EXPECT_EQ(read_all(&edge, 4096), string(1024, 'a') + "\xa4\xa2" + "b");
  EXPECT_EQ(pfa_close(&edge), PFA_E_NO_ERROR);
}

TEST_F(PfaOpen, EncodedWriteOfACutCharacterIsRefused) {
  ZelFile rec = named("cut.txt");
  ASSERT_EQ(pfa_fopen(&rec, 0, "wb"), PFA_E_NO_ERROR);
  pfa_set_encode(&rec, PFA_ENCODE_SJIS);
  // 0xa4 starts a two-byte EUC character whose second byte is absent. It can't be converted, so
  // the call is refused, and the record can still be closed normally.
  EXPECT_EQ(pfa_write(&rec, 1, "\xa4"), PFA_E_INVALID_INPUT);
  EXPECT_EQ(pfa_fputs(&rec, "\xa4"), PFA_E_INVALID_INPUT);
  EXPECT_EQ(pfa_close(&rec), PFA_E_NO_ERROR);
}

// Runs the same setup with the language set to Japanese, for the rule that pfa_fgets doesn't cut a
// line inside an EUC character.
class JapaneseLines : public PfaOpen {
 protected:
  // The language code is shared by the whole process. It is read in the initialiser, before the
  // body replaces it, so that the destructor can put the old one back for later tests.
  JapaneseLines() : saved_(zel_get_lang_code()) { zel_set_lang_code(ZEL_LANG_JAPANESE); }
  ~JapaneseLines() override { zel_set_lang_code(saved_); }
  int32_t saved_;
};

TEST_F(JapaneseLines, LineCutInsideACharacterGivesItBack) {
  put("jp.txt", EUC);
  ZelFile rec = named("jp.txt");
  ASSERT_EQ(pfa_fopen(&rec, 0, "rb"), PFA_E_NO_ERROR);
  char line[4];
  int len = 0;
  // Three bytes of room hold one character and half of the next.
  ASSERT_EQ(pfa_fgets(&rec, sizeof line, &len, line), PFA_E_NO_ERROR);
  EXPECT_EQ(string(line), "\xa4\xa2");
  EXPECT_EQ(len, 2);
  // There is room for one byte and the terminating zero, too little for any kana. The call fails
  // with an empty line and doesn't move the position, so the read after it still finds the second
  // character.
  char tiny[2];
  EXPECT_EQ(pfa_fgets(&rec, sizeof tiny, &len, tiny), PFA_E_NOT_VALID);
  EXPECT_STREQ(tiny, "");
  EXPECT_EQ(len, 0);
  ASSERT_EQ(pfa_fgets(&rec, sizeof line, &len, line), PFA_E_NO_ERROR);
  EXPECT_EQ(string(line), "\xa4\xa4");
  EXPECT_EQ(pfa_close(&rec), PFA_E_NO_ERROR);
}

TEST_F(PfaOpen, FailedWritesAreReported) {
  ZelFile fd_rec = named("fd.txt");
  ASSERT_EQ(pfa_open(&fd_rec, 0, O_CREAT | O_WRONLY, 0644), PFA_E_NO_ERROR);
  // The fault is armed after the open, so that it meets the write of the data.
  win_fault_set(WinFaultKind::write, 1);
  EXPECT_EQ(pfa_write(&fd_rec, 3, "abc"), PFA_E_ERROR);
  EXPECT_EQ(pfa_close(&fd_rec), PFA_E_NO_ERROR);

  ZelFile stream_rec = named("stream.txt");
  ASSERT_EQ(pfa_fopen(&stream_rec, 0, "w"), PFA_E_NO_ERROR);
  // Without a buffer the bytes go out within the call itself. With one, "abc" would wait in the
  // stream and the failure would only show at a flush or close.
  ASSERT_EQ(pfa_unbuffer(&stream_rec), PFA_E_NO_ERROR);
  win_fault_set(WinFaultKind::write, 1);
  EXPECT_EQ(pfa_fputs(&stream_rec, "abc"), PFA_E_CANT_WRITE);
  win_fault_set(WinFaultKind::write, 1);
  // The same fault has two answers on a stream: PFA_E_CANT_WRITE from pfa_fputs and PFA_E_ERROR
  // from pfa_write.
  EXPECT_EQ(pfa_write(&stream_rec, 3, "abc"), PFA_E_ERROR);
  pfa_close(&stream_rec);
}

// A descriptor write that stores only part of its bytes (here the file-size
// limit stops it half-way) is a failed write, not a success.
TEST_F(PfaOpen, ShortDescriptorWriteIsAFailure) {
  ZelFile rec = named("short.txt");
  ASSERT_EQ(pfa_open(&rec, 0, O_CREAT | O_WRONLY, 0644), PFA_E_NO_ERROR);
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // By default this signal ends the process when the file-size limit is exceeded; ignored, it lets
  // the write call return to the code under test.
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old_limit;
  // Only the soft limit is lowered, so that it can be raised again below. Of the ten bytes, four
  // fit.
  limit.rlim_cur = 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const int status = pfa_write(&rec, 10, "0123456789");
  // The limit and the handler are put back before the result is checked, because they hold for the
  // whole process and would also affect a test log written to a file.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(status, PFA_E_ERROR);
  pfa_close(&rec);
  // The bytes stored before the failure remain in the file; a failed write isn't undone.
  EXPECT_EQ(get("short.txt"), "0123");
}

// The copies end with a flush or a close of the target: when that is where
// the buffered bytes fail to reach the file, the copy is no success.
TEST_F(PfaOpen, CopiesReportAFailedFinalFlush) {
  put("ten.txt", "0123456789");
  using Copy = int (*)(ZelFile*, ZelFile*);
  const Copy copies[] = {
      [](ZelFile* a, ZelFile* b) { return pfa_copy_bytes(a, b, 10); },
      [](ZelFile* a, ZelFile* b) { return pfa_copy_open_filtered(a, b, nullptr); },
      pfa_copy_open_file,
      pfa_copy_open_text,
  };
  for (size_t i = 0; i < std::size(copies); i++) {
    ZelFile src = named("ten.txt");
    ZelFile dst = named("flushed.out");
    ASSERT_EQ(pfa_fopen(&src, 0, "rb"), PFA_E_NO_ERROR);
    ASSERT_EQ(pfa_fopen(&dst, 0, "wb"), PFA_E_NO_ERROR);
    // Armed after both opens. The ten bytes fit in the buffer of the target, so the first real
    // write is the flush or close at the end of the copy.
    win_fault_set(WinFaultKind::write, 1);  // the first flush of the target
    EXPECT_EQ(copies[i](&src, &dst), PFA_E_ERROR) << i;
    win_fault_reset();
    // Some of the copies close their records and others leave them open, so each is closed only if
    // it still needs it.
    if (src.open) pfa_close(&src);
    if (dst.open) pfa_close(&dst);
  }
}

TEST_F(PfaOpen, CopiesBetweenOpenRecords) {
  put("dos.txt", "one\r\ntwo\r\n");
  // The length is given explicitly, as the text is raw bytes: the two magic bytes, "\r\n" and a
  // lone "\r".
  put("packed.z", string("\x1f\x9d\r\n\r", 5));
  struct Case {
    const char* source;
    bool text;
    string want;
  };
  // The text copy turns "\r\n" into "\n", but a source that starts with the compress magic is
  // copied byte for byte, since dropping a "\r" would damage the packed data. pfa_copy_open_file
  // changes nothing in either case.
  const Case cases[] = {
      {"dos.txt", true, "one\ntwo\n"},
      {"dos.txt", false, "one\r\ntwo\r\n"},
      {"packed.z", true, string("\x1f\x9d\r\n\r", 5)},
  };
  for (const Case& c : cases) {
    ZelFile src = named(c.source);
    ZelFile dst = named("copy.out");
    ASSERT_EQ(pfa_fopen(&src, 0, "rb"), PFA_E_NO_ERROR);
    ASSERT_EQ(pfa_fopen(&dst, 0, "wb"), PFA_E_NO_ERROR);
    EXPECT_EQ(c.text ? pfa_copy_open_text(&src, &dst) : pfa_copy_open_file(&src, &dst),
              PFA_E_NO_ERROR);
    EXPECT_EQ(src.open, 0);  // both are closed
    EXPECT_EQ(dst.open, 0);
    EXPECT_EQ(get("copy.out"), c.want) << c.source;
  }
  ZelFile closed = named("dos.txt");
  ZelFile other = named("copy.out");
  // The copies answer PFA_E_NOT_VALID for closed records, where the single read and write calls
  // answer PFA_E_INACTIVE.
  EXPECT_EQ(pfa_copy_open_file(&closed, &other), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_copy_open_text(&closed, &other), PFA_E_NOT_VALID);
}

TEST_F(PfaOpen, CopyBytesStopsAtTheCountOrFails) {
  put("ten.txt", "0123456789");
  ZelFile src = named("ten.txt");
  ZelFile dst = named("part.out");
  ASSERT_EQ(pfa_fopen(&src, 0, "rb"), PFA_E_NO_ERROR);
  ASSERT_EQ(pfa_fopen(&dst, 0, "wb"), PFA_E_NO_ERROR);
  EXPECT_EQ(pfa_copy_bytes(&src, &dst, 4), PFA_E_NO_ERROR);
  // Both records are still open, so the file can show these four bytes only because the copy
  // flushed the target.
  EXPECT_EQ(get("part.out"), "0123");  // flushed
  // Six bytes are left and ten are asked for. The copy fails, but the six are already written, so
  // the file holds all ten digits after the close.
  EXPECT_EQ(pfa_copy_bytes(&src, &dst, 10), PFA_E_ERROR);  // the source ends first
  EXPECT_EQ(src.open, 1);
  pfa_close(&src);
  pfa_close(&dst);
  EXPECT_EQ(get("part.out"), "0123456789");
  EXPECT_EQ(pfa_copy_bytes(nullptr, &dst, 1), PFA_E_NOT_VALID);
}

// An open directory record is no file to copy: each copy answers 11 at once
// and leaves both records open.
TEST_F(PfaOpen, CopiesRefuseADirectoryRecord) {
  put("ten.txt", "0123456789");
  using Copy = int (*)(ZelFile*, ZelFile*);
  const Copy copies[] = {
      [](ZelFile* a, ZelFile* b) { return pfa_copy_bytes(a, b, 4); },
      [](ZelFile* a, ZelFile* b) { return pfa_copy_open_filtered(a, b, nullptr); },
  };
  for (size_t i = 0; i < std::size(copies); i++) {
    for (bool dir_is_source : {true, false}) {
      ZelFile dir = named("");
      ZelFile file = named("ten.txt");
      ASSERT_EQ(pfa_open_dir(&dir), PFA_E_NO_ERROR);
      // "rb+" reads and writes without emptying the file, so the record can serve as source or
      // target and its contents can still be compared at the end.
      ASSERT_EQ(pfa_fopen(&file, 0, "rb+"), PFA_E_NO_ERROR);
      EXPECT_EQ(dir_is_source ? copies[i](&dir, &file) : copies[i](&file, &dir),
                PFA_E_NOT_VALID)
          << i << " " << dir_is_source;
      EXPECT_EQ(dir.open, 1) << i << " " << dir_is_source;
      EXPECT_EQ(file.open, 1) << i << " " << dir_is_source;
      pfa_close(&dir);
      pfa_close(&file);
    }
  }
  // The refusal comes before anything is written, also when the file is the target.
  EXPECT_EQ(get("ten.txt"), "0123456789");
}

TEST_F(PfaOpen, GetcUngetcAndReopen) {
  put("peek.txt", "AB");
  ZelFile rec = named("peek.txt");
  // The second round reopens the same record, so a pushed-back character or an end-of-file state
  // kept from the first round would show.
  for (int round = 0; round < 2; round++) {
    ASSERT_EQ(pfa_fopen(&rec, 0, "r"), PFA_E_NO_ERROR);
    EXPECT_EQ(pfa_getc(&rec), 'A');
    // The character given back is the next one read, also by pfa_read, so the whole "AB" follows.
    EXPECT_EQ(pfa_ungetc('A', &rec), 'A');
    EXPECT_EQ(read_all(&rec), "AB");
    EXPECT_EQ(pfa_getc(&rec), EOF);
    EXPECT_EQ(pfa_close(&rec), PFA_E_NO_ERROR);
  }
}

}  // namespace
