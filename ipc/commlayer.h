// The communication layer's initialised and active flags.
#pragma once

int comm_layer_initialized();
void set_comm_layer_initialized(int flag);
// Clears the initialised flag; 1.
int comm_layer_reset();
// Sets the active flag; the previous one.
int set_comm_active(int flag);
int comm_active();
