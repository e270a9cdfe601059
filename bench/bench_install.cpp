// The whole standard installation of a large plain-file CD by zelsetup
// replaying the sample trail (first dialog to quit, each run in a fresh
// platform root, on the virtual clock so the working dialogs do not wait)
// against the shell's way of putting the same files in place: cp -r of the CD
// directories, then ncompress's uncompress of every member with its header
// lines stripped. Prints the time ratio and how many 1.5 s pauses the shown
// progress updates would add with waits on. ZEL_BENCH_CD_FILES and
// ZEL_BENCH_CD_KB set the CD's file count (3000) and mean file size in KB (64).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "setup/cdgen/cdgen.h"

namespace fs = std::filesystem;

namespace {

// The CD: the sections a standard installation for i486_nt copies, filled
// with text, binaries and .Z members, and the setup's texts under kvx_inst.
struct InstallCd : BenchPlatformRoot {
  CdGenDesc desc;
  std::string cd;
  uint64_t bytes = 0;
  int files = 0;
  std::vector<std::string> members;  // CD-relative names of the .Z members
  int run = 0;
  int last_updates = 0;  // progress texts the last run showed
  InstallCd() {
    files = env_number("ZEL_BENCH_CD_FILES", 3000);
    const size_t kb = static_cast<size_t>(env_number("ZEL_BENCH_CD_KB", 64));
    cd = root + "/cd";
    const char* names[] = {"Install", "Zelv Tree", "i486_ntinstall"};
    for (const char* name : names) desc.sections.push_back({name, {}});
    desc.sections.push_back({"i486_win95", {}});
    desc.sections.push_back({"i486_nt", {}});
    for (int i = 0; i < files; i++) {
      CdGenFile f;
      f.dirnum = 1 + i % 3;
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
      desc.sections[static_cast<size_t>(i % 3)].files.push_back(std::move(f));
    }
    desc.trees.push_back({std::string(ZEL_BUILD_DATA_DIR) + "/text", "kvx_inst/text"});
    std::string error;
    if (!cdgen_write(desc, cd, &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      exit(1);
    }
  }
};

InstallCd& install_cd() {
  static InstallCd cd;
  return cd;
}

int count_lines(const std::string& path, const std::string& prefix) {
  std::ifstream in(path);
  int n = 0;
  for (std::string line; std::getline(in, line);) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

void BM_zelsetup_trail(benchmark::State& state) {
  InstallCd& b = install_cd();
  setenv("ZEL_UI_TEST", "1", 1);
  setenv("ZEL_UI_ECHO", "1", 1);
  setenv("ZEL_UI_VIEW", "off", 1);
  for (auto _ : state) {
    state.PauseTiming();
    const std::string root = b.root + "/run" + std::to_string(++b.run);
    fs::create_directories(root + "/drive_c");
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(root + "/drives") << "D=" << b.cd << ";CDFS\n";
    setenv("ZEL_PLATFORM_ROOT", root.c_str(), 1);
    const std::string err = root + "/stderr.txt";
    state.ResumeTiming();
    const int status = run_program({ZEL_SETUP_PROGRAM, "D:\\", "install", "-lang", "C", "-uiftrail",
                                    ZEL_SAMPLE_TRAIL},
                                   "/dev/null", "/dev/null", err.c_str());
    state.PauseTiming();
    if (status != 0) state.SkipWithError("zelsetup did not end with 0");
    if (!fs::exists(root + "/drive_c/zel/vantel/tree1")) state.SkipWithError("nothing installed");
    b.last_updates = count_lines(err, "zel-ui: text ");
    std::error_code ignored;
    fs::remove_all(root, ignored);
    state.ResumeTiming();
  }
  setenv("ZEL_PLATFORM_ROOT", b.root.c_str(), 1);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.bytes));
}

// The shell's way: cp -r, then each member's header lines stripped and the
// member expanded over the copy.
void BM_cp_uncompress(benchmark::State& state) {
  InstallCd& b = install_cd();
  const std::string out = b.root + "/peer";
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ignored;
    fs::remove_all(out, ignored);
    state.ResumeTiming();
    if (const char* failed = bench_copy_and_uncompress(b.cd, b.members, out)) {
      state.SkipWithError(failed);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.bytes));
}

}  // namespace

int main(int argc, char** argv) {
  InstallCd& b = install_cd();  // the CD is made before any timing
  benchmark::RegisterBenchmark("BM_zelsetup_trail", BM_zelsetup_trail)
      ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
  benchmark::RegisterBenchmark("BM_cp_uncompress", BM_cp_uncompress)
      ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printf("\nTime ratio, the whole installation by trail / cp -r + uncompress (below 1 is faster),"
         " %d files (%zu members), %.0f MB:\n",
         b.files, b.members.size(), static_cast<double>(b.bytes) / (1 << 20));
  print_ratio(reporter, "BM_zelsetup_trail/min_time:2.000/real_time",
              "BM_cp_uncompress/min_time:2.000/real_time");
  // Each shown update of a working dialog waits 1.5 s with waits on; the
  // echo names each new progress text once.
  printf("  shown progress updates: %d, which with waits on would add %d pauses of 1.5 s"
         " (%.0f s)\n",
         b.last_updates, b.last_updates, b.last_updates * 1.5);
  return 0;
}
