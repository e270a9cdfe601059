// The ToolBar class's core side: the dock side, the tool items made from
// its PushButtons and bound to the commands of its Command children, whose
// action paths lead through the current menu bar to a menu item.
#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifclasses.h"
#include "uif/uifsrc/uifclpriv.h"
#include "uif/uifsrc/uifclseam.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"

namespace {

// Tool bars with class data: a callback checks its bar is still here.
std::vector<uifComponent*> s_bars;
// One destroy listener serves all tool bars; it is added when the first bar has been created.
bool s_listening = false;

// Without a back end this gives a table whose entries are all null, so callers need to test only
// the entry they want to call.
const uifBackend& be() {
  static const uifBackend none{};
  const uifBackend* b = _uif_backend();
  return b != nullptr ? *b : none;
}

// Drops the inherit bit, so an inherited attachment counts like one set directly.
int32_t id_of(const uifAttribute& a) { return a.id & ~UIF_INHERIT_BIT; }

// Compares addresses before reading anything from the component, so a callback may pass a bar that
// is already gone and gets null back.
uifToolBarData* data_of(uifComponent* bar) {
  for (uifComponent* each : s_bars) {
    if (each == bar) return static_cast<uifToolBarData*>(bar->class_data);
  }
  return nullptr;
}

int32_t item_count(const uifToolBarData* d) {
  return d->items != nullptr ? XAR_COUNT(&d->items) : 0;
}
int32_t command_count(const uifToolBarData* d) {
  return d->commands != nullptr ? XAR_COUNT(&d->commands) : 0;
}

// The result points into the items array and holds only until that array grows or is freed.
uifToolItem* item_of(uifComponent* bar, uifComponent* button) {
  uifToolBarData* d = data_of(bar);
  for (int32_t i = 0; d != nullptr && i < item_count(d); i++) {
    if (d->items[i].button == button) return &d->items[i];
  }
  return nullptr;
}

// A target component that goes away is forgotten by every command.
void on_destroy(uifComponent* c, int32_t event) {
  if (event != UIF_DESTROY_COMPONENT) return;
  for (uifComponent* bar : s_bars) {
    auto* d = static_cast<uifToolBarData*>(bar->class_data);
    for (int32_t i = 0; d != nullptr && i < command_count(d); i++) {
      // Both callbacks test the target for null, so from here on the tool button does nothing
      // instead of reaching a component that is gone.
      if (d->commands[i] != nullptr && d->commands[i]->target == c) d->commands[i]->target = nullptr;
    }
  }
}

// Returns the text held by the attribute list, not a copy, and null when the component is null or
// the attribute is not set.
const ZelWchar* attribute_text(uifComponent* c, int32_t id) {
  intptr_t value = 0;
  if (c == nullptr || !_uif_attr_list_last(&c->attributes, id, &value)) return nullptr;
  return reinterpret_cast<const ZelWchar*>(value);
}

// Folds only A to Z; other letters must match exactly.
ZelWchar fold(ZelWchar ch) { return ch >= u'A' && ch <= u'Z' ? ch + (u'a' - u'A') : ch; }

// Whether the label (mnemonic markers passed over) begins with the part.
bool label_begins(const ZelWchar* label, const std::u16string& part) {
  // An empty part matches nothing, so a leading or doubled slash in a path does not pick the first
  // child.
  if (label == nullptr || part.empty()) return false;
  size_t k = 0;
  // With the label &File and the part file, the marker is skipped and all four letters match. The
  // label Fi runs out after two letters, and the final test then answers false.
  for (const ZelWchar* p = label; *p != 0 && k < part.size(); p++) {
    if (*p == u'&') continue;
    if (fold(*p) != fold(part[k])) return false;
    k++;
  }
  return k == part.size();
}

bool same_folded(const ZelWchar* a, const ZelWchar* b) {
  if (a == nullptr || b == nullptr) return false;
  for (; *a != 0 && *b != 0; a++, b++) {
    if (fold(*a) != fold(*b)) return false;
  }
  // True only when both texts ended together; unlike label_begins, a common beginning is not
  // enough.
  return *a == *b;
}

// The first child that matches wins, so the part Save picks Save As if that item stands before
// Save.
uifComponent* child_by_label(uifComponent* parent, const std::u16string& part) {
  uifComponent** children = nullptr;
  int32_t n = _uif_get_children(parent, &children);
  for (int32_t i = 0; i < n; i++) {
    if (label_begins(attribute_text(children[i], UIF_ATTR_LABEL), part)) return children[i];
  }
  return nullptr;
}

uifComponent* menu_of_cascade(uifComponent* cascade) {
  const ZelWchar* reference = attribute_text(cascade, UIF_ATTR_REFERENCE_ENTITY);
  if (reference == nullptr) return nullptr;
  char name[1024];
  // At up to four bytes a character, 255 characters and the terminator need 1021 bytes, which fits
  // the buffer.
  if (zel_wstrlen(reference) > 255) return nullptr;
  wstostr(name, reference);
  return _uif_db_find(UIF_SPACE_LIVE, name);
}

// Walks the action path from the current menu bar to its target item.
uifComponent* resolve_path(const ZelWchar* path) {
  // For File/Open, File is sought among the menu bar's children; if it is a cascade button, its
  // menu becomes the next place to look, and Open is sought there. Without a current menu bar the
  // answer is null. The path itself must not be null.
  const uifClassSeams* seams = _uif_class_seams();
  uifComponent* at = seams->current_menubar != nullptr ? seams->current_menubar() : nullptr;
  std::u16string rest = path;
  while (at != nullptr && !rest.empty()) {
    size_t slash = rest.find(u'/');
    std::u16string part = rest.substr(0, slash);
    rest = slash == std::u16string::npos ? std::u16string() : rest.substr(slash + 1);
    uifComponent* found = child_by_label(at, part);
    if (found == nullptr) continue;  // a part without match is passed over
    switch (found->class_id) {
      case UIF_CASCADE_BUTTON:
        _uif_call_callbacks(found, UIF_REASON_ACTIVATE, nullptr, 0);  // makes its menu
        // Looked up only after the callbacks, since the menu may not exist before them. If there
        // is still no menu, the walk ends with null.
        at = menu_of_cascade(found);
        break;
      case UIF_PUSH_BUTTON:
      case UIF_POPUP_BUTTON:
      case UIF_CHECK_BUTTON:
      // The first button reached is the answer, even if parts of the path are left over.
      case UIF_RADIO_BUTTON: return found;
      default: break;
    }
  }
  return nullptr;
}

// Hands the back end the on or off value read when the item was bound, together with the state as
// 1 or 0.
void show_target_state(uifToolItem* item, uifComponent* target) {
  bool on = _uif_toggle_state(target) == 1;
  void* handle = item->button->widget != nullptr ? item->button->widget->handle : nullptr;
  if (be().NtSetToolButtonStateValue != nullptr) {
    be().NtSetToolButtonStateValue(handle, on ? item->on_value : item->off_value, on ? 1 : 0);
  }
}

// The target's state changed: the tool button follows it.
void target_changed_cb(void* bar, intptr_t button, uifCallbackInfo*) {
  uifToolItem* item = item_of(static_cast<uifComponent*>(bar), reinterpret_cast<uifComponent*>(button));
  if (item == nullptr || item->command == nullptr || item->command->target == nullptr) return;
  show_target_state(item, item->command->target);
}

// The tool button was pressed: it acts as its target would.
void tool_button_cb(void* bar, intptr_t button, uifCallbackInfo*) {
  uifToolItem* item = item_of(static_cast<uifComponent*>(bar), reinterpret_cast<uifComponent*>(button));
  if (item == nullptr || item->command == nullptr || item->command->target == nullptr) return;
  uifComponent* target = item->command->target;
  // A check button changes on every press. A radio button changes only when it is off, so pressing
  // the chosen one again does not clear it.
  bool toggle = target->class_id == UIF_CHECK_BUTTON ||
                (target->class_id == UIF_RADIO_BUTTON && _uif_toggle_state(target) != 1);
  if (toggle) _uif_toggle_apply(target, _uif_toggle_state(target) == 1 ? 0 : 1);
  // Called after the toggle, so the target's callbacks see the new state. For a check button,
  // target_changed_cb is among them and updates the tool button.
  _uif_call_callbacks(target, UIF_REASON_ACTIVATE, nullptr, 0);
}

// Ties the item to the first command whose whole name equals the button's action, ignoring case,
// and whose target can be found. A button without an action is set up in the back end but gets no
// callback here.
void bind_item(uifComponent* bar, uifToolBarData* d, uifToolItem* item) {
  void* handle = item->button->widget != nullptr ? item->button->widget->handle : nullptr;
  if (be().NtInitToolButton != nullptr) be().NtInitToolButton(handle);
  const ZelWchar* action = attribute_text(item->button, UIF_ATTR_ACTION);
  if (action == nullptr) return;
  for (int32_t i = 0; i < command_count(d); i++) {
    uifToolCommand* command = d->commands[i];
    if (command == nullptr || !same_folded(command->name, action)) continue;
    // The target is kept in the command, so further buttons with the same action reuse it without
    // walking the path again.
    if (command->target == nullptr && command->path != nullptr) {
      command->target = resolve_path(command->path);
    }
    if (command->target == nullptr) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Toolbar invalid action %ws", action);
      // A later command of the same name may still have a target, so the search goes on.
      continue;
    }
    item->command = command;
    uifComponent* target = command->target;
    // The callbacks carry the bar and the button, not the item's address, and look the item up
    // again through item_of; that is how they notice that the bar has gone.
    auto button = reinterpret_cast<intptr_t>(item->button);
    if (target->class_id == UIF_CHECK_BUTTON) {
      // A check button reports changes in both directions through its activate callback, while a
      // radio button is followed through its radio-on callback. Other targets have no state to
      // follow.
      _uif_add_callback(target, UIF_REASON_ACTIVATE, &target_changed_cb, bar, button, 0);
    } else if (target->class_id == UIF_RADIO_BUTTON) {
      _uif_add_callback(target, UIF_REASON_RADIO_ON, &target_changed_cb, bar, button, 0);
    }
    if ((target->class_id == UIF_CHECK_BUTTON || target->class_id == UIF_RADIO_BUTTON) &&
        _uif_toggle_state(target) == 1) {
      show_target_state(item, target);
    }
    _uif_add_callback(item->button, UIF_REASON_ACTIVATE, &tool_button_cb, bar, button, 0);
    return;
  }
}

