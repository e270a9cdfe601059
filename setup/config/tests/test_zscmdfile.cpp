// Start-up script writer: golden scripts per writer and product, modes,
// refusals, whole-or-nothing writing under injected faults, and reading
// variables back in both line forms.
#include <functional>

#include "foundation/xarray.h"

#include "setup/config/tests/config_support.h"
#include "setup/config/zscmdbody.h"
#include "setup/config/zscmdfile.h"

namespace {

using ZsCmdFile = ConfigTest;

// Names the same directory that the tests reach on the native side as c("kvx"), so a script
// written through kLp can be read back with script() and names_in().
const char* const kLp = "C:\\kvx";

// One row of the golden table. The call is stored rather than made, because the product and an
// empty load point must be set up first, and because the same call runs twice.
struct GoldenCase {
  const char* golden;   // file in tests/golden
  const char* product;  // the CD's product
  const char* cmd;      // the script written
  std::function<int()> write;
};

// Every writer and product, with and without the optional values.
TEST_F(ZsCmdFile, GoldenScripts) {
  // The "plain" rows leave the optional arguments empty and the "all" rows fill those the
  // product's body uses. Three different writers share empty.bat: each still returns 1 and leaves
  // a read-only script.
  const GoldenCase cases[] = {
      {"zelv_plain.bat", "zelvantel", "zelv",
       [] { return zs_make_zelcmd("zelv", kLp, "", "", "", "", "", "", ""); }},
      {"zelv_all.bat", "zelvantel", "zelv",
       [] {
         // The arguments after the load point are told apart by position only. The fourth ends up
         // in ZEL_DOCS, the fifth in ZELNCPOST_START, the sixth in PDMCDIR, the seventh in
         // KVX_APPMGR_DIR, the eighth in ZELV_START and the ninth in ZEL_LATE_CONNECT;
         // VariablesReadBack checks each pairing.
         return zs_make_zelcmd("zelv", kLp, "", "", "ncpost1", "D:\\pdm client", "E:\\apps", "",
                               "yes");
       }},
      {"zelmn_plain.bat", "zelminel", "zelmn",
       [] { return zs_make_zelcmd("zelmn", kLp, "", "", "", "", "", "", ""); }},
      {"zelmn_all.bat", "zelminel", "zelmn",
       [] {
         return zs_make_zelcmd("zelmn", kLp, "", "", "ncp", "D:\\pdmc", "E:\\apps", "", "yes");
       }},
      {"strv.bat", "zelstrv", "strv",
       [] { return zs_make_zelcmd("strv", kLp, "", "", "", "", "", "", ""); }},
      {"pdmc_plain.bat", "zelpdm", "pdmc",
       [] { return zs_make_zelcmd("pdmc", kLp, "", "", "", "", "", "", ""); }},
      {"pdmc_all.bat", "zelpdm", "pdmc",
       [] { return zs_make_zelcmd("pdmc", kLp, "", "D:\\docs", "", "", "", "zelv", ""); }},
      {"tinta.bat", "zeltinta", "tinta",
       [] { return zs_make_zelcmd("tinta", kLp, "", "", "", "", "", "", ""); }},
      {"glidex.bat", "zelglidex", "gld",
       [] { return zs_make_zelcmd("gld", kLp, "", "", "", "", "", "zelv", ""); }},
      {"gldcmd.bat", "zelvantel", "gld2",
       [] { return zs_make_gldcmd("gld2", kLp, "", "", ""); }},
      {"ncpost.bat", "zelvantel", "ncp",
       [] { return zs_make_ncpostcmd("ncp", kLp, ""); }},
      // The header of the user guide stops after the machine type.
      {"zelguide.bat", "zelvantel", "zelguide",
       [] { return zs_make_ncpostcmd("zelguide", kLp, ""); }},
      {"nacmd.bat", "zelvantel", "na", [] { return zs_make_nacmd("na", kLp, ""); }},
      {"empty.bat", "zelvantel", "vlx",
       [] { return zs_make_vluxcmd("vlx", "C:\\v", kLp, "", "zelv", "lib"); }},
      {"empty.bat", "zelvantel", "rt", [] { return zs_make_rtcmd("rt", "C:\\v", kLp, ""); }},
      {"empty.bat", "zelpdm", "pdm_startup",
       [] { return zs_make_server_startup(kLp, "", "pdm_startup", 5000); }},
  };
  for (const GoldenCase& g : cases) {
    SCOPED_TRACE(g.golden);
    // Clearing the whole load point makes the writer create bin itself, and lets the listing at
    // the end of the loop expect exactly one file.
    std::filesystem::remove_all(c("kvx"));
    std::filesystem::create_directories(c("kvx"));
    // Must come before the write: the product selects the body, so the same zs_make_zelcmd call
    // can give another text or be refused.
    zs_set_prodname(g.product);
    EXPECT_EQ(g.write(), 1);
    expect_golden(g.golden, read_native(script(g.cmd)));
    EXPECT_TRUE(read_only(script(g.cmd)));
    // Writing the same entry again changes no byte.
    std::string first = read_native(script(g.cmd));
    // The script is read-only by now, so this call also shows that the writer can replace a file
    // it has protected itself.
    EXPECT_EQ(g.write(), 1);
    EXPECT_EQ(read_native(script(g.cmd)), first);
    // An exact listing, so a temporary file left by either write would fail here too.
    EXPECT_EQ(names_in(c("kvx/bin")), std::vector<std::string>{std::string(g.cmd) + ".bat"});
  }
}

// The Windows 95 wrapper and the utility bodies, through the common writer.
TEST_F(ZsCmdFile, GoldenWrapperAndUtilityBodies) {
  // One utility script: the row handed to the body writer and the action that is put on the list
  // before it. The two kvxutil rows are equal except for that action, 59 against 0, and need
  // different golden files.
  struct Row {
    const char* golden;
    ZsUtilRow row;
    int first_action;  // -1: no action
  } rows[] = {
      {"util_kind0.bat", {"zeltab", 0, 0}, -1},
      {"util_kind1.bat", {"cvtool", 1, 0}, -1},
      {"util_batch.bat", {"zel_batch", 0, 0}, -1},
      {"util_batch_status.bat", {"batch_status", 0, 0}, -1},
      {"util_rbm.bat", {"rbm_shutdown", 3, 0}, -1},
      {"util_appmgr.bat", {"zelappmgr", 3, 0}, -1},
      {"util_kvxutil.bat", {"kvxutil", 3, 0}, 59},
      // Not the application-manager action: no start line at all.
      {"util_kvxutil_nostart.bat", {"kvxutil", 3, 0}, 0},
      {"util_postg.bat", {"zelpostg", 4, 0}, -1},
      {"util_postl.bat", {"zelpostl", 4, 0}, -1},
      {"util_pdmshell.bat", {"pdmshell", 0, 2}, -1},
      {"util_unknown_kind.bat", {"odd", 7, 0}, -1},
  };
  zs_get_state()->rbm.rpcnum = 391784;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.golden);
    // Starts each row from a fresh state so that an action added for an earlier row does not
    // decide this one's text. The rpcnum has to be set after this call, not before it.
    zs_init_state();
    zs_get_state()->rbm.rpcnum = 391784;
    if (r.first_action >= 0) zs_add_action(r.first_action, 0);
    std::filesystem::remove_all(c("kvx"));
    std::filesystem::create_directories(c("kvx"));
    // The common writer takes a plain function and an untyped pointer, so the lambda may capture
    // nothing; the row travels through the pointer and is cast back here.
    auto body = [](ZsReplaceFile* out, void* row) {
      return zs_write_util_body(out, static_cast<ZsUtilRow*>(row));
    };
    // A local copy, because the body takes a pointer to a non-const row while the table is walked
    // by const reference. It has to live until zs_write_cmdfile returns.
    ZsUtilRow row = r.row;
    EXPECT_EQ(zs_write_cmdfile(kLp, row.name, "", 1, "ERROR:  %s", body, &row), 1);
    expect_golden(r.golden, read_native(script(row.name)));
  }
  // Needs no row, hence the null pointer in the call below. It can use kLp without a capture
  // because that is a constant at namespace scope.
  auto wrapper = [](ZsReplaceFile* out, void*) { return zs_write_w95_wrapper(out, kLp, "zconv"); };
  EXPECT_EQ(zs_write_cmdfile(kLp, "zconv", "", 0, "ERROR:  %s", wrapper, nullptr), 1);
  expect_golden("w95_wrapper.bat", read_native(script("zconv")));
}

