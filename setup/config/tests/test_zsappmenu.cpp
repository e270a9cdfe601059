// The application manager's menu step: a rewrite keeps the outside text,
// the start_on_appmgr_start entries, a kept row's keyword and sub-menu
// labels; a second rewrite gives the same bytes; rows that cannot be
// written are refused; a failed rewrite keeps the file and its mode.
#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "platform/files.h"
#include "setup/config/tests/config_support.h"
#include "setup/config/zsappmenu.h"

namespace {

// Used both as input and as expected output, so it has to be in the layout the step itself writes:
// two blank lines before each section, four blanks before a keyword, eight before an entry without
// one. Its start entries cover two keywords on the same type, a sub-menu label and a label without
// a type.
const char kConfig[] =
    "# application manager menu\n"
    "window 10 10\n"
    "\n\nstart_on_appmgr_start\n"
    "        \"C:\\kvx\\bin\\daemon.bat\"\n"
    "\n\nstart\n"
    "    zel \"Model Zel/Vantel\" \"C:\\kvx\\bin\\zelvantel.bat\"\n"
    "    pdm \"Vault Zel/Vantel\" \"C:\\kvx\\bin\\pdmcli.bat\"\n"
    "        \"Tools\".\"Mill Zel/NCPOST\" \"C:\\kvx\\bin\\ncpost.bat\"\n"
    "        \"Notepad\" \"C:\\windows\\notepad.exe\"\n";

class ZsAppmenu : public ConfigTest {
 protected:
  // Waiting rows belong to no action, so they are freed here and again in TearDown; a row left by
  // one test would replace the start list of the next. The mode is set after the write, so each
  // rewrite starts from a read-only file.
  void SetUp() override {
    ConfigTest::SetUp();
    zs_free_apm_start_rows();
    zs_add_action(60, 0);
    zs_copy_text(zs_get_state()->actions[0].loadpoint, ZS_PATH_SIZE, "C:\\kvx");
    write_native(apm(), kConfig);
    chmod(apm().c_str(), 0444);
  }
  void TearDown() override {
    zs_free_apm_start_rows();
    ConfigTest::TearDown();
  }
  std::string apm() const { return c("kvx/appmgr/text/usascii/config.apm"); }
};

// With no rows waiting, the step takes the list from the file. The second run guards against blank
// lines or indents that grow with each rewrite.
TEST_F(ZsAppmenu, AStandardRunKeepsEveryEntryAndByte) {
  ASSERT_EQ(zs_cfg_appmgr(&zs_get_state()->actions[0]), 1);
  EXPECT_EQ(read_native(apm()), kConfig);
  EXPECT_TRUE(read_only(apm()));
  ASSERT_EQ(zs_cfg_appmgr(&zs_get_state()->actions[0]), 1);
  EXPECT_EQ(read_native(apm()), kConfig);
}

// The dialog's rows are the whole new list, so Model and Notepad, which are not among them,
// vanish. Vault matches an entry of the file and keeps its `pdm`, though a new row of the same
// type, Big Model, gets `zel`. A row of type Other has no type in its label.
TEST_F(ZsAppmenu, DialogRowsReplaceTheStartList) {
  ASSERT_EQ(zs_add_apm_start_row("Vault", "C:\\kvx\\bin\\pdmcli.bat", "Zel/Vantel"), 1);
  ASSERT_EQ(zs_add_apm_start_row("Mill", "C:\\nc\\mill.bat", "Zel/NCPOST"), 1);
  ASSERT_EQ(zs_add_apm_start_row("My editor", "C:\\ed.exe", "Other"), 1);
  ASSERT_EQ(zs_add_apm_start_row("Big Model", "C:\\kvx\\bin\\big.bat", "Zel/Vantel"), 1);
  ASSERT_EQ(zs_cfg_appmgr(&zs_get_state()->actions[0]), 1);
  EXPECT_EQ(read_native(apm()),
            "# application manager menu\n"
            "window 10 10\n"
            "\n\nstart_on_appmgr_start\n"
            "        \"C:\\kvx\\bin\\daemon.bat\"\n"
            "\n\nstart\n"
            "    pdm \"Vault Zel/Vantel\" \"C:\\kvx\\bin\\pdmcli.bat\"\n"
            "        \"Mill Zel/NCPOST\" \"C:\\nc\\mill.bat\"\n"
            "        \"My editor\" \"C:\\ed.exe\"\n"
            "    zel \"Big Model Zel/Vantel\" \"C:\\kvx\\bin\\big.bat\"\n");
  EXPECT_EQ(zs_count_apm_start_rows(), 0);  // consumed
}

TEST_F(ZsAppmenu, AnEmptyListWritesNoStartSection) {
  // A start section without entries gives an empty table.
  write_native(apm(), "text\n\n\nstart\n");
  ASSERT_EQ(zs_cfg_appmgr(&zs_get_state()->actions[0]), 1);
  EXPECT_EQ(read_native(apm()), "text\n");
}

// The table comes back as one flat array, three cells to a row in the order command, path, type,
// so four entries give twelve cells. The scratch file receives the text ahead of the sections,
// without its trailing blank lines.
TEST_F(ZsAppmenu, DialogRowsFromTheFile) {
  ZsWideLine* rows = nullptr;
  ASSERT_EQ(zs_read_apm_rows("C:\\kvx\\appmgr\\text\\usascii\\config.apm",
                             "C:\\scratch.txt", &rows), 1);
  std::vector<std::string> cells;
  for (int32_t i = 0; rows != nullptr && i < XAR_COUNT(&rows); i++) cells.push_back(narrow(rows[i]));
  XAR_FREE(&rows);
  EXPECT_EQ(cells, (std::vector<std::string>{"Model", "C:\\kvx\\bin\\zelvantel.bat", "Zel/Vantel",
                                             "Vault", "C:\\kvx\\bin\\pdmcli.bat", "Zel/Vantel",
                                             "Tools\".\"Mill", "C:\\kvx\\bin\\ncpost.bat", "Zel/NCPOST",
                                             "Notepad", "C:\\windows\\notepad.exe", "Other"}));
  EXPECT_EQ(read_native(c("scratch.txt")), "# application manager menu\nwindow 10 10\n");
  EXPECT_EQ(zs_read_apm_rows("C:\\missing.apm", "C:\\scratch.txt", &rows), 0);
}

// A label is cut at its last blank when a known type follows: `Big Model Zel/Vantel` gives `Big
// Model`. The word `more` is no type, so that label stays whole and counts as Other.
TEST_F(ZsAppmenu, SplitLabels) {
  struct Case {
    const char* label;
    const char* command;
    const char* type;
  } cases[] = {
      {"Mill Zel/NCPOST", "Mill", "Zel/NCPOST"},
      {"Big Model Zel/Vantel", "Big Model", "Zel/Vantel"},
      {"Notepad and more", "Notepad and more", "Other"},
      {"Tools\".\"Mill Zel/NCPOST", "Tools\".\"Mill", "Zel/NCPOST"},
  };
  for (const Case& k : cases) {
    char command[ZS_PATH_SIZE], type[ZS_PATH_SIZE];
    zs_split_apm_label(k.label, command, type);
    EXPECT_STREQ(command, k.command) << k.label;
    EXPECT_STREQ(type, k.type) << k.label;
  }
}

// Label and path are written between quotes on one line, so a stray quote or a line end would
// change how the entry reads back. The quotes of a sub-menu label are the exception, and an
// unknown type is refused as well.
TEST_F(ZsAppmenu, RowsThatWouldBreakTheFileAreRefused) {
  struct Case {
    const char* command;
    const char* path;
    const char* type;
    int ok;
  } cases[] = {
      {"Menu\".\"Cmd", "C:\\a.bat", "Other", 1},
      {"Bad\"quote", "C:\\a.bat", "Other", 0},
      {"Cmd", "C:\\a\"b.bat", "Other", 0},
      {"Cmd", "C:\\a.bat", "Zel/Unknown", 0},
      {"Line\nend", "C:\\a.bat", "Zel/Vantel", 0},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(zs_add_apm_start_row(k.command, k.path, k.type), k.ok) << k.command << " " << k.path;
  }
  EXPECT_EQ(zs_count_apm_start_rows(), 1);
}

TEST_F(ZsAppmenu, AFailedRewriteKeepsTheFileAndItsMode) {
  for (const char* kind : {"create", "write", "rename"}) {
    // Without a waiting row, a rewrite that went through would give the same bytes as kConfig, and
    // the comparison below could not tell it from a failed one.
    ASSERT_EQ(zs_add_apm_start_row("Other thing", "C:\\o.exe", "Other"), 1);
    SetEnvironmentVariableA("ZEL_FAULT", (std::string(kind) + ":1").c_str());
    EXPECT_EQ(zs_cfg_appmgr(&zs_get_state()->actions[0]), 0) << kind;
    SetEnvironmentVariableA("ZEL_FAULT", nullptr);
    win_fault_reset();
    EXPECT_EQ(read_native(apm()), kConfig) << kind;
    EXPECT_EQ(mode_of(apm()), 0444) << kind;
  }
}

TEST_F(ZsAppmenu, AnUnreadableFileIsLeftAlone) {
  std::filesystem::remove(apm());
  EXPECT_EQ(zs_cfg_appmgr(&zs_get_state()->actions[0]), 0);
  EXPECT_FALSE(exists(apm()));
}

// An empty load point passes, as does one holding just the known directories; a trailing slash
// marks a directory in the cases. One foreign file refuses it, and `Bin/` fails where `bin/`
// passes, so case counts.
TEST_F(ZsAppmenu, LoadPointTest) {
  struct Case {
    std::vector<std::string> entries;
    int ok;
  } cases[] = {
      {{}, 1},
      {{"appmgr/", "bin/", "text/", "i486_nt/", "zelole/"}, 1},
      {{"bin/", "readme.txt"}, 0},
      {{"Bin/"}, 0},
  };
  int n = 0;
  for (const Case& k : cases) {
    std::string dir = "am" + std::to_string(n++);
    std::filesystem::create_directories(c(dir));
    for (const std::string& e : k.entries) {
      if (e.back() == '/') {
        std::filesystem::create_directories(c(dir + "/" + e));
      } else {
        write_native(c(dir + "/" + e), "x\n");
      }
    }
    EXPECT_EQ(zs_check_appmgr_dir(("C:\\" + dir).c_str()), k.ok) << dir;
  }
  EXPECT_EQ(zs_check_appmgr_dir("C:\\missing"), 0);
}

}  // namespace
