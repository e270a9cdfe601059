// uif_manage_text: the items of lists, option menus, panels, text areas
// and tables from strings or from a text file, read by lines or tokens
// with every line bounded.
#include "uif/uifsrc/uiftext.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/pathforms.h"
#include "files/vqd.h"
#include "foundation/getmem.h"
#include "foundation/wstring.h"
#include "foundation/wtext.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifextreg.h"

namespace {

// The text of the last file read lives in s_read, and s_read_pointers is the view of it handed to
// callers. Any change to s_read can move its strings, so the pointers count only after publish()
// has run and only until the next read or reset.
std::vector<std::u16string> s_read;
std::vector<ZelWchar*> s_read_pointers;

// Closes the stream on every way out of the reader, including early returns; a null stream is left
// alone.
struct FileCloser {
  FILE* stream;
  ~FileCloser() {
    if (stream != nullptr) std::fclose(stream);
  }
};

// One line without its line end, at most UIF_TEXT_LINE_MAX characters: a
// longer line is cut with a warning and its rest is skipped, so it never
// becomes a further entry. False at the end of the file.
bool read_line(FILE* stream, std::u16string* line, int32_t number) {
  // Two extra places hold the newline and the terminator, so a line of exactly 2047 characters
  // still arrives with its newline in one call. 2048 characters without a newline therefore prove
  // that the line is too long.
  ZelWchar buffer[UIF_TEXT_LINE_MAX + 2];
  line->clear();
  if (zel_fgetws(buffer, UIF_TEXT_LINE_MAX + 2, stream) == nullptr) return false;
  line->assign(buffer);
  bool ended = !line->empty() && line->back() == u'\n';
  if (ended) line->pop_back();
  // A missing newline alone is no proof of a long line: the last line of a file may simply end
  // without one, and is kept whole up to 2047 characters.
  if (!ended && line->size() > static_cast<size_t>(UIF_TEXT_LINE_MAX)) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "uif_manage_text: line %d longer than %d characters; truncated", number,
                          UIF_TEXT_LINE_MAX);
    line->resize(UIF_TEXT_LINE_MAX);
    // Reads on in buffer-sized pieces until one ends in a newline or the file ends, so that the
    // next call starts at a true line start.
    while (zel_fgetws(buffer, UIF_TEXT_LINE_MAX + 2, stream) != nullptr) {
      size_t n = static_cast<size_t>(zel_wstrlen(buffer));
      if (n > 0 && buffer[n - 1] == u'\n') break;
    }
  }
  if (!line->empty() && line->back() == u'\r') line->pop_back();
  return true;
}

bool blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

void add_token(std::u16string token) {
  if (token.size() > static_cast<size_t>(UIF_TEXT_LINE_MAX)) token.resize(UIF_TEXT_LINE_MAX);
  s_read.push_back(std::move(token));
}

// Appends the tokens of one line to s_read. For example, one "two words" "a""b" gives three
// tokens: one, then two words, then a"b. A quote inside an unquoted run is an ordinary character,
// and an empty pair of quotes gives an empty token.
void tokens_of(const std::u16string& line) {
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && blank(line[i])) i++;
    // Without this test, blanks at the end of a line would add an empty token.
    if (i >= line.size()) break;
    std::u16string token;
    if (line[i] != u'"') {
      while (i < line.size() && !blank(line[i])) token += line[i++];
      add_token(std::move(token));
      continue;
    }
    // Quoted pieces that touch form one token, joined by a quote.
    bool first = true;
    while (i < line.size() && line[i] == u'"') {
      if (!first) token += u'"';
      first = false;
      size_t close = line.find(u'"', i + 1);
      // An unclosed quote takes everything up to the end of the line, blanks included.
      size_t end = close == std::u16string::npos ? line.size() : close;
      token.append(line, i + 1, end - i - 1);
      i = close == std::u16string::npos ? line.size() : close + 1;
    }
    add_token(std::move(token));
  }
}

void publish() {
  s_read_pointers.clear();
  for (std::u16string& text : s_read) s_read_pointers.push_back(text.data());
}

bool is_panel_or_text(int32_t k) {
  return k == UIF_INPUT_PANEL || k == UIF_PROMPT || k == UIF_TEXT_AREA || k == UIF_DISPLAY_PANEL;
}

}  // namespace

int32_t _uif_text_file_read(const char* name, int32_t mode, ZelWchar* const** strings) {
  s_read.clear();
  // Publishing the emptied list first means that a failed read leaves the caller with a count of 0
  // and no pointers into the previous file's text.
  publish();
  *strings = s_read_pointers.data();
  if (name == nullptr || std::strlen(name) >= static_cast<size_t>(UIF_TEXT_NAME_MAX)) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_manage_text: Invalid file name");
    return 0;
  }
  if (mode != 0 && mode != 1) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_manage_text: invalid file access mode selected: %d",
                          mode);
    return 0;
  }
  std::u16string wide(std::strlen(name) + 1, u'\0');
  strtows(wide.data(), name);
  FileCloser file{zel_vqd_fopen(wide.c_str(), -1, "r")};
  if (file.stream == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif_manage_text: failed to read file %ws", wide.c_str());
    return 0;
  }
  std::u16string line;
  for (int32_t number = 1; read_line(file.stream, &line, number); number++) {
    // By lines, an empty line is an item of its own; by tokens, it adds nothing.
    if (mode == 1) {
      s_read.push_back(line);
    } else {
      tokens_of(line);
    }
  }
  publish();
  *strings = s_read_pointers.data();
  return static_cast<int32_t>(s_read.size());
}

