// Core side of the button, gauge, graphics, panel, popup and scrollbar
// classes: their class data, the attributes only the core understands, the
// events the back end reports, and the registration of every core-side
// class built in this unit.
#include "uif/uifsrc/uifclasses.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/wstring.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifclpriv.h"
#include "uif/uifsrc/uifclseam.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifmode.h"
#include "uif/uifsrc/uifvalue.h"

namespace {

using Attrs = std::vector<uifAttribute>;

// Stands in an empty back end when none is set, so callers can test be().Entry without first
// testing for the back end itself. Each entry may still be null and has to be checked before the
// call. The back end is looked up anew each time, so a change takes effect at once.
const uifBackend& be() {
  static const uifBackend none{};
  const uifBackend* b = _uif_backend();
  return b != nullptr ? *b : none;
}

// Drops the inherit flag, so an attribute compares equal to its plain id whether or not the flag
// is set.
int32_t id_of(const uifAttribute& a) { return a.id & ~UIF_INHERIT_BIT; }

// The value of a text attribute is the address of the text. Nothing is copied, so the result lives
// as long as the attribute's own text.
const ZelWchar* text_of(const uifAttribute& a) {
  return reinterpret_cast<const ZelWchar*>(a.value);
}

// ---- Buttons ----

void button_shortcut(uifComponent* c, void* handle) {
  const uifClassSeams* seams = _uif_class_seams();
  const ZelWchar* text = nullptr;
  // A command's shortcut text goes before the button's own accelerator. Once such text is found
  // the function returns, even if the back end cannot append it, so a button does not get both.
  if (seams->command_shortcut_text != nullptr && seams->command_shortcut_text(c, &text) &&
      text != nullptr) {
    if (be().NtAppendMenuShortcut != nullptr) be().NtAppendMenuShortcut(handle, text);
    return;
  }
  int32_t shift = 0, ctrl = 0, alt = 0;
  // The button's own shortcut comes as a text with separate shift, ctrl and alt flags, which are
  // passed on as they are.
  if (seams->own_shortcut != nullptr && seams->own_shortcut(c, &text, &shift, &ctrl, &alt) &&
      be().NtSetButtonAccelerator != nullptr) {
    be().NtSetButtonAccelerator(handle, text, shift, ctrl, alt);
  }
}

// Turns a "set on" attribute into a set-state of 1 sent through NtModifyButton. It needs the
// finished handle, so button_create calls it after the back end has made the button. The
// attribute's presence is enough; its value is not looked at.
void apply_set_on(uifComponent* c, void* handle, const uifAttribute* a, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    if (id_of(a[i]) != UIF_ATTR_SET_ON || be().NtModifyButton == nullptr) continue;
    uifAttribute on{UIF_ATTR_SET_STATE, 1, 0};
    be().NtModifyButton(c, handle, &on, 1);
  }
}

// One create serves push, check and radio buttons, told apart by class_id; any other class that
// shares these operations, such as PopupDefer, is made as a push button. Radio buttons take no
// part in the command link, the image, the help text or the shortcut.
void* button_create(void* parent, const char* name, uifComponent* c, uifAttribute* a, int32_t n) {
  bool radio = c->class_id == UIF_RADIO_BUTTON;
  bool check = c->class_id == UIF_CHECK_BUTTON;
  const uifClassSeams* seams = _uif_class_seams();
  if (!radio && seams->link_command != nullptr) seams->link_command(c);
  intptr_t bitmap = 0;
  // The radio test sits in the loop condition, so for a radio button the list is not scanned at
  // all.
  for (int32_t i = 0; !radio && i < n; i++) {
    if (id_of(a[i]) == UIF_ATTR_IMAGE && a[i].value != 0) {
      // With several image attributes the last one wins. The bitmap is handed to the push-button
      // create alone.
      bitmap = _uif_get_pixmap(parent, text_of(a[i]));
    }
    // The attribute list keeps the text for the component's life.
    if (id_of(a[i]) == UIF_ATTR_HELP_TEXT && c->help_text == nullptr && a[i].value != 0) {
      c->help_text = reinterpret_cast<ZelWchar*>(a[i].value);
    }
  }
  void* handle = nullptr;
  if (radio) {
    if (be().NtCreateRadioButton != nullptr) handle = be().NtCreateRadioButton(parent, name, c, a, n);
  } else if (check) {
    if (be().NtCreateCheckButton != nullptr) handle = be().NtCreateCheckButton(parent, name, c, a, n);
  } else if (be().NtCreatePushButton != nullptr) {
    handle = be().NtCreatePushButton(parent, name, c, a, n, bitmap);
  }
  // Buttons keep no class data here, so a failed create has none to release.
  if (handle == nullptr) return nullptr;
  if (check || radio) apply_set_on(c, handle, a, n);
  if (!radio) button_shortcut(c, handle);
  return handle;
}

int button_modify(uifComponent* c, void* handle, uifAttribute* a, int32_t n) {
  return be().NtModifyButton != nullptr ? be().NtModifyButton(c, handle, a, n) : 0;
}

