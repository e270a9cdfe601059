// Directory components for text, menus, help and objects, the named
// directory setters, the search path file, the default set and the search
// of programs along PATH.
#include "messages/searchdirs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "files/coreinit.h"
#include "files/pathforms.h"
#include "files/pfa.h"
#include "files/tests/wide_support.h"
#include "files/widefile.h"
#include "foundation/wtext.h"
#include "messages/restext.h"
#include "messages/search.h"
#include "messages/typesearch.h"
#include "platform/base.h"
#include "platform/tests/temp_root.h"

namespace {

// Widens char by char, with no decoding, so it holds for ASCII text; the paths and component names
// passed here are ASCII.
std::u16string W(const std::string& text) { return std::u16string(text.begin(), text.end()); }


// The value of a component, "(null)" when it is unknown or empty.
std::string value(const std::string& name) { return N(zel_search_component_value(W(name).c_str())); }

// The component store, the language code, the permissions and PATH belong to the process, so the
// fixture starts from an emptied store and puts the other three back after the test.
class SearchDirs : public ::testing::Test {
 protected:
  // root_ is a member and so already built when this runs: the private drive C: exists before the
  // current directory is refreshed.
  void SetUp() override {
    zel_search_store_reset();
    pfa_refresh_current_dir(nullptr);
    set_permissions(1);
    saved_lang_ = zel_get_lang_code();
    // The value is copied into saved_path_, because tests change PATH later. had_path_ keeps an
    // unset PATH apart from an empty one.
    const char* path = win_getenv("PATH");
    had_path_ = path != nullptr;
    saved_path_ = had_path_ ? path : "";
    zel_set_system_directory("C:\\zel\\");
  }
  void TearDown() override {
    // A failed ASSERT can leave a test while the permissions are off, so they are switched on here
    // and not at the end of the tests.
    set_permissions(1);
    zel_set_lang_code(saved_lang_);
    zel_search_order_set_def_search(0);
    zel_search_order_set_temp_override(0);
    // A null value removes the variable, which restores a PATH that was not set before.
    SetEnvironmentVariableA("PATH", had_path_ ? saved_path_.c_str() : nullptr);
    zel_search_store_reset();
  }
  static void set_permissions(int on) {
    zel_set_lang_text_permission(on);
    zel_set_lang_menu_permission(on);
    zel_set_lang_help_permission(on);
  }
  std::string native(const std::string& rel) const { return root_.drive_c() + "/" + rel; }
  void mkdir(const std::string& rel) const { std::filesystem::create_directories(native(rel)); }
  // Binary mode keeps the line ends as given, which the mixed \n and \r\n of the path file test
  // needs. The stream is a temporary and closes at the end of the statement, so the text is on
  // disk before the code under test opens the file. The directory must exist already, as ofstream
  // does not create it.
  void write(const std::string& rel, const std::string& text) const {
    std::ofstream(native(rel), std::ios::binary) << text;
  }
  // The canonical name of a directory below C:, as path lists keep it.
  static std::string canonical(const std::string& dir) {
    // EXPECT is used here since ASSERT returns without a value and does not compile in a function
    // that returns a string.
    ZelWchar out[ZEL_PATHFORM_SIZE];
    EXPECT_EQ(zel_resolve_dir_path(W(dir).c_str(), out), 1) << dir;
    return N(out);
  }
  // Returns copies in list order, duplicates included. A count of zero or less gives an empty
  // vector, and paths is not read.
  static std::vector<std::string> def_search_paths() {
    SearchPath* paths = nullptr;
    const int32_t count = zel_search_component_paths("ZEL_DEF_SEARCH", &paths);
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; i++) out.push_back(N(paths[i]));
    return out;
  }

  // Built before SetUp and destroyed after TearDown, so the drive is there for the whole test.
  TempPlatformRoot root_;
  int32_t saved_lang_ = 0;
  bool had_path_ = false;
  std::string saved_path_;
};

