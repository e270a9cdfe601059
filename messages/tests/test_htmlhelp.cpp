// On-line help in a web browser: the help configuration, the help maps and
// the pages they name, finding the browser, driving the browser stand-in
// over DDE (start, waits, pages opened, activation, time-outs) and starting
// the document print program.
#include "messages/htmlhelp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/wtext.h"
#include "platform/base.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/tests/standin_support.h"
#include "platform/tests/temp_root.h"
#include "platform/toplevel.h"

namespace {

// Short pauses for tests, the connect attempts few; the waits for a browser
// that answers stay generous, as they end as soon as it does.
constexpr HtmlHelpWaits FAST_WAITS = {50, 15000, 3, 100, 10000};

// The variables these tests set, put back as they were at the end.
const char* const HELP_VARIABLES[] = {"ZEL_DIRECTORY",   "KVX_DOCS",
                                      "KVX_HELP",        "ZEL_BROWSER_MODE",
                                      "ZEL_BROWSER_DELAY_MS", "PRINTMGR_DIRECTORY"};

// Makes a null answer printable and keeps it apart from an empty string; the case tables expect
// "(null)" for the one and "" for the other.
std::string text_or_null(const char* text) { return text != nullptr ? text : "(null)"; }

class HtmlHelp : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_lang_ = zel_set_lang_code(ZEL_LANG_ENGLISH);
    // Clears the variables as well as saving them, so that settings of the machine running the
    // tests cannot choose a documentation list or a browser.
    for (const char* name : HELP_VARIABLES) {
      const char* value = win_getenv(name);
      // The value is copied before the variable is cleared. An empty optional records "was not
      // set", which differs from being set to an empty text.
      saved_env_.emplace_back(name, value != nullptr ? std::optional<std::string>(value)
                                                     : std::nullopt);
      SetEnvironmentVariableA(name, nullptr);
    }
    html_help_reset_state();
    html_help_set_waits(&FAST_WAITS);
  }
  void TearDown() override {
    html_help_reset_state();
    for (pid_t pid : browser_children()) standin_kill(pid);
    for (const auto& [name, value] : saved_env_) {
      // A null value removes the variable, which restores one that was not set before the test.
      SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
    }
    zel_set_lang_code(saved_lang_);
  }

  // Native paths below drive C: and their Windows form ("C:\...").
  std::string native(const std::string& rel) const { return root_.drive_c() + "/" + rel; }
  static std::string win(const std::string& rel) {
    std::string out = "C:\\" + rel;
    for (char& c : out)
      if (c == '/') c = '\\';
    return out;
  }
  void mkdir(const std::string& rel) const { std::filesystem::create_directories(native(rel)); }
  // Creates the parent directories on the way. Binary mode keeps "\r\n" and NUL bytes exactly as
  // the test gave them, and the stream is closed at the end of its statement, before the mode is
  // changed.
  void write(const std::string& rel, const std::string& text, bool executable = false) const {
    std::filesystem::create_directories(std::filesystem::path(native(rel)).parent_path());
    std::ofstream(native(rel), std::ios::binary) << text;
    if (executable) chmod(native(rel).c_str(), 0755);
  }
  // "kvx_help.txt" below C:\zel\text, which ZEL_DIRECTORY names.
  void write_config(const std::string& text) const {
    write("zel/text/kvx_help.txt", text);
    SetEnvironmentVariableA("ZEL_DIRECTORY", win("zel").c_str());
  }
  // A help map below a documentation directory, in the usascii directory.
  void write_map(const std::string& doc, const std::string& text) const {
    write(doc + "/html/usascii/smhelp.h", text);
  }
  static std::string browser_log() { return standin_record_path("browser/browser.log"); }
  // The Windows form of the browser stand-in's path.
  static std::string browser_path() {
    char out[4096];
    EXPECT_TRUE(win_from_native_path(ZEL_BROWSER, out, sizeof out));
    return out;
  }
  // The pids of every browser start the stand-in recorded.
  static std::vector<pid_t> started_pids() {
    std::vector<pid_t> pids;
    for (const std::string& line : standin_read_lines(browser_log())) {
      // A start line reads "start " followed by the pid; the pid begins at index 6, and std::stoi
      // stops at the first character that is not a digit.
      if (line.rfind("start ", 0) == 0) pids.push_back(static_cast<pid_t>(std::stoi(line.substr(6))));
    }
    return pids;
  }
  static size_t starts() { return started_pids().size(); }
  // Waits until the log holds `count` starts and answers how many it holds.
  static size_t wait_starts(size_t count) {
    // The limit of 10 seconds keeps a missing start from hanging the test; the caller then sees
    // the smaller count and fails on it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (starts() < count && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return starts();
  }
  // The browser stand-ins running as children of this process, whoever
  // started them (the help or the test).
  static std::vector<pid_t> browser_children() { return standin_children(ZEL_BROWSER); }
  // Starts a browser as a user would and waits until it serves; false when
  // it cannot be started.
  bool start_own_browser() {
    std::string line;
    // Quoted, so that a path with blanks stays one argument of the command line.
    win_append_quoted_argument(&line, browser_path().c_str());
    // CreateProcessA takes a modifiable command line, hence the copy into a vector with its own
    // terminator.
    std::vector<char> command(line.begin(), line.end());
    command.push_back(0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, 0, 0, nullptr, nullptr,
                        &startup, &info)) {
      return false;
    }
    // WaitForInputIdle answers 0 once the program is ready for input. Without this wait, the help
    // could look for the browser's window before it exists.
    const bool ready = WaitForInputIdle(info.hProcess, 10000) == 0;
    // Closing the handles does not end the browser; it runs on until the test or TearDown() kills
    // it.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return ready;
  }
  // Documentation in C:\d1 whose map gives "Topic" a page with an anchor.
  void write_docs_with_topic() const {
    write_config("KVX_DOCS " + win("d1") + "\n");
    write_map("d1", "<ID_MAP>\nTopic \"page.htm#anchor\"\n");
    write("d1/html/usascii/page.htm", "<html></html>");
  }
  // The URL of a page below C:\d1\html\usascii, as the browser gets it.
  static std::string page_url(const std::string& page) {
    return url_of(win("d1/html/usascii") + "\\" + page);
  }
  // "file:///C:\..." with the drive's colon made '|'.
  static std::string url_of(const std::string& path) {
    std::string url = "file:///" + path;
    url[9] = '|';
    return url;
  }

  TempPlatformRoot root_;
  int32_t saved_lang_ = 0;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

