// Code pages and the console input mode, under the Win32 names the system
// calls them by: conversions between the ANSI code page and UTF-16, lead-byte
// tests and the echo switch of the console.
//
// Code pages: 1252 (Western) and 932 (Japanese, as Windows has it: glibc's
// "CP932", the Microsoft form of Shift_JIS). The mappings are read from
// glibc's iconv once per code page, at first use, into tables; every later
// conversion is a table look-up, so a conversion of one character costs no
// more per character than a conversion of a whole text.
//
// The ANSI code page (CP_ACP, GetACP) starts as 1252. It is a setting of this
// layer, not of the host: the text module chooses it whenever the language
// changes (win_set_ansi_code_page: 932 for Japanese, 1252 for every other
// language), as a Windows machine of that language would have it.
#pragma once
#include <cstdint>

#include "platform/base.h"

// Code-page numbers.
constexpr UINT CP_ACP = 0;  // the current ANSI code page
constexpr UINT CP_WINDOWS_1252 = 1252;
constexpr UINT CP_SHIFT_JIS = 932;

// Conversion flags.
constexpr DWORD MB_PRECOMPOSED = 0x1;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;

// Error numbers of the conversions (GetLastError, platform/base.h).
constexpr DWORD ERROR_INVALID_FLAGS = 1004;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;

UINT GetACP();
// Makes `code_page` (1252 or 932) the ANSI code page. Returns the previous
// one; 0 (ERROR_INVALID_PARAMETER) for a code page this layer does not have.
UINT win_set_ansi_code_page(UINT code_page);

// Is `byte` the first byte of a two-byte character of the code page? 0 also
// for an unknown code page (ERROR_INVALID_PARAMETER).
BOOL IsDBCSLeadByteEx(UINT code_page, BYTE byte);
BOOL IsDBCSLeadByte(BYTE byte);  // of the ANSI code page

// Multibyte text into UTF-16. `bytes` -1 reads up to and including the
// terminator. Returns the units written, or with `units` 0 the units needed;
// 0 on failure: ERROR_INSUFFICIENT_BUFFER (too little room),
// ERROR_INVALID_PARAMETER (NULL text, a count of 0, overlapping buffers, an
// unknown code page), ERROR_INVALID_FLAGS (flags other than MB_PRECOMPOSED
// and MB_ERR_INVALID_CHARS), ERROR_NO_UNICODE_TRANSLATION (an invalid
// sequence under MB_ERR_INVALID_CHARS). Without that flag an invalid
// sequence becomes the code page's default character (U+30FB in 932) and
// the conversion goes on. The bytes 1252 leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) become the units of the same value, and 932's single bytes
// 0x80, 0xA0, 0xFD, 0xFE, 0xFF become U+0080, U+F8F0, U+F8F1, U+F8F2,
// U+F8F3, as on Windows; the opposite direction maps them back.
int MultiByteToWideChar(UINT code_page, DWORD flags, const char* text, int bytes, WCHAR* out,
                        int units);

// UTF-16 into multibyte text. `units` -1 reads up to and including the
// terminator. Returns the bytes written, or with `bytes` 0 the bytes needed;
// 0 on failure with the errors of MultiByteToWideChar (flags must be 0). A
// character the code page lacks (and a lone surrogate, or a surrogate pair)
// becomes `default_char` (its first character) or "?", and `*used_default`
// (when given) tells whether that happened. No best-fit guesses beyond the
// mappings glibc itself has.
int WideCharToMultiByte(UINT code_page, DWORD flags, const WCHAR* text, int units, char* out,
                        int bytes, const char* default_char, BOOL* used_default);

// Test hook: the conversion call after `after_calls` successful ones
// (MultiByteToWideChar or WideCharToMultiByte) fails once with `error`;
// a negative count cancels it.
void win_codepage_inject_failure(int after_calls, DWORD error);

// The console input mode, over the terminal settings of descriptor 0 (whose
// handle GetStdHandle(STD_INPUT_HANDLE) of base.h gives). The mode bits
// stand for the terminal's signal keys (ISIG), line editing (ICANON) and
// echo (ECHO).
constexpr DWORD ENABLE_PROCESSED_INPUT = 0x1;
constexpr DWORD ENABLE_LINE_INPUT = 0x2;
constexpr DWORD ENABLE_ECHO_INPUT = 0x4;

// 0 with ERROR_INVALID_HANDLE when the handle is not standard input or the
// input is not a terminal.
BOOL GetConsoleMode(HANDLE console, DWORD* mode);
BOOL SetConsoleMode(HANDLE console, DWORD mode);
