// The central dispatch: every user action reaches the application's
// callbacks through here, and the outermost dispatch runs the work that
// callbacks queued (navigation, windows to show, devices to destroy).
#include "uif/uifsrc/uifdispatch.h"

#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/strutil.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifcallback.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifinst.h"
#include "uif/uifsrc/uifmode.h"
#include "uif/uifsrc/uifseam.h"
#include "uif/uifsrc/uifwindow.h"

namespace {

// A request of uif_set_callback made before its component existed.
struct Unresolved {
  std::string device;
  std::string component;
  uifCallbackFunc function;
  void* user_data;
  intptr_t client_value;
  // This list belongs to the entry, but the struct has no destructor and copies share the pointer,
  // so the code that takes an entry out of the queue must free it.
  uifAttribute* options;  // xarray of copies, or none
};

// The data is held by value, so the caller's call data may go out of scope before the queue is
// run.
struct Navigate {
  uifComponent* component;
  uifNavigateData data;
};

std::vector<Unresolved> s_unresolved;
std::vector<Navigate> s_navigate;
std::vector<std::string> s_notify_queue;
// Set while process_navigate_queue is working. It stops a nested run of the queue and makes the
// dispatch refuse new entries.
bool s_navigate_processing = false;
// A flag rather than a nesting count: 0 means no dispatch is running, and the dispatch that finds
// 0 here becomes the one that runs the deferred work.
int s_outermost = 0;
uifComponent* s_dispatching = nullptr;
// Shared by nested dispatches, and kept to 0 or 1 because the dispatch answers 1 - s_veto.
int s_veto = 0;
uifComponent* s_current_window = nullptr;
bool s_event_flag_allocated = false;
int s_event_flag = 0;
// Not cleared by _uif_dispatch_reset: the listener stays registered across a reset, and clearing
// this would add it a second time.
bool s_listening = false;

// Destroy listener that drops the raw pointers held here before they can dangle. Unresolved
// requests need no such care, since they hold names instead of pointers.
void forget(uifComponent* component, int32_t event) {
  if (event != UIF_DESTROY_COMPONENT) return;
  if (s_dispatching == component) s_dispatching = nullptr;
  if (s_current_window == component) s_current_window = nullptr;
  // The index stays put after an erase because the next entry has moved into its place. With A, B,
  // A queued and A destroyed, index 0 is erased, B is kept at 0, and the second A is erased at 1.
  for (size_t i = 0; i < s_navigate.size();) {
    if (s_navigate[i].component == component) {
      s_navigate.erase(s_navigate.begin() + static_cast<long>(i));
    } else {
      i++;
    }
  }
}

// Registers forget() once. If registration answers 0 the flag stays false, so the next entry point
// that calls this tries again.
void listen() {
  if (!s_listening) s_listening = _uif_add_destroy_listener(&forget) != 0;
}

void free_options(uifAttribute** options) { _uif_attr_list_free(options); }

// Gives an empty string instead of null for a missing component, device or name, so the result can
// go straight into a comparison or a %s.
const char* device_name_of(uifComponent* c) {
  return c != nullptr && c->device != nullptr && c->device->name != nullptr ? c->device->name : "";
}

bool is_named(uifComponent* c, const char* name) {
  return c != nullptr && c->name != nullptr && zel_stricmp(c->name, name) == 0;
}

}  // namespace

// Attaches a function to one reason, after checking that the component's class knows that reason.
// Kind 1 is limited to one node per reason: a second request overwrites the first in place and
// keeps its position in the chain. Other kinds are appended, even when the reason is already
// present. Answers 0 when nothing was attached.
int _uif_add_callback(uifComponent* component, int32_t reason, uifCallbackFunc function,
                      void* user_data, intptr_t client_value, int32_t kind) {
  if (component == nullptr) return 0;
  if (!_uif_class_has_reason(component->class_id, reason)) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "uif_set_callback: Invalid callback type %d for component %s", reason,
                          component->name != nullptr ? component->name : "");
    return 0;
  }
  // Walking the address of the next pointer rather than the node leaves link at the null tail, so
  // the append below works the same for an empty chain.
  uifCallbackNode** link = &component->callbacks;
  for (; *link != nullptr; link = &(*link)->next) {
    uifCallbackNode* node = *link;
    if (node->reason == reason && node->kind == 1 && kind == 1) {
      node->function = function;
      node->user_data = user_data;
      node->client_value = client_value;
      return 1;
    }
  }
  auto* node = static_cast<uifCallbackNode*>(getmem(sizeof(uifCallbackNode)));
  if (node == nullptr) return 0;
  *node = uifCallbackNode{reason, function, user_data, client_value, nullptr, kind, 0};
  *link = node;
  return 1;
}

