// List and OptionButton: entries with names and labels, and selection
// records checked by policy, by name or position as the played trail's
// version asks, with the report kinds of playback.
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/tests/class_fixture.h"

namespace {

// The version the class code is told the played trail has, with 0 for none. It stands outside the
// fixture because the seam is a plain function pointer, which cannot reach a member.
int32_t s_version = 0;
int32_t played_version() { return s_version; }

// Each test opens a popup from resource text and then looks straight into the class data of its
// components. SetUp installs the version seam after the base fixture is ready and sets the version
// back to 0, so that no test sees the trail of another.
class ListTest : public ClassesTest {
 protected:
  void SetUp() override {
    ClassesTest::SetUp();
    // The braces clear the seams that are not set here, so trail_version is the one hook this
    // fixture supplies.
    uifClassSeams seams{};
    seams.trail_version = &played_version;
    _uif_set_class_seams(&seams);
    s_version = 0;
  }
  // The cast is unchecked, so the named component must be a List; option_data() asks the same of
  // an OptionButton.
  uifListData* list_data(const char* device, const char* name) {
    return static_cast<uifListData*>(comp(device, name)->class_data);
  }
  uifOptionData* option_data(const char* device, const char* name) {
    return static_cast<uifOptionData*>(comp(device, name)->class_data);
  }
};

std::vector<std::string> narrow_all(ZelWchar** list) {
  std::vector<std::string> out;
  // XAR_COUNT wants the address of the array pointer, not the pointer. A null list is tested first
  // and gives an empty vector.
  for (int32_t i = 0; list != nullptr && i < XAR_COUNT(&list); i++) out.push_back(narrow_of(list[i]));
  return out;
}

// An empty vector gives null, not an empty array, and the selection cases use that to leave an
// array out of the record. Otherwise the caller has to release the result with XAR_FREE.
template <typename T>
T* xarray_of(const std::vector<T>& values) {
  T* list = nullptr;
  for (T value : values) xar_alloc_or_append(&list, 1, sizeof value, 4, &value);
  return list;
}

// items uses each word as both name and label, while itemList takes name and label in turn. In (n1
// L1 n2) the last name has no label, so it is reported and dropped and one entry remains. Neither
// this nor an unknown default keeps the popup from opening.
TEST_F(ListTest, EntriesFromItemsAndPairs) {
  std::string err = uif_stderr_of([&] {
    ASSERT_EQ(open("lists",
                   "Popup Title \"L\"\n"
                   "plain Plain List items (red green blue) SelectedItem \"green\"\n"
                   "pairs Pairs List itemList (n1 L1 n2) PlaceBelow plain\n"
                   "bad Bad List items (x) SelectedItem \"nope\" PlaceBelow pairs\n"),
              0);
  });
  EXPECT_NE(err.find("UIF *ERROR*: List: Not enough labels for items"), std::string::npos) << err;
  EXPECT_NE(err.find("List: Invalid default selection nope"), std::string::npos) << err;
  uifListData* plain = list_data("lists", "plain");
  EXPECT_EQ(narrow_all(plain->names), (std::vector<std::string>{"red", "green", "blue"}));
  EXPECT_EQ(narrow_all(plain->labels), (std::vector<std::string>{"red", "green", "blue"}));
  EXPECT_EQ(fake_list_positions(fake_of(comp("lists", "plain"))), std::vector<int32_t>{1});
  EXPECT_TRUE(logged("NtListLoadEntries plain 3"));
  uifListData* pairs = list_data("lists", "pairs");
  EXPECT_EQ(narrow_all(pairs->names), std::vector<std::string>{"n1"});
  EXPECT_EQ(narrow_all(pairs->labels), std::vector<std::string>{"L1"});

  // Appending keeps the old entries; without AppendItems they are replaced.
  const ZelWchar* more[] = {u"cyan"};
  uifAttribute append[] = {{UIF_ATTR_ITEM_ARRAY, reinterpret_cast<intptr_t>(more), 0},
                           {UIF_ATTR_ITEM_COUNT, 1, 0},
                           {UIF_OPT_APPEND_ITEMS, 1, 0}};
  EXPECT_EQ(_uif_class_modify_answer(comp("lists", "plain"), append, 3), 1);
  EXPECT_EQ(narrow_all(plain->names), (std::vector<std::string>{"red", "green", "blue", "cyan"}));
  // The count of 2 leaves out the third attribute, AppendItems, so the same array now replaces the
  // four entries instead of adding a fifth.
  EXPECT_EQ(_uif_class_modify_answer(comp("lists", "plain"), append, 2), 1);
  EXPECT_EQ(narrow_all(plain->names), std::vector<std::string>{"cyan"});
  const ZelWchar* name = nullptr;
  const ZelWchar* label = nullptr;
  EXPECT_EQ(_uif_list_entry_texts(comp("lists", "pairs"), 0, &name, &label), 1);
  EXPECT_EQ(narrow_of(label), "L1");
  // The list has one entry, so position 1 is already past its end and the answer is 0.
  EXPECT_EQ(_uif_list_entry_texts(comp("lists", "pairs"), 1, &name, &label), 0);
}

// A record can name its entries, give their positions or both, and the played version decides
// which counts: version 2 goes by position when it has one, version 4 and ordinary use go by name.
// Each case starts from what the one before left selected, so an empty result also shows that the
// old selection was cleared.
TEST_F(ListTest, SelectionRecordsByPolicyNameAndPosition) {
  ASSERT_EQ(open("sel", "Popup Title \"S\"\nlst Items List items (red green blue)\n"), 0);
  uifComponent* lst = comp("sel", "lst");
  uifListData* d = list_data("sel", "lst");
  void* handle = fake_of(lst);
  struct Case {
    const char* what;
    int32_t policy;
    int32_t trail;      // 0 none played, else the played version
    bool typed;         // given as the playback value
    int32_t count;
    std::vector<const ZelWchar*> names;  // empty: no names array
    std::vector<int32_t> positions;      // empty: no positions array
    std::vector<int32_t> chosen;
    const char* report;  // "" none
  };
  // Policies 0 and 4 hold one selection and the last one given wins: red and blue leave 2, green
  // and red leave 0. A name given twice is selected once. A count of 2 with a single name is an
  // error and selects nothing. Positions without names select nothing in ordinary use, and
  // silently. The typed version 4 cases report their problems as TRAIL_ERROR instead of as a
  // warning or an error.
  const Case cases[] = {
      {"two by name", 1, 0, false, 2, {u"red", u"blue"}, {}, {0, 2}, ""},
      {"too many", 0, 0, false, 2, {u"red", u"blue"}, {}, {2},
       "UIF *ERROR*: List selections: Too many selections"},
      {"too many, policy 4", 4, 0, false, 2, {u"green", u"red"}, {}, {0},
       "List selections: Too many selections"},
      {"duplicate", 1, 0, false, 2, {u"red", u"red"}, {}, {0},
       "UIF WARNING: List selections: Duplicate selection (red)"},
      {"invalid name", 1, 0, false, 1, {u"pink"}, {}, {},
       "UIF WARNING: List selections: Invalid selection (pink)"},
      {"positions only, by name", 1, 0, false, 1, {}, {1}, {}, ""},
      {"null list", 1, 0, false, 2, {u"red"}, {}, {},
       "UIF *ERROR*: List selections: NULL selection list"},
      {"version 2 by position", 1, 2, true, 1, {}, {1}, {1}, ""},
      {"version 2, names only", 1, 2, false, 1, {u"blue"}, {}, {2}, ""},
      {"version 4 by name", 1, 4, true, 1, {u"blue"}, {0}, {2}, ""},
      {"version 4 invalid", 1, 4, true, 1, {u"pink"}, {0}, {},
       "UIF TRAIL_ERROR: List selections: Invalid selection (pink)"},
      {"playback too many", 0, 4, true, 2, {u"red", u"blue"}, {0, 0}, {2},
       "UIF TRAIL_ERROR: List selections: Too many selections"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The policy is written straight into the class data, so that the cases test the selection
    // record alone and not the checks of uif_set_selection_policy.
    d->policy = k.policy;
    s_version = k.trail;
    _uif_set_trail_mode(k.trail != 0);
    std::vector<ZelWchar*> given;
    for (const ZelWchar* each : k.names) given.push_back(const_cast<ZelWchar*>(each));
    ZelWchar** names = xarray_of(given);
    int32_t* positions = xarray_of(k.positions);
    // The record borrows both arrays. They have to outlive the call and are freed by the test at
    // the end of the case.
    uifListSelection record{k.count, names, positions};
    uifAttribute a{k.typed ? UIF_ATTR_TYPED_VALUE : UIF_ATTR_VALUE,
                   reinterpret_cast<intptr_t>(&record), 0};
    std::string err = uif_stderr_of([&] { _uif_class_modify_answer(lst, &a, 1); });
    // Trail mode is shared state. It goes off again straight after the call, before a failing
    // check or the next case can be affected by it.
    _uif_set_trail_mode(0);
    EXPECT_EQ(fake_list_positions(handle), k.chosen);
    if (*k.report == 0) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(k.report), std::string::npos) << err;
    }
    if (k.trail == 2 && names != nullptr && positions != nullptr) {
      EXPECT_EQ(narrow_of(names[0]), "green");
    }
    // Playback by name corrects the positions in the record itself: blue comes with position 0 and
    // leaves with 2.
    if (k.trail == 4 && k.chosen.size() == 1 && positions != nullptr) {
      EXPECT_EQ(positions[XAR_COUNT(&positions) - 1], k.chosen[0]);  // the found position
    }
    // Just the arrays are freed, as the names in them are literals.
    if (names != nullptr) XAR_FREE(&names);
    if (positions != nullptr) XAR_FREE(&positions);
  }
}

