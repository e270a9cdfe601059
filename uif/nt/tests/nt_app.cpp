// A small application of the framework, built twice: on the real back end
// it starts through WinMain and is driven through the test driver (menus,
// shortcut keys, tool buttons, the standard Window menu); over the fake
// back end the same script is given to the core as the events the back end
// would report. Each callback writes "component reason" to LOG; on the
// real back end, lines starting "# " add what the windows showed.
// Usage: nt_app LOG [noaccel]; the files go under $ZEL_PLATFORM_ROOT.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "files/coreinit.h"
#include "foundation/wtext.h"
#include "platform/base.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifapi2.h"
#include "uif/uifsrc/uifclasses.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifhelpmenu.h"
#include "uif/uifsrc/uifshortkey.h"
#include "uif/uifsrc/uifstart.h"
#include "uif/uifsrc/uiftext.h"
#include "uif/uifsrc/uifvalue.h"
#include "uif/uifsrc/uifwindow.h"

#ifdef NT_APP_FAKE
#include "uif/uifsrc/tests/fake_backend.h"
#else
#include "platform/uidriver.h"
#include "platform/winctl.h"
#include "platform/winuser.h"
#include "uif/nt/ntargs.h"
#include "uif/nt/ntmain.h"
#include "uif/nt/ntstate.h"
#include "uif/nt/ntform.h"
#endif

