// OLE server configuration: the form's values from a table of ini
// contents, language directories and DLLs; the OK check; the run of the
// stand-in from a load point with blanks, which gets "/install" alone and
// the eight variables; the ini gone on success and back on failure.
#include <string>
#include <utility>
#include <vector>

#include "foundation/wtext.h"
#include "foundation/xarray.h"
#include "platform/base.h"
#include "setup/config/tests/config_support.h"
#include "setup/config/zsole.h"

namespace {

// Follows the OLE server settings along their whole path: from the ini file and the load point
// into an OleForm, through zs_ole_form_ok into the setup state and a new action, and from that
// action through zs_cfg_ole to the run of the program. ZsOle supplies a Windows directory, a
// machine name and action 0 with a load point, which the form code reads. ZsOleRun builds on it
// and fills in and accepts a form, so its tests start with action 1 queued. The setup state and
// the process environment are shared by all steps, so both fixtures must undo their environment
// changes.
class ZsOle : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    zs_set_machname("i486_nt");
    SetEnvironmentVariableA("winbootdir", "C:\\WINDOWS");
    std::filesystem::create_directories(c("WINDOWS"));
    // Entry 0 has to exist before set_loadpoint, which writes straight into actions[0].
    zs_add_action(0, 0);
    set_loadpoint("C:\\kvx");
  }
  void TearDown() override {
    // A null value removes the variable from the process. The two ZELOBJ_ variables are set only
    // by the run tests, but clearing them here covers both fixtures.
    SetEnvironmentVariableA("winbootdir", nullptr);
    SetEnvironmentVariableA("ZELOBJ_RECORD", nullptr);
    SetEnvironmentVariableA("ZELOBJ_EXIT", nullptr);
    ConfigTest::TearDown();
  }
  void set_loadpoint(const char* lp) {
    zs_copy_text(zs_get_state()->actions[0].loadpoint, ZS_PATH_SIZE, lp);
  }
  std::string ini() const { return c("WINDOWS/zelobj.ini"); }
};

TEST_F(ZsOle, FormValuesFromTheIniAndTheLoadPoint) {
  struct Case {
    const char* ini;  // nullptr: no file
    std::vector<std::string> present;
    std::vector<std::string> langs;
    int lang_sel;
    std::vector<std::string> dlls;
    int dll_sel;
  } cases[] = {
      {nullptr, {}, {"Usascii"}, 0, {"Usascii"}, 0},
      {"LANG=C\n", {"text/german/"}, {"Usascii", "German"}, 0, {"Usascii"}, 0},
      {"LANG=klingon\n", {"text/german/"}, {"Usascii", "German"}, 0, {"Usascii"}, 0},
      // The DLL's line comes first: LANG is still read from its own line.
      {"ZELOBJ_LANG_DLL=C:\\kvx\\i486_nt\\obj\\zelolede.dll\nLANG=german\n",
       {"text/french/", "text/german/", "i486_nt/obj/zelolede.dll"},
       {"Usascii", "French", "German"}, 2, {"Usascii", "German"}, 1},
      // A named DLL that is not there selects the first entry.
      {"ZELOBJ_LANG_DLL=C:\\kvx\\i486_nt\\obj\\zelolede.dll\n",
       {"i486_nt/obj/zelolejp.dll", "i486_nt/obj/zeloleit.dll"},
       {"Usascii"}, 0, {"Usascii", "Japanese", "Italian"}, 0},
  };
  int n = 0;
  for (const Case& k : cases) {
    // Each case gets a load point of its own, kvx0 to kvx4, so directories and DLLs made for one
    // case cannot show up in the lists of the next. The ini path is the same for all, so that file
    // is removed instead; removing a file that does not exist is no error.
    std::string lp = "kvx" + std::to_string(n++);
    set_loadpoint(("C:\\" + lp).c_str());
    std::filesystem::remove(ini());
    if (k.ini != nullptr) write_native(ini(), k.ini);
    for (const std::string& p : k.present) {
      // A trailing slash in the table asks for a directory, anything else for a file with dummy
      // content.
      if (p.back() == '/') {
        std::filesystem::create_directories(c(lp + "/" + p));
      } else {
        write_native(c(lp + "/" + p), "dll\n");
      }
    }
    OleForm form;
    // The selections are indexes into the lists. In the fourth case LANG=german picks 2 in
    // Usascii, French, German, and zelolede.dll picks 1 in Usascii, German. The ini names that DLL
    // under C:\kvx while the case's load point is C:\kvx3, so the match must not depend on the
    // directory.
    ASSERT_EQ(zs_ole_form_defaults(&form), 1);
    EXPECT_EQ(form.langs, k.langs) << lp;
    EXPECT_EQ(form.lang_sel, k.lang_sel) << lp;
    EXPECT_EQ(form.dlls, k.dlls) << lp;
    EXPECT_EQ(form.dll_sel, k.dll_sel) << lp;
  }
}

