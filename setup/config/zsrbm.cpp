// The remote batch server's start-up script: run directory prepared, the
// server's variables set as literal texts, its programs started.
#include "setup/config/zsrbm.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "setup/config/zscmdfile.h"
#include "setup/zsfile.h"
#include "setup/zsuif.h"

namespace {

constexpr int MSG_RBM_WRITTEN = 473;

// Paths that hold the load point are quoted: it may hold blanks and batch
// operators.
int body(ZsReplaceFile* out, void* context) {
  const RbmInfo* rbm = static_cast<const RbmInfo*>(context);
  zs_put_line(out, "set KVX_BMODE=true");
  zs_put_line(out, "");
  zs_put_line(out, "set \"ZEL_COMM_MSG_EXE=%ZEL_DIRECTORY%\\%MC%\\obj\\zel_comm_msg.exe\"");
  if (!zs_write_setvar(out, "ZELRB_RUNDIR", rbm->rundir)) return 0;
  zs_put_line(out, "set \"ZELRB_STATFILE=%ZEL_DIRECTORY%\\text\\zelrembatch_stat.log\"");
  if (!zs_write_setvar(out, "ZELRB_ZELV_START", rbm->cmdfile)) return 0;
  zs_put_line(out, "set ZELRB_NUM_BATCHZELVS=" + std::to_string(rbm->numzelv));
  zs_put_line(out, "set ZELRB_HK_TIMEOUT=" + std::to_string(rbm->timeout));
  zs_put_line(out, "set ZELRB_RPCNUM=" + std::to_string(rbm->rpcnum));
  zs_put_line(out, "");
  zs_put_line(out, "if NOT \"%MC%\" == \"i486_win95\" goto skippmap");
  zs_put_line(out, "start \"\" /min \"%ZEL_DIRECTORY%\\%MC%\\obj\\portmap.exe\"");
  zs_put_line(out, ":skippmap");
  zs_put_line(out, "");
  zs_put_line(out, "set REMD_NTSERVICE=FALSE");
  zs_put_line(out, "start \"\" /min \"%ZEL_DIRECTORY%\\%MC%\\obj\\zelrembd.exe\"");
  zs_put_line(out, "start \"\" /min \"%ZEL_DIRECTORY%\\%MC%\\obj\\zelrembatch.exe\"");
  return zs_put_line(out, "set KVX_BMODE=");
}

// The load point is kept read-only; it is opened only while the run
// directory and the text directory below it are prepared.
void prepare_dirs(const char* loadpoint, const RbmInfo* rbm) {
  std::string lp = loadpoint;
  std::string fallback = lp + "\\rbm_rundir";
  zs_chmod(loadpoint, 0755);
  if (fallback == rbm->rundir && !zs_access(rbm->rundir, 0)) zs_make_dir(rbm->rundir);
  zs_chmod(rbm->rundir, 0777);
  zs_chmod((lp + "\\text").c_str(), 0755);
  zs_chmod(loadpoint, 0555);
}

}  // namespace

int zs_write_rbm_startup(const char* loadpoint, const char* cmddir, const RbmInfo* rbm) {
  // A script without a start command or with a count of no processes would
  // start a server that can run nothing.
  if (loadpoint == nullptr || rbm == nullptr || rbm->cmdfile[0] == '\0' || rbm->rundir[0] == '\0' ||
      rbm->numzelv <= 0 || rbm->timeout <= 0 || rbm->rpcnum <= 0) {
    printf("ERROR:  writing startup file %s\n", "rbm_startup");
    return 0;
  }
  prepare_dirs(loadpoint, rbm);
  return zs_write_cmdfile(loadpoint, "rbm_startup", cmddir, 1, "ERROR:  writing startup file %s",
                          body, const_cast<RbmInfo*>(rbm));
}

int zs_cfg_rbm(const SetupAction* action) {
  if (action == nullptr) return 0;
  if (!zs_write_rbm_startup(action->loadpoint, action->cmddir, &zs_get_state()->rbm)) return 0;
  ZelWchar text[ZS_PATH_SIZE];
  message_translate(text, ZS_PATH_SIZE, MSG_RBM_WRITTEN);
  zs_add_endmsg(text);
  return 1;
}
