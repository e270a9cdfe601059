// Trail playback from hand-written trails through the fake back end:
// header and locale checks, step codes, policies, resolution and parsers.
#include "uif/uifsrc/tests/trail_fixture.h"

#include <clocale>

#include "foundation/xarray.h"
#include "uif/uifsrc/uifclpriv.h"
#include "uif/uifsrc/uifcomp.h"

namespace {

// The form mixes component classes so that a step can be aimed at a class that takes it or at one
// that doesn't. Steps and callbacks find components by the first word of each line, so renaming
// one here breaks the trails below.
const char kForm[] =
    "Popup Title \"Form\"\n"
    "name \"Name\" InputPanel\n"
    "notes Notes TextArea PlaceBelow name\n"
    "pick Pick List items ( a b c ) PlaceBelow notes\n"
    "choice Choice OptionButton PlaceBelow pick\n"
    "flag Flag CheckButton PlaceBelow choice\n"
    "one One RadioButton PlaceBelow flag\n"
    "bar Bar Scrollbar PlaceBelow one\n"
    "draw Draw Graphics PlaceBelow bar\n"
    "go Go PushButton PlaceBelow draw\n"
    "ok OK PushButton PlaceBelow go\n"
    "cancel Cancel PushButton PlaceBelow go\n";

class PlayTest : public TrailTest {
 protected:
  void SetUp() override {
    TrailTest::SetUp();
    write("sys", "form.res", kForm);
    write("sys", "other.res", "Popup Title \"Other\"\nb2 B2 PushButton\nok OK PushButton\n");
    // Under policy 2 a step that goes out of sequence leaves the process running, so a test can
    // look at the messages afterwards. Policy 0 would exit with code 2.
    uif_oos_crash_policy(2, nullptr);
  }
  void open_form() {
    ASSERT_EQ(popup("form", "form", false), 0);
    ASSERT_EQ(popup("other", "other", false), 0);
    _uif_process_create_list();
    for (const char* c : {"go", "one", "flag", "pick", "choice", "bar", "draw", "name", "notes"}) {
      uif_set_callback("form", c, &record_cb, nullptr, 0, nullptr, 0);
    }
    // These callbacks are each tied to one reason through the attribute, and the reason shows up
    // in the record: a selection in the list is seen as "pick:3".
    for (const char* r : {"3", "4", "5", "6", "260", "261"}) {
      uifAttribute reason{UIF_OPT_CALLBACK_REASON, std::stoi(r), 0};
      for (const char* c : {"pick", "choice", "name", "notes", "draw"}) {
        uif_set_callback("form", c, &record_cb, nullptr, 0, &reason, 1);
      }
    }
    uif_set_callback("other", "b2", &record_cb, nullptr, 0, nullptr, 0);
    // Cleared last, so that whatever is in the record afterwards comes from the trail and not from
    // opening the popups.
    seen().clear();
  }
  // Opens the trail (body after a version-3 header, so no locale lines).
  int open_trail(const std::string& body, int version = 3) {
    trail_file("t.txt", trail_header(version) + body);
    // The 4 is the trail version this program claims to write. A header with a higher number is
    // refused and one with a lower number is accepted as an old format, as the header cases show.
    return _uif_trail_open("cur\\t.txt", "app", 4);
  }
  // Plays the whole trail; what it printed on standard error.
  std::string play(const std::string& body, int version = 3) {
    std::string err;
    err = uif_stderr_of([&] {
      // A trail that fails to open plays no steps, and the caller gets just the messages of the
      // failed open.
      if (open_trail(body, version) != 0) return;
      // A step clears the trail mode when playback ends, whether at the end of the file or on an
      // error. The bound of 100 steps keeps a trail that never ends from hanging the test.
      for (int i = 0; i < 100 && _uif_get_trail_mode(); i++) _uif_trail_play_step();
    });
    return err;
  }
  static bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
};

TEST_F(PlayTest, HeaderAndVersionChecks) {
  struct Case {
    std::string first_line;
    int answer;
    const char* message;
  };
  // The application name is compared whole: "application" starts with "app" and is still refused.
  // The bare "! 4 2" names no application and passes, while a header that stops after the version
  // number can't be opened.
  const Case cases[] = {
      {"! Trail file version No. 4 2 app", 0, nullptr},
      {"! Trail file version No. 4 2 other", 1, "uif trail file: Different application"},
      {"! Trail file version No. 4 2 application", 1, "uif trail file: Different application"},
      {"! Trail file version No. 5 2 app", 1, "uif trail file: Error opening file"},
      {"! Trail file version No. 3 2 app", 0, "uif trail file: old format file"},
      {"! 4 2", 0, nullptr},
      {"! Trail file version No. 4", 1, "uif trail file: Error opening file"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.first_line);
    trail_file("h.txt", k.first_line + "\n! title\n");
    // Starting from -1, which no case expects, makes a call that never ran show up as a failure.
    int answer = -1;
    // The name is given without its extension, so each case also depends on the open finding h.txt
    // from "h".
    std::string err = uif_stderr_of([&] { answer = _uif_trail_open("cur\\h", "app", 4); });
    EXPECT_EQ(answer, k.answer);
    EXPECT_EQ(_uif_get_trail_mode(), k.answer == 0 ? 1 : 0);
    if (k.message != nullptr) {
      EXPECT_TRUE(has(err, k.message)) << err;
    }
    // An accepted header leaves a trail open and the mode at 1. Both are put back so that a
    // refused case after it doesn't see the mode of the case before.
    _uif_trail_playback_reset();
    _uif_set_trail_mode(0);
  }
  std::string err = uif_stderr_of([] { EXPECT_EQ(_uif_trail_open("cur\\none.txt", "app", 4), 1); });
  EXPECT_TRUE(has(err, "uif trail file: Error opening file"));
  // h.txt exists at this point, so the refusal comes from the extra suffixes and not from a
  // missing base file.
  err = uif_stderr_of([] { EXPECT_EQ(_uif_trail_open("cur\\h.txt.x.y", "app", 4), 1); });
  EXPECT_TRUE(has(err, "uif trail file: Error opening file"));
}

// Without a version the newest trail of the name is replayed; an explicit
// version picks that one.
TEST_F(PlayTest, VersionSuffixes) {
  // The two trails press different buttons, so the order of the records tells which file was
  // replayed: b2 first means that version 2 was chosen for the bare name.
  trail_file("v.txt.1", trail_header(3) + "# pick \"form\" \"go\" \n");
  trail_file("v.txt.2", trail_header(3) + "# pick \"other\" \"b2\" \n");
  open_form();
  // The output is captured and dropped, since reaching the end of a trail prints a message even
  // when all went well.
  uif_stderr_of([] {
    ASSERT_EQ(_uif_trail_open("cur\\v", "app", 4), 0);
    while (_uif_get_trail_mode()) _uif_trail_play_step();
    ASSERT_EQ(_uif_trail_open("cur\\v.txt.1", "app", 4), 0);
    while (_uif_get_trail_mode()) _uif_trail_play_step();
  });
  EXPECT_EQ(seen(), (std::vector<std::string>{"b2:1", "go:1"}));
}

TEST_F(PlayTest, LocaleAndLanguageChecks) {
  // The program's own language is pinned to C, because the messages expected below quote it as the
  // running side of the comparison.
  SetEnvironmentVariableA("LANG", "C");
  std::string locale;
  const char* names[] = {"LC_COLLATE", "LC_CTYPE", "LC_MONETARY", "LC_NUMERIC", "LC_TIME"};
  int categories[] = {LC_COLLATE, LC_CTYPE, LC_MONETARY, LC_NUMERIC, LC_TIME};
  for (int i = 0; i < 5; i++) {
    // A null second argument makes setlocale report the current name without changing it, so these
    // lines match the running program on any machine. Their order counts: the check expects
    // LC_COLLATE first and complains when it gets LC_TIME there.
    locale += std::string("! ") + names[i] + " = " + std::setlocale(categories[i], nullptr) + "\n";
  }
  struct Case {
    std::string lines;
    std::vector<const char*> messages;
  };
  // The faulty cases cut the first line off the good block and put their own in its place. The
  // other four categories stay valid, so a message can be traced to that one line or to the LANG
  // line.
  const Case cases[] = {
      {locale + "! LANG = C (usascii)\n", {}},
      {"! LC_COLLATE = xx_YY\n" + locale.substr(locale.find('\n') + 1) + "! LANG = C (usascii)\n",
       {"Trail file produced under locale LC_COLLATE=xx_YY: running under "}},
      {"! LC_TIME = C\n" + locale.substr(locale.find('\n') + 1) + "! LANG = C (usascii)\n",
       {"Bad locale category: expected LC_COLLATE, got LC_TIME"}},
      {"# LC_COLLATE = C\n" + locale.substr(locale.find('\n') + 1) + "! LANG = de (german)\n",
       {"Not comment in locale trail line(1)", "Trail produced with LANG=de, running under C",
        "Trail produced under kvx language german, running under usascii"}},
      {"!\n" + locale.substr(locale.find('\n') + 1) + "! LANG\n",
       {"Bad number of items in locale trail line (1)", "Bad number of items in lang trail line"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.lines);
    trail_file("l.txt", trail_header(4) + k.lines);
    std::string err = uif_stderr_of([&] {
      ASSERT_EQ(_uif_trail_open("cur\\l.txt", "app", 4), 0);
      // The locale check comes before the language check because both read on from the open trail,
      // and its five category lines stand ahead of the LANG line.
      _uif_trail_check_locale();
      _uif_trail_check_lang();
    });
    for (const char* m : k.messages) EXPECT_TRUE(has(err, m)) << err;
    // A case without messages expects complete silence, not merely the absence of the known
    // complaints.
    if (k.messages.empty()) {
      EXPECT_TRUE(err.empty()) << err;
    }
    _uif_trail_playback_reset();
    _uif_set_trail_mode(0);
  }
  // A version-3 trail has no locale lines to check.
  trail_file("l3.txt", trail_header(3) + "# pick \"form\" \"go\" \n");
  uif_stderr_of([] { ASSERT_EQ(_uif_trail_open("cur\\l3.txt", "app", 4), 0); });
  // The line after this header is already a step, and the check answers 0 for it instead of
  // treating it as a locale line.
  EXPECT_EQ(_uif_trail_check_locale(), 0);
  // A null value removes the variable from the environment, so later tests in this process don't
  // inherit it.
  SetEnvironmentVariableA("LANG", nullptr);
}

// Each step code with its message (policy 2: the program continues).
TEST_F(PlayTest, StepCodesAndMessages) {
  open_form();
  // The radio button is switched off for the whole test, which is what makes the pick of "one"
  // fail as not sensitive.
  uif_set_active("form", "one", 0);
  uifAttribute reason{UIF_OPT_CALLBACK_REASON, UIF_REASON_CR, 0};
  // This callback reports an error and records nothing, so the CR case expects the application
  // callback message together with an empty list.
  uif_set_callback("form", "name", [](void*, intptr_t, uifCallbackInfo*) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "callback failed");
  }, nullptr, 0, &reason, 1);
  struct Case {
    std::string body;
    std::string message;  // empty: nothing out of sequence
    std::vector<std::string> callbacks;
  };
  // A pick on a missing component stops the trail, but a focus on one is passed over and the next
  // step still runs. In the "xyz" case the pick has already been carried out when the bad line is
  // met, hence go:1 beside a reading error. The scroll case fails because "up" stands where a
  // number belongs, and the modify case because it has no value line.
  const Case cases[] = {
      {"", "uif trail file : End of file\n", {}},
      {"# pick \"form\" \"go\" \n", "uif trail file : End of file\n", {"go:1"}},
      {"# sel \"form\" \"pick\" \n  \"b\" \"B\" \n", "uif trail file : End of file\n", {"pick:3"}},
      {"# pick \"form\" \"nope\" \n", "Component does not exist nope in form\n"
                                      "uif trail file out of sequence line 3\n", {}},
      {"# focus \"gone\" \"gone\" \n# pick \"form\" \"go\" \n", "uif trail file : End of file\n",
       {"go:1"}},
      {"# select \"form\" \"go\" \n", "Invalid action for component go in form \n", {}},
      {"# CR \"form\" \"name\" \n", "Error in application callback for name in form\n", {}},
      {"# bogus \"form\" \"go\" \n", "Error reading trail file\n", {}},
      {"# pick \"form\" go \n", "Error reading trail file\n", {}},
      {"# pick \"form\" \"go\" \nxyz\n", "Error reading trail file\nuif trail file out of "
                                         "sequence line 3\n", {"go:1"}},
      {"# on \"form\" \"go\" \n", "Trail file component type wrong go in form\n", {}},
      {"# pick \"form\" \"flag\" \n", "Trail file component type wrong flag in form\n", {}},
      {"# focus \"form\" \"go\" \n", "Trail file component type wrong go in form\n", {}},
      {"# scroll \"form\" \"bar\" \n  up \"increment\" \n",
       "Trail file component data error bar in form\n", {}},
      {"# modify \"form\" \"name\" \n", "Trail file component data error name in form\n", {}},
      {"# shortcut \"Ctrl+Q\"  \n", "No Shortcut defined for Ctrl+Q\n", {}},
      {"# pick \"form\" \"one\" \n",
       "Component either not sensitive or not visible one in form\n", {}},
      {"# notify \"app\" \"never\" \n", "uif trail file : End of file\n", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.body);
    seen().clear();
    std::string err = play(k.body);
    // The message has to occur somewhere in the output, while the callbacks must match exactly, so
    // an extra or missing callback fails the case.
    EXPECT_TRUE(has(err, k.message)) << err;
    EXPECT_EQ(seen(), k.callbacks);
    // Playback has ended after every case, good or bad, so the next one can open its trail without
    // a reset.
    EXPECT_EQ(_uif_get_trail_mode(), 0);
  }
}