// Selections keep the order in which they were asked for, not that of the list: blue then green
// gives positions 2 and 1. The arrays handed back are not released here.
TEST_F(ListTest, SelectionsThroughTheValueCalls) {
  ASSERT_EQ(open("vals", "Popup Title \"V\"\nlst Items List items (red green blue)\n"), 0);
  const ZelWchar* wanted[] = {u"blue", u"green"};
  EXPECT_EQ(uif_list_set_selections("vals", "lst", wanted, 2), 0);
  const int32_t* positions = nullptr;
  ASSERT_EQ(uif_list_get_selections("vals", "lst", &positions), 2);
  EXPECT_EQ(positions[0], 2);
  EXPECT_EQ(positions[1], 1);
  ZelWchar* const* names = nullptr;
  ASSERT_EQ(uif_list_get_selected_items("vals", "lst", &names), 2);
  EXPECT_EQ(narrow_of(names[0]), "blue");
  // The new selection replaces the old one. A count of 1 takes just the first name, so green is no
  // longer selected.
  EXPECT_EQ(_uif_list_select_names(comp("vals", "lst"), wanted, 1), 0);
  EXPECT_EQ(fake_list_positions(fake_of(comp("vals", "lst"))), std::vector<int32_t>{2});
  EXPECT_EQ(uif_get_item_count("vals", "lst", nullptr, 0), 3);
  // An unknown component gives -1, which keeps it apart from a list without entries.
  EXPECT_EQ(uif_get_item_count("vals", "nothing", nullptr, 0), -1);
}

