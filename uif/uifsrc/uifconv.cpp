// The attribute converters: value texts of resource, defaults and commands
// files turned into strings, numbers, keywords, colour pairs and lists.
#include "uif/uifsrc/uifconv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/getmem.h"
#include "foundation/print.h"
#include "foundation/wstring.h"
#include "foundation/wtext.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uiflex.h"
#include "uif/uifsrc/uifshortcut.h"

namespace {

// Turns the text of an attribute value into the form its code calls for. uif_cvt_ws_to_arg picks
// the route by kind and hands the work to the converter registered for the code, if there is one.
// The list converters cut a working copy into tokens, build a new array and store it through
// value. Such lists can own their elements, so _uif_list_value_copy and _uif_list_value_free ask
// shape_of what lies behind a code. Bad input is mostly reported and then replaced by a default or
// left out, while the converter still answers 1.
struct Keyword {
  const char16_t* word;
  int32_t value;
};

const Keyword kOrientation[] = {{u"Vertical", 1}, {u"Horizontal", 2}};
const Keyword kScrollBarPos[] = {{u"Left", 1}, {u"Right", 2}, {u"Centre", 3}};
const Keyword kSelectionPolicy[] = {{u"Multiple", 1}, {u"Single", 2}, {u"None", 3}};
const Keyword kNodePlacement[] = {
    {u"TopLeftAcross", 1},    {u"TopLeftDown", 2},    {u"TopRightAcross", 3},
    {u"TopRightDown", 4},     {u"BottomLeftAcross", 5}, {u"BottomLeftUp", 6},
    {u"BottomRightAcross", 7}, {u"BottomRightUp", 8}};
const Keyword kIndentStyle[] = {{u"Overlapped", 1}, {u"Spaced", 2}};
// Default and Line give the same style, 2, while a word missing from the table falls back to 1,
// None.
const Keyword kLinkStyle[] = {
    {u"None", 1}, {u"Default", 2}, {u"Line", 2}, {u"Box", 3}, {u"LineAndArrow", 4}};
const Keyword kNodeStyle[] = {{u"TextAndIcon", 1}, {u"TextOnly", 2}, {u"Icononly", 3}};
// AtoZ is a second word for Alphabetical, and None for InsertAtEnd.
const Keyword kChildOrder[] = {{u"Alphabetical", 1}, {u"AtoZ", 1},          {u"InsertAtEnd", 2},
                               {u"None", 2},         {u"InsertAtStart", 3}, {u"ASCII", 4}};
const Keyword kRootPosition[] = {{u"TopLeft", 1}, {u"MiddleLeft", 2}, {u"MiddleTop", 3}};
const Keyword kSelectionType[] = {{u"Cell", 1}, {u"Row", 2}, {u"Column", 3}};
const Keyword kDataType[] = {{u"integer", 1}, {u"float", 2}, {u"string", 3}};
// Both spellings of centre give 102, which is also the fallback for an unknown word.
const Keyword kLabelJustify[] = {
    {u"left", 101}, {u"right", 103}, {u"center", 102}, {u"centre", 102}};
const Keyword kTreeJustify[] = {{u"centre", 102}, {u"left", 101}, {u"right", 103}};

template <size_t N>
bool lookup(const Keyword (&table)[N], const ZelWchar* text, int32_t* value) {
  for (const Keyword& k : table) {
    // A missing text matches nothing, which sends keyword() to its fallback.
    if (text != nullptr && zel_wstricmp(text, k.word) == 0) {
      *value = k.value;
      return true;
    }
  }
  return false;
}

const ZelWchar* shown(const ZelWchar* text) { return text != nullptr ? text : u""; }

// An owned working copy that the tokenizers may cut.
ZelWchar* work_copy(const ZelWchar* text) { return copy_of_ws(text != nullptr ? text : u""); }

char* narrow_copy(const ZelWchar* text) {
  // Four bytes per character and one for the terminator: 5 characters get 21 bytes. The caller
  // frees the result.
  auto* out = static_cast<char*>(getmem(zel_wstrlen(text) * 4 + 1));
  if (out != nullptr) wstostr(out, text);
  return out;
}

// Takes an array of owned pointers, wide or narrow alike. The elements go first, because they can
// no longer be reached once the array is freed.
void free_strings(void* list) {
  int32_t n = list == nullptr ? 0 : XAR_COUNT(&list);
  for (int32_t i = 0; i < n; i++) rlsmem(static_cast<void**>(list)[i]);
  if (list != nullptr) XAR_FREE(&list);
}

// Copies string by string, so original and copy can be freed apart. An empty array gives none,
// since the copy only comes into being with its first append.
void* copy_strings(void* list, bool wide) {
  if (list == nullptr) return nullptr;
  void** copy = nullptr;
  int32_t n = XAR_COUNT(&list);
  for (int32_t i = 0; i < n; i++) {
    void* item = static_cast<void**>(list)[i];
    void* dup = wide ? static_cast<void*>(copy_of_ws(static_cast<ZelWchar*>(item)))
                     : static_cast<void*>(copy_of_s(static_cast<char*>(item)));
    xar_alloc_or_append(&copy, 1, sizeof dup, 1, &dup);
  }
  return copy;
}

// Each entry owns a string array of its own, which goes before the array of entries.
void free_columns(void* list) {
  int32_t n = list == nullptr ? 0 : XAR_COUNT(&list);
  for (int32_t i = 0; i < n; i++) free_strings(static_cast<uifColumnEntry*>(list)[i].strings);
  if (list != nullptr) XAR_FREE(&list);
}

// Width and justification keep a number in the value field; taken for text, that number would be
// freed or copied as an address.
bool entry_value_is_text(int32_t keyword) {
  return keyword != UIF_TREE_COLUMN_WIDTH && keyword != UIF_TREE_COLUMN_JUSTIFY;
}

// Node types and tree columns: xarrays of xarrays of {keyword, value, 0}.
void free_entry_sets(void* list) {
  int32_t n = list == nullptr ? 0 : XAR_COUNT(&list);
  for (int32_t i = 0; i < n; i++) {
    void* set = static_cast<void**>(list)[i];
    int32_t m = set == nullptr ? 0 : XAR_COUNT(&set);
    for (int32_t j = 0; j < m; j++) {
      uifAttribute& entry = static_cast<uifAttribute*>(set)[j];
      if (entry_value_is_text(entry.id)) rlsmem(reinterpret_cast<void*>(entry.value));
    }
    if (set != nullptr) XAR_FREE(&set);
  }
  if (list != nullptr) XAR_FREE(&list);
}

void* copy_entry_sets(void* list) {
  if (list == nullptr) return nullptr;
  void** copy = nullptr;
  int32_t n = XAR_COUNT(&list);
  for (int32_t i = 0; i < n; i++) {
    void* set = static_cast<void**>(list)[i];
    uifAttribute* out = nullptr;
    int32_t m = set == nullptr ? 0 : XAR_COUNT(&set);
    for (int32_t j = 0; j < m; j++) {
      uifAttribute entry = static_cast<uifAttribute*>(set)[j];
      if (entry_value_is_text(entry.id) && entry.value != 0) {
        // Has to agree with entry_sets, which stores names narrow and other texts wide; each must
        // be copied in the width it was written in.
        bool narrow = entry.id == UIF_NODE_NAME || entry.id == UIF_TREE_COLUMN_NAME;
        entry.value = narrow ? reinterpret_cast<intptr_t>(copy_of_s(
                                   reinterpret_cast<const char*>(entry.value)))
                             : reinterpret_cast<intptr_t>(copy_of_ws(
                                   reinterpret_cast<const ZelWchar*>(entry.value)));
      }
      xar_alloc_or_append(&out, 1, sizeof entry, 1, &entry);
    }
    // A set without entries is appended as none, so the sets after it keep their positions.
    xar_alloc_or_append(&copy, 1, sizeof out, 1, &out);
  }
  return copy;
}

void* copy_columns(void* list) {
  if (list == nullptr) return nullptr;
  uifColumnEntry* copy = nullptr;
  int32_t n = XAR_COUNT(&list);
  for (int32_t i = 0; i < n; i++) {
    uifColumnEntry entry = static_cast<uifColumnEntry*>(list)[i];
    // The entry was copied by value and still shares its strings with the original; this gives it
    // its own.
    entry.strings = static_cast<ZelWchar**>(copy_strings(entry.strings, true));
    xar_alloc_or_append(&copy, 1, sizeof entry, 1, &entry);
  }
  return copy;
}

enum class ListShape { Plain, WideStrings, NarrowStrings, Columns, EntrySets };

ListShape shape_of(int32_t code) {
  // The inherit bit is masked off, so an inherited value has the same shape as a plain one. A code
  // whose list owns strings must be named here: as Plain, its array would be freed without them.
  switch (code & ~UIF_INHERIT_BIT) {
    case 58: case 79: case 274: case 89: case 4144: return ListShape::WideStrings;
    case 307: return ListShape::NarrowStrings;
    case 336: case 337: return ListShape::Columns;
    case 400: case 516: return ListShape::EntrySets;
    default: return ListShape::Plain;
  }
}

// Stores the number for the word and answers 1 in either case: an unknown or missing word is
// reported and replaced by the fallback. With assumed given, the format takes that word as a
// second argument.
template <size_t N>
int keyword(const Keyword (&table)[N], const ZelWchar* text, intptr_t* value, int32_t fallback,
            const char* format, const char16_t* assumed = nullptr) {
  int32_t result = 0;
  if (!lookup(table, text, &result)) {
    result = fallback;
    if (assumed != nullptr) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, format, shown(text), assumed);
    } else {
      _uif_print_diagnostic(UIF_DIAG_WARNING, format, shown(text));
    }
  }
  *value = result;
  return 1;
}

