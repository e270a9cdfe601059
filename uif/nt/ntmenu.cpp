// Menu bars and cascades on Win32: one menu bar record for the run, a popup
// item per cascade, menus moved onto cascades and off them with their popup
// menus kept alive, and the Window menu's services.
#include "uif/nt/ntmenu.h"

#include <cstdio>
#include <cstring>

#include "foundation/getmem.h"
#include "foundation/strutil.h"
#include "platform/winctl.h"
#include "uif/nt/ntform.h"
#include "uif/nt/ntmain.h"
#include "uif/nt/ntstandard.h"
#include "uif/nt/ntstate.h"
#include "uif/nt/ntutil.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifhelpmenu.h"

namespace {

// The single menu bar record, made by the first NtCreateMenuBar and reused by later loads. Its
// being non-null does not mean that a menu bar is loaded: that is told by the link in its class
// words, which FreeNtMenuBarData clears while the record stays.
NtWidget* g_menubar = nullptr;
// Becomes 1 after the first attempt to show a bar, successful or not, and goes back to 0 only in
// NtMenuBarReset. It decides whether the result of WM_MDISETMENU can be read as success or
// failure.
int g_first_bar_shown = 0;

// A nonzero value of this attribute makes NtModifyCascadeButton dispatch the activation itself,
// without waiting for the popup to open.
constexpr int32_t kActivateAttr = 84;
// The bits of an item's state that describe the item itself (grey,
// disabled, bitmap, checked, popup, breaks, highlight). A popup's state
// carries its item count in the high byte, which must never be given back
// as flags: 1, 8 and 64 items would read as owner-drawn, separator and help.
constexpr UINT kItemStateBits = 0xFF;
// Includes the terminating null, so item texts are cut after 255 characters, both when a label is
// set and when an item is copied.
constexpr int kItemTextSize = 256;

// The link is stored as an integer in a class word, so 0 there comes back as null and means that
// no menu bar is loaded.
NtMenuBarLink* link_of(NtWidget* record) {
  return record != nullptr ? reinterpret_cast<NtMenuBarLink*>(record->class_words[NT_CW_MENU_BAR_LINK])
                           : nullptr;
}

// Never returns null, so the result can go straight to a %s in the diagnostics.
const char* name_of(uifComponent* c) { return c != nullptr && c->name != nullptr ? c->name : ""; }

// Menu bar and cascade records both hold their HMENU in control: the bar's own menu, or the popup
// that the cascade opens.
HMENU menu_of(NtWidget* record) {
  return record != nullptr ? static_cast<HMENU>(record->control) : nullptr;
}

}  // namespace

// A menu's own popup is preferred over its record, because NtCreateMenu hands back the parent's
// record and the popup can move from one cascade to another. Only without a popup does the control
// of the component's record count. The result is null for a null parent or a component without a
// record.
HMENU NtParentMenuOf(uifComponent* parent) {
  if (parent == nullptr) return nullptr;
  if (parent->class_id == UIF_MENU && parent->class_data != nullptr) {
    auto* pd = static_cast<MenuParent_data*>(parent->class_data);
    if (pd->popup != nullptr) return static_cast<HMENU>(pd->popup);
  }
  return menu_of(NtRecordOf(parent));
}

namespace {

HMENU parent_menu_of(uifComponent* parent) { return NtParentMenuOf(parent); }

// Returns the first match when an id occurs twice, and null for a null array or a count of 0.
const uifAttribute* find_attr(const uifAttribute* a, int32_t n, int32_t id) {
  for (int32_t i = 0; a != nullptr && i < n; i++)
    if (a[i].id == id) return &a[i];
  return nullptr;
}

// Replaces the popup item at `position` of `menu` by one opening `popup`,
// with the same text and item state. 0, or the step that failed (1 state,
// 2 remove, 3 insert).
int replace_popup_item(HMENU menu, UINT position, HMENU popup) {
  // The result must be compared with -1 before any flag is tested, since a missing item yields all
  // bits set. State and text are both read now because they are gone once the item is removed.
  UINT state = GetMenuState(menu, position, MF_BYPOSITION);
  if (state == static_cast<UINT>(-1)) return 1;
  char text[kItemTextSize] = {0};
  GetMenuString(menu, position, text, kItemTextSize, MF_BYPOSITION);
  // RemoveMenu detaches the old popup without destroying it, unlike DeleteMenu. The unloading of a
  // cascade relies on this to keep the menu's popup and its items alive.
  if (!RemoveMenu(menu, position, MF_BYPOSITION)) return 2;
  // Example: a greyed popup with 8 items has state 0x0811. The mask leaves 0x11, popup and greyed,
  // while the 0x0800 of the item count, which equals MF_SEPARATOR, is dropped.
  UINT flags = (state & kItemStateBits) | MF_BYPOSITION | MF_POPUP;
  // Inserting at the same position leaves the neighbours' positions unchanged, so the positions
  // stored in other cascade records stay valid. After a failure here the old item is already gone
  // from the menu.
  if (!InsertMenu(menu, position, flags, reinterpret_cast<UINT_PTR>(popup), text)) return 3;
  return 0;
}

}  // namespace

