// Menu bars and menus: which menu bar is shown, the class data and the six
// operations of MenuBar, Menu and CascadeButton, cascades linked to the
// menus they open, the standard Window and Help cascades, and loading a
// menu bar or a cascade's menu by name.
#include "uif/uifsrc/uifmenu.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/strutil.h"
#include "foundation/wstring.h"
#include "foundation/wtext.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifclseam.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifhelpmenu.h"
#include "uif/uifsrc/uifinst.h"
#include "uif/uifsrc/uiflex.h"
#include "uif/uifsrc/uifmacro.h"
#include "uif/uifsrc/uifprep.h"
#include "uif/uifsrc/uifread.h"
#include "uif/uifsrc/uifseam.h"
#include "uif/uifsrc/uifwindow.h"

namespace {

// None of these three pointers owns its component. They are borrowed, and on_destroy sets each
// back to null when its component goes, so code here can test them for null instead of tracking
// lifetimes. s_current is the bar being shown and may differ from s_main_menubar, the one
// _uif_restore_main_menubar goes back to.
uifComponent* s_main_device = nullptr;
uifComponent* s_main_menubar = nullptr;
uifComponent* s_current = nullptr;
bool s_listening = false;
// Pairs that uif_load_menu_or_register keeps; nothing reads them.
std::vector<std::pair<std::string, std::string>> s_registered;

// With no back end installed, callers get an empty table whose entries are all null, so they test
// the entry they need and not the table. The back end is asked for on each call, so one installed
// later is picked up.
const uifBackend& be() {
  static const uifBackend none{};
  const uifBackend* b = _uif_backend();
  return b != nullptr ? *b : none;
}

// The three pointers are cleared before the loop below, and the order matters: a bar that is
// itself going away is already null there, so its class data is not touched. The loop then removes
// the component from the standard slots of the current and main bars, which would otherwise keep
// dangling pointers.
void on_destroy(uifComponent* component, int32_t event) {
  if (event != UIF_DESTROY_COMPONENT && event != UIF_DESTROY_DEVICE) return;
  if (component == s_main_device) s_main_device = nullptr;
  if (component == s_main_menubar) s_main_menubar = nullptr;
  if (component == s_current) {
    s_current = nullptr;
    _uif_window_menu_reset_data();
  }
  // Menu bars forget cascades and menus that go.
  for (uifComponent* bar : {s_current, s_main_menubar}) {
    auto* data = bar != nullptr ? static_cast<MenuBar_data*>(bar->class_data) : nullptr;
    for (int32_t i = 0; data != nullptr && i < 4; i++) {
      if (data->standard[i].cascade == component) data->standard[i].cascade = nullptr;
      if (data->standard[i].menu == component) data->standard[i].menu = nullptr;
    }
  }
}

// Registers on_destroy once, however often it is called. The functions that store a component
// pointer call this first, so that no pointer is held without the listener that clears it.
void listen() {
  if (s_listening) return;
  s_listening = true;
  _uif_add_destroy_listener(&on_destroy);
}

bool has_attribute(const uifAttribute* a, int32_t n, int32_t id) {
  for (int32_t i = 0; a != nullptr && i < n; i++) {
    // The inherit bit is masked off the stored id, so an attribute counts as present whether or
    // not it is marked as inherited.
    if ((a[i].id & ~UIF_INHERIT_BIT) == id) return true;
  }
  return false;
}

void* handle_of(uifComponent* c) {
  return c != nullptr && c->widget != nullptr ? c->widget->handle : nullptr;
}

// A null name equals nothing, not even another null.
bool names_equal(const char* a, const char* b) {
  return a != nullptr && b != nullptr && zel_stricmp(a, b) == 0;
}

// ---- Class operations ----

void* cascade_create(void* parent, const char* name, uifComponent* c, uifAttribute* a,
                     int32_t n) {
  // The class data is made before the back end call, so it is already attached to the component
  // while the native button is being created.
  _uif_cascade_data(c);
  return be().NtCreateCascadeButton != nullptr ? be().NtCreateCascadeButton(parent, name, c, a, n)
                                               : nullptr;
}
int cascade_modify(uifComponent* c, void* h, uifAttribute* a, int32_t n) {
  return be().NtModifyCascadeButton != nullptr ? be().NtModifyCascadeButton(c, h, a, n) : 0;
}
int standard_inquire(uifComponent* c, void* h, uifAttribute* a, int32_t n) {
  return be().Nt_standard_inquire != nullptr ? be().Nt_standard_inquire(c, h, a, n) : 0;
}
int standard_manage(void* h, uifComponent* c) {
  return be().Nt_standard_manage != nullptr ? be().Nt_standard_manage(h, c) : 0;
}
int standard_unmanage(void* h, uifComponent* c) {
  return be().Nt_standard_unmanage != nullptr ? be().Nt_standard_unmanage(h, c) : 0;
}
int cascade_destroy(void* h, uifComponent* c) {
  // A cascade that never got a native handle skips the back end, but its class data is still
  // released. The pointer is nulled because _uif_cascade_data makes a new record only when it
  // finds null.
  if (h != nullptr && be().NtDestroyCascadeButtona != nullptr) be().NtDestroyCascadeButtona(h, c);
  rlsmem(c->class_data);
  c->class_data = nullptr;
  return 1;
}

void* menubar_create(void* parent, const char* name, uifComponent* c, uifAttribute* a,
                     int32_t n) {
  listen();
  // The record is reused if it exists. When the back end fails to make a handle the record stays
  // on the component, and a second attempt continues with it.
  auto* data = static_cast<MenuBar_data*>(c->class_data);
  if (data == nullptr) {
    data = static_cast<MenuBar_data*>(getmem(sizeof(MenuBar_data)));
    if (data == nullptr) return nullptr;
    data->menubar = c;
    c->class_data = data;
  }
  const uifAttribute* own = c->attributes;
  int32_t own_count = own != nullptr ? XAR_COUNT(&own) : 0;
  // The position in this array is the slot number in data->standard, so the order has to agree
  // with the UIF_STD_ constants used to index the same array in _uif_register_std_cascade.
  const int32_t flags[4] = {UIF_ATTR_NO_FILE, UIF_ATTR_NO_EDIT, UIF_ATTR_NO_WINDOW,
                            UIF_ATTR_NO_HELP};
  for (int32_t i = 0; i < 4; i++) {
    // A standard cascade is suppressed if its flag is in the attributes passed in or in the
    // component's own list. The value is written on each create, so a flag that is in neither list
    // any more resets the slot to 0.
    data->standard[i].suppressed =
        has_attribute(a, n, flags[i]) || has_attribute(own, own_count, flags[i]) ? 1 : 0;
  }
  void* handle =
      be().NtCreateMenuBar != nullptr ? be().NtCreateMenuBar(parent, name, c, a, n) : nullptr;
  // The bar becomes current only after a handle exists and the hidden cascades are attached. A
  // failed create leaves the previous s_current in place.
  if (handle == nullptr) return nullptr;
  _uif_attach_hidden_cascades(handle, c);
  s_current = c;
  return handle;
}
int menu_modify(uifComponent* c, void* h, uifAttribute* a, int32_t n) {
  return be().NtModifyMenu != nullptr ? be().NtModifyMenu(c, h, a, n) : 0;
}
int menubar_manage(void* h, uifComponent* c) {
  // Without a back end entry this reports 1, while standard_manage reports 0 in the same
  // situation.
  return be().NtManageMenuBar != nullptr ? be().NtManageMenuBar(h, c) : 1;
}
int menubar_destroy(void* h, uifComponent* c) {
  if (h != nullptr && be().NtDestroyMenuBar != nullptr) be().NtDestroyMenuBar(h, c);
  // Current state is dropped before the class data is released, because _uif_current_menubar_data
  // reads that record through s_current.
  if (c == s_current) {
    s_current = nullptr;
    _uif_window_menu_reset_data();
  }
  rlsmem(c->class_data);
  c->class_data = nullptr;
  return 1;
}

void* menu_create(void* parent, const char* name, uifComponent* c, uifAttribute* a, int32_t n) {
  // The allocation may fail and leave null here, so code that reaches the back link in this
  // record, such as _uif_link_cascade_menu, checks the pointer first.
  if (c->class_data == nullptr) c->class_data = getmem(sizeof(MenuParent_data));
  return be().NtCreateMenu != nullptr ? be().NtCreateMenu(parent, name, c, a, n) : nullptr;
}
int menu_manage(void*, uifComponent*) { return 1; }
int menu_destroy(void* h, uifComponent* c) {
  if (h != nullptr && be().NtDestroyMenu != nullptr) be().NtDestroyMenu(h, c);
  rlsmem(c->class_data);
  c->class_data = nullptr;
  return 1;
}

// ---- Loading ----

void modify_with(uifComponent* c, uifAttribute* a, int32_t n) {
  // An empty or absent list makes no modify call at all.
  if (a != nullptr && n > 0) _uif_component_modify(c, a, n);
}

// Every CascadeButton child of a menu bar linked and recognised.
void link_and_recognise(uifComponent* bar) {
  auto* data = static_cast<MenuBar_data*>(bar->class_data);
  uifComponent** children = nullptr;
  int32_t n = _uif_get_children(bar, &children);
  for (int32_t i = 0; i < n; i++) {
    if (children[i]->class_id != UIF_CASCADE_BUTTON) continue;
    // Linking comes first because it resolves the cascade's menu, and registering copies that menu
    // into the standard slot. The window hook runs after the loop since it needs the Window slot
    // filled. A bar without class data still gets its cascades linked, but none registered.
    CascadeMenu_data* cascade = _uif_link_cascade(bar, children[i]);
    if (data != nullptr && cascade != nullptr) _uif_register_std_cascade(data, cascade);
  }
  if (data != nullptr) _uif_window_cascade_hook(data);
}

// Takes the current bar off the screen without destroying the component, unlike menubar_destroy.
// The class data and widget record stay, and the nulled handle is what tells uif_load_menubar to
// build a new native bar when this one is asked for again. The caller must have checked that
// s_current is not null.
void unload_current() {
  uifComponent* bar = s_current;
  auto* data = static_cast<MenuBar_data*>(bar->class_data);
  for (int32_t i = 0; data != nullptr && i < 4; i++) {
    data->standard[i].cascade = nullptr;
    data->standard[i].menu = nullptr;
  }
  void* handle = handle_of(bar);
  if (handle != nullptr) {
    standard_unmanage(handle, bar);
    if (be().NtDestroyMenuBar != nullptr) be().NtDestroyMenuBar(handle, bar);
    bar->widget->handle = nullptr;
  }
  s_current = nullptr;
  _uif_window_menu_reset_data();
}

uifComponent* find_menubar(const char* name) {
  // The main menu bar is matched by its pointer first, before the live components are searched by
  // name.
  if (s_main_menubar != nullptr && names_equal(s_main_menubar->name, name)) return s_main_menubar;
  return _uif_db_find(UIF_SPACE_LIVE, name);
}

void wrong_type(const char* name) {
  _uif_print_diagnostic(UIF_DIAG_ERROR, "cannot create menubar: %s is the wrong type of component",
                        name);
}

// Creates a menu device from its template and realises it under the cascade.
uifComponent* make_menu(uifComponent* cascade, const char* menu) {
  uifComponent* live = _uif_db_find(UIF_SPACE_LIVE, menu);
  // A menu that is already live is returned as it stands, without being realised again under this
  // cascade.
  if (live != nullptr) return live;
  // The device is built from the cascade's template name if it has one, but is registered under
  // the menu's name. A cascade with template "Base" opening "Recent" gives a live component
  // "Recent" made from "Base".
  const char* device_name = cascade->template_name != nullptr ? cascade->template_name : menu;
  _uif_set_pending_class(cascade->class_id);
  live = _uif_create_device(menu, device_name, UIF_SPACE_LIVE);
  if (live == nullptr) return nullptr;
  if (_uif_realize(live, cascade) == 1) _uif_queue_create(live);
  // The name is looked up again after realising and queueing the create, so the caller gets what
  // is live under it at that point, or null if nothing is.
  return _uif_db_find(UIF_SPACE_LIVE, menu);
}

// Links a menu opened on a cascade: back end, class data, shown at once.
void attach_menu(uifComponent* cascade, uifComponent* menu) {
  // Null and components of another class are ignored, so callers may pass the result of make_menu
  // unchecked. The menu is managed last, once its links to the cascade and to its own nested
  // cascades are in place.
  if (menu == nullptr || menu->class_id != UIF_MENU) return;
  if (be().NtLinkCascadeToMenu != nullptr) be().NtLinkCascadeToMenu(menu, handle_of(cascade));
  _uif_link_cascade_menu(cascade, menu);
  _uif_link_menu_cascades(menu);
  _uif_manage(menu);
}

// Steps 3 to 5 of loading a menu onto a cascade.
int load_onto(uifComponent* cascade, const char* menu, uifAttribute* a, int32_t n) {
  // Returns 0 on success, 4 when the load is refused or fails, or the back end's own nonzero code
  // when the present menu cannot be unloaded.
  CascadeMenu_data* data = _uif_cascade_data(cascade);
  if (data == nullptr) return 4;
  // A menu that cannot be made leaves the cascade's present menu loaded.
  if (_uif_db_find(UIF_SPACE_LIVE, menu) == nullptr &&
      _uif_db_find(UIF_SPACE_TEMPLATES, menu) == nullptr && _uif_res_load(menu) == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_load_menu: unable to load menu %s", menu);
    return 4;
  }
  uifComponent* present = data->menu;
  // With no menu linked yet, the one named by the cascade's reference counts as present if it is
  // live and really is a menu. This way a menu known only by name is unloaded too.
  if (present == nullptr) {
    const char* named = _uif_reference_name(cascade);
    present = named[0] != '\0' ? _uif_db_find(UIF_SPACE_LIVE, named) : nullptr;
    if (present != nullptr && present->class_id != UIF_MENU) present = nullptr;
  }
  if (present != nullptr) {
    // Case matters here: with "Recent" present, a request for "recent" is not taken as already
    // loaded.
    if (present->name != nullptr && std::strcmp(present->name, menu) == 0) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "uif_load_menu: Menu %s already loaded", menu);
      return 4;
    }
    int code = be().NtUnloadCascadeMenu != nullptr ? be().NtUnloadCascadeMenu(cascade) : 0;
    if (code != 0) {
      _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_load_menu: unable to unload existing menu ");
      return code;
    }
    // Both directions of the old link are cut, the menu's pointer to the cascade and the cascade's
    // pointer to the menu.
    auto* parent = static_cast<MenuParent_data*>(present->class_data);
    if (parent != nullptr) parent->cascade = nullptr;
    data->menu = nullptr;
  }
  // The reference has to change before the resolve below, which finds the menu through that name.
  // Going from "Old" to "Recent", the reference becomes "Recent", make_menu makes it live, and the
  // resolve then stores it in data->menu. With the old reference it would look for "Old".
  _uif_set_reference(cascade, menu);
  uifComponent* loaded = make_menu(cascade, menu);
  _uif_resolve_cascade_menu(data);
  if (loaded == nullptr || data->menu == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_load_menu: unable to load menu %s", menu);
    return 4;
  }
  modify_with(loaded, a, n);
  attach_menu(cascade, loaded);
  // Standard slots belong to menu bars, so a cascade nested inside a menu, or on a bar that is not
  // current, is not registered.
  if (cascade->parent != nullptr && cascade->parent == s_current) {
    auto* bar = static_cast<MenuBar_data*>(s_current->class_data);
    if (bar != nullptr) _uif_register_std_cascade(bar, data);
  }
  return 0;
}

