// The web publishing step: the form's three paths with their checks and
// messages, and the console page that asks them until each exists.
#include "setup/config/zswpubdlg.h"

#include <cstring>
#include <string>

#include "foundation/print.h"
#include "foundation/xarray.h"
#include "platform/paths.h"
#include "setup/config/zscmdfile.h"
#include "setup/config/zsdlgutil.h"
#include "setup/zsarchlang.h"
#include "setup/zsfile.h"
#include "setup/zsfirst.h"
#include "setup/zsmain.h"
#include "setup/zsmsgbox.h"
#include "setup/zsstate.h"
#include "setup/zstxt.h"
#include "uif/uifsrc/uifapi2.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifvalue.h"

namespace {

constexpr const char* kDlg = "wpubcfg";

// One path of the step: its field, where it is stored, its messages and
// its console prompt.
struct WpubPath {
  const char* field;
  char* (*store)(SetupState*);
  int bad_msg;      // empty or holding a blank
  int missing_msg;  // not there
  int is_dir;
  int prompt;
};

char* cgidir(SetupState* s) { return s->wpub_cgidir; }
char* mimepath(SetupState* s) { return s->wpub_mimepath; }
char* docroot(SetupState* s) { return s->wpub_docroot; }

const WpubPath kPaths[] = {
    {"cgidir", cgidir, 1658, 1661, 1, 5482},
    {"mimepath", mimepath, 1660, 1663, 0, 5483},
    {"docrootdir", docroot, 1659, 1662, 1, 5484},
};

// A path that exists and is a directory, or a file, as asked.
bool exists_as(const char* path, int is_dir) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == (is_dir != 0);
}

// The document root is the load point of the action the path loop stands
// at (the web publishing action; the first one when it runs alone).
void set_loadpoint() {
  SetupState* s = zs_get_state();
  SetupAction* a = zs_get_path_action_rec();
  if (a == nullptr && s->actions != nullptr && XAR_COUNT(&s->actions) > 0) a = &s->actions[0];
  if (a != nullptr) zs_copy_text(a->loadpoint, ZS_PATH_SIZE, s->wpub_docroot);
}

void ok_cb(void*, intptr_t, uifCallbackInfo*) {
  SetupState* s = zs_get_state();
  for (const WpubPath& p : kPaths) {
    char path[ZS_PATH_SIZE];
    if (!zs_dlg_read_field(kDlg, p.field, path) || path[0] == '\0' || strpbrk(path, " \t") != nullptr) {
      return zs_dlg_error_box_title(p.bad_msg);
    }
    zs_copy_text(p.store(s), ZS_PATH_SIZE, path);
    if (!exists_as(path, p.is_dir)) return zs_dlg_error_box_title(p.missing_msg);
  }
  set_loadpoint();
  zs_ask_archlang();
}

void txt_wpub() {
  SetupState* s = zs_get_state();
  for (const WpubPath& p : kPaths) {
    ZelWchar prompt[ZS_PATH_SIZE];
    zs_msgtext(prompt, p.prompt);
    for (;;) {
      char path[ZS_PATH_SIZE] = "";
      zs_txt_getstr(prompt, 1, p.store(s), path);
      if (path[0] != '\0' && exists_as(path, p.is_dir)) {
        zs_copy_text(p.store(s), ZS_PATH_SIZE, path);
        break;
      }
      ZelWchar text[ZS_PATH_SIZE];
      zs_titlemsg(p.missing_msg, text);
      zel_printf("\n%ws\n", text);
    }
  }
  set_loadpoint();
  zs_ask_archlang();
}

}  // namespace

int zs_proc_wpubcfg() {
  if (!zs_is_gui()) {
    txt_wpub();
    return 1;
  }
  zs_create_or_raise_dialog(kDlg, kDlg);
  uif_set_callback(kDlg, "ok", ok_cb, nullptr, 0, nullptr, 0);
  uif_set_callback(kDlg, "cancel", zs_go_home_cb, nullptr, 0, nullptr, 0);
  uif_set_active(kDlg, "pshelp", 0);
  return uif_set_comp_visible(kDlg, "pshelp", 0) == 0 ? 1 : 0;
}
