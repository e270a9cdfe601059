// The path loop and the architecture and language step: offers and
// preselections by action type, the OK's rules and where the loop goes.
#include "setup/zsarchlang.h"

#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "setup/tests/cd_support.h"
#include "setup/zsboxhook.h"
#include "setup/zsqueue.h"
#include "setup/zssummary.h"
#include "setup/zswizhooks.h"

namespace {

// A null list reads as an empty one, so the tests can compare a list that was never filled without
// a check of their own.
std::vector<std::string> names(ZsName* list) {
  std::vector<std::string> out;
  if (list == nullptr) return out;
  for (int32_t i = 0; i < XAR_COUNT(&list); i++) out.push_back(list[i]);
  return out;
}

// Starts from an allocated list of no rows, so an empty choice gives an empty list and not a null
// one. Names longer than a ZsName are cut by snprintf. The caller frees the result with XAR_FREE.
ZsName* make_list(const std::vector<std::string>& items) {
  ZsName* list = static_cast<ZsName*>(xar_alloc(0, sizeof(ZsName), 4));
  for (const auto& s : items) {
    ZsName n = {};
    snprintf(n, sizeof n, "%s", s.c_str());
    xar_alloc_or_append(&list, 1, sizeof(ZsName), 4, n);
  }
  return list;
}

std::vector<std::string> g_steps;  // the steps the loop reached, in order
// Records the step and returns without moving on, so the loop rests here until the test plays the
// step's OK. The number is the queue index of the action, not its type.
int step_path() {
  g_steps.push_back("path " + std::to_string(zs_get_path_action()));
  return 1;
}
// Unlike the path step, this one goes on to the next action by itself, so a test never has to
// answer it.
int step_wpub() {
  g_steps.push_back("wpub " + std::to_string(zs_get_path_action()));
  return zs_next_action_path();
}
int step_help() {
  g_steps.push_back("help " + std::to_string(zs_get_path_action()));
  return zs_proc_help_next();
}
int step_archlang() {
  g_steps.push_back("archlang " + std::to_string(zs_get_path_action()));
  return 1;
}
int step_summary() {
  g_steps.push_back("summary");
  return 1;
}
// Answers i486_nt whatever path is asked about. That makes the offer for type 11 differ from the
// i486_win95 machine in its case, which shows that the list comes from here.
int installed_nt(const char*, ZsName** archs) {
  ZsName n = "i486_nt";
  xar_alloc_or_append(archs, 1, sizeof(ZsName), 4, n);
  return 1;
}

class ArchLangTest : public CdTest {
 protected:
  void SetUp() override {
    CdTest::SetUp();
    *zs_wizard_hooks() = ZsWizardHooks{};
    ZsWizardHooks* h = zs_wizard_hooks();
    h->ask_path = step_path;
    h->wpubcfg = step_wpub;
    h->proc_help = step_help;
    h->show_archlang = step_archlang;
    h->show_actsum = step_summary;
    h->installed_archs = installed_nt;
    g_steps.clear();
    // The recorder keeps a pointer to this fixture's vector, so TearDown has to unset it before
    // the fixture is destroyed.
    zs_box_test_record(&boxes_);
    zs_box_test_answer(-1);
    // One tebibyte free, so that no space warning joins the boxes the tests count.
    zs_test_set_freespace(1, uint64_t{1} << 40);
    zs_set_prodname("zelvantel");
    zs_set_mainchoice("custom");
  }
  void TearDown() override {
    zs_box_test_record(nullptr);
    zs_box_test_answer(-1);
    zs_test_set_freespace(0, 0);
    *zs_wizard_hooks() = ZsWizardHooks{};
    zs_set_machname("i486_win95");
    CdTest::TearDown();
  }
  // Starts the loop over the given action types and stops at the first
  // action's path step.
  void start(const std::vector<int>& types) {
    // Actions are queued in the order given, so types[i] becomes actions[i] and the step texts can
    // be read as indexes into this list.
    for (int t : types) zs_add_action(t, 0);
    zs_first_action_path();
  }
  std::vector<ZsShownBox> boxes_;
};

// The offers and the preselection are separate lists: on hp8k type 13 offers hp700 but still
// preselects hp8k, and type 5 offers nothing while its default remains the machine. Matching the
// default against the offered rows is left to the caller.
TEST_F(ArchLangTest, OffersAndPreselections) {
  make_cd(flagship_cd());
  ASSERT_EQ(open_cd(), 1);
  struct Case {
    int type;
    const char* machine;
    std::vector<std::string> archs;
    std::vector<std::string> default_archs;
    std::vector<std::string> langs;
  };
  const Case cases[] = {
      {0, "i486_win95", {"i486_nt", "i486_win95"}, {"i486_win95"}, {"japanese"}},
      {5, "i486_win95", {}, {"i486_win95"}, {"japanese"}},  // limited to ibm_rs6000
      {13, "hp8k", {"hp700"}, {"hp8k"}, {"japanese"}},
      {13, "i486_nt", {"i486_nt"}, {"i486_nt"}, {"japanese"}},
      {11, "i486_win95", {"i486_nt"}, {"i486_win95"}, {"japanese"}},  // installed ones
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " on " + c.machine);
    zs_init_state();
    zs_set_machname(c.machine);
    start({c.type});
    ZsName* list = nullptr;
    // One list pointer serves all four getters. Each replaces the previous content, as the last
    // one shows by leaving it empty after the languages, so a single XAR_FREE at the end is
    // enough.
    zs_get_offered_archs(&list);
    auto offered = names(list);
    // Sorted because only the set of offers matters here, not the order in which the CD names
    // them.
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, c.archs);
    zs_get_default_archs(&list);
    EXPECT_EQ(names(list), c.default_archs);
    zs_get_offered_langs(&list);
    auto langs = names(list);
    for (auto& l : langs) std::transform(l.begin(), l.end(), l.begin(), ::tolower);
    EXPECT_EQ(langs, c.langs);
    zs_get_default_langs(&list);
    EXPECT_TRUE(names(list).empty());
    XAR_FREE(&list);
  }
}

