// Values, catalogue messages, toggles, sensitivity and list items: each
// call finds its component by name in the live space, checks its class and
// passes an attribute array to the class's modify or inquire.
#include "uif/uifsrc/uifvalue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/pathforms.h"
#include "foundation/getmem.h"
#include "foundation/print.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "messages/msgformat.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifseam.h"
#include "uif/uifsrc/uiftext.h"

namespace {

// Translates between the values callers use and what components hold: numbers and text for panels,
// slash and backslash paths, selection records and plain arrays. Messages are formatted first,
// then take the same route as set values, and are reported to the trail. Text and list getters
// mostly answer through file-level buffers, so a returned pointer holds only until the next call
// that fills the same buffer, or the reset. A panel setter stores the value in the class data
// before it shows the text, and the getter relies on that to give back the exact number.
constexpr int32_t kMessageRoom = 4096;
std::u16string s_answer;      // uif_get_value's text answers
std::u16string s_item;        // _uif_item_text's answer
std::u16string s_first_line;  // _uif_text_first_line's shared buffer
std::vector<int32_t> s_positions;         // uif_list_get_selections' answer
std::vector<std::u16string> s_names;      // uif_list_get_selected_items' answer
// These point into s_names, so the two are cleared and filled together.
std::vector<ZelWchar*> s_name_pointers;

// A null component means the device itself, which is looked up under its own name twice. A null
// device finds nothing.
uifComponent* find(const char* device, const char* component) {
  if (device == nullptr) return nullptr;
  return _uif_find_component(device, component != nullptr ? component : device, UIF_SPACE_LIVE);
}

// Passing null for %s is undefined in printf-style formats, so diagnostics about missing names go
// through this.
const char* shown(const char* name) { return name != nullptr ? name : "(null)"; }

int modify_one(uifComponent* c, int32_t id, intptr_t value) {
  uifAttribute a{id, value, 0};
  return _uif_component_modify(c, &a, 1);
}

// The attribute carries the address where the answer goes. That place is zeroed first, so callers
// that ignore the result see 0 when nothing was written.
bool inquire_one(uifComponent* c, int32_t id, intptr_t* value) {
  *value = 0;
  uifAttribute a{id, reinterpret_cast<intptr_t>(value), 0};
  return _uif_component_inquire(c, &a, 1) != 0;
}

// Null has two meanings here: the component is no panel, or it is a panel without class data.
// Callers that must tell them apart ask is_panel first.
uifPanelData* panel_of(uifComponent* c) {
  if (c == nullptr) return nullptr;
  if (c->class_id != UIF_INPUT_PANEL && c->class_id != UIF_PROMPT &&
      c->class_id != UIF_DISPLAY_PANEL) {
    return nullptr;
  }
  return static_cast<uifPanelData*>(c->class_data);
}

bool is_panel(uifComponent* c) {
  return c->class_id == UIF_INPUT_PANEL || c->class_id == UIF_PROMPT ||
         c->class_id == UIF_DISPLAY_PANEL;
}

// The text in the form the component shows: native when it is a path.
int send_text(uifComponent* c, int32_t id, const ZelWchar* text, bool path) {
  // Only a path is converted, and null stays null so that the class can see that there is no text.
  const ZelWchar* shown_text = path && text != nullptr ? zel_path_slash_to_backslash(text) : text;
  return modify_one(c, id, reinterpret_cast<intptr_t>(shown_text));
}

void set_panel_text(uifPanelData* data, const std::u16string& text) {
  size_t old = data->text != nullptr ? static_cast<size_t>(zel_wstrlen(data->text)) : 0;
  // The buffer is reused when the new text is no longer than the present one. The present length
  // is the only measure of room: after "12345" and then "7", the text "123" gets a new buffer
  // although the old one would hold it.
  if (data->text == nullptr || text.size() > old) {
    rlsmem(data->text);
    data->text = static_cast<ZelWchar*>(getmem((text.size() + 1) * sizeof(ZelWchar)));
    // After a failed allocation the text stays null, and panel_set then sends a null value.
    if (data->text == nullptr) return;
  }
  // The extra unit copies the terminator.
  std::memcpy(data->text, text.c_str(), (text.size() + 1) * sizeof(ZelWchar));
}

// A panel's output format takes exactly one conversion of the value's kind
// (flags, width and precision allowed); any other text would read an
// argument that is not there, so it is refused for the default.
bool format_fits(const char* format, bool integer) {
  int conversions = 0;
  for (const char* p = format; *p != 0; p++) {
    if (*p != '%') continue;
    // A doubled percent sign prints a literal one and takes no argument, so "%5.1f%%" still counts
    // as one conversion.
    if (p[1] == '%') {
      p++;
      continue;
    }
    // The scan goes past flags, width and precision. The tests for 0 are needed because strchr
    // also finds the terminator, and the loop would run past the end of the format.
    p++;
    while (*p != 0 && std::strchr("-+ #0", *p) != nullptr) p++;
    while (*p >= '0' && *p <= '9') p++;
    if (*p == '.') {
      p++;
      while (*p >= '0' && *p <= '9') p++;
    }
    // "%lf" is the same as "%f" for a double. An integer gets no such allowance, since "%ld" would
    // read a long where an int32_t is passed.
    if (!integer && *p == 'l') p++;
    // A '*' width is refused here as well, because it would take a second argument.
    if (*p == 0 || std::strchr(integer ? "diuxXoc" : "fFeEgGaA", *p) == nullptr) return false;
    conversions++;
  }
  // Text without a conversion gives 0 and "%d of %d" gives 2, so both are refused.
  return conversions == 1;
}

std::u16string format_number(const char* format, bool integer, int32_t i, double f) {
  char buffer[512];
  // A refused format costs only a warning: the default form is used, which shows 2.5 as 2.500000.
  // Results longer than the buffer are cut by snprintf.
  if (format != nullptr && !format_fits(format, integer)) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Set Value: invalid output format %s", format);
    format = nullptr;
  }
  if (integer) {
    std::snprintf(buffer, sizeof buffer, "%d", i);
    if (format != nullptr) std::snprintf(buffer, sizeof buffer, format, i);
  } else {
    std::snprintf(buffer, sizeof buffer, "%lf", f);
    if (format != nullptr) std::snprintf(buffer, sizeof buffer, format, f);
  }
  return std::u16string(buffer, buffer + std::strlen(buffer));
}

