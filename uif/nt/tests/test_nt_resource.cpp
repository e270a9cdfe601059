// End to end: a dialog read from a resource file, realised by the core
// into real windows of this back end, laid out by its attachments, driven
// with TAB, Shift+TAB, Enter and clicks through the main loop, and its
// picture checked by what it shows.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "uif/nt/tests/nt_fixture.h"
#include "uif/nt/tests/nt_picture.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifwindow.h"

namespace {

std::vector<std::string> g_seen;

void seen_cb(void*, intptr_t, uifCallbackInfo* info) {
  g_seen.push_back(std::string(info->component->name) + ":" + std::to_string(info->reason));
}

std::string narrow(intptr_t wide_value) {
  char* s = NtWsToStr(nullptr, reinterpret_cast<const ZelWchar*>(wide_value));
  return s != nullptr ? s : "";
}

// The classes this test defines: a Popup device making a "UifPopupClass"
// window, and a PushButton made of a container, a BUTTON control and the
// reason-1 handler.
void* popup_create(void*, const char*, uifComponent* c, uifAttribute*, int32_t) {
  NtWidget* w = NtNewWidget(NT_KIND_WINDOW, c);
  intptr_t title = 0;
  _uif_get_attribute(c, UIF_ATTR_TITLE, &title);
  w->window = CreateWindowExA(0, "UifPopupClass", narrow(title).c_str(),
                              WS_POPUP | WS_CAPTION | WS_SYSMENU, 40, 40, 100, 100, nullptr,
                              nullptr, nullptr, nullptr);
  SetWindowLongPtr(w->window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(w));
  w->layout_hook = NtResizeForm;
  NtSetShowSuppressed(w, 1);
  NtGetGeometry(w);
  return w;
}
int popup_manage(void* handle, uifComponent*) {
  NtWidget* w = static_cast<NtWidget*>(handle);
  NtBuildTabOrder(w);
  NtSetShowSuppressed(w, 0);
  NtShowWindow(w, w->window, SW_SHOW);
  // The windowing layer repaints only the popup itself when it is shown;
  // its children were laid out without repaint while it was hidden.
  EnumChildWindows(
      w->window, [](HWND child, LPARAM) -> BOOL { return InvalidateRect(child, nullptr, 1); }, 0);
  return 1;
}
int popup_destroy(void* handle, uifComponent*) {
  return Nt_standard_destroy(static_cast<NtWidget*>(handle));
}

void* button_create(void* parent, const char*, uifComponent* c, uifAttribute*, int32_t) {
  auto* p = static_cast<NtWidget*>(parent);
  NtWidget* w = NtNewWidget(NT_KIND_WINDOW, c);
  intptr_t label = 0;
  _uif_get_attribute(c, UIF_ATTR_LABEL, &label);
  std::string text = narrow(label);
  w->window = CreateWindowExA(0, "UifGenericWindowClass", "", WS_CHILD, 0, 0, 10, 10, p->window,
                              nullptr, nullptr, nullptr);
  w->control = CreateWindowExA(0, "BUTTON", text.c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0,
                               0, 10, 10, w->window,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(w->id)), nullptr,
                               nullptr);
  w->control_width = NtGetTextWidth(w->window, text.c_str()) + 16;
  w->control_height = 22;
  w->layout_hook = NtResizeLabeledWidget;
  NtPlaceLabelAndControl(w);
  NtAddCallback(w, 1, NtActivate_CB, 0);
  return w;
}
int button_manage(void* handle, uifComponent*) {
  NtWidget* w = static_cast<NtWidget*>(handle);
  Nt_standard_manage(w);
  ShowWindow(w->window, SW_SHOW);
  return 1;
}
int button_destroy(void* handle, uifComponent*) {
  NtWidget* w = static_cast<NtWidget*>(handle);
  NtRemoveCallback(w, 1, NtActivate_CB, 0);
  return Nt_standard_destroy(w);
}

class NtResourceTest : public NtWindowTest {
 protected:
  void SetUp() override {
    NtWindowTest::SetUp();
    uif_set_level("0");  // no defaults file: the font complaints are not this test's
    g_seen.clear();
    static const uifClassOps popup{popup_create, NtBackend()->Nt_standard_modify,
                                   NtBackend()->Nt_standard_inquire, popup_manage,
                                   NtBackend()->Nt_standard_unmanage, popup_destroy};
    static const uifClassOps button{button_create, NtBackend()->Nt_standard_modify,
                                    NtBackend()->Nt_standard_inquire, button_manage,
                                    NtBackend()->Nt_standard_unmanage, button_destroy};
    _uif_set_core_class_ops(UIF_POPUP, &popup);
    _uif_set_core_class_ops(UIF_PUSH_BUTTON, &button);
    write("sys", "demo.res",
          "Popup Title \"Demo\"\n"
          "first First PushButton AttachleftToForm\n"
          "second \"Second one\" PushButton PlaceToRightOf first\n"
          "third Third PushButton PlaceBelow first\n");
  }
  void TearDown() override {
    if (uifComponent* d = _uif_db_find(UIF_SPACE_LIVE, "demo")) _uif_destroy_device(d, UIF_SPACE_LIVE);
    _uif_set_core_class_ops(UIF_POPUP, nullptr);
    _uif_set_core_class_ops(UIF_PUSH_BUTTON, nullptr);
    NtWindowTest::TearDown();
  }
  uifComponent* live(const char* name) { return _uif_find_component("demo", name, UIF_SPACE_LIVE); }
  HWND control_of(const char* name) { return static_cast<HWND>(NtRecordOf(live(name))->control); }
  void open() {
    ASSERT_EQ(uif_create_blocking_popup("demo", "demo", nullptr, 0), 0);
    _uif_process_create_list();
    for (const char* name : {"first", "second", "third"})
      ASSERT_NE(uif_set_callback("demo", name, seen_cb, nullptr, 0, nullptr, 0), -1) << name;
  }
};

