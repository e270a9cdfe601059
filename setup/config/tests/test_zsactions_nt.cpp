// The OLE server, remote batch server, application-manager menu and web
// publishing forms on the real Win32 back end: each opens with the values
// of the installation it works on, a change typed into a field and OK store
// what the form promises, and a picture of each shows its buttons' texts
// inside them and no control over another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "platform/winctl.h"
#include "setup/config/zsappmenu.h"
#include "setup/config/zsappmenudlg.h"
#include "setup/config/zsoledlg.h"
#include "setup/config/zsrbm.h"
#include "setup/config/zsrbmdlg.h"
#include "setup/config/zswizard.h"
#include "setup/config/zswpubdlg.h"
#include "setup/tests/cd_support.h"
#include "setup/tests/nt_steps.h"
#include "setup/zsmsgbox.h"
#include "setup/zsqueue.h"
#include "setup/zsstate.h"
#include "setup/zswizhooks.h"
#include "uif/nt/ntform.h"
#include "uif/nt/tests/nt_picture.h"
#include "uif/uifsrc/uifdb.h"

namespace {

using namespace nt_steps;

HWND control_of(const char* device, const char* name) {
  uifComponent* c = _uif_find_component(device, name, UIF_SPACE_LIVE);
  if (c == nullptr || c->widget == nullptr || c->widget->handle == nullptr) return nullptr;
  return static_cast<HWND>(static_cast<NtWidget*>(c->widget->handle)->control);
}

HWND window_of(const char* device) {
  uifComponent* c = _uif_db_find(UIF_SPACE_LIVE, device);
  return c != nullptr && c->widget != nullptr ? NtRecordOf(c)->window : nullptr;
}

// The field given the focus with its text selected, as when a person tabs
// into it, and `text` typed over it. (A click would reach the field after
// the selection and only place the caret.)
bool type_into(const char* device, const char* name, const char* text) {
  HWND field = control_of(device, name);
  if (field == nullptr || !IsWindowVisible(field)) return false;
  SetFocus(field);
  SendMessageA(field, EM_SETSEL, 0, -1);
  win_driver_type(text);
  return true;
}

// A click on the button of the form named `name`.
bool press(const char* device, const char* name) {
  HWND b = control_of(device, name);
  if (b == nullptr || !IsWindowVisible(b)) return false;
  win_driver_click(b, 3, 3);
  return true;
}

int s_performed = 0;
int count_perform() { return ++s_performed; }

// What a picture of the form shows: every visible control of the form
// clear of every other, the form's title in its window, and each button's
// text as ink well inside its face.
struct Shown {
  std::string title;
  std::vector<std::string> overlaps;
  std::vector<std::string> buttons_without_text;
  int controls = 0, buttons = 0;  // what was looked at
};

bool dark(const Picture& pic, int x, int y) {
  const uint8_t* p = pic.at(x, y);
  return p[0] < 96 && p[1] < 96 && p[2] < 96;
}

// Visible controls below `window` that are no containers of others.
void leaf_controls(HWND window, std::vector<HWND>* out) {
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    if (GetWindow(child, GW_CHILD) != nullptr) {
      char cls[64] = "";
      GetClassNameA(child, cls, sizeof cls);
      // A table's inner windows are one control.
      if (std::string(cls) != "TableBox" && std::string(cls) != "ComboBox") {
        leaf_controls(child, out);
        continue;
      }
    }
    out->push_back(child);
  }
}

