// File and text-file helpers: joins and relative paths, the file
// operations, line lists, key lines, and the whole-or-nothing rewriting
// under injected faults.
#include "setup/zsfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "setup/tests/setup_support.h"

namespace {

// Fixture for the helpers that report on standard output. Each test gets its paths twice: the
// helpers take "C:\\..." text, while c("...") names the same place for the native calls that
// prepare and check the files.
class ZsFile : public SetupTest {
 protected:
  // What a call printed on standard output.
  template <typename F>
  static std::string output_of(F&& run) {
    testing::internal::CaptureStdout();
    run();
    // Text still held in the stdio buffer would be missing from the captured string, or turn up in
    // a later capture, so it is flushed before the capture ends.
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(ZsFile, JoinPlacesRelativePathsUnderTheBase) {
  struct Case {
    const char* base;
    const char* rel;
    const char* joined;  // nullptr: refused
  };
  // What counts is where the joined path ends up, not whether it contains "..": "a/../b.txt" stays
  // under the base and becomes C:\zel\b.txt, while "a/../../x/" climbs above it and is refused. An
  // absolute or rooted second part is refused too, even as "/other/". Forward slashes come out as
  // backslashes, and a trailing one is kept, so a directory entry remains recognisable.
  const Case cases[] = {
      {"C:\\zel", "bin/a.bat", "C:\\zel\\bin\\a.bat"},
      {"C:\\zel\\", "bin\\a.bat", "C:\\zel\\bin\\a.bat"},
      {"C:\\zel", "text/", "C:\\zel\\text\\"},
      {"C:\\zel", "bin/", "C:\\zel\\bin\\"},
      {"C:\\zel", "kvx.inf", "C:\\zel\\kvx.inf"},
      {"D:\\", "kvx_inst/kvx.inf", "D:\\kvx_inst\\kvx.inf"},
      {"C:\\zel", "a/../b.txt", "C:\\zel\\b.txt"},
      {"C:\\zel", "C:\\other\\x.txt", nullptr},
      {"C:\\zel", "\\other\\x.txt", nullptr},
      {"C:\\zel", "/other/", nullptr},
      {"C:\\zel", "../x.txt", nullptr},
      {"C:\\zel", "a/../../x/", nullptr},
      {"C:\\", "../x/", nullptr},
  };
  SetEnvironmentVariableA("UIF_DEBUG_LEVEL", "1");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.rel);
    // The buffer and the result start with values no successful call gives, so a call that answers
    // without writing cannot pass.
    char out[ZS_PATH_SIZE] = "unchanged";
    int result = -1;
    const std::string printed = output_of([&] { result = zs_join_path(c.base, c.rel, out); });
    if (c.joined != nullptr) {
      EXPECT_EQ(result, 1);
      EXPECT_STREQ(out, c.joined);
      EXPECT_EQ(printed, "");
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(printed, std::string("ZELSETUP ERROR:  ") + c.base + " " + c.rel +
                             " - couldn't join base + dir/file\n");
    }
  }
}

TEST_F(ZsFile, RelativePathKeepsTheFileName) {
  struct Case {
    const char* base;
    const char* path;
    int result;
    const char* rel;
  };
  // The reverse of the join: the relative part comes back with forward slashes, and it makes no
  // difference whether the base ends in a backslash. For a path outside the base only the answer 0
  // is checked, not the buffer.
  const Case cases[] = {
      {"C:\\zel", "C:\\zel\\bin\\a.bat", 1, "bin/a.bat"},
      {"C:\\zel\\", "C:\\zel\\text\\usascii\\", 1, "text/usascii/"},
      {"C:\\zel", "C:\\zel\\a.txt", 1, "a.txt"},
      {"C:\\zel", "C:\\other\\a.txt", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    char out[ZS_PATH_SIZE] = "";
    EXPECT_EQ(zs_get_relpath(c.base, c.path, out), c.result);
    if (c.result == 1) {
      EXPECT_STREQ(out, c.rel);
    }
  }
}

TEST_F(ZsFile, AccessModesAndPermissions) {
  write_native(c("t/setup.BAT"), "x");
  write_native(c("t/setup.sh"), "x");
  write_native(c("t/ro.txt"), "x");
  ASSERT_EQ(zs_chmod("C:\\t\\ro.txt", 0555), 1);
  EXPECT_EQ(mode_of(c("t/ro.txt")) & 0222, 0);
  struct Case {
    const char* path;
    int mode;
    int result;
  };
  // Mode 0 asks whether the path exists, 2 whether it can be written and 1 whether it can be run.
  // Running goes by the extension in either case, so setup.BAT passes and setup.sh does not. Mode
  // 7 is not a sum of the others: it succeeds on the read-only file for which mode 2 fails.
  const Case cases[] = {
      {"C:\\t\\setup.BAT", 1, 1}, {"C:\\t\\setup.sh", 1, 0}, {"C:\\t\\setup.sh", 0, 1},
      {"C:\\t\\ro.txt", 2, 0},    {"C:\\t\\setup.sh", 2, 1}, {"C:\\t\\missing", 0, 0},
      {"C:\\t\\missing", 2, 0},   {"C:\\t\\ro.txt", 7, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.path) + " mode " + std::to_string(k.mode));
    EXPECT_EQ(zs_access(k.path, k.mode), k.result);
  }
  EXPECT_EQ(zs_chmod("C:\\t\\ro.txt", 0755), 1);
  EXPECT_EQ(zs_access("C:\\t\\ro.txt", 2), 1);
  // A missing path changes nothing and says so.
  EXPECT_EQ(zs_chmod("C:\\t\\missing", 0755), 0);
  EXPECT_FALSE(std::filesystem::exists(c("t/missing")));
}

TEST_F(ZsFile, DirectoriesFilesAndSizes) {
  std::filesystem::create_directories(c("base"));
  // One call makes all the missing parents as well. A directory that exists already gives 0, so a
  // caller cannot take 0 alone to mean that the directory is absent.
  EXPECT_EQ(zs_make_dir("C:\\base\\one\\two\\three"), 1);
  EXPECT_TRUE(std::filesystem::is_directory(c("base/one/two/three")));
  EXPECT_EQ(zs_make_dir("C:\\base\\one"), 0);  // there already
  write_native(c("base/one/two/f.txt"), "12345");
  int64_t size = -1;
  EXPECT_EQ(zs_get_filesize("C:\\base\\one\\two\\f.txt", &size), 1);
  EXPECT_EQ(size, 5);
  // A failed query also sets the size to 0, so the 5 from the call before does not linger.
  EXPECT_EQ(zs_get_filesize("C:\\base\\none.txt", &size), 0);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(zs_copy_file("C:\\base\\one\\two\\f.txt", "C:\\base\\g.txt"), 1);
  EXPECT_EQ(read_native(c("base/g.txt")), "12345");
  EXPECT_EQ(zs_touch("C:\\base\\new.txt"), 1);
  EXPECT_TRUE(std::filesystem::exists(c("base/new.txt")));
  EXPECT_EQ(zs_remove_file("C:\\base\\g.txt"), 1);
  EXPECT_FALSE(std::filesystem::exists(c("base/g.txt")));
  EXPECT_EQ(zs_remove_file("C:\\base\\g.txt"), 0);
  // The directory still holds two\three and f.txt, so this removal has to take the whole tree.
  EXPECT_EQ(zs_remove_dir("C:\\base\\one"), 1);
  EXPECT_FALSE(std::filesystem::exists(c("base/one")));
  EXPECT_GT(zs_get_freespace("C:\\base"), 0u);
  EXPECT_EQ(zs_can_access_scm(), 1);
}

// ---- Line lists ----

TEST_F(ZsFile, LinesAreReadAndWrittenWhole) {
  // The long line must come back as one entry, not as several pieces of a read buffer. With the
  // blank line and the unterminated last line, the file makes four entries.
  const std::string long_line(3000, 'q');
  write_native(c("l/in.txt"), "one\n\n" + long_line + "\nlast without end");
  char** lines = nullptr;
  ASSERT_EQ(zs_read_lines("C:\\l\\in.txt", &lines), 1);
  ASSERT_EQ(XAR_COUNT(&lines), 4);
  EXPECT_STREQ(lines[0], "one");
  EXPECT_STREQ(lines[1], "");
  EXPECT_EQ(std::string(lines[2]), long_line);
  EXPECT_STREQ(lines[3], "last without end");
  // Writing ends every entry with a newline, so the copy gains one after the last line that the
  // input did not have.
  ASSERT_EQ(zs_write_lines("C:\\l\\out.txt", lines), 1);
  EXPECT_EQ(read_native(c("l/out.txt")), "one\n\n" + long_line + "\nlast without end\n");
  zs_free_lines(&lines);
  EXPECT_EQ(lines, nullptr);
  EXPECT_EQ(zs_read_lines("C:\\l\\missing.txt", &lines), 0);
  EXPECT_EQ(names_in(c("l")), (std::vector<std::string>{"in.txt", "out.txt"}));
}

// ---- Key lines ----

TEST_F(ZsFile, KeyLinesMatchIgnoringBlanksAndCase) {
  struct Case {
    const char* line;
    const char* key;
    int match;
    const char* value;
  };
  // Blanks and tabs are dropped from both line and key, then the key is compared as a prefix
  // without regard to case. "KVX_DOCSX 1" becomes "KVX_DOCSX1", which starts with KVX_DOCS and
  // leaves the value "X1". For the same reason a value loses its inner blanks: "C:\a b" is read as
  // "C:\ab". A key of blanks alone matches nothing.
  const Case cases[] = {
      {"kvx_docs      C:\\doc", "KVX_DOCS", 1, "C:\\doc"},
      {"kvx_docs      C:\\doc", "KVX_DOCS  ", 1, "C:\\doc"},
      {"KVX_DOCSX 1", "KVX_DOCS", 1, "X1"},
      {"  K V X_DOCS\tC:\\a b", "kvx_docs", 1, "C:\\ab"},
      {"KVX_HELP C:\\x", "KVX_DOCS", 0, ""},
      {"KVX", "KVX_DOCS", 0, ""},
      {"", "KVX_DOCS", 0, ""},
      {"anything", "   ", 0, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.line) + " / " + k.key);
    EXPECT_EQ(zs_keyline_matches(k.line, k.key), k.match);
    if (k.match) {
      char value[ZS_PATH_SIZE];
      zs_keyline_value(k.line, k.key, value, sizeof value);
      EXPECT_STREQ(value, k.value);
    }
  }
  write_native(c("h/kvx_help.txt"), "KVX_HELP C:\\browser\nkvx_docs      C:\\doc\nKVX_DOCS D:\\\n");
  char value[ZS_PATH_SIZE] = "";
  EXPECT_EQ(zs_get_keyline("C:\\h", "kvx_help.txt", "KVX_DOCS", value), 1);
  EXPECT_STREQ(value, "C:\\doc");
  EXPECT_EQ(zs_get_keyline("C:\\h", "kvx_help.txt", "NONE", value), 0);
  EXPECT_EQ(zs_get_keyline("C:\\h", "missing.txt", "KVX_DOCS", value), 0);
}

