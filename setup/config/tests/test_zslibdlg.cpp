// The libraries product's first dialog and the compare's index choice on
// the fake back end: the dialog by CD, the mode and variants as actions and
// sections with the Japanese-menus question, the index list sorted from the
// largest down, OK without a row, a CD without an index, and the console
// pages with piped input.
#include "setup/config/zslibdlg.h"

#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "setup/tests/cd_support.h"
#include "setup/tests/zs_dialog_fixture.h"

namespace {

int g_path = 0, g_next = 0;
int on_path() {
  g_path++;
  return 1;
}
int on_next() {
  g_next++;
  return 1;
}

CdGenDesc lib_cd(const char* product, std::vector<int> indexes) {
  CdGenDesc d;
  d.product = product;
  d.lib_indexes = indexes;
  d.sections = {{"mandatory", {cd_file(1, "lib/catalog.txt", "catalog.txt", 0644, "bolt\n")}},
                {"metric", {cd_file(2, "metric/m6.prt", "metric/m6.prt", 0644, "m6\n")}}};
  return d;
}

class LibDlg : public ZsDialogTest {
 protected:
  void SetUp() override {
    ZsDialogTest::SetUp();
    g_path = g_next = 0;
    ZsWizardHooks* hooks = zs_wizard_hooks();
    hooks->ask_path = on_path;
    hooks->show_actsum = on_next;
    hooks->perform = on_next;
    hooks->go_home = on_next;
  }
  void TearDown() override {
    drop();
    zs_test_set_console(0);
    ZsDialogTest::TearDown();
  }
  void drop() {
    for (const char* d : {"libmain", "qxlibmn", "libcomp"}) {
      uifComponent* c = _uif_db_find(UIF_SPACE_LIVE, d);
      if (c != nullptr) uif_stderr_of([&] { _uif_destroy_device(c, UIF_SPACE_LIVE); });
    }
    zs_first_test_reset();
  }
  bool live(const char* name) { return _uif_db_find(UIF_SPACE_LIVE, name) != nullptr; }
  std::string panel(const char* device, const char* name) {
    intptr_t word = 0;
    if (uif_panel_get_value(device, name, &word) != 1 || word == 0) return "";
    return narrow(reinterpret_cast<const ZelWchar*>(word));
  }
  std::vector<std::string> sections() {
    std::vector<std::string> out;
    SetupState* s = zs_get_state();
    if (s->actions == nullptr || XAR_COUNT(&s->actions) == 0) return out;
    SetupAction* a = &s->actions[0];
    for (int i = 0; a->sections != nullptr && i < XAR_COUNT(&a->sections); i++) out.push_back(a->sections[i]);
    return out;
  }
  int first_type() {
    SetupState* s = zs_get_state();
    return s->actions != nullptr && XAR_COUNT(&s->actions) > 0 ? s->actions[0].type : -1;
  }
};

// The dialog by CD: the name, the product and its library kind, the
// variant table only with variants; without variants OK takes every
// section of the CD.
TEST_F(LibDlg, FirstDialogByProduct) {
  open_cd(lib_cd("qxbasiclib", {1}));
  EXPECT_STREQ(zs_libmain_name(), "qxlibmn");
  uif_stderr_of([] { zs_show_first_dialog(); });
  ASSERT_TRUE(live("qxlibmn"));
  _uif_process_create_list();
  EXPECT_EQ(panel("qxlibmn", "formname"), msg(201, zs_get_prodtitle()));
  EXPECT_EQ(panel("qxlibmn", "title"), "QX/Basic Library");
  EXPECT_FALSE(shown("qxlibmn", "tab"));
  EXPECT_FALSE(shown("qxlibmn", "selall"));
  EXPECT_FALSE(shown("qxlibmn", "pshelp"));
  EXPECT_FALSE(active("qxlibmn", "pshelp"));
  uif_stderr_of([this] { press("qxlibmn", "ok"); });
  EXPECT_EQ(first_type(), 17);
  EXPECT_EQ(sections(), (std::vector<std::string>{"mandatory", "metric"}));
  EXPECT_EQ(g_path, 1);
  EXPECT_TRUE(boxes_.empty());
  drop();

  zs_init_state();
  open_cd(lib_cd("objlib", {1}));
  EXPECT_STREQ(zs_libmain_name(), "libmain");
  uif_stderr_of([] { zs_show_first_dialog(); });
  _uif_process_create_list();
  EXPECT_TRUE(shown("libmain", "tab"));
  EXPECT_EQ(rows_of("libmain", "tab"), (std::vector<std::string>{"ansi", "iso-ansi", "iso", "JIS"}));
  press("libmain", "selall");
  EXPECT_EQ(selected_rows("libmain", "tab"), (std::vector<int32_t>{0, 1, 2, 3}));
}

// Mode, chosen rows and the answer to the Japanese-menus question as
// action type, question and sections.
TEST_F(LibDlg, ModesVariantsAndJapaneseMenus) {
  struct Case {
    const char* product;
    const char* mode;
    std::vector<int32_t> rows;
    int answer;
    int question;  // 0: none
    int type;
    std::vector<std::string> sections;
  } cases[] = {
      {"objlib", "install", {2, 0}, -1, 0, 17, {"mandatory", "iso", "ansi"}},
      {"objlib", "compare", {3, 0}, 1, 459, 18, {"mandatory", "JIS-japanese menus", "ansi"}},
      {"objlib", "install", {3}, 0, 458, 17, {"mandatory", "JIS"}},
      {"moldlib", "install", {4, 5}, 1, 1656, 17, {"mandatory", "fut_assy-japanese menus", "fut_comp-japanese menus"}},
      {"moldlib", "compare", {0, 4}, 0, 1657, 18, {"mandatory", "dme_standard", "fut_assy"}},
      {"objlib", "libctg", {1}, -1, 0, 43, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.product) + " " + k.mode);
    drop();
    zs_init_state();
    g_path = 0;
    boxes_.clear();
    open_cd(lib_cd(k.product, {1}));
    uif_stderr_of([] { zs_show_first_dialog(); });
    _uif_process_create_list();
    uif_stderr_of([&] { uif_toggle_set_state("libmain", k.mode, 1); });
    ASSERT_STREQ(uif_radio_get_selected("libmain", "mode_sublay"), k.mode);
    select_rows("libmain", "tab", k.rows);
    zs_box_test_answer(k.answer);
    uif_stderr_of([this] { press("libmain", "ok"); });
    zs_box_test_answer(-1);
    EXPECT_EQ(first_type(), k.type);
    if (k.question != 0) {
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0].text, msg(k.question));
      EXPECT_EQ(boxes_[0].title, 165);
    } else {
      EXPECT_TRUE(boxes_.empty());
    }
    if (k.type != 43) {
      EXPECT_EQ(sections(), k.sections);
    }
    EXPECT_STREQ(zs_get_mainchoice(), k.type == 43 ? "libctg" : "");
    EXPECT_EQ(g_path, 1);
  }
}

