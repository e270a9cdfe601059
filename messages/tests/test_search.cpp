// Tests of the search-component store, path lists and the searches along
// component lists, on real directories below a private drive C:.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/pfalist.h"
#include "files/pfaopen.h"
#include "files/tests/wide_support.h"
#include "files/widefile.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/hook.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "messages/remotefs.h"
#include "messages/search.h"
#include "messages/tests/search_fixture.h"
#include "platform/tests/temp_root.h"

namespace {

// The helpers turn the wide, fixed-size results of the search into narrow strings and vectors, so
// that a test can compare a whole outcome in one line. They also take care of who owns the arrays
// that come back.
class SearchTest : public SearchFixture {
 protected:
  // The first match along the list, or "-" when there is none.
  static std::string search(const std::string& name, const char16_t* ext, const char* list) {
    ZelWchar out[ZEL_SEARCH_PATH_UNITS] = {0};
    // A dash instead of an empty string keeps a miss apart from a match that left the buffer
    // empty.
    if (!zel_perform_search(W(name).c_str(), ext, list, out)) return "-";
    return N(out);
  }
  static std::vector<std::string> matches(const char16_t* component, const std::string& name,
                                          int first_only = 0) {
    // Starting at -1 makes the loop below run zero times if the call leaves the count unset.
    int32_t count = -1;
    SearchPath* list = zel_search_component_matches(component, W(name).c_str(), &count, first_only);
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; i++) out.push_back(N(list[i]));
    // The array of matches belongs to the caller and has to be released here; a search without
    // matches may return null.
    if (list != nullptr) XAR_FREE(&list);
    return out;
  }
  // The array stays with the component, so it is not released, unlike the one in matches(). A
  // negative count is an error code and yields an empty vector.
  static std::vector<std::string> paths(const char* component) {
    SearchPath* list = nullptr;
    const int32_t count = zel_search_component_paths(component, &list);
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; i++) out.push_back(N(list[i]));
    return out;
  }
  // Builds a path list from one string, which the append call splits into directories, and hands
  // it to a component. The component keeps the pointer, so the list has to be on the heap and is
  // not released here.
  static void set_path_list(const char16_t* name, const std::string& text) {
    auto* list = static_cast<SearchPathList*>(getmem(sizeof(SearchPathList)));
    // A count of -1 marks a list that was never filled, so the append starts a new array.
    list->count = -1;
    zel_search_path_list_append(W(text).c_str(), list);
    ASSERT_EQ(zel_search_component_set(name, u"", SEARCH_PATH_LIST, list), 1);
  }
};

using Strings = std::vector<std::string>;

TEST_F(SearchTest, NamesIgnoreCaseAndHoldThirtyOneCharacters) {
  ASSERT_EQ(zel_search_component_set_dir(u"current_dir", u"C:\\a\\"), 1);
  EXPECT_EQ(N(zel_search_component_value(u"CURRENT_DIR")), "C:\\a\\");
  EXPECT_EQ(zel_search_component_find(u"Current_Dir"), zel_search_component_find(u"CURRENT_DIR"));
  // The other spelling reaches the same entry, so this replaces the value instead of adding a
  // second component.
  ASSERT_EQ(zel_search_component_set_dir(u"CURRENT_DIR", u"C:\\b\\"), 1);  // replaced
  EXPECT_EQ(N(zel_search_component_value(u"current_dir")), "C:\\b\\");

  const std::u16string name31(31, u'N'), name32(32, u'N');
  EXPECT_EQ(zel_search_component_set_dir(name31.c_str(), u"C:\\"), 1);
  // A name of 32 characters is refused, not cut: cut to 31 it would overwrite the component set
  // just above.
  EXPECT_EQ(zel_search_component_set_dir(name32.c_str(), u"C:\\"), 0);
  EXPECT_EQ(zel_search_component_value(name32.c_str()), nullptr);

  // A value that does not fit is refused, never cut to the name of another
  // directory.
  const std::u16string fits = u"C:\\" + std::u16string(ZEL_SEARCH_PATH_UNITS - 4, u'd');
  // Three characters of drive and ZEL_SEARCH_PATH_UNITS - 4 of name leave exactly one unit for the
  // terminator.
  ASSERT_EQ(zel_search_component_set_dir(u"LONG", fits.c_str()), 1);
  EXPECT_EQ(std::u16string(zel_search_component_value(u"LONG")), fits);
  // One character more is refused and the old value stays. For a name not yet in the store, as
  // below, the refusal must not leave an entry behind.
  EXPECT_EQ(zel_search_component_set_dir(u"LONG", (fits + u"e").c_str()), 0);
  EXPECT_EQ(std::u16string(zel_search_component_value(u"LONG")), fits);
  EXPECT_EQ(zel_search_component_set_dir(u"NEW_LONG", (fits + u"e").c_str()), 0);
  EXPECT_EQ(zel_search_component_find(u"NEW_LONG"), nullptr);

  EXPECT_EQ(zel_search_component_value(u"UNKNOWN"), nullptr);
  ASSERT_EQ(zel_search_component_set_dir(u"EMPTY", u""), 1);
  // An empty value reads as null, just like an unknown name. Only zel_search_component_find tells
  // the two apart.
  EXPECT_EQ(zel_search_component_value(u"EMPTY"), nullptr);  // empty value
  EXPECT_NE(zel_search_component_find(u"EMPTY"), nullptr);
}

