// The back end's form layout and dispatch against the windows alone: forms of
// 50, 100 and 200 children made and managed one by one (each manage lays the
// whole form out again and moves every managed child) against making and
// moving the same windows directly; a WM_COMMAND found among 2,000 handlers
// against SendMessage to a bare procedure. Prints the ratios and the growth.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/winuser.h"
#include "uif/nt/ntdispatch.h"
#include "foundation/getmem.h"
#include "uif/nt/ntform.h"
#include "uif/nt/ntlayout.h"
#include "uif/nt/ntstandard.h"
#include "uif/nt/ntutil.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"

namespace {

LRESULT plain_proc(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProc(hwnd, m, wp, lp);
}

void register_class() {
  static bool done = false;
  if (done) return;
  WNDCLASSA wc{};
  wc.lpfnWndProc = plain_proc;
  wc.lpszClassName = "NtBenchForm";
  RegisterClassA(&wc);
  done = true;
}

// Rows of four: the first of a row below the first of the row above, the
// others right of their neighbour.
void BM_nt_layout(benchmark::State& state) {
  register_class();
  const int n = static_cast<int>(state.range(0));
  std::vector<std::string> names(n);
  for (int i = 0; i < n; ++i) names[i] = "c" + std::to_string(i);
  for (auto _ : state) {
    HWND form = CreateWindowExA(0, "NtBenchForm", "form", WS_POPUP, 0, 0, 10, 10, nullptr,
                                nullptr, nullptr, nullptr);
    std::vector<HWND> windows(n);
    std::vector<NtLayoutChild> kids(n);
    NtFormLayout f{};
    f.name = "form";
    f.children = kids.data();
    f.count = n;
    for (int i = 0; i < n; ++i) {
      windows[i] = CreateWindowExA(0, "NtBenchForm", "", WS_CHILD, 0, 0, 60, 20, form, nullptr,
                                   nullptr, nullptr);
      NtLayoutChild& c = kids[i];
      c.name = names[i].c_str();
      c.width = 60;
      c.height = 20;
      if (i % 4 != 0) {
        c.attributes = NT_ATTACH_LEFT;
        c.right_of = names[i - 1].c_str();
      }
      if (i >= 4) {
        c.attributes |= NT_ATTACH_TOP;
        c.below = names[i - 4].c_str();
      }
      c.managed = true;
      NtComputeFormSize(&f, 0, 0, 0);
      MoveWindow(form, 0, 0, f.width, f.height, 0);
      for (int k = 0; k <= i; ++k)
        MoveWindow(windows[k], kids[k].x, kids[k].y, kids[k].width, kids[k].height, 0);
    }
    DestroyWindow(form);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_nt_layout)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

// The same forms through the whole back end: components with attachment
// attributes, records with real windows, each managed with the standard
// manage (siblings looked up among the form's components at every pass).
NtWidget* bench_record(uifComponent* c, HWND window) {
  NtWidget* w = NtNewWidget(NT_KIND_WINDOW, c);
  c->widget = static_cast<uifWidgetRecord*>(getmem(sizeof(uifWidgetRecord)));
  c->widget->handle = w;
  w->window = window;
  return w;
}

void add_sibling(uifComponent* c, int32_t id, const std::string& name) {
  ZelWchar* wide = _uif_dup_wstring(NtStrToWs(nullptr, name.c_str()));
  _uif_attr_list_append(&c->attributes, id, reinterpret_cast<intptr_t>(wide));
}

void BM_nt_manage(benchmark::State& state) {
  register_class();
  const int n = static_cast<int>(state.range(0));
  std::vector<std::string> names(n);
  for (int i = 0; i < n; ++i) names[i] = "c" + std::to_string(i);
  for (auto _ : state) {
    uifComponent* form = _uif_component_new("form", UIF_LAYOUT);
    NtWidget* fw = bench_record(form, CreateWindowExA(0, "NtBenchForm", "form", WS_POPUP, 0, 0, 10,
                                                      10, nullptr, nullptr, nullptr, nullptr));
    std::vector<NtWidget*> records;
    for (int i = 0; i < n; ++i) {
      uifComponent* c = _uif_component_new(names[i].c_str(), UIF_LABEL);
      c->parent = form;
      c->device = form;
      _uif_add_children(form, &c, 1);
      if (i % 4 != 0) add_sibling(c, NT_ATTR_PLACE_RIGHT_OF, names[i - 1]);
      if (i >= 4) add_sibling(c, NT_ATTR_PLACE_BELOW, names[i - 4]);
      HWND window = CreateWindowExA(0, "NtBenchForm", "", WS_CHILD, 0, 0, 60, 20, fw->window,
                                    nullptr, nullptr, nullptr);
      records.push_back(bench_record(c, window));
      Nt_standard_manage(records.back());
    }
    DestroyWindow(fw->window);
    for (NtWidget* w : records) NtFreeWidget(w);
    NtFreeWidget(fw);
    _uif_destroy_tree(&form);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_nt_manage)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_direct_windows(benchmark::State& state) {
  register_class();
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    HWND form = CreateWindowExA(0, "NtBenchForm", "form", WS_POPUP, 0, 0, 10, 10, nullptr,
                                nullptr, nullptr, nullptr);
    for (int i = 0; i < n; ++i) {
      HWND w = CreateWindowExA(0, "NtBenchForm", "", WS_CHILD, 0, 0, 60, 20, form, nullptr,
                               nullptr, nullptr);
      MoveWindow(w, (i % 4) * 60, (i / 4) * 20, 60, 20, 0);
    }
    MoveWindow(form, 0, 0, 240, (n + 3) / 4 * 20, 0);
    DestroyWindow(form);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_direct_windows)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

int32_t count_handler(NtWidget*, intptr_t data, NtEventData*) {
  ++*reinterpret_cast<int*>(data);
  return 1;
}

void BM_nt_dispatch_2000(benchmark::State& state) {
  constexpr int kHandlers = 2000;
  HWND box = reinterpret_cast<HWND>(0x1000);
  std::vector<NtWidget> owners(kHandlers);
  int hits = 0;
  for (int i = 0; i < kHandlers; ++i) {
    owners[i].kind = NT_KIND_WINDOW;
    owners[i].id = 30000 - i;
    owners[i].window = box;
    NtAddCallback(&owners[i], 1, count_handler, reinterpret_cast<intptr_t>(&hits));
  }
  const WPARAM last = static_cast<WPARAM>(30000 - kHandlers + 1);
  for (auto _ : state) benchmark::DoNotOptimize(NtDispatchEvent(box, WM_COMMAND, last, 0));
  for (int i = 0; i < kHandlers; ++i)
    NtRemoveCallback(&owners[i], 1, count_handler, reinterpret_cast<intptr_t>(&hits));
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_nt_dispatch_2000);

void BM_send_bare(benchmark::State& state) {
  register_class();
  HWND w = CreateWindowExA(0, "NtBenchForm", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(SendMessage(w, WM_COMMAND, 1, 0));
  DestroyWindow(w);
}
BENCHMARK(BM_send_bare);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime ratios, back end / windows alone:\n");
  for (const char* n : {"50", "100", "200"}) {
    std::string a = std::string("BM_nt_layout/") + n + "/real_time";
    std::string b = std::string("BM_direct_windows/") + n + "/real_time";
    if (reporter.times.count(a) == 0) {
      a = std::string("BM_nt_layout/") + n;
      b = std::string("BM_direct_windows/") + n;
    }
    print_ratio(reporter, a, b, "create, manage, lay out");
    std::string m = std::string("BM_nt_manage/") + n;
    print_ratio(reporter, m, std::string("BM_direct_windows/") + n,
                "components managed through the back end");
  }
  print_ratio(reporter, "BM_nt_dispatch_2000", "BM_send_bare", "WM_COMMAND among 2,000 handlers");
  auto g100 = reporter.times.find("BM_nt_layout/100"), g200 = reporter.times.find("BM_nt_layout/200");
  if (g100 != reporter.times.end() && g200 != reporter.times.end() && g100->second > 0)
    std::printf("  layout growth 100 -> 200 children: %.2fx\n", g200->second / g100->second);
  auto m100 = reporter.times.find("BM_nt_manage/100"), m200 = reporter.times.find("BM_nt_manage/200");
  if (m100 != reporter.times.end() && m200 != reporter.times.end() && m100->second > 0)
    std::printf("  manage growth 100 -> 200 components: %.2fx\n", m200->second / m100->second);
  benchmark::Shutdown();
  return 0;
}
