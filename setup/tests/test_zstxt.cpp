// The console toolkit driven from piped input: menus and their answers,
// yes/no, list and navigation menus, prompts, rules, and the end of input.
#include "setup/zstxt.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "foundation/tests/death_support.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "setup/tests/setup_support.h"

namespace {


// Feeds scripted answers to the console menus, prompts and page navigation, and compares both the
// returned values and the printed text. A test opens a PipedInput, starts capturing stdout, makes
// the call and then takes the text with captured(). Counting how often a message or menu line
// appears tells how many times the toolkit refused an answer or asked again. The console switch
// and the line width outlive a single call, so the fixture sets both before a test and resets them
// after it.
size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

class ZsTxt : public SetupTest {
 protected:
  // Changing COLUMNS has no effect until zs_txt_init_columns() reads it again, so the two calls
  // belong together. Without the variable the width is 80, which the expected texts rely on.
  void SetUp() override {
    SetupTest::SetUp();
    SetEnvironmentVariableA("COLUMNS", nullptr);
    zs_txt_init_columns();
    zs_test_set_console(1);
  }
  // Undoes the set-up in case a test changed COLUMNS, and leaves the base class to last.
  void TearDown() override {
    zs_test_set_console(0);
    SetEnvironmentVariableA("COLUMNS", nullptr);
    zs_txt_init_columns();
    SetupTest::TearDown();
  }
  std::string input_path() const { return c("input.txt"); }

  // A menu of three items "alpha", "beta", "gamma" with keys "k1".."k3".
  static TxtMenu three(const char* default_key, int many, bool own_keys = true) {
    // Zeroed, so the arrays are null until the first append allocates them; those left out stay
    // null.
    TxtMenu m = {};
    for (const char16_t* item : {u"alpha", u"beta", u"gamma"}) {
      ZsWideLine line = {};
      zel_wstrcpy(line, item);
      xar_alloc_or_append(&m.items, 1, sizeof(ZsWideLine), 4, line);
    }
    // Without keys the menu returns the item texts themselves, and the default must then name an
    // item: "beta" where it would otherwise be "k2".
    if (own_keys) {
      for (const char16_t* key : {u"k1", u"k2", u"k3"}) {
        ZsWideLine line = {};
        zel_wstrcpy(line, key);
        xar_alloc_or_append(&m.keys, 1, sizeof(ZsWideLine), 4, line);
      }
    }
    if (default_key != nullptr) {
      ZsWideLine line = {};
      strtows(line, default_key);
      xar_alloc_or_append(&m.defaults, 1, sizeof(ZsWideLine), 4, line);
    }
    m.allow_many = many;
    return m;
  }
  // Copies the answers and then frees the menu's four arrays, so it can be called once for a menu
  // and the menu is finished afterwards.
  static std::vector<std::string> result_of(TxtMenu* m) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < XAR_COUNT(&m->result); i++) out.emplace_back(m->result[i]);
    XAR_FREE(&m->items);
    XAR_FREE(&m->keys);
    XAR_FREE(&m->defaults);
    XAR_FREE(&m->result);
    return out;
  }
};

TEST_F(ZsTxt, GraphicalTestAnswersZeroOnlyThroughTheTestSwitch) {
  EXPECT_EQ(zs_is_gui(), 0);
  zs_test_set_console(0);
  EXPECT_EQ(zs_is_gui(), 1);
}

