// libFuzzer target of the readers of names and texts that come from outside
// the program: the resource-text translation ("base|translation" with its
// escapes and quotes, in every mode), remote file-system names
// ("fs||name.type.version": the test, the bars' removal, the split and the
// composition from parts), version suffixes, and the search by object type
// for the input as a name, under a private platform root made at start and
// removed at exit. The first byte picks the object type; the rest is the
// text in UTF-16LE, and its units 0x0001 cut it into the parts of a composed
// name.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/wtext.h"
#include "messages/remotefs.h"
#include "messages/restext.h"
#include "messages/typesearch.h"
#include "platform/base.h"
#include "platform/paths.h"
#include "platform/tests/fuzz_root.h"

namespace {

constexpr size_t kUnitLimit = 600;  // longer texts add time, not paths
constexpr size_t kOutUnits = 1024;  // far above every result's limit
const int32_t TYPES[] = {ZEL_OBJ_PRT, ZEL_OBJ_SEC, ZEL_OBJ_FRM, 1, 3, 7, -1, 0};

std::string g_root;

[[noreturn]] void fail_hard(const char* why) { fuzz_fail_hard("fuzz_text_names", why); }

void start() {
  g_root = fuzz_make_root("fuzz_text_names");
  if (freopen("/dev/null", "w", stdout) == nullptr) fail_hard("cannot quiet standard output");
}

size_t units_of(const ZelWchar* text) {
  size_t n = 0;
  while (text[n] != 0) n++;
  return n;
}

void pick_every_mode(const std::vector<ZelWchar>& text) {
  for (int mode = TEXT_TRANSLATION_BASE; mode <= TEXT_TRANSLATION_RAW; mode++) {
    ZelWchar* picked = text_translation_pick(text.data(), mode);
    if (picked == nullptr) continue;
    if (units_of(picked) > units_of(text.data())) fail_hard("a pick is longer than its text");
    rlsmem(picked);
  }
}

void remote_names(const std::vector<ZelWchar>& text) {
  zel_is_remote_name(text.data());
  std::vector<ZelWchar> copy(text);
  const size_t before = units_of(copy.data());
  if (zel_strip_remote_sep(copy.data()) == 1 && units_of(copy.data()) != before - 2) {
    fail_hard("the bars' removal took other than two units");
  }
  ZelWchar *dir = nullptr, *name = nullptr, *type = nullptr, *version = nullptr;
  if (parse_file(text.data(), &dir, &name, &type, &version) == 0) {
    if (dir != nullptr) units_of(dir);
    if (name != nullptr) units_of(name);
    if (type != nullptr) units_of(type);
    if (version != nullptr) units_of(version);
  }
  // The parts of a composed name, cut at the units 0x0001.
  std::vector<std::vector<ZelWchar>> parts(3);
  size_t part = 0;
  for (size_t i = 0; text[i] != 0; i++) {
    if (text[i] == 1 && part < 2) {
      part++;
      continue;
    }
    parts[part].push_back(text[i]);
  }
  for (auto& p : parts) p.push_back(0);
  std::vector<ZelWchar> out(kOutUnits, 0);
  const int version_number = static_cast<int>(text.size() % 7) - 1;
  if (zel_compose_remote_name(parts[0].data(), parts[1].data(), parts[2].data(), version_number,
                              out.data()) == 0 &&
      units_of(out.data()) >= kOutUnits) {
    fail_hard("a composed name passes its room");
  }
}

void searches(const std::vector<ZelWchar>& text, int32_t type) {
  std::vector<ZelWchar> out(kOutUnits, 0);
  zel_resolve_version_ws(text.data(), out.data(), 1);
  zel_resolve_version_ws(text.data(), out.data(), 0);
  zel_version_exists(text.data());
  int hook = 0;
  zel_search_by_type(type, text.data(), out.data(), &hook);
  zel_search_by_type_ext(type, text.data(), out.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_root.empty()) start();
  if (size == 0) return 0;
  const int32_t type = TYPES[data[0] % (sizeof TYPES / sizeof TYPES[0])];
  std::vector<ZelWchar> text;
  for (size_t i = 1; i + 1 < size && text.size() < kUnitLimit; i += 2) {
    const auto unit = static_cast<ZelWchar>(data[i] | data[i + 1] << 8);
    if (unit == 0) break;
    text.push_back(unit);
  }
  text.push_back(0);
  pick_every_mode(text);
  remote_names(text);
  searches(text, type);
  return 0;
}
