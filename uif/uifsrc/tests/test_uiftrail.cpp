// Trail recording through the fake back end: events in, trail lines out.
#include "uif/uifsrc/tests/trail_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/xarray.h"
#include "files/fatal.h"
#include "platform/files.h"
#include "uif/uifsrc/uifcomp.h"

namespace {

// Sends component events to the trail recorder and compares the lines added to the trail file with
// exact text. The usual path is record to start the recorder, open_form to make two windows, event
// to pass a component and a reason to _uif_trail_record_event, and added to return just the new
// lines. Lines starting with ! are comments, those with # are actions, and indented lines carry an
// action's data. Modifications and focus changes are held back until a later action or a flush, so
// tests that look for them cause one or the other.
const char kForm[] =
    "Popup Title \"Form\"\n"
    "name \"Name\" InputPanel\n"
    "notes Notes TextArea PlaceBelow name\n"
    "pick Pick List items ( a b c ) PlaceBelow notes\n"
    "choice Choice OptionButton PlaceBelow pick\n"
    "flag Flag CheckButton PlaceBelow choice\n"
    "one One RadioButton PlaceBelow flag\n"
    "tog Tog ToggleButton PlaceBelow one\n"
    "bar Bar Scrollbar PlaceBelow tog\n"
    "draw Draw Graphics PlaceBelow bar\n"
    "go Go PushButton PlaceBelow draw\n"
    "nolabel \"\" PushButton PlaceBelow go\n"
    "ok OK PushButton PlaceBelow go\n"
    "cancel Cancel PushButton PlaceBelow go\n";

// Both resources are written before each test, but the windows are made only by open_form. This
// lets a test start the recorder first, so that the window comments are written, and lets the
// tests that record repeatedly keep windows that are already open.
class RecordTest : public TrailTest {
 protected:
  void SetUp() override {
    TrailTest::SetUp();
    write("sys", "form.res", kForm);
    write("sys", "other.res", "Popup Title \"Other\"\nb2 B2 PushButton\nok OK PushButton\n");
  }
  void open_form() {
    ASSERT_EQ(popup("form", "form", false), 0);
    ASSERT_EQ(popup("other", "other", false), 0);
    _uif_process_create_list();
  }
  // The lines an action adds to the trail.
  template <typename F>
  std::vector<std::string> added(F&& action) {
    size_t before = body().size();
    action();
    std::vector<std::string> lines = body();
    return std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end());
  }
  // A fatal assertion returns only from this helper: a component that is not found never reaches
  // the recorder, but the calling test goes on.
  void event(const char* device, const char* name, int32_t reason, void* data = nullptr) {
    uifComponent* c = comp(device, name);
    ASSERT_NE(c, nullptr) << name;
    _uif_trail_record_event(c, reason, data, 1);
  }
};

TEST_F(RecordTest, HeaderLocaleAndLanguageLines) {
  // The last line checked quotes this variable, so it is fixed here and removed at the end.
  SetEnvironmentVariableA("LANG", "C");
  record();
  _uif_trail_write_locale();
  _uif_trail_write_lang();
  // Started at 0, the list includes the header, which holds the format version 4, the second
  // number 2 and the application name.
  std::vector<std::string> lines = body(0);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "! Trail file version No. 4 2 app");
  EXPECT_EQ(lines[1], "! App Title");
  const char* categories[] = {"LC_COLLATE", "LC_CTYPE", "LC_MONETARY", "LC_NUMERIC", "LC_TIME"};
  // Only the category names are compared, because the locale values depend on the machine.
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(lines[2 + i].rfind(std::string("! ") + categories[i] + " = ", 0), 0u) << lines[2 + i];
  }
  EXPECT_EQ(lines[7], "! LANG = C (usascii)");
  SetEnvironmentVariableA("LANG", nullptr);
}