// Gives the event bits in mask to one function and takes them from the other graphics nodes. If A
// holds 0x3 and B is added with 0x1, A is left with 0x2. Registering A again with 0x4 replaces its
// mask instead of adding to it, so A then has 0x4 alone.
int _uif_add_graphics_callback(uifComponent* component, uifCallbackFunc function, void* user_data,
                               intptr_t client_value, int32_t mask) {
  if (component == nullptr) return 0;
  uifCallbackNode* same = nullptr;
  uifCallbackNode** link = &component->callbacks;
  for (; *link != nullptr; link = &(*link)->next) {
    uifCallbackNode* node = *link;
    if (node->reason != UIF_REASON_GRAPHICS_INPUT) continue;
    if (node->function == function && same == nullptr) {
      same = node;
    } else {
      // A node whose mask drops to 0 stays in the chain. It then matches no graphics input, but
      // registering its function again can revive it.
      node->event_mask &= ~mask;  // each event bit reaches one function
    }
  }
  if (same != nullptr) {
    same->user_data = user_data;
    same->client_value = client_value;
    same->event_mask = mask;
    return 1;
  }
  auto* node = static_cast<uifCallbackNode*>(getmem(sizeof(uifCallbackNode)));
  if (node == nullptr) return 0;
  *node = uifCallbackNode{
      UIF_REASON_GRAPHICS_INPUT, function, user_data, client_value, nullptr, 0, mask};
  *link = node;
  return 1;
}

// A reason of -1 matches whatever reason a node has, while kind must still be equal. Graphics
// nodes are stored with kind 0, so asking for kind 1 does not find them.
int _uif_has_callback(uifComponent* component, int32_t reason, int32_t kind) {
  for (uifCallbackNode* n = component != nullptr ? component->callbacks : nullptr; n != nullptr;
       n = n->next) {
    if ((reason == -1 || n->reason == reason) && n->kind == kind) return 1;
  }
  return 0;
}

// Reads the head of the chain, whatever its reason or kind; as new nodes go to the tail, that is
// the oldest one left. Each output may be null, and on -1 the outputs are not touched.
int _uif_first_callback(uifComponent* component, uifCallbackFunc* function, void** user_data,
                        intptr_t* client_value) {
  if (component == nullptr || component->callbacks == nullptr) return -1;
  if (function != nullptr) *function = component->callbacks->function;
  if (user_data != nullptr) *user_data = component->callbacks->user_data;
  if (client_value != nullptr) *client_value = component->callbacks->client_value;
  return 0;
}