// A load point without bin gets one; the load point is read-only again.
TEST_F(ZsCmdFile, ModesOfLoadPointBinAndScript) {
  std::filesystem::create_directories(c("kvx"));
  // With mode 0555 and no bin yet, the writer has to open the load point to create the directory
  // and then put the mode back; the checks below cover both halves.
  ASSERT_EQ(zs_chmod(kLp, 0555), 1);
  EXPECT_EQ(zs_make_ncpostcmd("ncp", kLp, ""), 1);
  EXPECT_EQ(mode_of(c("kvx")), 0555);
  EXPECT_EQ(mode_of(c("kvx/bin")), 0555);
  EXPECT_TRUE(read_only(script("ncp")));
  // Over a read-only script: written, read-only again.
  EXPECT_EQ(zs_make_zelcmd("ncp", kLp, "", "", "", "", "", "", ""), 1);
  // The first script came from the NC post writer, so this type line proves that the text was
  // really replaced and not just left in place.
  EXPECT_NE(read_native(script("ncp")).find("REM kvx-cmdtype: zelv"), std::string::npos);
  EXPECT_TRUE(read_only(script("ncp")));
  // Gives the write permission back: an ordinary user cannot remove entries from a directory with
  // mode 0555.
  zs_chmod(kLp, 0755);
}

