// The resource file reader: the file-type line, file lines, inline layout
// blocks, component lines with labels and mnemonics, and attribute pairs.
#include "uif/uifsrc/uifread.h"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/strutil.h"
#include "foundation/wstring.h"
#include "foundation/wtext.h"
#include "foundation/xarray.h"
#include "messages/restext.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifconv.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uiflex.h"
#include "uif/uifsrc/uifprep.h"
#include "uif/uifsrc/uifsearch.h"
#include "uif/uifsrc/uifcommand.h"
#include "uif/uifsrc/uifshortcut.h"

namespace {

// Reads a resource text file line by line and builds a template tree from it. parse sets up one
// FileContext, file_type_line makes the root from the first usable line, and parse_body hands each
// later line to file_line, inline_layout or component_line. inline_layout calls parse_body again
// for its own block, so nesting in the file becomes recursion here. The root gets its own
// attributes only after its children are added, and is registered last. The stack of files being
// read, the line counter and the list of inline layouts in scope are shared by these steps, so
// each level restores what it changed.
constexpr const char16_t* kEndWord = u"EndDefinition";
// Inline blocks nest by recursion; deeper blocks are skipped so that no
// file can exhaust the stack.
constexpr int32_t kMaxBlockDepth = 64;

// The files being read, innermost last: a reference to one of them would
// read it again without end.
struct Reading {
  // Compared without regard to case by _uif_res_is_being_read.
  std::string name;
  bool untrusted;  // found only in the current directory
};
std::vector<Reading>& reading() {
  static std::vector<Reading> stack;
  return stack;
}

// Owned copies, null until a file line or a setter supplies a name; a later one replaces the
// earlier.
ZelWchar* s_system_file = nullptr;
ZelWchar* s_defaults_file = nullptr;

// One per file, shared by its nested blocks. The buffer holds a single line that the next read
// overwrites, so callers split a copy into words. The layouts list grows and is cut back as blocks
// open and close.
struct FileContext {
  const char* name;
  FILE* stream;
  uifInlineLayout* layouts;
  ZelWchar* buffer;
};

// Reserves four bytes for each wide unit plus the terminator, so a three-unit word gets 13 bytes.
// Null gives an empty string, which lets callers pass a missing word.
std::string narrow(const ZelWchar* text) {
  if (text == nullptr) return std::string();
  std::vector<char> out(static_cast<size_t>(zel_wstrlen(text)) * 4 + 1);
  wstostr(out.data(), text);
  return std::string(out.data());
}

// One wide unit per byte plus the terminator is enough room. The text must not be null; callers
// test that first.
std::u16string wide(const char* text) {
  std::vector<ZelWchar> out(std::strlen(text) + 1);
  strtows(out.data(), text);
  return std::u16string(out.data());
}

int32_t line() { return _uif_res_line_number(); }

void database_error() {
  const char* message = nullptr;
  _uif_get_last_error(nullptr, &message);
  _uif_print_diagnostic(UIF_DIAG_WARNING, "Database reports error on line %d : %s.", line(),
                        message != nullptr ? message : "");
}

bool is_alnum(ZelWchar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The class a word names, 0 when it names none.
int32_t class_of(const ZelWchar* word) {
  int32_t id = _uif_class_id(word);
  return id > 0 ? id : 0;
}

// Case matters here, unlike in the keyword comparisons: "tile" is not reserved.
bool reserved(const std::string& name) { return name == "Cascade" || name == "Tile"; }

// Only the innermost file counts. The empty test is needed because _uif_res_parse_attributes can
// be called when no file is being read.
bool untrusted() { return !reading().empty() && reading().back().untrusted; }

// The inherit bit is masked off first, so the inherited form of these attributes is recognised
// too.
bool is_command_attribute(int32_t code) {
  int32_t id = code & ~UIF_INHERIT_BIT;
  return id == 4116 || id == 4144;
}

// Takes the address of the list variable; a list that was never added to is null and counts as 0.
int32_t list_count(uifAttribute* const* list) { return *list == nullptr ? 0 : XAR_COUNT(list); }

// Leaves the next line that is not a comment in f.buffer, and returns false once no more can be
// read.
bool next_line(FileContext& f) {
  while (_uif_res_read_line(f.stream, f.buffer, UIF_RES_LINE_SIZE)) {
    if (!_uif_res_is_comment(f.buffer)) return true;
  }
  return false;
}

// Lines up to the first whose first word is EndDefinition.
void skip_block(FileContext& f) {
  while (next_line(f)) {
    std::u16string work(f.buffer);
    ZelWchar* cursor = work.data();
    ZelWchar* first = _uif_res_token(&cursor);
    if (first != nullptr && zel_wstricmp(first, kEndWord) == 0) return;
  }
  _uif_print_diagnostic(UIF_DIAG_WARNING, "Failed to find end of inline layout block.");
}

// Declared ahead because inline_layout and parse_body call each other.
bool parse_body(FileContext& f, uifComponent* parent, const ZelWchar* end_word, int32_t depth);

// Takes over the list: it is freed here whether or not the child was made, so callers must not
// touch its values afterwards. After a failed add the error is printed and reading goes on with
// the next line.
void add_or_report(uifComponent* parent, const std::string& name, int32_t class_id,
                   uifAttribute** list, const char* entity, FileContext& f) {
  uifComponent* child = nullptr;
  if (!_uif_add_child_in(parent, name.c_str(), class_id, *list, list_count(list), entity, &child,
                         &f.layouts)) {
    database_error();
  }
  _uif_bind_attribute_positions(child, list, 0);
  _uif_attr_list_free(list);
}

// A line of a menu or tool bar naming a command or macro: the label and
// the attribute pairs after it; the child stands for the command.
void command_item_line(FileContext& f, uifComponent* parent, ZelWchar* w1, ZelWchar* w2,
                       ZelWchar* attribute, ZelWchar* cursor, uifAttribute** list,
                       const ZelWchar* explicit_mnemonic) {
  std::string name = narrow(w1);
  uifComponent* target = _uif_find_command_or_macro(name.c_str());
  int32_t cls = UIF_PUSH_BUTTON;
  // Only a command in a menu passes on its own class, with a deferred popup recognised by the
  // class as written. Macros, and everything in a tool bar, stay push buttons.
  if (parent->class_id == UIF_MENU && _uif_is_command(target)) {
    cls = target->written_class == UIF_POPUP_DEFER ? UIF_POPUP_DEFER : target->class_id;
  }
  ZelWchar* label = copy_of_ws(w2);
  // Where mnemonics apply, _uif_res_mnemonic gets the address of the label and may replace it.
  // Otherwise the translation is a new string, so the first copy is released.
  if (_uif_mnemonic_context(parent, cls)) {
    _uif_res_mnemonic(parent, cls, w1, &label, explicit_mnemonic);
  } else {
    ZelWchar* translated = _uif_res_translate(label);
    rlsmem(label);
    label = translated;
  }
  // The list holds the label from here on and frees it with its other values.
  _uif_attr_list_add(list, UIF_ATTR_LABEL, reinterpret_cast<intptr_t>(label));
  if (attribute != nullptr) _uif_res_parse_attributes(list, attribute, cursor);
  uifComponent* child = nullptr;
  if (!_uif_add_command_child(parent, name.c_str(), *list, list_count(list), nullptr, &child,
                              &f.layouts)) {
    database_error();
  }
  _uif_bind_attribute_positions(child, list, 0);
  _uif_attr_list_free(list);
}

// Cases 4 to 6 of a component line; returns 1 when the line ended the block.
int component_line(FileContext& f, uifComponent* parent, ZelWchar* w1, ZelWchar* w2,
                   ZelWchar* w3, ZelWchar* cursor, const ZelWchar* end_word) {
  if (w1 == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Completely invalid line number %0d.", line());
    return 0;
  }
  uifAttribute* list = nullptr;
  ZelWchar mnemonic[2] = {0, 0};
  // The third word is a mnemonic when its preferred translation is exactly one character long. For
  // the words Save, "Save file", S, the S becomes attribute 9 and the next word takes the place of
  // w3. A single character that is no ASCII letter or digit is reported and dropped, but the word
  // is still consumed, so the rest of the line is read as usual.
  if (w3 != nullptr) {
    ZelWchar* picked = text_translation_pick(w3, TEXT_TRANSLATION_PREFER);
    if (picked != nullptr && zel_wstrlen(picked) == 1) {
      // The length test uses the preferred translation, while the character comes from the current
      // one when that is not empty.
      ZelWchar* current = text_translation_pick_cur(w3);
      ZelWchar c = current != nullptr && current[0] != 0 ? current[0] : picked[0];
      rlsmem(current);
      if (is_alnum(c)) {
        mnemonic[0] = c;
        // The list needs its own heap copy, since mnemonic is a local array that ends with this
        // call.
        _uif_attr_list_add(&list, 9, reinterpret_cast<intptr_t>(copy_of_ws(mnemonic)));
      } else {
        _uif_print_diagnostic(UIF_DIAG_ERROR,
                              "Error: Invalid mnemonic defined in file %s%s line %d (must be a "
                              "letter or number)",
                              f.name, ".res", line());
      }
      w3 = _uif_res_token(&cursor);
    }
    rlsmem(picked);
  }
  const ZelWchar* explicit_mnemonic = mnemonic[0] != 0 ? mnemonic : nullptr;
  // Tested before any class lookup: on such a line the third word is not a class but the first
  // attribute name, and is passed on as such.
  if (w2 != nullptr && (parent->class_id == UIF_MENU || parent->class_id == UIF_TOOL_BAR) &&
      _uif_is_command_or_macro_name(narrow(w1).c_str())) {
    command_item_line(f, parent, w1, w2, w3, cursor, &list, explicit_mnemonic);
    return 0;
  }
  // A lone word either ends the block or names a class. The end word is tried first; at the top
  // level of a file it is null, so EndDefinition there is looked up as a class like any other
  // word.
  if (w2 == nullptr) {
    _uif_attr_list_free(&list);
    if (end_word != nullptr && zel_wstricmp(w1, end_word) == 0) return 1;
    int32_t cls = class_of(w1);
    if (cls == 0) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Invalid class on line %0d.", line());
      return 0;
    }
    // A class alone on its line makes a child with an empty name.
    add_or_report(parent, "", cls, &list, nullptr, f);
    return 0;
  }
  std::string name = narrow(w1);
  // Two words, or three when the third was used up as a mnemonic. If the first is not a class, the
  // line means a push button: Ok "OK" gives one named Ok with the label OK. If it is a class, the
  // same word serves as name and class.
  if (w3 == nullptr) {
    int32_t cls = class_of(w1);
    if (reserved(name)) {
      _uif_print_diagnostic(UIF_DIAG_ERROR,
                            cls == 0 ? "Error: Reserved Component Name %ws , line %d"
                                     : "Error: Reserved Component Name %ws, line %d",
                            w1, line());
      _uif_attr_list_free(&list);
      return 0;
    }
    if (cls == 0) {
      ZelWchar* label = _uif_res_translate(w2);
      _uif_attr_list_add(&list, UIF_ATTR_LABEL, reinterpret_cast<intptr_t>(label));
      add_or_report(parent, name, UIF_PUSH_BUTTON, &list, nullptr, f);
    } else {
      add_or_report(parent, name, cls, &list, nullptr, f);
    }
    return 0;
  }
  // The full form: name, label, class, then the entity file, the referenced entity and the
  // attributes. Each token moves the cursor on, so the optional words must be taken in exactly
  // this order.
  int32_t cls = class_of(w3);
  if (cls == 0) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Invalid spec on line %0d.", line());
    _uif_attr_list_free(&list);
    return 0;
  }
  if (reserved(name)) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Error: Reserved Component Name %ws, line %d", w1,
                          line());
    _uif_attr_list_free(&list);
    return 0;
  }
  std::string entity;
  // Kept apart from the string so that a class without an entity file passes null rather than an
  // empty name.
  bool has_entity = false;
  if (_uif_class_needs_entity_file(cls)) {
    ZelWchar* word = _uif_res_token(&cursor);
    if (word == nullptr) {
      _uif_print_diagnostic(UIF_DIAG_WARNING,
                            "No entity file name specified for component on line %0d.", line());
      _uif_attr_list_free(&list);
      return 0;
    }
    entity = narrow(word);
    has_entity = true;
  }
  ZelWchar* referenced = nullptr;
  // Unlike the entity file, a missing referenced entity is no error; attribute 256 is then just
  // not added.
  if (_uif_class_references_entity(cls)) referenced = _uif_res_token(&cursor);
  ZelWchar* label = copy_of_ws(w2);
  if (_uif_mnemonic_context(parent, cls)) {
    _uif_res_mnemonic(parent, cls, w1, &label, explicit_mnemonic);
  } else {
    ZelWchar* translated = _uif_res_translate(label);
    rlsmem(label);
    label = translated;
  }
  _uif_attr_list_add(&list, UIF_ATTR_LABEL, reinterpret_cast<intptr_t>(label));
  if (referenced != nullptr) {
    _uif_attr_list_add(&list, 256, reinterpret_cast<intptr_t>(copy_of_ws(referenced)));
  }
  ZelWchar* attribute = _uif_res_token(&cursor);
  if (attribute != nullptr) _uif_res_parse_attributes(&list, attribute, cursor);
  add_or_report(parent, name, cls, &list, has_entity ? entity.c_str() : nullptr, f);
  return 0;
}

