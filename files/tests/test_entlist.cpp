// Tests of directory entry lists and name patterns: pattern tests on a real
// directory, list filters and splits, version names, the purge of old
// versions (with failing renames and a taken temporary name) and the
// hooked file wrappers.
#include "files/entlist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/direntry.h"
#include "files/pathforms.h"
#include "files/pfaopen.h"
#include "files/tests/pfa_support.h"
#include "files/tests/wide_support.h"
#include "foundation/hook.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

class EntListTest : public PfaDiskTest {
 protected:
  void SetUp() override {
    PfaDiskTest::SetUp();
    // The tests do not release the entries they make, so this clears the store between tests.
    // Pointers from entries() must not be kept beyond the test that made them.
    zel_free_dirents();
  }
  void mkdir_c(const std::string& rel) const { fs::create_directories(native(rel)); }
  // Entries made from names, in order.
  static std::vector<ZelDirent*> entries(const std::vector<std::string>& names) {
    std::vector<ZelDirent*> list;
    for (const std::string& name : names) list.push_back(zel_make_dirent(name.c_str()));
    return list;
  }
  // A cleared slot shows up as "(null)", which lets a test compare the emptied tail of a list
  // along with its names.
  static std::vector<std::string> names_of(ZelDirent* const* list, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; i++) names.push_back(list[i] != nullptr ? list[i]->name : "(null)");
    return names;
  }
  // Sorted, because the order in which a disk lists its files is not fixed.
  std::vector<std::string> dir_names(const std::string& rel) const {
    return sorted_names(native(rel));
  }
};

// --- Pattern tests ---

TEST_F(EntListTest, SubdirectoryPatterns) {
  mkdir_c("top/sub");
  mkdir_c("top/Docs");
  mkdir_c("top/.hidden");
  write("top/file.txt", "x");
  struct Case {
    const char* name;
    const char* pattern;
    int expected;
  };
  // A match needs both a fitting name and a real directory: "file.txt" and "missing" fit "*" and
  // still give 0. Case is ignored, "?" stands for one character, and a name with a leading dot is
  // matched by ".h*" but not by "*".
  const Case cases[] = {
      {"sub", "*", 1},          {"sub", "s?b", 1},     {"sub", "x*", 0},
      {"Docs", "D*", 1},        {"Docs", "doc*", 1},   {"Docs", "DOCS", 1},
      {".", "*", 0},            {"..", "*", 0},        {".hidden", "*", 0},
      {".hidden", ".h*", 1},    {"file.txt", "*", 0},  {"missing", "*", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zel_subdir_matches_pattern(W("c:\\top").c_str(), W(c.name).c_str(),
                                         W(c.pattern).c_str()),
              c.expected)
        << c.name << " " << c.pattern;
  }
  // The directory may end with its separator.
  EXPECT_EQ(zel_subdir_matches_pattern(W("c:\\top\\").c_str(), u"sub", u"*"), 1);
}

TEST_F(EntListTest, SubdirectoryNameTooLongNeverMatches) {
  // The directory path has 3 + 120 + 1 + 120 = 244 characters. With "\s" it comes to 246 and still
  // matches; with a backslash and twenty letters it comes to 265 and is refused. That second
  // directory exists, so the 0 comes from the length and not from a missing entry.
  const std::string deep(120, 'd');
  mkdir_c(deep + "/" + deep + "/s");
  const std::string dir = "c:\\" + deep + "\\" + deep;
  EXPECT_EQ(zel_subdir_matches_pattern(W(dir).c_str(), u"s", u"*"), 1);
  const std::string longer(20, 'e');
  mkdir_c(deep + "/" + deep + "/" + longer);
  EXPECT_EQ(zel_subdir_matches_pattern(W(dir).c_str(), W(longer).c_str(), u"*"), 0);
}