TEST_F(ZsTxt, MenuAnswers) {
  struct Case {
    const char* name;
    const char* input;
    const char* default_key;
    int many;
    std::vector<std::string> chosen;
    std::vector<int> refusals;  // the messages printed before the accepted answer
  };
  // Blanks matter by position: leading ones are skipped, but two between numbers or one at the end
  // make the answer malformed (10050). 10051 refuses several numbers where one is allowed, and
  // 10052 a number outside 1 to 3. An empty line without a default asks again with no refusal, and
  // the end of input counts as an empty line.
  const Case cases[] = {
      {"one number", "2\n", nullptr, 0, {"k2"}, {}},
      {"two numbers when one is allowed", "1 3\n3\n", nullptr, 0, {"k3"}, {10051}},
      {"zero", "0\n1\n", nullptr, 0, {"k1"}, {10052}},
      {"past the last", "4\n1\n", nullptr, 0, {"k1"}, {10052}},
      {"not a number", "a\n1\n", nullptr, 0, {"k1"}, {10050}},
      {"two blanks", "1  3\n1\n", nullptr, 1, {"k1"}, {10050}},
      {"blank at the end", "1 \n2\n", nullptr, 1, {"k2"}, {10050}},
      {"leading blanks", "   3\n", nullptr, 0, {"k3"}, {}},
      {"empty takes the default", "\n", "k2", 0, {"k2"}, {}},
      {"empty without a default", "\n3\n", nullptr, 0, {"k3"}, {}},
      {"several in answer order", "3 1\n", nullptr, 1, {"k3", "k1"}, {}},
      {"end of input takes the default", "", "k3", 0, {"k3"}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TxtMenu m = three(k.default_key, k.many);
    std::string out;
    {
      // The inner block limits the redirected input to the menu call, before the results are
      // checked.
      PipedInput in(input_path(), k.input);
      testing::internal::CaptureStdout();
      EXPECT_EQ(zs_txt_menu(&m), 1);
      out = captured();
    }
    EXPECT_EQ(result_of(&m), k.chosen);
    for (int number : {10050, 10051, 10052}) {
      // Message 10052 names the allowed range, so its text needs the limits 1 and 3 filled in.
      const std::string text = number == 10052 ? msg(number, 1, 3) : msg(number);
      const size_t expected = std::count(k.refusals.begin(), k.refusals.end(), number);
      EXPECT_EQ(count_of(out, text + "\n"), expected) << number;
    }
    // The menu is printed once for each time it asks. "zero" has one refusal, so its first item
    // appears twice; "empty without a default" has none but also asks twice, hence the extra one.
    EXPECT_EQ(count_of(out, "  1 alpha    \n"), 1 + k.refusals.size() +
                                                  (std::string(k.name) == "empty without a default"));
  }
}

TEST_F(ZsTxt, MenuWithoutKeysAnswersItsItems) {
  TxtMenu m = three("beta", 0, false);
  {
    PipedInput in(input_path(), "\n");
    testing::internal::CaptureStdout();
    zs_txt_menu(&m);
    const std::string out = captured();
    // The prompt shows the default by its number, 2 for "beta", and not by its text.
    EXPECT_NE(out.find(msg(10001, "2")), std::string::npos) << out;
  }
  EXPECT_EQ(result_of(&m), std::vector<std::string>{"beta"});
  // A menu without items prints a message and returns 1 without reading, so no input is prepared.
  TxtMenu empty = {};
  testing::internal::CaptureStdout();
  EXPECT_EQ(zs_txt_menu(&empty), 1);
  EXPECT_EQ(captured(), msg(10022) + "\n");
}

TEST_F(ZsTxt, YesNoAndListMenus) {
  struct Yes {
    const char* input;
    int default_answer;
    int yes;
  };
  // Item 1 is yes and item 2 is no. A default of -1 means there is none, so the empty first line
  // of the last case only makes the question appear again.
  for (const Yes& k : {Yes{"\n", 0, 0}, Yes{"\n", 1, 1}, Yes{"1\n", 0, 1}, Yes{"2\n", 1, 0},
                       Yes{"\n1\n", -1, 1}}) {
    SCOPED_TRACE(std::string(k.input) + std::to_string(k.default_answer));
    PipedInput in(input_path(), k.input);
    testing::internal::CaptureStdout();
    EXPECT_EQ(zs_txt_yesno(u"Go on?", k.default_answer), k.yes);
    EXPECT_NE(captured().find("Go on?\n"), std::string::npos);
  }
  struct List {
    const char* input;
    int current;
    int edit;
    int choice;
  };
  // Position n stands for message 10015 + n, so 5 gives 10020. That fifth entry is offered only
  // with edit set: with edit 0 the answer 5 is refused and the following 1 gives 10016.
  for (const List& k : {List{"\n", 10018, 0, 10018}, List{"5\n", 10017, 1, 10020},
                        List{"5\n1\n", 10017, 0, 10016}, List{"\n2\n", 10021, 1, 10017},
                        List{"\n3\n", 10020, 0, 10018} /* 10020 is not offered: no default */}) {
    SCOPED_TRACE(k.input);
    PipedInput in(input_path(), k.input);
    int choice = -1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(zs_txt_listmenu(u"Entries", k.current, k.edit, &choice), 1);
    captured();
    EXPECT_EQ(choice, k.choice);
  }
  EXPECT_EQ(zs_txt_listcode(10016), 1);
  // Both helpers answer 0 just past the last entry, which is message 10021 here and position 6
  // below.
  EXPECT_EQ(zs_txt_listcode(10021), 0);
  EXPECT_EQ(zs_txt_listnum(5), 10020);
  EXPECT_EQ(zs_txt_listnum(6), 0);
}

// The step lambdas capture nothing, so they count in variables at namespace scope, which each case
// must reset.
int s_next = 0;
int s_redo = 0;
int s_back = 0;

TEST_F(ZsTxt, NavigationRunsTheChosenStep) {
  struct Case {
    const char* input;
    bool with_next;
    bool with_back;
    int next;
    int redo;
    int back;
    int no_next_messages;
  };
  // Going back returns to the same menu, while next and redo end the call. In the third case "3"
  // runs back twice before "1" goes on. Choosing next where there is no such step prints 10054 and
  // asks again.
  const Case cases[] = {
      {"\n", true, true, 1, 0, 0, 0},
      {"2\n", true, true, 0, 1, 0, 0},
      {"3\n3\n1\n", true, true, 1, 0, 2, 0},  // item 3 has the key 4
      {"1\n2\n", false, false, 0, 1, 0, 1},
      {"3\n1\n", true, false, 1, 0, 0, 0},  // without back there are two items
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input);
    s_next = s_redo = s_back = 0;
    PipedInput in(input_path(), k.input);
    testing::internal::CaptureStdout();
    // The cast gives both branches of the conditional a common type; a lambda and a bare nullptr
    // have none.
    EXPECT_EQ(zs_txt_navigate(k.with_next ? [] { s_next++; } : static_cast<ZsTxtAction>(nullptr),
                              [] { s_redo++; },
                              k.with_back ? [] { s_back++; } : static_cast<ZsTxtAction>(nullptr),
                              "page", 0),
              1);
    const std::string out = captured();
    EXPECT_EQ(s_next, k.next);
    EXPECT_EQ(s_redo, k.redo);
    EXPECT_EQ(s_back, k.back);
    EXPECT_EQ(count_of(out, msg(10054)), static_cast<size_t>(k.no_next_messages));
    EXPECT_NE(out.find(msg(10010)), std::string::npos);
    // The back item is printed with each showing of the menu, once at first and once more after
    // every step back: three times when back ran twice.
    EXPECT_EQ(count_of(out, msg(10005)), k.with_back ? 1 + static_cast<size_t>(k.back) : 0);
  }
  // A first page offers to quit instead of going back.
  PipedInput in(input_path(), "1\n");
  testing::internal::CaptureStdout();
  zs_txt_navigate([] {}, [] {}, [] {}, "page", 1);
  const std::string out = captured();
  EXPECT_NE(out.find(msg(10006)), std::string::npos);
  EXPECT_EQ(out.find(msg(10005)), std::string::npos);
}

