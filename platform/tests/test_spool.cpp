// Tests of the print spooler and the Windows profile: jobs into the spool
// directory, whole or not at all; printer names; calls out of order; an
// output file; lp printers through a stand-in lp; and the profile's
// sections and keys.
#include "platform/spool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/files.h"
#include "platform/mapping.h"
#include "platform/paths.h"
#include "platform/tests/file_support.h"
#include "platform/tests/temp_root.h"

namespace {

class SpoolTest : public ::testing::Test {
 protected:
  ~SpoolTest() override { win_fault_reset(); }

  std::string spool(const std::string& printer) const {
    return root_.root() + "/spool/" + printer;
  }
  // The entries of a spool directory, by name.
  std::set<std::string> entries(const std::string& printer) const {
    return entry_names(spool(printer));
  }
  // One whole job: open, document, page, the bytes, page and document end.
  static BOOL print(const char* printer, const std::string& bytes, char* output_file = nullptr) {
    HANDLE handle = nullptr;
    if (!OpenPrinterA(printer, &handle, nullptr)) return 0;
    char name[] = "plot.prn";
    char raw[] = "RAW";
    DOC_INFO_1A info{name, output_file, raw};
    BOOL ok = StartDocPrinterA(handle, 1, reinterpret_cast<BYTE*>(&info)) != 0 &&
              StartPagePrinter(handle);
    DWORD written = 0;
    if (ok && !bytes.empty()) {
      ok = WritePrinter(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written) &&
           written == bytes.size();
    }
    ok = ok && EndPagePrinter(handle) && EndDocPrinter(handle);
    ClosePrinter(handle);
    return ok;
  }
  static void set_default(const char* device) {
    ASSERT_TRUE(WriteProfileStringA("windows", "device", device));
  }

  TempPlatformRoot root_;
};

TEST_F(SpoolTest, JobsAreWholeFilesInTheSpoolDirectory) {
  set_default("LASER1,winspool,LPT1:");
  const std::string bytes("\x1b%-12345X\0binary\r\n", 18);
  ASSERT_TRUE(print("laser1", bytes));  // printer names ignore case
  ASSERT_TRUE(print("LASER1", "second"));
  EXPECT_EQ(entries("LASER1"), (std::set<std::string>{"job1.prn", "job2.prn"}));
  EXPECT_EQ(read_file(spool("LASER1") + "/job1.prn"), bytes);
  EXPECT_EQ(read_file(spool("LASER1") + "/job2.prn"), "second");
  // A job without bytes is still a job.
  ASSERT_TRUE(print(nullptr, ""));  // NULL: the default printer
  EXPECT_EQ(read_file(spool("LASER1") + "/job3.prn"), "");
}

TEST_F(SpoolTest, JobNumbersContinueAfterThoseInTheDirectory) {
  std::filesystem::create_directories(spool("Plotter"));
  write_file(spool("Plotter") + "/job7.prn", "old");
  ASSERT_TRUE(print("plotter", "new"));  // an existing spool directory is a printer
  EXPECT_EQ(read_file(spool("Plotter") + "/job7.prn"), "old");
  EXPECT_EQ(read_file(spool("Plotter") + "/job8.prn"), "new");
}

TEST_F(SpoolTest, UnknownAndUnsafePrinterNamesAreRefused) {
  set_default("LASER1,winspool,LPT1:");
  std::filesystem::create_directories(root_.root() + "/spool/x");
  const char* names[] = {"NoSuchPrinter", "", "../x", "..", "a/b", "a\\b", "LASER1/../x", "x..y"};
  for (const char* name : names) {
    HANDLE handle = nullptr;
    EXPECT_FALSE(OpenPrinterA(name, &handle, nullptr)) << name;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME) << name;
    EXPECT_EQ(handle, nullptr) << name;
  }
  // Without a default printer there is nothing to open for NULL.
  ASSERT_TRUE(WriteProfileStringA("windows", "device", nullptr));
  HANDLE handle = nullptr;
  EXPECT_FALSE(OpenPrinterA(nullptr, &handle, nullptr));
}

