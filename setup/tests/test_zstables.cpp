// The product, action-type, architecture and language tables, and the
// test whether a directory is an existing installation for an action.
#include "setup/zstables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/tests/death_support.h"
#include "foundation/xarray.h"
#include "setup/tests/setup_support.h"

namespace {

// Checks the setup's static tables and the directory rules built on them. Lookups by product,
// action type, architecture and language are compared with literal rows, and an unknown key has to
// give an empty or null answer. The directory tests build a small tree under the fixture's C:
// drive, select a product and where needed a machine, then ask whether the directory suits an
// action type. The selected product is shared state: zs_get_prodnum(), zs_get_custom_types() and
// the directory checks read it, so a test calls zs_set_prodname() before them.
class ZsTables : public SetupTest {};

// Copies the entries into strings so that a whole list can be compared in one assertion. The list
// is only read, and the caller still has to free it.
std::vector<std::string> names(ZsName* list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < XAR_COUNT(&list); i++) out.emplace_back(list[i]);
  return out;
}

TEST_F(ZsTables, ProductLookups) {
  struct Case {
    const char* name;
    int found;
    int prodnum;
    const char* title;
    const char* vdir;
    const char* subtitle;
    // What zs_get_prodnum() answers, which is an action type and not the prodnum column: zelminel
    // has prodnum 1 but answers 50. It is -1 for unknown names and also for known products such as
    // zeldraw.
    int main_type;
  };
  // The upper-case ZELVANTEL row shows that names are compared with case. The text columns of a
  // row with found 0 are not compared, since the lookups promise nothing there.
  const Case cases[] = {
      {"zelvantel", 1, 0, "Zel/VANTEL", "", "", 0},
      {"zelminel", 1, 1, "QX/Products", "zelmn_v", "", 50},
      {"zeldraw", 1, 2, "Zel/DRAW", "zdraw_v", "", -1},
      {"zelpdm", 1, 3, "Zel/PDM", "pdm_v", "", -1},
      {"zelpdmtoolkit", 1, 4, "Zel/PDM Toolkit", "pdm_v", "", 46},
      {"moldlib", 1, 6, "Zel/LIBRARY", "", "Mold Base", -1},
      {"zelvlux", 1, 9, "Zel/DESIGNER", "", "", 19},
      {"zeltinta", 1, 10, "Zel/TINTA", "ztn_v", "", 22},
      {"zelstrv", 1, 12, "Zel/STRUVA", "", "", 26},
      {"zelglidex", 1, 13, "Zel/GLIDEX", "zelgld_v", "", 53},
      {"ZELVANTEL", 0, 0, "", "", "", -1},
      {"", 0, 0, "", "", "", -1},
  };
  SetEnvironmentVariableA("UIF_DEBUG_LEVEL", "1");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    char title[256] = "";
    char vdir[256] = "";
    char subtitle[256] = "";
    // No row has the number -7, so a lookup that reports success without storing a number fails,
    // even for zelvantel, whose number is 0.
    int prodnum = -7;
    EXPECT_EQ(zs_prodname_to_title(k.name, title), k.found);
    EXPECT_EQ(zs_prodname_to_num(k.name, &prodnum), k.found);
    EXPECT_EQ(zs_prodname_to_vdir(k.name, vdir), k.found);
    EXPECT_EQ(zs_prodname_to_subtitle(k.name, subtitle), k.found);
    if (k.found) {
      EXPECT_EQ(prodnum, k.prodnum);
      EXPECT_STREQ(title, k.title);
      EXPECT_STREQ(vdir, k.vdir);
      EXPECT_STREQ(subtitle, k.subtitle);
    }
    zs_set_prodname(k.name);
    // Capturing starts after zs_set_prodname(), so that only the output of zs_get_prodnum() is
    // compared.
    testing::internal::CaptureStdout();
    EXPECT_EQ(zs_get_prodnum(), k.main_type);
    EXPECT_EQ(captured(), k.main_type == -1
                              ? "ZELSETUP ERROR:  zs_get_prodnum() - invalid prodnum.\n"
                              : "");
    // The buffer starts non-empty because zs_get_prodvdir() must write an empty string for an
    // unknown product, not leave the old text.
    char prodvdir[256] = "x";
    zs_get_prodvdir(prodvdir);
    EXPECT_STREQ(prodvdir, k.found ? k.vdir : "");
  }
}

