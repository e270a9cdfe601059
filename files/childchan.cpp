// The child-process channel: starting a partner, connecting to the parent,
// and moving length-prefixed packets between the two over a pipe pair.
#include "files/childchan.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

// Works in two layers: the zel_process functions check the caller's handle and arguments, and the
// Nt_ functions beneath them work on an NtZelProcess record. The parent creates the pipes,
// registers the child's side with the name service, starts the program and writes its own process
// id. The child asks the name service for that side, reads the id and opens the parent process
// with it; only then is its record CONNECTED. Packets then flow both ways, and `pending` carries
// the unread rest of an incoming one from call to call. Failed transfers and checks on the partner
// process move the record to GONE, which decides what later reads, polls and a child's close
// answer.
inline constexpr char CHANNEL_VERSION[] = "G-01-07";
inline constexpr char CHILD_SERVICE[] = "PPchild";
constexpr int32_t REQUEST_BUFFER_SIZE = 500;
// SYNCHRONIZE is what lets the child wait on the parent's handle; without it the check in
// NtPartnerProcessExist could not tell whether the parent runs.
constexpr DWORD PARENT_ACCESS = SYNCHRONIZE | STANDARD_RIGHTS_REQUIRED;

struct StatusText {
  int32_t code;
  const char* text;
};

const StatusText STATUS_TEXTS[] = {
    {ZEL_PROCESS_OK, "Normal successful completion"},
    {ZEL_PROCESS_DATA, "There is data to be read"},
    {ZEL_PROCESS_NO_CHANNEL, "There is not a communication channel between the processes"},
    {ZEL_PROCESS_PARTNER_EXITED, "The communication partner has exited"},
    {ZEL_PROCESS_NO_PACKET, "No packet sent from partner"},
    {ZEL_PROCESS_BAD_PARAMETER, "Bad parameter passed into routine"},
    {ZEL_PROCESS_PARENT_ALIVE, "Parent is still alive"},
    {ZEL_PROCESS_NO_ROOM, "There was not enough room in the pipe for the full message"},
    {ZEL_PROCESS_TOO_LARGE, "Message to be sent is too large for the pipe"},
    {ZEL_PROCESS_NOT_CHILD, "The current process is not a child of a zel_process_spawn"},
    {ZEL_PROCESS_INIT_DONE, "Child initialisation performed prevoiusly"},
    {ZEL_PROCESS_NO_MEMORY, "Bad memory allocation"},
    {ZEL_PROCESS_DEPENDENT, "Dependent level error"},
    {ZEL_PROCESS_UNSUPPORTED, "zel_process is not supported on this operating system"},
};

// The longest text is 19 characters of wording plus 11 for -2147483648, so 31 bytes with the
// terminator fit easily.
char s_unknown_text[64];
// Set by the first zel_process_init of this process and not reset, so initialisation is tried once
// even when that try fails.
int s_init_called = 0;

bool handle_valid(const ZelProcessHandle* handle) {
  return handle != nullptr && handle->magic == ZEL_PROCESS_MAGIC;
}

