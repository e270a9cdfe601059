// The standard controls against the standard library doing the same work:
// characters typed into a multi-line EDIT against std::string inserts, and
// LB_ADDSTRING, select all and LB_GETSELITEMS against a std::vector, each at
// two sizes so that linear growth shows. Prints the ratios.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/winctl.h"

namespace {

HWND parent_window() {
  static HWND window = [] {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "BenchParent";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "BenchParent", "", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr,
                           nullptr, nullptr);
  }();
  return window;
}

HWND control(const char* cls, DWORD style) {
  return CreateWindowExA(0, cls, "", WS_CHILD | style, 0, 0, 300, 300, parent_window(),
                         reinterpret_cast<HMENU>(1), nullptr, nullptr);
}

void BM_edit_typing(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    HWND e = control("Edit", ES_MULTILINE);
    SendMessageA(e, EM_LIMITTEXT, 0, 0);
    for (int i = 0; i < n; i++) {
      SendMessageA(e, WM_CHAR, i % 64 == 63 ? '\r' : static_cast<WPARAM>('a' + i % 26), 0);
    }
    benchmark::DoNotOptimize(SendMessageA(e, WM_GETTEXTLENGTH, 0, 0));
    DestroyWindow(e);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_edit_typing)->Arg(10000)->Arg(20000);

void BM_string_typing(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::string text;
    size_t caret = 0;
    for (int i = 0; i < n; i++) {
      if (i % 64 == 63) {
        text.insert(caret, "\r\n");
        caret += 2;
      } else {
        text.insert(caret, 1, static_cast<char>('a' + i % 26));
        caret++;
      }
    }
    benchmark::DoNotOptimize(text.size());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_string_typing)->Arg(10000)->Arg(20000);

void BM_listbox_select_all(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<int> out(static_cast<size_t>(n));
  for (auto _ : state) {
    HWND l = control("ListBox", LBS_EXTENDEDSEL | LBS_NOINTEGRALHEIGHT | WS_VSCROLL);
    for (int i = 0; i < n; i++) SendMessageA(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("item"));
    SendMessageA(l, LB_SETSEL, 1, -1);
    benchmark::DoNotOptimize(
        SendMessageA(l, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(out.data())));
    DestroyWindow(l);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_listbox_select_all)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_vector_select_all(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<int> out(static_cast<size_t>(n));
  struct Item {
    std::string text;
    LPARAM data;
    bool selected;
  };
  for (auto _ : state) {
    std::vector<Item> items;
    for (int i = 0; i < n; i++) items.push_back({"item", 0, false});
    for (Item& item : items) item.selected = true;
    int k = 0;
    for (int i = 0; i < n; i++) {
      if (items[static_cast<size_t>(i)].selected) out[static_cast<size_t>(k++)] = i;
    }
    benchmark::DoNotOptimize(k);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_vector_select_all)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  win_clock_set_virtual(1, 1000);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_ratio(reporter, "BM_edit_typing/10000", "BM_string_typing/10000", "10^4 characters typed");
  print_ratio(reporter, "BM_edit_typing/20000", "BM_edit_typing/10000", "edit: twice the characters");
  print_ratio(reporter, "BM_listbox_select_all/100000", "BM_vector_select_all/100000",
              "10^5 added, all selected, read back");
  print_ratio(reporter, "BM_listbox_select_all/200000", "BM_listbox_select_all/100000",
              "list: twice the items");
  return 0;
}