// Serves the gauge too, since all it does is forward to the standard inquire.
int button_inquire(uifComponent* c, void* handle, uifAttribute* a, int32_t n) {
  return be().Nt_standard_inquire != nullptr ? be().Nt_standard_inquire(c, handle, a, n) : 0;
}

// The command item is refreshed before the button is managed, so the refresh comes ahead of the
// standard manage. Radio buttons are left out, in line with button_create, which does not link
// them to a command.
int button_manage(void* handle, uifComponent* c) {
  const uifClassSeams* seams = _uif_class_seams();
  if (c->class_id != UIF_RADIO_BUTTON && seams->command_item_refresh != nullptr) {
    seams->command_item_refresh(c);
  }
  return be().Nt_standard_manage != nullptr ? be().Nt_standard_manage(handle, c) : 0;
}

int standard_unmanage(void* handle, uifComponent* c) {
  return be().Nt_standard_unmanage != nullptr ? be().Nt_standard_unmanage(handle, c) : 0;
}

int standard_manage(void* handle, uifComponent* c) {
  return be().Nt_standard_manage != nullptr ? be().Nt_standard_manage(handle, c) : 0;
}

// The class id chooses the matching destroy entry, and classes other than check and radio take the
// push button's. With no entry the answer is 0.
int button_destroy(void* handle, uifComponent* c) {
  uifDestroyOp op = c->class_id == UIF_CHECK_BUTTON   ? be().NtDestroyCheckButton
                    : c->class_id == UIF_RADIO_BUTTON ? be().NtDestroyRadioButton
                                                      : be().NtDestroyPushButton;
  return op != nullptr ? op(handle, c) : 0;
}

// ---- Gauge ----

int32_t gauge_position(int32_t value) {
  // Positions run from 0 to 100 with both ends allowed. Others are reported and moved to the
  // nearer end: 130 becomes 100 and -5 becomes 0.
  if (value >= 0 && value <= 100) return value;
  _uif_print_diagnostic(UIF_DIAG_WARNING, "Invalid position (value = %d) specified for gauge",
                        value);
  return value > 100 ? 100 : 0;
}

// Keeps orientation, rows, columns and position in the class data and passes the remaining
// attributes to the back end. What is kept here does not appear in the list the back end receives.
void* gauge_create(void* parent, const char* name, uifComponent* c, uifAttribute* a, int32_t n) {
  auto* data = static_cast<uifGaugeData*>(getmem(sizeof(uifGaugeData)));
  if (data == nullptr) return nullptr;
  *data = uifGaugeData{0, 1, 1, 2};
  Attrs rest;
  for (int32_t i = 0; i < n; i++) {
    int32_t value = static_cast<int32_t>(a[i].value);
    switch (id_of(a[i])) {
      case UIF_ATTR_ORIENTATION:
        // An orientation other than 1 or 2 is ignored and the default stays.
        if (value == 1 || value == 2) data->orientation = value;
        break;
      case UIF_ATTR_ROWS: data->rows = value; break;
      case UIF_ATTR_COLUMNS: data->columns = value; break;
      case UIF_ATTR_GAUGE_POSITION: data->position = gauge_position(value); break;
      default: rest.push_back(a[i]);
    }
  }
  // Attached before the back end is called, because the class data is the one place where the
  // attributes taken out of the list can be found.
  c->class_data = data;
  void* handle = be().NtCreateGauge != nullptr
                     ? be().NtCreateGauge(parent, name, c, rest.data(),
                                          static_cast<int32_t>(rest.size()))
                     : nullptr;
  // On failure the component is detached from the data before the data is released, so that
  // class_data does not point at freed memory.
  if (handle == nullptr) {
    c->class_data = nullptr;
    rlsmem(data);
  }
  return handle;
}

// Takes the position out of the list and stores it within range. The back end is called even when
// nothing else is left, so a change of position alone still reaches it. Without class data the
// position stays in the list like any other attribute.
int gauge_modify(uifComponent* c, void* handle, uifAttribute* a, int32_t n) {
  auto* data = static_cast<uifGaugeData*>(c->class_data);
  Attrs rest;
  for (int32_t i = 0; i < n; i++) {
    if (id_of(a[i]) == UIF_ATTR_GAUGE_POSITION && data != nullptr) {
      data->position = gauge_position(static_cast<int32_t>(a[i].value));
    } else {
      rest.push_back(a[i]);
    }
  }
  return be().NtModifyGauge != nullptr
             ? be().NtModifyGauge(c, handle, rest.data(), static_cast<int32_t>(rest.size()))
             : 0;
}

// The back end goes first, while the class data is still attached; after that the data is released
// and the pointer cleared.
int gauge_destroy(void* handle, uifComponent* c) {
  int answer = be().NtDestroyGauge != nullptr ? be().NtDestroyGauge(handle, c) : 0;
  rlsmem(c->class_data);
  c->class_data = nullptr;
  return answer;
}

