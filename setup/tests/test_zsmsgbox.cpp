// Message boxes, working dialogs, integer fields and dialog tables of the
// setup on the framework with the fake back end: the installed box forms,
// window names, the veto and Cancel presses.
#include "setup/zsmsgbox.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "platform/base.h"
#include "setup/tests/setup_support.h"
#include "setup/zsworking.h"
#include "uif/uifsrc/tests/class_fixture.h"

namespace {

std::string text_of(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// The message areas' classes.
constexpr int32_t kMessageClass = 28;
constexpr int32_t kErrorClass = 29;
constexpr int32_t kWarningClass = 32;

// The framework with the installed forms and the setup's catalogue.
class ZsBox : public ClassesTest {
 protected:
  void SetUp() override {
    ClassesTest::SetUp();
    start_setup_catalogue();
    std::string dir = catalogue_dir() + "\\text\\usascii\\resource\\";
    std::u16string wide(dir.begin(), dir.end());
    zel_search_component_set_dir(u"UIF_SYSTEM_RESOURCE", wide.c_str());
    zel_search_component_set_dir(u"UIF_USER_RESOURCE", u"C:\\user\\");
    zs_test_set_console(0);
    zs_box_test_record(nullptr);
    zs_box_test_answer(-1);
    zs_box_test_set_counter(0);
    zs_wd_test_cancel_at(0);
    win_clock_set_virtual(1, 0);
  }
  void TearDown() override {
    for (int i = 1; i <= zs_box_test_counter(); i++) made("wind" + std::to_string(i));
    made("wind100001");
    ClassesTest::TearDown();
    win_clock_set_virtual(0, 0);
  }
  // The window of the last box.
  std::string last_box() const { return "wind" + std::to_string(zs_box_test_counter()); }
  bool live(const std::string& name) { return _uif_db_find(UIF_SPACE_LIVE, name.c_str()) != nullptr; }
  int press(const std::string& device, const char* name) {
    int answer = _uif_dispatch_by_name(device.c_str(), name, UIF_REASON_ACTIVATE, nullptr);
    _uif_run_deferred_work();
    return answer;
  }
  // The message of a box: the label of its message area.
  std::string shown_text(const std::string& device) {
    _uif_process_create_list();
    FakeHandle* text = fake_of(comp(device.c_str(), "text"));
    return text != nullptr ? text_of(text->texts[UIF_ATTR_LABEL]) : "?";
  }
  // Which form a box was made from: the look of its message area and
  // whether its OK button says Yes.
  std::string form_of(const std::string& device) {
    _uif_process_create_list();
    uifComponent* text = comp(device.c_str(), "text");
    uifComponent* ok = comp(device.c_str(), "ok");
    if (text == nullptr || ok == nullptr) return "?";
    intptr_t label = 0;
    _uif_attr_list_last(&ok->attributes, UIF_ATTR_LABEL, &label);
    const bool yes = narrow_of(reinterpret_cast<const ZelWchar*>(label)) == "Yes";
    switch (text->class_id) {
      case kMessageClass: return yes ? "ynmess" : "stdmess";
      case kErrorClass: return yes ? "ynerror" : "stderror";
      case kWarningClass: return yes ? "ynwarn" : "stdwarn";
      default: return "?";
    }
  }
  // The framework's lines other than its parsing notes and the fonts that
  // the test's empty defaults cannot give.
  static std::string diagnostics(const std::string& err) {
    std::istringstream lines(err);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("UIF MESSAGE: Parsing file ", 0) == 0 || line.find("Font") != std::string::npos ||
          line.find("font") != std::string::npos) {
        continue;
      }
      out += line + "\n";
    }
    return out;
  }
};

int s_ok_runs = 0;
int s_cancel_runs = 0;
void count_ok(void*, intptr_t, uifCallbackInfo*) { s_ok_runs++; }
void count_cancel(void*, intptr_t, uifCallbackInfo*) { s_cancel_runs++; }

