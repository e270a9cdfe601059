// PDM server files: server_config.pdm key lines, pdmadmin.txt, pdmpath.txt,
// their readers, the failure reports and the old files under faults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "setup/config/tests/config_support.h"
#include "setup/config/zspdmfile.h"

namespace {

// The writers and readers take this Windows form of the load point, while the checks open the same
// tree through c("pdm/..."), so the two spellings must keep naming one directory.
const char kLp[] = "C:\\pdm";

class ZsPdmFile : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    // The writers do not create this directory; with it gone they return 0, as
    // UnwritableFilesAreReported shows.
    std::filesystem::create_directories(c("pdm/text"));
  }
  std::string config() const { return c("pdm/text/server_config.pdm"); }
  std::string pathfile() const { return c("pdm/text/pdmpath.txt"); }
  // Builds the counted array that zs_write_pdmpath takes. With no items the result stays null, so
  // the "empty list" case also covers a null pointer. The caller owns the array and releases it
  // with XAR_FREE.
  static ZsName* list(const std::vector<std::string>& items) {
    ZsName* out = nullptr;
    for (const std::string& s : items) {
      ZsName name = {};
      zs_copy_text(name, sizeof name, s.c_str());
      xar_alloc_or_append(&out, 1, sizeof(ZsName), 4, name);
    }
    return out;
  }
  // zs_read_pdmpath leaves its result in the shared setup state, so this copies the names into
  // strings that outlive the next read. The null check must come before XAR_COUNT, because a list
  // without entries may have no array at all.
  static std::vector<std::string> db_paths() {
    std::vector<std::string> out;
    ZsName* paths = zs_get_state()->db.paths;
    for (int32_t i = 0; paths != nullptr && i < XAR_COUNT(&paths); i++) out.push_back(paths[i]);
    return out;
  }
};

// The key lines for each setting; other lines stay in their order, key
// lines of other spacings are found and replaced in place.
TEST_F(ZsPdmFile, ServerConfigKeyLines) {
  struct Case {
    const char* what;
    const char* before;  // nullptr: no file
    int oracle;
    const char* host;
    const char* sid;
    int autologin;
    const char* after;
  };
  // Keys already in the file keep their position, and missing ones go to the end in the order
  // host, SID, auto-login. In the third case the "no" line goes, "x = 1" moves up to first place,
  // and host and SID follow it. Auto-login on is stored as the absence of its line.
  const Case cases[] = {
      {"new file, all keys", nullptr, 1, "orahost", "ORCL", 0,
       "Oracle Host   orahost\nOracle SID   ORCL\nOracle Auto Login   no\n"},
      {"empty host and SID, auto-login off", "# kept\n", 1, "", "", 0,
       "# kept\nOracle Auto Login   no\n"},
      {"auto-login on drops its line", "Oracle Auto Login   no\nx = 1\n", 1, "h", "s", 1,
       "x = 1\nOracle Host   h\nOracle SID   s\n"},
      {"other spacings replaced in place",
       "a\nOracleHost old\n  Oracle    SID\told\nb\n", 1, "h2", "s2", 1,
       "a\nOracle Host   h2\nOracle SID   s2\nb\n"},
      {"default database removes the three keys",
       "top\nOracle Host   h\nmid\nOracle SID   s\nOracle Auto Login   no\nend\n", 0, "h", "s", 0,
       "top\nmid\nend\n"},
      {"default database, no file", nullptr, 0, "", "", 1, ""},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    // Without this the null cases would start from the file the previous case wrote.
    std::filesystem::remove(config());
    if (t.before != nullptr) write_native(config(), t.before);
    EXPECT_EQ(zs_write_server_config(kLp, t.oracle, t.host, t.sid, t.autologin), 1);
    EXPECT_EQ(read_native(config()), t.after);
    DbInfo db = {};
    zs_read_server_config(kLp, &db);
    EXPECT_STREQ(db.host, t.oracle ? t.host : "");
    EXPECT_STREQ(db.sid, t.oracle ? t.sid : "");
    // db starts zeroed, so the 1 expected for the default database has to come from the reader,
    // which treats a missing line as on.
    EXPECT_EQ(db.autologin, t.oracle ? t.autologin : 1);
  }
}

