// Working dialogs: progress windows with a text, a gauge and, when the
// resource asks for one, a Cancel button; they stack, only the top one is
// shown, and each update notices a press on Cancel.
#include <cstdio>
#include <string>
#include <vector>

#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifapi2.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdefaults.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifinst.h"
#include "uif/uifsrc/uifmode.h"
#include "uif/uifsrc/uifprep.h"
#include "uif/uifsrc/uifsearch.h"
#include "uif/uifsrc/uifvalue.h"

namespace {

// Shows progress windows made from one shared template and keeps the live ones in s_stack, whose
// last element is the window on screen. Creating a dialog makes sure the template can be found,
// builds the device, hides the former top and pushes the new one. Checking a dialog updates its
// gauge and text and returns 0 when the back end reports a press on Cancel. Ending a dialog takes
// it off the stack, destroys it and brings back the one below if it was on top.
constexpr const char* kTemplate = "stdwork";
std::vector<uifComponent*> s_stack;

// Keeps s_stack free of pointers to destroyed components. It hears of components that are not
// working dialogs too; those match nothing and change nothing, so a second call for the same one
// is harmless.
void on_destroy(uifComponent* c, int32_t event) {
  if (event != UIF_DESTROY_COMPONENT) return;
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

bool resource_file_exists(const char* name) {
  // Widens byte by byte, which gives the right name for plain ASCII only.
  std::u16string wide(name, name + std::char_traits<char>::length(name));
  FILE* stream = _uif_search_open(UIF_RESOURCE_SEARCH, wide.c_str(), u".res", "r", -1, nullptr);
  if (stream == nullptr) return false;
  std::fclose(stream);
  return true;
}

// The template built in code: a Popup titled "Working" with a DisplayPanel
// "text" and a Gauge "gauge".
bool build_template() {
  const ZelWchar* working = _uif_translate_text(u"Working");
  uifAttribute title{UIF_ATTR_TITLE, reinterpret_cast<intptr_t>(working), 0};
  uifComponent* t = _uif_template_new(kTemplate, UIF_POPUP, &title, 1);
  if (t == nullptr) return false;
  const uifAttribute text[] = {{UIF_ATTR_ATTACH_LEFT_FORM, 1, 0},
                               {UIF_ATTR_ATTACH_RIGHT_FORM, 1, 0},
                               {UIF_ATTR_ATTACH_TOP_FORM, 1, 0},
                               {UIF_ATTR_NO_LABEL, 1, 0},
                               {UIF_ATTR_VALUE, reinterpret_cast<intptr_t>(working), 0}};
  const uifAttribute gauge[] = {{UIF_ATTR_ATTACH_LEFT_FORM, 1, 0},
                                {UIF_ATTR_ATTACH_RIGHT_FORM, 1, 0}};
  // The chain stops at the first failure, so the template is registered only once both children
  // are in and it has been prepared. A template that did not get that far is freed here.
  bool ok = _uif_add_child(t, "text", UIF_DISPLAY_PANEL, text, 5, nullptr, nullptr) &&
            _uif_add_child(t, "gauge", UIF_GAUGE, gauge, 2, nullptr, nullptr) &&
            _uif_prepare_template(t, nullptr) && _uif_register_template(t);
  if (!ok) _uif_template_free(t);
  return ok;
}

void ensure_template() {
  // A template already loaded or a resource file on the search path wins over the built-in one.
  if (_uif_db_find(UIF_SPACE_TEMPLATES, kTemplate) != nullptr || resource_file_exists(kTemplate)) {
    return;
  }
  if (!build_template()) {
    _uif_print_diagnostic(UIF_DIAG_MESSAGE, "Unable to create working dialog resource %s\n",
                          kTemplate);
  }
}

void set_attribute(uifComponent* c, int32_t id, intptr_t value) {
  uifAttribute a{id, value, 0};
  _uif_attr_list_merge(&a, 1, &c->attributes, nullptr);
}

}  // namespace

int uif_working_dialog_create(const char* name, const uifAttribute* options, int32_t count) {
  bool gauge = false, cancel = true;
  intptr_t columns = 20;
  // Without options the dialog has no gauge, keeps Cancel and is 20 columns wide. When an option
  // is repeated, the last one counts.
  for (int32_t i = 0; options != nullptr && i < count; i++) {
    if (options[i].id == UIF_OPT_WORK_GAUGE) gauge = options[i].value != 0;
    if (options[i].id == UIF_OPT_WORK_CANCEL) cancel = options[i].value != 0;
    if (options[i].id == UIF_OPT_WORK_COLUMNS) columns = options[i].value;
  }
  ensure_template();
  uifComponent* device =
      name != nullptr ? _uif_create_device(kTemplate, name, UIF_SPACE_LIVE) : nullptr;
  if (device == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Cannot create working dialog - %s\n",
                          name != nullptr ? name : "(null)");
    return 4;
  }
  _uif_add_destroy_listener(&on_destroy);
  if (device->class_id == UIF_LAYOUT) _uif_convert_layout(device, UIF_POPUP);
  uifComponent* g = _uif_find_descendant(device, "Gauge");
  // Set before the window is realized. uif_check_working tests the same flag and then leaves the
  // gauge position alone.
  if (!gauge && g != nullptr) g->visibility = UIF_NOT_SHOWN;
  intptr_t held = 0;
  // The attribute is overwritten only where the template already carries one.
  if (!cancel && _uif_attr_list_last(&device->attributes, UIF_ATTR_CANCEL_BUTTON, &held)) {
    set_attribute(device, UIF_ATTR_CANCEL_BUTTON, 0);
  }
  uifComponent* text = _uif_find_descendant(device, "text");
  if (text != nullptr) set_attribute(text, UIF_ATTR_COLUMNS, columns);
  // Only the old top needs hiding, since the ones below it were hidden when they were covered.
  if (!s_stack.empty()) _uif_unmanage(s_stack.back());
  _uif_realize(device, nullptr);
  _uif_manage(device);
  s_stack.push_back(device);
  return 0;
}