// The tokens of a list text, each handed to `add`; the working copy is freed.
template <typename F>
void for_each_token(const ZelWchar* text, F&& add) {
  // Tokens point into this copy, which is freed at the end, so add has to copy what it keeps.
  ZelWchar* copy = work_copy(text);
  ZelWchar* cursor = copy;
  while (copy != nullptr) {
    ZelWchar* token = _uif_res_token(&cursor);
    if (token == nullptr) break;
    add(token);
  }
  rlsmem(copy);
}

int32_t line() { return _uif_res_line_number(); }

// Appends the pieces of one ExecuteArgs word, checking the brackets.
struct ArgsState {
  ZelWchar** list = nullptr;
  bool open = false;         // inside [ ]
  bool function = false;     // the last item outside brackets was a function word
};

void args_text(ArgsState& s, const ZelWchar* piece) {
  // An at sign anywhere in the piece makes it a function word.
  bool is_function = zel_wstrchr(piece, u'@') != nullptr;
  // A function inside brackets is reported but still goes into the list.
  if (is_function && s.open) _uif_print_diagnostic(UIF_DIAG_ERROR, "cannot have nested functions");
  // Pieces inside brackets leave the flag alone, for it describes the last item outside them.
  if (!s.open) s.function = is_function;
  _uif_wstr_list_add(&s.list, piece);
}

