// The message catalogue against the C library's catgets on the same 10,000
// texts: lookups by number once the file is loaded (stored text, and ours
// formatted end to end), and the load from nothing to the first text (ours
// from the compiled and from the text form, catopen's from a gencat
// catalogue). Prints the ratios at the end.
#include <benchmark/benchmark.h>
#include <nl_types.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "files/coreinit.h"
#include "files/pfa.h"
#include "foundation/getmem.h"
#include "foundation/wtext.h"
#include "messages/msgcat.h"
#include "messages/msgcompile.h"
#include "messages/msgformat.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kFirst = 1000;
constexpr int32_t kCount = 10000;
constexpr int32_t kLast = kFirst + kCount - 1;
constexpr int kSet = 1;
constexpr size_t kSequence = size_t{1} << 16;  // a power of two
constexpr const char* kGencat = "/usr/bin/gencat";
constexpr const char* kFileName = "bench.msg";
// Two system directories on drive C:, one with the compiled file and one
// with the text form; the sources are kept apart from both.
constexpr const char* kCompiledSys = "C:\\sys\\";
constexpr const char* kTextSys = "C:\\systext\\";

// The text of one number as a reader sees it: 20 to 120 characters of
// words and punctuation, some with a line break, a tab, a percent sign, a
// backslash or a quoted word, so that both sources need their escapes.
std::string make_text(std::mt19937& random) {
  static const char* const words[] = {
      "the", "setup", "could", "not", "copy", "file", "into", "directory", "load", "point",
      "service", "portmapper", "registry", "value", "of", "installation", "medium", "is",
      "missing", "version", "licence", "server", "disk", "space", "free", "and", "retry",
      "program", "user", "name", "network", "answered", "started", "stopped", "4", "17",
      "2048", "KVX", "(optional)", "step", "again:"};
  static const char* const extras[] = {"\n", "\t", "100%", "a\\b", "\"quoted\""};
  const size_t target = 20 + random() % 101;
  std::string text;
  while (text.size() < target) {
    if (!text.empty()) text += random() % 9 == 0 ? ", " : " ";
    text += random() % 12 == 0 ? extras[random() % 5] : words[random() % 41];
  }
  text.resize(target);
  // No blank at either end, so that neither reader trims anything.
  if (text.back() == ' ' || text.back() == '\t' || text.back() == '\n') text.back() = '.';
  if (text.back() == '\\') text.back() = '!';
  return text;
}

// The text message file form: in a quoted comment, read by the formatter,
// where a backslash escapes and "%%" is one percent sign.
std::string ours_source(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '%') out += "%%";
    else out += c;
  }
  return out;
}

