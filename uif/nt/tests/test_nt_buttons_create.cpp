// Push, check and radio buttons, labels and separators made by their create
// operations: sizes, clicks turned into callbacks, menu forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wingdi.h"
#include "uif/nt/ntbutton.h"
#include "uif/nt/tests/nt_fixture.h"

namespace {

// Makes buttons, labels and separators through their create operations and checks sizes, callbacks
// and menu positions. make ties a new record to its component and registers note for reasons 1 and
// 256; a WM_COMMAND sent to the container then ends up as entries in g_calls, which is cleared
// before each action under test. made_ pairs each record with the destroy operation of its class,
// and TearDown runs those before the fixture goes down. A test that destroys a record itself must
// neutralise its entry or clear the list, or the record would be destroyed twice.
struct Call {
  uifComponent* component;
  int32_t reason;
  int32_t first_word;
};
std::vector<Call> g_calls;

void note(void*, intptr_t, uifCallbackInfo* info) {
  // Call data, when present, is read as starting with a 32-bit word. -1 marks a call without data,
  // which keeps it apart from the states 0 and 1.
  int32_t word = info->call_data != nullptr ? *static_cast<int32_t*>(info->call_data) : -1;
  g_calls.push_back({info->component, info->reason, word});
}

}  // namespace

class NtButtonCreateTest : public NtWindowTest {
 protected:
  void SetUp() override {
    NtWindowTest::SetUp();
    g_calls.clear();
    popup_ = form("dlg", UIF_POPUP);
  }
  void TearDown() override {
    for (Made& m : made_) m.destroy(m.widget, nullptr);
    made_.clear();
    // A test that left early on a failed ASSERT has not reset the window menu itself, so it is
    // done here for all of them.
    NtSetWindowMenu(nullptr);
    NtWindowTest::TearDown();
  }
  using Destroy = int (*)(void*, uifComponent*);
  // A component of `cls` under `parent` made by `create`; the test destroys it.
  NtWidget* make(uifComponent* parent, const char* name, int32_t cls, uifCreateOp create,
                 Destroy destroy, std::vector<uifAttribute> attrs = {}) {
    uifComponent* c = component(parent, name, cls);
    auto* w = static_cast<NtWidget*>(create(NtRecordOf(parent), name, c, attrs.data(),
                                             static_cast<int32_t>(attrs.size())));
    // A refused create gives null, which is neither tied nor listed, so callers test the result
    // before using it.
    if (w != nullptr) {
      // This block is the component's way to its record, so it is filled in before callbacks are
      // added and clicks are sent.
      c->widget = static_cast<uifWidgetRecord*>(getmem(sizeof(uifWidgetRecord)));
      c->widget->handle = w;
      made_.push_back({w, destroy});
      _uif_add_callback(c, 1, note, nullptr, 0, 1);
      _uif_add_callback(c, 256, note, nullptr, 0, 1);
    }
    return w;
  }
  static uifAttribute label(const char16_t* text) {
    // The attribute carries the text as a bare pointer, so the text has to outlive the create
    // call; the literals passed in do.
    return {1, reinterpret_cast<intptr_t>(text), 0};
  }
  static void click(NtWidget* w) {
    // The same message a clicked control sends its parent: id in the low word, BN_CLICKED in the
    // high word, control handle in lParam. SendMessageA returns after the handlers ran, so g_calls
    // is complete by then.
    SendMessageA(w->window, WM_COMMAND, MAKEWPARAM(w->id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(w->control));
  }
  struct Made {
    NtWidget* widget;
    Destroy destroy;
  };
  std::vector<Made> made_;
  uifComponent* popup_ = nullptr;
};

// NtCreatePushButton takes a bitmap as sixth argument and so does not fit uifCreateOp; this
// wrapper passes 0, for a button that shows its text.
static void* push(void* p, const char* n, uifComponent* c, uifAttribute* a, int32_t k) {
  return NtCreatePushButton(p, n, c, a, k, 0);
}

TEST_F(NtButtonCreateTest, SizesFollowTheTextAndTheShape) {
  NtWidget* b = make(popup_, "ok", UIF_PUSH_BUTTON, push, NtDestroyPushButton, {label(u"Apply")});
  ASSERT_NE(b, nullptr);
  HWND control = static_cast<HWND>(b->control);
  HDC dc = GetDC(control);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  ReleaseDC(control, dc);
  // The control adds 10 to the text and the container another 10: a text 40 wide gives a control
  // of 50 and a width of 60.
  EXPECT_EQ(b->control_width, NtGetTextWidth(control, "Apply") + 10);
  EXPECT_EQ(b->control_height, tm.tmHeight + 10);
  EXPECT_EQ(b->width, b->control_width + 10);
  EXPECT_FALSE(IsWindowVisible(b->window));

  NtWidget* l = make(popup_, "lab", UIF_LABEL, NtCreateLabel, NtBackend()->Nt_standard_destroy,
                     {label(u"ab\nlonger line")});
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->control_width, NtGetTextWidth(static_cast<HWND>(l->control), "longer line"));
  // tm was read from the push button's control, so this also relies on the label using the same
  // font.
  EXPECT_EQ(l->control_height, 2 * tm.tmHeight);

