// Tests of directory listings: open directory records and their entries,
// long names, pfa_scandir's filters, versions, order and release, the
// listing cache with its freshness rule, replacement and switch-off while
// listings are in use, and the NTFS test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "files/pfa.h"
#include "platform/files.h"
#include "files/pfalist.h"
#include "files/pfaopen.h"
#include "foundation/clump.h"
#include "platform/tests/temp_root.h"

namespace {

using std::string;

// Follows directory records through their life: dir_record names one, pfa_open_dir attaches a
// listing as its stream, pfa_read_dir or pfa_next_dir_name hands out entries until none are left,
// and pfa_close detaches and rewinds. Expected names come from files made natively on a temporary
// drive. The listing cache is a switch shared by the whole process, so the fixture turns it off
// around every test, and the cache tests turn it on themselves. In those tests the order of steps
// matters, because a lookup compares the stored listing with the directory as it is at that
// moment.
class PfaList : public ::testing::Test {
 protected:
  PfaList() {
    // Tests reuse names such as C:\c on different roots, so a listing stored by an earlier test
    // must not be found here. root_ is a member and already exists when this body runs.
    pfa_set_dir_cache(0);
    pfa_refresh_current_dir(nullptr);
  }
  // A destructor body runs before the members are destroyed, so the cache is emptied while the
  // drive is still there.
  ~PfaList() override { pfa_set_dir_cache(0); }

  string native(const string& relative) const { return root_.drive_c() + "/" + relative; }
  // The stream does not make directories: mkdir has to come first, or no file appears and nothing
  // reports it here.
  void touch(const string& relative) const { std::ofstream(native(relative)) << "x"; }
  void mkdir(const string& relative) const {
    std::filesystem::create_directories(native(relative));
  }
  // A directory record named C:\<relative>\.
  static ZelFile dir_record(const string& relative) {
    ZelFile rec;
    pfa_init_zel_file(&rec);
    // The trailing backslash is what makes the record a directory. Without it the same name is
    // taken as a file, which pfa_open_dir refuses.
    EXPECT_EQ(pfa_set_full_name(&rec, ("C:\\" + relative + "\\").c_str()), PFA_E_NO_ERROR);
    EXPECT_EQ(rec.obj_type, PFA_OBJ_DIRECTORY) << relative;
    return rec;
  }
  // Every name an open directory record still has to give.
  static std::set<string> rest_of(ZelFile* dir) {
    // The names are copied into strings, so they outlast the listing they came from. A set hides
    // repeated names; tests that care about those count or use a multiset.
    std::set<string> names;
    for (const char* n = pfa_next_dir_name(dir); n != nullptr; n = pfa_next_dir_name(dir)) {
      names.insert(n);
    }
    return names;
  }
  static std::set<string> names_of(const string& relative) {
    // One full open, read and close. With the cache on this also stores the listing, and the cache
    // tests use it for that purpose.
    ZelFile dir = dir_record(relative);
    EXPECT_EQ(pfa_open_dir(&dir), PFA_E_NO_ERROR);
    std::set<string> names = rest_of(&dir);
    EXPECT_EQ(pfa_close(&dir), PFA_E_NO_ERROR);
    return names;
  }

  TempPlatformRoot root_;
};

TEST_F(PfaList, ListDirNamesSkipsDotsAndKeepsLongNames) {
  mkdir("d/sub");
  touch("d/a.txt");
  const string long_name(60, 'n');
  touch("d/" + long_name);
  DirNameList* list = pfa_list_dir_names("C:\\d");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->position, 0);
  std::set<string> names;
  int i = 0;
  // The names end with a null pointer, and there is no separate count to read.
  for (; list->names[i] != nullptr; i++) names.insert(list->names[i]);
  EXPECT_EQ(names, (std::set<string>{"a.txt", "sub", long_name}));
  EXPECT_EQ(pfa_free_dir_names(list), 0);

  // A trailing separator and a missing directory.
  list = pfa_list_dir_names("C:\\d\\");
  EXPECT_NE(list->names[0], nullptr);
  pfa_free_dir_names(list);
  // A directory that is not there gives an empty list and not null, so it cannot be told from an
  // empty directory this way, and the list still has to be freed.
  list = pfa_list_dir_names("C:\\no\\such");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->names[0], nullptr);
  pfa_free_dir_names(list);
}

