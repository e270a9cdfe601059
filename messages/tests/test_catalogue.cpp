// Tests of library catalogues, listings by object type with the newest
// versions, and directory paths with wildcard components.
#include "messages/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "files/pfa.h"
#include "files/pfaopen.h"
#include "files/tests/pfa_support.h"
#include "files/tests/wide_support.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "messages/search.h"

namespace {

namespace fs = std::filesystem;

struct Entry {
  int type;
  std::string name;
  std::string subdir;
};

std::string header_line(const std::string& name, const std::string& count) {
  char line[CATALOGUE_HEADER_SIZE + 1];
  snprintf(line, sizeof line, "%-32s%-32s\n", name.c_str(), count.c_str());
  return line;
}

std::string record_line(const Entry& e) {
  char line[CATALOGUE_RECORD_SIZE + 1];
  snprintf(line, sizeof line, "%-4d%-32s%-220s\n", e.type, e.name.c_str(), e.subdir.c_str());
  return line;
}

std::string catalogue_text(const std::string& name, const std::vector<Entry>& entries) {
  std::string text = header_line(name, std::to_string(entries.size()));
  for (const Entry& e : entries) text += record_line(e);
  return text;
}

// Sorted by type, then name in byte order, as the catalogue step writes them.
const std::vector<Entry> kStd = {
    {1, "frame", "asm\\"},
    {2, "bolt", "parts\\"},
    {2, "nut", "parts\\small\\"},
};

class CatalogueTest : public PfaDiskTest {
 protected:
  // Looks the file up in the library directory; the found flag, with the
  // file's full name afterwards in *where.
  int lookup(const std::string& dir, const std::string& file, std::string* where = nullptr) {
    ZelFile library = named(dir);
    ZelFile rec = named(file);
    int found = -1;
    const int result = zel_catalogue_lookup(&library, &rec, &found);
    EXPECT_EQ(result, found ? 0 : 1);
    if (where != nullptr) {
      char name[ZEL_PATH_SIZE] = "";
      pfa_get_os_name(&rec, name);
      *where = name;
    }
    return found;
  }
};

TEST_F(CatalogueTest, RecordsSitAtTheirFixedOffsets) {
  const std::string text = catalogue_text("std_lib", kStd);
  EXPECT_EQ(zel_catalogue_record_offset(2), 65);
  EXPECT_EQ(zel_catalogue_record_offset(4), 579);
  EXPECT_EQ(text.size(), static_cast<size_t>(zel_catalogue_record_offset(5)));
  EXPECT_EQ(text.substr(579, 7), "2   nut");
}

TEST_F(CatalogueTest, CatalogueNameIsTheLastComponentWithUnderscores) {
  fs::create_directories(native("libs/std.lib"));
  struct Case {
    const char* dir;
    int result;
    const char* name;
  };
  const Case cases[] = {
      {"C:\\libs\\std.lib\\", 0, "std_lib"},
      {"C:\\libs\\", 0, "libs"},
      {"C:\\", 1, ""},
  };
  for (const Case& c : cases) {
    ZelFile dir = named(c.dir);
    char name[ZEL_NAME_SIZE] = "";
    EXPECT_EQ(zel_catalogue_name(&dir, name), c.result) << c.dir;
    if (c.result == 0) {
      EXPECT_STREQ(name, c.name) << c.dir;
    }
  }
}

TEST_F(CatalogueTest, EveryRecordIsFoundInItsSubdirectory) {
  fs::create_directories(native("libs/std.lib"));
  write("libs/std.lib/std_lib.ctg.1", catalogue_text("std_lib", kStd));
  struct Case {
    const char* file;
    int found;
    const char* where;
  };
  const Case cases[] = {
      {"frame.asm", 1, "C:\\libs\\std.lib\\asm\\frame.asm"},
      {"bolt.prt", 1, "C:\\libs\\std.lib\\parts\\bolt.prt"},
      {"nut.prt", 1, "C:\\libs\\std.lib\\parts\\small\\nut.prt"},
      {"aaa.prt", 0, nullptr},   // before the first of its type
      {"cap.prt", 0, nullptr},   // between two records
      {"zzz.prt", 0, nullptr},   // after the last
      {"bolt.asm", 0, nullptr},  // the name under another type
      {"nut.drw", 0, nullptr},   // a type beyond every record
  };
  for (const Case& c : cases) {
    std::string where;
    EXPECT_EQ(lookup("C:\\libs\\std.lib\\", c.file, &where), c.found) << c.file;
    if (c.found) {
      EXPECT_EQ(where, c.where) << c.file;
    }
  }
}

TEST_F(CatalogueTest, WithoutADirectoryOrACatalogueNothingIsFound) {
  fs::create_directories(native("libs/empty.lib"));
  EXPECT_EQ(lookup("C:\\libs\\none.lib\\", "bolt.prt"), 0);   // no such directory
  EXPECT_EQ(lookup("C:\\libs\\empty.lib\\", "bolt.prt"), 0);  // no catalogue in it
  write("std_lib.ctg.1", catalogue_text("x", kStd));
  EXPECT_EQ(lookup("C:\\", "bolt.prt"), 0);  // the root has no catalogue name
}

TEST_F(CatalogueTest, AFileFoundInALibraryOnAnotherDriveGetsThatDrive) {
  const fs::path drive_d = root_.root() + "/drive_d";
  fs::create_directories(drive_d / "lib");
  std::ofstream(drive_d / "lib" / "lib.ctg.1", std::ios::binary) << catalogue_text("lib", kStd);
  setenv("ZEL_DRIVE_D", drive_d.c_str(), 1);
  win_platform_reset();
  pfa_refresh_current_dir(nullptr);
  std::string where;
  EXPECT_EQ(lookup("D:\\lib\\", "bolt.prt", &where), 1);
  EXPECT_EQ(where, "D:\\lib\\parts\\bolt.prt");
}

TEST_F(CatalogueTest, CorruptCataloguesAnswerNotFound) {
  const std::string good = catalogue_text("std_lib", kStd);
  std::string blank_split = good;
  blank_split.replace(65 + 257 + 4, 4, "bo t");  // the name field "bo t"
  std::string unterminated = good;
  unterminated[65 + 2 * 257 - 1] = 'x';  // record 3, the first one read, without its newline
  std::string bad_type = good;
  bad_type.replace(65 + 257, 4, "2x  ");
  std::string with_nul = good;
  with_nul[65 + 257 + 10] = '\0';
  std::string run_on = header_line("std_lib", "1");  // one token across name and subdirectory
  run_on += "2   " + std::string(252, 'x') + "\n";
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"empty file", ""},
      {"short header", "std_lib 3\n"},
      {"count beyond the file", header_line("std_lib", "4") + good.substr(65)},
      {"truncated record", good.substr(0, good.size() - 1)},
      {"huge count", header_line("std_lib", "2147483647") + good.substr(65)},
      {"count past int", header_line("std_lib", "99999999999") + good.substr(65)},
      {"negative count", header_line("std_lib", "-3") + good.substr(65)},
      {"count not a number", header_line("std_lib", "three") + good.substr(65)},
      {"no catalogue name", header_line("", "3") + good.substr(65)},
      {"header without newline", good.substr(0, 64) + "x" + good.substr(65)},
      {"name with a blank", blank_split},
      {"record without newline", unterminated},
      {"type not a number", bad_type},
      {"NUL in a field", with_nul},
      {"fields run together", run_on},
  };
  fs::create_directories(native("libs/std.lib"));
  for (const Case& c : cases) {
    write("libs/std.lib/std_lib.ctg.1", c.text);
    EXPECT_EQ(lookup("C:\\libs\\std.lib\\", "bolt.prt"), 0) << c.what;
  }
  write("libs/std.lib/std_lib.ctg.1", good);
  EXPECT_EQ(lookup("C:\\libs\\std.lib\\", "bolt.prt"), 1);
  // A subdirectory that would make the path pass 255 characters.
  const std::string deep = "libs/" + std::string(30, 'd') + "/std.lib";
  fs::create_directories(native(deep));
  write(deep + "/std_lib.ctg.1",
        header_line("std_lib", "1") + record_line({2, "bolt", std::string(220, 's')}));
  const std::string deep_dir = "C:\\libs\\" + std::string(30, 'd') + "\\std.lib\\";
  EXPECT_EQ(lookup(deep_dir, "bolt.prt"), 0);
  write(deep + "/std_lib.ctg.1",
        header_line("std_lib", "1") + record_line({2, "bolt", std::string(200, 's')}));
  EXPECT_EQ(lookup(deep_dir, "bolt.prt"), 1);
}