// Every row of the recording table: class and reason to the lines written.
TEST_F(RecordTest, EveryRowOfTheTable) {
  record();
  open_form();
  uifComponent* notes = comp("form", "notes");
  // The modify row shows that the empty middle line is kept as "" and that quotes and backslashes
  // each get a backslash in front.
  uifAttribute text{UIF_ATTR_VALUE, reinterpret_cast<intptr_t>(u"first\n\nsay \"hi\" \\o/"), 0};
  _uif_component_modify(notes, &text, 1);
  uif_set_value("form", "name", reinterpret_cast<intptr_t>(u"typed"));
  // The first member is the position written and the second selects the word: 1 gives "increment",
  // 8 gives "drag-end" and 7, used in later tests, gives "drag".
  uifScrollbarData scroll{5, 1, 0, 99, 1, 10};
  uifScrollbarData drag_end{9, 8, 0, 99, 1, 10};
  ZelWchar* names[] = {const_cast<ZelWchar*>(u"a"), const_cast<ZelWchar*>(u"c")};
  int32_t positions[] = {0, 2};
  uifListSelection selection{2, names, positions};
  uifOptionSelection choice{1, const_cast<ZelWchar*>(u"b")};
  // With no option chosen, the action line is written without a value line.
  uifOptionSelection no_choice{-1, nullptr};
  // For the check button, data pointing to 1 is recorded as on and null data as off.
  int32_t on = 1;
  uifGraphicsEvent click{};
  click.kind = UIF_GEV_PRESS;
  click.button = 1;
  // Positions are written as fractions of the drawing's size: 100 of 400 gives 0.250000 and 50 of
  // 100 gives 0.500000.
  click.x = 100;
  click.y = 50;
  click.width = 400;
  click.height = 100;
  click.modifiers = 8 | 16;
  uifGraphicsEvent key = click;
  key.kind = UIF_GEV_KEY_RELEASE;
  // Written as the decimal code followed by the character, "113 (q)".
  key.key_code = 'q';
  key.modifiers = 0;
  uifGraphicsEvent answer{};
  answer.kind = UIF_GEV_TEXT;
  // Unlike the text area's value, this answer loses its empty line: only "one" and "two" are
  // written, and without quotes.
  answer.answer_text = const_cast<ZelWchar*>(u"one\n\ntwo");
  struct Case {
    const char* component;
    int32_t reason;
    void* data;
    std::vector<std::string> lines;
  };
  // A component with an empty label, such as "nolabel", gets the action line but no Button Pick
  // comment. Selecting in the list (reason 3) and activating it (reason 1) write the same value
  // lines under different actions.
  const Case cases[] = {
      {"go", 1, nullptr, {"! Button Pick \"Go\"", "# pick \"form\" \"go\" "}},
      {"nolabel", 1, nullptr, {"# pick \"form\" \"nolabel\" "}},
      {"one", 1, nullptr, {"! Button Pick \"One\"", "# pick \"form\" \"one\" "}},
      {"tog", 1, nullptr, {"! Button Pick \"Tog\"", "# pick \"form\" \"tog\" "}},
      {"flag", 1, &on, {"# on \"form\" \"flag\" "}},
      {"flag", 1, nullptr, {"# off \"form\" \"flag\" "}},
      {"bar", 1, &scroll, {"# scroll \"form\" \"bar\" ", "  5  \"increment\" "}},
      {"bar", 1, &drag_end, {"# scroll \"form\" \"bar\" ", "  9  \"drag-end\" "}},
      {"pick", 3, &selection, {"# select \"form\" \"pick\" ", "  \"a\" \"a\" ", "  \"c\" \"c\" "}},
      {"pick", 1, &selection,
       {"! Button Pick \"Pick\"", "# pick \"form\" \"pick\" ", "  \"a\" \"a\" ", "  \"c\" \"c\" "}},
      {"notes", 4, nullptr,
       {"# modify \"form\" \"notes\" ", "  \"first\" ", "  \"\" ", "  \"say \\\"hi\\\" \\\\o/\" "}},
      {"name", 4, nullptr, {"# modify \"form\" \"name\" ", "  \"typed\" "}},
      {"name", 6, nullptr, {"# CR \"form\" \"name\" "}},
      {"choice", 1, nullptr, {"! Button Pick \"Choice\"", "# pick \"form\" \"choice\" "}},
      {"choice", 5, &choice, {"# option \"form\" \"choice\" ", "  \"b\" \"b\" "}},
      {"choice", 5, &no_choice, {"# option \"form\" \"choice\" "}},
      {"draw", 260, &click,
       {"# input \"form\" \"draw\" ", "  LeftButton Press +Shift+Ctrl 0.250000 0.500000 "}},
      {"draw", 260, &key, {"# input \"form\" \"draw\" ", "  Key Release  0.250000 0.500000 113 (q) "}},
      {"draw", 261, &answer, {"# ext \"form\" \"draw\" ", "  one ", "  two "}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.component) + " " + std::to_string(k.reason));
    // The flush belongs inside the measured action. A modify is held back, and without the flush
    // its lines would appear in the result of the next row.
    EXPECT_EQ(added([&] {
                event("form", k.component, k.reason, k.data);
                _uif_trail_flush_pending();
              }),
              k.lines);
  }
}

