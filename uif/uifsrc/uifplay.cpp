// Trail playback: opening and checking a trail, reading its actions, one
// step per loop turn and the out-of-sequence policy.
#include "uif/uifsrc/uifplay.h"

#include <cctype>
#include <cstdarg>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "files/fatal.h"
#include "files/pathforms.h"
#include "files/widefile.h"
#include "files/entlist.h"
#include "foundation/strutil.h"
#include "foundation/trailvers.h"
#include "messages/typesearch.h"
#include "platform/base.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifclseam.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifmode.h"
#include "uif/uifsrc/uifplayval.h"
#include "uif/uifsrc/uifseam.h"
#include "uif/uifsrc/uiftrail.h"
#include "uif/uifsrc/uiftrailin.h"
#include "uif/uifsrc/uiftrailv1.h"

namespace {

// Replays a recorded trail as actions on live components. Opening checks the header against the
// application and the configured version and turns playback mode on; the locale and language
// checks may then take their lines, before the first step. A normal step reads an action with its
// values, resolves it to a component, moves the focus, applies and dispatches it, and has the
// result judged. Version 1 files are stepped by their own reader but end in the same
// out-of-sequence policy. One Playback record holds the shared state, including the error mark
// that callbacks set and the step tests.
constexpr size_t kNameField = 3071;

// Order matters: an action stores an index into this table, and a shortened keyword takes the
// first entry it begins. So "s" means "select", not "shortcut" or "scroll", and "e" means "edit",
// not "ext".
const char* const kKeywords[UIF_TRAIL_KEYWORD_COUNT] = {
    "focus", "pick", "CR",       "select",   "modify", "option", "on",     "off",
    "notify", "edit", "input",   "ext",      "shortcut", "navigate", "scroll", "beginedit"};

struct Playback {
  int32_t action_line = -1;
  int32_t version = -1;
  int32_t sub_version = -1;
  int32_t configured = 4;
  int version1 = 0;
  // Raised through the error mark while callbacks run and cleared at the end of a normal step; a
  // mark made between steps fails the next one.
  int step_error = 0;
  // Device that playback last made active; not owned, so on_destroy clears it.
  uifComponent* focus = nullptr;
  int policy = 1;
  uifOosFunction function = nullptr;
  // Set once UIF_TRAIL_OOS has been found, so later opens keep a policy chosen after that.
  bool oos_read = false;
  bool listening = false;
  uifTrailAction action;
  std::vector<uifComponent*> popups;  // blocking popups shown, oldest first
};

// Allocated once and never deleted, so a destroy listener that runs during exit still finds it.
Playback& pb() {
  static Playback* p = new Playback();
  return *p;
}

void on_destroy(uifComponent* component, int32_t event) {
  Playback& p = pb();
  if (p.focus == component) p.focus = nullptr;
  if (event != UIF_DESTROY_DEVICE) return;
  // After an erase the index stays, because the next entry has moved into the freed slot.
  for (size_t i = 0; i < p.popups.size();) {
    if (p.popups[i] == component) {
      p.popups.erase(p.popups.begin() + static_cast<long>(i));
    } else {
      i++;
    }
  }
}

void mark() { _uif_trail_mark_error(); }

void listen() {
  Playback& p = pb();
  _uif_set_trail_error_mark(&mark);
  // Opens and popup notes both come here, so the flag keeps the destroy listener from being added
  // twice.
  if (!p.listening) {
    _uif_add_destroy_listener(&on_destroy);
    p.listening = true;
  }
}

void close_trail() {
  _uif_trail_in_close();
  _uif_set_step_mode(0);
}

// Reads one line of the normal reader: '#' action, ' ' value, 0 end,
// -1 error, 'x' a line of no valid kind (kept in *line).
int read_kind(std::string* line) {
  for (;;) {
    int got = _uif_trail_in_read(line);
    if (got == 0) {
      close_trail();
      return 0;
    }
    if (got < 0) {
      close_trail();
      return -1;
    }
    // An empty line gives 0, which matches no kind, so it comes back as 'x' and is not mistaken
    // for the end.
    unsigned char first = line->empty() ? 0 : static_cast<unsigned char>((*line)[0]);
    if (first == '#' || first == ' ') return first;
    if (first == '!') continue;
    if (first == '$') {
      // Directives run as they are read. Since read_action reads past an action's values to the
      // next line, a "$step_mode" placed after an action takes effect before that action is
      // performed.
      _uif_trail_directive(*line);
      continue;
    }
    return 'x';
  }
}

// A quoted name from *p: 1, 0 on a malformed or too long name.
int quoted_name(const char** p, std::string* out) {
  const char* s = *p;
  while (*s == ' ' || *s == '\t') s++;
  if (*s != '"') return 0;
  s++;
  out->clear();
  for (;;) {
    if (*s == 0) return 0;
    if (*s == '"') {
      // A doubled quote stands for one quote inside the name: "Save ""As""" gives Save "As".
      if (s[1] == '"') {
        out->push_back('"');
        s += 2;
        continue;
      }
      s++;
      break;
    }
    out->push_back(*s++);
    // Names of up to 3071 bytes pass. On failure the caller's pointer has not moved, as it is
    // stored only after the closing quote.
    if (out->size() > kNameField) return 0;
  }
  *p = s;
  return 1;
}

// 1 read, 0 end of the trail, -1 error.
int read_action(uifTrailAction* a) {
  a->values.clear();
  a->device.clear();
  a->component.clear();
  std::string line;
  int kind = read_kind(&line);
  if (kind == 0) return 0;
  if (kind != '#') return -1;
  // Taken before the values are read, so messages name the '#' line and not the line where reading
  // ahead stopped.
  pb().action_line = _uif_trail_in_line();
  std::u16string wide = _uif_trail_wide(line);
  std::string text = _uif_trail_narrow(wide);
  const char* p = text.c_str() + 1;
  while (*p == ' ' || *p == '\t') p++;
  const char* start = p;
  while (*p != 0 && *p != ' ' && *p != '\t') p++;
  size_t length = static_cast<size_t>(p - start);
  if (length == 0) return -1;
  a->keyword = -1;
  for (int32_t i = 0; i < UIF_TRAIL_KEYWORD_COUNT; i++) {
    // A keyword may be shortened: "sel" has length 3 and equals the first three letters of
    // "select". Case counts, so "cr" does not match "CR".
    if (std::strlen(kKeywords[i]) >= length && std::strncmp(kKeywords[i], start, length) == 0) {
      a->keyword = i;
      break;
    }
  }
  if (a->keyword < 0) return -1;
  if (!quoted_name(&p, &a->device)) return -1;
  // A shortcut action names only its device, and its component stays empty.
  if (std::strcmp(kKeywords[a->keyword], "shortcut") != 0 && !quoted_name(&p, &a->component)) {
    return -1;
  }
  for (;;) {
    kind = read_kind(&line);
    // The end of the trail also ends the values, so the last action is still delivered although
    // read_kind has closed the reader.
    if (kind == 0) return 1;
    if (kind < 0) return -1;
    // Values carry no count; they run until a line of another kind, which is put back because it
    // normally starts the next action.
    if (kind != ' ') {
      _uif_trail_in_push(line);
      // A pushed line must be read by the next step; reopen the reader's
      // view of it even when it was of no valid kind.
      return 1;
    }
    // The leading blank only marks the line as a value and is cut off; " abc" is kept as "abc"
    // plus a line end.
    a->values.push_back(_uif_trail_wide(line.substr(1)) + u"\n");
  }
}

bool is_device(uifComponent* c) { return c->device == nullptr || c->device == c; }

// Makes the component's device the focus of playback, as a user's click
// into its window would.
void focus_device(uifComponent* c, const char* keyword) {
  Playback& p = pb();
  uifComponent* device = is_device(c) ? c : c->device;
  // A focus action on a device only updates the record here; no activate event is added to it.
  if (std::strcmp(keyword, "focus") == 0 && is_device(c)) {
    p.focus = device;
    return;
  }
  // Consecutive actions in one device activate it once. Main and menu devices are left out, so the
  // focus stays where it was while they are used.
  if (device == p.focus || device->class_id == UIF_MAIN || device->class_id == UIF_MENU) return;
  if (device->class_id == UIF_CLIENT) {
    // The client becomes the current window before the event goes out, so its activate callback
    // already runs with it current.
    uifAttribute a{4103, 1, 0};
    _uif_component_modify(device, &a, 1);
    _uif_set_current_window(device);
  }
  _uif_dispatch_event(device, UIF_REASON_ACTIVATE, nullptr);
  p.focus = device;
}

void progress(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  _uif_vprint_diagnostic(UIF_DIAG_PLAIN, format, arguments);
  va_end(arguments);
}

// Plays one action in stages that pass their outcome on in code. Each stage tests code afresh,
// because focusing, the popup check or applying may have replaced it with an error. Returns 1 when
// the step was out of sequence.
int normal_step() {
  Playback& p = pb();
  int32_t code = 0;
  uifResolved r{};
  const char* keyword = "";
  // An error marked since the last step is reported without reading, so the next action stays in
  // the trail.
  if (p.step_error) {
    code = UIF_STEP_STARTUP_ERROR;
  } else {
    int got = read_action(&p.action);
    if (got == 0) {
      code = UIF_STEP_END;
    } else if (got < 0) {
      code = UIF_STEP_READ_ERROR;
    }
  }
  const uifTrailAction& a = p.action;
  if (code == 0) keyword = kKeywords[a.keyword];
  // A notify action touches no component; it only checks the notification that the program is
  // expected to have given.
  if (code == 0 && std::strcmp(keyword, "notify") == 0) {
    progress("%d::  \"%s\" \"%s\"\n", p.action_line, keyword, a.component.c_str());
    code = _uif_notify_expect(a.component.c_str()) ? UIF_STEP_NOTIFIED : UIF_STEP_NOT_NOTIFIED;
  } else if (code == 0) {
    code = _uif_trail_resolve(&a, &r);
    if (r.component != nullptr) {
      progress("%d:: \"%s\" \"%s\" %s\n", p.action_line, keyword, a.device.c_str(),
               a.component.c_str());
    }
    // Only codes above 15 are read as apply and dispatch flags; lower ones are plain results,
    // whatever bits they contain.
    if (code > 15 && (code & (UIF_STEP_APPLY_BIT | UIF_STEP_DISPATCH_BIT))) {
      focus_device(r.component, keyword);
      if (p.step_error) code = UIF_STEP_CALLBACK_ERROR;
    }
    if (code > 15 && (code & (UIF_STEP_APPLY_BIT | UIF_STEP_DISPATCH_BIT))) {
      // Asked after the focus has moved, since activating a window can show or close a popup.
      // Actions on a device itself, or on components inside the popup, are let through.
      uifComponent* popup = _uif_trail_blocking_popup();
      if (popup != nullptr && !is_device(r.component) && popup != r.component->device) {
        _uif_print_diagnostic(UIF_DIAG_WARNING, "uif trail file : Action blocked by %s",
                              popup->name != nullptr ? popup->name : "");
        code = UIF_STEP_BLOCKED;
      }
    }
    // Values are applied before the event is dispatched, so callbacks find the component already
    // updated.
    if (code > 15 && (code & UIF_STEP_APPLY_BIT) && r.apply != nullptr) {
      r.apply(r.component, r.call_data);
      if (p.step_error) code = UIF_STEP_UPDATE_ERROR;
    }
    if (code > 15 && (code & UIF_STEP_DISPATCH_BIT)) {
      _uif_dispatch_event(r.component, r.reason, r.call_data);
      if (p.step_error) code = UIF_STEP_CALLBACK_ERROR;
    }
  }
  if (code == UIF_STEP_END) {
    progress("uif trail file : End of file");
    _uif_set_trail_mode(0);
  }
  int oos = _uif_trail_judge(code, a.component.c_str(), a.device.c_str(), p.action_line, 0, 0);
  // Cleared only after judging, so this step's error is not reported again as a startup error.
  p.step_error = 0;
  return oos;
}

// The header's numbers and application: 1, 0 another application, -1 bad.
int parse_header(const std::string& line, const char* application) {
  const char* p = line.c_str();
  int32_t numbers[2];
  // Text between the numbers is skipped: "v4.1 app" gives version 4, sub-version 1 and the word
  // "app". A line with fewer than two numbers is bad.
  for (int32_t& n : numbers) {
    while (*p != 0 && !std::isdigit(static_cast<unsigned char>(*p))) p++;
    if (*p == 0) return -1;
    n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) n = n * 10 + (*p++ - '0');
  }
  pb().version = numbers[0];
  pb().sub_version = numbers[1];
  while (*p != 0 && !std::isalpha(static_cast<unsigned char>(*p))) p++;
  // A header that names no application is accepted for any of them.
  if (*p == 0) return 1;
  const char* start = p;
  while (*p != 0 && *p != ' ' && *p != '\n') p++;
  std::string word(start, static_cast<size_t>(p - start));
  return application != nullptr && word == application ? 1 : 0;
}

