// Remote file systems: the table of registered file systems ordered by
// priority, the search through the first one, remote names and the label.
#include "messages/remotefs.h"

#include <cstring>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/hook.h"
#include "foundation/print.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"

namespace {

// Functions kept under a general pointer type are called as what they are.
template <typename F, typename G>
F function_as(G function) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(function));
}

constexpr int32_t NAME_CHARS = ZEL_REMOTE_FS_NAME_UNITS - 1;
constexpr int32_t FULL_UNITS = 256;
// The key-string text the label starts with, and its own buffer.
constexpr const char* LABEL_KEY = "WS:";
constexpr int32_t LABEL_TEXT_UNITS = 64;

RemoteFsEntry* s_table = nullptr;  // xarray, NULL while nothing is registered
int s_changed = 0;
int s_remote_mode = 0;
ZelWchar s_label[ZEL_REMOTE_LABEL_UNITS];

int32_t table_count() { return s_table != nullptr ? XAR_COUNT(&s_table) : 0; }

int32_t wlen(const ZelWchar* text) { return text != nullptr ? zel_wstrlen(text) : 0; }

// Appends text (without the characters in drop) to out, which holds
// `units` units in all.
void put(ZelWchar* out, int32_t units, const ZelWchar* text, const char16_t* drop = u"") {
  int32_t length = zel_wstrlen(out);
  for (; text != nullptr && *text != 0 && length < units - 1; text++) {
    if (zel_wstrchr(drop, *text) != nullptr && *text != 0) continue;
    out[length++] = *text;
  }
  out[length] = 0;
}

// The first 63 characters of a name, as the table keeps it.
void table_name(const ZelWchar* name, ZelWchar* out) {
  out[0] = 0;
  put(out, ZEL_REMOTE_FS_NAME_UNITS, name);
}

int32_t index_of(const ZelWchar* name) {
  if (name == nullptr) return -1;
  ZelWchar key[ZEL_REMOTE_FS_NAME_UNITS];
  table_name(name, key);
  const int32_t count = table_count();
  for (int32_t i = 0; i < count; i++)
    if (zel_wstrcmp(s_table[i].name, key) == 0) return i;
  return -1;
}

// Where a new entry of this priority goes: after the last entry whose
// priority is not greater, else at the front.
int32_t insert_position(int32_t priority) {
  for (int32_t i = table_count() - 1; i >= 0; i--)
    if (s_table[i].ops.priority <= priority) return i + 1;
  return 0;
}

}  // namespace

int zel_remote_fs_register(const ZelWchar* name, const RemoteFsOps* ops) {
  if (ops == nullptr || name == nullptr || ops->version != ZEL_REMOTE_FS_OPS_VERSION ||
      ops->priority < 0) {
    return -2;
  }
  if (index_of(name) >= 0) return -5;
  RemoteFsEntry entry;
  const int32_t length = wlen(name) < NAME_CHARS ? wlen(name) : NAME_CHARS;
  entry.name =
      static_cast<ZelWchar*>(getmem((length + 1) * static_cast<int32_t>(sizeof(ZelWchar))));
  memcpy(entry.name, name, length * sizeof(ZelWchar));
  entry.name[length] = 0;
  entry.ops = *ops;
  if (s_table == nullptr) {
    s_table = static_cast<RemoteFsEntry*>(xar_alloc(0, sizeof(RemoteFsEntry), 2));
    XAR_APPEND(&s_table, 1, &entry);
  } else {
    xar_insert(&s_table, insert_position(ops->priority), 1, &entry);
  }
  s_changed = 1;
  return 0;
}

int zel_remote_fs_unregister(const ZelWchar* name) {
  const int32_t index = index_of(name);
  if (index < 0) return -4;
  rlsmem(s_table[index].name);
  xar_remove(&s_table, index, 1);
  if (XAR_COUNT(&s_table) == 0) XAR_FREE(&s_table);
  s_changed = 1;
  return 0;
}

int zel_remote_fs_find(const ZelWchar* name) { return index_of(name); }

const RemoteFsOps* zel_remote_fs_ops(const ZelWchar* name) {
  const int32_t index = index_of(name);
  return index >= 0 ? &s_table[index].ops : nullptr;
}

int zel_remote_fs_count() { return table_count(); }

const ZelWchar* zel_remote_fs_first_name() { return table_count() > 0 ? s_table[0].name : nullptr; }

int zel_remote_fs_changed() { return s_changed; }
void zel_set_remote_fs_changed(int on) { s_changed = on != 0 ? 1 : 0; }
int zel_remote_mode() { return s_remote_mode; }
void zel_set_remote_mode(int on) { s_remote_mode = on != 0 ? 1 : 0; }