namespace {

// The has_ flags tell an option that was given as 0 from one that was not given. The two function
// values have no flag because 0 already means none.
struct CallbackOptions {
  bool has_reason = false;
  int32_t reason = 0;
  bool has_policy = false;
  intptr_t policy = 0;
  bool has_mask = false;
  int32_t mask = 0;
  intptr_t state_function = 0;
  intptr_t active_function = 0;
};

// When an option is repeated the last one wins, and ids that are not handled here are skipped
// without a message.
CallbackOptions read_options(const uifAttribute* options, int32_t count) {
  CallbackOptions o;
  for (int32_t i = 0; options != nullptr && i < count; i++) {
    switch (options[i].id) {
      case UIF_OPT_CALLBACK_REASON:
        o.has_reason = true;
        o.reason = static_cast<int32_t>(options[i].value);
        break;
      case UIF_OPT_SELECT_POLICY:
        o.has_policy = true;
        o.policy = options[i].value;
        break;
      case UIF_OPT_WINDOW_EVENT_OPTIONS:
        o.has_mask = true;
        o.mask = static_cast<int32_t>(options[i].value);
        break;
      case UIF_OPT_STATE_FUNCTION:
        o.state_function = options[i].value;
        break;
      case UIF_OPT_ACTIVE_FUNCTION:
        o.active_function = options[i].value;
        break;
      default:
        break;
    }
  }
  return o;
}

// Stores a request by value so it outlives the caller's strings and option list. The pushed entry
// takes over the copied list, which is why the local one is not freed here.
void queue_request(const char* device, const char* component, uifCallbackFunc function,
                   void* user_data, intptr_t client_value, const uifAttribute* options,
                   int32_t count) {
  Unresolved entry{device, component != nullptr ? component : "", function, user_data, client_value,
                   nullptr};
  if (options != nullptr && count > 0) {
    // Each option keeps its code, value and extra word; strings are copied.
    _uif_attr_list_merge(options, count, &entry.options, nullptr);
  }
  s_unresolved.push_back(entry);
}

}  // namespace

// Attaches a callback by name. 1 means attached, 0 that the chain refused it, and -1 that the
// component was missing, barred or without a default reason; a queued request also answers -1.
// With -2 the callback is attached but the selection policy could not be set.
int uif_set_callback(const char* device, const char* component, uifCallbackFunc function,
                     void* user_data, intptr_t client_value, const uifAttribute* options,
                     int32_t count) {
  listen();
  // With no component given, the first name is taken as a component of the application's own
  // device: ("save", null) looks for save in the device named after the application.
  bool device_only = component == nullptr;
  const char* dev = device;
  const char* comp = component;
  if (device_only) {
    comp = device;
    dev = _uif_seam_app_name();
  }
  if (dev == nullptr || comp == nullptr) return -1;
  CallbackOptions o = read_options(options, count);
  uifComponent* found = _uif_find_component(dev, comp, UIF_SPACE_LIVE);
  // A request is kept for later when the device does not exist yet, or when a lone name was given.
  // If the named device is live but lacks the component, the request is reported and dropped
  // instead.
  if (found == nullptr) {
    if (device_only) {
      queue_request(dev, comp, function, user_data, client_value, options, count);
    } else if (_uif_db_find(UIF_SPACE_LIVE, dev) != nullptr) {
      _uif_print_diagnostic(UIF_DIAG_WARNING,
                            "uif_set_callback: Unable to find component %s in device %s", comp,
                            dev);
    } else {
      queue_request(dev, comp, function, user_data, client_value, options, count);
      _uif_print_diagnostic(UIF_DIAG_WARNING,
                            "uif_set_callback: Unresolved callback for device %s, component %s",
                            dev, comp);
    }
    return -1;
  }
  int32_t reason = o.has_reason ? o.reason : _uif_default_reason(found->class_id);
  if (reason == -1) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "uif_set_callback: No default callback for device %s, component %s", dev,
                          comp);
    return -1;
  }
  if (found->framework_made) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "uif_set_callback: Uif-defined device %s, component %s",
                          dev, comp);
    return -1;
  }
  // A component that refers to another command takes its action from there, so attaching to it is
  // refused. A command refers to itself and passes this test.
  if (found->command != nullptr && found->command != found) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_set_callback: component %s@%s references command %s",
                          comp, dev, found->command->name != nullptr ? found->command->name : "");
    return -1;
  }
  // An event mask selects the graphics chain and ends the call here, so a selection policy in the
  // same option list is not applied.
  if (o.has_mask) {
    return _uif_add_graphics_callback(found, function, user_data, client_value, o.mask);
  }
  if (!_uif_add_callback(found, reason, function, user_data, client_value, 1)) return 0;
  if (o.has_policy) {
    uifAttribute policy{UIF_OPT_SELECT_POLICY, o.policy, 0};
    if (!_uif_component_modify(found, &policy, 1)) return -2;
  }
  // Components of the commands device are also handed to the command store. A check button without
  // a state function is reported, yet it is still attached and stored.
  if (found->device != nullptr && found->device->name != nullptr &&
      zel_stricmp(found->device->name, "commands") == 0) {
    if (found->class_id == UIF_CHECK_BUTTON && o.state_function == 0) {
      _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_set_callback: no function to get state for %s@%s",
                            comp, dev);
    }
    const uifSeams* seams = _uif_seams();
    if (seams->command_store != nullptr) {
      seams->command_store(found, reason, function, client_value,
                           found->class_id == UIF_CHECK_BUTTON ? o.state_function : 0,
                           o.active_function);
    }
  }
  return 1;
}