namespace {

// The resource texts refer to each other by file name: app.res names appbar as its menu bar, and
// the File cascade there names filemenu, so write_files must keep these names.
const char kMain[] = "Main Title \"App\"\nbar Bar MenuBar appbar\n";
const char kBar[] =
    "MenuBar\n"
    "file &File CascadeButton filemenu\n"
    "Window &Window CascadeButton\n"
    "Help &Help CascadeButton\n";
// The items share their names with the commands in kCmd, and run is the macro in kMac. Open has to
// stay first: a step reads its id from position 0.
const char kFileMenu[] =
    "Menu\n"
    "open &Open\n"
    "save &Save\n"
    "saveas \"Save &As\"\n"
    "refresh &Refresh\n"
    "delete &Delete\n"
    "insert &Insert\n"
    "run R&un\n";
const char kTools[] = "ToolBar\nsave Save\nrefresh Refresh\n";
const char kAsk[] = "Popup Title \"Ask\" OkButton CancelButton\ntext Question Message\n";
const char kSys[] = "%system_values\ntrail_dir C:\\trails\n%end_system_values\n";
const char kDef[] = "DefaultFont System\nLabelFont System\nMenuFont System\nUserFont System\n";
const char kCmd[] =
    "open HelpText \"Open a file\" ShortCut Ctrl+O\n"
    "save HelpText \"Save the file\" ShortCut Ctrl+S\n"
    "saveas ShortCut Ctrl+Shift+S\n"
    "refresh ShortCut F5\n"
    "delete ShortCut Del\n"
    "insert ShortCut Ins\n"
    "print\n";
// Two lines are needed: the message posted by the open callback should be handled before print is
// called.
const char kMac[] = "Macro run\nHelpText \"Open and print\"\nopen\nprint\nEnd Macro\n";

// The forms of the window test: a Client with simple controls, a blocking
// and a non-blocking popup.
const char kPanel[] =
    "Client Title \"Panel\"\n"
    "press Press PushButton\n"
    "toggle Toggle ToggleButton PlaceBelow press\n"
    "one One RadioButton SetOn PlaceBelow toggle\n"
    "two Two RadioButton PlaceBelow one\n"
    "lab \"A label\" Label PlaceBelow two\n"
    "msg \"Note this\" Message PlaceBelow lab\n"
    "gauge Gauge Gauge Columns 10 PlaceBelow msg\n"
    "bar Bar Scrollbar PlaceBelow gauge\n"
    "off Off PushButton PlaceBelow bar\n";
const char kNote[] = "Popup Title \"Note\"\ngo Go PushButton\n";

// The values popup: panels, a text area, a list, an option button and a
// graphics area.
const char kValues[] =
    "Popup Title \"Values\" OkButton\n"
    "count Count InputPanel\n"
    "ratio Ratio Prompt PlaceBelow count\n"
    "shown Shown DisplayPanel PlaceBelow ratio\n"
    "notes Notes TextArea Rows 3 Columns 20 PlaceBelow shown\n"
    "pick Pick List items ( alpha beta gamma ) Columns 10 VisibleItemCount 4 PlaceBelow notes\n"
    "choice Choice OptionButton items ( red green blue ) Columns 10 PlaceBelow pick\n"
    "draw Draw Graphics PlaceBelow choice\n";

FILE* g_log = nullptr;
// Turned on by idle at the first probe step and left on; it marks callbacks that the fake script
// has no counterpart for.
bool g_probe = false;  // callbacks of the real back end's own checks
int g_callbacks = 0;   // callbacks so far
#ifndef NT_APP_FAKE
HWND g_marker = nullptr;  // notes the WM_SIZE posted to it
#endif

// Flushing after each line keeps the log complete up to the last step if the program stops
// abruptly.
void note(const std::string& line) {
  std::fprintf(g_log, "%s\n", line.c_str());
  std::fflush(g_log);
}

void logged(void*, intptr_t, uifCallbackInfo* info) {
  uifComponent* c = info->component;
  std::string device = c->device != nullptr ? c->device->name : c->name;
  std::string detail;
  // call_data has a different type per class, so the class is tested before the cast; other
  // classes are logged without a detail.
  if (info->call_data != nullptr && c->class_id == UIF_SCROLLBAR) {
    auto* d = static_cast<uifScrollbarData*>(info->call_data);
    detail = " value " + std::to_string(d->value);
  } else if (info->call_data != nullptr &&
             (c->class_id == UIF_TOGGLE_BUTTON || c->class_id == UIF_RADIO_BUTTON)) {
    detail = " state " + std::to_string(*static_cast<int32_t*>(info->call_data));
  }
  note(std::string(g_probe ? "# " : "") + device + "/" + c->name + " " +
       std::to_string(info->reason) + detail);
  // idle compares this count with g_wait_callbacks to see that an awaited click arrived.
  g_callbacks++;
#ifndef NT_APP_FAKE
  // A message posted now is taken before the macro's next line runs when
  // each line has a loop turn of its own.
  if (g_marker != nullptr && std::strcmp(c->name, "open") == 0) PostMessage(g_marker, WM_SIZE, 0, 0);
#endif
}

// The temporary stream is closed at the end of the statement, so the file is complete before the
// framework reads it.
void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

void write_files(const std::string& root, bool noaccel) {
  std::string user = root + "/drive_c/user/";
  std::filesystem::create_directories(user);
  std::filesystem::create_directories(root + "/drive_c/trails");
  std::filesystem::create_directories(root + "/drive_c/inst");
  write_file(user + "app.res", kMain);
  write_file(user + "appbar.res", kBar);
  write_file(user + "filemenu.res", kFileMenu);
  write_file(user + "tools.res", kTools);
  write_file(user + "ask.res", kAsk);
  write_file(user + "panel.res", kPanel);
  write_file(user + "note.res", kNote);
  write_file(user + "vals.res", kValues);
  // One name a line; the list step loads it as C:\names.txt.
  write_file(root + "/drive_c/names.txt", "north\nsouth\neast\nwest\n");
  write_file(user + "app.sys", kSys);
  write_file(user + "app.def", std::string(kDef) + (noaccel ? "AccelDisabled\n" : ""));
  write_file(user + "app.cmd", kCmd);
  write_file(user + "app.mac", kMac);
  // Twelve Clients, as the probe script opens up to doc12 and later picks the eleventh from a
  // list.
  for (int i = 1; i <= 12; i++) {
    write_file(user + "doc" + std::to_string(i) + ".res",
               "Client Title \"Doc " + std::to_string(i) + "\"\nok OK PushButton\n");
  }
}

uifComponent* at(const char* device, const char* name) {
  return _uif_find_component(device, name, UIF_SPACE_LIVE);
}

// One step of the script: what the user does on the real back end, and the
// event the fake back end gives the core for it (none when the real back
// end reports nothing, as for a key without an accelerator).
struct Step {
  // Besides being logged, this is tested: idle turns g_probe on when it meets "clients 0", so
  // renaming that step changes the log.
  const char* what;
  std::function<void()> real;
  std::function<void()> fake;
};

#ifndef NT_APP_FAKE
HWND frame() { return NtGetMainWindow(); }

// The path is made of the captions as the menu holds them, ampersands included and joined by
// slashes. A refusal is logged and the script goes on.
void choose(const char* path) {
  char error[160] = {0};
  if (!win_ui_menu_choose(frame(), path, error, sizeof error))
    note(std::string("# menu ") + path + " refused: " + error);
}

// A key with modifier keys held down, as a person presses a chord.
void chord(const std::vector<BYTE>& modifiers, BYTE key) {
  // Modifiers go down first and come up last, so both edges of the key happen under them: Control
  // down, Shift down, S down, S up, Control up, Shift up.
  for (BYTE m : modifiers) win_ui_inject_key(m, 1, 0);
  win_ui_inject_key(key, 1, 0);
  win_ui_inject_key(key, 0, 0);
  for (BYTE m : modifiers) win_ui_inject_key(m, 0, 0);
}

// Client coordinates start at 0, so half the client size is the middle: a button of 80 by 24 is
// clicked at 40, 12.
void click_center(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  win_driver_click(window, (r.right - r.left) / 2, (r.bottom - r.top) / 2);
}

// A menu as text: items separated by '|', "-" a separator, "~" greyed,
// "*" checked, a submenu in brackets; hidden items are not in the menu.
std::string menu_text(HMENU menu) {
  // Open, a separator and a greyed Save give "&Open|-|&Save~"; the ampersands stay because the raw
  // caption is read.
  std::string out;
  int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; i++) {
    if (i > 0) out += "|";
    char text[256] = {0};
    GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    HMENU sub = GetSubMenu(menu, i);
    // Without the mask a submenu of 8 items would answer 0x08 in the high byte, which is 0x0800,
    // the value of MF_SEPARATOR, and would be written as "-".
    if (sub != nullptr) state &= 0xFF;  // the high byte counts the submenu's items
    if (state & MF_SEPARATOR) {
      out += "-";
      continue;
    }
    out += text;
    if (state & MF_GRAYED) out += "~";
    if (state & MF_CHECKED) out += "*";
    if (sub != nullptr) out += "[" + menu_text(sub) + "]";
  }
  return out;
}

std::string status_text() {
  HWND status = win_driver_find(frame(), "STATIC", nullptr);
  char text[256] = {0};
  if (status != nullptr) GetWindowText(status, text, sizeof text);
  return text;
}