// The component is stored with an empty value, and the directory is worked out each time it is
// asked for. That is why the value changes after zel_chdir_ws without another set, and why it
// comes with its trailing backslash.
TEST_F(SearchTest, CurrentDirectoryComponentFollowsTheCurrentDirectory) {
  dir("work");
  ASSERT_EQ(zel_search_component_set(u"CURRENT_DIR", u"", SEARCH_CURRENT_DIR, nullptr), 1);
  EXPECT_EQ(N(zel_search_component_value(u"CURRENT_DIR")), "C:\\");
  ASSERT_EQ(zel_chdir_ws(u"C:\\work"), 1);
  EXPECT_EQ(N(zel_search_component_value(u"CURRENT_DIR")), "C:\\work\\");
  file("work/here.res");
  EXPECT_EQ(search("here", u".res", "CURRENT_DIR"), "C:\\work\\here.res");
}

// The store's entries move when their buckets grow; what the getters hand
// out must not.
TEST_F(SearchTest, HandedOutValuesSurviveLaterComponents) {
  ASSERT_EQ(zel_search_component_set_dir(u"FIRST", u"C:\\first\\"), 1);
  const ZelWchar* value = zel_search_component_value(u"FIRST");
  SearchComponent* comp = zel_search_component_find(u"FIRST");
  // Enough additions to make the store grow while the two pointers above are still held.
  for (int i = 0; i < 2000; i++) {
    const std::u16string name = W("C" + std::to_string(i));
    ASSERT_EQ(zel_search_component_set_dir(name.c_str(), u"C:\\"), 1);
  }
  EXPECT_EQ(zel_search_component_find(u"FIRST"), comp);
  // Reads through the old pointer on purpose; a fresh lookup would not show whether the text had
  // moved.
  EXPECT_EQ(N(value), "C:\\first\\");
}

TEST_F(SearchTest, TraceAtLevel1958) {
  zel_set_debug_level(1958);
  testing::internal::CaptureStdout();
  zel_search_component_set_dir(u"LIB", u"C:\\lib\\");
  // Forty characters are more than a name may have, so the trace reports the refusal and still
  // prints the name in full.
  zel_search_component_set_dir(std::u16string(40, u'X').c_str(), u"C:\\");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "zel_search_component_set:\n  LIB set to C:\\lib\\\n"
            "zel_search_component_set:\n  " +
                std::string(40, 'X') + " NOT set to C:\\\n");

  // Created outside the captures, so that only the search itself can add to the compared output.
  file("lib/f.res");
  testing::internal::CaptureStdout();
  EXPECT_EQ(search("f", u".res", "NONE,LIB"), "C:\\lib\\f.res");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "zel_perform_search:  searching for f.res\n    in NONE,LIB\n\n"
            "zel_search_component_matches:\n  FOUND C:\\lib\\f.res\n  IN LIB\n");
}

