// The environment table, the privilege test, registry records and the
// install counters.
#include "setup/zspriv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/winreg.h"
#include "foundation/tests/death_support.h"
#include "platform/registry.h"
#include "platform/tests/run_program.h"
#include "setup/tests/setup_support.h"

namespace {

// Runs the registry records, install counters, privilege tests and environment table under two
// user ids. The fixture resets the registry and then takes on OWNER, who thereby owns the machine
// hive; tests switch to PLAIN_USER to be refused and back to OWNER before they inspect the store.
// That order matters because the helpers report a key they may not open just like one that is
// missing. Environment variables belong to the process, so tests clear what they set.
constexpr uint32_t OWNER = 5001;
constexpr uint32_t PLAIN_USER = 5002;

class ZsPriv : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    win_registry_reset();
    win_registry_set_test_uid(OWNER);  // makes the store and owns the machine hive
  }
  void TearDown() override {
    // Ends the assumed user id, so that tests of other fixtures do not inherit it.
    win_registry_set_test_uid(-1);
    win_registry_reset();
    SetEnvironmentVariableA("ZELSETUP_USERPRIV", nullptr);
    SetupTest::TearDown();
  }
  static bool test_key_exists() {
    HKEY key = nullptr;
    // Opens for reading and creates nothing, so looking for the key cannot bring it into being.
    const LONG r = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\KVX\\__KVX_TESTPROD__", 0,
                                 KEY_READ, &key);
    if (r == ERROR_SUCCESS) RegCloseKey(key);
    return r == ERROR_SUCCESS;
  }
  // The keys below the family's key, as the owner sees them.
  static std::vector<std::string> family_keys() {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\KVX", 0, KEY_READ, &key) != ERROR_SUCCESS) {
      return names;
    }
    char name[256];
    for (DWORD i = 0;; i++) {
      // RegEnumKeyExA overwrites size with the length of the name it found, so the full buffer
      // size has to be set again for each key.
      DWORD size = sizeof name;
      if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.emplace_back(name);
    }
    RegCloseKey(key);
    return names;
  }
};

TEST_F(ZsPriv, CountersCountEachKindOfInstallation) {
  EXPECT_EQ(zs_count_install(0, "C:\\kvx"), 1);
  char text[256];
  EXPECT_EQ(zs_reg_get("ZELSETUP", "num_installs", text), 1);
  EXPECT_STREQ(text, "1");
  EXPECT_EQ(zs_reg_get("ZELSETUP", "install1", text), 1);
  EXPECT_STREQ(text, "C:\\kvx");
  // A second installation of the same kind raises the count to 2 and is recorded as install2,
  // while install1 keeps its path.
  EXPECT_EQ(zs_count_install(0, "D:\\second"), 1);
  EXPECT_EQ(zs_reg_get("ZELSETUP", "num_installs", text), 1);
  EXPECT_STREQ(text, "2");
  EXPECT_EQ(zs_reg_get("ZELSETUP", "install2", text), 1);
  EXPECT_STREQ(text, "D:\\second");
  EXPECT_EQ(zs_reg_get("ZELSETUP", "install1", text), 1);
  EXPECT_STREQ(text, "C:\\kvx");
  // Kind 45 has its own counter and record names, so it starts at 1 although two installations of
  // kind 0 are already counted.
  EXPECT_EQ(zs_count_install(45, "C:\\pdm"), 1);
  EXPECT_EQ(zs_reg_get("ZELSETUP", "num_pdm_installs", text), 1);
  EXPECT_STREQ(text, "1");
  EXPECT_EQ(zs_reg_get("ZELSETUP", "pdm_install1", text), 1);
  EXPECT_STREQ(text, "C:\\pdm");
  // A counter that is not a number starts again at 1.
  ASSERT_EQ(zs_reg_set("ZELSETUP", "num_zelmn_installs", "lots"), 1);
  EXPECT_EQ(zs_count_install(50, "C:\\mn"), 1);
  EXPECT_EQ(zs_reg_get("ZELSETUP", "num_zelmn_installs", text), 1);
  EXPECT_STREQ(text, "1");
}

TEST_F(ZsPriv, RecordsReadBackAndMissingOnesAreEmpty) {
  // Starts with old text to show that a failed read empties the buffer instead of leaving it.
  char text[256] = "old";
  EXPECT_EQ(zs_reg_get("nokey", "v", text), 0);
  EXPECT_STREQ(text, "");
  ASSERT_EQ(zs_reg_set("k", "v", "value"), 1);
  EXPECT_EQ(zs_reg_get("k", "none", text), 0);
  EXPECT_STREQ(text, "");
  const std::string long_value(900, 'v');
  ASSERT_EQ(zs_reg_set("k", "long", long_value.c_str()), 1);
  EXPECT_EQ(zs_reg_get("k", "long", text), 1);
  // The field holds 256 bytes, 255 characters and the closing zero, so the 900 characters come
  // back cut but still count as found.
  EXPECT_EQ(std::string(text), long_value.substr(0, 255));  // bounded by the field
}

