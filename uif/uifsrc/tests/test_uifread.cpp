// Tests of the resource file reader: file-type lines, body lines, menus,
// inline layouts, file lines and nested loads, the cycle guard and the
// command attributes of files found only in the current directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/getmem.h"
#include "uif/uifsrc/tests/res_fixture.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifattr.h"

namespace {

// Each test writes .res files into the fixture's directories, loads one through load() and
// compares both the diagnostics and the dumped tree with exact text. A change of wording, spacing
// or order in either output therefore shows up here.
class ReadTest : public ResTest {
 protected:
  // Loads the template and answers what was printed on standard error.
  std::string load(const char* name, uifComponent** out = nullptr) {
    // Starts as null and is copied to *out even when the load fails, so a caller that reuses its
    // pointer for a second load never sees the earlier template.
    uifComponent* t = nullptr;
    std::string err = uif_stderr_of([&] { t = _uif_res_load(name); });
    if (out != nullptr) *out = t;
    return err;
  }
  std::string dump(uifComponent* t) {
    return uif_stdout_of([&] { _uif_dump_component(t); });
  }
};

// Covers a body without structural faults: a quoted label, a component with no name, a pair value,
// a bracketed list and one unknown attribute at the end of a line.
TEST_F(ReadTest, BodyLinesOfAPopup) {
  write("user", "pop.res",
        "! a popup\n"
        "Popup Blocking 0 Title \"A title\"\n"
        "lab Label Label\n"
        "go Go PushButton PlaceBelow lab Execute \"prog arg\"\n"
        "Separator\n"
        "name \"Your name\" InputPanel Columns 20 DefaultColor 1,2\n"
        "list Items List items ( a \"b c\" ) Bogus 3\n");
  uifComponent* t = nullptr;
  std::string err = load("pop", &t);
  ASSERT_NE(t, nullptr) << err;
  EXPECT_EQ(err, R"g(UIF MESSAGE: Parsing file pop.res .
UIF WARNING: Invalid resource type specifier:Bogus on line 7.
)g");
  // Written attributes come first in each list and the attachments added by preparation follow.
  // The unnamed separator is dumped as "[nul]", and name, which goes below it, has an empty text
  // under 3. 131 is there because no ok was written and Blocking is 0.
  EXPECT_EQ(dump(t), R"g(NAME: pop
Type: 40  [visible]
Resource List:
		[30] 0
		[15] A title
		[135] Cancel
		[131] (none)
Contents:
		lab
		go
		
		name
		list
		cancel

NAME: pop.lab
Type: 16  [visible]
Resource List:
		[1] Label
		[33] (none)
		[31] (none)
Contents:
		nil

NAME: pop.go
Type: 17  [visible]
Resource List:
		[1] Go
		[3] lab
		[4116] prog arg
		[31] (none)
Contents:
		nil

NAME: pop.[nul]
Type: 14  [visible]
Resource List:
		[31] (none)
		[32] (none)
		[3] go
Contents:
		nil

NAME: pop.name
Type: 24  [visible]
Resource List:
		[1] Your name
		[37] 20
		[288]  (1 , 2 )
		[3] 
		[31] (none)
Contents:
		nil

NAME: pop.list
Type: 26  [visible]
Resource List:
		[1] Items
		[58]  (2 elements)
		[3] name
		[31] (none)
Contents:
		nil

NAME: pop.cancel
Type: 17  [NON-visible]
Resource List:
		[1] Cancel
Contents:
		nil

)g");
}

// One faulty line must not stop the reader. The separator, help and the lowercase cascade are
// accepted lines placed among the faulty ones.
TEST_F(ReadTest, EveryFaultyBodyLine) {
  write("user", "body.res",
        "Popup\n"
        "Separator\n"
        "help Help\n"
        "Label lbl\n"
        "Cascade Windows PushButton\n"
        "cascade Windows PushButton\n"
        "x X NoSuchClass\n"
        "Junk\n"
        "t T Label Bogus 1 Rows 2\n"
        "u U Label Rows\n"
        "v V Label DefaultColor red\n"
        "w W List items \"a b\"\n"
        "y Y List items a b\n"
        "z Z List ColumnWidths ( 1,2\n"
        "n N Label Label* \"inherited\" CellNavigate\n"
        "m M Menu\n"
        "\"open\n");
  uifComponent* t = nullptr;
  std::string err = load("body", &t);
  ASSERT_NE(t, nullptr) << err;
  EXPECT_EQ(err, R"g(UIF MESSAGE: Parsing file body.res .
UIF *ERROR*: Error: Reserved Component Name Cascade, line 5
UIF WARNING: Invalid spec on line 7.
UIF WARNING: Invalid class on line 8.
UIF WARNING: Invalid resource type specifier:Bogus on line 9.
UIF WARNING: No value for resource on line 10.
UIF WARNING: Invalid resource value pair on line 11.
UIF WARNING: The quoted list of strings on line 12 is invalid. Change the line to use the bracketed list format, for example -
  ( One Two Three "Four Five" )
UIF WARNING: Invalid argument list for resource type on line 13.
UIF WARNING: Missing ) (or ") on line 14
UIF WARNING: Invalid argument list for resource type on line 14.
UIF WARNING: Cannot specify "CellNavigate" in .res file
UIF WARNING: No entity file name specified for component on line 16.
UIF WARNING: Missing quote on line 17
UIF WARNING: Completely invalid line number 17.
)g");
  EXPECT_EQ(dump(t), R"g(NAME: body
Type: 40  [visible]
Resource List:
		[129] (none)
		[133] Help
		[135] Cancel
		[131] (none)
Contents:
		
		help
		Label
		cascade
		t
		u
		v
		w
		y
		z
		n
		cancel

NAME: body.[nul]
Type: 14  [visible]
Resource List:
		[31] (none)
		[32] (none)
		[33] (none)
Contents:
		nil

NAME: body.help
Type: 17  [NON-visible]
Resource List:
		[1] Help
Contents:
		nil

NAME: body.Label
Type: 16  [visible]
Resource List:
		[3] 
		[31] (none)
Contents:
		nil

NAME: body.cascade
Type: 17  [visible]
Resource List:
		[1] Windows
		[3] Label
		[31] (none)
Contents:
		nil

NAME: body.t
Type: 16  [visible]
Resource List:
		[1] T
		[3] cascade
		[31] (none)
Contents:
		nil

NAME: body.u
Type: 16  [visible]
Resource List:
		[1] U
		[3] t
		[31] (none)
Contents:
		nil

NAME: body.v
Type: 16  [visible]
Resource List:
		[1] V
		[3] u
		[31] (none)
Contents:
		nil

NAME: body.w
Type: 26  [visible]
Resource List:
		[1] W
		[3] v
		[31] (none)
Contents:
		nil

NAME: body.y
Type: 26  [visible]
Resource List:
		[1] Y
		[3] w
		[31] (none)
Contents:
		nil

NAME: body.z
Type: 26  [visible]
Resource List:
		[1] Z
		[3] y
		[31] (none)
Contents:
		nil

NAME: body.n
Type: 16  [visible]
Resource List:
		[1*] inherited
		[283] (none)
		[3] z
		[31] (none)
Contents:
		nil

NAME: body.cancel
Type: 17  [NON-visible]
Resource List:
		[1] Cancel
Contents:
		nil

)g");
}
// Menu items may give their mnemonic as a separate word or with & in the label, and each letter
// can be used once in a menu.
TEST_F(ReadTest, MenusAndMenuBars) {
  write("user", "filemenu.res",
        "Menu\n"
        "quit Quit Q PushButton HelpText \"two words\"\n"
        "open &Open PushButton\n"
        "other &Other PushButton\n"
        "sep Separator\n"
        "bad Bad % PushButton\n"
        "plain Plain\n");
  write("user", "bar.res",
        "MenuBar\n"
        "Help &Help CascadeButton\n"
        "file &File CascadeButton filemenu\n");
  uifComponent* t = nullptr;
  std::string err = load("filemenu", &t);
  ASSERT_NE(t, nullptr) << err;
  EXPECT_EQ(err, R"g(UIF MESSAGE: Parsing file filemenu.res .
UIF *ERROR*: Mnemonic: O, for component: other, not unique in menu
UIF *ERROR*: Error in definition of mnemonic on line: 4
UIF *ERROR*: Error: Invalid mnemonic defined in file filemenu.res line 6 (must be a letter or number)
UIF *ERROR*: No mnemonic for component: bad (must have mnemonic in menu)
UIF *ERROR*: Error in definition of mnemonic on line: 6
)g");
  // The separate Q is worked into the label as "&Quit" and also kept under 9. The refused &Other
  // loses its mark and becomes "Other". The two-word lines sep and plain become push buttons, so
  // "Separator" is a label here and not a class. Menus get no attachments and no cancel.
  EXPECT_EQ(dump(t), R"g(NAME: filemenu
Type: 34  [visible]
Resource List:
		nil
Contents:
		quit
		open
		other
		sep
		bad
		plain

NAME: filemenu.quit
Type: 17  [visible]
Resource List:
		[9] Q
		[1] &Quit
		[69] two words
Contents:
		nil

NAME: filemenu.open
Type: 17  [visible]
Resource List:
		[1] &Open
Contents:
		nil

NAME: filemenu.other
Type: 17  [visible]
Resource List:
		[1] Other
Contents:
		nil

NAME: filemenu.sep
Type: 17  [visible]
Resource List:
		[1] Separator
Contents:
		nil

NAME: filemenu.bad
Type: 17  [visible]
Resource List:
		[1] Bad
Contents:
		nil

NAME: filemenu.plain
Type: 17  [visible]
Resource List:
		[1] Plain
Contents:
		nil

)g");
  err = load("bar", &t);
  ASSERT_NE(t, nullptr) << err;
  // Just bar.res is announced: the file cascade keeps filemenu as a name under 256, and its
  // contents stay nil.
  EXPECT_EQ(err, R"g(UIF MESSAGE: Parsing file bar.res .
)g");
  // Help was written first and comes out last, behind the Window cascade that was made for the
  // bar.
  EXPECT_EQ(dump(t), R"g(NAME: bar
Type: 35  [visible]
Resource List:
		nil
Contents:
		Window
		file
		Help

NAME: bar.Window
Type: 21  [visible]
Resource List:
		[1] &Window
Contents:
		nil

NAME: bar.file
Type: 21  [visible]
Resource List:
		[1] &File
		[256] filemenu
Contents:
		nil

NAME: bar.Help
Type: 21  [visible]
Resource List:
		[1] &Help
Contents:
		nil

)g");
}

// LayoutDefinition stores a block that appears where a Layout line names it, whereas LayoutBegin
// puts its block in place at once and does not make the name available to later lines.
TEST_F(ReadTest, InlineLayouts) {
  write("user", "lay.res",
        "Popup\n"
        "inner x LayoutDefinition Rows 2\n"
        "a A Label\n"
        "b B Label\n"
        "EndDefinition\n"
        "one One Layout inner\n"
        "two Two Layout inner\n"
        "placed x LayoutBegin\n"
        "c C Label\n"
        "EndDefinition\n"
        "again Again Layout placed\n"
        "open x LayoutDefinition\n"
        "d D Label\n");
  uifComponent* t = nullptr;
  std::string err = load("lay", &t);
  ASSERT_NE(t, nullptr) << err;
  EXPECT_EQ(err, R"g(UIF MESSAGE: Parsing file lay.res .
UIF WARNING: Failed to find resource file placed.res .
UIF WARNING: Database reports error on line 11 : Named resource not found..
UIF WARNING: There was no EndDefinition to end the inline layout definition which began on line 12.
 Assuming that the end of file closed the block.
)g");
  // one and two each hold their own inner with a and b, so a definition can be used repeatedly.
  // Rows 2 stays on inner, while label and attachments go to the component around it. The placed
  // block also gets a wrapper of its own name, and the unused open does not appear.
  EXPECT_EQ(dump(t), R"g(NAME: lay
Type: 40  [visible]
Resource List:
		[135] Cancel
		[131] (none)
Contents:
		one
		two
		placed
		cancel

NAME: lay.one
Type: 37  [visible]
Resource List:
		[1] One
		[33] (none)
		[31] (none)
Contents:
		inner

NAME: lay.one.inner
Type: 37  [visible]
Resource List:
		[36] 2
Contents:
		a
		b

NAME: lay.one.inner.a
Type: 16  [visible]
Resource List:
		[1] A
		[33] (none)
		[31] (none)
Contents:
		nil

NAME: lay.one.inner.b
Type: 16  [visible]
Resource List:
		[1] B
		[3] a
		[31] (none)
Contents:
		nil

NAME: lay.two
Type: 37  [visible]
Resource List:
		[1] Two
		[3] one
		[31] (none)
Contents:
		inner

NAME: lay.two.inner
Type: 37  [visible]
Resource List:
		[36] 2
Contents:
		a
		b

NAME: lay.two.inner.a
Type: 16  [visible]
Resource List:
		[1] A
		[33] (none)
		[31] (none)
Contents:
		nil

NAME: lay.two.inner.b
Type: 16  [visible]
Resource List:
		[1] B
		[3] a
		[31] (none)
Contents:
		nil

NAME: lay.placed
Type: 37  [visible]
Resource List:
		[3] two
		[31] (none)
Contents:
		placed

NAME: lay.placed.placed
Type: 37  [visible]
Resource List:
		nil
Contents:
		c

NAME: lay.placed.placed.c
Type: 16  [visible]
Resource List:
		[1] C
		[33] (none)
		[31] (none)
Contents:
		nil

NAME: lay.cancel
Type: 17  [NON-visible]
Resource List:
		[1] Cancel
Contents:
		nil

)g");
}
// Joins two things that reach beyond a single body line: File lines, which make no component, and
// a layout read from another directory while the outer file is still being read.
TEST_F(ReadTest, FileLinesAndNestedLoads) {
  write("user", "outer.res",
        "Popup\n"
        "SYSTEM x File mysys\n"
        "OTHER x File\n"
        "inc Inc Layout inner\n"
        "bad Bad Label Rows\n");
  write("sys", "inner.res",
        "Layout\n"
        "\n"
        "\n"
        "q Q Label Rows\n");
  uifComponent* t = nullptr;
  std::string err = load("outer", &t);
  ASSERT_NE(t, nullptr) << err;
  EXPECT_EQ(err, R"g(UIF MESSAGE: Parsing file outer.res .
UIF WARNING: File type OTHER on line 3 is not known.
UIF WARNING: Invalid spec on line 3.
UIF MESSAGE: Parsing file inner.res .
UIF WARNING: No value for resource on line 4.
UIF WARNING: No value for resource on line 5.
)g");
  EXPECT_EQ(dump(t), R"g(NAME: outer
Type: 40  [visible]
Resource List:
		[135] Cancel
		[131] (none)
Contents:
		inc
		bad
		cancel

NAME: outer.inc
Type: 37  [visible]
Resource List:
		[1] Inc
		[33] (none)
		[31] (none)
Contents:
		inner

NAME: outer.inc.inner
Type: 37  [visible]
Resource List:
		nil
Contents:
		q

NAME: outer.inc.inner.q
Type: 16  [visible]
Resource List:
		[1] Q
		[33] (none)
		[31] (none)
Contents:
		nil

NAME: outer.bad
Type: 16  [visible]
Resource List:
		[1] Bad
		[3] inc
		[31] (none)
Contents:
		nil

NAME: outer.cancel
Type: 17  [NON-visible]
Resource List:
		[1] Cancel
Contents:
		nil

)g");
  // The SYSTEM line sets a name that is kept outside the template, so it is read back through its
  // own call and not from the dump.
  EXPECT_EQ(narrow_of(_uif_system_file_name()), "mysys");
}

// An unknown word alone on the type line still gives a template, of class 0, with a warning. Once
// attributes follow, a bad type or a bad attribute refuses the whole file. A first line with an
// open quote is skipped, and the next line is taken as the type line.
TEST_F(ReadTest, FileTypeLines) {
  const struct {
    const char* text;
    bool made;
    int32_t class_id;
    // Searched for as a part of the output. An empty text matches any output, so those rows check
    // the template alone.
    const char* err;
  } cases[] = {
      {"Popup\n", true, UIF_POPUP, ""},
      {"! comment\n\nPopup Blocking 0\n", true, UIF_POPUP, ""},
      {"Menu NoWindow\n", true, UIF_MENU, ""},
      {"Nonsense\n", true, 0, "UIF WARNING: Invalid type specifier on line 1.\n"},
      {"PushButton Editable\n", false, 0,
       "UIF WARNING: Parsing ft.res, line 1:  \"PushButton Editable\"\nis not a valid file type "
       "specifier name. It must be of the form:\n <comp class> [<resource specifier>...]\n"},
      {"Nonsense Blocking 0\n", false, 0, "is not a valid file type specifier"},
      {"Popup Title Label\n", false, 0, "is not a valid file type specifier"},
      {"Popup NoSuchAttribute 3\n", false, 0, "is not a valid file type specifier"},
      {"\"open\nPopup\n", true, UIF_POPUP,
       "UIF WARNING: Missing quote on line 1\nUIF WARNING: Completely invalid line number 1.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // All cases share the name ft, so each one overwrites the file of the case before.
    write("user", "ft.res", c.text);
    uifComponent* t = nullptr;
    std::string err = load("ft", &t);
    EXPECT_EQ(t != nullptr, c.made);
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
    // A refused file returned no template, so there is nothing to look into.
    if (t == nullptr) continue;
    EXPECT_EQ(t->class_id, c.class_id);
    EXPECT_EQ(_uif_db_find(UIF_SPACE_TEMPLATES, "ft"), t);
    if (std::string(c.text).find("Blocking") != std::string::npos) {
      // Starts at -1, which differs from the expected 0, so the check passes only if the lookup
      // wrote a value.
      intptr_t blocking = -1;
      EXPECT_EQ(_uif_attr_list_first(&t->attributes, UIF_ATTR_BLOCKING, &blocking), 1);
      EXPECT_EQ(blocking, 0);
    }
    // A loaded template is answered from memory under its name; without this the next case would
    // get the old ft instead of its own text.
    _uif_templates_free_all();
  }
}

// The files x.res and sub/y.res do exist, so the failures come from the separators or the drive in
// the names and not from missing files.
TEST_F(ReadTest, NamesOutsideTheSearchDirectoriesAreNotSearched) {
  write("user", "x.res", "Popup\n");
  std::filesystem::create_directories(root_.drive_c() + "/user/sub");
  write("user", "sub/y.res", "Popup\n");
  // 32 characters are already too many, although a file of that name is there to be found.
  std::string long_name(32, 'n');
  write("user", long_name + ".res", "Popup\n");
  for (const char* raw : {"../user/x", "sub/y", "sub\\y", "C:x", ".."}) {
    uifComponent* t = nullptr;
    std::string err = load(raw, &t);
    EXPECT_EQ(t, nullptr) << raw;
    // The message repeats the name as it was given, with ".res" added.
    EXPECT_EQ(err, std::string("UIF WARNING: Failed to find resource file ") + raw + ".res .\n");
  }
  uifComponent* t = nullptr;
  load(long_name.c_str(), &t);
  EXPECT_EQ(t, nullptr);
}

// Covers a file that names itself and a loop through two files. In both, just the component that
// would close the circle is dropped, and the rest of the file is read.
TEST_F(ReadTest, AFileThatReachesItselfIsRefusedOnce) {
  write("user", "self.res", "Popup\nme Me Layout self\nok Ok PushButton\n");
  write("user", "ping.res", "Layout\nto To Layout pong\n");
  write("user", "pong.res", "Layout\nback Back Layout ping\n");
  uifComponent* t = nullptr;
  std::string err = load("self", &t);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(err,
            "UIF MESSAGE: Parsing file self.res .\n"
            "UIF WARNING: Database reports error on line 2 : Circular reference..\n");
  // me is gone because its layout was refused, yet ok on the following line is there.
  EXPECT_EQ(_uif_find_descendant(t, "me"), nullptr);
  EXPECT_NE(_uif_find_descendant(t, "ok"), nullptr);

  err = load("ping", &t);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(err,
            "UIF MESSAGE: Parsing file ping.res .\n"
            "UIF MESSAGE: Parsing file pong.res .\n"
            "UIF WARNING: Database reports error on line 2 : Circular reference..\n");
  // ping starts pong, and pong's request for ping is the one refused. pong is therefore stored as
  // a template with no children, while ping keeps its component "to".
  uifComponent* pong = _uif_db_find(UIF_SPACE_TEMPLATES, "pong");
  ASSERT_NE(pong, nullptr);
  EXPECT_EQ(_uif_get_children(pong, nullptr), 0);
  EXPECT_NE(_uif_find_descendant(t, "to"), nullptr);
}

// A file found only in the current directory may not say what to run: Execute (4116) and
// ExecuteArgs (4144) are dropped with one warning each, and the component and its Rows remain.
TEST_F(ReadTest, CommandAttributesOnlyFromTrustedDirectories) {
  const std::string text =
      "Popup\n"
      "go Go PushButton Execute prog ExecuteArgs ( a b ) Rows 3\n";
  write("cur", "run.res", text);
  uifComponent* t = nullptr;
  std::string err = load("run", &t);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(err,
            "UIF MESSAGE: Parsing file run.res .\n"
            "UIF WARNING: Parsing run.res, line 2: Execute is ignored in a file found only in the "
            "current directory.\n"
            "UIF WARNING: Parsing run.res, line 2: ExecuteArgs is ignored in a file found only in "
            "the current directory.\n");
  uifComponent* go = _uif_find_descendant(t, "go");
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(_uif_attr_list_find(&go->attributes, 4116), nullptr);
  EXPECT_EQ(_uif_attr_list_find(&go->attributes, 4144), nullptr);
  EXPECT_NE(_uif_attr_list_find(&go->attributes, 36), nullptr);  // the rest is read
  // Run would otherwise be answered from memory, and the next load would not look for the file
  // again.
  _uif_templates_free_all();

  // The same file from the user's directory, or from a current directory
  // that is also the user's, keeps its commands.
  std::filesystem::remove(root_.drive_c() + "/cur/run.res");
  write("user", "run.res", text);
  // In the first round the file is in the user's directory alone. In the second the current
  // directory is that same directory, so being found there must not cost it the commands.
  for (bool same : {false, true}) {
    if (same) zel_search_component_set_dir(u"CURRENT_DIR", u"C:\\user\\");
    err = load("run", &t);
    ASSERT_NE(t, nullptr);
    // The exact comparison shows both that no warning is printed and that the file is really read
    // again in each round.
    EXPECT_EQ(err, "UIF MESSAGE: Parsing file run.res .\n");
    go = _uif_find_descendant(t, "go");
    ASSERT_NE(go, nullptr);
    intptr_t value = 0;
    ASSERT_EQ(_uif_attr_list_first(&go->attributes, 4116, &value), 1);
    EXPECT_EQ(narrow_of(reinterpret_cast<ZelWchar*>(value)), "prog");
    EXPECT_NE(_uif_attr_list_find(&go->attributes, 4144), nullptr);
    _uif_templates_free_all();
  }
}

// Two components use sub, yet its parsing message comes once: the second use is served by the
// template that the first one loaded.
TEST_F(ReadTest, ATemplateOnceLoadedIsNotReadAgain) {
  write("user", "sub.res", "Layout\nq Q Label\n");
  write("user", "two.res", "Popup\na A Layout sub\nb B Layout sub\n");
  uifComponent* t = nullptr;
  std::string err = load("two", &t);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(err, "UIF MESSAGE: Parsing file two.res .\nUIF MESSAGE: Parsing file sub.res .\n");
}

TEST_F(ReadTest, LevelThreeStopsAtTheFirstError) {
  // The reserved name is the first error; the warning of the next line never comes.
  write("user", "stop.res", "Menu\nCascade C PushButton\nnext N Label Rows\n");
  // The body runs in a child process, so the changed level does not reach the other tests. If the
  // reader fails to stop, exit(0) is reached and the expected code 2 does not match. The tail
  // [^N]*$ allows no capital N after the error, so any text with "WARNING" would break the match.
  EXPECT_EXIT(
      {
        uif_set_level("3");
        _uif_res_load("stop");
        std::exit(0);
      },
      testing::ExitedWithCode(2), "Reserved Component Name Cascade, line 2\n[^N]*$");
}

}  // namespace

namespace {

TEST_F(ReadTest, AttributePositionsWhenRecording) {
  write("user", "pos.res", "Popup\na A Label Rows 2 Columns 3\nb B Label\n");
  // Just the address of this variable is handed over. It is replaced by nullptr after the load, so
  // no pointer to the local stays behind when the test ends.
  int owner = 0;
  // Recording has to be on before the load, since the positions are taken while the file is read.
  _uif_record_positions_on(1);
  _uif_record_positions_owner(&owner);
  uifComponent* t = nullptr;
  load("pos", &t);
  // Switching off ends the recording but keeps what was recorded, which the checks below still
  // read.
  _uif_record_positions_on(0);
  _uif_record_positions_owner(nullptr);
  ASSERT_NE(t, nullptr);
  uifAttributePosition* a = _uif_attribute_positions(_uif_find_descendant(t, "a"));
  ASSERT_NE(a, nullptr);
  // Rows and Columns give the two entries, 36 and 37, in the order of the line. The label, written
  // without an attribute name, has none, which is also why b gets null below.
  ASSERT_EQ(XAR_COUNT(&a), 2);
  EXPECT_EQ(a[0].id, 36);
  EXPECT_EQ(a[1].id, 37);
  EXPECT_LT(a[0].position, a[1].position);
  EXPECT_EQ(_uif_attribute_positions(_uif_find_descendant(t, "b")), nullptr);
  _uif_free_attribute_positions();
  // Switched off, nothing is recorded.
  _uif_templates_free_all();
  // The templates were freed just before, so this is a real second reading with recording off and
  // not the stored template.
  load("pos", &t);
  EXPECT_EQ(_uif_attribute_positions(_uif_find_descendant(t, "a")), nullptr);
}

}  // namespace

namespace {

TEST_F(ReadTest, ATemplateDestroyedThroughTheDatabaseIsForgotten) {
  write("user", "gone.res", "Popup\nl L Label\n");
  uifComponent* t = nullptr;
  load("gone", &t);
  ASSERT_NE(t, nullptr);
  // Destroying through the database must also take the template off the list that
  // _uif_templates_free_all walks, or the call below would free it a second time.
  EXPECT_EQ(_uif_destroy_device(t, UIF_SPACE_TEMPLATES), 1);
  _uif_templates_free_all();  // under the sanitizers: not freed twice
  EXPECT_EQ(_uif_db_find(UIF_SPACE_TEMPLATES, "gone"), nullptr);
}

}  // namespace
