// The device life cycle: realise, manage, unmanage and destroy component
// trees, the create and destroy lists run after the outermost dispatch,
// the framework's own callbacks, radio groups, focus and the help line.
#include "uif/uifsrc/uifdevice.h"

#include <vector>

#include "foundation/strutil.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifcallback.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifexec.h"
#include "uif/uifsrc/uifextreg.h"
#include "uif/uifsrc/uifhelp.h"
#include "uif/uifsrc/uifseam.h"
#include "uif/uifsrc/uifwindow.h"

namespace {

// Turns component trees into windows, shows and hides them, and delays creation and destruction
// through two queues of borrowed pointers. A tree is realised first, which creates handles and
// attaches callbacks, and then managed, which settles focus and buttons and shows it. Functions
// that queue, realise or record a help owner first register a destroy listener, which removes
// dying components from the queues and from the other pointers held here. Radio groups have no
// record of their own: the state is read back from the sibling buttons each time.
std::vector<uifComponent*> s_create;
std::vector<uifComponent*> s_destroy;
bool s_create_processing = false;
bool s_destroy_processing = false;
uifComponent* s_help_owner = nullptr;
uifComponent* s_first_focusable = nullptr;
uifComponent* s_first_entry = nullptr;
bool s_listening = false;

// The index moves on only when nothing was erased, since an erase shifts the next element into the
// current place.
void drop(std::vector<uifComponent*>& list, uifComponent* c) {
  for (size_t i = 0; i < list.size();) {
    if (list[i] == c) {
      list.erase(list.begin() + static_cast<long>(i));
    } else {
      i++;
    }
  }
}

bool listed(const std::vector<uifComponent*>& list, uifComponent* c) {
  for (uifComponent* held : list) {
    if (held == c) return true;
  }
  return false;
}

// Keeps the statics from pointing at freed records. The queues hold whole devices, so they are
// searched only for the device event, while the single pointers may name any component and are
// compared on both events.
void forget(uifComponent* c, int32_t event) {
  if (event == UIF_DESTROY_DEVICE) {
    drop(s_create, c);
    drop(s_destroy, c);
  }
  if (s_help_owner == c) s_help_owner = nullptr;
  if (s_first_focusable == c) s_first_focusable = nullptr;
  if (s_first_entry == c) s_first_entry = nullptr;
}

// Registers the listener once; if registration fails the flag stays false and the next call tries
// again.
void listen() {
  if (!s_listening) s_listening = _uif_add_destroy_listener(&forget) != 0;
}

const char* name_of(uifComponent* c) { return c != nullptr && c->name != nullptr ? c->name : ""; }
// Falls back to the component's own name when it has no device, so messages about a device itself
// still name it.
const char* device_of(uifComponent* c) {
  return c != nullptr && c->device != nullptr ? name_of(c->device) : name_of(c);
}

int32_t child_count(uifComponent* c) {
  return c != nullptr && c->children != nullptr ? XAR_COUNT(&c->children) : 0;
}

int32_t attr_count(uifComponent* c) {
  return c != nullptr && c->attributes != nullptr ? XAR_COUNT(&c->attributes) : 0;
}

// Reports presence only, by the result of the look-up; the value itself is discarded.
bool has_attr(uifComponent* c, int32_t id) {
  intptr_t value = 0;
  return _uif_get_attribute(c, id, &value) != 0;
}

// For an inquiry the attribute's value field carries the address where the answer is to be
// written. The local starts at 0, which is what a caller sees if nothing was written, so callers
// that must tell failure from a real 0 have to check ok.
intptr_t inquire_one(uifComponent* c, int32_t id, bool* ok) {
  intptr_t value = 0;
  uifAttribute a{id, reinterpret_cast<intptr_t>(&value), 0};
  *ok = _uif_component_inquire(c, &a, 1) != 0;
  return value;
}

int modify_one(uifComponent* c, int32_t id, intptr_t value) {
  uifAttribute a{id, value, 0};
  return _uif_component_modify(c, &a, 1);
}

void* handle_of(uifComponent* c) {
  return c != nullptr && c->widget != nullptr ? c->widget->handle : nullptr;
}

// Help line: a press shows the button's help text in the main window's
// status line, a release clears it.
void help_line_cb(void* user_data, intptr_t, uifCallbackInfo* info) {
  auto* c = static_cast<uifComponent*>(user_data);
  if (c == nullptr || c->help_text == nullptr || info == nullptr) return;
  static const ZelWchar blank[] = u" ";
  uifComponent* main = _uif_seam_main_device();
  if (main == nullptr) return;
  // Anything but a press blanks the line with a single space.
  const ZelWchar* text = info->reason == UIF_REASON_PRESS ? c->help_text : blank;
  modify_one(main, UIF_ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(text));
}

// The container travels as user data and the clicked button as client value, matching how
// attach_framework_callbacks registers it.
void radio_cb(void* user_data, intptr_t client_value, uifCallbackInfo*) {
  _uif_radio_clicked(static_cast<uifComponent*>(user_data),
                     reinterpret_cast<uifComponent*>(client_value));
}

void open_reference_cb(void*, intptr_t, uifCallbackInfo* info) {
  if (info != nullptr) _uif_open_reference(info->component);
}

void execute_cb(void*, intptr_t, uifCallbackInfo* info) {
  if (info != nullptr) _uif_execute_command_cb(info->component);
}

// Runs from realize_tree after the children have been realised. The container cases rely on this,
// because choosing a default radio button reads and sets the state of buttons that must already
// have their windows.
void attach_framework_callbacks(uifComponent* c) {
  switch (c->class_id) {
    case UIF_PUSH_BUTTON:
      _uif_add_callback(c, UIF_REASON_PRESS, &help_line_cb, c, 0, 0);
      _uif_add_callback(c, UIF_REASON_RELEASE, &help_line_cb, c, 0, 0);
      if (has_attr(c, UIF_ATTR_EXECUTE) || has_attr(c, UIF_ATTR_EXECUTE_ARGS)) {
        _uif_add_callback(c, UIF_REASON_ACTIVATE, &execute_cb, nullptr, 0, 1);
      }
      break;
    case UIF_RADIO_BUTTON:
      // Radio buttons directly in a tool bar are left out of the automatic group handling.
      if (c->parent != nullptr && c->parent->class_id != UIF_TOOL_BAR) {
        _uif_add_callback(c, UIF_REASON_ACTIVATE, &radio_cb, c->parent,
                          reinterpret_cast<intptr_t>(c), 0);
      }
      break;
    case UIF_CASCADE_BUTTON:
      _uif_add_callback(c, UIF_REASON_ACTIVATE, &open_reference_cb, nullptr, 0, 0);
      break;
    case UIF_POPUP_BUTTON: {
      intptr_t text = 0;
      if (_uif_attr_list_last(&c->attributes, UIF_ATTR_HELP_TEXT, &text)) {
        // The component only borrows this text, so it must not be freed through help_text.
        c->help_text = reinterpret_cast<ZelWchar*>(text);  // the list keeps the text
      }
      _uif_add_callback(c, UIF_REASON_PRESS, &help_line_cb, c, 0, 0);
      _uif_add_callback(c, UIF_REASON_RELEASE, &help_line_cb, c, 0, 0);
      _uif_add_callback(c, UIF_REASON_ACTIVATE, &open_reference_cb, nullptr, 0, 0);
      break;
    }
    case UIF_MENU:
    case UIF_LAYOUT:
    case UIF_POPUP:
    case UIF_CLIENT:
      _uif_radio_default(c);
      break;
    default:
      break;
  }
}

// The focus handle is settled first because _uif_can_focus, used further down, rejects a component
// without one. Simple controls take the focus in their own window, compound ones are asked for the
// inner window that takes it, and other classes get none. The component must already have a widget
// record.
void bind_focus_and_buttons(uifComponent* c) {
  switch (c->class_id) {
    case UIF_PUSH_BUTTON:
    case UIF_CHECK_BUTTON:
    case UIF_RADIO_BUTTON:
    case UIF_CASCADE_BUTTON:
    case UIF_MESSAGE:
    case UIF_GRAPHICS:
    case UIF_SCROLLBAR:
      c->widget->focus_handle = c->widget->handle;
      break;
    case UIF_OPTION_BUTTON:
    case UIF_INPUT_PANEL:
    case UIF_INPUT_TABLE:
    case UIF_LIST:
    case UIF_PROMPT:
    case UIF_TEXT_AREA:
    case UIF_GRAPH:
    case UIF_TREE: {
      bool ok = false;
      intptr_t focus = inquire_one(c, UIF_ATTR_FOCUS_COMPONENT, &ok);
      c->widget->focus_handle = ok ? reinterpret_cast<void*>(focus) : nullptr;
      break;
    }
    default:
      c->widget->focus_handle = nullptr;
      break;
  }
  uifComponent* device = c->device;
  // The first component to claim the focus for its device keeps it, and a later claim is only
  // reported.
  if (device != nullptr && has_attr(c, UIF_ATTR_FOCUS_COMPONENT)) {
    if (device->focus_component != nullptr) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Duplicate FocusComponent ignored (%s@%s)",
                            name_of(device), name_of(c));
    } else if (_uif_can_focus(c)) {
      device->focus_component = c;
    } else {
      _uif_print_diagnostic(UIF_DIAG_ERROR, "Invalid component for FocusComponent ignored (%s@%s)",
                            name_of(device), name_of(c));
    }
  }
  // A popup has at most one default button, it must be a push button, and again the first claim
  // holds.
  if (device != nullptr && device->class_id == UIF_POPUP &&
      has_attr(c, UIF_ATTR_DEFAULT_CR_BUTTON)) {
    if (device->default_button != nullptr) {
      _uif_print_diagnostic(UIF_DIAG_ERROR, "Duplicate DefaultCrButton ignored (%s@%s)",
                            name_of(device), name_of(c));
    } else if (c->class_id == UIF_PUSH_BUTTON) {
      device->default_button = c;
    } else {
      _uif_print_diagnostic(UIF_DIAG_WARNING,
                            "DefaultCrButton must be PushButton in a popup (%s@%s)",
                            name_of(device), name_of(c));
    }
  }
}

