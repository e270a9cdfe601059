// Tests of the attribute-name table and the attribute-list primitives.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/getmem.h"
#include "foundation/strlist.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/tests/uif_fixture.h"
#include "uif/uifsrc/uifattr.h"

namespace {

using AttrTest = UifTest;

// Each row gives a name and the code and kind expected for it. Matching ignores case, and a
// trailing star adds UIF_INHERIT_BIT to the code of the name before it. The bare "*" therefore
// reduces to the empty name and yields 10496 with the bit set.
TEST_F(AttrTest, NamesGiveCodesAndKinds) {
  struct Case {
    const char16_t* name;
    int32_t code;
    int32_t kind;
  };
  const Case cases[] = {
      {u"LABEL", 1, UIF_KIND_STRING},          {u"Label", 1, UIF_KIND_STRING},
      {u"label", 1, UIF_KIND_STRING},          {u"Label*", 1 | UIF_INHERIT_BIT, UIF_KIND_STRING},
      {u"IconImage", 145, UIF_KIND_STRING},    {u"Image", 145, UIF_KIND_STRING},
      {u"Exec", 4116, UIF_KIND_STRING},        {u"execute", 4116, UIF_KIND_STRING},
      {u"FileData", 12288, UIF_KIND_FLAG},     {u"Rows", 36, UIF_KIND_INTEGER},
      {u"orientation", 2, UIF_KIND_KEYWORD},   {u"CancelID", 257, UIF_KIND_KEYWORD},
      {u"MenuColor", 290, UIF_KIND_PAIR},      {u"TreeColumn", 516, UIF_KIND_LIST},
      {u"", 10496, UIF_KIND_INTEGER},          {u"Accelerator", -1, -7},
      {u"NoSuchAttribute", -1, -7},            {u"*", 10496 | UIF_INHERIT_BIT, UIF_KIND_INTEGER},
  };
  for (const Case& c : cases) {
    // The start value -7 is no expected kind of a found name, so the -7 in the failing rows proves
    // that a failed look-up returns -1 and leaves the caller's kind untouched.
    int32_t kind = -7;
    EXPECT_EQ(_uif_attr_code(c.name, &kind), c.code) << wstostr_static(c.name);
    EXPECT_EQ(kind, c.kind) << wstostr_static(c.name);
  }
  // A null name is answered with -1, and the kind pointer may be null as well.
  EXPECT_EQ(_uif_attr_code(nullptr, nullptr), -1);
}

TEST_F(AttrTest, TableHoldsItsRowsInOrder) {
  const uifAttrRow* rows = _uif_attr_rows();
  EXPECT_STREQ(rows[0].name, "MessagesOff");
  EXPECT_STREQ(rows[39].name, "label");
  // The last row carries the empty name, which is why looking up u"" in the test above finds 10496
  // rather than failing.
  EXPECT_EQ(rows[UIF_ATTR_ROW_COUNT - 1].code, 10496);
  EXPECT_STREQ(rows[UIF_ATTR_ROW_COUNT - 1].name, "");
  int blanks = 0;
  // A blank row is named by one space, not by the empty string, so the last row is not counted
  // among the 22. Codes 13 and 54 in the next test are rows of this sort.
  for (int32_t i = 0; i < UIF_ATTR_ROW_COUNT; i++) blanks += std::strcmp(rows[i].name, " ") == 0;
  EXPECT_EQ(blanks, 22);
}

// Looking up by code ignores UIF_INHERIT_BIT, so 9 and 9 with the bit both give "Accelerator". The
// two directions are not symmetrical: that same name is refused by _uif_attr_code above, although
// its code has a kind and a name.
TEST_F(AttrTest, KindsAndNamesByCode) {
  struct Case {
    int32_t code;
    int32_t kind;
    const char* name;  // none: no row
  };
  const Case cases[] = {
      {1 | UIF_INHERIT_BIT, UIF_KIND_STRING, "label"},
      {145, UIF_KIND_STRING, "Image"},
      {4116, UIF_KIND_STRING, "Execute"},
      {9, UIF_KIND_STRING, "Accelerator"},
      {9 | UIF_INHERIT_BIT, UIF_KIND_STRING, "Accelerator"},
      {13, UIF_KIND_FLAG, " "},
      {54, UIF_KIND_PAIR, " "},
      {9999, UIF_KIND_NONE, nullptr},
  };
  for (const Case& c : cases) {
    // The buffer is filled beforehand so that code 9999, which has no row, can show that a failed
    // name look-up returns false and writes nothing.
    char name[64] = "untouched";
    EXPECT_EQ(_uif_attr_kind(c.code), c.kind) << c.code;
    EXPECT_EQ(_uif_attr_name(c.code, name, sizeof name), c.name != nullptr) << c.code;
    EXPECT_STREQ(name, c.name != nullptr ? c.name : "untouched") << c.code;
  }
}

// One attribute of each kind, with an owned value where the kind owns one.
uifAttribute sample(int32_t kind) {
  switch (kind) {
    case UIF_KIND_FLAG:
      return {12288, 0, 7};
    case UIF_KIND_STRING:
      // Strings, pairs and lists are built on the heap because the tests hand them to the
      // attribute free functions. The third word is 7 in each sample, so a copy that drops it is
      // noticed.
      return {1, reinterpret_cast<intptr_t>(zel_wstrdup(u"text")), 7};
    case UIF_KIND_INTEGER:
      return {36, 12, 7};
    case UIF_KIND_KEYWORD:
      return {2, 1, 7};
    case UIF_KIND_PAIR: {
      // A pair is one block of 8 bytes holding two int32_t values, and same_value compares just
      // those 8 bytes.
      auto* pair = static_cast<int32_t*>(getmem(8));
      pair[0] = 3;
      pair[1] = 4;
      return {290, reinterpret_cast<intptr_t>(pair), 7};
    }
    default: {
      int32_t values[] = {5, 6, 7};
      void* list = nullptr;
      xar_alloc_or_append(&list, 3, sizeof(int32_t), 1, values);
      return {51, reinterpret_cast<intptr_t>(list), 7};
    }
  }
}

// Compares two attribute values by content where the value is a pointer to owned data, since a
// proper copy has another address. The remaining kinds keep the value in the word itself, so plain
// equality is enough.
bool same_value(int32_t kind, intptr_t a, intptr_t b) {
  switch (kind) {
    case UIF_KIND_STRING:
      return zel_wstrcmp(reinterpret_cast<ZelWchar*>(a), reinterpret_cast<ZelWchar*>(b)) == 0;
    case UIF_KIND_PAIR:
      return std::memcmp(reinterpret_cast<void*>(a), reinterpret_cast<void*>(b), 8) == 0;
    case UIF_KIND_LIST: {
      // XAR_COUNT is given the address of the array pointer, so the values are first put into
      // local variables.
      void* la = reinterpret_cast<void*>(a);
      void* lb = reinterpret_cast<void*>(b);
      // The counts are compared before the bytes. The fixed length of three elements fits only the
      // list that sample() builds and must change along with it.
      return XAR_COUNT(&la) == XAR_COUNT(&lb) && std::memcmp(la, lb, 3 * sizeof(int32_t)) == 0;
    }
    default:
      return a == b;
  }
}

TEST_F(AttrTest, CopiesShareNoOwnedValue) {
  // The kinds are walked as a number range, so a new kind numbered between FLAG and LIST would
  // reach the default branch of sample() and be built as a list.
  for (int32_t kind = UIF_KIND_FLAG; kind <= UIF_KIND_LIST; kind++) {
    uifAttribute* list = nullptr;
    uifAttribute entry = sample(kind);
    // The entry is appended as raw bytes, so list[0] takes over the owned pointer. The local entry
    // must not be freed as well.
    xar_alloc_or_append(&list, 1, sizeof entry, 1, &entry);
    uifAttribute* copy = _uif_attr_list_copy(&list);
    ASSERT_NE(copy, nullptr) << kind;
    ASSERT_EQ(XAR_COUNT(&copy), 1) << kind;
    EXPECT_EQ(copy[0].id, list[0].id) << kind;
    EXPECT_EQ(copy[0].extra, 7) << "the extra word travels with the copy, kind " << kind;
    EXPECT_TRUE(same_value(kind, copy[0].value, list[0].value)) << kind;
    bool owns = kind == UIF_KIND_STRING || kind == UIF_KIND_PAIR || kind == UIF_KIND_LIST;
    if (owns) {
      // Equal content at a different address shows that the copy duplicated the owned data.
      EXPECT_NE(copy[0].value, list[0].value) << kind;
    }
    // The source is released before the copy is read again. Had the two shared a string, pair or
    // list, the reads below would touch freed memory. Freeing also sets the caller's pointer to
    // null.
    _uif_attr_list_free(&list);
    EXPECT_EQ(list, nullptr);
    // The copy outlives its source whole.
    uifAttribute again{};
    _uif_attr_copy(&copy[0], &again);
    EXPECT_TRUE(same_value(kind, again.value, copy[0].value)) << kind;
    _uif_attr_free_value(&again);
    _uif_attr_list_free(&copy);
  }
}

// The list holds 16, 36, 16, 16 with the inherit bit, and 16 again. Every look-up here compares
// the whole identifier, so the entry with the bit is separate from the three plain ones.
TEST_F(AttrTest, FirstLastRemoveAndMark) {
  uifAttribute* list = nullptr;
  _uif_attr_list_append(&list, 16, reinterpret_cast<intptr_t>(u"one"));
  _uif_attr_list_append(&list, 36, 4);
  _uif_attr_list_append(&list, 16, reinterpret_cast<intptr_t>(u"two"));
  _uif_attr_list_append(&list, 16 | UIF_INHERIT_BIT, reinterpret_cast<intptr_t>(u"inh"));
  _uif_attr_list_append(&list, 16, reinterpret_cast<intptr_t>(u"three"));
  intptr_t value = 0;
  ASSERT_TRUE(_uif_attr_list_first(&list, 16, &value));
  EXPECT_EQ(zel_wstrcmp(reinterpret_cast<ZelWchar*>(value), u"one"), 0);
  // The last plain 16 is "three"; the "inh" entry before it is passed over.
  ASSERT_TRUE(_uif_attr_list_last(&list, 16, &value));
  EXPECT_EQ(zel_wstrcmp(reinterpret_cast<ZelWchar*>(value), u"three"), 0);
  ASSERT_TRUE(_uif_attr_list_first(&list, 16 | UIF_INHERIT_BIT, &value));
  EXPECT_EQ(zel_wstrcmp(reinterpret_cast<ZelWchar*>(value), u"inh"), 0);
  EXPECT_FALSE(_uif_attr_list_first(&list, 17, &value));
  EXPECT_EQ(_uif_attr_list_find(&list, 36)->value, 4);

  // Marking returns how many entries it touched, three here, and sets their extra word. The 36 and
  // the inheritable 16 keep the 0 they got when appended.
  EXPECT_EQ(_uif_attr_list_mark(&list, 16), 3);
  for (int32_t i = 0; i < XAR_COUNT(&list); i++) {
    EXPECT_EQ(list[i].extra, list[i].id == 16 ? UIF_ATTR_MARKED : 0) << i;
  }
  // Removal takes out all entries with the identifier, not just the first, and the survivors close
  // up in their old order. A second removal finds nothing and returns 0.
  EXPECT_EQ(_uif_attr_list_remove(&list, 16), 3);
  ASSERT_EQ(XAR_COUNT(&list), 2);
  EXPECT_EQ(list[0].id, 36);
  EXPECT_EQ(list[1].id, 16 | UIF_INHERIT_BIT);
  EXPECT_EQ(_uif_attr_list_remove(&list, 16), 0);
  _uif_attr_list_free(&list);
}

// Unlike the exact look-ups, a merge pairs entries without regard to UIF_INHERIT_BIT. Source entry
// 1 with the bit replaces the plain 1 in place, while 37 has no partner and is added, so two
// entries become three.
TEST_F(AttrTest, MergeIgnoresTheInheritBitAndCopiesByKind) {
  uifAttribute* list = nullptr;
  _uif_attr_list_append(&list, 1, reinterpret_cast<intptr_t>(u"old"));
  _uif_attr_list_append(&list, 36, 2);
  ZelWchar fresh[] = u"new";
  const uifAttribute source[] = {{1 | UIF_INHERIT_BIT, reinterpret_cast<intptr_t>(fresh), 9},
                                 {37, 8, 0}};
  int ok = -1;
  EXPECT_EQ(_uif_attr_list_merge(source, 2, &list, &ok), 1);
  EXPECT_EQ(ok, 1);
  ASSERT_EQ(XAR_COUNT(&list), 3);
  EXPECT_EQ(list[0].id, 1 | UIF_INHERIT_BIT) << "the entry takes the source's identifier";
  EXPECT_EQ(list[0].extra, 9);
  // The source string lives in a local array, so a different address proves that the merge stored
  // its own copy.
  EXPECT_NE(list[0].value, reinterpret_cast<intptr_t>(fresh));
  EXPECT_EQ(zel_wstrcmp(reinterpret_cast<ZelWchar*>(list[0].value), u"new"), 0);
  EXPECT_EQ(_uif_attr_list_find(&list, 1), nullptr) << "look-ups stay exact";
  EXPECT_NE(_uif_attr_list_find(&list, 1 | UIF_INHERIT_BIT), nullptr);

  // A code without a known kind makes the merge report failure but does not undo or stop the rest:
  // 36 still goes from 2 to 5, and 9999 is entered with 0 in place of 123.
  const uifAttribute unknown[] = {{36, 5, 0}, {9999, 123, 0}};
  EXPECT_EQ(_uif_attr_list_merge(unknown, 2, &list, &ok), 0);
  EXPECT_EQ(ok, 0);
  int32_t value = 0;
  EXPECT_EQ(_uif_get_last_error(&value, nullptr), 5);
  EXPECT_EQ(value, 1);
  uifAttribute* entered = _uif_attr_list_find(&list, 9999);
  ASSERT_NE(entered, nullptr);
  EXPECT_EQ(entered->value, 0) << "an unknown kind is entered without value";
  EXPECT_EQ(_uif_attr_list_find(&list, 36)->value, 5);

  // Only the first entry carries the inherit bit, so the new list has one element. Clearing the
  // marks turns its identifier into plain 1. The list is separate from its source and is freed on
  // its own.
  uifAttribute* inherited = _uif_attr_list_inheritable(&list);
  ASSERT_NE(inherited, nullptr);
  EXPECT_EQ(XAR_COUNT(&inherited), 1);
  _uif_attr_list_clear_marks(&inherited);
  EXPECT_EQ(inherited[0].id, 1);
  _uif_attr_list_free(&inherited);
  _uif_attr_list_free(&list);
}

// For the two file-data identifiers the answer comes from path_form_value and path_form_label in
// the component. The entry appended here is a decoy: the query still returns 0 until the field is
// set.
TEST_F(AttrTest, PathFormIdentifiersAnswerFromTheRecord) {
  uifComponent* component = _uif_component_new("panel", UIF_INPUT_PANEL);
  _uif_attr_list_append(&component->attributes, UIF_ATTR_FILE_DATA, 0);
  intptr_t value = 0;
  EXPECT_EQ(_uif_get_attribute(component, UIF_ATTR_FILE_DATA, &value), 0)
      << "the flag of the record counts, not the list";
  component->path_form_value = 1;
  EXPECT_EQ(_uif_get_attribute(component, UIF_ATTR_FILE_DATA, &value), 1);
  // The two flags are independent, so setting the value flag leaves the label query at 0.
  EXPECT_EQ(_uif_get_attribute(component, UIF_ATTR_FILE_DATA_LABEL, &value), 0);
  component->path_form_label = 1;
  EXPECT_EQ(_uif_get_attribute(component, UIF_ATTR_FILE_DATA_LABEL, &value), 1);
  _uif_attr_list_append(&component->attributes, 36, 3);
  _uif_attr_list_append(&component->attributes, 36, 4);
  // Ordinary identifiers are read from the list, and with duplicates the first entry wins: 3, not
  // 4.
  EXPECT_EQ(_uif_get_attribute(component, 36, &value), 1);
  EXPECT_EQ(value, 3);
  _uif_destroy_tree(&component);
}

}  // namespace
