// The system and defaults files: the candidates searched, the sections and
// directives, translation, default-value and system-value lines.
#include <gtest/gtest.h>

#include "foundation/xarray.h"
#include "uif/uifsrc/tests/app_fixture.h"
#include "uif/uifsrc/uifdefaults.h"
#include "platform/paths.h"
#include "uif/uifsrc/uifsysfile.h"

namespace {

// Writes small system and defaults files into the fixture's directories, has them read, and checks
// both what was stored and what was reported on stderr. A default-value line is handled alike
// whether it is passed to _uif_defaults_line, stands in a defaults file or lies in the
// %default_values section of the system file. The defaults are shared state, so tests that read
// several sets call _uif_defaults_init between them. default_level gives the level a value was
// stored at, or -1 for none, and can also hand back the value.
class SysFileTest : public AppFileTest {};

// Each candidate that is missing is reported until one is found, and then the search stops: with
// both files present only app.sys is read and no miss is reported.
TEST_F(SysFileTest, CandidatesAreTriedInOrderAndTheFirstFoundIsRead) {
  struct Case {
    const char* files;  // which candidates exist: "s" app.sys, "d" system.def
    // An empty string means that no file should be read; it also decides whether 0 or 1 is the
    // expected answer.
    const char* expect_read;
    std::vector<std::string> misses;
  } cases[] = {
      {"", "", {"Failed to find system file app.sys .", "Failed to find system file system.def ."}},
      {"d", "Reading system file system.def .", {"Failed to find system file app.sys ."}},
      {"sd", "Reading system file app.sys .", {}},
  };
  for (const Case& c : cases) {
    // Files written for an earlier row would still be on disk, so both are removed first. Removing
    // a file that does not exist is no error.
    std::filesystem::remove(root_.drive_c() + "/sys/app.sys");
    std::filesystem::remove(root_.drive_c() + "/sys/system.def");
    if (std::string(c.files).find('s') != std::string::npos) write("sys", "app.sys", "# a\n");
    if (std::string(c.files).find('d') != std::string::npos) write("sys", "system.def", "# b\n");
    int read = -1;
    std::string err = uif_stderr_of([&] { read = _uif_read_system_file(); });
    EXPECT_EQ(read, c.expect_read[0] != 0 ? 1 : 0) << c.files;
    if (c.expect_read[0] != 0) {
      EXPECT_NE(err.find(c.expect_read), std::string::npos) << err;
    }
    for (const std::string& miss : c.misses) {
      EXPECT_NE(err.find(miss), std::string::npos) << c.files << ": " << err;
    }
    if (c.misses.empty()) {
      EXPECT_EQ(err.find("Failed to find"), std::string::npos) << err;
    }
  }
}

TEST_F(SysFileTest, DefaultsFileCandidatesAndANameFromAResourceFile) {
  // app.def is tried first and is absent, so this second candidate is read. A MaxLength line that
  // names no class is stored in the global defaults under id 10253.
  write("sys", "defaults.def", "MaxLength 7\n");
  std::string err = uif_stderr_of([] { EXPECT_EQ(_uif_read_defaults_file(), 1); });
  EXPECT_NE(err.find("Failed to find defaults file app.def ."), std::string::npos) << err;
  EXPECT_NE(err.find("Reading defaults file defaults.def ."), std::string::npos) << err;
  EXPECT_EQ(default_level(UIF_GLOBAL_DEFAULTS, 10253), 0);
  // A resource file's DEFAULTS line names the file tried first.
  write("user", "mine.def", "MaxLength 9\n");
  // Drops the 7 read above, which has the same id, so the 9 found below must come from mine.def.
  _uif_defaults_init();
  // The name is given without an extension; the reader looks for mine.def.
  _uif_set_defaults_file_name(u"mine");
  err = uif_stderr_of([] { EXPECT_EQ(_uif_read_defaults_file(), 1); });
  EXPECT_NE(err.find("Reading defaults file mine.def ."), std::string::npos) << err;
  intptr_t value = 0;
  EXPECT_EQ(default_level(UIF_GLOBAL_DEFAULTS, 10253, &value), 0);
  EXPECT_EQ(value, 9);
}

TEST_F(SysFileTest, DefaultValueLines) {
  struct Case {
    const char* line;
    int32_t class_id;
    int32_t id;
    // A line without a suffix is stored at level 0 and one with .NT, in either case, at level 1.
    // Another suffix, as in List.X, or a further part, as in List.NT.vendor, stores nothing and
    // gives no message.
    int32_t level;       // -1 nothing stored
    // An unquoted string runs to the end of the line, so "Courier New 12 bold" stays whole; a
    // quoted one ends at its closing quote and the rest is dropped.
    const char* text;    // a string value, or none
    // 0 means the number is not compared. The AccelDisabled row uses this: the word alone is
    // stored at level 0, whereas UserFont without a value stores nothing.
    intptr_t number;     // an integer value
    const char* warning; // or none
  } cases[] = {
      {"List MaxLength 40", UIF_LIST, 10253, 0, nullptr, 40, nullptr},
      {"List.NT MaxLength 41", UIF_LIST, 10253, 1, nullptr, 41, nullptr},
      {"list.nt MaxLength 42", UIF_LIST, 10253, 1, nullptr, 42, nullptr},
      {"List.X MaxLength 43", UIF_LIST, 10253, -1, nullptr, 0, nullptr},
      {"List.NT.vendor MaxLength 44", UIF_LIST, 10253, -1, nullptr, 0, nullptr},
      {"DefaultFont Courier New 12 bold", UIF_GLOBAL_DEFAULTS, 80, 0, "Courier New 12 bold",
       0, nullptr},
      {"LabelFont \"Times Roman\" ignored", UIF_GLOBAL_DEFAULTS, 81, 0, "Times Roman", 0,
       nullptr},
      {"MenuFont.NT Arial", UIF_GLOBAL_DEFAULTS, 82, 1, "Arial", 0, nullptr},
      {"AccelDisabled", UIF_GLOBAL_DEFAULTS, 306, 0, nullptr, 0, nullptr},
      // "label" is also the class Label: its attribute word is then Foo.
      {"label Foo", UIF_LABEL, 1, -1, nullptr, 0,
       "Invalid resource type Foo on line 1 of defaults file."},
      {"PushButton label Foo", UIF_PUSH_BUTTON, 1, -1, nullptr, 0,
       "Invalid resource type label on line 1 of defaults file."},
      {"Nonsense 3", UIF_GLOBAL_DEFAULTS, 1, -1, nullptr, 0,
       "Invalid resource type Nonsense on line 1 of defaults file."},
      {"UserFont", UIF_GLOBAL_DEFAULTS, 83, -1, nullptr, 0, nullptr},
  };
  for (const Case& c : cases) {
    // The List rows share one id, so without this List.X, which expects nothing stored, would find
    // the value of an earlier row.
    _uif_defaults_init();
    _uif_res_line_reset();
    _uif_res_line_next();
    std::u16string line = wide_of(c.line);
    std::string err = uif_stderr_of([&] { _uif_defaults_line(line.c_str()); });
    intptr_t value = 0;
    EXPECT_EQ(default_level(c.class_id, c.id, &value), c.level) << c.line;
    if (c.level >= 0 && c.text != nullptr) {
      EXPECT_EQ(default_text(c.class_id, c.id), c.text);
    }
    if (c.level >= 0 && c.number != 0) {
      EXPECT_EQ(value, c.number) << c.line;
    }
    if (c.warning != nullptr) {
      EXPECT_NE(err.find(c.warning), std::string::npos) << c.line << ": " << err;
    } else {
      // An empty stderr is required here, so lines that are dropped without a message are verified
      // as silent.
      EXPECT_EQ(err, "") << c.line;
    }
  }
}

TEST_F(SysFileTest, ColourDefaultsKeepTheValidPairs) {
  // Needed before any line is read: the names in the lines and in the checks are both looked up as
  // colour ids.
  _uif_colors_init();
  std::u16string both = u"DefaultColor foreground red background blue";
  std::string err = uif_stderr_of([&] { _uif_defaults_line(both.c_str()); });
  intptr_t value = 0;
  ASSERT_EQ(default_level(UIF_GLOBAL_DEFAULTS, 288, &value), 0) << err;
  // The stored value is a pointer to two ids, foreground at index 0 and background at index 1.
  const auto* pair = reinterpret_cast<const int32_t*>(value);
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair[0], _uif_color_find(u"red"));
  EXPECT_EQ(pair[1], _uif_color_find(u"blue"));
  _uif_defaults_init();
  std::u16string bad = u"WindowColor sideways red background green";
  err = uif_stderr_of([&] { _uif_defaults_line(bad.c_str()); });
  EXPECT_NE(err.find("Invalid color definition"), std::string::npos) << "[" << err << "]";
  // A bad word costs only its own pair: "sideways red" is reported, but "background green" after
  // it is still stored.
  ASSERT_EQ(default_level(UIF_GLOBAL_DEFAULTS, 294, &value), 0);
  EXPECT_EQ(reinterpret_cast<const int32_t*>(value)[1], _uif_color_find(u"green"));
}

