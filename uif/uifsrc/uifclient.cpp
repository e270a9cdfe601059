// The Client class's core side, the client stack (Clients in the order of
// their first showing) and the focus client with its menu bar.
#include <cstdio>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifclasses.h"
#include "uif/uifsrc/uifclpriv.h"
#include "uif/uifsrc/uifclseam.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifmode.h"
#include "uif/uifsrc/uifseam.h"
#include "uif/uifsrc/uifvalue.h"

namespace {

// Holds Clients that client_manage has shown, without owning them. An entry is dropped on unmanage
// or through the destroy listener, so the stack does not keep pointers to destroyed components.
std::vector<uifComponent*> s_stack;
uifComponent* s_focus = nullptr;
bool s_listening = false;

// Without a back end this yields an empty table, so callers need to test only the operation
// pointer they want. The table is looked up on each call, not remembered.
const uifBackend& be() {
  static const uifBackend none{};
  const uifBackend* b = _uif_backend();
  return b != nullptr ? *b : none;
}

// Strips the inherit flag for comparing codes; the attribute itself keeps it when passed on to the
// back end.
int32_t id_of(const uifAttribute& a) { return a.id & ~UIF_INHERIT_BIT; }

// Null for a null component or one of another class, which lets the public getters take any
// component.
uifClientData* data_of(uifComponent* c) {
  return c != nullptr && c->class_id == UIF_CLIENT ? static_cast<uifClientData*>(c->class_data)
                                                   : nullptr;
}

// The slot's old text is released before the new one is copied, so the value must not point at the
// slot's own text.
void replace_text(ZelWchar** slot, intptr_t value) {
  rlsmem(*slot);
  *slot = _uif_dup_wstring(reinterpret_cast<const ZelWchar*>(value));
}

// Stopping at the first match is enough, since client_manage pushes a Client only when it is not
// on the stack yet.
void remove_from_stack(uifComponent* c) {
  for (size_t i = 0; i < s_stack.size(); i++) {
    if (s_stack[i] == c) {
      s_stack.erase(s_stack.begin() + static_cast<long>(i));
      return;
    }
  }
}

bool on_stack(uifComponent* c) {
  for (uifComponent* each : s_stack) {
    if (each == c) return true;
  }
  return false;
}

// A Client going away leaves the stack and stops being the focus client.
void on_destroy(uifComponent* c, int32_t event) {
  if (event != UIF_DESTROY_COMPONENT) return;
  remove_from_stack(c);
  if (s_focus == c) s_focus = nullptr;
}

// Registers on_destroy once per process; the flag stays set when the stack is cleared, so later
// calls add no second listener.
void listen() {
  if (s_listening) return;
  _uif_add_destroy_listener(&on_destroy);
  s_listening = true;
}

// Title, icon title, image and menu bar name are kept in the core record; the other attributes go
// to the back end.
void* client_create(void* parent, const char* name, uifComponent* c, uifAttribute* a, int32_t n) {
  auto* data = static_cast<uifClientData*>(getmem(sizeof(uifClientData)));
  if (data == nullptr) return nullptr;
  data->component = c;
  std::vector<uifAttribute> rest;
  for (int32_t i = 0; i < n; i++) {
    switch (id_of(a[i])) {
      case UIF_ATTR_TITLE: replace_text(&data->title, a[i].value); break;
      case UIF_ATTR_ICON_TITLE: replace_text(&data->icon_title, a[i].value); break;
      case UIF_ATTR_IMAGE: replace_text(&data->image, a[i].value); break;
      case UIF_ATTR_USE_MENU_BAR: {
        const auto* text = reinterpret_cast<const ZelWchar*>(a[i].value);
        rlsmem(data->menu_bar);
        data->menu_bar = nullptr;
        if (text != nullptr) {
          // Reserves four bytes per wide character plus the terminator: a name of 10 characters
          // gets 41 bytes.
          data->menu_bar = static_cast<char*>(getmem(zel_wstrlen(text) * 4 + 1));
          if (data->menu_bar != nullptr) wstostr(data->menu_bar, text);
        }
        break;
      }
      default: rest.push_back(a[i]);
    }
  }
  // Attached before the back end runs, so that getters such as _uif_client_title already answer
  // while the window is being created.
  c->class_data = data;
  void* handle = be().NtCreateClient != nullptr
                     ? be().NtCreateClient(parent, name, c, rest.data(),
                                           static_cast<int32_t>(rest.size()))
                     : nullptr;
  // With no handle the record is detached and released with its texts, so the component is not
  // left pointing at freed memory.
  if (handle == nullptr) {
    c->class_data = nullptr;
    rlsmem(data->title);
    rlsmem(data->icon_title);
    rlsmem(data->image);
    rlsmem(data->menu_bar);
    rlsmem(data);
  }
  listen();
  return handle;
}

// Updates the stored titles first, then hands the full attribute list, titles included, to the
// back end, whose answer is returned.
int client_modify(uifComponent* c, void* handle, uifAttribute* a, int32_t n) {
  uifClientData* data = data_of(c);
  for (int32_t i = 0; data != nullptr && i < n; i++) {
    if (id_of(a[i]) == UIF_ATTR_TITLE) replace_text(&data->title, a[i].value);
    if (id_of(a[i]) == UIF_ATTR_ICON_TITLE) replace_text(&data->icon_title, a[i].value);
  }
  return be().NtModifyClient != nullptr ? be().NtModifyClient(c, handle, a, n) : 0;
}

// Asks the back end for one attribute at a time, so a failure makes the answer 0 but the remaining
// attributes are still filled in.
int client_inquire(uifComponent* c, void* handle, uifAttribute* a, int32_t n) {
  int answer = 1;
  for (int32_t i = 0; i < n; i++) {
    if (id_of(a[i]) == UIF_ATTR_SHELL_WINDOW) {
      auto* out = reinterpret_cast<intptr_t*>(a[i].value);
      if (out != nullptr) *out = be().NtGetShellWindow != nullptr ? be().NtGetShellWindow() : 0;
      continue;
    }
    if (be().Nt_standard_inquire == nullptr || !be().Nt_standard_inquire(c, handle, &a[i], 1)) {
      answer = 0;
    }
  }
  return answer;
}

// Cuts a title at its first line end; 1 when it had one.
bool cut_at_line_end(ZelWchar* text) {
  if (text == nullptr) return false;
  for (ZelWchar* p = text; *p != 0; p++) {
    if (*p == u'\n' || *p == u'\r') {
      *p = 0;
      return true;
    }
  }
  return false;
}

// Runs before the window is shown. "Part\nA" becomes "Part"; a title that starts with a line end
// becomes empty, not null, and so does not get the substitute.
void settle_titles(uifComponent* c, uifClientData* data) {
  const char* name = c->name != nullptr ? c->name : "(null)";
  if (cut_at_line_end(data->title)) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "<CR> in window title for %s (truncated)", name);
  }
  if (data->title == nullptr) {
    // With debugging on, a missing title is reported and stays null; otherwise a single space
    // stands in for it.
    if (_uif_debug_level() != 0) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Device has no window title: %s", name);
    } else {
      data->title = _uif_dup_wstring(u" ");
    }
  }
  if (cut_at_line_end(data->icon_title)) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "<CR> in icon title for %s (truncated)", name);
  }
}

