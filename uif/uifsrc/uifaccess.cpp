// Component access: Modify and Inquire by name, record queries, safe text
// copies, the back end's repaint, beep and locale, and path-form cell texts.
#include "uif/uifsrc/uifaccess.h"

#include "files/pathforms.h"
#include "foundation/getmem.h"
#include "foundation/strlist.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifextreg.h"

namespace {

// Reaches components by name or by record and hands their attributes to the class operations held
// in the widget record, so a call by name is a database lookup followed by the same step a caller
// with a record takes directly. Text helpers beside it return separate copies, which for table
// cells may have their path separators converted. Requests for repaint, beep and locale go to the
// installed back end and answer 0 when it, or the entry needed, is absent. No state is kept here;
// it lives in the components, the database and the back end.
const char* shown(const char* name) { return name != nullptr ? name : "(null)"; }

// Finds (device, component) for one of the two entry points; none after
// its warning.
uifComponent* lookup(const char* call, const char* device, const char* component,
                     int32_t space) {
  // Tested apart from a failed lookup because the later warnings print the device name directly,
  // while a null component name goes through shown().
  if (device == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "%s: null device", call);
    return nullptr;
  }
  uifComponent* found = _uif_find_component(device, component, space);
  if (found == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "%s: (%s,%s) not found", call, device,
                          shown(component));
  }
  return found;
}

}  // namespace

int Modify(const char* device, const char* component, int32_t space, uifAttribute* attributes,
           int32_t count) {
  uifComponent* found = lookup("Modify", device, component, space);
  if (found == nullptr) return 0;
  // Components the framework made refuse changes by name. _uif_component_modify has no such test,
  // so code holding the record can still change them, and Inquire reads them freely.
  if (found->framework_made) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Modify: (%s,%s) uif_defined", device,
                          shown(component));
    return 0;
  }
  return _uif_component_modify(found, attributes, count);
}

int Inquire(const char* device, const char* component, int32_t space, uifAttribute* attributes,
            int32_t count) {
  uifComponent* found = lookup("Inquire", device, component, space);
  if (found == nullptr) return 0;
  return _uif_component_inquire(found, attributes, count);
}

// The result 1 means only that the class operation was called; the operation's own answer is
// dropped. A component without a widget record or a modify operation gives 0.
int _uif_component_modify(uifComponent* component, uifAttribute* attributes, int32_t count) {
  if (component == nullptr || component->widget == nullptr) return 0;
  // A null array is accepted when the count is zero, so an operation may be called with no
  // attributes.
  if (count > 0 && attributes == nullptr) return 0;
  uifModifyOp modify = component->widget->modify;
  if (modify == nullptr) return 0;
  modify(component, component->widget->handle, attributes, count);
  return 1;
}

int _uif_component_inquire(uifComponent* component, uifAttribute* attributes, int32_t count) {
  if (component == nullptr || component->widget == nullptr) return 0;
  if (count > 0 && attributes == nullptr) return 0;
  uifInquireOp inquire = component->widget->inquire;
  if (inquire == nullptr) return 0;
  inquire(component, component->widget->handle, attributes, count);
  return 1;
}

// Hands back the pointer it replaces without freeing it, so releasing the old data is left to the
// caller. With a null component the new data is not stored, and the null answer looks the same as
// having had no earlier data.
void* _uif_set_class_data(uifComponent* component, void* data) {
  if (component == nullptr) return nullptr;
  void* previous = component->class_data;
  component->class_data = data;
  return previous;
}

void* uif_set_class_data(const char* device, const char* component, void* data) {
  uifComponent* found = _uif_find_component(device, component, UIF_SPACE_LIVE);
  return found == nullptr ? nullptr : _uif_set_class_data(found, data);
}

int32_t uif_component_class(const char* device, const char* component, int32_t space) {
  return _uif_get_class(_uif_find_component(device, component, space));
}

int _uif_is_framework_made(uifComponent* component) {
  return component == nullptr ? 0 : component->framework_made;
}

void _uif_set_framework_made(uifComponent* component, int flag) {
  if (component != nullptr) component->framework_made = flag != 0;
}