// What the three language calls set, for the default language and another
// one, with the switch and the permissions on or off.
TEST_F(SearchDirs, LanguageDirectoryComponents) {
  // The loop below goes through all ten names in each case, so a component that should be missing
  // is checked as well as one that should be set.
  const char* const NAMES[] = {"ZEL_TEXT_DIR",     "MACHINE_TEXT_DIR",  "MACHINE_LANG_TEXT_DIR",
                               "ZEL_LANG_TEXT_DIR", "ZEL_MENU_DIR",      "APP_MENU_DIR",
                               "APP_LANG_MENU_DIR", "ZEL_LANG_MENU_DIR", "ZEL_HELP_DIR",
                               "ZEL_LANG_HELP_DIR"};
  using Values = std::map<std::string, std::string>;
  // Expected in all four cases, whatever the language, the switch or the permissions. The
  // application path keeps the directory as passed and goes on with forward slashes, while the
  // paths below the system directory use backslashes.
  const Values always = {
      {"ZEL_TEXT_DIR", "C:\\zel\\text\\usascii"},
      {"MACHINE_TEXT_DIR", "C:\\zel\\i486_win95\\text\\usascii"},
      {"ZEL_MENU_DIR", "C:\\zel\\text\\usascii\\menus"},
      {"APP_MENU_DIR", "D:\\app/text/usascii/menus"},
      {"ZEL_HELP_DIR", "C:\\zel\\fullhelp\\usascii"},
  };
  const Values german = {
      {"MACHINE_LANG_TEXT_DIR", "C:\\zel\\i486_win95\\text\\german"},
      {"ZEL_LANG_TEXT_DIR", "C:\\zel\\text\\german"},
      {"APP_LANG_MENU_DIR", "D:\\app/text/german/menus"},
      {"ZEL_LANG_MENU_DIR", "C:\\zel\\text\\german\\menus"},
      {"ZEL_LANG_HELP_DIR", "C:\\zel\\fullhelp\\german"},
  };
  // extra holds just what a case adds to the common values; a name in neither map must read
  // "(null)".
  struct Case {
    const char* lang;
    int on;
    int permissions;
    Values extra;
  } cases[] = {
      {"", 1, 1, {}},
      {"german", 1, 1, german},
      {"german", 0, 1, {}},
      // Without the permissions only the machine's language texts remain.
      {"german", 1, 0, {{"MACHINE_LANG_TEXT_DIR", "C:\\zel\\i486_win95\\text\\german"}}},
  };
  for (const Case& c : cases) {
    // Without this reset the German components of one case would still be set in the next, which
    // expects them to be missing.
    zel_search_store_reset();
    zel_set_system_directory("C:\\zel\\");
    set_permissions(c.permissions);
    zel_set_text_dir_components(nullptr, c.lang, c.on);
    zel_set_menu_dir_components("D:\\app", c.lang, c.on);
    zel_set_help_dir_components(nullptr, c.lang, c.on);
    Values expected = always;
    // insert leaves existing keys alone, but the two maps share no key, so this is a plain union:
    // 5 common values and, for the full German case, 5 more make the 10 names.
    expected.insert(c.extra.begin(), c.extra.end());
    for (const char* name : NAMES) {
      const auto it = expected.find(name);
      EXPECT_EQ(value(name), it != expected.end() ? it->second : "(null)")
          << name << " lang '" << c.lang << "' on " << c.on << " permissions " << c.permissions;
    }
  }
  // Without an application directory there are no application menus.
  set_permissions(1);
  // The last case left APP_MENU_DIR set from D:\app and the permissions off, so both are put right
  // before the call with a null directory.
  zel_search_store_reset();
  zel_set_system_directory("C:\\zel\\");
  zel_set_menu_dir_components(nullptr, "german", 1);
  EXPECT_EQ(value("APP_MENU_DIR"), "(null)");
  EXPECT_EQ(value("APP_LANG_MENU_DIR"), "(null)");
  EXPECT_EQ(value("ZEL_LANG_MENU_DIR"), "C:\\zel\\text\\german\\menus");
}

