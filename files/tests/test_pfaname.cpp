// Tests of names into file records: the parser's host, device, path, name,
// extension and version forms, the part setters and their limits, the
// environment and home expansion, classification against the disk, the
// wide-part forms, and the current-directory record.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "files/pfa.h"
#include "foundation/wstring.h"
#include "platform/base.h"
#include "platform/paths.h"
#include "platform/tests/temp_root.h"

namespace {

using std::string;

// The expected fields of one record, held as plain pointers that own nothing. In the tables they
// point at string literals; text built at run time would be freed before the comparison, so tests
// that need such text use string members instead.
struct Parts {
  const char* host;
  const char* device;
  const char* path;
  const char* name;
  const char* ext;
  int obj_type;
  int version;
};

// Compares every listed field with EXPECT checks, so one run shows all the fields that differ. A
// failure is reported at these lines and not at the caller's, which is why the table loops set a
// SCOPED_TRACE naming the case.
void expect_parts(const ZelFile& rec, const Parts& want) {
  EXPECT_STREQ(rec.host, want.host);
  EXPECT_STREQ(rec.device, want.device);
  EXPECT_STREQ(rec.path, want.path);
  EXPECT_STREQ(rec.name, want.name);
  EXPECT_STREQ(rec.extension, want.ext);
  EXPECT_EQ(rec.obj_type, want.obj_type);
  EXPECT_EQ(rec.version, want.version);
}

// Gives each case its own initialised record, so that no field can be left over from an earlier
// case. The setters refuse a record whose magic is wrong, so a ZelFile must pass through
// pfa_init_zel_file before use.
ZelFile fresh() {
  ZelFile rec;
  pfa_init_zel_file(&rec);
  return rec;
}

// Sets (or with NULL removes) environment variables for one scope.
class EnvVar {
 public:
  // Takes a copy of the old value before the variable is changed, because the pointer from
  // win_getenv need not outlive the change. had_ keeps a variable that was unset apart from one
  // that was set to an empty value.
  EnvVar(const char* name, const char* value) : name_(name) {
    const char* old = win_getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    SetEnvironmentVariableA(name, value);
  }
  // Puts the old value back, or removes the variable if there was none. Objects for the same
  // variable must end in the reverse order of their creation, as nested scopes do, or an older
  // value is restored too early.
  ~EnvVar() { SetEnvironmentVariableA(name_.c_str(), had_ ? old_.c_str() : nullptr); }