// Events that write nothing: drags without the switch, pointer motion
// without the motion flag, buttons other than 1, 2 and 4, expose events,
// press and release, a navigate the program made, an empty text area.
TEST_F(RecordTest, EventsLeftOut) {
  record();
  open_form();
  uifScrollbarData drag{3, 7, 0, 99, 1, 10};
  uifGraphicsEvent motion{};
  motion.kind = UIF_GEV_POINTER;
  // Positions are divided by the width and height, so these are kept non-zero even though nothing
  // should be written.
  motion.width = motion.height = 1;
  uifGraphicsEvent button8 = motion;
  button8.kind = UIF_GEV_PRESS;
  button8.button = 8;
  uifGraphicsEvent expose = motion;
  expose.kind = UIF_GEV_EXPOSE;
  uifGraphicsEvent empty{};
  empty.kind = UIF_GEV_TEXT;
  uifNavigateData program{0, 0, 2};
  struct Case {
    const char* component;
    int32_t reason;
    void* data;
  };
  const Case cases[] = {{"bar", 1, &drag},        {"draw", 260, &motion}, {"draw", 260, &button8},
                        {"draw", 260, &expose},   {"draw", 261, &empty},  {"go", 256, nullptr},
                        {"go", 257, nullptr},     {"notes", 4, nullptr},  {"pick", 9, &program}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.component) + " " + std::to_string(k.reason));
    // The flush makes sure that an event which was merely held back is not mistaken for one that
    // is left out.
    EXPECT_TRUE(added([&] {
                  event("form", k.component, k.reason, k.data);
                  _uif_trail_flush_pending();
                }).empty());
  }
}

TEST_F(RecordTest, ScrollDragsWithTheSwitchAndMotionWithTheFlag) {
  // The second argument is the scroll-drag switch. The same drag data writes nothing in the test
  // above, where the switch is left at its default.
  record(4, 1);
  open_form();
  uifScrollbarData drag{3, 7, 0, 99, 1, 10};
  EXPECT_EQ(added([&] { event("form", "bar", 1, &drag); }),
            (std::vector<std::string>{"# scroll \"form\" \"bar\" ", "  3  \"drag\" "}));
  // Motion is enabled for each component by this attribute, not for the recorder as a whole.
  uifAttribute flag{UIF_ATTR_MOTION_TRAIL, 1, 0};
  _uif_component_modify(comp("form", "draw"), &flag, 1);
  uifGraphicsEvent move{};
  move.kind = UIF_GEV_MOVE;
  // 1 of 2 and 3 of 4 give the 0.500000 and 0.750000 expected below.
  move.x = 1;
  move.y = 3;
  move.width = 2;
  move.height = 4;
  EXPECT_EQ(added([&] { event("form", "draw", 260, &move); }),
            (std::vector<std::string>{"# input \"form\" \"draw\" ",
                                      "  ButtonMove   0.500000 0.750000 "}));
}