// Only a direct child of a menu bar or Main qualifies, and the match is exact. A "Help" cascade
// inside a menu is an ordinary one, and so is "help" on a bar.
bool is_standard(uifComponent* cascade) {
  uifComponent* parent = cascade->parent;
  if (parent == nullptr || cascade->name == nullptr) return false;
  if (parent->class_id != UIF_MENU_BAR && parent->class_id != UIF_MAIN) return false;
  return std::strcmp(cascade->name, "Window") == 0 || std::strcmp(cascade->name, "Help") == 0;
}

void window_cascade_opened(void*, intptr_t, uifCallbackInfo*) { _uif_rebuild_window_menu(); }

std::string narrow(const ZelWchar* text) {
  if (text == nullptr) return std::string();
  // Room for four bytes per wide character plus the terminator: a text of 5 characters gets 21
  // bytes.
  std::vector<char> out(static_cast<size_t>(zel_wstrlen(text)) * 4 + 1);
  wstostr(out.data(), text);
  return std::string(out.data());
}

std::u16string wide(const char* text) {
  // One wide unit per input byte plus the terminator, so "Help" gets 5. The text must not be null.
  std::vector<ZelWchar> out(std::strlen(text) + 1);
  strtows(out.data(), text);
  return std::u16string(out.data());
}

