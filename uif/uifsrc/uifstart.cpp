// Framework start-up: the core services, the framework's own options read
// off the command line, the search components of the framework's files,
// then in order the classes, system file, trail, back end, defaults file,
// main device, commands, macros and menu bar; and the event loop.
#include "uif/uifsrc/uifstart.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/coreinit.h"
#include "files/pathforms.h"
#include "files/pfalist.h"
#include "foundation/getmem.h"
#include "foundation/strutil.h"
#include "foundation/wstring.h"
#include "foundation/wtext.h"
#include "messages/msgcat.h"
#include "messages/search.h"
#include "platform/base.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifclasses.h"
#include "uif/uifsrc/uifcommand.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdefaults.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifexec.h"
#include "uif/uifsrc/uifhelpmenu.h"
#include "uif/uifsrc/uifinst.h"
#include "uif/uifsrc/uifmacro.h"
#include "uif/uifsrc/uifmenu.h"
#include "uif/uifsrc/uifmode.h"
#include "uif/uifsrc/uifseam.h"
#include "uif/uifsrc/uifsysfile.h"

namespace {

// Brings the framework up and hands control to the back end's event loop. The entry point starts
// the core services and then runs one long ordered sequence, where each step relies on what
// earlier ones left: options decide the trail and the search path, the search path finds the
// system and defaults files, and classes and defaults must exist before the main device is
// created. The settings live in file-wide variables that the small accessors expose. The trail's
// part is called through a table whose entries may be null, so each is tested before use.
uifStartSeams s_start{};
std::string s_app;
std::string s_title;
bool s_app_set = false;
int32_t s_trail_version = 4;
int32_t s_sub_version = 0;
// Recording is on unless switched off. The caller's options are read before the command line, so
// -uiflog can turn it on again after UIF_OPT_NO_TRAIL.
bool s_recording = true;
bool s_scroll_drag = false;
int s_initialized = 0;
uifAppFunction s_app_function = nullptr;
void* s_app_pointer = nullptr;

std::u16string wide(const char* text) {
  if (text == nullptr) return u"";
  std::vector<ZelWchar> out(std::strlen(text) + 1);
  strtows(out.data(), text);
  return std::u16string(out.data());
}

std::string env(const char* name) {
  char buffer[4096];
  DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  // On success the count excludes the terminator; when the buffer is too small it is the size
  // needed. A value of 4096 bytes or more is therefore treated like an unset one and gives an
  // empty text.
  if (n == 0 || n >= sizeof buffer) return std::string();
  return std::string(buffer, n);
}
bool env_set(const char* name) {
  // Four bytes suffice because only existence matters: a longer value still returns a nonzero
  // size. A zero return counts as set unless the last error says that the variable was not found.
  char buffer[4];
  return GetEnvironmentVariableA(name, buffer, sizeof buffer) != 0 ||
         GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

// Until initialize has stored a name, the answer comes from the core's application name.
const char* app_name_seam() { return s_app_set ? s_app.c_str() : zel_get_application_name(); }
uifComponent* main_device_seam() { return _uif_main_device(); }

void remove_words(int* argc, char** argv, int at, int count) {
  // With 5 words, removing 2 at index 1 moves words 3 and 4 to 1 and 2, leaves a count of 3 and
  // puts the closing null at index 3.
  for (int i = at; i + count < *argc; i++) argv[i] = argv[i + count];
  *argc -= count;
  argv[*argc] = nullptr;
}

// "-uiftrail": the name given, then names read while none opens.
void playback_option(const char* name) {
  std::string current = name != nullptr ? name : "";
  // Ends when a trail opens or standard input runs out; in the second case start-up goes on
  // without playback.
  for (;;) {
    std::u16string w = wide(current.c_str());
    if (_uif_open_playback_trail(w.c_str()) == 0) return;
    std::fputs("uiftrail : Invalid trail file - re-enter > ", stdout);
    std::fflush(stdout);
    char line[1024];
    if (std::fgets(line, sizeof line, stdin) == nullptr) return;
    current = line;
    // fgets keeps the line end, which would otherwise become part of the file name.
    while (!current.empty() && (current.back() == '\n' || current.back() == '\r')) {
      current.pop_back();
    }
  }
}

std::string native_resource_dir(const ZelWchar* base, const char* language) {
  std::string dir = base != nullptr ? std::string() : std::string();
  if (base != nullptr) {
    std::vector<char> out(static_cast<size_t>(zel_wstrlen(base)) * 4 + 1);
    wstostr(out.data(), base);
    dir = out.data();
  }
  std::string lower = language != nullptr ? language : "";
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  dir += "/text/" + lower + "/resource";
  for (char& c : dir) {
    if (c == '/') c = '\\';
  }
  return dir;
}

void read_call_options(const uifAttribute* options, int count, uifInitCallback* init) {
  // A null option list is accepted whatever the count. Options with other ids are ignored.
  for (int i = 0; options != nullptr && i < count; i++) {
    switch (options[i].id) {
      case UIF_OPT_INIT_CALLBACK:
        *init = reinterpret_cast<uifInitCallback>(options[i].value);
        break;
      case UIF_OPT_NO_TRAIL:
        s_recording = false;
        break;
      case UIF_OPT_LOG_SCROLL_DRAG:
        s_scroll_drag = true;
        break;
      case UIF_OPT_APP_FUNCTION:
        s_app_function = reinterpret_cast<uifAppFunction>(options[i].value);
        break;
      default:
        break;
    }
  }
}

// Step 11 of the main start: the main window's menu bar becomes the main
// and current one, with its standard cascades.
void setup_main_menubar() {
  uifComponent* bar = _uif_get_current_menubar();
  if (bar == nullptr) return;
  _uif_set_main_menubar(bar);
  auto* data = static_cast<MenuBar_data*>(bar->class_data);
  if (data == nullptr) return;
  uifComponent** children = nullptr;
  int32_t n = _uif_get_children(bar, &children);
  // The cascades must be registered before the standard slots are read below, because the window
  // and help menus are built only for slots that have a cascade.
  for (int32_t i = 0; i < n; i++) {
    if (children[i]->class_id != UIF_CASCADE_BUTTON) continue;
    _uif_register_std_cascade(data, _uif_link_cascade(bar, children[i]));
  }
  _uif_window_cascade_hook(data);
  if (data->standard[UIF_STD_WINDOW].cascade != nullptr) {
    _uif_build_window_menu(data->standard[UIF_STD_WINDOW].cascade);
  }
  if (data->standard[UIF_STD_HELP].cascade != nullptr) {
    _uif_build_help_menu(data->standard[UIF_STD_HELP].cascade);
  }
  _uif_rebuild_window_menu();
}

int initialize(int* argc, char** argv, const char* application, const char* title,
               int sub_version, const uifAttribute* options, int count) {
  s_app = application != nullptr ? application : "";
  s_title = title != nullptr ? title : "";
  s_app_set = true;
  // The current seams are copied and two entries replaced, so the others already installed stay in
  // force.
  uifSeams seams = *_uif_seams();
  seams.app_name = &app_name_seam;
  seams.main_device = &main_device_seam;
  _uif_set_seams(&seams);
  s_trail_version = _uif_trail_version_from_env();
  s_sub_version = sub_version;
  // A refused trail file name ends start-up with 4 before options are read or classes registered.
  if (s_start.set_trail_file_name != nullptr && s_start.set_trail_file_name(s_app.c_str()) != 0) {
    return 4;
  }
  uifInitCallback init = nullptr;
  read_call_options(options, count, &init);
  // Must come before the search path is set: -uifdirname stores its argument in UIF_USER_DIR,
  // which _uif_set_search_path reads.
  _uif_parse_options(argc, argv);
  _uif_set_search_path(s_app.c_str());
  _uif_register_classes();
  _uif_core_classes_install();
  _uif_menu_classes_install();
  _uif_commands_install_seams();
  _uif_defaults_init();
  // Needs the search path to find the file, and the registered classes to resolve the class names
  // in its default lines.
  _uif_read_system_file();
  if (s_recording && s_start.open_trail != nullptr) {
    s_start.open_trail(s_app.c_str(), s_trail_version, s_sub_version, s_title.c_str(),
                       s_scroll_drag ? 1 : 0);
  }
  int32_t level = _uif_debug_level();
  // Debug level 2 is passed on as verbosity 1; other levels pass unchanged.
  mstg_set_verbosity(level == 2 ? 1 : level);
  const uifBackend* b = _uif_backend();
  // The toolkit answers nonzero for success, the reverse of this function's own result. No back
  // end, or one without this entry, counts as failure and gives 4.
  int status = b != nullptr && b->NtInitToolkit != nullptr
                   ? b->NtInitToolkit(*argc, argv, s_app.c_str(), s_title.c_str())
                   : 0;
  if (s_recording && s_start.write_locale_lines != nullptr) s_start.write_locale_lines();
  if (_uif_get_trail_mode() && s_start.check_locale_lines != nullptr) s_start.check_locale_lines();
  if (status) {
    _uif_colors_init();
    _uif_read_defaults_file();
    _uif_colors_allocate_defaults();
    _uif_colors_lock();
    uifComponent* main = _uif_create_device(s_app.c_str(), s_app.c_str(), UIF_SPACE_LIVE);
    if (main == nullptr) {
      status = 0;
    } else {
      // Commands and macros are loaded before the main device is realized, and the device becomes
      // the main one only after that.
      _uif_load_commands();
      _uif_load_macros();
      status = _uif_realize(main, nullptr);
      _uif_set_main_device(main);
      _uif_process_create_list();
      if (b->NtBuildAcceleratorTable != nullptr) b->NtBuildAcceleratorTable();
      setup_main_menubar();
      _uif_client_stack_init();
      // The result of realizing the device becomes both the initialized flag and the return
      // status. The remaining steps, the caller's callback among them, run whatever it was.
      s_initialized = status;
      if (init != nullptr) init();
      _uif_bind_toolkit_hooks();
    }
  }
  return status ? 0 : 4;
}

}  // namespace

const uifStartSeams* _uif_start_seams() { return &s_start; }
void _uif_set_start_seams(const uifStartSeams* seams) {
  s_start = seams != nullptr ? *seams : uifStartSeams{};
}

int uif_init_core(int, char**, const char* application, const char*, int, uifAttribute*, int) {
  Initialize_Core_system();
  Initialize_Toolkit_File_Man(application, nullptr);
  // The directory list belongs to this function, which releases it once the message components
  // have been set from it.
  MstgDirEntry* dirs = mstg_build_message_dirs();
  mstg_set_message_components(dirs);
  rlsmem(dirs);
  return 0;
}

int uif_init_application(int* argc, char** argv, const char* application, const char* title,
                         int sub_version, uifAttribute* options, int count) {
  // Japanese is kept only under a Japanese locale. The test comes first because the message
  // directories and the search path are set up after it.
  if (zel_get_lang_code() == ZEL_LANG_JAPANESE && !_uif_is_japanese_locale()) {
    zel_reset_lang_to_default();
  }
  // Directory caching is switched on for the file searches of start-up, and the earlier setting is
  // put back on leaving, also after a failure.
  int cache = pfa_set_dir_cache(1);
  uif_init_core(argc != nullptr ? *argc : 0, argv, application, title, sub_version, options,
                count);
  // A null argc is replaced by a local zero, so the option scan finds no words.
  int zero = 0;
  int answer = initialize(argc != nullptr ? argc : &zero, argv, application, title, sub_version,
                          options, count);
  pfa_set_dir_cache(cache);
  return answer;
}

int uif_main_loop() {
  // A failed start is reported but does not stop the loop from being entered.
  if (!s_initialized) _uif_print_diagnostic(UIF_DIAG_PLAIN, "Error initializing application");
  _uif_run_deferred_work();
  _uif_busy_end(1);
  const uifBackend* b = _uif_backend();
  if (b != nullptr && b->NtMainLoop != nullptr) b->NtMainLoop();
  return 0;
}

int _uif_parse_options(int* argc, char** argv) {
  if (argc == nullptr || argv == nullptr) return 0;
  int i = 1;
  while (i < *argc) {
    const char* word = argv[i];
    if (word == nullptr) break;
    if (zel_stricmp(word, "-uiftrail") == 0 || zel_stricmp(word, "-uifdirname") == 0) {
      // The option stays in the list when its argument is missing, and the words after the first
      // that were handled before it are already removed.
      if (i + 1 >= *argc) return -1;
      bool trail = zel_stricmp(word, "-uiftrail") == 0;
      std::string value = argv[i + 1] != nullptr ? argv[i + 1] : "";
      // After a removal the index stays put, since the next word has moved into its place. From
      // app, -uifnolog, file the scan removes index 1 and then looks at file, still at index 1.
      remove_words(argc, argv, i, 2);
      if (trail) {
        playback_option(value.c_str());
      } else {
        SetEnvironmentVariableA("UIF_USER_DIR", value.c_str());
      }
      continue;
    }
    if (zel_stricmp(word, "-uiflog") == 0) {
      s_recording = true;
    } else if (zel_stricmp(word, "-uifnolog") == 0) {
      s_recording = false;
    } else if (zel_stricmp(word, "-uiflogscrolldrag") == 0) {
      s_scroll_drag = true;
    } else {
      i++;
      continue;
    }
    remove_words(argc, argv, i, 1);
  }
  return 0;
}

void _uif_set_search_path(const char* application) {
  const ZelWchar* system = zel_get_system_directory();
  std::u16string sys = wide(native_resource_dir(system, zel_lang_name(0)).c_str());
  zel_search_component_set_dir(u"UIF_SYSTEM_RESOURCE", sys.c_str());
  int32_t lang = zel_get_lang_code();
  // Language code 0 is the one already used for the system directory, so a language directory is
  // set only for other codes.
  if (lang != 0) {
    std::u16string own = wide(native_resource_dir(system, zel_lang_name(lang)).c_str());
    zel_search_component_set_dir(u"UIF_LANG_RESOURCE", own.c_str());
  }
  std::string upper = application != nullptr ? application : "";
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The variable's name comes from the upper-cased application name: draw reads
  // DRAW_RES_DIRECTORY. Without an application name the result is not used.
  std::string app_dir = env((upper + "_RES_DIRECTORY").c_str());
  if (!upper.empty() && !app_dir.empty()) {
    std::u16string dir = wide(app_dir.c_str());
    zel_search_component_set_dir(u"UIF_USER_APP_RESOURCE", dir.c_str());
  }
  if (env_set("UIF_USER_DIR")) {
    std::u16string dirs = wide(env("UIF_USER_DIR").c_str());
    auto* list = static_cast<SearchPathList*>(getmem(sizeof(SearchPathList)));
    // The list starts with no paths and a count of -1 before the directories are appended. It is
    // handed to the search component and not released here.
    if (list != nullptr) {
      list->paths = nullptr;
      list->count = -1;
      zel_search_path_list_append(dirs.c_str(), list);
      zel_search_component_set(u"UIF_USER_RESOURCE", dirs.c_str(), SEARCH_PATH_LIST, list);
    }
  }
}

int32_t _uif_trail_version_from_env() {
  if (!env_set("UIF_TRAIL_VERSION")) return 4;
  // Only the exact text 2 selects version 2; other values select 3, and 4 is kept for an unset
  // variable.
  return env("UIF_TRAIL_VERSION") == "2" ? 2 : 3;
}

int _uif_initialized() { return s_initialized; }
const char* _uif_app_name() { return s_app_set ? s_app.c_str() : nullptr; }
const char* _uif_app_title() { return s_app_set ? s_title.c_str() : nullptr; }
int32_t _uif_trail_version() { return s_trail_version; }
int32_t _uif_trail_sub_version() { return s_sub_version; }
int _uif_trail_switch() { return s_recording ? 1 : 0; }
int _uif_log_scroll_drag() { return s_scroll_drag ? 1 : 0; }

namespace {
void show_app_windows() {
  const uifBackend* b = _uif_backend();
  // The back end is told only whether an application function is installed, not which one.
  if (b != nullptr && b->NtShowAppWindows != nullptr) b->NtShowAppWindows(s_app_function != nullptr);
}
}  // namespace

uifAppFunction uif_set_app_function(uifAppFunction function) {
  uifAppFunction previous = s_app_function;
  s_app_function = function;
  // The windows are updated only when the function really changes, while _uif_replace_app_function
  // updates them on each call.
  if (function != previous) show_app_windows();
  return previous;
}
int _uif_replace_app_function(uifAppFunction function) {
  s_app_function = function;
  show_app_windows();
  return 1;
}
uifAppFunction _uif_get_app_function() { return s_app_function; }
void _uif_set_app_pointer(void* pointer) { s_app_pointer = pointer; }
void* _uif_app_pointer() { return s_app_pointer; }

int _uif_open_playback_trail(const ZelWchar* name) {
  // Playback cannot start while trail mode is already on. The 4 returned here is what makes
  // playback_option ask for another name.
  if (_uif_get_trail_mode()) return 4;
  if (s_start.open_playback == nullptr || name == nullptr) return 4;
  return s_start.open_playback(name);
}

void _uif_start_reset() {
  // The installed start seams are not touched; they are cleared by passing null to
  // _uif_set_start_seams.
  s_app.clear();
  s_title.clear();
  s_app_set = false;
  s_trail_version = 4;
  s_sub_version = 0;
  s_recording = true;
  s_scroll_drag = false;
  s_initialized = 0;
  s_app_function = nullptr;
  s_app_pointer = nullptr;
}