// gencat's form: backslash escapes, a percent sign is itself.
std::string gencat_source(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

bool same(const ZelWchar* ours, const char* theirs) {
  if (ours == nullptr || theirs == nullptr) return false;
  size_t i = 0;
  for (; theirs[i] != '\0'; i++) {
    if (ours[i] != static_cast<unsigned char>(theirs[i])) return false;
  }
  return ours[i] == 0;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_mstg: %s\n", what.c_str());
  std::exit(1);
}

// The private platform root with both system directories, their index and
// message file, and the gencat catalogue of the same texts, made once
// before any timing.
struct MstgRoot : BenchPlatformRoot {
  std::vector<std::string> texts;  // as read, by number - kFirst
  std::vector<int32_t> sequence;   // the numbers looked up, in order
  std::string catalogue;           // native path of the gencat output

  MstgRoot() {
    win_platform_reset();
    zel_set_lang_code(0);  // the English texts of a usascii installation
    pfa_refresh_current_dir(nullptr);
    std::mt19937 random(20240611);
    for (int32_t i = 0; i < kCount; i++) texts.push_back(make_text(random));
    for (size_t i = 0; i < kSequence; i++) sequence.push_back(kFirst + random() % kCount);

    const std::string src = drive_c + "/src";
    fs::create_directories(src);
    write_text_file(src + "/" + kFileName);
    write_gencat_source(src + "/bench.gencat");

    const std::string compiled = drive_c + "/sys/text/usascii/messages";
    fs::create_directories(compiled);
    MstgIndexLine line{};
    std::string error;
    if (!mstg_compile_file((src + "/" + kFileName).c_str(), (compiled + "/" + kFileName).c_str(),
                           &line, &error)) {
      fail("mstg_compile_file: " + error);
    }
    line.name = kFileName;
    if (line.first != kFirst || line.last != kLast) fail("compiled range is wrong");
    if (!mstg_write_index({line}, (drive_c + "/sys/text/mstg.ndx").c_str(), &error)) {
      fail("mstg_write_index: " + error);
    }

    const std::string text_form = drive_c + "/systext/text/usascii/messages";
    fs::create_directories(text_form);
    fs::copy_file(src + "/" + kFileName, text_form + "/" + kFileName);
    if (!mstg_write_index({line}, (drive_c + "/systext/text/mstg.ndx").c_str(), &error)) {
      fail("mstg_write_index: " + error);
    }

    catalogue = src + "/bench.cat";
    if (run_program({kGencat, catalogue, src + "/bench.gencat"}) != 0) fail("gencat failed");
    Initialize_Toolkit_File_Man("ZEL", kCompiledSys);
  }

  void write_text_file(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "/*MESSAGE_INCLUDE " << kFirst << " " << kLast << "*/\n/*MESSAGE_START*/\n\n";
    for (int32_t i = 0; i < kCount; i++) {
      out << "#define BENCH_" << kFirst + i << " " << kFirst + i << " /*\""
          << ours_source(texts[i]) << "\"*/\n";
    }
    out << "\n/*MESSAGE_END*/\n";
  }

  void write_gencat_source(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "$set " << kSet << "\n";
    for (int32_t i = 0; i < kCount; i++) {
      out << kFirst + i << " " << gencat_source(texts[i]) << "\n";
    }
  }
};

MstgRoot& bench_root() {
  static MstgRoot root;
  return root;
}

// The catalogue from nothing, as the start-up makes it, over one system
// directory; the index and the file load at the first lookup.
void catalogue_start(const char* sysdir) {
  mstg_reset();
  zel_set_system_directory(sysdir);
  MstgDirEntry* dirs = mstg_build_message_dirs();
  mstg_init(dirs);
  rlsmem(dirs);
  mstg_load_index_once();
}

// Every number gives the same text through ours (formatted) and catgets,
// and that text is the one written; the stored text of the text form is the
// compiled one's.
void check_texts() {
  MstgRoot& r = bench_root();
  nl_catd cat = catopen(r.catalogue.c_str(), 0);
  if (cat == reinterpret_cast<nl_catd>(-1)) fail("catopen failed");
  std::vector<std::u16string> stored(kCount);
  catalogue_start(kCompiledSys);
  ZelWchar out[512];
  for (int32_t i = 0; i < kCount; i++) {
    const int32_t n = kFirst + i;
    const char* theirs = catgets(cat, kSet, n, nullptr);
    if (theirs == nullptr || r.texts[i] != theirs) fail("catgets text of " + std::to_string(n));
    if (!same(mstg_format_n(out, sizeof out / sizeof out[0], n), theirs)) {
      fail("formatted text of " + std::to_string(n));
    }
    const ZelWchar* text = mstg_find_text(n);
    if (text == nullptr) fail("stored text of " + std::to_string(n));
    stored[i] = text;
  }
  catclose(cat);
  catalogue_start(kTextSys);
  for (int32_t i = 0; i < kCount; i++) {
    const ZelWchar* text = mstg_find_text(kFirst + i);
    if (text == nullptr || stored[i] != text) fail("text form of " + std::to_string(kFirst + i));
  }
}

void BM_mstg_get_text(benchmark::State& state) {
  const std::vector<int32_t>& seq = bench_root().sequence;
  catalogue_start(kCompiledSys);
  if (mstg_find_text(kFirst) == nullptr) state.SkipWithError("not loaded");
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(mstg_get_text(seq[i++ & (kSequence - 1)]));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_catgets(benchmark::State& state) {
  const std::vector<int32_t>& seq = bench_root().sequence;
  nl_catd cat = catopen(bench_root().catalogue.c_str(), 0);
  if (cat == reinterpret_cast<nl_catd>(-1)) {
    state.SkipWithError("catopen failed");
    return;
  }
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(catgets(cat, kSet, seq[i++ & (kSequence - 1)], nullptr));
  }
  catclose(cat);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_mstg_format_n(benchmark::State& state) {
  const std::vector<int32_t>& seq = bench_root().sequence;
  catalogue_start(kCompiledSys);
  ZelWchar out[512];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        mstg_format_n(out, sizeof out / sizeof out[0], seq[i++ & (kSequence - 1)]));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The same over 64 numbers, whose texts stay in the cache: the formatter's
// own cost without the first touch of each text.
void BM_mstg_format_n_cached(benchmark::State& state) {
  const std::vector<int32_t>& seq = bench_root().sequence;
  catalogue_start(kCompiledSys);
  ZelWchar out[512];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(mstg_format_n(out, sizeof out / sizeof out[0], seq[i++ & 63]));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void mstg_load(benchmark::State& state, const char* sysdir) {
  for (auto _ : state) {
    catalogue_start(sysdir);
    if (mstg_find_text(kFirst) == nullptr) state.SkipWithError("first text not found");
  }
}

void BM_mstg_load_compiled(benchmark::State& state) { mstg_load(state, kCompiledSys); }
void BM_mstg_load_text(benchmark::State& state) { mstg_load(state, kTextSys); }

void BM_catopen_load(benchmark::State& state) {
  const char* catalogue = bench_root().catalogue.c_str();
  for (auto _ : state) {
    nl_catd cat = catopen(catalogue, 0);
    if (cat == reinterpret_cast<nl_catd>(-1)) state.SkipWithError("catopen failed");
    benchmark::DoNotOptimize(catgets(cat, kSet, kFirst, nullptr));
    catclose(cat);
  }
}

std::string run_name(const char* bench) { return std::string(bench) + "/real_time"; }

}  // namespace

int main(int argc, char** argv) {
  bench_root();  // files made and compiled before any timing
  check_texts();
  benchmark::RegisterBenchmark("BM_mstg_get_text", BM_mstg_get_text)->UseRealTime();
  benchmark::RegisterBenchmark("BM_catgets", BM_catgets)->UseRealTime();
  benchmark::RegisterBenchmark("BM_mstg_format_n", BM_mstg_format_n)->UseRealTime();
  benchmark::RegisterBenchmark("BM_mstg_format_n_cached", BM_mstg_format_n_cached)->UseRealTime();
  benchmark::RegisterBenchmark("BM_mstg_load_compiled", BM_mstg_load_compiled)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_mstg_load_text", BM_mstg_load_text)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_catopen_load", BM_catopen_load)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime ratios, ours / catgets (below 1 is faster), %d texts:\n", kCount);
  print_ratio(reporter, run_name("BM_mstg_get_text"), run_name("BM_catgets"), "(lookup)");
  print_ratio(reporter, run_name("BM_mstg_format_n"), run_name("BM_catgets"),
              "(lookup, formatted)");
  print_ratio(reporter, run_name("BM_mstg_load_compiled"), run_name("BM_catopen_load"),
              "(load, compiled)");
  print_ratio(reporter, run_name("BM_mstg_load_text"), run_name("BM_catopen_load"),
              "(load, text form)");
  benchmark::Shutdown();
  return 0;
}
