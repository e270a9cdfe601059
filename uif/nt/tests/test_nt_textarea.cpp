// The text area through real windows: lines typed, replaced and set, the
// change records told to the application and the changed-line queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "nt_fixture.h"
#include "uif/nt/nttextarea.h"
#include "uif/uifsrc/uifcallback.h"

namespace {

// Puts text areas and single-line panels into real windows and checks what the EDIT control shows,
// which lines count as changed and what the change callbacks report. A fixture method builds a
// popup with one widget and ties its callback to seen_; text then arrives by synthetic typing or
// through attributes, and state is read back by inquiry. The EDIT counts a line end as CR LF while
// the change records count one line feed, so the two offsets differ by one for each line before
// the position. Tests that build several widgets run TearDown and SetUp between rounds.
struct Seen {
  int calls = 0;
  std::string inserted;
  NtTextChange last{};
};

void on_modify(void* data, intptr_t, uifCallbackInfo* info) {
  auto* seen = static_cast<Seen*>(data);
  seen->calls++;
  auto* change = static_cast<NtTextChange*>(info->call_data);
  // This copies the record, but its inserted member is still a pointer. The text therefore goes
  // into a string of its own while the callback runs, and the tests compare that string.
  seen->last = *change;
  seen->inserted = change->inserted->text != nullptr ? change->inserted->text : "";
}

std::u16string wide(const char* s) { return std::u16string(s, s + std::strlen(s)); }

class TextAreaTest : public NtWindowTest {
 public:
  NtWidget* make(const char* value, int32_t rows = 5) {
    popup_ = form("pop", UIF_POPUP);
    area_ = component(popup_, "text", UIF_TEXT_AREA);
    // Kept in a member so that the buffer the Value attribute points to outlives this call.
    value_ = wide(value);
    uifAttribute attrs[] = {{NT_ATTR_VALUE, reinterpret_cast<intptr_t>(value_.c_str()), 0},
                            {NT_ATTR_ROWS, rows, 0},
                            {NT_ATTR_NO_LABEL, 1, 0}};
    auto* w = static_cast<NtWidget*>(
        NtCreateTextArea(NtRecordOf(popup_), "text", area_, attrs, 3));
    EXPECT_NE(w, nullptr);
    // The widget is created directly, not through the core, so the record that ties it to its
    // component is attached by hand, with the routine that destroys it.
    area_->widget = static_cast<uifWidgetRecord*>(getmem(sizeof(uifWidgetRecord)));
    area_->widget->handle = w;
    area_->widget->destroy = NtDestroyTextArea;
    manage(area_);
    ShowWindow(w->window, SW_SHOW);
    ShowWindow(edit(w), SW_SHOW);
    // The reason belongs to the class, not to one widget, so it is added only when the class lacks
    // it; make() may run many times.
    if (!_uif_class_has_reason(UIF_TEXT_AREA, 4)) _uif_add_callback_reason(UIF_TEXT_AREA, 4);
    // The callback gets the address of seen_, so assigning a new Seen to the member resets the
    // counts without adding the callback again.
    _uif_add_callback(area_, 4, on_modify, &seen_, 0, 1);
    return w;
  }
  static HWND edit(NtWidget* w) { return static_cast<HWND>(w->control); }
  // Puts the caret (or a selection) in the EDIT by CR LF offsets.
  static void select(NtWidget* w, int from, int to) {
    SetFocus(edit(w));
    SendMessageA(edit(w), EM_SETSEL, static_cast<WPARAM>(from), to);
  }
  // An inquiry fills the slot its value word addresses.
  int32_t ask(NtWidget* w, int32_t id, intptr_t value = 0) {
    intptr_t slot = value;
    uifAttribute a{id, reinterpret_cast<intptr_t>(&slot), 0};
    NtInquireTextArea(area_, w, &a, 1);
    return static_cast<int32_t>(slot);
  }
  std::vector<int32_t> changed(NtWidget* w) {
    intptr_t slot = 0;
    uifAttribute a{NT_ATTR_CHANGED_LINES, reinterpret_cast<intptr_t>(&slot), 0};
    NtInquireTextArea(area_, w, &a, 1);
    auto* lines = reinterpret_cast<NtChangedLine*>(slot);
    std::vector<int32_t> out;
    for (int32_t i = 0; i < XAR_COUNT(&lines); i++) out.push_back(lines[i].line);
    return out;
  }
  void set_value(NtWidget* w, const char* text) {
    std::u16string v = wide(text);
    uifAttribute a{NT_ATTR_VALUE, reinterpret_cast<intptr_t>(v.c_str()), 0};
    NtModifyTextArea(area_, w, &a, 1);
  }
  void set_items(NtWidget* w, std::vector<const char*> lines, bool append) {
    std::vector<std::u16string> texts;
    for (const char* l : lines) texts.push_back(wide(l));
    std::vector<const char16_t*> ptrs;
    // Pointers are taken only after texts has its final size. Growing the vector moves the
    // strings, and a short string may keep its characters inside the object, so earlier pointers
    // would go stale.
    for (auto& t : texts) ptrs.push_back(t.c_str());
    uifAttribute a[] = {{NT_ATTR_APPEND_ITEMS, append ? 1 : 0, 0},
                        {NT_ATTR_ITEM_ARRAY, reinterpret_cast<intptr_t>(ptrs.data()), 0},
                        {NT_ATTR_ITEM_COUNT, static_cast<intptr_t>(ptrs.size()), 0}};
    NtModifyTextArea(area_, w, a, 3);
  }
  // A first change that brings the copies in step, then a reset.
  void settle(NtWidget* w) {
    // The first change after creation reports the whole text as changed, as one of the cases below
    // shows. Typing and erasing one character uses that up and leaves the text as it was; the
    // reset then clears the marks, so a test sees only its own change.
    select(w, 0, 0);
    win_driver_type("x");
    win_driver_key(VK_BACK);
    win_driver_pump();
    uifAttribute r{NT_ATTR_RESET_CHANGES, 1, 0};
    NtModifyTextArea(area_, w, &r, 1);
    seen_ = Seen{};
  }

