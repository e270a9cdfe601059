// Product update on fixture installations: user files survive whole, the
// old release's parts and programs go, scripts are written again, and
// faults at any point lose nothing.
#include <filesystem>
#include <map>

#include "foundation/xarray.h"
#include "setup/config/tests/config_support.h"
#include "setup/config/zscmdfile.h"
#include "setup/config/zsconfig.h"
#include "setup/config/zsupdate.h"
#include "setup/zsperm.h"

namespace {

const char* const kLp = "C:\\kvx";

class ZsUpdate : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    zs_add_action(0, 1);
    SetupAction* a = &zs_get_state()->actions[0];
    zs_copy_text(a->loadpoint, ZS_PATH_SIZE, kLp);
    ZsName arch = {};
    zs_copy_text(arch, ZS_PATH_SIZE, "i486_nt");
    xar_alloc_or_append(&a->archs, 1, sizeof(ZsName), 4, &arch);
    zs_start_endmsgs();
  }
  // The user's files of a flagship installation and the old release.
  std::map<std::string, std::string> flagship_fixture() {
    std::map<std::string, std::string> user = {
        {"text/config.zel", "my config\r\n"},
        {"text/plot_config/a.cfg", "plotter a\n"},
        {"text/plot_config/sub/b.cfg", "plotter b\n"},
        {"obj/zeltab.txt", "tab\n"},
        {"install/nt/zel_strv_loc.bat", "set \"STRV_LP=C:\\strv\"\n"},
        {"i486_nt/ncpost/ncpost.zel", "post\n"},
        {"i486_nt/ncpost/work/ncpost_dbf.bak.1", "older db\n"},
    };
    for (const auto& [rel, text] : user) write_native(c("kvx/" + rel), text);
    write_native(c("kvx/i486_nt/ncpost/work/ncpost.dbf"), "my db\n");
    for (const char* rel : {"text/old.txt", "demo/d.txt", "uifdoc/u.txt", "i486_nt/obj/vrun",
                            "i486_nt/obj/zel", "i486_nt/obj/keep.exe", "install/nt/old.bat"}) {
      write_native(c("kvx/" + std::string(rel)), "old release\n");
    }
    return user;
  }
  // What the new release's copy brings (writing into the tree as the copy
  // does, writable first).
  void copy_new_release() {
    zs_recur_chmod(kLp, 0755, zs_get_uid(), zs_get_gid());
    for (const char* rel : {"text/config.zel", "text/new.txt", "obj/zeltab.txt",
                            "i486_nt/ncpost/work/ncpost.dbf", "i486_nt/ncpost/work/other",
                            "text/plot_config/new.cfg", "i486_nt/obj/vrun2"}) {
      write_native(c("kvx/" + std::string(rel)), "new release\n");
    }
  }
  std::vector<std::string> endmsgs() {
    std::vector<std::string> out;
    EndMessages* m = zs_get_endmsgs();
    for (int32_t i = 0; m->lines != nullptr && i < XAR_COUNT(&m->lines); i++) {
      out.push_back(narrow(m->lines[i]));
    }
    return out;
  }
  // Runs an update of type `type` up to the scripts; 0 when it stopped.
  int update(int type) {
    const char* const* names;
    int count;
    zs_update_old_programs(&names, &count);
    if (!zs_remove_old_programs(kLp, names, count)) return 0;
    const char* const* table;
    int table_count;
    zs_update_save_items(type, &table, &table_count);
    // A flagship's NC post database copies go first, as the removal of
    // their directories does.
    std::vector<std::string> ncpost_saved, ncpost_removed;
    if (type == 0) {
      if (!zs_collect_ncpost_items(kLp)) return 0;
      zs_ncpost_items(&ncpost_saved, &ncpost_removed);
    }
    std::vector<const char*> saved, restored;
    for (const std::string& item : ncpost_saved) saved.push_back(item.c_str());
    saved.insert(saved.end(), table, table + table_count);
    restored.insert(restored.end(), table, table + table_count);
    for (const std::string& item : ncpost_saved) restored.push_back(item.c_str());
    if (!zs_backup_items(kLp, saved.data(), static_cast<int>(saved.size()))) {
      // Not everything could be saved: nothing is removed, and what was
      // saved goes back.
      zs_restore_items(kLp, restored.data(), static_cast<int>(restored.size()));
      return 0;
    }
    const char* const* table_removed;
    int removed_count;
    zs_update_remove_items(type, &table_removed, &removed_count);
    std::vector<const char*> removed;
    for (const std::string& item : ncpost_removed) removed.push_back(item.c_str());
    removed.insert(removed.end(), table_removed, table_removed + removed_count);
    update_remove_items(kLp, removed.data(), static_cast<int>(removed.size()));
    copy_new_release();
    if (!restore_saved_files(type, kLp)) return 0;
    return zs_mk_newcmds(&zs_get_state()->actions[0]);
  }
};