// Lowest byte first, whatever the machine's own order: 500 is 0x1F4 and becomes F4 01 00 00.
void put_word(unsigned char* bytes, uint32_t value) {
  for (int i = 0; i < ZEL_PROCESS_WORD_SIZE; i++)
    bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t get_word(const unsigned char* bytes) {
  uint32_t value = 0;
  for (int i = 0; i < ZEL_PROCESS_WORD_SIZE; i++)
    value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return value;
}

// Separates a lost channel from other write failures; process_write gives up the connection only
// for these two codes.
bool broken_pipe(int32_t system_error) {
  // A pipe without readers is reported as "no data" by some writes.
  return system_error == static_cast<int32_t>(ERROR_BROKEN_PIPE) ||
         system_error == static_cast<int32_t>(ERROR_NO_DATA);
}

// The words joined with single blanks, in getmem memory, or NULL.
char* join_words(int32_t count, const char* const* words) {
  // Counts one separator per word plus the terminator, which is one byte more than needed: "a.exe"
  // and "-x" give 1 + 6 + 3 = 10, while "a.exe -x" takes 9.
  size_t length = 1;
  for (int32_t i = 0; i < count; i++) length += strlen(words[i]) + 1;
  // getmem_or_null is given a 32-bit size, so a longer total is refused before the cast could cut
  // it.
  if (length > INT32_MAX) return nullptr;
  char* line = static_cast<char*>(getmem_or_null(static_cast<int32_t>(length)));
  if (line == nullptr) return nullptr;
  size_t used = 0;
  for (int32_t i = 0; i < count; i++) {
    if (i > 0) line[used++] = ' ';
    const size_t size = strlen(words[i]);
    memcpy(line + used, words[i], size);
    used += size;
  }
  line[used] = '\0';
  return line;
}

// Runs the name-service request for the child's address under `name`.
int32_t child_request(const char* name, int32_t request, NtChannelSide* answer) {
  char text[REQUEST_BUFFER_SIZE];
  if (!nsvc_build_request(CHANNEL_VERSION, CHANNEL_VERSION,
                          static_cast<int32_t>(GetCurrentProcessId()), name, request, CHILD_SERVICE,
                          text, sizeof text)) {
    return NSVC_FAILURE;
  }
  // Starts as a failure, so a query that leaves the status untouched is not taken for success.
  int32_t status = NSVC_FAILURE;
  nsvc_query(0, text, answer, NSVC_CHILD_ANSWER_SIZE, &status);
  return status;
}

NtZelProcess* new_record() {
  return static_cast<NtZelProcess*>(getmem_or_null(sizeof(NtZelProcess)));
}

// The spawn's failure after the pipes exist: reports the status when given,
// closes every handle of the pair and frees the record.
int32_t spawn_failed(NtZelProcess* record, NtChannelSide* parent, NtChannelSide* child,
                     const NtChannelStatus* status) {
  // NULL means there is no channel status to report: the name-service request failed, or
  // start_child has already traced the CreateProcess error.
  if (status != nullptr) nt_chan_report_status(status);
  // The closes write to a status of their own, and their outcome does not change the result: the
  // spawn has failed already.
  NtChannelStatus ignored;
  nt_chan_side_close(parent, &ignored);
  nt_chan_side_close(child, &ignored);
  Nt_zel_process_free(record);
  return ZEL_PROCESS_DEPENDENT;
}

int32_t start_child(NtZelProcess* record, char* command_line, NtChannelSide* parent,
                    NtChannelSide* child) {
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  // Windows requires the structure's size here before CreateProcess reads it.
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info;
  memset(&info, 0, sizeof info);
  // With no program name given, Windows takes the program from the first word of the command line.
  // The 1 turns handle inheritance on, which is how the child comes to hold its pipe ends.
  if (!CreateProcessA(nullptr, command_line, nullptr, nullptr, 1, 0, nullptr, nullptr, &startup,
                      &info)) {
    zel_process_trace("CreateProcess failed, error = %d\n", static_cast<int>(GetLastError()));
    return spawn_failed(record, parent, child, nullptr);
  }
  // Only the process handle is needed later, to wait on the child; the thread handle would
  // otherwise stay open as long as the parent runs.
  if (info.hThread != nullptr) CloseHandle(info.hThread);
  record->partner = info.hProcess;
  record->alive = 1;
  record->state = ZEL_PROCESS_STARTED;
  NtChannelStatus status;
  record->channel = nt_chan_open(parent, 0, 0, NT_CHAN_MODE_BOTH, &status);
  if (record->channel == nullptr) return spawn_failed(record, parent, child, &status);
  record->state = ZEL_PROCESS_CONNECTED;
  // The child has its own inherited copies by now. If the parent kept these open, a pipe would
  // still have a holder after the child exits, and the parent's read would wait instead of
  // failing.
  nt_chan_side_close(child, &status);
  unsigned char id[ZEL_PROCESS_WORD_SIZE];
  // The id must be the first thing in the pipe: Nt_zel_process_init reads four raw bytes before it
  // treats anything as a packet.
  put_word(id, GetCurrentProcessId());
  int32_t written = 0;
  nt_chan_write(record->channel, id, sizeof id, &written, &status);
  return ZEL_PROCESS_OK;
}

// One read of the current packet's bytes.
int32_t process_read(NtZelProcess* record, void* buffer, int32_t size, int32_t* count) {
  *count = 0;
  // Checked before the state because an exited partner also leaves the state GONE; the other order
  // would report a missing channel instead of the exit.
  if (record->alive == 0) return ZEL_PROCESS_PARTNER_EXITED;
  if (record->state != ZEL_PROCESS_CONNECTED) return ZEL_PROCESS_NO_CHANNEL;
  NtChannelStatus status;
  int32_t done = 0;
  if (nt_chan_read(record->channel, buffer, size, &done, &status) != NT_CHAN_NO_ERROR) {
    nt_chan_report_status(&status);
    // A failed read alone does not say why. If the partner still runs, only the channel is lost;
    // otherwise the partner has exited.
    if (NtPartnerProcessExist(record)) {
      record->state = ZEL_PROCESS_GONE;
      return ZEL_PROCESS_NO_CHANNEL;
    }
    // Cleared here too, since NtPartnerProcessExist can answer 0 after an unexpected wait error
    // without touching `alive`.
    record->alive = 0;
    return ZEL_PROCESS_PARTNER_EXITED;
  }
  *count = done;
  return ZEL_PROCESS_OK;
}

// 1 when packet bytes wait, 0 when none, or a result code.
int32_t process_has_data(NtZelProcess* record) {
  // The rest of a packet whose length was already read counts as data, without asking the pipe.
  if (record->pending > 0) return 1;
  NtChannelStatus status;
  const int waiting = nt_chan_peek(record->channel, &status);
  if (status.code != NT_CHAN_NO_ERROR) {
    nt_chan_report_status(&status);
    return ZEL_PROCESS_DEPENDENT;
  }
  return waiting;
}

int32_t process_write(NtZelProcess* record, const void* data, int32_t size) {
  NtChannelStatus status;
  int32_t done = 0;
  if (nt_chan_write(record->channel, data, size, &done, &status) == NT_CHAN_NO_ERROR) {
    return ZEL_PROCESS_OK;
  }
  nt_chan_report_status(&status);
  // Other failures leave the state as it was, so the record stays CONNECTED and the caller sees a
  // dependent-level error.
  if (status.code == NT_CHAN_SYSTEM_ERROR && broken_pipe(status.system_error)) {
    record->state = ZEL_PROCESS_GONE;
    return NtPartnerProcessExist(record) ? ZEL_PROCESS_NO_CHANNEL : ZEL_PROCESS_PARTNER_EXITED;
  }
  return ZEL_PROCESS_DEPENDENT;
}

// The magic is set while `process` is still to be filled in, so callers hand the handle out only
// after storing the record.
ZelProcessHandle* new_handle(int32_t role) {
  auto* handle = static_cast<ZelProcessHandle*>(getmem_or_null(sizeof(ZelProcessHandle)));
  if (handle == nullptr) return nullptr;
  handle->role = role;
  handle->magic = ZEL_PROCESS_MAGIC;
  return handle;
}

}  // namespace