// Works in two passes. The first collects all items and commands, so a button may stand before its
// command among the children. The second binds, once the items array no longer grows and pointers
// into it stay good.
void bind_buttons(uifComponent* bar, uifToolBarData* d) {
  uifComponent** children = nullptr;
  int32_t n = _uif_get_children(bar, &children);
  for (int32_t i = 0; i < n; i++) {
    uifComponent* child = children[i];
    if (child->class_id == UIF_PUSH_BUTTON) {
      // Both state values stay 0 when the back end cannot supply them.
      uifToolItem item{child, 0, 0, nullptr};
      if (be().NtGetToolButtonStateValues != nullptr) {
        be().NtGetToolButtonStateValues(child, &item.off_value, &item.on_value);
      }
      xar_alloc_or_append(&d->items, 1, sizeof item, 4, &item);
    } else if (child->class_id == UIF_COMMAND && child->class_data != nullptr) {
      // The array holds pointers to the Command children's own data, so a target found while
      // binding is stored there and not in a copy.
      auto* command = static_cast<uifToolCommand*>(child->class_data);
      xar_alloc_or_append(&d->commands, 1, sizeof command, 4, &command);
    }
  }
  for (int32_t i = 0; i < item_count(d); i++) bind_item(bar, d, &d->items[i]);
  // Set even if some buttons found no target: binding is not tried again for this bar.
  d->bound = 1;
}

