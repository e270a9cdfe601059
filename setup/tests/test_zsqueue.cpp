// The dialog queue: queues and sections by product and choice, and the
// walk through the queued dialogs up to the summary.
#include "setup/zsqueue.h"

#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "setup/tests/setup_support.h"
#include "setup/zssummary.h"
#include "setup/zswizhooks.h"

namespace {

// Checks which dialogs and sections setup plans for an action and how the walk then goes through
// the queue. The planning cases fill the shared state with a product, choices and an action, run
// set_dialogs, zs_set_sections or zs_plan_actions, and copy the resulting arrays into vectors to
// compare them. For the walk, hooks and dialog functions are replaced by recorders that write to
// globals of this file. The walk stops at a dialog that is shown, and process_dialogs takes it on
// from there.
std::vector<int> queue_of(int action) {
  SetupAction* a = &zs_get_state()->actions[action];
  std::vector<int> out;
  if (a->dialogs == nullptr) return out;
  for (int32_t i = 0; i < XAR_COUNT(&a->dialogs); i++) out.push_back(a->dialogs[i]);
  return out;
}

std::vector<std::string> sections_of(int action) {
  SetupAction* a = &zs_get_state()->actions[action];
  std::vector<std::string> out;
  if (a->sections == nullptr) return out;
  for (int32_t i = 0; i < XAR_COUNT(&a->sections); i++) out.push_back(a->sections[i]);
  return out;
}

// Each name goes through a zeroed ZsName because the array holds elements of that fixed size; a
// longer name is cut to fit.
void add_names(ZsName** list, const std::vector<std::string>& names) {
  for (const auto& n : names) {
    ZsName name = {};
    snprintf(name, sizeof name, "%s", n.c_str());
    xar_alloc_or_append(list, 1, sizeof(ZsName), 4, name);
  }
}

std::vector<std::string> g_read;  // load points the readers were asked
// Both readers write to one list and mark their entries, so a test also sees the order of the
// calls: an update of type 13 must ask "pdm:" before "inst:".
int read_pdm(const char* lp) {
  g_read.push_back(std::string("pdm:") + lp);
  return 1;
}
int read_inst(const char* lp) {
  g_read.push_back(std::string("inst:") + lp);
  return 1;
}

std::vector<int> g_shown;  // dialogs shown by the walk
int g_summaries = 0;
// Dialog functions take no argument, so each type under test needs its own function to record its
// number.
int show_dialog_13() {
  g_shown.push_back(13);
  return 1;
}
int show_dialog_5() {
  g_shown.push_back(5);
  return 1;
}
int show_summary() {
  g_summaries++;
  return 1;
}

// Hooks and dialog functions outlive a test. Both are therefore cleared before and after each one,
// so that no pointer to the recorders stays behind and a type has a dialog only where the test
// registers it.
class QueueTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    *zs_wizard_hooks() = ZsWizardHooks{};
    zs_wizard_hooks()->read_pdmpath = read_pdm;
    zs_wizard_hooks()->read_installation = read_inst;
    zs_wizard_hooks()->show_actsum = show_summary;
    for (int t = 0; t < ZS_DIALOG_TYPES; t++) zs_set_dialog_func(t, nullptr);
    g_read.clear();
    g_shown.clear();
    g_summaries = 0;
  }
  void TearDown() override {
    *zs_wizard_hooks() = ZsWizardHooks{};
    for (int t = 0; t < ZS_DIALOG_TYPES; t++) zs_set_dialog_func(t, nullptr);
    SetupTest::TearDown();
  }
  // Puts the load point into the last action. zs_add_action adds nothing for a type that is
  // already there, so a repeated type would change the load point of whichever action is last.
  void add(int type, int update, const char* lp) {
    zs_add_action(type, update);
    SetupState* s = zs_get_state();
    snprintf(s->actions[XAR_COUNT(&s->actions) - 1].loadpoint, ZS_PATH_SIZE, "%s", lp);
  }
};