int panel_set(uifComponent* c, intptr_t value) {
  uifPanelData* data = panel_of(c);
  if (data == nullptr) return modify_one(c, UIF_ATTR_VALUE, 0) ? 0 : 4;
  // The data type decides what the value is: the integer itself, a pointer to a double, or a
  // pointer to text. Callers must pass the form that matches the panel's type.
  switch (data->data_type) {
    case UIF_PANEL_INTEGER:
      data->int_value = static_cast<int32_t>(value);
      set_panel_text(data, format_number(data->output_format, true, data->int_value, 0));
      break;
    case UIF_PANEL_FLOAT:
      // A null pointer counts as 0.0 instead of being read.
      data->float_value = value != 0 ? *reinterpret_cast<const double*>(value) : 0.0;
      set_panel_text(data, format_number(data->output_format, false, 0, data->float_value));
      break;
    default: {
      if (data->data_type == UIF_PANEL_UNSET) {
        _uif_print_diagnostic(UIF_DIAG_WARNING, "Set Value: No Input Panel Type Set (default)");
      }
      const auto* text = reinterpret_cast<const ZelWchar*>(value);
      // Stored with backslashes for a path; panel_get turns them back for the caller.
      if (text != nullptr && c->path_form_value) text = zel_path_slash_to_backslash(text);
      set_panel_text(data, text != nullptr ? std::u16string(text) : std::u16string());
      break;
    }
  }
  // Sends the stored copy, so what is shown and what panel_get later compares with are the same
  // text. The result is not used: once the value is in the class data the answer is 0.
  modify_one(c, UIF_ATTR_VALUE, reinterpret_cast<intptr_t>(data->text));
  return 0;
}

