// libFuzzer target of uif_manage_text's file reader. The first byte of an
// input picks the access mode (lines, tokens, or a mode the reader refuses);
// the rest is the file, read under a private platform root. Every string
// read must be bounded by the line limit and the reader must never crash.
#include <stdio.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "foundation/wstring.h"
#include "foundation/wtext.h"
#include "platform/paths.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uiftext.h"

namespace {

std::string g_root;
std::string g_file;

void finish() {
  _uif_text_reset();
  std::error_code ignored;
  if (!g_root.empty()) std::filesystem::remove_all(g_root, ignored);
}

[[noreturn]] void fail_hard(const char* why) {
  fprintf(stderr, "fuzz_uif_text: %s\n", why);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/zeluiftext.XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) fail_hard("no temporary root");
  g_root = made;
  g_file = g_root + "/input.txt";
  setenv("ZEL_PLATFORM_ROOT", g_root.c_str(), 1);
  win_platform_reset();
  zel_set_lang_code(ZEL_LANG_ENGLISH);
  setenv("UIF_DEBUG_LEVEL", "2", 1);
  _uif_diag_reset_level();
  atexit(finish);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t mode = size > 0 ? data[0] % 3 : 1;  // 2 is refused
  FILE* out = fopen(g_file.c_str(), "wb");
  if (out == nullptr) fail_hard("cannot write the input");
  if (size > 1 && fwrite(data + 1, 1, size - 1, out) != size - 1) fail_hard("short write");
  fclose(out);
  ZelWchar* const* strings = nullptr;
  int32_t n = _uif_text_file_read(g_file.c_str(), mode, &strings);
  if (n < 0 || (mode == 2 && n != 0)) fail_hard("bad count");
  for (int32_t i = 0; i < n; i++) {
    if (strings[i] == nullptr || zel_wstrlen(strings[i]) > UIF_TEXT_LINE_MAX)
      fail_hard("unbounded");
  }
  return 0;
}
