// Typed channels over pairs of anonymous pipes (the only kind built here),
// and the local name service whose registrations live in the environment.
#include "files/typedchan.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "files/fatal.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

// nt_chan_report_status indexes this table with the status code itself, so the order must follow
// the numeric values of the NT_CHAN codes.
const char* const STATUS_TEXTS[] = {"No error.", "Function not implemented.", "System error.",
                                    "Out of memory.", "Invalid argument."};
constexpr int32_t STATUS_TEXT_COUNT = sizeof STATUS_TEXTS / sizeof STATUS_TEXTS[0];

// The status is optional for callers. The system error goes back to 0 unless one is passed, so an
// earlier Windows error cannot linger beside a newer code.
void set_status(NtChannelStatus* status, int32_t code, int32_t system_error = 0) {
  if (status == nullptr) return;
  status->code = code;
  status->system_error = system_error;
}

// Reads the thread's last error, which a later Windows call may overwrite. Call it straight after
// the failing call and before any cleanup.
int32_t set_system_error(NtChannelStatus* status) {
  set_status(status, NT_CHAN_SYSTEM_ERROR, static_cast<int32_t>(GetLastError()));
  return NT_CHAN_SYSTEM_ERROR;
}

// The answer for a record of `kind`: 0 for pipes, "not implemented" for the
// other known kinds, "invalid" for anything else.
int32_t kind_code(int32_t kind) {
  if (kind == NT_CHAN_KIND_PIPE) return NT_CHAN_NO_ERROR;
  // The range test needs the pipe kind to be the lowest of the known kinds and NT_CHAN_KIND_LAST
  // the highest.
  if (kind > NT_CHAN_KIND_PIPE && kind <= NT_CHAN_KIND_LAST) return NT_CHAN_NOT_IMPLEMENTED;
  return NT_CHAN_INVALID_ARGUMENT;
}

// Sets the status for a record of `kind` and answers its code.
int32_t kind_status(int32_t kind, NtChannelStatus* status) {
  const int32_t code = kind_code(kind);
  set_status(status, code);
  return code;
}

// Sets the status for a record of `kind`; true when it is a pipe record.
bool pipe_kind(int32_t kind, NtChannelStatus* status) {
  return kind_status(kind, status) == NT_CHAN_NO_ERROR;
}

int32_t invalid(NtChannelStatus* status) {
  set_status(status, NT_CHAN_INVALID_ARGUMENT);
  return NT_CHAN_INVALID_ARGUMENT;
}

int32_t not_implemented(NtChannelStatus* status) {
  set_status(status, NT_CHAN_NOT_IMPLEMENTED);
  return NT_CHAN_NOT_IMPLEMENTED;
}

bool valid_side(const NtChannelSide* side) {
  return side->side == NT_CHAN_SIDE_PARENT || side->side == NT_CHAN_SIDE_CHILD;
}

// The checks of a side record: there, of the pipe kind, and a parent or a
// child side.
int32_t check_side(const NtChannelSide* side, NtChannelStatus* status) {
  // When the checks pass, kind_status has already stored "no error", so valid_side touches the
  // status only to report a bad side.
  if (side == nullptr) return invalid(status);
  const int32_t code = kind_status(side->kind, status);
  if (code != NT_CHAN_NO_ERROR) return code;
  return valid_side(side) ? NT_CHAN_NO_ERROR : invalid(status);
}

// The side's own reading and writing ends.
HANDLE* reading_end(NtChannelSide* side) {
  // Pipe 1 carries data from parent to child and pipe 2 from child to parent. The address inside
  // the record is returned, not the handle, so that callers can clear or replace it in place.
  return side->side == NT_CHAN_SIDE_PARENT ? &side->pipe2_read : &side->pipe1_read;
}
HANDLE* writing_end(NtChannelSide* side) {
  return side->side == NT_CHAN_SIDE_PARENT ? &side->pipe1_write : &side->pipe2_write;
}

// A null handle stands for an end that is closed or not held, so a second call on the same field
// does nothing. Only this field is cleared: copies of the handle in other records keep the old
// value and must not be used afterwards.
void close_and_clear(HANDLE* handle) {
  if (*handle == nullptr) return;
  CloseHandle(*handle);
  *handle = nullptr;
}