TEST_F(ZsBox, KindsChooseTheirForms) {
  struct Case {
    int kind;
    const char* form;
    bool failure;
  };
  const Case cases[] = {
      {1, "stdmess", false},  {2, "stderror", false}, {3, "stdwarn", false},
      {100, "ynmess", false}, {101, "ynwarn", false}, {102, "ynerror", false},
      {0, "stdmess", true},   {4, "stdmess", true},   {99, "stdmess", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    std::string err;
    std::string out = uif_stdout_of([&] {
      err = uif_stderr_of([&] { EXPECT_EQ(zs_msgbox(153, k.kind, u"hello", nullptr, nullptr), 1); });
    });
    EXPECT_EQ(out.find("\nMESSAGE BOX FAILURE\n") != std::string::npos, k.failure) << out;
    EXPECT_EQ(diagnostics(err), "") << err;
    const std::string window = last_box();
    uifComponent* box = _uif_db_find(UIF_SPACE_LIVE, window.c_str());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(form_of(window), k.form);
    EXPECT_EQ(shown_text(window), "hello");
    EXPECT_FALSE(comp(window.c_str(), "cancel")->shown_in_window) << "no Cancel callback";
    _uif_close_window(box);
    _uif_run_deferred_work();
  }
}

// The collected-message form reads cleanly and holds what its dialog fills.
TEST_F(ZsBox, CollectedMessageFormReads) {
  made("zsmsgs");
  std::string err = uif_stderr_of([] { EXPECT_EQ(uif_create_blocking_popup("zsmsgs", "zsmsgs", nullptr, 0), 0); });
  EXPECT_EQ(diagnostics(err), "") << err;
  _uif_process_create_list();
  for (const char* part : {"text", "ok", "cancel", "formname", "title", "header", "msgs", "sep2", "zshelp"}) {
    EXPECT_NE(comp("zsmsgs", part), nullptr) << part;
  }
}

TEST_F(ZsBox, WindowNamesWrapAfter100001) {
  struct Case {
    int before;
    const char* window;
  };
  const Case cases[] = {{0, "wind1"}, {41, "wind42"}, {100000, "wind100001"}, {100001, "wind1"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.window);
    zs_box_test_set_counter(k.before);
    uif_stderr_of([] { zs_msgbox(151, 1, u"x", nullptr, nullptr); });
    EXPECT_TRUE(live(k.window));
    _uif_close_window(_uif_db_find(UIF_SPACE_LIVE, k.window));
    _uif_run_deferred_work();
  }
}

// OK and Cancel with and without callbacks: Cancel is there only with its
// callback, either button closes the box, and each runs its own callback.
TEST_F(ZsBox, ButtonsAndTheirCallbacks) {
  struct Case {
    uifCallbackFunc ok;
    uifCallbackFunc cancel;
    const char* button;
    int ok_runs;
    int cancel_runs;
  };
  const Case cases[] = {
      {nullptr, nullptr, "ok", 0, 0},
      {count_ok, nullptr, "ok", 1, 0},
      {count_ok, count_cancel, "ok", 1, 0},
      {count_ok, count_cancel, "cancel", 0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.button) + (k.cancel != nullptr ? " with cancel" : ""));
    s_ok_runs = s_cancel_runs = 0;
    uif_stderr_of([&] { zs_msgbox(160, 100, u"sure?", k.ok, k.cancel); });
    const std::string window = last_box();
    _uif_process_create_list();
    EXPECT_EQ(comp(window.c_str(), "cancel")->shown_in_window != 0, k.cancel != nullptr);
    uif_stderr_of([&] { press(window, k.button); });
    EXPECT_EQ(s_ok_runs, k.ok_runs);
    EXPECT_EQ(s_cancel_runs, k.cancel_runs);
    EXPECT_FALSE(live(window));
  }
}

