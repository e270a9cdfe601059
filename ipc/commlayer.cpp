// The layer's start-up flags: initialised once the start-up succeeded,
// active while calls may run.
#include "ipc/commlayer.h"

namespace {

int g_initialized = 0;
int g_active = 0;

}  // namespace

int comm_layer_initialized() { return g_initialized; }

void set_comm_layer_initialized(int flag) { g_initialized = flag; }

int comm_layer_reset() {
  g_initialized = 0;
  return 1;
}

int set_comm_active(int flag) {
  const int old = g_active;
  g_active = flag;
  return old;
}

int comm_active() { return g_active; }
