// Raw printing: files sent unchanged to a printer through the spooler, and
// the print commands that either name a program or the print manager.
#include "files/rawprint.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "files/exec.h"
#include "files/pfa.h"
#include "files/pfaopen.h"
#include "foundation/diag.h"
#include "foundation/strutil.h"
#include "platform/spool.h"

namespace {

char g_prepared[ZEL_PRINT_COMMAND_SIZE];

// Larger than the printer buffer, so that an entry of 255 characters or
// more can be told from one that fits.
constexpr int kProfileAsk = 1024;

bool is_print_manager(const char* command) {
  return zel_strnicmp(command, ZEL_PRINT_MANAGER, static_cast<int32_t>(strlen(ZEL_PRINT_MANAGER))) ==
         0;
}

// The file name as it must stand in a command line so that the Windows
// rules give it back as it is: inside the command's own quotes only its
// quotes and the backslashes before them are escaped; outside, it is
// quoted as a whole. `closing_quote` says whether a quote follows it.
void append_escaped(std::string* out, const char* file, bool closing_quote) {
  for (const char* at = file;; ++at) {
    size_t backslashes = 0;
    while (*at == '\\') ++backslashes, ++at;
    if (*at == '\0') {
      out->append(closing_quote ? backslashes * 2 : backslashes, '\\');
      return;
    }
    out->append(*at == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    out->push_back(*at);
  }
}

// Whether position `end` of `command` lies inside a quoted stretch, by the
// Windows rules (backslashes before a quote escape it in pairs).
bool inside_quotes(const char* command, size_t end) {
  bool quoted = false;
  size_t backslashes = 0;
  for (size_t i = 0; i < end; ++i) {
    if (command[i] == '\\') {
      backslashes++;
      continue;
    }
    if (command[i] == '"') {
      if (backslashes % 2 == 0) {
        if (quoted && i + 1 < end && command[i + 1] == '"') {
          ++i;  // a doubled quote inside quotes stands for one
        } else {
          quoted = !quoted;
        }
      }
    }
    backslashes = 0;
  }
  return quoted;
}

int copy_out(const std::string& text, char* out, int size) {
  if (text.size() + 1 > static_cast<size_t>(size)) return 0;
  memcpy(out, text.c_str(), text.size() + 1);
  return 1;
}

// Sends the open file to the open printer in blocks: 1 when every byte was
// taken; a read error or a refused write gives 0 (a job cut short by a
// read error is not printed).
int send_file(ZelFile* file, HANDLE* printer) {
  char block[ZEL_PRINT_BLOCK];
  for (;;) {
    int got = 0;
    const int status = pfa_read(file, ZEL_PRINT_BLOCK, &got, block);
    if (status == PFA_E_QUIT) return 1;  // the end of the file
    if (status != PFA_E_NO_ERROR) {
      ClosePrinter(*printer);
      *printer = nullptr;
      return 0;
    }
    const int written = WIN32_write_printer(printer, block, got);
    if (written < got) return 0;
    if (got < ZEL_PRINT_BLOCK) return 1;
  }
}

}  // namespace

int WIN32_get_default_printer(char* out) {
  if (out == nullptr) return 0;
  out[0] = '\0';
  char device[kProfileAsk];
  GetProfileStringA("windows", "device", ZEL_PRINT_NONE_FOUND, device, sizeof device);
  if (strcmp(device, ZEL_PRINT_NONE_FOUND) == 0 ||
      strlen(device) >= static_cast<size_t>(ZEL_PRINT_PRINTER_SIZE)) {
    return 0;
  }
  char* comma = strchr(device, ',');
  if (comma != nullptr) *comma = '\0';
  if (device[0] == '\0') return 0;
  memcpy(out, device, strlen(device) + 1);  // shorter than the buffer, checked above
  return 1;
}

int WIN32_open_printer(const char* name, const char* document, HANDLE* printer) {
  if (printer == nullptr) return 0;
  if (*printer != nullptr) WIN32_close_printer(printer);
  if (!OpenPrinterA(name, printer, nullptr)) {
    *printer = nullptr;
    return 0;
  }
  char raw[] = "RAW";
  std::string doc_name = document != nullptr ? document : "";
  DOC_INFO_1A info{doc_name.data(), nullptr, raw};
  if (StartDocPrinterA(*printer, 1, reinterpret_cast<BYTE*>(&info)) == 0) {
    dbg_err_crash("WIN32_open_printer", "StartDocPrinter() failed");
    ClosePrinter(*printer);
    *printer = nullptr;
    return 0;
  }
  if (!StartPagePrinter(*printer)) {
    EndDocPrinter(*printer);
    ClosePrinter(*printer);
    *printer = nullptr;
    return 0;
  }
  return 1;
}

int WIN32_write_printer(HANDLE* printer, const void* bytes, int count) {
  if (printer == nullptr || *printer == nullptr) {
    dbg_err_crash("WIN32_write_printer", "Attempt to print w/o opening ptr");
    return -1;
  }
  DWORD written = 0;
  if (count < 0 || !WritePrinter(*printer, bytes, static_cast<DWORD>(count), &written)) {
    dbg_err_crash("WIN32_write_printer", "WritePrinter() failed");
    EndPagePrinter(*printer);
    EndDocPrinter(*printer);
    ClosePrinter(*printer);
    *printer = nullptr;
    return -1;
  }
  return static_cast<int>(written);
}

int WIN32_close_printer(HANDLE* printer) {
  if (printer == nullptr || *printer == nullptr) return 1;
  if (!EndPagePrinter(*printer)) dbg_err_crash("WIN32_close_printer", "EndPagePrinter() failed");
  const int ended = EndDocPrinter(*printer) ? 1 : 0;
  ClosePrinter(*printer);
  *printer = nullptr;
  return ended;
}

int zel_print_command_prepare(char* command, const char** out) {
  if (command == nullptr || out == nullptr) return 0;
  if (!is_print_manager(command)) {
    char* percent = strchr(command, '%');
    if (percent != nullptr && (percent[1] == 's' || percent[1] == 'S')) percent[1] = 's';
    *out = command;
    return 1;
  }
  std::string upper;
  for (const char* c = command; *c != '\0'; c++) upper.push_back(static_cast<char>(zel_toupper(*c)));
  size_t at = strlen(ZEL_PRINT_MANAGER);
  while (at < upper.size() && (upper[at] == ' ' || upper[at] == '\t')) at++;
  std::string printer = upper.substr(at);
  if (printer.empty() || printer.compare(0, 7, "DEFAULT") == 0) {
    char name[ZEL_PRINT_PRINTER_SIZE];
    if (!WIN32_get_default_printer(name)) return 0;
    printer = name;
  }
  // The printer name goes in as text; the placeholder is the format's own.
  const int length = snprintf(g_prepared, sizeof g_prepared, "%s %c%s%c %%s", ZEL_PRINT_MANAGER,
                              ZEL_PRINT_PRINTER_MARK, printer.c_str(), ZEL_PRINT_PRINTER_MARK);
  if (length < 0 || length >= static_cast<int>(sizeof g_prepared)) return 0;  // never a cut command
  *out = g_prepared;
  return 1;
}

int zel_print_command_fill(const char* prepared, const char* file, char* out, int size) {
  if (prepared == nullptr || file == nullptr || out == nullptr || size <= 0) return 0;
  const bool manager = is_print_manager(prepared);
  // The placeholder of a print-manager command stands behind the printer
  // name, which may itself hold "%s".
  const char* search = prepared;
  if (manager) {
    const char* first = strchr(prepared, ZEL_PRINT_PRINTER_MARK);
    const char* second = first != nullptr ? strchr(first + 1, ZEL_PRINT_PRINTER_MARK) : nullptr;
    search = second != nullptr ? second + 1 : prepared + strlen(prepared);
  }
  const char* place = strstr(search, "%s");
  if (place == nullptr) return copy_out(prepared, out, size);
  std::string text(prepared, static_cast<size_t>(place - prepared));
  if (manager) {
    text += file;
  } else if (inside_quotes(prepared, static_cast<size_t>(place - prepared))) {
    append_escaped(&text, file, place[2] == '"');
  } else {
    text.push_back('"');
    append_escaped(&text, file, true);
    text.push_back('"');
  }
  text += place + 2;
  return copy_out(text, out, size);
}

int zel_print_command_run(const char* command) {
  if (command == nullptr) return 0;
  if (!is_print_manager(command)) {
    Dcl_com(command);
    return 1;
  }
  const char* first = strchr(command + strlen(ZEL_PRINT_MANAGER), ZEL_PRINT_PRINTER_MARK);
  const char* second = first != nullptr ? strchr(first + 1, ZEL_PRINT_PRINTER_MARK) : nullptr;
  if (second == nullptr || second[1] == '\0') return 0;  // no file behind the printer
  const std::string printer(first + 1, static_cast<size_t>(second - first - 1));
  const char* file_name = second + 2;
  HANDLE handle = nullptr;
  if (!WIN32_open_printer(printer.c_str(), file_name, &handle)) return 0;
  ZelFile file;
  pfa_init_zel_file(&file);
  if (pfa_set_full_name(&file, file_name) != PFA_E_NO_ERROR ||
      pfa_fopen(&file, PFA_VMODE_RECORDED, "rb") != PFA_E_NO_ERROR) {
    ClosePrinter(handle);  // the job is dropped: nothing is printed for a file not read
    return 0;
  }
  const int sent = send_file(&file, &handle);
  pfa_close(&file);
  const int closed = WIN32_close_printer(&handle);
  return sent ? closed : 0;
}
