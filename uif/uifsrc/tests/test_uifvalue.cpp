// Values, messages, toggles and lists as tables over the classes; text
// files of uif_manage_text; button commands run as argument vectors; help
// requests; the installed standard dialogs.
#include <cstring>
#include <sstream>

#include "files/coreinit.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "messages/htmlhelp.h"
#include "messages/msgcat.h"
#include "messages/zelguide.h"
#include "platform/tests/run_program.h"
#include "platform/tests/standin_support.h"
#include "uif/uifsrc/tests/window_fixture.h"
#include "uif/uifsrc/uifconv.h"
#include "uif/uifsrc/uifhelp.h"

namespace {

// Gives the Windows form of a native path, or the path unchanged when it cannot be converted.
std::string windows_of(const std::string& native) {
  char out[1024];
  return win_from_native_path(native.c_str(), out, sizeof out) ? out : native;
}

// One component per class under test, named so that a table row can pick a class by component
// name.
const char kValues[] =
    "Popup Title \"Values\"\n"
    "lab Text Label\n"
    "btn Press PushButton PlaceBelow lab\n"
    "panel Panel InputPanel PlaceBelow btn\n"
    "prompt Ask Prompt PlaceBelow panel\n"
    "notes Notes TextArea PlaceBelow prompt\n"
    "lst Items List PlaceBelow notes\n"
    "chk Check CheckButton PlaceBelow lst\n"
    "rad Radio RadioButton PlaceBelow chk\n"
    "sep Separator\n"
    "ok OK PushButton PlaceBelow rad\n";

class ValueTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    write("sys", "vals.res", kValues);
    ASSERT_EQ(popup("vals", "vals"), 0);
  }
  // "(none)" stands for a text that was not stored, as distinct from an empty one. The count check
  // comes first because operator[] on the map would insert an empty entry and hide that
  // difference.
  std::u16string text_of(const char* name, int32_t id) {
    FakeHandle* h = fake_of(comp("vals", name));
    return h != nullptr && h->texts.count(id) ? h->texts[id] : u"(none)";
  }
};

// class x uif_set_value: the answer, the diagnostic and what the class got.
TEST_F(ValueTest, SetValueByClass) {
  struct Case {
    const char* component;
    int answer;
    const char* message;  // "" none
    int32_t attribute;
    const char16_t* seen;
  };
  // The attribute that receives the text depends on the class: label, button and list change their
  // label, panel and text area their value, and the popup its title. The check button is refused
  // with 4 and its label must remain unset.
  const Case cases[] = {
      {"lab", 0, "", UIF_ATTR_LABEL, u"new"},
      {"btn", 0, "", UIF_ATTR_LABEL, u"new"},
      {"lst", 0, "", UIF_ATTR_LABEL, u"new"},
      {"panel", 0, "", UIF_ATTR_VALUE, u"new"},
      {"notes", 0, "", UIF_ATTR_VALUE, u"new"},
      {"vals", 0, "", UIF_ATTR_TITLE, u"new"},
      {"chk", 4, "Error: Calling uif_set_value on wrong type (vals,chk).", UIF_ATTR_LABEL,
       u"(none)"},
      {"missing", 4, "uif_set_value: Component (vals,missing) does not exist", 0, u"(none)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.component);
    std::string err = uif_stderr_of([&] {
      EXPECT_EQ(uif_set_value("vals", k.component, reinterpret_cast<intptr_t>(u"new")), k.answer);
    });
    if (*k.message == 0) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(k.message), std::string::npos) << err;
    }
    // Attribute 0 marks the missing component, which has no handle whose text could be compared.
    if (k.attribute != 0) {
      EXPECT_EQ(text_of(k.component, k.attribute), k.seen);
    }
  }
}