void* toolbar_create(void* parent, const char* name, uifComponent* c, uifAttribute* a, int32_t n) {
  auto* d = static_cast<uifToolBarData*>(getmem(sizeof(uifToolBarData)));
  if (d == nullptr) return nullptr;
  bool bottom = false, left = false, right = false;
  for (int32_t i = 0; i < n; i++) {
    if (id_of(a[i]) == UIF_ATTR_ATTACH_BOTTOM_FORM) bottom = true;
    if (id_of(a[i]) == UIF_ATTR_ATTACH_LEFT_FORM) left = true;
    if (id_of(a[i]) == UIF_ATTR_ATTACH_RIGHT_FORM) right = true;
  }
  // If several sides are asked for, bottom goes before left and left before right; with both left
  // and bottom given, the bar docks at the bottom. Top is used when none of the three is present.
  d->dock_side = bottom  ? UIF_ATTR_ATTACH_BOTTOM_FORM
                 : left  ? UIF_ATTR_ATTACH_LEFT_FORM
                 : right ? UIF_ATTR_ATTACH_RIGHT_FORM
                         : UIF_ATTR_ATTACH_TOP_FORM;
  bool side_dock = d->dock_side == UIF_ATTR_ATTACH_LEFT_FORM ||
                   d->dock_side == UIF_ATTR_ATTACH_RIGHT_FORM;
  uifComponent** children = nullptr;
  int32_t count = _uif_get_children(c, &children);
  for (int32_t i = 0; i < count; i++) {
    // Separators get their orientation from the dock side before the back end creates the bar: 2
    // for left or right, 1 for top or bottom.
    if (children[i]->class_id != UIF_SEPARATOR) continue;
    uifAttribute orientation{UIF_ATTR_ORIENTATION, side_dock ? 2 : 1, 0};
    _uif_attr_list_merge(&orientation, 1, &children[i]->attributes, nullptr);
  }
  // Set before the back end is called, since that call receives the component; a failed creation
  // takes it back and frees the data.
  c->class_data = d;
  void* handle = be().NtCreateToolBar != nullptr ? be().NtCreateToolBar(parent, name, c, a, n) : nullptr;
  if (handle == nullptr) {
    c->class_data = nullptr;
    rlsmem(d);
    return nullptr;
  }
  // Only a bar that was really created is listed, and until then data_of answers null for it.
  s_bars.push_back(c);
  if (!s_listening) {
    _uif_add_destroy_listener(&on_destroy);
    s_listening = true;
  }
  return handle;
}

