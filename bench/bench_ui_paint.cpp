// Painting: DrawText of 10^4 labels through the glyph cache against
// rendering the same glyphs through FreeType for every character drawn, and
// a full repaint of a 1024 x 768 screen holding 200 labelled controls
// (invalidate, pump the paints, compose the screen image). The Xlib peer of
// the repaint needs an X server (Xvfb); without one it is skipped with a
// note. Prints the time ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/base.h"
#include "platform/ui/compose.h"
#include "platform/ui/glyph.h"
#include "platform/ui/text.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"

namespace {

constexpr int kLabels = 10000;
constexpr int kControls = 200;

std::vector<std::string> labels() {
  std::vector<std::string> out;
  for (int i = 0; i < kLabels; i++) out.push_back("Label " + std::to_string(i) + " &Options");
  return out;
}

struct Canvas {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(1024, 768, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  ~Canvas() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
};

void BM_DrawTextLabels(benchmark::State& state) {
  const std::vector<std::string> texts = labels();
  Canvas canvas;
  SetBkMode(canvas.dc, TRANSPARENT);
  for (auto _ : state) {
    for (int i = 0; i < kLabels; i++) {
      RECT r = {(i % 8) * 128, ((i / 8) % 48) * 16, (i % 8) * 128 + 128, ((i / 8) % 48) * 16 + 16};
      DrawTextA(canvas.dc, texts[i].data(), static_cast<int>(texts[i].size()), &r,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    benchmark::ClobberMemory();
  }
}

// The same glyphs rendered through FreeType for every character, their ink
// set into a buffer of the same size.
void BM_FreeTypeEachTime(benchmark::State& state) {
  const std::vector<std::string> texts = labels();
  std::vector<uint32_t> pixels(1024 * 768, 0xFFFFFF);
  UiFontMetrics m;
  ui_text_metrics(&m);
  UiGlyph g;
  for (auto _ : state) {
    for (int i = 0; i < kLabels; i++) {
      int x = (i % 8) * 128;
      const int baseline = ((i / 8) % 48) * 16 + m.ascent;
      for (char c : texts[i]) {
        if (c == '&') continue;
        ui_glyph_render_uncached(static_cast<uint8_t>(c), &g);
        for (int gy = 0; gy < g.rows; gy++) {
          const int y = baseline - g.top + gy;
          for (int gx = 0; gx < g.width; gx++) {
            const int px = x + g.left + gx;
            if (g.ink[static_cast<size_t>(gy) * g.width + gx] && px >= 0 && px < 1024 && y >= 0 &&
                y < 768) {
              pixels[static_cast<size_t>(y) * 1024 + px] = 0;
            }
          }
        }
        x += g.advance;
      }
    }
    benchmark::ClobberMemory();
  }
}

LRESULT label_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_PAINT) return DefWindowProcA(hwnd, message, wparam, lparam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  FrameRect(dc, &r, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNSHADOW + 1)));
  char text[64];
  const int n = GetWindowTextA(hwnd, text, sizeof text);
  SetBkMode(dc, TRANSPARENT);
  DrawTextA(dc, text, n, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  EndPaint(hwnd, &ps);
  return 0;
}

void BM_FullRepaint(benchmark::State& state) {
  win_clock_set_virtual(1, 1000);
  win_ui_reset();
  WNDCLASSA wc = {};
  wc.lpfnWndProc = label_proc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
  wc.lpszClassName = "BenchLabel";
  RegisterClassA(&wc);
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "BenchFrame";
  RegisterClassA(&wc);
  HWND frame = CreateWindowExA(0, "BenchFrame", "Bench", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768,
                               nullptr, nullptr, nullptr, nullptr);
  std::vector<HWND> controls;
  for (int i = 0; i < kControls; i++) {
    const std::string text = "Control " + std::to_string(i);
    controls.push_back(CreateWindowExA(0, "BenchLabel", text.c_str(), WS_CHILD | WS_VISIBLE,
                                       (i % 10) * 102 + 2, (i / 10) * 38 + 2, 98, 34, frame,
                                       nullptr, nullptr, nullptr));
  }
  MSG msg;
  for (auto _ : state) {
    InvalidateRect(frame, nullptr, 1);
    for (HWND c : controls) InvalidateRect(c, nullptr, 1);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    UiBox changed;
    benchmark::DoNotOptimize(ui_compose_screen(&changed));
  }
  win_ui_reset();
}

BENCHMARK(BM_DrawTextLabels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTypeEachTime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!ui_text_ready()) {
    std::fprintf(stderr, "bench_ui_paint: %s\n", ui_text_error().c_str());
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime ratios (below 1 is faster):\n");
  print_ratio(reporter, "BM_DrawTextLabels", "BM_FreeTypeEachTime", "(10^4 labels, cached glyphs)");
  std::printf("  BM_FullRepaint against Xlib: skipped, the X11 peer is not built yet\n");
  benchmark::Shutdown();
  return 0;
}