// The data type decides how the intptr_t is read: an integer travels in it directly, a floating
// value as the address of a double. uif_get_value answers 1 for a value, 0 for an empty panel and
// -1 for text that does not convert or a component of the wrong class.
TEST_F(ValueTest, PanelValuesByDataType) {
  ASSERT_EQ(uif_panel_set_data_type("vals", "panel", UIF_PANEL_INTEGER), 0);
  EXPECT_EQ(uif_panel_set_data_type("vals", "lab", UIF_PANEL_INTEGER), 4);
  EXPECT_EQ(uif_panel_data_type("vals", "panel"), UIF_PANEL_INTEGER);
  EXPECT_EQ(uif_panel_data_type("vals", "lab"), 0);
  EXPECT_EQ(uif_set_value("vals", "panel", 12), 0);
  EXPECT_EQ(text_of("panel", UIF_ATTR_VALUE), u"12");
  intptr_t out = 0;
  EXPECT_EQ(uif_get_value("vals", "panel", &out), 1);
  EXPECT_EQ(out, 12);
  // The text is put straight into the fake handle, as if typed by a user. "12a" starts with a
  // valid number, but the rest must make the whole entry invalid.
  fake_of(comp("vals", "panel"))->texts[UIF_ATTR_VALUE] = u"12a";
  EXPECT_EQ(uif_get_value("vals", "panel", &out), -1);
  fake_of(comp("vals", "panel"))->texts[UIF_ATTR_VALUE] = u"";
  EXPECT_EQ(uif_get_value("vals", "panel", &out), 0);
  // A floating prompt without output format shows "%lf".
  uif_panel_set_data_type("vals", "prompt", UIF_PANEL_FLOAT);
  double half = 1.5;
  EXPECT_EQ(uif_set_value("vals", "prompt", reinterpret_cast<intptr_t>(&half)), 0);
  EXPECT_EQ(text_of("prompt", UIF_ATTR_VALUE), u"1.500000");
  EXPECT_EQ(uif_get_value("vals", "prompt", &out), 1);
  EXPECT_EQ(*reinterpret_cast<double*>(out), 1.5);
  EXPECT_EQ(uif_get_value("vals", "lab", &out), -1);
}

// An output format with one conversion of the value's kind is used; any
// other is refused for the default, never handed an argument it does not fit.
TEST_F(ValueTest, PanelOutputFormats) {
  struct Case {
    const char* format;
    int32_t type;
    const char16_t* shown;
    bool warned;
  };
  // Exactly one conversion of the right kind passes. "100%% %d" passes too, since "%%" is a
  // literal percent sign and not a conversion. A refused format falls back to the default, so 12
  // shows as "12" for an integer and "12.000000" for a floating value.
  const Case cases[] = {
      {"%05d", UIF_PANEL_INTEGER, u"00012", false},
      {"%s", UIF_PANEL_INTEGER, u"12", true},
      {"%d %d", UIF_PANEL_INTEGER, u"12", true},
      {"100%% %d", UIF_PANEL_INTEGER, u"100% 12", false},
      {"%.2lf", UIF_PANEL_FLOAT, u"12.00", false},
      {"%n", UIF_PANEL_FLOAT, u"12.000000", true},
  };
  auto* data = static_cast<uifPanelData*>(comp("vals", "panel")->class_data);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.format);
    // output_format is a writable char pointer, so the literal is copied into a string that lives
    // for this pass of the loop.
    std::string format = k.format;
    data->output_format = format.data();
    data->data_type = k.type;
    double twelve = 12;
    // A floating value goes in by address, an integer as the number itself; twelve must therefore
    // outlive the call.
    intptr_t value = k.type == UIF_PANEL_FLOAT ? reinterpret_cast<intptr_t>(&twelve) : 12;
    std::string err = uif_stderr_of([&] { EXPECT_EQ(uif_set_value("vals", "panel", value), 0); });
    EXPECT_EQ(text_of("panel", UIF_ATTR_VALUE), k.shown);
    EXPECT_EQ(err.find("invalid output format") != std::string::npos, k.warned) << err;
  }
  // The last format string died with the loop, so the pointer is cleared before TearDown destroys
  // the panel and could touch it.
  data->output_format = nullptr;
}

TEST_F(ValueTest, TogglesAndSensitivity) {
  struct Case {
    const char* component;
    int32_t state;
    int answer;
    const char* message;
  };
  // The rows run in order on the same components, and the reads after the loop depend on that.
  // State 5 on the check button answers 1 without a message, and the state read later is 1. A
  // radio button cannot be set to 0 directly, so "rad" keeps the 1 from the row before.
  const Case cases[] = {
      {"chk", 1, 0, ""},
      {"chk", 5, 1, ""},
      {"rad", 1, 0, ""},
      {"rad", 0, 4, "uif_toggle_set_state: Cannot set radio button to false rad@vals"},
      {"lab", 1, 4, "uif_toggle_set_state: Invalid component type lab@vals"},
      {"none", 1, 4, "uif_toggle_set_state: Invalid component none@vals"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.component) + " " + std::to_string(k.state));
    std::string err = uif_stderr_of(
        [&] { EXPECT_EQ(uif_toggle_set_state("vals", k.component, k.state), k.answer); });
    if (*k.message == 0) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(k.message), std::string::npos) << err;
    }
  }
  EXPECT_EQ(uif_toggle_get_state("vals", "chk"), 1);
  EXPECT_EQ(uif_toggle_get_state("vals", "rad"), 1);
  EXPECT_EQ(uif_is_active("vals", "btn"), 1);
  EXPECT_EQ(uif_set_active("vals", "btn", 7), 2);  // non-zero counts as 1
  EXPECT_EQ(uif_set_active("vals", "btn", 0), 0);
  // The change must reach the back end as well, not just the state that uif_is_active reports.
  EXPECT_EQ(fake_of(comp("vals", "btn"))->values[UIF_ATTR_SENSITIVE], 0);
  EXPECT_EQ(uif_is_active("vals", "btn"), 0);
  EXPECT_EQ(uif_component_exists("vals", "btn"), 1);
  EXPECT_EQ(uif_component_exists("vals", "nothing"), 0);
}