int toolbar_modify(uifComponent* c, void* handle, uifAttribute* a, int32_t n) {
  return be().NtModifyToolBar != nullptr ? be().NtModifyToolBar(c, handle, a, n) : 0;
}
int toolbar_inquire(uifComponent* c, void* handle, uifAttribute* a, int32_t n) {
  return be().NtInquireToolBar != nullptr ? be().NtInquireToolBar(c, handle, a, n) : 0;
}

// Binding waits for the first manage call, so it sees the children and the menu bar as they are
// then. A bar that is already managed answers 1 without another back end call.
int toolbar_manage(void* handle, uifComponent* c) {
  uifToolBarData* d = data_of(c);
  if (d == nullptr) return 0;
  if (!d->bound) bind_buttons(c, d);
  if (!d->managed && be().NtManageToolBar != nullptr) {
    d->managed = be().NtManageToolBar(handle, d->dock_side) ? 1 : 0;
  }
  return d->managed;
}

int toolbar_unmanage(void* handle, uifComponent* c) {
  uifToolBarData* d = data_of(c);
  // A bar that is unknown or not managed counts as done.
  if (d == nullptr || !d->managed) return 1;
  int answer = be().NtUnmanageToolBar != nullptr ? be().NtUnmanageToolBar(handle, d->dock_side) : 0;
  // If the back end refuses, the bar stays marked as managed, so a later call tries again.
  if (answer) d->managed = 0;
  return answer;
}

// The back end goes first, while the class data is still there. The data is freed next, and the
// bar leaves the list last, because data_of finds only listed bars.
int toolbar_destroy(void* handle, uifComponent* c) {
  int answer = be().NtDestroyToolBar != nullptr ? be().NtDestroyToolBar(handle, c) : 0;
  uifToolBarData* d = data_of(c);
  if (d != nullptr) {
    if (d->items != nullptr) XAR_FREE(&d->items);
    // Frees the array of pointers only; the commands themselves belong to the Command children.
    if (d->commands != nullptr) XAR_FREE(&d->commands);
    rlsmem(d);
    c->class_data = nullptr;
  }
  // Once the bar is off the list, callbacks still registered on its targets find no item and
  // return.
  for (size_t i = 0; i < s_bars.size(); i++) {
    if (s_bars[i] == c) s_bars.erase(s_bars.begin() + static_cast<long>(i));
  }
  return answer;
}

const uifClassOps kToolBarOps{&toolbar_create, &toolbar_modify,   &toolbar_inquire,
                              &toolbar_manage, &toolbar_unmanage, &toolbar_destroy};

}  // namespace

const uifClassOps* _uif_toolbar_class_ops() { return &kToolBarOps; }
