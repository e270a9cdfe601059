/*
 * Runs three file comparers on small texts: one goes line by line, one matches lines in any order,
 * and one applies the rules of a 26-line result format. The helpers write both texts to a.txt and
 * b.txt, run a comparer and keep what it printed, so a test can check the result, the printed text
 * and the report file. The file names are relative, so each test works in a temporary directory
 * that it makes current. Reports are appended, and a test with several compares therefore looks at
 * the end of the report or searches it for a line.
 */
#include "files/tolcmp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every test compares files in a fresh directory of its own, where the
// report file is written too.
class TolCompare : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so the pattern has to be an array that
    // can be changed.
    char pattern[] = "/tmp/tolcmp.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Saved before the directory changes, since TearDown needs it to get back.
    old_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // The old directory is made current first, so that the process does not stand in the directory
    // being removed.
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
  }
  static void write(const char* name, const std::string& text) {
    // Binary mode keeps the bytes exactly as given. The stream closes at the end of the function,
    // so the text is on disk before a comparer opens the file.
    std::ofstream out(name, std::ios::binary);
    out << text;
  }
  static std::string read(const char* name) {
    // A file that does not exist reads as an empty text, not as an error.
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Compares two texts line by line; what was printed goes to `printed`.
  int compare(const std::string& a, const std::string& b, int blank = 0, int int_tol = 0,
              double abs_eps = 0.001, double rel_eps = 0.001) {
    write("a.txt", a);
    write("b.txt", b);
    // Capturing covers just the comparer call, and `printed` is replaced on each compare, unlike
    // the report file, which grows.
    testing::internal::CaptureStdout();
    const int result = tol_compare_files("a.txt", "b.txt", blank, int_tol, abs_eps, rel_eps);
    printed = testing::internal::GetCapturedStdout();
    return result;
  }
  int compare_any_order(const std::string& a, const std::string& b, double abs_eps = 0.001,
                        double rel_eps = 0.001) {
    write("a.txt", a);
    write("b.txt", b);
    testing::internal::CaptureStdout();
    // The two zeros are the blank flag and the integer tolerance; these tests vary only the real
    // tolerances.
    const int result = tol_compare_files_any_order("a.txt", "b.txt", 0, 0, abs_eps, rel_eps);
    printed = testing::internal::GetCapturedStdout();
    return result;
  }
  int compare_mp(const std::string& a, const std::string& b) {
    write("a.txt", a);
    write("b.txt", b);
    testing::internal::CaptureStdout();
    // This comparer takes no tolerances: they come from the line number and from an option line in
    // the file.
    const int result = tol_compare_mp_files("a.txt", "b.txt");
    printed = testing::internal::GetCapturedStdout();
    return result;
  }
  static std::string report() { return read(TOL_REPORT_FILE); }

  std::string printed;
  std::filesystem::path dir_;
  std::filesystem::path old_dir_;
};

// Holds the fixed names a.txt and b.txt, so it fits only reports made through the helpers above.
const std::string HEADER =
    "\n\n\n      ***** Tolerance Compare File *****\n"
    "\n  File_1: a.txt     File_2: b.txt\n";
const std::string STARS = "\n\n\n      **********************************\n";

