// The application manager's menu file: what the reader copies and which
// entries it makes, its error report, the writer, a rewrite that keeps its
// bytes, the list operations and the file's path.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/xarray.h"
#include "setup/config/tests/config_support.h"
#include "setup/config/zsappmgr.h"

namespace {

// Drives the menu file's reader and writer through in-memory streams, so a test is a text going in
// and strings coming out. A read splits its input three ways: text outside the sections goes to
// the output stream, the sections become entries in a config, and complaints go to stderr;
// ReadResult holds one string for each. The rewrite helper puts the copied text and the written
// sections back together, which lets a test ask whether a second pass changes anything. A config
// from a read belongs to the test, which must pass it to apm_free. The last tests cover which
// texts may be stored and where the file lies.
struct ReadResult {
  std::string copied;
  std::string entries;  // "list|word|label|command" lines
  std::string errors;
  AppmgrConfig* config;
};

// Walks both lists by index until apm_get_entry returns 0, which is how it reports an index past
// the end. A word or label that is absent prints as nothing between the bars, so a list 0 entry
// reads "0|pdm||x.exe".
std::string entries_of(const AppmgrConfig* config) {
  std::string out;
  for (int list = 0; list < 2; list++) {
    char word[256], label[256], command[256];
    for (int i = 0; apm_get_entry(config, list, i, word, label, command); i++) {
      out += std::to_string(list) + "|" + word + "|" + label + "|" + command + "\n";
    }
  }
  return out;
}

ReadResult read_text(const std::string& text) {
  ReadResult r{};
  // fmemopen takes a non-const pointer, but mode "r" never writes through it, so casting away
  // const does no harm to the caller's text.
  FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  testing::internal::CaptureStderr();
  r.config = apm_read(in, out);
  r.errors = testing::internal::GetCapturedStderr();
  // The stream must be closed before buffer and size are read, since open_memstream brings them up
  // to date only on a flush or close. The buffer then belongs to the caller and needs free.
  fclose(out);
  r.copied.assign(buffer, size);
  free(buffer);
  if (r.config != nullptr) r.entries = entries_of(r.config);
  return r;
}

// The file as a rewrite leaves it: the copied text, then the sections.
std::string rewrite(const std::string& text) {
  // Sections move to the end: "start \"a\" \"b\"\nfooter\n" comes back with the footer first and
  // the start section after it.
  ReadResult r = read_text(text);
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  fwrite(r.copied.data(), 1, r.copied.size(), out);
  apm_write(r.config, out);
  fclose(out);
  std::string result(buffer, size);
  free(buffer);
  apm_free(r.config);
  return result;
}

TEST(ZsAppmgrRead, CopiesOutsideTextAndMakesEntries) {
  // Labels come back without their outer quotes but with the inner ones, so "Tools"."Calc" reads
  // as Tools"."Calc, and blanks around the period are dropped. In list 0 a single string completes
  // an entry, while list 1 needs a label and then a command. Text on both sides of a section
  // survives with its blanks: "use start "a" "b" done" leaves two blanks between "use" and "done",
  // one from each side. The token that breaks off an entry is not copied, so "start zel 5 x"
  // leaves just " x".
  struct Case {
    const char* name;
    const char* input;
    const char* copied;
    const char* entries;
  } cases[] = {
      {"no section words", "menu \"x\" 12 3.5 / - \\ (\n! note\nend\n",
       "menu \"x\" 12 3.5 / - \\ (\n! note\nend\n", ""},
      {"start entries, one with two label pieces",
       "title \"A\"\nstart\n    zel \"Edit\" \"zedit.exe\"\n        \"Tools\".\"Calc\" \"calc.exe\"\n"
       "other 1\n",
       "title \"A\"\nother 1\n", "1|zel|Edit|zedit.exe\n1||Tools\".\"Calc|calc.exe\n"},
      {"section word in capitals", "START \"a\" \"b\"\n", "", "1||a|b\n"},
      {"blanks around the period", "start \"a\" . \"b\"   \"c\"\n", "", "1||a\".\"b|c\n"},
      {"three label pieces", "start pdm \"a\".\"b\".\"c\" \"d\"\n", "", "1|pdm|a\".\"b\".\"c|d\n"},
      {"keyword then a number ends the section", "start zel 5 x\n", " x\n", ""},
      {"comments inside and after a section",
       "start\n! inside\n    \"a\" \"b\"\n// after\nzel\nmore ! kept\n! kept too\n",
       "more ! kept\n! kept too\n", "1||a|b\n"},
      {"list 0 then start on one line",
       "start_on_appmgr_start pdm \"x.exe\" \"y.exe\" start \"L\" \"c\"\nrest\n", " rest\n",
       "0|pdm||x.exe\n0|||y.exe\n1||L|c\n"},
      {"section word inside other text", "use start \"a\" \"b\" done\n", "use  done\n",
       "1||a|b\n"},
      {"unterminated command keeps its line end", "start \"a\" \"b\n", "", "1||a|b\n\n"},
      {"words are cut at 128 characters",
       "x\nstart_on_appmgr_start zel\"p\" zelxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx \"q\"\n",
       "x\n zelxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx \"q\"\n",
       "0|zel||p\n"},
  };
  for (const Case& c : cases) {
    ReadResult r = read_text(c.input);
    ASSERT_NE(r.config, nullptr) << c.name;
    EXPECT_EQ(r.copied, c.copied) << c.name;
    EXPECT_EQ(r.entries, c.entries) << c.name;
    // None of these inputs may cause a report, not even the command whose closing quote is
    // missing.
    EXPECT_EQ(r.errors, "") << c.name;
    apm_free(r.config);
  }
}

TEST(ZsAppmgrRead, ReportsAMissingCommandWithACaret) {
  // The echoed line is indented by six blanks and the caret line counts from the same margin. In
  // the first case `start "a" 5` is 11 characters long, so the caret follows 6 + 11 = 17 blanks.
  // The number also ends the section, which is why "b" and "c" make no entry there, whereas the
  // keyword in the second case begins a new one and only the label "a" is lost.
  struct Case {
    const char* input;
    const char* entries;
    const char* errors;
  } cases[] = {
      // The caret stands behind the number that came instead of a string.
      {"start \"a\" 5 \"b\" \"c\"\n", "",
       "Line 1: Start Command (String) expected\n      start \"a\" 5 \"b\" \"c\"\n\n"
       "                 ^\n\n"},
      // A period without a string after it; the keyword goes on with the
      // section.
      {"x\nstart \"a\". zel \"b\" \"c\"\n", "1|zel|b|c\n",
       "Line 2: Start Command (String) expected\n      start \"a\". zel \"b\" \"c\"\n\n"
       "                    ^\n\n"},
  };
  for (const Case& c : cases) {
    ReadResult r = read_text(c.input);
    ASSERT_NE(r.config, nullptr) << c.input;
    EXPECT_EQ(r.entries, c.entries) << c.input;
    EXPECT_EQ(r.errors, c.errors) << c.input;
    apm_free(r.config);
  }
}

TEST(ZsAppmgrRead, MissingStreamsAndASecondRead) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  // A missing stream on either side gives a null config instead of an empty one.
  EXPECT_EQ(apm_read(nullptr, out), nullptr);
  std::string text = "x";
  FILE* in = fmemopen(text.data(), text.size(), "r");
  EXPECT_EQ(apm_read(in, nullptr), nullptr);
  fclose(in);
  fclose(out);
  free(buffer);

