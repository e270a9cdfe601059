// libFuzzer target of the help readers on hostile files, under a private
// platform root made at start and removed at exit. Each input is cut in two
// (at its first 0xFF byte, else in the middle): the first part becomes the
// help configuration "kvx_help.txt" of the load point, the second the help
// map "smhelp.h" of a documentation directory that exists. The low bits of
// the first byte may put well-formed lines in front (a KVX_DOCS line naming
// that directory, "KVX_HELP " before the configuration's text, the map's
// start line), so that arbitrary bytes also reach the deeper readers. The
// readers then read the configuration, look for the browser, look topics up
// in the map (one taken from the input, one fixed) and check a list of
// directories taken from the input. No browser is ever started.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "files/pathforms.h"
#include "foundation/wtext.h"
#include "messages/htmlhelp.h"
#include "platform/base.h"
#include "platform/paths.h"

namespace {

// Windows-form names of the load point and of the help map of the
// documentation directory C:\d, on drive C: (the root's drive_c).
constexpr char LOAD_POINT[] = "C:\\zel";
constexpr char MAP_FILE[] = "C:\\d\\html\\usascii\\smhelp.h";
constexpr char FIXED_TOPIC[] = "ID_HELP_INDEX";
constexpr size_t kTopicLimit = 64;
constexpr size_t kListLimit = 512;
const char* const CLEARED_VARIABLES[] = {"KVX_DOCS", "KVX_HELP", "TMP", "TEMP"};

struct Harness {
  std::string root;
  std::string config;  // native path of kvx_help.txt
  std::string map;     // native path of smhelp.h
};

Harness* g_harness = nullptr;

void fail_hard(const char* why) {
  fprintf(stderr, "fuzz_help_files: %s\n", why);
  __builtin_trap();
}

bool write_file(const std::string& path, const std::string& text) {
  FILE* out = fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = fwrite(text.data(), 1, text.size(), out) == text.size();
  return fclose(out) == 0 && written;
}

void finish() {
  if (g_harness == nullptr) return;
  html_help_reset_state();
  std::error_code ignored;
  std::filesystem::remove_all(g_harness->root, ignored);
}

bool start(Harness* h) {
  char pattern[] = "/tmp/zelfuzz.XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) return false;
  h->root = made;
  const std::string drive_c = h->root + "/drive_c";
  h->config = drive_c + "/zel/text/kvx_help.txt";
  h->map = drive_c + "/d/html/usascii/smhelp.h";
  // The browser where a search of the documentation directory looks first,
  // so that a configuration naming the directory also finds it.
  const std::string browser =
      drive_c + "/d/" + zel_get_machine_name(zel_get_machine_type()) + "/netscape/netscape.exe";
  std::error_code error;
  std::filesystem::create_directories(drive_c + "/zel/text", error);
  std::filesystem::create_directories(drive_c + "/d/html/usascii", error);
  std::filesystem::create_directories(std::filesystem::path(browser).parent_path(), error);
  if (error || !write_file(browser, std::string())) return false;
  setenv("ZEL_PLATFORM_ROOT", h->root.c_str(), 1);
  for (char letter = 'A'; letter <= 'Z'; letter++) {
    const char name[] = {'Z', 'E', 'L', '_', 'D', 'R', 'I', 'V', 'E', '_', letter, 0};
    SetEnvironmentVariableA(name, nullptr);
  }
  for (const char* name : CLEARED_VARIABLES) SetEnvironmentVariableA(name, nullptr);
  SetEnvironmentVariableA("ZEL_DIRECTORY", LOAD_POINT);
  win_platform_reset();
  zel_set_lang_code(ZEL_LANG_ENGLISH);
  return true;
}

// A topic from the map's text: the word that starts where `where` points,
// up to a blank, a quote or a line end.
std::string topic_from(const uint8_t* map, size_t size, uint8_t where) {
  if (size == 0) return std::string();
  size_t at = where % size;
  std::string topic;
  while (at < size && topic.size() < kTopicLimit && strchr(" \t\r\n\"", map[at]) == nullptr &&
         map[at] != 0) {
    topic.push_back(static_cast<char>(map[at++]));
  }
  return topic;
}

void look_up(const char* topic) {
  char page[HTML_HELP_PATH_SIZE];
  page[0] = 0;
  if (html_help_lookup_topic(topic, page, MAP_FILE, 1) == 1 &&
      memchr(page, 0, sizeof page) == nullptr) {
    fail_hard("a page is not terminated");
  }
  char map_file[HTML_HELP_PATH_SIZE];
  html_help_find_page(topic, map_file, page);
  if (memchr(page, 0, sizeof page) == nullptr || memchr(map_file, 0, sizeof map_file) == nullptr) {
    fail_hard("a found page or map name is not terminated");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Anything printed on the way would only clutter the run's log.
  if (freopen("/dev/null", "w", stdout) == nullptr) return 0;
  g_harness = new Harness;
  if (!start(g_harness)) fail_hard("the documentation tree could not be made");
  atexit(finish);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* cut = static_cast<const uint8_t*>(memchr(data, 0xFF, size));
  const size_t config_size = cut != nullptr ? static_cast<size_t>(cut - data) : size / 2;
  const uint8_t* map = data + config_size + (cut != nullptr ? 1 : 0);
  const size_t map_size = size - static_cast<size_t>(map - data);
  const uint8_t shape = size > 0 ? data[0] : 0;
  std::string config;
  if ((shape & 1) != 0) config += "KVX_DOCS C:\\d~C:\\zel\n";
  if ((shape & 2) != 0) config += "KVX_HELP ";
  config.append(reinterpret_cast<const char*>(data), config_size);
  std::string map_text = (shape & 4) != 0 ? "<ID_MAP>\n" : "";
  map_text.append(reinterpret_cast<const char*>(map), map_size);
  if (!write_file(g_harness->config, config) || !write_file(g_harness->map, map_text)) {
    fail_hard("the input's files could not be written");
  }

  html_help_reset_state();
  const char* docs = html_help_read_config(nullptr);
  if (docs != nullptr && strlen(docs) > config.size()) {
    // Every directory kept comes from the configuration's text.
    fail_hard("the documentation list is longer than the configuration");
  }
  html_help_find_browser();

  const std::string topic = topic_from(map, map_size, size > 1 ? data[1] : 0);
  look_up(topic.c_str());
  look_up(FIXED_TOPIC);

  char list[kListLimit + 1];
  const size_t list_size = std::min(config_size, kListLimit);
  if (list_size > 0) memcpy(list, data, list_size);
  list[list_size] = 0;
  const char* existing = html_help_existing_dirs(list);
  if (existing == nullptr || strlen(existing) > list_size) {
    fail_hard("the existing directories are not a part of the list");
  }
  return 0;
}
