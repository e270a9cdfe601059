// Registry values below the family's key, the user's search path, the
// message-module path and NT services, each in one call that opens what it
// needs and closes it again.
#include "files/winreg.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/strutil.h"
#include "platform/process.h"
#include "platform/services.h"

namespace {

// The family's key with `sub` appended; the family's key itself for a
// NULL or empty subkey.
std::string kvx_key(const char* sub) {
  std::string key = WIN32_KVX_KEY;
  if (sub != nullptr && sub[0] != '\0') key += std::string("\\") + sub;
  return key;
}

bool empty(const char* text) { return text == nullptr || text[0] == '\0'; }

HKEY create_key(HKEY root, const char* sub) {
  HKEY key = nullptr;
  char no_class[] = "";
  DWORD disposition = 0;
  if (RegCreateKeyExA(root, sub, 0, no_class, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &key, &disposition) != ERROR_SUCCESS) {
    return nullptr;
  }
  return key;
}

int set_text(HKEY key, const char* value, DWORD type, const char* text) {
  return RegSetValueExA(key, value, 0, type, reinterpret_cast<const BYTE*>(text),
                        static_cast<DWORD>(strlen(text) + 1)) == ERROR_SUCCESS;
}

int write_value(HKEY root, const char* sub, const char* value, DWORD type, const char* text) {
  if (text == nullptr) return 0;
  HKEY key = create_key(root, sub);
  if (key == nullptr) return 0;
  const int stored = set_text(key, value, type, text);
  RegCloseKey(key);
  return stored;
}

// Whether `dir` is one of the ';'-separated entries of `list`, letter case
// ignored (a part of a longer entry does not count).
bool list_has_entry(const std::string& list, const char* dir) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    if (zel_stricmp(list.substr(start, end - start).c_str(), dir) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The user's "Path" in whole, however long: 1 read, 0 no such value, -1
// any other failure (the value is then never replaced).
int read_user_path(std::string* out) {
  HKEY key = nullptr;
  LONG error = RegOpenKeyExA(HKEY_CURRENT_USER, WIN32_USER_ENV_KEY, 0, KEY_QUERY_VALUE, &key);
  if (error == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) return 0;
  if (error != ERROR_SUCCESS) return -1;
  DWORD type = 0;
  DWORD size = 0;
  error = RegQueryValueExA(key, WIN32_USER_PATH_VALUE, nullptr, &type, nullptr, &size);
  std::vector<char> data(size + 1, '\0');
  if (error == ERROR_SUCCESS) {
    error = RegQueryValueExA(key, WIN32_USER_PATH_VALUE, nullptr, &type,
                             reinterpret_cast<BYTE*>(data.data()), &size);
  }
  RegCloseKey(key);
  if (error == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) return 0;
  if (error != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return -1;
  *out = data.data();
  return 1;
}

std::string comm_msg_key(int version) {
  char key[128];
  snprintf(key, sizeof key, "%s\\%s%d", ZEL_COMM_MSG_KEY, ZEL_COMM_MSG_VERSION_KEY, version);
  return key;
}

// The manager and one service, both closed when the pair goes.
struct ServicePair {
  SC_HANDLE manager = nullptr;
  SC_HANDLE service = nullptr;
  ServicePair(const char* name, DWORD manager_access, DWORD service_access) {
    if (name == nullptr) return;
    manager = OpenSCManagerA(nullptr, nullptr, manager_access);
    if (manager != nullptr) service = OpenServiceA(manager, name, service_access);
  }
  ~ServicePair() {
    if (service != nullptr) CloseServiceHandle(service);
    if (manager != nullptr) CloseServiceHandle(manager);
  }
  ServicePair(const ServicePair&) = delete;
  ServicePair& operator=(const ServicePair&) = delete;
};

}  // namespace

// ---- Registry ----

int WIN32_read_registry(HKEY root, const char* sub, const char* value, char* out) {
  if (out == nullptr) return 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, sub, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
  char buffer[WIN32_REGISTRY_VALUE_SIZE] = "";
  DWORD size = sizeof buffer;
  DWORD type = 0;
  LONG error =
      RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  // A text with its NUL may fill the whole buffer; a value that fills it
  // without one would be left unterminated and counts as too long.
  if (error == ERROR_SUCCESS && size == sizeof buffer && buffer[sizeof buffer - 1] != '\0') {
    error = ERROR_MORE_DATA;
  }
  if (error != ERROR_SUCCESS) memset(buffer, 0, sizeof buffer);
  memcpy(out, buffer, sizeof buffer);
  return error == ERROR_SUCCESS;
}

int WIN32_write_registry(HKEY root, const char* sub, const char* value, const char* text) {
  return write_value(root, sub, value, REG_SZ, text);
}

int WIN32_read_kvx_registry(const char* sub, const char* value, char* out) {
  return WIN32_read_registry(HKEY_LOCAL_MACHINE, kvx_key(sub).c_str(), value, out);
}

int WIN32_write_kvx_registry(const char* sub, const char* value, const char* text) {
  return write_value(HKEY_LOCAL_MACHINE, kvx_key(sub).c_str(), value, REG_EXPAND_SZ, text);
}

int WIN32_read_kvx_registry_path(const char* sub, const char* further, const char* value,
                                 char* out) {
  if (empty(sub) || empty(value) || out == nullptr) return 0;
  std::string key = kvx_key(sub);
  if (!empty(further)) key += std::string("\\") + further;
  return WIN32_read_registry(HKEY_LOCAL_MACHINE, key.c_str(), value, out);
}

int WIN32_write_kvx_registry_path(const char* sub, const char* key_path, const char* value,
                                  const char* text) {
  if (empty(sub) || empty(value) || text == nullptr) return 0;
  std::string name = kvx_key(sub);
  HKEY key = create_key(HKEY_LOCAL_MACHINE, name.c_str());
  if (key == nullptr) return 0;
  if (!empty(key_path)) {
    // One level at a time: each component below the one before.
    RegCloseKey(key);
    key = nullptr;
    const std::string path = key_path;
    size_t start = 0;
    int components = 0;
    while (start < path.size()) {
      size_t end = path.find('\\', start);
      if (end == std::string::npos) end = path.size();
      if (end > start) {
        if (key != nullptr) RegCloseKey(key);
        name += '\\';
        name.append(path, start, end - start);
        key = create_key(HKEY_LOCAL_MACHINE, name.c_str());
        if (key == nullptr) return 0;
        components++;
      }
      start = end + 1;
    }
    if (components == 0) return 0;
  }
  const int stored = set_text(key, value, REG_EXPAND_SZ, text);
  RegCloseKey(key);
  return stored;
}

int WIN32_delete_kvx_registry_key(const char* sub) {
  if (empty(sub)) return 0;  // never the family's key itself
  return RegDeleteKeyA(HKEY_LOCAL_MACHINE, kvx_key(sub).c_str()) == ERROR_SUCCESS;
}

int WIN32_add_to_user_path(const char* dir) {
  if (empty(dir)) return 0;
  std::string path;
  const int read = read_user_path(&path);
  if (read < 0) return 0;
  if (read == 0) {
    path = std::string("%path%;") + dir;
  } else {
    if (list_has_entry(path, dir)) return 1;
    if (!path.empty() && path.back() != ';') path += ";";
    path += dir;
  }
  // Expandable, so that "%path%" and the like are replaced where it is read.
  return write_value(HKEY_CURRENT_USER, WIN32_USER_ENV_KEY, WIN32_USER_PATH_VALUE, REG_EXPAND_SZ,
                     path.c_str());
}

int zel_read_comm_msg_path(int version, char* out) {
  if (out == nullptr) return 0;
  return WIN32_read_kvx_registry(comm_msg_key(version).c_str(), ZEL_COMM_MSG_VALUE, out);
}

int zel_write_comm_msg_path(const char* path) {
  if (path == nullptr) return 0;
  return WIN32_write_kvx_registry(comm_msg_key(1).c_str(), ZEL_COMM_MSG_VALUE, path);
}

int zel_delete_comm_msg_path() { return WIN32_delete_kvx_registry_key(comm_msg_key(1).c_str()); }

// ---- NT services ----

int WIN32_is_service_running(const char* name) {
  ServicePair pair(name, SC_MANAGER_CONNECT, SERVICE_QUERY_STATUS);
  if (pair.service == nullptr) return 0;
  SERVICE_STATUS status{};
  if (!QueryServiceStatus(pair.service, &status)) return 0;
  return status.dwCurrentState != SERVICE_STOPPED;
}

int WIN32_stop_service(const char* name) {
  ServicePair pair(name, SC_MANAGER_ALL_ACCESS, SERVICE_ALL_ACCESS);
  if (pair.service == nullptr) return 0;  // a missing service was not stopped
  SERVICE_STATUS status{};
  return ControlService(pair.service, SERVICE_CONTROL_STOP, &status) != 0;
}

int WIN32_start_service(const char* name) {
  ServicePair pair(name, SC_MANAGER_ALL_ACCESS, SERVICE_ALL_ACCESS);
  if (pair.service == nullptr) return 0;  // a missing service was not started
  return StartServiceA(pair.service, 0, nullptr) != 0;
}

int WIN32_create_service(const char* name, const char* exe_path) {
  if (empty(name) || empty(exe_path)) return 0;
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (manager == nullptr) return 0;
  // The record holds a command line: a path with blanks is quoted, so that
  // no shorter path that happens to exist is started in its place.
  std::string command;
  win_append_quoted_argument(&command, exe_path);
  SC_HANDLE service = CreateServiceA(manager, name, name, SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                     SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
  if (service != nullptr) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return service != nullptr;
}

int WIN32_delete_service(const char* name) {
  ServicePair pair(name, SC_MANAGER_ALL_ACCESS, SERVICE_ALL_ACCESS);
  if (pair.service == nullptr) return 0;
  SERVICE_STATUS status{};
  ControlService(pair.service, SERVICE_CONTROL_STOP, &status);
  ControlService(pair.service, SERVICE_CONTROL_INTERROGATE, &status);
  return DeleteService(pair.service) != 0;
}

int WIN32_service_exists(const char* name) {
  ServicePair pair(name, SC_MANAGER_ALL_ACCESS, SERVICE_ALL_ACCESS);
  return pair.service != nullptr;
}

int WIN32_query_service_state(const char* name, DWORD* state) {
  if (state != nullptr) *state = 0;
  ServicePair pair(name, SC_MANAGER_ALL_ACCESS, SERVICE_ALL_ACCESS);
  if (pair.service == nullptr) return 0;
  SERVICE_STATUS status{};
  const int queried = QueryServiceStatus(pair.service, &status) != 0;
  if (queried && state != nullptr) *state = status.dwCurrentState;
  return queried;
}
