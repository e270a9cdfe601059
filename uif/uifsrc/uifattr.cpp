// The attribute-name table (names, codes and value kinds in their fixed
// order) and the attribute-list primitives that work by kind.
#include "uif/uifsrc/uifattr.h"

#include <cstring>

#include "foundation/getmem.h"
#include "foundation/strlist.h"
#include "foundation/strutil.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifconv.h"
#include "uif/uifsrc/uifdb.h"

namespace {

// One-letter kinds keep the table rows short.
constexpr int32_t F = UIF_KIND_FLAG, S = UIF_KIND_STRING, I = UIF_KIND_INTEGER,
                  K = UIF_KIND_KEYWORD, P = UIF_KIND_PAIR, L = UIF_KIND_LIST;

// Searches take the first matching row, so order matters where a code occurs twice: 145 gives
// "Image" and 4116 gives "Execute", while "IconImage" and "Exec" still find their codes. The rows
// must fill UIF_ATTR_ROW_COUNT exactly, since a shortfall would leave rows with null names for
// _uif_attr_code to compare.
const uifAttrRow kRows[UIF_ATTR_ROW_COUNT] = {
    // flags
    {"MessagesOff", 12, F, nullptr}, {"MessageSashOff", 304, F, nullptr},
    {"SetOn", 4127, F, nullptr}, {"ApplyButton", 128, F, nullptr},
    {"HelpButton", 129, F, nullptr}, {"OkButton", 130, F, nullptr},
    {"CancelButton", 131, F, nullptr}, {"AttachleftToForm", 31, F, nullptr},
    {"AttachRightToForm", 32, F, nullptr}, {"AttachTopToForm", 33, F, nullptr},
    {"AttachBottomToForm", 34, F, nullptr}, {"LabelAbove", 136, F, nullptr},
    {"LabelToLeft", 137, F, nullptr}, {"LabelToRight", 138, F, nullptr},
    {"LabelBelow", 139, F, nullptr}, {"NoLabel", 140, F, nullptr},
    {"Editable", 86, F, nullptr}, {"NoScrollbars", 57, F, nullptr},
    {"CenterVertInForm", 60, F, nullptr}, {"CenterHorizInForm", 59, F, nullptr},
    {"SaveContents", 141, F, nullptr}, {"Grid", 73, F, nullptr},
    {"DefaultCrButton", 259, F, nullptr}, {"NoCrButton", 261, F, nullptr},
    {"FocusComponent", 4098, F, nullptr}, {"NoWindow", 4112, F, nullptr},
    {"NoHelp", 4113, F, nullptr}, {"NoEdit", 4114, F, nullptr},
    {"NoFile", 4115, F, nullptr}, {"FileData", 12288, F, nullptr},
    {"NoAutoSize", 277, F, nullptr}, {"CellNavigate", 283, F, nullptr},
    {"AccelEnabled", 305, F, nullptr}, {"AccelDisabled", 306, F, nullptr},
    {"ShowAllLinks", 354, F, nullptr}, {"LinkSelect", 355, F, nullptr},
    {"IndicateChildren", 384, F, nullptr}, {"BoxNodes", 387, F, nullptr},
    {"AttributeWindow", 341, F, nullptr},
    // strings
    {"label", 1, S, _uif_cvt_translate}, {"PlaceBelow", 3, S, nullptr},
    {"PlaceAbove", 4, S, nullptr}, {"PlaceToRightOf", 5, S, nullptr},
    {"PlaceToLeftOf", 6, S, nullptr}, {"Color", 7, S, nullptr},
    {"DefaultFont", 80, S, nullptr}, {"LabelFont", 81, S, nullptr},
    {"MenuFont", 82, S, nullptr}, {"UserFont", 83, S, nullptr},
    {"Title", 15, S, _uif_cvt_translate}, {"IconTitle", 112, S, _uif_cvt_translate},
    {"Value", 16, S, nullptr}, {"TextSource", 17, S, nullptr},
    {"TextFile", 18, S, nullptr}, {"FieldType", 28, S, nullptr},
    {"HelpText", 69, S, _uif_cvt_translate}, {"ShortCut", 295, S, nullptr},
    {"SelectedItem", 72, S, nullptr}, {"ApplyLabel", 132, S, nullptr},
    {"HelpLabel", 133, S, nullptr}, {"OkLabel", 134, S, nullptr},
    {"CancelLabel", 135, S, nullptr}, {"ReferenceEntity", 256, S, nullptr},
    {"HelpKey", 142, S, nullptr}, {"CrButton", 260, S, nullptr},
    {"Position", 143, S, nullptr}, {"Action", 144, S, nullptr},
    {"Image", 145, S, nullptr}, {"IconImage", 145, S, nullptr},
    {"UseMenuBar", 4110, S, nullptr}, {"Execute", 4116, S, nullptr},
    {"Exec", 4116, S, nullptr}, {"Alias", 4121, S, nullptr},
    {"OutputFormat", 12291, S, nullptr},
    // integers
    {"Sensitive", 14, I, nullptr}, {"ScreenSize", 258, I, nullptr},
    {"VisibleItemCount", 29, I, nullptr}, {"Rows", 36, I, nullptr},
    {"Columns", 37, I, nullptr}, {"VertPercentPosOf", 70, I, nullptr},
    {"HorizPercentPosOf", 71, I, nullptr}, {"VisibleColumns", 44, I, nullptr},
    {"VisibleRows", 45, I, nullptr}, {"ActualColumns", 46, I, nullptr},
    {"Blocking", 30, I, nullptr}, {"itemCount", 4096, I, nullptr},
    {"MaxLength", 10253, I, nullptr}, {"AspectRatio", 4105, I, nullptr},
    {"LockedColumns", 286, I, nullptr}, {"InitialNodeNum", 357, I, nullptr},
    {"IncrementNodeNum", 358, I, nullptr}, {"InitialLinkNum", 359, I, nullptr},
    {"IncrementLinkNum", 360, I, nullptr}, {"ScaleFactor", 361, I, nullptr},
    {"ChildIndent", 339, I, nullptr}, {"SashPercent", 342, I, nullptr},
    // keywords
    {"Orientation", 2, K, _uif_cvt_orientation}, {"SelectionType", 50, K, _uif_cvt_selection_type},
    {"DataType", 78, K, _uif_cvt_data_type}, {"CancelID", 257, K, nullptr},
    {"LabelJustify", 4128, K, _uif_cvt_label_justify}, {"LinkStyle", 352, K, _uif_cvt_link_style},
    {"NodeStyle", 353, K, _uif_cvt_node_style}, {"NodePlacement", 356, K, _uif_cvt_node_placement},
    {"ChildOrder", 375, K, _uif_cvt_child_order}, {"SelectionPolicy", 380, K, _uif_cvt_selection_policy},
    {"IndentStyle", 320, K, _uif_cvt_indent_style}, {"RootPosition", 322, K, _uif_cvt_root_position},
    {"VerticalScrollBarPos", 343, K, _uif_cvt_scroll_bar_pos},
    // pairs
    {"DefaultColor", 288, P, _uif_cvt_color_pair}, {"MessageColor", 289, P, _uif_cvt_color_pair},
    {"MenuColor", 290, P, _uif_cvt_color_pair}, {"ToolBarColor", 291, P, _uif_cvt_color_pair},
    {"WorkAreaColor", 292, P, _uif_cvt_color_pair}, {"InputColor", 293, P, _uif_cvt_color_pair},
    {"WindowColor", 294, P, _uif_cvt_color_pair}, {"DefaultCell", 47, P, nullptr},
    // bracketed lists
    {"items", 58, L, _uif_cvt_translated_list}, {"itemList", 89, L, _uif_cvt_name_label_list},
    {"ConflictAccel", 307, L, _uif_cvt_shortcut_list}, {"ColumnWidths", 48, L, _uif_cvt_pair_list},
    {"RowHeights", 49, L, _uif_cvt_pair_list}, {"ColumnOrder", 51, L, _uif_cvt_int_list},
    {"Headers", 79, L, _uif_cvt_translated_list}, {"RowLabels", 274, L, _uif_cvt_translated_list},
    {"ColumnJustify", 275, L, _uif_cvt_justify_list}, {"ColumnHeaderJustify", 278, L, _uif_cvt_justify_list},
    {"EditableColumns", 88, L, _uif_cvt_int_list}, {"ExecuteArgs", 4144, L, _uif_cvt_function_args},
    {"FileDataColumns", 4118, L, _uif_cvt_int_list}, {"FileDataHeaders", 4119, L, _uif_cvt_int_list},
    {"FileDataRowLabels", 4120, L, _uif_cvt_int_list}, {"CheckColumns", 336, L, _uif_cvt_column_entries},
    {"OptionColumns", 337, L, _uif_cvt_column_entries}, {"NodeType", 400, L, _uif_cvt_node_types},
    {"TreeColumn", 516, L, _uif_cvt_tree_columns},
    // a single blank: kinds for the programming interface only
    {" ", 13, F, nullptr}, {" ", 12289, F, nullptr}, {" ", 9, S, nullptr},
    {" ", 68, I, nullptr}, {" ", 20, I, nullptr}, {" ", 22, I, nullptr},
    {" ", 23, I, nullptr}, {" ", 24, I, nullptr}, {" ", 25, I, nullptr},
    {" ", 26, I, nullptr}, {" ", 27, I, nullptr}, {" ", 52, I, nullptr},
    {" ", 35, I, nullptr}, {" ", 147, I, nullptr}, {" ", 19, K, _uif_cvt_string_list},
    {" ", 38, K, nullptr}, {" ", 43, K, nullptr}, {" ", 65, K, nullptr},
    {" ", 66, K, nullptr}, {" ", 54, P, nullptr}, {" ", 55, L, nullptr},
    {" ", 56, L, nullptr},
    // only an empty (quoted) name matches the last row
    {"", 10496, I, nullptr},
};

// Removes the inherit mark, so that a marked and a plain code compare as the same attribute.
int32_t strip(int32_t code) { return code & ~UIF_INHERIT_BIT; }

// Finds the first row for a code, marked or not, or null for an unknown code.
const uifAttrRow* row_of(int32_t code) {
  int32_t wanted = strip(code);
  for (const uifAttrRow& row : kRows) {
    if (strip(row.code) == wanted) return &row;
  }
  return nullptr;
}

// The narrow form of a looked-up name, kept between calls and grown as needed.
char* s_name_buffer = nullptr;
// Size of the buffer in bytes. It only grows, so a short name after a long one needs no
// allocation.
int32_t s_name_room = 0;

// The result lives in the shared buffer and is overwritten by the next call, so it must not be
// kept or used from two threads at once.
const char* narrow_name(const ZelWchar* name) {
  // wstostr writes at most 4 bytes a unit.
  int32_t need = zel_wstrlen(name) * 4 + 1;
  // A name of 5 units needs 5 * 4 + 1 = 21 bytes. The larger block is obtained before the old one
  // is released, so a failed allocation leaves the old buffer and its size valid.
  if (need > s_name_room) {
    char* grown = static_cast<char*>(getmem(need));
    if (grown == nullptr) return nullptr;
    rlsmem(s_name_buffer);
    s_name_buffer = grown;
    s_name_room = need;
  }
  return wstostr(s_name_buffer, name);
}

// Copies the two 32-bit numbers of a pair into a block the caller owns. A zero value, or a lack of
// memory, gives null.
void* copy_pair(intptr_t value) {
  if (value == 0) return nullptr;
  auto* pair = static_cast<int32_t*>(getmem(2 * sizeof(int32_t)));
  if (pair != nullptr) std::memcpy(pair, reinterpret_cast<void*>(value), 2 * sizeof(int32_t));
  return pair;
}

// The value of an attribute copied by kind; `ok` 0 for an unknown kind.
intptr_t copy_value(int32_t id, intptr_t value, int* ok) {
  *ok = 1;
  // Strings, pairs and lists get memory of their own, to be released by _uif_attr_free_value;
  // integers and keywords are copied as plain numbers.
  switch (_uif_attr_kind(id)) {
    case UIF_KIND_FLAG:
      // The presence of a flag is its whole meaning, so its value is dropped.
      return 0;
    case UIF_KIND_STRING:
      return reinterpret_cast<intptr_t>(zel_wstrdup(reinterpret_cast<const ZelWchar*>(value)));
    case UIF_KIND_INTEGER:
    case UIF_KIND_KEYWORD:
      return value;
    case UIF_KIND_PAIR:
      return reinterpret_cast<intptr_t>(copy_pair(value));
    case UIF_KIND_LIST:
      // A list's layout depends on the attribute and not just on its kind, so the id goes along
      // with the value.
      return reinterpret_cast<intptr_t>(_uif_list_value_copy(id, reinterpret_cast<void*>(value)));
    default:
      *ok = 0;
      return 0;
  }
}

// Takes the address of the array pointer, as XAR_COUNT does, and treats a null address as an empty
// list.
int32_t list_count(uifAttribute* const* list) {
  return list == nullptr ? 0 : XAR_COUNT(list);
}

}  // namespace

