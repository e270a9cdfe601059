// Permission trees: bottom-up modes, links left alone, and a directory
// that cannot be entered.
#include <gtest/gtest.h>
#include <unistd.h>

#include "setup/tests/setup_support.h"
#include "setup/zsperm.h"

namespace {

// Builds small trees on the native disk, has zs_recur_chmod walk them by their C: path, and reads
// the native mode bits back. What lies behind a link must keep its mode, and a path that is absent
// or names a plain file must give -1.
class PermTest : public SetupTest {};

TEST_F(PermTest, TreeBecomesReadOnlyFromTheBottomUp) {
  write_native(c("t/a.txt"), "a");
  write_native(c("t/sub/b.txt"), "b");
  write_native(c("t/sub/deeper/c.txt"), "c");
  chmod(c("t/sub").c_str(), 0555);  // a read-only directory is still walked
  EXPECT_EQ(zs_recur_chmod("C:\\t", 0555, zs_get_uid(), zs_get_gid()), 0);
  for (const char* p : {"t", "t/a.txt", "t/sub", "t/sub/b.txt", "t/sub/deeper", "t/sub/deeper/c.txt"}) {
    // 0222 picks the write bits of owner, group and others. Mode 0555 has none of them, so the
    // masked value must be 0.
    EXPECT_EQ(mode_of(c(p)) & 0222, 0) << p;
  }
  // The second walk has to get through directories the first one left without write permission,
  // and a trailing backslash must not matter.
  EXPECT_EQ(zs_recur_chmod("C:\\t\\", 0755, -1, -1), 0);
  for (const char* p : {"t", "t/a.txt", "t/sub", "t/sub/deeper/c.txt"}) EXPECT_NE(mode_of(c(p)) & 0200, 0) << p;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::filesystem::path(cwd).filename(), "t");  // left at the tree's top
  EXPECT_EQ(zs_get_uid(), -1);
  EXPECT_EQ(zs_get_gid(), -1);
}

TEST_F(PermTest, LinksAreLeftAlone) {
  write_native(c("outside/keep.txt"), "keep");
  write_native(c("t/a.txt"), "a");
  chmod(c("outside/keep.txt").c_str(), 0644);
  std::filesystem::create_symlink(c("outside/keep.txt"), c("t/file_link"));
  std::filesystem::create_directory_symlink(c("outside"), c("t/dir_link"));
  std::filesystem::create_directory_symlink(c("t"), c("t/up"));  // points up: no endless walk
  EXPECT_EQ(zs_recur_chmod("C:\\t", 0555, -1, -1), 0);
  EXPECT_EQ(mode_of(c("t/a.txt")) & 0222, 0);
  // Compared whole: a chmod that followed file_link would show 0555 here.
  EXPECT_EQ(mode_of(c("outside/keep.txt")), 0644);
  EXPECT_NE(mode_of(c("outside")) & 0200, 0);
  // Entries of a directory can only be removed while it is writable, and the walk made t
  // read-only.
  chmod(c("t").c_str(), 0755);
}

TEST_F(PermTest, ADirectoryThatCannotBeEntered) {
  EXPECT_EQ(zs_recur_chmod("C:\\absent", 0555, -1, -1), -1);
  write_native(c("plain.txt"), "x");
  EXPECT_EQ(zs_recur_chmod("C:\\plain.txt", 0555, -1, -1), -1);
}

}  // namespace
