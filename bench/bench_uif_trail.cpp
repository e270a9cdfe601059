// Trails: replaying a generated 10,000-action trail against dispatching the
// same events directly, and recording those events against fprintf of the
// same lines. Prints the time ratios at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/ratio_reporter.h"
#include "foundation/wtext.h"
#include "messages/search.h"
#include "platform/paths.h"
#include "uif/uifsrc/tests/fake_backend.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdefaults.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifmode.h"
#include "uif/uifsrc/uifplay.h"
#include "uif/uifsrc/uiftrail.h"
#include "uif/uifsrc/uifvalue.h"
#include "uif/uifsrc/uifwindow.h"

namespace {

// setup writes a small form and a trail to a temporary root, creates the form's popup and keeps
// pointers to its button and its list. The benchmarks then work on the same alternating sequence,
// even actions activating the button and odd ones selecting in the list. Replay gets its events
// from the trail file, direct dispatch sends them to the two components, recording writes them to
// a new trail, and the last benchmark prints comparable lines itself. The popup is not destroyed
// between runs, so the two pointers serve all of them.
constexpr int kActions = 10000;
std::string g_root;
uifComponent* g_go = nullptr;
uifComponent* g_pick = nullptr;
long g_calls = 0;

// Set for both components in setup. It does one increment, so the callback itself adds next to
// nothing to the times.
void counted(void*, intptr_t, uifCallbackInfo*) { g_calls++; }

// Compares the text of the name, not the pointer, and returns null for names other than
// "trail_dir". The directory corresponds to drive_c/trails, which setup creates.
const char* trail_dir(const char* name) {
  return std::string(name) == "trail_dir" ? "C:\\trails" : nullptr;
}

// Half picks of a button, half list selections with one value line.
std::string generated_trail() {
  // After these two lines come 5,000 picks of one line and 5,000 selections of two, 15,000 lines
  // in all.
  std::string text = "! Trail file version No. 3 2 app\n! Bench\n";
  for (int i = 0; i < kActions; i++) {
    if (i % 2 == 0) {
      text += "# pick \"form\" \"go\" \n";
    } else {
      text += "# select \"form\" \"pick\" \n  \"b\" \"b\" \n";
    }
  }
  return text;
}

void setup() {
  char pattern[] = "/tmp/zeltrailbench.XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) std::exit(1);
  g_root = made;
  std::filesystem::create_directories(g_root + "/drive_c/sys");
  std::filesystem::create_directories(g_root + "/drive_c/trails");
  // The names here must agree with the trail text and with the lookups below: the popup is created
  // as "form", and its components are "pick", "go" and "ok".
  std::ofstream(g_root + "/drive_c/sys/form.res")
      << "Popup Title \"Form\"\npick Pick List items ( a b c )\ngo Go PushButton PlaceBelow pick\n"
         "ok OK PushButton PlaceBelow go\n";
  std::ofstream(g_root + "/drive_c/bench.txt") << generated_trail();
  // Both variables are set before the two resets that follow them.
  setenv("ZEL_PLATFORM_ROOT", g_root.c_str(), 1);
  setenv("UIF_DEBUG_LEVEL", "0", 1);
  win_platform_reset();
  _uif_diag_reset_level();
  zel_set_lang_code(ZEL_LANG_ENGLISH);
  zel_search_store_reset();
  zel_search_component_set_dir(u"UIF_SYSTEM_RESOURCE", u"C:\\sys\\");
  fake_backend_install();
  _uif_register_classes();
  _uif_defaults_init();
  uifAttribute font{UIF_ATTR_DEFAULT_FONT, reinterpret_cast<intptr_t>(u"System"), 0};
  _uif_defaults_add(UIF_GLOBAL_DEFAULTS, &font, 1, 0);
  // The braces zero the other links, so system_value is the only one supplied.
  uifTrailLinks links{};
  links.system_value = &trail_dir;
  _uif_trail_set_links(&links);
  uif_create_popup("form", "form", nullptr, 0);
  _uif_process_create_list();
  // The lookups come after the create list has been processed, and the benchmarks use the
  // resulting pointers without a null check.
  g_go = _uif_find_component("form", "go", UIF_SPACE_LIVE);
  g_pick = _uif_find_component("form", "pick", UIF_SPACE_LIVE);
  uif_set_callback("form", "go", &counted, nullptr, 0, nullptr, 0);
  // The list's callback is tied to the select reason through this attribute; the button's is set
  // without one.
  uifAttribute select{UIF_OPT_CALLBACK_REASON, UIF_REASON_SELECT, 0};
  uif_set_callback("form", "pick", &counted, nullptr, 0, &select, 1);
  uif_oos_crash_policy(2, nullptr);
}

// The selection matches the trail's value line: "b" is the second of the items a b c, so its
// position counted from zero is 1. The cast drops const from a literal, so nothing may write
// through this pointer.
ZelWchar* g_names[] = {const_cast<ZelWchar*>(u"b")};
int32_t g_positions[] = {1};

void BM_trail_replay(benchmark::State& state) {
  for (auto _ : state) {
    // The trail is opened again on each iteration because the stepping below runs until trail mode
    // ends. Opening is therefore part of the replay time.
    if (_uif_trail_open("C:\\bench.txt", "app", 4) != 0) {
      state.SkipWithError("trail not opened");
      break;
    }
    while (_uif_get_trail_mode()) _uif_trail_play_step();
  }
  state.SetItemsProcessed(state.iterations() * kActions);
}

void BM_direct_dispatch(benchmark::State& state) {
  // One selection serves every odd action, so no time goes into building it inside the loop.
  uifListSelection selection{1, g_names, g_positions};
  for (auto _ : state) {
    for (int i = 0; i < kActions; i++) {
      if (i % 2 == 0) {
        _uif_dispatch_event(g_go, UIF_REASON_ACTIVATE, nullptr);
      } else {
        _uif_dispatch_event(g_pick, UIF_REASON_SELECT, &selection);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kActions);
}

void BM_trail_record(benchmark::State& state) {
  uifListSelection selection{1, g_names, g_positions};
  for (auto _ : state) {
    // Resetting and starting the recording happen with the clock stopped, so the time covers the
    // 10,000 record calls.
    state.PauseTiming();
    _uif_trail_recording_reset();
    uif_set_trail_file_name("app");
    _uif_trail_start_recording("app", 4, 2, "Bench", 0);
    state.ResumeTiming();
    for (int i = 0; i < kActions; i++) {
      if (i % 2 == 0) {
        _uif_trail_record_event(g_go, UIF_REASON_ACTIVATE, nullptr, 1);
      } else {
        _uif_trail_record_event(g_pick, UIF_REASON_SELECT, &selection, 1);
      }
    }
    state.PauseTiming();
    std::string path = _uif_trail_file_path();
    _uif_trail_recording_reset();
    // Deleting and recreating the directory leaves it empty for the next iteration's recording.
    std::filesystem::remove_all(g_root + "/drive_c/trails");
    std::filesystem::create_directories(g_root + "/drive_c/trails");
    // The clock must be running when the loop comes round, since the next iteration begins by
    // pausing it.
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kActions);
}

// The same lines through one buffered stream.
void BM_fprintf_lines(benchmark::State& state) {
  std::string path = g_root + "/drive_c/plain.txt";
  for (auto _ : state) {
    // Mode "w" truncates the file, so it does not grow from one iteration to the next. Opening and
    // closing are timed too.
    FILE* out = std::fopen(path.c_str(), "w");
    for (int i = 0; i < kActions; i++) {
      if (i % 2 == 0) {
        // A pick prints two lines, this one and the action, and a selection prints its action and
        // a value line, so one iteration writes 20,000 lines.
        std::fprintf(out, "%c %s\n", '!', "Button Pick \"Go\"");
        std::fprintf(out, "%c %s \"%s\" \"%s\" \n", '#', "pick", "form", "go");
      } else {
        std::fprintf(out, "%c %s \"%s\" \"%s\" \n", '#', "select", "form", "pick");
        std::fprintf(out, "%c %s \n", ' ', " \"b\" \"b\"");
      }
    }
    std::fclose(out);
  }
  state.SetItemsProcessed(state.iterations() * kActions);
}

}  // namespace

int main(int argc, char** argv) {
  setup();
  benchmark::RegisterBenchmark("BM_trail_replay", BM_trail_replay)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_direct_dispatch", BM_direct_dispatch)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_trail_record", BM_trail_record)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_fprintf_lines", BM_fprintf_lines)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime ratios over %d actions:\n", kActions);
  print_ratio(reporter, "BM_trail_replay", "BM_direct_dispatch", "replay / direct dispatch");
  print_ratio(reporter, "BM_trail_record", "BM_fprintf_lines",
              "recording (one write and flush per action) / buffered fprintf");
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(g_root, ignored);
  return 0;
}
