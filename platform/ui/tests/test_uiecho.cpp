// The progress echo: titles of captioned windows when shown or retitled, a
// gauge's positions and the texts of its window, and silence while it is off.
#include <string>

#include "platform/winctl.h"
#include "ui_support.h"
#include "uisettings.h"

namespace {

using UiEchoTest = UiTest;

// Output is gathered whole, so a test that compares it with one string fails on an extra line as
// well as on a missing one. An ASSERT that fails inside act leaves just the lambda: the capture is
// still ended here and the test goes on after the call.
std::string echoed(const std::function<void()>& act) {
  testing::internal::CaptureStderr();
  act();
  return testing::internal::GetCapturedStderr();
}

TEST_F(UiEchoTest, TheVariableIsReadAndABadValueReported) {
  struct Case {
    const char* value;
    bool ok;
    bool echo;
  };
  // Each row starts from fresh defaults, so the false in the last three rows also shows that a
  // rejected value does not switch the echo on. "11" would pass a parser that looked at the first
  // character alone.
  const Case cases[] = {{"1", true, true}, {"0", true, false}, {"yes", false, false},
                        {"", false, false}, {"11", false, false}};
  for (const Case& c : cases) {
    UiSettings settings = ui_settings_defaults();
    std::string error;
    EXPECT_EQ(ui_settings_parse("ZEL_UI_ECHO", c.value, &settings, &error), c.ok) << c.value;
    EXPECT_EQ(settings.echo, c.echo) << c.value;
    // The error must name the variable exactly when parsing fails: for "1" the name is absent and
    // !ok is false, for "yes" it is present and !ok is true.
    EXPECT_EQ(error.find("ZEL_UI_ECHO") != std::string::npos, !c.ok) << c.value;
  }
  // The reset has to follow each change of the environment, before win_ui_echo is asked. The
  // second pair also leaves the echo off for whatever runs next in this process.
  setenv("ZEL_UI_ECHO", "1", 1);
  win_ui_settings_reset();
  EXPECT_TRUE(win_ui_echo());
  unsetenv("ZEL_UI_ECHO");
  win_ui_settings_reset();
  EXPECT_FALSE(win_ui_echo());
}

TEST_F(UiEchoTest, TitledWindowsEchoTheirTitleWhenShownOrRetitled) {
  win_ui_set_echo(1);
  // Declared outside the lambda because the second capture shows and retitles main again.
  HWND main = nullptr;
  HWND plain = nullptr;
  std::string out = echoed([&] {
    // Made without WS_VISIBLE, so creating it writes nothing. The title is replaced before the
    // first show, which is why "Zel/SETUP" is missing from the expected output.
    main = top(WS_OVERLAPPEDWINDOW, {0, 0, 400, 300}, "Zel/SETUP");
    plain = top(WS_POPUP | WS_VISIBLE, {0, 0, 50, 50}, "no caption");
    SetWindowTextA(main, "hidden retitle");  // not shown yet: nothing
    ShowWindow(main, SW_SHOW);
    ShowWindow(main, SW_SHOW);           // already shown: nothing
    SetWindowTextA(main, "Step \"2\"");  // shown: the new title
    SetWindowTextA(main, "Step \"2\"");  // the same title: nothing
    SetWindowTextA(plain, "still none");
    HWND untitled = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 50, 50}, "");
    SetWindowTextA(untitled, "");  // no title yet: nothing
    // Being a child does not silence a window: with WS_CAPTION and WS_VISIBLE it echoes its title
    // on creation.
    HWND captioned = CreateWindowExA(0, kClass, "Child dialog", WS_CHILD | WS_CAPTION | WS_VISIBLE,
                                     0, 0, 100, 100, main, nullptr, nullptr, nullptr);
    ASSERT_NE(captioned, nullptr);
    // An MDI child has a title a person reads, with or without a caption.
    CLIENTCREATESTRUCT ccs = {nullptr, 100};
    HWND client = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 300, 200,
                                  main, nullptr, nullptr, &ccs);
    MDICREATESTRUCTA mc = {kClass, "Dialog", nullptr, 0, 0, 100, 100, WS_MAXIMIZE, 0};
    // WM_MDICREATE answers the new child's handle as an LRESULT. The title given in the structure
    // is echoed by the creation itself, before the retitle below adds its own line.
    HWND doc = reinterpret_cast<HWND>(
        SendMessageA(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mc)));
    ASSERT_NE(doc, nullptr);
    SetWindowTextA(doc, "Dialog two");
    // Sits inside the MDI child but has neither a caption nor MDI standing of its own, so its text
    // is not echoed.
    HWND plain_child = child(doc, {0, 0, 10, 10});
    SetWindowTextA(plain_child, "not a title");
  });
  // Quotes inside a title are written as they are, without escaping, so the second line ends in
  // two quotes.
  EXPECT_EQ(out,
            "zel-ui: window \"hidden retitle\"\n"
            "zel-ui: window \"Step \"2\"\"\n"
            "zel-ui: window \"Child dialog\"\n"
            "zel-ui: window \"Dialog\"\n"
            "zel-ui: window \"Dialog two\"\n");
  win_ui_set_echo(0);
  out = echoed([&] {
    ShowWindow(main, SW_HIDE);
    ShowWindow(main, SW_SHOW);
    SetWindowTextA(main, "quiet");
  });
  EXPECT_EQ(out, "");
}

