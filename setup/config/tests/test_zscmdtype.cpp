// Command-type markers: the marker reader and the finder over fixture bin
// directories, the product codes and the installed architectures.
#include "foundation/xarray.h"
#include "setup/config/tests/config_support.h"
#include "setup/config/zscmdtype.h"

namespace {

using ZsCmdType = ConfigTest;

// The names are copied into std::string, so the result stays usable after the caller frees the
// array with XAR_FREE. XAR_COUNT takes the address of the list variable, here the local parameter.
std::vector<std::string> names_of(ZsName* list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < XAR_COUNT(&list); i++) out.push_back(list[i]);
  return out;
}

// Each case checks two separate results: the return value tells whether the search text was met,
// while the code comes from the markers read up to that point. With tinta on one line and
// pdmserver on the next, the later line decides, giving 809. The upper-case marker is not
// recognised and leaves the default 800.
TEST_F(ZsCmdType, MarkerReader) {
  struct Case {
    const char* text;
    const char* search;
    int found;
    int code;
  } cases[] = {
      {"REM kvx-cmdtype: struva\nx\nREM kvx-cmdtype: rt\n", "", 0, 803},
      {"REM kvx-cmdtype: zelglidex\n", "", 0, 811},
      {"REM kvx-cmdtype: zelv\n", "kvx-cmdtype: zelv", 1, 800},
      // Markers after the line that holds the text are not read.
      {"REM kvx-cmdtype: zelv\nREM kvx-cmdtype: vlux\n", "kvx-cmdtype: zelv", 1, 800},
      {"REM kvx-cmdtype: ncpost\nstart pdm %1\n", "pdm ", 1, 807},
      // Within one line the later marker of the table's order wins.
      {"REM kvx-cmdtype: vlux kvx-cmdtype: zelnetworkrenderer\n", "", 0, 802},
      {"REM kvx-cmdtype: tinta\r\nREM kvx-cmdtype: pdmserver", "", 0, 809},
      {"rem KVX-CMDTYPE: RT\n", "", 0, 800},
      {"", "x", 0, 800},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    write_native(c("m/s.bat"), k.text);
    // Starting from -1 shows that the reader itself stores 800 when no marker matches, even for an
    // empty file.
    int code = -1;
    EXPECT_EQ(zs_read_cmdtype(k.search, "C:\\m\\s.bat", &code), k.found);
    EXPECT_EQ(code, k.code);
  }
  // A missing file gives the same pair as an empty one, 0 and 800, so a caller cannot tell the two
  // apart from these results.
  int code = -1;
  EXPECT_EQ(zs_read_cmdtype("x", "C:\\m\\missing.bat", &code), 0);
  EXPECT_EQ(code, 800);
}

