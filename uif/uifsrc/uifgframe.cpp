// Graphics frames: popup or client windows holding one Graphics area, made
// from two templates built in code, with their callbacks, text events and
// event accessors, and the toolkit hooks through which other libraries of
// the product family reach them.
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/hook.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifapi2.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifexec.h"
#include "uif/uifsrc/uifprep.h"
#include "uif/uifsrc/uifsearch.h"
#include "uif/uifsrc/uifvalue.h"
#include "uif/uifsrc/uifwindow.h"

namespace {

// One entry per open graphics frame. The codes are the text event codes the frame listens for:
// uif_gframe_set_ext_callback fills them and uif_gframe_send_ext searches them.
struct Frame {
  uifComponent* frame;  // the frame's Graphics component
  std::vector<int32_t> codes;
};
// Kept in order of creation. Adding or erasing an entry can move the others, so a Frame pointer
// must not be held across either.
std::vector<Frame> s_frames;
// Number for the next window name. It also advances when a creation fails, so names are not reused
// until _uif_gframe_reset.
int32_t s_counter = 0;

// Without a backend this answers an empty one whose entries are all null, so callers test just the
// entry they want to call.
const uifBackend& be() {
  static const uifBackend none{};
  const uifBackend* b = _uif_backend();
  return b != nullptr ? *b : none;
}

// Compares addresses and does not read through the frame, so the public functions can check a
// pointer here before they use its fields. A null frame matches nothing.
Frame* registered(uifComponent* frame) {
  for (Frame& each : s_frames) {
    if (frame != nullptr && each.frame == frame) return &each;
  }
  return nullptr;
}

void unregister(uifComponent* frame) {
  for (size_t i = 0; i < s_frames.size(); i++) {
    if (s_frames[i].frame == frame) {
      s_frames.erase(s_frames.begin() + static_cast<long>(i));
      return;
    }
  }
}

// Called for components of all kinds, not just frames. A component that is not in the list, or was
// already taken out by uif_gframe_delete, is ignored by unregister.
void on_destroy(uifComponent* c, int32_t event) {
  if (event == UIF_DESTROY_COMPONENT) unregister(c);
}

int modify_one(uifComponent* c, int32_t id, intptr_t value) {
  uifAttribute a{id, value, 0};
  return _uif_component_modify(c, &a, 1);
}

// "std_p_frame" (a non-blocking Popup) and "std_c_frame" (a Client), each
// with a Graphics child "graphics" attached to the form on all four sides.
bool build_template(const char* name, int32_t class_id) {
  // A template already registered under this name is kept, which makes repeated calls from
  // uif_gframe_create harmless and lets an application supply its own.
  if (_uif_db_find(UIF_SPACE_TEMPLATES, name) != nullptr) return true;
  // A resource file of that name defines it instead.
  std::u16string wide(name, name + std::char_traits<char>::length(name));
  // The file is opened just to learn that it exists and is closed at once; nothing is read from it
  // here.
  FILE* stream = _uif_search_open(UIF_RESOURCE_SEARCH, wide.c_str(), u".res", "r", -1, nullptr);
  if (stream != nullptr) {
    std::fclose(stream);
    return true;
  }
  // Passed for the Popup alone; the Client template is made without attributes.
  uifAttribute blocking{UIF_ATTR_BLOCKING, 2, 0};
  uifComponent* t = _uif_template_new(name, class_id, class_id == UIF_POPUP ? &blocking : nullptr,
                                      class_id == UIF_POPUP ? 1 : 0);
  if (t == nullptr) return false;
  const uifAttribute attach[] = {{UIF_ATTR_ATTACH_LEFT_FORM, 1, 0},
                                 {UIF_ATTR_ATTACH_RIGHT_FORM, 1, 0},
                                 {UIF_ATTR_ATTACH_TOP_FORM, 1, 0},
                                 {UIF_ATTR_ATTACH_BOTTOM_FORM, 1, 0}};
  // The three steps depend on each other and stop at the first failure. Until the last one
  // succeeds the template belongs to this function, so it is freed here on failure.
  if (!_uif_add_child(t, "graphics", UIF_GRAPHICS, attach, 4, nullptr, nullptr) ||
      !_uif_prepare_template(t, nullptr) || !_uif_register_template(t)) {
    _uif_template_free(t);
    return false;
  }
  return true;
}

// Checks the reason before the cast, because call_data is a uifGraphicsEvent just for the graphics
// reasons. Null can also mean that the event came without data.
uifGraphicsEvent* event_of(const uifCallbackInfo* info, int32_t reason) {
  if (info == nullptr || info->reason != reason) return nullptr;
  return static_cast<uifGraphicsEvent*>(info->call_data);
}

void set(int32_t* out, int32_t value) {
  if (out != nullptr) *out = value;
}

// Passes no options, so frames asked for through the hook are Client windows, not popups.
intptr_t hook_create(int32_t x, int32_t y, int32_t width, int32_t height, uifComponent** out) {
  return uif_gframe_create(x, y, width, height, out, nullptr, 0);
}
intptr_t hook_delete(uifComponent* frame) { return uif_gframe_delete(frame); }
intptr_t hook_title(uifComponent* frame, const ZelWchar* title) {
  return uif_gframe_title(frame, title);
}
// Answers 4 when the backend lacks the entry or the entry fails, and then leaves both outputs as
// they were. Either output may be null.
intptr_t hook_decoration(int32_t* width, int32_t* height) {
  int32_t w = 0, h = 0;
  if (be().XpGetFrameDims == nullptr || !be().XpGetFrameDims(&w, &h)) return 4;
  set(width, w);
  set(height, h);
  return 0;
}
intptr_t hook_active_area(int32_t* width, int32_t* height) {
  int32_t w = 0, h = 0;
  if (be().NtGetClientAreaSize == nullptr || !be().NtGetClientAreaSize(&w, &h)) return 4;
  set(width, w);
  set(height, h);
  return 0;
}
intptr_t hook_display() { return be().XpGetDisplay != nullptr ? be().XpGetDisplay() : 0; }

template <typename F>
ZelHookFunc as_hook(F function) {
  // Casts through a plain function pointer type to the hook type. The signature is lost on the
  // way, so whoever calls the hook must cast it back to the exact signature of the function bound.
  return reinterpret_cast<ZelHookFunc>(reinterpret_cast<void (*)()>(function));
}

}  // namespace

