// Opening the framework's files along a list of search components.
#pragma once
#include <cstdint>
#include <cstdio>

#include "foundation/wtext.h"

// Where every framework file is searched, in this order.
constexpr const char* UIF_RESOURCE_SEARCH =
    "CURRENT_DIR,UIF_USER_RESOURCE,UIF_USER_APP_RESOURCE,UIF_LANG_RESOURCE,UIF_SYSTEM_RESOURCE";

// The file found along the components, opened with the version and mode;
// `path` (256 units, may be none) gets the full name. None when not found
// and the hook "zelguide_uif_search_func" does not answer a stream.
FILE* _uif_search_open(const char* components, const ZelWchar* name, const ZelWchar* extension,
                       const char* mode, int version, ZelWchar* path);

// 1 when the file at `path` was found only through CURRENT_DIR: the list
// names CURRENT_DIR first, that component gives this path, and the other
// components of the list do not give the same file.
int _uif_search_only_current_dir(const char* components, const ZelWchar* name,
                                 const ZelWchar* extension, const ZelWchar* path);
