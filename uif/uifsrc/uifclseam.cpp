// The component classes' links to later modules; none of them by default.
#include "uif/uifsrc/uifclseam.h"

namespace {
uifClassSeams s_seams{};
}

const uifClassSeams* _uif_class_seams() { return &s_seams; }
void _uif_set_class_seams(const uifClassSeams* seams) {
  s_seams = seams != nullptr ? *seams : uifClassSeams{};
}

// No trail is played while the trail module is inactive.
int32_t _uif_played_trail_version() {
  return s_seams.trail_version != nullptr ? s_seams.trail_version() : 0;
}
int32_t _uif_played_trail_sub_version() {
  return s_seams.trail_sub_version != nullptr ? s_seams.trail_sub_version() : -1;
}
void _uif_refresh_window_menu() {
  if (s_seams.window_menu_refresh != nullptr) s_seams.window_menu_refresh();
}
