// Template preparation: children of templates, the standard buttons of
// popups, the Window and Help cascades, attachment defaults and layout
// conversion.
#include "uif/uifsrc/uifprep.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/getmem.h"
#include "foundation/strutil.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdefaults.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifinst.h"
#include "uif/uifsrc/uiflex.h"
#include "uif/uifsrc/uifread.h"

namespace {

constexpr int32_t kDisabled = 4096;  // identifier a repeated attachment is rewritten to

// While non-zero, _uif_add_child_in leaves references that are not inline layouts unresolved, and
// _uif_register_inline_template skips the preparation.
int s_defer = 0;
uifComponent** s_made = nullptr;  // every template made here, for _uif_templates_free_all

// Positions bound to a component go with it.
void forget_positions(const void* component);

// A template destroyed through the database is no longer ours to free.
void on_destroy(uifComponent* component, int32_t event) {
  if (event != UIF_DESTROY_COMPONENT) return;
  forget_positions(component);
  // Taking the pointer out of s_made keeps _uif_templates_free_all from freeing the component a
  // second time. A component that was not tracked here falls through the loop without effect.
  int32_t n = s_made == nullptr ? 0 : XAR_COUNT(&s_made);
  for (int32_t i = 0; i < n; i++) {
    if (s_made[i] != component) continue;
    xar_remove(&s_made, i, 1);
    return;
  }
}

void track(uifComponent* component) {
  _uif_add_destroy_listener(on_destroy);  // once: a second call finds it there
  xar_alloc_or_append(&s_made, 1, sizeof component, 16, &component);
}

// Ties a button name to two attributes of the popup: flag says the popup has that button, and
// label receives its text. For "cancel" these are 131 and 135. The text field is the default label
// for a button made here.
struct StdButton {
  const char* name;
  int32_t flag;
  int32_t label;
  const char16_t* text;
};
const StdButton kStdButtons[] = {{"cancel", 131, 135, u"Cancel"},
                                 {"ok", 130, 134, u"Ok"},
                                 {"help", 129, 133, u"Help"},
                                 {"apply", 128, 132, u"Apply"}};

bool has(uifComponent* c, int32_t id) { return _uif_attr_list_find(&c->attributes, id) != nullptr; }

// A name in the subtree below the parent, not looking into referenced
// templates (their names belong to their own template).
uifComponent* find_below(uifComponent* parent, const char* name) {
  uifComponent** children = nullptr;
  int32_t n = _uif_get_children(parent, &children);
  for (int32_t i = 0; i < n; i++) {
    uifComponent* child = children[i];
    if (child->name != nullptr && zel_stricmp(child->name, name) == 0) return child;
    // A child that references a template has had its own name compared by now; what is skipped is
    // the descent into it.
    if (child->template_name != nullptr) continue;
    uifComponent* found = find_below(child, name);
    if (found != nullptr) return found;
  }
  return nullptr;
}

uifComponent* direct_child(uifComponent* parent, const char* name) {
  uifComponent** children = nullptr;
  int32_t n = _uif_get_children(parent, &children);
  for (int32_t i = 0; i < n; i++) {
    if (children[i]->name != nullptr && zel_stricmp(children[i]->name, name) == 0) {
      return children[i];
    }
  }
  return nullptr;
}

// A hidden framework child with a translated label; the label is added to
// the popup under `label_id` when given.
uifComponent* add_hidden(uifComponent* parent, const char* name, int32_t class_id,
                         const char16_t* text, int32_t label_id) {
  uifAttribute label{UIF_ATTR_LABEL, reinterpret_cast<intptr_t>(_uif_translate_text(text)), 0};
  uifComponent* child = nullptr;
  // With a null text the child gets no attributes. The call also fails when the name is already in
  // use below the parent; null is then returned and the parent's label attribute is not added.
  if (!_uif_add_child(parent, name, class_id, text != nullptr ? &label : nullptr,
                      text != nullptr ? 1 : 0, nullptr, &child)) {
    return nullptr;
  }
  child->visibility = UIF_NOT_SHOWN;
  if (label_id != 0) _uif_attr_list_append(&parent->attributes, label_id, label.value);
  return child;
}

// Settles the four standard buttons both ways. A button found below the popup sets its flag, hands
// its label to the popup and is hidden; a flag without a button gets a hidden button with the
// default text. A popup with neither a cancel button nor flag 131 still gets a hidden cancel at
// the end.
void standard_buttons(uifComponent* popup) {
  bool cancel_present = find_below(popup, "cancel") != nullptr || has(popup, 131);
  for (const StdButton& b : kStdButtons) {
    uifComponent* found = find_below(popup, b.name);
    if (found != nullptr) {
      if (!has(popup, b.flag)) _uif_attr_list_append(&popup->attributes, b.flag, 0);
      int32_t n = found->attributes == nullptr ? 0 : XAR_COUNT(&found->attributes);
      for (int32_t i = 0; i < n; i++) {
        // The inherit bit is masked off so that inherited and directly given labels both match.
        // The loop appends to the popup's list and not to the one it walks, so n stays right.
        if ((found->attributes[i].id & ~UIF_INHERIT_BIT) != UIF_ATTR_LABEL) continue;
        _uif_attr_list_append(&popup->attributes, b.label, found->attributes[i].value);
      }
      found->visibility = UIF_NOT_SHOWN;
    } else if (has(popup, b.flag)) {
      if (add_hidden(popup, b.name, UIF_PUSH_BUTTON, b.text, b.label) == nullptr &&
          b.flag == 131) {
        std::printf("Failed to create STD CANCEL .\n");
      }
    }
  }
  if (cancel_present) return;
  add_hidden(popup, "cancel", UIF_PUSH_BUTTON, u"Cancel", 135);
  bool ok = find_below(popup, "ok") != nullptr || has(popup, 130);
  intptr_t blocking = 0;
  bool blocking_two = _uif_attr_list_first(&popup->attributes, UIF_ATTR_BLOCKING, &blocking) &&
                      blocking == 2;
  // Flag 131 is added when the popup has no ok and its blocking value is not 2. A popup with an ok
  // but no cancel thus gets the hidden cancel and label 135, but not the flag.
  if (!ok && !blocking_two) _uif_attr_list_append(&popup->attributes, 131, 0);
}

// Attributes 4112 and 4113 on the bar turn off the automatic Window and Help cascades. A cascade
// that is present in spite of its attribute is reported and kept.
void standard_cascades(uifComponent* bar) {
  bool want_window = !has(bar, 4112);
  bool want_help = !has(bar, 4113);
  uifComponent* window = direct_child(bar, "Window");
  uifComponent* help = direct_child(bar, "Help");
  bool window_added = false;
  if (window != nullptr && !want_window) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Window cascade defined for noWindow menubar");
  } else if (window == nullptr && want_window) {
    ZelWchar* label = _uif_res_translate(u"&Window");
    uifAttribute a{UIF_ATTR_LABEL, reinterpret_cast<intptr_t>(label), 0};
    if (_uif_add_child(bar, "Window", UIF_CASCADE_BUTTON, &a, 1, nullptr, &window)) {
      window_added = true;
    } else {
      _uif_print_diagnostic(UIF_DIAG_ERROR, "Failed to create Window Cascade");
    }
    rlsmem(label);
  }
  if (help != nullptr && !want_help) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Help cascade defined for noCascade menubar");
  } else if (help == nullptr && want_help) {
    ZelWchar* label = _uif_res_translate(u"&Help");
    uifAttribute a{UIF_ATTR_LABEL, reinterpret_cast<intptr_t>(label), 0};
    if (!_uif_add_child(bar, "Help", UIF_CASCADE_BUTTON, &a, 1, nullptr, &help)) {
      _uif_print_diagnostic(UIF_DIAG_ERROR, "Failed to create Help Cascade");
    }
    rlsmem(label);
  }
  // The order needs mending when Window was added after a Help that was already there. Children
  // File, Help, Tools become File, Help, Tools, Window, and the swap gives File, Window, Tools,
  // Help. If Help is added here as well, it already follows Window.
  if (window == nullptr || help == nullptr || !window_added) return;
  uifComponent** children = nullptr;
  int32_t n = _uif_get_children(bar, &children);
  int32_t wi = -1, hi = -1;
  for (int32_t i = 0; i < n; i++) {
    if (children[i] == window) wi = i;
    if (children[i] == help) hi = i;
  }
  if (hi >= 0 && wi > hi) {
    children[hi] = window;
    children[wi] = help;
  }
}

