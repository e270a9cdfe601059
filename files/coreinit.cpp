// Core start-up: the application name and the system directory kept as the
// search components APPLICATION_NAME and SYSTEM_DIRECTORY, the user's home
// directory and the version stamp of the build.
#include "files/coreinit.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "files/pfa.h"
#include "foundation/diag.h"
#include "foundation/print.h"
#include "foundation/wstring.h"
#include "messages/search.h"
#include "platform/base.h"

namespace {

// Debug level of the start-up trace.
constexpr int32_t START_TRACE_LEVEL = 6969;
constexpr int MISSING_DIR_STATUS = 4;

// Tools find the version in the executable by its marker.
#define ZEL_VERSION_MARKER "$#797308#"
#define ZEL_VERSION_WORD "Version "
[[gnu::used]] const char s_version_stamp[] = ZEL_VERSION_MARKER ZEL_VERSION_WORD "H-01-32";
constexpr size_t TITLE_OFFSET = sizeof ZEL_VERSION_MARKER - 1;
constexpr size_t CODE_OFFSET = TITLE_OFFSET + sizeof ZEL_VERSION_WORD - 1;

char s_version_string[sizeof s_version_stamp] = "";

ZelWchar s_home_dir[ZEL_PATH_SIZE] = {};

const ZelWchar APPLICATION_NAME[] = u"APPLICATION_NAME";
const ZelWchar SYSTEM_DIRECTORY[] = u"SYSTEM_DIRECTORY";

[[noreturn]] void missing_system_directory() {
  fputs("system directory not found, (check configuration)\n", stderr);
  fflush(stderr);
  zel_exit(MISSING_DIR_STATUS);
}

// The value of the directory variable of the stored application name, or ""
// when it is not set (Windows has no empty variables).
std::string directory_variable() {
  const char* value = win_getenv(zel_get_directory_env_name());
  return value != nullptr ? value : "";
}

}  // namespace

void Initialize_Core_system() {
  if (zel_get_debug_level() == START_TRACE_LEVEL) zel_printf("Initialize_Core_system\n");
}

void Initialize_Toolkit_File_Man(const char* name, const char* dir) {
  if (zel_get_debug_level() == START_TRACE_LEVEL) zel_printf("Initialize_Toolkit_File_Man\n");
  std::string found;
  if (name != nullptr) {
    zel_set_application_name(name);
    if (dir == nullptr) {
      found = directory_variable();
      if (found.empty()) missing_system_directory();
    }
  }
  // A given directory wins over the one the variable named.
  if (dir != nullptr) {
    zel_set_system_directory(dir);
  } else if (!found.empty()) {
    zel_set_system_directory(found.c_str());
  }
  zel_search_component_set(u"CURRENT_DIR", u"", SEARCH_CURRENT_DIR, nullptr);
}

int zel_set_application_name(const char* name) {
  if (name == nullptr) return 1;
  zel_search_component_set_dir(APPLICATION_NAME, strtows_static(name));
  const std::string dir = directory_variable();
  if (!dir.empty()) zel_set_system_directory(dir.c_str());
  return 1;
}

void zel_set_system_directory(const char* dir) {
  if (dir == nullptr) return;
  zel_search_component_set_dir(SYSTEM_DIRECTORY, strtows_static(dir));
}

const ZelWchar* zel_get_application_name_ws() {
  const ZelWchar* name = zel_search_component_value(APPLICATION_NAME);
  if (name != nullptr) return name;
  zel_set_application_name("ZEL");
  name = zel_search_component_value(APPLICATION_NAME);
  return name != nullptr ? name : u"ZEL";
}

const char* zel_get_application_name() { return wstostr_static(zel_get_application_name_ws()); }

const char* zel_get_directory_env_name() {
  const ZelWchar* name = zel_get_application_name_ws();
  // Only ASCII letters are upper-cased; the name is cut to fit the format.
  ZelWchar upper[ZEL_PATH_SIZE];
  int i = 0;
  for (; name[i] != 0 && i < ZEL_PATH_SIZE - 1; i++) {
    const ZelWchar c = name[i];
    upper[i] = c >= u'a' && c <= u'z' ? static_cast<ZelWchar>(c - u'a' + u'A') : c;
  }
  upper[i] = 0;
  const char* text = zel_sprintf(nullptr, "%ws_DIRECTORY", upper);
  return text != nullptr ? text : "";
}

const ZelWchar* zel_get_system_directory() {
  const ZelWchar* dir = zel_search_component_value(SYSTEM_DIRECTORY);
  if (dir != nullptr && dir[0] != 0) return dir;
  zel_set_application_name("ZEL");
  dir = zel_search_component_value(SYSTEM_DIRECTORY);
  if (dir != nullptr && dir[0] != 0) return dir;
  missing_system_directory();
}

const ZelWchar* zel_get_user_home_dir() {
  if (s_home_dir[0] != 0) return s_home_dir;
  ZelFile* rec = nullptr;
  if (pfa_alloc_zel_file(&rec) != PFA_E_NO_ERROR) return s_home_dir;
  char os_name[ZEL_PATH_SIZE] = "";
  if (pfa_get_home_dir(rec) == 0 && pfa_get_os_name(rec, os_name) == PFA_E_NO_ERROR) {
    // The name fits: one wide unit for each of its fewer than 256 bytes.
    strtows(s_home_dir, os_name);
  }
  pfa_free_zel_file(&rec);
  return s_home_dir;
}

void zel_reset_user_home_dir() { s_home_dir[0] = 0; }

const char* zel_get_version_code() { return s_version_stamp + CODE_OFFSET; }

const char* zel_get_version_title() { return s_version_stamp + TITLE_OFFSET; }

const char* zel_get_version_string() {
  if (s_version_string[0] == 0) {
    snprintf(s_version_string, sizeof s_version_string, "%s", zel_get_version_code());
  }
  return s_version_string;
}

const char* zel_get_version_stamp() { return s_version_stamp; }