// Two reals are equal when their difference is within both tolerances. For 1000.0 and 1000.5 the
// difference is 0.5: an absolute 1.0 and a relative 0.01, which is 10, allow it, but a relative
// 0.0001 allows only about 0.1, so the pair differs although the absolute limit would pass it.
TEST_F(TolCompare, TokenPairs) {
  struct Case {
    const char* a;
    const char* b;
    // With 0, integers have to be equal in value and an integer does not match a real. With 1, "5"
    // matches "5.0", and the real tolerances apply to integers if the absolute one is above 1: 100
    // and 101 pass at 2.0 but not at 1.0, and 100 and 104 fail at 2.0.
    int int_tol;
    double abs_eps;
    double rel_eps;
    int expected;
  };
  const Case cases[] = {
      {"1.0000001", "1.0000002", 0, 0.001, 0.001, TOL_EQUAL},
      {"1.0", "1.1", 0, 0.001, 0.001, TOL_DIFFERENT},
      {"1e5", "1.0e+5", 0, 0.001, 0.001, TOL_EQUAL},
      {"1e5", "1.0e+5", 0, 0.0, 0.0, TOL_EQUAL},  // equal values need no tolerance
      // Fortran exponents.
      {"1.0D+03", "1000.0", 0, 0.001, 0.001, TOL_EQUAL},
      {"1.0d3", "1.0E+03", 0, 0.001, 0.001, TOL_EQUAL},
      {"2.5D-01", "0.25", 0, 0.001, 0.001, TOL_EQUAL},
      {"2.5D-01", "0.26", 0, 0.001, 0.001, TOL_DIFFERENT},
      {"1.0D", "1.0", 0, 0.001, 0.001, TOL_DIFFERENT},  // no exponent: a word
      {"d3", "1.0", 0, 0.001, 0.001, TOL_DIFFERENT},
      // A sign between number characters starts a new number.
      {"1.5-2.5", "1.5 -2.5", 0, 0.001, 0.001, TOL_EQUAL},
      {"1.5+2.5", "1.5 2.5", 0, 0.001, 0.001, TOL_EQUAL},
      {"1.5-2.5", "1.5 -2.6", 0, 0.001, 0.001, TOL_DIFFERENT},
      {"1.5-2.5", "1.5", 0, 0.001, 0.001, TOL_DIFFERENT},
      {"2.0e-3-1.0", "0.002 -1.0", 0, 0.001, 0.001, TOL_EQUAL},
      {"(1.0,2.0)", "1.0 2.0", 0, 0.001, 0.001, TOL_EQUAL},
      // The relative tolerance: 0.01 of 1000 is 10.
      {"1000.0", "1000.5", 0, 1.0, 0.01, TOL_EQUAL},
      {"1000.0", "1000.5", 0, 1.0, 0.0001, TOL_DIFFERENT},
      // "*" matches any token; words are texts or patterns.
      {"* 2.0", "abc 2.0", 0, 0.001, 0.001, TOL_EQUAL},
      {"1 *", "1 2.5", 0, 0.001, 0.001, TOL_EQUAL},
      {"abc", "abd", 0, 0.001, 0.001, TOL_DIFFERENT},
      {"ab?", "abd", 0, 0.001, 0.001, TOL_EQUAL},
      {"abd", "a*", 0, 0.001, 0.001, TOL_EQUAL},
      {"a*", "b*", 0, 0.001, 0.001, TOL_DIFFERENT},
      // Integers.
      {"7", "8", 0, 0.001, 0.001, TOL_DIFFERENT},
      {"0", "-0", 0, 0.001, 0.001, TOL_EQUAL},
      {"007", "+7", 0, 0.001, 0.001, TOL_EQUAL},
      {"5", "5.0", 0, 0.001, 0.001, TOL_DIFFERENT},
      {"5", "5.0", 1, 0.001, 0.001, TOL_EQUAL},
      {"100", "101", 0, 2.0, 0.05, TOL_DIFFERENT},
      {"100", "101", 1, 2.0, 0.05, TOL_EQUAL},
      {"100", "104", 1, 2.0, 0.05, TOL_DIFFERENT},
      {"100", "101", 1, 1.0, 0.05, TOL_DIFFERENT},  // tolerance only above 1
      // Continuation lines match anything.
      {"&", "1 2 3", 0, 0.001, 0.001, TOL_EQUAL},
      {" , & ,", "x", 0, 0.001, 0.001, TOL_EQUAL},
      {"& &", "x", 0, 0.001, 0.001, TOL_DIFFERENT},
  };
  // Each pair becomes two files of one line. The report grows from case to case, so only the
  // result is checked.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    EXPECT_EQ(compare(std::string(c.a) + "\n", std::string(c.b) + "\n", 0, c.int_tol, c.abs_eps,
                      c.rel_eps),
              c.expected);
  }
}

