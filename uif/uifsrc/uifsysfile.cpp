// The system and defaults files: finding them along the resource search
// path, their sections and directives, translation lines, default-value
// lines with their platform qualifiers, and the system values.
#include "uif/uifsrc/uifsysfile.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/pathforms.h"
#include "foundation/getmem.h"
#include "foundation/strutil.h"
#include "foundation/wstring.h"
#include "foundation/wtext.h"
#include "messages/restext.h"
#include "messages/zelguide.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifconv.h"
#include "uif/uifsrc/uifdefaults.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uiflex.h"
#include "uif/uifsrc/uifread.h"
#include "uif/uifsrc/uifsearch.h"
#include "uif/uifsrc/uifseam.h"

namespace {

// Reads the first system or defaults file found among a few candidate names and turns its lines
// into translations, defaults and system values. A system file is divided into sections by percent
// directives, and the open section decides which handler gets a line; a defaults file has no
// sections, and each of its lines goes straight to the default-value handler. Handlers work on
// their own copy of the line, since splitting it into tokens needs writable text. A faulty line is
// dropped, usually with a warning, and reading goes on. System values stay in a table that owns
// their texts.
constexpr int32_t kNameMax = 255;  // a candidate name, without its extension

// Each closing directive is its opening one plus 1, and read_lines depends on it: section 3 is
// closed by 4, and a stray 6 is reported as lacking the name of 5. New pairs must keep this
// numbering.
enum Directive : int32_t {
  kNone = 0,
  kTranslations = 1,
  kEndTranslations = 2,
  kDefaultValues = 3,
  kEndDefaultValues = 4,
  kSystemValues = 5,
  kEndSystemValues = 6,
};

struct DirectiveRow {
  const char* name;
  int32_t number;
};
constexpr DirectiveRow kDirectives[] = {
    {"%translations", kTranslations},   {"%endtranslations", kEndTranslations},
    {"%default_values", kDefaultValues}, {"%end_default_values", kEndDefaultValues},
    {"%system_values", kSystemValues},   {"%end_system_values", kEndSystemValues},
};

const char* directive_name(int32_t number) {
  for (const DirectiveRow& row : kDirectives) {
    if (row.number == number) return row.name;
  }
  return "";
}

int32_t directive_of(const ZelWchar* word) {
  for (const DirectiveRow& row : kDirectives) {
    // Case is ignored. A null word, as from a line without tokens, gives kNone.
    if (word != nullptr && zel_wstricmp_str(word, row.name) == 0) return row.number;
  }
  return kNone;
}

// The system-value table: a name, its value and the handler that parses it.
struct SystemValue {
  const char* name;
  ZelWchar* value;
  bool (*handler)(SystemValue* row, ZelWchar* word);
};

void replace_value(SystemValue* row, ZelWchar* text) {
  // Takes over the new text and releases the old, so pointers handed out earlier by
  // _uif_get_system_value end here.
  rlsmem(row->value);
  row->value = text;
}

bool parse_trail_dir(SystemValue* row, ZelWchar* word) {
  if (word == nullptr || word[0] == 0) return false;
  ZelWchar resolved[ZEL_PATHFORM_SIZE] = {0};
  // The path is resolved before the row is touched, so a bad directory leaves the earlier value in
  // place.
  if (!zel_resolve_dir_path(word, resolved)) return false;
  replace_value(row, copy_of_ws(resolved));
  return row->value != nullptr;
}

bool parse_help_name(SystemValue* row, ZelWchar* word) {
  if (word == nullptr || word[0] == 0) return false;
  replace_value(row, copy_of_ws(word));
  // The guide takes a narrow name, so the word is converted with up to four bytes per wide unit
  // and a terminator.
  std::vector<char> narrow(static_cast<size_t>(zel_wstrlen(word)) * 4 + 1);
  wstostr(narrow.data(), word);
  zelguide_set_app_name(narrow.data());
  return row->value != nullptr;
}

// The rows change at run time. Adding a system value takes a row here and a handler; the line
// reader, the query and the reset all walk the table.
SystemValue s_values[] = {
    {"trail_dir", nullptr, &parse_trail_dir},
    {"help_application_name", nullptr, &parse_help_name},
};

// The attribute codes that a default line may set; others are refused as invalid even when the
// attribute name is known. 307 is also the id that the conflict list in uifshortkey.cpp looks for
// in the global defaults.
constexpr int32_t kAccepted[] = {80, 81, 82, 83, 283, 288, 289, 290, 291,
                                 292, 293, 294, 305, 306, 307, 10253};

bool accepted(int32_t code) {
  for (int32_t c : kAccepted) {
    if (c == code) return true;
  }
  return false;
}

int32_t line_number() { return _uif_res_line_number(); }

bool blank(const ZelWchar* line) {
  // An empty line counts as blank. The line itself must not be null.
  for (const ZelWchar* p = line; *p != 0; p++) {
    if (*p != u' ' && *p != u'\t' && *p != u'\r' && *p != u'\n') return false;
  }
  return true;
}

// The first word of a text (owned), none when it has none.
ZelWchar* first_word(const ZelWchar* text) {
  if (text == nullptr) return nullptr;
  // The token has to be a copy because the working text ends with this function. The caller
  // releases it.
  std::u16string work(text);
  ZelWchar* cursor = work.data();
  return _uif_res_token_copy(&cursor);
}

void translation_line(const ZelWchar* line) {
  std::u16string work(line);
  ZelWchar* cursor = work.data();
  ZelWchar* w1 = _uif_res_token(&cursor);
  if (w1 == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "Bad start token on translation line in defaults file on line %0d.",
                          line_number());
    return;
  }
  ZelWchar* source = nullptr;
  ZelWchar* translated = nullptr;
  // The two-part form is tried first. Otherwise two words are needed: a line of Open Ouvrir gives
  // the source Open and the translation Ouvrir, and further words are ignored.
  ZelWchar* part = text_translation_pick(w1, TEXT_TRANSLATION_ONLY);
  if (part != nullptr) {
    // One word in the two-part form carries the text and its translation.
    ZelWchar* base = text_translation_pick(w1, TEXT_TRANSLATION_BASE);
    source = first_word(base);
    translated = first_word(part);
    rlsmem(base);
    rlsmem(part);
  } else {
    ZelWchar* w2 = _uif_res_token(&cursor);
    if (w2 != nullptr) {
      source = copy_of_ws(w1);
      translated = copy_of_ws(w2);
    }
  }
  // Covers a missing second word as well as a two-part word with an empty half, as both leave one
  // of the texts null.
  if (source == nullptr || translated == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Bad translation string on line %0d. in defaults file",
                          line_number());
  } else if (!_uif_add_translation(source, translated)) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "Failed to add translation on line %0d to translation table.",
                          line_number());
  }
  // Both texts are released here on every path past the first check, whether or not the
  // translation was added.
  rlsmem(source);
  rlsmem(translated);
}