TEST_F(PlayTest, StartupErrorStopsTheFirstStep) {
  open_form();
  std::string err = uif_stderr_of([&] {
    ASSERT_EQ(open_trail("# pick \"form\" \"go\" \n"), 0);
    // The error is reported after the open and before any step. The first step then answers 1 and
    // leaves the pick undone, though the pick itself is valid.
    _uif_print_diagnostic(UIF_DIAG_ERROR, "during start-up");
    EXPECT_EQ(_uif_trail_play_step(), 1);
  });
  EXPECT_TRUE(has(err, "Error during startup\nuif trail file out of sequence line"));
  EXPECT_TRUE(seen().empty());
}

// An error reported inside the apply step fails the step with code 5,
// also at level 0, where nothing is printed.
TEST_F(PlayTest, FailingApplyEndsOutOfSequenceAtEveryLevel) {
  // The parser succeeds, so the failure can come from the apply function alone. It hands back
  // static storage because the apply function reads the data after the parser has returned.
  static const uifTrailRow rows[] = {
      {UIF_REASON_EDIT, nullptr,
       [](uifComponent*, ZelWchar* const*, int32_t n, void** data) {
         static int32_t count = 0;
         count = n;
         *data = &count;
         return 1;
       },
       [](uifComponent*, void*) {
         _uif_print_diagnostic(UIF_DIAG_TRAIL_ERROR, "Modify Invalid cell in table 9 9");
         return 0;
       },
       31}};
  uifExtClassRecord table_record{};
  table_record.class_id = UIF_INPUT_TABLE;
  table_record.trail_rows = rows;
  table_record.trail_row_count = 1;
  open_form();
  // The table is put into the form by hand: device and parent point at the form, and adding it as
  // a child lets the trail find it under "form" and "tab".
  uifComponent* table = _uif_component_new("tab", UIF_INPUT_TABLE);
  table->device = table->parent = comp("form", "form");
  uifComponent* self = table;
  _uif_add_children(table->device, &self, 1);
  for (const char* level : {"0", "2"}) {
    SCOPED_TRACE(level);
    uif_set_level(level);
    // The record registered in the previous round must go first. With it still in place, the
    // opening play of the second round would reach the apply function instead of ending as an
    // invalid action.
    _uif_ext_classes_reset();
    std::string err = play("# edit \"form\" \"tab\" \n  0 0 \n");
    EXPECT_TRUE(has(err, "Invalid action for component tab in form \n")) << err;
    _uif_register_ext_class(&table_record);
    err = play("# edit \"form\" \"tab\" \n  0 0 \n");
    EXPECT_TRUE(has(err, "Error updating component tab in form\nuif trail file out of sequence"))
        << err;
  }
}