// The whole text must be the number. strtol skips leading blanks, so " 12" passes, while "12 " and
// "12a" do not.
bool whole_integer(const std::string& text, int32_t* out) {
  // Without this test an empty text would end at its terminator and pass as 0.
  if (text.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (*end != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// Follows whole_integer, but takes every form strtod knows, so "1e3" gives 1000.
bool whole_float(const std::string& text, double* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (*end != 0) return false;
  *out = v;
  return true;
}

// 1 with the value, 0 for an empty text, -1 when the text is no value.
int panel_get(uifComponent* c, intptr_t* out) {
  intptr_t raw = 0;
  // The text is asked from the component rather than taken from the class data, so that what was
  // typed since the last set counts.
  inquire_one(c, UIF_ATTR_VALUE, &raw);
  const auto* text = reinterpret_cast<const ZelWchar*>(raw);
  // Returns without touching *out, so the caller has to look at the answer before using the value.
  if (text == nullptr || text[0] == 0) return 0;
  std::u16string copy(text);
  uifPanelData* data = panel_of(c);
  // A panel without class data is read as a string, the same default that uif_panel_data_type
  // gives.
  int32_t type = data != nullptr ? data->data_type : UIF_PANEL_STRING;
  const char* converted = wstostr_static(copy.c_str());
  std::string narrow = converted != nullptr ? converted : "";
  if (type == UIF_PANEL_INTEGER) {
    int32_t v = 0;
    if (!whole_integer(narrow, &v)) return -1;
    *out = v;
    return 1;
  }
  if (type == UIF_PANEL_FLOAT) {
    // Static because *out receives its address; the next float read overwrites it.
    static double value = 0;
    // While the shown text is still the stored one, the stored double is returned and the output
    // format costs no digits: 3.14159 shown with "%.2f" as 3.14 reads back as 3.14159. Once the
    // text was edited, the text is converted instead.
    if (data->text != nullptr && copy == data->text) {
      value = data->float_value;
    } else if (!whole_float(narrow, &value)) {
      return -1;
    }
    *out = reinterpret_cast<intptr_t>(&value);
    return 1;
  }
  if (type > UIF_PANEL_STRING) return 1;
  s_answer = c->path_form_value ? std::u16string(zel_path_backslash_to_slash(copy.c_str())) : copy;
  *out = reinterpret_cast<intptr_t>(s_answer.c_str());
  return 1;
}

}  // namespace

int message_translate(ZelWchar* buffer, int size, int tag, ...) {
  if (buffer == nullptr || size <= 0) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Bad buffer to message_translate");
    return 4;
  }
  va_list arguments;
  va_start(arguments, tag);
  int32_t full = 0;
  const ZelWchar* done = mstg_vformat_n(buffer, static_cast<size_t>(size), tag, arguments, &full);
  va_end(arguments);
  if (done == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Message translate %d: Null", tag);
    return 3;
  }
  // The length does not include the terminator, so a length equal to the size is already too long:
  // a buffer of 10 holds 9 characters.
  if (full >= size) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "translate: string truncated");
    return 3;
  }
  return 0;
}

// What the value must be depends on the class: text for most, but whatever its data type asks for
// in a panel. Answers 4 for a missing component or a class that takes no value.
int uif_set_value(const char* device, const char* component, intptr_t value) {
  uifComponent* c = find(device, component);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "uif_set_value: Component (%s,%s) does not exist",
                          shown(device), shown(component));
    return 4;
  }
  const auto* text = reinterpret_cast<const ZelWchar*>(value);
  // For the first group the text becomes the label, so calling this on a List or InputTable
  // changes its heading text and not its entries.
  switch (c->class_id) {
    case UIF_LABEL:
    case UIF_PUSH_BUTTON:
    case UIF_OPTION_BUTTON:
    case UIF_INPUT_TABLE:
    case UIF_LIST:
    case UIF_MESSAGE:
    case UIF_ERROR:
    case UIF_WARNING:
    case UIF_MAIN:
      // The result of the modify is not passed on; the answer is 0 once the class is accepted.
      send_text(c, UIF_ATTR_LABEL, text, c->path_form_label != 0);
      return 0;
    case UIF_INPUT_PANEL:
    case UIF_PROMPT:
    case UIF_DISPLAY_PANEL:
      return panel_set(c, value);
    case UIF_POPUP:
    case UIF_CLIENT:
      send_text(c, UIF_ATTR_TITLE, text, c->path_form_value != 0);
      return 0;
    case UIF_TEXT_AREA: {
      // A text area is filled through the text call, as an array of one line. Null becomes an
      // empty line so that the array never holds a null pointer.
      ZelWchar* lines[1] = {const_cast<ZelWchar*>(text != nullptr ? text : u"")};
      return uif_manage_text(device, component != nullptr ? component : device, 1, 1, lines,
                             nullptr, 0);
    }
    default:
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Error: Calling uif_set_value on wrong type (%s,%s).",
                            shown(device), shown(component));
      return 4;
  }
}

