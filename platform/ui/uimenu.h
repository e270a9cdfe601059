// The menu loop between the modules of the windowing layer: while a menu is
// open it takes mouse and key input first. Internal to platform/ui.
#pragma once
#include "platform/winctl.h"
#include "raster.h"

struct UiWindow;

// Offers an input message just taken from the queue to an open menu;
// answers whether the menu took it (it is then not delivered).
bool ui_menu_take_input(const MSG& msg);
// Opens the window's menu bar: by the keyboard (SC_KEYMENU; `key` a
// mnemonic or 0) or by the mouse at a screen point (SC_MOUSEMENU).
void ui_menu_start_keyboard(UiWindow* window, char key);
void ui_menu_start_mouse(UiWindow* window, POINT screen);
// Closes any open menu without a command, and forgets the loop.
void ui_menu_reset();
// The screen rectangle of a bar item of the window, for painting and
// hit-testing; false when there is none.
bool ui_menu_bar_item_rect(HWND hwnd, int position, RECT* out);

// Drawing of menus into a composed image whose screen (0, 0) falls at
// `origin`, cut to `clip`: the window's bar items (over the bar already
// filled), and the open popups, drawn last so they stand on top.
void ui_menu_draw_bar(UiWindow* window, UiSurface* surface, const UiBox& clip, POINT origin);
void ui_menu_draw_open(UiSurface* surface, const UiBox& clip, POINT origin);
