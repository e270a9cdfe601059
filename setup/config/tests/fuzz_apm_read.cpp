// libFuzzer target of the application-manager file reader: any input is
// read to its end; the copied text is never longer than the input, every
// entry's strings came from quoted text of the input, and writing the
// entries back and reading the result gives the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "setup/config/zsappmgr.h"

namespace {

std::string entries_of(const AppmgrConfig* config) {
  std::string out;
  for (int list = 0; list < 2; list++) {
    char word[256], label[256], command[256];
    for (int i = 0; apm_get_entry(config, list, i, word, label, command); i++) {
      out += std::to_string(list) + "|" + word + "|" + label + "|" + command + "\n";
    }
  }
  return out;
}

AppmgrConfig* read_text(const std::string& text, std::string* copied) {
  FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (in == nullptr) return nullptr;
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  AppmgrConfig* config = apm_read(in, out);
  fclose(out);
  copied->assign(buffer, size);
  free(buffer);
  return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  // The reader works on text lines; a NUL ends a line's text early.
  if (text.find('\0') != std::string::npos) return 0;
  std::string copied;
  AppmgrConfig* config = read_text(text, &copied);
  if (config == nullptr) return 0;
  if (copied.size() > text.size()) abort();
  int quotes = 0;
  for (char ch : text) quotes += ch == '"';
  if (apm_count_entries(config, 0) + apm_count_entries(config, 1) > quotes) abort();

  // Entries whose texts can stand in the file read back unchanged.
  int writable = 1;
  for (const AppmgrEntry* e = config->start_head; e != nullptr; e = e->next) {
    if (!apm_command_ok(e->command)) writable = 0;
    std::string inner(e->label + 1, strlen(e->label) - 2);
    if (!apm_label_ok(inner.c_str())) writable = 0;
  }
  for (const AppmgrEntry* e = config->on_start_head; e != nullptr; e = e->next) {
    if (!apm_command_ok(e->command)) writable = 0;
  }
  if (writable) {
    char* buffer = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&buffer, &length);
    apm_write(config, out);
    fclose(out);
    std::string written(buffer, length);
    free(buffer);
    std::string again;
    AppmgrConfig* reread = read_text(written, &again);
    if (reread == nullptr || entries_of(reread) != entries_of(config)) abort();
    apm_free(reread);
  }
  apm_free(config);
  return 0;
}
