// Every dialog form of the installation reads without a warning: a line the
// resource reader drops (a quoted list, an unknown attribute) leaves a
// dialog without what its code fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "setup/tests/zs_dialog_fixture.h"
#include "uif/uifsrc/tests/uif_fixture.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifwindow.h"

namespace {

// The framework's lines other than its parsing notes, the fonts that the
// test's empty defaults cannot give, an option menu the code fills later,
// and the graph engine's note on the general attributes a Tree also gets.
std::string diagnostics(const std::string& err) {
  std::istringstream lines(err);
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("UIF MESSAGE: Parsing file ", 0) == 0 || line.find("ont") != std::string::npos ||
        line.find("empty option list") != std::string::npos ||
        line.find("_uifGraphCreate: Unsupported attribute") != std::string::npos) {
      continue;
    }
    out += line + "\n";
  }
  return out;
}

// Warnings print from debug level 1.
class ZsForms : public ZsDialogTest {
 protected:
  void SetUp() override {
    ZsDialogTest::SetUp();
    SetEnvironmentVariableA("UIF_DEBUG_LEVEL", "1");
    _uif_diag_reset_level();
  }
  void TearDown() override {
    SetEnvironmentVariableA("UIF_DEBUG_LEVEL", nullptr);
    _uif_diag_reset_level();
    ZsDialogTest::TearDown();
  }
};

TEST_F(ZsForms, EveryFormReadsWithoutWarnings) {
  const std::filesystem::path dir = std::string(ZEL_BUILD_DATA_DIR) + "/text/usascii/resource";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".res") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  int read = 0;
  for (const auto& file : files) {
    const std::string name = file.stem().string();
    const std::string kind = form_kind(file);
    SCOPED_TRACE(name);
    std::string err;
    if (kind == "Client") {
      err = uif_stderr_of([&] { EXPECT_EQ(uif_create_client(name.c_str(), name.c_str(), nullptr, 0), 0); });
    } else if (kind == "Popup" || kind == "Layout") {
      err = uif_stderr_of(
          [&] { EXPECT_EQ(uif_create_blocking_popup(name.c_str(), name.c_str(), nullptr, 0), 0); });
    } else {
      continue;  // the main device is the application's own
    }
    made(name);
    read++;
    EXPECT_EQ(diagnostics(err), "") << err;
  }
  EXPECT_GT(read, 40);
}

}  // namespace