// Hands out the static table itself, UIF_ATTR_ROW_COUNT rows long; the caller must not free it.
const uifAttrRow* _uif_attr_rows() { return kRows; }

// Turns an attribute name into its code. A trailing star asks for inheritance: "Columns*" gives 37
// with UIF_INHERIT_BIT set. A null or unknown name, or a lack of memory, gives -1 and leaves kind
// unwritten.
int32_t _uif_attr_code(const ZelWchar* name, int32_t* kind) {
  if (name == nullptr) return -1;
  const char* narrow = narrow_name(name);
  if (narrow == nullptr) return -1;
  size_t length = std::strlen(narrow);
  int32_t bit = 0;
  // The length is tested first because an empty name has no last character. A lone star becomes an
  // empty name and so matches the last row.
  if (length > 0 && narrow[length - 1] == '*') {
    s_name_buffer[length - 1] = '\0';  // look the name up without its star
    bit = UIF_INHERIT_BIT;
  }
  for (const uifAttrRow& row : kRows) {
    if (zel_stricmp(row.name, narrow) == 0) {
      if (kind != nullptr) *kind = row.kind;
      return row.code | bit;
    }
  }
  return -1;
}

// The inherit mark does not affect the kind. An unknown code gives UIF_KIND_NONE, which copying
// and freeing treat as a value that owns nothing.
int32_t _uif_attr_kind(int32_t code) {
  const uifAttrRow* row = row_of(code);
  return row == nullptr ? UIF_KIND_NONE : row->kind;
}

