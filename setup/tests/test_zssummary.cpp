// The disk-space check and the size estimates: cluster rounding, the
// per-architecture allowance, the warnings with their answers, and where
// the work starts after the summary.
#include "setup/zssummary.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "setup/tests/cd_support.h"
#include "setup/zsboxhook.h"
#include "setup/zsqueue.h"
#include "setup/zswizhooks.h"

namespace {

// Checks how setup estimates the space an installation needs, compares it with the free space and
// decides what comes next: home, the summary, the work itself or a product update. Tests build
// actions with a number of architectures, since those add a fixed allowance to the estimate, and
// set the free space by hand. Recorded boxes, or piped answers in console mode, take the user's
// place, and hooks count where control ends up. In the larger flow zs_space_check comes before the
// queued dialogs and zs_final_space_check after the summary.
void add_names(ZsName** list, int count, const char* base) {
  for (int i = 0; i < count; i++) {
    ZsName name = {};
    snprintf(name, sizeof name, "%s%d", base, i);
    xar_alloc_or_append(list, 1, sizeof(ZsName), 4, name);
  }
}

// The hooks have no argument for a test object, so their counts live here. SetUp clears them, and
// tests that loop over cases clear the ones they check again for each case.
int g_home = 0, g_summary = 0, g_perform = 0, g_update = 0, g_update_type = -1;
int on_home() {
  g_home++;
  return 1;
}
int on_summary() {
  g_summary++;
  return 1;
}
int on_perform() {
  g_perform++;
  return 1;
}
int on_update(int type, const char*) {
  g_update++;
  g_update_type = type;
  return 1;
}

class SummaryTest : public CdTest {
 protected:
  void SetUp() override {
    CdTest::SetUp();
    *zs_wizard_hooks() = ZsWizardHooks{};
    zs_wizard_hooks()->go_home = on_home;
    zs_wizard_hooks()->show_actsum = on_summary;
    zs_wizard_hooks()->perform = on_perform;
    zs_wizard_hooks()->produpdate = on_update;
    g_home = g_summary = g_perform = g_update = 0;
    g_update_type = -1;
    // From here on boxes are recorded in boxes_. The answer -1 means that the user has not
    // answered, so neither the yes nor the no branch runs.
    zs_box_test_record(&boxes_);
    zs_box_test_answer(-1);
  }
  void TearDown() override {
    // The recorder points to a member of this test object, so it must be detached before the
    // object is destroyed.
    zs_box_test_record(nullptr);
    zs_box_test_answer(-1);
    zs_test_set_freespace(0, 0);
    *zs_wizard_hooks() = ZsWizardHooks{};
    CdTest::TearDown();
  }
  // The architectures are called arch0, arch1 and so on; the estimates depend on how many there
  // are. The pointer leads into the actions array, so use it before adding another action.
  SetupAction* add(int type, int update, int archs) {
    zs_add_action(type, update);
    SetupState* s = zs_get_state();
    SetupAction* a = &s->actions[XAR_COUNT(&s->actions) - 1];
    snprintf(a->loadpoint, ZS_PATH_SIZE, "C:\\lp");
    add_names(&a->archs, archs, "arch");
    return a;
  }
  std::vector<ZsShownBox> boxes_;
};

TEST(FatClusters, SizeOfTheVolumeChoosesTheRow) {
  struct Case {
    uint64_t mb;
    uint32_t bytes;
  };
  // The size does not simply grow with the volume: 16 MB takes 4096 bytes, 17 MB only 2048, and
  // larger volumes climb again to 16384, which 2048 MB and 8192 MB share.
  const Case cases[] = {{0, 4096},    {16, 4096},   {17, 2048},    {100, 2048},  {128, 2048},
                        {200, 4096},  {512, 8192},  {1024, 16384}, {2048, 16384},
                        {8192, 16384}};
  for (const Case& c : cases) EXPECT_EQ(zs_fat_cluster_for_mb(c.mb), c.bytes) << c.mb << " MB";
}

TEST_F(SummaryTest, OnlyFatVolumesRound) {
  const std::string fat = root_.root() + "/fat";
  std::filesystem::create_directories(fat);
  // Maps drive E to a directory and declares it FAT. The reset after it makes the platform layer
  // take up the new mapping.
  setenv("ZEL_DRIVE_E", (fat + ";FAT").c_str(), 1);
  win_platform_reset();
  EXPECT_EQ(zs_is_fat("E:\\lp"), 1);
  // The shift by 20 turns the volume's bytes into whole megabytes, the unit of the cluster table.
  EXPECT_EQ(zs_get_clustersize("E:\\lp"), zs_fat_cluster_for_mb(uint64_t{zs_get_volume_bytes("E:\\")} >> 20));
  EXPECT_NE(zs_get_clustersize("E:\\lp"), 0u);
  EXPECT_EQ(zs_is_fat("C:\\lp"), 0);  // NTFS
  // A cluster size of 0 stands for a volume on which file sizes are not rounded up.
  EXPECT_EQ(zs_get_clustersize("C:\\lp"), 0u);
  EXPECT_EQ(zs_is_fat("Q:\\unmapped"), 0);
  EXPECT_EQ(zs_is_fat("relative"), 0);
  // The second reset drops the mapping again, so that drive E does not exist for later tests.
  unsetenv("ZEL_DRIVE_E");
  win_platform_reset();
}

TEST_F(SummaryTest, EstimatesAddAnAllowancePerArchitecture) {
  CdGenDesc d;
  d.product = "zelvantel";
  d.media = "file";
  d.convention = 1;
  d.sections = {{"Big", {cd_file(1, "big.bin", "big.bin", 0644, cdgen_seeded(3, 5000000))}},
                {"Empty", {}}};
  make_cd(d);
  ASSERT_EQ(open_cd(), 1);
  struct Case {
    int type;
    const char* section;
    int archs;
    uint64_t mb;
  };
  // The section holds 5,000,000 bytes, which is 4.77 MB and counts as 5. Type 0 adds 3 MB per
  // architecture, so two give 5 + 6 = 11; type 62 adds 10 MB each, so 5 + 20 = 25. An empty
  // section leaves the bare allowance of 3, and no section with no architecture gives 0.
  const Case cases[] = {{0, "Big", 2, 11}, {62, "Big", 2, 25}, {0, "Empty", 1, 3}, {0, nullptr, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    zs_init_state();
    SetupAction* a = add(c.type, 0, c.archs);
    if (c.section != nullptr) {
      ZsName name = {};
      snprintf(name, sizeof name, "%s", c.section);
      xar_alloc_or_append(&a->sections, 1, sizeof(ZsName), 4, name);
    }
    EXPECT_EQ(zs_action_mb(a, 0), c.mb);
    // With a single action the total must equal that action's own estimate.
    EXPECT_EQ(zs_estimate_mb(), c.mb);
  }
}

TEST(SpaceVerdict, UpdatesNeedOnlyAFewBytesOthersTheirEstimate) {
  struct Case {
    int update;
    uint64_t need;
    uint64_t free;
    int pass;
    int message;
    int title;
  };
  // For an update the need is ignored: with 500 GB needed, 25000 free bytes pass and 24999 do not.
  // Otherwise the free space must reach the need, and equal values pass.
  const uint64_t gb = uint64_t{1} << 30;
  const Case cases[] = {
      {1, 500 * gb, 24999, 0, 808, 162}, {1, 500 * gb, 25000, 1, 0, 0},
      {0, 5 * gb, 1 * gb, 0, 800, 154},  {0, 5 * gb, 5 * gb, 1, 0, 0},
      {0, 4 * gb, 100, 0, 800, 154},  // would pass if the need wrapped at 32 bits
  };
  for (const Case& c : cases) {
    // Both start at 0, so a case that passes must leave them without a message or title.
    int message = 0, title = 0;
    EXPECT_EQ(zs_space_verdict(c.update, c.need, c.free, &message, &title), c.pass) << c.need;
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(title, c.title);
  }
}

TEST_F(SummaryTest, LargeNeedOnASmallVolumeWarnsWithTheFullNumbers) {
  add(62, 0, 512);  // 512 architectures of 10 MB: 5 GB
  // 2^30 = 1073741824 bytes are free, while 5120 MB * 1048576 = 5368709120 are needed. The second
  // number does not fit in 32 bits, so the text also shows whether the need was cut on its way
  // there.
  zs_test_set_freespace(1, uint64_t{1} << 30);
  ASSERT_EQ(zs_estimate_mb(), 5120u);
  zs_space_check();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, 154);
  EXPECT_EQ(boxes_[0].kind, ZS_BOX_YESNO_WARNING);
  EXPECT_EQ(boxes_[0].text, msg(800, "5368709120", "1073741824"));
  EXPECT_EQ(g_summary, 0);  // no answer yet
}

TEST_F(SummaryTest, AnswersToTheTwoWarnings) {
  struct Case {
    bool final_check;
    int answer;
    int home, summary, perform;
  };
  const Case cases[] = {
      {false, 0, 1, 0, 0},  // no before the queued dialogs: home
      {false, 1, 0, 1, 0},  // yes: the queue walk (nothing queued) reaches the summary
      {true, 0, 0, 0, 0},   // no after the summary: it stays up
      {true, 1, 0, 0, 1},   // yes: the work starts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.final_check) + " " + std::to_string(c.answer));
    zs_init_state();
    g_home = g_summary = g_perform = 0;
    boxes_.clear();
    add(0, 0, 1);
    // Set to values other than the defaults, so that the last case can show that starting the work
    // clears both.
    zs_set_servrestart_args("-x");
    zs_set_oraskip(1);
    // One architecture of type 0 needs 3 MB, so 1000 free bytes bring up the warning in every
    // case.
    zs_test_set_freespace(1, 1000);
    zs_box_test_answer(c.answer);
    // Puts the walk before the first action, so that a yes to the first warning starts at the
    // beginning of the queue.
    zs_set_dialog_pos(-1, -1);
    if (c.final_check) {
      zs_final_space_check();
    } else {
      zs_space_check();
    }
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(g_home, c.home);
    EXPECT_EQ(g_summary, c.summary);
    EXPECT_EQ(g_perform, c.perform);
    if (c.perform) {
      EXPECT_STREQ(zs_get_servrestart_args(), "");
      EXPECT_EQ(zs_get_oraskip(), 0);
    }
  }
}


TEST_F(SummaryTest, ConsoleAnswersToTheTwoWarnings) {
  struct Case {
    bool final_check;
    const char* answers;  // the warning's, then the summary page's menu
    int home, perform;
    bool page;
  };
  const Case cases[] = {
      {false, "2\n", 1, 0, false},     // no: home
      {true, "1\n", 0, 1, false},      // yes: the work starts
  };
  // In console mode the question goes to standard output and the answer comes from the input, so
  // the recorded boxes must stay empty.
  zs_test_set_console(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.final_check) + " " + c.answers);
    zs_init_state();
    g_home = g_summary = g_perform = 0;
    add(0, 0, 1);
    zs_test_set_freespace(1, 1000);
    zs_set_dialog_pos(-1, -1);
    // The answers are menu numbers: 1 is yes and 2 is no.
    PipedInput input(root_.drive_c() + "/answer.txt", c.answers);
    testing::internal::CaptureStdout();
    if (c.final_check) {
      zs_final_space_check();
    } else {
      zs_space_check();
    }
    fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(g_home, c.home);
    EXPECT_EQ(g_perform, c.perform);
    EXPECT_EQ(out.find(msg(5550)) != std::string::npos, c.page) << out;
    if (c.page) {
      EXPECT_NE(out.find("C:\\lp"), std::string::npos);
      EXPECT_NE(out.find(msg(5555) + " 3\n"), std::string::npos);
    }
  }
  // TearDown does not reset the console mode, so the test has to do it.
  zs_test_set_console(0);
}

