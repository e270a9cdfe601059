// Text against the C library: zel_sprintf against snprintf on a mix of
// formats, and strtows/wstostr against iconv (CP1252 <-> UTF-16) on 1 MB of
// text. Prints the time ratios at the end.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "foundation/print.h"
#include "foundation/wtext.h"

namespace {

// ---- Formatted printing ----

constexpr size_t kPrintRoom = 256;

// Both sides get their formats at run time, as the engine's callers give
// them: otherwise the compiler turns snprintf(b, n, "%s", s) into a copy.
struct ZelPrint {
  template <typename... A>
  void operator()(char* buffer, const char* format, A... arguments) const {
    benchmark::DoNotOptimize(format);
    benchmark::DoNotOptimize(zel_sprintf(buffer, format, arguments...));
  }
};
struct CPrint {
  template <typename... A>
  void operator()(char* buffer, const char* format, A... arguments) const {
    benchmark::DoNotOptimize(format);
    benchmark::DoNotOptimize(snprintf(buffer, kPrintRoom, format, arguments...));
  }
};

constexpr const char* kCaseNames[] = {"int",  "string", "fields", "fixed",
                                      "exponent", "line", "general"};
constexpr int kCases = sizeof kCaseNames / sizeof kCaseNames[0];

// One print of case `which`, the same format and values for both sides.
template <typename Print>
void print_case(int which, char* buffer, Print print) {
  switch (which) {
    case 0: print(buffer, "%d", 1234567); break;
    case 1: print(buffer, "%s", "a short string of text"); break;
    case 2: print(buffer, "%-12s|%5d|%08lx", "name", 42, 0xdeadbeefUL); break;
    case 3: print(buffer, "%10.3f", 3.14159265); break;
    case 4: print(buffer, "%e", 12345.678); break;
    case 5: print(buffer, "line %d of %s: %c %u%%", 7, "file.txt", 'x', 99u); break;
    default: print(buffer, "%g", 0.000123); break;
  }
}

template <typename Print>
void BM_print(benchmark::State& state, Print print) {
  const int which = static_cast<int>(state.range(0));
  char buffer[kPrintRoom];
  for (auto _ : state) {
    print_case(which, buffer, print);
    benchmark::ClobberMemory();
  }
  state.SetLabel(kCaseNames[which]);
}

template <typename Print>
void BM_print_mix(benchmark::State& state, Print print) {
  char buffer[kPrintRoom];
  for (auto _ : state) {
    for (int which = 0; which < kCases; which++) print_case(which, buffer, print);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCases);
}

void BM_zel_sprintf(benchmark::State& state) { BM_print(state, ZelPrint{}); }
void BM_snprintf(benchmark::State& state) { BM_print(state, CPrint{}); }
void BM_zel_sprintf_mix(benchmark::State& state) { BM_print_mix(state, ZelPrint{}); }
void BM_snprintf_mix(benchmark::State& state) { BM_print_mix(state, CPrint{}); }

// ---- Wide and multibyte text ----

constexpr size_t kTextBytes = 1 << 20;

// 1 MB of Western text in CP1252: words with accented letters between them.
const std::string& cp1252_text() {
  static const std::string text = [] {
    const char* words[] = {"the ",      "caf\xE9 ",       "na\xEFve ",   "stra\xDF" "e ",
                           "r\xE9sum\xE9 ", "configuration ", "\xFC" "ber ", "file\n",
                           "setup ",    "\x80 100 ",     "d\xE9j\xE0 ", "options "};
    std::string t;
    t.reserve(kTextBytes + 16);
    for (size_t i = 0; t.size() < kTextBytes; i++) t += words[(i * 7) % 12];
    t.resize(kTextBytes);
    return t;
  }();
  return text;
}

// The same text as UTF-16, converted by iconv.
const std::u16string& utf16_text() {
  static const std::u16string text = [] {
    const std::string& in = cp1252_text();
    std::u16string out(in.size() + 1, u'\0');
    iconv_t cd = iconv_open("UTF-16LE", "CP1252");
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = reinterpret_cast<char*>(out.data());
    size_t dst_left = out.size() * sizeof(char16_t);
    iconv(cd, &src, &src_left, &dst, &dst_left);
    iconv_close(cd);
    out.resize(out.size() - dst_left / sizeof(char16_t));
    return out;
  }();
  return text;
}

void BM_strtows(benchmark::State& state) {
  zel_set_lang_code(static_cast<int32_t>(state.range(0)));
  const std::string& in = cp1252_text();
  std::vector<ZelWchar> out(in.size() + 1);
  for (auto _ : state) {
    strtows(out.data(), in.c_str());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
  state.SetLabel(state.range(0) == ZEL_LANG_ENGLISH ? "English" : "other language");
}

void BM_wstostr(benchmark::State& state) {
  zel_set_lang_code(static_cast<int32_t>(state.range(0)));
  const std::u16string& in = utf16_text();
  std::vector<char> out(in.size() * 4 + 1);
  for (auto _ : state) {
    wstostr(out.data(), in.c_str());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
  state.SetLabel(state.range(0) == ZEL_LANG_ENGLISH ? "English" : "other language");
}

// The peer: the C library's converter, one call over the whole text.
void iconv_run(benchmark::State& state, const char* to, const char* from, const char* in,
               size_t in_bytes, char* out, size_t out_bytes) {
  iconv_t cd = iconv_open(to, from);
  for (auto _ : state) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    size_t src_left = in_bytes;
    char* dst = out;
    size_t dst_left = out_bytes;
    iconv(cd, &src, &src_left, &dst, &dst_left);
    benchmark::ClobberMemory();
  }
  iconv_close(cd);
}

void BM_iconv_to_utf16(benchmark::State& state) {
  const std::string& in = cp1252_text();
  std::vector<char16_t> out(in.size() + 1);
  iconv_run(state, "UTF-16LE", "CP1252", in.data(), in.size(),
            reinterpret_cast<char*>(out.data()), out.size() * sizeof(char16_t));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

void BM_iconv_from_utf16(benchmark::State& state) {
  const std::u16string& in = utf16_text();
  std::vector<char> out(in.size() * 4 + 1);
  iconv_run(state, "CP1252", "UTF-16LE", reinterpret_cast<const char*>(in.data()),
            in.size() * sizeof(char16_t), out.data(), out.size());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

BENCHMARK(BM_zel_sprintf)->DenseRange(0, kCases - 1);
BENCHMARK(BM_snprintf)->DenseRange(0, kCases - 1);
BENCHMARK(BM_zel_sprintf_mix);
BENCHMARK(BM_snprintf_mix);
BENCHMARK(BM_strtows)->Arg(ZEL_LANG_ENGLISH)->Arg(ZEL_LANG_OTHER)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_iconv_to_utf16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_wstostr)->Arg(ZEL_LANG_ENGLISH)->Arg(ZEL_LANG_OTHER)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_iconv_from_utf16)->Unit(benchmark::kMicrosecond);


// The engine's conversions must agree with iconv before their times mean anything.
bool conversions_agree() {
  zel_set_lang_code(ZEL_LANG_ENGLISH);
  const std::string& text = cp1252_text();
  std::vector<ZelWchar> wide(text.size() + 1);
  strtows(wide.data(), text.c_str());
  std::vector<char> back(utf16_text().size() * 4 + 1);
  wstostr(back.data(), utf16_text().c_str());
  return std::u16string(wide.data()) == utf16_text() && std::string(back.data()) == text;
}

}  // namespace

int main(int argc, char** argv) {
  if (!conversions_agree()) std::printf("WARNING: strtows/wstostr and iconv disagree\n");
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime ratios, ours / C library (below 1 is faster):\n");
  for (int which = 0; which < kCases; which++) {
    const std::string n = std::to_string(which);
    print_ratio(reporter, "BM_zel_sprintf/" + n, "BM_snprintf/" + n, kCaseNames[which]);
  }
  print_ratio(reporter, "BM_zel_sprintf_mix", "BM_snprintf_mix", "mix");
  for (int lang : {ZEL_LANG_ENGLISH, ZEL_LANG_OTHER}) {
    const std::string l = std::to_string(lang);
    const char* note = lang == ZEL_LANG_ENGLISH ? "1 MB, English" : "1 MB, other language";
    print_ratio(reporter, "BM_strtows/" + l, "BM_iconv_to_utf16", note);
    print_ratio(reporter, "BM_wstostr/" + l, "BM_iconv_from_utf16", note);
  }
  benchmark::Shutdown();
  return 0;
}
