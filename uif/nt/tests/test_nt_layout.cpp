// Form layout: flags, natural size, placement, labels, the button row and
// the trace switch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "uif/nt/ntlayout.h"
#include "uif/uifsrc/uifdiag.h"

namespace {

// Managed by default, because an unmanaged child is left out of the form's size. Names matter:
// right_of and left_of refer to siblings by name.
NtLayoutChild child(const char* name, int32_t w, int32_t h, uint32_t attributes = 0) {
  NtLayoutChild c{};
  c.name = name;
  c.width = w;
  c.height = h;
  c.attributes = attributes;
  c.managed = true;
  return c;
}

// A form whose frame adds 8 to the width and 30 to the height.
NtFormLayout form_of(std::vector<NtLayoutChild>* children, int32_t button_row = 0) {
  // The form only borrows the vector's array, so the vector must outlive it and must not grow
  // after this. Width and height go in as the frame's share and come out as the full outer size.
  NtFormLayout f{};
  f.name = "form";
  f.children = children->data();
  f.count = static_cast<int32_t>(children->size());
  f.width = 8;
  f.height = 30;
  f.button_row = button_row;
  return f;
}

class DiagLevel : public ::testing::Test {
 protected:
  // The variable is set before the level is reset, so the next message reads the new value.
  // TearDown does the same, so that later tests run without it.
  void SetUp() override {
    setenv("UIF_DEBUG_LEVEL", "1", 1);
    _uif_diag_reset_level();
  }
  void TearDown() override {
    unsetenv("UIF_DEBUG_LEVEL");
    _uif_diag_reset_level();
  }
};

struct FlagCase {
  uint32_t attributes;
  uint32_t flags;
};

TEST(NtLayoutFlags, Table) {
  // 0x11 ties a child to the left, 0x22 to the right, 0x44 to the top and 0x88 to the bottom. A
  // direction with nothing asked gets left or top, so 0 becomes 0x55. Centring horizontally adds
  // 0x33, but an explicit side beats it. A percentage also brings the centring bit along, and its
  // own bit is dropped when centring or a side was asked for as well.
  const FlagCase cases[] = {
      {0, 0x11 | 0x44},
      {NT_ATTACH_LEFT, NT_ATTACH_LEFT | 0x44},
      {0x22, 0x22 | 0x44},
      {0x11 | 0x22 | 0x88, 0x11 | 0x22 | 0x88},
      {NT_ATTACH_HCENTER, 0x100 | 0x33 | 0x44},
      {NT_ATTACH_HCENTER | NT_ATTACH_LEFT, NT_ATTACH_LEFT | 0x44},
      {NT_ATTACH_VCENTER | NT_ATTACH_BOTTOM, NT_ATTACH_BOTTOM | 0x11},
      {NT_ATTACH_HPERCENT, 0x400 | 0x100 | 0x33 | 0x44},
      // centring was already asked: the percentage gives way
      {NT_ATTACH_HPERCENT | NT_ATTACH_HCENTER, 0x100 | 0x33 | 0x44},
      {NT_ATTACH_HPERCENT | NT_ATTACH_RIGHT, 0x100 | NT_ATTACH_RIGHT | 0x44},
      {NT_ATTACH_VPERCENT, 0x800 | 0x200 | 0xCC | 0x11},
  };
  for (const FlagCase& c : cases)
    EXPECT_EQ(NtAttachFlags(c.attributes), c.flags) << std::hex << c.attributes;
}

TEST(NtLayout, SingleChildFillsTheForm) {
  std::vector<NtLayoutChild> kids{child("a", 70, 25)};
  NtFormLayout f = form_of(&kids);
  // A zero second argument asks for the natural size and ignores the other two. With 1 they are
  // the outer size and the client area follows from it. Here 70 + 8 = 78 and 25 + 30 = 55.
  NtComputeFormSize(&f, 0, 0, 0);
  EXPECT_EQ(kids[0].flags, 0x55u);
  EXPECT_EQ(kids[0].x, 0);
  EXPECT_EQ(kids[0].y, 0);
  EXPECT_EQ(f.client_width, 70);
  EXPECT_EQ(f.client_height, 25);
  EXPECT_EQ(f.width, 78);
  EXPECT_EQ(f.height, 55);
}

TEST(NtLayout, RowOfThreeFromTheLeft) {
  std::vector<NtLayoutChild> kids{child("A", 80, 20, 0x11), child("B", 80, 20, NT_ATTACH_LEFT),
                                  child("C", 80, 20, NT_ATTACH_LEFT)};
  // The chain is tied together by names: C hangs on B and B on A, so the width is 3 * 80 = 240 and
  // each child starts where the one before it ends.
  kids[1].right_of = "A";
  kids[2].right_of = "B";
  NtFormLayout f = form_of(&kids);
  NtComputeFormSize(&f, 0, 0, 0);
  EXPECT_EQ(f.client_width, 240);
  EXPECT_EQ(kids[0].x, 0);
  EXPECT_EQ(kids[1].x, 80);
  EXPECT_EQ(kids[2].x, 160);
}

TEST(NtLayout, RowFromTheRightInAFixedForm) {
  std::vector<NtLayoutChild> kids{child("OK", 80, 20, 0x22), child("Cancel", 80, 20, 0x2)};
  kids[1].left_of = "OK";
  NtFormLayout f = form_of(&kids);
  // The client width is 308 - 8 = 300. OK ends at the right edge, 300 - 80 = 220, and Cancel ends
  // where OK begins, 220 - 80 = 140.
  NtComputeFormSize(&f, 1, 308, 100);
  EXPECT_EQ(f.client_width, 300);
  EXPECT_EQ(kids[0].x, 220);
  EXPECT_EQ(kids[1].x, 140);
}

// Counts the calls through the context pointer; one child and three sizes must give three.
void count_hook(NtLayoutChild*, void* context) { ++*static_cast<int*>(context); }

TEST(NtLayout, BothSidesOnTheFormStretchAtEveryResize) {
  std::vector<NtLayoutChild> kids{child("wide", 50, 20, 0x11 | 0x22)};
  NtFormLayout f = form_of(&kids);
  int hooks = 0;
  f.hook = count_hook;
  f.hook_context = &hooks;
  // Grows and then shrinks, giving 100, 200 and 50. The width has to be worked out from the form
  // each time; one that only ever grew would fail at 58.
  for (int32_t outer : {108, 208, 58}) {
    NtComputeFormSize(&f, 1, outer, 100);
    EXPECT_EQ(kids[0].x, 0);
    EXPECT_EQ(kids[0].width, outer - 8);
  }
  EXPECT_EQ(hooks, 3);
}

TEST(NtLayout, CentredChildNeedsRoomOnBothSides) {
  std::vector<NtLayoutChild> kids{child("C", 100, 20, NT_ATTACH_HCENTER),
                                  child("D", 50, 20, NT_ATTACH_LEFT)};
  kids[1].right_of = "C";
  NtFormLayout f = form_of(&kids);
  NtComputeFormSize(&f, 0, 0, 0);
  // Right of the centre lie half of C and the whole of D, 50 + 50 = 100. The same room is kept on
  // the left so that C can stay in the middle, hence 200.
  EXPECT_EQ(f.client_width, 200);
  NtComputeFormSize(&f, 1, 308, 100);
  // In 300 the centred child starts at (300 - 100) / 2 = 100, and its neighbour follows at 200.
  EXPECT_EQ(kids[0].x, 100);
  EXPECT_EQ(kids[1].x, 200);
}

TEST(NtLayout, PairsTakeBothSidesOfTheirChild) {
  // L on the left, M right of L and left of R, R on the right: one pair
  // through M, whose natural width is every member once.
  std::vector<NtLayoutChild> kids{child("L", 30, 10, 0x11), child("R", 40, 10, 0x22),
                                  child("M", 20, 10, NT_ATTACH_LEFT | NT_ATTACH_RIGHT)};
  kids[2].right_of = "L";
  kids[2].left_of = "R";
  NtFormLayout f = form_of(&kids);
  NtComputeFormSize(&f, 0, 0, 0);
  // 30 + 20 + 40 = 90. M is tied on both sides but must be counted once only.
  EXPECT_EQ(f.client_width, 90);
  NtComputeFormSize(&f, 1, 208, 100);
  EXPECT_EQ(kids[2].x, 30);
  // R begins at 200 - 40 = 160 and L ends at 30, so M is stretched over the 130 between them.
  EXPECT_EQ(kids[2].width, 160 - 30);
}

struct PercentCase {
  uint32_t attributes;
  int32_t percent;
  int32_t x, y;
};

TEST(NtLayout, Percentages) {
  // client 200 x 100, child 40 x 20
  const PercentCase cases[] = {
      {NT_ATTACH_HPERCENT, 100, 160, 0},
      {NT_ATTACH_HPERCENT, 25, 50, 0},
      {NT_ATTACH_HPERCENT, 0, 0, 0},
      {NT_ATTACH_HPERCENT, 90, 160, 0},  // would cross the right edge
      {NT_ATTACH_HPERCENT, -10, 0, 0},
      {NT_ATTACH_VPERCENT, 50, 0, 40},
      {NT_ATTACH_VPERCENT, 100, 0, 80},
      {NT_ATTACH_VPERCENT, 5, 0, 0},
  };
  for (const PercentCase& c : cases) {
    std::vector<NtLayoutChild> kids{child("p", 40, 20, c.attributes)};
    // Both percentages are set, but only the one whose attribute is present has an effect.
    kids[0].hpercent = kids[0].vpercent = c.percent;
    NtFormLayout f = form_of(&kids);
    NtComputeFormSize(&f, 1, 208, 130);
    EXPECT_EQ(kids[0].x, c.x) << c.attributes << " " << c.percent;
    EXPECT_EQ(kids[0].y, c.y) << c.attributes << " " << c.percent;
  }
}

TEST_F(DiagLevel, UnmanagedSiblingIsReportedAndLeftOutOfTheSize) {
  std::vector<NtLayoutChild> kids{child("A", 80, 20, 0x11), child("B", 30, 20, NT_ATTACH_LEFT)};
  kids[0].managed = false;
  // An unmanaged child isn't placed, so it keeps this x, and B lands at 7 + 80 = 87.
  kids[0].x = 7;
  kids[1].right_of = "A";
  NtFormLayout f = form_of(&kids);
  testing::internal::CaptureStderr();
  NtComputeFormSize(&f, 0, 0, 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Sibling \"A\" not managed yet for \"B\" in the \"form\""), std::string::npos)
      << err;
  // B's only horizontal chain runs through the unmanaged A, so B's width is dropped along with
  // A's.
  EXPECT_EQ(f.client_width, 0);
  EXPECT_EQ(f.client_height, 0);  // left out of the top chains too
  EXPECT_EQ(kids[1].x, 87);       // still placed next to the sibling
}

