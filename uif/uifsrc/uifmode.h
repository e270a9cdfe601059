// The two flags that trail playback keeps in the core: playback mode and
// step mode.
#pragma once
#include <cstdint>

// Both answer the previous flag. Leaving playback tells the back end that
// playback ended; a step mode other than 1 has it remove its step box.
int32_t _uif_set_trail_mode(int32_t flag);
int32_t _uif_get_trail_mode();
int32_t _uif_set_step_mode(int32_t flag);
int32_t _uif_get_step_mode();
