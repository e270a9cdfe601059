// Message areas: the icon beside the text, the sizes and the 40-line cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/wingdi.h"
#include "uif/nt/ntmessage.h"
#include "uif/nt/tests/nt_fixture.h"

// Drives message areas through real windows, in two steps that mirror the code under test. The
// first test checks the text cut alone, as a string and a line count. The second creates error,
// warning and message areas on a form and checks that the sizes in the widget record follow from
// that cut text, the control's font and the icon, then changes the label and measures again.
class NtMessageTest : public NtWindowTest {};

static std::string lines_of(int n, const std::string& widest_at_end = "") {
  std::string text;
  for (int i = 1; i <= n; i++) {
    if (i > 1) text += '\n';
    text += "line " + std::to_string(i);
  }
  return text + widest_at_end;
}

TEST_F(NtMessageTest, TextIsCutAtFortyLines) {
  struct Case {
    std::string text;
    int32_t lines;
    size_t crs;
  };
  // Empty text still counts as one line, and a trailing newline opens another, so "a\n" gives 2
  // lines and 1 break. With 41 lines the result holds 40, and so 39 breaks.
  const Case cases[] = {
      {"", 1, 0},
      {"one", 1, 0},
      {"a\nb", 2, 1},
      {lines_of(40), 40, 39},
      {lines_of(41), 40, 39},
      {lines_of(50), 40, 39},
      {"a\n", 2, 1},
  };
  for (const Case& c : cases) {
    int32_t lines = 0;
    std::string shown = NtMessageAreaText(c.text, &lines);
    EXPECT_EQ(lines, c.lines) << c.text;
    // The input has bare newlines; each break kept in the result carries one carriage return, so
    // their count is lines minus one.
    EXPECT_EQ(static_cast<size_t>(std::count(shown.begin(), shown.end(), '\r')), c.crs);
    EXPECT_EQ(shown.find("line 41"), std::string::npos);
  }
}

TEST_F(NtMessageTest, AreasAreSizedFromTheirTextAndIcon) {
  uifComponent* f = form("dlg", UIF_POPUP);
  std::u16string three = u"short\nthe widest line here\nend";
  std::u16string fifty;
  // Each row reads "row a", so the widest line is the same wherever the cut falls, and only the
  // height shows it: 40 rows, not 50.
  for (int i = 1; i <= 50; i++) fifty += (i > 1 ? u"\nrow " : u"row ") + std::u16string(1, u'a');
  struct Case {
    int32_t cls;
    uifCreateOp create;
    const char16_t* text;
    const char* widest;
    int32_t lines;
  };
  const Case cases[] = {
      {UIF_ERROR, NtCreateError, three.c_str(), "the widest line here", 3},
      {UIF_WARNING, NtCreateWarning, fifty.c_str(), "row a", 40},
      {UIF_MESSAGE, NtCreateMessage, u"hi", "hi", 1},
  };
  for (const Case& c : cases) {
    uifComponent* m = component(f, "msg", c.cls);
    uifAttribute a[] = {{1, reinterpret_cast<intptr_t>(c.text), 0}};
    auto* w = static_cast<NtWidget*>(c.create(NtRecordOf(f), "msg", m, a, 1));
    ASSERT_NE(w, nullptr);
    HWND edit = static_cast<HWND>(w->control);
    HDC dc = GetDC(edit);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    ReleaseDC(edit, dc);
    EXPECT_EQ(w->control_width, NtGetTextWidth(edit, c.widest) + 10) << c.widest;
    EXPECT_EQ(w->control_height, tm.tmHeight * c.lines + 10) << c.widest;
    EXPECT_EQ(w->width, w->control_width + w->label_width + 35);
    EXPECT_GT(w->label_width, 0);
    EXPECT_FALSE(IsWindowEnabled(edit));
    RECT r{};
    GetWindowRect(w->label, &r);
    // GetWindowRect answers in screen coordinates, so the icon's corner is converted to the
    // container's client area before it is compared with the 5-pixel margin.
    POINT p{r.left, r.top};
    ScreenToClient(w->window, &p);
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 5);

    // A new label measures again.
    uifAttribute b[] = {{1, reinterpret_cast<intptr_t>(u"x"), 0}};
    NtModifyMessageArea(m, w, b, 1);
    EXPECT_EQ(w->control_width, NtGetTextWidth(edit, "x") + 10);
    EXPECT_EQ(w->control_height, tm.tmHeight + 10);
    EXPECT_FALSE(IsWindowEnabled(edit));
    Nt_standard_destroy(w);
  }
}
