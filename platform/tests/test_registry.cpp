// Tests of the registry store: values of every type across processes, sizes
// and small buffers, names without regard to case, enumeration, deletion,
// volatile keys and the boot id, concurrent writers, a writer killed in the
// middle, injected write faults, and access lists.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/tests/temp_root.h"
#include "platform/tests/writer_process.h"

namespace {

// The size is passed in because a string built from a bare literal would stop at its first NUL,
// and many of the values here hold NULs that belong to the stored data.
std::string bytes(const char* text, size_t size) { return std::string(text, size); }

// Two lowercase digits for each byte, so 6f 00 00 80 becomes "6f000080". Empty data becomes "-",
// which keeps a visible argument on the writer's command line.
std::string hex_of(const std::string& data) {
  if (data.empty()) return "-";
  std::string out;
  char pair[3];
  // The unsigned type matters: a signed char of 0x80 would widen to ffffff80, and the three-byte
  // buffer would cut that to "ff".
  for (unsigned char c : data) {
    snprintf(pair, sizeof pair, "%02x", c);
    out += pair;
  }
  return out;
}

// googletest builds a new fixture for each test, so each one works under its own TempPlatformRoot.
// Handles got through create and open are collected in opened_ and closed at the end; a test that
// calls the Reg functions directly must add its handle itself or close it.
class RegistryTest : public ::testing::Test {
 protected:
  // The body runs before the members are destroyed, so the keys are closed while root_ still
  // stands. The test uid and the injected fault are set through free functions, not held in the
  // fixture, so they are put back here for the next test.
  ~RegistryTest() override {
    for (HKEY key : opened_) RegCloseKey(key);
    win_registry_set_test_uid(-1);
    win_fault_reset();
  }

  // Creates (or opens) `path` below HKLM with full access; closed at the end.
  HKEY create(const char* path, DWORD options = REG_OPTION_NON_VOLATILE,
              HKEY root = HKEY_LOCAL_MACHINE) {
    HKEY key = nullptr;
    // EXPECT is used because the fatal ASSERT macros return without a value and so cannot stand in
    // a function that returns a handle.
    EXPECT_EQ(
        RegCreateKeyExA(root, path, 0, nullptr, options, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS)
        << path;
    opened_.push_back(key);
    return key;
  }
  // Gives back the call's answer instead of checking it, so that tests can expect refusals as
  // well. The handle is recorded for closing on success only; `key` must point to a variable.
  LONG open(const char* path, DWORD access, HKEY* key, HKEY root = HKEY_LOCAL_MACHINE) {
    const LONG result = RegOpenKeyExA(root, path, 0, access, key);
    if (result == ERROR_SUCCESS) opened_.push_back(*key);
    return result;
  }
  // Stores exactly the bytes of `data`. A text's closing NUL is therefore part of what the caller
  // passes: bytes("kept\0", 5) stores five bytes, while "abc" stores three and no NUL.
  static void set(HKEY key, const char* name, DWORD type, const std::string& data) {
    EXPECT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS)
        << name;
  }
  // The number is stored as its bytes in memory, which is why the tests compare 1 with 01 00 00
  // 00, the little-endian order.
  static void set_dword(HKEY key, const char* name, DWORD value) {
    set(key, name, REG_DWORD, std::string(reinterpret_cast<const char*>(&value), sizeof value));
  }
  // The value's data (and type); `result` gets the call's answer.
  static std::string query(HKEY key, const char* name, DWORD* type = nullptr,
                           LONG* result = nullptr) {
    DWORD size = 0;
    // The first call passes no buffer and learns the size; the second fetches the data into a
    // string of that size. If the first fails, its error is the answer and no second call is made.
    LONG answer = RegQueryValueExA(key, name, nullptr, type, nullptr, &size);
    std::string data(size, '\0');
    if (answer == ERROR_SUCCESS) {
      answer =
          RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(data.data()), &size);
      // The second call writes the length it really delivered into `size`, and the string follows
      // it.
      data.resize(size);
    }
    if (result != nullptr) *result = answer;
    // A failure gives an empty string, which looks the same as a stored empty value. Tests that
    // must tell them apart pass `result`.
    return answer == ERROR_SUCCESS ? data : std::string();
  }
  // Walks the indexes from 0 until a call does not succeed. That is normally the end of the list,
  // but a refused call ends it too, so a handle without the right to enumerate gives an empty
  // list.
  static std::vector<std::string> subkeys(HKEY key) {
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0;; ++i) {
      // Set anew in each round: the call takes the buffer's capacity here and leaves the name's
      // length without its NUL, which would be too small a capacity for a longer name next.
      DWORD size = sizeof name;
      if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        break;
      names.emplace_back(name, size);
    }
    return names;
  }
  // The same walk as in subkeys, over values. The data pointers are null because the names alone
  // are wanted; the order is the one the store gives, which the enumeration test relies on.
  static std::vector<std::string> value_names(HKEY key) {
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0;; ++i) {
      DWORD size = sizeof name;
      if (RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        break;
      names.emplace_back(name, size);
    }
    return names;
  }

  TempPlatformRoot root_;
  // Handles that the destructor closes. Entries may be stale by then, for example when a test
  // deleted the key, so the result of closing them is not checked.
  std::vector<HKEY> opened_;
};