// A semicolon wins over a comma and a comma over a blank, and only the strongest one present
// splits the string. "C:\a;C:\b c" therefore keeps the blank in its second piece, while "C:\b c"
// alone is cut at it. Empty pieces and directories that do not exist are dropped, and the rest get
// a trailing backslash.
TEST_F(SearchTest, PathStringsSplitAtTheirStrongestSeparator) {
  dir("a");
  dir("b");
  dir("b c");
  struct Case {
    const char* text;
    Strings dirs;
  } cases[] = {
      {"C:\\a;C:\\b c", {"C:\\a\\", "C:\\b c\\"}},  // ';' only: pieces keep blanks
      {"C:\\a,C:\\b", {"C:\\a\\", "C:\\b\\"}},
      {"C:\\a C:\\b", {"C:\\a\\", "C:\\b\\"}},
      {"C:\\b c", {"C:\\b\\"}},  // splits at the blank: "c" is no directory
      {" ", {}},
      {"C:\\a;;C:\\missing;C:\\b", {"C:\\a\\", "C:\\b\\"}},
      {"C:\\a", {"C:\\a\\"}},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty store, so the list of the case before cannot supply a
    // directory.
    zel_search_store_reset();
    set_path_list(u"PATHS", c.text);
    EXPECT_EQ(paths("PATHS"), c.dirs) << c.text;
  }
}

TEST_F(SearchTest, PathListComponents) {
  dir("a");
  dir("b");
  // No count is passed along, so the empty string is what ends the array.
  const char entries[][ZEL_SEARCH_PATH_UNITS] = {"C:\\a", "C:\\missing", ""};
  zel_search_component_set_paths("USR_PATHS", entries);
  EXPECT_EQ(paths("USR_PATHS"), Strings{"C:\\a\\"});
  EXPECT_EQ(zel_search_component_find(u"USR_PATHS")->type, SEARCH_PATH_LIST);
  zel_search_component_add_paths("usr_paths", u"C:\\b");
  EXPECT_EQ(paths("USR_PATHS"), (Strings{"C:\\a\\", "C:\\b\\"}));
  // A path is found with or without its trailing backslash, but only as a whole: "C:\" is the
  // parent of both entries and does not count.
  EXPECT_EQ(zel_search_component_has_path("USR_PATHS", u"C:\\b\\"), 1);
  EXPECT_EQ(zel_search_component_has_path("USR_PATHS", u"C:\\a"), 1);
  EXPECT_EQ(zel_search_component_has_path("USR_PATHS", u"C:\\missing"), 0);
  EXPECT_EQ(zel_search_component_has_path("USR_PATHS", u"C:\\"), 0);

  // Codes for components that have no path list.
  zel_search_component_set_dir(u"DIR", u"C:\\a\\");
  zel_search_component_set(u"NOLIST", u"", SEARCH_PATH_LIST, nullptr);
  // The codes tell the reasons apart: -1 is a list that holds nothing yet, -2 a list component
  // without a list, -3 a component of another type and -4 an unknown name.
  EXPECT_EQ(zel_search_component_paths("NOLIST", nullptr), -2);
  EXPECT_EQ(zel_search_component_paths("DIR", nullptr), -3);
  EXPECT_EQ(zel_search_component_paths("UNKNOWN", nullptr), -4);
  zel_search_component_add_paths("DIR", u"C:\\b");  // not a path list: nothing
  EXPECT_EQ(N(zel_search_component_value(u"DIR")), "C:\\a\\");
  zel_search_component_set_paths("DIR", nullptr);  // nothing for a NULL list
  EXPECT_EQ(zel_search_component_find(u"DIR")->type, SEARCH_DIR);

  // Clearing keeps the component and its type, so the add that follows can fill it again.
  EXPECT_EQ(zel_search_component_clear_paths("USR_PATHS"), 1);
  EXPECT_EQ(zel_search_component_paths("USR_PATHS", nullptr), -1);
  zel_search_component_add_paths("USR_PATHS", u"C:\\b");  // filled again
  EXPECT_EQ(paths("USR_PATHS"), Strings{"C:\\b\\"});
  EXPECT_EQ(zel_search_component_clear_paths("DIR"), 0);
  EXPECT_EQ(zel_search_component_clear_paths("UNKNOWN"), 0);

  // This list lives on the stack and the component shares it instead of copying it. The component
  // has to let go of it before the array is released and the function returns.
  SearchPathList other = {nullptr, -1};
  zel_search_path_list_append(u"C:\\a", &other);
  EXPECT_EQ(zel_search_component_set_list("USR_PATHS", &other), 1);
  EXPECT_EQ(paths("USR_PATHS"), Strings{"C:\\a\\"});
  EXPECT_EQ(zel_search_component_set_list("DIR", &other), 0);
  zel_search_component_set(u"USR_PATHS", u"", SEARCH_DIR, nullptr);  // stop sharing `other`
  XAR_FREE(&other.paths);
}

