// The fake back end: logged calls, handles with an attribute store and the
// inert entries' answers.
#include "uif/uifsrc/tests/fake_backend.h"

#include <cstdio>

#include "foundation/wstring.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifhelpmenu.h"
#include "uif/uifsrc/uifmacro.h"
#include "uif/uifsrc/uifclasses.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifvalue.h"
#include "foundation/getmem.h"
#include "foundation/xarray.h"

namespace {

// Implements the toolkit back end without any windows: each table slot points to a function here
// that mostly appends a line to a shared log and returns a fixed or scripted answer. Create
// functions allocate FakeHandles, modify functions write attributes into them, inquire functions
// read them back, and destroy functions delete them. A test installs the table, runs the code
// under test, then compares the log or the stored state. All state is kept in file-level variables
// that outlive a single test, so the reset functions have to be called between tests.
std::vector<std::string> s_log;
// Handles created and not yet released. None of the reset functions touches it, so a handle leaked
// by one test still shows in the count of the next.
int32_t s_live = 0;

void log(const std::string& line) { s_log.push_back(line); }

// The handle must be null or come from make(), since the cast is unchecked.
std::string name_of(void* handle) {
  return handle == nullptr ? std::string("(none)") : static_cast<FakeHandle*>(handle)->name;
}

// Every create function ends here. The new handle belongs to the code under test until a destroy
// function passes it to release(). A null name is kept as an empty string, and both attribute
// stores start empty.
void* make(const char* entry, const char* name, uifComponent* component) {
  auto* handle = new FakeHandle{entry, name != nullptr ? name : "", component, {}, {}};
  s_live++;
  log(std::string("create ") + entry + " " + handle->name);
  return handle;
}

// Logs before deleting, because the line needs the name held in the handle. A null handle is
// logged as "(none)", leaves the live count alone and still answers 1.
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
  // Flushed at once, so the notice does not sit in the stdio buffer behind later output.
  if (_uif_debug_level() > 2) {
    std::printf("%s() -DUMMY- %s\n", source, entry);
    std::fflush(stdout);
  }
}

// Shared modify function. The call is logged even when the handle is null, and only then does it
// answer 0.
int store(uifComponent*, void* handle, uifAttribute* attributes, int32_t count) {
  auto* fake = static_cast<FakeHandle*>(handle);
  log("modify " + name_of(handle) + " " + std::to_string(count));
  if (fake == nullptr) return 0;
  for (int32_t i = 0; i < count; i++) {
    // Drops the inherit flag, so an attribute set with the flag and asked for without it meets
    // under the same key.
    int32_t id = attributes[i].id & ~UIF_INHERIT_BIT;
    if (_uif_attr_kind(id) == UIF_KIND_STRING) {
      const auto* text = reinterpret_cast<const ZelWchar*>(attributes[i].value);
      // The text is copied into the handle, so the caller's buffer may go away afterwards; a null
      // text is stored as an empty string. Other kinds keep just the raw number or pointer.
      fake->texts[id] = text != nullptr ? std::u16string(text) : std::u16string();
    } else {
      fake->values[id] = attributes[i].value;
    }
  }
  return 1;
}