// ---- Graphics and Pixmap ----

void reference_size(uifComponent* c, int32_t* width, int32_t* height) {
  *width = 0;
  *height = 0;
  // A component whose device is a Client is measured against the client area, others against the
  // screen. A Client also falls back to the screen when the back end has no client-area entry.
  // With neither entry the size stays 0 by 0.
  bool client = c->device != nullptr && c->device->class_id == UIF_CLIENT;
  if (client && be().NtGetClientAreaSize != nullptr) {
    be().NtGetClientAreaSize(width, height);
  } else if (be().NtGetScreenSize != nullptr) {
    be().NtGetScreenSize(width, height);
  }
}

// Works out the window size from the reference size and two percentages. With a 1920 by 1080
// screen and no attributes, aspect is 108000 / 1920 = 56, width is 1920 * 75 / 100 = 1440 and
// height is 1440 * 56 / 100 = 806; each division drops its fraction.
void* graphics_create(void* parent, const char* name, uifComponent* c, uifAttribute* a,
                      int32_t n) {
  auto* data = static_cast<uifGraphicsData*>(getmem(sizeof(uifGraphicsData)));
  if (data == nullptr) return nullptr;
  data->component = c;
  int32_t ref_w = 0, ref_h = 0;
  reference_size(c, &ref_w, &ref_h);
  int64_t screen = 75;
  // Height as a percentage of width. A reference width of 0 takes 100 instead, which avoids a
  // division by zero.
  int64_t aspect = ref_w > 0 ? static_cast<int64_t>(ref_h) * 100 / ref_w : 100;
  for (int32_t i = 0; i < n; i++) {
    // Zero and negative values are passed over, so the default or an earlier positive value
    // stands.
    if (id_of(a[i]) == UIF_ATTR_SCREEN_SIZE && a[i].value > 0) screen = a[i].value;
    if (id_of(a[i]) == UIF_ATTR_ASPECT_RATIO && a[i].value > 0) aspect = a[i].value;
  }
  // The products are formed in 64 bits, so multiplying by a percentage does not overflow 32 bits
  // before the division.
  int64_t width = static_cast<int64_t>(ref_w) * screen / 100;
  int64_t height = width * aspect / 100;
  data->width = static_cast<int32_t>(width);
  data->height = static_cast<int32_t>(height);
  c->class_data = data;
  void* handle = be().NtCreateGraphics != nullptr
                     ? be().NtCreateGraphics(parent, name, c, data->width, data->height)
                     : nullptr;
  if (handle == nullptr) {
    c->class_data = nullptr;
    rlsmem(data);
    return nullptr;
  }
  // The whole list, size attributes included, is handed to the new window. The answer is not used,
  // so a refused attribute does not undo the create.
  if (be().NtModifyGraphics != nullptr) be().NtModifyGraphics(c, handle, a, n);
  return handle;
}

// Event mask and motion trail are stored in the class data at once; width and height are gathered
// first, so a list that carries both leads to a single resize.
int graphics_modify(uifComponent* c, void* handle, uifAttribute* a, int32_t n) {
  auto* data = static_cast<uifGraphicsData*>(c->class_data);
  if (data == nullptr) return 0;
  int32_t width = data->width, height = data->height;
  for (int32_t i = 0; i < n; i++) {
    int32_t value = static_cast<int32_t>(a[i].value);
    switch (id_of(a[i])) {
      case UIF_ATTR_PREFERRED_WIDTH: width = value; break;
      case UIF_ATTR_PREFERRED_HEIGHT: height = value; break;
      case UIF_OPT_WINDOW_EVENT_OPTIONS: data->event_mask = value; break;
      case UIF_OPT_MOTION_TRAIL: data->motion_trail = value; break;
      default: break;
    }
  }
  // With the size unchanged there is nothing to ask of the back end, and a list of options alone
  // answers 1.
  if (width == data->width && height == data->height) return 1;
  // Stored before the resize is tried, so graphics_inquire reports the requested size even when
  // the back end answers 0.
  data->width = width;
  data->height = height;
  return be().NtResizeGraphics != nullptr ? be().NtResizeGraphics(handle, c, width, height) : 0;
}

// Each attribute's value is the address of an intptr_t that receives the result. Null addresses
// and attributes other than the two sizes are passed over without turning the answer to 0, unlike
// scrollbar_inquire.
int graphics_inquire(uifComponent* c, void*, uifAttribute* a, int32_t n) {
  auto* data = static_cast<uifGraphicsData*>(c->class_data);
  if (data == nullptr) return 0;
  for (int32_t i = 0; i < n; i++) {
    auto* out = reinterpret_cast<intptr_t*>(a[i].value);
    if (out == nullptr) continue;
    if (id_of(a[i]) == UIF_ATTR_PREFERRED_WIDTH) *out = data->width;
    if (id_of(a[i]) == UIF_ATTR_PREFERRED_HEIGHT) *out = data->height;
  }
  return 1;
}

