// Tests of the registry and service wrappers: values read and written below
// the family's key, key paths made one level at a time, missing values and
// keys, the user's search path, the message-module path, and a test program
// installed, started, stopped and removed as a service.
#include "files/winreg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/tests/temp_root.h"

namespace {

// Checks the registry and service wrappers mostly by going round them: values are written through
// a wrapper and read back with the plain registry calls, so the stored type, the exact bytes and
// the closing NUL are all visible. Where a wrapper cannot produce the state wanted, such as text
// without a NUL or a number, the test writes it with the plain calls instead. The registry is
// reset before and after each test. The service tests build on the same fixture, inspect the
// service's record below this key, and rewrite its command before starting the program.
constexpr char kServices[] = "SYSTEM\\CurrentControlSet\\Services\\";

class WinRegTest : public ::testing::Test {
 protected:
  WinRegTest() { win_registry_reset(); }
  // Member order matters: root_ is built before the constructor's body runs and destroyed after
  // this body, so both resets take place while the temporary root exists.
  ~WinRegTest() override { win_registry_reset(); }

  // A value's type and bytes, or type REG_NONE when it cannot be read.
  struct Value {
    DWORD type = REG_NONE;
    std::string data;
  };
  static Value value(HKEY root, const std::string& key_name, const char* name) {
    Value out;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, key_name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
    // A value larger than this buffer makes the query fail and comes back as REG_NONE, just like a
    // missing one. Tests with longer values need a larger buffer.
    char data[4096];
    // Goes in as the buffer's capacity and comes back as the number of bytes stored, which is why
    // the data is assigned by length and keeps its NUL.
    DWORD size = sizeof data;
    DWORD type = REG_NONE;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) ==
        ERROR_SUCCESS) {
      out.type = type;
      out.data.assign(data, size);
    }
    RegCloseKey(key);
    return out;
  }
  // Looks below HKEY_LOCAL_MACHINE only, and counts a failure to open as absence.
  static bool key_exists(const std::string& key_name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      return false;
    }
    RegCloseKey(key);
    return true;
  }
  // The bytes expected for a stored text, whose NUL is part of the value: text("plain") is 6 bytes
  // long.
  static std::string text(const std::string& s) { return s + '\0'; }

  TempPlatformRoot root_;
};

TEST_F(WinRegTest, ValuesReadBackAsWritten) {
  ASSERT_TRUE(WIN32_write_registry(HKEY_CURRENT_USER, "Software\\Test", "Name", "plain"));
  const Value plain = value(HKEY_CURRENT_USER, "Software\\Test", "Name");
  EXPECT_EQ(plain.type, REG_SZ);
  EXPECT_EQ(plain.data, text("plain"));
  char out[WIN32_REGISTRY_VALUE_SIZE];
  ASSERT_TRUE(WIN32_read_registry(HKEY_CURRENT_USER, "Software\\Test", "Name", out));
  EXPECT_STREQ(out, "plain");

  // The family's wrapper writes below Software\KVX in HKEY_LOCAL_MACHINE and stores REG_EXPAND_SZ,
  // where the general one stores REG_SZ. Reading does not expand the text: %KVX_ROOT% comes back
  // literally.
  ASSERT_TRUE(WIN32_write_kvx_registry("Install", "Root", "%KVX_ROOT%\\bin"));
  const Value kvx = value(HKEY_LOCAL_MACHINE, "Software\\KVX\\Install", "Root");
  EXPECT_EQ(kvx.type, REG_EXPAND_SZ);
  EXPECT_EQ(kvx.data, text("%KVX_ROOT%\\bin"));
  ASSERT_TRUE(WIN32_read_kvx_registry("install", "root", out));  // names ignore case
  EXPECT_STREQ(out, "%KVX_ROOT%\\bin");
}

