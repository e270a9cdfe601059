// The table control against a plain std::vector grid painted cell by cell
// with DrawText: 10,000 and 20,000 rows of 5 columns filled by
// TB_INSERTROWS and TB_SETCELLTEXT with a row label on every row and a fit;
// paging through the whole table with paints, and thumb jumps; TB_SETSEL of
// every row. Prints the ratios and the 20,000 / 10,000 growth.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/winctl.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"
#include "uif/nt/nttablebox.h"

namespace {

constexpr int kW = 400, kH = 300;

LRESULT plain_proc(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProc(hwnd, m, wp, lp);
}

HWND parent_window() {
  static HWND parent = nullptr;
  if (parent != nullptr) return parent;
  NtRegisterTableClasses(nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = plain_proc;
  wc.lpszClassName = "TbBenchParent";
  wc.style = CS_OWNDC;
  RegisterClassA(&wc);
  parent = CreateWindowExA(0, "TbBenchParent", "bench", WS_POPUP | WS_VISIBLE, 0, 0, kW + 20,
                           kH + 20, nullptr, nullptr, nullptr, nullptr);
  return parent;
}

void pump() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

std::string cell_text(int r, int c) {
  return "row " + std::to_string(r) + " col " + std::to_string(c);
}

HWND make_table(DWORD style) {
  return CreateWindowExA(0, TB_CLASS_TABLEBOX, "", WS_CHILD | WS_VISIBLE | style, 0, 0, kW, kH,
                         parent_window(), reinterpret_cast<HMENU>(55), nullptr, nullptr);
}

void fill_table(HWND t, int rows) {
  std::vector<std::string> label(1);
  for (int r = 0; r < rows; ++r) {
    SendMessageA(t, TB_INSERTROWS, static_cast<WPARAM>(-1), 1);
    for (int c = 0; c < 5; ++c) {
      std::string s = cell_text(r, c);
      SendMessageA(t, TB_SETCELLTEXT, reinterpret_cast<WPARAM>(s.c_str()), tb_cell(r, c));
    }
    std::string l = std::to_string(r);
    SendMessageA(t, TB_SETROWLABEL, reinterpret_cast<WPARAM>(l.c_str()), r);
  }
  SendMessageA(t, TB_FITTOCONTENTS, 1, 0);
  pump();
}

// The plain grid: texts in vectors, widths measured as a fit would, every
// cell of a page painted with DrawText.
struct PlainGrid {
  std::vector<std::vector<std::string>> cells;
  std::vector<std::string> labels;
  std::vector<int> widths;
};

int text_width(HDC dc, const std::string& s) {
  int total = 0;
  for (unsigned char ch : s) {
    int w = 0;
    GetCharWidthA(dc, ch, ch, &w);
    total += w;
  }
  return total;
}

void fill_plain(PlainGrid* g, HDC dc, int rows) {
  g->cells.assign(5, {});
  g->widths.assign(5, 40);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 5; ++c) g->cells[c].push_back(cell_text(r, c));
    g->labels.push_back(std::to_string(r));
  }
  for (int c = 0; c < 5; ++c)
    for (int r = 0; r < rows; ++r)
      g->widths[c] = std::max(g->widths[c], text_width(dc, g->cells[c][r]) + 5);
}

void paint_plain_page(const PlainGrid& g, HDC dc, int first_row, int row_h) {
  HBRUSH brush = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
  int rows = static_cast<int>(g.cells[0].size());
  for (int r = first_row; r < rows && (r - first_row) * row_h < kH; ++r) {
    int y = (r - first_row) * row_h, x = 0;
    for (int c = 0; c < 5 && x < kW; ++c) {
      RECT box{x, y, x + g.widths[c], y + row_h};
      FillRect(dc, &box, brush);
      RECT text{box.left + 2, box.top + 2, box.right - 3, box.bottom - 2};
      DrawTextA(dc, g.cells[c][r].c_str(), -1, &text, DT_NOPREFIX | DT_SINGLELINE | DT_BOTTOM);
      x += g.widths[c];
    }
  }
}