// Null has two meanings here: the code is unknown, or its row has no converter.
uifAttrConverter _uif_attr_converter(int32_t code) {
  const uifAttrRow* row = row_of(code);
  return row == nullptr ? nullptr : row->converter;
}

// Writes the name of a code and returns 1, or returns 0 for an unknown code and leaves the buffer
// alone. A null buffer can be passed just to test whether the code is known.
int _uif_attr_name(int32_t code, char* out, int32_t size) {
  const char* name = nullptr;
  // The table row for this code has a blank as its name, so the readable name is supplied here.
  if (strip(code) == 9) {
    name = "Accelerator";
  } else {
    const uifAttrRow* row = row_of(code);
    if (row == nullptr) return 0;
    name = row->name;
  }
  if (out != nullptr && size > 0) {
    // strncpy adds no terminator when the name fills the space, hence the explicit zero. With a
    // size of 6, "Columns" comes out as "Colum".
    std::strncpy(out, name, size - 1);
    out[size - 1] = '\0';
  }
  return 1;
}

// The target's former value is overwritten without being released, so it must own nothing. For an
// unknown kind the answer is 0, yet the target is still filled in, with a value of 0.
int _uif_attr_copy(const uifAttribute* source, uifAttribute* target) {
  int ok = 0;
  target->id = source->id;
  target->extra = source->extra;
  target->value = copy_value(source->id, source->value, &ok);
  return ok;
}