// A file line; false when it is refused and must be read as a component line.
bool file_line(ZelWchar* w1, ZelWchar* cursor) {
  // The cursor is a copy, so when the line is refused parse_body still has its own position just
  // after the third word and component_line can read on from there.
  ZelWchar* path = _uif_res_token(&cursor);
  bool system = zel_wstricmp(w1, u"SYSTEM") == 0;
  bool defaults = zel_wstricmp(w1, u"DEFAULTS") == 0;
  std::string type = narrow(w1);
  if (!system && !defaults) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "File type %0s on line %1d is not known.",
                          type.c_str(), line());
    return false;
  }
  if (path == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "No file path for file of type %0s, on line %1d.",
                          type.c_str(), line());
    return false;
  }
  if (system) {
    _uif_set_system_file_name(path);
  } else {
    _uif_set_defaults_file_name(path);
  }
  return true;
}

// Both keywords build a layout that can be referred to by name; LayoutBegin also places a child
// that references it in the parent. The body is read and the layout registered before that child
// is added, so the reference can be resolved.
void inline_layout(FileContext& f, uifComponent* parent, ZelWchar* w1, ZelWchar* w3,
                   ZelWchar* cursor, int32_t depth) {
  bool begin = zel_wstricmp(w3, u"LayoutBegin") == 0;
  std::string name = narrow(w1);  // sized to the name: no fixed buffer to overflow
  uifAttribute* list = nullptr;
  ZelWchar* attribute = _uif_res_token(&cursor);
  if (attribute != nullptr) _uif_res_parse_attributes(&list, attribute, cursor);
  int32_t start = line();
  uifComponent* layout = nullptr;
  // Depth starts at 0, so 64 blocks may be open inside one another and the 65th is skipped.
  if (depth < kMaxBlockDepth) {
    layout = _uif_template_new(name.c_str(), UIF_LAYOUT, list, list_count(&list));
    if (layout == nullptr) {
      // Sets the reason that database_error prints next.
      _uif_set_last_error(6, 0);
      database_error();
    }
  } else {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Inline layouts nested too deeply on line %0d.",
                          start);
  }
  // The template has its own merged copy of the attributes, so the list can go before the body is
  // read.
  _uif_attr_list_free(&list);
  if (layout == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "Failed to create inline layout in database. Skiping the rest of the "
                          "inline layout beginning at line %0d",
                          start);
    skip_block(f);
    return;
  }
  // Marks the scope of the body: with 2 layouts known before and 4 after it, the list is cut back
  // to 2, and names defined inside are unknown outside.
  int32_t count = _uif_inline_layout_count(&f.layouts);
  // A block closed by the end of the file is reported but still registered with what was read.
  if (!parse_body(f, layout, kEndWord, depth + 1)) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "There was no %0s to end the inline layout definition which began on "
                          "line %0d.\n Assuming that the end of file closed the block.",
                          "EndDefinition", start);
  }
  _uif_inline_layout_truncate(&f.layouts, count);
  // Must follow the cut above, which would otherwise remove this layout's own entry along with the
  // inner ones.
  _uif_register_inline_template(layout, &f.layouts, f.name);
  if (!begin) return;
  uifComponent* child = nullptr;
  if (!_uif_add_child_in(parent, name.c_str(), UIF_LAYOUT, nullptr, 0, name.c_str(), &child,
                         &f.layouts)) {
    database_error();
  }
  // A LayoutBegin block is used once, where it stands, so its name is dropped again. A
  // LayoutDefinition returns earlier and stays available to later lines of the enclosing block.
  _uif_inline_layout_truncate(&f.layouts, count);
}

