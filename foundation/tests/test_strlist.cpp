// Tests of the string lists and their text utilities: copies, bounded
// copies and conversions, trimming, newline cuts, containment, wildcards,
// list building, searching, sorting, copying, printing, words and joins.
#include "foundation/strlist.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/ptrarray.h"
#include "foundation/xarray.h"

namespace {

std::string captured() {
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

char** make_list(std::initializer_list<const char*> texts) {
  char** list = nullptr;
  for (const char* t : texts) zel_strlist_insert(&list, -1, t);
  return list;
}

ZelWchar** make_wlist(std::initializer_list<const char16_t*> texts) {
  ZelWchar** list = nullptr;
  for (const char16_t* t : texts) zel_wstrlist_insert(&list, -1, t);
  return list;
}

std::vector<std::string> contents(char** list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < XAR_COUNT(&list); i++) out.push_back(list[i] ? list[i] : "<null>");
  return out;
}

std::vector<std::u16string> wcontents(ZelWchar** list) {
  std::vector<std::u16string> out;
  for (int32_t i = 0; i < XAR_COUNT(&list); i++) out.push_back(list[i] ? list[i] : u"<null>");
  return out;
}

using Texts = std::vector<std::string>;
using WTexts = std::vector<std::u16string>;

// Text utilities.

TEST(StrList, DuplicatesAreNewCopies) {
  char* a = zel_strdup("abc");
  EXPECT_STREQ(a, "abc");
  ZelWchar* w = zel_wstrdup(u"wide");
  EXPECT_EQ(std::u16string(w), u"wide");
  EXPECT_EQ(zel_strdup(nullptr), nullptr);
  EXPECT_EQ(zel_wstrdup(nullptr), nullptr);
  rlsmem(a);
  rlsmem(w);
}

TEST(StrList, FormattedCopies) {
  char* s = zel_strdup_printf("%s-%d", "ab", 12);
  EXPECT_STREQ(s, "ab-12");
  ZelWchar* w = zel_wstrdup_printf("%s:%d", "x", 3);
  EXPECT_EQ(std::u16string(w), u"x:3");
  char buffer[32] = "head ";
  EXPECT_EQ(zel_strcat_printf(buffer, "%d+%d", 1, 2), buffer);
  EXPECT_STREQ(buffer, "head 1+2");
  rlsmem(s);
  rlsmem(w);
}

TEST(StrList, FormattedCopiesKeepTheirLimits) {
  const std::string big(12000, 'x');
  char* s = zel_strdup_printf("%s", big.c_str());
  EXPECT_EQ(strlen(s), static_cast<size_t>(ZEL_STRDUP_PRINTF_BYTES - 1));
  ZelWchar* w = zel_wstrdup_printf("%s", big.c_str());
  int32_t units = 0;
  while (w[units] != 0) units++;
  EXPECT_EQ(units, ZEL_WIDE_PRINTF_UNITS - 1);
  rlsmem(s);
  rlsmem(w);
}

TEST(StrList, BoundedCopies) {
  struct Case {
    int length;
    int32_t n;
    int result;
  } cases[] = {{255, 256, 0}, {256, 256, 1}, {0, 1, 0}, {1, 1, 1}, {3, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " into " << c.n);
    const std::string text(c.length, 'a');
    const std::u16string wide(c.length, u'a');
    std::vector<char> out(300, '#');
    std::vector<ZelWchar> wout(300, u'#');
    EXPECT_EQ(zel_strcpy_bounded(text.c_str(), c.n, out.data()), c.result);
    EXPECT_EQ(zel_wstrcpy_bounded(wide.c_str(), c.n, wout.data()), c.result);
    EXPECT_EQ(zel_strtows_bounded(text.c_str(), c.n, wout.data()), c.result);
    EXPECT_EQ(zel_wstostr_bounded(wide.c_str(), c.n, out.data()), c.result);
    if (c.n == 0) {
      EXPECT_EQ(out[0], '#');  // no room: nothing written
    } else {
      EXPECT_EQ(std::string(out.data()), c.result == 0 ? text : "");
      EXPECT_EQ(std::u16string(wout.data()), c.result == 0 ? wide : u"");
    }
  }
}

// The conversions work on a copy sized for the source, so a source longer
// than any fixed working buffer converts whole when the destination has room.
TEST(StrList, BoundedConversionsOfLongTexts) {
  const std::string text(20000, 'q');
  const std::u16string wide(20000, u'q');
  std::vector<ZelWchar> wout(20001);
  std::vector<char> out(20001);
  EXPECT_EQ(zel_strtows_bounded(text.c_str(), 20001, wout.data()), 0);
  EXPECT_EQ(std::u16string(wout.data()), wide);
  EXPECT_EQ(zel_wstostr_bounded(wide.c_str(), 20001, out.data()), 0);
  EXPECT_EQ(std::string(out.data()), text);
  EXPECT_EQ(zel_strtows_bounded(text.c_str(), 20000, wout.data()), 1);
  EXPECT_EQ(wout[0], 0);
}

TEST(StrList, BoundedWideAppend) {
  struct Case {
    const char16_t* destination;
    const char16_t* source;
    int32_t n;
    const char16_t* expected;
    int result;
  } cases[] = {
      {u"ab", u"cd", 5, u"abcd", 0}, {u"ab", u"cd", 9, u"abcd", 0}, {u"ab", u"cd", 4, u"abc", 1},
      {u"ab", u"cd", 3, u"ab", 1},   {u"", u"", 1, u"", 0},         {u"", u"xyz", 2, u"x", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n);
    std::vector<ZelWchar> buffer(16, u'#');
    std::u16string start(c.destination);
    std::copy(start.begin(), start.end(), buffer.begin());
    buffer[start.size()] = 0;
    EXPECT_EQ(zel_wstrcat_bounded(buffer.data(), c.source, c.n), c.result);
    EXPECT_EQ(std::u16string(buffer.data()), c.expected);
    EXPECT_EQ(buffer[c.n], u'#');  // nothing written at or beyond n
  }
}

TEST(StrList, Trim) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"  ab \nmore text", "ab"}, {"ab", "ab"},       {"\t x y  ", "x y"}, {"   ", ""},
      {"", ""},                   {"a\n b", "a"},     {"\n\nab\n", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string copy(c.text);
    EXPECT_STREQ(zel_str_trim(copy.data()), c.expected);
  }
  EXPECT_EQ(zel_str_trim(nullptr), nullptr);
}