BOOL create_inheritable_pipe(HANDLE* read_end, HANDLE* write_end) {
  // The last member makes both ends inheritable, which lets a child process started with handle
  // inheritance use them under the same values. nt_chan_side_private takes this away again for one
  // side.
  SECURITY_ATTRIBUTES security = {sizeof(SECURITY_ATTRIBUTES), nullptr, 1};
  return CreatePipe(read_end, write_end, &security, 0);
}

// The opening worker: keeps the ends the mode asks for and closes the other.
NtPipeChannel* open_channel(NtChannelSide* side, int32_t option, int32_t mode,
                            NtChannelStatus* status) {
  // nt_chan_open refuses such a mode beforehand, so this guards against a new caller within the
  // file. With a non-zero debug level it goes to zel_fatal_exit.
  if (mode < NT_CHAN_MODE_READ || mode > NT_CHAN_MODE_BOTH) {
    if (zel_get_debug_level() != 0) zel_fatal_exit();
    set_status(status, NT_CHAN_INVALID_ARGUMENT);
    return nullptr;
  }
  // The record is allocated before any end is closed, so running out of memory leaves the side as
  // it was.
  auto* channel = static_cast<NtPipeChannel*>(getmem_or_null(sizeof(NtPipeChannel)));
  if (channel == nullptr) {
    set_status(status, NT_CHAN_NO_MEMORY);
    return nullptr;
  }
  channel->kind = side->kind;
  channel->option = option;
  channel->mode = mode;
  HANDLE* read_end = reading_end(side);
  HANDLE* write_end = writing_end(side);
  // Closing the unused end matters to the other process: a reader learns that its pipe has ended
  // only when every handle to the writing end is closed.
  if (mode == NT_CHAN_MODE_READ) close_and_clear(write_end);
  if (mode == NT_CHAN_MODE_WRITE) close_and_clear(read_end);
  // The channel takes the handle value itself, not a duplicate, so the side record still names the
  // same handle. Close it through the channel or through the side, not both, and call
  // nt_chan_side_private before opening, since that replaces the handle in the side only.
  channel->read_handle = mode == NT_CHAN_MODE_WRITE ? nullptr : *read_end;
  channel->write_handle = mode == NT_CHAN_MODE_READ ? nullptr : *write_end;
  set_status(status, NT_CHAN_NO_ERROR);
  return channel;
}

// The common course of a read and a write: the record checked, `move` run
// on the channel's end named by `end`, and the count handed back (-1 until
// then).
template <typename Move>
int32_t transfer(NtPipeChannel* channel, HANDLE NtPipeChannel::*end, bool has_buffer, int32_t size,
                 int32_t* count, NtChannelStatus* status, Move move) {
  if (count != nullptr) *count = -1;
  if (channel == nullptr) return invalid(status);
  const int32_t code = kind_status(channel->kind, status);
  if (code != NT_CHAN_NO_ERROR) return code;
  // A channel opened for one direction holds null for the other end, so reading from a write-only
  // channel stops here. A negative size must be refused because the callers cast it to DWORD,
  // where -1 would become 4294967295.
  if (channel->*end == nullptr || !has_buffer || size < 0) return invalid(status);
  DWORD done = 0;
  // A read from a pipe whose writing ends are all closed and whose data is used up fails in
  // ReadFile, so the end of the stream arrives as a system error with the count still at -1, not
  // as a count of 0.
  if (!move(channel->*end, &done)) return set_system_error(status);
  if (count != nullptr) *count = static_cast<int32_t>(done);
  return NT_CHAN_NO_ERROR;
}

// Replaces one handle by a duplicate that children do not inherit.
bool make_private(HANDLE* handle) {
  // An end that is not held needs no change and counts as success.
  if (*handle == nullptr) return true;
  HANDLE duplicate = nullptr;
  // The two zeros are the access mask, ignored with DUPLICATE_SAME_ACCESS, and the inherit flag,
  // which is what makes the duplicate private.
  if (!DuplicateHandle(GetCurrentProcess(), *handle, GetCurrentProcess(), &duplicate, 0, 0,
                       DUPLICATE_SAME_ACCESS)) {
    return false;
  }
  // The original is closed only once the duplicate exists, so a failure leaves the caller with a
  // working handle. Afterwards the old value is dead in every record that copied it.
  CloseHandle(*handle);
  *handle = duplicate;
  return true;
}