void _uif_resolve_callbacks(uifComponent* component) {
  if (component == nullptr || component->name == nullptr) return;
  const char* device = device_name_of(component);
  // A component without a device is itself the device, so its own name is the one to match.
  if (component->device == nullptr) device = component->name;
  static const char* const standard[] = {"ok", "cancel", "apply", "help"};
  for (size_t i = 0; i < s_unresolved.size();) {
    Unresolved& entry = s_unresolved[i];
    bool match = zel_stricmp(entry.device.c_str(), device) == 0;
    // The device name is compared without regard to case, the component name exactly. The standard
    // button names match whichever component of the device is being resolved, so their requests
    // are re-issued along with its own.
    if (match) {
      bool named = entry.component == component->name;
      for (const char* s : standard) named = named || entry.component == s;
      match = named;
    }
    if (!match) {
      i++;
      continue;
    }
    // The entry must be copied before the erase, because the reference would then denote the
    // following element. The copy also keeps the names and options alive through the call below,
    // which may itself add to the vector.
    Unresolved taken = entry;
    s_unresolved.erase(s_unresolved.begin() + static_cast<long>(i));
    _uif_print_diagnostic(UIF_DIAG_MESSAGE,
                          "Removing unresolved callback for device %s component %s",
                          taken.device.c_str(), taken.component.c_str());
    int32_t n = taken.options != nullptr ? XAR_COUNT(&taken.options) : 0;
    uif_set_callback(taken.device.c_str(), taken.component.c_str(), taken.function, taken.user_data,
                     taken.client_value, taken.options, n);
    // Freed whether or not the request was attached. If it was queued again, queue_request made
    // its own copy of the options.
    free_options(&taken.options);
  }
}

int32_t _uif_unresolved_count() { return static_cast<int32_t>(s_unresolved.size()); }

// Runs the functions attached for one reason, in chain order, and answers whether the event was
// recorded in the trail. The dispatch relies on that answer to record events that were not
// recorded here. A component without a name or a named device runs nothing.
int _uif_call_callbacks(uifComponent* component, int32_t reason, void* call_data, int record) {
  uifComponent* c = component;
  if (c == nullptr || c->name == nullptr || c->device == nullptr || c->device->name == nullptr) {
    return 0;
  }
  // A device already waiting for destruction gets no more callbacks of its own.
  if (c->device == c && _uif_destroy_queued(c)) return 0;
  const uifSeams* seams = _uif_seams();
  int recorded = 0;
  bool graphics = c->class_id == UIF_GRAPHICS || c->class_id == UIF_PIXMAP;
  uifCallbackNode* node = c->callbacks;
  while (node != nullptr) {
    uifCallbackNode* next = node->next;  // a callback may reset the chain
    if (node->reason == reason) {
      bool runs = true;
      // The call data must begin with the 32-bit event code. Mask 0x5 with code 0x4 runs the
      // function, code 0x2 does not, and missing call data counts as code 0, which matches no
      // mask.
      if (graphics && reason == UIF_REASON_GRAPHICS_INPUT) {
        int32_t code = call_data != nullptr ? *static_cast<int32_t*>(call_data) : 0;
        runs = (node->event_mask & code) != 0;
      }
      // Recorded once, ahead of the first matching function, so events raised by that function
      // come later in the trail. This happens even if the event mask then keeps the function from
      // running.
      if (!recorded && record && reason != UIF_REASON_GRAPHICS_TEXT && seams->trail_event) {
        recorded = seams->trail_event(c, reason, call_data);
      }
      if (node->function != nullptr && runs) {
        // Begins once per function called, whereas the dispatch ends the busy state a single time
        // when it finishes.
        _uif_busy_begin();
        // Lives on the stack for this one call, so a callback must not keep the pointer.
        uifCallbackInfo info{c, reason, call_data};
        node->function(node->user_data, node->client_value, &info);
      }
      // Graphics text is recorded after the function instead, so the trail sees the call data as
      // the callback left it.
      if (reason == UIF_REASON_GRAPHICS_TEXT && record && !recorded && seams->trail_event) {
        recorded = seams->trail_event(c, reason, call_data);
      }
    }
    node = next;
  }
  return recorded;
}

