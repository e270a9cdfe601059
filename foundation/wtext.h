// Wide and multibyte text: the wide character, the language code read from
// LANG, the multibyte encoding of each language (EUC-JP for Japanese, the
// ANSI code page otherwise) and the conversions between the two forms.
#pragma once
#include <cstdint>
#include <cstdio>

// A 16-bit wide unit; wide strings end with 0.
using ZelWchar = char16_t;

// Language codes.
constexpr int32_t ZEL_LANG_ENGLISH = 0;
constexpr int32_t ZEL_LANG_JAPANESE = 1;
constexpr int32_t ZEL_LANG_FRENCH = 2;
constexpr int32_t ZEL_LANG_GERMAN = 3;
constexpr int32_t ZEL_LANG_RUSSIAN = 4;
constexpr int32_t ZEL_LANG_ITALIAN = 5;
constexpr int32_t ZEL_LANG_OTHER = 6;

struct LangTableEntry {
  char name[64];
  int32_t code;
};

int32_t zel_get_lang_code();
int32_t zel_set_lang_code(int32_t code);
void zel_read_lang();
void zel_reset_lang_to_default();
int32_t zel_lang_code_from_name(const char* name);
const char* zel_lang_name(int32_t code);
const char* zel_lang_name_from_code(int32_t code);  // the same as zel_lang_name
int zel_lang_code_is_known(int32_t code);

// Whole strings. `strtows` needs one output unit per input byte plus the
// terminator; `wstostr` needs 4 output bytes per wide unit plus the
// terminator, and never writes more.
ZelWchar* strtows(ZelWchar* out, const char* text);
char* wstostr(char* out, const ZelWchar* text);

// Single characters.
int zel_mbtowc(ZelWchar* out, const char* text, int available);
int zel_wctomb(char* out, ZelWchar c);
int euc_mbtowc(ZelWchar* out, const char* text, int available);
int euc_wctomb(char* out, ZelWchar packed);
uint16_t jis_to_euc_code(uint16_t code);
uint16_t euc_to_jis_code(uint16_t code);
void jis_to_sjis(unsigned char* first, unsigned char* second);
void sjis_to_jis(unsigned char* first, unsigned char* second);
ZelWchar unicode_to_wchar(ZelWchar unicode);
ZelWchar* euc_str_to_unicode_str(ZelWchar* out, const char* text);
char* unicode_str_to_euc_str(char* out, const ZelWchar* text);
char* unicode_str_to_multibyte_str(char* out, const ZelWchar* text);

// Text files and the console.
constexpr ZelWchar ZEL_WEOF = 0xFFFF;
ZelWchar fget_unicode_wc(FILE* stream);
ZelWchar fput_unicode_wc(ZelWchar c, FILE* stream);
void fput_unicode_ws(const ZelWchar* text, FILE* stream);
const ZelWchar* zel_putws(const ZelWchar* text);
int32_t zel_fgetwc(FILE* stream);
// At most n - 1 characters and the terminator; NULL for n below 1.
ZelWchar* zel_fgetws(ZelWchar* buffer, int32_t n, FILE* stream);
// One line of standard input into `buffer` of `size` units (terminator
// included); the rest of an over-long line is read and dropped. NULL for a
// size below 1 (nothing is read).
ZelWchar* zel_getws(ZelWchar* buffer, int32_t size);
ZelWchar* zel_getws_noecho(ZelWchar* buffer, int32_t size);
int zel_wchar_from_jis_hex(ZelWchar* out, const char* text);
// Writes four hexadecimal digits and the terminator: `out` holds 5 bytes.
int zel_wchar_to_jis_hex(char* out, ZelWchar c);
int zel_is_wide_space(ZelWchar packed, int char_class);
// Decimal text in one static buffer, overwritten by the next call.
const ZelWchar* zel_itows_static(int32_t value);
