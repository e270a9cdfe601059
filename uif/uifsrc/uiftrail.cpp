// Trail recording: the trail file, its header, locale and comment lines,
// and the translation of each dispatched event into an action line.
#include "uif/uifsrc/uifstr.h"
#include "uif/uifsrc/uiftrail.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/entlist.h"
#include "files/fnames.h"
#include "files/widefile.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/strutil.h"
#include "foundation/xarray.h"
#include "platform/base.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifclseam.h"
#include "uif/uifsrc/uifcommand.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifmenu.h"
#include "uif/uifsrc/uifshortkey.h"
#include "uif/uifsrc/uifstart.h"
#include "uif/uifsrc/uifmode.h"
#include "uif/uifsrc/uifsysfile.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifextreg.h"
#include "uif/uifsrc/uifplay.h"
#include "uif/uifsrc/uifseam.h"
#include "uif/uifsrc/uiftrailfmt.h"

namespace {

// A modification waiting to be written. Only the component and its cell are kept, not the new
// value, because the formatter reads or receives that when the entry is written. Row and column
// stay 0 for anything but an input table.
struct Pending {
  uifComponent* component;
  int32_t row;
  int32_t column;
};

struct Recorder {
  int on = 0;
  // Comments need only an open stream, while events, windows and messages also need the on flag,
  // which is set after the file has been created.
  FILE* stream = nullptr;
  int32_t version = 4;
  int32_t drags = 0;
  std::string stored_name;
  std::string path;
  uifTrailCommentFunc comment = nullptr;
  // The window activated last whose focus line is still held back. It is a borrowed pointer, so
  // on_destroy clears it when that component goes away.
  uifComponent* focus = nullptr;
  std::vector<Pending> pending;
  // This flag and exit_hooked survive a recording reset, because the listener and the exit hooks
  // they stand for stay registered.
  bool installed = false;
  bool exit_hooked = false;
};

Recorder& rec() {
  static Recorder* r = new Recorder();  // lives to the end, for the exit hooks
  return *r;
}

// The modules' own answers, for the links left none.
int command_or_macro(uifComponent* c) {
  return c->command == c || _uif_in_command_or_macro_device(c) ? 1 : 0;
}
uifComponent* loaded_menubar() {
  uifComponent* current = _uif_get_current_menubar();
  return current != _uif_get_main_menubar() ? current : nullptr;
}
uifComponent* menu_cascade(uifComponent* menu) {
  if (menu == nullptr || menu->class_id != UIF_MENU || menu->class_data == nullptr) return nullptr;
  return static_cast<MenuParent_data*>(menu->class_data)->cascade;
}

// Works on a copy, so the caller's table may go away afterwards. The system_value and entry_label
// entries may stay null here: create_file and label_of test them and take another source.
uifTrailLinks with_defaults(const uifTrailLinks* links) {
  uifTrailLinks l = links != nullptr ? *links : uifTrailLinks{};
  if (l.in_command_or_macro == nullptr) l.in_command_or_macro = &command_or_macro;
  if (l.shortcut_string == nullptr) l.shortcut_string = &_uif_get_shortcut_string;
  if (l.find_by_shortcut == nullptr) l.find_by_shortcut = &_uif_find_by_shortcut;
  if (l.command_state == nullptr) l.command_state = &_uif_command_toggle_state;
  if (l.loaded_menubar == nullptr) l.loaded_menubar = &loaded_menubar;
  if (l.menu_cascade == nullptr) l.menu_cascade = &menu_cascade;
  return l;
}

uifTrailLinks s_links = with_defaults(nullptr);

// Gives an empty string rather than null for a missing component or name, so callers can quote the
// result directly. The trail name wins over the plain name.
const char* name_of(uifComponent* c) {
  if (c == nullptr) return "";
  if (c->trail_name != nullptr) return c->trail_name;
  return c->name != nullptr ? c->name : "";
}

// The device field: the device's trail name, the main device's for a
// component of a menu bar.
const char* device_field(uifComponent* c) {
  uifComponent* device = c->device != nullptr ? c->device : c;
  if (device->class_id == UIF_MENU_BAR) {
    uifComponent* main = _uif_seam_main_device();
    if (main != nullptr) return name_of(main);
  }
  return name_of(device);
}

// A component with no device, or one that is its own device, counts as a window. The focus
// handling rests on this test.
bool is_device(uifComponent* c) { return c->device == nullptr || c->device == c; }

uifComponent* device_of(uifComponent* c) { return is_device(c) ? c : c->device; }

int in_command_or_macro(uifComponent* c) { return s_links.in_command_or_macro(c); }

// One action goes out in one write and one flush: a failed write loses it
// whole and leaves no partial line.
int write_block(const std::string& text) {
  Recorder& r = rec();
  if (r.stream == nullptr) return 0;
  // Clears an error left by an earlier write, which would otherwise make the ferror test below
  // reject this block too.
  clearerr(r.stream);
  size_t done = std::fwrite(text.data(), 1, text.size(), r.stream);
  int flushed = std::fflush(r.stream);
  if (done != text.size() || flushed != 0 || std::ferror(r.stream)) {
    clearerr(r.stream);
    return 0;
  }
  return 1;
}

// A trail comment takes up one line, so the text is cut at its first newline: "a\nb" becomes "!
// a". Null text gives an empty comment.
std::string comment_line(const ZelWchar* text) {
  std::u16string t = text != nullptr ? std::u16string(text) : std::u16string();
  size_t end = t.find(u'\n');
  if (end != std::u16string::npos) t.resize(end);
  return "! " + _uif_narrow(t.c_str()) + "\n";
}

// For device dlg and component ok with the keyword pick, the result is: # pick "dlg" "ok" followed
// by a space and the newline. Quotes inside either name come out doubled.
std::string action_line(const char* keyword, const char* device, const char* component) {
  return std::string("# ") + keyword + " \"" + _uif_trail_quote_name(device) + "\" \"" +
         _uif_trail_quote_name(component) + "\" \n";
}

std::string value_line(const ZelWchar* text) { return "  " + _uif_narrow(text) + " \n"; }

// The pick comment of a component, empty when it gets none.
std::string pick_comment(uifComponent* c, bool command) {
  // Builds the readable line placed above an action, such as: ! Menu Pick "Save". Components of
  // the main window, and those with no label or an empty one, get none.
  uifComponent* device = device_of(c);
  if (device->class_id == UIF_MAIN) return std::string();
  intptr_t label = 0;
  if (!_uif_get_attribute(c, UIF_ATTR_LABEL, &label) || label == 0) return std::string();
  if (reinterpret_cast<const ZelWchar*>(label)[0] == 0) return std::string();
  std::u16string text(reinterpret_cast<const ZelWchar*>(label));
  // The label is cut to 80 UTF-16 units before the surrounding words are added, so the finished
  // line can be longer than that.
  if (text.size() > 80) text.resize(80);
  std::u16string comment;
  if (command) {
    const char* key = s_links.shortcut_string != nullptr ? s_links.shortcut_string(c) : nullptr;
    comment = u"Shortcut Key \"" + _uif_wide(key) + u"\" \"" + text + u"\"";
  } else if (device->class_id == UIF_MENU) {
    comment = u"Menu Pick \"" + text + u"\"";
  } else {
    comment = u"Button Pick \"" + text + u"\"";
  }
  Recorder& r = rec();
  if (r.comment != nullptr) {
    // The application's function fills this buffer, and a nonzero return means its text is wanted.
    // The terminator must lie within the 32 units, so at most 31 units of text are appended; a
    // longer text is reported and the comment goes out without it.
    ZelWchar buffer[32] = {};
    if (r.comment(buffer) != 0) {
      size_t n = 0;
      while (n < 32 && buffer[n] != 0) n++;
      if (n < 32) {
        comment.append(buffer, n);
      } else {
        _uif_print_diagnostic(UIF_DIAG_ERROR, "Application comment too long\n");
      }
    }
  }
  return comment_line(comment.c_str());
}

// The keyword of an event by its reason and class, none for no keyword.
const char* keyword_of(uifComponent* c, int32_t reason, void* call_data) {
  switch (reason) {
    case UIF_REASON_ACTIVATE:
      if (c->class_id == UIF_CHECK_BUTTON) {
        // A check button's activation carries its new state in the call data; without call data it
        // is logged as off.
        int32_t state = call_data != nullptr ? *static_cast<int32_t*>(call_data) : 0;
        return state != 0 ? "on" : "off";
      }
      // Tested after the check button and before the scrollbar, so a window other than the main
      // one gives "focus", whereas the main window falls through to "pick".
      if (is_device(c) && c->class_id != UIF_MAIN) return "focus";
      if (c->class_id == UIF_SCROLLBAR) return "scroll";
      return "pick";
    case UIF_REASON_SELECT: return "select";
    case UIF_REASON_MODIFY: return "modify";
    case UIF_REASON_OPTION: return "option";
    case UIF_REASON_CR: return "CR";
    case UIF_REASON_EDIT: return "edit";
    case UIF_REASON_NAVIGATE: return "navigate";
    case UIF_REASON_BEGIN_EDIT: return "beginedit";
    case UIF_REASON_NOTIFY: return "notify";
    case UIF_REASON_GRAPHICS_INPUT: return "input";
    case UIF_REASON_GRAPHICS_TEXT: return "ext";
    default: return nullptr;
  }
}

// Writes one event: its pick comment, action line and value lines.
void write_event(uifComponent* c, int32_t reason, void* call_data) {
  const char* device = device_field(c);
  const char* component = name_of(c);
  std::vector<std::u16string> lines;
  // Formatting comes before any output, so an event that is skipped or fails leaves neither a
  // comment nor an action line in the file.
  int32_t outcome = _uif_trail_format(c, reason, call_data, rec().version, rec().drags, &lines);
  const char* keyword = keyword_of(c, reason, call_data);
  // A skip is a normal outcome and stays silent, for example a drag step while drags are not
  // recorded. It is tested before the keyword so that it raises no warning.
  if (outcome == UIF_TRAIL_SKIP) return;
  if (outcome == UIF_TRAIL_FAIL || keyword == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "uif trail file: Error logging event %s %s %d",
                          c->device != nullptr && c->device->name != nullptr ? c->device->name
                                                                             : "",
                          c->name != nullptr ? c->name : "", reason);
    return;
  }
  bool command = in_command_or_macro(c) != 0;
  std::string block;
  bool pick = std::strcmp(keyword, "pick") == 0;
  // A check button has the keyword "on" or "off", not "pick", so the second condition is what
  // gives a command check button its comment.
  if (pick || (command && c->class_id == UIF_CHECK_BUTTON)) block += pick_comment(c, command);
  if (command) {
    // A command or macro is recorded by its shortcut key in place of device and component names.
    // Value lines still follow if the formatter produced some.
    const char* key = s_links.shortcut_string != nullptr ? s_links.shortcut_string(c) : nullptr;
    block += "# shortcut \"" + _uif_trail_quote_name(key != nullptr ? key : "") + "\"  \n";
  } else {
    block += action_line(keyword, device, component);
  }
  for (const std::u16string& line : lines) block += value_line(line.c_str());
  write_block(block);
}