TEST_F(EntListTest, NamePatternsWithVersions) {
  struct Case {
    const char* name;
    const char* pattern;
    // -1 and 0 accept a name with or without a version; a positive number asks for exactly that
    // version.
    int version;
    int expected;
  };
  // The version is compared as a whole number, so "a.prt.13" does not pass for 3. A lone "*" also
  // lets through a name with spaces, which "*.prt" refuses, but not "." or "..".
  const Case cases[] = {
      {"a.prt", "*.prt", -1, 1},
      {"A.PRT", "*.prt", -1, 1},   // the name is lower-cased
      {"a.prt", "*.PRT", -1, 1},   // and so is the pattern, second
      {"a.prt", "*.asm", -1, 0},
      {".", "*", -1, 0},
      {"..", "*", 0, 0},
      {"anything at all", "*", 3, 1},
      {"a.prt.3", "*.prt", -1, 1},  // the version does not take part
      {"a.prt.3", "*.prt", 0, 1},
      {"a.prt.3", "*.prt", 3, 1},
      {"a.prt.2", "*.prt", 3, 0},
      {"a.prt", "*.prt", 3, 0},     // a name with a dot must carry the version
      {"a.prt.13", "*.prt", 3, 0},
      {"abc", "a*", 3, 1},          // a name without a dot needs none
      {"a b.prt", "*.prt", -1, 0},  // not a name
      {"-a.prt", "*.prt", -1, 0},
  };
  for (const Case& c : cases) {
    // The directory may be null: this test looks at the name alone, so none of the files in the
    // table has to exist.
    EXPECT_EQ(zel_name_matches_pattern(nullptr, W(c.name).c_str(), W(c.pattern).c_str(),
                                       c.version),
              c.expected)
        << c.name << " " << c.pattern << " " << c.version;
  }
}

TEST_F(EntListTest, EntryMatchesPatternListOrIsDirectory) {
  mkdir_c("lst/sub");
  struct Case {
    const char* name;
    const char* patterns;
    int version;
    int expected;
  };
  // Commas separate the patterns, one match is enough, and empty pieces as in ",,*.prt," are
  // skipped. A real directory passes whatever the patterns and the version say, so "sub" is
  // accepted even with an empty list and version 5; "." and ".." are still refused.
  const Case cases[] = {
      {"a.prt", "*.prt,*.asm", -1, 1}, {"b.asm", "*.prt,*.asm", -1, 1},
      {"c.drw", "*.prt,*.asm", -1, 0}, {"a.prt.2", "*.prt,*.asm", 3, 0},
      {"a.prt.3", "*.prt,*.asm", 3, 1}, {"b.asm.3", "*.prt,*.asm", 3, 1},
      {"sub", "*.prt", -1, 1},          {"sub", "", 5, 1},
      {".", "*", -1, 0},                {"..", "*,*.prt", -1, 0},
      {"x.prt", ",,*.prt,", -1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zel_dir_entry_matches(W("c:\\lst").c_str(), W(c.name).c_str(),
                                    W(c.patterns).c_str(), c.version),
              c.expected)
        << c.name << " " << c.patterns << " " << c.version;
  }
}

TEST_F(EntListTest, StarPatterns) {
  struct Case {
    const char* text;
    const char* pattern;
    int expected;
  };
  // "*" is the one special character here; "?" matches just itself, unlike in the subdirectory
  // patterns. The pieces around a star may not overlap: "ab*ba" needs at least four characters, so
  // "aba" fails. The last piece must end the text: in "aXbXb" the first b is not the end, so the
  // star has to stretch on to the second.
  const Case cases[] = {
      {"anything", "*", 1}, {"", "*", 1},           {"", "", 1},
      {"abc", "abc", 1},    {"abc", "ab", 0},       {"ab", "abc", 0},
      {"abcdef", "ab*ef", 1}, {"abef", "ab*ef", 1}, {"abf", "ab*bf", 0},
      {"aba", "ab*ba", 0},  {"xabcx", "*abc*", 1},  {"xabx", "*abc*", 0},
      {"abc", "*c", 1},     {"abcd", "*c", 0},      {"abcd", "a*", 1},
      {"bab", "a*", 0},     {"a1b2c3", "a*b*c*", 1}, {"acb", "a*b*c", 0},
      {"a?b", "a?b", 1},    {"axb", "a?b", 0},      {"aXbXb", "a**b", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zel_match_star_pattern(W(c.text).c_str(), W(c.pattern).c_str()), c.expected)
        << c.text << " " << c.pattern;
  }
}

// --- Lists ---

