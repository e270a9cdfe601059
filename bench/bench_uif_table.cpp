// Filling an InputTable of 10,000 (and 20,000) rows of 5 columns with
// uif_set_text_items and reading every cell back with uif_table_query_value,
// through the class and the recording table component, against the same
// texts stored in and read from a plain std::vector grid. Prints the time
// ratios and how each side scales from 10,000 to 20,000 rows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/widgets/tests/fake_table.h"
#include "uif/widgets/uiftable.h"
#include "uif/widgets/uiftableapi.h"
#include "uif/widgets/uifwidgets.h"

namespace {

// Both benchmarks take the same texts in row order, store them in a fresh container on each
// iteration and read them back cell by cell. On the library's side the container is a dialog with
// one table, reached through the names "dlg" and "t"; on the other it is a nested vector. Building
// and destroying the container is timed on both sides. main runs each side at two sizes, then
// picks the results by name and size to compare the sides with each other and each side with
// itself.
constexpr int32_t kColumns = 5;

// The text of row r and column c is at index r * 5 + c, so "cell 2.3" is at 13. The texts are
// plain ASCII, so widening them char by char is enough.
std::vector<std::u16string> make_texts(int rows) {
  std::vector<std::u16string> texts;
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < kColumns; c++) {
      std::string t = "cell " + std::to_string(r) + "." + std::to_string(c);
      texts.emplace_back(t.begin(), t.end());
    }
  }
  return texts;
}

// A live dialog with one table child, assembled by hand. The constructor resets the database, so
// the same two names serve for each instance; only one instance should exist at a time.
struct Ours {
  uifComponent* dialog = nullptr;
  Ours() {
    // Classes are registered once per process, while the fake table and the database are set up
    // again for each instance.
    static bool registered = false;
    if (!registered) {
      registered = true;
      _uif_register_classes();
      uif_widgets_register();
    }
    fake_table_install();
    fake_table_set_logging(false);
    _uif_db_reset();
    dialog = _uif_component_new("dlg", UIF_POPUP);
    dialog->device = dialog;
    uifComponent* table = _uif_component_new("t", UIF_INPUT_TABLE);
    table->parent = dialog;
    table->device = dialog;
    table->sensitive = 1;
    table->shown_in_window = 1;
    // The widget record must be in place before the next statement, which calls create through it
    // and stores the result as its handle.
    table->widget = _uif_new_widget_record(UIF_INPUT_TABLE);
    uifAttribute columns{UIF_TA_ACTUAL_COLUMNS, kColumns, 0};
    table->widget->handle = table->widget->create(nullptr, "t", table, &columns, 1);
    _uif_add_children(dialog, &table, 1);
    // Registered last, when the table is already attached to the dialog.
    _uif_db_register(UIF_SPACE_LIVE, dialog);
  }
  ~Ours() { _uif_destroy_device(dialog, UIF_SPACE_LIVE); }
};

void BM_table_fill_read(benchmark::State& state) {
  int rows = static_cast<int>(state.range(0));
  std::vector<std::u16string> texts = make_texts(rows);
  // These pointers borrow the characters of texts, so they are taken once that vector is complete;
  // growing it later could move short strings and leave them dangling.
  std::vector<ZelWchar*> pointers;
  for (auto& t : texts) pointers.push_back(t.data());
  for (auto _ : state) {
    Ours ours;
    uif_set_text_items("dlg", "t", static_cast<int32_t>(pointers.size()), pointers.data(),
                       nullptr, 0);
    size_t read = 0;
    ZelWchar* value = nullptr;
    for (int r = 0; r < rows; r++) {
      for (int c = 0; c < kColumns; c++) {
        uif_table_query_value("dlg", "t", r, c, &value);
        read += value != nullptr ? 1 : 0;
      }
    }
    // A full read gives rows * 5 values, 50,000 for 10,000 rows; any other count marks the run as
    // failed.
    if (read != texts.size()) state.SkipWithError("cells missing");
    benchmark::DoNotOptimize(read);
  }
}

void BM_vector_fill_read(benchmark::State& state) {
  int rows = static_cast<int>(state.range(0));
  std::vector<std::u16string> texts = make_texts(rows);
  for (auto _ : state) {
    std::vector<std::vector<std::u16string>> grid(static_cast<size_t>(rows),
                                                  std::vector<std::u16string>(kColumns));
    for (int r = 0; r < rows; r++) {
      for (int c = 0; c < kColumns; c++) grid[r][c] = texts[static_cast<size_t>(r * kColumns + c)];
    }
    size_t read = 0;
    // One string takes every cell, so its buffer can be reused between copies.
    std::u16string copy;
    for (int r = 0; r < rows; r++) {
      for (int c = 0; c < kColumns; c++) {
        copy = grid[r][c];
        read += copy.empty() ? 0 : 1;
      }
    }
    benchmark::DoNotOptimize(read);
  }
}

// Builds the name the benchmark library gives a run with one argument, such as
// "BM_table_fill_read/10000".
std::string run(const char* name, int n) { return std::string(name) + "/" + std::to_string(n); }

}  // namespace

int main(int argc, char** argv) {
  // Diagnostics of the class would cost more than the work measured.
  static char level[] = "UIF_DEBUG_LEVEL=0";
  // putenv keeps the pointer instead of copying the text, which is why the array is static. The
  // variable is set before the level is reset.
  putenv(level);
  _uif_diag_reset_level();
  for (int n : {10000, 20000}) {
    benchmark::RegisterBenchmark("BM_table_fill_read", BM_table_fill_read)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_vector_fill_read", BM_vector_fill_read)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime ratios, ours / std::vector grid (below 1 is faster):\n");
  for (int n : {10000, 20000}) {
    std::string note = "(" + std::to_string(n) + " rows x 5, fill then read every cell)";
    print_ratio(reporter, run("BM_table_fill_read", n), run("BM_vector_fill_read", n),
                note.c_str());
  }
  std::printf("\nScaling, 20,000 / 10,000 rows (2 is linear):\n");
  // The larger size comes first, as the numerator, so a side that takes twice the time for twice
  // the rows prints 2.
  print_ratio(reporter, run("BM_table_fill_read", 20000), run("BM_table_fill_read", 10000),
              "(ours)");
  print_ratio(reporter, run("BM_vector_fill_read", 20000), run("BM_vector_fill_read", 10000),
              "(peer)");
  benchmark::Shutdown();
  return 0;
}
