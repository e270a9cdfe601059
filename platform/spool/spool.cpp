// The print spooler (printers as spool directories under the platform root,
// or lp) and the Windows profile win.ini that names the default printer.
#include "platform/spool.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../base/handles.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace {

// These names are appended to the platform root, so each starts with a slash. A job is
// `.job<N>.tmp` while it is being written and `job<N>.prn` once finished.
constexpr char kProfileName[] = "/win.ini";
constexpr char kPrinterTable[] = "/printers";
constexpr char kSpoolDir[] = "/spool";
constexpr char kJobPrefix[] = "job";
constexpr char kJobSuffix[] = ".prn";
constexpr char kTempSuffix[] = ".tmp";
constexpr char kRawType[] = "RAW";
constexpr size_t kPrinterNameMax = 200;
constexpr int kJobTries = 1000;
constexpr DWORD kLpWaitMs = 120000;

// ---- Text helpers ----

std::string trimmed(const std::string& text) {
  // Text made up of blanks alone gives an empty string. `\r` counts as a blank, so lines of a file
  // with CR LF endings compare like plain ones.
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool same_name(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Reads the lines of a text file; false when the file exists but cannot be
// read whole (a missing file reads as no lines).
bool read_lines_checked(const std::string& path, std::vector<std::string>* lines) {
  // The file is split at `\n` alone: a last line without one still counts, "a\n" gives one line
  // rather than two, and a `\r` stays in the line for trimmed() to drop later.
  lines->clear();
  FILE* file = fopen(path.c_str(), "re");
  if (file == nullptr) return errno == ENOENT;
  std::string line;
  int c = 0;
  while ((c = fgetc(file)) != EOF) {
    if (c == '\n') {
      lines->push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  if (!line.empty()) lines->push_back(line);
  const bool whole = ferror(file) == 0;
  fclose(file);
  return whole;
}

// For lookups: a read error is ignored and the lines read before it are used. WriteProfileStringA
// needs the checked form, because it writes back what it read.
std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  read_lines_checked(path, &lines);
  return lines;
}


// Sets the last error when there is no root. profile_lookup asks for the root directly instead,
// since a missing profile is an ordinary "not found" there.
const char* root_or_fail() {
  const char* root = win_platform_root();
  if (root == nullptr) SetLastError(ERROR_PATH_NOT_FOUND);
  return root;
}

// ---- The profile ----

std::string profile_path(const char* root) { return std::string(root) + kProfileName; }

// A section heading "[name]": the name, or false for another line.
bool section_of(const std::string& line, std::string* name) {
  const std::string text = trimmed(line);
  // The size test comes first because front() and back() must not be called on empty text. "[
  // windows ]" gives "windows".
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
  *name = trimmed(text.substr(1, text.size() - 2));
  return true;
}

// A "key=value" line: the trimmed key and value.
bool entry_of(const std::string& line, std::string* key, std::string* value) {
  // The first '=' splits the line, so "a=b=c" is key "a" with value "b=c". An empty key or one
  // starting with ';' (a comment line) gives false, though key and value have been overwritten by
  // then.
  const size_t equals = line.find('=');
  if (equals == std::string::npos) return false;
  *key = trimmed(line.substr(0, equals));
  *value = trimmed(line.substr(equals + 1));
  return !key->empty() && (*key)[0] != ';';
}

// Walks the lines, noting whether the latest heading matches `app`; the first matching entry wins,
// even if the section occurs twice. Headings are tested before entries, so "[a=b]" is a heading.
// `out` is left untouched when nothing matches.
bool profile_lookup(const char* app, const char* key, std::string* out) {
  const char* root = win_platform_root();
  if (root == nullptr) return false;
  bool inside = false;
  for (const std::string& line : read_lines(profile_path(root))) {
    std::string name;
    std::string value;
    if (section_of(line, &name)) {
      inside = same_name(name, app);
    } else if (inside && entry_of(line, &name, &value) && same_name(name, key)) {
      *out = value;
      return true;
    }
  }
  return false;
}

// A line break inside a name or value would add lines of its own to the profile. Null passes,
// because WriteProfileStringA takes a null key or value as a request to remove.
bool line_text_ok(const char* text) { return text == nullptr || strpbrk(text, "\r\n") == nullptr; }

// The printer the profile names as default: "device" of [windows] up to
// its first ','.
std::string profile_default_printer() {
  std::string device;
  if (!profile_lookup("windows", "device", &device)) return std::string();
  // "Laser,winspool,LPT1:" gives "Laser"; without a comma, find returns npos and substr keeps the
  // whole value.
  return trimmed(device.substr(0, device.find(',')));
}

// ---- Printers ----

bool printer_name_ok(const char* name) {
  // The name becomes one path component under the spool directory, so separators, ".." anywhere in
  // it, control characters and the bare "." are refused; otherwise a job could land outside its
  // own directory. An empty default printer name also fails here.
  if (name == nullptr || name[0] == '\0' || strlen(name) > kPrinterNameMax) return false;
  if (strpbrk(name, "/\\") != nullptr || strstr(name, "..") != nullptr) return false;
  for (const char* c = name; *c != '\0'; c++) {
    if (static_cast<unsigned char>(*c) < 0x20) return false;
  }
  return strcmp(name, ".") != 0;
}

// The spelling of `name` in the printer table and whether it goes to lp.
bool table_printer(const char* root, const std::string& name, std::string* spelling, bool* lp) {
  // Each line reads "printer=destination": "lp" in any case sends finished jobs to lp, and another
  // value leaves them in the spool directory. The first matching line decides.
  for (const std::string& line : read_lines(std::string(root) + kPrinterTable)) {
    std::string key;
    std::string value;
    if (entry_of(line, &key, &value) && same_name(key, name)) {
      *spelling = key;
      *lp = same_name(value, "lp");
      return true;
    }
  }
  return false;
}

// The spool directory entry under `base` that matches `name` regardless of
// case (the exact spelling first).
bool existing_spool_dir(const std::string& base, const std::string& name, std::string* spelling) {
  struct stat info;
  // The exact name is tried first so that of "Laser" and "laser" the one asked for wins. In the
  // scan below, the first match that readdir returns is taken.
  if (stat((base + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    *spelling = name;
    return true;
  }
  DIR* directory = opendir(base.c_str());
  if (directory == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(directory)) {
    if (entry->d_name[0] != '.' && same_name(entry->d_name, name) &&
        stat((base + "/" + entry->d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      *spelling = entry->d_name;
      found = true;
      break;
    }
  }
  closedir(directory);
  return found;
}

// The object behind a printer handle, holding at most one job at a time. OpenPrinterA fills in the
// name, directory and lp flag before the handle exists; the job fields change under `lock` as the
// document starts, is written and ends.
struct PrinterObject : WinObject {
  PrinterObject() : WinObject(WinObjectKind::other) {}
  ~PrinterObject() override { drop_job(); }
  PrinterObject(const PrinterObject&) = delete;
  PrinterObject& operator=(const PrinterObject&) = delete;

  // Abandons the job: closes its file, deletes the temporary file and clears the state. It can be
  // called again without effect, as `fd` and `temp_path` are reset. `to_file`, `final_path` and
  // `job_id` keep their values, which EndDocPrinter relies on.
  void drop_job() {
    if (fd >= 0) close(fd);
    if (!temp_path.empty()) unlink(temp_path.c_str());
    fd = -1;
    temp_path.clear();
    in_doc = in_page = failed = false;
  }

  std::mutex lock;
  std::string name;       // as the table or the spool directory spells it
  std::string spool_dir;  // native
  bool lp = false;
  // The job in progress.
  bool in_doc = false;
  bool in_page = false;
  bool failed = false;  // a write was refused: the job is dropped at its end
  // The Windows error of the refused write, repeated by later writes and by EndDocPrinter.
  DWORD failure = 0;
  bool to_file = false;  // the document named an output file
  int fd = -1;
  // While this is not empty, the file it names belongs to this job and drop_job deletes it.
  std::string temp_path;
  std::string final_path;
  DWORD job_id = 0;
};

// Handles of kind `other` need not be printers, so the dynamic cast decides; a null object casts
// to null and ends in the same error. The returned shared pointer keeps the printer alive for the
// whole call, even if another thread closes the handle meanwhile.
std::shared_ptr<PrinterObject> printer_of(HANDLE handle) {
  auto object = win_handle_object(handle, WinObjectKind::other);
  auto printer = std::dynamic_pointer_cast<PrinterObject>(object);
  if (printer == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return printer;
}

bool make_directory(const std::string& path) {
  // A name that already exists counts as success, so repeated jobs and other processes creating
  // the same directory do no harm. mkdir makes one level only, hence the parent must be made
  // first.
  if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
  win_fail_from_errno();
  return false;
}

// The job number of a spool entry "job<N>.prn" or ".job<N>.tmp", else 0.
unsigned long job_number(const char* entry) {
  // "job12.prn" gives 12 and ".job7.tmp" gives 7, while "job12.txt" and "job.prn" give 0. As 0
  // means "not a job", numbering starts at 1.
  if (entry[0] == '.') entry++;
  if (strncmp(entry, kJobPrefix, strlen(kJobPrefix)) != 0) return 0;
  char* end = nullptr;
  const unsigned long number = strtoul(entry + strlen(kJobPrefix), &end, 10);
  if (end == nullptr || (strcmp(end, kJobSuffix) != 0 && strcmp(end, kTempSuffix) != 0)) return 0;
  return number;
}

std::string job_name(const std::string& dir, unsigned long number, bool temp) {
  return dir + "/" + (temp ? "." : "") + kJobPrefix + std::to_string(number) +
         (temp ? kTempSuffix : kJobSuffix);
}

// Reserves the next job number of the spool directory by creating its
// temporary file exclusively; a number whose job file exists (finished
// meanwhile by another process) is passed over.
bool open_spool_job(PrinterObject* printer) {
  // Unfinished jobs count as well as finished ones: with job3.prn and .job5.tmp present, the first
  // number tried is 6.
  unsigned long highest = 0;
  if (DIR* directory = opendir(printer->spool_dir.c_str())) {
    while (const dirent* entry = readdir(directory)) {
      const unsigned long number = job_number(entry->d_name);
      if (number > highest) highest = number;
    }
    closedir(directory);
  }
  for (int tries = 0; tries < kJobTries; ++tries) {
    const unsigned long number = highest + 1 + static_cast<unsigned long>(tries);
    const std::string temp = job_name(printer->spool_dir, number, true);
    // The temporary file must be created before the finished name is checked. Another process may
    // finish this number after the scan, linking its job file and then removing its temporary one;
    // creation then succeeds here, and the access check below finds the finished job.
    const int fd = win_fault_take(WinFaultKind::create)
                       ? -1
                       : open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      // Another process holds this number, so the next one is tried; a different error would not
      // go away with a new number and ends the search.
      if (errno == EEXIST) continue;
      win_fail_from_errno();
      return false;
    }
    const std::string final_path = job_name(printer->spool_dir, number, false);
    if (access(final_path.c_str(), F_OK) == 0) {
      close(fd);
      unlink(temp.c_str());
      continue;
    }
    printer->fd = fd;
    printer->temp_path = temp;
    printer->final_path = final_path;
    printer->job_id = static_cast<DWORD>(number);
    return true;
  }
  SetLastError(ERROR_CAN_NOT_COMPLETE);
  return false;
}

// A job for an output file: written beside it and renamed over it.
bool open_file_job(PrinterObject* printer, const char* output_file) {
  char native[4096];
  if (!win_to_native_path(output_file, native, sizeof native)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  std::string final_path = native;
  const size_t slash = final_path.rfind('/');
  // The temporary file shares the directory of the output file, because rename cannot cross file
  // systems. "/a/out.prn" gives "/a/.out.prn.XXXXXX", whose X's mkostemp replaces in place.
  // Without a slash, npos + 1 wraps to 0 and the whole text is the file name.
  std::string temp =
      final_path.substr(0, slash + 1) + "." + final_path.substr(slash + 1) + ".XXXXXX";
  const int fd = win_fault_take(WinFaultKind::create) ? -1 : mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    win_fail_from_errno();
    return false;
  }
  printer->fd = fd;
  printer->temp_path = temp;
  printer->final_path = final_path;
  // Output files have no number of their own, but StartDocPrinterA returns this value and 0 would
  // mean failure.
  printer->job_id = 1;
  return true;
}

// Hands a finished job file to lp; it is removed once lp took it.
bool hand_to_lp(const PrinterObject& printer) {
  std::string command = "lp";
  win_append_quoted_argument(&command, "-d");
  win_append_quoted_argument(&command, printer.name.c_str());
  win_append_quoted_argument(&command, printer.final_path.c_str());
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;  // no handles given: the null device
  startup.hStdInput = startup.hStdOutput = startup.hStdError = INVALID_HANDLE_VALUE;
  PROCESS_INFORMATION info{};
  // CreateProcessA may modify the command line it is given, hence the writable data() rather than
  // c_str().
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, 0, 0, nullptr, nullptr,
                      &startup, &info)) {
    return false;
  }
  DWORD code = STILL_ACTIVE;
  const bool ended = WaitForSingleObject(info.hProcess, kLpWaitMs) == WAIT_OBJECT_0 &&
                     GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  if (!ended || code != 0) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return false;
  }
  unlink(printer.final_path.c_str());
  return true;
}

// Sets the error and returns 0, which serves as FALSE here and as "no job" in StartDocPrinterA.
BOOL fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

BOOL OpenPrinterA(const char* name, HANDLE* printer, PRINTER_DEFAULTSA* defaults) {
  (void)defaults;
  if (printer == nullptr) return fail(ERROR_INVALID_PARAMETER);
  *printer = nullptr;
  const char* root = root_or_fail();
  if (root == nullptr) return 0;
  // A null name means the default printer. The name is then looked for in the printer table, among
  // the spool directories and as the profile's default, in that order; one found nowhere is
  // refused.
  const std::string wanted = name != nullptr ? std::string(name) : profile_default_printer();
  if (!printer_name_ok(wanted.c_str())) return fail(ERROR_INVALID_PRINTER_NAME);
  auto object = std::make_shared<PrinterObject>();
  const std::string base = std::string(root) + kSpoolDir;
  std::string spelling;
  if (table_printer(root, wanted, &spelling, &object->lp)) {
    object->name = spelling;
  } else if (existing_spool_dir(base, wanted, &spelling)) {
    object->name = spelling;
  } else if (same_name(wanted, profile_default_printer())) {
    object->name = profile_default_printer();  // as the profile spells it
  } else {
    return fail(ERROR_INVALID_PRINTER_NAME);
  }
  // If a directory exists whose name differs only in case, its spelling is taken, so a table entry
  // "laser" uses an existing "Laser" instead of starting a second directory. A missing directory
  // is no error here: StartDocPrinterA makes it.
  if (existing_spool_dir(base, object->name, &spelling)) object->name = spelling;
  object->spool_dir = base + "/" + object->name;
  *printer = win_handle_insert(-1, false, object);
  return *printer != nullptr ? 1 : 0;
}

DWORD StartDocPrinterA(HANDLE handle, DWORD level, BYTE* doc_info) {
  auto printer = printer_of(handle);
  if (printer == nullptr) return 0;
  if (level != 1) return fail(ERROR_INVALID_LEVEL);
  if (doc_info == nullptr) return fail(ERROR_INVALID_PARAMETER);
  const auto* info = reinterpret_cast<const DOC_INFO_1A*>(doc_info);
  if (info->pDatatype != nullptr && strcasecmp(info->pDatatype, kRawType) != 0) {
    return fail(ERROR_INVALID_DATATYPE);
  }
  std::lock_guard<std::mutex> guard(printer->lock);
  // One document at a time per handle: a second start would overwrite `fd` and `temp_path` of the
  // job in progress.
  if (printer->in_doc) return fail(ERROR_INVALID_PRINTER_STATE);
  printer->to_file = info->pOutputFile != nullptr && info->pOutputFile[0] != '\0';
  bool opened = false;
  if (printer->to_file) {
    opened = open_file_job(printer.get(), info->pOutputFile);
  } else {
    const char* root = root_or_fail();
    // The order matters: root, spool directory, printer directory, then the job file, each inside
    // the one before. The first step that fails stops the chain.
    opened = root != nullptr && win_platform_root_make() &&
             make_directory(std::string(root) + kSpoolDir) &&
             make_directory(printer->spool_dir) && open_spool_job(printer.get());
  }
  if (!opened) return 0;
  printer->in_doc = true;
  printer->failed = false;
  return printer->job_id;
}

BOOL StartPagePrinter(HANDLE handle) {
  auto printer = printer_of(handle);
  if (printer == nullptr) return 0;
  std::lock_guard<std::mutex> guard(printer->lock);
  if (!printer->in_doc) return fail(ERROR_SPL_NO_STARTDOC);
  printer->in_page = true;
  return 1;
}

BOOL WritePrinter(HANDLE handle, const void* bytes, DWORD count, DWORD* written) {
  // Cleared before the checks, so a caller that ignores the result still sees 0 bytes written on
  // failure.
  if (written != nullptr) *written = 0;
  auto printer = printer_of(handle);
  if (printer == nullptr) return 0;
  if (written == nullptr || (bytes == nullptr && count != 0)) return fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> guard(printer->lock);
  if (!printer->in_doc) return fail(ERROR_SPL_NO_STARTDOC);
  // After one failed write the job has a gap, so later writes are refused with the first error
  // rather than added behind it.
  if (printer->failed) return fail(printer->failure);
  if (count == 0) return 1;
  // A short write counts as a failure too; `written` then stays 0 although part of the data may be
  // in the temporary file, which EndDocPrinter discards.
  if (win_write(printer->fd, bytes, count) != static_cast<int64_t>(count)) {
    win_fail_from_errno();
    printer->failed = true;
    printer->failure = GetLastError();
    return 0;
  }
  *written = count;
  return 1;
}

BOOL EndPagePrinter(HANDLE handle) {
  auto printer = printer_of(handle);
  if (printer == nullptr) return 0;
  std::lock_guard<std::mutex> guard(printer->lock);
  if (!printer->in_doc) return fail(ERROR_SPL_NO_STARTDOC);
  printer->in_page = false;
  return 1;
}

BOOL EndDocPrinter(HANDLE handle) {
  auto printer = printer_of(handle);
  if (printer == nullptr) return 0;
  std::lock_guard<std::mutex> guard(printer->lock);
  if (!printer->in_doc) return fail(ERROR_SPL_NO_STARTDOC);
  // On disk before it takes its name (a crash leaves no empty job or file).
  const bool synced = printer->failed || fsync(printer->fd) == 0;
  // close stands on the left of && so that it runs even when the sync failed. Its own result
  // counts too, since a write error may first show up there.
  const bool closed = close(printer->fd) == 0 && synced;
  // The descriptor is gone whatever close returned; without this, drop_job would close the number
  // again, perhaps after another thread had been given it.
  printer->fd = -1;
  if (printer->failed || !closed) {
    const DWORD error = printer->failed ? printer->failure : ERROR_CAN_NOT_COMPLETE;
    printer->drop_job();
    return fail(error);
  }
  // Into place: an output file is replaced; a spool job never replaces
  // another job (link refuses an existing name).
  bool placed = false;
  if (win_fault_take(WinFaultKind::rename)) {
    placed = false;
  } else if (printer->to_file) {
    placed = rename(printer->temp_path.c_str(), printer->final_path.c_str()) == 0;
  } else {
    placed = link(printer->temp_path.c_str(), printer->final_path.c_str()) == 0;
    // After link the job has two names; removing the temporary one leaves the finished name alone.
    if (placed) unlink(printer->temp_path.c_str());
  }
  if (placed) win_sync_directory_of(printer->final_path);
  if (!placed) {
    // errno must be turned into a Windows error before drop_job, whose close and unlink calls can
    // change it.
    win_fail_from_errno();
    const DWORD error = GetLastError();
    printer->drop_job();
    return fail(error);
  }
  // The temporary name is no longer this job's, so it is cleared first to keep drop_job from
  // unlinking it.
  printer->temp_path.clear();
  printer->drop_job();
  if (!printer->to_file && printer->lp) return hand_to_lp(*printer) ? 1 : 0;
  return 1;
}

BOOL ClosePrinter(HANDLE handle) {
  auto printer = printer_of(handle);
  if (printer == nullptr) return 0;
  {
    // The job is dropped here rather than left to the destructor, because a call in another thread
    // may still hold the object and delay its destruction.
    std::lock_guard<std::mutex> guard(printer->lock);
    printer->drop_job();  // a job never ended is not printed
  }
  WinHandleEntry entry;
  win_handle_remove(handle, &entry);
  return 1;
}

DWORD GetProfileStringA(const char* app, const char* key, const char* def, char* out, DWORD size) {
  if (out == nullptr || size == 0) return 0;
  std::string value;
  // With a null section or key, or no matching entry, the caller gets its default, and a null
  // default counts as empty text.
  if (app == nullptr || key == nullptr || !profile_lookup(app, key, &value)) {
    value = def != nullptr ? def : "";
  }
  // Cuts the value to fit and always ends it with a zero byte: with size 4, "abcdef" becomes "abc"
  // and the result is 3, the length without the terminator.
  snprintf(out, size, "%s", value.c_str());
  return static_cast<DWORD>(strlen(out));
}

// Copies the profile line by line into `kept`, changing one entry or section on the way, then
// replaces the file as a whole. A null key removes the section, and a null value removes the key.
BOOL WriteProfileStringA(const char* app, const char* key, const char* value) {
  if (app == nullptr || app[0] == '\0' || !line_text_ok(app) || !line_text_ok(key) ||
      !line_text_ok(value) || (key != nullptr && (key[0] == '\0' || strchr(key, '=') != nullptr))) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  const char* root = root_or_fail();
  if (root == nullptr || !win_platform_root_make()) return 0;
  const std::string path = profile_path(root);
  // A profile that cannot be read whole is never rewritten from a part.
  std::vector<std::string> lines;
  if (!read_lines_checked(path, &lines)) return fail(ERROR_ACCESS_DENIED);
  std::vector<std::string> kept;
  bool inside = false;
  bool seen = false;
  // Starting as true for a removal keeps the insertions below, which use `key` and `value`, from
  // running with a null pointer.
  bool placed = value == nullptr || key == nullptr;  // removing: nothing to place
  for (const std::string& line : lines) {
    std::string name;
    std::string entry_value;
    if (section_of(line, &name)) {
      // The section ends without the key, so the entry goes in before the next heading: writing
      // size=1 to [windows] when [fonts] follows puts "size=1" just above "[fonts]".
      if (inside && !placed) {
        kept.push_back(std::string(key) + "=" + value);
        placed = true;
      }
      inside = same_name(name, app);
      seen = seen || inside;
      if (inside && key == nullptr) continue;  // the whole section goes
    } else if (inside && key == nullptr) {
      continue;
    } else if (inside && entry_of(line, &name, &entry_value) && same_name(name, key)) {
      // The first match gets the new value and keeps the key's spelling from the file. Later
      // duplicates are dropped, as is each match when the value is null, since `placed` is already
      // true then.
      if (!placed) kept.push_back(name + "=" + value);
      placed = true;
      continue;
    }
    kept.push_back(line);
  }
  // Reached when the section is missing or is the last one in the file. In the latter case the
  // entry is simply appended, as the end of the file is still inside that section.
  if (key != nullptr && !placed) {
    if (!seen) kept.push_back("[" + std::string(app) + "]");
    kept.push_back(std::string(key) + "=" + value);
  }
  std::string text;
  for (const std::string& line : kept) text += line + "\n";
  return win_replace_file_text(path, text, 0600) ? 1 : 0;
}