TEST_F(EntListTest, FindDropAndSplitDirectories) {
  mkdir_c("lst/d1");
  mkdir_c("lst/d2");
  write("lst/f1", "1");
  write("lst/f2", "2");
  // The directories sit at indexes 1 and 3. "gone" is not on the disk and therefore counts as no
  // directory, which keeps it among the files below.
  const std::vector<std::string> names = {"f1", "d1", "f2", "d2", "gone"};
  std::vector<ZelDirent*> list = entries(names);
  const int count = static_cast<int>(list.size());

  int32_t* indexes = nullptr;
  ASSERT_EQ(zel_dir_list_find_dirs(list.data(), count, 0, u"c", u"\\lst\\", &indexes), 2);
  EXPECT_EQ(indexes[0], 1);
  EXPECT_EQ(indexes[1], 3);
  // The search starts at index 2, but the result still counts from the head of the list: d2 is
  // reported as 3, not 1.
  ASSERT_EQ(zel_dir_list_find_dirs(list.data(), count, 2, u"c", u"\\lst\\", &indexes), 1);
  EXPECT_EQ(indexes[0], 3);
  // Relative to another directory they are no directories.
  EXPECT_EQ(zel_dir_list_find_dirs(list.data(), count, 0, u"c", u"\\", nullptr), 0);

  ZelDirent** files = nullptr;
  ZelDirent** dirs = nullptr;
  int file_count = -1;
  int dir_count = -1;
  zel_dir_list_split_dirs(list.data(), count, 0, u"c", u"\\lst\\", &files, &file_count, &dirs,
                          &dir_count);
  EXPECT_EQ(names_of(files, file_count), (std::vector<std::string>{"f1", "f2", "gone"}));
  EXPECT_EQ(names_of(dirs, dir_count), (std::vector<std::string>{"d1", "d2"}));
  // Entries before the first index go to neither output: from index 3 on there are just d2 and
  // gone, so f1, d1 and f2 are missing from both lists.
  zel_dir_list_split_dirs(list.data(), count, 3, u"c", u"\\lst\\", &files, &file_count, &dirs,
                          &dir_count);
  EXPECT_EQ(names_of(files, file_count), (std::vector<std::string>{"gone"}));
  EXPECT_EQ(names_of(dirs, dir_count), (std::vector<std::string>{"d2"}));

  // Entries before the first index stay, directories or not.
  std::vector<ZelDirent*> partly = list;
  // The list is closed up in place. With start 2, d1 at index 1 is kept, d2 at index 3 goes,
  // "gone" moves from 4 to 3, and the freed last slot becomes null.
  EXPECT_EQ(zel_dir_list_drop_dirs(partly.data(), count, 2, u"c", u"\\lst\\"), 4);
  EXPECT_EQ(names_of(partly.data(), 4), (std::vector<std::string>{"f1", "d1", "f2", "gone"}));
  EXPECT_EQ(partly[4], nullptr);

  // This alters the list itself, so it comes after the calls that need all five entries.
  EXPECT_EQ(zel_dir_list_drop_dirs(list.data(), count, 0, u"c", u"\\lst\\"), 3);
  EXPECT_EQ(names_of(list.data(), 3), (std::vector<std::string>{"f1", "f2", "gone"}));
  EXPECT_EQ(zel_dir_list_drop_dirs(list.data(), 0, 0, u"c", u"\\lst\\"), 0);
  // A count of zero or less is handed back unchanged, without touching the list.
  EXPECT_EQ(zel_dir_list_drop_dirs(list.data(), -3, 0, u"c", u"\\lst\\"), -3);
}

TEST_F(EntListTest, FilterVersions) {
  struct Case {
    std::vector<std::string> names;
    // 0 keeps the highest version of each run of equal names, a positive number keeps just the
    // entries with that version, and -1 keeps everything.
    int version;
    std::vector<std::string> kept;
  };
  // With version 2 the first list shrinks to "a.2", because b has no version 2 and drops out
  // altogether. A name without a version ranks below a numbered one, so "x.prt.2" wins over
  // "x.prt". A semicolon introduces a version as well as a dot does. In "a.2", "b.1", "a.1" the b
  // separates the two a entries, so each stands as a run of its own.
  const Case cases[] = {
      {{"a.1", "a.3", "a.2", "b.1"}, 0, {"a.3", "b.1"}},
      {{"a.1", "a.3", "a.2", "b.1"}, 2, {"a.2"}},
      {{"a.1", "a.3", "a.2", "b.1"}, 1, {"a.1", "b.1"}},
      {{"a.1", "a.3", "a.2", "b.1"}, -1, {"a.1", "a.3", "a.2", "b.1"}},
      {{"x.prt.2", "x.prt", "x.prt.1"}, 0, {"x.prt.2"}},
      // Only neighbours form a run; equal versions keep the later entry.
      {{"a.2", "b.1", "a.1"}, 0, {"a.2", "b.1", "a.1"}},
      {{"p.prt;4", "p.prt.2"}, 0, {"p.prt;4"}},
      {{"c", "c", "d.5"}, 0, {"c", "d.5"}},
  };
  for (const Case& c : cases) {
    std::vector<ZelDirent*> list = entries(c.names);
    const int count = zel_dir_list_filter_versions(list.data(), c.version,
                                                   static_cast<int>(list.size()));
    EXPECT_EQ(names_of(list.data(), count), c.kept) << c.names[0] << " v" << c.version;
  }
  std::vector<ZelDirent*> list = entries({"a.1"});
  // The length passed in counts, not the size of the vector: with 0 the single entry is not looked
  // at.
  EXPECT_EQ(zel_dir_list_filter_versions(list.data(), 0, 0), 0);
}