TEST_F(SummaryTest, ConsolePageListsTheActionsAndGoesBack) {
  zs_test_set_console(1);
  add(0, 0, 1);
  // The 3 is the menu choice that goes back home. It has nothing to do with the 3 in the total
  // checked below, which is the 3 MB of one type 0 architecture.
  PipedInput input(root_.drive_c() + "/answer.txt", "3\n");
  testing::internal::CaptureStdout();
  zs_txt_actsum();
  fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(g_home, 1);
  EXPECT_NE(out.find(msg(5550)), std::string::npos);
  EXPECT_NE(out.find("C:\\lp"), std::string::npos);
  EXPECT_NE(out.find(msg(5555) + " 3\n"), std::string::npos) << out;
  zs_test_set_console(0);
}

TEST_F(SummaryTest, NoCheckForOleOrNothingNeeded) {
  // With no free space at all, a check that ran for a real need would have to warn. Type 18 goes
  // straight to the work although it has an architecture; type 63 here needs 0 MB.
  zs_test_set_freespace(1, 0);
  add(18, 0, 1);
  zs_final_space_check();
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(g_perform, 1);
  zs_init_state();
  add(63, 0, 0);
  zs_final_space_check();
  EXPECT_TRUE(boxes_.empty());
  // The counter is not cleared between the halves, so 2 means one start for each.
  EXPECT_EQ(g_perform, 2);
}

