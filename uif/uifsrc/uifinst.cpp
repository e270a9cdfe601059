// Instantiation of templates into live trees: containment, the attribute
// merge from defaults, inherited, template and referenced template, path
// texts, and devices created by template name.
#include "uif/uifsrc/uifinst.h"

#include <string>
#include <unordered_set>

#include "files/pathforms.h"
#include "foundation/getmem.h"
#include "foundation/strutil.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifcommand.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdefaults.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uiflex.h"
#include "uif/uifsrc/uifprep.h"
#include "uif/uifsrc/uifread.h"

namespace {

// Setting it returns the value it replaces, so a caller can put the old class back afterwards.
int32_t s_pending_class = 0;
// The names made so far in the device that the outermost instantiation is
// building, folded to lower case: the duplicate test of each new component
// looks here instead of walking the whole tree again.
std::unordered_set<std::string>* s_device_names = nullptr;

// Folds only A to Z, so "FileMenu" becomes "filemenu" and other bytes stay as they are. A null
// name gives an empty string.
std::string folded(const char* name) {
  std::string out = name != nullptr ? name : "";
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// An empty name never counts as taken, so a device may hold several unnamed components.
bool device_has(uifComponent* device, const char* name) {
  if (device == nullptr || name == nullptr || name[0] == '\0') return false;
  // During a build the set also knows components that are not yet reachable from the device, since
  // a component joins its parent only after its own subtree is done. The tree walk serves calls
  // made outside such a build.
  if (s_device_names != nullptr) return s_device_names->count(folded(name)) != 0;
  return _uif_find_descendant(device, name) != nullptr;
}
// Owned here. Both functions that make devices pass it as the inherited list of the root
// component.
uifAttribute* s_main_inheritable = nullptr;

enum class Rule { Allows, Forbids };
// One row per parent class. Allows means only the listed classes may be children; Forbids means
// any class but the listed ones.
struct Containment {
  int32_t parent;
  Rule rule;
  // A full row has no ending 0, as the UIF_MENU row with its eight classes shows, so readers must
  // also stop at the array's length.
  int32_t classes[8];  // 0 ends the list
};

constexpr int32_t kTopClasses[] = {UIF_CASCADE_BUTTON, UIF_MENU,     UIF_MAIN,   UIF_CLIENT,
                                   UIF_POPUP,          UIF_TOOL_BAR, UIF_MENU_BAR};

// A parent class without a row here can hold no children at all, so a new container class needs a
// row before its templates can be instantiated.
const Containment kContainment[] = {
    {UIF_MAIN, Rule::Allows, {UIF_MENU_BAR, UIF_TOOL_BAR}},
    {UIF_MENU_BAR, Rule::Allows, {UIF_CASCADE_BUTTON}},
    {UIF_TOOL_BAR, Rule::Allows, {UIF_PUSH_BUTTON, UIF_SEPARATOR, UIF_CHECK_BUTTON, UIF_COMMAND}},
    {UIF_MENU, Rule::Allows, {UIF_CASCADE_BUTTON, UIF_PUSH_BUTTON, UIF_POPUP_DEFER,
                              UIF_POPUP_BUTTON, UIF_SEPARATOR, UIF_CHECK_BUTTON, UIF_RADIO_BUTTON,
                              UIF_LABEL}},
    {UIF_POPUP, Rule::Forbids, {kTopClasses[0], kTopClasses[1], kTopClasses[2], kTopClasses[3],
                                kTopClasses[4], kTopClasses[5], kTopClasses[6]}},
    {UIF_CLIENT, Rule::Forbids, {kTopClasses[0], kTopClasses[1], kTopClasses[2], kTopClasses[3],
                                 kTopClasses[4], kTopClasses[5], kTopClasses[6]}},
    {UIF_LAYOUT, Rule::Forbids, {kTopClasses[0], kTopClasses[1], kTopClasses[2], kTopClasses[3],
                                 kTopClasses[4], kTopClasses[5], kTopClasses[6]}},
};

const char* name_of(const uifComponent* c) { return c != nullptr && c->name != nullptr ? c->name : ""; }

// An empty list is a null pointer with no count to read, so it is tested before XAR_COUNT.
int32_t count_of(uifAttribute* const* list) { return *list == nullptr ? 0 : XAR_COUNT(list); }

// Replaces every entry of the attribute by one holding the native path form
// of its first value.
void to_native(uifAttribute** list, int32_t id) {
  intptr_t value = 0;
  // A missing attribute or a null text is left alone.
  if (!_uif_attr_list_first(list, id, &value) || value == 0) return;
  const ZelWchar* native = zel_path_slash_to_backslash(reinterpret_cast<const ZelWchar*>(value));
  ZelWchar* copy = copy_of_ws(native);  // the converter's buffer is static
  // The copy is made before the old entry is removed, so a failed allocation leaves the attribute
  // as it was.
  if (copy == nullptr) return;
  _uif_attr_list_remove(list, id);
  _uif_attr_list_add(list, id, reinterpret_cast<intptr_t>(copy));
}

// Converts the texts that the marker attributes declare to be paths. Only the presence of a marker
// counts, not its value; the class then decides which attribute holds the path.
void path_texts(uifComponent* c) {
  if (_uif_attr_list_find(&c->attributes, UIF_ATTR_FILE_DATA) != nullptr) {
    c->path_form_value = 1;
    if (c->class_id == UIF_CLIENT || c->class_id == UIF_POPUP) {
      to_native(&c->attributes, 15);
    } else if (c->class_id == UIF_INPUT_PANEL || c->class_id == UIF_DISPLAY_PANEL ||
               c->class_id == UIF_PROMPT) {
      // Stays 0 when the component has no data type attribute, so such a panel or prompt has its
      // text converted; only types 1 and 2 keep it as written.
      intptr_t type = 0;
      _uif_attr_list_first(&c->attributes, UIF_ATTR_DATA_TYPE, &type);
      if (type != 1 && type != 2) to_native(&c->attributes, 16);
    }
  }
  if (_uif_attr_list_find(&c->attributes, UIF_ATTR_FILE_DATA_LABEL) != nullptr) {
    c->path_form_label = 1;
    to_native(&c->attributes, UIF_ATTR_LABEL);
  }
}

}  // namespace

// Returns 1 or 0 and sets the last error in each case: 0 when allowed, 10 when the row refuses the
// child, 11 when the parent has no row. For example, UIF_PUSH_BUTTON is unlisted in both the
// UIF_MAIN and UIF_POPUP rows: the first Allows, so it is refused with 10; the second Forbids, so
// it is accepted.
int _uif_can_contain(int32_t parent_class, int32_t child_class) {
  for (const Containment& row : kContainment) {
    if (row.parent != parent_class) continue;
    bool listed = false;
    for (int32_t c : row.classes) {
      if (c != 0 && c == child_class) listed = true;
    }
    bool ok = row.rule == Rule::Allows ? listed : !listed;
    _uif_set_last_error(ok ? 0 : 10, 0);
    return ok ? 1 : 0;
  }
  _uif_set_last_error(11, 0);
  return 0;
}

// Builds one component from tmpl and recurses for its children. A class_id of 0 takes the
// template's class and starts from that class's defaults; the template reference branch below
// passes a nonzero one, because its merged list already holds them. Null means nothing was made,
// and then out is not written.
uifComponent* _uif_instantiate(uifComponent* tmpl, uifComponent* parent, uifComponent* device,
                               uifAttribute* const* inherited, int32_t class_id, const char* name,
                               uifComponent** out, int32_t visibility) {
  if (tmpl == nullptr) return nullptr;
  // The outermost call for a new device owns the name set and calls itself once. The inner call
  // also has a null device, but finds the set in place and goes on to build. The pointer must be
  // cleared before names goes out of scope.
  if (device == nullptr && s_device_names == nullptr) {
    std::unordered_set<std::string> names;
    s_device_names = &names;
    uifComponent* made = _uif_instantiate(tmpl, parent, device, inherited, class_id, name, out,
                                          visibility);
    s_device_names = nullptr;
    return made;
  }
  if (device_has(device, tmpl->name)) return nullptr;
  // For a template reference the class checked is the referring template's, since that is the
  // class the component will get.
  if (parent != nullptr && !_uif_can_contain(parent->class_id,
                                             class_id != 0 ? class_id : tmpl->class_id)) {
    // The failed containment test has just set the last error, and its message serves as the
    // format for the four names.
    const char* format = _uif_last_error_message(_uif_get_last_error(nullptr, nullptr));
    _uif_print_diagnostic(UIF_DIAG_WARNING, format, name_of(parent), name_of(device),
                          name_of(tmpl), name_of(device));
    return nullptr;
  }
  uifAttribute* merged = nullptr;
  uifAttribute* copy = inherited != nullptr ? _uif_attr_list_copy(inherited) : nullptr;
  // The merge order is class defaults, inherited attributes, then the template's own. With a class
  // given, the inherited copy itself becomes the starting list.
  if (class_id == 0) {
    class_id = tmpl->class_id;
    merged = _uif_type_defaults(class_id);
    _uif_attr_list_merge(copy, count_of(&copy), &merged, nullptr);
    _uif_attr_list_free(&copy);
  } else {
    merged = copy;
    // A class mismatch is only recorded; the build goes on with the class that was passed in.
    if (class_id != tmpl->class_id) _uif_set_last_error(5, 0);
  }
  _uif_attr_list_merge(tmpl->attributes, count_of(&tmpl->attributes), &merged, nullptr);
  if (name == nullptr) name = tmpl->name;
  // UIF_SHOWN from the caller leaves the choice to the template; any other value overrides it and
  // passes down the tree.
  if (visibility == UIF_SHOWN) visibility = tmpl->visibility;
  // A template reference makes no component of its own. Its first child is instantiated in its
  // place with the class, name, visibility and merged attributes gathered so far, and that call
  // copies the list, so this one is still freed here. Without a child the result is null.
  if (tmpl->template_name != nullptr) {
    uifComponent** children = nullptr;
    uifComponent* result = nullptr;
    if (_uif_get_children(tmpl, &children) > 0) {
      result = _uif_instantiate(children[0], parent, device, &merged, class_id, name, out,
                                visibility);
    }
    _uif_attr_list_free(&merged);
    return result;
  }
  uifComponent* c = _uif_component_new(name != nullptr ? name : "", class_id);
  if (c == nullptr) {
    _uif_attr_list_free(&merged);
    return nullptr;
  }
  if (s_device_names != nullptr && c->name[0] != '\0') s_device_names->insert(folded(c->name));
  c->parent = parent;
  // The root component is its own device, and its descendants all point to it.
  c->device = device != nullptr ? device : c;
  if (device == nullptr) device = c;
  c->visibility = visibility;
  c->widget = _uif_new_widget_record(class_id);
  // UIF_DEFAULT_AREA applies to this component alone; its children get the template's visibility
  // instead.
  int32_t child_visibility = visibility == UIF_DEFAULT_AREA ? tmpl->visibility : visibility;
  // Taken from the merged list before the marks are cleared and the component takes that list
  // over. It stays owned here until the children, which each copy it, are built.
  uifAttribute* inheritable = _uif_attr_list_inheritable(&merged);
  _uif_attr_list_clear_marks(&merged);
  c->attributes = merged;
  _uif_set_component_colors(c);
  _uif_set_component_fonts(c);
  uifComponent** children = nullptr;
  int32_t n = _uif_get_children(tmpl, &children);
  for (int32_t i = 0; i < n; i++) {
    uifComponent* made = _uif_instantiate(children[i], c, device, &inheritable, 0, nullptr,
                                          nullptr, child_visibility);
    // A child that could not be made is skipped, and its siblings are still built.
    if (made != nullptr) _uif_add_children(c, &made, 1);
  }
  _uif_attr_list_free(&inheritable);
  // The children's inherited list was taken before this conversion, so each component converts its
  // own texts.
  path_texts(c);
  c->written_class = tmpl->written_class;
  c->command = tmpl->command;
  c->help_text = tmpl->help_text;
  _uif_copy_command_alias(c);
  if (out != nullptr) *out = c;
  return c;
}

uifComponent* _uif_create_device(const char* template_name, const char* device_name,
                                 int32_t space) {
  // A name already in use in the target space is an error, even if the same name is also kept in
  // the hidden space.
  if (_uif_db_find(space, device_name) != nullptr) {
    _uif_set_last_error(3, 0);
    _uif_print_diagnostic(UIF_DIAG_ERROR, "%s", _uif_last_error_message(3));
    return nullptr;
  }
  uifComponent* kept = _uif_db_find(UIF_SPACE_HIDDEN, device_name);
  if (kept != nullptr) {
    // A popup kept on close comes back as it was.
    _uif_db_register(space, kept);
    _uif_db_unregister(UIF_SPACE_HIDDEN, device_name);
    return kept;
  }
  uifComponent* tmpl = _uif_db_find(UIF_SPACE_TEMPLATES, template_name);
  // The template is looked up again by name after loading, so a load that does not register that
  // name still ends in error 4.
  if (tmpl == nullptr && _uif_res_load(template_name) != nullptr) {
    tmpl = _uif_db_find(UIF_SPACE_TEMPLATES, template_name);
  }
  if (tmpl == nullptr) {
    _uif_set_last_error(4, 0);
    _uif_print_diagnostic(UIF_DIAG_WARNING, "%s", _uif_last_error_message(4));
    return nullptr;
  }
  uifComponent* device = _uif_instantiate(tmpl, nullptr, nullptr, &s_main_inheritable, 0,
                                          device_name, nullptr, UIF_SHOWN);
  // A device that cannot be registered is destroyed, not handed back without an entry in the
  // space.
  if (device != nullptr && !_uif_db_register(space, device)) _uif_destroy_tree(&device);
  return device;
}

// Returns 1 on every path, so the caller must look at *out, which is null when no template was
// found or made.
int _uif_instantiate_template(const char* name, int32_t class_id, const uifAttribute* attributes,
                              int32_t count, const char* template_name, uifComponent** out) {
  if (out != nullptr) *out = nullptr;
  uifComponent* tmpl = nullptr;
  if (template_name != nullptr) {
    tmpl = _uif_db_find(UIF_SPACE_TEMPLATES, template_name);
    if (tmpl == nullptr) tmpl = _uif_res_load(template_name);
    // The attributes go onto the template itself before it is instantiated, not onto the new
    // device alone.
    if (tmpl != nullptr) _uif_template_set_attributes(tmpl, attributes, count);
  } else {
    tmpl = _uif_template_new(name, class_id, attributes, count);
    if (tmpl != nullptr && !_uif_register_template(tmpl)) {
      // Until registration succeeds the new template belongs to this function, so it is freed
      // here.
      _uif_template_free(tmpl);
      tmpl = nullptr;
    }
  }
  if (tmpl == nullptr) return 1;
  uifComponent* device = _uif_instantiate(tmpl, nullptr, nullptr, &s_main_inheritable, 0, name,
                                          nullptr, UIF_SHOWN);
  if (device != nullptr && !_uif_db_register(UIF_SPACE_LIVE, device)) _uif_destroy_tree(&device);
  if (out != nullptr) *out = device;
  return 1;
}

int32_t _uif_set_pending_class(int32_t class_id) {
  int32_t previous = s_pending_class;
  s_pending_class = class_id;
  return previous;
}

int32_t _uif_get_pending_class() { return s_pending_class; }

void _uif_set_main_inheritable(uifAttribute* list) {
  // Takes ownership of the list. Without this test, passing the current list again would free it
  // and then keep the dead pointer.
  if (list == s_main_inheritable) return;
  _uif_attr_list_free(&s_main_inheritable);
  s_main_inheritable = list;
}

// Gives the address of the pointer, so a holder sees the new list after a later replacement.
uifAttribute* const* _uif_main_inheritable() { return &s_main_inheritable; }
