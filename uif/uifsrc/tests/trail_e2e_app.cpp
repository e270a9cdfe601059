// A small application over the fake back end for the record-and-replay
// test, started by the framework's own start-up and run by its loop:
// "LOG" plays a script of user actions while recording a trail; "LOG
// -uiftrail TRAIL" replays a trail instead, recording again. Every callback
// writes its component, reason and value to LOG.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <functional>
#include <vector>

#include "foundation/wtext.h"
#include "messages/search.h"
#include "uif/uifsrc/tests/fake_backend.h"
#include "uif/uifsrc/uifaccess.h"
#include "platform/base.h"
#include "files/coreinit.h"
#include "uif/uifsrc/uifshortkey.h"
#include "uif/uifsrc/uifstart.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifclasses.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdefaults.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifinst.h"
#include "uif/uifsrc/uifmode.h"
#include "uif/uifsrc/uifplay.h"
#include "uif/uifsrc/uifseam.h"
#include "uif/uifsrc/uifsysfile.h"
#include "uif/uifsrc/uiftext.h"
#include "uif/uifsrc/uiftrail.h"
#include "uif/uifsrc/uifvalue.h"
#include "uif/uifsrc/uifwindow.h"

namespace {

// The component names are shared by hand with open_windows(), script() and logged(), so a rename
// has to be made in all of them. "one" starts set, which gives the later press of "two" a radio
// button to take over from.
const char kForm[] =
    "Popup Title \"Form\"\n"
    "name \"Name\" InputPanel\n"
    "notes Notes TextArea PlaceBelow name\n"
    "pick Pick List items ( a b c ) PlaceBelow notes\n"
    "choice Choice OptionButton items ( x y z ) PlaceBelow pick\n"
    "flag Flag CheckButton PlaceBelow choice\n"
    "one One RadioButton SetOn PlaceBelow flag\n"
    "two Two RadioButton PlaceBelow one\n"
    "bar Bar Scrollbar PlaceBelow two\n"
    "draw Draw Graphics PlaceBelow bar\n"
    "go Go PushButton PlaceBelow draw\n"
    "ok OK PushButton PlaceBelow go\n"
    "cancel Cancel PushButton PlaceBelow go\n";
const char kMenu[] = "Menu\nopen \"&Open\" PushButton\n";
const char kMain[] = "Main Title \"App\"\nbar Bar MenuBar appbar\n";
const char kBar[] = "MenuBar\nWindow &Window CascadeButton\nHelp &Help CascadeButton\n";
// trail_dir names the directory that set_up() creates as drive_c/trails under the root.
const char kSys[] = "%system_values\ntrail_dir C:\\trails\n%end_system_values\n";
const char kDef[] =
    "DefaultFont System\nLabelFont System\nMenuFont System\nUserFont System\n";
// The script looks the shortcuts up in capitals, as CTRL+S and ALT+SHIFT+R, while they are written
// here in mixed case. The macro's body is the print command, which has a callback of its own, so
// running the macro can show up in the log.
const char kCmd[] = "save HelpText \"Save the file\" ShortCut Ctrl+S\nprint ShortCut Ctrl+P\n";
const char kMac[] = "Macro run\nShortCut Alt+Shift+R\nprint\nEnd Macro\n";

FILE* g_log = nullptr;

// Keeps the low byte of each character, which is enough for the plain ASCII used here. A null
// pointer gives an empty string.
std::string narrow(const ZelWchar* text) {
  std::string out;
  for (const ZelWchar* p = text; p != nullptr && *p != 0; p++) out += static_cast<char>(*p);
  return out;
}

// The value comes back as an integer holding a text pointer. A failed read and a null text both
// give an empty string, so the log cannot tell them apart.
std::string text_of(const char* device, const char* component) {
  intptr_t value = 0;
  if (uif_get_value(device, component, &value) != 1 || value == 0) return "";
  return narrow(reinterpret_cast<const ZelWchar*>(value));
}

// Writes one entry per callback: component name, reason, then a detail chosen by class. The
// details are texts and numbers, not addresses, so logs of separate runs can be compared. g_log
// must be open before any callback can run.
void logged(void*, intptr_t, uifCallbackInfo* info) {
  uifComponent* c = info->component;
  std::string detail;
  switch (c->class_id) {
    case UIF_PUSH_BUTTON:
      // Only "go" reads the two text components back. Its entry therefore shows whether the edits
      // were in place by the time the button was pressed, in a replay as well as in the scripted
      // run.
      if (std::strcmp(c->name, "go") == 0) {
        detail = "name=" + text_of("form", "name") + " notes=" + text_of("form", "notes");
      }
      break;
    case UIF_CHECK_BUTTON:
    case UIF_RADIO_BUTTON:
      // -1 marks a callback that came without a state, as distinct from 0 for off.
      detail = std::to_string(info->call_data != nullptr ? *static_cast<int32_t*>(info->call_data)
                                                         : -1);
      break;
    case UIF_LIST: {
      auto* s = static_cast<uifListSelection*>(info->call_data);
      // A null selection gives an empty detail. Each name is followed by a semicolon, so selecting
      // b is logged as "b;".
      for (int32_t i = 0; s != nullptr && i < s->count; i++) detail += narrow(s->names[i]) + ";";
      break;
    }
    case UIF_OPTION_BUTTON: {
      auto* s = static_cast<uifOptionSelection*>(info->call_data);
      if (s != nullptr && s->name != nullptr) detail = narrow(s->name);
      break;
    }
    case UIF_SCROLLBAR: {
      auto* s = static_cast<uifScrollbarData*>(info->call_data);
      if (s != nullptr) detail = std::to_string(s->value) + "/" + std::to_string(s->action);
      break;
    }
    case UIF_GRAPHICS: {
      auto* e = static_cast<uifGraphicsEvent*>(info->call_data);
      char buffer[96];
      // The position is logged as a fraction of the area, so it does not depend on the area's
      // size: x 50 in a width of 200 gives 0.25. A zero width or height would divide by zero, so
      // the raw coordinate is printed then.
      std::snprintf(buffer, sizeof buffer, "%d %d %d %.2f %.2f", e->kind, e->button, e->modifiers,
                    e->width != 0 ? e->x / e->width : e->x, e->height != 0 ? e->y / e->height : e->y);
      detail = buffer;
      break;
    }
    default:
      break;
  }
  std::fprintf(g_log, "%s %d %s\n", c->name, info->reason, detail.c_str());
  // Flushing after each entry keeps the entries already written if the process ends abruptly.
  std::fflush(g_log);
}

// The temporary stream closes at the end of the statement, so the file is complete before anything
// reads it. An existing file is overwritten.
void write_file(const std::string& path, const char* text) { std::ofstream(path) << text; }

// Text components take the lines of uif_manage_text as their text, as the
// back end's edit controls do.
uifModifyOp g_panel_modify = nullptr;
// Both pointers hold the fake back end's own modify functions, saved by set_up() for the wrappers
// below to call.
uifModifyOp g_text_modify = nullptr;
std::vector<std::u16string> g_joined;

// Forwards a modify call, adding the item lines joined by newlines as the value: "line one" and
// "line two" become one text with a single newline between them. The attributes are copied first,
// so the caller's array is not changed. A positive count needs the item array in the same call.
int as_text(uifModifyOp next, uifComponent* c, void* handle, uifAttribute* a, int32_t n) {
  std::vector<uifAttribute> passed(a, a + n);
  const ZelWchar* const* items = nullptr;
  intptr_t count = -1;
  for (const uifAttribute& x : passed) {
    if (x.id == UIF_ATTR_ITEM_ARRAY) items = reinterpret_cast<const ZelWchar* const*>(x.value);
    if (x.id == UIF_ATTR_ITEM_COUNT) count = x.value;
  }
  // -1 means that no count was passed, and the call goes on as it came. A count of 0 is different:
  // it adds an empty text.
  if (count >= 0) {
    std::u16string joined;
    for (intptr_t i = 0; i < count; i++) joined += (i > 0 ? u"\n" : u"") + std::u16string(items[i]);
    g_joined.push_back(joined);
    passed.push_back({UIF_ATTR_VALUE, reinterpret_cast<intptr_t>(g_joined.back().c_str()), 0});
  }
  return next(c, handle, passed.data(), static_cast<int32_t>(passed.size()));
}
// A modify function has no argument that could name the function to forward to, so each wrapped
// class needs a wrapper of its own.
int panel_modify(uifComponent* c, void* h, uifAttribute* a, int32_t n) {
  return as_text(g_panel_modify, c, h, a, n);
}
int text_modify(uifComponent* c, void* h, uifAttribute* a, int32_t n) {
  return as_text(g_text_modify, c, h, a, n);
}

// The application's files in its user directory, and the back end with
// text components that take the lines of uif_manage_text.
void set_up(const std::string& root) {
  std::string user = root + "/drive_c/user/";
  std::filesystem::create_directories(user);
  std::filesystem::create_directories(root + "/drive_c/trails");
  std::filesystem::create_directories(root + "/drive_c/inst");
  write_file(user + "app.res", kMain);
  write_file(user + "appbar.res", kBar);
  write_file(user + "app.sys", kSys);
  write_file(user + "app.def", kDef);
  write_file(user + "app.cmd", kCmd);
  write_file(user + "app.mac", kMac);
  write_file(user + "form.res", kForm);
  write_file(user + "filemenu.res", kMenu);
  SetEnvironmentVariableA("APP_DIRECTORY", "C:\\inst");
  zel_set_system_directory("C:\\inst");
  zel_set_lang_code(ZEL_LANG_ENGLISH);
  uifBackend table = fake_backend_table();
  // The original entries must be saved before they are replaced. In the other order each wrapper
  // would end up calling itself without end.
  g_panel_modify = table.NtModifyInputPanel;
  g_text_modify = table.NtModifyTextArea;
  table.NtModifyInputPanel = &panel_modify;
  table.NtModifyTextArea = &text_modify;
  _uif_set_backend(&table);
}

// Runs in both modes, so a replay meets the same windows and callbacks as the scripted run. The
// create list is processed before the callbacks are set, since the code below looks the form's
// components up by name.
void open_windows() {
  uif_create_popup("form", "form", nullptr, 0);
  _uif_process_create_list();
  for (const char* c : {"go", "flag", "one", "two", "pick", "choice", "bar", "ok", "cancel"}) {
    uif_set_callback("form", c, &logged, nullptr, 0, nullptr, 0);
  }
  // The loop above passes no reason for its callbacks. "pick" and "choice" get a second one, for
  // the select and option reasons that script() dispatches to them.
  uifAttribute select{UIF_OPT_CALLBACK_REASON, UIF_REASON_SELECT, 0};
  uif_set_callback("form", "pick", &logged, nullptr, 0, &select, 1);
  uifAttribute option{UIF_OPT_CALLBACK_REASON, UIF_REASON_OPTION, 0};
  uif_set_callback("form", "choice", &logged, nullptr, 0, &option, 1);
  // The last argument includes 8, the kind that script() gives its click.
  _uif_add_graphics_callback(_uif_find_component("form", "draw", 1), &logged, nullptr, 0, 8 | 16);
  uifComponent* menu = _uif_create_device("filemenu", "filemenu", UIF_SPACE_LIVE);
  if (menu != nullptr) _uif_realize(menu, nullptr);
  uif_set_callback("filemenu", "open", &logged, nullptr, 0, nullptr, 0);
  // The macro gets no callback of its own; the print command inside it has one.
  uif_set_callback("commands", "save", &logged, nullptr, 0, nullptr, 0);
  uif_set_callback("commands", "print", &logged, nullptr, 0, nullptr, 0);
}

uifComponent* at(const char* device, const char* name) {
  return _uif_find_component(device, name, UIF_SPACE_LIVE);
}

// What a user does, as the back end reports it: one action a loop turn.
void script() {
  // Pushing only stores the actions; they run later from the main loop, and each looks its
  // component up at that moment. Their order matters: the text edits come before "go", whose
  // callback reads them back.
  std::vector<std::function<void()>>& events = fake_script().events;
  events.push_back([] { _uif_dispatch_event(at("form", "form"), UIF_REASON_ACTIVATE, nullptr); });
  events.push_back([] {
    // The quotes and the backslash are there on purpose, as characters that quoted text has to
    // escape if it is to come back unchanged.
    uif_set_value("form", "name", reinterpret_cast<intptr_t>(u"Alice \"A\" \\ B"));
    _uif_dispatch_event(at("form", "name"), UIF_REASON_MODIFY, nullptr);
  });
  events.push_back([] {
    const ZelWchar* lines[] = {u"line one", u"line two"};
    // The two lines reach the text area's modify function as items, and as_text() turns them into
    // its text.
    uif_manage_text("form", "notes", 1, 2, lines, nullptr, 0);
    _uif_dispatch_event(at("form", "notes"), UIF_REASON_MODIFY, nullptr);
  });
  events.push_back([] {
    // Being static, the variable keeps its address valid after the action has returned. The state
    // is set before the event is sent, so the component and the reported value agree when the
    // callback runs.
    static int32_t on = 1;
    uif_toggle_set_state("form", "flag", 1);
    _uif_dispatch_event(at("form", "flag"), UIF_REASON_ACTIVATE, &on);
  });
  events.push_back([] {
    static int32_t on = 1;
    uif_toggle_set_state("form", "two", 1);
    _uif_dispatch_event(at("form", "two"), UIF_REASON_ACTIVATE, &on);
  });
  events.push_back([] {
    ZelWchar* names[] = {const_cast<ZelWchar*>(u"b")};
    // Positions count from 0, so b in ( a b c ) is 1. In the same way the option z in ( x y z ) is
    // 2 further down.
    int32_t positions[] = {1};
    uifListSelection selection{1, names, positions};
    _uif_dispatch_event(at("form", "pick"), UIF_REASON_SELECT, &selection);
  });
  events.push_back([] {
    uifOptionSelection choice{2, const_cast<ZelWchar*>(u"z")};
    _uif_dispatch_event(at("form", "choice"), UIF_REASON_OPTION, &choice);
  });
  events.push_back([] { _uif_scrollbar_event(at("form", "bar"), 1, 5); });
  events.push_back([] {
    // A click at about a quarter across, in the area's own size.
    intptr_t width = 0;
    intptr_t height = 0;
    // For an inquiry the attribute values are addresses, and the sizes are written through them
    // into width and height.
    uifAttribute size[2] = {{UIF_ATTR_PREFERRED_WIDTH, reinterpret_cast<intptr_t>(&width), 0},
                            {UIF_ATTR_PREFERRED_HEIGHT, reinterpret_cast<intptr_t>(&height), 0}};
    _uif_component_inquire(at("form", "draw"), size, 2);
    uifGraphicsEvent click{};
    click.kind = 8;
    click.button = 1;
    click.modifiers = 8;
    // The division is done in whole numbers before the conversion, so the point can fall slightly
    // short of a quarter. A width of 203 gives x 50, or 0.246, which the two decimals in the log
    // round to 0.25.
    click.x = static_cast<float>(width / 4);
    click.y = static_cast<float>(height / 2);
    click.width = static_cast<float>(width);
    click.height = static_cast<float>(height);
    _uif_dispatch_event(at("form", "draw"), UIF_REASON_GRAPHICS_INPUT, &click);
  });
  events.push_back([] { _uif_dispatch_event(at("filemenu", "open"), UIF_REASON_ACTIVATE, nullptr); });
  // The shortcut keys of a command and of a macro, as the accelerators run them.
  events.push_back([] { _uif_dispatch_event(_uif_find_by_shortcut("CTRL+S"), 1, nullptr); });
  // The key belongs to the macro, so what is dispatched here is the macro itself and not the print
  // command.
  events.push_back([] { _uif_dispatch_event(_uif_find_by_shortcut("ALT+SHIFT+R"), 1, nullptr); });
  events.push_back([] { _uif_dispatch_event(at("form", "go"), UIF_REASON_ACTIVATE, nullptr); });
  events.push_back([] { _uif_dispatch_event(at("form", "ok"), UIF_REASON_ACTIVATE, nullptr); });
}

// Reduces the trail mode to 0 or 1 for the fake back end's pending hook.
int _uif_get_trail_mode_int() { return _uif_get_trail_mode() != 0; }

// Returns 1 whatever the step did, so the end of a playback can only be seen through the trail
// mode.
int play_one() {
  _uif_trail_play_step();
  return 1;
}

}  // namespace