// --- Errors and small operations ---

TEST_F(HtmlHelp, ErrorTextsCoverTheTableAndEveryOtherCode) {
  const std::pair<int, const char*> cases[] = {
      {1, "netscape not 3.0"},
      {2, "netscape not executable"},
      {3, "netscape not found"},
      {4, "application load point not set"},
      {5, "kvx_help.txt could not be read"},
      {6, "kvx_docs environment variable not set"},
      {7, "could not read help project file"},
      {8, "help project file not formatted correctly"},
      {9, "netscape launch failed"},
      {10, "display not set for help"},
      {11, "unable to locate netscape window"},
      {0, "no help file found"},
      {-1, "no help file found"},
      {12, "no help file found"},
  };
  // Codes 0, -1 and 12 lie outside the table of 1 to 11 and share one fallback text.
  for (const auto& [code, text] : cases) EXPECT_STREQ(html_help_error_text(code), text) << code;
}

TEST_F(HtmlHelp, ResetErrorClearsTheCodeAndAnswersTheDisplayTest) {
  html_help_set_error(HTML_HELP_MAP_MALFORMED);
  EXPECT_EQ(html_help_get_error(), 8);
  EXPECT_EQ(html_help_reset_error(), 0);
  EXPECT_EQ(html_help_get_error(), HTML_HELP_NO_ERROR);
}

TEST_F(HtmlHelp, TopicKeyIsTheLowerCasedTextBehindTheFirstAmpersand) {
  const std::u16string long_topic(HTML_HELP_TOPIC_MAX + 1, u'a');
  // The ampersand and HTML_HELP_TOPIC_MAX - 1 letters make exactly HTML_HELP_TOPIC_MAX characters,
  // the longest topic tried that is accepted; long_topic has one more and is refused.
  const std::u16string longest = u"&" + std::u16string(HTML_HELP_TOPIC_MAX - 1, u'B');
  struct Case {
    std::u16string topic;
    int answer;
    std::u16string key;
  } cases[] = {
      {u"Menu&Open File", 1, u"open file"},
      {u"a&B&C", 1, u"b&c"},
      {u"NoAmpersand", 1, u""},
      {u"Trailing&", 1, u""},
      {longest, 1, std::u16string(HTML_HELP_TOPIC_MAX - 1, u'b')},
      {long_topic, 0, u""},
  };
  for (const Case& c : cases) {
    ZelWchar out[HTML_HELP_TOPIC_MAX + 1];
    // A marker that must disappear: an expected empty key then proves that the call wrote the
    // terminator, also when it refuses the topic.
    out[0] = u'?';
    EXPECT_EQ(html_help_topic_key(c.topic.c_str(), out), c.answer);
    EXPECT_EQ(std::u16string(out), c.key);
  }
}

TEST_F(HtmlHelp, LanguageDirectoryFollowsTheCodeAndIsFixedAtTheFirstRead) {
  const std::pair<int32_t, const char*> cases[] = {
      {ZEL_LANG_ENGLISH, "usascii"}, {ZEL_LANG_JAPANESE, "japanese"},
      {ZEL_LANG_FRENCH, "french"},   {ZEL_LANG_GERMAN, "german"},
      {ZEL_LANG_RUSSIAN, "russian"}, {ZEL_LANG_ITALIAN, "italian"},
      {ZEL_LANG_OTHER, "usascii"},
  };
  for (const auto& [code, name] : cases) {
    // Without the reset, the directory fixed by the previous case would stay, and each later
    // language would answer the first one's name.
    html_help_reset_state();
    zel_set_lang_code(code);
    // No variable is set, so this finds no configuration, but the call still fixes the language
    // directory.
    html_help_read_config(nullptr);
    EXPECT_STREQ(html_help_language_dir(), name) << code;
  }
  // The last case left "usascii" fixed. Changing the code without a reset or another read must not
  // change the answer.
  zel_set_lang_code(ZEL_LANG_GERMAN);
  EXPECT_STREQ(html_help_language_dir(), "usascii");
}

// --- The help configuration ---