// A null text gives null, and a null component gives a plain copy. The caller releases the result
// with rlsmem. Every direction other than 1 converts to backslashes.
ZelWchar* _uif_component_text_copy(uifComponent* component, const ZelWchar* text, int32_t kind,
                                   int32_t direction) {
  if (text == nullptr) return nullptr;
  bool path = component != nullptr && ((kind == 1 && component->path_form_label) ||
                                       (kind == 2 && component->path_form_value));
  if (!path) return _uif_dup_wstring(text);
  return _uif_dup_wstring(direction == 1 ? zel_path_backslash_to_slash(text)
                                         : zel_path_slash_to_backslash(text));
}

// Gathers the texts first, then finds the component and picks the attributes that fit its class,
// and finally makes one modify call. An unreadable file gives no texts, and the component is still
// modified, with no items.
int uif_manage_text(const char* device, const char* component, int editable, int32_t count,
                    const void* strings, const uifAttribute* options, int32_t option_count) {
  int32_t mode = 1;
  std::vector<uifAttribute> passed;
  for (int32_t i = 0; options != nullptr && i < option_count; i++) {
    // The access mode steers only the file reading here, so it is taken out of the options that go
    // on to the component; without it a file is read by lines.
    if (options[i].id == UIF_OPT_FILE_ACCESS_MODE) {
      mode = static_cast<int32_t>(options[i].value);
    } else {
      passed.push_back(options[i]);
    }
  }
  passed.push_back({UIF_ATTR_EDITABLE, editable, 0});
  std::vector<std::u16string> texts;
  bool from_file = count == -1;
  if (from_file) {
    ZelWchar* const* read = nullptr;
    int32_t n = _uif_text_file_read(static_cast<const char*>(strings), mode, &read);
    // Copied out of the shared list, so a later file read cannot change the items under way.
    for (int32_t i = 0; i < n; i++) texts.emplace_back(read[i]);
  } else {
    const auto* given = static_cast<const ZelWchar* const*>(strings);
    for (int32_t i = 0; given != nullptr && i < count; i++) {
      // A null entry becomes an empty item, which keeps the later items at their positions.
      std::u16string text = given[i] != nullptr ? given[i] : u"";
      if (text.size() > static_cast<size_t>(UIF_TEXT_STRING_MAX)) {
        text.resize(UIF_TEXT_STRING_MAX);
        _uif_print_diagnostic(UIF_DIAG_WARNING,
                              "uif_manage_text: String suspiciously long (len>%d); truncated:\n%ws",
                              UIF_TEXT_STRING_MAX, text.c_str());
      }
      texts.push_back(std::move(text));
    }
  }
  uifComponent* c =
      device != nullptr ? _uif_find_component(device, component, UIF_SPACE_LIVE) : nullptr;
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "uif_manage_text: component (%s,%s) not found",
                          device != nullptr ? device : "(null)",
                          component != nullptr ? component : "(null)");
    return 4;
  }
  // These pointers borrow from texts or from owned, so neither may change until the component has
  // been modified.
  std::vector<ZelWchar*> lines;
  std::vector<ZelWchar*> owned;
  int32_t k = c->class_id;
  if (k == UIF_INPUT_TABLE) {
    for (std::u16string& text : texts) lines.push_back(text.data());
    return _uif_ext_manage_text(c, lines.data(), static_cast<int32_t>(lines.size()),
                                passed.data(), static_cast<int32_t>(passed.size()));
  }
  ZelWchar** pairs = nullptr;  // the item list of a file: names and labels
  if (k == UIF_OPTION_BUTTON || k == UIF_LIST) {
    for (std::u16string& text : texts) lines.push_back(text.data());
    if (from_file) {
      for (ZelWchar* line : lines) xar_alloc_or_append(&pairs, 1, sizeof line, 8, &line);
      // Taken only after the loop, because each append may set or move the array that pairs points
      // at.
      passed.push_back({UIF_ATTR_ITEM_LIST, reinterpret_cast<intptr_t>(pairs), 0});
    } else {
      passed.push_back({UIF_ATTR_ITEM_ARRAY, reinterpret_cast<intptr_t>(lines.data()), 0});
      passed.push_back({UIF_ATTR_ITEM_COUNT, static_cast<intptr_t>(lines.size()), 0});
    }
  } else if (is_panel_or_text(k)) {
    for (std::u16string& text : texts) {
      // Kind 2 with direction 0 gives the native backslash form if the component's values are
      // paths; otherwise it is a plain copy.
      ZelWchar* copy = _uif_component_text_copy(c, text.c_str(), 2, 0);
      owned.push_back(copy);
      lines.push_back(copy);
    }
    passed.push_back({UIF_ATTR_ITEM_ARRAY, reinterpret_cast<intptr_t>(lines.data()), 0});
    passed.push_back({UIF_ATTR_ITEM_COUNT, static_cast<intptr_t>(lines.size()), 0});
  } else {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "uif_manage_text: component type not supported on (%s,%s)", device,
                          component != nullptr ? component : device);
    return 4;
  }
  int done = _uif_component_modify(c, passed.data(), static_cast<int32_t>(passed.size()));
  // The copies and the item list are released as soon as the modify call returns, so that call
  // must not keep pointers to them.
  for (ZelWchar* copy : owned) rlsmem(copy);
  if (pairs != nullptr) XAR_FREE(&pairs);
  return done ? 0 : 4;
}

void _uif_text_reset() {
  s_read.clear();
  s_read_pointers.clear();
}
