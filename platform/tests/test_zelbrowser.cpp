// The browser stand-in: its windows, its DDE service and what it records,
// its test modes, the hand-over to xdg-open and how it ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dde.h"
#include "platform/process.h"
#include "platform/toplevel.h"
#include "standin_support.h"
#include "temp_root.h"

namespace {

// DDEML wants a callback even from a pure client. The tests use synchronous transactions, whose
// results come back through DdeClientTransaction's own return value, so there is nothing to handle
// here.
HDDEDATA client_callback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
  return nullptr;
}

// What a request brought back: the bytes, or nothing with the DDE error.
struct Answer {
  bool got = false;
  std::string bytes;
  UINT error = DMLERR_NO_ERROR;
};

// The id as four bytes, lowest first, which is how the browser's answers are compared. 0xABC
// becomes BC 0A 00 00. The length is given to the constructor because the zero bytes would
// otherwise end the string early.
std::string bytes_of(uint32_t id) {
  const char raw[4] = {static_cast<char>(id), static_cast<char>(id >> 8),
                       static_cast<char>(id >> 16), static_cast<char>(id >> 24)};
  return std::string(raw, 4);
}

// Keeps one DDE client and one temporary platform root for each test. The root is a member, so it
// exists before SetUp and is destroyed after TearDown, which means the browsers are stopped while
// their root is still there. Tests start browsers through start_browser, which records them in
// started_, then talk to them through connect and request and look at the log for what was
// recorded.
class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(DdeInitializeA(&client_, client_callback, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
    win_dde_set_connect_timeout(3000);
  }
  void TearDown() override {
    // The process and thread handles of started browsers belong to started_ and are closed here,
    // so a test must not close the ones it was handed.
    for (const PROCESS_INFORMATION& info : started_) {
      // One that has ended may be reaped, and its pid another process's.
      if (WaitForSingleObject(info.hProcess, 0) != WAIT_OBJECT_0) {
        standin_kill(static_cast<pid_t>(info.dwProcessId));
      }
      CloseHandle(info.hProcess);
      CloseHandle(info.hThread);
    }
    // TearDown also runs when the assertion in SetUp failed, and then there is no instance to give
    // back. Conversations that tests leave open end with the instance.
    if (client_ != 0) DdeUninitialize(client_);
    SetEnvironmentVariableA("ZEL_BROWSER_MODE", nullptr);
    SetEnvironmentVariableA("ZEL_BROWSER_DELAY_MS", nullptr);
  }

  // Starts the browser as the help code does: its path alone, minimised.
  PROCESS_INFORMATION start_browser(const char* mode = "") {
    // The mode reaches the browser through the environment: CreateProcessA below gets a null
    // environment block, so the child starts with this process's variables. Setting it on each
    // start keeps the mode of an earlier browser in the same test from carrying over.
    SetEnvironmentVariableA("ZEL_BROWSER_MODE", mode);
    std::string line;
    // Quoting keeps a path with blanks in one piece, as the program name is taken from the command
    // line here. CreateProcessA may write into that buffer, hence a std::string of its own and
    // data() rather than a constant.
    win_append_quoted_argument(&line, ZEL_BROWSER);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWMINNOACTIVE;
    PROCESS_INFORMATION info = {};
    EXPECT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, 0, 0, nullptr, nullptr,
                               &startup, &info));
    // A failed start leaves the handles null and is not recorded, so TearDown deals with real
    // processes alone. The returned copy shares its handles with the recorded one.
    if (info.hProcess != nullptr) started_.push_back(info);
    return info;
  }

  // Starts a browser and waits until it is ready for input.
  PROCESS_INFORMATION start_ready_browser(const char* mode = "") {
    PROCESS_INFORMATION info = start_browser(mode);
    // Zero means idle was reached; a timeout or a failure gives another value. Most tests connect
    // once right after this without trying again, so they count on the DDE service being
    // registered by the time the browser is idle.
    EXPECT_EQ(WaitForInputIdle(info.hProcess, 10000), 0u);
    return info;
  }

  // Gives null when no server takes the service and topic pair; the reason can then be read with
  // DdeGetLastError. The string handles are needed for the call alone and are freed whether it
  // worked or not. The conversation itself is left for DdeUninitialize to end.
  HCONV connect(const char* topic, const char* service = "NETSCAPE") {
    HSZ service_handle = DdeCreateStringHandleA(client_, service, CP_WINANSI);
    HSZ topic_handle = DdeCreateStringHandleA(client_, topic, CP_WINANSI);
    CONVCONTEXT context = {};
    context.cb = sizeof context;
    HCONV conversation = DdeConnect(client_, service_handle, topic_handle, &context);
    DdeFreeStringHandle(client_, service_handle);
    DdeFreeStringHandle(client_, topic_handle);
    return conversation;
  }

  // Connects, trying again while the server may still be registering.
  HCONV connect_when_up(const char* topic) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
      HCONV conversation = connect(topic);
      // The deadline is looked at after an attempt, so at least one is made, and a null result
      // means that the last attempt failed too.
      if (conversation != nullptr || std::chrono::steady_clock::now() >= until) return conversation;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Runs one synchronous XTYP_REQUEST and turns its result into an Answer. A refusal or a timeout
  // is not a test failure here: it leaves got false and fills in error, and the caller decides
  // which outcome it expected.
  Answer request(HCONV conversation, const std::string& item, DWORD timeout = 10000) {
    Answer answer;
    HSZ item_handle = DdeCreateStringHandleA(client_, item.c_str(), CP_WINANSI);
    EXPECT_NE(item_handle, nullptr) << item;
    HDDEDATA data = DdeClientTransaction(nullptr, 0, conversation, item_handle, CF_TEXT,
                                         XTYP_REQUEST, timeout, nullptr);
    if (data != nullptr) {
      answer.got = true;
      // Called without a buffer, DdeGetData returns the size of the data; the second call then
      // copies that many bytes. The whole block is kept, so a comparison also notices an answer
      // that is too long or too short.
      answer.bytes.resize(DdeGetData(data, nullptr, 0, 0));
      DdeGetData(data, reinterpret_cast<BYTE*>(answer.bytes.data()),
                 static_cast<DWORD>(answer.bytes.size()), 0);
      DdeFreeDataHandle(data);
    } else {
      // Read before the string handle is freed, because the error belongs to the latest failing
      // DDEML call and reading it also resets it.
      answer.error = DdeGetLastError(client_);
    }
    DdeFreeStringHandle(client_, item_handle);
    return answer;
  }

  std::string log_path() const { return root_.root() + "/browser/browser.log"; }
  std::vector<std::string> wait_log(size_t count) { return standin_wait_lines(log_path(), count); }

  TempPlatformRoot root_;
  DWORD client_ = 0;
  std::vector<PROCESS_INFORMATION> started_;
};