Shown picture_of(const char* device, const std::string& path) {
  Shown shown;
  HWND form = window_of(device);
  if (form == nullptr) return shown;
  char title[256] = "";
  GetWindowTextA(form, title, sizeof title);
  shown.title = title;
  win_driver_pump();
  if (!win_driver_save_png(path.c_str(), form)) return shown;
  Picture pic;
  if (!read_png(path, &pic)) return shown;
  RECT frame{};
  GetWindowRect(form, &frame);
  std::vector<HWND> controls;
  leaf_controls(form, &controls);
  shown.controls = static_cast<int>(controls.size());
  std::vector<RECT> rects;
  for (HWND c : controls) {
    RECT r{};
    GetWindowRect(c, &r);
    OffsetRect(&r, -frame.left, -frame.top);
    rects.push_back(r);
  }
  for (size_t i = 0; i < rects.size(); i++) {
    for (size_t j = i + 1; j < rects.size(); j++) {
      RECT both{};
      if (IntersectRect(&both, &rects[i], &rects[j])) {
        char a[128] = "", b[128] = "";
        GetWindowTextA(controls[i], a, sizeof a);
        GetWindowTextA(controls[j], b, sizeof b);
        shown.overlaps.push_back(std::string(a) + " / " + b);
      }
    }
    char cls[64] = "", text[128] = "";
    GetClassNameA(controls[i], cls, sizeof cls);
    GetWindowTextA(controls[i], text, sizeof text);
    if (std::string(cls) != "Button" || (std::string(text) != "OK" && std::string(text) != "Cancel")) continue;
    shown.buttons++;
    // The ink of the text lies inside the face, clear of its edges.
    const RECT& r = rects[i];
    int ink = 0, outside = 0;
    for (int y = r.top + 3; y < r.bottom - 3 && y < pic.height; ++y) {
      for (int x = r.left + 3; x < r.right - 3 && x < pic.width; ++x) {
        if (!dark(pic, x, y)) continue;
        ink++;
        if (x < r.left + 5 || x >= r.right - 5) outside++;
      }
    }
    if (ink < 10 || outside > 0) shown.buttons_without_text.push_back(text);
  }
  return shown;
}

class ActionsNt : public CdTest {
 protected:
  void SetUp() override {
    CdTest::SetUp();
    zs_set_prodname("zelvantel");
    zs_set_prodtitle("Zel/VANTEL");
    start_framework(catalogue_dir());
    zs_join_wizard();
    zs_wizard_hooks()->perform = count_perform;
    s_performed = 0;
    zs_box_test_record(&boxes_);
  }
  void TearDown() override {
    zs_box_test_record(nullptr);
    *zs_wizard_hooks() = ZsWizardHooks{};
    stop_framework();
    SetEnvironmentVariableA("winbootdir", nullptr);
    CdTest::TearDown();
  }
  // One action at C:\lp whose queue holds the dialog `type`, the queue at
  // its start.
  void queue(int action_type, int dialog_type) {
    std::filesystem::create_directories(lp_dir() + "/bin");
    zs_add_action(action_type, 0);
    SetupAction* a = &zs_get_state()->actions[0];
    zs_copy_text(a->loadpoint, ZS_PATH_SIZE, "C:\\lp");
    xar_alloc_or_append(&a->dialogs, 1, sizeof dialog_type, 4, &dialog_type);
    zs_set_dialog_pos(0, -1);
  }
  // Plays the steps from the queue's first dialog; no box may show.
  void play(const char* home) {
    const std::string err = play_from(home, [] { process_dialogs(); });
    EXPECT_TRUE(all_steps_ran()) << err << win_driver_dump(nullptr);
    for (const ZsShownBox& b : boxes_) ADD_FAILURE() << "box " << b.title << ": " << b.text;
  }
  // Takes the picture while the steps run; its checks run after the loop,
  // whose standard streams are captured.
  void take_picture(const char* device) { shown_ = picture_of(device, root_.root() + "/" + device + ".png"); }
  void check_picture(const char* device, const char* title) {
    EXPECT_EQ(shown_.title, title);
    EXPECT_GT(shown_.controls, 4) << device;
    EXPECT_EQ(shown_.buttons, 2) << device << ": OK and Cancel";
    EXPECT_EQ(shown_.overlaps, std::vector<std::string>{}) << device;
    EXPECT_EQ(shown_.buttons_without_text, std::vector<std::string>{}) << device;
  }
  std::vector<int> action_types() const {
    std::vector<int> out;
    const SetupState* s = zs_get_state();
    for (int32_t i = 0; s->actions != nullptr && i < XAR_COUNT(&s->actions); i++) out.push_back(s->actions[i].type);
    return out;
  }
  std::vector<ZsShownBox> boxes_;
  Shown shown_;
};

