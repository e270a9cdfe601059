// Registry values and NT services through thin wrappers: each call opens
// what it needs, does one thing and closes its handles again. Results are 1
// for success and 0 for failure unless said otherwise; nothing is printed.
#pragma once
#include <cstdint>

#include "platform/registry.h"

// The family's key below HKEY_LOCAL_MACHINE; callers' subkeys are appended
// with a backslash.
constexpr const char* WIN32_KVX_KEY = "Software\\KVX";
// Values are read into a buffer of this size (the caller's output must hold
// as many bytes).
constexpr int WIN32_REGISTRY_VALUE_SIZE = 1024;
// The message-module path: value "FileName" of the key
// "ZEL_COMM_MSG_EXE\CommVersion<n>" below the family's key.
constexpr const char* ZEL_COMM_MSG_KEY = "ZEL_COMM_MSG_EXE";
constexpr const char* ZEL_COMM_MSG_VERSION_KEY = "CommVersion";
constexpr const char* ZEL_COMM_MSG_VALUE = "FileName";
// The user's search path: value "Path" of "Environment" below
// HKEY_CURRENT_USER.
constexpr const char* WIN32_USER_ENV_KEY = "Environment";
constexpr const char* WIN32_USER_PATH_VALUE = "Path";

// ---- Registry ----

// Reads value `value` of `root`\`sub` into `out` (at least
// WIN32_REGISTRY_VALUE_SIZE bytes). The output gets the read text, or the
// empty text when the value cannot be read; it is left alone when the key
// cannot be opened.
int WIN32_read_registry(HKEY root, const char* sub, const char* value, char* out);
// Creates `root`\`sub` when needed and stores `text` as REG_SZ.
int WIN32_write_registry(HKEY root, const char* sub, const char* value, const char* text);
int WIN32_read_kvx_registry(const char* sub, const char* value, char* out);
// Creates the subkey of the family's key and stores `text` as REG_EXPAND_SZ.
int WIN32_write_kvx_registry(const char* sub, const char* value, const char* text);
// Reads below the subkey and, when `further` is neither NULL nor empty, the
// further key below it. 0 when `sub`, `value` or `out` is missing or a name
// is empty.
int WIN32_read_kvx_registry_path(const char* sub, const char* further, const char* value,
                                 char* out);
// Creates the subkey and then each component of `key_path` ("a\b") below
// it, one level at a time, and stores `text` as REG_EXPAND_SZ in the last.
// 0 when `sub`, `value` or `text` is missing, a name is empty, a key path
// has no component or a key cannot be created.
int WIN32_write_kvx_registry_path(const char* sub, const char* key_path, const char* value,
                                  const char* text);
int WIN32_delete_kvx_registry_key(const char* sub);
// Adds `dir` to the user's search path unless one of its ';'-separated
// entries already names it (letter case ignored); a missing value starts
// as "%path%;<dir>". The value is stored as REG_EXPAND_SZ, so that
// "%path%" expands.
int WIN32_add_to_user_path(const char* dir);

// The message-module path of `version` into `out` (WIN32_REGISTRY_VALUE_SIZE
// bytes); 0 for a NULL output.
int zel_read_comm_msg_path(int version, char* out);
// Stores `path` for version 1; 0 for a NULL path.
int zel_write_comm_msg_path(const char* path);
// Deletes the key of version 1.
int zel_delete_comm_msg_path();

// ---- NT services (by name; the display name is the name) ----

// 1 when the service exists and its state is other than stopped.
int WIN32_is_service_running(const char* name);
// The stop control's result; 0 when the manager or the service cannot be
// opened (a missing service is not stopped).
int WIN32_stop_service(const char* name);
// The start's result (no arguments); 0 when the manager or the service
// cannot be opened.
int WIN32_start_service(const char* name);
// A service of its own process for `exe_path`, started automatically,
// normal error control, the local system account.
int WIN32_create_service(const char* name, const char* exe_path);
// Stop, interrogate, then delete: the deletion's result; 0 when the service
// cannot be opened.
int WIN32_delete_service(const char* name);
int WIN32_service_exists(const char* name);
// The status query's result, with the current state (SERVICE_RUNNING...)
// in `state`; 0 in `state` when the service cannot be opened.
int WIN32_query_service_state(const char* name, DWORD* state);