// The pending focus is written only when the next action happens in
// another window.
void flush_focus(uifComponent* against) {
  Recorder& r = rec();
  if (r.focus == nullptr) return;
  uifComponent* focus = r.focus;
  // Cleared before the test, so the focus is used up either way. If window A is waiting and the
  // next action is in A, nothing is written; if it is in B, the focus line of A goes out first. A
  // null argument also writes it.
  r.focus = nullptr;
  if (against != nullptr && device_of(against) == focus) return;
  write_event(focus, UIF_REASON_ACTIVATE, nullptr);
}

void write_pending() {
  Recorder& r = rec();
  if (r.pending.empty()) return;
  std::vector<Pending> taken;
  // The list is emptied before writing starts, so an entry added while the formatters run would go
  // into the fresh list and not disturb the loop over this one.
  taken.swap(r.pending);
  // The held focus precedes the modifications and is judged against the first of them only, since
  // this call already uses it up.
  flush_focus(taken.front().component);
  for (const Pending& p : taken) {
    if (p.component->class_id == UIF_INPUT_TABLE) {
      // The cell position is initialised column first, whereas Pending keeps row first; swapping
      // these two would record the wrong cell.
      uifCellPos cell{p.column, p.row};
      write_event(p.component, UIF_REASON_MODIFY, &cell);
    } else {
      write_event(p.component, UIF_REASON_MODIFY, nullptr);
    }
  }
}