TEST_F(HtmlHelp, ConfigurationGivesTheExistingDocumentationDirectories) {
  // "d1x" exists so that its name, which contains that of "d1", survives the check for missing
  // directories and really tests the check for repeats.
  for (const char* dir : {"d1", "d2", "d1x", "zel/text"}) mkdir(dir);
  const std::string d1 = win("d1"), d2 = win("d2"), missing = win("missing");
  // Fills one line buffer exactly. The KVX_DOCS text put directly behind it is then the rest of an
  // overlong line and must not be taken for a line of its own.
  const std::string cut_line = std::string(HTML_HELP_LINE_SIZE - 1, 'x');
  // A KVX_DOCS line whose first HTML_HELP_LINE_SIZE - 1 bytes end in `tail`.
  const auto full_line = [&](const std::string& tail) {
    const std::string head = "KVX_DOCS " + d1 + "~";
    // Pads with '~', whose empty entries are dropped, so that the head, the padding and the tail
    // add up to HTML_HELP_LINE_SIZE - 1 bytes. With d2 as the tail, the limit falls right behind
    // it, and whatever the case appends decides whether d2 is complete.
    return head + std::string(HTML_HELP_LINE_SIZE - 1 - head.size() - tail.size(), '~') + tail;
  };
  const std::string nul(1, '\0');
  // A list that comes from the environment alone is returned unchanged, with its missing and empty
  // entries; once a configuration is read, the merged list is filtered. The failures differ by how
  // far the reading got: 4 without a directory to read from, 5 without the file, 6 without a
  // KVX_DOCS line.
  struct Case {
    const char* what;
    std::string config;  // "" writes no file
    const char* docs_env;
    bool zel_directory;
    std::string expected;  // "(null)" for no list
    int error;
  } cases[] = {
      {"missing dropped, repeat once", "KVX_DOCS " + d1 + "~" + missing + "~" + d2 + "~" + d1 + "\n",
       nullptr, true, d1 + "~" + d2, -1},
      {"environment first", "KVX_DOCS " + d1 + "~" + d2 + "\n", "C:\\d2", true, d2 + "~" + d1, -1},
      {"blanks around the value", "KVX_DOCS   \t " + d1 + " \t\r\n", nullptr, true, d1, -1},
      {"last line wins", "KVX_DOCS " + d1 + "\nKVX_DOCS " + d2 + "\n", nullptr, true, d2, -1},
      {"only KVX_ lines count",
       "# KVX_DOCS " + d1 + "\nkvx_docs " + d1 + "\nKVX_DOCSX " + d1 + "\nKVX_DOCS " + d2 + "\n",
       nullptr, true, d2, -1},
      {"keyword alone", "KVX_DOCS\n", nullptr, true, "", -1},
      {"empty entries", "KVX_DOCS ~~" + d1 + "~~\n", nullptr, true, d1, -1},
      {"a name inside another is no repeat", "KVX_DOCS " + d1 + "x~" + d1 + "\n", nullptr, true,
       d1 + "x~" + d1, -1},
      {"no line end", "KVX_DOCS " + d2, nullptr, true, d2, -1},
      {"long line cut, its rest no line", "KVX_DOCS " + d1 + "\n" + cut_line + "KVX_DOCS " + d2 + "\n",
       nullptr, true, d1, -1},
      {"long value cut", "KVX_DOCS " + d1 + "~" + std::string(2000, '~') + d2 + "\n", nullptr,
       true, d1, -1},
      // The cut falls inside "C:\d2_beyond": its head "C:\d2" is no entry.
      {"cut last entry dropped", full_line(d2) + "_beyond\n", nullptr, true, d1, -1},
      {"only the line end behind the limit", full_line(d2) + "\r\n", nullptr, true,
       d1 + "~" + d2, -1},
      {"a NUL hides no line end", "junk" + nul + "junk\nKVX_DOCS " + d1 + "\n", nullptr, true, d1,
       -1},
      {"a NUL cuts its line", "KVX_DOCS " + d1 + "~" + d2 + nul + "~x\n", nullptr, true, d1, -1},
      {"no KVX_DOCS line", "KVX_HELP C:\\x.exe\n", nullptr, true, "(null)", 6},
      {"no file", "", nullptr, true, "(null)", 5},
      {"nothing set", "", nullptr, false, "(null)", 4},
      {"only the environment, unchanged", "", "C:\\missing~~C:\\d1", false, "C:\\missing~~C:\\d1",
       -1},
  };
  for (const Case& c : cases) {
    html_help_reset_state();
    // Removes the previous case's file, since a case with an empty config writes none and would
    // otherwise read the old one.
    std::filesystem::remove(native("zel/text/kvx_help.txt"));
    if (!c.config.empty()) write("zel/text/kvx_help.txt", c.config);
    // The temporary string from win() lives until the end of this statement, so its pointer stays
    // valid for the call.
    SetEnvironmentVariableA("ZEL_DIRECTORY", c.zel_directory ? win("zel").c_str() : nullptr);
    SetEnvironmentVariableA("KVX_DOCS", c.docs_env);
    EXPECT_EQ(text_or_null(html_help_read_config(nullptr)), c.expected) << c.what;
    EXPECT_EQ(html_help_get_error(), c.error) << c.what;
  }
}

