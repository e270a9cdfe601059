// The CD fixture generator: descriptions read or refused with the line
// named, the four name forms, counted sizes, and a failed write that
// leaves no CD behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "setup/cdgen/cdgen.h"
#include "setup/tests/setup_support.h"

namespace {

TEST(CdGen, DescriptionsAreReadOrRefusedWithTheLine) {
  const std::string good =
      "# a comment\nproduct moldlib\nmedia filezip\nconvention 3\nlibindex 2\n"
      "section Main Part\n"
      "file 4 a/b.txt dest/b.txt mode=755 col14=k rest=r,s text=\"one\\ntwo\\x21\"\n"
      "file 4 c.bin c.bin seed=7 size=100 store=z\nraw kvxsh1,raw\nextra volumes/v.siz text=\"12\\n\"\n";
  CdGenDesc d;
  std::string error;
  ASSERT_TRUE(cdgen_parse(good, &d, &error)) << error;
  EXPECT_EQ(d.product, "moldlib");
  EXPECT_EQ(d.media, "filezip");
  EXPECT_EQ(d.convention, 3);
  // These size checks are ASSERTs because the lines below index into the vectors, and a short one
  // would be read past its end.
  ASSERT_EQ(d.sections.size(), 1u);
  EXPECT_EQ(d.sections[0].name, "Main Part");
  // The two file lines and the raw line make three entries, in the order written; the extra line
  // adds none here.
  ASSERT_EQ(d.sections[0].files.size(), 3u);
  const CdGenFile& f = d.sections[0].files[0];
  EXPECT_EQ(f.dirnum, 4);
  // The mode's digits are read as octal, so mode=755 gives 0755 and not decimal 755.
  EXPECT_EQ(f.mode, 0755);
  // Escapes are decoded inside the quotes: \n becomes a line end and \x21 the character "!".
  EXPECT_EQ(f.content, "one\ntwo!");
  EXPECT_EQ(f.rest, "r,s");
  EXPECT_EQ(d.sections[0].files[1].content.size(), 100u);
  EXPECT_EQ(d.sections[0].files[1].store, CdGenStore::z);
  EXPECT_TRUE(d.sections[0].files[2].raw);
  EXPECT_EQ(d.lib_indexes, std::vector<int>{2});

  struct Bad {
    const char* text;
    const char* message;
  };
  const Bad bad[] = {
      {"file 1 a a\n", "line 1: file outside a section"},
      {"section S\nfile 1 a a store=zip\n", "line 2: unknown store zip"},
      {"section S\nfile 1 a a text=\"open\n", "line 2: unterminated quote"},
      {"convention 5\n", "line 1: cannot read"},
      {"\n\nwhat is this\n", "line 3: cannot read"},
      {"raw x\n", "line 1: raw line outside a section"},
      {"section S\nfile 1 a a colour=red\n", "line 2: unknown option colour=red"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(cdgen_parse(b.text, &d, &error)) << b.text;
    // rfind from position 0 matches only at the start, so the error may go on after the expected
    // words.
    EXPECT_EQ(error.rfind(b.message, 0), 0u) << error;
  }
}

TEST(CdGen, NameFormsSeededBytesAndCountedSizes) {
  struct Case {
    int convention;
    const char* rel;
    const char* cd;
  };
  // Form 2 adds ";1", and first a dot where the file name has none; form 3 writes capitals; form 4
  // does both. A path ending in a slash gets no suffix, and the dot in "d.x" does not count for
  // "readme".
  const Case cases[] = {{1, "kvxsh1/readme", "kvxsh1/readme"},  {2, "kvxsh1/readme", "kvxsh1/readme.;1"},
                        {3, "kvxsh1/a.txt", "KVXSH1/A.TXT"},    {4, "kvxsh1/a.txt", "KVXSH1/A.TXT;1"},
                        {2, "kvx_inst/", "kvx_inst/"},           {4, "d.x/readme", "D.X/README.;1"}};
  for (const Case& c : cases) EXPECT_EQ(cdgen_cd_path(c.convention, c.rel), c.cd) << c.rel;
  // Three bytes is the smallest size that can hold both the NUL and the two-byte sequence looked
  // for below.
  for (size_t size : {3u, 4u, 1000u}) {
    const std::string bytes = cdgen_seeded(5, size);
    EXPECT_NE(bytes.find('\0'), std::string::npos);
    EXPECT_NE(bytes.find("\x1f\x9d"), std::string::npos);
  }
  CdGenFile f;
  f.dest = "a.txt";
  // The text is four bytes long; under a .txt name its two line ends are not counted, under .exe
  // they are.
  EXPECT_EQ(cdgen_counted_size(f, "a\nb\n"), 2u);
  f.dest = "a.exe";
  EXPECT_EQ(cdgen_counted_size(f, "a\nb\n"), 4u);
}

TEST(CdGen, AFailedWriteLeavesNoCd) {
  TempPlatformRoot root;
  const std::string dir = root.root() + "/cd";
  CdGenDesc d;
  // The section is empty, so the missing tree is the only thing that can fail.
  d.sections = {{"S", {}}};
  d.trees = {{root.root() + "/no such tree", "kvx_inst/text"}};
  std::string error;
  EXPECT_FALSE(cdgen_write(d, dir, &error));
  EXPECT_NE(error.find("cannot copy"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(dir));
  EXPECT_FALSE(std::filesystem::exists(dir + ".new"));
  EXPECT_FALSE(std::filesystem::exists(dir + ".manifest"));
  // Without the tree the same description is written to the same path, which shows that the failed
  // try does not block a later one.
  d.trees.clear();
  ASSERT_TRUE(cdgen_write(d, dir, &error)) << error;
  EXPECT_TRUE(std::filesystem::exists(dir + "/kvx_inst/kvx.inf"));
  EXPECT_TRUE(std::filesystem::exists(dir + ".manifest"));
}

}  // namespace