TEST_F(PfaList, ReadDirSplitsEntryNames) {
  mkdir("d");
  // At 40 characters the name no longer goes into the name field: the record holds it whole at the
  // end of path, as "/d/LLL...", with name and extension empty.
  const string long_name(40, 'L');
  for (const string& n : {string("file.prt.3"), string("two words.txt"), long_name}) {
    touch("d/" + n);
  }
  // A null path marks the row whose whole entry name is expected in the path field.
  struct Want {
    const char* path;
    const char* name;
    const char* ext;
    int version;
  };
  // "file.prt.3" splits into name, extension and version 3. A blank stops the splitting, so "two
  // words.txt" stays whole in the name field with no extension.
  const std::vector<std::pair<string, Want>> wanted = {
      {"file.prt.3", {"/d/", "file", "prt", 3}},
      {"two words.txt", {"/d/", "two words.txt", "", 0}},
      {long_name, {nullptr, "", "", 0}},
  };
  ZelFile dir = dir_record("d");
  ASSERT_EQ(pfa_open_dir(&dir), PFA_E_NO_ERROR);
  ZelFile entry;
  pfa_init_zel_file(&entry);
  int seen = 0;
  int status;
  // The status is kept after the loop so that a read error, which also ends it, is not taken for
  // the normal end, PFA_E_QUIT.
  while ((status = pfa_read_dir(&dir, &entry)) == PFA_E_NO_ERROR) {
    seen++;
    EXPECT_EQ(entry.obj_type, PFA_OBJ_UNCLASSIFIED);
    EXPECT_STREQ(entry.device, "C");
    char name[ZEL_PATH_SIZE];
    ASSERT_EQ(pfa_get_name(&entry, name), PFA_E_NO_ERROR);
    // Accepts either the full entry name or the expected name field. An empty name can match only
    // the long-name row, as no other row has an empty name field.
    const auto it = std::find_if(wanted.begin(), wanted.end(), [&](const auto& w) {
      return w.first == name || w.second.name == string(name);
    });
    ASSERT_NE(it, wanted.end()) << name;
    const Want& w = it->second;
    EXPECT_STREQ(entry.path, w.path != nullptr ? w.path : ("/d/" + long_name).c_str());
    EXPECT_STREQ(entry.name, w.name);
    EXPECT_STREQ(entry.extension, w.ext);
    EXPECT_EQ(entry.version, w.version);
  }
  EXPECT_EQ(status, PFA_E_QUIT);
  EXPECT_EQ(seen, 3);
  // The end is lasting: another read answers PFA_E_QUIT again and does not start over. Only
  // closing and opening does that.
  EXPECT_EQ(pfa_read_dir(&dir, &entry), PFA_E_QUIT);

  // Closing rewinds: a new open reads from the start.
  ASSERT_EQ(pfa_close(&dir), PFA_E_NO_ERROR);
  EXPECT_EQ(dir.open, 0);
  EXPECT_EQ(dir.stream, nullptr);
  // A closed directory answers differently from one read to its end, so a caller can tell a
  // missing open from no more entries.
  EXPECT_EQ(pfa_read_dir(&dir, &entry), PFA_E_INACTIVE);
  ASSERT_EQ(pfa_open_dir(&dir), PFA_E_NO_ERROR);
  EXPECT_EQ(pfa_read_dir(&dir, &entry), PFA_E_NO_ERROR);
  EXPECT_EQ(pfa_close(&dir), PFA_E_NO_ERROR);
}

TEST_F(PfaList, OpenDirRefusals) {
  mkdir("d");
  touch("d/f.txt");
  ZelFile file;
  pfa_init_zel_file(&file);
  ASSERT_EQ(pfa_set_full_name(&file, "C:\\d\\f.txt"), PFA_E_NO_ERROR);
  EXPECT_EQ(pfa_open_dir(&file), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_open_dir(nullptr), PFA_E_NOT_VALID);
  ZelFile remote = dir_record("d");
  // The .invalid domain is reserved and never resolves, so the open has to fail whatever network
  // the test runs on.
  ASSERT_EQ(pfa_set_host(&remote, "no-such-host.invalid"), PFA_E_NO_ERROR);
  EXPECT_EQ(pfa_open_dir(&remote), PFA_E_CANT_OPEN);

  ZelFile dir = dir_record("d");
  ASSERT_EQ(pfa_open_dir(&dir), PFA_E_NO_ERROR);
  // The refused second open must leave the first one working, which the successful close below
  // confirms.
  EXPECT_EQ(pfa_open_dir(&dir), PFA_E_CANT_OPEN);
  EXPECT_EQ(pfa_read_dir(&dir, nullptr), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_read_dir(&file, &file), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_close(&dir), PFA_E_NO_ERROR);
  EXPECT_EQ(pfa_close(&dir), PFA_E_INACTIVE);
  // This reader has no status to return: null stands for a closed directory as well as for the end
  // of the names.
  EXPECT_EQ(pfa_next_dir_name(&dir), nullptr);
}