// Sides: 0 top, 1 bottom, 2 left, 3 right.
int sides_of(int32_t id) {
  // Gives a bit mask of the sides an attribute fills, 0 for one that is no attachment. Identifiers
  // 60 and 70 fill top and bottom at once, 1 + 2 = 3, and 59 and 71 fill left and right, 4 + 8 =
  // 12.
  switch (id) {
    case 3: case 33: return 1 << 0;
    case 4: case 34: return 1 << 1;
    case 60: case 70: return (1 << 0) | (1 << 1);
    case 5: case 31: return 1 << 2;
    case 6: case 32: return 1 << 3;
    case 59: case 71: return (1 << 2) | (1 << 3);
    default: return 0;
  }
}

// The result is used as a format, and its two %s take the file prefix and then the component's
// name, so a new text must keep both.
const char* repeat_text(int side, int32_t id) {
  switch (side) {
    case 0: return "%s%s has more than one top attachment";
    case 1: return "%s%s has more than one bottom attachment";
    case 2: return "%s%s has more than one left attachment";
    default:
      if (id == 6) return "%s%s has more than on right-hand attachment";
      if (id == 32) return "%s%s has more than one right-hand attachment";
      return "%s%s has more than one right attachment";
  }
}

bool is_std_name(const char* name) {
  for (const StdButton& b : kStdButtons) {
    if (name != nullptr && std::strcmp(name, b.name) == 0) return true;
  }
  return false;
}

