// Dispatch: matching by window, message, id and code; continue and stop;
// removals during walks (clean under ASan); key names and accelerators.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "platform/winuser.h"
#include "uif/nt/ntdispatch.h"
#include "uif/uifsrc/uifdiag.h"

namespace {

// Runs the dispatcher on hand-made records and invented window handles, so matching and walking
// need no real window. Handlers append their client data to g_calls, which then shows which
// entries ran and in what order. Entries registered through the fixture's add are noted and taken
// away at the end, and the entry count must then be back where it started. Handlers that remove
// entries or dispatch again find their target in globals, which a test sets before it dispatches.
HWND fake_window(uintptr_t n) { return reinterpret_cast<HWND>(n * 16); }

NtWidget widget(int32_t kind, int32_t id, HWND window) {
  NtWidget w{};
  w.kind = kind;
  w.id = id;
  w.window = window;
  return w;
}

// Calls made, in order, as client data values.
std::vector<intptr_t> g_calls;
// What record returns: 1 lets the walk go on, 0 ends it after the current entry.
int32_t g_answer = 1;

int32_t record(NtWidget*, intptr_t data, NtEventData*) {
  g_calls.push_back(data);
  return g_answer;
}

// Adds entries and takes away whatever is left of them at the end.
class Dispatch : public ::testing::Test {
 protected:
  using Key = std::tuple<NtWidget*, int32_t, NtCallbackFn, intptr_t>;
  std::vector<Key> added_;
  int before_ = 0;

  void SetUp() override {
    g_calls.clear();
    g_answer = 1;
    before_ = NtCallbackCount();
    // The variable is changed before the level is reset, here and in TearDown, so that the reset
    // works with the new value.
    setenv("UIF_DEBUG_LEVEL", "1", 1);
    _uif_diag_reset_level();
  }
  void TearDown() override {
    // A test may have removed an entry already or added the same one twice; looping until the call
    // answers 0 covers both.
    for (const Key& k : added_)
      while (NtRemoveCallback(std::get<0>(k), std::get<1>(k), std::get<2>(k), std::get<3>(k))) {
      }
    // Compared with the count from SetUp and not with 0, as entries from elsewhere may be in the
    // table.
    EXPECT_EQ(NtCallbackCount(), before_);
    unsetenv("UIF_DEBUG_LEVEL");
    _uif_diag_reset_level();
  }
  void add(NtWidget* w, int32_t reason, NtCallbackFn f, intptr_t data) {
    // A failed ASSERT returns from add at this point, so a refused entry is never noted for
    // removal.
    ASSERT_EQ(NtAddCallback(w, reason, f, data), 1);
    added_.emplace_back(w, reason, f, data);
  }
};

TEST_F(Dispatch, ReasonOutsideTheTableIsRefused) {
  NtWidget w = widget(NT_KIND_WINDOW, 5, fake_window(1));
  for (int32_t reason : {52, -1, 1000}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(NtAddCallback(&w, reason, record, 1), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Attempt to add callback with invalid reason ID = " +
                       std::to_string(reason)),
              std::string::npos)
        << err;
  }
  EXPECT_EQ(NtCallbackCount(), before_);
}

TEST_F(Dispatch, ContinueAndStop) {
  NtWidget w = widget(NT_KIND_WINDOW, 5, fake_window(1));
  add(&w, 11, record, 1);
  add(&w, 11, record, 2);
  g_answer = 0;
  // The result counts the handlers that ran, including the one that stopped the walk: 1 here, and
  // 2 below when both let it go on.
  EXPECT_EQ(NtDispatchEvent(w.window, WM_SIZE, 0, 0), 1);
  EXPECT_EQ(g_calls, std::vector<intptr_t>{1});
  g_calls.clear();
  g_answer = 1;
  EXPECT_EQ(NtDispatchEvent(w.window, WM_SIZE, 0, 0), 2);
  EXPECT_EQ(g_calls, (std::vector<intptr_t>{1, 2}));
}

