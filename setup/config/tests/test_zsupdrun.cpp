// The update's course from the question through the copy: the question's
// text per type, the user's files kept across a real CD copy, and a copy
// that fails or is cancelled leaving them in update_backup, named.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "setup/config/zsperform.h"
#include "setup/config/zsupdate.h"
#include "setup/tests/cd_support.h"
#include "setup/zsmsgbox.h"
#include "setup/zsworking.h"

namespace {

const char* const kLp = "C:\\lp";

class ZsUpdateRun : public CdTest {
 protected:
  void SetUp() override {
    CdTest::SetUp();
    zs_box_test_record(&boxes_);
    zs_box_test_answer(-1);
  }
  void TearDown() override {
    zs_box_test_record(nullptr);
    zs_box_test_answer(-1);
    CdTest::TearDown();
  }
  // One update action at C:\lp for i486_nt with the given sections.
  void update_action(int type, const std::vector<std::string>& sections) {
    zs_add_action(type, 1);
    SetupAction* a = &zs_get_state()->actions[XAR_COUNT(&zs_get_state()->actions) - 1];
    zs_copy_text(a->loadpoint, ZS_PATH_SIZE, kLp);
    ZsName arch = {};
    zs_copy_text(arch, ZS_PATH_SIZE, "i486_nt");
    xar_alloc_or_append(&a->archs, 1, sizeof(ZsName), 4, &arch);
    for (const std::string& s : sections) {
      ZsName item = {};
      zs_copy_text(item, ZS_PATH_SIZE, s.c_str());
      xar_alloc_or_append(&a->sections, 1, sizeof(ZsName), 4, &item);
    }
  }
  // The user's files of an old flagship installation, and its old parts.
  std::map<std::string, std::string> flagship_installation() {
    std::map<std::string, std::string> user = {
        {"text/config.zel", "my config\r\n"},
        {"text/plot_config/a.cfg", "plotter a\n"},
        {"obj/zeltab.txt", "tab\n"},
        {"i486_nt/ncpost/ncpost.zel", "post\n"},
    };
    for (const auto& [rel, text] : user) write_native(c("lp/" + rel), text);
    for (const char* rel : {"text/old.txt", "demo/old.prt", "i486_nt/obj/vrun"}) {
      write_native(c("lp/" + std::string(rel)), "old release\n");
    }
    return user;
  }
  // Runs the update with the question answered yes; what it printed is dropped.
  void run_update(int type) {
    zs_box_test_answer(1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    zs_produpdate(type, kLp);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
  }
  std::vector<ZsShownBox> boxes_;
};

// The question lists the type's saved items between messages 803 and 804;
// nothing happens until it is answered.
TEST_F(ZsUpdateRun, QuestionListsTheSavedItems) {
  struct Case {
    int type;
    const char* holds;  // a line the list must hold; none for an empty list
  };
  const Case cases[] = {
      {22, nullptr},
      {53, nullptr},
      {26, "install/nt/zel_van_command.bat\n"},
      {45, "text/pdmadmin.txt\n"},
  };
  write_native(c("lp/text/old.txt"), "old release\n");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    boxes_.clear();
    zs_produpdate(k.type, kLp);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, 158);
    EXPECT_EQ(boxes_[0].kind, ZS_BOX_WARNING);
    const char* const* items = nullptr;
    int count = 0;
    zs_update_save_items(k.type, &items, &count);
    std::string listed;
    for (int i = 0; i < count; i++) listed += std::string(items[i]) + "\n";
    EXPECT_EQ(boxes_[0].text, msg(803, kLp) + listed + msg(804));
    if (k.holds == nullptr) {
      EXPECT_EQ(listed, "");
    } else {
      EXPECT_NE(listed.find(k.holds), std::string::npos) << listed;
    }
    EXPECT_EQ(read_native(c("lp/text/old.txt")), "old release\n");
    EXPECT_FALSE(std::filesystem::exists(c("lp/update_backup")));
  }
  boxes_.clear();
  zs_produpdate(17, kLp);  // not an update type: no question
  EXPECT_TRUE(boxes_.empty());
}

// A flagship update over a real copy: the user's files are back byte for
// byte, the old parts and programs gone, update_backup gone, nothing named.
TEST_F(ZsUpdateRun, FlagshipUpdateKeepsUserFiles) {
  make_cd(flagship_cd(1));
  ASSERT_EQ(open_cd(), 1);
  update_action(0, all_sections());
  const auto user = flagship_installation();
  run_update(0);
  ASSERT_EQ(boxes_.size(), 1u) << "the question only";
  for (const auto& [rel, text] : user) EXPECT_EQ(read_native(c("lp/" + rel)), text) << rel;
  EXPECT_FALSE(std::filesystem::exists(c("lp/update_backup")));
  EXPECT_FALSE(std::filesystem::exists(c("lp/text/old.txt")));
  EXPECT_FALSE(std::filesystem::exists(c("lp/demo/old.prt")));
  EXPECT_FALSE(std::filesystem::exists(c("lp/i486_nt/obj/vrun")));
  EXPECT_TRUE(std::filesystem::exists(c("lp/text/formats/a4.frm"))) << "the new release is there";
  for (const std::string& line : endmsgs()) {
    EXPECT_EQ(line.find("update_backup"), std::string::npos) << line;
  }
}