// Releases what copy_value allocated, choosing by the same kinds; the two must stay in step when a
// kind is added.
void _uif_attr_free_value(uifAttribute* attribute) {
  if (attribute == nullptr) return;
  switch (_uif_attr_kind(attribute->id)) {
    case UIF_KIND_STRING:
    case UIF_KIND_PAIR:
      rlsmem(reinterpret_cast<void*>(attribute->value));
      break;
    case UIF_KIND_LIST:
      _uif_list_value_free(attribute->id, reinterpret_cast<void*>(attribute->value));
      break;
    default:
      return;  // flags, integers, keywords and unknown kinds own nothing
  }
  // Cleared so that the attribute does not keep pointing at released memory.
  attribute->value = 0;
}

uifAttribute* _uif_attr_list_new() {
  return static_cast<uifAttribute*>(xar_alloc(0, sizeof(uifAttribute), 1));
}

// Makes a deep copy in the same order, inherit marks and extra fields included. An empty list
// gives null, not an empty array.
uifAttribute* _uif_attr_list_copy(uifAttribute* const* list) {
  int32_t n = list_count(list);
  if (n == 0) return nullptr;
  uifAttribute* copy = nullptr;
  for (int32_t i = 0; i < n; i++) {
    uifAttribute entry{};
    _uif_attr_copy(&(*list)[i], &entry);
    // The entry is stored as it is, so the memory behind its value now belongs to the array and
    // must not be freed here.
    xar_alloc_or_append(&copy, 1, sizeof(uifAttribute), 1, &entry);
  }
  return copy;
}

