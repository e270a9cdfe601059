// The smaller public calls: timeouts, dispatch and window queries,
// Scrollbar and Gauge settings, raising clients, help texts, selection
// policies, item counts, showing components in their window, and the
// pixmap drawing calls over the back end's primitives.
#include "uif/uifsrc/uifapi2.h"

#include <cstdio>
#include <map>

#include "foundation/getmem.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifclseam.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifmode.h"

namespace {

// A missing back end is replaced by a table of null pointers, so callers test just the one
// function they need and not the table. The lookup is repeated on each call, so a back end set
// later is picked up.
const uifBackend& be() {
  static const uifBackend none{};
  const uifBackend* b = _uif_backend();
  return b != nullptr ? *b : none;
}

const char* shown(const char* name) { return name != nullptr ? name : "(null)"; }

// Finds a live component. A null component name stands for the device itself, looked up under its
// own name; a null device finds nothing.
uifComponent* find(const char* device, const char* component) {
  if (device == nullptr) return nullptr;
  return _uif_find_component(device, component != nullptr ? component : device, UIF_SPACE_LIVE);
}

// Sends a one-entry attribute list to the class and passes its answer through. Nonzero means
// taken; the public setters turn that into 0 and a zero into 4.
int modify_one(uifComponent* c, int32_t id, intptr_t value) {
  uifAttribute a{id, value, 0};
  return _uif_class_modify_answer(c, &a, 1);
}

// ---- Timeouts ----

struct Timeout {
  // The record travels through the back end as the timer's integer argument, so it has to stay
  // allocated for as long as a timer is pending on it.
  uifTimeoutFunc function;
  void* user_data;
  int32_t interval;
  int32_t busy;
};

// Runs when a timer fires: calls the function, then either starts another timer with the same
// record or releases the record. No other code frees it once uif_add_timeout has succeeded.
void timeout_step(intptr_t data) {
  auto* record = reinterpret_cast<Timeout*>(data);
  int answer = 0;
  if (record->function != nullptr) {
    // The busy calls bracket the user function alone, so the busy state is over before the next
    // timer is started or deferred work runs.
    if (record->busy) _uif_busy_begin();
    answer = record->function(record->user_data);
    if (record->busy) _uif_busy_end(0);
  }
  // Only an answer of exactly 1 repeats the timeout. An answer of 2, a null function (answer stays
  // 0) or a timer that fails to start ends it.
  bool again = answer == 1 && be().NtAddTimeout != nullptr &&
               be().NtAddTimeout(&timeout_step, data, record->interval);
  // With a new timer pending the record belongs to that timer, so it is released only when none
  // was started.
  if (!again) rlsmem(record);
  _uif_run_deferred_work();
}

// ---- Help texts owned here ----

std::map<uifComponent*, ZelWchar*> s_help;
// Set when the destroy listener is registered, so repeated help text calls register it once.
// _uif_api2_reset leaves it set.
bool s_listening = false;

// Drops the help copy of a component that is being destroyed. Without this, s_help would keep a
// key to a dead record, which _uif_api2_reset would later follow.
void on_destroy(uifComponent* c, int32_t event) {
  if (event != UIF_DESTROY_COMPONENT) return;
  auto found = s_help.find(c);
  if (found == s_help.end()) return;
  // The field is cleared only while it still points at the copy held here; a text put there by
  // other code is left alone. This comes before the release so the record never points at freed
  // memory.
  if (c->help_text == found->second) c->help_text = nullptr;
  rlsmem(found->second);
  s_help.erase(found);
}

// ---- Pixmap drawing state ----

int32_t s_color = 0;
// Kept here and handed over together with the colour just before drawing, not at the moment it is
// set.
int32_t s_mode = 0;
// The answer of NtInitColors. Valid colour indexes run from 0 to one less than this, and the last
// one is used for clearing.
int32_t s_color_count = 0;
// True once NtInitColors has given a positive count. While it is false, choosing a colour and
// clearing are refused.
bool s_colors = false;
bool s_chosen = false;  // a colour was chosen or a clear ran

// Called first by the drawing functions so the back end draws with the current colour and mode.
// Until a colour has been chosen or a clear has run, nothing is sent and the back end keeps its
// own settings, even if a mode was set.
void hand_state() {
  if (s_chosen && be().NtSetDrawColorAndMode != nullptr) be().NtSetDrawColorAndMode(s_color, s_mode);
}

// Decides from the direct parent alone. In a menu bar only a CascadeButton counts; in a menu the
// classes listed below do. A PushButton under another kind of parent is therefore not a menu
// element.
bool is_menu_element(uifComponent* c) {
  uifComponent* parent = c->parent;
  if (parent == nullptr) return false;
  if (parent->class_id == UIF_MENU_BAR) return c->class_id == UIF_CASCADE_BUTTON;
  if (parent->class_id != UIF_MENU) return false;
  switch (c->class_id) {
    case UIF_PUSH_BUTTON:
    case UIF_CHECK_BUTTON:
    case UIF_RADIO_BUTTON:
    case UIF_POPUP_BUTTON:
    case UIF_POPUP_DEFER:
    case UIF_CASCADE_BUTTON:
    case UIF_SEPARATOR: return true;
    default: return false;
  }
}

// Shared by both public visibility calls. The answer is 0 only when the state was changed; a
// missing component, a menu element and a request for the present state all give 4.
int set_visible(const char* device, const char* component, int32_t visible) {
  uifComponent* c = find(device, component);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "uif_set_wind_comp_visible: Invalid component %s@%s",
                          shown(component), shown(device));
    return 4;
  }
  if (is_menu_element(c)) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "uif_set_wind_comp_visible: Invalid menu element %s@%s",
                          shown(component), shown(device));
    return 4;
  }
  int32_t state = visible ? 1 : 0;
  // Both sides are reduced to 0 or 1 first, so a request of 5 on a component that is already shown
  // counts as the same state.
  if ((c->shown_in_window ? 1 : 0) == state) {
    _uif_print_diagnostic(UIF_DIAG_MESSAGE, "uif_set_wind_comp_visible: set to same state %s@%s",
                          shown(component), shown(device));
    return 4;
  }
  // The class is told while the record still holds the old state; the field is updated afterwards.
  modify_one(c, UIF_ATTR_SHOWN_IN_WINDOW, state);
  c->shown_in_window = state;
  return 0;
}