int _uif_is_menu_or_toolbar(uifComponent* component) {
  return component != nullptr &&
         (component->class_id == UIF_MENU || component->class_id == UIF_TOOL_BAR);
}

// The maximum counts the terminator: with 5, "abcdefg" is cut to "abcd", while "abcd" itself ends
// the loop before the limit is tested and gives no warning. A maximum below 1 sets no limit. Null
// text gives an empty copy, so a null result means the allocation failed.
ZelWchar* _uif_safe_wstring_copy(const ZelWchar* text, int32_t maximum, int allow_line_ends) {
  if (text == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Invalid String - NULL string found");
    return zel_wstrdup(u"");
  }
  int32_t length = 0;
  for (; text[length] != 0; length++) {
    if (!allow_line_ends && (text[length] == '\n' || text[length] == '\r')) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Invalid String - <CR> found in string, truncated");
      break;
    }
    if (maximum >= 1 && length >= maximum - 1) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Invalid String - too long, truncated");
      break;
    }
  }
  auto* copy = static_cast<ZelWchar*>(getmem((length + 1) * static_cast<int32_t>(sizeof(ZelWchar))));
  if (copy == nullptr) return nullptr;
  for (int32_t i = 0; i < length; i++) copy[i] = text[i];
  copy[length] = 0;
  return copy;
}

ZelWchar* _uif_copy_wstring(const ZelWchar* text) {
  return text == nullptr ? nullptr : zel_wstrdup(text);
}

// Builds an xarray whose entries are separate copies, so each text has to be released as well as
// the array. A null text is kept as a null entry, which keeps the indexes in step with the input.
ZelWchar** _uif_copy_wstring_array(const ZelWchar* const* texts, int32_t count) {
  if (texts == nullptr || count <= 0) return nullptr;
  ZelWchar** list = nullptr;
  for (int32_t i = 0; i < count; i++) {
    ZelWchar* copy = _uif_copy_wstring(texts[i]);
    xar_alloc_or_append(&list, 1, sizeof(ZelWchar*), 8, &copy);
  }
  return list;
}

int _uif_update_windows() {
  const uifBackend* backend = _uif_backend();
  return backend != nullptr && backend->NtUpdateAllWindows != nullptr
             ? backend->NtUpdateAllWindows()
             : 0;
}

int _uif_beep() {
  const uifBackend* backend = _uif_backend();
  return backend != nullptr && backend->NtBeep != nullptr ? backend->NtBeep() : 0;
}

int _uif_is_japanese_locale() {
  const uifBackend* backend = _uif_backend();
  return backend != nullptr && backend->NtIsJapaneseLocale != nullptr
             ? backend->NtIsJapaneseLocale()
             : 0;
}

// The index counts from 0 and the list from 1, so index 2 matches an entry of 3. The list must be
// an xarray, since its length is read from the array itself.
int _uif_table_index_listed(void*, int32_t index, const int32_t* list) {
  if (list == nullptr) return 0;
  int32_t n = XAR_COUNT(&list);
  for (int32_t i = 0; i < n; i++) {
    if (list[i] == index + 1) return 1;
  }
  return 0;
}

ZelWchar* _uif_table_cell_text_copy(uifComponent* table, const ZelWchar* text,
                                    const uifCellPos* cell, int32_t direction) {
  int32_t* columns = nullptr;
  if (text == nullptr || !_uif_ext_file_data_columns(table, &columns)) return nullptr;
  // Column 3 is passed as index 2, which the search turns back into 3. Without a cell, or in a
  // column not listed, the text is copied unchanged; null is kept for null text or a table for
  // which no file data columns are reported.
  if (cell == nullptr || !_uif_table_index_listed(nullptr, cell->column - 1, columns)) {
    return zel_wstrdup(text);
  }
  // Only direction 1 turns backslashes into slashes; every other value converts the opposite way.
  const ZelWchar* converted = direction == 1 ? zel_path_backslash_to_slash(text)
                                             : zel_path_slash_to_backslash(text);
  return zel_wstrdup(converted != nullptr ? converted : text);
}