TEST_F(SummaryTest, LoneLibraryCatalogueSkipsTheSummary) {
  // 2^40 bytes are more than enough, so no space warning gets in the way.
  zs_test_set_freespace(1, uint64_t{1} << 40);
  add(11, 0, 0);
  zs_show_actsum();
  EXPECT_EQ(g_summary, 0);
  EXPECT_EQ(g_perform, 1);
  // With a second action the catalogue is no longer alone, and the summary has to appear.
  add(0, 0, 1);
  zs_show_actsum();
  EXPECT_EQ(g_summary, 1);
}

TEST_F(SummaryTest, UpdatesGoToTheProductUpdate) {
  struct Case {
    int type;
    int update;
    bool product_update;
  };
  // The update flag usually decides, but type 59 goes to the product update even without it, and
  // type 55 is performed normally in spite of it.
  const Case cases[] = {{50, 1, true}, {50, 0, false}, {59, 0, true}, {0, 1, true},
                        {55, 1, false}, {45, 1, true}};
  zs_test_set_freespace(1, uint64_t{1} << 40);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    zs_init_state();
    g_perform = g_update = 0;
    add(c.type, c.update, 0);
    zs_start_perform();
    EXPECT_EQ(g_update, c.product_update ? 1 : 0);
    EXPECT_EQ(g_perform, c.product_update ? 0 : 1);
  }
  // Without the product update nothing is performed and no one goes home.
  zs_wizard_hooks()->produpdate = nullptr;
  zs_init_state();
  g_perform = g_home = 0;
  add(59, 0, 0);
  // There is no falling back to the normal work: the missing hook gives 0, and the caller has to
  // deal with it.
  EXPECT_EQ(zs_start_perform(), 0);
  EXPECT_EQ(g_perform, 0);
  EXPECT_EQ(g_home, 0);
}