TEST_F(SysFileTest, SectionsDirectivesAndTheirWarnings) {
  std::filesystem::create_directories(root_.drive_c() + "/trails");
  write("sys", "app.sys",
        "stray line\n"
        "%endtranslations\n"
        "%translations extra\n"
        "Cascade Kaskade\n"
        "\"More Windows\" \"Mehr Fenster\"\n"
        "Tile|Kacheln\n"
        "Cascade Zweite\n"
        "Lonely\n"
        "%default_values\n"
        "%end_default_values\n"
        "%endtranslations\n"
        "%default_values\n"
        "MaxLength 12\n"
        "%system_values\n"
        "%end_default_values\n"
        "%system_values\n"
        "trail_dir C:\\trails\n"
        "help_application_name apphelp\n"
        "colour blue\n"
        "%end_system_values\n"
        "ignored after the sections\n");
  std::string err = uif_stderr_of([] { EXPECT_EQ(_uif_read_system_file(), 1); });
  const char* expected[] = {
      "Ignoring line 1 - \"stray line\".",
      " %endtranslations found on line 2 in system file without a preceding %translations",
      "Defaults file has token(s) following the %translations keyword on line 3.",
      "String Cascade has two translations in the system file.",
      "Failed to add translation on line 7 to translation table.",
      "Bad translation string on line 8. in defaults file",
      "Unexpected % directive found on line 9 in middle of values section of system file.",
      "Unexpected % directive found on line 14 in middle of values section of system file.",
      "Unrecognised system parameter on line 19: colour blue",
      "Ignoring line 21 - \"ignored after the sections\".",
  };
  for (const char* line : expected) EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
  EXPECT_EQ(narrow_of(_uif_translate_text(u"Cascade")), "Kaskade");
  EXPECT_EQ(narrow_of(_uif_translate_text(u"More Windows")), "Mehr Fenster");
  EXPECT_EQ(narrow_of(_uif_translate_text(u"Tile")), "Kacheln");
  intptr_t value = 0;
  EXPECT_EQ(default_level(UIF_GLOBAL_DEFAULTS, 10253, &value), 0);
  EXPECT_EQ(value, 12);
  // The file has this name in lower case, so the lookup ignores case.
  EXPECT_NE(system_value("TRAIL_DIR").find("trails"), std::string::npos);
  EXPECT_EQ(system_value("help_application_name"), "apphelp");
}

