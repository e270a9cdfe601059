// zeluserguide, a stand-in for the user-guide program that the on-line help
// starts. It records every start and what it was asked under
// "<root>/userguide", one line per event, so that tests can read it:
//   starts.log    "<pid>" and each argument after a TAB, for every start
//   requests.log  "<pid>\t<text>" for every help request read from the channel
//   texts.log     "<pid>\t<line>" for every line of a "-text FILE"
//
// Started with exactly "-start_mode" "help" it is the help's partner: it
// connects to the child-process channel and reads NUL-terminated requests
// until the channel ends. ZEL_USERGUIDE_MODE changes how it behaves there:
//   reply     sends the packet "ack\0" back for every request
//   exit      exits after the first request
//   stubborn  as reply, but ignores the end of the channel and stays until
//             it is killed, its parent ends or the platform root vanishes
// Any other start is a plain command: the start line is recorded and, for
// "-text FILE", the file's lines.
// A control character in a recorded text is written as "\xNN", so that
// every event stays one line and its fields stay apart.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "files/childchan.h"
#include "platform/base.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

// How often a stubborn partner looks whether its parent and the root are
// still there.
constexpr DWORD ROOT_CHECK_MS = 200;
// Requests and text lines are small; a larger one is read whole all the
// same, kept up to this size and the rest dropped.
constexpr size_t PACKET_LIMIT = 1 << 20;

inline constexpr char ACK[] = "ack";

std::string g_records;  // "<root>/userguide"

bool make_records_directory(const char* root) {
  g_records = std::string(root) + "/userguide";
  if (mkdir(g_records.c_str(), 0755) == 0 || errno == EEXIST) return true;
  return false;
}

// Appends one line with a single write, so that lines of several stand-ins
// running at once never mix.
void append_record(const char* file, const std::string& line) {
  const std::string path = g_records + "/" + file;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string text = line + "\n";
  const ssize_t written = write(fd, text.data(), text.size());
  (void)written;  // nothing more to do when the record cannot be written
  close(fd);
}

std::string pid_text() { return std::to_string(static_cast<long>(getpid())); }

// A text as one record field: a newline would split the record and a TAB
// would shift its fields.
std::string record_field(std::string_view text) {
  std::string field;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      field += c;
      continue;
    }
    char escaped[8];
    snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
    field += escaped;
  }
  return field;
}

void record_start(int argc, char** argv) {
  std::string line = pid_text();
  for (int i = 1; i < argc; i++) {
    line += '\t';
    line += record_field(argv[i]);
  }
  append_record("starts.log", line);
}

// ---- Channel mode ----

// One whole packet, read on while bytes of it are pending.
bool get_packet(ZelProcessHandle* handle, std::string* packet) {
  packet->clear();
  char buffer[4096];
  do {
    int32_t count = 0;
    if (zel_process_get(handle, buffer, sizeof buffer, 1, &count) != ZEL_PROCESS_OK) return false;
    if (packet->size() < PACKET_LIMIT) packet->append(buffer, static_cast<size_t>(count));
  } while (handle->process->pending > 0);
  return true;
}

// A parent that ends (a test that crashed) must not leave this partner
// running: it would keep the parent's output open for whoever waits on it.
void stay_while_parent_and_root_exist(NtZelProcess* parent, const std::string& root) {
  struct stat info;
  while (NtPartnerProcessExist(parent) && stat(root.c_str(), &info) == 0) Sleep(ROOT_CHECK_MS);
}

int serve_channel(const std::string& root, const std::string& mode) {
  ZelProcessHandle* handle = nullptr;
  if (zel_process_init(&handle) != ZEL_PROCESS_OK) return 3;
  const bool reply = mode == "reply" || mode == "stubborn";
  std::string packet;
  while (get_packet(handle, &packet)) {
    // The reply goes out before the record, so that a test that sees the
    // record knows the reply is waiting in the channel.
    if (reply) zel_process_put(handle, ACK, sizeof ACK, nullptr);
    append_record("requests.log", pid_text() + "\t" + record_field(packet.c_str()));
    if (mode == "exit") return 0;
  }
  if (mode == "stubborn") stay_while_parent_and_root_exist(handle->process, root);
  return 0;
}

// ---- Command mode ----

void record_text_file(const char* name) {
  FILE* file = win_fopen(name, "r");
  if (file == nullptr) {
    append_record("texts.log", pid_text() + "\t(cannot open " + record_field(name) + ")");
    return;
  }
  std::string line;
  bool more = true;
  while (more) {
    // One line, however many pieces of the buffer it takes.
    char piece[4096];
    line.clear();
    bool ended = false;
    while (!ended && fgets(piece, sizeof piece, file) != nullptr) {
      const size_t length = strlen(piece);
      ended = length > 0 && piece[length - 1] == '\n';
      if (line.size() < PACKET_LIMIT) line.append(piece, length);
    }
    more = ended;
    if (!ended && line.empty()) break;  // end of the file
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    append_record("texts.log", pid_text() + "\t" + record_field(line));
  }
  fclose(file);
}

int run_command(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i++) {
    if (strcmp(argv[i], "-text") == 0) record_text_file(argv[i + 1]);
  }
  return 0;
}

bool channel_start(int argc, char** argv) {
  return argc == 3 && strcmp(argv[1], "-start_mode") == 0 && strcmp(argv[2], "help") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* found = win_platform_root();
  if (found == nullptr) return 2;
  const std::string root = found;
  if (!make_records_directory(root.c_str())) return 2;
  record_start(argc, argv);
  if (!channel_start(argc, argv)) return run_command(argc, argv);
  const char* mode = win_getenv("ZEL_USERGUIDE_MODE");
  return serve_channel(root, mode != nullptr ? mode : "");
}