// ---- menu bar ----

NtWidget* NtGetMenuBarWidget() { return g_menubar; }

// Null for a null record and for a bar that is not loaded; NtDestroyMenuBar uses the latter to
// detect a second unload.
MenuBar_data* NtGetMenuBarData(NtWidget* record) {
  NtMenuBarLink* link = link_of(record);
  return link != nullptr ? link->data : nullptr;
}

// Drops the record itself, not just the loaded state, so the next NtCreateMenuBar makes a new
// record and counts as the first showing again.
void NtMenuBarReset() {
  if (g_menubar != nullptr) {
    rlsmem(link_of(g_menubar));
    g_menubar->class_words[NT_CW_MENU_BAR_LINK] = 0;
    g_menubar->component = nullptr;  // the first menu bar may be gone by now
    NtFreeWidget(g_menubar);
  }
  g_menubar = nullptr;
  g_first_bar_shown = 0;
}

void* NtCreateMenuBar(void* parent, const char*, uifComponent* component, uifAttribute*,
                      int32_t) {
  // Only the first call binds a component to the record; later loads reuse the record without
  // changing its component.
  if (g_menubar == nullptr) {
    g_menubar = NtNewWidget(NT_KIND_MENU_BAR, component);
    if (g_menubar == nullptr) return nullptr;
  }
  NtWidget* bar = g_menubar;
  // A second load without an unload between is only warned about: the caller gets the same record,
  // and its own component's data is not attached.
  if (link_of(bar) != nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "NtCreateMenuBar: A menu bar is already loaded");
    return bar;
  }
  auto* data = component != nullptr ? static_cast<MenuBar_data*>(component->class_data) : nullptr;
  if (data == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "NtCreateMenuBar: no MenuBar_data on component %s",
                          name_of(component));
    return nullptr;
  }
  auto* link = static_cast<NtMenuBarLink*>(getmem(sizeof(NtMenuBarLink)));
  if (link == nullptr) return nullptr;
  link->data = data;
  bar->class_words[NT_CW_MENU_BAR_LINK] = reinterpret_cast<intptr_t>(link);
  auto* parent_record = static_cast<NtWidget*>(parent);
  // The parent's window wins; without one the bar belongs to the main window.
  bar->window = parent_record != nullptr && parent_record->window != nullptr ? parent_record->window
                                                                             : NtGetMainWindow();
  if (bar->control != nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR,
                          "NtCreateMenuBar: Non-NULL control handle on old menuBar = %%X%09x",
                          static_cast<unsigned>(reinterpret_cast<uintptr_t>(bar->control)));
  }
  // A menu kept from an earlier unload is taken over with its items. Clearing kept_menu moves the
  // handle to the record, so that only one of the two holds it.
  bool kept = data->kept_menu != nullptr;
  if (kept) {
    bar->control = data->kept_menu;
    data->kept_menu = nullptr;
  } else {
    HMENU menu = CreateMenu();
    if (menu == nullptr) {
      _uif_print_diagnostic(UIF_DIAG_ERROR, "NtCreateMenuBar: CreateMenu failed, extended error %d",
                            static_cast<int>(GetLastError()));
      // The link must go, or the next attempt would be turned away as already loaded.
      FreeNtMenuBarData(bar);
      return nullptr;
    }
    bar->control = menu;
  }
  HWND client = NtGetMdiClient();
  LRESULT r;
  if (client != nullptr) {
    // The menu bar goes in wParam; the 0 in lParam leaves the MDI Window menu as it is.
    r = SendMessage(client, WM_MDISETMENU, reinterpret_cast<WPARAM>(bar->control), 0);
    // WM_MDISETMENU returns the frame's previous menu. On the first showing there may be none, so
    // a 0 would look like a failure, and the result is forced to 1. Later showings replace a menu,
    // and there 0 counts as an error.
    if (!g_first_bar_shown) {
      r = 1;
    } else {
      SendMessage(client, WM_MDIREFRESHMENU, 0, 0);
    }
  } else {
    // A frame without an MDI client carries the menu bar itself.
    r = SetMenu(bar->window, static_cast<HMENU>(bar->control));
  }
  g_first_bar_shown = 1;
  if (r == 0) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "NtCreateMenuBar: SetMenu Failed, extended error = %%x%x",
                          static_cast<unsigned>(GetLastError()));
    // Not shown: the menu bar stays unloaded, its menu kept for the next try.
    data->kept_menu = bar->control;
    bar->control = nullptr;
    FreeNtMenuBarData(bar);
    return nullptr;
  }
  // Only a kept menu can already have items to draw. A new one is still empty, and
  // NtCreateCascadeButton redraws the bar as it appends each visible cascade.
  if (kept && !NtDrawMenuBar(NtGetMainWindow() != nullptr ? NtGetMainWindow() : bar->window)) {
    _uif_print_diagnostic(UIF_DIAG_ERROR,
                          "NtCreateMenuBar: DrawMenuBar failed, extended error = %%x%x",
                          static_cast<unsigned>(GetLastError()));
    return nullptr;
  }
  return bar;
}