// Body lines up to the end word (true) or the end of the file (false).
bool parse_body(FileContext& f, uifComponent* parent, const ZelWchar* end_word, int32_t depth) {
  while (next_line(f)) {
    // Attribute positions are counted in words, starting afresh on each line.
    _uif_reset_word_count();
    // Each level splits its own copy, because a nested block reads its lines into the same
    // f.buffer.
    std::u16string work(f.buffer);
    ZelWchar* cursor = work.data();
    ZelWchar* w1 = _uif_res_token(&cursor);
    // A word is asked for only if the one before it exists, so a third word guarantees the first
    // two; file_line and inline_layout rely on that.
    ZelWchar* w2 = w1 != nullptr ? _uif_res_token(&cursor) : nullptr;
    ZelWchar* w3 = w2 != nullptr ? _uif_res_token(&cursor) : nullptr;
    if (w3 != nullptr && zel_wstricmp(w3, u"File") == 0) {
      // A refused file line falls through to component_line, where "File" is tried as a class.
      if (file_line(w1, cursor)) continue;
    } else if (w3 != nullptr && (zel_wstricmp(w3, u"LayoutDefinition") == 0 ||
                                 zel_wstricmp(w3, u"LayoutBegin") == 0)) {
      inline_layout(f, parent, w1, w3, cursor, depth);
      continue;
    }
    // With a null end word this never returns 1, so the top level of a file always runs to its
    // end.
    if (component_line(f, parent, w1, w2, w3, cursor, end_word)) return true;
  }
  return false;
}