int zel_is_remote_name(const ZelWchar* name) {
  if (name == nullptr) return 0;
  // The multibyte form decides: that is the form the file systems see.
  std::vector<char> mb(4 * static_cast<size_t>(zel_wstrlen(name)) + 1);
  wstostr(mb.data(), name);
  const char* bar = strchr(mb.data(), '|');
  return bar != nullptr && bar[1] == '|' ? 1 : 0;
}

int zel_strip_remote_sep(ZelWchar* name) {
  const int32_t length = wlen(name);
  if (length < 2 || name[length - 1] != u'|' || name[length - 2] != u'|') return 0;
  name[length - 2] = 0;
  return 1;
}

int zel_compose_remote_name(const ZelWchar* dir, const ZelWchar* name, const ZelWchar* type,
                            int version, ZelWchar* out) {
  if (out == nullptr || wlen(dir) + wlen(name) + wlen(type) >= ZEL_REMOTE_PARTS_LIMIT) return 11;
  // The parts, the two bars and the dot before the type.
  constexpr int32_t units = ZEL_REMOTE_PARTS_LIMIT + 3;
  ZelWchar text[units] = {0};
  const bool has_dir = wlen(dir) > 0;
  const bool has_name = wlen(name) > 0;
  if (has_dir) {
    const ZelWchar* bar = zel_wstrchr(dir, u'|');
    put(text, units, dir);
    if (!has_name) {
      // A directory alone names the file system's top: "fs||". A directory
      // that already names a file below the bars goes on to take the type
      // and the version.
      if (bar == nullptr) put(text, units, u"||");
      if (bar == nullptr || zel_wstrcmp(bar, u"||") == 0) {
        zel_wstrcpy(out, text);
        return 0;
      }
    } else {
      if (bar == nullptr) put(text, units, u"||");
      put(text, units, name, u"()");
    }
  } else {
    if (!has_name) return 11;
    put(text, units, name, u"()");
  }
  if (wlen(type) > 0) {
    put(text, units, u".");
    put(text, units, type);
  }
  if (version != 0) {
    char suffix[16];
    zel_sprintf(suffix, ".%d", version);
    ZelWchar wide[16];
    strtows(wide, suffix);
    if (zel_wstrlen(text) + zel_wstrlen(wide) < ZEL_REMOTE_VERSION_LIMIT) put(text, units, wide);
  }
  zel_wstrcpy(out, text);
  return 0;
}

int zel_remote_fs_search(const ZelWchar* name, ZelWchar* out) {
  if (out != nullptr) out[0] = 0;
  if (out == nullptr || name == nullptr || table_count() == 0) return 0;
  const RemoteFsEntry& first = s_table[0];
  auto find = function_as<RemoteFsFindFunc>(first.ops.ops[ZEL_REMOTE_FS_OP_FIND]);
  if (find == nullptr) return 0;
  ZelWchar found[ZEL_REMOTE_FIND_UNITS + 1] = {0};
  if (find(first.name, name, found) != 0) return 0;
  found[ZEL_REMOTE_FIND_UNITS] = 0;
  ZelWchar full[FULL_UNITS];
  if (zel_compose_remote_name(first.name, found, nullptr, 0, full) != 0 || full[0] == 0) return 0;
  zel_wstrcpy(out, full);
  return 1;
}

const ZelWchar* zel_remote_ws_label(const ZelWchar* fs_name) {
  // The key-string messages are reached only when their module has bound
  // its formatter; without it the key's own text serves.
  ZelWchar text[LABEL_TEXT_UNITS] = {0};
  const ZelWchar* label = nullptr;
  if (zel_is_bound(ZEL_SMSG_PUT_BUFFER_HOOK)) {
    auto put_buffer = function_as<SmsgPutBufferFunc>(zel_call(ZEL_SMSG_PUT_BUFFER_HOOK));
    label = put_buffer(text, LABEL_TEXT_UNITS, LABEL_KEY, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    text[LABEL_TEXT_UNITS - 1] = 0;
  }
  if (label == nullptr) {
    strtows(text, LABEL_KEY);
  } else if (label != text) {
    text[0] = 0;
    put(text, LABEL_TEXT_UNITS, label);
  }
  s_label[0] = 0;
  put(s_label, ZEL_REMOTE_LABEL_UNITS, text);
  put(s_label, ZEL_REMOTE_LABEL_UNITS, u" ");
  put(s_label, ZEL_REMOTE_LABEL_UNITS, fs_name);
  return s_label;
}

int zel_remote_ws_label_copy(ZelWchar* out) {
  if (out == nullptr) return 0;
  out[0] = 0;
  const ZelWchar* first = zel_remote_fs_first_name();
  if (first == nullptr) return 0;
  put(out, ZEL_REMOTE_LABEL_UNITS, zel_remote_ws_label(first));
  return 1;
}