// The two accepted policies come first, so that the last check can show that the refused calls
// after them left the policy at 4. Policy 3 is refused as invalid in general and policy 2 by the
// list itself, hence the two different texts.
TEST_F(ListTest, SelectionPolicyChecks) {
  ASSERT_EQ(open("pol", "Popup Title \"P\"\nlst Items List items (a b)\nlab Text Label PlaceBelow lst\n"), 0);
  struct Case {
    const char* component;
    int32_t policy;
    int answer;
    const char* report;
  };
  const Case cases[] = {
      {"lst", 0, 0, ""},
      {"lst", 4, 0, ""},
      {"lst", 3, 4, "Warning: uif_set_selection_policy: Invalid selection policy 3 requested for (pol,lst)"},
      {"lst", 2, 4, "list: invalid selection policy 2"},
      {"lab", 1, 4, "Warning: uif_set_selection_policy: Invalid component (pol,lab)"},
      {"none", 1, 4, "Warning: uif_set_selection_policy: Invalid component (pol,none)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.policy) + k.component);
    // The log is emptied for each case; otherwise a call logged by an accepted case would make the
    // refused ones look as if they had reached the component.
    fake_log_clear();
    std::string err = uif_stderr_of(
        [&] { EXPECT_EQ(uif_set_selection_policy("pol", k.component, k.policy), k.answer); });
    if (*k.report == 0) {
      EXPECT_EQ(err, "");
      EXPECT_TRUE(logged("NtListSetSelectionPolicy lst " + std::to_string(k.policy)));
    } else {
      EXPECT_NE(err.find(k.report), std::string::npos) << err;
      EXPECT_TRUE(fake_log().empty()) << "refused before the component is touched";
    }
  }
  EXPECT_EQ(list_data("pol", "lst")->policy, 4);
}

// Bad settings are reported and replaced, and the popup still opens. A last name without a label
// is dropped, as in a List, and 0 visible items become 8. An unknown default falls back to entry
// 0, while a button without entries has -1 as its selection.
TEST_F(ListTest, OptionButtonChoicesAndCreateWarnings) {
  std::string err = uif_stderr_of([&] {
    ASSERT_EQ(open("opts",
                   "Popup Title \"O\"\n"
                   "odd Odd OptionButton itemList (r Red g Green b)\n"
                   "bad Bad OptionButton items (x y z) VisibleItemCount 0 Columns -1 "
                   "SelectedItem \"zz\" PlaceBelow odd\n"
                   "far Far OptionButton items (x y z) PlaceBelow bad\n"
                   "none Empty OptionButton PlaceBelow far\n"),
              0);
  });
  const char* reports[] = {
      "UIF *ERROR*: option_menu: Not enough labels for items",
      "Warning: OptionButton (opts,bad) given 0 visible items (must be > 0)",
      "Warning: OptionButton (opts,bad) given Columns=-1 (must be >= 0)",
      "Option Menu: invalid selection (zz)",
      "Option Menu: empty option list",
  };
  for (const char* report : reports) EXPECT_NE(err.find(report), std::string::npos) << report << err;
  uifOptionData* odd = option_data("opts", "odd");
  EXPECT_EQ(narrow_all(odd->names), (std::vector<std::string>{"r", "g"}));
  EXPECT_EQ(narrow_all(odd->labels), (std::vector<std::string>{"Red", "Green"}));
  EXPECT_EQ(odd->mnemonics[1], u'g');
  EXPECT_EQ(odd->selected, 0);
  EXPECT_EQ(option_data("opts", "bad")->visible_items, 8);
  int32_t far = 9;
  uifAttribute far_default{UIF_OPT_SELECTED_ENTRY, reinterpret_cast<intptr_t>(&far), 0};
  // Selecting entry 2 first makes the fallback visible, as the button would otherwise stand at 0
  // already.
  option_data("opts", "far")->selected = 2;
  err = uif_stderr_of([&] { _uif_class_modify_answer(comp("opts", "far"), &far_default, 1); });
  EXPECT_NE(err.find("Option Menu: invalid default (9 of 3)"), std::string::npos) << err;
  EXPECT_EQ(option_data("opts", "far")->selected, 0);
  EXPECT_EQ(option_data("opts", "none")->selected, -1);
  // The search starts behind the given position, ignores case and comes to the given position
  // last. From 0, G finds 1, r goes once round and ends at 0 itself, and q gives -1.
  EXPECT_EQ(_uif_option_find_mnemonic(u'G', odd, 0), 1);
  EXPECT_EQ(_uif_option_find_mnemonic(u'r', odd, 0), 0);  // wraps round to the start
  EXPECT_EQ(_uif_option_find_mnemonic(u'q', odd, 0), -1);
}

// The index decides in ordinary use and in version 2, the name in version 4. After a good
// selection both halves of the record agree: index 2 with name r becomes 2 with b, and index 0
// with name b becomes 2 with b. After a bad one entry 0 is selected and the record keeps what was
// asked for.
TEST_F(ListTest, OptionButtonSelectionsByIndexOrName) {
  ASSERT_EQ(open("os", "Popup Title \"O\"\nopt Choose OptionButton itemList (r Red g Green b Blue)\n"), 0);
  uifComponent* opt = comp("os", "opt");
  uifOptionData* d = option_data("os", "opt");
  struct Case {
    const char* what;
    int32_t trail;
    bool typed;
    int32_t index;
    const char16_t* name;
    int32_t selected;
    int32_t record_index;
    const char* record_name;
    const char* report;
  };
  const Case cases[] = {
      {"index", 0, false, 1, u"", 1, 1, "g", ""},
      {"bad index", 0, false, 7, u"", 0, 7, "", "UIF *ERROR*: Option Menu: invalid selection (7)"},
      {"version 2 by index", 2, true, 2, u"r", 2, 2, "b", ""},
      {"version 4 by name", 4, true, 0, u"b", 2, 2, "b", ""},
      {"version 4 bad name", 4, true, 1, u"x", 0, 1, "x",
       "UIF TRAIL_ERROR: Option Menu: invalid selection (x)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    s_version = k.trail;
    _uif_set_trail_mode(k.trail != 0);
    uifOptionSelection record{k.index, const_cast<ZelWchar*>(k.name)};
    uifAttribute a{k.typed ? UIF_ATTR_TYPED_VALUE : UIF_ATTR_VALUE,
                   reinterpret_cast<intptr_t>(&record), 0};
    fake_log_clear();
    std::string err = uif_stderr_of([&] { _uif_class_modify_answer(opt, &a, 1); });
    _uif_set_trail_mode(0);
    EXPECT_EQ(d->selected, k.selected);
    // A selection set from outside counts as committed at once, so both fields have to move
    // together.
    EXPECT_EQ(d->committed, k.selected);
    EXPECT_EQ(record.index, k.record_index);
    EXPECT_EQ(narrow_of(record.name), k.record_name);
    // The choices are loaded again on each change, all three of them with the new selection, even
    // when the request was bad.
    EXPECT_TRUE(logged("NtLoadOptionButtonChoices opt 3 " + std::to_string(k.selected)));
    if (*k.report == 0) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(k.report), std::string::npos) << err;
    }
  }
  std::string err;
  // What inquire answers.
  intptr_t value = 0, selection = 0, name = 0, label = 0, count = 0;
  // Each attribute passes the address where its answer goes. For the two texts the third field
  // picks the entry, so 1 gives the name g and 2 the label Blue.
  uifAttribute ask[] = {{UIF_ATTR_VALUE, reinterpret_cast<intptr_t>(&value), 0},
                        {UIF_ATTR_OPTION_SELECTION, reinterpret_cast<intptr_t>(&selection), 0},
                        {UIF_ATTR_ENTRY_TEXT, reinterpret_cast<intptr_t>(&name), 1},
                        {UIF_ATTR_OPTION_LABEL_TEXT, reinterpret_cast<intptr_t>(&label), 2},
                        {UIF_ATTR_ITEM_COUNT, reinterpret_cast<intptr_t>(&count), 0}};
  EXPECT_EQ(_uif_class_inquire_answer(opt, ask, 5), 1);
  auto* info = reinterpret_cast<uifCallbackInfo*>(value);
  EXPECT_EQ(info->component, opt);
  EXPECT_EQ(info->reason, -1);
  // The last case asked for an unknown name, which left entry 0 selected, and the answers here
  // show that.
  EXPECT_EQ(static_cast<uifOptionSelection*>(info->call_data)->index, 0);
  EXPECT_EQ(reinterpret_cast<int32_t*>(selection)[1], 0);
  EXPECT_EQ(narrow_of(reinterpret_cast<const ZelWchar*>(name)), "g");
  EXPECT_EQ(narrow_of(reinterpret_cast<const ZelWchar*>(label)), "Blue");
  EXPECT_EQ(count, 3);
  int32_t position = -1;
  const ZelWchar* text = nullptr;
  EXPECT_EQ(uif_option_menu_get_selection("os", "opt", &position, &text), 0);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(narrow_of(text), "r");
  // With nothing selected the call answers 4 and sets position to -1, replacing the 0 left by the
  // call before.
  d->selected = -1;
  err = uif_stderr_of([&] { EXPECT_EQ(uif_option_menu_get_selection("os", "opt", &position, &text), 4); });
  EXPECT_EQ(position, -1);
  EXPECT_NE(err.find("UIF WARNING: No selection in option menu os:opt ."), std::string::npos);
  err = uif_stderr_of([&] { EXPECT_EQ(uif_option_menu_get_selection("os", "os", &position, &text), 4); });
  EXPECT_NE(err.find("wasn't option list - os:os ."), std::string::npos) << err;
  // An attribute without an address for its answer is reported and makes the whole inquiry answer
  // 0.
  uifAttribute null_out{UIF_ATTR_VALUE, 0, 0};
  err = uif_stderr_of([&] { EXPECT_EQ(_uif_class_inquire_answer(opt, &null_out, 1), 0); });
  EXPECT_NE(err.find("Error: option_menu (os,opt): inquire with NULL pointer"), std::string::npos);
}

// The search begins behind the current entry. From 0 the letter a skips apple and finds avocado at
// 2, and from 2 it wraps back to 0. A current entry of -1 starts at the top. The current entry is
// looked at last, so c from cherry answers 3 again, and a letter without a match gives -1.
TEST(ListLetters, NextEntryByFirstLetterWrapsRound) {
  ZelWchar** list = nullptr;
  for (const char16_t* text : {u"apple", u"Berry", u"avocado", u"cherry"}) {
    ZelWchar* copy = const_cast<ZelWchar*>(text);
    xar_alloc_or_append(&list, 1, sizeof copy, 4, &copy);
  }
  struct Case {
    int32_t current;
    ZelWchar letter;
    int32_t found;
  };
  const Case cases[] = {{0, u'a', 2}, {2, u'A', 0}, {-1, u'b', 1}, {3, u'c', 3}, {0, u'z', -1}};
  for (const Case& k : cases) EXPECT_EQ(_uif_list_find_letter(list, k.current, k.letter), k.found);
  // The entries are literals, so the array alone is released.
  XAR_FREE(&list);
}

}  // namespace