TEST_F(ZsFile, SetAndDeleteRewriteKeyLines) {
  struct Case {
    const char* name;
    const char* before;  // nullptr: no file
    bool set;            // else delete
    const char* after;
  };
  // Setting writes the key, three blanks and the value over every match, or appends one line if
  // there is none. Deleting follows the same prefix rule, so "kvx_docsy" goes as well. On a
  // missing file a delete still answers 1 and leaves an empty file behind.
  const Case cases[] = {
      {"missing file gets the line", nullptr, true, "KVX_DOCS   C:\\new\n"},
      {"two matches replaced in place", "a 1\nkvx_docs old\nb 2\nKVX_DOCS  other\nc 3\n", true,
       "a 1\nKVX_DOCS   C:\\new\nb 2\nKVX_DOCS   C:\\new\nc 3\n"},
      {"no match appends", "a 1\nb 2\n", true, "a 1\nb 2\nKVX_DOCS   C:\\new\n"},
      {"last line without end", "a 1", true, "a 1\nKVX_DOCS   C:\\new\n"},
      {"delete drops every match", "KVX_DOCS x\na 1\nkvx_docsy\nb 2\n", false, "a 1\nb 2\n"},
      {"delete without match keeps all", "a 1\nb 2\n", false, "a 1\nb 2\n"},
      {"delete on a missing file", nullptr, false, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::filesystem::remove_all(c("k"));
    std::filesystem::create_directories(c("k"));
    if (k.before != nullptr) write_native(c("k/cfg.txt"), k.before);
    const int result = k.set ? zs_set_keyline("C:\\k", "cfg.txt", "KVX_DOCS", "C:\\new")
                             : zs_del_keyline("C:\\k", "cfg.txt", "KVX_DOCS");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(read_native(c("k/cfg.txt")), k.after);
    EXPECT_EQ(names_in(c("k")), std::vector<std::string>{"cfg.txt"});  // no temporary left
  }
}

TEST_F(ZsFile, LongLinesSurviveSetAndDelete) {
  const std::string long_line = "DATA " + std::string(5000, 'x') + " end";
  write_native(c("k/cfg.txt"), "a 1\n" + long_line + "\nKVX 1\n");
  ASSERT_EQ(zs_set_keyline("C:\\k", "cfg.txt", "KVX", "2"), 1);
  EXPECT_EQ(read_native(c("k/cfg.txt")), "a 1\n" + long_line + "\nKVX   2\n");
  ASSERT_EQ(zs_del_keyline("C:\\k", "cfg.txt", "KVX"), 1);
  EXPECT_EQ(read_native(c("k/cfg.txt")), "a 1\n" + long_line + "\n");
}

// The new text reaches the file by way of a temporary that takes its place, so the old mode has to
// be carried over on purpose.
TEST_F(ZsFile, RewritingKeepsTheFilesMode) {
  write_native(c("k/cfg.txt"), "a 1\n");
  std::filesystem::permissions(c("k/cfg.txt"), std::filesystem::perms(0640));
  ASSERT_EQ(zs_set_keyline("C:\\k", "cfg.txt", "KVX", "2"), 1);
  EXPECT_EQ(mode_of(c("k/cfg.txt")), 0640);
}

TEST_F(ZsFile, ReadOnlyFileIsLeftAsItWas) {
  write_native(c("k/cfg.txt"), "KVX 1\n");
  ASSERT_EQ(zs_chmod("C:\\k\\cfg.txt", 0555), 1);
  EXPECT_EQ(zs_set_keyline("C:\\k", "cfg.txt", "KVX", "2"), 0);
  EXPECT_EQ(read_native(c("k/cfg.txt")), "KVX 1\n");
  EXPECT_EQ(names_in(c("k")), std::vector<std::string>{"cfg.txt"});
}

// Every injected fault of every kind, at every count the call reaches:
// the answer is 0, the file is as it was and no temporary file is left.
TEST_F(ZsFile, InjectedFaultsLoseNothing) {
  // The text is about 8 KB and the key line stands next to last, so a rewrite has much to copy
  // before it reaches the line it changes.
  std::string original = "first line\n";
  for (int i = 0; i < 40; i++) original += "line " + std::to_string(i) + " " + std::string(200, 'a' + i % 26) + "\n";
  original += "KVX_DOCS old\nlast\n";
  const char* const ops[] = {"set", "del", "write_lines"};
  const char* kind_names[] = {"write", "rename", "create"};
  for (int which = 0; which < 3; which++) {
    for (int k = 0; k < 3; k++) {
      int failures = 0;
      // Each pass moves the fault one call later, starting from a fresh file. The first success
      // ends the loop: if it comes at nth 4, passes 1 to 3 were failures and each was checked
      // against the original.
      for (int nth = 1; nth <= 30; nth++) {
        SCOPED_TRACE(std::string(ops[which]) + " " + kind_names[k] + ":" + std::to_string(nth));
        std::filesystem::remove_all(c("f"));
        write_native(c("f/cfg.txt"), original);
        char** lines = nullptr;
        // The lines are read before the fault is armed, so that only the write can meet it.
        if (which == 2) {
          ASSERT_EQ(zs_read_lines("C:\\f\\cfg.txt", &lines), 1);
        }
        // As a user would set it: ZEL_FAULT, read at the next counted call.
        const std::string fault = std::string(kind_names[k]) + ":" + std::to_string(nth);
        SetEnvironmentVariableA("ZEL_FAULT", fault.c_str());
        win_fault_reset();
        int result = 0;
        if (which == 0) result = zs_set_keyline("C:\\f", "cfg.txt", "KVX_DOCS", "new");
        if (which == 1) result = zs_del_keyline("C:\\f", "cfg.txt", "KVX_DOCS");
        if (which == 2) result = zs_write_lines("C:\\f\\cfg.txt", lines);
        // The fault is disarmed before the checks, or it could strike the next pass's preparation
        // instead of the call under test.
        SetEnvironmentVariableA("ZEL_FAULT", nullptr);
        win_fault_reset();
        zs_free_lines(&lines);
        EXPECT_EQ(names_in(c("f")), std::vector<std::string>{"cfg.txt"});
        if (result == 0) {
          failures++;
          EXPECT_EQ(read_native(c("f/cfg.txt")), original);
          continue;
        }
        // The fault lies past the last call of its kind: the work is done.
        std::string expected = original;
        // 12 is the length of "KVX_DOCS old"; the delete below takes 13 to include the newline.
        // Writing the lines back unchanged must give the original.
        if (which == 0) expected.replace(expected.find("KVX_DOCS old"), 12, "KVX_DOCS   new");
        if (which == 1) expected.erase(expected.find("KVX_DOCS old\n"), 13);
        EXPECT_EQ(read_native(c("f/cfg.txt")), expected);
        break;
      }
      // Without one failure, the operation never reached a call of this kind and the checks above
      // proved nothing.
      EXPECT_GE(failures, 1) << ops[which] << " " << kind_names[k];
    }
  }
}

// A replacement is begun, filled, then ended by commit or abort; until a commit succeeds the old
// file stays readable under its name. The same struct can be begun again after either ending.
TEST_F(ZsFile, ReplacementIsCommittedOrDropped) {
  std::filesystem::create_directories(c("r"));
  ZsReplaceFile r;
  ASSERT_EQ(zs_replace_begin("C:\\r\\out.bat", &r), 1);
  EXPECT_EQ(zs_replace_printf(&r, "set A=%s%%\n", "1"), 1);
  EXPECT_EQ(zs_replace_commit(&r), 1);
  EXPECT_EQ(read_native(c("r/out.bat")), "set A=1%\n");
  ASSERT_EQ(zs_replace_begin("C:\\r\\out.bat", &r), 1);
  zs_replace_printf(&r, "other\n");
  zs_replace_abort(&r);
  EXPECT_EQ(read_native(c("r/out.bat")), "set A=1%\n");
  ASSERT_EQ(zs_replace_begin("C:\\r\\out.bat", &r), 1);
  zs_replace_printf(&r, "other\n");
  // Marking the replacement as failed makes the later commit answer 0 and drop the new text, so a
  // writer can note an error midway and still finish through the one commit.
  zs_replace_fail(&r);
  EXPECT_EQ(zs_replace_commit(&r), 0);
  EXPECT_EQ(read_native(c("r/out.bat")), "set A=1%\n");
  EXPECT_EQ(names_in(c("r")), std::vector<std::string>{"out.bat"});
  EXPECT_EQ(zs_replace_begin("C:\\nodir\\out.bat", &r), 0);
}

TEST_F(ZsFile, BoundedCopies) {
  char small[5];
  EXPECT_EQ(zs_copy_text(small, sizeof small, "abcd"), 1);
  EXPECT_STREQ(small, "abcd");
  // Five bytes hold four characters and the terminator, so "abcdef" is cut to "abcd" and still
  // terminated. Only the answer 0 tells the caller that text was lost.
  EXPECT_EQ(zs_copy_text(small, sizeof small, "abcdef"), 0);
  EXPECT_STREQ(small, "abcd");
  char out[ZS_PATH_SIZE] = "";
  const std::string long_name(300, 'n');
  // The joined path would need 307 characters; the join refuses it rather than hand back a
  // shortened path that names another file.
  EXPECT_EQ(zs_join_path("C:\\zel", long_name.c_str(), out), 0);
}

}  // namespace
