// The process-wide current-directory record: made from the operating
// system's current directory on first use and kept in step by pfa_change_dir.
#include <cstring>

#include "files/pfa.h"
#include "platform/paths.h"

namespace {

// Never freed; pfa_free_zel_file and pfa_set_full_name refuse it.
ZelFile* s_cur_dir = nullptr;

// Drive number (1 = A:) of a one-letter device, 0 for anything else.
int drive_of_device(const char* device) {
  if (device[0] == 0 || device[1] != 0) return 0;
  const char c = device[0];
  if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
  if (c >= 'a' && c <= 'z') return c - 'a' + 1;
  return 0;
}

bool same_device(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; a++, b++) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return *a == *b;
}

}  // namespace

ZelFile* pfa_get_current_dir() {
  if (s_cur_dir == nullptr) pfa_refresh_current_dir(nullptr);
  return s_cur_dir;
}

int pfa_is_current_dir_record(const ZelFile* rec) {
  return rec != nullptr && rec == s_cur_dir ? 1 : 0;
}

int pfa_refresh_current_dir(const ZelFile* rec) {
  if (s_cur_dir == nullptr) {
    ZelFile* made = nullptr;
    const int status = pfa_alloc_zel_file(&made);
    if (status != PFA_E_NO_ERROR) return status;
    s_cur_dir = made;
  }
  if (pfa_is_valid(rec) && rec->path[0] == '/') return pfa_copy_zel_file(rec, s_cur_dir);

  // The directory text with a '\' behind it, so that it parses as a directory.
  char text[ZEL_PATH_SIZE + 2] = "";
  const DWORD length = GetCurrentDirectoryA(ZEL_PATH_SIZE, text);
  if (length == 0 || length >= static_cast<DWORD>(ZEL_PATH_SIZE)) {
    text[0] = 0;
  } else if (text[length - 1] != '\\') {
    text[length] = '\\';
    text[length + 1] = 0;
  }
  const int status = pfa_parse_name(s_cur_dir, text);
  s_cur_dir->version = 0;
  return status;
}

int pfa_change_dir(const ZelFile* rec) {
  if (!pfa_is_valid(rec) || rec->obj_type != PFA_OBJ_DIRECTORY) return PFA_E_NOT_VALID;
  if (pfa_is_local_host(rec) != 1) return PFA_E_NO_ACCESS;
  char dir[ZEL_PATH_SIZE];
  if (pfa_get_os_dir(rec, dir) != PFA_E_NO_ERROR) return PFA_E_INVALID_NAME;

  const ZelFile* current = pfa_get_current_dir();
  const char* current_device = current != nullptr ? current->device : "";
  const int previous_drive = win_getdrive();
  bool drive_changed = false;
  if (rec->device[0] != 0 && !same_device(rec->device, current_device)) {
    const int drive = drive_of_device(rec->device);
    if (drive == 0 || win_chdrive(drive) != 0) return PFA_E_ERROR;
    drive_changed = true;
  }
  if (dir[0] != 0 && !SetCurrentDirectoryA(dir)) {
    if (drive_changed) win_chdrive(previous_drive);
    return PFA_E_ERROR;
  }
  return pfa_refresh_current_dir(rec);
}