int load_menubar_seam(const char* name) { return uif_load_menubar(name, nullptr, 0); }

}  // namespace

void _uif_menu_classes_install() {
  listen();
  // The tables are static so that their addresses stay valid after this function returns. The
  // entries run create, modify, inquire, manage, unmanage, destroy.
  static const uifClassOps cascade{&cascade_create,  &cascade_modify,    &standard_inquire,
                                   &standard_manage, &standard_unmanage, &cascade_destroy};
  static const uifClassOps menubar{&menubar_create,  &menu_modify,       &standard_inquire,
                                   &menubar_manage,  &standard_unmanage, &menubar_destroy};
  static const uifClassOps menu{&menu_create, &menu_modify,       &standard_inquire,
                                &menu_manage, &standard_unmanage, &menu_destroy};
  _uif_set_core_class_ops(UIF_CASCADE_BUTTON, &cascade);
  _uif_set_core_class_ops(UIF_MENU_BAR, &menubar);
  _uif_set_core_class_ops(UIF_MENU, &menu);
  // The present seams are copied and five entries replaced, which keeps the values others have put
  // in the rest of the table.
  uifClassSeams seams = *_uif_class_seams();
  seams.window_menu_refresh = [] { _uif_rebuild_window_menu(); };
  seams.load_menubar = &load_menubar_seam;
  seams.restore_main_menubar = &_uif_restore_main_menubar;
  seams.current_menubar = &_uif_get_current_menubar;
  seams.top_blocking_popup = [] {
    return be().NtGetBlockingPopupComponent != nullptr ? be().NtGetBlockingPopupComponent()
                                                       : nullptr;
  };
  _uif_set_class_seams(&seams);
}

