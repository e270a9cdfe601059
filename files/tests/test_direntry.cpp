// Tests of the directory entry store and lists: packing and chunks, long
// names, the full store, directory reads with filters and sorting, list
// insertion; Unix-style modes; and the release marker search.
#include "files/direntry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/pfa.h"
#include "files/tests/wide_support.h"
#include "foundation/xarray.h"
#include "platform/files.h"
#include "platform/tests/temp_root.h"

namespace {

namespace fs = std::filesystem;
using std::string;
using std::vector;

// The extra element holds the terminator of a name of full length.
string name_of(const ZelDirent* entry) {
  ZelWchar wide[ZEL_DIRENT_NAME_MAX + 1];
  return N(zel_dirent_name_ws(wide, entry));
}

// The n-th name of `width` characters.
string numbered(int n, size_t width) {
  // Padding with x keeps the names distinct, since x cannot be read as a further digit:
  // numbered(7, 5) is "n7xxx". The width must leave room for the number, or the resize cuts digits
  // off.
  string name = "n" + std::to_string(n);
  name.resize(width, 'x');
  return name;
}

// The distance is in bytes, because records vary in size and element arithmetic on ZelDirent would
// not fit them.
int32_t distance(const ZelDirent* a, const ZelDirent* b) {
  return static_cast<int32_t>(reinterpret_cast<const char*>(b) - reinterpret_cast<const char*>(a));
}

// The store is process-wide: every test starts from a reset one.
class DirentStore : public ::testing::Test {
 protected:
  void SetUp() override { zel_free_dirents(); }
  void TearDown() override { zel_free_dirents(); }
};

// A record takes its name length plus a fixed overhead, so the next one starts right behind it: 7
// bytes for "abc" and 24 for the 20 b's. An empty name still gets a record, while a null name gets
// none.
TEST_F(DirentStore, RecordsArePackedByNameLength) {
  ZelDirent* first = zel_make_dirent("abc");
  ZelDirent* second = zel_make_dirent(string(20, 'b').c_str());
  ZelDirent* third = zel_make_dirent("");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->length, 3);
  EXPECT_STREQ(first->name, "abc");
  EXPECT_EQ(distance(first, second), 3 + ZEL_DIRENT_OVERHEAD);
  EXPECT_EQ(distance(second, third), 20 + ZEL_DIRENT_OVERHEAD);
  EXPECT_EQ(third->length, 0);
  EXPECT_EQ(name_of(second), string(20, 'b'));
  ZelDirent* wide = zel_make_dirent_ws(u"wide.txt");
  EXPECT_EQ(name_of(wide), "wide.txt");
  EXPECT_EQ(zel_make_dirent(nullptr), nullptr);
  EXPECT_EQ(allocate_zel_dirent(nullptr), nullptr);
}

TEST_F(DirentStore, LongNamesAreKeptWhole) {
  for (size_t width : {40u, 73u, 74u, 100u, 255u}) {
    const string name(width, 'L');
    ZelDirent* entry = zel_make_dirent(name.c_str());
    ASSERT_NE(entry, nullptr) << width;
    EXPECT_EQ(entry->length, static_cast<int16_t>(width));
    EXPECT_EQ(name_of(entry), name);
  }
  // Beyond the platform's name limit a name is cut to it.
  const ZelDirent* cut = zel_make_dirent(string(300, 'c').c_str());
  // A cut name is still a success: 300 characters come back as the first ZEL_DIRENT_NAME_MAX,
  // through the narrow and the wide call alike.
  EXPECT_EQ(name_of(cut), string(ZEL_DIRENT_NAME_MAX, 'c'));
  const std::u16string wide(300, u'w');
  EXPECT_EQ(name_of(zel_make_dirent_ws(wide.c_str())), string(ZEL_DIRENT_NAME_MAX, 'w'));
}