// The file-type line: the template, or none when the line is refused.
uifComponent* file_type_line(FileContext& f, uifAttribute** attributes) {
  // Loops only past lines without any word; the first line with one decides the result.
  for (;;) {
    if (!next_line(f)) return nullptr;
    std::u16string work(f.buffer);
    ZelWchar* cursor = work.data();
    ZelWchar* w1 = _uif_res_token(&cursor);
    if (w1 == nullptr) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Completely invalid line number %0d.", line());
      continue;
    }
    int32_t cls = class_of(w1);
    // Remembered so that the attributes can be parsed again from the second word.
    ZelWchar* after_first = cursor;
    ZelWchar* w2 = _uif_res_token(&cursor);
    bool refused = false;
    if (w2 == nullptr) {
      if (cls == 0) _uif_print_diagnostic(UIF_DIAG_WARNING, "Invalid type specifier on line %0d.",
                                          line());
    } else {
      int32_t kind = 0;
      ZelWchar* w3 = _uif_res_token(&cursor);
      // The second word must be an attribute name. With no third word, a widget class is refused;
      // a third word that names a class is refused too, since the line then has the shape of a
      // component line.
      if (cls == 0 || _uif_attr_code(w2, &kind) < 0) {
        refused = true;
      } else if (w3 == nullptr) {
        refused = _uif_class_is_widget(cls) != 0;
      } else {
        refused = class_of(w3) != 0;
      }
      if (!refused) {
        // Parse the attributes again from the second word of an intact copy.
        std::u16string again(f.buffer);
        // Both strings hold the same line, so the offset found in one fits the other: 7 units into
        // work is 7 units into again.
        ZelWchar* at = again.data() + (after_first - work.data());
        ZelWchar* name = _uif_res_token(&at);
        if (name != nullptr) _uif_res_parse_attributes(attributes, name, at);
      }
    }
    if (refused) {
      _uif_print_diagnostic(UIF_DIAG_WARNING,
                            "Parsing %s%s, line %d:  \"%ws\"\nis not a valid file type specifier "
                            "name. It must be of the form:\n <comp class> [<resource "
                            "specifier>...]",
                            f.name, ".res", line(), f.buffer);
      return nullptr;
    }
    // The attributes may already be filled when this fails; parse frees them on every path.
    if (_uif_db_find(UIF_SPACE_TEMPLATES, f.name) != nullptr) {
      _uif_set_last_error(3, 0);
      database_error();
      return nullptr;
    }
    // Made without attributes; parse sets them once the body has been read.
    uifComponent* t = _uif_template_new(f.name, cls, nullptr, 0);
    if (t == nullptr) {
      _uif_set_last_error(6, 0);
      database_error();
    }
    return t;
  }
}

