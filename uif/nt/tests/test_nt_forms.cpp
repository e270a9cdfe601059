// Forms laid out on real windows: attachments placed where they say, the
// resize hook, equal push buttons, managing once, re-laying out a device
// inside blocking and non-blocking popups, and the label geometry.
#include <gtest/gtest.h>

#include "uif/nt/tests/nt_fixture.h"

namespace {

// Checks form layout by building small popups on real windows, attaching children by attribute,
// managing them and reading the resulting rectangles back. Attachments are set before the manage
// call, because managing is what places a child and grows the form around it. Some tests then call
// NtResizeForm, NtRelayoutDevice or NtPlaceLabelAndControl directly, to check a later layout of
// windows that already exist. Where a test passes no size, the expected numbers rest on a button
// of 80 x 30.
class NtFormTest : public NtWindowTest {};

TEST_F(NtFormTest, ButtonsInARowSitSideBySideAndSizeTheForm) {
  uifComponent* f = form("f", UIF_POPUP);
  uifComponent* a = button(f, "a");
  uifComponent* b = button(f, "b");
  uifComponent* c = button(f, "c");
  attach(a, NT_ATTR_ATTACH_LEFT);
  attach(b, NT_ATTR_PLACE_RIGHT_OF, u"a");
  attach(c, NT_ATTR_PLACE_RIGHT_OF, u"B");  // names compare ignoring case
  for (uifComponent* x : {a, b, c}) manage(x);
  EXPECT_EQ(rect_of(a).left, 0);
  EXPECT_EQ(rect_of(b).left, 80);
  EXPECT_EQ(rect_of(c).left, 160);
  RECT client{};
  GetClientRect(NtRecordOf(f)->window, &client);
  // Nothing sets the form's size here: three buttons of 80 make the client 240 wide, and the
  // single row leaves it one button high.
  EXPECT_EQ(client.right, 240);
  EXPECT_EQ(client.bottom, 30);
  EXPECT_EQ(NtRecordOf(a)->attach_flags, 0x11u | 0x44u);
}

TEST_F(NtFormTest, ResizeHookPutsRightAttachedButtonsOnTheRightAndStretchesBoth) {
  uifComponent* f = form("f", UIF_POPUP);
  uifComponent* ok = button(f, "okay");
  uifComponent* cancel = button(f, "quit");
  uifComponent* wide = button(f, "wide");
  attach(ok, NT_ATTR_ATTACH_RIGHT);
  attach(cancel, NT_ATTR_PLACE_LEFT_OF, u"okay");
  attach(wide, NT_ATTR_ATTACH_LEFT);
  // Held at both sides, the button must stretch with the form. Placed below "okay", it has a row
  // of its own and cannot overlap the other two.
  attach(wide, NT_ATTR_ATTACH_RIGHT);
  attach(wide, NT_ATTR_PLACE_BELOW, u"okay");
  for (uifComponent* x : {ok, cancel, wide}) manage(x);
  NtWidget* fw = NtRecordOf(f);
  // NtResizeForm takes the outer size, so the frame's share is added to get a client of exactly
  // the width under test.
  int32_t frame_w = fw->width - fw->client_width;
  // The second pass resizes a form that is already laid out, so positions must follow the new
  // width: "okay" goes from 220 to 340 and "quit" from 140 to 260.
  for (int32_t client_width : {300, 420}) {
    NtResizeForm(fw, 0, 0, client_width + frame_w, fw->height);
    EXPECT_EQ(rect_of(ok).left, client_width - 80) << client_width;
    EXPECT_EQ(rect_of(cancel).left, client_width - 160) << client_width;
    EXPECT_EQ(rect_of(wide).right - rect_of(wide).left, client_width) << client_width;
    // The stretched child's control follows its container.
    RECT r{};
    GetClientRect(static_cast<HWND>(NtRecordOf(wide)->control), &r);
    EXPECT_EQ(r.right, client_width - 10);
  }
}

TEST_F(NtFormTest, CentredAndPercentPlacements) {
  struct Case {
    int32_t attribute;
    intptr_t value;
    int32_t expect_left, expect_top;  // in a form 300 x 200 of one 100 x 40 child
  };
  // Centring gives (300 - 100) / 2 = 100 and (200 - 40) / 2 = 80. The percentages differ by axis:
  // 50 across puts the left edge at half the full width, 150, while 50 down gives 80, half of the
  // 160 the child leaves free. At 100 the child ends flush with the far edge, at 200 across and
  // 160 down.
  const Case cases[] = {
      {NT_ATTR_CENTER_HORIZ, 0, 100, 0},
      {NT_ATTR_CENTER_VERT, 0, 0, 80},
      {NT_ATTR_HORIZ_PERCENT, 100, 200, 0},
      {NT_ATTR_HORIZ_PERCENT, 50, 150, 0},
      {NT_ATTR_VERT_PERCENT, 50, 0, 80},
      {NT_ATTR_VERT_PERCENT, 100, 0, 160},
  };
  for (const Case& k : cases) {
    // Each case gets its own form and child, so an attribute from one case cannot affect the next.
    uifComponent* f = form("f", UIF_POPUP);
    uifComponent* x = button(f, "x", 100, 40);
    attach_number(x, k.attribute, k.value);
    manage(x);
    NtWidget* fw = NtRecordOf(f);
    NtResizeForm(fw, 0, 0, 300 + fw->width - fw->client_width, 200 + fw->height - fw->client_height);
    EXPECT_EQ(rect_of(x).left, k.expect_left) << k.attribute << " " << k.value;
    EXPECT_EQ(rect_of(x).top, k.expect_top) << k.attribute << " " << k.value;
  }
}

TEST_F(NtFormTest, UnmanagedSiblingIsReportedAndStillPlacedBesideIt) {
  uifComponent* f = form("f", UIF_POPUP);
  uifComponent* a = button(f, "a");
  uifComponent* b = button(f, "b");
  attach(b, NT_ATTR_PLACE_RIGHT_OF, u"a");
  // The sibling is moved by hand because no layout has placed it. Its record is then refreshed
  // from the window, and "b" must land at 40 + 80 = 120.
  MoveWindow(NtRecordOf(a)->window, 40, 0, 80, 30, 0);
  NtGetGeometry(NtRecordOf(a));
  std::string err = uif_stderr_of([&] { manage(b); });
  EXPECT_NE(err.find("Sibling \"a\" not managed yet for \"b\" in the \"f\""), std::string::npos)
      << err;
  EXPECT_EQ(rect_of(b).left, 120);
  // A name that matches no sibling gets a different message from one that is merely unmanaged.
  err = uif_stderr_of([&] {
    uifComponent* c = button(f, "c");
    attach(c, NT_ATTR_PLACE_BELOW, u"nosuch");
    manage(c);
  });
  EXPECT_NE(err.find("Sibling \"nosuch\" does not exist for \"c\" in the \"f\""),
            std::string::npos)
      << err;
}

TEST_F(NtFormTest, NestedLayoutGrowsItsParentForm) {
  uifComponent* f = form("f", UIF_POPUP);
  uifComponent* inner = form("inner", UIF_LAYOUT, f);
  uifComponent* top = button(f, "top");
  attach(inner, NT_ATTR_PLACE_BELOW, u"top");
  manage(top);
  // The inner form is managed while still empty, so managing its buttons later has to enlarge the
  // outer form too.
  manage(inner);
  uifComponent* a = button(inner, "a", 120, 30);
  uifComponent* b = button(inner, "b", 120, 30);
  attach(b, NT_ATTR_PLACE_BELOW, u"a");
  manage(a);
  manage(b);
  RECT client{};
  GetClientRect(NtRecordOf(f)->window, &client);
  // The width comes from the inner form's 120, as "top" is just 80 wide. The height is 30 for
  // "top" plus two inner rows of 30.
  EXPECT_EQ(client.right, 120);
  EXPECT_EQ(client.bottom, 30 + 60);
  EXPECT_EQ(rect_of(inner).top, 30);
}

TEST_F(NtFormTest, ManagingTwiceKeepsOneEntry) {
  uifComponent* f = form("f", UIF_POPUP);
  uifComponent* a = button(f, "a");
  EXPECT_EQ(NtManageWidget(NtRecordOf(a)), 1);
  // The second call returns 0 and must not add the child to the parent's list again, or the list
  // would hold two entries for one window.
  EXPECT_EQ(NtManageWidget(NtRecordOf(a)), 0);
  EXPECT_EQ(NtRecordOf(f)->managed_children->size(), 1u);
  EXPECT_EQ(NtRecordOf(a)->managed, 1);
}

TEST_F(NtFormTest, PushButtonsBecomeOneSize) {
  struct Case {
    int32_t w1, h1, w2, h2, width, height;
  };
  // Width and height are taken separately as the larger of the two buttons, so 50 x 20 and 80 x 24
  // give 80 x 24. In the second case the larger width is 60, and the expected 70 shows a minimum
  // width.
  const Case cases[] = {{50, 20, 80, 24, 80, 24}, {40, 20, 60, 20, 70, 20}};
  for (const Case& k : cases) {
    uifComponent* f = form("f", UIF_POPUP);
    uifComponent* a = button(f, "a", k.w1, k.h1);
    uifComponent* b = button(f, "b", k.w2, k.h2);
    attach(b, NT_ATTR_PLACE_RIGHT_OF, u"a");
    manage(a);
    manage(b);
    // Both are checked because "a" was managed first: managing "b" has to resize a button that is
    // already placed.
    for (uifComponent* x : {a, b}) {
      RECT r = rect_of(x);
      EXPECT_EQ(r.right - r.left, k.width) << k.w1;
      EXPECT_EQ(r.bottom - r.top, k.height) << k.w1;
    }
  }
}

TEST_F(NtFormTest, RelayoutEnablesTheFrameOnlyForABlockingPopup) {
  uifComponent* main = component(nullptr, "main", UIF_MAIN);
  NtWidget* mw = record(main, NT_KIND_MAIN_FRAME);
  mw->window = CreateWindowExA(0, "UifFrameClass", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               400, 300, nullptr, nullptr, nullptr, nullptr);
  NtSetMainWidget(mw);
  for (intptr_t blocking : {1, 0}) {
    uifComponent* f = form("f", UIF_POPUP);
    // Word 19 decides whether the popup counts as blocking. New records hold 1, so the second pass
    // has to clear it.
    NtRecordOf(f)->class_words[19] = blocking;
    uifComponent* a = button(f, "a");
    manage(a);
    // The relayout re-manages every child; the frame keeps its state.
    bool frame_enabled = blocking == 0;
    // The frame's state is set by hand just before the relayout, disabled for the blocking popup
    // and enabled for the other, so the check afterwards shows whether the call left it changed.
    EnableWindow(mw->window, frame_enabled);
    EXPECT_EQ(NtRelayoutDevice(NtRecordOf(a)), 1);
    EXPECT_EQ(IsWindowEnabled(mw->window) != 0, frame_enabled) << blocking;
    EXPECT_EQ(NtRecordOf(f)->managed_children->size(), 1u);
    EXPECT_TRUE(IsWindowVisible(NtRecordOf(f)->window));
  }
  // A Client's class word 19 is 1 as in every record: not a blocking popup.
  uifComponent* client = form("client", UIF_CLIENT);
  uifComponent* b = button(client, "b");
  manage(b);
  EnableWindow(mw->window, 1);
  EXPECT_EQ(NtRelayoutDevice(NtRecordOf(b)), 1);
  EXPECT_TRUE(IsWindowEnabled(mw->window));
  // This button is created but not managed, and for it the relayout returns 0, where the managed
  // "b" in the same parent gave 1.
  uifComponent* loose = button(client, "loose");
  EXPECT_EQ(NtRelayoutDevice(NtRecordOf(loose)), 0);
}

TEST_F(NtFormTest, RelayoutKeepsANestedFormsChildren) {
  uifComponent* f = form("f", UIF_POPUP);
  uifComponent* top = button(f, "top");
  uifComponent* inner = form("inner", UIF_LAYOUT, f);
  attach(inner, NT_ATTR_PLACE_BELOW, u"top");
  manage(top);
  manage(inner);
  uifComponent* a = button(inner, "a", 120, 30);
  uifComponent* b = button(inner, "b", 120, 30);
  attach(b, NT_ATTR_PLACE_BELOW, u"a");
  manage(a);
  manage(b);
  // The relayout is asked for through "top", yet it covers its sibling "inner" as well, which must
  // come back with both its buttons and its height of 60.
  EXPECT_EQ(NtRelayoutDevice(NtRecordOf(top)), 1);
  EXPECT_EQ(NtRecordOf(inner)->managed_children->size(), 2u);
  EXPECT_EQ(rect_of(b).top, 30);
  RECT client{};
  GetClientRect(NtRecordOf(f)->window, &client);
  EXPECT_EQ(client.bottom, 90);
}

TEST_F(NtFormTest, LabelAndControlPlacedByTheLabelPosition) {
  // Margins and the gap between label and control are 5. With the label above, the control starts
  // at 5 + 16 + 5 = 26 and the container is 26 + 20 + 5 = 51 high. Beside the control, the lower
  // label is centred on it, at 5 + (20 - 16) / 2 = 7, and the width is 5 + 40 + 5 + 60 + 5 = 115.
  struct Case {
    int32_t position;
    RECT label, control;
    int32_t width, height;  // the container
  };
  // Label 40 x 16, control 60 x 20.
  const Case cases[] = {
      {NT_ATTR_LABEL_ABOVE, {5, 5, 45, 21}, {5, 26, 65, 46}, 70, 51},
      {NT_ATTR_LABEL_TO_LEFT, {5, 7, 45, 23}, {50, 5, 110, 25}, 115, 30},
      {NT_ATTR_LABEL_TO_RIGHT, {70, 7, 110, 23}, {5, 5, 65, 25}, 115, 30},
      {NT_ATTR_LABEL_BELOW, {5, 30, 45, 46}, {5, 5, 65, 25}, 70, 51},
  };
  for (const Case& k : cases) {
    uifComponent* f = form("f", UIF_POPUP);
    uifComponent* c = control(f, "p", UIF_INPUT_PANEL, "EDIT", 0, "", 70, 30);
    NtWidget* w = NtRecordOf(c);
    attach(c, k.position);
    // The label is made by hand as a child of the container, so the test also has to enter its
    // size in the record.
    w->label = CreateWindowExA(0, "STATIC", "Name", WS_CHILD | WS_VISIBLE, 0, 0, 40, 16, w->window,
                               nullptr, nullptr, nullptr);
    w->label_width = 40;
    w->label_height = 16;
    w->control_width = 60;
    w->control_height = 20;
    NtPlaceLabelAndControl(w);
    // GetWindowRect answers in screen coordinates; subtracting the container's client origin makes
    // the result comparable with the table.
    auto child_rect = [&](HWND h) {
      RECT r{};
      GetWindowRect(h, &r);
      POINT o{0, 0};
      ClientToScreen(w->window, &o);
      OffsetRect(&r, -o.x, -o.y);
      return r;
    };
    RECT l = child_rect(w->label), ctl = child_rect(static_cast<HWND>(w->control));
    EXPECT_TRUE(EqualRect(&l, &k.label)) << k.position << " label " << l.left << "," << l.top;
    EXPECT_TRUE(EqualRect(&ctl, &k.control)) << k.position << " control " << ctl.left << ","
                                             << ctl.top;
    EXPECT_EQ(w->width, k.width) << k.position;
    EXPECT_EQ(w->height, k.height) << k.position;
    EXPECT_EQ(w->label_position, k.position);
    // A position the class stored in the record holds over the attributes.
    w->label_position = NT_ATTR_LABEL_BELOW;
    NtPlaceLabelAndControl(w);
    EXPECT_EQ(w->height, 51) << k.position;
    // The height alone would not tell above from below, as both give 51. The label's top does,
    // being 5 above and 30 below.
    EXPECT_EQ(child_rect(w->label).top, 30) << k.position;
  }
}

}  // namespace

