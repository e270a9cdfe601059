// Component records and owned copies of their texts.
#include "uif/uifsrc/uifcomp.h"

#include "foundation/getmem.h"
#include "foundation/strlist.h"
#include "uif/uifsrc/uifattr.h"

// Makes component records that own a copy of their name, and looks up attributes in a component's
// list, except for two identifiers answered from its path-form flags.
uifComponent* _uif_component_new(const char* name, int32_t class_id) {
  auto* component = static_cast<uifComponent*>(getmem(sizeof(uifComponent)));
  if (component == nullptr) return nullptr;
  component->name = _uif_dup_string(name);
  // A record without a name is allowed; only a given name that could not be copied is a failure,
  // and the record is then released.
  if (name != nullptr && component->name == nullptr) {
    rlsmem(component);
    return nullptr;
  }
  component->class_id = class_id;
  component->written_class = class_id;
  component->sensitive = 1;
  component->visibility = UIF_SHOWN;
  component->shown_in_window = 1;
  for (int i = 0; i < 2; i++) {
    component->window_colors[i] = -1;
    component->input_colors[i] = -1;
  }
  return component;
}

char* _uif_dup_string(const char* text) { return text == nullptr ? nullptr : zel_strdup(text); }

ZelWchar* _uif_dup_wstring(const ZelWchar* text) {
  return text == nullptr ? nullptr : zel_wstrdup(text);
}

int _uif_get_attribute(uifComponent* component, int32_t id, intptr_t* value) {
  if (component == nullptr) return 0;
  if (id == UIF_ATTR_FILE_DATA || id == UIF_ATTR_FILE_DATA_LABEL) {
    // The flag comes back as the return value, so an answer of 1 with a value of 0 means that it
    // is set.
    if (value != nullptr) *value = 0;
    return id == UIF_ATTR_FILE_DATA ? component->path_form_value != 0
                                    : component->path_form_label != 0;
  }
  return _uif_attr_list_first(&component->attributes, id, value);
}