TEST_F(ZsTables, ActionRowsAndTitles) {
  // Rows are found by their type number, and the numbers have gaps: 0 and 7 have rows, 1 has none
  // and gives null.
  const ActionTypeRow* row = zs_get_actrow(7);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->kind, 501);
  EXPECT_EQ(row->title, 1157);
  EXPECT_STREQ(row->sections[0], "Install");
  // A null pointer ends the section names, so code walking them stops there.
  EXPECT_EQ(row->sections[1], nullptr);
  EXPECT_STREQ(row->archlimits[2], "hp8k");
  // The std::string on the right makes this compare characters; two plain char pointers would be
  // compared by address.
  EXPECT_EQ(zs_get_actrow(45)->sections[2], std::string("PdmK"));
  EXPECT_EQ(zs_get_actrow(0)->suffixes[1], std::string("zel_from_feas"));
  EXPECT_EQ(zs_get_actrow(52)->kind, 502);
  EXPECT_EQ(zs_get_actrow(1), nullptr);
  EXPECT_EQ(zs_get_actrow(99), nullptr);
  // By its title's text: the first row with that title.
  ZelWchar title[256];
  // The lookup takes the translated title, so the text is fetched from the message catalogue by
  // number first.
  message_translate(title, 256, 1193);
  ASSERT_NE(zs_actrow_by_title(title), nullptr);
  EXPECT_EQ(zs_actrow_by_title(title)->type, 62);
  message_translate(title, 256, 1450);
  EXPECT_EQ(zs_actrow_by_title(title)->type, 61);
  EXPECT_EQ(zs_actrow_by_title(u"No such title"), nullptr);
}