// Frees only the link between record and data. The MenuBar_data belongs to the component and stays
// usable, which NtDestroyMenuBar depends on. Afterwards the record counts as unloaded.
void FreeNtMenuBarData(NtWidget* record) {
  if (record == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "FreeNtMenuBarData: menu is NULL");
    return;
  }
  NtMenuBarLink* link = link_of(record);
  if (link == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "FreeNtMenuBarData: menu->user_data is NULL");
    return;
  }
  rlsmem(link);
  record->class_words[NT_CW_MENU_BAR_LINK] = 0;
}

// Unloads the bar but keeps its HMENU in the component's data, where the next NtCreateMenuBar for
// that component finds it. The data pointer is fetched before the link is freed, since it can be
// reached only through the link. Returns 1 even when nothing was loaded.
int NtDestroyMenuBar(void* handle, uifComponent*) {
  auto* record = static_cast<NtWidget*>(handle);
  MenuBar_data* data = NtGetMenuBarData(record);
  if (data == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "NtDestroyMenuBar: menu already unloaded");
    return 1;
  }
  FreeNtMenuBarData(record);
  data->kept_menu = record->control;
  record->control = nullptr;
  return 1;
}

// Nothing is left to do here, because NtCreateMenuBar already shows the bar.
int NtManageMenuBar(void*, uifComponent*) { return 1; }

// ---- menus ----

void* NtCreateMenu(void* parent, const char*, uifComponent*, uifAttribute*, int32_t) {
  // A menu gets no record of its own but shares its parent's handle; its popup is recorded later
  // by NtLinkCascadeToMenu.
  return parent;
}

// Attributes are passed on one at a time so that a visibility change can be left out without
// touching the caller's array. The returned count includes those left out.
int NtModifyMenu(uifComponent* component, void* handle, uifAttribute* attributes, int32_t count) {
  for (int32_t i = 0; attributes != nullptr && i < count; i++) {
    if (attributes[i].id == NT_ATTR_VISIBLE) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "menu: cannot make invisible");
      continue;
    }
    Nt_standard_modify(component, static_cast<NtWidget*>(handle), &attributes[i], 1);
  }
  return count;
}

// ---- cascades ----