TEST_F(EntListTest, RemoveIndexesKeepsOrder) {
  std::vector<ZelDirent*> list = entries({"A", "B", "C", "D", "E"});
  // Indexes may come unsorted, repeated or out of range. 3 and 0 remove D and A, the second 3
  // removes nothing more, and 9 and -1 are ignored, so 5 - 2 = 3 entries remain. They move to the
  // front in their old order and the two freed slots become null.
  const int32_t drop[] = {3, 0, 3, 9, -1};
  EXPECT_EQ(zel_list_remove_indexes(list.data(), 5, drop, 5), 3);
  EXPECT_EQ(names_of(list.data(), 5), (std::vector<std::string>{"B", "C", "E", "(null)", "(null)"}));
  EXPECT_EQ(zel_list_remove_indexes(list.data(), 3, nullptr, 0), 3);
}

TEST_F(EntListTest, WideOrder) {
  struct Case {
    std::u16string a;
    std::u16string b;
    int expected;
  };
  // The order follows the values of the code units, with no regard to language or case: "B" (0x42)
  // comes before "a" (0x61). The units compare as unsigned, or 0xFF00 would sort below "a". A
  // prefix comes before the longer text.
  const Case cases[] = {
      {u"a", u"b", -1}, {u"b", u"a", 1},  {u"a", u"a", 0},     {u"", u"", 0},
      {u"a", u"ab", -1}, {u"ab", u"a", 1}, {u"\xFF00", u"a", 1}, {u"B", u"a", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zel_wstr_order(c.a.c_str(), c.b.c_str()), c.expected) << N(c.a.c_str());
  }
}

// --- Names and versions ---

TEST_F(EntListTest, VersionSuffixStart) {
  struct Case {
    const char* name;
    int expected;
  };
  // The result is the index of the dot before a purely numeric ending, or the length of the name
  // if there is none. "trail.txt.4" and "trail.txt" both give 9, so cutting there yields the same
  // base name. A dot that begins the name starts no version: ".5" gives its length 2, and
  // "c:\d\.5" its length 7.
  const Case cases[] = {
      {"trail.txt.4", 9}, {"trail.txt", 9}, {"a.12", 1},   {"a.", 2},
      {"7", 1},           {"", 0},          {".5", 2},     {"c:\\d\\.5", 7},
      {"a.1b", 4},        {"v1.5.x", 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zel_version_suffix_start(W(c.name).c_str()), c.expected) << c.name;
  }
}

TEST_F(EntListTest, NextVersionName) {
  write("trail.txt.1", "1");
  write("trail.txt.2", "2");
  struct Case {
    const char* name;
    const char* expected;
  };
  // The number comes from the disk, not from the name passed in. Versions 1 and 2 exist, so
  // "trail.txt.4" and "trail.txt.1" both become 3, while "new.txt.7" falls back to 1 because no
  // new.txt is there.
  const Case cases[] = {
      {"trail.txt.4", "trail.txt.3"},
      {"trail.txt", "trail.txt.3"},
      {"c:\\trail.txt.1", "c:\\trail.txt.3"},
      {"new.txt", "new.txt.1"},
      {"new.txt.7", "new.txt.1"},
  };
  for (const Case& c : cases) {
    // The name is rewritten in place, so the buffer must have the full size even for a short name.
    ZelWchar name[ZEL_ENTLIST_NAME_UNITS];
    zel_wstrcpy(name, W(c.name).c_str());
    EXPECT_EQ(zel_next_version_name(name), 1) << c.name;
    EXPECT_EQ(N(name), c.expected);
  }
  // No room for the suffix: the name stays.
  ZelWchar name[ZEL_ENTLIST_NAME_UNITS];
  // This length leaves one free unit besides the terminator, but ".1" needs two.
  const std::u16string full(ZEL_ENTLIST_NAME_UNITS - 2, u'n');
  zel_wstrcpy(name, full.c_str());
  EXPECT_EQ(zel_next_version_name(name), 0);
  EXPECT_EQ(std::u16string(name), full);
}

