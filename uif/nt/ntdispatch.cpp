// The handler list and its walks, the reason table and the accelerator list.
#include "uif/nt/ntdispatch.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <new>

#include "platform/winuser.h"
#include "uif/uifsrc/uifdiag.h"

namespace {

// Routes window messages to registered handlers. Registration appends an entry with its own copy
// of the reason's table row. NtDispatchEvent walks the list from the front and lets matches()
// compare each live entry with the message. A handler may remove entries or dispatch again, so the
// functions share a walk depth, a change flag and a dead count: while a walk runs, removal only
// marks entries, and the outermost walk frees them at its end. A separate list collects
// accelerators until they are taken.
struct Entry {
  NtWidget* owner;
  NtReasonTemplate row;
  NtCallbackFn handler;
  intptr_t client_data;
  Entry* next;
  bool dead;  // removed during a walk; freed when no walk is running
};

constexpr UINT U = WM_USER;
// The position of a row is its reason number, because NtReasonRow indexes the array directly, so
// rows must stay in order. Several reasons share message and code, for instance 10, 22 and 31, and
// then only the owner tells their entries apart.
const NtReasonTemplate kReasons[NT_REASON_COUNT] = {
    {0, 0, 0, 0},
    {1, WM_COMMAND, 1, 0},
    {2, WM_CHILDACTIVATE, 0, 0},
    {3, WM_CLOSE, 0, 0},
    {4, WM_COMMAND, 1, 0},
    {5, WM_CREATE, 0, 0},
    {6, WM_DESTROY, 0, 0},
    {7, WM_COMMAND, 1, 0x300},
    {8, WM_INITMENUPOPUP, 0, 0},
    {9, WM_COMMAND, 1, 2},
    {10, WM_COMMAND, 1, 1},
    {11, WM_SIZE, 0, 0},
    {12, WM_SYSCOMMAND, 0, 0},
    {13, WM_HSCROLL, 0, 0},
    {14, WM_VSCROLL, 0, 0},
    {15, WM_SETFOCUS, 0, 0},
    {16, WM_KILLFOCUS, 0, 0},
    {17, U + 1, 0, 0},
    {18, U + 2, 0, 0},
    {19, U + 3, 0, 0},
    {20, U + 4, 0, 0},
    {21, WM_COMMAND, 1, 2},
    {22, WM_COMMAND, 1, 1},
    {23, WM_PARENTNOTIFY, 0, 0},
    {24, WM_CTLCOLOREDIT, 0, 0},
    {25, WM_CHAR, 0, 0},
    {26, WM_COMMAND, 1, 0x400},
    {27, WM_KEYDOWN, 0, 0},
    {28, WM_MENUSELECT, 1, 0},
    {29, WM_COMMAND, 1, 3},
    {30, WM_COMMAND, 1, 4},
    {31, WM_COMMAND, 1, 1},
    {32, U + 5, 0, 0},
    {33, U + 6, 0, 0},
    {34, U + 7, 0, 0},
    {35, U + 8, 0, 0},
    {36, U + 9, 0, 0},
    {37, U + 10, 0, 0},
    {38, U + 11, 0, 0},
    {39, U + 12, 0, 0},
    {40, U + 13, 0, 0},
    {41, WM_MOVE, 0, 0},
    {42, WM_NCACTIVATE, 0, 0},
    {43, WM_COMMAND, 1, 7},
    {44, WM_COMMAND, 1, 1},
    {45, WM_COMMAND, 1, 2},
    {46, WM_COMMAND, 1, 1},
    {47, WM_ACTIVATE, 0, 0},
    {48, WM_COMMAND, 1, 3},
    {49, WM_COMMAND, 1, 4},
    {50, WM_COMMAND, 1, 0x100},
    {51, WM_COMMAND, 1, 6},
};

// With a static head each real entry has a predecessor, so unlinking the first one needs no
// special case.
Entry g_head{};  // static head; the list starts at g_head.next
// Points at the head while the list is empty. Whoever frees the last entry must move it back, or
// the next append writes into freed memory.
Entry* g_tail = &g_head;
// Number of NtDispatchEvent calls now on the stack; above 0 no entry may be freed.
int32_t g_depth = 0;
int32_t g_changed = 0;
int32_t g_dead = 0;

}  // namespace

const NtReasonTemplate* NtReasonRow(int32_t reason) {
  if (reason < 0 || reason >= NT_REASON_COUNT) return nullptr;
  return &kReasons[reason];
}