  // The first read ends inside a section; the next starts copying again.
  ReadResult first = read_text("start \"a\" \"b\"");
  apm_free(first.config);
  ReadResult second = read_text("plain text\n");
  EXPECT_EQ(second.copied, "plain text\n");
  apm_free(second.config);
}

TEST(ZsAppmgrWrite, SectionsLeadsAndStableRewrites) {
  // This config lives on the stack, so its lists are emptied with apm_clear_list instead of the
  // whole being passed to apm_free.
  AppmgrConfig config{};
  char out_buffer[1];
  (void)out_buffer;
  apm_add_entry(&config, 0, "pdm", nullptr, "pdmd.exe");
  apm_add_entry(&config, 0, "", nullptr, "empty.exe");
  // The label is handed over with its quotes already in place and written as it stands, while the
  // command is given bare and gets its quotes from the writer.
  apm_add_entry(&config, 1, nullptr, "\"a\".\"b\"", "ab.exe");
  apm_add_entry(&config, 1, "zel", "\"z\"", "z.exe");
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  apm_write(&config, out);
  fclose(out);
  // The lead depends on the word. A word gets four blanks before it and one after, so the empty
  // word of "empty.exe" leaves five blanks, while a null word gives eight.
  EXPECT_EQ(std::string(buffer, size),
            "\n\nstart_on_appmgr_start\n    pdm \"pdmd.exe\"\n     \"empty.exe\"\n"
            "\n\nstart\n        \"a\".\"b\" \"ab.exe\"\n    zel \"z\" \"z.exe\"\n");
  free(buffer);
  EXPECT_EQ(apm_count_entries(&config, 0), 2);
  apm_clear_list(&config, 0);
  EXPECT_EQ(apm_count_entries(&config, 0), 0);
  // Clearing one list must leave the other untouched.
  EXPECT_EQ(apm_count_entries(&config, 1), 2);
  char word[256], label[256], command[256];
  // With two entries the valid indexes are 0 and 1; both the count itself and a negative index are
  // refused.
  EXPECT_EQ(apm_get_entry(&config, 1, 2, word, label, command), 0);
  EXPECT_EQ(apm_get_entry(&config, 1, -1, word, label, command), 0);
  apm_clear_list(&config, 1);

  // Empty lists write nothing, and a rewrite settles at once: the empty
  // lines ending the copied text do not pile up before the sections.
  AppmgrConfig empty{};
  out = open_memstream(&buffer, &size);
  apm_write(&empty, out);
  fclose(out);
  EXPECT_EQ(size, 0u);
  free(buffer);
  const char* files[] = {
      "header\n\n\n\nstart\n    zel \"a\" \"b\"\n",
      "start \"a\" \"b\"\nfooter\n\n",
      "start_on_appmgr_start \"d.exe\"\n// tail comment\n\n",
      "a\nstart pdm \"m\".\"n\" \"c\"\nb\n\nstart_on_appmgr_start zel \"s\"\n",
  };
  for (const char* file : files) {
    std::string once = rewrite(file);
    // The first rewrite may move sections and change spacing, so it is compared with a second one
    // and not with the input.
    EXPECT_EQ(rewrite(once), once) << file;
  }
  // Three empty lines after the header become two, which are the two line ends the writer puts
  // before a section.
  EXPECT_EQ(rewrite("header\n\n\n\nstart\n    zel \"a\" \"b\"\n"),
            "header\n\n\nstart\n    zel \"a\" \"b\"\n");
}

