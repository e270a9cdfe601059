// Utility command scripts: which scripts each action type and choice of
// architectures gets, their contents, and failures.
#include "foundation/xarray.h"
#include "setup/config/tests/config_support.h"
#include "setup/config/zsutilcmd.h"

namespace {

using ZsUtilCmd = ConfigTest;

// The load point is fixed at C:\kvx, the directory the tests reach as c("kvx"). Each name is first
// copied into a zeroed ZsName, because the append takes a whole element of that size and not a
// string pointer. With no names nothing is appended and archs stays null. The caller releases
// archs with XAR_FREE.
SetupAction action_of(int type, const std::vector<const char*>& archs) {
  SetupAction a = {};
  a.type = type;
  zs_copy_text(a.loadpoint, ZS_PATH_SIZE, "C:\\kvx");
  for (const char* arch : archs) {
    ZsName cell = {};
    zs_copy_text(cell, ZS_PATH_SIZE, arch);
    xar_alloc_or_append(&a.archs, 1, sizeof(ZsName), 4, &cell);
  }
  return a;
}

// Takes its argument by value, so the caller's list keeps its order. Both sides of a comparison go
// through it because the expected lists are not in order: the common names end with "zeltab", and
// "purge" is appended after it.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST_F(ZsUtilCmd, ScriptsByActionTypeAndArchitectures) {
  using V = std::vector<std::string>;
  const V flagship_common = {"batch_status", "convert_image", "cpu_id", "dos_to_binary",
                             "kvxutil", "zel_b_exec", "zel_batch", "zel_build_library_ctg",
                             "zel_ncl_cvt", "zelcvter", "zelcvtutil", "zelpostg", "zelpostl",
                             "zelprjutil", "zeltab"};
  // The base is a copy, so flagship_common is unchanged for the next case that extends it.
  auto with = [](V base, const V& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
  };
  struct Case {
    int type;
    std::vector<const char*> archs;
    V scripts;
  } cases[] = {
      {0, {"i486_nt"}, with(flagship_common, {"purge", "zel_from_cptr", "zel_mcs_comp"})},
      {0,
       {"sun4_solaris", "hp700"},
       with(flagship_common, {"purge", "zel_from_cptr", "zel_from_pdgs", "zel_mcs_comp",
                              "zel_to_pdgs", "zeligsutil"})},
      // A name that only begins a listed one does not match it.
      {0, {"hp"}, flagship_common},
      {50, {"i486_nt"}, {"convert_image", "cpu_id", "dos_to_binary", "kvxutil", "purge",
                         "qxpostg", "qxpostl", "zel_build_library_ctg", "zeltab"}},
      {4, {}, {"zel_from_cat", "zel_from_cat4", "zel_to_cat", "zel_to_cat4", "zelgeo_to_cat4"}},
      {58, {}, {"zel_from_cdm"}},
      {7, {}, {"zel_from_pdgs", "zel_to_pdgs"}},
      {45, {}, {"cpu_id", "kvxutil", "pdmflush", "pdmshell", "pdmstatus"}},
      {59, {}, {"kvxutil", "zelappmgr"}},
      {55, {}, {"rbm_shutdown"}},
      {61, {}, {}},
  };
  for (Case& k : cases) {
    SCOPED_TRACE(k.type);
    // The tree is rebuilt for each case, or scripts of the previous action type would be counted
    // as found.
    std::filesystem::remove_all(c("kvx"));
    std::filesystem::create_directories(c("kvx"));
    SetupAction a = action_of(k.type, k.archs);
    EXPECT_EQ(zs_make_utilcmds(&a), 1);
    V found;
    // Cuts the four characters of ".bat", so "cpu_id.bat" is compared as "cpu_id".
    for (const std::string& n : names_in(c("kvx/bin"))) found.push_back(n.substr(0, n.size() - 4));
    EXPECT_EQ(sorted(found), sorted(k.scripts));
    // Type 61 gets no script, yet its load point must end with this mode too.
    EXPECT_EQ(mode_of(c("kvx")), 0555);
    XAR_FREE(&a.archs);
  }
}