// Makes the window from a template, finds its Graphics child and registers that child as the
// frame. What the caller gets in *frame is the area, not the window around it, which is reached as
// frame->device.
intptr_t uif_gframe_create(int32_t x, int32_t y, int32_t width, int32_t height,
                           uifComponent** frame, const uifAttribute* options, int32_t count) {
  // Cleared first, so a failed creation leaves null in the caller's variable.
  if (frame != nullptr) *frame = nullptr;
  bool popup = false;
  for (int32_t i = 0; options != nullptr && i < count; i++) {
    // The presence of the option is enough; its value is not looked at.
    if (options[i].id == UIF_OPT_GFRAME_POPUP) popup = true;
  }
  // The results are not tested here. What decides is whether the live window and its "graphics"
  // child are found below.
  build_template("std_p_frame", UIF_POPUP);
  build_template("std_c_frame", UIF_CLIENT);
  char name[32];
  // Gives "frame_0", "frame_1" and so on. The window is looked up again by this name, so it must
  // be unique among live windows.
  std::snprintf(name, sizeof name, "%s_%d", "frame", static_cast<int>(s_counter++));
  int made = popup ? uif_create_popup(name, "std_p_frame", nullptr, 0)
                   : uif_create_client(name, "std_c_frame", nullptr, 0);
  uifComponent* device = made == 0 ? _uif_db_find(UIF_SPACE_LIVE, name) : nullptr;
  uifComponent* area = device != nullptr ? _uif_find_descendant(device, "graphics") : nullptr;
  // The class is checked as well as the name, since a template from a resource file may hold some
  // other component called "graphics".
  if (area == nullptr || area->class_id != UIF_GRAPHICS) {
    // A frame template without its area leaves no window behind.
    if (device != nullptr) _uif_close_window(device);
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_gframe_create: Error creating graphics frame");
    return 0;
  }
  _uif_add_destroy_listener(&on_destroy);
  s_frames.push_back({area, {}});
  // The position goes to the window but the size goes to the area, so width and height describe
  // the drawing space and not the outer edges of the window.
  uifAttribute place[] = {{UIF_ATTR_X_POSITION, x, 0}, {UIF_ATTR_Y_POSITION, y, 0}};
  _uif_component_modify(device, place, 2);
  uifAttribute size[] = {{UIF_ATTR_PREFERRED_WIDTH, width, 0},
                         {UIF_ATTR_PREFERRED_HEIGHT, height, 0}};
  _uif_component_modify(area, size, 2);
  _uif_manage(device);
  // The handle is read after the device has been managed. An area without a widget gives a null
  // handle to the backend.
  void* handle = area->widget != nullptr ? area->widget->handle : nullptr;
  intptr_t window = be().NtGetWindow != nullptr ? be().NtGetWindow(handle) : 0;
  if (area->class_data != nullptr) static_cast<uifGraphicsData*>(area->class_data)->window = window;
  if (frame != nullptr) *frame = area;
  // A result of 0 does not by itself mean failure: without NtGetWindow it is 0 although the frame
  // exists. A non-null *frame is the sure sign of success.
  return window;
}

