// Tests of the start stub: the command line it builds and its bounds in one
// process through the start seam, and the built zelboot run from a CD
// fixture, starting a recording zelsetup.
#include "boot/zelboot.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base.h"
#include "platform/paths.h"
#include "platform/tests/temp_root.h"

extern char** environ;

namespace {

// The variables the stub reads or sets; each test starts without them.
const char* const STUB_VARIABLES[] = {"LANG",          "PROCESSOR",          "PROCESSOR_ARCHITECTURE",
                                      "winbootdir",    "zel_directory",      "zelsetup_directory"};

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const char* const HELP_TEXT =
    "Can not detect what machine type you have.\n"
    "Please set the following environment variable, and run setup again.\n"
    "\nset PROCESSOR=ALPHA_AXP\t- for Windows NT Alpha based machines.\n"
    "\nset PROCESSOR=MIPS_R4000\t- for Windows NT MIPS based machines.\n"
    "\nset PROCESSOR=INTEL_486\t- for Windows NT Intel based machines.\n"
    "\nset winbootdir=boot_dir\t- for Windows 95 machines.\n";

// ---- In one process, through the start seam ----

std::vector<std::string> g_started;
UINT g_start_result = 33;

UINT record_start(const char* command_line, UINT show) {
  EXPECT_EQ(show, 1u);
  g_started.push_back(command_line);
  return g_start_result;
}

class ZelbootSeamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_variables();
    g_started.clear();
    g_start_result = 33;
    previous_ = zelboot_set_start(record_start);
  }
  void TearDown() override {
    zelboot_set_start(previous_);
    clear_variables();
  }
  static void clear_variables() {
    for (const char* name : STUB_VARIABLES) SetEnvironmentVariableA(name, nullptr);
  }
  // Runs the stub's WinMain on `line`; the exit code. `output_` gets what
  // it printed, and "setup.stdout" is removed for the next run.
  int run(const std::string& line) {
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    const int code = zelboot_winmain(buffer.data());
    const std::string file = root_.drive_c() + "/setup.stdout";
    output_ = read_file(file);
    std::filesystem::remove(file);
    return code;
  }
  TempPlatformRoot root_;
  ZelbootStart previous_ = nullptr;
  std::string output_;
};

TEST_F(ZelbootSeamTest, AppmgrExampleStartsTheLineByteForByte) {
  SetEnvironmentVariableA("LANG", "german");
  SetEnvironmentVariableA("PROCESSOR", "x86");
  EXPECT_EQ(run("D:\\SETUP.EXE -appmgr"), ZELBOOT_STARTED);
  ASSERT_EQ(g_started.size(), 1u);
  EXPECT_EQ(g_started[0], "D:\\kvx_inst\\i486_nt\\zelsetup.exe D: install -lang german -appmgr ");
  EXPECT_EQ(output_, "WinExec returned 33 ");
  EXPECT_STREQ(win_getenv("zelsetup_directory"), "D:\\kvx_inst");
  EXPECT_STREQ(win_getenv("zel_directory"), "D:\\kvx_inst");
}

TEST_F(ZelbootSeamTest, EachTextArrivesAsOneArgument) {
  struct Case {
    const char* line;
    const char* lang;  // NULL: unset
    const char* started;
  };
  const Case cases[] = {
      {"\"D:\\My CD\\SETUP.EXE\" a", nullptr,
       "\"D:\\My CD\"\\kvx_inst\\i486_nt\\zelsetup.exe \"D:\\My CD\" install -lang C a "},
      {"D:\\SETUP.EXE \"two words\" x", nullptr,
       "D:\\kvx_inst\\i486_nt\\zelsetup.exe D: install -lang C \"two words\" x "},
      {"D:\\SETUP.EXE", "en US", "D:\\kvx_inst\\i486_nt\\zelsetup.exe D: install -lang \"en US\" "},
      {"D:\\SETUP.EXE a\"b", nullptr, "D:\\kvx_inst\\i486_nt\\zelsetup.exe D: install -lang C \"a\\\"b\" "},
      {"\\\\host\\cd\\setup.exe", nullptr,
       "\\\\host\\cd\\kvx_inst\\i486_nt\\zelsetup.exe \\\\host\\cd install -lang C "},
      // No backslash in the first word, or no word: the current directory.
      {"setup.exe -x", nullptr, "C:\\kvx_inst\\i486_nt\\zelsetup.exe C: install -lang C -x "},
      {"", nullptr, "C:\\kvx_inst\\i486_nt\\zelsetup.exe C: install -lang C "},
  };
  for (const Case& c : cases) {
    SetEnvironmentVariableA("PROCESSOR", "INTEL_486");
    SetEnvironmentVariableA("LANG", c.lang);
    g_started.clear();
    EXPECT_EQ(run(c.line), ZELBOOT_STARTED) << c.line;
    ASSERT_EQ(g_started.size(), 1u) << c.line;
    EXPECT_EQ(g_started[0], c.started) << c.line;
  }
}

