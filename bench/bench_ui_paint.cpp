// Painting: DrawText of 10^4 labels through the glyph cache against
// rendering the same glyphs through FreeType for every character drawn, and
// a full repaint of a 1024 x 768 screen holding 200 labelled controls
// (invalidate, pump the paints, compose the screen image) against Xlib
// drawing the same fills, frames and text runs into a pixmap on an Xvfb the
// benchmark starts itself, ended by XSync; without Xvfb that peer is skipped
// with a note. Prints the time ratios at the end.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/base.h"
#include "platform/ui/compose.h"
#include "platform/ui/glyph.h"
#include "platform/ui/text.h"
#include "platform/ui/xpeer.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"

namespace {

// Two pairs are timed: label text through DrawTextA against glyphs rendered anew, and a repaint
// through the window manager against the same picture drawn by an X server. The first pair shares
// the strings from labels and one grid of text cells; the second shares its control positions,
// colours and captions. main checks that text can be drawn, starts the server, and registers the
// Xlib benchmark only if a connection opens. At the end the connection is closed before the server
// is stopped.
constexpr int kLabels = 10000;
constexpr int kControls = 200;

std::vector<std::string> labels() {
  std::vector<std::string> out;
  // The '&' is a DrawText prefix mark and is not drawn itself, so BM_FreeTypeEachTime skips it to
  // render the same characters.
  for (int i = 0; i < kLabels; i++) out.push_back("Label " + std::to_string(i) + " &Options");
  return out;
}

struct Canvas {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(1024, 768, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  ~Canvas() {
    // The original bitmap goes back first, since a bitmap still selected into a DC cannot be
    // deleted.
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
      // The cells are 128 x 16 in 8 columns and 48 rows, which fills 1024 x 768. Label 100 is in
      // column 4, row 12, so its box is 512, 192 to 640, 208. Label 384 wraps round to the first
      // cell.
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
      // Glyph rows are placed from the baseline, so the ascent is added to the cell's top once per
      // label.
      const int baseline = ((i / 8) % 48) * 16 + m.ascent;
      for (char c : texts[i]) {
        if (c == '&') continue;
        ui_glyph_render_uncached(static_cast<uint8_t>(c), &g);
        for (int gy = 0; gy < g.rows; gy++) {
          // top is how far the glyph's first row lies above the baseline, so row 0 lands at
          // baseline - top.
          const int y = baseline - g.top + gy;
          for (int gx = 0; gx < g.width; gx++) {
            const int px = x + g.left + gx;
            // ink is stored row by row with width entries a row. The range tests keep glyphs that
            // overhang the surface from writing outside pixels, or into a neighbouring row.
            if (g.ink[static_cast<size_t>(gy) * g.width + gx] && px >= 0 && px < 1024 && y >= 0 &&
                y < 768) {
              pixels[static_cast<size_t>(y) * 1024 + px] = 0;
            }
          }
        }
        // The pen moves even when a glyph has no ink, as with a space.
        x += g.advance;
      }
    }
    benchmark::ClobberMemory();
  }
}

LRESULT label_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_PAINT) return DefWindowProcA(hwnd, message, wparam, lparam);
  PAINTSTRUCT ps;
  // BeginPaint also validates the update region. Without it WM_PAINT would be produced again and
  // again, and the message loop in BM_FullRepaint would not end.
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
  // A system colour serves as a class brush when passed as its index plus one, which keeps index 0
  // apart from a null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
  wc.lpszClassName = "BenchLabel";
  RegisterClassA(&wc);
  // The same structure is reused, so the frame class keeps the button-face background and changes
  // only its procedure and name.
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
    // The last argument asks for the background to be erased too, so each round includes the fills
    // as well as frames and text.
    InvalidateRect(frame, nullptr, 1);
    for (HWND c : controls) InvalidateRect(c, nullptr, 1);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    UiBox changed;
    benchmark::DoNotOptimize(ui_compose_screen(&changed));
  }
  win_ui_reset();
}