// The file to read: the name with ".txt" when it has no extension, its
// directory canonical, its version resolved. Empty when invalid.
std::u16string trail_name(const char* name) {
  std::u16string wide = _uif_trail_wide(name);
  std::u16string suffix;
  // A version suffix (".N" or ".-N") is resolved below, not split.
  size_t dot = wide.rfind(u'.');
  if (dot != std::u16string::npos && dot + 1 < wide.size()) {
    size_t i = dot + 1;
    if (wide[i] == u'-') i++;
    bool digits = i < wide.size();
    for (size_t k = i; k < wide.size(); k++) digits = digits && wide[k] >= u'0' && wide[k] <= u'9';
    // The suffix is split off only when an earlier dot exists: "run.txt.3" becomes "run.txt" and
    // ".3", while in "run.3" the ".3" stays as the extension.
    if (digits && wide.find(u'.') < dot) {
      suffix = wide.substr(dot);
      wide.resize(dot);
    }
  }
  // The split parts go into fixed buffers of this many units, so a longer name is refused first.
  if (wide.size() >= ZEL_WIDE_NAME_UNITS) return std::u16string();
  ZelWchar dir[ZEL_WIDE_NAME_UNITS] = {};
  ZelWchar base[ZEL_WIDE_NAME_UNITS] = {};
  ZelWchar ext[ZEL_WIDE_NAME_UNITS] = {};
  zel_split_path_ws(wide.c_str(), dir, base, ext);
  std::u16string e = ext;
  if (e.find(u'.', 1) != std::u16string::npos) return std::u16string();
  if (e.empty()) e = u".txt";
  std::u16string full = std::u16string(base) + e;
  if (dir[0] != 0) {
    ZelWchar canonical[ZEL_WIDE_NAME_UNITS] = {};
    if (!zel_resolve_dir_path(dir, canonical)) return std::u16string();
    std::u16string d = canonical;
    if (!d.empty() && d.back() != u'\\' && d.back() != u'/') d += u'\\';
    full = d + full;
  }
  full += suffix;
  ZelWchar resolved[ZEL_WIDE_NAME_UNITS] = {};
  // When no version can be resolved, the composed name is returned as it is and opening it
  // decides.
  if (full.size() < ZEL_WIDE_NAME_UNITS && zel_resolve_version_ws(full.c_str(), resolved, 0) >= 0 &&
      resolved[0] != 0) {
    return resolved;
  }
  return full;
}

