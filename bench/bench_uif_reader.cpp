// Reading and instantiating a generated resource file of about 2,000
// component lines (lists, inline layouts placed by layout lines) against a
// plain pass over the same text: std::getline and a split at blanks and
// quotes. Prints the time ratio at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "foundation/wtext.h"
#include "messages/search.h"
#include "platform/base.h"
#include "platform/paths.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdefaults.h"
#include "uif/uifsrc/uifinst.h"
#include "uif/uifsrc/uifprep.h"
#include "uif/uifsrc/uifread.h"

namespace {

// The generated text is written once, to a file under a temporary root, and both benchmarks read
// that same file. setup has to run first: it makes the directory, points the platform root at it,
// sets the search directory and registers classes and defaults. One benchmark creates and destroys
// a live device through the library, which gets only names; the other opens g_path directly. main
// then divides the two times, looked up by their registered names, and deletes the directory.
constexpr int kLayouts = 100;
constexpr int kLinesPerLayout = 20;

std::string g_root;
std::string g_path;

// The layout and line numbers go into the names, so none repeats: layout 0 holds f0_0, l0_1, t0_2,
// b0_3, f0_4 and so on up to b0_19, five of each kind.
std::string generated_text() {
  std::string text = "! generated\nPopup Blocking 1 Title \"Generated dialog\"\n";
  for (int i = 0; i < kLayouts; i++) {
    std::string l = std::to_string(i);
    text += "lay" + l + " x LayoutDefinition Rows 2\n";
    for (int j = 0; j < kLinesPerLayout; j++) {
      std::string n = l + "_" + std::to_string(j);
      switch (j % 4) {
        case 0:
          text += "f" + n + " \"Field " + n + "\" InputPanel Columns 20 HelpText \"Help for " +
                  n + "\"\n";
          break;
        case 1:
          text += "l" + n + " Items List items ( one two \"three four\" five ) VisibleItemCount 4\n";
          break;
        case 2:
          text += "t" + n + " Table InputTable ColumnWidths ( 1,10 2,20 ) Headers ( A B )\n";
          break;
        default:
          // Here j % 4 is 3, so j - 2 is the list of the same group of four: b0_7 is placed to the
          // right of l0_5, which is already defined above it.
          text += "b" + n + " Press PushButton PlaceToRightOf l" + l + "_" + std::to_string(j - 2) +
                  "\n";
          break;
      }
    }
    text += "EndDefinition\n";
    text += "place" + l + " \"Part " + l + "\" Layout lay" + l + "\n";
  }
  return text;
}

void setup() {
  // mkdtemp writes the final name into this array, so it must be writable; g_root keeps a copy
  // that outlives it.
  char pattern[] = "/tmp/zeluifbench.XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) std::exit(1);
  g_root = made;
  std::filesystem::create_directories(g_root + "/drive_c/res");
  g_path = g_root + "/drive_c/res/bench.res";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a reader opens it.
  std::ofstream(g_path, std::ios::binary) << generated_text();
  setenv("ZEL_PLATFORM_ROOT", g_root.c_str(), 1);
  win_platform_reset();
  zel_set_lang_code(ZEL_LANG_ENGLISH);
  zel_search_store_reset();
  zel_search_component_set_dir(u"UIF_SYSTEM_RESOURCE", u"C:\\res\\");
  _uif_register_classes();
  _uif_defaults_init();
  uifAttribute font{UIF_ATTR_DEFAULT_FONT, reinterpret_cast<intptr_t>(u"System"), 0};
  _uif_defaults_add(UIF_GLOBAL_DEFAULTS, &font, 1, 0);
}

void BM_uif_read_and_instantiate(benchmark::State& state) {
  for (auto _ : state) {
    uifComponent* device = _uif_create_device("bench", "benchdev", UIF_SPACE_LIVE);
    if (device == nullptr) {
      // SkipWithError only marks the run as failed; the break is what leaves the loop.
      state.SkipWithError("not created");
      break;
    }
    benchmark::DoNotOptimize(device);
    _uif_destroy_device(device, UIF_SPACE_LIVE);
    // Freeing the templates is inside the timed loop, so it counts toward the ratio.
    _uif_templates_free_all();
  }
}

// The plain pass: every line, split into words at blanks, quoted words whole.
void BM_getline_split(benchmark::State& state) {
  for (auto _ : state) {
    std::ifstream in(g_path, std::ios::binary);
    std::string line;
    std::vector<std::string> words;
    size_t count = 0;
    while (std::getline(in, line)) {
      words.clear();
      size_t i = 0;
      while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
        // A line that ends in blanks stops here; without the check an empty word would be added
        // and counted.
        if (i >= line.size()) break;
        size_t start = i;
        if (line[i] == '"') {
          size_t end = line.find('"', i + 1);
          i = end == std::string::npos ? line.size() : end + 1;
          // With the opening quote at 3 and the closing one at 6, i is 7 and the length 7 - 3 - 2
          // = 2, the text between the quotes.
          words.emplace_back(line, start + 1, i - start - 2);
        } else {
          while (i < line.size() && line[i] != ' ' && line[i] != '\t') i++;
          words.emplace_back(line, start, i - start);
        }
      }
      count += words.size();
    }
    benchmark::DoNotOptimize(count);
  }
}

}  // namespace

int main(int argc, char** argv) {
  setup();
  benchmark::RegisterBenchmark("BM_uif_read_and_instantiate", BM_uif_read_and_instantiate);
  benchmark::RegisterBenchmark("BM_getline_split", BM_getline_split);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The count is 100 * (20 + 1) = 2100: the lines inside the layouts and the one that places each
  // layout, without the definition lines.
  std::printf("\nTime ratio, reading and instantiating / a plain getline and split pass, "
              "%d component lines:\n",
              kLayouts * (kLinesPerLayout + 1));
  print_ratio(reporter, "BM_uif_read_and_instantiate", "BM_getline_split", "");
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(g_root, ignored);
  return 0;
}
