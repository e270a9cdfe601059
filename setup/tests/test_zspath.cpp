// The path step's rules: load-point checks by action type (the directory's
// mode kept, no test directory left), the type rules, earlier installations
// from the registry, the default directory, the command-file directory and
// the console page with piped input.
#include "setup/zspath.h"

#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "platform/files.h"
#include "setup/config/zswizard.h"
#include "setup/tests/setup_support.h"
#include "setup/zsarchlang.h"
#include "setup/zsmsgbox.h"
#include "setup/zspriv.h"
#include "setup/zswizhooks.h"

namespace {

template <typename F>
std::string stdout_of(F&& call) {
  testing::internal::CaptureStdout();
  call();
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

std::vector<std::string> g_steps;
int step_path() {
  g_steps.push_back("path " + std::to_string(zs_get_path_action()));
  return 1;
}
int step_archlang() {
  g_steps.push_back("archlang " + std::to_string(zs_get_path_action()));
  return 1;
}

std::vector<std::string> names(ZsName* list) {
  std::vector<std::string> out;
  for (int32_t i = 0; list != nullptr && i < XAR_COUNT(&list); i++) out.push_back(list[i]);
  return out;
}

class PathTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    *zs_wizard_hooks() = ZsWizardHooks{};
    zs_join_wizard();
    ZsWizardHooks* h = zs_wizard_hooks();
    h->ask_path = step_path;
    h->show_archlang = step_archlang;
    g_steps.clear();
    zs_path_reset();
    zs_box_test_record(&boxes_);
    zs_box_test_answer(-1);
    zs_set_prodname("zelvantel");
    for (const char* name : {"ZEL_LIBRARY_DIRECTORY", "VLUX_DATA", "STRV_HOME"}) {
      SetEnvironmentVariableA(name, nullptr);
    }
  }
  void TearDown() override {
    zs_box_test_record(nullptr);
    zs_test_set_console(0);
    *zs_wizard_hooks() = ZsWizardHooks{};
    zs_path_reset();
    SetupTest::TearDown();
  }
  // One action of the type, the loop standing at its path step.
  void start(int type, int update) {
    zs_init_state();
    zs_set_prodname(product_.c_str());
    zs_add_action(type, update);
    zs_first_action_path();
  }
  // A directory of drive C: holding the given subdirectories and files.
  void make_tree(const std::string& rel, const std::vector<std::string>& dirs,
                 const std::vector<std::string>& files = {}) {
    std::filesystem::create_directories(c(rel));
    for (const std::string& d : dirs) std::filesystem::create_directories(c(rel + "/" + d));
    for (const std::string& f : files) write_native(c(rel + "/" + f), "x\n");
  }
  void make_flagship(const std::string& rel) {
    make_tree(rel, {"formats", "intudfs", "mfg_cmdsyn", "symbols", "text"});
  }
  std::string product_ = "zelvantel";
  std::vector<ZsShownBox> boxes_;
};

