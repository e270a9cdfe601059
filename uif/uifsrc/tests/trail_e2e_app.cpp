// A small application over the fake back end for the record-and-replay
// test: "LOG" runs a script of user actions while recording a trail;
// "LOG -uiftrail TRAIL" replays a trail instead, recording again. Every
// callback writes its component, reason and value to LOG.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/wtext.h"
#include "messages/search.h"
#include "uif/uifsrc/tests/fake_backend.h"
#include "uif/uifsrc/uifaccess.h"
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
const char kCommands[] = "Popup\nsave Save PushButton\nmacro1 \"Run macro\" PushButton\n";

FILE* g_log = nullptr;

std::string narrow(const ZelWchar* text) {
  std::string out;
  for (const ZelWchar* p = text; p != nullptr && *p != 0; p++) out += static_cast<char>(*p);
  return out;
}

std::string text_of(const char* device, const char* component) {
  intptr_t value = 0;
  if (uif_get_value(device, component, &value) != 1 || value == 0) return "";
  return narrow(reinterpret_cast<const ZelWchar*>(value));
}

void logged(void*, intptr_t, uifCallbackInfo* info) {
  uifComponent* c = info->component;
  std::string detail;
  switch (c->class_id) {
    case UIF_PUSH_BUTTON:
      if (std::strcmp(c->name, "go") == 0) {
        detail = "name=" + text_of("form", "name") + " notes=" + text_of("form", "notes");
      }
      break;
    case UIF_CHECK_BUTTON:
    case UIF_RADIO_BUTTON:
      detail = std::to_string(info->call_data != nullptr ? *static_cast<int32_t*>(info->call_data)
                                                         : -1);
      break;
    case UIF_LIST: {
      auto* s = static_cast<uifListSelection*>(info->call_data);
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
      std::snprintf(buffer, sizeof buffer, "%d %d %d %.2f %.2f", e->kind, e->button, e->modifiers,
                    e->width != 0 ? e->x / e->width : e->x, e->height != 0 ? e->y / e->height : e->y);
      detail = buffer;
      break;
    }
    default:
      break;
  }
  std::fprintf(g_log, "%s %d %s\n", c->name, info->reason, detail.c_str());
  std::fflush(g_log);
}

const char* trail_dir(const char* name) {
  return std::strcmp(name, "trail_dir") == 0 ? "C:\\trails" : nullptr;
}
const char* shortcut_of(uifComponent* c) {
  return std::strcmp(c->name, "save") == 0 ? "Ctrl+S" : "Ctrl+M";
}
uifComponent* by_shortcut(const char* key) {
  if (std::strcmp(key, "Ctrl+S") == 0) return _uif_find_component("commands", "save", 1);
  if (std::strcmp(key, "Ctrl+M") == 0) return _uif_find_component("commands", "macro1", 1);
  return nullptr;
}

void write_file(const std::string& path, const char* text) { std::ofstream(path) << text; }

// Text components take the lines of uif_manage_text as their text, as the
// back end's edit controls do.
uifModifyOp g_panel_modify = nullptr;
uifModifyOp g_text_modify = nullptr;
std::vector<std::u16string> g_joined;

int as_text(uifModifyOp next, uifComponent* c, void* handle, uifAttribute* a, int32_t n) {
  std::vector<uifAttribute> passed(a, a + n);
  const ZelWchar* const* items = nullptr;
  intptr_t count = -1;
  for (const uifAttribute& x : passed) {
    if (x.id == UIF_ATTR_ITEM_ARRAY) items = reinterpret_cast<const ZelWchar* const*>(x.value);
    if (x.id == UIF_ATTR_ITEM_COUNT) count = x.value;
  }
  if (count >= 0) {
    std::u16string joined;
    for (intptr_t i = 0; i < count; i++) joined += (i > 0 ? u"\n" : u"") + std::u16string(items[i]);
    g_joined.push_back(joined);
    passed.push_back({UIF_ATTR_VALUE, reinterpret_cast<intptr_t>(g_joined.back().c_str()), 0});
  }
  return next(c, handle, passed.data(), static_cast<int32_t>(passed.size()));
}
int panel_modify(uifComponent* c, void* h, uifAttribute* a, int32_t n) {
  return as_text(g_panel_modify, c, h, a, n);
}
int text_modify(uifComponent* c, void* h, uifAttribute* a, int32_t n) {
  return as_text(g_text_modify, c, h, a, n);
}

