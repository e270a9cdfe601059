// Tests of the computer name, the host cache, the user name and its
// fallbacks, and the environment setter.
#include "files/hostname.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "foundation/diag.h"
#include "foundation/wstring.h"
#include "platform/base.h"

namespace {

// The debug level under which the host lookup prints its hit or miss line. traced_lookup sets it
// for one call and then goes back to 0.
constexpr int32_t HOST_TRACE_LEVEL = 3985241;

// Widens character by character without any decoding, which is right for the ASCII names used here
// but not for other encodings.
std::u16string wide(const char* text) {
  std::u16string out;
  for (const char* p = text; *p != '\0'; p++) out += static_cast<char16_t>(*p);
  return out;
}

// Asks the platform directly, past the cache of the module under test, so the tests have an
// independent value to compare with. A failed call gives an empty string, which the callers check
// before going on.
std::string computer_name() {
  char name[ZEL_COMPUTER_NAME_UNITS];
  DWORD size = sizeof name;
  return GetComputerNameA(name, &size) ? std::string(name) : std::string();
}

TEST(ComputerName, NarrowWideAndCached) {
  // The caches live as long as the process. Without the reset a name stored by an earlier test
  // could answer, and the test would depend on the order of running.
  zel_hostname_reset();
  const std::string expected = computer_name();
  ASSERT_FALSE(expected.empty());

  char narrow[ZEL_COMPUTER_NAME_UNITS] = "";
  EXPECT_NE(zel_get_computer_name(narrow, sizeof narrow), 0);
  EXPECT_EQ(narrow, expected);
  // One byte has room for the terminating zero alone, so the name, known not to be empty, cannot
  // fit and the call gives 0.
  EXPECT_EQ(zel_get_computer_name(narrow, 1), 0);

  ZelWchar buffer[ZEL_COMPUTER_NAME_UNITS];
  EXPECT_NE(zel_get_computer_name_ws(buffer, ZEL_COMPUTER_NAME_UNITS), 0);
  EXPECT_EQ(std::u16string(buffer), wide(expected.c_str()));
  // A buffer too small for the name is left empty.
  buffer[0] = u'x';
  EXPECT_EQ(zel_get_computer_name_ws(buffer, 1), 0);
  EXPECT_EQ(buffer[0], 0);

  const ZelWchar* cached = zel_computer_name_ws();
  EXPECT_EQ(std::u16string(cached), wide(expected.c_str()));
  // Equal pointers, not just equal texts, show that the second call answers from the same storage.
  EXPECT_EQ(zel_computer_name_ws(), cached);
}

TEST(ComputerName, ComparisonIsExact) {
  zel_hostname_reset();
  const std::string name = computer_name();
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(zel_is_computer_name_ws(wide(name.c_str()).c_str()), 1);
  std::string other = name;
  for (char& c : other) {
    const unsigned char byte = static_cast<unsigned char>(c);
    c = static_cast<char>(isupper(byte) ? tolower(byte) : toupper(byte));
  }
  // A name made of digits and hyphens has no case to swap and comes out unchanged. It would then
  // rightly match, so the check is left out for it.
  if (other != name) {
    EXPECT_EQ(zel_is_computer_name_ws(wide(other.c_str()).c_str()), 0);
  }
  // One character more must fail too, which rules out a comparison that stops at the end of the
  // stored name.
  EXPECT_EQ(zel_is_computer_name_ws(wide((name + "x").c_str()).c_str()), 0);
  EXPECT_EQ(zel_is_computer_name_ws(nullptr), 0);
}

// Looks a name up with the cache trace on; returns the entry and the trace.
hostent* traced_lookup(const char* name, std::string* trace) {
  // The level is raised before the lookup and lowered again before returning, with no assertion in
  // between that could leave the trace on for other tests.
  zel_set_debug_level(HOST_TRACE_LEVEL);
  testing::internal::CaptureStdout();
  hostent* entry = zel_gethostbyname(name);
  *trace = testing::internal::GetCapturedStdout();
  zel_set_debug_level(0);
  return entry;
}

std::string trace_line(const char* name, bool hit) {
  return std::string("zel_gethostbyname( ") + name + " ): " + (hit ? "cache HIT\n" : "cache MISS\n");
}

TEST(HostCache, OfficialNameInOtherCaseHitsTheCache) {
  zel_hostname_reset();
  std::string trace;
  hostent* entry = traced_lookup("localhost", &trace);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(trace, trace_line("localhost", false));

  // The official name is copied because the next lookup may reuse the storage behind entry. In
  // capitals, "localhost" becomes "LOCALHOST", which must still find the stored entry.
  std::string official = entry->h_name;
  for (char& c : official) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(traced_lookup(official.c_str(), &trace), entry);
  EXPECT_EQ(trace, trace_line(official.c_str(), true));

  // Without the trace level nothing is printed.
  testing::internal::CaptureStdout();
  EXPECT_EQ(zel_gethostbyname("localhost"), entry);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(HostCache, AliasesAndUnknownHostsAskTheResolver) {
  zel_hostname_reset();
  std::string trace;
  hostent* entry = traced_lookup("localhost", &trace);
  ASSERT_NE(entry, nullptr);
  const std::string official = entry->h_name;
  // Only the official name is compared: an alias asks again.
  for (char** alias = entry->h_aliases; alias != nullptr && *alias != nullptr; alias++) {
    // An alias that equals the official name apart from case would hit the cache, so it is no
    // example of a miss.
    if (strcasecmp(*alias, official.c_str()) == 0) continue;
    // The alias lies in the resolver's own storage, which the lookup below may overwrite. That is
    // why it is copied first, and why the loop ends after one lookup without advancing its
    // pointer.
    const std::string name = *alias;
    traced_lookup(name.c_str(), &trace);
    EXPECT_EQ(trace, trace_line(name.c_str(), false));
    break;
  }

  // The top-level name "invalid" is reserved and does not resolve, so this lookup fails on any
  // properly set up network.
  EXPECT_EQ(traced_lookup("no-such-host.invalid", &trace), nullptr);
  EXPECT_EQ(trace, trace_line("no-such-host.invalid", false));
  // The cache holds the failed answer: the next name is asked afresh.
  EXPECT_NE(traced_lookup(official.c_str(), &trace), nullptr);
  // The official name was answered before, yet it misses now: the failed lookup has taken the
  // place of the earlier entry.
  EXPECT_EQ(trace, trace_line(official.c_str(), false));
}

// The first IPv4 address of a name through the other resolver interface,
// in network byte order.
std::optional<uint32_t> address_of(const char* name) {
  // Restricting the family to IPv4 is what makes the cast to sockaddr_in below valid. The address
  // is copied out before the list is freed, and a failed lookup gives no value.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
  const uint32_t address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return address;
}

TEST(HostCache, OwnAddressIsInNetworkOrder) {
  zel_hostname_reset();
  const std::string name = computer_name();
  const std::optional<uint32_t> expected = address_of(name.c_str());
  // A computer name that does not resolve must give 0, so the test also holds on a machine without
  // an address for its own name.
  EXPECT_EQ(zel_get_own_host_addr(), expected.value_or(0));
  if (expected) {
    char text[INET_ADDRSTRLEN];
    // In network order the first byte in memory is the first number of the dotted form, 127 for
    // 127.0.0.1. inet_ntop expects just that, so no conversion stands in between.
    const uint32_t address = zel_get_own_host_addr();
    ASSERT_NE(inet_ntop(AF_INET, &address, text, sizeof text), nullptr);
    EXPECT_EQ(address_of(text), expected);
  }
}

TEST(Sockets, StartOnceAndCleanUpNothing) {
  EXPECT_EQ(zel_socket_startup(), 1);
  // A second start must succeed like the first, so callers need not keep track of whether one has
  // been made.
  EXPECT_EQ(zel_socket_startup(), 1);
  EXPECT_EQ(zel_socket_cleanup(), 1);
}

// GetUserNameA as the system answers it, for a chosen name (empty: fails).
const char* g_system_user = "";
// On entry size is the room in the buffer, on return the characters needed with the terminating
// zero. With 16 bytes, 15 characters just fit; "sixteen_chars_xx" needs 17, so the call fails,
// leaves the buffer alone and puts 17 into size.
BOOL fake_user_name(char* buffer, DWORD* size) {
  const size_t length = strlen(g_system_user);
  if (length == 0) return 0;
  if (length + 1 > *size) {
    *size = static_cast<DWORD>(length + 1);
    return 0;
  }
  memcpy(buffer, g_system_user, length + 1);
  *size = static_cast<DWORD>(length + 1);
  return 1;
}

// Saves and clears the user-name variables, empties the caches and puts a
// chosen system user name in place; puts everything back at the end.
class UserName : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* variable : {"USER", "USERNAME"}) {
      const char* value = win_getenv(variable);
      // The value is copied before the variable is cleared, since the pointer from win_getenv need
      // not stay valid after that. An empty optional marks a variable that was not set, as
      // distinct from one with an empty text.
      saved_.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      SetEnvironmentVariableA(variable, nullptr);
    }
    zel_hostname_reset();
    zel_hostname_set_user_source(fake_user_name);
    g_system_user = "";
  }
  void TearDown() override {
    // The order must be the same as in SetUp, because saved_ holds the values by position and not
    // by name.
    const char* variables[] = {"USER", "USERNAME"};
    for (size_t i = 0; i < saved_.size(); i++) {
      SetEnvironmentVariableA(variables[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }
    // A null source puts the system's own function back. The reset after it drops any invented
    // name still in the cache, which would otherwise reach later tests.
    zel_hostname_set_user_source(nullptr);
    zel_hostname_reset();
  }
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(UserName, SystemNameThenEnvironmentThenNobody) {
  const std::string long_name(40, 'q');
  struct Case {
    const char* system;
    const char* user;
    const char* username;
    std::string expected;
  };
  // A system name that is too long is passed over in favour of the environment, while a long USER
  // value is cut to what the cache holds. USER comes before USERNAME, and "nobody" is used when
  // none of the three gives a name.
  const Case cases[] = {
      {"sysuser", "envuser", "other", "sysuser"},
      {"fifteen_chars_x", "envuser", nullptr, "fifteen_chars_x"},
      {"sixteen_chars_xx", "envuser", nullptr, "envuser"},  // too long for 16 bytes
      {"", "envuser", "other", "envuser"},
      {"", nullptr, "other", "other"},
      {"", nullptr, nullptr, "nobody"},
      {"", long_name.c_str(), nullptr, std::string(ZEL_USER_NAME_UNITS - 1, 'q')},
  };
  for (const Case& c : cases) {
    // Without this reset the name found for the first row would answer for the rows after it.
    zel_hostname_reset();
    g_system_user = c.system;
    SetEnvironmentVariableA("USER", c.user);
    SetEnvironmentVariableA("USERNAME", c.username);
    EXPECT_EQ(std::u16string(zel_get_user_name()), wide(c.expected.c_str())) << c.system;
  }
}

TEST_F(UserName, SystemUserNameIsEmptyWhenNotGiven) {
  char buffer[ZEL_USER_NAME_UNITS];
  g_system_user = "admin";
  // This call does not fall back to the environment and does not cache: each new value of
  // g_system_user shows at once, and a failed query gives an empty text.
  EXPECT_STREQ(zel_get_system_user_name(buffer), "admin");
  g_system_user = "sixteen_chars_xx";
  EXPECT_STREQ(zel_get_system_user_name(buffer), "");
  g_system_user = "";
  EXPECT_STREQ(zel_get_system_user_name(buffer), "");
}

TEST_F(UserName, CachedUntilReplacedAndUpperCase) {
  g_system_user = "MixedCase1";
  const ZelWchar* name = zel_get_user_name();
  EXPECT_EQ(std::u16string(name), u"MixedCase1");
  g_system_user = "changed";
  // The system name has changed, but the cached one still answers; just a reset or
  // zel_set_user_name replaces it.
  EXPECT_EQ(std::u16string(zel_get_user_name()), u"MixedCase1");
  EXPECT_EQ(std::u16string(zel_get_user_name_upper()), u"MIXEDCASE1");

  // Setting a name returns the one it replaces, so a caller can put it back later. The result is
  // turned into a string at once, before another call can change the text behind the pointer.
  EXPECT_EQ(std::u16string(zel_set_user_name(u"next")), u"MixedCase1");
  EXPECT_EQ(std::u16string(zel_get_user_name()), u"next");
  // NULL only tells the current name.
  EXPECT_EQ(std::u16string(zel_set_user_name(nullptr)), u"next");
  EXPECT_EQ(std::u16string(zel_get_user_name()), u"next");
  // A name longer than the cache is cut to what it holds.
  const std::u16string long_name(40, u'w');
  zel_set_user_name(long_name.c_str());
  EXPECT_EQ(std::u16string(zel_get_user_name()), std::u16string(ZEL_USER_NAME_UNITS - 1, u'w'));
}

TEST(UserNameSystem, TheRealSourceGivesAName) {
  zel_hostname_reset();
  // After the reset no fake source is in place, so this runs the real query with its fallbacks.
  // The name depends on the machine, so it is just required not to be empty.
  EXPECT_NE(zel_get_user_name()[0], 0);
  zel_hostname_reset();
}

TEST(Putenv, SetsAndRemoves) {
  EXPECT_EQ(zel_putenv("ZEL_HOSTNAME_TEST=abc"), 0);
  const char* value = win_getenv("ZEL_HOSTNAME_TEST");
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "abc");
  // Nothing behind the equals sign removes the variable, so the lookup then gives null and not an
  // empty text. Text without an equals sign is refused with -1.
  EXPECT_EQ(zel_putenv("ZEL_HOSTNAME_TEST="), 0);
  EXPECT_EQ(win_getenv("ZEL_HOSTNAME_TEST"), nullptr);
  EXPECT_EQ(zel_putenv("novalue"), -1);
}

TEST(Constants, OneMinusOneZero) {
  EXPECT_EQ(zel_hostname_const_one(), 1);
  EXPECT_EQ(zel_hostname_const_minus_one(), -1);
  EXPECT_EQ(zel_hostname_const_zero(), 0);
}

}  // namespace