TEST_F(ValueTest, ListEntriesAndWrongClass) {
  const ZelWchar* entries[] = {u"one", u"two"};
  EXPECT_EQ(uif_list_set_entries("vals", "lst", 2, entries, nullptr, 0), 0);
  EXPECT_EQ(text_of("lst", UIF_ATTR_VALUE), u"one|two");
  std::string err = uif_stderr_of(
      [&] { EXPECT_EQ(uif_list_set_entries("vals", "lab", 2, entries, nullptr, 0), 4); });
  EXPECT_NE(err.find("uif_list_set_entries: tried to set entries on wrong component type"),
            std::string::npos);
  EXPECT_EQ(uif_list_append_entries("vals", "lst", 1, entries, nullptr, 0), 0);
  // Append uses the same call path as set, with this option telling the back end to keep the old
  // entries.
  EXPECT_EQ(fake_of(comp("vals", "lst"))->values[UIF_OPT_APPEND_ITEMS], 1);
  // Selections as the class reports them.
  ZelWchar** names = nullptr;
  int32_t* positions = nullptr;
  for (const ZelWchar* name : {u"two", u"one"}) {
    // The array stores pointers, and the append call needs the address of one, hence the local n.
    // The strings are literals, so later only the arrays are released and not their entries.
    ZelWchar* n = const_cast<ZelWchar*>(name);
    xar_alloc_or_append(&names, 1, sizeof n, 4, &n);
  }
  for (int32_t p : {1, 0}) xar_alloc_or_append(&positions, 1, sizeof p, 4, &p);
  uifListSelection selection{2, names, positions};
  // The earlier entries left a text under the same attribute. It is erased so that the selection
  // record is the one thing stored there when the selections are asked for.
  fake_of(comp("vals", "lst"))->texts.erase(UIF_ATTR_VALUE);
  fake_of(comp("vals", "lst"))->values[UIF_ATTR_VALUE] = reinterpret_cast<intptr_t>(&selection);
  const int32_t* got = nullptr;
  // The answer is the number of selections, and their order is kept as reported: position 1 comes
  // before 0, matching the names "two" and "one".
  ASSERT_EQ(uif_list_get_selections("vals", "lst", &got), 2);
  EXPECT_EQ(got[0], 1);
  EXPECT_EQ(got[1], 0);
  ZelWchar* const* items = nullptr;
  ASSERT_EQ(uif_list_get_selected_items("vals", "lst", &items), 2);
  EXPECT_EQ(std::u16string(items[0]), u"two");
  XAR_FREE(&names);
  XAR_FREE(&positions);
  err = uif_stderr_of([&] {
    EXPECT_EQ(uif_list_get_selections("vals", "lab", &got), -1);
    EXPECT_EQ(uif_list_get_selected_items("vals", "lab", &items), -1);
    // A negative count is refused even on a proper list, with a message other than the one for a
    // wrong class.
    EXPECT_EQ(uif_list_set_selections("vals", "lst", entries, -1), 4);
    EXPECT_EQ(uif_list_set_selections("vals", "lab", entries, 1), 4);
  });
  EXPECT_NE(err.find("uif_list_get_selections: tried to get selections from wrong component type"),
            std::string::npos);
  EXPECT_NE(err.find("List Set Selections: No items to set in lst@vals"), std::string::npos);
  EXPECT_NE(err.find("List Set Selections: Invalid list lab@vals"), std::string::npos);
  EXPECT_EQ(uif_list_set_selections("vals", "lst", entries, 2), 0);
  EXPECT_EQ(text_of("lst", UIF_ATTR_SELECTED_ITEM), u"one|two");
  const ZelWchar* line = nullptr;
  // Text with a line break answers 2 and gives the first line alone; a single line answers 0 and a
  // null text 1.
  EXPECT_EQ(_uif_text_first_line(u"a\nb", &line), 2);
  EXPECT_EQ(std::u16string(line), u"a");
  EXPECT_EQ(_uif_text_first_line(u"ab", &line), 0);
  EXPECT_EQ(_uif_text_first_line(nullptr, &line), 1);
}

