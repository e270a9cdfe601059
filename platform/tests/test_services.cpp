// Tests of the Service Control Manager: a test program installed, started,
// queried, stopped, restarted and deleted; records and their errors; access
// rights; a pid that is not the service's; a program that ignores SIGTERM;
// the services the machine provides, and the network settings of a new
// registry.
#include "platform/services.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/registry.h"
#include "platform/tests/temp_root.h"

namespace {

// Ends with a separator so that a service name can be appended directly.
constexpr char kServices[] = "SYSTEM\\CurrentControlSet\\Services\\";

// Only the program's path is quoted, so it stays one argument even with spaces in it. `arguments`
// is appended as it is, and "sleep 30000" reaches the program as two.
std::string child_command(const char* arguments) {
  std::string line;
  win_append_quoted_argument(&line, ZEL_TEST_CHILD);
  return line + " " + arguments;
}

// Each test has its own root and one manager handle with full access. Services made or opened
// through the helpers are collected in opened_, and the tests look at the records straight through
// the registry to check what the service calls wrote.
class ServicesTest : public ::testing::Test {
 protected:
  ServicesTest() {
    // root_ is already in place when the body runs. Dropping the connection held from before makes
    // the calls that follow open the store anew, under this root.
    win_registry_reset();
    manager_ = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    EXPECT_NE(manager_, nullptr);
  }
  ~ServicesTest() override {
    // A test that stopped half-way leaves no program of its own running.
    SERVICE_STATUS ignored{};
    // Stopping needs an open handle, so it comes before closing. It fails for services already
    // stopped or deleted, which is fine here.
    for (SC_HANDLE handle : opened_) ControlService(handle, SERVICE_CONTROL_STOP, &ignored);
    for (SC_HANDLE handle : opened_) CloseServiceHandle(handle);
    CloseServiceHandle(manager_);
    win_services_set_test_network(-1);
    // The connection is closed while the root still exists; root_ is destroyed after this body.
    win_registry_reset();
  }

  // Returns null on failure and leaves the error for the caller's GetLastError. Handles that are
  // null are not recorded, so the destructor sees real ones only.
  SC_HANDLE create(const char* name, const std::string& command,
                   DWORD start = SERVICE_DEMAND_START) {
    SC_HANDLE service = CreateServiceA(manager_, name, nullptr, SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, start, SERVICE_ERROR_NORMAL,
                                       command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    if (service != nullptr) opened_.push_back(service);
    return service;
  }
  // Opening a service again gives a further handle with rights of its own, which is how tests get
  // a narrow one next to the full one.
  SC_HANDLE open(const char* name, DWORD access = SERVICE_ALL_ACCESS) {
    SC_HANDLE service = OpenServiceA(manager_, name, access);
    if (service != nullptr) opened_.push_back(service);
    return service;
  }
  // If the query fails, the zeroed status gives 0, which is none of the service states, so
  // comparisons with a real state fail as well.
  static DWORD state(SC_HANDLE service) {
    SERVICE_STATUS status{};
    EXPECT_TRUE(QueryServiceStatus(service, &status));
    return status.dwCurrentState;
  }
  // The two marks in angle brackets tell a missing key from a missing value; a text that is
  // present but empty gives an empty string.
  static std::string text_value(const std::string& key_name, const char* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      return "<no key>";
    }
    char data[1024] = "";
    // One byte is kept back. The array starts zeroed, so even a text stored without its NUL ends
    // inside the buffer.
    DWORD size = sizeof data - 1;
    const LONG error =
        RegQueryValueExA(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    return error == ERROR_SUCCESS ? std::string(data) : "<no value>";
  }
  static DWORD dword_value(const std::string& key_name, const char* value) {
    HKEY key = nullptr;
    // What comes back when the key or the value is missing, so that neither can be taken for a 0
    // read from the store.
    DWORD data = 0xFFFFFFFFu;
    DWORD size = sizeof data;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_name.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
      RegQueryValueExA(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size);
      RegCloseKey(key);
    }
    return data;
  }
  // Whether `pid` still runs (a zombie has ended).
  static bool runs(pid_t pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* file = fopen(path, "r");
    // No entry under /proc means that the process has ended and has been reaped.
    if (file == nullptr) return false;
    char text[512] = "";
    const size_t got = fread(text, 1, sizeof text - 1, file);
    fclose(file);
    text[got] = '\0';
    // The state letter follows the program name, which stands in parentheses and may hold spaces
    // or parentheses itself. For "12 (a) b) S" just the last one leads to the S.
    const char* close = strrchr(text, ')');
    return close != nullptr && close[1] == ' ' && close[2] != 'Z' && close[2] != 'X';
  }