TEST_F(Dispatch, MatchingTable) {
  HWND box = fake_window(1), other = fake_window(2);
  NtWidget button = widget(NT_KIND_WINDOW, 101, box);
  NtWidget twin = widget(NT_KIND_WINDOW, 101, other);  // same id, other window
  NtWidget edit = widget(NT_KIND_WINDOW, 102, box);
  NtWidget status = widget(NT_KIND_MESSAGE_LIST, 101, box);
  NtWidget cascade = widget(NT_KIND_CASCADE, 3, box);
  // WM_INITMENUPOPUP carries a menu handle in wParam, and the cascade matches by this value and
  // not by its id 3.
  cascade.control = reinterpret_cast<void*>(0x7700);
  add(&button, 1, record, 1);
  add(&twin, 1, record, 2);
  add(&edit, 7, record, 3);
  add(&edit, 26, record, 4);
  add(&status, 1, record, 5);
  add(&cascade, 8, record, 6);
  // For WM_COMMAND the low word is the id and the high word the notification code: (0x300 << 16) |
  // 102 reaches reason 7 of edit, and 0x400 its reason 26. A click on 101 runs button alone: twin
  // has the same id in another window, and status has the same id and window but is of another
  // kind.
  const struct {
    UINT message;
    WPARAM wparam;
    std::vector<intptr_t> calls;
  } cases[] = {
      {WM_COMMAND, 101, {1}},                      // click of the button in its box
      {WM_COMMAND, (1u << 16) | 101, {}},          // other notification
      {WM_COMMAND, (0x300u << 16) | 102, {3}},     // EN_CHANGE: the edit's reason 7 only
      {WM_COMMAND, (0x400u << 16) | 102, {4}},     // EN_UPDATE
      {WM_COMMAND, (0x300u << 16) | 101, {}},      // EN_CHANGE of another id
      {WM_INITMENUPOPUP, 0x7700, {6}},             // the cascade's own menu
      {WM_INITMENUPOPUP, 0x7701, {}},
      {WM_PAINT, 101, {}},                         // never dispatched
  };
  for (const auto& c : cases) {
    g_calls.clear();
    int n = NtDispatchEvent(box, c.message, c.wparam, 0);
    EXPECT_EQ(g_calls, c.calls) << std::hex << c.message << " " << c.wparam;
    EXPECT_EQ(n, static_cast<int>(c.calls.size()));
  }
}

// Handlers that remove entries while the walk runs.
NtWidget* g_victim_owner;
intptr_t g_victim_data;
// Chooses between the two removal calls in remove_victim.
bool g_quiet;

// Answers 1 in both modes, so if the walk ends early, the removal ended it and not the answer.
int32_t remove_victim(NtWidget*, intptr_t data, NtEventData*) {
  g_calls.push_back(data);
  if (g_quiet)
    NtRemoveCallbackQuiet(g_victim_owner, 11, record, g_victim_data);
  else
    NtRemoveCallback(g_victim_owner, 11, record, g_victim_data);
  return 1;
}

TEST_F(Dispatch, RemovalEndsTheWalkUnlessQuiet) {
  NtWidget w = widget(NT_KIND_WINDOW, 5, fake_window(1));
  for (bool quiet : {false, true}) {
    g_calls.clear();
    g_quiet = quiet;
    g_victim_owner = &w;
    g_victim_data = 2;  // the very next entry: freed while the walk holds it
    add(&w, 11, remove_victim, 1);
    add(&w, 11, record, 2);
    add(&w, 11, record, 3);
    NtDispatchEvent(w.window, WM_SIZE, 0, 0);
    // After the plain removal entry 3 does not run any more; after the quiet one the walk steps
    // over the gap and reaches it.
    EXPECT_EQ(g_calls, quiet ? (std::vector<intptr_t>{1, 3}) : (std::vector<intptr_t>{1}))
        << quiet;
    EXPECT_EQ(NtRemoveCallback(&w, 11, record, 2), 0);  // really gone
    // Both remaining entries are taken out by hand, or the second round would find them still in
    // the table and run them as well.
    NtRemoveCallback(&w, 11, remove_victim, 1);
    NtRemoveCallback(&w, 11, record, 3);
  }
}

TEST_F(Dispatch, RemovalOutsideAWalkDoesNotCutTheNextOne) {
  NtWidget w = widget(NT_KIND_WINDOW, 5, fake_window(1));
  add(&w, 11, record, 1);
  add(&w, 11, record, 2);
  add(&w, 11, record, 9);
  // The plain removal ends a walk in progress. Here none is running, so the dispatch below must
  // still run both remaining entries and not stop after the first.
  EXPECT_EQ(NtRemoveCallback(&w, 11, record, 9), 1);
  EXPECT_EQ(NtRemoveCallback(&w, 11, record, 9), 0);
  EXPECT_EQ(NtDispatchEvent(w.window, WM_SIZE, 0, 0), 2);
}

// A handler that sends a message synchronously, whose handler removes the
// entry the outer walk will step to.
HWND g_inner_window;
int32_t send_inner(NtWidget*, intptr_t data, NtEventData*) {
  g_calls.push_back(data);
  NtDispatchEvent(g_inner_window, WM_MOVE, 0, 0);
  return 1;
}
int32_t remove_outer_next(NtWidget*, intptr_t data, NtEventData*) {
  g_calls.push_back(data);
  NtRemoveCallbackQuiet(g_victim_owner, 11, record, g_victim_data);
  return 1;
}

TEST_F(Dispatch, NestedWalkRemovesWhatTheOuterHolds) {
  NtWidget outer = widget(NT_KIND_WINDOW, 5, fake_window(1));
  NtWidget inner = widget(NT_KIND_WINDOW, 6, fake_window(2));
  g_inner_window = inner.window;
  g_victim_owner = &outer;
  g_victim_data = 2;
  add(&outer, 11, send_inner, 1);
  add(&outer, 11, record, 2);
  add(&inner, 41, remove_outer_next, 10);
  add(&outer, 11, record, 3);
  // Counts the outer walk alone, entries 1 and 3. Entry 10 ran in the nested dispatch, where it
  // removed entry 2 while the outer walk was still inside entry 1.
  EXPECT_EQ(NtDispatchEvent(outer.window, WM_SIZE, 0, 0), 2);
  EXPECT_EQ(g_calls, (std::vector<intptr_t>{1, 10, 3}));
}

