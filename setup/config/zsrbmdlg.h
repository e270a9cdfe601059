// The remote batch server step: the form that asks the flagship start
// command the server runs, its process count, timeout, RPC number and run
// directory, from the existing rbm_startup.bat; OK queues the action.
#pragma once

// Dialog type 19: the form; without a display the page refuses text mode
// and ends the program.
int zs_proc_rbmcfg();