void system_value_line(const ZelWchar* line) {
  std::u16string work(line);
  ZelWchar* cursor = work.data();
  ZelWchar* name = _uif_res_token(&cursor);
  // A name without a value still reaches its handler, which refuses the null word, so the warning
  // is about parsing and not about an unknown name.
  ZelWchar* value = name != nullptr ? _uif_res_token(&cursor) : nullptr;
  SystemValue* row = nullptr;
  for (SystemValue& candidate : s_values) {
    if (name != nullptr && zel_wstricmp_str(name, candidate.name) == 0) row = &candidate;
  }
  if (row == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Unrecognised system parameter on line %d: %ws",
                          line_number(), line);
    return;
  }
  if (!row->handler(row, value)) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Failed to parse system parameter from line \"%ws\"",
                          line);
  }
}

// The value text of a default line: a quoted token, or the rest of the
// line without its trailing blanks.
std::u16string value_text(ZelWchar* rest, bool* ok) {
  *ok = true;
  rest = _uif_res_skip_blanks(rest);
  if (rest == nullptr) return u"";
  if (*rest == u'"') {
    ZelWchar* token = _uif_res_token(&rest);
    // Only a quoted text that yields no token clears the flag. A missing value gives an empty text
    // with the flag still set, so callers must test both.
    if (token == nullptr) *ok = false;
    return token != nullptr ? std::u16string(token) : u"";
  }
  std::u16string text(rest);
  // Inner blanks stay: an unquoted Red Green followed by two spaces gives Red Green. Trailing
  // blanks that matter have to be quoted.
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t' || text.back() == u'\r')) {
    text.pop_back();
  }
  return text;
}