  struct Case {
    std::vector<uifAttribute> attrs;
    int32_t width, height;
  };
  // Attribute 2 picks the shape, and the first one given counts: 1 alone makes 3 by 10, but 2
  // followed by 1 stays at 10 by 3, the same as with no attribute.
  const Case cases[] = {{{}, 10, 3}, {{{2, 1, 0}}, 3, 10}, {{{2, 2, 0}, {2, 1, 0}}, 10, 3}};
  for (const Case& c : cases) {
    NtWidget* s = make(popup_, "sep", UIF_SEPARATOR, NtCreateSeparator, NtBackend()->Nt_standard_destroy, c.attrs);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->control_width, c.width);
    EXPECT_EQ(s->control_height, c.height);
    // Unlike a button, a separator's container has no margin around the control.
    EXPECT_EQ(s->width, c.width);
    // Unmanaged, it shrinks in place instead of hiding.
    ShowWindow(s->window, SW_SHOWNA);
    NtUnmanageSeparator(s, nullptr);
    RECT r{};
    GetWindowRect(s->window, &r);
    EXPECT_EQ(r.right - r.left, 3);
    EXPECT_EQ(r.bottom - r.top, 3);
    EXPECT_TRUE(IsWindowVisible(s->window));
  }

  // A parent that is neither a window nor a menu gets no button.
  uifComponent* list = component(popup_, "list", UIF_LABEL);
  NtWidget* odd = record(list, NT_KIND_MESSAGE_LIST);
  // The record borrows a real window, so the refusal below comes from its kind and not from a
  // missing window.
  odd->window = NtRecordOf(popup_)->window;
  uifComponent* orphan = component(list, "b", UIF_PUSH_BUTTON);
  testing::internal::CaptureStderr();
  EXPECT_EQ(NtCreatePushButton(odd, "b", orphan, nullptr, 0, 0), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("unsupported parent type 2"), std::string::npos) << err;
}