int uif_gframe_delete(uifComponent* frame) {
  if (registered(frame) == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_gframe_delete: Invalid frame specified");
    return 4;
  }
  // Taken out of the list before the window closes, so on_destroy finds nothing left to do. The
  // component itself still lives here, so its device can be read on the next line.
  unregister(frame);
  uifComponent* device = frame->device;
  _uif_unmanage(device);
  _uif_close_window(device);
  return 0;
}

int uif_gframe_title(uifComponent* frame, const ZelWchar* title) {
  if (registered(frame) == nullptr || frame->device == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_gframe_title: Invalid frame specified");
    return 4;
  }
  // The modify answers nonzero for success, while this interface answers 0 for success and 4 for
  // failure.
  return modify_one(frame->device, UIF_ATTR_TITLE, reinterpret_cast<intptr_t>(title)) ? 0 : 4;
}

int uif_gframe_icon_title(uifComponent* frame, const ZelWchar* title) {
  if (registered(frame) == nullptr || frame->device == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_gframe_icon_title: Invalid frame specified");
    return 4;
  }
  return modify_one(frame->device, UIF_ATTR_ICON_TITLE, reinterpret_cast<intptr_t>(title)) ? 0
                                                                                           : 4;
}

// Runs each step even if an earlier one failed and reports failure at the end. Steps that
// succeeded are not undone, so after an answer of 4 some callbacks may be in place.
int uif_gframe_set_callback(uifComponent* frame, int32_t mask, uifCallbackFunc function,
                            void* user_data, intptr_t client_value, const uifAttribute* options,
                            int32_t count) {
  bool ok = registered(frame) != nullptr && frame->device != nullptr;
  if (ok) {
    ok = _uif_add_graphics_callback(frame, function, user_data, client_value, mask) != 0;
    // Each event kind reaches one function.
    for (uifCallbackNode* node = frame->callbacks; node != nullptr; node = node->next) {
      if (node->reason == UIF_REASON_GRAPHICS_INPUT && node->function != function) {
        node->event_mask &= ~mask;
      }
    }
    // The call stands before "&& ok", so it is made even when ok is already false; the steps below
    // use the same order.
    ok = modify_one(frame, UIF_OPT_WINDOW_EVENT_OPTIONS, mask) && ok;
    for (int32_t i = 0; options != nullptr && i < count; i++) {
      if (options[i].id == UIF_OPT_MOTION_TRAIL) {
        ok = modify_one(frame, UIF_OPT_MOTION_TRAIL, options[i].value) && ok;
      }
    }
    // Activation is a matter of the whole window, so this callback goes on the device and not on
    // the Graphics component.
    if (mask & UIF_GEV_ACTIVATE) {
      ok = _uif_add_callback(frame->device, UIF_REASON_ACTIVATE, function, user_data, client_value,
                             1) != 0 &&
           ok;
    }
    if (mask & UIF_GEV_CANCEL_MASK) {
      // Goes to the window's "cancel" component by name. This function answers 0 for success,
      // unlike _uif_add_callback, hence the opposite comparison.
      ok = uif_set_callback(frame->device->name, "cancel", function, user_data, client_value,
                            nullptr, 0) == 0 &&
           ok;
    }
  }
  if (!ok) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_gframe_set_callback: Invalid frame specified");
    return 4;
  }
  return 0;
}