TEST_F(RecordTest, PairsWithoutRowWarn) {
  record();
  open_form();
  uifComponent* table = _uif_component_new("tab", UIF_INPUT_TABLE);
  // The component is made by hand and belongs to no window, so its device is set here; the warning
  // names that device, "form", before the component.
  table->device = comp("form", "form");
  uifComponent* tree = _uif_component_new("tree", UIF_TREE);
  tree->device = table->device;
  // c is a copy of the pointer, which _uif_destroy_tree takes by address.
  for (uifComponent* c : {table, tree}) {
    std::string err = uif_stderr_of([&] {
      EXPECT_TRUE(added([&] { _uif_trail_record_event(c, UIF_REASON_SELECT, nullptr, 1); })
                      .empty());
    });
    EXPECT_NE(err.find(std::string("uif trail file: Error logging event form ") + c->name + " 3"),
              std::string::npos);
    // The question can be asked without an event. The answer depends on class and reason together:
    // a push button is recordable when activated but not when pressed, and a label is not
    // recordable even when activated.
    EXPECT_EQ(_uif_trail_is_recordable(c->class_id, UIF_REASON_SELECT), 0);
    _uif_destroy_tree(&c);
  }
  EXPECT_EQ(_uif_trail_is_recordable(UIF_PUSH_BUTTON, UIF_REASON_ACTIVATE), 1);
  EXPECT_EQ(_uif_trail_is_recordable(UIF_PUSH_BUTTON, UIF_REASON_PRESS), 0);
  EXPECT_EQ(_uif_trail_is_recordable(UIF_LABEL, UIF_REASON_ACTIVATE), 0);
}

// A registered class record gives its rows and formatter.
int32_t cell_formatter(uifComponent*, int32_t, void* data, ZelWchar*** lines) {
  auto* cell = static_cast<uifCellPos*>(data);
  // Adding to the character 0 yields one digit, so the cells used must have a row and column from
  // 0 to 9.
  std::u16string text = u"r" + std::u16string(1, static_cast<ZelWchar>(u'0' + cell->row)) + u" c" +
                        std::u16string(1, static_cast<ZelWchar>(u'0' + cell->column));
  // The array receives only the pointer, and text ends with this function, so the line has to be a
  // copy.
  ZelWchar* copy = _uif_dup_wstring(text.c_str());
  XAR_APPEND(lines, 1, &copy);
  return UIF_TRAIL_WRITE;
}

TEST_F(RecordTest, RegisteredTableRowsAndPendingCells) {
  // Static, because the record holds just a pointer to the rows and the registration is not undone
  // when the test ends.
  static const uifTrailRow rows[] = {{UIF_REASON_MODIFY, &cell_formatter, nullptr, nullptr, 63}};
  uifExtClassRecord record_{};
  record_.class_id = UIF_INPUT_TABLE;
  record_.trail_rows = rows;
  record_.trail_row_count = 1;
  _uif_register_ext_class(&record_);
  record();
  open_form();
  uifComponent* table = _uif_component_new("tab", UIF_INPUT_TABLE);
  table->device = comp("form", "form");
  // The column comes first: {1, 2} is written as "r2 c1" and {3, 4} as "r4 c3".
  uifCellPos a{1, 2};
  uifCellPos b{3, 4};
  // The same cell twice is one pending modification; another cell is another.
  std::vector<std::string> lines = added([&] {
    _uif_trail_record_event(table, UIF_REASON_MODIFY, &a, 1);
    _uif_trail_record_event(table, UIF_REASON_MODIFY, &a, 1);
    _uif_trail_record_event(table, UIF_REASON_MODIFY, &b, 1);
    _uif_trail_flush_pending();
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"# modify \"form\" \"tab\" ", "  r2 c1 ",
                                             "# modify \"form\" \"tab\" ", "  r4 c3 "}));
  _uif_destroy_tree(&table);
}

