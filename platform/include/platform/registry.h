// The registry: a persistent store of keys and typed values under the
// platform root (one SQLite database, "<root>/registry.db"), shared by every
// process of the machine, under the Win32 names the system calls it by.
//
// Every changing call is one transaction: a call either changes the store
// as a whole or, when it fails (a full disk, an injected write fault, a
// process killed in the middle), leaves it as it was. Several processes may
// read and write at once; a writer waits for another one's transaction.
//
// Access: each key records its owner (a uid) and an access list (see
// RegKeySecurity below), and RegOpenKeyExA/RegCreateKeyExA check the rights
// asked for against it for the calling user (the effective uid). The keys of
// HKEY_LOCAL_MACHINE start owned by whoever made the store and readable
// (KEY_READ) by every local user; HKEY_CURRENT_USER is a hive of each uid's
// own. A new key takes the access list of the key it is made in. The list
// binds callers of this API only; the store file's own permissions bound
// everything else (0600 in a private root; in a root shared by a group the
// file's permissions are left to the administrator).
#pragma once
#include <cstdint>

#include "platform/base.h"
#include "platform/files.h"
#include "platform/mapping.h"  // ERROR_DISK_FULL

// An open key: a predefined hive, or a handle from RegOpenKeyExA or
// RegCreateKeyExA, which RegCloseKey closes.
struct WinRegistryKey;
using HKEY = WinRegistryKey*;
using PHKEY = HKEY*;

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))

// Results: Win32 error codes.
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_BADDB = 1009;               // the store cannot be opened or read
constexpr LONG ERROR_BADKEY = 1010;              // a key name that is empty or malformed
constexpr LONG ERROR_REGISTRY_IO_FAILED = 1016;  // the store could not be written
constexpr LONG ERROR_KEY_DELETED = 1018;         // the open key was deleted meanwhile
constexpr LONG ERROR_CHILD_MUST_BE_VOLATILE = 1021;
// Also used: ERROR_FILE_NOT_FOUND (no such key or value), ERROR_ACCESS_DENIED,
// ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER, ERROR_DISK_FULL.

// Value types. Data is kept as the bytes given, with the type; text types
// count their NULs in the size, as Win32 does.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

// Options of RegCreateKeyExA. A volatile key lasts until the machine starts
// again (the boot id changes), with everything below it; no non-volatile key
// can be made below a volatile one (ERROR_CHILD_MUST_BE_VOLATILE). The boot
// id is the kernel's (/proc/sys/kernel/random/boot_id), or ZEL_BOOT_ID when
// that is set (tests stand for a restarted machine with it).
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
// Dispositions.
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Access rights of a key handle. A handle allows only what it was opened
// with: values are read with KEY_QUERY_VALUE, written and deleted with
// KEY_SET_VALUE, subkeys made with KEY_CREATE_SUB_KEY and listed with
// KEY_ENUMERATE_SUB_KEYS; a key is deleted with DELETE on it (by its access list); the access
// list is changed with WRITE_DAC, the owner with WRITE_OWNER.
constexpr DWORD KEY_QUERY_VALUE = 0x0001;
constexpr DWORD KEY_SET_VALUE = 0x0002;
constexpr DWORD KEY_CREATE_SUB_KEY = 0x0004;
constexpr DWORD KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr DWORD KEY_NOTIFY = 0x0010;
constexpr DWORD KEY_CREATE_LINK = 0x0020;
constexpr DWORD KEY_WOW64_64KEY = 0x0100;  // accepted and ignored
constexpr DWORD KEY_WOW64_32KEY = 0x0200;  // accepted and ignored
constexpr DWORD DELETE = 0x00010000;
constexpr DWORD READ_CONTROL = 0x00020000;
constexpr DWORD WRITE_DAC = 0x00040000;
constexpr DWORD WRITE_OWNER = 0x00080000;
constexpr DWORD KEY_READ = READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
constexpr DWORD KEY_WRITE = READ_CONTROL | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
constexpr DWORD KEY_ALL_ACCESS = 0x000F003F;

// ---- Keys ----