int graphics_manage(void* handle, uifComponent* c) {
  return be().NtManageGraphics != nullptr ? be().NtManageGraphics(handle, c) : 0;
}
int graphics_unmanage(void* handle, uifComponent* c) {
  return be().NtUnmanageGraphics != nullptr ? be().NtUnmanageGraphics(handle, c) : 0;
}
int graphics_destroy(void* handle, uifComponent* c) {
  int answer = be().NtDestroyGraphics != nullptr ? be().NtDestroyGraphics(handle, c) : 0;
  auto* data = static_cast<uifGraphicsData*>(c->class_data);
  // The owned block is released before the record that holds its address.
  if (data != nullptr) rlsmem(data->owned);
  rlsmem(data);
  c->class_data = nullptr;
  return answer;
}

// The common way out for all graphics events: it stamps the current size into the event and
// dispatches it. Without class data the event keeps the size it came with. The callers build the
// event on their stack, so a handler must not keep its address.
int graphics_dispatch(uifComponent* c, uifGraphicsEvent* event) {
  auto* data = static_cast<uifGraphicsData*>(c->class_data);
  if (data != nullptr) {
    event->width = static_cast<float>(data->width);
    event->height = static_cast<float>(data->height);
  }
  return _uif_dispatch_event(c, UIF_REASON_GRAPHICS_INPUT, event);
}

// ---- Panels ----

bool is_panel_class(int32_t id) {
  // These three classes carry uifPanelData, so a true answer is what allows class_data to be cast
  // to that type.
  return id == UIF_INPUT_PANEL || id == UIF_PROMPT || id == UIF_DISPLAY_PANEL;
}

// Four bytes are reserved for each wide character plus one for the terminator, so ten characters
// take 41 bytes. The caller owns the copy and releases it with rlsmem. A null text gives null.
char* narrow_copy(const ZelWchar* text) {
  if (text == nullptr) return nullptr;
  size_t n = static_cast<size_t>(zel_wstrlen(text));
  auto* out = static_cast<char*>(getmem(n * 4 + 1));
  if (out != nullptr) wstostr(out, text);
  return out;
}

// Used by the destroy and by a failed create. It clears class_data, so a second call finds nothing
// to do.
void free_panel(uifComponent* c) {
  auto* data = static_cast<uifPanelData*>(c->class_data);
  if (data == nullptr) return;
  rlsmem(data->output_format);
  rlsmem(data->text);
  rlsmem(data);
  c->class_data = nullptr;
}

// Serves InputPanel, Prompt and DisplayPanel. Data type and output format stay on the core side
// and are left out of the list given to the back end.
void* panel_create(void* parent, const char* name, uifComponent* c, uifAttribute* a, int32_t n) {
  auto* data = static_cast<uifPanelData*>(getmem(sizeof(uifPanelData)));
  if (data == nullptr) return nullptr;
  // Without a data type attribute the panel reports its value as text.
  data->data_type = UIF_PANEL_STRING;
  Attrs rest;
  for (int32_t i = 0; i < n; i++) {
    if (id_of(a[i]) == UIF_ATTR_DATA_TYPE) {
      data->data_type = static_cast<int32_t>(a[i].value);
    } else if (id_of(a[i]) == UIF_OPT_OUTPUT_FORMAT) {
      // The attribute may occur more than once, so the earlier copy is released before the next
      // one is stored.
      rlsmem(data->output_format);
      data->output_format = narrow_copy(text_of(a[i]));
    } else {
      rest.push_back(a[i]);
    }
  }
  c->class_data = data;
  uifCreateOp op =
      c->class_id == UIF_DISPLAY_PANEL ? be().NtCreateDisplayPanel : be().NtCreateInputPanel;
  void* handle =
      op != nullptr ? op(parent, name, c, rest.data(), static_cast<int32_t>(rest.size())) : nullptr;
  if (handle == nullptr) free_panel(c);
  return handle;
}

// Replaces the output format, then passes the list on whole, including that attribute, which
// panel_create holds back. A data type in the list does not change the type chosen at creation.
int panel_modify(uifComponent* c, void* handle, uifAttribute* a, int32_t n) {
  auto* data = static_cast<uifPanelData*>(c->class_data);
  for (int32_t i = 0; data != nullptr && i < n; i++) {
    if (id_of(a[i]) != UIF_OPT_OUTPUT_FORMAT) continue;
    rlsmem(data->output_format);
    data->output_format = narrow_copy(text_of(a[i]));
  }
  // DisplayPanel has its own entry and the other two share one. Any other class gets no operation
  // and answers 0.
  uifModifyOp op = c->class_id == UIF_DISPLAY_PANEL ? be().NtModifyDisplayPanel
                   : is_panel_class(c->class_id)    ? be().NtModifyInputPanel
                                                    : nullptr;
  return op != nullptr ? op(c, handle, a, n) : 0;
}

int panel_inquire(uifComponent* c, void* handle, uifAttribute* a, int32_t n) {
  return be().NtInquireInputPanel != nullptr ? be().NtInquireInputPanel(c, handle, a, n) : 0;
}