TEST_F(PfaList, RelativeDirectoryOpensUnderTheCurrentOne) {
  mkdir("top/rel");
  touch("top/rel/here.txt");
  ZelFile top = dir_record("top");
  ASSERT_EQ(pfa_change_dir(&top), PFA_E_NO_ERROR);
  ZelFile rel;
  pfa_init_zel_file(&rel);
  // The forward slash at the end makes this a directory record as well. Its path stays relative
  // until pfa_open_dir completes it from the current directory, giving "/top/rel/".
  ASSERT_EQ(pfa_parse_name(&rel, "rel/"), PFA_E_NO_ERROR);
  ASSERT_EQ(rel.obj_type, PFA_OBJ_DIRECTORY);
  ASSERT_EQ(pfa_open_dir(&rel), PFA_E_NO_ERROR);
  EXPECT_STREQ(rel.path, "/top/rel/");
  EXPECT_EQ(rest_of(&rel), (std::set<string>{"here.txt"}));
  EXPECT_EQ(pfa_close(&rel), PFA_E_NO_ERROR);
}

// Objects in use of the "pfa_scandir" clump type.
int scandir_objects_in_use() {
  for (int type = 0; type < CLUMP_MAX_TYPES; type++) {
    const ClumpType* entry = clump_type_entry(type);
    // The type is found by its name, since its number depends on the order in which types were
    // registered. Empty table entries are skipped before their name is read.
    if (entry == nullptr || strcmp(entry->name, "pfa_scandir") != 0) continue;
    int in_use = 0;
    for (const Clump* c = entry->first_clump; c != nullptr; c = c->next) {
      // Objects are spread over a chain of clumps, so the total is the sum over the chain.
      in_use += c->objects_in_use;
    }
    return in_use;
  }
  // No such type yet means that nothing was allocated from it.
  return 0;
}

class PfaScandir : public PfaList {
 protected:
  PfaScandir() {
    mkdir("s/zdir");
    mkdir("s/adir");
    // Six files beside two directories: one name in three versions, one with the unknown type
    // "zzz", and one in upper case that must come out in lower case.
    for (const char* n : {"b.prt", "b.prt.2", "b.prt.5", "a.asm", "notes.zzz", "X.PRT.1"}) {
      touch(string("s/") + n);
    }
  }
  // Names (name, type and version) of a scandir result, in its order.
  std::vector<string> scan(int flags, const ScandirFilter* filter) {
    ZelFile dir = dir_record("s");
    // Starts at -1 so that the count has to be written by the call; an untouched count would give
    // an empty list of names.
    int count = -1;
    ZelFile** list = nullptr;
    EXPECT_EQ(pfa_scandir(&dir, flags, filter, &count, &list), PFA_E_NO_ERROR);
    // pfa_scandir opens and closes the directory by itself, so the record must come in closed and
    // goes out closed.
    EXPECT_EQ(dir.open, 0);
    std::vector<string> names;
    for (int i = 0; i < count; i++) {
      char part[ZEL_PATH_SIZE];
      // The texts are copied out at once, because the records belong to pfa_scandir and are
      // released by its next call.
      pfa_get_os_name_parts(list[i], PFA_PARTS_FILE, part);
      names.push_back(part);
    }
    return names;
  }
};

TEST_F(PfaScandir, SortsFilesBeforeDirectories) {
  // All files come before all directories, each group in name order, so "adir" follows "x.prt.1".
  // A name without a version sorts ahead of its numbered versions.
  EXPECT_EQ(scan(PFA_SCAN_FILES | PFA_SCAN_DIRS | PFA_SCAN_SORT, nullptr),
            (std::vector<string>{"a.asm", "b.prt", "b.prt.2", "b.prt.5", "notes.zzz", "x.prt.1",
                                 "adir", "zdir"}));
  EXPECT_EQ(scan(PFA_SCAN_DIRS | PFA_SCAN_SORT, nullptr), (std::vector<string>{"adir", "zdir"}));
  // Files and directories are each asked for by a flag; with neither, the call succeeds with
  // nothing.
  EXPECT_TRUE(scan(0, nullptr).empty());
}