TEST_F(ZsPdmFile, ServerConfigGolden) {
  write_native(config(), "# PDM server\nDatabase Dir   d:\\db\nOracleSID   old\n");
  ASSERT_EQ(zs_write_server_config(kLp, 1, "dbhost", "PROD", 0), 1);
  expect_golden("server_config.pdm", read_native(config()));
  EXPECT_EQ(mode_of(c("pdm")) & 0222, 0);  // the load point is read-only again
}

TEST_F(ZsPdmFile, AdminFileIsCreatedEmptyAndNeverChanged) {
  ASSERT_EQ(zs_write_server_config(kLp, 0, "", "", 1), 1);
  EXPECT_TRUE(exists(c("pdm/text/pdmadmin.txt")));
  EXPECT_EQ(read_native(c("pdm/text/pdmadmin.txt")), "");
  // The write above left the load point read-only, so the file must be opened up before the test
  // can put its own text in it.
  std::filesystem::permissions(c("pdm/text/pdmadmin.txt"), std::filesystem::perms::owner_all);
  write_native(c("pdm/text/pdmadmin.txt"), "admin1\n");
  ASSERT_EQ(zs_write_server_config(kLp, 1, "h", "s", 1), 1);
  EXPECT_EQ(read_native(c("pdm/text/pdmadmin.txt")), "admin1\n");
}

TEST_F(ZsPdmFile, ReadingAMissingServerConfigGivesDefaults) {
  DbInfo db = {};
  // Stale values go in first, to show that the reader resets the fields even when it finds no file
  // and returns 0.
  zs_copy_text(db.host, sizeof db.host, "stale");
  db.autologin = 0;
  EXPECT_EQ(zs_read_server_config(kLp, &db), 0);
  EXPECT_STREQ(db.host, "");
  EXPECT_EQ(db.autologin, 1);
  write_native(config(), "Oracle Auto Login   No\n");  // only exactly "no" turns it off
  EXPECT_EQ(zs_read_server_config(kLp, &db), 1);
  EXPECT_EQ(db.autologin, 1);
}