void zel_process_trace(const char* format, ...) {
  if (zel_get_debug_level() == 0) return;
  fputs("ZEL P> ", stderr);
  va_list arguments;
  va_start(arguments, format);
  vfprintf(stderr, format, arguments);
  va_end(arguments);
}

int32_t Nt_zel_process_stub(intptr_t) { return ZEL_PROCESS_DEPENDENT; }

int NtPartnerProcessExist(NtZelProcess* process) {
  if (process == nullptr || process->partner == nullptr || process->alive == 0) return 0;
  // A timeout of 0 asks without waiting. A process handle becomes signalled when the process ends,
  // so a timeout means it still runs.
  const DWORD result = WaitForSingleObject(process->partner, 0);
  if (result == WAIT_TIMEOUT) return 1;
  // A handle the system no longer knows is treated like an exit. Both cases are remembered in the
  // record, so later calls answer 0 without another wait.
  if (result == WAIT_OBJECT_0 ||
      (result == WAIT_FAILED && GetLastError() == ERROR_INVALID_HANDLE)) {
    process->alive = 0;
    process->state = ZEL_PROCESS_GONE;
    return 0;
  }
  zel_process_trace("NtPartnerProcessExist:WaitForSingleObject failed, extended error = %d\n",
                    static_cast<int>(GetLastError()));
  return 0;
}

