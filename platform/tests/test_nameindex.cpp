// Tests of the case-blind name index behind the name translation: the
// answers it gives (as written first, then the lowest case variant), changes
// made by other processes seen at the next look, this process's own changes
// kept without reading the directory again, eviction, and failed changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/base.h"
#include "platform/base/nameindex.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/tests/temp_root.h"

namespace fs = std::filesystem;

namespace {

class NameIndex : public ::testing::Test {
 protected:
  // Faults and index limits are set through free functions and outlive the fixture. Clearing
  // faults on both sides keeps a test from failing on what another one left behind.
  void SetUp() override { win_fault_reset(); }
  void TearDown() override {
    win_fault_reset();
    win_name_index_default_limits();
  }

  std::string c() const { return root_.drive_c(); }

  // Makes `rel` below drive C:, a directory when it ends in '/'.
  void make(const std::string& rel) const {
    // Both branches go straight to the disk and not through the platform calls, so the index is
    // not told of the new name. Missing parents are created for a directory but not for a file.
    if (!rel.empty() && rel.back() == '/') {
      fs::create_directories(c() + "/" + rel);
    } else {
      std::ofstream(c() + "/" + rel) << "x";
    }
  }

  // The native translation below drive C:, relative to it.
  std::string look(const std::string& name) const {
    char buffer[4096];
    if (!win_to_native_path(name.c_str(), buffer, sizeof buffer)) return "<failed>";
    const std::string native = buffer;
    const std::string prefix = c() + "/";
    // A result outside drive C: is returned whole, so a wrong translation shows its full path in
    // the failure message.
    return native.compare(0, prefix.size(), prefix) == 0 ? native.substr(prefix.size()) : native;
  }

  // Runs `change` in another process, as another program would change the
  // directory behind this one's back.
  void elsewhere(const std::function<void()>& change) const {
    // The child has its own copy of the index, so nothing it does can update this process's one.
    // Only the change on disk comes back.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      change();
      // _exit ends the child without destructors or exit handlers, so it does not tear down the
      // fixture or go on with the test run.
      _exit(0);
    }
    int status = 0;
    // The wait makes sure that the change is on disk before the next look. A failed assertion
    // returns from this helper only, not from the test that called it.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::set<std::string> names_in(const std::string& windows_dir) const {
    std::set<std::string> names;
    // The set travels through the data pointer because the callback captures nothing; each name is
    // copied into a string as it arrives.
    win_list_dir_names(
        windows_dir.c_str(),
        [](const char* name, void* data) { static_cast<std::set<std::string>*>(data)->insert(name); },
        &names);
    return names;
  }

  TempPlatformRoot root_;
};

// Four letters are filled up to 251 and ".txt" brings the name to 255, the longest file name
// common Linux file systems take. Capitals and small letters alternate so that an upper-case query
// differs from it.
std::string long_name() {
  std::string name = "Long";
  while (name.size() < 251) name += static_cast<char>(name.size() % 2 == 0 ? 'a' : 'B');
  return name + ".txt";  // 255 characters
}

// Only a to z are changed; bytes beyond ASCII pass as they are. This is the folding rule the index
// is expected to follow, written out separately for the tests.
std::string upper(std::string text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return text;
}

// One run goes through the fields in order: make the names, look once if warm is set, change the
// disk if outside is set, then compare the answer to query. With an empty warm the query itself is
// the first look.
struct AnswerCase {
  const char* what;
  std::vector<std::string> made;           // before the first look
  std::string warm;                        // a first look that builds the index
  std::function<void(const std::string&)> outside;  // then, in another process
  std::string query;
  std::string expected;  // relative to drive C:
};