void BM_tb_fill(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    HWND t = make_table(TBS_GRID);
    fill_table(t, rows);
    DestroyWindow(t);
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_tb_fill)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_plain_fill(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  HDC dc = GetDC(parent_window());
  for (auto _ : state) {
    PlainGrid g;
    fill_plain(&g, dc, rows);
    paint_plain_page(g, dc, 0, 18);
    benchmark::DoNotOptimize(g.widths.data());
  }
  ReleaseDC(parent_window(), dc);
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_plain_fill)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Page Down through the whole table, each page painted, then thumb jumps
// to 16 places.
void BM_tb_page(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  HWND t = make_table(TBS_GRID);
  fill_table(t, rows);
  HWND vbar = nullptr;
  for (HWND w = GetWindow(t, GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT))
    if (GetWindowLongPtrA(w, GWLP_ID) == 5) vbar = w;
  int pages = 0;
  for (auto _ : state) {
    SendMessageA(t, WM_VSCROLL, SB_THUMBTRACK, reinterpret_cast<LPARAM>(vbar));
    pump();
    int before = -1;
    for (int guard = 0; guard < rows; ++guard) {
      SendMessageA(t, WM_VSCROLL, SB_PAGEDOWN, reinterpret_cast<LPARAM>(vbar));
      pump();
      ++pages;
      int pos = GetScrollPos(vbar, SB_CTL);
      if (pos == before) break;
      before = pos;
    }
    for (int j = 0; j < 16; ++j) {
      SendMessageA(t, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, static_cast<WORD>(j * 4000)),
                   reinterpret_cast<LPARAM>(vbar));
      pump();
    }
  }
  DestroyWindow(t);
  state.counters["pages"] = pages / static_cast<double>(state.iterations());
}
BENCHMARK(BM_tb_page)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_plain_page(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  HDC dc = GetDC(parent_window());
  PlainGrid g;
  fill_plain(&g, dc, rows);
  const int row_h = 18, per_page = kH / row_h;
  for (auto _ : state) {
    for (int first = 0; first < rows; first += per_page) paint_plain_page(g, dc, first, row_h);
    for (int j = 0; j < 16; ++j) paint_plain_page(g, dc, (rows / 16) * j, row_h);
  }
  ReleaseDC(parent_window(), dc);
}
BENCHMARK(BM_plain_page)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_tb_setsel(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  HWND t = make_table(TBS_GRID | TBS_SELROWS);
  fill_table(t, rows);
  for (auto _ : state) {
    for (int r = 0; r < rows; ++r) SendMessageA(t, TB_SETSEL, 1, tb_cell(r, -1));
    state.PauseTiming();
    for (int r = 0; r < rows; ++r) SendMessageA(t, TB_SETSEL, 0, tb_cell(r, -1));
    state.ResumeTiming();
  }
  DestroyWindow(t);
}
BENCHMARK(BM_tb_setsel)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The plain grid's selection: a flag per row, the row repainted when shown.
void BM_plain_setsel(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  HDC dc = GetDC(parent_window());
  PlainGrid g;
  fill_plain(&g, dc, rows);
  HBRUSH hi = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_HIGHLIGHT + 1));
  std::vector<char> selected(static_cast<size_t>(rows), 0);
  for (auto _ : state) {
    for (int r = 0; r < rows; ++r) {
      selected[r] = 1;
      if (r * 18 < kH) {
        RECT band{0, r * 18, kW, r * 18 + 18};
        FillRect(dc, &band, hi);
      }
    }
    benchmark::DoNotOptimize(selected.data());
    std::fill(selected.begin(), selected.end(), 0);
  }
  ReleaseDC(parent_window(), dc);
}
BENCHMARK(BM_plain_setsel)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime ratios, table control / plain vector grid:\n");
  const char* notes[] = {"fill with labels and fit", "page through and thumb jumps",
                         "TB_SETSEL of every row"};
  const char* names[] = {"fill", "page", "setsel"};
  for (int i = 0; i < 3; ++i)
    for (const char* n : {"10000", "20000"})
      print_ratio(reporter, std::string("BM_tb_") + names[i] + "/" + n,
                  std::string("BM_plain_") + names[i] + "/" + n, notes[i]);
  std::printf("\nGrowth 20,000 / 10,000 rows:\n");
  for (const char* which : {"BM_tb_", "BM_plain_"})
    for (int i = 0; i < 3; ++i) {
      auto a = reporter.times.find(std::string(which) + names[i] + "/10000");
      auto b = reporter.times.find(std::string(which) + names[i] + "/20000");
      if (a != reporter.times.end() && b != reporter.times.end() && a->second > 0)
        std::printf("  %-20s %.2fx\n", (std::string(which) + names[i]).c_str(),
                    b->second / a->second);
    }
  benchmark::Shutdown();
  return 0;
}
