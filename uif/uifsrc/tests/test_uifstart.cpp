// Start-up: the framework's options, the search components, the trail
// version, the order of a full start and the headless loop.
#include <gtest/gtest.h>

#include <cstdio>

#include "files/coreinit.h"
#include "messages/search.h"
#include "uif/uifsrc/tests/start_fixture.h"

namespace {

// Exercises the start-up steps one at a time, then a complete start followed by the main loop, and
// last the ways a start fails. Options, environment variables, the language code, the search store
// and the fake back end's log are all process-wide state, which is why tests reset or restore
// parts of it between steps. Order is checked in two records: positions of messages in the
// captured stderr, and indexes of calls in the back end's log.
std::string component_value(const char16_t* name) {
  const ZelWchar* v = zel_search_component_value(name);
  return v != nullptr ? narrow_of(v) : "(unset)";
}

// Option names match in either case and are taken out of argv together with their value. An
// unknown word such as -uifother stays for the application, even though it shares the prefix.
TEST_F(StartTest, OptionTable) {
  struct Case {
    std::vector<std::string> words;
    // -1 when an option that needs a value is the last word; argv is then left as it was.
    int answer;
    std::vector<std::string> left;
    // Recording is on unless switched off, and the later option wins: -uifnolog followed by
    // -UifLog ends at 1.
    int recording;
    int scroll_drag;
  } cases[] = {
      {{"one", "-UIFNOLOG", "two"}, 0, {"one", "two"}, 0, 0},
      {{"-uifnolog", "-UifLog"}, 0, {}, 1, 0},
      {{"-uifLogScrollDrag", "x"}, 0, {"x"}, 1, 1},
      {{"a", "-uifdirname", "C:\\user", "b"}, 0, {"a", "b"}, 1, 0},
      {{"a", "-uifdirname"}, -1, {"a", "-uifdirname"}, 1, 0},
      {{"-uiftrail"}, -1, {"-uiftrail"}, 1, 0},
      {{"-uifother", "x"}, 0, {"-uifother", "x"}, 1, 0},
  };
  for (const Case& c : cases) {
    // Without this the scroll-drag switch set by the third row would still be 1 in the fourth,
    // which expects 0.
    _uif_start_reset();
    std::vector<std::string> words = c.words;
    words.insert(words.begin(), "app");
    std::vector<char*> argv;
    // argv points into the strings of words, so words must not change or go away while argv is in
    // use.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());
    EXPECT_EQ(_uif_parse_options(&argc, argv.data()), c.answer) << c.words[0];
    std::vector<std::string> left;
    for (int i = 1; i < argc; i++) left.push_back(argv[i]);
    EXPECT_EQ(left, c.left) << c.words[0];
    EXPECT_EQ(_uif_trail_switch(), c.recording) << c.words[0];
    EXPECT_EQ(_uif_log_scroll_drag(), c.scroll_drag) << c.words[0];
  }
}

TEST_F(StartTest, TrailFileOptionReadsNamesWhileNoneOpens) {
  // The playback trail cannot be opened without the trail module: the
  // option asks again until standard input ends.
  std::string path = root_.drive_c() + "/names.txt";
  std::FILE* f = std::fopen(path.c_str(), "w");
  std::fputs("second.trl\n", f);
  std::fclose(f);
  // A one-line file as standard input makes the retries finite: first.trl fails, the first prompt
  // reads second.trl, which fails too, and the second prompt meets the end of the file. Hence two
  // prompts, and an answer of 0 with the option and its value removed.
  ASSERT_NE(std::freopen(path.c_str(), "r", stdin), nullptr);
  std::vector<std::string> words = {"app", "-uiftrail", "first.trl", "rest"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int argc = 4;
  std::string out = uif_stdout_of([&] { EXPECT_EQ(_uif_parse_options(&argc, argv.data()), 0); });
  EXPECT_EQ(argc, 2);
  EXPECT_STREQ(argv[1], "rest");
  EXPECT_EQ(out, "uiftrail : Invalid trail file - re-enter > uiftrail : Invalid trail file - re-enter > ");
  std::fclose(stdin);
}

// Unset and unrecognised are different cases. Without the variable the version is 4, yet "5", the
// empty string and even "4" give 3; of the values tried, only "2" is taken as written.
TEST_F(StartTest, TrailVersionFromTheEnvironment) {
  struct Case {
    const char* value;  // none: unset
    int32_t version;
  } cases[] = {{nullptr, 4}, {"2", 2}, {"5", 3}, {"", 3}, {"4", 3}};
  for (const Case& c : cases) {
    SetEnvironmentVariableA("UIF_TRAIL_VERSION", c.value);
    EXPECT_EQ(_uif_trail_version_from_env(), c.version) << (c.value ? c.value : "unset");
  }
}

TEST_F(StartTest, SearchComponentsFromTheEnvironment) {
  std::filesystem::create_directories(root_.drive_c() + "/mine");
  std::filesystem::create_directories(root_.drive_c() + "/other");
  zel_search_store_reset();
  zel_set_system_directory("C:\\inst");
  SetEnvironmentVariableA("APP_RES_DIRECTORY", "C:\\appres");
  // The value is split at the semicolon, which gives the two paths counted below.
  SetEnvironmentVariableA("UIF_USER_DIR", "C:\\mine;C:\\other");
  zel_set_lang_code(ZEL_LANG_ENGLISH);
  _uif_set_search_path("app");
  EXPECT_NE(component_value(u"UIF_SYSTEM_RESOURCE").find("\\text\\usascii\\resource"),
            std::string::npos)
      << component_value(u"UIF_SYSTEM_RESOURCE");
  EXPECT_EQ(component_value(u"UIF_LANG_RESOURCE"), "(unset)");
  EXPECT_EQ(component_value(u"UIF_USER_APP_RESOURCE"), "C:\\appres");
  SearchPath* paths = nullptr;
  EXPECT_EQ(zel_search_component_paths("UIF_USER_RESOURCE", &paths), 2);
  SetEnvironmentVariableA("APP_RES_DIRECTORY", nullptr);
  // A language other than the default adds its own directory.
  zel_search_store_reset();
  zel_set_system_directory("C:\\inst");
  // With no user directory the path query below answers -4, not a count of 0.
  SetEnvironmentVariableA("UIF_USER_DIR", nullptr);
  zel_set_lang_code(ZEL_LANG_JAPANESE);
  _uif_set_search_path("app");
  EXPECT_NE(component_value(u"UIF_LANG_RESOURCE").find("\\resource"), std::string::npos);
  EXPECT_EQ(component_value(u"UIF_USER_APP_RESOURCE"), "(unset)");
  EXPECT_EQ(zel_search_component_paths("UIF_USER_RESOURCE", &paths), -4);
  // The language code is global and would otherwise stay Japanese for whatever runs next.
  zel_set_lang_code(ZEL_LANG_ENGLISH);
}

TEST_F(StartTest, DirnameOptionReachesTheUserResourceComponent) {
  std::filesystem::create_directories(root_.drive_c() + "/mine");
  // Empties the store so that the path found below can only come from this start.
  zel_search_store_reset();
  std::vector<std::string> left;
  start({"-uifdirname", "C:\\mine", "keep"}, &left);
  EXPECT_EQ(left, std::vector<std::string>{"keep"});
  EXPECT_EQ(zel_search_component_has_path("UIF_USER_RESOURCE", u"C:\\mine"), 1);
}

TEST_F(StartTest, JapaneseIsResetUnderAnotherLocale) {
  zel_set_lang_code(ZEL_LANG_JAPANESE);
  start({});
  EXPECT_EQ(zel_get_lang_code(), 0);
}

TEST_F(StartTest, FullStartInOrderThenAMacroRunByTheLoop) {
  std::string err;
  ASSERT_EQ(start_app(&err), 0) << err;
  EXPECT_EQ(_uif_initialized(), 1);
  EXPECT_STREQ(_uif_app_name(), "app");
  EXPECT_EQ(_uif_trail_sub_version(), 1);
  // System file before the back end, defaults after it; commands and
  // macros before the main window is made; then the accelerators.
  auto at = [&](const std::string& text) { return err.find(text); };
  // Index of the first log entry that begins with the prefix, or -1. rfind from position 0 can
  // match only at the start of the entry. The -1 also fails the order checks, since each index
  // must exceed the one before it.
  auto logged = [&](const std::string& prefix) {
    for (size_t i = 0; i < fake_log().size(); i++) {
      if (fake_log()[i].rfind(prefix, 0) == 0) return static_cast<long>(i);
    }
    return -1L;
  };
  EXPECT_NE(at("Reading system file app.sys ."), std::string::npos) << err;
  EXPECT_LT(at("Reading system file app.sys ."), at("Reading defaults file app.def ."));
  EXPECT_LT(at("Reading defaults file app.def ."), at("Parsing commands file: "));
  EXPECT_LT(at("Parsing commands file: "), at("Parsing macros file: "));
  long init = logged("NtInitToolkit");
  long main_window = logged("create NtCreateMainWindow");
  long accelerators = logged("NtBuildAcceleratorTable");
  // Asserted because init is used as an index below, where -1 cast to size_t would lie far outside
  // the log.
  ASSERT_GE(init, 0);
  EXPECT_LT(init, main_window);
  EXPECT_LT(main_window, accelerators);
  EXPECT_EQ(fake_log()[static_cast<size_t>(init)], "NtInitToolkit 1 app");
  // What the files set.
  EXPECT_EQ(narrow_of(_uif_translate_text(u"Cascade all windows")), "All windows cascaded");
  EXPECT_NE(system_value("trail_dir").find("trails"), std::string::npos);
  EXPECT_EQ(default_text(UIF_GLOBAL_DEFAULTS, UIF_ATTR_DEFAULT_FONT), "System");
  EXPECT_NE(_uif_find_command("save"), nullptr);
  EXPECT_NE(_uif_find_macro("run"), nullptr);
  EXPECT_EQ(_uif_conflict_count(), 1);
  // The main window's menu bar is the main and the current one.
  uifComponent* bar = _uif_get_current_menubar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar, _uif_get_main_menubar());
  MenuBar_data* data = _uif_current_menubar_data();
  ASSERT_NE(data, nullptr);
  EXPECT_NE(data->standard[UIF_STD_WINDOW].cascade, nullptr);
  EXPECT_NE(data->standard[UIF_STD_HELP].cascade, nullptr);
  // Its standard menus are built at once.
  EXPECT_NE(_uif_find_component("Window", "Tile", UIF_SPACE_LIVE), nullptr);
  EXPECT_NE(_uif_find_component("Help", "Contents", UIF_SPACE_LIVE), nullptr);
  // The loop runs the macro one line a turn, then a scripted event, and ends.
  uif_set_callback("commands", "open", record_cb, nullptr, 0, nullptr, 0);
  uif_set_callback("commands", "print", record_cb, nullptr, 0, nullptr, 0);
  fake_script().events.push_back([] { seen().push_back("event"); });
  _uif_macro_call("run");
  // Clears the entries of the start, so the last entry checked below belongs to the loop.
  fake_log_clear();
  uif_main_loop();
  EXPECT_EQ(seen(), (std::vector<std::string>{"open:1", "print:1", "event"}));
  EXPECT_EQ(fake_log().back(), "NtMainLoop end");
  EXPECT_EQ(_uif_macro_depth(), 0);
}

TEST_F(StartTest, FailuresOfTheStart) {
  // The back end does not start.
  write_app();
  fake_set_init_answer(0);
  EXPECT_EQ(start({"-uifdirname", "C:\\user"}), 4);
  EXPECT_EQ(_uif_initialized(), 0);
  // After a failed start the loop reports the error and returns instead of waiting for events.
  std::string err = uif_stderr_of([] { uif_main_loop(); });
  EXPECT_NE(err.find("Error initializing application"), std::string::npos);
  reset_start();
  // Back to 1, so that the next failure comes from the trail file name alone.
  fake_set_init_answer(1);
  // The trail file's name cannot be set.
  uifStartSeams seams{};
  seams.set_trail_file_name = [](const char*) { return 1; };
  _uif_set_start_seams(&seams);
  EXPECT_EQ(start({}), 4);
  reset_start();
  // No main resource.
  std::filesystem::remove(root_.drive_c() + "/user/app.res");
  EXPECT_EQ(start({"-uifdirname", "C:\\user"}, nullptr, &err), 4);
  EXPECT_NE(err.find("Failed to find resource file app.res ."), std::string::npos) << err;
}

// The back end is told only on a change between no function and some function. Setting f, clearing
// it and replacing it again log 1, 0 and 1, while the repeated set logs nothing.
// uif_set_app_function returns the previous function; _uif_replace_app_function returns 1 here.
TEST_F(StartTest, SettingTheApplicationFunctionShowsOrHidesTheWindows) {
  uifAppFunction f = [] {};
  fake_log_clear();
  EXPECT_EQ(uif_set_app_function(f), nullptr);
  EXPECT_EQ(uif_set_app_function(f), f);  // unchanged: the back end is not told
  EXPECT_EQ(uif_set_app_function(nullptr), f);
  EXPECT_EQ(_uif_replace_app_function(f), 1);
  EXPECT_EQ(fake_log(), (std::vector<std::string>{"NtShowAppWindows 1", "NtShowAppWindows 0",
                                                  "NtShowAppWindows 1"}));
  EXPECT_EQ(_uif_get_app_function(), f);
  int pointer = 0;
  _uif_set_app_pointer(&pointer);
  EXPECT_EQ(_uif_app_pointer(), &pointer);
}

}  // namespace