  uifComponent* popup_ = nullptr;
  uifComponent* area_ = nullptr;
  std::u16string value_;
  Seen seen_;
};

// Five lines, each "lineN" (7 characters with CR LF): line k starts at 7k
// in the EDIT and at 6k in the line-feed form.
constexpr const char* kFive = "line0\nline1\nline2\nline3\nline4";

// One edit and what it should leave behind. With settle false the edit is the widget's first
// change. A first and last of -1 mean that no line is marked, and inserted is compared only when
// calls is above zero.
struct ChangeCase {
  const char* what;
  bool settle;
  std::function<void(TextAreaTest*, NtWidget*)> act;
  std::vector<int32_t> lines;
  int32_t first, last;
  const char* inserted;
  int calls;
};

TEST_F(TextAreaTest, ChangesMarkTheLinesTheyTouch) {
  const std::vector<ChangeCase> cases = {
      {"character in line 3", true,
       [](TextAreaTest* t, NtWidget* w) { t->select(w, 23, 23); win_driver_type("A"); },
       {3}, 3, 3, "A", 1},
      {"Enter in line 3", true,
       [](TextAreaTest* t, NtWidget* w) { t->select(w, 23, 23); win_driver_type("\r"); },
       {3, 4, 5}, 3, 5, "\n", 1},
      {"first change after creation", false,
       [](TextAreaTest* t, NtWidget* w) { t->select(w, 33, 33); win_driver_type("!"); },
       {0, 1, 2, 3, 4}, 0, 4, "line0\nline1\nline2\nline3\nline4!", 1},
      {"same-length replacement", true,
       [](TextAreaTest* t, NtWidget* w) { t->select(w, 14, 15); win_driver_type("L"); },
       {2}, 2, 2, "L", 1},
      {"typing over a selection in one line", true,
       [](TextAreaTest* t, NtWidget* w) { t->select(w, 8, 12); win_driver_type("Z"); },
       {1}, 1, 1, "Z", 1},
      {"deleting a selection over three lines", true,
       [](TextAreaTest* t, NtWidget* w) { t->select(w, 9, 23); win_driver_key(VK_DELETE); },
       {1, 2}, 1, 2, "", 1},
      {"pasting two lines over a selection", true,
       [](TextAreaTest* t, NtWidget* w) {
         t->select(w, 16, 18);
         SendMessageA(edit(w), EM_REPLACESEL, 1, reinterpret_cast<LPARAM>("ab\r\ncd"));
       },
       {2, 3, 4, 5}, 2, 5, "ab\ncd", 1},
      {"Value set", true,
       [](TextAreaTest* t, NtWidget* w) { t->set_value(w, "line0\nline1\nnew\nline3\nline4"); },
       {2}, 2, 2, "new", 1},
      {"item array set", true,
       [](TextAreaTest* t, NtWidget* w) { t->set_items(w, {"a", "b"}, false); },
       {}, -1, -1, "", 0},
      {"item array appended", true,
       [](TextAreaTest* t, NtWidget* w) { t->set_items(w, {"tail"}, true); },
       {}, -1, -1, "", 0},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    NtWidget* w = make(kFive);
    if (c.settle) settle(w);
    c.act(this, w);
    win_driver_pump();
    EXPECT_EQ(changed(w), c.lines);
    EXPECT_EQ(ask(w, NT_ATTR_FIRST_CHANGED_LINE), c.first);
    EXPECT_EQ(ask(w, NT_ATTR_LAST_CHANGED_LINE), c.last);
    EXPECT_EQ(seen_.calls, c.calls);
    if (c.calls > 0) {
      EXPECT_EQ(seen_.inserted, c.inserted);
    }
    // Each round needs a popup and a widget without earlier changes, above all the case that skips
    // settle. The fixture object itself lives on, so seen_ has to be cleared by hand.
    TearDown();
    SetUp();
    seen_ = Seen{};
  }
}

// Typing and deleting at the caret tell the usual record words.
TEST_F(TextAreaTest, RecordWordsOfTypingAndDeletion) {
  NtWidget* w = make("abc\ndef");
  settle(w);
  select(w, 6, 6);  // after "d": offset 5 without the CR
  win_driver_type("X");
  win_driver_pump();
  // start and end enclose the new text in line-feed offsets: X lies from 5 to 6.
  EXPECT_EQ(seen_.last.start, 5);
  EXPECT_EQ(seen_.last.end, 6);
  EXPECT_EQ(seen_.last.old_start, 6);
  EXPECT_EQ(seen_.last.old_end, 6);
  EXPECT_EQ(seen_.inserted, "X");
  win_driver_key(VK_BACK);
  win_driver_pump();
  // Nothing is inserted by a deletion, so start and end are equal. The old words do not form an
  // ascending range here, 6 then 4, so code that reads them must not assume that order.
  EXPECT_EQ(seen_.last.start, 5);
  EXPECT_EQ(seen_.last.end, 5);
  EXPECT_EQ(seen_.last.old_start, 6);
  EXPECT_EQ(seen_.last.old_end, 4);
  EXPECT_EQ(seen_.inserted, "");
  EXPECT_EQ(changed(w), std::vector<int32_t>{1});
}

TEST_F(TextAreaTest, ItemsSetAndAppendedGiveTheirLines) {
  NtWidget* w = make("");
  set_items(w, {"one", "two"}, false);
  EXPECT_EQ(ask(w, NT_ATTR_ITEM_COUNT), 2);
  set_items(w, {"three"}, true);
  // Lines count from zero, so three items give a last line of 2, whereas the item count above is a
  // plain count.
  EXPECT_EQ(ask(w, NT_ATTR_LAST_LINE), 2);
  intptr_t slot = 0;
  uifAttribute v{NT_ATTR_VALUE, reinterpret_cast<intptr_t>(&slot), 0};
  NtInquireTextArea(area_, w, &v, 1);
  auto* text = reinterpret_cast<ZelWchar*>(slot);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(text)), u"one\ntwo\nthree");
  EXPECT_EQ(seen_.calls, 0);
}