  TempPlatformRoot root_;
  SC_HANDLE manager_ = nullptr;
  std::vector<SC_HANDLE> opened_;
};

TEST_F(ServicesTest, TestProgramRunsAsServiceFromStartToDelete) {
  SC_HANDLE service = create("ZelTestService", child_command("sleep"));
  ASSERT_NE(service, nullptr);
  const std::string record = std::string(kServices) + "ZelTestService";
  // The record must hold the command line as it was given, with the service's own name as display
  // name because none was passed.
  EXPECT_EQ(text_value(record, "ImagePath"), child_command("sleep"));
  EXPECT_EQ(text_value(record, "DisplayName"), "ZelTestService");
  EXPECT_EQ(text_value(record, "ObjectName"), "LocalSystem");
  EXPECT_EQ(dword_value(record, "Type"), SERVICE_WIN32_OWN_PROCESS);
  EXPECT_EQ(dword_value(record, "Start"), SERVICE_DEMAND_START);
  EXPECT_EQ(dword_value(record, "ErrorControl"), SERVICE_ERROR_NORMAL);
  EXPECT_EQ(state(service), SERVICE_STOPPED);

  // The further argument reaches the program: it sleeps for that long.
  const char* arguments[] = {"30000"};
  ASSERT_TRUE(StartServiceA(service, 1, arguments));
  EXPECT_EQ(state(service), SERVICE_RUNNING);
  // The running program is known by the pid noted in the Runtime key, so it has to be read while
  // the service runs.
  const pid_t pid = static_cast<pid_t>(dword_value(record + "\\Runtime", "ProcessId"));
  EXPECT_TRUE(runs(pid));
  EXPECT_NE(getsid(pid), getsid(0));  // detached: a session of its own
  EXPECT_FALSE(StartServiceA(service, 1, arguments));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);

  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_INTERROGATE, &status));
  EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
  EXPECT_EQ(status.dwControlsAccepted, SERVICE_ACCEPT_STOP);

  const auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  // Ending before the full wait is over means that the program went at the first request and did
  // not have to be killed.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(WIN_SERVICE_STOP_WAIT_MS));
  EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
  // The program must be gone by the time the stop call returns, not some time later.
  EXPECT_FALSE(runs(pid));
  EXPECT_EQ(state(service), SERVICE_STOPPED);
  EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
  EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_INTERROGATE, &status));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);

  // It starts again after a stop, and is stopped again before it goes.
  ASSERT_TRUE(StartServiceA(service, 1, arguments));
  // Read again because the second start is a new process; the old pid would say nothing about it.
  const pid_t second = static_cast<pid_t>(dword_value(record + "\\Runtime", "ProcessId"));
  EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_FALSE(runs(second));
  ASSERT_TRUE(DeleteService(service));
  // After the deletion the name is unknown to the manager, and the record's key is gone from the
  // registry.
  EXPECT_EQ(OpenServiceA(manager_, "ZelTestService", SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
  EXPECT_EQ(text_value(record, "ImagePath"), "<no key>");
  // The handle outlives its record; calls on it say the service is gone.
  EXPECT_FALSE(QueryServiceStatus(service, &status));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
}

TEST_F(ServicesTest, ProgramThatEndsByItselfReadsAsStopped) {
  SC_HANDLE service = create("Brief", child_command("exit 0"));
  ASSERT_NE(service, nullptr);
  ASSERT_TRUE(StartServiceA(service, 0, nullptr));
  DWORD current = SERVICE_RUNNING;
  // Nobody stops this service, so the test asks again and again: 200 rounds of 10 ms give the
  // program about two seconds to end.
  for (int i = 0; i < 200 && current == SERVICE_RUNNING; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    current = state(service);
  }
  EXPECT_EQ(current, SERVICE_STOPPED);
}

TEST_F(ServicesTest, ProgramThatIgnoresTermIsKilledAfterTheWait) {
  // An ignored signal stays ignored across exec, so the sleep that replaces the shell under the
  // same pid does not react to SIGTERM either.
  SC_HANDLE service = create("Stubborn", "/bin/sh -c \"trap '' TERM; exec sleep 30\"");
  ASSERT_NE(service, nullptr);
  ASSERT_TRUE(StartServiceA(service, 0, nullptr));
  const pid_t pid =
      static_cast<pid_t>(dword_value(std::string(kServices) + "Stubborn\\Runtime", "ProcessId"));
  // Without this pause the stop could arrive before the shell has run its trap, and SIGTERM would
  // simply end it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the trap is set
  const auto before = std::chrono::steady_clock::now();
  SERVICE_STATUS status{};
  EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  // The program has to be given the whole wait before it is killed, so the call may not return
  // sooner.
  EXPECT_GE(std::chrono::steady_clock::now() - before,
            std::chrono::milliseconds(WIN_SERVICE_STOP_WAIT_MS));
  EXPECT_FALSE(runs(pid));
  EXPECT_EQ(state(service), SERVICE_STOPPED);
}

TEST_F(ServicesTest, RecordedPidOfAnotherProcessIsNotTheService) {
  SC_HANDLE service = create("Reused", child_command("sleep 30000"));
  ASSERT_NE(service, nullptr);
  // The record names this very process, but with another start time: a pid
  // handed out again. It must read as stopped and never be signalled.
  HKEY runtime = nullptr;
  // The Runtime key is written by hand, with no start before it, to give the record a pid that the
  // service never had.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kServices) + "Reused\\Runtime").c_str(),
                            0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &runtime,
                            nullptr),
            ERROR_SUCCESS);
  const DWORD pid = static_cast<DWORD>(getpid());
  // This process did not start at time 1, so pid and start time together do not match any running
  // program.
  const uint64_t other_start = 1;
  RegSetValueExA(runtime, "ProcessId", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&pid), 4);
  RegSetValueExA(runtime, "ProcessStart", 0, REG_BINARY,
                 reinterpret_cast<const BYTE*>(&other_start), sizeof other_start);
  RegCloseKey(runtime);
  EXPECT_EQ(state(service), SERVICE_STOPPED);
  SERVICE_STATUS status{};
  // A stop that went by the pid alone would send its signal to this test process.
  EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
}

