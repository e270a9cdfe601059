// The library catalogue on generated libraries of 10,000 and 100,000 model
// files (100 files a directory, two levels deep): zs_make_catalog against
// find -printf piped through LC_ALL=C sort, which lists and sorts the same
// files. Prints the ratios at the end.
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
#include "platform/files.h"
#include "platform/paths.h"
#include "setup/config/zscatalog.h"

namespace fs = std::filesystem;

namespace {

// One static BenchRoot builds the file trees on first use, and main makes it before the library
// starts timing. Each benchmark then takes N from its argument and handles lib<N>, one by an
// in-process call on the C: path, the other by a shell pipeline on the host path of the same
// directory. RatioReporter collects the times, and main finds them by full run name, so these
// sizes, the Arg values and the iteration count of the registrations have to agree with the suffix
// main builds.
constexpr int kSizes[] = {10000, 100000};
constexpr int kPerDir = 100;
const char* const kExts[] = {"prt", "asm", "drw"};

// The libraries lib<N> under drive C:, made once before any timing.
struct BenchRoot : BenchPlatformRoot {
  BenchRoot() {
    win_platform_reset();
    pfa_refresh_current_dir(nullptr);
    for (int n : kSizes) {
      const std::string top = drive_c + "/lib" + std::to_string(n);
      for (int i = 0; i < n; i++) {
        // File 12345 gives d = 123, so it becomes g12/d123/m12345.prt: 123 / 10 is 12, and 12345 %
        // 3 is 0.
        const int d = i / kPerDir;
        const std::string dir = top + "/g" + std::to_string(d / 10) + "/d" + std::to_string(d);
        // Files are numbered in sequence, so the first of each hundred makes the directory for the
        // other 99.
        if (i % kPerDir == 0) fs::create_directories(dir);
        std::ofstream(dir + "/m" + std::to_string(i) + "." + kExts[i % 3]);
      }
    }
  }
};

BenchRoot& bench_root() {
  static BenchRoot root;
  return root;
}

void BM_make_catalog(benchmark::State& state) {
  const std::string dir = "C:\\lib" + std::to_string(state.range(0));
  bench_root();
  for (auto _ : state) {
    if (zs_make_catalog(dir.c_str()) != 1) state.SkipWithError("zs_make_catalog failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_find_sort(benchmark::State& state) {
  BenchRoot& r = bench_root();
  const std::string top = r.drive_c + "/lib" + std::to_string(state.range(0));
  const std::string out = r.root + "/find.out";
  // The name is printed before the directory, so sort orders by file name first; LC_ALL=C makes
  // that a plain byte order.
  const std::string line = "/usr/bin/find " + top +
                           " -type f \\( -name '*.prt' -o -name '*.asm' -o -name '*.drw' \\)"
                           " -printf '%f %h\\n' | LC_ALL=C /usr/bin/sort > " + out;
  for (auto _ : state) {
    if (run_program({"/bin/sh", "-c", line}) != 0) state.SkipWithError("find | sort failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// UseRealTime matters for the pipeline, whose work is done in child processes that this process's
// CPU time leaves out.
BENCHMARK(BM_make_catalog)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_find_sort)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  bench_root();  // fixtures made before any timing
  static char repetitions[] = "--benchmark_repetitions=3";
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args = {argv[0], repetitions, interleaving};
  for (int i = 1; i < argc; i++) args.push_back(argv[i]);
  args.push_back(nullptr);
  // argv style needs the closing nullptr, but the count must leave it out.
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime ratio, catalogue / find | sort (below 1 is faster):\n");
  for (int n : kSizes) {
    const std::string suffix = "/" + std::to_string(n) + "/iterations:3/real_time";
    print_ratio(reporter, "BM_make_catalog" + suffix, "BM_find_sort" + suffix);
  }
  benchmark::Shutdown();
  return 0;
}