TEST(ZsAppmgrWrite, TextsThatCanStandInTheFile) {
  // The writer puts quotes around a command without escaping, so a quote inside would end the
  // string early. A label may contain the exact sequence quote, period, quote, because that reads
  // back as two pieces; a".b lacks the second quote and is refused. A line end is refused in both,
  // and the empty text is accepted in both.
  struct Case {
    const char* text;
    int label_ok;
    int command_ok;
  } cases[] = {
      {"Edit", 1, 1},
      {"Tools\".\"Calc", 1, 0},
      {"a\".\"b\".\"c", 1, 0},
      {"say \"hi\"", 0, 0},
      {"tail\"", 0, 0},
      {"a\".b", 0, 0},
      {"two\nlines", 0, 0},
      {"", 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(apm_label_ok(c.text), c.label_ok) << c.text;
    EXPECT_EQ(apm_command_ok(c.text), c.command_ok) << c.text;
  }
}

using ZsAppmgrPath = ConfigTest;

TEST_F(ZsAppmgrPath, UnderTheFirstActionsLoadPoint) {
  char path[ZS_PATH_SIZE];
  // Without an action there is no load point to build on, so the call returns 0.
  EXPECT_EQ(zs_get_apm_path(path), 0);
  zs_add_action(0, 1);
  zs_copy_text(zs_get_state()->actions[0].loadpoint, ZS_PATH_SIZE, "C:\\kvx");
  ASSERT_EQ(zs_get_apm_path(path), 1);
  EXPECT_STREQ(path, "C:\\kvx\\appmgr\\text\\usascii\\config.apm");
  // The load point has 243 characters and the fixed tail from \appmgr to config.apm adds 31, 274
  // in all. Such a path is refused and comes back empty, never cut short.
  std::string deep = "C:\\" + std::string(240, 'd');
  zs_copy_text(zs_get_state()->actions[0].loadpoint, ZS_PATH_SIZE, deep.c_str());
  EXPECT_EQ(zs_get_apm_path(path), 0);
  EXPECT_STREQ(path, "");
}

}  // namespace
