// Search components: named places where files are looked for (a directory,
// a list of directories, the current directory, or a place answered by a
// hook), kept in one process-wide store, and the searches that walk them.
#pragma once
#include <cstdint>

#include "files/pfa.h"
#include "foundation/wtext.h"

// What a component is and how a search of it works.
enum SearchComponentType : int32_t {
  SEARCH_DIR = 0,                // the directory in the value
  SEARCH_NONE = 1,               // never matches
  SEARCH_FAMILY = 2,             // a comma-separated list of component names
  SEARCH_CURRENT_DIR = 4,        // the current directory, refreshed on use
  SEARCH_PATH_LIST = 5,          // every directory of the path list
  SEARCH_PROJ_BASELINE = 6,      // asks the hook "proj_search_baseline"
  SEARCH_LIBRARY_CATALOGUE = 7,  // the catalogue file of the value's directory
  SEARCH_PDM_WORKSPACE = 8,      // the first registered remote file system
};

// Values, paths and full names hold this many wide units.
constexpr int32_t ZEL_SEARCH_PATH_UNITS = 256;
// Component names are compared upper-cased in at most this many characters.
constexpr int32_t ZEL_SEARCH_NAME_MAX = 31;
constexpr int32_t ZEL_SEARCH_BUCKETS = 256;

using SearchPath = ZelWchar[ZEL_SEARCH_PATH_UNITS];

struct SearchPathList {
  void* paths;    // xarray of SearchPath, created at the first append
  int32_t count;  // -1 while the list has never been filled
};

struct SearchComponent {
  int32_t type;  // SearchComponentType
  ZelWchar value[ZEL_SEARCH_PATH_UNITS];
  // The component's path list, or NULL; a family component keeps here the
  // multibyte text of its comma-separated component names instead.
  SearchPathList* path_list;
};

// Finds or adds the component and sets type, value (copied) and path list
// (taken over). 1 set, 0 when the store refused the name.
int zel_search_component_set(const ZelWchar* name, const ZelWchar* value, int32_t type,
                             SearchPathList* list);
// The same with SEARCH_DIR and no path list.
int zel_search_component_set_dir(const ZelWchar* name, const ZelWchar* value);
// The value (a current-directory component is refreshed first); NULL for an
// unknown component or an empty value.
const ZelWchar* zel_search_component_value(const ZelWchar* name);
// The component, or NULL when there is none of that name.
SearchComponent* zel_search_component_find(const ZelWchar* name);

// Makes the component a path list of the given entries (256-byte multibyte
// texts, the last one empty). Nothing happens for a NULL list.
void zel_search_component_set_paths(const char* name, const char (*entries)[ZEL_SEARCH_PATH_UNITS]);
// Appends paths to an existing path-list component that has a list.
void zel_search_component_add_paths(const char* name, const ZelWchar* paths);
// Splits paths at ';', else at ',', else at blanks, and appends each piece
// that can be entered as a directory, in its canonical form.
void zel_search_path_list_append(const ZelWchar* paths, SearchPathList* list);
// The count of a path-list component and its array (may be NULL); -2 when it
// has no list, -3 for another type, -4 for an unknown component.
int32_t zel_search_component_paths(const char* name, SearchPath** out);
// 1 when the canonical form of path is in the component's list, else 0.
int zel_search_component_has_path(const char* name, const ZelWchar* path);
// Replace the list of a path-list component, or empty it (count -1); 1 done,
// 0 when the component is unknown or not a path list.
int zel_search_component_set_list(const char* name, SearchPathList* list);
int zel_search_component_clear_paths(const char* name);

// The matches of one component: a new xarray of full names (the caller frees
// it with XAR_FREE) and their count; NULL and 0 when none.
SearchPath* zel_search_component_matches(const ZelWchar* name, const ZelWchar* file, int32_t* count,
                                         int first_only);

// 1 and the full name (256 units) of the first match of name along the
// comma-separated component list, else 0. ext is ".res"-like or NULL.
int zel_perform_search(const ZelWchar* name, const ZelWchar* ext, const char* list, ZelWchar* out);
// The same with a plain existence test in each component's directory.
int zel_perform_search_no_ver(const ZelWchar* name, const ZelWchar* ext, const char* list,
                              ZelWchar* out);
// Opens the file in the first listed directory where it opens; 0 when open
// (the record names the opened file), 1 otherwise.
int pfa_search_fopen(ZelFile* file, const ZelWchar* list, const char* mode, int version);
// The directories the listed components name, NULL-terminated, pointing into
// the store; rebuilt by each call; NULL when there is none.
const ZelWchar** zel_search_collect_dirs(const char* list);

// Forgets every component and the collected directories. For tests only:
// the running programs never call it.
void zel_search_store_reset();