// Compares one locale line: the category name expected and the value now.
void check_locale_line(const std::string& line, const char* category, const char* running) {
  char kind = 0;
  char name[256] = {};
  char value[256] = {};
  // Blanks around the equals sign are required, as %s stops only at white space: "! (LC_TIME = C)"
  // gives '!', "(LC_TIME" and "C)". The clean step below then removes the brackets.
  int items = std::sscanf(line.c_str(), "%c %255s = %255s", &kind, name, value);
  if (items != 3) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Bad number of items in locale trail line (%d)",
                          items);
    return;
  }
  if (kind != '!') {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Not comment in locale trail line(1)");
    return;
  }
  auto clean = [](char* s) {
    for (char* q = s; *q != 0; q++) {
      if (*q == '(' || *q == ')') *q = ' ';
    }
    std::string t = s;
    size_t b = t.find_first_not_of(" \t");
    size_t e = t.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
  };
  std::string c = clean(name);
  std::string v = clean(value);
  if (c != category) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Bad locale category: expected %s, got %s\n",
                          category, c.c_str());
    return;
  }
  std::string now = running != nullptr ? running : "<Null>";
  // A different locale only warns; playback goes on.
  if (v != now) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Trail file produced under locale %s=%s: running under %s\n",
                          category, v.c_str(), now.c_str());
  }
}

}  // namespace