int client_manage(void* handle, uifComponent* c) {
  uifClientData* data = data_of(c);
  if (data == nullptr) return 0;
  settle_titles(c, data);
  if (be().NtManageClient == nullptr || !be().NtManageClient(handle, c)) return 0;
  // Managing an already shown Client only refreshes the menu. After a successful unmanage the flag
  // is 0 again, so the next showing notifies the trail link and puts the Client at the end of the
  // stack.
  if (!data->shown) {
    const uifSeams* seams = _uif_seams();
    if (seams->trail_window_opened != nullptr) seams->trail_window_opened(c);
    if (!on_stack(c)) s_stack.push_back(c);
    data->shown = 1;
  }
  _uif_refresh_window_menu();
  return 1;
}

int client_unmanage(void* handle, uifComponent* c) {
  uifClientData* data = data_of(c);
  // Taken off before the menu refresh, so that a menu built from the stack no longer finds this
  // Client.
  remove_from_stack(c);
  if (!s_stack.empty()) {
    _uif_refresh_window_menu();
  } else {
    _uif_set_focus_client(nullptr);
  }
  int answer = be().NtUnmanageClient != nullptr ? be().NtUnmanageClient(handle, c) : 0;
  if (answer && data != nullptr) data->shown = 0;
  // In trail mode the focus follows the Client the back end reports as active, asked for only
  // after the unmanage call. Otherwise s_focus may still name the removed Client, which
  // _uif_get_focus_client then hides.
  if (_uif_get_trail_mode() && !s_stack.empty() && be().NtGetActiveClient != nullptr) {
    uifComponent* active = be().NtGetActiveClient();
    if (active != nullptr) _uif_set_focus_client(active);
  }
  return answer;
}

// The back end goes first, while the record and its texts are still reachable through the
// component; only then are they released.
int client_destroy(void* handle, uifComponent* c) {
  int answer = be().NtDestroyClient != nullptr ? be().NtDestroyClient(handle, c) : 0;
  uifClientData* data = data_of(c);
  if (data != nullptr) {
    rlsmem(data->icon_title);
    rlsmem(data->title);
    rlsmem(data->image);
    rlsmem(data->menu_bar);
    rlsmem(data);
    c->class_data = nullptr;
  }
  return answer;
}

const uifClassOps kClientOps{&client_create, &client_modify,   &client_inquire,
                             &client_manage, &client_unmanage, &client_destroy};

}  // namespace

