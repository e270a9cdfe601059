// Web publishing: on a fixture web root with content of its own, the CGI
// program lands, only the copied files go, every other byte and mode
// stays, the MIME types file gets each missing line once and keeps its
// mode, and a failed move keeps the tree.
#include <string>

#include "foundation/xarray.h"
#include "setup/config/zswpub.h"
#include "setup/tests/cd_support.h"

namespace {

class ZsWpub : public CdTest {
 protected:
  void SetUp() override {
    CdTest::SetUp();
    CdGenDesc d = flagship_cd();
    d.sections.push_back({"i486_nt wpub",
                          {cd_file(8, "obj/zelcgi", "i486_nt/obj/zelcgi", 0755, "cgi program\n"),
                           cd_file(8, "obj/zelcgi.dat", "i486_nt/obj/zelcgi.dat", 0644, "data\n")}});
    make_cd(d);
    ASSERT_EQ(open_cd(), 1);
    zs_add_action(61, 0);
    SetupAction* a = &zs_get_state()->actions[0];
    zs_copy_text(a->loadpoint, ZS_PATH_SIZE, "C:\\web");
    ZsName item = {};
    zs_copy_text(item, ZS_PATH_SIZE, "i486_nt wpub");
    xar_alloc_or_append(&a->sections, 1, sizeof(ZsName), 4, &item);
    zs_copy_text(item, ZS_PATH_SIZE, "i486_nt");
    xar_alloc_or_append(&a->archs, 1, sizeof(ZsName), 4, &item);
    SetupState* s = zs_get_state();
    zs_copy_text(s->wpub_docroot, ZS_PATH_SIZE, "C:\\web");
    zs_copy_text(s->wpub_cgidir, ZS_PATH_SIZE, "C:\\cgi-bin");
    zs_copy_text(s->wpub_mimepath, ZS_PATH_SIZE, "C:\\conf\\mime.types");

    // The web site's own files, and what the copy placed.
    write_native(c("web/index.html"), "<html>site</html>\n");
    write_native(c("web/ro.txt"), "read only\n");
    chmod(c("web/ro.txt").c_str(), 0444);
    write_native(c("web/docs/page.html"), "page\n");
    chmod(c("web/docs").c_str(), 0700);
    write_native(c("web/i486_nt/user.txt"), "the user's own\n");
    write_native(c("web/i486_nt/obj/zelcgi"), "cgi program\n");
    write_native(c("web/i486_nt/obj/zelcgi.dat"), "data\n");
    std::filesystem::create_directories(c("cgi-bin"));
    write_native(c("conf/mime.types"), "text/html html\n# image/cgm is listed here\n");
    chmod(c("conf/mime.types").c_str(), 0640);
  }
  SetupAction* action() { return &zs_get_state()->actions[0]; }
  bool exists(const std::string& p) const { return std::filesystem::exists(p); }
};

TEST_F(ZsWpub, MovesTheProgramAndRemovesOnlyCopiedFiles) {
  EXPECT_EQ(zs_cfg_wpub(action()), 1);
  EXPECT_EQ(read_native(c("cgi-bin/zelcgi.exe")), "cgi program\n");
  EXPECT_EQ(mode_of(c("cgi-bin/zelcgi.exe")) & 0222, 0);
  EXPECT_FALSE(exists(c("web/i486_nt/obj")));
  EXPECT_EQ(read_native(c("web/i486_nt/user.txt")), "the user's own\n");
  EXPECT_EQ(read_native(c("web/index.html")), "<html>site</html>\n");
  EXPECT_EQ(read_native(c("web/ro.txt")), "read only\n");
  EXPECT_EQ(mode_of(c("web/ro.txt")) & 0777, 0444);
  EXPECT_EQ(mode_of(c("web/docs")) & 0777, 0700);
  EXPECT_EQ(read_native(c("web/docs/page.html")), "page\n");
  // "image/cgm" counts as present in a comment; only the VRML line is new.
  const std::string mime = "text/html html\n# image/cgm is listed here\nx-world/x-vrml wrl vrml\n";
  EXPECT_EQ(read_native(c("conf/mime.types")), mime);
  EXPECT_EQ(mode_of(c("conf/mime.types")) & 0777, 0640);

  // A second run has no program to move; the MIME types file stays as it is.
  EXPECT_EQ(zs_cfg_wpub(action()), 0);
  EXPECT_EQ(read_native(c("conf/mime.types")), mime);
  EXPECT_EQ(read_native(c("cgi-bin/zelcgi.exe")), "cgi program\n");
}

// With nothing of the user's in it, the architecture tree goes whole, and
// the setup keeps its working directory.
TEST_F(ZsWpub, AnArchitectureTreeOfCopiedFilesGoesWhole) {
  std::filesystem::remove(c("web/i486_nt/user.txt"));
  char before[ZS_PATH_SIZE] = "", after[ZS_PATH_SIZE] = "";
  GetCurrentDirectoryA(sizeof before, before);
  EXPECT_EQ(zs_cfg_wpub(action()), 1);
  GetCurrentDirectoryA(sizeof after, after);
  EXPECT_FALSE(exists(c("web/i486_nt")));
  EXPECT_STREQ(after, before);
}

TEST_F(ZsWpub, AFailedMoveKeepsTheTree) {
  std::filesystem::remove_all(c("cgi-bin"));
  EXPECT_EQ(zs_cfg_wpub(action()), 0);
  EXPECT_EQ(read_native(c("web/i486_nt/obj/zelcgi")), "cgi program\n");
  EXPECT_EQ(read_native(c("web/i486_nt/obj/zelcgi.dat")), "data\n");
  EXPECT_EQ(read_native(c("conf/mime.types")),
            "text/html html\n# image/cgm is listed here\nx-world/x-vrml wrl vrml\n");
}

TEST_F(ZsWpub, MimeTypesFiles) {
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      {"", "image/cgm cgm\nx-world/x-vrml wrl vrml\n"},
      {"text/plain txt", "text/plain txt\nimage/cgm cgm\nx-world/x-vrml wrl vrml\n"},
      {"x-world/x-vrml wrl\nimage/cgm cgm\n", "x-world/x-vrml wrl\nimage/cgm cgm\n"},
  };
  for (const Case& cs : cases) {
    write_native(c("conf/mime.types"), cs.before);
    zs_cfg_wpub(action());
    EXPECT_EQ(read_native(c("conf/mime.types")), cs.after) << cs.before;
  }
  std::filesystem::remove(c("conf/mime.types"));
  EXPECT_EQ(zs_cfg_wpub(action()), 0);
  EXPECT_FALSE(exists(c("conf/mime.types")));
}

TEST_F(ZsWpub, InjectedFaultsKeepTheOldMimeTypes) {
  std::filesystem::remove_all(c("cgi-bin"));  // the move fails every time: only the file is tested
  for (const char* kind : {"write", "rename", "create"}) {
    bool done = false;
    for (int nth = 1; nth <= 40 && !done; nth++) {
      SCOPED_TRACE(std::string(kind) + ":" + std::to_string(nth));
      write_native(c("conf/mime.types"), "text/html html\n");
      SetEnvironmentVariableA("ZEL_FAULT", (std::string(kind) + ":" + std::to_string(nth)).c_str());
      win_fault_reset();
      zs_cfg_wpub(action());
      SetEnvironmentVariableA("ZEL_FAULT", nullptr);
      win_fault_reset();
      std::string text = read_native(c("conf/mime.types"));
      if (text != "text/html html\n") {
        EXPECT_EQ(text, "text/html html\nimage/cgm cgm\nx-world/x-vrml wrl vrml\n");
        done = true;
      }
    }
    EXPECT_TRUE(done) << kind;
  }
}

}  // namespace