TEST(StrList, NewlineCuts) {
  char narrow[] = "a\nb\nc";
  EXPECT_STREQ(zel_str_cut_newline(narrow), "a");
  char16_t wide[] = u"a\nb\nc";
  EXPECT_EQ(std::u16string(zel_wstr_cut_newline(wide)), u"a\nb");
  char plain[] = "plain";
  EXPECT_STREQ(zel_str_cut_newline(plain), "plain");
  EXPECT_EQ(zel_str_cut_newline(nullptr), nullptr);
  EXPECT_EQ(zel_wstr_cut_newline(nullptr), nullptr);
}

TEST(StrList, WideContains) {
  struct Case {
    const char16_t* text;
    const char16_t* part;
    int expected;
  } cases[] = {
      {u"abc", u"cd", 1},   // a beginning of the part at the very end
      {u"abc", u"x", 0},    {u"abc", u"b", 1},    {u"abc", u"abc", 1}, {u"abc", u"abcd", 1},
      {u"abc", u"bcx", 1},  {u"abc", u"bd", 0},   {u"abc", u"", 1},    {u"", u"", 0},
      {u"", u"a", 0},       {u"abc", u"xa", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "part of length " << std::u16string(c.part).size());
    EXPECT_EQ(zel_wstr_contains(c.text, c.part), c.expected);
  }
}

