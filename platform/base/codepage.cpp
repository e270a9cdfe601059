// Win32 code pages over glibc's iconv: tables of 1252 and 932 read from iconv
// at first use, the conversions and lead-byte tests over them, and the
// console echo switch over termios.
#include "platform/codepage.h"

#include <iconv.h>
#include <termios.h>
#include <unistd.h>

#include <bit>
#include <climits>
#include <cstring>
#include <vector>

#include "handles.h"

namespace {

void set_error(DWORD error) { SetLastError(error); }

// CP_ACP stands for this page in every lookup, so changing it redirects later conversions and
// lead-byte tests that pass CP_ACP. It holds a real page number and never CP_ACP itself, because
// win_set_ansi_code_page refuses that value.
UINT s_ansi_code_page = CP_WINDOWS_1252;

// The injected failure: calls still to pass, or -1 for none.
int s_inject_after = -1;
DWORD s_inject_error = 0;

// Counts down once per conversion call, in either direction, and fires a single time. With a count
// of 2, two calls pass while the counter goes 2, 1, 0; the third fails with the stored error and
// sets the counter to -1, so the fourth passes again.
bool injected_failure() {
  if (s_inject_after < 0) return false;
  if (s_inject_after > 0) {
    s_inject_after--;
    return false;
  }
  s_inject_after = -1;
  set_error(s_inject_error);
  return true;
}

// What a code page is made of, beyond what iconv reads.
struct ByteFix {
  BYTE byte;
  WCHAR unit;
};

// The fixed facts of one page. The lead ranges decide how the tables are built as well as what the
// lead-byte tests answer, so both follow from this one record.
struct CodePageInfo {
  UINT number;
  const char* iconv_name;
  BYTE lead_ranges[2][2];  // inclusive ranges of lead bytes; {0, 0} for none
  WCHAR default_unit;      // stands for an invalid sequence
  const ByteFix* fixes;    // single bytes iconv leaves undefined
  int fix_count;
};

// Each entry works in both directions: the byte decodes to the unit and the unit encodes to the
// byte, but only where iconv left the place empty. The fix_count in the page's record has to match
// the number of entries here.
constexpr ByteFix kFixes1252[] = {
    {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D}};
constexpr ByteFix kFixes932[] = {
    {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}};

constexpr CodePageInfo kInfo1252 = {CP_WINDOWS_1252, "CP1252", {{0, 0}, {0, 0}}, u'?',
                                    kFixes1252,      5};
constexpr CodePageInfo kInfo932 = {CP_SHIFT_JIS, "CP932",   {{0x81, 0x9F}, {0xE0, 0xFC}},
                                   0x30FB,       kFixes932, 5};

// Resolves CP_ACP first, then compares. The result is the address of one of the two constants,
// which table_for relies on when it compares pointers.
const CodePageInfo* info_for(UINT code_page) {
  if (code_page == CP_ACP) code_page = s_ansi_code_page;
  if (code_page == CP_WINDOWS_1252) return &kInfo1252;
  if (code_page == CP_SHIFT_JIS) return &kInfo932;
  return nullptr;
}

bool info_is_lead(const CodePageInfo& info, unsigned byte) {
  // A range that starts at 0 is skipped as unused; without that test {0, 0} would make the NUL
  // byte a lead byte.
  for (const auto& range : info.lead_ranges) {
    if (range[0] != 0 && byte >= range[0] && byte <= range[1]) return true;
  }
  return false;
}

// Both markers are 0xFFFF, so a table entry needs no separate validity flag.
constexpr WCHAR kNoUnit = 0xFFFF;      // no character (U+FFFF is in neither page)
constexpr uint16_t kNoBytes = 0xFFFF;  // no bytes (0xFF is never a lead byte)

// The tables of one code page: bytes to units, units to bytes.
struct CodePageTable {
  const CodePageInfo* info = nullptr;
  bool ready = false;
  bool lead[256] = {};
  WCHAR single[256] = {};
  std::vector<WCHAR> pairs;        // (lead << 8 | trail) -> unit, for two-byte pages
  std::vector<uint16_t> bytes_of;  // unit -> byte, or (lead << 8 | trail)
};

// The byte order is named outright so that units can be handed to iconv straight from memory, and
// so that no byte order mark is written in front of the output, as plain UTF-16 would do.
const char* utf16_name() {
  return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
}

// One iconv descriptor, closed with its owner.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // Converts all of `in`; the bytes written, or -1.
  long convert(const void* in, size_t in_length, void* out, size_t out_length) {
    // Puts the descriptor back to its initial state, so that an earlier conversion that failed
    // halfway cannot affect this one.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* in_pointer = static_cast<char*>(const_cast<void*>(in));
    char* out_pointer = static_cast<char*>(out);
    size_t out_left = out_length;
    // Only -1 is a failure; other results count irreversible conversions. An incomplete sequence
    // at the end of the input also gives -1, which is how a byte that cannot stand alone is found
    // out.
    if (iconv(cd_, &in_pointer, &in_length, &out_pointer, &out_left) == static_cast<size_t>(-1)) {
      return -1;
    }
    return static_cast<long>(out_length - out_left);
  }