TEST_F(ZsUpdate, FlagshipUpdateKeepsUserFilesAndRewritesScripts) {
  auto user = flagship_fixture();
  ConfigEntry* e = zs_new_config();
  zs_copy_text(e->name, ZS_PATH_SIZE, "default");
  zs_copy_text(e->cmd, ZS_PATH_SIZE, "zelv");
  zs_append_config(e);
  ASSERT_EQ(zs_make_zelcmd("zelv", kLp, "", "", "ncp", "D:\\p & q", "E:\\apps 50%", "", "yes"), 1);
  std::string script_before = read_native(script("zelv"));
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    EXPECT_EQ(update(0), 1);
    for (const auto& [rel, text] : user) EXPECT_EQ(read_native(c("kvx/" + rel)), text) << rel;
    EXPECT_FALSE(exists(c("kvx/update_backup")));
    EXPECT_FALSE(exists(c("kvx/i486_nt/obj/vrun")));
    EXPECT_FALSE(exists(c("kvx/i486_nt/obj/zel")));
    EXPECT_TRUE(exists(c("kvx/i486_nt/obj/keep.exe")));
    EXPECT_FALSE(exists(c("kvx/demo")));
    EXPECT_FALSE(exists(c("kvx/text/old.txt")));
    EXPECT_TRUE(exists(c("kvx/text/new.txt")));
    // The user's NC post database, as a new backup beside the new one.
    EXPECT_EQ(read_native(c("kvx/i486_nt/ncpost/work/ncpost_dbf.bak.2")), "my db\n");
    EXPECT_EQ(read_native(c("kvx/i486_nt/ncpost/work/ncpost.dbf")), "new release\n");
    // The saved directory replaced the new release's whole.
    EXPECT_FALSE(exists(c("kvx/text/plot_config/new.cfg")));
    // The values survive: the application-manager directory gains no
    // second "\appmgr".
    EXPECT_EQ(read_native(script("zelv")), script_before);
    char out[ZS_PATH_SIZE];
    EXPECT_EQ(zs_get_cmdvar(kLp, "zelv", "KVX_APPMGR_DIR", out), 1);
    EXPECT_STREQ(out, "E:\\apps 50%\\appmgr");
  }
  EXPECT_EQ(endmsgs(), std::vector<std::string>{});
}

// An installed tree is read-only: the saved directories still move (a
// read-only directory cannot change parents), and what comes back is
// read-only again, with the directory it went into.
TEST_F(ZsUpdate, ReadOnlyInstallationKeepsUserFilesAndEndsReadOnly) {
  auto user = flagship_fixture();
  ASSERT_EQ(zs_recur_chmod(kLp, 0555, zs_get_uid(), zs_get_gid()), 0);
  EXPECT_EQ(update(0), 1);
  for (const auto& [rel, text] : user) EXPECT_EQ(read_native(c("kvx/" + rel)), text) << rel;
  EXPECT_FALSE(exists(c("kvx/update_backup")));
  namespace fs = std::filesystem;
  const auto writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  for (const char* rel : {"text/config.zel", "text/plot_config", "text/plot_config/sub",
                          "text/plot_config/sub/b.cfg", "text"}) {
    EXPECT_EQ(fs::status(c(std::string("kvx/") + rel)).permissions() & writable, fs::perms::none)
        << rel;
  }
}

TEST_F(ZsUpdate, PdmUpdateKeepsServerTextFiles) {
  zs_set_prodname("zelpdm");
  std::map<std::string, std::string> user = {
      {"text/pdmadmin.txt", "admins\n"},
      {"text/server_config.pdm", "PDM_PORT 5000\nPDM_DB x\n"},
      {"pdm/text/pdm_major_rev.txt", "7\n"},
      {"pdm/text/usascii/views/v1", "view\n"},
  };
  for (const auto& [rel, text] : user) write_native(c("kvx/" + rel), text);
  write_native(c("kvx/text/other.txt"), "old\n");
  EXPECT_EQ(update(45), 1);
  for (const auto& [rel, text] : user) EXPECT_EQ(read_native(c("kvx/" + rel)), text) << rel;
  EXPECT_FALSE(exists(c("kvx/text/other.txt")));
  EXPECT_FALSE(exists(c("kvx/update_backup")));
}