TEST_F(NtButtonCreateTest, ClicksReachTheCallbacksWithTheNewState) {
  NtWidget* b = make(popup_, "ok", UIF_PUSH_BUTTON, push, NtDestroyPushButton, {label(u"OK")});
  NtWidget* chk = make(popup_, "chk", UIF_CHECK_BUTTON, NtCreateCheckButton, NtDestroyCheckButton,
                       {label(u"Check")});
  NtWidget* rad = make(popup_, "rad", UIF_RADIO_BUTTON, NtCreateRadioButton, NtDestroyRadioButton,
                       {label(u"Radio")});
  ASSERT_TRUE(b && chk && rad);
  struct Case {
    NtWidget* widget;
    std::vector<std::pair<int32_t, int32_t>> calls;  // reason, first word of call data
  };
  // A push button runs reason 256 before reason 1, both without call data. A check button runs
  // reason 1 alone with its new state, first 1 and then 0. A radio button clicked twice reports 1
  // both times. The rows depend on their order, as the controls keep their state between them.
  const Case cases[] = {
      {b, {{256, -1}, {1, -1}}},
      {chk, {{1, 1}}},
      {chk, {{1, 0}}},
      {rad, {{1, 1}}},
      {rad, {{1, 1}}},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    click(c.widget);
    ASSERT_EQ(g_calls.size(), c.calls.size()) << c.widget->component->name;
    for (size_t i = 0; i < c.calls.size(); i++) {
      EXPECT_EQ(g_calls[i].component, c.widget->component);
      EXPECT_EQ(g_calls[i].reason, c.calls[i].first);
      EXPECT_EQ(g_calls[i].first_word, c.calls[i].second);
    }
  }
  // The radio control keeps its mark; the check box is off again.
  EXPECT_EQ(SendMessageA(static_cast<HWND>(rad->control), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageA(static_cast<HWND>(chk->control), BM_GETCHECK, 0, 0), BST_UNCHECKED);

  // Focus on the control itself reaches the container's handlers: the
  // button becomes the device's focused entry.
  NtWidget* fw = NtRecordOf(popup_);
  for (NtWidget* w : {b, chk, rad}) Nt_standard_manage(w);
  NtBuildTabOrder(fw);
  auto* order = reinterpret_cast<std::vector<intptr_t>*>(fw->class_words[NT_CW_TAB_ORDER]);
  ASSERT_NE(order, nullptr);
  for (NtWidget* w : {rad, b}) {
    // Sent straight to the control instead of through SetFocus, so the message arrives even when
    // the control already has the focus.
    SendMessageA(static_cast<HWND>(w->control), WM_SETFOCUS, 0, 0);
    intptr_t index = fw->class_words[NT_CW_FOCUS_INDEX];
    ASSERT_GE(index, 0);
    ASSERT_LT(static_cast<size_t>(index), order->size());
    EXPECT_EQ((*order)[static_cast<size_t>(index)], reinterpret_cast<intptr_t>(w));
  }

  // Each activate attribute in one modify runs the activate callbacks once.
  g_calls.clear();
  // note is registered under two reasons, so running both for each attribute would give 4 calls
  // instead of 2.
  uifAttribute twice[] = {{84, 0, 0}, {84, 0, 0}};
  NtModifyButton(b->component, b, twice, 2);
  EXPECT_EQ(g_calls.size(), 2u);

  // After destroy no click handler is left behind.
  int before = NtCallbackCount();
  NtDestroyCheckButton(chk, nullptr);
  // chk is already destroyed, so its entry gets an operation that does nothing and TearDown can
  // still walk the whole list.
  for (Made& m : made_)
    if (m.widget == chk) m.destroy = [](void*, uifComponent*) { return 1; };
  // A check button in a window holds two dispatch entries, and both must go.
  EXPECT_EQ(NtCallbackCount(), before - 2);
}

TEST_F(NtButtonCreateTest, MenuFormsLandWhereTheWindowMenuWantsThem) {
  uifComponent* bar = component(nullptr, "menu", UIF_CASCADE_BUTTON);
  NtWidget* bw = record(bar, NT_KIND_CASCADE);
  HMENU menu = CreatePopupMenu();
  bw->control = menu;
  // Menu items have no window of their own; their WM_COMMAND goes to this one, borrowed from the
  // popup.
  bw->window = NtRecordOf(popup_)->window;
  AppendMenuA(menu, MF_STRING, 1, "Cascade");
  AppendMenuA(menu, MF_SEPARATOR, 2, nullptr);
  AppendMenuA(menu, MF_STRING, 3, "Client one");
  NtSetWindowMenu(menu);
  struct Case {
    const char* name;
    int32_t position;  // where the item lands
  };
  // Placement goes by the component name, as every label here is "x", and each row builds on the
  // one before. Arrange goes in front of the separator at 1, pushing it to 2. More and uifwinbtn3
  // go to the end, at 4 and 5. Tile all again lands in front of the separator, now at 2.
  const Case cases[] = {{"Arrange", 1}, {"More", 4}, {"uifwinbtn3", 5}, {"Tile all", 2}};
  for (const Case& c : cases) {
    NtWidget* w = make(bar, c.name, UIF_PUSH_BUTTON, push, NtDestroyPushButton, {label(u"x")});
    ASSERT_NE(w, nullptr) << c.name;
    EXPECT_EQ(w->kind, NT_KIND_MENU_ITEM);
    EXPECT_EQ(GetMenuItemID(menu, c.position), static_cast<UINT>(w->id)) << c.name;
  }

  // A label in a menu is a greyed item with a kind-1 record and no handlers.
  int handlers = NtCallbackCount();
  NtWidget* text = make(bar, "title", UIF_LABEL, NtCreateLabel, NtBackend()->Nt_standard_destroy,
                        {label(u"Title")});
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->kind, NT_KIND_WINDOW);
  EXPECT_EQ(NtCallbackCount(), handlers);
  EXPECT_NE(GetMenuState(menu, static_cast<UINT>(text->id), MF_BYCOMMAND) & MF_GRAYED, 0u);
  // Destroying it takes the item and leaves the borrowed window alive.
  UINT text_id = static_cast<UINT>(text->id);
  Nt_standard_destroy(text);
  for (Made& m : made_)
    if (m.widget == text) m.destroy = [](void*, uifComponent*) { return 1; };
  EXPECT_TRUE(IsWindow(bw->window));
  // GetMenuState answers -1 for an id the menu does not hold.
  EXPECT_EQ(GetMenuState(menu, text_id, MF_BYCOMMAND), static_cast<UINT>(-1));

  // A check item flips each time; a set radio item stays set and is quiet.
  NtWidget* chk = make(bar, "chk", UIF_CHECK_BUTTON, NtCreateCheckButton, NtDestroyCheckButton,
                       {label(u"Check")});
  NtWidget* rad = make(bar, "rad", UIF_RADIO_BUTTON, NtCreateRadioButton, NtDestroyRadioButton,
                       {label(u"Radio")});
  ASSERT_TRUE(chk && rad);
  struct Choice {
    NtWidget* widget;
    size_t calls;
    int32_t state;
    bool checked;
  };
  // Rows run in order on the same two items. The second radio choice makes no call, unlike the
  // radio button in a window, which reports 1 again; its state column is therefore not compared.
  const Choice choices[] = {{chk, 1, 1, true}, {chk, 1, 0, false}, {rad, 1, 1, true},
                            {rad, 0, 0, true}};
  for (const Choice& c : choices) {
    g_calls.clear();
    // High word and lParam are both 0, the form WM_COMMAND has for a menu choice.
    SendMessageA(bw->window, WM_COMMAND, MAKEWPARAM(c.widget->id, 0), 0);
    ASSERT_EQ(g_calls.size(), c.calls) << c.widget->component->name;
    if (c.calls > 0) {
      EXPECT_EQ(g_calls[0].first_word, c.state);
    }
    UINT state = GetMenuState(menu, static_cast<UINT>(c.widget->id), MF_BYCOMMAND);
    EXPECT_EQ((state & MF_CHECKED) != 0, c.checked);
  }

  // A greyed item warns when highlighted and sends no press.
  EnableMenuItem(menu, static_cast<UINT>(chk->id), MF_BYCOMMAND | MF_GRAYED);
  g_calls.clear();
  testing::internal::CaptureStderr();
  // The frame hands the item id on without the flags.
  NtDispatchEvent(bw->window, WM_MENUSELECT, static_cast<WPARAM>(chk->id),
                  reinterpret_cast<LPARAM>(menu));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("is inactive"), std::string::npos) << err;
  EXPECT_TRUE(g_calls.empty());
  // The items are destroyed while their menu and the bar's record still stand. Clearing the list
  // then keeps TearDown from destroying them again.
  for (Made& m : made_) m.destroy(m.widget, nullptr);
  made_.clear();
  NtSetWindowMenu(nullptr);
  DestroyMenu(menu);
  // The menu is gone, so the bar's record must not keep its handle into the fixture's teardown.
  bw->control = nullptr;
}