TEST_F(WinRegTest, MissingValueEmptiesOutputMissingKeyLeavesIt) {
  ASSERT_TRUE(WIN32_write_kvx_registry("Install", "Root", "x"));
  char out[WIN32_REGISTRY_VALUE_SIZE];
  // The marker tells the two failures apart: a missing value empties the buffer, a missing key
  // leaves the marker in place. It is set again before each failing read.
  snprintf(out, sizeof out, "untouched");
  EXPECT_FALSE(WIN32_read_kvx_registry("Install", "NoSuchValue", out));
  EXPECT_STREQ(out, "");
  snprintf(out, sizeof out, "untouched");
  EXPECT_FALSE(WIN32_read_kvx_registry("NoSuchKey", "Root", out));
  EXPECT_STREQ(out, "untouched");
  // A text whose NUL is the buffer's last byte fits.
  const std::string fits(WIN32_REGISTRY_VALUE_SIZE - 1, 'y');
  ASSERT_TRUE(WIN32_write_kvx_registry("Install", "Fits", fits.c_str()));
  EXPECT_TRUE(WIN32_read_kvx_registry("Install", "Fits", out));
  EXPECT_EQ(std::string(out), fits);
  // A value too long for the buffer counts as not read, also one that
  // fills it exactly without a NUL.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\KVX\\Install", 0, KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  // Written with the plain call because the wrapper takes NUL-terminated text. All
  // WIN32_REGISTRY_VALUE_SIZE bytes are 'z', so the value fits the buffer but leaves no place for
  // a NUL.
  const std::string unterminated(WIN32_REGISTRY_VALUE_SIZE, 'z');
  ASSERT_EQ(RegSetValueExA(key, "Full", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(unterminated.data()),
                           static_cast<DWORD>(unterminated.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
  snprintf(out, sizeof out, "untouched");
  EXPECT_FALSE(WIN32_read_kvx_registry("Install", "Full", out));
  EXPECT_STREQ(out, "");
  // Writing has no such limit: a text 10 characters beyond the buffer size is stored, and only
  // reading it back fails.
  const std::string long_text(WIN32_REGISTRY_VALUE_SIZE + 10, 'x');
  ASSERT_TRUE(WIN32_write_kvx_registry("Install", "Long", long_text.c_str()));
  snprintf(out, sizeof out, "untouched");
  EXPECT_FALSE(WIN32_read_kvx_registry("Install", "Long", out));
  EXPECT_STREQ(out, "");
}

TEST_F(WinRegTest, KeyPathIsMadeOneLevelAtATime) {
  ASSERT_TRUE(WIN32_write_kvx_registry_path("Sub", "a\\b", "Value", "deep"));
  EXPECT_TRUE(key_exists("Software\\KVX\\Sub\\a"));
  // The level in between exists as a key but gets no value; only the last component, b, receives
  // it.
  EXPECT_EQ(value(HKEY_LOCAL_MACHINE, "Software\\KVX\\Sub\\a", "Value").type, REG_NONE);
  const Value deep = value(HKEY_LOCAL_MACHINE, "Software\\KVX\\Sub\\a\\b", "Value");
  EXPECT_EQ(deep.type, REG_EXPAND_SZ);
  EXPECT_EQ(deep.data, text("deep"));
  char out[WIN32_REGISTRY_VALUE_SIZE];
  ASSERT_TRUE(WIN32_read_kvx_registry_path("Sub", "a\\b", "Value", out));
  EXPECT_STREQ(out, "deep");
  // Empty components are passed over; no key path writes into the subkey.
  ASSERT_TRUE(WIN32_write_kvx_registry_path("Sub", "\\c\\\\d\\", "Value", "cd"));
  EXPECT_EQ(value(HKEY_LOCAL_MACHINE, "Software\\KVX\\Sub\\c\\d", "Value").data, text("cd"));
  // The cast gives both list elements the type const char*; a bare nullptr beside "" would leave
  // the list without a common type.
  for (const char* path : {static_cast<const char*>(nullptr), ""}) {
    ASSERT_TRUE(WIN32_write_kvx_registry_path("Sub", path, "Top", "top"));
    ASSERT_TRUE(WIN32_read_kvx_registry_path("Sub", path, "Top", out));
    EXPECT_STREQ(out, "top");
  }

  struct Case {
    const char* sub;
    const char* path;
    const char* value;
    const char* text;
  } refused[] = {
      {nullptr, "a", "V", "t"}, {"", "a", "V", "t"},  {"Sub", "a", nullptr, "t"},
      {"Sub", "a", "", "t"},    {"Sub", "a", "V", nullptr}, {"Sub", "\\\\", "V", "t"},
  };
  // The last row's path is two backslashes, that is, only empty components. It names no key and is
  // refused, whereas an entirely empty path, as above, means the subkey itself.
  for (const Case& c : refused) {
    EXPECT_FALSE(WIN32_write_kvx_registry_path(c.sub, c.path, c.value, c.text))
        << (c.sub ? c.sub : "(null)") << " " << (c.path ? c.path : "(null)");
  }
  EXPECT_FALSE(WIN32_read_kvx_registry_path(nullptr, "a", "V", out));
  EXPECT_FALSE(WIN32_read_kvx_registry_path("", "a", "V", out));
  EXPECT_FALSE(WIN32_read_kvx_registry_path("Sub", "a", "", out));
  // This value exists, so the missing output buffer is the sole reason for the refusal.
  EXPECT_FALSE(WIN32_read_kvx_registry_path("Sub", "a\\b", "Value", nullptr));
}

TEST_F(WinRegTest, DeleteTakesOnlyTheNamedSubkey) {
  ASSERT_TRUE(WIN32_write_kvx_registry("Old", "V", "x"));
  ASSERT_TRUE(WIN32_write_kvx_registry("Kept", "V", "y"));
  EXPECT_TRUE(WIN32_delete_kvx_registry_key("Old"));
  EXPECT_FALSE(key_exists("Software\\KVX\\Old"));
  // The second delete fails because the key is already gone, so callers can tell a removal from
  // nothing to remove.
  EXPECT_FALSE(WIN32_delete_kvx_registry_key("Old"));
  // Neither an empty nor a missing subkey names the family's key itself.
  EXPECT_FALSE(WIN32_delete_kvx_registry_key(""));
  EXPECT_FALSE(WIN32_delete_kvx_registry_key(nullptr));
  EXPECT_TRUE(key_exists("Software\\KVX\\Kept"));
}

TEST_F(WinRegTest, UserPathGainsEachDirectoryOnce) {
  const std::string env = "Environment";
  // After the reset there is no Path value, so the first entry is put behind a reference to
  // %path%, which keeps the existing search path in effect.
  ASSERT_TRUE(WIN32_add_to_user_path("C:\\zel2"));
  Value path = value(HKEY_CURRENT_USER, env, "Path");
  EXPECT_EQ(path.type, REG_EXPAND_SZ);  // so that %path% expands
  EXPECT_EQ(path.data, text("%path%;C:\\zel2"));

  struct Case {
    const char* dir;
    const char* expected;
  } cases[] = {
      {"C:\\zel2", "%path%;C:\\zel2"},          // twice: written once
      {"c:\\ZEL2", "%path%;C:\\zel2"},          // letter case ignored
      {"C:\\zel", "%path%;C:\\zel2;C:\\zel"},   // a part of an entry is not the entry
      {"C:\\zel", "%path%;C:\\zel2;C:\\zel"},
      {"zel", "%path%;C:\\zel2;C:\\zel;zel"},
  };
  // The rows build on each other: each one starts from the value the previous row left, so their
  // order matters. Entries are compared whole, so C:\zel is added beside C:\zel2, and zel is added
  // although C:\zel ends with it.
  for (const Case& c : cases) {
    ASSERT_TRUE(WIN32_add_to_user_path(c.dir)) << c.dir;
    EXPECT_EQ(value(HKEY_CURRENT_USER, env, "Path").data, text(c.expected)) << c.dir;
  }
}

TEST_F(WinRegTest, UserPathKeepsWhatWasThere) {
  // A long value, longer than the read buffer, is kept whole.
  const std::string long_path = std::string(1500, 'x') + ";C:\\kept";
  ASSERT_TRUE(WIN32_write_registry(HKEY_CURRENT_USER, "Environment", "Path", long_path.c_str()));
  ASSERT_TRUE(WIN32_add_to_user_path("C:\\kept"));
  EXPECT_EQ(value(HKEY_CURRENT_USER, "Environment", "Path").data, text(long_path));
  ASSERT_TRUE(WIN32_add_to_user_path("C:\\new"));
  EXPECT_EQ(value(HKEY_CURRENT_USER, "Environment", "Path").data,
            text(long_path + ";C:\\new"));
  // No empty entry behind a trailing ';'.
  ASSERT_TRUE(WIN32_write_registry(HKEY_CURRENT_USER, "Environment", "Path", "C:\\a;"));
  ASSERT_TRUE(WIN32_add_to_user_path("C:\\b"));
  EXPECT_EQ(value(HKEY_CURRENT_USER, "Environment", "Path").data, text("C:\\a;C:\\b"));
  // A value that is no text is not replaced.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Environment", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // A REG_DWORD holds 4 bytes, the length passed below. After the refused call the type must still
  // be REG_DWORD, which shows that the value was not turned into text.
  const DWORD number = 7;
  RegSetValueExA(key, "Path", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
  RegCloseKey(key);
  EXPECT_FALSE(WIN32_add_to_user_path("C:\\c"));
  EXPECT_EQ(value(HKEY_CURRENT_USER, "Environment", "Path").type, REG_DWORD);
  EXPECT_FALSE(WIN32_add_to_user_path(nullptr));
}

TEST_F(WinRegTest, MessageModulePathOfVersionOne) {
  EXPECT_FALSE(zel_write_comm_msg_path(nullptr));
  ASSERT_TRUE(zel_write_comm_msg_path("C:\\kvx\\bin\\commmsg.exe"));
  const Value stored =
      value(HKEY_LOCAL_MACHINE, "Software\\KVX\\ZEL_COMM_MSG_EXE\\CommVersion1", "FileName");
  EXPECT_EQ(stored.type, REG_EXPAND_SZ);
  EXPECT_EQ(stored.data, text("C:\\kvx\\bin\\commmsg.exe"));
  char out[WIN32_REGISTRY_VALUE_SIZE];
  ASSERT_TRUE(zel_read_comm_msg_path(1, out));
  EXPECT_STREQ(out, "C:\\kvx\\bin\\commmsg.exe");
  // The version number selects the key: 1 reads CommVersion1, and nothing has been stored for 2.
  EXPECT_FALSE(zel_read_comm_msg_path(2, out));
  EXPECT_FALSE(zel_read_comm_msg_path(1, nullptr));
  ASSERT_TRUE(zel_delete_comm_msg_path());
  EXPECT_FALSE(zel_read_comm_msg_path(1, out));
  EXPECT_FALSE(zel_delete_comm_msg_path());
}

class WinServiceTest : public WinRegTest {
 protected:
  // Runs before the base destructor resets the registry, so a service left by a failed check is
  // removed while its record still exists. When the test has already removed it, the call merely
  // fails.
  ~WinServiceTest() override { WIN32_delete_service(kName); }
  static constexpr const char* kName = "ZelWrapped";
};

TEST_F(WinServiceTest, TestProgramInstalledStartedStoppedAndRemoved) {
  ASSERT_TRUE(WIN32_create_service(kName, ZEL_TEST_CHILD));
  // A name already in use is refused, and the record checked below is the one from the first call.
  EXPECT_FALSE(WIN32_create_service(kName, ZEL_TEST_CHILD));
  const std::string record = std::string(kServices) + kName;
  EXPECT_EQ(value(HKEY_LOCAL_MACHINE, record, "ImagePath").data, text(ZEL_TEST_CHILD));
  const Value start = value(HKEY_LOCAL_MACHINE, record, "Start");
  ASSERT_EQ(start.data.size(), 4u);
  // The value is a 4-byte number with its low byte first, so comparing byte 0 is enough for a
  // constant this small.
  EXPECT_EQ(start.data[0], SERVICE_AUTO_START);
  EXPECT_EQ(value(HKEY_LOCAL_MACHINE, record, "DisplayName").data, text(kName));
  EXPECT_EQ(value(HKEY_LOCAL_MACHINE, record, "ObjectName").data, text("LocalSystem"));
  // The fixture gives the program something to do: sleep half a minute.
  std::string command;
  // Quoting keeps the program's path one argument even when it contains blanks; the arguments are
  // appended after the closing quote.
  win_append_quoted_argument(&command, ZEL_TEST_CHILD);
  command += " sleep 30000";
  // Replaces the command in the record, so it has to happen after the service is created and
  // before it is first started.
  ASSERT_TRUE(WIN32_write_registry(HKEY_LOCAL_MACHINE, record.c_str(), "ImagePath", command.c_str()));

  EXPECT_TRUE(WIN32_service_exists(kName));
  EXPECT_FALSE(WIN32_is_service_running(kName));
  // A value the query must overwrite: were the output left untouched, the comparison with
  // SERVICE_STOPPED would fail.
  DWORD state = 99;
  ASSERT_TRUE(WIN32_query_service_state(kName, &state));
  EXPECT_EQ(state, SERVICE_STOPPED);

  ASSERT_TRUE(WIN32_start_service(kName));
  // Checked without any wait, so starting has to return only once the service counts as running.
  // The same holds for stopping below.
  EXPECT_TRUE(WIN32_is_service_running(kName));
  ASSERT_TRUE(WIN32_query_service_state(kName, &state));
  EXPECT_EQ(state, SERVICE_RUNNING);
  EXPECT_FALSE(WIN32_start_service(kName));  // already running

  ASSERT_TRUE(WIN32_stop_service(kName));
  EXPECT_FALSE(WIN32_is_service_running(kName));
  EXPECT_FALSE(WIN32_stop_service(kName));  // not running

  // Removal stops a running program first.
  ASSERT_TRUE(WIN32_start_service(kName));
  // Read while the program runs, because the process has to be looked up after its service is
  // gone.
  const Value pid = value(HKEY_LOCAL_MACHINE, record + "\\Runtime", "ProcessId");
  ASSERT_EQ(pid.data.size(), 4u);
  DWORD process = 0;
  // Copied bytewise because the string's buffer has no promised alignment for a DWORD; the size
  // check above guarantees the 4 bytes.
  memcpy(&process, pid.data.data(), 4);
  ASSERT_TRUE(WIN32_delete_service(kName));
  EXPECT_FALSE(WIN32_service_exists(kName));
  char stat_path[64];
  snprintf(stat_path, sizeof stat_path, "/proc/%u/stat", process);
  FILE* file = fopen(stat_path, "r");
  char line[512] = "";
  if (file != nullptr) {
    if (fgets(line, sizeof line, file) == nullptr) line[0] = '\0';
    fclose(file);
  }
  // In /proc/<pid>/stat the program's name stands in parentheses and may itself contain ')', so
  // the last one is taken. The state letter follows after a blank: in "12 (child) Z 1" close[2] is
  // 'Z', a process that has ended but has not been collected. A file that cannot be opened means
  // the process is gone altogether.
  const char* close = strrchr(line, ')');
  EXPECT_TRUE(file == nullptr || (close != nullptr && close[2] == 'Z')) << line;
}

TEST_F(WinServiceTest, MissingServiceIsNeitherStartedNorStopped) {
  const char* missing = "NoSuchService";
  EXPECT_FALSE(WIN32_stop_service(missing));
  EXPECT_FALSE(WIN32_start_service(missing));
  EXPECT_FALSE(WIN32_delete_service(missing));
  EXPECT_FALSE(WIN32_service_exists(missing));
  EXPECT_FALSE(WIN32_is_service_running(missing));
  DWORD state = 99;
  EXPECT_FALSE(WIN32_query_service_state(missing, &state));
  // A failed query sets the state to 0 instead of leaving the 99, so the output is defined even
  // when the result is false.
  EXPECT_EQ(state, 0u);
  EXPECT_FALSE(WIN32_stop_service(nullptr));
}

TEST_F(WinServiceTest, ProgramPathWithBlanksIsQuoted) {
  // The service is only created here, never started. The stored command gains quotes, since an
  // unquoted blank could end the program's path at C:\Program.
  ASSERT_TRUE(WIN32_create_service(kName, "C:\\Program Files\\kvx\\portmap.exe"));
  EXPECT_EQ(value(HKEY_LOCAL_MACHINE, std::string(kServices) + kName, "ImagePath").data,
            text("\"C:\\Program Files\\kvx\\portmap.exe\""));
}

}  // namespace