void add_string(uifComponent* c, int32_t id, const char* text) {
  ZelWchar* wide = nullptr;
  int32_t n = static_cast<int32_t>(std::strlen(text));
  wide = static_cast<ZelWchar*>(getmem((n + 1) * sizeof(ZelWchar)));
  if (wide == nullptr) return;
  strtows(wide, text);
  _uif_attr_list_append(&c->attributes, id, reinterpret_cast<intptr_t>(wide));
  rlsmem(wide);
}

// Walks the children in order and, for each one, drops repeated attachments, warns about opposite
// ones on buttons, and then fills in a missing vertical and horizontal attachment. The defaults
// depend on the sibling before, so the order of the children matters.
void attachment_check(uifComponent* form, const char* file_name, bool skip_std) {
  std::string prefix;
  if (file_name != nullptr) prefix = std::string("file ") + file_name + ".res: ";
  uifComponent** children = nullptr;
  int32_t n = _uif_get_children(form, &children);
  uifComponent* prev = nullptr;
  uifComponent* below = nullptr;
  for (int32_t i = 0; i < n; i++) {
    uifComponent* child = children[i];
    const char* name = child->name != nullptr ? child->name : "";
    // Skipping here also keeps a standard button from becoming prev, so no sibling is attached
    // below a hidden button.
    if (skip_std && is_std_name(child->name)) continue;
    if (child->class_id == UIF_SEPARATOR) {
      // A separator without an orientation counts as 2 and is stretched from left (31) to right
      // (32). With orientation 1 it is stretched from top (33) to bottom (34) instead.
      intptr_t orientation = 2;
      _uif_attr_list_first(&child->attributes, 2, &orientation);
      if (orientation == 1) {
        if (!has(child, 3) && !has(child, 33)) _uif_attr_list_append(&child->attributes, 33, 0);
        if (!has(child, 4) && !has(child, 34)) _uif_attr_list_append(&child->attributes, 34, 0);
      } else {
        if (!has(child, 5) && !has(child, 31)) _uif_attr_list_append(&child->attributes, 31, 0);
        if (!has(child, 6) && !has(child, 32)) _uif_attr_list_append(&child->attributes, 32, 0);
      }
    }
    int32_t by[4] = {0, 0, 0, 0};  // the identifier that fills each side
    int32_t count = child->attributes == nullptr ? 0 : XAR_COUNT(&child->attributes);
    for (int32_t k = 0; k < count; k++) {
      uifAttribute& a = child->attributes[k];
      int32_t id = a.id & ~UIF_INHERIT_BIT;
      int sides = sides_of(id);
      if (sides == 0) continue;
      // The first attachment on a side wins. After 3, an attribute 33 clashes on side 0 and is
      // disabled. After 3, an attribute 60 is disabled as a whole, so it does not fill the bottom
      // either.
      int clash = -1;
      for (int s = 0; s < 4 && clash < 0; s++) {
        if ((sides & (1 << s)) && by[s] != 0) clash = s;
      }
      if (clash >= 0) {
        _uif_print_diagnostic(UIF_DIAG_WARNING, repeat_text(clash, id), prefix.c_str(), name);
        _uif_attr_free_value(&a);  // the rewritten identifier holds no text
        // Rewritten in place and not removed, so that k and count still fit the list. sides_of
        // gives 0 for this identifier, so later passes over the list ignore it.
        a.id = kDisabled;
        continue;
      }
      for (int s = 0; s < 4; s++) {
        if (sides & (1 << s)) by[s] = id;
      }
    }
    bool top = by[0] != 0, bottom = by[1] != 0, left = by[2] != 0, right = by[3] != 0;
    // One identifier that fills both sides is a single attachment, so the warnings below leave it
    // out; they are for two separate ones.
    bool one_vertical = top && by[0] == by[1] && (by[0] == 60 || by[0] == 70);
    bool one_horizontal = left && by[2] == by[3] && (by[2] == 59 || by[2] == 71);
    if ((child->class_id == UIF_PUSH_BUTTON || child->class_id == UIF_OPTION_BUTTON) && top &&
        bottom && !one_vertical) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "%sError: Button %s %s%s", prefix.c_str(), name,
                            "has both a top and bottom attachment. ",
                            "This will not be supported in future.");
    }
    if (child->class_id == UIF_PUSH_BUTTON && left && right && !one_horizontal) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "%sError: PushButton %s %s%s", prefix.c_str(), name,
                            "has both a left and right attachment. ",
                            "This will not be supported in future.");
    }
    // True when the child has no left or right attachment beyond 31 and 32, which means it starts
    // a new row. A child with another horizontal attachment counts as standing beside its
    // neighbour.
    bool form_only = (by[2] == 0 || by[2] == 31) && (by[3] == 0 || by[3] == 32);
    if (!top && !bottom) {
      // A new row goes below the previous child; otherwise below is kept. With A and B unattached
      // and C attached on its left by 5, A gets 33, B gets 3 with "A", and C also gets 3 with "A",
      // so B and C share a row.
      if (form_only) below = prev;
      if (below != nullptr) {
        add_string(child, 3, below->name != nullptr ? below->name : "");
      } else {
        _uif_attr_list_append(&child->attributes, 33, 0);
      }
    } else {
      // A child placed by its own top or bottom also starts a row: a neighbour beside it that has
      // no vertical attachment will hang below the same sibling.
      below = prev;
    }
    if (!left && !right) _uif_attr_list_append(&child->attributes, 31, 0);
    prev = child;
  }
}

