// zs_cdload of a large plain-file CD (thousands of files, text, binaries and
// .Z members behind "#Zel/" header lines) against the shell's way of doing
// the same: cp -r of the CD directories, then ncompress's uncompress of
// every member with its header lines stripped. Waits are off: the copy's
// working dialog does not wait. Prints the time ratio at the end.
// ZEL_BENCH_CD_FILES and ZEL_BENCH_CD_KB set the CD's file count (3000)
// and the mean file size in KB (64).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "files/pfa.h"
#include "foundation/xarray.h"
#include "platform/paths.h"
#include "setup/cdgen/cdgen.h"
#include "setup/zscdcopy.h"
#include "setup/zscdidx.h"
#include "setup/zsstate.h"
#include "setup/zstables.h"

namespace fs = std::filesystem;

namespace {

struct BenchCd : BenchPlatformRoot {
  CdGenDesc desc;
  std::string cd;
  uint64_t bytes = 0;
  int files = 0;
  std::vector<std::string> members;  // CD-relative names of the .Z members
  BenchCd() {
    files = env_number("ZEL_BENCH_CD_FILES", 3000);
    const size_t kb = static_cast<size_t>(env_number("ZEL_BENCH_CD_KB", 64));
    cd = root + "/cd";
    desc.product = "zelvantel";
    desc.media = "file";
    const int per_section = 500;
    for (int i = 0; i < files; i++) {
      if (i % per_section == 0) desc.sections.push_back({"Part " + std::to_string(i / per_section), {}});
      CdGenFile f;
      f.dirnum = 1 + i / per_section;
      const size_t size = (kb * 1024 / 2) + static_cast<size_t>((i * 7919) % (kb * 1024));
      f.name = "d" + std::to_string(i % 20) + "/f" + std::to_string(i) + ".dat";
      f.dest = "tree" + std::to_string(f.dirnum) + "/" + f.name;
      f.mode = 0644;
      if (i % 10 == 0) {
        f.content = text_of(static_cast<uint32_t>(i), size);
        f.store = CdGenStore::header;
        members.push_back("kvxsh" + std::to_string(f.dirnum) + "/" + f.name);
      } else if (i % 2 == 0) {
        f.content = text_of(static_cast<uint32_t>(i), size);
      } else {
        f.content = cdgen_seeded(static_cast<uint32_t>(i), size);
      }
      bytes += f.content.size();
      desc.sections.back().files.push_back(std::move(f));
    }
    std::string error;
    if (!cdgen_write(desc, cd, &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      exit(1);
    }
    unsetenv("TMP");
    unsetenv("TEMP");
    setenv("ZEL_DRIVE_D", (cd + ";CDFS").c_str(), 1);
    win_platform_reset();
    pfa_refresh_current_dir(nullptr);
    zs_init_state();
    zs_set_cdroot("D:\\");
    char name[256], media[256];
    if (!zs_read_cd_description(name, media)) exit(1);
    zs_copy_text(zs_get_cdinfo()->media, 256, media);
    zs_set_prodname(name);
    zs_read_cdindex();
    zs_add_action(2, 0);
    SetupAction* a = &zs_get_state()->actions[0];
    zs_copy_text(a->loadpoint, 256, "C:\\lp");
    for (const CdGenSection& s : desc.sections) {
      ZsName item = {};
      zs_copy_text(item, 256, s.name.c_str());
      XAR_APPEND(&a->sections, 1, item);
    }
  }
};

BenchCd& bench_cd() {
  static BenchCd cd;
  return cd;
}

void clear_lp(benchmark::State& state, const std::string& dir) {
  state.PauseTiming();
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  state.ResumeTiming();
}

void BM_zs_cdload(benchmark::State& state) {
  BenchCd& b = bench_cd();
  FILE* quiet = freopen("/dev/null", "w", stderr);  // the progress lines
  for (auto _ : state) {
    clear_lp(state, b.drive_c + "/lp");
    if (zs_cdload() != 1) state.SkipWithError("zs_cdload failed");
  }
  (void)quiet;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.bytes));
}

// The shell's way: cp -r, then each member's header lines stripped and the
// member expanded over the copy.
void BM_cp_uncompress(benchmark::State& state) {
  BenchCd& b = bench_cd();
  const std::string out = b.root + "/peer";
  for (auto _ : state) {
    clear_lp(state, out);
    if (const char* failed = bench_copy_and_uncompress(b.cd, b.members, out)) {
      state.SkipWithError(failed);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.bytes));
}

}  // namespace

int main(int argc, char** argv) {
  BenchCd& b = bench_cd();  // the CD is made before any timing
  benchmark::RegisterBenchmark("BM_zs_cdload", BM_zs_cdload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
  benchmark::RegisterBenchmark("BM_cp_uncompress", BM_cp_uncompress)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printf("\nTime ratio, ours / cp -r + uncompress (below 1 is faster), %d files (%zu members), %.0f MB:\n",
         b.files, b.members.size(), static_cast<double>(b.bytes) / (1 << 20));
  print_ratio(reporter, "BM_zs_cdload/min_time:2.000/real_time",
              "BM_cp_uncompress/min_time:2.000/real_time");
  return 0;
}