// Expects a line that starts with '$'. Only the beginning of the word is compared, so text after
// it is ignored, and unknown directives do nothing.
void _uif_trail_directive(const std::string& line) {
  const char* d = line.c_str() + 1;
  if (std::strncmp(d, "breakpoint", 10) == 0) {
    trl_breakpoint();
  } else if (std::strncmp(d, "step_mode", 9) == 0) {
    _uif_set_step_mode(1);
  } else if (std::strncmp(d, "normal_mode", 11) == 0) {
    _uif_set_step_mode(0);
  }
}

const char* _uif_trail_keyword(int32_t index) {
  return index >= 0 && index < UIF_TRAIL_KEYWORD_COUNT ? kKeywords[index] : nullptr;
}

// Returns 0 when playback has started and 1 when the file cannot be used.
int _uif_trail_open(const char* name, const char* application, int32_t configured_version) {
  Playback& p = pb();
  listen();
  _uif_trail_install();
  if (!p.oos_read) {
    char value[8];
    // A value too long for the buffer still returns a positive length, so the variable counts
    // whenever it is set and not empty. Policy 2 then only ends playback, without exit or
    // callback.
    if (GetEnvironmentVariableA("UIF_TRAIL_OOS", value, sizeof value) > 0) {
      p.policy = 2;
      p.function = nullptr;
      p.oos_read = true;
    }
  }
  p.configured = configured_version;
  std::u16string file = name != nullptr ? trail_name(name) : std::u16string();
  // The new file is opened before the old trail is closed, so a name that cannot be opened leaves
  // the current trail attached.
  FILE* stream = file.empty() ? nullptr : zel_fopen_ws(file.c_str(), "r");
  if (stream == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "uif trail file: Error opening file");
    return 1;
  }
  close_trail();
  _uif_trail_v1_reset();
  p.version1 = 0;
  p.version = -1;
  p.sub_version = -1;
  p.focus = nullptr;
  p.step_error = 0;
  _uif_trail_in_attach(stream, 1);
  std::string first;
  std::string title;
  int header = _uif_trail_in_read(&first) == 1 ? parse_header(first, application) : -1;
  // The second line is a title; it is read only to move past it, but it must exist.
  if (header == 1 && _uif_trail_in_read(&title) != 1) header = -1;
  // A trail newer than the configured version is refused, while an older one plays with a warning:
  // with 4 configured, 5 is refused and 3 is played.
  bool refused = header != 1 || p.version > configured_version;
  if (!refused && p.version < configured_version) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "uif trail file: old format file");
    if (p.version == 1) {
      p.version1 = 1;
      // The version 1 reader takes over the same stream after the two header lines, so it is told
      // the number of the next line.
      _uif_trail_v1_attach(_uif_trail_in_stream(), _uif_trail_in_line() + 1);
    }
  }
  if (refused) {
    close_trail();
    // parse_header has already stored the numbers, so a refused file must have them withdrawn.
    p.version = -1;
    p.sub_version = -1;
    _uif_print_diagnostic(UIF_DIAG_WARNING, header == 0 ? "uif trail file: Different application"
                                                        : "uif trail file: Error opening file");
    return 1;
  }
  _uif_set_trail_mode(1);
  return 0;
}