// Each case: the action type, whether it is an update, the directory given
// (under C:), what lies there, and the answer with its message. Whatever
// the answer, an existing directory keeps its mode and the drive holds
// nothing new afterwards.
TEST_F(PathTest, LoadPointChecksByType) {
  enum Fixture { none, empty, flagship, readonly, appmgr_only, appmgr_junk };
  struct Case {
    int type;
    int update;
    const char* dir;
    Fixture fixture;
    int ok;
    int message;  // 0: none
  };
  const Case cases[] = {
      {0, 0, "newlp", none, 1, 0},          // a first installation into a new place
      {0, 0, "lp", empty, 0, 407},          // ... but not into an existing one
      {0, 1, "lp", flagship, 1, 0},         // an update of an installation
      {0, 1, "lp", empty, 0, 404},          // ... of something that is none
      {0, 1, "newlp", none, 0, 408},        // ... of nothing
      {46, 1, "newlp", none, 1, 0},         // 46 as an update takes either
      {46, 0, "lp", empty, 0, 407},
      {11, 0, "newlp", none, 0, 408},       // an existing directory only
      {56, 0, "lp", readonly, 1, 0},        // read-only stays read-only
      {56, 0, "lp", empty, 1, 0},
      {56, 0, "a/b/c", none, 1, 0},         // every directory made is removed
      {3, 0, "newlp", none, 1, 0},
      {17, 0, "lp", readonly, 1, 0},        // a library place: no mode test
      {59, 0, "lp", appmgr_only, 1, 0},     // the mode put back, not 0555
      {59, 0, "lp", readonly, 1, 0},
      {59, 0, "lp", appmgr_junk, 0, 490},
      {59, 0, "newlp", none, 1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.type) + (k.update ? " update " : " ") + k.dir);
    std::filesystem::remove_all(c("lp"));
    switch (k.fixture) {
      case none: break;
      case empty: make_tree("lp", {}); break;
      case flagship: make_flagship("lp"); break;
      case readonly: make_tree("lp", {}); std::filesystem::permissions(c("lp"), std::filesystem::perms(0555)); break;
      case appmgr_only: make_tree("lp", {"appmgr", "bin"}); break;
      case appmgr_junk: make_tree("lp", {"appmgr"}, {"notes.txt"}); break;
    }
    const int mode = k.fixture == none ? -1 : mode_of(c("lp"));
    const std::vector<std::string> before = names_in(root_.drive_c());
    start(k.type, k.update);
    char path[ZS_PATH_SIZE];
    std::string given = std::string("C:\\") + k.dir;
    for (char& ch : given) ch = ch == '/' ? '\\' : ch;
    snprintf(path, sizeof path, "%s", given.c_str());
    ZelWchar message[ZS_PATH_SIZE] = {};
    EXPECT_EQ(zs_check_path(path, message), k.ok);
    EXPECT_EQ(narrow(message), k.message != 0 ? msg(k.message) : "");
    if (k.ok) {
      EXPECT_STREQ(path, given.c_str());
    }
    EXPECT_EQ(names_in(root_.drive_c()), before);
    if (mode >= 0) {
      EXPECT_EQ(mode_of(c("lp")), mode);
    }
  }
}

// An existing directory is given back in the canonical form (no trailing
// separator); a place where no
// directory can be made is refused and nothing is left of the attempt.
TEST_F(PathTest, CanonicalFormAndFailedCreate) {
  make_tree("Lp", {});
  start(56, 0);
  char path[ZS_PATH_SIZE] = "c:\\lp\\";
  ZelWchar message[ZS_PATH_SIZE] = {};
  ASSERT_EQ(zs_check_path(path, message), 1);
  EXPECT_STREQ(path, "c:\\lp");
  const std::vector<std::string> before = names_in(root_.drive_c());
  win_fault_set(WinFaultKind::create, 2);  // the parent is made, the leaf fails
  snprintf(path, sizeof path, "C:\\x\\y");
  EXPECT_EQ(zs_check_path(path, message), 0);
  win_fault_reset();
  EXPECT_EQ(narrow(message), msg(402));
  EXPECT_EQ(names_in(root_.drive_c()), before);
}

TEST_F(PathTest, TypeRules) {
  struct Case {
    int type;
    int update;
    int wants_new;
    int needs_existing;
  };
  const Case cases[] = {
      {2, 0, 1, 0},  {59, 1, 1, 0}, {0, 0, 1, 0},  {0, 1, 0, 1},  {46, 0, 1, 0}, {46, 1, 0, 0},
      {11, 0, 0, 1}, {64, 0, 0, 1}, {53, 1, 0, 1}, {53, 0, 1, 0}, {3, 0, 0, 0},  {56, 1, 0, 0},
      {16, 0, 0, 0}, {62, 0, 0, 0}, {27, 0, 0, 0}, {26, 1, 0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.type) + " " + std::to_string(k.update));
    EXPECT_EQ(zs_type_wants_new_dir(k.type, k.update), k.wants_new);
    EXPECT_EQ(zs_type_needs_existing_dir(k.type, k.update), k.needs_existing);
    start(k.type, k.update);
    EXPECT_EQ(zs_wants_new_dir(), k.wants_new);
    EXPECT_EQ(zs_needs_existing_dir(), k.needs_existing);
  }
}

