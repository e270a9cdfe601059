// Streams against the C run-time: 256 MB written and read back through
// pfu_fwrite/pfu_fread and through fwrite/fread, in requests of 4 KB and
// 64 KB, both with 64 KB buffers. Prints the time ratios at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "files/streams.h"

namespace {

constexpr int64_t kTotal = 256ll << 20;
constexpr int32_t kBuffer = 64 << 10;

// A scratch directory for the run, as a native and a Windows-form name.
struct Scratch {
  std::string native;
  std::string windows;
};

const Scratch& scratch() {
  static const Scratch s = [] {
    char pattern[] = "/tmp/zelbench.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) {
      perror("mkdtemp");
      exit(1);
    }
    Scratch result;
    result.native = made;
    // Z: is the native root.
    result.windows = "Z:" + result.native;
    for (char& c : result.windows) {
      if (c == '/') c = '\\';
    }
    return result;
  }();
  return s;
}

std::string native_name(const char* leaf) { return scratch().native + "/" + leaf; }
std::string windows_name(const char* leaf) { return scratch().windows + "\\" + leaf; }

const std::vector<char>& pattern() {
  static const std::vector<char> data = [] {
    std::vector<char> bytes(1 << 20);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<char>(i * 131 + (i >> 9));
    return bytes;
  }();
  return data;
}

// Both read benchmarks read this file, written once before any timing.
const char* kReadLeaf = "read.bin";

void make_read_file() {
  FILE* f = fopen(native_name(kReadLeaf).c_str(), "wb");
  if (f == nullptr) {
    perror("read file");
    exit(1);
  }
  for (int64_t done = 0; done < kTotal; done += static_cast<int64_t>(pattern().size())) {
    fwrite(pattern().data(), 1, pattern().size(), f);
  }
  // On disk before the first timing, so that its write-back is not charged
  // to whichever benchmark runs first.
  fflush(f);
  fsync(fileno(f));
  fclose(f);
}

// Both write benchmarks replace the same file, so each pays alike for
// truncating the last run's 256 MB.
const char* kWriteLeaf = "write.bin";

void BM_pfu_write(benchmark::State& state) {
  const auto chunk = static_cast<int32_t>(state.range(0));
  const std::string name = windows_name(kWriteLeaf);
  const char* data = pattern().data();
  const int64_t span = static_cast<int64_t>(pattern().size());
  for (auto _ : state) {
    PF_File_Ptr s = nullptr;
    if (pfu_fopen(name.c_str(), PFU_WRITE_TRUNCATE, PFU_Binary, kBuffer, &s) != PFU_SUCCESS) {
      state.SkipWithError("pfu_fopen failed");
      break;
    }
    for (int64_t done = 0; done < kTotal; done += chunk) {
      if (pfu_fwrite(s, chunk, data + done % span) != PFU_SUCCESS) state.SkipWithError("write failed");
    }
    if (pfu_fclose(&s) != PFU_SUCCESS) state.SkipWithError("close failed");
  }
  state.SetBytesProcessed(state.iterations() * kTotal);
}

void BM_stdio_write(benchmark::State& state) {
  const auto chunk = static_cast<size_t>(state.range(0));
  const std::string name = native_name(kWriteLeaf);
  const char* data = pattern().data();
  const int64_t span = static_cast<int64_t>(pattern().size());
  std::vector<char> buffer(kBuffer);
  for (auto _ : state) {
    FILE* f = fopen(name.c_str(), "wb");
    if (f == nullptr) {
      state.SkipWithError("fopen failed");
      break;
    }
    setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    for (int64_t done = 0; done < kTotal; done += static_cast<int64_t>(chunk)) {
      if (fwrite(data + done % span, 1, chunk, f) != chunk) state.SkipWithError("write failed");
    }
    if (fclose(f) != 0) state.SkipWithError("close failed");
  }
  state.SetBytesProcessed(state.iterations() * kTotal);
}

void BM_pfu_read(benchmark::State& state) {
  const auto chunk = static_cast<int32_t>(state.range(0));
  const std::string name = windows_name(kReadLeaf);
  std::vector<char> into(static_cast<size_t>(chunk));
  for (auto _ : state) {
    PF_File_Ptr s = nullptr;
    if (pfu_fopen(name.c_str(), PFU_READ, PFU_Binary, kBuffer, &s) != PFU_SUCCESS) {
      state.SkipWithError("pfu_fopen failed");
      break;
    }
    int64_t total = 0;
    int status = PFU_SUCCESS;
    while (status == PFU_SUCCESS) {
      int32_t got = 0;
      status = pfu_fread(s, chunk, &got, into.data());
      total += got;
    }
    benchmark::DoNotOptimize(into.data());
    if (status != PFU_EOF || total != kTotal) state.SkipWithError("short read");
    pfu_fclose(&s);
  }
  state.SetBytesProcessed(state.iterations() * kTotal);
}

void BM_stdio_read(benchmark::State& state) {
  const auto chunk = static_cast<size_t>(state.range(0));
  const std::string name = native_name(kReadLeaf);
  std::vector<char> into(chunk);
  std::vector<char> buffer(kBuffer);
  for (auto _ : state) {
    FILE* f = fopen(name.c_str(), "rb");
    if (f == nullptr) {
      state.SkipWithError("fopen failed");
      break;
    }
    setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    int64_t total = 0;
    size_t got = 0;
    while ((got = fread(into.data(), 1, chunk, f)) > 0) total += static_cast<int64_t>(got);
    benchmark::DoNotOptimize(into.data());
    if (total != kTotal) state.SkipWithError("short read");
    fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * kTotal);
}

BENCHMARK(BM_pfu_write)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_stdio_write)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_pfu_read)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_stdio_read)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  make_read_file();  // before any timing
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime ratios, pfu streams / C run-time streams (below 1 is faster):\n");
  for (const char* chunk : {"4096", "65536"}) {
    const std::string c = chunk;
    print_ratio(reporter, "BM_pfu_write/" + c, "BM_stdio_write/" + c);
    print_ratio(reporter, "BM_pfu_read/" + c, "BM_stdio_read/" + c);
  }
  std::error_code ignored;
  std::filesystem::remove_all(scratch().native, ignored);
  benchmark::Shutdown();
  return 0;
}