TEST_F(DiagLevel, MissingSiblingIsReportedOnce) {
  std::vector<NtLayoutChild> kids{child("B", 30, 20, NT_ATTACH_LEFT)};
  kids[0].right_of = "nobody";
  NtFormLayout f = form_of(&kids);
  testing::internal::CaptureStderr();
  NtComputeFormSize(&f, 0, 0, 0);
  std::string err = testing::internal::GetCapturedStderr();
  const std::string want = "Sibling \"nobody\" does not exist for \"B\" in the \"form\"";
  size_t at = err.find(want);
  ASSERT_NE(at, std::string::npos) << err;
  // Searches again just past the first hit, so a second report of the same sibling would be found.
  EXPECT_EQ(err.find(want, at + 1), std::string::npos);
  EXPECT_EQ(f.client_height, 20);  // the vertical side still counts
}

TEST(NtLayout, ButtonRowReservesItsHeight) {
  std::vector<NtLayoutChild> kids{child("a", 100, 40)};
  NtFormLayout f = form_of(&kids, 25);
  NtComputeFormSize(&f, 0, 0, 0);
  // The row takes its own 25 plus 10 of spacing. The client height includes it, so the outer
  // height is 30 + 75 = 105.
  EXPECT_EQ(f.client_height, 40 + 35);
  EXPECT_EQ(f.height, 30 + 75);
  NtComputeFormSize(&f, 1, 308, 205);
  // In a fixed form the client height is simply 205 - 30; the row is part of it and not added on
  // top.
  EXPECT_EQ(f.client_height, 175);
}