// Answers 1 for success and 0 for an unknown frame, unlike the 0 and 4 of the neighbouring
// functions.
int uif_gframe_set_ext_callback(uifComponent* frame, uifCallbackFunc function, void* user_data,
                                intptr_t client_value, const int32_t* codes, int32_t code_count) {
  Frame* record = registered(frame);
  if (record == nullptr) return 0;
  _uif_add_callback(frame, UIF_REASON_GRAPHICS_TEXT, function, user_data, client_value, 1);
  // Replaces the earlier codes with a copy, so the caller's array need not live on. A null array
  // or a count of 0 or less empties the list, and uif_gframe_send_ext then passes over this frame.
  record->codes.assign(codes != nullptr && code_count > 0 ? codes : nullptr,
                       codes != nullptr && code_count > 0 ? codes + code_count : nullptr);
  return 1;
}

// Delivers the event to one frame at most: the oldest one that lists the code. With two frames
// listing code 7, the later one hears of it after the first is gone or has other codes.
int uif_gframe_send_ext(int32_t code, int32_t value) {
  for (const Frame& each : s_frames) {
    bool listed = false;
    for (int32_t held : each.codes) listed = listed || held == code;
    if (!listed) continue;
    // Zeroed so that answer_text starts as null; uif_gframe_set_ext_text releases the old value
    // before it stores a new one.
    uifGraphicsEvent event{};
    event.kind = UIF_REASON_GRAPHICS_TEXT;
    event.text_code = value;
    _uif_dispatch_event(each.frame, UIF_REASON_GRAPHICS_TEXT, &event);
    // The answer lives no longer than this call. Returning straight after the dispatch also
    // matters, because a callback may create or delete frames and so move the entries the loop
    // walks over.
    rlsmem(event.answer_text);
    return 1;
  }
  return 0;
}

// Answers the event's own kind for graphics input, and a fixed mask for window activation and text
// events. Input without call data and unknown reasons give 0.
int32_t uif_gframe_event_type(const uifCallbackInfo* info) {
  if (info == nullptr) return 0;
  switch (info->reason) {
    case UIF_REASON_GRAPHICS_INPUT: {
      auto* event = static_cast<const uifGraphicsEvent*>(info->call_data);
      return event != nullptr ? event->kind : 0;
    }
    case UIF_REASON_ACTIVATE: {
      const char* name = info->component != nullptr ? info->component->name : nullptr;
      // Setting bit 0x20 makes an ASCII capital small, so "Cancel" and "CANCEL" both match. A
      // short name stops the test at its end, as its zero byte becomes 0x20 and equals no letter;
      // name[6] == 0 rejects longer names such as "cancel2".
      bool cancel = name != nullptr && (name[0] | 0x20) == 'c' && (name[1] | 0x20) == 'a' &&
                    (name[2] | 0x20) == 'n' && (name[3] | 0x20) == 'c' &&
                    (name[4] | 0x20) == 'e' && (name[5] | 0x20) == 'l' && name[6] == 0;
      return cancel ? UIF_GEV_CANCEL_MASK : UIF_GEV_ACTIVATE;
    }
    case UIF_REASON_GRAPHICS_TEXT: return UIF_GEV_TEXT_MASK;
    default: return 0;
  }
}