// Milliseconds of a select time-out, rounded up; INFINITE for none.
DWORD timeout_milliseconds(const timeval* timeout) {
  // As with select, no time-out record means waiting without limit, while negative parts below
  // count as zero.
  if (timeout == nullptr) return INFINITE;
  const int64_t seconds = timeout->tv_sec < 0 ? 0 : timeout->tv_sec;
  const int64_t micros = timeout->tv_usec < 0 ? 0 : timeout->tv_usec;
  // A time-out beyond the longest finite wait is cut before it is scaled,
  // so that a huge one cannot wrap round to a short one.
  if (seconds >= static_cast<int64_t>(INFINITE / 1000) ||
      micros >= static_cast<int64_t>(INFINITE) * 1000) {
    // One less than INFINITE is the longest finite wait, because INFINITE itself would mean
    // waiting for ever.
    return INFINITE - 1;
  }
  // Rounding up keeps a tiny wait from turning into a mere poll: 1 second and 500 microseconds
  // give 1000 + 1499 / 1000 = 1001 milliseconds, and 1 microsecond gives 1.
  const int64_t total = seconds * 1000 + (micros + 999) / 1000;
  // Two parts that each passed the test above can still exceed the limit together: 4294966 seconds
  // and 2000000 microseconds make 4294968000, which is over 4294967295 and is cut.
  return total >= static_cast<int64_t>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(total);
}

bool channels_present(int32_t count, NtPipeChannel* const* channels) {
  // An empty set may come with a null array. In a non-empty one each entry must be present, since
  // nt_chan_select dereferences them.
  if (count < 0) return false;
  if (count > 0 && channels == nullptr) return false;
  for (int32_t i = 0; i < count; i++) {
    if (channels[i] == nullptr) return false;
  }
  return true;
}

// ---- The name service ----

// The parse record of one query.
struct NsvcQuery {
  // These three are getmem copies owned by the query. They must start as null, because keep_value
  // releases whatever non-null pointer it finds in the slot.
  char* my_version;
  char* my_id;
  char* my_name;
  // The caller's buffer, used in both directions: register_child reads a side record from it and
  // request_child fills one in.
  void* answer;
  int32_t answer_size;
};

using NsvcHandler = bool (*)(NsvcQuery* query, std::string_view text);

// One row of the request grammar: the handler receives the text between the two keywords, and
// false from it ends the whole parse. Nesting comes from a handler that runs parse_sections over a
// table of its own, as parse_caller does.
struct NsvcSection {
  const char* begin;
  const NsvcSection* rows;
  int32_t row_count;
  NsvcHandler handler;
  const char* end;
};

struct NsvcRequest {
  const char* keyword;
  bool (*handler)(NsvcQuery* query);
};

constexpr std::string_view BLANKS = " \t\n";

std::string_view trimmed(std::string_view text) {
  // For " 42 " the first kept character is at 1 and the last at 2, so the length is 2 - 1 + 1 = 2.
  // Text made only of blanks gives an empty view.
  const size_t first = text.find_first_not_of(BLANKS);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(BLANKS);
  return text.substr(first, last - first + 1);
}

// A getmem copy of the trimmed text in `slot` (replacing an earlier one).
bool keep_value(char** slot, std::string_view text) {
  const std::string_view value = trimmed(text);
  char* copy = static_cast<char*>(getmem_or_null(static_cast<int32_t>(value.size()) + 1));
  // The old value is released only after the new copy is complete, so a failed allocation leaves
  // the slot unchanged.
  if (copy == nullptr) return false;
  // An empty field has no text to copy (its view may hold no pointer).
  if (!value.empty()) memcpy(copy, value.data(), value.size());
  copy[value.size()] = '\0';
  if (*slot != nullptr) rlsmem(*slot);
  *slot = copy;
  return true;
}