int uif_get_value(const char* device, const char* component, intptr_t* out) {
  uifComponent* c = find(device, component);
  if (c == nullptr || out == nullptr) return -1;
  // This value is handed over as the class gives it, without a copy in this file.
  if (c->class_id == UIF_OPTION_BUTTON) return inquire_one(c, UIF_ATTR_VALUE, out) ? 1 : -1;
  // A DisplayPanel can be set through uif_set_value but ends at -1 here; uif_panel_get_value does
  // read it.
  if (c->class_id == UIF_INPUT_PANEL || c->class_id == UIF_PROMPT) return panel_get(c, out);
  if (c->class_id == UIF_TEXT_AREA) {
    intptr_t raw = 0;
    inquire_one(c, UIF_ATTR_VALUE, &raw);
    const auto* text = reinterpret_cast<const ZelWchar*>(raw);
    // Copied because *out must stay readable after the component's own text changes. A missing
    // text gives an empty string and still answers 1.
    s_answer = text != nullptr ? std::u16string(text) : std::u16string();
    if (c->path_form_value) s_answer = zel_path_backslash_to_slash(s_answer.c_str());
    *out = reinterpret_cast<intptr_t>(s_answer.c_str());
    return 1;
  }
  return -1;
}

int uif_panel_get_value(const char* device, const char* component, intptr_t* out) {
  uifComponent* c = find(device, component);
  // A missing component answers 0, the same as an empty panel.
  if (c == nullptr || out == nullptr) return 0;
  return panel_get(c, out);
}

int uif_panel_set_value(const char* device, const char* component, intptr_t value) {
  uifComponent* c = find(device, component);
  if (c == nullptr) return 0;
  return panel_set(c, value);
}

int32_t uif_panel_data_type(const char* device, const char* component) {
  uifComponent* c = find(device, component);
  // 0 means that the component is missing or is no panel; a panel without class data answers as a
  // string panel.
  if (c == nullptr || !is_panel(c)) return 0;
  uifPanelData* data = panel_of(c);
  return data != nullptr ? data->data_type : UIF_PANEL_STRING;
}

// Only the type changes. The stored number and text stay as they are until the next set, so the
// type should be chosen before the value.
void _uif_panel_set_data_type(uifComponent* component, int32_t type) {
  uifPanelData* data = panel_of(component);
  if (data != nullptr) data->data_type = type;
}

const ZelWchar* _uif_item_text(const char* device, const char* component, int32_t position) {
  uifComponent* c = find(device, component);
  if (c == nullptr) return nullptr;
  intptr_t raw = 0;
  // The position travels in the third field of the attribute, beside the place for the answer.
  uifAttribute a{UIF_ATTR_ENTRY_TEXT, reinterpret_cast<intptr_t>(&raw), position};
  if (!_uif_component_inquire(c, &a, 1) || raw == 0) return nullptr;
  const auto* text = reinterpret_cast<const ZelWchar*>(raw);
  // Entries of a List or OptionButton come back exactly as held; text of other classes has its
  // backslashes turned into slashes.
  bool stored = c->class_id == UIF_LIST || c->class_id == UIF_OPTION_BUTTON;
  s_item = stored ? std::u16string(text) : std::u16string(zel_path_backslash_to_slash(text));
  return s_item.c_str();
}

