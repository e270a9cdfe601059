// Menu bars and menus: the main and current menu bars, the class data and
// operations of MenuBar, Menu and CascadeButton, the links of cascades to
// their menus, the standard Window and Help cascades, and the loading of
// menu bars and menus by name.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

// One standard cascade of a menu bar: File, Edit, Window, Help.
struct uifStdCascade {
  int32_t suppressed;  // created with NoFile, NoEdit, NoWindow or NoHelp
  uifComponent* cascade;
  uifComponent* menu;
};
constexpr int32_t UIF_STD_FILE = 0;
constexpr int32_t UIF_STD_EDIT = 1;
constexpr int32_t UIF_STD_WINDOW = 2;
constexpr int32_t UIF_STD_HELP = 3;

struct MenuBar_data {
  uifComponent* menubar;
  uifStdCascade standard[4];
  void* kept_menu;  // the back end's menu while the menu bar is not shown
};
struct MenuParent_data {
  uifComponent* cascade;
  void* popup;
};
struct CascadeMenu_data {
  uifComponent* button;
  uifComponent* menu;
  uifComponent* parent;
  int32_t shown;
  int32_t sensitive;
};

constexpr int32_t UIF_ATTR_NO_WINDOW = 4112;
constexpr int32_t UIF_ATTR_NO_HELP = 4113;
constexpr int32_t UIF_ATTR_NO_EDIT = 4114;
constexpr int32_t UIF_ATTR_NO_FILE = 4115;

int uif_load_menubar(const char* name, uifAttribute* attributes, int32_t count);
int uif_load_menu(const char* menu, const char* menubar, const char* cascade,
                  uifAttribute* attributes, int32_t count);
int uif_load_menu_or_register(const char* menubar, const char* cascade, const char* menu,
                              uifAttribute* attributes, int32_t count);
int _uif_restore_main_menubar();

void _uif_set_main_device(uifComponent* device);
uifComponent* _uif_main_device();
void _uif_set_current_menubar(uifComponent* menubar);
uifComponent* _uif_get_current_menubar();
void _uif_set_main_menubar(uifComponent* menubar);
uifComponent* _uif_get_main_menubar();
MenuBar_data* _uif_current_menubar_data();
uifComponent* _uif_find_main_menubar(const char* name);

uifAttribute* _uif_find_reference(uifComponent* component);
int _uif_add_reference(uifComponent* component, const char* name);
int _uif_set_reference(uifComponent* component, const char* name);
// The narrow name of a component's ReferenceEntity, empty when none.
const char* _uif_reference_name(uifComponent* component);

int _uif_link_menu_cascades(uifComponent* menu);
int _uif_link_cascade_menu(uifComponent* cascade, uifComponent* menu);
CascadeMenu_data* _uif_link_cascade(uifComponent* container, uifComponent* cascade);
int _uif_resolve_cascade_menu(CascadeMenu_data* data);
int _uif_register_std_cascade(MenuBar_data* bar, CascadeMenu_data* cascade);
int _uif_window_cascade_hook(MenuBar_data* bar);
uifComponent* _uif_load_cascade_menu(uifComponent* cascade, const char* default_name);
// The cascade half of opening a reference: standard cascades, menu
// references and a cascade's menu; the device opened, or none.
uifComponent* _uif_open_cascade(uifComponent* cascade, const char* menu);
CascadeMenu_data* _uif_cascade_data(uifComponent* cascade);

// Registers the operations of CascadeButton, MenuBar and Menu.
void _uif_menu_classes_install();
// Forgets the menu bars, the main device and the registered pairs (tests).
void _uif_menus_reset();