std::vector<std::string>& control_texts() {
  // The boxes in BM_XlibRepaint keep c_str pointers into these strings. The list is filled
  // completely before the first pointer is taken and does not change afterwards, so they stay
  // valid.
  static std::vector<std::string> texts;
  if (texts.empty()) {
    for (int i = 0; i < kControls; i++) texts.push_back("Control " + std::to_string(i));
  }
  return texts;
}

void BM_XlibRepaint(benchmark::State& state) {
  std::vector<UiXpeerBox> boxes;
  const uint32_t face = ui_pixel_from_colorref(GetSysColor(COLOR_BTNFACE));
  const uint32_t shadow = ui_pixel_from_colorref(GetSysColor(COLOR_BTNSHADOW));
  // The frame's own area, with equal fill and border colours and no text, precedes the controls
  // that lie on it.
  boxes.push_back(UiXpeerBox{0, 0, 1024, 768, face, face, nullptr});
  for (int i = 0; i < kControls; i++) {
    const int32_t x = (i % 10) * 102 + 2, y = (i / 10) * 38 + 2;
    // Boxes take right and bottom edges rather than sizes: control 0 spans 2, 2 to 100, 36.
    boxes.push_back(UiXpeerBox{x, y, x + 98, y + 34, face, shadow, control_texts()[i].c_str()});
  }
  for (auto _ : state) {
    ui_xpeer_draw(ui_pixel_from_colorref(GetSysColor(COLOR_BACKGROUND)), boxes.data(),
                  static_cast<int>(boxes.size()));
  }
}

// Xvfb on a free display named through -displayfd; 0 when it cannot start.
pid_t start_xvfb(std::string* display) {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  // The child inherits the write end under the same descriptor number, so the number can be passed
  // as text.
  std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                        "-nolisten", "tcp", nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ);
  // With the parent's copy closed, a server that exits early leaves the pipe at end of file; read
  // then returns 0 instead of the wait running its full 10 seconds.
  close(fds[1]);
  char number[16] = {};
  pollfd p = {fds[0], POLLIN, 0};
  // The tests run in order, so nothing is awaited when the spawn failed. Reading one byte less
  // than the array holds keeps the terminating zero.
  const bool named = rc == 0 && poll(&p, 1, 10000) > 0 && read(fds[0], number, sizeof number - 1) > 0;
  close(fds[0]);
  if (!named) {
    // A process that started but gave no number is stopped and reaped here, since the caller gets
    // 0 and could not do it.
    if (rc == 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    return 0;
  }
  // The server ends the number with a newline: "99\n" becomes the display ":99".
  number[std::strcspn(number, "\n")] = '\0';
  display->assign(":");
  display->append(number);
  return pid;
}

BENCHMARK(BM_DrawTextLabels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTypeEachTime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Tested before the server is started, so this early return leaves no child process behind.
  if (!ui_text_ready()) {
    std::fprintf(stderr, "bench_ui_paint: %s\n", ui_text_error().c_str());
    return 1;
  }
  std::string display;
  const pid_t xvfb = start_xvfb(&display);
  const bool peer = xvfb != 0 && ui_xpeer_open(display.c_str(), 1024, 768);
  if (peer) benchmark::RegisterBenchmark("BM_XlibRepaint", BM_XlibRepaint)->Unit(benchmark::kMillisecond);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime ratios (below 1 is faster):\n");
  print_ratio(reporter, "BM_DrawTextLabels", "BM_FreeTypeEachTime", "(10^4 labels, cached glyphs)");
  if (peer) {
    print_ratio(reporter, "BM_FullRepaint", "BM_XlibRepaint", "(1024 x 768, 200 controls)");
    // The client disconnects while the server still runs; Xlib treats a lost connection as a fatal
    // error.
    ui_xpeer_close();
  } else {
    std::printf("  BM_FullRepaint against Xlib: skipped, Xvfb cannot start\n");
  }
  // Depends on the process and not on peer, so a server that started but could not be connected to
  // is stopped as well.
  if (xvfb != 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
  benchmark::Shutdown();
  return 0;
}