// Text files: lines and tokens, long lines cut without a further entry,
// long strings cut, a missing file.
TEST_F(ValueTest, ManageTextFiles) {
  // Longer than UIF_TEXT_LINE_MAX, so the line is cut; the rest must be dropped and not turn up as
  // an entry of its own before "last".
  std::string longline(3000, 'x');
  std::string lines = write("cur", "lines.txt", "first\n\nthird line\r\n" + longline + "\nlast");
  std::string tokens = write("cur", "tokens.txt", "a  \"b c\"\td\n\"x\"\"y\" \"open\n");
  struct Case {
    std::string file;
    int32_t mode;
    std::vector<std::u16string> expected;
  };
  // Mode 1 reads lines: the empty line counts as an entry and the carriage return before a line
  // feed is removed. Mode 0 reads tokens: blanks, tabs and line ends separate them, quotes hold
  // blanks together, a doubled quote inside quotes gives one, and a quote left open ends with the
  // line. Mode 2 is invalid.
  const Case cases[] = {
      {lines, 1, {u"first", u"", u"third line", std::u16string(UIF_TEXT_LINE_MAX, u'x'), u"last"}},
      {tokens, 0, {u"a", u"b c", u"d", u"x\"y", u"open"}},
      {lines, 2, {}},
      {root_.drive_c() + "/cur/none.txt", 1, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file + " mode " + std::to_string(k.mode));
    ZelWchar* const* strings = nullptr;
    int32_t n = 0;
    std::string err =
        uif_stderr_of([&] { n = _uif_text_file_read(k.file.c_str(), k.mode, &strings); });
    // With nothing read, strings is still null and n is 0; the range is then empty and the vector
    // with it.
    std::vector<std::u16string> got(strings, strings + n);
    EXPECT_EQ(got, k.expected);
    if (k.mode == 2) {
      EXPECT_NE(err.find("invalid file access mode selected: 2"), std::string::npos);
    }
    // Mode 2 gives an empty result as well, but for another reason, so the message about the file
    // is expected in mode 1 only.
    if (k.expected.empty() && k.mode == 1) {
      EXPECT_NE(err.find("failed to read file"), std::string::npos);
    }
  }
  std::string err = uif_stderr_of([] {
    ZelWchar* const* s = nullptr;
    EXPECT_EQ(_uif_text_file_read(std::string(300, 'a').c_str(), 1, &s), 0);
  });
  EXPECT_NE(err.find("uif_manage_text: Invalid file name"), std::string::npos);
  // Through a list, from a file; and a string over 8192 characters.
  uifAttribute mode{UIF_OPT_FILE_ACCESS_MODE, 0, 0};
  // A count of -1 says that the pointer is a file name and not an array of strings; mode 0 makes
  // the file's tokens the entries.
  EXPECT_EQ(uif_manage_text("vals", "notes", 1, -1, tokens.c_str(), &mode, 1), 0);
  EXPECT_EQ(text_of("notes", UIF_ATTR_VALUE), u"a|b c|d|x\"y|open");
  std::u16string huge(9000, u'h');
  const ZelWchar* one[] = {huge.c_str()};
  // An overlong string is reported and cut to UIF_TEXT_STRING_MAX, but the call still answers 0.
  err =
      uif_stderr_of([&] { EXPECT_EQ(uif_manage_text("vals", "notes", 1, 1, one, nullptr, 0), 0); });
  EXPECT_NE(err.find("String suspiciously long (len>8192)"), std::string::npos);
  EXPECT_EQ(text_of("notes", UIF_ATTR_VALUE).size(), static_cast<size_t>(UIF_TEXT_STRING_MAX));
  EXPECT_EQ(fake_of(comp("vals", "notes"))->values[UIF_ATTR_EDITABLE], 1);
  err = uif_stderr_of([&] { EXPECT_EQ(uif_manage_text("vals", "lab", 1, 1, one, nullptr, 0), 4); });
  EXPECT_NE(err.find("component type not supported on (vals,lab)"), std::string::npos);
  err = uif_stderr_of([&] { EXPECT_EQ(uif_manage_text("vals", "zz", 1, 1, one, nullptr, 0), 4); });
  EXPECT_NE(err.find("uif_manage_text: component (vals,zz) not found"), std::string::npos);
}