TEST_F(ArchLangTest, NoArchitectureIsRefusedExceptForTheHtmlVolumes) {
  start({0});
  EXPECT_EQ(zs_archlang_accept(nullptr, nullptr), 0);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, msg(413));
  EXPECT_EQ(zs_get_path_action(), 0);  // the dialog stays

  zs_init_state();
  boxes_.clear();
  start({62});
  ZsName* langs = make_list({"german"});
  EXPECT_EQ(zs_archlang_accept(nullptr, langs), 1);
  EXPECT_TRUE(boxes_.empty());
  SetupAction* a = &zs_get_state()->actions[0];
  EXPECT_EQ(names(a->langs), (std::vector<std::string>{"usascii", "german"}));
  EXPECT_TRUE(names(a->sections).empty());  // no "%sinstall" for type 62
  XAR_FREE(&langs);
}

// The section's name is the machine's name with "install" behind it: i486_nt gives
// "i486_ntinstall". It is added when the chosen list lacks the machine, and it goes to both queued
// actions, although the choice was made for the first one only.
TEST_F(ArchLangTest, MachineInstallSectionGoesOnceToEveryAction) {
  struct Case {
    std::vector<std::string> chosen;
    std::vector<std::string> sections;
  };
  const Case cases[] = {
      {{"alpha_nt"}, {"i486_ntinstall"}},
      {{"alpha_nt", "i486_nt"}, {}},
  };
  for (const Case& c : cases) {
    zs_init_state();
    zs_set_machname("i486_nt");
    start({0, 55});
    ZsName* archs = make_list(c.chosen);
    zs_set_dialog_pos(-1, -1);
    EXPECT_EQ(zs_archlang_accept(archs, nullptr), 1);
    for (int i = 0; i < 2; i++) EXPECT_EQ(names(zs_get_state()->actions[i].sections), c.sections);
    EXPECT_EQ(names(zs_get_state()->actions[0].archs), c.chosen);
    XAR_FREE(&archs);
  }
  // A second OK without this machine adds nothing more.
  zs_init_state();
  zs_set_machname("i486_nt");
  start({0, 55});
  ZsName* archs = make_list({"alpha_nt"});
  zs_archlang_accept(archs, nullptr);
  // The accepted OK has moved the loop past action 0, so it is started again to make the second OK
  // count for the same action.
  zs_first_action_path();
  zs_archlang_accept(archs, nullptr);
  EXPECT_EQ(names(zs_get_state()->actions[1].sections), std::vector<std::string>{"i486_ntinstall"});
  XAR_FREE(&archs);
}

