// The one handle table of the windowing layer: windows, classes, menus,
// accelerator tables, GDI objects and DCs. Internal to platform/ui.
//
// A handle names a slot and the slot's generation, so a handle kept after
// its object was freed (and the slot reused) is refused, and so is a handle
// of another kind. Values are never 0 nor 1-31 (brushes given as a system
// colour index plus one), and their low 12 bits are 0, so no value of the
// table has the form of a published window's handle (toplevel.h); a
// published window's handle is entered as an alias of its slot.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/winuser.h"

enum class UiKind : uint8_t { window = 1, window_class, menu, accel, gdiobj, dc };
constexpr int kUiKindCount = 7;  // indexable by the kind's value

// The last error a bad handle of `kind` sets: 1400 for windows, 1401 for
// menus, ERROR_INVALID_HANDLE for the rest.
DWORD ui_handle_error_code(UiKind kind);

// Enters `record` under a fresh handle of `kind`; NULL (ERROR_NOT_ENOUGH_MEMORY
// 8) when the table is full.
void* ui_handle_new(UiKind kind, void* record);
// The record behind `handle` when it is live and of `kind`; NULL with the
// kind's error set otherwise.
void* ui_handle_get(const void* handle, UiKind kind);
// As ui_handle_get but leaves the last error alone (for checks such as
// "is this a window").
void* ui_handle_peek(const void* handle, UiKind kind);
// Frees the handle (and any alias of it); false with the kind's error when
// it is not live and of `kind`. The record itself belongs to the caller.
bool ui_handle_free(const void* handle, UiKind kind);
// Makes `alias` (a published window's handle) the handle of the object
// behind `handle`: from then on only `alias` finds it. false when `handle`
// is not live or `alias` is taken or has a table handle's form.
bool ui_handle_set_alias(const void* handle, const void* alias);
// The count of live handles of `kind` (for tests that check nothing leaks).
size_t ui_handle_live(UiKind kind);

template <typename T>
T* ui_handle_record(const void* handle, UiKind kind) {
  return static_cast<T*>(ui_handle_get(handle, kind));
}