TEST_F(ZsPdmFile, PdmPathRoundTrip) {
  struct Case {
    const char* what;
    std::vector<std::string> paths;
    const char* text;
  };
  const Case cases[] = {
      {"empty list", {}, ""},
      {"two paths", {"D:\\pdm\\db1", "E:\\db2"}, "D:\\pdm\\db1\nE:\\db2\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    ZsName* paths = list(t.paths);
    EXPECT_EQ(zs_write_pdmpath(kLp, paths), 1);
    // The list is released before reading, so the names compared below can only have come from the
    // file.
    XAR_FREE(&paths);
    EXPECT_EQ(read_native(pathfile()), t.text);
    zs_read_pdmpath(kLp);
    EXPECT_EQ(db_paths(), t.paths);
  }
}

// Blank lines and leading blanks are skipped, and the carriage return is not part of the word. The
// 300-character word is dropped whole rather than cut short, and the last line counts without a
// line end.
TEST_F(ZsPdmFile, PdmPathReaderTakesTheFirstWordOfEachLine) {
  write_native(pathfile(), "\nD:\\a second\n   \n\tE:\\b\r\n" + std::string(300, 'x') + "\nF:\\c");
  zs_read_pdmpath(kLp);
  EXPECT_EQ(db_paths(), (std::vector<std::string>{"D:\\a", "E:\\b", "F:\\c"}));
  std::filesystem::remove(pathfile());
  zs_read_pdmpath(kLp);
  // A missing file empties the list, which still held three paths from the read above.
  EXPECT_TRUE(db_paths().empty());
}

TEST_F(ZsPdmFile, PdmPathGolden) {
  ZsName* paths = list({"D:\\pdm data\\db", "\\\\server\\share\\db"});
  ASSERT_EQ(zs_write_pdmpath(kLp, paths), 1);
  XAR_FREE(&paths);
  expect_golden("pdmpath.txt", read_native(pathfile()));
}

// A value that would add lines is refused; nothing is written.
TEST_F(ZsPdmFile, LineEndsInValuesAreRefused) {
  write_native(config(), "keep\n");
  std::string out = stdout_of([&] { EXPECT_EQ(zs_write_server_config(kLp, 1, "h\nx", "s", 1), 0); });
  EXPECT_NE(out.find("ERROR:  "), std::string::npos);
  EXPECT_EQ(read_native(config()), "keep\n");
  write_native(pathfile(), "D:\\old\n");
  // This is a single entry; written as it stands it would read back as two directories.
  ZsName* paths = list({"D:\\a\nE:\\b"});
  out = stdout_of([&] { EXPECT_EQ(zs_write_pdmpath(kLp, paths), 0); });
  XAR_FREE(&paths);
  EXPECT_NE(out.find("ERROR:  "), std::string::npos);
  EXPECT_EQ(read_native(pathfile()), "D:\\old\n");
}

// A missing text directory is a failure the caller hears of.
TEST_F(ZsPdmFile, UnwritableFilesAreReported) {
  std::filesystem::remove_all(c("pdm/text"));
  std::string out = stdout_of([&] { EXPECT_EQ(zs_write_server_config(kLp, 1, "h", "s", 1), 0); });
  EXPECT_NE(out.find("ERROR:  writing file"), std::string::npos);
  ZsName* paths = list({"D:\\a"});
  out = stdout_of([&] { EXPECT_EQ(zs_write_pdmpath(kLp, paths), 0); });
  XAR_FREE(&paths);
  EXPECT_NE(out.find("ERROR:  writing file"), std::string::npos);
  // Starts the list afresh so that the count of one below covers just the note added next.
  zs_start_endmsgs();
  zs_note_unwritten("C:\\pdm\\text\\pdmpath.txt");
  EndMessages* end = zs_get_endmsgs();
  ASSERT_EQ(XAR_COUNT(&end->lines), 1);
  EXPECT_EQ(narrow(end->lines[0]), msg(819, "C:\\pdm\\text\\pdmpath.txt"));
}

// Every injected fault at every count: 0 and the old files byte for byte,
// or 1 and the new contents.
TEST_F(ZsPdmFile, InjectedFaultsKeepTheOldFiles) {
  const char* kinds[] = {"write", "rename", "create"};
  const std::string old_config = "# mine\nOracle Host   old\n";
  const std::string new_config = "# mine\nOracle Host   new\nOracle SID   S\n";
  for (const char* kind : kinds) {
    int failures = 0;
    bool done = false;
    // Each pass makes the nth operation of this kind fail. The loop ends once both writers return
    // 1, and 40 bounds it if they never do.
    for (int nth = 1; nth <= 40 && !done; nth++) {
      SCOPED_TRACE(std::string(kind) + ":" + std::to_string(nth));
      // The previous pass may have left new contents or a read-only tree, so each one starts from
      // newly written old files.
      std::filesystem::remove_all(c("pdm"));
      write_native(config(), old_config);
      write_native(pathfile(), "D:\\old\n");
      SetEnvironmentVariableA("ZEL_FAULT", (std::string(kind) + ":" + std::to_string(nth)).c_str());
      // Restarts the fault count under the new setting; the second reset, after the variable is
      // cleared, keeps faults out of the checks.
      win_fault_reset();
      int a = 0, b = 0;
      ZsName* paths = list({"D:\\new1", "D:\\new2"});
      stdout_of([&] {
        a = zs_write_server_config(kLp, 1, "new", "S", 1);
        b = zs_write_pdmpath(kLp, paths);
      });
      XAR_FREE(&paths);
      SetEnvironmentVariableA("ZEL_FAULT", nullptr);
      win_fault_reset();
      // The two files are judged separately, since one fault can stop one writer and leave the
      // other to succeed.
      EXPECT_EQ(read_native(config()), a ? new_config : old_config);
      EXPECT_EQ(read_native(pathfile()), b ? "D:\\new1\nD:\\new2\n" : "D:\\old\n");
      // pdmadmin.txt is missing only when making it failed.
      std::vector<std::string> names = names_in(c("pdm/text"));
      if (a) {
        EXPECT_TRUE(exists(c("pdm/text/pdmadmin.txt")));
      }
      // The file may or may not exist after a failure, so it is taken out before the exact
      // comparison that would expose leftovers.
      std::erase(names, "pdmadmin.txt");
      EXPECT_EQ(names, (std::vector<std::string>{"pdmpath.txt", "server_config.pdm"}))
          << "temporary files left";
      if (!a || !b) failures++;
      done = a && b;
    }
    EXPECT_TRUE(done) << kind;
    // Without at least one failure the fault never struck, and the loop would have passed at n = 1
    // having tested nothing.
    EXPECT_GE(failures, 1) << kind;
  }
}

}  // namespace