// Step helpers: each waits for its form.
Step typed(const char* device, const char* name, const char* text) {
  return [=] { return window_of(device) != nullptr && type_into(device, name, text); };
}
Step pressed(const char* device, const char* name) {
  return [=] { return window_of(device) != nullptr && press(device, name); };
}

// The loop ends when a turn brings no input, so what a step looks at is
// looked at by the step that then gives input: `look` runs once the form is
// there, before `then`.
std::string s_fields[4];
Step looking(const char* device, std::vector<const char*> names, std::function<void()> look, Step then) {
  auto looked = std::make_shared<bool>(false);
  return [=] {
    if (window_of(device) == nullptr) return false;
    if (!*looked) {
      for (size_t i = 0; i < names.size() && i < 4; i++) s_fields[i] = panel_text(device, names[i]);
      look();
      *looked = true;
    }
    return then();
  };
}

// The OLE form opens with the previous registration's settings; the start
// directory typed over and OK store it beside the others and queue the
// OLE step.
TEST_F(ActionsNt, OleFormOpensWithTheRegistrationAndStoresTheTypedChange) {
  std::filesystem::create_directories(c("WINDOWS"));
  write_native(c("WINDOWS/zelobj.ini"),
               "ZEL_E_EXECUTABLE=C:\\lp\\bin\\zelv.bat\nZELV_START_DIRECTORY=C:\\work\n"
               "ZELOBJ_START_DIRECTORY=C:\\ole\n");
  SetEnvironmentVariableA("winbootdir", "C:\\WINDOWS");
  queue(54, 18);
  set_steps({looking("olecfg", {"zelvancmd", "zelvanstart", "zelobjstart"},
                     [this] { take_picture("olecfg"); },
                     typed("olecfg", "zelvanstart", "C:\\projects")),
             pressed("olecfg", "ok")});
  play("olecfg");
  check_picture("olecfg", "OLE Server");
  EXPECT_EQ(s_fields[0], "C:\\lp\\bin\\zelv.bat");
  EXPECT_EQ(s_fields[1], "C:\\work");
  EXPECT_EQ(s_fields[2], "C:\\ole");
  const SetupState* s = zs_get_state();
  EXPECT_STREQ(s->ole.zelexe, "C:\\lp\\bin\\zelv.bat");
  EXPECT_STREQ(s->ole.zeldir, "C:\\projects");
  EXPECT_STREQ(s->ole.oledir, "C:\\ole");
  EXPECT_EQ(action_types(), (std::vector<int>{54}));
}

// The remote batch form rereads the script written before; a count typed
// over and OK store it with the start command and the others as read.
TEST_F(ActionsNt, RemoteBatchFormRereadsItsScriptAndStoresTheTypedCount) {
  queue(55, 19);
  write_native(c("lp/bin/zelv.bat"), "@echo off\nREM kvx-cmdtype: zelv\n");
  RbmInfo written = {};
  zs_copy_text(written.cmdfile, ZS_PATH_SIZE, "C:\\lp\\bin\\zelv.bat");
  zs_copy_text(written.rundir, ZS_PATH_SIZE, "C:\\lp\\rbm_rundir");
  written.numzelv = 2;
  written.timeout = 90;
  written.rpcnum = 399928;
  testing::internal::CaptureStdout();
  ASSERT_EQ(zs_write_rbm_startup("C:\\lp", "", &written), 1);
  testing::internal::GetCapturedStdout();
  set_steps({looking("rbmcfg", {"numzelv", "timeout", "rpcnum", "rbmrundir"},
                     [this] { take_picture("rbmcfg"); },
                     typed("rbmcfg", "numzelv", "4")),
             pressed("rbmcfg", "ok")});
  play("rbmcfg");
  check_picture("rbmcfg", "Remote Toolpath Computation Server");
  EXPECT_EQ(s_fields[0], "2");
  EXPECT_EQ(s_fields[1], "90");
  EXPECT_EQ(s_fields[2], "399928");
  EXPECT_EQ(s_fields[3], "C:\\lp\\rbm_rundir");
  const RbmInfo& rbm = zs_get_state()->rbm;
  EXPECT_EQ(rbm.numzelv, 4);
  EXPECT_EQ(rbm.timeout, 90);
  EXPECT_EQ(rbm.rpcnum, 399928);
  EXPECT_STREQ(rbm.cmdfile, "C:\\lp\\bin\\zelv.bat");
  EXPECT_STREQ(rbm.rundir, "C:\\lp\\rbm_rundir");
  EXPECT_EQ(action_types(), (std::vector<int>{55}));
}

