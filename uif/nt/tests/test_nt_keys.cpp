// TAB, Shift+TAB and Enter typed into Popup and Client windows through the
// main loop; the close a frame's handler keeps to itself; the WM_CREATE
// binding of records to their windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uif/nt/tests/nt_fixture.h"
#include "uif/uifsrc/uifcallback.h"
#include "uif/uifsrc/uifdevice.h"

namespace {

// One log for callbacks and handlers alike, so a comparison checks their order too. build()
// empties it.
std::vector<std::string> g_events;

// Logs the component name and the reason number, for instance "b:1" when button b is activated.
void note_cb(void*, intptr_t, uifCallbackInfo* info) {
  g_events.push_back(std::string(info->component->name) + ":" + std::to_string(info->reason));
}

// The tag is a string literal passed through handle(), which makes one function serve for many
// handlers. Returning 1 marks the event as handled, and the close case depends on that.
int32_t note_handler(NtWidget*, intptr_t tag, NtEventData*) {
  g_events.push_back(reinterpret_cast<const char*>(tag));
  return 1;
}

class NtKeyTest : public NtWindowTest {
 public:  // the cases' lambdas reach in through a pointer
  // A dialog of class `cls` with A (top 10, left 50), B (top 10, left 10),
  // an entry field E (top 40, left 10), a list L (top 40, left 100) and, in
  // a Popup, the standard buttons OK and Cancel at the bottom.
  void build(int32_t cls) {
    // Cleared here because KeysTable builds a new dialog for each row and compares the whole log.
    g_events.clear();
    dlg_ = form("dlg", cls);
    NtWidget* fw = NtRecordOf(dlg_);
    MoveWindow(fw->window, 20, 20, 300, 200, 1);
    a_ = button(dlg_, "a");
    b_ = button(dlg_, "b");
    e_ = control(dlg_, "e", UIF_INPUT_PANEL, "EDIT", 0, "", 80, 30);
    l_ = control(dlg_, "l", UIF_LIST, "LISTBOX", LBS_NOTIFY, "", 80, 30);
    struct Place {
      uifComponent* c;
      int x, y;
    };
    // The children are managed in the order a, b, e, l, which differs from their reading order, so
    // a tab order that merely followed this list would fail. NtGetGeometry runs after the move, so
    // the record knows the new place before the order is built.
    for (Place p : {Place{a_, 50, 10}, Place{b_, 10, 10}, Place{e_, 10, 40}, Place{l_, 100, 40}}) {
      NtWidget* w = NtRecordOf(p.c);
      MoveWindow(w->window, p.x, p.y, 80, 30, 0);
      NtGetGeometry(w);
      fw->managed_children->push_back(w);
      w->managed = 1;
    }
    if (cls == UIF_POPUP) {
      // Slots 0 and 2 of the form's class words hold OK and Cancel, with control ids 1 and 3 and x
      // positions 10 and 190. Slot 1 stays without a button, so the walk must cope with a gap. The
      // handler numbers below follow the slots: 17 + 0 and 17 + 2.
      for (int i : {0, 2}) {
        HWND sb = CreateWindowExA(0, "BUTTON", i == 0 ? "OK" : "Cancel", WS_CHILD | WS_VISIBLE,
                                  10 + 90 * i, 150, 70, 24, fw->window,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(i + 1)), nullptr,
                                  nullptr);
        fw->class_words[i] = reinterpret_cast<intptr_t>(sb);
      }
      handle(fw, 17, note_handler, reinterpret_cast<intptr_t>("OK"));
      handle(fw, 19, note_handler, reinterpret_cast<intptr_t>("Cancel"));
    }
    handle(NtRecordOf(l_), 9, note_handler, reinterpret_cast<intptr_t>("l:double"));
    for (uifComponent* c : {a_, b_}) _uif_add_callback(c, UIF_REASON_ACTIVATE, note_cb, nullptr, 0, 1);
    // Comes last because it needs the managed children, their geometry and the standard buttons.
    // The order is b, a, e, l at indexes 0 to 3, and in a popup OK at 4 and Cancel at 5; the tests
    // below use these numbers.
    NtBuildTabOrder(fw);
  }
  HWND focus_of(uifComponent* c) { return static_cast<HWND>(NtRecordOf(c)->control); }
  HWND standard(int i) { return reinterpret_cast<HWND>(NtRecordOf(dlg_)->class_words[i]); }
  static void tab() { win_driver_type("\t"); }
  // Shift is held down around the character, since a tab character by itself doesn't tell the
  // direction. Releasing it keeps the next keys unshifted.
  static void back_tab() {
    win_ui_inject_key(VK_SHIFT, 1, 0);
    win_ui_inject_char('\t');
    win_ui_inject_key(VK_SHIFT, 0, 0);
  }
  static void enter() { win_driver_type("\r"); }
  // Each step types, then the next one notes where the focus went.
  std::vector<HWND> focus_after(std::vector<std::function<void()>> keys) {
    std::vector<HWND> seen;
    std::vector<std::function<void()>> steps;
    for (auto& k : keys) {
      steps.push_back(k);
      steps.push_back([&seen] { seen.push_back(GetFocus()); });
    }
    run_loop(steps);
    return seen;
  }
  uifComponent *dlg_ = nullptr, *a_ = nullptr, *b_ = nullptr, *e_ = nullptr, *l_ = nullptr;
};