TEST_F(SearchTest, PathListSearchSkipsDirectoriesThatDisappeared) {
  file("a/f.prt");
  file("b/f.prt");
  file("b/g.prt");
  // Both directories must exist at this point, because missing ones are dropped when the list is
  // built. Removing "a" afterwards leaves it in the list, so the search has to pass over it.
  set_path_list(u"PATHS", "C:\\a;C:\\b");
  EXPECT_EQ(matches(u"PATHS", "f.prt"), (Strings{"C:\\a\\f.prt", "C:\\b\\f.prt"}));
  EXPECT_EQ(matches(u"PATHS", "f.prt", 1), Strings{"C:\\a\\f.prt"});
  // Asking for the first match only must not end the walk at a directory without one: "a" has no
  // g.prt, so the hit comes from "b".
  EXPECT_EQ(matches(u"PATHS", "g.prt", 1), Strings{"C:\\b\\g.prt"});
  remove("a");
  EXPECT_EQ(search("f", u".prt", "PATHS"), "C:\\b\\f.prt");
}

TEST_F(SearchTest, PerformSearchNames) {
  file("lib/part.prt.1");
  file("lib/part.prt.3");
  file("lib/menu.res");
  file("lib/notes.txt");
  file("lib/plain.prt");
  zel_search_component_set_dir(u"LIB", u"C:\\lib\\");
  // A dash stands for no match. With versions 1 and 3 stored, "part.prt.-1" steps back over the
  // stored ones and gives 1, not 2. A name with a directory and a version comes back unchanged,
  // while one with a directory but no version is still looked up on disk and can miss.
  struct Case {
    const char* name;
    const char16_t* ext;
    const char* found;
  } cases[] = {
      {"menu", u".res", "C:\\lib\\menu.res"},        // the extension becomes the type
      {"MENU.RES", u".res", "C:\\lib\\menu.res"},    // the name found on disk
      {"notes.txt", u".res", "C:\\lib\\notes.txt"},  // own type kept at level 0
      {"part", u".prt", "C:\\lib\\part.prt.3"},      // the newest version
      {"part.prt.1", nullptr, "C:\\lib\\part.prt.1"},
      {"part.prt.-1", nullptr, "C:\\lib\\part.prt.1"},  // one back from the newest
      {"part.prt.2", nullptr, "-"},
      {"plain", u".prt", "C:\\lib\\plain.prt"},  // version 1 as stored
      {"plain.prt.1", nullptr, "C:\\lib\\plain.prt"},
      {"missing", u".prt", "-"},
      {"C:\\lib\\part", u".prt", "C:\\lib\\part.prt.3"},  // a directory: no list walk
      {"C:\\lib\\missing", u".prt", "-"},
      {"C:\\nowhere\\x.prt.7", u".prt", "C:\\nowhere\\x.prt.7"},  // unchanged, no disk
      {"fs||remote.prt", u".prt", "fs||remote.prt"},
  };
  for (const Case& c : cases) EXPECT_EQ(search(c.name, c.ext, "LIB"), c.found) << c.name;
}

TEST_F(SearchTest, PerformSearchRefusesBadArguments) {
  ZelWchar out[ZEL_SEARCH_PATH_UNITS];
  // The component and the file are valid, so each refusal below comes from the one bad argument in
  // its call.
  zel_search_component_set_dir(u"LIB", u"C:\\");
  file("menu.res");
  // The result is 0 at both levels; only the message depends on the level.
  for (int level : {0, 1}) {
    zel_set_debug_level(level);
    testing::internal::CaptureStdout();
    EXPECT_EQ(zel_perform_search(nullptr, u".res", "LIB", out), 0);
    EXPECT_EQ(zel_perform_search(u"", u".res", "LIB", out), 0);
    // The extension has to start with its dot.
    EXPECT_EQ(zel_perform_search(u"menu", u"res", "LIB", out), 0);
    EXPECT_EQ(zel_perform_search(u"menu", u".res", "", out), 0);
    EXPECT_EQ(zel_perform_search(u"menu", u".res", nullptr, out), 0);
    EXPECT_EQ(zel_perform_search(u"menu", u".res", "LIB", nullptr), 0);
    std::string expected;
    // One line for each of the six calls at level 1, and none at level 0.
    for (int i = 0; level != 0 && i < 6; i++)
      expected += "ZEL_PERFORM_SEARCH: invalid input arguments\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
  }
  // A type other than the extension fails at any level but 0.
  file("notes.txt");
  testing::internal::CaptureStdout();
  // The loop above leaves the level at 1, which this check needs: at level 0 a name keeps its own
  // type and would be found.
  EXPECT_EQ(search("notes.txt", u".res", "LIB"), "-");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ZEL_PERFORM_SEARCH: extension mismatch.\n");
  // The type and the extension are compared without regard to case, and the result has the
  // spelling found on disk.
  EXPECT_EQ(search("notes.TXT", u".txt", "LIB"), "C:\\notes.txt");
}