// Shared inquire function, the reverse of store(): here each attribute's value is the address of
// the intptr_t to fill. Entries with a null address are passed over.
int answer(uifComponent*, void* handle, uifAttribute* attributes, int32_t count) {
  auto* fake = static_cast<FakeHandle*>(handle);
  log("inquire " + name_of(handle) + " " + std::to_string(count));
  if (fake == nullptr) return 0;
  for (int32_t i = 0; i < count; i++) {
    auto* out = reinterpret_cast<intptr_t*>(attributes[i].value);
    if (out == nullptr) continue;
    int32_t id = attributes[i].id & ~UIF_INHERIT_BIT;
    auto text = fake->texts.find(id);
    // Texts are looked up before plain values. The pointer handed out leads into the handle's own
    // string, so it lasts only until that attribute is modified or the handle destroyed.
    if (text != fake->texts.end()) {
      *out = reinterpret_cast<intptr_t>(text->second.c_str());
      continue;
    }
    // An attribute that was never set reads as 0, and the call still succeeds.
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

// Defines a create function whose own name is also the text logged, so creating "ok" with
// NtCreateLabel gives "create NtCreateLabel ok". The attributes passed at creation are ignored: an
// inquiry sees only what a later modify stores.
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
#define FAKE_CREATE_N(entry)                                                            \
  void* entry(void*, const char* name, uifComponent* component, uifAttribute*, int32_t) { \
    return make(#entry, name, component);                                               \
  }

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

// Answers 0 and leaves the output untouched, so callers take the path for a colour that could not
// be allocated.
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
// Answer of the toolkit's start-up call; a test sets it to 0 to take the failure path.
int s_init_answer = 1;
// Number of clients reported for the window menu.
int32_t s_clients = 0;
// Component reported as the blocking popup, or null for none. It is only borrowed from the test.
uifComponent* s_blocking = nullptr;

int init_toolkit(int argc, char**, const char* application, const char*) {
  log("NtInitToolkit " + std::to_string(argc) + " " + (application != nullptr ? application : ""));
  return s_init_answer;
}
// One turn at a time: a pending macro step, else a trail step, else the
// next scripted event; the loop ends when none is left.
int main_loop() {
  log("NtMainLoop");
  // Only one thing is done per turn, and the order is looked at afresh each time. If the first of
  // two events starts a macro of two steps, the order is event, step, step, event. A pending trail
  // step must make progress, or the loop never ends. The two trail hooks have to be set together,
  // since only the first is tested for null.
  for (;;) {
    if (_uif_macro_step_pending()) {
      _uif_macro_run_step();
    } else if (s_script.trail_pending != nullptr && s_script.trail_pending()) {
      s_script.trail_step();
    } else if (!s_script.events.empty()) {
      // Moved out of the list before it runs, because the event may itself add events or reset the
      // script, which would pull the storage from under a reference into the vector.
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
// A missing menu or name is logged as empty text, so the line can then hold two spaces in a row.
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
  // A scripted hook replaces the default handling entirely. Without one, data must point to a
  // uifWindowMenu: a count of 0 or less disables the window menu and a positive count enables it.
  if (s_script.window_menu_update != nullptr) {
    s_script.window_menu_update(cascade, data, flag, count);
  } else if (count <= 0) {
    _uif_window_menu_disable(static_cast<uifWindowMenu*>(data), flag);
  } else {
    _uif_window_menu_enable(cascade, static_cast<uifWindowMenu*>(data), flag);
  }
  return 1;
}
// Writes straight into the entry's handle, so a later inquiry returns the new label and check
// state. An entry without a widget or handle is left alone and the answer is still 1; a null label
// keeps the old text. Nothing is logged.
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
  // The hook, when set, decides the answer. Otherwise a second call with the same name finds the
  // separator already there and adds no duplicate.
  if (s_script.ensure_separator != nullptr) return s_script.ensure_separator(menu, name);
  // As the Win32 back end: a separator of that name unless one is there.
  if (_uif_find_descendant(menu, name) == nullptr) _uif_add_separator(menu, name);
  return 1;
}
uifComponent* blocking_component() { return s_blocking; }
// Hands its argument back, so the caller sees the state it asked for as the answer.
int show_app_windows(int set) {
  log("NtShowAppWindows " + std::to_string(set));
  return set;
}
// ---- Component classes ----

std::vector<FakeTimer> s_timers;
// One-shot switch: the next timer request fails and clears it.
bool s_fail_timer = false;
// Cancel presses queued by the test and not yet asked about.
int32_t s_presses = 0;
// Width, then height. The client area below is the smaller of the two by default.
int32_t s_screen[2] = {1000, 800};
int32_t s_client[2] = {800, 600};
uifComponent* s_active = nullptr;
// One text per bitmap made; the bitmap's handle is its position in this list counted from 1.
std::vector<std::string> s_bitmaps;
// Selected positions by list handle. The entry is dropped when the list is destroyed, since a
// later allocation may get the same address and would inherit the old selection.
std::map<void*, std::vector<int32_t>> s_list_positions;

FAKE_CREATE_N(NtCreateRadioButton)
FAKE_CREATE_N(NtCreateClient)
FAKE_CREATE_N(NtCreateGauge)
FAKE_CREATE_N(NtCreateInputPanel)
FAKE_CREATE_N(NtCreateDisplayPanel)
FAKE_CREATE_N(NtCreatePopup)
FAKE_CREATE_N(NtCreateScrollbar)
FAKE_CREATE_N(NtCreateToolBar)
// The back end keeps its record in the List's data.
void* NtCreateList(void*, const char* name, uifComponent* c, uifAttribute*, int32_t) {
  // Written out instead of using the macro because the new handle must also be put into the list's
  // class data: the selection functions below get that data, not the handle, and find their record
  // through its widget field.
  void* handle = make("NtCreateList", name, c);
  if (c->class_data != nullptr) static_cast<uifListData*>(c->class_data)->widget = handle;
  return handle;
}

void* create_push(void*, const char* name, uifComponent* c, uifAttribute*, int32_t,
                  intptr_t bitmap) {
  void* handle = make("NtCreatePushButton", name, c);
  // The bitmap arrives as its own argument, so it is stored under the image attribute, where an
  // inquiry can find it.
  static_cast<FakeHandle*>(handle)->values[UIF_ATTR_IMAGE] = bitmap;
  return handle;
}
void* create_graphics(void*, const char* name, uifComponent* c, int32_t w, int32_t h) {
  void* handle = make("NtCreateGraphics", name, c);
  // A second log line carries the size, so the usual create line keeps the same form for all
  // classes.
  log("size " + std::to_string(w) + "x" + std::to_string(h));
  return handle;
}
void* create_option(void*, const char* name, uifComponent* c, intptr_t, intptr_t,
                    int32_t position, const ZelWchar* label, uifAttribute*, int32_t) {
  void* handle = make("NtCreateOptionButton", name, c);
  auto* fake = static_cast<FakeHandle*>(handle);
  // The position and label arguments are stored as attributes, so tests can read them back as if a
  // modify had set them. A null label sets no text, and an inquiry for it then gives 0.
  fake->values[UIF_ATTR_LABEL_TO_LEFT] = position;
  if (label != nullptr) fake->texts[UIF_ATTR_LABEL] = label;
  return handle;
}

// A button modify with attribute 84 runs its activate callbacks once each.
int modify_button(uifComponent* c, void* handle, uifAttribute* a, int32_t n) {
  // Callbacks run before anything is stored, so an activate callback that inquires the button
  // still sees the old values. Two activate attributes in one call dispatch two events.
  for (int32_t i = 0; i < n; i++) {
    if ((a[i].id & ~UIF_INHERIT_BIT) == UIF_ATTR_ACTIVATE) {
      _uif_dispatch_event(c, UIF_REASON_ACTIVATE, nullptr);
    }
  }
  return store(c, handle, a, n);
}

int named_manage(const char* entry, void* handle) {
  log(std::string(entry) + " " + name_of(handle));
  return 1;
}
// Ties a short local function to the back end name it logs, so these classes show their own entry
// in the log where the shared manage function writes just "manage".
#define FAKE_MANAGE(fn, entry) \
  int fn(void* handle, uifComponent*) { return named_manage(entry, handle); }
FAKE_MANAGE(manage_client, "NtManageClient")
FAKE_MANAGE(unmanage_client, "NtUnmanageClient")
FAKE_MANAGE(manage_graphics, "NtManageGraphics")
FAKE_MANAGE(unmanage_graphics, "NtUnmanageGraphics")
FAKE_MANAGE(manage_popup, "NtManagePopup")
FAKE_MANAGE(unmanage_popup, "NtUnmanagePopup")
FAKE_MANAGE(manage_list, "NtManageList")
FAKE_MANAGE(unmanage_list, "NtUnmanageList")
#undef FAKE_MANAGE
#define FAKE_RELEASE(fn, entry) \
  int fn(void* handle, uifComponent*) { return release(entry, handle); }
FAKE_RELEASE(destroy_push, "NtDestroyPushButton")
FAKE_RELEASE(destroy_radio, "NtDestroyRadioButton")
FAKE_RELEASE(destroy_client, "NtDestroyClient")
FAKE_RELEASE(destroy_gauge, "NtDestroyGauge")
FAKE_RELEASE(destroy_graphics, "NtDestroyGraphics")
FAKE_RELEASE(destroy_panel, "NtDestroyInputPanel")
FAKE_RELEASE(destroy_toolbar, "NtDestroyToolBar")
FAKE_RELEASE(destroy_option, "NtDestroyOptionButton")
#undef FAKE_RELEASE
int destroy_list(void* handle, uifComponent*) {
  // Must come before the release, while the address still belongs to this list.
  s_list_positions.erase(handle);
  return release("NtDestroyList", handle);
}

int append_shortcut(void* handle, const ZelWchar* text) {
  std::string narrow;
  // Keeps the low byte of each character, which is exact only for ASCII: U+0141 would be logged as
  // "A". A null text logs as empty.
  for (const ZelWchar* p = text; p != nullptr && *p != 0; p++) narrow += static_cast<char>(*p);
  log("NtAppendMenuShortcut " + name_of(handle) + " " + narrow);
  return 1;
}
int button_accelerator(void* handle, const ZelWchar*, int32_t shift, int32_t ctrl, int32_t alt) {
  // The three modifiers are written without spaces in the order shift, ctrl, alt, so ctrl alone,
  // passed as 1, reads "010". The key text is not logged.
  log("NtSetButtonAccelerator " + name_of(handle) + " " + std::to_string(shift) +
      std::to_string(ctrl) + std::to_string(alt));
  return 1;
}
uifComponent* active_client() { return s_active; }
intptr_t shell_window() {
  inert_notice("uif/uifsrc/uifutil", "NtGetShellWindow");
  return 0;
}
int client_area(int32_t* w, int32_t* h) {
  // Either output may be null when the caller wants just one dimension.
  if (w != nullptr) *w = s_client[0];
  if (h != nullptr) *h = s_client[1];
  return 1;
}
int screen_size(int32_t* w, int32_t* h) {
  if (w != nullptr) *w = s_screen[0];
  if (h != nullptr) *h = s_screen[1];
  return 1;
}
int resize_graphics(void* handle, uifComponent*, int32_t w, int32_t h) {
  log("NtResizeGraphics " + name_of(handle) + " " + std::to_string(w) + "x" + std::to_string(h));
  return 1;
}
int scroll_values(void* handle, int32_t value, int32_t minimum, int32_t maximum) {
  log("NtScrollbarSetValues " + name_of(handle) + " " + std::to_string(value) + " " +
      std::to_string(minimum) + " " + std::to_string(maximum));
  return 1;
}
int scroll_line(void* handle, int32_t n) {
  log("NtScrollbarSetLineStep " + name_of(handle) + " " + std::to_string(n));
  return 1;
}
int scroll_page(void* handle, int32_t n) {
  log("NtScrollbarSetPageStep " + name_of(handle) + " " + std::to_string(n));
  return 1;
}
int scroll_remove(void* handle) { return release("NtScrollbarRemoveCallbacks", handle); }
// Fills both the modify and the inquire slot of the tool bar. It answers 0 and logs nothing, and
// an inquiry leaves the caller's outputs as they were.
int toolbar_nothing(uifComponent*, void*, uifAttribute*, int32_t) { return 0; }
int manage_toolbar(void* handle, int32_t side) {
  log("NtManageToolBar " + name_of(handle) + " " + std::to_string(side));
  return 1;
}
int unmanage_toolbar(void* handle, int32_t side) {
  log("NtUnmanageToolBar " + name_of(handle) + " " + std::to_string(side));
  return 1;
}
int init_tool_button(void* handle) {
  log("NtInitToolButton " + name_of(handle));
  return 1;
}
// Two fixed, different values, so a logged value of 10 or 11 shows whether the off or the on value
// was passed. Both outputs must be non-null.
int tool_state_values(uifComponent*, intptr_t* off, intptr_t* on) {
  *off = 10;
  *on = 11;
  return 1;
}
int tool_state_value(void* handle, intptr_t value, int32_t set) {
  log("NtSetToolButtonStateValue " + name_of(handle) + " " + std::to_string(value) + " " +
      std::to_string(set));
  return 1;
}

int modify_list(uifComponent* c, void* handle, uifListData*, uifAttribute* a, int32_t n) {
  return store(c, handle, a, n);
}
int load_entries(void* handle, uifListData* d) {
  log("NtListLoadEntries " + name_of(handle) + " " + std::to_string(d->count));
  return 1;
}
// Replaces the whole selection; n = 0 leaves an empty one. Positions 0 and 2 log as
// "NtListSetSelections 0 2". If the list has no handle yet, the call is logged but nothing is
// kept.
int set_selections(uifListData* d, const int32_t* positions, int32_t n) {
  std::string line = "NtListSetSelections";
  std::vector<int32_t> kept;
  for (int32_t i = 0; i < n; i++) {
    line += " " + std::to_string(positions[i]);
    kept.push_back(positions[i]);
  }
  log(line);
  if (d->widget != nullptr) s_list_positions[d->widget] = kept;
  return 1;
}
// The positions last set, with the entries' names, as the back end reports
// the selection.
int32_t get_selections(uifListData* d, uifComponent*, uifListSelection* s) {
  // The caller may pass the same structure again, so the arrays of the last answer are freed
  // first; otherwise they would leak or be added to.
  if (s->names != nullptr) XAR_FREE(&s->names);
  if (s->positions != nullptr) XAR_FREE(&s->positions);
  auto found = s_list_positions.find(d->widget);
  int32_t n = 0;
  if (found != s_list_positions.end()) {
    for (int32_t p : found->second) {
      // A position at or past the end of the list is still reported, with a null name. With two
      // entries and positions 0 and 2, the names are the first entry and null, and the count is 2.
      // Only the pointer goes into the array, so the string remains the list's own.
      ZelWchar* name = p < d->count ? d->names[p] : nullptr;
      xar_alloc_or_append(&s->names, 1, sizeof name, 4, &name);
      int32_t position = p;
      xar_alloc_or_append(&s->positions, 1, sizeof position, 4, &position);
      n++;
    }
  }
  // Names and positions run in parallel, and count holds for both; with nothing selected it is 0
  // and no new arrays are made.
  s->count = n;
  return n;
}
int list_policy(void* handle, uifListData*, int32_t policy) {
  log("NtListSetSelectionPolicy " + name_of(handle) + " " + std::to_string(policy));
  return 1;
}
int load_choices(uifOptionData* d, void* handle) {
  log("NtLoadOptionButtonChoices " + name_of(handle) + " " + std::to_string(d->count) + " " +
      std::to_string(d->selected));
  return 1;
}
int option_label(uifOptionData*, void* handle, const ZelWchar*) {
  log("NtSetOptionButtonLabel " + name_of(handle));
  return 1;
}
int option_sensitive(uifOptionData*, void* handle, int32_t flag) {
  log("NtSetOptionButtonSensitive " + name_of(handle) + " " + std::to_string(flag));
  return 1;
}

int add_timeout(void (*callback)(intptr_t), intptr_t data, int32_t ms) {
  log("NtAddTimeout " + std::to_string(ms));
  // A failing request is logged like any other, but no timer is recorded, so its callback will not
  // run.
  if (s_fail_timer) {
    s_fail_timer = false;
    return 0;
  }
  // No clock is involved: the delay is only recorded, and the callback waits until the test calls
  // fake_fire_timers().
  s_timers.push_back({callback, data, ms});
  return 1;
}
int cancel_pressed() {
  // Asking clears every queued press, so three presses give a single 1 and the next question gets
  // 0.
  int answer = s_presses > 0 ? 1 : 0;
  s_presses = 0;
  log("NtWorkingCancelPressed " + std::to_string(answer));
  return answer;
}

intptr_t bitmap_from_image(void*, const NtPixmapImage* image) {
  // A missing image or one without area gives 0, meaning no bitmap, and records nothing.
  if (image == nullptr || image->width <= 0 || image->height <= 0) return 0;
  // Describes the image as text that tests can compare. A 2 by 2 image with a row length of 2 and
  // pixels 1, 0, 0, 1 becomes "2x2/2:10|01". Rows are read row_length apart, which may differ from
  // the width.
  std::string text = std::to_string(image->width) + "x" + std::to_string(image->height) + "/" +
                     std::to_string(image->row_length) + ":";
  for (int32_t r = 0; r < image->rows; r++) {
    if (r > 0) text += "|";
    for (int32_t k = 0; k < image->row_length; k++) {
      text += image->pixels[r * image->row_length + k] ? '1' : '0';
    }
  }
  s_bitmaps.push_back(text);
  // Counted from 1, so that a real bitmap never gets 0. Clearing the list starts the numbers again
  // at 1.
  return static_cast<intptr_t>(s_bitmaps.size());
}
int32_t init_colors(int32_t n, const NtColorSpec*) {
  log("NtInitColors " + std::to_string(n));
  // Reports all the requested colours as allocated.
  return n;
}
// Only its address matters: it is a non-null device context that every call shares. Freeing it
// just logs, as there is nothing to release.
int s_dc_token = 0;
void* memory_dc(int32_t w, int32_t h) {
  log("NtCreateMemoryDC " + std::to_string(w) + "x" + std::to_string(h));
  return &s_dc_token;
}
void free_dc(void*) { log("NtFreeMemoryDC"); }
int color_mode(int32_t index, int32_t mode) {
  log("NtSetDrawColorAndMode " + std::to_string(index) + " " + std::to_string(mode));
  return 1;
}
int fill_rect(void*, int32_t x, int32_t y, int32_t w, int32_t h) {
  log("NtPixmapFillRect " + std::to_string(x) + " " + std::to_string(y) + " " +
      std::to_string(w) + " " + std::to_string(h));
  return 1;
}
int set_points(void*, int32_t n, const NtPixmapPoint*) {
  log("NtPixmapSetPoints " + std::to_string(n));
  return 1;
}
int draw_line(intptr_t, int32_t, int32_t, int32_t, int32_t) {
  log("NtDrawLine");
  return 1;
}
int copy_to_window(void*, int32_t, int32_t, int32_t, int32_t, intptr_t, int32_t, int32_t) {
  log("NtPixmapCopyToWindow");
  return 1;
}
int pixmap_clear(void*) {
  log("NtPixmapClear");
  return 1;
}
intptr_t get_window(void*) {
  inert_notice("uif/uifsrc/uifutil", "NtGetWindow");
  return 0;
}
// Answers 1 without writing either output, so the caller's variables keep whatever they held
// before the call.
int frame_dims(int32_t*, int32_t*) {
  inert_notice("uif/uifsrc/uifutil", "XpGetFrameDims");
  return 1;
}
intptr_t get_display() {
  inert_notice("uif/uifsrc/uifutil", "XpGetDisplay");
  return 1;
}
int debug_menus(int32_t value) {
  log("XpSetDebugMenus " + std::to_string(value));
  inert_notice("uif/uifsrc/uifutil", "XpSetDebugMenus");
  return 1;
}
int named_hook(const char*) { return 0; }

}  // namespace

// The table starts zeroed, so a slot not assigned below stays null; when the code under test
// begins to call another entry, it needs an assignment here. Many slots share one function, and
// those calls are logged under its general word, such as "modify", not under the slot's name.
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
  table.NtCreateCheckButton = &NtCreateCheckButton;
  table.NtDestroyCheckButton = &destroy_check;
  table.NtCreatePopupButton = &NtCreatePopupButton;
  table.NtDestroyPopupButton = &destroy_popup_button;
  table.NtCreateTextArea = &NtCreateTextArea;
  // The text area has a modify function of its own for its different answer, but inquires through
  // the shared one, because the attributes land in the same store.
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
  table.NtGetBlockingPopupComponent = &blocking_component;
  table.NtShowAppWindows = &show_app_windows;
  table.NtCreatePushButton = &create_push;
  // Buttons need more than the shared store, because a modify can also activate them.
  table.NtModifyButton = &modify_button;
  table.NtDestroyPushButton = &destroy_push;
  table.NtCreateRadioButton = &NtCreateRadioButton;
  table.NtDestroyRadioButton = &destroy_radio;
  table.NtAppendMenuShortcut = &append_shortcut;
  table.NtSetButtonAccelerator = &button_accelerator;
  table.NtCreateClient = &NtCreateClient;
  table.NtModifyClient = &store;
  table.NtManageClient = &manage_client;
  table.NtUnmanageClient = &unmanage_client;
  table.NtDestroyClient = &destroy_client;
  table.NtGetActiveClient = &active_client;
  table.NtGetShellWindow = &shell_window;
  table.NtGetClientAreaSize = &client_area;
  table.NtGetScreenSize = &screen_size;
  table.NtCreateGauge = &NtCreateGauge;
  table.NtModifyGauge = &store;
  table.NtDestroyGauge = &destroy_gauge;
  table.NtCreateGraphics = &create_graphics;
  table.NtModifyGraphics = &store;
  table.NtResizeGraphics = &resize_graphics;
  table.NtManageGraphics = &manage_graphics;
  table.NtUnmanageGraphics = &unmanage_graphics;
  table.NtDestroyGraphics = &destroy_graphics;
  table.NtCreateInputPanel = &NtCreateInputPanel;
  table.NtCreateDisplayPanel = &NtCreateDisplayPanel;
  table.NtModifyInputPanel = &store;
  table.NtModifyDisplayPanel = &store;
  table.NtInquireInputPanel = &answer;
  table.NtDestroyInputPanel = &destroy_panel;
  table.NtCreatePopup = &NtCreatePopup;
  table.NtModifyPopup = &store;
  table.NtManagePopup = &manage_popup;
  table.NtUnmanagePopup = &unmanage_popup;
  table.NtCreateScrollbar = &NtCreateScrollbar;
  table.NtModifyScrollbar = &store;
  table.NtScrollbarSetValues = &scroll_values;
  table.NtScrollbarSetLineStep = &scroll_line;
  table.NtScrollbarSetPageStep = &scroll_page;
  table.NtScrollbarRemoveCallbacks = &scroll_remove;
  table.NtCreateToolBar = &NtCreateToolBar;
  // One function serves both slots, as their parameter lists are the same.
  table.NtModifyToolBar = &toolbar_nothing;
  table.NtInquireToolBar = &toolbar_nothing;
  table.NtManageToolBar = &manage_toolbar;
  table.NtUnmanageToolBar = &unmanage_toolbar;
  table.NtDestroyToolBar = &destroy_toolbar;
  table.NtInitToolButton = &init_tool_button;
  table.NtGetToolButtonStateValues = &tool_state_values;
  table.NtSetToolButtonStateValue = &tool_state_value;
  table.NtCreateList = &NtCreateList;
  table.NtModifyList = &modify_list;
  table.NtManageList = &manage_list;
  table.NtUnmanageList = &unmanage_list;
  table.NtDestroyList = &destroy_list;
  table.NtListLoadEntries = &load_entries;
  table.NtListGetSelections = &get_selections;
  table.NtListSetSelections = &set_selections;
  table.NtListSetSelectionPolicy = &list_policy;
  table.NtCreateOptionButton = &create_option;
  table.NtModifyOptionButton = &store;
  table.NtInquireOptionButton = &answer;
  table.NtDestroyOptionButton = &destroy_option;
  table.NtLoadOptionButtonChoices = &load_choices;
  table.NtSetOptionButtonLabel = &option_label;
  table.NtSetOptionButtonSensitive = &option_sensitive;
  table.NtAddTimeout = &add_timeout;
  table.NtWorkingCancelPressed = &cancel_pressed;
  table.NtCreateBitmapFromImage = &bitmap_from_image;
  table.NtInitColors = &init_colors;
  table.NtCreateMemoryDC = &memory_dc;
  table.NtFreeMemoryDC = &free_dc;
  table.NtSetDrawColorAndMode = &color_mode;
  table.NtPixmapFillRect = &fill_rect;
  table.NtPixmapSetPoints = &set_points;
  table.NtDrawLine = &draw_line;
  table.NtPixmapCopyToWindow = &copy_to_window;
  table.NtPixmapClear = &pixmap_clear;
  table.NtGetWindow = &get_window;
  table.XpGetFrameDims = &frame_dims;
  table.XpGetDisplay = &get_display;
  table.XpSetDebugMenus = &debug_menus;
  table.NtNamedHook = &named_hook;
  return table;
}

// Builds a fresh table on every call. A test that needs one entry changed can take
// fake_backend_table(), alter that slot and set the result itself.
void fake_backend_install() {
  uifBackend table = fake_backend_table();
  _uif_set_backend(&table);
}

// Returns the log itself, not a copy: a reference held by a test goes on growing with later calls
// and is emptied by fake_log_clear().
std::vector<std::string>& fake_log() { return s_log; }
FakeScript& fake_script() { return s_script; }
// Puts back the hooks, queued events and start-up answers. The log, the live handle count and the
// component class state are left alone; the last of these has its own reset.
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

// Generic operations for a class that needs none of its own, given by position: create, modify,
// inquire, manage, unmanage, destroy. Components made this way are logged under "create
// FakeCreate".
uifClassOps fake_class_ops() {
  return uifClassOps{&FakeCreate, &store, &answer, &manage, &unmanage, &destroy};
}

std::vector<FakeTimer>& fake_timers() { return s_timers; }
int32_t fake_fire_timers() {
  std::vector<FakeTimer> due;
  // Takes the whole list before running anything, so a callback that starts a new timer adds it to
  // the emptied list and not to the one being walked. A timer that renews itself therefore fires
  // once per call, and the answer is 1 each time. Timers run in the order they were added,
  // whatever their delays.
  due.swap(s_timers);
  for (const FakeTimer& timer : due) timer.callback(timer.data);
  return static_cast<int32_t>(due.size());
}
void fake_fail_next_timer() { s_fail_timer = true; }
void fake_queue_cancel_press() { s_presses++; }
int32_t fake_queued_cancel_presses() { return s_presses; }
void fake_set_sizes(int32_t screen_w, int32_t screen_h, int32_t client_w, int32_t client_h) {
  s_screen[0] = screen_w;
  s_screen[1] = screen_h;
  s_client[0] = client_w;
  s_client[1] = client_h;
}
void fake_set_active_client(uifComponent* client) { s_active = client; }
std::vector<std::string>& fake_bitmaps() { return s_bitmaps; }
std::vector<int32_t> fake_list_positions(void* handle) {
  // A handle with no record gives an empty list, the same as one whose selection was cleared.
  auto found = s_list_positions.find(handle);
  return found == s_list_positions.end() ? std::vector<int32_t>() : found->second;
}
// Returns the component class state to its starting values, including the default screen and
// client sizes. It frees no handles and keeps the log, so components should be destroyed before it
// runs and the log cleared separately.
void fake_classes_reset() {
  s_timers.clear();
  s_fail_timer = false;
  s_presses = 0;
  fake_set_sizes(1000, 800, 800, 600);
  s_active = nullptr;
  // Bitmap numbers begin at 1 again after this, so one kept from before the reset may later match
  // a different image.
  s_bitmaps.clear();
  s_list_positions.clear();
}