TEST(StrList, WildcardMatch) {
  struct Case {
    const char* name;
    const char* pattern;
    int expected;
  } cases[] = {
      {"abc", "a?c", 1}, {"abc", "a?", 0},    {"abc", "*", 1},     {"a", "a*?", 0},
      {"ab", "a*?", 1},  {"abc", "a*c", 1},   {"abc", "*b", 0},    {"abc", "ABC", 0},
      {"", "*", 1},      {"", "", 1},         {"", "?", 0},        {"abcbc", "a*bc", 1},
      {"a", "a*", 1},    {"abc", "abcd", 0},  {"abcd", "abc", 0},  {"x.txt", "*.txt", 1},
      {"x.txt", "*.t?t", 1}, {"x.txt", "*.doc", 0}, {"aXbXc", "*X*X*", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " / " << c.pattern);
    EXPECT_EQ(pfu_wildcard_match(c.name, c.pattern), c.expected);
  }
  EXPECT_EQ(pfu_has_wildcard("a*b"), 1);
  EXPECT_EQ(pfu_has_wildcard("a?b"), 1);
  EXPECT_EQ(pfu_has_wildcard("ab"), 0);
}

TEST(StrList, CursorAppend) {
  char buffer[16];
  memset(buffer, '#', sizeof buffer);
  char* cursor = buffer;
  EXPECT_EQ(zel_str_cursor_append(&cursor, "ab"), buffer);
  EXPECT_EQ(zel_str_cursor_append(&cursor, "cde"), buffer + 2);
  EXPECT_EQ(cursor, buffer + 5);
  EXPECT_EQ(std::string(buffer, 6), "abcde#");  // no terminator
  ZelWchar wbuffer[8] = {};
  ZelWchar* wcursor = wbuffer;
  zel_wstr_cursor_append(&wcursor, u"xy");
  EXPECT_EQ(zel_wstr_cursor_append(&wcursor, u"z"), wbuffer + 2);
  EXPECT_EQ(std::u16string(wbuffer), u"xyz");
}

// Lists.

TEST(StrList, InsertCreatesAndPlacesCopies) {
  char** list = nullptr;
  const char text[] = "two";
  zel_strlist_insert(&list, -1, text);
  ASSERT_NE(list, nullptr);
  EXPECT_NE(list[0], text);  // a copy
  zel_strlist_insert(&list, 0, "one");
  zel_strlist_insert(&list, -1, "four");
  zel_strlist_insert(&list, 2, "three");
  EXPECT_EQ(contents(list), (Texts{"one", "two", "three", "four"}));
  int32_t elem_size = 0;
  XAR_PARAMS(&list, &elem_size, nullptr, nullptr, nullptr);
  EXPECT_EQ(elem_size, XAR_PTR_ELEM_SIZE);
  xar_ptr_free_mem(&list);
  EXPECT_EQ(list, nullptr);

  ZelWchar** wlist = nullptr;
  zel_wstrlist_insert(&wlist, -1, u"b");
  zel_wstrlist_insert(&wlist, 0, u"a");
  EXPECT_EQ(wcontents(wlist), (WTexts{u"a", u"b"}));
  xar_ptr_free_mem(&wlist);
}