// An item left in update_backup by an interrupted update is the user's: a
// second run does not replace it with what the new release brought.
TEST_F(ZsUpdate, InterruptedBackupIsNotOverwritten) {
  write_native(c("kvx/update_backup/text/config.zel"), "my config\n");
  write_native(c("kvx/text/config.zel"), "new release\n");
  const char* items[] = {"text/config.zel"};
  EXPECT_EQ(zs_backup_items(kLp, items, 1), 1);
  EXPECT_EQ(read_native(c("kvx/update_backup/text/config.zel")), "my config\n");
  EXPECT_EQ(zs_restore_items(kLp, items, 1), 1);
  EXPECT_EQ(read_native(c("kvx/text/config.zel")), "my config\n");
}

// One old program that cannot be deleted leaves all of them in place.
TEST_F(ZsUpdate, OldProgramsGoAllOrNone) {
  for (const char* name : {"vrun", "zel", "pdm"}) write_native(c("kvx/i486_nt/obj/" + std::string(name)), name);
  const char* names[] = {"vrun", "zel", "pdm"};
  SetEnvironmentVariableA("ZEL_FAULT", "rename:2");
  win_fault_reset();
  int result = 1;
  std::string printed = stdout_of([&] { result = zs_remove_old_programs(kLp, names, 3); });
  SetEnvironmentVariableA("ZEL_FAULT", nullptr);
  win_fault_reset();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(names_in(c("kvx/i486_nt/obj")), (std::vector<std::string>{"pdm", "vrun", "zel"}));
  EXPECT_EQ(printed.rfind(msg(822), 0), 0u) << printed;
  EXPECT_NE(printed.find("C:\\kvx\\i486_nt\\obj\\"), std::string::npos) << printed;
  EXPECT_EQ(zs_remove_old_programs(kLp, names, 3), 1);
  EXPECT_EQ(names_in(c("kvx/i486_nt/obj")), std::vector<std::string>{});
}

// A removed directory that is a link goes as a link: what it points to
// stays whole.
TEST_F(ZsUpdate, RemovalNeverFollowsLinks) {
  write_native(c("outside/precious.txt"), "keep\n");
  write_native(c("outside/sub/deep.txt"), "keep too\n");
  std::filesystem::create_directories(c("kvx/text"));
  std::filesystem::create_directory_symlink(c("outside"), c("kvx/demo"));
  std::filesystem::create_directory_symlink(c("outside/sub"), c("kvx/text/linked"));
  write_native(c("kvx/text/t.txt"), "old\n");
  const char* items[] = {"demo/", "text/"};
  EXPECT_EQ(update_remove_items(kLp, items, 2), 1);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(c("kvx/demo"))));
  EXPECT_FALSE(exists(c("kvx/text")));
  EXPECT_EQ(read_native(c("outside/precious.txt")), "keep\n");
  EXPECT_EQ(read_native(c("outside/sub/deep.txt")), "keep too\n");
}

// A fault of each kind at every count of the whole update: no user file is
// ever lost. Each is either back in place, or still in update_backup and
// the end-of-run messages name that directory.
TEST_F(ZsUpdate, FaultAtAnyPointLosesNoUserFile) {
 for (const char* kind : {"rename", "create", "write"}) {
  int failures = 0;
  bool done = false;
  for (int nth = 1; nth <= 80 && !done; nth++) {
    SCOPED_TRACE(std::string(kind) + ":" + std::to_string(nth));
    std::filesystem::remove_all(c("kvx"));
    zs_start_endmsgs();
    auto user = flagship_fixture();
    SetEnvironmentVariableA("ZEL_FAULT", (std::string(kind) + ":" + std::to_string(nth)).c_str());
    win_fault_reset();
    int result = 0;
    stdout_of([&] { result = update(0); });
    SetEnvironmentVariableA("ZEL_FAULT", nullptr);
    win_fault_reset();
    bool backup_kept = exists(c("kvx/update_backup"));
    for (const auto& [rel, text] : user) {
      std::string here = c("kvx/" + rel), saved = c("kvx/update_backup/" + rel);
      bool ok = (exists(here) && read_native(here) == text) ||
                (exists(saved) && read_native(saved) == text);
      EXPECT_TRUE(ok) << rel;
    }
    if (backup_kept) {
      std::vector<std::string> m = endmsgs();
      EXPECT_FALSE(m.empty());
      if (!m.empty()) {
        EXPECT_EQ(m.back(), msg(830, "C:\\kvx\\update_backup"));
      }
    }
    if (result == 1 && !backup_kept) {
      bool all_back = true;
      for (const auto& [rel, text] : user) all_back = all_back && read_native(c("kvx/" + rel)) == text;
      if (all_back && nth > 40) done = true;
    }
    if (result == 0) failures++;
  }
  // Moves and directories can fail the update; writes happen only in the
  // scripts, whose failures keep the old script and do not stop it.
  if (std::string(kind) != "write") {
    EXPECT_GE(failures, 1) << kind;
  }
 }
}

