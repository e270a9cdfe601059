// The CD description and index: file lines, conventions and CD names,
// sections and their sizes, volume files, counted sizes, and the negative
// CDs, each with its message and no crash.
#include <gtest/gtest.h>

#include "foundation/xarray.h"
#include "setup/tests/cd_support.h"
#include "setup/zscdidx.h"

namespace {

// Supplies the first 20 comma-separated fields, so whatever is passed in becomes the 21st. The
// 13th field is the mode, the 16th and 18th are the two sizes, and the 12 in kvxsh12 is the
// directory number.
std::string line21(const std::string& rest) {
  return "kvxsh12,a.txt,3,4,5,6,7,8,9,10,11,text/a.txt,644,x,y,100,z,120,s,t," + rest;
}

TEST(CdIndexLine, FieldsAndShortLines) {
  struct Case {
    std::string line;
    int ok;
    int dirnum;
    const char* name;
    const char* dest;
    int mode;
    int64_t size, size2;
    const char* rest;
  };
  // Kept in a named variable because the case table holds a bare pointer from c_str(), which must
  // stay valid until the loop ends.
  const std::string long_rest(400, 'r');
  // The expected rest is the last field without its LF or CRLF. The dir7 row has empty fields and
  // sizes beyond 32 bits, and still counts as 21 fields because its trailing commas delimit empty
  // ones. The row ending in s has 19 fields and is refused.
  const Case cases[] = {
      {line21("rest,of,line\n"), 1, 12, "a.txt", "text/a.txt", 0644, 100, 120, "rest,of,line"},
      {line21("crlf\r\n"), 1, 12, "a.txt", "text/a.txt", 0644, 100, 120, "crlf"},
      {line21("unterminated"), 1, 12, "a.txt", "text/a.txt", 0644, 100, 120, "unterminated"},
      {line21(long_rest), 1, 12, "a.txt", "text/a.txt", 0644, 100, 120, long_rest.c_str()},
      {"dir7,b,3,4,5,6,7,8,9,10,11,b,0,,,5000000000,,6000000000,,,", 1, 7, "b", "b", 0,
       5000000000, 6000000000, ""},
      {"kvxsh1,a,3,4,5,6,7,8,9,10,11,a,644,x,y,1,z,1,s\n", 0, 0, "", "", 0, 0, 0, ""},
      {"x", 0, 0, "", "", 0, 0, 0, ""},
      {"", 0, 0, "", "", 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    CdIndexEntry e = {};
    // The mode text is read as octal, so 644 must give 0644. A refused line returns 0 and its
    // entry is not examined.
    ASSERT_EQ(zs_parse_cdidx_line(c.line.c_str(), &e), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(e.dirnum, c.dirnum);
    EXPECT_STREQ(e.name, c.name);
    EXPECT_STREQ(e.dest, c.dest);
    EXPECT_EQ(e.mode, c.mode);
    EXPECT_EQ(e.size, c.size);
    EXPECT_EQ(e.size2, c.size2);
    EXPECT_STREQ(e.rest, c.rest);
  }
}

class CdIndexTest : public CdTest {};

TEST_F(CdIndexTest, ConventionsAreDetectedInTheFormsThatOpen) {
  // Names are found regardless of case, so upper-case CDs open in their
  // lower-case forms.
  const int expected[] = {0, 1, 2, 1, 2};
  for (int cnv = 1; cnv <= 4; cnv++) {
    // Clears the convention left by the previous pass, so that the value checked below comes from
    // detecting this CD.
    zs_set_cdcnv(0);
    make_cd(flagship_cd(cnv));
    ASSERT_EQ(open_cd(), 1) << cnv;
    EXPECT_EQ(zs_get_cdcnv(), expected[cnv]) << cnv;
    EXPECT_STREQ(zs_get_prodname(), "zelvantel");
    EXPECT_STREQ(zs_get_cdinfo()->media, "file");
    EXPECT_STREQ(zs_get_cdinfo()->copyroot, "D:\\");
    EXPECT_NE(zs_find_cdsection("install"), nullptr);
  }
}

TEST_F(CdIndexTest, NamesInTheFourForms) {
  make_cd(flagship_cd(1));
  struct Case {
    int cnv;
    const char* dir;
    const char* file;
    const char* os_name;
  };
  // Forms 3 and 4 upper-case the directory and file, and forms 2 and 4 add the version suffix ;1.
  // A name without an extension gets a dot first, so readme becomes readme.;1 but a4.frm becomes
  // a4.frm;1. An empty file name leaves the directory with a trailing backslash.
  const Case cases[] = {
      {1, "kvxsh1", "readme", "D:\\kvxsh1\\readme"},
      {2, "kvxsh1", "readme", "D:\\kvxsh1\\readme.;1"},
      {3, "kvxsh1", "readme", "D:\\KVXSH1\\README"},
      {4, "kvxsh1", "readme", "D:\\KVXSH1\\README.;1"},
      {2, "kvxsh2", "formats/a4.frm", "D:\\kvxsh2\\formats\\a4.frm;1"},
      {4, "kvxsh2", "formats/a4.frm", "D:\\KVXSH2\\FORMATS\\A4.FRM;1"},
      {3, "volumes/v", "", "D:\\VOLUMES\\V\\"},
  };
  for (const Case& c : cases) {
    zs_set_cdcnv(c.cnv);
    ZelFile* rec = nullptr;
    ASSERT_EQ(pfa_alloc_zel_file(&rec), 0);
    ASSERT_EQ(get_pfa_cdfilename_low(rec, "D:\\", c.dir, c.file), 1) << c.file;
    char os[512] = "";
    pfa_get_os_name(rec, os);
    EXPECT_STREQ(os, c.os_name) << c.cnv << " " << c.file;
    pfa_free_zel_file(&rec);
  }
  // Convention 0 matches none of the four forms, so building a name must return 0 and print a
  // message instead of producing a path.
  zs_set_cdcnv(0);
  ZelFile* rec = nullptr;
  pfa_alloc_zel_file(&rec);
  testing::internal::CaptureStdout();
  EXPECT_EQ(get_pfa_cdfilename_low(rec, "D:\\", "kvxsh1", "readme"), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("unknown cnv type"), std::string::npos);
  pfa_free_zel_file(&rec);
}

TEST_F(CdIndexTest, SectionsSizesAndLookups) {
  CdGenDesc d = flagship_cd(1);
  // One file of 1 byte and one of 8192 bytes, chosen so that rounding to a block size changes the
  // first and leaves the second alone.
  d.sections.push_back({"Blocks", {cd_file(8, "one", "b/one", 0, "x"),
                                   cd_file(8, "two", "b/two", 0, std::string(8192, 'y'))}});
  d.sections.push_back({"French", {}});
  make_cd(d);
  ASSERT_EQ(open_cd(), 1);
  const CdSection* sections = zs_get_cdsections();
  ASSERT_EQ(XAR_COUNT(&sections), static_cast<int32_t>(d.sections.size()));
  for (size_t i = 0; i < d.sections.size(); i++) EXPECT_STREQ(sections[i].name, d.sections[i].name.c_str());
  // Each file is rounded up to whole blocks before adding: with 4096-byte blocks, 1 becomes 4096
  // and 8192 stays, giving 12288. A block size of 0 turns rounding off and gives 8193. The section
  // name matches in either case.
  EXPECT_EQ(zs_get_sectsize_fromidx("blocks", 4096), 4096 + 8192);
  EXPECT_EQ(zs_get_sectsize_fromidx("BLOCKS", 0), 1 + 8192);
  testing::internal::CaptureStdout();
  // The message about a missing section is looked for with the debug level set. The variable
  // belongs to the whole process, so it is removed again afterwards to keep later checks
  // unaffected.
  SetEnvironmentVariableA("UIF_DEBUG_LEVEL", "1");
  EXPECT_EQ(zs_get_sectsize_fromidx("nowhere", 0), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("nowhere not found"), std::string::npos);
  SetEnvironmentVariableA("UIF_DEBUG_LEVEL", nullptr);

  ZsName* list = nullptr;
  zs_get_cd_archs(&list);
  ASSERT_EQ(XAR_COUNT(&list), 2);
  EXPECT_STREQ(list[0], "i486_win95");
  EXPECT_STREQ(list[1], "i486_nt");
  // The list already holds the architectures. The count of 2 afterwards shows that the call
  // replaces the contents and does not append to them.
  zs_get_cd_langs(&list);
  ASSERT_EQ(XAR_COUNT(&list), 2);
  EXPECT_STREQ(list[0], "Japanese");
  EXPECT_STREQ(list[1], "French");
  XAR_FREE(&list);
}

TEST_F(CdIndexTest, ProductTypeBetweenSectionsStartsNoSection) {
  CdGenDesc d = flagship_cd(1);
  d.product_type = false;
  d.top_lines = {"lines before any section are ignored", "[no closing bracket"};
  // Puts the Product_Type heading after the first section instead of at the top of the index, so
  // the reader meets it while a section is already open.
  d.sections.insert(d.sections.begin() + 1, CdGenSection{"Product_Type", {}});
  make_cd(d);
  // The generator writes the header; its two lines follow as raw lines.
  CdGenDesc& written = desc_;
  (void)written;
  // Runs detection and index reading as separate steps, with detection first, instead of going
  // through open_cd().
  ASSERT_EQ(zs_detect_cdcnv("D:\\", "kvx_inst/kvx.inf"), 1);
  zs_read_cdindex();
  EXPECT_EQ(zs_find_cdsection("Product_Type"), nullptr);
  EXPECT_NE(zs_find_cdsection("Zelv Tree"), nullptr);
}

TEST_F(CdIndexTest, BadLinesMakeNoEntryAndNameTheLine) {
  CdGenDesc d;
  d.product = "zelvantel";
  d.crlf_index = true;  // the product name must come without its CR
  CdGenFile ok = cd_file(1, "a", "a", 0644, "a\n");
  CdGenFile shortline, blank, longline;
  shortline.raw = blank.raw = longline.raw = true;
  shortline.raw_line = "kvxsh1,a,too,few";
  blank.raw_line = "";
  longline.raw_line = "kvxsh1,b,3,4,5,6,7,8,9,10,11,b,644,x,y,1,z,1,s,t," + std::string(600, 'q');
  d.sections = {{"S", {shortline, ok, blank, longline}}};
  make_cd(d);
  SetEnvironmentVariableA("UIF_DEBUG_LEVEL", "1");
  testing::internal::CaptureStdout();
  ASSERT_EQ(open_cd(), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  SetEnvironmentVariableA("UIF_DEBUG_LEVEL", nullptr);
  EXPECT_STREQ(zs_get_prodname(), "zelvantel");
  EXPECT_STREQ(zs_get_cdinfo()->media, "file");
  EXPECT_NE(out.find("ERROR:  zs_read_cdindex() - too few fields in D:\\kvx_inst\\kvx.inf, line 5"),
            std::string::npos)
      << out;
  CdIndexEntry* e = zs_find_cdsection("S");
  // Four lines went in, but the short one and the blank one make no entry. The good line is
  // therefore entry 0 and the long one entry 1, with all 600 characters of its last field kept.
  ASSERT_EQ(XAR_COUNT(&e), 2);
  EXPECT_EQ(strlen(e[1].rest), 600u);

  // An unterminated last line is a line too.
  write_native(cd_dir() + "/kvx_inst/kvx.inf",
               "[Product_Type]\nzelvantel\nfile\n[T]\nkvxsh1,a,3,4,5,6,7,8,9,10,11,a,644,x,y,1,z,1,s,t,end");
  // Reads the rewritten file without opening the CD again. The text ends straight after "end", so
  // the last entry must be completed by the end of the file and not by a newline.
  zs_read_cdindex();
  e = zs_find_cdsection("T");
  ASSERT_EQ(XAR_COUNT(&e), 1);
  EXPECT_STREQ(e[0].rest, "end");
}

TEST_F(CdIndexTest, NegativeCds) {
  CdGenDesc none = flagship_cd(1);
  none.has_index = false;
  make_cd(none);
  EXPECT_EQ(open_cd(), 0);
  EXPECT_EQ(zs_get_cdcnv(), 0);
  SetEnvironmentVariableA("UIF_DEBUG_LEVEL", "1");
  testing::internal::CaptureStdout();
  // Calling the reader directly after the failed open must also fail cleanly, with a message. The
  // size lookup that follows then gives 0.
  EXPECT_EQ(zs_read_cdindex(), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Could not open CD index file"),
            std::string::npos);
  SetEnvironmentVariableA("UIF_DEBUG_LEVEL", nullptr);
  EXPECT_EQ(zs_get_sectsize_fromidx("Install", 0), 0);

  CdGenDesc unknown = flagship_cd(1);
  unknown.product = "zelwhatever";
  make_cd(unknown);
  char name[ZS_PATH_SIZE] = "", media[ZS_PATH_SIZE] = "";
  // Reading the description succeeds for any product name found in the index header. It is the
  // title lookup below that turns an unknown name down.
  ASSERT_EQ(zs_read_cd_description(name, media), 1);
  EXPECT_STREQ(name, "zelwhatever");
  char title[ZS_PATH_SIZE];
  EXPECT_EQ(zs_prodname_to_title(name, title), 0);
}

TEST_F(CdIndexTest, VolumeFiles) {
  CdGenDesc d = flagship_cd(1);
  char vdir[ZS_PATH_SIZE] = "";
  make_cd(d);
  ASSERT_EQ(open_cd(), 1);
  // The volume directory depends on the product, so a plain CD is opened first to learn it. The CD
  // is then built again with the volume files under that path and opened a second time.
  zs_get_prodvdir(vdir);
  const std::string base = std::string("volumes/") + vdir + "/";
  d.extras = {{base + "usascii/guide.vol", "title   The User Guide\n"},
              {base + "usascii/guide.siz", "1000\n"},
              {base + "japanese/guide.siz", "2000\n"},
              {base + "usascii/ref.vol", "title " + std::string(700, 'T') + "\n"},
              {base + "usascii/ref.siz", "30\n"},
              {base + "japanese/ref.siz", "400\n"},
              {base + "usascii/odd.vol", "heading Not a title\n"},
              {base + "usascii/guide/guide.ps", std::string(77, 'p')}};
  make_cd(d);
  ASSERT_EQ(open_cd(), 1);
  char title[ZS_PATH_SIZE];
  zs_get_voltitle("guide/", title);
  EXPECT_STREQ(title, "The User Guide");
  zs_get_voltitle("ref/", title);
  // The 700-character title is cut to 255 characters plus the terminator, so it cannot run past
  // the caller's buffer.
  EXPECT_EQ(strlen(title), 255u);
  zs_get_voltitle("odd/", title);
  // A file without a title line and a missing file give the same placeholder text, so callers
  // cannot tell the two apart.
  EXPECT_STREQ(title, "(unknown)");
  zs_get_voltitle("absent/", title);
  EXPECT_STREQ(title, "(unknown)");
  EXPECT_EQ(zs_get_volsize("guide/", "Japanese"), 2000);
  EXPECT_EQ(zs_get_volsize("absent/", "usascii"), 0);
  EXPECT_EQ(zs_get_volpssize("guide/", "usascii"), 77);
  // The figure from the .siz file is returned as it stands: 1000 is not rounded up to the
  // 4096-byte block, unlike section sizes taken from the index.
  EXPECT_EQ(zs_get_sectsize("guide/", "usascii", 4096), 1000);

  ZsName* sections = nullptr;
  ZsName* langs = nullptr;
  for (const char* s : {"guide/", "ref/"}) {
    ZsName item = {};
    zs_copy_text(item, ZS_PATH_SIZE, s);
    xar_alloc_or_append(&sections, 1, sizeof(ZsName), 4, item);
  }
  // With no language list the usascii sizes are used: 1000 + 30. Once both languages are listed
  // below, each section is counted per language, giving 3430.
  EXPECT_EQ(zs_get_sectlist_size(62, sections, langs, 0), 1030);
  for (const char* l : {"usascii", "Japanese"}) {
    ZsName item = {};
    zs_copy_text(item, ZS_PATH_SIZE, l);
    xar_alloc_or_append(&langs, 1, sizeof(ZsName), 4, item);
  }
  EXPECT_EQ(zs_get_sectlist_size(62, sections, langs, 0), 1000 + 2000 + 30 + 400);
  ZsName* doc = nullptr;
  zs_get_doc_langs(&doc);
  // usascii has volume files as well but is not reported among the document languages.
  ASSERT_EQ(XAR_COUNT(&doc), 1);
  EXPECT_STREQ(doc[0], "Japanese");
  XAR_FREE(&doc);
  XAR_FREE(&sections);
  XAR_FREE(&langs);
}

TEST_F(CdIndexTest, VolumeTextReaders) {
  struct Case {
    const char* line;
    const char* title;
  };
  // The keyword must be the whole word title, so titles is refused. Leading blanks, a tab as
  // separator and a CRLF ending are accepted, and blanks inside the title are kept.
  const Case cases[] = {{"title A B C\n", "A B C"}, {"  title\tX\r\n", "X"},
                        {"title\n", "(unknown)"},   {"titles X\n", "(unknown)"},
                        {"", "(unknown)"}};
  for (const Case& c : cases) {
    char title[ZS_PATH_SIZE];
    zs_parse_voltitle(c.line, title);
    EXPECT_STREQ(title, c.title) << c.line;
  }
  EXPECT_EQ(zs_parse_volsize("  1234\n"), 1234);
  EXPECT_EQ(zs_parse_volsize("x"), 0);
  // Compares the overflowing number with itself, so it asks for a repeatable result and no crash,
  // without fixing which value comes back.
  EXPECT_EQ(zs_parse_volsize("99999999999999999999999"), zs_parse_volsize("99999999999999999999999"));
}

TEST_F(CdIndexTest, CountedSizesMatchTheGenerator) {
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {{"a.txt", "one\ntwo\nthree\n"},
                        {"b.txt", "no end"},
                        {"c.exe", "one\ntwo\n"},
                        {"d.dat", "#Zel/h\n#Zel/i\n" + cdgen_compress("payload\n")},
                        {"e.dat", ""}};
  for (const Case& k : cases) {
    const Case& c = k;
    write_native(root_.drive_c() + "/" + c.name, c.content);
    CdGenFile f = cd_file(1, c.name, c.name, 0, c.content);
    // Starts at -1 so that a call which leaves the output untouched cannot pass for the empty
    // file, whose size might be 0.
    int64_t size = -1;
    ASSERT_EQ(zs_get_idxsize((std::string("C:\\") + c.name).c_str(), &size), 1);
    EXPECT_EQ(static_cast<uint64_t>(size), cdgen_counted_size(f, c.content)) << c.name;
  }
  int64_t size = 0;
  EXPECT_EQ(zs_get_idxsize("C:\\absent.txt", &size), 0);
}

TEST_F(CdIndexTest, InstallModeStartUpFindsTheProduct) {
  struct Case {
    const char* product;
    bool crlf;
    int result;
    int message;
  };
  // A known product gives 1. An unknown one gives 0 and message 105 with the product name filled
  // in. The CRLF row checks that the name is compared without its CR.
  const Case cases[] = {{"zelvantel", false, 1, 0}, {"zelpdm", true, 1, 0}, {"zelwhatever", false, 0, 105}};
  for (const Case& c : cases) {
    CdGenDesc d = flagship_cd(1);
    d.product = c.product;
    d.crlf_index = c.crlf;
    make_cd(d);
    zs_set_utility_mode(0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(zs_select_product(), c.result) << c.product;
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.result) {
      EXPECT_STREQ(zs_get_prodname(), c.product);
      EXPECT_STREQ(zs_get_cdinfo()->copyroot, "D:\\");
      EXPECT_STREQ(zs_get_cdinfo()->media, "file");
      // The section lookup follows general_init(), while the product name, copy root and media are
      // already set when zs_select_product() returns.
      general_init();
      EXPECT_NE(zs_find_cdsection("Zelv Tree"), nullptr);
    } else {
      EXPECT_NE(out.find(msg(c.message, c.product)), std::string::npos) << out;
    }
  }
  CdGenDesc none = flagship_cd(1);
  none.has_index = false;
  make_cd(none);
  testing::internal::CaptureStdout();
  // Without an index there is no product name to report, so the message is 103 and not the 105
  // used for an unknown product.
  EXPECT_EQ(zs_select_product(), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(msg(103)), std::string::npos);
}

TEST_F(CdIndexTest, SmallerProductCds) {
  make_cd(demo_cd());
  ASSERT_EQ(open_cd(), 1);
  EXPECT_STREQ(zs_get_prodtitle(), "Zel/DEMO");
  // An empty section gives 0, the same value as a section that does not exist, so the size alone
  // does not show whether the section is there.
  EXPECT_EQ(zs_get_sectsize_fromidx("Empty Demo", 0), 0);
  EXPECT_EQ(zs_get_sectsize_fromidx("Small Demo", 0), 1048575);
  EXPECT_EQ(zs_get_sectsize_fromidx("Large Demo", 0), 1048576);
  // 1048576 is 256 blocks of 4096 bytes, so the section one byte short of it rounds up to exactly
  // that size.
  EXPECT_EQ(zs_get_sectsize_fromidx("Small Demo", 4096), 1048576);

  make_cd(entry_level_cd());
  ASSERT_EQ(open_cd(), 1);
  EXPECT_STREQ(zs_get_prodname(), "zelminel");
  ZsName* archs = nullptr;
  zs_get_cd_archs(&archs);
  ASSERT_EQ(XAR_COUNT(&archs), 1);
  EXPECT_STREQ(archs[0], "i486_win95");
  XAR_FREE(&archs);

  make_cd(pdm_cd());
  ASSERT_EQ(open_cd(), 1);
  EXPECT_STREQ(zs_get_prodtitle(), "Zel/PDM");

  make_cd(library_cd());
  ASSERT_EQ(open_cd(), 1);
  EXPECT_STREQ(zs_get_prodtitle(), "Zel/LIBRARY");
  // Position 0 means that the library file must begin with the marker, not merely contain it.
  EXPECT_EQ(read_native(cd_dir() + "/kvx_inst/lib2.ndx").find("[mandatory]"), 0u);
  EXPECT_EQ(zs_cdfile_exists("D:\\kvx_inst\\lib1.ndx", 0), 1);

  make_cd(help_cd());
  ASSERT_EQ(open_cd(), 1);
  char title[ZS_PATH_SIZE];
  zs_get_voltitle("guide/", title);
  EXPECT_STREQ(title, "User Guide");
  EXPECT_EQ(zs_get_volsize("guide/", "Japanese"), 8192);
  ZsName* html = nullptr;
  zs_get_html_langs(&html);
  ASSERT_EQ(XAR_COUNT(&html), 1);
  EXPECT_STREQ(html[0], "japanese");
  XAR_FREE(&html);
}

}  // namespace