TEST_F(TextAreaTest, LineQueriesAnswerOnlyLinesThatExist) {
  NtWidget* w = make("first\nsecond");
  struct Row {
    int32_t index;
    int32_t found;
    const char16_t* text;
  };
  for (const Row& r : {Row{0, 1, u"first"}, Row{1, 1, u"second"}, Row{-1, 0, nullptr},
                       Row{2, 0, nullptr}}) {
    SCOPED_TRACE(r.index);
    // The slot takes the line number in and comes back holding a pointer to the query record. For
    // a line that does not exist, -1 or 2 here, the record is still given, with its flag at 0.
    intptr_t slot = r.index;
    uifAttribute a{NT_ATTR_TEXT_LINE, reinterpret_cast<intptr_t>(&slot), 0};
    NtInquireTextArea(area_, w, &a, 1);
    auto* q = reinterpret_cast<NtLineQuery*>(slot);
    EXPECT_EQ(q->flag, r.found);
    if (r.text != nullptr) {
      EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(q->text)), r.text);
    }
  }
}

// Changed lines past the end (the text shrank) are not answered.
TEST_F(TextAreaTest, ChangedLinesStopAtTheLastLine) {
  NtWidget* w = make(kFive);
  settle(w);
  select(w, 30, 30);
  win_driver_type("Q");  // line 4
  win_driver_pump();
  set_value(w, "only");
  EXPECT_EQ(ask(w, NT_ATTR_LAST_CHANGED_LINE), 0);
  EXPECT_EQ(changed(w), std::vector<int32_t>{0});
}