// The version text is not examined, but parse_sections still demands that its section be there.
bool accept_any(NsvcQuery*, std::string_view) { return true; }
bool keep_my_version(NsvcQuery* query, std::string_view text) {
  return keep_value(&query->my_version, text);
}
bool keep_my_id(NsvcQuery* query, std::string_view text) { return keep_value(&query->my_id, text); }
bool keep_my_name(NsvcQuery* query, std::string_view text) {
  return keep_value(&query->my_name, text);
}

// The child's handles as eight hexadecimal digits each.
uint32_t handle_word(HANDLE handle) {
  // Windows handles carry only 32 significant bits, even in a 64-bit process, so the narrowing
  // keeps the value usable.
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
}
HANDLE handle_of_word(unsigned int word) {
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(word));
}

bool register_child(NsvcQuery* query) {
  if (query->answer == nullptr ||
      query->answer_size < static_cast<int32_t>(sizeof(NtChannelSide))) {
    return false;
  }
  const auto* side = static_cast<const NtChannelSide*>(query->answer);
  // Only the child's side can be registered, since the variable holds just the two ends that a
  // child uses.
  if (side->side != NT_CHAN_SIDE_CHILD) return false;
  char assignment[64];
  // The reading end comes first, then the writing end, the order in which request_child scans
  // them. Handles 0x1a4 and 0x1b0 give "000001a4_000001b0".
  snprintf(assignment, sizeof assignment, "%s=%08x_%08x", NSVC_CHILD_VARIABLE,
           handle_word(side->pipe1_read), handle_word(side->pipe2_write));
  // A process gets its environment when it is created, so the registration must come before the
  // child is started, and the two ends must still be inheritable then.
  return win_putenv(assignment) == 0;
}

bool request_child(NsvcQuery* query) {
  if (query->answer == nullptr || query->answer_size < NSVC_CHILD_ANSWER_SIZE) return false;
  const char* value = win_getenv(NSVC_CHILD_VARIABLE);
  if (value == nullptr) return false;
  unsigned int read_word = 0;
  unsigned int write_word = 0;
  // Both words must be read before the answer is touched, so a malformed value leaves the caller's
  // record unchanged.
  if (sscanf(value, "%08x_%08x", &read_word, &write_word) != 2) return false;
  auto* side = static_cast<NtChannelSide*>(query->answer);
  // Only the child's own two ends are filled in. The fields pipe1_write and pipe2_read keep what
  // the caller had there; reading_end and writing_end do not pick them for a child side.
  side->pipe1_read = handle_of_word(read_word);
  side->pipe2_write = handle_of_word(write_word);
  side->side = NT_CHAN_SIDE_CHILD;
  side->kind = NT_CHAN_KIND_PIPE;
  return true;
}

// nsvc_build_request takes its keyword from here by position, 0 for NSVC_REQUEST and 1 for
// NSVC_REGISTER, so the order is fixed.
const NsvcRequest REQUESTS[] = {
    {"Request_address_of_PPchild", request_child},
    {"Register_address_of_PPchild", register_child},
};

bool run_request(NsvcQuery* query, std::string_view text) {
  const size_t first = text.find_first_not_of(BLANKS);
  if (first == std::string_view::npos) return false;
  const std::string_view rest = text.substr(first);
  for (const NsvcRequest& request : REQUESTS) {
    // Only the start of the text is compared, so the service name after the keyword takes no part
    // in choosing the handler.
    if (rest.substr(0, strlen(request.keyword)) == request.keyword) return request.handler(query);
  }
  return false;
}

// Declared ahead because parse_caller calls it while it in turn reaches parse_caller through the
// row table.
bool parse_sections(NsvcQuery* query, std::string_view text, const NsvcSection* rows,
                    int32_t count);

bool parse_caller(NsvcQuery* query, std::string_view text);

const NsvcSection CALLER_ROWS[] = {
    {"My_version:", nullptr, 0, keep_my_version, "cv_END"},
    {"My_id:", nullptr, 0, keep_my_id, "ci_END"},
    {"My_name:", nullptr, 0, keep_my_name, "cn_END"},
};
constexpr int32_t CALLER_ROW_COUNT = sizeof CALLER_ROWS / sizeof CALLER_ROWS[0];

