// The system's cursors: handles for the arrow, the hourglass and the
// west-east sizing arrow, and the one shown now (which the X view follows).
#include "compose.h"

namespace {

constexpr DWORD kErrorResourceNameNotFound = 1814;

struct Cursor {
  char tag[4] = {};  // the handle points inside, never at a table handle's form
};

struct Cursors {
  Cursor all[3];
  HCURSOR shown = nullptr;
};

Cursors& cursors() {
  static Cursors c;
  return c;
}

int index_of(uintptr_t id) {
  switch (id) {
    case 32512:
      return 0;
    case 32514:
      return 1;
    case 32644:
      return 2;
    default:
      return -1;
  }
}

}  // namespace

HCURSOR LoadCursorA(HINSTANCE instance, const char* name) {
  const int i = index_of(reinterpret_cast<uintptr_t>(name));
  if (instance != nullptr || i < 0) {
    SetLastError(kErrorResourceNameNotFound);
    return nullptr;
  }
  return reinterpret_cast<HCURSOR>(cursors().all[i].tag + 1);
}

HCURSOR SetCursor(HCURSOR cursor) {
  Cursors& c = cursors();
  const HCURSOR before = c.shown;
  c.shown = cursor;
  return before;
}

HCURSOR GetCursor() { return cursors().shown; }

UiCursorShape ui_cursor_shape() {
  Cursors& c = cursors();
  if (c.shown == nullptr) return UiCursorShape::none;
  for (int i = 0; i < 3; i++) {
    if (c.shown == reinterpret_cast<HCURSOR>(c.all[i].tag + 1)) return static_cast<UiCursorShape>(i + 1);
  }
  return UiCursorShape::arrow;
}