TEST_F(EntListTest, VersionedNames) {
  ZelWchar out[ZEL_ENTLIST_NAME_UNITS];
  struct Case {
    const char* name;
    int version;
    const char* expected;
  };
  // A version below 1 is taken as 1. The name is built from the arguments alone, whatever versions
  // exist on the disk.
  const Case cases[] = {{"a.prt", 3, "a.prt.3"}, {"a.prt", 0, "a.prt.1"}, {"x", -2, "x.1"}};
  for (const Case& c : cases) {
    EXPECT_EQ(zel_versioned_name(W(c.name).c_str(), c.version, out), 1);
    EXPECT_EQ(N(out), c.expected);
  }
  const std::u16string full(ZEL_ENTLIST_NAME_UNITS - 2, u'n');
  EXPECT_EQ(zel_versioned_name(full.c_str(), 1, out), 0);
  // On overflow the output is emptied, so the name from the last case does not linger.
  // zel_next_version_name instead leaves its buffer as it was.
  EXPECT_EQ(out[0], 0);
}

TEST_F(EntListTest, HighestAndNextFullNames) {
  mkdir_c("hv");
  write("hv/part.prt.2", "2");
  write("hv/part.prt.1", "1");
  // The lookup ignores case and the result carries the name in lower case. The type may be given
  // apart or, with a null type, as part of the name. If no file is found, version 1 is returned as
  // if it existed.
  EXPECT_EQ(N(zel_highest_version_name(u"c:\\hv\\PART", u"prt")), "c:\\hv\\part.prt.2");
  EXPECT_EQ(N(zel_highest_version_name(u"c:\\hv\\Part.Prt", nullptr)), "c:\\hv\\part.prt.2");
  EXPECT_EQ(N(zel_highest_version_name(u"c:\\hv\\none", u"prt")), "c:\\hv\\none.prt.1");

  // One above the highest version on the disk, 2 + 1 = 3. An empty type works like a null one.
  EXPECT_EQ(N(zel_next_version_full_name(u"c:\\hv\\part", u"prt")), "c:\\hv\\part.prt.3");
  EXPECT_EQ(N(zel_next_version_full_name(u"c:\\hv\\part.prt", u"")), "c:\\hv\\part.prt.3");
  EXPECT_EQ(N(zel_next_version_full_name(u"c:\\hv\\fresh.asm", nullptr)), "c:\\hv\\fresh.asm.1");
  // Names that are not this machine's come back as they are.
  const ZelWchar* remote = u"host||x.prt";
  // This compares pointers, not text: the caller gets its own string back, so the result must not
  // outlive the argument.
  EXPECT_EQ(zel_next_version_full_name(remote, u"prt"), remote);
  const ZelWchar* hosted = u"\\\\otherhost\\c$\\x.prt";
  EXPECT_EQ(zel_next_version_full_name(hosted, nullptr), hosted);
}

TEST_F(EntListTest, LowerNameAndType) {
  struct Case {
    const char* path;
    const char* expected;
  };
  // Just the part after the last backslash is lowered; the drive and the directories keep their
  // case, and the version stays on.
  const Case cases[] = {
      {"C:\\Dir\\Part.PRT.3", "C:\\Dir\\part.prt.3"},
      {"NAME", "name"},
      {"D:\\X\\.Profile", "D:\\X\\.profile"},
  };
  for (const Case& c : cases) {
    ZelWchar out[ZEL_ENTLIST_NAME_UNITS];
    zel_lower_name_and_type(W(c.path).c_str(), out);
    EXPECT_EQ(N(out), c.expected) << c.path;
  }
}

TEST_F(EntListTest, ReadWideLineInPieces) {
  // Long enough that the line should not fit in a single read and has to be put together from
  // several.
  const std::string long_line(200, 'L');
  write("lines.txt", "short\n" + long_line + "\n\nlast");
  ZelFile rec = named("c:\\lines.txt");
  ASSERT_EQ(pfa_fopen(&rec, PFA_VMODE_RECORDED, "r"), PFA_E_NO_ERROR);
  // The empty line counts as a line, and "last" is returned without an error although no newline
  // follows it. PFA_E_QUIT comes with the call after it.
  const std::vector<std::string> expected = {"short", long_line, "", "last"};
  for (const std::string& line : expected) {
    ZelWchar* list = nullptr;
    EXPECT_EQ(zel_read_wide_line(&rec, &list), PFA_E_NO_ERROR);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(N(list), line);
    // The count includes the terminator, so even the empty line gives 1.
    EXPECT_EQ(XAR_COUNT(&list), static_cast<int32_t>(line.size()) + 1);
    XAR_FREE(&list);
  }
  ZelWchar* list = nullptr;
  EXPECT_EQ(zel_read_wide_line(&rec, &list), PFA_E_QUIT);
  // The end of the file may or may not leave a list behind, so it is freed if there is one.
  if (list != nullptr) XAR_FREE(&list);
  pfa_close(&rec);

  // Lines read into one list follow each other.
  ASSERT_EQ(pfa_fopen(&rec, PFA_VMODE_RECORDED, "r"), PFA_E_NO_ERROR);
  EXPECT_EQ(zel_read_wide_line(&rec, &list), PFA_E_NO_ERROR);
  EXPECT_EQ(zel_read_wide_line(&rec, &list), PFA_E_NO_ERROR);
  // The second line takes the place of the first one's terminator, with no newline between them;
  // otherwise the text would seem to end after "short".
  EXPECT_EQ(N(list), "short" + long_line);
  XAR_FREE(&list);
  pfa_close(&rec);
}

