// The diagnostic printer with its levels and fatal stops, the colour
// database allocated through the back end, and the font cache.
#include "uif/uifsrc/uifdiag.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/fatal.h"
#include "foundation/getmem.h"
#include "foundation/print.h"
#include "foundation/strlist.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "platform/base.h"
#include "uif/uifsrc/uifbackend.h"

namespace {

// ---- Diagnostics ----

int32_t s_level = -1;  // read on first use
constexpr size_t kDiagRoom = 1024;
uifTrailErrorMark s_error_mark = nullptr;

// A kind outside the five known ones still gets a prefix, so it prints from level 2 upwards; at
// level 1 printed_at drops it.
const char* prefix_of(int32_t kind) {
  switch (kind) {
    case UIF_DIAG_MESSAGE: return "UIF MESSAGE: ";
    case UIF_DIAG_WARNING: return "UIF WARNING: ";
    case UIF_DIAG_ERROR: return "UIF *ERROR*: ";
    case UIF_DIAG_TRAIL_ERROR: return "UIF TRAIL_ERROR: ";
    case UIF_DIAG_PLAIN: return "";
    default: return "UIF: ";
  }
}

// Level 1 passes kinds 1 to 3 only, so plain text (kind 4) and messages (kind 0) need level 2 or
// higher.
bool printed_at(int32_t level, int32_t kind) {
  if (level <= 0) return false;
  if (level == 1) return kind >= UIF_DIAG_WARNING && kind <= UIF_DIAG_TRAIL_ERROR;
  return true;
}

// Called after printing, so the text is out before the program stops. A trail error does not stop
// it at either level.
bool ends_at(int32_t level, int32_t kind) {
  if (level == 3) return kind == UIF_DIAG_ERROR;
  if (level == 4) return kind == UIF_DIAG_WARNING || kind == UIF_DIAG_ERROR;
  return false;
}

// ---- Colours ----

struct ColorEntry {
  int32_t kind;
  // Owned by the entry: duplicated in _uif_color_define and released in _uif_colors_init.
  ZelWchar* name;
  int32_t rgb[3];
  // Stays 0 until _uif_color_allocate succeeds for this entry.
  intptr_t pixel;
};

// A colour's identifier is its index here. Entries are only appended, so an identifier holds until
// _uif_colors_init empties the array.
ColorEntry* s_colors = nullptr;  // xarray
bool s_colors_locked = false;

// The pointer leads into the array, which an append may move; keep the identifier, not the
// pointer, across a define.
ColorEntry* color_at(int32_t identifier) {
  if (identifier < 0 || identifier >= _uif_colors_count()) return nullptr;
  return &s_colors[identifier];
}

// Components run from 0 to 100 inclusive, not to 255.
bool rgb_in_range(const int32_t* rgb) {
  for (int i = 0; i < 3; i++) {
    if (rgb[i] < 0 || rgb[i] > 100) return false;
  }
  return true;
}

// ---- Fonts ----

struct FontEntry {
  char* name;
  intptr_t handle;
};

FontEntry* s_fonts = nullptr;  // xarray

// In bytes. A name of 127 units needs 127 * 4 + 1 = 509 and fits; one of 128 needs 513 and goes to
// allocated memory.
constexpr int32_t kFontNameRoom = 512;

// 0 can stand for a miss because _uif_load_font never stores a zero handle. The match is
// case-sensitive.
intptr_t cached_font(const char* name) {
  int32_t n = s_fonts == nullptr ? 0 : XAR_COUNT(&s_fonts);
  for (int32_t i = 0; i < n; i++) {
    if (std::strcmp(s_fonts[i].name, name) == 0) return s_fonts[i].handle;
  }
  return 0;
}

}  // namespace

int32_t _uif_debug_level() {
  const char* text = win_getenv("UIF_DEBUG_LEVEL");
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  // The whole text must be a number: "2x" leaves end on the x and gives 0, as does "5", which is
  // out of range.
  if (end == text || *end != '\0' || value < 0 || value > 4) return 0;
  return static_cast<int32_t>(value);
}

void _uif_diag_reset_level() { s_level = -1; }

uifTrailErrorMark _uif_set_trail_error_mark(uifTrailErrorMark mark) {
  uifTrailErrorMark previous = s_error_mark;
  s_error_mark = mark;
  return previous;
}