// A component that already has a handle is not created again and gets no second set of callbacks;
// only its callbacks are resolved anew. Parents are created before children, because a child needs
// the parent's handle, but focus and callbacks are set up on the way back, after the children.
int realize_tree(uifComponent* c, void* parent_handle) {
  uifWidgetRecord* w = c->widget;
  if (w != nullptr && w->handle == nullptr) {
    if (c->visibility == UIF_SHOWN && w->create != nullptr) {
      w->handle = w->create(parent_handle, c->name, c, c->attributes, attr_count(c));
    }
    // Without a window of its own a component has no handle to pass down, so its children are not
    // realised.
    if (w->handle != nullptr) {
      for (int32_t i = 0; i < child_count(c); i++) {
        uifComponent* child = c->children[i];
        if (child->visibility == UIF_SHOWN && !realize_tree(child, w->handle)) break;
      }
    }
    bind_focus_and_buttons(c);
    attach_framework_callbacks(c);
  }
  _uif_resolve_callbacks(c);
  return 1;
}

}  // namespace

int _uif_realize(uifComponent* component, uifComponent* parent) {
  listen();
  if (component == nullptr) return 0;
  if (parent == nullptr) {
    // Only these five classes can stand without a parent; anything else needs a window to be
    // placed in.
    int32_t k = component->class_id;
    if (k != UIF_CLIENT && k != UIF_MAIN && k != UIF_POPUP && k != UIF_TOOL_BAR &&
        k != UIF_MENU_BAR) {
      _uif_print_diagnostic(
          UIF_DIAG_WARNING,
          "Component %0s has no parent popup or application window. Cannot create.\n",
          name_of(component));
      return 0;
    }
  }
  return realize_tree(component, handle_of(parent));
}