void args_word(ArgsState& s, ZelWchar* word) {
  ZelWchar* start = word;
  bool text_before = false;
  bool before_is_function = false;
  // Brackets and the end of the word close a piece. For @f[x] the list gets @f, [, x and ] in
  // turn: @f sets the function flag, which lets the bracket open, and x is then added as a
  // parameter. An empty piece, as after the closing bracket, is not added.
  for (ZelWchar* p = word;; p++) {
    ZelWchar c = *p;
    if (c != 0 && c != u'[' && c != u']') continue;
    if (p > start) {
      *p = 0;
      args_text(s, start);
      text_before = true;
      // Tells whether the text right before a bracket is a function outside brackets: @f[ passes,
      // while x[ is reported as an invalid position.
      before_is_function = s.function && !s.open;
      *p = c;
    }
    if (c == 0) break;
    if (c == u'[') {
      // An opening bracket must follow a function, in this word or as the last item of an earlier
      // one. Mistakes are only reported; the bracket still goes into the list and the state moves
      // on.
      if (s.open || (!s.function && !text_before)) {
        _uif_print_diagnostic(UIF_DIAG_ERROR, "Invalid use of function parameter delimiter '['");
      } else if (text_before && !before_is_function) {
        _uif_print_diagnostic(UIF_DIAG_ERROR,
                              "Invalid position of function parameter delimiter '['");
      } else if (!s.function) {
        _uif_print_diagnostic(UIF_DIAG_ERROR, "Invalid use of function parameter delimiter '['");
      }
      s.open = true;
      // Cleared so that each bracket needs a function of its own: in @f[x][y] the second opening
      // bracket is reported.
      s.function = false;
      _uif_wstr_list_add(&s.list, u"[");
    } else {
      if (!s.open) {
        _uif_print_diagnostic(UIF_DIAG_ERROR, "Invalid use of function parameter delimiter ']'");
      }
      s.open = false;
      s.function = false;
      _uif_wstr_list_add(&s.list, u"]");
    }
    text_before = false;
    start = p + 1;
  }
}