TEST_F(DirentStore, ChunksGrowAndResetToTheFirst) {
  // 24-byte records: chunk 0 leaves room for 206 before fewer than the
  // minimum room is left.
  const int32_t record = 20 + ZEL_DIRENT_OVERHEAD;
  // The quotient counts the records after which at least the minimum room is left, and the 1 is
  // the record that may then still go in. That gives 205 + 1 = 206 records, or 4944 of the 5000
  // bytes.
  const int in_chunk0 = (ZEL_DIRENT_CHUNK_UNIT - ZEL_DIRENT_MIN_ROOM) / record + 1;
  ZelDirent* start = nullptr;
  for (int i = 0; i < in_chunk0; i++) {
    ZelDirent* entry = zel_make_dirent(numbered(i, 20).c_str());
    if (i == 0) start = entry;
    // Equal steps from the first record show that chunk 0 is filled without gaps.
    EXPECT_EQ(distance(start, entry), i * record);
  }
  EXPECT_EQ(zel_dirent_chunks_in_use(), 1);
  zel_make_dirent(numbered(in_chunk0, 20).c_str());
  EXPECT_EQ(zel_dirent_chunks_in_use(), 2);
  for (int i = in_chunk0 + 1; i < 2000; i++) zel_make_dirent(numbered(i, 20).c_str());
  // 2000 records of 24 bytes take 48000 bytes, which would need ten chunks of 5000. Four are
  // enough because later chunks are larger.
  EXPECT_EQ(zel_dirent_chunks_in_use(), 4);
  zel_free_dirents();
  EXPECT_EQ(zel_dirent_chunks_in_use(), 1);
  // The same address comes back, so a reset reuses the memory of chunk 0. Entries made before a
  // reset must not be used after it.
  EXPECT_EQ(zel_make_dirent("again"), start);
}

TEST_F(DirentStore, ALongRecordNeverRunsPastItsChunk) {
  // 259-byte records: 19 fit into the 5000 bytes of chunk 0, the 20th
  // opens chunk 1 although more than the minimum room is left.
  const string name(ZEL_DIRENT_NAME_MAX, 'z');
  const int32_t record = ZEL_DIRENT_NAME_MAX + ZEL_DIRENT_OVERHEAD;
  const int fit = ZEL_DIRENT_CHUNK_UNIT / record;
  // Guards the point of the test. 19 records use 4921 bytes and leave 79, which is above the
  // minimum room but too little for 259. If the constants changed so that less was left, the
  // ordinary minimum rule would open the chunk and the length check would go untested.
  ASSERT_GT(ZEL_DIRENT_CHUNK_UNIT - fit * record, ZEL_DIRENT_MIN_ROOM);
  for (int i = 0; i < fit; i++) {
    const ZelDirent* entry = zel_make_dirent(name.c_str());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(zel_dirent_chunks_in_use(), 1);
  }
  const ZelDirent* next = zel_make_dirent(name.c_str());
  EXPECT_EQ(zel_dirent_chunks_in_use(), 2);
  EXPECT_EQ(name_of(next), name);
}

// The allocation that no longer fits answers null, prints one message and resets the store by
// itself. The caller thereby loses the entries made so far, as the reuse of the first address
// shows.
TEST_F(DirentStore, AFullStoreIsReportedAndReset) {
  const ZelDirent* start = zel_make_dirent("first");
  const string name(ZEL_DIRENT_NAME_MAX, 'f');
  testing::internal::CaptureStdout();
  int made = 0;
  const ZelDirent* entry = nullptr;
  do {
    entry = zel_make_dirent(name.c_str());
    // The failing call is counted too. The limit of 100000 ends the loop should the store never
    // report that it is full.
    made++;
  } while (entry != nullptr && made < 100000);
  // An exact comparison, so the message must appear once and nothing else may be printed.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "allocate_zel_dirent:Directory too large !\n");
  EXPECT_EQ(entry, nullptr);
  EXPECT_GT(made, ZEL_DIRENT_CHUNKS);
  EXPECT_EQ(zel_dirent_chunks_in_use(), 1);
  EXPECT_EQ(zel_make_dirent("after"), start);
}