TEST_F(CatalogueTest, BinarySearchAnswersTheRecordNumber) {
  fs::create_directories(native("libs/std.lib"));
  write("libs/std.lib/std_lib.ctg.1", catalogue_text("std_lib", kStd));
  ZelFile catalogue = named("C:\\libs\\std.lib\\std_lib.ctg.1");
  ASSERT_EQ(pfa_fopen(&catalogue, 0, "r"), PFA_E_NO_ERROR);
  EXPECT_EQ(zel_catalogue_bsearch(2, 4, 1, "frame", &catalogue), 2);
  EXPECT_EQ(zel_catalogue_bsearch(2, 4, 2, "bolt", &catalogue), 3);
  EXPECT_EQ(zel_catalogue_bsearch(2, 4, 2, "nut", &catalogue), 4);
  EXPECT_EQ(zel_catalogue_bsearch(2, 4, 2, "Nut", &catalogue), -1);  // byte order, case counts
  EXPECT_EQ(zel_catalogue_bsearch(3, 2, 2, "bolt", &catalogue), -1);  // empty range
  EXPECT_EQ(zel_catalogue_bsearch(2, 9, 2, "zzz", &catalogue), -1);   // records past the end
  pfa_close(&catalogue);
}

// --- Listings ---

class ListingTest : public PfaDiskTest {
 protected:
  void SetUp() override {
    PfaDiskTest::SetUp();
    for (const char* dir : {"d1", "d2"}) fs::create_directories(native(dir));
  }
  void touch(const std::string& rel) { write(rel, "x"); }

