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
    // The queued dialogs stay out: these tests end where the queue begins.
    for (int t = 0; t < ZS_DIALOG_TYPES; t++) zs_set_dialog_func(t, nullptr);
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

// ---- The dialogs on the headless framework ----

#include "setup/tests/zs_dialog_fixture.h"
#include "uif/widgets/uiftreeapi.h"

namespace {

int record_archlang() {
  g_steps.push_back("archlang " + std::to_string(zs_get_path_action()));
  return 1;
}

class PathDialog : public ZsDialogTest {
 protected:
  void SetUp() override {
    ZsDialogTest::SetUp();
    zs_wizard_hooks()->show_archlang = record_archlang;
    g_steps.clear();
    zs_path_reset();
    made("path");
    made("dbpaths");
    zs_set_prodname("zelvantel");
    zs_set_prodtitle("Zel/VANTEL");
    for (const char* dir : {"alpha", "beta/inner", "Gamma"}) {
      std::filesystem::create_directories(c_path(dir));
    }
    write_native(c_path("notes.txt"), "a file, not a directory\n");
  }
  // Maps drives A: and D: beside C: (and Z:, always there).
  void map_drives() {
    for (const char* dir : {"a", "d/sub"}) std::filesystem::create_directories(root_.root() + "/" + dir);
    setenv("ZEL_DRIVE_A", (root_.root() + "/a").c_str(), 1);
    setenv("ZEL_DRIVE_D", (root_.root() + "/d;FAT").c_str(), 1);
    win_platform_reset();
  }
  // One action of the type, its path dialog shown.
  void start(int type, int update = 0) {
    zs_add_action(type, update);
    zs_first_action_path();
    _uif_process_create_list();
  }
  std::vector<std::string> children(const char* node) {
    intptr_t count = 0, list = 0;
    uifAttribute ask[] = {{UIF_TA_NODE_NUM_CHILDREN, reinterpret_cast<intptr_t>(&count), 0},
                          {UIF_TA_NODE_CHILDREN, reinterpret_cast<intptr_t>(&list), 0}};
    std::vector<std::string> out;
    if (uif_tree_node_inquire("path", "dirtree", node, ask, 2) != 0) return {"?"};
    auto* names = reinterpret_cast<char* const*>(list);
    for (intptr_t i = 0; names != nullptr && i < count; i++) out.emplace_back(names[i]);
    return out;
  }
  std::string root_node() {
    intptr_t root = 0;
    uifAttribute ask{UIF_TA_ROOT_NODE, reinterpret_cast<intptr_t>(&root), 0};
    if (uif_tree_inquire("path", "dirtree", &ask, 1) != 0 || root == 0) return "";
    return reinterpret_cast<const char*>(root);
  }
  // The node alone selected.
  void select_node(const char* node) {
    uif_tree_set_selected("path", "dirtree", nullptr, UIF_TREE_SELECT_ALL, 0, 0);
    const char* names[] = {node};
    ASSERT_EQ(uif_tree_set_selected("path", "dirtree", names, UIF_TREE_SELECT_NAMES, 1, 1), 0);
  }
  // The drive choice's work (the fake option menu keeps no selection).
  void choose_drive(const char* drive) { tree_set_drive(drive, "path", "dirtree"); }
  // The directories of a native directory in the tree's order, as nodes.
  std::vector<std::string> dirs_of(const std::string& native, const std::string& node) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(native)) {
      if (e.is_directory()) names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    for (std::string& n : names) n = node + n;
    return names;
  }
};

TEST_F(PathDialog, DriveListPicksTheFirstFromC) {
  struct Case {
    std::vector<const char*> letters;  // mapped beside C: and Z:
    std::vector<std::string> drives;
    int index;
  };
  const Case cases[] = {
      {{"A", "D"}, {"A:\\", "C:\\", "D:\\", "Z:\\"}, 1},
      {{"D"}, {"C:\\", "D:\\", "Z:\\"}, 0},
      {{"A", "B"}, {"A:\\", "B:\\", "C:\\", "Z:\\"}, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.drives.size());
    for (char letter = 'A'; letter <= 'Y'; letter++) unsetenv((std::string("ZEL_DRIVE_") + letter).c_str());
    for (const char* letter : k.letters) {
      std::filesystem::create_directories(root_.root() + "/" + letter);
      setenv((std::string("ZEL_DRIVE_") + letter).c_str(), (root_.root() + "/" + letter).c_str(), 1);
    }
    win_platform_reset();
    ZsDriveName* drives = nullptr;
    int index = -1;
    ASSERT_EQ(tree_init(&drives, &index), 1);
    std::vector<std::string> got;
    for (int32_t i = 0; i < XAR_COUNT(&drives); i++) got.push_back(narrow(drives[i]));
    tree_free_drives(&drives);
    EXPECT_EQ(got, k.drives);
    EXPECT_EQ(index, k.index);
  }
  win_platform_reset();
}