// The request stands last so that it runs only after the sections before it have been accepted. A
// malformed caller section therefore registers nothing and answers nothing.
const NsvcSection TOP_ROWS[] = {
    {"Query_version", nullptr, 0, accept_any, "qv_END"},
    {"Caller_info_section", CALLER_ROWS, CALLER_ROW_COUNT, parse_caller, "cis_END"},
    {"Request:", nullptr, 0, run_request, "r_END"},
};
constexpr int32_t TOP_ROW_COUNT = sizeof TOP_ROWS / sizeof TOP_ROWS[0];

bool parse_caller(NsvcQuery* query, std::string_view text) {
  return parse_sections(query, text, CALLER_ROWS, CALLER_ROW_COUNT);
}

// Walks the rows in order: each row's text lies between its begin keyword
// (at or after the current place) and the end keyword behind it.
bool parse_sections(NsvcQuery* query, std::string_view text, const NsvcSection* rows,
                    int32_t count) {
  size_t place = 0;
  for (int32_t i = 0; i < count; i++) {
    const NsvcSection& row = rows[i];
    // Text between sections is skipped, but a section that comes too early is not found, because
    // the search never goes back before `place`.
    const size_t begin = text.find(row.begin, place);
    if (begin == std::string_view::npos) return false;
    const size_t inside = begin + strlen(row.begin);
    // The first end keyword closes the section, so a value must not contain it. In "My_id: 42
    // ci_END" the inside starts at 6 and the end is found at 10, so the handler gets the four
    // characters " 42 " and the next search starts at 16.
    const size_t end = text.find(row.end, inside);
    if (end == std::string_view::npos) return false;
    if (!row.handler(query, text.substr(inside, end - inside))) return false;
    place = end + strlen(row.end);
  }
  return true;
}

void free_query(NsvcQuery* query) {
  rlsmem_and_null(&query->my_version);
  rlsmem_and_null(&query->my_id);
  rlsmem_and_null(&query->my_name);
}

int32_t query_result(int32_t code, int32_t* status) {
  if (status != nullptr) *status = code;
  return code;
}

}  // namespace

// `attributes` points to the wanted kind. The caller owns the returned record and its four open
// handles; null means failure, with the reason in the status.
NtPipePair* nt_chan_pair_create(const int32_t* attributes, NtChannelStatus* status) {
  if (attributes == nullptr) {
    invalid(status);
    return nullptr;
  }
  if (!pipe_kind(*attributes, status)) return nullptr;
  auto* pair = static_cast<NtPipePair*>(getmem_or_null(sizeof(NtPipePair)));
  if (pair == nullptr) {
    set_status(status, NT_CHAN_NO_MEMORY);
    return nullptr;
  }
  pair->kind = NT_CHAN_KIND_PIPE;
  if (!create_inheritable_pipe(&pair->pipe1_read, &pair->pipe1_write)) {
    set_system_error(status);
    rlsmem(pair);
    return nullptr;
  }
  if (!create_inheritable_pipe(&pair->pipe2_read, &pair->pipe2_write)) {
    // The error is recorded before the cleanup, whose own calls could replace it. The first pipe
    // is then closed so that a half-built pair leaves no handles open.
    set_system_error(status);
    CloseHandle(pair->pipe1_read);
    CloseHandle(pair->pipe1_write);
    rlsmem(pair);
    return nullptr;
  }
  return pair;
}

int32_t nt_chan_pair_split(const NtPipePair* pair, NtChannelSide* parent, NtChannelSide* child,
                           NtChannelStatus* status) {
  if (pair == nullptr) return invalid(status);
  const int32_t code = kind_status(pair->kind, status);
  if (code != NT_CHAN_NO_ERROR) return code;
  if (parent == nullptr || child == nullptr) return invalid(status);
  // Both sides receive all four handle values and nothing is duplicated. The side field alone
  // decides which two ends each of them treats as its own.
  const NtChannelSide sides[] = {
      {pair->kind, NT_CHAN_SIDE_PARENT, pair->pipe1_read, pair->pipe1_write, pair->pipe2_read,
       pair->pipe2_write},
      {pair->kind, NT_CHAN_SIDE_CHILD, pair->pipe1_read, pair->pipe1_write, pair->pipe2_read,
       pair->pipe2_write},
  };
  *parent = sides[0];
  *child = sides[1];
  return NT_CHAN_NO_ERROR;
}

