// Library compare: section choice, the destination look-up at path
// boundaries, and whole compares of a library CD's index against installed
// trees, with the report and its end-of-run message.
#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "setup/config/zslibcmp.h"
#include "setup/tests/cd_support.h"

namespace {

// Checks the library compare from its parts up to a whole run. The first tests call the section
// match and the destination look-up directly, on lists built in place; names() makes such a list,
// null for no items, and its caller frees it. The ZsLibCompare tests install a tree, then build
// and open a CD, add an action, name the index in the state and call zs_cfg_libcomp. They judge it
// by libdif.txt in the start directory and by the end message, since the call returns 1 even when
// no report could be written.
ZsName* names(const std::vector<std::string>& items) {
  ZsName* list = nullptr;
  for (const std::string& s : items) {
    ZsName item = {};
    zs_copy_text(item, ZS_PATH_SIZE, s.c_str());
    xar_alloc_or_append(&list, 1, sizeof(ZsName), 4, &item);
  }
  return list;
}

using ZsLibCmp = SetupTest;

// "all" takes in [metric] but not [Product_Type], which has to be named itself. Names compare
// whole and without regard to case, text after the "]" is ignored, and an empty choice matches
// nothing.
TEST_F(ZsLibCmp, SectionChoice) {
  struct Case {
    std::vector<std::string> chosen;
    const char* line;
    int match;
  } cases[] = {
      {{"all"}, "[metric]\n", 1},
      {{"all"}, "[Product_Type]\n", 0},
      {{"all", "product_type"}, "[Product_Type]\n", 1},
      {{"Mandatory"}, "[mandatory] trailing\n", 1},
      {{"metric"}, "[metric2]\n", 0},
      {{"metric"}, "[metric\n", 0},  // no "]": outside every section
      {{}, "[metric]\n", 0},
  };
  for (const Case& c : cases) {
    ZsName* list = names(c.chosen);
    EXPECT_EQ(match_sections(list, c.line, 7), c.match) << c.line;
    XAR_FREE(&list);
  }
}

// An entry matches its own path and whatever lies below it, ignoring case. The character after the
// matched part decides: "symbols/a" belongs to "symbols", "symbols2/x" does not. A trailing
// separator in the entry makes no difference, so "metric/" also matches plain "metric".
TEST_F(ZsLibCmp, LookUpStopsAtPathBoundaries) {
  LibCompare* list = zs_libcmp_new();
  const char* dests[] = {"symbols", "Symbols/weld.sym", "found.txt", "metric/", "metric/m6.prt",
                         "symbols"};
  int added[6];
  for (int i = 0; i < 6; i++) {
    CdIndexEntry e = {};
    e.dest = static_cast<char*>(getmem(64));
    strcpy(e.dest, dests[i]);
    added[i] = zs_libcmp_add(list, &e);
  }
  EXPECT_EQ(added[5], 0);  // a second line of one destination is dropped
  // Six adds leave five entries, and the numbers expected below are their positions in the order
  // added.
  EXPECT_EQ(zs_libcmp_count(list), 5);
  struct Case {
    const char* rel;
    int entry;
  } cases[] = {
      {"symbols/weld.sym", 0},  // the earlier directory entry wins
      {"SYMBOLS/a/b.sym", 0},
      {"symbols", 0},
      {"symbols2/x", -1},
      {"symbolsx", -1},
      {"found.txt", 2},
      {"foundry/x", -1},
      {"found", -1},
      {"metric/m6.prt", 3},
      {"metric", 3},
      {"metricx/m6.prt", -1},
      {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(zs_find_lib_entry(list, c.rel), c.entry) << c.rel;
  zs_libcmp_free(list);
}

// The report goes to the start directory, so each test gets C:\work and the setting is cleared
// afterwards.
class ZsLibCompare : public CdTest {
 protected:
  void SetUp() override {
    CdTest::SetUp();
    std::filesystem::create_directories(c("work"));
    zs_set_startdir("C:\\work");
  }
  void TearDown() override {
    zs_set_startdir(nullptr);
    CdTest::TearDown();
  }
  // A library CD whose destinations lie below the library's own directory.
  static CdGenDesc cd() {
    CdGenDesc d;
    d.product = "objlib";
    d.media = "filezip";
    d.lib_indexes = {1, 2};
    // metric/m6.prt is listed twice. The first line counts, so the seeded 3000 bytes are the right
    // content and the second file's text is not.
    d.sections = {
        {"mandatory",
         {cd_file(1, "lib/catalog.txt", "catalog.txt", 0644, "bolt\nnut\n"),
          cd_file(1, "lib/found.txt", "found.txt", 0644, "f\n"),
          cd_file(1, "lib/symbols", "symbols", 0644, "sym\n"),
          cd_file(1, "lib/ver.txt", "ver.txt", 0644, "five\n"),
          cd_file(1, "lib/gone.txt", "gone.txt", 0644, "gone\n")}},
        {"metric",
         {cd_file(2, "metric/m6.prt", "metric/m6.prt", 0644, cdgen_seeded(41, 3000)),
          cd_file(2, "metric/m6b.prt", "metric/m6.prt", 0644, "second line of one dest\n")}},
    };
    return d;
  }
  // Installs the files; "=" stands for the bytes a correct installation
  // of the index entry of that destination holds.
  void install(const std::map<std::string, std::string>& files) {
    // An index entry fits a file of the same name, one with a suffix after a dot (ver.txt.5 from
    // ver.txt) or one below it (symbols/weld.sym from symbols). Once bytes is no longer "=", later
    // entries are passed over, so the first of two lines with one destination supplies the
    // content.
    CdGenDesc d = cd();
    for (const auto& [rel, content] : files) {
      std::string bytes = content;
      for (const CdGenSection& s : d.sections) {
        for (const CdGenFile& f : s.files) {
          if (content == "=" && (f.dest == rel || rel.rfind(f.dest + ".", 0) == 0 ||
                                 rel.rfind(f.dest + "/", 0) == 0) && bytes == "=") {
            bytes = cdgen_installed(d, f);
          }
        }
      }
      write_native(c("lp/objlib/" + rel), bytes);
    }
  }
  // The CD has to be open before the action and the index name are set. A failed ASSERT here ends
  // only run(), and the calling test goes on to its own checks.
  void run(const char* libndx = "kvx_inst/lib2.ndx") {
    make_cd(cd());
    ASSERT_EQ(open_cd(), 1);
    add_action({"all"}, 18);
    zs_copy_text(zs_get_state()->libndx, ZS_PATH_SIZE, libndx);
    EXPECT_EQ(zs_cfg_libcomp(&zs_get_state()->actions[0]), 1);
  }
  std::string report() const { return c("work/libdif.txt"); }
  static bool exists(const std::string& native) { return std::filesystem::exists(native); }
};

TEST_F(ZsLibCompare, ReportsNewChangedAndMissingFiles) {
  // ver.txt.3 holds other bytes but gives no line, because ver.txt.5 carries the right ones.
  // metric/m6.prt is one byte short, 2999 for 3000, and counts as changed. foundry/x and
  // symbols2/x are new although their names begin like found.txt and symbols.
  install({{"catalog.txt", "="},
           {"found.txt", "="},
           {"foundry/x", "not listed\n"},
           {"symbols/weld.sym", "="},
           {"symbols2/x", "not listed\n"},
           {"ver.txt.3", "three, and longer\n"},
           {"ver.txt.5", "="},
           {"metric/m6.prt", cdgen_seeded(41, 2999)},
           {"extra.dat", "new\n"}});
  run();
  ASSERT_TRUE(exists(report()));
  // Files in subdirectories come before those at the top, and missing entries come last, named by
  // their destination in the index without the load point.
  EXPECT_EQ(read_native(report()),
            "NEW\tC:\\lp\\objlib\\foundry\\x\n"
            "CHANGED\tC:\\lp\\objlib\\metric\\m6.prt\n"
            "NEW\tC:\\lp\\objlib\\symbols2\\x\n"
            "NEW\tC:\\lp\\objlib\\extra.dat\n"
            "MISSING\tgone.txt\n");
  EXPECT_EQ(endmsgs(), std::vector<std::string>{msg(1104, "C:\\work\\libdif.txt")});
}

TEST_F(ZsLibCompare, NoDifferenceLeavesNoReport) {
  // The old report must go too, or it would look like the result of this compare.
  write_native(report(), "from an earlier compare\n");
  install({{"catalog.txt", "="},
           {"found.txt", "="},
           {"symbols/a.sym", "="},
           {"ver.txt", "="},
           {"gone.txt", "="},
           {"metric/m6.prt", "="}});
  run("kvx_inst/lib1.ndx");
  EXPECT_FALSE(exists(report()));
  EXPECT_EQ(endmsgs(), std::vector<std::string>{msg(1103)});
}

TEST_F(ZsLibCompare, AnUnwritableReportIsReportedByName) {
  zs_set_startdir("C:\\no_such_dir");
  install({{"extra.dat", "new\n"}});
  run();
  EXPECT_EQ(endmsgs(),
            std::vector<std::string>{msg(1105, "C:\\no_such_dir\\libdif.txt")});
}

// A library below a drive's top, compared from there: one separator in
// the report's lines and in its own path.
TEST_F(ZsLibCompare, ALoadPointAtADrivesTopGivesOneSeparator) {
  write_native(c("objlib/extra.dat"), "new\n");
  zs_set_startdir("C:\\");
  make_cd(cd());
  ASSERT_EQ(open_cd(), 1);
  add_action({"all"}, 18);
  // This load point already ends in a separator, unlike the one that run() works with, so joining
  // must not add a second.
  zs_copy_text(zs_get_state()->actions[0].loadpoint, ZS_PATH_SIZE, "C:\\");
  zs_copy_text(zs_get_state()->libndx, ZS_PATH_SIZE, "kvx_inst/lib1.ndx");
  EXPECT_EQ(zs_cfg_libcomp(&zs_get_state()->actions[0]), 1);
  const std::string text = read_native(c("libdif.txt"));
  // Only the first line is compared, as missing entries can follow it. With no line end at all,
  // npos + 1 wraps to 0 and the empty text fails the check.
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "NEW\tC:\\objlib\\extra.dat\n");
  EXPECT_EQ(endmsgs(), std::vector<std::string>{msg(1104, "C:\\libdif.txt")});
}

TEST_F(ZsLibCompare, NothingChosenToCompare) {
  make_cd(cd());
  ASSERT_EQ(open_cd(), 1);
  // A choice that matches no section still returns 1; the end message alone tells that nothing was
  // compared.
  add_action({"no_such_section"}, 18);
  zs_copy_text(zs_get_state()->libndx, ZS_PATH_SIZE, "kvx_inst/lib1.ndx");
  EXPECT_EQ(zs_cfg_libcomp(&zs_get_state()->actions[0]), 1);
  EXPECT_EQ(endmsgs(), std::vector<std::string>{msg(1102)});
  EXPECT_FALSE(exists(report()));
}

TEST_F(ZsLibCompare, InjectedFaultsKeepTheOldReport) {
  install({{"extra.dat", "new\n"}});
  const char* kinds[] = {"write", "rename", "create"};
  for (const char* kind : kinds) {
    bool done = false;
    for (int nth = 1; nth <= 40 && !done; nth++) {
      SCOPED_TRACE(std::string(kind) + ":" + std::to_string(nth));
      write_native(report(), "old report\n");
      // Messages start afresh in each round, so exactly one is expected below.
      zs_start_endmsgs();
      make_cd(cd());
      ASSERT_EQ(open_cd(), 1);
      // The action is added only when the state has none, which keeps actions[0] the single one
      // across rounds.
      if (zs_get_state()->actions == nullptr || XAR_COUNT(&zs_get_state()->actions) == 0) {
        add_action({"all"}, 18);
      }
      zs_copy_text(zs_get_state()->libndx, ZS_PATH_SIZE, "kvx_inst/lib2.ndx");
      // Set only after the CD is built and opened, so that their file operations do not use up the
      // fault, and removed before the report is read back.
      SetEnvironmentVariableA("ZEL_FAULT", (std::string(kind) + ":" + std::to_string(nth)).c_str());
      win_fault_reset();
      zs_cfg_libcomp(&zs_get_state()->actions[0]);
      SetEnvironmentVariableA("ZEL_FAULT", nullptr);
      win_fault_reset();
      std::vector<std::string> msgs = endmsgs();
      ASSERT_EQ(msgs.size(), 1u);
      std::string text = read_native(report());
      if (msgs[0] == msg(1104, "C:\\work\\libdif.txt")) {
        EXPECT_NE(text, "old report\n");
        done = true;  // the fault fell outside the report
      } else {
        // Any other message means that the report was not replaced, so the earlier one must still
        // be whole.
        EXPECT_EQ(text, "old report\n");
      }
    }
  }
}

}  // namespace
