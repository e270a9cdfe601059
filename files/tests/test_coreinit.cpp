// Core start-up: application name, system directory (from the argument or
// the directory variable, fatal when missing), home directory and version.
#include "files/coreinit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "files/pfa.h"
#include "files/tests/wide_support.h"
#include "foundation/diag.h"
#include "messages/search.h"
#include "platform/base.h"
#include "platform/tests/temp_root.h"

namespace {

// A null text becomes a visible marker, since building a string from a null pointer is undefined.
// A missing component then shows up as a failed comparison instead of a crash.
std::u16string S(const ZelWchar* text) { return text != nullptr ? std::u16string(text) : u"(null)"; }

// The variables the start-up reads, cleared for each test and put back.
const char* const VARIABLES[] = {"ZEL_DIRECTORY", "ZELSETUP_DIRECTORY", "APP2_DIRECTORY",
                                 "HOME", "HOMEPATH", "HOMEDRIVE"};

class CoreInit : public ::testing::Test {
 protected:
  // Each value is copied before its variable is removed, as nothing could be put back afterwards.
  // The resets then drop components and home directories remembered from an earlier test in the
  // same process.
  void SetUp() override {
    for (const char* name : VARIABLES) {
      const char* value = win_getenv(name);
      saved_[name_index(name)] = value != nullptr ? value : "";
      // Kept apart from the text, because an unset variable and an empty one are both saved as "".
      had_[name_index(name)] = value != nullptr;
      SetEnvironmentVariableA(name, nullptr);
    }
    zel_search_store_reset();
    pfa_reset_home_dir();
    zel_reset_user_home_dir();
    zel_set_debug_level(0);
  }
  // The caches are emptied here too, so tests outside this fixture do not inherit directories that
  // were set up for one case.
  void TearDown() override {
    zel_set_debug_level(0);
    zel_search_store_reset();
    pfa_reset_home_dir();
    zel_reset_user_home_dir();
    for (const char* name : VARIABLES) {
      const size_t i = name_index(name);
      // A null value removes the variable, which restores "not set" rather than "set to empty".
      SetEnvironmentVariableA(name, had_[i] ? saved_[i].c_str() : nullptr);
    }
  }
  // The position in VARIABLES is also the slot in saved_ and had_. An unknown name would land in
  // slot 0 and share it with ZEL_DIRECTORY, so pass just names from the table.
  static size_t name_index(const char* name) {
    for (size_t i = 0; i < std::size(VARIABLES); i++)
      if (strcmp(VARIABLES[i], name) == 0) return i;
    return 0;
  }
  static std::u16string value(const char16_t* name) { return S(zel_search_component_value(name)); }

  TempPlatformRoot root_;
  std::string saved_[std::size(VARIABLES)];
  bool had_[std::size(VARIABLES)] = {};
};

using CoreInitDeathTest = CoreInit;

// The suite name ends in DeathTest, which makes googletest run it ahead of the ordinary suites.
// EXPECT_EXIT runs the call in a child process, so the exit with status 4 does not end the test
// program. The message is a regular expression matched against stderr, hence the escaped
// parentheses.
TEST_F(CoreInitDeathTest, NamedStartWithoutDirectoryEndsWithStatus4) {
  EXPECT_EXIT(Initialize_Toolkit_File_Man("zelsetup", nullptr), ::testing::ExitedWithCode(4),
              "system directory not found, \\(check configuration\\)");
}

// No start-up call comes first here: asking for the directory is enough to reach the fatal exit.
TEST_F(CoreInitDeathTest, SystemDirectoryMissingEverywhereEndsWithStatus4) {
  EXPECT_EXIT(zel_get_system_directory(), ::testing::ExitedWithCode(4),
              "system directory not found, \\(check configuration\\)");
}

TEST_F(CoreInit, NamedStartTakesTheVariableInAnyCase) {
  // The start-up stub sets the variable in lower case.
  SetEnvironmentVariableA("zelsetup_directory", "C:\\kvx\\setup");
  Initialize_Toolkit_File_Man("zelsetup", nullptr);
  EXPECT_EQ(value(u"APPLICATION_NAME"), u"zelsetup");
  EXPECT_EQ(value(u"SYSTEM_DIRECTORY"), u"C:\\kvx\\setup");
  EXPECT_EQ(S(zel_get_system_directory()), u"C:\\kvx\\setup");
  EXPECT_STREQ(zel_get_application_name(), "zelsetup");
  // The current directory is entered under a type of its own with an empty value, while the name
  // and the system directory are plain SEARCH_DIR components.
  const SearchComponent* current = zel_search_component_find(u"CURRENT_DIR");
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->type, SEARCH_CURRENT_DIR);
  EXPECT_EQ(S(current->value), u"");
  EXPECT_EQ(zel_search_component_find(u"APPLICATION_NAME")->type, SEARCH_DIR);
  EXPECT_EQ(zel_search_component_find(u"SYSTEM_DIRECTORY")->type, SEARCH_DIR);
}

