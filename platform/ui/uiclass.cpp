// Window classes: registration, look-up ignoring case, class words.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "uictl.h"
#include "uiwindow.h"

namespace {

// Keeps the registered window classes in one process-wide list of owned records and answers the
// Win32 class calls from it. Look-ups by name or atom go through ui_class_find, which first makes
// sure the built-in controls are registered, so an application class can never get in ahead of
// them. Windows point straight at their class record, so unregistering is refused while the record
// still counts windows. Reading and changing class words share one decoder, class_word, and
// changes take effect on the record that all windows of the class use.
constexpr int kExtraMax = 4096;  // bytes of class or window extra words

struct Classes {
  // Owned through pointers, so a UiClass keeps its address while the vector grows; windows and the
  // handle table rely on that.
  std::vector<std::unique_ptr<UiClass>> list;
  // Only ever counts up, also across ui_classes_reset, so an atom of a dropped class is not handed
  // out again.
  ATOM next_atom = 0xC000;  // atoms of registered classes start there
};

// Allocated once and not freed, so the list stays usable while other static objects are being
// destroyed at exit.
Classes& classes() {
  static Classes* c = new Classes;
  return *c;
}

UiClass* class_of(HWND hwnd) {
  UiWindow* window = ui_window_from_handle(hwnd);
  return window == nullptr ? nullptr : window->cls;
}

// The slot of a non-negative class word offset, or -1 (1413 set).
int extra_slot(const UiClass* cls, int index) {
  if (index < 0 || index % 4 != 0 || index + 4 > cls->class_extra) {
    SetLastError(ERROR_INVALID_INDEX);
    return -1;
  }
  // Offsets count in steps of four bytes, but each step owns a whole LONG_PTR. With class_extra 8,
  // offsets 0 and 4 give slots 0 and 1, while offset 8 fails because 8 + 4 > 8.
  return index / 4;
}

// Reads one class word into value. slot is set only for extra words and stays as the caller left
// it for the named ones, which is how set_class_word tells the two apart.
bool class_word(UiClass* cls, int index, LONG_PTR** slot, LONG_PTR* value) {
  switch (index) {
    case GCL_STYLE:
      *value = cls->style;
      return true;
    case GCLP_WNDPROC:
      *value = reinterpret_cast<LONG_PTR>(cls->proc);
      return true;
    case GCL_CBWNDEXTRA:
      *value = cls->window_extra;
      return true;
    case GCL_CBCLSEXTRA:
      *value = cls->class_extra;
      return true;
    case GCLP_HMODULE:
      *value = reinterpret_cast<LONG_PTR>(cls->instance);
      return true;
    case GCLP_HICON:
      *value = reinterpret_cast<LONG_PTR>(cls->icon);
      return true;
    case GCLP_HCURSOR:
      *value = reinterpret_cast<LONG_PTR>(cls->cursor);
      return true;
    case GCLP_HBRBACKGROUND:
      *value = reinterpret_cast<LONG_PTR>(cls->background);
      return true;
    case GCW_ATOM:
      *value = cls->atom;
      return true;
    default:
      break;
  }
  const int at = extra_slot(cls, index);
  if (at < 0) return false;
  *slot = &cls->extra[static_cast<size_t>(at)];
  *value = **slot;
  return true;
}

LONG_PTR set_class_word(HWND hwnd, int index, LONG_PTR value) {
  UiClass* cls = class_of(hwnd);
  if (cls == nullptr) return 0;
  LONG_PTR* slot = nullptr;
  LONG_PTR old = 0;
  // Fetches the old value first, since that is the return value; a bad index has already set the
  // error by this point.
  if (!class_word(cls, index, &slot, &old)) return 0;
  switch (index) {
    case GCL_STYLE:
      cls->style = static_cast<UINT>(value);
      break;
    case GCLP_WNDPROC:
      cls->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GCLP_HICON:
      cls->icon = reinterpret_cast<HICON>(value);
      break;
    case GCLP_HCURSOR:
      cls->cursor = reinterpret_cast<HCURSOR>(value);
      break;
    case GCLP_HBRBACKGROUND:
      cls->background = reinterpret_cast<HBRUSH>(value);
      break;
    default:
      if (slot == nullptr) {
        SetLastError(ERROR_INVALID_INDEX);  // sizes, module and atom are fixed
        return 0;
      }
      *slot = value;
      break;
  }
  return old;
}

}  // namespace