TEST_F(ValueTest, MessagesFromTheCatalogue) {
  // A message file compiled by zelmsgc under a system directory of the root.
  std::string sys = root_.drive_c() + "/zel";
  std::filesystem::create_directories(sys + "/src");
  std::string source = sys + "/src/test.msg";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the message compiler reads it.
  std::ofstream(source) << "/*MESSAGE_INCLUDE 100 199*/\n/*MESSAGE_START*/\n"
                        << "#define M_LONG 101 /*\"fifteen chars!!\"*/\n"
                        << "#define M_ARG 102 /*\"count %0d of %1s\"*/\n"
                        << "/*MESSAGE_END*/\n";
  // The index and the message files must go below the directory that the file manager is pointed
  // at next, or the catalogue would not be found.
  ASSERT_EQ(run_program({ZEL_MSGC, "--index", sys + "/text/mstg.ndx", "--messages",
                         sys + "/text/usascii/messages", source}),
            0);
  // Catalogue and search directories are kept for the process. Both are dropped first, so that the
  // initialisation below looks in the new system directory.
  mstg_reset();
  zel_search_store_reset();
  Initialize_Toolkit_File_Man("ZEL", windows_of(sys).c_str());
  MstgDirEntry* dirs = mstg_build_message_dirs();
  mstg_init(dirs);
  // The directory list belongs to the caller and is released once mstg_init has used it.
  rlsmem(dirs);
  struct Case {
    int size;
    int tag;
    int answer;
    const char16_t* text;  // what the buffer holds after
    const char* message;
  };
  // The size counts the terminator: 10 leaves room for nine characters, "fifteen c", with answer
  // 3. Size 0 and the undefined tag 150 leave the buffer alone. In message 102 the numbers in
  // "%0d" and "%1s" pick the arguments, so 3 and "two" give "count 3 of two".
  const Case cases[] = {
      {64, 101, 0, u"fifteen chars!!", ""},
      {10, 101, 3, u"fifteen c", "translate: string truncated"},
      {0, 101, 4, u"untouched", "Bad buffer to message_translate"},
      {64, 150, 3, u"untouched", "Message translate 150: Null"},
      {64, 102, 0, u"count 3 of two", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.tag);
    ZelWchar buffer[64];
    // A known text goes in first, so that a call which must not write to the buffer can be told
    // from one that does.
    std::memcpy(buffer, u"untouched", sizeof(u"untouched"));
    std::string err = uif_stderr_of(
        [&] { EXPECT_EQ(message_translate(buffer, k.size, k.tag, 3, "two"), k.answer); });
    EXPECT_EQ(std::u16string(buffer), k.text);
    if (*k.message != 0) {
      EXPECT_NE(err.find(k.message), std::string::npos) << err;
    }
  }
  // A message to a Prompt changes its label, not its value.
  va_list none{};
  (void)none;
  EXPECT_EQ(uif_device_message_put("vals", 101), 0);
  EXPECT_EQ(text_of("vals", UIF_ATTR_TITLE), u"fifteen chars!!");
  EXPECT_EQ(uif_message_show("vals", "prompt", nullptr, 0, 101), 0);
  EXPECT_EQ(text_of("prompt", UIF_ATTR_LABEL), u"fifteen chars!!");
  EXPECT_EQ(text_of("prompt", UIF_ATTR_VALUE), u"(none)");
  std::string err =
      uif_stderr_of([] { EXPECT_EQ(uif_message_show("vals", "nope", nullptr, 0, 101), -1); });
  EXPECT_NE(err.find("Message routed to non-entity (vals,nope)"), std::string::npos);
  // "vals" exists but is a popup, so the message names a wrong entity where the case above names a
  // missing one.
  err = uif_stderr_of([] { EXPECT_EQ(uif_client_icon_title_message("vals", 101), -1); });
  EXPECT_NE(err.find("Message routed to wrong-entity (vals,vals)"), std::string::npos);
  // The catalogue was read from this test's temporary root, so it is dropped before later tests
  // use their own.
  mstg_reset();
}

