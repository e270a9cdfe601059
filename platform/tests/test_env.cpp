// Tests of the environment functions: case-insensitive names, the process
// environment as the store, the Win32 buffer-size results and PATH in
// Windows form.
#include <gtest/gtest.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/base.h"
#include "platform/tests/temp_root.h"

namespace {

// Entries of the process environment named `name` in any spelling.
int spellings_in_environ(const char* name) {
  // Counts entries of the form NAME=value. It reads environ directly because getenv matches one
  // exact spelling and returns a single value, so it can't show duplicates.
  const size_t length = strlen(name);
  int count = 0;
  for (char** entry = environ; *entry != nullptr; entry++) {
    // The '=' test rejects longer names: for ZELTEST_A the length is 9, and ZELTEST_AB=x has 'B'
    // at index 9. Indexing stays within the entry because it happens only after that many
    // characters have matched.
    if (strncasecmp(*entry, name, length) == 0 && (*entry)[length] == '=') count++;
  }
  return count;
}

// Removes every spelling of the test's variables, before and after.
class Env : public ::testing::Test {
 protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  static void clear() {
    // One call per name is enough, since a null value removes every spelling. A test that sets a
    // new variable has to add it here, or its value leaks into later tests.
    for (const char* name : {"ZELTEST_A", "ZELTEST_B", "ZELTEST_CHILD", "ZELTEST_P"}) {
      SetEnvironmentVariableA(name, nullptr);
    }
  }
};

}  // namespace

TEST_F(Env, NamesMatchRegardlessOfCase) {
  ASSERT_EQ(SetEnvironmentVariableA("ZelTest_A", "one"), 1);
  for (const char* spelling : {"ZelTest_A", "ZELTEST_A", "zeltest_a"}) {
    SCOPED_TRACE(spelling);
    ASSERT_NE(win_getenv(spelling), nullptr);
    EXPECT_STREQ(win_getenv(spelling), "one");
    char buffer[16];
    EXPECT_EQ(GetEnvironmentVariableA(spelling, buffer, sizeof buffer), 3u);
    EXPECT_STREQ(buffer, "one");
  }
  EXPECT_STREQ(getenv("ZelTest_A"), "one");  // stored under the name as given
}

TEST_F(Env, SettingReplacesEverySpelling) {
  // An inherited environment may hold several spellings of one name.
  setenv("ZELTEST_A", "upper", 1);
  // setenv is case-sensitive, so this adds a second entry. SetEnvironmentVariableA could not build
  // this state, as it leaves one spelling only.
  setenv("zeltest_a", "lower", 1);
  ASSERT_EQ(spellings_in_environ("ZELTEST_A"), 2);
  // The exact spelling wins where there are several.
  EXPECT_STREQ(win_getenv("ZELTEST_A"), "upper");
  EXPECT_STREQ(win_getenv("zeltest_a"), "lower");

  // The spelling set here matches neither existing entry exactly, so both must go and one new
  // entry must appear under the new name.
  ASSERT_EQ(SetEnvironmentVariableA("ZelTest_A", "mixed"), 1);
  EXPECT_EQ(spellings_in_environ("ZELTEST_A"), 1);
  EXPECT_STREQ(getenv("ZelTest_A"), "mixed");
  EXPECT_STREQ(win_getenv("ZELTEST_A"), "mixed");

  // Removal also ignores case: the entry is stored as ZelTest_A at this point.
  ASSERT_EQ(SetEnvironmentVariableA("zeltest_A", nullptr), 1);
  EXPECT_EQ(spellings_in_environ("ZELTEST_A"), 0);
  EXPECT_EQ(win_getenv("ZELTEST_A"), nullptr);
}

TEST_F(Env, ChildrenInheritChanges) {
  ASSERT_EQ(SetEnvironmentVariableA("ZelTest_Child", "seen by the child"), 1);
  // Shell variable names are case-sensitive, so this also depends on the name being stored exactly
  // as given. printf adds no newline, which lets the output be compared whole.
  FILE* child = popen("printf %s \"$ZelTest_Child\"", "r");
  ASSERT_NE(child, nullptr);
  char output[64] = "";
  // fread adds no terminator, so one byte is held back for it.
  const size_t n = fread(output, 1, sizeof output - 1, child);
  output[n] = '\0';
  EXPECT_EQ(pclose(child), 0);
  EXPECT_STREQ(output, "seen by the child");
}