TEST_F(SearchTest, FamilyWalkStopsAtTheFirstComponentThatMatched) {
  file("one/f.res");
  file("two/f.res");
  file("two/g.res");
  zel_search_component_set_dir(u"ONE", u"C:\\one\\");
  zel_search_component_set_dir(u"TWO", u"C:\\two\\");
  zel_search_component_set_dir(u"EMPTY", u"");
  // The directory holds a matching file, so if SEARCH_NONE were searched after all, the first
  // expectation would give the file in "one".
  zel_search_component_set(u"NEVER", u"C:\\one\\", SEARCH_NONE, nullptr);
  EXPECT_EQ(search("f", u".res", "UNKNOWN,EMPTY,NEVER,TWO,ONE"), "C:\\two\\f.res");
  EXPECT_EQ(search("f", u".res", "ONE,TWO"), "C:\\one\\f.res");
  // Empty names between commas or at the end of the list are passed over.
  EXPECT_EQ(search("g", u".res", "ONE,,TWO,"), "C:\\two\\g.res");

  // A family component walks its own list of names.
  static const char names[] = "ONE,TWO";
  // For a family the list argument carries a string of component names, hence the cast. The string
  // is static because the component keeps the pointer.
  zel_search_component_set(u"BOTH", u"", SEARCH_FAMILY,
                           reinterpret_cast<SearchPathList*>(const_cast<char*>(names)));
  // Within a single family component the matches of all its members are collected, whereas the
  // walk along a list stops at the first component that has some.
  EXPECT_EQ(matches(u"BOTH", "f.res"), (Strings{"C:\\one\\f.res", "C:\\two\\f.res"}));
  EXPECT_EQ(search("g", u".res", "BOTH"), "C:\\two\\g.res");
}

// Patterns match without regard to case and the names come back as stored. The trailing star in
// "*.prt*" is what lets in "d.prt.2".
TEST_F(SearchTest, WildcardsListEveryMatchingEntry) {
  file("lib/a.prt");
  file("lib/B.PRT");
  file("lib/c.asm");
  file("lib/d.prt.2");
  zel_search_component_set_dir(u"LIB", u"C:\\lib");  // no trailing backslash
  Strings found = matches(u"LIB", "*.prt*");
  // The order in which a directory is read is not fixed, so the result is sorted; capitals come
  // first, which puts B.PRT in front.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (Strings{"C:\\lib\\B.PRT", "C:\\lib\\a.prt", "C:\\lib\\d.prt.2"}));
  // Two files match and either may be read first, so only the number is checked.
  EXPECT_EQ(matches(u"LIB", "*.prt", 1).size(), 1u);
  EXPECT_EQ(matches(u"LIB", "*.drw"), Strings{});
  EXPECT_EQ(matches(u"LIB", "c.as?"), Strings{"C:\\lib\\c.asm"});
  zel_search_component_set_dir(u"GONE", u"C:\\gone\\");
  EXPECT_EQ(matches(u"GONE", "*"), Strings{});
}

