// The framework's window classes and their procedures, the toolkit start
// and the main loop.
#pragma once
#include <cstdint>

#include "platform/winuser.h"

LRESULT NtGenericWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT NtFormWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT NtGraphicsWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT NtFrameWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT NtApplicationWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT NtPopupWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// Registrations of classes other modules own, run after the six framework
// classes whatever the previous instance: the table control, tool buttons,
// the gauge, the graph window. An empty row registers nothing; a row's
// function answers nonzero on success.
using NtClassRegistrar = int (*)();
constexpr int NT_LATER_CLASS_ROWS = 4;
void NtSetLaterClassRow(int row, NtClassRegistrar registrar);

// Copies the title and registers the classes: 1, or 0 when the copy or a
// registration failed.
int NtInitToolkit(int argc, char** argv, const char* application, const char* title);
const char* NtApplicationTitle();

// Runs the event loop until WM_QUIT.
void NtMainLoop();