TEST_F(PlayTest, PoliciesAfterOutOfSequence) {
  open_form();
  // Static, because the policy function is a plain function pointer and its lambda can't capture.
  // It is set to 0 again below so that a repeated run of the test starts afresh.
  static int called = 0;
  called = 0;
  EXPECT_EQ(uif_oos_crash_policy(1, [] { called++; }), 1);
  play("# pick \"form\" \"nope\" \n# pick \"form\" \"go\" \n");
  EXPECT_EQ(called, 1);
  EXPECT_TRUE(seen().empty());  // playback ended; the rest is not replayed
  // Policy 7 is rejected and the answer stays 1, yet the null function does take effect: the play
  // that follows leaves the count at 1.
  std::string err = uif_stderr_of([] { EXPECT_EQ(uif_oos_crash_policy(7, nullptr), 1); });
  EXPECT_TRUE(has(err, "uif_oos_crash_policy: Invalid policy"));
  play("# pick \"form\" \"nope\" \n");
  EXPECT_EQ(called, 1);  // policy 1 without function: playback ends, the program goes on
  // UIF_TRAIL_OOS makes it 2, once seen.
  uif_oos_crash_policy(0, nullptr);
  // With policy 0 in force, the next play would end the test program unless the variable were
  // heeded. It is set just before the step goes out of sequence, so it has to be read at that
  // moment or later.
  SetEnvironmentVariableA("UIF_TRAIL_OOS", "1");
  play("# pick \"form\" \"nope\" \n");
  SetEnvironmentVariableA("UIF_TRAIL_OOS", nullptr);
  // The variable is gone by now, so an answer of 2 shows that the policy itself was changed.
  EXPECT_EQ(uif_oos_crash_policy(-1, nullptr), 2);
}