namespace {

// Null options count as none, whatever the count says.
bool has_option(const uifAttribute* options, int32_t count, int32_t id) {
  for (int32_t i = 0; options != nullptr && i < count; i++) {
    if (options[i].id == id) return true;
  }
  return false;
}

// Shows a formatted message in the place that suits the class, then reports it to the trail.
// Answers -1 when there is no such component, and otherwise the result of the setter.
int route_message(const char* device, const char* component, const uifAttribute* options,
                  int32_t count, const ZelWchar* text) {
  uifComponent* c = find(device, component);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Message routed to non-entity (%s,%s)", shown(device),
                          shown(component));
    return -1;
  }
  bool to_label = has_option(options, count, UIF_OPT_MESSAGE_TO_LABEL);
  int answer = 0;
  int32_t k = c->class_id;
  bool takes_value = k == UIF_INPUT_PANEL || k == UIF_TEXT_AREA || k == UIF_DISPLAY_PANEL;
  // A Prompt always gets the message as its label. The other input and text classes do so only
  // with the option; without it the message replaces their value.
  if (k == UIF_PROMPT || (takes_value && to_label)) {
    answer = send_text(c, UIF_ATTR_LABEL, text, c->path_form_label != 0) ? 0 : 4;
  } else {
    if (k == UIF_POPUP) {
      // The old title is removed before the new one is added, so that the popup's attribute list
      // does not collect a title with each message.
      _uif_attr_list_remove(&c->attributes, UIF_ATTR_TITLE);
      _uif_attr_list_append(&c->attributes, UIF_ATTR_TITLE, reinterpret_cast<intptr_t>(text));
    }
    answer = uif_set_value(device, component, reinterpret_cast<intptr_t>(text));
  }
  const uifSeams* seams = _uif_seams();
  if (seams->trail_message != nullptr) {
    // The trail gets a copy with line breaks turned into blanks, so "a\nb" is reported as "a b"
    // while the component keeps its lines. The report is made even when the setter refused the
    // text.
    std::u16string flat(text != nullptr ? text : u"");
    for (char16_t& ch : flat) {
      if (ch == u'\n' || ch == u'\r') ch = u' ';
    }
    seams->trail_message(device, component, flat.c_str());
  }
  return answer;
}

}  // namespace

// Takes a started argument list, which the caller also has to end. The variadic calls below are
// wrappers that do this.
int uif_message_put(const char* device, const char* component, const uifAttribute* options,
                    int32_t count, int tag, va_list arguments) {
  std::vector<ZelWchar> text(kMessageRoom);
  int32_t full = 0;
  if (mstg_vformat_n(text.data(), text.size(), tag, arguments, &full) == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "uif_message_put failed");
    return -1;
  }
  return route_message(device, component, options, count, text.data());
}

int uif_message_show(const char* device, const char* component, const uifAttribute* options,
                     int32_t count, int tag, ...) {
  const char* dev = device;
  const char* comp = component;
  // Only when both names are null does the message go to the main device, or to the application's
  // name when there is no main device. A null component alone still means the device itself.
  if (dev == nullptr && comp == nullptr) {
    uifComponent* main = _uif_seam_main_device();
    dev = main != nullptr ? main->name : _uif_seam_app_name();
    comp = dev;
  }
  va_list arguments;
  va_start(arguments, tag);
  int answer = uif_message_put(dev, comp, options, count, tag, arguments);
  va_end(arguments);
  const uifBackend* b = _uif_backend();
  // The repaint is requested whatever the message call answered, and only when the backend offers
  // it.
  if (b != nullptr && b->NtRepaintAll != nullptr) b->NtRepaintAll();
  return answer;
}

int uif_device_message_put(const char* device, int tag, ...) {
  va_list arguments;
  va_start(arguments, tag);
  // A device takes the message under its own name, so both names are the same.
  int answer = uif_message_put(device, device, nullptr, 0, tag, arguments);
  va_end(arguments);
  return answer;
}

int uif_client_icon_title_message(const char* client, int tag, ...) {
  uifComponent* c = find(client, client);
  // Does not use the common routing, because that would set the client's title. This changes the
  // icon title only, and only a client has one here.
  if (c == nullptr || c->class_id != UIF_CLIENT) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Message routed to wrong-entity (%s,%s)", shown(client),
                          shown(client));
    return -1;
  }
  std::vector<ZelWchar> text(kMessageRoom);
  int32_t full = 0;
  va_list arguments;
  va_start(arguments, tag);
  const ZelWchar* done = mstg_vformat_n(text.data(), text.size(), tag, arguments, &full);
  va_end(arguments);
  if (done == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "uif_message_put failed");
    return -1;
  }
  send_text(c, UIF_ATTR_ICON_TITLE, text.data(), c->path_form_value != 0);
  const uifSeams* seams = _uif_seams();
  if (seams->trail_message != nullptr) seams->trail_message(client, client, text.data());
  return 0;
}