TEST_F(ZsPriv, PrivilegeTestByWhoAsks) {
  SetEnvironmentVariableA("UIF_DEBUG_LEVEL", "1");
  struct Case {
    const char* name;
    uint32_t uid;
    bool variable;
    int result;
    const char* trace;
  };
  const Case cases[] = {
      {"owner", OWNER, false, 1, ""},
      {"user without rights", PLAIN_USER, false, 0, "ZELSETUP INFO:  can't access registry\n"},
      {"user without rights, variable set", PLAIN_USER, true, 1, ""},
      {"owner, variable set", OWNER, true, 1, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    win_registry_set_test_uid(k.uid);
    // Passing nullptr deletes the variable, so no case inherits it from the one before.
    SetEnvironmentVariableA("ZELSETUP_USERPRIV", k.variable ? "" : nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(zs_priv_test(), k.result);
    EXPECT_EQ(captured(), k.trace);
    EXPECT_EQ(zs_check_priv(), k.result);
    char text[256] = "";
    testing::internal::CaptureStdout();
    EXPECT_EQ(zs_check_admin(text), k.result);
    // The opposite answer to zs_check_admin: 1 - 1 = 0 for the owner, 1 - 0 = 1 for a user without
    // rights.
    EXPECT_EQ(zs_lacks_admin(text), 1 - k.result);
    captured();
    EXPECT_EQ(std::string(text), k.result ? "" : msg(204, "administrator"));
    // Back to the owner before looking: test_key_exists returns false for a refused open too,
    // which would hide a key left behind.
    win_registry_set_test_uid(OWNER);
    EXPECT_FALSE(test_key_exists());
  }
}

// The variable only chooses warnings and defaults: the user still cannot
// write, and the test does not touch the store.
TEST_F(ZsPriv, VariableGrantsNothing) {
  ASSERT_EQ(zs_reg_set("ZELSETUP", "num_installs", "1"), 1);  // the store exists
  const std::vector<std::string> before = family_keys();
  win_registry_set_test_uid(PLAIN_USER);
  SetEnvironmentVariableA("ZELSETUP_USERPRIV", "1");
  EXPECT_EQ(zs_priv_test(), 1);
  // With the variable set, zs_priv_test answers 1 while the real registry test still answers 0.
  EXPECT_EQ(zs_registry_test(), 0);
  EXPECT_EQ(zs_reg_set("ZELSETUP", "num_installs", "9"), 0);
  EXPECT_EQ(zs_reg_set("Other", "v", "9"), 0);
  win_registry_set_test_uid(OWNER);
  // The list of keys is unchanged, so the refused write did not leave an empty key named Other.
  EXPECT_EQ(family_keys(), before);
  win_registry_set_test_uid(OWNER);
  char text[256];
  EXPECT_EQ(zs_reg_get("ZELSETUP", "num_installs", text), 1);
  EXPECT_STREQ(text, "1");
}

TEST_F(ZsPriv, TestKeyGoesAlsoAfterStoreFaults) {
  ASSERT_EQ(zs_reg_set("ZELSETUP", "seed", "1"), 1);
  // Lets the first, then the second, and so on up to the twelfth write fail, to reach the
  // different steps of making and removing the key.
  for (int nth = 1; nth <= 12; nth++) {
    SCOPED_TRACE(nth);
    win_fault_set(WinFaultKind::write, nth);
    // The result is ignored, since it depends on which write failed; only the removal of the key
    // counts here.
    zs_registry_test();
    win_fault_reset();
    EXPECT_FALSE(test_key_exists());
  }
  // Without a fault the test passes again, so the failures left nothing that blocks it.
  EXPECT_EQ(zs_registry_test(), 1);
  EXPECT_FALSE(test_key_exists());
}

TEST_F(ZsPriv, EveryNameReachesChildrenWhole) {
  std::vector<std::pair<std::string, std::string>> vars;
  for (int i = 0; i < 11; i++) vars.emplace_back("ZS_VAR_" + std::to_string(i), "value " + std::to_string(i));
  // Longer than the 256 bytes used for registry fields, to show that a long value is not cut. With
  // the eleven numbered names it makes the 12 new entries counted below.
  vars.emplace_back("ZS_VAR_LONG", std::string(600, 'L'));
  // The count is compared with its value before, because the table may already hold names from
  // earlier in the process.
  const int before = zs_putenv_count();
  for (const auto& [name, value] : vars) ASSERT_EQ(zs_putenv(name.c_str(), value.c_str()), 1);
  EXPECT_EQ(zs_putenv_count(), before + 12);
  // The same name again, in any case, keeps its slot.
  EXPECT_EQ(zs_putenv("zs_var_3", "again"), 1);
  EXPECT_EQ(zs_putenv_count(), before + 12);
  // The expected value follows the change, so the child must see the new text under the name's
  // first spelling.
  vars[3].second = "again";
  for (const auto& [name, value] : vars) {
    SCOPED_TRACE(name);
    const std::string out = c("env.txt");
    // A child process prints the variable, which proves that the value reached a real environment
    // and not just the table.
    ASSERT_EQ(run_program({ZEL_TEST_CHILD, "env", name}, nullptr, out.c_str()), 0);
    EXPECT_EQ(read_native(out), value + "\n");
  }
  for (const auto& [name, value] : vars) SetEnvironmentVariableA(name.c_str(), nullptr);
  EXPECT_EQ(zs_putenv("", "x"), 0);
  // An equals sign separates name and value in an environment entry, so a name containing one is
  // refused, as is an empty name.
  EXPECT_EQ(zs_putenv("A=B", "x"), 0);
}

}  // namespace