using PlayDeathTest = PlayTest;

TEST_F(PlayDeathTest, PolicyZeroEndsTheProgram) {
  // In this style the child process runs the test program again from its start up to the statement
  // under test, so the form is opened and the policy set there too.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  open_form();
  uif_oos_crash_policy(0, nullptr);
  // The parent survives and just compares the exit code, so this is the way to check a policy that
  // ends the process.
  EXPECT_EXIT(play("# pick \"form\" \"nope\" \n"), ::testing::ExitedWithCode(2), "");
}

TEST_F(PlayTest, ActionBlockedByAPopup) {
  open_form();
  // Starting from a copy of the current seams keeps the other entries working while one is
  // replaced.
  uifClassSeams seams = *_uif_class_seams();
  seams.top_blocking_popup = [] { return _uif_db_find(UIF_SPACE_LIVE, "other"); };
  _uif_set_class_seams(&seams);
  // The second pick would be allowed, since it goes to the blocking popup itself, but the blocked
  // first step has already ended playback. The shorter trail below shows that pick succeeding.
  std::string err = play("# pick \"form\" \"go\" \n# pick \"other\" \"b2\" \n");
  EXPECT_TRUE(has(err, "uif trail file : Action blocked by other")) << err;
  EXPECT_TRUE(has(err, "Component is blocked: go in form\nuif trail file out of sequence line 3"));
  EXPECT_TRUE(seen().empty());
  seen().clear();
  play("# pick \"other\" \"b2\" \n");
  EXPECT_EQ(seen(), std::vector<std::string>{"b2:1"});
}