// Makes sure there is a widget record before realising, since realize_tree creates nothing without
// one. An existing record is kept. A null component gives -1 here, but 0 from _uif_realize.
int _uif_realize_with_record(uifComponent* component, uifComponent* parent) {
  if (component == nullptr) return -1;
  if (component->widget == nullptr) component->widget = _uif_new_widget_record(component->class_id);
  return _uif_realize(component, parent);
}

// All conditions must hold at once: a focus handle, a sensitive component, and one shown in its
// window. The answer can change over time, which is why focus_chain asks again for a component
// accepted earlier.
int _uif_can_focus(uifComponent* c) {
  return c != nullptr && c->widget != nullptr && c->widget->focus_handle != nullptr &&
         c->sensitive && c->shown_in_window;
}

namespace {

bool is_text_entry(uifComponent* c) {
  return c->class_id == UIF_TEXT_AREA || c->class_id == UIF_PROMPT ||
         c->class_id == UIF_INPUT_PANEL;
}

// Visits a child's descendants before the child, so a prompt inside a layout is found ahead of the
// layout. The two statics keep the first hit of each kind and must be null before the scan starts.
// The root itself is not considered.
void scan_focus(uifComponent* c) {
  for (int32_t i = 0; i < child_count(c); i++) {
    uifComponent* child = c->children[i];
    scan_focus(child);
    if (!_uif_can_focus(child)) continue;
    if (s_first_focusable == nullptr) s_first_focusable = child;
    if (s_first_entry == nullptr && is_text_entry(child)) s_first_entry = child;
  }
}

// Picks the component that gets the focus when the window opens. A valid explicit choice comes
// first, then the first text entry field. After that a popup uses its default button and other
// devices the first focusable component. In a popup with a prompt and an "ok" button the prompt
// gets the focus; without the prompt, "ok" does.
void focus_chain(uifComponent* d) {
  if (d->class_id == UIF_POPUP && d->default_button == nullptr) {
    uifComponent* ok = _uif_find_descendant(d, "ok");
    d->default_button = ok != nullptr ? ok : _uif_find_descendant(d, "cancel");
  }
  // A choice made while realising may have become hidden or insensitive since, so it is dropped to
  // let the search below replace it.
  if (d->focus_component != nullptr && !_uif_can_focus(d->focus_component)) {
    d->focus_component = nullptr;
  }
  s_first_focusable = nullptr;
  s_first_entry = nullptr;
  scan_focus(d);
  if (d->focus_component == nullptr) {
    if (d->class_id == UIF_POPUP) {
      d->focus_component = s_first_entry != nullptr ? s_first_entry : d->default_button;
    } else {
      d->focus_component = s_first_entry != nullptr ? s_first_entry : s_first_focusable;
    }
  }
  // The device is told about the focus window through its partner window attribute.
  if (d->focus_component != nullptr && d->focus_component->widget != nullptr) {
    modify_one(d, UIF_ATTR_PARTNER_WINDOW,
               reinterpret_cast<intptr_t>(d->focus_component->widget->focus_handle));
  }
  // Cleared so that no component pointer stays behind between scans.
  s_first_focusable = nullptr;
  s_first_entry = nullptr;
}

// Cuts each title at its first line feed by writing into the text held in the attribute list, so
// "Save\nAs" becomes "Save" for good. A device without a title is reported when debugging;
// otherwise it gets a single space.
void title_check(uifComponent* d) {
  bool titled = false;
  for (int32_t i = 0; i < attr_count(d); i++) {
    uifAttribute& a = d->attributes[i];
    if ((a.id & ~UIF_INHERIT_BIT) != UIF_ATTR_TITLE) continue;
    titled = true;
    auto* text = reinterpret_cast<ZelWchar*>(a.value);
    ZelWchar* end = text != nullptr ? zel_wstrchr(text, u'\n') : nullptr;
    if (end != nullptr) {
      *end = 0;
      _uif_print_diagnostic(UIF_DIAG_WARNING, "<CR> in window title for %s (truncated)",
                            name_of(d));
    }
  }
  if (titled) return;
  if (_uif_debug_level() != 0) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Device has no title: %s", name_of(d));
  } else {
    static const ZelWchar blank[] = u" ";
    modify_one(d, UIF_ATTR_TITLE, reinterpret_cast<intptr_t>(blank));
  }
}