TEST_F(ZsOle, FieldsFromThePreviousRegistration) {
  write_native(ini(),
               "ZEL_E_EXECUTABLE=C:\\kvx\\bin\\zelvantel.bat\n"
               "ZELV_START_DIRECTORY=C:\\work\n"
               "ZELOBJ_START_DIRECTORY=C:\\ole\n");
  OleForm form;
  ASSERT_EQ(zs_ole_form_defaults(&form), 1);
  // Each ini key fills one field: ZEL_E_EXECUTABLE the command, ZELV_START_DIRECTORY zeldir and
  // ZELOBJ_START_DIRECTORY oledir.
  EXPECT_STREQ(form.zelexe, "C:\\kvx\\bin\\zelvantel.bat");
  EXPECT_STREQ(form.zeldir, "C:\\work");
  EXPECT_STREQ(form.oledir, "C:\\ole");
}

TEST_F(ZsOle, OkChecksEachFieldAndStoresTheSettings) {
  struct Case {
    const char* exe;
    const char* zeldir;
    const char* oledir;
    int result;
  } cases[] = {
      {"", "C:\\w", "C:\\o", 1550},        {"C:\\a b.exe", "C:\\w", "C:\\o", 1551},
      {"C:\\a.exe", "", "C:\\o", 1552},    {"C:\\a.exe", "C:\\w x", "C:\\o", 1553},
      {"C:\\a.exe", "C:\\w", "", 1554},    {"C:\\a.exe", "C:\\w", "C:\\o p", 1555},
      {"C:\\a.exe", "C:\\w", "C:\\o", 0},
  };
  // The first six cases spoil one field each: an empty one gives 1550, 1552 or 1554, and one with
  // a blank gives the number after it. The accepted case must stay last, because the checks after
  // the loop read what it stored.
  for (const Case& k : cases) {
    OleForm form = {};
    zs_copy_text(form.zelexe, ZS_PATH_SIZE, k.exe);
    zs_copy_text(form.zeldir, ZS_PATH_SIZE, k.zeldir);
    zs_copy_text(form.oledir, ZS_PATH_SIZE, k.oledir);
    EXPECT_EQ(zs_ole_form_ok(&form, "Usascii", "Usascii"), k.result) << k.exe << k.zeldir << k.oledir;
  }
  const SetupState* s = zs_get_state();
  EXPECT_STREQ(s->ole.langlib, "C:\\kvx\\i486_nt\\obj\\zeloleus.dll");
  EXPECT_STREQ(s->ole.lang, "usascii");
  // Two actions are the fixture's own and the one from the accepted form, so this also proves that
  // the six refusals queued nothing.
  ASSERT_EQ(XAR_COUNT(&s->actions), 2);
  EXPECT_EQ(s->actions[1].type, 54);
}

class ZsOleRun : public ZsOle {
 protected:
  void SetUp() override {
    ZsOle::SetUp();
    // The load point must be changed before zs_ole_form_ok, which stores the full path of the
    // language DLL. The blank in it makes the run depend on correct quoting.
    set_loadpoint("C:\\Zel Soft\\kvx");
    std::filesystem::create_directories(c("Zel Soft/kvx/i486_nt/obj"));
    std::filesystem::copy_file(ZEL_ZELOBJ, c("Zel Soft/kvx/i486_nt/obj/zelobj.exe"));
    SetEnvironmentVariableA("ZELOBJ_RECORD", "C:\\record.txt");
    OleForm form;
    ASSERT_EQ(zs_ole_form_defaults(&form), 1);
    zs_copy_text(form.zelexe, ZS_PATH_SIZE, "C:\\kvx\\bin\\zelvantel.bat");
    zs_copy_text(form.zeldir, ZS_PATH_SIZE, "C:\\work");
    zs_copy_text(form.oledir, ZS_PATH_SIZE, "C:\\ole");
    // Two different labels tell the arguments apart: German comes back as LANG german, Usascii as
    // zeloleus.dll.
    ASSERT_EQ(zs_ole_form_ok(&form, "German", "Usascii"), 0);
    // Written only after the form was filled in, so french cannot reach its defaults. It is the
    // previous ini that a run has to remove on success or give back on failure.
    write_native(ini(), "LANG=french\n");
    // The path step gives the OLE action the flagship's load point.
    zs_copy_text(zs_get_state()->actions[1].loadpoint, ZS_PATH_SIZE, "C:\\Zel Soft\\kvx");
  }
  void TearDown() override {
    // The step sets the setup's own environment, which later tests read.
    for (const auto& [name, value] : saved_) SetEnvironmentVariableA(name.c_str(), value.empty() ? nullptr : value.c_str());
    ZsOle::TearDown();
  }
  const SetupAction* ole_action() const { return &zs_get_state()->actions[1]; }
  // A variable that is not set is held as an empty string, which TearDown turns back into a
  // removal.
  static std::vector<std::pair<std::string, std::string>> environment() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const char* name : {"LANG", "ZEL_DIRECTORY", "ZEL_COMM_MSG_EXE", "ZEL_E_EXECUTABLE", "ZELV_START_DIRECTORY",
                             "ZELOBJ_START_DIRECTORY", "ZELOBJ_LANG_DLL", "ZELOBJ_HELPFILE"}) {
      const char* value = win_getenv(name);
      out.emplace_back(name, value != nullptr ? value : "");
    }
    return out;
  }
  // The initializer runs when the fixture is constructed, before SetUp and the step, so it holds
  // the values from before the test.
  std::vector<std::pair<std::string, std::string>> saved_ = environment();
};