// An error box from the OK callback of a box keeps that box open (the
// veto), and the next event closes as usual again.
TEST_F(ZsBox, ErrorBoxFromOkKeepsTheBoxOpen) {
  uif_stderr_of([] {
    zs_msgbox(160, 100, u"sure?", [](void*, intptr_t, uifCallbackInfo*) { zs_errbox(u"no way"); },
              zs_noop_cb);
  });
  const std::string question = last_box();
  uif_stderr_of([&] { press(question, "ok"); });
  EXPECT_TRUE(live(question));
  const std::string error = last_box();
  ASSERT_NE(error, question);
  uifComponent* box = _uif_db_find(UIF_SPACE_LIVE, error.c_str());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(form_of(error), "stderror");
  EXPECT_EQ(shown_text(error), "no way");
  EXPECT_FALSE(comp(error.c_str(), "cancel")->shown_in_window);
  uif_stderr_of([&] { press(error, "ok"); });
  EXPECT_FALSE(live(error));
  uif_stderr_of([&] { press(question, "cancel"); });
  EXPECT_FALSE(live(question));
}

TEST_F(ZsBox, QuitQuestionEndsWithZeroOnYes) {
  uif_stderr_of([] { zs_confirm_quit(nullptr, 0, nullptr); });
  const std::string window = last_box();
  uifComponent* box = _uif_db_find(UIF_SPACE_LIVE, window.c_str());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(form_of(window), "ynwarn");
  EXPECT_EQ(shown_text(window), msg(203));
  EXPECT_EXIT(press(window, "ok"), testing::ExitedWithCode(0), "");
  uif_stderr_of([&] { press(window, "cancel"); });
  EXPECT_FALSE(live(window));
  EXPECT_EXIT(zs_resource_error(nullptr, 0, nullptr), testing::ExitedWithCode(255), "");
}

// Integer fields read in a dialog's OK callback: a bad or empty field shows
// its message and keeps the dialog open; a good one closes it.
int s_value = 0;
int s_minus = 0;
void read_count(void*, intptr_t, uifCallbackInfo*) {
  s_value = 7777;
  zs_get_intfield(&s_value, s_minus, "form", "count", 160, 153);
}

TEST_F(ZsBox, IntegerFields) {
  struct Case {
    const char16_t* text;
    int minus;
    int message;  // the error box's text, 0 when the value is taken
    int value;
  };
  const Case cases[] = {
      {u"42", 0, 0, 42},   {u"-12", 1, 0, -12}, {u"-12", 0, 153, 7777},
      {u"", 0, 160, 7777}, {u"12a", 1, 153, 7777}, {u"1-2", 1, 153, 7777},
      {u"007", 0, 0, 7},   {u"-", 1, 153, 7777}, {u"99999999999", 0, 153, 7777},
      {u"2147483647", 0, 0, 2147483647},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(text_of(k.text));
    write("user", "form.res",
          "Popup Title \"Form\"\ncount Count InputPanel\nok OK PushButton PlaceBelow count\n");
    made("form");
    ASSERT_EQ(uif_stderr_of([] { uif_create_popup("form", "form", nullptr, 0); }).find("not found"),
              std::string::npos);
    _uif_process_create_list();
    uif_set_callback("form", "ok", read_count, nullptr, 0, nullptr, 0);
    uif_set_value("form", "count", reinterpret_cast<intptr_t>(k.text));
    s_minus = k.minus;
    const int before = zs_box_test_counter();
    uif_stderr_of([&] { press("form", "ok"); });
    EXPECT_EQ(s_value, k.value);
    EXPECT_EQ(live("form"), k.message != 0);
    EXPECT_EQ(zs_box_test_counter(), before + (k.message != 0 ? 1 : 0));
    if (k.message != 0) {
      EXPECT_EQ(shown_text(last_box()), msg(k.message));
      _uif_close_window(_uif_db_find(UIF_SPACE_LIVE, last_box().c_str()));
      _uif_close_window(_uif_db_find(UIF_SPACE_LIVE, "form"));
      _uif_run_deferred_work();
    }
  }
}