void _uif_vprint_diagnostic(int32_t kind, const char* format, va_list arguments) {
  // Playback must hear of every error, or a failed step passes at level 0.
  if ((kind == UIF_DIAG_ERROR || kind == UIF_DIAG_TRAIL_ERROR) && s_error_mark != nullptr) {
    s_error_mark();
  }
  // Negative means not read yet. _uif_debug_level never answers a negative, so the environment is
  // read once until _uif_diag_reset_level.
  if (s_level < 0) s_level = _uif_debug_level();
  if (s_level == 0 || format == nullptr) return;
  // Formatted into a buffer of its own: the engine's shared buffer may hold
  // one of the arguments.
  char local[kDiagRoom];
  char* text = local;
  va_list again;
  // The first formatting pass uses up arguments, so the second pass for long text needs its own
  // copy.
  va_copy(again, arguments);
  int32_t length = zel_vsnprintf(local, sizeof local, format, arguments);
  // A length equal to the buffer size is already cut short, since the terminator needs a byte:
  // 1024 characters take an allocation of 1025.
  if (length >= static_cast<int32_t>(sizeof local)) {
    text = static_cast<char*>(getmem(length + 1));
    if (text != nullptr) zel_vsnprintf(text, length + 1, format, again);
  }
  va_end(again);
  if (length < 0 || text == nullptr) return;
  if (printed_at(s_level, kind)) {
    std::fputs(prefix_of(kind), stderr);
    std::fputs(text, stderr);
    // Callers may end their format with a newline or not; each diagnostic still ends its line.
    if (length == 0 || text[length - 1] != '\n') std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  if (text != local) rlsmem(text);
  if (ends_at(s_level, kind)) zel_fatal_exit();
}

void _uif_print_diagnostic(int32_t kind, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  _uif_vprint_diagnostic(kind, format, arguments);
  va_end(arguments);
}

// Names go before the array that holds them. Identifiers handed out earlier are void afterwards,
// and the database is open for definitions again.
void _uif_colors_init() {
  int32_t n = _uif_colors_count();
  for (int32_t i = 0; i < n; i++) rlsmem(s_colors[i].name);
  if (s_colors != nullptr) XAR_FREE(&s_colors);
  s_colors_locked = false;
}

void _uif_colors_lock() { s_colors_locked = true; }

int32_t _uif_colors_count() { return s_colors == nullptr ? 0 : XAR_COUNT(&s_colors); }

int32_t _uif_color_find(const ZelWchar* name) {
  if (name == nullptr) return -1;
  int32_t n = _uif_colors_count();
  for (int32_t i = 0; i < n; i++) {
    if (zel_wstricmp(s_colors[i].name, name) == 0) return i;
  }
  return -1;
}

intptr_t _uif_color_pixel(int32_t identifier) {
  ColorEntry* entry = color_at(identifier);
  return entry == nullptr ? 0 : entry->pixel;
}

int32_t _uif_color_kind(int32_t identifier) {
  ColorEntry* entry = color_at(identifier);
  return entry == nullptr ? 0 : entry->kind;
}

// Answers the new or existing identifier, or -1. The lock is tested first, so while locked even a
// known name is refused.
int32_t _uif_color_define(int32_t kind, const ZelWchar* name, const int32_t* rgb) {
  if (s_colors_locked) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Color database is locked\n");
    return -1;
  }
  if (name == nullptr || (kind == UIF_COLOR_RGB && rgb == nullptr)) return -1;
  if (kind == UIF_COLOR_RGB && !rgb_in_range(rgb)) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Invalid RGB (%d,%d,%d) for color %ws\n", rgb[0],
                          rgb[1], rgb[2], name);
    return -1;
  }
  // A name already present keeps its first kind and components; the new ones are ignored. Names
  // compare without regard to case.
  int32_t known = _uif_color_find(name);
  if (known >= 0) return known;
  ColorEntry entry{kind, zel_wstrdup(name), {0, 0, 0}, 0};
  if (entry.name == nullptr) return -1;
  if (kind == UIF_COLOR_RGB) std::memcpy(entry.rgb, rgb, sizeof entry.rgb);
  // Once appended, the array owns the duplicated name; on failure it is still ours to release.
  if (xar_alloc_or_append(&s_colors, 1, sizeof(ColorEntry), 8, &entry) == nullptr) {
    rlsmem(entry.name);
    return -1;
  }
  return _uif_colors_count() - 1;
}

// Expects one lead character and three groups of three digits: "#100050000" gives 100, 50 and 0.
// The range is left to _uif_color_define.
int _uif_parse_rgb(const ZelWchar* text, int32_t* rgb) {
  if (text == nullptr || zel_wstrlen(text) != 10) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Invalid rgb value %ws\n",
                          text != nullptr ? text : u"");
    return 0;
  }
  for (int i = 0; i < 3; i++) {
    // Group i starts at 1 + 3 * i, so the second takes characters 4 to 6; the added 0 ends the
    // string for zel_wtoi.
    ZelWchar part[4] = {text[1 + 3 * i], text[2 + 3 * i], text[3 + 3 * i], 0};
    rgb[i] = zel_wtoi(part);
  }
  return 1;
}

