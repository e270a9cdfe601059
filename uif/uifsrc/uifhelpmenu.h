// The standard Window and Help menus: the entries the framework makes in
// them, the numbered client entries and the More Windows list, the help
// entries and help actions.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

// The class data of framework-made entries (cascades excepted).
struct uifEntryData {
  uifComponent* entry;
  ZelWchar* label;   // owned; client entries without the marker
  ZelWchar* second;  // owned; the number text of client entries
  uifComponent* client;
  int32_t shown;
  int32_t sensitive;
  intptr_t word;
};

struct uifWindowMenu {
  uifComponent* cascade;
  uifComponent* menu;
  uifComponent* top_sep;
  uifComponent* cascade_entry;
  uifComponent* tile_entry;
  uifComponent* arrange_entry;
  uifComponent* low_sep;
  ZelWchar** titles;          // xarray, one per client
  uifComponent** entries;     // xarray: numbered client entries, then More
  uifComponent* more_template;
  uifComponent* built_for;    // the menu bar whose Window menu is built
};

int uif_add_help_button(const char* command);
int _uif_help_menu_set_entry(const char* name, const ZelWchar* label, const ZelWchar* help);
int _uif_help_menu_hide_entry(const char* name);
uifComponent* _uif_add_std_entry(uifComponent* parent, int32_t class_id, const char* name,
                                 const char* label, const char* third, const char* help,
                                 int about, uifComponent* command);
uifComponent* _uif_add_std_entry_wide(uifComponent* parent, int32_t class_id, const char* name,
                                      const ZelWchar* label, const ZelWchar* third,
                                      const ZelWchar* help, int about, uifComponent* command);
uifComponent* _uif_add_separator(uifComponent* parent, const char* name);
uifComponent* _uif_build_window_menu(uifComponent* cascade);
uifComponent* _uif_build_help_menu(uifComponent* cascade);
int _uif_rebuild_window_menu();
// What the back end does for NtUpdateWindowMenuItems: greys or enables
// the standard entries (flag: the menu holds application entries).
int _uif_window_menu_disable(uifWindowMenu* data, int32_t flag);
int _uif_window_menu_enable(uifComponent* cascade, uifWindowMenu* data, int32_t flag);
uifWindowMenu* _uif_window_menu_data();
void _uif_window_menu_reset_data();
uifEntryData* _uif_entry_data(uifComponent* entry);

int _uif_entry_show(uifComponent* entry);
int _uif_entry_hide(uifComponent* entry);
int _uif_entry_sensitive(uifComponent* entry);
int _uif_entry_insensitive(uifComponent* entry);
// The Window cascade's sensitivity when the menu bar is loaded.
int _uif_window_cascade_sensitivity(uifComponent* cascade);

// Forgets the entries, help entries and the Window menu data (tests).
void _uif_help_menus_reset();