TEST_F(NameIndex, AnswersAsTheDiskIs) {
  const std::string longest = long_name();
  ASSERT_EQ(longest.size(), 255u);
  // Lowest means byte order, where capitals come before small letters. Of abc, Abc, ABc and aBC
  // none is spelled ABC, so the query gets ABc: its A beats a, and its B beats the b of Abc.
  const std::vector<AnswerCase> cases = {
      {"a file in another case", {"Readme.TXT"}, "", nullptr, "C:\\README.txt", "Readme.TXT"},
      {"directories in another case at every depth",
       {"Top/", "Top/Mid/", "Top/Mid/Leaf/", "Top/Mid/Leaf/Data.Bin"},
       "",
       nullptr,
       "C:\\TOP\\mid\\LEAF\\data.bin",
       "Top/Mid/Leaf/Data.Bin"},
      {"a new name below directories in another case",
       {"Top/", "Top/Mid/"},
       "",
       nullptr,
       "C:\\tOP\\MID\\New.txt",
       "Top/Mid/New.txt"},
      {"a directory in another case with a trailing separator",
       {"Docs/"},
       "",
       nullptr,
       "C:\\DOCS\\",
       "Docs/"},
      {"the lowest of several variants",
       {"abc", "Abc", "ABc", "aBC"},
       "",
       nullptr,
       "C:\\ABC",
       "ABc"},
      {"the name as written before its variants", {"abc", "ABC"}, "", nullptr, "C:\\abc", "abc"},
      {"a variant made elsewhere after the index was built",
       {"d/"},
       "C:\\d\\NEW.TXT",
       [](const std::string& c) { std::ofstream(c + "/d/New.txt") << "n"; },
       "C:\\d\\NEW.TXT",
       "d/New.txt"},
      {"a lower variant made elsewhere wins",
       {"d/", "d/b.TXT"},
       "C:\\d\\b.txt",
       [](const std::string& c) { std::ofstream(c + "/d/B.txt") << "n"; },
       "C:\\d\\b.txt",
       "d/B.txt"},
      {"a variant removed elsewhere is no longer answered",
       {"d/", "d/Gone.txt"},
       "C:\\d\\GONE.TXT",
       [](const std::string& c) { fs::remove(c + "/d/Gone.txt"); },
       "C:\\d\\GONE.TXT",
       "d/GONE.TXT"},
      {"a directory replaced by another is read afresh",
       {"d/", "d/Alpha"},
       "C:\\d\\ALPHA",
       [](const std::string& c) {
         // The path stays the same while the directory behind it becomes another one, so an index
         // trusted by path alone would still list Alpha and miss Beta.
         fs::rename(c + "/d", c + "/d.old");
         fs::create_directories(c + "/d");
         std::ofstream(c + "/d/Beta") << "b";
       },
       "C:\\d\\BETA",
       "d/Beta"},
      {"the replaced directory's names are gone",
       {"d/", "d/Alpha"},
       "C:\\d\\ALPHA",
       [](const std::string& c) {
         // The new directory is left empty. With no variant to find, the answer is the name as
         // written, ALPHA, and not the Alpha that moved away with the old directory.
         fs::rename(c + "/d", c + "/d.old");
         fs::create_directories(c + "/d");
       },
       "C:\\d\\ALPHA",
       "d/ALPHA"},
      {"a name of 255 characters", {longest}, "", nullptr, "C:\\" + upper(longest), longest},
      {"letters beyond ASCII keep their case",
       {"\xC3\x84rger.txt"},
       "",
       nullptr,
       "C:\\\xC3\xA4RGER.TXT",
       "\xC3\xA4RGER.TXT"},
      {"ASCII letters beside other bytes are folded",
       {"\xC3\x84rger.txt"},
       "",
       nullptr,
       "C:\\\xC3\x84RGER.TXT",
       "\xC3\x84rger.txt"},
  };
  for (const AnswerCase& t : cases) {
    SCOPED_TRACE(t.what);
    // Several cases use the same directory name d, so each one starts from an emptied drive. An
    // index left over from the case before must not show through.
    for (const auto& entry : fs::directory_iterator(c())) fs::remove_all(entry.path());
    for (const std::string& rel : t.made) make(rel);
    // The answer is of no interest here; the look only makes sure that an index exists which the
    // outside change can make stale.
    if (!t.warm.empty()) look(t.warm);
    if (t.outside) elsewhere([&] { t.outside(c()); });
    EXPECT_EQ(look(t.query), t.expected);
  }
}