void replace_widget(uifComponent* component, int32_t class_id) {
  // A record without a handle is dropped so that one for the new class can be made. A record with
  // a handle is kept, whatever class it was made for.
  if (component->widget != nullptr && component->widget->handle == nullptr) {
    rlsmem_and_null(&component->widget);
  }
  if (component->widget == nullptr) component->widget = _uif_new_widget_record(class_id);
}

// Fills in missing widget records through the whole subtree and leaves existing ones alone, so it
// can run again after children were added.
void give_widgets(uifComponent* component) {
  if (component->widget == nullptr) component->widget = _uif_new_widget_record(component->class_id);
  uifComponent** children = nullptr;
  int32_t n = _uif_get_children(component, &children);
  for (int32_t i = 0; i < n; i++) give_widgets(children[i]);
}

// Frees a template tree; children of a referencing component are other
// templates and are freed on their own.
void free_template(uifComponent* component) {
  if (component == nullptr) return;
  if (component->template_name == nullptr) {
    uifComponent** children = nullptr;
    int32_t n = _uif_get_children(component, &children);
    for (int32_t i = 0; i < n; i++) free_template(children[i]);
  }
  _uif_free_children(component);
  _uif_attr_list_free(&component->attributes);
  rlsmem(component->widget);
  rlsmem(component->name);
  rlsmem(component->trail_name);
  rlsmem(component->template_name);
  rlsmem(component->alias);
  rlsmem(component);
}