// Sizes in bytes. The summary counts them in whole megabytes plus one, so 3 * 1048576 becomes 4
// MB, and a size of 0 still counts as 1 MB.
int64_t ps_bytes() { return 3 * 1048576; }
int64_t html_bytes(const char* volume) { return std::string(volume) == "support" ? 0 : -1; }

TEST_F(SummaryTest, RowsAndTotalOfTheSummary) {
  zs_wizard_hooks()->pssize = ps_bytes;
  zs_wizard_hooks()->htmlsize = html_bytes;
  add(0, 0, 2);
  add(63, 1, 0);
  add(62, 0, 1);
  struct Case {
    int instps;
    std::vector<std::string> sizes;
    uint64_t total;
  };
  // 6 MB for two architectures; none; 10 MB, the support volume's 1 and
  // the PostScript files' 3 + 1.
  const Case cases[] = {{0, {"6", msg(106), "11"}, 17}, {1, {"6", msg(106), "15"}, 21}};
  // Only the PostScript switch differs between the cases. The third row goes from 10 + 1 = 11 to
  // 11 + 4 = 15, and the total from 6 + 11 = 17 to 6 + 15 = 21. The action of type 63 needs
  // nothing and shows text 106 in place of a number.
  for (const Case& c : cases) {
    zs_get_state()->instps = c.instps;
    for (int i = 0; i < 3; i++) {
      ZelWchar kind_title[ZS_PATH_SIZE], size[ZS_PATH_SIZE];
      char lp[ZS_PATH_SIZE];
      uint64_t mb = 0;
      ASSERT_EQ(zs_actsum_row(i, 1, kind_title, lp, size, &mb), 1);
      EXPECT_EQ(narrow(size), c.sizes[i]) << i;
      EXPECT_STREQ(lp, "C:\\lp");
      // The second action is the only one with the update flag, which puts text 503 in front of
      // the action's own title.
      if (i == 1) {
        EXPECT_EQ(narrow(kind_title), msg(503) + " " + msg(zs_get_actrow(63)->title));
      }
    }
    EXPECT_EQ(zs_actsum_total(1), c.total);
    // Without additions only 6 + 10 remain, so the result is the same for both settings of the
    // switch.
    EXPECT_EQ(zs_actsum_total(0), 16u);  // the console page makes no additions
  }
  ZelWchar a[ZS_PATH_SIZE], b[ZS_PATH_SIZE];
  char lp[ZS_PATH_SIZE];
  // Rows count from 0, so with three actions 3 is the first index past the end and gives 0.
  EXPECT_EQ(zs_actsum_row(3, 1, a, lp, b, nullptr), 0);
}

// An action counts as an installation only if its kind is 501 and its update flag is 0; the second
// and third states each break one of the two conditions.
TEST_F(SummaryTest, InstallKindWithoutUpdateFlag) {
  add(0, 0, 0);  // kind 501
  EXPECT_EQ(zs_actsum_has_install(zs_get_state()), 1);
  zs_init_state();
  add(11, 0, 0);  // kind 502
  EXPECT_EQ(zs_actsum_has_install(zs_get_state()), 0);
  zs_init_state();
  add(0, 1, 0);
  EXPECT_EQ(zs_actsum_has_install(zs_get_state()), 0);
}

}  // namespace