// The report file is created only when there is something to report, so its absence is part of the
// result for equal files.
TEST_F(TolCompare, EqualFilesWriteNoReport) {
  EXPECT_EQ(compare("1.0 2.0\nname 3\n", "1.0 2.0\nname 3\n"), TOL_EQUAL);
  EXPECT_EQ(printed, "\n   File_1 is: a.txt\n   File_2 is: b.txt\n");
  EXPECT_FALSE(std::filesystem::exists(TOL_REPORT_FILE));
}

TEST_F(TolCompare, DifferencesAreReportedOncePerLine) {
  EXPECT_EQ(compare("1.0 2.0\n1.1 5 x\n3.0\n", "1.0 2.0\n1.2 6 x\n3.0\n"), TOL_DIFFERENT);
  EXPECT_EQ(report(), HEADER + "\nLine: 2    Differ: 1.1   1.2" + STARS +
                          "     Total num of diff lines: 1\n");
  EXPECT_EQ(printed,
            "\n   File_1 is: a.txt\n   File_2 is: b.txt\n     Total num of diff lines: 1\n");

  // A second compare appends to the same report.
  EXPECT_EQ(compare("1 2 3 4\n", "1 2\n"), TOL_DIFFERENT);
  // Two tokens match and the longer line has "3 4" left over; the rest is shown against a blank
  // side.
  const std::string second = HEADER + "\nLine: 1    Differ: 3 4    " + STARS +
                             "     Total num of diff lines: 1\n";
  const std::string text = report();
  // Guards the subtraction below, which would wrap around to a huge position if the report were
  // shorter than the expected text.
  ASSERT_GE(text.size(), second.size());
  EXPECT_EQ(text.substr(text.size() - second.size()), second);
  // The shorter line's side of the report is " ".
  EXPECT_EQ(compare("1.0D+00\n", "1.0 7\n"), TOL_DIFFERENT);
  EXPECT_NE(report().find("\nLine: 1    Differ:     7"), std::string::npos) << report();
}

// The same two texts are equal without the flag and different with it, since 2 blanks stand
// against 1. With the flag on, one comma still equals one blank as separating text.
TEST_F(TolCompare, BlankFlagComparesTheSeparatingText) {
  EXPECT_EQ(compare("1  2\n", "1 2\n"), TOL_EQUAL);
  EXPECT_EQ(compare("1  2\n", "1 2\n", 1), TOL_DIFFERENT);
  EXPECT_EQ(report(), HEADER + "\nLine: 1    Differ:  2 blanks     1 blanks " + STARS +
                          "     Total num of diff lines: 1\n");
  EXPECT_EQ(compare(" 1,2\n", " 1 2\n", 1), TOL_EQUAL);
}

TEST_F(TolCompare, CommentAndMarkerLinesAreSkipped) {
  // After skipping, both files hold the lines "1.0 2.0" and "3.0". Skipped are blank lines, lines
  // whose first visible character is "!", and lines with "<" as the first or second visible
  // character. The skipped lines stand in different places, so they must not take part in pairing
  // the lines.
  const std::string a = "! first comment\n1.0 2.0\n\n   ! indented\n<note\n3.0\n";
  const std::string b = "1.0 2.0\n  x< marker in second place\n\t\n3.0\n! trailing\n";
  EXPECT_EQ(compare(a, b), TOL_EQUAL);
  EXPECT_FALSE(std::filesystem::exists(TOL_REPORT_FILE));
}