// The class data goes before the back end is called, the reverse of the gauge and graphics order.
// The back-end destroy therefore finds class_data null.
int panel_destroy(void* handle, uifComponent* c) {
  free_panel(c);
  return be().NtDestroyInputPanel != nullptr ? be().NtDestroyInputPanel(handle, c) : 0;
}

// ---- Popup ----

void* popup_create(void* parent, const char* name, uifComponent* c, uifAttribute* a, int32_t n) {
  auto* data = static_cast<uifPopupData*>(getmem(sizeof(uifPopupData)));
  if (data == nullptr) return nullptr;
  // A popup is kept on close unless an attribute says otherwise. Any nonzero value is stored as 1,
  // and the last such attribute wins.
  data->keep_on_close = 1;
  for (int32_t i = 0; i < n; i++) {
    if (id_of(a[i]) == UIF_ATTR_KEEP_ON_CLOSE) data->keep_on_close = a[i].value != 0;
  }
  c->class_data = data;
  void* handle = be().NtCreatePopup != nullptr ? be().NtCreatePopup(parent, name, c, a, n) : nullptr;
  if (handle == nullptr) {
    c->class_data = nullptr;
    rlsmem(data);
  }
  return handle;
}

// The flag is recorded on the core side, but the list still goes to the back end in full.
int popup_modify(uifComponent* c, void* handle, uifAttribute* a, int32_t n) {
  auto* data = static_cast<uifPopupData*>(c->class_data);
  for (int32_t i = 0; i < n; i++) {
    if (id_of(a[i]) != UIF_ATTR_KEEP_ON_CLOSE) continue;
    // Without class data the flag has nowhere to go, so the call fails before the back end sees
    // any of the list.
    if (data == nullptr) return 0;
    data->keep_on_close = a[i].value != 0;
  }
  return be().NtModifyPopup != nullptr ? be().NtModifyPopup(c, handle, a, n) : 0;
}

// Answers each attribute separately and goes on after a failure, so the result is 0 if one of them
// failed although the others have been filled in.
int popup_inquire(uifComponent* c, void* handle, uifAttribute* a, int32_t n) {
  auto* data = static_cast<uifPopupData*>(c->class_data);
  int answer = 1;
  for (int32_t i = 0; i < n; i++) {
    auto* out = reinterpret_cast<intptr_t*>(a[i].value);
    if (id_of(a[i]) == UIF_ATTR_KEEP_ON_CLOSE) {
      if (out == nullptr || data == nullptr) {
        answer = 0;
      } else {
        *out = data->keep_on_close;
      }
      continue;
    }
    // Attributes the core does not hold are sent one at a time, so that one refusal does not stop
    // the rest.
    if (be().Nt_standard_inquire == nullptr || !be().Nt_standard_inquire(c, handle, &a[i], 1)) {
      answer = 0;
    }
  }
  return answer;
}

int popup_manage(void* handle, uifComponent* c) {
  return be().NtManagePopup != nullptr ? be().NtManagePopup(handle, c) : 0;
}
int popup_unmanage(void* handle, uifComponent* c) {
  return be().NtUnmanagePopup != nullptr ? be().NtUnmanagePopup(handle, c) : 0;
}
int popup_destroy(void* handle, uifComponent* c) {
  int answer = be().Nt_standard_destroy != nullptr ? be().Nt_standard_destroy(handle, c) : 0;
  rlsmem(c->class_data);
  c->class_data = nullptr;
  return answer;
}

// ---- Scrollbar ----

bool consistent(int32_t minimum, int32_t maximum, int32_t value) {
  // The range must not be empty, while the value may sit on either end: 0, 99, 99 passes and 5, 5,
  // 5 does not.
  return minimum < maximum && minimum <= value && value <= maximum;
}

void show_scroll_values(void* handle, const uifScrollbarData* d) {
  if (be().NtScrollbarSetValues != nullptr) {
    be().NtScrollbarSetValues(handle, d->value, d->minimum, d->maximum);
  }
}