TEST_F(QueueTest, QueuesByProductAndChoice) {
  struct Case {
    const char* product;
    const char* mainchoice;
    const char* insttype;
    const char* cfgchoice;
    int standalone;
    int type;
    std::vector<int> queue;
    std::vector<std::string> read;
  };
  // The last two columns are the expected queue and reader calls. The first three rows show how
  // they depend on the choices: for type 0 a standalone full installation queues dialog 5, without
  // standalone nothing is queued, and an update queues nothing but reads the existing
  // installation.
  const Case cases[] = {
      {"zelvantel", "standard", "full", "", 1, 0, {5}, {}},
      {"zelvantel", "standard", "full", "", 0, 0, {}, {}},
      {"zelvantel", "standard", "update", "", 1, 0, {}, {"inst:C:\\lp"}},
      {"zelpdm", "standard", "full", "", 0, 45, {1, 2, 15, 13, 14}, {"pdm:C:\\lp"}},
      {"zelpdm", "standard", "full", "", 0, 12, {1, 2, 15}, {}},
      {"zelpdm", "standard", "update", "", 0, 13, {}, {"pdm:C:\\lp", "inst:C:\\lp"}},
      {"zelvantel", "custom", "", "", 0, 61, {21}, {}},
      {"zelvantel", "custom", "", "", 0, 62, {9}, {}},
      {"zelvantel", "custom", "", "", 0, 2, {}, {}},
      {"zelvantel", "config", "", "cfghelp", 0, 63, {22}, {}},
      {"zelvantel", "config", "", "instole", 0, 55, {18}, {}},
      {"zelvantel", "config", "", "cs", 0, 0, {7}, {}},
      {"zelpdm", "config", "", "srv", 0, 13, {1, 0}, {"inst:C:\\lp"}},
      {"zeluserguide", "standard", "full", "", 0, 16, {9}, {}},
      {"moldlib", "standard", "full", "", 0, 18, {10}, {}},
      {"moldlib", "standard", "full", "", 0, 11, {}, {}},
      {"zelv_demos", "standard", "full", "", 0, 2, {8}, {}},
      {"zeldraw", "standard", "full", "", 1, 0, {}, {}},  // refused product number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.product) + " " + c.mainchoice + " " + c.insttype + " " +
                 c.cfgchoice + " type " + std::to_string(c.type));
    // Makes the row's action number 0 again and keeps earlier rows out of the state. The list of
    // reader calls is not part of that state and is cleared separately.
    zs_init_state();
    g_read.clear();
    zs_set_prodname(c.product);
    zs_set_mainchoice(c.mainchoice);
    zs_set_insttype(c.insttype);
    zs_set_cfgchoice(c.cfgchoice);
    zs_set_standalone(c.standalone);
    add(c.type, 0, "C:\\lp");
    // The argument is the action's place in the list, not its type.
    set_dialogs(0);
    EXPECT_EQ(queue_of(0), c.queue);
    EXPECT_EQ(g_read, c.read);
  }
}

// With 0 as the last argument a type already queued is skipped; with 1 it is appended regardless.
// Adding 1, 1, 2 and then 1 as a repeat therefore gives 1, 2, 1.
TEST_F(QueueTest, AddingKeepsOneOfEachUnlessARepeatIsAsked) {
  // No action owns this array: the first call creates it from the null pointer, and the test has
  // to free it.
  int* queue = nullptr;
  add_dialog_type(&queue, 1, 0);
  add_dialog_type(&queue, 1, 0);
  add_dialog_type(&queue, 2, 0);
  add_dialog_type(&queue, 1, 1);
  ASSERT_EQ(XAR_COUNT(&queue), 3);
  EXPECT_EQ(queue[0], 1);
  EXPECT_EQ(queue[1], 2);
  EXPECT_EQ(queue[2], 1);
  XAR_FREE(&queue);
}

TEST_F(QueueTest, SectionsByTypeArchitecturesAndLanguages) {
  struct Case {
    int type;
    int demos;
    std::vector<std::string> archs;
    std::vector<std::string> langs;
    std::vector<std::string> sections;
  };
  // Names for an architecture are its name and a part joined without a separator, as in
  // "ibm_rs6000" + "install". For type 0 the general sections come first, then the languages, then
  // those of the architecture. Repeats such as the two "Demos" are expected as they stand.
  const Case cases[] = {
      {2, 0, {"i486_nt"}, {}, {"Demos"}},
      {2, 1, {"i486_nt"}, {}, {"Demos", "Demos"}},
      {0,
       0,
       {"ibm_rs6000"},
       {},
       {"Install", "Zelv Tree", "ibm_rs6000install", "ibm_rs6000zel_from_feas", "ibm_rs6000zelv",
        "ibm_rs6000zel_from_cdm", "ibm_rs6000zel_from_cdm", "ibm_rs6000zel_from_cptr"}},
      {0,
       1,
       {"sun4_solaris"},
       {"japanese"},
       {"Install", "Zelv Tree", "Demos", "japanese", "sun4_solarisinstall",
        "sun4_solariszel_from_feas", "sun4_solariszelv", "sun4_solariszel_from_pdgs",
        "sun4_solariszel_from_cptr", "sun4_solarisjapanese"}},
      {5, 0, {"i486_nt", "alpha_nt"}, {}, {"Install", "i486_ntzel_from_cdm", "alpha_ntzel_from_cdm"}},
      {62, 1, {"i486_nt"}, {"usascii"}, {}},
      {63, 0, {"i486_nt"}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + (c.archs.empty() ? "" : " " + c.archs[0]));
    zs_init_state();
    zs_set_prodname("zelvantel");
    zs_get_state()->demos = c.demos;
    add(c.type, 0, "C:\\lp");
    SetupAction* a = &zs_get_state()->actions[0];
    // Architectures and languages must be in the action before zs_set_sections runs, because the
    // section names are built from them.
    add_names(&a->archs, c.archs);
    add_names(&a->langs, c.langs);
    zs_set_sections(0);
    EXPECT_EQ(sections_of(0), c.sections);
  }
}

