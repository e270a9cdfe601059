// Graph and Tree trail rows: node names written for select and activate, and replayed as selections.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "uif/uifsrc/uifextreg.h"
#include "uif/widgets/tests/tree_fixture.h"

namespace {

std::string narrow(const std::u16string& text) {
  std::string out;
  for (char16_t ch : text) out += static_cast<char>(ch);
  return out;
}

std::vector<std::string> format(uifComponent* c, int32_t reason, std::vector<const char*> names) {
  const uifTrailRow* row = _uif_ext_trail_row(c->class_id, reason);
  EXPECT_NE(row, nullptr);
  if (row == nullptr) return {};
  uifGraphSelectData data{static_cast<int32_t>(names.size()), const_cast<char**>(names.data())};
  ZelWchar** lines = static_cast<ZelWchar**>(xar_alloc(0, sizeof(ZelWchar*), 8));
  EXPECT_EQ(row->format(c, reason, &data, &lines), UIF_TRAIL_WRITE);
  std::vector<std::string> out;
  for (int32_t i = 0; i < XAR_COUNT(&lines); i++) {
    out.push_back(narrow(lines[i]));
    rlsmem(lines[i]);
  }
  XAR_FREE(&lines);
  return out;
}

// Parses the lines: the parser's answer, with the names of the call data.
int parse(uifComponent* c, int32_t reason, std::vector<std::u16string> lines,
          std::vector<std::string>* names) {
  const uifTrailRow* row = _uif_ext_trail_row(c->class_id, reason);
  std::vector<ZelWchar*> pointers;
  for (auto& l : lines) pointers.push_back(l.data());
  void* data = nullptr;
  int ok = row->parse(c, pointers.data(), static_cast<int32_t>(pointers.size()), &data);
  names->clear();
  auto* selection = static_cast<uifGraphSelectData*>(data);
  for (int32_t i = 0; ok && selection != nullptr && i < selection->count; i++) {
    names->emplace_back(selection->names[i]);
  }
  return ok;
}

class GraphTrailTest : public TreeTest {};

TEST_F(GraphTrailTest, BothClassesReplaySelectAndActivateByDispatch) {
  for (int32_t k : {UIF_GRAPH, UIF_TREE}) {
    for (int32_t reason : {UIF_REASON_SELECT, UIF_REASON_ACTIVATE}) {
      EXPECT_EQ(_uif_ext_playback_code(k, reason), 63) << k << " " << reason;
      EXPECT_EQ(_uif_ext_trail_row(k, reason)->apply, nullptr);
    }
    EXPECT_EQ(_uif_ext_trail_row(k, UIF_REASON_MODIFY), nullptr);
  }
}

TEST_F(GraphTrailTest, NodeNamesAreWrittenQuotedAndEscaped) {
  make_graph();
  const struct {
    std::vector<const char*> names;
    std::vector<std::string> lines;
  } cases[] = {
      {{}, {}},
      {{"a", "b"}, {"\"a\"", "\"b\""}},
      {{"say \"x\"", "c:\\dir"}, {"\"say \\\"x\\\"\"", "\"c:\\\\dir\""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format(graph_, UIF_REASON_SELECT, c.names), c.lines);
    EXPECT_EQ(format(graph_, UIF_REASON_ACTIVATE, c.names), c.lines);
  }
}

TEST_F(GraphTrailTest, ParsingSelectsTheNamedNodesUnderTheGraphsPolicy) {
  make_graph();
  add({"a", "b", "c", "say \"x\""});
  const struct {
    int32_t policy;
    std::vector<std::u16string> lines;
    int ok;
    std::vector<std::string> data;
    std::vector<std::string> selected;
  } cases[] = {
      {UIF_GSEL_MULTIPLE, {u"\"a\"", u"\"c\""}, 1, {"a", "c"}, {"a", "c"}},
      {UIF_GSEL_MULTIPLE, {u"\"say \\\"x\\\"\""}, 1, {"say \"x\""}, {"say \"x\""}},
      {UIF_GSEL_MULTIPLE, {}, 1, {}, {}},
      // A missing node fails; the nodes before it stay selected.
      {UIF_GSEL_MULTIPLE, {u"\"b\"", u"\"zz\"", u"\"c\""}, 0, {}, {"b"}},
      {UIF_GSEL_MULTIPLE, {u"b"}, 0, {}, {}},
      {UIF_GSEL_SINGLE, {u"\"a\"", u"\"b\""}, 1, {"a", "b"}, {"b"}},
  };
  for (const auto& c : cases) {
    _uif_graph_set_selpol(top(), c.policy);
    uif_stderr_of([&] { _uif_graph_select_node(top(), node("c"), 1); });
    std::vector<std::string> names;
    uif_stderr_of([&] { EXPECT_EQ(parse(graph_, UIF_REASON_SELECT, c.lines, &names), c.ok); });
    if (c.ok) {
      EXPECT_EQ(names, c.data);
    }
    auto got = selected_names();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.selected) << c.lines.size();
  }
}

TEST_F(GraphTrailTest, TreeNodesAreSelectedOnTheTreesGraph) {
  make_tree();
  ASSERT_EQ(add_node("C:\\", nullptr), 0);
  ASSERT_EQ(add_node("C:\\work", "C:\\"), 0);
  EXPECT_EQ(format(tree_, UIF_REASON_ACTIVATE, {"C:\\work"}),
            std::vector<std::string>{"\"C:\\\\work\""});
  std::vector<std::string> names;
  uif_stderr_of([&] {
    EXPECT_EQ(parse(tree_, UIF_REASON_ACTIVATE, {u"\"C:\\\\work\""}, &names), 1);
  });
  EXPECT_EQ(names, std::vector<std::string>{"C:\\work"});
  EXPECT_EQ(tree_selected(), std::vector<std::string>{"C:\\work"});
  uif_stderr_of([&] { EXPECT_EQ(parse(tree_, UIF_REASON_SELECT, {u"\"D:\\\\\""}, &names), 0); });
  EXPECT_EQ(tree_selected(), std::vector<std::string>{});
}

}  // namespace
