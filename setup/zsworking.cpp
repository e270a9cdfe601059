// Working dialogs over the framework's: the last shown percentage, three
// checks half a second apart per shown update, and the console twin.
#include "setup/zsworking.h"

#include <cstdio>
#include <string>

#include "foundation/ptime.h"
#include "setup/zsfile.h"
#include "setup/zsmain.h"
#include "setup/zsuif.h"
#include "uif/uifsrc/uifapi2.h"
#include "uif/uifsrc/uifbackend.h"

namespace {

// Reports progress in a framework dialog, as console lines, or on standard error when graphical
// mode has no back end yet. zs_wd_init resets the state, updates follow until one answers 0 for a
// cancel, and zs_wd_remove closes the dialog. The state is a single set of variables and not kept
// per name, so a second init overwrites that of the first.
constexpr int kMsgTxtWorking = 10011;
constexpr int kChecksPerUpdate = 3;
constexpr int kHalfSecond = 5;  // tenths

int s_last_percent = -1;
int s_cancel_at = 0;
int s_shown = 0;
int s_open = 0;
int s_has_cancel = 0;

bool on_screen() { return zs_is_gui() && _uif_backend() != nullptr; }

void trace_line(const char* format, const char* name) {
  char line[ZS_PATH_SIZE + 64];
  snprintf(line, sizeof line, format, name != nullptr ? name : "");
  zs_trace(line);
}

std::string narrow(const ZelWchar* text) {
  ZelWchar line[ZS_PATH_SIZE] = {};
  // Longer text is cut at ZS_PATH_SIZE - 1 characters. The zeroed array supplies the terminator,
  // and a null text gives an empty line.
  for (int i = 0; text != nullptr && i < ZS_PATH_SIZE - 1 && text[i] != 0; i++) line[i] = text[i];
  char out[4 * ZS_PATH_SIZE];
  wstostr(out, line);
  return out;
}

// The test seam's Cancel: the dialog closes as a pressed Cancel closes it.
bool test_cancelled() {
  s_shown++;
  // With s_cancel_at at 2, the first shown update passes and the second cancels and disarms the
  // seam. Without a Cancel button it stays armed.
  if (s_cancel_at <= 0 || s_shown < s_cancel_at || !s_has_cancel) return false;
  s_cancel_at = 0;
  return true;
}

}  // namespace

int zs_wd_init(const char* name, const uifAttribute* options, int count) {
  s_last_percent = -1;
  s_shown = 0;
  s_open = 1;
  s_has_cancel = 1;
  for (int i = 0; options != nullptr && i < count; i++) {
    if (options[i].id == ZS_WD_OPT_CANCEL) s_has_cancel = options[i].value != 0;
  }
  if (on_screen()) uif_working_dialog_create(name, options, count);
  trace_line("INFO: wd init   '%s'\n", name);
  return 1;
}

int zs_wd_update(const char* name, const ZelWchar* text, int only_if_larger, int percent) {
  // After 40 percent another 40 is skipped with only_if_larger at 1. With other values even a
  // lower percentage is shown and becomes the new mark.
  if (only_if_larger == 1 && s_last_percent >= percent) return 1;
  s_last_percent = percent;
  if (on_screen()) {
    // Cancel is polled three times with 5 tenths after each poll, which makes the 1.5 s of an
    // update.
    for (int i = 0; i < kChecksPerUpdate; i++) {
      if (uif_check_working(name, text, percent) == 0) {
        uif_end_working(name);
        s_open = 0;
        return 0;
      }
      vqd_delay(kHalfSecond);
    }
  } else if (!zs_is_gui()) {
    ZelWchar line[ZS_PATH_SIZE];
    line[0] = 0;
    // A nonzero answer drops the translated line, and the plain text is printed instead.
    if (message_translate(line, ZS_PATH_SIZE, kMsgTxtWorking, text) != 0) line[0] = 0;
    printf("%s\n", narrow(line[0] != 0 ? line : text).c_str());
    fflush(stdout);
  } else {
    // Graphical mode before the framework has a back end: the text is
    // still seen, on standard error.
    fprintf(stderr, "%s\n", narrow(text).c_str());
  }
  if (test_cancelled()) {
    if (on_screen()) uif_end_working(name);
    s_open = 0;
    return 0;
  }
  char line[ZS_PATH_SIZE * 6];
  snprintf(line, sizeof line, "INFO: wd update '%s' '%s' %d\n", name != nullptr ? name : "",
           narrow(text).c_str(), percent);
  zs_trace(line);
  return 1;
}

int zs_wd_remove(const char* name) {
  if (on_screen()) {
    uif_end_working(name);
    vqd_delay(kHalfSecond);
  }
  s_open = 0;
  trace_line("INFO: wd remove '%s'\n", name);
  return 1;
}

void zs_wd_test_cancel_at(int nth) {
  s_cancel_at = nth;
  s_shown = 0;
}
int zs_wd_test_is_open() { return s_open; }
int zs_wd_test_has_cancel() { return s_has_cancel; }
