// libFuzzer target of two readers of text files that come from outside:
// string-list files (read as multibyte and as wide lists, in text and binary
// streams) and the tolerance compare of numeric text files, whose number
// reader takes every token of both files. Everything runs under a private
// platform root made at start and removed at exit. The first byte of an
// input picks the reader and its flags; for the compare the rest is cut in
// two files at its first 0xFF byte (else in the middle).
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "files/streams.h"
#include "files/tolcmp.h"
#include "foundation/ptrarray.h"
#include "foundation/strlistio.h"
#include "platform/base.h"
#include "platform/paths.h"
#include "platform/tests/fuzz_root.h"

namespace {

constexpr size_t kInputLimit = 1u << 16;  // longer inputs add time, not paths
constexpr char LIST_FILE[] = "C:\\list.txt";
constexpr char FIRST_FILE[] = "C:\\first.dat";
constexpr char SECOND_FILE[] = "C:\\second.dat";

std::string g_root;

[[noreturn]] void fail_hard(const char* why) { fuzz_fail_hard("fuzz_file_readers", why); }

void start() {
  g_root = fuzz_make_root("fuzz_file_readers");
  // The compare reports every difference on standard output.
  if (freopen("/dev/null", "w", stdout) == nullptr) fail_hard("cannot quiet standard output");
}

std::string native(const char* name) { return g_root + "/drive_c/" + (name + 3); }

void read_lists(const std::string& text, int32_t kind) {
  if (!fuzz_write_file(native(LIST_FILE), text)) fail_hard("cannot write the list file");
  for (int wide = 0; wide < 2; wide++) {
    PF_File_Ptr stream = nullptr;
    if (pfu_fopen(LIST_FILE, PFU_READ, kind, 512, &stream) != PFU_SUCCESS) {
      fail_hard("cannot open the list file");
    }
    if (wide != 0) {
      ZelWchar** list = zel_wstrlist_read(stream);
      if (list != nullptr) xar_ptr_free_mem(&list);
    } else {
      char** list = zel_strlist_read(stream);
      if (list != nullptr) xar_ptr_free_mem(&list);
    }
    pfu_fclose(&stream);
  }
}

void compare(const std::string& text, uint8_t flags) {
  size_t cut = text.find('\xff');
  if (cut == std::string::npos) cut = text.size() / 2;
  const std::string first = text.substr(0, cut);
  const std::string second = cut < text.size() ? text.substr(cut + 1) : std::string();
  if (!fuzz_write_file(native(FIRST_FILE), first) || !fuzz_write_file(native(SECOND_FILE), second)) {
    fail_hard("cannot write the compared files");
  }
  const int blank = flags & 1;
  const int int_tol = (flags >> 1) & 1;
  const double abs_eps = (flags & 4) != 0 ? 1e-6 : 0.0;
  const double rel_eps = (flags & 8) != 0 ? 1e-3 : 0.0;
  const std::string a = native(FIRST_FILE);
  const std::string b = native(SECOND_FILE);
  // The report goes to the current directory: drive C: for the compare, so
  // that nothing is left where the fuzzer runs (its corpus paths are
  // relative to it).
  const std::string drive_c = g_root + "/drive_c";
  char here[4096];
  if (getcwd(here, sizeof here) == nullptr || chdir(drive_c.c_str()) != 0) {
    fail_hard("cannot enter drive C:");
  }
  tol_compare_files(a.c_str(), b.c_str(), blank, int_tol, abs_eps, rel_eps);
  tol_compare_files_any_order(a.c_str(), b.c_str(), blank, int_tol, abs_eps, rel_eps);
  tol_compare_mp_files(a.c_str(), b.c_str());
  if (chdir(here) != 0) fail_hard("cannot go back");
  // The report grows with every difference: it goes after each input.
  std::error_code ignored;
  std::filesystem::remove(drive_c + "/" + TOL_REPORT_FILE, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_root.empty()) start();
  if (size == 0 || size > kInputLimit) return 0;
  const uint8_t selector = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (selector % 3) {
    case 0:
      read_lists(text, PFU_Text);
      break;
    case 1:
      read_lists(text, PFU_Binary);
      break;
    default:
      compare(text, static_cast<uint8_t>(selector >> 2));
      break;
  }
  return 0;
}