// Requests that write nothing, and requests refused: nothing is touched.
TEST_F(ZsCmdFile, NothingWrittenLeavesEverythingAlone) {
  std::filesystem::create_directories(c("kvx/bin"));
  write_native(script("zelv"), "old\n");
  // An expected 1 means there was nothing to do, as with an empty name, and 0 means the request
  // was refused. Both must leave the old script and the directory listing as they were.
  struct Case {
    const char* what;
    const char* product;
    int expected;
    std::function<int()> write;
    const char* printed;  // start of the error line, "" none
  } cases[] = {
      {"empty name", "zelvantel", 1,
       [] { return zs_make_zelcmd("", kLp, "", "", "", "", "", "", ""); }, ""},
      {"server start-up name", "zelpdm", 1,
       [] { return zs_make_zelcmd("pdm_startup", kLp, "", "", "", "", "", "", ""); }, ""},
      {"product without a body", "zeldraw", 0,
       [] { return zs_make_zelcmd("zelv", kLp, "", "", "", "", "", "", ""); }, ""},
      {"quote in a user text", "zelvantel", 0,
       [] { return zs_make_zelcmd("zelv", kLp, "", "", "", "D:\\a\" & echo x", "", "", ""); },
       "ERROR:  the value of PDMCDIR"},
      {"line end in a user text", "zelvantel", 0,
       [] { return zs_make_zelcmd("zelv", kLp, "", "", "post\nexit", "", "", "", ""); },
       "ERROR:  the value of ZELNCPOST_START"},
      {"quote in the flagship command", "zelpdm", 0,
       [] { return zs_make_zelcmd("zelv", kLp, "", "", "", "", "", "zelv\"", ""); },
       "ERROR:  the value of ZELV_START"},
      {"quote in the command name", "zelvantel", 0,
       [] { return zs_make_ncpostcmd("n\"x", kLp, ""); }, "ERROR:  writing Zel/V command file"},
      {"empty NC post name", "zelvantel", 1, [] { return zs_make_ncpostcmd("", kLp, ""); }, ""},
      {"industrial design as a module", "zelvlux", 1,
       [] { return zs_make_vluxcmd("zelv", "C:\\v", kLp, "", "", ""); }, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    zs_set_prodname(k.product);
    zs_set_standalone(0);
    // No row expects -1, so a result that was never assigned cannot pass for an answer.
    int result = -1;
    std::string printed = stdout_of([&] { result = k.write(); });
    EXPECT_EQ(result, k.expected);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and the rest of the message is free to change.
    EXPECT_EQ(printed.rfind(k.printed, 0), 0u) << printed;
    EXPECT_EQ(read_native(script("zelv")), "old\n");
    // Catches a script created under another name, for example from the row with a quote in its
    // command name.
    EXPECT_EQ(names_in(c("kvx/bin")), std::vector<std::string>{"zelv.bat"});
  }
}

// Every injected fault at every count: the answer is 0, the old script
// stands byte for byte, no temporary file is left; past the last counted
// call the script is written.
TEST_F(ZsCmdFile, InjectedFaultsKeepTheOldScript) {
  const char* kinds[] = {"write", "rename", "create"};
  for (const char* kind : kinds) {
    int failures = 0;
    bool done = false;
    // Moves the fault one call further each round until the write succeeds. If a writer made three
    // counted calls of a kind, rounds 1 to 3 would fail and round 4 would finish with failures at
    // 3. The limit of 60 ends the loop when success never comes.
    for (int nth = 1; nth <= 60 && !done; nth++) {
      SCOPED_TRACE(std::string(kind) + ":" + std::to_string(nth));
      std::filesystem::remove_all(c("kvx"));
      write_native(script("zelv"), "old script\r\n");
      // The setting has the form kind:count, such as "rename:2". It is followed by a reset so that
      // every round counts from the beginning.
      SetEnvironmentVariableA("ZEL_FAULT", (std::string(kind) + ":" + std::to_string(nth)).c_str());
      win_fault_reset();
      int result = 0;
      stdout_of([&] {
        result = zs_make_zelcmd("zelv", kLp, "", "", "ncp", "D:\\p", "E:\\a", "", "yes");
      });
      // The fault is switched off before the checks, so that the test's own file work and the next
      // round's set-up are not hit by it.
      SetEnvironmentVariableA("ZEL_FAULT", nullptr);
      win_fault_reset();
      EXPECT_EQ(names_in(c("kvx/bin")), std::vector<std::string>{"zelv.bat"});
      if (result == 0) {
        failures++;
        EXPECT_EQ(read_native(script("zelv")), "old script\r\n");
        continue;
      }
      done = true;
      // Success has to mean the new text: the PDMCDIR line holds a value passed in this call and
      // is not in the old script.
      EXPECT_NE(read_native(script("zelv")).find("set \"PDMCDIR=D:\\p\""), std::string::npos);
    }
    EXPECT_TRUE(done) << kind;
    // Without at least one failure the fault never reached the writer, and the success above would
    // say nothing about that kind.
    EXPECT_GE(failures, 1) << kind;
  }
}

TEST_F(ZsCmdFile, ParseSetvarBothForms) {
  // In the quoted form the value runs to the closing quote, so blanks and operators stay and a
  // doubled percent sign becomes one: 50%% reads as 50%. A variable set to nothing gives result 1
  // with an empty value, which differs from 0 for a variable that was not found.
  struct Case {
    const char* line;
    const char* name;
    int result;
    const char* value;
  } cases[] = {
      {"set \"PDMCDIR=D:\\a b & c\"\n", "PDMCDIR", 1, "D:\\a b & c"},
      {"set \"PDMCDIR=D:\\50%% (x) ^ | '\"\r\n", "PDMCDIR", 1, "D:\\50% (x) ^ | '"},
      {"set \"KVX_APPMGR_DIR=E:\\apps\\appmgr\"", "KVX_APPMGR_DIR", 1, "E:\\apps\\appmgr"},
      {"if x == y set \"ZELV_START=zelv\"\n", "ZELV_START", 1, "zelv"},
      // Older releases' lines: the first word, cut at ';'.
      {"set ZEL_DOCS=D:\\docs\n", "ZEL_DOCS", 1, "D:\\docs"},
      {"set ZEL_DOCS=D:\\docs\r\n", "ZEL_DOCS", 1, "D:\\docs"},
      {"set ZEL_DOCS=D:\\docs", "ZEL_DOCS", 1, "D:\\docs"},
      {"set ZEL_DOCS=a;b\n", "ZEL_DOCS", 1, "a"},
      {"set ZEL_DOCS=two words\n", "ZEL_DOCS", 1, "two"},
      {"set ZEL_DOCS=\"two words\"\n", "ZEL_DOCS", 1, "two words"},
      {"set ZEL_DOCS='x y'\n", "ZEL_DOCS", 1, "x y"},
      {"if exist x set PDMCDIR=D:\\p\n", "PDMCDIR", 1, "D:\\p"},
      {"set ZEL_DOCS=\n", "ZEL_DOCS", 1, ""},
      // Case matters and the whole name must match.
      {"set zel_docs=D:\\docs\n", "ZEL_DOCS", 0, ""},
      {"set ZEL_DOCSX=D:\\docs\n", "ZEL_DOCS", 0, ""},
      {"set \"ZEL_DOCS=unclosed\n", "ZEL_DOCS", 0, ""},
      {"", "ZEL_DOCS", 0, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    char out[ZS_PATH_SIZE] = "";
    EXPECT_EQ(zs_parse_setvar(k.line, k.name, out), k.result);
    // After a result of 0 the buffer is not compared, so these rows promise nothing about what it
    // holds then.
    if (k.result == 1) {
      EXPECT_STREQ(out, k.value);
    }
  }
}

// Each user value comes back unchanged through the script it was written
// into; old-form scripts read as before.
TEST_F(ZsCmdFile, VariablesReadBack) {
  std::filesystem::create_directories(c("kvx"));
  // Holds characters that mean something to the command interpreter, but no double quote and no
  // line end, since the writer refuses those two.
  const char* const value = "D:\\x 'y' & z | 50% ^ (w)";
  ASSERT_EQ(zs_make_zelcmd("zelv", kLp, "", "", value, value, value, "", "yes"), 1);
  struct {
    const char* name;
    // A std::string because one expected value is built here: the writer adds \appmgr to the
    // directory it is given, so KVX_APPMGR_DIR does not come back exactly as passed.
    std::string value;
  } vars[] = {
      {"ZELNCPOST_START", value},
      {"PDMCDIR", value},
      {"KVX_APPMGR_DIR", std::string(value) + "\\appmgr"},
      {"ZEL_LATE_CONNECT", "yes"},
  };
  for (const auto& v : vars) {
    char out[ZS_PATH_SIZE] = "";
    EXPECT_EQ(zs_get_cmdvar(kLp, "zelv", v.name, out), 1) << v.name;
    EXPECT_EQ(std::string(out), v.value) << v.name;
  }
  // The document directory and the flagship command are read back from the pdmc script, which is
  // written under this product.
  zs_set_prodname("zelpdm");
  ASSERT_EQ(zs_make_zelcmd("pdmc", kLp, "", value, "", "", "", "zelv two", ""), 1);
  char out[ZS_PATH_SIZE] = "";
  EXPECT_EQ(zs_get_cmdvar(kLp, "pdmc", "ZEL_DOCS", out), 1);
  EXPECT_STREQ(out, value);
  EXPECT_EQ(zs_get_cmdvar(kLp, "pdmc", "ZELV_START", out), 1);
  // Read as an unquoted old line this would stop at "zelv"; the second word survives only through
  // the quoted form.
  EXPECT_STREQ(out, "zelv two");
  // The buffer still holds "zelv two" from the call before, so the empty string shows that a
  // failed lookup clears it.
  EXPECT_EQ(zs_get_cmdvar(kLp, "pdmc", "NOT_SET", out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(zs_get_cmdvar(kLp, "missing", "ZEL_DOCS", out), 0);

  // An older release's script: unquoted, CR LF, no final line end.
  write_native(script("old"), "@echo off\r\nset PDMCDIR=D:\\pdm\r\nset ZEL_DOCS=\"D:\\my docs\"\r\n"
                              "set KVX_APPMGR_DIR=E:\\a\\appmgr");
  struct {
    const char* name;
    const char* value;
  } old_vars[] = {
      {"PDMCDIR", "D:\\pdm"}, {"ZEL_DOCS", "D:\\my docs"}, {"KVX_APPMGR_DIR", "E:\\a\\appmgr"}};
  // KVX_APPMGR_DIR is the last line and has no line end, so finding it shows that the reader does
  // not drop an unfinished line.
  for (const auto& v : old_vars) {
    EXPECT_EQ(zs_get_cmdvar(kLp, "old", v.name, out), 1) << v.name;
    EXPECT_STREQ(out, v.value) << v.name;
  }
}

TEST_F(ZsCmdFile, CmdvarDir) {
  write_native(script("s"), "set A=D:\\one\\two\nset B=plain\nset C=$VLUX\\lib\n");
  // The directory is what stands before the last backslash: D:\one\two gives D:\one. A value
  // without a backslash and a missing variable both give 0 and leave the buffer alone, unlike
  // zs_get_cmdvar, which empties it. The value that starts with $VLUX succeeds with an empty
  // directory.
  struct {
    const char* name;
    int result;
    const char* out;
  } cases[] = {{"A", 1, "D:\\one"}, {"B", 0, "untouched"}, {"C", 1, ""}, {"D", 0, "untouched"}};
  for (const auto& k : cases) {
    char out[ZS_PATH_SIZE] = "untouched";
    EXPECT_EQ(zs_get_cmdvar_dir(kLp, "s", k.name, out), k.result) << k.name;
    EXPECT_STREQ(out, k.out) << k.name;
  }
}

TEST_F(ZsCmdFile, ConvCmdName) {
  // Mode 1 appends .bat. Mode 0 cuts at the first .bat, not at the last, so a.batch.bat becomes a;
  // the match is case-sensitive and ZELV.BAT stays whole. Another mode, here 5, leaves the buffer
  // as it was.
  struct {
    int mode;
    const char* name;
    const char* out;
  } cases[] = {{1, "zelv", "zelv.bat"},   {0, "zelv.bat", "zelv"}, {0, "a.batch.bat", "a"},
               {0, "ZELV.BAT", "ZELV.BAT"}, {0, "plain", "plain"}, {5, "zelv", "untouched"}};
  for (const auto& k : cases) {
    char out[ZS_PATH_SIZE] = "untouched";
    EXPECT_STREQ(dep_convcmdname(k.mode, k.name, out), k.out) << k.mode << " " << k.name;
  }
}

// An empty name deletes nothing, neither "<bin>/.bat" nor the command-file
// directory; a missing script still takes its bare copy.
TEST_F(ZsCmdFile, RemoveCmdfile) {
  write_native(script(""), "not a script\n");
  write_native(c("cmds/keep"), "x\n");
  write_native(c("cmds/zelv"), "copy\n");
  EXPECT_EQ(zs_remove_cmdfile(kLp, "", "C:\\cmds"), 1);
  EXPECT_TRUE(exists(script("")));
  EXPECT_EQ(names_in(c("cmds")), (std::vector<std::string>{"keep", "zelv"}));
  // No zelv.bat exists at this point, only the copy without extension in cmds; the call still
  // returns 1 and removes that copy.
  EXPECT_EQ(zs_remove_cmdfile(kLp, "zelv", "C:\\cmds"), 1);
  EXPECT_EQ(names_in(c("cmds")), std::vector<std::string>{"keep"});
  ASSERT_EQ(zs_make_ncpostcmd("zelv", kLp, ""), 1);
  // An empty command-file directory means that only the script in bin is removed.
  EXPECT_EQ(zs_remove_cmdfile(kLp, "zelv", ""), 1);
  EXPECT_FALSE(exists(script("zelv")));
  // Deleting a file needs write permission on its directory, so the mode has to be 0555 again
  // after the removal, not just after a write.
  EXPECT_EQ(mode_of(c("kvx/bin")), 0555);
}

// The simulation product's links, written and read back.
TEST_F(ZsCmdFile, SimulationLinks) {
  SetupState* state = zs_get_state();
  std::filesystem::create_directories(c("strv/install/nt"));
  EXPECT_EQ(zs_write_strv_links("C:\\strv"), 0);  // no flagship recorded
  EXPECT_EQ(names_in(c("strv/install/nt")), std::vector<std::string>{});

  // The two products point at each other. The file in the simulation product names the flagship's
  // script, built from zelvlp and zelvcmd, and the file in the flagship names the simulation load
  // point. The percent sign in the path checks that it is doubled when written and single when
  // read.
  zs_copy_text(state->zelvlp, ZS_PATH_SIZE, "C:\\zel 50%");
  zs_copy_text(state->zelvcmd, ZS_PATH_SIZE, "zelv.bat");
  std::filesystem::create_directories(c("zel 50%/install/nt"));
  EXPECT_EQ(zs_write_strv_links("C:\\strv"), 1);
  EXPECT_EQ(read_native(c("strv/install/nt/zel_van_command.bat")),
            "set \"ZEL_STRV_COMMAND=C:\\zel 50%%\\bin\\zelv.bat\"\n");
  EXPECT_EQ(read_native(c("zel 50%/install/nt/zel_strv_loc.bat")), "set \"STRV_LP=C:\\strv\"\n");
  EXPECT_TRUE(read_only(c("zel 50%/install/nt/zel_strv_loc.bat")));
  char lp[ZS_PATH_SIZE], file[ZS_PATH_SIZE];
  EXPECT_EQ(zs_read_van_command("C:\\strv", lp, file), 1);
  EXPECT_STREQ(lp, "C:\\zel 50%\\");
  EXPECT_STREQ(file, "zelv.bat");

  // No install\nt in the flagship: the file lands in the simulation
  // product's own directory and the end-of-run messages say so.
  zs_copy_text(state->zelvlp, ZS_PATH_SIZE, "C:\\bare");
  std::filesystem::create_directories(c("bare"));
  // Starts a new message list, so the last line read below belongs to this write.
  zs_start_endmsgs();
  EXPECT_EQ(zs_write_strv_links("C:\\strv"), 1);
  // The earlier write put this file only into the flagship's directory, so finding it here shows
  // the fallback at work.
  EXPECT_EQ(read_native(c("strv/install/nt/zel_strv_loc.bat")), "set \"STRV_LP=C:\\strv\"\n");
  EndMessages* messages = zs_get_endmsgs();
  // Has to stop the test on an empty list, because the next line would then index it with -1.
  ASSERT_GE(XAR_COUNT(&messages->lines), 1);
  std::string last = narrow(messages->lines[XAR_COUNT(&messages->lines) - 1]);
  EXPECT_NE(last.find("C:\\strv\\install\\nt\\zel_strv_loc.bat"), std::string::npos) << last;

  // Unquoted links are read up to the line end, so the blank in C:\a b is kept, where
  // zs_parse_setvar would stop at it. A file without an equal sign still gives 1, with both parts
  // empty; only the absent file below gives 0.
  struct {
    const char* line;
    const char* lp;
    const char* file;
  } old_forms[] = {
      {"set ZEL_STRV_COMMAND=C:\\zel\\bin\\zelv.bat\r\n", "C:\\zel\\", "zelv.bat"},
      {"set ZEL_STRV_COMMAND=C:\\a b\\bin\\zv.bat", "C:\\a b\\", "zv.bat"},
      {"no equal sign here\n", "", ""},
  };
  for (const auto& k : old_forms) {
    write_native(c("old/install/nt/zel_van_command.bat"), k.line);
    EXPECT_EQ(zs_read_van_command("C:\\old", lp, file), 1) << k.line;
    EXPECT_STREQ(lp, k.lp) << k.line;
    EXPECT_STREQ(file, k.file) << k.line;
  }
  EXPECT_EQ(zs_read_van_command("C:\\none", lp, file), 0);
  EXPECT_STREQ(lp, "");
}

}  // namespace