TEST_F(PfaScandir, FiltersByPatternAndVersion) {
  struct Case {
    std::vector<string> patterns;
    // Holds one entry for each pattern, in the same order; 1 limits that pattern to names of a
    // known type.
    std::vector<int32_t> typed_only;
    int32_t mode;
    int32_t version;
    std::vector<string> want;
  };
  // Mode 3 lets every version through. Mode 0 wants exactly the given version, where 0 means a
  // name without one: "b.*" gives b.prt.2 for version 2 and b.prt for version 0. Mode 2 with
  // version 0 lets no file through.
  const Case cases[] = {
      {{"b.*"}, {0}, 3, 0, {"b.prt", "b.prt.2", "b.prt.5"}},
      {{"b.*"}, {0}, 0, 2, {"b.prt.2"}},
      {{"b.*"}, {0}, 0, 0, {"b.prt"}},
      // Mode 1 keeps one record per name, holding the highest version.
      {{}, {}, 1, 0, {"a.asm", "b.prt.5", "notes.zzz", "x.prt.1"}},
      // A typed-only pattern passes names without a known type over.
      {{"*"}, {1}, 1, 0, {"a.asm", "b.prt.5", "x.prt.1"}},
      {{"z*", "n*"}, {0, 0}, 3, 0, {"notes.zzz"}},
      // The pattern in upper case matches an upper-case name.
      {{"x.*"}, {0}, 3, 0, {"x.prt.1"}},
      {{"*"}, {0}, 2, 0, {}},
  };
  for (const Case& c : cases) {
    // The filter takes rows of fixed width, so the strings are copied into a zeroed array and the
    // unused rows stay empty.
    char patterns[4][PFA_SCAN_PATTERN_SIZE] = {};
    int32_t typed_only[4] = {};
    for (size_t i = 0; i < c.patterns.size(); i++) {
      snprintf(patterns[i], PFA_SCAN_PATTERN_SIZE, "%s", c.patterns[i].c_str());
      typed_only[i] = c.typed_only[i];
    }
    // The filter only points at the arrays above; they live until the end of this turn, which
    // covers the scan.
    ScandirFilter filter{patterns, typed_only, static_cast<int32_t>(c.patterns.size()), c.mode,
                         c.version};
    EXPECT_EQ(scan(PFA_SCAN_FILES | PFA_SCAN_DIRS | PFA_SCAN_SORT, &filter),
              [&] {
                std::vector<string> want = c.want;
                want.push_back("adir");  // directories pass every filter
                want.push_back("zdir");
                return want;
              }())
        << c.patterns.size() << " patterns, mode " << c.mode;
  }
}

TEST_F(PfaScandir, PrintsAndReleasesThePreviousRecords) {
  testing::internal::CaptureStdout();
  const std::vector<string> first = scan(PFA_SCAN_FILES | PFA_SCAN_PRINT, nullptr);
  const string printed = testing::internal::GetCapturedStdout();
  // A search limited to position 0 is a test for the beginning, so nothing may be printed ahead of
  // the heading. The count of 6 leaves out the two directories, as only files were asked for.
  EXPECT_EQ(printed.rfind("\nA list of 6 entries from pfa_scandir():\n"
                          "----------------------------------------\n",
                          0),
            0u)
      << printed;
  EXPECT_NE(printed.find("End of this file.\n\n"), string::npos);
  // The records outlive the call, since its caller reads them through the list. The next scan
  // releases these six before making its own two, so pointers from an earlier list must not be
  // used after it.
  EXPECT_EQ(scandir_objects_in_use(), 6);
  scan(PFA_SCAN_DIRS, nullptr);
  EXPECT_EQ(scandir_objects_in_use(), 2);
}

TEST_F(PfaScandir, RefusesMissingOutputsAndAnOpenDirectory) {
  ZelFile dir = dir_record("s");
  int count = 7;
  ZelFile** list = nullptr;
  EXPECT_EQ(pfa_scandir(&dir, PFA_SCAN_FILES, nullptr, nullptr, &list), PFA_E_INVALID_INPUT);
  EXPECT_EQ(pfa_scandir(&dir, PFA_SCAN_FILES, nullptr, &count, nullptr), PFA_E_INVALID_INPUT);
  ASSERT_EQ(pfa_open_dir(&dir), PFA_E_NO_ERROR);
  EXPECT_EQ(pfa_scandir(&dir, PFA_SCAN_FILES, nullptr, &count, &list), PFA_E_CANT_OPEN);
  // The count was 7 before the call, so the 0 shows that both outputs are reset even when the
  // directory cannot be opened.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);
  // The refused scan leaves the record open, so the test has to end its own open.
  pfa_close(&dir);
}

