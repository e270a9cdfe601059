// Tests of the file-name module: splitting and building names (admin shares,
// versions, remote prefixes, the length limits), family names, the object
// type table both ways, patterns, temporary files and the small services,
// and the wide path splitter.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "files/fnames.h"
#include "files/sysnames.h"
#include "files/tests/wide_support.h"
#include "files/widefile.h"
#include "foundation/diag.h"
#include "foundation/wstring.h"
#include "platform/base.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/tests/temp_root.h"

namespace {

using std::string;
using std::u16string;

// Takes its text by value, so the caller's string stays as it was. The cast to unsigned char is
// needed because tolower is undefined for a negative char, which a byte above 127 becomes where
// char is signed.
string lower(string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

// Room for 255 characters and the terminating zero. The length tests expect names of exactly 255
// characters back, so a smaller value would let those calls write past the buffer.
constexpr int UNITS = 256;

// Tests that need the current drive and directory, or files: a private
// platform root whose drive C: is current, at its root.
class FnamesDisk : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so this root is set up before the body
  // runs and torn down after it. The tests reach the same directory in two ways: through drive_c()
  // with std::filesystem, and as "C:\\" through the functions under test.
  TempPlatformRoot root_;
};

// --- Splitting ---

TEST(FnamesSplit, FullNameIntoItsParts) {
  struct Case {
    const char* path;
    const char* host;
    const char* device;
    const char* directory;
    const char* name;
    const char* type;
    int version;
  };
  // The second-last share row shows the order of work: "\\\\host\\d$\\a\\b\\f.asm.12" gives up
  // host and the letter before '$', the rest is cut after its last backslash, and "f.asm.12" loses
  // first the version 12, then the type "asm", leaving "f". A version of 0 in the table means that
  // none was split off.
  const Case cases[] = {
      {"c:\\dir\\part.prt.3", "", "c", "\\dir\\", "part", "prt", 3},
      {"\\\\host\\c$\\dir\\file.prt", "host", "c", "\\dir\\", "file", "prt", 0},
      {"\\\\host\\d$\\a\\b\\f.asm.12", "host", "d", "\\a\\b\\", "f", "asm", 12},
      {"\\\\host\\c$", "host", "c", "", "", "", 0},  // no further backslash
      {"\\\\host", "", "", "", "", "", 0},           // no share at all
      {"$d\\x\\y.asm;5", "", "d", "\\x\\", "y", "asm", 5},
      {"[a.b]c.prt.2", "", "", "[a.b]", "c", "prt", 2},
      {"c:rel.prt", "", "c", "", "rel", "prt", 0},
      {".profile", "", "", "", ".profile", "", 0},
      {"x.prt.0", "", "", "", "x.prt", "0", 0},  // version 0 stays in the text
      {"a.b.c.7", "", "", "", "a.b", "c", 7},
      {"file", "", "", "", "file", "", 0},
      {"", "", "", "", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ZelWchar host[UNITS], device[UNITS], dir[UNITS], name[UNITS], type[UNITS];
    // Starts at a value no row expects, so a call that left the version unwritten would fail
    // instead of passing on a leftover 0.
    int version = -99;
    // The wide text made by W lives until the end of this statement, which is long enough for the
    // call. The parts are read afterwards, but from the buffers declared above.
    zel_split_full_name_ws(W(c.path).c_str(), host, device, dir, name, type, &version);
    EXPECT_EQ(N(host), c.host);
    EXPECT_EQ(N(device), c.device);
    EXPECT_EQ(N(dir), c.directory);
    EXPECT_EQ(N(name), c.name);
    EXPECT_EQ(N(type), c.type);
    EXPECT_EQ(version, c.version);
  }
}

// A null output does more than drop one part: its characters stay in the text that the next part
// is cut from. The three calls share their buffers, so the order of the calls matters to what the
// checks prove.
TEST(FnamesSplit, MissingOutputsChangeWhatIsSplit) {
  ZelWchar device[UNITS], dir[UNITS], name[UNITS], type[UNITS];
  int version = -1;
  // Without a host output the admin share is not taken: the whole path is
  // the rest and the directory runs to its last backslash.
  zel_split_full_name_ws(u"\\\\h\\c$\\d\\f.prt", nullptr, device, dir, name, type, &version);
  EXPECT_EQ(N(device), "");
  EXPECT_EQ(N(dir), "\\\\h\\c$\\d\\");
  EXPECT_EQ(N(name), "f");
  // Without a directory output the file part is the whole rest.
  zel_split_full_name_ws(u"c:\\d\\f.prt.2", nullptr, device, nullptr, name, type, &version);
  // The rest after the device is "\\d\\f.prt.2". Version and type are still cut from its end,
  // while the backslashes stay in the name because no directory was taken off.
  EXPECT_EQ(N(name), "\\d\\f");
  EXPECT_EQ(N(type), "prt");
  EXPECT_EQ(version, 2);
  // Without a name output type and version are cleared.
  zel_split_full_name_ws(u"c:\\d\\f.prt.2", nullptr, device, dir, nullptr, type, &version);
  // type still holds "prt" and version still holds 2 from the call before, so these checks show
  // that the splitter writes the cleared values and does not just skip the outputs.
  EXPECT_EQ(N(type), "");
  EXPECT_EQ(version, 0);
  EXPECT_EQ(N(dir), "\\d\\");
}

TEST(FnamesSplit, Version) {
  struct Case {
    const char* file;
    int version;
    const char* base;
  };
  // A version is a nonzero whole number, sign allowed, behind the last '.' or ';'. So "a.-2" gives
  // -2 and "a", while "a.-" and "a.0" keep their text and report 0. In ".5" nothing would be left
  // in front of the dot, so it stays a name.
  const Case cases[] = {
      {"a.prt.3", 3, "a.prt"}, {"a.prt", 0, "a.prt"}, {"a;5", 5, "a"},
      {"a.0", 0, "a.0"},       {".5", 0, ".5"},       {"a.b;3", 3, "a.b"},
      {"a.-2", -2, "a"},       {"a.-", 0, "a.-"},     {"", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ZelWchar base[UNITS];
    int version = -99;
    // The base is expected in the rows without a version too, where it is a full copy of the
    // input. A caller can therefore go on with the base without looking at the version first.
    zel_split_version_ws(W(c.file).c_str(), &version, base);
    EXPECT_EQ(version, c.version);
    EXPECT_EQ(N(base), c.base);
  }
}

TEST(FnamesSplit, IsNumber) {
  struct Case {
    const char* text;
    int expected;
  };
  // Empty text counts as a number, so a caller that needs a digit has to test for emptiness
  // itself. One leading sign is accepted; a dot or a letter makes the answer 0.
  const Case cases[] = {{"", 1},   {"12", 1},  {"-3", 1}, {"+4", 1},
                        {"1a", 0}, {"abc", 0}, {"1.2", 0}};
  for (const Case& c : cases) EXPECT_EQ(zel_is_number_ws(W(c.text).c_str()), c.expected) << c.text;
}

TEST(FnamesParseFile, PartsAsStaticTexts) {
  struct Case {
    const char* path;
    const char* directory;  // nullptr: the part is empty
    const char* name;
    const char* type;
    const char* version;
  };
  // An empty part comes back as a null pointer, not as an empty text. What follows the last
  // separator must be a number to count as a version: "a.b;7" splits into "a", "b" and "7", while
  // "a.b;c" stays one name without a type.
  const Case cases[] = {
      {"dir\\part.prt.3", "dir\\", "part", "prt", "3"},
      {"x.prt.abc", nullptr, "x.prt.abc", nullptr, nullptr},
      {".profile", nullptr, ".profile", nullptr, nullptr},
      {".a.b", nullptr, ".a", "b", nullptr},
      {"a.b;7", nullptr, "a", "b", "7"},
      {"a.b;c", nullptr, "a.b;c", nullptr, nullptr},
      {"c:\\d\\", "c:\\d\\", nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ZelWchar *dir = nullptr, *name = nullptr, *type = nullptr, *version = nullptr;
    // The wide copy of the path is gone once this statement ends, yet the parts are read below, so
    // the returned pointers must not lead into the input. The assertion ends the test on a refused
    // path, before those pointers are used.
    ASSERT_EQ(parse_file_ws(W(c.path).c_str(), &dir, &name, &type, &version), 0);
    // The two arrays run in the same order, so index i pairs an expected part with the pointer
    // received for it. The index is printed on failure and tells which part was wrong.
    const char* expected[] = {c.directory, c.name, c.type, c.version};
    ZelWchar* got[] = {dir, name, type, version};
    for (int i = 0; i < 4; i++) {
      // The null case is kept apart because N needs a text to convert; an expected nullptr is
      // compared as a pointer.
      if (expected[i] == nullptr) {
        EXPECT_EQ(got[i], nullptr) << i;
      } else {
        EXPECT_EQ(N(got[i]), expected[i]) << i;
      }
    }
  }
}

TEST(FnamesParseFile, LongestNameAndTooLong) {
  const u16string longest = u"d\\" + u16string(250, u'n') + u".prt";  // 256
  ZelWchar* name = nullptr;
  ZelWchar* type = nullptr;
  EXPECT_EQ(parse_file_ws(longest.c_str(), nullptr, &name, &type, nullptr), 0);
  EXPECT_EQ(N(type), "prt");
  // The longest accepted name is 2 + 250 + 4 = 256 characters. One more makes 257, which is
  // refused with status 11.
  const u16string too_long = longest + u"x";
  testing::internal::CaptureStdout();
  EXPECT_EQ(parse_file_ws(too_long.c_str(), nullptr, &name, nullptr, nullptr), 11);
  // name still pointed at the text of the successful call above, so a null here shows that a
  // refused call resets its output.
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The note is printed only under a nonzero debug level.
  zel_set_debug_level(1);
  // The debug level is shared by the whole process. It goes back to 0 before the captured text is
  // compared, so a failed comparison cannot leave later tests printing notes.
  testing::internal::CaptureStdout();
  EXPECT_EQ(parse_file_ws(too_long.c_str(), nullptr, nullptr, nullptr, nullptr), 11);
  ZelWchar dir[UNITS];
  // This entry point reports the same refusal under the name parse_file, which is why the expected
  // output has the same line twice.
  EXPECT_EQ(parse_filename(too_long.c_str(), dir, nullptr, nullptr, nullptr), 11);
  zel_set_debug_level(0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "parse_file: Filename too long\nparse_file: Filename too long\n");
}

TEST(FnamesParseFilename, ThroughTheFileRecord) {
  // A name of 32 or more characters that the record keeps in its path.
  const string lng(40, 'n');
  // The table below stores c_str() pointers into these strings, so they must be named variables
  // that outlive it. A temporary in the table row would leave a dangling pointer.
  const string lng_alone = lng + ".prt", lng_on_c = "c:" + lng + ".prt",
               lng_in_dir = "c:\\d\\" + lng + ".prt.2", lng_remote = "host||" + lng + ".prt";
  struct Case {
    const char* path;
    int status;
    const char* directory;
    const char* name;
    const char* type;
    const char* version;
  };
  // Unlike parse_file_ws, this function fills buffers of the caller, and an empty part is an empty
  // text. For "host||" with the 40-character name and ".prt", the prefix comes back as the
  // directory, the 40 characters as the name and "prt" as the type.
  const Case cases[] = {
      {"c:\\dir\\part.prt.3", 0, "c:\\dir\\", "part", "prt", "3"},
      {"c:file.prt", 0, "c:", "file", "prt", ""},
      {"file.asm", 0, "", "file", "asm", ""},
      {"c:\\dir\\x.prt.abc", 0, "c:\\dir\\", "x.prt.abc", "", ""},
      {"x.abcd", 0, "", "x", "abcd", ""},  // a long type is split off again
      {"\\\\myhost\\share\\f", 11, "", "", "", ""},
      {"host||file.prt", 0, "host||", "file", "prt", ""},
      {"host||\\d\\f.prt", 11, "", "", "", ""},  // a remote name with a directory
      // A long name alone has no directory, also behind a device or a
      // remote prefix.
      {lng_alone.c_str(), 0, "", lng.c_str(), "prt", ""},
      {lng_on_c.c_str(), 0, "c:", lng.c_str(), "prt", ""},
      {lng_in_dir.c_str(), 0, "c:\\d\\", lng.c_str(), "prt", "2"},
      {lng_remote.c_str(), 0, "host||", lng.c_str(), "prt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ZelWchar dir[UNITS], name[UNITS], type[UNITS], version[UNITS];
    ASSERT_EQ(parse_filename(W(c.path).c_str(), dir, name, type, version), c.status);
    // A refused row is checked for its status alone. The buffers start uninitialised, so their
    // contents must not be read here.
    if (c.status != 0) continue;
    EXPECT_EQ(N(dir), c.directory);
    EXPECT_EQ(N(name), c.name);
    EXPECT_EQ(N(type), c.type);
    EXPECT_EQ(N(version), c.version);
  }
}

// --- Family names ---

TEST(FnamesFamily, ParseFamilyName) {
  struct Case {
    const char* path;
    int status;
    const char* directory;
    const char* instance;
    const char* generic;
    const char* type;
    const char* version;
  };
  // The text before '<' is the instance, the text between the brackets the generic. A name without
  // brackets is a generic with an empty instance. Brackets that do not form one closed pair are
  // refused with 11: one left open, a '>' before the '<', or a second '<'.
  const Case cases[] = {
      {"inst<gen>.prt", 0, "", "inst", "gen", "prt", ""},
      {"c:\\d\\inst<gen>.prt.2", 0, "c:\\d\\", "inst", "gen", "prt", "2"},
      {"gen.prt", 0, "", "", "gen", "prt", ""},
      {"", 0, "", "", "", "", ""},
      {"inst<gen.prt", 11, "", "", "", "", ""},
      {"a>b<gen>.prt", 11, "", "", "", "", ""},
      {"i<g<h>.prt", 11, "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ZelWchar dir[UNITS], inst[UNITS], gen[UNITS], type[UNITS], version[UNITS];
    // The type and version come from behind the closing bracket: in "c:\\d\\inst<gen>.prt.2" the
    // part ".prt.2" gives "prt" and "2", just as it would behind a plain name.
    ASSERT_EQ(parse_fam_filename(W(c.path).c_str(), dir, inst, gen, type, version), c.status);
    if (c.status != 0) continue;
    EXPECT_EQ(N(dir), c.directory);
    EXPECT_EQ(N(inst), c.instance);
    EXPECT_EQ(N(gen), c.generic);
    EXPECT_EQ(N(type), c.type);
    EXPECT_EQ(N(version), c.version);
  }
}

TEST(FnamesFamily, MakeFamilyName) {
  struct Case {
    const char* instance;
    const char* generic;
    const char* expected;
  };
  // Equal names collapse to one, so "gen" with "gen" gives "gen" and not "gen<gen>". An empty side
  // is left out together with the brackets. Reading such a bare name back with parse_fam_filename
  // makes it the generic, whichever side it came from.
  const Case cases[] = {
      {"inst", "gen", "inst<gen>"}, {"gen", "gen", "gen"}, {"", "", ""},
      {"inst", "", "inst"},         {"", "gen", "gen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(string(c.instance) + "/" + c.generic);
    ZelWchar out[UNITS];
    zel_make_fam_name(W(c.instance).c_str(), W(c.generic).c_str(), out);
    EXPECT_EQ(N(out), c.expected);
    char mb[UNITS];
    // The narrow form runs on the same rows as the wide one, so a change to one of them that the
    // other does not follow shows up here.
    zel_make_fam_name_mb(c.instance, c.generic, mb);
    EXPECT_STREQ(mb, c.expected);
  }
}

TEST_F(FnamesDisk, FamilyGenericName) {
  struct Case {
    const char* path;
    int status;
    const char* expected;  // compared ignoring case
  };
  // Just the instance and its brackets are taken out; directory, type and version stay, so
  // "c:\\d\\inst<gen>.prt.2" becomes "c:\\d\\gen.prt.2". Empty input has its own status, 4, apart
  // from the 11 for broken brackets.
  const Case cases[] = {
      {"inst<gen>.prt", 0, "gen.prt"},
      {"c:\\d\\inst<gen>.prt.2", 0, "c:\\d\\gen.prt.2"},
      {"gen.asm", 0, "gen.asm"},
      {"", 4, ""},
      {"x<y.prt", 11, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ZelWchar out[UNITS];
    // The status is checked without ending the test because the output counts in the refused rows
    // as well: there it must be an empty text.
    EXPECT_EQ(zel_fam_generic_name(W(c.path).c_str(), out), c.status);
    EXPECT_EQ(lower(N(out)), c.expected);
  }
}

// --- Building ---

TEST_F(FnamesDisk, BuildFullName) {
  // Drives count from 1 for A, so 3 is C. The rows without a device depend on it, as in
  // "\\\\h\\c$\\d\\f", and would fail for an unrelated reason on another current drive.
  ASSERT_EQ(win_getdrive(), 3);
  std::filesystem::create_directories(root_.drive_c() + "/work");
  struct Case {
    const char* host;
    const char* device;
    const char* directory;
    const char* file;
    int version;
    const char* expected;
  };
  // In the second row "h" gives "\\\\h", the device "d" gives "\\d$", then follow "\\x\\", "f.prt"
  // and ".2". A separator is added just where the directory does not end in one, so "work" and
  // "work\\" lead to the same name.
  const Case cases[] = {
      // The current drive stands in for a missing device, in lower case.
      {"h", "", "\\d", "f", 0, "\\\\h\\c$\\d\\f"},
      {"h", "d", "\\x\\", "f.prt", 2, "\\\\h\\d$\\x\\f.prt.2"},
      {"", "d", "\\x\\", "f", 3, "d:\\x\\f.3"},
      {"", "", "", "f", 2, "f.2"},
      {"", "", "host||", "file", 0, "host||file"},
      // An empty directory is the current one, without its drive.
      {"", "c", "", "f", 0, "c:\\f"},
      // A relative directory is made absolute and its drive is used.
      {"", "", "work", "f", 0, "C:\\work\\f"},
      {"", "", "work\\", "f", 0, "C:\\work\\f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(string(c.directory) + " / " + c.file);
    ZelWchar out[UNITS];
    zel_build_full_name_ws(W(c.host).c_str(), W(c.device).c_str(), W(c.directory).c_str(),
                           W(c.file).c_str(), c.version, out);
    EXPECT_EQ(N(out), c.expected);
  }
  // The current directory follows a change of directory.
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\work"));
  // This part has to come after the table: with "C:\\work" current, the row with device "c" and an
  // empty directory would give "c:\\work\\f" instead of "c:\\f".
  ZelWchar out[UNITS];
  zel_build_full_name_ws(u"", u"c", u"", u"f", 0, out);
  EXPECT_EQ(lower(N(out)), "c:\\work\\f");
}

TEST_F(FnamesDisk, BuildFullNameLengthLimits) {
  ZelWchar out[UNITS];
  // The parts may add up to 255 characters; "c:" and the separator come on
  // top and must still fit.
  const u16string dir = u"\\" + u16string(200, u'd') + u"\\";
  // dir has 1 + 200 + 1 = 202 characters, so this file has 51. With "c:" the name is 2 + 202 + 51
  // = 255, the longest that fits. As dir ends in a backslash, no separator is added.
  const u16string file_fits = u16string(253 - dir.size(), u'f');
  zel_build_full_name_ws(u"", u"c", dir.c_str(), file_fits.c_str(), 0, out);
  EXPECT_EQ(zel_wstrlen(out), 255);
  // A version that would reach 256 characters is left off.
  zel_build_full_name_ws(u"", u"c", dir.c_str(), file_fits.c_str(), 7, out);
  // Adding ".7" would make 257 characters. The caller gets the full name without its version and
  // no sign of the omission, unlike the cases below, where the result is empty.
  EXPECT_EQ(zel_wstrlen(out), 255);
  // This file has 49 characters: 2 + 202 + 49 = 253, and ".7" brings the name to exactly 255, so
  // the version is kept and its digit is the last character, at index 254.
  const u16string shorter = u16string(251 - dir.size(), u'f');
  zel_build_full_name_ws(u"", u"c", dir.c_str(), shorter.c_str(), 7, out);
  EXPECT_EQ(zel_wstrlen(out), 255);
  EXPECT_EQ(out[254], u'7');
  // Parts of more than 255 characters give the empty name.
  const u16string file_over = u16string(255 - dir.size(), u'f');  // with "c": 256
  // The file has 53 characters, so the parts add up to 1 + 202 + 53 = 256. out still holds a name
  // from the call before, so the empty result shows that a refusal overwrites the buffer.
  zel_build_full_name_ws(u"", u"c", dir.c_str(), file_over.c_str(), 0, out);
  EXPECT_EQ(N(out), "");
  // Parts within 255 that would compose to more are refused, not cut.
  const u16string file_255 = u16string(254 - dir.size(), u'f');
  // Here the parts are 1 + 202 + 52 = 255 and pass the first limit, but the colon brings the
  // composed name to 256, which the second limit refuses.
  zel_build_full_name_ws(u"", u"c", dir.c_str(), file_255.c_str(), 0, out);
  EXPECT_EQ(N(out), "");
}

TEST_F(FnamesDisk, SplitAndBuildRoundTrips) {
  // Admin-share names keep their host and drive: they do not land on the
  // current drive C.
  const char* names[] = {
      "\\\\host\\d$\\dir\\file.prt.3",
      "\\\\host\\c$\\dir\\file",
      "c:\\dir\\part.prt.3",
      "d:\\a\\b\\x.asm",
  };
  // These names all have a directory that starts at the root. One like "c:rel.prt" would not come
  // back unchanged, since an empty directory behind a device is filled in with the current one.
  for (const char* name : names) {
    SCOPED_TRACE(name);
    ZelWchar host[UNITS], device[UNITS], dir[UNITS], base[UNITS], type[UNITS], out[UNITS];
    int version = 0;
    // The outputs go straight into the builder. Parts the name does not have are empty texts and
    // the version is 0, which the builder reads as absent, so nothing needs testing in between.
    zel_split_full_name_ws(W(name).c_str(), host, device, dir, base, type, &version);
    zel_build_file_name_ws(host, device, dir, base, type, version, out);
    EXPECT_EQ(N(out), name);
  }
}

TEST_F(FnamesDisk, FullNameOnHost) {
  struct Case {
    const char* host;
    const char* path;
    const char* expected;
  };
  // The host of the path is replaced and its drive kept: "d$" on "host" becomes "d$" on "other". A
  // path without a drive gets the current one in lower case, hence "c$" in the last row.
  const Case cases[] = {
      {"other", "\\\\host\\d$\\d\\f.prt", "\\\\other\\d$\\d\\f.prt"},
      {"h", "c:\\d\\f.prt.2", "\\\\h\\c$\\d\\f.prt.2"},
      {"h", "\\d\\f", "\\\\h\\c$\\d\\f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ZelWchar out[UNITS];
    // The returned pointer is the buffer passed in, so the call can be used directly as an
    // argument.
    EXPECT_EQ(zel_full_name_on_host_ws(W(c.host).c_str(), W(c.path).c_str(), out), out);
    EXPECT_EQ(N(out), c.expected);
  }
  // Without a buffer the name is reached through the returned pointer alone. It is read at once
  // and not freed here.
  const ZelWchar* kept = zel_full_name_on_host_ws(u"h", u"\\d\\f", nullptr);
  EXPECT_EQ(N(kept), "\\\\h\\c$\\d\\f");
}

TEST_F(FnamesDisk, BuildFileName) {
  ZelWchar out[UNITS];
  // The name, type and version are first joined to the file text "f.prt.3", and device and
  // directory are put in front of it. An empty type or a version of 0 adds no dot, as the next
  // call shows.
  zel_build_file_name_ws(u"", u"c", u"\\d\\", u"f", u"prt", 3, out);
  EXPECT_EQ(N(out), "c:\\d\\f.prt.3");
  zel_build_file_name_ws(u"", u"", u"", u"f", u"", 0, out);
  EXPECT_EQ(N(out), "f");
  // The file text holds at most 69 characters.
  const u16string name(80, u'n');
  zel_build_file_name_ws(u"", u"", u"", name.c_str(), u"prt", 0, out);
  // The joined text is 80 + 4 = 84 characters and is cut after 69, so the type is lost along with
  // 11 characters of the name. This limit cuts, while the limits on the full name refuse.
  EXPECT_EQ(N(out), string(69, 'n'));
}

TEST_F(FnamesDisk, BuildNarrowFullName) {
  struct Case {
    const char* host;
    const char* device;
    const char* directory;
    const char* file;
    const char* type;
    int version;
    const char* expected;
  };
  // The device may already carry its '$', as in the row with "c$". Versions of 0 and -1 both leave
  // the version out, and the directory "\\d" gets the separator it lacks.
  const Case cases[] = {
      {"", "c", "\\d\\", "f", "prt", 3, "c:\\d\\f.prt.3"},
      {"", "c", "\\d", "f", "", 0, "c:\\d\\f"},
      {"h", "c$", "\\d\\", "f", "asm", 0, "\\\\h\\c$\\d\\f.asm"},  // no '$' added
      {"", "", "", "f", "prt", 2, "f.prt.2"},
      {"", "", "", "f", "", -1, "f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    char out[UNITS];
    EXPECT_EQ(zel_build_full_name(c.host, c.device, c.directory, c.file, c.type, c.version, out),
              0);
    EXPECT_STREQ(out, c.expected);
  }
  // Success is 0, a null output is reported as 3 and a name that is too long as 11, so the caller
  // can tell the two failures apart.
  EXPECT_EQ(zel_build_full_name("", "c", "\\d\\", "f", "", 0, nullptr), 3);
  // A name that does not fit is refused, not cut.
  const string dir = "\\" + string(250, 'd') + "\\";
  char out[UNITS];
  // The directory has 252 characters; with "c:" and "file.prt" the name would be 2 + 252 + 8 =
  // 262, more than the 255 that fit. The buffer is left as an empty text.
  EXPECT_EQ(zel_build_full_name("", "c", dir.c_str(), "file", "prt", 0, out), 11);
  EXPECT_STREQ(out, "");
}

TEST_F(FnamesDisk, LowerFullName) {
  struct Case {
    const char* path;
    const char* type;
    const char* expected;
  };
  // Just the file part is put in lower case; the directory keeps its letters. The version is
  // dropped, and a given type replaces the one in the name, so "Part.PRT" with "ASM" becomes
  // "part.asm". A bare file name gets neither drive nor directory.
  const Case cases[] = {
      {"\\Dir\\Part.PRT.3", nullptr, "c:\\Dir\\part.prt"},
      {"\\Dir\\Part.PRT", "ASM", "c:\\Dir\\part.asm"},
      {"Part.PRT", nullptr, "part.prt"},
      // A UNC directory is kept as it is, with no drive in front.
      {"\\\\H\\c$\\Dir\\Part.PRT.3", nullptr, "\\\\H\\c$\\Dir\\part.prt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The wide type needs a variable of its own to keep it alive for the call. A row without a
    // type passes a real null pointer, which is not the same argument as an empty text.
    u16string type = c.type != nullptr ? W(c.type) : u"";
    EXPECT_EQ(
        N(zel_lower_full_name_ws(W(c.path).c_str(), c.type != nullptr ? type.c_str() : nullptr)),
        c.expected);
  }
}

TEST_F(FnamesDisk, MakeOsPath) {
  struct Case {
    const char* file;  // nullptr: no file
    const char* directory;
    const char* sub_path;
    const char* expected;
  };
  // In the sub path '%' parts the levels, so "a%b" becomes "a\\b". A slash in front of it does not
  // double the separator, and a directory without a final backslash gets one. Without a file the
  // result ends in a backslash, ready for a name to be added.
  const Case cases[] = {
      {"f.prt", "c:\\d\\", "a%b", "c:\\d\\a\\b\\f.prt"},
      {"f.prt.2", "c:\\d\\", nullptr, "c:\\d\\f.prt.2"},
      {nullptr, "c:\\d\\", "/a%b", "c:\\d\\a\\b\\"},
      {"f.asm", "c:\\d", nullptr, "c:\\d\\f.asm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    ZelWchar out[UNITS];
    u16string file = c.file != nullptr ? W(c.file) : u"";
    u16string sub = c.sub_path != nullptr ? W(c.sub_path) : u"";
    zel_make_os_path_ws(c.file != nullptr ? file.c_str() : nullptr, W(c.directory).c_str(),
                        c.sub_path != nullptr ? sub.c_str() : nullptr, out);
    EXPECT_EQ(lower(N(out)), c.expected);
  }
}

// --- Small helpers on narrow and wide names ---

TEST(FnamesStrip, StripVersion) {
  struct Case {
    const char* name;
    int value;
    const char* out;
  };
  // The return value is the version and out gets the rest. A last dot or backslash with nothing
  // behind it is removed too, although the value is then 0. Dots in the directory do not count:
  // "d.1\\x" stays whole.
  const Case cases[] = {
      {"a.prt.3", 3, "a.prt"}, {"a.prt", 0, "a.prt"},   {"dir\\", 0, "dir"},
      {"a.", 0, "a"},          {"d.1\\x", 0, "d.1\\x"}, {"d\\a.12", 12, "d\\a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char out[UNITS];
    EXPECT_EQ(zel_strip_version(c.name, out), c.value);
    EXPECT_STREQ(out, c.out);
  }
}

TEST(FnamesStrip, StripVersionExtAndCutExt) {
  struct Case {
    const char* name;
    const char* stripped;
    const char* cut;
    int dot;  // where the cut dot stood, -1 for none
  };
  // The two cuts differ. Stripping removes the last part when the file has two dots or more,
  // number or not, so "d.x\\a.b.c" becomes "d.x\\a.b". Cutting goes back to the first dot of the
  // file part and gives "d.x\\a". Neither looks at dots in the directory.
  const Case cases[] = {
      {"a.prt.3", "a.prt", "a", 1}, {"a.prt", "a.prt", "a", 1},
      {".a.b.c", ".a.b", "", 0},    {"d.x\\a.b.c", "d.x\\a.b", "d.x\\a", 5},
      {"abc", "abc", "abc", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char out[UNITS];
    zel_strip_version_ext(c.name, out);
    EXPECT_STREQ(out, c.stripped);
    zel_strip_version_ext_mb(c.name, out);
    EXPECT_STREQ(out, c.stripped);
    ZelWchar wide[UNITS];
    zel_strip_version_ext_ws(W(c.name).c_str(), wide);
    EXPECT_EQ(N(wide), c.stripped);

    char* dot = zel_cut_ext(c.name, out);
    EXPECT_STREQ(out, c.cut);
    // The pointer leads into out, not into the input, so the subtraction gives an index. For
    // "d.x\\a.b.c" it is 5, the place where the shortened text now ends and where a caller can
    // append another type. A name without a dot gives null.
    EXPECT_EQ(dot == nullptr ? -1 : static_cast<int>(dot - out), c.dot);
    ZelWchar* wdot = zel_cut_ext_ws(W(c.name).c_str(), wide);
    EXPECT_EQ(N(wide), c.cut);
    EXPECT_EQ(wdot == nullptr ? -1 : static_cast<int>(wdot - wide), c.dot);
  }
}

TEST(FnamesWidefile, SplitPath) {
  struct Case {
    const char* path;
    const char* dir;
    const char* base;
    const char* ext;
  };
  // The extension runs from the first dot behind the file's first character and keeps that dot, so
  // "a.b.c" gives "a" and ".b.c". A leading dot belongs to the base. Joining the three parts gives
  // the path back unchanged.
  const Case cases[] = {
      {"c:\\d\\a.b.c", "c:\\d\\", "a", ".b.c"},
      {".profile", "", ".profile", ""},
      {"d\\.x.y", "d\\", ".x", ".y"},
      {"a", "", "a", ""},
      {"d\\", "d\\", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ZelWchar dir[UNITS], base[UNITS], ext[UNITS];
    zel_split_path_ws(W(c.path).c_str(), dir, base, ext);
    EXPECT_EQ(N(dir), c.dir);
    EXPECT_EQ(N(base), c.base);
    EXPECT_EQ(N(ext), c.ext);
  }
  ZelWchar base[UNITS];
  // Outputs that are not wanted may be null. Here this does not change the remaining part: the
  // directory is still taken off before the base is read.
  zel_split_path_ws(u"d\\x.y", nullptr, base, nullptr);
  EXPECT_EQ(N(base), "x");
}

// --- Object types ---

TEST(FnamesObjTypes, TableRows) {
  int count = 0;
  const ObjTypeEntry* table = zel_obj_type_table(&count);
  // The assertion ends the test on another count, before fixed positions are read from the table.
  // The rows checked below pin the order as well as the contents, because the order decides which
  // code a repeated type maps to.
  ASSERT_EQ(count, 90);
  EXPECT_EQ(table[0].code, 2);
  EXPECT_STREQ(table[0].type, "PRT");
  EXPECT_EQ(table[50].code, -5);
  EXPECT_STREQ(table[50].type, "DIR");
  EXPECT_EQ(table[count - 1].code, -1);
  EXPECT_STREQ(table[count - 1].type, "");
  // Every row reads back: its code gives its type, and its type the first
  // code listed with it.
  for (int i = 0; i < count; i++) {
    SCOPED_TRACE(table[i].type);
    EXPECT_STREQ(zel_obj_type_to_ext(table[i].code), table[i].type);
    // This search needs no bound: row i itself matches, so it stops there at the latest.
    int first = 0;
    while (strcmp(table[first].type, table[i].type) != 0) first++;
    // Several codes can share a type, so the way back is not exact: the code 10030 gives "PRT",
    // but "PRT" gives 2.
    EXPECT_EQ(zel_ext_to_obj_type(table[i].type), table[first].code);
  }
}

TEST(FnamesObjTypes, BothWays) {
  struct Case {
    const char* type;
    int code;
    int is_type;
  };
  // Case is ignored and the whole text has to match, so "prtx" is unknown. An unknown type gives
  // -2 and the empty one -1, yet "dir" and "tpm" also have negative codes. The sign alone
  // therefore does not tell whether a type is known.
  const Case cases[] = {
      {"prt", 2, 1},  {"PRT", 2, 1},   {"Sec", 11, 1}, {"int", 124, 1}, {"dir", -5, 1},
      {"tpm", -7, 1}, {"pts", 423, 1}, {"", -1, 0},    {"xyz", -2, 0},  {"prtx", -2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(zel_ext_to_obj_type(c.type), c.code);
    EXPECT_EQ(zel_ext_to_obj_type_ws(W(c.type).c_str()), c.code);
    EXPECT_EQ(zel_is_obj_type_ext_ws(W(c.type).c_str()), c.is_type);
  }
  EXPECT_EQ(zel_ext_to_obj_type(nullptr), -2);
  EXPECT_EQ(zel_ext_to_obj_type_ws(nullptr), -2);

  struct CodeCase {
    int code;
    const char* type;
  };
  // A code without an entry gives an empty text and not null, the same answer as for -1. Code 7
  // gives "SEC", although "Sec" read the other way gives 11.
  const CodeCase codes[] = {{10030, "PRT"}, {7, "SEC"}, {9999, "DAT"}, {-1, ""}, {12345, ""}};
  for (const CodeCase& c : codes) {
    EXPECT_STREQ(zel_obj_type_to_ext(c.code), c.type) << c.code;
    EXPECT_EQ(N(zel_obj_type_to_ext_ws(c.code)), c.type) << c.code;
  }
}

TEST(FnamesObjTypes, Pattern) {
  // One type stands plain in the pattern; several are put in braces, parted by commas and in the
  // order of the codes. The star at the end lets a version follow, as in "part.PRT.3".
  const int one[] = {2};
  EXPECT_EQ(N(zel_obj_types_to_pattern(one, 1)), "*.PRT*");
  const int two[] = {2, 1};
  EXPECT_EQ(N(zel_obj_types_to_pattern(two, 2)), "*{.PRT,.ASM}*");
  const int three[] = {4, 11, 9999};
  EXPECT_EQ(N(zel_obj_types_to_pattern(three, 3)), "*{.DRW,.SEC,.DAT}*");
}

// --- Temporary names ---

TEST_F(FnamesDisk, TempNamesAreCreatedInTheirDirectory) {
  std::filesystem::create_directories(root_.drive_c() + "/tmpd");
  struct Case {
    const char* directory;
    const char* prefix;
    const char* type;  // nullptr: none given
    const char* start;
    const char* end;
  };
  // The directory may come with or without its final backslash. A missing type becomes ".tmp", and
  // an empty prefix leaves just the generated characters behind the directory.
  const Case cases[] = {
      {"C:\\tmpd\\", "ab", ".txt", "c:\\tmpd\\ab", ".txt"},
      {"C:\\tmpd", "", nullptr, "c:\\tmpd\\", ".tmp"},
      {"C:\\", "zz", ".prt", "c:\\zz", ".prt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    ZelWchar out[UNITS];
    u16string type = c.type != nullptr ? W(c.type) : u"";
    // Success is 1. The test must stop on failure, because the name is then empty and the length
    // subtraction below would wrap round and make substr throw.
    ASSERT_EQ(zel_tempnam_ws(W(c.directory).c_str(), W(c.prefix).c_str(),
                             c.type != nullptr ? type.c_str() : nullptr, out),
              1);
    string name = lower(N(out));
    // Searching backwards from position 0 can match at the start alone, so this tests whether the
    // name begins with the expected text.
    EXPECT_EQ(name.rfind(c.start, 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - strlen(c.end)), c.end) << name;
    // No further separator: the file lies in the directory itself.
    EXPECT_EQ(name.find('\\', strlen(c.start)), string::npos) << name;
    // The file exists as soon as its name is handed out.
    string narrow = N(out);
    // The attributes are compared as a whole. A missing file answers with INVALID_FILE_ATTRIBUTES,
    // which has every bit set and would pass a test of the archive bit.
    EXPECT_EQ(GetFileAttributesA(narrow.c_str()), FILE_ATTRIBUTE_ARCHIVE) << name;
  }
  ZelWchar out[UNITS];
  // A directory that does not exist gives 0 and an empty text; it is not created. A null output
  // gives 0 as well.
  EXPECT_EQ(zel_tempnam_ws(u"C:\\missing", u"", nullptr, out), 0);
  EXPECT_EQ(N(out), "");
  EXPECT_EQ(zel_tempnam_ws(u"C:\\tmpd", u"", nullptr, nullptr), 0);
}

TEST_F(FnamesDisk, TempNamesNeverCollide) {
  std::filesystem::create_directories(root_.drive_c() + "/tmpd");
  // Each name is taken on disk when it is handed out, so a later call, in
  // this process or another, cannot be given it again.
  std::set<string> names;
  for (int i = 0; i < 40; i++) {
    ZelWchar out[UNITS];
    ASSERT_EQ(zel_temp_name_ws(out, u"C:\\tmpd", u".t"), 1);
    // insert reports false in second when the name is already in the set. Names are folded to
    // lower case first, because two that differ in case alone mean the same file on this platform.
    EXPECT_TRUE(names.insert(lower(N(out))).second) << N(out);
  }
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root_.drive_c() + "/tmpd")) {
    (void)entry;
    files++;
  }
  // Forty distinct names must have left forty files: fewer would mean a name without its file,
  // more would mean files left behind by rejected attempts.
  EXPECT_EQ(files, names.size());
}

// A name that already exists on disk is never handed out: the file under it
// stays as it was and the next free name is made instead.
TEST_F(FnamesDisk, TempNamePassesOverAnExistingFile) {
  const std::string dir = root_.drive_c() + "/tmpd";
  std::filesystem::create_directories(dir);
  { std::ofstream(dir + "/aaaaaa.t") << "in use"; }
  // The queued texts replace the generated part of the next names, in this order. The first
  // attempt gives "aaaaaa.t", which is taken, so the function must go on to "bbbbbb.t".
  win_queue_temp_name_chars("aaaaaa");
  win_queue_temp_name_chars("bbbbbb");
  ZelWchar out[UNITS];
  ASSERT_EQ(zel_temp_name_ws(out, u"C:\\tmpd", u".t"), 1);
  EXPECT_EQ(lower(N(out)), "c:\\tmpd\\bbbbbb.t");
  std::ifstream in(dir + "/aaaaaa.t");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "in use");
}

TEST_F(FnamesDisk, TempNameWithoutDirectoryUsesTmp) {
  std::filesystem::create_directories(root_.drive_c() + "/tmpenv");
  char old_tmp[UNITS] = "";
  // The return value is the length of the text, 0 when the variable is not set. It is remembered
  // so that the end of the test can tell a variable to restore from one to remove.
  bool had_tmp = GetEnvironmentVariableA("TMP", old_tmp, sizeof old_tmp) > 0;
  ASSERT_TRUE(SetEnvironmentVariableA("TMP", "C:\\tmpenv"));
  ZelWchar out[UNITS];
  EXPECT_EQ(zel_temp_name_ws(out, nullptr, nullptr), 1);
  string name = lower(N(out));
  // TMP is set without a final backslash, and the expected start has one, so the separator has to
  // be added by the function.
  EXPECT_EQ(name.rfind("c:\\tmpenv\\", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".tmp");

  // The temporary directory is answered without making a file in it.
  char path[UNITS];
  EXPECT_EQ(zel_temp_path(path), 1);
  EXPECT_EQ(lower(path), "c:\\tmpenv\\");
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root_.drive_c() + "/tmpenv")) {
    (void)entry;
    files++;
  }
  EXPECT_EQ(files, 1u);  // the one temporary file made above
  // The environment belongs to the process and outlives the fixture, so it is put back by hand. A
  // null value removes the variable, for the case that it was not set before.
  SetEnvironmentVariableA("TMP", had_tmp ? old_tmp : nullptr);
}

TEST(FnamesTemp, TempPathNullOutput) {
  testing::internal::CaptureStdout();
  // A null output gives 0 and a warning on standard output. The capture keeps it out of the test
  // log and lets the whole line be compared, line end included.
  EXPECT_EQ(zel_temp_path(nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "*** Warning: zel_temp_path: NULL string pointer\n");
}

// --- Small services ---

TEST(FnamesSmall, IsLocalName) {
  EXPECT_EQ(zel_is_local_name_ws(u"c:\\x\\f.prt"), 1);
  EXPECT_EQ(zel_is_local_name_ws(u"f.prt"), 1);
  EXPECT_EQ(zel_is_local_name_ws(u"\\\\h\\share\\f"), 0);  // does not parse
  // A null name gives 0, just like the share name that does not parse. So 0 means that the name
  // was not found to be local, not that it was shown to be remote.
  EXPECT_EQ(zel_is_local_name_ws(nullptr), 0);
}

TEST(FnamesSmall, NoteOpenFile) {
  // The status is 0 when both texts are given. Either one missing gives 92, with no difference
  // between the file name and the mode.
  EXPECT_EQ(zel_note_open_file("f", "r"), 0);
  EXPECT_EQ(zel_note_open_file(nullptr, "r"), 92);
  EXPECT_EQ(zel_note_open_file("f", nullptr), 92);
}

TEST(FnamesSmall, SystemTag) {
  EXPECT_EQ(zel_system_tag_ws(nullptr), 92);
  const ZelSystemDescription* d = zel_system_description();
  ASSERT_NE(d, nullptr);
  // The fourth text first, then the first three, each cut to 15 characters.
  auto cut = [](const char* text) { return string(text).substr(0, 15); };
  const string expected =
      cut(d->text[3]) + "_" + cut(d->text[0]) + "_" + cut(d->text[1]) + "_" + cut(d->text[2]);
  // The buffer fits the longest tag exactly: four texts of 15 characters, three underscores and
  // the terminating zero make 60 + 3 + 1 = 64.
  ZelWchar out[64];
  // The returned count includes the terminating zero, so it is one more than the visible length.
  // It is at most 64 and cannot be mistaken for the error value 92.
  EXPECT_EQ(zel_system_tag_ws(out), static_cast<int>(expected.size()) + 1);
  EXPECT_EQ(N(out), expected);
}

}  // namespace