// Repeated changes merge into one entry that keeps its first place in the list. For an input table
// the cell counts too: changing row 2 column 3 twice and then row 2 column 4 leaves two entries.
void add_pending(uifComponent* c, void* call_data) {
  Pending p{c, 0, 0};
  if (c->class_id == UIF_INPUT_TABLE && call_data != nullptr) {
    p.column = static_cast<uifCellPos*>(call_data)->column;
    p.row = static_cast<uifCellPos*>(call_data)->row;
  }
  for (const Pending& q : rec().pending) {
    if (q.component == c && (c->class_id != UIF_INPUT_TABLE || (q.row == p.row &&
                                                                q.column == p.column))) {
      return;
    }
  }
  rec().pending.push_back(p);
}

// Runs as the destroy listener and drops pointers to the component being destroyed. For a device
// it first writes the "removed" comment while the device's name can still be read.
void on_destroy(uifComponent* component, int32_t event) {
  Recorder& r = rec();
  if (event == UIF_DESTROY_DEVICE) {
    if (r.on) _uif_trail_record_window(component, 0);
    if (r.focus == component) r.focus = nullptr;
    return;
  }
  for (size_t i = 0; i < r.pending.size();) {
    if (r.pending[i].component == component) {
      // The index stays put after an erase because the next entry has moved into this slot.
      r.pending.erase(r.pending.begin() + static_cast<long>(i));
    } else {
      i++;
    }
  }
  if (r.focus == component) r.focus = nullptr;
}