// A bare MaxLength line is a value in a defaults file, but in the system file it counts only
// inside its section; outside one it is ignored with a message.
TEST_F(SysFileTest, SystemFileWithoutDirectivesSetsNothing) {
  write("sys", "app.sys", "MaxLength 3\ntrail_dir C:\\\n");
  std::string err = uif_stderr_of([] { _uif_read_system_file(); });
  EXPECT_NE(err.find("Ignoring line 1"), std::string::npos);
  EXPECT_NE(err.find("Ignoring line 2"), std::string::npos);
  EXPECT_EQ(default_level(UIF_GLOBAL_DEFAULTS, 10253), -1);
  EXPECT_EQ(system_value("trail_dir"), "(none)");
}

TEST_F(SysFileTest, SystemValuesThatDoNotParse) {
  std::filesystem::create_directories(root_.drive_c() + "/first");
  write("sys", "app.sys",
        "%system_values\n"
        "trail_dir C:\\first\n"
        "trail_dir C:\\does\\not\\exist\n"
        "help_application_name\n");
  std::string err = uif_stderr_of([] { _uif_read_system_file(); });
  EXPECT_NE(err.find("Failed to parse system parameter from line \"trail_dir C:\\does\\not\\exist\""),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Failed to parse system parameter from line \"help_application_name\""),
            std::string::npos);
  // The directory that resolved stays; the section ran to the end of the file.
  EXPECT_NE(system_value("trail_dir").find("first"), std::string::npos);
  err = uif_stderr_of([] { EXPECT_EQ(system_value("no_such"), "(none)"); });
  EXPECT_NE(err.find("Unable to query system parameter \"no_such\""), std::string::npos);
  const ZelWchar* v = nullptr;
  // A null name and a null result pointer are each answered with 0.
  EXPECT_EQ(_uif_get_system_value(nullptr, &v), 0);
  EXPECT_EQ(_uif_get_system_value("trail_dir", nullptr), 0);
}

}  // namespace