// Node types and tree columns share one scheme of keyword and value pairs.
struct EntryScheme {
  const char* what;        // "Node Type" or "Tree column" in the invalid-keyword text
  const char* name_error;  // no name yet
  const char* pair_error;  // keyword without value
  // The keyword that opens a new set.
  int32_t name_code;
};

// Code 400 has its own words and all other codes use the tree-column words. The code must come
// without the inherit bit. -1 marks an unknown word, which ends the conversion.
int32_t entry_keyword(int32_t code, const ZelWchar* word) {
  if (code == 400) {
    if (zel_wstricmp(word, u"Name") == 0) return UIF_NODE_NAME;
    if (zel_wstricmp(word, u"HelpText") == 0) return UIF_ATTR_HELP_TEXT;
    if (zel_wstricmp(word, u"PrefixString") == 0) return UIF_NODE_PREFIX;
    if (zel_wstricmp(word, u"AppendString") == 0) return UIF_NODE_APPEND;
    return -1;
  }
  if (zel_wstricmp(word, u"Name") == 0) return UIF_TREE_COLUMN_NAME;
  if (zel_wstricmp(word, u"Title") == 0) return UIF_TREE_COLUMN_TITLE;
  if (zel_wstricmp(word, u"Width") == 0) return UIF_TREE_COLUMN_WIDTH;
  if (zel_wstricmp(word, u"Justify") == 0) return UIF_TREE_COLUMN_JUSTIFY;
  return -1;
}

int entry_sets(const ZelWchar* text, int32_t code, intptr_t* value, const EntryScheme& scheme) {
  // Reads pairs into sets, each opened by Name: for tree columns, Name a Title t Name b gives a
  // set of two entries and a set of one. An unknown keyword or a missing value throws away the
  // whole result, and the value is then none.
  void** result = nullptr;
  ZelWchar* copy = work_copy(text);
  ZelWchar* cursor = copy;
  bool failed = copy == nullptr;
  while (!failed) {
    ZelWchar* word = _uif_res_token(&cursor);
    if (word == nullptr) break;
    int32_t keyword_code = entry_keyword(code, word);
    if (keyword_code < 0) {
      _uif_print_diagnostic(UIF_DIAG_ERROR, "Invalid keyword <%ws> for %s", word, scheme.what);
      failed = true;
      break;
    }
    // Before the first Name there is no set to put the entry in.
    if (keyword_code != scheme.name_code && result == nullptr) {
      _uif_print_diagnostic(UIF_DIAG_ERROR, scheme.name_error, word);
      failed = true;
      break;
    }
    ZelWchar* item = _uif_res_token(&cursor);
    if (item == nullptr) {
      _uif_print_diagnostic(UIF_DIAG_ERROR, scheme.pair_error);
      failed = true;
      break;
    }
    // Name opens the set and is also stored as its first entry further down.
    if (keyword_code == scheme.name_code) {
      void* set = nullptr;
      xar_alloc_or_append(&result, 1, sizeof set, 1, &set);
    }
    uifAttribute entry{keyword_code, 0, 0};
    if (keyword_code == UIF_NODE_NAME || keyword_code == UIF_TREE_COLUMN_NAME) {
      entry.value = reinterpret_cast<intptr_t>(narrow_copy(item));
    } else if (keyword_code == UIF_TREE_COLUMN_WIDTH) {
      entry.value = zel_wtoi(item);
    } else if (keyword_code == UIF_TREE_COLUMN_JUSTIFY) {
      int32_t j = 0;
      // Unlike an unknown keyword, an unknown justification does not end the conversion: it is
      // reported and counts as 101, left.
      if (!lookup(kTreeJustify, item, &j)) {
        j = 101;
        _uif_print_diagnostic(UIF_DIAG_WARNING,
                              "Unknown justification keyeord %ws, using UIF_JUSTIFY_LEFT", item);
      }
      entry.value = j;
    } else {
      entry.value = reinterpret_cast<intptr_t>(copy_of_ws(item));
    }
    // Taken anew for each pair, since an append may move the array of sets. Being a reference, it
    // also lets an append to the set update the pointer held in result.
    void*& set = result[XAR_COUNT(&result) - 1];
    xar_alloc_or_append(&set, 1, sizeof entry, 1, &entry);
  }
  rlsmem(copy);
  if (failed) {
    // Frees the sets finished earlier as well as the one under way, with the texts they own.
    free_entry_sets(result);
    result = nullptr;
  }
  *value = reinterpret_cast<intptr_t>(result);
  return 1;
}

}  // namespace