// Opens the existing key `sub` ("A\B\C", '\' between components, any case;
// NULL or "" opens `key` itself again) below `key` with the rights `access`.
// ERROR_FILE_NOT_FOUND when it does not exist, ERROR_ACCESS_DENIED when its
// access list does not grant `access` to the calling user.
LONG RegOpenKeyExA(HKEY key, const char* sub, DWORD options, DWORD access, HKEY* out);
// Opens `sub`, creating it (and every missing key on the way) when needed;
// new keys keep the case of `sub`, get the caller as owner and the access
// list of the key they are made in. `cls` is not kept. When `security` has
// an lpSecurityDescriptor, it points to a RegKeySecurity (below) whose
// access list the keys this call creates get instead, as they are made, so
// that no other user can act on them in between (its owner is not read;
// more than REG_SECURITY_MAX_ENTRIES entries: ERROR_INVALID_PARAMETER); an
// existing key keeps its own. `disposition` (may be NULL)
// says whether the last key was created or opened. Creating needs
// KEY_CREATE_SUB_KEY on the key it is made in.
LONG RegCreateKeyExA(HKEY key, const char* sub, DWORD reserved, char* cls, DWORD options,
                     DWORD access, SECURITY_ATTRIBUTES* security, HKEY* out, DWORD* disposition);
// Deletes `sub` below `key` with its values; a key that has subkeys is
// refused (ERROR_ACCESS_DENIED), as is a hive itself.
LONG RegDeleteKeyA(HKEY key, const char* sub);
// Closes a key handle; predefined hives need no closing (ERROR_SUCCESS).
LONG RegCloseKey(HKEY key);

// ---- Values ----

// Stores `size` bytes of `data` under `name` (NULL or "": the key's default
// value) with `type`, replacing what was there. A REG_DWORD takes 4 bytes.
LONG RegSetValueExA(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size);
// Reads value `name`: its type to `type` (may be NULL); with `data` NULL
// only its size to `size`; with a buffer of *size bytes, the data and its
// size, or ERROR_MORE_DATA and the size needed when the buffer is too small
// (the buffer is left alone). ERROR_FILE_NOT_FOUND for no such value.
LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size);
LONG RegDeleteValueA(HKEY key, const char* name);

// ---- Enumeration ----
// Subkeys in the order of their names (case ignored), values in the order
// they were first set. `index` counts from 0; ERROR_NO_MORE_ITEMS past the
// last. Names are copied with their NUL into buffers of *size bytes, and
// *size gets the length without the NUL; a name that does not fit gives
// ERROR_MORE_DATA (its length stays unknown: *size is left alone).

// `reserved`, `cls`, `cls_size` and `last_write` are not used (may be NULL).
LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* name_size, DWORD* reserved, char* cls,
                   DWORD* cls_size, FILETIME* last_write);
// The value's name, and as RegQueryValueExA its type and data (`data` and
// `data_size` may be NULL).
LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* name_size, DWORD* reserved,
                   DWORD* type, BYTE* data, DWORD* data_size);

// ---- Key security ----
// An access list of our own: the owner has full control, root (uid 0) is
// always allowed, and each entry grants `rights` (KEY_* bits; DELETE,
// WRITE_DAC...) to one uid or to every local user (REG_ANY_LOCAL_USER).
// Rights asked of a key are granted when the union of the entries that
// name the caller holds every one of them.

constexpr uint32_t REG_ANY_LOCAL_USER = 0xFFFFFFFFu;
constexpr DWORD REG_SECURITY_MAX_ENTRIES = 8;
struct RegAccessEntry {
  uint32_t uid;  // a uid, or REG_ANY_LOCAL_USER
  DWORD rights;
};
struct RegKeySecurity {
  uint32_t owner;     // uid; read only with OWNER_SECURITY_INFORMATION
  DWORD entry_count;  // at most REG_SECURITY_MAX_ENTRIES
  RegAccessEntry entries[REG_SECURITY_MAX_ENTRIES];
};
// Parts of a descriptor that RegSetKeySecurity applies. OWNER_ and
// GROUP_SECURITY_INFORMATION are in files.h; groups are not kept.
constexpr DWORD DACL_SECURITY_INFORMATION = 0x4;

// Applies the parts `information` names: DACL_SECURITY_INFORMATION
// replaces the access list (needs WRITE_DAC on `key`),
// OWNER_SECURITY_INFORMATION sets the owner (needs WRITE_OWNER; only root
// may give a key to another uid). ERROR_INVALID_PARAMETER for a NULL record
// or too many entries, ERROR_ACCESS_DENIED on a predefined hive.
LONG RegSetKeySecurity(HKEY key, DWORD information, const RegKeySecurity* security);

// ---- Internal to the platform layer ----

// Fills a store that has just been created: the machine's network settings
// and service records. Called once, outside any transaction, right after a
// new store file was made (platform/registry/seed.cpp).
void win_registry_seed_new_store();

// Test seam: makes the registry see `uid` as the calling user in place of
// the effective uid, so that access lists can be tested without a second
// account; -1 switches it off. For tests only.
void win_registry_set_test_uid(int64_t uid);

// Forgets the open store, so that the next call opens the store of the
// current platform root afresh (key handles still open become invalid).
void win_registry_reset();