// For zel_dir_list_add, 1 appends and 0 puts the entry in front. The list grows as b, ab, abd,
// then abcd after the insert at 2. Position 99 is taken as the end and -5 as the front, which
// gives dabcda.
TEST_F(DirentStore, ListInsertAndAdd) {
  ZelDirent** list = nullptr;
  ZelDirent* a = zel_make_dirent("a");
  ZelDirent* b = zel_make_dirent("b");
  ZelDirent* c = zel_make_dirent("c");
  ZelDirent* d = zel_make_dirent("d");
  zel_dir_list_add(&list, 1, b);
  zel_dir_list_add(&list, 0, a);
  zel_dir_list_add(&list, 1, d);
  zel_dir_list_insert(&list, 2, c);
  EXPECT_EQ(zel_dir_list_insert(&list, 99, a), list);
  zel_dir_list_insert(&list, -5, d);
  ASSERT_EQ(XAR_COUNT(&list), 6);
  string order;
  for (int i = 0; i < 6; i++) order += list[i]->name;
  EXPECT_EQ(order, "dabcda");
  // This releases the array of pointers. The records belong to the store, which is why a and d can
  // stand in the list twice.
  XAR_FREE(&list);
  EXPECT_EQ(zel_dir_list_add(nullptr, 1, a), nullptr);
}

class DirentDisk : public DirentStore {
 protected:
  // The base set-up has to be called by hand, as this override replaces it. The temporary root is
  // a member and so already exists when the current directory is refreshed.
  void SetUp() override {
    DirentStore::SetUp();
    pfa_refresh_current_dir(nullptr);
  }
  // The name is relative to the root of drive C and may contain directories, which are created
  // first. The stream is a temporary, so the file is closed when the statement ends.
  void make(const string& name) {
    const fs::path path = fs::path(root_.drive_c()) / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << name;
  }
  TempPlatformRoot root_;
};

// The sort passes the entries themselves, not pointers to list elements as qsort on an array of
// pointers would.
int by_name(const void* a, const void* b) {
  return strcmp(static_cast<const ZelDirent*>(a)->name, static_cast<const ZelDirent*>(b)->name);
}

// The names are copied out, so the result stays usable after a later read has reset the store.
vector<string> listed(ZelDirent** list, int count) {
  vector<string> names;
  for (int i = 0; i < count; i++) names.push_back(list[i]->name);
  return names;
}

TEST_F(DirentDisk, ReadsEveryEntryWithLongNames) {
  const string long_file(100, 'f');
  const string long_dir(40, 'd');
  make("list/b.prt.3");
  make("list/a.txt");
  make("list/" + long_file);
  fs::create_directories(fs::path(root_.drive_c()) / "list" / long_dir);
  ZelDirent** list = nullptr;
  const int count = zel_read_dir_ws(u"C:\\list", &list, nullptr, by_name, nullptr, nullptr);
  // Two short files, the long file and the long directory make four, so the "." and ".." entries
  // are not reported.
  ASSERT_EQ(count, 4);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(XAR_COUNT(&list), 4);
  EXPECT_EQ(listed(list, count), (vector<string>{"a.txt", "b.prt.3", long_dir, long_file}));
  EXPECT_EQ(list[2]->length, 40);
  EXPECT_EQ(list[3]->length, 100);
  // With a trailing backslash the directory is the same.
  EXPECT_EQ(zel_read_dir_ws(u"C:\\list\\", &list, nullptr, nullptr, nullptr, nullptr), 4);
}

// Passed as the first user value of keep_prt, which notes here what the filter was given.
struct FilterCall {
  string dir;
  vector<string> names;
  void* b;
};

int keep_prt(const ZelWchar* dir, const ZelWchar* name, void* a, void* b) {
  auto* call = static_cast<FilterCall*>(a);
  call->dir = N(dir);
  call->names.push_back(N(name));
  call->b = b;
  // A non-zero answer keeps the entry. The match may be anywhere in the name, so "z.prt.2" passes
  // as well.
  return strstr(N(name).c_str(), ".prt") != nullptr ? 1 : 0;
}

int refuse(const ZelWchar*, const ZelWchar*, void*, void*) { return 0; }

