// The installation's named directories as directory components (text, menus,
// help, objects in the default and the current language), programs along
// PATH, the search path file that fills ZEL_DEF_SEARCH and the default set.
#pragma once

#include "foundation/wtext.h"

// Size of the narrow outputs of the PATH searches.
constexpr int ZEL_SEARCHDIR_SIZE = 256;

// lang is "" for language code 0, else the lower-cased language name; the
// language components are set only when `on` is non-zero.
void zel_set_text_dir_components(const char* unused, const char* lang, int on);
void zel_set_menu_dir_components(const char* app_dir, const char* lang, int on);
void zel_set_help_dir_components(const char* unused, const char* lang, int on);

void zel_set_obj_dir_component();
// Sets TEMP_OVERRIDE_DIR and switches its type-search entry; the new switch.
int zel_set_temp_override_dir(const ZelWchar* dir);
void zel_clear_usr_object_dir();
const ZelWchar* zel_get_plot_config_dir();
void zel_set_symbol_dir(const ZelWchar* dir);
void zel_set_dtl_setup_dir(const ZelWchar* dir);
void zel_set_spool_dir(const ZelWchar* dir);
// "<system directory>\text\<language>" in a shared buffer, copied to out
// (ZEL_SEARCHDIR_SIZE) when given.
const char* zel_lang_text_dir(char* out);

// 0 and out = the file's operating-system name; 4 when no PATH directory
// holds it; 100 for no PATH or no usable name.
int zel_find_in_path(const char* name, char* out);
// The directory above the one holding the program; 100 when not found.
int zel_find_install_dir(const char* name, char* out);

// Adds each line of the file (default name search.zel) to ZEL_DEF_SEARCH;
// 0, or 100 when the file cannot be named or opened.
int zel_read_search_path_file(const ZelWchar* name);
int zel_opt_search_path_file(void* unused, const ZelWchar* name);
int zel_opt_search_path(void* unused, const ZelWchar* dir);

// The full default set of directory components.
void zel_search_defaults();
