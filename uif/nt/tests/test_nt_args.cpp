// The entry: the command-line split, the round trip through the join, and
// WinMain's exit codes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "uif/nt/ntargs.h"

namespace {

// Checks the splitter against literal word lists, feeds the output of win_start_append_word back
// through it, and runs WinMain in child processes. split takes its line by value because
// NtSplitCommandLine works on a writable buffer, and it copies the words into strings while that
// buffer still lives. The WinMain cases bring their own zel_main, and g_body, set before the child
// starts, decides what it does.
std::vector<std::string> split(std::string line) {
  char* argv[NT_MAX_ARGS];
  int n = NtSplitCommandLine(line.data(), argv);
  return std::vector<std::string>(argv, argv + n);
}

// Numbered words show which ones were dropped: words(3) gives "w1 w2 w3".
std::string words(int n) {
  std::string line;
  for (int i = 1; i <= n; ++i) line += (i > 1 ? " w" : "w") + std::to_string(i);
  return line;
}

TEST(NtSplit, Table) {
  using V = std::vector<std::string>;
  const struct {
    std::string line;
    V want;
  } cases[] = {
      {"", {"zel"}},
      {"a", {"zel", "a"}},
      {"a\tb  \t c", {"zel", "a", "b", "c"}},
      {"\"a b\" c", {"zel", "a b", "c"}},
      {"x\"y z", {"zel", "x\"y", "z"}},
      {"\"\"", {"zel", ""}},
      {"\"\" b", {"zel", "", "b"}},
      {"\"open to the end", {"zel", "open to the end"}},
      {"a ", {"zel", "a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split(c.line), c.want) << c.line;
}

TEST(NtSplit, SixtyWordsGiveFiftyEntries) {
  // The program name takes entry 0, so 50 entries hold 49 words: of 60, w50 to w60 are lost. 49
  // words just fill the table and 48 leave one entry free.
  std::vector<std::string> got = split(words(60));
  ASSERT_EQ(got.size(), 50u);
  EXPECT_EQ(got[0], "zel");
  EXPECT_EQ(got[1], "w1");
  EXPECT_EQ(got[49], "w49");
  EXPECT_EQ(split(words(49)).size(), 50u);
  EXPECT_EQ(split(words(48)).size(), 49u);
}

TEST(NtSplit, NullLineGivesTheProgramOnly) {
  char* argv[NT_MAX_ARGS];
  EXPECT_EQ(NtSplitCommandLine(nullptr, argv), 1);
  EXPECT_STREQ(argv[0], "zel");
}

TEST(NtSplit, RoundTripThroughTheJoin) {
  const std::vector<std::string> args = {"plain", "two words", "", "tab\there", "q\"uote",
                                         "C:\\dir\\file.txt"};
  std::string line;
  // Every argument goes onto the same line, so the join must add the separators and quotes that
  // split takes off again.
  for (const std::string& a : args) ASSERT_TRUE(win_start_append_word(&line, a.c_str(), nullptr));
  std::vector<std::string> got = split(line);
  ASSERT_EQ(got.size(), args.size() + 1);
  EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.end()), args);
}

// What zel_main does in the WinMain cases.
enum class Body { Print, Throw };
Body g_body = Body::Print;

}  // namespace

// Stands outside the unnamed namespace because WinMain needs a function with external linkage to
// call.
void zel_main(int argc, char** argv) {
  if (g_body == Body::Throw) throw std::runtime_error("body failed");
  std::string all;
  for (int i = 0; i < argc; ++i) all += std::string(argv[i]) + "|";
  std::fprintf(stderr, "args %s\n", all.c_str());
  std::exit(0);
}

namespace {

int run_winmain(const char* line) {
  // EXPECT_EXIT matches its pattern against standard error only, so descriptor 1 is pointed there.
  // This runs in the child and leaves the parent's output alone.
  dup2(2, 1);  // the exception text goes to standard output
  std::string copy = line;
  return WinMain(nullptr, nullptr, copy.data(), 1);
}

TEST(NtWinMainDeathTest, HandsTheWordsToTheBody) {
  g_body = Body::Print;
  // The bars are escaped because a bare one means alternation in the pattern.
  EXPECT_EXIT(run_winmain("a \"b c\" d"), testing::ExitedWithCode(0), "args zel\\|a\\|b c\\|d\\|");
}

TEST(NtWinMainDeathTest, ExceptionEndsWithItsCode) {
  g_body = Body::Throw;
  EXPECT_EXIT(run_winmain("x"), testing::ExitedWithCode(255),
              "Exception - code was %Xe06d7363\\.");
  g_body = Body::Print;
}

}  // namespace
