// The portmapper service: installing it (the new program copied beside the
// old one before anything is stopped), the install and remove actions, and
// the test for a program.
#include "setup/zsportmap.h"

#include <cstdio>
#include <cstring>

#include "files/portmap.h"
#include "files/winreg.h"
#include "platform/base.h"
#include "platform/files.h"
#include "setup/zsboxhook.h"
#include "setup/zsfile.h"
#include "setup/zsmain.h"
#include "setup/zsutil.h"

namespace {

constexpr const char* kCopyFailed = "Failed to copy portmap service.";
constexpr const char* kCreateFailed = "Failed to install portmap as a service.";
constexpr const char* kStartFailed = "Failed to start portmap service.";

void show_message(int number) {
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, number);
  zs_errbox(text);
}

void show_text(const char* narrow) {
  ZelWchar text[ZS_PATH_SIZE];
  strtows(text, narrow);
  zs_errbox(text);
}

// The constant 0 lets a caller store the reason and leave in one statement.
int fail(char* text, const char* why) {
  zs_copy_text(text, ZS_PATH_SIZE, why);
  return 0;
}

// A busy port alone proves little, since another program may hold it; the second test asks whether
// a portmapper is behind it.
bool portmapper_answers() {
  return pm_is_portmapper_port_busy() && pm_is_portmapper_a_portmapper();
}

}  // namespace

int zs_get_kvxappdir(char* out) {
  out[0] = '\0';
  char windir[ZS_PATH_SIZE];
  const DWORD n = GetEnvironmentVariableA("windir", windir, sizeof windir);
  // The call gives 0 for an unset variable and the needed size for a value too long, so both end
  // with `out` empty.
  if (n == 0 || n >= sizeof windir) return 0;
  std::string dir = windir;
  while (!dir.empty() && dir.back() == '\\') dir.pop_back();
  // With trailing separators gone, "C:\WINNT" and "C:\WINNT\" both give "C:\WINNT\win32app\kvx\",
  // to which callers append a file name directly.
  dir += "\\win32app\\kvx\\";
  return zs_copy_text(out, ZS_PATH_SIZE, dir.c_str());
}

int zs_install_portmap(const char* loadpoint, char* text) {
  text[0] = '\0';
  char relative[ZS_PATH_SIZE];
  char source[ZS_PATH_SIZE];
  char dir[ZS_PATH_SIZE];
  snprintf(relative, sizeof relative, "%s/obj/portmap.exe", zs_get_machname());
  if (!zs_join_path(loadpoint, relative, source) || !zs_get_kvxappdir(dir)) {
    return fail(text, kCopyFailed);
  }
  const std::string target = std::string(dir) + "portmap.exe";
  const std::string fresh = std::string(dir) + "portmap.exe.new";
  // The four characters are for ".new": with a size of 256 the longest target is 251, so the
  // longer name takes 255 plus its terminator.
  if (target.size() >= ZS_PATH_SIZE - 4) return fail(text, kCopyFailed);
  if (!zs_access(dir, 0)) zs_make_dir(dir);
  zs_chmod(dir, 0755);
  // The new program lies beside the old one before the old service goes,
  // so a copy that fails leaves the running portmapper alone.
  zs_remove_file(fresh.c_str());
  if (!zs_copy_file(source, fresh.c_str())) {
    zs_remove_file(fresh.c_str());
    return fail(text, kCopyFailed);
  }
  // Both results are ignored, as a first installation has no service to remove. The stop must
  // precede the move, because Windows will not replace a running program.
  WIN32_stop_service(ZS_PORTMAP_SERVICE);
  WIN32_delete_service(ZS_PORTMAP_SERVICE);
  zs_chmod(target.c_str(), 0755);
  if (!MoveFileExA(fresh.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    zs_remove_file(fresh.c_str());
    // The old program is still in place: its service comes back.
    if (zs_access(target.c_str(), 0) && WIN32_create_service(ZS_PORTMAP_SERVICE, target.c_str())) {
      WIN32_start_service(ZS_PORTMAP_SERVICE);
    }
    return fail(text, kCopyFailed);
  }
  zs_chmod(target.c_str(), 0755);
  // From here the old program is gone, so a failure leaves the new one in place without going
  // back.
  if (!WIN32_create_service(ZS_PORTMAP_SERVICE, target.c_str())) return fail(text, kCreateFailed);
  if (!WIN32_start_service(ZS_PORTMAP_SERVICE)) return fail(text, kStartFailed);
  return 1;
}

int zs_cfg_portmap(const SetupAction* action) {
  if (pm_is_portmapper_ready()) return 1;
  // A port held by something else ends the action before any file or service is touched.
  if (pm_is_portmapper_port_busy()) {
    if (pm_is_portmapper_a_portmapper()) return 1;
    show_message(373);
    return 0;
  }
  char why[ZS_PATH_SIZE];
  if (!zs_install_portmap(action->loadpoint, why)) {
    show_text(why);
    return 0;
  }
  // The service gets time to open its port before the tests below judge it.
  zs_wait(10);
  if (pm_is_portmapper_ready() || portmapper_answers()) return 1;
  show_message(377);
  return 0;
}

int zs_cfg_rmportmap(const SetupAction* /*action*/) {
  // A service that is not running goes straight to deletion; one that refuses to stop stays
  // registered.
  if (WIN32_is_service_running(ZS_PORTMAP_SERVICE) && !WIN32_stop_service(ZS_PORTMAP_SERVICE)) {
    show_message(375);
    return 0;
  }
  if (WIN32_delete_service(ZS_PORTMAP_SERVICE)) return 1;
  show_message(376);
  return 0;
}

int zs_exe_exists(const char* path) {
  char exe[ZS_PATH_SIZE];
  // snprintf returns the full length wanted, so a path of 252 characters (256 with ".exe") counts
  // as absent instead of a shortened name being tested.
  if (snprintf(exe, sizeof exe, "%s.exe", path) >= static_cast<int>(sizeof exe)) return 0;
  return zs_access(exe, 0);
}
