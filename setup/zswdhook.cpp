// The copy's working dialog without the framework's: texts on standard
// error, no Cancel, and a test seam that plays the Cancel button.
#include "setup/zswdhook.h"

#include <cstdio>

#include "foundation/wtext.h"
#include "setup/zsmain.h"

namespace {

// Starts below zero so that a first update at 0 percent passes the only_if_larger test.
int s_last_percent = -1;
int s_cancel_at = 0;
int s_shown = 0;
int s_open = 0;
int s_has_cancel = 0;

void trace_name(const char* what, const char* name) {
  char line[320];
  snprintf(line, sizeof line, "INFO: wd %s '%s'\n", what, name != nullptr ? name : "");
  zs_trace(line);
}

}  // namespace

int zs_wd_init(const char* name, const uifAttribute* options, int count) {
  s_last_percent = -1;
  s_shown = 0;
  s_open = 1;
  s_has_cancel = 1;
  // Cancel is present unless an option turns it off; if the option is repeated, the last one
  // decides.
  for (int i = 0; options != nullptr && i < count; i++) {
    if (options[i].id == ZS_WD_OPT_CANCEL) s_has_cancel = options[i].value != 0;
  }
  trace_name("init  ", name);
  return 1;
}

int zs_wd_update(const char* /*name*/, const ZelWchar* text, int only_if_larger, int percent) {
  // A skipped update returns before s_shown is raised, so it doesn't count towards the test's
  // cancel.
  if (only_if_larger && percent <= s_last_percent) return 1;
  s_last_percent = percent;
  ZelWchar line[256] = {};
  for (int i = 0; text != nullptr && i < 255 && text[i] != 0; i++) line[i] = text[i];
  char narrow[4 * 256 + 4];
  wstostr(narrow, line);
  fprintf(stderr, "%s\n", narrow);
  s_shown++;
  if (s_cancel_at > 0 && s_shown >= s_cancel_at && s_has_cancel) {
    // Works once: with 3 set, the third text shown returns 0, and later updates return 1 again.
    s_cancel_at = 0;
    s_open = 0;
    return 0;
  }
  return 1;
}

int zs_wd_remove(const char* name) {
  s_open = 0;
  trace_name("remove", name);
  return 1;
}

// zs_wd_init resets s_shown but not s_cancel_at, so a test can set this before the dialog opens.
void zs_wd_test_cancel_at(int nth) { s_cancel_at = nth; s_shown = 0; }
int zs_wd_test_is_open() { return s_open; }
int zs_wd_test_has_cancel() { return s_has_cancel; }