TEST_F(CoreInit, GivenDirectoryWinsOverTheVariable) {
  SetEnvironmentVariableA("ZELSETUP_DIRECTORY", "C:\\from_env");
  Initialize_Toolkit_File_Man("zelsetup", "C:\\given");
  EXPECT_EQ(value(u"SYSTEM_DIRECTORY"), u"C:\\given");
  EXPECT_EQ(value(u"APPLICATION_NAME"), u"zelsetup");
}

TEST_F(CoreInit, StartWithoutNameSetsOnlyWhatIsGiven) {
  Initialize_Toolkit_File_Man(nullptr, nullptr);
  EXPECT_EQ(zel_search_component_find(u"APPLICATION_NAME"), nullptr);
  EXPECT_EQ(zel_search_component_find(u"SYSTEM_DIRECTORY"), nullptr);
  ASSERT_NE(zel_search_component_find(u"CURRENT_DIR"), nullptr);

  // There is no reset between the two starts, so this one runs on the store the first left behind.
  // It adds the directory and still leaves the name unset.
  Initialize_Toolkit_File_Man(nullptr, "C:\\only_dir");
  EXPECT_EQ(value(u"SYSTEM_DIRECTORY"), u"C:\\only_dir");
  EXPECT_EQ(zel_search_component_find(u"APPLICATION_NAME"), nullptr);
}

TEST_F(CoreInit, DefaultNameBeforeStartUp) {
  SetEnvironmentVariableA("ZEL_DIRECTORY", "C:\\zel");
  // This call must come first: asking for the name enters the default ZEL and also loads the
  // system directory from ZEL_DIRECTORY, which the next line reads from the store.
  EXPECT_EQ(S(zel_get_application_name_ws()), u"ZEL");
  EXPECT_EQ(value(u"SYSTEM_DIRECTORY"), u"C:\\zel");
  EXPECT_STREQ(zel_get_directory_env_name(), "ZEL_DIRECTORY");
}

TEST_F(CoreInit, MissingSystemDirectoryFallsBackToZel) {
  SetEnvironmentVariableA("ZEL_DIRECTORY", "C:\\zel_default");
  zel_set_application_name("app2");  // APP2_DIRECTORY is not set
  // Looked up in the store directly, because zel_get_system_directory would already trigger the
  // fallback.
  EXPECT_EQ(zel_search_component_find(u"SYSTEM_DIRECTORY"), nullptr);
  EXPECT_EQ(S(zel_get_system_directory()), u"C:\\zel_default");
  // The fallback replaces the name as well: app2 is gone once the ZEL directory has been taken.
  EXPECT_EQ(value(u"APPLICATION_NAME"), u"ZEL");
}

TEST_F(CoreInit, SetApplicationNameReadsItsVariable) {
  SetEnvironmentVariableA("app2_directory", "C:\\app2");
  EXPECT_EQ(zel_set_application_name("app2"), 1);
  EXPECT_EQ(value(u"SYSTEM_DIRECTORY"), u"C:\\app2");
  // A name without a variable keeps the directory there is.
  EXPECT_EQ(zel_set_application_name("other"), 1);
  EXPECT_EQ(value(u"SYSTEM_DIRECTORY"), u"C:\\app2");
  EXPECT_EQ(value(u"APPLICATION_NAME"), u"other");
}

