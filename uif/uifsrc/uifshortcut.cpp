// Shortcut strings, the accelerator setting and the mnemonic rules.
#include "uif/uifsrc/uifshortcut.h"

#include <cstring>

#include "foundation/getmem.h"
#include "foundation/strutil.h"
#include "foundation/wstring.h"
#include "foundation/wtext.h"
#include "foundation/xarray.h"
#include "messages/restext.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdefaults.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uiflex.h"

namespace {

constexpr int32_t kKeyChars = 3;        // the key text's room, terminator aside
// A scan counts no marker beyond this many characters, and the removal pass copies ampersands past
// it unchanged.
constexpr int32_t kLabelScanMax = 5000;  // label characters a scan looks at
constexpr int32_t kPart = 64;

// Negative means not worked out yet; 0 or 1 is the cached answer, kept until
// _uif_accelerators_reset.
int s_accelerators = -1;

bool is_alnum(ZelWchar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool is_alnum_c(char c) { return is_alnum(static_cast<unsigned char>(c)); }

ZelWchar upper(ZelWchar c) { return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c; }
ZelWchar lower(ZelWchar c) { return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c; }

// Returns 0 so that the shortcut parser can report and fail in one statement. A format that takes
// a word must have it before the line number, matching the argument order here.
int warn(const char* format, const char* word = nullptr) {
  if (word != nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, format, word, _uif_res_line_number());
  } else {
    _uif_print_diagnostic(UIF_DIAG_WARNING, format, _uif_res_line_number());
  }
  return 0;
}

// The modifier bit of a word, 0 for an unknown word.
int32_t modifier_of(const char* word) {
  if (zel_stricmp(word, "Ctrl") == 0) return UIF_MOD_CTRL;
  if (zel_stricmp(word, "Shift") == 0) return UIF_MOD_SHIFT;
  if (zel_stricmp(word, "Alt") == 0) return UIF_MOD_ALT;
  return 0;
}

// In a menu or menu bar these classes must have a mnemonic. Other classes get past
// _uif_mnemonic_define without one, but an explicit mnemonic on them is an error.
bool mnemonic_class(int32_t class_id) {
  switch (class_id) {
    case UIF_PUSH_BUTTON: case UIF_TOGGLE_BUTTON: case UIF_CHECK_BUTTON: case UIF_RADIO_BUTTON:
    case UIF_CASCADE_BUTTON: case UIF_POPUP_BUTTON: case UIF_POPUP_DEFER:
      return true;
    default:
      return false;
  }
}

const ZelWchar* text_or_empty(const ZelWchar* text) { return text != nullptr ? text : u""; }

// The label with an ampersand inserted before position `at`.
ZelWchar* insert_marker(const ZelWchar* label, int32_t at) {
  int32_t n = zel_wstrlen(label);
  auto* out = static_cast<ZelWchar*>(getmem((n + 2) * sizeof(ZelWchar)));
  if (out == nullptr) return nullptr;
  std::memcpy(out, label, at * sizeof(ZelWchar));
  out[at] = u'&';
  std::memcpy(out + at + 1, label + at, (n - at + 1) * sizeof(ZelWchar));
  return out;
}

// The Japanese form: "(&M)" appended, before a trailing "...".
ZelWchar* append_marker(const ZelWchar* label, ZelWchar mnemonic) {
  int32_t n = zel_wstrlen(label);
  bool dots = n >= 3 && label[n - 1] == u'.' && label[n - 2] == u'.' && label[n - 3] == u'.';
  int32_t head = dots ? n - 3 : n;
  auto* out = static_cast<ZelWchar*>(getmem((n + 5) * sizeof(ZelWchar)));
  if (out == nullptr) return nullptr;
  std::memcpy(out, label, head * sizeof(ZelWchar));
  ZelWchar mark[5] = {u'(', u'&', mnemonic, u')', 0};
  std::memcpy(out + head, mark, 4 * sizeof(ZelWchar));
  std::memcpy(out + head + 4, label + head, (n - head + 1) * sizeof(ZelWchar));
  return out;
}

// Compares with the labels of the components already under the parent, ignoring case, so "&Save"
// blocks a later s. A sibling with several markers counts by its first one.
bool not_unique(uifComponent* parent, ZelWchar mnemonic) {
  if (parent == nullptr || !is_alnum(mnemonic)) return false;
  uifComponent** children = nullptr;
  int32_t n = _uif_get_children(parent, &children);
  for (int32_t i = 0; i < n; i++) {
    intptr_t value = 0;
    if (!_uif_attr_list_first(&children[i]->attributes, UIF_ATTR_LABEL, &value) || value == 0) {
      continue;
    }
    // The scan rewrites the text it is given, so it works on a copy and the sibling's own label
    // keeps its marker.
    ZelWchar* copy = copy_of_ws(reinterpret_cast<const ZelWchar*>(value));
    ZelWchar theirs = 0;
    if (copy != nullptr) _uif_mnemonic_scan(copy, &theirs, 0);
    rlsmem(copy);
    if (theirs != 0 && upper(theirs) == upper(mnemonic)) return true;
  }
  return false;
}

}  // namespace