TEST_F(HtmlHelp, GivenDirectoryIsReadOnceAndKeptForTheProcess) {
  mkdir("d1");
  mkdir("d2");
  write("app/text/kvx_help.txt", "KVX_DOCS " + win("d1") + "\n");
  write_config("KVX_DOCS " + win("d2") + "\n");
  EXPECT_EQ(text_or_null(html_help_read_config(win("app").c_str())), win("d1"));
  // The file now names d2. The two reads below must still answer d1, even the one with a null
  // directory, which could otherwise take the d2 configuration that ZEL_DIRECTORY names.
  write("app/text/kvx_help.txt", "KVX_DOCS " + win("d2") + "\n");
  EXPECT_EQ(text_or_null(html_help_read_config(win("app").c_str())), win("d1"));
  EXPECT_EQ(text_or_null(html_help_read_config(nullptr)), win("d1"));
}

TEST_F(HtmlHelp, ExistingDirsKeepsOrderAndDropsMissingAndRepeated) {
  mkdir("a");
  mkdir("b");
  // The entries are b, an empty one, the missing nope, a, b again and an empty one at the end; b
  // and a remain, in the order of their first appearance.
  std::string list = win("b") + "~~" + win("nope") + "~" + win("a") + "~" + win("b") + "~";
  EXPECT_STREQ(html_help_existing_dirs(list.data()), (win("b") + "~" + win("a")).c_str());
  std::string none = win("nope") + "~~";
  EXPECT_STREQ(html_help_existing_dirs(none.data()), "");
}

// --- Help maps and pages ---

TEST_F(HtmlHelp, LookupTopicTakesTheQuotedPageOfTheFirstMatchingLineAfterIdMap) {
  // Each line tests one rule: names match whole and by case, blanks around a name are ignored, a
  // line without a quoted page is passed over in favour of a later one, and an empty page counts
  // as not found. The Junk line is built with its length, 15 bytes, because a plain literal would
  // end at its NUL. The last line has no line end.
  write_map("d1",
            "#define HELP_MAP 1\n"
            "Before \"before.htm\"\n"
            "<ID_MAP> begins here\n"
            "Topic_A \"a.htm#sec\" // comment\n"
            "topic_a \"lower.htm\"\n"
            "   Spaced\t \"sp.htm\"\n"
            "NoQuote no page here\n"
            "NoQuote \"later.htm\"\n"
            "Empty \"\"\n"
            "Prefix_Long \"pl.htm\"\n"
            "Topic_A \"second.htm\"\n" +
                std::string("Junk\0\"nul.htm\"\n", 15) +
                "AfterNul \"an.htm\"\n"
                "Last \"last.htm\"");
  const std::string map = win("d1/html/usascii/smhelp.h");
  struct Case {
    const char* topic;
    int answer;
    const char* page;
  } cases[] = {
      {"Topic_A", 1, "a.htm#sec"}, {"topic_a", 1, "lower.htm"}, {"TOPIC_A", 0, ""},
      {"Spaced", 1, "sp.htm"},     {"NoQuote", 1, "later.htm"}, {"Empty", 0, ""},
      {"Prefix", 0, ""},           {"Before", 0, ""},           {"Unknown", 0, ""},
      {"Junk", 0, ""},             {"AfterNul", 1, "an.htm"},   {"Last", 1, "last.htm"},
  };
  for (const Case& c : cases) {
    char page[HTML_HELP_PATH_SIZE] = "";
    EXPECT_EQ(html_help_lookup_topic(c.topic, page, map.c_str(), 1), c.answer) << c.topic;
    // The page is compared for hits alone; the cases say nothing about the buffer after a miss.
    if (c.answer == 1) {
      EXPECT_STREQ(page, c.page) << c.topic;
    }
    // A topic that is not in a well-formed map is no error, even with reporting on.
    EXPECT_EQ(html_help_get_error(), -1) << c.topic;
  }
}

TEST_F(HtmlHelp, LookupTopicReportsUnreadableAndMalformedMapsOnlyWhenAsked) {
  // The marker comes behind 3000 other characters and not at the start of a line, so this map has
  // no beginning and counts as malformed although it names the topic.
  write_map("bad", "Topic_A \"a.htm\"\n" + std::string(3000, 'y') + "<ID_MAP>\n");
  std::string binary;
  // 5120 bytes that run through all byte values 20 times: NULs, line ends and control characters,
  // but no marker.
  for (int i = 0; i < 20 * 256; i++) binary += static_cast<char>(i % 256);
  write_map("binary", binary);
  // A NUL in the line before the start of the map does not hide the start.
  write_map("nul", std::string("x\0\n<ID_MAP>\nTopic_A \"a.htm\"\n", 28));
  struct Case {
    std::string map;
    int report;
    int answer;
    int error;
  } cases[] = {
      {win("none/html/usascii/smhelp.h"), 1, 0, 7},
      {win("none/html/usascii/smhelp.h"), 0, 0, -1},
      {win("bad/html/usascii/smhelp.h"), 1, 0, 8},
      {win("bad/html/usascii/smhelp.h"), 0, 0, -1},
      {win("binary/html/usascii/smhelp.h"), 1, 0, 8},
      {win("nul/html/usascii/smhelp.h"), 1, 1, -1},
  };
  for (const Case& c : cases) {
    // A code stays until it is reset, so a case that expects none would otherwise see the one from
    // the case before.
    html_help_reset_error();
    char page[HTML_HELP_PATH_SIZE] = "";
    EXPECT_EQ(html_help_lookup_topic("Topic_A", page, c.map.c_str(), c.report), c.answer) << c.map;
    EXPECT_EQ(html_help_get_error(), c.error) << c.map << " " << c.report;
  }
}

