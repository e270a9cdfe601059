// Graph and Tree trail rows: node names written for select and activate, and replayed as selections.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifextreg.h"
#include "uif/uifsrc/uifmode.h"
#include "uif/uifsrc/uifplay.h"
#include "uif/uifsrc/uiftrail.h"
#include "uif/widgets/uifgraphwin.h"
#include "uif/widgets/tests/tree_fixture.h"

namespace {

// Casts UTF-16 units one by one down to char, so a unit above 255 would lose its upper bits. The
// node names in these tests are ASCII, which comes through unchanged.
std::string narrow(const std::u16string& text) {
  std::string out;
  for (char16_t ch : text) out += static_cast<char>(ch);
  return out;
}

// Calls the trail row's format callback directly, without starting a recording. A missing row is a
// test failure and gives an empty list instead of a null dereference. The callback must answer
// UIF_TRAIL_WRITE even for zero names.
std::vector<std::string> format(uifComponent* c, int32_t reason, std::vector<const char*> names) {
  const uifTrailRow* row = _uif_ext_trail_row(c->class_id, reason);
  EXPECT_NE(row, nullptr);
  if (row == nullptr) return {};
  uifGraphSelectData data{static_cast<int32_t>(names.size()), const_cast<char**>(names.data())};
  // The array goes in by address and its count is read afterwards, so the callback can add lines
  // and move the array. The lines are separate allocations: they are released one by one first,
  // then the array that holds them.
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
  // Iterates by reference so that the pointers lead into the strings held by the lines parameter,
  // which live until this function returns. Pointers into loop copies would dangle before the
  // parser ran.
  for (auto& l : lines) pointers.push_back(l.data());
  void* data = nullptr;
  int ok = row->parse(c, pointers.data(), static_cast<int32_t>(pointers.size()), &data);
  names->clear();
  auto* selection = static_cast<uifGraphSelectData*>(data);
  // Names are read back only after a successful parse that produced call data. A failed parse
  // therefore yields an empty list, whatever the caller's vector held before.
  for (int32_t i = 0; ok && selection != nullptr && i < selection->count; i++) {
    names->emplace_back(selection->names[i]);
  }
  return ok;
}

// Fixture that runs the same steps on a Graph and on a Tree. Selection and events are reduced to
// plain strings and sorted names, so results from two separately built widgets can be compared by
// value.
class GraphTrailTest : public TreeTest {
 protected:
  // Builds the Graph or the Tree "g"/"t" with nodes a, b (and c under a), policy Multiple.
  uifGraphTop* build(bool tree) {
    uifGraphTop* t = nullptr;
    // In the Tree both b and c are added under a, while the Graph gets three nodes with no parent
    // named. The names match, so one set of clicks on b and c fits either widget.
    if (tree) {
      make_tree();
      EXPECT_EQ(add_node("a", nullptr), 0);
      EXPECT_EQ(add_node("b", "a"), 0);
      EXPECT_EQ(add_node("c", "a"), 0);
      t = gtop();
    } else {
      make_graph();
      add({"a", "b", "c"});
      t = top();
    }
    graph_->sensitive = 1;
    graph_->shown_in_window = 1;
    _uif_graph_set_selpol(t, UIF_GSEL_MULTIPLE);
    // Drops whatever events building caused, so events() reports just what the test does
    // afterwards.
    graph_events().clear();
    return t;
  }
  // Flattens the events in order of arrival, the reason number first: a select of b reads as the
  // select number followed by ":b, ". Comparing two such strings checks reasons, names and order
  // at once.
  std::string events() {
    std::string out;
    for (const GraphEvent& e : graph_events()) {
      out += std::to_string(e.reason) + ":";
      for (const std::string& n : e.names) out += n + ",";
      out += " ";
    }
    return out;
  }
  // Walks the graph's own linked selection through select_next. The names are sorted because the
  // order in which nodes were selected is not what the tests compare.
  std::vector<std::string> selected(uifGraphTop* t) {
    std::vector<std::string> names;
    for (uifGraphNode* n = t->selected_nodes; n != nullptr; n = n->select_next) names.emplace_back(n->name);
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(GraphTrailTest, BothClassesReplaySelectAndActivateByDispatch) {
  for (int32_t k : {UIF_GRAPH, UIF_TREE}) {
    for (int32_t reason : {UIF_REASON_SELECT, UIF_REASON_ACTIVATE}) {
      EXPECT_EQ(_uif_ext_playback_code(k, reason), 63) << k << " " << reason;
      EXPECT_EQ(_uif_ext_trail_row(k, reason)->apply, nullptr);
    }
    // Rows are looked up by class and reason together. Modify has none for either class, so
    // format() would fail its null check for that reason.
    EXPECT_EQ(_uif_ext_trail_row(k, UIF_REASON_MODIFY), nullptr);
  }
}

TEST_F(GraphTrailTest, NodeNamesAreWrittenQuotedAndEscaped) {
  make_graph();
  // A quote or backslash inside a name gains a backslash in front, and the whole name is put in
  // quotes: c:\dir is written as "c:\\dir". No names give no lines. Select and activate must
  // produce identical text.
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
  // The cases share one graph. Under the Single policy the call data still lists both a and b, but
  // selecting b replaces a, so only b remains selected.
  for (const auto& c : cases) {
    _uif_graph_set_selpol(top(), c.policy);
    // Selecting c first shows that parsing drops the earlier selection. The case with no lines
    // expects nothing selected, and so does the unquoted b, although that parse fails.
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
  // The name C:\work holds one backslash and its trail line holds two. Parsing the same line must
  // give back the single one, or the node lookup would miss.
  EXPECT_EQ(format(tree_, UIF_REASON_ACTIVATE, {"C:\\work"}),
            std::vector<std::string>{"\"C:\\\\work\""});
  std::vector<std::string> names;
  uif_stderr_of([&] {
    EXPECT_EQ(parse(tree_, UIF_REASON_ACTIVATE, {u"\"C:\\\\work\""}, &names), 1);
  });
  EXPECT_EQ(names, std::vector<std::string>{"C:\\work"});
  EXPECT_EQ(tree_selected(), std::vector<std::string>{"C:\\work"});
  // There is no node D:\, so the parse fails, yet C:\work is no longer selected: the old selection
  // goes even when the first name cannot be found.
  uif_stderr_of([&] { EXPECT_EQ(parse(tree_, UIF_REASON_SELECT, {u"\"D:\\\\\""}, &names), 0); });
  EXPECT_EQ(tree_selected(), std::vector<std::string>{});
}

// Clicks recorded into a trail replay on a fresh Graph and a fresh Tree to
// the same callbacks and the same selection.
TEST_F(GraphTrailTest, RecordedClicksReplayToTheSameCallbacksAndSelection) {
  for (bool tree : {false, true}) {
    SCOPED_TRACE(tree ? "Tree" : "Graph");
    if (tree) reset();
    uifGraphTop* t = build(tree);
    uif_set_trail_file_name("app");
    // Recording starts after the widget is built, so the trail body holds the clicks and not the
    // setup.
    ASSERT_EQ(_uif_trail_start_recording("app", 4, 2, "App", 0), 1);
    uif_stderr_of([&] {
      _uif_graph_process_select_action(t, _uif_graph_find_node(t, "b"), nullptr, 0, 0, 0);
      _uif_graph_process_activate_action(t, _uif_graph_find_node(t, "c"), nullptr, 0, 0, 0);
      // Work queued by the clicks runs before the events and the selection are captured. The
      // replay below does the same, which keeps the two results comparable.
      _uif_run_deferred_work();
    });
    std::string recorded = events();
    std::vector<std::string> chosen = selected(t);
    std::ifstream in(_uif_trail_file_path(), std::ios::binary);
    std::stringstream trail;
    trail << in.rdbuf();
    _uif_trail_recording_reset();
    std::string name = tree ? "t" : "g";
    EXPECT_NE(trail.str().find("# select \"dlg\" \"" + name + "\" \n  \"b\" \n"), std::string::npos)
        << trail.str();
    // Without this check a recording that fired no callbacks would match an equally silent replay.
    ASSERT_FALSE(recorded.empty());

    std::string body = trail.str();
    // Removes the first two lines, the recorded header, by cutting just past the first newline
    // twice. A fixed header is written in their place.
    for (int i = 0; i < 2; i++) body = body.substr(body.find('\n') + 1);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before it is opened for playback.
    std::ofstream(root_.drive_c() + "/g.txt", std::ios::binary)
        << "! Trail file version No. 3 2 app\n! App\n" << body;
    reset();
    // The old pointer belongs to the widget that was reset, so t has to be taken anew. Building
    // also empties the event list, which leaves the replay's events on their own.
    t = build(tree);
    uif_oos_crash_policy(2, nullptr);
    std::string err = uif_stderr_of([&] {
      ASSERT_EQ(_uif_trail_open("g.txt", "app", 4), 0);
      // The limit of 50 steps turns a trail that never finishes into failed comparisons instead of
      // an endless loop.
      for (int i = 0; i < 50 && _uif_get_trail_mode(); i++) _uif_trail_play_step();
      _uif_run_deferred_work();
    });
    _uif_trail_playback_reset();
    EXPECT_EQ(err.find("out of sequence"), std::string::npos) << err;
    EXPECT_EQ(events(), recorded);
    EXPECT_EQ(selected(t), chosen);
  }
}

}  // namespace