// Answers 0 only when a plain string cannot be copied. What a converter answers is not passed on.
int uif_cvt_ws_to_arg(const ZelWchar* text, int32_t code, int32_t kind, intptr_t* value) {
  uifAttrConverter converter = _uif_attr_converter(code);
  switch (kind) {
    case UIF_KIND_STRING:
      if (converter != nullptr) return converter(text, code, value), 1;
      *value = reinterpret_cast<intptr_t>(copy_of_ws(shown(text)));
      if (*value == 0) {
        _uif_print_diagnostic(UIF_DIAG_ERROR,
                              "Failed to allocate memory for wstring in uif_cvt_ws_to_arg.");
        return 0;
      }
      return 1;
    case UIF_KIND_INTEGER:
      // Zero is also a valid number, so errno is cleared first and tells a failed conversion from
      // a real 0. A failure gives a warning, and the value stays 0.
      errno = 0;
      *value = zel_wtoi(shown(text));
      if (*value == 0 && errno != 0) {
        _uif_print_diagnostic(UIF_DIAG_WARNING,
                              "Warning, possible failure from watoi in uif_cvt_ws_to_arg.");
      }
      return 1;
    case UIF_KIND_PAIR:
      // Without a converter the caller's value is left as it was, and the answer is still 1.
      if (converter != nullptr) converter(text, code, value);
      return 1;
    case UIF_KIND_KEYWORD:
    case UIF_KIND_LIST:
      if (converter != nullptr) {
        converter(text, code, value);
      } else {
        char* narrow = narrow_copy(shown(text));
        std::printf("got \"%s\"\n", narrow != nullptr ? narrow : "");
        std::fflush(stdout);
        rlsmem(narrow);
      }
      return 1;
    default:
      return 1;
  }
}

int _uif_cvt_translate(const ZelWchar* text, int32_t, intptr_t* value) {
  *value = reinterpret_cast<intptr_t>(_uif_res_translate(text));
  return 1;
}

int _uif_cvt_color_pair(const ZelWchar* text, int32_t, intptr_t* value) {
  // One record for the whole run: a side a value does not name keeps the
  // colour of the previous colour value converted.
  static int32_t s_pair[2] = {-1, -1};
  int32_t* result = nullptr;
  ZelWchar* copy = work_copy(text);
  ZelWchar* cursor = copy;
  while (copy != nullptr) {
    ZelWchar* which = _uif_res_token(&cursor);
    if (which == nullptr) break;
    ZelWchar* colour = _uif_res_token(&cursor);
    if (colour == nullptr || !_uif_color_resource(which, colour, s_pair)) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Invalid color definition on line %d\n", line());
      // A side without a usable colour is skipped, and the pairs after it are still read. If no
      // pair is accepted, the value is none.
      continue;
    }
    // Each accepted pair replaces the result with a fresh copy of s_pair, so the last copy holds
    // the sides gathered so far.
    rlsmem(result);
    result = static_cast<int32_t*>(getmem(sizeof s_pair));
    if (result != nullptr) std::memcpy(result, s_pair, sizeof s_pair);
  }
  rlsmem(copy);
  *value = reinterpret_cast<intptr_t>(result);
  return 1;
}