TEST(StrList, Find) {
  char** list = make_list({"a", "b", "a", "B"});
  struct Case {
    const char* text;
    int32_t expected;
  } cases[] = {{"a", 0}, {"b", 1}, {"B", 3}, {"c", -1}, {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(zel_strlist_find(list, c.text), c.expected) << c.text;
  EXPECT_EQ(zel_strlist_find(nullptr, "a"), -1);
  ZelWchar** wlist = make_wlist({u"x", u"y"});
  EXPECT_EQ(zel_wstrlist_find(wlist, u"y"), 1);
  EXPECT_EQ(zel_wstrlist_find(wlist, u"Y"), -1);
  xar_ptr_free_mem(&list);
  xar_ptr_free_mem(&wlist);
}

TEST(StrList, AddSortedKeepsOrderWithoutDuplicates) {
  char** list = nullptr;
  struct Step {
    const char* text;
    int result;
  } steps[] = {{"m", 1}, {"c", 1}, {"x", 1}, {"c", 0}, {"a", 1}, {"n", 1}, {"x", 0}};
  for (const Step& s : steps) EXPECT_EQ(zel_strlist_add_sorted(&list, s.text), s.result) << s.text;
  EXPECT_EQ(contents(list), (Texts{"a", "c", "m", "n", "x"}));
  int32_t index = -5;
  EXPECT_EQ(zel_strlist_bsearch(list, "m", &index), 1);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(zel_strlist_bsearch(list, "o", &index), 0);
  EXPECT_EQ(index, 4);

  ZelWchar** wlist = nullptr;
  for (const char16_t* t : {u"b", u"a", u"b", u"c"}) zel_wstrlist_add_sorted(&wlist, t);
  EXPECT_EQ(wcontents(wlist), (WTexts{u"a", u"b", u"c"}));
  EXPECT_EQ(zel_wstrlist_bsearch(wlist, u"c", &index), 1);
  EXPECT_EQ(index, 2);
  xar_ptr_free_mem(&list);
  xar_ptr_free_mem(&wlist);
}

TEST(StrList, SortByBytesAndUnits) {
  char** list = make_list({"pear", "Apple", "apple", "fig", "\xE9t\xE9"});
  zel_strlist_sort(list);
  // Byte order: capitals before small letters, bytes above 0x7F last.
  EXPECT_EQ(contents(list), (Texts{"Apple", "apple", "fig", "pear", "\xE9t\xE9"}));
  ZelWchar** wlist = make_wlist({u"\u00e9", u"b", u"B", u"a"});
  zel_wstrlist_sort(wlist);
  EXPECT_EQ(wcontents(wlist), (WTexts{u"B", u"a", u"b", u"\u00e9"}));
  xar_ptr_free_mem(&list);
  xar_ptr_free_mem(&wlist);
}

TEST(StrList, CopyMakesNewTextsAndKeepsNulls) {
  char** list = make_list({"a", "b"});
  char* none = nullptr;
  XAR_APPEND(&list, 1, &none);
  char** copy = zel_strlist_copy(list);
  ASSERT_EQ(XAR_COUNT(&copy), 3);
  EXPECT_EQ(contents(copy), (Texts{"a", "b", "<null>"}));
  EXPECT_NE(copy[0], list[0]);
  xar_ptr_free_mem(&list);
  EXPECT_STREQ(copy[1], "b");  // still alive after the source is gone
  xar_ptr_free_mem(&copy);

  ZelWchar** wlist = make_wlist({u"w"});
  ZelWchar** wcopy = zel_wstrlist_copy(wlist);
  EXPECT_EQ(wcontents(wcopy), (WTexts{u"w"}));
  EXPECT_NE(wcopy[0], wlist[0]);
  xar_ptr_free_mem(&wlist);
  xar_ptr_free_mem(&wcopy);
}

TEST(StrList, Print) {
  char** list = make_list({"first", "second"});
  testing::internal::CaptureStdout();
  zel_strlist_print(list);
  EXPECT_EQ(captured(), "0::first\n1::second\n");
  ZelWchar** wlist = make_wlist({u"wide"});
  testing::internal::CaptureStdout();
  zel_wstrlist_print(wlist);
  EXPECT_EQ(captured(), "0::wide\n");
  testing::internal::CaptureStdout();
  zel_strlist_print(nullptr);
  zel_wstrlist_print(nullptr);
  EXPECT_EQ(captured(), "Bad xarray.\n\nBad xarray.\n\n");
  // A plain block is not an xarray either.
  char* plain[4] = {};
  testing::internal::CaptureStdout();
  zel_strlist_print(plain + 1);
  EXPECT_EQ(captured(), "Bad xarray.\n\n");
  xar_ptr_free_mem(&list);
  xar_ptr_free_mem(&wlist);
}

TEST(StrList, Words) {
  struct Case {
    const char* text;
    Texts words;
  } cases[] = {
      {"  one two\tthree  ", {"one", "two", "three"}},
      {"single", {"single"}},
      {"", {}},
      {"   \t ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char** list = zel_strlist_from_words(c.text);
    ASSERT_NE(list, nullptr);  // a new list even without words
    EXPECT_EQ(contents(list), c.words);
    ZelWchar** wlist = zel_wstrlist_from_words(c.text);
    ASSERT_NE(wlist, nullptr);
    ASSERT_EQ(XAR_COUNT(&wlist), static_cast<int32_t>(c.words.size()));
    for (size_t i = 0; i < c.words.size(); i++) {
      EXPECT_EQ(std::u16string(wlist[i]),
                std::u16string(c.words[i].begin(), c.words[i].end()));
    }
    xar_ptr_free_mem(&list);
    xar_ptr_free_mem(&wlist);
  }
}

TEST(StrList, WideListFromMultibyteList) {
  char** list = make_list({"a", "bc"});
  ZelWchar** wlist = nullptr;
  EXPECT_EQ(zel_wstrlist_from_strlist(list, &wlist), 2);
  EXPECT_EQ(wcontents(wlist), (WTexts{u"a", u"bc"}));
  // An existing wide list is emptied first.
  char** other = make_list({"z"});
  EXPECT_EQ(zel_wstrlist_from_strlist(other, &wlist), 1);
  EXPECT_EQ(wcontents(wlist), (WTexts{u"z"}));
  // An empty source still gives a list.
  ZelWchar** empty = nullptr;
  EXPECT_EQ(zel_wstrlist_from_strlist(nullptr, &empty), 0);
  EXPECT_NE(empty, nullptr);
  xar_ptr_free_mem(&list);
  xar_ptr_free_mem(&other);
  xar_ptr_free_mem(&wlist);
  xar_ptr_free_mem(&empty);
}

TEST(StrList, Join) {
  struct Case {
    std::vector<const char*> elements;
    int32_t start;
    const char* separator;
    int32_t n;
    const char* output;
    int result;
    int32_t last;
  } cases[] = {
      {{"ab", "cd"}, 0, ", ", 9, "ab, cd", 1, 1},
      {{"ab", "cd"}, 0, ", ", 8, "ab", 0, 0},
      {{"ab", "cd"}, 0, ", ", 4, "", 0, -1},
      {{"ab", "cd"}, 0, ", ", 5, "ab", 0, 0},
      {{"ab", "cd"}, 1, ", ", 9, "cd", 1, 1},
      {{"ab", "cd"}, 2, ", ", 9, "", 1, 1},
      {{"ab", "cd", "ef"}, 0, "", 7, "abcdef", 1, 2},
      {{"ab", "cd", "ef"}, 0, "", 6, "abcd", 0, 1},
      {{"ab", "", "ef"}, 0, "-", 20, "ab--ef", 1, 2},
      {{}, 0, ", ", 9, "", 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " n " << c.n);
    char** list = nullptr;
    for (const char* e : c.elements) zel_strlist_insert(&list, -1, e);
    std::vector<char> out(c.n + 8, '#');
    int32_t last = -99;
    EXPECT_EQ(zel_strlist_join(list, c.start, c.separator, c.n, out.data(), &last), c.result);
    EXPECT_STREQ(out.data(), c.output);
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(out[c.n], '#');  // nothing written at or beyond n
    xar_ptr_free_mem(&list);
  }
}

TEST(StrList, JoinWithoutRoomWritesNothing) {
  char** list = make_list({"ab"});
  char out[4] = "###";
  EXPECT_EQ(zel_strlist_join(list, 0, ",", 0, out, nullptr), 0);
  EXPECT_STREQ(out, "###");
  xar_ptr_free_mem(&list);
}

}  // namespace