 private:
  iconv_t cd_;
};

// The one unit that `length` bytes make, or kNoUnit.
WCHAR unit_of_bytes(Iconv& decode, const unsigned char* bytes, size_t length) {
  // Room for two units lets a sequence that decodes to a surrogate pair or to two characters come
  // back as 4 bytes and be refused, since one table entry holds a single unit.
  WCHAR out[2];
  if (decode.convert(bytes, length, out, sizeof out) != 2 || out[0] == kNoUnit) return kNoUnit;
  return out[0];
}

void read_bytes_to_units(CodePageTable& table, Iconv& decode) {
  const CodePageInfo& info = *table.info;
  bool double_byte = false;
  for (unsigned byte = 0; byte < 256; byte++) {
    table.lead[byte] = info_is_lead(info, byte);
    double_byte = double_byte || table.lead[byte];
    const unsigned char one[1] = {static_cast<unsigned char>(byte)};
    // A lead byte gets no unit of its own, whatever iconv says, so the single table and the lead
    // flags cannot disagree.
    table.single[byte] = table.lead[byte] ? kNoUnit : unit_of_bytes(decode, one, 1);
  }
  for (int i = 0; i < info.fix_count; i++) {
    if (table.single[info.fixes[i].byte] == kNoUnit) {
      table.single[info.fixes[i].byte] = info.fixes[i].unit;
    }
  }
  // A page without lead bytes keeps pairs empty. That is sound because decode_one reads pairs only
  // after a lead byte.
  if (!double_byte) return;
  table.pairs.assign(65536, kNoUnit);
  for (unsigned first = 0; first < 256; first++) {
    if (!table.lead[first]) continue;
    for (unsigned second = 0; second < 256; second++) {
      const unsigned char two[2] = {static_cast<unsigned char>(first),
                                    static_cast<unsigned char>(second)};
      // The index is the two bytes side by side: 0x82 followed by 0xA0 is entry 0x82A0. All 256
      // second bytes are tried here; decode_one later rejects those outside the trail range.
      table.pairs[first << 8 | second] = unit_of_bytes(decode, two, 2);
    }
  }
}

// Needs table.lead already filled, so it runs after read_bytes_to_units. Each unit is encoded by
// itself, and one that iconv refuses keeps kNoBytes.
void read_units_to_bytes(CodePageTable& table, Iconv& encode) {
  table.bytes_of.assign(65536, kNoBytes);
  for (unsigned unit = 0; unit < 65536; unit++) {
    // Half of a surrogate pair is no character. Leaving these units at kNoBytes sends them to the
    // default character in WideCharToMultiByte, which looks for the second half there.
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;
    const WCHAR in = static_cast<WCHAR>(unit);
    unsigned char out[4];
    const long length = encode.convert(&in, sizeof in, out, sizeof out);
    if (length == 1) table.bytes_of[unit] = out[0];
    // A two-byte result is kept only if its first byte is a lead byte, so that the decoder would
    // read it back as one character. It also puts every stored pair at 0x8100 or above, clear of
    // the single bytes.
    if (length == 2 && table.lead[out[0]])
      table.bytes_of[unit] = static_cast<uint16_t>(out[0] << 8 | out[1]);
  }
  const CodePageInfo& info = *table.info;
  for (int i = 0; i < info.fix_count; i++) {
    if (table.bytes_of[info.fixes[i].unit] == kNoBytes) {
      table.bytes_of[info.fixes[i].unit] = info.fixes[i].byte;
    }
  }
}

CodePageTable build_table(const CodePageInfo& info) {
  CodePageTable table;
  table.info = &info;
  Iconv decode(utf16_name(), info.iconv_name);
  Iconv encode(info.iconv_name, utf16_name());
  // The table goes back with ready still false, and table_for then reports the page as unknown.
  if (!decode.ok() || !encode.ok()) return table;
  read_bytes_to_units(table, decode);
  read_units_to_bytes(table, encode);
  table.ready = true;
  return table;
}

// The tables of a code page, built on first use; NULL for an unknown one.
const CodePageTable* table_for(UINT code_page) {
  const CodePageInfo* info = info_for(code_page);
  if (info == nullptr) return nullptr;
  if (info == &kInfo932) {
    // Built once, on the first call that asks for this page, and kept for the life of the process.
    // A build that failed is kept too and is not tried again.
    static const CodePageTable table932 = build_table(kInfo932);
    return table932.ready ? &table932 : nullptr;
  }
  static const CodePageTable table1252 = build_table(kInfo1252);
  return table1252.ready ? &table1252 : nullptr;
}

