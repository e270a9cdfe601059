// Tests of the attribute converters: keyword tables with their fallbacks,
// colour pairs, every list converter and the list values' copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/tests/res_fixture.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifconv.h"

namespace {

// Each test turns attribute text into a stored value with convert(), which looks the name up, runs
// the converter while catching both output streams, and notes the value in made_. Tests then
// compare the value and the exact stderr text. The values stay alive until TearDown, so tests may
// read the returned pointers freely but must not free them.
class ConvTest : public ResTest {
 protected:
  // Converts through the table's row for the name; the value is kept for freeing.
  intptr_t convert(const char16_t* name, const std::string& text, std::string* err = nullptr,
                   std::string* out = nullptr) {
    int32_t kind = 0;
    int32_t code = _uif_attr_code(name, &kind);
    // A non-fatal check, because gtest's ASSERT macros need a function returning void. With an
    // unknown name the conversion still runs, with code -1, and the failure shows the name.
    EXPECT_GE(code, 0) << narrow_of(name);
    intptr_t value = 0;
    std::u16string wide = wide_of(text);
    std::string printed;
    // The two captures are nested: the inner one collects stdout into printed, the outer one
    // returns stderr. One conversion can therefore be checked on both streams.
    std::string e = uif_stderr_of([&] {
      printed = uif_stdout_of([&] { uif_cvt_ws_to_arg(wide.c_str(), code, kind, &value); });
    });
    if (err != nullptr) *err = e;
    if (out != nullptr) *out = printed;
    // Plain integers and zero results are recorded too, so _uif_attr_free_value has to decide by
    // the code whether there is anything to release. After "42" for Rows it receives the number
    // 42, not a pointer.
    made_.push_back({code, value, 0});
    return value;
  }
  // The values go before the base fixture is torn down, while whatever ResTest set up still
  // exists.
  void TearDown() override {
    for (uifAttribute& a : made_) _uif_attr_free_value(&a);
    ResTest::TearDown();
  }
  std::vector<uifAttribute> made_;
};

std::vector<std::string> wide_items(intptr_t value) {
  std::vector<std::string> out;
  auto* list = reinterpret_cast<ZelWchar**>(value);
  // A null list counts as zero items. XAR_COUNT takes the address of the list pointer, which is
  // why the value is first put into a local variable.
  int32_t n = list == nullptr ? 0 : XAR_COUNT(&list);
  for (int32_t i = 0; i < n; i++) out.push_back(narrow_of(list[i]));
  return out;
}

// Integers of an int32 list, or both numbers of each pair of a pair list.
std::vector<int32_t> ints(intptr_t value, int32_t per_element = 1) {
  auto* list = reinterpret_cast<int32_t*>(value);
  // XAR_COUNT gives elements, not integers, so pair lists need per_element = 2: "1,10 2,20" has 2
  // elements and yields 2 * 2 = 4 integers. A null list gives an empty range.
  int32_t n = list == nullptr ? 0 : XAR_COUNT(&list);
  return std::vector<int32_t>(list, list + n * per_element);
}

// Name look-up ignores letter case, and two names may share one code, as Exec and Execute do. A
// trailing star adds the 0x8000 bit, so "Label*" gives 1 + 32768 = 32769, while an unknown name
// gives -1. The kind pointer may be null when only the code is wanted.
TEST_F(ConvTest, NamesAndCodes) {
  const struct {
    const char16_t* name;
    int32_t code;
  } cases[] = {{u"LABEL", 1},   {u"Label", 1},      {u"label", 1},   {u"Label*", 1 | 0x8000},
               {u"Image", 145}, {u"IconImage", 145}, {u"Exec", 4116}, {u"Execute", 4116},
               {u"Accelerator", -1}, {u"", 10496}};
  for (const auto& c : cases) EXPECT_EQ(_uif_attr_code(c.name, nullptr), c.code) << narrow_of(c.name);
}

// An unknown word is not a failure: the converter warns and stores a default. Some defaults equal
// a valid answer, as with LabelJustify, where "centre" and "x" both give 102, so only the stderr
// text tells the two cases apart.
TEST_F(ConvTest, KeywordsAndFallbacks) {
  const struct {
    const char16_t* attribute;
    const char* word;
    intptr_t value;
    const char* warning;  // "" when the word is known
  } cases[] = {
      {u"Orientation", "vertical", 1, ""},
      {u"Orientation", "VERTICAL", 1, ""},
      {u"Orientation", "diagonal", 2,
       "UIF : invalid orientation parameter \"diagonal\". (Assuming Horizontal)"},
      {u"VerticalScrollBarPos", "up", 2, "Invalid vertical scroll bar position\"up\". Assuming Right"},
      {u"SelectionPolicy", "None", 3, ""},
      {u"SelectionPolicy", "some", 1, "Invalid selection policy keyword \"some\". Assuming Multiple"},
      {u"NodePlacement", "bottomrightup", 8, ""},
      {u"NodePlacement", "x", 1, "Invalid node placement keyword \"x\". Assuming TopLeftAcross"},
      {u"IndentStyle", "x", 2, "Invalid indent style keyword \"x\". (Assuming Spaced)"},
      {u"LinkStyle", "Default", 2, ""},
      {u"LinkStyle", "Line", 2, ""},
      {u"LinkStyle", "x", 1, "UIF: Invalid link style keyword \"x\". (Assuming None)"},
      {u"NodeStyle", "x", 2, "UIF: Invalid node style keyword \"x\". (Assuming TextOnly)"},
      {u"ChildOrder", "None", 2, ""},
      {u"ChildOrder", "x", 1, "UIF: Invalid child order keyword \"x\". (Assuming Alphabetical)"},
      {u"RootPosition", "x", 2, "UIF: Invalid root position keyword \"x\". (Assuming MiddleLeft)"},
      {u"SelectionType", "x", 1, "UIF : invalid selection type parameter \"x\". (Assuming Cell)"},
      {u"DataType", "FLOAT", 2, ""},
      {u"DataType", "x", 3, "UIF: invalid DataType type parameter \"x\". (Assuming String)"},
      {u"LabelJustify", "centre", 102, ""},
      {u"LabelJustify", "x", 102, "invalid label justification \"x\". (Assuming center)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(narrow_of(c.attribute)) + " " + c.word);
    std::string err;
    EXPECT_EQ(convert(c.attribute, c.word, &err), c.value);
    // The message is compared whole, prefix and line end included, so a change of spacing or
    // punctuation in a warning fails its row. A row whose warning starts with the terminating 0
    // demands that stderr stay silent.
    EXPECT_EQ(err, c.warning[0] == 0 ? std::string() : std::string("UIF WARNING: ") + c.warning + "\n");
  }
}

// This is the case that needs the stdout capture in convert(): the text is echoed there and the
// stored value remains 0.
TEST_F(ConvTest, KeywordWithoutConverterPrintsWhatItGot) {
  std::string out;
  EXPECT_EQ(convert(u"CancelID", "seven", nullptr, &out), 0);
  EXPECT_EQ(out, "got \"seven\"\n");
}

TEST_F(ConvTest, IntegersAndStrings) {
  // Integers are held directly in the intptr_t, whereas the two string attributes below hold a
  // pointer to wide text.
  EXPECT_EQ(convert(u"Rows", "42"), 42);
  EXPECT_EQ(narrow_of(reinterpret_cast<ZelWchar*>(convert(u"Value", "a b"))), "a b");
  // Text before the bar is the default label and text after it the translation. Without Japanese
  // mode the first part is kept.
  EXPECT_EQ(narrow_of(reinterpret_cast<ZelWchar*>(convert(u"label", "Open|Hiraku"))), "Open");
}

// The stored value points to two colour numbers, foreground at index 0 and background at index 1.
// The order of conversions matters here, since a later one can take over a colour from an earlier
// one, even across different attributes.
TEST_F(ConvTest, ColourPairKeepsItsRecordForTheRun) {
  const int32_t* both = reinterpret_cast<const int32_t*>(
      convert(u"DefaultColor", "foreground red background #100100100"));
  ASSERT_NE(both, nullptr);
  int32_t red = _uif_color_find(u"red");
  EXPECT_EQ(both[0], red);
  EXPECT_EQ(both[1], _uif_color_find(u"#100100100"));
  // Naming only the background keeps the foreground of the value before.
  const int32_t* half = reinterpret_cast<const int32_t*>(convert(u"MenuColor", "background blue"));
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half[0], red);
  EXPECT_EQ(half[1], _uif_color_find(u"blue"));
  std::string err;
  // With no usable definition the result is 0, not a half-filled pair, even though a foreground
  // was known from the conversions before. The one faulty text gives three warnings, and their
  // order is part of the check.
  EXPECT_EQ(convert(u"InputColor", "sideways red foreground", &err), 0);
  EXPECT_EQ(err,
            "UIF WARNING: Invalid resource value sideways\n"
            "UIF WARNING: Invalid color definition on line 0\n"
            "UIF WARNING: Invalid color definition on line 0\n");
}

TEST_F(ConvTest, PlainLists) {
  // Quotes join words into one item, so four words become three items.
  EXPECT_EQ(wide_items(convert(u"items", "a \"b c\" d")),
            (std::vector<std::string>{"a", "b c", "d"}));
  // The bar is handled inside list items as well: "L1|T1" contributes just L1, and the names
  // around it pass unchanged.
  EXPECT_EQ(wide_items(convert(u"itemList", "n1 L1|T1 n2")),
            (std::vector<std::string>{"n1", "L1", "n2"}));
  EXPECT_EQ(ints(convert(u"ColumnOrder", "3 1 2")), (std::vector<int32_t>{3, 1, 2}));
  EXPECT_EQ(ints(convert(u"ColumnWidths", "1,10 2,20"), 2), (std::vector<int32_t>{1, 10, 2, 20}));
  // Column numbers are written from 1 but stored from 0, so "1,left 3,right" becomes 0,101 and
  // 2,103. ColumnOrder and ColumnWidths above keep their numbers as written.
  EXPECT_EQ(ints(convert(u"ColumnJustify", "1,left 3,right"), 2),
            (std::vector<int32_t>{0, 101, 2, 103}));
  EXPECT_EQ(convert(u"items", ""), 0);
}

TEST_F(ConvTest, TranslatedListsInJapaneseMode) {
  // The language is set before the conversion because the translation is picked while converting.
  // Of "One|Ichi Two", the first item yields Ichi; the second has no translation, so it is
  // reported but still kept as Two.
  zel_set_lang_code(ZEL_LANG_JAPANESE);
  std::string err;
  EXPECT_EQ(wide_items(convert(u"Headers", "One|Ichi Two", &err)),
            (std::vector<std::string>{"Ichi", "Two"}));
  EXPECT_EQ(err, "UIF *ERROR*: Translation missing for: Two\n");
}

TEST_F(ConvTest, ShortcutListKeepsOnlyValidStrings) {
  std::string err;
  // These items are narrow strings, so wide_items cannot read them. The bare S is dropped with a
  // warning and the shortcuts on both sides of it move together, leaving 2 entries.
  auto* list = reinterpret_cast<char**>(convert(u"ConflictAccel", "Ctrl+S S Alt+Shift+X", &err));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(XAR_COUNT(&list), 2);
  EXPECT_STREQ(list[0], "Ctrl+S");
  EXPECT_STREQ(list[1], "Alt+Shift+X");
  EXPECT_EQ(err, "UIF WARNING: No modifier for letter or number, line 0 ignored\n");
}

// Brackets become items of their own whether or not spaces surround them. Misuse is reported but
// does not shorten the list: "@f[@g[x]]" gives three errors and still all seven items. An opening
// bracket with no function before it is an invalid use; one that follows a function's plain
// argument, as in "@f x[y]", is an invalid position.
TEST_F(ConvTest, FunctionArguments) {
  const struct {
    const char* text;
    std::vector<std::string> items;
    const char* errors;
  } cases[] = {
      {"prog @f[a b] c", {"prog", "@f", "[", "a", "b", "]", "c"}, ""},
      {"@f [ a ]", {"@f", "[", "a", "]"}, ""},
      {"@f[@g[x]]", {"@f", "[", "@g", "[", "x", "]", "]"},
       "UIF *ERROR*: cannot have nested functions\n"
       "UIF *ERROR*: Invalid use of function parameter delimiter '['\n"
       "UIF *ERROR*: Invalid use of function parameter delimiter ']'\n"},
      {"a [b]", {"a", "[", "b", "]"},
       "UIF *ERROR*: Invalid use of function parameter delimiter '['\n"},
      {"@f x[y]", {"@f", "x", "[", "y", "]"},
       "UIF *ERROR*: Invalid position of function parameter delimiter '['\n"},
      {"x]", {"x", "]"}, "UIF *ERROR*: Invalid use of function parameter delimiter ']'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string err;
    EXPECT_EQ(wide_items(convert(u"ExecuteArgs", c.text, &err)), c.items);
    EXPECT_EQ(err, c.errors);
  }
}

// Semicolons separate entries, and each entry is a column number followed by its strings. A faulty
// entry is dropped alone: "1 a A; 2 b" keeps the first. When none is left, a second message says
// so and the count is 0.
TEST_F(ConvTest, ColumnEntries) {
  const struct {
    const char16_t* attribute;
    const char* text;
    int32_t entries;
    const char* errors;
  } cases[] = {
      {u"OptionColumns", "1 a A b B; 3 c C", 2, ""},
      {u"OptionColumns", "1 a A b", 0,
       "UIF *ERROR*: Should have name and label for each OptionColumn entry (line 0)\n"
       "UIF WARNING: No valid OptionColumns data found on line 0\n"},
      {u"OptionColumns", "1 a A; 2 b", 1,
       "UIF *ERROR*: Should have name and label for each OptionColumn entry (line 0)\n"},
      {u"CheckColumns", "2 On Off", 1, ""},
      {u"CheckColumns", "2 On", 0,
       "UIF *ERROR*: Should have two labels for CheckColumns (line 0)\n"
       "UIF WARNING: No valid CheckColumns data found on line 0\n"},
      {u"CheckColumns", "x On Off", 0,
       "UIF *ERROR*: Malformed CheckColumns data at line 0\n"
       "UIF WARNING: No valid CheckColumns data found on line 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string err;
    auto* list = reinterpret_cast<uifColumnEntry*>(convert(c.attribute, c.text, &err));
    EXPECT_EQ(list == nullptr ? 0 : XAR_COUNT(&list), c.entries);
    EXPECT_EQ(err, c.errors);
    // Only the first row expects two entries. Its second entry, "3 c C", shows the column stored
    // from 0, so 3 becomes 2, with the name and label as separate strings.
    if (c.entries == 2) {
      EXPECT_EQ(list[1].column, 2);
      EXPECT_EQ(wide_items(reinterpret_cast<intptr_t>(list[1].strings)),
                (std::vector<std::string>{"c", "C"}));
    }
  }
}

// Each Name opens a new set and the keyword/value pairs after it belong to that set. An error
// discards the whole text, even when a Name came first, whereas an unknown justification merely
// warns and the column is kept.
TEST_F(ConvTest, NodeTypesAndTreeColumns) {
  const struct {
    const char16_t* attribute;
    const char* text;
    int32_t sets;
    const char* errors;
  } cases[] = {
      {u"NodeType", "Name t1 HelpText \"h t\" Name t2 PrefixString p", 2, ""},
      {u"NodeType", "HelpText h", 0, "UIF *ERROR*: No Node Type Name to apply attribute <HelpText> to\n"},
      {u"NodeType", "Name t1 Colour red", 0, "UIF *ERROR*: Invalid keyword <Colour> for Node Type\n"},
      {u"NodeType", "Name t1 HelpText", 0, "UIF *ERROR*: NodeType requires type/value pairs\n"},
      {u"TreeColumn", "Name c1 Title T Width 40 Justify centre", 1, ""},
      {u"TreeColumn", "Name c1 Justify center", 1,
       "UIF WARNING: Unknown justification keyeord center, using UIF_JUSTIFY_LEFT\n"},
      {u"TreeColumn", "Width 4", 0, "UIF *ERROR*: No TreeColumn Name to apply attribute <Width> to\n"},
      {u"TreeColumn", "Name c1 Title", 0, "UIF *ERROR*: TreeColumn requires type/value pairs\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string err;
    void* list = reinterpret_cast<void*>(convert(c.attribute, c.text, &err));
    EXPECT_EQ(list == nullptr ? 0 : XAR_COUNT(&list), c.sets);
    EXPECT_EQ(err, c.errors);
  }
  auto** columns = reinterpret_cast<uifAttribute**>(
      convert(u"TreeColumn", "Name c1 Title T Width 40 Justify right"));
  ASSERT_NE(columns, nullptr);
  // Each column is itself a counted array of attributes, in the order written: Name, Title, Width,
  // Justify. Name is narrow text and Title wide text, while Width and Justify are plain numbers.
  uifAttribute* entries = columns[0];
  ASSERT_EQ(XAR_COUNT(&entries), 4);
  EXPECT_STREQ(reinterpret_cast<const char*>(entries[0].value), "c1");
  EXPECT_EQ(narrow_of(reinterpret_cast<ZelWchar*>(entries[1].value)), "T");
  EXPECT_EQ(entries[2].value, 40);
  EXPECT_EQ(entries[3].value, 103);
}

TEST_F(ConvTest, ListValuesCopyWholeAndShareNoText) {
  const struct {
    const char16_t* attribute;
    const char* text;
  } cases[] = {{u"items", "a b"},
               {u"ConflictAccel", "Ctrl+A"},
               {u"OptionColumns", "1 a A"},
               {u"NodeType", "Name n HelpText h"},
               {u"ColumnWidths", "1,2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow_of(c.attribute));
    intptr_t value = convert(c.attribute, c.text);
    // The source borrows the pointer that made_ already holds, so it is not freed here. The copy
    // is freed at the end of the loop and the original in TearDown, which would expose any memory
    // the two shared.
    uifAttribute source{_uif_attr_code(c.attribute, nullptr), value, 0};
    uifAttribute copy{};
    ASSERT_EQ(_uif_attr_copy(&source, &copy), 1);
    ASSERT_NE(copy.value, 0);
    EXPECT_NE(copy.value, value);
    void* list = reinterpret_cast<void*>(copy.value);
    // Only the "items" row starts with a small i. Its elements are string pointers, so they must
    // differ between the lists while the texts stay equal; a copy of the outer array alone would
    // fail.
    if (c.attribute[0] == u'i') {
      EXPECT_NE(static_cast<void**>(list)[0], reinterpret_cast<void**>(value)[0]);
      EXPECT_EQ(wide_items(copy.value), wide_items(value));
    }
    _uif_attr_free_value(&copy);  // under the sanitizers: nothing leaks or is freed twice
  }
}

}  // namespace