TEST_F(Env, GetReturnsWin32Sizes) {
  ASSERT_EQ(SetEnvironmentVariableA("ZELTEST_B", "hello"), 1);
  struct Case {
    DWORD size;
    DWORD result;
    const char* buffer;  // the buffer afterwards; "#" when untouched
  };
  // The result has two meanings. On success it is the length without the terminator, 5 for
  // "hello"; when the buffer is too small it is the size to allocate, 6. A caller can therefore
  // tell success by a result smaller than the size it passed.
  const Case cases[] = {
      {16, 5, "hello"},  // room to spare: the length copied
      {6, 5, "hello"},   // exactly the value and its terminator
      {5, 6, "#"},       // too small: the size needed with the terminator
      {1, 6, "#"},
      {0, 6, "#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // Filled afresh for each case, so that "#" afterwards proves nothing was written, not even a
    // terminator.
    char buffer[16] = "#";
    EXPECT_EQ(GetEnvironmentVariableA("zeltest_b", buffer, c.size), c.result);
    EXPECT_STREQ(buffer, c.buffer);
  }
  char buffer[16] = "#";
  EXPECT_EQ(GetEnvironmentVariableA("ZELTEST_UNSET_NAME", buffer, sizeof buffer), 0u);
  EXPECT_STREQ(buffer, "#");
}

// An empty variable still counts as set. The result 0 is the same as for an unset name, but here
// the buffer receives an empty string and win_getenv returns a non-null pointer.
TEST_F(Env, EmptyValueHasLengthZero) {
  setenv("ZELTEST_B", "", 1);
  char buffer[8] = "#";
  EXPECT_EQ(GetEnvironmentVariableA("ZELTEST_B", buffer, sizeof buffer), 0u);
  EXPECT_STREQ(buffer, "");
  EXPECT_STREQ(win_getenv("zeltest_b"), "");
}

TEST_F(Env, SetRefusesBadNames) {
  // The cast gives all the elements one type; a bare nullptr among string literals would stop the
  // list's type from being deduced.
  for (const char* name : {static_cast<const char*>(nullptr), "", "ZELTEST_A=B", "ZELTEST_A="}) {
    SCOPED_TRACE(name != nullptr ? name : "(null)");
    // Cleared on each pass so that the error left by the previous name can't satisfy the check.
    SetLastError(0);
    EXPECT_EQ(SetEnvironmentVariableA(name, "x"), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // Environment entries are NAME=value, so a name such as ZELTEST_A=B, if let through, would have
  // set ZELTEST_A.
  EXPECT_EQ(win_getenv("ZELTEST_A"), nullptr);
}

TEST_F(Env, UnsetIsToldFromEmptyByTheError) {
  setenv("ZELTEST_B", "", 1);
  struct Case {
    const char* name;
    DWORD error;
  } const cases[] = {{"ZELTEST_B", 0}, {"zeltest_b", 0}, {"ZELTEST_A", ERROR_ENVVAR_NOT_FOUND}, {nullptr, ERROR_ENVVAR_NOT_FOUND}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
    // Starts from a value that no case expects. The set but empty variable must end with 0, so a
    // successful call has to reset the error itself rather than leave it alone.
    SetLastError(12345);
    char buffer[8] = "#";
    EXPECT_EQ(GetEnvironmentVariableA(c.name, buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(Env, PutenvSetsAndRemoves) {
  // The split is at the first '='; later ones belong to the value.
  EXPECT_EQ(win_putenv("ZelTest_P=value=with=equals"), 0);
  EXPECT_STREQ(win_getenv("ZELTEST_P"), "value=with=equals");
  EXPECT_EQ(win_putenv("ZELTEST_P=second"), 0);
  EXPECT_EQ(spellings_in_environ("ZELTEST_P"), 1);
  EXPECT_STREQ(getenv("ZELTEST_P"), "second");
  // Nothing after the '=' means removal here, in contrast to setenv with an empty string, which
  // keeps the variable.
  EXPECT_EQ(win_putenv("zeltest_p="), 0);
  EXPECT_EQ(win_getenv("ZELTEST_P"), nullptr);
  EXPECT_EQ(spellings_in_environ("ZELTEST_P"), 0);
  // Without an '=' the string is refused, and so is one with an empty name.
  EXPECT_EQ(win_putenv("ZELTEST_P"), -1);
  EXPECT_EQ(win_putenv("=value"), -1);
  EXPECT_EQ(win_getenv("ZELTEST_P"), nullptr);
}

// The conversion happens once per process, at its first use of the
// environment, so it is watched in a fresh process: the death-test child,
// re-run from the start, gets a native PATH and uses the environment first.
TEST(EnvPath, IsSeenInWindowsForm) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempPlatformRoot root;
  std::filesystem::create_directories(root.drive_c() + "/tools");
  // Four entries, each a different case: an absolute path outside the C: drive goes to Z:, one
  // under drive_c goes to C:, the empty one, which means the current directory in a native PATH,
  // becomes ".", and the relative "bin" stays. On the way back the trailing slash is lost and "."
  // remains, so the list keeps its meaning but not its exact text.
  const std::string native = "/usr/bin:" + root.drive_c() + "/tools/::bin";
  // Plain getenv, because win_getenv would be the first use and would convert PATH before the
  // native list is in place. The value is copied since setenv may invalidate the pointer.
  const char* old_path = getenv("PATH");
  const std::string saved_path = old_path != nullptr ? old_path : "";
  setenv("PATH", native.c_str(), 1);
  // The child reports through its exit code and prints both lists for the failure message. exit
  // runs no destructors of local objects, so the child removes the temporary root itself.
  EXPECT_EXIT(
      {
        const char* seen = win_getenv("PATH");
        const bool windows = seen != nullptr && strcmp(seen, "Z:\\usr\\bin;C:\\tools\\;.;bin") == 0;
        const bool stored = strcmp(getenv("PATH"), seen) == 0;  // what children inherit
        std::string back;
        win_native_path_list(seen, &back);
        const bool round_trip = back == "/usr/bin:" + root.drive_c() + "/tools/:.:bin";
        fprintf(stderr, "PATH %s / %s\n", seen != nullptr ? seen : "(unset)", back.c_str());
        std::filesystem::remove_all(root.root());
        exit(windows && stored && round_trip ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "PATH ");
  setenv("PATH", saved_path.c_str(), 1);
}

// HOME is a native directory on this platform; the system sees it under Z:
// whatever the current drive, and the platform root still lies below it.
TEST(EnvPath, HomeIsSeenInWindowsForm) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* old_home = getenv("HOME");
  const std::string saved_home = old_home != nullptr ? old_home : "";
  const char* old_root = getenv("ZEL_PLATFORM_ROOT");
  const std::string saved_root = old_root != nullptr ? old_root : "";
  const char* old_data = getenv("XDG_DATA_HOME");
  const std::string saved_data = old_data != nullptr ? old_data : "";
  setenv("HOME", "/srv/someone", 1);
  // With both of these unset, the platform root is derived from HOME. The child reads HOME first,
  // so it is already in Windows form when the root is asked for, yet the root must come out as a
  // native path.
  unsetenv("ZEL_PLATFORM_ROOT");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EXIT(
      {
        const char* seen = win_getenv("HOME");
        win_platform_reset();
        const char* root = win_platform_root();
        fprintf(stderr, "HOME %s root %s\n", seen != nullptr ? seen : "(unset)",
                root != nullptr ? root : "(none)");
        const bool ok = seen != nullptr && strcmp(seen, "Z:\\srv\\someone") == 0 &&
                        root != nullptr && strcmp(root, "/srv/someone/.local/share/zel") == 0;
        exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "HOME ");
  setenv("HOME", saved_home.c_str(), 1);
  if (!saved_root.empty()) setenv("ZEL_PLATFORM_ROOT", saved_root.c_str(), 1);
  if (!saved_data.empty()) setenv("XDG_DATA_HOME", saved_data.c_str(), 1);
}

TEST(EnvPath, WindowsListsTurnBackIntoNativeOnes) {
  TempPlatformRoot root;
  std::filesystem::create_directories(root.drive_c() + "/Tools");
  char computer[256];
  DWORD size = sizeof computer;
  // The machine's own name is needed for the network path below: \\name\c$ on this computer leads
  // to drive C:, while the same share on another host is dropped.
  ASSERT_EQ(GetComputerNameA(computer, &size), 1);
  const std::string c = root.drive_c();
  struct Case {
    std::string windows;
    std::string native;
  };
  // An empty entry in a Windows list is dropped rather than kept, since in a native list it would
  // mean the current directory. "C:\with space" is never created, so an entry need not exist to be
  // converted.
  const Case cases[] = {
      {"Z:\\usr\\bin;Z:\\bin", "/usr/bin:/bin"},
      {"C:\\tools;.;bin\\sub", c + "/Tools:.:bin/sub"},  // any case; relative stays relative
      {"\"C:\\with space\";;Q:\\x", c + "/with space"},  // quotes dropped; unmapped dropped
      {"\\\\" + std::string(computer) + "\\c$\\tools;\\\\otherhost.invalid\\c$\\x",
       c + "/Tools"},
      {"", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.windows);
    // Starts non-empty so that the empty list shows the output is replaced, not appended to.
    std::string out = "#";
    EXPECT_EQ(win_native_path_list(k.windows.c_str(), &out), 1);
    EXPECT_EQ(out, k.native);
  }
  std::string out;
  EXPECT_EQ(win_native_path_list(nullptr, &out), 0);
}

TEST(EnvPath, SystemValuesAreKeptAsSet) {
  // This read makes sure the one-time conversion is over before PATH is set, and saves the list in
  // Windows form.
  const char* old_path = win_getenv("PATH");
  const std::string saved = old_path != nullptr ? old_path : "";
  ASSERT_EQ(SetEnvironmentVariableA("Path", "C:\\kvx\\bin;Z:\\usr\\bin"), 1);
  EXPECT_STREQ(win_getenv("PATH"), "C:\\kvx\\bin;Z:\\usr\\bin");
  EXPECT_STREQ(getenv("Path"), "C:\\kvx\\bin;Z:\\usr\\bin");
  // Setting it as PATH also removes the "Path" spelling, so a case-sensitive getenv finds PATH
  // again.
  SetEnvironmentVariableA("PATH", saved.c_str());
}

// %NAME% references: set names give their values regardless of case; unset
// names, empty names and a lone '%' stay as written.
TEST_F(Env, ExpandReplacesSetNamesOnly) {
  SetEnvironmentVariableA("ZELTEST_A", "C:\\zel");
  // The value itself looks like a reference, which shows that replaced text is not scanned again.
  SetEnvironmentVariableA("ZELTEST_B", "%ZELTEST_A%");
  struct Case {
    const char* source;
    const char* expanded;
  } cases[] = {
      {"%zeltest_a%\\bin", "C:\\zel\\bin"},
      {"a%ZELTEST_A%b%ZELTEST_A%", "aC:\\zelbC:\\zel"},
      {"%ZELTEST_NONE%", "%ZELTEST_NONE%"},
      {"%ZELTEST_NONE%ZELTEST_A%", "%ZELTEST_NONEC:\\zel"},
      {"50% done", "50% done"},
      {"%%", "%%"},
      {"%ZELTEST_B%", "%ZELTEST_A%"},  // once, not again
      {"", ""},
  };
  // In "%ZELTEST_NONE%ZELTEST_A%" the first name is unset, so its text is copied but its closing
  // '%' is not used up: it opens %ZELTEST_A%, which then expands.
  for (const Case& c : cases) {
    char out[64];
    // The result counts the terminator: "C:\zel\bin" has 10 characters and gives 11.
    const DWORD needed = ExpandEnvironmentStringsA(c.source, out, sizeof out);
    EXPECT_STREQ(out, c.expanded) << c.source;
    EXPECT_EQ(needed, strlen(c.expanded) + 1) << c.source;
  }
}

TEST_F(Env, ExpandReportsTheSizeNeeded) {
  SetEnvironmentVariableA("ZELTEST_A", "0123456789");
  char small[5] = "keep";
  // Ten digits, two brackets and the terminator make 13, reported in full although the buffer
  // holds only 5. A null buffer of size 0 asks for the size in the same way.
  EXPECT_EQ(ExpandEnvironmentStringsA("<%ZELTEST_A%>", small, sizeof small), 13u);
  EXPECT_EQ(ExpandEnvironmentStringsA("x", nullptr, 0), 2u);
  EXPECT_EQ(ExpandEnvironmentStringsA(nullptr, small, sizeof small), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// A machine has its Windows directory and an interpreter; NT has no boot
// directory variable. What is set already stays.
TEST(EnvDefaults, WindirAndComspecWhenUnset) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Both spellings of windir are unset because an inherited WINDIR would answer for it too. This
  // has to come before the child's first win_getenv. The interpreter's path varies with the build
  // directory, so only its last 7 characters, "\zelcmd", are compared, after a length check that
  // keeps substr in range.
  EXPECT_EXIT(
      {
        unsetenv("windir");
        unsetenv("WINDIR");
        unsetenv("COMSPEC");
        unsetenv("winbootdir");
        setenv("ZELTEST_P", "x", 1);
        const char* windir = win_getenv("windir");
        const bool ok = windir != nullptr && strcmp(windir, "C:\\WINDOWS") == 0 &&
                        win_getenv("winbootdir") == nullptr;
        // The interpreter is built beside this test program.
        const char* comspec = win_getenv("COMSPEC");
        const std::string tail = comspec != nullptr ? comspec : "";
        fprintf(stderr, "windir %s comspec %s\n", windir != nullptr ? windir : "(unset)",
                comspec != nullptr ? comspec : "(unset)");
        exit(ok && tail.size() > 7 && tail.substr(tail.size() - 7) == "\\zelcmd" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "windir ");
  // A second child, since it needs a process where these values are set before the environment is
  // first used. WINDIR is set in capitals and read in lower case, so an existing value must hold
  // off the default whatever its spelling.
  EXPECT_EXIT(
      {
        setenv("WINDIR", "D:\\NT", 1);
        setenv("COMSPEC", "C:\\tools\\cmd.exe", 1);
        const char* windir = win_getenv("windir");
        const char* comspec = win_getenv("COMSPEC");
        fprintf(stderr, "windir %s\n", windir != nullptr ? windir : "(unset)");
        exit(windir != nullptr && strcmp(windir, "D:\\NT") == 0 && comspec != nullptr &&
                     strcmp(comspec, "C:\\tools\\cmd.exe") == 0
                 ? 0
                 : 1);
      },
      ::testing::ExitedWithCode(0), "windir ");
}
