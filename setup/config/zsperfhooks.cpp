// Configure steps that later modules give: each answers 0 (the step did
// not run) with a trace line, so that a run without them never reports
// success. A module that builds one removes it here.
#include "setup/config/zsperform.h"
#include <cstdio>

#include "setup/zsmain.h"

namespace {

int not_built(const char* name) {
  char line[128];
  snprintf(line, sizeof line, "ERROR:  %s() - not part of this setup\n", name);
  zs_trace(line);
  return 0;
}

}  // namespace

int zs_cfg_docs(const SetupAction*) { return not_built("zs_cfg_docs"); }
int zs_is_main_action() { return 0; }
