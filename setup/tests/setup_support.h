// What the setup's tests share: a private platform root with the
// built message catalogue started, small file fixtures on drive C:, and
// the expected text of a catalogue message.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "files/coreinit.h"
#include "foundation/getmem.h"
#include "foundation/wtext.h"
#include "messages/msgcat.h"
#include "messages/search.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/tests/temp_root.h"
#include "setup/zsmain.h"
#include "setup/zsstate.h"
#include "setup/zsuif.h"

// The built catalogue's system directory, in Windows form.
inline std::string catalogue_dir() {
  char windows[1024];
  if (!win_from_native_path(ZEL_BUILD_DATA_DIR, windows, sizeof windows)) return "";
  return windows;
}

inline void start_setup_catalogue() {
  mstg_reset();
  zel_search_store_reset();
  Initialize_Toolkit_File_Man("ZELSETUP", catalogue_dir().c_str());
  MstgDirEntry* dirs = mstg_build_message_dirs();
  mstg_init(dirs);
  rlsmem(dirs);
}

inline std::string narrow(const ZelWchar* text) {
  char out[4 * 512];
  wstostr(out, text);
  return out;
}

// The text of a message as the setup shows it.
template <typename... Args>
std::string msg(int number, Args... args) {
  ZelWchar text[256] = {};
  message_translate(text, 256, number, args...);
  return narrow(text);
}

inline void write_native(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_native(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline int mode_of(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// The kind of a resource file's form: the first word of its first line that
// is not a comment ("Client", "Popup", "Layout"...).
inline std::string form_kind(const std::filesystem::path& file) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '!') continue;
    std::istringstream words(line);
    std::string word;
    words >> word;
    return word;
  }
  return "";
}

// Every test: its own platform root, the catalogue, a fresh state, no
// injected faults, no trace lines.
class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEnvironmentVariableA("UIF_DEBUG_LEVEL", nullptr);
    SetEnvironmentVariableA("ZELSETUP_USERPRIV", nullptr);
    win_fault_reset();
    start_setup_catalogue();
    zs_init_state();
    zs_set_machname("i486_win95");
  }
  void TearDown() override {
    win_fault_reset();
    SetEnvironmentVariableA("UIF_DEBUG_LEVEL", nullptr);
  }
  // Native path of a name under drive C:'s root.
  std::string c(const std::string& rel) const { return root_.drive_c() + "/" + rel; }
  // The names in a native directory.
  static std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempPlatformRoot root_;
};

// Standard input read from a file holding `text` for as long as it lives.
class PipedInput {
 public:
  PipedInput(const std::string& path, const std::string& text) {
    write_native(path, text);
    __fpurge(stdin);
    saved_ = dup(STDIN_FILENO);
    const int fd = open(path.c_str(), O_RDONLY);
    dup2(fd, STDIN_FILENO);
    close(fd);
    clearerr(stdin);
  }
  ~PipedInput() {
    __fpurge(stdin);
    dup2(saved_, STDIN_FILENO);
    close(saved_);
    clearerr(stdin);
  }
  PipedInput(const PipedInput&) = delete;
  PipedInput& operator=(const PipedInput&) = delete;

 private:
  int saved_ = -1;
};