// Button commands: each word and each answer reaches the program whole.
class CommandTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    button_ = _uif_component_new("go", UIF_PUSH_BUTTON);
    child_ = windows_of(ZEL_TEST_CHILD);
  }
  void TearDown() override {
    // The button hangs under no device that the base class could destroy, so it is destroyed here,
    // while the window system is still up.
    _uif_destroy_tree(&button_);
    WindowTest::TearDown();
  }
  // Runs the button with an ExecuteArgs list of these words.
  std::string run_args(const std::vector<std::u16string>& words, std::string* err) {
    ZelWchar** list = nullptr;
    for (const std::u16string& w : words) {
      // The words are copied because the list owns its strings: _uif_attr_free_value below
      // releases them together with the array.
      ZelWchar* copy = _uif_dup_wstring(w.c_str());
      xar_alloc_or_append(&list, 1, sizeof copy, 4, &copy);
    }
    // Without this a second run in the same test would still find the words of the first.
    _uif_attr_list_remove(&button_->attributes, UIF_ATTR_EXECUTE_ARGS);
    uifAttribute entry{UIF_ATTR_EXECUTE_ARGS, reinterpret_cast<intptr_t>(list), 0};
    _uif_attr_list_merge(&entry, 1, &button_->attributes, nullptr);
    // Only the local list is released; the button keeps what the merge put into its attributes.
    _uif_attr_free_value(&entry);
    std::string out;
    *err = uif_stderr_of([&] { out = uif_stdout_of([&] { _uif_execute_command_cb(button_); }); });
    return out;
  }
  uifComponent* button_ = nullptr;
  std::string child_;
};

// The returned pointer must stay valid after the return, so the answer is held in a static string,
// which the next call overwrites.
const char* quote_answer(void*, intptr_t, int32_t count, ZelWchar** args) {
  static std::string answer;
  answer = "answer with blanks";
  for (int32_t i = 0; i < count; i++) answer += std::string(" ") + wstostr_static(args[i]);
  return answer.c_str();
}
const char* null_answer(void*, intptr_t, int32_t, ZelWchar**) { return nullptr; }

TEST_F(CommandTest, ExecuteArgsWordsArriveUnchanged) {
  ASSERT_EQ(_uif_register_resource_function("answer", &quote_answer, nullptr, 0), 0);
  ASSERT_EQ(_uif_register_resource_function("nothing", &null_answer, nullptr, 0), 0);
  std::u16string child(child_.begin(), child_.end());
  std::string err;
  // Quotes, percent, ampersand and bar must arrive as typed, so no shell may interpret them.
  // "@answer" calls the resource function with the words between the brackets, and its result
  // "answer with blanks p q" arrives as one argument despite its blanks.
  std::string out = run_args({child, u"args", u"two words", u"say \"hi\"", u"100%", u"a&b", u"x|y",
                              u"@answer", u"[", u"p", u"q", u"]", u"end"},
                             &err);
  EXPECT_EQ(out, "two words\nsay \"hi\"\n100%\na&b\nx|y\nanswer with blanks p q\nend\n") << err;
  struct Case {
    std::vector<std::u16string> words;
    const char* message;
  };
  // With the child's path and "args" before it, this word takes the command over the limit of 500
  // bytes.
  std::u16string filler(480, u'w');
  const Case refused[] = {
      {{child, u"args", u"@missing"}, "Failed to locate resource function missing"},
      {{child, u"args", u"@nothing"}, "Null returned from resource function nothing"},
      {{child, u"args", filler}, "Exceeded buffer size 500 for command"},
  };
  for (const Case& k : refused) {
    SCOPED_TRACE(k.message);
    // Empty output shows that the program was not started at all, rather than started with a
    // shortened command.
    EXPECT_EQ(run_args(k.words, &err), "");
    EXPECT_NE(err.find(k.message), std::string::npos) << err;
    EXPECT_NE(err.find("Aborted execution of command"), std::string::npos) << err;
  }
  std::vector<std::u16string> many = {child, u"args"};
  // 42 words with the two already there, above the limit of 31, though the command stays short of
  // the byte limit unless the child's path is very long.
  for (int i = 0; i < 40; i++) many.push_back(u"w");
  EXPECT_EQ(run_args(many, &err), "");
  EXPECT_NE(err.find("Exceeded word count 31"), std::string::npos);
}

// 498 bytes with the blanks is the first length refused.
TEST_F(CommandTest, ByteLimitKeepsThePlainArithmetic) {
  std::string line;
  std::string plain;
  for (size_t total : {497u, 498u}) {
    SCOPED_TRACE(total);
    // Two words "a" and one of n characters: 2 + 2 + n + 1 bytes.
    std::u16string longword(total - 5, u'z');
    ZelWchar** list = nullptr;
    for (const ZelWchar* w : {u"a", u"b", longword.c_str()}) {
      ZelWchar* copy = _uif_dup_wstring(w);
      xar_alloc_or_append(&list, 1, sizeof copy, 4, &copy);
    }
    int built = 0;
    uif_stderr_of([&] { built = _uif_build_command_line(list, &line, &plain); });
    EXPECT_EQ(built, total < 498 ? 1 : 0);
    // The builder only reads the list, so its strings and then the array are released here,
    // whether or not a line was built.
    for (int32_t i = 0; i < XAR_COUNT(&list); i++) rlsmem(list[i]);
    XAR_FREE(&list);
  }
}