TEST_F(ZsUtilCmd, GoldenContents) {
  std::filesystem::create_directories(c("kvx"));
  // The table above expects neither zel_to_cat nor zel_from_cdm from type 0 on i486_nt,
  // sun4_solaris or hp700. With ibm_rs6000 this one action has to give all four scripts compared
  // below.
  SetupAction a = action_of(0, {"ibm_rs6000"});
  ASSERT_EQ(zs_make_utilcmds(&a), 1);
  expect_golden("utilcmd_zel_to_cat.bat", read_native(script("zel_to_cat")));
  expect_golden("utilcmd_kvxutil.bat", read_native(script("kvxutil")));
  expect_golden("utilcmd_zelpostg.bat", read_native(script("zelpostg")));
  expect_golden("utilcmd_zel_from_cdm.bat", read_native(script("zel_from_cdm")));
  XAR_FREE(&a.archs);
}

// An existing read-only script is replaced; a script that cannot be written
// keeps its old file, gives 0 and names itself in the end-of-run messages.
TEST_F(ZsUtilCmd, ReplacedAndFailed) {
  write_native(script("zel_from_cdm"), "old\n");
  ASSERT_EQ(zs_chmod("C:\\kvx\\bin\\zel_from_cdm.bat", 0555), 1);
  SetupAction a = action_of(5, {});
  EXPECT_EQ(zs_make_utilcmds(&a), 1);
  EXPECT_NE(read_native(script("zel_from_cdm")), "old\n");

  // Older numbered versions go once the script is written.
  write_native(c("kvx/bin/zel_from_cdm.bat.2"), "v2\n");
  // The suffix is not a number, so this file must survive the run that removes ".bat.2".
  write_native(c("kvx/bin/zel_from_cdm.bat.x"), "not a version\n");
  EXPECT_EQ(zs_make_utilcmds(&a), 1);
  EXPECT_EQ(names_in(c("kvx/bin")),
            (std::vector<std::string>{"zel_from_cdm.bat", "zel_from_cdm.bat.x"}));

  write_native(script("zel_from_cdm"), "old\n");
  zs_start_endmsgs();
  // Makes the first rename fail. The fault state is reset after the variable is set and again
  // after it is cleared, so the fault covers this one run.
  SetEnvironmentVariableA("ZEL_FAULT", "rename:1");
  win_fault_reset();
  // Starts at 1 so that the 0 expected below can only come from the call.
  int result = 1;
  std::string printed = stdout_of([&] { result = zs_make_utilcmds(&a); });
  SetEnvironmentVariableA("ZEL_FAULT", nullptr);
  win_fault_reset();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(read_native(script("zel_from_cdm")), "old\n");
  EXPECT_NE(printed.find("ERROR:  writing aux. command file"), std::string::npos);
  EndMessages* messages = zs_get_endmsgs();
  ASSERT_EQ(XAR_COUNT(&messages->lines), 1);
  EXPECT_EQ(narrow(messages->lines[0]), msg(812, "zel_from_cdm"));
}

// Being the name of a script is not enough: qxpostg and zelappmgr are made for types 50 and 59 but
// are not taken, while pdmshell of type 45 is. Case counts, so "CPU_ID" is free, and so is the
// empty name.
TEST_F(ZsUtilCmd, TakenNames) {
  struct {
    const char* name;
    int taken;
  } cases[] = {{"cpu_id", 1},  {"kvxutil", 1},   {"zelpostg", 1}, {"qxpostg", 0},
               {"zelappmgr", 0}, {"CPU_ID", 0}, {"pdmshell", 1}, {"", 0}};
  for (const auto& k : cases) EXPECT_EQ(zs_is_util_cmd(k.name), k.taken) << k.name;
}

}  // namespace