// Splits the text at each plus sign: leading parts are modifiers, the last is the key.
// "Ctrl+Shift+S" gives key "S" with the Ctrl and Shift outputs set to their UIF_MOD bits, not to
// 1, and Alt to 0. The outputs are written only after all checks pass, so a rejected shortcut
// leaves them untouched. The caller owns the key string.
int _uif_parse_shortcut(const char* text, char** key, int32_t* shift, int32_t* ctrl,
                        int32_t* alt) {
  if (text == nullptr) return warn("Missing keyboard key, line %0d ignored.");
  int32_t modifiers = 0;
  const char* part = text;
  const char* plus = nullptr;
  while ((plus = std::strchr(part, '+')) != nullptr) {
    size_t length = static_cast<size_t>(plus - part);
    // Also catches "Ctrl++": the second plus ends an empty part, so a plus sign can't be the key
    // itself.
    if (length == 0) return warn("Modifier missing, line %0d ignored.");
    char word[kPart];
    if (length >= sizeof word) length = sizeof word - 1;  // too long to be a modifier anyway
    std::memcpy(word, part, length);
    word[length] = '\0';
    int32_t bit = modifier_of(word);
    if (bit == 0) return warn("Invalid modifier: %0s, line %0d ignored.", word);
    if ((modifiers & bit) != 0) return warn("Multiply defined modifier, line %0d ignored.");
    modifiers |= bit;
    part = plus + 1;
  }
  const char* k = part;
  size_t length = std::strlen(k);
  if (length == 0) return warn("Missing keyboard key, line %0d ignored.");
  // Tested before the kind of key is known, so the pair is refused for function keys, Ins and Del
  // as well.
  if ((modifiers & UIF_MOD_CTRL) && (modifiers & UIF_MOD_ALT)) {
    return warn("Both Ctrl & Alt: line %0d ignored.");
  }
  // Only a capital F starts a function key. A lone "F" is an ordinary letter, and "f5" falls
  // through to the last branch, where its length of 2 rejects it.
  if (k[0] == 'F' && length > 1) {
    int32_t number = 0;
    bool digits = true;
    for (const char* p = k + 1; *p != '\0'; p++) {
      if (*p < '0' || *p > '9') {
        digits = false;
        break;
      }
      // Stops growing once it reaches 1000, so a long run of digits can't overflow and still fails
      // the range test below.
      if (number < 1000) number = number * 10 + (*p - '0');
    }
    if (!digits || number < 1 || number > 12) {
      _uif_print_diagnostic(UIF_DIAG_WARNING,
                            "Invalid function key number: %0d, line %0d ignored.",
                            digits ? number : 0, _uif_res_line_number());
      return 0;
    }
    // The key text has room for three characters: "F012" does not fit.
    if (length > kKeyChars) return warn("Invalid keyboard key: %0s, line %0d ignored.", k);
  } else if (zel_stricmp(k, "Ins") == 0 || zel_stricmp(k, "Del") == 0) {
    // stored as written, with any modifiers
  } else {
    if (length != 1 || !is_alnum_c(k[0])) {
      return warn("Invalid keyboard key: %0s, line %0d ignored.", k);
    }
    // With Ctrl and Alt together already refused, a letter or digit is left with three valid
    // forms: Ctrl, Ctrl+Shift and Alt+Shift.
    if (modifiers == 0) return warn("No modifier for letter or number, line %0d ignored");
    if (modifiers == UIF_MOD_ALT) {
      return warn("Alt without Shift for letter or number, line %0d ignored");
    }
    if (modifiers == UIF_MOD_SHIFT) {
      return warn("Shift only, with letter or number, line %0d ignored");
    }
  }
  if (key != nullptr) {
    *key = copy_of_s(k);
    if (*key == nullptr) return 0;
  }
  if (shift != nullptr) *shift = modifiers & UIF_MOD_SHIFT;
  if (ctrl != nullptr) *ctrl = modifiers & UIF_MOD_CTRL;
  if (alt != nullptr) *alt = modifiers & UIF_MOD_ALT;
  return 1;
}