// Decides which button answers the Enter key in an entry field and hands over its window as the
// field's partner. A button named by the field takes precedence over the popup's default button.
// Input panels and prompts alone fall back to that default, and only if they neither opt out nor
// have a callback for their default action.
void bind_enter_button(uifComponent* e) {
  uifComponent* d = e->device;
  int32_t reason = _uif_default_reason(e->class_id);
  // A reason of -1 means the class has no default action, so it cannot have a callback for it.
  bool has_cb = reason != -1 && _uif_has_callback(e, reason, 1);
  uifComponent* target = nullptr;
  intptr_t named = 0;
  if (_uif_get_attribute(e, UIF_ATTR_CR_BUTTON, &named)) {
    // A named button and a callback would both claim the same key, so neither is bound as partner
    // and the conflict is reported.
    if (has_cb) {
      _uif_print_diagnostic(UIF_DIAG_ERROR,
                            "Cannot set CR_Button and have a callback \"%s\"@\"%s\"\n", name_of(d),
                            name_of(e));
      return;
    }
    const char* name = wstostr_static(reinterpret_cast<const ZelWchar*>(named));
    target = name != nullptr ? _uif_find_descendant(d, name) : nullptr;
    if (target == nullptr) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "CR_Button does not exist \"%s\"@\"%s\"\n",
                            name_of(d), name_of(e));
      return;
    }
  } else if (!has_attr(e, UIF_ATTR_NO_CR_BUTTON) && !has_cb &&
             (e->class_id == UIF_INPUT_PANEL || e->class_id == UIF_PROMPT)) {
    target = d->default_button;
  }
  if (target != nullptr) {
    modify_one(e, UIF_ATTR_PARTNER_WINDOW, reinterpret_cast<intptr_t>(handle_of(target)));
  }
}