int32_t nt_chan_pair_free(NtPipePair** pair, int32_t flag, int32_t* word, NtChannelStatus* status) {
  if (pair == nullptr || *pair == nullptr) return invalid(status);
  const int32_t code = kind_status((*pair)->kind, status);
  if (code != NT_CHAN_NO_ERROR) return code;
  // A refused flag leaves the pair intact, so the caller still owns it.
  if (flag != 0) {
    return not_implemented(status);
  }
  if (word != nullptr) *word = 0;
  // Only the record is released. The four handles stay open for the sides made by
  // nt_chan_pair_split, so split the pair before freeing it.
  rlsmem_and_null(pair);
  return NT_CHAN_NO_ERROR;
}

NtPipeChannel* nt_chan_open(NtChannelSide* side, int32_t option, int32_t flag, int32_t mode,
                            NtChannelStatus* status) {
  if (side == nullptr) {
    invalid(status);
    return nullptr;
  }
  if (!pipe_kind(side->kind, status)) return nullptr;
  if (option < 0 || option > 1 || flag < 0 || flag > 1 || mode < NT_CHAN_MODE_READ ||
      mode > NT_CHAN_MODE_BOTH || !valid_side(side)) {
    invalid(status);
    return nullptr;
  }
  // Flag 1 is a legal value with its own answer, and it is turned away before any end of the side
  // is closed.
  if (flag == 1) {
    set_status(status, NT_CHAN_NOT_IMPLEMENTED);
    return nullptr;
  }
  return open_channel(side, option, mode, status);
}

int32_t nt_chan_close(NtPipeChannel** channel, int32_t flag, NtChannelStatus* status) {
  if (channel == nullptr || *channel == nullptr) return invalid(status);
  const int32_t code = kind_status((*channel)->kind, status);
  if (code != NT_CHAN_NO_ERROR) return code;
  if (flag != 0) {
    return not_implemented(status);
  }
  // A one-way channel has null for its other end, which close_and_clear passes over.
  close_and_clear(&(*channel)->read_handle);
  close_and_clear(&(*channel)->write_handle);
  rlsmem_and_null(channel);
  return NT_CHAN_NO_ERROR;
}

int32_t nt_chan_side_close(NtChannelSide* side, NtChannelStatus* status) {
  const int32_t code = check_side(side, status);
  if (code != NT_CHAN_NO_ERROR) return code;
  // Closes just the two ends that this side uses; the other two belong to the opposite side. A
  // parent that keeps the child's writing end open does not see its own reading pipe end when the
  // child exits.
  close_and_clear(reading_end(side));
  close_and_clear(writing_end(side));
  return NT_CHAN_NO_ERROR;
}

int32_t nt_chan_side_private(NtChannelSide* side, NtChannelStatus* status) {
  const int32_t code = check_side(side, status);
  if (code != NT_CHAN_NO_ERROR) return code;
  // If the second end fails, the first stays replaced and valid, so the call can be repeated.
  // DuplicateHandle is the last Windows call on the failing path, which keeps its error readable
  // below.
  if (!make_private(reading_end(side)) || !make_private(writing_end(side))) {
    return set_system_error(status);
  }
  return NT_CHAN_NO_ERROR;
}

int32_t nt_chan_read(NtPipeChannel* channel, void* buffer, int32_t size, int32_t* count,
                     NtChannelStatus* status) {
  return transfer(channel, &NtPipeChannel::read_handle, buffer != nullptr, size, count, status,
                  [buffer, size](HANDLE handle, DWORD* done) {
                    // With no overlapped record the read blocks until data arrives, and it may
                    // deliver fewer bytes than asked, so callers must go by the count.
                    return ReadFile(handle, buffer, static_cast<DWORD>(size), done, nullptr);
                  });
}

