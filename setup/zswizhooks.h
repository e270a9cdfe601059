// The wizard's links to the configuration steps, which live in a library
// above the setup core: the dialogs of the dialog queue, the product's
// first dialogs and the readers and workers the queue and the summary
// call. The configuration library fills the entries it has; an empty
// entry answers as a setup without that step does.
#pragma once
#include <cstdint>

#include "setup/zsstate.h"

constexpr int ZS_DIALOG_TYPES = 23;  // dialog types 0 to 22

using ZsStepFunc = int (*)();
using ZsPathFunc = int (*)(const char* loadpoint);
using ZsUpdateFunc = int (*)(int action_type, const char* loadpoint);

struct ZsWizardHooks {
  ZsPathFunc read_pdmpath;       // the PDM paths file of a load point
  ZsPathFunc read_installation;  // an existing installation at a load point
  ZsUpdateFunc produpdate;       // the product update (saves the user's files)
  ZsStepFunc perform;            // the perform step
  ZsStepFunc go_home;            // back to the first dialog
  ZsStepFunc confirm_home;       // asks first, then back to the first dialog
  ZsStepFunc show_actsum;        // the summary's dialog or console page
  ZsStepFunc ask_path;           // the path step of the current action
  ZsStepFunc wpubcfg;            // the web-publishing step (in place of the path)
  ZsStepFunc proc_help;          // the on-line help step; continues the loop itself
  ZsStepFunc show_archlang;      // the architecture and language dialog or page
  int (*installed_archs)(const char* loadpoint, ZsName** archs);
  int (*check_appmgr_dir)(const char* dir);  // 1: only application-manager entries
  int (*vol_longnames_ok)(const char* path);  // 1: the volume takes long names
  int64_t (*pssize)();                   // PostScript documentation bytes
  int64_t (*htmlsize)(const char* volume);  // bytes of an HTML volume
  ZsStepFunc pdm_insttype;  // the PDM installation's first dialog (its install type)
  ZsStepFunc docs_first;    // the documentation products' first dialog
  ZsStepFunc libs_first;    // the libraries product's first dialog
};

// The hooks in use (never NULL); entries may be NULL.
ZsWizardHooks* zs_wizard_hooks();
// The dialog of a queued dialog type, or NULL when the type has none yet.
ZsStepFunc zs_dialog_func(int type);
// Fills the dialog of one type (0 to 22); 0 for a type outside that range.
int zs_set_dialog_func(int type, ZsStepFunc func);