// Returns 4 for a null name, a bar that cannot be created or a component of the wrong class. A 0
// does not prove that a bar was shown: it is also returned when there is no main device, when the
// bar is already current, in which case the attributes are ignored, and when no native handle came
// about.
int uif_load_menubar(const char* name, uifAttribute* attributes, int32_t count) {
  listen();
  if (name == nullptr) return 4;
  uifComponent* main = _uif_main_device();
  if (main == nullptr) return 0;
  if (s_current != nullptr && names_equal(s_current->name, name)) return 0;
  // The requested menu bar is found or made, and its class checked, before
  // the current one is unloaded: a failing call leaves it shown.
  uifComponent* bar = find_menubar(name);
  bool made = false;
  if (bar == nullptr) {
    bar = _uif_create_device(name, name, UIF_SPACE_LIVE);
    if (bar == nullptr) return 4;
    made = true;
  }
  if (bar->class_id != UIF_MENU_BAR) {
    wrong_type(name);
    // Only a device made by this call is destroyed. A component of the wrong class that was
    // already live belongs to someone else and is left alone.
    if (made) _uif_destroy_device(bar, UIF_SPACE_LIVE);
    return 4;
  }
  if (s_current != nullptr) unload_current();
  // A new bar takes its attributes before it is realised, so that its native side is created with
  // them in place. A bar that was found only needs a native handle again if unload_current or a
  // missing widget left it without one, and the attributes then go straight to the back end.
  if (made) {
    modify_with(bar, attributes, count);
    _uif_realize(bar, main);
    link_and_recognise(bar);
  } else {
    if (handle_of(bar) == nullptr && handle_of(main) != nullptr && be().NtCreateMenuBar != nullptr) {
      if (bar->widget == nullptr) bar->widget = _uif_new_widget_record(bar->class_id);
      bar->widget->handle = be().NtCreateMenuBar(handle_of(main), bar->name, bar, attributes, count);
    }
    if (bar->class_data != nullptr) link_and_recognise(bar);
  }
  bar = find_menubar(name);
  if (bar == nullptr) return 0;
  const uifSeams* seams = _uif_seams();
  if (seams->trail_window_opened != nullptr) seams->trail_window_opened(bar);
  // Needed for a bar that was found, since that path calls the back end directly and not
  // menubar_create, which also sets s_current.
  s_current = bar;
  if (handle_of(bar) != nullptr) {
    menubar_manage(handle_of(bar), bar);
    _uif_rebuild_window_menu();
  } else {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_load_menubar: menubar %s not created", name);
  }
  return 0;
}