// Lines of one file; `system` tells the sections of a system file from the
// plain lines of a defaults file.
void read_lines(FILE* stream, bool system) {
  std::vector<ZelWchar> buffer(UIF_RES_LINE_SIZE);
  _uif_res_line_reset();
  int32_t section = kNone;
  while (_uif_res_read_line(stream, buffer.data(), UIF_RES_LINE_SIZE)) {
    const ZelWchar* line = buffer.data();
    if (_uif_res_is_comment(line) || blank(line)) continue;
    // Percent directives have no meaning in a defaults file and are passed on like other lines.
    if (!system) {
      _uif_defaults_line(line);
      continue;
    }
    // The directive test consumes a copy, so that the section handlers below still get the whole
    // line.
    std::u16string work(line);
    ZelWchar* cursor = work.data();
    ZelWchar* w1 = _uif_res_token(&cursor);
    int32_t directive = directive_of(w1);
    // Extra words after a directive bring a warning only; the directive still takes effect.
    if (directive != kNone && _uif_res_token(&cursor) != nullptr) {
      _uif_print_diagnostic(UIF_DIAG_WARNING,
                            "Defaults file has token(s) following the %s keyword on line %d.",
                            directive_name(directive), line_number());
    }
    if (section == kNone) {
      if (directive == kTranslations || directive == kDefaultValues ||
          directive == kSystemValues) {
        section = directive;
      } else if (directive != kNone) {
        _uif_print_diagnostic(UIF_DIAG_WARNING,
                              " %s found on line %d in system file without a preceding %s",
                              directive_name(directive), line_number(),
                              directive_name(directive - 1));
      } else {
        _uif_print_diagnostic(UIF_DIAG_WARNING, "Ignoring line %d - \"%ws\".", line_number(),
                              line);
      }
      continue;
    }
    // Only the matching end closes a section. Inside section 1 a directive 5 is warned about and
    // ignored, and the following lines are still read as translations until 2 appears.
    if (directive == section + 1) {
      section = kNone;
      continue;
    }
    if (directive != kNone) {
      if (section == kSystemValues) {
        _uif_print_diagnostic(UIF_DIAG_WARNING,
                              "Unexpected %% directive found on line %d in middle of values "
                              "section of system file: %ws",
                              line_number(), line);
      } else {
        _uif_print_diagnostic(UIF_DIAG_WARNING,
                              "Unexpected %% directive found on line %d in middle of values "
                              "section of system file.",
                              line_number());
      }
      continue;
    }
    if (section == kTranslations) {
      translation_line(line);
    } else if (section == kDefaultValues) {
      _uif_defaults_line(line);
    } else {
      system_value_line(line);
    }
  }
}

// Searches the candidates in order and reads the first found; a name
// longer than the search's buffer is never searched.
int read_first(const std::vector<std::pair<std::u16string, const char*>>& candidates, bool system) {
  for (const auto& [name, extension] : candidates) {
    // Widening character by character is enough because the extensions are plain ASCII literals.
    std::u16string ext(extension, extension + std::strlen(extension));
    FILE* stream = nullptr;
    // Empty and overlong names skip the search but get the same warning as a file that was not
    // found, and the next candidate is tried.
    if (!name.empty() && static_cast<int32_t>(name.size()) <= kNameMax) {
      ZelWchar path[256] = {0};
      stream = _uif_search_open(UIF_RESOURCE_SEARCH, name.c_str(), ext.c_str(), "r", -1, path);
    }
    if (stream == nullptr) {
      _uif_print_diagnostic(UIF_DIAG_WARNING,
                            system ? "Failed to find system file %ws%s ."
                                   : "Failed to find defaults file %0ws%s .",
                            name.c_str(), extension);
      continue;
    }
    if (system) {
      _uif_print_diagnostic(UIF_DIAG_MESSAGE, "Reading system file %ws%s .", name.c_str(),
                            extension);
    } else {
      std::u16string shown = name + ext;
      _uif_print_diagnostic(UIF_DIAG_MESSAGE, "Reading defaults file %0ws .", shown.c_str());
    }
    read_lines(stream, system);
    std::fclose(stream);
    // Finding a file is what counts: the result is 1 even if its lines were refused, and later
    // candidates are not read.
    return 1;
  }
  return 0;
}

std::u16string app_name_wide() {
  const char* app = _uif_seam_app_name();
  if (app == nullptr) return u"";
  std::vector<ZelWchar> out(std::strlen(app) + 1);
  strtows(out.data(), app);
  return std::u16string(out.data());
}

