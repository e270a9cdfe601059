// Tests of the named hook registry: the do-nothing default, case-blind
// names, bind against rebind, long names, the warnings and the dump.
#include "foundation/hook.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/diag.h"

using ::testing::HasSubstr;

namespace {

intptr_t returns_one() { return 1; }
intptr_t returns_two() { return 2; }

std::string captured() {
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

int32_t record_count() {
  testing::internal::CaptureStdout();
  const int32_t count = zel_hook_dump();
  captured();
  return count;
}

// Sets the debug level for one test and puts 0 back.
class DebugLevel {
 public:
  explicit DebugLevel(int32_t level) { zel_set_debug_level(level); }
  ~DebugLevel() { zel_set_debug_level(0); }
};

TEST(Hook, UnboundNameGivesCallableFunctionReturningZero) {
  ZelHookFunc f = zel_call("find_file_fam_name");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f(), 0);
  EXPECT_EQ(zel_is_bound("find_file_fam_name"), 0);
}

TEST(Hook, NamesMatchRegardlessOfCase) {
  ASSERT_EQ(zel_bind("toolkit_get_display_func", returns_one), 1);
  struct Case {
    const char* name;
  } cases[] = {{"toolkit_get_display_func"}, {"TOOLKIT_GET_DISPLAY_FUNC"},
               {"Toolkit_Get_Display_Func"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zel_call(c.name), returns_one);
    EXPECT_EQ(zel_is_bound(c.name), 1);
  }
  // A prefix or an extension of the name is another name.
  EXPECT_EQ(zel_is_bound("toolkit_get_display"), 0);
  EXPECT_EQ(zel_is_bound("toolkit_get_display_func2"), 0);
}

TEST(Hook, SecondBindKeepsFirstAndRebindReplacesIt) {
  const char* name = "toolkit_window_title_func";
  EXPECT_EQ(zel_bind(name, returns_one), 1);
  EXPECT_EQ(zel_bind(name, returns_two), 0);
  EXPECT_EQ(zel_call(name), returns_one);
  ZelHookFunc previous = nullptr;
  EXPECT_EQ(zel_rebind(name, returns_two, &previous), 1);
  EXPECT_EQ(previous, returns_one);
  EXPECT_EQ(zel_call(name)(), 2);
  // The out argument is optional.
  EXPECT_EQ(zel_rebind(name, returns_one, nullptr), 1);
  EXPECT_EQ(zel_call(name), returns_one);
}

TEST(Hook, RebindWithoutRecordCreatesOne) {
  const int32_t before = record_count();
  ZelHookFunc previous = returns_two;
  EXPECT_EQ(zel_rebind("toolkit_init_decoration_func", returns_one, &previous), 1);
  EXPECT_EQ(previous, nullptr);
  EXPECT_EQ(record_count(), before + 1);
  EXPECT_EQ(zel_is_bound("toolkit_init_decoration_func"), 1);
}

TEST(Hook, NameBoundToNullGivesDoNothing) {
  DebugLevel level(4321);
  EXPECT_EQ(zel_bind("hook_bound_to_null", nullptr), 1);
  testing::internal::CaptureStdout();
  ZelHookFunc f = zel_call("hook_bound_to_null");
  // The record exists: no warning even at the warning level.
  EXPECT_EQ(captured(), "");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f(), 0);
  EXPECT_EQ(zel_is_bound("hook_bound_to_null"), 1);
}

// A name of 40 or more characters is kept cut to 39; looking it up by the
// same cut finds that record again, so binding it twice makes one record.
TEST(Hook, LongNamesFindTheirRecord) {
  struct Case {
    int length;
    char fill;
  } cases[] = {{38, 'a'}, {39, 'b'}, {40, 'c'}, {41, 'd'}, {45, 'e'}, {200, 'f'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string name(c.length, c.fill);
    const int32_t before = record_count();
    EXPECT_EQ(zel_bind(name.c_str(), returns_one), 1);
    EXPECT_EQ(zel_bind(name.c_str(), returns_two), 0);
    EXPECT_EQ(record_count(), before + 1);
    EXPECT_EQ(zel_is_bound(name.c_str()), 1);
    EXPECT_EQ(zel_call(name.c_str()), returns_one);
    ZelHookFunc previous = nullptr;
    EXPECT_EQ(zel_rebind(name.c_str(), returns_two, &previous), 1);
    EXPECT_EQ(previous, returns_one);
    EXPECT_EQ(record_count(), before + 1);
  }
}

TEST(Hook, NamesAgreeingInTheKeptCharactersAreOneHook) {
  const std::string stem(ZEL_HOOK_NAME_SIGNIFICANT, 'g');
  EXPECT_EQ(zel_bind((stem + "_first").c_str(), returns_one), 1);
  EXPECT_EQ(zel_call((stem + "_second").c_str()), returns_one);
  EXPECT_EQ(zel_call(stem.c_str()), returns_one);
  // One character fewer is another name.
  EXPECT_EQ(zel_is_bound(stem.substr(1).c_str()), 0);
}

TEST(Hook, WarningsFollowTheDebugLevel) {
  struct Case {
    int32_t level;
    bool bind_warns;
    bool rebind_warns;
    bool call_warns;
  } cases[] = {{0, false, false, false}, {1, true, true, false}, {4321, true, true, true}};
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    DebugLevel level(c.level);
    const std::string bound = "warn_bound_" + std::to_string(serial);
    const std::string fresh = "warn_fresh_" + std::to_string(serial);
    const std::string unknown = "warn_unknown_" + std::to_string(serial);
    serial++;
    zel_bind(bound.c_str(), returns_one);

    testing::internal::CaptureStdout();
    EXPECT_EQ(zel_bind(bound.c_str(), returns_two), 0);
    EXPECT_EQ(captured(), c.bind_warns ? "W : zel_bind : attempt to bind function \"" + bound +
                                             "\" , which is already bound\n"
                                       : "");

    testing::internal::CaptureStdout();
    zel_rebind(fresh.c_str(), returns_one, nullptr);
    EXPECT_EQ(captured(), c.rebind_warns ? "W : zel_rebind :  function \"" + fresh +
                                               "\" , which wasn't bound is rebound\n"
                                         : "");

    // Rebinding a bound name never warns.
    testing::internal::CaptureStdout();
    zel_rebind(bound.c_str(), returns_two, nullptr);
    EXPECT_EQ(captured(), "");

    testing::internal::CaptureStdout();
    zel_call(unknown.c_str());
    EXPECT_EQ(captured(), c.call_warns ? "W : zel_call : attempt to use  function \"" + unknown +
                                             "\" , which wasn't bound\n"
                                       : "");
  }
}

TEST(Hook, DumpWritesOneLinePerRecordWithFullAddresses) {
  zel_bind("toolkit_get_display_func", returns_one);
  zel_bind("toolkit_create_window_frame_func", returns_two);
  testing::internal::CaptureStdout();
  const int32_t count = zel_hook_dump();
  const std::string out = captured();
  int lines = 0;
  for (char c : out) lines += c == '\n';
  EXPECT_EQ(lines, count);
  char expected[200];
  snprintf(expected, sizeof expected,
           "  \"toolkit_create_window_frame_func\" - PRIMARY LOADED  at addr 0x%lx , "
           "SECONDARY NOT LOADED at addr 0x0\n",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(returns_two)));
  EXPECT_THAT(out, HasSubstr(expected));
  // Records come in the order of their first bind.
  EXPECT_LT(out.find("toolkit_get_display_func"), out.find("toolkit_create_window_frame_func"));
}

}  // namespace
