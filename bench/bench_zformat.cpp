// pfa_compress_file and pfa_uncompress_file against the system's compress
// (ncompress, started as a process on files, timed the same way) on four
// 64 MB corpora: text, binary records, zeros and random bytes. Both expand
// the same compress -b16 output. Prints the time ratios and the ratio of the
// compressed sizes at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "files/pfa.h"
#include "files/pfaopen.h"
#include "files/zformat.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kCorpusSize = size_t{64} << 20;
constexpr const char* kCompress = "/usr/bin/compress";
const char* const kCorpora[] = {"text", "binary", "zeros", "random"};

std::string make_corpus(const std::string& kind) {
  std::string out;
  out.reserve(kCorpusSize);
  std::mt19937 random(17);
  if (kind == "text") {
    static const char* words[] = {"the", "setup", "copies", "each", "member", "of", "the",
                                  "installation", "medium", "into", "its", "load", "point",
                                  "directory", "and", "records", "version", "numbers", "\n"};
    while (out.size() < kCorpusSize) {
      out += words[random() % 19];
      out += random() % 7 == 0 ? ", " : " ";
    }
  } else if (kind == "binary") {
    for (uint32_t i = 0; out.size() < kCorpusSize; i++) {
      const uint32_t record[6] = {i, 0, i * 40503u, static_cast<uint32_t>(random() % 1000), 0,
                                  0x3F800000u + (i % 64)};
      out.append(reinterpret_cast<const char*>(record), sizeof record);
    }
  } else if (kind == "zeros") {
    out.assign(kCorpusSize, '\0');
  } else {
    out.resize(kCorpusSize);
    for (char& c : out) c = static_cast<char>(random());
  }
  out.resize(kCorpusSize);
  return out;
}

// Runs a program with standard input and output on files, as a shell would;
// false when it could not run or failed (compress answers 2 when its output
// is not smaller: that is no failure).
bool run(const std::vector<std::string>& args, const std::string& in, const std::string& out) {
  const int code = run_program(args, in.c_str(), out.c_str());
  return code == 0 || code == 2;
}

// A private platform root with drive C: holding the corpora and their
// compress -b16 forms, made once for the whole run.
struct BenchRoot : BenchPlatformRoot {
  BenchRoot() {
    fs::create_directories(drive_c + "/out");
    unsetenv("TMP");
    unsetenv("TEMP");
    win_platform_reset();
    pfa_refresh_current_dir(nullptr);
    for (const char* kind : kCorpora) {
      const std::string plain = drive_c + "/" + kind + ".prt";
      std::ofstream(plain, std::ios::binary) << make_corpus(kind);
      if (!run({kCompress, "-b16", "-c"}, plain, drive_c + "/" + kind + "_z.prt")) {
        std::fprintf(stderr, "%s -b16 failed on %s\n", kCompress, plain.c_str());
        std::exit(1);
      }
    }
  }
  std::string native(const std::string& name) const { return drive_c + "/" + name; }
};

BenchRoot& bench_root() {
  static BenchRoot root;
  return root;
}

void clear_out(benchmark::State& state) {
  state.PauseTiming();
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(bench_root().native("out"), ignored)) {
    fs::remove(entry.path(), ignored);
  }
  state.ResumeTiming();
}

ZelFile named(const std::string& text) {
  ZelFile rec;
  pfa_init_zel_file(&rec);
  pfa_set_full_name(&rec, text.c_str());
  return rec;
}

// Bytes of the last output, for the size ratio.
std::map<std::string, int64_t>& sizes() {
  static std::map<std::string, int64_t> made;
  return made;
}

int64_t out_size() {
  int64_t total = 0;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(bench_root().native("out"), ignored)) {
    total += static_cast<int64_t>(entry.file_size(ignored));
  }
  return total;
}

void BM_pfa_compress(benchmark::State& state, const char* kind) {
  for (auto _ : state) {
    clear_out(state);
    ZelFile src = named(std::string("C:\\") + kind + ".prt");
    ZelFile dst = named("C:\\out\\");
    if (pfa_compress_file(&src, &dst) != PFA_E_NO_ERROR) state.SkipWithError("compress failed");
  }
  sizes()[std::string("ours ") + kind] = out_size();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCorpusSize));
}

void BM_ncompress_compress(benchmark::State& state, const char* kind) {
  const BenchRoot& r = bench_root();
  for (auto _ : state) {
    clear_out(state);
    if (!run({kCompress, "-b16", "-c"}, r.native(std::string(kind) + ".prt"),
             r.native("out/theirs.Z"))) {
      state.SkipWithError("compress failed");
    }
  }
  sizes()[std::string("theirs ") + kind] = out_size();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCorpusSize));
}

void BM_pfa_uncompress(benchmark::State& state, const char* kind) {
  for (auto _ : state) {
    clear_out(state);
    ZelFile src = named(std::string("C:\\") + kind + "_z.prt");
    ZelFile dst = named("C:\\out\\");
    if (pfa_uncompress_file(&src, &dst) != PFA_E_NO_ERROR) state.SkipWithError("expand failed");
  }
  if (out_size() != static_cast<int64_t>(kCorpusSize)) state.SkipWithError("wrong size");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCorpusSize));
}

void BM_ncompress_uncompress(benchmark::State& state, const char* kind) {
  const BenchRoot& r = bench_root();
  for (auto _ : state) {
    clear_out(state);
    if (!run({kCompress, "-dc"}, r.native(std::string(kind) + "_z.prt"), r.native("out/back"))) {
      state.SkipWithError("compress -d failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCorpusSize));
}

std::string run_name(const char* bench, const char* kind) {
  return std::string(bench) + "/" + kind + "/min_time:1.000/real_time";
}

}  // namespace

int main(int argc, char** argv) {
  bench_root();  // corpora made before any timing
  using Bench = void (*)(benchmark::State&, const char*);
  const std::pair<const char*, Bench> benches[] = {
      {"BM_pfa_uncompress", BM_pfa_uncompress},
      {"BM_ncompress_uncompress", BM_ncompress_uncompress},
      {"BM_pfa_compress", BM_pfa_compress},
      {"BM_ncompress_compress", BM_ncompress_compress},
  };
  for (const char* kind : kCorpora) {
    for (const auto& [name, bench] : benches) {
      benchmark::RegisterBenchmark((std::string(name) + "/" + kind).c_str(), bench, kind)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->MinTime(1.0);
    }
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime ratios, ours / compress (below 1 is faster), 64 MB each:\n");
  for (const char* kind : kCorpora) {
    print_ratio(reporter, run_name("BM_pfa_uncompress", kind),
                run_name("BM_ncompress_uncompress", kind), "(expand)");
    print_ratio(reporter, run_name("BM_pfa_compress", kind),
                run_name("BM_ncompress_compress", kind), "(compress)");
  }
  std::printf("\nCompressed sizes, ours / compress -b16:\n");
  for (const char* kind : kCorpora) {
    const auto ours = sizes().find(std::string("ours ") + kind);
    const auto theirs = sizes().find(std::string("theirs ") + kind);
    if (ours == sizes().end() || theirs == sizes().end() || theirs->second == 0) continue;
    std::printf("  %-8s %12lld / %12lld = %6.4f\n", kind, static_cast<long long>(ours->second),
                static_cast<long long>(theirs->second),
                static_cast<double>(ours->second) / static_cast<double>(theirs->second));
  }
  benchmark::Shutdown();
  return 0;
}