// The pending rules: a value typed then a button pressed gives one modify
// with the final value just before the pick; a focus is written only when
// the next action happens in another window.
TEST_F(RecordTest, PendingFocusAndModifications) {
  record();
  open_form();
  // The focus on "form" is followed by actions in the same window and leaves no line. The first
  // focus on "other" is followed by a pick in "form", so it is written just before that pick. The
  // second is followed by a pick of "b2" in "other" itself and again leaves no line.
  std::vector<std::string> lines = added([&] {
    event("form", "form", 1);
    uif_set_value("form", "name", reinterpret_cast<intptr_t>(u"fir"));
    event("form", "name", 4);
    // Replaces "fir" before anything is written, so the two modify events end as one line with
    // "first".
    uif_set_value("form", "name", reinterpret_cast<intptr_t>(u"first"));
    event("form", "name", 4);
    event("form", "go", 1);
    event("other", "other", 1);
    event("form", "go", 1);
    event("other", "other", 1);
    event("other", "b2", 1);
  });
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "# modify \"form\" \"name\" ", "  \"first\" ", "! Button Pick \"Go\"",
                       "# pick \"form\" \"go\" ", "# focus \"other\" \"other\" ",
                       "! Button Pick \"Go\"", "# pick \"form\" \"go\" ",
                       "! Button Pick \"B2\"", "# pick \"other\" \"b2\" "}));
}

// Modifications still pending at the end of the run are written with the
// pending focus; those of a component destroyed meanwhile are dropped.
TEST_F(RecordTest, FlushAtTheEndWritesPendingModifications) {
  record();
  open_form();
  std::vector<std::string> lines = added([&] {
    event("other", "other", 1);
    uif_set_value("form", "name", reinterpret_cast<intptr_t>(u"last"));
    event("form", "name", 4);
    event("other", "b2", 4);
    // The removal comment is written at once, ahead of the older modification of "name", which
    // waits for the flush. Neither the focus on "other" nor the modification of "b2" leaves a
    // line.
    _uif_destroy_device(comp("other", "other"), UIF_SPACE_LIVE);
    _uif_trail_flush_pending();
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"! Window \"other\" removed",
                                             "# modify \"form\" \"name\" ", "  \"last\" "}));
}

// Names double a quote, so say"hi becomes say""hi, whereas text values put a backslash in front of
// it.
TEST_F(RecordTest, QuotesInNamesAreDoubled) {
  write("sys", "q.res", "Popup Title \"Q\"\nb B PushButton\nok OK PushButton\n");
  record();
  ASSERT_EQ(popup("say\"hi", "q", false), 0);
  _uif_process_create_list();
  EXPECT_EQ(added([&] { event("say\"hi", "b", 1); }),
            (std::vector<std::string>{"! Button Pick \"B\"", "# pick \"say\"\"hi\" \"b\" "}));
}

// Window and message comments, and the application's own comment text.
TEST_F(RecordTest, WindowMessageAndApplicationComments) {
  record();
  std::vector<std::string> lines = added([&] {
    open_form();
    // The line break in the message is written as a space, which keeps the comment on one line.
    _uif_trail_record_message("form", "name", u"two\nlines");
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"! Window \"form\" \"Form\"",
                                             "! Window \"other\" \"Other\"",
                                             "! Message \"form\" \"name\" \"two lines\""}));
  EXPECT_EQ(uif_set_trail_comment_func([](ZelWchar* buffer) {
              const char16_t text[] = u" (step 3)";
              // The size divided by 2 is the number of 16-bit units including the final zero, so
              // the loop also terminates the buffer.
              for (size_t i = 0; i < sizeof text / 2; i++) buffer[i] = text[i];
              return 1;
            }),
            1);
  EXPECT_EQ(added([&] { event("form", "go", 1); }),
            (std::vector<std::string>{"! Button Pick \"Go\" (step 3)", "# pick \"form\" \"go\" "}));
  uif_set_trail_comment_func([](ZelWchar* buffer) {
    // Thirty-two characters with no terminator are too long. The added text is then dropped with a
    // message, while the pick and its normal comment are still written.
    for (int i = 0; i < 32; i++) buffer[i] = u'x';
    return 1;
  });
  std::string err = uif_stderr_of([&] {
    EXPECT_EQ(added([&] { event("form", "go", 1); }),
              (std::vector<std::string>{"! Button Pick \"Go\"", "# pick \"form\" \"go\" "}));
  });
  EXPECT_NE(err.find("Application comment too long"), std::string::npos);
  // Null removes the function and gives 0; setting one gave 1.
  EXPECT_EQ(uif_set_trail_comment_func(nullptr), 0);
}

