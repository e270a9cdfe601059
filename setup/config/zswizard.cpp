// Joins the wizard: the one place that fills the setup core's hooks with the
// steps, readers and dialogs of the configuration library.
#include "setup/config/zswizard.h"

#include <cstring>

#include "foundation/xarray.h"
#include "setup/config/zsappmenu.h"
#include "setup/config/zsappmenudlg.h"
#include "setup/config/zscfgentry.h"
#include "setup/config/zscmdfile.h"
#include "setup/config/zscmdtype.h"
#include "setup/config/zsdocs.h"
#include "setup/config/zsdocsdlg.h"
#include "setup/config/zshelpdlg.h"
#include "setup/config/zslibdlg.h"
#include "setup/config/zsoledlg.h"
#include "setup/config/zspdmdlg.h"
#include "setup/config/zspdmfile.h"
#include "setup/config/zsperform.h"
#include "setup/config/zsrbmdlg.h"
#include "setup/config/zsreadinst.h"
#include "setup/config/zsservdlg.h"
#include "setup/config/zsupdate.h"
#include "setup/config/zswpubdlg.h"
#include "setup/zsactsumdlg.h"
#include "setup/zsarchlangdlg.h"
#include "setup/zsdemo.h"
#include "setup/zsfirst.h"
#include "setup/zspath.h"
#include "setup/zsstate.h"
#include "setup/zswizhooks.h"

namespace {

// The first documentation action, whose languages the sizes count.
const SetupAction* docs_action() {
  SetupState* s = zs_get_state();
  // The null test must stay ahead of XAR_COUNT and is repeated on each pass; with no action list
  // the loop body never runs.
  for (int i = 0; s->actions != nullptr && i < XAR_COUNT(&s->actions); i++) {
    // Either type matches and list order decides: with types 2, 62, 16 the action of type 62 is
    // returned. The pointer leads into the state's own array, not to a copy.
    if (s->actions[i].type == 16 || s->actions[i].type == 62) return &s->actions[i];
  }
  return nullptr;
}

// The CD root and the action are looked up at each call, so the sizes follow the current state.
// Without a documentation action the reader is handed null.
int64_t pssize() { return zs_get_pssize(zs_get_cdroot(), docs_action()); }
int64_t htmlsize(const char* volume) { return zs_get_htmlsize(zs_get_cdroot(), docs_action(), volume); }

// The update reports its outcome itself (result dialog or messages).
int produpdate(int type, const char* loadpoint) {
  zs_produpdate(type, loadpoint);
  // Always 1, so a caller cannot tell from it how the update ended.
  return 1;
}

}  // namespace

// Fills a record shared by the whole setup; resetting it to an empty ZsWizardHooks, as the dialog
// tests do, drops these entries until this runs again.
void zs_join_wizard() {
  ZsWizardHooks* hooks = zs_wizard_hooks();
  hooks->perform = zs_perform;
  hooks->produpdate = produpdate;
  hooks->read_installation = zs_read_installation;
  hooks->read_pdmpath = zs_read_pdmpath;
  hooks->installed_archs = zs_get_installed_archs;
  hooks->pssize = pssize;
  hooks->htmlsize = htmlsize;
  hooks->go_home = zs_go_home;
  hooks->confirm_home = zs_confirm_home;
  hooks->ask_path = zs_ask_path;
  hooks->show_archlang = zs_show_archlang;
  hooks->check_appmgr_dir = zs_check_appmgr_dir;
  hooks->vol_longnames_ok = zs_vol_longnames_ok;
  hooks->show_actsum = zs_show_actsum_dlg;
  zs_set_dialog_func(7, zs_proc_cliset);
  // Numbers 5 and 14 lead to the same function, so a change to it reaches both.
  zs_set_dialog_func(5, zs_cfgentry_step);
  zs_set_dialog_func(14, zs_cfgentry_step);
  zs_set_dialog_func(15, zs_proc_pdmccmd);
  zs_set_dialog_func(0, zs_proc_servmenu);
  zs_set_dialog_func(1, zs_proc_slloc);
  zs_set_dialog_func(2, zs_proc_sledit);
  zs_set_dialog_func(13, zs_proc_pdmscfg);
  hooks->pdm_insttype = zs_proc_stdpdm;
  hooks->proc_help = zs_proc_help;
  hooks->docs_first = zs_proc_docmain;
  zs_set_dialog_func(9, zs_proc_docinfo);
  hooks->libs_first = zs_proc_libmain;
  zs_set_dialog_func(10, zs_proc_libcomp);
  zs_set_dialog_func(20, zs_proc_appmgr);
  zs_set_dialog_func(18, zs_proc_olecfg);
  zs_set_dialog_func(19, zs_proc_rbmcfg);
  // On the console this returns after all three paths are accepted; with a display it returns once
  // the form is set up, and the form's OK callback carries on from there.
  hooks->wpubcfg = zs_proc_wpubcfg;
}
