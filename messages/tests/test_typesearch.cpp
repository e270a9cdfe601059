// Tests of remote-name splitting, version resolution, the type-search order
// and the search by object type, on versioned files below a private drive C:.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "files/pfalist.h"
#include "files/tests/wide_support.h"
#include "foundation/diag.h"
#include "foundation/hook.h"
#include "foundation/wstring.h"
#include "messages/remotefs.h"
#include "messages/search.h"
#include "messages/tests/search_fixture.h"
#include "messages/typesearch.h"
#include "platform/tests/temp_root.h"

namespace {

// Keeps a null pointer apart from an empty string: a row that expects "NULL" fails if the part
// comes back as "".
std::string text_or_null(const ZelWchar* text) { return text != nullptr ? N(text) : "NULL"; }

TEST(ParseFile, SplitsRemoteNames) {
  // A name is split at the double bar and then at the dots. Result 11 refuses the whole name, and
  // then all four parts are null, even if some could have been read.
  struct Case {
    const char* name;
    int result;
    const char* dir;
    const char* file;
    const char* type;
    const char* version;
  } cases[] = {
      {"fs||bolt.prt.3", 0, "fs", "bolt", "prt", "3"},
      {"fs||bolt.prt", 0, "fs", "bolt", "prt", "NULL"},
      {"fs||bolt", 0, "fs", "bolt", "NULL", "NULL"},
      {"||bolt.asm", 0, "NULL", "bolt", "asm", "NULL"},
      {"fs||sub\\bolt.prt", 11, "NULL", "NULL", "NULL", "NULL"},  // a directory
      {"fs||c:bolt.prt", 11, "NULL", "NULL", "NULL", "NULL"},     // a device
      {"fs|bolt.prt", 11, "NULL", "NULL", "NULL", "NULL"},        // not remote
      {"bolt.prt", 11, "NULL", "NULL", "NULL", "NULL"},
  };
  for (const Case& c : cases) {
    ZelWchar stale[] = u"stale";  // every output is set, NULL for an empty part
    ZelWchar *dir = stale, *name = stale, *type = stale, *version = stale;
    EXPECT_EQ(parse_file(W(c.name).c_str(), &dir, &name, &type, &version), c.result) << c.name;
    EXPECT_EQ(text_or_null(dir), c.dir) << c.name;
    EXPECT_EQ(text_or_null(name), c.file) << c.name;
    EXPECT_EQ(text_or_null(type), c.type) << c.name;
    EXPECT_EQ(text_or_null(version), c.version) << c.name;
  }
  // Outputs that the caller does not need may be null.
  ZelWchar* name = nullptr;
  EXPECT_EQ(parse_file(W("fs||bolt.prt.2").c_str(), nullptr, &name, nullptr, nullptr), 0);
  EXPECT_EQ(N(name), "bolt");
}

TEST(ParseFile, LongNamesAreRefusedWithANoteAtNonZeroLevels) {
  // Four characters of "fs||", ZEL_REMOTE_PARSE_MAX - 8 letters and four of ".prt" add up to
  // exactly the limit, which is still accepted; one more character is refused.
  const std::u16string name = u"fs||" + std::u16string(ZEL_REMOTE_PARSE_MAX - 8, u'n') + u".prt";
  ASSERT_EQ(static_cast<int32_t>(name.size()), ZEL_REMOTE_PARSE_MAX);
  ZelWchar* dir = nullptr;
  ZelWchar* file = nullptr;
  EXPECT_EQ(parse_file(name.c_str(), &dir, &file, nullptr, nullptr), 0);
  EXPECT_EQ(zel_wstrlen(file), ZEL_REMOTE_PARSE_MAX - 8);
  const std::u16string longer = name + u"x";
  // One capture spans both calls and expects the note once, so the call at level 0 must have
  // printed nothing.
  testing::internal::CaptureStdout();
  EXPECT_EQ(parse_file(longer.c_str(), &dir, nullptr, nullptr, nullptr), 11);
  zel_set_debug_level(1);
  EXPECT_EQ(parse_file(longer.c_str(), &dir, nullptr, nullptr, nullptr), 11);
  zel_set_debug_level(0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "parse_file: Filename too long\n");
  // The first call set dir to the file system's name, so null here shows that a refused name
  // clears its outputs.
  EXPECT_EQ(dir, nullptr);
}

// The order switches and the registered file systems are shared by the process, so both are
// cleared between tests.
class TypeSearchTest : public SearchFixture {
 protected:
  void SetUp() override {
    SearchFixture::SetUp();
    zel_search_order_reset();
  }
  // HooksAndTheWorkspace leaves its file system registered. The loop takes the first name until
  // the count is 0, so it relies on each unregistering to succeed.
  void TearDown() override {
    SearchFixture::TearDown();
    zel_search_order_reset();
    while (zel_remote_fs_count() > 0) zel_remote_fs_unregister(zel_remote_fs_first_name());
  }
  // The places of the order at start.
  void standard_components() const {
    std::filesystem::create_directories(root_.drive_c() + "/usr");
    std::filesystem::create_directories(root_.drive_c() + "/proj");
    // These two have no directory as their value; the type tells the search where to look.
    zel_search_component_set(u"CURRENT_DIR", u"", SEARCH_CURRENT_DIR, nullptr);
    zel_search_component_set(u"PDM_WORKSPACE", u"", SEARCH_PDM_WORKSPACE, nullptr);
    zel_search_component_set_dir(u"USR_OBJECT_DIR", u"C:\\usr\\");
    zel_search_component_set_dir(u"ZEL_PROJECT_DIR", u"C:\\proj\\");
  }
  // Gives "-" for a negative version and does not look at the output then. The version itself goes
  // out through the pointer if there is one.
  static std::string resolve(const std::string& name, int newest = 0, int* version = nullptr) {
    ZelWchar out[256] = {0};
    const int found = zel_resolve_version_ws(W(name).c_str(), out, newest);
    if (version != nullptr) *version = found;
    return found < 0 ? "-" : N(out);
  }
  // On failure the output is appended to the "-", so a bare "-" also shows that the search left
  // nothing in the buffer.
  static std::string by_type(int32_t type, const std::string& name, int* hook = nullptr) {
    ZelWchar out[256] = {0};
    if (!zel_search_by_type(type, W(name).c_str(), out, hook)) return "-" + N(out);
    return N(out);
  }
};

TEST_F(TypeSearchTest, ResolvesVersionSuffixes) {
  file("p.prt.1");
  file("p.prt.2");
  // The gap after version 2 matters: one back from the newest is the version stored before 5,
  // which is 2, and not 5 - 1 = 4.
  file("p.prt.5");
  file("plain.prt");
  file("d.5/x.prt");
  file("model.3ds");
  // A positive suffix names a version that must exist, 0 means the newest, and a negative one
  // counts back through the stored versions. A file without a suffix counts as version 1, and its
  // resolved name gets ".1" although the file on disk does not have it.
  struct Case {
    const char* name;
    int newest;
    int version;
    const char* out;
  } cases[] = {
      {"C:\\p.prt", 0, 5, "C:\\p.prt.5"},
      {"C:\\p.prt.-1", 0, 2, "C:\\p.prt.2"},  // one back from the newest
      {"C:\\p.prt.-2", 0, 1, "C:\\p.prt.1"},
      {"C:\\p.prt.-3", 0, -1, "-"},
      {"C:\\p.prt.2", 0, 2, "C:\\p.prt.2"},
      {"C:\\p.prt.3", 0, -1, "-"},
      {"C:\\p.prt.1", 1, 5, "C:\\p.prt.5"},  // newest wins over the suffix
      {"C:\\p.prt.0", 0, 5, "C:\\p.prt.5"},
      {"C:\\plain.prt", 0, 1, "C:\\plain.prt.1"},
      {"C:\\plain.prt.1", 0, 1, "C:\\plain.prt.1"},  // stored without its suffix
      {"C:\\plain.prt.2", 0, -1, "-"},
      {"C:\\plain.prt.-1", 0, -1, "-"},
      {"C:\\missing.prt", 0, -1, "-"},
      {"C:\\d.5\\x.prt", 0, 1, "C:\\d.5\\x.prt.1"},  // a dot in the directory is no suffix
      {"C:\\model.3ds", 0, 1, "C:\\model.3ds.1"},    // nor a type that starts with a digit
  };
  for (const Case& c : cases) {
    // 0 is no expected result, so a version that was not set would show.
    int version = 0;
    EXPECT_EQ(resolve(c.name, c.newest, &version), c.out) << c.name;
    EXPECT_EQ(version, c.version) << c.name;
  }
  ZelWchar out[256];
  EXPECT_EQ(zel_resolve_version_ws(nullptr, out, 0), -1);
  EXPECT_EQ(zel_resolve_version_ws(u"", out, 0), -1);
  // The result is the version that the suffix picks, here 2, and not the offset.
  EXPECT_EQ(zel_version_exists(u"C:\\p.prt.-1"), 2);
  EXPECT_EQ(zel_version_exists(u"C:\\none.prt"), -1);
}

TEST_F(TypeSearchTest, OrderFollowsTheSwitches) {
  // The built order ends each name with a comma, the last one included.
  EXPECT_STREQ(zel_search_order_build(),
               "PDM_WORKSPACE,CURRENT_DIR,USR_OBJECT_DIR,ZEL_PROJECT_DIR,");
  EXPECT_EQ(zel_search_order_set_pdm(0), 1);  // the value before
  EXPECT_EQ(zel_search_order_pdm(), 0);
  EXPECT_EQ(zel_search_order_set_pdm(0), 0);
  zel_search_order_set_temp_override(1);
  zel_search_order_set_baseline(1);
  zel_search_order_set_usr_object(0);
  zel_search_order_set_format(1);
  zel_search_order_set_train(1);
  zel_search_order_set_def_search(1);
  zel_search_order_set_library(1);
  zel_search_order_set_project(1);  // early, but only before the current directory
  // Places are fixed and do not follow the order of the calls: the library was switched on before
  // the project but comes after it. With CURRENT_DIR in the order the project directory keeps its
  // late place, whereas in the restricted order of the next test the same switch puts it in front.
  EXPECT_STREQ(zel_search_order_build(),
               "TEMP_OVERRIDE_DIR,ZEL_PROJ_BASELINE,CURRENT_DIR,ZEL_FORMAT_DIR,SYS_FORMAT_DIR,"
               "TRAIL_EXECUTION_DIR,TRAIN_FILE_PATH,SYS_TRAIN_DIR,ZEL_PROJECT_DIR,"
               "ZEL_DEF_SEARCH,ZEL_LIBRARY_DIR,");
}

TEST_F(TypeSearchTest, RestrictingTwiceAndUnrestrictingOnceRestoresTheOrder) {
  zel_search_order_set_def_search(1);
  // Copied into a string, so that later builds cannot change what is compared.
  const std::string live = zel_search_order_build();
  zel_search_order_restrict();
  EXPECT_EQ(zel_search_order_is_restricted(), 1);
  EXPECT_STREQ(zel_search_order_build(), "USR_OBJECT_DIR,");
  zel_search_order_set_project(1);  // changes the restricted order only
  EXPECT_STREQ(zel_search_order_build(), "ZEL_PROJECT_DIR,USR_OBJECT_DIR,");
  // The second restriction must not save the restricted order over the live one, or the single
  // call that follows would bring back the wrong order.
  zel_search_order_restrict();
  zel_search_order_unrestrict();
  EXPECT_EQ(zel_search_order_is_restricted(), 0);
  EXPECT_EQ(zel_search_order_build(), live);
  // With no restriction left to undo, the call changes nothing.
  zel_search_order_unrestrict();
  EXPECT_EQ(zel_search_order_build(), live);
}

TEST_F(TypeSearchTest, LibraryCatalogueNeedsItsComponent) {
  // Without the component the call returns 0 and the library does not enter the order.
  EXPECT_EQ(zel_set_library_catalogue(), 0);
  EXPECT_STREQ(zel_search_order_build(),
               "PDM_WORKSPACE,CURRENT_DIR,USR_OBJECT_DIR,ZEL_PROJECT_DIR,");
  zel_search_component_set_dir(u"ZEL_LIBRARY_DIR", u"C:\\lib\\");
  EXPECT_EQ(zel_set_library_catalogue(), 1);
  // The existing component changes its type in place, and the order gains its entry at the end.
  EXPECT_EQ(zel_search_component_find(u"ZEL_LIBRARY_DIR")->type, SEARCH_LIBRARY_CATALOGUE);
  EXPECT_STREQ(zel_search_order_build(),
               "PDM_WORKSPACE,CURRENT_DIR,USR_OBJECT_DIR,ZEL_PROJECT_DIR,ZEL_LIBRARY_DIR,");
}

TEST_F(TypeSearchTest, PartIsSearchedInTheCurrentDirectoryFirst) {
  standard_components();
  // The copy in usr has the higher version, yet the current directory wins: place counts before
  // version. PDM_WORKSPACE stands first in the order, but a part is looked for in the current
  // directory before that order is used.
  file("usr/bolt.prt.2");
  file("bolt.prt");
  EXPECT_EQ(by_type(ZEL_OBJ_PRT, "bolt"), "C:\\bolt.prt");

  // Elsewhere: the order without the current directory.
  file("proj/nut.prt.4");
  // This level switches on the trace of zel_perform_search, which shows the two passes: the
  // current directory alone, then the other places. The checks wait until the capture is over and
  // the level is back at 0.
  zel_set_debug_level(1958);
  testing::internal::CaptureStdout();
  const std::string found = by_type(ZEL_OBJ_PRT, "nut");
  const std::string trace = testing::internal::GetCapturedStdout();
  zel_set_debug_level(0);
  EXPECT_EQ(found, "C:\\proj\\nut.prt.4");
  EXPECT_NE(trace.find("zel_perform_search:  searching for nut.prt\n    in CURRENT_DIR\n\n"
                       "zel_perform_search:  searching for nut.prt\n"
                       "    in PDM_WORKSPACE,USR_OBJECT_DIR,ZEL_PROJECT_DIR,\n\n"),
            std::string::npos)
      << trace;
  // CURRENT_DIR was taken out for the second pass only and has to be back in its old place
  // afterwards.
  EXPECT_STREQ(zel_search_order_build(),
               "PDM_WORKSPACE,CURRENT_DIR,USR_OBJECT_DIR,ZEL_PROJECT_DIR,");

  // nut.prt.4 exists, but the type decides the extension, so an assembly of that name is not
  // found.
  EXPECT_EQ(by_type(ZEL_OBJ_ASM, "nut"), "-");
  EXPECT_EQ(by_type(-1, "nut"), "-");  // no extension
  EXPECT_EQ(zel_search_by_type(ZEL_OBJ_PRT, u"nut", nullptr, nullptr), 0);
}

TEST_F(TypeSearchTest, FormatFallsBackToSection) {
  standard_components();
  // title exists as a section only, so the search for .frm fails first and the one for .sec gives
  // the result.
  file("usr/title.sec");
  file("usr/frame.frm.2");
  EXPECT_EQ(by_type(ZEL_OBJ_FRM, "title"), "C:\\usr\\title.sec");
  EXPECT_EQ(by_type(ZEL_OBJ_FRM, "frame"), "C:\\usr\\frame.frm.2");
  ZelWchar out[256];
  EXPECT_EQ(zel_search_by_type_ext(ZEL_OBJ_FRM, u"title", out), 1);
  // The format directories were on for the search only.
  EXPECT_STREQ(zel_search_order_build(),
               "PDM_WORKSPACE,CURRENT_DIR,USR_OBJECT_DIR,ZEL_PROJECT_DIR,");
  // With the switch already on, the search must leave it on: it restores the earlier value and
  // does not simply switch it off.
  zel_search_order_set_format(1);
  EXPECT_EQ(by_type(ZEL_OBJ_FRM, "title"), "C:\\usr\\title.sec");
  EXPECT_NE(std::string(zel_search_order_build()).find("ZEL_FORMAT_DIR"), std::string::npos);
}

TEST_F(TypeSearchTest, RestrictedOrderStaysRestrictedAcrossSearches) {
  standard_components();
  file("usr/bolt.prt");
  // The part lies in usr, whose component is the one left in the restricted order. The search may
  // not lift the restriction, not even after a hit.
  zel_search_order_restrict();
  EXPECT_EQ(by_type(ZEL_OBJ_PRT, "bolt"), "C:\\usr\\bolt.prt");
  EXPECT_STREQ(zel_search_order_build(), "USR_OBJECT_DIR,");
}

TEST_F(TypeSearchTest, FamilyInstanceIsFoundThroughItsGeneric) {
  standard_components();
  // Only the generic is on disk. The search looks for gen.prt, finds version 3 and puts that
  // extension and version behind the instance name, so the result inst<gen>.prt.3 is not the name
  // of a file.
  file("usr/gen.prt.3");
  EXPECT_EQ(by_type(ZEL_OBJ_PRT, "inst<gen>"), "C:\\usr\\inst<gen>.prt.3");
  EXPECT_EQ(by_type(ZEL_OBJ_PRT, "inst<other>"), "-");
  // The missing bracket makes the name fail although gen.prt.3 exists.
  EXPECT_EQ(by_type(ZEL_OBJ_PRT, "inst<gen"), "-");  // malformed
}

// Stand-ins of the hooks a product may bind.
int g_remote_calls = 0;
// Answers for assemblies alone: 1 with the name and the flag set ends the search, 0 lets it go on
// to the files.
int remote_obj(int32_t type, const ZelWchar* name, ZelWchar* out, int* flag) {
  g_remote_calls++;
  if (type != ZEL_OBJ_ASM) return 0;
  zel_wstrcpy(out, u"C:\\pom\\");
  zel_wstrcat(out, name);
  *flag = 1;
  return 1;
}
// Here 0 means found and 1 not found, the reverse of remote_obj. The comparison expects the name
// with its extension in capitals, as the search passes it.
int workspace_find(const ZelWchar*, const ZelWchar* name, ZelWchar* found) {
  if (zel_wstrcmp(name, u"bolt.PRT") != 0) return 1;
  zel_wstrcpy(found, name);
  return 0;
}
template <typename F>
ZelHookFunc as_hook(F f) {
  // The step through void (*)() is the usual way to convert between unlike function types without
  // a compiler warning. The pointer must be cast back to its real type before it is called.
  return reinterpret_cast<ZelHookFunc>(reinterpret_cast<void (*)()>(f));
}

TEST_F(TypeSearchTest, HooksAndTheWorkspace) {
  standard_components();
  file("nut.prt");
  zel_rebind("search_remote_obj_n_pom_list", as_hook(remote_obj), nullptr);
  g_remote_calls = 0;
  // Neither 0 nor 1, so both checks below show that the search sets the flag, also when the hook
  // declines.
  int hook = -1;
  EXPECT_EQ(by_type(ZEL_OBJ_ASM, "frame", &hook), "C:\\pom\\frame");
  EXPECT_EQ(hook, 1);
  EXPECT_EQ(by_type(ZEL_OBJ_PRT, "nut", &hook), "C:\\nut.prt");
  EXPECT_EQ(hook, 0);
  // Once for frame and once for nut: the hook is asked for the part too, declines, and the file is
  // found.
  EXPECT_EQ(g_remote_calls, 2);

  // A registered file system answers first; its names end the search.
  RemoteFsOps ops{};
  ops.version = ZEL_REMOTE_FS_OPS_VERSION;
  ops.ops[ZEL_REMOTE_FS_OP_FIND] =
      reinterpret_cast<RemoteFsOp>(reinterpret_cast<void (*)()>(workspace_find));
  ASSERT_EQ(zel_remote_fs_register(u"ws", &ops), 0);
  // The result is the registered name, the double bar and the name that workspace_find wrote.
  EXPECT_EQ(by_type(ZEL_OBJ_PRT, "bolt", &hook), "ws||bolt.PRT");
  // Still 2, since the file system had answered and the hook was not asked.
  EXPECT_EQ(g_remote_calls, 2);
  EXPECT_EQ(by_type(ZEL_OBJ_PRT, "nut"), "C:\\nut.prt");
  // Switching the workspace off takes the registered file system out of the search, and there is
  // no bolt on drive C: to be found instead.
  zel_search_order_set_pdm(0);
  EXPECT_EQ(by_type(ZEL_OBJ_PRT, "bolt"), "-");
  // A remote name is taken as it is.
  EXPECT_EQ(by_type(ZEL_OBJ_PRT, "ws||bolt"), "ws||bolt");
}

}  // namespace