int seam_event(uifComponent* component, int32_t reason, void* call_data) {
  return _uif_trail_record_event(component, reason, call_data, 1);
}

void seam_window(uifComponent* device) {
  _uif_trail_note_popup(device);
  _uif_trail_record_window(device, 1);
}

int start_open(const char* application, int32_t version, int32_t sub_version, const char* title,
               int drags) {
  // Start-up expects 0 for success, while the recorder returns 1, so the result is turned round
  // here; 4 reports the failure.
  return _uif_trail_start_recording(application, version, sub_version, title, drags) ? 0 : 4;
}
int start_locale() {
  _uif_trail_write_locale();
  return _uif_trail_write_lang();
}
int start_check() {
  _uif_trail_check_locale();
  return _uif_trail_check_lang();
}
int start_playback(const ZelWchar* name) {
  std::string n = _uif_narrow(name);
  return _uif_trail_open(n.c_str(), _uif_app_name(), _uif_trail_version());
}

int32_t played_version() {
  // Outside playback the version is 0. During playback a negative version is raised to 0 as well,
  // so callers see no negative number.
  if (!_uif_get_trail_mode()) return 0;
  int32_t version = 0;
  _uif_trail_file_version(&version, nullptr);
  return version < 0 ? 0 : version;
}

int32_t played_sub_version() {
  // Here -1 stands for no sub-version, which keeps it apart from a real sub-version 0.
  if (!_uif_get_trail_mode()) return -1;
  int32_t sub_version = -1;
  _uif_trail_file_version(nullptr, &sub_version);
  return sub_version;
}

void exit_flush(int) { _uif_trail_flush_pending(); }
void atexit_flush() { _uif_trail_flush_pending(); }