TEST_F(ZsTables, ArchitecturesAndLimits) {
  // The call allocates the list into this null pointer, and the caller releases it with XAR_FREE.
  ZsName* all = nullptr;
  zs_get_archnames(&all);
  ASSERT_EQ(XAR_COUNT(&all), 12);
  EXPECT_STREQ(all[0], "i486_win95");
  EXPECT_STREQ(all[11], "nec_mips");
  XAR_FREE(&all);
  char shortname[256];
  zs_get_archshort("sun4_solaris", shortname);
  EXPECT_STREQ(shortname, "sun4sol");
  // The buffer still holds "sun4sol" here, so the empty result proves that an unknown name clears
  // it.
  zs_get_archshort("vax", shortname);
  EXPECT_STREQ(shortname, "");
  EXPECT_STREQ(zs_get_archtitle("hp8k"), "Hewlett Packard (HP-UX 10.20)");
  EXPECT_EQ(zs_get_archtitle("vax"), nullptr);
  struct Case {
    int type;
    std::vector<std::string> in;
    std::vector<std::string> kept;
  };
  // The kept names stay in the order of the input: type 7 drops i486_nt but leaves hp8k and
  // sun4_solaris in whichever order they came. Type 0 keeps both of its names, and type 5 reduces
  // its list to nothing.
  const Case cases[] = {
      {7, {"i486_nt", "sun4_solaris", "hp8k"}, {"sun4_solaris", "hp8k"}},
      {7, {"hp8k", "i486_nt", "sun4_solaris"}, {"hp8k", "sun4_solaris"}},
      {0, {"i486_nt", "sun4_solaris"}, {"i486_nt", "sun4_solaris"}},
      {5, {"i486_nt"}, {}},
      {8, {}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    // Allocated even when the case has no names, so zs_limit_archs() gets an empty list and not a
    // null one. The address is passed on because growing the list may move it.
    ZsName* list = static_cast<ZsName*>(xar_alloc(0, sizeof(ZsName), 4));
    for (const std::string& n : k.in) {
      ZsName item = {};
      snprintf(item, sizeof item, "%s", n.c_str());
      XAR_APPEND(&list, 1, item);
    }
    zs_limit_archs(&list, zs_get_actrow(k.type));
    EXPECT_EQ(names(list), k.kept);
    XAR_FREE(&list);
  }
}

TEST_F(ZsTables, CustomTableLists) {
  struct Case {
    const char* product;
    std::vector<int> types;
  };
  // Order counts, since whole vectors are compared. A product without actions of its own and an
  // unknown product both give an empty list.
  const Case cases[] = {
      {"zelvantel", {20, 2, 56, 4, 5, 58, 8, 6, 61, 59, 7}},
      {"zelminel", {2, 20, 57, 51, 59}},
      {"zelpdm", {2, 16}},
      {"zelstrv", {29, 30, 32, 33, 40, 41, 42}},
      {"moldlib", {}},
      {"unknown", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.product);
    zs_set_prodname(k.product);
    int* list = static_cast<int*>(xar_alloc(0, sizeof(int), 4));
    // A value already in the list must disappear: zs_get_custom_types() replaces the contents and
    // doesn't append to them. For moldlib this means a list of one entry becomes empty.
    int stale = 99;
    XAR_APPEND(&list, 1, &stale);
    zs_get_custom_types(&list);
    EXPECT_EQ(std::vector<int>(list, list + XAR_COUNT(&list)), k.types);
    XAR_FREE(&list);
  }
}

// ---- Existing installations ----

class InstDir : public SetupTest {
 protected:
  // Rebuilds directory d from nothing, so no case sees the tree of the one before. An entry ending
  // in a slash becomes a directory and any other a file, so entries must not be empty strings.
  void make_tree(const std::vector<std::string>& entries) {
    std::filesystem::remove_all(c("d"));
    std::filesystem::create_directories(c("d"));
    for (const std::string& e : entries) {
      if (e.back() == '/') {
        std::filesystem::create_directories(c("d/" + e));
      } else {
        write_native(c("d/" + e), "x");
      }
    }
  }
};

const std::vector<std::string> FLAGSHIP = {"formats/", "intudfs/", "mfg_cmdsyn/", "symbols/", "text/"};

// The first list is taken by value, so extending it leaves shared lists such as FLAGSHIP
// unchanged.
std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(InstDir, EveryRule) {
  // Three of the five FLAGSHIP directories, so a tree made from these passes the entry level rule
  // but not the flagship rule.
  const std::vector<std::string> entry = {"formats/", "symbols/", "text/"};
  struct Case {
    const char* name;
    int type;
    const char* product;
    const char* machine;
    std::vector<std::string> tree;
    const char* dir;  // below C:
    int result;
    int message;           // 0: none
    const char* argument;  // of the message, or nullptr
  };
  // Some rules depend on more than the type. Type 54 wants the flagship tree for zelvantel, but
  // for zelminel the entry tree with zelmn.exe below the machine's directory, where sgi_elf2 also
  // accepts sgi_r4k. Type 55 tests the flagship first: bin alone gives 404, the flagship without
  // bin 405. Type 17 turns the question round for moldlib, where an existing moldlib directory is
  // refused with 416, while the symbol libraries must go into symbols\library_syms of a flagship
  // tree.
  const Case cases[] = {
      {"flagship", 0, "zelvantel", "i486_win95", FLAGSHIP, "d", 1, 0, nullptr},
      {"flagship incomplete", 0, "zelvantel", "i486_win95", {"formats/", "text/"}, "d", 0, 404, nullptr},
      {"flagship names are files", 0, "zelvantel", "i486_win95",
       {"formats", "intudfs", "mfg_cmdsyn", "symbols", "text"}, "d", 0, 404, nullptr},
      {"pdm client", 12, "zelpdm", "i486_win95", {"pdm/"}, "d", 1, 0, nullptr},
      {"pdm server", 13, "zelpdm", "i486_win95", {}, "d", 0, 404, nullptr},
      {"pdm both", 45, "zelpdm", "i486_win95", {"pdm/"}, "d", 1, 0, nullptr},
      {"painting", 22, "zeltinta", "i486_win95", {"bin/", "zelsetup/"}, "d", 1, 0, nullptr},
      {"painting without bin", 22, "zeltinta", "i486_win95", {"zelsetup/"}, "d", 0, 404, nullptr},
      {"design", 19, "zelvlux", "i486_win95", {"animation/", "environment/"}, "d", 1, 0, nullptr},
      {"simulation", 26, "zelstrv", "i486_win95", {"struva/"}, "d", 1, 0, nullptr},
      {"walk-through", 53, "zelglidex", "i486_win95", {"zelnav/"}, "d", 1, 0, nullptr},
      {"entry level", 50, "zelminel", "i486_win95", with(entry, {"i486_win95/obj/zelmn.exe"}), "d", 1, 0, nullptr},
      {"entry level without program", 50, "zelminel", "i486_win95", with(entry, {"i486_win95/obj/"}), "d", 0, 404,
       nullptr},
      {"entry level, other machine", 50, "zelminel", "i486_nt", with(entry, {"i486_win95/obj/zelmn.exe"}), "d", 0,
       404, nullptr},
      {"entry level, sgi fallback", 50, "zelminel", "sgi_elf2", with(entry, {"sgi_r4k/obj/zelmn.exe"}), "d", 1, 0,
       nullptr},
      {"ole on the flagship", 54, "zelvantel", "i486_win95", FLAGSHIP, "d", 1, 0, nullptr},
      {"ole on the flagship, entry tree", 54, "zelvantel", "i486_win95", with(entry, {"i486_win95/obj/zelmn.exe"}),
       "d", 0, 404, nullptr},
      {"ole on the entry level", 54, "zelminel", "i486_win95", with(entry, {"i486_win95/obj/zelmn.exe"}), "d", 1, 0,
       nullptr},
      {"remote batch", 55, "zelvantel", "i486_win95", with(FLAGSHIP, {"bin/"}), "d", 1, 0, nullptr},
      {"remote batch without bin", 55, "zelvantel", "i486_win95", FLAGSHIP, "d", 0, 405, nullptr},
      {"remote batch, no flagship", 55, "zelvantel", "i486_win95", {"bin/"}, "d", 0, 404, nullptr},
      {"pdm server configuration", 52, "zelpdm", "i486_win95", {"i486_win95/"}, "d", 1, 0, nullptr},
      {"help configuration, sgi", 63, "zelvantel", "sgi_elf2", {"sgi_r4k/"}, "d", 1, 0, nullptr},
      {"help configuration, none", 63, "zelvantel", "i486_win95", {"sgi_r4k/"}, "d", 0, 404, nullptr},
      {"application manager menu", 60, "zelvantel", "i486_win95", {"appmgr/"}, "d", 1, 0, nullptr},
      {"documentation", 62, "zelvantel", "i486_win95", {"html/"}, "d", 1, 0, nullptr},
      {"volumes", 16, "zelpdm", "i486_win95", {}, "d", 0, 404, nullptr},
      {"library compare", 18, "moldlib", "i486_win95", {"moldlib/"}, "d", 1, 0, nullptr},
      {"library compare, missing", 18, "moldlib", "i486_win95", {}, "d", 0, 417, "C:\\d\\moldlib"},
      {"library install", 17, "moldlib", "i486_win95", {}, "d", 1, 0, nullptr},
      {"library install, present", 17, "moldlib", "i486_win95", {"moldlib/"}, "d", 0, 416, "C:\\d\\moldlib"},
      {"library install, no directory", 17, "moldlib", "i486_win95", {}, "nothere", 0, 405, nullptr},
      {"symbol library", 17, "elecsymlib", "i486_win95", with(FLAGSHIP, {"symbols/library_syms/"}),
       "d\\symbols\\library_syms", 1, 0, nullptr},
      {"symbol library with separator", 17, "gensymlib", "i486_win95", with(FLAGSHIP, {"symbols/library_syms/"}),
       "d\\symbols\\library_syms\\", 1, 0, nullptr},
      {"symbol library, no flagship", 17, "elecsymlib", "i486_win95", {"symbols/library_syms/"},
       "d\\symbols\\library_syms", 0, 471, nullptr},
      {"symbol library, other place", 17, "gensymlib", "i486_win95", with(FLAGSHIP, {"symbols/other/"}),
       "d\\symbols\\other", 0, 471, nullptr},
      {"web publishing", 61, "zelvantel", "i486_win95", {}, "d", 1, 0, nullptr},
      {"demonstrations", 2, "zelvantel", "i486_win95", {}, "d", 1, 0, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    make_tree(k.tree);
    zs_set_prodname(k.product);
    zs_set_machname(k.machine);
    // Starts non-empty, because a successful check must leave an empty message and not the
    // caller's old text.
    ZelWchar message[256] = {u'x', 0};
    const std::string dir = std::string("C:\\") + k.dir;
    EXPECT_EQ(zs_check_instdir(dir.c_str(), k.type, message), k.result);
    const std::string expected =
        k.message == 0 ? "" : k.argument != nullptr ? msg(k.message, k.argument) : msg(k.message);
    EXPECT_EQ(narrow(message), expected);
  }
}

// The library installation's write test puts the directory's permissions
// back as they were.
TEST_F(InstDir, LibraryInstallKeepsTheDirectorysMode) {
  zs_set_prodname("objlib");
  // 0555 has no write permission, so it is the mode in which a write test has something to change
  // and put back.
  for (int mode : {0755, 0555}) {
    SCOPED_TRACE(mode);
    make_tree({});
    std::filesystem::permissions(c("d"), std::filesystem::perms(mode));
    ZelWchar message[256];
    EXPECT_EQ(zs_check_instdir("C:\\d", 17, message), 1);
    EXPECT_EQ(mode_of(c("d")), mode);
    // Gives write permission back, so that the next make_tree() can clear the directory whatever
    // it holds.
    std::filesystem::permissions(c("d"), std::filesystem::perms(0755));
  }
}

TEST_F(InstDir, SubdirectoryTest) {
  make_tree({"sub/", "file"});
  EXPECT_EQ(zs_has_subdir("C:\\d", "sub"), 1);
  EXPECT_EQ(zs_has_subdir("C:\\d\\", "sub"), 1);
  EXPECT_EQ(zs_has_subdir("C:\\d", "file"), 0);
  EXPECT_EQ(zs_has_subdir("C:\\d", "none"), 0);
  // The path ..\d does lead to an existing directory, d itself, yet the answer is 0: existing is
  // not enough for a name that climbs out of the parent.
  EXPECT_EQ(zs_has_subdir("C:\\d", "..\\d"), 0);
}

}  // namespace

namespace {

TEST_F(ZsTables, LanguagesTitlesAndTheMainAction) {
  ZsName* langs = nullptr;
  zs_get_langnames(&langs);
  EXPECT_EQ(names(langs), (std::vector<std::string>{"Japanese", "French", "German", "Italian"}));
  XAR_FREE(&langs);
  // The caller supplies room for ZS_ARCH_COUNT pointers and frees none of the strings.
  const char* titles[ZS_ARCH_COUNT] = {};
  zs_get_archtitles(titles);
  EXPECT_STREQ(titles[0], "Windows 95");
  EXPECT_STREQ(titles[ZS_ARCH_COUNT - 1], "NEC Corp.");
  // The action follows from the product: zelglidex has main type 53, which looks for zelnav, and
  // zelstrv has 26, which looks for struva. The same directory therefore passes for the first and
  // fails with 404 for the second.
  std::filesystem::create_directories(c("m/zelnav"));
  zs_set_prodname("zelglidex");
  ZelWchar message[256];
  EXPECT_EQ(zs_check_main_instdir("C:\\m", message), 1);
  zs_set_prodname("zelstrv");
  EXPECT_EQ(zs_check_main_instdir("C:\\m", message), 0);
  EXPECT_EQ(narrow(message), msg(404));
}

}  // namespace