TEST_F(TolCompare, LinesBeyondTheLimitAreCut) {
  // Characters past the limit of a line are not read.
  const std::string line = std::string(TOL_LINE_LIMIT - 2, ' ') + "1.0 5.0";
  // Both long lines have the same text up to the limit and "5.0" lies beyond it. The line with 2.0
  // checks that the cut part is dropped and not read as a further line.
  EXPECT_EQ(compare(line + "\n2.0\n", std::string(TOL_LINE_LIMIT - 2, ' ') + "1.0\n2.0\n"),
            TOL_EQUAL);
}

// With ABS_EPS 2.0 and REL_EPS 0.01, 100.5 is off by 0.5 and passes both limits. 101.5 is off by
// 1.5, which is within 2.0 but beyond the relative limit of about 1. A line takes effect only if
// it has a real for each name: one name with two reals, or two names with one, changes nothing.
TEST_F(TolCompare, OptionLinesSetTheTolerances) {
  // Without options only the absolute tolerance 0.001 decides here.
  struct Case {
    const char* option;
    const char* value;
    int expected;
  };
  const Case cases[] = {
      {"", "100.5", TOL_DIFFERENT},
      {"<< ABS_EPS 2.0 REL_EPS 0.01", "100.5", TOL_EQUAL},
      {"<< ABS_EPS 2.0 REL_EPS 0.01", "101.5", TOL_DIFFERENT},  // beyond 0.01 of 100
      {"<< REL_EPS 0.01 ABS_EPS 2.0", "100.5", TOL_EQUAL},
      {"<< REL_EPS 0.01 ABS_EPS 2.0", "101.5", TOL_DIFFERENT},
      {"<<!! ABS_EPS = 2.0 REL_EPS = 0.01", "101.5", TOL_DIFFERENT},
      {"  << abs_eps = 2.0D+00", "101.5", TOL_EQUAL},  // relative stays 1
      {"<< ABS_EPS 2", "100.5", TOL_DIFFERENT},         // only reals count
      {"<< ABS_EPS 2.0 REL_EPS", "100.5", TOL_DIFFERENT},
      {"<< ABS_EPS 2.0 3.0", "100.5", TOL_DIFFERENT},
      {"<< tolerance 2.0", "100.5", TOL_DIFFERENT},
      {"<< ABS_EPS 2.0 REL_EPS 0.01 0.5", "100.5", TOL_EQUAL},  // two reals kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    // The option is the first line of the first file. An empty option leaves a blank line there,
    // which is skipped. The relative tolerance passed is 1.0, loose enough to leave the decision
    // to the absolute one.
    EXPECT_EQ(compare(std::string(c.option) + "\n100.0\n", std::string(c.value) + "\n", 0, 0,
                      0.001, 1.0),
              c.expected);
  }
  // An option line of the second file counts as well, from where it stands.
  EXPECT_EQ(compare("100.0\n100.0\n", "100.5\n<< ABS_EPS 2.0\n100.5\n", 0, 0, 0.001, 1.0),
            TOL_DIFFERENT);
  EXPECT_NE(report().find("Line: 1 "), std::string::npos);
  EXPECT_EQ(report().find("Line: 2 "), std::string::npos);
}

TEST_F(TolCompare, DifferentLineCountsAreSummarised) {
  // The note line is not counted, so the first file has 3 lines, not 4. The two pairs that exist
  // are equal, yet the result is different because of the counts, and the report has no "Line:"
  // entry.
  EXPECT_EQ(compare("1.0\n2.0\n! note\n3.0\n", "1.0\n2.0\n"), TOL_DIFFERENT);
  const std::string counts =
      "     !!! Line Counts Are Different !!!\n     File_1 : 3    File_2 = 2\n";
  EXPECT_EQ(report(), HEADER + STARS + counts);
  EXPECT_EQ(printed, "\n   File_1 is: a.txt\n   File_2 is: b.txt\n" + counts);
}