struct LabelCase {
  NtLabelPosition position;
  NtLabelPlacement want;
};

TEST(NtLayoutLabels, FirstPlacement) {
  // label 40 x 12, control 60 x 20
  const LabelCase cases[] = {
      {NT_LABEL_ABOVE, {5, 5, 5, 22, 70, 47}},
      {NT_LABEL_TO_LEFT, {5, 9, 50, 5, 115, 30}},
      {NT_LABEL_TO_RIGHT, {70, 9, 5, 5, 115, 30}},
      {NT_LABEL_BELOW, {5, 30, 5, 5, 70, 47}},
      {NT_LABEL_NONE, {0, 0, 5, 5, 70, 30}},
  };
  for (const LabelCase& c : cases) {
    NtLabelPlacement p = NtLabelGeometry(40, 12, 60, 20, c.position);
    EXPECT_EQ(p.label_x, c.want.label_x) << c.position;
    EXPECT_EQ(p.label_y, c.want.label_y) << c.position;
    EXPECT_EQ(p.control_x, c.want.control_x) << c.position;
    EXPECT_EQ(p.control_y, c.want.control_y) << c.position;
    EXPECT_EQ(p.width, c.want.width) << c.position;
    EXPECT_EQ(p.height, c.want.height) << c.position;
  }
}