TEST_F(HtmlHelp, FindPageSearchesTheDirectoriesInOrder) {
  mkdir("zel/text");
  write_config("KVX_DOCS " + win("d1") + "~" + win("d2") + "\n");
  // The first map knows OnlyMapped, but its page "gone.htm" is never created. A topic counts as
  // found when its page exists too, so the search goes on to d2.
  write_map("d1", "<ID_MAP>\nHere \"here.htm#top\"\nOnlyMapped \"gone.htm\"\n");
  write("d1/html/usascii/here.htm", "<html></html>");
  write_map("d2", "<ID_MAP>\nOnlyMapped \"there/page.htm#x\"\n");
  write("d2/html/usascii/there/page.htm", "<html></html>");
  // The page is the language directory, a backslash and the map's text unchanged, so
  // "there/page.htm#x" keeps its slash and its anchor, although the file on disk has no anchor in
  // its name. After a miss, the buffers hold the last directory and its map.
  struct Case {
    const char* topic;
    int answer;
    std::string page;
    std::string map;
  } cases[] = {
      {"Here", 1, win("d1/html/usascii/here.htm#top"), win("d1/html/usascii/smhelp.h")},
      {"OnlyMapped", 1, win("d2/html/usascii") + "\\there/page.htm#x",
       win("d2/html/usascii/smhelp.h")},
      {"Nowhere", 0, win("d2/html/usascii"), win("d2/html/usascii/smhelp.h")},
  };
  for (const Case& c : cases) {
    char map[HTML_HELP_PATH_SIZE] = "";
    char page[HTML_HELP_PATH_SIZE] = "";
    EXPECT_EQ(html_help_find_page(c.topic, map, page), c.answer) << c.topic;
    EXPECT_EQ(std::string(page), c.page) << c.topic;
    EXPECT_EQ(std::string(map), c.map) << c.topic;
    EXPECT_EQ(html_help_get_error(), -1) << c.topic;
  }
}

TEST_F(HtmlHelp, FindPageReportsMapFaultsOfTheLastDirectoryOnly) {
  mkdir("zel/text");
  struct Case {
    const char* what;
    const char* first_map;  // nullptr: none
    const char* last_map;
    int error;
  } cases[] = {
      {"first without ID_MAP", "Topic \"t.htm\"\n", "<ID_MAP>\n", -1},
      {"last without ID_MAP", "<ID_MAP>\n", "Topic \"t.htm\"\n", 8},
      {"first unreadable", nullptr, "<ID_MAP>\n", -1},
      {"last unreadable", "<ID_MAP>\n", nullptr, 7},
  };
  for (const Case& c : cases) {
    // Drops the documentation list and the error code of the previous case; the list is otherwise
    // kept after the first read.
    html_help_reset_state();
    std::filesystem::remove_all(native("d1"));
    std::filesystem::remove_all(native("d2"));
    // Both directories exist even when they get no map. A missing one would be dropped from the
    // list, and the other would then be first and last at once.
    mkdir("d1");
    mkdir("d2");
    if (c.first_map != nullptr) write_map("d1", c.first_map);
    if (c.last_map != nullptr) write_map("d2", c.last_map);
    write_config("KVX_DOCS " + win("d1") + "~" + win("d2") + "\n");
    char map[HTML_HELP_PATH_SIZE] = "";
    char page[HTML_HELP_PATH_SIZE] = "";
    EXPECT_EQ(html_help_find_page("Topic", map, page), 0) << c.what;
    EXPECT_EQ(html_help_get_error(), c.error) << c.what;
  }
}

TEST_F(HtmlHelp, FindPageWithoutDocumentationListFindsNothing) {
  // Filled beforehand, so that the empty strings expected below prove that the call clears both
  // buffers even when it has no list to search.
  char map[HTML_HELP_PATH_SIZE] = "x";
  char page[HTML_HELP_PATH_SIZE] = "x";
  EXPECT_EQ(html_help_find_page("Topic", map, page), 0);
  EXPECT_STREQ(page, "");
  EXPECT_STREQ(map, "");
  EXPECT_EQ(html_help_get_error(), HTML_HELP_NO_LOAD_POINT);
}

// --- Finding the browser ---