namespace {

TEST_F(NtFormTest, ResizedSeparatorFillsItsContainerAndOptionButtonKeepsItsMargins) {
  uifComponent* f = form("f", UIF_POPUP);
  uifComponent* sep = control(f, "sep", UIF_SEPARATOR, "STATIC", 0, "", 40, 10);
  uifComponent* opt = control(f, "opt", UIF_OPTION_BUTTON, "COMBOBOX", CBS_DROPDOWNLIST, "", 80, 30);
  HWND combo = static_cast<HWND>(NtRecordOf(opt)->control);
  for (const char* item : {"one", "two", "three"})
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  auto size_of = [](HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
  };
  NtResizeLabeledWidget(NtRecordOf(sep), 3, 4, 120, 8);
  EXPECT_EQ(size_of(static_cast<HWND>(NtRecordOf(sep)->control)).cx, 120);  // no margins
  EXPECT_EQ(rect_of(sep).left, 3);
  EXPECT_EQ(rect_of(sep).top, 4);
  // The option button loses 5 on each side, so 150 x 40 leaves 140 x 30 for the control, unlike
  // the separator, which got its full 120.
  NtResizeLabeledWidget(NtRecordOf(opt), 0, 0, 150, 40);
  EXPECT_EQ(NtRecordOf(opt)->control_width, 140);
  EXPECT_EQ(NtRecordOf(opt)->control_height, 30);
  // The combo box keeps its field's height whatever height it is given.
  EXPECT_EQ(size_of(combo).cx, 140);
}

}  // namespace
