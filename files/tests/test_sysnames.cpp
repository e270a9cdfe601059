// Tests of the system description and its name tables.
#include "files/sysnames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/base.h"

namespace {

// Sets PROCESSOR_LEVEL for one test and puts the old value back.
class ProcessorLevel : public testing::Test {
 protected:
  void SetUp() override {
    // The value is copied into a string before a test changes the variable. If it was unset,
    // `saved_` stays empty.
    const char* value = win_getenv("PROCESSOR_LEVEL");
    if (value != nullptr) saved_ = value;
  }
  void TearDown() override {
    // A null value removes the variable, so one that was unset before the test is unset again
    // after it.
    SetEnvironmentVariableA("PROCESSOR_LEVEL", saved_ ? saved_->c_str() : nullptr);
  }
  std::optional<std::string> saved_;
};

// Only 1 and 2 have names; 0 and 3 check the values on either side of them.
TEST(SystemDescription, OperatingSystemNames) {
  struct Case {
    uint32_t platform_id;
    const char* name;
  };
  const Case cases[] = {
      {2, "Windows NT"}, {1, "Windows 95"}, {0, "Unknown"}, {3, "Unknown"},
  };
  for (const Case& c : cases) EXPECT_STREQ(zel_sysdesc_os_name(c.platform_id), c.name);
}

// In these cases the level matters only for type 586: 486 with level "6" stays "486". The level is
// compared as a whole, so "66" gives "Pentium" and not "Pentium Pro".
TEST_F(ProcessorLevel, ProcessorNames) {
  struct Case {
    uint32_t type;
    const char* level;
    const char* name;
  };
  const Case cases[] = {
      {386, nullptr, "386"},
      {486, "6", "486"},
      {586, nullptr, "Pentium"},
      {586, "5", "Pentium"},
      {586, "6", "Pentium Pro"},
      {586, "66", "Pentium"},
      {4000, nullptr, "Mips R4000"},
      {21064, nullptr, "Alpha 21064"},
      {8664, nullptr, "Unknown"},
  };
  for (const Case& c : cases) {
    SetEnvironmentVariableA("PROCESSOR_LEVEL", c.level);
    EXPECT_STREQ(zel_sysdesc_processor_name(c.type), c.name)
        << c.type << " " << (c.level != nullptr ? c.level : "unset");
  }
}

TEST_F(ProcessorLevel, DescriptionOfThisMachineIsFilledOnce) {
  // Removed before the description is asked for, so that the direct zel_sysdesc_processor_name
  // call below works from the same environment.
  SetEnvironmentVariableA("PROCESSOR_LEVEL", nullptr);
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  ASSERT_TRUE(GetVersionExA(&version));
  SYSTEM_INFO info{};
  GetSystemInfo(&info);

  const ZelSystemDescription* description = zel_system_description();
  ASSERT_NE(description, nullptr);
  const auto* text = description->text;
  EXPECT_STREQ(text[ZEL_SYSDESC_OS_NAME], "Windows NT");
  EXPECT_EQ(std::string(text[ZEL_SYSDESC_VERSION]),
            std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion));
  EXPECT_EQ(std::string(text[ZEL_SYSDESC_BUILD]), std::to_string(version.dwBuildNumber));
  EXPECT_STREQ(text[ZEL_SYSDESC_UNUSED], "");
  EXPECT_STREQ(text[ZEL_SYSDESC_PROCESSOR], zel_sysdesc_processor_name(info.dwProcessorType));
  EXPECT_EQ(zel_is_windows95(), 0);

  // Filled once: a later change of the environment is not seen.
  SetEnvironmentVariableA("PROCESSOR_LEVEL", "6");
  // Copied into a string, because `text` points into the description itself; comparing the
  // pointer's text later would compare it with itself. On type 586 a second fill would now turn
  // "Pentium" into "Pentium Pro".
  const std::string processor = text[ZEL_SYSDESC_PROCESSOR];
  EXPECT_EQ(zel_system_description(), description);
  EXPECT_EQ(std::string(zel_system_description()->text[ZEL_SYSDESC_PROCESSOR]), processor);
}

}  // namespace