void* NtCreateCascadeButton(void* parent, const char* name, uifComponent* component,
                            uifAttribute* attributes, int32_t count) {
  auto* parent_record = static_cast<NtWidget*>(parent);
  char label[kItemTextSize] = {0};
  if (const uifAttribute* a = find_attr(attributes, count, NT_ATTR_LABEL); a != nullptr) {
    if (const char* s = NtWsToStr(nullptr, reinterpret_cast<const ZelWchar*>(a->value)))
      std::snprintf(label, sizeof label, "%s", s);
  }
  bool visible = true;
  if (const uifAttribute* a = find_attr(attributes, count, NT_ATTR_VISIBLE); a != nullptr)
    visible = a->value != 0;
  HMENU popup = nullptr;
  // A cascade named "window", in any letter case, opens the shared Window menu if there is one,
  // otherwise an ordinary new popup. NtWindowMenuClientCount later recognises the cascade by this
  // handle.
  if (name != nullptr && zel_stricmp(name, "window") == 0) popup = NtGetWindowMenu();
  if (popup == nullptr) popup = CreatePopupMenu();
  if (popup == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "NtCreateCascadeButton: CreatePopupMenu() FAILED");
    return nullptr;
  }
  HWND window = parent_record != nullptr ? parent_record->window : nullptr;
  int32_t position = 0;
  // A cascade created invisible gets its popup and record, but no item in the parent menu.
  if (visible) {
    HMENU parent_menu = component != nullptr ? parent_menu_of(component->parent) : nullptr;
    if (parent_menu == nullptr) parent_menu = menu_of(parent_record);
    if (!AppendMenu(parent_menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), label)) return nullptr;
    int n = GetMenuItemCount(parent_menu);
    // The item was appended last, so its position is the count less one: with three items now in
    // the menu, it is 2.
    position = n > 0 ? n - 1 : 0;
    if (!NtDrawMenuBar(window)) return nullptr;
  }
  NtWidget* record = NtNewWidget(NT_KIND_CASCADE, component);
  if (record == nullptr) return nullptr;
  record->window = window;
  record->control = popup;
  record->id = position;
  // The component travels as callback data, and removing the callback takes the same function and
  // data again.
  NtAddCallback(record, NT_REASON_INIT_MENU_POPUP, NtCascade_CB,
                reinterpret_cast<intptr_t>(component));
  return record;
}

// Runs when the popup is about to open and dispatches the activation to the component. A greyed
// item stops it with 0; a state that cannot be read is only warned about, and the activation still
// goes out.
int32_t NtCascade_CB(NtWidget* record, intptr_t client_data, NtEventData*) {
  auto* component = reinterpret_cast<uifComponent*>(client_data);
  HMENU parent_menu = component != nullptr ? parent_menu_of(component->parent) : nullptr;
  if (parent_menu == nullptr) parent_menu = menu_of(NtParentRecord(record));
  UINT state = GetMenuState(parent_menu, static_cast<UINT>(record->id), MF_BYPOSITION);
  if (state == static_cast<UINT>(-1)) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "NtCascade_CB: GetMenuState failed");
  } else if (state & MF_GRAYED) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "NtCascade_CB: Selected menu %s is inactive",
                          name_of(component));
    return 0;
  }
  _uif_dispatch_event(component, UIF_REASON_ACTIVATE, nullptr);
  return 1;
}

// An activation request is dispatched at once and the popup callback removed, so opening the popup
// later does not activate the component through NtCascade_CB a second time. The whole attribute
// list then still goes to the standard modify.
int NtModifyCascadeButton(uifComponent* component, void* handle, uifAttribute* attributes,
                          int32_t count) {
  auto* record = static_cast<NtWidget*>(handle);
  for (int32_t i = 0; attributes != nullptr && i < count; i++) {
    if (attributes[i].id != kActivateAttr || attributes[i].value == 0) continue;
    _uif_dispatch_event(component, UIF_REASON_ACTIVATE, nullptr);
    NtRemoveCallbackQuiet(record, NT_REASON_INIT_MENU_POPUP, NtCascade_CB,
                          reinterpret_cast<intptr_t>(component));
  }
  Nt_standard_modify(component, record, attributes, count);
  return 1;
}

int NtReleaseCascade(NtWidget* record) {
  NtDestroyCascadeButtona();
  // A null record or one of another kind is left alone and still reported as done.
  if (record == nullptr || record->kind != NT_KIND_CASCADE) return 1;
  NtRemoveCallbackQuiet(record, NT_REASON_INIT_MENU_POPUP, NtCascade_CB,
                        reinterpret_cast<intptr_t>(record->component));
  NtFreeWidget(record);
  return 1;
}