TEST_F(EntListTest, ObjectTypeOfRecord) {
  EXPECT_EQ(zel_obj_type_of_record(nullptr), -1);
  ZelPathRecord rec;
  struct Case {
    const char* name;
    int expected;
  };
  // -2 means a record with an unknown type, as opposed to -1 for no record at all. Upper and lower
  // case are both accepted, and "PRTfile" shows that the name may run on after its first three
  // letters.
  const Case cases[] = {{"PRTfile", 2}, {"asm", 1}, {"xyzzy", -2}, {"dr", -2}};
  for (const Case& c : cases) {
    ASSERT_EQ(zel_path_record_init(&rec, W(c.name).c_str()), 1);
    EXPECT_EQ(zel_obj_type_of_record(&rec), c.expected) << c.name;
  }
}

// The unnumbered file goes along with the numbered ones, while another name (b.prt) or another
// type (a.asm) stays.
TEST_F(EntListTest, DeleteAllVersions) {
  mkdir_c("dv");
  for (const char* name : {"a.prt", "a.prt.1", "a.prt.2", "b.prt", "a.asm"}) {
    write(std::string("dv/") + name, name);
  }
  EXPECT_EQ(zel_delete_all_versions(u"c:\\dv\\a", u"prt"), 1);
  EXPECT_EQ(dir_names("dv"), (std::vector<std::string>{"a.asm", "b.prt"}));
  EXPECT_EQ(zel_delete_all_versions(u"c:\\dv\\a", u"prt"), 1);  // nothing left to delete
}

// --- Purging old versions ---

class PurgeTest : public EntListTest {
 protected:
  // Three files belong to p.prt: one without a number, 1 and 3. With other.prt.1 that makes four,
  // the count the tests below use to show that nothing was deleted.
  void SetUp() override {
    EntListTest::SetUp();
    mkdir_c("pg");
    write("pg/p.prt", "plain");
    write("pg/p.prt.1", "one");
    write("pg/p.prt.3", "three");
    write("pg/other.prt.1", "other");
  }
  // The purge parks the newest version under a name made from the process id. The same name is
  // built here, so a test can occupy it or look for it.
  std::string temp_name() const { return "tmp" + std::to_string(getpid()); }
};

// The purge renames the highest version to the temporary name, deletes what is left of that name,
// and renames it back. The tests after this one break these steps one at a time.
TEST_F(PurgeTest, KeepsOnlyTheHighestVersion) {
  EXPECT_EQ(zel_purge_old_versions(u"c:\\pg\\p", u"prt"), 1);
  EXPECT_EQ(dir_names("pg"), (std::vector<std::string>{"other.prt.1", "p.prt.3"}));
  EXPECT_EQ(read("pg/p.prt.3"), "three");
  // The type may come with the name.
  write("pg/p.prt.4", "four");
  EXPECT_EQ(zel_purge_old_versions(u"c:\\pg\\p.prt", nullptr), 1);
  EXPECT_EQ(dir_names("pg"), (std::vector<std::string>{"other.prt.1", "p.prt.4"}));
}

TEST_F(PurgeTest, OneOrNoVersionIsNothingToDo) {
  EXPECT_EQ(zel_purge_old_versions(u"c:\\pg\\other", u"prt"), 1);
  EXPECT_EQ(zel_purge_old_versions(u"c:\\pg\\none", u"prt"), 1);
  EXPECT_EQ(dir_names("pg").size(), 4u);
}

TEST_F(PurgeTest, TakenTemporaryNameIsLeftAlone) {
  // A foreign file already sits under the temporary name. The purge must neither overwrite nor
  // delete it, and still has to succeed.
  write("pg/" + temp_name(), "not ours");
  EXPECT_EQ(zel_purge_old_versions(u"c:\\pg\\p", u"prt"), 1);
  EXPECT_EQ(read("pg/" + temp_name()), "not ours");
  EXPECT_EQ(read("pg/p.prt.3"), "three");
  EXPECT_EQ(dir_names("pg"),
            (std::vector<std::string>{"other.prt.1", "p.prt.3", temp_name()}));
}