// The tree starts on C: with its directories (no files), unfolds and folds
// on demand, and the directory field follows the node last worked on.
TEST_F(PathDialog, TreeStartsOnCAndUnfoldsOnDemand) {
  map_drives();
  start(0);
  ASSERT_NE(comp("path", "dirtree"), nullptr);
  EXPECT_EQ(root_node(), "C:\\");
  const std::vector<std::string> top = dirs_of(root_.drive_c(), "C:\\");
  EXPECT_EQ(children("C:\\"), top);
  EXPECT_NE(std::find(top.begin(), top.end(), "C:\\Gamma"), top.end());
  EXPECT_EQ(std::find(top.begin(), top.end(), "C:\\notes.txt"), top.end());
  EXPECT_EQ(value_of("path", "dirtree_dir"), "");  // the default: nothing chosen yet
  select_node("C:\\beta");
  press("path", "expand");
  EXPECT_EQ(children("C:\\beta"), std::vector<std::string>{"C:\\beta\\inner"});
  EXPECT_EQ(value_of("path", "dirtree_dir"), "C:\\beta");
  press("path", "collapse");
  EXPECT_TRUE(children("C:\\beta").empty());
  // Activation toggles: unfolds a folded node, folds an unfolded one.
  select_node("C:\\alpha");
  tree_activate_cb(nullptr, 0, nullptr);
  EXPECT_EQ(value_of("path", "dirtree_dir"), "C:\\alpha");
  select_node("C:\\");
  tree_activate_cb(nullptr, 0, nullptr);
  EXPECT_TRUE(children("C:\\").empty());
  tree_activate_cb(nullptr, 0, nullptr);
  EXPECT_EQ(children("C:\\"), top);
  // An unreadable node is a trace line, nothing more.
  EXPECT_EQ(tree_expand_dir("C:\\nothere", "path", "dirtree"), 0);
}

// Another drive replaces the whole tree; the drive shown already changes
// nothing.
TEST_F(PathDialog, DriveChangeReplacesTheTree) {
  map_drives();
  start(0);
  select_node("C:\\beta");
  press("path", "expand");
  choose_drive("D:\\");
  EXPECT_EQ(root_node(), "D:\\");
  EXPECT_EQ(children("D:\\"), std::vector<std::string>{"D:\\sub"});
  EXPECT_EQ(children("C:\\"), std::vector<std::string>{"?"});  // gone with its nodes
  EXPECT_EQ(value_of("path", "dirtree_dir"), "D:\\");
  uif_set_value("path", "dirtree_dir", reinterpret_cast<intptr_t>(u"typed"));
  choose_drive("D:\\");
  EXPECT_EQ(value_of("path", "dirtree_dir"), "typed");
  EXPECT_EQ(root_node(), "D:\\");
}

// Titles by type, the help button and the command-file option hidden, and
// the field holding the default directory.
TEST_F(PathDialog, TitlesAndDefault) {
  start(0);
  ZelWchar row_title[256];
  zs_msgtext(row_title, zs_get_actrow(0)->title);
  EXPECT_EQ(label_of("path", "title0"), msg(410));
  EXPECT_EQ(label_of("path", "title1"), narrow(row_title));
  for (const char* part : {"pshelp", "link", "linklab", "linkpath"}) EXPECT_FALSE(shown("path", part)) << part;
  EXPECT_TRUE(shown("path", "selexist"));
  EXPECT_FALSE(active("path", "selexist"));  // no earlier installation
  zs_init_state();
  zs_set_prodname("zelvantel");
  zs_set_prodtitle("Zel/VANTEL");
  zs_set_lastpath("C:\\alpha");
  start(11);
  EXPECT_EQ(label_of("path", "title0"), msg(414, "Zel/VANTEL"));
  EXPECT_EQ(label_of("path", "title1"), "");
  EXPECT_EQ(value_of("path", "dirtree_dir"), "C:\\alpha");
  // Cancel asks before going home.
  boxes_.clear();
  press("path", "cancel");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].kind, ZS_BOX_YESNO_WARNING);
  EXPECT_EQ(boxes_[0].title, 159);
}

