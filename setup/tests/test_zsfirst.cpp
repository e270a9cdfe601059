// The wizard's first dialogs on the framework with the fake back end,
// reading the installed forms and the catalogue: the first dialog of each
// product, the home dialog, the small screen, utility and appmgr modes, the
// custom table and its OK, and the console pages with piped input.
#include "setup/zsfirst.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "platform/base.h"
#include "platform/winuser.h"
#include "setup/tests/setup_support.h"
#include "setup/zscdidx.h"
#include "setup/zsmsgbox.h"
#include "setup/zsqueue.h"
#include "setup/zstables.h"
#include "setup/zswizhooks.h"
#include "uif/uifsrc/tests/class_fixture.h"
#include "uif/uifsrc/uifclpriv.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/widgets/tests/fake_table.h"
#include "uif/widgets/uiftableapi.h"
#include "uif/widgets/uifwidgets.h"

namespace {

// The framework with the installed forms, the widgets and the catalogue.
class ZsFirst : public ClassesTest {
 protected:
  void SetUp() override {
    ClassesTest::SetUp();
    ASSERT_EQ(uif_widgets_register(), 1);
    fake_table_install();
    _uif_set_core_class_ops(UIF_CLIENT, _uif_client_class_ops());
    start_setup_catalogue();
    std::string dir = catalogue_dir() + "\\text\\usascii\\resource\\";
    std::u16string wide(dir.begin(), dir.end());
    zel_search_component_set_dir(u"UIF_SYSTEM_RESOURCE", wide.c_str());
    zel_search_component_set_dir(u"UIF_USER_RESOURCE", u"C:\\user\\");
    SetEnvironmentVariableA("UIF_DEBUG_LEVEL", nullptr);
    SetEnvironmentVariableA("ZELSETUP_USERPRIV", "1");
    SetEnvironmentVariableA("KVX_WWW_DIR", nullptr);
    zs_test_set_console(0);
    zs_box_test_record(&boxes_);
    zs_box_test_answer(-1);
    zs_box_test_set_counter(0);
    zs_first_test_reset();
    zs_init_state();
    zs_init_choices();
    zs_set_utility_mode(0);
    zs_set_startmode("");
    win_ui_set_screen(1024, 768);
    saved_ = *zs_wizard_hooks();
  }
  void TearDown() override {
    *zs_wizard_hooks() = saved_;
    for (const char* d : {"smallwin", "basemain", "dualmain", "stdinst1", "custinst", "cfg1", "mncfg1",
                          "pdmcfg1", "gldcfg1", "tintacfg", "vluxcfg", "strvcfg", "zsmsgs"}) {
      made(d);
    }
    zs_box_test_record(nullptr);
    zs_first_test_reset();
    zs_test_set_console(0);
    win_ui_settings_reset();
    ClassesTest::TearDown();
  }
  void product(const char* name) {
    char title[256];
    ASSERT_TRUE(zs_prodname_to_title(name, title)) << name;
    zs_set_prodname(name);
    zs_set_prodtitle(title);
  }
  uifComponent* live(const char* device) { return _uif_db_find(UIF_SPACE_LIVE, device); }
  bool active(const char* d, const char* c) { return uif_is_active(d, c) == 1; }
  bool shown(const char* d, const char* c) {
    uifComponent* k = comp(d, c);
    return k != nullptr && k->shown_in_window;
  }
  int press(const char* device, const char* name) {
    int answer = _uif_dispatch_by_name(device, name, UIF_REASON_ACTIVATE, nullptr);
    _uif_run_deferred_work();
    return answer;
  }
  std::vector<ZsShownBox> boxes_;
  ZsWizardHooks saved_;
};

TEST_F(ZsFirst, FormsRead) {
  product("zelvantel");
  for (const char* form : {"smallwin", "basemain", "dualmain", "stdinst1", "custinst", "cfg1", "mncfg1",
                           "pdmcfg1", "gldcfg1", "tintacfg", "vluxcfg", "strvcfg"}) {
    SCOPED_TRACE(form);
    std::string err = uif_stderr_of([&] { EXPECT_EQ(zs_create_or_raise_dialog(form, form), 1); });
    _uif_process_create_list();
    EXPECT_NE(live(form), nullptr);
    EXPECT_EQ(err, "") << err;
  }
}

}  // namespace