// Value, minimum, maximum and the two steps are held in the class data and sent to the finished
// scrollbar; orientation and unknown attributes go along with the create.
void* scrollbar_create(void* parent, const char* name, uifComponent* c, uifAttribute* a,
                       int32_t n) {
  auto* data = static_cast<uifScrollbarData*>(getmem(sizeof(uifScrollbarData)));
  if (data == nullptr) return nullptr;
  *data = uifScrollbarData{0, 0, 0, 99, 1, 10};
  // The three are gathered in locals and judged together after the loop, because attributes may
  // come in any order. If a list gives minimum 10 and maximum 5, all three keep their defaults,
  // even a value that would fit.
  int32_t value = data->value, minimum = data->minimum, maximum = data->maximum;
  bool oriented = false;
  Attrs rest;
  for (int32_t i = 0; i < n; i++) {
    int32_t v = static_cast<int32_t>(a[i].value);
    switch (id_of(a[i])) {
      case UIF_ATTR_ORIENTATION:
        oriented = true;
        if (v != 1 && v != 2) {
          // The create has only the device and its parent window at hand.
          _uif_print_diagnostic(UIF_DIAG_ERROR,
                                "Error: Invalid orientation \"%d\" for scrollbar (%d,%d)", v,
                                static_cast<int>(c->device != nullptr && c->device != c),
                                static_cast<int>(parent != nullptr));
        }
        rest.push_back(a[i]);
        break;
      case UIF_ATTR_SCROLL_VALUE: value = v; break;
      case UIF_ATTR_SCROLL_MIN: minimum = v; break;
      case UIF_ATTR_SCROLL_MAX: maximum = v; break;
      case UIF_ATTR_SCROLL_INCREMENT: data->increment = v; break;
      case UIF_ATTR_SCROLL_PAGE: data->page_increment = v; break;
      default: rest.push_back(a[i]);
    }
  }
  // The back end's list carries an orientation in every case; 1 is used when the caller gives
  // none.
  if (!oriented) rest.push_back({UIF_ATTR_ORIENTATION, 1, 0});
  // Inconsistent values are dropped without a message.
  if (consistent(minimum, maximum, value)) {
    data->value = value;
    data->minimum = minimum;
    data->maximum = maximum;
  }
  c->class_data = data;
  void* handle = be().NtCreateScrollbar != nullptr
                     ? be().NtCreateScrollbar(parent, name, c, rest.data(),
                                              static_cast<int32_t>(rest.size()))
                     : nullptr;
  if (handle == nullptr) {
    c->class_data = nullptr;
    rlsmem(data);
    return nullptr;
  }
  // The create was not told these values, since they were taken out of its list, so they are set
  // on the new handle now.
  show_scroll_values(handle, data);
  if (be().NtScrollbarSetLineStep != nullptr) be().NtScrollbarSetLineStep(handle, data->increment);
  if (be().NtScrollbarSetPageStep != nullptr) {
    be().NtScrollbarSetPageStep(handle, data->page_increment);
  }
  return handle;
}

// Splits the list three ways: steps and action take effect at once, the value and its range wait
// until the loop is done, and the rest goes to the back end.
int scrollbar_modify(uifComponent* c, void* handle, uifAttribute* a, int32_t n) {
  auto* data = static_cast<uifScrollbarData*>(c->class_data);
  if (data == nullptr) return 0;
  int32_t value = data->value, minimum = data->minimum, maximum = data->maximum;
  // Candidates notes that a new value or range end was asked for. Playback is treated as a value
  // too, but a refusal is then reported as a trail error.
  bool candidates = false, playback = false;
  Attrs rest;
  for (int32_t i = 0; i < n; i++) {
    int32_t v = static_cast<int32_t>(a[i].value);
    switch (id_of(a[i])) {
      case UIF_ATTR_SCROLL_PLAYBACK:
        playback = true;
        value = v;
        candidates = true;
        break;
      case UIF_ATTR_SCROLL_VALUE:
        value = v;
        candidates = true;
        break;
      case UIF_ATTR_SCROLL_MIN:
        minimum = v;
        candidates = true;
        break;
      case UIF_ATTR_SCROLL_MAX:
        maximum = v;
        candidates = true;
        break;
      case UIF_ATTR_SCROLL_INCREMENT:
        // Stored and sent straight away, so it stays in force even if the range in the same list
        // is refused below.
        data->increment = v;
        if (be().NtScrollbarSetLineStep != nullptr) be().NtScrollbarSetLineStep(handle, v);
        break;
      case UIF_ATTR_SCROLL_PAGE:
        data->page_increment = v;
        if (be().NtScrollbarSetPageStep != nullptr) be().NtScrollbarSetPageStep(handle, v);
        break;
      case UIF_ATTR_SCROLL_ACTION: data->action = v; break;
      default: rest.push_back(a[i]);
    }
  }
  int answer = 1;
  // The back end is troubled only when something is left for it; a list of scroll attributes alone
  // starts out with the answer 1.
  if (!rest.empty()) {
    answer = be().NtModifyScrollbar != nullptr
                 ? be().NtModifyScrollbar(c, handle, rest.data(), static_cast<int32_t>(rest.size()))
                 : 0;
  }
  if (!candidates) return answer;
  // Checked on the final combination, not step by step. A scrollbar at 50 in 0 to 99 can go to 250
  // in 200 to 300 within one call, in whatever order the three come. A refused combination leaves
  // the stored values untouched.
  if (!consistent(minimum, maximum, value)) {
    _uif_print_diagnostic(playback ? UIF_DIAG_TRAIL_ERROR : UIF_DIAG_ERROR,
                          "Error: Invalid  parameters (%d,%d,%d) for scrollbar (%s,%s)", minimum,
                          maximum, value, c->device != nullptr ? c->device->name : "(null)",
                          c->name != nullptr ? c->name : "(null)");
    return 0;
  }
  data->value = value;
  data->minimum = minimum;
  data->maximum = maximum;
  show_scroll_values(handle, data);
  // The answer is still that of the remaining attributes, so it can be 0 although the new values
  // were stored and shown.
  return answer;
}

