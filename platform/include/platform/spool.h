// The print spooler in Win32 form, and the Windows profile (win.ini).
//
// A printer is a spool directory under the platform root,
// "<root>/spool/<printer>/": each job is written to a file beside its final
// name and renamed into place ("job<id>.prn") when the document ends, so a
// job file is always whole. A printer that the printer table names as an
// lp printer (the file "<root>/printers", lines "<printer>=lp") is handed,
// when the document ends, to `lp -d <printer> <job file>`, and its job file
// is removed once lp took it (kept when lp fails, so nothing is lost).
//
// Printer names match regardless of case; a name holding '\', '/' or "..",
// or an empty one, is refused (ERROR_INVALID_PRINTER_NAME).
#pragma once
#include <cstdint>

#include "platform/base.h"

constexpr DWORD ERROR_INVALID_DATATYPE = 1804;
constexpr DWORD ERROR_INVALID_PRINTER_NAME = 1801;
constexpr DWORD ERROR_SPL_NO_STARTDOC = 3003;
constexpr DWORD ERROR_CAN_NOT_COMPLETE = 1003;
constexpr DWORD ERROR_INVALID_LEVEL = 124;
constexpr DWORD ERROR_INVALID_PRINTER_STATE = 1906;

// Not read: every printer is opened for printing.
struct PRINTER_DEFAULTSA {
  char* pDatatype;
  void* pDevMode;
  DWORD DesiredAccess;
};

struct DOC_INFO_1A {
  char* pDocName;
  char* pOutputFile;  // NULL: the printer; else the job goes to this file
  char* pDatatype;    // NULL or "RAW": the bytes go out unchanged
};

// Opens printer `name` (NULL: the default printer of the profile). The
// printers are the one the profile names as default, those of the printer
// table and those whose spool directory exists; another name fails with
// ERROR_INVALID_PRINTER_NAME. `*printer` gets the handle.
BOOL OpenPrinterA(const char* name, HANDLE* printer, PRINTER_DEFAULTSA* defaults);
// Starts a job (level 1 only, else ERROR_INVALID_LEVEL): the job id, or 0.
// A handle holds one job at a time (ERROR_INVALID_PRINTER_STATE); another
// data type than RAW fails with ERROR_INVALID_DATATYPE.
DWORD StartDocPrinterA(HANDLE printer, DWORD level, BYTE* doc_info);
BOOL StartPagePrinter(HANDLE printer);
// Appends `count` bytes to the job; `written` gets the count taken. Fails
// with ERROR_SPL_NO_STARTDOC outside a document.
BOOL WritePrinter(HANDLE printer, const void* bytes, DWORD count, DWORD* written);
BOOL EndPagePrinter(HANDLE printer);
// Ends the job: the job file is renamed into place (or handed to lp). A
// job whose bytes could not all be written is dropped and answers 0.
BOOL EndDocPrinter(HANDLE printer);
// Closes the handle; a job still open is dropped.
BOOL ClosePrinter(HANDLE printer);

// The Windows profile "<root>/win.ini": sections "[name]" and "key=value"
// lines; section and key names match regardless of case.
// Copies the value of `key` in section `app` into `out` (at most size-1
// characters and a NUL), or `def` when there is none. Returns the length
// copied. (A NULL `app` or `key`, which list names on Windows, copies
// `def`.)
DWORD GetProfileStringA(const char* app, const char* key, const char* def, char* out, DWORD size);
// Sets `key` in `app` to `value` (NULL removes the key; a NULL key removes
// the section). The file is rewritten beside itself and renamed into place.
BOOL WriteProfileStringA(const char* app, const char* key, const char* value);
