// Tests of the system names: the user name with its Win32 sizes, the version
// and processor descriptions, and the Windows Sockets start-up and error word.
#include <gtest/gtest.h>
#include <netdb.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/base.h"
#include "platform/winsock.h"

namespace {

// Looked up by effective user id rather than from the environment. An id with no passwd entry
// gives an empty string, which the caller stops on before it computes any size.
std::string passwd_name() {
  const passwd* entry = getpwuid(geteuid());
  return entry != nullptr ? entry->pw_name : "";
}

}  // namespace

TEST(UserName, IsThePasswdNameWithWin32Sizes) {
  const std::string name = passwd_name();
  ASSERT_FALSE(name.empty());
  // Win32 counts the terminator here, so a name of 4 characters needs 5.
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  struct Case {
    DWORD size;
    BOOL result;
    DWORD size_after;
    bool filled;
  };
  const Case cases[] = {
      {256, 1, needed, true},         // room to spare: the length with the terminator
      {needed, 1, needed, true},      // exactly the name and its terminator
      {needed - 1, 0, needed, false}, // one short: the size needed
      {0, 0, needed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // The "#" marks the buffer as untouched; a call that fails must leave it there.
    char buffer[256] = "#";
    // The size is read and written by the call, so each case works on its own copy.
    DWORD size = c.size;
    SetLastError(0);
    EXPECT_EQ(GetUserNameA(buffer, &size), c.result);
    EXPECT_EQ(size, c.size_after);
    EXPECT_EQ(std::string(buffer), c.filled ? name : "#");
    if (c.result == 0) {
      EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    }
  }
  // With no buffer the call fails and still reports the size needed, even if 16 would have been
  // enough for the name.
  DWORD size = 16;
  EXPECT_EQ(GetUserNameA(nullptr, &size), 0);
  EXPECT_EQ(size, needed);
  EXPECT_EQ(GetUserNameA(nullptr, nullptr), 0);
}

TEST(Version, IsWindowsNtWithTheKernelRelease) {
  OSVERSIONINFOA info;
  memset(&info, 0, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_EQ(GetVersionExA(&info), 1);
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  utsname names;
  ASSERT_EQ(uname(&names), 0);
  // Zeros stand for parts the release string lacks. "6.8.0-45-generic" scans as 6, 8 and 0, and
  // the scan stops at the dash.
  unsigned major = 0, minor = 0, build = 0;
  sscanf(names.release, "%u.%u.%u", &major, &minor, &build);
  EXPECT_EQ(info.dwMajorVersion, major);
  EXPECT_EQ(info.dwMinorVersion, minor);
  EXPECT_EQ(info.dwBuildNumber, build);
  EXPECT_STREQ(info.szCSDVersion, "");

  info.dwOSVersionInfoSize = 0;  // the size word must be set
  EXPECT_EQ(GetVersionExA(&info), 0);
  EXPECT_EQ(GetVersionExA(nullptr), 0);
}

TEST(SystemInfo, CountsProcessorsAndNamesTheType) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  // Processors online now are counted, not those configured.
  EXPECT_EQ(info.dwNumberOfProcessors, static_cast<DWORD>(sysconf(_SC_NPROCESSORS_ONLN)));
  utsname names;
  ASSERT_EQ(uname(&names), 0);
  const std::string machine = names.machine;
  if (machine == "x86_64" || machine == "i686" || machine == "i386") {
    EXPECT_EQ(info.dwProcessorType, PROCESSOR_INTEL_PENTIUM);
  } else if (machine == "aarch64") {
    EXPECT_EQ(info.dwProcessorType, 0u);
  }
}

TEST(Winsock, StartupAcceptsVersionsFromOneOne) {
  struct Case {
    WORD asked;
    int result;
    WORD version;  // the version answered
  };
  const Case cases[] = {
      {WIN_MAKEWORD(1, 1), 0, WIN_MAKEWORD(1, 1)},
      {WIN_MAKEWORD(2, 0), 0, WIN_MAKEWORD(2, 0)},
      {WIN_MAKEWORD(2, 2), 0, WIN_MAKEWORD(2, 2)},
      {WIN_MAKEWORD(3, 0), 0, WIN_MAKEWORD(2, 2)},  // a later one gets ours
      {WIN_MAKEWORD(1, 0), 10092, 0},
      {WIN_MAKEWORD(0, 9), 10092, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    WSADATA data;
    // Cleared so that the versions checked below can only have been written by the call.
    memset(&data, 0, sizeof data);
    EXPECT_EQ(WSAStartup(c.asked, &data), c.result);
    if (c.result == 0) {
      EXPECT_EQ(data.wVersion, c.version);
      // The highest version is 2.2 whatever was asked: a request for 1.1 gets 1.1 in wVersion and
      // 2.2 here.
      EXPECT_EQ(data.wHighVersion, WIN_MAKEWORD(2, 2));
    }
  }
  EXPECT_EQ(WSAStartup(WIN_MAKEWORD(1, 1), nullptr), 10014);
  EXPECT_EQ(WSACleanup(), 0);
}

TEST(Winsock, ErrorWordBelongsToTheThread) {
  WSASetLastError(10061);
  EXPECT_EQ(WSAGetLastError(), 10061);
  int other = -1;
  // Joined before `other` is read, so there is no race. The thread leaves 10054 in its own word;
  // were the word shared, the last check would find that instead of 10061.
  std::thread([&other] {
    WSASetLastError(0);
    other = WSAGetLastError();
    WSASetLastError(10054);
  }).join();
  EXPECT_EQ(other, 0);
  EXPECT_EQ(WSAGetLastError(), 10061);

  // A failing call replaces what was set; a resolver failure reads as 11001.
  errno = ECONNREFUSED;
  // The errno value comes back as it is, not turned into its 10061 counterpart.
  EXPECT_EQ(WSAGetLastError(), ECONNREFUSED);
  WSASetLastError(0);
  h_errno = HOST_NOT_FOUND;
  EXPECT_EQ(WSAGetLastError(), 11001);
  // Setting zero must also silence the resolver failure, or the next read would still give 11001.
  WSASetLastError(0);
  EXPECT_EQ(WSAGetLastError(), 0);
}