TEST_F(SearchTest, ComponentTypesWithoutDirectories) {
  // The search does not accept this type: it reports a bad flag and goes on without a match.
  zel_search_component_set(u"BAD", u"C:\\", 3, nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(matches(u"BAD", "x"), Strings{});
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "zel_search_component_matches: bad component flag.\n");

  // Nothing binds the project baseline: it matches nothing.
  zel_search_component_set(u"BASE", u"C:\\", SEARCH_PROJ_BASELINE, nullptr);
  if (!zel_is_bound("proj_search_baseline")) {
    EXPECT_EQ(matches(u"BASE", "x.prt"), Strings{});
  }
  static auto baseline = [](const ZelWchar* name, ZelWchar* found) -> int {
    zel_wstrcpy(found, u"C:\\base\\");
    zel_wstrcat(found, name);
    // This hook reports success with 1, whereas the find operation of a file system further down
    // does so with 0.
    return 1;
  };
  using Baseline = int (*)(const ZelWchar*, ZelWchar*);
  zel_rebind("proj_search_baseline",
             reinterpret_cast<ZelHookFunc>(reinterpret_cast<void (*)()>(Baseline(baseline))),
             nullptr);
  EXPECT_EQ(matches(u"BASE", "x.prt"), Strings{"C:\\base\\x.prt"});

  // The workspace and a remote directory value ask the first file system.
  zel_search_component_set(u"PDM_WORKSPACE", u"", SEARCH_PDM_WORKSPACE, nullptr);
  // The bars at the end mark the value as remote, so the name goes to the file system and is not
  // looked for on disk.
  zel_search_component_set_dir(u"REMOTE", u"ws||");
  EXPECT_EQ(matches(u"PDM_WORKSPACE", "x.prt"), Strings{});
  using Find = int (*)(const ZelWchar*, const ZelWchar*, ZelWchar*);
  static auto find = [](const ZelWchar*, const ZelWchar* name, ZelWchar* found) -> int {
    zel_wstrcpy(found, name);
    return 0;
  };
  // Zero is the lowest priority that registration accepts, and the slots not set here stay null.
  RemoteFsOps ops{};
  ops.version = ZEL_REMOTE_FS_OPS_VERSION;
  ops.ops[ZEL_REMOTE_FS_OP_FIND] =
      reinterpret_cast<RemoteFsOp>(reinterpret_cast<void (*)()>(Find(find)));
  ASSERT_EQ(zel_remote_fs_register(u"ws", &ops), 0);
  // The file system returns the bare name; its registered name and the bars are put in front.
  EXPECT_EQ(matches(u"PDM_WORKSPACE", "x.prt"), Strings{"ws||x.prt"});
  EXPECT_EQ(search("x", u".prt", "REMOTE"), "ws||x.prt");
  // The table serves the whole process, so an entry left here would answer searches in later
  // tests.
  zel_remote_fs_unregister(u"ws");
}

// A library directory's catalogue: fixed-length lines, records sorted by
// type and name.
TEST_F(SearchTest, LibraryCatalogueGivesTheNameInItsSubdirectory) {
  dir("libs/std.lib/parts");
  file("libs/std.lib/parts/bolt.prt");
  std::string text;
  char line[300];
  // The header is the name and the number of records, each padded to 32 characters.
  snprintf(line, sizeof line, "%-32s%-32d\n", "std_lib", 2);
  text += line;
  // A record is a type of 4 characters, a name of 32 and a subdirectory of 220, so 256 and the
  // line end. The buffer of 300 holds that with its terminator.
  snprintf(line, sizeof line, "%-4d%-32s%-220s\n", 1, "asm1", "asms\\");
  text += line;
  snprintf(line, sizeof line, "%-4d%-32s%-220s\n", 2, "bolt", "parts\\");
  text += line;
  // The catalogue is named after its directory with the dot turned into an underscore: "std.lib"
  // gives "std_lib". The temporary stream closes at the end of the statement, so the file is
  // complete before the search reads it.
  std::ofstream(root_.drive_c() + "/libs/std.lib/std_lib.ctg.1") << text;
  zel_search_component_set(u"ZEL_LIBRARY_DIR", u"C:\\libs\\std.lib\\", SEARCH_LIBRARY_CATALOGUE,
                           nullptr);
  EXPECT_EQ(matches(u"ZEL_LIBRARY_DIR", "BOLT.PRT"), Strings{"C:\\libs\\std.lib\\parts\\bolt.prt"});
  EXPECT_EQ(matches(u"ZEL_LIBRARY_DIR", "nut.prt"), Strings{});
  // "bolt" is recorded under type 2 only, so asking for it as an assembly finds nothing.
  EXPECT_EQ(matches(u"ZEL_LIBRARY_DIR", "bolt.asm"), Strings{});
}