// Registry records of earlier installations, read under the item each
// product's installations are counted with.
TEST_F(PathTest, EarlierInstallations) {
  make_flagship("one");
  make_flagship("three");
  make_tree("plain", {});
  make_tree("mn", {"formats", "symbols", "text"});
  write_native(c("mn/i486_win95/obj/zelmn.exe"), "exe\n");
  make_tree("nav", {"zelnav"});
  make_tree("pdm", {"pdm"});
  auto reg = [](const char* name, const char* value) { ASSERT_EQ(zs_reg_set("ZELSETUP", name, value), 1); };
  // Counter 5: the second entry missing, the fourth a duplicate, the fifth
  // no installation.
  reg("num_installs", "5");
  reg("install1", "C:\\one");
  reg("install3", "C:\\three");
  reg("install4", "C:\\one");
  reg("install5", "C:\\plain");
  reg("num_zelmn_installs", "1");
  reg("zelmn_install1", "C:\\mn");
  reg("num_zelglidex_installs", "2");
  reg("zelglidex_install1", "C:\\nav");
  reg("zelglidex_install2", "C:\\one");
  reg("num_pdm_installs", "1");
  reg("pdm_install1", "C:\\pdm");
  struct Case {
    const char* product;
    int type;
    int update;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"zelvantel", 0, 1, {"C:\\one", "C:\\three"}},
      {"zelvantel", 0, 0, {}},   // a first installation lists nothing
      {"zelvantel", 54, 0, {"C:\\one", "C:\\three"}},
      {"zelvantel", 56, 0, {}},  // a type that lists none
      {"zelminel", 50, 1, {"C:\\mn"}},
      {"zelglidex", 53, 1, {"C:\\nav"}},
      {"zelpdm", 45, 1, {"C:\\pdm"}},
      {"zelpdm", 0, 1, {}},
      {"zelstrv", 26, 1, {}},  // counted under "install": entries fail its check
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.product) + " " + std::to_string(k.type));
    product_ = k.product;
    start(k.type, k.update);
    ZsName* list = nullptr;
    EXPECT_EQ(zs_get_prev_installs(&list, zs_get_path_action_rec()), k.found.empty() ? 0 : 1);
    EXPECT_EQ(names(list), k.found);
    if (list != nullptr) XAR_FREE(&list);
  }
  // Without a counter nothing is listed.
  product_ = "zelvantel";
  ASSERT_EQ(zs_reg_set("ZELSETUP", "num_installs", ""), 1);
  start(0, 1);
  ZsName* list = nullptr;
  EXPECT_EQ(zs_get_prev_installs(&list, zs_get_path_action_rec()), 0);
  XAR_FREE(&list);
}

TEST_F(PathTest, InstallItemByProduct) {
  const std::pair<const char*, const char*> cases[] = {
      {"zelvantel", "install"},  {"zelminel", "zelmn_install"}, {"zelglidex", "zelglidex_install"},
      {"zelpdm", "pdm_install"}, {"zelstrv", "install"},        {"zeltinta", "install"},
  };
  for (const auto& [product, item] : cases) {
    zs_set_prodname(product);
    char out[ZS_PATH_SIZE];
    zs_get_install_item(out);
    EXPECT_STREQ(out, item) << product;
  }
}

// The count the setup writes for a type-50 installation is the one the
// path step reads back.
TEST_F(PathTest, RecordedInstallIsOffered) {
  make_tree("mn", {"formats", "symbols", "text"});
  write_native(c("mn/i486_win95/obj/zelmn.exe"), "exe\n");
  product_ = "zelminel";
  zs_set_prodname("zelminel");
  zs_count_install(50, "C:\\mn");
  start(50, 1);
  ZsName* list = nullptr;
  EXPECT_EQ(zs_get_prev_installs(&list, zs_get_path_action_rec()), 1);
  EXPECT_EQ(names(list), std::vector<std::string>{"C:\\mn"});
  XAR_FREE(&list);
}