// Adding a child can lead to another file being read before this one is finished, so the outer
// line number is saved here and put back at the end.
uifComponent* parse(FILE* stream, const char* name, bool from_current_dir) {
  int32_t outer_line = _uif_res_line_number();
  _uif_res_line_reset();
  // Pushed before the first line is read and popped after the last step, so a reference back to
  // this file is noticed at any point in between.
  reading().push_back({name, from_current_dir});
  FileContext f{name, stream, nullptr, static_cast<ZelWchar*>(
                                           getmem(UIF_RES_LINE_SIZE * sizeof(ZelWchar)))};
  uifComponent* t = nullptr;
  uifAttribute* attributes = nullptr;
  if (f.buffer != nullptr) t = file_type_line(f, &attributes);
  if (t != nullptr) {
    parse_body(f, t, nullptr, 0);
    // A failure here is only reported; the template is still registered.
    if (!_uif_template_set_attributes(t, attributes, list_count(&attributes))) database_error();
    if (!_uif_register_template_from_file(t, name)) {
      database_error();
      // The tree was not registered, so nothing else would free it.
      _uif_template_free(t);
      t = nullptr;
    }
  }
  // Reached on every path, also when the buffer or the template could not be made. The layouts
  // list frees its names, not the layouts themselves.
  _uif_attr_list_free(&attributes);
  _uif_inline_layout_free(&f.layouts);
  rlsmem(f.buffer);
  reading().pop_back();
  _uif_res_line_restore(outer_line);
  return t;
}

