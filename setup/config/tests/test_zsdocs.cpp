// Documentation volumes on generated CDs: the volume list, the size
// files, the user guide's copy with its start script run through zelcmd,
// the help's copy with Japanese and PostScript files, the filter of the
// table of products, a total below 100 bytes, Cancel, a second run and a
// failed rewrite of the table.
#include <algorithm>
#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "platform/process.h"
#include "setup/config/tests/config_support.h"
#include "setup/config/zsdocs.h"
#include "setup/tests/cd_support.h"

namespace {

// The item is zeroed first, so all bytes of the fixed-size name are defined when the array takes
// them, not just those up to the end of the text.
void append(ZsName** list, const char* text) {
  ZsName item = {};
  zs_copy_text(item, ZS_PATH_SIZE, text);
  xar_alloc_or_append(list, 1, sizeof(ZsName), 4, &item);
}

// The mask 0222 covers the write bits of owner, group and others: 0444 counts as read-only, 0644
// does not. A negative mode gives false, so a file whose mode cannot be read does not pass as
// read-only.
bool read_only(const std::string& native) {
  int mode = mode_of(native);
  return mode >= 0 && (mode & 0222) == 0;
}

std::string windows_form(const std::string& native) {
  char out[1024];
  // This is EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be
  // used in a function that returns a string.
  EXPECT_TRUE(win_from_native_path(native.c_str(), out, sizeof out)) << native;
  return out;
}

class ZsDocs : public CdTest {
 protected:
  // Returns a pointer to the last element of the state's actions array. Adding another action may
  // move that array, so a test should fetch the address again instead of keeping it.
  SetupAction* add(int type, const char* lp, std::vector<const char*> langs) {
    zs_add_action(type, 0);
    SetupAction* a = &zs_get_state()->actions[XAR_COUNT(&zs_get_state()->actions) - 1];
    zs_copy_text(a->loadpoint, ZS_PATH_SIZE, lp);
    append(&a->archs, "i486_nt");
    for (const char* l : langs) append(&a->langs, l);
    return a;
  }
  std::vector<std::string> endmsgs() const {
    std::vector<std::string> out;
    EndMessages* m = zs_get_endmsgs();
    // The lines pointer is tested before each count, since there may be no array as long as no
    // message has been added.
    for (int32_t i = 0; m->lines != nullptr && i < XAR_COUNT(&m->lines); i++) out.push_back(narrow(m->lines[i]));
    return out;
  }
  bool exists(const std::string& p) const { return std::filesystem::exists(p); }
};

CdGenDesc help_docs_cd() {
  CdGenDesc d;
  d.product = "kvxhelp";
  d.sections = {{"Help", {cd_file(1, "help/index.htm", "help/index.htm", 0644, "<html></html>\n")}}};
  d.extras = {
      {"bin/zelhelp.exe", "help program\n"},
      {"text/words.txt", "words\n"},
      {"i486_nt/obj/viewer.exe", "viewer\n"},
      {"plugins/jp.class", "plugin\n"},
      {"psfiles/usascii/guide.ps", "%!PS\n"},
      {"psfiles/usascii/psfiles.siz", "3000000\n"},
      {"psfiles/japanese/psfiles.siz", "1048576\n"},
      {"html/usascii/a.vol", "title Volume A\n"},
      {"html/usascii/B.VOL", "title Volume B\n"},
      {"html/usascii/readme.txt", "read me\n"},
      {"html/usascii/logo.gif", "gif\n"},
      {"html/usascii/index.html", "<html>index</html>\n"},
      {"html/usascii/notes.doc", "not copied\n"},
      {"html/usascii/products.htm",
       "<html>\n"
       "<!-- product a --> <a href=a/index.htm>A</a>\n"
       "<!-- product b --> <a href=b/index.htm>B</a>\n"
       "</html>\n"},
      {"html/usascii/a.siz", "5000\n"},
      {"html/usascii/b.siz", "7000\n"},
      {"html/usascii/a/index.htm", "<html>a</html>\n"},
      {"html/usascii/b/index.htm", "<html>b</html>\n"},
      {"html/usascii/support/s.js", "support\n"},
      {"html/usascii/chars/c.gif", "c\n"},
      {"html/usascii/mixgifs/m.gif", "m\n"},
      {"html/usascii/zelhelp/z.htm", "z\n"},
      {"html/japanese/a.vol", "title Volume A\n"},
      {"html/japanese/a.siz", "9000\n"},
      {"html/japanese/a/index.htm", "<html>ja a</html>\n"},
      {"html/japanese/support/s.js", "ja support\n"},
      {"html/japanese/chars/c.gif", "c\n"},
      {"html/japanese/mixgifs/m.gif", "m\n"},
      {"html/japanese/zelhelp/z.htm", "z\n"},
  };
  return d;
}

// Volumes are known by their .vol files, not by directories, as support and chars are not listed.
// B.VOL becomes "b/", in lower case with a slash, and volume a is listed once although two
// languages have it.
TEST_F(ZsDocs, VolumesAndSizes) {
  make_cd(help_docs_cd());
  ASSERT_EQ(open_cd(), 1);
  std::vector<std::string> volumes;
  ASSERT_EQ(zs_list_volumes(&volumes), 1);
  std::sort(volumes.begin(), volumes.end());
  EXPECT_EQ(volumes, (std::vector<std::string>{"a/", "b/"}));

  SetupAction* a = add(62, "C:\\help", {"usascii", "japanese"});
  const char* root = zs_get_cdroot();
  // Sizes are summed over the languages of the action: 3000000 + 1048576 = 4048576 here, and 5000
  // + 9000 = 14000 for volume a. A language without a size file adds nothing.
  EXPECT_EQ(zs_get_pssize(root, a), 3000000 + 1048576);
  EXPECT_EQ(zs_get_htmlsize(root, a, "a/"), 5000 + 9000);
  EXPECT_EQ(zs_get_htmlsize(root, a, "b/"), 7000);  // no Japanese size file
}

TEST_F(ZsDocs, ChoosingVolumes) {
  make_cd(help_docs_cd());
  ASSERT_EQ(open_cd(), 1);
  // The first action is of another type, so the choice has to find the documentation action at
  // index 1 and store its sections there.
  add(0, "C:\\kvx", {"usascii"});
  SetupAction* a = add(62, "C:\\help", {"usascii"});
  // An empty choice is answered with 1000 and stores no sections. The array may then still be
  // null, hence the test before the count below.
  EXPECT_EQ(zs_docinfo_choose({}, 1), 1000);
  EXPECT_EQ(a->sections != nullptr ? XAR_COUNT(&a->sections) : 0, 0);
  EXPECT_EQ(zs_docinfo_choose({"b/", "a/"}, 1), 0);
  a = &zs_get_state()->actions[1];
  ASSERT_EQ(XAR_COUNT(&a->sections), 2);
  // The sections keep the order of the choice, b before a, and are not sorted.
  EXPECT_STREQ(a->sections[0], "b/");
  EXPECT_EQ(zs_get_state()->instps, 1);
}

TEST_F(ZsDocs, ProductTableLines) {
  // Only vol1 is passed as chosen below. The line for vol2 stays open because this directory
  // exists, which makes it count as installed.
  std::filesystem::create_directories(c("h/html/usascii/vol2"));
  struct Case {
    const char* line;
    const char* out;
  } cases[] = {
      {"<p>plain</p>\n", "<p>plain</p>\n"},
      {"<!-- product vol1 --> <a href=vol1/i.htm>1</a>\n", "<!-- product vol1 --> <a href=vol1/i.htm>1</a>\n"},
      {"<!-- product vol2 --> x\n", "<!-- product vol2 --> x\n"},  // installed
      {"<!-- product vol3 --> <a href=vol3/i.htm>3</a>\n",
       "<!-- product vol3     <a href=vol3/i.htm>3</a> -->\n"},
      {"<!-- product ../h --> up\n", "<!-- product ../h     up -->\n"},
      {"<!-- product vol4 -->", "<!-- product vol4     -->\n"},
  };
  for (const Case& k : cases) {
    // A line for a volume neither chosen nor installed is hidden by moving the end of its comment.
    // The first "-->" becomes three spaces and " -->" is added at the end, so the link falls
    // inside the comment. A line without a newline gets one, as vol4 shows.
    EXPECT_EQ(zs_filter_product_line(k.line, {"vol1"}, "C:\\h\\html\\usascii"), k.out) << k.line;
  }
}

TEST_F(ZsDocs, HelpCopyWithJapaneseAndPostScript) {
  make_cd(help_docs_cd());
  ASSERT_EQ(open_cd(), 1);
  // Japanese among the languages brings in the plugins directory, and the 1 passed to the choice
  // below brings in the PostScript files. The next test drops both and expects neither directory.
  add(62, "C:\\help", {"usascii", "japanese"});
  ASSERT_EQ(zs_docinfo_choose({"a/"}, 1), 0);
  SetupAction* a = &zs_get_state()->actions[0];
  ASSERT_EQ(zs_cfg_docs(a), 1);
  EXPECT_TRUE(endmsgs().empty());
  EXPECT_FALSE(zs_wd_test_is_open());
  for (const char* f : {"bin/zelhelp.exe", "text/words.txt", "i486_nt/obj/viewer.exe", "plugins/jp.class",
                        "psfiles/usascii/guide.ps", "html/usascii/readme.txt", "html/usascii/logo.gif",
                        "html/usascii/index.html", "html/usascii/a/index.htm", "html/usascii/a.vol",
                        "html/usascii/support/s.js", "html/usascii/chars/c.gif", "html/usascii/mixgifs/m.gif",
                        "html/usascii/zelhelp/z.htm", "html/japanese/a/index.htm", "html/japanese/a.vol"}) {
    EXPECT_TRUE(exists(c(std::string("help/") + f))) << f;
  }
  // Volume b was not chosen, so both its directory and its .vol file must be absent, although
  // loose files such as readme.txt and logo.gif are copied from the same place.
  for (const char* f : {"html/usascii/notes.doc", "html/usascii/b", "html/usascii/b.vol"}) {
    EXPECT_FALSE(exists(c(std::string("help/") + f))) << f;
  }
  const std::string table =
      "<html>\n"
      "<!-- product a --> <a href=a/index.htm>A</a>\n"
      "<!-- product b     <a href=b/index.htm>B</a> -->\n"
      "</html>\n";
  EXPECT_EQ(read_native(c("help/html/usascii/products.htm")), table);
  EXPECT_TRUE(read_only(c("help/html/usascii/products.htm")));
  EXPECT_FALSE(exists(c("help/html/usascii/products.new")));

  // A second run leaves the table as it is.
  ASSERT_EQ(zs_cfg_docs(a), 1);
  EXPECT_EQ(read_native(c("help/html/usascii/products.htm")), table);
}

TEST_F(ZsDocs, PluginsOnlyForJapanese) {
  make_cd(help_docs_cd());
  ASSERT_EQ(open_cd(), 1);
  add(62, "C:\\help", {"usascii"});
  ASSERT_EQ(zs_docinfo_choose({"a/", "b/"}, 0), 0);
  ASSERT_EQ(zs_cfg_docs(&zs_get_state()->actions[0]), 1);
  EXPECT_FALSE(exists(c("help/plugins")));
  EXPECT_FALSE(exists(c("help/psfiles")));
  // With both volumes chosen no line needs hiding, so the installed table equals the CD's byte for
  // byte.
  EXPECT_EQ(read_native(c("help/html/usascii/products.htm")),
            read_native(cd_dir() + "/html/usascii/products.htm"));
}

// Every write, rename and creation of a run fails in turn: each failing
// run is reported, and the table is wholly old or wholly new.
TEST_F(ZsDocs, InjectedFaultsLeaveTheTableWhole) {
  make_cd(help_docs_cd());
  ASSERT_EQ(open_cd(), 1);
  add(62, "C:\\help", {"usascii"});
  ASSERT_EQ(zs_docinfo_choose({"b/"}, 0), 0);
  // A run without faults installs b and gives the old table, in which the line of a is hidden.
  ASSERT_EQ(zs_cfg_docs(&zs_get_state()->actions[0]), 1);
  const std::string path = c("help/html/usascii/products.htm");
  const std::string old_table = read_native(path);
  // Both lines are open in the new table: a because it is now chosen, b because its directory is
  // still there from the first run.
  const std::string new_table =
      "<html>\n"
      "<!-- product a --> <a href=a/index.htm>A</a>\n"
      "<!-- product b --> <a href=b/index.htm>B</a>\n"
      "</html>\n";
  zs_get_state()->actions[0].sections[0][0] = 'a';  // now "a/"; b/ stays installed
  // Besides the names present now, only the directory and .vol file of a may appear. Any other
  // name found after a run is a leftover temporary file.
  std::vector<std::string> known = names_in(c("help/html/usascii"));
  known.push_back("a");
  known.push_back("a.vol");
  for (const char* kind : {"write", "rename", "create"}) {
    // Run number nth lets the nth operation of its kind fail. The loop ends at the first run that
    // succeeds, when nth has passed the last such operation that matters; 400 is only an upper
    // bound. The tree is not reset between runs, so each starts from what the last one left.
    for (int nth = 1; nth < 400; nth++) {
      zs_start_endmsgs();
      SetEnvironmentVariableA("ZEL_FAULT", (std::string(kind) + ":" + std::to_string(nth)).c_str());
      // The reset follows each change of ZEL_FAULT, so the new setting counts from the start. The
      // second reset, after the run, lets the checks read files without a fault.
      win_fault_reset();
      int result = zs_cfg_docs(&zs_get_state()->actions[0]);
      SetEnvironmentVariableA("ZEL_FAULT", nullptr);
      win_fault_reset();
      const std::string table = read_native(path);
      EXPECT_TRUE(table == old_table || table == new_table) << kind << nth << "\n" << table;
      // No temporary file is left beside the table.
      for (const std::string& name : names_in(c("help/html/usascii"))) {
        EXPECT_TRUE(std::find(known.begin(), known.end(), name) != known.end()) << kind << nth << " " << name;
      }
      if (result == 1) {
        EXPECT_EQ(table, new_table) << kind << nth;
        break;
      }
      // A failed run must leave exactly one message. The count holds only because zs_start_endmsgs
      // runs at the top of each round.
      EXPECT_EQ(endmsgs().size(), 1u) << kind << nth;
    }
  }
  EXPECT_FALSE(exists(c("help/html/usascii/products.new")));
}

TEST_F(ZsDocs, CancelAndAMissingVolumeEndTheStep) {
  make_cd(help_docs_cd());
  ASSERT_EQ(open_cd(), 1);
  add(62, "C:\\help", {"usascii"});
  ASSERT_EQ(zs_docinfo_choose({"a/"}, 0), 0);
  // The hook cancels at the second point where the step asks. It is set back to 0 right after the
  // run, so that the next run is not cancelled as well.
  zs_wd_test_cancel_at(2);
  EXPECT_EQ(zs_cfg_docs(&zs_get_state()->actions[0]), 0);
  zs_wd_test_cancel_at(0);
  EXPECT_EQ(endmsgs(), (std::vector<std::string>{msg(809)}));
  EXPECT_FALSE(zs_wd_test_is_open());

  // Message 809 from the cancelled run must be gone before the second check, which compares the
  // whole list.
  zs_start_endmsgs();
  ASSERT_EQ(zs_docinfo_choose({"zz/"}, 0), 0);
  EXPECT_EQ(zs_cfg_docs(&zs_get_state()->actions[0]), 0);
  // The message names the target directory in Windows form, with the slash of "zz/" removed.
  EXPECT_EQ(endmsgs(), (std::vector<std::string>{msg(810, "C:\\help\\html\\usascii\\zz")}));
}

// The user guide's CD: one volume in two languages, one only in English.
CdGenDesc userguide_cd(const std::string& v) {
  CdGenDesc d;
  d.product = "zeluserguide";
  d.sections = {{"Guide", {cd_file(1, "ug/readme.txt", "readme.txt", 0644, "guide\n")}}};
  d.extras = {
      {"volumes/" + v + "/product.txt", "User Guide 6\n"},
      {"i486_nt/obj/zelguide.dat", "program data\n"},
      {"uifdoc/ug.res", "resources\n"},
      {"volumes/" + v + "/usascii/intro.vol", "title Introduction\n"},
      {"volumes/" + v + "/usascii/intro.ref", "refs\n"},
      {"volumes/" + v + "/usascii/intro.siz", "50\n"},  // a total below 100 bytes
      {"volumes/" + v + "/usascii/intro/p1.htm", "page 1\n"},
      {"volumes/" + v + "/usascii/model.vol", "title Modelling\n"},
      {"volumes/" + v + "/usascii/model/p2.htm", "page 2\n"},
      {"volumes/" + v + "/french/intro.vol", "title Introduction\n"},
      {"volumes/" + v + "/french/intro/p1.htm", "page 1 fr\n"},
  };
  return d;
}

TEST_F(ZsDocs, UserGuideCopyAndStartScript) {
  // The product has to be set first, because zs_get_prodvdir gives the directory name for the
  // current product and the CD is built with it.
  zs_set_prodname("zeluserguide");
  char v[ZS_PATH_SIZE];
  zs_get_prodvdir(v);
  make_cd(userguide_cd(v));
  ASSERT_EQ(open_cd(), 1);
  // The load point holds a space, an ampersand and a percent sign, which all have a meaning in a
  // command script. The second string is the same directory relative to the fixture's C: root.
  const std::string lp = "C:\\Zel Docs&100%";
  const std::string rel = "Zel Docs&100%";
  add(16, lp.c_str(), {"usascii", "french"});
  ASSERT_EQ(zs_docinfo_choose({"intro/", "model/"}, 0), 0);
  ASSERT_EQ(zs_cfg_docs(&zs_get_state()->actions[0]), 1) << (endmsgs().empty() ? "" : endmsgs()[0]);
  const std::string vd = std::string("/volumes/") + v;
  for (const std::string& f : {vd + "/product.txt", std::string("/i486_nt/obj/zelguide.dat"),
                               std::string("/uifdoc/ug.res"), vd + "/usascii/intro/p1.htm",
                               vd + "/usascii/intro.vol", vd + "/usascii/intro.ref", vd + "/usascii/model/p2.htm",
                               vd + "/usascii/model.vol", vd + "/french/intro/p1.htm", vd + "/french/intro.vol"}) {
    EXPECT_TRUE(exists(c(rel + f))) << f;
  }
  EXPECT_FALSE(exists(c(rel + vd + "/french/model")));  // not on the CD for French
  const std::string script = c(rel + "/bin/zelguide.bat");
  EXPECT_TRUE(read_only(script));
  const std::string text = read_native(script);
  // In a batch file a percent sign must be doubled to stand for itself, so 100% is written as
  // 100%%. The quotes around each whole assignment keep the ampersand from ending the command.
  for (const char* line : {"if \"%MC%\" == \"i486_win95\" set MC=i486_95\n", "set par1=\n",
                           "set \"ZELGUIDE_DIRECTORY=C:\\Zel Docs&100%%\\uifdoc\\\"\n",
                           "set \"ZEL_DOCS=C:\\Zel Docs&100%%\"\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }

  // A second run leaves the script and the tree as they are.
  ASSERT_EQ(zs_cfg_docs(&zs_get_state()->actions[0]), 1);
  // The comparison also shows that a second run copes with the read-only script left by the first.
  EXPECT_EQ(read_native(script), text);
  EXPECT_EQ(names_in(c(rel)), (std::vector<std::string>{"bin", "i486_nt", "uifdoc", "volumes"}));

  // Run it through zelcmd, with and without -e.
  zs_chmod(c(rel + "/i486_nt/obj").c_str(), 0755);
  // The recorder takes the place of the real program and writes its arguments and environment to
  // the file named by ZS_RECORD.
  std::filesystem::copy_file(ZEL_SCRIPT_RECORDER, c(rel + "/i486_nt/obj/zelguide.exe"));
  SetEnvironmentVariableA("PROCESSOR_ARCHITECTURE", "x86");
  SetEnvironmentVariableA("ZS_RECORD", "C:\\record.txt");
  // Both variables are removed, so that the values seen by the recorder come from the script and
  // not from the environment of the test.
  for (const char* name : {"ZEL_DOCS", "MC"}) SetEnvironmentVariableA(name, nullptr);
  // The order matters for the checks on the record: the first start has -e, the second has no
  // argument.
  for (const char* arg : {"-e", ""}) {
    std::string line;
    win_append_quoted_argument(&line, windows_form(ZEL_ZELCMD).c_str());
    line += " /c";
    win_append_quoted_argument(&line, (lp + "\\bin\\zelguide.bat").c_str());
    if (arg[0] != '\0') line += std::string(" ") + arg;
    // CreateProcessA takes a command line it may write to, so the text is copied into a buffer of
    // its own with a closing null.
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_NE(CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, 0, 0, nullptr, nullptr, &startup, &info), 0);
    // Waiting for the end keeps the two records in order and makes sure the script has finished
    // before the environment is cleared and the record is read.
    WaitForSingleObject(info.hProcess, INFINITE);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
  SetEnvironmentVariableA("PROCESSOR_ARCHITECTURE", nullptr);
  SetEnvironmentVariableA("ZS_RECORD", nullptr);
  const std::string record = read_native(c("record.txt"));
  // The record must begin with the program's name, which is why the position has to be 0 and not
  // merely found.
  EXPECT_EQ(record.substr(0, record.find("ZEL_DIRECTORY")).substr(0, 60).find("program zelguide"), 0u) << record;
  // The script turns -e into two arguments, -edit and volumes.
  EXPECT_NE(record.find("arg [-edit]\narg [volumes]\n"), std::string::npos) << record;
  // The value arrives with a single percent sign again, so the doubling in the script and its
  // reading by zelcmd cancel out.
  EXPECT_NE(record.find("ZEL_DOCS [" + lp + "]"), std::string::npos) << record;
  // The second start, without -e, has no arguments.
  size_t second = record.find("program", 1);
  ASSERT_NE(second, std::string::npos) << record;
  EXPECT_EQ(record.find("arg [", second), std::string::npos) << record;
}

// A volume's reference file that cannot be copied does not stop the step,
// yet it is named; one the CD lacks says nothing.
TEST_F(ZsDocs, AReferenceFileNotCopiedIsNamed) {
  zs_set_prodname("zeluserguide");
  char v[ZS_PATH_SIZE];
  zs_get_prodvdir(v);
  make_cd(userguide_cd(v));
  ASSERT_EQ(open_cd(), 1);
  add(16, "C:\\ug", {"usascii", "french"});
  ASSERT_EQ(zs_docinfo_choose({"intro/"}, 0), 0);
  // A directory where the file goes: the copy cannot replace it.
  const std::string ref = c("ug/volumes/" + std::string(v) + "/usascii/intro.ref");
  // The child makes the directory non-empty, so it cannot be removed as an empty one to make room
  // for the file either.
  std::filesystem::create_directories(ref + "/in_the_way");
  // Text still buffered from earlier output is flushed first, or it would end up in the capture.
  // The flush after the run brings the last of the step's own output into it.
  fflush(stdout);
  testing::internal::CaptureStdout();
  const int result = zs_cfg_docs(&zs_get_state()->actions[0]);
  fflush(stdout);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 1);
  EXPECT_NE(printed.find("ERROR:  zs_copy_userguide() - can't copy C:\\ug\\volumes\\"), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("usascii\\intro.ref"), std::string::npos) << printed;
  // The CD has no French intro.ref, and that gap must not be reported as a failed copy.
  EXPECT_EQ(printed.find("french\\intro.ref"), std::string::npos) << printed;
}

// A start script that cannot be written whole leaves the old one and
// reports the failure.
TEST_F(ZsDocs, InjectedFaultsLeaveTheStartScriptWhole) {
  zs_set_prodname("zeluserguide");
  char v[ZS_PATH_SIZE];
  zs_get_prodvdir(v);
  make_cd(userguide_cd(v));
  ASSERT_EQ(open_cd(), 1);
  add(16, "C:\\ug", {"usascii"});
  ASSERT_EQ(zs_docinfo_choose({"intro/"}, 0), 0);
  ASSERT_EQ(zs_cfg_docs(&zs_get_state()->actions[0]), 1);
  const std::string path = c("ug/bin/zelguide.bat");
  // The script of a run without faults serves as the expected new content for all later rounds.
  const std::string new_script = read_native(path);
  for (const char* kind : {"write", "rename", "create"}) {
    for (int nth = 1; nth < 400; nth++) {
      // A successful run leaves the script read-only, so it is made writable before the old text
      // is put back. Unlike the table test, each round thus starts from the old script, and every
      // fault meets a real replacement.
      zs_chmod(c("ug/bin/zelguide.bat").c_str(), 0755);
      write_native(path, "old script\n");
      zs_start_endmsgs();
      SetEnvironmentVariableA("ZEL_FAULT", (std::string(kind) + ":" + std::to_string(nth)).c_str());
      win_fault_reset();
      int result = zs_cfg_docs(&zs_get_state()->actions[0]);
      SetEnvironmentVariableA("ZEL_FAULT", nullptr);
      win_fault_reset();
      const std::string text = read_native(path);
      EXPECT_TRUE(text == "old script\n" || text == new_script) << kind << nth;
      // The script must be the only file in bin, whatever the result; a temporary file left by a
      // failed write or rename would show up here.
      EXPECT_EQ(names_in(c("ug/bin")), std::vector<std::string>{"zelguide.bat"}) << kind << nth;
      // The first success ends the loop for this kind, and its script must be the new one:
      // returning 1 with the old text still in place would be an error.
      if (result == 1) {
        EXPECT_EQ(text, new_script) << kind << nth;
        break;
      }
      EXPECT_EQ(endmsgs().size(), 1u) << kind << nth;
    }
  }
}

}  // namespace
