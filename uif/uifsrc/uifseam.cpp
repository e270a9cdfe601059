// The installed links to later modules; none of them by default.
#include "uif/uifsrc/uifseam.h"

#include "files/coreinit.h"
#include "uif/uifsrc/uifdb.h"

namespace {
uifSeams s_seams{};
}

const uifSeams* _uif_seams() { return &s_seams; }
// Copies the whole table, so the caller's struct need not outlive the call. Entries it leaves null
// drop any link installed before, and a null pointer clears them all.
void _uif_set_seams(const uifSeams* seams) { s_seams = seams != nullptr ? *seams : uifSeams{}; }

const char* _uif_seam_app_name() {
  if (s_seams.app_name != nullptr) return s_seams.app_name();
  return zel_get_application_name();
}

uifComponent* _uif_seam_main_device() {
  if (s_seams.main_device != nullptr) return s_seams.main_device();
  return _uif_db_find(UIF_SPACE_LIVE, _uif_seam_app_name());
}