// A name of exactly UIF_TEMPLATE_NAME_MAX characters is accepted. Two dots in a row are refused
// anywhere, so "a..b" fails as well.
bool valid_template_name(const char* name) {
  if (name == nullptr || name[0] == '\0' || std::strlen(name) > UIF_TEMPLATE_NAME_MAX) {
    return false;
  }
  // Base names only: no entity may reach outside the search directories.
  return std::strpbrk(name, "\\/:") == nullptr && std::strstr(name, "..") == nullptr;
}

}  // namespace

// Returns the registered template or null. A file already being read gives error 8 before anything
// is opened.
uifComponent* _uif_res_load(const char* template_name) {
  if (template_name != nullptr && _uif_res_is_being_read(template_name)) {
    _uif_set_last_error(8, 0);
    return nullptr;
  }
  // A name that is not valid becomes empty and so takes the same path as a file that was not
  // found.
  std::u16string name = valid_template_name(template_name) ? wide(template_name) : u"";
  ZelWchar path[256] = {0};
  FILE* stream = name.empty() ? nullptr
                              : _uif_search_open(UIF_RESOURCE_SEARCH, name.c_str(), u".res", "r",
                                                 -1, path);
  if (stream == nullptr) {
    std::u16string shown = template_name != nullptr ? wide(template_name) : u"";
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Failed to find resource file %0ws%s .",
                          shown.c_str(), ".res");
    return nullptr;
  }
  _uif_print_diagnostic(UIF_DIAG_MESSAGE, "Parsing file %0s%s .", template_name, ".res");
  // Decides whether command attributes in this file are kept or dropped.
  bool here = _uif_search_only_current_dir(UIF_RESOURCE_SEARCH, name.c_str(), u".res", path) != 0;
  uifComponent* t = parse(stream, template_name, here);
  std::fclose(stream);
  return t;
}