TEST_F(SearchDirs, NamedDirectorySetters) {
  zel_set_obj_dir_component();
  EXPECT_EQ(value("ZEL_OBJ_DIR"), "C:\\zel\\i486_win95\\obj");

  zel_set_symbol_dir(u"C:\\sym");
  zel_set_dtl_setup_dir(u"C:\\dtl");
  zel_set_spool_dir(u"C:\\spool");
  EXPECT_EQ(value("ZEL_SYMBOL_DIR"), "C:\\sym");
  EXPECT_EQ(value("ZEL_DTL_SETUP_DIR"), "C:\\dtl");
  EXPECT_EQ(value("ZEL_SPOOL_DIR"), "C:\\spool");

  // Null as long as the component is not set, which relies on the store emptied in SetUp.
  EXPECT_EQ(zel_get_plot_config_dir(), nullptr);
  zel_search_component_set_dir(u"ZEL_PLOT_CONFIG_DIR", u"C:\\plot");
  // The getter reads the same component that the general setter filled.
  EXPECT_EQ(N(zel_get_plot_config_dir()), "C:\\plot");

  zel_search_component_set_dir(u"USR_OBJECT_DIR", u"C:\\obj");
  // Clearing empties the value but keeps the component in the store. value() gives "(null)" for
  // both states, so the find below is what tells them apart.
  zel_clear_usr_object_dir();
  ASSERT_NE(zel_search_component_find(u"USR_OBJECT_DIR"), nullptr);
  EXPECT_EQ(value("USR_OBJECT_DIR"), "(null)");
}

TEST_F(SearchDirs, TempOverrideSwitchesItsOrderEntry) {
  // The result is the new state of the order switch: 1 for a directory, 0 for an empty string.
  EXPECT_EQ(zel_set_temp_override_dir(u"C:\\override"), 1);
  EXPECT_EQ(value("TEMP_OVERRIDE_DIR"), "C:\\override");
  EXPECT_NE(std::string(zel_search_order_build()).find("TEMP_OVERRIDE_DIR,"), std::string::npos);
  EXPECT_EQ(zel_set_temp_override_dir(u""), 0);
  // Looked up without the comma, so that the name must be gone in whatever form.
  EXPECT_EQ(std::string(zel_search_order_build()).find("TEMP_OVERRIDE_DIR"), std::string::npos);
}

TEST_F(SearchDirs, LanguageTextDirectory) {
  // The directory comes without its final backslash here, and the result still has one before
  // text.
  zel_set_system_directory("C:\\zel");
  zel_set_lang_code(ZEL_LANG_GERMAN);
  char out[ZEL_SEARCHDIR_SIZE];
  const char* shared = zel_lang_text_dir(out);
  // The directory name is taken from zel_lang_name, so this test does not fix how a language is
  // spelled.
  EXPECT_EQ(std::string(shared), std::string("C:\\zel\\text\\") + zel_lang_name(ZEL_LANG_GERMAN));
  EXPECT_STREQ(out, shared);
  zel_set_lang_code(ZEL_LANG_ENGLISH);
  EXPECT_EQ(std::string(zel_lang_text_dir(nullptr)),
            std::string("C:\\zel\\text\\") + zel_lang_name(ZEL_LANG_ENGLISH));
}