// A product may find family instances through their generic files.
int fam_hook_found(const ZelWchar* dir, const ZelWchar* generic, ZelWchar* found) {
  // Answers for one directory and one generic only. This fixes what the search must pass: the
  // directory with its backslash, and the generic with the extension added.
  if (zel_wstrcmp(dir, u"C:\\lib\\") != 0 || zel_wstrcmp(generic, u"gen.prt") != 0) return 0;
  zel_wstrcpy(found, u"C:\\lib\\gen.prt.2");
  return 1;
}
int fam_hook_none(const ZelWchar*, const ZelWchar*, ZelWchar*) { return 0; }

TEST_F(SearchTest, FamilyInstancesThroughTheHook) {
  file("lib/gen.prt.1");
  file("lib/gen.prt.2");
  using Hook = int (*)(const ZelWchar*, const ZelWchar*, ZelWchar*);
  auto as_hook = [](Hook f) {
    return reinterpret_cast<ZelHookFunc>(reinterpret_cast<void (*)()>(f));
  };
  // Has to come before the store is reset, because the new store fetches whatever is bound at that
  // time.
  zel_rebind("find_file_fam_name", as_hook(fam_hook_found), nullptr);
  zel_search_store_reset();  // the hook is fetched once per store
  zel_search_component_set_dir(u"OTHER", u"C:\\");
  zel_search_component_set_dir(u"LIB", u"C:\\lib\\");
  // The hook declines for OTHER and finds "gen.prt.2" for LIB. The result takes the directory and
  // version from that file and the name from the request, so it is not itself a file on disk.
  EXPECT_EQ(search("inst<gen>", u".prt", "OTHER,LIB"), "C:\\lib\\inst<gen>.prt.2");
  EXPECT_EQ(search("inst<gen>", u".drw", "OTHER,LIB"), "-");  // only parts and assemblies
  EXPECT_EQ(search("gen", u".prt", "OTHER,LIB"), "C:\\lib\\gen.prt.2");
  // Stores set up after this one fetch a hook that finds no instances.
  zel_rebind("find_file_fam_name", as_hook(fam_hook_none), nullptr);
}

TEST_F(SearchTest, CollectDirectories) {
  dir("a");
  dir("b");
  zel_search_component_set_dir(u"ONE", u"C:\\one\\");
  // The stored text must be ignored in favour of the real current directory, which is "C:\" here.
  zel_search_component_set(u"CURRENT_DIR", u"stale", SEARCH_CURRENT_DIR, nullptr);
  set_path_list(u"PATHS", "C:\\a;C:\\b");
  zel_search_component_set(u"NOLIST", u"", SEARCH_PATH_LIST, nullptr);
  // Never filled, so it adds nothing to the result, as do the unknown name and the component
  // without a list.
  auto* unfilled = static_cast<SearchPathList*>(getmem(sizeof(SearchPathList)));
  unfilled->count = -1;
  zel_search_component_set(u"UNFILLED", u"", SEARCH_PATH_LIST, unfilled);

  const ZelWchar** dirs = zel_search_collect_dirs("ONE,UNKNOWN,CURRENT_DIR,PATHS,NOLIST,UNFILLED");
  ASSERT_NE(dirs, nullptr);
  Strings got;
  // The array has no count and ends with a null pointer. When nothing was collected the result is
  // null itself, not an empty array.
  for (int i = 0; dirs[i] != nullptr; i++) got.push_back(N(dirs[i]));
  EXPECT_EQ(got, (Strings{"C:\\one\\", "C:\\", "C:\\a\\", "C:\\b\\"}));
  EXPECT_EQ(zel_search_collect_dirs("UNKNOWN,UNFILLED"), nullptr);
  EXPECT_EQ(zel_search_collect_dirs(""), nullptr);
}

