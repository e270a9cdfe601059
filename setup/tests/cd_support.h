// CD fixtures for the setup's tests: the flagship CD and the smaller ones
// built with the fixture generator, mapped as drive D: ("CDFS"), and the
// comparison of an installed tree with the generator's manifest.
#pragma once
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "files/pfa.h"
#include "foundation/xarray.h"
#include "platform/base.h"
#include "setup/cdgen/cdgen.h"
#include "setup/tests/setup_support.h"
#include "setup/zscdidx.h"
#include "setup/zstables.h"
#include "setup/zswdhook.h"

// A name of more than 40 characters and a directory name of more than 100.
inline const std::string kLongFile = "a_file_name_well_beyond_forty_characters_long.txt";
inline const std::string kLongDir = std::string(104, 'd');

inline CdGenFile cd_file(int dir, const std::string& name, const std::string& dest, int mode,
                         const std::string& content, CdGenStore store = CdGenStore::plain) {
  CdGenFile f;
  f.dirnum = dir;
  f.name = name;
  f.dest = dest;
  f.mode = mode;
  f.content = content;
  f.store = store;
  return f;
}

// The flagship product CD in one of the four name conventions.
inline CdGenDesc flagship_cd(int convention = 1) {
  CdGenDesc d;
  d.product = "zelvantel";
  d.media = "file";
  d.convention = convention;
  d.sections = {
      {"Install",
       {cd_file(1, "post_inst.bat", "post_inst.bat", 0755, "@echo off\nrem done\n"),
        cd_file(1, "readme", "readme", 0644, "no extension\n"),
        cd_file(1, kLongFile, kLongDir + "/" + kLongFile, 0644, "long names\n")}},
      {"Zelv Tree",
       {cd_file(2, "formats/a4.frm", "text/formats/a4.frm", 0, "format a4\n"),
        cd_file(2, "intudfs/hole.udf", "text/intudfs/hole.udf", 0, cdgen_seeded(11, 3000)),
        cd_file(2, "mfg_cmdsyn/mill.syn", "text/mfg_cmdsyn/mill.syn", 0644, "mill\n"),
        cd_file(2, "symbols/weld.sym", "text/symbols/weld.sym", 0, cdgen_seeded(12, 5000),
                CdGenStore::z),
        cd_file(2, "text/usascii.txt", "text/text/usascii.txt", 0644, "words\n",
                CdGenStore::header)}},
      {"i486_win95", {}},
      {"i486_nt", {}},
      {"i486_win95 install",
       {cd_file(3, "obj/zelmn.exe", "i486_win95/obj/zelmn.exe", 0755, cdgen_seeded(13, 70000),
                CdGenStore::z)}},
      {"i486_win95 zelv",
       {cd_file(3, "obj/zelv.dat", "i486_win95/obj/zelv.dat", 0, cdgen_seeded(14, 9000))}},
      {"i486_nt install",
       {cd_file(4, "obj/portmap.exe", "i486_nt/obj/portmap.exe", 0755, cdgen_seeded(15, 20000)),
        cd_file(4, "system_dll/ctl3d32.dll", "i486_nt/system_dll/ctl3d32.dll", 0,
                cdgen_seeded(16, 12000))}},
      {"i486_nt zelv",
       {cd_file(4, "obj/zelv.exe", "i486_nt/obj/zelv.exe", 0755, cdgen_seeded(17, 40000),
                CdGenStore::z)}},
      {"Japanese", {cd_file(5, "ja/messages.txt", "text/japanese/messages.txt", 0644, "ja\n")}},
      {"Demos", {cd_file(6, "demo/part1.prt", "demo/part1.prt", 0644, cdgen_seeded(18, 1500))}},
      {"zeltoolkit", {cd_file(7, "toolkit/zeltk.h", "toolkit/include/zeltk.h", 0644, "/* tk */\n")}},
  };
  return d;
}

// A demonstration CD whose sections hold 0, 1048575 and 1048576 bytes.
inline CdGenDesc demo_cd() {
  CdGenDesc d;
  d.product = "zelv_demos";
  d.media = "file";
  d.sections = {{"Empty Demo", {}},
                {"Small Demo", {cd_file(1, "small/a.prt", "demos/small/a.prt", 0644, cdgen_seeded(1, 1048575))}},
                {"Large Demo",
                 {cd_file(2, "large/a.prt", "demos/large/a.prt", 0644, cdgen_seeded(2, 1048000)),
                  cd_file(2, "large/notes.txt", "demos/large/notes.txt", 0644, std::string(575, 'n') + "\n")}}};
  return d;
}

// The entry-level product's CD.
inline CdGenDesc entry_level_cd() {
  CdGenDesc d;
  d.product = "zelminel";
  d.sections = {{"Install", {cd_file(1, "readme.txt", "readme.txt", 0644, "entry level\n")}},
                {"i486_win95", {}},
                {"i486_win95 install",
                 {cd_file(2, "obj/zelmn.exe", "i486_win95/obj/zelmn.exe", 0755, cdgen_seeded(21, 30000))}}};
  return d;
}

// The PDM product's CD.
inline CdGenDesc pdm_cd() {
  CdGenDesc d;
  d.product = "zelpdm";
  d.sections = {{"PDM Client", {cd_file(1, "pdm/client.exe", "pdm/bin/client.exe", 0755, cdgen_seeded(31, 20000))}},
                {"PDM Server", {cd_file(2, "pdm/server.exe", "pdm/bin/server.exe", 0755, cdgen_seeded(32, 20000)),
                                cd_file(2, "pdm/servers.lst", "pdm/servers.lst", 0644, "server1 1700\n")}},
                {"i486_nt", {}}};
  return d;
}