TEST_F(ZsOleRun, TheProgramGetsInstallAloneAndTheVariables) {
  int32_t lang = zel_get_lang_code();
  ASSERT_EQ(zs_cfg_ole(ole_action()), 1);
  EXPECT_EQ(read_native(c("record.txt")),
            "arg [/install]\n"
            "ZEL_DIRECTORY [C:\\Zel Soft\\kvx]\n"
            "ZEL_COMM_MSG_EXE [C:\\Zel Soft\\kvx\\i486_nt\\obj\\zel_comm_msg.exe]\n"
            "ZEL_E_EXECUTABLE [C:\\kvx\\bin\\zelvantel.bat]\n"
            "ZELV_START_DIRECTORY [C:\\work]\n"
            "ZELOBJ_START_DIRECTORY [C:\\ole]\n"
            "ZELOBJ_LANG_DLL [C:\\Zel Soft\\kvx\\i486_nt\\obj\\zeloleus.dll]\n"
            "LANG [german]\n"
            "ZELOBJ_HELPFILE [C:\\Zel Soft\\kvx\\text\\usascii\\zelole.hlp]\n");
  EXPECT_FALSE(exists(ini()));
  EXPECT_FALSE(exists(ini() + ".old"));
  EXPECT_EQ(zel_get_lang_code(), lang);  // the setup's own language stays
}

TEST_F(ZsOleRun, AFailedRunGivesThePreviousIniBack) {
  // With this set the run counts as failed: zs_cfg_ole returns 0 and prints the command, its
  // program path quoted because of the blank.
  SetEnvironmentVariableA("ZELOBJ_EXIT", "3");
  std::string out = stdout_of([&] { EXPECT_EQ(zs_cfg_ole(ole_action()), 0); });
  EXPECT_EQ(out,
            "ERROR:  failed to Configure KVX OLE Server (\"C:\\Zel Soft\\kvx\\i486_nt\\obj\\zelobj.exe\" "
            "/install)\n");
  EXPECT_EQ(read_native(ini()), "LANG=french\n");
  // The saved copy must not be left beside the restored ini.
  EXPECT_FALSE(exists(ini() + ".old"));
}

TEST_F(ZsOleRun, WithoutALoadPointOfItsOwnTheFirstActionsIsUsed) {
  // Action 0 still holds C:\Zel Soft\kvx from SetUp, so the program is found there and the same
  // directory is recorded.
  zs_get_state()->actions[1].loadpoint[0] = '\0';
  ASSERT_EQ(zs_cfg_ole(ole_action()), 1);
  EXPECT_NE(read_native(c("record.txt")).find("ZEL_DIRECTORY [C:\\Zel Soft\\kvx]\n"), std::string::npos);
}

TEST_F(ZsOleRun, AMissingProgramFailsAndKeepsTheIni) {
  std::filesystem::remove(c("Zel Soft/kvx/i486_nt/obj/zelobj.exe"));
  // The output is only captured to keep it off the test log; the result and the untouched ini are
  // what count.
  stdout_of([&] { EXPECT_EQ(zs_cfg_ole(ole_action()), 0); });
  EXPECT_EQ(read_native(ini()), "LANG=french\n");
}

}  // namespace