 private:
  string name_;
  string old_;
  bool had_ = false;
};

// Lengths on both sides of the name field's limit: 31 characters still fit in name, while 32 and
// 40 do not and are kept at the end of path.
const string kName40(40, 'n');
const string kName31(31, 'm');
const string kName32(32, 'm');

// --- The parser ---

TEST(PfaParseName, HostAndDeviceForms) {
  struct Case {
    string text;
    int status;
    Parts want;
  };
  // The slashes decide how text before one colon is read: "C:/dir/file" gives host C, while
  // "C:\dir" and "C:file" give device C. In the neutral form five slashes lead to a host, three to
  // a device and four to the root. A refused name can keep what was read before the fault:
  // "\\host\share\file" returns 9 with host already set, because the share has no '$'.
  const Case cases[] = {
      {"C:\\dir\\sub\\file.prt.3", 0, {"", "C", "/dir/sub/", "file", "prt", 2, 3}},
      {"C:/dir/file", 0, {"C", "", "/dir/", "file", "", -6, 0}},
      {"C:file", 0, {"", "C", "", "file", "", -6, 0}},
      {"C:", 0, {"", "C", "", "", "DIR", -5, 0}},
      {"host:/dir/file", 0, {"host", "", "/dir/", "file", "", -6, 0}},
      {"host::dir", 0, {"host", "", "", "dir", "", -6, 0}},
      {"host::C:\\x\\y.prt", 0, {"host", "C", "/x/", "y", "prt", 2, 0}},
      {"host::$dev/x", 0, {"host", "dev", "/", "x", "", -6, 0}},
      {":x", 9, {"", "", "", "", "", -4, 0}},
      {"\\\\host\\d$\\dir\\file", 0, {"host", "d", "/dir/", "file", "", -6, 0}},
      {"\\\\host\\share\\file", 9, {"host", "", "", "", "", -4, 0}},
      {"\\\\host\\d$", 9, {"host", "", "", "", "", -4, 0}},
      {"\\\\host", 0, {"", "", "/", "host", "", -6, 0}},
      {"/////host///c/dir/", 0, {"host", "c", "/dir/", "", "DIR", -5, 0}},
      {"/////host/dir/f.prt", 0, {"host", "", "/dir/", "f", "prt", 2, 0}},
      {"////dir/file", 0, {"", "", "/dir/", "file", "", -6, 0}},
      {"////", 0, {"", "", "/", "", "DIR", -5, 0}},
      {"///c/dir/f.prt", 0, {"", "c", "/dir/", "f", "prt", 2, 0}},
      {"/////", 9, {"", "", "", "", "", -4, 0}},
      // A '|' ends a host or device that a relative name follows, as the
      // neutral names of such records are written.
      {"/////h|f.prt", 0, {"h", "", "", "f", "prt", 2, 0}},
      {"/////h///c|./", 0, {"h", "c", "", "", "DIR", -5, 0}},
      {"$NOSUCH/file", 0, {"", "", "$NOSUCH/", "file", "", -6, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ZelFile rec = fresh();
    EXPECT_EQ(pfa_parse_name(&rec, c.text.c_str()), c.status);
    expect_parts(rec, c.want);
  }
}

// Each form that can carry a host or device is tried with 31 characters, which fit, and with 32,
// which are refused and not cut.
TEST(PfaParseName, HostAndDeviceLengthLimits) {
  struct Case {
    string text;
    int status;
    string host;
    string device;
  };
  // The expected host or device is empty where its own length is the fault. With "h::$" and a
  // 32-character device, the host "h" was stored before the device was refused, so it stays.
  const string h31(31, 'h'), h32(32, 'h'), d31(31, 'd'), d32(32, 'd');
  const Case cases[] = {
      {"\\\\" + h31 + "\\c$\\x", 0, h31, "c"},
      {"\\\\" + h32 + "\\c$\\x", 9, "", ""},
      {"/////" + h31 + "/x", 0, h31, ""},
      {"/////" + h32 + "/x", 9, "", ""},
      {"///" + d31 + "/x", 0, "", d31},
      {"///" + d32 + "/x", 9, "", ""},
      {h31 + ":/x", 0, h31, ""},
      {d31 + ":x", 0, "", d31},
      // 32 characters before the colon: no host, and too long for a device.
      {h32 + ":/x", 9, "", ""},
      {"h::$" + d31 + "/x", 0, "h", d31},
      {"h::$" + d32 + "/x", 9, "h", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ZelFile rec = fresh();
    EXPECT_EQ(pfa_parse_name(&rec, c.text.c_str()), c.status);
    // The expected side is a std::string, so the field's text is compared and not its address.
    EXPECT_EQ(rec.host, c.host);
    EXPECT_EQ(rec.device, c.device);
  }
}

TEST(PfaParseName, DirectoryParts) {
  struct Case {
    string text;
    int status;
    Parts want;
  };
  // A leading dot inside brackets makes the path relative, so "[.a]" gives "a/" while "[a.b]"
  // gives "/a/b/". A "." component is dropped, but ".." is stored as "^" and does not cancel the
  // component before it: "\a\.\b\..\c\f" becomes "/a/b/^/c/" with name "f". "[a.b]c.DIR" stays a
  // file of type -6 here, since parsing alone does not turn it into a directory.
  const Case cases[] = {
      {"[a.b]c.DIR", 0, {"", "", "/a/b/", "c", "DIR", -6, 0}},
      {"[a.b]", 0, {"", "", "/a/b/", "", "DIR", -5, 0}},
      {"[.a]f.prt", 0, {"", "", "a/", "f", "prt", 2, 0}},
      {"a[b", 9, {"", "", "", "", "", -4, 0}},
      {"dir/.", 0, {"", "", "dir/", "", "DIR", -5, 0}},
      {"dir/..", 0, {"", "", "dir/^/", "", "DIR", -5, 0}},
      {"dir\\..", 0, {"", "", "dir/^/", "", "DIR", -5, 0}},
      {"..", 0, {"", "", "^/", "", "DIR", -5, 0}},
      {".", 0, {"", "", "", "", "DIR", -5, 0}},
      {"", 0, {"", "", "", "", "DIR", -5, 0}},
      {"\\a\\.\\b\\..\\c\\f", 0, {"", "", "/a/b/^/c/", "f", "", -6, 0}},
      {"a//b/f", 0, {"", "", "a/b/", "f", "", -6, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ZelFile rec = fresh();
    EXPECT_EQ(pfa_parse_name(&rec, c.text.c_str()), c.status);
    expect_parts(rec, c.want);
  }
}

TEST(PfaParseName, NamesExtensionsAndVersions) {
  struct Case {
    string text;
    Parts want;
  };
  // The last part is tried as a version first: "file.123" has version 123, while "file.123.4" has
  // extension "123" and version 4. "file.0" keeps "0" as its extension because zero is no version.
  // "file.40000" is beyond the version range and too long for an extension, so the whole text is
  // the name. A name with a leading dot or with characters such as '!' still gets its extension,
  // but the type stays -6 even for "prt".
  const Case cases[] = {
      {"file.prt", {"", "", "", "file", "prt", 2, 0}},
      {"file.PRT", {"", "", "", "file", "PRT", 2, 0}},
      {"file.prt;4", {"", "", "", "file", "prt", 2, 4}},
      {"file.prt.x", {"", "", "", "file.prt.x", "", -6, 0}},
      {"file.dir", {"", "", "", "file", "dir", -6, 0}},
      {"file.xyz", {"", "", "", "file", "xyz", -6, 0}},
      {"file.123", {"", "", "", "file", "", -6, 123}},
      {"file.123.4", {"", "", "", "file", "123", -6, 4}},
      {"file.0", {"", "", "", "file", "0", -6, 0}},
      {"file.12", {"", "", "", "file", "", -6, 12}},
      {"file.-5", {"", "", "", "file", "", -6, -5}},
      {"file.1234", {"", "", "", "file", "", -6, 1234}},
      {"file.40000", {"", "", "", "file.40000", "", -6, 0}},
      {"file.abcd", {"", "", "", "file.abcd", "", -6, 0}},
      {"file.ab", {"", "", "", "file", "ab", -6, 0}},
      {"file.ab.3", {"", "", "", "file", "ab", -6, 3}},
      {"file.ab.x", {"", "", "", "file.ab.x", "", -6, 0}},
      {"file..x", {"", "", "", "file..x", "", -4, 0}},
      {"file.", {"", "", "", "file.", "", -6, 0}},
      {"file", {"", "", "", "file", "", -6, 0}},
      {"file;3", {"", "", "", "file;3", "", -6, 0}},
      {".profile", {"", "", "", ".profile", "", -6, 0}},
      {".x.prt", {"", "", "", ".x", "prt", -6, 0}},
      {".x.123", {"", "", "", ".x", "123", -6, 0}},
      {".profile.3", {"", "", "", ".profile", "", -6, 3}},
      // A three-letter type behind a name with characters outside names.
      {"a!b.prt", {"", "", "", "a!b", "prt", -6, 0}},
      {"a!b.123", {"", "", "", "a!b", "123", -6, 0}},
      {"-a.prt", {"", "", "", "-a", "prt", -6, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ZelFile rec = fresh();
    // None of these forms is an error; text that is neither an extension nor a version stays in
    // the name.
    EXPECT_EQ(pfa_parse_name(&rec, c.text.c_str()), 0);
    expect_parts(rec, c.want);
  }
}

TEST(PfaParseName, LongNamesStandAtTheEndOfThePath) {
  struct Case {
    string text;
    int status;
    string path;
    string name;
    string ext;
    int obj_type;
    int version;
  };
  // 222 characters. With the 40 of the long name the path would need 262, more than the 255 it can
  // hold.
  const string long_path = "/" + string(220, 'p') + "/";
  // Only the name moves to the path: "dir/", 40 characters and ".prt.2" still give extension
  // "prt", type 2 and version 2. ".abcd" is too long for an extension and so moves along as part
  // of the name. In the refused case the directory already stored stays in path, while name and
  // extension remain empty.
  const Case cases[] = {
      {kName40, 0, kName40, "", "", -6, 0},
      {kName31, 0, "", kName31, "", -6, 0},
      {kName32, 0, kName32, "", "", -6, 0},
      {"dir/" + kName40 + ".prt.2", 0, "dir/" + kName40, "", "prt", 2, 2},
      {"dir/" + kName40 + ".abcd", 0, "dir/" + kName40 + ".abcd", "", "", -6, 0},
      {kName40 + ".abcd", 0, kName40 + ".abcd", "", "", -6, 0},
      // A long name that the path field cannot take as well.
      {long_path + kName40 + ".prt", 9, long_path, "", "", -4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ZelFile rec = fresh();
    EXPECT_EQ(pfa_parse_name(&rec, c.text.c_str()), c.status);
    EXPECT_EQ(rec.path, c.path);
    EXPECT_EQ(rec.name, c.name);
    EXPECT_EQ(rec.extension, c.ext);
    EXPECT_EQ(rec.obj_type, c.obj_type);
    EXPECT_EQ(rec.version, c.version);
  }
}

TEST(PfaParseName, RefusesNullTextAndEmptiesTheRecordFirst) {
  ZelFile rec = fresh();
  EXPECT_EQ(pfa_parse_name(&rec, nullptr), PFA_E_INVALID_INPUT);
  // Fills host, device, path, extension and version, so that the plain "g" parsed next shows
  // whether any of them survives.
  ASSERT_EQ(pfa_parse_name(&rec, "\\\\h\\c$\\a\\f.prt.2"), 0);
  ASSERT_EQ(pfa_parse_name(&rec, "g"), 0);
  expect_parts(rec, {"", "", "", "g", "", -6, 0});
  // A null record and a null text give different codes: PFA_E_NOT_VALID is about the record,
  // PFA_E_INVALID_INPUT about the text.
  EXPECT_EQ(pfa_parse_name(nullptr, "g"), PFA_E_NOT_VALID);
}

TEST(PfaVersionText, Table) {
  struct Case {
    const char* text;
    int is_version;
  };
  // A version is a nonzero decimal number from -32768 to 32767 with no leading zero, so "007" is
  // refused though its value is in range. The 20-digit text must be refused as well and not wrap
  // round to a small number.
  const Case cases[] = {
      {"1", 1},      {"123", 1},    {"0", 0},      {"007", 0},     {"-1", 1},
      {"-", 0},      {"", 0},       {"12a", 0},    {"1-", 0},      {"32767", 1},
      {"32768", 0},  {"-32768", 1}, {"-32769", 0}, {"99999999999999999999", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(pfa_is_version_text(c.text), c.is_version) << c.text;
  EXPECT_EQ(pfa_is_version_text(nullptr), 0);
}

// --- The part setters ---

TEST(PfaSetPath, Forms) {
  struct Case {
    string dir;
    int status;
    string path;
  };
  // Directory text ends up with '/' between components and one at the end. "[a.b]c.DIR" names a
  // directory by its file, so c becomes the last component; with another extension or none it is
  // refused. "-" in brackets means the parent, as ".." does elsewhere, and both become "^". 254
  // characters plus the added '/' make exactly 255, the longest path that fits.
  const Case cases[] = {
      {"[a.b]c.DIR", 0, "/a/b/c/"},
      {"[a.b]c.TXT", 9, ""},
      {"[a.b]c", 9, ""},
      {"[a.b]", 0, "/a/b/"},
      {"[.a.b]", 0, "a/b/"},
      {"[-.a]", 0, "^/a/"},
      {"[a.-.b]", 0, "/a/^/b/"},
      {"x[a]", 9, ""},
      {"\\a\\b\\", 0, "/a/b/"},
      {"a\\..\\.\\b", 0, "a/^/b/"},
      {"a\\b/c", 0, "a/b/c/"},
      {"/a//b/", 0, "/a/b/"},
      {"a/b", 0, "a/b/"},
      {"/", 0, "/"},
      {"", 0, ""},
      {string(255, 'a').substr(0, 254), 0, string(254, 'a') + "/"},
      // The neutral form gains a '/': 255 characters no longer fit.
      {string(255, 'a'), 4, ""},
      {string(256, 'a'), 9, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir.size() > 40 ? c.dir.substr(0, 10) + "..." : c.dir);
    ZelFile rec = fresh();
    // An old path is in place so that the refused cases prove something: a refusal leaves path
    // empty and does not keep "old/". The host and device setters differ, as they keep their old
    // value.
    snprintf(rec.path, sizeof rec.path, "old/");
    EXPECT_EQ(pfa_set_path(&rec, c.dir.c_str()), c.status);
    EXPECT_EQ(rec.path, c.path);
  }
  ZelFile rec = fresh();
  EXPECT_EQ(pfa_set_path(&rec, nullptr), PFA_E_INVALID_INPUT);
  EXPECT_EQ(pfa_set_path(nullptr, "a"), PFA_E_NOT_VALID);
}

TEST(PfaSetParts, HostAndDeviceAt32Characters) {
  const string t31(31, 'x'), t32(32, 'x');
  ZelFile rec = fresh();
  EXPECT_EQ(pfa_set_host(&rec, t31.c_str()), 0);
  EXPECT_EQ(rec.host, t31);
  // One character too many is refused before anything is written, so the 31-character value set
  // above is still there.
  EXPECT_EQ(pfa_set_host(&rec, t32.c_str()), PFA_E_INVALID_INPUT);
  EXPECT_EQ(rec.host, t31);
  EXPECT_EQ(pfa_set_device(&rec, t31.c_str()), 0);
  EXPECT_EQ(rec.device, t31);
  EXPECT_EQ(pfa_set_device(&rec, t32.c_str()), PFA_E_INVALID_INPUT);
  EXPECT_EQ(rec.device, t31);

  ZelFile bad = fresh();
  // Only the magic is wrong. The arguments that follow are acceptable in themselves, so
  // PFA_E_NOT_VALID can come from the record alone.
  bad.magic = 0;
  EXPECT_EQ(pfa_set_host(&bad, "h"), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_set_device(&bad, "d"), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_set_name(&bad, "n"), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_set_ext(&bad, "prt"), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_set_obj_type(&bad, -6), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_classify_object(&bad), PFA_E_NOT_VALID);
}

TEST(PfaSetName, ShortLongAndReplaced) {
  ZelFile rec = fresh();
  snprintf(rec.path, sizeof rec.path, "/a/");
  // A type to lose: a name of ordinary characters keeps it, while the space in "bad name" drops it
  // to -6.
  rec.obj_type = 2;
  EXPECT_EQ(pfa_set_name(&rec, "good_name"), 0);
  EXPECT_STREQ(rec.name, "good_name");
  EXPECT_EQ(rec.obj_type, 2);
  EXPECT_EQ(pfa_set_name(&rec, "bad name"), 0);
  EXPECT_STREQ(rec.name, "bad name");
  EXPECT_EQ(rec.obj_type, -6);

  // A long name goes to the path; the next name replaces it there.
  EXPECT_EQ(pfa_set_name(&rec, kName40.c_str()), 0);
  EXPECT_STREQ(rec.name, "");
  EXPECT_EQ(rec.path, "/a/" + kName40);
  // 32 characters do not fit the name either, so this replaces the 40 in the path. The setter must
  // take the old long name off first, or the path would end in both.
  EXPECT_EQ(pfa_set_name(&rec, kName32.c_str()), 0);
  EXPECT_EQ(rec.path, "/a/" + kName32);
  EXPECT_EQ(pfa_set_name(&rec, "x"), 0);
  EXPECT_STREQ(rec.path, "/a/");
  EXPECT_STREQ(rec.name, "x");

  // Path and long name must stay below 256 characters.
  ZelFile full = fresh();
  const string dir = "/" + string(214, 'd') + "/";  // 216 characters
  snprintf(full.path, sizeof full.path, "%s", dir.c_str());
  // 216 + 39 = 255, the most the path can hold.
  EXPECT_EQ(pfa_set_name(&full, string(39, 'n').c_str()), 0);
  EXPECT_EQ(strlen(full.path), 255u);
  // 216 + 40 = 256, one too many. The call fails, yet the 39-character name set before is gone and
  // the path is back to the bare directory.
  EXPECT_EQ(pfa_set_name(&full, kName40.c_str()), PFA_E_INVALID_INPUT);
  EXPECT_EQ(full.path, dir);
  EXPECT_EQ(pfa_set_name(&full, nullptr), PFA_E_INVALID_INPUT);
}

TEST(PfaSetExt, TypesAndRefusals) {
  struct Case {
    const char* ext;
    int status;
    const char* stored;
    int obj_type;
  };
  // The type is looked up without regard to case, while the text is stored as given: "ASM" gives
  // type 1 and stays "ASM". "DIR" as an extension does not make a directory here, only type -6.
  // Null counts as empty and clears the extension. "abcd" is refused and leaves both "drw" and its
  // type 4 as they were.
  const Case cases[] = {
      {"prt", 0, "prt", 2}, {"ASM", 0, "ASM", 1}, {"DIR", 0, "DIR", -6}, {"xyz", 0, "xyz", -6},
      {"", 0, "", -6},      {nullptr, 0, "", -6}, {"abcd", 9, "drw", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext != nullptr ? c.ext : "(null)");
    ZelFile rec = fresh();
    snprintf(rec.name, sizeof rec.name, "f");
    snprintf(rec.extension, sizeof rec.extension, "drw");
    rec.obj_type = 4;
    EXPECT_EQ(pfa_set_ext(&rec, c.ext), c.status);
    EXPECT_STREQ(rec.extension, c.stored);
    EXPECT_EQ(rec.obj_type, c.obj_type);
  }
}

TEST(PfaSetExt, TurnsADirectoryBackIntoAFile) {
  ZelFile rec = fresh();
  ASSERT_EQ(pfa_parse_name(&rec, "C:\\a\\b\\"), 0);
  ASSERT_EQ(rec.obj_type, -5);
  // A directory has no name to carry an extension, so its last component becomes the name: "/a/b/"
  // splits into path "/a/" and name "b".
  EXPECT_EQ(pfa_set_ext(&rec, "prt"), 0);
  expect_parts(rec, {"", "C", "/a/", "b", "prt", 2, 0});

  // A directory whose last component is too long for the name keeps it.
  ZelFile long_dir = fresh();
  ASSERT_EQ(pfa_parse_name(&long_dir, ("/a/" + kName40 + "/").c_str()), 0);
  // The 40 characters cannot move into name, so the path keeps them along with its closing '/'.
  // The call still succeeds and sets the type from the extension.
  EXPECT_EQ(pfa_set_ext(&long_dir, "prt"), 0);
  EXPECT_EQ(long_dir.path, "/a/" + kName40 + "/");
  EXPECT_STREQ(long_dir.name, "");
  EXPECT_EQ(long_dir.obj_type, 2);

  // The root has no component to give.
  ZelFile root = fresh();
  ASSERT_EQ(pfa_parse_name(&root, "/"), 0);
  // Succeeds without changing anything, so a caller cannot take status 0 to mean that the record
  // now has a name.
  EXPECT_EQ(pfa_dir_to_file(&root), 0);
  EXPECT_STREQ(root.path, "/");
  EXPECT_STREQ(root.name, "");
}

TEST(PfaSetObjType, MakesDirectoriesAndFiles) {
  // A file becomes the last component of its own directory path.
  ZelFile rec = fresh();
  ASSERT_EQ(pfa_parse_name(&rec, "C:\\a\\F.prt.3"), 0);
  // Name, extension and version are joined into one lower-case component, "F.prt.3" giving
  // "f.prt.3", and those fields are then emptied or set to the directory's "DIR".
  EXPECT_EQ(pfa_set_obj_type(&rec, -5), 0);
  expect_parts(rec, {"", "C", "/a/f.prt.3/", "", "DIR", -5, 0});
  // Setting the type a record already has changes nothing; the path does not gain a second
  // component.
  EXPECT_EQ(pfa_set_obj_type(&rec, -5), 0);
  EXPECT_STREQ(rec.path, "/a/f.prt.3/");

  // A long name kept in the path.
  ZelFile long_name = fresh();
  ASSERT_EQ(pfa_parse_name(&long_name, ("/a/" + kName40).c_str()), 0);
  EXPECT_EQ(pfa_set_obj_type(&long_name, -5), 0);
  EXPECT_EQ(long_name.path, "/a/" + kName40 + "/");
  EXPECT_STREQ(long_name.name, "");

  // A code of the table makes a directory a file of that type.
  ZelFile dir = fresh();
  ASSERT_EQ(pfa_parse_name(&dir, "/a/b/"), 0);
  // The type code supplies the extension, here in upper case, and the last component of the path
  // becomes the name.
  EXPECT_EQ(pfa_set_obj_type(&dir, 2), 0);
  expect_parts(dir, {"", "", "/a/", "b", "PRT", 2, 0});
  // Type -6 changes only the code; the extension "PRT" stays.
  EXPECT_EQ(pfa_set_obj_type(&dir, -6), 0);
  expect_parts(dir, {"", "", "/a/", "b", "PRT", -6, 0});
  // 3 is not accepted as a type, and the record keeps the type it had.
  EXPECT_EQ(pfa_set_obj_type(&dir, 3), PFA_E_INVALID_INPUT);
  EXPECT_EQ(dir.obj_type, -6);
}

TEST(PfaWideParts, SetFromWideParts) {
  // Zeroed so that the host, which is not filled in, reads as empty text.
  ZelFileWideParts parts{};
  zel_wstrcpy(parts.name, u"f");
  zel_wstrcpy(parts.extension, u"prt");
  zel_wstrcpy(parts.directory, u"\\a\\b\\");
  zel_wstrcpy(parts.device, u"C");
  parts.version = 2;
  ZelFile rec = fresh();
  EXPECT_EQ(pfa_set_from_wparts(&parts, &rec), 0);
  expect_parts(rec, {"", "C", "/a/b/", "f", "prt", 2, 2});

  // The first refusal stops the sequence.
  const std::u16string host(40, u'h');
  zel_wstrcpy(parts.host, host.c_str());
  ZelFile other = fresh();
  EXPECT_EQ(pfa_set_from_wparts(&parts, &other), PFA_E_INVALID_INPUT);
  // parts.device is still "C", so the empty field shows that the host is set before the device and
  // that nothing after the refusal was done.
  EXPECT_STREQ(other.device, "");
  EXPECT_EQ(pfa_set_from_wparts(nullptr, &other), PFA_E_INVALID_INPUT);
}

TEST(PfaWideParts, SplitWideName) {
  ZelWchar host[80], device[80], directory[256], name[256], ext[10];
  // Starts at a value the text does not contain, so the 3 checked below must have been written by
  // the call.
  int version = -1;
  EXPECT_EQ(pfa_split_wname(u"C:\\dir\\sub\\file.prt.3", host, device, directory, name, ext,
                            &version),
            0);
  EXPECT_TRUE(std::u16string(host).empty());
  EXPECT_EQ(std::u16string(device), u"C");
  // The directory comes back with backslashes, although a record holds its path with '/'.
  EXPECT_EQ(std::u16string(directory), u"\\dir\\sub\\");
  EXPECT_EQ(std::u16string(name), u"file");
  EXPECT_EQ(std::u16string(ext), u"prt");
  EXPECT_EQ(version, 3);

  // A long name comes out of the path; NULL outputs are skipped.
  const std::u16string long_name(40, u'n');
  // The parser keeps 40 characters at the end of the path, but a caller of the split gets them as
  // the name, just like a short one.
  EXPECT_EQ(pfa_split_wname((u"\\\\h\\d$\\x\\" + long_name).c_str(), host, nullptr, nullptr,
                            name, nullptr, nullptr),
            0);
  EXPECT_EQ(std::u16string(host), u"h");
  EXPECT_EQ(std::u16string(name), long_name);

  // A share without '$' is refused by the parser, and the split passes that refusal on.
  EXPECT_EQ(pfa_split_wname(u"\\\\h\\share\\x", host, device, directory, name, ext, &version),
            PFA_E_INVALID_INPUT);
  EXPECT_EQ(pfa_split_wname(nullptr, host, device, directory, name, ext, &version),
            PFA_E_INVALID_INPUT);
}

// --- Environment and home expansion ---

TEST(PfaExpandEnv, Table) {
  EnvVar top("ZT_TOP", "C:\\top");
  EnvVar v("ZT_V", "v");
  EnvVar empty("ZT_EMPTY", "");
  EnvVar dollar("ZT_DOLLAR", "$ZT_V");
  // Removes the variable in case the surrounding environment defines it, since several cases need
  // it to be unset.
  EnvVar unset("ZT_NOSUCH", nullptr);
  struct Case {
    const char* text;
    const char* out;
  };
  // A variable's name runs to the next '/', '.' or ']' or to the end, but '$' does not end it:
  // "$ZT_V$ZT_V/x" asks for one variable "ZT_V$ZT_V", which is unset, so the text stays. An unset
  // variable does not stop later ones from being replaced. With a ']' after the replacement,
  // brackets and the dots inside them become backslashes, while dots behind the ']' stay, as in
  // "c.d".
  const Case cases[] = {
      {"$ZT_TOP/file", "C:\\top/file"},
      {"$ZT_TOP", "C:\\top"},
      {"x/$ZT_TOP", "x/C:\\top"},
      {"$ZT_NOSUCH/file", "$ZT_NOSUCH/file"},
      {"a/$ZT_NOSUCH", "a/$ZT_NOSUCH"},
      {"$ZT_NOSUCH/$ZT_V/x", "$ZT_NOSUCH/v/x"},
      {"$/x", "$/x"},
      {"x$", "x$"},
      {"$ZT_V.$ZT_V", "v.v"},
      {"$ZT_V$ZT_V/x", "$ZT_V$ZT_V/x"},
      {"x$ZT_EMPTY/y", "x/y"},
      // A value is not expanded again.
      {"$ZT_DOLLAR/x", "$ZT_V/x"},
      // VMS forms around the first replacement.
      {"[a.$ZT_V.b]c.d", "\\a\\v\\b\\c.d"},
      {"$ZT_V]file", "v\\file"},
      {"$ZT_V.b.c]f.x", "v\\b\\c\\f.x"},
      {"$ZT_V/$ZT_V]f", "v/v\\f"},
      {"[x.y]$ZT_V", "\\x\\y]v"},
  };
  for (const Case& c : cases) {
    // Filled beforehand, so that text without a replacement must also be copied out to match.
    char out[ZEL_PATH_SIZE] = "garbage";
    pfa_expand_env_vars(c.text, out);
    EXPECT_STREQ(out, c.out) << c.text;
  }
}

TEST(PfaExpandEnv, ExpansionThatDoesNotFitIsRefused) {
  const string value(250, 'v');
  EnvVar big("ZT_BIG", value.c_str());
  char out[ZEL_PATH_SIZE];
  // 256 characters: the text stays as it is rather than cut or written
  // past the buffer, and a name from it is refused.
  pfa_expand_env_vars("$ZT_BIG/abcde", out);
  EXPECT_STREQ(out, "$ZT_BIG/abcde");
  ZelFile rec = fresh();
  EXPECT_EQ(pfa_set_full_name(&rec, "$ZT_BIG/abcde"), PFA_E_INVALID_INPUT);
  // 255 characters still fit.
  pfa_expand_env_vars("$ZT_BIG/abcd", out);
  EXPECT_EQ(string(out), value + "/abcd");
}

// Clears the home variables and the home record around each test.
class PfaHome : public testing::Test {
 protected:
  // The members are built before this body runs, so the home variables are already removed when
  // the record is forgotten. The destructor forgets it again, or a later test would see the home
  // directory of this one.
  PfaHome() { pfa_reset_home_dir(); }
  ~PfaHome() override { pfa_reset_home_dir(); }

  TempPlatformRoot root_;
  // These three remove the variables and restore them after the test. In between, the tests may
  // set them directly with SetEnvironmentVariableA and need not clean up.
  EnvVar home_{"HOME", nullptr};
  EnvVar home_path_{"HOMEPATH", nullptr};
  EnvVar home_drive_{"HOMEDRIVE", nullptr};
};

TEST_F(PfaHome, HomeFromHome) {
  SetEnvironmentVariableA("HOME", "C:\\home\\me");
  ZelFile home = fresh();
  ASSERT_EQ(pfa_get_home_dir(&home), 0);
  // A directory record even though nothing of that name is on disk.
  expect_parts(home, {"", "C", "/home/me/", "", "DIR", -5, 0});

  struct Case {
    const char* text;
    int done;
    const char* out;
  };
  // '~' counts only as the first character, so "a~/x" is copied as it is and still reports
  // success. What follows it must be a separator or the end: "~user/x" fails, while '.' and ']'
  // are accepted like a slash and replaced by the backslash that ends the home name.
  const Case cases[] = {
      {"~/x", 1, "C:\\home\\me\\x"},
      {"~\\x\\y", 1, "C:\\home\\me\\x\\y"},
      {"~", 1, "C:\\home\\me\\"},
      {"~.x", 1, "C:\\home\\me\\x"},
      {"~]x", 1, "C:\\home\\me\\x"},
      {"~user/x", 0, ""},
      {"a~/x", 1, "a~/x"},
  };
  for (const Case& c : cases) {
    char out[ZEL_PATH_SIZE] = "";
    EXPECT_EQ(pfa_expand_home(c.text, out), c.done) << c.text;
    // On failure only the status is checked; the output buffer then carries no promise.
    if (c.done) {
      EXPECT_STREQ(out, c.out) << c.text;
    }
  }

  ZelFile rec = fresh();
  EXPECT_EQ(pfa_set_full_name(&rec, "~/x.prt"), 0);
  expect_parts(rec, {"", "C", "/home/me/", "x", "prt", 2, 0});
  EXPECT_EQ(pfa_set_full_name(&rec, "~user/x"), PFA_E_INVALID_INPUT);

  // The record stays as first found until it is forgotten.
  SetEnvironmentVariableA("HOME", "C:\\other");
  ASSERT_EQ(pfa_get_home_dir(&home), 0);
  EXPECT_STREQ(home.path, "/home/me/");
  pfa_reset_home_dir();
  ASSERT_EQ(pfa_get_home_dir(&home), 0);
  EXPECT_STREQ(home.path, "/other/");
}

TEST_F(PfaHome, HomeFromHomePathAndHomeDrive) {
  SetEnvironmentVariableA("HOMEPATH", "\\Users\\me");
  ZelFile home = fresh();
  EXPECT_EQ(pfa_get_home_dir(&home), 1);  // no drive
  // The variable's 32 characters contain no ':', so no device can be taken from it and the call
  // fails as it does without a drive.
  SetEnvironmentVariableA("HOMEDRIVE", string(32, 'd').c_str());
  EXPECT_EQ(pfa_get_home_dir(&home), 1);  // no ':' or end within 32 characters

  // A failure is not kept: the next call tries again.
  SetEnvironmentVariableA("HOMEDRIVE", "D:");
  ASSERT_EQ(pfa_get_home_dir(&home), 0);
  expect_parts(home, {"", "D", "/Users/me/", "", "DIR", -5, 0});

  // The success above was kept, so without this reset the new HOMEDRIVE would not be read.
  pfa_reset_home_dir();
  // A value with no ':' is taken whole if it fits the device field, as 31 characters do.
  SetEnvironmentVariableA("HOMEDRIVE", string(31, 'd').c_str());
  ASSERT_EQ(pfa_get_home_dir(&home), 0);
  EXPECT_EQ(home.device, string(31, 'd'));

  // Needed before the failure checks, since a kept record would answer 0 whatever the variables
  // say.
  pfa_reset_home_dir();
  SetEnvironmentVariableA("HOMEPATH", nullptr);
  EXPECT_EQ(pfa_get_home_dir(&home), 1);
  EXPECT_EQ(pfa_get_home_dir(nullptr), 1);
}

TEST_F(PfaHome, HomeThatNeedsItselfIsRefused) {
  EnvVar tilde("ZT_TILDE", "~/y");
  // Finding the home directory expands its own value, and a '~' in it asks for the home directory
  // again, either directly or through ZT_TILDE. The search must end in a failure and not call
  // itself without end.
  const char* values[] = {"~", "~/x", "$ZT_TILDE", "$ZT_TILDE/z"};
  for (const char* value : values) {
    SCOPED_TRACE(value);
    pfa_reset_home_dir();
    SetEnvironmentVariableA("HOME", value);
    ZelFile home = fresh();
    EXPECT_EQ(pfa_get_home_dir(&home), 1);
    char out[ZEL_PATH_SIZE];
    EXPECT_EQ(pfa_expand_home("~/a", out), 0);
    ZelFile rec = fresh();
    EXPECT_EQ(pfa_set_full_name(&rec, "~/a"), PFA_E_INVALID_INPUT);
  }
  // The same from HOMEPATH.
  pfa_reset_home_dir();
  // HOME is removed so that the answer can come only from HOMEPATH and HOMEDRIVE.
  SetEnvironmentVariableA("HOME", nullptr);
  SetEnvironmentVariableA("HOMEPATH", "~/p");
  SetEnvironmentVariableA("HOMEDRIVE", "C:");
  ZelFile home = fresh();
  EXPECT_EQ(pfa_get_home_dir(&home), 1);
}

TEST_F(PfaHome, ExpansionThatDoesNotFitIsRefused) {
  // 3 + 240 = 243 characters, and the backslash added after the directory makes 244.
  const string dir = "C:\\" + string(240, 'h');  // home name "C:\hhh...\" of 244
  SetEnvironmentVariableA("HOME", dir.c_str());
  char out[ZEL_PATH_SIZE];
  ASSERT_EQ(pfa_expand_home("~/12345678901", out), 1);  // 255 characters
  EXPECT_EQ(strlen(out), 255u);
  // 244 + 12 = 256, one character beyond what fits. The expansion reports 0, and pfa_set_full_name
  // turns that into a refusal.
  EXPECT_EQ(pfa_expand_home("~/123456789012", out), 0);
  ZelFile rec = fresh();
  EXPECT_EQ(pfa_set_full_name(&rec, "~/123456789012"), PFA_E_INVALID_INPUT);
}

// --- Full names and classification against the disk ---

TEST(PfaSetFullName, ClassifiesAgainstTheDisk) {
  TempPlatformRoot root;
  std::filesystem::create_directories(root.drive_c() + "/sub/deeper");
  // A directory whose name looks like a part file: what is on the disk must win over the
  // extension.
  std::filesystem::create_directories(root.drive_c() + "/sub.prt");
  std::filesystem::create_directories(root.drive_c() + "/" + kName40);
  { FILE* f = fopen((root.drive_c() + "/sub/file.prt").c_str(), "w"); ASSERT_NE(f, nullptr); fclose(f); }
  // Holds strings and not pointers like Parts, because some expected paths are built from kName40
  // and must outlive the expression that builds them.
  struct Want {
    string host, device, path, name, ext;
    int obj_type;
    int version;
  };
  struct Case {
    string text;
    Want want;
  };
  // A name found on the disk as a directory becomes the last path component, with type -5 and
  // extension "DIR". The lookup ignores case, but the path keeps the letters as typed,
  // "/SUB/Deeper/". Names that are not found keep what the parser read, so "nosuch.drw.2" has type
  // 4 and version 2. The 41-character name matches no directory and so stays at the end of the
  // path without a closing '/'.
  const Case cases[] = {
      {"C:\\sub", {"", "C", "/sub/", "", "DIR", -5, 0}},
      {"C:\\sub\\", {"", "C", "/sub/", "", "DIR", -5, 0}},
      {"C:\\SUB\\Deeper", {"", "C", "/SUB/Deeper/", "", "DIR", -5, 0}},
      {"C:\\sub.prt", {"", "C", "/sub.prt/", "", "DIR", -5, 0}},
      {"C:\\sub\\file.prt", {"", "C", "/sub/", "file", "prt", 2, 0}},
      {"C:\\nosuch", {"", "C", "/", "nosuch", "", -6, 0}},
      {"C:\\nosuch.drw.2", {"", "C", "/", "nosuch", "drw", 4, 2}},
      {"C:\\x.dir", {"", "C", "/", "x", "dir", -6, 0}},
      {"C:\\.hidden.prt", {"", "C", "/", ".hidden", "prt", -6, 0}},
      {"C:\\file.123", {"", "C", "/", "file", "", -6, 123}},
      {"[a.b]c.DIR", {"", "", "/a/b/", "c", "DIR", -6, 0}},
      {"sub", {"", "", "sub/", "", "DIR", -5, 0}},
      {"C:\\" + kName40, {"", "C", "/" + kName40 + "/", "", "DIR", -5, 0}},
      {"C:\\" + kName40 + "x", {"", "C", "/" + kName40 + "x", "", "", -6, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ZelFile rec = fresh();
    EXPECT_EQ(pfa_set_full_name(&rec, c.text.c_str()), 0);
    EXPECT_EQ(rec.host, c.want.host);
    EXPECT_EQ(rec.device, c.want.device);
    EXPECT_EQ(rec.path, c.want.path);
    EXPECT_EQ(rec.name, c.want.name);
    EXPECT_EQ(rec.extension, c.want.ext);
    EXPECT_EQ(rec.obj_type, c.want.obj_type);
    EXPECT_EQ(rec.version, c.want.version);
  }
}

TEST(PfaSetFullName, Refusals) {
  TempPlatformRoot root;
  ZelFile rec = fresh();
  EXPECT_EQ(pfa_set_full_name(&rec, nullptr), PFA_E_INVALID_INPUT);
  EXPECT_EQ(pfa_set_full_name(&rec, string(256, 'a').c_str()), PFA_E_INVALID_INPUT);
  EXPECT_EQ(pfa_set_full_name(&rec, "\\\\h\\share\\x"), PFA_E_INVALID_INPUT);
  EXPECT_EQ(pfa_set_full_name(nullptr, "x"), PFA_E_NOT_VALID);
  ZelFile bad = fresh();
  bad.magic = 0;
  EXPECT_EQ(pfa_set_full_name(&bad, "x"), PFA_E_NOT_VALID);

  ASSERT_EQ(pfa_refresh_current_dir(nullptr), 0);
  ZelFile* current = pfa_get_current_dir();
  ASSERT_NE(current, nullptr);
  // A full copy, so that the refusal below can be checked on the whole record and not just on a
  // few fields.
  const ZelFile before = *current;
  // The text is a good directory name; it is the target that is refused. The shared record is
  // changed through pfa_refresh_current_dir and pfa_change_dir instead.
  EXPECT_EQ(pfa_set_full_name(current, "C:\\elsewhere\\"), PFA_E_INVALID_INPUT);
  EXPECT_EQ(memcmp(&before, current, sizeof before), 0);
}

TEST(PfaClassify, OnlyUnclassifiedRecords) {
  TempPlatformRoot root;
  ZelFile rec = fresh();
  ASSERT_EQ(pfa_parse_name(&rec, "f.prt"), 0);
  // Parsing has already given the record type 2, and classification accepts only records marked
  // PFA_OBJ_UNCLASSIFIED. It finds the type from the extension once the mark is set.
  EXPECT_EQ(pfa_classify_object(&rec), PFA_E_NOT_VALID);
  rec.obj_type = PFA_OBJ_UNCLASSIFIED;
  EXPECT_EQ(pfa_classify_object(&rec), 0);
  EXPECT_EQ(rec.obj_type, 2);
  EXPECT_EQ(pfa_classify_object(nullptr), PFA_E_NOT_VALID);
}

// --- The current-directory record ---

class PfaCurDirRecord : public testing::Test {
 protected:
  // The order matters: drive D lies below the temporary root, so the root comes first, and the
  // platform is reset only when both drives and their directories exist. The refresh comes last
  // because it reads the current directory from the system.
  PfaCurDirRecord() {
    root_.emplace();
    drive_d_.emplace("ZEL_DRIVE_D", (root_->root() + "/drive_d").c_str());
    std::filesystem::create_directories(root_->drive_c() + "/a/b");
    std::filesystem::create_directories(root_->root() + "/drive_d/x");
    win_platform_reset();
    EXPECT_EQ(pfa_refresh_current_dir(nullptr), 0);
  }
  // Later tests find the record naming the directory they start in.
  ~PfaCurDirRecord() override {
    // Both members are ended by hand because they would otherwise outlive this body, and the reset
    // and refresh below would still see the test's drives.
    root_.reset();
    drive_d_.reset();
    win_platform_reset();
    pfa_refresh_current_dir(nullptr);
  }

  // Asks the system and not the record, so that tests can tell whether the two agree.
  static string os_current() {
    char text[ZEL_PATH_SIZE] = "";
    GetCurrentDirectoryA(sizeof text, text);
    return text;
  }

  // Parses without looking at the disk, so directories and drives that do not exist can be made
  // into targets too. It uses EXPECT because a function that returns a value cannot use ASSERT.
  static ZelFile dir(const char* text) {
    ZelFile rec = fresh();
    EXPECT_EQ(pfa_parse_name(&rec, text), 0);
    EXPECT_EQ(rec.obj_type, PFA_OBJ_DIRECTORY);
    return rec;
  }

  // Optional, so that the fixture decides when each one starts and ends.
  std::optional<TempPlatformRoot> root_;
  std::optional<EnvVar> drive_d_;
};

TEST_F(PfaCurDirRecord, FilledFromTheOperatingSystem) {
  ZelFile* current = pfa_get_current_dir();
  ASSERT_NE(current, nullptr);
  // The same address comes back each time and the record is updated in place, so the checks below
  // can go on using this pointer.
  EXPECT_EQ(pfa_get_current_dir(), current);
  expect_parts(*current, {"", "C", "/", "", "DIR", -5, 0});
  EXPECT_EQ(current->open, 0);

  ASSERT_EQ(SetCurrentDirectoryA("C:\\a\\b"), 1);
  EXPECT_EQ(pfa_refresh_current_dir(nullptr), 0);
  expect_parts(*current, {"", "C", "/a/b/", "", "DIR", -5, 0});

  // A record with an absolute path is taken whole, closed.
  ZelFile given = dir("D:\\x\\");
  // Marks the given record as an open file, to show that neither the flag nor the file number is
  // copied: the current record ends with open 0 and fid -1.
  given.open = 1;
  given.fid = 3;
  EXPECT_EQ(pfa_refresh_current_dir(&given), 0);
  expect_parts(*current, {"", "D", "/x/", "", "DIR", -5, 0});
  EXPECT_EQ(current->open, 0);
  EXPECT_EQ(current->fid, -1);
  // A relative one is not: the operating system's directory is read again.
  ZelFile relative = dir("rel\\");
  EXPECT_EQ(pfa_refresh_current_dir(&relative), 0);
  EXPECT_STREQ(current->path, "/a/b/");
}

TEST_F(PfaCurDirRecord, ChangeDirectory) {
  ZelFile target = dir("C:\\a\\b\\");
  EXPECT_EQ(pfa_change_dir(&target), 0);
  EXPECT_EQ(os_current(), "C:\\a\\b");
  expect_parts(*pfa_get_current_dir(), {"", "C", "/a/b/", "", "DIR", -5, 0});

  // Relative to where we are; the record is refreshed from the system.
  ASSERT_EQ(SetCurrentDirectoryA("C:\\a"), 1);
  ZelFile relative = dir("b\\");
  EXPECT_EQ(pfa_change_dir(&relative), 0);
  EXPECT_EQ(os_current(), "C:\\a\\b");
  expect_parts(*pfa_get_current_dir(), {"", "C", "/a/b/", "", "DIR", -5, 0});

  // Another drive, by a lower-case letter.
  ZelFile other = dir("d:\\x\\");
  EXPECT_EQ(pfa_change_dir(&other), 0);
  // Drives are counted from 1 for A, so 4 is D. The system reports an upper-case letter, while the
  // record keeps the "d" it was given.
  EXPECT_EQ(win_getdrive(), 4);
  EXPECT_EQ(os_current(), "D:\\x");
  EXPECT_STREQ(pfa_get_current_dir()->device, "d");
}

TEST_F(PfaCurDirRecord, FailedChangeKeepsTheDriveAndDirectory) {
  ZelFile start = dir("C:\\a\\");
  ASSERT_EQ(pfa_change_dir(&start), 0);
  struct Case {
    const char* text;
    int status;
  };
  const Case cases[] = {
      {"C:\\nosuch\\", 1},
      {"D:\\nosuch\\", 1},  // the drive changes, then changes back
      {"Q:\\", 1},           // not mapped
      {"1:\\", 1},           // not a drive letter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ZelFile target = dir(c.text);
    EXPECT_EQ(pfa_change_dir(&target), c.status);
    // Drive 3 is C. The drive, the system's directory and the record are each checked, since a
    // half-finished change could leave any one of them behind.
    EXPECT_EQ(win_getdrive(), 3);
    EXPECT_EQ(os_current(), "C:\\a");
    EXPECT_STREQ(pfa_get_current_dir()->path, "/a/");
  }

  ZelFile file = fresh();
  // Names a file, and pfa_change_dir takes only directory records; a null record gets the same
  // code.
  ASSERT_EQ(pfa_parse_name(&file, "C:\\a\\f.prt"), 0);
  EXPECT_EQ(pfa_change_dir(&file), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_change_dir(nullptr), PFA_E_NOT_VALID);
  // The top-level name "invalid" is reserved and does not resolve, so the host cannot be reached
  // on any network. That gives its own code, apart from the 1 of a local directory that cannot be
  // entered.
  ZelFile remote = dir("\\\\nosuchhost.invalid\\c$\\a\\");
  EXPECT_EQ(pfa_change_dir(&remote), PFA_E_NO_ACCESS);
}

}  // namespace
