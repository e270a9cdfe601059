// The summary and result dialogs on the framework without windows: the
// summary's rows and total, its skip for a lone client set-up, No on both
// space warnings, the result's texts after a good and a failed run, and
// the summary's console page with piped input.
#include "setup/zsactsumdlg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/print.h"
#include "setup/config/zsperform.h"
#include "setup/config/zswizard.h"
#include "setup/tests/dialog_support.h"
#include "setup/zsqueue.h"

namespace {

int g_home = 0, g_perform = 0;
int on_home() {
  g_home++;
  return 1;
}
int on_perform() {
  g_perform++;
  return 1;
}

// The kind and title column as the summary shows it.
std::string kind_title(int type, bool update) {
  const ActionTypeRow* row = zs_get_actrow(type);
  return msg(update ? 503 : row->kind) + " " + msg(row->title);
}

class ActsumDialog : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    g_home = g_perform = 0;
    ZsWizardHooks* hooks = zs_wizard_hooks();
    hooks->show_actsum = zs_show_actsum_dlg;
    hooks->go_home = on_home;
    hooks->perform = on_perform;
  }
  std::string show_summary() {
    return diagnostics(uif_stderr_of([] { EXPECT_EQ(zs_show_actsum(), 1); }));
  }
};

// One row per action with kind and title, load point and megabytes (the
// text of 106 for none), the total below; a second showing replaces the
// rows of the first.
TEST_F(ActsumDialog, RowsAndTotal) {
  add(0, 0, "C:\\lp", 2);
  add(17, 1, "C:\\lib", 1);
  add(11, 0, "C:\\cfg");
  EXPECT_EQ(show_summary(), "");
  ASSERT_TRUE(live("actsum"));
  EXPECT_EQ(rows("actsum", "acttab"),
            (std::vector<std::string>{kind_title(0, false) + "|C:\\lp|6",
                                      kind_title(17, true) + "|C:\\lib|3",
                                      kind_title(11, false) + "|C:\\cfg|" + msg(106)}));
  EXPECT_EQ(field("actsum", "size"), "9");
  EXPECT_FALSE(shown("actsum", "pshelp"));
  EXPECT_FALSE(sensitive("actsum", "pshelp"));
  EXPECT_TRUE(shown("actsum", "ok"));

  zs_reset_state();
  add(56, 0, "C:\\other", 1);
  EXPECT_EQ(show_summary(), "");
  EXPECT_EQ(rows("actsum", "acttab"), (std::vector<std::string>{kind_title(56, false) + "|C:\\other|3"}));
  EXPECT_EQ(field("actsum", "size"), "3");
  EXPECT_EQ(g_perform, 0);
}

int64_t two_megabytes(const char*) { return 2097152; }
int64_t no_bytes() { return 0; }

// The dialog adds the HTML volume "support" to a documentation row and to
// the total (its + 1 even for nothing more), and the PostScript files only
// when they were chosen.
TEST_F(ActsumDialog, DocumentationRowAddsItsVolumes) {
  zs_wizard_hooks()->htmlsize = two_megabytes;
  zs_wizard_hooks()->pssize = no_bytes;
  add(62, 0, "C:\\docs", 1);
  add(17, 0, "C:\\lib", 1);
  struct Case {
    int instps;
    const char* row;
    const char* total;
  };
  const Case cases[] = {{0, "13", "16"}, {1, "14", "17"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.instps);
    zs_get_state()->instps = k.instps;
    EXPECT_EQ(show_summary(), "");
    const std::vector<std::string> lines = rows("actsum", "acttab");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], kind_title(62, false) + "|C:\\docs|" + k.row);
    EXPECT_EQ(lines[1], kind_title(17, false) + "|C:\\lib|3");
    EXPECT_EQ(field("actsum", "size"), k.total);
  }
}