int32_t nt_chan_write(NtPipeChannel* channel, const void* data, int32_t size, int32_t* count,
                      NtChannelStatus* status) {
  return transfer(channel, &NtPipeChannel::write_handle, data != nullptr, size, count, status,
                  [data, size](HANDLE handle, DWORD* done) {
                    return WriteFile(handle, data, static_cast<DWORD>(size), done, nullptr);
                  });
}

// The answer 0 means either that nothing is waiting or that the call failed; only the status tells
// them apart.
int nt_chan_peek(NtPipeChannel* channel, NtChannelStatus* status) {
  if (channel == nullptr) {
    invalid(status);
    return 0;
  }
  if (!pipe_kind(channel->kind, status)) return 0;
  if (channel->read_handle == nullptr) {
    invalid(status);
    return 0;
  }
  DWORD available = 0;
  // Asks for the number of waiting bytes without taking any out of the pipe and without blocking.
  if (!PeekNamedPipe(channel->read_handle, nullptr, 0, nullptr, &available, nullptr)) {
    set_system_error(status);
    return 0;
  }
  return available > 0 ? 1 : 0;
}

int32_t nt_chan_select(int32_t read_count, NtPipeChannel* const* reads, int32_t* read_flags,
                       int32_t write_count, NtPipeChannel* const* writes, int32_t* write_flags,
                       int32_t except_count, NtPipeChannel* const* excepts, void* /*unused*/,
                       const timeval* timeout, NtChannelStatus* status) {
  if (!channels_present(read_count, reads) || !channels_present(write_count, writes) ||
      !channels_present(except_count, excepts)) {
    return invalid(status);
  }
  if ((read_count > 0 && read_flags == nullptr) || (write_count > 0 && write_flags == nullptr)) {
    return invalid(status);
  }
  // The kind of the first channel found, looking at reads, then writes, then excepts, answers for
  // the whole call.
  const NtPipeChannel* first = read_count > 0     ? reads[0]
                               : write_count > 0  ? writes[0]
                               : except_count > 0 ? excepts[0]
                                                  : nullptr;
  // A call with three empty sets is refused, so this cannot serve as a plain sleep.
  if (first == nullptr) return invalid(status);
  const int32_t code = kind_status(first->kind, status);
  if (code != NT_CHAN_NO_ERROR) return code;
  if (except_count > 0) {
    return not_implemented(status);
  }
  // Channels beyond the limit are not waited for, and their flags stay 0. The limit also bounds
  // the handle array on the stack.
  const int32_t waited_reads =
      read_count < NT_CHAN_SELECT_LIMIT ? read_count : NT_CHAN_SELECT_LIMIT;
  const int32_t waited_writes =
      write_count < NT_CHAN_SELECT_LIMIT ? write_count : NT_CHAN_SELECT_LIMIT;
  HANDLE handles[NT_CHAN_SELECT_LIMIT];
  // The flags are cleared over the full counts before the ends are checked, so an error return
  // from here on does not leave old flags behind.
  for (int32_t i = 0; i < read_count; i++) read_flags[i] = 0;
  for (int32_t i = 0; i < write_count; i++) write_flags[i] = 0;
  for (int32_t i = 0; i < waited_reads; i++) {
    if (reads[i]->read_handle == nullptr) return invalid(status);
    handles[i] = reads[i]->read_handle;
  }
  for (int32_t i = 0; i < waited_writes; i++) {
    if (writes[i]->write_handle == nullptr) return invalid(status);
  }
  // The platform has no wait for room in a pipe: a write end counts as
  // ready, as an anonymous pipe with room in it does, so a write set makes
  // the wait return at once.
  if (waited_reads > 0) {
    const DWORD limit = waited_writes > 0 ? 0 : timeout_milliseconds(timeout);
    const DWORD woke = WaitForMultipleObjects(static_cast<DWORD>(waited_reads), handles, 0, limit);
    if (woke == WAIT_FAILED) return set_system_error(status);
    // A time-out is not an error: the call answers "no error" with the read flags all 0.
    if (woke != WAIT_TIMEOUT) {
      for (int32_t i = 0; i < waited_reads; i++) {
        // The wait above names only one signalled handle, so each one is polled again with a zero
        // wait to flag all that are ready.
        if (WaitForSingleObject(handles[i], 0) == WAIT_OBJECT_0) read_flags[i] = 1;
      }
    }
  }
  for (int32_t i = 0; i < waited_writes; i++) write_flags[i] = 1;
  return NT_CHAN_NO_ERROR;
}

