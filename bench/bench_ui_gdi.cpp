// GDI fills and block transfers of a whole 1024 x 768 colour surface against
// the C library doing the same bytes: FillRect against memset of a buffer of
// that size, BitBlt (SRCCOPY) between two bitmaps against memcpy. Prints the
// time ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/wingdi.h"

namespace {

// Pairs each GDI benchmark with a C library one that writes kBytes per iteration, so their times
// can be divided directly. The GDI side draws on Canvas objects made before the timed loop, the
// peers on vectors of the same size. main runs all four through one RatioReporter, then names the
// two halves of each pair to print_ratio.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// 1024 * 768 * 4 = 3,145,728 bytes. The first factor is widened so that the whole product is
// formed in size_t.
constexpr size_t kBytes = size_t{kWidth} * kHeight * 4;

// A memory DC holding a colour bitmap of the screen's size.
struct Canvas {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
  Canvas() {
    // Both handles are set by now, since members initialise in declaration order. A new memory DC
    // starts with a 1 x 1 monochrome bitmap, so without this selection the fills would touch one
    // pixel.
    if (dc == nullptr || bitmap == nullptr || SelectObject(dc, bitmap) == nullptr) {
      std::fprintf(stderr, "bench_ui_gdi: no 1024 x 768 bitmap\n");
      std::exit(1);
    }
  }
  ~Canvas() {
    // The DC goes first, because GDI does not delete a bitmap that is still selected into one.
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  // A copy would delete the same two handles a second time.
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
};

void BM_FillRect(benchmark::State& state) {
  Canvas canvas;
  HBRUSH brushes[2] = {CreateSolidBrush(RGB(10, 20, 30)), CreateSolidBrush(RGB(200, 100, 50))};
  // The right and bottom edges are exclusive, so this covers columns 0 to 1023 and rows 0 to 767.
  const RECT all = {0, 0, kWidth, kHeight};
  int i = 0;
  for (auto _ : state) {
    // The brush index runs 0, 1, 0, 1, so each fill changes the colour already there.
    FillRect(canvas.dc, &all, brushes[i++ & 1]);
    benchmark::ClobberMemory();
  }
  DeleteObject(brushes[0]);
  DeleteObject(brushes[1]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}

void BM_memset(benchmark::State& state) {
  std::vector<unsigned char> buffer(kBytes);
  int i = 0;
  for (auto _ : state) {
    std::memset(buffer.data(), (i++ & 1) ? 0x20 : 0x80, buffer.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}

void BM_BitBlt(benchmark::State& state) {
  Canvas from, to;
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  const RECT all = {0, 0, kWidth, kHeight};
  FillRect(from.dc, &all, brush);
  DeleteObject(brush);
  for (auto _ : state) {
    BitBlt(to.dc, 0, 0, kWidth, kHeight, from.dc, 0, 0, SRCCOPY);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}

void BM_memcpy(benchmark::State& state) {
  // Both buffers are written here, so their memory is already touched when timing starts.
  std::vector<unsigned char> from(kBytes, 0x11), to(kBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}

BENCHMARK(BM_FillRect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_memset)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BitBlt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_memcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime ratios, GDI / C library (below 1 is faster):\n");
  print_ratio(reporter, "BM_FillRect", "BM_memset", "(1024 x 768 x 32 bpp)");
  print_ratio(reporter, "BM_BitBlt", "BM_memcpy", "(1024 x 768 x 32 bpp, SRCCOPY)");
  benchmark::Shutdown();
  return 0;
}