TEST_F(NtButtonCreateTest, APushButtonUnderAToolBarIsAToolButton) {
  uifComponent* bar = form("bar", UIF_TOOL_BAR);
  HBITMAP bitmap = CreateBitmap(16, 12, 1, 32, nullptr);
  ASSERT_NE(bitmap, nullptr);
  struct Case {
    intptr_t bitmap;
    int32_t width, height;  // 0: from the text
  };
  // The 16 by 12 bitmap gives 26 by 22, 10 more each way. Without a bitmap the width is that of
  // the text plus 10, and the height is not compared.
  const Case cases[] = {{reinterpret_cast<intptr_t>(bitmap), 26, 22}, {0, 0, 0}};
  for (const Case& c : cases) {
    uifComponent* comp = component(bar, "tool", UIF_PUSH_BUTTON);
    uifAttribute a[] = {label(u"Run")};
    // Called directly because push has no way to hand on a bitmap.
    auto* w = static_cast<NtWidget*>(NtCreatePushButton(NtRecordOf(bar), "tool", comp, a, 1,
                                                        c.bitmap));
    ASSERT_NE(w, nullptr);
    // Listed before the checks that follow, so TearDown still destroys it if one of them fails.
    made_.push_back({w, NtDestroyPushButton});
    HWND control = static_cast<HWND>(w->control);
    char cls[32] = {};
    GetClassNameA(control, cls, sizeof cls);
    EXPECT_STREQ(cls, "ToolButton");
    EXPECT_EQ(w->tool_button, 1);
    int32_t width = c.width != 0 ? c.width : NtGetTextWidth(control, "Run") + 10;
    EXPECT_EQ(w->control_width, width);
    if (c.height != 0) {
      EXPECT_EQ(w->control_height, c.height);
    }
    EXPECT_EQ(w->width, w->control_width);  // no margin
    EXPECT_EQ(w->layout_hook(w, 1, 2, 3, 4), 1);
  }
  // The buttons go before the bitmap, so it is not deleted while one of them may still use it.
  for (Made& m : made_) m.destroy(m.widget, nullptr);
  made_.clear();
  DeleteObject(bitmap);
}