void nt_chan_report_status(const NtChannelStatus* status) {
  if (status == nullptr || zel_get_debug_level() == 0) return;
  // The range check comes first because the code is used as an index; a code outside the table is
  // printed as a number.
  if (status->code >= 0 && status->code < STATUS_TEXT_COUNT) {
    fprintf(stderr, "Error: %s\n", STATUS_TEXTS[status->code]);
  } else {
    fprintf(stderr, "Error status %d out of range.\n", status->code);
  }
  if (status->code == NT_CHAN_SYSTEM_ERROR) {
    fprintf(stderr, "Code = %d\n", status->system_error);
    SetLastError(static_cast<DWORD>(status->system_error));
    perror("");
  }
}

// A result of 0 does not prove success: set_status stores 0 as the system error for codes such as
// an invalid argument, so check the code as well.
int32_t nt_chan_status_error(const NtChannelStatus* status) {
  if (status == nullptr || status->code == NT_CHAN_NO_ERROR) return 0;
  return status->system_error;
}

int nsvc_build_request(const char* version, const char* my_version, int32_t my_id,
                       const char* my_name, int32_t request, const char* service, char* buffer,
                       int32_t size) {
  if (request != NSVC_REQUEST && request != NSVC_REGISTER) return 0;
  if (version == nullptr || my_version == nullptr || my_name == nullptr || service == nullptr ||
      buffer == nullptr) {
    return 0;
  }
  const char* keyword = REQUESTS[request == NSVC_REQUEST ? 0 : 1].keyword;
  // The overhead has to cover the fixed text of the format, up to 11 characters for my_id and the
  // closing zero. Adjust it whenever the format grows.
  const size_t needed = strlen(keyword) + strlen(version) + strlen(my_name) + strlen(my_version) +
                        strlen(service) + NSVC_REQUEST_OVERHEAD;
  // The sign is tested first, since a negative size would turn into a huge one in the cast.
  if (size < 0 || static_cast<size_t>(size) < needed) return 0;
  // The keywords and their order must match TOP_ROWS and CALLER_ROWS, which nsvc_query uses to
  // read this text back.
  snprintf(buffer, static_cast<size_t>(size),
           "Query_version %s qv_END\n"
           "Caller_info_section\n"
           "\tMy_version: %s cv_END\n"
           "\tMy_id: %d ci_END\n"
           "\tMy_name: %s cn_END\n"
           "cis_END\n"
           "Request:\n"
           "\t%s %s\n"
           "r_END",
           version, my_version, my_id, my_name, keyword, service);
  return 1;
}

int32_t nsvc_query(int32_t authentication, const char* text, void* answer, int32_t answer_size,
                   int32_t* status) {
  if (authentication != 0) {
    zel_log_disabled(0, 0, "nsvc_query", "bad args: auth field not implemented yet");
    return query_result(NSVC_AUTHENTICATION, status);
  }
  if (text == nullptr || *text == '\0') {
    zel_log_disabled(0, 0, "nsvc_query", "FAILURE");
    return query_result(NSVC_FAILURE, status);
  }
  NsvcQuery query = {nullptr, nullptr, nullptr, answer, answer_size};
  // The request is the last row and request_child writes only after its checks, so the answer
  // buffer is changed only when the query succeeds.
  const bool done = parse_sections(&query, text, TOP_ROWS, TOP_ROW_COUNT);
  // The copied caller fields live for this one call and are released whether or not the parse
  // succeeded.
  free_query(&query);
  zel_log_disabled(0, 0, "nsvc_query", done ? "succesfull return" : "FAILURE");
  return query_result(done ? NSVC_OK : NSVC_FAILURE, status);
}
