// Message formatting: the numbered conversions of message texts ("%1s",
// "%0(5)d", "%2ws"...) and backslash escapes, expanded into a wide text
// through the formatted-print engine.
//
// Two ways to pass the arguments. The typed forms (mstg_format_n and
// mstg_format_values) know what the caller passed: a conversion whose
// argument is missing or of another type fails with "argument list error",
// so a message file can never make an integer be read as a pointer. The
// argument-list forms (mstg_vformat, mstg_vformat_n) read what the text
// asks for, as C variable arguments do; they are kept for callers that pass
// an argument list on.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "files/pfa.h"
#include "foundation/wtext.h"

// Kind of a numbered argument, decided by its conversion letter.
enum MstgArgKind : int32_t {
  MSTG_KIND_NONE = 0,
  MSTG_KIND_INT = 1,      // d i o u x X c
  MSTG_KIND_DOUBLE = 2,   // f e g
  MSTG_KIND_STRING = 3,   // s (multibyte), ws (wide)
  MSTG_KIND_MESSAGE = 4,  // t: a message number whose text is inserted
  MSTG_KIND_PATH = 5,     // U (multibyte), wU (wide): slash form shown with backslashes
  MSTG_KIND_FILE = 6,     // P: a ZelFile, shown as its full name
  MSTG_KIND_PATH_D = 7,   // D: printed with the engine's "pd"
  MSTG_KIND_PATH_F = 8,   // F: printed with the engine's "pf"
};

// One slot per argument number, rebuilt for every call.
struct MstgArgSlot {
  int32_t kind;  // MstgArgKind
  union {
    int32_t integer;
    double real;
    const void* pointer;
  } value;
};

// What a caller of the typed forms passed.
enum MstgValueType : int32_t {
  MSTG_VALUE_INT = 0,
  MSTG_VALUE_DOUBLE = 1,
  MSTG_VALUE_TEXT = 2,   // const char*, multibyte
  MSTG_VALUE_WTEXT = 3,  // const ZelWchar*
  MSTG_VALUE_FILE = 4,   // ZelFile*
};

struct MstgValue {
  int32_t type;  // MstgValueType
  union {
    int32_t integer;
    double real;
    const char* text;
    const ZelWchar* wtext;
    ZelFile* file;
  };
};

// The result buffer's first size and growth, and the limits of a
// conversion: argument numbers of at most 80 digits, fields in parentheses
// and printf formats of at most 80 characters.
constexpr int32_t MSTG_RESULT_UNITS = 81;
constexpr int32_t MSTG_CONVERSION_MAX = 80;

// Scans the text's numbered conversions: the number of argument slots, -1
// for a syntax error or one number used with two kinds. With `record` the
// slot array is rebuilt with the kinds.
int32_t mstg_scan_args(const ZelWchar* text, int record);
// The kinds recorded by the last recording scan, for tests.
int32_t mstg_slot_count();
int32_t mstg_slot_kind(int32_t slot);

// Formats the text of `number` with the typed values. With `out` NULL the
// result is the formatter's shared buffer (valid until the next call);
// otherwise at most room - 1 units and a terminator are copied into `out`
// and `out` is returned (room 0: nothing is written and the answer is NULL).
// `full_length`, when given, receives the length of the whole text in units,
// so a caller can tell that it was cut, or -1 when formatting failed. NULL
// when the number is unknown or the text cannot be formatted with these
// values. Only values[0] to values[count - 1] are ever read.
ZelWchar* mstg_format_values(ZelWchar* out, size_t room, int32_t number, const MstgValue* values,
                             int32_t count, int32_t* full_length);

// The argument-list forms: bounded by the caller's room like the above...
ZelWchar* mstg_vformat_n(ZelWchar* out, size_t room, int32_t number, va_list arguments,
                         int32_t* full_length);
// ...and the catalogue's exported entries, bounded the same way: with `out`
// the text is cut to `room` - 1 units and ended (room 0: nothing written,
// NULL); without `out` the shared result buffer is answered and `room` is
// not read.
ZelWchar* mstg_vformat(ZelWchar* out, size_t room, int32_t number, va_list arguments);
ZelWchar* mstg_format(ZelWchar* out, size_t room, int32_t number, ...);

// Releases the slot array and the result buffer. For tests only: the
// running programs never call it.
void mstg_format_reset();

// The typed value of one C++ argument.
inline MstgValue mstg_value(int32_t v) {
  MstgValue r{};
  r.type = MSTG_VALUE_INT;
  r.integer = v;
  return r;
}
inline MstgValue mstg_value(uint32_t v) {
  return mstg_value(static_cast<int32_t>(v));
}
inline MstgValue mstg_value(double v) {
  MstgValue r{};
  r.type = MSTG_VALUE_DOUBLE;
  r.real = v;
  return r;
}
inline MstgValue mstg_value(const char* v) {
  MstgValue r{};
  r.type = MSTG_VALUE_TEXT;
  r.text = v;
  return r;
}
inline MstgValue mstg_value(const ZelWchar* v) {
  MstgValue r{};
  r.type = MSTG_VALUE_WTEXT;
  r.wtext = v;
  return r;
}
inline MstgValue mstg_value(ZelFile* v) {
  MstgValue r{};
  r.type = MSTG_VALUE_FILE;
  r.file = v;
  return r;
}

// mstg_format_values with the arguments as written: mstg_format_n(buf,
// sizeof buf / sizeof buf[0], 123, count, name).
template <typename... Args>
ZelWchar* mstg_format_n(ZelWchar* out, size_t room, int32_t number, Args... args) {
  const MstgValue values[sizeof...(Args) + 1] = {mstg_value(args)..., MstgValue{}};
  return mstg_format_values(out, room, number, values, static_cast<int32_t>(sizeof...(Args)),
                            nullptr);
}