TEST_F(HtmlHelp, FindBrowserTriesTheVariableTheConfigurationAndTheDocumentation) {
  for (const char* dir : {"d1", "d2"}) mkdir(dir);
  write("bin/browser.exe", "", true);
  // d2 has the plain form and d1 the German one. German must therefore find d1's browser, while
  // French, which has no form of its own, falls back to the plain one in d2.
  write("d2/i486_win95/netscape/netscape.exe", "", true);
  write("d1/i486_win95/german/netscape/netscape.exe", "", true);
  const std::string docs = "KVX_DOCS " + win("d1") + "~" + win("d2") + "\n";
  // A browser named by the variable or by the configuration line is final: if it does not exist,
  // the answer is error 2, although the documentation holds a usable one. Error 3 means that
  // nothing was named and no directory had one.
  struct Case {
    const char* what;
    std::string config;
    const char* help_env;
    int32_t lang;
    std::string expected;
    int error;
  } cases[] = {
      {"variable", docs + "KVX_HELP C:\\nope.exe\n", "C:\\bin\\browser.exe", ZEL_LANG_ENGLISH,
       win("bin/browser.exe"), -1},
      {"variable missing", docs, "C:\\nope.exe", ZEL_LANG_ENGLISH, "(null)", 2},
      {"configuration line", docs + "KVX_HELP  " + win("bin/browser.exe") + " \n", nullptr,
       ZEL_LANG_ENGLISH, win("bin/browser.exe"), -1},
      {"configuration line missing", docs + "KVX_HELP C:\\nope.exe\n", nullptr, ZEL_LANG_ENGLISH,
       "(null)", 2},
      // Cut at the line limit, the value would be a path it is not.
      {"configuration line cut",
       docs + "KVX_HELP " + win("bin/browser.exe") + std::string(HTML_HELP_LINE_SIZE, ' ') + "-x\n",
       nullptr, ZEL_LANG_ENGLISH, "(null)", 2},
      {"documentation", docs, nullptr, ZEL_LANG_ENGLISH,
       win("d2/i486_win95/netscape/netscape.exe"), -1},
      {"language form first", docs, nullptr, ZEL_LANG_GERMAN,
       win("d1/i486_win95/german/netscape/netscape.exe"), -1},
      {"plain form after the language", docs, nullptr, ZEL_LANG_FRENCH,
       win("d2/i486_win95/netscape/netscape.exe"), -1},
      {"nowhere", "KVX_DOCS " + win("d1") + "\n", nullptr, ZEL_LANG_ENGLISH, "(null)", 3},
  };
  for (const Case& c : cases) {
    html_help_reset_state();
    zel_set_lang_code(c.lang);
    write_config(c.config);
    SetEnvironmentVariableA("KVX_HELP", c.help_env);
    // The configuration is read first because html_help_find_browser() works from what that read
    // has stored; a null list would mean that the case itself is set up wrongly.
    ASSERT_NE(html_help_read_config(nullptr), nullptr) << c.what;
    EXPECT_EQ(text_or_null(html_help_find_browser()), c.expected) << c.what;
    EXPECT_EQ(html_help_get_error(), c.error) << c.what;
  }
}

TEST_F(HtmlHelp, BrowserPathIsEmptyWhenTheListCameFromTheEnvironment) {
  mkdir("d1");
  write("d1/i486_win95/netscape/netscape.exe", "", true);
  SetEnvironmentVariableA("KVX_DOCS", win("d1").c_str());
  EXPECT_EQ(text_or_null(html_help_read_config(nullptr)), win("d1"));
  // Without a configuration file the answer is an empty path and not null, so the browser below d1
  // is not used. html_help_available() still counts this as available.
  EXPECT_EQ(text_or_null(html_help_find_browser()), "");
  EXPECT_EQ(html_help_available(nullptr, "zelv"), 1);
}

TEST_F(HtmlHelp, AvailableNeedsDocumentationAndBrowserAndNeverServesPdm) {
  mkdir("d1");
  write("bin/browser.exe", "", true);
  write_config("KVX_DOCS " + win("d1") + "\nKVX_HELP " + win("bin/browser.exe") + "\n");
  // Refused by name: the same setup answers 1 for "zelv" and for a null name.
  EXPECT_EQ(html_help_available(nullptr, "pdm"), 0);
  EXPECT_EQ(html_help_available(nullptr, "zelv"), 1);
  EXPECT_EQ(html_help_available(nullptr, nullptr), 1);

  // Needed before the new configuration is written, as the first one would otherwise stay in use.
  html_help_reset_state();
  write_config("KVX_DOCS " + win("d1") + "\nKVX_HELP C:\\nope.exe\n");
  EXPECT_EQ(html_help_available(nullptr, "zelv"), 0);
  EXPECT_EQ(html_help_get_error(), HTML_HELP_NOT_EXECUTABLE);

  html_help_reset_state();
  SetEnvironmentVariableA("ZEL_DIRECTORY", nullptr);
  EXPECT_EQ(html_help_available(nullptr, "zelv"), 0);
  EXPECT_EQ(html_help_get_error(), HTML_HELP_NO_LOAD_POINT);
}

// --- Document printing ---

TEST_F(HtmlHelp, PrintDocsStartsThePrintProgramOfTheFirstDirectoryThatHasOne) {
  for (const char* dir : {"d1", "d2"}) mkdir(dir);
  const std::string record = native("printed.txt");
  // The script writes to a ".part" file and renames it afterwards, so the record appears complete
  // and the waiting test cannot read half a line. d1 has no program and must be passed over.
  write("d2/i486_win95/obj/zeldocprint.exe",
        "#!/bin/sh\nprintf '%s\\n' \"$PRINTMGR_DIRECTORY\" > '" + record + ".part'\n"
        "mv '" + record + ".part' '" + record + "'\n",
        true);
  write_config("KVX_DOCS " + win("d1") + "~" + win("d2") + "\n");
  EXPECT_EQ(html_help_print_docs(), 1);
  // The program runs as a process of its own, so its record may appear after
  // html_help_print_docs() has returned.
  const std::vector<std::string> lines = standin_wait_lines(record, 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], win("d2"));
  // The variable is set in this process, from which the program inherits it, and it keeps its
  // value after the call.
  EXPECT_EQ(text_or_null(win_getenv("PRINTMGR_DIRECTORY")), win("d2"));
}

