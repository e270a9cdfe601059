// Tests of whole-file operations: modes and access, size and times, copies
// (onto directories, read-only targets, a failing write), moves within and
// across devices, rename and delete with versions, the version search,
// temporary names, owners, free space, hidden files and the plain copies.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "files/pfa.h"
#include "files/pfalist.h"
#include "files/pfaopen.h"
#include "files/pfaops.h"
#include "files/tests/pfa_support.h"
#include "foundation/getmem.h"
#include "foundation/wtext.h"
#include "foundation/xarray.h"
#include "platform/base.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/tests/temp_root.h"

namespace fs = std::filesystem;

namespace {

// Each test sets up and inspects the disk through native names such as w/a.txt, and hands the
// operations a record that named() makes from the matching name C:\w\a.txt. The results are thus
// checked by other means than the functions under test.
class PfaOps : public PfaDiskTest {
 protected:
  void SetUp() override {
    PfaDiskTest::SetUp();
    fs::create_directories(native("w"));
  }

  // The name is looked up in the exact case given, which is how a test tells late.dat from
  // LATE.DAT.
  bool there(const std::string& rel) const { return fs::exists(native(rel)); }
  // Keeps the permission, set-id and sticky bits and masks off the file type, so that callers can
  // compare with plain octal modes.
  mode_t mode_of(const std::string& rel) const {
    struct stat info;
    EXPECT_EQ(stat(native(rel).c_str(), &info), 0) << rel;
    return info.st_mode & 07777;
  }
  // The names in C:\w, sorted.
  std::set<std::string> listing(const std::string& rel = "w") const {
    // The iterator gives entries in no fixed order and leaves out "." and "..". A set can
    // therefore be compared directly with the expected names; subdirectories count as names too.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(native(rel))) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

// The mode is a type bit, 0x8000 for a file or 0x4000 for a directory, joined with the same
// permissions for owner, group and others. Those start at 0444, gain 0222 when the target is
// writable and 0111 for the writable .exe.
TEST_F(PfaOps, ModesAndAccessFollowTheAttributes) {
  write("w/tool.exe", "x");
  write("w/tool.txt", "x");
  write("w/ro.exe", "x");
  // This leaves no native execute bit, yet the record must still answer as executable while its
  // mode is only 0444. Access 1 therefore cannot be worked out from the execute bits of the mode.
  fs::permissions(native("w/ro.exe"), fs::perms::owner_read);
  fs::create_directories(native("w/sub"));
  struct Case {
    const char* name;
    int mode;
    int exists, executable, writable;
  };
  const Case cases[] = {
      {"C:\\w\\tool.exe", 0x8000 | 0777, 1, 1, 1},
      {"C:\\w\\tool.txt", 0x8000 | 0666, 1, 0, 1},
      {"C:\\w\\ro.exe", 0x8000 | 0444, 1, 1, 0},
      {"C:\\w\\sub\\", 0x4000 | 0666, 1, 0, 1},
  };
  for (const Case& c : cases) {
    ZelFile rec = named(c.name);
    // No mode is negative, so a call that reported success without storing a result would fail the
    // comparison below.
    int mode = -1;
    EXPECT_EQ(pfa_get_mode(&rec, &mode), PFA_E_NO_ERROR) << c.name;
    EXPECT_EQ(mode, c.mode) << c.name;
    EXPECT_EQ(pfa_access(&rec, 0), c.exists) << c.name;
    EXPECT_EQ(pfa_access(&rec, 1), c.executable) << c.name;
    EXPECT_EQ(pfa_access(&rec, 2), c.writable) << c.name;
  }
  // For a missing file the mode query has an error code, whereas pfa_access answers 0, the same as
  // for a refused access. The null output below gives PFA_E_NOT_VALID even for this missing file,
  // so the arguments are tested before the disk.
  ZelFile missing = named("C:\\w\\none.txt");
  int mode = 0;
  EXPECT_EQ(pfa_get_mode(&missing, &mode), PFA_E_NO_ACCESS);
  EXPECT_EQ(pfa_access(&missing, 0), 0);
  EXPECT_EQ(pfa_get_mode(nullptr, &mode), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_get_mode(&missing, nullptr), PFA_E_NOT_VALID);
}

TEST_F(PfaOps, ChmodMakesOwnerWritableOnlyOrReadOnly) {
  write("w/f.txt", "x");
  // The file starts as 0440, so a write bit seen afterwards can come only from the call.
  fs::permissions(native("w/f.txt"), fs::perms::owner_read | fs::perms::group_read);
  ZelFile rec = named("C:\\w\\f.txt");
  // Although 0777 asks for write permission for everybody, only the owner's bit 0200 may appear;
  // the group and world bits 0022 must stay clear.
  EXPECT_EQ(pfa_chmod(&rec, 0777), PFA_E_NO_ERROR);
  EXPECT_NE(mode_of("w/f.txt") & 0200, 0u);
  EXPECT_EQ(mode_of("w/f.txt") & 0022, 0u) << "never group- or world-writable";
  EXPECT_EQ(pfa_chmod(&rec, 0444), PFA_E_NO_ERROR);
  EXPECT_EQ(mode_of("w/f.txt") & 0222, 0u);
  ZelFile missing = named("C:\\w\\none.txt");
  // The code differs from that of pfa_get_mode, which answers PFA_E_NO_ACCESS for a missing file.
  EXPECT_EQ(pfa_chmod(&missing, 0777), PFA_E_ERROR);
}

TEST_F(PfaOps, SizeAndTimes) {
  write("w/f.txt", std::string(5000, 'z'));
  // 1970 had 365 days, so the access time is the start of 1 January 1971. The modification time is
  // one day and 3661 seconds later, which is 01:01:01 on 2 January. The years are counted from
  // 1900, hence 71 below.
  ASSERT_EQ(win_utime("C:\\w\\f.txt", 86400 * 365, 86400 * 366 + 3661), 0);
  ZelFile rec = named("C:\\w\\f.txt");
  int64_t size = 0;
  EXPECT_EQ(pfa_get_file_size(&rec, &size), PFA_E_NO_ERROR);
  EXPECT_EQ(size, 5000);
  EXPECT_EQ(pfa_get_file_size(&rec, nullptr), PFA_E_NOT_VALID);
  PTime access{}, modification{}, change{};
  EXPECT_EQ(pfa_get_times(&rec, &access, &modification, &change), PFA_E_NO_ERROR);
  EXPECT_EQ(access.tm_year, 71);
  EXPECT_EQ(access.tm_mday, 1);
  EXPECT_EQ(modification.tm_year, 71);
  EXPECT_EQ(modification.tm_mday, 2);
  EXPECT_EQ(modification.tm_hour, 1);
  EXPECT_EQ(modification.tm_min, 1);
  // win_utime is given no change time, so this one dates from the test run itself; a value above
  // 100 means a year after 2000.
  EXPECT_GT(change.tm_year, 100);
  ZelFile missing = named("C:\\w\\none.txt");
  EXPECT_EQ(pfa_get_file_size(&missing, &size), PFA_E_NO_ACCESS);
  // A missing file gives PFA_E_ERROR here but PFA_E_NO_ACCESS from the size query, so a caller
  // cannot test both for one code.
  EXPECT_EQ(pfa_get_times(&missing, &access, &modification, &change), PFA_E_ERROR);
  // A directory's trailing separator is dropped before the examination.
  ZelFile dir = named("C:\\w\\");
  // Null outputs are allowed for times that are not wanted, unlike the null size pointer above.
  EXPECT_EQ(pfa_get_times(&dir, &access, nullptr, nullptr), PFA_E_NO_ERROR);
}

TEST_F(PfaOps, CopyOntoDirectoryTakesNameAndVersion) {
  write("w/a.prt.3", "three");
  fs::create_directories(native("out"));
  ZelFile src = named("C:\\w\\a.prt.3");
  ZelFile dst = named("C:\\out\\");
  // The trailing separator is what makes this a directory record. Were it taken for a file, the
  // assertions below would no longer test a copy into a directory.
  ASSERT_EQ(dst.obj_type, PFA_OBJ_DIRECTORY);
  EXPECT_EQ(pfa_copy_file(&src, 0, &dst, 0), PFA_E_NO_ERROR);
  EXPECT_EQ(read("out/a.prt.3"), "three");
  EXPECT_EQ(dst.obj_type, src.obj_type);
  EXPECT_EQ(dst.version, 3);
  EXPECT_STREQ(dst.name, "a");
}

TEST_F(PfaOps, CopyRefusesReadOnlyTargetAndOverwritesWritable) {
  write("w/a.txt", "new");
  write("w/ro.txt", "old");
  write("w/rw.txt", "old");
  fs::permissions(native("w/ro.txt"), fs::perms::owner_read);
  ZelFile src = named("C:\\w\\a.txt");
  ZelFile ro = named("C:\\w\\ro.txt");
  ZelFile rw = named("C:\\w\\rw.txt");
  // A read-only target answers PFA_E_EXIST and keeps its bytes, though the directory around it is
  // writable. The refusal therefore has to come from the mode of the file itself.
  EXPECT_EQ(pfa_copy_file(&src, 0, &ro, 0), PFA_E_EXIST);
  EXPECT_EQ(read("w/ro.txt"), "old");
  EXPECT_EQ(pfa_copy_file(&src, 0, &rw, 0), PFA_E_NO_ERROR);
  EXPECT_EQ(read("w/rw.txt"), "new");
}

// The refusals share one target record, so the single look for b.txt at the end covers them all.
TEST_F(PfaOps, CopyRefusals) {
  write("w/a.txt", "x");
  ZelFile src = named("C:\\w\\a.txt");
  ZelFile dst = named("C:\\w\\b.txt");
  ZelFile missing = named("C:\\w\\none.txt");
  ZelFile dir = named("C:\\w\\");
  EXPECT_EQ(pfa_copy_file(&missing, 0, &dst, 0), PFA_E_NOT_FOUND);
  EXPECT_EQ(pfa_copy_file(&dir, 0, &dst, 0), PFA_E_NOT_VALID);
  // Mode 2 is refused for the source but is a valid choice for the target, where it asks for a new
  // version. Mode 3 is refused for the target as well.
  EXPECT_EQ(pfa_copy_file(&src, 2, &dst, 0), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_copy_file(&src, 0, &dst, 3), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_copy_file(&src, 0, nullptr, 0), PFA_E_NOT_VALID);
  // An open source has its own code, PFA_E_NOT_ALLOWED, and the record stays open, so the test
  // closes it afterwards.
  ASSERT_EQ(pfa_fopen(&src, 0, "rb"), PFA_E_NO_ERROR);
  EXPECT_EQ(pfa_copy_file(&src, 0, &dst, 0), PFA_E_NOT_ALLOWED);
  pfa_close(&src);
  EXPECT_FALSE(there("w/b.txt"));
}

// With a source present, some of these targets would give other answers: PFA_E_EXIST for the
// read-only file and PFA_E_NO_ACCESS for the read-only directory. Getting PFA_E_NOT_FOUND for all
// four shows that the source is looked up first.
TEST_F(PfaOps, MissingSourceAnswersNotFoundBeforeAnyTargetTest) {
  write("w/ro.txt", "old");
  fs::permissions(native("w/ro.txt"), fs::perms::owner_read);
  fs::create_directories(native("w/locked"));
  struct Case {
    const char* what;
    std::string target;
  };
  const std::vector<Case> cases = {
      {"a new file", "C:\\w\\new.txt"},
      {"a read-only file", "C:\\w\\ro.txt"},
      {"a writable directory", "C:\\w\\"},
      {"a read-only directory", "C:\\w\\locked\\"},
  };
  // Without write permission a directory can still be listed and searched, but takes no new
  // entries.
  fs::permissions(native("w/locked"), fs::perms::owner_read | fs::perms::owner_exec);
  for (const Case& c : cases) {
    // Both records are made anew for each case, because a copy may rewrite the target record.
    ZelFile missing = named("C:\\w\\none.txt");
    ZelFile dst = named(c.target);
    EXPECT_EQ(pfa_copy_file(&missing, 0, &dst, 0), PFA_E_NOT_FOUND) << c.what;
  }
  fs::permissions(native("w/locked"), fs::perms::owner_all);
  // Neither new.txt nor a half-made file may appear: a copy without a source must not create its
  // target.
  EXPECT_EQ(listing(), (std::set<std::string>{"locked", "ro.txt"}));
  EXPECT_TRUE(fs::is_empty(native("w/locked")));
}

// The permission that counts is that of the directory the copy goes into. A read-only directory
// gives PFA_E_NO_ACCESS even when the file already in it is writable, where a read-only file in a
// writable directory gives PFA_E_EXIST.
TEST_F(PfaOps, CopyIntoADirectoryNeedsItWritable) {
  write("w/a.dat", "new");
  fs::create_directories(native("w/open"));
  fs::create_directories(native("w/locked"));
  fs::create_directories(native("w/Mixed"));
  // The old file has to be written before the directory loses its write permission further down.
  write("w/locked/a.dat", "old");
  fs::create_directories(native("w/real"));
  // The permissions are taken from real, not from the link, so the check has to follow the link to
  // the directory behind it.
  fs::create_symlink(native("w/real"), native("w/link"));
  fs::permissions(native("w/real"), fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(native("w/locked"), fs::perms::owner_read | fs::perms::owner_exec);
  struct Case {
    const char* what;
    std::string dir;
    int status;
    std::string made;  // the file that holds the copy afterwards, "" for none
  };
  const std::vector<Case> cases = {
      {"a writable directory", "C:\\w\\open\\", PFA_E_NO_ERROR, "w/open/a.dat"},
      {"the same again, over the first copy", "C:\\w\\open\\", PFA_E_NO_ERROR,
       "w/open/a.dat"},
      {"a directory named in another case", "C:\\w\\MIXED\\", PFA_E_NO_ERROR,
       "w/Mixed/a.dat"},
      {"a read-only directory holding the name", "C:\\w\\locked\\", PFA_E_NO_ACCESS, ""},
      {"a link to a read-only directory", "C:\\w\\link\\", PFA_E_NO_ACCESS, ""},
      {"a missing directory", "C:\\w\\none\\", PFA_E_NO_ACCESS, ""},
  };
  for (const Case& c : cases) {
    // Fresh records matter for the second case: the first copy turned its target record from the
    // directory into the file a.dat.
    ZelFile src = named("C:\\w\\a.dat");
    ZelFile dst = named(c.dir);
    EXPECT_EQ(pfa_copy_file(&src, 0, &dst, 0), c.status) << c.what;
    if (!c.made.empty()) {
      EXPECT_EQ(read(c.made), "new") << c.what;
    }
  }
  // Deleting a file needs write permission on its directory, so the permissions are put back
  // before the test ends.
  fs::permissions(native("w/locked"), fs::perms::owner_all);
  fs::permissions(native("w/real"), fs::perms::owner_all);
  EXPECT_EQ(read("w/locked/a.dat"), "old");
  EXPECT_TRUE(fs::is_empty(native("w/real")));
  EXPECT_FALSE(there("w/none"));
}

TEST_F(PfaOps, CopiesIntoADirectorySeeItsCaseVariantsAndListings) {
  write("w/a.dat", "new");
  ZelFile src = named("C:\\w\\a.dat");
  fs::create_directories(native("w/fill"));
  // Each copy adds a name to the same directory, so whatever is remembered about that directory
  // has to grow with the copies.
  for (int i = 0; i < 20; i++) {
    ZelFile dst = named("C:\\w\\fill\\f" + std::to_string(i) + ".dat");
    ASSERT_EQ(pfa_copy_file(&src, 0, &dst, 0), PFA_E_NO_ERROR) << i;
  }
  // A variant made by another program after the directory was indexed is
  // the copy's target: it is overwritten, not doubled.
  write("w/fill/LATE.DAT", "old");
  // The record spells the name in lower case while the disk holds LATE.DAT. The copy has to look
  // at the disk again to find the variant; trusting what it knew of the directory would create
  // late.dat as a second file.
  ZelFile late = named("C:\\w\\fill\\late.dat");
  ASSERT_EQ(pfa_copy_file(&src, 0, &late, 0), PFA_E_NO_ERROR);
  EXPECT_EQ(read("w/fill/LATE.DAT"), "new");
  EXPECT_FALSE(there("w/fill/late.dat"));
  // The listing (through the cache) shows every copy and nothing else.
  const int old = pfa_set_dir_cache(1);
  std::set<std::string> expected;
  for (int i = 0; i < 20; i++) expected.insert("f" + std::to_string(i) + ".dat");
  expected.insert("LATE.DAT");
  // The first round must see 21 names, the twenty copies and LATE.DAT. more.dat is added after it,
  // so the second round must see 22; a cached listing reused unchanged would still give 21.
  for (int round = 0; round < 2; round++) {
    ZelFile dir = named("C:\\w\\fill\\");
    ASSERT_EQ(pfa_open_dir(&dir), PFA_E_NO_ERROR);
    std::set<std::string> names;
    // A null name ends the listing. The exact comparison also shows that "." and ".." are not
    // handed out.
    for (const char* name = pfa_next_dir_name(&dir); name != nullptr;
         name = pfa_next_dir_name(&dir)) {
      names.insert(name);
    }
    pfa_close(&dir);
    EXPECT_EQ(names, expected) << round;
    // One more copy between the rounds: the cached listing is not reused.
    ZelFile more = named("C:\\w\\fill\\more.dat");
    ASSERT_EQ(pfa_copy_file(&src, 0, &more, 0), PFA_E_NO_ERROR);
    expected.insert("more.dat");
  }
  // The cache setting belongs to no record, so the earlier value is put back for the tests that
  // follow.
  pfa_set_dir_cache(old);
}

TEST_F(PfaOps, CopyWithVersionModes) {
  write("w/a.prt", "v0");
  write("w/a.prt.2", "v2");
  write("w/b.prt.4", "old");
  ZelFile src = named("C:\\w\\a.prt");
  ZelFile dst = named("C:\\w\\b.prt");
  // Highest version of the source onto a new version of the target.
  EXPECT_EQ(pfa_copy_file(&src, 1, &dst, 2), PFA_E_NO_ERROR);
  // Both records learn the versions that were used. The source has a.prt, counted as 0, and
  // a.prt.2, so the highest is 2; the target has version 4, so the new one is 4 + 1 = 5.
  EXPECT_EQ(src.version, 2);
  EXPECT_EQ(dst.version, 5);
  EXPECT_EQ(read("w/b.prt.5"), "v2");
  EXPECT_EQ(read("w/b.prt.4"), "old");
}

TEST_F(PfaOps, FailedWriteInCopyLeavesNoTarget) {
  write("w/big.dat", std::string(1 << 20, 'q'));
  ZelFile src = named("C:\\w\\big.dat");
  ZelFile dst = named("C:\\w\\copy.dat");
  // The injected fault is set just before the call and cleared just after it, so that it cannot
  // strike a later operation.
  win_fault_set(WinFaultKind::write, 2);
  EXPECT_EQ(pfa_copy_file(&src, 0, &dst, 0), PFA_E_ERROR);
  win_fault_reset();
  EXPECT_EQ(listing(), (std::set<std::string>{"big.dat"})) << "no partial or temporary file";
  // An existing target stays as it was.
  write("w/copy.dat", "keep");
  win_fault_set(WinFaultKind::write, 2);
  EXPECT_EQ(pfa_copy_file(&src, 0, &dst, 0), PFA_E_ERROR);
  win_fault_reset();
  EXPECT_EQ(read("w/copy.dat"), "keep");
  // big.dat and copy.dat make two; a third name would be a temporary file left behind.
  EXPECT_EQ(listing().size(), 2u);
}

// A move hands the open flag and the stream from the source record to the target record, so
// exactly one of them has to be closed afterwards. A name already at the target is replaced
// without a question.
TEST_F(PfaOps, MoveWithinDriveReplacesTargetAndHandsOverOpenState) {
  write("w/a.txt", "a");
  write("w/b.txt", "b");
  ZelFile src = named("C:\\w\\a.txt");
  ZelFile dst = named("C:\\w\\b.txt");
  ASSERT_EQ(pfa_fopen(&src, 0, "rb"), PFA_E_NO_ERROR);
  EXPECT_EQ(pfa_move_file(&src, &dst), PFA_E_NO_ERROR);
  EXPECT_EQ(src.open, 0);
  EXPECT_EQ(src.stream, nullptr);
  EXPECT_EQ(dst.open, 1);
  ASSERT_NE(dst.stream, nullptr);
  char buffer[8] = "";
  int got = 0;
  // Eight bytes are asked for and the file holds one. A short read is no error; the count tells
  // how much arrived.
  EXPECT_EQ(pfa_read(&dst, 8, &got, buffer), PFA_E_NO_ERROR);
  EXPECT_EQ(std::string(buffer, got), "a");
  EXPECT_EQ(pfa_close(&dst), PFA_E_NO_ERROR);
  EXPECT_EQ(listing(), (std::set<std::string>{"b.txt"}));
  EXPECT_EQ(read("w/b.txt"), "a");
  // The first move took a.txt away, so repeating it has no source.
  EXPECT_EQ(pfa_move_file(&src, &dst), PFA_E_NOT_FOUND);

  // A closed source has nothing to hand over: an open target keeps its
  // stream (and can still be read and closed).
  write("w/c.txt", "c");
  ZelFile closed = named("C:\\w\\c.txt");
  // b.txt is open with content "a" when c.txt is moved over its name. The name then leads to "c",
  // while the stream still belongs to the replaced file and reads "a".
  ASSERT_EQ(pfa_fopen(&dst, 0, "rb"), PFA_E_NO_ERROR);
  EXPECT_EQ(pfa_move_file(&closed, &dst), PFA_E_NO_ERROR);
  EXPECT_EQ(dst.open, 1);
  ASSERT_NE(dst.stream, nullptr);
  EXPECT_EQ(pfa_read(&dst, 8, &got, buffer), PFA_E_NO_ERROR);
  EXPECT_EQ(std::string(buffer, got), "a") << "the stream opened before the move";
  EXPECT_EQ(pfa_close(&dst), PFA_E_NO_ERROR);
  EXPECT_EQ(read("w/b.txt"), "c");
}

// Drive D: on a second file system, so that a rename between the drives
// fails as between devices.
class PfaOpsTwoDevices : public PfaOps {
 protected:
  // The second device is sought first, so that a machine without one is skipped before the rest is
  // set up.
  void SetUp() override {
    other_ = make_second_device("zelops");
    if (other_.empty()) GTEST_SKIP() << "no second file system";
    PfaOps::SetUp();
  }
  // GoogleTest calls this after a skipped set-up too, so both calls must also cope with an empty
  // other_ and with PfaOps::SetUp not having run.
  void TearDown() override {
    remove_second_device(other_);
    PfaOps::TearDown();
  }
  // The native directory behind drive D:, or empty when there is no second file system.
  std::string other_;
};

// A rename between file systems fails, so the move has to copy the bytes, carry over the mode and
// only then delete the source. The exact comparison with 0440 would expose a target left with the
// default mode of a new file.
TEST_F(PfaOpsTwoDevices, MoveAcrossDevicesCopiesKeepsModeAndDeletesSource) {
  write("w/a.prt", "model");
  fs::permissions(native("w/a.prt"), fs::perms::owner_read | fs::perms::group_read);
  ZelFile src = named("C:\\w\\a.prt");
  ZelFile dst = named("D:\\a.prt");
  EXPECT_EQ(pfa_move_file(&src, &dst), PFA_E_NO_ERROR);
  EXPECT_FALSE(there("w/a.prt"));
  std::ifstream in(other_ + "/a.prt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "model");
  struct stat info;
  ASSERT_EQ(stat((other_ + "/a.prt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0440u);
}

// The source may go only after its copy is complete. With the write failing, all 1 << 20 bytes
// must remain on C: and nothing, not even a partial file, on D:.
TEST_F(PfaOpsTwoDevices, FailedCopyAcrossDevicesKeepsSource) {
  write("w/a.prt", std::string(1 << 20, 'm'));
  ZelFile src = named("C:\\w\\a.prt");
  ZelFile dst = named("D:\\a.prt");
  win_fault_set(WinFaultKind::write, 2);
  EXPECT_EQ(pfa_move_file(&src, &dst), PFA_E_ERROR);
  win_fault_reset();
  EXPECT_EQ(read("w/a.prt").size(), size_t{1} << 20);
  EXPECT_TRUE(fs::is_empty(other_));
}

TEST_F(PfaOps, VersionSearch) {
  struct Case {
    std::vector<const char*> files;
    const char* record;
    int mode;
    int status;
    int version;  // when the status is 0
  };
  // The last row shows what counts as a version of a.prt. In a.prt.x the suffix is no number,
  // a.prtx.9 has another extension, and 07 is not taken as 7 because of its leading zero, so 2 is
  // the highest. A name without an extension cannot get a new version at all.
  const Case cases[] = {
      {{"a.prt", "a.prt.1", "a.prt.3"}, "a.prt", 1, 0, 3},
      {{"a.prt", "a.prt.1", "a.prt.3"}, "a.prt", 2, 0, 4},
      {{"a.prt"}, "a.prt", 1, 0, 0},
      {{"a.prt"}, "a.prt", 2, 0, 2},
      {{"notes"}, "notes", 1, 0, 0},
      {{"notes"}, "notes", 2, PFA_E_NOT_ALLOWED, 0},
      {{}, "a.prt", 1, PFA_E_NOT_FOUND, 0},
      {{}, "a.prt", 2, 0, 1},
      // Another case counts for the exchange formats, not for parts.
      {{"A.DXF.5"}, "a.dxf", 1, 0, 5},
      {{"A.PRT.5"}, "a.prt", 1, PFA_E_NOT_FOUND, 0},
      {{"a.prt.2", "a.prt.x", "a.prtx.9", "a.prt.07"}, "a.prt", 1, 0, 2},
  };
  for (const Case& c : cases) {
    // The directory is rebuilt so that files of the previous case cannot raise the highest version
    // of this one.
    fs::remove_all(native("w"));
    fs::create_directories(native("w"));
    for (const char* f : c.files) write(std::string("w/") + f, "x");
    ZelFile rec = named(std::string("C:\\w\\") + c.record);
    // No case expects -99, so a success that stored nothing would be noticed.
    int version = -99;
    EXPECT_EQ(pfa_find_version(&rec, c.mode, &version), c.status)
        << c.record << " mode " << c.mode << " among " << c.files.size();
    if (c.status == 0) {
      EXPECT_EQ(version, c.version) << c.record << " mode " << c.mode;
    }
  }
  ZelFile rec = named("C:\\w\\a.prt.7");
  int version = 0;
  // No a.prt.7 exists on the disk at this point. Mode 0 answers from the record alone, without a
  // search.
  EXPECT_EQ(pfa_find_version(&rec, 0, &version), PFA_E_NO_ERROR);
  EXPECT_EQ(version, 7);
  EXPECT_EQ(pfa_find_version(&rec, 3, &version), PFA_E_INVALID_INPUT);
  // A null output is PFA_E_INVALID_INPUT here, not the PFA_E_NOT_VALID that the size and mode
  // queries give.
  EXPECT_EQ(pfa_find_version(&rec, 1, nullptr), PFA_E_INVALID_INPUT);
  // A missing directory lists as empty; one on another host cannot be listed.
  ZelFile gone = named("C:\\nodir\\a.prt");
  EXPECT_EQ(pfa_find_version(&gone, 1, &version), PFA_E_NOT_FOUND);
  ZelFile remote = named("\\\\elsewhere\\c$\\w\\a.prt");
  EXPECT_EQ(pfa_find_version(&remote, 1, &version), PFA_E_NO_ACCESS);
}

// Counts the calls through data, which must point to an int; the name and the numbers passed with
// it are ignored.
void count_names(const char*, int, int, void* data) { ++*static_cast<int*>(data); }

TEST_F(PfaOps, VersionWalkReadsOnlyAnOpenDirectory) {
  write("w/a.prt", "x");
  write("w/a.prt.2", "x");
  ZelFile dir = named("C:\\w\\");
  ZelFile file = named("C:\\w\\a.prt");
  int calls = 0;
  // The record names a directory, but nothing has been opened to read from, so the callback must
  // not be called.
  pfa_version_walk(&dir, "a.prt", count_names, &calls);
  EXPECT_EQ(calls, 0) << "not open";
  ASSERT_EQ(pfa_open_dir(&dir), PFA_E_NO_ERROR);
  pfa_version_walk(&dir, "a.prt", count_names, &calls);
  EXPECT_EQ(calls, 2);
  pfa_close(&dir);
  // An open file's stream is no listing.
  ASSERT_EQ(pfa_fopen(&file, 0, "rb"), PFA_E_NO_ERROR);
  // The walk before left the count at 2, and it has to start again from 0 to show that the open
  // file gives no calls.
  calls = 0;
  pfa_version_walk(&file, "a.prt", count_names, &calls);
  EXPECT_EQ(calls, 0);
  pfa_close(&file);
}

// Exact matches win: a.prt and a.prt.2 give 0 and 2, and A.PRT.7 is left out. Only for a name
// without an extension, and with no exact match, does another case count, as with NOTES.3 for
// notes.
TEST_F(PfaOps, VersionListsExactOrCaseInsensitiveForUntyped) {
  write("w/a.prt", "x");
  write("w/a.prt.2", "x");
  write("w/A.PRT.7", "x");
  write("w/NOTES.3", "x");
  struct Case {
    const char* record;
    // A multiset leaves the order of the list open but would still show a version that was listed
    // twice.
    std::multiset<int32_t> versions;
  };
  const Case cases[] = {
      {"a.prt", {0, 2}},
      {"notes", {3}},  // no exact match: the other case counts for untyped files
      {"b.prt", {}},
  };
  for (const Case& c : cases) {
    ZelFile rec = named(std::string("C:\\w\\") + c.record);
    int32_t* list = nullptr;
    const int count = pfa_get_versions(&rec, &list);
    ASSERT_EQ(count, static_cast<int>(c.versions.size())) << c.record;
    // Finding nothing, as for b.prt, still gives a list that must be freed, with a count of 0.
    // Failure is told apart by the count -1.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::multiset<int32_t>(list, list + count), c.versions) << c.record;
    XAR_FREE(&list);
  }
  ZelFile remote = named("\\\\elsewhere\\c$\\w\\a.prt");
  int32_t* list = nullptr;
  EXPECT_EQ(pfa_get_versions(&remote, &list), -1);
  ZelFile rec = named("C:\\w\\a.prt");
  EXPECT_EQ(pfa_get_versions(&rec, nullptr), -1);
}

TEST_F(PfaOps, RenameModes) {
  struct Case {
    int mode;
    std::set<std::string> after;
  };
  // Mode 0 renames the file of the record, and mode 1 the highest version, a.prt.5. Mode 2 gives
  // a.prt the next free version of the new name, 4 after b.prt.3. Mode 3 renames all versions,
  // each keeping its suffix.
  const Case cases[] = {
      {0, {"b.prt", "a.prt.2", "a.prt.5", "b.prt.3"}},
      {1, {"a.prt", "a.prt.2", "b.prt.5", "b.prt.3"}},
      {2, {"a.prt.2", "a.prt.5", "b.prt.3", "b.prt.4"}},
      {3, {"b.prt", "b.prt.2", "b.prt.5", "b.prt.3"}},
  };
  for (const Case& c : cases) {
    fs::remove_all(native("w"));
    fs::create_directories(native("w"));
    // Each file holds its own original name, so its content tells later where a renamed file came
    // from.
    for (const char* f : {"a.prt", "a.prt.2", "a.prt.5", "b.prt.3"}) write(std::string("w/") + f, f);
    ZelFile rec = named("C:\\w\\a.prt");
    EXPECT_EQ(pfa_rename_file(&rec, "b", c.mode), PFA_E_NO_ERROR) << c.mode;
    EXPECT_EQ(listing(), c.after) << "mode " << c.mode;
    EXPECT_STREQ(rec.name, "b");
  }
  // This looks at what the last case, mode 3, left behind: the suffix 5 must have stayed with the
  // content of a.prt.5.
  EXPECT_EQ(read("w/b.prt.5"), "a.prt.5");
  ZelFile rec = named("C:\\w\\b.prt");
  // The refusals are a mode out of range, a name with a blank and a name of 40 characters. None of
  // them may change the name in the record, as the last line checks.
  EXPECT_EQ(pfa_rename_file(&rec, "c", 4), PFA_E_INVALID_INPUT);
  EXPECT_EQ(pfa_rename_file(&rec, "c d", 0), PFA_E_INVALID_NAME);
  EXPECT_EQ(pfa_rename_file(&rec, std::string(40, 'n').c_str(), 0), PFA_E_INVALID_INPUT);
  EXPECT_EQ(pfa_rename_file(nullptr, "c", 0), PFA_E_NOT_VALID);
  EXPECT_STREQ(rec.name, "b");
}

TEST_F(PfaOps, DeleteModes) {
  struct Case {
    int mode;
    int status;
    std::set<std::string> after;
  };
  // Mode 0 deletes the file of the record, mode 1 the highest version, here 5, and mode 3 all of
  // them. Mode 2 is a choice for rename but not for delete, and must leave every file in place.
  const Case cases[] = {
      {0, 0, {"a.prt.2", "a.prt.5"}},
      {1, 0, {"a.prt", "a.prt.2"}},
      {3, 0, {}},
      {2, PFA_E_INVALID_INPUT, {"a.prt", "a.prt.2", "a.prt.5"}},
  };
  for (const Case& c : cases) {
    fs::remove_all(native("w"));
    fs::create_directories(native("w"));
    for (const char* f : {"a.prt", "a.prt.2", "a.prt.5"}) write(std::string("w/") + f, f);
    ZelFile rec = named("C:\\w\\a.prt");
    EXPECT_EQ(pfa_delete_file(&rec, c.mode), c.status) << c.mode;
    EXPECT_EQ(listing(), c.after) << "mode " << c.mode;
    EXPECT_EQ(rec.version, 0) << "the recorded version is restored";
  }
  ZelFile rec = named("C:\\w\\a.prt");
  // The last case was refused, so a.prt is still there to be opened.
  ASSERT_EQ(pfa_fopen(&rec, 0, "rb"), PFA_E_NO_ERROR);
  EXPECT_EQ(pfa_delete_file(&rec, 0), PFA_E_NOT_ALLOWED);
  pfa_close(&rec);
  ZelFile remote = named("\\\\elsewhere\\c$\\w\\a.prt");
  EXPECT_EQ(pfa_delete_file(&remote, 0), PFA_E_NOT_ALLOWED);
  ZelFile missing = named("C:\\w\\none.txt");
  // Mode 0 tries the deletion and reports its failure; mode 1 must first search for a version, and
  // it is the search that answers PFA_E_NOT_FOUND.
  EXPECT_EQ(pfa_delete_file(&missing, 0), PFA_E_ERROR);
  EXPECT_EQ(pfa_delete_file(&missing, 1), PFA_E_NOT_FOUND);
}

TEST_F(PfaOps, TempNamesAreMadeUniqueBesideTheRecord) {
  ZelFile beside = named("C:\\w\\a.prt");
  // Both calls start from identical records, so the difference between the two names has to come
  // from pfa_make_temp_name itself.
  ZelFile first = beside;
  ZelFile second = beside;
  ASSERT_EQ(pfa_make_temp_name(&first, 2), PFA_E_NO_ERROR);
  ASSERT_EQ(pfa_make_temp_name(&second, 2), PFA_E_NO_ERROR);
  char a[ZEL_PATH_SIZE], b[ZEL_PATH_SIZE];
  ASSERT_EQ(pfa_get_os_name(&first, a), PFA_E_NO_ERROR);
  ASSERT_EQ(pfa_get_os_name(&second, b), PFA_E_NO_ERROR);
  EXPECT_STRNE(a, b);
  // The type asked for, 2, goes into the record and shows on the disk as the extension .prt,
  // checked below.
  EXPECT_EQ(first.obj_type, 2);
  // Both names lie in the record's directory and are taken already.
  EXPECT_EQ(listing().size(), 2u);
  for (const std::string& name : listing()) EXPECT_EQ(fs::path(name).extension(), ".prt");
  EXPECT_EQ(pfa_access(&first, 0), 1);

  ZelFile dir;
  // This record names no directory, so the call must choose a place by itself; it then makes a
  // directory there, not a file.
  pfa_init_zel_file(&dir);
  ASSERT_EQ(pfa_make_temp_name(&dir, PFA_OBJ_DIRECTORY), PFA_E_NO_ERROR);
  EXPECT_EQ(dir.obj_type, PFA_OBJ_DIRECTORY);
  char dir_name[ZEL_PATH_SIZE];
  ASSERT_EQ(pfa_get_os_name(&dir, dir_name), PFA_E_NO_ERROR);
  EXPECT_EQ(GetFileAttributesA(dir_name) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(pfa_make_temp_name(nullptr, 2), PFA_E_NOT_VALID);
}

TEST_F(PfaOps, FreeSpaceAndBlocks) {
  ZelFile rec = named("C:\\w\\a.prt");
  int64_t bytes = 0;
  EXPECT_EQ(pfa_get_avail_space(&rec, &bytes), PFA_E_NO_ERROR);
  EXPECT_GT(bytes, 0);
  // The product of free blocks and block size is comparable with the byte count above. Other
  // programs may write between the two calls, so a difference of up to 64 MiB is allowed.
  int64_t blocks = 0, size = 0;
  EXPECT_EQ(pfa_get_avail_blocks(&rec, &blocks, &size), PFA_E_NO_ERROR);
  EXPECT_GT(size, 0);
  // The same volume at about the same time: within a little of each other.
  EXPECT_NEAR(static_cast<double>(blocks * size), static_cast<double>(bytes), 64.0 * (1 << 20));
  // A record without a device asks the current directory's drive.
  ZelFile relative = named("a.prt");
  EXPECT_EQ(pfa_get_avail_space(&relative, &bytes), PFA_E_NO_ERROR);

  ZelFile remote = named("\\\\elsewhere\\c$\\w\\a.prt");
  EXPECT_EQ(pfa_get_avail_space(&remote, &bytes), PFA_E_NOT_ALLOWED);
  // A refused query stores -1, so a caller cannot go on using the amount from an earlier call.
  EXPECT_EQ(bytes, -1);
  EXPECT_EQ(pfa_get_avail_space(nullptr, &bytes), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_get_avail_blocks(nullptr, &blocks, &size), PFA_E_NOT_VALID);
  ZelFile unmapped = named("Q:\\a.prt");
  // A drive letter without a mapping is a plain error, unlike the other host above, which is not
  // allowed.
  EXPECT_EQ(pfa_get_avail_space(&unmapped, &bytes), PFA_E_ERROR);
}

TEST_F(PfaOps, HiddenFilesAreDotFiles) {
  write("w/plain.txt", "x");
  write("w/.profile", "x");
  ZelFile plain = named("C:\\w\\plain.txt");
  ZelFile dot = named("C:\\w\\.profile");
  // The mode is noted first because the refused call must leave the file untouched: neither its
  // permissions nor its name may change.
  const mode_t before = mode_of("w/plain.txt");
  EXPECT_EQ(pfa_make_file_hidden(&plain), PFA_E_ERROR);
  EXPECT_EQ(mode_of("w/plain.txt"), before);
  EXPECT_EQ(listing(), (std::set<std::string>{".profile", "plain.txt"}));
  // The leading dot already hides this file, so the call succeeds with nothing to do. The dot
  // alone is not enough, though: a missing .none is an error.
  EXPECT_EQ(pfa_make_file_hidden(&dot), PFA_E_NO_ERROR);
  ZelFile missing = named("C:\\w\\.none");
  EXPECT_EQ(pfa_make_file_hidden(&missing), PFA_E_ERROR);
  EXPECT_EQ(pfa_make_file_hidden(nullptr), PFA_E_NOT_VALID);
}

// The name of a group that this process may give files to (any group for
// the superuser, else its own) and that no user shares; "" when none.
std::string group_only_name(gid_t own) {
  std::string found;
  // setgrent starts the group database at its beginning and endgrent closes it. The name is copied
  // into a string, since getgrent may overwrite its entry at the next call.
  setgrent();
  for (struct group* g = getgrent(); g != nullptr && found.empty(); g = getgrent()) {
    if ((geteuid() == 0 || g->gr_gid == own) && getpwnam(g->gr_name) == nullptr) {
      found = g->gr_name;
    }
  }
  endgrent();
  return found;
}

TEST_F(PfaOps, OwnerAndGroup) {
  write("w/a.txt", "x");
  ZelFile rec = named("C:\\w\\a.txt");
  char owner[PFA_ACCOUNT_NAME_SIZE] = "", group[PFA_ACCOUNT_NAME_SIZE] = "";
  char owner2[PFA_ACCOUNT_NAME_SIZE] = "";
  ASSERT_EQ(pfa_get_owner_group(&rec, owner, group, owner2), PFA_E_NO_ERROR);
  char user[256];
  // GetUserNameA reads the buffer size from this variable, so it has to be set before the call.
  DWORD size = sizeof user;
  ASSERT_TRUE(GetUserNameA(user, &size));
  EXPECT_STREQ(owner, user);
  EXPECT_STREQ(owner2, user);
  EXPECT_NE(group[0], '\0');
  EXPECT_EQ(pfa_get_owner_group(&rec, nullptr, nullptr, nullptr), PFA_E_NO_ERROR);
  // The file's own owner with another group of the process: a group whose
  // name no user has, so that the name cannot stand for a user.
  const std::string other = group_only_name(getegid());
  if (!other.empty()) {
    // The owner stays as it is, because giving a file to another user takes privileges that an
    // ordinary process lacks.
    EXPECT_EQ(pfa_set_owner_group(&rec, owner, other.c_str()), PFA_E_NO_ERROR);
    ASSERT_EQ(pfa_get_owner_group(&rec, nullptr, group, nullptr), PFA_E_NO_ERROR);
    EXPECT_EQ(group, other);
  }
  // A group that shares its name with a user (a private user group): the
  // name is found as the user first, and still means the group.
  if (getgrnam(owner) != nullptr) {
    EXPECT_EQ(pfa_set_owner_group(&rec, owner, owner), PFA_E_NO_ERROR);
    ASSERT_EQ(pfa_get_owner_group(&rec, nullptr, group, nullptr), PFA_E_NO_ERROR);
    EXPECT_STREQ(group, owner);
  }
  EXPECT_EQ(pfa_set_owner_group(&rec, "no-such-account-zel", group), PFA_E_ERROR);
  ZelFile missing = named("C:\\w\\none.txt");
  EXPECT_EQ(pfa_get_owner_group(&missing, owner, group, nullptr), PFA_E_ERROR);
  EXPECT_EQ(pfa_get_owner_group(nullptr, owner, group, nullptr), PFA_E_NOT_VALID);
}

// Turns each byte into one UTF-16 unit. That is right for the ASCII names used here, but not for
// UTF-8 text beyond ASCII.
std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

TEST_F(PfaOps, CopyByDescriptorsAndStreams) {
  const std::string content(20000, 'c');
  write("w/src.bin", content);
  // This function answers 1 for success and 0 for failure, the reverse of the status codes, where
  // 0 means no error.
  EXPECT_EQ(pfa_copy_fd_ws(wide("C:\\w\\src.bin").c_str(), wide("C:\\w\\dst.bin").c_str()), 1);
  EXPECT_EQ(read("w/dst.bin"), content);
  EXPECT_EQ(mode_of("w/dst.bin") & 0022, 0u);
  // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
  // of 022 the copy must have mode 0644, with 077 it must have 0600.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(mode_of("w/dst.bin"), 0644u & ~mask) << "the mode of a file opened 0644";
  EXPECT_EQ(pfa_copy_fd_ws(wide("C:\\w\\none.bin").c_str(), wide("C:\\w\\x.bin").c_str()), 0);
  EXPECT_FALSE(there("w/x.bin"));
  // A failing write is no copy, and leaves neither a cut-off target nor a
  // half-made file beside it: a target already there keeps its content.
  for (const char* before : {"", "old"}) {
    fs::remove(native("w/f.bin"));
    if (before[0] != '\0') write("w/f.bin", before);
    // The names are noted before the fault, so that any file left by the failed copy shows as a
    // difference.
    const std::set<std::string> names = listing();
    win_fault_set(WinFaultKind::write, 2);
    EXPECT_EQ(pfa_copy_fd_ws(wide("C:\\w\\src.bin").c_str(), wide("C:\\w\\f.bin").c_str()), 0);
    win_fault_reset();
    EXPECT_EQ(listing(), names) << before;
    if (before[0] != '\0') {
      EXPECT_EQ(read("w/f.bin"), before);
    }
  }
  // A copy over an existing target replaces its content.
  EXPECT_EQ(pfa_copy_fd_ws(wide("C:\\w\\src.bin").c_str(), wide("C:\\w\\f.bin").c_str()), 1);
  // The second pass of the loop left "old" in this file, so the long content proves a replacement.
  EXPECT_EQ(read("w/f.bin"), content);
  EXPECT_EQ(mode_of("w/f.bin") & 0022, 0u);

  FILE* in = win_fopen("C:\\w\\src.bin", "rb");
  FILE* out = win_fopen("C:\\w\\s.bin", "wb");
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(pfa_copy_streams(in, out, 1, 1), 1);
  // The file is read back without closing or flushing the stream here, so the call itself must
  // leave the output complete.
  EXPECT_EQ(read("w/s.bin"), content);
  // Two null streams leave nothing to copy and count as success.
  EXPECT_EQ(pfa_copy_streams(nullptr, nullptr, 1, 1), 1);

  // A source that cannot be read (a directory) is no complete copy.
  fs::create_directories(native("w/dir"));
  // Linux opens a directory for reading but fails the first read. The copy must tell that read
  // error from the end of a file, or it would report an empty copy as complete.
  FILE* unreadable = fopen(native("w/dir").c_str(), "rb");
  ASSERT_NE(unreadable, nullptr);
  out = win_fopen("C:\\w\\d.bin", "wb");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(pfa_copy_streams(unreadable, out, 1, 1), 0);
  EXPECT_EQ(pfa_copy_fd_ws(wide("C:\\w\\dir").c_str(), wide("C:\\w\\e.bin").c_str()), 0);
}

TEST_F(PfaOps, UncompressedOpenOfPlainFileAndClose) {
  write("w/plain.prt", "plain text\n");
  const std::u16string name = wide("C:\\w\\plain.prt");
  ZelWchar* temp = nullptr;
  // The call gives back a record open on a temporary file, and stores the name of that file in
  // temp. Both belong to the caller.
  ZelFile* rec = pfa_open_uncompressed_ws(name.c_str(), &temp);
  ASSERT_NE(rec, nullptr);
  ASSERT_NE(temp, nullptr);
  char line[64];
  int length = 0;
  EXPECT_EQ(pfa_fgets(rec, sizeof line, &length, line), PFA_E_NO_ERROR);
  EXPECT_STREQ(line, "plain text\n");
  // One wide unit can take several bytes in the multibyte form, hence four times the size.
  char temp_mb[ZEL_PATH_SIZE * 4];
  wstostr(temp_mb, temp);
  EXPECT_NE(GetFileAttributesA(temp_mb), INVALID_FILE_ATTRIBUTES);
  // Closing deletes the temporary file and leaves plain.prt alone. It frees neither the record nor
  // the name, which is why both are released separately below.
  EXPECT_EQ(pfa_close_uncompressed_ws(rec, name.c_str(), "r", temp), 0);
  EXPECT_EQ(GetFileAttributesA(temp_mb), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(listing(), (std::set<std::string>{"plain.prt"}));
  pfa_free_zel_file(&rec);
  rlsmem(temp);

  // A version-1 name finds the file stored without its suffix; a missing one
  // gives nothing.
  rec = pfa_open_uncompressed_ws(wide("C:\\w\\plain.prt.1").c_str(), &temp);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(pfa_close_uncompressed_ws(rec, name.c_str(), "r", temp), 0);
  pfa_free_zel_file(&rec);
  rlsmem(temp);
  EXPECT_EQ(pfa_open_uncompressed_ws(wide("C:\\w\\none.prt").c_str(), &temp), nullptr);
  // temp still held the pointer released above, so a null here shows that the failed open stored
  // it.
  EXPECT_EQ(temp, nullptr);
}

}  // namespace