// The menu form lists the file's start entries; an entry typed in, Add and
// OK give the rewritten file that entry after the others, and the text and
// entries the form does not show stay.
TEST_F(ActionsNt, MenuFormListsTheEntriesAndAddsTheTypedOne) {
  queue(60, 20);
  std::filesystem::create_directories(c("lp/appmgr/text/usascii"));
  const std::string file = c("lp/appmgr/text/usascii/config.apm");
  write_native(file,
               "colours \"blue\"\n"
               "start_on_appmgr_start\n    \"C:\\lp\\bin\\notify.bat\"\n"
               "start\n    zel \"Vantel Zel/Vantel\" \"C:\\lp\\bin\\zelv.bat\"\n");
  set_steps({looking("appmgrcfg", {}, [this] { take_picture("appmgrcfg"); },
                     typed("appmgrcfg", "command", "Mill")), typed("appmgrcfg", "path", "C:\\lp\\bin\\mill.bat"),
             pressed("appmgrcfg", "add"), pressed("appmgrcfg", "ok")});
  play("appmgrcfg");
  check_picture("appmgrcfg", "Application Manager Menu");
  EXPECT_EQ(action_types(), (std::vector<int>{60}));
  testing::internal::CaptureStdout();
  EXPECT_EQ(zs_cfg_appmgr(&zs_get_state()->actions[0]), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(read_native(file),
            "colours \"blue\"\n\n\n"
            "start_on_appmgr_start\n        \"C:\\lp\\bin\\notify.bat\"\n\n\n"
            "start\n    zel \"Vantel Zel/Vantel\" \"C:\\lp\\bin\\zelv.bat\"\n"
            "    zel \"Mill Zel/Vantel\" \"C:\\lp\\bin\\mill.bat\"\n");
}

// The web publishing form starts empty; the web server's three paths typed
// in and OK store them and make the document root the action's load point.
TEST_F(ActionsNt, WebPublishingFormStoresTheTypedPaths) {
  std::filesystem::create_directories(c("web/cgi-bin"));
  std::filesystem::create_directories(c("web/htdocs"));
  write_native(c("web/mime.types"), "text/html html\n");
  zs_add_action(61, 1);
  zs_set_dialog_pos(0, -1);
  set_steps({looking("wpubcfg", {"cgidir", "mimepath", "docrootdir"},
                     [this] { take_picture("wpubcfg"); },
                     typed("wpubcfg", "cgidir", "C:\\web\\cgi-bin")), typed("wpubcfg", "mimepath", "C:\\web\\mime.types"),
             typed("wpubcfg", "docrootdir", "C:\\web\\htdocs"), pressed("wpubcfg", "ok")});
  play_from("wpubcfg", [] { zs_proc_wpubcfg(); });
  check_picture("wpubcfg", "Web Publishing");
  EXPECT_TRUE(all_steps_ran());
  for (const ZsShownBox& b : boxes_) ADD_FAILURE() << "box " << b.title << ": " << b.text;
  EXPECT_EQ(s_fields[0], "");
  EXPECT_EQ(s_fields[1], "");
  EXPECT_EQ(s_fields[2], "");
  const SetupState* s = zs_get_state();
  EXPECT_STREQ(s->wpub_cgidir, "C:\\web\\cgi-bin");
  EXPECT_STREQ(s->wpub_mimepath, "C:\\web\\mime.types");
  EXPECT_STREQ(s->wpub_docroot, "C:\\web\\htdocs");
  EXPECT_STREQ(s->actions[0].loadpoint, "C:\\web\\htdocs");
}

}  // namespace