// Returns 1 to carry on and 0 for cancelled. An unknown name also gives 1, after a diagnostic, so
// it does not read as a cancel.
int uif_check_working(const char* name, const ZelWchar* text, int32_t percent) {
  uifComponent* device = name != nullptr ? _uif_find_component(name, name, UIF_SPACE_LIVE) : nullptr;
  if (device == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_check_working - invalid working window - %s",
                          name != nullptr ? name : "(null)");
    return 1;
  }
  uifComponent* g = _uif_find_descendant(device, "Gauge");
  if (g != nullptr && g->visibility != UIF_NOT_SHOWN) uif_gauge_set_position(name, "gauge", percent);
  if (text != nullptr && _uif_find_descendant(device, "text") != nullptr) {
    uif_set_value(name, "text", reinterpret_cast<intptr_t>(text));
  }
  if (on_stack(device) && !_uif_get_trail_mode() &&
      _uif_find_descendant(device, "cancel") != nullptr) {
    const uifBackend* b = _uif_backend();
    if (b != nullptr && b->NtWorkingCancelPressed != nullptr && b->NtWorkingCancelPressed()) {
      return 0;
    }
  }
  return 1;
}

int uif_end_working(const char* name) {
  uifComponent* device = name != nullptr ? _uif_find_component(name, name, UIF_SPACE_LIVE) : nullptr;
  if (device == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_check_working - invalid working window - %s",
                          name != nullptr ? name : "(null)");
    return 4;
  }
  if (!on_stack(device)) return 4;
  // Must be read before the removal below. With A, B, C stacked, ending B leaves C on screen,
  // while ending C shows B again.
  bool top = s_stack.back() == device;
  on_destroy(device, UIF_DESTROY_COMPONENT);  // off the stack
  _uif_unmanage(device);
  _uif_destroy_device(device, UIF_SPACE_LIVE);
  if (top && !s_stack.empty()) _uif_manage(s_stack.back());
  return 0;
}

// Forgets the dialogs without destroying their devices.
void _uif_work_reset() { s_stack.clear(); }