TEST_F(ZsBox, MessageItemsAppendCatalogueTexts) {
  ZsWideLine* list = nullptr;
  zs_add_msgitem(&list, 611);
  zs_add_msgitem(&list, 809);
  ASSERT_EQ(XAR_COUNT(&list), 2);
  EXPECT_EQ(narrow(list[0]), msg(611));
  EXPECT_EQ(narrow(list[1]), msg(809));
  XAR_FREE(&list);
}

// Working dialogs: the first update is always shown, a percentage that does
// not grow is skipped (a queued Cancel press stays unread), a shown update
// takes 1.5 s, Cancel closes the dialog, and a missing window is no Cancel.
TEST_F(ZsBox, WorkingDialogSkipsAndCancel) {
  const uifAttribute options[] = {{ZS_WD_OPT_GAUGE, 1, 0}};
  made("Copy");
  EXPECT_EQ(zs_wd_init("Copy", options, 1), 1);
  EXPECT_TRUE(live("Copy"));
  struct Step {
    int only_if_larger;
    int percent;
    bool press;
    int answer;
    bool consumed;  // the queued press was read
    uint64_t waited;
  };
  const Step steps[] = {
      {1, 0, false, 1, false, 1500},   // the first one is shown
      {1, 10, false, 1, false, 1500},
      {1, 10, true, 1, false, 0},      // skipped: nothing asked
      {1, 5, false, 1, false, 0},
      {0, 5, false, 0, true, 0},       // a text change is shown: the press cancels
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(n++);
    if (s.press) fake_queue_cancel_press();
    const int32_t queued = fake_queued_cancel_presses();
    const uint64_t start = win_clock_now();
    int answer = -1;
    uif_stderr_of([&] { answer = zs_wd_update("Copy", u"Copying", s.only_if_larger, s.percent); });
    EXPECT_EQ(answer, s.answer);
    EXPECT_EQ(fake_queued_cancel_presses() < queued, s.consumed);
    if (s.answer == 1) {
      EXPECT_EQ(win_clock_now() - start, s.waited);
    }
  }
  EXPECT_FALSE(live("Copy")) << "Cancel closes the dialog";
  EXPECT_FALSE(zs_wd_test_is_open());

  std::string err = uif_stderr_of([] {
    EXPECT_EQ(zs_wd_update("Copy", u"after", 0, 50), 1);
    EXPECT_EQ(zs_wd_init("Gone", nullptr, 0), 1);
  });
  EXPECT_NE(err.find("uif_check_working - invalid working window - Copy"), std::string::npos) << err;
  made("Gone");
  EXPECT_EQ(zs_wd_remove("Gone"), 1);
  EXPECT_FALSE(live("Gone"));
}

TEST_F(ZsBox, WorkingDialogWithoutCancelAndConsole) {
  const uifAttribute options[] = {{ZS_WD_OPT_CANCEL, 0, 0}, {ZS_WD_OPT_COLUMNS, 25, 0}};
  made("Set Perms");
  zs_wd_init("Set Perms", options, 2);
  uif_stderr_of([] { EXPECT_EQ(zs_wd_update("Set Perms", u"perms", 0, 0), 1); });
  EXPECT_TRUE(live("Set Perms"));
  EXPECT_EQ(zs_wd_remove("Set Perms"), 1);
  EXPECT_FALSE(live("Set Perms"));

  zs_test_set_console(1);
  std::string out = uif_stdout_of([] {
    zs_wd_init("Console", nullptr, 0);
    zs_wd_update("Console", u"step one", 1, 10);
    zs_wd_update("Console", u"step one", 1, 10);  // skipped: not printed
    zs_wd_update("Console", u"step two", 0, 10);
    zs_wd_remove("Console");
  });
  std::istringstream lines(out);
  std::string printed;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("ZELSETUP INFO", 0) != 0) printed += line + "\n";
  }
  EXPECT_EQ(printed, msg(10011, u"step one") + "\n" + msg(10011, u"step two") + "\n");
  EXPECT_FALSE(live("Console"));
  zs_test_set_console(0);
}

}  // namespace