TEST(NtKeys, NamesTable) {
  setenv("UIF_DEBUG_LEVEL", "1", 1);
  _uif_diag_reset_level();
  // A function key is 111 plus its number, so F5 gives 116 and F12 gives 123. Fx gives 111 without
  // a warning, as a tail that is no number counts as 0. F123 is refused like an unknown name: key
  // 0 and a warning. Case does not matter for del.
  const struct {
    const char* name;
    int32_t key;
    bool warns;
  } cases[] = {
      {"F5", 116, false}, {"F1", 112, false},  {"F12", 123, false}, {"Fx", 111, false},
      {"del", 46, false}, {"DEL", 46, false},  {"Ins", 0, true},    {"F123", 0, true},
      {"", 0, true},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(NtKeyNameToVirtualKey(c.name), c.key) << c.name;
    std::string err = testing::internal::GetCapturedStderr();
    // Compares the presence of the warning with warns, so a good name must also stay silent.
    EXPECT_EQ(err.find("Unknown keycode <" + std::string(c.name) + "> in shortcut") !=
                  std::string::npos,
              c.warns)
        << c.name << ": " << err;
  }
  unsetenv("UIF_DEBUG_LEVEL");
  _uif_diag_reset_level();
}

TEST(NtKeys, AcceleratorsNewestFirst) {
  // The second of the three flags is Ctrl: this entry comes back with NT_FCONTROL, while F5, with
  // the first and third set, has Shift and Alt.
  NtAddAccelerator("a", 0, 1, 0, 30001);
  NtAddAccelerator("F5", 1, 0, 1, 30002);
  NtAddAccelerator("del", 0, 0, 0, 30003);
  ASSERT_EQ(NtAcceleratorCount(), 3);
  ACCEL out[4];
  ASSERT_EQ(NtTakeAccelerators(out, 4), 3);
  // Taking the entries empties the list, so a second call would not hand them out again.
  EXPECT_EQ(NtAcceleratorCount(), 0);
  EXPECT_EQ(out[0].key, 46);
  EXPECT_EQ(out[0].fVirt, NT_FVIRTKEY);
  EXPECT_EQ(out[0].cmd, 30003);
  EXPECT_EQ(out[1].key, 116);
  EXPECT_EQ(out[1].fVirt, NT_FVIRTKEY | NT_FSHIFT | NT_FALT);
  EXPECT_EQ(out[2].key, 97);
  EXPECT_EQ(out[2].fVirt, NT_FVIRTKEY | NT_FCONTROL);
}

}  // namespace

namespace {

// The test owns this record: forget_other drops its handlers alone, and the test deletes it after
// the walk.
NtWidget* g_freed_inside = nullptr;

// Frees the other record's handlers from inside a walk, as destroying a
// window during one of its notifications does.
int32_t forget_other(NtWidget*, intptr_t, NtEventData*) {
  NtForgetCallbacksOf(g_freed_inside);
  g_calls.push_back(0);
  return 1;
}

}  // namespace

// A record's handlers go with it: after NtForgetCallbacksOf (which
// NtFreeWidget calls) none of them runs or reads the record, also when it
// happens in the middle of a walk.
TEST_F(Dispatch, ForgottenOwnersHandlersNeverRun) {
  NtWidget kept = widget(NT_KIND_WINDOW, 5, fake_window(1));
  // On the heap, so that a read after the delete shows under ASan. It shares id and window with
  // kept, so a dispatch to that window would match its entries if they were still there.
  auto* freed = new NtWidget(widget(NT_KIND_WINDOW, 5, fake_window(1)));
  // Added directly and not through add, which would leave TearDown with the key of a deleted
  // record.
  ASSERT_EQ(NtAddCallback(freed, 11, record, 7), 1);
  ASSERT_EQ(NtAddCallback(freed, 11, record, 8), 1);
  NtForgetCallbacksOf(freed);
  delete freed;
  EXPECT_EQ(NtDispatchEvent(fake_window(1), WM_SIZE, 0, 0), 0);
  EXPECT_EQ(NtCallbackCount(), before_);
  add(&kept, 11, forget_other, 0);
  g_freed_inside = new NtWidget(widget(NT_KIND_WINDOW, 5, fake_window(1)));
  ASSERT_EQ(NtAddCallback(g_freed_inside, 11, record, 9), 1);
  // Entry 9 was added after forget_other and matches too; it is dropped while the walk is inside
  // forget_other, so one handler is counted.
  EXPECT_EQ(NtDispatchEvent(fake_window(1), WM_SIZE, 0, 0), 1);
  EXPECT_EQ(g_calls, std::vector<intptr_t>{0});  // the forgotten handler did not run
  delete g_freed_inside;
  g_freed_inside = nullptr;
  g_calls.clear();
  // g_freed_inside is null by now, so this also shows that forget_other gets through with no
  // record to forget.
  EXPECT_EQ(NtDispatchEvent(fake_window(1), WM_SIZE, 0, 0), 1);
  EXPECT_EQ(g_calls, std::vector<intptr_t>{0});
}