// Reads one line for each category, in table order, so it must run before the first step. Returns
// 0 without reading for trails below version 4, which are not expected to hold these lines.
int _uif_trail_check_locale() {
  Playback& p = pb();
  if (p.version < 4 || p.version1) return 0;
  static const struct {
    int category;
    const char* name;
  } categories[] = {{LC_COLLATE, "LC_COLLATE"},
                    {LC_CTYPE, "LC_CTYPE"},
                    {LC_MONETARY, "LC_MONETARY"},
                    {LC_NUMERIC, "LC_NUMERIC"},
                    {LC_TIME, "LC_TIME"}};
  for (const auto& c : categories) {
    std::string line;
    if (_uif_trail_in_read(&line) != 1) {
      close_trail();
      _uif_set_trail_mode(0);
      _uif_print_diagnostic(UIF_DIAG_ERROR, "Error reading from trail file");
      return 0;
    }
    // With a null locale, setlocale only reports the current setting and changes nothing.
    check_locale_line(line, c.name, std::setlocale(c.category, nullptr));
  }
  return 1;
}

// Takes the next line of the trail like the locale check. Returns 1 once a line has been read,
// even if it is malformed or differs; only a read failure ends playback.
int _uif_trail_check_lang() {
  Playback& p = pb();
  if (p.version < 4 || p.version1) return 0;
  std::string line;
  if (_uif_trail_in_read(&line) != 1) {
    close_trail();
    _uif_set_trail_mode(0);
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Error reading from trail file");
    return 0;
  }
  char kind = 0;
  char lang[256] = {};
  char language[256] = {};
  // For "! LANG = C (english)" this gives '!', "C" and "english"; the last field may hold blanks,
  // as it runs up to the closing bracket.
  int items = std::sscanf(line.c_str(), "%c LANG = %255s (%255[^)])", &kind, lang, language);
  if (items != 3) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Bad number of items in lang trail line (%d)", items);
    return 1;
  }
  if (kind != '!') {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Not comment in locale trail line(2)");
    return 1;
  }
  char running[256] = {};
  DWORD n = GetEnvironmentVariableA("LANG", running, sizeof running);
  // Zero means unset or empty, and a length of the buffer size or more means the value did not
  // fit; in both cases the buffer is not printed.
  if (n == 0 || n >= sizeof running || std::strcmp(running, lang) != 0) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Trail produced with LANG=%s, running under %s\n", lang,
                          n == 0 || n >= sizeof running ? "<Not Set>" : running);
  }
  const char* name = zel_lang_name_from_code(zel_get_lang_code());
  if (name == nullptr || name[0] == 0 || std::strcmp(name, language) != 0) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Trail produced under kvx language %s, running under %s\n",
                          language, name == nullptr || name[0] == 0 ? "<Not Set>" : name);
  }
  return 1;
}