namespace {

void process_navigate_queue() {
  if (s_navigate_processing) return;
  s_navigate_processing = true;
  // The entry is copied out and removed before its callback runs, since that callback may destroy
  // components and so make forget() erase from this same vector.
  while (!s_navigate.empty()) {
    Navigate first = s_navigate.front();
    s_navigate.erase(s_navigate.begin());
    _uif_call_callbacks(first.component, UIF_REASON_NAVIGATE, &first.data, 1);
  }
  s_navigate_processing = false;
}

// Decides whether an action may go ahead. hidden is set when the component is insensitive or not
// shown, which the dispatch reports; a command that its seam calls inactive is refused without a
// message.
bool may_act(uifComponent* c, int32_t reason, bool* hidden) {
  *hidden = false;
  if (c->command == c && reason == UIF_REASON_ACTIVATE) {
    const uifSeams* seams = _uif_seams();
    return seams->command_active == nullptr || seams->command_active(c) != 0;
  }
  // Cancel in a popup works even when it is insensitive or not shown, so the user is not left
  // without a way out.
  if (reason == UIF_REASON_ACTIVATE && c->class_id == UIF_PUSH_BUTTON && is_named(c, "cancel") &&
      c->device != nullptr && c->device->class_id == UIF_POPUP) {
    return true;
  }
  if ((c->sensitive && c->shown_in_window) || reason == UIF_REASON_RELEASE ||
      reason == UIF_REASON_NAVIGATE) {
    return true;
  }
  *hidden = true;
  return false;
}

bool blocking_popup_up() {
  const uifBackend* b = _uif_backend();
  return b != nullptr && b->NtBlockingPopupUp != nullptr && b->NtBlockingPopupUp() != 0;
}

}  // namespace

// The order matters: navigation callbacks may queue windows or close devices, and the two lists
// that follow pick those up in the same pass.
void _uif_run_deferred_work() {
  process_navigate_queue();
  _uif_process_create_list();
  _uif_process_destroy_list();
}