// OK: an empty field (401), a refused directory, then one accepted: it
// becomes the load point and the last path, and the loop goes on.
TEST_F(PathDialog, OkChecksAndStores) {
  start(0);
  uif_set_value("path", "dirtree_dir", reinterpret_cast<intptr_t>(u""));
  press("path", "ok");
  uif_set_value("path", "dirtree_dir", reinterpret_cast<intptr_t>(u"C:\\alpha"));
  press("path", "ok");
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0].text, msg(401));
  EXPECT_EQ(boxes_[1].text, msg(407));
  EXPECT_EQ(g_steps, std::vector<std::string>{});
  uif_set_value("path", "dirtree_dir", reinterpret_cast<intptr_t>(u"C:\\fresh\\lp"));
  press("path", "ok");
  EXPECT_EQ(boxes_.size(), 2u);
  EXPECT_STREQ(zs_get_state()->actions[0].loadpoint, "C:\\fresh\\lp");
  EXPECT_STREQ(zs_get_lastpath(), "C:\\fresh\\lp");
  EXPECT_FALSE(std::filesystem::exists(c_path("fresh")));
  EXPECT_EQ(g_steps, std::vector<std::string>{"archlang 0"});
}

// Earlier installations: the button is sensitive when there are some, the
// list shows them and OK copies the chosen row into the field; with none
// the button's step says so in a box.
TEST_F(PathDialog, EarlierInstallationsList) {
  for (const char* lp : {"one", "two"}) {
    for (const char* d : {"formats", "intudfs", "mfg_cmdsyn", "symbols", "text"}) {
      std::filesystem::create_directories(c_path(std::string(lp) + "/" + d));
    }
  }
  ASSERT_EQ(zs_reg_set("ZELSETUP", "num_installs", "2"), 1);
  ASSERT_EQ(zs_reg_set("ZELSETUP", "install1", "C:\\one"), 1);
  ASSERT_EQ(zs_reg_set("ZELSETUP", "install2", "C:\\two"), 1);
  start(0, 1);
  EXPECT_TRUE(active("path", "selexist"));
  press("path", "selexist");
  _uif_process_create_list();
  EXPECT_EQ(rows_of("dbpaths", "tab"), (std::vector<std::string>{"C:\\one", "C:\\two"}));
  EXPECT_FALSE(shown("dbpaths", "pshelp"));
  select_rows("dbpaths", "tab", {1});
  press("dbpaths", "ok");
  EXPECT_EQ(value_of("path", "dirtree_dir"), "C:\\two");
  // OK with nothing selected leaves the field.
  press("path", "selexist");
  _uif_process_create_list();
  uif_set_value("path", "dirtree_dir", reinterpret_cast<intptr_t>(u"kept"));
  select_rows("dbpaths", "tab", {});
  press("dbpaths", "ok");
  EXPECT_EQ(value_of("path", "dirtree_dir"), "kept");
  EXPECT_TRUE(boxes_.empty());
  // With none: message 415 in a box titled 161.
  zs_init_state();
  start(0, 0);
  zs_show_dbpaths(nullptr, 0, nullptr);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, 161);
  EXPECT_EQ(boxes_[0].kind, ZS_BOX_MESSAGE);
  EXPECT_EQ(boxes_[0].text, msg(415));
}

}  // namespace

namespace {

// The command-file option (hidden here, as commands cannot be linked):
// on, it offers the action's directory or "/bin" to an administrator and
// OK checks and stores it; off, the field is emptied and insensitive.
TEST_F(PathDialog, CommandFileToggle) {
  std::filesystem::create_directories(c_path("cmds"));
  start(0);
  uif_toggle_set_state("path", "link", 1);
  zs_link_toggle_cb(nullptr, 0, nullptr);
  EXPECT_EQ(value_of("path", "linkpath"), "/bin");
  EXPECT_TRUE(active("path", "linkpath"));
  EXPECT_TRUE(active("path", "linklab"));
  uif_set_value("path", "linkpath", reinterpret_cast<intptr_t>(u"C:\\nothere"));
  uif_set_value("path", "dirtree_dir", reinterpret_cast<intptr_t>(u"C:\\lp"));
  press("path", "ok");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, msg(408));
  EXPECT_TRUE(g_steps.empty());
  uif_set_value("path", "linkpath", reinterpret_cast<intptr_t>(u"C:\\cmds"));
  press("path", "ok");
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_STREQ(zs_get_state()->actions[0].cmddir, "C:\\cmds");
  EXPECT_EQ(g_steps, std::vector<std::string>{"archlang 0"});
  uif_toggle_set_state("path", "link", 0);
  zs_link_toggle_cb(nullptr, 0, nullptr);
  EXPECT_EQ(value_of("path", "linkpath"), "");
  EXPECT_FALSE(active("path", "linkpath"));
  EXPECT_FALSE(active("path", "linklab"));
}

}  // namespace