TEST_F(NtKeyTest, TabWalksReadingOrderWithStandardButtonsLast) {
  build(UIF_POPUP);
  // Six entries and seven tabs: the first tab enters the order at b, and the seventh wraps round
  // to b again.
  std::vector<HWND> seen = focus_after({tab, tab, tab, tab, tab, tab, tab});
  std::vector<HWND> expect = {focus_of(b_), focus_of(a_), focus_of(e_), focus_of(l_),
                              standard(0),  standard(2),  focus_of(b_)};
  EXPECT_EQ(seen, expect);
}

TEST_F(NtKeyTest, KeysTable) {
  struct Case {
    int32_t cls;
    const char* what;
    std::function<void(NtKeyTest*)> arrange;  // before the keys
    std::vector<std::function<void()>> keys;
    std::function<HWND(NtKeyTest*)> focus;  // where the focus ends
    std::vector<std::string> events;
  };
  // Makes an arrangement that puts the focus on one entry. NtFocusCurrent does nothing for the
  // form and index it handled last, so its memory is reset first; otherwise a row using the same
  // index could leave the focus where it was.
  auto focus_on = [](int index) {
    return [index](NtKeyTest* t) {
      NtWidget* fw = NtRecordOf(t->dlg_);
      fw->class_words[NT_CW_FOCUS_INDEX] = index;
      NtFocusCurrentReset();
      NtFocusCurrent(fw);
    };
  };
  auto nothing = [](NtKeyTest*) {};
  const Case cases[] = {
      {UIF_POPUP, "shift-tab from nothing goes forward", nothing, {back_tab},
       [](NtKeyTest* t) { return t->focus_of(t->b_); }, {}},
      {UIF_POPUP, "shift-tab from the first wraps to Cancel", focus_on(0), {back_tab},
       [](NtKeyTest* t) { return t->standard(2); }, {}},
      {UIF_CLIENT, "shift-tab from the first wraps to the last record", focus_on(0), {back_tab},
       [](NtKeyTest* t) { return t->focus_of(t->l_); }, {}},
      {UIF_CLIENT, "tab from the last wraps to the first", focus_on(3), {tab},
       [](NtKeyTest* t) { return t->focus_of(t->b_); }, {}},
      {UIF_POPUP, "an insensitive entry is skipped",
       [](NtKeyTest* t) {
         // Entry a is index 1. Starting from index 0, one tab must pass over it and reach e at
         // index 2.
         NtRecordOf(t->a_)->sensitive = 0;
         NtRecordOf(t->dlg_)->class_words[NT_CW_FOCUS_INDEX] = 0;
       },
       {tab}, [](NtKeyTest* t) { return t->focus_of(t->e_); }, {}},
      {UIF_POPUP, "tab inside the entry field moves on", focus_on(2), {tab},
       [](NtKeyTest* t) { return t->focus_of(t->l_); }, {}},
      {UIF_POPUP, "enter on a push button presses it", focus_on(0), {enter},
       [](NtKeyTest* t) { return t->focus_of(t->b_); }, {"b:1"}},
      {UIF_CLIENT, "enter on a push button of a client presses it", focus_on(1), {enter},
       [](NtKeyTest* t) { return t->focus_of(t->a_); }, {"a:1"}},
      {UIF_POPUP, "enter on a list double-clicks it", focus_on(3), {enter},
       [](NtKeyTest* t) { return t->focus_of(t->l_); }, {"l:double"}},
      {UIF_POPUP, "enter on Cancel presses Cancel", focus_on(5), {enter},
       [](NtKeyTest* t) { return t->standard(2); }, {"Cancel"}},
      {UIF_POPUP, "enter stays in the entry field, whatever the default button",
       [focus_on](NtKeyTest* t) {
         // Sets the focus on e and makes OK the default button. The expected log stays empty, so
         // Enter in the entry field must not press OK.
         focus_on(2)(t);
         NtRecordOf(t->dlg_)->class_words[10] = NtRecordOf(t->dlg_)->class_words[0];
       },
       {enter},
       [](NtKeyTest* t) { return t->focus_of(t->e_); }, {}},
      {UIF_POPUP, "enter with no entry presses the default button",
       [](NtKeyTest* t) {
         NtRecordOf(t->dlg_)->class_words[10] = NtRecordOf(t->dlg_)->class_words[0];
         // The focus sits on the form window itself, which is no entry of the tab order, so Enter
         // falls through to the default button in class word 10.
         SetFocus(NtRecordOf(t->dlg_)->window);
       },
       {enter}, [](NtKeyTest* t) { return NtRecordOf(t->dlg_)->window; }, {"OK"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    build(k.cls);
    k.arrange(this);
    std::vector<std::function<void()>> steps = k.keys;
    HWND focus = nullptr;
    // Read as a last step inside the loop, after the keys have been dealt with.
    steps.push_back([&focus] { focus = GetFocus(); });
    run_loop(steps);
    EXPECT_EQ(focus, k.focus(this));
    EXPECT_EQ(g_events, k.events);
    // Each row gets a fresh fixture. The SetUp after the last row is matched by the TearDown the
    // test framework calls itself.
    TearDown();
    SetUp();
  }
}

TEST_F(NtKeyTest, DefaultButtonIsTheStandardButtonOfTheDefaultComponent) {
  build(UIF_POPUP);
  uifComponent* ok = component(dlg_, "ok", UIF_PUSH_BUTTON);
  dlg_->default_button = ok;
  // The form is registered for the default-button lookup and has to be unregistered by name at the
  // end, as other cases use "dlg" too.
  _uif_db_register(UIF_SPACE_LIVE, dlg_);
  NtSetDefaultButton(NtRecordOf(dlg_));
  EXPECT_EQ(NtRecordOf(dlg_)->class_words[10], NtRecordOf(dlg_)->class_words[0]);
  // The default button shows in two places, class word 10 and the style of the window; clearing
  // must take the style away again.
  EXPECT_NE(GetWindowLongPtr(standard(0), GWL_STYLE) & BS_DEFPUSHBUTTON, 0);
  NtClearDefaultButton(NtRecordOf(dlg_));
  EXPECT_EQ(GetWindowLongPtr(standard(0), GWL_STYLE) & BS_DEFPUSHBUTTON, 0);
  // Another push button: its own control.
  dlg_->default_button = a_;
  NtSetDefaultButton(NtRecordOf(dlg_));
  EXPECT_EQ(NtRecordOf(dlg_)->class_words[10], reinterpret_cast<intptr_t>(focus_of(a_)));
  _uif_db_unregister(UIF_SPACE_LIVE, "dlg");
}

TEST_F(NtKeyTest, ManagedAgainHasEachControlOnce) {
  build(UIF_CLIENT);
  // Clearing and building again stands for a form that is managed a second time. Four entries
  // afterwards, not eight, show that the old order is not appended to.
  NtWidget* fw = NtRecordOf(dlg_);
  NtClearTabOrder(fw);
  EXPECT_EQ(fw->class_words[NT_CW_FOCUS_INDEX], -1);
  NtBuildTabOrder(fw);
  auto* tabs = reinterpret_cast<std::vector<intptr_t>*>(fw->class_words[NT_CW_TAB_ORDER]);
  EXPECT_EQ(tabs->size(), 4u);
  // A freed control leaves the order and the focus index goes back to -1.
  fw->class_words[NT_CW_FOCUS_INDEX] = 2;
  NtWidget* gone = NtRecordOf(e_);
  // The control is taken out of the managed children by hand before it is destroyed, so the form
  // keeps no pointer to a freed record. Its place in the tab order is left for Nt_standard_destroy
  // to remove.
  std::erase(*fw->managed_children, gone);
  Nt_standard_destroy(gone);
  // The component must not keep pointing at the freed record when the fixture is torn down.
  e_->widget->handle = nullptr;
  EXPECT_EQ(tabs->size(), 3u);
  // Index 2 was the freed entry itself, so the index can't stay and falls back to -1, meaning no
  // entry.
  EXPECT_EQ(fw->class_words[NT_CW_FOCUS_INDEX], -1);
}

TEST_F(NtKeyTest, FrameKeepsAHandledCloseWhateverItsLowBits) {
  uifComponent* main = component(nullptr, "main", UIF_MAIN);
  NtWidget* mw = record(main, NT_KIND_MAIN_FRAME);
  mw->window = CreateWindowExA(0, "UifFrameClass", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               400, 300, nullptr, nullptr, nullptr, nullptr);
  g_events.clear();
  handle(mw, 12, note_handler, reinterpret_cast<intptr_t>("syscommand"));
  handle(mw, 3, note_handler, reinterpret_cast<intptr_t>("close"));
  // Windows uses the low four bits of the WM_SYSCOMMAND parameter itself, so SC_CLOSE may arrive
  // with any of them set and must be masked before it is compared.
  for (WPARAM low : {0, 1, 3, 0xF}) {
    SendMessage(mw->window, WM_SYSCOMMAND, SC_CLOSE | low, 0);
    EXPECT_TRUE(IsWindow(mw->window)) << low;
  }
  // Four system commands and no "close": once the handler has answered 1, the command doesn't go
  // on to become a close.
  EXPECT_EQ(g_events, std::vector<std::string>(4, "syscommand"));
  // Another system command still reaches the default procedure.
  SendMessage(mw->window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  // The handler answers 1 for this command as well, yet the window is minimised, so only a close
  // is held back by that answer.
  EXPECT_TRUE(IsIconic(mw->window));
}

TEST_F(NtKeyTest, CreateBindsRecordsToTheirWindows) {
  uifComponent* f = form("f", UIF_POPUP);
  uifComponent* plain = component(f, "plain", UIF_LAYOUT);
  uifComponent* child = component(f, "child", UIF_CLIENT);
  NtWidget* pw = record(plain);
  NtWidget* cw = record(child);
  // Both records still have no window; this flag is what makes the second one accept a window with
  // a different id.
  cw->mdi_child = 1;
  g_events.clear();
  handle(pw, 5, note_handler, reinterpret_cast<intptr_t>("plain"));
  handle(cw, 5, note_handler, reinterpret_cast<intptr_t>("child"));
  HWND parent = NtRecordOf(f)->window;
  // The id is one less than the plain record's, so it can't match that record by id.
  HWND other = CreateWindowExA(0, "UifGenericWindowClass", "", WS_CHILD, 0, 0, 10, 10, parent,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(pw->id - 1)), nullptr,
                               nullptr);
  // The MDI-child record takes the first window made and its id.
  EXPECT_EQ(cw->window, other);
  // The record's own id is replaced by that of the window, so later lookups by control id find it.
  EXPECT_EQ(cw->id, pw->id - 1);
  EXPECT_EQ(pw->window, nullptr);
  HWND mine = CreateWindowExA(0, "UifGenericWindowClass", "", WS_CHILD, 0, 0, 10, 10, parent,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(pw->id)), nullptr,
                              nullptr);
  EXPECT_EQ(pw->window, mine);
  // Handler 5 ran once for each record, in the order the windows were created and not the order
  // the records were made.
  EXPECT_EQ(g_events, (std::vector<std::string>{"child", "plain"}));
  // The records drop their handles before the windows are destroyed, so neither the destruction
  // nor the teardown works through them.
  cw->window = nullptr;
  pw->window = nullptr;
  DestroyWindow(other);
  DestroyWindow(mine);
}

}  // namespace