int32_t Nt_zel_process_spawn(NtZelProcess** process, int32_t count, const char* const* words) {
  *process = nullptr;
  char* command_line = join_words(count, words);
  if (command_line == nullptr) return ZEL_PROCESS_NO_MEMORY;
  NtZelProcess* record = new_record();
  if (record == nullptr) {
    rlsmem(command_line);
    return ZEL_PROCESS_NO_MEMORY;
  }
  NtChannelStatus status;
  const int32_t kind = NT_CHAN_KIND_PIPE;
  record->pipes = nt_chan_pair_create(&kind, &status);
  if (record->pipes == nullptr) {
    nt_chan_report_status(&status);
    Nt_zel_process_free(record);
    rlsmem(command_line);
    return ZEL_PROCESS_DEPENDENT;
  }
  NtChannelSide parent;
  NtChannelSide child;
  nt_chan_pair_split(record->pipes, &parent, &child, &status);
  int32_t result = ZEL_PROCESS_OK;
  // Registration comes before the start because the child's first step in Nt_zel_process_init is
  // to ask for this entry. The parent's side is likewise made private before CreateProcess passes
  // handles on.
  if (child_request("Nt_zel_process_spawn", NSVC_REGISTER, &child) != NSVC_OK) {
    result = spawn_failed(record, &parent, &child, nullptr);
  } else if (nt_chan_side_private(&parent, &status) != NT_CHAN_NO_ERROR) {
    result = spawn_failed(record, &parent, &child, &status);
  } else {
    result = start_child(record, command_line, &parent, &child);
  }
  rlsmem(command_line);
  // On failure spawn_failed has already freed the record, so the caller's pointer stays NULL.
  if (result == ZEL_PROCESS_OK) *process = record;
  return result;
}

int32_t zel_process_spawn(ZelProcessHandle** handle, int32_t count, const char* const* words) {
  if (handle == nullptr) return ZEL_PROCESS_BAD_PARAMETER;
  *handle = nullptr;
  if (count <= 0 || words == nullptr) return ZEL_PROCESS_BAD_PARAMETER;
  // join_words takes the length of each word unchecked, so a NULL among them is refused here.
  for (int32_t i = 0; i < count; i++) {
    if (words[i] == nullptr) return ZEL_PROCESS_BAD_PARAMETER;
  }
  // Allocated before the spawn, so running out of memory here leaves no started child behind.
  ZelProcessHandle* created = new_handle(ZEL_PROCESS_PARENT);
  if (created == nullptr) return ZEL_PROCESS_NO_MEMORY;
  NtZelProcess* record = nullptr;
  const int32_t result = Nt_zel_process_spawn(&record, count, words);
  if (result != ZEL_PROCESS_OK) {
    rlsmem(created);
    return result;
  }
  created->process = record;
  *handle = created;
  return ZEL_PROCESS_OK;
}

int32_t Nt_zel_process_init(NtZelProcess** process) {
  *process = nullptr;
  NtChannelSide probe = {};
  // A failure of this first request means no parent registered an address, so the process is not a
  // child; a failure of the same request further down counts as a dependent-level error.
  if (child_request("Nt_zel_process_init", NSVC_REQUEST, &probe) != NSVC_OK) {
    return ZEL_PROCESS_NOT_CHILD;
  }
  NtZelProcess* record = new_record();
  if (record == nullptr) return ZEL_PROCESS_NO_MEMORY;
  NtChannelSide side = {};
  NtChannelStatus status;
  if (child_request("Nt_zel_process_init", NSVC_REQUEST, &side) != NSVC_OK) {
    Nt_zel_process_free(record);
    return ZEL_PROCESS_DEPENDENT;
  }
  record->channel = nt_chan_open(&side, 0, 0, NT_CHAN_MODE_BOTH, &status);
  if (record->channel == nullptr) {
    nt_chan_report_status(&status);
    Nt_zel_process_free(record);
    return ZEL_PROCESS_DEPENDENT;
  }
  unsigned char id[ZEL_PROCESS_WORD_SIZE];
  int32_t got = 0;
  // Blocks until the parent's id arrives; fewer than four bytes cannot name a process and end the
  // initialisation.
  if (nt_chan_read(record->channel, id, sizeof id, &got, &status) != NT_CHAN_NO_ERROR ||
      got != ZEL_PROCESS_WORD_SIZE) {
    nt_chan_report_status(&status);
    Nt_zel_process_free(record);
    return ZEL_PROCESS_DEPENDENT;
  }
  record->alive = 1;
  record->partner = OpenProcess(PARENT_ACCESS, 0, get_word(id));
  if (record->partner == nullptr) {
    zel_process_trace("Unable to Open Handle to Parent Process\n");
    Nt_zel_process_free(record);
    return ZEL_PROCESS_DEPENDENT;
  }
  record->state = ZEL_PROCESS_CONNECTED;
  record->pending = 0;
  record->pipes = nullptr;
  *process = record;
  return ZEL_PROCESS_OK;
}

