// Messages per second: posted and taken through PeekMessage/DispatchMessage,
// and sent through two subclasses to the window's procedure, against a plain
// deque with a function-pointer loop doing the same work. Prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <deque>

#include "bench/ratio_reporter.h"
#include "platform/winuser.h"

namespace {

// Every path ends in base_proc, so the pairs differ only in how a message gets there. The posted
// pair queues a whole batch and then drains it; the sent pair walks outer subclass, inner subclass
// and base_proc for each message. The two windows are created on first use and kept for the whole
// run, and bench_window also registers the class that subclassed_window needs, so it has to be
// called first.
constexpr int kBatch = 1000;

// The work each message does, whichever way it comes.
volatile LPARAM g_sink = 0;
LRESULT base_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_USER) {
    // The volatile sum keeps the work from being removed. One batch has wparam 1 and lparam 0 to
    // 999, so it adds 499,500 + 1,000 = 500,500.
    g_sink = g_sink + lparam + static_cast<LPARAM>(wparam);
    return 1;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// Each holds the procedure that the subclass of that name passes on to: g_inner is base_proc and
// g_outer is inner_subclass once subclassed_window has run.
WNDPROC g_inner = nullptr;
WNDPROC g_outer = nullptr;
LRESULT inner_subclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return CallWindowProcA(g_inner, hwnd, message, wparam, lparam);
}
LRESULT outer_subclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return CallWindowProcA(g_outer, hwnd, message, wparam, lparam);
}

HWND bench_window() {
  // The static makes registration and creation happen once, outside the timed loops of later
  // calls.
  static HWND window = [] {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = base_proc;
    wc.lpszClassName = "BenchClass";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "BenchClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                           nullptr);
  }();
  return window;
}

HWND subclassed_window() {
  static HWND window = [] {
    const HWND w = CreateWindowExA(0, "BenchClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                   nullptr, nullptr);
    // SetWindowLongPtrA returns the procedure it replaces. Installing the inner one first
    // therefore yields base_proc here and inner_subclass in the next call, which links the chain
    // from outer to base.
    g_inner = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(inner_subclass)));
    g_outer = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(outer_subclass)));
    return w;
  }();
  return window;
}

void BM_ui_posted(benchmark::State& state) {
  const HWND w = bench_window();
  MSG msg;
  for (auto _ : state) {
    // The whole batch is queued before anything is taken, so the queue grows to 1,000 messages in
    // each iteration.
    for (int i = 0; i < kBatch; i++) PostMessageA(w, WM_USER, 1, i);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ui_posted);

struct Plain {
  HWND hwnd;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};

void BM_deque_posted(benchmark::State& state) {
  std::deque<Plain> queue;
  WNDPROC proc = base_proc;
  // Hides the pointer's value from the compiler, so the calls below stay indirect and base_proc is
  // not inlined.
  benchmark::DoNotOptimize(proc);
  const HWND w = bench_window();
  for (auto _ : state) {
    for (int i = 0; i < kBatch; i++) queue.push_back({w, WM_USER, 1, i});
    while (!queue.empty()) {
      // Copied out, because pop_front destroys the element that a reference would name.
      const Plain m = queue.front();
      queue.pop_front();
      proc(m.hwnd, m.message, m.wparam, m.lparam);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_deque_posted);

void BM_ui_sent_two_subclasses(benchmark::State& state) {
  const HWND w = subclassed_window();
  for (auto _ : state) {
    for (int i = 0; i < kBatch; i++) SendMessageA(w, WM_USER, 1, i);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ui_sent_two_subclasses);

// The same chain of three procedures called through pointers directly.
WNDPROC g_plain_inner = base_proc;
LRESULT plain_inner(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return g_plain_inner(hwnd, message, wparam, lparam);
}
WNDPROC g_plain_outer = plain_inner;
LRESULT plain_outer(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return g_plain_outer(hwnd, message, wparam, lparam);
}

void BM_direct_two_subclasses(benchmark::State& state) {
  WNDPROC proc = plain_outer;
  // As in BM_deque_posted, this keeps the first call of the chain indirect.
  benchmark::DoNotOptimize(proc);
  const HWND w = bench_window();
  for (auto _ : state) {
    for (int i = 0; i < kBatch; i++) proc(w, WM_USER, 1, i);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_direct_two_subclasses);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime ratios, window manager / plain loop (below 1 is faster):\n");
  // The names must be those the benchmarks were registered under; the GUI side comes first, so it
  // is the numerator.
  print_ratio(reporter, "BM_ui_posted", "BM_deque_posted", "posted and dispatched");
  print_ratio(reporter, "BM_ui_sent_two_subclasses", "BM_direct_two_subclasses",
              "sent through two subclasses");
  benchmark::Shutdown();
  return 0;
}