TEST_F(SpoolTest, CallsOutOfOrderAndUnknownKindsFail) {
  set_default("LASER1,winspool,LPT1:");
  HANDLE handle = nullptr;
  ASSERT_TRUE(OpenPrinterA("LASER1", &handle, nullptr));
  DWORD written = 0;
  EXPECT_FALSE(WritePrinter(handle, "x", 1, &written));
  EXPECT_EQ(GetLastError(), ERROR_SPL_NO_STARTDOC);
  EXPECT_FALSE(StartPagePrinter(handle));
  EXPECT_FALSE(EndDocPrinter(handle));
  EXPECT_EQ(GetLastError(), ERROR_SPL_NO_STARTDOC);

  char name[] = "doc";
  char text[] = "TEXT";
  DOC_INFO_1A info{name, nullptr, text};
  EXPECT_EQ(StartDocPrinterA(handle, 1, reinterpret_cast<BYTE*>(&info)), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATATYPE);
  info.pDatatype = nullptr;  // RAW when not said
  EXPECT_EQ(StartDocPrinterA(handle, 2, reinterpret_cast<BYTE*>(&info)), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
  ASSERT_NE(StartDocPrinterA(handle, 1, reinterpret_cast<BYTE*>(&info)), 0u);
  EXPECT_EQ(StartDocPrinterA(handle, 1, reinterpret_cast<BYTE*>(&info)), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_STATE);
  ASSERT_TRUE(WritePrinter(handle, "half", 4, &written));
  // Closed before the document ended: the job is dropped, nothing remains.
  EXPECT_TRUE(ClosePrinter(handle));
  EXPECT_TRUE(entries("LASER1").empty());
  EXPECT_FALSE(ClosePrinter(handle));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(WritePrinter(nullptr, "x", 1, &written));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(SpoolTest, RefusedWriteDropsTheWholeJob) {
  set_default("LASER1,winspool,LPT1:");
  HANDLE handle = nullptr;
  ASSERT_TRUE(OpenPrinterA("LASER1", &handle, nullptr));
  DOC_INFO_1A info{nullptr, nullptr, nullptr};
  ASSERT_NE(StartDocPrinterA(handle, 1, reinterpret_cast<BYTE*>(&info)), 0u);
  DWORD written = 0;
  ASSERT_TRUE(WritePrinter(handle, "first", 5, &written));
  win_fault_set(WinFaultKind::write, 1);  // a full disk
  EXPECT_FALSE(WritePrinter(handle, "second", 6, &written));
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_FALSE(WritePrinter(handle, "third", 5, &written));  // stays refused
  EXPECT_FALSE(EndDocPrinter(handle));
  EXPECT_TRUE(entries("LASER1").empty());
  ClosePrinter(handle);
}

TEST_F(SpoolTest, OutputFileOfTheDocumentIsReplacedWhole) {
  set_default("LASER1,winspool,LPT1:");
  write_file(root_.drive_c() + "/out.prn", "older contents");
  char output[] = "C:\\out.prn";
  ASSERT_TRUE(print("LASER1", "plot data", output));
  EXPECT_EQ(read_file(root_.drive_c() + "/out.prn"), "plot data");
  EXPECT_TRUE(entries("LASER1").empty());
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root_.drive_c())) {
    (void)entry;
    files++;
  }
  EXPECT_EQ(files, 1);  // nothing written beside it stays
}