// The values have to go before the array, since their pointers are stored in it. A null list is
// accepted.
void _uif_attr_list_free(uifAttribute** list) {
  if (list == nullptr || *list == nullptr) return;
  int32_t n = XAR_COUNT(list);
  for (int32_t i = 0; i < n; i++) _uif_attr_free_value(&(*list)[i]);
  XAR_FREE(list);
}

// Puts copies of n attributes into the list, replacing an entry with the same code or else
// appending. The result is 0 if a kind was unknown, though the remaining attributes are still
// merged.
int _uif_attr_list_merge(const uifAttribute* source, int32_t n, uifAttribute** list, int* ok) {
  int result = 1;
  // The list is created even when there is nothing to merge, so the caller need not start one.
  if (*list == nullptr) *list = _uif_attr_list_new();
  for (int32_t i = 0; i < n && source != nullptr; i++) {
    int known = 0;
    // The copy is made before an old entry is released, so a source value may be the very one
    // being replaced.
    uifAttribute entry{source[i].id, copy_value(source[i].id, source[i].value, &known),
                       source[i].extra};
    uifAttribute* target = nullptr;
    int32_t count = list_count(list);
    for (int32_t j = 0; j < count; j++) {
      // Inherit marks are ignored in the comparison: a marked 37 replaces a plain 37, and the
      // entry then carries the mark of the newcomer. Only the first match is replaced.
      if (strip((*list)[j].id) == strip(entry.id)) {
        target = &(*list)[j];
        break;
      }
    }
    if (target != nullptr) {
      // The old value must be released before the entry is overwritten, or its memory would be
      // lost.
      _uif_attr_free_value(target);
      *target = entry;
    } else {
      xar_alloc_or_append(list, 1, sizeof(uifAttribute), 1, &entry);
    }
    if (!known) {
      // Records the position of the attribute in the source. Its entry is in the list by now, with
      // a value of 0.
      _uif_set_last_error(5, i);
      result = 0;
    }
  }
  if (ok != nullptr) *ok = result;
  return result;
}

