// Tests of versioned files: the automatic version of reads and writes, the
// unsuffixed version 1, lower-case names, version queries, renaming every
// version, renames with replacement, retries, tree deletes and the narrow
// forms.
#include "files/vqd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/pfa.h"
#include "files/tests/wide_support.h"
#include "foundation/diag.h"
#include "foundation/xarray.h"
#include "platform/tests/temp_root.h"

namespace {

namespace fs = std::filesystem;
using std::string;
using std::u16string;
using std::vector;

// Runs the versioned-file functions against real files on a temporary drive C:, where a version is
// a numeric suffix as in a.prt.3. The files made here contain their own names, so the names left
// on disk together with the text read back show which file was opened, moved or overwritten. The
// temporary root is a member and is therefore built before SetUp, which then refreshes the current
// directory that relative names depend on. The two table tests build a further root for each row
// and must repeat that refresh.
class VqdDisk : public ::testing::Test {
 protected:
  void SetUp() override { pfa_refresh_current_dir(nullptr); }
  fs::path at(const string& name) const { return fs::path(root_.drive_c()) / name; }
  // Files named by themselves: each holds its own name.
  void make(const vector<string>& files) {
    // The name is written without a newline, so the text read back can be compared with the name
    // itself. Parent directories are made first because an ofstream does not create them.
    for (const string& name : files) {
      fs::create_directories(at(name).parent_path());
      std::ofstream(at(name)) << name;
    }
  }
  vector<string> names(const string& dir = "") const { return sorted_names(at(dir)); }
  TempPlatformRoot root_;
};

TEST_F(VqdDisk, AutomaticVersionByMode) {
  struct Case {
    vector<string> stored;
    const char* name;
    int version;
    const char* mode;
    const char* opened;  // the file read or made; NULL: not opened
  };
  // Version 0 depends on the mode. With versions 1 and 2 stored, "r" opens 2, "w" makes 2 + 1 = 3,
  // and "a" goes on with 2. A plain a.prt counts as version 1, so "w" beside it makes a.prt.2.
  // With nothing stored, "w" and "a" both start at 1 and "r" gives NULL.
  const Case cases[] = {
      {{"a.prt.1", "a.prt.2"}, "a.prt", 0, "r", "a.prt.2"},
      {{"a.prt.1", "a.prt.2"}, "a.prt", 0, "w", "a.prt.3"},
      {{"a.prt.1", "a.prt.2"}, "a.prt", 0, "a", "a.prt.2"},
      {{"a.prt.1", "a.prt.2"}, "a.prt", 1, "r", "a.prt.1"},
      {{"a.prt"}, "a.prt", 1, "r", "a.prt"},
      {{"a.prt"}, "a.prt", 0, "r", "a.prt"},
      {{"a.prt"}, "a.prt", 0, "w", "a.prt.2"},
      {{}, "a.prt", 0, "r", nullptr},
      {{}, "a.prt", 0, "w", "a.prt.1"},
      {{}, "a.prt", 0, "a", "a.prt.1"},
      // Mixed case: the file part is taken in lower case.
      {{"a.prt.2"}, "A.Prt", 0, "r", "a.prt.2"},
      {{}, "New.Dat", 0, "w", "new.dat.1"},
      {{}, "sub\\New.Dat", 0, "w", "sub/new.dat.1"},
      // No version: the name as given, or the plain file of version 1.
      {{"a.prt.2"}, "a.prt.2", -1, "r", "a.prt.2"},
      {{"a.prt"}, "a.prt.1", -1, "r", "a.prt"},
      {{}, "plain.txt", -1, "w", "plain.txt"},
      // A version asked for a name that carries one already.
      {{"a.prt.2"}, "a.prt.2", 0, "r", nullptr},
      {{"a.prt.2"}, "a.prt.2", 2, "r", nullptr},
  };
  for (const Case& c : cases) {
    // Each row gets its own root, since a file left by an earlier row would count as a version and
    // change the highest number.
    TempPlatformRoot own;
    pfa_refresh_current_dir(nullptr);
    for (const string& name : c.stored) std::ofstream(fs::path(own.drive_c()) / name) << name;
    // Made for every row, so that the one writing sub\New.Dat has a directory to write into.
    fs::create_directories(fs::path(own.drive_c()) / "sub");
    const string label = string(c.name) + " " + std::to_string(c.version) + " " + c.mode;
    FILE* stream = zel_vqd_fopen(W(c.name).c_str(), c.version, c.mode);
    if (c.opened == nullptr) {
      EXPECT_EQ(stream, nullptr) << label;
      if (stream != nullptr) fclose(stream);
      continue;
    }
    ASSERT_NE(stream, nullptr) << label;
    // For a read the content identifies the file opened. A newly written file is empty, so there
    // the name on disk is checked instead, after the stream is closed.
    if (c.mode[0] == 'r') {
      EXPECT_EQ(read_stream(stream), c.opened) << label;
    } else {
      fclose(stream);
      EXPECT_TRUE(fs::exists(fs::path(own.drive_c()) / c.opened)) << label;
    }
  }
  EXPECT_EQ(zel_vqd_fopen(nullptr, 0, "r"), nullptr);
  EXPECT_EQ(zel_vqd_fopen(u"a.prt", 0, nullptr), nullptr);
}

TEST_F(VqdDisk, MisuseIsReportedAtANonzeroDebugLevel) {
  make({"a.prt.2"});
  zel_set_debug_level(1);
  // Both calls fall into one captured text, so the checks below require each message to appear but
  // do not tie it to a particular call.
  testing::internal::CaptureStdout();
  EXPECT_EQ(zel_vqd_fopen(u"a.prt.2", 0, "r"), nullptr);
  EXPECT_EQ(zel_vqd_try_rol_fopen(u"a.prt.2", nullptr, nullptr), nullptr);
  const string out = testing::internal::GetCapturedStdout();
  // The level outlives the calls above, so it goes back to 0 before the checks, which keeps later
  // tests quiet even when a check fails.
  zel_set_debug_level(0);
  EXPECT_NE(out.find("zel_vqd_fopen"), string::npos) << out;
  EXPECT_NE(out.find("wrong in_version, file not open"), string::npos) << out;
  EXPECT_NE(out.find("file has version, file not open"), string::npos) << out;
}

TEST_F(VqdDisk, VersionQueriesTraceAtTheirLevel) {
  make({"a.prt.2"});
  zel_set_debug_level(9998);
  testing::internal::CaptureStdout();
  zel_get_highest_version(u"a.prt");
  int16_t* versions = nullptr;
  // The array is allocated by the call and belongs to the caller, who releases it with XAR_FREE.
  // The versions themselves are not checked here, only the trace lines.
  zel_get_all_versions(u"a.prt", &versions);
  const string out = testing::internal::GetCapturedStdout();
  zel_set_debug_level(0);
  XAR_FREE(&versions);
  EXPECT_NE(out.find("zel_get_highest_version(a.prt)\n"), string::npos) << out;
  EXPECT_NE(out.find("zel_get_all_versions(a.prt)\n"), string::npos) << out;
}

TEST_F(VqdDisk, ReadHighestVersion) {
  make({"r.dat.1", "r.dat.4"});
  ZelWchar found[ZEL_PATH_SIZE];
  int version = 0;
  // Version 4 is found although 2 and 3 are missing, so the search cannot stop at the first gap.
  // The name handed back is in lower case and carries the suffix.
  EXPECT_EQ(read_stream(zel_vqd_try_rol_fopen(u"R.dat", found, &version)), "r.dat.4");
  EXPECT_EQ(N(found), "r.dat.4");
  EXPECT_EQ(version, 4);
  make({"p.dat"});
  EXPECT_EQ(read_stream(zel_vqd_try_rol_fopen(u"p.dat", found, &version)), "p.dat");
  EXPECT_EQ(N(found), "p.dat");
  // The plain file reports version 1 while the name handed back stays without a suffix, so a
  // caller cannot rebuild the name from the number alone.
  EXPECT_EQ(version, 1);
  EXPECT_EQ(zel_vqd_try_rol_fopen(u"none.dat", found, &version), nullptr);
}

TEST_F(VqdDisk, HighestAndAllVersions) {
  struct Case {
    vector<string> stored;
    int highest;
    vector<int16_t> all;
  };
  // The versions come back in numeric order: 10 follows 3, which a text sort would reverse. A
  // plain file and a .1 file are listed separately, hence 1 twice in the first row. A suffix that
  // is no number (a.prt.x) and a longer type (a.prtx.4) do not count.
  const Case cases[] = {
      {{"a.prt", "a.prt.1", "a.prt.3"}, 3, {1, 1, 3}},
      {{"a.prt.10", "a.prt.3", "a.prt.1"}, 10, {1, 3, 10}},
      {{"a.prt"}, 1, {1}},
      {{}, 0, {}},
      {{"a.prt.x", "a.prtx.4", "b.prt.5"}, 0, {}},
      // Letter case counts for a type such as PRT.
      {{"a.prt.2", "A.PRT.5"}, 2, {2}},
  };
  for (const Case& c : cases) {
    TempPlatformRoot own;
    pfa_refresh_current_dir(nullptr);
    for (const string& name : c.stored) std::ofstream(fs::path(own.drive_c()) / name) << name;
    EXPECT_EQ(zel_get_highest_version(u"a.prt"), c.highest) << c.stored.size();
    int16_t* versions = nullptr;
    const int count = zel_get_all_versions(u"a.prt", &versions);
    ASSERT_EQ(count, static_cast<int>(c.all.size()));
    // With no versions the pointer stays NULL, so there is no array to count or release.
    if (count == 0) {
      EXPECT_EQ(versions, nullptr);
      continue;
    }
    ASSERT_EQ(XAR_COUNT(&versions), count);
    EXPECT_EQ(vector<int16_t>(versions, versions + count), c.all);
    XAR_FREE(&versions);
  }
  EXPECT_EQ(zel_get_all_versions(u"a.prt", nullptr), 0);
}

TEST_F(VqdDisk, RenameEveryVersion) {
  make({"a.prt.1", "a.prt.3", "c.prt", "c.prt.2"});
  // Each file keeps its number, gaps included: 1 and 3 stay 1 and 3. The new name may be given
  // with or without the ".*".
  EXPECT_EQ(File_rename(u"a.prt.*", u"b.prt"), 1);
  // The plain file is version 1 of the new name.
  EXPECT_EQ(File_rename(u"c.prt.*", u"d.prt.*"), 1);
  EXPECT_EQ(names(), (vector<string>{"b.prt.1", "b.prt.3", "d.prt.1", "d.prt.2"}));
  // The content is still the old name, which shows that version 3 itself moved and the numbers
  // were not exchanged.
  EXPECT_EQ(read_stream(fopen(at("b.prt.3").c_str(), "r")), "a.prt.3");
  EXPECT_EQ(read_stream(fopen(at("d.prt.1").c_str(), "r")), "c.prt");
}

TEST_F(VqdDisk, RenameOfVersionsStopsAtTheFirstFailure) {
  make({"a.prt.1", "a.prt.2", "a.prt.3", "b.prt.2"});
  // Versions move in ascending order. Version 1 goes to b.prt.1, version 2 meets the existing
  // b.prt.2 and ends the run, and version 3 stays although b.prt.3 is free. The result is 0, yet
  // the first rename is not undone.
  EXPECT_EQ(File_rename(u"a.prt.*", u"b.prt"), 0);
  EXPECT_EQ(names(), (vector<string>{"a.prt.2", "a.prt.3", "b.prt.1", "b.prt.2"}));
  EXPECT_EQ(read_stream(fopen(at("b.prt.2").c_str(), "r")), "b.prt.2");
}

TEST_F(VqdDisk, RenameOneFileWithReplacement) {
  make({"old.txt", "new.txt"});
  // Unlike the rename of all versions, the rename of a single file overwrites an existing target.
  EXPECT_EQ(File_rename(u"old.txt", u"new.txt"), 1);
  EXPECT_EQ(names(), vector<string>{"new.txt"});
  EXPECT_EQ(read_stream(fopen(at("new.txt").c_str(), "r")), "old.txt");
  // A missing source leaves the target alone.
  EXPECT_EQ(File_rename(u"gone.txt", u"new.txt"), 0);
  EXPECT_EQ(zel_rename_replace("gone.txt", "new.txt"), -1);
  EXPECT_EQ(names(), vector<string>{"new.txt"});
  // The result conventions differ: File_rename gives 1 for success and 0 for failure, while
  // zel_rename_replace gives 0 and -1.
  EXPECT_EQ(zel_rename_replace("new.txt", "other.txt"), 0);
  EXPECT_EQ(names(), vector<string>{"other.txt"});
}

TEST_F(VqdDisk, OverlongNamesAreRefused) {
  make({"x.txt"});
  const u16string long_name(257, u'a');
  testing::internal::CaptureStdout();
  EXPECT_EQ(File_rename(u"x.txt", long_name.c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "File_rename: invalid filenames :\n x.txt \n " + string(257, 'a') + "\n");
  EXPECT_EQ(names(), vector<string>{"x.txt"});
}

// Names beyond the limit are refused, never cut into the name of another
// file; a new name that leaves no room for the versions' dot is refused.
TEST_F(VqdDisk, OverlongNamesTouchNoOtherFile) {
  const string kept(255, 'a');
  make({kept, "v.prt.1"});
  // This name has 255 + 5 = 260 characters and its first 255 are exactly the kept file's name.
  // Cutting it at 255 would make the "w" open below empty that file.
  const u16string asked = W(kept + "XYZZY");
  EXPECT_EQ(zel_vqd_fopen(asked.c_str(), ZEL_VQD_NO_VERSION, "w"), nullptr);
  EXPECT_EQ(zel_vqd_try_rol_fopen(asked.c_str(), nullptr, nullptr), nullptr);
  EXPECT_EQ(zel_rename_lower_ws(asked.c_str(), u"moved"), 0);
  const u16string new_name(256, u'b');
  EXPECT_EQ(File_rename(u"v.prt.*", new_name.c_str()), 0);
  EXPECT_EQ(names(), (vector<string>{kept, "v.prt.1"}));
  EXPECT_EQ(read_stream(fopen(at(kept).c_str(), "r")), kept);
}

TEST_F(VqdDisk, RenameDirectoriesAndLowerNames) {
  fs::create_directories(at("src/inner"));
  fs::create_directories(at("empty"));
  fs::create_directories(at("full/keep"));
  // An empty target directory is replaced. One with content is refused, and then both source and
  // target keep what they hold.
  EXPECT_EQ(zel_rename_dir_replace("src", "empty"), 0);
  EXPECT_TRUE(fs::exists(at("empty/inner")));
  EXPECT_EQ(zel_rename_dir_replace("empty", "full"), -1);
  EXPECT_TRUE(fs::exists(at("full/keep")));
  EXPECT_TRUE(fs::exists(at("empty/inner")));

  make({"sub/lower.txt"});
  // Both names are lowered: the source finds lower.txt and the target is made as moved.txt.
  EXPECT_EQ(zel_rename_lower_ws(u"sub\\Lower.TXT", u"sub\\Moved.TXT"), 1);
  EXPECT_EQ(names("sub"), vector<string>{"moved.txt"});
  EXPECT_EQ(zel_rename_lower_ws(u"sub\\none.txt", u"sub\\x.txt"), 0);
}

TEST_F(VqdDisk, RetriesGiveUpWhenThereIsNothingToWaitFor) {
  make({"t.dat.2"});
  EXPECT_EQ(read_stream(zel_vqd_fopen_retry(u"t.dat", 0, "r", 0, 3)), "t.dat.2");
  EXPECT_EQ(read_stream(zel_vqd_fopen_retry2(u"t.dat", 2, "r", 0, 3)), "t.dat.2");
  // A missing file and a missing version must both be given up at once, so two calls allowing 5
  // tries have to end within one second in total.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(zel_vqd_fopen_retry(u"none.dat", 0, "r", 0, 5), nullptr);
  EXPECT_EQ(zel_vqd_fopen_retry(u"t.dat", 7, "r", 0, 5), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // With 0 as the last argument even an existing file is not opened.
  EXPECT_EQ(zel_vqd_fopen_retry(u"t.dat", 0, "r", 0, 0), nullptr);
}

TEST_F(VqdDisk, DeleteDirectoryTrees) {
  make({"tree/a.txt", "tree/sub/b.txt"});
  fs::permissions(at("tree/sub/b.txt"), fs::perms::owner_write | fs::perms::group_write |
                                            fs::perms::others_write,
                  fs::perm_options::remove);
  // With 0 as the second argument the file without write permission stops the delete, and the call
  // reports 0. With 1 the same tree goes completely.
  EXPECT_EQ(zel_delete_dir_tree_mb("tree", 0), 0);
  EXPECT_TRUE(fs::exists(at("tree/sub/b.txt")));
  EXPECT_EQ(zel_delete_dir_tree_ws(u"C:\\tree\\", 1), 1);
  EXPECT_FALSE(fs::exists(at("tree")));
  EXPECT_EQ(zel_delete_dir_tree_mb("tree", 1), 0);
  // An empty name gives 0 even with the flag set.
  EXPECT_EQ(zel_delete_dir_tree_mb("", 1), 0);
}

TEST_F(VqdDisk, NarrowForms) {
  make({"n.prt", "m.prt.2", "m.prt.3", "k.prt.1", "k.prt.4", "j.prt"});
  EXPECT_EQ(zel_highest_version_mb("m.prt"), 3);
  EXPECT_EQ(zel_highest_version_mb("n.prt"), 1);
  EXPECT_EQ(read_stream(zel_vqd_fopen_mb("M.prt", 0, "r")), "m.prt.3");

  struct Access {
    const char* name;
    int version;
    int result;
  };
  // The plain n.prt answers to version 1 but not to 2. For m.prt, with 2 and 3 stored, version 1
  // fails. Version 0 needs some version to exist, and -1 takes the name as it stands.
  const Access accesses[] = {{"n.prt", 0, 0}, {"n.prt", 1, 0},  {"n.prt", 2, -1},
                             {"m.prt", 0, 0}, {"m.prt", 2, 0},  {"m.prt", 1, -1},
                             {"x.prt", 0, -1}, {"n.prt", -1, 0}};
  for (const Access& a : accesses) {
    EXPECT_EQ(zel_access_version_mb(a.name, a.version, 0), a.result) << a.name << a.version;
  }

  // Version 0 is the old name's highest on both sides.
  EXPECT_EQ(zel_rename_version_mb("M.prt", 0, "R.prt", 0), 1);
  // The negative old version takes the plain n.prt, and the new name gets the suffix asked for,
  // giving o.prt.5.
  EXPECT_EQ(zel_rename_version_mb("n.prt", -1, "o.prt", 5), 1);
  EXPECT_EQ(zel_rename_version_mb("q.prt", 1, "s.prt", 1), 0);
  // Deletes: the highest version, a name as it carries its version, the
  // name alone for a negative version.
  EXPECT_NE(zel_delete_version_mb("K.prt", 0), 0);
  // The name already carries version 1, so the 9 is ignored.
  EXPECT_NE(zel_delete_version_mb("k.prt.1", 9), 0);
  EXPECT_NE(zel_delete_version_mb("j.prt", -1), 0);
  EXPECT_EQ(zel_delete_version_mb("j.prt", -1), 0);
  EXPECT_EQ(names(), (vector<string>{"m.prt.2", "o.prt.5", "r.prt.3"}));
}

}  // namespace
