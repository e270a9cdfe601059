// Operating-system file names: splitting into host, device, directory, name,
// type and version and building them back, family-instance names, temporary
// files created under the name handed out, and the object-type table.
#include "files/fnames.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/pfa.h"
#include "files/sysnames.h"
#include "files/widefile.h"
#include "foundation/diag.h"
#include "foundation/print.h"
#include "foundation/wstring.h"
#include "platform/paths.h"

namespace {

// Outputs of this module hold 256 units: full names of at most 255.
constexpr int32_t NAME_UNITS = 256;
// One unit of each output is kept for the terminator.
constexpr int32_t NAME_MAX_CHARS = NAME_UNITS - 1;
// Names longer than this are refused by the parsers.
constexpr int32_t PARSE_MAX_CHARS = 256;
// The file text of zel_build_file_name_ws.
constexpr int32_t FILE_TEXT_MAX_CHARS = 69;
// Multibyte form of a wide text of NAME_UNITS units (wstostr's bound).
constexpr size_t MB_BYTES = 4 * static_cast<size_t>(NAME_UNITS) + 1;
constexpr int ERR_NOT_VALID = 11;
constexpr int ERR_NO_NAME = 4;
constexpr int ERR_NO_OUTPUT = 3;
constexpr int ERR_NOTE_ARGS = 92;
// No row of OBJ_TYPES has the code -2, so it can stand for "not found"; -1 is the code of the
// closing row, whose type is the empty text.
constexpr int OBJ_TYPE_NOT_FOUND = -2;
constexpr int OBJ_TYPE_EMPTY = -1;

// Takes the place of a NULL wide text, so that the code behind or_empty can read the text without
// testing the pointer again.
const ZelWchar EMPTY[] = {0};

inline bool is_digit(ZelWchar c) { return c >= u'0' && c <= u'9'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Only A to Z change case; other letters of a name stay as they are, whatever the locale.
inline ZelWchar ascii_lower(ZelWchar c) { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; }
inline ZelWchar ascii_upper(ZelWchar c) { return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c; }

const ZelWchar* or_empty(const ZelWchar* text) { return text != nullptr ? text : EMPTY; }
const char* or_empty(const char* text) { return text != nullptr ? text : ""; }
int32_t wlen(const ZelWchar* text) { return text != nullptr ? zel_wstrlen(text) : 0; }

// Copies at most n units of `text`, never more than an output holds, and
// terminates the copy. A NULL output is skipped.
void copy_part(ZelWchar* out, const ZelWchar* text, int32_t n) {
  if (out == nullptr) return;
  // The cut is silent, so callers that must not lose a tail check the length first. n must not be
  // negative, as out[n] is written below.
  if (n > NAME_MAX_CHARS) n = NAME_MAX_CHARS;
  for (int32_t i = 0; i < n; i++) out[i] = text[i];
  out[n] = 0;
}

void clear(ZelWchar* out) {
  if (out != nullptr) out[0] = 0;
}

// The decimal value of an optional '-' and digits, as atoi reads it, held
// inside the int range.
template <typename C>
int decimal_value(const C* text) {
  bool negative = false;
  if (*text == '-') {
    negative = true;
    text++;
  }
  long long value = 0;
  while (is_digit(*text)) {
    value = value * 10 + (*text - '0');
    // Held at one above INT_MAX after each digit, so the next multiplication cannot overflow
    // however many digits follow. The extra one lets "-2147483648" come out exactly; a positive
    // value is brought back to INT_MAX below, so "99999999999" gives 2147483647.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    text++;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

// The multibyte form of a wide text; false for a text of more than
// NAME_UNITS units, which the buffer could not hold.
bool to_mb(const ZelWchar* text, char (&out)[MB_BYTES]) {
  // Emptied before the length test, so that a refused text leaves a terminated buffer.
  out[0] = '\0';
  if (wlen(text) > NAME_UNITS) return false;
  wstostr(out, or_empty(text));
  return true;
}

// The wide form of a multibyte text into an output of NAME_UNITS units, cut
// to NAME_MAX_CHARS.
void to_wide(ZelWchar* out, const char* text) {
  if (out == nullptr) return;
  // One unit for each byte and one for the terminator. The text is converted whole here and cut
  // afterwards by copy_part.
  std::u16string wide(strlen(text) + 1, 0);
  strtows(wide.data(), text);
  copy_part(out, wide.data(), zel_wstrlen(wide.data()));
}

// A bounded wide text under composition: whatever does not fit marks it
// full instead of being written.
struct WideText {
  // The caller's buffer of NAME_UNITS units, not owned. It stays terminated at out[len] after each
  // step, and len is at most NAME_MAX_CHARS.
  ZelWchar* out;
  int32_t len;
  // Once set it stays set, so later parts are dropped even if they would fit and the text never
  // has a gap in the middle.
  bool full;
};

WideText wide_text(ZelWchar* out) {
  out[0] = 0;
  return WideText{out, 0, false};
}

void put(WideText& text, const ZelWchar* part) {
  int32_t n = wlen(part);
  // A part goes in whole or not at all: with 250 units written, a part of 6 would make 256, so the
  // text stays at 250 and is marked full.
  if (text.full || text.len + n > NAME_MAX_CHARS) {
    text.full = true;
    return;
  }
  for (int32_t i = 0; i < n; i++) text.out[text.len++] = part[i];
  text.out[text.len] = 0;
}

// Meant for separators and short suffixes: at most 31 characters of the part are taken. The cast
// to unsigned char keeps bytes above 127 from being sign-extended.
void put_ascii(WideText& text, const char* part) {
  ZelWchar wide[32];
  size_t n = 0;
  while (part[n] != '\0' && n < sizeof wide / sizeof wide[0] - 1) {
    wide[n] = static_cast<unsigned char>(part[n]);
    n++;
  }
  wide[n] = 0;
  put(text, wide);
}

bool ends_with(const ZelWchar* text, ZelWchar c) {
  int32_t n = wlen(text);
  return n > 0 && text[n - 1] == c;
}

// --- The drive and directory of a full name being built ---

// The current drive as a lower-case letter ("c").
void current_drive(char* out, size_t size) {
  int drive = win_getdrive();
  // Drives count from 1 for A, so 4 gives "d". A number outside the range falls back to 3, which
  // is "c".
  if (drive < 1 || drive > WIN_DRIVE_COUNT) drive = 3;
  snprintf(out, size, "%c", 'a' + drive - 1);
}

// Drops "X:" from the front of an absolute Windows-form name.
const char* without_drive(const char* name) {
  return name[0] != '\0' && name[1] == ':' ? name + 2 : name;
}

// The directory part of a name being built, with the drive it implies.
// `drive` holds the drive already chosen and is replaced when the directory
// is made absolute and no device was given. False when the directory
// cannot be had.
bool resolve_directory(const char* directory, bool have_device, char* drive, size_t drive_size,
                       char* out, size_t size) {
  // An empty directory means the current one, and one that starts with a backslash is taken as it
  // stands. Another is made absolute: "sub" with D:\work current gives "\work\sub" and the drive
  // "D", unless the caller named a device, which then wins.
  char full[MB_BYTES];
  if (directory[0] == '\0') {
    DWORD n = GetCurrentDirectoryA(sizeof full, full);
    // The call gives 0 when it fails and the size it needs when the buffer is too small, so both
    // are refused. The snprintf tests here refuse a directory that would be cut.
    if (n == 0 || n >= sizeof full) return false;
    return snprintf(out, size, "%s", without_drive(full)) < static_cast<int>(size);
  }
  if (directory[0] == '\\') return snprintf(out, size, "%s", directory) < static_cast<int>(size);
  DWORD n = GetFullPathNameA(directory, sizeof full, full, nullptr);
  if (n == 0 || n >= sizeof full) return false;
  if (!have_device && full[0] != '\0' && full[1] == ':') snprintf(drive, drive_size, "%c", full[0]);
  return snprintf(out, size, "%s", without_drive(full)) < static_cast<int>(size);
}

// --- parse_file_ws ---

ZelWchar s_pf_directory[PARSE_MAX_CHARS + 1];
// These buffers hold what parse_file_ws hands out by pointer, so its next call overwrites the
// earlier results. Each has room for the longest path it accepts, 256 characters, and the
// terminator.
ZelWchar s_pf_name[PARSE_MAX_CHARS + 1];
ZelWchar s_pf_type[PARSE_MAX_CHARS + 1];
ZelWchar s_pf_version[PARSE_MAX_CHARS + 1];

// Has no limit of its own: parse_file_ws has checked the path's length, and n is the length of a
// piece of that path. copy_part would cut a piece of 256 characters to 255.
void copy_pf(ZelWchar* out, const ZelWchar* text, int32_t n) {
  for (int32_t i = 0; i < n; i++) out[i] = text[i];
  out[n] = 0;
}

void too_long_note() {
  if (zel_get_debug_level() != 0) zel_printf("parse_file: Filename too long\n");
}

// --- The object-type table: rows in the order the system lists them ---

constexpr ObjTypeEntry OBJ_TYPES[] = {
    {2, "PRT"},   {10030, "PRT"}, {1, "ASM"},     {4, "DRW"},     {19, "LAY"},  {11, "SEC"},
    {7, "SEC"},   {16, "SEC"},    {33, "FRM"},    {124, "INT"},   {20, "INT"},  {70, "PRJ"},
    {37, "MFG"},  {27, "GPH"},    {160, "DSM"},   {45, "SYM"},    {46, "ECO"},  {47, "TOL"},
    {48, "MAC"},  {78, "CDB"},    {81, "BND"},    {98, "RPT"},    {105, "REP"}, {99, "XCH"},
    {161, "DXH"}, {111, "LGH"},   {112, "WFL"},   {113, "SUB"},   {132, "IXF"}, {116, "MRK"},
    {119, "SCL"}, {121, "DGM"},   {122, "DFT"},   {107, "MAT"},   {125, "SPL"}, {128, "TBL"},
    {162, "DTB"}, {129, "PIC"},   {130, "NCK"},   {134, "IGS"},   {135, "SET"}, {136, "VDA"},
    {137, "DXF"}, {142, "IDX"},   {148, "IMG"},   {96, "CBL"},    {95, "CON"},  {154, "PTB"},
    {157, "PCF"}, {170, "STK"},   {-5, "DIR"},    {-7, "TPM"},    {198, "STF"}, {202, "CDM"},
    {191, "PPR"}, {190, "SIT"},   {192, "MDB"},   {199, "ZEL"},   {235, "BSL"}, {236, "OLD"},
    {237, "NEW"}, {238, "DIF"},   {255, "TTB"},   {301, "CDD"},   {302, "LSL"}, {303, "IPF"},
    {322, "FEI"}, {323, "FES"},   {324, "FMR"},   {325, "SYN"},   {328, "NCL"}, {183, "DTL"},
    {341, "SNP"}, {343, "STB"},   {348, "MVC"},   {370, "ROD"},   {371, "WPR"}, {374, "TPH"},
    {373, "HRN"}, {375, "PTY"},   {10017, "XPR"}, {10016, "XAS"}, {309, "XRP"}, {412, "FMD"},
    {414, "FNF"}, {9999, "DAT"},  {421, "CDV"},   {422, "IBL"},   {423, "PTS"}, {-1, ""},
};
// zel_obj_type_table reports ZEL_OBJ_TYPE_ROWS as the count, so a row added or removed must change
// that constant too.
static_assert(sizeof OBJ_TYPES / sizeof OBJ_TYPES[0] == ZEL_OBJ_TYPE_ROWS);

// 1 when a wide type equals a row's type regardless of ASCII case.
bool wide_type_is(const ZelWchar* type, const char* row) {
  // The loop leaves at the first difference, which includes the end of a shorter type, so nothing
  // behind its terminator is read. The last test refuses a longer type: "PRTX" does not match
  // "PRT".
  int32_t i = 0;
  for (; row[i] != '\0'; i++)
    if (ascii_upper(type[i]) != ascii_upper(static_cast<unsigned char>(row[i]))) return false;
  return type[i] == 0;
}

const ObjTypeEntry* row_of_code(int code) {
  for (const ObjTypeEntry& row : OBJ_TYPES)
    if (row.code == code) return &row;
  return nullptr;
}

// --- zel_make_os_path_ws ---

ZelFile* s_os_dir = nullptr;
ZelFile* s_os_sub = nullptr;
ZelFile* s_os_file = nullptr;
ZelFile* s_os_result = nullptr;

// Makes the four records on the first call and keeps them for later ones. If one cannot be had,
// those already made stay, and the next call asks just for the missing ones. They are shared
// state, so two calls of zel_make_os_path_ws must not overlap.
bool os_path_records() {
  ZelFile** records[] = {&s_os_dir, &s_os_sub, &s_os_file, &s_os_result};
  for (ZelFile** rec : records)
    if (*rec == nullptr && pfa_alloc_zel_file(rec) != PFA_E_NO_ERROR) return false;
  return true;
}

// The directory record named from a directory text: as given, else with a
// backslash behind it.
bool set_os_dir(const char* directory) {
  if (pfa_set_full_name(s_os_dir, directory) == PFA_E_NO_ERROR)
    return pfa_set_obj_type(s_os_dir, PFA_OBJ_DIRECTORY) == PFA_E_NO_ERROR;
  // One byte more than the converted text can fill, for the added backslash.
  char slashed[MB_BYTES + 1];
  snprintf(slashed, sizeof slashed, "%s\\", directory);
  return pfa_set_full_name(s_os_dir, slashed) == PFA_E_NO_ERROR;
}

// The result record: the directory, or the sub-path placed under it.
bool set_os_result(const ZelWchar* sub_path) {
  // A NULL sub-path means the directory alone. An empty one is not NULL and takes the longer way
  // below.
  if (sub_path == nullptr) return pfa_copy_zel_file(s_os_dir, s_os_result) == PFA_E_NO_ERROR;
  char sub[MB_BYTES];
  if (!to_mb(sub_path, sub)) return false;
  // '%' separates directories in a sub-path. "%a%b" becomes "/a/b", and the leading slash is then
  // skipped so that "a/b" is placed under the directory as a relative path.
  for (char* c = sub; *c != '\0'; c++)
    if (*c == '%') *c = '/';
  const char* start = sub[0] == '/' ? sub + 1 : sub;
  if (pfa_set_full_name(s_os_sub, start) != PFA_E_NO_ERROR) return false;
  if (pfa_set_obj_type(s_os_sub, PFA_OBJ_DIRECTORY) != PFA_E_NO_ERROR) return false;
  return pfa_combine_dirs(s_os_dir, s_os_sub, s_os_result) == PFA_E_NO_ERROR;
}

// Gives the result record the name, type and version of a file name.
bool set_os_file(const ZelWchar* file) {
  char text[MB_BYTES];
  // The file text goes through its own record, so that name, type and version are told apart by
  // the same parser as the directory.
  if (!to_mb(file, text) || pfa_set_full_name(s_os_file, text) != PFA_E_NO_ERROR) return false;
  char name[ZEL_PATH_SIZE];
  if (pfa_get_name(s_os_file, name) != PFA_E_NO_ERROR) return false;
  // The name first, so that the extension does not turn the directory's own
  // last component into the file's name.
  if (pfa_set_name(s_os_result, name) != PFA_E_NO_ERROR) return false;
  if (pfa_set_ext(s_os_result, s_os_file->extension) != PFA_E_NO_ERROR) return false;
  return pfa_set_version(s_os_result, s_os_file->version) == PFA_E_NO_ERROR;
}

// --- Static results ---

ZelWchar s_on_host[NAME_UNITS];
// Handed out by pointer, like the other buffers of this group: the next call of the same function
// overwrites the result.
ZelWchar s_lower_name[NAME_UNITS];
ZelWchar s_type_ws[ZEL_EXT_SIZE];
// "*{" and "}*" around ".XYZ," per code; codes beyond the room are left out.
constexpr int32_t PATTERN_UNITS = 1024;
ZelWchar s_pattern[PATTERN_UNITS];

}  // namespace

// --- Splitting ---

void zel_split_version_ws(const ZelWchar* file, int* version, ZelWchar* base) {
  file = or_empty(file);
  // The last ';' is preferred to the last '.'. "a.prt;3" and "a.prt.3" both give version 3 and the
  // base "a.prt", while in "a.prt" the 'p' behind the dot is no number, so the text stays whole.
  const ZelWchar* separator = zel_wstrrchr(file, u';');
  if (separator == nullptr) separator = zel_wstrrchr(file, u'.');
  int value = 0;
  int32_t keep = zel_wstrlen(file);
  // A separator that opens the text is not taken, as the base would be empty: ".5" stays whole
  // with version 0.
  if (separator != nullptr && separator != file &&
      (is_digit(separator[1]) || separator[1] == u'-')) {
    value = decimal_value(separator + 1);
    // A zero version is no version: the text stays whole.
    if (value != 0) keep = static_cast<int32_t>(separator - file);
  }
  if (version != nullptr) *version = value;
  copy_part(base, file, keep);
}

void zel_split_full_name_ws(const ZelWchar* path, ZelWchar* host, ZelWchar* device,
                            ZelWchar* directory, ZelWchar* name, ZelWchar* type, int* version) {
  // Parts are taken from the front while `rest` moves along: host, device, directory, then the
  // file. An output left NULL is not taken off, so its text stays in the next part; without a
  // host, for example, "\\srv\c$\d\" ends up in the directory.
  path = or_empty(path);
  const ZelWchar* end = path + zel_wstrlen(path);
  const ZelWchar* rest = path;
  bool share_taken = false;
  if (host != nullptr) {
    clear(host);
    clear(device);
    if (path[0] == u'\\' && path[1] == u'\\') {
      const ZelWchar* at = path + 2;
      const ZelWchar* slash = zel_wstrchr(at, u'\\');
      // "\\srv" without a further backslash names no share, so nothing is left to split and all
      // parts stay empty.
      if (slash == nullptr) {
        rest = end;
      } else {
        copy_part(host, at, static_cast<int32_t>(slash - at));
        const ZelWchar* share = slash + 1;
        const ZelWchar* next = zel_wstrchr(share, u'\\');
        // "\\srv\c$\d\a.prt" gives host "srv" and device "c", and `rest` goes on at "\d\a.prt".
        const ZelWchar* share_end = next != nullptr ? next : end;
        // The admin share names the drive: "c$" is drive c, which the
        // builder turns back into "c$".
        int32_t n = static_cast<int32_t>(share_end - share);
        if (n > 0 && share[n - 1] == u'$') n--;
        copy_part(device, share, n);
        // Keeps the device step below from clearing the share name and from looking for a colon
        // behind it.
        share_taken = true;
        rest = share_end;
      }
    }
  }
  if (device != nullptr && !share_taken) {
    clear(device);
    const ZelWchar* colon = zel_wstrchr(rest, u':');
    int32_t n = 0;
    if (colon != nullptr) {
      // In "c:\d\a.prt" the colon is at 1, so the device is "c" and `rest` moves by 2 to
      // "\d\a.prt".
      n = static_cast<int32_t>(colon - rest);
      copy_part(device, rest, n);
    } else if (rest[0] == u'$') {
      const ZelWchar* slash = zel_wstrchr(rest, u'\\');
      if (slash != nullptr) {
        // In "$disk\d\a.prt" the backslash is at 5, so n is 4, the device is "disk", and `rest`
        // moves by 5 and keeps the backslash for the directory.
        n = static_cast<int32_t>(slash - rest - 1);
        copy_part(device, rest + 1, n);
      }
    }
    // The device and the character behind it (':' or the '$' before it).
    if (n > 0) rest += n + 1;
  }
  const ZelWchar* file = rest;
  if (directory != nullptr) {
    clear(directory);
    // The kind of separator decides before its position: if there is a '/', the last one cuts,
    // even with a ']' or '\' behind it. The directory keeps its separator at the end.
    const ZelWchar* cut = zel_wstrrchr(rest, u'/');
    if (cut == nullptr) cut = zel_wstrrchr(rest, u']');
    if (cut == nullptr) cut = zel_wstrrchr(rest, u'\\');
    if (cut != nullptr) {
      copy_part(directory, rest, static_cast<int32_t>(cut - rest + 1));
      file = cut + 1;
    }
  }
  // Without a name output the file part is not split at all, so type and version are reported as
  // empty.
  if (name == nullptr) {
    clear(type);
    if (version != nullptr) *version = 0;
    return;
  }
  ZelWchar base[NAME_UNITS];
  // The version must go first: only then is the last dot of "a.prt.2" the one before "prt".
  zel_split_version_ws(file, version, base);
  const ZelWchar* dot = zel_wstrrchr(base, u'.');
  // A dot that opens the text belongs to the name, so ".cfg" is a name without a type.
  if (dot != nullptr && dot != base) {
    copy_part(name, base, static_cast<int32_t>(dot - base));
    if (type != nullptr) copy_part(type, dot + 1, zel_wstrlen(dot + 1));
  } else {
    copy_part(name, base, zel_wstrlen(base));
    clear(type);
  }
}

// Empty text and a sign alone count as numbers. parse_file_ws relies on the first: a name without
// a version has an empty version text and must keep its type.
int zel_is_number_ws(const ZelWchar* text) {
  text = or_empty(text);
  if (*text == u'+' || *text == u'-') text++;
  for (; *text != 0; text++)
    if (!is_digit(*text)) return 0;
  return 1;
}

// Each output points into a static buffer, or is NULL when that part is empty or the path is
// refused. Unlike zel_split_full_name_ws, this one knows the backslash as its directory separator
// and splits the file part at its first dot, not its last.
int parse_file_ws(const ZelWchar* path, ZelWchar** directory, ZelWchar** name, ZelWchar** type,
                  ZelWchar** version) {
  ZelWchar** outs[] = {directory, name, type, version};
  for (ZelWchar** out : outs)
    if (out != nullptr) *out = nullptr;
  path = or_empty(path);
  int32_t len = zel_wstrlen(path);
  if (len > PARSE_MAX_CHARS) {
    too_long_note();
    return ERR_NOT_VALID;
  }
  s_pf_directory[0] = s_pf_name[0] = s_pf_type[0] = s_pf_version[0] = 0;
  const ZelWchar* slash = zel_wstrrchr(path, u'\\');
  const ZelWchar* file = slash != nullptr ? slash + 1 : path;
  const ZelWchar* end = path + len;
  copy_pf(s_pf_directory, path, static_cast<int32_t>(file - path));
  // A dot that opens the file part belongs to the name.
  const ZelWchar* dot = file[0] != 0 ? zel_wstrchr(file + 1, u'.') : nullptr;
  if (dot == nullptr) {
    copy_pf(s_pf_name, file, static_cast<int32_t>(end - file));
  } else {
    copy_pf(s_pf_name, file, static_cast<int32_t>(dot - file));
    const ZelWchar* after = dot + 1;
    // A second dot is looked for before ';'. "a.prt.3" and "a.prt;3" both give "a", "prt" and "3".
    const ZelWchar* separator = zel_wstrchr(after, u'.');
    if (separator == nullptr) separator = zel_wstrchr(after, u';');
    if (separator == nullptr) {
      copy_pf(s_pf_type, after, static_cast<int32_t>(end - after));
    } else {
      copy_pf(s_pf_type, after, static_cast<int32_t>(separator - after));
      copy_pf(s_pf_version, separator + 1, static_cast<int32_t>(end - separator - 1));
    }
    // In "a.b.c" the third piece is "c", which is no number, so the name becomes "a.b.c" and type
    // and version stay empty.
    if (!zel_is_number_ws(s_pf_version)) {
      // Not a version: the whole file part is the name.
      copy_pf(s_pf_name, file, static_cast<int32_t>(end - file));
      s_pf_type[0] = s_pf_version[0] = 0;
    }
  }
  ZelWchar* texts[] = {s_pf_directory, s_pf_name, s_pf_type, s_pf_version};
  for (int i = 0; i < 4; i++)
    if (outs[i] != nullptr && texts[i][0] != 0) *outs[i] = texts[i];
  return 0;
}

int parse_filename(const ZelWchar* path, ZelWchar* directory, ZelWchar* name, ZelWchar* type,
                   ZelWchar* version) {
  // The outputs are filled after the last test that can fail, so a refused path leaves them all
  // empty.
  clear(directory);
  clear(name);
  clear(type);
  clear(version);
  if (path == nullptr) return ERR_NOT_VALID;
  if (zel_wstrlen(path) > PARSE_MAX_CHARS) {
    too_long_note();
    return ERR_NOT_VALID;
  }
  // A remote name "prefix||rest": only the rest is parsed.
  const ZelWchar* rest = path;
  // -1 means no prefix. For "host||a.prt" the bars are found at 4, so the prefix is 6 long and
  // "a.prt" is parsed.
  int32_t prefix_len = -1;
  int32_t bars = zel_wstr_find(path, u"||");
  if (bars >= 0) {
    prefix_len = bars + 2;
    rest = path + prefix_len;
  }
  char text[MB_BYTES];
  if (!to_mb(rest, text)) return ERR_NOT_VALID;
  ZelFile rec;
  // The record lives on the stack but needs its magic all the same: pfa_get_name and the other
  // record functions are handed it below.
  pfa_init_zel_file(&rec);
  if (pfa_parse_name(&rec, text) != PFA_E_NO_ERROR) return ERR_NOT_VALID;

  char dir_mb[ZEL_PATH_SIZE] = "";
  // For a name on another host the directory output stays empty unless a "||" prefix supplies it.
  if (pfa_is_local_host(&rec) == 1) {
    // Every directory component ends with '/'; a path without one holds
    // only a long file name, and the name has no directory.
    if (memchr(rec.path, '/', strnlen(rec.path, sizeof rec.path)) != nullptr) {
      if (pfa_get_os_name_parts(&rec, PFA_PART_DEVICE | PFA_PART_PATH, dir_mb) != PFA_E_NO_ERROR)
        return ERR_NOT_VALID;
    } else if (rec.device[0] != '\0') {
      snprintf(dir_mb, sizeof dir_mb, "%s:", rec.device);
    }
  }
  char name_mb[ZEL_PATH_SIZE] = "";
  pfa_get_name(&rec, name_mb);
  ZelWchar name_ws[NAME_UNITS];
  ZelWchar type_ws[NAME_UNITS];
  ZelWchar version_ws[NAME_UNITS];
  to_wide(name_ws, name_mb);
  to_wide(type_ws, rec.extension);
  version_ws[0] = 0;
  // Version 0 means none and gives an empty text, not "0".
  if (rec.version != 0) to_wide(version_ws, std::to_string(rec.version).c_str());

  if (rec.obj_type == PFA_OBJ_NONE && rec.extension[0] == '\0') {
    // A name that kept its dots (a type of more than three letters): split
    // it again; the parts found replace the record's.
    ZelWchar* parts[4] = {nullptr, nullptr, nullptr, nullptr};
    // name_ws may be overwritten below although it is the text being split, because the parts lie
    // in the static buffers. The directory part is not used, so parts[1] to parts[3] match the
    // three targets.
    if (parse_file_ws(name_ws, &parts[0], &parts[1], &parts[2], &parts[3]) == 0) {
      ZelWchar* targets[] = {name_ws, type_ws, version_ws};
      for (int i = 0; i < 3; i++)
        if (parts[i + 1] != nullptr) copy_part(targets[i], parts[i + 1], zel_wstrlen(parts[i + 1]));
    }
  }

  if (prefix_len >= 0) {
    // The directory output is to hold the prefix, so the text behind "||" may not bring a
    // directory of its own.
    if (dir_mb[0] != '\0') {
      dbg_err_crash("parse_filename", " bad filename.");
      return ERR_NOT_VALID;
    }
    copy_part(directory, path, prefix_len);
  } else {
    to_wide(directory, dir_mb);
  }
  copy_part(name, name_ws, zel_wstrlen(name_ws));
  copy_part(type, type_ws, zel_wstrlen(type_ws));
  copy_part(version, version_ws, zel_wstrlen(version_ws));
  return 0;
}

// "inst<gen>.prt.2" gives instance "inst", generic "gen", type "prt" and version "2". Without
// brackets the name itself is the generic one and the instance stays empty.
int parse_fam_filename(const ZelWchar* path, ZelWchar* directory, ZelWchar* instance,
                       ZelWchar* generic, ZelWchar* type, ZelWchar* version) {
  ZelWchar* outs[] = {directory, instance, generic, type, version};
  for (ZelWchar* out : outs) clear(out);
  if (path == nullptr) return ERR_NOT_VALID;
  if (path[0] == 0) return 0;  // the empty path is its own (empty) generic name

  std::u16string rest(path);
  ZelWchar generic_name[NAME_UNITS] = {0};
  size_t open = rest.find(u'<');
  if (open != std::u16string::npos) {
    size_t close = rest.find(u'>', open);
    if (close == std::u16string::npos) return ERR_NOT_VALID;
    // A '>' before the '<' is refused. With no second '<', the next search gives npos, the largest
    // value, so that test lets the name pass.
    if (rest.find(u'>') < open) return ERR_NOT_VALID;
    // The brackets hold one generic name: no second '<' inside.
    if (rest.find(u'<', open + 1) < close) return ERR_NOT_VALID;
    // Longer names are refused here because copy_part would cut them silently.
    if (close - open - 1 > static_cast<size_t>(NAME_MAX_CHARS)) return ERR_NOT_VALID;
    copy_part(generic_name, rest.data() + open + 1, static_cast<int32_t>(close - open - 1));
    // Takes the brackets out with their text: in "inst<gen>.prt" they stand at 4 and 8, so 5 units
    // go and "inst.prt" is left for parse_filename.
    rest.erase(open, close - open + 1);
  }
  ZelWchar name[NAME_UNITS];
  int status = parse_filename(rest.c_str(), directory, name, type, version);
  if (status != 0) return status;
  copy_part(generic, generic_name, zel_wstrlen(generic_name));
  // With brackets but no name, the generic name is reported and the instance stays empty.
  if (name[0] == 0) return 0;
  if (generic_name[0] == 0) {
    copy_part(generic, name, zel_wstrlen(name));
  } else {
    copy_part(instance, name, zel_wstrlen(name));
  }
  return 0;
}

// Returns the version and leaves the name without it in `out`, which must have ZEL_PATH_SIZE bytes
// and must not overlap `name`: "a.prt.12" gives 12 and "a.prt".
int zel_strip_version(const char* name, char* out) {
  if (out == nullptr) return 0;
  snprintf(out, ZEL_PATH_SIZE, "%s", or_empty(name));
  size_t len = strlen(out);
  // A text that ends with a backslash is a directory: it loses the backslash and has no version.
  if (len > 0 && out[len - 1] == '\\') {
    out[len - 1] = '\0';
    return 0;
  }
  const char* slash = strrchr(out, '\\');
  char* file = slash != nullptr ? out + (slash - out) + 1 : out;
  char* dot = strrchr(file, '.');
  if (dot == nullptr) return 0;
  // One character that is no digit behind the last dot means there is no version, so "a.prt" stays
  // whole.
  for (const char* c = dot + 1; *c != '\0'; c++)
    if (!is_digit(*c)) return 0;
  int value = decimal_value(dot + 1);
  *dot = '\0';
  return value;
}

// Cuts at the second dot of the file part without looking at what follows it, so "a.prt.3" and
// "a.prt.x" both give "a.prt". Dots in the directory do not count.
void zel_strip_version_ext(const char* name, char* out) {
  if (out == nullptr) return;
  snprintf(out, ZEL_PATH_SIZE, "%s", or_empty(name));
  const char* slash = strrchr(out, '\\');
  char* file = slash != nullptr ? out + (slash - out) + 1 : out;
  // A dot that opens the file part does not count as the first.
  char* first = file[0] != '\0' ? strchr(file + 1, '.') : nullptr;
  if (first == nullptr) return;
  char* second = strchr(first + 1, '.');
  if (second != nullptr) *second = '\0';
}

void zel_strip_version_ext_mb(const char* name, char* out) {
  // The multibyte encodings in use never put '.' or '\' inside a character.
  zel_strip_version_ext(name, out);
}

// The wide form of zel_strip_version_ext. The result holds at most NAME_MAX_CHARS units.
void zel_strip_version_ext_ws(const ZelWchar* name, ZelWchar* out) {
  if (out == nullptr) return;
  name = or_empty(name);
  copy_part(out, name, zel_wstrlen(name));
  ZelWchar* slash = zel_wstrrchr(out, u'\\');
  ZelWchar* file = slash != nullptr ? slash + 1 : out;
  ZelWchar* first = file[0] != 0 ? zel_wstrchr(file + 1, u'.') : nullptr;
  if (first == nullptr) return;
  ZelWchar* second = zel_wstrchr(first + 1, u'.');
  if (second != nullptr) *second = 0;
}

// Cuts at the first dot of the file part, even one that opens it. The result points to that place
// in `out`, with the cut text still behind it: for "a.prt.3", `out` reads "a" and the text after
// the pointer "prt.3". It is NULL when there was no dot.
char* zel_cut_ext(const char* name, char* out) {
  if (out == nullptr) return nullptr;
  snprintf(out, ZEL_PATH_SIZE, "%s", or_empty(name));
  const char* slash = strrchr(out, '\\');
  char* file = slash != nullptr ? out + (slash - out) + 1 : out;
  char* dot = strchr(file, '.');
  if (dot != nullptr) *dot = '\0';
  return dot;
}

// The wide form of zel_cut_ext, with the same result pointer into `out`.
ZelWchar* zel_cut_ext_ws(const ZelWchar* name, ZelWchar* out) {
  if (out == nullptr) return nullptr;
  name = or_empty(name);
  copy_part(out, name, zel_wstrlen(name));
  ZelWchar* slash = zel_wstrrchr(out, u'\\');
  ZelWchar* file = slash != nullptr ? slash + 1 : out;
  ZelWchar* dot = zel_wstrchr(file, u'.');
  if (dot != nullptr) *dot = 0;
  return dot;
}

// --- Building ---

void zel_build_full_name_ws(const ZelWchar* host, const ZelWchar* device, const ZelWchar* directory,
                            const ZelWchar* file, int version, ZelWchar* out) {
  if (out == nullptr) return;
  // An empty result is how failure is told. As `out` is emptied before the inputs are read, none
  // of them may be the same buffer.
  out[0] = 0;
  host = or_empty(host);
  device = or_empty(device);
  directory = or_empty(directory);
  file = or_empty(file);
  // This also keeps each single part within the local buffers below, so none of the copies or
  // conversions there cuts a part.
  if (wlen(host) + wlen(device) + wlen(directory) + wlen(file) > NAME_MAX_CHARS) return;

  WideText text = wide_text(out);
  int32_t dir_len = wlen(directory);
  if (dir_len > 2 && directory[dir_len - 1] == u'|' && directory[dir_len - 2] == u'|') {
    // A remote prefix "host||": the file follows it directly.
    put(text, directory);
    put(text, file);
  } else if (host[0] == 0 && device[0] == 0 && directory[0] == 0) {
    // With no host, device or directory the file name stays relative; the current directory is not
    // put in front.
    put(text, file);
  } else {
    char drive[MB_BYTES];
    if (device[0] != 0) {
      to_mb(device, drive);
    } else {
      current_drive(drive, sizeof drive);
    }
    ZelWchar dir_ws[NAME_UNITS];
    if (directory[0] == u'\\') {
      copy_part(dir_ws, directory, dir_len);
    } else {
      char dir_mb[MB_BYTES];
      char resolved[MB_BYTES];
      to_mb(directory, dir_mb);
      // May replace `drive`: a relative directory without a device takes the drive of its absolute
      // form.
      if (!resolve_directory(dir_mb, device[0] != 0, drive, sizeof drive, resolved,
                             sizeof resolved)) {
        return;
      }
      to_wide(dir_ws, resolved);
    }
    ZelWchar drive_ws[NAME_UNITS];
    to_wide(drive_ws, drive);
    // With device "c", directory "\d" and file "a.prt", host "srv" gives "\\srv\c$\d\a.prt" and no
    // host gives "c:\d\a.prt".
    if (host[0] != 0) {
      put_ascii(text, "\\\\");
      put(text, host);
      put_ascii(text, "\\");
      put(text, drive_ws);
      put_ascii(text, "$");
    } else {
      put(text, drive_ws);
      put_ascii(text, ":");
    }
    put(text, dir_ws);
    if (!ends_with(dir_ws, u'\\')) put_ascii(text, "\\");
    put(text, file);
  }
  if (text.full) {
    // Cut, it would name another file.
    out[0] = 0;
    return;
  }
  if (version != 0) {
    char suffix[16];
    // The longest suffix is a dot, a sign and ten digits, so 16 bytes hold it.
    snprintf(suffix, sizeof suffix, ".%d", version);
    put_ascii(text, suffix);
    // A version that does not fit is left off.
    if (text.full) out[text.len] = 0;
  }
}

void zel_build_file_name_ws(const ZelWchar* host, const ZelWchar* device, const ZelWchar* directory,
                            const ZelWchar* name, const ZelWchar* type, int version,
                            ZelWchar* out) {
  if (out == nullptr) return;
  ZelWchar file[FILE_TEXT_MAX_CHARS + 1];
  int32_t n = 0;
  auto append = [&](const ZelWchar* part) {
    // Name, dot and type share FILE_TEXT_MAX_CHARS units; what goes beyond them is dropped.
    for (; *part != 0 && n < FILE_TEXT_MAX_CHARS; part++) file[n++] = *part;
  };
  append(or_empty(name));
  // The dot is written just when a type follows, so a name without one does not end in a dot.
  if (wlen(type) > 0) {
    append(u".");
    append(type);
  }
  file[n] = 0;
  zel_build_full_name_ws(host, device, directory, file, version, out);
}

// The multibyte counterpart of zel_build_file_name_ws. It reports failure by its result as well as
// by an empty `out`, takes a version only above 0, and puts the device into a host's name as
// given, without a '$'.
int zel_build_full_name(const char* host, const char* device, const char* directory,
                        const char* file, const char* type, int version, char* out) {
  if (out == nullptr) return ERR_NO_OUTPUT;
  out[0] = '\0';
  host = or_empty(host);
  device = or_empty(device);
  directory = or_empty(directory);
  file = or_empty(file);
  type = or_empty(type);
  constexpr size_t size = ZEL_PATH_SIZE;
  int written = 0;
  if (host[0] == '\0' && device[0] == '\0' && directory[0] == '\0') {
    written = snprintf(out, size, "%s", file);
  } else {
    char drive[MB_BYTES];
    snprintf(drive, sizeof drive, "%s", device);
    if (device[0] == '\0') current_drive(drive, sizeof drive);
    char dir[MB_BYTES];
    if (!resolve_directory(directory, device[0] != '\0', drive, sizeof drive, dir, sizeof dir)) {
      return ERR_NOT_VALID;
    }
    size_t dir_len = strlen(dir);
    const char* separator = dir_len > 0 && dir[dir_len - 1] == '\\' ? "" : "\\";
    if (host[0] != '\0') {
      written = snprintf(out, size, "\\\\%s\\%s%s%s%s", host, drive, dir, separator, file);
    } else {
      written = snprintf(out, size, "%s:%s%s%s", drive, dir, separator, file);
    }
  }
  // The append position is measured on the text really in `out`, so size - len stays positive even
  // after a cut. `written` adds up the full lengths instead, so one test at the end finds a cut in
  // any of the steps.
  size_t len = strlen(out);
  if (written >= 0 && type[0] != '\0')
    written += snprintf(out + len, size - len, "%c%s", '.', type);
  len = strlen(out);
  if (written >= 0 && version > 0) written += snprintf(out + len, size - len, "%c%d", '.', version);
  if (written < 0 || static_cast<size_t>(written) >= size) {
    // Cut, it would name another file.
    out[0] = '\0';
    return ERR_NOT_VALID;
  }
  return 0;
}

ZelWchar* zel_full_name_on_host_ws(const ZelWchar* host, const ZelWchar* path, ZelWchar* out) {
  // Without `out` the result lies in a static buffer that the next such call overwrites. `path`
  // may be the same buffer as `out`, because it is split into local copies before the name is
  // built.
  ZelWchar* target = out != nullptr ? out : s_on_host;
  ZelWchar old_host[NAME_UNITS];
  ZelWchar device[NAME_UNITS];
  ZelWchar directory[NAME_UNITS];
  ZelWchar name[NAME_UNITS];
  ZelWchar type[NAME_UNITS];
  int version = 0;
  // The old host is not used, but it must be asked for: with NULL the "\\old\c$" would stay in the
  // directory.
  zel_split_full_name_ws(path, old_host, device, directory, name, type, &version);
  zel_build_file_name_ws(host, device, directory, name, type, version, target);
  return target;
}

ZelWchar* zel_lower_full_name_ws(const ZelWchar* path, const ZelWchar* type) {
  ZelWchar directory[NAME_UNITS];
  ZelWchar name[NAME_UNITS];
  ZelWchar own_type[NAME_UNITS];
  // Host and device are left in the directory, which keeps its case; the version is dropped.
  // "C:\D\A.PRT.3" gives "C:\D\a.prt".
  zel_split_full_name_ws(path, nullptr, nullptr, directory, name, own_type, nullptr);
  if (type != nullptr) copy_part(own_type, type, zel_wstrlen(type));
  for (ZelWchar* c = name; *c != 0; c++) *c = ascii_lower(*c);
  for (ZelWchar* c = own_type; *c != 0; c++) *c = ascii_lower(*c);
  if (directory[0] == u'\\' && directory[1] == u'\\') {
    // A UNC directory names its own host and share: a drive in front of it
    // would make a name that means nothing.
    ZelWchar file[NAME_UNITS];
    // With no host, device or directory this gives just the file text, which is then put behind
    // the UNC directory.
    zel_build_file_name_ws(EMPTY, EMPTY, EMPTY, name, own_type, 0, file);
    WideText text = wide_text(s_lower_name);
    put(text, directory);
    put(text, file);
    if (text.full) s_lower_name[0] = 0;
    return s_lower_name;
  }
  zel_build_file_name_ws(EMPTY, EMPTY, directory, name, own_type, 0, s_lower_name);
  return s_lower_name;
}

void zel_make_os_path_ws(const ZelWchar* file, const ZelWchar* directory, const ZelWchar* sub_path,
                         ZelWchar* out) {
  if (out == nullptr) return;
  // Stays empty when a step fails. The steps depend on each other through the static records: the
  // directory first, then the result made from it, then the file's parts set on that result.
  out[0] = 0;
  char dir_mb[MB_BYTES];
  if (!os_path_records() || !to_mb(directory, dir_mb)) return;
  if (!set_os_dir(dir_mb) || !set_os_result(sub_path)) return;
  // Without a file name the result is the directory itself.
  if (wlen(file) > 0 && !set_os_file(file)) return;
  char name[ZEL_PATH_SIZE];
  if (pfa_get_os_name(s_os_result, name) != PFA_E_NO_ERROR) return;
  to_wide(out, name);
}

void zel_make_fam_name(const ZelWchar* instance, const ZelWchar* generic, ZelWchar* out) {
  if (out == nullptr) return;
  instance = or_empty(instance);
  generic = or_empty(generic);
  WideText text = wide_text(out);
  // An instance that equals the generic name is the generic itself. Otherwise "inst" and "gen"
  // give "inst<gen>", the form parse_fam_filename takes apart; without a generic name the instance
  // stands alone.
  if (instance[0] != 0 && zel_wstrcmp(instance, generic) != 0) {
    put(text, instance);
    if (generic[0] != 0) {
      put_ascii(text, "<");
      put(text, generic);
      put_ascii(text, ">");
    }
  } else {
    put(text, generic);
  }
  // A name cut inside its brackets could not be parsed again.
  if (text.full) out[0] = 0;
}

// The multibyte form of zel_make_fam_name; `out` must have ZEL_PATH_SIZE bytes.
void zel_make_fam_name_mb(const char* instance, const char* generic, char* out) {
  if (out == nullptr) return;
  instance = or_empty(instance);
  generic = or_empty(generic);
  int written;
  if (instance[0] != '\0' && strcmp(instance, generic) != 0) {
    written = generic[0] != '\0' ? snprintf(out, ZEL_PATH_SIZE, "%s<%s>", instance, generic)
                                 : snprintf(out, ZEL_PATH_SIZE, "%s", instance);
  } else {
    written = snprintf(out, ZEL_PATH_SIZE, "%s", generic);
  }
  if (written < 0 || written >= ZEL_PATH_SIZE) out[0] = '\0';
}

int zel_fam_generic_name(const ZelWchar* path, ZelWchar* out) {
  if (out == nullptr) return ERR_NO_OUTPUT;
  out[0] = 0;
  ZelWchar directory[NAME_UNITS];
  ZelWchar instance[NAME_UNITS];
  ZelWchar generic[NAME_UNITS];
  ZelWchar type[NAME_UNITS];
  ZelWchar version[NAME_UNITS];
  int status = parse_fam_filename(path, directory, instance, generic, type, version);
  if (status != 0) return status;
  // Parsing can succeed without finding a name, as it does for an empty path, which gets this code
  // of its own.
  if (generic[0] == 0) return ERR_NO_NAME;
  // An empty version text has the value 0, for which the builder adds no suffix.
  zel_build_file_name_ws(EMPTY, EMPTY, directory, generic, type, decimal_value(version), out);
  return 0;
}

// --- Temporary names ---

int zel_tempnam_ws(const ZelWchar* directory, const ZelWchar* prefix, const ZelWchar* type,
                   ZelWchar* out) {
  if (out == nullptr) return 0;
  out[0] = 0;
  char dir[MB_BYTES];
  char start[MB_BYTES];
  char suffix[MB_BYTES];
  if (!to_mb(directory, dir) || !to_mb(prefix, start) || !to_mb(type, suffix)) return 0;
  size_t dir_len = strlen(dir);
  // The separator comes with the name; a root ("C:\", "\") keeps its own.
  bool root = (dir_len == 3 && dir[1] == ':') || dir_len == 1;
  // "C:\tmp\" becomes "C:\tmp", but "C:\" must keep its backslash: "C:" alone means the current
  // directory of that drive.
  if (dir_len > 0 && dir[dir_len - 1] == '\\' && !root) dir[dir_len - 1] = '\0';
  if (suffix[0] == '\0') snprintf(suffix, sizeof suffix, ".tmp");
  // The file is made under its name here, so that nobody else can take the
  // name before the caller opens it.
  char made[NAME_UNITS];
  if (!win_create_temp_file(dir[0] != '\0' ? dir : nullptr, start, suffix, made, sizeof made))
    return 0;
  // The file exists from here on, so removing it is up to the caller.
  to_wide(out, made);
  return 1;
}

int zel_temp_name_ws(ZelWchar* out, const ZelWchar* directory, const ZelWchar* type) {
  return zel_tempnam_ws(directory, EMPTY, type, out);
}

int zel_temp_path(char* out) {
  if (out == nullptr) {
    zel_printf("*** Warning: zel_temp_path: NULL string pointer\n");
    return 0;
  }
  // Only the directory is wanted: no file is made for it.
  DWORD n = GetTempPathA(ZEL_PATH_SIZE, out);
  // A result as large as the buffer or larger is the size needed, not a length written, so it
  // counts as failure.
  if (n == 0 || n >= static_cast<DWORD>(ZEL_PATH_SIZE)) {
    out[0] = '\0';
    return 0;
  }
  return 1;
}

// --- Object types ---

int zel_ext_to_obj_type(const char* type) {
  if (type == nullptr) return OBJ_TYPE_NOT_FOUND;
  ZelWchar wide[ZEL_EXT_SIZE + 1];
  size_t n = 0;
  // A type longer than the table's is in no row.
  while (type[n] != '\0' && n < ZEL_EXT_SIZE) {
    wide[n] = static_cast<unsigned char>(type[n]);
    n++;
  }
  wide[n] = 0;
  return zel_ext_to_obj_type_ws(wide);
}

int zel_ext_to_obj_type_ws(const ZelWchar* type) {
  if (type == nullptr) return OBJ_TYPE_NOT_FOUND;
  // The first row that matches wins, so the order of the table matters: "prt" gives 2 and not
  // 10030, "SEC" gives 11 and not 7 or 16. The empty type matches the closing row and gives -1.
  for (const ObjTypeEntry& row : OBJ_TYPES)
    if (wide_type_is(type, row.type)) return row.code;
  return OBJ_TYPE_NOT_FOUND;
}

// A code without a row gives the same empty text as the closing row. Going back through the type
// may change a code: 7 gives "SEC", which gives 11.
const char* zel_obj_type_to_ext(int code) {
  const ObjTypeEntry* row = row_of_code(code);
  return row != nullptr ? row->type : "";
}

// The result lies in a static buffer that the next call overwrites.
const ZelWchar* zel_obj_type_to_ext_ws(int code) {
  const char* type = zel_obj_type_to_ext(code);
  size_t n = 0;
  for (; type[n] != '\0' && n < ZEL_EXT_SIZE - 1; n++)
    s_type_ws[n] = static_cast<unsigned char>(type[n]);
  s_type_ws[n] = 0;
  return s_type_ws;
}

int zel_is_obj_type_ext_ws(const ZelWchar* type) {
  int code = zel_ext_to_obj_type_ws(type);
  // The empty type has a row but is no real type, so it is refused along with unknown ones.
  return code != OBJ_TYPE_EMPTY && code != OBJ_TYPE_NOT_FOUND ? 1 : 0;
}

const ZelWchar* zel_obj_types_to_pattern(const int* codes, int count) {
  // Without codes the count is 0, which leads to the pattern "*{}*".
  if (codes == nullptr) count = 0;
  s_pattern[0] = 0;
  int32_t len = 0;
  auto append = [&](const char* part) {
    size_t n = strlen(part);
    // A part that does not fit is left out whole, so the pattern stays terminated.
    if (len + static_cast<int32_t>(n) >= PATTERN_UNITS) return false;
    for (size_t i = 0; i < n; i++) s_pattern[len++] = static_cast<unsigned char>(part[i]);
    s_pattern[len] = 0;
    return true;
  };
  // One code needs no braces: 1 gives "*.ASM*", while the codes 2 and 1 give "*{.PRT,.ASM}*".
  if (count == 1) {
    append("*.");
    append(zel_obj_type_to_ext(codes[0]));
    append("*");
    return s_pattern;
  }
  append("*{");
  // Room is kept for the closing "}*".
  for (int i = 0; i < count && len + 2 * ZEL_EXT_SIZE + 4 < PATTERN_UNITS; i++) {
    if (i > 0) append(",");
    append(".");
    append(zel_obj_type_to_ext(codes[i]));
  }
  append("}*");
  return s_pattern;
}

// The count includes the closing row with code -1 and an empty type. The table is static and must
// not be freed.
const ObjTypeEntry* zel_obj_type_table(int* count) {
  if (count != nullptr) *count = ZEL_OBJ_TYPE_ROWS;
  return OBJ_TYPES;
}

// --- Small services ---

int zel_is_local_name_ws(const ZelWchar* name) {
  char text[MB_BYTES];
  // 0 also stands for NULL, for a name too long to convert and for one that cannot be parsed, not
  // just for a name on another host.
  if (name == nullptr || !to_mb(name, text)) return 0;
  ZelFile rec;
  pfa_init_zel_file(&rec);
  if (pfa_parse_name(&rec, text) != PFA_E_NO_ERROR) return 0;
  return pfa_is_local_host(&rec) == 1 ? 1 : 0;
}

// Checks its arguments and does nothing else: no file is opened or recorded.
int zel_note_open_file(const char* name, const char* mode) {
  return name != nullptr && mode != nullptr ? 0 : ERR_NOTE_ARGS;
}

int zel_system_tag_ws(ZelWchar* out) {
  if (out == nullptr) return ERR_NOTE_ARGS;
  const ZelSystemDescription* d = zel_system_description();
  const char* texts[4] = {"", "", "", ""};
  if (d != nullptr) {
    texts[0] = d->text[3];
    texts[1] = d->text[0];
    texts[2] = d->text[1];
    texts[3] = d->text[2];
  }
  // Exactly enough: four texts of at most 15 characters, three underscores and the terminator make
  // 64. `out` needs as many units.
  char tag[4 * 16];
  snprintf(tag, sizeof tag, "%.15s_%.15s_%.15s_%.15s", texts[0], texts[1], texts[2], texts[3]);
  strtows(out, tag);
  // The length counts the terminator, so without a description the tag "___" gives 4.
  return zel_wstrlen(out) + 1;
}
