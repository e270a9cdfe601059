// Tests of raw printing: the default printer from the profile, prepared and
// filled print commands (file names stay one argument, nothing is read as a
// format), files sent to the spool directory, and the wrappers' failures.
#include "files/rawprint.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/strutil.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/spool.h"
#include "platform/tests/file_support.h"
#include "platform/tests/temp_root.h"

namespace {

class RawPrintTest : public ::testing::Test {
 protected:
  RawPrintTest() {
    EXPECT_TRUE(WriteProfileStringA("windows", "device", "LASER1,winspool,LPT1:"));
  }
  ~RawPrintTest() override { win_fault_reset(); }

  std::set<std::string> jobs(const char* printer = "LASER1") const {
    return entry_names(root_.root() + "/spool/" + printer);
  }
  std::string job(int number, const char* printer = "LASER1") const {
    return read_file(root_.root() + "/spool/" + printer + "/job" + std::to_string(number) + ".prn");
  }
  // The print-manager command for `file`, prepared and filled.
  static std::string command_for(const char* configured, const char* file) {
    std::string copy = configured;
    const char* prepared = nullptr;
    if (!zel_print_command_prepare(copy.data(), &prepared)) return "<not prepared>";
    char filled[1024];
    if (!zel_print_command_fill(prepared, file, filled, sizeof filled)) return "<not filled>";
    return filled;
  }

  TempPlatformRoot root_;
};

TEST_F(RawPrintTest, DefaultPrinterFromTheProfile) {
  struct Case {
    const char* device;  // NULL: no entry
    int expected;
    std::string name;
  } cases[] = {
      {"LASER1,winspool,LPT1:", 1, "LASER1"},
      {"PLAIN", 1, "PLAIN"},  // no ',': the whole entry
      {nullptr, 0, ""},
      {"none_found", 0, ""},
      {",winspool,LPT1:", 0, ""},
      {nullptr, 0, ""},
  };
  std::string longest(ZEL_PRINT_PRINTER_SIZE - 1, 'p');
  std::string too_long(ZEL_PRINT_PRINTER_SIZE, 'p');
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteProfileStringA("windows", "device", c.device));
    char out[ZEL_PRINT_PRINTER_SIZE] = "stale";
    EXPECT_EQ(WIN32_get_default_printer(out), c.expected) << (c.device ? c.device : "(none)");
    EXPECT_EQ(out, c.name) << (c.device ? c.device : "(none)");
  }
  char out[ZEL_PRINT_PRINTER_SIZE];
  ASSERT_TRUE(WriteProfileStringA("windows", "device", longest.c_str()));
  EXPECT_EQ(WIN32_get_default_printer(out), 1);
  EXPECT_EQ(out, longest);
  ASSERT_TRUE(WriteProfileStringA("windows", "device", too_long.c_str()));
  EXPECT_EQ(WIN32_get_default_printer(out), 0);
  EXPECT_STREQ(out, "");
}

TEST_F(RawPrintTest, PreparedCommands) {
  struct Case {
    const char* command;
    int expected;
    const char* prepared;
  } cases[] = {
      {"WINDOWS_PRINT_MANAGER", 1, "WINDOWS_PRINT_MANAGER !LASER1! %s"},
      {"windows_print_manager default", 1, "WINDOWS_PRINT_MANAGER !LASER1! %s"},
      {"WINDOWS_PRINT_MANAGER laser1", 1, "WINDOWS_PRINT_MANAGER !LASER1! %s"},
      {"Windows_Print_Manager \t plot%s%d", 1, "WINDOWS_PRINT_MANAGER !PLOT%S%D! %s"},
      {"lpr -P plot %S", 1, "lpr -P plot %s"},
      {"lpr -P plot %d %S", 1, "lpr -P plot %d %S"},  // only a first "%" takes part
      {"copy %s prn", 1, "copy %s prn"},
  };
  for (const Case& c : cases) {
    std::string copy = c.command;
    const char* out = nullptr;
    EXPECT_EQ(zel_print_command_prepare(copy.data(), &out), c.expected) << c.command;
    ASSERT_NE(out, nullptr) << c.command;
    EXPECT_STREQ(out, c.prepared) << c.command;
    if (zel_strnicmp(c.command, "windows", 7) != 0) {
      EXPECT_EQ(out, copy.c_str()) << c.command;  // the command itself, changed in place
    }
  }

  // A command too long for the prepared buffer is refused, never cut.
  std::string long_command = "WINDOWS_PRINT_MANAGER " + std::string(ZEL_PRINT_COMMAND_SIZE, 'p');
  const char* out = nullptr;
  EXPECT_EQ(zel_print_command_prepare(long_command.data(), &out), 0);
  // Without a default printer there is nothing to prepare for.
  ASSERT_TRUE(WriteProfileStringA("windows", "device", nullptr));
  for (const char* command : {"WINDOWS_PRINT_MANAGER", "WINDOWS_PRINT_MANAGER DEFAULT"}) {
    std::string copy = command;
    EXPECT_EQ(zel_print_command_prepare(copy.data(), &out), 0) << command;
  }
}