// A lone client set-up goes from the path loop's end straight to the final
// check and the work, without a summary; with a second action it is shown.
TEST_F(ActsumDialog, LoneClientSetupSkipsTheSummary) {
  add(11, 0, "C:\\cfg");
  EXPECT_EQ(show_summary(), "");
  EXPECT_FALSE(live("actsum"));
  EXPECT_EQ(g_perform, 1);
  add(17, 0, "C:\\lib", 1);
  EXPECT_EQ(show_summary(), "");
  EXPECT_TRUE(live("actsum"));
  EXPECT_EQ(g_perform, 1);
}

// No on the warning before the queued dialogs goes home; No on the
// warning after the summary's OK leaves the summary up and performs
// nothing; Yes there goes on. The texts carry the full 64-bit numbers: a
// 5 GB need on a 1 GB volume is not taken for a small one.
TEST_F(ActsumDialog, NoOnBothSpaceWarnings) {
  add(62, 0, "C:\\docs", 512);  // 512 architectures of 10 MB: 5 GB
  zs_test_set_freespace(1, 1073741824);
  zs_box_test_answer(0);
  uif_stderr_of([] { EXPECT_EQ(zs_space_check(), 1); });
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, 154);
  EXPECT_EQ(boxes_[0].kind, ZS_BOX_YESNO_WARNING);
  EXPECT_EQ(boxes_[0].text, msg(800, "5368709120", "1073741824"));
  EXPECT_EQ(g_home, 1);
  EXPECT_FALSE(live("actsum"));

  // The home dialog emptied nothing here (the hook only counts): the
  // summary is reached as after the queued dialogs.
  EXPECT_EQ(show_summary(), "");
  ASSERT_TRUE(live("actsum"));
  uif_stderr_of([this] { press("actsum", "ok"); });
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1].text, boxes_[0].text);
  EXPECT_EQ(boxes_[1].title, 154);
  EXPECT_TRUE(live("actsum"));
  EXPECT_EQ(g_perform, 0);
  EXPECT_EQ(g_home, 1);

  zs_box_test_answer(1);
  uif_stderr_of([this] { press("actsum", "ok"); });
  EXPECT_EQ(boxes_.size(), 3u);
  EXPECT_EQ(g_perform, 1);
}

// An update needs 25000 bytes, whatever the estimate: 808 with the free
// bytes and the update's title, No stays in the summary.
TEST_F(ActsumDialog, UpdateWarnsBelow25000Bytes) {
  add(17, 1, "C:\\lp", 1);
  zs_box_test_answer(0);
  EXPECT_EQ(show_summary(), "");
  struct Case {
    uint64_t free;
    size_t boxes;
    int performed;
  };
  const Case cases[] = {{24999, 1, 0}, {25000, 1, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.free);
    zs_test_set_freespace(1, k.free);
    uif_stderr_of([this] { press("actsum", "ok"); });
    EXPECT_EQ(boxes_.size(), k.boxes);
    EXPECT_EQ(g_perform, k.performed);
  }
  EXPECT_EQ(boxes_[0].title, 162);
  EXPECT_EQ(boxes_[0].text, msg(808, "24999"));
}

// Cancel asks before going home; No keeps the summary.
TEST_F(ActsumDialog, CancelAsksFirst) {
  zs_join_wizard();
  zs_wizard_hooks()->go_home = on_home;
  add(17, 0, "C:\\lib", 1);
  EXPECT_EQ(show_summary(), "");
  zs_box_test_answer(0);
  uif_stderr_of([this] { press("actsum", "cancel"); });
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].kind, ZS_BOX_YESNO_WARNING);
  EXPECT_EQ(g_perform, 0);
}

class ResultDialog : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    g_home = 0;
    zs_join_wizard();
    zs_wizard_hooks()->go_home = on_home;
    std::filesystem::create_directories(root_.drive_c() + "/lp");
  }
  std::string run() {
    std::string out;
    std::string err = uif_stderr_of([&] { out = uif_stdout_of([] { EXPECT_EQ(zs_perform(), 1); }); });
    return diagnostics(err);
  }
  std::string title(int kind, int result) {
    ZelWchar status[256];
    zs_msgtext(status, result ? 954 : 955);
    return msg(kind, status);
  }
};

