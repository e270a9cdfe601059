// Window creation and closing: every creation instantiates a template by
// name, realises it at once and leaves the showing to the create list;
// every close hides a kept popup for re-use or queues the device for
// destruction at the end of the outermost dispatch.
#include "uif/uifsrc/uifwindow.h"

#include <string>
#include <utility>
#include <vector>

#include "files/pathforms.h"
#include "foundation/getmem.h"
#include "foundation/strutil.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifcallback.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifinst.h"
#include "uif/uifsrc/uifmenu.h"
#include "uif/uifsrc/uifprep.h"
#include "uif/uifsrc/uifseam.h"
#include "uif/uifsrc/uifvalue.h"

namespace {

// Each entry pairs a cascade name with a menu name. A cascade has at most one entry, because
// _uif_set_menu_reference overwrites an existing one. Lookups are linear and case-sensitive.
std::vector<std::pair<std::string, std::string>> s_menu_refs;
// The window event option of the latest uif_create_client call, or all zero when that call gave
// none. Only the attribute itself is copied, so a pointer held in its value word still belongs to
// the caller.
uifAttribute s_client_options{0, 0, 0};

// Looks the standard buttons up by name below the device; a window lacking some of them is fine,
// as those names are skipped. With with_ok false the ok button keeps its callbacks.
void remove_std_callbacks(uifComponent* device, bool with_ok) {
  static const char* const names[] = {"ok", "cancel", "apply", "help"};
  for (const char* name : names) {
    if (!with_ok && zel_stricmp(name, "ok") == 0) continue;
    uifComponent* button = _uif_find_descendant(device, name);
    if (button != nullptr) uif_id_reset_callbacks(button);
  }
}

// The first match wins when an id occurs twice. Null options give null whatever the count. The
// answer points into the caller's array, so it lives no longer than that array.
const uifAttribute* find_option(const uifAttribute* options, int32_t count, int32_t id) {
  for (int32_t i = 0; options != nullptr && i < count; i++) {
    if (options[i].id == id) return &options[i];
  }
  return nullptr;
}

// The device owns its trail name, so the old one is released before the duplicate replaces it. A
// null name leaves the current one in place.
void set_trail_name(uifComponent* device, const char* name) {
  if (name == nullptr) return;
  rlsmem(device->trail_name);
  device->trail_name = _uif_dup_string(name);
}

// Answers 0 only when the popup has been realised and queued for showing, and 4 for every failure.
// Of the options, only keep-on-close and the callback reset are looked at here.
int create_popup(const char* device_name, const char* template_name, bool blocking,
                 const uifAttribute* options, int32_t count) {
  _uif_set_pending_class(UIF_POPUP);
  uifComponent* device = _uif_create_device(template_name, device_name, UIF_SPACE_LIVE);
  int answer = 4;
  if (device != nullptr) {
    // The argument is only a default: a blocking attribute already on the device wins. The value
    // is 1 for blocking and 2 for non-blocking, and _uif_close_window later reads it to choose
    // between hiding and destroying.
    if (_uif_attr_list_find(&device->attributes, UIF_ATTR_BLOCKING) == nullptr) {
      _uif_attr_list_append(&device->attributes, UIF_ATTR_BLOCKING, blocking ? 1 : 2);
    }
    // The conversion must come before the class test below, which accepts nothing but a popup and
    // would otherwise turn a layout away.
    if (device->class_id == UIF_LAYOUT) _uif_convert_layout(device, UIF_POPUP);
    if (device->class_id != UIF_POPUP) {
      _uif_print_diagnostic(
          UIF_DIAG_ERROR, "cannot create window: %s is the wrong type of component", template_name);
    } else if (_uif_realize(device, nullptr) == 1) {
      const uifAttribute* keep = find_option(options, count, UIF_OPT_KEEP_ON_CLOSE);
      if (keep != nullptr) {
        // The option is copied so that the modify call works on a local attribute and not on the
        // caller's const array.
        uifAttribute copy = *keep;
        _uif_component_modify(device, &copy, 1);
      }
      _uif_queue_create(device);
      answer = 0;
    }
    // Only an explicit reset clears the standard buttons' callbacks: a
    // kept popup keeps what the application attached to it.
    if (device->class_id == UIF_POPUP && find_option(options, count, UIF_OPT_RESET_STD_CALLBACKS)) {
      remove_std_callbacks(device, true);
    }
  }
  return answer;
}

}  // namespace