TEST_F(HtmlHelp, PrintDocsWithoutProgramAnswersZero) {
  mkdir("d1");
  write_config("KVX_DOCS " + win("d1") + "\n");
  EXPECT_EQ(html_help_print_docs(), 0);
  EXPECT_EQ(win_getenv("PRINTMGR_DIRECTORY"), nullptr);
}

// --- The browser over DDE ---

TEST_F(HtmlHelp, ShowTopicWithoutDocumentationStartsNothing) {
  struct Case {
    const char* what;
    std::string config;  // "" leaves ZEL_DIRECTORY unset
    int error;
  } cases[] = {
      {"no load point", "", HTML_HELP_NO_LOAD_POINT},
      {"no existing directory", "KVX_DOCS " + win("missing") + "\n", HTML_HELP_NO_DOCS},
  };
  for (const Case& c : cases) {
    html_help_reset_state();
    // The second case sets this variable through write_config(), so each case starts by clearing
    // it.
    SetEnvironmentVariableA("ZEL_DIRECTORY", nullptr);
    if (!c.config.empty()) write_config(c.config);
    // Names a browser that works, so that an empty log shows the missing documentation stopped the
    // help, not a missing browser.
    SetEnvironmentVariableA("KVX_HELP", browser_path().c_str());
    EXPECT_EQ(html_help_show_topic("Topic"), 0) << c.what;
    EXPECT_EQ(html_help_get_error(), c.error) << c.what;
  }
  EXPECT_TRUE(browser_children().empty());
  EXPECT_TRUE(standin_read_lines(browser_log()).empty());
}

TEST_F(HtmlHelp, EmptyBrowserPathFailsTheLaunch) {
  mkdir("d1");
  // A list from the environment alone leaves the browser path empty, as an earlier test shows;
  // starting that path is what fails here.
  SetEnvironmentVariableA("KVX_DOCS", win("d1").c_str());
  EXPECT_EQ(html_help_show_topic("Topic"), 0);
  EXPECT_EQ(html_help_get_error(), HTML_HELP_LAUNCH_FAILED);
}

TEST_F(HtmlHelp, ShowTopicStartsTheBrowserOpensThePageAndActivatesIt) {
  write_docs_with_topic();
  SetEnvironmentVariableA("KVX_HELP", browser_path().c_str());
  // The answer is 0 here too, as it is when a launch fails, so success shows in the error code and
  // in the browser's log.
  EXPECT_EQ(html_help_show_topic("Topic"), 0);
  EXPECT_EQ(html_help_get_error(), HTML_HELP_NO_ERROR);
  std::vector<std::string> lines = standin_wait_lines(browser_log(), 3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("start ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "open " + page_url("page.htm#anchor"));
  EXPECT_EQ(lines[2], "activate 0x1");
  // The hidden frame was shown minimised and hidden again.
  HWND hidden = FindWindowA(nullptr, "Netscape's Hidden Frame");
  ASSERT_NE(hidden, nullptr);
  int count = 0;
  // Two show commands were counted, and the last one hid the frame again.
  EXPECT_EQ(win_window_last_show(hidden, &count), SW_HIDE);
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(IsWindowVisible(hidden));

  // The running browser serves the next topics; an unknown one shows the
  // last directory's "no_help.htm".
  EXPECT_EQ(html_help_show_topic("Unknown"), 0);
  lines = standin_wait_lines(browser_log(), 5);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], "open " + url_of(win("d1/html/usascii") + "/no_help.htm"));
  EXPECT_EQ(lines[4], "activate 0x1");
  // Still one start: the second topic went to the browser that was already running.
  EXPECT_EQ(starts(), 1u);
}

TEST_F(HtmlHelp, BrowserThatEndedIsStartedAgain) {
  write_docs_with_topic();
  SetEnvironmentVariableA("KVX_HELP", browser_path().c_str());
  html_help_show_topic("Topic");
  ASSERT_EQ(standin_wait_lines(browser_log(), 3).size(), 3u);
  const std::vector<pid_t> first = started_pids();
  ASSERT_EQ(first.size(), 1u);
  standin_kill(first[0]);
  // The old process must be gone before the next topic, or the help might still find its window
  // and talk to it.
  ASSERT_TRUE(standin_wait_gone(first[0]));

  // The help starts a new one (the log has the first one's "exit" line).
  html_help_show_topic("Topic");
  // Seven lines: start, open and activate of the first browser, its exit, then start, open and
  // activate of the second. The second page is therefore at index 5.
  std::vector<std::string> lines = standin_wait_lines(browser_log(), 7);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(starts(), 2u);
  EXPECT_EQ(lines[5], "open " + page_url("page.htm#anchor"));
  EXPECT_EQ(lines[6], "activate 0x1");
  EXPECT_EQ(html_help_get_error(), HTML_HELP_NO_ERROR);

  // That one ends too and the user starts one: the help takes it, not the
  // conversations of the one that ended.
  const pid_t second = started_pids().back();
  standin_kill(second);
  ASSERT_TRUE(standin_wait_gone(second));
  ASSERT_TRUE(start_own_browser());
  html_help_show_topic("Topic");
  // Four more lines: the exit of the second browser, the start made by the test, then open and
  // activate at indices 9 and 10. A fourth start would mean that the help had ignored the user's
  // browser.
  lines = standin_wait_lines(browser_log(), 11);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(starts(), 3u);
  EXPECT_EQ(lines[9], "open " + page_url("page.htm#anchor"));
  EXPECT_EQ(lines[10], "activate 0x1");
}