// Recorded positions: pending ones by list, bound ones by component.
struct PositionRecord {
  const void* key;  // the list variable while pending, the component once bound
  // Tells the two kinds of key apart, since a list variable and a component are both stored as
  // plain addresses. record_of compares the address and this flag.
  bool bound;
  uifAttributePosition* positions;
};
int s_recording = 0;
void* s_record_owner = nullptr;
PositionRecord* s_positions = nullptr;

// The result points into s_positions, so it must not be kept across an append or a removal, which
// may move the records.
PositionRecord* record_of(const void* key, bool bound) {
  int32_t n = s_positions == nullptr ? 0 : XAR_COUNT(&s_positions);
  for (int32_t i = 0; i < n; i++) {
    if (s_positions[i].key == key && s_positions[i].bound == bound) return &s_positions[i];
  }
  return nullptr;
}

void forget_positions(const void* component) {
  PositionRecord* record = record_of(component, true);
  if (record == nullptr) return;
  // The inner array goes first, because removing the record loses the pointer to it.
  if (record->positions != nullptr) XAR_FREE(&record->positions);
  xar_remove(&s_positions, static_cast<int32_t>(record - s_positions), 1);
}

}  // namespace

// Returns the former flag so that a nested caller can put it back. Recording also needs an owner,
// set through _uif_record_positions_owner.
int _uif_record_positions_on(int flag) {
  int previous = s_recording;
  s_recording = flag;
  return previous;
}

void* _uif_record_positions_owner(void* owner) {
  void* previous = s_record_owner;
  s_record_owner = owner;
  return previous;
}

void _uif_record_attribute_position(int32_t position, uifAttribute* const* list, int32_t id) {
  if (!s_recording || s_record_owner == nullptr || list == nullptr) return;
  PositionRecord* record = record_of(list, false);
  if (record == nullptr) {
    PositionRecord made{list, false, nullptr};
    record = static_cast<PositionRecord*>(
        xar_alloc_or_append(&s_positions, 1, sizeof made, 8, &made));
    if (record == nullptr) return;
  }
  uifAttributePosition entry{position, id};
  int32_t n = record->positions == nullptr ? 0 : XAR_COUNT(&record->positions);
  // Searching from the end keeps the entries sorted by position and puts equal positions in order
  // of arrival. With 4, 9, 9 recorded, a new 9 goes to index 3 and a new 5 to index 1.
  int32_t at = n;
  while (at > 0 && record->positions[at - 1].position > position) at--;
  if (record->positions == nullptr) {
    xar_alloc_or_append(&record->positions, 1, sizeof entry, 4, &entry);
  } else {
    xar_insert(&record->positions, at, 1, &entry);
  }
}