// A stand-in for lp on PATH: records its arguments and the job's bytes, and
// answers with the exit code in the file "lp_exit".
class LpSpoolTest : public SpoolTest {
 protected:
  LpSpoolTest() {
    bin_ = root_.root() + "/bin";
    std::filesystem::create_directories(bin_);
    const std::string script = bin_ + "/lp";
    write_file(script,
               "#!/bin/sh\n"
               "printf '%s\\n' \"$@\" > '" + root_.root() + "/lp_args'\n"
               "cat \"$3\" > '" + root_.root() + "/lp_bytes'\n"
               "exit $(cat '" + root_.root() + "/lp_exit')\n");
    chmod(script.c_str(), 0755);
    write_file(root_.root() + "/lp_exit", "0");
    write_file(root_.root() + "/printers", "Office=lp\n");
    char windows_bin[4096];
    EXPECT_TRUE(win_from_native_path(bin_.c_str(), windows_bin, sizeof windows_bin));
    const char* path = win_getenv("PATH");
    old_path_ = path != nullptr ? path : "";
    SetEnvironmentVariableA("PATH", (std::string(windows_bin) + ";" + old_path_).c_str());
  }
  ~LpSpoolTest() override { SetEnvironmentVariableA("PATH", old_path_.c_str()); }

  std::string bin_;
  std::string old_path_;
};

TEST_F(LpSpoolTest, JobGoesToLpAndIsRemovedOnceTaken) {
  ASSERT_TRUE(print("office", "for lp"));
  const std::string job = spool("Office") + "/job1.prn";
  EXPECT_EQ(read_file(root_.root() + "/lp_args"), "-d\nOffice\n" + job + "\n");
  EXPECT_EQ(read_file(root_.root() + "/lp_bytes"), "for lp");
  EXPECT_TRUE(entries("Office").empty());
}

TEST_F(LpSpoolTest, JobThatLpRefusesIsKept) {
  write_file(root_.root() + "/lp_exit", "1");
  EXPECT_FALSE(print("Office", "kept"));
  EXPECT_EQ(GetLastError(), ERROR_CAN_NOT_COMPLETE);
  EXPECT_EQ(read_file(spool("Office") + "/job1.prn"), "kept");
}

TEST_F(SpoolTest, ProfileSectionsAndKeys) {
  char out[64];
  // No profile yet: the default, cut to the buffer.
  EXPECT_EQ(GetProfileStringA("windows", "device", "none_found", out, sizeof out), 10u);
  EXPECT_STREQ(out, "none_found");
  EXPECT_EQ(GetProfileStringA("windows", "device", "none_found", out, 5), 4u);
  EXPECT_STREQ(out, "none");

  write_file(root_.root() + "/win.ini",
             "[Windows]\n device = LASER1,winspool,LPT1: \nload=\n[ports]\ndevice=other\n");
  struct Case {
    const char* app;
    const char* key;
    const char* expected;
  } cases[] = {
      {"windows", "DEVICE", "LASER1,winspool,LPT1:"},  // names ignore case, blanks trimmed
      {"ports", "device", "other"},                    // the same key in another section
      {"windows", "load", ""},
      {"windows", "missing", "dflt"},
      {"nosection", "device", "dflt"},
  };
  for (const Case& c : cases) {
    GetProfileStringA(c.app, c.key, "dflt", out, sizeof out);
    EXPECT_STREQ(out, c.expected) << c.app << "/" << c.key;
  }

  ASSERT_TRUE(WriteProfileStringA("windows", "device", "PLOT,drv,LPT2:"));
  ASSERT_TRUE(WriteProfileStringA("windows", "new", "1"));
  ASSERT_TRUE(WriteProfileStringA("extra", "key", "value"));
  ASSERT_TRUE(WriteProfileStringA("ports", "device", nullptr));  // removes the key
  EXPECT_EQ(read_file(root_.root() + "/win.ini"),
            "[Windows]\ndevice=PLOT,drv,LPT2:\nload=\nnew=1\n[ports]\n[extra]\nkey=value\n");
  ASSERT_TRUE(WriteProfileStringA("windows", nullptr, nullptr));  // removes the section
  EXPECT_EQ(read_file(root_.root() + "/win.ini"), "[ports]\n[extra]\nkey=value\n");

  // Texts that would make further lines or keys are refused.
  EXPECT_FALSE(WriteProfileStringA("windows", "device", "a\n[evil]"));
  EXPECT_FALSE(WriteProfileStringA("windows", "a=b", "c"));
  EXPECT_FALSE(WriteProfileStringA(nullptr, "device", "c"));
  EXPECT_EQ(read_file(root_.root() + "/win.ini"), "[ports]\n[extra]\nkey=value\n");
}

