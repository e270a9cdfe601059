// The standard Window and Help menus: entries made by the framework with
// translated labels, the Window menu's client list (nine numbered entries
// and the More Windows popup), the Help menu's entries and their actions
// through the browser help or the user-guide program.
#include "uif/uifsrc/uifhelpmenu.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/coreinit.h"
#include "foundation/getmem.h"
#include "foundation/strutil.h"
#include "foundation/wstring.h"
#include "foundation/wtext.h"
#include "foundation/xarray.h"
#include "messages/htmlhelp.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifclasses.h"
#include "uif/uifsrc/uifcommand.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdefaults.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifhelp.h"
#include "uif/uifsrc/uiflex.h"
#include "uif/uifsrc/uifmenu.h"
#include "uif/uifsrc/uifprep.h"
#include "uif/uifsrc/uifshortcut.h"
#include "uif/uifsrc/uifvalue.h"
#include "uif/uifsrc/uifwindow.h"

namespace {

// Clients beyond the ninth get no entry of their own; they are reached through More Windows.
constexpr int32_t kClientEntries = 9;
// Bytes, with the terminator, so 79 are left for text.
constexpr int32_t kEntryTextSize = 80;
constexpr int32_t kAttrActivateClient = 4103;
constexpr int32_t kAttrRaise = 4107;
constexpr int32_t kAttrRestoreClient = 4108;
constexpr int32_t kAttrEntryKind = 147;

// An entry asked for by the application, kept until a Help menu is built. The two flags tell a
// missing text from an empty one: without a label the entry is made but hidden.
struct HelpEntry {
  std::string command;
  std::u16string label;
  bool has_label;
  std::u16string help;
  bool has_help;
};

// The component pointers are borrowed and are set to null by forget when a component dies. The
// arrays entries and titles, and the title texts, are owned here.
uifWindowMenu s_wm{};
// Entries made here, except cascade buttons, which carry their flags in their own data. The map
// does not move its elements when it grows, so a pointer from _uif_entry_data holds until that
// entry is erased.
std::unordered_map<uifComponent*, uifEntryData> s_entries;
// Read by each build of a Help menu and not emptied by it, so a menu built for another menu bar
// gets the same entries.
std::vector<HelpEntry> s_help_entries;
std::string s_app_upper;
bool s_app_taken = false;
bool s_listening = false;

const uifBackend& be() {
  static const uifBackend none{};
  const uifBackend* b = _uif_backend();
  return b != nullptr ? *b : none;
}

std::u16string wide(const char* text) {
  if (text == nullptr) return u"";
  // Allows one wide character for each byte of the text, plus the terminator.
  std::vector<ZelWchar> out(std::strlen(text) + 1);
  strtows(out.data(), text);
  return std::u16string(out.data());
}

std::string narrow(const ZelWchar* text) {
  if (text == nullptr) return std::string();
  // Allows four bytes for each wide character: a text of 10 characters gets 41 bytes, with the
  // terminator.
  std::vector<char> out(static_cast<size_t>(zel_wstrlen(text)) * 4 + 1);
  wstostr(out.data(), text);
  return std::string(out.data());
}

// The pointers are set to null because the record may stay in the map for a while after its texts
// are gone.
void free_entry(uifEntryData* data) {
  rlsmem(data->label);
  rlsmem(data->second);
  data->label = nullptr;
  data->second = nullptr;
}

// Clears each borrowed pointer to a component that is being destroyed, whether it was a menu, an
// entry, a template or a client.
void forget(uifComponent* c) {
  for (uifComponent** slot : {&s_wm.cascade, &s_wm.menu, &s_wm.top_sep, &s_wm.cascade_entry,
                              &s_wm.tile_entry, &s_wm.arrange_entry, &s_wm.low_sep,
                              &s_wm.more_template, &s_wm.built_for}) {
    if (*slot == c) *slot = nullptr;
  }
  int32_t n = s_wm.entries != nullptr ? XAR_COUNT(&s_wm.entries) : 0;
  for (int32_t i = 0; i < n; i++) {
    // The place is set to null and not removed, so the other entries keep their index.
    // _uif_rebuild_window_menu decides by index which entries to show and skips nulls.
    if (s_wm.entries[i] == c) s_wm.entries[i] = nullptr;
  }
  for (auto& [entry, data] : s_entries) {
    if (data.client == c) data.client = nullptr;
  }
}

void on_destroy(uifComponent* component, int32_t event) {
  if (event != UIF_DESTROY_COMPONENT) return;
  // Runs for each destroyed component before the map lookup, since clients, menus and templates
  // have no element in s_entries but may be pointed to from s_wm or an entry's data.
  forget(component);
  auto found = s_entries.find(component);
  if (found == s_entries.end()) return;
  free_entry(&found->second);
  s_entries.erase(found);
}

// Each function that creates entries calls this first, so no entry is made without on_destroy
// watching it. The flag survives _uif_help_menus_reset, so the listener is added once.
void listen() {
  if (s_listening) return;
  s_listening = true;
  _uif_add_destroy_listener(&on_destroy);
}

const char* app_upper() {
  // A separate flag and not a test for an empty string, because an empty name is a valid result
  // that need not be fetched again.
  if (!s_app_taken) {
    s_app_taken = true;
    const char* app = zel_get_application_name();
    s_app_upper = app != nullptr ? app : "";
    // The cast to unsigned char is required: toupper is undefined for negative values, which a
    // plain char above 127 may have.
    for (char& c : s_app_upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return s_app_upper.c_str();
}

// Looks at direct children and ignores case, so "more" in a resource file counts as "More". A null
// parent has no children and gives null, which lets callers pass a menu that may be missing.
uifComponent* child_named(uifComponent* parent, const char* name) {
  uifComponent** children = nullptr;
  int32_t n = parent != nullptr ? _uif_get_children(parent, &children) : 0;
  for (int32_t i = 0; i < n; i++) {
    if (children[i]->name != nullptr && zel_stricmp(children[i]->name, name) == 0) {
      return children[i];
    }
  }
  return nullptr;
}

void modify_one(uifComponent* c, int32_t id, intptr_t value) {
  uifAttribute a{id, value, 0};
  _uif_component_modify(c, &a, 1);
}

// The flags of an entry: a cascade's own, else the entry data's.
int32_t* shown_flag(uifComponent* c) {
  if (c == nullptr) return nullptr;
  if (c->class_id == UIF_CASCADE_BUTTON) {
    CascadeMenu_data* data = _uif_cascade_data(c);
    return data != nullptr ? &data->shown : nullptr;
  }
  // Null for an entry that was not made here, as it has no element in s_entries; showing or hiding
  // it through these functions then does nothing.
  uifEntryData* data = _uif_entry_data(c);
  return data != nullptr ? &data->shown : nullptr;
}
int32_t* sensitive_flag(uifComponent* c) {
  if (c == nullptr) return nullptr;
  if (c->class_id == UIF_CASCADE_BUTTON) {
    CascadeMenu_data* data = _uif_cascade_data(c);
    return data != nullptr ? &data->sensitive : nullptr;
  }
  uifEntryData* data = _uif_entry_data(c);
  return data != nullptr ? &data->sensitive : nullptr;
}

// Answers 1 when the state changed, and 0 when it was already right or the component has no flag.
// The comparison spares the component a modify on each rebuild of the menu.
int set_shown(uifComponent* c, int32_t on) {
  int32_t* flag = shown_flag(c);
  if (flag == nullptr || *flag == on) return 0;
  *flag = on;
  modify_one(c, UIF_ATTR_SHOWN_IN_WINDOW, on);
  return 1;
}
int set_sensitive(uifComponent* c, int32_t on) {
  int32_t* flag = sensitive_flag(c);
  if (flag == nullptr || *flag == on) return 0;
  *flag = on;
  modify_one(c, UIF_ATTR_SENSITIVE, on);
  // Kept in step with the flag, because has_active_entries reads this field for entries that are
  // not cascades.
  c->sensitive = on;
  return 1;
}

bool has_clients() {
  int32_t n = 0;
  _uif_client_stack(&n);
  return n > 0;
}
int clients_sensitive(void*, intptr_t, uifCallbackInfo*) { return has_clients() ? 1 : 0; }
int iconified_sensitive(void*, intptr_t, uifCallbackInfo*) {
  // If the backend cannot tell, icons are assumed to exist and Arrange Icons stays available.
  return be().NtIconifiedClients != nullptr ? be().NtIconifiedClients() : 1;
}

// Entries of the menu that the framework did not make.
bool has_application_entries(uifComponent* menu) {
  uifComponent** children = nullptr;
  int32_t n = menu != nullptr ? _uif_get_children(menu, &children) : 0;
  for (int32_t i = 0; i < n; i++) {
    if (!children[i]->framework_made) return true;
  }
  return false;
}

void select_client(uifComponent* client) {
  if (client == nullptr) return;
  uifAttribute a[3] = {{kAttrActivateClient, 1, 0}, {kAttrRestoreClient, 1, 0}, {kAttrRaise, 1, 0}};
  // Activating, restoring and raising go in one modify. The focus moves next and the activate
  // event comes last, so the client's callbacks run when it already has the focus.
  _uif_component_modify(client, a, 3);
  _uif_set_focus_client(client);
  _uif_dispatch_event(client, UIF_REASON_ACTIVATE, nullptr);
}

// The number is the entry's position counted from 1, so entry 3 takes clients[2]. The stack is
// read at the time of the click, and the range check covers clients closed since the menu was last
// rebuilt.
void client_entry_activate(void*, intptr_t number, uifCallbackInfo*) {
  int32_t n = 0;
  uifComponent* const* clients = _uif_client_stack(&n);
  if (number >= 1 && number <= n) select_client(clients[number - 1]);
}

// The More Windows popup: the chosen line of the list selects its client.
void more_choose(void*, intptr_t, uifCallbackInfo*) {
  const int32_t* positions = nullptr;
  // Positions count from 0, unlike the entry numbers. Anything but exactly one selected line is
  // ignored.
  int32_t count = uif_list_get_selections("stdlist", "client_list", &positions);
  if (count != 1 || positions == nullptr) return;
  int32_t n = 0;
  uifComponent* const* clients = _uif_client_stack(&n);
  if (positions[0] >= 0 && positions[0] < n) select_client(clients[positions[0]]);
}
void more_cancel(void*, intptr_t, uifCallbackInfo*) { uif_remove_window("stdlist"); }

void more_activate(void*, intptr_t, uifCallbackInfo*) {
  // The callbacks and the list need a live popup; if "stdlist" is not open there is nothing to
  // fill.
  uifComponent* popup = _uif_db_find(UIF_SPACE_LIVE, "stdlist");
  if (popup == nullptr) return;
  const ZelWchar* title = _uif_translate_text(u"Select Window");
  modify_one(popup, UIF_ATTR_TITLE, reinterpret_cast<intptr_t>(title));
  uif_set_callback("stdlist", "cancel", &more_cancel, nullptr, 0, nullptr, 0);
  uif_set_callback("stdlist", "ok", &more_choose, nullptr, 0, nullptr, 0);
  // Choosing a line in the list does the same as pressing ok.
  uif_set_callback("stdlist", "client_list", &more_choose, nullptr, 0, nullptr, 0);
  uifComponent* list = _uif_find_descendant(popup, "client_list");
  if (list != nullptr) modify_one(list, UIF_OPT_SELECT_POLICY, 0);
  // The lines come from the titles copied at the last rebuild, one for each client in stack order.
  // more_choose uses the line's position as an index into the client stack, so the two orders must
  // agree.
  int32_t n = s_wm.titles != nullptr ? XAR_COUNT(&s_wm.titles) : 0;
  std::vector<const ZelWchar*> titles;
  // A client without a title gets an empty line and is not left out, since that would shift the
  // lines after it onto the wrong clients.
  for (int32_t i = 0; i < n; i++) titles.push_back(s_wm.titles[i] != nullptr ? s_wm.titles[i] : u"");
  uif_list_set_entries("stdlist", "client_list", n, titles.data(), nullptr, 0);
}

// Takes the remembered template, then one registered under "stdlist", and builds one as the last
// resort, so an application can supply its own popup. That one needs a "client_list", "ok" and
// "cancel" for the callbacks above.
uifComponent* more_template() {
  if (s_wm.more_template != nullptr) return s_wm.more_template;
  uifComponent* t = _uif_db_find(UIF_SPACE_TEMPLATES, "stdlist");
  if (t == nullptr) {
    const ZelWchar* title = _uif_translate_text(u"Select Window");
    uifAttribute popup[] = {{UIF_ATTR_TITLE, reinterpret_cast<intptr_t>(title), 0},
                            {130, 0, 0},
                            {131, 0, 0}};
    t = _uif_template_new("stdlist", UIF_POPUP, popup, 3);
    uifAttribute list[] = {{UIF_ATTR_PREFERRED_WIDTH, 300, 0}, {31, 0, 0}, {32, 0, 0},
                           {33, 0, 0}, {34, 0, 0}, {140, 0, 0}, {29, 10, 0}};
    if (t == nullptr || !_uif_add_child(t, "client_list", UIF_LIST, list, 7, nullptr, nullptr) ||
        !_uif_register_template(t)) {
      // Not registered yet, so the template is still owned here and must be freed.
      if (t != nullptr) _uif_template_free(t);
      _uif_print_diagnostic(UIF_DIAG_MESSAGE, "Unable to create More Windows popup resource %s\n",
                            "stdlist");
      return nullptr;
    }
  }
  s_wm.more_template = t;
  return t;
}

// Appends the entry unless it is listed already; null is ignored, so results of a lookup can be
// passed directly. The order of registration sets the index by which entries are shown or hidden.
void register_entry(uifComponent* entry) {
  if (entry == nullptr) return;
  int32_t n = s_wm.entries != nullptr ? XAR_COUNT(&s_wm.entries) : 0;
  for (int32_t i = 0; i < n; i++) {
    if (s_wm.entries[i] == entry) return;
  }
  // Stores the pointer itself, hence its address as the data and its size as the element size.
  xar_alloc_or_append(&s_wm.entries, 1, sizeof entry, 1, &entry);
}

void free_titles() {
  int32_t n = s_wm.titles != nullptr ? XAR_COUNT(&s_wm.titles) : 0;
  for (int32_t i = 0; i < n; i++) rlsmem(s_wm.titles[i]);
  if (s_wm.titles != nullptr) XAR_FREE(&s_wm.titles);
}

// "%d %ws " with the client's title, cut to fit the entry's 79 characters.
std::u16string entry_text(int32_t number, const ZelWchar* title) {
  char buffer[kEntryTextSize];
  if (title == nullptr) {
    std::snprintf(buffer, sizeof buffer, "%d", number);
  } else {
    // The limit applies to the narrow text, so characters that take several bytes use up the 79
    // sooner.
    std::string t = narrow(title);
    std::snprintf(buffer, sizeof buffer, "%d %s", number, t.c_str());
    size_t used = std::strlen(buffer);
    // Adds the closing blank if there is room for it and the terminator. Client 3 named "Report"
    // gives "3 Report "; a text cut at 79 bytes gets no blank, and a client without a title gives
    // a bare "3".
    if (used + 1 < sizeof buffer) {
      buffer[used] = ' ';
      buffer[used + 1] = '\0';
    }
  }
  return wide(buffer);
}

// An entry that exists is returned as it is, and the text is used for a new one alone. Later
// titles reach the entry through the backend call and the label in _uif_rebuild_window_menu.
uifComponent* client_entry(uifComponent* menu, int32_t number, const std::u16string& text) {
  char name[32];
  std::snprintf(name, sizeof name, "%s_%d", "uifwinbtn", number);
  uifComponent* entry = child_named(menu, name);
  if (entry != nullptr) return entry;
  // The marker goes in front of the number, so the digit becomes the mnemonic: "&3 Report ".
  std::u16string label = u"&" + std::u16string(_uif_translate_text(text.c_str()));
  std::u16string number_text = wide(std::to_string(number).c_str());
  entry = _uif_add_std_entry_wide(menu, UIF_PUSH_BUTTON, name, label.c_str(), number_text.c_str(),
                                  _uif_translate_text(u"Select Window"), 0, nullptr);
  if (entry == nullptr) return nullptr;
  modify_one(entry, kAttrEntryKind, 2);
  // The number travels as the client value and tells client_entry_activate which client to select,
  // so one function serves all nine entries.
  _uif_add_callback(entry, UIF_REASON_ACTIVATE, &client_entry_activate, nullptr, number, 0);
  return entry;
}

uifComponent* more_entry(uifComponent* menu) {
  uifComponent* entry = child_named(menu, "More");
  if (entry != nullptr) return entry;
  // The entry refers to the popup by name, so the template has to be there first; without it no
  // entry is made.
  if (more_template() == nullptr) return nullptr;
  entry = _uif_add_std_entry(menu, UIF_POPUP_BUTTON, "More", "&More Windows...", nullptr,
                             "Displays list of windows", 0, nullptr);
  if (entry == nullptr) return nullptr;
  _uif_set_reference(entry, "stdlist");
  _uif_add_callback(entry, UIF_REASON_ACTIVATE, &more_activate, nullptr, 0, 0);
  return entry;
}

uifComponent* window_cascade() {
  MenuBar_data* bar = _uif_current_menubar_data();
  // The cascade remembered from the last build wins over the one the current menu bar has on
  // record.
  if (s_wm.cascade != nullptr) return s_wm.cascade;
  return bar != nullptr ? bar->standard[UIF_STD_WINDOW].cascade : nullptr;
}

// Help actions.
void help_show(const char* topic, bool contents, const char* command) {
  const char* app = zel_get_application_name();
  if (html_help_available(nullptr, app)) {
    // A nonzero answer ends the request here: no topic is shown and the user guide is not tried
    // either.
    if (html_help_reset_error()) return;
    // The id is the application name, "@" and the topic; an application "demo" asks for
    // "demo@UIF_Search".
    std::string id = std::string(app != nullptr ? app : "") + "@" + topic;
    html_help_show_topic(id.c_str());
    return;
  }
  // For the contents the command is null and is not read.
  if (contents) {
    _uif_help_topic(u"helpcontents");
  } else {
    _uif_help_command(command);
  }
}
void help_contents(void*, intptr_t, uifCallbackInfo*) { help_show("UIF_Contents", true, nullptr); }
void help_search(void*, intptr_t, uifCallbackInfo*) { help_show("UIF_Search", false, "search"); }
void help_how(void*, intptr_t, uifCallbackInfo*) { help_show("UIF_How", false, "help"); }
void help_focus(void*, intptr_t, uifCallbackInfo*) {
  uifComponent* client = _uif_get_focus_client();
  intptr_t key = 0;
  // Takes the help key of the client with the focus. Without such a client or key, the application
  // name serves as the topic. This path goes to the user guide directly and does not try the
  // browser help.
  if (client != nullptr && _uif_get_attribute(client, UIF_ATTR_HELP_KEY, &key) && key != 0) {
    _uif_help_topic(reinterpret_cast<const ZelWchar*>(key));
    return;
  }
  std::u16string app = wide(zel_get_application_name());
  _uif_help_topic(app.c_str());
}

// Decides whether a menu has something to choose besides the standard entries. A cascade counts by
// its own flags even if it was made here; other components count when the application made them,
// they are no separators and they are sensitive.
bool has_active_entries(uifComponent* menu) {
  uifComponent** children = nullptr;
  int32_t n = menu != nullptr ? _uif_get_children(menu, &children) : 0;
  for (int32_t i = 0; i < n; i++) {
    uifComponent* c = children[i];
    if (c->class_id == UIF_CASCADE_BUTTON) {
      CascadeMenu_data* data = _uif_cascade_data(c);
      if (data != nullptr && data->shown == 1 && data->sensitive == 1) return true;
    } else if (!c->framework_made && c->class_id != UIF_SEPARATOR && c->sensitive) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Null for cascade buttons and for entries the framework did not make, so callers have to test the
// result.
uifEntryData* _uif_entry_data(uifComponent* entry) {
  auto found = s_entries.find(entry);
  return found != s_entries.end() ? &found->second : nullptr;
}

uifWindowMenu* _uif_window_menu_data() { return &s_wm; }

void _uif_window_menu_reset_data() {
  free_titles();
  if (s_wm.entries != nullptr) XAR_FREE(&s_wm.entries);
  // The template is registered in the database and does not belong to a menu bar, so it is carried
  // over while all other fields are cleared.
  uifComponent* more = s_wm.more_template;
  s_wm = uifWindowMenu{};
  s_wm.more_template = more;
}

int _uif_entry_show(uifComponent* entry) { return set_shown(entry, 1); }
int _uif_entry_hide(uifComponent* entry) { return set_shown(entry, 0); }
int _uif_entry_sensitive(uifComponent* entry) { return set_sensitive(entry, 1); }
int _uif_entry_insensitive(uifComponent* entry) { return set_sensitive(entry, 0); }

// Adds the child, records its data and realizes it, in that order. The entry is marked as made by
// the framework, which keeps it out of the tests for application entries. Answers null if the
// child could not be added.
uifComponent* _uif_add_std_entry_wide(uifComponent* parent, int32_t class_id, const char* name,
                                      const ZelWchar* label, const ZelWchar* third,
                                      const ZelWchar* help, int about, uifComponent* command) {
  listen();
  if (parent == nullptr || name == nullptr) return nullptr;
  std::u16string wide_name = wide(name);
  // A copy, because _uif_mnemonic_define gets its address and may change the text or put another
  // in its place.
  ZelWchar* text = label != nullptr ? copy_of_ws(label) : nullptr;
  if (text != nullptr) _uif_mnemonic_define(parent, class_id, wide_name.c_str(), &text, nullptr);
  if (text != nullptr && about) {
    // Appended after the mnemonic has been handled, so an ampersand in the application name is not
    // taken for a marker.
    std::u16string longer = std::u16string(text) + u" " + wide(app_upper());
    rlsmem(text);
    text = copy_of_ws(longer.c_str());
  }
  std::vector<uifAttribute> attributes;
  if (text != nullptr) attributes.push_back({UIF_ATTR_LABEL, reinterpret_cast<intptr_t>(text), 0});
  if (help != nullptr) attributes.push_back({UIF_ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(help), 0});
  uifComponent* entry = nullptr;
  int added = _uif_add_child(parent, name, class_id, attributes.data(),
                             static_cast<int32_t>(attributes.size()), nullptr, &entry);
  rlsmem(text);
  if (!added || entry == nullptr) return nullptr;
  // A cascade button keeps its shown and sensitive flags in its own data; a second set here could
  // drift apart from it.
  if (class_id != UIF_CASCADE_BUTTON) {
    // The two flags start as 1, so showing or enabling a new entry counts as no change.
    uifEntryData data{entry, nullptr, nullptr, nullptr, 1, 1, 0};
    intptr_t stored = 0;
    // The label is read back from the entry, as the text above has been released by now, and
    // copied so that the entry data owns its own.
    if (_uif_get_attribute(entry, UIF_ATTR_LABEL, &stored) && stored != 0) {
      data.label = copy_of_ws(reinterpret_cast<const ZelWchar*>(stored));
    }
    data.second = third != nullptr ? copy_of_ws(third) : nullptr;
    s_entries[entry] = data;
  }
  _uif_set_component_fonts(entry);
  _uif_set_framework_made(entry, 1);
  // The ellipsis comes from here, so callers pass labels of such entries without one.
  if (class_id == UIF_POPUP_DEFER) _uif_add_ellipsis(entry);
  intptr_t help_text = 0;
  if (_uif_get_attribute(entry, UIF_ATTR_HELP_TEXT, &help_text)) {
    // The same pointer as in the attribute, not a copy. Whoever replaces the attribute must
    // replace this field too, as _uif_help_menu_set_entry does.
    entry->help_text = reinterpret_cast<ZelWchar*>(help_text);
  }
  entry->command = command;
  // Comes last, when fonts, help text and command are set on the entry.
  _uif_realize_with_record(entry, parent);
  return entry;
}

uifComponent* _uif_add_std_entry(uifComponent* parent, int32_t class_id, const char* name,
                                 const char* label, const char* third, const char* help,
                                 int about, uifComponent* command) {
  // Named variables and not temporaries, so the wide texts stay valid through the whole call
  // below, even where a translation refers to its argument.
  std::u16string l = wide(label), t = wide(third), h = wide(help);
  return _uif_add_std_entry_wide(parent, class_id, name,
                                 label != nullptr ? _uif_translate_text(l.c_str()) : nullptr,
                                 third != nullptr ? _uif_translate_text(t.c_str()) : nullptr,
                                 help != nullptr ? _uif_translate_text(h.c_str()) : nullptr, about,
                                 command);
}

uifComponent* _uif_add_separator(uifComponent* parent, const char* name) {
  listen();
  uifComponent* sep = nullptr;
  if (parent == nullptr || !_uif_add_child(parent, name, UIF_SEPARATOR, nullptr, 0, nullptr, &sep)) {
    return nullptr;
  }
  // Separators get entry data too, though without texts, so that they can be shown and hidden like
  // other entries.
  s_entries[sep] = uifEntryData{sep, nullptr, nullptr, nullptr, 1, 1, 0};
  _uif_set_framework_made(sep, 1);
  _uif_realize_with_record(sep, parent);
  return sep;
}

// Completes the menu of the cascade: the standard entries, then whatever numbered entries it
// already holds. Calling it again for the same menu bar and menu returns at once. Client entries
// are added by _uif_rebuild_window_menu.
uifComponent* _uif_build_window_menu(uifComponent* cascade) {
  listen();
  if (cascade == nullptr) return nullptr;
  CascadeMenu_data* data = _uif_cascade_data(cascade);
  uifComponent* menu = data != nullptr && data->menu != nullptr ? data->menu
                                                                 : _uif_load_cascade_menu(cascade, "Window");
  if (menu == nullptr) return nullptr;
  uifComponent* bar = _uif_get_current_menubar();
  // The null test is needed because without a menu bar both sides would be null and a menu could
  // pass as built.
  if (s_wm.built_for != nullptr && s_wm.built_for == bar && s_wm.menu == menu) return menu;
  s_wm.cascade = cascade;
  s_wm.menu = menu;
  // The order of the calls is the order in the menu: this separator, the three standard entries,
  // then "LowSep" and the clients.
  if (be().NtEnsureMenuSeparator != nullptr) be().NtEnsureMenuSeparator(menu, "TopSep");
  struct Std {
    const char* name;
    const char* label;
    const char* help;
    const char* command;
    uifStateFunc sensitivity;
  };
  static const Std kStd[] = {
      {"Cascade", "&Cascade", "Cascade all windows", "WindowCascade", &clients_sensitive},
      {"Tile", "&Tile", "Tile all windows", "WindowTile", &clients_sensitive},
      {"Arrange", "&Arrange Icons", "Arrange all icons", "WindowArrange", &iconified_sensitive},
  };
  for (const Std& s : kStd) {
    // An entry of that name already in the menu, from a resource for instance, is kept with its
    // own label and action.
    if (child_named(menu, s.name) != nullptr) continue;
    uifComponent* command = _uif_find_command(s.command);
    if (command != nullptr) {
      // The command is given the test for its state: Cascade and Tile need a client, Arrange needs
      // an iconified one.
      _uif_command_set_sensitivity_function(command, s.sensitivity, UIF_REASON_ACTIVATE, nullptr, 0);
    }
    uifComponent* entry =
        _uif_add_std_entry(menu, UIF_PUSH_BUTTON, s.name, s.label, nullptr, s.help, 0, command);
    if (entry != nullptr && !_uif_command_item_bind(entry)) {
      // Without the commands the entry calls the client operation itself.
      uifCallbackFunc direct = nullptr;
      if (std::strcmp(s.name, "Cascade") == 0) {
        // These functions capture nothing, which lets them convert to a plain callback pointer.
        // They ask for the backend at the time of the click.
        direct = [](void*, intptr_t, uifCallbackInfo*) {
          if (be().NtCascadeClients != nullptr) be().NtCascadeClients();
        };
      } else if (std::strcmp(s.name, "Tile") == 0) {
        direct = [](void*, intptr_t, uifCallbackInfo*) {
          if (be().NtTileClients != nullptr) be().NtTileClients();
        };
      } else {
        direct = [](void*, intptr_t, uifCallbackInfo*) {
          if (be().NtArrangeClientIcons != nullptr) be().NtArrangeClientIcons();
        };
      }
      _uif_add_callback(entry, UIF_REASON_ACTIVATE, direct, nullptr, 0, 0);
    }
  }
  if (be().NtEnsureMenuSeparator != nullptr) be().NtEnsureMenuSeparator(menu, "LowSep");
  // Takes over numbered entries that the menu already has and stops at the first gap. They must be
  // registered in the order of their numbers, since the index later decides which are shown.
  for (int32_t i = 1; i <= kClientEntries; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "%s_%d", "uifwinbtn", i);
    uifComponent* entry = child_named(menu, name);
    if (entry == nullptr) break;
    register_entry(entry);
  }
  // Registered after the numbered entries, so More does not take the place of a client; null is
  // ignored.
  register_entry(child_named(menu, "More"));
  s_wm.built_for = bar;
  if (has_clients()) _uif_rebuild_window_menu();
  return menu;
}

// Used when there are no clients. The flag is nonzero when the application has entries of its own;
// the top separator then stays, as it still divides something.
int _uif_window_menu_disable(uifWindowMenu* data, int32_t flag) {
  if (data == nullptr) return 0;
  if (!flag) _uif_entry_hide(data->top_sep);
  _uif_entry_insensitive(data->cascade_entry);
  _uif_entry_insensitive(data->tile_entry);
  _uif_entry_insensitive(data->arrange_entry);
  _uif_entry_hide(data->low_sep);
  // The slots are emptied after use; the next rebuild finds the components again by name.
  data->top_sep = data->cascade_entry = data->tile_entry = data->arrange_entry = data->low_sep =
      nullptr;
  return 1;
}

int _uif_window_menu_enable(uifComponent*, uifWindowMenu* data, int32_t flag) {
  if (data == nullptr) return 0;
  if (flag) {
    _uif_entry_show(data->top_sep);
  } else {
    _uif_entry_hide(data->top_sep);
  }
  _uif_entry_sensitive(data->cascade_entry);
  _uif_entry_sensitive(data->tile_entry);
  // A backend that cannot tell counts as having icons, the same choice as in iconified_sensitive.
  bool iconified = be().NtIconifiedClients == nullptr || be().NtIconifiedClients() != 0;
  if (iconified) {
    _uif_entry_sensitive(data->arrange_entry);
  } else {
    _uif_entry_insensitive(data->arrange_entry);
  }
  _uif_entry_show(data->low_sep);
  return 1;
}

// Brings the menu in line with the client stack: standard entries, titles, numbered entries, More
// and the cascade itself. Answers -1 without a menu bar and 0 in all other cases.
int _uif_rebuild_window_menu() {
  listen();
  if (_uif_get_current_menubar() == nullptr) return -1;
  uifComponent* cascade = window_cascade();
  // If no menu was recorded, the one the cascade has loaded is used.
  uifComponent* menu = s_wm.menu;
  if (menu == nullptr && cascade != nullptr) {
    CascadeMenu_data* data = _uif_cascade_data(cascade);
    menu = data != nullptr ? data->menu : nullptr;
  }
  if (cascade == nullptr) return 0;
  if (menu == nullptr) {
    // Not built yet: the cascade opens once there are clients to list.
    int32_t count = 0;
    _uif_client_stack(&count);
    if (count > 0) _uif_entry_sensitive(cascade);
    return 0;
  }
  s_wm.cascade = cascade;
  s_wm.menu = menu;
  struct Slot {
    uifComponent** slot;
    const char* name;
  } slots[] = {{&s_wm.top_sep, "TopSep"}, {&s_wm.cascade_entry, "Cascade"},
               {&s_wm.tile_entry, "Tile"}, {&s_wm.arrange_entry, "Arrange"},
               {&s_wm.low_sep, "LowSep"}};
  for (Slot& s : slots) {
    // Searches for the empty slots alone. After _uif_window_menu_disable all five are empty and
    // are looked up anew.
    if (*s.slot == nullptr) *s.slot = child_named(menu, s.name);
  }
  bool application = has_application_entries(menu);
  int32_t n = 0;
  uifComponent* const* clients = _uif_client_stack(&n);
  // A backend with this entry takes over the separators and standard entries completely; the two
  // functions above are the substitute.
  if (be().NtUpdateWindowMenuItems != nullptr) {
    be().NtUpdateWindowMenuItems(cascade, &s_wm, application ? 1 : 0, n);
  } else if (n <= 0) {
    _uif_window_menu_disable(&s_wm, application ? 1 : 0);
  } else {
    _uif_window_menu_enable(cascade, &s_wm, application ? 1 : 0);
  }
  // The titles are built anew each time, one for each client, so index i stands for clients[i].
  free_titles();
  uifComponent* focus = _uif_get_focus_client();
  for (int32_t i = 1; i <= n; i++) {
    uifComponent* client = clients[i - 1];
    const ZelWchar* title = _uif_client_title(client);
    ZelWchar* copy = title != nullptr ? copy_of_ws(title) : nullptr;
    // Done before the split below, for clients beyond the ninth too and even with a null title,
    // because the More Windows list shows them all by position.
    xar_alloc_or_append(&s_wm.titles, 1, sizeof copy, 1, &copy);
    std::u16string text = entry_text(i, title);
    // With 12 clients, numbers 1 to 9 get their entries, number 10 adds the one More entry, and 11
    // and 12 add just their titles.
    if (i <= kClientEntries) {
      uifComponent* entry = client_entry(menu, i, text);
      if (entry == nullptr) continue;
      register_entry(entry);
      if (be().Nt_set_winmenu_pixmap != nullptr) {
        // Passes the current text and marks the client with the focus. This is how an entry made
        // for an earlier client comes to show the new title.
        be().Nt_set_winmenu_pixmap(entry, text.c_str(), client == focus ? 1 : 0);
      }
      uifEntryData* data = _uif_entry_data(entry);
      if (data != nullptr) {
        data->client = client;
        // The old label belongs to the entry data, so it is released before the new copy takes its
        // place.
        rlsmem(data->label);
        data->label = copy_of_ws(text.c_str());
      }
    } else if (i == kClientEntries + 1) {
      register_entry(more_entry(menu));
    }
  }
  int32_t registered = s_wm.entries != nullptr ? XAR_COUNT(&s_wm.entries) : 0;
  // The number of registered entries to leave visible: 4 clients give 4, and 12 clients give 10,
  // nine numbered ones and More. With 4, index 4 and up are hidden but stay registered for later
  // use.
  int32_t shown_count = n > kClientEntries ? kClientEntries + 1 : n;
  for (int32_t i = 0; i < registered; i++) {
    uifComponent* entry = s_wm.entries[i];
    if (entry == nullptr) continue;
    if (i < shown_count) {
      _uif_entry_show(entry);
    } else {
      _uif_entry_hide(entry);
    }
  }
  // The cascade can be opened when it has a client or an entry of the application to offer.
  if (n > 0 || application) {
    _uif_entry_sensitive(cascade);
  } else {
    _uif_entry_insensitive(cascade);
  }
  return 0;
}

// Answers 1 or 0 and sets the cascade to match. With a loaded menu its entries decide, and failing
// that the backend's count of clients.
int _uif_window_cascade_sensitivity(uifComponent* cascade) {
  if (cascade == nullptr) return 0;
  CascadeMenu_data* data = _uif_cascade_data(cascade);
  bool on = false;
  if (data != nullptr && data->menu != nullptr) {
    on = has_active_entries(data->menu) ||
         (be().NtWindowMenuClientCount != nullptr && be().NtWindowMenuClientCount(cascade) > 0);
  } else {
    const char* reference = _uif_reference_name(cascade);
    // No menu is loaded yet. A reference that differs from the cascade's own name is taken to
    // point to a menu, so the cascade must be open to use.
    on = cascade->name != nullptr && std::strcmp(reference, cascade->name) != 0;
  }
  if (on) {
    _uif_entry_sensitive(cascade);
  } else {
    _uif_entry_insensitive(cascade);
  }
  return on ? 1 : 0;
}

// Adds whatever is missing, found by name, in the order in which it should appear: separator, the
// three standard entries, separator, About, then the application's requests. Entries already in
// the menu stay as they are, so it may run again on the same menu.
uifComponent* _uif_build_help_menu(uifComponent* cascade) {
  listen();
  if (cascade == nullptr) return nullptr;
  CascadeMenu_data* data = _uif_cascade_data(cascade);
  uifComponent* menu = data != nullptr && data->menu != nullptr ? data->menu
                                                                 : _uif_load_cascade_menu(cascade, "Help");
  if (menu == nullptr) return nullptr;
  // Tested before the standard entries are added, so the separator lands right behind the
  // application's own entries, and is left out when there are none to divide off.
  if (has_active_entries(menu) && child_named(menu, "HelpSep") == nullptr) {
    _uif_add_separator(menu, "HelpSep");
  }
  struct Std {
    const char* name;
    int32_t class_id;
    const char* label;
    const char* help;
    uifCallbackFunc action;
  };
  static const Std kStd[] = {
      {"Contents", UIF_PUSH_BUTTON, "&Contents", "Displays online information contents",
       &help_contents},
      {"Search", UIF_POPUP_DEFER, "&Search for Help on", "Displays online information options",
       &help_search},
      {"How", UIF_PUSH_BUTTON, "&How To Use Help", "Displays online information for using Help",
       &help_how},
  };
  for (const Std& s : kStd) {
    if (child_named(menu, s.name) != nullptr) continue;
    uifComponent* entry =
        _uif_add_std_entry(menu, s.class_id, s.name, s.label, nullptr, s.help, 0, nullptr);
    if (entry != nullptr) _uif_add_callback(entry, UIF_REASON_ACTIVATE, s.action, nullptr, 0, 0);
  }
  // Unlike "HelpSep" this one needs no condition, as the standard entries above it are in the menu
  // by now.
  if (child_named(menu, "AboutSep") == nullptr) _uif_add_separator(menu, "AboutSep");
  if (child_named(menu, "About") == nullptr) {
    uifComponent* about = _uif_find_command("HelpAbout");
    // The 1 asks for the application name in the label. The entry gets no callback here; its
    // action comes from the "HelpAbout" command it is bound to.
    uifComponent* entry = _uif_add_std_entry(menu, UIF_POPUP_DEFER, "About", "&About", nullptr,
                                             "Displays version information", 1, about);
    if (entry != nullptr && about != nullptr) _uif_command_item_bind(entry);
  }
  for (const HelpEntry& h : s_help_entries) {
    // The entry is named after its command, so if a command was requested twice the first request
    // that yields an entry wins.
    if (child_named(menu, h.command.c_str()) != nullptr) continue;
    uifComponent* command = _uif_find_command(h.command.c_str());
    uifComponent* entry = _uif_add_std_entry_wide(
        menu, UIF_POPUP_DEFER, h.command.c_str(), h.has_label ? h.label.c_str() : nullptr, nullptr,
        h.has_help ? h.help.c_str() : nullptr, 0, command);
    if (entry == nullptr) continue;
    if (command != nullptr) _uif_command_item_bind(entry);
    // Made all the same, so that _uif_help_menu_set_entry can later find it, give it a label and
    // show it.
    if (!h.has_label) _uif_entry_hide(entry);
  }
  uifComponent* focus = _uif_find_command("HelpFocus");
  if (focus != nullptr) {
    // The command is not tied to one menu, and this function may run for several; without the
    // search help_focus would be attached again and one request would open help several times.
    bool attached = false;
    for (uifCallbackNode* n = focus->callbacks; n != nullptr; n = n->next) {
      attached = attached || n->function == &help_focus;
    }
    if (!attached) _uif_add_callback(focus, UIF_REASON_ACTIVATE, &help_focus, nullptr, 0, 0);
  }
  return menu;
}

int uif_add_help_button(const char* command) {
  if (command == nullptr || _uif_find_command(command) == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_add_help_button: name must be a command %s",
                          command != nullptr ? command : "");
    return 4;
  }
  // Just noted down: the entry appears when a Help menu is next built, and without a label it
  // starts hidden.
  s_help_entries.push_back({command, u"", false, u"", false});
  return 0;
}

// Changes the entry at once if a live Help menu has it, and otherwise keeps the request for the
// next build. Answers 4 if there is neither an entry nor a command of that name.
int _uif_help_menu_set_entry(const char* name, const ZelWchar* label, const ZelWchar* help) {
  if (name == nullptr) return 4;
  uifComponent* entry = _uif_find_component("Help", name, UIF_SPACE_LIVE);
  if (entry != nullptr) {
    if (label != nullptr) modify_one(entry, UIF_ATTR_VALUE, reinterpret_cast<intptr_t>(label));
    // The old help text is dropped even when no new one is given, so null removes it, while a null
    // label leaves the label as it was.
    _uif_attr_list_remove(&entry->attributes, UIF_ATTR_HELP_TEXT);
    // This field shares the text of the attribute just removed, so it must not keep the old
    // pointer.
    entry->help_text = nullptr;
    if (help != nullptr) {
      ZelWchar* copy = copy_of_ws(help);
      // The attribute and the field share the one copy, as they do for a new entry.
      _uif_attr_list_add(&entry->attributes, UIF_ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(copy));
      entry->help_text = copy;
    }
    // The entry may have been created hidden for want of a label.
    _uif_entry_show(entry);
    return 0;
  }
  if (_uif_find_command(name) == nullptr) return 4;
  HelpEntry h{name, label != nullptr ? label : u"", label != nullptr,
              help != nullptr ? help : u"", help != nullptr};
  s_help_entries.push_back(h);
  return 0;
}

// Works on a live entry alone. A request still waiting for its menu is not changed, and the answer
// is then 4.
int _uif_help_menu_hide_entry(const char* name) {
  uifComponent* entry = name != nullptr ? _uif_find_component("Help", name, UIF_SPACE_LIVE) : nullptr;
  if (entry == nullptr) return 4;
  _uif_entry_hide(entry);
  return 0;
}

void _uif_help_menus_reset() {
  // The texts are released first, because the map holds plain pointers and clearing it would not
  // free them.
  for (auto& [entry, data] : s_entries) free_entry(&data);
  s_entries.clear();
  s_help_entries.clear();
  free_titles();
  if (s_wm.entries != nullptr) XAR_FREE(&s_wm.entries);
  // Unlike _uif_window_menu_reset_data this drops the More Windows template too; more_template
  // then looks it up by name again.
  s_wm = uifWindowMenu{};
  // Makes app_upper fetch the application name anew.
  s_app_taken = false;
}