TEST_F(ArchLangTest, JapaneseOnWindows95Warns) {
  struct Case {
    int answer;
    bool moved_on;
  };
  for (const Case& c : {Case{0, false}, Case{1, true}}) {
    zs_init_state();
    boxes_.clear();
    g_steps.clear();
    zs_box_test_answer(c.answer);
    zs_set_prodname("zelvantel");
    start({0});
    // The architecture is in capitals and the language has a capital letter, so the warning has to
    // match names without regard to case.
    ZsName* archs = make_list({"I486_WIN95"});
    ZsName* langs = make_list({"Japanese"});
    zs_archlang_accept(archs, langs);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, 165);
    EXPECT_EQ(boxes_[0].text, msg(418));
    // Yes goes on with the help step of the main action.
    EXPECT_EQ(std::find(g_steps.begin(), g_steps.end(), "help 0") != g_steps.end(), c.moved_on);
    // Holds for No as well as for Yes: the choice is stored in the action before the question is
    // asked, so a No does not lose it.
    EXPECT_EQ(names(zs_get_state()->actions[0].langs), std::vector<std::string>{"Japanese"});
    XAR_FREE(&archs);
    XAR_FREE(&langs);
  }
  ZelWchar text[256];
  ZsName* archs = make_list({"i486_nt"});
  ZsName* langs = make_list({"japanese"});
  EXPECT_EQ(zs_check_jp_win95(archs, langs, text), 0);
  XAR_FREE(&archs);
  XAR_FREE(&langs);
}

// Which actions get a help step depends on the product and the type: zelvantel has it after action
// 0, zelminel after its type 63, and zelpdm has none for the same type 63. A type 61 action goes
// to the wpub step in place of the path step.
TEST_F(ArchLangTest, LoopVisitsEachActionThenPlans) {
  struct Case {
    const char* product;
    std::vector<int> types;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      // Type 55 asks for neither list: its path step goes straight on.
      {"zelvantel", {0, 55}, {"path 0", "archlang 0", "help 0", "path 1", "summary"}},
      {"zelpdm", {13, 63}, {"path 0", "archlang 0", "path 1", "summary"}},
      {"zelminel", {51, 63}, {"path 0", "archlang 0", "path 1", "help 1", "summary"}},
      {"zelvantel", {0, 61}, {"path 0", "archlang 0", "help 0", "wpub 1", "summary"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product);
    zs_init_state();
    g_steps.clear();
    zs_set_prodname(c.product);
    start(c.types);
    // Each path step's OK asks the architectures and languages; each of
    // those steps' OK ends the step.
    while (!g_steps.empty() && g_steps.back() != "summary") {
      // A copy, because the calls below append to g_steps and may move its strings. For {0, 55}
      // the rounds run: "path 0" leads to "archlang 0", that to "help 0" and "path 1", and that
      // straight to "summary".
      const std::string last = g_steps.back();
      if (last.rfind("path", 0) == 0) {
        zs_ask_archlang();
      } else if (last.rfind("archlang", 0) == 0) {
        zs_archlang_done();
      } else {
        // The help and wpub hooks move on by themselves, so neither should be the last step. If
        // one is, the loop ends here and the comparison below reports the steps instead of the
        // test hanging.
        break;
      }
    }
    EXPECT_EQ(g_steps, c.steps);
  }
}

}  // namespace