namespace {

// Matches by the device's name, so a component without a device, or on an unnamed one, is no
// command.
bool is_command_device(uifComponent* c) {
  return c->device != nullptr && c->device->name != nullptr &&
         std::strcmp(c->device->name, "commands") == 0;
}

bool is_toggle(uifComponent* c) {
  return c->class_id == UIF_TOGGLE_BUTTON || c->class_id == UIF_CHECK_BUTTON ||
         c->class_id == UIF_RADIO_BUTTON;
}

}  // namespace

// Each check has its own diagnostic, but all refusals answer 4. The order matters for the message:
// a command is reported as a command even when it is no toggle at all.
int uif_toggle_set_state(const char* device, const char* component, int32_t state) {
  uifComponent* c = find(device, component);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "uif_toggle_set_state: Invalid component %s@%s",
                          shown(component), shown(device));
    return 4;
  }
  if (is_command_device(c)) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_toggle_set_state: Cannot set state of a command %s",
                          shown(component));
    return 4;
  }
  // Toggles made by the framework cannot be set from here, though uif_toggle_get_state reads them.
  if (c->framework_made) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "uif_toggle_set_state: Toggle %s uif_defined",
                          shown(component));
    return 4;
  }
  if (!is_toggle(c)) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "uif_toggle_set_state: Invalid component type %s@%s",
                          shown(component), shown(device));
    return 4;
  }
  // Compared with 1 exactly, so for a radio button 2 is refused as well as 0.
  if (c->class_id == UIF_RADIO_BUTTON && state != 1) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "uif_toggle_set_state: Cannot set radio button to false %s@%s",
                          shown(component), shown(device));
    return 4;
  }
  return _uif_toggle_apply(c, state);
}

// A refused query answers 0, which is also what an unset toggle gives; only the diagnostic tells
// them apart.
int uif_toggle_get_state(const char* device, const char* component) {
  uifComponent* c = find(device, component);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "uif_toggle_get_state: Invalid component %s@%s",
                          shown(component), shown(device));
    return 0;
  }
  if (is_command_device(c)) {
    _uif_print_diagnostic(UIF_DIAG_ERROR,
                          "uif_toggle_get_state: Cannot query state of a command %s",
                          shown(component));
    return 0;
  }
  if (!is_toggle(c)) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "uif_toggle_get_state: Invalid component type %s",
                          shown(component));
    return 0;
  }
  return _uif_toggle_state(c);
}

// Answers 0 when the state was changed and 2 when nothing was done, which covers a missing
// component, a framework-made one and one already in the wanted state.
int uif_set_active(const char* device, const char* component, int flag) {
  uifComponent* c = find(device, component);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_set_active: Invalid component %s@%s",
                          shown(component), shown(device));
    return 2;
  }
  if (c->framework_made) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_set_active: Component %s@%s uif-defined",
                          shown(component), shown(device));
    return 2;
  }
  // Any nonzero flag is reduced to 1, because it is compared with the stored state next and 5
  // would otherwise look like a change.
  int32_t wanted = flag != 0 ? 1 : 0;
  if (c->sensitive == wanted) return 2;
  if (c->command != nullptr && c->command != c) {
    _uif_print_diagnostic(UIF_DIAG_MESSAGE, "uif_set_active: Invalid component %s@%s",
                          shown(component), shown(device));
  }
  modify_one(c, UIF_ATTR_SENSITIVE, wanted);
  // The record follows the request and not the result of the modify. uif_is_active and the test
  // above read this field.
  c->sensitive = wanted;
  return 0;
}

int uif_is_active(const char* device, const char* component) {
  uifComponent* c = find(device, component);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_is_active: Invalid component %s@%s",
                          shown(component), shown(device));
    return 0;
  }
  return c->sensitive;
}

int uif_component_exists(const char* device, const char* component) {
  return find(device, component) != nullptr ? 1 : 0;
}

