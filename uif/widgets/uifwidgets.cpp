// Registration of the tables, trees and graphs with the core.
#include "uif/widgets/uifwidgets.h"

int uif_widgets_register() {
  int ok = 1;
  ok &= _uif_graph_register();
  ok &= _uif_tree_register();
  ok &= _uif_table_register();
  return ok;
}