TEST_F(ZsTxt, Prompts) {
  struct Int {
    const char* input;
    int minus;
    int empty_ok;
    const char* def;
    int result;
    int value;
    size_t refusals;
  };
  // A minus sign is refused unless allowed. With empty_ok an empty line returns 0 and leaves the
  // value alone, even though a default of 5 is given; otherwise it takes the default, or asks
  // again without a refusal if there is none. A number too large for an int becomes 2147483647.
  const Int ints[] = {
      {"\n", 0, 0, "5", 1, 5, 0},   {"-3\n7\n", 0, 0, "5", 1, 7, 1}, {"-3\n", 1, 0, "", 1, -3, 0},
      {"\n", 0, 1, "5", 0, -1, 0},  {"\n\n12\n", 0, 0, "", 1, 12, 0}, {"x1\n2\n", 0, 0, "", 1, 2, 1},
      {"99999999999\n", 0, 0, "", 1, 2147483647, 0},
  };
  for (const Int& k : ints) {
    SCOPED_TRACE(k.input);
    PipedInput in(input_path(), k.input);
    int value = -1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(zs_txt_getint(10003, k.minus, k.empty_ok, k.def, &value), k.result);
    const std::string out = captured();
    EXPECT_EQ(value, k.value);
    EXPECT_EQ(count_of(out, msg(10050)), k.refusals);
    EXPECT_NE(out.find("\n" + msg(10003) + "\n[" + k.def + "] ?: "), std::string::npos) << out;
  }
  struct Str {
    const char* input;
    int blanks;
    const char* def;
    const char* text;
    size_t refusals;
  };
  // With blanks set to 0 a space or a tab inside the answer is refused with 10053 and the question
  // is asked again.
  const Str strs[] = {
      {"a b\nab\n", 0, "", "ab", 1}, {"a\tb\nab\n", 0, "", "ab", 1}, {"a b\n", 1, "", "a b", 0},
      {"\n", 0, "def", "def", 0},    {"\n\nx\n", 0, "", "x", 0},
  };
  for (const Str& k : strs) {
    SCOPED_TRACE(k.input);
    PipedInput in(input_path(), k.input);
    char text[256] = "";
    testing::internal::CaptureStdout();
    EXPECT_EQ(zs_txt_getstr(u"Name", k.blanks, k.def, text), 1);
    const std::string out = captured();
    EXPECT_STREQ(text, k.text);
    EXPECT_EQ(count_of(out, msg(10053)), k.refusals);
  }
  const std::string long_answer(1000, 'z');
  PipedInput in(input_path(), long_answer + "\n");
  char text[256];
  testing::internal::CaptureStdout();
  zs_txt_getstr(u"Name", 0, "", text);
  captured();
  // The 1000 characters are cut to 255, which with the terminator fills the 256-byte buffer
  // exactly.
  EXPECT_EQ(std::string(text), long_answer.substr(0, 255));
}