std::vector<std::pair<std::u16string, const char*>> candidates(const ZelWchar* named,
                                                               const char* own_extension,
                                                               const char16_t* fallback) {
  std::vector<std::pair<std::u16string, const char*>> list;
  // A file named explicitly comes first and has the extension .def for both kinds of file. With
  // none named and the application draw, the system file is sought as draw.sys and then
  // system.def, the defaults file as draw.def and then defaults.def.
  if (named != nullptr) list.emplace_back(std::u16string(named), ".def");
  std::u16string app = app_name_wide();
  if (!app.empty()) list.emplace_back(app, own_extension);
  list.emplace_back(fallback, ".def");
  return list;
}

}  // namespace

int _uif_read_system_file() {
  return read_first(candidates(_uif_system_file_name(), ".sys", u"system"), true);
}

int _uif_read_defaults_file() {
  return read_first(candidates(_uif_defaults_file_name(), ".def", u"defaults"), false);
}

int _uif_get_system_value(const char* name, const ZelWchar** value) {
  if (name == nullptr || value == nullptr) return 0;
  for (SystemValue& row : s_values) {
    // A known name answers 1 even while its value is null, so callers must test the value too. The
    // text still belongs to the table.
    if (zel_stricmp(name, row.name) == 0) {
      *value = row.value;
      return 1;
    }
  }
  _uif_print_diagnostic(UIF_DIAG_WARNING, "Unable to query system parameter \"%s\"", name);
  return 0;
}

void _uif_system_values_reset() {
  // Replacing with null releases each text and leaves the rows ready to be set again.
  for (SystemValue& row : s_values) replace_value(&row, nullptr);
}

void _uif_defaults_line(const ZelWchar* line) {
  if (line == nullptr) return;
  std::u16string work(line);
  ZelWchar* cursor = work.data();
  ZelWchar* specifier = _uif_res_token(&cursor);
  if (specifier == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "Line %d of the system file is not a valid defaults specifier line.",
                          line_number());
    return;
  }
  // key[.first[.second]]
  std::u16string parts[3];
  int32_t n = 0;
  for (const ZelWchar* p = specifier; *p != 0; p++) {
    // Only the first two dots split, so a.b.c.d gives a, b and c.d. Parts that are not given stay
    // empty.
    if (*p == u'.' && n < 2) {
      n++;
      continue;
    }
    parts[n] += *p;
  }
  int32_t class_id = _uif_class_id(parts[0].c_str());
  ZelWchar* attribute = nullptr;
  std::u16string key_word = parts[0];
  // A known class takes its attribute from the next word. Otherwise the first part is itself the
  // attribute and applies to the global defaults, which is how a line without a class is written.
  if (class_id > 0 && class_id != UIF_GLOBAL_DEFAULTS) {
    attribute = _uif_res_token(&cursor);
  } else {
    class_id = UIF_GLOBAL_DEFAULTS;
    attribute = key_word.data();
  }
  int32_t kind = UIF_KIND_NONE;
  int32_t code = attribute != nullptr ? _uif_attr_code(attribute, &kind) : -1;
  // A class without an attribute word arrives here with code -1 and gets the same warning, with an
  // empty name shown.
  if (code < 0 || !accepted(code)) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Invalid resource type %ws on line %d of defaults file.",
                          attribute != nullptr ? attribute : u"", line_number());
    return;
  }
  intptr_t value = 0;
  // A flag attribute takes no value: its presence is the setting, and the entry keeps 0.
  if (kind != UIF_KIND_FLAG) {
    bool ok = true;
    std::u16string text = value_text(cursor, &ok);
    if (!ok || text.empty() || !uif_cvt_ws_to_arg(text.c_str(), code, kind, &value) ||
        value == 0) {
      // A value that converts to 0 is dropped like one that fails, without a warning. The release
      // covers anything the conversion had already allocated.
      uifAttribute dropped{code, value, 0};
      _uif_attr_free_value(&dropped);
      return;
    }
  }
  uifAttribute entry{code, value, 0};
  // The two qualifiers decide the level, and a negative level means that the line is not added.
  // The entry's value is released afterwards in both cases.
  int32_t level = _uif_defaults_level(&entry, 1, parts[1].c_str(), parts[2].c_str());
  if (level >= 0) _uif_defaults_add(class_id, &entry, 1, level);
  _uif_attr_free_value(&entry);
}