// The index choice: releases from the largest down, OK without a row
// refused, then libndx of the chosen row; a CD without an index says so.
TEST_F(LibDlg, IndexChoice) {
  open_cd(lib_cd("objlib", {2, 10, 7}));
  int* list = nullptr;
  ASSERT_EQ(zs_find_lib_indexes(&list), 1);
  EXPECT_EQ(XAR_COUNT(&list), 3);
  XAR_FREE(&list);
  uif_stderr_of([] { zs_proc_libcomp(); });
  ASSERT_TRUE(live("libcomp"));
  _uif_process_create_list();
  EXPECT_EQ(rows_of("libcomp", "tab"), (std::vector<std::string>{msg(1101, 10), msg(1101, 7), msg(1101, 2)}));
  EXPECT_FALSE(shown("libcomp", "pshelp"));
  uif_stderr_of([this] { press("libcomp", "ok"); });
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, msg(1000));
  EXPECT_STREQ(zs_get_state()->libndx, "");
  select_rows("libcomp", "tab", {1});
  boxes_.clear();
  uif_stderr_of([this] { press("libcomp", "ok"); });
  EXPECT_TRUE(boxes_.empty());
  EXPECT_STREQ(zs_get_state()->libndx, "kvx_inst/lib7.ndx");

  drop();
  zs_init_state();
  boxes_.clear();
  open_cd(lib_cd("objlib", {}));
  EXPECT_EQ(zs_find_lib_indexes(&list), 0);
  uif_stderr_of([] { zs_proc_libcomp(); });
  EXPECT_FALSE(live("libcomp"));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, msg(1100));
}

// The console pages: compare with the variants 4 and 1, then release 2.
TEST_F(LibDlg, ConsolePages) {
  zs_test_set_console(1);
  open_cd(lib_cd("objlib", {2, 7}));
  std::string out;
  {
    // Install first, the page done again, then compare.
    PipedInput in(root_.root() + "/answers", "1\n1\n2\n2\n4 1\n1\n");
    out = uif_stdout_of([] { zs_proc_libmain(); });
  }
  EXPECT_EQ(XAR_COUNT(&zs_get_state()->actions), 1);
  EXPECT_EQ(first_type(), 18);
  EXPECT_EQ(sections(), (std::vector<std::string>{"mandatory", "JIS", "ansi"})) << out;
  EXPECT_EQ(g_path, 1);
  EXPECT_NE(out.find(msg(6401) + "  " + zs_get_prodtitle()), std::string::npos) << out;
  {
    PipedInput in(root_.root() + "/answers2", "2\n1\n");
    out = uif_stdout_of([] { zs_proc_libcomp(); });
  }
  EXPECT_FALSE(live("libcomp"));
  EXPECT_STREQ(zs_get_state()->libndx, "kvx_inst/lib2.ndx") << out;
  EXPECT_NE(out.find(msg(1101, 7)), std::string::npos) << out;
}

}  // namespace
