// libFuzzer target of the message catalogue's index ("mstg.ndx"): its lines
// name message files with their ranges, or bare files whose own header gives
// the range. Each input is cut at its first 0xFF byte (else in the middle):
// the first part is the index, the second the content of every message file
// it names. Both reach the catalogue through its search hook, as a stream
// the catalogue did not open itself; the texts of each declared file's first
// and last numbers and of a number from the input are then looked up, which
// loads the files. A private platform root is made at start and removed at
// exit; the catalogue is reset after every input.
#include <stdio.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "files/coreinit.h"
#include "foundation/getmem.h"
#include "foundation/hook.h"
#include "foundation/wtext.h"
#include "messages/msgcat.h"
#include "platform/base.h"
#include "platform/paths.h"

namespace {

constexpr size_t kInputLimit = 1u << 16;  // longer inputs add time, not paths

struct Harness {
  std::string root;
  std::string index;    // the input's index part
  std::string content;  // the input's message-file part
};

Harness* g_harness = nullptr;

void fail_hard(const char* why) {
  fprintf(stderr, "fuzz_mstg_index: %s\n", why);
  __builtin_trap();
}

// The catalogue's search hook: the index for "mstg.ndx", the input's file
// content for any other name.
FILE* serve(const ZelWchar* os_name, ZelWchar* opened) {
  char name[1024];
  wstostr(name, os_name);
  const std::string wanted = name;
  const bool index = wanted.size() >= 8 && wanted.compare(wanted.size() - 8, 8, "mstg.ndx") == 0;
  std::string& text = index ? g_harness->index : g_harness->content;
  if (text.empty()) return nullptr;  // fmemopen needs a byte at least
  opened[0] = 0;
  return fmemopen(text.data(), text.size(), "rb");
}

void finish() {
  if (g_harness == nullptr) return;
  mstg_reset();
  std::error_code ignored;
  std::filesystem::remove_all(g_harness->root, ignored);
}

void start() {
  static Harness harness;
  g_harness = &harness;
  char pattern[] = "/tmp/zelfuzz.XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) fail_hard("no temporary root");
  harness.root = made;
  std::filesystem::create_directories(harness.root + "/drive_c/zel");
  setenv("ZEL_PLATFORM_ROOT", harness.root.c_str(), 1);
  win_platform_reset();
  Initialize_Toolkit_File_Man("zel", "C:\\zel");
  MstgSearchHookFunc typed = serve;
  ZelHookFunc hook;
  static_assert(sizeof hook == sizeof typed);
  memcpy(&hook, &typed, sizeof hook);
  zel_rebind(MSTG_SEARCH_HOOK, hook, nullptr);
  atexit(finish);
}

size_t units_of(const ZelWchar* text) {
  size_t n = 0;
  if (text != nullptr) {
    while (text[n] != 0) n++;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_harness == nullptr) start();
  if (size == 0 || size > kInputLimit) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find('\xff');
  if (cut == std::string::npos) cut = size / 2;
  g_harness->index = input.substr(0, cut);
  g_harness->content = cut < size ? input.substr(cut + 1) : std::string();

  mstg_reset();
  MstgDirEntry* dirs = mstg_build_message_dirs();
  mstg_init(dirs);
  rlsmem(dirs);
  mstg_load_index();
  int32_t asked = 0;
  if (size >= 4) memcpy(&asked, data + size - 4, sizeof asked);
  volatile size_t units = units_of(mstg_find_text(asked));
  for (int32_t i = 0; i < mstg_index_count() && i < 64; i++) {
    const MstgFileDesc* desc = mstg_index_at(i);
    if (desc == nullptr) fail_hard("an index position inside the count gives no file");
    const int32_t first = desc->first;
    const int32_t last = desc->last;
    units = units + units_of(mstg_find_text(first)) + units_of(mstg_find_text(last));
  }
  (void)units;
  mstg_reset();
  return 0;
}