void _uif_bind_attribute_positions(uifComponent* component, uifAttribute* const* list,
                                   int32_t) {
  PositionRecord* record = record_of(list, false);
  if (record == nullptr) return;
  if (component == nullptr) {  // nothing was made from the list
    if (record->positions != nullptr) XAR_FREE(&record->positions);
    xar_remove(&s_positions, static_cast<int32_t>(record - s_positions), 1);
    return;
  }
  // The record changes its key without being copied. From here on the list variable matches no
  // pending record, so it can be reused for the next component and starts a fresh one.
  record->key = component;
  record->bound = true;
}

// The array still belongs to the record: it goes when the component is destroyed or when
// _uif_free_attribute_positions runs, so callers must not free it.
uifAttributePosition* _uif_attribute_positions(uifComponent* component) {
  PositionRecord* record = record_of(component, true);
  return record == nullptr ? nullptr : record->positions;
}

void _uif_free_attribute_positions() {
  int32_t n = s_positions == nullptr ? 0 : XAR_COUNT(&s_positions);
  for (int32_t i = 0; i < n; i++) {
    if (s_positions[i].positions != nullptr) XAR_FREE(&s_positions[i].positions);
  }
  if (s_positions != nullptr) XAR_FREE(&s_positions);
}

// Makes a bare component that is neither prepared nor registered; _uif_register_template does
// both. A null name becomes an empty one.
uifComponent* _uif_template_new(const char* name, int32_t class_id, const uifAttribute* attributes,
                                int32_t count) {
  uifComponent* component = _uif_component_new(name != nullptr ? name : "", class_id);
  if (component == nullptr) return nullptr;
  component->written_class = class_id;
  if (count > 0) _uif_attr_list_merge(attributes, count, &component->attributes, nullptr);
  return component;
}

int _uif_template_set_attributes(uifComponent* component, const uifAttribute* attributes,
                                 int32_t count) {
  if (component == nullptr) {
    _uif_set_last_error(6, 0);
    return 0;
  }
  if (count > 0) return _uif_attr_list_merge(attributes, count, &component->attributes, nullptr);
  return 1;
}

int _uif_add_child(uifComponent* parent, const char* name, int32_t class_id,
                   const uifAttribute* attributes, int32_t count, const char* template_name,
                   uifComponent** out) {
  return _uif_add_child_in(parent, name, class_id, attributes, count, template_name, out, nullptr);
}

// Adds one child and, if asked, the template it refers to. The checks come before the child is
// made, and a refusal leaves its cause in the last error: 6 for a null parent or a failed
// creation, 3 for a name in use, 4 for a template not found, 8 for one still being read.
int _uif_add_child_in(uifComponent* parent, const char* name, int32_t class_id,
                      const uifAttribute* attributes, int32_t count, const char* template_name,
                      uifComponent** out, uifInlineLayout** inline_layouts) {
  if (out != nullptr) *out = nullptr;
  if (parent == nullptr) {
    _uif_set_last_error(6, 0);
    return 0;
  }
  int32_t written = class_id;
  // The class as written is kept in written_class, from which _uif_convert_layout later knows to
  // add the ellipsis.
  if (class_id == UIF_POPUP_DEFER) class_id = UIF_PUSH_BUTTON;
  if (name == nullptr) name = "";
  // Names must be unique below the parent, ignoring case, though names inside referenced templates
  // do not count. Unnamed children may repeat.
  if (name[0] != '\0' && find_below(parent, name) != nullptr) {
    _uif_set_last_error(3, 0);
    return 0;
  }
  // The referenced template first, so that a refusal leaves the parent unchanged.
  uifComponent* referenced = nullptr;
  if (template_name != nullptr) {
    // The search goes from the reader's inline layouts, for a Layout, to the registered templates
    // and then to the resource file. While s_defer is set it stops after the first, and the child
    // keeps the template name without the template below it.
    if (class_id == UIF_LAYOUT && inline_layouts != nullptr) {
      referenced = _uif_inline_layout_find(inline_layouts, template_name);
    }
    if (referenced == nullptr && !s_defer) {
      if (_uif_res_is_being_read(template_name)) {
        _uif_set_last_error(8, 0);  // a file that reaches itself would be read without end
        return 0;
      }
      referenced = _uif_db_find(UIF_SPACE_TEMPLATES, template_name);
      if (referenced == nullptr) {
        referenced = _uif_res_load(template_name);
        // Error 8 from a nested load is passed up unchanged; other failures become error 4 below.
        if (referenced == nullptr && _uif_get_last_error(nullptr, nullptr) == 8) return 0;
      }
      if (referenced == nullptr) {
        _uif_set_last_error(4, 0);
        return 0;
      }
    }
  }
  uifComponent* child = _uif_component_new(name, class_id);
  if (child == nullptr) {
    _uif_set_last_error(6, 0);
    return 0;
  }
  child->written_class = written;
  child->parent = parent;
  // Children of a component without a device belong to that component; deeper ones take over the
  // same device.
  child->device = parent->device != nullptr ? parent->device : parent;
  child->template_name = template_name != nullptr ? copy_of_s(template_name) : nullptr;
  if (count > 0) _uif_attr_list_merge(attributes, count, &child->attributes, nullptr);
  _uif_set_component_colors(child);
  _uif_add_children(parent, &child, 1);
  // The template itself becomes the child's child, not a copy of it. Several components may share
  // it, which is why free_template does not go down through a component that has a template_name.
  if (referenced != nullptr) _uif_add_children(child, &referenced, 1);
  // Clears whatever the lookup or load left behind, so success reads as error 0.
  _uif_set_last_error(0, 0);
  if (out != nullptr) *out = child;
  return 1;
}