// Scrollbar and Gauge calls reach only their own class.
uifComponent* of_class(const char* device, const char* component, int32_t class_id,
                       const char* error) {
  // The error text must hold exactly two %s, filled with the device first and the component
  // second.
  uifComponent* c = find(device, component);
  if (c == nullptr || c->class_id != class_id) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, error, shown(device), shown(component));
    return nullptr;
  }
  return c;
}

// Reads one Scrollbar attribute for the public getters. On failure the answer is 4 and the
// caller's variable is not written.
int scroll_inquire(const char* device, const char* component, int32_t id, int32_t* out,
                   const char* error) {
  uifComponent* c = of_class(device, component, UIF_SCROLLBAR, error);
  if (c == nullptr) return 4;
  // The class writes its answer through a pointer carried in the attribute value, so it needs a
  // full intptr_t here; the result is narrowed to 32 bits only when stored.
  intptr_t value = 0;
  uifAttribute a{id, reinterpret_cast<intptr_t>(&value), 0};
  if (!_uif_class_inquire_answer(c, &a, 1)) return 4;
  if (out != nullptr) *out = static_cast<int32_t>(value);
  return 0;
}

}  // namespace

// Starts a timeout and returns 0, or 4 when there is no memory or no timer. On success the record
// passes to timeout_step, which reuses the same interval for repeats.
int uif_add_timeout(uifTimeoutFunc function, void* user_data, int32_t interval, int32_t busy) {
  auto* record = static_cast<Timeout*>(getmem(sizeof(Timeout)));
  if (record == nullptr) return 4;
  *record = Timeout{function, user_data, interval, busy};
  if (be().NtAddTimeout == nullptr ||
      !be().NtAddTimeout(&timeout_step, reinterpret_cast<intptr_t>(record), interval)) {
    rlsmem(record);  // a timeout whose timer cannot start is released at once
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_add_timeout: could not start the timer");
    return 4;
  }
  return 0;
}

// The names handed out are pointers into the component records, not copies. Without a component in
// dispatch, the requested outputs are set to null.
uifComponent* uif_get_dispatch_component(const char** device, const char** component) {
  uifComponent* c = _uif_dispatching_component();
  if (device != nullptr) *device = c != nullptr && c->device != nullptr ? c->device->name : nullptr;
  if (component != nullptr) *component = c != nullptr ? c->name : nullptr;
  return c;
}

