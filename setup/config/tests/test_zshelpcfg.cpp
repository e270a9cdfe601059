// Help configuration file: the lines written, the reader, the help
// module's own reader of the same file, refused paths and faults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "messages/htmlhelp.h"
#include "setup/config/tests/config_support.h"
#include "setup/config/zshelpcfg.h"

namespace {

// Drives the help paths and the browser of the setup state through kvx_help.txt in both
// directions. set_help fills the shared state, zs_write_helpcfg turns it into a KVX_DOCS line
// joined with "~" and a KVX_HELP line, and zs_read_helpcfg fills the state from the file again.
// Refused values and failed writes must leave the previous file byte for byte.
const char kLp[] = "C:\\kvx";

class ZsHelpCfg : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    std::filesystem::create_directories(c("kvx/text"));
    html_help_reset_state();
  }
  void TearDown() override {
    html_help_reset_state();
    ConfigTest::TearDown();
  }
  std::string file() const { return c("kvx/text/kvx_help.txt"); }
  // Empties an existing list before appending, since the state outlives a single call and old
  // paths would otherwise stay in front. A null list is left for the first append to create.
  static void set_help(const std::vector<std::string>& paths, const std::string& browser) {
    SetupState* s = zs_get_state();
    if (s->helppaths != nullptr) XAR_RESIZE(&s->helppaths, 0);
    for (const std::string& p : paths) {
      ZsName name = {};
      zs_copy_text(name, sizeof name, p.c_str());
      xar_alloc_or_append(&s->helppaths, 1, sizeof(ZsName), 4, name);
    }
    zs_copy_text(s->helpbrowser, ZS_PATH_SIZE, browser.c_str());
  }
  static std::vector<std::string> paths() {
    std::vector<std::string> out;
    ZsName* list = zs_get_state()->helppaths;
    for (int32_t i = 0; list != nullptr && i < XAR_COUNT(&list); i++) out.push_back(list[i]);
    return out;
  }
};

