// Copying CD sections against the generator's manifest: every media kind and
// convention, modes, refused destinations, progress, Cancel, bad members,
// copied trees, and injected write, rename and create faults.
#include <gtest/gtest.h>

#include "foundation/xarray.h"
#include "setup/tests/cd_support.h"
#include "setup/zscdcopy.h"

namespace {

class CdCopyTest : public CdTest {
 protected:
  // No temporary file anywhere below the load point.
  void expect_no_temp_files() {
    // A run that failed before the load point was made has nothing to check.
    if (!std::filesystem::exists(lp_dir())) return;
    // The manifest of all sections gives every name that may exist, so a file under any other
    // name, such as a leftover temporary one, is reported as stray.
    const auto rows = cdgen_manifest(desc_, all_sections());
    std::set<std::string> known;
    for (const auto& r : rows) known.insert(r.dest);
    for (const auto& [name, content] : installed()) EXPECT_TRUE(known.count(name)) << "stray " << name;
  }
  // Each file below the load point is complete: its manifest content.
  void expect_complete_or_absent() {
    const auto rows = cdgen_manifest(desc_, all_sections());
    const auto files = installed();
    for (const auto& r : rows) {
      // A file that is absent is accepted, since a stopped copy may not have reached it. One that
      // exists must have the full content's hash.
      auto it = files.find(r.dest);
      if (it != files.end()) {
        EXPECT_EQ(cdgen_hash(it->second), r.hash) << r.dest << " is half-written";
      }
    }
  }
};

// Other tests search the output for these texts. An empty text would be found in any output, so it
// is first made sure that they are not empty and carry their arguments.
TEST_F(CdCopyTest, ProgressAndStopMessagesHaveTheirTexts) {
  EXPECT_NE(msg(550, 100).find("100"), std::string::npos);
  EXPECT_NE(msg(550, 7).find("7"), std::string::npos);
  EXPECT_FALSE(msg(809).empty());
  EXPECT_NE(msg(805, "kvxsh", 3, "a.txt", "b/a.txt").find("b/a.txt"), std::string::npos);
}

TEST_F(CdCopyTest, EveryConventionInstallsTheManifest) {
  for (int cnv = 1; cnv <= 4; cnv++) {
    // Each convention starts with an empty load point and an empty queue. Files left from the pass
    // before would otherwise hide ones that this pass failed to copy.
    std::filesystem::remove_all(lp_dir());
    zs_reset_state();
    make_cd(flagship_cd(cnv));
    ASSERT_EQ(open_cd(), 1);
    add_action(all_sections());
    testing::internal::CaptureStderr();
    EXPECT_EQ(zs_cdload(), 1) << cnv;
    const std::string progress = testing::internal::GetCapturedStderr();
    EXPECT_NE(progress.find(msg(550, 100)), std::string::npos) << progress;
    EXPECT_TRUE(zs_wd_test_has_cancel());  // a plain-file CD offers Cancel
    expect_manifest({});
    EXPECT_TRUE(endmsgs().empty());
  }
}

TEST_F(CdCopyTest, PlainBinariesWithTheMagicAreCopiedWhole) {
  CdGenDesc d = flagship_cd(1);
  std::string binary = cdgen_seeded(99, 10000);
  // The three bytes replace three others, so the size stays 10000. The explicit length keeps the
  // string at exactly those bytes. Copying must not treat them as the start of packed data when
  // they appear at offset 10 of a plain file.
  binary.replace(10, 3, std::string("\x1f\x9d\x90", 3));  // a member's start in plain data
  d.sections = {{"Bin", {cd_file(1, "obj/tool.bin", "bin/tool.bin", 0755, binary)}}};
  make_cd(d);
  ASSERT_EQ(open_cd(), 1);
  add_action({"Bin"});
  testing::internal::CaptureStderr();
  EXPECT_EQ(zs_cdload(), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_native(lp_dir() + "/bin/tool.bin"), binary);
}

// Only the text file is converted: its 18 bytes with two line ends become 20. The program also
// contains line feeds but must keep its 10 bytes, since a changed byte would break a real one.
TEST_F(CdCopyTest, FilezipLibraryTextGetsCrLfOthersStayAsTheyAre) {
  CdGenDesc d;
  d.product = "moldlib";
  d.media = "filezip";
  d.sections = {{"moldlib",
                 {cd_file(1, "parts/plate.txt", "moldlib/plate.txt", 0644, "line one\nline two\n"),
                  cd_file(1, "bin/mold.exe", "moldlib/mold.exe", 0755, "exe\nbytes\n"),
                  cd_file(1, "parts/plate.prt", "moldlib/plate.prt", 0, cdgen_seeded(3, 4000),
                          CdGenStore::z)}}};
  make_cd(d);
  ASSERT_EQ(open_cd(), 1);
  add_action({"moldlib"});
  testing::internal::CaptureStderr();
  EXPECT_EQ(zs_cdload(), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(zs_wd_test_has_cancel());
  expect_manifest({});
  EXPECT_EQ(read_native(lp_dir() + "/moldlib/plate.txt"), "line one\r\nline two\r\n");
  EXPECT_EQ(read_native(lp_dir() + "/moldlib/mold.exe"), "exe\nbytes\n");
}

// For this media kind the copy succeeds and the gauge reaches 100 % while the load point stays
// empty, so a caller can't take a result of 1 as proof that files were written.
TEST_F(CdCopyTest, TarfileWritesNothingButTheGaugeAdvances) {
  CdGenDesc d = flagship_cd(1);
  d.media = "tarfile";
  make_cd(d);
  ASSERT_EQ(open_cd(), 1);
  add_action({"Install", "Zelv Tree"});
  testing::internal::CaptureStderr();
  EXPECT_EQ(zs_cdload(), 1);
  const std::string progress = testing::internal::GetCapturedStderr();
  EXPECT_NE(progress.find(msg(550, 100)), std::string::npos);
  EXPECT_FALSE(zs_wd_test_has_cancel());
  EXPECT_TRUE(installed().empty());
}

TEST_F(CdCopyTest, PercentagesStayBetweenZeroAndHundred) {
  struct Case {
    uint64_t count, total;
    int percent;
  };
  // The quotient is cut, not rounded up: 1 of 3 gives 33 and 50 of 99 gives 50. Counts above the
  // total stay at 100, and a total of 0 counts as finished instead of being divided by. The last
  // two cases need 64-bit arithmetic, as 1 << 40 doesn't fit in 32 bits.
  const Case cases[] = {{0, 1, 0},      {1, 3, 33},    {3, 3, 100},         {50, 99, 50},
                        {150, 99, 100}, {5, 100, 5},   {250, 200, 100},     {0, 0, 100},
                        {1ull << 40, 1ull << 41, 50}, {(1ull << 41) + 7, 1ull << 41, 100}};
  for (const Case& c : cases) EXPECT_EQ(zs_copy_percent(c.count, c.total), c.percent) << c.count << "/" << c.total;
}

TEST_F(CdCopyTest, SmallAndEmptyTotals) {
  CdGenDesc d = flagship_cd(1);
  // The total is counted in bytes. "Empty" adds up to 0, so even its one file is not created.
  // "Tiny" has 2 + 3 = 5 bytes, so the gauge shows 2 * 100 / 5 = 40 after the first file and 100
  // after the second.
  d.sections = {{"Empty", {cd_file(1, "e", "e", 0644, "")}},
                {"Tiny", {cd_file(1, "t1", "t1", 0644, "ab"), cd_file(1, "t2", "t2", 0644, "cde")}}};
  make_cd(d);
  ASSERT_EQ(open_cd(), 1);
  add_action({"Empty"});
  testing::internal::CaptureStderr();
  EXPECT_EQ(zs_cdload(), 1);  // nothing to count: no dialog, nothing copied
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(installed().empty());
  zs_reset_state();
  add_action({"Tiny"});
  testing::internal::CaptureStderr();
  EXPECT_EQ(zs_cdload(), 1);
  const std::string progress = testing::internal::GetCapturedStderr();
  EXPECT_NE(progress.find(msg(550, 40)), std::string::npos) << progress;
  EXPECT_NE(progress.find(msg(550, 100)), std::string::npos);
  expect_manifest({"Tiny"});
}

TEST_F(CdCopyTest, DocumentationActionsAddNothingToTheTotal) {
  make_cd(flagship_cd(1));
  ASSERT_EQ(open_cd(), 1);
  // All three actions name a section that has files, but their types keep it out of the total. The
  // total stays 0, and the copy ends early with success, as for an empty section.
  for (int type : {16, 62, 18}) add_action({"Install"}, type);
  testing::internal::CaptureStderr();
  EXPECT_EQ(zs_cdload(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(installed().empty());
}

TEST_F(CdCopyTest, DestinationsLeavingTheLoadPointAreRefused) {
  // Besides climbing and absolute paths, the list has drive-relative and network names and names a
  // shell would expand. The empty name and "a/.." are refused because they lead to the load point
  // itself and not to a file below it.
  const char* bad[] = {"../../x",      "a/../../x", "/etc/x",  "\\x",      "C:\\x",  "D:x",
                       "\\\\host\\c$\\x", "//host/x",  "$HOME/x", "~/x",      "",       "a/.."};
  for (const char* dest : bad) EXPECT_EQ(zs_copy_path_ok(dest), 0) << dest;
  // ".." alone is no reason to refuse: "a/../b" comes out as "b", still below the load point. Both
  // kinds of slash separate directories.
  for (const char* dest : {"a", "a/b.txt", "a/../b", "./a", "a\\b"}) EXPECT_EQ(zs_copy_path_ok(dest), 1) << dest;

  for (const char* dest : {"../../escaped.txt", "C:\\escaped.txt"}) {
    CdGenDesc d = flagship_cd(1);
    d.sections = {{"Bad", {cd_file(1, "ok.txt", "ok.txt", 0644, "ok\n"),
                           cd_file(1, "evil.txt", dest, 0644, "evil\n")}}};
    make_cd(d);
    ASSERT_EQ(open_cd(), 1);
    // Clears the queue and the messages of the pass before, so that the single line expected below
    // belongs to this destination.
    zs_reset_state();
    zs_start_endmsgs();
    add_action({"Bad"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(zs_cdload(), 0);
    testing::internal::GetCapturedStderr();
    const auto lines = endmsgs();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], msg(805, "kvxsh", 1, "evil.txt", dest));
    EXPECT_NE(lines[0].find("kvxsh1"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(dest), std::string::npos) << lines[0];
    // These are the places outside the load point where the two destinations would have landed, so
    // the check covers the disk and not just the return value.
    EXPECT_FALSE(std::filesystem::exists(root_.root() + "/escaped.txt"));
    EXPECT_FALSE(std::filesystem::exists(c("escaped.txt")));
  }
  // A name climbing out of its CD directory is refused too.
  EXPECT_EQ(zs_copy_cdfile(1, "../kvx_inst/kvx.inf", "C:\\lp", "index.txt", 0644, "x"), 0);
  EXPECT_FALSE(std::filesystem::exists(lp_dir() + "/index.txt"));
}

TEST_F(CdCopyTest, ModesAndAReadOnlyTargetReplaced) {
  make_cd(flagship_cd(1));
  ASSERT_EQ(open_cd(), 1);
  write_native(lp_dir() + "/text/formats/a4.frm", "old contents");
  // The target exists, is read-only and has other contents. The copy must still replace it, and
  // the manifest check below would find the old contents.
  chmod((lp_dir() + "/text/formats/a4.frm").c_str(), 0444);
  add_action({"Install", "Zelv Tree"});
  testing::internal::CaptureStderr();
  EXPECT_EQ(zs_cdload(), 1);
  testing::internal::GetCapturedStderr();
  expect_manifest({"Install", "Zelv Tree"});
  EXPECT_EQ(mode_of(lp_dir() + "/text/formats/a4.frm") & 0222, 0);      // mode 0: 0555
  EXPECT_NE(mode_of(lp_dir() + "/post_inst.bat") & 0200, 0);            // 755 stays writable
}

// A program on the CD stays runnable once installed, also when its index
// mode makes it read-only or it is stored as a member; other files never
// become runnable.
TEST_F(CdCopyTest, ProgramsKeepTheirExecuteBits) {
  CdGenDesc d = flagship_cd(1);
  CdGenFile member = cd_file(1, "obj/b.exe", "obj/b.exe", 0555, cdgen_seeded(9, 4000));
  member.store = CdGenStore::z;
  d.sections = {{"Progs", {cd_file(1, "obj/a.exe", "obj/a.exe", 0755, "#!/bin/sh\n"), member,
                           cd_file(1, "text/a.txt", "text/a.txt", 0755, "text\n")}}};
  make_cd(d);
  // The CD carries its programs with their execute bits.
  for (const char* name : {"obj/a.exe", "obj/b.exe"}) {
    // The generator's files get their execute bits here, before the CD is opened. The directory is
    // the media name with its number, kvxsh and 1. A failed chmod stops the test, since the modes
    // checked later would then mean nothing.
    ASSERT_EQ(chmod((cd_dir() + "/kvxsh1/" + name).c_str(), 0555), 0) << name;
  }
  ASSERT_EQ(open_cd(), 1);
  add_action({"Progs"});
  testing::internal::CaptureStderr();
  EXPECT_EQ(zs_cdload(), 1);
  testing::internal::GetCapturedStderr();
  // The write bit follows the index mode: 0755 gives 0200 and 0555 gives none, even though both
  // programs are 0555 on the CD. text/a.txt has 0755 in the index too but gets no execute bit, so
  // the index mode alone makes nothing runnable.
  struct Case {
    const char* dest;
    int exec;  // the execute bits afterwards
    int write;
  } cases[] = {{"obj/a.exe", 0111, 0200}, {"obj/b.exe", 0111, 0}, {"text/a.txt", 0, 0200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dest);
    const int mode = mode_of(lp_dir() + "/" + c.dest);
    EXPECT_EQ(mode & 0111, c.exec);
    EXPECT_EQ(mode & 0222, c.write);
  }
}

TEST_F(CdCopyTest, BadMembersAndMissingFilesStopTheCopy) {
  struct Case {
    const char* what;
    CdGenFile file;
  };
  CdGenFile missing = cd_file(1, "gone.txt", "gone.txt", 0644, "gone\n");
  missing.missing = true;
  const Case cases[] = {
      {"corrupt", cd_file(1, "bad.dat", "bad.dat", 0644, cdgen_seeded(5, 5000), CdGenStore::corrupt)},
      {"truncated", cd_file(1, "cut.dat", "cut.dat", 0644, cdgen_seeded(6, 150), CdGenStore::truncated)},
      {"missing", missing},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(lp_dir());
    CdGenDesc d = flagship_cd(1);
    // An older file already stands at the bad file's destination. It may be replaced only once the
    // new content is complete, so after the failure it must still read "kept".
    write_native(lp_dir() + "/" + c.file.dest, "kept");
    d.sections = {{"S", {cd_file(1, "first.txt", "first.txt", 0644, "first\n"), c.file,
                         cd_file(1, "after.txt", "after.txt", 0644, "after\n")}}};
    make_cd(d);
    ASSERT_EQ(open_cd(), 1);
    zs_reset_state();
    zs_start_endmsgs();
    add_action({"S"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(zs_cdload(), 0) << c.what;
    testing::internal::GetCapturedStderr();
    const auto lines = endmsgs();
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_EQ(lines[0], msg(805, "kvxsh", 1, c.file.name.c_str(), c.file.dest.c_str()));
    // The copy stops at the first bad file without undoing earlier ones: first.txt remains
    // installed, and after.txt, which comes later in the section, is never begun.
    EXPECT_EQ(read_native(lp_dir() + "/first.txt"), "first\n");
    EXPECT_EQ(read_native(lp_dir() + "/" + c.file.dest), "kept") << c.what;  // the old target stays
    EXPECT_FALSE(std::filesystem::exists(lp_dir() + "/after.txt"));
    EXPECT_EQ(names_in(lp_dir()).size(), 2u) << c.what;  // no temporary file
  }
}

TEST_F(CdCopyTest, CancelBetweenFilesStopsWith809) {
  CdGenDesc d = flagship_cd(1);
  d.sections = {{"S", {cd_file(1, "1.txt", "1.txt", 0644, std::string(100, '1')),
                       cd_file(1, "2.txt", "2.txt", 0644, std::string(100, '2')),
                       cd_file(1, "3.txt", "3.txt", 0644, std::string(100, '3'))}}};
  make_cd(d);
  ASSERT_EQ(open_cd(), 1);
  add_action({"S"});
  // Update 1 is the 0 % one, update 2 follows 1.txt and update 3 follows 2.txt. Cancel is seen
  // there, so two complete files stay and 3.txt is not started.
  zs_wd_test_cancel_at(3);  // the 0 % update, then one per file
  testing::internal::CaptureStderr();
  EXPECT_EQ(zs_cdload(), 0);
  testing::internal::GetCapturedStderr();
  const auto lines = endmsgs();
  ASSERT_EQ(lines.size(), 1u);
  // Cancel leaves its own message and no 805, which would blame a file for the stop.
  EXPECT_EQ(lines[0], msg(809));
  EXPECT_EQ(names_in(lp_dir()), (std::vector<std::string>{"1.txt", "2.txt"}));
  EXPECT_FALSE(zs_wd_test_is_open());
}

TEST_F(CdCopyTest, CopiedTreeOnAVersionedCd) {
  CdGenDesc d = flagship_cd(2);
  d.extras = {{"volumes/v1/usascii/guide/a.txt", "a\n"},
              {"volumes/v1/usascii/guide/readme", "r\n"},
              {"volumes/v1/usascii/guide/sub/b.txt", "b\n"}};
  make_cd(d);
  ASSERT_EQ(open_cd(), 1);
  // Makes sure the CD really carries version suffixes, otherwise the checks below would pass
  // without any suffix having been removed.
  ASSERT_TRUE(std::filesystem::exists(cd_dir() + "/volumes/v1/usascii/guide/a.txt;1"));
  // The installed names lose the ";1", subdirectories are followed, and the files arrive
  // read-only.
  EXPECT_EQ(zs_copy_cdtree("D:\\volumes\\v1\\usascii\\guide", "C:\\docs\\guide\\"), 1);
  EXPECT_EQ(read_native(c("docs/guide/a.txt")), "a\n");
  EXPECT_EQ(read_native(c("docs/guide/readme")), "r\n");
  EXPECT_EQ(read_native(c("docs/guide/sub/b.txt")), "b\n");
  EXPECT_EQ(mode_of(c("docs/guide/a.txt")) & 0222, 0);
  EXPECT_EQ(names_in(c("docs/guide")), (std::vector<std::string>{"a.txt", "readme", "sub"}));
  // An absent source fails before the destination directory is made, so no empty directory is left
  // behind.
  EXPECT_EQ(zs_copy_cdtree("D:\\volumes\\absent", "C:\\docs\\x\\"), 0);
  EXPECT_FALSE(std::filesystem::exists(c("docs/x")));
}

TEST_F(CdCopyTest, InjectedFaultsLeaveFilesCompleteOrAbsent) {
  make_cd(flagship_cd(1));
  ASSERT_EQ(open_cd(), 1);
  for (const char* kind : {"write", "rename", "create"}) {
    // A fault can be absorbed (the load point's own creation is retried
    // through its files' parents), so the walk ends only after several
    // whole copies in a row.
    bool reached_end = false;
    int failed_runs = 0;
    int whole_runs = 0;
    // Each round lets a later operation of the kind fail: "write:1", "write:2" and so on. The
    // limit of 400 only keeps the walk from running forever, and reached_end then reports that it
    // was hit.
    for (int n = 1; n < 400 && !reached_end; n++) {
      std::filesystem::remove_all(lp_dir());
      zs_reset_state();
      zs_start_endmsgs();
      add_action(all_sections());
      const std::string fault = std::string(kind) + ":" + std::to_string(n);
      // The fault is set just around the copy, so that the test's own file work before and after
      // it is not struck. The reset after each change of the variable makes the new setting take
      // effect and starts the count afresh.
      SetEnvironmentVariableA("ZEL_FAULT", fault.c_str());
      win_fault_reset();
      testing::internal::CaptureStderr();
      const int result = zs_cdload();
      testing::internal::GetCapturedStderr();
      SetEnvironmentVariableA("ZEL_FAULT", nullptr);
      win_fault_reset();
      expect_complete_or_absent();
      expect_no_temp_files();
      if (result == 1) {
        // The counter is raised before it is compared, so the third whole copy in a row ends the
        // walk. A run that absorbed its fault also comes here and must still match the whole
        // manifest.
        reached_end = ++whole_runs == 3;  // the faults came after the last file
        expect_manifest({});
        continue;
      }
      // A failure shows that the faults still strike inside the copy, so the whole runs are
      // counted from zero again.
      whole_runs = 0;
      failed_runs++;
      const auto lines = endmsgs();
      ASSERT_EQ(lines.size(), 1u) << fault;
      // The file that fails changes with n, so only the fixed part of the message is compared.
      EXPECT_NE(lines[0].find("could not be installed"), std::string::npos) << fault << lines[0];
    }
    EXPECT_TRUE(reached_end) << kind;
    // Without this lower bound, a fault setting that had no effect would give three whole copies
    // at once and the test would pass without testing anything.
    EXPECT_GE(failed_runs, 10) << kind;  // faults inside the copy, not only around it
  }
}

TEST_F(CdCopyTest, TheSampleCdInstallsItsManifest) {
  std::vector<CdGenManifestRow> rows;
  ASSERT_TRUE(cdgen_read_manifest(std::string(ZEL_SAMPLE_CD) + ".manifest", &rows));
  ASSERT_FALSE(rows.empty());
  EXPECT_TRUE(std::filesystem::exists(std::string(ZEL_SAMPLE_CD) + "/kvx_inst/text/mstg.ndx"));
  // Drive D is mapped to the sample's directory, with the file system's name after the semicolon.
  // The platform reset comes after it so that the new mapping is used, and the CD root is set
  // before the CD is opened.
  setenv("ZEL_DRIVE_D", (std::string(ZEL_SAMPLE_CD) + ";CDFS").c_str(), 1);
  win_platform_reset();
  pfa_refresh_current_dir(nullptr);
  zs_set_cdroot("D:\\");
  ASSERT_EQ(open_cd(), 1);
  std::vector<std::string> sections;
  for (const auto& r : rows) {
    // The manifest names the section on every row. Each is taken once, in order of first
    // appearance, so that no section is queued twice.
    if (std::find(sections.begin(), sections.end(), r.section) == sections.end()) sections.push_back(r.section);
  }
  add_action(sections);
  testing::internal::CaptureStderr();
  EXPECT_EQ(zs_cdload(), 1);
  testing::internal::GetCapturedStderr();
  const auto files = installed();
  // Together with the lookup of every row below, equal counts show that nothing beyond the
  // manifest was installed.
  EXPECT_EQ(files.size(), rows.size());
  for (const auto& r : rows) {
    auto it = files.find(r.dest);
    // Stops the test here, since the checks after it read through the iterator.
    ASSERT_NE(it, files.end()) << r.dest;
    EXPECT_EQ(cdgen_hash(it->second), r.hash) << r.dest;
    EXPECT_EQ(it->second.size(), r.size) << r.dest;
    EXPECT_EQ((mode_of(lp_dir() + "/" + r.dest) & 0200) != 0, r.writable) << r.dest;
  }
}

}  // namespace