// Names the popup that is in front, or gives null.
const char* _uif_current_popup_name() {
  const uifClassSeams* seams = _uif_class_seams();
  // While a macro is pending, the top blocking popup decides alone. If there is none the answer is
  // null, and the component in dispatch is not consulted.
  if (seams->macro_pending != nullptr && seams->macro_pending()) {
    uifComponent* top = seams->top_blocking_popup != nullptr ? seams->top_blocking_popup() : nullptr;
    return top != nullptr ? top->name : nullptr;
  }
  uifComponent* c = _uif_dispatching_component();
  uifComponent* device = c != nullptr ? c->device : nullptr;
  // A component in dispatch counts only if its device is a popup; one in a client window gives
  // null, which lets _uif_current_window_name go on to the focus client.
  return device != nullptr && device->class_id == UIF_POPUP ? device->name : nullptr;
}

const char* uif_get_focus_client_name() {
  uifComponent* focus = _uif_get_focus_client();
  return focus != nullptr ? focus->name : nullptr;
}

// A popup takes precedence over the client with the focus. The result is null when there is
// neither.
const char* _uif_current_window_name() {
  const char* popup = _uif_current_popup_name();
  return popup != nullptr ? popup : uif_get_focus_client_name();
}

int32_t uif_get_trail_sub_version() { return _uif_played_trail_sub_version(); }

void uif_print_version() {
  std::printf("Uif version %s\n", "U-03-67");
  // Flushed so that the line appears at once even when standard output is buffered.
  std::fflush(stdout);
}

int uif_set_debug_menus(int32_t value) {
  return be().XpSetDebugMenus != nullptr ? be().XpSetDebugMenus(value) : 0;
}

int uif_trail_is_playing() { return _uif_get_trail_mode() != 0; }

int uif_scrollbar_get_reason(const char* device, const char* component, int32_t* action) {
  return scroll_inquire(device, component, UIF_ATTR_SCROLL_ACTION, action,
                        "Error: scrollbar get reason on wrong/missing component (%s,%s)");
}

int uif_scrollbar_get_position(const char* device, const char* component, int32_t* value) {
  return scroll_inquire(device, component, UIF_ATTR_SCROLL_VALUE, value,
                        "Error: scrollbar get position on wrong/missing component (%s,%s)");
}

// The value is not compared with the scrollbar's limits here; the class receives it as given.
int uif_scrollbar_set_position(const char* device, const char* component, int32_t value) {
  uifComponent* c =
      of_class(device, component, UIF_SCROLLBAR,
               "Error: scrollbar set position on wrong/missing component (%s,%s)");
  if (c == nullptr) return 4;
  return modify_one(c, UIF_ATTR_SCROLL_VALUE, value) ? 0 : 4;
}

int uif_scrollbar_set_params(const char* device, const char* component, int32_t minimum,
                             int32_t maximum, int32_t increment, int32_t page_increment,
                             int32_t value) {
  uifComponent* c =
      of_class(device, component, UIF_SCROLLBAR,
               "Error: scrollbar set parameters on wrong/missing component (%s,%s)");
  if (c == nullptr) return 4;
  // The five settings go in one modify call, so the class gets the value and its limits together.
  // The value stands ahead of the limits in the list.
  uifAttribute a[] = {{UIF_ATTR_SCROLL_VALUE, value, 0},
                      {UIF_ATTR_SCROLL_MIN, minimum, 0},
                      {UIF_ATTR_SCROLL_MAX, maximum, 0},
                      {UIF_ATTR_SCROLL_INCREMENT, increment, 0},
                      {UIF_ATTR_SCROLL_PAGE, page_increment, 0}};
  return _uif_class_modify_answer(c, a, 5) ? 0 : 4;
}

// The percentage is passed on without a range check.
int uif_gauge_set_position(const char* device, const char* component, int32_t percent) {
  uifComponent* c = of_class(device, component, UIF_GAUGE,
                             "Error: gauge set position on wrong/missing component (%s,%s)");
  if (c == nullptr) return 4;
  return modify_one(c, UIF_ATTR_GAUGE_POSITION, percent) ? 0 : 4;
}