int32_t zel_process_init(ZelProcessHandle** handle) {
  if (handle != nullptr) *handle = nullptr;
  if (s_init_called != 0) return ZEL_PROCESS_INIT_DONE;
  // Set before the handle is checked, so a first call with NULL uses up the one try: it answers
  // BAD_PARAMETER and the next call INIT_DONE.
  s_init_called = 1;
  if (handle == nullptr) return ZEL_PROCESS_BAD_PARAMETER;
  ZelProcessHandle* created = new_handle(ZEL_PROCESS_CHILD);
  if (created == nullptr) return ZEL_PROCESS_NO_MEMORY;
  NtZelProcess* record = nullptr;
  const int32_t result = Nt_zel_process_init(&record);
  if (result != ZEL_PROCESS_OK) {
    rlsmem(created);
    return result;
  }
  created->process = record;
  *handle = created;
  return ZEL_PROCESS_OK;
}

int32_t Nt_zel_process_put(NtZelProcess* process, const void* data, int32_t size, int32_t* count) {
  if (count != nullptr) *count = 0;
  if (process == nullptr || data == nullptr || size < 0) return ZEL_PROCESS_BAD_PARAMETER;
  unsigned char length[ZEL_PROCESS_WORD_SIZE];
  put_word(length, static_cast<uint32_t>(size));
  // Length and bytes go out as two writes. Five bytes travel as 05 00 00 00 and then the data; a
  // size of 0 sends the length alone, which the reader takes as an empty packet.
  int32_t result = process_write(process, length, sizeof length);
  if (result == ZEL_PROCESS_OK && size > 0) result = process_write(process, data, size);
  // Set only when both writes succeeded, so a failed put reports 0 bytes.
  if (result == ZEL_PROCESS_OK && count != nullptr) *count = size;
  return result;
}

int32_t zel_process_put(ZelProcessHandle* handle, const void* data, int32_t size, int32_t* count) {
  if (count != nullptr) *count = 0;
  if (!handle_valid(handle) || data == nullptr) return ZEL_PROCESS_BAD_PARAMETER;
  return Nt_zel_process_put(handle->process, data, size, count);
}