TEST_F(NameIndex, OwnChangesKeepTheIndexWithoutReadingAgain) {
  make("fill/");
  look("C:\\fill\\NONE");  // builds the index
  // The count is taken after the look that built the index, so that first read is not part of the
  // comparison.
  const uint64_t reads = win_name_index_reads();
  // Each create changes the directory on disk. The index must take in these changes as its own, or
  // the next look would have to read the directory again.
  for (int i = 0; i < 50; i++) {
    const std::string name = "C:\\fill\\f" + std::to_string(i) + ".txt";
    HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    CloseHandle(file);
  }
  EXPECT_EQ(look("C:\\fill\\F7.TXT"), "fill/f7.txt");
  ASSERT_EQ(DeleteFileA("C:\\fill\\f7.txt"), 1);
  // After the delete no variant is left, so the name comes back as written. A stale index would
  // still answer f7.txt.
  EXPECT_EQ(look("C:\\fill\\F7.TXT"), "fill/F7.TXT");
  // A rename has two halves to keep: the new name must be found and the old one forgotten, which
  // the two looks check.
  ASSERT_EQ(MoveFileA("C:\\fill\\f8.txt", "C:\\fill\\Moved.txt"), 1);
  EXPECT_EQ(look("C:\\fill\\MOVED.TXT"), "fill/Moved.txt");
  EXPECT_EQ(look("C:\\fill\\F8.TXT"), "fill/F8.TXT");
  ASSERT_EQ(CreateDirectoryA("C:\\fill\\Sub", nullptr), 1);
  EXPECT_EQ(look("C:\\fill\\SUB\\"), "fill/Sub/");
  ASSERT_EQ(RemoveDirectoryA("C:\\fill\\Sub"), 1);
  EXPECT_EQ(look("C:\\fill\\SUB"), "fill/SUB");
  ASSERT_EQ(CopyFileA("C:\\fill\\f9.txt", "C:\\fill\\Copy.txt", 1), 1);
  EXPECT_EQ(look("C:\\fill\\COPY.TXT"), "fill/Copy.txt");
  EXPECT_EQ(win_name_index_reads(), reads) << "this process's own changes read nothing again";

  const std::set<std::string> listed = names_in("C:\\fill");
  EXPECT_EQ(listed.size(), 50u);  // 50 made, one deleted, one copy added
  EXPECT_EQ(listed.count("Moved.txt"), 1u);
  EXPECT_EQ(listed.count("Copy.txt"), 1u);
  EXPECT_EQ(listed.count("f7.txt"), 0u);
  for (const std::string& name : listed) EXPECT_NE(name[0], '.') << "no temporary is left";

  elsewhere([&] { std::ofstream(c() + "/fill/Outside.txt") << "o"; });
  EXPECT_EQ(look("C:\\fill\\OUTSIDE.TXT"), "fill/Outside.txt");
  // The count still starts at the value taken before the creates, so the listing above must not
  // have cost a read either.
  EXPECT_EQ(win_name_index_reads(), reads + 1) << "a change made elsewhere is read";
  EXPECT_EQ(names_in("C:\\fill").count("Outside.txt"), 1u);
}

TEST_F(NameIndex, EvictedIndexesAreRebuilt) {
  make("one/");
  make("one/First.txt");
  make("two/");
  make("two/Second.txt");
  // The 0 cannot mean that no names may be kept, since the next two looks expect the directory to
  // stay in the index.
  win_name_index_set_limits(1, 0);  // one directory at a time
  const uint64_t reads = win_name_index_reads();
  EXPECT_EQ(look("C:\\one\\FIRST.TXT"), "one/First.txt");
  EXPECT_EQ(look("C:\\one\\first.TXT"), "one/First.txt");
  EXPECT_EQ(win_name_index_reads(), reads + 1) << "kept while it is the only one";
  EXPECT_EQ(look("C:\\two\\SECOND.TXT"), "two/Second.txt");
  EXPECT_EQ(look("C:\\one\\FIRST.TXT"), "one/First.txt");
  // One read for one, none for the second look, one for two, which pushes one out, and one more to
  // build it again: three in all. The directories are written as on disk, so only the last part of
  // each path needs an index.
  EXPECT_EQ(win_name_index_reads(), reads + 3) << "the first was evicted and read again";

  // A directory with more names than are kept is answered by a read each time.
  win_name_index_default_limits();
  // The directory holds four names and the limit is three, so nothing is kept and the two looks
  // cost two reads.
  win_name_index_set_limits(0, 3);
  for (const char* name : {"many/", "many/A1", "many/A2", "many/A3", "many/A4"}) make(name);
  const uint64_t before = win_name_index_reads();
  EXPECT_EQ(look("C:\\many\\a3"), "many/A3");
  EXPECT_EQ(look("C:\\many\\a4"), "many/A4");
  EXPECT_EQ(win_name_index_reads(), before + 2);
  // The limit must not shorten a listing: all four names are there although the index does not
  // keep them.
  EXPECT_EQ(names_in("C:\\many").size(), 4u);
}