int _uif_cvt_string_list(const ZelWchar* text, int32_t, intptr_t* value) {
  ZelWchar** list = nullptr;
  for_each_token(text, [&](ZelWchar* token) { _uif_wstr_list_add(&list, token); });
  *value = reinterpret_cast<intptr_t>(list);
  return 1;
}

int _uif_cvt_translated_list(const ZelWchar* text, int32_t, intptr_t* value) {
  ZelWchar** list = nullptr;
  for_each_token(text, [&](ZelWchar* token) {
    ZelWchar* translated = _uif_res_translate(token);
    // The list takes over the translated text. If the append fails nothing else holds it, so it is
    // freed here.
    if (translated != nullptr && xar_alloc_or_append(&list, 1, sizeof translated, 1,
                                                     &translated) == nullptr) {
      rlsmem(translated);
    }
  });
  *value = reinterpret_cast<intptr_t>(list);
  return 1;
}

int _uif_cvt_name_label_list(const ZelWchar* text, int32_t, intptr_t* value) {
  ZelWchar** list = nullptr;
  // Tokens take turns: the first and third are names and stay as written, the second and fourth
  // are labels and are translated.
  bool label = false;
  for_each_token(text, [&](ZelWchar* token) {
    ZelWchar* item = label ? _uif_res_translate(token) : copy_of_ws(token);
    if (item != nullptr && xar_alloc_or_append(&list, 1, sizeof item, 1, &item) == nullptr) {
      rlsmem(item);
    }
    // Turned over even when an item was lost, so the tokens after it keep their roles.
    label = !label;
  });
  *value = reinterpret_cast<intptr_t>(list);
  return 1;
}

int _uif_cvt_int_list(const ZelWchar* text, int32_t, intptr_t* value) {
  int32_t* list = nullptr;
  for_each_token(text, [&](ZelWchar* token) { _uif_int_list_add(&list, zel_wtoi(token)); });
  *value = reinterpret_cast<intptr_t>(list);
  return 1;
}

int _uif_cvt_pair_list(const ZelWchar* text, int32_t, intptr_t* value) {
  int32_t* list = nullptr;
  ZelWchar* copy = work_copy(text);
  ZelWchar* cursor = _uif_res_skip_blanks(copy);
  int32_t first = 0;
  int32_t second = 0;
  // Stops at the first text that is no number pair; the pairs read before it are kept.
  while (copy != nullptr && _uif_res_number_pair(&cursor, &first, &second)) {
    _uif_pair_list_add(&list, first, second);
    cursor = _uif_res_skip_blanks(cursor);
  }
  rlsmem(copy);
  *value = reinterpret_cast<intptr_t>(list);
  return 1;
}

int _uif_cvt_justify_list(const ZelWchar* text, int32_t, intptr_t* value) {
  int32_t* list = nullptr;
  ZelWchar* copy = work_copy(text);
  ZelWchar* cursor = _uif_res_skip_blanks(copy);
  int32_t column = 0;
  int32_t justification = 0;
  while (copy != nullptr && _uif_res_number_justify(&cursor, &column, &justification)) {
    // Columns count from 1 in the text and from 0 in the list, so column 3 is stored as 2.
    _uif_pair_list_add(&list, column - 1, justification);
    cursor = _uif_res_skip_blanks(cursor);
  }
  rlsmem(copy);
  *value = reinterpret_cast<intptr_t>(list);
  return 1;
}

int _uif_cvt_shortcut_list(const ZelWchar* text, int32_t, intptr_t* value) {
  char** list = nullptr;
  for_each_token(text, [&](ZelWchar* token) {
    char* narrow = narrow_copy(token);
    if (narrow == nullptr) return;
    char* key = nullptr;
    int32_t shift = 0, ctrl = 0, alt = 0;
    // Parsing only checks the token: the key is freed and the text is kept as written, not in
    // upper case as for a command. A token that fails is left out of the list.
    if (_uif_parse_shortcut(narrow, &key, &shift, &ctrl, &alt)) {
      rlsmem(key);
      // Once appended, the text belongs to the list, and the return passes over the release below.
      if (xar_alloc_or_append(&list, 1, sizeof narrow, 1, &narrow) != nullptr) return;
    }
    rlsmem(narrow);
  });
  *value = reinterpret_cast<intptr_t>(list);
  return 1;
}