// Look-ups: a menu item by its alias, the loaded menu bar for picks under
// Main, the menus opened for an item, a command by its shortcut key.
TEST_F(PlayTest, MenusAliasesMenuBarsAndShortcuts) {
  write("sys", "filemenu.res", "Menu\nopen \"&Open\" PushButton Alias OpenFile\n");
  write("sys", "bar.res", "MenuBar\nfile \"&File\" CascadeButton\n");
  write("sys", "app.res", "Popup Title \"App\"\nok OK PushButton\n");
  open_form();
  made("filemenu");
  made("docbar");
  made("app");
  ASSERT_EQ(uif_create_popup("app", "app", nullptr, 0), 0);
  // The first name is the resource and the second the name of the device made from it, so the bar
  // from bar.res is looked up as "docbar".
  for (auto names : {std::pair<const char*, const char*>{"filemenu", "filemenu"}, {"bar", "docbar"}}) {
    uifComponent* d = _uif_create_device(names.first, names.second, UIF_SPACE_LIVE);
    ASSERT_NE(d, nullptr);
    _uif_realize(d, nullptr);
  }
  uif_set_callback("filemenu", "open", &record_cb, nullptr, 0, nullptr, 0);
  uif_set_callback("docbar", "file", &record_cb, nullptr, 0, nullptr, 0);
  // The client value 5 appears as the third part of the record, "go:1:5", and proves that the
  // shortcut reached the callback with its own data.
  uif_set_callback("form", "go", &record_cb, nullptr, 5, nullptr, 0);
  static std::vector<std::string> opened;
  opened.clear();
  uifTrailLinks links{};
  // The menu asked about is noted before the answer. The list ends up with filemenu alone, so
  // picking in the menu bar or using the shortcut doesn't go through this link.
  links.menu_cascade = [](uifComponent* menu) {
    opened.push_back(menu->name);
    return std::string(menu->name) == "filemenu" ? _uif_find_component("docbar", "file", 1)
                                                 : nullptr;
  };
  links.loaded_menubar = [] { return _uif_db_find(UIF_SPACE_LIVE, "docbar"); };
  links.find_by_shortcut = [](const char* key) {
    return std::string(key) == "Ctrl+G" ? _uif_find_component("form", "go", 1) : nullptr;
  };
  _uif_trail_set_links(&links);
  uifSeams seams = *_uif_seams();
  // The loaded menu bar is consulted for picks under the main device. The popup "app" has no
  // component "file", so that pick can succeed only once "app" is named as main and docbar is
  // searched.
  seams.main_device = [] { return _uif_db_find(UIF_SPACE_LIVE, "app"); };
  _uif_set_seams(&seams);
  seen().clear();
  // "OPENFILE" matches the alias OpenFile, so aliases are compared without regard to case; the
  // record still carries the component's real name, open.
  std::string err = play("# pick \"filemenu\" \"OPENFILE\" \n# pick \"app\" \"file\" \n"
                         "# shortcut \"Ctrl+G\"  \n");
  EXPECT_TRUE(has(err, "End of file")) << err;
  EXPECT_EQ(seen(), (std::vector<std::string>{"open:1", "file:1", "go:1:5"}));
  EXPECT_EQ(opened, std::vector<std::string>{"filemenu"});
}