// Just the value and the action can be asked for. The first null address or other attribute ends
// the call with 0, and results written before it remain.
int scrollbar_inquire(uifComponent* c, void*, uifAttribute* a, int32_t n) {
  auto* data = static_cast<uifScrollbarData*>(c->class_data);
  if (data == nullptr) return 0;
  for (int32_t i = 0; i < n; i++) {
    auto* out = reinterpret_cast<intptr_t*>(a[i].value);
    if (out == nullptr) return 0;
    if (id_of(a[i]) == UIF_ATTR_SCROLL_VALUE) {
      *out = data->value;
    } else if (id_of(a[i]) == UIF_ATTR_SCROLL_ACTION) {
      *out = data->action;
    } else {
      return 0;
    }
  }
  return 1;
}

// What the back end does here is remove the scrollbar's callbacks, and that answer is returned.
// The class data is released afterwards.
int scrollbar_destroy(void* handle, uifComponent* c) {
  int answer =
      be().NtScrollbarRemoveCallbacks != nullptr ? be().NtScrollbarRemoveCallbacks(handle) : 0;
  rlsmem(c->class_data);
  c->class_data = nullptr;
  return answer;
}

// Shared by push and check buttons, and reached by PopupDefer through core_owner. The functions
// tell the classes apart by class_id.
const uifClassOps kPushOps{&button_create, &button_modify,     &button_inquire,
                           &button_manage, &standard_unmanage, &button_destroy};
const uifClassOps kRadioOps{&button_create,   &button_modify,     &button_inquire,
                            &standard_manage, &standard_unmanage, &button_destroy};
// Borrows button_inquire, as the gauge has no values of its own to answer and the standard inquire
// is enough.
const uifClassOps kGaugeOps{&gauge_create,    &gauge_modify,      &button_inquire,
                            &standard_manage, &standard_unmanage, &gauge_destroy};
const uifClassOps kGraphicsOps{&graphics_create, &graphics_modify,   &graphics_inquire,
                               &graphics_manage, &graphics_unmanage, &graphics_destroy};
const uifClassOps kPanelOps{&panel_create,    &panel_modify,      &panel_inquire,
                            &standard_manage, &standard_unmanage, &panel_destroy};
const uifClassOps kPopupOps{&popup_create, &popup_modify,   &popup_inquire,
                            &popup_manage, &popup_unmanage, &popup_destroy};
// Manage and unmanage are null because the Scrollbar row, "CCCSSC", takes both from the back end's
// standard operations and does not read these two.
const uifClassOps kScrollbarOps{&scrollbar_create, &scrollbar_modify, &scrollbar_inquire,
                                nullptr,           nullptr,           &scrollbar_destroy};

}  // namespace

// Fills the core slots that the 'C' rows of the registry read. PopupDefer, Prompt, DisplayPanel
// and Pixmap are not listed, since core_owner leads them to the slots of PushButton, InputPanel
// and Graphics.
void _uif_core_classes_install() {
  // A module that set its operations first keeps them.
  const struct {
    int32_t id;
    const uifClassOps* ops;
  } rows[] = {
      {UIF_PUSH_BUTTON, &kPushOps},         {UIF_CHECK_BUTTON, &kPushOps},
      {UIF_RADIO_BUTTON, &kRadioOps},       {UIF_GAUGE, &kGaugeOps},
      {UIF_GRAPHICS, &kGraphicsOps},        {UIF_INPUT_PANEL, &kPanelOps},
      {UIF_POPUP, &kPopupOps},              {UIF_SCROLLBAR, &kScrollbarOps},
      {UIF_CLIENT, _uif_client_class_ops()}, {UIF_TOOL_BAR, _uif_toolbar_class_ops()},
      {UIF_LIST, _uif_list_class_ops()},    {UIF_OPTION_BUTTON, _uif_option_class_ops()},
  };
  for (const auto& row : rows) {
    if (!_uif_core_class_ops_set(row.id)) _uif_set_core_class_ops(row.id, row.ops);
  }
}

// Calls the operation held in the component's widget record, not the registry's, so it is the one
// copied when the record was made. A component without a record or without the operation answers
// 0.
int _uif_class_modify_answer(uifComponent* c, uifAttribute* a, int32_t n) {
  if (c == nullptr || c->widget == nullptr || c->widget->modify == nullptr) return 0;
  return c->widget->modify(c, c->widget->handle, a, n);
}

int _uif_class_inquire_answer(uifComponent* c, uifAttribute* a, int32_t n) {
  if (c == nullptr || c->widget == nullptr || c->widget->inquire == nullptr) return 0;
  return c->widget->inquire(c, c->widget->handle, a, n);
}

