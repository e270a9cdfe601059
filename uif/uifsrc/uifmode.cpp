// Playback and step mode, with the back end told when either ends.
#include "uif/uifsrc/uifmode.h"

#include "uif/uifsrc/uifbackend.h"

namespace {
// Holds the two playback flags for the whole process; each setter stores the new value before it
// calls the back end, so a hook that asks for the flag already sees it.
int32_t s_trail_mode = 0;
int32_t s_step_mode = 0;
}  // namespace

int32_t _uif_set_trail_mode(int32_t flag) {
  int32_t previous = s_trail_mode;
  s_trail_mode = flag;
  const uifBackend* backend = _uif_backend();
  // Passing 0 runs the hook even when the flag was 0 before.
  if (flag == 0 && backend != nullptr && backend->NtEndTrailMode != nullptr) {
    backend->NtEndTrailMode();
  }
  return previous;
}

int32_t _uif_get_trail_mode() { return s_trail_mode; }

int32_t _uif_set_step_mode(int32_t flag) {
  int32_t previous = s_step_mode;
  s_step_mode = flag;
  const uifBackend* backend = _uif_backend();
  if (flag != 1 && backend != nullptr && backend->NtRemoveStepBox != nullptr) {
    backend->NtRemoveStepBox();
  }
  return previous;
}

int32_t _uif_get_step_mode() { return s_step_mode; }