void help_button_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info) {
  _uif_help_button_cb(user_data, client_value, info);
}

void manage_by_class(uifComponent* c) {
  uifComponent* d = c->device != nullptr ? c->device : c;
  // A push button named "help", in any case, opens help with no code in the application. The key
  // and title come from its device and stay 0 where the device lacks them.
  if (c->class_id == UIF_PUSH_BUTTON && c->name != nullptr && zel_stricmp(c->name, "help") == 0) {
    intptr_t key = 0;
    intptr_t title = 0;
    _uif_get_attribute(d, UIF_ATTR_HELP_KEY, &key);
    _uif_get_attribute(d, UIF_ATTR_TITLE, &title);
    _uif_add_callback(c, UIF_REASON_ACTIVATE, &help_button_cb, reinterpret_cast<void*>(key), title,
                      1);
  }
  int32_t k = c->class_id;
  if ((k == UIF_INPUT_PANEL || k == UIF_INPUT_TABLE || k == UIF_LIST || k == UIF_PROMPT) &&
      c->device != nullptr && c->device->class_id == UIF_POPUP) {
    bind_enter_button(c);
  }
  // Focus is settled before the trail is told, so the listener sees a popup whose default button
  // and focus are already chosen.
  if (k == UIF_POPUP) {
    title_check(c);
    focus_chain(c);
    const uifSeams* seams = _uif_seams();
    if (seams->trail_window_opened != nullptr) seams->trail_window_opened(c);
  }
}

int manage_tree(uifComponent* c) {
  // Has to come before the children are visited: for a popup it sets the default button, which
  // bind_enter_button reads when the walk reaches the fields.
  manage_by_class(c);
  if (c->visibility != UIF_SHOWN || c->widget == nullptr || c->widget->manage == nullptr ||
      c->widget->handle == nullptr) {
    // Stands for nothing to manage, because the component is hidden or has no window or manage
    // function. It differs from 0, which _uif_process_create_list counts as failure.
    return -1;
  }
  // Children are managed before their parent, and their results are not passed on.
  for (int32_t i = 0; i < child_count(c); i++) manage_tree(c->children[i]);
  return c->widget->manage(c->widget->handle, c);
}