// The missing name is tried in first and in second place. The printed text is captured only to
// keep it out of the test output.
TEST_F(TolCompare, AMissingFileGivesNine) {
  write("a.txt", "1.0\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(tol_compare_files("a.txt", "none.txt", 0, 0, 0.1, 0.1), TOL_NO_FILE);
  EXPECT_EQ(tol_compare_files_any_order("none.txt", "a.txt", 0, 0, 0.1, 0.1), TOL_NO_FILE);
  EXPECT_EQ(tol_compare_mp_files("a.txt", "none.txt"), TOL_NO_FILE);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(std::filesystem::exists(TOL_REPORT_FILE));
}

TEST_F(TolCompare, AnyOrderMatchesEveryLineSomewhere) {
  // 5.0 finds 5.0001 in another place, since a difference of 0.0001 is within the tolerance of
  // 0.001.
  EXPECT_EQ(compare_any_order("1.0 2.0\nx 3\n5.0\n", "5.0001\n1.0 2.0\nx 3\n"), TOL_EQUAL);
  EXPECT_EQ(printed, "\n   File_1 is: a.txt\n   File_2 is: b.txt\n");
  EXPECT_FALSE(std::filesystem::exists(TOL_REPORT_FILE));

  // "<" marks a line of the first file without a match in the second, ">" the reverse. Each number
  // is the line's place in its own file. One unmatched line on each side gives a total of 1, not
  // 2.
  EXPECT_EQ(compare_any_order("1.0 2.0\nx 3\n5.0\n", "5.0\n1.0 2.5\nx 3\n"), TOL_DIFFERENT);
  EXPECT_EQ(report(), HEADER + "\nLine: 1    Differ: <   1.0 2.0" +
                          "\nLine: 2    Differ: >   1.0 2.5" + STARS +
                          "     Total num of diff lines: 1\n");
  EXPECT_EQ(printed, "\n   File_1 is: a.txt\n   File_2 is: b.txt\n"
                     "     Total num of diff lines: 1\n");
}

TEST_F(TolCompare, AnyOrderAppliesTheSearchedFilesOptions) {
  // 5.5 matches 5.0 only under an option line that stands before it in the
  // file searched.
  const std::string a = "<< ABS_EPS 1.0\n5.0\n1.0\n";
  // 5.0 against 5.5 is off by 0.5. The option gives 1.0 and allows it; the 0.001 passed in does
  // not. In the next compare the option stands below 5.5 and comes too late for it.
  EXPECT_EQ(compare_any_order(a, "1.0\n<< ABS_EPS 1.0\n5.5\n", 0.001, 1.0), TOL_EQUAL);
  EXPECT_EQ(compare_any_order(a, "5.5\n<< ABS_EPS 1.0\n1.0\n", 0.001, 1.0), TOL_DIFFERENT);
  EXPECT_NE(report().find("\nLine: 1    Differ: <   5.0"), std::string::npos) << report();
  // Duplicates count as lines of their own.
  EXPECT_EQ(compare_any_order("1.0\n1.0\n", "1.0\n"), TOL_DIFFERENT);
  // Both lines with 1.0 find a match in the other file, so only the counts, 2 against 1, make the
  // files different.
  EXPECT_NE(printed.find("     File_1 : 2    File_2 = 1\n"), std::string::npos) << printed;
}

// A result file of the twenty-six-line format.
std::vector<std::string> mp_lines() {
  std::vector<std::string> lines(26, "1.0 2.0 3.0");
  lines[0] = "RESULT TITLE";
  lines[1] = "8.0";  // length scale 2
  lines[6] = "1.0";
  lines[9] = "100.0 0.5 0.25";
  lines[10] = "0.5 1.0 0.1";
  lines[11] = "0.25 0.1 1.0";
  lines[15] = "1.0 0.0 0.0";
  lines[16] = "0.0 1.0 0.0";
  lines[17] = "0.0 0.0 1.0";
  lines[21] = "1.0";
  lines[25] = "10.0";
  return lines;
}

std::string join(const std::vector<std::string>& lines, const std::string& option = "") {
  std::string text = option;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// `number` counts from 1, as the reports do, and has to be from 1 to 26.
std::string with_line(int number, const std::string& text) {
  std::vector<std::string> lines = mp_lines();
  lines[number - 1] = text;
  return join(lines);
}

TEST_F(TolCompare, ResultFormatRulesByLine) {
  struct Case {
    int line;
    const char* text;
    int expected;
  };
  const Case cases[] = {
      {5, "1.0 2.0 3.00004", TOL_DIFFERENT},  // relative 1e-5 of 3
      {5, "1.0 2.0 3.00002", TOL_EQUAL},
      {5, "1.0 2.0", TOL_DIFFERENT},  // a different number of reals
      {5, "7 1.0 2.0 3.0", TOL_EQUAL},  // integers do not count
      {5, "1.0D+00 2.0 3.0", TOL_EQUAL},
      {1, "RESULT OTHER", TOL_DIFFERENT},
      {7, "1.000015", TOL_EQUAL},  // scaled by the cube root of 8
      {7, "1.00003", TOL_DIFFERENT},
      {22, "1.000015", TOL_EQUAL},  // at least 2e-5
      {22, "1.00003", TOL_DIFFERENT},
      {26, "10.015", TOL_EQUAL},  // at least 0.002
      {26, "10.03", TOL_DIFFERENT},
      // Off-diagonal elements compare on the scale of their diagonal ones.
      {11, "0.50005 1.0 0.1", TOL_EQUAL},
      {11, "0.5002 1.0 0.1", TOL_DIFFERENT},
      {17, "0.0 1.0 0.000005", TOL_EQUAL},
      {17, "0.0 1.0 0.00002", TOL_DIFFERENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + ": " + c.text);
    EXPECT_EQ(compare_mp(join(mp_lines()), with_line(c.line, c.text)), c.expected);
  }
  EXPECT_EQ(compare_mp(join(mp_lines()), join(mp_lines())), TOL_EQUAL);
  // This comparer prints the file names without the empty line that the other two put first.
  EXPECT_EQ(printed, "   File_1 is: a.txt\n   File_2 is: b.txt\n");
}

TEST_F(TolCompare, ResultFormatReports) {
  std::vector<std::string> lines = mp_lines();
  lines[4] = "1.0 2.0 3.1";
  lines[10] = "0.6 1.0 0.1";
  EXPECT_EQ(compare_mp(join(mp_lines()), join(lines)), TOL_DIFFERENT);
  EXPECT_EQ(report(), HEADER +
                          "\nLine: 5 Differ: \n  1.0 2.0 3.0\n             VS \n  1.0 2.0 3.1\n"
                          "\nLine: 11 Differ: \n"
                          "\t\t  5.000000e-01  1.000000e+00  1.000000e-01\n"
                          "\t\t  6.000000e-01  1.000000e+00  1.000000e-01\n" +
                          STARS + "     Total num of diff lines: 2\n");
  EXPECT_EQ(printed, "   File_1 is: a.txt\n   File_2 is: b.txt\n     Total num of diff lines: 2\n");
}

// 3.002 is off by 0.002. A relative 1e-3 of 3 allows 0.003, while the built-in 1e-5 would allow
// only 3e-5. The option stands in the first file alone and still governs the comparison.
TEST_F(TolCompare, ResultFormatOptionsAndCounts) {
  // "mp_eps" loosens the relative tolerance.
  EXPECT_EQ(compare_mp(join(mp_lines(), "<< mp_eps 1.0D-03\n"), with_line(5, "1.0 2.0 3.002")),
            TOL_EQUAL);
  // Dropping the last line leaves 25 equal lines, so the difference comes from the counts.
  std::vector<std::string> shorter = mp_lines();
  shorter.pop_back();
  EXPECT_EQ(compare_mp(join(mp_lines()), join(shorter)), TOL_DIFFERENT);
  EXPECT_NE(printed.find("     File_1 : 26    File_2 = 25\n"), std::string::npos) << printed;
}

}  // namespace
