// A blocking popup of 200 components from its resource file through the
// whole framework on this back end (opened, painted, resized so that its
// form is laid out again, closed) against making, painting, resizing and
// destroying the same windows directly through the windowing layer.
// Prints the ratios.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "files/coreinit.h"
#include "platform/base.h"
#include "platform/uidriver.h"
#include "platform/winuser.h"
#include "uif/nt/ntbackend.h"
#include "uif/nt/ntlinks.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifstart.h"
#include "uif/uifsrc/uifwindow.h"
#include "uif/widgets/uifwidgets.h"

namespace {

constexpr int kComponents = 200;
constexpr int kRow = 4;

// Rows of four push buttons, each right of its neighbour or below the first
// of the row above.
std::string popup_resource() {
  std::string text = "Popup Title \"Big\" OkButton CancelButton\n";
  for (int i = 0; i < kComponents; i++) {
    std::string name = "b" + std::to_string(i);
    text += name + " " + name + " PushButton";
    if (i % kRow != 0) text += " PlaceToRightOf b" + std::to_string(i - 1);
    if (i >= kRow) text += " PlaceBelow b" + std::to_string(i - kRow);
    text += "\n";
  }
  return text;
}

std::string g_root;  // the run's platform root, removed at the end

// The framework started once for the run in a platform root of its own.
bool start_framework() {
  static bool started = false;
  static bool ok = false;
  if (started) return ok;
  started = true;
  char pattern[] = "/tmp/nt_bench.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return false;
  std::string root = pattern;
  g_root = root;
  setenv("ZEL_PLATFORM_ROOT", root.c_str(), 1);
  setenv("ZEL_UI_TEST", "1", 1);
  std::string user = root + "/drive_c/user/";
  std::filesystem::create_directories(user);
  std::filesystem::create_directories(root + "/drive_c/inst");
  std::ofstream(user + "app.res") << "Main Title \"App\"\n";
  std::ofstream(user + "app.def") << "DefaultFont System\n";
  // The trail goes under the root, not into the current directory.
  std::filesystem::create_directories(root + "/drive_c/trails");
  std::ofstream(user + "app.sys") << "%system_values\ntrail_dir C:\\trails\n%end_system_values\n";
  std::ofstream(user + "big.res") << popup_resource();
  SetEnvironmentVariableA("APP_DIRECTORY", "C:\\inst");
  zel_set_system_directory("C:\\inst");
  _uif_set_backend(NtBackend());
  NtInstallFrameworkLinks();
  uif_widgets_register();
  std::vector<std::string> words = {"app", "-uifdirname", "C:\\user"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(words.size());
  ok = uif_init_application(&argc, argv.data(), "app", "App", 2, nullptr, 0) == 0;
  return ok;
}

HWND popup_window() { return win_driver_find(nullptr, "UifPopupClass", "Big"); }

void grow(HWND window, int by) {
  RECT r{};
  GetWindowRect(window, &r);
  MoveWindow(window, r.left, r.top, r.right - r.left + by, r.bottom - r.top + by, 1);
  win_driver_pump();
}

void BM_nt_popup_open_paint_close(benchmark::State& state) {
  if (!start_framework()) {
    state.SkipWithError("the framework did not start");
    return;
  }
  for (auto _ : state) {
    uif_create_blocking_popup("big", "big", nullptr, 0);
    _uif_process_create_list();
    win_driver_pump();  // the paints
    uif_remove_window("big");
    _uif_process_destroy_list();
    win_driver_pump();
  }
  state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_nt_popup_open_paint_close)->Unit(benchmark::kMillisecond);

void BM_nt_popup_resize(benchmark::State& state) {
  if (!start_framework()) {
    state.SkipWithError("the framework did not start");
    return;
  }
  uif_create_blocking_popup("big", "big", nullptr, 0);
  _uif_process_create_list();
  win_driver_pump();
  HWND window = popup_window();
  if (window == nullptr) {
    state.SkipWithError("the popup did not open");
    return;
  }
  int by = 1;
  for (auto _ : state) {
    grow(window, by);  // WM_SIZE lays the form out again
    by = -by;
  }
  uif_remove_window("big");
  _uif_process_destroy_list();
  win_driver_pump();
  state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_nt_popup_resize)->Unit(benchmark::kMillisecond);

// The same windows made directly: a popup, and per component a container
// with its button at a 5-pixel margin, placed in rows of four.
LRESULT plain_proc(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProc(hwnd, m, wp, lp);
}

void register_plain() {
  static bool done = false;
  if (done) return;
  WNDCLASSA wc{};
  wc.lpfnWndProc = plain_proc;
  wc.lpszClassName = "NtBenchPlain";
  RegisterClassA(&wc);
  done = true;
}

struct Plain {
  HWND popup;
  std::vector<HWND> containers;
};

Plain make_plain() {
  Plain p{};
  p.popup = CreateWindowExA(0, "NtBenchPlain", "Plain", WS_POPUP | WS_CAPTION, 0, 0, 10, 10,
                            nullptr, nullptr, nullptr, nullptr);
  for (int i = 0; i < kComponents; i++) {
    HWND c = CreateWindowExA(0, "NtBenchPlain", "", WS_CHILD | WS_VISIBLE, 0, 0, 60, 37, p.popup,
                             nullptr, nullptr, nullptr);
    std::string name = "b" + std::to_string(i);
    HWND b = CreateWindowExA(0, "BUTTON", name.c_str(), WS_CHILD | WS_VISIBLE, 5, 5, 50, 27, c,
                             nullptr, nullptr, nullptr);
    (void)b;
    p.containers.push_back(c);
  }
  return p;
}

void place_plain(const Plain& p, int width) {
  int column = width / kRow;
  for (int i = 0; i < kComponents; i++)
    MoveWindow(p.containers[static_cast<size_t>(i)], (i % kRow) * column, (i / kRow) * 37, column,
               37, 0);
}

void BM_direct_open_paint_close(benchmark::State& state) {
  register_plain();
  for (auto _ : state) {
    Plain p = make_plain();
    place_plain(p, 240);
    MoveWindow(p.popup, 100, 100, 260, (kComponents / kRow) * 37 + 60, 0);
    ShowWindow(p.popup, SW_SHOW);
    InvalidateRect(p.popup, nullptr, 1);
    win_driver_pump();
    DestroyWindow(p.popup);
    win_driver_pump();
  }
  state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_direct_open_paint_close)->Unit(benchmark::kMillisecond);

void BM_direct_resize(benchmark::State& state) {
  register_plain();
  Plain p = make_plain();
  MoveWindow(p.popup, 100, 100, 260, (kComponents / kRow) * 37 + 60, 0);
  ShowWindow(p.popup, SW_SHOW);
  win_driver_pump();
  int by = 1;
  for (auto _ : state) {
    RECT r{};
    GetWindowRect(p.popup, &r);
    MoveWindow(p.popup, r.left, r.top, r.right - r.left + by, r.bottom - r.top + by, 1);
    place_plain(p, r.right - r.left + by);
    win_driver_pump();
    by = -by;
  }
  DestroyWindow(p.popup);
  state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_direct_resize)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime ratios, framework / windows alone (%d components):\n", kComponents);
  print_ratio(reporter, "BM_nt_popup_open_paint_close", "BM_direct_open_paint_close",
              "open, paint, close");
  print_ratio(reporter, "BM_nt_popup_resize", "BM_direct_resize", "resize and lay out again");
  if (!g_root.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(g_root, ignored);
  }
  return 0;
}
