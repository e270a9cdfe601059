// The generation-checked handle table shared by every object of the
// windowing layer.
#include "uihandles.h"

#include <deque>
#include <unordered_map>
#include <vector>

namespace {

constexpr unsigned kLowBits = 12;         // always 0 in a table value
constexpr uint32_t kMaxSlots = 1u << 20;  // index field of a value
constexpr DWORD kErrorNotEnoughMemory = 8;

struct Slot {
  void* record = nullptr;
  uintptr_t value = 0;  // the live handle (the alias once one is set), 0 when free
  uint16_t generation = 0;
  UiKind kind = UiKind::window;
};

struct Table {
  std::vector<Slot> slots;
  std::deque<uint32_t> free_slots;  // oldest first, so a freed value comes back late
  std::unordered_map<uintptr_t, uint32_t> aliases;
  size_t live[kUiKindCount] = {};
};

Table& table() {
  static Table* t = new Table;  // lives to the end: handles may be freed by exit-time code
  return *t;
}

uintptr_t value_of(uint32_t index, uint16_t generation) {
  return ((static_cast<uintptr_t>(generation) << 20) | (index + 1)) << kLowBits;
}

// The slot a value names, or NULL for a value no live handle has.
Slot* slot_of(const void* handle) {
  Table& t = table();
  const auto value = reinterpret_cast<uintptr_t>(handle);
  if (value == 0) return nullptr;
  uint32_t index = 0;
  if ((value & ((uintptr_t{1} << kLowBits) - 1)) != 0) {
    const auto alias = t.aliases.find(value);
    if (alias == t.aliases.end()) return nullptr;
    index = alias->second;
  } else {
    const uintptr_t field = (value >> kLowBits) & (kMaxSlots - 1);
    if (field == 0 || field > t.slots.size()) return nullptr;
    index = static_cast<uint32_t>(field - 1);
  }
  Slot& slot = t.slots[index];
  return slot.value == value ? &slot : nullptr;
}

}  // namespace

DWORD ui_handle_error_code(UiKind kind) {
  switch (kind) {
    case UiKind::window:
      return ERROR_INVALID_WINDOW_HANDLE;
    case UiKind::menu:
      return ERROR_INVALID_MENU_HANDLE;
    default:
      return ERROR_INVALID_HANDLE;
  }
}

void* ui_handle_new(UiKind kind, void* record) {
  Table& t = table();
  uint32_t index = 0;
  if (!t.free_slots.empty()) {
    index = t.free_slots.front();
    t.free_slots.pop_front();
  } else if (t.slots.size() < kMaxSlots - 1) {
    index = static_cast<uint32_t>(t.slots.size());
    t.slots.emplace_back();
  } else {
    SetLastError(kErrorNotEnoughMemory);
    return nullptr;
  }
  Slot& slot = t.slots[index];
  // The generation is 12 bits wide in a value, so it wraps within that field
  // and never reaches the bits of a published handle's pid.
  slot.generation = static_cast<uint16_t>((slot.generation + 1) & 0xFFF);
  if (slot.generation == 0) slot.generation = 1;
  slot.record = record;
  slot.kind = kind;
  slot.value = value_of(index, slot.generation);
  t.live[static_cast<int>(kind)]++;
  return reinterpret_cast<void*>(slot.value);
}

void* ui_handle_peek(const void* handle, UiKind kind) {
  const Slot* slot = slot_of(handle);
  return slot != nullptr && slot->kind == kind ? slot->record : nullptr;
}

void* ui_handle_get(const void* handle, UiKind kind) {
  void* record = ui_handle_peek(handle, kind);
  if (record == nullptr) SetLastError(ui_handle_error_code(kind));
  return record;
}

bool ui_handle_free(const void* handle, UiKind kind) {
  Slot* slot = slot_of(handle);
  if (slot == nullptr || slot->kind != kind) {
    SetLastError(ui_handle_error_code(kind));
    return false;
  }
  Table& t = table();
  t.aliases.erase(slot->value);
  const auto index = static_cast<uint32_t>(slot - t.slots.data());
  slot->record = nullptr;
  slot->value = 0;
  t.live[static_cast<int>(kind)]--;
  t.free_slots.push_back(index);
  return true;
}

bool ui_handle_set_alias(const void* handle, const void* alias) {
  Slot* slot = slot_of(handle);
  const auto value = reinterpret_cast<uintptr_t>(alias);
  if (slot == nullptr || (value & ((uintptr_t{1} << kLowBits) - 1)) == 0) return false;
  Table& t = table();
  if (t.aliases.count(value) != 0) return false;
  t.aliases.erase(slot->value);
  t.aliases[value] = static_cast<uint32_t>(slot - t.slots.data());
  slot->value = value;
  return true;
}

size_t ui_handle_live(UiKind kind) { return table().live[static_cast<int>(kind)]; }