bool is_trail_byte(unsigned byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

// Decodes the character at `text[at]`, of `length` bytes in all; the unit or
// kNoUnit (invalid), and the bytes it took.
WCHAR decode_one(const CodePageTable& table, const unsigned char* text, size_t length, size_t at,
                 size_t* used) {
  const unsigned first = text[at];
  *used = 1;
  if (!table.lead[first]) return table.single[first];
  // Only the lead byte counts as used here and in the next refusal, so a bad second byte is
  // decoded afresh as a character of its own: 0x81 0x20 gives one invalid character and then a
  // space. A pair with a valid trail byte but no unit uses up both bytes.
  if (at + 1 >= length) return kNoUnit;  // a lead byte at the end
  const unsigned second = text[at + 1];
  if (!is_trail_byte(second)) return kNoUnit;
  *used = 2;
  return table.pairs[first << 8 | second];
}

// The ranges are half open, so buffers that merely touch do not overlap.
bool ranges_overlap(const void* a, size_t a_length, const void* b, size_t b_length) {
  const auto* pa = static_cast<const char*>(a);
  const auto* pb = static_cast<const char*>(b);
  return pa < pb + b_length && pb < pa + a_length;
}

size_t wide_length(const WCHAR* text) {
  size_t length = 0;
  while (text[length] != 0) length++;
  return length;
}

// The default character of a conversion to bytes: one or two bytes.
int default_bytes(const CodePageTable& table, const char* default_char, unsigned char out[2]) {
  if (default_char == nullptr || default_char[0] == '\0') {
    out[0] = '?';
    return 1;
  }
  out[0] = static_cast<unsigned char>(default_char[0]);
  // A lead byte with nothing after it is taken as a single byte, so the terminator of default_char
  // is never copied into the output.
  if (table.lead[out[0]] && default_char[1] != '\0') {
    out[1] = static_cast<unsigned char>(default_char[1]);
    return 2;
  }
  return 1;
}

bool is_high_surrogate(WCHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(WCHAR unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The console is descriptor 0: its handle, as the handle table numbers it.
int descriptor_of(HANDLE console) {
  return win_fd_of_handle_value(console) == STDIN_FILENO ? STDIN_FILENO : -1;
}

}  // namespace

UINT GetACP() { return s_ansi_code_page; }

UINT win_set_ansi_code_page(UINT code_page) {
  // CP_ACP is refused because it would make the setting refer to itself. On failure the current
  // page stays, and 0 cannot be mistaken for a previous page.
  if (code_page == CP_ACP || info_for(code_page) == nullptr) {
    set_error(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const UINT previous = s_ansi_code_page;
  s_ansi_code_page = code_page;
  return previous;
}

// Answers from the fixed ranges alone, so it neither builds the tables nor depends on iconv.
BOOL IsDBCSLeadByteEx(UINT code_page, BYTE byte) {
  const CodePageInfo* info = info_for(code_page);
  if (info == nullptr) {
    set_error(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return info_is_lead(*info, byte) ? 1 : 0;
}

BOOL IsDBCSLeadByte(BYTE byte) { return IsDBCSLeadByteEx(CP_ACP, byte); }

// With units 0 nothing is written and the result is the size needed. With bytes -1 the terminator
// is converted and counted, so "AB" gives 3; with an explicit length no terminator is added.
int MultiByteToWideChar(UINT code_page, DWORD flags, const char* text, int bytes, WCHAR* out,
                        int units) {
  if (injected_failure()) return 0;
  if ((flags & ~(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS)) != 0) {
    set_error(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (text == nullptr || bytes == 0 || bytes < -1 || units < 0 || (units > 0 && out == nullptr)) {
    set_error(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Each character takes at least one byte and yields one unit, so the INT_MAX limit on length
  // below also keeps the count within int.
  const size_t length = bytes == -1 ? strlen(text) + 1 : static_cast<size_t>(bytes);
  const CodePageTable* table = table_for(code_page);
  if (table == nullptr || length > INT_MAX ||
      (units > 0 &&
       ranges_overlap(text, length, out, sizeof(WCHAR) * static_cast<size_t>(units)))) {
    set_error(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  int produced = 0;
  for (size_t at = 0; at < length;) {
    size_t used;
    WCHAR unit = decode_one(*table, in, length, at, &used);
    if (unit == kNoUnit) {
      if ((flags & MB_ERR_INVALID_CHARS) != 0) {
        set_error(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      unit = table->info->default_unit;
    }
    if (units > 0) {
      // Checked before each write, so a buffer that is too small has been filled to its end by the
      // time the call fails.
      if (produced >= units) {
        set_error(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      out[produced] = unit;
    }
    produced++;
    at += used;
  }
  return produced;
}

// Mirrors MultiByteToWideChar: bytes 0 only measures, and units -1 includes the terminator. Units
// without bytes in the page do not fail the call; they become the default character and are
// reported through used_default.
int WideCharToMultiByte(UINT code_page, DWORD flags, const WCHAR* text, int units, char* out,
                        int bytes, const char* default_char, BOOL* used_default) {
  if (injected_failure()) return 0;
  if (flags != 0) {
    set_error(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (text == nullptr || units == 0 || units < -1 || bytes < 0 || (bytes > 0 && out == nullptr)) {
    set_error(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const size_t length = units == -1 ? wide_length(text) + 1 : static_cast<size_t>(units);
  const CodePageTable* table = table_for(code_page);
  // A unit gives at most two bytes, so half of INT_MAX is the longest input whose byte count is
  // sure to fit in an int.
  if (table == nullptr || length > INT_MAX / 2 ||
      (bytes > 0 &&
       ranges_overlap(text, sizeof(WCHAR) * length, out, static_cast<size_t>(bytes)))) {
    set_error(ERROR_INVALID_PARAMETER);
    return 0;
  }
  unsigned char fallback[2];
  const int fallback_length = default_bytes(*table, default_char, fallback);
  bool defaulted = false;
  int produced = 0;
  for (size_t at = 0; at < length; at++) {
    unsigned char encoded[2];
    int count;
    const uint16_t mapped = table->bytes_of[text[at]];
    if (mapped == kNoBytes) {
      // A surrogate pair is one character, so it gets one default character.
      if (is_high_surrogate(text[at]) && at + 1 < length && is_low_surrogate(text[at + 1])) at++;
      memcpy(encoded, fallback, 2);
      count = fallback_length;
      defaulted = true;
    } else if (mapped > 0xFF) {
      encoded[0] = static_cast<unsigned char>(mapped >> 8);
      encoded[1] = static_cast<unsigned char>(mapped & 0xFF);
      count = 2;
    } else {
      encoded[0] = static_cast<unsigned char>(mapped);
      count = 1;
    }
    if (bytes > 0) {
      // Tests the whole character, so a two-byte code is never split: with one byte left it fails
      // instead of writing the lead byte alone.
      if (produced + count > bytes) {
        set_error(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      memcpy(out + produced, encoded, static_cast<size_t>(count));
    }
    produced += count;
  }
  // Reached only on success; after a failure the caller's flag is unchanged.
  if (used_default != nullptr) *used_default = defaulted ? 1 : 0;
  return produced;
}

void win_codepage_inject_failure(int after_calls, DWORD error) {
  s_inject_after = after_calls < 0 ? -1 : after_calls;
  s_inject_error = error;
}

BOOL GetConsoleMode(HANDLE console, DWORD* mode) {
  const int fd = descriptor_of(console);
  termios settings;
  // The descriptor is tested first, so tcgetattr is not called with -1. It also fails when
  // standard input is no terminal, for instance a pipe, and callers see an invalid handle in both
  // cases.
  if (fd < 0 || tcgetattr(fd, &settings) != 0) {
    set_error(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (mode == nullptr) {
    set_error(ERROR_INVALID_PARAMETER);
    return 0;
  }
  *mode = ((settings.c_lflag & ISIG) != 0 ? ENABLE_PROCESSED_INPUT : 0) |
          ((settings.c_lflag & ICANON) != 0 ? ENABLE_LINE_INPUT : 0) |
          ((settings.c_lflag & ECHO) != 0 ? ENABLE_ECHO_INPUT : 0);
  return 1;
}

BOOL SetConsoleMode(HANDLE console, DWORD mode) {
  const int fd = descriptor_of(console);
  termios settings;
  // The current settings are read first because only three local flags are changed; everything
  // else in termios goes back as it was.
  if (fd < 0 || tcgetattr(fd, &settings) != 0) {
    set_error(ERROR_INVALID_HANDLE);
    return 0;
  }
  const struct {
    DWORD bit;
    tcflag_t flag;
  } kBits[] = {
      {ENABLE_PROCESSED_INPUT, ISIG}, {ENABLE_LINE_INPUT, ICANON}, {ENABLE_ECHO_INPUT, ECHO}};
  // A bit missing from mode switches its flag off: ENABLE_LINE_INPUT alone sets ICANON and clears
  // ISIG and ECHO. Other bits in mode are ignored.
  for (const auto& b : kBits) {
    if ((mode & b.bit) != 0) {
      settings.c_lflag |= b.flag;
    } else {
      settings.c_lflag &= ~b.flag;
    }
  }
  // TCSANOW: input typed ahead is kept for the read that follows.
  if (tcsetattr(fd, TCSANOW, &settings) != 0) {
    set_error(ERROR_INVALID_HANDLE);
    return 0;
  }
  return 1;
}
