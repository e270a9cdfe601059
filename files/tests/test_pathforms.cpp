// Machine names, the slash and backslash path forms, directories under the
// system directory and the path record.
#include "files/pathforms.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/coreinit.h"
#include "files/pfa.h"
#include "files/tests/wide_support.h"
#include "files/widefile.h"
#include "foundation/wstring.h"
#include "messages/search.h"
#include "platform/tests/temp_root.h"

namespace {

// Runs the path helpers over tables of input and expected text, with S turning a null result into
// the text "(null)" so that it shows as a mismatch and not as a crash. Conversions on text alone
// run without a fixture, while tests that need real directories run on PathFormsDisk, which builds
// a private drive C and sets the system directory before the test body. The record tests start
// with zel_path_record_init, then fill the directory fields through a setter or by direct copy,
// and last compose names from them, so a wrong field shows up again in the composed name.
std::u16string S(const ZelWchar* text) { return text != nullptr ? std::u16string(text) : u"(null)"; }

// The fixed type 29 selects the row "i486_win95", the same text that the machine directory tests
// expect as a path component. Codes in the gaps (2, 15, 20, 31) and outside the table (-1, 1000)
// must give an empty string and not null, since EXPECT_STREQ tells the two apart.
TEST(MachineNames, TableRowsAndMissingCodes) {
  EXPECT_EQ(zel_get_machine_type(), 29);
  struct Case {
    int32_t code;
    const char* name;
  } cases[] = {
      {29, "i486_win95"}, {1, "vax"},     {21, "nec_risc"}, {24, "alpha_unix"}, {26, "alpha_vms"},
      {28, "r4000_nt"},   {33, "nec_mips"}, {32, "power_nt"}, {2, ""},          {15, ""},
      {0, ""},            {20, ""},       {31, ""},       {-1, ""},             {1000, ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(zel_get_machine_name(c.code), c.name) << c.code;
}

TEST(PathForms, SlashToBackslash) {
  // Three leading slashes and a letter stand for a drive, so "///c/x" becomes "c:\x", while two
  // slashes stay as a host prefix. Repeated separators are kept one for one here: "a//b" comes out
  // with two backslashes, unlike in the opposite conversion.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"///c/x", "c:\\x"},   {"///c", "c:"},       {"//h/x", "\\\\h\\x"}, {"/a/b", "\\a\\b"},
      {"a/b", "a\\b"},       {"abc", "abc"},       {"a//b", "a\\\\b"},    {"//", "\\\\"},
      {"///c//x", "c:\\\\x"}, {"c:/x", "c:\\x"},   {"", ""},              {"/", "\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(S(zel_path_slash_to_backslash(W(c.in).c_str())), W(c.out)) << c.in;
  }
  // Null is handed back as null, which callers can tell from the empty result of an empty path.
  EXPECT_EQ(zel_path_slash_to_backslash(nullptr), nullptr);
}

TEST(PathForms, BackslashToSlash) {
  // Runs of separators inside the path shrink to one slash, but a leading pair survives because it
  // marks a host. A drive needs a separator after it: "c:" and "c:x" give an empty text. The two
  // conversions are therefore not full inverses: "///c" becomes "c:", and "c:" does not lead back.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"c:\\x\\\\y", "///c/x/y"}, {"\\\\h\\x", "//h/x"}, {"c:x", ""},        {"c:", ""},
      {"\\a\\\\b", "/a/b"},        {"abc", "abc"},       {"a\\b", "a/b"},    {"a\\\\\\b", "a/b"},
      {"\\", "/"},                 {"a", "a"},           {"", ""},           {"c:\\", "///c/"},
      {"\\\\\\x", "///x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(S(zel_path_backslash_to_slash(W(c.in).c_str())), W(c.out)) << c.in;
  }
  EXPECT_EQ(zel_path_backslash_to_slash(nullptr), nullptr);
}

// Paths past the first buffer are converted whole; lengths around the
// buffer steps catch a drive prefix that is widened at the edge.
TEST(PathForms, LongPathsConvertWhole) {
  for (size_t body : {250u, 251u, 252u, 253u, 254u, 300u, 509u, 700u}) {
    std::string back = "c:";
    std::string slash = "///c";
    // Both texts grow by two characters a turn, so an odd target ends one above it: 251 gives 252
    // characters in the backslash form. The slash form is two longer, as "c:" becomes "///c";
    // targets 253 and 254 thus give 254 against 256 characters.
    while (back.size() < body) {
      back += "\\d";
      slash += "/d";
    }
    EXPECT_EQ(S(zel_path_backslash_to_slash(W(back).c_str())), W(slash)) << body;
    EXPECT_EQ(S(zel_path_slash_to_backslash(W(slash).c_str())), W(back)) << body;
  }
}

TEST(PathForms, DirToSlashForm) {
  // This form keeps the drive as "c:" and drops a trailing separator, except where it is the root
  // itself: "c:\dir\sub\" gives "c:/dir/sub", but "c:\" stays "c:/" and "\" stays "/". Without
  // that exception a root would turn into an empty or drive-relative path.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"c:\\dir\\sub\\", "c:/dir/sub"}, {"\\dir\\", "/dir"}, {"c:\\", "c:/"},
      {"dir\\sub\\", "dir/sub"},         {"c:dir\\", "c:dir"}, {"c:\\dir", "c:/dir"},
      {"\\", "/"},                       {"dir", "dir"},       {"", ""},
      {"c:", "c:"},
  };
  for (const Case& c : cases) {
    // The leading 'x' makes the empty input a real check: the function has to write a terminator,
    // or the old text would still be there.
    ZelWchar out[64] = {u'x', 0};
    zel_dir_to_slash_form(W(c.in).c_str(), out);
    EXPECT_EQ(S(out), W(c.out)) << c.in;
  }
}

TEST(PathForms, JoinBackslashPath) {
  // Exactly one separator ends up between the two parts, whether neither, one or both bring their
  // own. An absent or empty part counts as nothing, so "c:" alone becomes "c:\" and two absent
  // parts give "\". Without a prefix, a path that has a drive keeps it in front, while "a/b" gets
  // a leading backslash.
  struct Case {
    const char* prefix;  // NULL stands for no argument
    const char* path;
    const char* out;
  } cases[] = {
      {"c:\\a\\", "\\b", "c:\\a\\b"},
      {"c:\\a", "b", "c:\\a\\b"},
      {"c:\\a\\", "b", "c:\\a\\b"},
      {"c:/a", "b/c", "c:\\a\\b\\c"},
      {"c:", nullptr, "c:\\"},
      {"c:", "", "c:\\"},
      {nullptr, nullptr, "\\"},
      {"", "", "\\"},
      {nullptr, "c:/zel/text", "c:\\zel\\text"},
      {nullptr, "a/b", "\\a\\b"},
      {nullptr, "c:", "c:\\"},
      {"//h/x", "y", "\\\\h\\x\\y"},
  };
  for (const Case& c : cases) {
    const std::u16string prefix = c.prefix != nullptr ? W(c.prefix) : u"";
    const std::u16string path = c.path != nullptr ? W(c.path) : u"";
    ZelWchar out[64];
    // The strings above hold an empty text for an absent argument, so the null test is repeated
    // here to pass a true null pointer; null and "" are separate inputs with the same expected
    // result.
    zel_join_backslash_path(c.prefix != nullptr ? prefix.c_str() : nullptr,
                            c.path != nullptr ? path.c_str() : nullptr, out);
    EXPECT_EQ(S(out), W(c.out)) << (c.prefix ? c.prefix : "NULL") << " + " << (c.path ? c.path : "NULL");
  }
}

TEST(PathForms, DotRelativeBackslashAndLowerCase) {
  // The result is the reverse of what the function name suggests: 0 means dot-relative and 1 means
  // not. Only a first component of exactly "." or ".." counts, so ".a", "..." and "a\." all give
  // 1.
  struct Case {
    const char* path;
    int result;
  } cases[] = {
      {".", 0}, {"..", 0}, {".\\a", 0}, {"..\\a", 0}, {".a", 1}, {"...", 1}, {"a\\.", 1}, {"", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(zel_path_is_dot_relative(W(c.path).c_str()), c.result) << c.path;

  // One element more than the size the function works with: a backslash wrongly added after 255
  // characters, plus its terminator, would still land inside this array and fail the comparison.
  ZelWchar dir[ZEL_PATHFORM_SIZE + 1];
  zel_wstrcpy(dir, u"c:\\a");
  zel_path_add_backslash(dir);
  EXPECT_EQ(S(dir), u"c:\\a\\");
  // A second call must leave the path alone, so callers may add the separator without looking
  // first.
  zel_path_add_backslash(dir);
  EXPECT_EQ(S(dir), u"c:\\a\\");
  // 255 characters: no room for one more.
  const std::u16string full(ZEL_PATHFORM_SIZE - 1, u'a');
  zel_wstrcpy(dir, full.c_str());
  zel_path_add_backslash(dir);
  EXPECT_EQ(S(dir), full);

  // Only ASCII letters are lowered; U+00C9 has a lower-case form but must stay as it is. The text
  // is an array because the function writes into it.
  ZelWchar text[] = u"AbC:\\X_1\u00C9";
  zel_wstr_lower_in_place(text);
  EXPECT_EQ(S(text), u"abc:\\x_1\u00C9");
}

// Tests that need the file layer and the system directory: a private
// platform root, a fresh component store, C:\zel as the system directory.
class PathFormsDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    zel_search_store_reset();
    pfa_refresh_current_dir(nullptr);
    std::filesystem::create_directories(root_.drive_c() + "/zel");
    // The trailing backslash is kept by the setter, and the narrow directory builders show it
    // again in their results.
    zel_set_system_directory("C:\\zel\\");
  }
  // Runs before root_ is destroyed, as members go after TearDown; the next test then does not
  // start with this test's store.
  void TearDown() override { zel_search_store_reset(); }

  void mkdir(const std::string& rel) const { std::filesystem::create_directories(root_.drive_c() + "/" + rel); }
  void touch(const std::string& rel) const { std::ofstream(root_.drive_c() + "/" + rel) << "x"; }
  static std::string cwd() {
    // This is the directory of the process itself, whereas current_os_name asks the file layer.
    // Tests compare both, because a function that enters a directory for a while has to put both
    // back.
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
  }
  static std::u16string current_os_name() {
    ZelWchar out[ZEL_PATHFORM_SIZE];
    zel_getcwd_ws(out, ZEL_PATHFORM_SIZE);
    return out;
  }

  // Constructed before SetUp runs, so the drive's native path is already available there.
  TempPlatformRoot root_;
};

TEST_F(PathFormsDisk, SysdirPath) {
  struct Case {
    const char* sysdir;
    const char* rel;
    const char* out;
  } cases[] = {
      {"c:\\zel\\", "/text", "c:\\zel\\text"},
      {"c:\\zel", "/text/usascii", "c:\\zel\\text\\usascii"},
      {"c:\\zel\\", "\\text", "c:\\zel\\text"},
      {"\\\\host\\share\\zel\\", "/obj", "\\\\host\\share\\zel\\obj"},
  };
  for (const Case& c : cases) {
    // Replaces the fixture's directory for this row. With or without a trailing separator, and
    // with either kind of slash in the relative part, the result has one backslash at the joint;
    // the host form keeps its leading pair.
    zel_set_system_directory(c.sysdir);
    ZelWchar out[ZEL_PATHFORM_SIZE];
    zel_sysdir_path(c.rel, out);
    EXPECT_EQ(S(out), W(c.out)) << c.sysdir << " " << c.rel;
  }
}

TEST_F(PathFormsDisk, ResolveDirPathLeavesCurrentDirectory) {
  mkdir("sub/inner");
  touch("sub/file.txt");
  const std::string before = cwd();
  const std::u16string current = current_os_name();

  ZelWchar absolute[ZEL_PATHFORM_SIZE] = {};
  // This first answer becomes the reference for the other spellings below. It is checked only for
  // its drive and for "sub\inner", and the later forms must then equal it exactly.
  ASSERT_EQ(zel_resolve_dir_path(u"C:\\sub\\inner", absolute), 1);
  EXPECT_EQ(cwd(), before);
  EXPECT_EQ(current_os_name(), current);
  EXPECT_NE(N(absolute).find("sub\\inner"), std::string::npos) << N(absolute);
  EXPECT_EQ(N(absolute).rfind("C:\\", 0), 0u) << N(absolute);

  // Relative, with a trailing separator or a parent step: the same
  // canonical directory.
  for (const char16_t* other : {u"sub\\inner", u"C:\\sub\\inner\\", u"C:\\sub\\inner\\..\\inner"}) {
    ZelWchar out[ZEL_PATHFORM_SIZE] = {};
    EXPECT_EQ(zel_resolve_dir_path(other, out), 1) << N(other);
    EXPECT_EQ(S(out), S(absolute)) << N(other);
    EXPECT_EQ(cwd(), before);
  }
  // Missing directories and plain files cannot be entered.
  for (const char16_t* bad : {u"C:\\missing", u"C:\\sub\\file.txt", u"C:\\sub\\inner\\nothere\\"}) {
    // A null output is accepted, so the call can serve as a plain test whether a directory can be
    // entered. After a failure neither notion of the current directory may have moved.
    EXPECT_EQ(zel_resolve_dir_path(bad, nullptr), 0) << N(bad);
    EXPECT_EQ(cwd(), before);
    EXPECT_EQ(current_os_name(), current);
  }
  // No directory: the current one.
  for (const char16_t* blank : {u"", u" \t "}) {
    // Blanks and tabs count as no directory, just like an empty text and the null further down;
    // all of them succeed with the current directory.
    ZelWchar out[ZEL_PATHFORM_SIZE] = {};
    EXPECT_EQ(zel_resolve_dir_path(blank, out), 1);
    EXPECT_EQ(S(out), current);
  }
  ZelWchar out[ZEL_PATHFORM_SIZE] = {};
  EXPECT_EQ(zel_resolve_dir_path(nullptr, out), 1);
  EXPECT_EQ(S(out), current);
}

TEST_F(PathFormsDisk, NarrowDirectoryBuilders) {
  char out[ZEL_PATHFORM_SIZE];
  ASSERT_EQ(zel_get_machine_dir(out), 1);
  // The machine directories are made by appending "/i486_win95" to the system directory as stored,
  // hence the mixed "\/". The bin directory avoids a doubled separator, so the results cannot be
  // compared as text by prefix.
  EXPECT_STREQ(out, "C:\\zel\\/i486_win95");
  ASSERT_EQ(zel_get_machine_obj_dir(out), 1);
  EXPECT_STREQ(out, "C:\\zel\\/i486_win95/obj");
  ASSERT_EQ(zel_get_bin_dir(out), 1);
  EXPECT_STREQ(out, "C:\\zel\\bin");
  EXPECT_EQ(zel_get_bin_dir(nullptr), 0);

  // A system directory that makes the results reach 256 characters.
  const std::string long_dir = "C:\\" + std::string(ZEL_PATHFORM_SIZE - 8, 'l');
  zel_set_system_directory(long_dir.c_str());
  ASSERT_EQ(zel_get_bin_dir(out), 1);  // 251 characters still fit
  // Old content is put in so that the empty string afterwards proves that a failed call clears the
  // output.
  strcpy(out, "x");
  EXPECT_EQ(zel_get_machine_obj_dir(out), 0);
  EXPECT_STREQ(out, "");
  zel_set_system_directory((long_dir + "ll").c_str());
  strcpy(out, "x");
  EXPECT_EQ(zel_get_bin_dir(out), 0);
  EXPECT_STREQ(out, "");
}

TEST_F(PathFormsDisk, FindInObjDir) {
  mkdir("zel/i486_win95/obj");
  touch("zel/i486_win95/obj/tool.dll");
  touch("here.dll");
  char out[ZEL_PATHFORM_SIZE];
  // The name is tried as given first, and a hit comes back unchanged. Only then is the machine's
  // obj directory searched, and that hit comes back as a full path with single backslashes.
  ASSERT_EQ(zel_find_in_obj_dir("here.dll", out), 1);
  EXPECT_STREQ(out, "here.dll");
  ASSERT_EQ(zel_find_in_obj_dir("tool.dll", out), 1);
  EXPECT_STREQ(out, "C:\\zel\\i486_win95\\obj\\tool.dll");
  EXPECT_EQ(zel_find_in_obj_dir("none.dll", out), 0);
  // The file exists, so the 0 comes from the missing output buffer alone.
  EXPECT_EQ(zel_find_in_obj_dir("tool.dll", nullptr), 0);
}

TEST(PathRecord, InitVersionAndNameOnly) {
  ZelPathRecord rec;
  // The name is lowered but not taken apart: ".3" stays in the text and the version remains -1,
  // meaning none. The null record answers -2 below, so the two states can be told apart.
  ASSERT_EQ(zel_path_record_init(&rec, u"Part.PRT.3"), 1);
  EXPECT_EQ(S(rec.name), u"part.prt.3");
  EXPECT_EQ(zel_path_record_version(&rec), -1);
  EXPECT_EQ(S(rec.rel_dir), u"");
  EXPECT_EQ(S(rec.base_dir), u"");
  EXPECT_EQ(S(zel_path_record_name_only(&rec)), u"part");
  EXPECT_EQ(zel_path_record_init(nullptr, u"x"), 0);
  EXPECT_EQ(zel_path_record_version(nullptr), -2);
  EXPECT_EQ(S(zel_path_record_name_only(nullptr)), u"");

  // A name longer than the field is cut inside it.
  const std::u16string long_name(300, u'N');
  // Cutting counts as success here: 300 letters are reduced to the field size less its terminator,
  // and the call still returns 1.
  ASSERT_EQ(zel_path_record_init(&rec, long_name.c_str()), 1);
  EXPECT_EQ(S(rec.name), std::u16string(ZEL_PATH_RECORD_NAME_SIZE - 1, u'n'));
}

TEST(PathRecord, SetDirSplitsHostAndDevice) {
  // The drive letter goes to device without its colon, and a host path's "d$" gives the device "d"
  // without the dollar sign. What is left is stored with forward slashes and no trailing
  // separator.
  struct Case {
    const char* dir;
    const char* host;
    const char* device;
    const char* base;
  } cases[] = {
      {"c:\\zel\\text", "", "c", "/zel/text"},
      {"c:\\zel\\text\\", "", "c", "/zel/text"},
      {"\\\\host\\d$\\x\\y", "host", "d", "/x/y"},
      {"\\top", "", "", "/top"},
  };
  for (const Case& c : cases) {
    ZelPathRecord rec;
    zel_path_record_init(&rec, u"f");
    ASSERT_EQ(zel_path_record_set_dir(&rec, W(c.dir).c_str()), 1) << c.dir;
    EXPECT_EQ(S(rec.host), W(c.host)) << c.dir;
    EXPECT_EQ(S(rec.device), W(c.device)) << c.dir;
    EXPECT_EQ(S(rec.base_dir), W(c.base)) << c.dir;
  }
  ZelPathRecord rec;
  zel_path_record_init(&rec, u"f");
  // 3 + 252 = 255 characters are refused with 0; a directory is not cut to fit as a long name is.
  const std::u16string too_long = u"c:\\" + std::u16string(252, u'd');
  EXPECT_EQ(zel_path_record_set_dir(&rec, too_long.c_str()), 0);
  EXPECT_EQ(zel_path_record_set_dir(nullptr, u"c:\\x"), 0);
}

TEST(PathRecord, PartsRoundTrip) {
  ZelPathRecord rec;
  zel_path_record_init(&rec, u"");
  const ZelWchar* parts[] = {u"a", u"bb", u"ccc", u"file.txt"};
  // The last part becomes the name and the ones before it are joined with backslashes into
  // rel_dir, so 4 parts give three directory levels. Splitting counts the name again and returns
  // 4.
  ASSERT_EQ(zel_path_record_set_from_parts(&rec, parts, 4), 1);
  EXPECT_EQ(S(rec.rel_dir), u"a\\bb\\ccc");
  EXPECT_EQ(S(rec.name), u"file.txt");

  ZelWchar bufs[5][ZEL_PATH_RECORD_DIR_SIZE];
  ZelWchar* out[5] = {bufs[0], bufs[1], bufs[2], bufs[3], bufs[4]};
  ASSERT_EQ(zel_path_record_split_dir(out, 5, &rec), 4);
  for (int i = 0; i < 4; i++) EXPECT_EQ(S(out[i]), S(parts[i]));
  // The output array bounds the split.
  EXPECT_EQ(zel_path_record_split_dir(out, 2, &rec), 2);

  // A directory stored with '/' splits the same way.
  zel_wstrcpy(rec.rel_dir, u"x/y");
  EXPECT_EQ(zel_path_record_split_dir(out, 5, &rec), 3);
  EXPECT_EQ(S(out[1]), u"y");

  ZelWchar os[ZEL_PATHFORM_SIZE];
  ASSERT_EQ(zel_path_record_os_name(&rec, os), 1);
  // The extension is left out: the record's name is still "file.txt", but this form ends in
  // "file".
  EXPECT_EQ(S(os), u"x\\y\\file");

  // Nothing happens for a count of 0.
  EXPECT_EQ(zel_path_record_set_from_parts(&rec, parts, 0), 1);
  EXPECT_EQ(S(rec.name), u"file.txt");
}

TEST_F(PathFormsDisk, RecordSetAndFullName) {
  mkdir("base/sub");
  touch("base/sub/f.txt.1");
  touch("base/sub/f.txt.2");
  ZelPathRecord rec;
  zel_path_record_init(&rec, u"f.txt");

  // Refusals: nothing given, or a dot-relative directory.
  EXPECT_EQ(zel_path_record_set(nullptr, nullptr, &rec), 0);
  EXPECT_EQ(zel_path_record_set(u"", u"", &rec), 0);
  EXPECT_EQ(zel_path_record_set(u"C:\\base", u"..\\sub", &rec), 0);
  EXPECT_EQ(zel_path_record_set(u".", u"sub", &rec), 0);

  // Each half has the right form and the base exists, so the refusal comes from looking for the
  // joined directory on disk.
  EXPECT_EQ(zel_path_record_set(u"C:\\base", u"missing", &rec), 0);
  ASSERT_EQ(zel_path_record_set(u"C:\\base", u"sub", &rec), 1);
  // The given base is split as in zel_path_record_set_dir, with the letter's case kept, while the
  // relative directory is stored as it came.
  EXPECT_EQ(S(rec.device), u"C");
  EXPECT_EQ(S(rec.base_dir), u"/base");
  EXPECT_EQ(S(rec.rel_dir), u"sub");

  ZelWchar out[ZEL_PATHFORM_SIZE];
  ASSERT_EQ(zel_path_record_full_name(&rec, nullptr, 0, out), 1);
  EXPECT_EQ(S(out), u"C:\\base\\sub\\f.txt");
  // Version flag: the highest on disk while the record has none, else its own.
  ASSERT_EQ(zel_path_record_full_name(&rec, nullptr, 1, out), 1);
  EXPECT_EQ(S(out), u"C:\\base\\sub\\f.txt.2");
  // The record's own version wins without a look at the disk, as no file f.txt.7 was made.
  rec.version = 7;
  ASSERT_EQ(zel_path_record_full_name(&rec, nullptr, 1, out), 1);
  EXPECT_EQ(S(out), u"C:\\base\\sub\\f.txt.7");
  // Another base directory in place of the record's.
  ASSERT_EQ(zel_path_record_full_name(&rec, u"D:\\other\\", 0, out), 1);
  EXPECT_EQ(S(out), u"D:\\other\\sub\\f.txt");

  // The flag chooses between the base alone and the base with rel_dir. Both end in a backslash, so
  // a file name can be appended directly.
  ASSERT_EQ(zel_path_record_dir_part(&rec, 0, out), 1);
  EXPECT_EQ(S(out), u"C:\\base\\");
  ASSERT_EQ(zel_path_record_dir_part(&rec, 1, out), 1);
  EXPECT_EQ(S(out), u"C:\\base\\sub\\");
}

TEST(PathRecord, RemoteRelativeDirectoryGivesRemoteName) {
  ZelPathRecord rec;
  zel_path_record_init(&rec, u"Bolt.prt");
  zel_wstrcpy(rec.rel_dir, u"ws||");
  zel_path_record_set_dir(&rec, u"c:\\base");  // a base does not matter then
  ZelWchar out[ZEL_PATHFORM_SIZE];
  // The "||" at the end of rel_dir marks a remote place: the name follows it directly, with no
  // separator and no version despite the flag. The lower case comes from zel_path_record_init.
  ASSERT_EQ(zel_path_record_full_name(&rec, nullptr, 1, out), 1);
  EXPECT_EQ(S(out), u"ws||bolt.prt");
}

TEST_F(PathFormsDisk, RecordFullNameWithoutBase) {
  mkdir("rel");
  ZelPathRecord rec;
  zel_path_record_init(&rec, u"name.txt");
  ZelWchar out[ZEL_PATHFORM_SIZE];
  // No directories: the bare name, or nothing.
  ASSERT_EQ(zel_path_record_full_name(&rec, nullptr, 1, out), 1);
  EXPECT_EQ(S(out), u"name.txt");
  ZelPathRecord empty;
  zel_path_record_init(&empty, u"");
  EXPECT_EQ(zel_path_record_full_name(&empty, nullptr, 0, out), 0);

  // A relative directory alone is resolved from the current directory.
  ASSERT_EQ(zel_path_record_set(nullptr, u"rel", &rec), 1);
  ASSERT_EQ(zel_path_record_full_name(&rec, nullptr, 0, out), 1);
  ZelWchar dir[ZEL_PATHFORM_SIZE];
  ASSERT_EQ(zel_resolve_dir_path(u"rel", dir), 1);
  std::u16string expected = dir;
  // The separator is added only if missing, so the check does not depend on whether the resolved
  // directory ends in one.
  if (expected.back() != u'\\') expected += u'\\';
  EXPECT_EQ(S(out), expected + u"name.txt");
}

}  // namespace