// ---- Panels ----

struct Enter {
  int callbacks = 0;
  int dialog_chars = 0;
};
// Points at the counters of the current round. The callback uses it without a null test, so it
// must be set before Enter can reach a panel that has the callback.
Enter* g_enter;
WNDPROC g_popup_proc;

// Counts the Enter keys the dialog itself receives.
LRESULT popup_spy(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CHAR && wparam == 13 && g_enter != nullptr) g_enter->dialog_chars++;
  // Each message is passed on to the dialog's former procedure, so counting does not change how
  // the dialog behaves.
  return CallWindowProcA(g_popup_proc, window, message, wparam, lparam);
}
void on_enter(void*, intptr_t, uifCallbackInfo*) { g_enter->callbacks++; }

class PanelTest : public TextAreaTest {
 public:
  // The class picks the create routine, while both kinds share one destroy routine. Only one of
  // them is built per call, with a label and a starting value.
  NtWidget* panel(int32_t cls, const char* value) {
    popup_ = form("pop", UIF_POPUP);
    area_ = component(popup_, "panel", cls);
    value_ = wide(value);
    uifAttribute attrs[] = {{NT_ATTR_VALUE, reinterpret_cast<intptr_t>(value_.c_str()), 0},
                            {NT_ATTR_LABEL, reinterpret_cast<intptr_t>(u"Name"), 0}};
    auto* w = static_cast<NtWidget*>(
        cls == UIF_DISPLAY_PANEL ? NtCreateDisplayPanel(NtRecordOf(popup_), "panel", area_, attrs, 2)
                                 : NtCreateInputPanel(NtRecordOf(popup_), "panel", area_, attrs, 2));
    EXPECT_NE(w, nullptr);
    area_->widget = static_cast<uifWidgetRecord*>(getmem(sizeof(uifWidgetRecord)));
    area_->widget->handle = w;
    area_->widget->destroy = NtDestroyInputPanel;
    manage(area_);
    ShowWindow(w->window, SW_SHOW);
    ShowWindow(edit(w), SW_SHOW);
    if (!_uif_class_has_reason(cls, 4)) _uif_add_callback_reason(cls, 4);
    _uif_add_callback(area_, 4, on_panel_modify, &seen_, 0, 1);
    return w;
  }
  static void on_panel_modify(void* data, intptr_t, uifCallbackInfo* info) {
    auto* seen = static_cast<Seen*>(data);
    seen->calls++;
    auto* change = static_cast<NtPanelChange*>(info->call_data);
    // A panel reports its complete value, not the piece that was typed, so inserted holds "abc"
    // after a "c" is added to "ab". The last member is not filled in here.
    seen->inserted = NtWsToStr(nullptr, change->value);
  }
  static std::string shown(NtWidget* w) {
    // Text beyond 63 characters would be cut off, which is ample for the short values used here.
    char text[64] = "";
    GetWindowTextA(edit(w), text, sizeof text);
    return text;
  }
};