TEST_F(DirentDisk, FilterSeesTheDirectoryNameAndValues) {
  make("f/x.prt");
  make("f/y.txt");
  make("f/z.prt.2");
  FilterCall call;
  int value = 0;
  ZelDirent** list = nullptr;
  const int count = zel_read_dir_ws(u"C:\\f", &list, keep_prt, by_name, &call, &value);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(listed(list, count), (vector<string>{"x.prt", "z.prt.2"}));
  EXPECT_EQ(call.dir, "C:\\f");
  // The filter saw three names although two were kept, so rejected entries go through it too.
  EXPECT_EQ(call.names.size(), 3u);
  EXPECT_EQ(call.b, &value);

  // Nothing passes: no entries and the store left reset.
  EXPECT_EQ(zel_read_dir_ws(u"C:\\f", &list, refuse, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(XAR_COUNT(&list), 0);
  EXPECT_EQ(zel_dirent_chunks_in_use(), 1);
  zel_free_dirents();
  // The address of the first record serves as a probe. After a read that keeps nothing, the next
  // record must land there again, which shows that refused entries leave no space taken.
  const ZelDirent* start = zel_make_dirent("probe");
  EXPECT_EQ(zel_read_dir_ws(u"C:\\f", &list, refuse, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(zel_make_dirent("probe"), start);
}

TEST_F(DirentDisk, DirectoriesThatCannotBeRead) {
  // The list starts as a non-null pointer so that the null check below proves the failed read
  // cleared it. It points to a plain local array, which the read may forget but must not free or
  // resize.
  ZelDirent* earlier[1] = {};
  ZelDirent** list = earlier;
  EXPECT_EQ(zel_read_dir_ws(u"C:\\missing", &list, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(zel_read_dir_ws(u"C:\\", nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(zel_read_dir_ws(nullptr, &list, nullptr, nullptr, nullptr, nullptr), -1);
}

TEST_F(DirentDisk, ALargeDirectoryAndASecondRead) {
  for (int i = 0; i < 2000; i++) make("big/" + numbered(i, 20));
  make("small/one");
  ZelDirent** list = nullptr;
  EXPECT_EQ(zel_read_dir_ws(u"C:\\big", &list, nullptr, nullptr, nullptr, nullptr), 2000);
  // The same 2000 names of 20 characters as in the store test, so the same four chunks.
  EXPECT_EQ(zel_dirent_chunks_in_use(), 4);
  for (int i = 0; i < 2000; i++) ASSERT_EQ(list[i]->length, 20);
  EXPECT_EQ(zel_read_dir_ws(u"C:\\small", &list, nullptr, nullptr, nullptr, nullptr), 1);
  // A read starts from a reset store. Entries from the read of C:\big are therefore no longer
  // valid at this point, even if a caller kept their pointers.
  EXPECT_EQ(zel_dirent_chunks_in_use(), 1);
  EXPECT_EQ(listed(list, 1), vector<string>{"one"});
}

TEST_F(DirentDisk, EntriesAddedToTheReadListSurviveTheNextRead) {
  make("d/a");
  ZelDirent** list = nullptr;
  ASSERT_EQ(zel_read_dir_ws(u"C:\\d", &list, nullptr, nullptr, nullptr, nullptr), 1);
  // Growing the list moves it; the next read must still find it.
  for (int i = 0; i < 50; i++) zel_dir_list_add(&list, 1, zel_make_dirent(numbered(i, 5).c_str()));
  EXPECT_EQ(XAR_COUNT(&list), 51);
  ASSERT_EQ(zel_read_dir_ws(u"C:\\d", &list, nullptr, nullptr, nullptr, nullptr), 1);
  // The 50 added entries are gone with the reset store, and the list counts just what this read
  // found.
  EXPECT_EQ(XAR_COUNT(&list), 1);
  EXPECT_EQ(listed(list, 1), vector<string>{"a"});
}

// --- Modes ---

class DirentModes : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(fs::path(root_.drive_c()) / "m.txt") << "m"; }
  // This asks the host file system directly, so the mode functions are not checked by themselves.
  // A file that cannot be examined counts as not writable.
  bool writable() {
    struct stat info;
    return stat((root_.drive_c() + "/m.txt").c_str(), &info) == 0 && (info.st_mode & S_IWUSR) != 0;
  }
  TempPlatformRoot root_;
};

TEST_F(DirentModes, ChmodMapsOntoReadOnly) {
  struct Case {
    int mode;
    bool writable;
  };
  // Write or execute bits make the file normal.
  const Case cases[] = {{0444, false}, {0555, true}, {0644, true}, {0, false},
                        {0100, true},  {0400, false}, {0002, true}, {0777, true}};
  for (const Case& c : cases) {
    // The name has no drive, yet it must reach the file that writable() examines in the root of
    // drive C.
    EXPECT_EQ(zel_chmod("m.txt", c.mode), 0) << std::oct << c.mode;
    EXPECT_EQ(writable(), c.writable) << std::oct << c.mode;
  }
  EXPECT_EQ(zel_chmod("none.txt", 0644), -1);
  EXPECT_EQ(zel_chmod(nullptr, 0644), -1);
  EXPECT_EQ(zel_chown("m.txt", 1, 2), 1);
  EXPECT_EQ(zel_get_count_setting(), 64);
}

TEST_F(DirentModes, ChmodBitsAnswersTheOldMode) {
  struct stat info;
  ASSERT_EQ(stat((root_.drive_c() + "/m.txt").c_str(), &info), 0);
  // The last argument chooses the direction: 0 clears the given bits and 1 sets them. The answer
  // is the mode before the change, so the second call below reports what this one did.
  const int old_mode = zel_chmod_bits("m.txt", 0200, 0);
  EXPECT_EQ(old_mode, static_cast<int>(info.st_mode));
  EXPECT_FALSE(writable());
  const int read_only_mode = zel_chmod_bits("m.txt", 0200, 1);
  EXPECT_EQ(read_only_mode & 0200, 0);
  EXPECT_TRUE(writable());
  // Failure is 0 here, unlike the -1 of zel_chmod, because the result is otherwise a mode.
  EXPECT_EQ(zel_chmod_bits("none.txt", 0200, 1), 0);
}

// --- The release marker ---

class DirentRelease : public ::testing::Test {
 protected:
  double release_of(const string& bytes) {
    // Opening the file truncates it, so nothing remains of the previous case. The temporary stream
    // closes at the end of the statement, and the bytes are on disk before the search opens the
    // file.
    std::ofstream(root_.drive_c() + "/prog.exe", std::ios::binary) << bytes;
    return zel_find_release_in_file("C:\\prog.exe");
  }
  TempPlatformRoot root_;
};

TEST_F(DirentRelease, FindsTheNumberBehindTheMarker) {
  const string filler(5000, 'K');
  struct Case {
    string bytes;
    double release;
  };
  // A readable file without the marker gives 17.0. In the third case a K that breaks a partial
  // match must also start a new one. With blocks of 4096 bytes, 4090 filler bytes leave 6 of the 9
  // marker characters in the first block, and 4087 put the whole marker there with the number in
  // the next.
  const Case cases[] = {
      {"KVX/*RLSE18.0", 18.0},
      {"head KVX/*RLSE19.5 tail", 19.5},
      {"KVX/*RLS KVX/*RLSKVX/*RLSE20.1xyz", 20.1},
      {"XKVX/*RLSE21.0", 21.0},
      {"kvx/*rlse22.0", 17.0},
      {"no marker here", 17.0},
      {"", 17.0},
      {string(4090, '.') + "KVX/*RLSE23.0", 23.0},  // marker across blocks
      {string(4087, '.') + "KVX/*RLSE24.25", 24.25},  // number across blocks
      {filler + "KVX/*RLSE25.0" + filler, 25.0},
      {string(4096 - 9, '.') + "KVX/*RLSE", 0.0},  // nothing behind it
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(release_of(c.bytes), c.release) << c.bytes.substr(0, 40);
  }
  // A file that cannot be opened gives 0.0, not the 17.0 of a file without a marker. A marker with
  // no number behind it gives 0.0 as well.
  EXPECT_DOUBLE_EQ(zel_find_release_in_file("C:\\missing.exe"), 0.0);
  EXPECT_DOUBLE_EQ(zel_find_release_in_file(nullptr), 0.0);
}

}  // namespace