TEST_F(CommandTest, ExecuteTextRunsBeforeExecuteArgs) {
  // The child's path is quoted because it may hold blanks. The same quoting keeps "one arg"
  // together as one argument.
  std::string text = "\"" + child_ + "\" args \"one arg\" 50%";
  std::u16string wide(text.begin(), text.end());
  _uif_attr_list_append(&button_->attributes, UIF_ATTR_EXECUTE,
                        reinterpret_cast<intptr_t>(wide.c_str()));
  std::string err;
  std::u16string child(child_.begin(), child_.end());
  // run_args replaces the ExecuteArgs words and leaves the Execute text in place, so the button
  // has both. The output comes from the text alone; "not this" must not appear.
  EXPECT_EQ(run_args({child, u"args", u"not this"}, &err), "one arg\n50%\n");
}

TEST_F(CommandTest, ResourceFunctionRegistry) {
  std::string name35(35, 'f');
  EXPECT_EQ(_uif_register_resource_function(name35.c_str(), &null_answer, nullptr, 0), 0);
  // A name of 35 letters is found by its first 30 in the other case, so names are cut to 30
  // characters and compared without regard to case.
  EXPECT_EQ(_uif_has_resource_function(std::string(30, 'F').c_str()), 1);
  EXPECT_EQ(_uif_register_resource_function(nullptr, &null_answer, nullptr, 0), 4);
  std::string err =
      uif_stderr_of([] { EXPECT_EQ(_uif_call_resource_function("zz", 0, nullptr), nullptr); });
  EXPECT_NE(err.find("Failed to locate resource function zz"), std::string::npos);
}

// The installed dialogs, from <build>/data/text/usascii/resource.
class InstalledTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The directory is given with its closing backslash, since file names are added straight after
    // it.
    std::string dir = windows_of(std::string(ZEL_BUILD_DATA_DIR) + "/text/usascii/resource") + "\\";
    std::u16string wide(dir.begin(), dir.end());
    zel_search_component_set_dir(u"UIF_SYSTEM_RESOURCE", wide.c_str());
  }
};

TEST_F(InstalledTest, DialogsReadWithoutDiagnostics) {
  struct Case {
    const char* name;
    int type;  // Dialog type, 0 for the others
  };
  // The first three go through Dialog with their type number, the others are opened as blocking
  // popups by resource name.
  const Case cases[] = {
      {"stdmess", 1}, {"stderror", 2}, {"stdwarn", 3}, {"stdpromp", 0}, {"helperror2", 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The device gets a name other than the resource's, so a mix-up of the two would show.
    std::string device = std::string("w_") + k.name;
    made(device);
    std::string err = uif_stderr_of([&] {
      EXPECT_EQ(k.type != 0 ? Dialog(device.c_str(), k.type)
                            : uif_create_blocking_popup(device.c_str(), k.name, nullptr, 0),
                0);
    });
    // Nothing about the file's own lines: beside the parsing note only the
    // fonts that the test's empty defaults database cannot give.
    std::istringstream lines(err);
    int notes = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line == std::string("UIF MESSAGE: Parsing file ") + k.name + ".res .") {
        notes++;
      } else {
        // "ont" matches both "Font" and "font"; any other diagnostic would mean a fault in the
        // installed file.
        EXPECT_NE(line.find("ont"), std::string::npos) << line;
      }
    }
    // Exactly one note also proves that the file was found and read once.
    EXPECT_EQ(notes, 1) << err;
    if (k.type != 0) {
      for (const char* part : {"text", "ok", "cancel"}) {
        EXPECT_NE(comp(device.c_str(), part), nullptr) << part;
      }
      EXPECT_EQ(uif_set_value(device.c_str(), "text", reinterpret_cast<intptr_t>(u"hello")), 0);
    }
  }
}