// Copies only the entries that carry the inherit mark, and the copies keep it;
// _uif_attr_list_clear_marks can take it off. The result is null if none is marked.
uifAttribute* _uif_attr_list_inheritable(uifAttribute* const* list) {
  uifAttribute* copy = nullptr;
  int32_t n = list_count(list);
  for (int32_t i = 0; i < n; i++) {
    if (((*list)[i].id & UIF_INHERIT_BIT) == 0) continue;
    uifAttribute entry{};
    _uif_attr_copy(&(*list)[i], &entry);
    xar_alloc_or_append(&copy, 1, sizeof(uifAttribute), 1, &entry);
  }
  return copy;
}

// Works in place. Afterwards the searches below, which compare ids exactly, find these entries
// under their plain codes.
void _uif_attr_list_clear_marks(uifAttribute* const* list) {
  int32_t n = list_count(list);
  for (int32_t i = 0; i < n; i++) (*list)[i].id = strip((*list)[i].id);
}

// Appends without looking for an existing entry, unlike the merge, so a code can occur more than
// once. An unknown kind is still appended, with a value of 0, and answered with 0.
int _uif_attr_list_append(uifAttribute** list, int32_t id, intptr_t value) {
  int ok = 0;
  uifAttribute entry{id, copy_value(id, value, &ok), 0};
  xar_alloc_or_append(list, 1, sizeof(uifAttribute), 1, &entry);
  return ok;
}

// Compares the full id, so a plain 37 does not find an entry stored as 37 with the inherit mark.
// The pointer leads into the array and may become invalid once the list grows or shrinks.
uifAttribute* _uif_attr_list_find(uifAttribute* const* list, int32_t id) {
  int32_t n = list_count(list);
  for (int32_t i = 0; i < n; i++) {
    if ((*list)[i].id == id) return &(*list)[i];
  }
  return nullptr;
}

// The value stays owned by the list; the caller gets no copy. Without a match the output is not
// written.
int _uif_attr_list_first(uifAttribute* const* list, int32_t id, intptr_t* value) {
  uifAttribute* entry = _uif_attr_list_find(list, id);
  if (entry == nullptr) return 0;
  if (value != nullptr) *value = entry->value;
  return 1;
}

// Searches from the end, so of several entries with the same id the one appended last wins.
int _uif_attr_list_last(uifAttribute* const* list, int32_t id, intptr_t* value) {
  for (int32_t i = list_count(list) - 1; i >= 0; i--) {
    if ((*list)[i].id == id) {
      if (value != nullptr) *value = (*list)[i].value;
      return 1;
    }
  }
  return 0;
}

int32_t _uif_attr_list_remove(uifAttribute** list, int32_t id) {
  int32_t removed = 0;
  // Going backwards keeps the positions still to be visited unchanged by a removal. With ids 37,
  // 14, 37 and a request for 37, positions 2 and then 0 go, and the answer is 2.
  for (int32_t i = list_count(list) - 1; i >= 0; i--) {
    if ((*list)[i].id != id) continue;
    // The value is released first, while the element holding its pointer is still there.
    _uif_attr_free_value(&(*list)[i]);
    xar_remove(list, i, 1);
    removed++;
  }
  return removed;
}

// Marks the matching entries in their extra field, replacing what it held, and returns how many
// there were. This mark is separate from the inherit bit, which sits in the id.
int32_t _uif_attr_list_mark(uifAttribute* const* list, int32_t id) {
  int32_t marked = 0;
  int32_t n = list_count(list);
  for (int32_t i = 0; i < n; i++) {
    if ((*list)[i].id == id) {
      (*list)[i].extra = UIF_ATTR_MARKED;
      marked++;
    }
  }
  return marked;
}