// Commands and macros: the shortcut action with the key text.
TEST_F(RecordTest, ShortcutsOfCommands) {
  uifTrailLinks links{};
  // The links are replaced as a whole, so the source of the trail directory must be supplied again
  // along with the two functions under test.
  links.system_value = &trail_dir_value;
  // Only "go" is reported as part of a command. Its activation is then written as a shortcut line
  // in place of the pick line.
  links.in_command_or_macro = [](uifComponent* c) { return std::string(c->name) == "go" ? 1 : 0; };
  links.shortcut_string = [](uifComponent*) { return "Ctrl+G"; };
  _uif_trail_set_links(&links);
  record();
  open_form();
  EXPECT_EQ(added([&] { event("form", "go", 1); }),
            (std::vector<std::string>{"! Shortcut Key \"Ctrl+G\" \"Go\"", "# shortcut \"Ctrl+G\"  "}));
}

// List and option values by the version written: positions in version 2,
// names and labels in versions 3 and 4.
TEST_F(RecordTest, ListAndOptionLinesByVersion) {
  ZelWchar* names[] = {const_cast<ZelWchar*>(u"b")};
  int32_t positions[] = {1};
  uifListSelection selection{1, names, positions};
  uifOptionSelection choice{2, const_cast<ZelWchar*>(u"c")};
  struct Case {
    int32_t version;
    const char* list_line;
    const char* option_line;
  };
  // In the version 2 rows the selected list position 1 and option position 2 are written, followed
  // by the name; later versions write the name twice and no position.
  const Case cases[] = {{2, "   1 \"b\" ", "  2 \"c\" "},
                        {3, "  \"b\" \"b\" ", "  \"c\" \"c\" "},
                        {4, "  \"b\" \"b\" ", "  \"c\" \"c\" "}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.version);
    // Ends the previous recording so that each row starts a trail of its own with its own version
    // in the header.
    _uif_trail_recording_reset();
    record(k.version);
    EXPECT_EQ(trail_text().rfind("! Trail file version No. " + std::to_string(k.version) + " 2 app\n",
                                 0),
              0u);
    // The windows outlive the reset of the recorder, so only the first row has to open them.
    if (comp("form", "pick") == nullptr) open_form();
    EXPECT_EQ(added([&] { event("form", "pick", 3, &selection); }),
              (std::vector<std::string>{"# select \"form\" \"pick\" ", k.list_line}));
    EXPECT_EQ(added([&] { event("form", "choice", 5, &choice); }),
              (std::vector<std::string>{"# option \"form\" \"choice\" ", k.option_line}));
  }
}

// Two runs write versions 1 and 2 in the trail directory.
TEST_F(RecordTest, EachRunWritesTheNextVersion) {
  record();
  _uif_trail_recording_reset();
  record();
  EXPECT_TRUE(std::filesystem::exists(trails() + "/app_trl.txt.1"));
  EXPECT_TRUE(std::filesystem::exists(trails() + "/app_trl.txt.2"));
  // "app_trl.txt.2" is 13 characters long, so finding it 13 before the end means that the path
  // ends with it.
  EXPECT_EQ(std::string(_uif_trail_file_path()).find("app_trl.txt.2"),
            std::string(_uif_trail_file_path()).size() - 13);
}

