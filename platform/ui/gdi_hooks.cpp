// What the GDI module does when a window's client area changes size or the
// window goes.
#include "uiwindow.h"

void ui_gdi_window_resized(UiWindow*) {}
void ui_gdi_window_gone(UiWindow*) {}