// Puts a menu onto a cascade; returns 0 when done or already there, 4 on failure. A menu without a
// popup adopts the cascade's own. A menu that has one, for instance after NtUnloadCascadeMenu, has
// it swapped into the cascade's item. The checks up to the switch leave the Win32 menu untouched
// when they fail.
int NtLinkCascadeToMenu(uifComponent* menu, void* handle) {
  auto* cascade = static_cast<NtWidget*>(handle);
  auto* pd = menu != nullptr ? static_cast<MenuParent_data*>(menu->class_data) : nullptr;
  if (pd == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "NtLinkCascadeToMenu: No MenuParent_data for menu %s",
                          name_of(menu));
    return 4;
  }
  uifComponent* button = cascade != nullptr ? cascade->component : nullptr;
  if (button == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR,
                          "NtLinkCascadeToMenu: No cascadeButton Copmponent for menu %s",
                          name_of(menu));
    return 4;
  }
  // No item needs replacing, since the cascade's item already opens this popup.
  if (pd->popup == nullptr) {
    pd->popup = cascade->control;
    return 0;
  }
  if (pd->cascade == button) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "NtLinkCascadeToMenu: Menu %s already loadeed on cascade %s",
                          name_of(menu), name_of(button));
    return 0;
  }
  auto* cd = static_cast<CascadeMenu_data*>(button->class_data);
  if (cd == nullptr) {
    _uif_print_diagnostic(
        UIF_DIAG_WARNING,
        "NtLinkCascadeToMenu: No cascadeButton CascadeMenu_data for cascade button %s",
        name_of(button));
    return 4;
  }
  uifComponent* parent = cd->parent;
  if (parent == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "NtLinkCascadeToMenu: No parent menu Component for cascade button %s",
                          name_of(button));
    return 4;
  }
  if (parent->widget == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "NtLinkCascadeToMenu: No parent menu g_data for menu %s",
                          name_of(parent));
    return 4;
  }
  if (NtRecordOf(parent) == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "NtLinkCascadeToMenu: No parent menu NtWidget on %s for menu %s",
                          name_of(parent), name_of(menu));
    return 4;
  }
  HMENU parent_menu = parent_menu_of(parent);
  HMENU popup = static_cast<HMENU>(pd->popup);
  switch (replace_popup_item(parent_menu, static_cast<UINT>(cascade->id), popup)) {
    case 1:
      _uif_print_diagnostic(UIF_DIAG_ERROR, "NtLinkCascadeToMenu: GetMenuState failed");
      return 4;
    case 2:
      _uif_print_diagnostic(UIF_DIAG_ERROR, "NtLinkCascadeToMenu: RemoveMenu failed");
      return 4;
    case 3:
      _uif_print_diagnostic(UIF_DIAG_ERROR,
                            "NtLinkCascadeToMenu: InsertMenu failed, extended error %%x%x",
                            static_cast<unsigned>(GetLastError()));
      return 4;
    default: break;
  }
  // The record must name the popup that its item really opens, because NtUnloadCascadeMenu takes
  // the menu's popup from here.
  cascade->control = popup;
  if (!NtDrawMenuBar(cascade->window)) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "NtLinkCascadeToMenu: DrawMenuBar failed");
    return 4;
  }
  return 0;
}