// Looks the name up directly as a live top-level window. An unknown name is reported as an error,
// a window that is not a client as a warning, and both give 4.
int uif_raise(const char* window) {
  uifComponent* device = window != nullptr ? _uif_db_find(UIF_SPACE_LIVE, window) : nullptr;
  if (device == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_raise: Invalid window name %s", shown(window));
    return 4;
  }
  if (device->class_id != UIF_CLIENT) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "uif_raise: Invalid window type %s", shown(window));
    return 4;
  }
  return modify_one(device, UIF_ATTR_RAISE, 1) ? 0 : 4;
}

int uif_option_menu_get_selection(const char* device, const char* component, int32_t* position,
                                  const ZelWchar** text) {
  // The outputs are reset before the first check, so each failure path leaves -1 and null behind.
  if (position != nullptr) *position = -1;
  if (text != nullptr) *text = nullptr;
  uifComponent* c = find(device, component);
  if (c == nullptr || c->class_id != UIF_OPTION_BUTTON) {
    _uif_print_diagnostic(
        UIF_DIAG_ERROR,
        "Tried to get option list information on component which wasn't option list - %s:%s .",
        shown(device), shown(component));
    return 4;
  }
  // The class answers one {0, index} pair, or none without a selection.
  intptr_t pair = 0;
  uifAttribute ask{UIF_ATTR_OPTION_SELECTION, reinterpret_cast<intptr_t>(&pair), 0};
  if (!_uif_class_inquire_answer(c, &ask, 1) || pair == 0) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "No selection in option menu %s:%s .", shown(device),
                          shown(component));
    return 4;
  }
  // The index is the second number of the pair: {0, 3} means position 3.
  int32_t index = reinterpret_cast<const int32_t*>(pair)[1];
  intptr_t name = 0;
  // The text query passes the index in the third field of the attribute. If the class writes
  // nothing, name stays 0 and the caller gets a null text with the position.
  uifAttribute entry{UIF_ATTR_ENTRY_TEXT, reinterpret_cast<intptr_t>(&name), index};
  _uif_class_inquire_answer(c, &entry, 1);
  if (position != nullptr) *position = index;
  // The class's own pointer is handed out; no copy is made here.
  if (text != nullptr) *text = reinterpret_cast<const ZelWchar*>(name);
  return 0;
}

// Gives an InputTable or List its own help text. The component's field and the entry in s_help
// share one copy, and s_help is what owns it.
int uif_set_help_text(const char* device, const char* component, const ZelWchar* text) {
  uifComponent* c = find(device, component);
  if (c == nullptr || (c->class_id != UIF_INPUT_TABLE && c->class_id != UIF_LIST)) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_set_help_text: (%s@%s) invalid component",
                          shown(component), shown(device));
    return 4;
  }
  // The listener must be in place before a copy is stored, or the destruction of the component
  // would leave its entry behind.
  if (!s_listening) {
    _uif_add_destroy_listener(&on_destroy);
    s_listening = true;
  }
  auto found = s_help.find(c);
  ZelWchar* old = found != s_help.end() ? found->second : nullptr;
  // The new copy is made before the old one is released at the end, so a caller may pass the
  // component's present help text back in.
  ZelWchar* copy = _uif_dup_wstring(text);
  c->help_text = copy;
  if (copy != nullptr) {
    s_help[c] = copy;
  } else {
    // Without a copy there is nothing to own, so the entry goes and the field is left null.
    s_help.erase(c);
  }
  rlsmem(old);
  // Comes last, when the field already holds the new text and the old one is gone.
  _uif_show_help_text(c, 2);
  return 0;
}

int uif_set_selection_policy(const char* device, const char* component, int32_t policy) {
  // The accepted values are 0, 1, 2 and 4; 3 is refused. This is checked before the component is
  // looked up, so a bad policy is reported even for an unknown component.
  if (policy != 0 && policy != 1 && policy != 2 && policy != 4) {
    _uif_print_diagnostic(
        UIF_DIAG_WARNING,
        "Warning: uif_set_selection_policy: Invalid selection policy %d requested for (%s,%s)",
        policy, shown(device), shown(component));
    return 4;
  }
  uifComponent* c = find(device, component);
  bool takes = c != nullptr && (c->class_id == UIF_LIST || c->class_id == UIF_INPUT_TABLE ||
                                c->class_id == UIF_TREE || c->class_id == UIF_GRAPH);
  if (!takes) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "Warning: uif_set_selection_policy: Invalid component (%s,%s)",
                          shown(device), shown(component));
    return 4;
  }
  return modify_one(c, UIF_OPT_SELECT_POLICY, policy) ? 0 : 4;
}