// The NC post database copied aside before its directory goes: a copy that
// fails stops the update with nothing to remove, the database in place.
TEST_F(ZsUpdate, ANcPostCopyThatFailsStopsTheUpdate) {
  struct Case {
    const char* fault;
    int answer;
  } cases[] = {{"write:1", 0}, {"rename:1", 0}, {"", 1}};
  for (const Case& f : cases) {
    SCOPED_TRACE(f.fault);
    std::filesystem::remove_all(c("kvx"));
    flagship_fixture();
    SetEnvironmentVariableA("ZEL_FAULT", f.fault);
    win_fault_reset();
    const int answer = zs_collect_ncpost_items(kLp);
    SetEnvironmentVariableA("ZEL_FAULT", nullptr);
    win_fault_reset();
    EXPECT_EQ(answer, f.answer);
    std::vector<std::string> saved, removed;
    zs_ncpost_items(&saved, &removed);
    EXPECT_EQ(removed.empty(), f.answer == 0);
    EXPECT_EQ(read_native(c("kvx/i486_nt/ncpost/work/ncpost.dbf")), "my db\n");
    EXPECT_EQ(exists(c("kvx/i486_nt/ncpost/work/ncpost_dbf.bak.2")), f.answer == 1);
  }
}

// A script that cannot be written again keeps the old one, and the update
// says so: its answer is 0 and the end-of-run messages name the script.
TEST_F(ZsUpdate, AScriptNotWrittenAgainIsReported) {
  ConfigEntry* e = zs_new_config();
  zs_copy_text(e->name, ZS_PATH_SIZE, "default");
  zs_copy_text(e->cmd, ZS_PATH_SIZE, "zelv");
  zs_append_config(e);
  ASSERT_EQ(zs_make_zelcmd("zelv", kLp, "", "", "", "", "", "", ""), 1);
  const std::string before = read_native(script("zelv"));
  struct Case {
    const char* fault;
    int answer;
  } cases[] = {{"write:1", 0}, {"rename:1", 0}, {"create:1", 0}, {"", 1}};
  for (const Case& f : cases) {
    SCOPED_TRACE(f.fault);
    zs_start_endmsgs();
    SetEnvironmentVariableA("ZEL_FAULT", f.fault);
    win_fault_reset();
    int answer = -1;
    stdout_of([&] { answer = zs_mk_newcmds(&zs_get_state()->actions[0]); });
    SetEnvironmentVariableA("ZEL_FAULT", nullptr);
    win_fault_reset();
    EXPECT_EQ(answer, f.answer);
    EXPECT_EQ(read_native(script("zelv")), before);
    EXPECT_EQ(endmsgs(), f.answer == 1 ? std::vector<std::string>{}
                                       : std::vector<std::string>{msg(812, "zelv")});
  }
}

// With several entries each script is written once, and 802 takes the
// entry that names the script.
TEST_F(ZsUpdate, ScriptsAreWrittenOnceWhateverTheEntries) {
  for (const char* name : {"one", "two", "three"}) {
    ConfigEntry* e = zs_new_config();
    zs_copy_text(e->name, ZS_PATH_SIZE, name);
    zs_copy_text(e->cmd, ZS_PATH_SIZE, "zelv");
    zs_append_config(e);
  }
  ASSERT_EQ(zs_make_zelcmd("zelv", kLp, "", "", "", "", "", "", ""), 1);
  ASSERT_EQ(zs_make_ncpostcmd("ncp", kLp, ""), 1);
  SetEnvironmentVariableA("UIF_DEBUG_LEVEL", "1");
  std::string printed = stdout_of([] { zs_regen_cmds(kLp); });
  SetEnvironmentVariableA("UIF_DEBUG_LEVEL", nullptr);
  auto count = [&](const std::string& text) {
    int n = 0;
    for (size_t at = printed.find(text); at != std::string::npos; at = printed.find(text, at + 1)) n++;
    return n;
  };
  EXPECT_EQ(count("INFO:  writing zelv."), 1) << printed;
  // The NC post script carries no marker: it is not found, not rewritten.
  EXPECT_EQ(count("INFO:  writing ncp."), 0) << printed;

  // No entries: nothing is written.
  zs_free_configs(zs_get_configs());
  zs_set_configs(nullptr);
  SetEnvironmentVariableA("UIF_DEBUG_LEVEL", "1");
  printed = stdout_of([] { zs_regen_cmds(kLp); });
  SetEnvironmentVariableA("UIF_DEBUG_LEVEL", nullptr);
  EXPECT_EQ(count("INFO:  writing"), 0);
}

}  // namespace