TEST_F(SearchDirs, DefaultSet) {
  // HOME has to change before the two resets, and these must come before the defaults, because
  // USR_HOME_DIR takes its value from the home directory worked out then.
  SetEnvironmentVariableA("HOME", "C:\\home");
  pfa_reset_home_dir();
  zel_reset_user_home_dir();
  zel_search_defaults();
  // The symbol, spool and note directories start as the current directory, so their expected value
  // is read at run time.
  ZelWchar cwd[ZEL_PATHFORM_SIZE];
  zel_getcwd_ws(cwd, ZEL_PATHFORM_SIZE);
  const std::map<std::string, std::string> dirs = {
      {"ZEL_DIRECTORY", "C:\\zel\\"},
      {"SYS_TRAIN_DIR", "C:\\zel\\train"},
      {"SYS_FORMAT_DIR", "C:\\zel\\formats"},
      {"SYS_TEXT_DIR", "C:\\zel\\text"},
      {"ZEL_SURFACE_FINISH_DIR", "C:\\zel\\symbols\\surffins"},
      {"ZEL_SYMBOL_DIR", N(cwd)},
      {"ZEL_SPOOL_DIR", N(cwd)},
      {"ZEL_NOTE_DIR", N(cwd)},
      {"ZEL_CADAM_SYM_DIR", "C:\\zel\\symbols\\cadam_symb"},
      {"SYS_MENU_DIR", "C:\\zel\\text\\usascii"},
      {"SYS_PLOT_CONFIG_DIR", "C:\\zel\\text\\plot_config"},
      {"USR_HOME_DIR", N(zel_get_user_home_dir())},
  };
  for (const auto& [name, dir] : dirs) {
    const SearchComponent* c = zel_search_component_find(W(name).c_str());
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->type, SEARCH_DIR) << name;
    EXPECT_EQ(N(c->value), dir) << name;
  }
  // rfind from position 0 tests for a prefix; what follows C:\home is left open.
  EXPECT_EQ(N(zel_get_user_home_dir()).rfind("C:\\home", 0), 0u);
  // Type and list are separate things: ZEL_PROJECT_DIR is a path list by type but has no list yet,
  // while ZEL_DEF_SEARCH starts with one.
  struct Kind {
    const char16_t* name;
    int32_t type;
    bool has_list;
  } kinds[] = {
      {u"CURRENT_DIR", SEARCH_CURRENT_DIR, false},   {u"ZEL_PROJECT_DIR", SEARCH_PATH_LIST, false},
      {u"ZEL_PROJ_BASELINE", SEARCH_PROJ_BASELINE, false}, {u"PDM_WORKSPACE", SEARCH_PDM_WORKSPACE, false},
      {u"ZEL_DEF_SEARCH", SEARCH_PATH_LIST, true},   {u"ZEL_TEXTURE_LIBRARY", SEARCH_PATH_LIST, true},
  };
  for (const Kind& k : kinds) {
    const SearchComponent* c = zel_search_component_find(k.name);
    ASSERT_NE(c, nullptr) << N(k.name);
    EXPECT_EQ(c->type, k.type) << N(k.name);
    EXPECT_EQ(c->path_list != nullptr, k.has_list) << N(k.name);
    if (c->path_list != nullptr) {
      // A new list has count -1 and not 0, so code that reads the field must not expect zero for a
      // list without paths.
      EXPECT_EQ(c->path_list->count, -1) << N(k.name);
    }
  }
  // The two new lists are separate.
  EXPECT_NE(zel_search_component_find(u"ZEL_DEF_SEARCH")->path_list,
            zel_search_component_find(u"ZEL_TEXTURE_LIBRARY")->path_list);
}

TEST_F(SearchDirs, SearchPathFileFillsDefSearch) {
  // C:\lib\missing and C:\nothere are left out on purpose; their entries in the file must be
  // dropped.
  for (const char* dir : {"lib/a", "lib/b", "lib/c", "lib/d", "lib/with blank", "conf"}) mkdir(dir);
  // The lines cover one path, two paths split by a semicolon, a missing directory, an empty line,
  // a \r\n end, a blank inside a name and a last line without a line end.
  write("conf/paths.txt",
        "C:\\lib\\a\n"
        "C:\\lib\\b;C:\\lib\\c\n"
        "C:\\lib\\missing\n"
        "\n"
        "C:\\lib\\d\r\n"
        "C:\\lib\\with blank;C:\\nothere\n"
        "C:\\lib\\a");
  // Before the default set there is no ZEL_DEF_SEARCH to fill.
  EXPECT_EQ(zel_read_search_path_file(u"C:\\conf\\paths.txt"), 0);
  // The read reports 0 all the same, and it does not create the component.
  EXPECT_EQ(zel_search_component_find(u"ZEL_DEF_SEARCH"), nullptr);

  zel_search_defaults();
  EXPECT_EQ(zel_read_search_path_file(u"C:\\conf\\paths.txt"), 0);
  // File order is kept, and so is the second C:\lib\a: reading a file does not remove duplicates,
  // unlike the option tested in SearchPathOptions.
  const std::vector<std::string> expected = {
      canonical("C:\\lib\\a"), canonical("C:\\lib\\b"),          canonical("C:\\lib\\c"),
      canonical("C:\\lib\\d"), canonical("C:\\lib\\with blank"), canonical("C:\\lib\\a"),
  };
  EXPECT_EQ(def_search_paths(), expected);

  EXPECT_EQ(zel_read_search_path_file(u"C:\\conf\\none.txt"), 100);
  EXPECT_EQ(zel_read_search_path_file(nullptr), 100);
}