TEST_F(SearchTest, SearchFopen) {
  file("one/f.txt", "one");
  file("two/f.txt", "two");
  file("two/v.txt.1", "v1");
  file("two/v.txt.2", "v2");
  file("elsewhere/f.txt", "elsewhere");
  zel_search_component_set_dir(u"ONE", u"C:\\one\\");
  zel_search_component_set_dir(u"TWO", u"C:\\two\\");
  // Opens the file along the list and returns its first line, or a dash when the open fails. The
  // files differ in content, so the text shows which one was opened. The record has to be
  // initialised before its name is set, and it is closed only if it was opened.
  auto open_text = [](const char* name, const char16_t* list, int version, int* status) {
    ZelFile rec;
    pfa_init_zel_file(&rec);
    pfa_set_full_name(&rec, name);
    *status = pfa_search_fopen(&rec, list, "r", version);
    if (*status != 0) return std::string("-");
    char line[64] = "";
    int length = 0;
    pfa_fgets(&rec, sizeof line, &length, line);
    pfa_close(&rec);
    return std::string(line);
  };
  int status = -1;
  EXPECT_EQ(open_text("f.txt", u"TWO,ONE", 0, &status), "two");
  EXPECT_EQ(open_text("f.txt", u"UNKNOWN,ONE,TWO", 0, &status), "one");
  // A name with its own directory is opened there, although both listed directories hold a file of
  // that name.
  EXPECT_EQ(open_text("C:\\elsewhere\\f.txt", u"ONE,TWO", 0, &status), "elsewhere");
  EXPECT_EQ(open_text("v.txt", u"ONE,TWO", 0, &status), "v2");  // the newest
  EXPECT_EQ(open_text("v.txt", u"ONE,TWO", 1, &status), "v1");
  EXPECT_EQ(open_text("missing.txt", u"ONE,TWO", 0, &status), "-");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(open_text("f.txt", u"UNKNOWN", 0, &status), "-");
  // A list without a known component gives the same status as a file that is in none of the
  // directories.
  EXPECT_EQ(status, 1);

  zel_set_debug_level(1958);
  testing::internal::CaptureStdout();
  EXPECT_EQ(open_text("f.txt", u"TWO", 0, &status), "two");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "pfa_search_fopen 2 : opening C:\\two\\f.txt\n");
}

TEST_F(SearchTest, SearchWithoutVersions) {
  file("lib/a.prt.2");
  file("lib/plain.res");
  file("top.res");
  zel_search_component_set_dir(u"LIB", u"C:\\lib\\");
  ZelWchar out[ZEL_SEARCH_PATH_UNITS];
  ASSERT_EQ(zel_perform_search_no_ver(u"plain.res", u".res", "LIB", out), 1);
  EXPECT_EQ(N(out), "C:\\lib\\plain.res");
  // The name is tried exactly as written, so "a.prt.2" does not count for "a.prt". Asked for with
  // its number, as below, it is an ordinary file name.
  EXPECT_EQ(zel_perform_search_no_ver(u"a.prt", u".prt", "LIB", out), 0);  // no versions
  ASSERT_EQ(zel_perform_search_no_ver(u"a.prt.2", nullptr, "LIB", out), 1);
  // The list names no known component, so the match comes from the current directory.
  ASSERT_EQ(zel_perform_search_no_ver(u"top.res", u".res", "UNKNOWN", out), 1);  // current dir
  EXPECT_EQ(N(out), "C:\\top.res");
  // A name with a directory only gets its extension added and counts as found, even though the
  // directory does not exist.
  ASSERT_EQ(zel_perform_search_no_ver(u"C:\\none\\x", u".res", "LIB", out), 1);  // no disk
  EXPECT_EQ(N(out), "C:\\none\\x.res");
  EXPECT_EQ(zel_perform_search_no_ver(u"x", u"res", "LIB", out), 0);
}

}  // namespace

// A file name too long for any full name matches nothing, whatever the kind
// of component searched, and never runs past the search's own buffers.
TEST_F(SearchTest, OverLongFileNamesMatchNothing) {
  dir("lib");
  // Both components point at the same directory and differ in type, so each name goes through the
  // plain directory search and the catalogue search.
  zel_search_component_set_dir(u"LIB", u"C:\\lib\\");
  zel_search_component_set(u"CTG", u"C:\\lib\\", SEARCH_LIBRARY_CATALOGUE, nullptr);
  const std::string plain(600, 'a');
  // The star sends this name through the wildcard matching, while the plain one is looked up
  // exactly.
  const std::string pattern = std::string(600, 'a') + "*";
  for (const char16_t* component : {u"LIB", u"CTG"}) {
    for (const std::string& name : {plain, pattern}) {
      EXPECT_EQ(matches(component, name), Strings{}) << N(component) << " " << name.size();
    }
  }
}
