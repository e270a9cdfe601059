// Tests of directories as records: making them with their parents, temporary
// directories, deleting trees (forced and not), and moving trees within a
// drive and across devices, where a failure part-way keeps the source whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "files/pfa.h"
#include "files/pfadir.h"
#include "files/pfalist.h"
#include "files/pfaopen.h"
#include "files/pfaops.h"
#include "files/tests/pfa_support.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/tests/temp_root.h"

namespace fs = std::filesystem;

namespace {

class PfaDir : public PfaDiskTest {
 protected:
  void TearDown() override {
    PfaDiskTest::TearDown();
    // Read-only directories left by a test must not stop the root's removal.
    make_tree_writable(root_.root());
  }

  // Every path below `dir` with its permission bits, relative to it.
  static std::set<std::string> tree(const std::string& dir) {
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      struct stat info;
      EXPECT_EQ(stat(entry.path().c_str(), &info), 0);
      char mode[8];
      snprintf(mode, sizeof mode, " %03o", info.st_mode & 0777);
      entries.insert(fs::relative(entry.path(), dir).string() + mode);
    }
    return entries;
  }
  // A small tree below C:\<rel>: a file, a read-only file, a subdirectory
  // with a file and a read-only subdirectory (with the bits that a directory
  // of this layer has: read-only clears only the write bits).
  void make_sample(const std::string& rel) const {
    const std::string dir = native(rel);
    fs::create_directories(dir + "/sub/locked");
    write(rel + "/a.prt", "a");
    write(rel + "/ro.txt", "ro");
    write(rel + "/sub/b.prt.2", "b2");
    write(rel + "/sub/locked/c.txt", "c");
    fs::permissions(dir + "/ro.txt", fs::perms::owner_read | fs::perms::group_read);
    fs::permissions(dir + "/sub/locked", fs::perms::owner_read | fs::perms::owner_exec |
                                             fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
  }
};

TEST_F(PfaDir, MakeDirCreatesMissingParents) {
  fs::create_directories(native("a"));
  ZelFile rec = named("C:\\a\\b\\c\\");
  EXPECT_EQ(pfa_make_dir(&rec), PFA_E_NO_ERROR);
  EXPECT_TRUE(fs::is_directory(native("a/b/c")));
  EXPECT_EQ(pfa_make_dir(&rec), PFA_E_EXIST);
  // A relative name is made under the current directory.
  ZelFile relative = named("rel\\deeper\\");
  EXPECT_EQ(pfa_make_dir(&relative), PFA_E_NO_ERROR);
  EXPECT_TRUE(fs::is_directory(native("rel/deeper")));
  EXPECT_EQ(fs::status(native("rel/deeper")).permissions() &
                (fs::perms::group_write | fs::perms::others_write),
            fs::perms::none);
}

TEST_F(PfaDir, MakeDirRefusals) {
  fs::create_directories(native("locked"));
  fs::permissions(native("locked"), fs::perms::owner_read | fs::perms::owner_exec);
  ZelFile under_locked = named("C:\\locked\\x\\");
  EXPECT_EQ(pfa_make_dir(&under_locked), PFA_E_NO_ACCESS);
  ZelFile file = named("C:\\f.txt");
  EXPECT_EQ(pfa_make_dir(&file), PFA_E_INVALID_INPUT);
  EXPECT_EQ(pfa_make_dir(nullptr), PFA_E_NOT_VALID);
  // A parent that cannot be made stops the chain with its status.
  win_fault_set(WinFaultKind::create, 2);
  ZelFile chain = named("C:\\p\\q\\r\\");
  EXPECT_EQ(pfa_make_dir(&chain), PFA_E_ERROR);
  win_fault_reset();
  EXPECT_TRUE(fs::is_directory(native("p")));
  EXPECT_FALSE(fs::exists(native("p/q")));
}

TEST_F(PfaDir, MakeTempDirMakesAFreshDirectory) {
  ZelFile first, second;
  pfa_init_zel_file(&first);
  pfa_init_zel_file(&second);
  ASSERT_EQ(pfa_make_temp_dir(&first), PFA_E_NO_ERROR);
  ASSERT_EQ(pfa_make_temp_dir(&second), PFA_E_NO_ERROR);
  EXPECT_EQ(first.obj_type, PFA_OBJ_DIRECTORY);
  char a[ZEL_PATH_SIZE], b[ZEL_PATH_SIZE];
  ASSERT_EQ(pfa_get_os_name(&first, a), PFA_E_NO_ERROR);
  ASSERT_EQ(pfa_get_os_name(&second, b), PFA_E_NO_ERROR);
  EXPECT_STRNE(a, b);
  EXPECT_EQ(GetFileAttributesA(a), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(pfa_delete_dir(&first, 0, 0), PFA_E_NO_ERROR);
  EXPECT_EQ(GetFileAttributesA(a), INVALID_FILE_ATTRIBUTES);
}

TEST_F(PfaDir, DeleteDirRefusalsAndNonRecursive) {
  fs::create_directories(native("full"));
  write("full/f.txt", "x");
  ZelFile full = named("C:\\full\\");
  EXPECT_EQ(pfa_delete_dir(&full, 0, 0), PFA_E_ERROR);
  ASSERT_EQ(pfa_open_dir(&full), PFA_E_NO_ERROR);
  EXPECT_EQ(pfa_delete_dir(&full, 1, 1), PFA_E_NOT_ALLOWED);
  pfa_close(&full);
  ZelFile file = named("C:\\full\\f.txt");
  EXPECT_EQ(pfa_delete_dir(&file, 1, 1), PFA_E_NOT_VALID);
  ZelFile missing = named("C:\\none\\");
  EXPECT_EQ(pfa_delete_dir(&missing, 0, 0), PFA_E_NO_ACCESS);
  fs::create_directories(native("empty"));
  ZelFile empty = named("C:\\empty\\");
  EXPECT_EQ(pfa_delete_dir(&empty, 0, 0), PFA_E_NO_ERROR);
  EXPECT_FALSE(fs::exists(native("empty")));
}

TEST_F(PfaDir, RecursiveDeleteNeedsForceForReadOnlyEntries) {
  make_sample("t");
  const std::set<std::string> before = tree(native("t"));
  ZelFile rec = named("C:\\t\\");
  // Without force nothing is touched: the check comes before any removal.
  EXPECT_EQ(pfa_delete_dir(&rec, 1, 0), PFA_E_NO_ACCESS);
  EXPECT_EQ(tree(native("t")), before);
  EXPECT_EQ(pfa_dir_deletable(&rec, 0), 0);
  EXPECT_EQ(pfa_dir_deletable(&rec, 1), 1);
  EXPECT_EQ(tree(native("t")), before) << "modes changed by the check are put back";
  EXPECT_EQ(pfa_delete_dir(&rec, 1, 1), PFA_E_NO_ERROR);
  EXPECT_FALSE(fs::exists(native("t")));
}

// Links inside a tree go as links: what they point to outside the tree
// keeps its files and its read-only mode.
TEST_F(PfaDir, RecursiveDeleteRemovesLinksWithoutFollowingThem) {
  fs::create_directories(native("outside/deep"));
  write("outside/deep/keep.txt", "keep");
  write("outside/ro.txt", "ro");
  fs::permissions(native("outside/ro.txt"), fs::perms::owner_read);
  fs::create_directories(native("t"));
  fs::create_directory_symlink(native("outside"), native("t/dirlink"));
  fs::create_symlink(native("outside/ro.txt"), native("t/filelink"));
  ZelFile rec = named("C:\\t\\");
  EXPECT_EQ(pfa_dir_deletable(&rec, 0), 1);
  EXPECT_EQ(pfa_delete_dir(&rec, 1, 1), PFA_E_NO_ERROR);
  EXPECT_FALSE(fs::exists(native("t")));
  EXPECT_TRUE(fs::exists(native("outside/deep/keep.txt")));
  EXPECT_EQ(fs::status(native("outside/ro.txt")).permissions() & fs::perms::owner_write,
            fs::perms::none);
}

// A tree of 40 small files and one whose full name passes what a file record
// holds: every walk over it must fail at that entry, not stop there as if the
// directory had ended.
class PfaDirLongEntry : public PfaDir {
 protected:
  void make_tree(const std::string& rel) const {
    fs::create_directories(native(rel));
    for (int i = 0; i < 40; i++) write(rel + "/f" + std::to_string(i) + ".txt", "data");
    // A blank keeps the whole name in the record's directory text.
    std::ofstream(native(rel) + "/" + std::string(127, 'x') + " " + std::string(127, 'y'))
        << "long";
  }
};

TEST_F(PfaDirLongEntry, DeleteAndCheckFailAtTheEntryAndTouchNothing) {
  make_tree("t");
  const std::set<std::string> before = tree(native("t"));
  ZelFile rec = named("C:\\t\\");
  testing::internal::CaptureStderr();
  EXPECT_EQ(pfa_dir_deletable(&rec, 1), 0);
  EXPECT_NE(pfa_delete_dir(&rec, 1, 1), PFA_E_NO_ERROR);
  EXPECT_EQ(tree(native("t")), before);
  EXPECT_NE(pfa_remove_tree(&rec), PFA_E_NO_ERROR);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(std::string(127, 'x') + " "), std::string::npos) << said;
  // The remove walk stops at the entry: the directory itself stays.
  EXPECT_TRUE(fs::is_directory(native("t")));
  EXPECT_TRUE(fs::exists(native("t") + "/" + std::string(127, 'x') + " " + std::string(127, 'y')));
}

TEST_F(PfaDir, MoveWithinDrive) {
  make_sample("src");
  const std::set<std::string> before = tree(native("src"));
  fs::create_directories(native("into"));
  struct Case {
    const char* dst;
    const char* moved;  // native, relative to drive C:
  };
  const Case cases[] = {
      {"C:\\renamed\\", "renamed"},  // a new name
      {"C:\\into\\", "into/renamed"},  // into an existing directory
  };
  ZelFile src = named("C:\\src\\");
  for (const Case& c : cases) {
    ZelFile dst = named(c.dst);
    ASSERT_EQ(pfa_move_dir(&src, &dst), PFA_E_NO_ERROR) << c.dst;
    EXPECT_EQ(tree(native(c.moved)), before) << c.dst;
    char name[ZEL_PATH_SIZE];
    ASSERT_EQ(pfa_get_os_name(&dst, name), PFA_E_NO_ERROR);
    EXPECT_EQ(GetFileAttributesA(name) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    src = dst;  // the next move starts from where this one ended
  }
  EXPECT_FALSE(fs::exists(native("src")));
  // The target already there, or the source gone.
  fs::create_directories(native("other/renamed"));
  ZelFile other = named("C:\\other\\");
  EXPECT_EQ(pfa_move_dir(&src, &other), PFA_E_EXIST);
  ZelFile gone = named("C:\\src\\");
  EXPECT_EQ(pfa_move_dir(&gone, &other), PFA_E_NOT_FOUND);
  ZelFile file = named("C:\\f.txt");
  EXPECT_EQ(pfa_move_dir(&file, &other), PFA_E_NOT_VALID);
}

// Drive D: on a second file system, so that renames between the drives fail
// as between devices.
class PfaDirTwoDevices : public PfaDir {
 protected:
  void SetUp() override {
    other_ = make_second_device("zeldir");
    if (other_.empty()) GTEST_SKIP() << "no second file system";
    PfaDir::SetUp();
  }
  void TearDown() override {
    PfaDir::TearDown();
    remove_second_device(other_);
  }
  std::string other_;
};

TEST_F(PfaDirTwoDevices, MoveAcrossDevicesCopiesTreeWithModes) {
  make_sample("src");
  const std::set<std::string> before = tree(native("src"));
  ASSERT_TRUE(before.count("ro.txt 440") == 1 && before.count("sub/locked 555") == 1);
  ZelFile src = named("C:\\src\\");
  ZelFile dst = named("D:\\moved\\");
  ASSERT_EQ(pfa_move_dir(&src, &dst), PFA_E_NO_ERROR);
  EXPECT_EQ(tree(other_ + "/moved"), before);
  EXPECT_FALSE(fs::exists(native("src")));
  EXPECT_STREQ(dst.device, "D");
}

TEST_F(PfaDirTwoDevices, FailureAcrossDevicesKeepsSourceWhole) {
  make_sample("src");
  const std::set<std::string> before = tree(native("src"));
  ZelFile src = named("C:\\src\\");
  ZelFile dst = named("D:\\moved\\");
  // The third of the four files fails (each copy counts a write for its
  // data and one for its end): the files copied before it must still be in
  // the source afterwards.
  win_fault_set(WinFaultKind::write, 5);
  EXPECT_NE(pfa_move_dir(&src, &dst), PFA_E_NO_ERROR);
  win_fault_reset();
  EXPECT_EQ(tree(native("src")), before);
  EXPECT_TRUE(fs::is_empty(other_));
}

TEST_F(PfaDirTwoDevices, MoveWithAnEntryNoRecordHoldsLosesNothing) {
  fs::create_directories(native("src"));
  for (int i = 0; i < 40; i++) write("src/f" + std::to_string(i) + ".txt", "data");
  const std::string long_name = std::string(127, 'x') + " " + std::string(127, 'y');
  std::ofstream(native("src") + "/" + long_name) << "long";
  const std::set<std::string> before = tree(native("src"));
  ZelFile src = named("C:\\src\\");
  ZelFile dst = named("D:\\moved\\");
  testing::internal::CaptureStderr();
  EXPECT_NE(pfa_move_dir(&src, &dst), PFA_E_NO_ERROR);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(long_name.substr(0, 128)), std::string::npos) << said;
  EXPECT_EQ(tree(native("src")), before);
  EXPECT_TRUE(fs::is_empty(other_));
}

}  // namespace