// Restores what a popup's fields held in the resource when it closes.
void reset_fields(uifComponent* c) {
  // Stops the walk here, so keeping the contents of a container also keeps those of everything
  // inside it.
  if (has_attr(c, UIF_ATTR_SAVE_CONTENTS)) return;
  if (c->class_id == UIF_INPUT_TABLE) {
    _uif_ext_reset_string_items(c);
  } else if (c->class_id == UIF_LIST) {
    std::vector<uifAttribute> items;
    for (int32_t i = 0; i < attr_count(c); i++) {
      int32_t id = c->attributes[i].id & ~UIF_INHERIT_BIT;
      if (id == UIF_ATTR_ITEMS || id == UIF_ATTR_ITEM_LIST || id == UIF_ATTR_SELECTED_ITEM) {
        items.push_back({id, c->attributes[i].value, 0});
      }
    }
    // A list whose resource names no items is emptied explicitly with an array of count 0; without
    // this it would keep what was added at run time.
    if (items.empty()) {
      items.push_back({UIF_ATTR_ITEM_ARRAY, 0, 0});
      items.push_back({UIF_ATTR_ITEM_COUNT, 0, 0});
    }
    _uif_component_modify(c, items.data(), static_cast<int32_t>(items.size()));
  } else if (c->class_id == UIF_TEXT_AREA) {
    // Each value attribute is one line of text, so three of them restore three lines, and none
    // clears the area.
    std::vector<intptr_t> lines;
    for (int32_t i = 0; i < attr_count(c); i++) {
      if ((c->attributes[i].id & ~UIF_INHERIT_BIT) == UIF_ATTR_VALUE) {
        lines.push_back(c->attributes[i].value);
      }
    }
    uifAttribute set[2] = {{UIF_ATTR_ITEM_ARRAY, reinterpret_cast<intptr_t>(lines.data()), 0},
                           {UIF_ATTR_ITEM_COUNT, static_cast<intptr_t>(lines.size()), 0}};
    _uif_component_modify(c, set, 2);
  }
  for (int32_t i = 0; i < child_count(c); i++) reset_fields(c->children[i]);
}

// Works from the innermost components outwards and skips hidden branches. The result is that of
// the last direct child that has an unmanage function, or -1 if there was none; results from
// deeper levels are not passed up.
int unmanage_descendants(uifComponent* c) {
  int result = -1;
  for (int32_t i = 0; i < child_count(c); i++) {
    uifComponent* child = c->children[i];
    if (child->visibility != UIF_SHOWN) continue;
    unmanage_descendants(child);
    if (child->widget != nullptr && child->widget->handle != nullptr && child->widget->unmanage) {
      result = child->widget->unmanage(child->widget->handle, child);
    }
  }
  return result;
}

}  // namespace

int _uif_manage(uifComponent* component) {
  if (component == nullptr) return -1;
  return manage_tree(component);
}

// The component's own window goes first, then its fields are restored while their windows still
// exist, then the descendants are unmanaged. The result comes from the descendants alone.
int _uif_unmanage(uifComponent* c) {
  if (c == nullptr || c->widget == nullptr || c->widget->handle == nullptr) return -1;
  if (c->widget->unmanage != nullptr) c->widget->unmanage(c->widget->handle, c);
  if (c->class_id == UIF_POPUP) reset_fields(c);
  return unmanage_descendants(c);
}

// Queuing a device twice keeps its first place and still returns 1. While the list is being
// processed nothing can be added, which keeps the loop there finite.
int _uif_queue_create(uifComponent* device) {
  listen();
  if (s_create_processing) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Attempt to add to create list whilst processing");
    return 0;
  }
  if (device != nullptr && !listed(s_create, device)) s_create.push_back(device);
  return 1;
}

int _uif_create_queued(uifComponent* device) { return listed(s_create, device) ? 1 : 0; }
void _uif_unqueue_create(uifComponent* device) { drop(s_create, device); }

int _uif_process_create_list() {
  if (s_create_processing) return 0;
  s_create_processing = true;
  int result = 0;
  // Looks at the front afresh on each turn because managing a device may destroy another one, and
  // forget then removes it from this list. The entry is taken off before the call, so the loop
  // holds no position that such a change could upset.
  while (!s_create.empty()) {
    uifComponent* device = s_create.front();
    s_create.erase(s_create.begin());
    // Only 0 is a failure; -1 means there was nothing to manage. One failure does not stop the
    // rest.
    if (_uif_manage(device) == 0) result = -1;
  }
  s_create_processing = false;
  return result;
}