// Entry point for a scroll reported by the back end. Value and action are stored before the
// dispatch, so a handler that inquires sees the new ones, and the class data itself is passed as
// the event. The value is taken as reported, without the range check that scrollbar_modify
// applies.
int _uif_scrollbar_event(uifComponent* c, int32_t action, int32_t value) {
  if (c == nullptr) return 0;
  auto* data = static_cast<uifScrollbarData*>(c->class_data);
  if (data != nullptr) {
    data->value = value;
    data->action = action;
  }
  int answer = _uif_dispatch_event(c, UIF_REASON_ACTIVATE, data);
  // The dispatch may have destroyed the component: read its data afresh.
  uifScrollbarData* after = static_cast<uifScrollbarData*>(c->class_data);
  if (after != nullptr && after == data) after->action = 0;
  return answer;
}

// Converts the panel's text to the type chosen at creation and dispatches it. Text goes out as the
// wide string, an integer inside the pointer itself, and a float as the address of a double. Text
// that does not convert is not dispatched and answers 0.
int _uif_panel_value_event(uifComponent* c, int32_t reason, const ZelWchar* text) {
  if (c == nullptr) return 0;
  // Other classes may hold a different record in class_data, so it is cast for panels alone; the
  // rest are treated as text.
  auto* data = is_panel_class(c->class_id) ? static_cast<uifPanelData*>(c->class_data) : nullptr;
  int32_t type = data != nullptr ? data->data_type : UIF_PANEL_STRING;
  if (type == UIF_PANEL_UNSET || type == UIF_PANEL_STRING) {
    return _uif_dispatch_event(c, reason, const_cast<ZelWchar*>(text));
  }
  char narrow[512];
  narrow[0] = 0;
  // At most 127 characters are converted, which at four bytes each plus the terminator is 509 and
  // fits in 512. Longer text leaves the buffer empty, and the number parsing below then refuses
  // it.
  if (text != nullptr && zel_wstrlen(text) < 128) wstostr(narrow, text);
  if (type == UIF_PANEL_INTEGER) {
    char* end = nullptr;
    long parsed = std::strtol(narrow, &end, 10);
    // The whole text has to be a number. "12x" stops at the x and is refused, as is empty text.
    if (narrow[0] == 0 || end == narrow || *end != 0) return 0;
    intptr_t value = static_cast<int32_t>(parsed);
    // The handler receives the number in the pointer's own bits and must not dereference it.
    return _uif_dispatch_event(c, reason, reinterpret_cast<void*>(value));
  }
  if (type == UIF_PANEL_FLOAT) {
    double value = 0;
    // When the text equals the stored one, the stored number is used, so digits the text does not
    // show are not lost. The class data cannot be null here, because without it the type would
    // have been string.
    bool same = text != nullptr && data->text != nullptr && zel_wstrcmp(text, data->text) == 0;
    if (same) {
      value = data->float_value;
    } else {
      char* end = nullptr;
      value = std::strtod(narrow, &end);
      if (narrow[0] == 0 || end == narrow || *end != 0) return 0;
    }
    // The address is that of a local, so a handler has to copy the double before it returns.
    return _uif_dispatch_event(c, reason, &value);
  }
  return 0;
}

int _uif_graphics_input_event(uifComponent* c, int32_t kind, int32_t button, int32_t key_code,
                              float x, float y, int32_t modifiers) {
  if (c == nullptr) return 0;
  uifGraphicsEvent event{};
  event.kind = kind;
  event.button = button;
  // The event's key code has 16 bits, so just the values that fit in int16_t arrive unchanged.
  event.key_code = static_cast<int16_t>(key_code);
  event.x = x;
  event.y = y;
  event.modifiers = modifiers;
  return graphics_dispatch(c, &event);
}

// The new size is stored before the dispatch because graphics_dispatch copies it from the class
// data into the event. Later inquiries see it too.
int _uif_graphics_resize_event(uifComponent* c, int32_t width, int32_t height) {
  if (c == nullptr) return 0;
  auto* data = static_cast<uifGraphicsData*>(c->class_data);
  if (data != nullptr) {
    data->width = width;
    data->height = height;
  }
  uifGraphicsEvent event{};
  event.kind = UIF_GEV_RESIZE;
  return graphics_dispatch(c, &event);
}

int _uif_graphics_expose_event(uifComponent* c, intptr_t window) {
  if (c == nullptr) return 0;
  auto* data = static_cast<uifGraphicsData*>(c->class_data);
  // The window is kept in the class data and not in the event, so it remains there after the
  // expose has been handled.
  if (data != nullptr) data->window = window;
  uifGraphicsEvent event{};
  event.kind = UIF_GEV_EXPOSE;
  return graphics_dispatch(c, &event);
}

int _uif_graphics_activate_event(uifComponent* c) {
  // While trail mode is on, the activation is not dispatched and the answer is 0; the other
  // graphics events have no such test.
  if (c == nullptr || _uif_get_trail_mode()) return 0;
  uifGraphicsEvent event{};
  event.kind = UIF_GEV_ACTIVATE;
  return graphics_dispatch(c, &event);
}