// Failures answer -1 here, where the popup calls answer 4. Only the trail name and window event
// options are acted on; other ids are ignored.
int uif_create_client(const char* device_name, const char* template_name,
                      const uifAttribute* options, int32_t count) {
  // Cleared first, so that a client made without event options does not inherit those of the
  // previous one. The new value is stored before the device is created and is therefore in place
  // while creation and realising run.
  s_client_options = uifAttribute{0, 0, 0};
  const uifAttribute* trail = find_option(options, count, UIF_OPT_TRAIL_NAME);
  const uifAttribute* events = find_option(options, count, UIF_OPT_WINDOW_EVENT_OPTIONS);
  if (events != nullptr) s_client_options = *events;
  _uif_set_pending_class(UIF_CLIENT);
  uifComponent* device = _uif_create_device(template_name, device_name, UIF_SPACE_LIVE);
  if (device == nullptr) return -1;
  if (device->class_id == UIF_LAYOUT) _uif_convert_layout(device, UIF_CLIENT);
  if (device->class_id != UIF_CLIENT) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "cannot create window: %s is the wrong type of component",
                          template_name);
    return -1;
  }
  if (_uif_realize(device, nullptr) != 1) return -1;
  _uif_queue_create(device);
  // The value word of this option carries the address of a narrow string.
  if (trail != nullptr) set_trail_name(device, reinterpret_cast<const char*>(trail->value));
  if (events != nullptr) {
    uifAttribute copy = *events;
    _uif_component_modify(device, &copy, 1);
  }
  return 0;
}

int uif_create_blocking_popup(const char* device, const char* template_name,
                              const uifAttribute* options, int32_t count) {
  return create_popup(device, template_name, true, options, count);
}

int uif_create_popup(const char* device, const char* template_name, const uifAttribute* options,
                     int32_t count) {
  return create_popup(device, template_name, false, options, count);
}

// Unlike the windows above, a toolbar is managed at once and not put on the create list. A layout
// is not converted either, so the template must itself be of the toolbar class.
int uif_add_toolbar(const char* device_name, const char* template_name) {
  _uif_set_pending_class(UIF_TOOL_BAR);
  uifComponent* device = _uif_create_device(template_name, device_name, UIF_SPACE_LIVE);
  if (device == nullptr) return -1;
  if (device->class_id != UIF_TOOL_BAR) {
    _uif_print_diagnostic(
        UIF_DIAG_ERROR, "cannot create toolbar: %s is the wrong type of component", template_name);
    return -1;
  }
  _uif_realize(device, nullptr);
  if (_uif_manage(device) == 0) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_add_toolbar: cannot manage toolbar %s", device_name);
    return -1;
  }
  const uifSeams* seams = _uif_seams();
  // The hook is optional, and it is reached only after the toolbar has been managed.
  if (seams->trail_window_opened != nullptr) seams->trail_window_opened(device);
  return 0;
}

// Types run from 1 to 3 and index the table less one, so type 2 opens "stderror". The range is
// checked before the table is read.
int Dialog(const char* device, int type) {
  static const char* const templates[] = {"stdmess", "stderror", "stdwarn"};
  if (type < 1 || type > 3) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Dialog: invalid type (%d)", type);
    return -1;
  }
  return uif_create_blocking_popup(device, templates[type - 1], nullptr, 0);
}

// Answers 4 when the component is not found or is not one of the three panel classes.
int uif_panel_set_data_type(const char* device, const char* component, int32_t type) {
  uifComponent* c = _uif_find_component(device, component, UIF_SPACE_LIVE);
  if (c == nullptr) return 4;
  if (c->class_id != UIF_INPUT_PANEL && c->class_id != UIF_PROMPT &&
      c->class_id != UIF_DISPLAY_PANEL) {
    return 4;
  }
  _uif_panel_set_data_type(c, type);
  return 0;
}

