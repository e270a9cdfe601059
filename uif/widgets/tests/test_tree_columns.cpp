// Attribute columns of a Tree: the default column as template, showing and
// hiding, ordering, node texts read into buffers, the attribute rows and
// the horizontal scrolling of the attribute area.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "uif/uifsrc/uifconv.h"
#include "uif/widgets/tests/tree_fixture.h"

namespace {

// Helpers for trees with an attribute window. They reach the columns through the public calls and
// read the tree's own data for values such as the column extent.
class TreeColumnTest : public TreeTest {
 protected:
  // The window flag is added behind the caller's attributes. "a" is added under the collapsed root
  // and stays hidden until a test expands "r"; several tests depend on that.
  void with_window(std::vector<uifAttribute> more = {}) {
    more.push_back({UIF_TA_ATTR_WINDOW, 1, 0});
    uif_stderr_of([&] { make_tree(more); });
    uif_stderr_of([&] {
      ASSERT_EQ(add_node("r", nullptr), 0);
      ASSERT_EQ(add_node("a", "r"), 0);
    });
  }
  std::vector<std::string> order() {
    std::vector<std::string> names;
    // The columns form a ring whose head is a member of the tree data and no column itself. The
    // walk begins behind the head and stops on reaching it again, so an empty ring gives no names.
    for (TreeColumn* c = data()->columns.next; c != &data()->columns; c = c->next)
      names.emplace_back(c->name);
    return names;
  }
  int32_t ask(const char* column, int32_t id) {
    // Answers are written pointer-sized, so the variable must be an intptr_t; a 32-bit one would
    // be overrun where pointers have 64 bits.
    intptr_t value = -1;
    uifAttribute a{id, reinterpret_cast<intptr_t>(&value), 0};
    EXPECT_EQ(uif_tree_inquire_attr_col("dlg", "t", column, &a, 1), 0);
    return static_cast<int32_t>(value);
  }
  // The result leaves the lambda through a captured variable, because uif_stderr_of returns the
  // error text. The attributes are taken by value so that the call gets a modifiable array.
  int create(const char* name, std::vector<uifAttribute> attributes = {}) {
    int result = 0;
    uif_stderr_of([&] {
      result = uif_tree_create_attr_col("dlg", "t", name, attributes.data(),
                                        static_cast<int32_t>(attributes.size()));
    });
    return result;
  }
};

// New columns copy width and justification from "Default", which exists from the start and is
// hidden. Visibility is not copied: the extent of 20 * 8 = 160 is that of "A" alone. Creating
// "Default" again changes it and succeeds, while any other existing name is refused with 4.
TEST_F(TreeColumnTest, TheDefaultColumnIsTheTemplate) {
  with_window();
  EXPECT_EQ(order(), (std::vector<std::string>{"Default"}));
  EXPECT_EQ(ask("Default", UIF_TCA_VISIBLE), 0);
  std::string err = uif_stderr_of([&] {
    uifAttribute set[] = {{UIF_TCA_WIDTH, 20, 0}, {UIF_TCA_JUSTIFY, UIF_TJ_RIGHT, 0}};
    EXPECT_EQ(uif_tree_create_attr_col("dlg", "t", "Default", set, 2), 0);
  });
  EXPECT_NE(err.find("_uif_tree_col_create: Modifying default TreeColumn"), std::string::npos);
  EXPECT_EQ(create("A"), 0);
  EXPECT_EQ(ask("A", UIF_TCA_WIDTH), 20);
  EXPECT_EQ(ask("A", UIF_TCA_JUSTIFY), UIF_TJ_RIGHT);
  EXPECT_EQ(data()->column_extent, 20 * 8);
  EXPECT_EQ(data()->column_count, 2);
  err = uif_stderr_of([&] { EXPECT_EQ(uif_tree_create_attr_col("dlg", "t", "A", nullptr, 0), 4); });
  EXPECT_NE(err.find("_uif_tree_col_create: Column <A> already exists"), std::string::npos);
}

// The extent is the width times 8 for a visible column and 0 for a hidden one. The steps change
// one column in turn: shown at width 10 it gives 80, at width 4 it gives 32. Width 6 set while
// hidden leaves 0, but is kept and gives 48 when the column is shown again.
TEST_F(TreeColumnTest, HiddenColumnsStayOutOfTheExtent) {
  with_window();
  EXPECT_EQ(create("H", {{UIF_TCA_VISIBLE, 0, 0}}), 0);
  EXPECT_EQ(data()->column_extent, 0);
  struct {
    std::vector<uifAttribute> change;
    int32_t extent;
    int result;
  } const steps[] = {
      {{{UIF_TCA_VISIBLE, 1, 0}}, 80, 0},
      {{{UIF_TCA_WIDTH, 4, 0}}, 32, 0},
      {{{UIF_TCA_WIDTH, 0, 0}, {UIF_TCA_JUSTIFY, UIF_TJ_LEFT, 0}}, 32, 4},  // width refused
      {{{UIF_TCA_JUSTIFY, 99, 0}}, 32, 4},
      {{{UIF_TCA_VISIBLE, 0, 0}}, 0, 0},
      {{{UIF_TCA_WIDTH, 6, 0}}, 0, 0},
      {{{UIF_TCA_VISIBLE, 1, 0}}, 48, 0},
  };
  for (const auto& s : steps) {
    uif_stderr_of([&] {
      // The call takes a modifiable array and the step table is const, hence the cast.
      EXPECT_EQ(uif_tree_modify_attr_col("dlg", "t", "H", const_cast<uifAttribute*>(s.change.data()),
                                         static_cast<int32_t>(s.change.size())),
                s.result);
    });
    EXPECT_EQ(data()->column_extent, s.extent);
  }
  // A refused width still lets the justification of the same call through.
  EXPECT_EQ(ask("H", UIF_TCA_JUSTIFY), UIF_TJ_LEFT);
  std::string err = uif_stderr_of([&] {
    // The column is looked up even when there is nothing to change, so an unknown name fails with
    // no attributes too.
    EXPECT_EQ(uif_tree_modify_attr_col("dlg", "t", "Z", nullptr, 0), 4);
  });
  EXPECT_NE(err.find("_uif_tree_col_modify: Colunm <Z> not found"), std::string::npos);
}

// The named columns move to the front in the given order and the others follow in the order they
// had. From Default, A, B, C the list B, A gives B, A, Default, C.
TEST_F(TreeColumnTest, OrderingMovesTheNamedColumnsToTheFront) {
  with_window();
  for (const char* n : {"A", "B", "C"}) ASSERT_EQ(create(n), 0);
  const char* b_a[] = {"B", "A", nullptr};
  uif_stderr_of([&] { EXPECT_EQ(uif_tree_set_attr_col_order("dlg", "t", b_a), 0); });
  EXPECT_EQ(order(), (std::vector<std::string>{"B", "A", "Default", "C"}));
  // "C" is a good name and stands first, yet the order checked at the end is unchanged. A list
  // with one bad name moves nothing, so it must be checked before the columns are touched.
  const char* bad[] = {"C", "nope", nullptr};
  std::string err = uif_stderr_of([&] { EXPECT_EQ(uif_tree_set_attr_col_order("dlg", "t", bad), 4); });
  EXPECT_NE(err.find("_uif_tree_col_order: Column name <nope> not found"), std::string::npos);
  // Five names stand against four columns. The repeated "A" makes the list too long although each
  // name in it exists.
  const char* many[] = {"A", "B", "C", "Default", "A", nullptr};
  err = uif_stderr_of([&] { EXPECT_EQ(uif_tree_set_attr_col_order("dlg", "t", many), 4); });
  EXPECT_NE(err.find("More columns in order array than in database"), std::string::npos);
  EXPECT_EQ(order(), (std::vector<std::string>{"B", "A", "Default", "C"}));
}

// The length counts the terminator and the reported number does not. Nine characters need a buffer
// of 10; a length of 9 gives eight characters, a terminator, a warning and still the result 0.
// Lengths below 2 are refused and leave the reported number alone.
TEST_F(TreeColumnTest, NodeTextsReadIntoBuffers) {
  with_window();
  ASSERT_EQ(create("A"), 0);
  ASSERT_EQ(create("B"), 0);
  std::vector<ZelWchar> nine = wide("123456789");
  uif_stderr_of([&] {
    ASSERT_EQ(uif_tree_set_node_display_attr("dlg", "t", "a", nine.data(), "A"), 0);
  });
  struct {
    int32_t length;
    int result;
    const char* text;
    int32_t reported;
    const char* message;
  } const cases[] = {
      {10, 0, "123456789", 9, nullptr},
      {9, 0, "12345678", 8,
       "Buffer too short (9) for entire attribute string and terminator (10)"},
      {2, 0, "1", 1, "Buffer too short (2)"},
      {1, 4, nullptr, -1, "uif_tree_get_node_display_attr: Illegal buffer length 1"},
      {0, 4, nullptr, -1, "uif_tree_get_node_display_attr: Illegal buffer length 0"},
      {-3, 4, nullptr, -1, "uif_tree_get_node_display_attr: Illegal buffer length -3"},
  };
  for (const auto& c : cases) {
    // A canary past the given length shows that nothing is written beyond it.
    std::vector<ZelWchar> buffer(16, 'x');
    int32_t reported = -1;
    std::string err = uif_stderr_of([&] {
      EXPECT_EQ(uif_tree_get_node_display_attr("dlg", "t", "a", "A", buffer.data(), c.length,
                                               &reported),
                c.result);
    });
    EXPECT_EQ(reported, c.reported) << c.length;
    if (c.text != nullptr) {
      EXPECT_EQ(narrow(buffer.data()), c.text);
    }
    // The lower bound keeps a negative length from turning into a huge unsigned index, which would
    // skip the check. For -3 the whole buffer must be untouched.
    for (size_t i = static_cast<size_t>(std::max(c.length, 0)); i < buffer.size(); i++)
      EXPECT_EQ(buffer[i], 'x') << c.length << " at " << i;
    if (c.message != nullptr) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
  }
  // A column without a text for the node.
  std::vector<ZelWchar> buffer(4, 'x');
  int32_t reported = -1;
  // A missing text is read as an empty one: the call succeeds, reports 0 and writes the
  // terminator, so the buffer can be used as a string.
  EXPECT_EQ(uif_tree_get_node_display_attr("dlg", "t", "a", "B", buffer.data(), 4, &reported), 0);
  EXPECT_EQ(reported, 0);
  EXPECT_EQ(buffer[0], 0);
  // The text is replaced, and the drawing window reads the stored one.
  std::vector<ZelWchar> other = wide("zz");
  uif_stderr_of([&] {
    ASSERT_EQ(uif_tree_set_node_display_attr("dlg", "t", "a", other.data(), "A"), 0);
  });
  // The graph node carries a pointer to the tree's own node, and the texts are stored there by
  // column. The stored text is the new one, with nothing left of the nine digits.
  EXPECT_EQ(narrow(_uif_tree_attr_string_get(static_cast<uifTreeNode*>(tnode("a")->tree_node),
                                             _uif_tree_col_find(data(), "A"))),
            "zz");
}

// The calls for the window use a node and a column that are present, so the missing window is the
// one reason left for refusal. The last three cases show the order of the checks: a bad name or
// component is reported even though this tree has no attribute window.
TEST_F(TreeColumnTest, WithoutAnAttributeWindowEveryColumnCallIsRefused) {
  uif_stderr_of([&] { make_tree(); });
  uif_stderr_of([&] { ASSERT_EQ(add_node("r", nullptr), 0); });
  std::vector<ZelWchar> text = wide("t");
  ZelWchar buffer[4];
  // The lambdas hold references to these locals, so they are declared before the table and outlive
  // it.
  const char* names[] = {"Default", nullptr};
  struct {
    const char* message;
    std::function<int()> call;
  } const cases[] = {
      {"uif_tree_create_attr_col: No attribute window - Ignored",
       [] { return uif_tree_create_attr_col("dlg", "t", "A", nullptr, 0); }},
      {"uif_tree_modify_attr_col: No attribute window - Ignored",
       [] { return uif_tree_modify_attr_col("dlg", "t", "A", nullptr, 0); }},
      {"uif_tree_inquire_attr_col: No attribute window - Ignored",
       [] { return uif_tree_inquire_attr_col("dlg", "t", "A", nullptr, 0); }},
      {"uif_tree_set_attr_col_order: No attribute window - Ignored",
       [&] { return uif_tree_set_attr_col_order("dlg", "t", names); }},
      {"uif_tree_set_node_display_attr: No attribute window - Ignored",
       [&] { return uif_tree_set_node_display_attr("dlg", "t", "r", text.data(), "Default"); }},
      {"uif_tree_get_node_display_attr: No attribute window - Ignored",
       [&] { return uif_tree_get_node_display_attr("dlg", "t", "r", "Default", buffer, 4, nullptr); }},
      {"uif_tree_create_attr_col: Column name is NULL",
       [] { return uif_tree_create_attr_col("dlg", "t", nullptr, nullptr, 0); }},
      {"uif_tree_create_attr_col: Illegal zero length column name",
       [] { return uif_tree_create_attr_col("dlg", "t", "", nullptr, 0); }},
      {"uif_tree_create_attr_col on wrong/missing component (dlg,x)",
       [] { return uif_tree_create_attr_col("dlg", "x", "A", nullptr, 0); }},
  };
  for (const auto& c : cases) {
    std::string err = uif_stderr_of([&] { EXPECT_EQ(c.call(), 4) << c.message; });
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

// The log of drawing requests is cleared before each step, so the counts belong to that step
// alone.
TEST_F(TreeColumnTest, RowsAreRedrawnAtTheEndOfAnUpdate) {
  with_window();
  ASSERT_EQ(create("A"), 0);
  std::vector<ZelWchar> text = wide("t");
  graph_log_clear();
  uif_stderr_of([&] {
    ASSERT_EQ(uif_tree_set_node_display_attr("dlg", "t", "r", text.data(), "A"), 0);
  });
  EXPECT_EQ(graph_log(), (std::vector<std::string>{"attr erase r", "attr draw r"}));
  // A hidden node's row is not drawn.
  graph_log_clear();
  uif_stderr_of([&] {
    // The root is still collapsed, so "a" has no row on the screen. Its text is stored all the
    // same.
    ASSERT_EQ(uif_tree_set_node_display_attr("dlg", "t", "a", text.data(), "A"), 0);
  });
  EXPECT_EQ(graph_log_count("attr draw"), 0);
  // A new visible column redraws every visible row, once.
  uif_stderr_of([&] { ASSERT_EQ(uif_tree_node_expand("dlg", "t", "r", 0), 0); });
  graph_log_clear();
  ASSERT_EQ(create("B"), 0);
  EXPECT_EQ(graph_log_count("attr draw r"), 1);
  EXPECT_EQ(graph_log_count("attr draw a"), 1);
  // Expose of the attribute window queues the rows of the strip.
  graph_log_clear();
  // The strip begins at 30, below the end of "r" at 27, so the row of "a" is the one that is
  // drawn.
  _uif_tree_attr_expose(data(), 30, 40);  // r ends at 27, a starts at 37
  EXPECT_EQ(graph_log_count("attr draw a"), 1);
  EXPECT_EQ(graph_log_count("attr draw r"), 0);
}

// The range is the total column width minus the view width, and the offset stays between 0 and
// that range. Two columns of 10 * 8 = 80 pixels over a view of 100 give 160 - 100 = 60.
TEST_F(TreeColumnTest, AttributeScrollRanges) {
  // Has to be set before the tree is made; later steps change the width in the tree data directly.
  fake_graph_settings().attr_view_width = 100;
  with_window();
  graph_log_clear();
  ASSERT_EQ(create("A"), 0);  // 80 pixels: no bar
  EXPECT_TRUE(logged("attr scroll 17 0"));
  EXPECT_TRUE(logged("attr scroll 18 100"));
  graph_log_clear();
  ASSERT_EQ(create("B"), 0);  // 160 pixels over a view of 100
  EXPECT_EQ(data()->attr_x_range, 60);
  EXPECT_TRUE(logged("attr scroll 16 60"));
  // The steps add up. From 30 a delta of 100 would lead to 130, is held at 60 and moves by just
  // 30. The request carries the old offset minus the new one: 30 - 60 = -30, and 60 - 0 = 60 on
  // the way back.
  struct {
    int32_t delta;
    int32_t offset;
    const char* request;
  } const steps[] = {
      {30, 30, "attr scroll 18 -30"},
      {100, 60, "attr scroll 18 -30"},
      {-200, 0, "attr scroll 18 60"},
  };
  for (const auto& s : steps) {
    graph_log_clear();
    EXPECT_EQ(_uif_tree_attr_scroll(data(), s.delta), 1);
    EXPECT_EQ(data()->attr_x_offset, s.offset);
    EXPECT_TRUE(logged(s.request)) << ::testing::PrintToString(graph_log());
  }
  // The view grows by 20 with the offset at 40: the offset drops by 20.
  _uif_tree_attr_scroll(data(), 40);
  // The new range is 160 - 120 = 40, so an offset of 40 would still fit. It drops to 20 all the
  // same, because the offset goes down by the amount the view has grown.
  data()->attr_view_width = 120;
  graph_log_clear();
  EXPECT_EQ(_uif_tree_update_attr_scroll_ranges(data(), 0), 1);
  EXPECT_EQ(data()->attr_x_offset, 20);
  EXPECT_EQ(data()->attr_x_range, 40);
  EXPECT_TRUE(logged("attr scroll 18 20"));
  // A view wider than the columns disables the bar.
  data()->attr_view_width = 500;
  graph_log_clear();
  EXPECT_EQ(_uif_tree_update_attr_scroll_ranges(data(), 1), 1);
  EXPECT_EQ(data()->attr_x_offset, 0);
  EXPECT_EQ(graph_log(), (std::vector<std::string>{"attr scroll 17 0", "attr scroll 18 500"}));
}

// Three trees are made in turn: columns with a window, the same columns without one, and a
// definition with an unknown attribute. Without a window the definitions are ignored with a
// message and just "Default" remains.
TEST_F(TreeColumnTest, ColumnDefinitionsAtCreate) {
  // The reader's form: an xarray of definitions, each an xarray of pairs.
  auto definition = [](const char* name, int32_t width, int32_t extra_id) {
    uifAttribute* d = nullptr;
    // The name is a separate copy, because the creation takes over the definition together with
    // the string in it.
    uifAttribute pairs[] = {{UIF_TCA_NAME, reinterpret_cast<intptr_t>(_uif_dup_string(name)), 0},
                            {UIF_TCA_WIDTH, width, 0},
                            {extra_id, 0, 0}};
    // The third pair is counted only when an extra id is given; otherwise the array ends after the
    // width.
    xar_alloc_or_append(&d, extra_id != 0 ? 3 : 2, sizeof(uifAttribute), 1, pairs);
    return d;
  };
  // Builds new definitions on each call. A list that has been given to a creation is used up and
  // must not be passed again.
  auto list_of = [&](int32_t extra_id = 0) {
    uifAttribute** list = nullptr;
    uifAttribute* size = definition("Size", 6, 0);
    uifAttribute* date = definition("Date", 12, extra_id);
    xar_alloc_or_append(&list, 1, sizeof size, 1, &size);
    xar_alloc_or_append(&list, 1, sizeof date, 1, &date);
    return list;
  };
  uif_stderr_of([&] {
    make_tree({{UIF_TA_ATTR_WINDOW, 1, 0}, {UIF_TA_TREE_COLUMN, reinterpret_cast<intptr_t>(list_of(0)), 0}});
  });
  EXPECT_EQ(order(), (std::vector<std::string>{"Default", "Size", "Date"}));
  // The hidden "Default" adds nothing, so the extent is 18 * 8 = 144.
  EXPECT_EQ(data()->column_extent, (6 + 12) * 8);
  reset();
  std::string err = uif_stderr_of([&] {
    make_tree({{UIF_TA_TREE_COLUMN, reinterpret_cast<intptr_t>(list_of(0)), 0}});
  });
  EXPECT_NE(err.find("No attribute window: TreeColumn creation ignored"), std::string::npos);
  EXPECT_EQ(order(), (std::vector<std::string>{"Default"}));
  reset();
  // The id 77 is unknown to the code that releases the definition, so it cannot tell how to free
  // the value and reports the id.
  uifAttribute attribute{UIF_TA_TREE_COLUMN, reinterpret_cast<intptr_t>(list_of(77)), 0};
  err = uif_stderr_of([&] { make_tree({{UIF_TA_ATTR_WINDOW, 1, 0}, attribute}); });
  EXPECT_NE(err.find("process_treecol_creation: Dont know how to free TreeColumn data type 77"),
            std::string::npos);
}

TEST_F(TreeColumnTest, NodeTypesAtCreateGoToTheGraphOnce) {
  // Both lists in the reader's form; create takes them and clears the
  // caller's attributes, so the component's release cannot free them again.
  intptr_t types = 0, columns = 0;
  ASSERT_EQ(_uif_cvt_node_types(u"Name Dir PrefixString < AppendString >", UIF_GA_NODE_TYPES,
                                &types),
            1);
  ASSERT_EQ(_uif_cvt_tree_columns(u"Name size Width 4", UIF_TA_TREE_COLUMN, &columns), 1);
  // The array is local so that the test can look at its entries after the creation.
  uifAttribute given[] = {
      {UIF_TA_ATTR_WINDOW, 1, 0}, {UIF_GA_NODE_TYPES, types, 0}, {UIF_TA_TREE_COLUMN, columns, 0}};
  // The component is put together by hand, as the test needs its own attribute array to reach the
  // create call. Parent, device and widget record are set first because create gets the component
  // itself.
  tree_ = _uif_component_new("t", UIF_TREE);
  tree_->parent = dialog_;
  tree_->device = dialog_;
  tree_->widget = _uif_new_widget_record(UIF_TREE);
  uif_stderr_of([&] {
    tree_->widget->handle = tree_->widget->create(dialog_->widget->handle, "t", tree_, given, 3);
  });
  _uif_add_children(dialog_, &tree_, 1);
  graph_ = tree_;
  ASSERT_NE(data(), nullptr);
  // Zero in both entries shows that the ownership of the lists has moved to the tree.
  EXPECT_EQ(given[1].value, 0);
  EXPECT_EQ(given[2].value, 0);
  // One type was defined and two are counted, so the graph has another type beside "Dir".
  EXPECT_EQ(gtop()->type_count, 2);
  uifGraphNodeType* dir = _uif_graph_find_node_type(gtop(), "Dir");
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(dir->prefix)), u"<");
  EXPECT_EQ(order(), (std::vector<std::string>{"Default", "size"}));
}

TEST_F(TreeColumnTest, AttributeWindowIsAFlag) {
  // The resource reader gives flags the value 0: being given turns it on.
  uif_stderr_of([&] { make_tree({{UIF_TA_ATTR_WINDOW, 0, 0}, {UIF_TA_SASH_PERCENT, 30, 0}}); });
  EXPECT_NE(data()->flags & UIF_TD_ATTR_WINDOW, 0);
  EXPECT_EQ(data()->sash_percent, 30);
  reset();
  std::string err = uif_stderr_of([&] {
    // Bad values do not stop the creation. A sash percentage of 96 lies above the limit of 95 and
    // is replaced by 50, and the scroll bar position 4 becomes 2, the value for Right.
    make_tree({{UIF_TA_ATTR_WINDOW, 1, 0}, {UIF_TA_SASH_PERCENT, 96, 0}, {UIF_TA_SCROLLBAR_POS, 4, 0}});
  });
  EXPECT_NE(err.find("Illegal SashPercent value 96 (not between 5 and 95 inclusive)"),
            std::string::npos);
  EXPECT_NE(err.find("Illegal vertical scroll bar position, use Left, Right or Centre. Assuming Right"),
            std::string::npos)
      << err;
  EXPECT_EQ(data()->sash_percent, 50);
  EXPECT_EQ(data()->scrollbar_pos, 2);
}

// The window is optional: when it cannot be made, the failure is reported, the flag is cleared and
// the tree still takes nodes. Column calls then find a tree without an attribute window.
TEST_F(TreeColumnTest, AFailedAttributeWindowLeavesAPlainTree) {
  // The fake must be told before the creation, since the window is made there.
  fake_graph_settings().fail_attr_window = true;
  std::string err = uif_stderr_of([&] { make_tree({{UIF_TA_ATTR_WINDOW, 1, 0}}); });
  EXPECT_NE(err.find("_uifTreeCreate: Failed to create attribute window"), std::string::npos);
  EXPECT_EQ(data()->flags & UIF_TD_ATTR_WINDOW, 0);
  uif_stderr_of([&] { EXPECT_EQ(add_node("r", nullptr), 0); });
}

}  // namespace