// The trail to replay is opened before the new trail is made, so that a
// name without version finds the newest recorded one, not the new one.
int set_up(const std::string& root, const char* replay) {
  std::filesystem::create_directories(root + "/drive_c/sys");
  std::filesystem::create_directories(root + "/drive_c/trails");
  write_file(root + "/drive_c/sys/form.res", kForm);
  write_file(root + "/drive_c/sys/filemenu.res", kMenu);
  write_file(root + "/drive_c/sys/cmds.res", kCommands);
  zel_set_lang_code(ZEL_LANG_ENGLISH);
  uifBackend table = fake_backend_table();
  g_panel_modify = table.NtModifyInputPanel;
  g_text_modify = table.NtModifyTextArea;
  table.NtModifyInputPanel = &panel_modify;
  table.NtModifyTextArea = &text_modify;
  _uif_set_backend(&table);
  _uif_register_classes();
  _uif_defaults_init();
  for (const char16_t* line : {u"DefaultFont System", u"LabelFont System", u"MenuFont System",
                               u"UserFont System"}) {
    _uif_defaults_line(line);
  }
  zel_search_component_set_dir(u"UIF_SYSTEM_RESOURCE", u"C:\\sys\\");
  uifTrailLinks links{};
  links.system_value = &trail_dir;
  links.shortcut_string = &shortcut_of;
  links.find_by_shortcut = &by_shortcut;
  _uif_trail_set_links(&links);
  if (replay != nullptr) {
    uif_oos_crash_policy(0, nullptr);
    if (_uif_trail_open(replay, "app", 4) != 0) return 0;
  }
  uif_set_trail_file_name("app");
  _uif_trail_start_recording("app", 4, 2, "App", 0);
  _uif_trail_write_locale();
  _uif_trail_write_lang();
  if (replay != nullptr) {
    _uif_trail_check_locale();
    _uif_trail_check_lang();
  }
  return 1;
}

void open_windows() {
  uif_create_popup("form", "form", nullptr, 0);
  _uif_process_create_list();
  for (const char* c : {"go", "flag", "one", "two", "pick", "choice", "bar", "ok", "cancel"}) {
    uif_set_callback("form", c, &logged, nullptr, 0, nullptr, 0);
  }
  uifAttribute select{UIF_OPT_CALLBACK_REASON, UIF_REASON_SELECT, 0};
  uif_set_callback("form", "pick", &logged, nullptr, 0, &select, 1);
  uifAttribute option{UIF_OPT_CALLBACK_REASON, UIF_REASON_OPTION, 0};
  uif_set_callback("form", "choice", &logged, nullptr, 0, &option, 1);
  _uif_add_graphics_callback(_uif_find_component("form", "draw", 1), &logged, nullptr, 0, 8 | 16);
  for (auto names : {std::pair<const char*, const char*>{"filemenu", "filemenu"},
                     {"cmds", "commands"}}) {
    uifComponent* d = _uif_create_device(names.first, names.second, UIF_SPACE_LIVE);
    if (d != nullptr) _uif_realize(d, nullptr);
  }
  for (const char* c : {"save", "macro1"}) {
    uifComponent* command = _uif_find_component("commands", c, 1);
    if (command != nullptr) command->command = command;
    uif_set_callback("commands", c, &logged, nullptr, 0, nullptr, 0);
  }
  uif_set_callback("filemenu", "open", &logged, nullptr, 0, nullptr, 0);
}