TEST_F(NtResourceTest, RealisedLaidOutAndDrivenByKeysAndClicks) {
  open();
  uifComponent* first = live("first");
  uifComponent* second = live("second");
  uifComponent* third = live("third");
  ASSERT_NE(first, nullptr);
  HWND popup = NtRecordOf(_uif_db_find(UIF_SPACE_LIVE, "demo"))->window;
  EXPECT_TRUE(IsWindowVisible(popup));
  // Attachments: first at the origin, second beside it, third below it;
  // the push buttons all as wide as the widest.
  RECT a = rect_of(first), b = rect_of(second), c = rect_of(third);
  EXPECT_EQ(a.left, 0);
  EXPECT_EQ(a.top, 0);
  EXPECT_EQ(b.left, a.right);
  EXPECT_EQ(b.top, 0);
  EXPECT_EQ(c.left, 0);
  EXPECT_EQ(c.top, a.bottom);
  EXPECT_EQ(a.right - a.left, b.right - b.left);
  EXPECT_EQ(c.right - c.left, b.right - b.left);
  RECT client{};
  GetClientRect(popup, &client);
  EXPECT_EQ(client.right, b.right);
  EXPECT_EQ(client.bottom, c.bottom);

  std::vector<HWND> focus;
  auto note = [&focus] { focus.push_back(GetFocus()); };
  auto shift_tab = [] {
    win_ui_inject_key(VK_SHIFT, 1, 0);
    win_ui_inject_char('\t');
    win_ui_inject_key(VK_SHIFT, 0, 0);
  };
  HWND second_control = control_of("second");
  run_loop({[] { win_driver_type("\t"); }, note,   // first
            [] { win_driver_type("\t"); }, note,   // second
            [] { win_driver_type("\r"); }, note,   // presses second
            [] { win_driver_type("\t"); }, note,   // third
            shift_tab, note,                       // second again
            [second_control] { win_driver_click(second_control, 4, 4); },
            [] { win_driver_type("\t\t\r"); }});   // third, first: presses first
  std::vector<HWND> expect = {control_of("first"), control_of("second"), control_of("second"),
                              control_of("third"), control_of("second")};
  EXPECT_EQ(focus, expect);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"second:1", "second:1", "first:1"}));
}

TEST_F(NtResourceTest, PictureShowsEachTextInsideItsButtonInAttachmentOrder) {
  open();
  HWND popup = NtRecordOf(_uif_db_find(UIF_SPACE_LIVE, "demo"))->window;
  SetFocus(popup);
  win_driver_pump();
  std::string path = root_.root() + "/demo.png";
  ASSERT_TRUE(win_driver_save_png(path.c_str(), popup));
  Picture pic;
  ASSERT_TRUE(read_png(path, &pic));
  RECT frame{};
  GetWindowRect(popup, &frame);
  EXPECT_EQ(pic.width, frame.right - frame.left);
  EXPECT_EQ(pic.height, frame.bottom - frame.top);
  auto dark = [&pic](int x, int y) {
    const uint8_t* p = pic.at(x, y);
    return p[0] < 96 && p[1] < 96 && p[2] < 96;
  };
  // The text of each button: the dark pixels well inside its face, which
  // must lie clear of the face's edges and be centred on it.
  struct Text {
    RECT face;
    RECT ink;
    int count;
  };
  std::vector<Text> texts;
  for (const char* name : {"first", "second", "third"}) {
    RECT r{};
    GetWindowRect(control_of(name), &r);
    OffsetRect(&r, -frame.left, -frame.top);
    Text t{r, {r.right, r.bottom, r.left, r.top}, 0};
    for (int y = r.top + 3; y < r.bottom - 3; ++y)
      for (int x = r.left + 3; x < r.right - 3; ++x)
        if (dark(x, y)) {
          ++t.count;
          t.ink.left = std::min<LONG>(t.ink.left, x);
          t.ink.top = std::min<LONG>(t.ink.top, y);
          t.ink.right = std::max<LONG>(t.ink.right, x + 1);
          t.ink.bottom = std::max<LONG>(t.ink.bottom, y + 1);
        }
    texts.push_back(t);
  }
  for (const Text& t : texts) {
    ASSERT_GT(t.count, 10);
    EXPECT_GT(t.ink.left, t.face.left + 3);
    EXPECT_LT(t.ink.right, t.face.right - 3);
    int centre = (t.face.left + t.face.right) / 2;
    EXPECT_LE(std::abs((t.ink.left + t.ink.right) / 2 - centre), 2);
  }
  // Attachment order: second's text to the right of first's, on the same
  // line; third's below first's; the longer label takes more room.
  EXPECT_GT(texts[1].ink.left, texts[0].ink.right);
  EXPECT_LE(std::abs(texts[1].ink.top - texts[0].ink.top), 1);
  EXPECT_GT(texts[2].ink.top, texts[0].ink.bottom);
  EXPECT_GT(texts[1].ink.right - texts[1].ink.left, texts[0].ink.right - texts[0].ink.left);
  // Between the buttons' faces there is no ink: the containers' margins.
  for (int y = texts[0].face.top; y < texts[0].face.bottom; ++y)
    for (int x = texts[0].face.right + 1; x < texts[1].face.left - 1; ++x)
      EXPECT_FALSE(dark(x, y)) << x << "," << y;
}

}  // namespace