// The function in change makes the attempt and reports whether it was refused; looks then lists
// what must be answered afterwards.
struct FailureCase {
  const char* what;
  std::function<bool()> change;  // true when it failed, as it must
  std::vector<std::pair<std::string, std::string>> looks;  // query, expected
};

TEST_F(NameIndex, FailedChangesLeaveTheIndexAsTheDiskIs) {
  const std::vector<FailureCase> cases = {
      {"an injected create fault",
       [] {
         // The index must not enter a name before the create has succeeded on disk, or must take
         // it out again. Otherwise FAIL.TXT would be answered with Fail.txt.
         win_fault_set(WinFaultKind::create, 1);
         return CreateFileA("C:\\d\\Fail.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0,
                            nullptr) == INVALID_HANDLE_VALUE;
       },
       {{"C:\\d\\FAIL.TXT", "d/FAIL.TXT"}, {"C:\\d\\A.TXT", "d/a.txt"}}},
      {"an injected directory create fault",
       [] {
         win_fault_set(WinFaultKind::create, 1);
         return CreateDirectoryA("C:\\d\\Sub", nullptr) == 0;
       },
       {{"C:\\d\\SUB", "d/SUB"}}},
      {"an injected rename fault",
       [] {
         // The query b.txt differs from the target B.txt in case on purpose: an index that had
         // already recorded the target would answer d/B.txt.
         win_fault_set(WinFaultKind::rename, 1);
         return MoveFileA("C:\\d\\a.txt", "C:\\d\\B.txt") == 0;
       },
       {{"C:\\d\\b.txt", "d/b.txt"}, {"C:\\d\\A.TXT", "d/a.txt"}}},
      {"an injected write fault in a copy",
       [] {
         // The copy fails after its work has begun, so neither the target nor a partial file may
         // stay behind. The comparison with the disk at the end also holds the listing to that.
         win_fault_set(WinFaultKind::write, 1);
         return CopyFileA("C:\\d\\a.txt", "C:\\d\\Copy.txt", 0) == 0;
       },
       {{"C:\\d\\COPY.TXT", "d/COPY.TXT"}, {"C:\\d\\A.TXT", "d/a.txt"}}},
      {"a create refused because the name was taken elsewhere",
       [this] {
         // The index was built before this file appeared, so only the disk can refuse the create.
         // The look after it must find the new name.
         elsewhere([&] { std::ofstream(c() + "/d/Late.txt") << "l"; });
         return CreateFileA("C:\\d\\Late.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0,
                            nullptr) == INVALID_HANDLE_VALUE;
       },
       {{"C:\\d\\LATE.TXT", "d/Late.txt"}}},
      {"a rename refused because the target was taken elsewhere",
       [this] {
         // MoveFileA does not replace an existing target. Both names must remain afterwards, the
         // source included.
         elsewhere([&] { std::ofstream(c() + "/d/Taken.txt") << "t"; });
         return MoveFileA("C:\\d\\a.txt", "C:\\d\\Taken.txt") == 0;
       },
       {{"C:\\d\\TAKEN.TXT", "d/Taken.txt"}, {"C:\\d\\A.TXT", "d/a.txt"}}},
  };
  for (const FailureCase& t : cases) {
    SCOPED_TRACE(t.what);
    // Each case starts with a directory that holds a.txt alone, whatever the case before it left.
    fs::remove_all(c() + "/d");
    make("d/");
    make("d/a.txt");
    look("C:\\d\\NONE");  // the index is built before the change
    EXPECT_TRUE(t.change());
    // Cleared before the looks, so that a fault still waiting cannot strike the checks.
    win_fault_reset();
    for (const auto& [query, expected] : t.looks) EXPECT_EQ(look(query), expected) << query;
    std::set<std::string> on_disk;
    for (const auto& entry : fs::directory_iterator(c() + "/d")) {
      on_disk.insert(entry.path().filename().string());
    }
    // Comparing whole sets catches both errors: a name the index lost and a name it keeps although
    // the disk has none.
    EXPECT_EQ(names_in("C:\\d"), on_disk) << "the listing is what the disk holds";
  }
}