TEST_F(SearchDirs, SearchPathFileInADirectoryIsSearchZel) {
  mkdir("lib/a");
  mkdir("conf");
  write("conf/search.zel", "C:\\lib\\a\n");
  zel_search_defaults();
  for (const char16_t* dir : {u"C:\\conf\\", u"C:\\conf"}) {
    // Cleared in each round, so that the path found can come only from the form of the directory
    // name being tried.
    zel_search_component_clear_paths("ZEL_DEF_SEARCH");
    EXPECT_EQ(zel_read_search_path_file(dir), 0) << N(dir);
    EXPECT_EQ(def_search_paths(), std::vector<std::string>{canonical("C:\\lib\\a")}) << N(dir);
  }
}

TEST_F(SearchDirs, SearchPathOptions) {
  mkdir("lib/a");
  zel_search_defaults();
  // Switched off first, so that finding the entry in the order afterwards shows that the option
  // switched it on.
  zel_search_order_set_def_search(0);

  testing::internal::CaptureStdout();
  // A file that cannot be read gives a warning but still returns 0, and the default search is
  // switched on regardless.
  EXPECT_EQ(zel_opt_search_path_file(nullptr, u"C:\\nothing.zel"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: Invalid search path file.\n");
  EXPECT_NE(std::string(zel_search_order_build()).find("ZEL_DEF_SEARCH,"), std::string::npos);

  zel_search_order_set_def_search(0);
  // Both spellings resolve to one canonical name, so the second call adds nothing and the list
  // keeps a single path.
  EXPECT_EQ(zel_opt_search_path(nullptr, u"C:\\lib\\a"), 0);
  EXPECT_EQ(zel_opt_search_path(nullptr, u"C:\\lib\\a\\"), 0);  // the same directory
  EXPECT_EQ(def_search_paths(), std::vector<std::string>{canonical("C:\\lib\\a")});
  EXPECT_NE(std::string(zel_search_order_build()).find("ZEL_DEF_SEARCH,"), std::string::npos);
}

TEST_F(SearchDirs, FindProgramsAlongPath) {
  mkdir("tools/bin");
  mkdir("empty");
  write("tools/bin/prog.exe", "MZ");
  write("here.txt", "x");
  // A missing directory, an empty entry and a directory without the program come before the right
  // one; the search has to pass over all three.
  SetEnvironmentVariableA("PATH", "C:\\nothere;;C:\\empty;C:\\tools\\bin");
  char out[ZEL_SEARCHDIR_SIZE] = "";
  ASSERT_EQ(zel_find_in_path("prog.exe", out), 0);
  EXPECT_EQ(std::string(out), "C:\\tools\\bin\\prog.exe");
  // 4 means that PATH was searched without a hit, while the calls further down give 100 when there
  // is nothing to search for or no PATH.
  EXPECT_EQ(zel_find_in_path("nothing.exe", out), 4);

  // A name that exists as given is not looked for along PATH.
  ASSERT_EQ(zel_find_in_path("C:\\here.txt", out), 0);
  EXPECT_EQ(std::string(out), "C:\\here.txt");

  ASSERT_EQ(zel_find_install_dir("prog.exe", out), 0);
  EXPECT_EQ(std::string(out), "C:\\tools\\");
  // A program that is not found gives 100 here, not the 4 of zel_find_in_path.
  EXPECT_EQ(zel_find_install_dir("nothing.exe", out), 100);

  EXPECT_EQ(zel_find_in_path(nullptr, out), 100);
  EXPECT_EQ(zel_find_in_path("C:\\empty\\", out), 100);  // no name, no type
  SetEnvironmentVariableA("PATH", nullptr);
  EXPECT_EQ(zel_find_in_path("prog.exe", out), 100);
}

}  // namespace
