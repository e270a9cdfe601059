// Menus as data (items with flags, ids, texts and submenus), the menu loop
// as a state of the window manager, and the driver that walks it by item
// texts the way a user would.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "surface.h"
#include "text.h"
#include "textdraw.h"
#include "uictl.h"
#include "uimenu.h"
#include "uiwindow.h"

namespace {

// The type and state bits an Item may keep. make_item masks its flags with these two sets, so
// MF_BYPOSITION, which says how to find an item and not what it is, never gets stored.
constexpr UINT kTypeFlags = MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR | MF_POPUP;
constexpr UINT kStateFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_MENUBREAK |
                             MF_MENUBARBREAK;
constexpr int kBarPad = 6;      // pixels each side of a bar item's text
constexpr int kPopupPad = 20;   // pixels each side of a popup item's text

// `id` and `sub` exclude each other: a popup item keeps id 0 and is told apart by a non-null
// `sub`. `text` and `data` exclude each other in the same way, so a bitmap or owner-draw item has
// an empty label.
struct Item {
  UINT flags = 0;  // MF_* type and state, without MF_BYPOSITION
  UINT_PTR id = 0;
  HMENU sub = nullptr;
  std::string text;       // a string item's text
  UINT_PTR data = 0;      // a bitmap or owner-draw item's value
};

// The record behind an HMENU. It keeps its own handle so that destroy_menu, which is given only
// the record, can release both.
struct Menu {
  std::vector<Item> items;
  bool popup = false;
  HMENU handle = nullptr;
};

Menu* menu_of(HMENU menu) { return ui_handle_record<Menu>(menu, UiKind::menu); }

HMENU new_menu(bool popup) {
  auto* m = new Menu;
  m->popup = popup;
  m->handle = static_cast<HMENU>(ui_handle_new(UiKind::menu, m));
  // Without a handle nobody could reach the record again, so it is freed here and the caller gets
  // null.
  if (m->handle == nullptr) {
    delete m;
    return nullptr;
  }
  return m->handle;
}

// Frees a menu and, depth first, the submenus its items hold. `seen` is shared by the whole
// recursion, which also stops a menu that contains itself from recursing for ever.
void destroy_menu(Menu* m, std::set<Menu*>* seen) {
  if (!seen->insert(m).second) return;  // a menu reached twice is freed once
  for (Item& item : m->items) {
    if (item.sub == nullptr) continue;
    // A submenu may have been destroyed on its own while the item still holds its handle. The
    // lookup then gives no record and the item is passed over.
    if (Menu* sub = static_cast<Menu*>(ui_handle_peek(item.sub, UiKind::menu))) destroy_menu(sub, seen);
  }
  ui_handle_free(m->handle, UiKind::menu);
  delete m;
}

// The menu and index of an item: by position, or by command through the
// submenus (depth first, as Win32 looks).
bool find_command(Menu* m, UINT id, Menu** where, int* index, int depth) {
  if (depth > 32) return false;  // a menu inside itself ends the search
  for (size_t i = 0; i < m->items.size(); i++) {
    Item& item = m->items[i];
    // A popup item is never matched by id; only its contents are searched, at the point where the
    // item stands. If an id occurs twice, the first one met in this order wins.
    if (item.sub != nullptr) {
      Menu* sub = static_cast<Menu*>(ui_handle_peek(item.sub, UiKind::menu));
      if (sub != nullptr && find_command(sub, id, where, index, depth + 1)) return true;
    } else if (item.id == id && !(item.flags & MF_SEPARATOR)) {
      *where = m;
      *index = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

// Shared lookup for the calls that take a position or a command id. `where` may come back as a
// submenu of `menu`, so callers must edit `*where` and not the menu they were given. Both outputs
// are set only when the result is true.
bool find_item(HMENU menu, UINT position, UINT flags, Menu** where, int* index) {
  Menu* m = menu_of(menu);
  if (m == nullptr) return false;
  if (flags & MF_BYPOSITION) {
    if (position >= m->items.size()) return false;
    *where = m;
    *index = static_cast<int>(position);
    return true;
  }
  return find_command(m, position, where, index, 0);
}

// Builds an item from AppendMenu/InsertMenu/ModifyMenu arguments; false for
// a popup that is not a menu.
bool make_item(UINT flags, UINT_PTR value, const char* text, Item* out) {
  // MF_HILITE is dropped because the highlight belongs to the open menu loop (Level::hilite), not
  // to the stored item.
  out->flags = flags & (kTypeFlags | kStateFlags) & ~MF_HILITE;
  if (flags & MF_POPUP) {
    out->sub = reinterpret_cast<HMENU>(value);
    // A false return leaves `out` half filled, so callers must discard it.
    if (menu_of(out->sub) == nullptr) return false;
  } else {
    out->id = value;
  }
  if (flags & (MF_BITMAP | MF_OWNERDRAW)) {
    out->data = reinterpret_cast<UINT_PTR>(text);  // a value, never read as text
  } else if (!(flags & MF_SEPARATOR) && text != nullptr) {
    out->text = text;
  }
  return true;
}

// An item's text up to any TAB (the accelerator's part).
std::string label_of(const Item& item) {
  // Ampersands stay in: "&Open\tCtrl+O" gives "&Open". shown_of and mnemonic_of interpret them
  // later, and win_ui_menu_choose compares against this form.
  const size_t tab = item.text.find('\t');
  return tab == std::string::npos ? item.text : item.text.substr(0, tab);
}

// The text as shown: without the single ampersands.
std::string shown_of(const Item& item) {
  std::string label = label_of(item);
  std::string out;
  for (size_t i = 0; i < label.size(); i++) {
    // Skipping the ampersand and copying whatever follows handles both cases: "&File" becomes
    // "File" and "A && B" becomes "A & B". A lone ampersand at the very end has nothing after it
    // and is kept.
    if (label[i] == '&' && i + 1 < label.size()) i++;
    out.push_back(label[i]);
  }
  return out;
}

// Returns the lower-cased letter after the first single ampersand, or 0 if there is none. In "A &&
// E&xit" the doubled ampersand is stepped over as a pair and the result is 'x'.
char mnemonic_of(const Item& item) {
  const std::string label = label_of(item);
  for (size_t i = 0; i + 1 < label.size(); i++) {
    if (label[i] != '&') continue;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII letters.
    if (label[i + 1] != '&') return static_cast<char>(tolower(static_cast<unsigned char>(label[i + 1])));
    i++;
  }
  return 0;
}

// ---- The menu loop ----

struct Level {
  HMENU menu = nullptr;
  int hilite = -1;
  RECT rect = {0, 0, 0, 0};  // a popup's screen rectangle
};

// The state of the one menu loop. Level d + 1 is the popup of the item highlighted in level d, so
// shrinking `levels` closes popups from the deepest up.
struct Loop {
  HWND owner = nullptr;
  std::vector<Level> levels;  // the bar first, then the open popups
  bool pressed = false;       // a button went down inside the menus
};

// The object is created once and never freed. Closing the loop assigns a fresh Loop into it, so a
// `Loop&` held across a sent message still refers to the current state, though its levels may be
// gone.
Loop& loop() {
  static auto* l = new Loop;
  return *l;
}

// Handlers of the messages sent from here can close the menu, so the code asks this again after
// sending and before it touches `levels`.
bool open() { return loop().owner != nullptr && !loop().levels.empty(); }

int item_height(const Item& item) {
  const int h = GetSystemMetrics(SM_CYMENU);
  return (item.flags & MF_SEPARATOR) ? h / 2 : h;
}

// The text after an item's TAB, drawn right-aligned (the accelerator).
std::string accel_of(const Item& item) {
  const size_t tab = item.text.find('\t');
  return tab == std::string::npos ? std::string() : item.text.substr(tab + 1);
}

// Sizes a popup whose top-left corner is at `at`. Labels and accelerators form two columns, each
// as wide as its widest entry: with a 50 pixel label and a 30 pixel accelerator the width is 50 +
// 20 + 30 + 2 * 20 = 140.
RECT popup_rect(const Menu* m, POINT at) {
  int width = 0;
  int accel = 0;
  int height = 0;
  for (const Item& item : m->items) {
    const std::string shown = shown_of(item);
    width = std::max(width, ui_ctl_text_width(shown.data(), static_cast<int>(shown.size())));
    const std::string after = accel_of(item);
    accel = std::max(accel, ui_ctl_text_width(after.data(), static_cast<int>(after.size())));
    height += item_height(item);
  }
  if (accel > 0) width += kPopupPad + accel;
  // The 2 extra pixels of height are the frame's top and bottom lines; popup_item_rect starts one
  // pixel down to match.
  return {at.x, at.y, at.x + width + 2 * kPopupPad, at.y + height + 2};
}

// Walks the items from the top, since separators are only half as high. With a 20 pixel row, items
// of 20, 10 (a separator) and 20 put index 2 at 31 to 51 below the popup's top. Drawing and hit
// testing both use this, which keeps them in step.
RECT popup_item_rect(const Level& level, int index) {
  const Menu* m = static_cast<Menu*>(ui_handle_peek(level.menu, UiKind::menu));
  RECT r = {level.rect.left, level.rect.top + 1, level.rect.right, level.rect.top + 1};
  if (m == nullptr) return r;
  for (int i = 0; i <= index && i < static_cast<int>(m->items.size()); i++) {
    r.top = r.bottom;
    r.bottom = r.top + item_height(m->items[static_cast<size_t>(i)]);
  }
  return r;
}

void send_owner(UINT message, WPARAM wparam, LPARAM lparam) {
  // The owner is looked up for each message because an earlier one may have destroyed it; the
  // message is then dropped.
  if (UiWindow* w = ui_window_peek(loop().owner)) ui_send(w, message, wparam, lparam);
}

// Closes the loop: WM_MENUSELECT with 0xFFFF and no menu.
void close_loop() {
  if (!open()) return;
  HWND owner = loop().owner;
  // The state is cleared before the message goes out, so a handler already sees the menu as closed
  // and a nested close_loop returns at once.
  loop() = Loop();
  if (UiWindow* w = ui_window_peek(owner)) ui_send(w, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
}

int next_item(const Menu* m, int from, int step);

// Highlights item `index` of level `depth`, closing deeper popups and
// opening the item's own popup (WM_INITMENUPOPUP first, so items added there
// are shown and can be chosen).
void hilite(size_t depth, int index, bool mouse, bool open_popup = true) {
  Loop& l = loop();
  if (depth >= l.levels.size()) return;
  // Closing the deeper popups comes before the index check, so even an invalid index leaves this
  // level as the deepest one.
  l.levels.resize(depth + 1);
  Level& level = l.levels[depth];
  Menu* m = static_cast<Menu*>(ui_handle_peek(level.menu, UiKind::menu));
  if (m == nullptr || index < 0 || index >= static_cast<int>(m->items.size())) return;
  level.hilite = index;
  // A copy, because the owner's handlers for the messages below may add, change or delete items
  // and so invalidate a reference into the vector.
  const Item item = m->items[static_cast<size_t>(index)];
  const HMENU menu = level.menu;
  const UINT flags = (item.flags & ~MF_HILITE) | MF_HILITE | (mouse ? MF_MOUSESELECT : 0);
  // WM_MENUSELECT carries the item's position for a popup item and its command id for the others.
  const WORD what = item.sub != nullptr ? static_cast<WORD>(index) : static_cast<WORD>(item.id);
  send_owner(WM_MENUSELECT, MAKEWPARAM(what, static_cast<WORD>(flags)), reinterpret_cast<LPARAM>(menu));
  if (!open() || !open_popup || item.sub == nullptr || (item.flags & (MF_GRAYED | MF_DISABLED))) {
    return;
  }
  send_owner(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(item.sub), MAKELPARAM(static_cast<WORD>(index), 0));
  // The WM_INITMENUPOPUP handler may have closed the loop or destroyed the submenu, so both are
  // checked before a popup is measured.
  if (!open() || menu_of(item.sub) == nullptr) return;
  // The popup opens below a bar item, or beside a popup item.
  RECT from;
  POINT at;
  if (depth == 0) {
    ui_menu_bar_item_rect(l.owner, index, &from);
    at = {from.left, from.bottom};
  } else {
    from = popup_item_rect(l.levels[depth], index);
    at = {from.right, from.top};
  }
  Level next;
  next.menu = item.sub;
  // Measured only now, after WM_INITMENUPOPUP, so that items the owner has just added count
  // towards the size.
  next.rect = popup_rect(menu_of(item.sub), at);
  // May reallocate `levels`, after which the `level` reference above must not be used.
  l.levels.push_back(next);
}

// Opens the popup of a highlighted item from the keyboard: its first item
// is highlighted too.
void open_by_key(size_t depth, int index) {
  hilite(depth, index, false);
  Loop& l = loop();
  // Exactly one level more than `depth` shows that hilite really opened the popup. A greyed item,
  // a plain command or a handler that closed the menu leaves another size, and nothing further is
  // highlighted.
  if (!open() || l.levels.size() != depth + 2) return;
  const Menu* sub = static_cast<Menu*>(ui_handle_peek(l.levels.back().menu, UiKind::menu));
  const int first = sub == nullptr ? -1 : next_item(sub, -1, 1);
  if (first >= 0) hilite(depth + 1, first, false);
}

// `none` stands for a separator or an index that does not exist. `popup` says the item has a
// submenu, not that the submenu is now showing, as the owner may have closed the menu meanwhile.
enum class Chosen { command, popup, greyed, none };

// Chooses item `index` of level `depth`: a popup opens, a greyed item does
// nothing, a command closes the loop and posts WM_COMMAND (id, 0).
Chosen choose(size_t depth, int index, bool mouse) {
  Loop& l = loop();
  if (depth >= l.levels.size()) return Chosen::none;
  const Menu* m = static_cast<Menu*>(ui_handle_peek(l.levels[depth].menu, UiKind::menu));
  if (m == nullptr || index < 0 || index >= static_cast<int>(m->items.size())) return Chosen::none;
  const Item item = m->items[static_cast<size_t>(index)];
  if (item.flags & MF_SEPARATOR) return Chosen::none;
  if (item.flags & (MF_GRAYED | MF_DISABLED)) return Chosen::greyed;
  if (item.sub != nullptr) {
    // If the item's popup is already showing it is left alone. That is the usual case on a button
    // release, as the press opened it; opening it again would repeat WM_INITMENUPOPUP and lose the
    // highlight inside.
    if (l.levels.size() <= depth + 1 || l.levels[depth].hilite != index) {
      if (mouse) {
        hilite(depth, index, true);
      } else {
        open_by_key(depth, index);
      }
    }
    return Chosen::popup;
  }
  // Saved first because close_loop clears the owner. The order matters to the owner too: it gets
  // the closing WM_MENUSELECT before WM_COMMAND, which is posted and so handled later from the
  // message queue.
  HWND owner = l.owner;
  close_loop();
  PostMessageA(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(item.id), 0), 0);
  return Chosen::command;
}

// Begins a loop on the menu bar of the window's top window, ending a loop that was already open.
// False means there is no usable bar, or that the owner closed the menu while handling
// WM_INITMENU.
bool start(UiWindow* w) {
  if (w == nullptr) return false;
  w = ui_window_top(w);
  if (w->menu == nullptr || menu_of(w->menu) == nullptr) return false;
  close_loop();
  Loop& l = loop();
  l.owner = w->hwnd;
  // The levels are set up before WM_INITMENU is sent, so a handler that asks already finds the
  // menu open.
  l.levels.assign(1, Level{w->menu, -1, {0, 0, 0, 0}});
  ui_send(w, WM_INITMENU, reinterpret_cast<WPARAM>(w->menu), 0);
  return open();
}

// The level and item under a screen point (depth -1 when outside).
void item_at(POINT pt, int* depth, int* index) {
  Loop& l = loop();
  *depth = -1;
  *index = -1;
  // Runs from the deepest popup down to level 1, so where popups overlap the one drawn last wins.
  // With three levels, d takes the values 2 and 1; the bar is tested afterwards.
  for (size_t d = l.levels.size(); d-- > 1;) {
    if (!PtInRect(&l.levels[d].rect, pt)) continue;
    const Menu* m = static_cast<Menu*>(ui_handle_peek(l.levels[d].menu, UiKind::menu));
    *depth = static_cast<int>(d);
    for (int i = 0; m != nullptr && i < static_cast<int>(m->items.size()); i++) {
      RECT r = popup_item_rect(l.levels[d], i);
      if (PtInRect(&r, pt)) *index = i;
    }
    return;
  }
  const Menu* bar = static_cast<Menu*>(ui_handle_peek(l.levels[0].menu, UiKind::menu));
  for (int i = 0; bar != nullptr && i < static_cast<int>(bar->items.size()); i++) {
    RECT r;
    if (ui_menu_bar_item_rect(l.owner, i, &r) && PtInRect(&r, pt)) {
      *depth = 0;
      *index = i;
    }
  }
}

// Steps from `from` to the next item that is not a separator, wrapping at both ends; -1 if the
// menu has none.
int next_item(const Menu* m, int from, int step) {
  const int n = static_cast<int>(m->items.size());
  if (n == 0) return -1;
  int i = from;
  for (int tries = 0; tries < n; tries++) {
    // Adding n before the second remainder keeps the index from going negative: with 4 items,
    // stepping back from 0 gives (-1 + 4) % 4 = 3, and stepping on from 3 gives 0. Starting at -1
    // with step 1 gives item 0.
    i = ((i + step) % n + n) % n;
    if (!(m->items[static_cast<size_t>(i)].flags & MF_SEPARATOR)) return i;
  }
  return -1;
}

// Acts on a typed letter in the deepest open menu. `c` must not be 0, since mnemonic_of returns 0
// for items without a mnemonic and the first of those would match. The result is true in each
// case: the key is used up even when nothing matches.
bool mnemonic(char c) {
  Loop& l = loop();
  const size_t depth = l.levels.size() - 1;
  const Menu* m = static_cast<Menu*>(ui_handle_peek(l.levels[depth].menu, UiKind::menu));
  if (m == nullptr) return true;
  const char want = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  for (int i = 0; i < static_cast<int>(m->items.size()); i++) {
    if (mnemonic_of(m->items[static_cast<size_t>(i)]) != want) continue;
    // Highlights without opening, so the owner gets WM_MENUSELECT and choose() then does the
    // opening. If hilite opened the popup itself, choose() would find it showing and its first
    // item would not be highlighted.
    hilite(depth, i, false, false);
    if (open()) choose(depth, i, false);
    return true;
  }
  MessageBeep(0);
  return true;
}

// Handles a key that moves through the menus. Needs an open loop, since the deepest level is taken
// as size minus one.
bool key(WPARAM vk) {
  Loop& l = loop();
  const size_t depth = l.levels.size() - 1;
  const Menu* m = static_cast<Menu*>(ui_handle_peek(l.levels[depth].menu, UiKind::menu));
  const Menu* bar = static_cast<Menu*>(ui_handle_peek(l.levels[0].menu, UiKind::menu));
  if (m == nullptr || bar == nullptr) {
    close_loop();
    return true;
  }
  switch (vk) {
    case VK_ESCAPE:
      if (depth == 0) {
        close_loop();
      } else {
        // Drops only the deepest popup; the level above keeps its highlight and receives the next
        // key.
        l.levels.resize(depth);
      }
      return true;
    case VK_MENU:
    case VK_F10:
      close_loop();
      return true;
    case VK_LEFT:
    case VK_RIGHT: {
      const int step = vk == VK_RIGHT ? 1 : -1;
      // In a nested popup, Left goes back to the parent popup. From a first-level popup it moves
      // along the bar instead.
      if (depth >= 2 && vk == VK_LEFT) {
        l.levels.resize(depth);
        return true;
      }
      const bool popup_open = depth >= 1;
      const int to = next_item(bar, l.levels[0].hilite, step);
      if (to < 0) return true;
      // Moving along the bar keeps its mode: if a popup was showing, the neighbour's popup opens
      // in its place, otherwise only the highlight moves.
      if (popup_open) {
        open_by_key(0, to);
      } else {
        hilite(0, to, false, false);
      }
      return true;
    }
    case VK_UP:
    case VK_DOWN: {
      // On the bar itself, Up and Down open the highlighted item's popup through choose().
      if (depth == 0) {
        if (l.levels[0].hilite >= 0) choose(0, l.levels[0].hilite, false);
        return true;
      }
      const int to = next_item(m, l.levels[depth].hilite, vk == VK_DOWN ? 1 : -1);
      if (to >= 0) hilite(depth, to, false);
      return true;
    }
    case VK_RETURN: {
      const int at = l.levels[depth].hilite;
      if (at >= 0) {
        choose(depth, at, false);
      } else if (depth > 0) {
        choose(depth - 1, l.levels[depth - 1].hilite, false);
      }
      return true;
    }
    default:
      return true;  // other keys go nowhere while a menu is open
  }
}

bool mouse(const MSG& msg) {
  int depth;
  int index;
  // The hit test uses msg.pt, which is in screen coordinates like the popup rectangles, so client
  // and non-client messages can be treated alike. The bar lies above the client area, which is why
  // the non-client ones are needed.
  item_at(msg.pt, &depth, &index);
  Loop& l = loop();
  switch (msg.message) {
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
      if (depth < 0) {
        close_loop();  // a click outside closes the menu and is used up
        return true;
      }
      l.pressed = true;
      if (depth == 0 && index >= 0) {
        // Pressing the bar item whose popup is already showing closes the menu, so a second click
        // on it works as a toggle.
        if (l.levels[0].hilite == index && l.levels.size() > 1) {
          close_loop();
        } else {
          hilite(0, index, true);
        }
      } else if (index >= 0) {
        hilite(static_cast<size_t>(depth), index, true);
      }
      return true;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP:
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP:
      // A release chooses only if the press was inside the menus too. Releases over the bar do
      // nothing, so a popup opened by a plain click stays open for a second one.
      if (l.pressed && depth > 0 && index >= 0) choose(static_cast<size_t>(depth), index, true);
      if (open()) loop().pressed = false;
      return true;
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
      // Acts only when the highlight would change; otherwise each small move would send
      // WM_MENUSELECT again and rebuild the item's popup.
      if (depth > 0 && index >= 0 && l.levels[static_cast<size_t>(depth)].hilite != index) {
        hilite(static_cast<size_t>(depth), index, true);
      }
      return true;
    default:
      return true;
  }
}

// Copies a message into the caller's buffer, cut to fit and always terminated. A null buffer or a
// size of 0 means the caller wants no message.
void set_error(char* error, int size, const std::string& text) {
  if (error != nullptr && size > 0) snprintf(error, static_cast<size_t>(size), "%s", text.c_str());
}

}  // namespace

// ---- Menus as data ----

HMENU CreateMenu() { return new_menu(false); }
HMENU CreatePopupMenu() { return new_menu(true); }

BOOL DestroyMenu(HMENU menu) {
  Menu* m = menu_of(menu);
  if (m == nullptr) return 0;
  std::set<Menu*> seen;
  destroy_menu(m, &seen);
  return 1;
}

BOOL IsMenu(HMENU menu) { return ui_handle_peek(menu, UiKind::menu) != nullptr ? 1 : 0; }

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR item, const char* text) {
  // The largest UINT is beyond any real position, and InsertMenuA puts an item with such a
  // position at the end.
  return InsertMenuA(menu, static_cast<UINT>(-1), flags | MF_BYPOSITION, item, text);
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR value, const char* text) {
  Menu* m = menu_of(menu);
  if (m == nullptr) return 0;
  Item item;
  if (!make_item(flags, value, text, &item)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return 0;
  }
  // By position the item goes into `menu` itself. By command it goes in front of the item found,
  // which may be in a submenu, so `where` and `index` are both replaced.
  Menu* where = m;
  int index = static_cast<int>(m->items.size());
  if (flags & MF_BYPOSITION) {
    if (position < m->items.size()) index = static_cast<int>(position);
  } else if (!find_command(m, position, &where, &index, 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  where->items.insert(where->items.begin() + index, std::move(item));
  return 1;
}

BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR value, const char* text) {
  Menu* where;
  int index;
  if (!find_item(menu, position, flags, &where, &index)) return 0;
  Item item;
  // The new item is built before the old one is touched, so a bad popup handle leaves the menu as
  // it was.
  if (!make_item(flags, value, text, &item)) return 0;
  Item& old = where->items[static_cast<size_t>(index)];
  // Passing the same submenu again keeps it alive. Turning a popup item into a plain one leaves
  // item.sub null, so the old submenu is destroyed.
  if (old.sub != nullptr && old.sub != item.sub) DestroyMenu(old.sub);  // as Win32 does
  where->items[static_cast<size_t>(index)] = std::move(item);
  return 1;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  Menu* where;
  int index;
  if (!find_item(menu, position, flags, &where, &index)) return 0;
  where->items.erase(where->items.begin() + index);  // the submenu lives on
  return 1;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  Menu* where;
  int index;
  if (!find_item(menu, position, flags, &where, &index)) return 0;
  // The handle is copied out first, since erasing the item destroys the place it was stored in.
  const HMENU sub = where->items[static_cast<size_t>(index)].sub;
  where->items.erase(where->items.begin() + index);
  if (sub != nullptr) DestroyMenu(sub);
  return 1;
}

int GetMenuItemCount(HMENU menu) {
  const Menu* m = menu_of(menu);
  return m == nullptr ? -1 : static_cast<int>(m->items.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
  const Menu* m = menu_of(menu);
  if (m == nullptr || position < 0 || position >= static_cast<int>(m->items.size())) {
    // Both a missing item and a popup item give this value, so it alone does not tell them apart.
    return static_cast<UINT>(-1);
  }
  const Item& item = m->items[static_cast<size_t>(position)];
  return item.sub != nullptr ? static_cast<UINT>(-1) : static_cast<UINT>(item.id);
}

HMENU GetSubMenu(HMENU menu, int position) {
  const Menu* m = menu_of(menu);
  if (m == nullptr || position < 0 || position >= static_cast<int>(m->items.size())) return nullptr;
  return m->items[static_cast<size_t>(position)].sub;
}

UINT GetMenuState(HMENU menu, UINT position, UINT flags) {
  Menu* where;
  int index;
  if (!find_item(menu, position, flags, &where, &index)) return static_cast<UINT>(-1);
  const Item& item = where->items[static_cast<size_t>(index)];
  UINT state = item.flags & (kTypeFlags | kStateFlags);
  if (item.sub != nullptr) {
    const Menu* sub = static_cast<Menu*>(ui_handle_peek(item.sub, UiKind::menu));
    const UINT count = sub == nullptr ? 0 : static_cast<UINT>(std::min<size_t>(sub->items.size(), 0xFF));
    // The low byte keeps the state bits. A checked popup item with 3 entries gives 0x08 | 0x10 |
    // 0x300 = 0x318. The count is capped at 255 to stay within its byte.
    state = (state & 0xFF) | MF_POPUP | (count << 8);  // Win32: the count in the high byte
  }
  return state;
}

// Returns the stored text with its ampersands and TAB part, cut to fit. "E&xit" into a buffer of 4
// yields "E&x" and the result 3.
int GetMenuStringA(HMENU menu, UINT position, char* buffer, int size, UINT flags) {
  Menu* where;
  int index;
  // Emptied before the lookup, so a caller that ignores a result of 0 still reads a valid string.
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  if (!find_item(menu, position, flags, &where, &index)) return 0;
  const std::string& text = where->items[static_cast<size_t>(index)].text;
  // Without a buffer the result is the full length, not counting the terminator, so a caller can
  // size its buffer first.
  if (buffer == nullptr || size <= 0) return static_cast<int>(text.size());
  const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

DWORD CheckMenuItem(HMENU menu, UINT position, UINT check) {
  Menu* where;
  int index;
  // `check` carries both the new state and MF_BYPOSITION. The value for a missing item cannot be
  // confused with an old state, which is either 0 or MF_CHECKED.
  if (!find_item(menu, position, check, &where, &index)) return static_cast<DWORD>(-1);
  Item& item = where->items[static_cast<size_t>(index)];
  const DWORD old = item.flags & MF_CHECKED;
  item.flags = (item.flags & ~MF_CHECKED) | (check & MF_CHECKED);
  return old;
}

BOOL EnableMenuItem(HMENU menu, UINT position, UINT enable) {
  Menu* where;
  int index;
  if (!find_item(menu, position, enable, &where, &index)) return -1;
  Item& item = where->items[static_cast<size_t>(index)];
  // Returns the old grey bits, so 0 means the item was enabled and -1 that there was no such item.
  const UINT old = item.flags & (MF_GRAYED | MF_DISABLED);
  item.flags = (item.flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(old);
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  if (menu != nullptr && menu_of(menu) == nullptr) return 0;
  // Level 0 of an open loop holds the old bar's handle, so the loop is closed before the bar is
  // exchanged.
  if (open() && loop().owner == hwnd) close_loop();
  return win_ui_set_menu_bar(hwnd, menu);
}

BOOL DrawMenuBar(HWND hwnd) {
  UiWindow* w = ui_window_from_handle(hwnd);
  return w != nullptr ? 1 : 0;
}

// ---- The loop and its driver ----

bool ui_menu_bar_item_rect(HWND hwnd, int position, RECT* out) {
  UiWindow* w = ui_window_peek(hwnd);
  if (w == nullptr || w->menu == nullptr || (w->style & WS_CHILD)) return false;
  const Menu* m = static_cast<Menu*>(ui_handle_peek(w->menu, UiKind::menu));
  if (m == nullptr || position < 0 || position >= static_cast<int>(m->items.size())) return false;
  const RECT client = ui_window_client_screen(w);
  int x = client.left;
  const int height = GetSystemMetrics(SM_CYMENU);
  for (int i = 0; i <= position; i++) {
    const std::string shown = shown_of(m->items[static_cast<size_t>(i)]);
    const int width = ui_ctl_text_width(shown.data(), static_cast<int>(shown.size())) + 2 * kBarPad;
    if (i == position) {
      *out = {x, client.top - height, x + width, client.top};
      return true;
    }
    x += width;
  }
  return false;
}

// Offers a message to the open menu before normal dispatch; true means it is used up. Keyboard and
// mouse input is taken while a menu is open, and other messages, such as painting, return false
// and go on their way.
bool ui_menu_take_input(const MSG& msg) {
  if (!open()) return false;
  if (ui_window_peek(loop().owner) == nullptr || menu_of(loop().levels[0].menu) == nullptr) {
    loop() = Loop();  // its window or bar went away
    return false;
  }
  const UINT m = msg.message;
  if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
    // Key codes from '0' to 'Z' go on to be matched as mnemonics; the others go to key() for
    // navigation.
    if (msg.wParam == VK_MENU || msg.wParam == VK_F10 || msg.wParam < '0' ||
        (msg.wParam > 'Z' && msg.wParam != VK_SPACE)) {
      return key(msg.wParam);
    }
    const char c = ui_input_key_character(static_cast<BYTE>(msg.wParam));
    return c != 0 ? mnemonic(c) : true;
  }
  // The releases and characters belonging to keys the menu took are swallowed as well, so the
  // window with the focus does not see part of a keystroke.
  if (m == WM_KEYUP || m == WM_SYSKEYUP || m == WM_CHAR || m == WM_SYSCHAR) return true;
  if ((m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK)) {
    return mouse(msg);
  }
  return false;
}

// Starts the loop with the first bar item highlighted and no popup showing. A key_char of 0 leaves
// it there; otherwise the letter is handled as if typed on the open bar.
void ui_menu_start_keyboard(UiWindow* window, char key_char) {
  if (!start(window)) return;
  hilite(0, 0, false, false);
  if (key_char != 0 && open()) mnemonic(key_char);
}

void ui_menu_start_mouse(UiWindow* window, POINT screen) {
  if (!start(window)) return;
  int depth;
  int index;
  item_at(screen, &depth, &index);
  // The press that started the loop did not pass through mouse(), so it is recorded here. Without
  // it, dragging from the bar to a popup item and releasing would choose nothing.
  loop().pressed = true;
  if (depth == 0 && index >= 0) {
    hilite(0, index, true);
  } else {
    close_loop();
  }
}

// Drops the state without sending WM_MENUSELECT, unlike close_loop.
void ui_menu_reset() { loop() = Loop(); }

HWND win_ui_menu_open_window() { return open() ? loop().owner : nullptr; }

// Walks `path`, labels separated by slashes and written with their ampersands, such as
// "&File/E&xit". Each step is highlighted like a user's, so the owner gets the usual messages and
// can fill popups as they open. A result of 1 means WM_COMMAND was posted, not that it has been
// handled.
BOOL win_ui_menu_choose(HWND hwnd, const char* path, char* error, int error_size) {
  set_error(error, error_size, "");
  UiWindow* w = ui_window_from_handle(hwnd);
  if (w == nullptr || path == nullptr) {
    set_error(error, error_size, "no such window");
    return 0;
  }
  if (!start(w)) {
    set_error(error, error_size, "the window has no menu bar");
    return 0;
  }
  std::string rest = path;
  for (size_t depth = 0;; depth++) {
    const size_t slash = rest.find('/');
    const std::string step = rest.substr(0, slash);
    const bool last = slash == std::string::npos;
    rest = last ? "" : rest.substr(slash + 1);
    // The previous step's hilite should have added this level. If it is absent, the owner closed
    // the menu or the popup could not open.
    if (!open() || depth >= loop().levels.size()) {
      set_error(error, error_size, "the menu closed before \"" + step + "\"");
      close_loop();
      return 0;
    }
    const Menu* m = static_cast<Menu*>(ui_handle_peek(loop().levels[depth].menu, UiKind::menu));
    int index = -1;
    for (int i = 0; m != nullptr && i < static_cast<int>(m->items.size()); i++) {
      const Item& item = m->items[static_cast<size_t>(i)];
      if (!(item.flags & MF_SEPARATOR) && label_of(item) == step) {
        index = i;
        break;
      }
    }
    if (index < 0) {
      set_error(error, error_size, "no item \"" + step + "\" in the menu");
      close_loop();
      return 0;
    }
    // Copied before hilite sends messages, because a handler may change the menu while the flags
    // and submenu are still needed below.
    const Item item = m->items[static_cast<size_t>(index)];
    hilite(depth, index, false);
    // Tested after the highlight, so the owner receives WM_MENUSELECT for a greyed item too, as it
    // would from a user.
    if (item.flags & (MF_GRAYED | MF_DISABLED)) {
      set_error(error, error_size, "\"" + step + "\" is greyed");
      close_loop();
      return 0;
    }
    if (last) {
      if (item.sub != nullptr) {
        set_error(error, error_size, "\"" + step + "\" opens a submenu");
        close_loop();
        return 0;
      }
      if (!open()) {
        set_error(error, error_size, "the menu closed at \"" + step + "\"");
        return 0;
      }
      return choose(depth, index, false) == Chosen::command ? 1 : 0;
    }
    if (item.sub == nullptr) {
      set_error(error, error_size, "\"" + step + "\" has no submenu");
      close_loop();
      return 0;
    }
  }
}

// ---- Drawing ----

namespace {

uint32_t sys_value(int index) { return ui_pixel_from_colorref(GetSysColor(index)); }

// Moves a screen rectangle onto the drawing surface by adding `origin`.
UiBox canvas_box(const RECT& r, POINT origin) {
  return UiBox{ui_add(r.left, origin.x), ui_add(r.top, origin.y), ui_add(r.right, origin.x),
               ui_add(r.bottom, origin.y)};
}

// Fills the part of `box` inside `clip`. `colour` is a COLOR_* index, not a colour value. Right
// and bottom edges are exclusive, so a box with no width or height left draws nothing.
void fill_box(UiSurface* s, const UiBox& clip, UiBox box, int colour) {
  box = UiBox{std::max(box.left, clip.left), std::max(box.top, clip.top),
              std::min(box.right, clip.right), std::min(box.bottom, clip.bottom)};
  if (box.left >= box.right || box.top >= box.bottom) return;
  ui_raster_fill(s, UiClip{&box, 1}, box, sys_value(colour), UI_R2_COPYPEN);
}

// A label with its mnemonic underlined, top-left at (x, y); greyed labels
// get the white offset copy first.
void draw_label(UiSurface* s, const UiBox& clip, int x, int y, const Item& item, int colour,
                bool greyed) {
  const std::string label = label_of(item);
  std::string shown;
  int underline = -1;
  for (size_t i = 0; i < label.size(); i++) {
    if (label[i] == '&' && i + 1 < label.size()) {
      i++;
      // The length of the text so far is the index the next character will get. For "E&xit" it is
      // 1, so the line runs from the width of "E" to the width of "Ex". Only the first single
      // ampersand counts, in agreement with mnemonic_of.
      if (label[i] != '&' && underline < 0) underline = static_cast<int>(shown.size());
    }
    shown.push_back(label[i]);
  }
  UiFontMetrics m;
  const bool metrics = ui_text_metrics(&m);
  auto one = [&](int dx, int ink) {
    ui_draw_text_on_surface(s, clip, x + dx, y + dx, shown.data(), static_cast<int>(shown.size()),
                            sys_value(ink));
    // Without font metrics the baseline is unknown, so the text is drawn with no underline.
    if (underline < 0 || !metrics) return;
    const int from = ui_ctl_text_width(shown.data(), underline);
    const int to = ui_ctl_text_width(shown.data(), underline + 1);
    const int line = y + dx + m.ascent + 1;
    fill_box(s, clip, UiBox{x + dx + from, line, x + dx + to, line + 1}, ink);
  };
  if (greyed) {
    // The light copy, one pixel right and down, must come first; drawn second it would cover parts
    // of the grey text.
    one(1, COLOR_BTNHIGHLIGHT);
    one(0, COLOR_GRAYTEXT);
  } else {
    one(0, colour);
  }
}

int text_top(const RECT& r) {
  UiFontMetrics m;
  const int height = ui_text_metrics(&m) ? m.height : ui_ctl_line_height();
  // Centres the line in the row: a 14 pixel font in a 20 pixel row starts 3 pixels down.
  return r.top + (r.bottom - r.top - height) / 2;
}

void draw_popup(UiSurface* s, const UiBox& clip, POINT origin, const Level& level) {
  const Menu* m = static_cast<Menu*>(ui_handle_peek(level.menu, UiKind::menu));
  if (m == nullptr) return;
  const UiBox r = canvas_box(level.rect, origin);
  fill_box(s, clip, r, COLOR_MENU);
  // A raised frame one pixel wide each way.
  fill_box(s, clip, UiBox{r.left, r.top, r.right, r.top + 1}, COLOR_BTNHIGHLIGHT);
  fill_box(s, clip, UiBox{r.left, r.top, r.left + 1, r.bottom}, COLOR_BTNHIGHLIGHT);
  fill_box(s, clip, UiBox{r.left, r.bottom - 1, r.right, r.bottom}, COLOR_3DDKSHADOW);
  fill_box(s, clip, UiBox{r.right - 1, r.top, r.right, r.bottom}, COLOR_3DDKSHADOW);
  for (int i = 0; i < static_cast<int>(m->items.size()); i++) {
    const Item& item = m->items[static_cast<size_t>(i)];
    const UiBox b = canvas_box(popup_item_rect(level, i), origin);
    if (item.flags & MF_SEPARATOR) {
      // The groove is a dark line with a light one beneath it. In a separator from 0 to 10, y is
      // 4, so rows 4 and 5 are painted.
      const int y = (b.top + b.bottom) / 2 - 1;
      fill_box(s, clip, UiBox{b.left + 2, y, b.right - 2, y + 1}, COLOR_BTNSHADOW);
      fill_box(s, clip, UiBox{b.left + 2, y + 1, b.right - 2, y + 2}, COLOR_BTNHIGHLIGHT);
      continue;
    }
    const bool greyed = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
    const bool lit = i == level.hilite;
    // Inset by one pixel on the left and right so that the highlight does not paint over the
    // frame.
    const UiBox row = {b.left + 1, b.top, b.right - 1, b.bottom};
    if (lit) fill_box(s, clip, row, COLOR_HIGHLIGHT);
    const int ink = lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
    const bool grey_look = greyed && !lit;  // a lit greyed item shows grey on the highlight
    const int ty = text_top(RECT{b.left, b.top, b.right, b.bottom});
    draw_label(s, clip, b.left + kPopupPad, ty, item, greyed && lit ? COLOR_GRAYTEXT : ink,
               grey_look);
    const std::string after = accel_of(item);
    if (!after.empty()) {
      // The accelerator is placed from the right edge, so entries of different lengths end in
      // line; popup_rect has reserved the room for the widest.
      const int width = ui_ctl_text_width(after.data(), static_cast<int>(after.size()));
      const int colour = greyed ? COLOR_GRAYTEXT : ink;
      ui_draw_text_on_surface(s, clip, b.right - kPopupPad - width, ty, after.data(),
                              static_cast<int>(after.size()), sys_value(colour));
    }
    const int mid = (b.top + b.bottom) / 2;
    const int mark = greyed ? COLOR_GRAYTEXT : ink;
    if (item.flags & MF_CHECKED) {
      // A tick in the left margin.
      const int x = b.left + 6;
      for (int k = 0; k < 7; k++) {
        // The strokes are 3 pixels high. Their tops go down through mid - 1, mid and mid + 1 for
        // the first three columns, then up from mid to mid - 3 for the other four.
        const int y = k < 3 ? mid - 1 + k : mid + 1 - (k - 2);
        fill_box(s, clip, UiBox{x + k, y, x + k + 1, y + 3}, mark);
      }
    }
    if (item.sub != nullptr) {
      // A triangle pointing right at the right margin.
      const int x = b.right - 12;
      for (int k = 0; k < 4; k++) {
        // Each column is 2 pixels shorter than the one before: 7, 5, 3 and 1 pixels high, all
        // centred on `mid`.
        fill_box(s, clip, UiBox{x + k, mid - 3 + k, x + k + 1, mid + 4 - k}, mark);
      }
    }
  }
}

}  // namespace

void ui_menu_draw_bar(UiWindow* w, UiSurface* s, const UiBox& clip, POINT origin) {
  if (w == nullptr || w->menu == nullptr || (w->style & WS_CHILD)) return;
  const Menu* m = static_cast<Menu*>(ui_handle_peek(w->menu, UiKind::menu));
  if (m == nullptr) return;
  // The loop state is shared by all windows, so a highlight is drawn only on the bar of the window
  // that owns it.
  const bool ours = open() && loop().owner == w->hwnd;
  for (int i = 0; i < static_cast<int>(m->items.size()); i++) {
    RECT r;
    if (!ui_menu_bar_item_rect(w->hwnd, i, &r)) break;
    const Item& item = m->items[static_cast<size_t>(i)];
    const bool lit = ours && loop().levels[0].hilite == i;
    const UiBox b = canvas_box(r, origin);
    if (lit) fill_box(s, clip, b, COLOR_HIGHLIGHT);
    const bool greyed = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
    draw_label(s, clip, b.left + kBarPad, text_top(r), item,
               lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT, greyed && !lit);
  }
}

void ui_menu_draw_open(UiSurface* s, const UiBox& clip, POINT origin) {
  if (!open()) return;
  // Starts at 1 because level 0 is the bar, which ui_menu_draw_bar paints. Deeper popups are drawn
  // later and so lie on top, matching the order in which item_at searches.
  for (size_t i = 1; i < loop().levels.size(); i++) draw_popup(s, clip, origin, loop().levels[i]);
}