// A device still waiting to be created is accepted with a warning. It is not taken off the create
// list here; the destroy listener does that when the device goes.
int _uif_queue_destroy(uifComponent* device) {
  listen();
  if (s_destroy_processing) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Attempt to add to destroy list whilst processing");
    return 0;
  }
  if (device == nullptr) return 0;
  if (listed(s_create, device)) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Device %s to be destroyed has yet to be created",
                          name_of(device));
  }
  if (!listed(s_destroy, device)) s_destroy.push_back(device);
  return 1;
}

int _uif_destroy_queued(uifComponent* component) { return listed(s_destroy, component) ? 1 : 0; }

int _uif_process_destroy_list() {
  // A nested call returns at once and leaves the remaining entries to the loop already running.
  if (s_destroy_processing) return 0;
  s_destroy_processing = true;
  int result = 0;
  while (!s_destroy.empty()) {
    uifComponent* device = s_destroy.front();
    s_destroy.erase(s_destroy.begin());
    // A device whose unmanage failed is destroyed all the same: left alive
    // it would stay live under its name with nothing holding it.
    if (_uif_unmanage(device) == 0) result = -1;
    // The name must still lead to this very record. If it is no longer registered, or the name now
    // belongs to another component, nothing is destroyed.
    if (_uif_db_find(UIF_SPACE_LIVE, device->name) == device) {
      _uif_destroy_device(device, UIF_SPACE_LIVE);
    }
  }
  s_destroy_processing = false;
  return result;
}

// Only looks up and queues the device; its windows and record remain until the destroy list is
// processed. Returns 1 when the device is queued or already was, and 0 when it is refused.
int Destroy(const char* device) {
  if (s_destroy_processing) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Attempt to add to destroy list whilst processing");
    return 0;
  }
  if (device == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Destroy: null device");
    return 0;
  }
  uifComponent* found = _uif_db_find(UIF_SPACE_LIVE, device);
  if (found == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Device %s not found in destroy.", device);
    return 0;
  }
  return _uif_queue_destroy(found);
}

// Event 0 makes the component the owner of the help line and shows its text, event 1 clears owner
// and line, and event 2 shows the text again. The last works only for the current owner, so a late
// refresh cannot overwrite the help of another component.
void _uif_show_help_text(uifComponent* c, int event) {
  listen();
  uifComponent* main = _uif_seam_main_device();
  if (c == nullptr || main == nullptr) return;
  if (event == 0) {
    s_help_owner = c;
    if (c->help_text != nullptr)
      modify_one(main, UIF_ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(c->help_text));
  } else if (event == 1) {
    s_help_owner = nullptr;
    if (c->help_text != nullptr) modify_one(main, UIF_ATTR_HELP_TEXT, 0);
  } else if (event == 2 && s_help_owner == c && c->help_text != nullptr) {
    modify_one(main, UIF_ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(c->help_text));
  }
}

// A failed inquiry leaves 0 and therefore reads as off.
int _uif_toggle_state(uifComponent* c) {
  bool ok = false;
  return inquire_one(c, UIF_ATTR_SET_STATE, &ok) != 0 ? 1 : 0;
}

// Brings the rest of the group in line after a button was chosen; it does not switch that button
// on itself. With A on, B clicked and C off, B's callbacks run first, then A is switched off, and
// the callbacks of A and C run as well. They run for buttons whose state did not change, so a
// handler should read the state instead of assuming it.
int _uif_radio_clicked(uifComponent* container, uifComponent* button) {
  if (button == nullptr) return 0;
  _uif_call_callbacks(button, UIF_REASON_RADIO_ON, nullptr, 0);
  for (int32_t i = 0; i < child_count(container); i++) {
    uifComponent* other = container->children[i];
    if (other == button || other->class_id != UIF_RADIO_BUTTON) continue;
    if (_uif_toggle_state(other)) modify_one(other, UIF_ATTR_SET_STATE, 0);
    _uif_call_callbacks(other, UIF_REASON_RADIO_ON, nullptr, 0);
  }
  return 1;
}

