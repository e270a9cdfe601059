// Library catalogue: the records written, the warnings, every catalogued
// file found through the products' lookup, and the old catalogue under
// faults.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files/pfa.h"
#include "foundation/xarray.h"
#include "messages/catalogue.h"
#include "setup/config/tests/config_support.h"
#include "setup/config/zscatalog.h"
#include "setup/config/zspdmfile.h"

namespace {

// Builds small library trees on the fixture's C: drive, runs the catalogue maker on them and
// checks what it printed, what it wrote and whether the product's own lookup finds the files
// again. Sizes serve as record counts: a catalogue is two 65-byte header lines plus 257 bytes for
// each catalogued file. The later tests put obstacles in the way, such as names too long for a
// record, links, a locked directory and a failing rename, and check that the rest is still
// catalogued or the old catalogue kept.
class ZsCatalog : public ConfigTest {
 protected:
  void touch(const std::string& rel) { write_native(c(rel), "x"); }
  std::string run(const char* dir, int* result) {
    return stdout_of([&] { *result = zs_make_catalog(dir); });
  }
  // Returns -1 if either name cannot be set, and otherwise the found flag of the lookup. The
  // lookup writes the file's location into rec, so the path is read back from there. Callers end
  // the library with a backslash so that it is taken as a directory.
  static int lookup(const std::string& dir, const std::string& file, std::string* where) {
    ZelFile library, rec;
    pfa_init_zel_file(&library);
    pfa_init_zel_file(&rec);
    if (pfa_set_full_name(&library, dir.c_str()) != PFA_E_NO_ERROR ||
        pfa_set_full_name(&rec, file.c_str()) != PFA_E_NO_ERROR) {
      return -1;
    }
    int found = 0;
    zel_catalogue_lookup(&library, &rec, &found);
    char name[ZEL_PATH_SIZE] = "";
    pfa_get_os_name(&rec, name);
    *where = name;
    return found;
  }
};

TEST_F(ZsCatalog, GoldenCatalogueAndLookups) {
  touch("lib/std.lib/top.prt");
  touch("lib/std.lib/parts/bolt.prt");
  // The version suffix is not part of the catalogued name: this file is looked up as nut.prt, and
  // the path found has no version either.
  touch("lib/std.lib/parts/small/nut.prt.3");
  touch("lib/std.lib/asm/frame.asm");
  touch("lib/std.lib/asm/frame.drw");
  touch("lib/std.lib/readme.txt");
  touch("lib/std.lib/.hidden.prt");
  int result = 0;
  const std::string out = run("C:\\lib\\std.lib", &result);
  EXPECT_EQ(result, 1);
  // The same name with two types, frame.asm and frame.drw, is no duplicate, so nothing may be
  // printed.
  EXPECT_EQ(out, "");
  const std::string text = read_native(c("lib/std.lib/std_lib.ctg.1"));
  expect_golden("std_lib.ctg.1", text);
  // Five files count, giving 130 + 1285 = 1415 bytes. The text file and the name that starts with
  // a period get no record.
  EXPECT_EQ(text.size(), 65u * 2 + 257u * 5);
  const struct {
    const char* file;
    const char* where;
  } found[] = {
      {"top.prt", "C:\\lib\\std.lib\\top.prt"},
      {"bolt.prt", "C:\\lib\\std.lib\\parts\\bolt.prt"},
      {"nut.prt", "C:\\lib\\std.lib\\parts\\small\\nut.prt"},
      {"frame.asm", "C:\\lib\\std.lib\\asm\\frame.asm"},
      {"frame.drw", "C:\\lib\\std.lib\\asm\\frame.drw"},
  };
  for (const auto& f : found) {
    std::string where;
    EXPECT_EQ(lookup("C:\\lib\\std.lib\\", f.file, &where), 1) << f.file;
    EXPECT_EQ(where, f.where) << f.file;
  }
}

TEST_F(ZsCatalog, OnlyNonModelFilesGiveTwoEqualLines) {
  touch("lib/plain/readme.txt");
  int result = 0;
  run("C:\\lib\\plain", &result);
  EXPECT_EQ(result, 1);
  char line[80];
  // A header line is the catalogue name and the file count, each left-aligned in 32 columns, plus
  // the line end: 65 bytes. With no model files the catalogue is this line twice.
  snprintf(line, sizeof line, "%-32s%-32d\n", "plain", 0);
  EXPECT_EQ(read_native(c("lib/plain/plain.ctg.1")), std::string(line) + line);
}

TEST_F(ZsCatalog, DuplicatesAreWarnedAndBothKept) {
  touch("lib/d/a/bolt.prt");
  touch("lib/d/bolt.prt");
  int result = 0;
  const std::string out = run("C:\\lib\\d", &result);
  EXPECT_EQ(result, 1);
  // The file in the directory itself is reported first, although the one in the subdirectory was
  // created earlier. The paths keep the given directory as typed and join what lies below it with
  // forward slashes.
  EXPECT_EQ(out,
            "Warning: Found duplicate filenames, bolt of type prt,\n"
            "Duplicate file 1: C:\\lib\\d/bolt.prt\n"
            "Duplicate file 2: C:\\lib\\d/a/bolt.prt\n"
            "Please rename either one of these files and regenerate the catalog again.\n");
  EXPECT_EQ(read_native(c("lib/d/d.ctg.1")).size(), 65u * 2 + 257u * 2);
}

// Names and directories the fixed records cannot hold are left out with a
// warning; the count counts what is written and the rest is still found.
TEST_F(ZsCatalog, FilesTheRecordsCannotHoldAreLeftOut) {
  const std::string name32(32, 'n');
  // 100 + 1 + 119 gives a relative directory of 220 characters, the longest that still fits; the
  // "c" added below makes 221 and is left out. The file names probe their limit the same way with
  // 32 and 33 characters.
  const std::string dir220 = std::string(100, 'a') + "/" + std::string(119, 'b');
  touch("lib/w/" + name32 + ".prt");
  touch("lib/w/" + std::string(33, 'n') + ".prt");
  touch("lib/w/with blank.prt");
  touch("lib/w/sub dir/x.prt");
  touch("lib/w/" + dir220 + "/ok.prt");
  touch("lib/w/" + dir220 + "c/long.prt");
  int result = 0;
  const std::string out = run("C:\\lib\\w", &result);
  EXPECT_EQ(result, 1);
  size_t warnings = 0;
  for (size_t at = out.find("left out"); at != std::string::npos; at = out.find("left out", at + 1)) warnings++;
  // The four are the 33-character name, the name with a blank, the directory with a blank and the
  // 221-character directory.
  EXPECT_EQ(warnings, 4u) << out;
  const std::string text = read_native(c("lib/w/w.ctg.1"));
  // The second 32 columns of the first header line hold the count, here 2 for the 32-character
  // name and ok.prt.
  EXPECT_EQ(text.substr(32, 32), std::string("2") + std::string(31, ' '));
  EXPECT_EQ(text.size(), 65u * 2 + 257u * 2);
  std::string where;
  EXPECT_EQ(lookup("C:\\lib\\w\\", "ok.prt", &where), 1);
}

TEST_F(ZsCatalog, WalkFailuresAndLinks) {
  touch("lib/l/a.prt");
  touch("outside/b.prt");
  ASSERT_EQ(symlink(c("outside").c_str(), c("lib/l/link").c_str()), 0);
  // This link points back at the directory being walked, so a walk that followed links would go
  // round in it.
  ASSERT_EQ(symlink(c("lib/l").c_str(), c("lib/l/loop").c_str()), 0);
  touch("lib/l/locked/c.prt");
  chmod(c("lib/l/locked").c_str(), 0);
  int result = 0;
  std::string out = run("C:\\lib\\l", &result);
  // Access is given back before the checks, so the directory does not stay locked when one of them
  // fails.
  chmod(c("lib/l/locked").c_str(), 0755);
  EXPECT_EQ(result, 1);
  // Permission bits do not stop root, so the warning and the size hold for other users only. A
  // single record, a.prt, also shows that b.prt was not reached through the link.
  if (geteuid() != 0) {
    EXPECT_NE(out.find("Warning: No access to C:\\lib\\l\\locked"), std::string::npos) << out;
    EXPECT_EQ(read_native(c("lib/l/l.ctg.1")).size(), 65u * 2 + 257u);
  }
  struct Case {
    const char* dir;
    const char* first_line;
  };
  const Case cases[] = {
      {"", "Error: ZEL_LIBRARY_DIR is set as null string\n"},
      {"C:\\lib\\missing", "Error: Could not open C:\\lib\\missing\n"},
  };
  for (const Case& t : cases) {
    out = run(t.dir, &result);
    EXPECT_EQ(result, 0) << t.dir;
    EXPECT_EQ(out.substr(0, strlen(t.first_line)), t.first_line);
  }
}

TEST_F(ZsCatalog, UnwritableCatalogueFailsTheStep) {
  touch("lib/ro/a.prt");
  SetupAction action = {};
  zs_copy_text(action.loadpoint, ZS_PATH_SIZE, "C:\\lib\\ro");
  write_native(c("lib/ro/ro.ctg.1"), "old");
  zs_start_endmsgs();
  // Makes the first rename fail. The fault state is reset after setting the variable and again
  // after clearing it, so that the later run works without the fault.
  SetEnvironmentVariableA("ZEL_FAULT", "rename:1");
  win_fault_reset();
  // Starts at 1 so that the 0 expected below must come from the step itself.
  int result = 1;
  const std::string out = stdout_of([&] { result = zs_cfg_libctg(&action); });
  SetEnvironmentVariableA("ZEL_FAULT", nullptr);
  win_fault_reset();
  EXPECT_EQ(result, 0);
  EXPECT_NE(out.find("Error: No write permission to C:\\lib\\ro\n"), std::string::npos);
  // The old content must survive, so the new catalogue may not be written over it before the
  // rename has succeeded.
  EXPECT_EQ(read_native(c("lib/ro/ro.ctg.1")), "old");
  EndMessages* end = zs_get_endmsgs();
  ASSERT_EQ(XAR_COUNT(&end->lines), 1);
  EXPECT_EQ(narrow(end->lines[0]), msg(818, "C:\\lib\\ro"));
  EXPECT_EQ(zs_cfg_libctg(&action), 1);
  // After a successful run the load point has no write bit left for owner, group or others.
  EXPECT_EQ(mode_of(c("lib/ro")) & 0222, 0);
}

TEST_F(ZsCatalog, CatalogueName) {
  // A period in the directory name becomes an underscore, and a slash at the end is ignored. The
  // long name is cut to 31 characters (26 letters and 5 digits), which leaves a blank in the
  // header's 32-column field.
  const struct {
    const char* dir;
    const char* name;
  } cases[] = {
      {"C:\\libs\\std.lib", "std_lib"},
      {"C:/libs/std.lib/", "std_lib"},
      {"C:\\a\\abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz01234"},
  };
  for (const auto& t : cases) {
    char name[64] = "";
    EXPECT_EQ(zs_ctg_name(t.dir, name, sizeof name), 1) << t.dir;
    EXPECT_STREQ(name, t.name);
  }
  char name[64];
  // A bare drive root has no last directory to take a name from, so the call returns 0.
  EXPECT_EQ(zs_ctg_name("C:\\", name, sizeof name), 0);
}

}  // namespace
