// The library compare (zs_cfg_libcomp) of an installed library against a
// library index, against the shell's way: find -printf of the installed
// tree, sort, and join with the sorted index. 1% of the files are changed,
// 1% missing and 1% new. ZEL_BENCH_LIB_FILES sets the file count (10000).
// Prints the time ratio at the end.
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
#include "foundation/xarray.h"
#include "platform/paths.h"
#include "setup/cdgen/cdgen.h"
#include "setup/config/zslibcmp.h"
#include "setup/zscdidx.h"
#include "setup/zsstate.h"

namespace fs = std::filesystem;

namespace {

struct BenchLib : BenchPlatformRoot {
  int files = 0;
  std::string index_sorted;
  BenchLib() {
    files = env_number("ZEL_BENCH_LIB_FILES", 10000);
    CdGenDesc desc;
    desc.product = "objlib";
    desc.media = "filezip";
    desc.lib_indexes = {1};
    desc.sections.push_back({"mandatory", {}});
    const std::string lib = drive_c + "/lp/objlib";
    std::vector<std::string> rows;
    for (int i = 0; i < files; i++) {
      CdGenFile f;
      f.dirnum = 1;
      f.dest = "d" + std::to_string(i % 100) + "/s" + std::to_string(i % 7) + "/f" +
               std::to_string(i) + ".dat";
      f.name = "x";  // the CD's own copies are not looked at
      f.mode = 0644;
      f.content = "content " + std::to_string(i);
      desc.sections.back().files.push_back(f);
      std::string installed = f.content;
      if (i % 100 == 1) continue;                  // missing
      if (i % 100 == 2) installed += " changed";   // changed
      fs::create_directories(fs::path(lib + "/" + f.dest).parent_path());
      std::ofstream(lib + "/" + f.dest, std::ios::binary) << installed;
      rows.push_back(f.dest + " " + std::to_string(f.content.size()));
      if (i % 100 == 3) std::ofstream(lib + "/" + f.dest + ".new", std::ios::binary) << "new";
    }
    std::string error;
    if (!cdgen_write(desc, root + "/cd", &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      exit(1);
    }
    index_sorted = root + "/index.sorted";
    {
      std::ofstream out(index_sorted);
      for (const std::string& r : rows) out << r << "\n";
    }
    if (run_program({"/bin/sh", "-c", "LC_ALL=C /usr/bin/sort -o '" + index_sorted + "' '" + index_sorted + "'"}) != 0) {
      exit(1);
    }
    unsetenv("TMP");
    unsetenv("TEMP");
    setenv("ZEL_DRIVE_D", (root + "/cd;CDFS").c_str(), 1);
    win_platform_reset();
    pfa_refresh_current_dir(nullptr);
    zs_init_state();
    zs_set_cdroot("D:\\");
    char name[256], media[256];
    if (!zs_read_cd_description(name, media)) exit(1);
    zs_copy_text(zs_get_cdinfo()->media, 256, media);
    zs_set_prodname(name);
    zs_read_cdindex();
    zs_add_action(18, 0);
    SetupAction* a = &zs_get_state()->actions[0];
    zs_copy_text(a->loadpoint, 256, "C:\\lp");
    ZsName item = {};
    zs_copy_text(item, 256, "all");
    xar_alloc_or_append(&a->sections, 1, sizeof(ZsName), 4, &item);
    zs_copy_text(zs_get_state()->libndx, 256, "kvx_inst/lib1.ndx");
    zs_set_startdir("C:\\");
    zs_start_endmsgs();
  }
};

BenchLib& bench_lib() {
  static BenchLib lib;
  return lib;
}

void BM_zs_cfg_libcomp(benchmark::State& state) {
  BenchLib& b = bench_lib();
  for (auto _ : state) {
    zs_cfg_libcomp(&zs_get_state()->actions[0]);
  }
  if (!fs::exists(b.drive_c + "/libdif.txt")) state.SkipWithError("no report");
}

void BM_find_sort_join(benchmark::State& state) {
  BenchLib& b = bench_lib();
  const std::string command = "cd '" + b.drive_c + "/lp/objlib' && /usr/bin/find . -type f -printf '%P %s\\n' | "
                              "LC_ALL=C /usr/bin/sort | LC_ALL=C /usr/bin/join -a1 -a2 - '" + b.index_sorted + "' > '" +
                              b.root + "/peer.txt'";
  for (auto _ : state) {
    if (run_program({"/bin/sh", "-c", command}) != 0) state.SkipWithError("find | sort | join failed");
  }
}

}  // namespace

int main(int argc, char** argv) {
  BenchLib& b = bench_lib();  // the trees are made before any timing
  benchmark::RegisterBenchmark("BM_zs_cfg_libcomp", BM_zs_cfg_libcomp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
  benchmark::RegisterBenchmark("BM_find_sort_join", BM_find_sort_join)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printf("\nTime ratio, ours / find | sort | join (below 1 is faster), %d index files:\n", b.files);
  print_ratio(reporter, "BM_zs_cfg_libcomp/min_time:2.000/real_time",
              "BM_find_sort_join/min_time:2.000/real_time");
  return 0;
}