// The parsers of value lines: what they accept and what they make.
TEST_F(PlayTest, ValueParsers) {
  struct Case {
    const char* name;
    int (*parse)(const ZelWchar* const*, int32_t, void**);
    std::vector<std::u16string> lines;
    int ok;
    std::string made;  // a summary of the call data
  };
  // The summary is the count, then position and name for each entry. Lines that give a name but no
  // position show 0, as in "1 0:b".
  auto list_summary = [](void* d) {
    auto* s = static_cast<uifListSelection*>(d);
    std::string out = std::to_string(s->count);
    for (int32_t i = 0; i < s->count; i++) {
      out += " " + std::to_string(s->positions[i]) + ":" + narrow_of(s->names[i]);
    }
    return out;
  };
  // Trace of the press: Shift is 8 and Ctrl 16, so the modifiers add up to 24, between the left
  // button's 1 and the position. An unknown scroll word is accepted as action 0, but a missing one
  // is refused. An option needs exactly one line to name a choice: none or two both give index -1
  // without a name. The 40-digit word is refused rather than cut.
  const Case cases[] = {
      {"scroll", &_uif_trail_parse_scroll, {u" 5  \"pageUp\" \n"}, 1, "5 4"},
      {"scroll unknown word", &_uif_trail_parse_scroll, {u" 5 \"sideways\" \n"}, 1, "5 0"},
      {"scroll no string", &_uif_trail_parse_scroll, {u" 5 6\n"}, 0, ""},
      {"scroll no line", &_uif_trail_parse_scroll, {}, 0, ""},
      {"list positions", &_uif_trail_parse_list, {u"  1 \"b\" \n", u" 2 \"c\"\n"}, 1,
       "2 1:b 2:c"},
      {"list names", &_uif_trail_parse_list, {u" \"b\" \"Label B\" \n"}, 1, "1 0:b"},
      {"list escapes", &_uif_trail_parse_list, {u" \"a \\\"q\\\" \\\\\" \n"}, 1, "1 0:a \"q\" \\"},
      {"list empty", &_uif_trail_parse_list, {}, 1, "0"},
      {"list neither", &_uif_trail_parse_list, {u" x \n"}, 0, ""},
      {"list open quote", &_uif_trail_parse_list, {u" \"b \n"}, 0, ""},
      {"list long word", &_uif_trail_parse_list, {u" 1234567890123456789012345678901234567890 \"b\"\n"},
       0, ""},
      {"text", &_uif_trail_parse_text, {u" \"one\" \n", u" \"\" \n"}, 1, "one|"},
      {"text not a string", &_uif_trail_parse_text, {u" one \n"}, 0, ""},
      {"text none", &_uif_trail_parse_text, {}, 0, ""},
      {"option index", &_uif_trail_parse_option, {u" 2 \"c\" \n"}, 1, "2 c"},
      {"option name", &_uif_trail_parse_option, {u" \"c\" \"Label\" \n"}, 1, "0 c"},
      {"option two lines", &_uif_trail_parse_option, {u" 1 \"b\"\n", u" 2 \"c\"\n"}, 1, "-1 "},
      {"option none", &_uif_trail_parse_option, {}, 1, "-1 "},
      {"option bad", &_uif_trail_parse_option, {u" x \n"}, 0, ""},
      {"press", &_uif_trail_parse_graphics_input, {u" LeftButton Press +Shift+Ctrl 0.25 0.5 \n"},
       1, "8 1 24 0.25 0.5 0"},
      {"release", &_uif_trail_parse_graphics_input, {u" RightButton Release  0.5 0.5 \n"}, 1,
       "16 4 0 0.5 0.5 0"},
      {"key", &_uif_trail_parse_graphics_input, {u" Key Release +CapsLock 0.1 0.2 113 (q) \n"}, 1,
       "64 0 32 0.1 0.2 113"},
      {"move", &_uif_trail_parse_graphics_input, {u" ButtonMove  0.5 0.5 \n"}, 1,
       "128 0 0 0.5 0.5 0"},
      {"pointer", &_uif_trail_parse_graphics_input, {u" Pointer +Ctrl 0.5 0.75\n"}, 1,
       "256 0 16 0.5 0.75 0"},
      {"unknown", &_uif_trail_parse_graphics_input, {u" Wheel Press 0.5 0.5\n"}, 0, ""},
      {"key without code", &_uif_trail_parse_graphics_input, {u" Key Press 0.5 0.5\n"}, 0, ""},
      {"empty", &_uif_trail_parse_graphics_input, {u" \n"}, 0, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<const ZelWchar*> lines;
    // These pointers borrow the strings held by the case, which outlives the parse and the
    // comparison.
    for (const auto& l : k.lines) lines.push_back(l.c_str());
    void* data = nullptr;
    int ok = k.parse(lines.data(), static_cast<int32_t>(lines.size()), &data);
    EXPECT_EQ(ok, k.ok);
    if (!ok || data == nullptr) continue;
    std::string made;
    // The call data is untyped, so the parser's address decides which record it is cast to. The
    // last branch takes the rest as graphics events; a parser with another record needs its own
    // branch before it.
    if (k.parse == &_uif_trail_parse_scroll) {
      auto* s = static_cast<uifScrollbarData*>(data);
      made = std::to_string(s->value) + " " + std::to_string(s->action);
    } else if (k.parse == &_uif_trail_parse_list) {
      made = list_summary(data);
    } else if (k.parse == &_uif_trail_parse_text) {
      auto* texts = static_cast<ZelWchar**>(data);
      // The bar goes between texts, so "one|" means two texts of which the second is empty, not
      // one text with a bar.
      for (int32_t i = 0; i < XAR_COUNT(&texts); i++) made += (i ? "|" : "") + narrow_of(texts[i]);
    } else if (k.parse == &_uif_trail_parse_option) {
      auto* o = static_cast<uifOptionSelection*>(data);
      made = std::to_string(o->index) + " " + (o->name ? narrow_of(o->name) : "");
    } else {
      auto* e = static_cast<uifGraphicsEvent*>(data);
      char buffer[128];
      std::snprintf(buffer, sizeof buffer, "%d %d %d %g %g %d", e->kind, e->button, e->modifiers,
                    e->x, e->y, e->key_code);
      made = buffer;
      // Positions in a trail are fractions of the area. The parser marks them with a width of 1,
      // and they become pixels when the step is applied.
      EXPECT_EQ(e->width, 1);
    }
    EXPECT_EQ(made, k.made);
  }
  const std::u16string text_lines[] = {u" first \n", u" second \n"};
  const ZelWchar* lines[] = {text_lines[0].c_str(), text_lines[1].c_str()};
  void* data = nullptr;
  // Unlike the quoted values above, these lines are taken as they stand: the leading blanks and
  // line ends are kept, and the lines are joined in order.
  ASSERT_EQ(_uif_trail_parse_graphics_text(lines, 2, &data), 1);
  auto* e = static_cast<uifGraphicsEvent*>(data);
  EXPECT_EQ(e->kind, 261);
  EXPECT_EQ(std::u16string(e->played_text), u" first \n second \n");
}

// A click recorded at a quarter of a 400-pixel area lands at a quarter of
// the 200-pixel area replaying it.
TEST_F(PlayTest, GraphicsPositionsScaleToTheArea) {
  open_form();
  uifComponent* draw = comp("form", "draw");
  uifAttribute size[2] = {{UIF_ATTR_PREFERRED_WIDTH, 200, 0}, {UIF_ATTR_PREFERRED_HEIGHT, 100, 0}};
  _uif_component_modify(draw, size, 2);
  static uifGraphicsEvent got{};
  uifAttribute reason{UIF_OPT_CALLBACK_REASON, UIF_REASON_GRAPHICS_INPUT, 0};
  uifAttribute mask{10250, 8, 0};
  (void)reason;
  _uif_add_graphics_callback(draw, [](void*, intptr_t, uifCallbackInfo* info) {
    // The event is copied while the callback runs, so the checks after playback don't depend on
    // how long the call data lives.
    got = *static_cast<uifGraphicsEvent*>(info->call_data);
  }, nullptr, 0, 8 | 16);
  (void)mask;
  std::string err = play("# input \"form\" \"draw\" \n  LeftButton Press  0.250000 0.500000 \n");
  EXPECT_TRUE(has(err, "End of file")) << err;
  EXPECT_EQ(got.kind, 8);
  // A quarter of the width 200 is 50, and half of the height 100 is 50 as well.
  EXPECT_EQ(got.x, 50);
  EXPECT_EQ(got.y, 50);
  EXPECT_EQ(got.width, 200);
}

// A trail's positions outside any area (too large for a float, or not a
// number) replay as points clamped to the int range, never undefined ones.
TEST_F(PlayTest, GraphicsPositionsOutOfRangeAreClamped) {
  open_form();
  uifComponent* draw = comp("form", "draw");
  uifAttribute size[2] = {{UIF_ATTR_PREFERRED_WIDTH, 200, 0}, {UIF_ATTR_PREFERRED_HEIGHT, 100, 0}};
  _uif_component_modify(draw, size, 2);
  static uifGraphicsEvent got{};
  _uif_add_graphics_callback(draw, [](void*, intptr_t, uifCallbackInfo* info) {
    got = *static_cast<uifGraphicsEvent*>(info->call_data);
  }, nullptr, 0, 8 | 16);
  // 1e39 exceeds the largest float and turns infinite. 3e9 fits a float, but times the width 200
  // it is far beyond an int. A value that is not a number has no nearest bound and becomes 0. The
  // bounds are compared as floats, in which INT32_MAX rounds up to 2147483648.
  struct Case {
    const char* at;
    float x, y;
  } cases[] = {
      {"1e39 -1e39", static_cast<float>(INT32_MAX), static_cast<float>(INT32_MIN)},
      {"3e9 0.5", static_cast<float>(INT32_MAX), 50},
      {"nan 0.5", 0, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    // Cleared for each case, so that a kind of 8 proves this case's press arrived and not the one
    // before.
    got = {};
    play(std::string("# input \"form\" \"draw\" \n  LeftButton Press  ") + c.at + " \n");
    EXPECT_EQ(got.kind, 8);
    EXPECT_EQ(got.x, c.x);
    EXPECT_EQ(got.y, c.y);
  }
}

// Value lines longer than any fixed buffer replay whole; a name longer
// than its field is a reading error, never a cut name.
TEST_F(PlayTest, LongLines) {
  open_form();
  std::string long_text(5000, 'x');
  // One different character far into the text shows that nothing was lost or shifted in the
  // middle, which the length alone would not reveal.
  long_text[1500] = 'y';
  std::string err = play("# modify \"form\" \"notes\" \n  \"" + long_text + "\" \n");
  EXPECT_TRUE(has(err, "End of file")) << err;
  intptr_t value = 0;
  // The attribute carries the address of a variable, and the inquiry stores a pointer to the text
  // there.
  uifAttribute a{UIF_ATTR_VALUE, reinterpret_cast<intptr_t>(&value), 0};
  _uif_component_inquire(comp("form", "notes"), &a, 1);
  ASSERT_NE(value, 0);
  std::u16string typed = reinterpret_cast<const ZelWchar*>(value);
  EXPECT_EQ(typed.size(), 5000u);
  EXPECT_EQ(typed[1500], u'y');
  err = play("# pick \"form\" \"" + std::string(3072, 'n') + "\" \n");
  // The message repeats a very long name, so only the start of the output is shown when the check
  // fails.
  EXPECT_TRUE(has(err, "Error reading trail file\n")) << err.substr(0, 200);
}

// An InputTable action: code 3 without the class's record; with a record
// its parser and apply step are reached.
TEST_F(PlayTest, TableActionsGoThroughTheClassRecord) {
  static std::vector<std::string> calls;
  calls.clear();
  static const uifTrailRow rows[] = {
      {UIF_REASON_SELECT, nullptr,
       [](uifComponent*, ZelWchar* const* lines, int32_t n, void** data) {
         // The line reaches the class's parser untouched, with its leading blanks, quotes and line
         // end, so splitting it is the parser's task.
         calls.push_back("parse " + std::to_string(n) + " " + narrow_of(lines[0]));
         // The cell must outlive this call, because the apply function reads it later. Its column
         // is 2, which is the "apply 2" expected below.
         static uifCellPos cell{2, 1};
         *data = &cell;
         return 1;
       },
       [](uifComponent*, void* data) {
         calls.push_back("apply " + std::to_string(static_cast<uifCellPos*>(data)->column));
         return 1;
       },
       63}};
  open_form();
  uifComponent* table = _uif_component_new("tab", UIF_INPUT_TABLE);
  table->device = table->parent = comp("form", "form");
  // This table also gets a widget record and a callback, since here the step has to run to its end
  // and report tab:3.
  table->widget = _uif_new_widget_record(UIF_INPUT_TABLE);
  uifComponent* self = table;
  _uif_add_children(table->device, &self, 1);
  _uif_add_callback(table, UIF_REASON_SELECT, &record_cb, nullptr, 0, 1);
  // Played first without a record, the same step must fail before the parser is reached; calls is
  // compared later and would show an extra entry.
  std::string err = play("# select \"form\" \"tab\" \n  0  \"x\" \n");
  EXPECT_TRUE(has(err, "Invalid action for component tab in form \n")) << err;
  uifExtClassRecord record{};
  record.class_id = UIF_INPUT_TABLE;
  record.trail_rows = rows;
  record.trail_row_count = 1;
  _uif_register_ext_class(&record);
  seen().clear();
  err = play("# select \"form\" \"tab\" \n  0  \"x\" \n");
  EXPECT_TRUE(has(err, "End of file")) << err;
  EXPECT_EQ(calls, (std::vector<std::string>{"parse 1  0  \"x\" \n", "apply 2"}));
  EXPECT_EQ(seen(), std::vector<std::string>{"tab:3"});
}

TEST_F(PlayTest, DirectivesAndComments) {
  open_form();
  // Comment and directive lines are stepped over on both sides of the pick, and neither directive
  // keeps the trail from reaching its end.
  std::string err = play("! a comment\n$step_mode\n# pick \"form\" \"go\" \n$breakpoint\n");
  EXPECT_TRUE(has(err, "End of file"));
  EXPECT_EQ(seen(), std::vector<std::string>{"go:1"});
  EXPECT_EQ(_uif_get_step_mode(), 0);  // closing the trail leaves step mode
}

}  // namespace

namespace {

// A "pick" on a radio or toggle button sends the opposite of its state now.
TEST_F(PlayTest, PickSendsTheOppositeState) {
  write("sys", "toggles.res",
        "Popup Title \"T\"\nr1 R1 RadioButton SetOn\nt1 T1 ToggleButton PlaceBelow r1\n"
        "ok OK PushButton PlaceBelow t1\n");
  ASSERT_EQ(popup("tg", "toggles", false), 0);
  _uif_process_create_list();
  static std::vector<std::string> states;
  states.clear();
  // r1 is created on and t1 off, so one pick covers each direction: r1 is sent 0 and t1 is sent 1.
  // The call data is the new state as a 32-bit integer.
  for (const char* c : {"r1", "t1"}) {
    _uif_add_callback(comp("tg", c), UIF_REASON_ACTIVATE, [](void*, intptr_t, uifCallbackInfo* info) {
      states.push_back(std::string(info->component->name) + "=" +
                       std::to_string(*static_cast<int32_t*>(info->call_data)));
    }, nullptr, 0, 1);
  }
  std::string err = play("# pick \"tg\" \"r1\" \n# pick \"tg\" \"t1\" \n");
  EXPECT_TRUE(has(err, "End of file")) << err;
  EXPECT_EQ(states, (std::vector<std::string>{"r1=0", "t1=1"}));
}

}  // namespace

namespace {

// Replayed by position, the List and OptionButton put their own names into
// the selection records they are given; the next step's records must not
// release those names.
TEST_F(PlayTest, SelectionsByPositionKeepTheClassesNames) {
  // The real List and OptionButton operations replace the fixture's, because it is they that write
  // names into the selection records. The setting is shared by the process, so the fixture's own
  // are put back at the end.
  _uif_set_core_class_ops(UIF_LIST, _uif_list_class_ops());
  _uif_set_core_class_ops(UIF_OPTION_BUTTON, _uif_option_class_ops());
  write("sys", "lists.res",
        "Popup Title \"L\"\nl1 L1 List items ( a b c )\n"
        "o1 O1 OptionButton items ( x y z ) PlaceBelow l1\nok OK PushButton PlaceBelow o1\n");
  ASSERT_EQ(popup("ls", "lists", false), 0);
  _uif_process_create_list();
  static std::vector<std::string> got;
  got.clear();
  uifAttribute select{UIF_OPT_CALLBACK_REASON, UIF_REASON_SELECT, 0};
  uif_set_callback("ls", "l1", [](void*, intptr_t, uifCallbackInfo* info) {
    auto* s = static_cast<uifListSelection*>(info->call_data);
    // A dash stands for a missing name, so a lost name shows as a wrong entry and not as a read
    // through null.
    got.push_back(s->count > 0 && s->names[0] != nullptr ? narrow_of(s->names[0]) : "-");
  }, nullptr, 0, &select, 1);
  uifAttribute option{UIF_OPT_CALLBACK_REASON, UIF_REASON_OPTION, 0};
  uif_set_callback("ls", "o1", [](void*, intptr_t, uifCallbackInfo* info) {
    auto* s = static_cast<uifOptionSelection*>(info->call_data);
    got.push_back(s->name != nullptr ? narrow_of(s->name) : "-");
  }, nullptr, 0, &option, 1);
  // Each class is used twice, so the second round replaces records that already hold a class's
  // name. Positions count from 0: 1 gives b, 2 gives z, 2 gives c and 0 gives x. The names written
  // in the trail match no item, so any of them in the result would mean the position was ignored.
  std::string err = play("# select \"ls\" \"l1\" \n  1 \"typed\" \n# option \"ls\" \"o1\" \n"
                         "  2 \"typed\" \n# select \"ls\" \"l1\" \n  2 \"again\" \n"
                         "# option \"ls\" \"o1\" \n  0 \"again\" \n",
                         2);
  EXPECT_TRUE(has(err, "End of file")) << err;
  EXPECT_EQ(got, (std::vector<std::string>{"b", "z", "c", "x"}));
  _uif_set_core_class_ops(UIF_LIST, &ops_);
  _uif_set_core_class_ops(UIF_OPTION_BUTTON, &ops_);
}

}  // namespace