// Splits the name, moves it into the trail directory, asks for the next version number and creates
// that file exclusively. Stream and path are stored only on success; on failure the caller
// switches recording off.
int create_file(const char* name) {
  Recorder& r = rec();
  std::u16string wname = _uif_wide(name);
  ZelWchar dir[ZEL_WIDE_NAME_UNITS] = {};
  ZelWchar base[ZEL_WIDE_NAME_UNITS] = {};
  ZelWchar ext[ZEL_WIDE_NAME_UNITS] = {};
  zel_split_path_ws(wname.c_str(), dir, base, ext);
  // Reduces the extension to its first part without dots: ".txt.3" gives "txt". An empty one
  // becomes "txt".
  std::u16string type = ext[0] == u'.' ? std::u16string(ext + 1) : std::u16string(ext);
  size_t dot = type.find(u'.');
  if (dot != std::u16string::npos) type.resize(dot);
  if (type.empty()) type = u"txt";
  std::u16string wdir;
  // A linked system_value function replaces the built-in lookup entirely; if it yields nothing,
  // the built-in value is not consulted and the name is built without a directory.
  if (s_links.system_value != nullptr) {
    wdir = _uif_wide(s_links.system_value("trail_dir"));
  } else {
    const ZelWchar* value = nullptr;
    if (_uif_get_system_value("trail_dir", &value) && value != nullptr) wdir = value;
  }
  if (!wdir.empty() && wdir.back() != u'\\' && wdir.back() != u'/') wdir += u'\\';
  ZelWchar full[ZEL_ENTLIST_NAME_UNITS] = {};
  zel_build_file_name_ws(nullptr, nullptr, wdir.empty() ? nullptr : wdir.c_str(), base,
                         type.c_str(), 0, full);
  // Keeps the name without a version, since zel_next_version_name changes the buffer. The error
  // message uses this copy when no file could be created.
  std::u16string plain(full);
  FILE* stream = nullptr;
  if (!plain.empty() && zel_next_version_name(full)) {
    // A name that exists by now, or is a link, takes the next version.
    int32_t start = zel_version_suffix_start(full);
    std::u16string stem(full, static_cast<size_t>(start));
    // The suffix starts at the dot, so the number begins one unit later. The stem before the dot
    // stays fixed while the number counts up.
    long version = std::strtol(_uif_narrow(full + start + 1).c_str(), nullptr, 10);
    for (int tries = 0; tries < 1000 && stream == nullptr; tries++, version++) {
      std::u16string attempt = stem + u"." + _uif_wide(std::to_string(version).c_str());
      // Mode "wx" fails if the file exists, so an existing trail is not overwritten. If version 7
      // has been taken meanwhile, the loop goes on to 8, for up to 1000 tries. An error other than
      // EEXIST ends it at once, as another number would not help.
      stream = zel_fopen_ws(attempt.c_str(), "wx");
      if (stream != nullptr) {
        plain = attempt;
      } else if (errno != EEXIST) {
        break;
      }
    }
  }
  if (stream == nullptr) {
    std::printf("ERROR: cannot create trail file %s\n", _uif_narrow(plain.c_str()).c_str());
    std::printf("       check disk space and write permission.\n");
    std::fflush(stdout);
    _uif_print_diagnostic(UIF_DIAG_WARNING, "uif trail file: recording is off");
    return 0;
  }
  // Unbuffered: each action is handed over by one write.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  r.stream = stream;
  r.path = _uif_narrow(plain.c_str());
  return 1;
}

}  // namespace

void _uif_trail_set_links(const uifTrailLinks* links) { s_links = with_defaults(links); }
const uifTrailLinks* _uif_trail_links() { return &s_links; }

uifStartSeams _uif_trail_start_seams() {
  uifStartSeams seams{};
  seams.set_trail_file_name = &uif_set_trail_file_name;
  seams.open_trail = &start_open;
  seams.write_locale_lines = &start_locale;
  seams.check_locale_lines = &start_check;
  seams.open_playback = &start_playback;
  return seams;
}

// Value strings use backslash escapes: a"b\c becomes a\"b\\c. Names follow a different rule, so
// the two helpers can't be exchanged. Null gives an empty string.
std::u16string _uif_trail_quote(const ZelWchar* text) {
  std::u16string out;
  for (const ZelWchar* p = text; p != nullptr && *p != 0; p++) {
    if (*p == u'"' || *p == u'\\') out += u'\\';
    out += *p;
  }
  return out;
}

// Only quotes are changed here: a"b becomes a""b, and a backslash passes through as it is.
std::string _uif_trail_quote_name(const char* name) {
  std::string out;
  for (const char* p = name; p != nullptr && *p != 0; p++) {
    if (*p == '"') out += '"';
    out += *p;
  }
  return out;
}

// Stores the name for the next start of recording and does not touch a file already open. The name
// demo gives demo_trl.txt. A null, empty or overlong name returns 4 and leaves the stored one
// unchanged.
int uif_set_trail_file_name(const char* application) {
  if (application == nullptr || application[0] == 0 || std::strlen(application) > 27) {
    _uif_print_diagnostic(UIF_DIAG_ERROR,
                          "uif_set_trail_file_name: Invalid trail file name or application name "
                          "is greater than 27 characters");
    return 4;
  }
  rec().stored_name = std::string(application) + "_trl.txt";
  return 0;
}

