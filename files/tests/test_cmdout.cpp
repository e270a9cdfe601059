// Tests of the command-output reader on the test child program.
#include "files/cmdout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/streams.h"
#include "platform/process.h"
#include "files/tests/stream_support.h"

namespace {


// The size argument works both ways: it goes in as the room in the buffer and comes back as the
// number of bytes stored. With room for 5, the 8 bytes of "one\ntwo\n" end after "one\nt", and the
// result is still PFU_SUCCESS.
TEST(CommandOutput, CollectsWhatFits) {
  struct Case {
    std::vector<std::string> arguments;
    int32_t size;
    int status;
    std::string expected;
  };
  const Case cases[] = {
      {{"args", "one", "two"}, 100, PFU_SUCCESS, "one\ntwo\n"},
      {{"args", "one", "two"}, 5, PFU_SUCCESS, "one\nt"},
      {{"exit", "3"}, 100, PFU_EOF, ""},  // no output at all
      {{"err", "to stderr"}, 100, PFU_SUCCESS, "to stderr\n"},
  };
  for (const Case& c : cases) {
    char buffer[128] = "";
    // Work on a copy, because the call writes the stored length back and the case table is const.
    int32_t size = c.size;
    EXPECT_EQ(zel_read_command_output(child_command(c.arguments).c_str(), buffer, &size), c.status)
        << c.arguments[0];
    // The text is built from the returned size, so the check does not depend on a terminator
    // behind the output.
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(size)), c.expected) << c.arguments[0];
  }
}

TEST(CommandOutput, OutputBeyondThePipeDoesNotHang) {
  // Far more than a pipe holds: the reader must take it in several reads
  // and let the program finish.
  const std::vector<std::string> arguments = {"args", std::string(100000, 'a'),
                                              std::string(100000, 'b')};
  std::string buffer(150000, '\0');
  int32_t size = static_cast<int32_t>(buffer.size());
  EXPECT_EQ(zel_read_command_output(child_command(arguments).c_str(), buffer.data(), &size),
            PFU_SUCCESS);
  ASSERT_EQ(size, 150000);
  // 100000 a's, one newline and 49999 b's make up the 150000 bytes.
  EXPECT_EQ(buffer, std::string(100000, 'a') + "\n" + std::string(49999, 'b'));

  // A tiny buffer against the same large output: the call must still return, with the first 10
  // bytes kept.
  char small[10];
  size = sizeof small;
  EXPECT_EQ(zel_read_command_output(child_command(arguments).c_str(), small, &size), PFU_SUCCESS);
  EXPECT_EQ(std::string(small, 10), std::string(10, 'a'));
}

TEST(CommandOutput, Failures) {
  int32_t size = 10;
  EXPECT_EQ(zel_read_command_output("anything", nullptr, &size), -1);
  char buffer[10];
  EXPECT_EQ(zel_read_command_output("Z:\\no\\such\\program", buffer, &size), PFU_NOT_EXIST);
  // Neither failure touched the caller's size.
  EXPECT_EQ(size, 10);
}

}  // namespace