// Carries one user action through its checks, callbacks, popup closing and deferred work. Answers
// 1, or 0 when a callback vetoed. Dispatches can nest, and the inner ones leave the deferred work
// to the outermost.
int _uif_dispatch_event(uifComponent* component, int32_t reason, void* call_data) {
  listen();
  uifComponent* c = component;
  if (c == nullptr) return 0;
  // Navigation of kind 2 is put off until the deferred work runs, so its callback does not run
  // inside the current one. If the queue is already being processed, the event is reported and
  // then dispatched directly.
  if (reason == UIF_REASON_NAVIGATE && call_data != nullptr &&
      static_cast<uifNavigateData*>(call_data)->kind == 2) {
    if (s_navigate_processing) {
      _uif_print_diagnostic(UIF_DIAG_ERROR,
                            "Attempt to add to table navigate queue whilst processing");
    } else {
      s_navigate.push_back({c, *static_cast<uifNavigateData*>(call_data)});
      return 1 - s_veto;
    }
  }
  bool outermost = s_outermost == 0;
  if (outermost) s_outermost = 1;
  s_veto = 0;
  bool hidden = false;
  // Read now because the deferred work below may destroy the component, and the class is still
  // needed after it.
  int32_t class_id = c->class_id;
  if (may_act(c, reason, &hidden)) {
    if (outermost) s_dispatching = c;
    // A popup becomes the current window whenever it is acted on, a client just when no blocking
    // popup is up.
    if ((class_id == UIF_CLIENT && !blocking_popup_up()) || class_id == UIF_POPUP) {
      _uif_set_current_window(c);
    }
    const uifSeams* seams = _uif_seams();
    // Records the event if the callbacks did not, so an action with no function attached still
    // reaches the trail.
    if (!_uif_call_callbacks(c, reason, call_data, 1) && seams->trail_event != nullptr) {
      seams->trail_event(c, reason, call_data);
    }
    // The component stays addressable: a device closed meanwhile is only
    // queued for destruction until the outermost dispatch ends.
    uifComponent* device = c->device;
    // Ok closes its popup unless a callback vetoed, for example over a bad entry. Cancel closes it
    // regardless of the veto.
    if (device != nullptr && device->class_id == UIF_POPUP && reason == UIF_REASON_ACTIVATE &&
        ((is_named(c, "ok") && !s_veto) || is_named(c, "cancel"))) {
      _uif_close_window(device);
    }
  } else if (hidden) {
    _uif_print_diagnostic(UIF_DIAG_ERROR,
                          "Component is either not sensitive or not visible (%s@%s)",
                          c->name != nullptr ? c->name : "", device_name_of(c));
  }
  if (outermost) {
    // The flag is still 1 here, so a dispatch made by a deferred callback counts as nested and
    // does not start this work again.
    _uif_run_deferred_work();
    s_outermost = 0;
    s_dispatching = nullptr;
  }
  bool graphics = class_id == UIF_GRAPHICS || class_id == UIF_PIXMAP;
  _uif_busy_end(graphics ? 0 : 1);
  _uif_event_flags_set();
  return 1 - s_veto;
}

int _uif_dispatch_by_name(const char* device, const char* component, int32_t reason,
                          void* call_data) {
  uifComponent* c = _uif_find_component(device, component, UIF_SPACE_LIVE);
  if (c == nullptr) return -1;
  return _uif_dispatch_event(c, reason, call_data);
}

void uif_callback_veto(int flag) { s_veto = flag != 0; }
int _uif_callback_vetoed() { return s_veto; }
uifComponent* _uif_dispatching_component() { return s_dispatching; }

// Hands back the previous value so the caller can restore it. While the value is nonzero,
// dispatches count as nested and their deferred work waits.
int _uif_set_dispatch_depth(int flag) {
  int previous = s_outermost;
  s_outermost = flag;
  return previous;
}

int32_t _uif_navigate_queued() { return static_cast<int32_t>(s_navigate.size()); }

uifComponent* _uif_current_window() { return s_current_window; }

// Setting the same window again does nothing, so the seam is told about changes and not about
// repeats. Null is accepted and passed on as well.
void _uif_set_current_window(uifComponent* component) {
  listen();
  if (component == s_current_window) return;
  s_current_window = component;
  const uifSeams* seams = _uif_seams();
  if (seams->client_stack_note != nullptr) seams->client_stack_note(component);
}

// The reason is stored before the component is checked, so it is valid even when the answer is 4
// for a missing component. The device name comes back empty rather than null.
int uif_get_callback_info(uifCallbackInfo* info, const char** device, const char** component,
                          int32_t* reason) {
  if (info == nullptr) return 4;
  if (reason != nullptr) *reason = info->reason;
  if (info->component == nullptr) return 4;
  if (device != nullptr) *device = device_name_of(info->component);
  if (component != nullptr) *component = info->component->name;
  return 0;
}

