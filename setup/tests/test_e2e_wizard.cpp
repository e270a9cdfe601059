// Whole custom runs of the wizard through the real program on the sample CD:
// the kept custom trails replay to the summary's OK and install each chosen
// action into its own load point, with the sections its architecture gives;
// a summary cancelled goes home, and the next pass performs only its own
// action. The driven build records the same sessions again from their steps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "setup/cdgen/cdgen.h"
#include "setup/tests/e2e_support.h"
#include "temp_root.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The section lists the copy traced, one per performed action, in order.
std::vector<std::vector<std::string>> traced_sections(const std::string& trace) {
  std::vector<std::vector<std::string>> out;
  bool in_list = false;
  for (const std::string& line : lines_of(trace)) {
    if (line == "ZELSETUP INFO:  sects:") {
      out.emplace_back();
      in_list = true;
    } else if (in_list && line.rfind("ZELSETUP ", 0) == 0 && line.size() > 9 &&
               line.find("INFO") == std::string::npos && line.find("ERROR") == std::string::npos) {
      out.back().push_back(line.substr(9));
    } else {
      in_list = false;
    }
  }
  return out;
}

// True when `wanted` occurs in `windows` in order (others may come between).
bool shown_in_order(const std::vector<std::string>& windows,
                    const std::vector<std::string>& wanted) {
  size_t at = 0;
  for (const std::string& w : windows) {
    if (at < wanted.size() && w == "zel-ui: window \"" + wanted[at] + "\"") at++;
  }
  return at == wanted.size();
}

// One fresh platform root with a CD on D: (the sample CD unless told); a
// run keeps its standard output (the setup's trace) and standard error (the
// windows shown).
struct SampleRoot {
  explicit SampleRoot(const std::string& cd = ZEL_SAMPLE_CD) { e2e_put_cd(root.root(), cd); }
  int run(const std::string& program, const std::string& words, const std::string& env = "") {
    return e2e_run_in(root.drive_c(), root.root(), program, words, &err, "UIF_DEBUG_LEVEL=1 " + env,
                      &trace);
  }
  bool exists(const std::string& below_c) const {
    return std::filesystem::exists(root.drive_c() + "/" + below_c);
  }
  TempPlatformRoot root;
  std::string err, trace;
};

std::string trail_words(const char* trail) { return e2e_trail_words(ZEL_TRAILS_DIR, trail); }

// The toolkit built for the chosen architecture, beside the machine's own
// install section and the toolkit's common one.
const std::vector<std::string> kToolkitSections = {"i486_win95install", "zeltoolkit",
                                                   "i486_ntzeltoolkit"};

TEST(E2eWizard, ACustomRunInstallsEachActionIntoItsOwnLoadPoint) {
  SampleRoot r;
  ASSERT_EQ(r.run(ZEL_SETUP_PROGRAM, trail_words("custom_install")), 0) << r.err;
  // The queue: the custom list, a directory per action, one architecture
  // step for both, the summary, the copy and the result, then home.
  EXPECT_TRUE(shown_in_order(e2e_lines_with(r.err, "zel-ui: window "),
                             {"Setup", "Custom installation", "Directory", "Directory",
                              "Architectures and Languages", "Summary", "Result", "Quit Setup"}))
      << r.err;
  EXPECT_NE(r.err.find("zel-ui: gauge 100%"), std::string::npos) << r.err;
  // Two actions were performed, the demonstration files first, each with
  // the machine's install section once.
  const std::vector<std::vector<std::string>> sections = traced_sections(r.trace);
  ASSERT_EQ(sections.size(), 2u) << r.trace;
  EXPECT_EQ(sections[0], (std::vector<std::string>{"i486_win95install", "Demos"}));
  EXPECT_EQ(sections[1], kToolkitSections);
  // Each action went into the directory chosen for it, and nothing into the
  // standard load point.
  EXPECT_TRUE(r.exists("zel/demos/i486_win95/obj/zelmn.exe"));
  EXPECT_TRUE(r.exists("zel/toolkit/i486_win95/obj/zelmn.exe"));
  EXPECT_FALSE(r.exists("zel/vantel"));
}