// One bin directory with scripts of every kind, written by the writers and
// by hand; each wanted code finds its own.
TEST_F(ZsCmdType, FinderOverAFixtureBin) {
  const char* lp = "C:\\kvx";
  std::filesystem::create_directories(c("kvx"));
  ASSERT_EQ(zs_make_zelcmd("zelv", lp, "", "", "", "", "", "", ""), 1);
  ASSERT_EQ(zs_make_ncpostcmd("ncp", lp, ""), 1);
  // The product must be set before each script is written, because the writer's output depends on
  // it: mn is later found under 810, gld under 811 and pdmc under 808.
  zs_set_prodname("zelminel");
  ASSERT_EQ(zs_make_zelcmd("mn", lp, "", "", "", "", "", "", ""), 1);
  zs_set_prodname("zelglidex");
  ASSERT_EQ(zs_make_zelcmd("gld", lp, "", "", "", "", "", "", ""), 1);
  zs_set_prodname("zelpdm");
  ASSERT_EQ(zs_make_zelcmd("pdmc", lp, "", "", "", "", "", "", ""), 1);
  ASSERT_EQ(zs_make_server_startup(lp, "", "pdm_startup", 1), 1);
  write_native(script("OLDPDM"), "start %ZEL_DIRECTORY%\\%MC%\\obj\\pdm %1 %2\n");
  write_native(script("oldmn"), "REM kvx-cmdtype: zelmn\nstart zelmn %1\n");
  // This marker has no start line with it. The script is expected in no list, so for 810 the
  // marker alone is not enough, while oldmn with both is found.
  write_native(script("marked_only"), "REM kvx-cmdtype: zelmn\n");
  write_native(script("ncp_pdm"), "REM kvx-cmdtype: ncpost\nstart pdm %1\n");
  write_native(script("vl"), "REM kvx-cmdtype: vlux\n");
  write_native(script("sim"), "REM kvx-cmdtype: struva\nREM kvx-cmdtype: rt\n");
  write_native(script("PDM_STARTUP"), "");
  // The utility scripts' settings name the PDM directory and product.
  write_native(script("pdmutil"), "set \"PDM_DIRECTORY=%ZEL_DIRECTORY%\\pdm\"\n"
                                  "set \"ZELSETUP_PRODNAME=zelpdm\"\n");
  // The marker here matches 802, but the expected list holds only vl: the finder goes by the .bat
  // extension and not by content alone.
  write_native(c("kvx/bin/notes.txt"), "REM kvx-cmdtype: vlux\n");
  // The extension is matched without regard to case but removed only in lower case, so this one is
  // reported as UP.BAT and zelv.bat as zelv.
  write_native(c("kvx/bin/UP.BAT"), "REM kvx-cmdtype: zelv\n");

  struct Case {
    const char* product;
    int wanted;
    std::vector<std::string> names;
  } cases[] = {
      {"zelvantel", 800, {"UP.BAT", "zelv"}},
      {"zelvantel", 810, {"mn", "oldmn"}},
      {"zelvantel", 809, {"pdm_startup"}},
      {"zelvantel", 802, {"vl"}},
      {"zelvantel", 803, {"sim"}},
      {"zelvantel", 811, {"gld"}},
      {"zelvantel", 807, {"ncp_pdm"}},
      {"zelvantel", 812, {}},
      // The PDM client: its start line, old or quoted; not after another
      // marker. Not for other products.
      {"zelpdm", 808, {"OLDPDM", "pdmc"}},
      {"zelvantel", 808, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.product) + " " + std::to_string(k.wanted));
    zs_set_prodname(k.product);
    ZsName* names = nullptr;
    // The call returns 1 even when nothing matches, as for 812; an empty list is the only sign.
    EXPECT_EQ(zs_find_cmds_bytype(lp, &names, k.wanted), 1);
    std::vector<std::string> found = names_of(names);
    // The finder's order is not part of the check. The expected names are in byte order, which
    // puts upper case first: UP.BAT before zelv, OLDPDM before pdmc.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, k.names);
    XAR_FREE(&names);
  }
  ZsName* names = nullptr;
  EXPECT_EQ(zs_find_cmds_bytype("C:\\nowhere", &names, 800), 1);
  EXPECT_EQ(names_of(names), std::vector<std::string>{});
}

TEST_F(ZsCmdType, ProductCodes) {
  struct {
    const char* product;
    int result;
    int code;
  } cases[] = {{"zelvantel", 1, 800}, {"zelminel", 1, 810}, {"zelpdm", 1, 809},
               {"zelvlux", 1, 802},   {"zeltinta", 1, 804}, {"zelstrv", 1, 806},
               {"zelglidex", 1, 811}, {"zeldraw", 0, -5}};
  for (const auto& k : cases) {
    zs_set_prodname(k.product);
    // For an unlisted product such as zeldraw the call returns 0 and leaves the output alone, so
    // the -5 stored here must come back.
    int code = -5;
    EXPECT_EQ(zs_getcmdnametype(&code), k.result) << k.product;
    EXPECT_EQ(code, k.code) << k.product;
  }
}

TEST_F(ZsCmdType, InstalledArchitecturesAndServerPort) {
  std::filesystem::create_directories(c("kvx/i486_nt/obj"));
  // Without an obj directory below it, alpha_nt does not count as installed and is missing from
  // both results.
  std::filesystem::create_directories(c("kvx/alpha_nt"));
  write_native(c("kvx/hp700/obj/pdm.exe"), "");
  ZsName* archs = nullptr;
  EXPECT_EQ(zs_get_installed_archs("C:\\kvx", &archs), 1);
  std::vector<std::string> found = names_of(archs);
  EXPECT_EQ(found, (std::vector<std::string>{"i486_nt", "hp700"}));  // table order
  zs_set_prodname("zelpdm");
  // For zelpdm the obj directory must also hold pdm.exe, which drops i486_nt. The list still holds
  // the first call's two names, and the result shows that they are replaced, not added to.
  EXPECT_EQ(zs_get_installed_archs("C:\\kvx", &archs), 1);
  EXPECT_EQ(names_of(archs), std::vector<std::string>{"hp700"});
  XAR_FREE(&archs);

  int port = -1;
  EXPECT_EQ(zs_get_server_port("C:\\kvx", &port), 0);
  // The number is returned as written in the script. 391783 does not fit in 16 bits, so the value
  // has to stay an int.
  write_native(script("pdm_startup"), "set \"PDM_PORT=391783\"\n");
  EXPECT_EQ(zs_get_server_port("C:\\kvx", &port), 1);
  EXPECT_EQ(port, 391783);
}

}  // namespace