// The Window and Help menus as a person sees them: opening them brings
// them up to date.
void open_standard_menus() {
  // Sends the message Windows sends just before a popup menu opens, with the menu and its
  // position, so the menus are refreshed without entering the modal menu loop.
  HMENU bar = GetMenu(frame());
  for (int i = 0; i < GetMenuItemCount(bar); i++) {
    char text[64] = {0};
    GetMenuString(bar, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    if (std::strcmp(text, "&Window") == 0 || std::strcmp(text, "&Help") == 0)
      SendMessage(frame(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(bar, i)), i);
  }
}

void probe_menus(const char* when) {
  // The refresh must come first, or menu_text would read the items as they were at the last
  // opening.
  open_standard_menus();
  note(std::string("# ") + when + " bar " + menu_text(GetMenu(frame())));
}

void open_clients(int from, int to) {
  for (int i = from; i <= to; i++) {
    std::string name = "doc" + std::to_string(i);
    uif_create_client(name.c_str(), name.c_str(), nullptr, 0);
    uif_set_callback(name.c_str(), name.c_str(), &logged, nullptr, 0, nullptr, 0);
  }
}

// The Clients' rectangles in the MDI client, in the order they were opened.
void note_client_places(const char* when) {
  std::string out = std::string("# ") + when;
  for (int i = 1; i <= 3; i++) {
    // The title tells the Clients apart, so they are reported as 1, 2, 3 whatever their stacking
    // order.
    HWND w = win_driver_find(NtGetMdiClient(), "UifApplicationClass", ("Doc " + std::to_string(i)).c_str());
    RECT r{};
    GetWindowRect(w, &r);
    // GetWindowRect gives screen coordinates; subtracting the MDI client's origin makes the result
    // independent of where the frame stands. With the origin at 100,150, a window at 122,172 is
    // logged as 22,22.
    POINT o{0, 0};
    ClientToScreen(NtGetMdiClient(), &o);
    out += " " + std::to_string(r.left - o.x) + "," + std::to_string(r.top - o.y) + "," +
           std::to_string(r.right - o.x) + "," + std::to_string(r.bottom - o.y);
  }
  RECT m{};
  GetClientRect(NtGetMdiClient(), &m);
  note(out + " in " + std::to_string(m.right) + "," + std::to_string(m.bottom));
}

// A control's window found by its text under a top-level window.
HWND control(const char* top, const char* cls, const char* text) {
  // The popup class is tried first and any class after it, since Panel is a Client and not a
  // popup. A null text asks for a control by class alone.
  HWND t = win_driver_find(nullptr, "UifPopupClass", top);
  if (t == nullptr) t = win_driver_find(nullptr, nullptr, top);
  return t != nullptr ? win_driver_find(t, cls, text) : nullptr;
}

void click(const char* top, const char* cls, const char* text) {
  HWND w = control(top, cls, text);
  if (w != nullptr) click_center(w);
  else note(std::string("# no ") + cls + " \"" + text + "\" in " + top);
}

// A window's rectangle on the screen, as "left,top,right,bottom".
std::string screen_rect(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

std::string g_root;
int g_wait_callbacks = 0;  // the script waits until this many callbacks ran
DWORD g_wait_start = 0;

// The steps depend on each other: the first makes the Panel that the later clicks look for, so
// their order matters. They have no fake part, as this script runs on the real back end alone.
std::vector<Step> forms_script() {
  std::vector<Step> s;
  s.push_back({"panel", [] {
                 uif_set_callback("app", "app", &logged, nullptr, 0, nullptr, 0);
                 uif_create_client("panel", "panel", nullptr, 0);
                 _uif_process_create_list();
                 for (const char* c : {"press", "toggle", "one", "two", "bar", "off"})
                   uif_set_callback("panel", c, &logged, nullptr, 0, nullptr, 0);
                 uif_gauge_set_position("panel", "gauge", 30);
                 // Off is made inactive so that the later click on it shows whether an inactive
                 // button still calls back.
                 uif_set_active("panel", "off", 0);
                 uif_set_value("app", "app", reinterpret_cast<intptr_t>(u"First message\nSecond message"));
               }, nullptr});
  if (std::getenv("NT_APP_X_CLICK") != nullptr) {
    // On a display: a person clicks Press on the screen (the test, through
    // the X server); the script waits for it.
    s.push_back({"x click", [] {
                   HWND press = control("Panel", "Button", "Press");
                   RECT r{};
                   GetWindowRect(press, &r);
                   note("# click Press at " + std::to_string((r.left + r.right) / 2) + "," +
                        std::to_string((r.top + r.bottom) / 2));
                   // idle holds back the next step until one more callback than now has run.
                   g_wait_callbacks = g_callbacks + 1;
                   // The timer wakes a loop that is waiting for messages; without it idle might
                   // not run again to notice that the time is over.
                   SetTimer(nullptr, 0, 15000, nullptr);  // gives up after 15 s
                 }, nullptr});
  }
  s.push_back({"press", [] { click("Panel", "Button", "Press"); }, nullptr});
  s.push_back({"toggle", [] { click("Panel", "Button", "Toggle"); }, nullptr});
  s.push_back({"two", [] { click("Panel", "Button", "Two"); }, nullptr});
  s.push_back({"off", [] { click("Panel", "Button", "Off"); }, nullptr});
  s.push_back({"tab", [] {
                 SetFocus(control("Panel", "Button", "Press"));
                 chord({}, VK_TAB);
               }, nullptr});
  // Read in a step of its own so that the loop handles the injected Tab before the focus is looked
  // at.
  s.push_back({"tabbed", [] {
                 char text[64] = {0};
                 GetWindowText(GetFocus(), text, sizeof text);
                 note(std::string("# focus \"") + text + "\"");
               }, nullptr});
  s.push_back({"arrow", [] {
                 HWND bar = control("Panel", "ScrollBar", nullptr);
                 RECT r{};
                 GetClientRect(bar, &r);
                 // The size shows which way the bar lies: at least as wide as high counts as
                 // horizontal, and the click goes 3 pixels inside its right or bottom end.
                 note("# bar " + std::to_string(r.right) + "x" + std::to_string(r.bottom));
                 // The arrow at the far end of the bar.
                 if (r.right >= r.bottom) win_driver_click(bar, r.right - 3, r.bottom / 2);
                 else win_driver_click(bar, r.right / 2, r.bottom - 3);
               }, nullptr});
  s.push_back({"drag", [] {
                 HWND bar = control("Panel", "ScrollBar", nullptr);
                 RECT r{};
                 GetClientRect(bar, &r);
                 bool across = r.right >= r.bottom;
                 // The arrow buttons are taken to be square, so the bar's thickness is their
                 // length. A 200 by 16 bar is dragged from 19,8, just past the first arrow, to
                 // 240,8, which is 40 pixels beyond the end.
                 int arrow = across ? r.bottom : r.right;
                 if (across) win_driver_drag(bar, arrow + 3, r.bottom / 2, r.right + 40, r.bottom / 2);
                 else win_driver_drag(bar, r.right / 2, arrow + 3, r.right / 2, r.bottom + 40);
               }, nullptr});
  s.push_back({"client picture", [] {
                 win_driver_save_png((g_root + "/drive_c/client.png").c_str(), nullptr);
                 note("# gauge " + screen_rect(control("Panel", "GaugeWindowClass", nullptr)));
                 note("# off " + screen_rect(control("Panel", "Button", "Off")));
                 note("# press " + screen_rect(control("Panel", "Button", "Press")));
                 note("# messages " + screen_rect(NtGetMessageList()));
               }, nullptr});
  // Windows uses the low four bits of a WM_SYSCOMMAND code itself, so a handler has to mask them:
  // 0xF063 must count as SC_CLOSE, 0xF060. The steps that follow need the frame to stay open.
  s.push_back({"system close", [] { SendMessage(frame(), WM_SYSCOMMAND, SC_CLOSE | 3, 0); }, nullptr});
  s.push_back({"ask", [] {
                 uif_create_blocking_popup("ask", "ask", nullptr, 0);
                 _uif_process_create_list();
                 uif_set_callback("ask", "ok", &logged, nullptr, 0, nullptr, 0);
               }, nullptr});
  s.push_back({"ask picture", [] {
                 win_driver_save_png((g_root + "/drive_c/ask.png").c_str(), nullptr);
                 HWND ask = win_driver_find(nullptr, "UifPopupClass", "Ask");
                 note("# ask " + screen_rect(ask) + " frame " + screen_rect(frame()));
                 note("# ask buttons " + screen_rect(win_driver_find(ask, "Button", "Ok")) + " " +
                      screen_rect(win_driver_find(ask, "Button", "Cancel")));
                 // Records whether the frame is disabled while the blocking popup is up; the next
                 // step then clicks Press behind it to see whether that calls back.
                 note(std::string("# frame enabled ") + (IsWindowEnabled(frame()) ? "yes" : "no"));
               }, nullptr});
  s.push_back({"click frame", [] { click("Panel", "Button", "Press"); }, nullptr});
  // No button is clicked: Enter goes to whatever has the focus, and the callback on Ask's ok shows
  // whether it was taken as OK.
  s.push_back({"enter", [] { chord({}, VK_RETURN); }, nullptr});
  s.push_back({"note", [] {
                 uif_create_popup("note", "note", nullptr, 0);
                 _uif_process_create_list();
                 uif_set_callback("note", "go", &logged, nullptr, 0, nullptr, 0);
               }, nullptr});
  s.push_back({"go", [] { click("Note", "Button", "Go"); }, nullptr});
  s.push_back({"work", [] {
                 uifAttribute cancel{UIF_OPT_WORK_CANCEL, 1, 0};
                 uif_working_dialog_create("work", &cancel, 1);
                 _uif_process_create_list();
                 int turns = 0;
                 // The number passed runs 0, 10, 20. At the third turn Cancel is clicked, so a
                 // cancel seen by the next check ends the loop with 3 logged; if it is never seen,
                 // 10 is.
                 while (turns < 10 && uif_check_working("work", u"Working", turns * 10) == 1) {
                   if (++turns == 3) {
                     HWND top = win_driver_find(nullptr, "UifPopupClass", nullptr);
                     HWND button = top != nullptr ? win_driver_find(top, "Button", "Cancel") : nullptr;
                     if (button != nullptr) click_center(button);
                   }
                 }
                 note("# working stopped after " + std::to_string(turns));
                 uif_end_working("work");
               }, nullptr});
  return s;
}

// Keeps the low byte of each unit, enough for the ASCII texts of this script. A null pointer gives
// an empty string.
std::string narrow(const ZelWchar* text) {
  std::string out;
  for (const ZelWchar* p = text; p != nullptr && *p != 0; p++) out += static_cast<char>(*p);
  return out;
}

intptr_t inquire(const char* device, const char* name, int32_t id) {
  intptr_t value = 0;
  uifAttribute a{id, reinterpret_cast<intptr_t>(&value), 0};
  _uif_component_inquire(at(device, name), &a, 1);
  return value;
}

// The graphics area's expose: a pixmap, white with a black block, copied
// into the window.
void draw_pixmap(void*, intptr_t, uifCallbackInfo* info) {
  auto* e = static_cast<uifGraphicsEvent*>(info->call_data);
  if (e == nullptr || e->kind != UIF_GEV_EXPOSE) return;
  int32_t w = 0, h = 0;
  uif_pixmap_get_sizes("vals", "draw", &w, &h);
  void* pixmap = uif_pixmap_create(w, h);
  // Colour 0 is white and 1 black, from the table the open step passes to uif_pixmap_init_colors;
  // that step has to run before an expose.
  uif_pixmap_set_color(0);
  uif_pixmap_fill_rect(pixmap, 0, 0, w, h);
  uif_pixmap_set_color(1);
  uif_pixmap_fill_rect(pixmap, 10, 10, 40, 20);
  uif_pixmap_copy_to_window(pixmap, 0, 0, w, h, uif_pixmap_get_window_ptr("vals", "draw"), 0, 0);
  uif_pixmap_free(pixmap);
  note("# drew " + std::to_string(w) + "x" + std::to_string(h));
}

// The control window of a component (its EDIT, LISTBOX...).
HWND control_of(const char* device, const char* name) {
  // A component without a back-end record gives null, which the type count step tests for.
  NtWidget* w = NtRecordOf(at(device, name));
  return w != nullptr ? static_cast<HWND>(w->control) : nullptr;
}

std::vector<Step> values_script() {
  std::vector<Step> s;
  s.push_back({"open", [] {
                 NtColorSpec colors[2] = {{255, 255, 255}, {0, 0, 0}};
                 uif_pixmap_init_colors(2, colors);
                 uif_create_popup("vals", "vals", nullptr, 0);
                 _uif_process_create_list();
                 uif_panel_set_data_type("vals", "count", UIF_PANEL_INTEGER);
                 uif_panel_set_data_type("vals", "ratio", UIF_PANEL_FLOAT);
                 // The attribute names the reason the callback is wanted for: selection in the
                 // list here, the option reason for the button below.
                 uifAttribute select{UIF_OPT_CALLBACK_REASON, UIF_REASON_SELECT, 0};
                 uif_set_callback("vals", "pick", &logged, nullptr, 0, &select, 1);
                 uifAttribute option{UIF_OPT_CALLBACK_REASON, UIF_REASON_OPTION, 0};
                 uif_set_callback("vals", "choice", &logged, nullptr, 0, &option, 1);
                 _uif_add_graphics_callback(at("vals", "draw"), &draw_pixmap, nullptr, 0,
                                            UIF_GEV_EXPOSE);
               }, nullptr});
  s.push_back({"values", [] {
                 intptr_t v = 0;
                 uif_set_value("vals", "count", 42);
                 uif_get_value("vals", "count", &v);
                 note("# count " + std::to_string(v));
                 // A FLOAT panel takes the address of a double, while count above passes its
                 // number directly. Static storage keeps the double valid after the step returns.
                 static double ratio = 2.5;
                 uif_set_value("vals", "ratio", reinterpret_cast<intptr_t>(&ratio));
                 intptr_t read = 0;
                 uif_get_value("vals", "ratio", &read);
                 char shown[64] = {0};
                 GetWindowText(control_of("vals", "ratio"), shown, sizeof shown);
                 // The value comes back as a pointer to a double too; a null pointer is logged as
                 // -1.
                 note("# ratio " + std::to_string(read != 0 ? *reinterpret_cast<double*>(read) : -1) +
                      " shown \"" + shown + "\"");
                 uif_set_value("vals", "shown", reinterpret_cast<intptr_t>(u"read only"));
                 const ZelWchar* items[] = {u"alpha", u"beta", u"gamma"};
                 uif_list_set_entries("vals", "pick", 3, items, nullptr, 0);
                 const ZelWchar* choices[] = {u"red", u"green", u"blue"};
                 uif_option_menu_set_entries("vals", "choice", 3, 1, choices, nullptr, 0);
                 int32_t position = -1;
                 const ZelWchar* chosen = nullptr;
                 uif_option_menu_get_selection("vals", "choice", &position, &chosen);
                 note("# choice " + std::to_string(position) + " " + narrow(chosen));
               }, nullptr});
  s.push_back({"message", [] {
                 // Tag 101 of the catalogue the test compiled, into the Prompt's label.
                 int answer = uif_message_show("vals", "ratio", nullptr, 0, 101);
                 char label[64] = {0};
                 // The label is a window apart from the control. Both texts are logged to show
                 // where the message went and what the value is afterwards.
                 NtWidget* w = NtRecordOf(at("vals", "ratio"));
                 if (w != nullptr && w->label != nullptr) GetWindowText(w->label, label, sizeof label);
                 char value[64] = {0};
                 GetWindowText(control_of("vals", "ratio"), value, sizeof value);
                 note("# message " + std::to_string(answer) + " label \"" + label + "\" value \"" +
                      value + "\"");
               }, nullptr});
  s.push_back({"type count", [] {
                 HWND edit = control_of("vals", "count");
                 if (edit == nullptr) {
                   note("# no count edit");
                   return;
                 }
                 SetFocus(edit);
                 // Selects the whole text so that typing replaces the 42 set earlier instead of
                 // adding to it.
                 SendMessage(edit, EM_SETSEL, 0, -1);
                 // The letter is there to see what an INTEGER panel does with it; the next step
                 // logs both the text and the answer of uif_get_value.
                 win_driver_type("12a");
               }, nullptr});
  s.push_back({"read count", [] {
                 intptr_t v = 0;
                 int answer = uif_get_value("vals", "count", &v);
                 char typed[32] = {0};
                 GetWindowText(control_of("vals", "count"), typed, sizeof typed);
                 note("# typed \"" + std::string(typed) + "\" answers " + std::to_string(answer));
               }, nullptr});
  s.push_back({"list from file", [] {
                 // A count of -1 goes with a file name in place of the array; names.txt holds four
                 // lines.
                 uif_list_set_entries("vals", "pick", -1, "C:\\names.txt", nullptr, 0);
               }, nullptr});
  s.push_back({"pick", [] {
                 HWND list = control_of("vals", "pick");
                 int h = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
                 note("# list " + std::to_string(static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0))));
                 // The middle of the second row: with h 16 this is y 24, inside 16 to 31, so
                 // position 1, provided the list shows its top.
                 win_driver_click(list, 5, h + h / 2);
               }, nullptr});
  s.push_back({"picked", [] {
                 const int32_t* positions = nullptr;
                 int32_t n = uif_list_get_selections("vals", "pick", &positions);
                 std::string out = "# selections " + std::to_string(n);
                 for (int32_t i = 0; i < n; i++) out += " " + std::to_string(positions[i]);
                 note(out);
               }, nullptr});
  s.push_back({"type notes", [] {
                 HWND edit = control_of("vals", "notes");
                 SetFocus(edit);
                 win_driver_type("one");
                 win_driver_key(VK_RETURN);
                 win_driver_type("two");
               }, nullptr});
  s.push_back({"read notes", [] {
                 intptr_t text = 0;
                 uif_get_value("vals", "notes", &text);
                 std::string t = narrow(reinterpret_cast<const ZelWchar*>(text));
                 // Line ends become bars so the text stays on one log line, as in "one|two".
                 for (char& c : t)
                   if (c == '\n') c = '|';
                 note("# notes \"" + t + "\" changed " +
                      std::to_string(inquire("vals", "notes", 40)) + "-" +
                      std::to_string(inquire("vals", "notes", 41)));
               }, nullptr});
  s.push_back({"picture", [] {
                 InvalidateRect(uif_pixmap_get_window_ptr("vals", "draw") != 0
                                    ? reinterpret_cast<HWND>(uif_pixmap_get_window_ptr("vals", "draw"))
                                    : nullptr,
                                nullptr, 1);
                 // The invalidated area is painted when messages are handled, so they are pumped
                 // before the picture is taken.
                 win_driver_pump();
                 win_driver_save_png((g_root + "/drive_c/values.png").c_str(), nullptr);
                 HWND list = control_of("vals", "pick");
                 note("# list rect " + screen_rect(list) + " item " +
                      std::to_string(static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0))));
                 note("# notes rect " + screen_rect(control_of("vals", "notes")));
                 char chosen[32] = {0};
                 GetWindowText(control_of("vals", "choice"), chosen, sizeof chosen);
                 note(std::string("# choice shows \"") + chosen + "\"");
                 note("# choice rect " + screen_rect(control_of("vals", "choice")));
                 note("# draw rect " + screen_rect(reinterpret_cast<HWND>(uif_pixmap_get_window_ptr("vals", "draw"))));
               }, nullptr});
  return s;
}