const uifClassOps* _uif_client_class_ops() { return &kClientOps; }

void _uif_client_stack_init() {
  s_stack.clear();
  s_focus = nullptr;
  listen();
}

// The returned array is the vector's own storage: it is valid only until a Client is next added or
// removed, and may be null when the count is 0.
uifComponent* const* _uif_client_stack(int32_t* count) {
  if (count != nullptr) *count = static_cast<int32_t>(s_stack.size());
  return s_stack.data();
}

// Answers 0 without touching the menus when the focus is unchanged, else 1. A null client, one
// without a menu bar name, or a missing load link brings back the main menu bar.
int _uif_set_focus_client(uifComponent* client) {
  if (client == s_focus) return 0;
  listen();
  s_focus = client;
  const uifClassSeams* seams = _uif_class_seams();
  uifClientData* data = data_of(client);
  if (data != nullptr && data->menu_bar != nullptr && seams->load_menubar != nullptr) {
    seams->load_menubar(data->menu_bar);
  } else if (seams->restore_main_menubar != nullptr) {
    seams->restore_main_menubar();
  }
  _uif_refresh_window_menu();
  return 1;
}

// Answers null unless the focus Client is also on the stack, so one that is not shown is not
// reported.
uifComponent* _uif_get_focus_client() { return on_stack(s_focus) ? s_focus : nullptr; }

void uif_dump_client_stack() {
  std::fprintf(stderr, "\nUIF Client Stack: %d active clients", static_cast<int>(s_stack.size()));
  int focus_at = 0;
  for (size_t i = 0; i < s_stack.size(); i++) {
    uifClientData* data = data_of(s_stack[i]);
    // Positions are counted from 1, leaving 0 to mean that the focus Client was not found.
    if (s_stack[i] == s_focus) focus_at = static_cast<int>(i) + 1;
    // Skipped Clients keep their number: with the second of three untitled, the list shows 1 and
    // 3.
    if (data == nullptr || data->title == nullptr) continue;
    char title[1024];
    title[0] = 0;
    // At four bytes per character, 254 characters need 1016 bytes plus the terminator, which fits
    // the 1024; longer titles print as empty.
    if (zel_wstrlen(data->title) < 255) wstostr(title, data->title);
    std::fprintf(stderr, "\nClient %d : Title %s", static_cast<int>(i) + 1, title);
  }
  if (s_focus == nullptr) {
    std::fprintf(stderr, "\nNo current focus set");
  } else if (focus_at > 0) {
    std::fprintf(stderr, "\nCurrent Focus: Client %d", focus_at);
  } else {
    std::fprintf(stderr, "\nError: Current Focus Client not in stack");
  }
  std::fflush(stderr);
}

const ZelWchar* _uif_client_title(uifComponent* client) {
  uifClientData* data = data_of(client);
  return data != nullptr ? data->title : nullptr;
}

// Falls back to the window title, which may itself be null.
const ZelWchar* _uif_client_icon_title(uifComponent* client) {
  uifClientData* data = data_of(client);
  if (data == nullptr) return nullptr;
  return data->icon_title != nullptr ? data->icon_title : data->title;
}

intptr_t _uif_client_bitmap(uifComponent* client) {
  uifClientData* data = data_of(client);
  if (data == nullptr || data->image == nullptr) return 0;
  void* handle = client->widget != nullptr ? client->widget->handle : nullptr;
  return _uif_get_pixmap(handle, data->image);
}

// Only the label and user font attributes are accepted; others answer 0. A component without an
// attribute array is looked up with a count of 0.
intptr_t _uif_client_font(uifComponent* client, int32_t attribute) {
  if (client == nullptr || (attribute != UIF_ATTR_LABEL_FONT && attribute != UIF_ATTR_USER_FONT)) {
    return 0;
  }
  int32_t n = client->attributes != nullptr ? XAR_COUNT(&client->attributes) : 0;
  return _uif_font_from_attributes(attribute, client->attributes, n);
}

// Focus moves first, so the action run by the dispatch already sees this Client as focus. The
// event is dispatched even when the focus did not change.
int _uif_activate_client(void*, uifComponent* client) {
  if (client == nullptr) return 0;
  _uif_set_focus_client(client);
  return _uif_dispatch_event(client, UIF_REASON_ACTIVATE, nullptr);
}

void _uif_client_activate_cb(void* component, intptr_t, uifCallbackInfo* info) {
  auto* client = static_cast<uifComponent*>(component);
  // The component argument wins; the callback record is consulted only when that is null.
  if (client == nullptr && info != nullptr) client = info->component;
  _uif_activate_client(nullptr, client);
}

// Does nothing: Clients enter the stack through client_manage alone.
void _uif_client_stack_note_window(uifComponent*) {}

// Leaves s_listening set, because the destroy listener stays registered.
void _uif_client_state_reset() {
  s_stack.clear();
  s_focus = nullptr;
}