int _uif_add_push_button_child(uifComponent* parent, const char* name,
                               const uifAttribute* attributes, int32_t count,
                               const char* template_name, uifComponent** out) {
  return _uif_add_child(parent, name, UIF_PUSH_BUTTON, attributes, count, template_name, out);
}

int _uif_prepare_template(uifComponent* component, const char* file_name) {
  if (component == nullptr) {
    _uif_set_last_error(6, 0);
    return 0;
  }
  switch (component->class_id) {
    case UIF_MENU_BAR:
      standard_cascades(component);
      break;
    case UIF_MAIN:
      // The Main's inheritable attributes are published here; _uif_templates_free_all withdraws
      // them.
      _uif_set_main_inheritable(_uif_attr_list_inheritable(&component->attributes));
      break;
    case UIF_POPUP:
      // The buttons come first because this step may add hidden children; the check then passes
      // over children with the standard names.
      standard_buttons(component);
      attachment_check(component, file_name, true);
      break;
    case UIF_LAYOUT:
      attachment_check(component, file_name, _uif_get_pending_class() == UIF_POPUP);
      break;
    case UIF_CLIENT:
      // The opposite order to a popup: the hidden cancel is added after the check, so it gets no
      // attachments and no sibling is placed below it.
      attachment_check(component, file_name, false);
      add_hidden(component, "cancel", UIF_PUSH_BUTTON, nullptr, 0);
      break;
    default:
      break;
  }
  return 1;
}

int _uif_register_template(uifComponent* component) {
  return _uif_register_template_from_file(component, nullptr);
}

// The template is tracked once the database has accepted it. If registration is refused, the
// component has already been prepared but is not in s_made, so freeing it remains with the caller.
int _uif_register_template_from_file(uifComponent* component, const char* file_name) {
  if (!_uif_prepare_template(component, file_name)) return 0;
  if (!_uif_db_register(UIF_SPACE_TEMPLATES, component)) return 0;
  track(component);
  return 1;
}

int _uif_register_inline_template(uifComponent* component, uifInlineLayout** list,
                                  const char* file_name) {
  if (component == nullptr) return 0;
  // While deferred, the layout is left as it was read. It goes into the given list and not into
  // the database, and tracking it lets _uif_templates_free_all release it.
  if (!s_defer) _uif_prepare_template(component, file_name);
  track(component);
  return _uif_inline_layout_push(list, component->name, component);
}

int _uif_defer_preparation(int flag) {
  int previous = s_defer;
  s_defer = flag;
  return previous;
}