int _uif_cvt_function_args(const ZelWchar* text, int32_t, intptr_t* value) {
  // One state for the whole value, so a bracket may start a word of its own after a function: @f
  // [x] passes just as @f[x] does.
  ArgsState state;
  for_each_token(text, [&](ZelWchar* token) { args_word(state, token); });
  *value = reinterpret_cast<intptr_t>(state.list);
  return 1;
}

int _uif_cvt_column_entries(const ZelWchar* text, int32_t code, intptr_t* value) {
  // The two formats share this converter: 337 takes names with labels, other codes take a pair of
  // labels.
  bool options = (code & ~UIF_INHERIT_BIT) == 337;
  const char* kind = options ? "OptionColumns" : "CheckColumns";
  uifColumnEntry* list = nullptr;
  ZelWchar* copy = work_copy(text);
  ZelWchar* cursor = copy;
  unsigned at = static_cast<unsigned>(line());
  while (copy != nullptr && *_uif_res_skip_blanks(cursor) != 0) {
    // An entry runs up to a semicolon. As CheckColumns, 2 Yes No; 3 On Off gives two entries,
    // stored for columns 1 and 2 because the list counts from 0.
    ZelWchar* entry = _uif_res_scan_to(&cursor, u';', 1);
    entry = _uif_res_skip_blanks(entry);
    unsigned column = 0;
    // The scan alone is not enough: %u also accepts a sign, so -3 would pass without the test for
    // a digit.
    if (zel_wsscanf(entry, "%u", &column) != 1 || entry[0] < u'0' || entry[0] > u'9') {
      _uif_print_diagnostic(UIF_DIAG_ERROR, "Malformed %s data at line %u", kind, at);
      // Ends the reading, but the entries already in the list are kept and returned.
      break;
    }
    while (*entry >= u'0' && *entry <= u'9') entry++;
    ZelWchar** strings = nullptr;
    int32_t words = 0;
    for (ZelWchar* word = _uif_res_token(&entry); word != nullptr; word = _uif_res_token(&entry)) {
      // OptionColumns words are name and label pairs: only labels translate.
      bool translate = !options || (words % 2) == 1;
      ZelWchar* item = translate ? _uif_res_translate(word) : copy_of_ws(word);
      if (item != nullptr) xar_alloc_or_append(&strings, 1, sizeof item, 1, &item);
      words++;
    }
    // OptionColumns need at least one full name and label pair, so 2, 4 or 6 words pass and 3 do
    // not; CheckColumns need exactly two words.
    bool valid = options ? (words > 0 && words % 2 == 0) : words == 2;
    if (!valid) {
      // These strings have not joined the list yet, so they have to be freed here.
      free_strings(strings);
      _uif_print_diagnostic(UIF_DIAG_ERROR,
                            options ? "Should have name and label for each OptionColumn entry "
                                      "(line %u)"
                                    : "Should have two labels for CheckColumns (line %u)",
                            at);
      break;
    }
    uifColumnEntry made{static_cast<int32_t>(column) - 1, strings};
    xar_alloc_or_append(&list, 1, sizeof made, 1, &made);
  }
  rlsmem(copy);
  if (list == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "No valid %s data found on line %u", kind, at);
  }
  *value = reinterpret_cast<intptr_t>(list);
  return 1;
}

int _uif_cvt_node_types(const ZelWchar* text, int32_t code, intptr_t* value) {
  static const EntryScheme scheme{"Node Type", "No Node Type Name to apply attribute <%ws> to",
                                  "NodeType requires type/value pairs", UIF_NODE_NAME};
  // entry_keyword compares the code with 400 itself, so the inherit bit has to go first.
  return entry_sets(text, code & ~UIF_INHERIT_BIT, value, scheme);
}

int _uif_cvt_tree_columns(const ZelWchar* text, int32_t code, intptr_t* value) {
  static const EntryScheme scheme{"Tree column", "No TreeColumn Name to apply attribute <%ws> to",
                                  "TreeColumn requires type/value pairs", UIF_TREE_COLUMN_NAME};
  return entry_sets(text, code & ~UIF_INHERIT_BIT, value, scheme);
}