TEST_F(RawPrintTest, FilledFileNameIsOneArgumentAndNeverAFormat) {
  const char* files[] = {"C:\\plots\\a b.plt", "quote\"d.plt", "trailing\\", "100%s%d.plt",
                         "x & y | z.plt", "\\\\host\\share\\\"q\\\" \\"};
  struct Template {
    const char* command;
    const char* before;  // what the argument holds before the file name
  } templates[] = {{"prog %s", ""}, {"prog \"%s\" next", ""}, {"prog -f%s", "-f"}};
  for (const Template& t : templates) {
    for (const char* file : files) {
      char filled[1024];
      ASSERT_TRUE(zel_print_command_fill(t.command, file, filled, sizeof filled));
      const std::vector<std::string> words = win_split_command_line(filled);
      ASSERT_GE(words.size(), 2u) << filled;
      EXPECT_EQ(words[0], "prog") << filled;
      EXPECT_EQ(words[1], std::string(t.before) + file) << filled;
      EXPECT_EQ(words.size(), strstr(t.command, "next") ? 3u : 2u) << filled;
    }
  }
  // A print-manager command holds the name as it is, behind the printer's
  // name (which may hold "%s" itself).
  char filled[1024];
  ASSERT_TRUE(zel_print_command_fill("WINDOWS_PRINT_MANAGER !P%S%s! %s", "C:\\a b%s.plt", filled,
                                     sizeof filled));
  EXPECT_STREQ(filled, "WINDOWS_PRINT_MANAGER !P%S%s! C:\\a b%s.plt");
  // Without a placeholder the command is copied; a small output refuses.
  ASSERT_TRUE(zel_print_command_fill("prog", "file", filled, sizeof filled));
  EXPECT_STREQ(filled, "prog");
  EXPECT_FALSE(zel_print_command_fill("prog %s", "file", filled, 8));
  EXPECT_FALSE(zel_print_command_fill("prog %s", nullptr, filled, sizeof filled));
}

TEST_F(RawPrintTest, FileGoesToTheSpoolDirectoryUnchanged) {
  std::string bytes;
  for (int i = 0; i < 3 * ZEL_PRINT_BLOCK + 17; ++i) bytes.push_back(static_cast<char>(i * 7));
  write_file(root_.drive_c() + "/plot.plt", bytes);
  write_file(root_.drive_c() + "/block.plt", std::string(ZEL_PRINT_BLOCK, 'b'));
  write_file(root_.drive_c() + "/empty.plt", "");
  EXPECT_EQ(zel_print_command_run(command_for("WINDOWS_PRINT_MANAGER", "C:\\plot.plt").c_str()), 1);
  EXPECT_EQ(zel_print_command_run(command_for("WINDOWS_PRINT_MANAGER laser1", "C:\\block.plt").c_str()),
            1);
  EXPECT_EQ(zel_print_command_run(command_for("windows_print_manager default", "C:\\empty.plt").c_str()),
            1);
  EXPECT_EQ(jobs(), (std::set<std::string>{"job1.prn", "job2.prn", "job3.prn"}));
  EXPECT_EQ(job(1), bytes);
  EXPECT_EQ(job(2), std::string(ZEL_PRINT_BLOCK, 'b'));
  EXPECT_EQ(job(3), "");  // an empty file is a job without bytes
}

TEST_F(RawPrintTest, RunFailuresLeaveNoJob) {
  write_file(root_.drive_c() + "/plot.plt", "plot");
  const char* commands[] = {
      "WINDOWS_PRINT_MANAGER !LASER1! C:\\missing.plt",  // no such file
      "WINDOWS_PRINT_MANAGER !NOPRINTER! C:\\plot.plt",  // no such printer
      "WINDOWS_PRINT_MANAGER !LASER1!",                  // no file behind the printer
      "WINDOWS_PRINT_MANAGER !LASER1! ",
      "WINDOWS_PRINT_MANAGER LASER1 C:\\plot.plt",        // no marks
  };
  for (const char* command : commands) {
    EXPECT_EQ(zel_print_command_run(command), 0) << command;
  }
  EXPECT_TRUE(jobs().empty());
  // A refused write: the job is dropped and the run fails.
  win_fault_set(WinFaultKind::write, 1);
  EXPECT_EQ(zel_print_command_run("WINDOWS_PRINT_MANAGER !LASER1! C:\\plot.plt"), 0);
  EXPECT_TRUE(jobs().empty());
}

TEST_F(RawPrintTest, ProgramCommandGetsTheFileAsOneArgument) {
  std::string configured;
  win_append_quoted_argument(&configured, ZEL_TEST_CHILD);
  configured += " args %S";
  const std::string command = command_for(configured.c_str(), "C:\\my plots\\50%s.plt");
  testing::internal::CaptureStdout();
  EXPECT_EQ(zel_print_command_run(command.c_str()), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "C:\\my plots\\50%s.plt\n");
}

TEST_F(RawPrintTest, PrinterWrappers) {
  HANDLE printer = nullptr;
  EXPECT_EQ(WIN32_write_printer(&printer, "x", 1), -1);  // never opened
  EXPECT_EQ(WIN32_close_printer(&printer), 1);            // nothing open
  EXPECT_EQ(WIN32_open_printer("NOPRINTER", "doc", &printer), 0);
  EXPECT_EQ(printer, nullptr);

  ASSERT_EQ(WIN32_open_printer("LASER1", "first", &printer), 1);
  EXPECT_EQ(WIN32_write_printer(&printer, "one", 3), 3);
  // Opening again through the same handle ends the job it still held.
  ASSERT_EQ(WIN32_open_printer("LASER1", "second", &printer), 1);
  EXPECT_EQ(job(1), "one");
  EXPECT_EQ(WIN32_write_printer(&printer, "two", 3), 3);
  EXPECT_EQ(WIN32_close_printer(&printer), 1);
  EXPECT_EQ(printer, nullptr);
  EXPECT_EQ(job(2), "two");

  // A refused write closes the printer and drops its job.
  ASSERT_EQ(WIN32_open_printer("LASER1", "third", &printer), 1);
  win_fault_set(WinFaultKind::write, 1);
  EXPECT_EQ(WIN32_write_printer(&printer, "three", 5), -1);
  EXPECT_EQ(printer, nullptr);
  EXPECT_EQ(jobs(), (std::set<std::string>{"job1.prn", "job2.prn"}));
}

}  // namespace