// The type is 1 for integer, 2 for floating point and 3 for string, and it decides how the value
// word is read: for type 2 it is the address of a double. A bad type is refused before any popup
// is made. A failed creation passes its own answer on, and a popup without a "Value" field gives
// -1.
int uif_prompt_dialog(const char* device_name, const uifAttribute* options, int32_t count, int type,
                      intptr_t value) {
  if (type < 1 || type > 3) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Invalid Prompt type (%d)", type);
    return -1;
  }
  int made = uif_create_blocking_popup(device_name, "stdpromp", options, count);
  if (made != 0) return made;
  uifComponent* device = _uif_db_find(UIF_SPACE_LIVE, device_name);
  uifComponent* field = _uif_find_descendant(device, "Value");
  if (field == nullptr) return -1;
  // The type goes in before the value at the end, because the meaning of the value word depends on
  // it.
  _uif_panel_set_data_type(field, type);
  // The creation call has already had these options; this pass handles the ones that concern the
  // prompt itself, and other ids fall through to the default.
  for (int32_t i = 0; options != nullptr && i < count; i++) {
    uifAttribute option = options[i];
    switch (option.id) {
      case UIF_OPT_FILE_DATA_TITLE: {
        device->path_form_value = 1;
        intptr_t title = 0;
        // The title is already on the device by now, so it is read back, put through the path
        // conversion and set again. A missing or null title is left alone.
        if (_uif_attr_list_first(&device->attributes, UIF_ATTR_TITLE, &title) && title != 0) {
          const ZelWchar* native = zel_path_slash_to_backslash(reinterpret_cast<ZelWchar*>(title));
          uifAttribute set{UIF_ATTR_TITLE, reinterpret_cast<intptr_t>(native), 0};
          _uif_component_modify(device, &set, 1);
        }
        break;
      }
      case UIF_ATTR_FILE_DATA:
        field->path_form_value = 1;
        break;
      case UIF_ATTR_FILE_DATA_LABEL: {
        field->path_form_label = 1;
        intptr_t label = 0;
        if (_uif_attr_list_first(&field->attributes, UIF_ATTR_LABEL, &label) && label != 0) {
          const ZelWchar* native = zel_path_slash_to_backslash(reinterpret_cast<ZelWchar*>(label));
          uifAttribute set{UIF_ATTR_LABEL, reinterpret_cast<intptr_t>(native), 0};
          _uif_component_modify(field, &set, 1);
        }
        break;
      }
      // These two belong to the input field, so they are applied to it and not to the popup.
      case UIF_OPT_MAX_LENGTH:
      case UIF_OPT_OUTPUT_FORMAT:
        _uif_component_modify(field, &option, 1);
        break;
      default:
        break;
    }
  }
  uif_set_value(device_name, "Value", value);
  return 0;
}

// Only a popup with a name can be hidden for re-use, and only if its blocking value is not 2 and
// keep-on-close is not 0. A popup that got 2 from uif_create_popup is thus queued for destruction,
// while one that got 1 from uif_create_blocking_popup is hidden unless keep-on-close says 0.
// Without a blocking attribute the value stays 0, which also allows hiding.
int _uif_close_window(uifComponent* device) {
  if (device == nullptr) return 4;
  intptr_t keep = 1;
  uifAttribute ask{UIF_ATTR_KEEP_ON_CLOSE, reinterpret_cast<intptr_t>(&keep), 0};
  // The inquiry writes through the pointer in the attribute, so the default of keeping is restored
  // when it fails.
  if (!_uif_component_inquire(device, &ask, 1)) keep = 1;
  intptr_t blocking = 0;
  _uif_attr_list_first(&device->attributes, UIF_ATTR_BLOCKING, &blocking);
  if (device->class_id == UIF_POPUP && blocking != 2 && keep != 0 && device->name != nullptr) {
    _uif_hide_window(device->name);
  } else {
    _uif_queue_destroy(device);
  }
  return 0;
}

// Answers 1 whether or not a live device of that name was found, so the result does not tell if
// anything was hidden.
int _uif_hide_window(const char* name) {
  uifComponent* device = name != nullptr ? _uif_db_find(UIF_SPACE_LIVE, name) : nullptr;
  if (device == nullptr) return 1;
  _uif_unmanage(device);
  // A popup hidden before it was shown must not be shown afterwards.
  _uif_unqueue_create(device);
  _uif_hide_device(name, UIF_SPACE_LIVE);
  return 1;
}