TEST_F(HtmlHelp, RunningBrowserIsFoundByItsWindowAndNotStartedAgain) {
  write_docs_with_topic();
  // Started here, not by the help: no browser path is configured at all.
  ASSERT_TRUE(start_own_browser());
  EXPECT_EQ(html_help_show_topic("Topic"), 0);
  const std::vector<std::string> lines = standin_wait_lines(browser_log(), 3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "open " + page_url("page.htm#anchor"));
  EXPECT_EQ(lines[2], "activate 0x1");
  // The one start is the test's own; a second would come from the help.
  EXPECT_EQ(starts(), 1u);
  EXPECT_EQ(html_help_get_error(), HTML_HELP_NO_ERROR);
}

TEST_F(HtmlHelp, RegistryNamesTheBrowserWhenNothingElseDoes) {
  write_docs_with_topic();
  // No KVX_HELP and no browser below the documentation: error 3 without the
  // registry value, the registry's browser with it.
  ASSERT_EQ(html_help_available(nullptr, "zelv"), 0);
  EXPECT_EQ(html_help_start_browser(), 0);
  EXPECT_EQ(html_help_get_error(), HTML_HELP_NOT_FOUND);

  mkdir("nav/Program");
  std::filesystem::create_symlink(ZEL_BROWSER, native("nav/Program/netscape.exe"));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Netscape\\Netscape Navigator\\Main", 0,
                            nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::string install = win("nav");
  // The size of a REG_SZ value counts the terminator, hence the length plus one.
  ASSERT_EQ(RegSetValueExA(key, "Install Directory", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(install.c_str()),
                           static_cast<DWORD>(install.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(html_help_start_browser(), 1);
  EXPECT_EQ(starts(), 1u);
}

TEST_F(HtmlHelp, BrowserThatDoesNotAnswerTimesOut) {
  write_docs_with_topic();
  SetEnvironmentVariableA("KVX_HELP", browser_path().c_str());
  // min_ms is the least time a failure may take. Four connect attempts have three pauses of 200 ms
  // between them, which gives 600 ms; the wait for input readiness runs out after its full 400 ms.
  struct Case {
    const char* mode;
    HtmlHelpWaits waits;
    int error;
    long min_ms;
  } cases[] = {
      // No DDE service: every connect attempt fails, with the pauses between.
      {"no_dde", {50, 15000, 4, 200, 10000}, HTML_HELP_LAUNCH_FAILED, 3 * 200},
      // Never ready for input: the wait runs out.
      {"no_idle", {50, 400, 3, 100, 10000}, HTML_HELP_LAUNCH_FAILED, 400},
  };
  size_t started = 0;
  for (const Case& c : cases) {
    html_help_reset_state();
    html_help_set_waits(&c.waits);
    SetEnvironmentVariableA("ZEL_BROWSER_MODE", c.mode);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(html_help_start_browser(), 0) << c.mode;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - begin)
                          .count();
    EXPECT_EQ(html_help_get_error(), c.error) << c.mode;
    EXPECT_GE(took, c.min_ms) << c.mode;
    // A browser that never became ready may not have logged its start yet.
    EXPECT_EQ(wait_starts(++started), started) << c.mode;
    // The browser that failed is left running (it is the user's program).
    const std::vector<pid_t> running = browser_children();
    EXPECT_EQ(running.size(), 1u) << c.mode;
    // Ended here so that the next case starts its own browser and finds exactly one child.
    for (pid_t pid : running) standin_kill(pid);
  }
  EXPECT_EQ(starts(), 2u);
  // No page may have been requested from a browser whose start counted as failed.
  for (const std::string& line : standin_read_lines(browser_log())) {
    EXPECT_NE(line.rfind("open ", 0), 0u) << line;
  }
}

TEST_F(HtmlHelp, SlowOpenRequestTimesOutAndNothingIsActivated) {
  write_docs_with_topic();
  SetEnvironmentVariableA("KVX_HELP", browser_path().c_str());
  SetEnvironmentVariableA("ZEL_BROWSER_MODE", "slow");
  SetEnvironmentVariableA("ZEL_BROWSER_DELAY_MS", "600");
  // The last wait, 200 ms, limits a request, while the browser takes 600 ms to answer one, so each
  // open request times out. The waits for the start stay long, and the start succeeds.
  const HtmlHelpWaits waits = {50, 15000, 3, 100, 200};
  html_help_set_waits(&waits);
  ASSERT_EQ(html_help_start_browser(), 1);
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(html_help_open_page(page_url("page.htm").c_str()), 0);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - begin)
                        .count();
  // Just the lower bound is checked: the call must wait its full time, but a busy machine may make
  // it take longer.
  EXPECT_GE(took, 200);
  // A topic whose page is not taken in time is not activated: the browser
  // logs the late requests it got, and no activation follows them.
  html_help_show_topic("Topic");
  ASSERT_EQ(standin_wait_lines(browser_log(), 3).size(), 3u);
  // An activation would follow the last open within the browser's delay.
  const std::vector<std::string> lines = standin_wait_lines(browser_log(), 4, 1500);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "open " + page_url("page.htm"));
  EXPECT_EQ(lines[2], "open " + page_url("page.htm#anchor"));
}

}  // namespace
