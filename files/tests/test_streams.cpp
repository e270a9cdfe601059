// Tests of disk streams: the access codes, buffered and direct reads and
// writes, text translation, positioning, lines, formatted output, copies,
// the Ctrl-D transfer, the debug list and the status texts.
#include "files/streams.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/diag.h"
#include "foundation/ptrarray.h"
#include "foundation/xarray.h"
#include "platform/files.h"
#include "platform/mapping.h"
#include "platform/tests/temp_root.h"
#include "files/tests/stream_support.h"

namespace {

class Streams : public ::testing::Test {
 protected:
  // The fault setting and the error printing are not part of the fixture object, so they would
  // carry over into the next test. googletest runs TearDown even when an ASSERT has ended the test
  // early.
  void TearDown() override {
    win_fault_reset();
    zel_set_error_print(0);
  }
  std::string native(const std::string& leaf) const { return root_.drive_c() + "/" + leaf; }
  // Opens the file separately from the stream under test, so it shows only what has left the
  // stream's buffer. Several tests rely on this to tell held bytes from written ones.
  std::string contents(const std::string& leaf) const {
    std::ifstream in(native(leaf), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Makes no directories: the parent must already exist, or nothing is written.
  void put(const std::string& leaf, const std::string& text) const {
    std::ofstream(native(leaf), std::ios::binary) << text;
  }
  bool exists(const std::string& leaf) const { return std::filesystem::exists(native(leaf)); }
  // Everything the stream delivers, in requests of `step` bytes, up to its end.
  static std::string read_all(PF_File_Ptr s, int32_t step) {
    int status = PFU_SUCCESS;
    // The :: is needed because this member hides the shared function of the same name, and the
    // call would otherwise look for a match inside the class. The status check then makes sure
    // that reading stopped at the end of the file and not at an error.
    std::string out = ::read_all(s, step, &status);
    EXPECT_EQ(status, PFU_EOF);
    return out;
  }
  TempPlatformRoot root_;
};

TEST_F(Streams, TextStreamsTranslateLineEndsBothWays) {
  PF_File_Ptr s = nullptr;
  ASSERT_EQ(pfu_fopen("C:\\t.txt", PFU_WRITE_TRUNCATE, PFU_Text, 512, &s), PFU_SUCCESS);
  // A "\n" that already follows "\r" is left alone and a lone one gets its "\r", so the five bytes
  // given become six in the file.
  EXPECT_EQ(pfu_fwrite(s, 5, "a\r\nb\n"), PFU_SUCCESS);
  EXPECT_EQ(pfu_fclose(&s), PFU_SUCCESS);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(contents("t.txt"), "a\r\nb\r\n");

  // Through the buffer, and straight from the file (unbuffered): the same.
  for (int32_t buffer : {512, 0}) {
    ASSERT_EQ(pfu_fopen("C:\\t.txt", PFU_READ, PFU_Text, buffer, &s), PFU_SUCCESS);
    EXPECT_EQ(read_all(s, 100), "a\nb\n") << buffer;
    pfu_fclose(&s);
  }
  // Reading in binary skips the translation and shows the bytes as they are stored.
  ASSERT_EQ(pfu_fopen("C:\\t.txt", PFU_READ, PFU_Binary, 512, &s), PFU_SUCCESS);
  EXPECT_EQ(read_all(s, 3), "a\r\nb\r\n");
  pfu_fclose(&s);
}

TEST_F(Streams, LargeTextWritesAreTranslatedWithoutTheBuffer) {
  std::string data, expected;
  for (int i = 0; i < 3000; i++) {
    data += "line\n";
    expected += "line\r\n";
  }
  PF_File_Ptr s = nullptr;
  ASSERT_EQ(pfu_fopen("C:\\big.txt", PFU_WRITE_TRUNCATE, PFU_Text, 64, &s), PFU_SUCCESS);
  // 15000 bytes meet a buffer of 64, far too small to hold them even in part. Translation adds one
  // byte to each of the 3000 lines, so 18000 reach the file.
  ASSERT_EQ(pfu_fwrite(s, static_cast<int32_t>(data.size()), data.data()), PFU_SUCCESS);
  EXPECT_EQ(contents("big.txt"), expected);  // written at once, nothing held
  pfu_fclose(&s);
  ASSERT_EQ(pfu_fopen("C:\\big.txt", PFU_READ, PFU_Text, 64, &s), PFU_SUCCESS);
  EXPECT_EQ(read_all(s, 7000), data);
  pfu_fclose(&s);
}

TEST_F(Streams, SmallWritesWaitInTheBufferLargeOnesGoStraightOut) {
  PF_File_Ptr s = nullptr;
  ASSERT_EQ(pfu_fopen("C:\\b.bin", PFU_WRITE_TRUNCATE, PFU_Binary, 64, &s), PFU_SUCCESS);
  EXPECT_EQ(pfu_fwrite(s, 10, "0123456789"), PFU_SUCCESS);
  EXPECT_EQ(s->state, PFU_STATE_WRITING);
  // Success from a write does not mean that the bytes are in the file. They are still in the
  // buffer, yet the position below already counts them.
  EXPECT_EQ(contents("b.bin"), "");
  EXPECT_EQ(pfu_ftell(s), 10);
  // 40 bytes exceed half of the 54 free: the buffer is flushed, then the
  // data goes out directly.
  const std::string forty(40, 'x');
  EXPECT_EQ(pfu_fwrite(s, 40, forty.data()), PFU_SUCCESS);
  EXPECT_EQ(contents("b.bin"), "0123456789" + forty);
  // After the direct write nothing is waiting, so the stream is idle and no longer in its writing
  // state.
  EXPECT_EQ(s->state, PFU_STATE_IDLE);
  EXPECT_EQ(pfu_fclose(&s), PFU_SUCCESS);
}

TEST_F(Streams, BufferedWritesFlushWhenTheRoomRunsOut) {
  // Capacity 64: a text write needs twice its size free (translation may
  // double it), a binary one its size. Each row writes 20 bytes at a time
  // and shows what has reached the file after each write.
  struct Case {
    int32_t kind;
    size_t on_disk[4];
  };
  // Binary: three writes fill 60 of the 64 bytes, and the fourth finds only 4 free, so the 60 go
  // out and 20 stay behind. Text: each write wants 40 free; the second finds 44, the third only
  // 24, so 40 bytes go out at the third. The fourth again finds 44 and is held.
  const Case cases[] = {
      {PFU_Binary, {0, 0, 0, 60}},
      {PFU_Text, {0, 0, 40, 40}},
  };
  const std::string twenty(20, 't');
  for (const Case& c : cases) {
    PF_File_Ptr s = nullptr;
    ASSERT_EQ(pfu_fopen("C:\\r.bin", PFU_WRITE_TRUNCATE, c.kind, 64, &s), PFU_SUCCESS);
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(pfu_fwrite(s, 20, twenty.data()), PFU_SUCCESS);
      EXPECT_EQ(contents("r.bin").size(), c.on_disk[i]) << c.kind << " write " << i;
    }
    EXPECT_EQ(pfu_fclose(&s), PFU_SUCCESS);
    // The close writes what was still held, 20 bytes in the binary row and 40 in the text row. The
    // data has no line ends, so the text row does not grow.
    EXPECT_EQ(contents("r.bin"), std::string(80, 't'));
  }
}

TEST_F(Streams, ReadingAndWritingNeedASeekBetween) {
  put("rw.txt", "hello");
  PF_File_Ptr s = nullptr;
  ASSERT_EQ(pfu_fopen("C:\\rw.txt", PFU_READ_WRITE, PFU_Binary, 512, &s), PFU_SUCCESS);
  char c = 0;
  EXPECT_EQ(pfu_fgetc(s, &c), PFU_SUCCESS);
  EXPECT_EQ(c, 'h');
  // The one-byte read has put the stream into reading, so a write is refused until a seek ends
  // that state. The same holds the other way round below.
  EXPECT_EQ(pfu_fputc(s, 'X'), PFU_TRAP);
  // The third argument is the origin: 0 for the start, 1 for the current position, 2 for the end.
  // Byte 1 is the 'e', which the next write replaces.
  EXPECT_EQ(pfu_fseek(s, 1, 0), PFU_SUCCESS);
  EXPECT_EQ(pfu_fputc(s, 'E'), PFU_SUCCESS);
  EXPECT_EQ(pfu_fgetc(s, &c), PFU_TRAP);
  EXPECT_EQ(pfu_fseek(s, 0, 0), PFU_SUCCESS);
  EXPECT_EQ(read_all(s, 16), "hEllo");
  pfu_fclose(&s);

  ASSERT_EQ(pfu_fopen("C:\\rw.txt", PFU_READ, PFU_Binary, 512, &s), PFU_SUCCESS);
  EXPECT_EQ(pfu_fputc(s, 'X'), PFU_TRAP);  // not write-open
  pfu_fclose(&s);
  ASSERT_EQ(pfu_fopen("C:\\rw.txt", PFU_WRITE, PFU_Binary, 512, &s), PFU_SUCCESS);
  EXPECT_EQ(pfu_fgetc(s, &c), PFU_TRAP);  // not read-open
  pfu_fclose(&s);
}

TEST_F(Streams, AccessCodesDecideCreationTruncationAndPosition) {
  struct Case {
    int32_t access;
    bool existing;
    const char* expected;
  };
  // The plain write codes keep an existing file and write over it from the start, so "abcdef"
  // becomes "XYcdef". The truncating codes empty it first, and the append codes add at its end.
  const Case cases[] = {
      {PFU_WRITE, true, "XYcdef"},           {PFU_WRITE, false, "XY"},
      {PFU_READ_WRITE, true, "XYcdef"},      {PFU_WRITE_TRUNCATE, true, "XY"},
      {PFU_READ_WRITE_TRUNCATE, true, "XY"}, {PFU_APPEND, true, "abcdefXY"},
      {PFU_APPEND, false, "XY"},             {PFU_READ_APPEND, true, "abcdefXY"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(native("a.txt"));
    if (c.existing) put("a.txt", "abcdef");
    PF_File_Ptr s = nullptr;
    ASSERT_EQ(pfu_fopen("C:\\a.txt", c.access, PFU_Binary, 16, &s), PFU_SUCCESS) << c.access;
    EXPECT_EQ(pfu_fputs(s, "XY"), PFU_SUCCESS);
    EXPECT_EQ(pfu_fclose(&s), PFU_SUCCESS);
    EXPECT_EQ(contents("a.txt"), c.expected) << c.access << " " << c.existing;
  }
}

// Opening for reading also creates a missing file, unlike "r" in the C library. A successful open
// therefore does not prove that the file was there before.
TEST_F(Streams, ReadOpenOfAMissingFileCreatesItEmpty) {
  PF_File_Ptr s = nullptr;
  ASSERT_EQ(pfu_fopen("C:\\new.txt", PFU_READ, PFU_Text, 512, &s), PFU_SUCCESS);
  EXPECT_TRUE(exists("new.txt"));
  char buffer[8];
  int32_t got = -1;
  EXPECT_EQ(pfu_fread(s, 8, &got, buffer), PFU_EOF);
  EXPECT_EQ(got, 0);
  pfu_fclose(&s);
}

TEST_F(Streams, CreateNewMakesTheFileOnlyOnce) {
  PF_File_Ptr s = nullptr;
  // This code only creates the file: the call succeeds, but no stream is handed out and there is
  // nothing to close. To write to the file the caller has to open it again.
  EXPECT_EQ(pfu_fopen("C:\\once.txt", PFU_CREATE_NEW, PFU_Text, 0, &s), PFU_SUCCESS);
  EXPECT_EQ(s, nullptr);
  EXPECT_TRUE(exists("once.txt"));
  EXPECT_EQ(pfu_fopen("C:\\once.txt", PFU_CREATE_NEW, PFU_Text, 0, &s), PFU_EXISTS);
  EXPECT_EQ(s, nullptr);
}

TEST_F(Streams, OpenFailuresGiveTheirStatus) {
  put("ro.txt", "x");
  ASSERT_EQ(win_chmod("C:\\ro.txt", _S_IREAD), 0);
  struct Case {
    const char* name;
    int32_t access;
    int32_t kind;
    int expected;
  };
  // The first three rows hold a kind or an access code that is not valid. They are refused before
  // the disk is touched, which the check for a.txt after the loop shows. The fourth row shows that
  // an open does not make missing directories.
  const Case cases[] = {
      {"C:\\a.txt", PFU_READ, 3, PFU_TRAP},
      {"C:\\a.txt", 5, PFU_Text, PFU_TRAP},
      {"C:\\a.txt", 0, PFU_Text, PFU_TRAP},
      {"C:\\no\\such\\a.txt", PFU_WRITE, PFU_Text, PFU_NOT_EXIST},
      {"C:\\ro.txt", PFU_WRITE, PFU_Text, PFU_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    PF_File_Ptr s = nullptr;
    EXPECT_EQ(pfu_fopen(c.name, c.access, c.kind, 0, &s), c.expected) << c.name << " " << c.access;
    EXPECT_EQ(s, nullptr);
  }
  EXPECT_FALSE(exists("a.txt"));
  PF_File_Ptr s = nullptr;
  EXPECT_EQ(pfu_fopen("C:\\ro.txt", PFU_READ, PFU_Text, 0, &s), PFU_SUCCESS);
  pfu_fclose(&s);
}

TEST_F(Streams, NamesTooLongAreReportedAndRefused) {
  // The report is written only while error printing is on. It must be switched on before the open,
  // and TearDown switches it off.
  zel_set_error_print(1);
  testing::internal::CaptureStderr();
  const std::string name = "C:\\" + std::string(300, 'n');
  PF_File_Ptr s = nullptr;
  // Only failure is required here, not a particular status.
  EXPECT_NE(pfu_fopen(name.c_str(), PFU_WRITE, PFU_Text, 0, &s), PFU_SUCCESS);
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("WSTRCOPY_X"), std::string::npos) << report;
  EXPECT_NE(report.find("OVERFLOW."), std::string::npos) << report;
  EXPECT_EQ(s, nullptr);
}

TEST_F(Streams, TheStreamKeepsTheNeutralAbsolutePath) {
  std::filesystem::create_directories(native("dir"));
  PF_File_Ptr s = nullptr;
  const char name[] = "C:/dir/p.txt";
  ASSERT_EQ(pfu_fopen(name, PFU_WRITE, PFU_Text, 0, &s), PFU_SUCCESS);
  EXPECT_STREQ(name, "C:/dir/p.txt");  // the caller's name is left alone
  char path[PFU_PATH_SIZE];
  EXPECT_EQ(pfu_get_path(s, path, sizeof path), PFU_SUCCESS);
  EXPECT_STREQ(path, "C:|dir|p.txt");
  pfu_fclose(&s);
  // On failure the buffer is emptied, so the path left by the call above does not remain as if it
  // were the answer.
  EXPECT_EQ(pfu_get_path(nullptr, path, sizeof path), PFU_TRAP);
  EXPECT_STREQ(path, "");
}

TEST_F(Streams, TellCountsReadAheadAndPendingOutput) {
  put("h.bin", std::string(100, 'z'));
  PF_File_Ptr s = nullptr;
  ASSERT_EQ(pfu_fopen("C:\\h.bin", PFU_READ_WRITE, PFU_Binary, 512, &s), PFU_SUCCESS);
  char buffer[10];
  int32_t got = 0;
  EXPECT_EQ(pfu_fread(s, 10, &got, buffer), PFU_SUCCESS);
  EXPECT_EQ(got, 10);
  EXPECT_EQ(pfu_ftell(s), 10);
  // The current origin counts from the system position, behind the
  // read-ahead that the flush dropped.
  EXPECT_EQ(pfu_fseek(s, -90, 1), PFU_SUCCESS);
  EXPECT_EQ(pfu_ftell(s), 10);
  EXPECT_EQ(pfu_fwrite(s, 3, "abc"), PFU_SUCCESS);
  EXPECT_EQ(pfu_ftell(s), 13);
  EXPECT_EQ(pfu_fseek(s, 0, 2), PFU_SUCCESS);
  EXPECT_EQ(pfu_ftell(s), 100);
  // 100 minus 200 lies before the start of the file, and the seek is refused.
  EXPECT_EQ(pfu_fseek(s, -200, 1), PFU_INVALID_ARG);
  pfu_fclose(&s);
  EXPECT_EQ(contents("h.bin").substr(8, 7), "zzabczz");
}

TEST_F(Streams, TruncateCutsAndExtends) {
  put("c.bin", "0123456789");
  PF_File_Ptr s = nullptr;
  ASSERT_EQ(pfu_fopen("C:\\c.bin", PFU_READ_WRITE, PFU_Binary, 64, &s), PFU_SUCCESS);
  EXPECT_EQ(pfu_ftruncate(s, 4), PFU_SUCCESS);
  EXPECT_EQ(contents("c.bin"), "0123");
  // Growing the file fills the new bytes with zeros. The expected string needs its length of 6
  // because the text would otherwise end at the first of them.
  EXPECT_EQ(pfu_ftruncate(s, 6), PFU_SUCCESS);
  EXPECT_EQ(contents("c.bin"), std::string("0123\0\0", 6));
  pfu_fclose(&s);
  ASSERT_EQ(pfu_fopen("C:\\c.bin", PFU_READ, PFU_Binary, 64, &s), PFU_SUCCESS);
  EXPECT_EQ(pfu_ftruncate(s, 1), PFU_TRAP);
  pfu_fclose(&s);
}

TEST_F(Streams, NullStreamsAreRefused) {
  char c = 0;
  int32_t got = 0;
  EXPECT_EQ(pfu_fread(nullptr, 1, &got, &c), PFU_TRAP);
  EXPECT_EQ(pfu_fwrite(nullptr, 1, "x"), PFU_TRAP);
  EXPECT_EQ(pfu_fflush(nullptr), PFU_TRAP);
  EXPECT_EQ(pfu_fseek(nullptr, 0, 0), PFU_TRAP);
  // The position and the answer for a null stream share one return value, so null comes back as
  // the plain number 4.
  EXPECT_EQ(pfu_ftell(nullptr), 4);
  EXPECT_EQ(pfu_ftruncate(nullptr, 0), PFU_TRAP);
  PF_File_Ptr none = nullptr;
  // Closing what was never opened is not an error, whether the stream or the pointer to it is
  // null. Cleanup code can therefore close without checking first.
  EXPECT_EQ(pfu_fclose(&none), PFU_NO_CHANGE);
  EXPECT_EQ(pfu_fclose(nullptr), PFU_NO_CHANGE);
}

TEST_F(Streams, LinesFitWithTheirNewlineInSizeMinusOne) {
  put("l.txt", "abcdef\nab\nabc\nlast");
  PF_File_Ptr s = nullptr;
  ASSERT_EQ(pfu_fopen("C:\\l.txt", PFU_READ, PFU_Binary, 512, &s), PFU_SUCCESS);
  char line[8];
  // The '#' filling makes it visible how far a call has written.
  memset(line, '#', sizeof line);
  // With size 4 a line may have three bytes, newline included, to leave room for the NUL.
  // "abcdef\n" is longer, so four bytes are delivered without a NUL and the rest of the line stays
  // for the next call. After PFU_TOO_LONG the buffer must not be used as a C string.
  EXPECT_EQ(pfu_fgets(s, line, 4), PFU_TOO_LONG);
  EXPECT_EQ(std::string(line, 5), "abcd#");  // full, without a NUL
  EXPECT_EQ(pfu_fgets(s, line, 4), PFU_SUCCESS);
  EXPECT_STREQ(line, "ef\n");
  EXPECT_EQ(pfu_fgets(s, line, 4), PFU_SUCCESS);
  EXPECT_STREQ(line, "ab\n");
  EXPECT_EQ(pfu_fgets(s, line, 4), PFU_TOO_LONG);  // "abc\n" needs 5
  EXPECT_EQ(std::string(line, 4), "abc\n");
  // The last line has no newline, and its text arrives together with PFU_EOF. A caller that stops
  // at this status without looking at the buffer loses the line.
  EXPECT_EQ(pfu_fgets(s, line, 8), PFU_EOF);
  EXPECT_STREQ(line, "last");
  pfu_fclose(&s);
}

TEST_F(Streams, FormattedOutputOfAnyLength) {
  PF_File_Ptr s = nullptr;
  ASSERT_EQ(pfu_fopen("C:\\f.txt", PFU_WRITE_TRUNCATE, PFU_Binary, 256, &s), PFU_SUCCESS);
  EXPECT_EQ(pfu_fprintf(s, "%d-%s-%ws|", 42, "abc", u"wide"), PFU_SUCCESS);
  const std::string long_text(2000, 'q');
  // The text is far longer than the stream's buffer of 256 and must still arrive whole.
  EXPECT_EQ(pfu_fprintf(s, "<%s>", long_text.c_str()), PFU_SUCCESS);
  // A conversion that is not supported fails the whole call, and the contents checked below show
  // that nothing of it was written.
  EXPECT_EQ(pfu_fprintf(s, "%p", static_cast<void*>(s)), PFU_TRAP);  // not a conversion here
  EXPECT_EQ(pfu_fclose(&s), PFU_SUCCESS);
  EXPECT_EQ(contents("f.txt"), "42-abc-wide|<" + long_text + ">");
}

TEST_F(Streams, CopyStreamCountsAndStopsWhereAsked) {
  std::string data;
  for (int i = 0; i < 1500; i++) data += static_cast<char>('a' + i % 26);
  put("src.bin", data);
  struct Case {
    int64_t n;
    int status;
    int64_t total;
  };
  // A count of -1 copies up to the end, and reaching the end is then success. With a count given,
  // an early end is PFU_EOF, but the 1500 bytes that were there have been copied and counted.
  const Case cases[] = {{-1, PFU_SUCCESS, 1500}, {700, PFU_SUCCESS, 700}, {2000, PFU_EOF, 1500},
                        {0, PFU_SUCCESS, 0}};
  for (const Case& c : cases) {
    PF_File_Ptr in = nullptr, out = nullptr;
    ASSERT_EQ(pfu_fopen("C:\\src.bin", PFU_READ, PFU_Binary, 100, &in), PFU_SUCCESS);
    ASSERT_EQ(pfu_fopen("C:\\dst.bin", PFU_WRITE_TRUNCATE, PFU_Binary, 100, &out), PFU_SUCCESS);
    // Starts at -1 so that the row with count 0 shows that the total is really stored.
    int64_t total = -1;
    EXPECT_EQ(pfu_copy_stream(in, out, c.n, &total), c.status) << c.n;
    EXPECT_EQ(total, c.total) << c.n;
    pfu_fclose(&in);
    EXPECT_EQ(pfu_fclose(&out), PFU_SUCCESS);
    EXPECT_EQ(contents("dst.bin"), data.substr(0, static_cast<size_t>(c.total)));
  }
}

TEST_F(Streams, CtrlDTransferEndsTextWithOneByte) {
  put("plain.txt", "one\ntwo\n");
  put("bad.txt", "a\x04z");
  put("empty.txt", "");
  PF_File_Ptr out = nullptr;
  ASSERT_EQ(pfu_fopen("C:\\wire.bin", PFU_WRITE_TRUNCATE, PFU_Binary, 64, &out), PFU_SUCCESS);
  EXPECT_EQ(pfu_send_file("C:\\plain.txt", out), PFU_SUCCESS);
  EXPECT_EQ(pfu_send_file("C:\\empty.txt", out), PFU_SUCCESS);
  // A 0x04 inside the text would look like the end of the file to the receiver, so the sender
  // stops there with an error. No closing 0x04 is sent after the 'a'.
  EXPECT_EQ(pfu_send_file("C:\\bad.txt", out), PFU_TRAP);
  pfu_fclose(&out);
  // Text send: "\n" leaves the text stream as is and is written to the
  // binary wire unchanged; the bad file's first byte went out before the 0x04.
  EXPECT_EQ(contents("wire.bin"), std::string("one\ntwo\n\x04\x04" "a", 11));

  PF_File_Ptr in = nullptr;
  ASSERT_EQ(pfu_fopen("C:\\wire.bin", PFU_READ, PFU_Binary, 64, &in), PFU_SUCCESS);
  // Each call takes the bytes up to and including one 0x04, so the next one starts at the next
  // file. The second finds its 0x04 at once and makes an empty file.
  EXPECT_EQ(pfu_receive_file(in, "C:\\got1.txt"), PFU_SUCCESS);
  EXPECT_EQ(pfu_receive_file(in, "C:\\got2.txt"), PFU_SUCCESS);
  EXPECT_EQ(pfu_receive_file(in, "C:\\got3.txt"), PFU_EOF);  // no 0x04 before the end
  pfu_fclose(&in);
  EXPECT_EQ(contents("got1.txt"), "one\r\ntwo\r\n");  // written as text
  EXPECT_EQ(contents("got2.txt"), "");
  EXPECT_FALSE(exists("got3.txt"));  // a transfer cut short leaves no half file
}

TEST_F(Streams, AFailedWriteIsReportedAndKeepsItsBytes) {
  PF_File_Ptr s = nullptr;
  ASSERT_EQ(pfu_fopen("C:\\full.bin", PFU_WRITE_TRUNCATE, PFU_Binary, 64, &s), PFU_SUCCESS);
  EXPECT_EQ(pfu_fwrite(s, 5, "abcde"), PFU_SUCCESS);
  win_fault_set(WinFaultKind::write, 1);
  EXPECT_EQ(pfu_fflush(s), PFU_DISK_FULL);
  // The five bytes are still waiting in the buffer after the failure, so the flush can simply be
  // repeated once there is room.
  EXPECT_EQ(s->count - s->position, 5);
  EXPECT_EQ(pfu_fflush(s), PFU_SUCCESS);  // the fault was the first write only
  EXPECT_EQ(pfu_fclose(&s), PFU_SUCCESS);
  EXPECT_EQ(contents("full.bin"), "abcde");

  ASSERT_EQ(pfu_fopen("C:\\full.bin", PFU_WRITE_TRUNCATE, PFU_Binary, 64, &s), PFU_SUCCESS);
  EXPECT_EQ(pfu_fwrite(s, 5, "abcde"), PFU_SUCCESS);
  win_fault_set(WinFaultKind::write, 1);
  // A close that fails to write still closes the stream and sets the pointer to null, so there is
  // no second try. A caller that wants one has to flush before closing.
  EXPECT_EQ(pfu_fclose(&s), PFU_DISK_FULL);
  EXPECT_EQ(s, nullptr);
}

TEST_F(Streams, DebugListNamesTheOpenDiskStreams) {
  pfu_set_dbg_list(1);
  PF_File_Ptr a = nullptr, b = nullptr;
  ASSERT_EQ(pfu_fopen("C:\\one.txt", PFU_WRITE, PFU_Text, 0, &a), PFU_SUCCESS);
  ASSERT_EQ(pfu_fopen("C:\\two.txt", PFU_WRITE, PFU_Text, 0, &b), PFU_SUCCESS);
  pfu_fclose(&a);
  // The array and the names in it belong to the caller, who frees them after each call. The names
  // are neutral absolute paths, not the spelling used to open.
  char** names = pfu_open_file_names();
  ASSERT_EQ(XAR_COUNT(&names), 1);
  EXPECT_STREQ(names[0], "C:|two.txt");
  xar_ptr_free_mem(&names);
  pfu_fclose(&b);
  names = pfu_open_file_names();
  EXPECT_EQ(XAR_COUNT(&names), 0);
  xar_ptr_free_mem(&names);
  pfu_set_dbg_list(0);
  // With the list switched off the answer is null, while a list without open streams is an empty
  // array. Callers have to expect both.
  EXPECT_EQ(pfu_open_file_names(), nullptr);
}

TEST(StreamStatus, TextsAndSystemErrors) {
  // The texts cover the codes 0 to 35; numbers on either side of that range share one text.
  // Success is 1 and not 0, so a status must be compared with PFU_SUCCESS and not tested for zero.
  EXPECT_STREQ(pfu_status_to_msg(0), "Internal Error (0)");
  EXPECT_STREQ(pfu_status_to_msg(1), "Success");
  EXPECT_STREQ(pfu_status_to_msg(3), "End of File");
  EXPECT_STREQ(pfu_status_to_msg(29), "Root Directory Has No Parent");
  EXPECT_STREQ(pfu_status_to_msg(35), "Trans-Bomb Exploded");
  EXPECT_STREQ(pfu_status_to_msg(36), "UNDEFINED STATUS");
  EXPECT_STREQ(pfu_status_to_msg(-1), "UNDEFINED STATUS");
  EXPECT_EQ(pfu_not_supported(), PFU_INVALID_ARG);

  struct Case {
    int error;
    int status;
  };
  // Some system errors share a status: a missing file and a path through something that is not a
  // directory both give 5. An error number of 0 gives 4, as EPIPE does, and not success.
  const Case cases[] = {{EPERM, 30}, {ENOENT, 5},  {ENOTDIR, 5}, {EISDIR, 25}, {EMFILE, 18},
                        {ENFILE, 19}, {ENOSPC, 12}, {ESPIPE, 28}, {EXDEV, 33}, {EPIPE, 4},
                        {0, 4}};
  for (const Case& c : cases) EXPECT_EQ(pfu_errno_status(c.error), c.status) << c.error;
  EXPECT_EQ(pfu_win_error_status(ERROR_FILE_NOT_FOUND), PFU_NOT_EXIST);
  EXPECT_EQ(pfu_win_error_status(ERROR_ACCESS_DENIED), PFU_ACCESS_DENIED);
  EXPECT_EQ(pfu_win_error_status(ERROR_DISK_FULL), PFU_DISK_FULL);
  EXPECT_EQ(pfu_win_error_status(ERROR_ALREADY_EXISTS), PFU_EXISTS);
}

}  // namespace