TEST_F(PfaList, CacheReusesAFreshListingAndDropsAStaleOne) {
  mkdir("c");
  touch("c/one");
  // The switch returns its previous setting: 0 on the first call and 1 on the second.
  EXPECT_EQ(pfa_set_dir_cache(1), 0);
  EXPECT_EQ(pfa_set_dir_cache(1), 1);
  ZelFile dir = dir_record("c");
  ASSERT_EQ(pfa_open_dir(&dir), PFA_E_NO_ERROR);
  // The address is kept only to recognise the listing later; closing leaves it alive in the cache.
  void* first = dir.stream;
  pfa_close(&dir);
  DirNameList* cached = nullptr;
  int slot = 5;
  // The cache is asked by the directory's name without the trailing separator that the record's
  // name has.
  EXPECT_EQ(pfa_dir_cache_lookup("C:\\c", &cached, &slot), 1);
  EXPECT_EQ(cached, first);
  ASSERT_EQ(pfa_open_dir(&dir), PFA_E_NO_ERROR);
  // The same address shows that the open took the stored listing and did not read the directory
  // again. The full set of names then shows that it starts from the beginning.
  EXPECT_EQ(dir.stream, first);
  EXPECT_EQ(rest_of(&dir), (std::set<string>{"one"}));
  pfa_close(&dir);

  // A new entry changes the directory: the stored listing is not used again.
  touch("c/two");
  EXPECT_EQ(pfa_dir_cache_lookup("C:\\c", &cached, &slot), 0);
  // No slot is proposed on this miss, as the cache still has room; only a full cache names an
  // entry to replace.
  EXPECT_EQ(slot, -1);
  EXPECT_EQ(names_of("c"), (std::set<string>{"one", "two"}));
  EXPECT_EQ(pfa_dir_cache_lookup("C:\\c", &cached, &slot), 1);

  // Switching off empties the cache; the next open lists the directory again.
  EXPECT_EQ(pfa_set_dir_cache(0), 1);
  EXPECT_EQ(pfa_dir_cache_lookup("C:\\c", &cached, &slot), 0);
  pfa_set_dir_cache(1);
  // Still a miss after switching on again, so switching off had removed the listing and not merely
  // hidden it.
  EXPECT_EQ(pfa_dir_cache_lookup("C:\\c", &cached, &slot), 0);
  touch("c/three");
  EXPECT_EQ(names_of("c"), (std::set<string>{"one", "two", "three"}));
}

// The cache and the platform's name index are kept fresh by one piece of
// code: this process's own changes through the platform and changes made
// behind its back (a new entry, a removed one, the directory replaced) each
// end the stored listing at the next look.
TEST_F(PfaList, CacheFollowsTheNameIndexForOwnAndOutsideChanges) {
  mkdir("v");
  touch("v/one");
  pfa_set_dir_cache(1);
  EXPECT_EQ(names_of("v"), (std::set<string>{"one"}));
  struct Case {
    const char* what;
    std::function<void()> change;
    std::set<string> names;
  } const cases[] = {
      {"created through the platform",
       [&] {
         // CREATE_NEW fails if the file exists, so success means that this call itself added the
         // entry through the platform.
         HANDLE h = CreateFileA("C:\\v\\two", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
         ASSERT_NE(h, INVALID_HANDLE_VALUE);
         CloseHandle(h);
       },
       {"one", "two"}},
      {"deleted through the platform", [&] { ASSERT_NE(DeleteFileA("C:\\v\\one"), 0); }, {"two"}},
      {"made behind our back", [&] { touch("v/three"); }, {"two", "three"}},
      {"removed behind our back", [&] { std::filesystem::remove(native("v/two")); }, {"three"}},
      {"directory replaced",
       [&] {
         // The old directory is moved away and a new one takes its name, so a listing found by
         // name alone would describe the wrong directory.
         std::filesystem::rename(native("v"), native("v.old"));
         mkdir("v");
         touch("v/four");
       },
       {"four"}},
  };
  // The rows build on each other and cannot be reordered: each starts from the files the last one
  // left, and names_of at the end of a turn stores the listing that the first lookup of the next
  // turn expects to find fresh.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DirNameList* cached = nullptr;
    int slot = -1;
    EXPECT_EQ(pfa_dir_cache_lookup("C:\\v", &cached, &slot), 1);  // fresh before the change
    c.change();
    // This lookup comes before any new listing is made, so it shows the stored one being rejected;
    // the names after it show that the replacement is right.
    EXPECT_EQ(pfa_dir_cache_lookup("C:\\v", &cached, &slot), 0);
    EXPECT_EQ(names_of("v"), c.names);
  }
}

