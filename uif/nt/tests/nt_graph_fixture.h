// Fixture of the graph window tests: a dialog read from a resource file with
// a Graph or Tree realised by the core into the real drawing window, helpers
// that size it, add nodes through the public calls and read its pixels.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uidriver.h"
#include "platform/wingdi.h"
#include "uif/nt/ntgraph.h"
#include "uif/nt/nttreeattr.h"
#include "uif/nt/tests/nt_fixture.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifwindow.h"
#include "uif/widgets/uifgraph.h"
#include "uif/widgets/uifgraphapi.h"
#include "uif/widgets/uiftree.h"
#include "uif/widgets/uiftreeapi.h"
#include "uif/widgets/uifwidgets.h"

// One select or activate event as the application heard it.
struct NtGraphEvent {
  int32_t reason;
  std::vector<std::string> names;
};

inline std::vector<NtGraphEvent>& nt_graph_events() {
  static std::vector<NtGraphEvent> events;
  return events;
}

inline void nt_graph_record(void*, intptr_t, uifCallbackInfo* info) {
  auto* data = static_cast<uifGraphSelectData*>(info->call_data);
  NtGraphEvent event{info->reason, {}};
  for (int32_t i = 0; data != nullptr && i < data->count; i++) event.names.emplace_back(data->names[i]);
  nt_graph_events().push_back(event);
}