// The application manager's update asks nothing and keeps its config.apm.
TEST_F(ZsUpdateRun, ApplicationManagerUpdateAsksNothing) {
  make_cd(flagship_cd(1));
  ASSERT_EQ(open_cd(), 1);
  update_action(59, {"Install"});
  write_native(c("lp/appmgr/text/usascii/config.apm"), "apps\r\n");
  run_update(59);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(read_native(c("lp/appmgr/text/usascii/config.apm")), "apps\r\n");
  EXPECT_FALSE(std::filesystem::exists(c("lp/update_backup")));
  EXPECT_TRUE(std::filesystem::exists(c("lp/post_inst.bat")));
}

// A copy that fails or is cancelled skips the restore: the user's files
// stay whole in update_backup and the result names it.
TEST_F(ZsUpdateRun, FailedOrCancelledCopyKeepsUpdateBackup) {
  struct Case {
    const char* name;
    bool missing_file;
    int cancel_at;
  };
  const Case cases[] = {{"missing file", true, 0}, {"cancelled", false, 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::filesystem::remove_all(lp_dir());
    zs_reset_state();
    zs_start_endmsgs();
    CdGenDesc d = flagship_cd(1);
    if (k.missing_file) d.sections[1].files[1].missing = true;
    make_cd(d);
    ASSERT_EQ(open_cd(), 1);
    update_action(0, all_sections());
    const auto user = flagship_installation();
    zs_wd_test_cancel_at(k.cancel_at);
    run_update(0);
    zs_wd_test_cancel_at(0);
    EXPECT_EQ(zs_get_perform_result(), 0);
    for (const auto& [rel, text] : user) {
      EXPECT_EQ(read_native(c("lp/update_backup/" + rel)), text) << rel;
    }
    const std::string named = msg(830, "C:\\lp\\update_backup");
    const auto lines = endmsgs();
    EXPECT_NE(std::find(lines.begin(), lines.end(), named), lines.end());
    const ZsShownResult* shown = zs_get_shown_result();
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(std::find(shown->messages.begin(), shown->messages.end(), named),
              shown->messages.end());
  }
}

// Old programs that cannot go stop the update before anything is saved,
// with the report in an error box.
TEST_F(ZsUpdateRun, UndeletableOldProgramStopsBeforeSaving) {
  make_cd(flagship_cd(1));
  ASSERT_EQ(open_cd(), 1);
  update_action(0, all_sections());
  const auto user = flagship_installation();
  write_native(c("lp/i486_nt/obj/zel"), "old zel\n");
  SetEnvironmentVariableA("ZEL_FAULT", "rename:2");
  win_fault_reset();
  run_update(0);
  SetEnvironmentVariableA("ZEL_FAULT", nullptr);
  win_fault_reset();
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1].title, 151);
  EXPECT_EQ(boxes_[1].text.rfind(msg(822), 0), 0u) << boxes_[1].text;
  for (const auto& [rel, text] : user) EXPECT_EQ(read_native(c("lp/" + rel)), text) << rel;
  EXPECT_TRUE(std::filesystem::exists(c("lp/i486_nt/obj/vrun")));
  EXPECT_TRUE(std::filesystem::exists(c("lp/i486_nt/obj/zel")));
  EXPECT_FALSE(std::filesystem::exists(c("lp/update_backup")));
  EXPECT_FALSE(std::filesystem::exists(c("lp/text/formats/a4.frm"))) << "nothing copied";
}

// Every write, rename and create of a whole flagship update failing in
// turn: each user file is whole at its place or in update_backup, and when
// one is in update_backup a message names the directory.
TEST_F(ZsUpdateRun, FaultAtAnyPointLosesNoUserFile) {
  const std::string backup = "C:\\lp\\update_backup";
  // One update of a fresh installation; the tree it leaves.
  auto one_run = [&](const std::string& fault, std::map<std::string, std::string>* user) {
    std::filesystem::remove_all(lp_dir());
    zs_reset_state();
    zs_start_endmsgs();
    boxes_.clear();
    make_cd(flagship_cd(1));
    if (open_cd() != 1) ADD_FAILURE() << "the CD does not open";
    update_action(0, all_sections());
    *user = flagship_installation();
    SetEnvironmentVariableA("ZEL_FAULT", fault.empty() ? nullptr : fault.c_str());
    win_fault_reset();
    run_update(0);
    SetEnvironmentVariableA("ZEL_FAULT", nullptr);
    win_fault_reset();
    return installed();
  };
  std::map<std::string, std::string> user;
  const auto clean = one_run("", &user);
  for (const char* kind : {"write", "rename", "create"}) {
    // Past the run's last operation of the kind every run ends as the
    // clean one: five of those in a row end the kind.
    int unchanged = 0;
    for (int nth = 1; nth <= 300 && unchanged < 5; nth++) {
      SCOPED_TRACE(std::string(kind) + ":" + std::to_string(nth));
      const auto tree = one_run(std::string(kind) + ":" + std::to_string(nth), &user);
      unchanged = tree == clean ? unchanged + 1 : 0;
      bool named = false;
      for (const std::string& line : endmsgs()) named = named || line == msg(830, backup.c_str());
      for (const ZsShownBox& box : boxes_) named = named || box.text == msg(831, backup.c_str());
      for (const auto& [rel, text] : user) {
        const bool home = read_native(c("lp/" + rel)) == text;
        const bool saved = read_native(c("lp/update_backup/" + rel)) == text;
        EXPECT_TRUE(home || saved) << rel;
        if (!home) {
          EXPECT_TRUE(named) << rel << " is only in update_backup, unnamed";
        }
      }
      EXPECT_FALSE(std::filesystem::exists(c("lp/update_backup")) && !named)
          << "update_backup left unnamed";
    }
  }
}

}  // namespace