TEST_F(PathTest, DefaultDirectory) {
  SetEnvironmentVariableA("ZEL_LIBRARY_DIRECTORY", "C:\\libs");
  SetEnvironmentVariableA("STRV_HOME", "C:\\kvx\\strv\\");
  struct Case {
    int type;
    const char* loadpoint;
    const char* last;
    const char* want;
  };
  const Case cases[] = {
      {0, "C:\\given", "C:\\last", "C:\\given"},
      {0, "", "C:\\last", "C:\\last"},
      {17, "C:\\given", "", "C:\\libs"},
      {27, "", "", "C:\\kvx"},
      {27, "", "C:\\last", "C:\\last"},
      {38, "", "", ""},
      {20, "", "C:\\last", "C:\\last"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    start(k.type, 0);
    snprintf(zs_get_path_action_rec()->loadpoint, ZS_PATH_SIZE, "%s", k.loadpoint);
    zs_set_lastpath(k.last);
    char out[ZS_PATH_SIZE];
    zs_get_default_path(out, 1);
    EXPECT_STREQ(out, k.want);
  }
  // Type 20 without VLUX_DATA is told so once, only when asked to warn.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, msg(811));
  SetEnvironmentVariableA("VLUX_DATA", "C:\\vdata");
  start(21, 0);
  char out[ZS_PATH_SIZE];
  zs_get_default_path(out, 1);
  EXPECT_STREQ(out, "C:\\vdata");
  // In utility mode an action without a load point starts at the CD root.
  zs_set_utility_mode(1);
  zs_set_cdroot("C:\\given");
  start(0, 1);
  zs_get_default_path(out, 0);
  EXPECT_STREQ(out, "C:\\given");
  zs_set_utility_mode(0);
}

TEST_F(PathTest, CommandFileDirectory) {
  make_tree("lp", {"bin"});
  make_tree("cmds", {});
  start(0, 0);
  struct Case {
    const char* path;
    int ok;
    int message;
  };
  const Case cases[] = {
      {"C:\\cmds", 1, 0}, {"C:\\nothere", 0, 408}, {"C:\\lp\\bin", 0, 412}, {"c:\\LP\\BIN\\", 0, 412}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    char path[ZS_PATH_SIZE];
    snprintf(path, sizeof path, "%s", k.path);
    ZelWchar message[ZS_PATH_SIZE] = {};
    EXPECT_EQ(zs_check_linkpath(path, "C:\\lp", message), k.ok);
    EXPECT_EQ(narrow(message), k.message != 0 ? msg(k.message) : "");
  }
}

// The console page asks until the directory is accepted, printing each
// refusal, stores it and goes on to the architecture step.
TEST_F(PathTest, ConsolePage) {
  make_tree("lp", {});
  zs_test_set_console(1);
  start(0, 0);
  zs_set_prodtitle("Zel/VANTEL");
  PipedInput input(c("answers.txt"), "C:\\lp\nC:\\fresh\n1\n");
  std::string out = stdout_of([] { zs_ask_path(); });
  EXPECT_NE(out.find(msg(5300)), std::string::npos) << out;
  EXPECT_NE(out.find(msg(410)), std::string::npos) << out;
  EXPECT_NE(out.find(msg(407) + "\n"), std::string::npos) << out;
  EXPECT_STREQ(zs_get_path_action_rec()->loadpoint, "C:\\fresh");
  EXPECT_STREQ(zs_get_lastpath(), "C:\\fresh");
  EXPECT_FALSE(std::filesystem::exists(c("fresh")));
  EXPECT_EQ(g_steps, (std::vector<std::string>{"path 0", "archlang 0"}));
}

// Type 11 asks for the product's own installation by its title.
TEST_F(PathTest, ConsolePageOfTheProductsInstallation) {
  make_flagship("lp");
  zs_test_set_console(1);
  start(11, 0);
  zs_set_prodtitle("Zel/VANTEL");
  zs_set_lastpath("C:\\lp");
  PipedInput input(c("answers.txt"), "\n1\n");
  std::string out = stdout_of([] { zs_ask_path(); });
  EXPECT_NE(out.find(msg(414, "Zel/VANTEL")), std::string::npos) << out;
  EXPECT_NE(out.find("[C:\\lp]"), std::string::npos) << out;
  // The loop has gone on past the action (type 11 asks for no lists).
  EXPECT_STREQ(zs_get_state()->actions[0].loadpoint, "C:\\lp");
}

}  // namespace
