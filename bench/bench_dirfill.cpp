// Filling one directory with many small files: the cost per file of
// pfa_copy_file and of CreateFileA with CREATE_NEW at 1,000, 16,000 and
// 64,000 files (a cost that grows with the directory shows as a ratio above
// 1), and the copy of a directory of 64,000 files against cp -r. Prints the
// ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "files/pfa.h"
#include "files/pfadir.h"
#include "files/pfalist.h"
#include "files/pfaopen.h"
#include "files/pfaops.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSmall = 1000;
constexpr int kMiddle = 16000;
constexpr int kLarge = 64000;
constexpr size_t kFileSize = 600;

// A private platform root with drive C:, one small source file and a
// directory of kLarge files to copy, made once for the whole run.
struct BenchRoot : BenchPlatformRoot {
  BenchRoot() {
    unsetenv("TMP");
    unsetenv("TEMP");
    win_platform_reset();
    pfa_refresh_current_dir(nullptr);
    std::ofstream(drive_c + "/one.dat", std::ios::binary) << std::string(kFileSize, 'o');
    fs::create_directories(drive_c + "/big");
    for (int i = 0; i < kLarge; i++) {
      std::ofstream(drive_c + "/big/f" + std::to_string(i) + ".dat", std::ios::binary)
          << std::string(kFileSize, static_cast<char>('a' + i % 26));
    }
  }
};

BenchRoot& bench_root() {
  static BenchRoot root;
  return root;
}

void remove_untimed(benchmark::State& state, const std::string& path) {
  state.PauseTiming();
  std::error_code ignored;
  fs::remove_all(path, ignored);
  state.ResumeTiming();
}

ZelFile named(const std::string& text) {
  ZelFile rec;
  pfa_init_zel_file(&rec);
  pfa_set_full_name(&rec, text.c_str());
  return rec;
}

// n copies of one small file into a fresh directory, one pfa_copy_file each.
void BM_fill_pfa_copy(benchmark::State& state) {
  const BenchRoot& r = bench_root();
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    remove_untimed(state, r.drive_c + "/fill");
    state.PauseTiming();
    fs::create_directories(r.drive_c + "/fill");
    state.ResumeTiming();
    ZelFile src = named("C:\\one.dat");
    for (int i = 0; i < count; i++) {
      ZelFile dst = named("C:\\fill\\f" + std::to_string(i) + ".dat");
      if (pfa_copy_file(&src, 0, &dst, 0) != PFA_E_NO_ERROR) {
        state.SkipWithError("copy failed");
        break;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// n new files through CreateFileA with CREATE_NEW, each written and closed.
void BM_fill_create_new(benchmark::State& state) {
  const BenchRoot& r = bench_root();
  const int count = static_cast<int>(state.range(0));
  const std::string content(kFileSize, 'c');
  for (auto _ : state) {
    remove_untimed(state, r.drive_c + "/fill");
    state.PauseTiming();
    fs::create_directories(r.drive_c + "/fill");
    state.ResumeTiming();
    for (int i = 0; i < count; i++) {
      const std::string name = "C:\\fill\\f" + std::to_string(i) + ".dat";
      HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
      DWORD done = 0;
      const bool ok = file != INVALID_HANDLE_VALUE &&
                      WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &done,
                                nullptr) != 0;
      if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
      if (!ok) {
        state.SkipWithError("create failed");
        break;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// The copy of one directory a caller of the file layer writes: the listing
// read entry by entry and one pfa_copy_file per file.
int copy_dir(ZelFile* src, ZelFile* dst) {
  int status = pfa_make_dir(dst);
  if (status != PFA_E_NO_ERROR) return status;
  status = pfa_open_dir(src);
  if (status != PFA_E_NO_ERROR) return status;
  ZelFile entry;
  for (;;) {
    pfa_init_zel_file(&entry);
    if (pfa_read_dir(src, &entry) != PFA_E_NO_ERROR) break;
    pfa_classify_object(&entry);
    ZelFile to = *dst;
    status = pfa_copy_file(&entry, 0, &to, 0);
    if (status != PFA_E_NO_ERROR) break;
  }
  pfa_close(src);
  return status;
}

void BM_pfa_copy_large_dir(benchmark::State& state) {
  const BenchRoot& r = bench_root();
  for (auto _ : state) {
    remove_untimed(state, r.drive_c + "/big.copy");
    ZelFile src = named("C:\\big\\");
    ZelFile dst = named("C:\\big.copy\\");
    if (copy_dir(&src, &dst) != PFA_E_NO_ERROR) state.SkipWithError("directory copy failed");
  }
  state.SetItemsProcessed(state.iterations() * kLarge);
}

void BM_cp_large_dir(benchmark::State& state) {
  const BenchRoot& r = bench_root();
  for (auto _ : state) {
    remove_untimed(state, r.drive_c + "/big.copy");
    if (run_program({"/bin/cp", "-r", r.drive_c + "/big", r.drive_c + "/big.copy"}) != 0) {
      state.SkipWithError("cp -r failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kLarge);
}

BENCHMARK(BM_fill_pfa_copy)
    ->Arg(kSmall)
    ->Arg(kMiddle)
    ->Arg(kLarge)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_fill_create_new)
    ->Arg(kSmall)
    ->Arg(kMiddle)
    ->Arg(kLarge)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_pfa_copy_large_dir)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_cp_large_dir)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The time per file of run `name` over `count` files; 0 when it is missing.
double per_file(const RatioReporter& reporter, const std::string& name, int count) {
  const auto it = reporter.times.find(name);
  return it == reporter.times.end() ? 0 : it->second / count;
}

void print_growth(const RatioReporter& reporter, const char* benchmark) {
  const std::string base = std::string(benchmark) + "/";
  const std::string suffix = "/iterations:2/real_time";
  const double small = per_file(reporter, base + std::to_string(kSmall) + suffix, kSmall);
  if (small <= 0) return;
  for (int count : {kMiddle, kLarge}) {
    const double large = per_file(reporter, base + std::to_string(count) + suffix, count);
    if (large <= 0) continue;
    std::printf("  %-20s per file at %5d / at %d = %6.2f  (%.1f us / %.1f us)\n", benchmark,
                count, kSmall, large / small, large * 1000, small * 1000);
  }
}

}  // namespace

// The runs that race a program are repeated in turns, ours and the peer's
// in random order, so that a change in the machine's load meets both
// alike and the ratios come from the medians; flags given on the command
// line come after these and win.
static std::vector<char*> interleaved_arguments(int argc, char** argv) {
  static char repetitions[] = "--benchmark_repetitions=3";
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args = {argv[0], repetitions, interleaving};
  for (int i = 1; i < argc; i++) args.push_back(argv[i]);
  args.push_back(nullptr);
  return args;
}

int main(int argc, char** argv) {
  bench_root();  // fixtures made before any timing
  std::vector<char*> args = interleaved_arguments(argc, argv);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nCost per file as the directory grows (near 1 is flat):\n");
  print_growth(reporter, "BM_fill_pfa_copy");
  print_growth(reporter, "BM_fill_create_new");
  std::printf("\nTime ratio, directory copy / cp -r (below 1 is faster):\n");
  print_ratio(reporter, "BM_pfa_copy_large_dir/iterations:2/real_time",
              "BM_cp_large_dir/iterations:2/real_time", "(one directory of 64,000 files)");
  benchmark::Shutdown();
  return 0;
}
