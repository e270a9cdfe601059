// The setup program: joins the wizard's steps before the platform start
// runs WinMain, which runs the setup's main.
#include "setup/config/zswizard.h"

namespace {

struct JoinWizard {
  JoinWizard() { zs_join_wizard(); }
};
const JoinWizard s_join;

}  // namespace