TEST(E2eWizard, ACancelledSummaryGoesHomeAndTheNextPassHasOneAction) {
  SampleRoot r;
  ASSERT_EQ(r.run(ZEL_SETUP_PROGRAM, trail_words("custom_cancel")), 0) << r.err;
  EXPECT_TRUE(shown_in_order(e2e_lines_with(r.err, "zel-ui: window "),
                             {"Custom installation", "Summary", "Back to the Start", "Setup",
                              "Custom installation", "Directory", "Architectures and Languages",
                              "Summary", "Result", "Quit Setup"}))
      << r.err;
  // Only the second pass's action was performed: the cancelled pass's
  // actions did not stay queued.
  const std::vector<std::vector<std::string>> sections = traced_sections(r.trace);
  ASSERT_EQ(sections.size(), 1u) << r.trace;
  EXPECT_EQ(sections[0], kToolkitSections);
  EXPECT_TRUE(r.exists("zel/toolkit/i486_win95/obj/zelmn.exe"));
  // The directory checked for the cancelled action was not left behind.
  EXPECT_FALSE(r.exists("zel/demos"));
}

// Writes data/cd/custom.cdd, the sample CD with the custom actions' own
// sections and a language, each holding one file.
bool write_custom_cd(const std::string& dir, std::string* error) {
  std::string text = e2e_read_file(ZEL_CUSTOM_CDD);
  const std::string key = "${DATA}";
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
    text.replace(at, key.size(), ZEL_BUILD_DATA);
  }
  CdGenDesc desc;
  return cdgen_parse(text, &desc, error) && cdgen_write(desc, dir, error);
}

TEST(E2eWizard, OnACdWithTheirSectionsEachActionGetsOnlyItsOwn) {
  TempPlatformRoot cd_root;
  const std::string cd = cd_root.root() + "/cd";
  std::string error;
  ASSERT_TRUE(write_custom_cd(cd, &error)) << error;
  struct Case {
    const char* trail;
    std::vector<std::string> present, absent;  // below C:
  };
  const Case cases[] = {
      // The demonstration files and the toolkit for the chosen architecture
      // (i486_nt) each in their own load point; neither type asks for
      // languages, so the CD's German stays on it.
      {"custom_install",
       {"zel/demos/demos/part1.prt", "zel/toolkit/include/zeltk.h",
        "zel/toolkit/i486_nt/lib/zeltk.lib"},
       {"zel/demos/include/zeltk.h", "zel/toolkit/demos/part1.prt",
        "zel/toolkit/i486_win95/lib/zeltk.lib", "zel/demos/text/german/words.txt",
        "zel/toolkit/text/german/words.txt", "zel/vantel"}},
      // Only the second pass's toolkit; the cancelled demonstration files
      // left nothing.
      {"custom_cancel",
       {"zel/toolkit/include/zeltk.h", "zel/toolkit/i486_nt/lib/zeltk.lib"},
       {"zel/demos", "zel/toolkit/demos/part1.prt", "zel/toolkit/text/german/words.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trail);
    SampleRoot r(cd);
    ASSERT_EQ(r.run(ZEL_SETUP_PROGRAM, trail_words(c.trail)), 0) << r.err;
    for (const std::string& p : c.present) EXPECT_TRUE(r.exists(p)) << p << "\n" << r.trace;
    for (const std::string& p : c.absent) EXPECT_FALSE(r.exists(p)) << p << "\n" << r.trace;
  }
}

TEST(E2eWizard, TheStepsFilesRecordTheKeptCustomTrails) {
  for (const char* trail : {"custom_install", "custom_cancel"}) {
    SCOPED_TRACE(trail);
    SampleRoot r;
    const std::string base = std::string(ZEL_TRAILS_DIR) + "/" + trail;
    r.run(ZEL_SETUP_DRIVEN, "-uiflog", "ZEL_E2E_STEPS='" + base + ".steps'");
    EXPECT_EQ(r.err.find("cannot be played"), std::string::npos) << r.err;
    const std::string made = e2e_read_file(r.root.drive_c() + "/zelsetup_trl.txt.1");
    const std::string kept = e2e_read_file(base + ".trail");
    ASSERT_FALSE(made.empty()) << r.err;
    EXPECT_EQ(e2e_lines_with(made, "#"), e2e_lines_with(kept, "#"))
        << "the dialogs changed: run tools/record_trails.sh";
    EXPECT_FALSE(e2e_lines_with(kept, "#").empty());
  }
}

}  // namespace
