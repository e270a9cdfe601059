// Component look-up by (device, component) over 10, 100 and 1,000 live
// devices, the names asked in other letter cases than registered:
// _uif_find_component against std::unordered_map keyed by folded names.
// Prints the time ratios at the end.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/ratio_reporter.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"

namespace {

// Both sides answer the same 64 queries over the same component trees. Fixture builds the trees,
// registers them for _uif_find_component and files the same pointers in nested maps under folded
// names, all before the timed loop. Its queries carry altered letter case, so each side has to
// match without regard to case while being timed. main registers every size for both functions and
// pairs the results by their generated names.
constexpr int kChildren = 8;  // components in each device
constexpr int kQueries = 64;  // look-ups per iteration, spread over the devices

struct Query {
  std::string device;
  std::string component;
};

std::string fold(const std::string& text) {
  std::string folded = text;
  // The cast to unsigned char matters because tolower is undefined for negative values other than
  // EOF, which a plain char can hold.
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

// Every other letter in upper case, so no query matches the registered bytes.
std::string flip_case(const std::string& text) {
  std::string flipped = text;
  for (size_t i = 0; i < flipped.size(); i++) {
    unsigned char c = static_cast<unsigned char>(flipped[i]);
    // Even positions go to upper case and odd ones to lower: "Dialog_0_Setup" becomes
    // "DiAlOg_0_sEtUp", and "Field0Value" becomes "FiElD0VaLuE".
    flipped[i] = static_cast<char>(i % 2 == 0 ? std::toupper(c) : std::tolower(c));
  }
  return flipped;
}

std::string device_name(int i) { return "Dialog_" + std::to_string(i) + "_Setup"; }
std::string child_name(int j) { return "Field" + std::to_string(j) + "Value"; }

// The peer: devices by folded name, then components by folded name.
using Peer = std::unordered_map<std::string, std::unordered_map<std::string, uifComponent*>>;

struct Fixture {
  std::vector<uifComponent*> devices;
  Peer peer;
  std::vector<Query> queries;

  explicit Fixture(int count) {
    // Starts from an empty registry, so devices of an earlier size are not found or searched in
    // this run.
    _uif_db_reset();
    for (int i = 0; i < count; i++) {
      uifComponent* top = _uif_component_new(device_name(i).c_str(), 40);
      // A top component is its own device; its children point to it as both parent and device.
      top->device = top;
      // The key is folded from the name the component holds, and the reference collects this
      // device's children in the loop below.
      auto& children = peer[fold(top->name)];
      for (int j = 0; j < kChildren; j++) {
        uifComponent* child = _uif_component_new(child_name(j).c_str(), 26);
        child->parent = top;
        child->device = top;
        _uif_add_children(top, &child, 1);
        children[fold(child->name)] = child;
      }
      // The 1 is the space the device is registered in; BM_uif_find_component passes the same
      // value, so the two must agree.
      _uif_db_register(1, top);
      devices.push_back(top);
    }
    for (int q = 0; q < kQueries; q++) {
      // 7919 shares no factor with 10, 100 or 1,000, so the step visits devices without early
      // repeats. With 10 devices the order is 0, 9, 8, 7 and so on; with 100 or 1,000 all 64
      // queries name different devices.
      int i = (q * 7919) % count;
      queries.push_back({flip_case(device_name(i)), flip_case(child_name(q % kChildren))});
    }
  }
  ~Fixture() {
    // The registry is emptied while the trees still exist, so it holds no pointer to a destroyed
    // device. The peer map only stores pointers and does not own them.
    _uif_db_reset();
    for (uifComponent*& top : devices) _uif_destroy_tree(&top);
  }
};

void BM_uif_find_component(benchmark::State& state) {
  Fixture fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const Query& q : fixture.queries) {
      uifComponent* found = _uif_find_component(q.device.c_str(), q.component.c_str(), 1);
      // A miss is reported as an error, so a failed look-up cannot pass for a fast one.
      if (found == nullptr) state.SkipWithError("not found");
      benchmark::DoNotOptimize(found);
    }
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_unordered_map_folded(benchmark::State& state) {
  Fixture fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const Query& q : fixture.queries) {
      // Each query folds its names, as a case-blind look-up must.
      auto device = fixture.peer.find(fold(q.device));
      uifComponent* found = nullptr;
      if (device != fixture.peer.end()) {
        // The component name is folded only after the device was found, and that second fold is
        // part of the measured cost.
        auto child = device->second.find(fold(q.component));
        if (child != device->second.end()) found = child->second;
      }
      if (found == nullptr) state.SkipWithError("not found");
      benchmark::DoNotOptimize(found);
    }
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}

std::string run_name(const char* bench, int count) {
  // Google Benchmark appends the argument after a slash, so count 100 gives
  // "BM_uif_find_component/100", the name the reporter sees.
  return std::string(bench) + "/" + std::to_string(count);
}

}  // namespace

int main(int argc, char** argv) {
  const int counts[] = {10, 100, 1000};
  for (int count : counts) {
    benchmark::RegisterBenchmark("BM_uif_find_component", BM_uif_find_component)->Arg(count);
    benchmark::RegisterBenchmark("BM_unordered_map_folded", BM_unordered_map_folded)->Arg(count);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime ratios, ours / unordered_map on folded names (below 1 is faster), "
              "%d look-ups in other letter cases, %d components a device:\n",
              kQueries, kChildren);
  for (int count : counts) {
    std::string note = "(" + std::to_string(count) + " devices)";
    print_ratio(reporter, run_name("BM_uif_find_component", count),
                run_name("BM_unordered_map_folded", count), note.c_str());
  }
  benchmark::Shutdown();
  return 0;
}
