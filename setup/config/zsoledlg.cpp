// The OLE server step: the form filled from the previous registration,
// its OK checks with their messages, and the console page, which the OLE
// step does not have.
#include "setup/config/zsoledlg.h"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/diag.h"
#include "foundation/print.h"
#include "setup/config/zscmdfile.h"
#include "setup/config/zsdlgutil.h"
#include "setup/config/zsole.h"
#include "setup/zsfirst.h"
#include "setup/zsmain.h"
#include "setup/zsmsgbox.h"
#include "setup/zsqueue.h"
#include "uif/uifsrc/uifapi2.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifvalue.h"

namespace {

constexpr const char* kDlg = "olecfg";

// The form check answers 1550 to 1555; the catalogue holds their texts
// ten numbers higher, since 1550 and 1551 are the help step's.
constexpr int kMsgShift = 10;

std::string narrow(const ZelWchar* text) {
  char out[ZS_PATH_SIZE];
  zs_strip_newline(text, out);
  return out;
}

std::string selected(const char* menu, const std::vector<std::string>& fallback) {
  const ZelWchar* chosen = nullptr;
  if (uif_option_menu_get_selection(kDlg, menu, nullptr, &chosen) == 0 && chosen != nullptr) return narrow(chosen);
  return fallback.empty() ? "Usascii" : fallback[0];
}

void fill_menu(const char* menu, const std::vector<std::string>& entries, int sel) {
  std::vector<std::u16string> texts;
  for (const std::string& e : entries) texts.emplace_back(e.begin(), e.end());
  std::vector<const ZelWchar*> pointers;
  for (auto& t : texts) pointers.push_back(t.c_str());
  uif_option_menu_set_entries(kDlg, menu, static_cast<int32_t>(pointers.size()), sel, pointers.data(), nullptr, 0);
}

void ok_cb(void*, intptr_t, uifCallbackInfo*) {
  OleForm form = {};
  zs_ole_form_defaults(&form);
  struct Field {
    const char* name;
    char* out;
    int msg;
  } fields[] = {{"zelvancmd", form.zelexe, 1550}, {"zelvanstart", form.zeldir, 1552}, {"zelobjstart", form.oledir, 1554}};
  for (const Field& f : fields) {
    // Too long for the setting: refused like a path with a blank.
    if (!zs_dlg_read_field(kDlg, f.name, f.out)) return zs_dlg_error_box_title(f.msg + 1 + kMsgShift);
  }
  const std::string lang = selected("zelvlang", form.langs);
  const std::string dll = selected("zelolelang", form.dlls);
  const int refused = zs_ole_form_ok(&form, lang.c_str(), dll.c_str());
  if (refused != 0) return zs_dlg_error_box_title(refused + kMsgShift);
  process_dialogs();
}

}  // namespace

int zs_proc_olecfg() {
  if (!zs_is_gui()) {
    zel_printf("Text mode not supported for Windows NT/95, exiting.\n");
    zel_exit(-1);
  }
  zs_create_or_raise_dialog(kDlg, kDlg);
  uif_set_callback(kDlg, "ok", ok_cb, nullptr, 0, nullptr, 0);
  uif_set_callback(kDlg, "cancel", zs_go_home_cb, nullptr, 0, nullptr, 0);
  uif_set_active(kDlg, "pshelp", 0);
  uif_set_comp_visible(kDlg, "pshelp", 0);
  OleForm form = {};
  zs_ole_form_defaults(&form);
  zs_dlg_put_text(kDlg, "zelvancmd", form.zelexe);
  zs_dlg_put_text(kDlg, "zelvanstart", form.zeldir);
  zs_dlg_put_text(kDlg, "zelobjstart", form.oledir);
  fill_menu("zelvlang", form.langs, form.lang_sel);
  fill_menu("zelolelang", form.dlls, form.dll_sel);
  return 1;
}