inline std::vector<ZelWchar> nt_wide(const std::string& text) {
  std::vector<ZelWchar> out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

namespace nt_graph_fixture {

inline void* popup_create(void*, const char*, uifComponent* c, uifAttribute*, int32_t) {
  NtWidget* w = NtNewWidget(NT_KIND_WINDOW, c);
  w->window = CreateWindowExA(0, "UifPopupClass", "Graphs", WS_POPUP | WS_CAPTION, 10, 10, 100,
                              100, nullptr, nullptr, nullptr, nullptr);
  SetWindowLongPtr(w->window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(w));
  w->layout_hook = NtResizeForm;
  NtGetGeometry(w);
  return w;
}
inline int popup_manage(void* handle, uifComponent*) {
  auto* w = static_cast<NtWidget*>(handle);
  NtShowWindow(w, w->window, SW_SHOW);
  return 1;
}
inline int popup_destroy(void* handle, uifComponent*) {
  return Nt_standard_destroy(static_cast<NtWidget*>(handle));
}

}  // namespace nt_graph_fixture

class NtGraphTest : public NtWindowTest {
 protected:
  void SetUp() override {
    NtWindowTest::SetUp();
    uif_set_level("0");
    nt_graph_events().clear();
    ASSERT_EQ(uif_widgets_register(), 1);
    static const uifClassOps popup{nt_graph_fixture::popup_create, NtBackend()->Nt_standard_modify,
                                   NtBackend()->Nt_standard_inquire, nt_graph_fixture::popup_manage,
                                   NtBackend()->Nt_standard_unmanage,
                                   nt_graph_fixture::popup_destroy};
    _uif_set_core_class_ops(UIF_POPUP, &popup);
  }
  void TearDown() override {
    if (uifComponent* d = _uif_db_find(UIF_SPACE_LIVE, "dlg")) {
      uif_stderr_of([&] { _uif_destroy_device(d, UIF_SPACE_LIVE); });
    }
    _uif_set_core_class_ops(UIF_POPUP, nullptr);
    NtWindowTest::TearDown();
  }

  // The dialog "dlg" from resource lines; `name` is the Graph or Tree under
  // test, shown at a client size of width x height.
  void make(const std::string& lines, const char* name, int32_t width = 300,
            int32_t height = 200, bool size_it = true) {
    write("sys", "dlg.res", "Popup Title \"Graphs\"\n" + lines);
    ASSERT_EQ(uif_create_blocking_popup("dlg", "dlg", nullptr, 0), 0);
    _uif_process_create_list();
    name_ = name;
    comp_ = _uif_find_component("dlg", name, UIF_SPACE_LIVE);
    ASSERT_NE(comp_, nullptr);
    widget_ = static_cast<NtWidget*>(comp_->widget->handle);
    ASSERT_NE(widget_, nullptr);
    graph_ = static_cast<HWND>(widget_->control);
    control_ = NtGraphGetControl(graph_);
    ASSERT_NE(control_, nullptr);
    for (int32_t reason : {UIF_REASON_SELECT, UIF_REASON_ACTIVATE})
      _uif_add_callback(comp_, reason, nt_graph_record, nullptr, 0, 1);
    HWND popup = NtRecordOf(_uif_db_find(UIF_SPACE_LIVE, "dlg"))->window;
    MoveWindow(popup, 10, 10, width + 60, height + 80, 1);
    ShowWindow(popup, SW_SHOW);
    ShowWindow(widget_->window, SW_SHOW);
    if (size_it) resize(width, height);
  }
  // Nodes drawn with their box from now on.
  void box_nodes() {
    top()->flags |= UIF_GT_BOX_NODES;
    InvalidateRect(area(), nullptr, 1);
    win_driver_pump();
  }
  // A drag as a person makes it: each step handled before the next is made,
  // so the moves and the release go where the press put the capture.
  static bool drag(HWND window, int from_x, int from_y, int to_x, int to_y) {
    POINT a{from_x, from_y}, b{to_x, to_y};
    ClientToScreen(window, &a);
    ClientToScreen(window, &b);
    Sleep(GetDoubleClickTime() + 1);
    bool ok = win_ui_inject_mouse_move(a.x, a.y) && win_ui_inject_button(0, 1, a.x, a.y);
    win_driver_pump();
    ok = ok && win_ui_inject_mouse_move((a.x + b.x) / 2, (a.y + b.y) / 2);
    win_driver_pump();
    ok = ok && win_ui_inject_mouse_move(b.x, b.y);
    win_driver_pump();
    ok = ok && win_ui_inject_button(0, 0, b.x, b.y);
    win_driver_pump();
    return ok;
  }
  // What a call printed as warnings and errors.
  template <typename F>
  static std::string errors_of(F&& call) {
    uif_set_level("1");
    std::string text = uif_stderr_of(call);
    uif_set_level("0");
    return text;
  }
  // The control at a client size of a x b, laid out and painted.
  void resize(int32_t a, int32_t b) {
    MoveWindow(widget_->window, 0, 0, a + 20, b + 20, 1);
    MoveWindow(graph_, 5, 5, a + 2, b + 2, 1);
    SendMessage(graph_, WM_SIZE, 0, MAKELPARAM(a, b));
    win_driver_pump();
  }
  uifGraphTop* top() { return NtGraphGetTop(graph_); }
  uifTreeData* tree() { return static_cast<uifTreeData*>(top()->tree_data); }
  uifGraphNode* node(const char* name) { return _uif_graph_find_node(top(), name); }
  HWND area() { return control_->draw.window; }
  HDC area_dc() { return control_->draw.dc; }

  int graph_add(const char* name, const char* type = nullptr, const char* label = nullptr) {
    std::vector<ZelWchar> text = nt_wide(label != nullptr ? label : "");
    return uif_graph_node_add("dlg", name_.c_str(), name, label != nullptr ? text.data() : nullptr,
                              type, nullptr, 0);
  }
  int tree_add(const char* name, const char* parent, const char* label = nullptr) {
    std::vector<ZelWchar> text = nt_wide(label != nullptr ? label : "");
    return uif_tree_node_add("dlg", name_.c_str(), name, label != nullptr ? text.data() : nullptr,
                             parent, nullptr, nullptr, 0);
  }
  int expand(const char* name) { return uif_tree_node_expand("dlg", name_.c_str(), name, 0); }
  int set_text(const char* node_name, const char* column, const char* text) {
    std::vector<ZelWchar> w = nt_wide(text);
    return uif_tree_set_node_display_attr("dlg", name_.c_str(), node_name, w.data(), column);
  }

  // The window's point in the drawing area of a graph point.
  POINT window_point(int32_t gx, int32_t gy) { return {gx - top()->x_offset, gy - top()->y_offset}; }
  // A point inside the node's box, in drawing-area coordinates.
  POINT inside(uifGraphNode* n) {
    return window_point(n->x + n->width / 2, n->y + top()->node_height / 2);
  }
  TEXTMETRICA metrics() {
    TEXTMETRICA tm{};
    GetTextMetricsA(area_dc(), &tm);
    return tm;
  }
  int32_t text_width(const std::string& text) {
    SIZE s{};
    GetTextExtentPoint32A(area_dc(), text.c_str(), static_cast<int>(text.size()), &s);
    return s.cx;
  }
  // The columns of a rectangle of `dc` that hold a pixel other than the
  // background: first and last, -1 when none.
  static std::pair<int, int> ink_columns(HDC dc, RECT r, COLORREF background) {
    int first = -1, last = -1;
    for (int x = r.left; x < r.right; x++)
      for (int y = r.top; y < r.bottom; y++)
        if (GetPixel(dc, x, y) != background) {
          if (first < 0) first = x;
          last = x;
          break;
        }
    return {first, last};
  }
  static bool has_colour(HDC dc, RECT r, COLORREF colour) {
    for (int x = r.left; x < r.right; x++)
      for (int y = r.top; y < r.bottom; y++)
        if (GetPixel(dc, x, y) == colour) return true;
    return false;
  }
  static std::vector<std::string> last_names(int32_t reason) {
    for (auto it = nt_graph_events().rbegin(); it != nt_graph_events().rend(); ++it)
      if (it->reason == reason) return it->names;
    return {};
  }
  static int count_events(int32_t reason) {
    int n = 0;
    for (const NtGraphEvent& e : nt_graph_events()) n += e.reason == reason;
    return n;
  }

  std::string name_;
  uifComponent* comp_ = nullptr;
  NtWidget* widget_ = nullptr;
  HWND graph_ = nullptr;
  NtGraphControl* control_ = nullptr;
};