TEST_F(PurgeTest, FailedMoveAsideDeletesNothing) {
  // The first rename is the move aside. If it fails, the purge must stop before any deletion,
  // since the newest version would still be among the files to delete.
  win_fault_set(WinFaultKind::rename, 1);
  EXPECT_EQ(zel_purge_old_versions(u"c:\\pg\\p", u"prt"), 0);
  EXPECT_EQ(dir_names("pg").size(), 4u);
  EXPECT_EQ(read("pg/p.prt.3"), "three");
}

TEST_F(PurgeTest, FailedRenameBackIsReportedAndKeepsTheData) {
  // The second rename is the one that puts the newest version back. By then p.prt and p.prt.1 are
  // already deleted, so the temporary file holds the last copy of the data.
  win_fault_set(WinFaultKind::rename, 2);
  EXPECT_EQ(zel_purge_old_versions(u"c:\\pg\\p", u"prt"), 0);
  // The newest version waits under its temporary name; nothing deleted it.
  EXPECT_EQ(dir_names("pg"), (std::vector<std::string>{"other.prt.1", temp_name()}));
  EXPECT_EQ(read("pg/" + temp_name()), "three");
}

TEST_F(PurgeTest, FailedDeletionStillPutsTheNewestBack) {
  chmod(native("pg/p.prt.1").c_str(), 0444);  // a read-only file is not deleted
  // A failed deletion makes the result 0 but does not end the purge early: the newest version
  // still has to return from its temporary name.
  EXPECT_EQ(zel_purge_old_versions(u"c:\\pg\\p", u"prt"), 0);
  EXPECT_EQ(read("pg/p.prt.3"), "three");
  EXPECT_FALSE(fs::exists(native("pg/" + temp_name())));
  EXPECT_TRUE(fs::exists(native("pg/p.prt.1")));
  chmod(native("pg/p.prt.1").c_str(), 0644);
}

// --- File wrappers ---

struct HookLog {
  int adds = 0;
  int removes = 0;
  std::string name;
  FILE* added = nullptr;
  FILE* removed = nullptr;
};
// The hooks are plain functions without a context argument, so they leave their notes in a global.
// A test resets it before counting.
HookLog g_hooks;

intptr_t note_add(const char* name, FILE* stream) {
  g_hooks.adds++;
  // Kept as a copy, since the caller's text need not outlive the call.
  g_hooks.name = name;
  g_hooks.added = stream;
  return 0;
}

intptr_t note_remove(FILE* stream) {
  g_hooks.removes++;
  g_hooks.removed = stream;
  return 0;
}

// Hooks are kept under the registry's general pointer type.
template <typename F>
ZelHookFunc as_hook(F function) {
  // The step through void (*)() makes the change of function type explicit and avoids compiler
  // warnings about mismatched signatures. A hook must be cast back to its real type before it is
  // called.
  return reinterpret_cast<ZelHookFunc>(reinterpret_cast<void (*)()>(function));
}

void bind_file_hooks() {
  // The tests do not undo these bindings, so they last for the rest of the process.
  zel_rebind(ZEL_ADD_TEMP_FILE_HOOK, as_hook(note_add), nullptr);
  zel_rebind(ZEL_REMOVE_TEMP_FILE_HOOK, as_hook(note_remove), nullptr);
}

TEST_F(EntListTest, WrappersWorkWithoutHooks) {
  // Bindings persist, so in a shuffled or repeated run the hooks may already be there, and the
  // unhooked path can no longer be tested.
  if (zel_is_bound(ZEL_ADD_TEMP_FILE_HOOK) || zel_is_bound(ZEL_REMOVE_TEMP_FILE_HOOK)) {
    GTEST_SKIP() << "the hooks were bound by an earlier test";
  }
  FILE* stream = nullptr;
  ASSERT_EQ(zel_file_open("c:\\plain.txt", &stream, "w"), 0);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(zel_file_write(stream, "abc", 3, nullptr), 0);
  EXPECT_EQ(zel_file_close(&stream), 0);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(read("plain.txt"), "abc");
}