// The variable name is the application name in upper case plus "_DIRECTORY". Characters without a
// case stay, so "Mixed_x-1" gives "MIXED_X-1_DIRECTORY". None of these variables needs to exist.
TEST_F(CoreInit, DirectoryVariableNames) {
  struct Case {
    const char* name;
    const char* variable;
  } cases[] = {
      {"zelsetup", "ZELSETUP_DIRECTORY"}, {"app2", "APP2_DIRECTORY"}, {"ZEL", "ZEL_DIRECTORY"},
      {"Mixed_x-1", "MIXED_X-1_DIRECTORY"},
  };
  for (const Case& c : cases) {
    zel_set_application_name(c.name);
    EXPECT_STREQ(zel_get_directory_env_name(), c.variable) << c.name;
  }
}

TEST_F(CoreInit, StartTraceAtItsDebugLevel) {
  SetEnvironmentVariableA("ZEL_DIRECTORY", "C:\\zel");
  struct Case {
    int32_t level;
    const char* printed;
  } cases[] = {
      {0, ""},
      {6969, "Initialize_Core_system\nInitialize_Toolkit_File_Man\n"},
  };
  for (const Case& c : cases) {
    zel_set_debug_level(c.level);
    // Capturing starts after the level is set and covers both start-up calls, so the expected text
    // also fixes their order.
    testing::internal::CaptureStdout();
    Initialize_Core_system();
    Initialize_Toolkit_File_Man("zel", nullptr);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.level;
  }
}

TEST_F(CoreInit, HomeDirectoryIsCachedOnlyWhenFound) {
  // No home at all: an empty answer that is not remembered.
  EXPECT_EQ(S(zel_get_user_home_dir()), u"");

  SetEnvironmentVariableA("HOME", "C:\\users\\me");
  // The lower layer keeps its own home directory. Without this reset it could go on answering from
  // the lookup made before HOME was set.
  pfa_reset_home_dir();
  const std::string home = N(zel_get_user_home_dir());
  // Searching backwards from position 0 tests for a prefix, so text added behind the directory is
  // accepted.
  EXPECT_EQ(home.rfind("C:\\users\\me", 0), 0u) << home;

  // Once found, the first value stays.
  SetEnvironmentVariableA("HOME", "C:\\users\\else");
  // Just the lower layer is reset. What stays is therefore the value remembered by
  // zel_get_user_home_dir, which zel_reset_user_home_dir would drop.
  pfa_reset_home_dir();
  EXPECT_EQ(N(zel_get_user_home_dir()), home);
}

// SetUp has removed HOME, so the answer can come from the drive and path pair alone.
TEST_F(CoreInit, HomeDirectoryFromDriveAndPath) {
  SetEnvironmentVariableA("HOMEDRIVE", "D:");
  SetEnvironmentVariableA("HOMEPATH", "\\profiles\\me");
  const std::string home = N(zel_get_user_home_dir());
  EXPECT_EQ(home.rfind("D:\\profiles\\me", 0), 0u) << home;
}

TEST(CoreVersion, StampCodeTitleAndString) {
  const char* stamp = zel_get_version_stamp();
  const size_t length = strlen(stamp);
  EXPECT_STREQ(zel_get_version_code(), "H-01-32");
  EXPECT_STREQ(zel_get_version_title(), "Version H-01-32");
  // Both end the stored stamp.
  EXPECT_EQ(zel_get_version_code(), stamp + length - strlen("H-01-32"));
  EXPECT_EQ(zel_get_version_title(), stamp + length - strlen("Version H-01-32"));
  EXPECT_EQ(std::string(stamp, 9), "$#797308#");

  const char* first = zel_get_version_string();
  EXPECT_STREQ(first, "H-01-32");
  // The version string is a separate copy with the same text, and repeated calls answer the same
  // address.
  EXPECT_EQ(zel_get_version_string(), first);
  EXPECT_NE(first, zel_get_version_code());
}

// Tools find the version by its marker in the program file.
TEST(CoreVersion, MarkerIsInTheExecutable) {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  ASSERT_TRUE(in.good());
  const std::string image((std::istreambuf_iterator<char>(in)), {});
  // The searched text is joined at run time, so the literals of this test do not put a complete
  // stamp into the executable and satisfy the search themselves.
  const std::string stamp = std::string("$#797308#") + "Version " + zel_get_version_code();
  EXPECT_NE(image.find(stamp), std::string::npos);
}

}  // namespace