TEST_F(ZelbootSeamTest, MachineTypes) {
  struct Case {
    const char* winbootdir;
    const char* architecture;
    const char* processor;
    const char* machine;  // NULL: the help lines
  };
  const Case cases[] = {
      {"C:\\WINDOWS", nullptr, "MIPS", "i486_95"},
      {"", nullptr, nullptr, "i486_95"},  // set, even empty
      {nullptr, "ALPHA", "INTEL_486", "alpha_nt"},
      {nullptr, nullptr, "ALPHA_AXP", "alpha_nt"},
      {nullptr, "MIPS_R4000", nullptr, "r4000_nt"},
      {nullptr, nullptr, "MIPS", "r4000_nt"},
      {nullptr, "x86", nullptr, "i486_nt"},
      {nullptr, nullptr, "intel_486", nullptr},  // compared case-sensitively
      {nullptr, "", "INTEL_486", nullptr},       // the architecture wins when set
      {nullptr, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SetEnvironmentVariableA("winbootdir", c.winbootdir);
    SetEnvironmentVariableA("PROCESSOR_ARCHITECTURE", c.architecture);
    SetEnvironmentVariableA("PROCESSOR", c.processor);
    if ((c.winbootdir != nullptr && c.winbootdir[0] == '\0') ||
        (c.architecture != nullptr && c.architecture[0] == '\0')) {
      // An empty value: set through the C run-time's form, which keeps it.
      if (c.winbootdir != nullptr) setenv("winbootdir", "", 1);
      if (c.architecture != nullptr) setenv("PROCESSOR_ARCHITECTURE", "", 1);
    }
    g_started.clear();
    const std::string label = std::string(c.processor ? c.processor : "-") + "/" +
                              (c.architecture ? c.architecture : "-") + "/" + (c.winbootdir ? c.winbootdir : "-");
    if (c.machine == nullptr) {
      EXPECT_EQ(run("D:\\SETUP.EXE"), ZELBOOT_NO_MACHINE) << label;
      EXPECT_EQ(output_, HELP_TEXT) << label;
      EXPECT_TRUE(g_started.empty()) << label;
    } else {
      EXPECT_EQ(run("D:\\SETUP.EXE"), ZELBOOT_STARTED) << label;
      ASSERT_EQ(g_started.size(), 1u) << label;
      EXPECT_EQ(g_started[0], std::string("D:\\kvx_inst\\") + c.machine + "\\zelsetup.exe D: install -lang C ")
          << label;
    }
    clear_variables();
  }
}

TEST_F(ZelbootSeamTest, TooManyWordsEndBeforeAnythingHappens) {
  SetEnvironmentVariableA("PROCESSOR", "x86");
  EXPECT_EQ(run("D:\\SETUP.EXE a b c d e"), ZELBOOT_TOO_MANY);
  EXPECT_EQ(output_, "too many arguments \n");
  EXPECT_TRUE(g_started.empty());
  EXPECT_EQ(win_getenv("zelsetup_directory"), nullptr);
  EXPECT_EQ(run("D:\\SETUP.EXE a b c d"), ZELBOOT_STARTED);  // four are passed on
}

TEST_F(ZelbootSeamTest, ZelDirectoryAlreadySetIsKept) {
  SetEnvironmentVariableA("PROCESSOR", "x86");
  SetEnvironmentVariableA("ZEL_DIRECTORY", "E:\\own");      // counts as zel_directory
  SetEnvironmentVariableA("zelsetup_directory", "E:\\old");  // always replaced
  EXPECT_EQ(run("D:\\SETUP.EXE"), ZELBOOT_STARTED);
  EXPECT_STREQ(win_getenv("zel_directory"), "E:\\own");
  EXPECT_STREQ(win_getenv("zelsetup_directory"), "D:\\kvx_inst");
}

TEST_F(ZelbootSeamTest, StartResults) {
  SetEnvironmentVariableA("PROCESSOR", "x86");
  struct Case {
    UINT result;
    int code;
    const char* output;
  };
  const Case cases[] = {
      {0, ZELBOOT_START_FAILED, "WinExec failed, Error Code = 0"},
      {2, ZELBOOT_START_FAILED, "WinExec failed, Error Code = 2"},
      {31, ZELBOOT_START_FAILED, "WinExec failed, Error Code = 31"},
      {32, ZELBOOT_STARTED, "WinExec returned 32 "},
  };
  for (const Case& c : cases) {
    g_start_result = c.result;
    EXPECT_EQ(run("D:\\SETUP.EXE"), c.code) << c.result;
    EXPECT_EQ(output_, c.output);
  }
}

TEST_F(ZelbootSeamTest, ValuesThatDoNotFitStartNothing) {
  SetEnvironmentVariableA("PROCESSOR", "x86");
  const std::string base = "D:\\kvx_inst\\i486_nt\\zelsetup.exe D: install -lang C ";
  const std::string fits(255 - base.size() - 1, 'w');  // the command line's 255 characters
  EXPECT_EQ(run("D:\\SETUP.EXE " + fits), ZELBOOT_STARTED);
  ASSERT_EQ(g_started.size(), 1u);
  EXPECT_EQ(g_started[0].size(), 255u);

  struct Case {
    const char* what;
    std::string line;
    const char* variable;
    std::string value;
  };
  const std::string long_dir = "D:\\" + std::string(240, 'd');
  const Case cases[] = {
      {"The command line", "D:\\SETUP.EXE " + fits + "w", nullptr, ""},
      {"The words to pass on", "D:\\SETUP.EXE " + std::string(4 * 70, 'a').insert(70, " ").insert(141, " ").insert(212, " "),
       nullptr, ""},
      {"The CD directory", "D:\\" + std::string(300, 'c') + "\\SETUP.EXE", nullptr, ""},
      {"zelsetup_directory", long_dir + "\\SETUP.EXE", nullptr, ""},
      {"LANG", "D:\\SETUP.EXE", "LANG", std::string(10000, 'l')},
      {"LANG", "D:\\SETUP.EXE", "LANG", std::string(250, 'l')},  // "-lang " and 250 make 256
      {"The processor name", "D:\\SETUP.EXE", "PROCESSOR_ARCHITECTURE", "x86" + std::string(300, ' ')},
  };
  for (const Case& c : cases) {
    if (c.variable != nullptr) SetEnvironmentVariableA(c.variable, c.value.c_str());
    g_started.clear();
    EXPECT_EQ(run(c.line), ZELBOOT_TOO_LONG) << c.what;
    EXPECT_TRUE(g_started.empty()) << c.what;
    EXPECT_EQ(output_, std::string(c.what) + " does not fit in 255 characters; setup was not started.\n");
    if (c.variable != nullptr) SetEnvironmentVariableA(c.variable, nullptr);
  }
}

TEST(ZelbootPaths, DirectoryPartOfAPath) {
  struct Case {
    const char* path;
    size_t size;
    int result;
    const char* directory;
  };
  const Case cases[] = {
      {"D:\\SETUP.EXE", 256, 1, "D:"},
      {"D:\\My CD\\SETUP.EXE", 256, 1, "D:\\My CD"},
      {"\\SETUP.EXE", 256, 1, ""},
      {"D:\\dir\\", 256, 1, "D:\\dir"},
      {"SETUP.EXE", 256, 0, ""},
      {"D:/cd/SETUP.EXE", 256, 0, ""},  // only a backslash cuts
      {"D:\\abc\\x", 7, 1, "D:\\abc"},
      {"D:\\abcd\\x", 7, -1, ""},  // one more than fits
  };
  for (const Case& c : cases) {
    char directory[256] = "untouched";
    EXPECT_EQ(get_lp_path(directory, c.size, c.path), c.result) << c.path;
    EXPECT_STREQ(directory, c.directory) << c.path;
  }
}

TEST_F(ZelbootSeamTest, OutputThatCannotBeOpenedPrintsNothing) {
  std::filesystem::create_directory(root_.drive_c() + "/setup.stdout");
  zelboot_set_no_console(1);
  EXPECT_EQ(zelboot_printf("lost %d", 1), -1);
  SetEnvironmentVariableA("PROCESSOR", "x86");
  std::vector<char> line{'D', ':', '\\', 'S', '\0'};
  EXPECT_EQ(zelboot_winmain(line.data()), ZELBOOT_STARTED);
  EXPECT_EQ(g_started.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(root_.drive_c() + "/setup.stdout"));
  std::filesystem::remove(root_.drive_c() + "/setup.stdout");
}

// ---- The built zelboot, from a CD fixture ----

const char* const MACHINE_DIRECTORIES[] = {"i486_95", "i486_nt", "r4000_nt", "alpha_nt"};

struct ChildCase {
  const char* name;
  std::vector<std::string> arguments;  // after the program
  std::vector<std::string> environment;
  const char* cd_subdir = "";  // where the stub lies under the CD's root
  int code;
  std::string output;  // "setup.stdout"
  std::string record;  // what zelsetup got; "" when nothing was started
  bool without_zelsetup = false;
  bool output_blocked = false;  // "setup.stdout" is a directory
};

// Runs the stub with exactly `environment` in the working directory `cwd`;
// its exit code, or -1.
int run_stub(const std::string& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment, const std::string& cwd) {
  std::vector<std::string> args{program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = environment;
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// What the recorder writes for a start from the CD directory `cd` of the
// machine `machine` with these words after "install".
std::string expected_record(const std::string& program, const std::vector<std::string>& words,
                            const std::string& zel_directory) {
  std::string out = "arg: " + program + "\n";
  for (const std::string& word : words) out += "arg: " + word + "\n";
  return out + "zelsetup_directory=" + words[0] + "\\kvx_inst\nzel_directory=" + zel_directory + "\n";
}

TEST(ZelbootProgram, StartsTheFittingZelsetupFromTheCd) {
  const std::string nt = "D:\\kvx_inst\\i486_nt\\zelsetup.exe";
  const std::string my_cd = "D:\\My CD";
  const ChildCase cases[] = {
      {"winbootdir over PROCESSOR MIPS", {}, {"winbootdir=C:\\WINDOWS", "PROCESSOR=MIPS"}, "", 0,
       "WinExec returned 33 ",
       expected_record("D:\\kvx_inst\\i486_95\\zelsetup.exe", {"D:", "install", "-lang", "C"}, "D:\\kvx_inst")},
      {"PROCESSOR_ARCHITECTURE ALPHA over PROCESSOR INTEL_486", {},
       {"PROCESSOR=INTEL_486", "PROCESSOR_ARCHITECTURE=ALPHA"}, "", 0, "WinExec returned 33 ",
       expected_record("D:\\kvx_inst\\alpha_nt\\zelsetup.exe", {"D:", "install", "-lang", "C"}, "D:\\kvx_inst")},
      {"lower-case intel_486", {}, {"PROCESSOR=intel_486"}, "", 2, HELP_TEXT, ""},
      {"nothing set", {}, {}, "", 2, HELP_TEXT, ""},
      {"-appmgr with LANG german", {"-appmgr"}, {"LANG=german", "PROCESSOR=x86"}, "", 0, "WinExec returned 33 ",
       expected_record(nt, {"D:", "install", "-lang", "german", "-appmgr"}, "D:\\kvx_inst")},
      {"quoted first word under D:\\My CD", {}, {"PROCESSOR=x86"}, "My CD", 0, "WinExec returned 33 ",
       expected_record("D:\\My CD\\kvx_inst\\i486_nt\\zelsetup.exe", {my_cd, "install", "-lang", "C"},
                       "D:\\My CD\\kvx_inst")},
      {"six words", {"a", "b", "c", "d", "e"}, {"PROCESSOR=x86"}, "", 1, "too many arguments \n", ""},
      {"zel_directory already set", {}, {"PROCESSOR=x86", "ZEL_DIRECTORY=E:\\own"}, "", 0,
       "WinExec returned 33 ", expected_record(nt, {"D:", "install", "-lang", "C"}, "E:\\own")},
      {"a passed-on word with a blank", {"two words", "x"}, {"PROCESSOR=x86"}, "", 0, "WinExec returned 33 ",
       expected_record(nt, {"D:", "install", "-lang", "C", "two words", "x"}, "D:\\kvx_inst")},
      {"LANG of 10,000 characters", {}, {"PROCESSOR=x86", "LANG=" + std::string(10000, 'g')}, "", 4,
       "LANG does not fit in 255 characters; setup was not started.\n", ""},
      {"missing zelsetup", {}, {"PROCESSOR=x86"}, "", 3, "WinExec failed, Error Code = 2", "", true},
      {"setup.stdout blocked, started", {}, {"PROCESSOR=x86"}, "", 0, "",
       expected_record(nt, {"D:", "install", "-lang", "C"}, "D:\\kvx_inst"), false, true},
      {"setup.stdout blocked, too many", {"a", "b", "c", "d", "e"}, {}, "", 1, "", "", false, true},
      {"setup.stdout blocked, no machine", {}, {}, "", 2, "", "", false, true},
  };
  for (const ChildCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempPlatformRoot root;
    const std::string cd_root = root.root() + "/cd";
    const std::string cd = cd_root + (c.cd_subdir[0] != '\0' ? std::string("/") + c.cd_subdir : "");
    for (const char* machine : MACHINE_DIRECTORIES) {
      const std::string dir = cd + "/kvx_inst/" + machine;
      std::filesystem::create_directories(dir);
      if (!c.without_zelsetup) std::filesystem::copy_file(ZEL_ZELBOOT_RECORDER, dir + "/zelsetup");
    }
    const std::string stub = cd + "/zelboot";
    std::filesystem::copy_file(ZEL_ZELBOOT, stub);
    const std::string work = root.drive_c();
    if (c.output_blocked) std::filesystem::create_directory(work + "/setup.stdout");
    const std::string record = root.root() + "/record.txt";

    std::vector<std::string> environment{"PATH=/usr/bin:/bin", "ZEL_PLATFORM_ROOT=" + root.root(),
                                         "ZEL_DRIVE_D=" + cd_root + ";CDFS", "ZELBOOT_TEST_RECORD=" + record};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
      if (getenv(name) != nullptr) environment.push_back(std::string(name) + "=" + getenv(name));
    }
    environment.insert(environment.end(), c.environment.begin(), c.environment.end());

    EXPECT_EQ(run_stub(stub, c.arguments, environment, work), c.code);
    if (c.output_blocked) {
      EXPECT_TRUE(std::filesystem::is_directory(work + "/setup.stdout"));
    } else {
      EXPECT_EQ(read_file(work + "/setup.stdout"), c.output);
    }
    if (c.record.empty()) {
      EXPECT_FALSE(std::filesystem::exists(record));  // the stub ends before any start
      continue;
    }
    // zelsetup runs on detached, after the stub has ended.
    for (int i = 0; i < 200 && !std::filesystem::exists(record); ++i) usleep(25 * 1000);
    EXPECT_EQ(read_file(record), c.record);
  }
}

}  // namespace