TEST_F(BrowserTest, PublishesItsWindowsAndOpensPagesOverDde) {
  const PROCESS_INFORMATION info = start_ready_browser();
  HWND main_window = FindWindowA("AfxFrameOrView40", "Netscape");
  HWND hidden = FindWindowA(nullptr, "Netscape's Hidden Frame");
  ASSERT_NE(main_window, nullptr);
  ASSERT_NE(hidden, nullptr);
  DWORD owner = 0;
  GetWindowThreadProcessId(hidden, &owner);
  // The window must belong to the browser just started, so a window of some other process with the
  // same title would not pass.
  EXPECT_EQ(owner, info.dwProcessId);
  EXPECT_TRUE(IsWindowVisible(main_window));
  EXPECT_FALSE(IsWindowVisible(hidden));
  EXPECT_EQ(FindWindowA("netscapehiddenframe", nullptr), hidden);

  // Topics are matched regardless of case; others are refused.
  HCONV open = connect("www_openurl", "netscape");
  HCONV activate = connect("WWW_Activate");
  ASSERT_NE(open, nullptr);
  ASSERT_NE(activate, nullptr);
  EXPECT_EQ(connect("WWW_Exit"), nullptr);
  EXPECT_EQ(DdeGetLastError(client_), DMLERR_NO_CONV_ESTABLISHED);

  struct Case {
    HCONV conversation;
    const char* item;
    uint32_t answer;
    const char* logged;
  };
  // The third field of an open item is a hexadecimal number that decides the answer: 0xFFFFFFFF
  // and 0x0 are both answered with 1, while 0x2a comes back as 0x2A. Activate answers with the
  // number it was given and logs it in upper case, so 0xabc is logged as 0xABC. The log keeps the
  // address as sent, with its bar, backslashes and fragment.
  const Case cases[] = {
      {open, R"("file:///c|\docs\html\usascii\a.htm",,0xFFFFFFFF,1,,,"")", 1,
       R"(open file:///c|\docs\html\usascii\a.htm)"},
      {open, R"("http://host/page.htm#part",,0x0,1,,,"")", 1, "open http://host/page.htm#part"},
      {open, R"("file:///c|\b.htm#top",,0x2a,1,,,"")", 0x2A, R"(open file:///c|\b.htm#top)"},
      {activate, "0x2A, 0x0", 0x2A, "activate 0x2A"},
      {activate, "0xabc, 0x0", 0xABC, "activate 0xABC"},
  };
  size_t expected_lines = 1;  // "start <pid>"
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    const Answer answer = request(c.conversation, c.item);
    ASSERT_TRUE(answer.got) << answer.error;
    EXPECT_EQ(answer.bytes, bytes_of(c.answer));
    expected_lines++;
    // Each request adds exactly one line, so the count goes up by one and is checked before the
    // text. Waiting is needed because the browser writes the log from its own process.
    const std::vector<std::string> lines = wait_log(expected_lines);
    ASSERT_EQ(lines.size(), expected_lines);
    EXPECT_EQ(lines.back(), c.logged);
  }
  EXPECT_EQ(wait_log(1).front(), "start " + std::to_string(info.dwProcessId));
}

TEST_F(BrowserTest, MalformedItemsAndOtherTransactionsAreLoggedAndRefused) {
  start_ready_browser();
  HCONV open = connect("WWW_OpenURL");
  HCONV activate = connect("WWW_Activate");
  ASSERT_NE(open, nullptr);
  ASSERT_NE(activate, nullptr);

  struct Case {
    HCONV conversation;
    std::string item;
    std::string logged;
  };
  // Each item breaks one rule: no quotes, no closing quote, an empty address, a missing empty
  // second field, a number without 0x, 0x without digits, nine digits where 32 bits hold eight,
  // and a G among the digits. A line break inside an item is logged as a question mark, so one
  // item still takes one line of the log.
  const Case cases[] = {
      {open, "no quotes at all", "bad-open no quotes at all"},
      {open, R"("unterminated)", R"(bad-open "unterminated)"},
      {open, R"("",,0x1,1,,,"")", R"(bad-open "",,0x1,1,,,"")"},
      {open, R"("u",0x1,1,,,"")", R"(bad-open "u",0x1,1,,,"")"},
      {open, R"("u",,12,1,,,"")", R"(bad-open "u",,12,1,,,"")"},
      {open, R"("u",,0x,1,,,"")", R"(bad-open "u",,0x,1,,,"")"},
      {open, R"("u",,0x123456789,1,,,"")", R"(bad-open "u",,0x123456789,1,,,"")"},
      {open, R"("u",,0x1G,1)", R"(bad-open "u",,0x1G,1)"},
      {open, "\"two\nlines\",,0x1,1,,,\"\"", "bad-open \"two?lines\",,0x1,1,,,\"\""},
      {open, "", "bad-open "},
      {activate, "0x, 0x0", "bad-activate 0x, 0x0"},
      {activate, "window 5", "bad-activate window 5"},
  };
  size_t expected_lines = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    const Answer answer = request(c.conversation, c.item);
    EXPECT_FALSE(answer.got);
    // Not processed is the server's refusal of this one transaction. The conversation survives it,
    // which is why the remaining cases can go on using the same two handles.
    EXPECT_EQ(answer.error, DMLERR_NOTPROCESSED);
    expected_lines++;
    const std::vector<std::string> lines = wait_log(expected_lines);
    ASSERT_EQ(lines.size(), expected_lines);
    EXPECT_EQ(lines.back(), c.logged);
  }

  // Execute and poke are not served.
  const char command[] = "[quit]";
  EXPECT_EQ(DdeClientTransaction(reinterpret_cast<const BYTE*>(command), sizeof command, open,
                                 nullptr, CF_TEXT, XTYP_EXECUTE, 10000, nullptr),
            nullptr);
  HSZ item = DdeCreateStringHandleA(client_, "x", CP_WINANSI);
  EXPECT_EQ(DdeClientTransaction(reinterpret_cast<const BYTE*>(command), sizeof command, activate,
                                 item, CF_TEXT, XTYP_POKE, 10000, nullptr),
            nullptr);
  DdeFreeStringHandle(client_, item);
  // Both calls above returned null, which does not tell whether the browser saw them. The two
  // further log lines do.
  std::vector<std::string> lines = wait_log(expected_lines + 2);
  ASSERT_EQ(lines.size(), expected_lines + 2);
  // The number is the transaction type in hexadecimal: XTYP_EXECUTE is 0x4050 and XTYP_POKE is
  // 0x4090. An execute has no item, so its line ends with the blank after the topic.
  EXPECT_EQ(lines[expected_lines], "other 4050 WWW_OpenURL ");
  EXPECT_EQ(lines[expected_lines + 1], "other 4090 WWW_Activate x");

  // Still serving.
  const Answer answer = request(open, R"("http://h/",,0x7,1,,,"")");
  EXPECT_TRUE(answer.got);
  EXPECT_EQ(answer.bytes, bytes_of(7));
}

TEST_F(BrowserTest, ModesWithoutDdeWithoutIdleAndSlow) {
  {
    SCOPED_TRACE("no_dde");
    start_ready_browser("no_dde");
    EXPECT_NE(FindWindowA("AfxFrameOrView40", "Netscape"), nullptr);
    EXPECT_EQ(connect("WWW_OpenURL"), nullptr);
    EXPECT_EQ(DdeGetLastError(client_), DMLERR_NO_CONV_ESTABLISHED);
    // One browser at a time runs under a root, so this one has to be gone before the next mode is
    // started. The last browser of the test is left to TearDown.
    standin_kill(static_cast<pid_t>(started_.back().dwProcessId));
  }
  {
    SCOPED_TRACE("no_idle");
    const PROCESS_INFORMATION info = start_browser("no_idle");
    // start_ready_browser would fail in this mode, since the browser does not become idle.
    // Connecting is tried repeatedly instead, until the service is up.
    HCONV open = connect_when_up("WWW_OpenURL");
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(request(open, R"("http://h/",,0x3,1,,,"")").got);
    // The wait must still time out although the browser has just answered a request, so the result
    // cannot come from a browser that was merely slow to start.
    EXPECT_EQ(WaitForInputIdle(info.hProcess, 200), WAIT_TIMEOUT);
    standin_kill(static_cast<pid_t>(info.dwProcessId));
  }
  {
    SCOPED_TRACE("slow");
    // The delay lies between the two timeouts used below: 500 is more than the 200 of the first
    // request and far less than the 10000 of the second. It has to be set before the start, as the
    // browser inherits it.
    SetEnvironmentVariableA("ZEL_BROWSER_DELAY_MS", "500");
    start_ready_browser("slow");
    HCONV open = connect("WWW_OpenURL");
    ASSERT_NE(open, nullptr);
    const Answer late = request(open, R"("http://h/late",,0x5,1,,,"")", 200);
    EXPECT_FALSE(late.got);
    EXPECT_EQ(late.error, DMLERR_DATAACKTIMEOUT);
    // The late answer is not taken for the next request's.
    const Answer patient = request(open, R"("http://h/patient",,0x6,1,,,"")", 10000);
    ASSERT_TRUE(patient.got) << patient.error;
    // The two requests carry different numbers, 5 and 6, so that an answer to the first one that
    // arrived late would show here as a 5.
    EXPECT_EQ(patient.bytes, bytes_of(6));
  }
}

TEST_F(BrowserTest, ASecondBrowserUnderTheSameRootDoesNotStart) {
  start_ready_browser();
  // start_browser and not start_ready_browser, because the second one ends without becoming idle.
  // The request at the end shows that the first browser kept its service.
  const PROCESS_INFORMATION second = start_browser();
  EXPECT_EQ(WaitForSingleObject(second.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(second.hProcess, &code));
  EXPECT_EQ(code, 1u);
  HCONV open = connect("WWW_OpenURL");
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(request(open, R"("http://h/",,0x1,1,,,"")").got);
}

TEST_F(BrowserTest, HandsPagesToXdgOpenWhenTheConfigurationAsks) {
  // A fake xdg-open, first on PATH, that records its one argument.
  const std::string bin = root_.drive_c() + "/fake bin";
  std::filesystem::create_directories(bin);
  const std::string record = root_.root() + "/xdg-open.log";
  {
    std::ofstream script(bin + "/xdg-open");
    // Writes the number of arguments, a bar and the first argument. A leading 1 thus proves that
    // an address with blanks or shell characters arrived as a single argument.
    script << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << record << "'\n";
  }
  chmod((bin + "/xdg-open").c_str(), 0755);
  const char* old = win_getenv("PATH");
  const std::string old_path = old != nullptr ? old : "";
  // The search path is in Windows form, with semicolons, and C:\fake bin is the directory made
  // above. The browser takes its copy of the environment when it starts, so the old value can be
  // put back as soon as it is ready.
  SetEnvironmentVariableA("PATH", ("C:\\fake bin;" + old_path).c_str());
  const PROCESS_INFORMATION info = start_ready_browser();
  SetEnvironmentVariableA("PATH", old_path.c_str());
  HCONV open = connect("WWW_OpenURL");
  ASSERT_NE(open, nullptr);

  // Without the setting nothing is handed over.
  EXPECT_TRUE(request(open, R"("http://h/first",,0x1,1,,,"")").got);
  // Written while the browser is running, so the setting has to take effect without a restart. The
  // temporary stream closes the file at the end of this statement, before the next request is
  // sent.
  std::ofstream(root_.root() + "/browser.conf") << "# settings\nreal_browser=1\n";

  struct Case {
    const char* url;
    std::string handed;  // "" when nothing may be handed over
  };
  const Case cases[] = {
      {R"(file:///c|\docs\html\usascii\a b.htm#sec)",
       "file://" + root_.drive_c() + "/docs/html/usascii/a b.htm#sec"},
      {"http://h/x?a=1&b=$(touch pwned);c", "http://h/x?a=1&b=$(touch pwned);c"},
      {"--manual", ""},  // would be an option of xdg-open
  };
  std::vector<std::string> handed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_TRUE(request(open, std::string("\"") + c.url + "\",,0xFFFFFFFF,1,,,\"\"").got);
    // There is no line to wait for when nothing may be handed over. That nothing was is checked by
    // the comparison of the whole record at the end.
    if (c.handed.empty()) continue;
    handed.push_back("1|" + c.handed);
    const std::vector<std::string> lines = standin_wait_lines(record, handed.size());
    ASSERT_EQ(lines.size(), handed.size());
    EXPECT_EQ(lines.back(), handed.back());
  }
  EXPECT_FALSE(std::filesystem::exists(root_.drive_c() + "/pwned"));
  // The five lines are the start, the request made before the setting, and the three cases. Index
  // 2 is therefore the first case and index 4 the last.
  const std::vector<std::string> logged = wait_log(5);
  ASSERT_EQ(logged.size(), 5u);
  EXPECT_EQ(logged[2], std::string("open ") + cases[0].url);
  EXPECT_EQ(logged[4], "open --manual");  // recorded, all the same

  // The browser reaps what it started.
  const std::string children = "/proc/" + std::to_string(info.dwProcessId) + "/task/" +
                               std::to_string(info.dwProcessId) + "/children";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Linux lists a child here until it has been reaped, even after it has ended, so an empty line
  // means that none is left over. The question mark makes the check fail if the loop never gets to
  // read the file.
  std::string left = "?";
  while (std::chrono::steady_clock::now() < until) {
    std::ifstream in(children);
    left.clear();
    std::getline(in, left);
    if (left.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(left, "");
  // Everything it started has ended, so the record is complete.
  EXPECT_EQ(standin_read_lines(record), handed);
}

TEST_F(BrowserTest, EndsOnSignalsAndWhenTheRootIsRemoved) {
  for (const int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    const PROCESS_INFORMATION info = start_ready_browser();
    ASSERT_NE(connect("WWW_OpenURL"), nullptr);
    // Counted in each round, because the log may already hold lines from the browser of the round
    // before.
    const size_t before = standin_read_lines(log_path()).size();
    kill(static_cast<pid_t>(info.dwProcessId), signal_number);
    ASSERT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
    // Starts at a value other than the expected 0, so a call that leaves it untouched cannot look
    // like a clean exit.
    DWORD code = 99;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, 0u);  // it ended by itself, not by the signal
    const std::vector<std::string> lines = standin_read_lines(log_path());
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back(), "exit " + std::to_string(info.dwProcessId));
    // Its windows and its service must go with it. The next round relies on that too, since it
    // starts another browser under the same root.
    EXPECT_EQ(FindWindowA("AfxFrameOrView40", nullptr), nullptr);
    EXPECT_EQ(connect("WWW_OpenURL"), nullptr);
  }

  // A root of its own, removed under it.
  const std::string inner = root_.root() + "/inner";
  std::filesystem::create_directories(inner);
  // A root is the user's alone whatever the umask (an open one is refused).
  std::filesystem::permissions(inner, std::filesystem::perms::owner_all);
  SetEnvironmentVariableA("ZEL_PLATFORM_ROOT", inner.c_str());
  win_platform_reset();
  const PROCESS_INFORMATION info = start_ready_browser();
  // The browser has inherited the inner root by now. The test goes back to its own root before the
  // directory is removed, so the removal hits the browser alone.
  SetEnvironmentVariableA("ZEL_PLATFORM_ROOT", root_.root().c_str());
  win_platform_reset();
  std::filesystem::remove_all(inner);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
  // The browser must not bring the directory back while it is ending, for instance by writing one
  // more log line.
  EXPECT_FALSE(std::filesystem::exists(inner));
}

}  // namespace