// Turns a Layout into a Popup or Client and adds what preparation would have given that class from
// the start. Other conversions are refused with a warning before anything is changed.
int _uif_convert_layout(uifComponent* device, int32_t class_id) {
  if (device == nullptr) return 0;
  if (device->class_id != UIF_LAYOUT || (class_id != UIF_POPUP && class_id != UIF_CLIENT)) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "***********************\nBad attempted conversion from type %0d to "
                          "type %1d\n**********************",
                          device->class_id, class_id);
    return 0;
  }
  device->class_id = class_id;
  replace_widget(device, class_id);
  if (class_id == UIF_CLIENT) {
    uifComponent* cancel = add_hidden(device, "cancel", UIF_PUSH_BUTTON, nullptr, 0);
    // The new cancel was made after the device got its widget record, so it needs one of its own.
    if (cancel != nullptr) give_widgets(cancel);
    return 1;
  }
  // Done before the children are fetched, so that the hidden buttons added here also get their
  // defaults below and their widget records from give_widgets at the end.
  standard_buttons(device);
  uifComponent** children = nullptr;
  int32_t n = _uif_get_children(device, &children);
  uifDefaultEntry* global = _uif_defaults_of(UIF_GLOBAL_DEFAULTS);
  for (int32_t i = 0; i < n; i++) {
    uifComponent* child = children[i];
    if (child->class_id == UIF_POPUP_BUTTON || child->written_class == UIF_POPUP_DEFER) {
      _uif_add_ellipsis(child);
    }
    uifDefaultEntry* own = _uif_defaults_of(child->class_id);
    // The defaults of the child's own class are applied before the global ones. The loop covers
    // direct children, not deeper ones.
    _uif_apply_defaults(&child->attributes, &own);
    _uif_apply_defaults(&child->attributes, &global);
  }
  give_widgets(device);
  return 1;
}

void _uif_add_ellipsis(uifComponent* component) {
  if (component == nullptr) return;
  uifAttribute* label = _uif_attr_list_find(&component->attributes, UIF_ATTR_LABEL);
  if (label == nullptr || label->value == 0) return;
  const auto* text = reinterpret_cast<const ZelWchar*>(label->value);
  int32_t n = zel_wstrlen(text);
  // A label that already ends in three dots is left alone, so a second call adds nothing.
  if (n >= 3 && text[n - 1] == u'.' && text[n - 2] == u'.' && text[n - 3] == u'.') return;
  // Room for four more characters and the terminator: "Open" has n = 4, so 9 units are taken, and
  // "Open ..." uses 8 plus the end.
  auto* longer = static_cast<ZelWchar*>(getmem((n + 5) * sizeof(ZelWchar)));
  if (longer == nullptr) return;
  zel_wstrcpy(longer, text);
  zel_wstrcat(longer, u" ...");
  rlsmem(reinterpret_cast<void*>(label->value));
  label->value = reinterpret_cast<intptr_t>(longer);
}

// Does not itself take the component out of s_made or the database, so it suits a template that
// was not registered.
void _uif_template_free(uifComponent* component) { free_template(component); }

void _uif_templates_free_all() {
  int32_t n = s_made == nullptr ? 0 : XAR_COUNT(&s_made);
  for (int32_t i = 0; i < n; i++) {
    uifComponent* t = s_made[i];
    // Unregistering goes by name, so the entry must be this very component. An inline layout may
    // share its name with a registered template, whose entry must not be removed in its place.
    if (t->name != nullptr && t->name[0] != '\0' &&
        _uif_db_find(UIF_SPACE_TEMPLATES, t->name) == t) {
      _uif_db_unregister(UIF_SPACE_TEMPLATES, t->name);
    }
  }
  // A second pass, so that the names are still readable while the first one looks them up.
  for (int32_t i = 0; i < n; i++) free_template(s_made[i]);
  if (s_made != nullptr) XAR_FREE(&s_made);
  _uif_set_main_inheritable(nullptr);
}