void _uif_trail_install() {
  Recorder& r = rec();
  // Starts from a copy of the current seams and replaces only the recorder's entries, so what
  // other modules installed stays in place. The class seams below are treated the same way.
  uifSeams seams = *_uif_seams();
  seams.trail_event = &seam_event;
  seams.trail_window_opened = &seam_window;
  seams.trail_message = &_uif_trail_record_message;
  _uif_set_seams(&seams);
  // The classes ask the version of the trail being played.
  uifClassSeams classes = *_uif_class_seams();
  classes.trail_version = &played_version;
  classes.trail_sub_version = &played_sub_version;
  _uif_set_class_seams(&classes);
  // The seams can be set again without harm, but a second listener registration is avoided, since
  // this function runs at each start of recording.
  if (!r.installed) {
    _uif_add_destroy_listener(&on_destroy);
    r.installed = true;
  }
}

int _uif_trail_start_recording(const char* application, int32_t version, int32_t sub_version,
                               const char* title, int32_t record_scroll_drags) {
  Recorder& r = rec();
  _uif_trail_install();
  r.version = version;
  r.drags = record_scroll_drags;
  // Starting again closes the earlier trail first; the new one then gets a file of its own.
  if (r.stream != nullptr) {
    std::fclose(r.stream);
    r.stream = nullptr;
  }
  const char* name = r.stored_name.empty() ? "trail.txt" : r.stored_name.c_str();
  if (!create_file(name)) {
    r.on = 0;
    return 0;
  }
  r.on = 1;
  // Both hooks are registered once. They write what is still pending at exit and do nothing if
  // recording is off by then.
  if (!r.exit_hooked) {
    std::atexit(&atexit_flush);
    add_exit_func(&exit_flush);
    r.exit_hooked = true;
  }
  char head[512];
  // Version 4, sub-version 0 and application demo give: ! Trail file version No. 4 0 demo. The
  // title line joins the same block, so both header lines go out in one write.
  std::snprintf(head, sizeof head, "%c %s %d %d %s\n", '!', "Trail file version No.", version,
                sub_version, application != nullptr ? application : "");
  std::string block = head;
  block += std::string("! ") + (title != nullptr ? title : "") + "\n";
  write_block(block);
  return 1;
}

int _uif_trail_write_locale() {
  Recorder& r = rec();
  if (!r.on) return 0;
  static const struct {
    int category;
    const char* name;
  } categories[] = {{LC_COLLATE, "LC_COLLATE"},
                    {LC_CTYPE, "LC_CTYPE"},
                    {LC_MONETARY, "LC_MONETARY"},
                    {LC_NUMERIC, "LC_NUMERIC"},
                    {LC_TIME, "LC_TIME"}};
  std::string block;
  for (const auto& c : categories) {
    // With a null locale setlocale only queries the category, so the program's locale stays as it
    // is.
    const char* value = std::setlocale(c.category, nullptr);
    block += std::string("! ") + c.name + " = " + (value != nullptr ? value : "<Null>") + "\n";
  }
  return write_block(block);
}

int _uif_trail_write_lang() {
  Recorder& r = rec();
  if (!r.on) return 0;
  char lang[256] = {};
  DWORD n = GetEnvironmentVariableA("LANG", lang, sizeof lang);
  // The call returns 0 for an unset variable and the needed size, which is not below the buffer
  // size, when the value doesn't fit. Both cases are logged as undefined.
  const char* value = (n > 0 && n < sizeof lang) ? lang : "<Undefined>";
  const char* language = zel_lang_name_from_code(zel_get_lang_code());
  if (language == nullptr || language[0] == 0) language = "Unknown";
  return write_block(std::string("! LANG = ") + value + " (" + language + ")\n");
}

