// The framework's file search: the components in order, a versioned open,
// and whether a file came from the current directory alone.
#include "uif/uifsrc/uifsearch.h"

#include <cstring>

#include "files/vqd.h"
#include "foundation/hook.h"
#include "foundation/wstring.h"
#include "messages/search.h"

namespace {

constexpr const char* kCurrentDir = "CURRENT_DIR";

using SearchHook = FILE* (*)(const ZelWchar* name, const ZelWchar* extension, ZelWchar* path);

}  // namespace

FILE* _uif_search_open(const char* components, const ZelWchar* name, const ZelWchar* extension,
                       const char* mode, int version, ZelWchar* path) {
  ZelWchar found[ZEL_SEARCH_PATH_UNITS] = {0};
  FILE* stream = nullptr;
  if (components != nullptr && name != nullptr &&
      zel_perform_search(name, extension, components, found)) {
    stream = zel_vqd_fopen(found, version, mode);
  }
  if (stream == nullptr && zel_is_bound("zelguide_uif_search_func")) {
    auto hook = reinterpret_cast<SearchHook>(
        reinterpret_cast<void*>(zel_call("zelguide_uif_search_func")));
    stream = hook(name, extension, found);
  }
  if (path != nullptr) zel_wstrncpy(path, found, ZEL_SEARCH_PATH_UNITS);
  return stream;
}

int _uif_search_only_current_dir(const char* components, const ZelWchar* name,
                                 const ZelWchar* extension, const ZelWchar* path) {
  if (components == nullptr || path == nullptr || path[0] == 0) return 0;
  size_t n = std::strlen(kCurrentDir);
  if (std::strncmp(components, kCurrentDir, n) != 0 ||
      (components[n] != ',' && components[n] != '\0')) {
    return 0;
  }
  ZelWchar here[ZEL_SEARCH_PATH_UNITS] = {0};
  if (!zel_perform_search(name, extension, kCurrentDir, here) || zel_wstricmp(here, path) != 0) {
    return 0;
  }
  if (components[n] == '\0') return 1;
  // The same file through the installation or a directory the user named
  // (the current directory may be one of them) is trusted.
  const char* rest = components + n + 1;
  ZelWchar other[ZEL_SEARCH_PATH_UNITS] = {0};
  return zel_perform_search(name, extension, rest, other) && zel_wstricmp(other, path) == 0 ? 0
                                                                                            : 1;
}