// Exits with 2 for a wrong command line, a missing ZEL_PLATFORM_ROOT or a log that cannot be
// opened, with 3 when the framework does not start, and otherwise with 0 after the loop ends.
int main(int argc, char** argv) {
  const char* root = std::getenv("ZEL_PLATFORM_ROOT");
  bool replay = argc == 4 && std::strcmp(argv[2], "-uiftrail") == 0;
  if (root == nullptr || (argc != 2 && !replay)) {
    std::fprintf(stderr, "usage: trail_e2e_app LOG [-uiftrail TRAIL]\n");
    return 2;
  }
  // Opening for writing empties an existing log, so a recording and its replay need separate log
  // files to be compared.
  g_log = std::fopen(argv[1], "w");
  if (g_log == nullptr) return 2;
  // The files, the environment variable and the back end have to be in place before
  // uif_init_application() runs.
  set_up(root);
  // The framework's start: the trail options are read off the command line.
  std::vector<std::string> words = {"app", "-uifdirname", "C:\\user"};
  if (replay) {
    words.push_back("-uiftrail");
    words.push_back(argv[3]);
  }
  std::vector<char*> start_argv;
  // The pointers refer to the strings inside words, so words must be complete by now and must
  // outlive the start call; adding to it later could move them. The closing null is not counted:
  // start_argc is 3 for a scripted run and 5 for a replay.
  for (std::string& w : words) start_argv.push_back(w.data());
  start_argv.push_back(nullptr);
  int start_argc = static_cast<int>(words.size());
  uif_oos_crash_policy(0, nullptr);
  if (uif_init_application(&start_argc, start_argv.data(), "app", "App", 2, nullptr, 0) != 0) {
    return 3;
  }
  open_windows();
  // Each run has a single source of actions, either the trail hooks or the script. Filling in both
  // would mix scripted actions into the replay.
  if (replay) {
    fake_script().trail_pending = &_uif_get_trail_mode_int;
    fake_script().trail_step = &play_one;
  } else {
    script();
  }
  uif_main_loop();
  // The end of the loop: what is still pending goes to the trail.
  _uif_trail_flush_pending();
  std::fclose(g_log);
  return 0;
}