TEST_F(QueueTest, WalkShowsQueuedDialogsThenTheSummary) {
  zs_set_prodname("zelpdm");
  zs_set_mainchoice("standard");
  zs_set_insttype("full");
  zs_set_dialog_func(13, show_dialog_13);
  add(13, 0, "C:\\lp");  // queue 1, 2, 13, 14: only 13 has a dialog here
  zs_plan_actions();
  // The space check needs nothing (no sections, no architectures) and the
  // walk passes the missing dialogs 1 and 2 on to the one of type 13.
  EXPECT_EQ(g_shown, std::vector<int>{13});
  int action = 0, dialog = 0;
  // The position counts from 0: in the queue 1, 2, 13, 14 the dialog 13 stands at 2. The walk
  // waits there, so the summary has not been reached.
  EXPECT_EQ(zs_get_dialog_pos(&action, &dialog), 2);
  EXPECT_EQ(action, 0);
  EXPECT_EQ(g_summaries, 0);
  process_dialogs();  // the dialog's OK: 14 has none yet, then the summary
  EXPECT_EQ(g_summaries, 1);
}

TEST_F(QueueTest, HelpTypeAddsTheHelpActionOnceAndTheWalkGoesOn) {
  zs_set_prodname("zelvantel");
  zs_set_mainchoice("config");
  zs_set_cfgchoice("cfghelp");
  add(63, 0, "C:\\lp");
  zs_plan_actions();
  // The action already has type 63, so passing dialog 22 adds no second one.
  EXPECT_EQ(XAR_COUNT(&zs_get_state()->actions), 1);
  EXPECT_EQ(g_summaries, 1);

  // From here type 63 is missing at first, so that dialog 22 has to add it. The counter is a
  // global of this file, which zs_init_state does not reset.
  zs_init_state();
  g_summaries = 0;
  add(0, 0, "C:\\lp");
  SetupAction* a = &zs_get_state()->actions[0];
  add_dialog_type(&a->dialogs, 22, 0);
  // Position -1 lies before the first dialog, so process_dialogs begins with the one at 0.
  zs_set_dialog_pos(0, -1);
  process_dialogs();
  ASSERT_EQ(XAR_COUNT(&zs_get_state()->actions), 2);
  EXPECT_EQ(zs_get_state()->actions[1].type, 63);
  EXPECT_EQ(zs_get_state()->actions[1].update, 0);
  EXPECT_EQ(g_summaries, 1);
}

TEST_F(QueueTest, InvalidDialogTypeStopsTheWalk) {
  zs_set_prodname("zelvantel");
  add(0, 0, "C:\\lp");
  SetupAction* a = &zs_get_state()->actions[0];
  // Type 23 is refused, which ends the walk, whereas a valid type without a dialog is merely
  // passed over. The registered dialog 5 behind it would show up in g_shown if the walk went on.
  add_dialog_type(&a->dialogs, 23, 0);
  add_dialog_type(&a->dialogs, 5, 0);
  zs_set_dialog_func(5, show_dialog_5);
  zs_set_dialog_pos(0, -1);
  // The result is 1 even though the walk stops early, so it does not tell the caller that the
  // summary was never reached.
  EXPECT_EQ(process_dialogs(), 1);
  EXPECT_TRUE(g_shown.empty());
  EXPECT_EQ(g_summaries, 0);
}

TEST_F(QueueTest, ReplanningRebuildsQueuesWithoutMixing) {
  zs_set_prodname("zelvantel");
  zs_set_mainchoice("standard");
  zs_set_insttype("full");
  zs_set_standalone(1);
  add(0, 0, "C:\\lp");
  zs_plan_actions();
  // The same choices queue dialog 5 once in the first plan, and a second plan has to end with that
  // same queue.
  zs_plan_actions();
  EXPECT_EQ(queue_of(0), std::vector<int>{5});
}

}  // namespace