// Asks the class for its number of items, optionally for one table cell named in the options.
// Returns -1 if the component is missing or the class does not answer.
int32_t uif_get_item_count(const char* device, const char* component, const uifAttribute* options,
                           int32_t count) {
  uifComponent* c = find(device, component);
  if (c == nullptr) return -1;
  const uifCellPos* cell = nullptr;
  // With several cell options the last one counts. A null option list is allowed whatever the
  // count says.
  for (int32_t i = 0; options != nullptr && i < count; i++) {
    if (options[i].id == UIF_OPT_ITEM_CELL) cell = reinterpret_cast<const uifCellPos*>(options[i].value);
  }
  // Starting at -1 means a class that accepts the query without writing a count also yields -1.
  intptr_t n = -1;
  uifAttribute query[2];
  int32_t used = 0;
  uifCellPos one_based{0, 0};
  if (cell != nullptr) {
    // Callers count cells from 0, the class from 1: column 0, row 2 becomes column 1, row 3. The
    // shifted copy leaves the caller's cell unchanged.
    one_based = uifCellPos{cell->column + 1, cell->row + 1};
    query[used++] = {54, reinterpret_cast<intptr_t>(&one_based), 0};
  }
  // The cell, if there is one, precedes the count query, so the list has two entries with a cell
  // and one without.
  query[used++] = {UIF_ATTR_ITEM_COUNT, reinterpret_cast<intptr_t>(&n), 0};
  if (!_uif_class_inquire_answer(c, query, used)) return -1;
  return static_cast<int32_t>(n);
}

int uif_set_wind_comp_visible(const char* device, const char* component, int32_t visible) {
  return set_visible(device, component, visible);
}

int uif_set_comp_visible(const char* device, const char* component, int32_t visible) {
  return set_visible(device, component, visible);
}

int uif_send_flag_4100(const char* device, const char* component) {
  uifComponent* c = find(device, component);
  if (c == nullptr) return 4;
  return modify_one(c, UIF_ATTR_NO_EFFECT, 1) ? 0 : 4;
}

int uif_named_hook(const char* name) {
  char kept[20] = {0};
  // At most 19 characters are taken. The array starts zeroed, so the twentieth byte always ends
  // the text; a null name gives an empty one.
  for (int i = 0; name != nullptr && i < 19 && name[i] != 0; i++) kept[i] = name[i];
  if (be().NtNamedHook != nullptr) be().NtNamedHook(kept);
  return 4;
}

intptr_t uif_pixmap_get_window_ptr(const char* device, const char* component) {
  uifComponent* c = find(device, component);
  // The class is checked before class_data is cast, because only Graphics and Pixmap components
  // are taken to hold uifGraphicsData. The data may also be absent, which gives 0.
  if (c == nullptr || (c->class_id != UIF_GRAPHICS && c->class_id != UIF_PIXMAP) ||
      c->class_data == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_MESSAGE, "uif_pixmap_get_window_ptr: Invalid component %s@%s",
                          shown(component), shown(device));
    return 0;
  }
  return static_cast<uifGraphicsData*>(c->class_data)->window;
}

// Copies the sizes from the same data that uif_pixmap_get_window_ptr reads. On failure neither
// output is written.
int uif_pixmap_get_sizes(const char* device, const char* component, int32_t* width,
                         int32_t* height) {
  uifComponent* c = find(device, component);
  if (c == nullptr || (c->class_id != UIF_GRAPHICS && c->class_id != UIF_PIXMAP) ||
      c->class_data == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_MESSAGE, "uif_pixmap_get_sizes: Invalid component %s@%s",
                          shown(component), shown(device));
    return 4;
  }
  auto* data = static_cast<uifGraphicsData*>(c->class_data);
  if (width != nullptr) *width = data->width;
  if (height != nullptr) *height = data->height;
  return 0;
}

