// The fake back end: logged calls, handles with an attribute store and the
// inert entries' answers.
#include "uif/uifsrc/tests/fake_backend.h"

#include <cstdio>

#include "foundation/wstring.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifmacro.h"

namespace {

std::vector<std::string> s_log;
int32_t s_live = 0;

void log(const std::string& line) { s_log.push_back(line); }

std::string name_of(void* handle) {
  return handle == nullptr ? std::string("(none)") : static_cast<FakeHandle*>(handle)->name;
}

void* make(const char* entry, const char* name, uifComponent* component) {
  auto* handle = new FakeHandle{entry, name != nullptr ? name : "", component, {}, {}};
  s_live++;
  log(std::string("create ") + entry + " " + handle->name);
  return handle;
}

int release(const char* entry, void* handle) {
  log(std::string(entry) + " " + name_of(handle));
  if (handle != nullptr) {
    delete static_cast<FakeHandle*>(handle);
    s_live--;
  }
  return 1;
}

// The Win32 back end's inert entries print this notice above level 2.
void inert_notice(const char* source, const char* entry) {
  if (_uif_debug_level() > 2) {
    std::printf("%s() -DUMMY- %s\n", source, entry);
    std::fflush(stdout);
  }
}

int store(uifComponent*, void* handle, uifAttribute* attributes, int32_t count) {
  auto* fake = static_cast<FakeHandle*>(handle);
  log("modify " + name_of(handle) + " " + std::to_string(count));
  if (fake == nullptr) return 0;
  for (int32_t i = 0; i < count; i++) {
    int32_t id = attributes[i].id & ~UIF_INHERIT_BIT;
    if (_uif_attr_kind(id) == UIF_KIND_STRING) {
      const auto* text = reinterpret_cast<const ZelWchar*>(attributes[i].value);
      fake->texts[id] = text != nullptr ? std::u16string(text) : std::u16string();
    } else {
      fake->values[id] = attributes[i].value;
    }
  }
  return 1;
}

int answer(uifComponent*, void* handle, uifAttribute* attributes, int32_t count) {
  auto* fake = static_cast<FakeHandle*>(handle);
  log("inquire " + name_of(handle) + " " + std::to_string(count));
  if (fake == nullptr) return 0;
  for (int32_t i = 0; i < count; i++) {
    auto* out = reinterpret_cast<intptr_t*>(attributes[i].value);
    if (out == nullptr) continue;
    int32_t id = attributes[i].id & ~UIF_INHERIT_BIT;
    auto text = fake->texts.find(id);
    if (text != fake->texts.end()) {
      *out = reinterpret_cast<intptr_t>(text->second.c_str());
      continue;
    }
    auto value = fake->values.find(id);
    *out = value != fake->values.end() ? value->second : 0;
  }
  return 1;
}

int manage(void* handle, uifComponent*) {
  log("manage " + name_of(handle));
  return 1;
}
int unmanage(void* handle, uifComponent*) {
  log("unmanage " + name_of(handle));
  return 1;
}
int destroy(void* handle, uifComponent*) { return release("destroy", handle); }

#define FAKE_CREATE(entry)                                                              \
  void* entry(void*, const char* name, uifComponent* component, uifAttribute*, int32_t) { \
    return make(#entry, name, component);                                               \
  }
FAKE_CREATE(NtCreateSeparator)
FAKE_CREATE(NtCreateLabel)
FAKE_CREATE(NtCreateCheckButton)
FAKE_CREATE(NtCreatePopupButton)
FAKE_CREATE(NtCreateTextArea)
FAKE_CREATE(NtCreateMessage)
FAKE_CREATE(NtCreateError)
FAKE_CREATE(NtCreateWarning)
FAKE_CREATE(NtCreateLayout)
FAKE_CREATE(NtCreateMainWindow)
FAKE_CREATE(FakeCreate)
FAKE_CREATE(NtCreateMenuBar)
FAKE_CREATE(NtCreateMenu)
FAKE_CREATE(NtCreateCascadeButton)
#undef FAKE_CREATE

int unmanage_separator(void* handle, uifComponent*) {
  log("NtUnmanageSeparator " + name_of(handle));
  return 1;
}
int destroy_check(void* handle, uifComponent*) { return release("NtDestroyCheckButton", handle); }
int destroy_popup_button(void* handle, uifComponent*) {
  return release("NtDestroyPopupButton", handle);
}
int destroy_text_area(void* handle, uifComponent*) { return release("NtDestroyTextArea", handle); }
int modify_text_area(uifComponent* c, void* h, uifAttribute* a, int32_t n) {
  store(c, h, a, n);
  return 0;  // the TextArea's modify answers 0
}

int alloc_color(int32_t, const ZelWchar*, const int32_t*, intptr_t*) {
  log("NtAllocColor");
  inert_notice("uif/uifsrc/uifutil", "NtAllocColor");
  return 0;
}
intptr_t font_by_name(const char* name) {
  log(std::string("NtGetFontByNameStr ") + (name != nullptr ? name : ""));
  inert_notice("uif/uifsrc/uifutil", "NtGetFontByNameStr");
  return 0;
}
int beep() {
  log("NtBeep");
  return 1;
}
int update_all() {
  log("NtUpdateAllWindows");
  return 1;
}
int japanese_locale() {
  log("NtIsJapaneseLocale");
  return 0;
}
const char* vendor() {
  log("NtVendor");
  inert_notice("uif/uifsrc/datab", "NtVendor");
  return nullptr;
}
int end_trail() {
  log("NtEndTrailMode");
  inert_notice("uif/uifsrc/uifutil", "NtEndTrailMode");
  return 0;
}
int remove_step_box() {
  log("NtRemoveStepBox");
  inert_notice("uif/uifsrc/uifutil", "NtRemoveStepBox");
  return 1;
}

int busy_begin() {
  log("NtBusyBegin");
  return 1;
}
int busy_end(int32_t run_hook) {
  log("NtBusyEnd " + std::to_string(run_hook));
  return 1;
}
// No blocking popup is ever up in the fake, and a notify wait returns at
// once, as the Win32 back end's does.
int blocking_popup_up() { return 0; }
int notify_wait(const char* name) {
  log(std::string("NtNotifyWait ") + (name != nullptr ? name : ""));
  return 0;
}
int repaint_all() {
  log("NtRepaintAll");
  return 1;
}


// Start-up, the headless loop and the menus.
FakeScript s_script;
int s_init_answer = 1;
int32_t s_clients = 0;
uifComponent* s_blocking = nullptr;

int init_toolkit(int argc, char**, const char* application, const char*) {
  log("NtInitToolkit " + std::to_string(argc) + " " + (application != nullptr ? application : ""));
  return s_init_answer;
}
// One turn at a time: a pending macro step, else a trail step, else the
// next scripted event; the loop ends when none is left.
int main_loop() {
  log("NtMainLoop");
  for (;;) {
    if (_uif_macro_step_pending()) {
      _uif_macro_run_step();
    } else if (s_script.trail_pending != nullptr && s_script.trail_pending()) {
      s_script.trail_step();
    } else if (!s_script.events.empty()) {
      std::function<void()> next = s_script.events.front();
      s_script.events.erase(s_script.events.begin());
      next();
    } else {
      break;
    }
  }
  log("NtMainLoop end");
  return 0;
}
int accelerators() {
  log("NtBuildAcceleratorTable");
  return 1;
}
int cascade_clients() {
  log("NtCascadeClients");
  return 1;
}
int tile_clients() {
  log("NtTileClients");
  return 1;
}
int arrange_icons() {
  log("NtArrangeClientIcons");
  return 1;
}
int iconified_clients() { return 1; }
int manage_menubar(void* handle, uifComponent*) {
  log("NtManageMenuBar " + name_of(handle));
  return 1;
}
int destroy_menubar(void* handle, uifComponent*) { return release("NtDestroyMenuBar", handle); }
int destroy_menu(void* handle, uifComponent*) { return release("NtDestroyMenu", handle); }
int destroy_cascade(void* handle, uifComponent*) {
  return release("NtDestroyCascadeButtona", handle);
}
int link_cascade(uifComponent* menu, void* cascade) {
  log("NtLinkCascadeToMenu " + std::string(menu != nullptr && menu->name ? menu->name : "") + " " +
      name_of(cascade));
  return 0;
}
int unload_cascade(uifComponent* cascade) {
  log("NtUnloadCascadeMenu " + std::string(cascade != nullptr && cascade->name ? cascade->name : ""));
  return 0;
}
int window_menu_clients(uifComponent*) { return s_clients; }
int update_window_menu(uifComponent* cascade, void* data, int32_t flag, int32_t count) {
  log("NtUpdateWindowMenuItems " + std::to_string(count));
  if (s_script.window_menu_update != nullptr) s_script.window_menu_update(cascade, data, flag, count);
  return 1;
}
int winmenu_pixmap(uifComponent* entry, const ZelWchar* label, int32_t checked) {
  FakeHandle* fake = entry != nullptr && entry->widget != nullptr
                         ? static_cast<FakeHandle*>(entry->widget->handle)
                         : nullptr;
  if (fake != nullptr) {
    if (label != nullptr) fake->texts[UIF_ATTR_LABEL] = label;
    fake->values[UIF_ATTR_SET_STATE] = checked;
  }
  return 1;
}
int ensure_separator(uifComponent* menu, const char* name) {
  log(std::string("NtEnsureMenuSeparator ") + (name != nullptr ? name : ""));
  if (s_script.ensure_separator != nullptr) return s_script.ensure_separator(menu, name);
  return 1;
}
int button_accelerator(uifComponent* c, const char* key, int32_t shift, int32_t ctrl, int32_t alt) {
  log(std::string("NtSetButtonAccelerator ") + (c != nullptr && c->name ? c->name : "") + " " +
      (key != nullptr ? key : "") + " " + std::to_string(shift + ctrl + alt));
  return 1;
}
uifComponent* blocking_component() { return s_blocking; }
}  // namespace

uifBackend fake_backend_table() {
  uifBackend table{};
  table.Nt_standard_modify = &store;
  table.Nt_standard_inquire = &answer;
  table.Nt_standard_manage = &manage;
  table.Nt_standard_unmanage = &unmanage;
  table.Nt_standard_destroy = &destroy;
  table.NtCreateSeparator = &NtCreateSeparator;
  table.NtUnmanageSeparator = &unmanage_separator;
  table.NtCreateLabel = &NtCreateLabel;
  table.NtModifyButton = &store;
  table.NtCreateCheckButton = &NtCreateCheckButton;
  table.NtDestroyCheckButton = &destroy_check;
  table.NtCreatePopupButton = &NtCreatePopupButton;
  table.NtDestroyPopupButton = &destroy_popup_button;
  table.NtCreateTextArea = &NtCreateTextArea;
  table.NtModifyTextArea = &modify_text_area;
  table.NtInquireTextArea = &answer;
  table.NtDestroyTextArea = &destroy_text_area;
  table.NtCreateMessage = &NtCreateMessage;
  table.NtCreateError = &NtCreateError;
  table.NtCreateWarning = &NtCreateWarning;
  table.NtModifyMessageArea = &store;
  table.NtCreateLayout = &NtCreateLayout;
  table.NtCreateMainWindow = &NtCreateMainWindow;
  table.NtModifyMainWindow = &store;
  table.NtAllocColor = &alloc_color;
  table.NtGetFontByNameStr = &font_by_name;
  table.NtBeep = &beep;
  table.NtUpdateAllWindows = &update_all;
  table.NtIsJapaneseLocale = &japanese_locale;
  table.NtVendor = &vendor;
  table.NtEndTrailMode = &end_trail;
  table.NtRemoveStepBox = &remove_step_box;
  table.NtBusyBegin = &busy_begin;
  table.NtBusyEnd = &busy_end;
  table.NtBlockingPopupUp = &blocking_popup_up;
  table.NtNotifyWait = &notify_wait;
  table.NtRepaintAll = &repaint_all;
  table.NtInitToolkit = &init_toolkit;
  table.NtMainLoop = &main_loop;
  table.NtBuildAcceleratorTable = &accelerators;
  table.NtCascadeClients = &cascade_clients;
  table.NtTileClients = &tile_clients;
  table.NtArrangeClientIcons = &arrange_icons;
  table.NtIconifiedClients = &iconified_clients;
  table.NtCreateMenuBar = &NtCreateMenuBar;
  table.NtManageMenuBar = &manage_menubar;
  table.NtDestroyMenuBar = &destroy_menubar;
  table.NtCreateMenu = &NtCreateMenu;
  table.NtModifyMenu = &store;
  table.NtDestroyMenu = &destroy_menu;
  table.NtCreateCascadeButton = &NtCreateCascadeButton;
  table.NtModifyCascadeButton = &store;
  table.NtDestroyCascadeButtona = &destroy_cascade;
  table.NtLinkCascadeToMenu = &link_cascade;
  table.NtUnloadCascadeMenu = &unload_cascade;
  table.NtWindowMenuClientCount = &window_menu_clients;
  table.NtUpdateWindowMenuItems = &update_window_menu;
  table.Nt_set_winmenu_pixmap = &winmenu_pixmap;
  table.NtEnsureMenuSeparator = &ensure_separator;
  table.NtSetButtonAccelerator = &button_accelerator;
  table.NtGetBlockingPopupComponent = &blocking_component;
  return table;
}

void fake_backend_install() {
  uifBackend table = fake_backend_table();
  _uif_set_backend(&table);
}

std::vector<std::string>& fake_log() { return s_log; }
FakeScript& fake_script() { return s_script; }
void fake_script_reset() {
  s_script = FakeScript{};
  s_init_answer = 1;
  s_clients = 0;
  s_blocking = nullptr;
}
void fake_set_init_answer(int answer) { s_init_answer = answer; }
void fake_set_window_menu_clients(int32_t count) { s_clients = count; }
void fake_set_blocking_popup(uifComponent* popup) { s_blocking = popup; }
void fake_log_clear() { s_log.clear(); }
int32_t fake_live_handles() { return s_live; }

uifClassOps fake_class_ops() {
  return uifClassOps{&FakeCreate, &store, &answer, &manage, &unmanage, &destroy};
}