// The steps build on each other: Clients pile up to 3 and then 12, are cut to 2 and grow to 4, and
// the menu is logged at these counts. Moving one step changes what the later ones find.
std::vector<Step> probe_script() {
  std::vector<Step> s;
  // The Window menu with no Client, then three, then twelve.
  s.push_back({"clients 0", [] {
                 // With no Client open this shows whether the item can be chosen at all; choose
                 // logs a refusal.
                 choose("&Window/&Cascade");
                 probe_menus("0 clients");
               }, nullptr});
  s.push_back({"clients 3", [] {
                 open_clients(1, 3);
                 probe_menus("3 clients");
               }, nullptr});
  s.push_back({"cascade 3", [] { choose("&Window/&Cascade"); }, nullptr});
  s.push_back({"cascaded", [] { note_client_places("cascaded"); }, nullptr});
  s.push_back({"tile 3", [] { choose("&Window/&Tile"); }, nullptr});
  s.push_back({"tiled", [] { note_client_places("tiled"); }, nullptr});
  s.push_back({"clients 12", [] {
                 open_clients(4, 12);
                 probe_menus("12 clients");
               }, nullptr});
  s.push_back({"choose 2", [] {
                 // The caption has to match in full, with its number and the blank at its end.
                 choose("&Window/2 Doc 2 ");
               }, nullptr});
  s.push_back({"chose 2", [] {
                 uifComponent* active = NtGetActiveClient();
                 note(std::string("# active ") + (active != nullptr ? active->name : "none"));
                 probe_menus("chose 2");
               }, nullptr});
  s.push_back({"more windows", [] {
                 choose("&Window/&More Windows...");
               }, nullptr});
  s.push_back({"the list", [] {
                 HWND list = win_driver_find(nullptr, "ListBox", nullptr);
                 // -1 in the log means no list was found, as opposed to 0 for an empty one.
                 int n = list != nullptr ? static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0)) : -1;
                 std::string titles;
                 for (int i = 0; i < n; i++) {
                   char t[128] = {0};
                   SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
                   titles += std::string(i > 0 ? "|" : "") + t;
                 }
                 note("# list " + std::to_string(n) + " " + titles);
                 // The eleventh client, scrolled into view.
                 SendMessage(list, LB_SETTOPINDEX, 5, 0);
                 // The list may not scroll as far as asked, so the real top is read back. With top
                 // 4 and h 16, the entry at index 10 is clicked at y 104, the middle of the
                 // seventh visible row.
                 int top = static_cast<int>(SendMessage(list, LB_GETTOPINDEX, 0, 0));
                 int h = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
                 win_driver_click(list, 4, (10 - top) * h + h / 2);
               }, nullptr});
  s.push_back({"list ok", [] {
                 HWND popup = win_driver_find(nullptr, "UifPopupClass", "Select Window");
                 HWND ok = popup != nullptr ? win_driver_find(popup, "Button", "Ok") : nullptr;
                 if (ok != nullptr) click_center(ok);
                 else note("# no OK in the list popup");
               }, nullptr});
  s.push_back({"chose 11", [] {
                 uifComponent* active = NtGetActiveClient();
                 note(std::string("# active ") + (active != nullptr ? active->name : "none"));
                 // Closing from the highest number down to 3 leaves doc1 and doc2 open for the
                 // next look.
                 for (int i = 12; i >= 3; i--) uif_remove_window(("doc" + std::to_string(i)).c_str());
               }, nullptr});
  s.push_back({"closed to 2", [] { probe_menus("2 clients"); }, nullptr});
  s.push_back({"reopened", [] {
                 open_clients(3, 4);
                 probe_menus("4 clients");
               }, nullptr});
  return s;
}
#endif