// Reads the global defaults on the first call and then answers from the cache, so a later change
// to them shows only after a reset. Without global defaults the answer is 1.
int _uif_accelerators_enabled() {
  if (s_accelerators >= 0) return s_accelerators;
  s_accelerators = 1;
  uifDefaultEntry* global = _uif_defaults_of(UIF_GLOBAL_DEFAULTS);
  int32_t n = global == nullptr ? 0 : XAR_COUNT(&global);
  for (int32_t i = 0; i < n; i++) {
    // The inherit bit is masked off so that an entry matches whether or not it carries it.
    int32_t id = global[i].id & ~UIF_INHERIT_BIT;
    if (id == 305) s_accelerators = 1;
    // This id wins wherever it stands in the list: it overrides an earlier 305, and the break
    // keeps a later one from being seen.
    if (id == 306) {
      s_accelerators = 0;
      break;
    }
  }
  return s_accelerators;
}

void _uif_accelerators_reset() { s_accelerators = -1; }

// Returns 1 for no marker or one valid marker, 2 when the first marker is not followed by a letter
// or digit, and 3 for several markers. The mnemonic is the character after the first marker, even
// when invalid, or 0 if there is none. With keep, a label that scans as 1 is left alone; otherwise
// it is rewritten in place. "S&ave && E&xit" returns 3 with mnemonic a, and becomes "S&ave &&
// Exit" with keep or "Save && Exit" without.
int _uif_mnemonic_scan(ZelWchar* label, ZelWchar* mnemonic, int keep) {
  int result = 1;
  ZelWchar found = 0;
  if (label == nullptr) {
    if (mnemonic != nullptr) *mnemonic = 0;
    return 1;
  }
  int32_t n = zel_wstrlen(label);
  if (n > kLabelScanMax) n = kLabelScanMax;
  for (int32_t i = 0; i < n; i++) {
    if (label[i] != u'&') continue;
    if (label[i + 1] == u'&') {
      i++;  // a literal ampersand
      continue;
    }
    if (found == 0 && result == 1) {
      found = label[i + 1];
      // A trailing ampersand lands here too: the character after it is the terminator, so found
      // stays 0 and the result of 2 tells it from a label without markers. Once set, 2 is final,
      // even if a valid marker follows.
      if (!is_alnum(found)) result = 2;
    } else if (result != 2) {
      result = 3;
    }
  }
  if (!keep || result != 1) {
    // Remove the single markers (pairs stay as literal ampersands); with
    // several markers in keep mode the first one stays and is the mnemonic.
    bool keep_first = keep && result == 3;
    int32_t out = 0;
    int32_t length = zel_wstrlen(label);
    // Writing in place works because out never passes i: characters are only dropped, so the label
    // can shrink but not grow.
    for (int32_t i = 0; i < length; i++) {
      if (label[i] == u'&' && i < n) {
        if (label[i + 1] == u'&') {
          label[out++] = label[i++];
          label[out++] = label[i];
          continue;
        }
        if (keep_first) {
          keep_first = false;
          label[out++] = label[i];
        }
        continue;
      }
      label[out++] = label[i];
    }
    label[out] = 0;
  }
  if (mnemonic != nullptr) *mnemonic = found;
  return result;
}

// Also strips the markers from the label, so pass a copy if they are still needed. The answer is 1
// only for exactly one valid marker, while the mnemonic output is set in the other cases too.
int _uif_mnemonic_of(ZelWchar* label, ZelWchar* mnemonic) {
  ZelWchar found = 0;
  int result = _uif_mnemonic_scan(label, &found, 0);
  if (mnemonic != nullptr) *mnemonic = found;
  return result == 1 && found != 0;
}

ZelWchar* _uif_mnemonic_strip(ZelWchar* label) {
  _uif_mnemonic_scan(label, nullptr, 0);
  return label;
}

int _uif_mnemonic_context(uifComponent* parent, int32_t class_id) {
  if (parent == nullptr) return 0;
  int32_t parent_class = parent->class_id;
  return (parent_class == UIF_MENU || parent_class == UIF_MENU_BAR) && mnemonic_class(class_id);
}