namespace {

// Shared by setting and appending; call is the public name used in the diagnostic. A missing
// component is let through, so the text call below deals with it.
int set_entries(const char* call, const char* device, const char* component, int32_t count,
                const void* entries, const uifAttribute* options, int32_t option_count,
                bool append) {
  uifComponent* c = find(device, component);
  if (c != nullptr && c->class_id != UIF_LIST) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "%s: tried to set entries on wrong component type", call);
    return 4;
  }
  std::vector<uifAttribute> passed;
  // Appending is forced here, and the loop drops the caller's own append option so that a value of
  // 0 there cannot undo it.
  if (append) passed.push_back({UIF_OPT_APPEND_ITEMS, 1, 0});
  for (int32_t i = 0; options != nullptr && i < option_count; i++) {
    if (append && options[i].id == UIF_OPT_APPEND_ITEMS) continue;
    // The third field is cleared, so only id and value of the caller's options are passed on.
    passed.push_back({options[i].id, options[i].value, 0});
  }
  // A negative count is handed on unchanged, with this option added to accompany it.
  if (count < 0) passed.push_back({UIF_OPT_FILE_ACCESS_MODE, 0, 0});
  return uif_manage_text(device, component, 1, count, entries, passed.data(),
                         static_cast<int32_t>(passed.size()));
}

}  // namespace

int uif_list_set_entries(const char* device, const char* component, int32_t count,
                         const void* entries, const uifAttribute* options, int32_t option_count) {
  return set_entries("uif_list_set_entries", device, component, count, entries, options,
                     option_count, false);
}

int uif_list_append_entries(const char* device, const char* component, int32_t count,
                            const void* entries, const uifAttribute* options,
                            int32_t option_count) {
  return set_entries("uif_list_append_entries", device, component, count, entries, options,
                     option_count, true);
}

int uif_option_menu_set_entries(const char* device, const char* component, int32_t count,
                                int32_t selected, const void* entries, const uifAttribute* options,
                                int32_t option_count) {
  // Static because the attribute carries its address and may be read after this function has
  // returned. The next call overwrites it, whichever menu it is for.
  static int32_t s_selected = 0;
  s_selected = selected;
  std::vector<uifAttribute> passed;
  for (int32_t i = 0; options != nullptr && i < option_count; i++) passed.push_back(options[i]);
  // Placed after the caller's options. Unlike the list calls, this one checks no class and leaves
  // that to the text call.
  passed.push_back({UIF_OPT_SELECTED_ENTRY, reinterpret_cast<intptr_t>(&s_selected), 0});
  if (count < 0) passed.push_back({UIF_OPT_FILE_ACCESS_MODE, 0, 0});
  return uif_manage_text(device, component, 1, count, entries, passed.data(),
                         static_cast<int32_t>(passed.size()));
}

namespace {

// The list's selection record, or none with -1 in `answer`.
const uifListSelection* list_selection(uifComponent* c) {
  intptr_t raw = 0;
  if (!inquire_one(c, UIF_ATTR_VALUE, &raw)) return nullptr;
  return reinterpret_cast<const uifListSelection*>(raw);
}

}  // namespace

int32_t uif_list_get_selections(const char* device, const char* component, const int32_t** out) {
  uifComponent* c = find(device, component);
  if (c == nullptr || c->class_id != UIF_LIST) {
    _uif_print_diagnostic(UIF_DIAG_ERROR,
                          "uif_list_get_selections: tried to get selections from wrong component type");
    return -1;
  }
  const uifListSelection* selection = list_selection(c);
  if (selection == nullptr) return -1;
  s_positions.clear();
  int32_t n = selection->positions != nullptr ? XAR_COUNT(&selection->positions) : 0;
  // Bounded by both the array and the record's count: a count of 3 with two stored positions gives
  // two.
  for (int32_t i = 0; i < n && i < selection->count; i++) s_positions.push_back(selection->positions[i]);
  // A null out is allowed for callers that want only the number. The array is valid until the next
  // call or the reset.
  if (out != nullptr) *out = s_positions.data();
  return static_cast<int32_t>(s_positions.size());
}