TEST_F(ZsTxt, ColumnsTitlesListsAndRules) {
  struct Case {
    const char* columns;
    int width;
  };
  // Text after the digits, an empty value, zero and a number too large all fall back to 80 and are
  // not used in part: "10x" doesn't give 10.
  for (const Case& k : {Case{"100", 100}, Case{"10x", 80}, Case{"", 80}, Case{"0", 80},
                        Case{"99999999999999", 80}, Case{"40", 40}}) {
    SCOPED_TRACE(k.columns);
    SetEnvironmentVariableA("COLUMNS", k.columns);
    zs_txt_init_columns();
    EXPECT_EQ(zs_txt_columns(), k.width);
    testing::internal::CaptureStdout();
    zs_txt_rule(1, '-', 0);
    EXPECT_EQ(captured(), "\n" + std::string(k.width, '-') + "\n");
  }
  SetEnvironmentVariableA("COLUMNS", nullptr);
  zs_txt_init_columns();
  testing::internal::CaptureStdout();
  zs_txt_title(u"Hello", 1, 1);
  // Centring "Hello" leaves 80 - 5 = 75 free columns, and the odd one goes to the left: 38 blanks,
  // not 37. The underline is as long as the title.
  EXPECT_EQ(captured(), "\n" + std::string(38, ' ') + "Hello\n" + std::string(38, ' ') + "-----\n\n");
  testing::internal::CaptureStdout();
  zs_txt_title(u"Hi", 0, 0);
  EXPECT_EQ(captured(), "Hi\n--\n\n");
  TxtMenu m = three(nullptr, 0);
  testing::internal::CaptureStdout();
  zs_txt_list(u"Header", m.items);
  // Items are padded to nine characters, so "beta" gets five blanks and "alpha" four.
  EXPECT_EQ(captured(), "    Header\n  1 alpha    \n  2 beta     \n  3 gamma    \n");
  // Called only to free the menu's arrays; the answers are ignored.
  result_of(&m);
  testing::internal::CaptureStdout();
  zs_txt_message(1, 10022, 1);
  EXPECT_EQ(captured(), "\n" + msg(10022) + "\n\n");
  PipedInput in(input_path(), "\n");
  testing::internal::CaptureStdout();
  zs_txt_pause(10022, u"more");
  const std::string out = captured();
  EXPECT_NE(out.find("\n\nmore\n\n" + msg(10015)), std::string::npos);
  EXPECT_EQ(count_of(out, std::string(80, '=')), 2u);
}

// A page whose "continue" step shows the same page again, as the summary's
// space check does when its question is answered "no".
void reshown_page() { zs_txt_navigate(reshown_page, nullptr, nullptr, "page", 0); }

// Where the input ends while an answer is still needed, the program says
// so and ends with -1 instead of asking for ever (or nesting pages without
// end).
void end_of_input_case(int which) {
  // A death test matches only what the child writes to stderr, so the message printed on stdout
  // has to be sent there.
  stdout_to_stderr();
  int value = 0;
  char text[256];
  switch (which) {
    // The default is -1 because a question with a default would take it at the end of input and
    // return normally.
    case 0: zs_txt_yesno(u"Sure?", -1); break;
    case 1: zs_txt_getint(10003, 0, 0, "", &value); break;
    case 2: zs_txt_getstr(u"Name", 0, "", text); break;
    case 3: zs_txt_navigate(nullptr, [] {}, nullptr, "page", 0); break;
    case 4: zs_txt_confirm_del(); break;
    case 5: reshown_page(); break;
    default: break;
  }
  // Status 0 differs from the expected 255, so a call that returns makes the test fail.
  exit(0);  // never reached when the toolkit ends the program
}

TEST_F(ZsTxt, EndOfInputEndsTheProgram) {
  for (int which = 0; which < 6; which++) {
    SCOPED_TRACE(which);
    // Case 3 first chooses the next step it doesn't have, which makes the page ask again, and only
    // then meets the end of input.
    PipedInput in(input_path(), which == 3 ? "1\n" : "");
    // An exit code keeps only its low eight bits, so -1 is seen as 255. Each case runs in a child
    // process, so ending the program doesn't stop the loop.
    EXPECT_EXIT(end_of_input_case(which), ::testing::ExitedWithCode(255),
                ::testing::EndsWith(msg(10023) + "\n"));
  }
}

}  // namespace