// Returns 1 when the mnemonic is valid or none is needed; in a menu the label then holds its
// marker. The label may be swapped for a new block and the old one released, so it must be heap
// memory and callers must reread the pointer. Failure can alter the label too: an invalid or
// duplicate mnemonic leaves it without markers.
int _uif_mnemonic_define(uifComponent* parent, int32_t class_id, const ZelWchar* name,
                         ZelWchar** label, const ZelWchar* explicit_mnemonic) {
  if (label == nullptr || *label == nullptr) return 0;
  name = text_or_empty(name);
  bool has_explicit = explicit_mnemonic != nullptr && explicit_mnemonic[0] != 0;
  if (!_uif_mnemonic_context(parent, class_id)) {
    if (has_explicit) {
      _uif_print_diagnostic(UIF_DIAG_ERROR,
                            "Invalid mnemonic: %ws, for component: %ws (only valid in menus)",
                            explicit_mnemonic, name);
      return 0;
    }
    return 1;
  }
  ZelWchar inline_mnemonic = 0;
  int scan = _uif_mnemonic_scan(*label, &inline_mnemonic, 1);
  if (scan == 2) {
    ZelWchar shown[2] = {inline_mnemonic, 0};
    _uif_print_diagnostic(UIF_DIAG_ERROR,
                          "Invalid mnemonic: %ws, for component: %ws (must be letter or number)",
                          shown, name);
    return 0;
  }
  if (scan == 3) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Multiple in-line mnemonic for component: %ws", name);
  }
  ZelWchar mnemonic = 0;
  bool from_label = false;
  if (!has_explicit) {
    if (inline_mnemonic == 0) {
      _uif_print_diagnostic(UIF_DIAG_ERROR,
                            "No mnemonic for component: %ws (must have mnemonic in menu)", name);
      return 0;
    }
    mnemonic = inline_mnemonic;
    from_label = true;
  } else if (inline_mnemonic != 0) {
    // The in-line marker wins over the explicit mnemonic, since the label already shows it.
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "Mnemonic defined in-line and explicitly for component: %ws", name);
    mnemonic = inline_mnemonic;
    from_label = true;
  } else {
    mnemonic = explicit_mnemonic[0];
  }
  // Checked before the label is touched, for in-line and explicit mnemonics alike.
  if (not_unique(parent, mnemonic)) {
    ZelWchar shown[2] = {mnemonic, 0};
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Mnemonic: %ws, for component: %ws, not unique in menu",
                          shown, name);
    _uif_mnemonic_strip(*label);
    return 0;
  }
  if (from_label) return 1;
  // Place the explicit mnemonic in the label: that character, else its
  // upper then its lower case.
  const ZelWchar* found = zel_wstrchr(*label, mnemonic);
  if (found == nullptr) found = zel_wstrchr(*label, upper(mnemonic));
  if (found == nullptr) found = zel_wstrchr(*label, lower(mnemonic));
  ZelWchar* placed = nullptr;
  if (found != nullptr) {
    placed = insert_marker(*label, static_cast<int32_t>(found - *label));
  } else if (zel_get_lang_code() == ZEL_LANG_JAPANESE) {
    placed = append_marker(*label, mnemonic);
  } else {
    ZelWchar shown[2] = {mnemonic, 0};
    _uif_print_diagnostic(UIF_DIAG_ERROR,
                          "Label: %ws, does not contain mnemonic: %ws, for component: %ws",
                          *label, shown, name);
    return 0;
  }
  if (placed == nullptr) return 0;
  // The old label is released only now because the new one was built from it; if that allocation
  // failed, the caller still has the old text.
  rlsmem(*label);
  *label = placed;
  return 1;
}

// Translates the label and then has _uif_mnemonic_define check and place the mnemonic. In raw
// translation mode the label stays as written and nothing is checked.
int _uif_res_mnemonic(uifComponent* parent, int32_t class_id, const ZelWchar* name,
                      ZelWchar** label, const ZelWchar* explicit_mnemonic) {
  if (get_text_translation_mode() == TEXT_TRANSLATION_RAW) return 1;
  if (label == nullptr || *label == nullptr) return 0;
  ZelWchar derived[2] = {0, 0};
  const ZelWchar* mnemonic = explicit_mnemonic;
  // A Japanese translation without a marker borrows the mnemonic of the base text. It is then
  // handled as an explicit one, so a translation lacking that letter gets it appended in
  // parentheses. Both texts are picked out of the untranslated label, so this must come before the
  // label is replaced below.
  if ((mnemonic == nullptr || mnemonic[0] == 0) && zel_get_lang_code() == ZEL_LANG_JAPANESE) {
    ZelWchar* translation = text_translation_pick(*label, TEXT_TRANSLATION_ONLY);
    ZelWchar found = 0;
    if (translation != nullptr) _uif_mnemonic_scan(translation, &found, 0);
    rlsmem(translation);
    if (found == 0) {
      ZelWchar* base = text_translation_pick(*label, TEXT_TRANSLATION_BASE);
      if (base != nullptr) _uif_mnemonic_scan(base, &derived[0], 0);
      rlsmem(base);
      if (derived[0] != 0) mnemonic = derived;
    }
  }
  ZelWchar* translated = _uif_res_translate(*label);
  if (translated != nullptr) {
    rlsmem(*label);
    *label = translated;
  }
  int ok = _uif_mnemonic_define(parent, class_id, name, label, mnemonic);
  if (!ok) {
    // Adds the line number, which the messages of _uif_mnemonic_define do not give.
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Error in definition of mnemonic on line: %d",
                          _uif_res_line_number());
  }
  return ok;
}