namespace {

// The installation's resource directory: its defaults file and dialogs
// give no diagnostic of their own at level 2.
TEST_F(SysFileTest, InstalledDefaultsAndDialogsAreQuiet) {
  char dir[1024];
  std::string native = std::string(ZEL_BUILD_DATA_DIR) + "/text/usascii/resource";
  // The build gives a native path, while the search component is set with a path in Windows form.
  ASSERT_TRUE(win_from_native_path(native.c_str(), dir, sizeof dir));
  std::string with_slash = std::string(dir) + "\\";
  std::u16string wide(with_slash.begin(), with_slash.end());
  zel_search_component_set_dir(u"UIF_SYSTEM_RESOURCE", wide.c_str());
  std::string err = uif_stderr_of([] { EXPECT_EQ(_uif_read_defaults_file(), 1); });
  // The whole text is compared, so one extra message about the installed defaults fails the test.
  EXPECT_EQ(err,
            "UIF WARNING: Failed to find defaults file app.def .\n"
            "UIF MESSAGE: Reading defaults file defaults.def .\n");
  EXPECT_EQ(default_text(UIF_GLOBAL_DEFAULTS, UIF_ATTR_DEFAULT_FONT), "System");
  struct Case {
    const char* name;
    int type;  // Dialog type, 0 for the others
  } cases[] = {{"stdmess", 1}, {"stderror", 2}, {"stdwarn", 3}, {"stdpromp", 0}, {"helperror2", 0}};
  // Types 1 to 3 go through Dialog, which must pick the named file itself; type 0 opens the file
  // by name as a blocking popup. Both ways must return 0 and report only the file parsed.
  for (const Case& k : cases) {
    // A device name of its own for each row keeps the windows apart.
    std::string device = std::string("w_") + k.name;
    made(device);
    err = uif_stderr_of([&] {
      EXPECT_EQ(k.type != 0 ? Dialog(device.c_str(), k.type)
                            : uif_create_blocking_popup(device.c_str(), k.name, nullptr, 0),
                0);
    });
    EXPECT_EQ(err, std::string("UIF MESSAGE: Parsing file ") + k.name + ".res .\n");
  }
}

}  // namespace