// Takes the menu off its cascade: the popup with its items stays with the menu, and the button
// keeps its place with an empty popup. Returns 0 or 4. The lookups let nulls through, and one
// check then covers them together.
int NtUnloadCascadeMenu(uifComponent* button) {
  auto* cd = button != nullptr ? static_cast<CascadeMenu_data*>(button->class_data) : nullptr;
  uifComponent* menu = cd != nullptr ? cd->menu : nullptr;
  auto* pd = menu != nullptr ? static_cast<MenuParent_data*>(menu->class_data) : nullptr;
  uifComponent* parent = cd != nullptr ? cd->parent : nullptr;
  HMENU parent_menu = parent_menu_of(parent);
  NtWidget* cascade = NtRecordOf(button);
  if (pd == nullptr || parent_menu == nullptr || cascade == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "NtUnloadCascadeMenu: Not all required structures available");
    return 4;
  }
  // From here the menu holds its popup itself, ready for NtLinkCascadeToMenu to put it onto a
  // cascade again.
  pd->popup = cascade->control;
  UINT position = static_cast<UINT>(cascade->id);
  if (GetMenuState(parent_menu, position, MF_BYPOSITION) == static_cast<UINT>(-1)) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "NtUnloadCascadeMenu: GetMenuState failed for menu %s",
                          name_of(parent));
    return 4;
  }
  HMENU fresh = CreatePopupMenu();
  if (fresh == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "NtUnloadCascadeMenu: CreatePopupMenu failed");
    return 4;
  }
  switch (replace_popup_item(parent_menu, position, fresh)) {
    case 0: break;
    case 3:
      _uif_print_diagnostic(UIF_DIAG_ERROR, "NtUnloadCascadeMenu: InsertMenu failed");
      // The new popup was never attached to a menu, so nothing else would destroy it.
      DestroyMenu(fresh);
      return 4;
    default:
      _uif_print_diagnostic(UIF_DIAG_ERROR, "NtUnloadCascadeMenu: RemoveMenu failed");
      DestroyMenu(fresh);
      return 4;
  }
  cascade->control = fresh;
  if (!NtDrawMenuBar(cascade->window)) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "NtUnloadCascadeMenu: DrawMenuBar failed");
    return 4;
  }
  return 0;
}

// ---- the Window menu ----

int NtWindowMenuClientCount(uifComponent* cascade) {
  NtWidget* record = NtRecordOf(cascade);
  HMENU window_menu = NtGetWindowMenu();
  // Clients are counted only for the cascade whose popup is the shared Window menu; for another
  // cascade, or without a Window menu, the answer is 0.
  if (record == nullptr || window_menu == nullptr || record->control != window_menu) return 0;
  return NtGetClientCount();
}

// The count chooses the direction: 0 or less disables the Window menu's items, 1 or more enables
// them.
int NtUpdateWindowMenuItems(uifComponent* cascade, void* data, int32_t flag, int32_t count) {
  auto* wm = static_cast<uifWindowMenu*>(data);
  if (count <= 0) return _uif_window_menu_disable(wm, flag);
  return _uif_window_menu_enable(cascade, wm, flag);
}

int Nt_set_winmenu_pixmap(uifComponent* entry, const ZelWchar* label, int32_t checked) {
  NtWidget* record = NtRecordOf(entry);
  if (label != nullptr) {
    // The label takes the same path as an ordinary attribute change, through a one-element list on
    // the stack.
    uifAttribute a{NT_ATTR_LABEL, reinterpret_cast<intptr_t>(label), 0};
    Nt_standard_modify(entry, record, &a, 1);
  } else {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Nt_set_winmenu_pixmap: NULL label supplied");
  }
  if (record != nullptr) {
    HMENU menu = menu_of(NtParentRecord(record));
    // A hidden entry gets its mark when it is shown again.
    record->class_words[NT_CW_ITEM_CHECKED] = checked != 0;
    // Without MF_BYPOSITION the id is taken as a command id. This differs from cascade records,
    // whose id is a position in the parent menu.
    CheckMenuItem(menu, static_cast<UINT>(record->id), checked ? MF_CHECKED : MF_UNCHECKED);
  }
  return 1;
}

int NtEnsureMenuSeparator(uifComponent* menu, const char* name) {
  // Looking the name up first makes repeated calls harmless: a separator already below the menu is
  // not added twice.
  if (_uif_find_descendant(menu, name) == nullptr) _uif_add_separator(menu, name);
  return 1;
}

// Changes visibility through the component's general modify, then records the value in
// shown_in_window so that the two agree. Returns 4 for a null component, otherwise 0, whatever the
// modify reports.
int NtSetComponentVisible(uifComponent* component, int32_t value) {
  if (component == nullptr) return 4;
  uifAttribute a{NT_ATTR_VISIBLE, value, 0};
  _uif_component_modify(component, &a, 1);
  component->shown_in_window = value;
  return 0;
}

int NtDisplayClientBtns() {
  std::fputs("==> DUMMY: NtDisplayClientBtns\n", stdout);
  return 1;
}
