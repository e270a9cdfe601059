// pfa_copy_file against the system's cp (started as a process, timed the
// same way): one 256 MB file, and a tree of 10,000 small files copied with
// the directory walk and one pfa_copy_file per file against cp -r. Prints the
// time ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "files/pfa.h"
#include "files/pfadir.h"
#include "files/pfalist.h"
#include "files/pfaopen.h"
#include "files/pfaops.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kBigSize = size_t{256} << 20;
constexpr int kTreeDirs = 100;
constexpr int kFilesPerDir = 100;  // 10,000 files in all

// A private platform root with drive C:, made once for the whole run.
struct BenchRoot : BenchPlatformRoot {
  BenchRoot() {
    unsetenv("TMP");
    unsetenv("TEMP");
    win_platform_reset();
    pfa_refresh_current_dir(nullptr);
    make_big_file();
    make_tree();
  }
  void make_big_file() const {
    std::vector<char> chunk(1 << 20);
    std::mt19937 random(7);
    for (char& c : chunk) c = static_cast<char>(random());
    std::ofstream out(drive_c + "/big.dat", std::ios::binary);
    for (size_t written = 0; written < kBigSize; written += chunk.size()) {
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
  }
  void make_tree() const {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> size(200, 4000);
    for (int d = 0; d < kTreeDirs; d++) {
      const std::string dir = drive_c + "/tree/d" + std::to_string(d);
      fs::create_directories(dir);
      for (int f = 0; f < kFilesPerDir; f++) {
        std::ofstream(dir + "/f" + std::to_string(f) + ".dat", std::ios::binary)
            << std::string(static_cast<size_t>(size(random)), 'a' + static_cast<char>(f % 26));
      }
    }
  }
};

BenchRoot& bench_root() {
  static BenchRoot root;
  return root;
}

// Runs a program to its end, as a shell would; false when it failed.
bool run(const std::vector<std::string>& args) { return run_program(args) == 0; }

void remove_target(benchmark::State& state, const std::string& path) {
  state.PauseTiming();
  std::error_code ignored;
  fs::remove_all(path, ignored);
  state.ResumeTiming();
}

ZelFile named(const char* text) {
  ZelFile rec;
  pfa_init_zel_file(&rec);
  pfa_set_full_name(&rec, text);
  return rec;
}

void BM_pfa_copy_big(benchmark::State& state) {
  const BenchRoot& r = bench_root();
  for (auto _ : state) {
    remove_target(state, r.drive_c + "/big.copy");
    ZelFile src = named("C:\\big.dat");
    ZelFile dst = named("C:\\big.copy");
    if (pfa_copy_file(&src, 0, &dst, 0) != PFA_E_NO_ERROR) state.SkipWithError("copy failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigSize));
}

void BM_cp_big(benchmark::State& state) {
  const BenchRoot& r = bench_root();
  for (auto _ : state) {
    remove_target(state, r.drive_c + "/big.copy");
    if (!run({"/bin/cp", r.drive_c + "/big.dat", r.drive_c + "/big.copy"})) {
      state.SkipWithError("cp failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigSize));
}

// The tree copy a caller of the file layer writes: the directory walk, a
// directory made for each one met and one pfa_copy_file per file.
int copy_tree(ZelFile* src, ZelFile* dst) {
  int status = pfa_make_dir(dst);
  if (status != PFA_E_NO_ERROR) return status;
  status = pfa_open_dir(src);
  if (status != PFA_E_NO_ERROR) return status;
  ZelFile entry;
  for (;;) {
    pfa_init_zel_file(&entry);
    if (pfa_read_dir(src, &entry) != PFA_E_NO_ERROR) break;
    pfa_classify_object(&entry);
    if (entry.obj_type == PFA_OBJ_DIRECTORY) {
      char name[ZEL_PATH_SIZE];
      pfa_get_os_name_parts(&entry, PFA_PART_NAME | PFA_PART_EXT, name);
      ZelFile sub;
      pfa_init_zel_file(&sub);
      pfa_append_subdir(dst, name, &sub);
      status = copy_tree(&entry, &sub);
    } else {
      ZelFile to = *dst;
      status = pfa_copy_file(&entry, 0, &to, 0);
    }
    if (status != PFA_E_NO_ERROR) break;
  }
  pfa_close(src);
  return status;
}

void BM_pfa_copy_tree(benchmark::State& state) {
  const BenchRoot& r = bench_root();
  for (auto _ : state) {
    remove_target(state, r.drive_c + "/tree.copy");
    ZelFile src = named("C:\\tree\\");
    ZelFile dst = named("C:\\tree.copy\\");
    if (copy_tree(&src, &dst) != PFA_E_NO_ERROR) state.SkipWithError("tree copy failed");
  }
  state.SetItemsProcessed(state.iterations() * kTreeDirs * kFilesPerDir);
}

void BM_cp_tree(benchmark::State& state) {
  const BenchRoot& r = bench_root();
  for (auto _ : state) {
    remove_target(state, r.drive_c + "/tree.copy");
    if (!run({"/bin/cp", "-r", r.drive_c + "/tree", r.drive_c + "/tree.copy"})) {
      state.SkipWithError("cp -r failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kTreeDirs * kFilesPerDir);
}

// cp keeping the modification times, as a copy of the file layer does
// (CopyFile keeps them): the same work done, for comparison.
void BM_cp_tree_keeping_times(benchmark::State& state) {
  const BenchRoot& r = bench_root();
  for (auto _ : state) {
    remove_target(state, r.drive_c + "/tree.copy");
    if (!run({"/bin/cp", "-r", "--preserve=timestamps", r.drive_c + "/tree", r.drive_c + "/tree.copy"})) {
      state.SkipWithError("cp -r --preserve=timestamps failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kTreeDirs * kFilesPerDir);
}

BENCHMARK(BM_pfa_copy_big)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_cp_big)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_pfa_copy_tree)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_cp_tree)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_cp_tree_keeping_times)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

// The runs that race a program are repeated in turns, ours and the peer's
// in random order, so that a change in the machine's load meets both
// alike and the ratios come from the medians; flags given on the command
// line come after these and win.
static std::vector<char*> interleaved_arguments(int argc, char** argv) {
  static char repetitions[] = "--benchmark_repetitions=5";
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
  std::printf("\nTime ratios, pfa_copy_file / cp (below 1 is faster):\n");
  print_ratio(reporter, "BM_pfa_copy_big/min_time:2.000/real_time",
              "BM_cp_big/min_time:2.000/real_time", "(one 256 MB file)");
  print_ratio(reporter, "BM_pfa_copy_tree/min_time:2.000/real_time",
              "BM_cp_tree/min_time:2.000/real_time", "(10,000 small files)");
  print_ratio(reporter, "BM_pfa_copy_tree/min_time:2.000/real_time",
              "BM_cp_tree_keeping_times/min_time:2.000/real_time",
              "(10,000 small files, cp keeping times)");
  benchmark::Shutdown();
  return 0;
}