// A name that exists by the time the file is made, even as a link to
// nothing, is never opened: the next version is taken.
TEST_F(RecordTest, ExclusiveCreationSkipsLinks) {
  std::string target = root_.drive_c() + "/elsewhere";
  // The link leads nowhere, so a check that follows links would report the name as free; only an
  // exclusive creation notices that it is taken.
  ASSERT_EQ(symlink(target.c_str(), (trails() + "/app_trl.txt.1").c_str()), 0);
  record();
  // Opening through the link would have created this file.
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(std::filesystem::exists(trails() + "/app_trl.txt.2"));
}

// A directory that cannot be written (read-only, or a file in the way
// for a user who writes anywhere): the two lines, recording off, the
// program goes on.
TEST_F(RecordTest, ReadOnlyDirectoryTurnsRecordingOff) {
  std::string expected = "C:\\trails\\app_trl.txt";
  if (geteuid() == 0) {
    // Succeeds because the directory is still empty; this call does not remove a directory with
    // contents.
    std::filesystem::remove(trails());
    std::ofstream(trails()) << "a file, not a directory";
  } else {
    chmod(trails().c_str(), 0555);
  }
  uif_set_trail_file_name("app");
  std::string out = uif_stdout_of([&] {
    EXPECT_EQ(_uif_trail_start_recording("app", 4, 2, "App Title", 0), 0);
  });
  // The permissions are put back before the checks, so a failing check cannot leave the directory
  // read-only.
  if (geteuid() != 0) chmod(trails().c_str(), 0755);
  EXPECT_NE(out.find("ERROR: cannot create trail file " + expected), std::string::npos) << out;
  EXPECT_NE(out.find("\n       check disk space and write permission.\n"), std::string::npos);
  EXPECT_EQ(_uif_trail_recorder_on(), 0);
  open_form();
  event("form", "go", 1);  // nothing to write to, nothing breaks
  // For user 0 the name now belongs to a file with text in it, so looking for an empty directory
  // makes sense only for other users.
  if (geteuid() != 0) {
    EXPECT_TRUE(std::filesystem::is_empty(trails()));
  }
}

TEST_F(RecordTest, InjectedCreateFailureTurnsRecordingOff) {
  SetEnvironmentVariableA("ZEL_FAULT", "create:1");
  // Makes the new setting take effect; the second reset, after the variable is removed, ends it so
  // that it does not reach later tests.
  win_fault_reset();
  uif_set_trail_file_name("app");
  std::string out = uif_stdout_of([&] {
    EXPECT_EQ(_uif_trail_start_recording("app", 4, 2, "App Title", 0), 0);
  });
  SetEnvironmentVariableA("ZEL_FAULT", nullptr);
  win_fault_reset();
  EXPECT_NE(out.find("ERROR: cannot create trail file"), std::string::npos);
  EXPECT_EQ(_uif_trail_recorder_on(), 0);
}

// A failed write loses that action whole, leaves no partial line, and the
// actions after it are written.
TEST_F(RecordTest, FailedWriteLosesOneActionWhole) {
  record();
  open_form();
  uif_set_value("form", "name", reinterpret_cast<intptr_t>(u"lost"));
  // The modification is already pending when the fault is set, so the first write that fails is
  // the one for this modify, made when the button is picked.
  event("form", "name", 4);
  SetEnvironmentVariableA("ZEL_FAULT", "write:1");
  win_fault_reset();
  event("form", "go", 1);  // the modify and the pick: the first write fails
  SetEnvironmentVariableA("ZEL_FAULT", nullptr);
  win_fault_reset();
  event("other", "b2", 1);
  std::string text = trail_text();
  // The value must be missing altogether while the pick from the same event is present, so the
  // loss stays within one action. A newline as the last character shows that no partial line was
  // left.
  EXPECT_EQ(text.find("\"lost\""), std::string::npos);
  EXPECT_NE(text.find("! Button Pick \"Go\"\n# pick \"form\" \"go\" \n"), std::string::npos);
  EXPECT_NE(text.find("# pick \"other\" \"b2\" \n"), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
}

// The limit is inclusive: 27 characters are accepted with 0, while 28 characters and a null name
// are both refused with 4.
TEST_F(RecordTest, ApplicationNameLimits) {
  std::string err = uif_stderr_of([] {
    EXPECT_EQ(uif_set_trail_file_name(std::string(28, 'a').c_str()), 4);
    EXPECT_EQ(uif_set_trail_file_name(nullptr), 4);
  });
  EXPECT_NE(err.find("uif_set_trail_file_name: Invalid trail file name or application name is "
                     "greater than 27 characters"),
            std::string::npos);
  EXPECT_EQ(uif_set_trail_file_name(std::string(27, 'a').c_str()), 0);
}

}  // namespace

