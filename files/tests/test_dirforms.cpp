// Tests of the directory-name forms: backslash paths and bracket names.
#include "files/dirforms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct OneCase {
  const char* input;
  const char* expected;
};

// Expected is null where the result is 0, so those tables must check the result before they
// compare the text.
struct TwoCase {
  const char* first;
  const char* second;
  int result;
  const char* expected;  // the output when the result is 1
};

TEST(DirOfPath, DropsTheLastComponent) {
  // One trailing backslash goes first, then the last component with the backslash before it:
  // "c:\a\b\" becomes "c:\a\b" and then "c:\a". With two backslashes at the end the last component
  // is empty, so "c:\a" remains. A leading backslash is kept as the root, but "c:\a" gives "c:"
  // without one.
  const OneCase cases[] = {
      {"c:\\a\\b\\", "c:\\a"}, {"c:\\a\\b", "c:\\a"}, {"\\a", "\\"},
      {"\\a\\b", "\\a"},       {"c:\\a", "c:"},       {"abc", ""},
      {"", ""},                {"c:\\a\\\\", "c:\\a"},
  };
  for (const OneCase& c : cases) {
    // Filled beforehand, so an expected empty result proves that the function wrote the
    // terminator.
    char out[ZEL_DIRFORM_SIZE] = "junk";
    EXPECT_EQ(zel_dir_of_path(c.input, out), 1) << c.input;
    EXPECT_STREQ(out, c.expected) << c.input;
  }
  char out[ZEL_DIRFORM_SIZE];
  EXPECT_EQ(zel_dir_of_path(nullptr, out), 0);
  EXPECT_EQ(zel_dir_of_path("a", nullptr), 0);
}