TEST_F(ZsHelpCfg, LinesWrittenAndReadBack) {
  struct Case {
    const char* what;
    std::vector<std::string> paths;
    const char* browser;
    const char* text;
  };
  const Case cases[] = {
      {"two paths, no browser", {"C:\\docs", "D:\\more"}, "", "KVX_DOCS C:\\docs~D:\\more\n"},
      {"browser only", {}, "C:\\nav\\nav.exe", "KVX_HELP C:\\nav\\nav.exe\n"},
      {"both", {"C:\\docs"}, "C:\\b.exe", "KVX_DOCS C:\\docs\nKVX_HELP C:\\b.exe\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    set_help(t.paths, t.browser);
    ASSERT_EQ(zs_write_helpcfg(kLp), 1);
    EXPECT_EQ(read_native(file()), t.text);
    // Stale values make the read prove itself: it must replace both, even when the file has no
    // line for one of them.
    set_help({"stale"}, "stale");
    ASSERT_EQ(zs_read_helpcfg(kLp), 1);
    EXPECT_EQ(paths(), t.paths);
    EXPECT_STREQ(zs_get_state()->helpbrowser, t.browser);
  }
}

// An empty state counts as success but writes nothing, so a result of 1 does not mean that the
// file matches the state.
TEST_F(ZsHelpCfg, NothingToWriteLeavesTheFile) {
  write_native(file(), "KVX_DOCS C:\\old\n");
  set_help({}, "");
  EXPECT_EQ(zs_write_helpcfg(kLp), 1);
  EXPECT_EQ(read_native(file()), "KVX_DOCS C:\\old\n");
}

// A key counts only with its blank, and empty pieces between separators are skipped. Repeated
// KVX_DOCS lines add up while the last KVX_HELP wins. A path ends at the first blank, so "C:\a
// more" gives C:\a.
TEST_F(ZsHelpCfg, ReaderRules) {
  struct Case {
    const char* what;
    const char* text;
    std::vector<std::string> paths;
    const char* browser;
  };
  const std::string overlong = "KVX_DOCS C:\\a~" + std::string(300, 'x') + "\n";
  const Case cases[] = {
      {"key without its blank", "KVX_DOCSC:\\a\nKVX_HELPC:\\b.exe\n", {}, ""},
      {"doubled and edge separators", "KVX_DOCS ~C:\\a~~C:\\b~\n", {"C:\\a", "C:\\b"}, ""},
      {"two lines of each key", "KVX_DOCS C:\\a\nKVX_HELP C:\\1.exe\nKVX_DOCS C:\\b\nKVX_HELP C:\\2.exe\n",
       {"C:\\a", "C:\\b"}, "C:\\2.exe"},
      {"other lines and words", "# note\nKVX_DOCS C:\\a more\r\n", {"C:\\a"}, ""},
      {"overlong path dropped", overlong.c_str(), {"C:\\a"}, ""},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    // The state is not cleared between cases: a reader that only appended would show four paths in
    // the third case.
    write_native(file(), t.text);
    zs_read_helpcfg(kLp);
    EXPECT_EQ(paths(), t.paths);
    EXPECT_STREQ(zs_get_state()->helpbrowser, t.browser);
  }
  std::filesystem::remove(file());
  // A missing file gives 0, yet the state is still emptied.
  set_help({"stale"}, "stale");
  EXPECT_EQ(zs_read_helpcfg(kLp), 0);
  EXPECT_TRUE(paths().empty());
  EXPECT_STREQ(zs_get_state()->helpbrowser, "");
}

// The help module reads the directories the setup wrote.
TEST_F(ZsHelpCfg, HelpModuleReadsTheWrittenFile) {
  std::filesystem::create_directories(c("docs one"));
  std::filesystem::create_directories(c("docs2"));
  set_help({"C:\\docs2", "C:\\docs3"}, "");
  ASSERT_EQ(zs_write_helpcfg(kLp), 1);
  expect_golden("kvx_help.txt", read_native(file()));
  const char* docs = html_help_read_config(kLp);
  ASSERT_NE(docs, nullptr);
  EXPECT_STREQ(docs, "C:\\docs2");  // the missing directory is left out
}

// Paths the file cannot carry are refused whole; the old file stays.
TEST_F(ZsHelpCfg, PathsTheFileCannotCarryAreRefused) {
  struct Case {
    const char* what;
    std::vector<std::string> paths;
    const char* browser;
  };
  // 253 characters. Four of them with three separators and the nine of "KVX_DOCS " make 1012 + 3 +
  // 9 = 1024 before the line end, one path too many.
  const std::string long_path = "C:\\" + std::string(250, 'p');
  const Case cases[] = {
      {"short name with ~", {"C:\\PROGRA~1\\docs"}, ""},
      {"blank", {"C:\\my docs"}, ""},
      {"line end", {"C:\\a\nKVX_HELP x"}, ""},
      {"line past 1024 bytes", {long_path, long_path, long_path, long_path}, ""},
      {"browser with a blank", {}, "C:\\my nav.exe"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    write_native(file(), "KVX_DOCS C:\\old\n");
    // In the line end case the path would, if written, add a KVX_HELP line of its own to the file.
    set_help(t.paths, t.browser);
    const std::string out = stdout_of([&] { EXPECT_EQ(zs_write_helpcfg(kLp), 0); });
    EXPECT_NE(out.find("ERROR:  "), std::string::npos);
    EXPECT_EQ(read_native(file()), "KVX_DOCS C:\\old\n");
  }
  EXPECT_EQ(zs_helppath_error("C:\\PROGRA~1", 0, 0), 1550);
  EXPECT_EQ(zs_helppath_error("C:\\a b", 0, 0), 1542);
  // The numbers describe the paths already listed: how many, and their joined length with
  // separators. Two leave room for a third (9 + 507 + 1 + 253 = 770), three do not.
  EXPECT_EQ(zs_helppath_error(long_path.c_str(), 3, 3 * 253 + 2), 1551);
  EXPECT_EQ(zs_helppath_error(long_path.c_str(), 2, 2 * 253 + 1), 0);
  // Three such paths fit one line; a fourth does not.
  set_help({long_path, long_path, long_path}, "");
  EXPECT_EQ(zs_write_helpcfg(kLp), 1);
}

// Fails the first, second and later operation of each kind in turn, until a write gets through
// because the fault lies beyond its last such operation.
TEST_F(ZsHelpCfg, InjectedFaultsKeepTheOldFile) {
  const char* kinds[] = {"write", "rename", "create"};
  for (const char* kind : kinds) {
    int failures = 0;
    bool done = false;
    for (int nth = 1; nth <= 40 && !done; nth++) {
      SCOPED_TRACE(std::string(kind) + ":" + std::to_string(nth));
      std::error_code ignored;
      // Lets write_native replace a file left read-only; the error is ignored because the file may
      // not exist yet.
      std::filesystem::permissions(c("kvx/text/kvx_help.txt"), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
      write_native(file(), "KVX_DOCS C:\\old\n");
      set_help({"C:\\new"}, "C:\\b.exe");
      SetEnvironmentVariableA("ZEL_FAULT", (std::string(kind) + ":" + std::to_string(nth)).c_str());
      win_fault_reset();
      int result = 0;
      stdout_of([&] { result = zs_write_helpcfg(kLp); });
      SetEnvironmentVariableA("ZEL_FAULT", nullptr);
      win_fault_reset();
      EXPECT_EQ(read_native(file()), result ? "KVX_DOCS C:\\new\nKVX_HELP C:\\b.exe\n" : "KVX_DOCS C:\\old\n");
      // No temporary file may stay behind, whether the write failed or not.
      EXPECT_EQ(names_in(c("kvx/text")), std::vector<std::string>{"kvx_help.txt"});
      if (!result) failures++;
      done = result == 1;
    }
    EXPECT_TRUE(done) << kind;
    // Without one failure the fault was not met at all, and the loop would have shown nothing.
    EXPECT_GE(failures, 1) << kind;
  }
}

}  // namespace
