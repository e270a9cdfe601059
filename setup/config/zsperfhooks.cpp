// The loop position over the actions and the test whether the current
// action is the product's main one (which then also writes the on-line
// help configuration).
#include "setup/config/zsperform.h"

#include <cstring>

#include "foundation/xarray.h"

namespace {

int s_position = -1;

struct MainType {
  const char* product;
  int type;
};
const MainType kMainTypes[] = {{"zelvantel", 0}, {"zelminel", 50}, {"zelvlux", 19},
                               {"zelstrv", 26},  {"zeltinta", 22}, {"zelglidex", 53}};

}  // namespace

void zs_set_action_pos(int index) { s_position = index; }
int zs_get_action_pos() { return s_position; }

int zs_is_main_action() {
  SetupState* s = zs_get_state();
  if (s->actions == nullptr || s_position < 0 || s_position >= XAR_COUNT(&s->actions)) return 0;
  const int type = s->actions[s_position].type;
  for (const MainType& m : kMainTypes) {
    if (strcmp(zs_get_prodname(), m.product) == 0) return type == m.type || type == 63 ? 1 : 0;
  }
  return 0;
}