// What the translation must answer for `name` in native directory `dir`,
// read straight from the disk: the name as written, else the lowest variant.
std::string expected_in(const std::string& dir, const std::string& name) {
  // symlink_status does not follow links, so a link whose target is missing still counts as a name
  // that is there.
  if (fs::exists(fs::symlink_status(dir + "/" + name))) return name;
  std::string best;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string candidate = entry.path().filename().string();
    // Strings compare byte by byte, so the result does not depend on the order in which the
    // directory lists its entries.
    if (upper(candidate) == upper(name) && (best.empty() || candidate < best)) best = candidate;
  }
  return best.empty() ? name : best;
}

// A long run of changes, by this process through the platform and behind
// its back, with every answer checked against the disk after each one.
TEST_F(NameIndex, AnswersFollowEveryMixOfChanges) {
  make("mix/");
  const std::string dir = c() + "/mix";
  // The eight names fold to just three, so the changes keep hitting variants of one another, where
  // the choice between names matters.
  const std::vector<std::string> stems = {"a", "A", "ab", "aB", "Ab", "AB", "x.txt", "X.TXT"};
  // The fixed seed gives the same changes in each run, so the step number in a failure message is
  // enough to reach the same state again.
  unsigned seed = 12345;
  auto next = [&seed](unsigned bound) {
    seed = seed * 1103515245u + 12345u;
    // The upper bits are used because the lowest bits of such a generator repeat after a few
    // steps. The result lies between 0 and bound - 1.
    return (seed >> 16) % bound;
  };
  for (int step = 0; step < 400; step++) {
    const std::string name = stems[next(static_cast<unsigned>(stems.size()))];
    const std::string other = stems[next(static_cast<unsigned>(stems.size()))];
    const std::string native = dir + "/" + name;
    const std::string windows = "C:\\mix\\" + name;
    // Results are ignored on purpose. A create of a taken name or a delete of a missing one may be
    // refused, and the answers must match the disk either way.
    switch (next(7)) {
      case 0: {  // a create of this process
        HANDLE file =
            CreateFileA(windows.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        break;
      }
      case 1:  // a delete of this process (through the translation)
        // The translation may lead to a variant: with only ab on disk, deleting AB removes ab, and
        // the index has to drop the name that was really there.
        DeleteFileA(windows.c_str());
        break;
      case 2:  // a rename of this process
        MoveFileA(windows.c_str(), ("C:\\mix\\" + other).c_str());
        break;
      case 3:  // a copy of this process
        // The random last argument decides whether an existing target is refused or overwritten,
        // so both paths are taken.
        CopyFileA(windows.c_str(), ("C:\\mix\\" + other).c_str(), next(2));
        break;
      case 4:  // a create behind its back
        // No second process is needed here: a plain stream does not go through the platform, so
        // the index learns nothing of it. An existing file is only rewritten and the names stay
        // the same.
        std::ofstream(native) << "o";
        break;
      case 5:  // a delete behind its back
        fs::remove(native);
        break;
      default:  // a rename behind its back
        // fs::rename throws when the source is missing, hence the check. An existing target is
        // replaced, so one call can remove two names and add one.
        if (fs::exists(native)) fs::rename(native, dir + "/" + other);
        break;
    }
    // Now and then two changes meet without a look between them.
    if (next(3) == 0) continue;
    // The first three may exist as written or only as variants. x.TxT is never made, so it can
    // only be answered by a variant or by itself, and nothing matches Q, which must come back
    // unchanged.
    for (const std::string& query : {std::string("A"), std::string("ab"), std::string("AB"),
                                     std::string("x.TxT"), std::string("Q")}) {
      // The expected answer is read from the disk anew for each query. The run stops at the first
      // mismatch, since the steps after it would build on a wrong index.
      ASSERT_EQ(look("C:\\mix\\" + query), "mix/" + expected_in(dir, query))
          << "step " << step << ", query " << query;
    }
  }
}

}  // namespace