int32_t Nt_zel_process_get(NtZelProcess* process, void* buffer, int32_t size, int32_t wait,
                           int32_t* count) {
  if (count != nullptr) *count = 0;
  if (process == nullptr || buffer == nullptr || size < 0) return ZEL_PROCESS_BAD_PARAMETER;
  int32_t done = 0;
  // Runs at most twice: one pass reads a length into `pending`, the next reads bytes of that
  // packet. A call that finds `pending` above 0 skips straight to the bytes.
  while (true) {
    if (process->pending > 0) {
      // A read does not cross into the next packet. A packet of 10 bytes with a 4-byte buffer,
      // when reads are filled, comes out as 4, 4 and 2 over three calls, with `pending` going 10,
      // 6, 2, 0.
      const int32_t wanted = process->pending < size ? process->pending : size;
      const int32_t result = process_read(process, buffer, wanted, &done);
      if (result == ZEL_PROCESS_OK) {
        process->pending -= done;
        if (count != nullptr) *count = done;
      }
      return result;
    }
    // `wait` matters only between packets. With 0 an empty pipe answers NO_PACKET at once;
    // otherwise the read of the length blocks until the partner writes.
    if (wait == 0) {
      const int32_t waiting = process_has_data(process);
      if (waiting == 0) return ZEL_PROCESS_NO_PACKET;
      // Anything but 0 or 1 is already a result code and is passed on.
      if (waiting != 1) return waiting;
    }
    unsigned char length[ZEL_PROCESS_WORD_SIZE];
    const int32_t result = process_read(process, length, sizeof length, &done);
    if (result != ZEL_PROCESS_OK) return result;
    if (done < ZEL_PROCESS_WORD_SIZE) {
      zel_process_trace("Nt_zel_process_get: Failed to read pkt size\n");
      return ZEL_PROCESS_DEPENDENT;
    }
    process->pending = static_cast<int32_t>(get_word(length));
    if (process->pending <= 0) {
      // A length of 0 is an empty packet; a negative one cannot be read.
      process->pending = 0;
      return ZEL_PROCESS_OK;
    }
  }
}

int32_t zel_process_get(ZelProcessHandle* handle, void* buffer, int32_t size, int32_t wait,
                        int32_t* count) {
  if (count != nullptr) *count = 0;
  if (!handle_valid(handle) || buffer == nullptr) return ZEL_PROCESS_BAD_PARAMETER;
  return Nt_zel_process_get(handle->process, buffer, size, wait, count);
}

int32_t zel_process_poll(ZelProcessHandle* handle) {
  if (!handle_valid(handle)) return ZEL_PROCESS_BAD_PARAMETER;
  NtZelProcess* record = handle->process;
  // The partner is looked at before the pipe, so an exit is reported even when bytes still wait.
  // This look also moves the record to GONE, after which a child may close.
  if (!NtPartnerProcessExist(record)) return ZEL_PROCESS_PARTNER_EXITED;
  if (record->state != ZEL_PROCESS_CONNECTED) return ZEL_PROCESS_NO_CHANNEL;
  const int32_t waiting = process_has_data(record);
  if (waiting == 1) return ZEL_PROCESS_DATA;
  return waiting == 0 ? ZEL_PROCESS_NO_PACKET : waiting;
}

// Also used on half-built records from failed spawns and initialisations, so members that are NULL
// are skipped. Closing the partner handle does not end that process; it only gives up this side's
// reference.
void Nt_zel_process_free(NtZelProcess* process) {
  if (process == nullptr) return;
  if (process->pipes != nullptr) {
    NtChannelStatus status;
    nt_chan_pair_free(&process->pipes, 0, nullptr, &status);
  }
  if (process->channel != nullptr) {
    NtChannelStatus status;
    nt_chan_close(&process->channel, 0, &status);
  }
  if (process->partner != nullptr && !CloseHandle(process->partner)) {
    zel_process_trace("Nt_zel_process_free: CloseHandle(5) Failed, extended error = %%X%x\n",
                      static_cast<unsigned>(GetLastError()));
  }
  rlsmem(process);
}

int32_t zel_process_close(ZelProcessHandle* handle) {
  if (!handle_valid(handle)) return ZEL_PROCESS_BAD_PARAMETER;
  // A child may not close while connected; the refused handle stays usable. It has to wait until a
  // poll, read or write has moved the state to GONE. A parent may close at any time.
  if (handle->role == ZEL_PROCESS_CHILD && handle->process != nullptr &&
      handle->process->state == ZEL_PROCESS_CONNECTED) {
    return ZEL_PROCESS_PARENT_ALIVE;
  }
  // Cleared before the memory is released, so the handle no longer carries the valid mark when it
  // goes back.
  handle->magic = 0;
  Nt_zel_process_free(handle->process);
  rlsmem(handle);
  return ZEL_PROCESS_OK;
}

const char* zel_process_status_text(int32_t code) {
  for (const StatusText& entry : STATUS_TEXTS) {
    if (entry.code == code) return entry.text;
  }
  snprintf(s_unknown_text, sizeof s_unknown_text, "Unknown error code %d", code);
  return s_unknown_text;
}