int _uif_color_resource(const ZelWchar* which, const ZelWchar* value, int32_t* pair) {
  int side = -1;
  if (which != nullptr && zel_wstricmp(which, u"foreground") == 0) side = 0;
  if (which != nullptr && zel_wstricmp(which, u"background") == 0) side = 1;
  if (side < 0) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Invalid resource value %ws\n",
                          which != nullptr ? which : u"");
    return 0;
  }
  int32_t identifier = -1;
  int32_t rgb[3];
  if (value != nullptr && value[0] == '#' && _uif_parse_rgb(value, rgb)) {
    // The text itself serves as the name, so the same value given twice yields one identifier.
    identifier = _uif_color_define(UIF_COLOR_RGB, value, rgb);
  }
  // Also reached by a '#' value that did not parse or define: "#fff" has the wrong length and is
  // entered as a named colour.
  if (identifier < 0 && value != nullptr) identifier = _uif_color_define(UIF_COLOR_NAMED, value,
                                                                         nullptr);
  if (identifier < 0) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Invalid color value %ws\n",
                          value != nullptr ? value : u"");
    return 0;
  }
  // Slot 0 is foreground, 1 background; the other slot is left alone, so two calls can fill one
  // pair.
  if (pair != nullptr) pair[side] = identifier;
  return 1;
}

int _uif_color_allocate(int32_t identifier) {
  ColorEntry* entry = color_at(identifier);
  if (entry == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Invalid color id %d\n", identifier);
    return 1;
  }
  const uifBackend* backend = _uif_backend();
  intptr_t pixel = 0;
  // A missing back end or hook counts as a failed allocation and leaves the stored pixel
  // unchanged.
  int ok = backend != nullptr && backend->NtAllocColor != nullptr &&
           backend->NtAllocColor(entry->kind, entry->name, entry->rgb, &pixel) != 0;
  if (ok) {
    s_colors[identifier].pixel = pixel;
  } else {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Unable to allocate color %ws\n", entry->name);
  }
  return 1;
}

intptr_t _uif_load_font(const ZelWchar* name) {
  if (name == nullptr || zel_wstricmp(name, u"System") == 0) return 0;
  // wstostr writes up to 4 bytes a unit; a longer name gets its own buffer.
  char local[kFontNameRoom];
  int32_t need = zel_wstrlen(name) * 4 + 1;
  char* narrow = need <= kFontNameRoom ? local : static_cast<char*>(getmem(need));
  if (narrow == nullptr) return 0;
  wstostr(narrow, name);
  intptr_t handle = cached_font(narrow);
  if (handle == 0) {
    const uifBackend* backend = _uif_backend();
    if (backend != nullptr && backend->NtGetFontByNameStr != nullptr) {
      handle = backend->NtGetFontByNameStr(narrow);
    }
    if (handle != 0) {
      FontEntry entry{zel_strdup(narrow), handle};
      if (entry.name != nullptr) xar_alloc_or_append(&s_fonts, 1, sizeof(FontEntry), 8, &entry);
    } else {
      // Being of the error kind, this reaches the playback's mark and ends the program at levels 3
      // and 4.
      _uif_print_diagnostic(UIF_DIAG_ERROR, "Could not load font %ws", name);
    }
  }
  if (narrow != local) rlsmem(narrow);
  return handle;
}

// The inherit bit is ignored on both sides, and the last matching attribute wins. With no match
// the name stays null and the answer is 0.
intptr_t _uif_font_from_attributes(int32_t attribute, const uifAttribute* array, int32_t count) {
  const ZelWchar* name = nullptr;
  int32_t wanted = attribute & ~UIF_INHERIT_BIT;
  for (int32_t i = 0; array != nullptr && i < count; i++) {
    if ((array[i].id & ~UIF_INHERIT_BIT) == wanted) {
      name = reinterpret_cast<const ZelWchar*>(array[i].value);
    }
  }
  return _uif_load_font(name);
}

void _uif_fonts_reset() {
  int32_t n = s_fonts == nullptr ? 0 : XAR_COUNT(&s_fonts);
  for (int32_t i = 0; i < n; i++) rlsmem(s_fonts[i].name);
  if (s_fonts != nullptr) XAR_FREE(&s_fonts);
}