int uif_load_menu(const char* menu, const char* menubar, const char* cascade,
                  uifAttribute* attributes, int32_t count) {
  if (menu == nullptr || menubar == nullptr || cascade == nullptr) return 4;
  // Some bar must be current even when the call names a different one.
  if (s_current == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_load_menu: No current menubar");
    return 4;
  }
  uifComponent* button = nullptr;
  // Cascades of the main menu bar are searched from the main device down. For other bars the pair
  // of names is looked up among the live components.
  if (s_main_menubar != nullptr && names_equal(s_main_menubar->name, menubar) &&
      s_main_device != nullptr) {
    button = _uif_find_descendant(s_main_device, cascade);
  } else {
    button = _uif_find_component(menubar, cascade, UIF_SPACE_LIVE);
  }
  if (button == nullptr || button->class_id != UIF_CASCADE_BUTTON) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_load_menu: Cascade %s not found", cascade);
    return 4;
  }
  return load_onto(button, menu, attributes, count);
}

// The arguments run menubar, cascade, menu here but menu, menubar, cascade in uif_load_menu. A
// null cascade loads nothing: the pair is stored and 1 returned, which differs from the 0 of a
// completed load and the 4 of a refused one.
int uif_load_menu_or_register(const char* menubar, const char* cascade, const char* menu,
                              uifAttribute* attributes, int32_t count) {
  if (menubar == nullptr || menu == nullptr) return 4;
  if (cascade != nullptr) return uif_load_menu(menu, menubar, cascade, attributes, count);
  s_registered.emplace_back(menu, menubar);
  return 1;
}

