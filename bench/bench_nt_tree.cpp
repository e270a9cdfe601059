// The Tree in its Win32 drawing window against drawing the same labels and
// lines with DrawText and Polyline directly: a tree of 10,000 nodes (a root,
// 100 directories of 99 entries, all expanded), a full expose of the view,
// and 100 page-downs through the vertical scroll bar. Prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "foundation/getmem.h"
#include "platform/base.h"
#include "platform/wingdi.h"
#include "platform/winctl.h"
#include "platform/winuser.h"
#include "uif/nt/ntbackend.h"
#include "uif/nt/ntgraph.h"
#include "uif/nt/ntstandard.h"
#include "uif/nt/ntwndproc.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/widgets/uiftree.h"
#include "uif/widgets/uiftreeapi.h"
#include "uif/widgets/uifwidgets.h"

namespace {

constexpr int kDirs = 100;
constexpr int kEntries = 99;
constexpr int kPages = 100;
constexpr int kWidth = 400;
constexpr int kHeight = 600;

// The dialog with its Tree, made once for the run.
struct Ours {
  uifComponent* dialog = nullptr;
  uifComponent* tree = nullptr;
  HWND control = nullptr;
  NtGraphControl* c = nullptr;
  uifGraphTop* top = nullptr;
  Ours() {
    win_clock_set_virtual(1, 1000);
    NtInitToolkit(0, nullptr, "zel", "Bench");
    _uif_set_backend(NtBackend());
    _uif_register_classes();
    uif_widgets_register();
    dialog = _uif_component_new("dlg", UIF_POPUP);
    dialog->device = dialog;
    NtWidget* form = NtNewWidget(NT_KIND_WINDOW, dialog);
    form->window = CreateWindowExA(0, "UifPopupClass", "Bench", WS_POPUP | WS_VISIBLE, 0, 0,
                                   kWidth + 40, kHeight + 40, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtr(form->window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(form));
    dialog->widget = static_cast<uifWidgetRecord*>(getmem(sizeof(uifWidgetRecord)));
    dialog->widget->handle = form;
    dialog->widget->destroy = NtBackend()->Nt_standard_destroy;
    tree = _uif_component_new("t", UIF_TREE);
    tree->parent = dialog;
    tree->device = dialog;
    tree->widget = _uif_new_widget_record(UIF_TREE);
    tree->widget->handle = tree->widget->create(form, "t", tree, nullptr, 0);
    _uif_add_children(dialog, &tree, 1);
    _uif_db_register(UIF_SPACE_LIVE, dialog);
    auto* w = static_cast<NtWidget*>(tree->widget->handle);
    control = static_cast<HWND>(w->control);
    c = NtGraphGetControl(control);
    top = NtGraphGetTop(control);
    ShowWindow(w->window, SW_SHOW);
    MoveWindow(w->window, 0, 0, kWidth + 20, kHeight + 20, 0);
    MoveWindow(control, 5, 5, kWidth + 2, kHeight + 2, 0);
    SendMessage(control, WM_SIZE, 0, MAKELPARAM(kWidth, kHeight));
    uif_tree_node_add("dlg", "t", "C:", nullptr, nullptr, nullptr, nullptr, 0);
    for (int d = 0; d < kDirs; d++) {
      std::string dir = "C:\\dir" + std::to_string(d);
      uif_tree_node_add("dlg", "t", dir.c_str(), nullptr, "C:", nullptr, nullptr, 0);
      for (int e = 0; e < kEntries - (d == 0 ? 1 : 0); e++) {
        std::string entry = dir + "\\file" + std::to_string(e) + ".dat";
        uif_tree_node_add("dlg", "t", entry.c_str(), nullptr, dir.c_str(), nullptr, nullptr, 0);
      }
    }
    uif_tree_node_expand("dlg", "t", "C:", 1);
    pump();
  }
  static void pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  void expose() {
    InvalidateRect(c->draw.window, nullptr, 1);
    UpdateWindow(c->draw.window);
  }
  void scroll(WORD code, WORD position = 0) {
    SendMessage(control, WM_VSCROLL, MAKEWPARAM(code, position),
                reinterpret_cast<LPARAM>(c->vsb.window));
  }
};

Ours& ours() {
  static Ours o;
  return o;
}

// What the window shows in the view: each visible node's label box and the
// elbow of its parent link, in graph coordinates, taken from the laid-out tree.
struct Item {
  std::string text;
  int32_t x, y, width;
  int32_t link[6];
  bool has_link;
};

const std::vector<Item>& items() {
  static std::vector<Item> list = [] {
    std::vector<Item> out;
    uifGraphTop* top = ours().top;
    for (uifGraphNode* n = top->header.next; n != &top->header; n = n->next) {
      if (!(n->flags & UIF_GN_VISIBLE)) continue;
      Item it{n->name, n->x, n->y, n->width, {}, false};
      if (uifGraphNode* p = _uif_graph_first_parent(n)) {
        int32_t col = p->x + top->char_width, m = n->y + top->node_height / 2;
        int32_t up = m - top->node_height - 10;
        int32_t pts[6] = {n->x, m, col, m, col, up};
        for (int i = 0; i < 6; i++) it.link[i] = pts[i];
        it.has_link = true;
      }
      out.push_back(it);
    }
    return out;
  }();
  return list;
}

// Draws the items that meet the view at offset y as the window would: the
// background, each label centred in its box and each link.
void draw_view_directly(HDC dc, int32_t y_offset) {
  uifGraphTop* top = ours().top;
  RECT all{0, 0, top->view_width, top->view_height};
  FillRect(dc, &all, NtGraphGetObjects().background_brush);
  int32_t h = top->node_height;
  for (const Item& it : items()) {
    int32_t wy = it.y - y_offset;
    if (wy + h < 0 || wy > top->view_height) continue;
    RECT r{it.x + 3, wy + 3, it.x + it.width - 3, wy + h - 3};
    DrawTextA(dc, it.text.c_str(), -1, &r, DT_CENTER);
    if (it.has_link) {
      POINT p[3];
      for (int i = 0; i < 3; i++) p[i] = {it.link[2 * i], it.link[2 * i + 1] - y_offset};
      Polyline(dc, p, 3);
    }
  }
}

void BM_tree_expose(benchmark::State& state) {
  Ours& o = ours();
  o.scroll(SB_THUMBTRACK, 0);
  for (auto _ : state) o.expose();
}

void BM_direct_expose(benchmark::State& state) {
  Ours& o = ours();
  items();
  for (auto _ : state) draw_view_directly(o.c->draw.dc, 0);
}

void BM_tree_page_down(benchmark::State& state) {
  Ours& o = ours();
  for (auto _ : state) {
    state.PauseTiming();
    o.scroll(SB_THUMBTRACK, 0);
    state.ResumeTiming();
    for (int i = 0; i < kPages; i++) o.scroll(SB_PAGEDOWN);
  }
  if (o.top->y_offset < kPages * o.top->view_height / 2)
    state.SkipWithError("the pages did not move the view");
}

void BM_direct_page_down(benchmark::State& state) {
  Ours& o = ours();
  items();
  int32_t page = o.top->view_height;
  for (auto _ : state) {
    for (int i = 1; i <= kPages; i++) draw_view_directly(o.c->draw.dc, i * page);
  }
}

}  // namespace

int main(int argc, char** argv) {
  struct Pair {
    const char* ours;
    void (*ours_fn)(benchmark::State&);
    const char* peer;
    void (*peer_fn)(benchmark::State&);
  } const pairs[] = {
      {"BM_tree_expose", BM_tree_expose, "BM_direct_expose", BM_direct_expose},
      {"BM_tree_page_down", BM_tree_page_down, "BM_direct_page_down", BM_direct_page_down},
  };
  for (const Pair& p : pairs) {
    benchmark::RegisterBenchmark(p.ours, p.ours_fn)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(p.peer, p.peer_fn)->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime ratios, ours / direct DrawText and Polyline (below 1 is faster), "
              "10,000 nodes, a %d x %d view, %d page-downs:\n",
              kWidth, kHeight, kPages);
  for (const Pair& p : pairs) print_ratio(reporter, p.ours, p.peer);
  return 0;
}
