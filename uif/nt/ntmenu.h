// Menu bars and cascades: the frame's one Win32 menu bar, the popup items
// of cascades, menus loaded onto cascades and taken off them again, and the
// services of the standard Window menu.
#pragma once
#include <cstdint>

#include "uif/nt/ntdispatch.h"
#include "uif/nt/ntwidget.h"
#include "uif/uifsrc/uifmenu.h"

// Class word of the menu-bar record holding its NtMenuBarLink.
constexpr int NT_CW_MENU_BAR_LINK = 13;
// Reason of the cascade's WM_INITMENUPOPUP handler.
constexpr int32_t NT_REASON_INIT_MENU_POPUP = 8;

// What the menu-bar record points to while a menu bar is loaded.
struct NtMenuBarLink {
  MenuBar_data* data;
};

void* NtCreateMenuBar(void* parent, const char* name, uifComponent* component,
                      uifAttribute* attributes, int32_t count);
int NtDestroyMenuBar(void* record, uifComponent* component);
void FreeNtMenuBarData(NtWidget* record);
int NtManageMenuBar(void* record, uifComponent* component);
MenuBar_data* NtGetMenuBarData(NtWidget* record);
NtWidget* NtGetMenuBarWidget();
// Forgets the menu-bar record of the run (tests; the record is released).
void NtMenuBarReset();

void* NtCreateMenu(void* parent, const char* name, uifComponent* component,
                   uifAttribute* attributes, int32_t count);
int NtModifyMenu(uifComponent* component, void* record, uifAttribute* attributes, int32_t count);

void* NtCreateCascadeButton(void* parent, const char* name, uifComponent* component,
                            uifAttribute* attributes, int32_t count);
int NtModifyCascadeButton(uifComponent* component, void* record, uifAttribute* attributes,
                          int32_t count);
int32_t NtCascade_CB(NtWidget* record, intptr_t component, NtEventData* event);

// The menu a cascade or item of `parent` stands in: a Menu's own popup while
// it has one, else the parent record's menu.
HMENU NtParentMenuOf(uifComponent* parent);
// A cascade's end: the inert notice, its open handler taken away (its
// component is going) and its record released. The Win32 menus stay.
int NtReleaseCascade(NtWidget* record);

int NtLinkCascadeToMenu(uifComponent* menu, void* cascade_record);
int NtUnloadCascadeMenu(uifComponent* cascade);

int NtWindowMenuClientCount(uifComponent* cascade);
int NtUpdateWindowMenuItems(uifComponent* cascade, void* window_menu_data, int32_t flag,
                            int32_t count);
int Nt_set_winmenu_pixmap(uifComponent* entry, const ZelWchar* label, int32_t checked);
int NtEnsureMenuSeparator(uifComponent* menu, const char* name);
int NtSetComponentVisible(uifComponent* component, int32_t value);
int NtDisplayClientBtns();
