// Remote file systems registered at run time with a table of operations,
// the rules of remote names ("fs||file") and the workspace label.
#pragma once
#include <cstdint>

#include "foundation/wtext.h"

constexpr int32_t ZEL_REMOTE_FS_OPS_VERSION = 1;
constexpr int32_t ZEL_REMOTE_FS_OP_COUNT = 7;
// Index in RemoteFsOps::ops of the find operation (word 4 of the table).
constexpr int32_t ZEL_REMOTE_FS_OP_FIND = 2;
// File-system names keep at most 63 characters.
constexpr int32_t ZEL_REMOTE_FS_NAME_UNITS = 64;
// The find operation's output holds this many units.
constexpr int32_t ZEL_REMOTE_FIND_UNITS = 64;
// Composed names: the parts together stay below 109 characters, the output
// below 108 after a version.
constexpr int32_t ZEL_REMOTE_PARTS_LIMIT = 109;
constexpr int32_t ZEL_REMOTE_VERSION_LIMIT = 108;
// The label buffer and the output of zel_remote_ws_label_copy.
constexpr int32_t ZEL_REMOTE_LABEL_UNITS = 128;

using RemoteFsOp = intptr_t (*)();
// The find operation: file-system name, wanted name, found name (64 units);
// 0 when found.
using RemoteFsFindFunc = int (*)(const ZelWchar* fs, const ZelWchar* name, ZelWchar* found);

// The operation table given at registration: version, priority, operations.
struct RemoteFsOps {
  int32_t version;   // must be ZEL_REMOTE_FS_OPS_VERSION
  int32_t priority;  // lower comes first; not negative
  RemoteFsOp ops[ZEL_REMOTE_FS_OP_COUNT];
};

struct RemoteFsEntry {
  ZelWchar* name;  // owned copy, at most 63 characters
  RemoteFsOps ops;
};

// 0 registered; -2 bad arguments; -5 the name is registered already.
int zel_remote_fs_register(const ZelWchar* name, const RemoteFsOps* ops);
// 0 removed; -4 not registered.
int zel_remote_fs_unregister(const ZelWchar* name);
// Index by exact name, -1 when absent.
int zel_remote_fs_find(const ZelWchar* name);
const RemoteFsOps* zel_remote_fs_ops(const ZelWchar* name);
int zel_remote_fs_count();
// The first entry's name (lowest priority value); NULL when none.
const ZelWchar* zel_remote_fs_first_name();
int zel_remote_fs_changed();
void zel_set_remote_fs_changed(int on);
int zel_remote_mode();
void zel_set_remote_mode(int on);

// 1 when the first '|' of the name is followed by another '|'.
int zel_is_remote_name(const ZelWchar* name);
// Removes a final "||"; 1 when it did.
int zel_strip_remote_sep(ZelWchar* name);
// "dir||name.type.version"; 0, or 11 when out is NULL, the parts are too
// long or there is neither directory nor name.
int zel_compose_remote_name(const ZelWchar* dir, const ZelWchar* name, const ZelWchar* type,
                            int version, ZelWchar* out);
// Asks the first registered file system for name; 1 and the remote full
// name (256 units) when it has it, else 0.
int zel_remote_fs_search(const ZelWchar* name, ZelWchar* out);

// The key-string text is looked up through the hook of this name when it is
// bound (the key-string message module binds it); else "WS:" is used.
constexpr const char* ZEL_SMSG_PUT_BUFFER_HOOK = "smsg_put_buffer";
using SmsgPutBufferFunc = ZelWchar* (*)(ZelWchar* out, int size, const char* key, intptr_t a0,
                                        intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4,
                                        intptr_t a5, intptr_t a6, intptr_t a7, intptr_t a8,
                                        intptr_t a9);
// "WS: <name>" in a buffer shared by all calls.
const ZelWchar* zel_remote_ws_label(const ZelWchar* fs_name);
// The label of the first registered file system into out
// (ZEL_REMOTE_LABEL_UNITS); 1, or 0 (out empty) when none is registered.
int zel_remote_ws_label_copy(ZelWchar* out);
