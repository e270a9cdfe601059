// Macros: the macros file, the recursion checks, one line per step, the
// pause under a blocking popup, and the fallback file.
#include <gtest/gtest.h>

#include "uif/uifsrc/tests/app_fixture.h"

namespace {

// Serves as an active function in FailingLinesDoNotStopTheRun: its zero answer is what makes the
// print command insensitive there.
int never(void*, intptr_t, uifCallbackInfo*) { return 0; }

// Gives the tests four commands with recording callbacks, so the lines a macro runs can be read
// back in order from seen().
class MacrosFileTest : public AppFileTest {
 protected:
  // The order matters: the command file has to be written and loaded before callbacks can be
  // attached to the names in it, and both come before a test reads a macros file that uses those
  // names.
  void SetUp() override {
    AppFileTest::SetUp();
    write("user", "app.cmd", "open\nprint\nsave\nclose\n");
    uif_stderr_of([] { _uif_load_commands(); });
    for (const char* name : {"open", "print", "save", "close"}) {
      uif_set_callback("commands", name, record_cb, nullptr, 0, nullptr, 0);
    }
  }
  // Overwrites app.mac and loads it, returning the messages printed on the way. It does not remove
  // macros from an earlier load, so a test that loads twice has to reset them itself, as NameLines
  // does.
  std::string read(const std::string& text) {
    write("user", "app.mac", text);
    return uif_stderr_of([] { _uif_load_macros(); });
  }
  // Answers an empty list both for a missing record and for a record whose line array was never
  // made, because XAR_COUNT is reached only when both pointers are set.
  std::vector<std::string> lines_of(const char* macro) {
    std::vector<std::string> out;
    uifMacroRecord* r = _uif_macro_record(_uif_find_macro(macro));
    int32_t n = r != nullptr && r->lines != nullptr ? XAR_COUNT(&r->lines) : 0;
    for (int32_t i = 0; i < n; i++) out.push_back(r->lines[i].name);
    return out;
  }
  // Runs the stack empty: the steps taken and what was printed.
  int32_t run(const char* macro, std::string* err) {
    int32_t steps = 0;
    *err = uif_stderr_of([&] {
      // A refused call leaves the step count at 0, and its message still reaches err.
      if (!_uif_macro_call(macro)) return;
      // The limit of 100 ends the loop even if the stack never empties, so a recursion that slips
      // through shows up as a wrong count and not as a hanging test.
      while (_uif_macro_step_pending() && steps < 100) {
        _uif_macro_run_step();
        steps++;
      }
    });
    return steps;
  }
};

TEST_F(MacrosFileTest, NameLines) {
  // Each body is what stands between the Macro and End Macro lines. A lone name needs no semicolon
  // and "open print;" passes, but "open print" stops after open with a warning. An exclamation
  // mark drops the rest of its line, so save is not read in the fourth case.
  struct Case {
    const char* body;
    std::vector<std::string> lines;
    const char* warning;  // or none
  } cases[] = {
      {"open; print;", {"open", "print"}, nullptr},
      {"open print;", {"open", "print"}, nullptr},
      {"open", {"open"}, nullptr},
      {"open; print ! a comment; save", {"open", "print"}, nullptr},
      {"open print", {"open"}, "Semi-colon missing after command name open."},
      {"; open", {}, "Semi-colon found at start of line."},
      {"open;\nprint; save", {"open", "print", "save"}, nullptr},
  };
  for (const Case& c : cases) {
    // The previous round's m has to go first, both from the macro table and as the live "macros"
    // device; in the first round there may be no such device, hence the null check.
    _uif_macros_reset();
    uifComponent* old = _uif_db_find(UIF_SPACE_LIVE, "macros");
    if (old != nullptr) _uif_destroy_device(old, UIF_SPACE_LIVE);
    std::string err = read(std::string("Macro m\n") + c.body + "\nEnd Macro\n");
    EXPECT_EQ(lines_of("m"), c.lines) << c.body;
    // A faulty line ends the definition but keeps the names read before it: "open print" still
    // leaves open in m.
    if (c.warning != nullptr) {
      EXPECT_NE(err.find(c.warning), std::string::npos) << c.body << "\n" << err;
      EXPECT_NE(err.find("Bad definition for macro: m, stopped at line"), std::string::npos);
    } else {
      EXPECT_EQ(err.find("WARNING"), std::string::npos) << c.body << "\n" << err;
    }
  }
}

TEST_F(MacrosFileTest, DefinitionsAndTheirFaults) {
  std::string err = read(
      "stray\n"
      "Macro\n"
      "open\n"
      "end macro\n"
      "Macro open\n"
      "print\n"
      "End Macro\n"
      "Macro a\n"
      "HelpText \"does a\"\n"
      "ShortCut ctrl+a\n"
      "HelpText\n"
      "ShortCut\n"
      "print\n"
      "End Macro\n"
      "Macro a\n"
      "save\n"
      "End Macro\n"
      "Macro empty\n"
      "End Macro\n"
      "MACRO last\n"
      "save\n");
  const char* expected[] = {
      "Start of macro definition expected at line: 1.",
      "Macro name missing, on line: 2",
      "Cannot create macro with name of command open - ignored",
      "Invalid macro name: open, on line: 5.",
      "Help text missing for macro: a, on line: 11",
      "Shortcut key missing for macro: a, on line: 12",
      "Duplicate macro name a - ignored",
      "No commands defined for macro: empty, at line: 19.",
      "End of file found at line 21, before end of macro: last.",
  };
  for (const char* line : expected) {
    EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
  }
  // The first definition of a wins, so its line is print and not the save of the duplicate.
  EXPECT_EQ(lines_of("a"), std::vector<std::string>{"print"});
  // The later HelpText and ShortCut lines without a value only warn; the values set before them
  // stay.
  EXPECT_EQ(narrow_of(_uif_find_macro("a")->help_text), "does a");
  // The key is given back in capitals, and the lookup below finds it from a third spelling, so
  // case does not matter.
  EXPECT_STREQ(_uif_get_shortcut_string(_uif_find_macro("a")), "CTRL+A");
  EXPECT_EQ(_uif_find_by_shortcut("Ctrl+A"), _uif_find_macro("a"));
  // A macro without commands is reported but still exists, as does one cut off by the end of the
  // file. Only the name that clashes with a command is not created.
  EXPECT_NE(_uif_find_macro("empty"), nullptr);
  EXPECT_EQ(lines_of("last"), std::vector<std::string>{"save"});
  EXPECT_EQ(_uif_find_macro("open"), nullptr);
}

TEST_F(MacrosFileTest, OneLinePerStepAndOneToLeave) {
  read("Macro m\nopen; print; save\nEnd Macro\n");
  std::string err;
  // Three steps run the three lines and a fourth takes the finished macro off the stack.
  EXPECT_EQ(run("m", &err), 4);
  EXPECT_EQ(seen(), (std::vector<std::string>{"open:1", "print:1", "save:1"}));
  EXPECT_EQ(_uif_macro_depth(), 0);
}

TEST_F(MacrosFileTest, RecursionIsRefused) {
  read("Macro m\nm; open\nEnd Macro\n"
       "Macro a\nopen; b; print\nEnd Macro\n"
       "Macro b\na; save\nEnd Macro\n");
  std::string err;
  run("m", &err);
  EXPECT_NE(err.find("Recursive macro call to m - not supported"), std::string::npos) << err;
  EXPECT_NE(err.find("Macro operation failed m line 0 - m"), std::string::npos) << err;
  // Only the line that calls m again is refused; the run goes on with the next line, open.
  EXPECT_EQ(seen(), std::vector<std::string>{"open:1"});
  // The record carries over between runs, so it is emptied before the second macro is checked.
  seen().clear();
  // The seven steps are: open, the call of b, the refused call of a, save, leaving b, print,
  // leaving a. The check therefore covers the whole stack and not just the macro on top.
  EXPECT_EQ(run("a", &err), 7);
  EXPECT_NE(err.find("Recursive macro call to a - not supported"), std::string::npos);
  EXPECT_NE(err.find("Macro operation failed b line 0 - a"), std::string::npos);
  EXPECT_EQ(seen(), (std::vector<std::string>{"open:1", "save:1", "print:1"}));
}

TEST_F(MacrosFileTest, FailingLinesDoNotStopTheRun) {
  read("Macro m\nprint; nosuch; save\nEnd Macro\n");
  // Registering print again with an active function replaces the unconditional setup from SetUp,
  // so the command exists but refuses to run.
  uifAttribute active{UIF_OPT_ACTIVE_FUNCTION, reinterpret_cast<intptr_t>(&never), 0};
  uif_set_callback("commands", "print", record_cb, nullptr, 0, &active, 1);
  std::string err;
  run("m", &err);
  EXPECT_NE(err.find("Command is not sensitive print"), std::string::npos) << err;
  // Lines are counted from 0 here, unlike in the file messages. A known command that will not run
  // is a failed operation, while a name that is nothing at all is an invalid one.
  EXPECT_NE(err.find("Macro operation failed m line 0 - print"), std::string::npos);
  EXPECT_NE(err.find("Invalid macro operation m line 1 - nosuch"), std::string::npos);
  EXPECT_EQ(seen(), std::vector<std::string>{"save:1"});
  err = uif_stderr_of([] { EXPECT_EQ(_uif_macro_call("nosuch"), 0); });
  EXPECT_NE(err.find("Call to unknown macro nosuch - ignored"), std::string::npos);
  err = uif_stderr_of([] {
    EXPECT_EQ(_uif_macro_add_line("nosuch", "open"), 0);
    EXPECT_EQ(_uif_macro_set_help("nosuch", u"x"), 0);
  });
  EXPECT_NE(err.find("Unknown macro name nosuch - ignored line - open"), std::string::npos);
  EXPECT_NE(err.find("Unknown macro name nosuch - ignored help text"), std::string::npos);
}

TEST_F(MacrosFileTest, ABlockingPopupPausesTheRun) {
  read("Macro m\nopen; print\nEnd Macro\n");
  // Only the address matters: the popup is an empty component that stands for something blocking
  // the screen, and it has to be taken back before the test returns because it lives on the stack.
  uifComponent popup{};
  uif_stderr_of([] { _uif_macro_call("m"); });
  _uif_macro_run_step();
  fake_set_blocking_popup(&popup);
  // Emptied after the first step, so that the one NtBusyEnd counted below comes from the pending
  // check itself.
  fake_log_clear();
  EXPECT_EQ(_uif_macro_step_pending(), 0);
  EXPECT_EQ(log_count("NtBusyEnd 1"), 1);
  fake_set_blocking_popup(nullptr);
  // The macro kept its place during the pause and goes on with print, without running open again.
  ASSERT_EQ(_uif_macro_step_pending(), 1);
  _uif_macro_run_step();
  EXPECT_EQ(seen(), (std::vector<std::string>{"open:1", "print:1"}));
}

TEST_F(MacrosFileTest, FallbackToTheMacrosResourceFile) {
  write("user", "macros.res", "Macro fallback\nsave\nEnd Macro\n");
  // The file holds only a comment, so it defines nothing and the loader turns to macros.res.
  std::string err = read("! no macro here\n");
  EXPECT_NE(err.find("No macros defined from file: "), std::string::npos) << err;
  EXPECT_NE(err.find("Parsing macros file: C:\\user\\macros.res."), std::string::npos) << err;
  EXPECT_NE(_uif_find_macro("fallback"), nullptr);
  // Second way into the fallback: app.mac is missing instead of empty. The earlier macros and
  // their device are cleared first so that the load starts afresh.
  std::filesystem::remove(root_.drive_c() + "/user/app.mac");
  _uif_macros_reset();
  _uif_destroy_device(_uif_db_find(UIF_SPACE_LIVE, "macros"), UIF_SPACE_LIVE);
  err = uif_stderr_of([] { EXPECT_EQ(_uif_load_macros(), 1); });
  EXPECT_NE(err.find("Failed to find macros file: app.mac ."), std::string::npos) << err;
}

TEST_F(MacrosFileTest, MenuItemsStartTheirMacro) {
  read("Macro m\nopen\nEnd Macro\n");
  write("user", "edit.res", "Menu\nm &Macro\n");
  made("edit");
  uifComponent* menu = _uif_create_device("edit", "edit", UIF_SPACE_LIVE);
  uifComponent* item = _uif_find_descendant(menu, "m");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(_uif_refers_to_macro(item), 1);
  EXPECT_EQ(_uif_link_command(item), 1);
  // Activating the item only puts the macro on the stack, which is why the depth is 1 and a
  // separate step is needed before open runs.
  _uif_dispatch_event(item, UIF_REASON_ACTIVATE, nullptr);
  EXPECT_EQ(_uif_macro_depth(), 1);
  _uif_macro_run_step();
  EXPECT_EQ(seen(), std::vector<std::string>{"open:1"});
}

}  // namespace