int uif_gframe_input_data(const uifCallbackInfo* info, int32_t* button, int32_t* modifiers,
                          int32_t* key_code, int32_t* x, int32_t* y, int32_t* width,
                          int32_t* height) {
  // Zeroed first, so the outputs hold 0 on each path that brings no data. Each of them may be
  // null.
  for (int32_t* out : {button, modifiers, key_code, x, y, width, height}) set(out, 0);
  // An activation carries no button, key or position, yet it is a valid event of a frame: it
  // answers success with zeros, where other foreign reasons answer 4.
  if (info != nullptr && info->reason == UIF_REASON_ACTIVATE) return 0;
  uifGraphicsEvent* event = event_of(info, UIF_REASON_GRAPHICS_INPUT);
  if (event == nullptr) return 4;
  set(button, event->button);
  set(modifiers, event->modifiers);
  set(key_code, event->key_code);
  set(x, static_cast<int32_t>(event->x));
  set(y, static_cast<int32_t>(event->y));
  set(width, static_cast<int32_t>(event->width));
  set(height, static_cast<int32_t>(event->height));
  return 0;
}

int uif_gframe_ext_code(const uifCallbackInfo* info, int32_t* code) {
  uifGraphicsEvent* event = event_of(info, UIF_REASON_GRAPHICS_TEXT);
  if (event == nullptr) return 4;
  set(code, event->text_code);
  return 0;
}

int uif_gframe_set_ext_text(const uifCallbackInfo* info, const ZelWchar* text) {
  uifGraphicsEvent* event = event_of(info, UIF_REASON_GRAPHICS_TEXT);
  if (event == nullptr) return 4;
  // Releases an earlier answer, so the last text set by the callbacks is the one that remains. The
  // event owns the copy.
  rlsmem(event->answer_text);
  event->answer_text = _uif_dup_wstring(text);
  return 0;
}

int uif_gframe_played_ext_text(const uifCallbackInfo* info, const ZelWchar** text) {
  uifGraphicsEvent* event = event_of(info, UIF_REASON_GRAPHICS_TEXT);
  // Hands out the event's own text without a copy, so the caller must not release it. With an
  // event of another reason the output becomes null.
  if (text != nullptr) *text = event != nullptr ? event->played_text : nullptr;
  return event != nullptr ? 0 : 4;
}

intptr_t uif_gframe_get_shell(uifComponent* frame) {
  if (registered(frame) == nullptr || frame->device == nullptr) return 0;
  intptr_t shell = 0;
  // The attribute value is the address of shell, which the inquiry fills in. If it writes nothing,
  // the answer stays 0.
  uifAttribute a{UIF_ATTR_SHELL_WINDOW, reinterpret_cast<intptr_t>(&shell), 0};
  _uif_component_inquire(frame->device, &a, 1);
  return shell;
}

// Other libraries find these functions by name alone, so the names and the signatures behind them
// have to stay as their callers expect.
void _uif_bind_toolkit_hooks() {
  zel_bind("toolkit_create_window_frame_func", as_hook(&hook_create));
  zel_bind("toolkit_delete_window_frame_func", as_hook(&hook_delete));
  zel_bind("toolkit_window_title_func", as_hook(&hook_title));
  zel_bind("toolkit_init_decoration_func", as_hook(&hook_decoration));
  zel_bind("toolkit_init_active_area_func", as_hook(&hook_active_area));
  zel_bind("toolkit_get_display_func", as_hook(&hook_display));
}

// Forgets the frames without closing their windows and starts the names at "frame_0" again.
void _uif_gframe_reset() {
  s_frames.clear();
  s_counter = 0;
}