// A good run: the form's name, the status text, no message table; OK goes
// back to the first dialog.
TEST_F(ResultDialog, SuccessShowsTheStatusOnly) {
  add(17, 0, "C:\\lp");
  EXPECT_EQ(run(), "");
  ASSERT_TRUE(live("result"));
  EXPECT_EQ(zs_get_perform_result(), 1);
  EXPECT_EQ(field("result", "formname"), msg(950));
  EXPECT_EQ(field("result", "title"), title(952, 1));
  for (const char* part : {"header", "msgs", "sep2", "pshelp"}) EXPECT_FALSE(shown("result", part)) << part;
  EXPECT_FALSE(sensitive("result", "pshelp"));
  EXPECT_TRUE(shown("result", "ok"));
  uif_stderr_of([this] { press("result", "ok"); });
  EXPECT_EQ(g_home, 1);
}

// A failed configure step: the failure status, and the run's messages
// (what came before the step first) in the table under its header.
TEST_F(ResultDialog, FailureShowsTheMessages) {
  add(17, 0, "C:\\lp");
  add(47, 0, "C:\\lp");
  ZelWchar note[256];
  strtows(note, "read back from the old installation");
  zs_add_endmsg(note);
  run();
  ASSERT_TRUE(live("result"));
  EXPECT_EQ(zs_get_perform_result(), 0);
  EXPECT_EQ(field("result", "title"), title(952, 0));
  const std::vector<std::string> lines = rows("result", "msgs");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "read back from the old installation");
  EXPECT_EQ(lines.size(), zs_get_shown_result()->messages.size());
  for (const char* part : {"header", "msgs", "sep2"}) EXPECT_TRUE(shown("result", part)) << part;

  // Reached again, the dialog is raised and refilled.
  zs_reset_state();
  zs_start_endmsgs();
  add(17, 0, "C:\\lp");
  run();
  EXPECT_EQ(field("result", "title"), title(952, 1));
  EXPECT_TRUE(rows("result", "msgs").empty());
  EXPECT_FALSE(shown("result", "msgs"));
}

// On the console the result is printed, and no window is made.
TEST_F(ResultDialog, ConsoleModePrintsTheResult) {
  zs_test_set_console(1);
  add(17, 0, "C:\\lp");
  std::string out;
  uif_stderr_of([&] { out = uif_stdout_of([] { zs_perform(); }); });
  EXPECT_FALSE(live("result"));
  EXPECT_NE(out.find(title(952, 1)), std::string::npos) << out;
}

// The summary's console page: the rows and the total, then continue; No
// on the final warning shows the page again, and Yes there goes on.
TEST_F(ActsumDialog, ConsolePage) {
  zs_test_set_console(1);
  add(0, 0, "C:\\lp", 2);
  zs_test_set_freespace(1, 1000);
  std::string out;
  {
    PipedInput input(root_.root() + "/input.txt", "1\n2\n1\n1\n");
    out = uif_stdout_of([] { zs_show_actsum(); });
  }
  EXPECT_FALSE(live("actsum"));
  EXPECT_EQ(g_perform, 1);
  const std::string title = msg(5550);
  size_t first = out.find(title);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_NE(out.find(title, first + 1), std::string::npos) << "shown again after No";
  char row[512];
  ZelWchar kind[256];
  strtows(kind, kind_title(0, false).c_str());
  zel_sprintf(row, "%-25ws %-45s %-8s\n", kind, "C:\\lp", "6");
  EXPECT_NE(out.find(row), std::string::npos) << out;
  EXPECT_NE(out.find(msg(5555) + " 6\n"), std::string::npos) << out;
  EXPECT_NE(out.find(msg(800, "6291456", "1000")), std::string::npos) << out;
}

}  // namespace