// One value as the round trip needs it: `data` holds the raw bytes to be stored and to be read
// back, any closing NUL included.
struct TypedValue {
  const char* name;
  DWORD type;
  std::string data;
};

// Both the writer's arguments and the later check are built from this one list, so the two sides
// cannot drift apart. It covers an embedded NUL, bytes above 0x7f, empty data and the key's
// unnamed default value.
const std::vector<TypedValue>& every_type() {
  static const std::vector<TypedValue> values = {
      {"Text", REG_SZ, bytes("C:\\kvx\\bin\0", 11)},
      {"Expandable", REG_EXPAND_SZ, bytes("%SystemRoot%\\x\0", 15)},
      {"Number", REG_DWORD, bytes("\x6f\x00\x00\x80", 4)},
      {"Binary", REG_BINARY, bytes("\x00\xff\x00\x01", 4)},
      {"Empty", REG_BINARY, ""},
      {"List", REG_MULTI_SZ, bytes("one\0two words\0\0", 16)},
      {"", REG_SZ, bytes("default\0", 8)},
  };
  return values;
}

// The values are written by another process, so what is read here has to come from the store and
// not from memory of this process.
TEST_F(RegistryTest, ValuesOfEveryTypeOutliveTheProcessThatWroteThem) {
  std::vector<std::string> arguments = {"set", "Software\\KVX\\Types"};
  for (const TypedValue& value : every_type()) {
    // Three arguments for each value: name, type in decimal, data in hex. The number goes over as
    // "Number", "4", "6f000080".
    arguments.insert(arguments.end(), {value.name, std::to_string(value.type), hex_of(value.data)});
  }
  WriterProcess writer(arguments);
  // Nothing may be read before the writer has ended, and a failed writer would make the
  // comparisons below meaningless.
  ASSERT_EQ(writer.wait(), 0u);

  HKEY key = nullptr;
  // The path differs in case from the one the writer used, so this also checks that another
  // process's keys are matched without case.
  ASSERT_EQ(open("SOFTWARE\\kvx\\TYPES", KEY_READ, &key), ERROR_SUCCESS);
  for (const TypedValue& value : every_type()) {
    DWORD type = 0;
    LONG result = 0;
    EXPECT_EQ(query(key, value.name, &type, &result), value.data) << value.name;
    EXPECT_EQ(result, ERROR_SUCCESS) << value.name;
    EXPECT_EQ(type, value.type) << value.name;
  }
}