namespace {

class NtCrButtonTest : public NtKeyTest {};

TEST_F(NtCrButtonTest, EnterOfAListGoesToTheNamedButton) {
  build(UIF_POPUP);
  _uif_db_register(UIF_SPACE_LIVE, dlg_);
  uif_set_level("1");
  // A widget given: its own component.
  NtActivateCrButton(l_, UIF_REASON_ACTIVATE, nullptr, NtRecordOf(a_));
  // The widget passed in decides: list l has no button attribute yet, and still button a is
  // pressed.
  EXPECT_EQ(g_events, std::vector<std::string>{"a:1"});
  g_events.clear();
  // No CrButton: nothing.
  NtActivateCrButton(l_, UIF_REASON_ACTIVATE, nullptr, nullptr);
  EXPECT_TRUE(g_events.empty());
  // The attribute says "B" while the button is called "b", and b is the one pressed, so the case
  // of the name doesn't matter.
  attach(l_, UIF_ATTR_CR_BUTTON, u"B");
  NtActivateCrButton(l_, UIF_REASON_ACTIVATE, nullptr, nullptr);
  EXPECT_EQ(g_events, std::vector<std::string>{"b:1"});
  g_events.clear();
  // A missing button is reported.
  uifComponent* other = control(dlg_, "other", UIF_LIST, "LISTBOX", 0, "", 80, 30);
  attach(other, UIF_ATTR_CR_BUTTON, u"nosuch");
  // The list is given a name that no component has. The message names the missing button together
  // with the form it was looked for in.
  std::string err = uif_stderr_of([&] { NtActivateCrButton(other, 1, nullptr, nullptr); });
  EXPECT_NE(err.find("CR_Button does not exist \"nosuch\"@\"dlg\""), std::string::npos) << err;
  // A list with its own callback cannot have one.
  _uif_add_callback(l_, _uif_default_reason(UIF_LIST), note_cb, nullptr, 0, 1);
  // The list still has its button attribute from above, and now a callback for its default reason
  // too. The conflict is reported and neither of the two runs, as the empty log shows.
  err = uif_stderr_of([&] { NtActivateCrButton(l_, 1, nullptr, nullptr); });
  EXPECT_NE(err.find("Cannot set CR_Button and have a callback \"l\"@\"dlg\""), std::string::npos)
      << err;
  EXPECT_TRUE(g_events.empty());
  _uif_db_unregister(UIF_SPACE_LIVE, "dlg");
}

TEST_F(NtCrButtonTest, FocusCurrentMovesOnceForTheSameFormAndIndex) {
  build(UIF_CLIENT);
  NtWidget* fw = NtRecordOf(dlg_);
  NtFocusCurrent(fw);  // index -1: the first entry
  EXPECT_EQ(GetFocus(), focus_of(b_));
  EXPECT_EQ(fw->class_words[NT_CW_FOCUS_INDEX], 0);
  // The focus is moved behind the form's back, so that a call which does nothing can be told from
  // one that sets the focus to b again.
  SetFocus(focus_of(l_));
  NtFocusCurrent(fw);  // the same form and index as last time: nothing
  EXPECT_EQ(GetFocus(), focus_of(l_));
  NtFocusForget(fw);  // as when the record is freed: the next is another form
  NtFocusCurrent(fw);
  EXPECT_EQ(GetFocus(), focus_of(b_));
  SetFocus(focus_of(l_));
  // The argument is the record pointer cast to an integer. It is looked up in the tab order, where
  // e stands at index 2.
  NtSetFocusIndex(fw, reinterpret_cast<intptr_t>(NtRecordOf(e_)));
  EXPECT_EQ(fw->class_words[NT_CW_FOCUS_INDEX], 2);
  // The index differs from the last one handled, so this time the focus does move, without
  // forgetting the form first.
  NtFocusCurrent(fw);
  EXPECT_EQ(GetFocus(), focus_of(e_));
  NtSetFocusIndex(fw, 12345);  // not in the order
  EXPECT_EQ(fw->class_words[NT_CW_FOCUS_INDEX], -1);
}

}  // namespace