int32_t uif_list_get_selected_items(const char* device, const char* component,
                                    ZelWchar* const** out) {
  uifComponent* c = find(device, component);
  if (c == nullptr || c->class_id != UIF_LIST) {
    _uif_print_diagnostic(UIF_DIAG_ERROR,
                          "uif_list_get_selected_items: tried to get selections from wrong component "
                          "type");
    return -1;
  }
  const uifListSelection* selection = list_selection(c);
  if (selection == nullptr) return -1;
  s_names.clear();
  s_name_pointers.clear();
  int32_t n = selection->names != nullptr ? XAR_COUNT(&selection->names) : 0;
  for (int32_t i = 0; i < selection->count && i < n; i++) {
    // A null name is kept as an empty string so that the indexes still match the selection's.
    s_names.emplace_back(selection->names[i] != nullptr ? selection->names[i] : u"");
  }
  // The pointers are taken in a second pass, because s_names could move its strings while it was
  // still growing.
  for (int32_t i = 0; i < static_cast<int32_t>(s_names.size()); i++) {
    // The null is restored here, so the caller can tell an entry without a name from one with an
    // empty name.
    bool none = selection->names[i] == nullptr;
    s_name_pointers.push_back(none ? nullptr : s_names[static_cast<size_t>(i)].data());
  }
  if (out != nullptr) *out = s_name_pointers.data();
  return static_cast<int32_t>(s_name_pointers.size());
}

// A count of 0 is valid and sends an empty selection; only a negative one is refused. Answers 0
// when the class accepts the names, else 4.
int uif_list_set_selections(const char* device, const char* component, const ZelWchar* const* texts,
                            int32_t count) {
  if (count < 0) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "List Set Selections: No items to set in %s@%s",
                          shown(component), shown(device));
    return 4;
  }
  uifComponent* c = find(device, component);
  if (c == nullptr || c->class_id != UIF_LIST) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "List Set Selections: Invalid list %s@%s", shown(component),
                          shown(device));
    return 4;
  }
  // The class checks the names against its entries and answers for them.
  std::vector<ZelWchar*> names;
  for (int32_t i = 0; texts != nullptr && i < count; i++) {
    // The strings are borrowed from the caller, not copied, so they have to last until the modify
    // returns.
    names.push_back(const_cast<ZelWchar*>(texts[i]));
  }
  ZelWchar** list = nullptr;
  // The array is created at the first name, so it stays null for an empty selection.
  for (ZelWchar* name : names) xar_alloc_or_append(&list, 1, sizeof name, 4, &name);
  // Positions are left null: the selection is given by names alone.
  uifListSelection selection{static_cast<int32_t>(names.size()), list, nullptr};
  int done = modify_one(c, UIF_ATTR_VALUE, reinterpret_cast<intptr_t>(&selection));
  // Frees the array only, since the strings in it are the caller's.
  if (list != nullptr) XAR_FREE(&list);
  return done ? 0 : 4;
}

// The answer says whose text comes back: 0 for the caller's own pointer when there is no line
// break, 1 for an empty shared buffer when the text is null, 2 for a cut copy in the shared
// buffer. "ab\ncd" gives "ab" and 2.
int _uif_text_first_line(const ZelWchar* text, const ZelWchar** out) {
  if (text == nullptr) {
    s_first_line.clear();
    *out = s_first_line.c_str();
    return 1;
  }
  const ZelWchar* end = zel_wstrchr(text, u'\n');
  if (end == nullptr) {
    *out = text;
    return 0;
  }
  // The shared buffer is overwritten by the next call, so a caller that needs two first lines has
  // to copy the first.
  s_first_line.assign(text, static_cast<size_t>(end - text));
  *out = s_first_line.c_str();
  return 2;
}

int _uif_send_flag_42(const char* device, const char* component) {
  uifAttribute flag{42, 0, 0};
  // Goes through the modify by name, so no component is looked up here and its failure becomes 4.
  return Modify(device, component, UIF_SPACE_LIVE, &flag, 1) ? 0 : 4;
}

// Pointers handed out earlier by the getters must not be used after this.
void _uif_value_reset() {
  s_answer.clear();
  s_item.clear();
  s_first_line.clear();
  s_positions.clear();
  s_names.clear();
  s_name_pointers.clear();
}