TEST_F(UiEchoTest, AGaugeEchoesItsPositionsAndTheTextsOfItsWindow) {
  win_ui_set_echo(1);
  HWND dialog = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 300, 200}, "Working");
  // The box is the shared parent of the gauge, the text and the button. The second top-level
  // window has an Edit too but no gauge, which shows that a gauge affects its own window and not
  // the whole program.
  HWND box = child(dialog, {0, 0, 300, 200}, 1);
  HWND gauge = child(box, {5, 5, 200, 25}, 2);
  HWND text = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | ES_READONLY, 5, 40, 200, 20,
                              box, nullptr, nullptr, nullptr);
  HWND cancel = CreateWindowExA(0, "Button", "Cancel", WS_CHILD | WS_VISIBLE, 5, 70, 80, 20, box,
                                nullptr, nullptr, nullptr);
  HWND other = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 300, 200}, "Other");
  HWND other_text = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE, 5, 40, 200, 20, other,
                                    nullptr, nullptr, nullptr);
  ASSERT_NE(text, nullptr);
  ASSERT_NE(cancel, nullptr);
  ASSERT_NE(other_text, nullptr);
  std::string out = echoed([&] {
    SetWindowTextA(text, "before the gauge");  // not yet a progress window
    win_ui_echo_gauge(gauge, -1);              // made: nothing written
    // Repeats are dropped for texts and positions alike: two "Copied 0%" give one line, and the
    // positions 0, 0, 40 give two.
    SetWindowTextA(text, "Copied 0%");
    SetWindowTextA(text, "Copied 0%");
    win_ui_echo_gauge(gauge, 0);
    win_ui_echo_gauge(gauge, 0);
    win_ui_echo_gauge(gauge, 40);
    // The echo stops at the line break, so "second line" does not appear.
    SetWindowTextA(text, "Copied 40%\nsecond line");
    // A button beside the gauge is retitled without an echo, unlike the Edit.
    SetWindowTextA(cancel, "Stop");
    SetWindowTextA(other_text, "elsewhere");
  });
  EXPECT_EQ(out,
            "zel-ui: text \"Copied 0%\"\n"
            "zel-ui: gauge 0%\n"
            "zel-ui: gauge 40%\n"
            "zel-ui: text \"Copied 40%\"\n");
  // Once the dialog is gone its gauge and texts say nothing.
  DestroyWindow(dialog);
  // Destroying the dialog destroyed its children too, so gauge is a dead handle here and the call
  // must cope with it. The other window is still alive and stays silent as before.
  out = echoed([&] {
    win_ui_echo_gauge(gauge, 50);
    SetWindowTextA(other_text, "after");
  });
  EXPECT_EQ(out, "");
}

}  // namespace