// Duplicates are accepted: the same four values added twice are called twice and need two
// removals.
int NtAddCallback(NtWidget* owner, int32_t reason, NtCallbackFn handler, intptr_t client_data) {
  const NtReasonTemplate* row = NtReasonRow(reason);
  if (row == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Attempt to add callback with invalid reason ID = %d",
                          reason);
    return 0;
  }
  Entry* e = new (std::nothrow) Entry{owner, *row, handler, client_data, nullptr, false};
  if (e == nullptr) return 0;
  // Appending during a walk is allowed; that walk reaches the new entry too if it gets that far.
  g_tail->next = e;
  g_tail = e;
  return 1;
}

// Frees the entries removed while walks were running.
static void sweep_dead() {
  Entry* prev = &g_head;
  while (prev->next != nullptr) {
    Entry* e = prev->next;
    if (e->dead) {
      prev->next = e->next;
      delete e;
    } else {
      // Advance only past survivors, so that two dead entries in a row are both freed.
      prev = e;
    }
  }
  g_tail = prev;
  g_dead = 0;
}

int NtRemoveCallback(NtWidget* owner, int32_t reason, NtCallbackFn handler, intptr_t client_data) {
  for (Entry* prev = &g_head; prev->next != nullptr; prev = prev->next) {
    Entry* e = prev->next;
    // Dead entries are passed over, so a second removal during the same walk finds the next
    // duplicate.
    if (e->dead || e->owner != owner || e->row.reason != reason || e->handler != handler ||
        e->client_data != client_data)
      continue;
    if (g_depth > 0) {
      // A walk may hold this entry or its successor: free it at depth 0.
      e->dead = true;
      ++g_dead;
      g_changed = 1;
    } else {
      prev->next = e->next;
      if (g_tail == e) g_tail = prev;
      delete e;
    }
    return 1;
  }
  return 0;
}

void NtForgetCallbacksOf(NtWidget* owner) {
  if (owner == nullptr) return;
  for (Entry* prev = &g_head; prev->next != nullptr;) {
    Entry* e = prev->next;
    if (e->owner != owner) {
      prev = e;
      continue;
    }
    // Unlike NtRemoveCallback this leaves g_changed alone, so running walks continue with the
    // other owners' handlers. An entry already dead is not counted twice.
    if (g_depth > 0) {
      // A walk may hold it: it stays in the list, with no owner to read.
      if (!e->dead) ++g_dead;
      e->dead = true;
      e->owner = nullptr;
      prev = e;
    } else {
      prev->next = e->next;
      if (g_tail == e) g_tail = prev;
      delete e;
    }
  }
}

int NtRemoveCallbackQuiet(NtWidget* owner, int32_t reason, NtCallbackFn handler,
                          intptr_t client_data) {
  // NtRemoveCallback raises the flag during a walk. Putting the old value back hides this removal
  // but keeps an earlier, non-quiet one pending.
  int32_t before = g_changed;
  NtRemoveCallback(owner, reason, handler, client_data);
  g_changed = g_depth > 0 ? before : 0;
  return 1;
}

// Turns messages away before the list is walked. A table row with a new message must also be
// admitted here, or its handlers do not run.
static bool is_dispatched(UINT m) {
  switch (m) {
    case WM_CREATE: case WM_DESTROY: case WM_MOVE: case WM_SIZE: case WM_ACTIVATE:
    case WM_SETFOCUS: case WM_KILLFOCUS: case WM_CLOSE: case WM_CHILDACTIVATE:
    case WM_NCACTIVATE: case WM_KEYDOWN: case WM_CHAR: case WM_COMMAND: case WM_SYSCOMMAND:
    case WM_HSCROLL: case WM_VSCROLL: case WM_INITMENUPOPUP: case WM_MENUSELECT:
    case WM_CTLCOLOREDIT: case WM_PARENTNOTIFY:
      return true;
    default:
      return m >= WM_USER + 1 && m <= WM_USER + 13;
  }
}