// The first call that yields colours fixes the set: later calls return the same count and ignore
// their arguments. After a count of 0 another attempt is made.
int32_t uif_pixmap_init_colors(int32_t count, const NtColorSpec* colors) {
  if (!s_colors) {
    s_color_count = be().NtInitColors != nullptr ? be().NtInitColors(count, colors) : 0;
    s_colors = s_color_count > 0;
  }
  return s_color_count;
}

void* uif_pixmap_create(int32_t width, int32_t height) {
  return be().NtCreateMemoryDC != nullptr ? be().NtCreateMemoryDC(width, height) : nullptr;
}

void uif_pixmap_free(void* pixmap) {
  if (be().NtFreeMemoryDC != nullptr) be().NtFreeMemoryDC(pixmap);
}

// Returns the index that was current before the call, so a caller can restore it later.
int32_t uif_pixmap_set_color(int32_t index) {
  int32_t previous = s_color;
  if (!s_colors) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_pixmap_set_color: Invalid color set");
    return previous;
  }
  // With 16 colours, 0 to 15 are accepted; other indexes are ignored without a message. Choosing
  // the current index again changes nothing, s_chosen included.
  if (index < 0 || index >= s_color_count || index == s_color) return previous;
  s_color = index;
  s_chosen = true;
  return previous;
}

// Returns the current colour index, whatever it is. Without initialized colours it reports an
// error but still answers.
int32_t uif_pixmap_get_grey() {
  if (!s_colors) _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_pixmap_get_grey: Colors not initialized");
  return s_color;
}

// Stores the mode unchecked and returns the former one. The back end learns of it at the next
// drawing call.
int32_t uif_pixmap_set_mode(int32_t mode) {
  int32_t previous = s_mode;
  s_mode = mode;
  return previous;
}

int32_t uif_pixmap_get_mode() { return s_mode; }

// Like the other drawing calls, hands over colour and mode first and returns the back end's
// answer, or 0 when it lacks the primitive.
int uif_pixmap_fill_rect(void* pixmap, int32_t x, int32_t y, int32_t width, int32_t height) {
  hand_state();
  return be().NtPixmapFillRect != nullptr ? be().NtPixmapFillRect(pixmap, x, y, width, height) : 0;
}

int uif_pixmap_set_points(void* pixmap, int32_t count, const NtPixmapPoint* points) {
  hand_state();
  return be().NtPixmapSetPoints != nullptr ? be().NtPixmapSetPoints(pixmap, count, points) : 0;
}

// Draws straight to a window handle, where the fill and point calls take a pixmap.
int uif_pixmap_draw_line(intptr_t window, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  hand_state();
  return be().NtDrawLine != nullptr ? be().NtDrawLine(window, x1, y1, x2, y2) : 0;
}

int uif_pixmap_copy_to_window(void* pixmap, int32_t x, int32_t y, int32_t width, int32_t height,
                              intptr_t window, int32_t to_x, int32_t to_y) {
  hand_state();
  return be().NtPixmapCopyToWindow != nullptr
             ? be().NtPixmapCopyToWindow(pixmap, x, y, width, height, window, to_x, to_y)
             : 0;
}

// Needs initialized colours, since the clearing colour is the last of the set: index 15 of 16.
int uif_pixmap_clear_window(void* pixmap) {
  if (!s_colors) {
    _uif_print_diagnostic(UIF_DIAG_MESSAGE, "uif_pixmap_clear_window: Colors not initialized");
    return 0;
  }
  // The clear uses the last colour in mode 0; the chosen ones hold again after.
  if (be().NtSetDrawColorAndMode != nullptr) be().NtSetDrawColorAndMode(s_color_count - 1, 0);
  int answer = be().NtPixmapClear != nullptr ? be().NtPixmapClear(pixmap) : 0;
  // The back end now holds the clearing colour, so the next drawing call must send the chosen
  // colour and mode again, even if no colour was ever picked.
  s_chosen = true;
  return answer;
}

void _uif_api2_reset() {
  for (auto& entry : s_help) {
    // The field is cleared before its text is released, and only if it still points at that text.
    // The keys are live records because on_destroy removes those that go away.
    if (entry.first->help_text == entry.second) entry.first->help_text = nullptr;
    rlsmem(entry.second);
  }
  s_help.clear();
  s_color = 0;
  s_mode = 0;
  s_color_count = 0;
  s_colors = false;
  s_chosen = false;
}