std::vector<Step> script() {
  std::vector<Step> s;
#ifndef NT_APP_FAKE
  s.push_back({"first look", [] { probe_menus("start"); }, nullptr});
#endif
  s.push_back({"menu File/Open",
#ifndef NT_APP_FAKE
               [] {
                 // Highlighting the item shows its help text on the way.
                 HMENU file = GetSubMenu(GetMenu(frame()), 0);
                 // The popup message comes first, as it would when a person opens the menu, so
                 // that File is up to date before the id of its first item is read.
                 SendMessage(frame(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
                 UINT open = GetMenuItemID(file, 0);
                 // Windows sends this when an item is highlighted: the id and flags are in wParam,
                 // the menu in lParam.
                 SendMessage(frame(), WM_MENUSELECT, MAKEWPARAM(open, MF_STRING),
                             reinterpret_cast<LPARAM>(file));
                 note("# status on Open \"" + status_text() + "\"");
                 choose("&File/&Open");
                 note("# status after Open \"" + status_text() + "\"");
                 probe_menus("after open");
               },
#else
               nullptr,
#endif
               [] {
                 // The cascade opens first; the core loads its menu then.
                 _uif_open_reference(at("app", "file"));
                 _uif_dispatch_event(at("filemenu", "open"), UIF_REASON_ACTIVATE, nullptr);
               }});
#ifndef NT_APP_FAKE
  // The modifiers are copied: the lambda outlives the list it was given.
  auto key = [](std::initializer_list<BYTE> m, BYTE k) {
    return [held = std::vector<BYTE>(m), k] { chord(held, k); };
  };
  s.push_back({"Ctrl+S", key({VK_CONTROL}, 'S'), nullptr});
  s.push_back({"Ctrl+Shift+S", key({VK_CONTROL, VK_SHIFT}, 'S'), nullptr});
  s.push_back({"F5", key({}, VK_F5), nullptr});
  s.push_back({"Del", key({}, VK_DELETE), nullptr});
  s.push_back({"Ins", key({}, VK_INSERT), nullptr});
  s.push_back({"marker", [] {
                 WNDCLASSA wc{};
                 wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                   // Creating a window can bring a WM_SIZE of its own, with the 1 by 1 size in
                   // lParam; zeros in both parameters tell the posted one apart.
                   if (m == WM_SIZE && wp == 0 && lp == 0) note("# drained");
                   return DefWindowProc(w, m, wp, lp);
                 };
                 wc.lpszClassName = "NtAppMarker";
                 RegisterClassA(&wc);
                 g_marker = CreateWindowExA(0, "NtAppMarker", "", WS_POPUP, 0, 0, 1, 1, nullptr,
                                            nullptr, nullptr, nullptr);
               }, nullptr});
  s.push_back({"tool Save", [] {
                 HWND b = win_driver_find(nullptr, "ToolButton", "Save");
                 if (b != nullptr) click_center(b);
                 else note("# no tool button Save");
               }, nullptr});
  // The macro calls open and then print; a "# drained" line between them shows that the loop ran
  // in between.
  s.push_back({"menu File/Run", [] { choose("&File/R&un"); }, nullptr});
  s.push_back({"macro done", [] {
                 // Clearing g_marker stops logged from posting to a destroyed window when open is
                 // called again.
                 DestroyWindow(g_marker);
                 g_marker = nullptr;
               }, nullptr});
  s.push_back({"blocking popup", [] {
                 uif_create_blocking_popup("ask", "ask", nullptr, 0);
                 _uif_process_create_list();
               }, nullptr});
  // This step has no counterpart in the fake script, so a callback from Save here would make the
  // logs differ.
  s.push_back({"Ctrl+S under it", key({VK_CONTROL}, 'S'), nullptr});
  s.push_back({"popup closed", [] {
                 HWND popup = win_driver_find(nullptr, "UifPopupClass", "Ask");
                 HWND cancel = popup != nullptr ? win_driver_find(popup, "Button", "Cancel") : nullptr;
                 if (cancel != nullptr) click_center(cancel);
                 else note("# no Cancel in Ask");
               }, nullptr});
  s.push_back({"F5 again", key({}, VK_F5), nullptr});
#else
  // The command is looked up when the event runs, not when the script is built. Capturing the bare
  // pointer works because the callers pass literals.
  auto shortcut = [](const char* text) {
    return [text] { _uif_dispatch_event(_uif_find_by_shortcut(text), UIF_REASON_ACTIVATE, nullptr); };
  };
  s.push_back({"Ctrl+S", nullptr, shortcut("CTRL+S")});
  s.push_back({"Ctrl+Shift+S", nullptr, shortcut("CTRL+SHIFT+S")});
  s.push_back({"F5", nullptr, shortcut("F5")});
  s.push_back({"Del", nullptr, shortcut("DEL")});
  s.push_back({"tool Save", nullptr,
               [] { _uif_dispatch_event(at("tools", "save"), UIF_REASON_ACTIVATE, nullptr); }});
  s.push_back({"menu File/Run", nullptr,
               [] {
                 _uif_open_reference(at("app", "file"));
                 _uif_dispatch_event(at("filemenu", "run"), UIF_REASON_ACTIVATE, nullptr);
               }});
  s.push_back({"blocking popup", nullptr, [] {
                 uif_create_blocking_popup("ask", "ask", nullptr, 0);
                 _uif_process_create_list();
               }});
  s.push_back({"popup closed", nullptr,
               [] { _uif_dispatch_event(at("ask", "cancel"), UIF_REASON_ACTIVATE, nullptr); }});
  s.push_back({"F5 again", nullptr, shortcut("F5")});
#endif
  return s;
}

// Filled before the loop starts and left alone after that: idle holds a reference into it while a
// step runs, which a reallocation would break.
std::vector<Step> g_steps;
#ifndef NT_APP_FAKE
size_t g_next = 0;
#endif

void set_callbacks() {
  // run is missing because it is a macro: what it calls is open and print.
  for (const char* c : {"open", "save", "saveas", "refresh", "delete", "insert", "print"})
    uif_set_callback("commands", c, &logged, nullptr, 0, nullptr, 0);
}

#ifndef NT_APP_FAKE
// Runs one step a call, so the loop can handle the messages a step causes before the next begins.
void idle(void*) {
  // While a click is awaited no step is taken, for up to 15000 ms from the first look; then the
  // script goes on without it.
  if (g_wait_callbacks > g_callbacks) {
    if (g_wait_start == 0) g_wait_start = GetTickCount();
    if (GetTickCount() - g_wait_start < 15000) return;  // the display brings the click
    note("# no click came");
  }
  g_wait_callbacks = 0;
  if (g_next < g_steps.size()) {
    // The index moves on before the step runs, so if a step handles messages itself and idle is
    // entered again, it goes to the next step instead of repeating this one.
    const Step& step = g_steps[g_next++];
    if (std::strcmp(step.what, "clients 0") == 0) g_probe = true;
    note(std::string("# step ") + step.what);
    if (step.real) step.real();
    // An empty message keeps the loop turning; without it a step that causes no messages would
    // leave the loop waiting and the script stuck.
    PostMessage(nullptr, WM_NULL, 0, 0);
  } else {
    // The frame's close ends the loop.
    PostMessage(frame(), WM_CLOSE, 0, 0);
  }
}
#endif

int run(int argc, char** argv) {
  char root[1024] = {0};
  // Exit code 2 stands for a missing root, argument or log file, 3 for a framework that would not
  // start.
  if (GetEnvironmentVariableA("ZEL_PLATFORM_ROOT", root, sizeof root) == 0 || argc < 2) {
    std::fprintf(stderr, "usage: nt_app LOG [noaccel]\n");
    return 2;
  }
  g_log = std::fopen(argv[1], "w");
  if (g_log == nullptr) return 2;
  // The second argument selects one mode. noaccel writes AccelDisabled and leaves out the probe
  // steps; forms and values replace the script.
  bool noaccel = argc > 2 && std::strcmp(argv[2], "noaccel") == 0;
  [[maybe_unused]] bool forms = argc > 2 && std::strcmp(argv[2], "forms") == 0;
  [[maybe_unused]] bool values = argc > 2 && std::strcmp(argv[2], "values") == 0;
  write_files(root, noaccel);
  SetEnvironmentVariableA("APP_DIRECTORY", "C:\\inst");
  zel_set_system_directory("C:\\inst");
  // The strings own the writable text that start_argv points into, so words must not change or go
  // away while the framework uses it.
  std::vector<std::string> words = {"app", "-uifdirname", "C:\\user"};
  std::vector<char*> start_argv;
  for (std::string& w : words) start_argv.push_back(w.data());
  start_argv.push_back(nullptr);
  int start_argc = static_cast<int>(words.size());
  if (uif_init_application(&start_argc, start_argv.data(), "app", "App", 2, nullptr, 0) != 0)
    return 3;
  // An application with a function of its own shows its frame.
  uif_set_app_function([] {});
  uif_add_toolbar("tools", "tools");
  // A help entry of the application's own, with its label; registering the
  // command again adds no second entry.
  _uif_help_menu_set_entry("print", u"&Printing", u"How to print");
  uif_add_help_button("print");
  set_callbacks();
  g_steps = script();
#ifndef NT_APP_FAKE
  g_root = root;
  if (forms) {
    g_steps = forms_script();
  } else if (values) {
    g_steps = values_script();
  } else if (!noaccel) {
    std::vector<Step> more = probe_script();
    g_steps.insert(g_steps.end(), more.begin(), more.end());
  }
  // Installed once g_steps is complete, since idle takes its steps from there as soon as the loop
  // calls it.
  win_ui_set_idle_hook(&idle, nullptr);
#else
  // The steps are queued in order as events for the core; those without a fake part are left out.
  for (const Step& step : g_steps)
    if (step.fake) fake_script().events.push_back(step.fake);
#endif
  uif_main_loop();
  // Reached when the loop has returned, so this line marks a run that ended normally.
  note("end");
  std::fclose(g_log);
  return 0;
}

}  // namespace

#ifdef NT_APP_FAKE
int main(int argc, char** argv) {
  // The table has to be set before run starts the framework, and as a local of main it lives until
  // run is over.
  uifBackend table = fake_backend_table();
  _uif_set_backend(&table);
  return run(argc, argv);
}
#else
// zel_main returns nothing, so the result of run becomes the exit code through std::exit.
void zel_main(int argc, char** argv) { std::exit(run(argc, argv)); }
#endif