// Returns 4 only when no main menu bar is set. The result of the load is not passed on.
int _uif_restore_main_menubar() {
  if (s_main_menubar == nullptr) return 4;
  if (s_current == s_main_menubar) return 0;
  uif_load_menubar(s_main_menubar->name, nullptr, 0);
  return 0;
}

void _uif_set_main_device(uifComponent* device) {
  listen();
  s_main_device = device;
}
uifComponent* _uif_main_device() { return s_main_device; }
// Only the pointer changes. Showing or unloading a native bar is the work of uif_load_menubar.
void _uif_set_current_menubar(uifComponent* menubar) {
  listen();
  s_current = menubar;
}
uifComponent* _uif_get_current_menubar() { return s_current; }
void _uif_set_main_menubar(uifComponent* menubar) {
  listen();
  s_main_menubar = menubar;
}
uifComponent* _uif_get_main_menubar() { return s_main_menubar; }
MenuBar_data* _uif_current_menubar_data() {
  return s_current != nullptr ? static_cast<MenuBar_data*>(s_current->class_data) : nullptr;
}

// A descendant with the right name is accepted only if it is the registered main menu bar itself,
// so another component sharing the name gives null.
uifComponent* _uif_find_main_menubar(const char* name) {
  uifComponent* found = _uif_find_descendant(s_main_device, name);
  return found != nullptr && found == s_main_menubar ? found : nullptr;
}

uifAttribute* _uif_find_reference(uifComponent* component) {
  if (component == nullptr) return nullptr;
  return _uif_attr_list_find(&component->attributes, UIF_ATTR_REFERENCE_ENTITY);
}

int _uif_add_reference(uifComponent* component, const char* name) {
  if (component == nullptr || name == nullptr) return 0;
  // An existing reference wins and counts as success. A cascade that already refers to "MyWindow"
  // keeps it when _uif_register_std_cascade offers "Window".
  if (_uif_find_reference(component) != nullptr) return 1;
  std::u16string text = wide(name);
  return _uif_attr_list_append(&component->attributes, UIF_ATTR_REFERENCE_ENTITY,
                               reinterpret_cast<intptr_t>(text.c_str()));
}

int _uif_set_reference(uifComponent* component, const char* name) {
  if (component == nullptr || name == nullptr) return 0;
  // The old reference must go first, because _uif_add_reference leaves an existing one untouched.
  _uif_attr_list_remove(&component->attributes, UIF_ATTR_REFERENCE_ENTITY);
  return _uif_add_reference(component, name);
}

// The result points into one static string that the next call overwrites, so use it at once or
// copy it. It is never null: a missing component or reference gives an empty string, which callers
// detect by testing the first character.
const char* _uif_reference_name(uifComponent* component) {
  static std::string s_name;
  uifAttribute* reference = _uif_find_reference(component);
  s_name = reference != nullptr ? narrow(reinterpret_cast<const ZelWchar*>(reference->value)) : "";
  return s_name.c_str();
}