// Turns a step's code into a message on stderr and answers 1 when the step is out of sequence, 0
// when playback may go on.
int _uif_trail_judge(int32_t code, const char* component, const char* device, int32_t line,
                     int version1, int32_t reason) {
  const char* c = component != nullptr ? component : "";
  const char* d = device != nullptr ? device : "";
  switch (code) {
    case UIF_STEP_END:
      std::fprintf(stderr, "uif trail file : End of file\n");
      return 0;
    case UIF_STEP_NO_COMPONENT:
      // A window that is gone is passed over without a word.
      if (zel_stricmp(c, d) == 0 || c[0] == 0) return 0;
      std::fprintf(stderr, "Component does not exist %s in %s\n", c, d);
      break;
    case UIF_STEP_INVALID:
      if (version1) {
        std::fprintf(stderr, "Invalid action for component %s in %s %d\n", c, d, reason);
      } else {
        std::fprintf(stderr, "Invalid action for component %s in %s \n", c, d);
      }
      break;
    case UIF_STEP_UPDATE_ERROR: std::fprintf(stderr, "Error updating component %s in %s\n", c, d); break;
    case UIF_STEP_CALLBACK_ERROR:
      if (c[0] == 0) {
        std::fprintf(stderr, "Error in application callback for %s\n", d);
      } else {
        std::fprintf(stderr, "Error in application callback for %s in %s\n", c, d);
      }
      break;
    case UIF_STEP_READ_ERROR: std::fprintf(stderr, "Error reading trail file\n"); break;
    case UIF_STEP_WRONG_CLASS:
      std::fprintf(stderr, "Trail file component type wrong %s in %s\n", c, d);
      break;
    case UIF_STEP_DATA_ERROR:
      std::fprintf(stderr, "Trail file component data error %s in %s\n", c, d);
      break;
    case UIF_STEP_BLOCKED: std::fprintf(stderr, "Component is blocked: %s in %s\n", c, d); break;
    case UIF_STEP_STARTUP_ERROR: std::fprintf(stderr, "Error during startup\n"); break;
    case UIF_STEP_NO_SHORTCUT: std::fprintf(stderr, "No Shortcut defined for %s\n", d); break;
    case UIF_STEP_INACTIVE:
      std::fprintf(stderr, "Component either not sensitive or not visible %s in %s\n", c, d);
      break;
    // Codes without a case of their own count as in sequence and print nothing.
    default:
      return 0;
  }
  std::fprintf(stderr, "uif trail file out of sequence line %d\n", line);
  return 1;
}