// The help product's documentation CD: volumes under html/.
inline CdGenDesc help_cd() {
  CdGenDesc d;
  d.product = "kvxhelp";
  d.sections = {{"Help", {cd_file(1, "help/index.htm", "help/index.htm", 0644, "<html></html>\n")}}};
  d.extras = {{"html/usascii/guide.vol", "title User Guide\n"},
              {"html/usascii/guide.siz", "4096\n"},
              {"html/usascii/guide/index.htm", "<html>guide</html>\n"},
              {"html/japanese/guide.siz", "8192\n"}};
  return d;
}

// A library CD with the index files of releases 1 and 2.
inline CdGenDesc library_cd() {
  CdGenDesc d;
  d.product = "objlib";
  d.media = "filezip";
  d.lib_indexes = {1, 2};
  d.sections = {{"mandatory", {cd_file(1, "lib/catalog.txt", "objlib/catalog.txt", 0644, "bolt\nnut\n")}},
                {"metric", {cd_file(2, "metric/m6.prt", "objlib/metric/m6.prt", 0644, cdgen_seeded(41, 3000),
                                    CdGenStore::z)}}};
  return d;
}

// Writes the CD into `dir`, maps it as D: and names it the CD root.
inline void map_cd_as_d(const std::string& dir, const CdGenDesc& d) {
  std::string error;
  ASSERT_TRUE(cdgen_write(d, dir, &error)) << error;
  setenv("ZEL_DRIVE_D", (dir + ";CDFS").c_str(), 1);
  win_platform_reset();
  pfa_refresh_current_dir(nullptr);
  zs_set_cdroot("D:\\");
}

// Reads the CD's description and index as the start-up does; 1 when the
// CD has a description of a known product.
inline int read_cd_as_startup() {
  char name[ZS_PATH_SIZE] = "", media[ZS_PATH_SIZE] = "";
  if (!zs_read_cd_description(name, media)) return 0;
  zs_copy_text(zs_get_cdinfo()->media, ZS_PATH_SIZE, media);
  char title[ZS_PATH_SIZE];
  if (!zs_prodname_to_title(name, title)) return 0;
  zs_set_prodname(name);
  zs_set_prodtitle(title);
  zs_read_cdindex();
  return 1;
}

// Both: the CD of `d` mapped and read.
inline void open_cd_as_d(const std::string& dir, const CdGenDesc& d) {
  map_cd_as_d(dir, d);
  ASSERT_EQ(read_cd_as_startup(), 1);
}

// Every test: its own platform root, the end-of-run list started, no Cancel.
class CdTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    zs_set_cdcnv(0);
    zs_start_endmsgs();
    zs_wd_test_cancel_at(0);
    SetEnvironmentVariableA("ZEL_FAULT", nullptr);
  }
  void TearDown() override {
    SetEnvironmentVariableA("ZEL_FAULT", nullptr);
    win_fault_reset();
    SetupTest::TearDown();
  }
  std::string cd_dir() const { return root_.root() + "/cd"; }
  std::string lp_dir() const { return c("lp"); }

  // Writes the CD, maps it as D: and names it the CD root.
  void make_cd(const CdGenDesc& d) {
    desc_ = d;
    map_cd_as_d(cd_dir(), d);
  }
  // Reads the description and the index as the start-up does; 1 when the
  // CD has a description of a known product.
  int open_cd() { return read_cd_as_startup(); }
  // One action of type 2 at drive C:'s "lp" with the given sections.
  void add_action(const std::vector<std::string>& sections, int type = 2) {
    zs_add_action(type, 0);
    SetupAction* a = &zs_get_state()->actions[XAR_COUNT(&zs_get_state()->actions) - 1];
    zs_copy_text(a->loadpoint, ZS_PATH_SIZE, "C:\\lp");
    for (const std::string& s : sections) {
      ZsName item = {};
      zs_copy_text(item, ZS_PATH_SIZE, s.c_str());
      XAR_APPEND(&a->sections, 1, item);
    }
  }
  std::vector<std::string> all_sections() const {
    std::vector<std::string> names;
    for (const CdGenSection& s : desc_.sections) names.push_back(s.name);
    return names;
  }
  // Every regular file below the load point, relative, with its content.
  std::map<std::string, std::string> installed() const {
    std::map<std::string, std::string> files;
    if (!std::filesystem::exists(lp_dir())) return files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(lp_dir())) {
      if (!e.is_regular_file()) continue;
      files[std::filesystem::relative(e.path(), lp_dir()).string()] = read_native(e.path().string());
    }
    return files;
  }
  // The installed tree equals the manifest of the sections, modes and all.
  void expect_manifest(const std::vector<std::string>& sections) {
    const auto files = installed();
    const auto rows = cdgen_manifest(desc_, sections);
    EXPECT_EQ(files.size(), rows.size());
    for (const CdGenManifestRow& r : rows) {
      auto it = files.find(r.dest);
      if (it == files.end()) {
        ADD_FAILURE() << r.dest << " is missing";
        continue;
      }
      EXPECT_EQ(cdgen_hash(it->second), r.hash) << r.dest << " differs";
      EXPECT_EQ((mode_of(lp_dir() + "/" + r.dest) & 0200) != 0, r.writable) << r.dest;
    }
  }
  // The end-of-run lines as narrow texts.
  static std::vector<std::string> endmsgs() {
    std::vector<std::string> lines;
    EndMessages* m = zs_get_endmsgs();
    const int32_t n = m->lines != nullptr ? XAR_COUNT(&m->lines) : 0;
    for (int32_t i = 0; i < n; i++) lines.push_back(narrow(m->lines[i]));
    return lines;
  }

  CdGenDesc desc_;
};