int _uif_notify_dispatch(const char* name) {
  if (name == nullptr) return 1;
  const char* app = _uif_seam_app_name();
  uifComponent* c = _uif_find_component(app, name, UIF_SPACE_LIVE);
  if (c != nullptr && c->class_id != UIF_NOTIFY) {
    _uif_print_diagnostic(UIF_DIAG_PLAIN, "uif_notify event received for wrong component type %s",
                          name);
    return 1;
  }
  // A notify component is created on first use, but just when a request for that name is waiting
  // under the application's device. Otherwise the event has nobody to reach and is reported below.
  if (c == nullptr) {
    bool queued = false;
    for (const Unresolved& entry : s_unresolved) {
      queued = queued || (entry.device == app && entry.component == name);
    }
    uifComponent* main = queued ? _uif_seam_main_device() : nullptr;
    if (main != nullptr) {
      c = _uif_component_new(name, UIF_NOTIFY);
      if (c != nullptr) {
        // The device must be set before the requests are resolved, because they are matched by the
        // name of the component's device.
        c->device = main;
        c->parent = main;
        c->widget = _uif_new_widget_record(UIF_NOTIFY);
        if (!_uif_add_children(main, &c, 1)) _uif_destroy_tree(&c);
      }
      if (c != nullptr) _uif_resolve_callbacks(c);
    }
  }
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_PLAIN, "uif_notify event received with no callback loaded %s",
                          name);
    return 1;
  }
  _uif_dispatch_event(c, UIF_REASON_NOTIFY, nullptr);
  return 1;
}

// Outside trail mode the event is dispatched at once. In trail mode its name is queued until
// _uif_notify_expect asks for it, which keeps it in step with the playback.
int uif_notify(const char* name) {
  if (!_uif_get_trail_mode()) return _uif_notify_dispatch(name);
  if (name != nullptr) s_notify_queue.emplace_back(name);
  return 1;
}

int _uif_notify_expect(const char* name) {
  if (name == nullptr) return 0;
  // Removes the oldest entry of that name and leaves later ones for later steps: taking a from a,
  // b, a leaves b, a.
  auto take = [name]() {
    for (size_t i = 0; i < s_notify_queue.size(); i++) {
      if (s_notify_queue[i] == name) {
        s_notify_queue.erase(s_notify_queue.begin() + static_cast<long>(i));
        return true;
      }
    }
    return false;
  };
  if (!take()) {
    // The back end waits for it; a wait that ends without the event (the
    // Win32 wait returns at once) answers 0 and dispatches nothing.
    const uifBackend* b = _uif_backend();
    if (b != nullptr && b->NtNotifyWait != nullptr) b->NtNotifyWait(name);
    // Looks again because the event may have been queued by uif_notify during the wait.
    if (!take()) return 0;
  }
  _uif_notify_dispatch(name);
  return 1;
}

int _uif_event_flag_new() {
  s_event_flag_allocated = true;
  return 0;
}

// There is one flag, in slot 0. Request 0 clears it and request 1 reads it without clearing; the
// error answer 4 cannot be confused with its values 0 and 1.
int _uif_event_flag(int request, int slot) {
  if (slot != 0 || !s_event_flag_allocated) return 4;
  if (request == 0) {
    s_event_flag = 0;
    return 0;
  }
  if (request == 1) return s_event_flag;
  return 4;
}

void _uif_event_flags_set() {
  if (s_event_flag_allocated) s_event_flag = 1;
}

void _uif_busy_begin() {
  const uifBackend* b = _uif_backend();
  if (b != nullptr && b->NtBusyBegin != nullptr) b->NtBusyBegin();
}

void _uif_busy_end(int flag) {
  const uifBackend* b = _uif_backend();
  if (b != nullptr && b->NtBusyEnd != nullptr) b->NtBusyEnd(flag);
}

void _uif_dispatch_reset() {
  // Freed before the vector is cleared, since clearing it would drop the pointers without
  // releasing the lists.
  for (Unresolved& entry : s_unresolved) free_options(&entry.options);
  s_unresolved.clear();
  s_navigate.clear();
  s_notify_queue.clear();
  s_navigate_processing = false;
  s_outermost = 0;
  s_dispatching = nullptr;
  s_veto = 0;
  s_current_window = nullptr;
  s_event_flag_allocated = false;
  s_event_flag = 0;
}