TEST_F(SpoolTest, ProfileWriteFaultKeepsTheOldProfile) {
  ASSERT_TRUE(WriteProfileStringA("windows", "device", "LASER1,winspool,LPT1:"));
  win_fault_set(WinFaultKind::write, 1);
  EXPECT_FALSE(WriteProfileStringA("windows", "device", "OTHER,winspool,LPT1:"));
  win_fault_reset();
  EXPECT_EQ(read_file(root_.root() + "/win.ini"), "[windows]\ndevice=LASER1,winspool,LPT1:\n");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root_.root())) {
    files += entry.path().filename().string().find("win.ini") != std::string::npos;
  }
  EXPECT_EQ(files, 1);
}

// Every writer of the spooler with a write, create or rename failing at
// every N: what it leaves is the old state or the new one, whole, and no
// temporary file beside it.
TEST_F(SpoolTest, EveryWriterWithAFaultAtEveryNLeavesOldOrNewWhole) {
  const std::string ini = root_.root() + "/win.ini";
  const std::string out = root_.drive_c() + "/out.prn";
  // Every name and content below a directory, as one text.
  auto listing = [](const std::string& dir) {
    std::string text;
    if (!std::filesystem::exists(dir)) return text;
    for (const std::string& name : entry_names(dir)) {
      text += name + "=" + read_file(dir + "/" + name) + ";";
    }
    return text;
  };
  struct Writer {
    const char* name;
    std::function<void()> prepare;
    std::function<BOOL()> write;
    std::function<std::string()> state;
    std::string old_state, new_state;
  };
  char output_name[] = "C:\\out.prn";
  const Writer writers[] = {
      {"profile", [&] { write_file(ini, "[windows]\ndevice=OLD\n"); },
       [] { return WriteProfileStringA("windows", "device", "NEW"); },
       [&] {
         std::string temps;  // anything beside the profile named after it
         for (const std::string& name : entry_names(root_.root())) {
           if (name != "win.ini" && name.find("win.ini") != std::string::npos) temps += name;
         }
         return temps + read_file(ini);
       },
       "[windows]\ndevice=OLD\n", "[windows]\ndevice=NEW\n"},
      {"spool job",
       [&] {
         std::filesystem::remove_all(spool("LASER1"));
         std::filesystem::create_directories(spool("LASER1"));
       },
       [&] { return print("LASER1", "job bytes"); }, [&] { return listing(spool("LASER1")); },
       "", "job1.prn=job bytes;"},
      {"output file", [&] { write_file(out, "old output"); },
       [&] { return print("LASER1", "new output", output_name); },
       [&] { return listing(root_.drive_c()); }, "out.prn=old output;", "out.prn=new output;"},
  };
  set_default("LASER1,winspool,LPT1:");
  for (const Writer& w : writers) {
    for (WinFaultKind kind : {WinFaultKind::create, WinFaultKind::write, WinFaultKind::rename}) {
      bool reached_success = false;
      for (int nth = 1; nth <= 8 && !reached_success; nth++) {
        SCOPED_TRACE(std::string(w.name) + " fault " + std::to_string(static_cast<int>(kind)) +
                     " at " + std::to_string(nth));
        w.prepare();
        ASSERT_EQ(w.state(), w.old_state);
        win_fault_set(kind, nth);
        const BOOL done = w.write();
        win_fault_reset();
        // Each writer creates, writes and renames: the first of each fails it.
        if (nth == 1) {
          EXPECT_FALSE(done);
        }
        const std::string after = w.state();
        EXPECT_TRUE(after == w.old_state || after == w.new_state) << after;
        if (done) {
          EXPECT_EQ(after, w.new_state);
          reached_success = true;  // the fault fell past the writer's calls
        }
      }
      EXPECT_TRUE(reached_success) << w.name;
    }
  }
}

}  // namespace