void _uif_trail_out_of_sequence() {
  Playback& p = pb();
  // Both streams are flushed first so that the messages are written out even if the policy ends
  // the process.
  std::fflush(stdout);
  std::fflush(stderr);
  // Playback mode ends under every policy, and before the callback, which therefore runs outside
  // playback.
  _uif_set_trail_mode(0);
  if (p.policy == 0) {
    zel_fatal_exit();
  } else if (p.policy == 1 && p.function != nullptr) {
    p.function();
  }
}

int _uif_trail_play_step() {
  int oos = pb().version1 ? _uif_trail_v1_step() : normal_step();
  if (oos) _uif_trail_out_of_sequence();
  return oos;
}

// Returns the policy in force after the call, not the previous one; a value outside 0 to 2 leaves
// it unchanged.
int uif_oos_crash_policy(int policy, uifOosFunction function) {
  Playback& p = pb();
  p.function = function;
  if (policy >= 0 && policy <= 2) {
    p.policy = policy;
  } else {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "uif_oos_crash_policy: Invalid policy");
  }
  return p.policy;
}

void _uif_trail_file_version(int32_t* version, int32_t* sub_version) {
  if (version != nullptr) *version = pb().version;
  if (sub_version != nullptr) *sub_version = pb().sub_version;
}


int32_t _uif_trail_action_line() {
  if (pb().version1) return _uif_trail_v1_line();
  // Once the reader reports no line, the number kept from the last action is stale, so -1 is
  // given.
  return _uif_trail_in_line() < 0 ? -1 : pb().action_line;
}

// The mark is also passed to the version 1 reader while it is active, since that reader does the
// stepping then.
int _uif_trail_mark_error() {
  pb().step_error = 1;
  if (pb().version1) _uif_trail_v1_mark_error();
  return 1;
}

// Without a recorded focus, the next action in this device activates it again.
void _uif_trail_forget_device(uifComponent* device) {
  if (pb().focus == device) pb().focus = nullptr;
}

int32_t _uif_trail_configured_version() { return pb().configured; }
int _uif_trail_step_error() { return pb().step_error; }
void _uif_trail_clear_step_error() { pb().step_error = 0; }

void _uif_trail_note_popup(uifComponent* device) {
  if (device == nullptr || device->class_id != UIF_POPUP) return;
  Playback& p = pb();
  listen();
  // A popup noted again moves to the end, so it appears once and the newest stays last: noting A
  // in A, B gives B, A.
  for (size_t i = 0; i < p.popups.size(); i++) {
    if (p.popups[i] == device) p.popups.erase(p.popups.begin() + static_cast<long>(i));
  }
  p.popups.push_back(device);
}

uifComponent* _uif_trail_blocking_popup() {
  const uifClassSeams* seams = _uif_class_seams();
  // An installed seam replaces the whole search, including the question to the back end.
  if (seams->top_blocking_popup != nullptr) return seams->top_blocking_popup();
  const uifBackend* b = _uif_backend();
  if (b == nullptr || b->NtBlockingPopupUp == nullptr || b->NtBlockingPopupUp() == 0) return nullptr;
  Playback& p = pb();
  // The search runs from the newest popup to the oldest, so the one shown last is named. It must
  // have the blocking attribute at 1, be shown, and be the component that its name finds among the
  // live ones.
  for (auto it = p.popups.rbegin(); it != p.popups.rend(); ++it) {
    uifComponent* d = *it;
    intptr_t blocking = 0;
    _uif_attr_list_first(&d->attributes, UIF_ATTR_BLOCKING, &blocking);
    if (blocking == 1 && d->visibility != UIF_NOT_SHOWN && _uif_db_find(UIF_SPACE_LIVE, d->name) == d) {
      return d;
    }
  }
  return nullptr;
}

// The listening flag is kept on purpose by not being reset here, as the destroy listener stays
// registered. Clearing oos_read makes the next open look at the environment again.
void _uif_trail_playback_reset() {
  Playback& p = pb();
  close_trail();
  _uif_trail_v1_reset();
  p.action_line = -1;
  p.version = -1;
  p.sub_version = -1;
  p.configured = 4;
  p.version1 = 0;
  p.step_error = 0;
  p.focus = nullptr;
  p.policy = 1;
  p.function = nullptr;
  p.oos_read = false;
  p.action = uifTrailAction{};
  p.popups.clear();
}