// Makes the record on first use, with the cascade shown and sensitive. The class check guards the
// cast, as class_data holds a different type for other classes. Null means a wrong component or a
// failed allocation.
CascadeMenu_data* _uif_cascade_data(uifComponent* cascade) {
  if (cascade == nullptr || cascade->class_id != UIF_CASCADE_BUTTON) return nullptr;
  if (cascade->class_data == nullptr) {
    auto* data = static_cast<CascadeMenu_data*>(getmem(sizeof(CascadeMenu_data)));
    if (data == nullptr) return nullptr;
    data->button = cascade;
    data->shown = 1;
    data->sensitive = 1;
    cascade->class_data = data;
  }
  return static_cast<CascadeMenu_data*>(cascade->class_data);
}

int _uif_resolve_cascade_menu(CascadeMenu_data* data) {
  if (data == nullptr) return 0;
  const char* name = _uif_reference_name(data->button);
  uifComponent* menu = name[0] != '\0' ? _uif_db_find(UIF_SPACE_LIVE, name) : nullptr;
  // The link is decided afresh from the reference, replacing whatever was there. No reference, a
  // name that is not live and a component that is not a menu all leave it null.
  data->menu = menu != nullptr && menu->class_id == UIF_MENU ? menu : nullptr;
  return data->menu != nullptr;
}

CascadeMenu_data* _uif_link_cascade(uifComponent* container, uifComponent* cascade) {
  CascadeMenu_data* data = _uif_cascade_data(cascade);
  if (data == nullptr) return nullptr;
  data->parent = container;
  _uif_resolve_cascade_menu(data);
  return data;
}

int _uif_link_menu_cascades(uifComponent* menu) {
  if (menu == nullptr || menu->class_id != UIF_MENU) return 0;
  uifComponent** children = nullptr;
  int32_t n = _uif_get_children(menu, &children);
  for (int32_t i = 0; i < n; i++) {
    if (children[i]->class_id != UIF_CASCADE_BUTTON) continue;
    CascadeMenu_data* data = _uif_link_cascade(menu, children[i]);
    // A cascade that names the very menu it sits in is linked but not followed, since following it
    // would recurse without end.
    if (data != nullptr && data->menu != nullptr && data->menu != menu) {
      _uif_link_menu_cascades(data->menu);
    }
  }
  return 1;
}

int _uif_link_cascade_menu(uifComponent* cascade, uifComponent* menu) {
  if (menu == nullptr) return 0;
  // The menu learns its cascade only if its own class data exists, but the cascade's side is set
  // either way.
  auto* parent = static_cast<MenuParent_data*>(menu->class_data);
  if (parent != nullptr) parent->cascade = cascade;
  CascadeMenu_data* data = _uif_cascade_data(cascade);
  if (data != nullptr) data->menu = menu;
  return 1;
}

// Returns 1 only when a free slot is taken. For a cascade named "Help" the first row fails on the
// name and the second matches; if that slot is empty and not suppressed, it receives the button
// and the menu linked at this moment. A second "Help" on the same bar returns 0 without a message.
int _uif_register_std_cascade(MenuBar_data* bar, CascadeMenu_data* cascade) {
  if (bar == nullptr || cascade == nullptr || cascade->button == nullptr) return 0;
  const char* name = cascade->button->name;
  if (name == nullptr) return 0;
  struct Std {
    const char* word;
    int32_t slot;
    const char* refused;
  };
  static const Std kStd[] = {
      {"Window", UIF_STD_WINDOW, "Error:cannot create std cascade %s: nowindow set"},
      {"Help", UIF_STD_HELP, "Error:cannot create std cascade %s: nohelp set"},
  };
  for (const Std& s : kStd) {
    if (std::strcmp(name, s.word) != 0 || bar->standard[s.slot].cascade != nullptr) continue;
    // Only reached for a matching name with a free slot, so the refusal is printed for a cascade
    // that the bar's own flags rule out.
    if (bar->standard[s.slot].suppressed) {
      _uif_print_diagnostic(UIF_DIAG_ERROR, s.refused, s.word);
      return 0;
    }
    bar->standard[s.slot].cascade = cascade->button;
    bar->standard[s.slot].menu = cascade->menu;
    _uif_add_reference(cascade->button, s.word);
    return 1;
  }
  return 0;
}