TEST(LastComponent, TakesTheLastAndCutsATrailingBackslash) {
  struct Case {
    const char* path;
    const char* component;
    const char* path_after;
  };
  const Case cases[] = {
      {"c:\\a\\b\\", "b", "c:\\a\\b"},
      {"c:\\a\\b", "b", "c:\\a\\b"},
      {"name", "name", "name"},
      {"\\", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // The function cuts the backslash in the caller's own text, so it needs a writable copy of the
    // literal.
    char path[ZEL_DIRFORM_SIZE];
    snprintf(path, sizeof path, "%s", c.path);
    char out[ZEL_DIRFORM_SIZE] = "junk";
    EXPECT_EQ(zel_last_component(path, out), 1) << c.path;
    EXPECT_STREQ(out, c.component) << c.path;
    EXPECT_STREQ(path, c.path_after) << c.path;
  }
  char out[ZEL_DIRFORM_SIZE];
  EXPECT_EQ(zel_last_component(nullptr, out), 0);
}

TEST(RelativeTo, GivesThePathBelowTheBase) {
  // The base must match up to a component boundary: "\a" is a prefix of "\ab\c", but a b follows
  // it and the result is 0. Backslashes behind the matched base are dropped, except when the base
  // is empty. A bare "c:" counts as empty once its drive is ignored, which leaves "\x" with its
  // backslash.
  const TwoCase cases[] = {
      {"c:\\a", "c:\\a\\b\\c", 1, "b\\c"},
      {"\\a", "d:\\a\\b", 1, "b"},  // drives are ignored in both
      {"c:\\a", "\\a\\b", 1, "b"},
      {"", "c:\\x\\y", 1, "\\x\\y"},
      {"c:", "c:\\x", 1, "\\x"},
      {"\\a", "\\a", 1, ""},
      {"\\a", "\\a\\\\b", 1, "b"},  // every following backslash goes
      {"\\a\\", "\\a\\b", 1, "b"},  // a directory kept with its backslash
      {"\\", "\\a", 1, "a"},
      {"\\a", "\\ab\\c", 0, nullptr},  // not a component boundary
      {"\\x", "\\a\\b", 0, nullptr},
      {"\\a\\b", "\\a", 0, nullptr},
  };
  for (const TwoCase& c : cases) {
    char out[ZEL_DIRFORM_SIZE] = "";
    EXPECT_EQ(zel_relative_to(c.first, c.second, out), c.result) << c.first << " " << c.second;
    if (c.result == 1) {
      EXPECT_STREQ(out, c.expected) << c.first << " " << c.second;
    }
  }
  char out[ZEL_DIRFORM_SIZE];
  EXPECT_EQ(zel_relative_to(nullptr, "a", out), 0);
  EXPECT_EQ(zel_relative_to("a", nullptr, out), 0);
}

TEST(JoinPaths, JoinsTheFirstWordsWithOneBackslash) {
  // From each side the first blank-separated word is taken, so "  c:\a  junk" and " b more" give
  // "c:\a\b". A path containing spaces would lose everything behind the first one. An empty side
  // adds no backslash, and a null second path skips the trimming.
  const TwoCase cases[] = {
      {"c:\\a", "b", 1, "c:\\a\\b"},
      {"c:\\a\\", "\\b", 1, "c:\\a\\b"},
      {"  c:\\a  junk", " b more", 1, "c:\\a\\b"},
      {"", "b", 1, "b"},
      {"a", "   ", 1, "a"},
      {"   ", "  b  ", 1, "b"},
      {" a ", nullptr, 1, " a "},  // without b the first is taken as it is
  };
  for (const TwoCase& c : cases) {
    char out[ZEL_DIRFORM_SIZE] = "junk";
    EXPECT_EQ(zel_join_paths(c.first, c.second, out), c.result) << c.first;
    EXPECT_STREQ(out, c.expected) << c.first;
  }
  char out[ZEL_DIRFORM_SIZE] = "junk";
  EXPECT_EQ(zel_join_paths(nullptr, "b", out), 0);
  // A null first path still clears the output, so the old text is not left behind after the
  // failure.
  EXPECT_STREQ(out, "");
  EXPECT_EQ(zel_join_paths("a", "b", nullptr), 0);
}

TEST(PathJoin, AddsABackslashOnlyWhenMissing) {
  // The last character of the directory decides, which also keeps the root "\" from being doubled.
  const TwoCase cases[] = {
      {"c:\\a\\", "f", 1, "c:\\a\\f"},
      {"c:\\a", "f", 1, "c:\\a\\f"},
      {"\\", "f", 1, "\\f"},
  };
  for (const TwoCase& c : cases) {
    char out[ZEL_DIRFORM_SIZE];
    EXPECT_EQ(zel_path_join(c.first, c.second, out), 1);
    EXPECT_STREQ(out, c.expected);
  }
  char out[ZEL_DIRFORM_SIZE];
  EXPECT_EQ(zel_path_join(nullptr, "f", out), 0);
  EXPECT_EQ(zel_path_join("d", nullptr, out), 0);
}

TEST(PathJoin, LongResultsAreCutToTheBuffer) {
  // The cut text is terminated and the result is still 1, so a caller cannot tell from the result
  // that the name was lost.
  const std::string dir(300, 'd');
  char out[ZEL_DIRFORM_SIZE];
  EXPECT_EQ(zel_path_join(dir.c_str(), "name", out), 1);
  EXPECT_EQ(strlen(out), static_cast<size_t>(ZEL_DIRFORM_SIZE - 1));
  EXPECT_EQ(zel_join_paths(dir.c_str(), "name", out), 1);
  EXPECT_EQ(strlen(out), static_cast<size_t>(ZEL_DIRFORM_SIZE - 1));
}

TEST(SplitAtChar, CutsAtTheFirstOccurrence) {
  // The separator is overwritten in place, so the text must be a writable array. The rest points
  // into that same array and lives no longer than it does.
  char text[] = "a=b=c";
  char* rest = zel_split_at_char(text, '=');
  EXPECT_STREQ(text, "a");
  EXPECT_STREQ(rest, "b=c");

  char none[] = "novalue";
  rest = zel_split_at_char(none, '=');
  // Without a separator the rest is the terminator of the text: an empty string, not null.
  EXPECT_EQ(rest, none + strlen(none));
  EXPECT_STREQ(none, "novalue");

  // The terminator is not a character of the text: the end, never past it.
  char plain[] = "abc";
  EXPECT_EQ(zel_split_at_char(plain, '\0'), plain + 3);
  EXPECT_EQ(zel_split_at_char(nullptr, '='), nullptr);
}

TEST(VmsDirBody, TakesTheBracketText) {
  // The result is lower case without device, brackets, outer dots or blanks. Of several bracket
  // groups the last one counts, so "[x][y.z]" gives "y.z". Text behind the bracket is dropped, as
  // in "dka0:[x.y]z.DIR", unless a dot follows the bracket and continues the name. A missing
  // closing bracket is accepted.
  const OneCase cases[] = {
      {"[A.B]", "a.b"},
      {"[.b]", "b"},
      {"dka0:[x.y]z.DIR", "x.y"},
      {"b.DIR", "b"},
      {"b.dir", "b"},
      {"[ a.b. ]", "a.b"},
      {"[a].b", "a.b"},  // a ']' followed by a dot is a dot
      {"[a].b.DIR", "a.b"},
      {"[a.b].", "a.b"},
      {"[x][y.z]", "y.z"},
      {"[a.b", "a.b"},
      {"Plain", "plain"},
      {"[]", ""},
  };
  for (const OneCase& c : cases) {
    char out[ZEL_DIRFORM_SIZE] = "junk";
    EXPECT_EQ(zel_vms_dir_body(out, c.input), static_cast<int>(strlen(c.expected))) << c.input;
    EXPECT_STREQ(out, c.expected) << c.input;
  }
  char out[ZEL_DIRFORM_SIZE];
  // The result is the length of the body, and "[]" gives a valid 0, so errors need -1.
  EXPECT_EQ(zel_vms_dir_body(out, nullptr), -1);
  EXPECT_EQ(zel_vms_dir_body(nullptr, "[a]"), -1);
}

TEST(VmsJoinDirs, AppendsTheSubBody) {
  // The first name keeps its device and its leading dot, so a relative name stays relative. The
  // second is reduced to its body first, which lets "b.DIR", "[.b]" and "c" be appended alike. An
  // empty body adds no dot.
  const TwoCase cases[] = {
      {"[a]", "b.DIR", 1, "[a.b]"},
      {"[.a]", "[.b]", 1, "[.a.b]"},
      {"dev:[a.b]", "c", 1, "dev:[a.b.c]"},
      {"[a]", "", 1, "[a]"},
      {"[A]", "[B]", 1, "[a.b]"},
  };
  for (const TwoCase& c : cases) {
    char out[ZEL_DIRFORM_SIZE];
    EXPECT_EQ(zel_vms_join_dirs(c.first, c.second, out), 1) << c.first;
    EXPECT_STREQ(out, c.expected) << c.first;
  }
  char out[ZEL_DIRFORM_SIZE];
  EXPECT_EQ(zel_vms_join_dirs(nullptr, "b", out), 0);
  EXPECT_EQ(zel_vms_join_dirs("[a]", nullptr, out), 0);
}

TEST(VmsRelativeDir, GivesTheRelativeBracketName) {
  // The dot after the opening bracket marks the result as relative. Equal directories are a
  // success with empty text, and the empty name "[]" lies above [x.y]. As with backslash paths, a
  // match must end at a dot: [ab.c] is not below [a].
  const TwoCase cases[] = {
      {"[a]", "[a.b.c]", 1, "[.b.c]"},
      {"[A]", "[a.B]", 1, "[.b]"},
      {"[a]", "[a]", 1, ""},
      {"[]", "[x.y]", 1, "[.x.y]"},
      {"[a]", "[b.c]", 0, nullptr},
      {"[a]", "[ab.c]", 0, nullptr},  // [ab] is not below [a]
      {"[a.b]", "[a]", 0, nullptr},
  };
  for (const TwoCase& c : cases) {
    char out[ZEL_DIRFORM_SIZE] = "junk";
    EXPECT_EQ(zel_vms_relative_dir(c.first, c.second, out), c.result) << c.second;
    if (c.result == 1) {
      EXPECT_STREQ(out, c.expected) << c.second;
    }
    // The output may be null, which turns the call into a plain test of whether one directory lies
    // below the other.
    EXPECT_EQ(zel_vms_relative_dir(c.first, c.second, nullptr), c.result) << c.second;
  }
  char out[ZEL_DIRFORM_SIZE];
  EXPECT_EQ(zel_vms_relative_dir(nullptr, "[a]", out), 0);
}

TEST(VmsJoinFile, PutsTheFileBehindTheDirectory) {
  // A bracket part is normalized, so "[A.]" becomes "[a]", while a device alone is taken as it is.
  // A null directory counts as empty, but a null file is an error.
  const TwoCase cases[] = {
      {"[a.b]", "f.txt", 1, "[a.b]f.txt"},
      {"dev:[A.]", "f", 1, "dev:[a]f"},
      {"dev:", "f", 1, "dev:f"},
      {"", "f", 1, "f"},
      {nullptr, "f", 1, "f"},
  };
  for (const TwoCase& c : cases) {
    char out[ZEL_DIRFORM_SIZE];
    EXPECT_EQ(zel_vms_join_file(c.first, c.second, out), 1);
    EXPECT_STREQ(out, c.expected);
  }
  char out[ZEL_DIRFORM_SIZE];
  EXPECT_EQ(zel_vms_join_file("[a]", nullptr, out), 0);
}

TEST(UnixDirToVms, MakesAbsoluteAndRelativeBracketNames) {
  // A leading slash makes the name absolute and is dropped. Without it a dot is put first, so
  // "src/lib" becomes "[.src.lib]". A trailing slash adds no empty component, and empty input
  // stays empty instead of becoming "[]".
  const OneCase cases[] = {
      {"/usr/lib", "[usr.lib]"}, {"src/lib", "[.src.lib]"}, {"/usr/lib/", "[usr.lib]"},
      {"Src", "[.src]"},         {"", ""},
  };
  for (const OneCase& c : cases) {
    char out[ZEL_DIRFORM_SIZE] = "junk";
    EXPECT_EQ(zel_unix_dir_to_vms(out, c.input), 1) << c.input;
    EXPECT_STREQ(out, c.expected) << c.input;
  }
  char out[ZEL_DIRFORM_SIZE];
  EXPECT_EQ(zel_unix_dir_to_vms(out, nullptr), 0);
}

TEST(VmsDirFile, NamesTheDirectoryFileInItsParent) {
  struct Case {
    const char* name;
    int result;
    const char* expected;
  };
  // One or two components are a success with empty text, so a result of 1 alone does not mean that
  // there is a file name. A name that lacks either bracket is refused with 0.
  const Case cases[] = {
      {"[a.b.c]", 1, "[a]b.DIR"},
      {"[X.Y.Z.W]", 1, "[x.y]z.DIR"},
      {"[a.b]", 1, ""},
      {"[a]", 1, ""},
      {"a.b.c", 0, nullptr},
      {"[a.b.c", 0, nullptr},
  };
  for (const Case& c : cases) {
    char out[ZEL_DIRFORM_SIZE] = "junk";
    EXPECT_EQ(zel_vms_dir_file(c.name, out), c.result) << c.name;
    if (c.result == 1) {
      EXPECT_STREQ(out, c.expected) << c.name;
    }
  }
}

}  // namespace