// Leaves exactly one button on, provided the container has radio buttons and the state changes
// succeed. With states off, on, on the second stays and the third is reset with a warning. With
// none on, the first is chosen through _uif_toggle_apply, which also runs the group's callbacks.
int _uif_radio_default(uifComponent* container) {
  uifComponent* first = nullptr;
  int on = 0;
  for (int32_t i = 0; i < child_count(container); i++) {
    uifComponent* b = container->children[i];
    if (b->class_id != UIF_RADIO_BUTTON) continue;
    if (first == nullptr) first = b;
    if (!_uif_toggle_state(b)) continue;
    if (++on > 1) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Multiple RadioButtons have SetOn in %s@%s reset %s",
                            name_of(container), device_of(container), name_of(b));
      modify_one(b, UIF_ATTR_SET_STATE, 0);
    }
  }
  if (on == 0 && first != nullptr) _uif_toggle_apply(first, 1);
  return 1;
}

// Null covers several cases: the container is not found, is of another class, or has no radio
// button switched on. The name still belongs to the component, so it must not be freed or kept
// after the device is destroyed.
const char* uif_radio_get_selected(const char* device, const char* container) {
  uifComponent* c = _uif_find_component(device, container, UIF_SPACE_LIVE);
  if (c == nullptr) return nullptr;
  if (c->class_id != UIF_LAYOUT && c->class_id != UIF_CLIENT && c->class_id != UIF_POPUP)
    return nullptr;
  for (int32_t i = 0; i < child_count(c); i++) {
    uifComponent* b = c->children[i];
    if (b->class_id == UIF_RADIO_BUTTON && _uif_toggle_state(b)) return b->name;
  }
  return nullptr;
}

// Returns 0 for an accepted request and 1 for a null component or a state other than 0 and 1. A
// radio button cannot be switched off this way, because that would leave its group without a
// choice; the request is accepted without effect.
int _uif_toggle_apply(uifComponent* c, int32_t state) {
  if (c == nullptr || (state != 0 && state != 1)) return 1;
  if (c->class_id != UIF_RADIO_BUTTON) {
    modify_one(c, UIF_ATTR_SET_STATE, state);
  } else if (state == 1 && !_uif_toggle_state(c)) {
    modify_one(c, UIF_ATTR_SET_STATE, 1);
    _uif_radio_clicked(c->parent, c);
  }
  return 0;
}

// Width and height are maximised separately, so buttons of 60 by 20 and 40 by 30 both become 60 by
// 30. Only push buttons directly in the container that are shown and have a window take part.
// Returns 0 only for a container without children.
int _uif_equalize_buttons(uifComponent* container) {
  if (child_count(container) == 0) return 0;
  intptr_t width = 0;
  intptr_t height = 0;
  std::vector<uifComponent*> buttons;
  for (int32_t i = 0; i < child_count(container); i++) {
    uifComponent* b = container->children[i];
    if (b->class_id != UIF_PUSH_BUTTON || !b->shown_in_window || handle_of(b) == nullptr) continue;
    bool ok = false;
    intptr_t w = inquire_one(b, UIF_ATTR_PREFERRED_WIDTH, &ok);
    intptr_t h = inquire_one(b, UIF_ATTR_PREFERRED_HEIGHT, &ok);
    width = w > width ? w : width;
    height = h > height ? h : height;
    buttons.push_back(b);
  }
  // A second pass is needed because the largest size is known only after all buttons have been
  // measured.
  for (uifComponent* b : buttons) {
    uifAttribute size[2] = {{UIF_ATTR_PREFERRED_WIDTH, width, 0},
                            {UIF_ATTR_PREFERRED_HEIGHT, height, 0}};
    _uif_component_modify(b, size, 2);
  }
  return 1;
}

// Forgets pending work without carrying it out: queued devices are neither managed nor destroyed.
// The listener flag is left as it is, so forget is not registered a second time.
void _uif_device_reset() {
  s_create.clear();
  s_destroy.clear();
  s_create_processing = false;
  s_destroy_processing = false;
  s_help_owner = nullptr;
  s_first_focusable = nullptr;
  s_first_entry = nullptr;
}