TEST(NtLayoutLabels, Resize) {
  // outer 200 x 50, label 40 x 12
  const LabelCase cases[] = {
      {NT_LABEL_ABOVE, {5, 5, 5, 22, 190, 23}},
      {NT_LABEL_TO_LEFT, {5, 19, 50, 5, 145, 40}},
      {NT_LABEL_TO_RIGHT, {150, 19, 5, 5, 145, 40}},
      {NT_LABEL_BELOW, {5, 28, 5, 5, 190, 23}},
      {NT_LABEL_NONE, {0, 0, 5, 5, 190, 40}},
  };
  for (const LabelCase& c : cases) {
    NtLabelPlacement p = NtLabeledResize(200, 50, true, 40, 12, c.position, false);
    EXPECT_EQ(p.label_x, c.want.label_x) << c.position;
    EXPECT_EQ(p.label_y, c.want.label_y) << c.position;
    EXPECT_EQ(p.control_x, c.want.control_x) << c.position;
    EXPECT_EQ(p.control_y, c.want.control_y) << c.position;
    EXPECT_EQ(p.width, c.want.width) << c.position;
    EXPECT_EQ(p.height, c.want.height) << c.position;
  }
  // The last argument marks a separator, which fills the area without the margin of 5. The bare
  // control below keeps it, so 200 becomes 190.
  NtLabelPlacement sep = NtLabeledResize(200, 4, false, 0, 0, NT_LABEL_NONE, true);
  EXPECT_EQ(sep.control_x, 0);
  EXPECT_EQ(sep.width, 200);
  EXPECT_EQ(sep.height, 4);
  NtLabelPlacement bare = NtLabeledResize(200, 50, false, 0, 0, NT_LABEL_NONE, false);
  EXPECT_EQ(bare.control_x, 5);
  EXPECT_EQ(bare.width, 190);
}

TEST(NtLayoutButtons, RowIsCentredAndSkipsAbsentButtons) {
  // A width of 0 means the button is absent: it gets -1 and takes neither width nor gap, so the
  // third button follows the first at 75 + 95 = 170.
  const int32_t widths[4] = {80, 0, 80, 60};
  int32_t xs[4];
  // total 15 + 95 + 95 + 75 = 280; in 400 the row moves right by 60
  NtButtonRowPositions(widths, 400, xs);
  EXPECT_EQ(xs[0], 75);
  EXPECT_EQ(xs[1], -1);
  EXPECT_EQ(xs[2], 170);
  EXPECT_EQ(xs[3], 265);
  // too narrow: from the left edge
  NtButtonRowPositions(widths, 200, xs);
  // The offset would be (200 - 280) / 2 = -40, which would push the first button off the left
  // edge, so the row keeps its margin of 15 and runs over on the right.
  EXPECT_EQ(xs[0], 15);
}

TEST(NtLayoutTrace, OnlyExactTrueSwitchesItOn) {
  const struct {
    const char* value;
    bool on;
  } cases[] = {{"TRUE", true}, {"true", false}, {"TRUE ", false}, {"1", false}, {nullptr, false}};
  for (const auto& c : cases) {
    if (c.value != nullptr)
      setenv("NT_UIF_DEBUG", c.value, 1);
    else
      unsetenv("NT_UIF_DEBUG");
    // The switch is remembered after the first read, so each value needs a reset before it can be
    // seen.
    NtLayoutTraceReset();
    EXPECT_EQ(NtLayoutTraceOn(), c.on) << (c.value ? c.value : "(unset)");
  }
  // read once: a later change is not seen
  setenv("NT_UIF_DEBUG", "TRUE", 1);
  // The last row left the variable unset and the answer false remembered; without a reset the new
  // value has no effect.
  EXPECT_FALSE(NtLayoutTraceOn());
  unsetenv("NT_UIF_DEBUG");
  NtLayoutTraceReset();
}

TEST(NtLayoutTrace, Lines) {
  char* text = nullptr;
  size_t size = 0;
  // The stream allocates the buffer itself. Text and size are valid only after the stream is
  // closed, and the buffer is the caller's to free.
  FILE* out = open_memstream(&text, &size);
  const int32_t pr[4] = {1, 2, 300, 200}, r[4] = {5, 6, 70, 20};
  NtLayoutTrace(out, "dlg", pr, "ok", r);
  // With no parent the name is printed as NONE and the line with the parent's rectangle is left
  // out altogether.
  NtLayoutTrace(out, nullptr, nullptr, "dlg", pr);
  std::fclose(out);
  EXPECT_EQ(std::string(text),
            "\n-- layout -- parent  component: dlg\n"
            "-- layout -- current component: ok\n"
            "-- layout -- parent  x = 1 y = 2 width = 300 height = 200\n"
            "-- layout -- current x = 5 y = 6 width = 70 height = 20\n\n"
            "\n-- layout -- parent  component: NONE\n"
            "-- layout -- current component: dlg\n"
            "-- layout -- current x = 1 y = 2 width = 300 height = 200\n\n");
  std::free(text);
}

}  // namespace