// The prompt type fixes the data type of the "Value" panel: 1 is integer, 3 is string, and 4 is
// out of range and answers -1 with no dialog.
TEST_F(InstalledTest, PromptDialogTypesAndPaths) {
  made("ask");
  std::string err =
      uif_stderr_of([] { EXPECT_EQ(uif_prompt_dialog("ask", nullptr, 0, 4, 0), -1); });
  EXPECT_NE(err.find("Invalid Prompt type (4)"), std::string::npos);
  // This attribute marks the initial value as a file path, so "C:/dir/file" is shown with
  // backslashes.
  uifAttribute path{UIF_ATTR_FILE_DATA, 1, 0};
  EXPECT_EQ(uif_prompt_dialog("ask", &path, 1, 3, reinterpret_cast<intptr_t>(u"C:/dir/file")), 0);
  EXPECT_EQ(fake_of(comp("ask", "Value"))->texts[UIF_ATTR_VALUE], u"C:\\dir\\file");
  EXPECT_EQ(uif_panel_data_type("ask", "Value"), UIF_PANEL_STRING);
  // The first dialog is still live under the name "ask"; it has to go before the same name is used
  // for an integer prompt.
  _uif_destroy_device(_uif_db_find(UIF_SPACE_LIVE, "ask"), UIF_SPACE_LIVE);
  _uif_device_reset();
  EXPECT_EQ(uif_prompt_dialog("ask", nullptr, 0, 1, 42), 0);
  EXPECT_EQ(uif_panel_data_type("ask", "Value"), UIF_PANEL_INTEGER);
  EXPECT_EQ(fake_of(comp("ask", "Value"))->texts[UIF_ATTR_VALUE], u"42");
}

// A title and a label written in the portable form are shown natively.
TEST_F(InstalledTest, PromptPathOptions) {
  made("ask");
  // This file takes the place of the installed stdpromp.res, as the title checked below shows, and
  // supplies paths with forward slashes for both title and label.
  write("lang", "stdpromp.res",
        "Popup Title \"C:/in/title\"\nValue \"C:/in/label\" InputPanel\nok OK PushButton\n");
  // Title and label each have their own option for path conversion; the length limit must reach
  // the input panel unchanged.
  uifAttribute paths[] = {{UIF_OPT_FILE_DATA_TITLE, 1, 0},
                          {UIF_ATTR_FILE_DATA_LABEL, 1, 0},
                          {UIF_OPT_MAX_LENGTH, 12, 0}};
  EXPECT_EQ(uif_prompt_dialog("ask", paths, 3, 2, 0), 0);
  EXPECT_EQ(fake_of(_uif_db_find(UIF_SPACE_LIVE, "ask"))->texts[UIF_ATTR_TITLE], u"C:\\in\\title");
  EXPECT_EQ(fake_of(comp("ask", "Value"))->texts[UIF_ATTR_LABEL], u"C:\\in\\label");
  EXPECT_EQ(fake_of(comp("ask", "Value"))->values[UIF_OPT_MAX_LENGTH], 12);
  EXPECT_EQ(uif_panel_data_type("ask", "Value"), UIF_PANEL_FLOAT);
}

// The help button: a HelpKey goes to the user-guide stand-in; without one
// the "hlperr" popup opens.
TEST_F(InstalledTest, HelpButton) {
  SetEnvironmentVariableA("ZELUSERGUIDE", windows_of(ZEL_USERGUIDE).c_str());
  SetEnvironmentVariableA("ZEL_DOCS", windows_of(root_.root()).c_str());
  html_help_reset_state();
  zelguide_reset_state();
  made("hlperr");
  write("lang", "helped.res", "Popup Title \"Helped\" HelpKey \"topic1\"\nhelp Help PushButton\n");
  write("lang", "unhelped.res", "Popup Title \"Unhelped\"\nhelp Help PushButton\n");
  ASSERT_EQ(popup("helped", "helped"), 0);
  ASSERT_EQ(popup("unhelped", "unhelped"), 0);
  _uif_process_create_list();
  press("helped", "help");
  std::vector<std::string> requests =
      standin_wait_lines(standin_record_path("userguide/requests.log"), 1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find("!topic1!!"), std::string::npos) << requests[0];
  // The topic went to the user guide, so the fallback popup must not have opened as well.
  EXPECT_EQ(_uif_db_find(UIF_SPACE_LIVE, "hlperr"), nullptr);
  press("unhelped", "help");
  EXPECT_NE(_uif_db_find(UIF_SPACE_LIVE, "hlperr"), nullptr);
  // A request of 256 bytes or more is not built.
  std::u16string topic(300, u't');
  EXPECT_EQ(_uif_help_topic(topic.c_str()), 0);
  EXPECT_EQ(_uif_help_command(std::string(300, 'c').c_str()), 0);
  EXPECT_EQ(standin_read_lines(standin_record_path("userguide/requests.log")).size(), 1u);
  zelguide_reset_state();
  for (const std::string& line : standin_read_lines(standin_record_path("userguide/starts.log"))) {
    standin_kill(static_cast<pid_t>(std::stol(line.substr(0, line.find('\t')))));
  }
  SetEnvironmentVariableA("ZELUSERGUIDE", nullptr);
  SetEnvironmentVariableA("ZEL_DOCS", nullptr);
}

}  // namespace