// Windows the framework made itself are refused with 4 here; _uif_close_window has no such check.
// An answer of 0 covers both a hidden window and one queued for destruction.
int uif_remove_window(const char* name) {
  uifComponent* device = name != nullptr ? _uif_db_find(UIF_SPACE_LIVE, name) : nullptr;
  if (device == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "uif_remove_window: Invalid device type %s",
                          name != nullptr ? name : "(null)");
    return 4;
  }
  if (device->framework_made) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "uif_remove_window: Window %s uif_defined", name);
    return 4;
  }
  _uif_close_window(device);
  return 0;
}

int uif_close_window(const char* name) { return uif_remove_window(name); }

namespace {

uifComponent* open_popup_of(uifComponent* button, const char* popup) {
  uifComponent* live = _uif_db_find(UIF_SPACE_LIVE, popup);
  // A popup that is already live is handed back as it is, without being created or queued a second
  // time.
  if (live != nullptr) return live;
  // The button's template name, when it has one, becomes the name of the new device; otherwise the
  // popup's own name serves for both.
  const char* device_name = button->template_name != nullptr ? button->template_name : popup;
  _uif_set_pending_class(UIF_POPUP);
  uifComponent* device = _uif_create_device(popup, device_name, UIF_SPACE_LIVE);
  if (device == nullptr) return nullptr;
  if (device->class_id == UIF_LAYOUT) _uif_convert_layout(device, UIF_POPUP);
  if (_uif_realize(device, nullptr) == 1) _uif_queue_create(device);
  return device;
}

}  // namespace

// A cascade button opens its menu through _uif_open_cascade, and any other component opens a
// popup. The answer is 0 when a device results, and -1 for a null component, a missing or null
// reference, or a failed opening.
int _uif_open_reference(uifComponent* component) {
  if (component == nullptr) return -1;
  intptr_t reference = 0;
  if (!_uif_attr_list_first(&component->attributes, UIF_ATTR_REFERENCE_ENTITY, &reference) ||
      reference == 0) {
    return -1;
  }
  // Kept in a local string so that the name does not depend on the converter's storage while the
  // window is being opened.
  std::string name = wstostr_static(reinterpret_cast<const ZelWchar*>(reference));
  uifComponent* opened = nullptr;
  if (component->class_id == UIF_CASCADE_BUTTON) {
    opened = _uif_open_cascade(component, name.c_str());
  } else {
    opened = open_popup_of(component, name.c_str());
  }
  return opened != nullptr ? 0 : -1;
}

// A null menu removes the cascade's entry. Only a null cascade answers 0; removing an entry that
// does not exist still answers 1.
int _uif_set_menu_reference(const char* cascade, const char* menu) {
  if (cascade == nullptr) return 0;
  for (size_t i = 0; i < s_menu_refs.size(); i++) {
    if (s_menu_refs[i].first != cascade) continue;
    if (menu == nullptr) {
      // Erasing shifts the later entries, which does no harm because the function returns before
      // the index is used again.
      s_menu_refs.erase(s_menu_refs.begin() + static_cast<long>(i));
    } else {
      s_menu_refs[i].second = menu;
    }
    return 1;
  }
  if (menu != nullptr) s_menu_refs.emplace_back(cascade, menu);
  return 1;
}

// The pointer leads into the stored string, so use or copy it before the references change:
// replacing, removing or adding an entry can invalidate it.
const char* _uif_menu_reference(const char* cascade) {
  if (cascade == nullptr) return nullptr;
  for (const auto& pair : s_menu_refs) {
    if (pair.first == cascade) return pair.second.c_str();
  }
  return nullptr;
}

// Points at the shared record itself, so its contents change with the next uif_create_client or
// reset.
const uifAttribute* _uif_get_client_options() { return &s_client_options; }

// Drops all menu references and the client option, which also ends the life of names handed out by
// _uif_menu_reference.
void _uif_window_reset() {
  s_menu_refs.clear();
  s_client_options = uifAttribute{0, 0, 0};
}