TEST_F(ServicesTest, RecordsAndTheirErrors) {
  ASSERT_NE(create("Twice", child_command("sleep 10")), nullptr);
  EXPECT_EQ(create("Twice", child_command("sleep 10")), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_EXISTS);
  EXPECT_EQ(create("TWICE", child_command("sleep 10")), nullptr);  // names ignore case
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_EXISTS);
  EXPECT_NE(open("twice", SERVICE_QUERY_STATUS), nullptr);
  EXPECT_EQ(open("Missing"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
  // A key below the services key that holds no service record is none.
  EXPECT_EQ(open("Tcpip"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);

  // An empty name is none, and a separator of either kind would reach into another key when
  // appended to the services path.
  for (const char* name : {"", "a\\b", "a/b"}) {
    EXPECT_EQ(create(name, child_command("sleep 10")), nullptr) << name;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME) << name;
  }
  EXPECT_EQ(create("NoProgram", ""), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // A disabled service can be created and opened like any other; it is the start that is refused.
  SC_HANDLE disabled = create("Off", child_command("sleep 10"), SERVICE_DISABLED);
  ASSERT_NE(disabled, nullptr);
  EXPECT_FALSE(StartServiceA(disabled, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DISABLED);

  // The command is not looked up at creation, so a missing program shows only at the start, and
  // the service then still reads as stopped.
  SC_HANDLE missing = create("NotThere", "Z:\\no\\such\\program.exe");
  ASSERT_NE(missing, nullptr);
  EXPECT_FALSE(StartServiceA(missing, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(state(missing), SERVICE_STOPPED);

  SERVICE_STATUS status{};
  // The service is not running, yet the error is about the control code, so an unsupported code is
  // turned down before the state is looked at.
  EXPECT_FALSE(ControlService(disabled, SERVICE_CONTROL_PAUSE, &status));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_SERVICE_CONTROL);
}

TEST_F(ServicesTest, HandlesAllowOnlyWhatTheyWereOpenedWith) {
  ASSERT_NE(create("Narrow", child_command("sleep 10")), nullptr);
  // The service was created with full access, but this second handle holds one right, so the
  // start, stop and deletion through it are denied.
  SC_HANDLE reader = open("Narrow", SERVICE_QUERY_STATUS);
  ASSERT_NE(reader, nullptr);
  SERVICE_STATUS status{};
  EXPECT_TRUE(QueryServiceStatus(reader, &status));
  EXPECT_FALSE(StartServiceA(reader, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(ControlService(reader, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteService(reader));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  // Closed by hand below and kept out of opened_, because the second close is part of the test.
  SC_HANDLE connect = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  ASSERT_NE(connect, nullptr);
  EXPECT_EQ(CreateServiceA(connect, "Denied", nullptr, SERVICE_ALL_ACCESS,
                           SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                           "x.exe", nullptr, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // A manager handle is no service handle, and a closed handle is none.
  EXPECT_FALSE(QueryServiceStatus(reinterpret_cast<SC_HANDLE>(connect), &status));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(CloseServiceHandle(connect));
  EXPECT_FALSE(CloseServiceHandle(connect));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(ServicesTest, ManagerOfThisMachineOnly) {
  char name[256];
  DWORD size = sizeof name;
  ASSERT_TRUE(GetComputerNameA(name, &size));
  // An empty name, the plain computer name and the name with two leading backslashes all stand for
  // this machine.
  for (const std::string& machine : {std::string(), std::string(name), "\\\\" + std::string(name)}) {
    SC_HANDLE manager = OpenSCManagerA(machine.c_str(), "ServicesActive", SC_MANAGER_CONNECT);
    EXPECT_NE(manager, nullptr) << machine;
    CloseServiceHandle(manager);
  }
  EXPECT_EQ(OpenSCManagerA("\\\\another-machine-entirely", nullptr, SC_MANAGER_CONNECT), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  // The machine is fine here and the database name is not, which has an error of its own.
  EXPECT_EQ(OpenSCManagerA(nullptr, "ServicesFailed", SC_MANAGER_CONNECT), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_DATABASE_DOES_NOT_EXIST);
}

TEST_F(ServicesTest, MachineServicesFollowNetworkingAndStopMarks) {
  // Fixes the answer about networking, so the result does not depend on the machine that runs the
  // test.
  win_services_set_test_network(1);
  // No test creates these; they can be opened in a new store and read as running while networking
  // is on.
  for (const char* name : {"LanmanWorkstation", "LanmanServer", "SimpTCP", "LmHosts"}) {
    SC_HANDLE service = open(name);
    ASSERT_NE(service, nullptr) << name;
    EXPECT_EQ(state(service), SERVICE_RUNNING) << name;
  }
  SC_HANDLE service = open("LmHosts");
  ASSERT_NE(service, nullptr);
  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(state(service), SERVICE_STOPPED);
  EXPECT_EQ(state(open("SimpTCP")), SERVICE_RUNNING);  // the others are left alone
  ASSERT_TRUE(StartServiceA(service, 0, nullptr));
  EXPECT_EQ(state(service), SERVICE_RUNNING);

  // The state follows networking at the next query, without any call on the service in between,
  // and a start then fails for the dependency.
  win_services_set_test_network(0);
  EXPECT_EQ(state(service), SERVICE_STOPPED);
  EXPECT_FALSE(StartServiceA(service, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DEPENDENCY_FAIL);
}

TEST_F(ServicesTest, NewStoreHoldsTheMachinesNetworkSettings) {
  // The interface and gateway of the default route, read here on their own.
  std::string interface;
  std::string gateway;
  if (FILE* routes = fopen("/proc/net/route", "r")) {
    char line[512];
    while (interface.empty() && fgets(line, sizeof line, routes) != nullptr) {
      char name[64];
      unsigned destination = 1;
      unsigned via = 0;
      unsigned mask = 1;
      // Four fields have to be converted. The heading line yields just two: the name and the "De"
      // of "Destination", which reads as hex, before the next field fails. Destination and mask
      // must both be 0 for the default route.
      if (sscanf(line, "%63s %x %x %*s %*s %*s %*s %x", name, &destination, &via, &mask) == 4 &&
          destination == 0 && mask == 0) {
        interface = name;
        // The file prints the address as a number, but its bytes lie in memory in address order:
        // on a little-endian machine 0102000A is 0a 00 02 01, so 10.0.2.1.
        const unsigned char* b = reinterpret_cast<const unsigned char*>(&via);
        char dotted[32];
        snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
        // A default route without a gateway has 0 here; the text then stays empty, and the stored
        // value is expected to be empty too.
        if (via != 0) gateway = dotted;
      }
    }
    fclose(routes);
  }
  if (interface.empty()) GTEST_SKIP() << "no default route on this machine";
  EXPECT_EQ(text_value(std::string(kServices) + "Tcpip\\Linkage", "Bind"), "\\Device\\" + interface);
  EXPECT_EQ(text_value(std::string(kServices) + interface + "\\Parameters\\Tcpip", "DefaultGateway"),
            gateway);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kServices) + "NetBIOS\\Linkage").c_str(),
                          0, KEY_READ, &key),
            ERROR_SUCCESS);
  BYTE lana[12] = {};
  DWORD size = sizeof lana;
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueExA(key, "LanaMap", nullptr, &type, lana, &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(lana[0], 1);
}

TEST_F(ServicesTest, SeedTakesTheDefaultRouteNotAHalfOfTheAddressSpace) {
  // A VPN splits the address space in 0.0.0.0/1 and 128.0.0.0/1, listed
  // before the real default route; only destination and mask 0 count.
  const std::string routes = root_.root() + "/route";
  FILE* file = fopen(routes.c_str(), "w");
  ASSERT_NE(file, nullptr);
  fputs("Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "tun0\t00000000\t0100080A\t0003\t0\t0\t0\t00000080\t0\t0\t0\n"
        "tun0\t00000080\t0100080A\t0003\t0\t0\t0\t00000080\t0\t0\t0\n"
        "eth9\t00000000\t0102000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
        file);
  fclose(file);
  // Must come before the reset, so that the seeding already reads this table and not the machine's
  // own.
  win_registry_seed_set_route_file(routes.c_str());
  win_registry_reset();  // the next call makes and seeds a new store
  const std::string bind = text_value(std::string(kServices) + "Tcpip\\Linkage", "Bind");
  const std::string gateway =
      text_value(std::string(kServices) + "eth9\\Parameters\\Tcpip", "DefaultGateway");
  // Put back as soon as both values are read, so that later stores are seeded from the usual
  // table.
  win_registry_seed_set_route_file(nullptr);
  EXPECT_EQ(bind, "\\Device\\eth9");
  EXPECT_EQ(gateway, "10.0.2.1");
}

}  // namespace