// A value up to 0xFFFF is an atom passed in place of a name pointer, so it is compared as a number
// and never read as a string. The pointer returned is owned by the list and ends with the class.
UiClass* ui_class_find(const char* name) {
  if (name == nullptr) return nullptr;
  ui_controls_register();  // the layer's own controls are always there
  const auto atom = reinterpret_cast<uintptr_t>(name);
  for (const auto& cls : classes().list) {
    if (atom <= 0xFFFF ? cls->atom == atom : strcasecmp(cls->name.c_str(), name) == 0) {
      return cls.get();
    }
  }
  return nullptr;
}

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpszClassName[0] == '\0' ||
      reinterpret_cast<uintptr_t>(wc->lpszClassName) <= 0xFFFF || wc->lpfnWndProc == nullptr ||
      wc->cbClsExtra < 0 || wc->cbWndExtra < 0 || wc->cbClsExtra > kExtraMax ||
      wc->cbWndExtra > kExtraMax || strlen(wc->lpszClassName) > 255) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // This look-up also registers the built-in controls on first use, so a class named "button" is
  // refused: the comparison ignores case and "Button" is already there.
  if (ui_class_find(wc->lpszClassName) != nullptr) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  Classes& c = classes();
  // Stops before 0xFFFF is given out; the last atom a class can get is 0xFFFE.
  if (c.next_atom == 0xFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);  // every atom is taken
    return 0;
  }
  auto cls = std::make_unique<UiClass>();
  cls->name = wc->lpszClassName;
  cls->style = wc->style;
  cls->proc = wc->lpfnWndProc;
  cls->class_extra = wc->cbClsExtra;
  cls->window_extra = wc->cbWndExtra;
  cls->instance = wc->hInstance;
  cls->icon = wc->hIcon;
  cls->cursor = wc->hCursor;
  cls->background = wc->hbrBackground;
  if (wc->lpszMenuName != nullptr && reinterpret_cast<uintptr_t>(wc->lpszMenuName) > 0xFFFF) {
    cls->menu_name = wc->lpszMenuName;
  }
  // Rounds down to whole slots: 6 bytes give one slot, and extra_slot refuses offset 4 for the
  // same size, so the two stay in step.
  cls->extra.assign(static_cast<size_t>(wc->cbClsExtra / 4), 0);
  cls->handle = ui_handle_new(UiKind::window_class, cls.get());
  // Leaving here drops the unlisted record, and no atom has been used up yet.
  if (cls->handle == nullptr) return 0;
  cls->atom = c.next_atom++;
  const ATOM atom = cls->atom;
  c.list.push_back(std::move(cls));
  ui_publish_install_hook();
  return atom;
}

BOOL UnregisterClassA(const char* name, HINSTANCE) {
  UiClass* cls = ui_class_find(name);
  if (cls == nullptr) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return 0;
  }
  if (cls->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return 0;
  }
  // The handle was made for this record, so it is freed before the erase below destroys the
  // record.
  ui_handle_free(cls->handle, UiKind::window_class);
  auto& list = classes().list;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == cls) {
      list.erase(it);
      break;
    }
  }
  return 1;
}

// The name pointers handed out point into the class record itself, so they hold only until the
// class is unregistered. Success is the class atom, which is never 0.
BOOL GetClassInfoA(HINSTANCE, const char* name, WNDCLASSA* out) {
  const UiClass* cls = ui_class_find(name);
  if (cls == nullptr || out == nullptr) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return 0;
  }
  out->style = cls->style;
  out->lpfnWndProc = cls->proc;
  out->cbClsExtra = cls->class_extra;
  out->cbWndExtra = cls->window_extra;
  out->hInstance = cls->instance;
  out->hIcon = cls->icon;
  out->hCursor = cls->cursor;
  out->hbrBackground = cls->background;
  out->lpszMenuName = cls->menu_name.empty() ? nullptr : cls->menu_name.c_str();
  out->lpszClassName = cls->name.c_str();
  return cls->atom;
}

int GetClassNameA(HWND hwnd, char* buffer, int size) {
  const UiClass* cls = class_of(hwnd);
  if (cls == nullptr || buffer == nullptr || size <= 0) return 0;
  // size counts the terminator: "ComboBox" into a buffer of 4 gives "Com" and the answer 3.
  const size_t length = std::min(cls->name.size(), static_cast<size_t>(size - 1));
  memcpy(buffer, cls->name.data(), length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}

ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) {
  UiClass* cls = class_of(hwnd);
  if (cls == nullptr) return 0;
  LONG_PTR* slot = nullptr;
  LONG_PTR value = 0;
  return class_word(cls, index, &slot, &value) ? static_cast<ULONG_PTR>(value) : 0;
}

DWORD GetClassLongA(HWND hwnd, int index) {
  // Cuts the word to a DWORD; words that hold pointers need GetClassLongPtrA where pointers are
  // wider.
  return static_cast<DWORD>(GetClassLongPtrA(hwnd, index));
}

ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  return static_cast<ULONG_PTR>(set_class_word(hwnd, index, value));
}

DWORD SetClassLongA(HWND hwnd, int index, LONG value) {
  return static_cast<DWORD>(set_class_word(hwnd, index, value));
}

// Does not look at the window count, so windows of the dropped classes must be gone before this
// runs.
void ui_classes_reset() {
  // The layer's own control classes stay registered.
  auto& list = classes().list;
  for (auto it = list.begin(); it != list.end();) {
    if ((*it)->system) {
      ++it;
      continue;
    }
    ui_handle_free((*it)->handle, UiKind::window_class);
    // erase answers the next element, which is why the loop header has no increment.
    it = list.erase(it);
  }
}
