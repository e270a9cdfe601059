// The fatal exit: the one way the platform libraries give up when an
// internal consistency check fails.
#pragma once
#include <cstdint>

// Nonzero: a fatal error raises signal 11 instead of ending the process.
void zel_set_fatal_trap(int32_t flag);
int32_t zel_get_fatal_trap();

// Prints "Serious internal error; cannot continue.", runs the exit functions
// with 2 and ends the process with 2. In trap mode it raises signal 11
// instead and returns 0 when the raise comes back.
int zel_fatal_exit();

// How trap mode raises its signal. The default raises it with the C library;
// the signal emulation installs its own raise (which traces). Returns the
// previous hook.
using ZelFatalRaiseHook = int (*)(int signal_number);
ZelFatalRaiseHook zel_set_fatal_raise_hook(ZelFatalRaiseHook hook);