uifComponent* at(const char* device, const char* name) {
  return _uif_find_component(device, name, UIF_SPACE_LIVE);
}

// What a user does, as the back end reports it.
void script() {
  _uif_dispatch_event(at("form", "form"), UIF_REASON_ACTIVATE, nullptr);
  uif_set_value("form", "name", reinterpret_cast<intptr_t>(u"Alice \"A\" \\ B"));
  _uif_dispatch_event(at("form", "name"), UIF_REASON_MODIFY, nullptr);
  const ZelWchar* lines[] = {u"line one", u"line two"};
  uif_manage_text("form", "notes", 1, 2, lines, nullptr, 0);
  _uif_dispatch_event(at("form", "notes"), UIF_REASON_MODIFY, nullptr);
  int32_t on = 1;
  uif_toggle_set_state("form", "flag", 1);
  _uif_dispatch_event(at("form", "flag"), UIF_REASON_ACTIVATE, &on);
  uif_toggle_set_state("form", "two", 1);
  _uif_dispatch_event(at("form", "two"), UIF_REASON_ACTIVATE, &on);
  ZelWchar* names[] = {const_cast<ZelWchar*>(u"b")};
  int32_t positions[] = {1};
  uifListSelection selection{1, names, positions};
  _uif_dispatch_event(at("form", "pick"), UIF_REASON_SELECT, &selection);
  uifOptionSelection choice{2, const_cast<ZelWchar*>(u"z")};
  _uif_dispatch_event(at("form", "choice"), UIF_REASON_OPTION, &choice);
  _uif_scrollbar_event(at("form", "bar"), 1, 5);
  // A click at about a quarter across, in the area's own size.
  intptr_t width = 0;
  intptr_t height = 0;
  uifAttribute size[2] = {{UIF_ATTR_PREFERRED_WIDTH, reinterpret_cast<intptr_t>(&width), 0},
                          {UIF_ATTR_PREFERRED_HEIGHT, reinterpret_cast<intptr_t>(&height), 0}};
  _uif_component_inquire(at("form", "draw"), size, 2);
  uifGraphicsEvent click{};
  click.kind = 8;
  click.button = 1;
  click.modifiers = 8;
  click.x = static_cast<float>(width / 4);
  click.y = static_cast<float>(height / 2);
  click.width = static_cast<float>(width);
  click.height = static_cast<float>(height);
  _uif_dispatch_event(at("form", "draw"), UIF_REASON_GRAPHICS_INPUT, &click);
  _uif_dispatch_event(at("filemenu", "open"), UIF_REASON_ACTIVATE, nullptr);
  _uif_dispatch_event(at("commands", "save"), UIF_REASON_ACTIVATE, nullptr);
  _uif_dispatch_event(at("commands", "macro1"), UIF_REASON_ACTIVATE, nullptr);
  _uif_dispatch_event(at("form", "go"), UIF_REASON_ACTIVATE, nullptr);
  _uif_dispatch_event(at("form", "ok"), UIF_REASON_ACTIVATE, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  const char* root = std::getenv("ZEL_PLATFORM_ROOT");
  bool replay = argc == 4 && std::strcmp(argv[2], "-uiftrail") == 0;
  if (root == nullptr || (argc != 2 && !replay)) {
    std::fprintf(stderr, "usage: trail_e2e_app LOG [-uiftrail TRAIL]\n");
    return 2;
  }
  g_log = std::fopen(argv[1], "w");
  if (g_log == nullptr) return 2;
  if (!set_up(root, replay ? argv[3] : nullptr)) return 3;
  open_windows();
  if (replay) {
    while (_uif_get_trail_mode()) _uif_trail_play_step();
  } else {
    script();
  }
  _uif_trail_flush_pending();
  std::fclose(g_log);
  return 0;
}
