// The main-action test by product and the current action's type, and the
// configure loop moving the position.
#include "setup/config/tests/config_support.h"
#include "setup/config/zsperform.h"

namespace {

class ZsActionPos : public ConfigTest {};

TEST_F(ZsActionPos, MainActionByProduct) {
  struct Case {
    const char* product;
    int type;
    int main;
  } cases[] = {
      {"zelvantel", 0, 1}, {"zelvantel", 63, 1}, {"zelvantel", 50, 0}, {"zelminel", 50, 1},
      {"zelvlux", 19, 1},  {"zelstrv", 26, 1},   {"zeltinta", 22, 1},  {"zelglidex", 53, 1},
      {"zelglidex", 0, 0}, {"kvxhelp", 63, 0},   // a product without a main type
  };
  for (const Case& k : cases) {
    zs_reset_state();
    zs_set_prodname(k.product);
    zs_add_action(k.type, 0);
    zs_set_action_pos(0);
    EXPECT_EQ(zs_is_main_action(), k.main) << k.product << " " << k.type;
  }
  zs_set_action_pos(-1);
  EXPECT_EQ(zs_is_main_action(), 0);
  zs_set_action_pos(5);
  EXPECT_EQ(zs_is_main_action(), 0);
}

TEST_F(ZsActionPos, TheConfigureLoopMovesThePosition) {
  zs_set_prodname("kvxhelp");  // no main type: the help step writes nothing
  zs_add_action(63, 0);
  zs_add_action(2, 0);
  zs_set_action_pos(-1);
  EXPECT_EQ(zs_configure_all(), 1);
  EXPECT_EQ(zs_get_action_pos(), 1);
}

}  // namespace