TEST_F(EntListTest, HooksHearOfOpensAndCloses) {
  bind_file_hooks();
  g_hooks = HookLog{};
  FILE* stream = nullptr;
  ASSERT_EQ(zel_file_open("c:\\hooked.txt", &stream, "w"), 0);
  EXPECT_EQ(g_hooks.adds, 1);
  EXPECT_EQ(g_hooks.name, "c:\\hooked.txt");
  EXPECT_EQ(g_hooks.added, stream);
  // The close clears stream, so its old value is saved for the comparison. It is compared but not
  // used as a stream again.
  FILE* opened = stream;
  EXPECT_EQ(zel_file_close(&stream), 0);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(g_hooks.removes, 1);
  EXPECT_EQ(g_hooks.removed, opened);

  // A stream already cleared, or none at all: -2 and no hook.
  EXPECT_EQ(zel_file_close(&stream), -2);
  EXPECT_EQ(zel_file_close(nullptr), -2);
  EXPECT_EQ(g_hooks.removes, 1);

  // A failed open tells nobody.
  stream = reinterpret_cast<FILE*>(&g_hooks);
  EXPECT_EQ(zel_file_open("c:\\no\\such\\dir\\x.txt", &stream, "r"), -4);
  // stream held a non-null value before the call, so null here proves that a failed open clears
  // the output.
  EXPECT_EQ(stream, nullptr);
  // Without an output the open is a test only: the file is closed again.
  EXPECT_EQ(zel_file_open("c:\\made.txt", nullptr, "w"), 0);
  EXPECT_TRUE(fs::exists(native("made.txt")));
  // Still one each from the hooked file: neither the failed open nor the open without an output
  // reached a hook.
  EXPECT_EQ(g_hooks.adds, 1);
  EXPECT_EQ(g_hooks.removes, 1);
}

TEST_F(EntListTest, WrapperResults) {
  char buffer[16] = {};
  size_t n = 99;
  long position = 0;
  // Across these wrappers -2 stands for a missing stream, while -1 below reports an operation that
  // failed on an open one.
  EXPECT_EQ(zel_file_read(nullptr, buffer, 1, &n), -2);
  EXPECT_EQ(zel_file_write(nullptr, buffer, 1, &n), -2);
  EXPECT_EQ(zel_file_seek(nullptr, 0, SEEK_SET), -2);
  EXPECT_EQ(zel_file_tell(nullptr, &position), -2);

  FILE* stream = nullptr;
  ASSERT_EQ(zel_file_open("c:\\data.bin", &stream, "w"), 0);
  EXPECT_EQ(zel_file_write(stream, "0123456789", 10, &n), 0);
  EXPECT_EQ(n, 10u);
  // Reading a stream opened for writing only fails with the error flag.
  EXPECT_EQ(zel_file_read(stream, buffer, 4, &n), -1);
  EXPECT_EQ(zel_file_close(&stream), 0);

  ASSERT_EQ(zel_file_open("c:\\data.bin", &stream, "r"), 0);
  // Six of the ten bytes are skipped, so the read into the 16-byte buffer finds just the four
  // bytes "6789" and still returns 0. Callers have to check the count to notice a short read.
  EXPECT_EQ(zel_file_seek(stream, 6, SEEK_SET), 0);
  EXPECT_EQ(zel_file_tell(stream, &position), 0);
  EXPECT_EQ(position, 6);
  // Fewer bytes at the end of the file are no failure.
  EXPECT_EQ(zel_file_read(stream, buffer, sizeof buffer, &n), 0);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(std::string(buffer, n), "6789");
  EXPECT_EQ(zel_file_seek(stream, -100, SEEK_SET), -1);
  // 12345 is none of the SEEK_ constants.
  EXPECT_EQ(zel_file_seek(stream, 0, 12345), -1);
  // Writing to a stream opened for reading stores nothing.
  EXPECT_EQ(zel_file_write(stream, "x", 1, &n), -1);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(zel_file_close(&stream), 0);
}

TEST_F(EntListTest, CloseThatLosesBufferedDataFails) {
  FILE* stream = nullptr;
  ASSERT_EQ(zel_file_open("c:\\lost.txt", &stream, "w"), 0);
  // Eight bytes fit in the stream's buffer, so the write succeeds before anything reaches the
  // disk. The loss can first be seen when the close flushes them, which is why its result matters.
  EXPECT_EQ(zel_file_write(stream, "buffered", 8, nullptr), 0);
  win_fault_set(WinFaultKind::write, 1);  // the flush at the close
  EXPECT_EQ(zel_file_close(&stream), -1);
  // The stream is cleared even though the close failed: after fclose it may not be used again,
  // whatever the result. A second close therefore gives -2 and does not touch a dead stream.
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(zel_file_close(&stream), -2);
}

}  // namespace
