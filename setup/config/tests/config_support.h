// What the configuration tests share: the setup fixture with a product
// chosen, script paths of a load point, and golden files.
#pragma once
#include <string>

#include "setup/config/zscmdfile.h"
#include "setup/tests/setup_support.h"

class ConfigTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    zs_set_prodname("zelvantel");
  }
  // Native path of the script <load point>/bin/<cmd>.bat of C:\kvx.
  std::string script(const std::string& cmd, const std::string& lp = "kvx") const {
    return c(lp + "/bin/" + cmd + ".bat");
  }
  // A file set to 0555 keeps no write bit (the platform drops the execute
  // bits of files that are not programs).
  static bool read_only(const std::string& native) {
    int mode = mode_of(native);
    return mode >= 0 && (mode & 0222) == 0;
  }
  bool exists(const std::string& native) const { return std::filesystem::exists(native); }
  // Stdout of `run`, for the writers' error lines.
  template <typename F>
  static std::string stdout_of(F run) {
    fflush(stdout);
    testing::internal::CaptureStdout();
    run();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
};

// A golden file of tests/golden; with ZS_WRITE_GOLDEN set the test writes
// it instead (to review the change and commit it).
inline std::string golden_path(const std::string& name) {
  return std::string(ZS_GOLDEN_DIR) + "/" + name;
}
inline void expect_golden(const std::string& name, const std::string& text) {
  if (getenv("ZS_WRITE_GOLDEN") != nullptr) {
    write_native(golden_path(name), text);
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(golden_path(name))) << name;
  EXPECT_EQ(text, read_native(golden_path(name))) << name;
}