namespace {

using RecordExitTest = RecordTest;

// The value typed last before the program ends reaches the trail, whether
// it ends by exit or through the fatal exit.
TEST_F(RecordExitTest, PendingModificationsAreWrittenAtTheEnd) {
  // In the fast style the child process is forked at the exit check and does not run the test
  // again from the start, so it keeps the recorder and the windows prepared above it.
  GTEST_FLAG_SET(death_test_style, "fast");
  struct Case {
    const char* name;
    void (*end)();
  };
  // The two ends are told apart by their exit codes, 0 for the plain exit and 2 for the fatal one;
  // both have to write what is pending.
  const Case cases[] = {{"exit", [] { std::exit(0); }},
                        {"fatal exit", [] { zel_fatal_exit(); }}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Removes the trail of the previous case, which would otherwise contain the very text looked
    // for.
    std::filesystem::remove_all(trails());
    std::filesystem::create_directories(trails());
    _uif_trail_recording_reset();
    record();
    if (comp("form", "name") == nullptr) open_form();
    EXPECT_EXIT(
        {
          uif_set_value("form", "name", reinterpret_cast<intptr_t>(u"typed last"));
          event("form", "name", 4);
          k.end();
        },
        ::testing::ExitedWithCode(k.end == cases[0].end ? 0 : 2), "");
    // Read by the parent after the child has ended. No flush is called in the test, so these lines
    // can only have been written while the child was ending.
    EXPECT_NE(trail_text().find("# modify \"form\" \"name\" \n  \"typed last\" \n"),
              std::string::npos)
        << trail_text();
  }
}

}  // namespace

namespace {

// The kind word and title of window comments, by the device's class.
TEST_F(RecordTest, WindowCommentKinds) {
  record();
  struct Case {
    int32_t class_id;
    const char16_t* title;  // none: no Title attribute
    // 0 records the removal, and the title is then left out of the comment even when there is one.
    int shown;
    const char* line;
  };
  const Case cases[] = {
      {UIF_MENU_BAR, nullptr, 1, "! UseMenuBar \"dev\" "},
      {UIF_TOOL_BAR, nullptr, 1, "! ToolBar \"dev\" "},
      {UIF_CLIENT, u"Doc \"1\"", 1, "! Window \"dev\" \"Doc \"1\"\""},
      {UIF_POPUP, u"Gone", 0, "! Window \"dev\" removed"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    uifComponent* device = _uif_component_new("dev", k.class_id);
    // The component is made by hand and serves as its own device, as the window the comment is
    // about.
    device->device = device;
    if (k.title != nullptr) {
      // The attribute is appended twice to show that the later title wins: the expected line has
      // Doc "1" and not "first". Quotes inside a title are written unchanged, unlike those in the
      // names of action lines.
      _uif_attr_list_append(&device->attributes, UIF_ATTR_TITLE,
                            reinterpret_cast<intptr_t>(u"first"));
      _uif_attr_list_append(&device->attributes, UIF_ATTR_TITLE,
                            reinterpret_cast<intptr_t>(k.title));
    }
    EXPECT_EQ(added([&] { _uif_trail_record_window(device, k.shown); }),
              std::vector<std::string>{k.line});
    _uif_destroy_tree(&device);
  }
}

}  // namespace
