// Commands: the commands file, the commands device with the reserved
// commands, shortcut keys and their duplicates, command items read in menus
// and tool bars, their activation, refresh and sensitivity patterns.
#include <gtest/gtest.h>

#include "uif/uifsrc/tests/app_fixture.h"
#include "uif/uifsrc/uifclasses.h"

namespace {

// Base for the tests below. Its helpers write the files a test needs, load them with the error
// output captured, and turn results into plain strings that fit a table.
class CommandsFileTest : public AppFileTest {
 protected:
  // Loading must answer 1 whatever the single lines contain; faulty lines show up in the returned
  // error output alone.
  std::string load(const std::string& cmd) {
    write("user", "app.cmd", cmd);
    return uif_stderr_of([] { EXPECT_EQ(_uif_load_commands(), 1); });
  }
  // Gives "(none)" for an unknown command as well as for one without help text, so a test that
  // cares about the difference has to look the command up first.
  static std::string help_of(const char* name) {
    uifComponent* c = _uif_find_command(name);
    return c != nullptr && c->help_text != nullptr ? narrow_of(c->help_text) : "(none)";
  }
  static std::string shortcut_of(const char* name) {
    const char* s = _uif_get_shortcut_string(_uif_find_command(name));
    return s != nullptr ? s : "(none)";
  }
  // Makes the live menu or tool bar of a template and binds its items.
  uifComponent* live(const char* name) {
    made(name);
    uifComponent* d = _uif_create_device(name, name, UIF_SPACE_LIVE);
    uifComponent** children = nullptr;
    int32_t n = d != nullptr ? _uif_get_children(d, &children) : 0;
    for (int32_t i = 0; i < n; i++) _uif_link_command(children[i]);
    return d;
  }
};

// The answer that the function below gives, both when asked whether a command is active and when
// asked for a toggle's state. It outlives a single test, so a test sets it before use.
int s_answer = 1;
int answer_fn(void*, intptr_t, uifCallbackInfo*) { return s_answer; }

// One file with good and bad lines mixed, to show that a bad part costs a line no more than that
// part. "dup" and "saveas" still become commands, the first without its shortcut and the second
// without its help text.
TEST_F(CommandsFileTest, CommandsFileLines) {
  std::string err = load(
      "save HelpText \"Save the file\" ShortCut CTRL+S\n"
      "saveas ShortCut ctrl+shift+a HelpText \"Save as\"\n"
      "WindowTile\n"
      "windowtile\n"
      "bold Toggle\n"
      "print|Drucken Defer HelpText Print\n"
      "dup ShortCut Ctrl+s\n"
      "bad ShortCut Shift+S\n"
      "nohelp HelpText\n"
      "\"open\n");
  struct Case {
    const char* name;
    int32_t class_id;
    // The class as the file gave it, next to the class the command works as. They differ for
    // "print", where Defer is written but the command acts as a push button.
    int32_t written;
    const char* label;
    const char* help;
    const char* shortcut;
  } cases[] = {
      {"save", UIF_PUSH_BUTTON, UIF_PUSH_BUTTON, "save", "Save the file", "CTRL+S"},
      {"saveas", UIF_PUSH_BUTTON, UIF_PUSH_BUTTON, "saveas", "(none)", "CTRL+SHIFT+A"},
      {"windowtile", UIF_PUSH_BUTTON, UIF_PUSH_BUTTON, "windowtile", "(none)", "(none)"},
      {"bold", UIF_CHECK_BUTTON, UIF_CHECK_BUTTON, "bold", "(none)", "(none)"},
      {"print", UIF_PUSH_BUTTON, UIF_POPUP_DEFER, "Drucken", "Print", "(none)"},
      {"dup", UIF_PUSH_BUTTON, UIF_PUSH_BUTTON, "dup", "(none)", "(none)"},
      {"WindowCascade", UIF_PUSH_BUTTON, UIF_PUSH_BUTTON, "WindowCascade", "(none)", "(none)"},
      {"WindowArrange", UIF_PUSH_BUTTON, UIF_PUSH_BUTTON, "WindowArrange", "(none)", "(none)"},
  };
  for (const Case& c : cases) {
    uifComponent* command = _uif_find_command(c.name);
    ASSERT_NE(command, nullptr) << c.name << "\n" << err;
    EXPECT_EQ(command->class_id, c.class_id) << c.name;
    EXPECT_EQ(command->written_class, c.written) << c.name;
    // A command's own record refers to itself, so code that follows this link reaches the command
    // from an item and from the command alike.
    EXPECT_EQ(command->command, command);
    EXPECT_EQ(label_of(command), c.label) << c.name;
    EXPECT_EQ(help_of(c.name), c.help) << c.name;
    EXPECT_EQ(shortcut_of(c.name), c.shortcut) << c.name;
  }
  // The reserved name in its own case is refused; the tile command is the
  // framework's own.
  EXPECT_EQ(_uif_find_command("WindowTile"), _uif_find_command("windowtile"));
  const char* expected[] = {
      "Parsing commands file: ",
      "Error in definition of command on line: 2",
      "Reserved command name WindowTile in line number 3.",
      "Duplicate shortcut string CTRL+S for dup (previous save)",
      "Shift only, with letter or number, line 8 ignored",
      "HelpText missing for command on line: 9",
      "Completely invalid line, number: 10.",
  };
  for (const char* line : expected) {
    EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
  }
  EXPECT_EQ(_uif_is_reserved_command("WindowTile"), 1);
  EXPECT_EQ(_uif_is_reserved_command("windowtile"), 0);
}

// Both the application's file and the general one are looked for, and each missing file is
// reported under its own name. Neither is needed for success: loading still answers 1.
TEST_F(CommandsFileTest, WithoutAnyFileTheReservedCommandsStillExist) {
  std::string err = uif_stderr_of([] { EXPECT_EQ(_uif_load_commands(), 1); });
  EXPECT_NE(err.find("Failed to find commands file app.cmd ."), std::string::npos) << err;
  EXPECT_NE(err.find("Failed to find commands file commands.res ."), std::string::npos);
  for (const char* name : {"WindowCascade", "WindowTile", "WindowArrange"}) {
    EXPECT_NE(_uif_find_command(name), nullptr) << name;
  }
  // Their callbacks reach the back end's client operations.
  fake_log_clear();
  // The log is cleared just before, so the count of 1 belongs to this call and to nothing that ran
  // during loading.
  _uif_call_callbacks(_uif_find_command("WindowTile"), UIF_REASON_ACTIVATE, nullptr, 0);
  EXPECT_EQ(log_count("NtTileClients"), 1);
}

// A file with just a comment and a blank line is found and read, yet yields nothing. That is worth
// a warning but not a failure, and the reserved commands are made regardless.
TEST_F(CommandsFileTest, AFileThatCreatesNoCommandWarns) {
  std::string err = load("! nothing\n\n");
  EXPECT_NE(err.find("No commands created from file : "), std::string::npos) << err;
  EXPECT_NE(_uif_find_command("WindowCascade"), nullptr);
}

// A pattern is a prefix compared without regard to case, and the star at its end makes no
// difference: "save" switches off "saveas" and "SaveAll" just as "save*" does.
TEST_F(CommandsFileTest, SensitivityPatterns) {
  load("save\nsaveas\nSaveAll\nprint\n");
  struct Case {
    const char* pattern;
    int matched;
    std::vector<std::string> off;
  } cases[] = {
      {"save*", 1, {"save", "saveas", "SaveAll"}},
      {"save", 1, {"save", "saveas", "SaveAll"}},
      {"SAVEA*", 1, {"saveas", "SaveAll"}},
      {"zz*", 0, {}},
  };
  for (const Case& c : cases) {
    // Switching off lasts beyond one row, so each row starts by making the four commands active
    // again.
    for (const char* name : {"save", "saveas", "SaveAll", "print"}) {
      uif_set_active("commands", name, 1);
    }
    // The answer says whether anything matched, not how many did: it is 1 for "save*" although
    // three commands are switched off.
    EXPECT_EQ(_uif_set_commands_active(c.pattern, 0), c.matched) << c.pattern;
    for (const char* name : {"save", "saveas", "SaveAll", "print"}) {
      bool off = std::find(c.off.begin(), c.off.end(), name) != c.off.end();
      EXPECT_EQ(_uif_find_command(name)->sensitive, off ? 0 : 1) << c.pattern << " " << name;
    }
  }
  EXPECT_EQ(_uif_set_commands_active(nullptr, 0), 0);
}

// The same command can look different in each place. "bold" is a check button in the menu but a
// push button in the tool bar, and a deferred command gets " ..." added to its menu label unless
// dots are already there: "&Print" becomes "&Print ...", while "&Ask..." stays as it is.
TEST_F(CommandsFileTest, ItemsInMenusAndToolBarsStandForTheirCommands) {
  load("save HelpText \"Save it\"\nbold Toggle\nprint Defer\nask Defer\n");
  write("user", "edit.res",
        "Menu\n"
        "save &Save Alias Store\n"
        "bold &Bold\n"
        "print &Print\n"
        "ask &Ask...\n"
        "other &Other\n");
  write("user", "tools.res", "ToolBar\nsave Save\nbold Bold\n");
  uifComponent* menu = live("edit");
  uifComponent* tools = live("tools");
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(tools, nullptr);
  struct Case {
    uifComponent* device;
    const char* name;
    int32_t class_id;
    const char* label;
    bool refers;
  } cases[] = {
      {menu, "save", UIF_PUSH_BUTTON, "&Save", true},
      {menu, "bold", UIF_CHECK_BUTTON, "&Bold", true},
      {menu, "print", UIF_PUSH_BUTTON, "&Print ...", true},
      {menu, "ask", UIF_PUSH_BUTTON, "&Ask...", true},
      {menu, "other", UIF_PUSH_BUTTON, "&Other", false},
      {tools, "save", UIF_PUSH_BUTTON, "Save", true},
      {tools, "bold", UIF_PUSH_BUTTON, "Bold", true},
  };
  for (const Case& c : cases) {
    uifComponent* item = _uif_find_descendant(c.device, c.name);
    ASSERT_NE(item, nullptr) << c.name;
    EXPECT_EQ(item->class_id, c.class_id) << c.device->name << " " << c.name;
    EXPECT_EQ(label_of(item), c.label) << c.name;
    // "other" has no command of that name and remains an ordinary item, so both questions have to
    // answer 0 for it.
    EXPECT_EQ(_uif_refers_to_command(item), c.refers ? 1 : 0) << c.name;
    EXPECT_EQ(_uif_has_command(item), c.refers ? 1 : 0) << c.name;
  }
  EXPECT_EQ(narrow_of(_uif_find_descendant(menu, "save")->help_text), "Save it");
  // A command item's Alias is kept in narrow form, for the trail's look-up.
  EXPECT_STREQ(_uif_find_descendant(menu, "save")->alias, "Store");
  // The look-up by alias ignores case: "STORE" finds the item whose alias was written "Store".
  EXPECT_EQ(_uif_find_menu_item_by_alias("edit", "STORE", UIF_SPACE_LIVE),
            _uif_find_descendant(menu, "save"));
  EXPECT_EQ(_uif_find_descendant(menu, "other")->alias, nullptr);
  EXPECT_EQ(_uif_find_descendant(menu, "print")->written_class, UIF_POPUP_DEFER);
  // The command's own record is a command, not an item of one.
  EXPECT_EQ(_uif_refers_to_command(_uif_find_command("save")), 0);
  // The two questions differ for the command's own record: it lies in the commands device, but it
  // does not stand for another command as a menu item does.
  EXPECT_EQ(_uif_in_command_or_macro_device(_uif_find_command("save")), 1);
}

// Activating an item runs the callback of its command, and the command's active function is asked
// first. If that says no, the user hears a beep and the callback does not run.
TEST_F(CommandsFileTest, ActivatingItems) {
  load("save\nprint\n");
  write("user", "edit.res", "Menu\nsave &Save\nprint &Print\n");
  write("user", "tools.res", "ToolBar\nsave Save\n");
  uifComponent* menu = live("edit");
  uifComponent* tools = live("tools");
  uifComponent* menu_save = _uif_find_descendant(menu, "save");
  uifComponent* tool_save = _uif_find_descendant(tools, "save");
  uifComponent* menu_print = _uif_find_descendant(menu, "print");
  uif_set_callback("commands", "save", record_cb, nullptr, 7, nullptr, 0);
  uifAttribute active{UIF_OPT_ACTIVE_FUNCTION, reinterpret_cast<intptr_t>(&answer_fn), 0};
  // The same callback is set a second time, now with an active function. The rows expect one run
  // for each activation, so setting it again must not add a second entry.
  uif_set_callback("commands", "save", record_cb, nullptr, 7, &active, 1);
  struct Case {
    uifComponent* item;
    int sensitive;
    int beeps;
    const char* error;  // or none
    std::vector<std::string> seen;
  } cases[] = {
      {menu_save, 1, 0, nullptr, {"save:1:7"}},
      {tool_save, 1, 0, nullptr, {"save:1:7"}},
      {menu_save, 0, 1, "Command is not sensitive save", {}},
      {tool_save, 0, 1, nullptr, {}},
      {menu_print, 1, 0, "No callback loaded on command print", {}},
  };
  for (const Case& c : cases) {
    s_answer = c.sensitive;
    seen().clear();
    fake_log_clear();
    std::string err = uif_stderr_of([&] { _uif_dispatch_event(c.item, UIF_REASON_ACTIVATE, nullptr); });
    EXPECT_EQ(seen(), c.seen) << c.item->device->name << " " << c.item->name;
    EXPECT_EQ(log_count("NtBeep"), c.beeps) << c.item->name;
    if (c.error != nullptr) {
      EXPECT_NE(err.find(c.error), std::string::npos) << err;
    } else {
      EXPECT_EQ(err.find("*ERROR*"), std::string::npos) << err;
    }
  }
  // Put back to "yes", as the variable is shared with the other tests.
  s_answer = 1;
}

// A refresh asks the command's functions again and brings the item in line. Nothing changes on the
// item in between: after the answer changes it keeps its old look until the next refresh.
TEST_F(CommandsFileTest, RefreshingItemsFromTheirCommands) {
  load("bold Toggle\nitalic Toggle\nsave\n");
  write("user", "edit.res", "Menu\nbold &Bold\nitalic &Italic\nsave &Save\n");
  uifComponent* menu = live("edit");
  uifAttribute state{UIF_OPT_STATE_FUNCTION, reinterpret_cast<intptr_t>(&answer_fn), 0};
  uif_set_callback("commands", "italic", record_cb, nullptr, 0, &state, 1);
  uifAttribute active{UIF_OPT_ACTIVE_FUNCTION, reinterpret_cast<intptr_t>(&answer_fn), 0};
  uif_set_callback("commands", "save", record_cb, nullptr, 0, &active, 1);
  s_answer = 0;
  int refreshed = -1;
  // A toggle without a state function reports it on every refresh.
  for (int i = 0; i < 2; i++) {
    std::string err = uif_stderr_of(
        [&] { refreshed = _uif_command_item_refresh(_uif_find_descendant(menu, "bold")); });
    EXPECT_EQ(refreshed, 0);
    EXPECT_NE(err.find("No function to get the state for command bold"), std::string::npos);
  }
  EXPECT_EQ(_uif_command_item_refresh(_uif_find_descendant(menu, "italic")), 1);
  EXPECT_EQ(_uif_command_toggle_state(_uif_find_command("italic")), 0);
  s_answer = 1;
  EXPECT_EQ(_uif_command_toggle_state(_uif_find_command("italic")), 1);
  // An insensitive command greys its menu items when they are refreshed.
  s_answer = 0;
  uifComponent* save = _uif_find_descendant(menu, "save");
  // The refresh counts as done even when it turns the item off: the answer 1 means that the item
  // was brought up to date, not that it is usable.
  EXPECT_EQ(_uif_command_item_refresh(save), 1);
  EXPECT_EQ(save->sensitive, 0);
  EXPECT_EQ(_uif_command_is_sensitive(_uif_find_command("save")), 0);
  s_answer = 1;
  EXPECT_EQ(_uif_command_item_refresh(save), 1);
  EXPECT_EQ(save->sensitive, 1);
}

TEST_F(CommandsFileTest, ShortcutKeysAndTheirLookups) {
  // The defaults are read before the commands are loaded, so the list of conflicting keys is
  // already known when the commands bring their own.
  write("user", "app.def", "ConflictAccel Ctrl+P Ctrl+Q\n");
  _uif_read_defaults_file();
  load("save ShortCut Ctrl+S\nprint ShortCut Ctrl+P\n");
  // Keys are found whatever their case. The look-up for macros keeps apart from the one for
  // commands, so the key of "save" is not found there.
  EXPECT_EQ(_uif_find_by_shortcut("ctrl+s"), _uif_find_command("save"));
  EXPECT_EQ(_uif_find_command_by_shortcut("CTRL+X"), nullptr);
  EXPECT_EQ(_uif_find_macro_by_shortcut("CTRL+S"), nullptr);
  // A second load for the same command is refused; so is anything else.
  std::string err = uif_stderr_of([] {
    // The three numbers are shift, ctrl and alt. The command keeps its first key; a second is
    // refused with a message instead of replacing it.
    EXPECT_EQ(_uif_load_shortcut_key(_uif_find_command("save"), "T", 0, 1, 0, "CTRL+T"), 0);
    uifComponent other{};
    other.name = const_cast<char*>("other");
    EXPECT_EQ(_uif_load_shortcut_key(&other, "U", 0, 1, 0, "CTRL+U"), 0);
  });
  EXPECT_NE(err.find("Cannot load shortcut key - command save is already loaded"),
            std::string::npos);
  EXPECT_NE(err.find("Cannot load shortcut key - command or macro other does not exist"),
            std::string::npos);
  // Only the conflicting accelerator that some command has is listed.
  EXPECT_EQ(_uif_conflict_count(), 1);
  fake_log_clear();
  EXPECT_EQ(_uif_apply_conflict_list(1), 1);
  // The log is not cleared between the two calls. Their entries differ in the first digit, so each
  // count still belongs to one call.
  EXPECT_EQ(log_count("NtSetButtonAccelerator (none) 010"), 1);
  EXPECT_EQ(_uif_apply_conflict_list(0), 1);
  EXPECT_EQ(log_count("NtSetButtonAccelerator (none) 210"), 1);
}

// Turning accelerators off takes the key away from the command's menu item but not from the
// macro's item in the same menu. The defaults file has to be read before the commands for this to
// apply.
TEST_F(CommandsFileTest, AccelDisabledHidesCommandKeysOnly) {
  write("user", "app.def", "AccelDisabled\n");
  _uif_read_defaults_file();
  load("save ShortCut Ctrl+S\n");
  write("user", "app.mac", "Macro m\nShortCut Ctrl+M\nsave\nEnd Macro\n");
  _uif_load_macros();
  write("user", "edit.res", "Menu\nsave &Save\nm &Macro\n");
  uifComponent* menu = live("edit");
  EXPECT_EQ(_uif_get_shortcut_key(_uif_find_descendant(menu, "save")), nullptr);
  uifShortcutKey* key = _uif_get_shortcut_key(_uif_find_descendant(menu, "m"));
  ASSERT_NE(key, nullptr);
  EXPECT_STREQ(key->key, "M");
  EXPECT_EQ(key->ctrl, 1);
  // The string stays known to the trail either way.
  EXPECT_STREQ(_uif_get_shortcut_string(_uif_find_command("save")), "CTRL+S");
}

TEST_F(CommandsFileTest, ShortcutKeyFile) {
  load("save\nprint\n");
  write("user", "keys.res",
        "! keys\n"
        "Ctrl+S save\n"
        "Ctrl+P\n"
        "Ctrl+Q nosuch\n"
        "Ctrl+S print\n"
        "Alt+X print\n");
  std::string err = uif_stderr_of([] { EXPECT_EQ(_uif_read_shortcut_file("keys"), 1); });
  const char* expected[] = {
      "Parsing short cut keys definition file: ",
      "Too few fields in ShortCut key, line 3 ignored",
      "Non-existent command: NOSUCH, line 4 ignored",
      "Duplicate shortcut string CTRL+S for print (previous save)",
      "Alt without Shift for letter or number, line 6 ignored",
  };
  for (const char* line : expected) {
    EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
  }
  EXPECT_STREQ(_uif_get_shortcut_string(_uif_find_command("save")), "CTRL+S");
  // Both of its lines were refused, one as a duplicate of a key given earlier in the file and one
  // for its modifiers, so "print" ends without any shortcut.
  EXPECT_EQ(_uif_get_shortcut_string(_uif_find_command("print")), nullptr);
  err = uif_stderr_of([] { EXPECT_EQ(_uif_read_shortcut_file("nokeys"), 0); });
  EXPECT_NE(err.find("Failed to find short cut keys definition file: nokeys.res ."),
            std::string::npos);
  write("user", "empty.res", "Ctrl+Z nosuch\n");
  err = uif_stderr_of([] { EXPECT_EQ(_uif_read_shortcut_file("empty"), 0); });
  EXPECT_NE(err.find("No ShortCut keys defined from file: empty"), std::string::npos);
}

// The record's name is taken from the label "Go" and not from the component's name "go"; its path
// is the Action text. The target stays null, as nothing here binds the command to a menu item.
TEST_F(CommandsFileTest, CommandClassKeepsLabelAndAction) {
  _uif_commands_install_seams();
  write("user", "pane.res", "Popup\ngo Go Command Action \"run it\"\n");
  made("pane");
  uifComponent* pane = _uif_create_device("pane", "pane", UIF_SPACE_LIVE);
  ASSERT_NE(pane, nullptr);
  uifComponent* go = _uif_find_descendant(pane, "go");
  ASSERT_NE(go, nullptr);
  // The device has to be realized before its class data is read. Error output from this step is
  // captured and dropped, since the test does not judge it.
  uif_stderr_of([&] { _uif_realize(pane, nullptr); });
  auto* data = static_cast<uifToolCommand*>(go->class_data);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(narrow_of(data->name), "Go");
  EXPECT_EQ(narrow_of(data->path), "run it");
  EXPECT_EQ(data->target, nullptr);
}

}  // namespace