  // The sorted names of a listing, which is freed.
  static std::vector<std::string> names(void* list, int count) {
    std::vector<std::string> out;
    auto* names = static_cast<ZelWchar(*)[256]>(list);
    EXPECT_EQ(list == nullptr ? 0 : XAR_COUNT(&names), count);
    for (int i = 0; i < count; i++) out.push_back(N(names[i]));
    if (list != nullptr) XAR_FREE(&names);
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(ListingTest, TheHighestVersionOfEachNameWins) {
  touch("d1/a.prt.2");
  touch("d2/a.prt.5");  // higher in the second
  touch("d1/b.prt");
  touch("d2/b.prt.1");  // versioned beats unversioned
  touch("d1/e.prt.3");
  touch("d2/e.prt.3");  // equal: the first directory keeps it
  touch("d1/f.prt.4");
  touch("d2/f.prt.2");  // lower in the second
  touch("d2/g.prt");
  touch("d1/c.asm.1");  // another type
  touch("d1/H.PRT.2");
  touch("d2/h.prt.7");  // one name whatever its case
  const std::u16string d1 = W("C:\\d1\\");
  const std::u16string d2 = W("C:\\d2");  // no backslash: one is added for the listing
  const ZelWchar* dirs[] = {d1.c_str(), d2.c_str(), nullptr};
  char pattern[] = "*.PRT*";
  int count = -1;
  void* list = zel_list_by_pattern(pattern, dirs, &count);
  EXPECT_STREQ(pattern, "*.prt*");  // lower-cased in place
  const std::vector<std::string> expected = {
      "C:\\d1\\e.prt.3", "C:\\d1\\f.prt.4", "C:\\d2\\a.prt.5",
      "C:\\d2\\b.prt.1", "C:\\d2\\g.prt",   "C:\\d2\\h.prt.7",
  };
  EXPECT_EQ(names(list, count), expected);
}

TEST_F(ListingTest, NothingToListGivesNull) {
  const std::u16string d1 = W("C:\\d1\\");
  const std::u16string gone = W("C:\\gone\\");
  const ZelWchar* dirs[] = {gone.c_str(), d1.c_str(), nullptr};
  char pattern[] = "*.prt*";
  int count = -1;
  EXPECT_EQ(zel_list_by_pattern(pattern, dirs, &count), nullptr);  // d1 holds no part
  EXPECT_EQ(count, 0);
  EXPECT_EQ(zel_list_by_pattern(nullptr, dirs, &count), nullptr);
  EXPECT_EQ(zel_list_by_pattern(pattern, nullptr, &count), nullptr);
  EXPECT_EQ(zel_collect_versions(gone.c_str(), pattern, nullptr), nullptr);
  // A table passed in comes back even when the directory adds nothing.
  touch("d2/a.prt");
  const std::u16string d2 = W("C:\\d2\\");
  BucketTable* table = zel_collect_versions(d2.c_str(), pattern, nullptr);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(zel_collect_versions(d1.c_str(), pattern, table), table);
  EXPECT_EQ(zel_collect_versions(gone.c_str(), pattern, table), nullptr);
  bucket_table_free(table);
}

// An entry whose full name no record holds is passed over: the versions
// listed after it still count.
TEST_F(ListingTest, ListingGoesOnPastAnEntryItCannotRead) {
  // Many parts, so that some come after the long name in any listing order.
  std::vector<std::string> expected;
  for (int i = 10; i < 40; i++) {
    touch("d1/p" + std::to_string(i) + ".prt.4");
    expected.push_back("C:\\d1\\p" + std::to_string(i) + ".prt.4");
  }
  touch("d1/0 " + std::string(252, 'x'));
  const std::u16string d1 = W("C:\\d1\\");
  const ZelWchar* dirs[] = {d1.c_str(), nullptr};
  char pattern[] = "*.prt*";
  int count = -1;
  void* list = zel_list_by_pattern(pattern, dirs, &count);
  EXPECT_EQ(names(list, count), expected);
}

TEST_F(ListingTest, ListsByTypesAlongComponents) {
  zel_search_store_reset();
  touch("d1/a.prt.2");
  touch("d1/k.asm");
  touch("d2/a.prt.5");
  touch("d2/m.drw.1");
  ASSERT_EQ(zel_search_component_set_dir(u"LIST_ONE", u"C:\\d1\\"), 1);
  ASSERT_EQ(zel_search_component_set_dir(u"LIST_TWO", u"C:\\d2\\"), 1);
  const int types[] = {2, 1};  // parts and assemblies
  int count = -1;
  void* list = zel_list_by_types(types, 2, "LIST_ONE,LIST_TWO", &count);
  const std::vector<std::string> expected = {"C:\\d1\\k.asm", "C:\\d2\\a.prt.5"};
  EXPECT_EQ(names(list, count), expected);
  EXPECT_EQ(zel_list_by_types(types, 0, "LIST_ONE", &count), nullptr);
  EXPECT_EQ(count, 0);
  zel_search_store_reset();
}

// --- Directory patterns ---

class DirPatternTest : public PfaDiskTest {
 protected:
  void SetUp() override {
    PfaDiskTest::SetUp();
    for (const char* dir : {"top/alpha1/x", "top/alpha2", "top/beta/sub", "wide"}) {
      fs::create_directories(native(dir));
    }
    write("top/bfile", "not a directory");
    fs::create_directories(native("wide/" + std::string(70, 'n')));
    fs::create_directories(native("wide/short"));
  }
  // The result and the path afterwards.
  static std::pair<int, std::string> resolve(const std::string& path) {
    ZelWchar buffer[256] = {};
    const std::u16string wide = W(path);
    zel_wstrcpy(buffer, wide.c_str());
    const int result = zel_resolve_dir_pattern(buffer);
    return {result, N(buffer)};
  }
};

TEST_F(DirPatternTest, ResolvesComponentByComponent) {
  struct Case {
    const char* path;
    int result;
    const char* after;
  };
  const Case cases[] = {
      {"\\top\\beta\\sub", 1, "\\top\\beta\\sub\\"},
      {"\\top\\b*\\sub\\", 1, "\\top\\beta\\sub\\"},  // the file bfile is no match
      {"\\top\\?eta", 1, "\\top\\beta\\"},
      {"\\top\\B*", 1, "\\top\\beta\\"},  // wildcards match lower-cased too
      {"\\top\\alpha*", 2, "\\top\\alpha*"},
      {"\\top\\alpha*\\x", 2, "\\top\\alpha*\\x"},
      {"\\top\\gamma", 0, "\\top\\gamma"},
      {"\\top\\g*", 0, "\\top\\g*"},
      {"\\top\\beta\\..\\alpha1\\.\\x", 1, "\\top\\alpha1\\x\\"},
      {"\\top\\\\beta", 1, "\\top\\beta\\"},  // an empty component is skipped
      {"\\..", 0, "\\.."},
      {"\\top\\..\\..", 0, "\\top\\..\\.."},
      {"top\\beta", 1, "C:\\top\\beta\\"},  // from the current directory
      {"\\wide\\*", 1, "\\wide\\short\\"},    // names of 66 or more are left out
  };
  for (const Case& c : cases) {
    const auto [result, after] = resolve(c.path);
    EXPECT_EQ(result, c.result) << c.path;
    EXPECT_EQ(after, c.after) << c.path;
  }
}

TEST_F(DirPatternTest, MatchSubdirsListsTheMatches) {
  ZelWchar (*list)[256] = nullptr;
  const std::u16string top = W("C:\\top");
  EXPECT_EQ(zel_match_subdirs(top.c_str(), u"alpha?", &list), 2);
  std::vector<std::string> found = {N(list[0]), N(list[1])};
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"alpha1", "alpha2"}));
  EXPECT_EQ(zel_match_subdirs(top.c_str(), nullptr, &list), 3);  // every subdirectory
  EXPECT_EQ(zel_match_subdirs(top.c_str(), u"beta", &list), 1);   // one level, opened
  EXPECT_EQ(N(list[0]), "beta");
  EXPECT_EQ(zel_match_subdirs(top.c_str(), u"bfile", &list), 0);  // a file does not open
  EXPECT_EQ(XAR_COUNT(&list), 0);                                  // emptied at every call
}

}  // namespace

// A file directly in the library directory has an all-blank subdirectory
// field; it is found in the library directory itself.
TEST_F(CatalogueTest, TopLevelRecordsAreFoundInTheLibraryDirectory) {
  fs::create_directories(native("libs/std.lib"));
  const std::vector<Entry> entries = {{2, "bolt", "parts\\"}, {2, "washer", ""}};
  write("libs/std.lib/std_lib.ctg.1", catalogue_text("std_lib", entries));
  std::string where;
  EXPECT_EQ(lookup("C:\\libs\\std.lib\\", "washer.prt", &where), 1);
  EXPECT_EQ(where, "C:\\libs\\std.lib\\washer.prt");
  EXPECT_EQ(lookup("C:\\libs\\std.lib\\", "bolt.prt", &where), 1);
  EXPECT_EQ(where, "C:\\libs\\std.lib\\parts\\bolt.prt");
}