static bool matches(Entry* e, HWND window, UINT message, WPARAM wparam) {
  NtWidget* w = e->owner;
  if (w == nullptr) return false;
  switch (w->kind) {
    case NT_KIND_CASCADE:
      // For WM_INITMENUPOPUP wparam is the handle of the menu about to open, which is compared
      // with the one in control.
      return w->window == window && e->row.message == message &&
             reinterpret_cast<WPARAM>(w->control) == wparam;
    case NT_KIND_WINDOW:
      // Matching has a side effect here: a record without a window adopts the one being created,
      // if its id agrees. An MDI child takes over the window's id instead. This happens before the
      // entry's own message is compared.
      if (message == WM_CREATE && w->window == nullptr) {
        int32_t id = static_cast<int32_t>(GetWindowLongPtr(window, GWL_ID));
        if (!w->mdi_child && w->id == id) {
          w->window = window;
        } else if (w->mdi_child) {
          w->window = window;
          w->id = id;
        }
      }
      [[fallthrough]];
    case NT_KIND_MAIN_FRAME:
    case NT_KIND_MENU_BAR:
    case NT_KIND_MENU_ITEM:
      if (w->window != window || e->row.message != message) return false;
      // WM_COMMAND carries the id in the low word and the notification code in the high word. With
      // code 0x300, wparam 0x0300012C matches an owner whose id is 300.
      if (e->row.by_id) {
        if (static_cast<int32_t>(wparam & 0xFFFF) != (w->id & 0xFFFF)) return false;
        if (static_cast<int32_t>((wparam >> 16) & 0xFFFF) != e->row.code) return false;
      }
      return true;
    default:
      return false;
  }
}

int NtDispatchEvent(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!is_dispatched(message)) return 0;
  ++g_depth;
  int count = 0;
  int32_t go_on = 1;
  // Reading e->next after the handler is valid because nothing is freed while g_depth is above 0.
  for (Entry* e = g_head.next; e != nullptr && go_on == 1; e = e->next) {
    if (e->dead || !matches(e, window, message, wparam)) continue;
    NtEventData data{message, wparam, lparam};
    go_on = e->handler(e->owner, e->client_data, &data);
    ++count;
    // A removal ends this walk. A nested walk leaves the flag set so that the walks around it stop
    // as well; the outermost clears it.
    if (g_changed) {
      go_on = 0;
      if (g_depth == 1) g_changed = 0;
    }
  }
  if (--g_depth == 0) {
    g_changed = 0;
    if (g_dead > 0) sweep_dead();
  }
  return count;
}

int NtCallbackCount() {
  int n = 0;
  for (Entry* e = g_head.next; e != nullptr; e = e->next) ++n;
  return n;
}

namespace {
struct AccelNode {
  ACCEL accel;
  AccelNode* next;
};
AccelNode* g_accels = nullptr;
}  // namespace

int32_t NtKeyNameToVirtualKey(const char* name) {
  if (name == nullptr) name = "";
  size_t len = std::strlen(name);
  // Function keys are numbered upwards from 112 for F1, so F5 gives 111 + 5 = 116. The F must be
  // upper case.
  if (name[0] == 'F' && len <= 3) {
    int32_t v = 0;
    for (const char* p = name + 1; std::isdigit(static_cast<unsigned char>(*p)); ++p)
      v = v * 10 + (*p - '0');
    return 111 + v;
  }
  if (strcasecmp(name, "DEL") == 0) return 46;
  _uif_print_diagnostic(UIF_DIAG_WARNING, "Unknown keycode <%s> in shortcut", name);
  return 0;
}

void NtAddAccelerator(const char* name, int shift, int ctrl, int alt, int32_t id) {
  AccelNode* n = new (std::nothrow) AccelNode{};
  if (n == nullptr) return;
  n->accel.fVirt = static_cast<BYTE>(NT_FVIRTKEY | (shift ? NT_FSHIFT : 0) |
                                     (ctrl ? NT_FCONTROL : 0) | (alt ? NT_FALT : 0));
  bool single = name != nullptr && name[0] != '\0' && name[1] == '\0';
  // Virtual-key codes of digits and capital letters equal their character codes, so "S" is stored
  // as 83.
  n->accel.key = static_cast<WORD>(single ? static_cast<unsigned char>(name[0])
                                          : NtKeyNameToVirtualKey(name));
  n->accel.cmd = static_cast<WORD>(id);
  n->next = g_accels;
  g_accels = n;
}

int NtAcceleratorCount() {
  int n = 0;
  for (AccelNode* a = g_accels; a != nullptr; a = a->next) ++n;
  return n;
}

int NtTakeAccelerators(ACCEL* out, int capacity) {
  int n = 0;
  while (g_accels != nullptr) {
    AccelNode* a = g_accels;
    // Nodes beyond the capacity are freed without being copied, so size the array with
    // NtAcceleratorCount first.
    if (n < capacity) out[n++] = a->accel;
    g_accels = a->next;
    delete a;
  }
  return n;
}