// The stream stays open for the caller to close, whereas _uif_res_load closes the one it opened.
// The file is not marked as coming from the current directory, so its command attributes are kept.
uifComponent* _uif_res_parse_file(FILE* stream, const char* template_name) {
  if (stream == nullptr || template_name == nullptr) return nullptr;
  return parse(stream, template_name, false);
}

// Expects the first name already split off and the rest of the line after it. Most errors end the
// line, since the place where the next attribute starts is then unknown; attributes added before
// the error remain in the list.
void _uif_res_parse_attributes(uifAttribute** list, ZelWchar* name, ZelWchar* rest) {
  while (name != nullptr) {
    int32_t kind = 0;
    int32_t code = _uif_attr_code(name, &kind);
    if (code < 0) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Invalid resource type specifier:%0ws on line %1d.",
                            name, line());
      return;
    }
    if ((code & ~UIF_INHERIT_BIT) == 283) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Cannot specify \"%ws\" in .res file", name);
    }
    // Puts rest on the first character of the value, which the checks for an empty value, a quote
    // and a bracket look at directly.
    rest = _uif_res_skip_blanks(rest);
    intptr_t value = 0;
    bool add = true;
    // A flag takes no word from the line and is added with the value 0; every other kind needs a
    // value.
    if (kind != UIF_KIND_FLAG && (rest == nullptr || *rest == 0)) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "No value for resource on line %0d.", line());
      return;
    }
    if (kind == UIF_KIND_PAIR) {
      int32_t first = 0, second = 0;
      if (!_uif_res_number_pair(&rest, &first, &second)) {
        _uif_print_diagnostic(UIF_DIAG_WARNING, "Invalid resource value pair on line %0d.",
                              line());
        return;
      }
      // The value is a pointer to this block of two numbers, which passes to the list.
      auto* pair = static_cast<int32_t*>(getmem(2 * sizeof(int32_t)));
      if (pair != nullptr) {
        pair[0] = first;
        pair[1] = second;
      }
      value = reinterpret_cast<intptr_t>(pair);
    } else if (kind == UIF_KIND_LIST) {
      if (*rest == u'"') {
        _uif_print_diagnostic(UIF_DIAG_WARNING,
                              "The quoted list of strings on line %0d is invalid. Change the "
                              "line to use the bracketed list format, for example -\n  ( One Two "
                              "Three \"Four Five\" )",
                              line());
        return;
      }
      // Stays null unless the value opens with a bracket, so a missing bracket ends in the same
      // message as a list that cannot be converted.
      ZelWchar* inner = nullptr;
      if (*rest == u'(') {
        rest++;
        inner = _uif_res_scan_to_strict(&rest, u')');
      }
      if (inner == nullptr || !uif_cvt_ws_to_arg(inner, code, kind, &value)) {
        _uif_print_diagnostic(UIF_DIAG_WARNING,
                              "Invalid argument list for resource type on line %0d.", line());
        return;
      }
    } else if (kind != UIF_KIND_FLAG) {
      ZelWchar* text = _uif_res_token(&rest);
      if (text == nullptr) {
        _uif_print_diagnostic(UIF_DIAG_WARNING, "Invalid value for resource on line %0d.",
                              line());
        return;
      }
      if (!uif_cvt_ws_to_arg(text, code, kind, &value)) {
        _uif_print_diagnostic(UIF_DIAG_WARNING,
                              "Invalid argument value for resource type on line %0d.", line());
        // The word has been consumed, so only this attribute is skipped and the next one can still
        // be read.
        add = false;
      }
    }
    // Tested after the conversion so that the cursor is already past the value and the following
    // attributes are read normally. The converted value then belongs to no list and has to be
    // freed here.
    if (add && untrusted() && is_command_attribute(code)) {
      // A file that only the current directory gives may not run programs.
      _uif_print_diagnostic(UIF_DIAG_WARNING,
                            "Parsing %s%s, line %d: %ws is ignored in a file found only in the "
                            "current directory.",
                            reading().back().name.c_str(), ".res", line(), name);
      uifAttribute dropped{code, value, 0};
      _uif_attr_free_value(&dropped);
      add = false;
    }
    if (add) {
      // Recorded only for attributes that are added, so a dropped one leaves no position behind.
      _uif_record_attribute_position(_uif_word_count(), list, code);
      _uif_attr_list_add(list, code, value);
    }
    rest = _uif_res_skip_blanks(rest);
    name = _uif_res_token(&rest);
  }
}