TEST_F(PfaList, CacheOffWhileAListingIsOpen) {
  mkdir("c");
  touch("c/one");
  touch("c/two");
  pfa_set_dir_cache(1);
  ZelFile dir = dir_record("c");
  ASSERT_EQ(pfa_open_dir(&dir), PFA_E_NO_ERROR);
  // Takes one of the two names first, so that the single name left afterwards proves that both the
  // listing and the read position survive the switch.
  ASSERT_NE(pfa_next_dir_name(&dir), nullptr);
  pfa_set_dir_cache(0);
  // The open record keeps its listing until it is closed.
  EXPECT_EQ(rest_of(&dir).size(), 1u);
  EXPECT_EQ(pfa_close(&dir), PFA_E_NO_ERROR);
}

TEST_F(PfaList, TwoOpenRecordsOfOneDirectoryReadIndependently) {
  mkdir("c");
  for (const char* n : {"a", "b", "c"}) touch(string("c/") + n);
  pfa_set_dir_cache(1);
  ZelFile outer = dir_record("c");
  ASSERT_EQ(pfa_open_dir(&outer), PFA_E_NO_ERROR);
  // A multiset keeps repeats, so a position set back by the inner walk would show as a name seen
  // twice.
  std::multiset<string> outer_names;
  // Bounded, so that a shared read position shows as a failure, not a hang.
  for (const char* n = pfa_next_dir_name(&outer); n != nullptr && outer_names.size() < 10;
       n = pfa_next_dir_name(&outer)) {
    outer_names.insert(n);
    // A walk of the same directory inside the outer one, as version searches do.
    EXPECT_EQ(names_of("c").size(), 3u);
  }
  EXPECT_EQ(outer_names, (std::multiset<string>{"a", "b", "c"}));
  EXPECT_EQ(pfa_close(&outer), PFA_E_NO_ERROR);
}

TEST_F(PfaList, FullCacheReplacesTheLeastRecentlyUsedListing) {
  // Makes one directory more than the cache holds, so that the last one forces a replacement.
  for (int i = 0; i <= PFA_DIR_CACHE_SIZE; i++) {
    mkdir("m/d" + std::to_string(i));
    touch("m/d" + std::to_string(i) + "/f");
  }
  pfa_set_dir_cache(1);
  // d0 is stored first and stays open while the cache fills up.
  ZelFile held = dir_record("m\\d0");
  ASSERT_EQ(pfa_open_dir(&held), PFA_E_NO_ERROR);
  // Together with d0 these fill the cache exactly, with d0 the longest unused.
  for (int i = 1; i < PFA_DIR_CACHE_SIZE; i++) names_of("m\\d" + std::to_string(i));
  DirNameList* list = nullptr;
  int slot = -1;
  // A directory that was never stored is asked for, just to learn which entry would be given up.
  EXPECT_EQ(pfa_dir_cache_lookup("C:\\m\\d999", &list, &slot), 0);
  EXPECT_EQ(slot, 0);  // full: the oldest entry, d0's
  EXPECT_EQ(pfa_dir_cache_lookup("C:\\m\\d1", &list, &slot), 1);

  // Listing the one directory left over pushes d0 out; d1 must still be found, so just one entry
  // was replaced.
  names_of("m\\d" + std::to_string(PFA_DIR_CACHE_SIZE));
  EXPECT_EQ(pfa_dir_cache_lookup("C:\\m\\d0", &list, &slot), 0);
  EXPECT_EQ(pfa_dir_cache_lookup("C:\\m\\d1", &list, &slot), 1);
  // The replaced listing still serves the record that reads it.
  EXPECT_EQ(rest_of(&held), (std::set<string>{"f"}));
  EXPECT_EQ(pfa_close(&held), PFA_E_NO_ERROR);
}

TEST_F(PfaList, NtfsTest) {
  // The drive letter is accepted in either case.
  EXPECT_EQ(pfa_drive_is_ntfs('c'), 1);
  EXPECT_EQ(pfa_drive_is_ntfs('C'), 1);
  EXPECT_EQ(pfa_drive_is_ntfs('Q'), 0);  // no such volume
}

}  // namespace