// In these keyword converters the fallback number and the word named in the message are written
// separately, so a change to one needs the other. Here 2 is Horizontal.
int _uif_cvt_orientation(const ZelWchar* text, int32_t, intptr_t* value) {
  return keyword(kOrientation, text, value, 2,
                 "UIF : invalid orientation parameter \"%0ws\". (Assuming Horizontal)");
}
int _uif_cvt_scroll_bar_pos(const ZelWchar* text, int32_t, intptr_t* value) {
  return keyword(kScrollBarPos, text, value, 2,
                 "Invalid vertical scroll bar position\"%0ws\". Assuming %ws", u"Right");
}
int _uif_cvt_selection_policy(const ZelWchar* text, int32_t, intptr_t* value) {
  return keyword(kSelectionPolicy, text, value, 1,
                 "Invalid selection policy keyword \"%0ws\". Assuming %ws", u"Multiple");
}
int _uif_cvt_node_placement(const ZelWchar* text, int32_t, intptr_t* value) {
  return keyword(kNodePlacement, text, value, 1,
                 "Invalid node placement keyword \"%0ws\". Assuming %ws", u"TopLeftAcross");
}
int _uif_cvt_indent_style(const ZelWchar* text, int32_t, intptr_t* value) {
  return keyword(kIndentStyle, text, value, 2,
                 "Invalid indent style keyword \"%0ws\". (Assuming Spaced)");
}
int _uif_cvt_link_style(const ZelWchar* text, int32_t, intptr_t* value) {
  return keyword(kLinkStyle, text, value, 1,
                 "UIF: Invalid link style keyword \"%0ws\". (Assuming None)");
}
int _uif_cvt_node_style(const ZelWchar* text, int32_t, intptr_t* value) {
  return keyword(kNodeStyle, text, value, 2,
                 "UIF: Invalid node style keyword \"%0ws\". (Assuming TextOnly)");
}
int _uif_cvt_child_order(const ZelWchar* text, int32_t, intptr_t* value) {
  return keyword(kChildOrder, text, value, 1,
                 "UIF: Invalid child order keyword \"%0ws\". (Assuming Alphabetical)");
}
// The fallback is 2, MiddleLeft, and not the first row of the table.
int _uif_cvt_root_position(const ZelWchar* text, int32_t, intptr_t* value) {
  return keyword(kRootPosition, text, value, 2,
                 "UIF: Invalid root position keyword \"%0ws\". (Assuming MiddleLeft)");
}
int _uif_cvt_selection_type(const ZelWchar* text, int32_t, intptr_t* value) {
  return keyword(kSelectionType, text, value, 1,
                 "UIF : invalid selection type parameter \"%0ws\". (Assuming Cell)");
}
int _uif_cvt_data_type(const ZelWchar* text, int32_t, intptr_t* value) {
  return keyword(kDataType, text, value, 3,
                 "UIF: invalid DataType type parameter \"%ws\". (Assuming String)");
}
// An unknown word is centred here, 102, while entry_sets takes an unknown tree-column
// justification as left, 101.
int _uif_cvt_label_justify(const ZelWchar* text, int32_t, intptr_t* value) {
  return keyword(kLabelJustify, text, value, 102,
                 "invalid label justification \"%0ws\". (Assuming center)");
}

// Copies as deep as the shape goes, including the strings that the elements own, so the copy can
// be freed apart from the original, under the same code.
void* _uif_list_value_copy(int32_t code, void* list) {
  switch (shape_of(code)) {
    case ListShape::WideStrings: return copy_strings(list, true);
    case ListShape::NarrowStrings: return copy_strings(list, false);
    case ListShape::Columns: return copy_columns(list);
    case ListShape::EntrySets: return copy_entry_sets(list);
    default: return list == nullptr ? nullptr : xar_clone(&list, nullptr);
  }
}

// Needs the code the list was made or copied under, since the code alone tells what the elements
// are; a code of another shape would free them wrongly.
void _uif_list_value_free(int32_t code, void* list) {
  if (list == nullptr) return;
  switch (shape_of(code)) {
    case ListShape::WideStrings:
    case ListShape::NarrowStrings: free_strings(list); break;
    case ListShape::Columns: free_columns(list); break;
    case ListShape::EntrySets: free_entry_sets(list); break;
    default: XAR_FREE(&list); break;
  }
}