int _uif_window_cascade_hook(MenuBar_data* bar) {
  if (bar == nullptr || bar->standard[UIF_STD_WINDOW].cascade == nullptr) return 0;
  uifComponent* cascade = bar->standard[UIF_STD_WINDOW].cascade;
  _uif_window_cascade_sensitivity(cascade);
  // This runs each time a bar is linked, so the callback list is searched first. Without that,
  // every reload of the bar would add another rebuild to the opening of its Window cascade.
  for (uifCallbackNode* n = cascade->callbacks; n != nullptr; n = n->next) {
    if (n->function == &window_cascade_opened) return 1;
  }
  _uif_add_callback(cascade, UIF_REASON_ACTIVATE, &window_cascade_opened, nullptr, 0, 0);
  return 1;
}

uifComponent* _uif_load_cascade_menu(uifComponent* cascade, const char* default_name) {
  if (cascade == nullptr || default_name == nullptr) return nullptr;
  _uif_add_reference(cascade, default_name);
  // Copied out of the shared static string, because the calls below may ask for another reference
  // name. It may differ from default_name, which applies only when the cascade had no reference.
  std::string name = _uif_reference_name(cascade);
  uifComponent* live = _uif_db_find(UIF_SPACE_LIVE, name.c_str());
  if (live != nullptr) {
    _uif_manage(live);
    return live;
  }
  // An empty menu of the framework's own, never read from a file.
  if (_uif_db_find(UIF_SPACE_TEMPLATES, name.c_str()) == nullptr) {
    uifComponent* t = _uif_template_new(name.c_str(), UIF_MENU, nullptr, 0);
    if (t == nullptr || !_uif_register_template(t)) {
      // The template is freed here only if registration fails; a registered one is left to the
      // registry.
      if (t != nullptr) _uif_template_free(t);
      return nullptr;
    }
  }
  live = _uif_create_device(name.c_str(), name.c_str(), UIF_SPACE_LIVE);
  if (live == nullptr) return nullptr;
  // Marked as framework made before it is realised, so the mark is already set while its native
  // side is being created.
  _uif_set_framework_made(live, 1);
  _uif_realize(live, cascade);
  return live;
}

uifComponent* _uif_open_cascade(uifComponent* cascade, const char* menu) {
  if (cascade == nullptr || menu == nullptr) return nullptr;
  if (is_standard(cascade)) {
    // A menu name other than the cascade's own is opened and attached first, then the standard
    // menu is built. Opening "Window" with "MyWin" attaches "MyWin" before the build, while
    // opening it with "Window" goes straight to the build. The attach that follows is skipped if
    // the build already linked its menu.
    if (std::strcmp(menu, cascade->name) != 0) {
      uifComponent* opened = make_menu(cascade, menu);
      attach_menu(cascade, opened);
    }
    bool window = std::strcmp(cascade->name, "Window") == 0;
    uifComponent* standard =
        window ? _uif_build_window_menu(cascade) : _uif_build_help_menu(cascade);
    if (standard != nullptr && _uif_cascade_data(cascade)->menu != standard) {
      attach_menu(cascade, standard);
    }
    return standard;
  }
  const char* redirected = cascade->name != nullptr ? _uif_menu_reference(cascade->name) : nullptr;
  if (redirected != nullptr && std::strcmp(redirected, menu) != 0) {
    std::string target = redirected;
    // The code returned is not used, and the lookup below decides the result. When the target is
    // already loaded, load_onto warns and returns 4, yet the caller still gets the live menu.
    load_onto(cascade, target.c_str(), nullptr, 0);
    return _uif_db_find(UIF_SPACE_LIVE, target.c_str());
  }
  uifComponent* opened = make_menu(cascade, menu);
  // Something other than a menu is returned to the caller but not attached to the cascade.
  if (opened != nullptr && opened->class_id == UIF_MENU) attach_menu(cascade, opened);
  return opened;
}

// Forgets pointers without destroying any component. s_listening stays set because on_destroy is
// still registered, and clearing it would make the next listen() register it a second time.
void _uif_menus_reset() {
  s_main_device = nullptr;
  s_main_menubar = nullptr;
  s_current = nullptr;
  s_registered.clear();
}