TEST_F(RegistryTest, StoreIsMadeAtFirstUseForItsOwnerAlone) {
  const std::string path = root_.root() + "/registry.db";
  // Setting up the root makes no store; the file has to come from the first registry call.
  EXPECT_FALSE(std::filesystem::exists(path));
  HKEY key = nullptr;
  // The call fails because the key is not there, yet it is enough to bring the store into being.
  EXPECT_EQ(open("Software", KEY_READ, &key), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries. What remains must be 0600: read
  // and write for the owner, nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(RegistryTest, QueryGivesSizesAndRefusesSmallBuffers) {
  HKEY key = create("Software\\KVX");
  set(key, "Path", REG_SZ, bytes("C:\\kvx\0", 7));

  DWORD type = 0;
  DWORD size = 0;
  // Without a buffer the call succeeds and reports the size: six characters of text and the NUL
  // make 7.
  EXPECT_EQ(RegQueryValueExA(key, "Path", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(type, REG_SZ);

  char buffer[16];
  // The filler shows whether a refused call wrote anything into the buffer.
  memset(buffer, 'x', sizeof buffer);
  // One byte too few for the 7 that are stored. The call must report the size needed and not hand
  // over a cut text.
  size = 6;
  EXPECT_EQ(RegQueryValueExA(key, "Path", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(buffer[0], 'x');  // left alone

  size = 7;
  EXPECT_EQ(RegQueryValueExA(key, "Path", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "C:\\kvx");

  // A buffer whose capacity is not given cannot be filled within bounds, so the call is refused
  // outright.
  EXPECT_EQ(
      RegQueryValueExA(key, "Path", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), nullptr),
      static_cast<LONG>(ERROR_INVALID_PARAMETER));
  size = sizeof buffer;
  EXPECT_EQ(
      RegQueryValueExA(key, "Missing", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
      static_cast<LONG>(ERROR_FILE_NOT_FOUND));

  // Text stored without its NUL reads back terminated when there is room.
  set(key, "Bare", REG_SZ, "abc");
  // Filled again so that a NUL after "abc" can come only from the call; without one, the string
  // comparison would run on into the x's.
  memset(buffer, 'x', sizeof buffer);
  size = sizeof buffer;
  EXPECT_EQ(RegQueryValueExA(key, "Bare", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_SUCCESS);
  // The size stays 3, the bytes stored. The added NUL is a help to the reader and is not counted.
  EXPECT_EQ(size, 3u);
  EXPECT_STREQ(buffer, "abc");
}

TEST_F(RegistryTest, NamesMatchWithoutCaseAndKeepTheirFirstCase) {
  HKEY key = create("Software\\MixedCase");
  set_dword(key, "PortNumber", 1);
  set_dword(key, "PORTNUMBER", 2);  // the same value
  HKEY again = nullptr;
  ASSERT_EQ(open("SOFTWARE\\mixedcase", KEY_READ, &again), ERROR_SUCCESS);
  EXPECT_EQ(query(again, "portnumber"), bytes("\x02\0\0\0", 4));
  // One name shows that the second call changed the value instead of adding another, and its
  // spelling is that of the first call although the data is that of the second.
  EXPECT_EQ(value_names(again), std::vector<std::string>{"PortNumber"});

  DWORD disposition = 0;
  HKEY same = nullptr;
  // Creating under another spelling must find the existing key, which the disposition tells. The
  // handle comes from a direct call, so it is recorded by hand below.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "software\\MIXEDCASE", 0, nullptr, 0, KEY_READ,
                            nullptr, &same, &disposition),
            ERROR_SUCCESS);
  opened_.push_back(same);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  HKEY software = nullptr;
  ASSERT_EQ(open("software", KEY_READ, &software), ERROR_SUCCESS);
  // The listing still shows the key as it was first spelled, after being opened and created again
  // in other cases.
  EXPECT_EQ(subkeys(software), std::vector<std::string>{"MixedCase"});
}

TEST_F(RegistryTest, CreatesEveryMissingKeyOnThePath) {
  DWORD disposition = 0;
  HKEY key = nullptr;
  // Four levels are missing at the start, and the separator at the end is accepted as part of the
  // path to "b".
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\KVX\\a\\b\\", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  opened_.push_back(key);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  HKEY middle = nullptr;
  EXPECT_EQ(open("Software\\KVX\\a", KEY_READ, &middle), ERROR_SUCCESS);
  // The key in between is a real key that can be opened, with "b" as its one child.
  EXPECT_EQ(subkeys(middle), std::vector<std::string>{"b"});

  // An empty component or a leading separator is no key name.
  for (const char* bad : {"Software\\\\KVX", "\\Software"}) {
    HKEY none = nullptr;
    // Creating and opening must refuse the same malformed paths with the same error, so that
    // neither can reach a key the other cannot name.
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, bad, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &none, nullptr),
              ERROR_BADKEY)
        << bad;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, bad, 0, KEY_READ, &none), ERROR_BADKEY) << bad;
  }
}

TEST_F(RegistryTest, EnumeratesSubkeysByNameAndValuesInTheOrderSet) {
  // Keys are made in the order gamma, Alpha, beta and must come back sorted; values are set in the
  // order zeta, Eta, iota and must come back just so.
  HKEY key = create("Software\\List");
  for (const char* name : {"gamma", "Alpha", "beta"})
    create((std::string("Software\\List\\") + name).c_str());
  for (const char* name : {"zeta", "Eta", "iota"}) set_dword(key, name, 7);
  set_dword(key, "zeta", 8);  // setting again keeps its place
  EXPECT_EQ(subkeys(key), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  EXPECT_EQ(value_names(key), (std::vector<std::string>{"zeta", "Eta", "iota"}));

  char name[8];
  DWORD size = 5;  // "Alpha" needs 6 with its NUL
  EXPECT_EQ(RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
  // The three subkeys have indexes 0 to 2, so 3 is the first one past the end.
  size = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(key, 3, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);

  DWORD type = 0;
  DWORD value = 0;
  DWORD value_size = sizeof value;
  size = sizeof name;
  // Name and data come from one call, each with its own capacity. The size then reads 4, the
  // letters of "zeta" without the NUL, and the data is 8 from the second setting.
  ASSERT_EQ(RegEnumValueA(key, 0, name, &size, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                          &value_size),
            ERROR_SUCCESS);
  EXPECT_STREQ(name, "zeta");
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, 8u);
  size = sizeof name;
  EXPECT_EQ(RegEnumValueA(key, 3, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, DeletesLeafKeysWithTheirValuesOnly) {
  HKEY parent = create("Software\\Gone");
  HKEY child = create("Software\\Gone\\Child");
  set_dword(child, "v", 1);
  set_dword(parent, "w", 2);

  // A key that still has a child is not deleted; its subkey has to go first.
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Gone"),
            static_cast<LONG>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(RegDeleteKeyA(parent, "CHILD"), ERROR_SUCCESS);
  // Deleting again, under the first spelling, finds nothing: the deletion under "CHILD" took this
  // very key.
  EXPECT_EQ(RegDeleteKeyA(parent, "Child"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  LONG result = 0;
  query(child, "v", nullptr, &result);
  EXPECT_EQ(result, ERROR_KEY_DELETED);  // a handle left on a deleted key

  HKEY again = create("Software\\Gone\\Child");  // made anew, without the old value
  // The new key has the same path as the deleted one, so finding "v" here would mean that values
  // had outlived their key.
  query(again, "v", nullptr, &result);
  EXPECT_EQ(result, static_cast<LONG>(ERROR_FILE_NOT_FOUND));

  // Values too are deleted without regard to case: "W" removes "w", and the second call finds
  // nothing left.
  EXPECT_EQ(RegDeleteValueA(parent, "W"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(parent, "w"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""),
            static_cast<LONG>(ERROR_ACCESS_DENIED));  // a hive
}

TEST_F(RegistryTest, ClosingKnowsItsHandles) {
  HKEY key = nullptr;
  // Called directly because the fixture's create would record the handle for closing, and this
  // test closes it by itself.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, nullptr, 0, KEY_READ, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // A closed handle is refused from then on, both by a second close and by a query.
  EXPECT_EQ(RegCloseKey(key), static_cast<LONG>(ERROR_INVALID_HANDLE));
  LONG result = 0;
  query(key, "x", nullptr, &result);
  EXPECT_EQ(result, static_cast<LONG>(ERROR_INVALID_HANDLE));
  // The predefined roots are accepted by the close call as well, although no call had to open
  // them.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

TEST_F(RegistryTest, VolatileKeysEndWithTheBoot) {
  // Sets the boot id before the first registry call, so the keys below are made under "boot-one".
  // Changing the variable later stands in for a restart.
  SetEnvironmentVariableA("ZEL_BOOT_ID", "boot-one");
  HKEY lasting = create("Software\\KVX\\lasting");
  set_dword(lasting, "kept", 1);
  HKEY map = create("Software\\KVX\\volatile_portmap", REG_OPTION_VOLATILE);
  set_dword(map, "rpc:391788:1", 600);
  create("Software\\KVX\\volatile_portmap\\inner", REG_OPTION_VOLATILE);
  HKEY refused = nullptr;
  // A lasting key below a volatile one would lose its parent at the next boot, so the creation is
  // refused.
  EXPECT_EQ(RegCreateKeyExA(map, "lasting", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &refused, nullptr),
            ERROR_CHILD_MUST_BE_VOLATILE);

  SetEnvironmentVariableA("ZEL_BOOT_ID", "boot-two");  // the machine started again
  HKEY key = nullptr;
  EXPECT_EQ(open("Software\\KVX\\volatile_portmap", KEY_READ, &key),
            static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  LONG result = 0;
  // The handle from before the change says that its key was deleted, whereas opening by path says
  // that there is no such key.
  query(map, "rpc:391788:1", nullptr, &result);
  EXPECT_EQ(result, ERROR_KEY_DELETED);
  // The handle to the lasting key goes on working across the change of boot id, with its value
  // intact.
  EXPECT_EQ(query(lasting, "kept"), bytes("\x01\0\0\0", 4));
  HKEY kvx = nullptr;
  ASSERT_EQ(open("Software\\KVX", KEY_READ, &kvx), ERROR_SUCCESS);
  // The volatile key is gone from the listing too, and its child "inner" went with it without
  // having been deleted first.
  EXPECT_EQ(subkeys(kvx), std::vector<std::string>{"lasting"});
  // A null value removes the variable, so the tests that follow do not run under this boot id.
  SetEnvironmentVariableA("ZEL_BOOT_ID", nullptr);
}

TEST_F(RegistryTest, TwoWritersAtOnceLoseNothing) {
  constexpr int kCount = 300;
  // Both start on a store that is not there yet: they make it at once too.
  WriterProcess first({"many", "Software\\KVX\\Race", "A", std::to_string(kCount)});
  WriterProcess second({"many", "Software\\KVX\\Race", "B", std::to_string(kCount)});
  // Both writers must have ended before the values are counted.
  EXPECT_EQ(first.wait(), 0u);
  EXPECT_EQ(second.wait(), 0u);
  HKEY key = nullptr;
  ASSERT_EQ(open("Software\\KVX\\Race", KEY_READ, &key), ERROR_SUCCESS);
  // The prefixes keep the names apart, A0 to A299 and B0 to B299, so nothing is overwritten and
  // all 600 must be there.
  EXPECT_EQ(value_names(key).size(), 2u * kCount);
  for (const char* prefix : {"A", "B"}) {
    for (int i = 0; i < kCount; ++i) {
      const std::string name = prefix + std::to_string(i);
      DWORD value = 0;
      DWORD size = sizeof value;
      ASSERT_EQ(RegQueryValueExA(key, name.c_str(), nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(&value), &size),
                ERROR_SUCCESS)
          << name;
      // Each value holds its own index, so data stored under the wrong name would show as well as
      // a missing one.
      EXPECT_EQ(value, static_cast<DWORD>(i)) << name;
    }
  }
}

// Connections that find no store at the same moment all make it and
// write; none may fail for the others' locks.
TEST_F(RegistryTest, CallsThatMakeTheStoreTogetherAllSucceed) {
  constexpr int kThreads = 8;
  for (int round = 0; round < 10; ++round) {
    // The database goes together with its write-ahead log and shared-memory file; a log left
    // behind would not belong to the new database.
    for (const char* side : {"", "-wal", "-shm"})
      std::filesystem::remove(root_.root() + "/registry.db" + side);
    // A starting gate: each thread counts itself in and then waits for zero, so the first calls of
    // all eight come as close together as possible.
    std::atomic<int> waiting{kThreads};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      // `i` is captured by value because the loop changes it while the threads run. The rest is
      // captured by reference and stays alive until the join below.
      threads.emplace_back([&, i] {
        waiting--;
        while (waiting.load() > 0) std::this_thread::yield();
        HKEY key = nullptr;
        const DWORD value = static_cast<DWORD>(i);
        // The second call runs only if the first succeeded, so a thread counts as at most one
        // failure.
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\KVX\\Start", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS ||
            RegSetValueExA(key, ("w" + std::to_string(i)).c_str(), 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&value), sizeof value) != ERROR_SUCCESS) {
          failures++;
        }
        RegCloseKey(key);
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0) << "round " << round;
    HKEY key = nullptr;
    ASSERT_EQ(open("Software\\KVX\\Start", KEY_READ, &key), ERROR_SUCCESS);
    // The threads write w0 to w7, so a write that reported success but was lost would leave fewer
    // than eight names.
    EXPECT_EQ(value_names(key).size(), static_cast<size_t>(kThreads));
  }
}

TEST_F(RegistryTest, WriterKilledInTheMiddleLeavesTheStoreBefore) {
  // Large enough that one write takes a while, which gives the kill a chance to land inside it.
  constexpr size_t kMegabytes = 16;
  // A value written before any kill, read again after each one to show that other keys are not
  // harmed.
  HKEY kept = create("Software\\KVX\\Kept");
  set(kept, "before", REG_SZ, bytes("kept\0", 5));
  // Kills land at different points of the writer's rounds; whatever the
  // point, the store holds the state before the call it cut off.
  for (int delay : {0, 10, 50, 100, 170}) {
    WriterProcess writer({"big", "Software\\KVX\\Big", std::to_string(kMegabytes)});
    // Each line must be read before going on: once "round 2" has arrived, round 1 is stored and
    // the next write is about to run, and the delay counts from there.
    ASSERT_EQ(writer.read_line(), "round 1");
    ASSERT_EQ(writer.read_line(), "round 2");
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    writer.kill();

    EXPECT_EQ(query(kept, "before"), bytes("kept\0", 5));
    HKEY big = nullptr;
    ASSERT_EQ(open("Software\\KVX\\Big", KEY_READ, &big), ERROR_SUCCESS);
    LONG result = 0;
    const std::string data = query(big, "big", nullptr, &result);
    ASSERT_EQ(result, ERROR_SUCCESS);  // round 1 was complete before round 2 began
    // 16 shifted left by 20 is 16777216 bytes. The check also guards data[0] below against an
    // empty string.
    ASSERT_EQ(data.size(), kMegabytes << 20);
    // The value must consist of one repeated byte; two different ones would mean that parts of two
    // rounds were mixed.
    EXPECT_EQ(data.find_first_not_of(data[0]), std::string::npos) << "delay " << delay;
    // The fill byte has to be at least 1, so a value of the right size but made of zeros does not
    // pass.
    EXPECT_GE(data[0], 1);
  }
  set(kept, "after", REG_DWORD, bytes("\x05\0\0\0", 4));  // the store takes writes again
  EXPECT_EQ(query(kept, "after"), bytes("\x05\0\0\0", 4));
}

TEST_F(RegistryTest, InjectedWriteFaultLeavesTheStoreAsItWas) {
  HKEY key = create("Software\\KVX\\Faults");
  set_dword(key, "old", 1);
  const std::string large(64 * 1024, 'z');  // a call of many page writes
  int failures = 0;
  bool stored = false;
  // Each round puts the fault one write later and repeats the same call. Once `nth` lies beyond
  // the writes the call needs, it succeeds and the loop ends; the limit of 1000 stops it if that
  // never happens.
  for (int nth = 1; nth < 1000 && !stored; ++nth) {
    win_fault_set(WinFaultKind::write, nth);
    const LONG set_result =
        RegSetValueExA(key, "new", 0, REG_BINARY, reinterpret_cast<const BYTE*>(large.data()),
                       static_cast<DWORD>(large.size()));
    // The fault is taken away before reading back, so the queries show the store's state and not
    // the effect of another fault.
    win_fault_reset();
    LONG result = 0;
    const std::string now = query(key, "new", nullptr, &result);
    if (set_result == ERROR_SUCCESS) {
      stored = true;
      EXPECT_EQ(now, large);
    } else {
      ++failures;
      EXPECT_EQ(set_result, static_cast<LONG>(ERROR_DISK_FULL)) << nth;
      // After a failed call "new" must be wholly absent; a shorter or partly written value would
      // count as damage.
      EXPECT_EQ(result, static_cast<LONG>(ERROR_FILE_NOT_FOUND)) << nth;
    }
    EXPECT_EQ(query(key, "old"), bytes("\x01\0\0\0", 4)) << nth;
  }
  EXPECT_TRUE(stored);
  // More than one failure shows that the call was really cut off at several different writes, not
  // just at the first.
  EXPECT_GT(failures, 1);
}

// Access lists, seen by several users through the test seam for the
// caller's uid (the tests may run as root, who is always allowed).
TEST_F(RegistryTest, AccessListsBindOtherUsers) {
  const uint32_t me = 5001;
  const uint32_t other = 5002;
  const uint32_t third = 5003;
  win_registry_set_test_uid(me);  // makes the store, and so owns the machine hive
  HKEY shared = create("Software\\KVX\\shared");
  set_dword(shared, "v", 1);
  RegKeySecurity security = {};
  security.entry_count = 1;
  // Each entry pairs a uid with the rights it gets. This one gives any local user the reading and
  // setting of values, but no subkeys and no change of the list.
  security.entries[0] = {REG_ANY_LOCAL_USER, KEY_QUERY_VALUE | KEY_SET_VALUE};
  ASSERT_EQ(RegSetKeySecurity(shared, DACL_SECURITY_INFORMATION, &security), ERROR_SUCCESS);
  HKEY named = create("Software\\KVX\\named");
  // The struct is used again with entry_count still 1. This list names one user, so a third user
  // gets nothing from it.
  security.entries[0] = {other, KEY_READ};
  ASSERT_EQ(RegSetKeySecurity(named, DACL_SECURITY_INFORMATION, &security), ERROR_SUCCESS);
  create("Software\\KVX\\plain");  // the machine hive's default: everyone reads

  struct Case {
    uint32_t uid;
    const char* key;
    DWORD access;
    LONG expected;
  };
  const LONG denied = static_cast<LONG>(ERROR_ACCESS_DENIED);
  // A request is granted whole or not at all: KEY_ALL_ACCESS on the shared key is denied although
  // two of its rights are given. The owner and root get full access to "named" though its list
  // mentions neither.
  const Case cases[] = {
      {other, "Software\\KVX\\shared", KEY_QUERY_VALUE | KEY_SET_VALUE, ERROR_SUCCESS},
      {other, "Software\\KVX\\shared", KEY_ALL_ACCESS, denied},
      {other, "Software\\KVX\\shared", KEY_CREATE_SUB_KEY, denied},
      {other, "Software\\KVX\\shared", WRITE_DAC, denied},
      {other, "Software\\KVX\\named", KEY_READ, ERROR_SUCCESS},
      {third, "Software\\KVX\\named", KEY_QUERY_VALUE, denied},
      {other, "Software\\KVX\\plain", KEY_READ, ERROR_SUCCESS},
      {other, "Software\\KVX\\plain", KEY_SET_VALUE, denied},
      {0, "Software\\KVX\\named", KEY_ALL_ACCESS, ERROR_SUCCESS},   // root
      {me, "Software\\KVX\\named", KEY_ALL_ACCESS, ERROR_SUCCESS},  // the owner
  };
  for (const Case& c : cases) {
    // The uid has to be set before the open, since that is where the requested rights are weighed
    // against the list.
    win_registry_set_test_uid(c.uid);
    HKEY key = nullptr;
    EXPECT_EQ(open(c.key, c.access, &key), c.expected) << c.uid << " " << c.key << " " << c.access;
  }

  // What another user may do through the shared key: values, nothing more.
  win_registry_set_test_uid(other);
  HKEY key = nullptr;
  ASSERT_EQ(open("Software\\KVX\\shared", KEY_QUERY_VALUE | KEY_SET_VALUE, &key), ERROR_SUCCESS);
  set_dword(key, "rpc:1:1", 700);
  EXPECT_EQ(RegDeleteValueA(key, "v"), ERROR_SUCCESS);
  EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &security), denied);
  // The path starts from the hive instead of the narrow handle, and deletion is still denied to
  // this user.
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\KVX\\shared"), denied);
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyExA(key, "sub", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), denied);
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Mine", 0, nullptr, 0, KEY_READ, nullptr,
                            &sub, nullptr),
            denied);
  HKEY reader = nullptr;  // a handle allows only what it was opened with
  ASSERT_EQ(open("Software\\KVX\\plain", KEY_QUERY_VALUE, &reader), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(reader, "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>("\0\0\0\0"), 4),
            denied);
  // The answer is the missing right and not the null arguments, so the right is checked before the
  // parameters.
  EXPECT_EQ(RegEnumKeyExA(reader, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), denied);

  // Only root gives a key away.
  RegKeySecurity owner = {};
  owner.owner = third;
  win_registry_set_test_uid(me);
  EXPECT_EQ(RegSetKeySecurity(named, OWNER_SECURITY_INFORMATION, &owner),
            1307);  // ERROR_INVALID_OWNER
  win_registry_set_test_uid(0);
  // The change of owner needs a handle opened as root; `named` was opened by the first user.
  HKEY as_root = nullptr;
  ASSERT_EQ(open("Software\\KVX\\named", KEY_ALL_ACCESS, &as_root), ERROR_SUCCESS);
  EXPECT_EQ(RegSetKeySecurity(as_root, OWNER_SECURITY_INFORMATION, &owner), ERROR_SUCCESS);
  win_registry_set_test_uid(me);
  // The list of "named" still mentions just the second user, so with ownership gone nothing gives
  // the first user any right.
  EXPECT_EQ(open("Software\\KVX\\named", KEY_SET_VALUE, &key), denied);  // no longer the owner
  win_registry_set_test_uid(third);
  // The new owner gets full access although the list does not name it; the same user was denied
  // even reading in the cases above.
  EXPECT_EQ(open("Software\\KVX\\named", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
}

// An access list given at creation holds from the moment the keys exist:
// another user never sees them with the looser list of their parent.
TEST_F(RegistryTest, AccessListGivenAtCreationHoldsFromTheStart) {
  const uint32_t me = 5001;
  const uint32_t other = 5002;
  win_registry_set_test_uid(me);
  HKEY open_to_all = create("Software\\KVX\\Open");
  RegKeySecurity loose = {};
  loose.entry_count = 1;
  // The parent lets anyone add subkeys. If the new keys took over this list, KEY_CREATE_SUB_KEY on
  // them would be granted below.
  loose.entries[0] = {REG_ANY_LOCAL_USER, KEY_QUERY_VALUE | KEY_CREATE_SUB_KEY};
  ASSERT_EQ(RegSetKeySecurity(open_to_all, DACL_SECURITY_INFORMATION, &loose), ERROR_SUCCESS);

  RegKeySecurity tight = {};
  tight.entry_count = 1;
  tight.entries[0] = {REG_ANY_LOCAL_USER, KEY_QUERY_VALUE};
  // Holds a pointer to `tight`, so the list must stay alive until the call has returned.
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, &tight, 0};
  HKEY leaf = nullptr;
  DWORD disposition = 0;
  // Neither "Mid" nor "Leaf" exists yet. The given list must apply to both, not just to the last
  // key of the path.
  ASSERT_EQ(RegCreateKeyExA(open_to_all, "Mid\\Leaf", 0, nullptr, 0, KEY_ALL_ACCESS, &attributes,
                            &leaf, &disposition),
            ERROR_SUCCESS);
  opened_.push_back(leaf);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  // An existing key keeps its list, whatever the creator gives.
  RegKeySecurity wide = {};
  wide.entry_count = 1;
  wide.entries[0] = {REG_ANY_LOCAL_USER, KEY_ALL_ACCESS};
  SECURITY_ATTRIBUTES widening = {sizeof widening, &wide, 0};
  HKEY again = nullptr;
  ASSERT_EQ(RegCreateKeyExA(open_to_all, "Mid\\Leaf", 0, nullptr, 0, KEY_ALL_ACCESS, &widening,
                            &again, &disposition),
            ERROR_SUCCESS);
  opened_.push_back(again);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegKeySecurity too_many = {};
  // One entry above the limit must make the whole call fail; the last case below shows that
  // "Other" was not created either.
  too_many.entry_count = REG_SECURITY_MAX_ENTRIES + 1;
  SECURITY_ATTRIBUTES overfull = {sizeof overfull, &too_many, 0};
  HKEY refused = nullptr;
  EXPECT_EQ(RegCreateKeyExA(open_to_all, "Other", 0, nullptr, 0, KEY_ALL_ACCESS, &overfull,
                            &refused, nullptr),
            static_cast<LONG>(ERROR_INVALID_PARAMETER));

  struct Case {
    const char* key;
    DWORD access;
    LONG expected;
  };
  const LONG denied = static_cast<LONG>(ERROR_ACCESS_DENIED);
  const Case cases[] = {
      {"Software\\KVX\\Open", KEY_CREATE_SUB_KEY, ERROR_SUCCESS},  // its own list stays
      {"Software\\KVX\\Open\\Mid", KEY_QUERY_VALUE, ERROR_SUCCESS},
      {"Software\\KVX\\Open\\Mid", KEY_CREATE_SUB_KEY, denied},
      {"Software\\KVX\\Open\\Mid\\Leaf", KEY_QUERY_VALUE, ERROR_SUCCESS},
      {"Software\\KVX\\Open\\Mid\\Leaf", KEY_CREATE_SUB_KEY, denied},
      {"Software\\KVX\\Open\\Other", KEY_QUERY_VALUE, static_cast<LONG>(ERROR_FILE_NOT_FOUND)},
  };
  // The checks run as another user because the owner would be let through whatever the lists say.
  win_registry_set_test_uid(other);
  for (const Case& c : cases) {
    HKEY key = nullptr;
    EXPECT_EQ(open(c.key, c.access, &key), c.expected) << c.key << " " << c.access;
  }
}

TEST_F(RegistryTest, EachUserHasACurrentUserHiveOfItsOwn) {
  const uint32_t me = 5001;
  win_registry_set_test_uid(me);
  // HKEY_CURRENT_USER is resolved by the uid in force at the call, so this key lands in the hive
  // of user 5001.
  HKEY environment = create("Environment", REG_OPTION_NON_VOLATILE, HKEY_CURRENT_USER);
  set(environment, "Path", REG_SZ, bytes("%path%;C:\\kvx\0", 14));
  win_registry_set_test_uid(me + 1000);
  HKEY key = nullptr;
  EXPECT_EQ(open("Environment", KEY_READ, &key, HKEY_CURRENT_USER),
            static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  // The second user can make a key at the same path; the empty answer for "Path" shows that it is
  // a different key.
  HKEY own = create("Environment", REG_OPTION_NON_VOLATILE, HKEY_CURRENT_USER);
  LONG result = 0;
  query(own, "Path", nullptr, &result);
  EXPECT_EQ(result, static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  win_registry_set_test_uid(me);
  // The first handle still leads to the first user's key, and its 14 bytes are unchanged by the
  // other user's key of the same name.
  EXPECT_EQ(query(environment, "Path"), bytes("%path%;C:\\kvx\0", 14));
}

// A process keeps its store open from call to call; a forked child must
// make its own connection. Here the parent closes its connection (which
// checkpoints and, were it the store's last user, removes the WAL) while
// the child is between writes: the child's later writes must still land.
TEST_F(RegistryTest, ForkedChildUsesAConnectionOfItsOwn) {
  constexpr int kCount = 50;
  HKEY key = create("Software\\KVX\\Fork");
  set_dword(key, "parent", 1);
  // One pipe for each direction: the child reports that its first half is written, and the parent
  // then tells it to go on.
  int to_parent[2];
  int to_child[2];
  ASSERT_EQ(pipe(to_parent), 0);
  ASSERT_EQ(pipe(to_child), 0);
  // Writes the values from `from` up to but not including `to`, and stops at the first failure. It
  // uses `key` by reference, so the parent's later change of handle takes effect here too.
  const auto write_values = [&](const char* prefix, int from, int to) {
    for (int i = from; i < to; ++i) {
      const DWORD value = static_cast<DWORD>(i);
      if (RegSetValueExA(key, (prefix + std::to_string(i)).c_str(), 0, REG_DWORD,
                         reinterpret_cast<const BYTE*>(&value), sizeof value) != ERROR_SUCCESS)
        return false;
    }
    return true;
  };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char go = 0;
    // The order of the chain is the test: c0 to c49, the signal, the wait, then c50 to c99 after
    // the parent has closed its own connection. Any failing step skips the rest.
    const bool ok = write_values("c", 0, kCount) && write(to_parent[1], "1", 1) == 1 &&
                    read(to_child[0], &go, 1) == 1 && write_values("c", kCount, 2 * kCount);
    // _exit leaves without running destructors, so the child neither closes the parent's keys nor
    // cleans up the shared root. The exit code carries the outcome, since a failed check in the
    // child would not reach the parent's test result.
    _exit(ok ? 0 : 3);
  }
  char ready = 0;
  // Blocks until the child has stored its first half, so the child has a connection in use when
  // the parent closes its own.
  ASSERT_EQ(read(to_parent[0], &ready, 1), 1);
  win_registry_reset();  // closes this process's connection
  // The parent takes a new handle after the reset and writes through it, so both processes have
  // written before the child goes on.
  HKEY again = create("Software\\KVX\\Fork");
  key = again;
  EXPECT_TRUE(write_values("p", 0, kCount));
  ASSERT_EQ(write(to_child[1], "1", 1), 1);
  int status = 0;
  // The child must have ended before the count below, or its second half might still be on its
  // way.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int fd : {to_parent[0], to_parent[1], to_child[0], to_child[1]}) close(fd);
  win_registry_reset();  // and reads the store afresh
  HKEY fresh = create("Software\\KVX\\Fork");
  // One value "parent", c0 to c99 and p0 to p49 make 151. c99 is the last one the child wrote,
  // 0x63.
  EXPECT_EQ(value_names(fresh).size(), 1u + 3u * kCount);
  EXPECT_EQ(query(fresh, "c99"), bytes("\x63\0\0\0", 4));
}

}  // namespace
