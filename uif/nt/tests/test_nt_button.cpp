// Labels measured again after their text changed, and buttons recorded as
// the focused entry of their device.
#include <gtest/gtest.h>

#include <string>

#include "platform/wingdi.h"
#include "uif/nt/tests/nt_fixture.h"

// Measures labels again after a text change and records buttons as the focused entry of their
// form. Expected sizes come from the control's own font, so no pixel size of a text is fixed here.
// The focus case manages its buttons and builds the tab order first, then reads the focus index as
// a position in that list.
class NtButtonTest : public NtWindowTest {};

TEST_F(NtButtonTest, ALabelIsMeasuredWholeWhateverItsLength) {
  uifComponent* f = form("dlg", UIF_POPUP);
  uifComponent* l = control(f, "lab", UIF_LABEL, "EDIT", ES_MULTILINE, "x", 40, 30);
  NtWidget* w = NtRecordOf(l);
  HWND edit = static_cast<HWND>(w->control);
  HDC dc = GetDC(edit);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  ReleaseDC(edit, dc);
  struct Case {
    std::string text;
    std::string widest;
    int lines;
  };
  const std::string long_line(150, 'W');
  // Width follows the widest line and height the number of lines: the second text is 150 W wide
  // and 3 * tmHeight high. An empty text still counts as one line.
  const Case cases[] = {
      {long_line, long_line, 1},
      {"ab\r\n" + long_line + "\r\ncd", long_line, 3},
      {"short", "short", 1},
      {"", "", 1},
  };
  for (const Case& c : cases) {
    SetWindowTextA(edit, c.text.c_str());
    NtResizeLabel(w);
    EXPECT_EQ(w->control_width, NtGetTextWidth(edit, c.widest.c_str())) << c.text;
    EXPECT_EQ(w->control_height, tm.tmHeight * c.lines) << c.text;
    RECT r{};
    GetWindowRect(w->window, &r);
    EXPECT_EQ(r.right - r.left, w->control_width + 10);
  }
  // A managed label keeps its size.
  w->managed = 1;
  // Just the flag was set, without a manage call, so an unchanged width shows that NtResizeLabel
  // itself looks at it.
  int32_t before = w->control_width;
  SetWindowTextA(edit, "a much longer text than before");
  NtResizeLabel(w);
  EXPECT_EQ(w->control_width, before);
  w->managed = 0;
}

TEST_F(NtButtonTest, AButtonBecomesTheFocusedEntryOfItsDevice) {
  uifComponent* f = form("dlg", UIF_POPUP);
  uifComponent* a = button(f, "a");
  uifComponent* b = button(f, "b");
  manage(a);
  manage(b);
  NtWidget* fw = NtRecordOf(f);
  NtBuildTabOrder(fw);
  auto* order = reinterpret_cast<std::vector<intptr_t>*>(fw->class_words[NT_CW_TAB_ORDER]);
  ASSERT_NE(order, nullptr);
  // Two different buttons in turn, so the index has to move at least once whatever it was before.
  for (uifComponent* c : {b, a}) {
    set_button_focus_in_parent(NtRecordOf(c));
    intptr_t index = fw->class_words[NT_CW_FOCUS_INDEX];
    ASSERT_GE(index, 0);
    ASSERT_LT(static_cast<size_t>(index), order->size());
    EXPECT_EQ((*order)[static_cast<size_t>(index)], reinterpret_cast<intptr_t>(NtRecordOf(c)));
  }
  // A record without a component is warned about and changes nothing.
  NtWidget* orphan = NtNewWidget(NT_KIND_WINDOW, nullptr);
  // The loop left the index at the entry of a, and the refused call must not disturb it.
  intptr_t kept = fw->class_words[NT_CW_FOCUS_INDEX];
  testing::internal::CaptureStderr();
  set_button_focus_in_parent(orphan);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("has no UIF component"), std::string::npos) << err;
  EXPECT_EQ(fw->class_words[NT_CW_FOCUS_INDEX], kept);
  NtFreeWidget(orphan);
}