int _uif_trail_record_event(uifComponent* component, int32_t reason, void* call_data,
                            int /*from_callback*/) {
  Recorder& r = rec();
  uifComponent* c = component;
  if (!r.on || c == nullptr) return 1;
  // Modifications are held back and merged; the next event that is neither held nor ignored, other
  // than a notify, writes them ahead of itself.
  if (reason == UIF_REASON_MODIFY) {
    add_pending(c, call_data);
    return 1;
  }
  // Activating a window only replaces the held focus. A different window already waiting is
  // written first, while activating the same one again writes nothing.
  if (reason == UIF_REASON_ACTIVATE && is_device(c) && c->class_id != UIF_MAIN) {
    flush_focus(c);
    r.focus = c;
    return 1;
  }
  if (reason == UIF_REASON_PRESS || reason == UIF_REASON_RELEASE) return 1;
  // Navigation is recorded only for kind 1; without call data the kind is unknown and the event is
  // dropped.
  if (reason == UIF_REASON_NAVIGATE &&
      (call_data == nullptr || static_cast<uifNavigateData*>(call_data)->kind != 1)) {
    return 1;
  }
  // A notify event goes out at once and leaves pending modifications and focus waiting, so it can
  // stand in the file before changes that were made earlier.
  if (reason != UIF_REASON_NOTIFY) {
    write_pending();
    // Needed when nothing was pending, because write_pending then returns without looking at the
    // focus.
    flush_focus(c);
  }
  write_event(c, reason, call_data);
  return 1;
}

void _uif_trail_flush_pending() {
  // With no modification waiting, write_pending returns early, so a focus held on its own stays
  // held.
  if (!rec().on) return;
  write_pending();
}

void _uif_trail_record_window(uifComponent* device, int shown) {
  Recorder& r = rec();
  if (!r.on || device == nullptr) return;
  const char* kind = device->class_id == UIF_MENU_BAR   ? "UseMenuBar"
                     : device->class_id == UIF_TOOL_BAR ? "ToolBar"
                                                        : "Window";
  std::u16string text = _uif_wide(kind) + u" \"" + _uif_wide(name_of(device)) + u"\" ";
  intptr_t title = 0;
  // Opening gives for instance: ! Window "dlg" "Options", and closing: ! Window "dlg" removed. A
  // device without a title attribute ends after its name; a title attribute holding null gives
  // empty quotes.
  if (!shown) {
    text += u"removed";
  } else if (_uif_attr_list_last(&device->attributes, UIF_ATTR_TITLE, &title)) {
    text += u"\"";
    if (title != 0) text += reinterpret_cast<const ZelWchar*>(title);
    text += u"\"";
  }
  _uif_trail_write_comment(text.c_str());
}

void _uif_trail_record_message(const char* device, const char* component, const ZelWchar* text) {
  if (!rec().on) return;
  std::u16string t = text != nullptr ? std::u16string(text) : std::u16string();
  // Newlines become spaces because the comment writer would cut the message at the first one and
  // lose the rest.
  for (ZelWchar& ch : t) {
    if (ch == u'\n') ch = u' ';
  }
  std::u16string line = u"Message \"" + _uif_wide(device) + u"\" \"" + _uif_wide(component) + u"\" \"" +
                        t + u"\"";
  _uif_trail_write_comment(line.c_str());
}

int _uif_trail_write_comment(const ZelWchar* text) {
  Recorder& r = rec();
  if (r.stream == nullptr) return 0;
  return write_block(comment_line(text));
}

int uif_set_trail_comment_func(uifTrailCommentFunc function) {
  rec().comment = function;
  return function != nullptr ? 1 : 0;
}

int _uif_trail_is_recordable(int32_t class_id, int32_t reason) {
  // Press and release are refused before the table is asked, matching the event recorder, which
  // drops them too.
  if (reason == UIF_REASON_PRESS || reason == UIF_REASON_RELEASE) return 0;
  return _uif_trail_has_row(class_id, reason);
}

int _uif_trail_recorder_on() { return rec().on; }
int32_t _uif_trail_written_version() { return rec().version; }
// The pointer refers to the recorder's own string, so it holds only until the next trail is
// created or the state is reset.
const char* _uif_trail_file_path() { return rec().path.c_str(); }

// Pending modifications and the held focus are discarded, not written. Seams, listener and exit
// hooks stay installed, and a later start of recording finds their flags still set.
void _uif_trail_recording_reset() {
  Recorder& r = rec();
  if (r.stream != nullptr) std::fclose(r.stream);
  r.stream = nullptr;
  r.on = 0;
  r.version = 4;
  r.drags = 0;
  r.stored_name.clear();
  r.path.clear();
  r.comment = nullptr;
  r.focus = nullptr;
  r.pending.clear();
}