// Searches the whole stack, not just the innermost file: if A reads B and B refers to "a", the
// match with A is found.
int _uif_res_is_being_read(const char* template_name) {
  if (template_name == nullptr) return 0;
  for (const Reading& r : reading()) {
    if (zel_stricmp(r.name.c_str(), template_name) == 0) return 1;
  }
  return 0;
}

void _uif_set_system_file_name(const ZelWchar* name) {
  // The old string is released before the new one is copied, so name must not be the pointer that
  // _uif_system_file_name returned. The setter below has the same rule.
  rlsmem(s_system_file);
  s_system_file = copy_of_ws(name);
}

void _uif_set_defaults_file_name(const ZelWchar* name) {
  rlsmem(s_defaults_file);
  s_defaults_file = copy_of_ws(name);
}

// Both pointers remain owned here and are valid until the next call of the matching setter.
const ZelWchar* _uif_system_file_name() { return s_system_file; }
const ZelWchar* _uif_defaults_file_name() { return s_defaults_file; }

// The entry owns a copy of the name but only points to the layout. A null name is stored as an
// empty one. On failure 0 is returned and the list keeps nothing of the entry.
int _uif_inline_layout_push(uifInlineLayout** list, const char* name, uifComponent* layout) {
  uifInlineLayout entry{copy_of_s(name != nullptr ? name : ""), layout};
  if (entry.name == nullptr) return 0;
  if (xar_alloc_or_append(list, 1, sizeof entry, 4, &entry) == nullptr) {
    rlsmem(entry.name);
    return 0;
  }
  return 1;
}

// Compares with regard to case and searches from the oldest entry, so of two equal names the first
// one pushed is found. A null name finds nothing.
uifComponent* _uif_inline_layout_find(uifInlineLayout** list, const char* name) {
  int32_t n = _uif_inline_layout_count(list);
  for (int32_t i = 0; name != nullptr && i < n; i++) {
    if (std::strcmp((*list)[i].name, name) == 0) return (*list)[i].layout;
  }
  return nullptr;
}

int32_t _uif_inline_layout_count(uifInlineLayout** list) {
  return list == nullptr || *list == nullptr ? 0 : XAR_COUNT(list);
}

void _uif_inline_layout_truncate(uifInlineLayout** list, int32_t count) {
  int32_t n = _uif_inline_layout_count(list);
  // Releases the names of the entries being cut: with 5 entries and a count of 2, those at 2, 3
  // and 4. The layouts they point to are left alone, and a count at or above the present size
  // changes nothing.
  for (int32_t i = count; i < n; i++) rlsmem((*list)[i].name);
  if (count < n) XAR_RESIZE(list, count < 0 ? 0 : count);
}

void _uif_inline_layout_free(uifInlineLayout** list) {
  // The names can be reached only through the array, so they are released before it.
  _uif_inline_layout_truncate(list, 0);
  if (list != nullptr && *list != nullptr) XAR_FREE(list);
}