TEST_F(PanelTest, TypingTellsTheValueAndASetValueDoesNot) {
  NtWidget* w = panel(UIF_INPUT_PANEL, "ab");
  SetFocus(edit(w));
  SendMessageA(edit(w), EM_SETSEL, 2, 2);
  win_driver_type("c");
  win_driver_pump();
  EXPECT_EQ(seen_.calls, 1);
  EXPECT_EQ(seen_.inserted, "abc");
  std::u16string two = u"first\nsecond";
  uifAttribute a{NT_ATTR_VALUE, reinterpret_cast<intptr_t>(two.c_str()), 0};
  testing::internal::CaptureStderr();
  // A panel holds one line, so a value with a line feed draws a message on stderr and only the
  // part before it is shown. The callback count stays at 1, since setting a value is not typing.
  input_panel(area_, w, &a, 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("input_panel: illegal embedded <CR>: first\nsecond"), std::string::npos)
      << err;
  EXPECT_EQ(shown(w), "first");
  EXPECT_EQ(seen_.calls, 1);
}

TEST_F(PanelTest, EnterGoesToTheCallbackOrElseToTheDialog) {
  for (bool with_callback : {true, false}) {
    SCOPED_TRACE(with_callback);
    Enter enter;
    g_enter = &enter;
    NtWidget* w = panel(UIF_INPUT_PANEL, "42");
    HWND dialog = NtRecordOf(popup_)->window;
    // The former procedure must be saved before the spy goes in, because the spy forwards to it
    // from its first message on.
    g_popup_proc = reinterpret_cast<WNDPROC>(GetWindowLongPtr(dialog, GWL_WNDPROC));
    WNDPROC spy = popup_spy;
    SetWindowLongPtr(dialog, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(spy));
    if (with_callback) _uif_add_callback(area_, 6, on_enter, nullptr, 0, 1);
    SetFocus(edit(w));
    win_driver_type("\r");
    win_driver_pump();
    EXPECT_EQ(enter.callbacks, with_callback ? 1 : 0);
    // Exactly one side gets the key: the callback when there is one, otherwise the dialog. The
    // panel keeps its focus and its text either way.
    EXPECT_EQ(enter.dialog_chars, with_callback ? 0 : 1);
    EXPECT_EQ(GetFocus(), edit(w));
    EXPECT_EQ(shown(w), "42");
    // Undone before the round ends, because enter is a local object and TearDown destroys the
    // dialog, which must not send messages to the spy by then.
    SetWindowLongPtr(dialog, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(g_popup_proc));
    g_enter = nullptr;
    TearDown();
    SetUp();
  }
}

TEST_F(PanelTest, DisplayPanelIsNeverFocusedOrChanged) {
  NtWidget* w = panel(UIF_DISPLAY_PANEL, "shown");
  // The control is disabled, and Windows gives a disabled window no mouse or keyboard input, so
  // the click and the typed character below leave it unchanged.
  EXPECT_FALSE(IsWindowEnabled(edit(w)));
  win_driver_click(edit(w), 3, 3);
  win_driver_type("x");
  win_driver_pump();
  EXPECT_NE(GetFocus(), edit(w));
  EXPECT_EQ(shown(w), "shown");
  std::u16string v = u"new";
  uifAttribute a{NT_ATTR_VALUE, reinterpret_cast<intptr_t>(v.c_str()), 0};
  // The application can still replace the text of a display panel, and doing so makes no callback.
  info_panel(area_, w, &a, 1);
  EXPECT_EQ(shown(w), "new");
  EXPECT_EQ(seen_.calls, 0);
  intptr_t slot = 0;
  uifAttribute q{NT_ATTR_VALUE, reinterpret_cast<intptr_t>(&slot), 0};
  NtInquireInputPanel(area_, w, &q, 1);
  auto* text = reinterpret_cast<ZelWchar*>(slot);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(text)), u"new");
}

}  // namespace
