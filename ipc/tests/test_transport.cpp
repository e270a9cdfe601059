// Packets of both generations between two processes, over RPC and over
// pipes: a forked responder receives with receive_data and answers with
// send_ack as told; this process sends with send_data. Also the refusals of
// malformed or unwanted calls, the old protocol's retry against a plain
// server, and a pipe peer that dies half-way through a packet.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/pipes.h"
#include "foundation/getmem.h"
#include "files/rpcdisp.h"
#include "ipc/commrec.h"
#include "ipc/mmclient.h"
#include "ipc/packet.h"
#include "ipc/peerdb.h"
#include "ipc/session.h"
#include "ipc/tests/oldproto_support.h"
#include "ipc/tests/packet_support.h"
#include "ipc/transport.h"
#include "ipc/xdrstream.h"

namespace {

// A forked responder and this process talk over two kinds of link: the transport under test, and a
// pair of plain pipes that carry text lines. The responder reports what receive_data gave it,
// reads an order line and lets send_ack answer accordingly. Tables of rows hold the packet to
// send, the expected report and the expected result at the sender, and run_row plays one of them.
// The remaining tests replace one side with something irregular: a refused call, a killed caller,
// a server that only asks for repeats, or a peer that ends early.
constexpr u_long kSessionProgram = 0x20000401;
constexpr u_long kOldProgram = 0x20000402;
// Upper limit for one line from the other process, in milliseconds; a responder that hears no
// order for this long exits with 5.
constexpr int kWaitMs = 5000;

xdrproc_t void_proc() { return reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(xdr_void)); }

// ---- Lines between the two processes ----

bool read_line(int fd, std::string* line, int timeout_ms) {
  // Reads one byte at a time, so nothing after the newline is taken from the pipe and lost to the
  // next call. The time limit covers the whole line, not each byte; end of file and a timeout both
  // return false.
  line->clear();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd one = {fd, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the top, where the time left decides whether
    // to go on.
    if (poll(&one, 1, static_cast<int>(left)) <= 0) continue;
    char c = 0;
    if (read(fd, &c, 1) != 1) return false;
    if (c == '\n') return true;
    *line += c;
  }
}

void write_line(int fd, const std::string& line) {
  const std::string text = line + "\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// ---- Payloads ----

TestPayload* payload_of(std::initializer_list<int32_t> values) {
  // The caller owns the payload and releases it with free_payload. The cell and its value array
  // are separate allocations, and the array has room for one value more than needed, so an empty
  // list still asks for a non-zero size.
  auto* payload = static_cast<TestPayload*>(calloc(1, sizeof(TestPayload)));
  payload->count = static_cast<u_int>(values.size());
  payload->values = getmem(static_cast<int32_t>((values.size() + 1) * sizeof(int32_t)));
  int32_t* out = static_cast<int32_t*>(payload->values);
  for (const int32_t value : values) *out++ = value;
  return payload;
}

std::string payload_text(const void* cell) {
  // Three outcomes stay distinct in the expected texts: "-" for no payload, "empty" for a payload
  // without values, and "1,2,3" for one with them.
  if (cell == nullptr) return "-";
  const auto* payload = static_cast<const TestPayload*>(cell);
  std::string text;
  for (u_int i = 0; i < payload->count; ++i) {
    text += (i ? "," : "") + std::to_string(static_cast<const int32_t*>(payload->values)[i]);
  }
  return text.empty() ? "empty" : text;
}

void free_payload(void** cell) {
  // xdr_free runs the filter in its freeing mode on the address of the cell. Clearing the pointer
  // afterwards lets later null checks tell that it is gone.
  xdr_free(reinterpret_cast<xdrproc_t>(xdr_test_payload), reinterpret_cast<char*>(cell));
  *cell = nullptr;
}

void free_old(void** cell, bool request) {
  // Requests and replies of the old protocol have different layouts, so the flag must match what
  // the cell holds.
  xdr_free(request ? reinterpret_cast<xdrproc_t>(xdr_old_test_request)
                   : reinterpret_cast<xdrproc_t>(xdr_old_test_reply),
           reinterpret_cast<char*>(cell));
  *cell = nullptr;
}

// ---- The responder ----

// What the responder does with the next packet: the answer's data kind
// and, for an answer with data, the reply payload (a value).
struct Instruction {
  int32_t answer_kind;
  int32_t value;
};

void answer_packet(Session_transp_data* record, const Instruction& instruction) {
  // The reply lives in a local cell, so record->reply_data is of no use after this function
  // returns; the receive loops point it at a fresh cell before the next packet.
  void* reply = nullptr;
  record->reply_data = &reply;
  if (record->comm_version == COMM_VERSION_SESSION) {
    // A value of 20 becomes the two values 20,21, which is what the sender's text must show. An
    // answer kind without data leaves the reply null.
    if (instruction.answer_kind == DATA_KIND_ACK_REPLY) reply = payload_of({instruction.value, instruction.value + 1});
  } else {
    // The old protocol gets a reply structure whatever the answer kind, which is why even an
    // acknowledgement shows 20 at the sender.
    auto* old = static_cast<OldTestReply*>(calloc(1, sizeof(OldTestReply)));
    old->value = instruction.value;
    reply = old;
  }
  // The received header is reused for the answer; only its data kind changes, so type, function
  // and session stay those of the call.
  record->header.data_kind = instruction.answer_kind;
  TransportStatus status = {};
  send_ack(record, &status);
  if (record->comm_version == COMM_VERSION_SESSION) {
    if (reply != nullptr) free_payload(&reply);
  } else {
    free_old(&reply, false);
  }
}

// The line a responder reports for one received packet.
std::string report_of(const Session_transp_data& record, void* request, void* reply) {
  // Questions carry their data in the request cell and replies in the reply cell, so the kind
  // decides which one is printed. The result must match the rows' `recorded` text letter by
  // letter.
  char text[256];
  std::string data;
  if (record.comm_version == COMM_VERSION_SESSION) {
    data = payload_text(record.header.data_kind == DATA_KIND_QUESTION ? request : reply);
  } else {
    const void* cell = record.header.data_kind == DATA_KIND_QUESTION ? request : reply;
    data = cell == nullptr ? "-"
                           : std::to_string(record.header.data_kind == DATA_KIND_QUESTION
                                                ? static_cast<const OldTestRequest*>(cell)->value
                                                : static_cast<const OldTestReply*>(cell)->value);
  }
  snprintf(text, sizeof text, "got v%d kind %d mrc %d type %d func %d data %s", record.comm_version,
           record.header.data_kind, record.header.may_return_callback, record.header.type,
           record.header.function, data.c_str());
  return text;
}

void release_cells(const Session_transp_data& record, void** request, void** reply) {
  const bool session = record.comm_version == COMM_VERSION_SESSION;
  // The protocol generation selects the matching filter; freeing a cell with the other one would
  // misread its layout.
  if (*request != nullptr) session ? free_payload(request) : free_old(request, true);
  if (*reply != nullptr) session ? free_payload(reply) : free_old(reply, false);
}

// Both flags are off for the ordinary responder: in_session gives it a current session, and
// expect_other_host makes it wait for a peer at an address the test never calls from.
struct ResponderOptions {
  bool in_session = false;
  bool expect_other_host = false;
};

// Serves the RPC services on the library's sockets until killed: each
// packet is reported on `report`, then answered as the next line of
// `control` says ("ANSWER_KIND VALUE").
[[noreturn]] void rpc_responder(int control, int report, const ResponderOptions& options) {
  // Runs in the forked child, so its registry, session and peer table are separate from the
  // sender's. Exit codes tell where it stopped: 3 for setup, 4 for a failed report, 5 for a
  // missing order.
  service_registry_reset();
  register_test_packet_type();
  register_old_test_types();
  mm_set_mode(MM_MODE_MODULE);
  // The same four numbers that session_record puts in its header, so packets built there belong to
  // this session.
  if (options.in_session) set_current_session_id(7, 70, 0x0100007f, 700);
  SVCXPRT* transport = zel_svctcp_create(RPC_ANYSOCK, 0, 0);
  if (transport == nullptr || !zel_svc_register(transport, kSessionProgram, 2, peer_dispatch_sunrpc_VER_2_0, 0) ||
      !zel_svc_register(transport, kOldProgram, 1, peer_dispatch_v1_server, 0)) {
    _exit(3);
  }
  PeerHandle expected = {-1, -1};
  if (options.expect_other_host) {
    PeerChannelAddress mm = {};
    add_peer("expected", COMM_TYPE_RPC, COMM_VERSION_OLD, 0, 0, &mm, PEER_OLD_CALLER, &expected);
    PeerChannelAddress other = {};
    make_inet_channel_address_by_name(&other, 77, "10.1.1.1");
    set_peer_out_request_address(expected, &other);
  }
  // The port is written only after both programs are registered; the parent waits for this line
  // and can then call at once.
  const std::string port = "port " + std::to_string(transport->xp_port);
  if (write(report, (port + "\n").data(), port.size() + 1) < 0) _exit(4);
  for (;;) {
    // select overwrites its set, so it works on a copy of the library's. What remains are the
    // sockets that are ready, and these are handed to receive_data.
    fd_set ready = svc_fdset;
    timeval wait = {1, 0};
    if (select(FD_SETSIZE, &ready, nullptr, nullptr, &wait) <= 0) continue;
    void* request = nullptr;
    void* reply = nullptr;
    // The record is built anew for each round, so nothing from the last packet or its answer can
    // pass for a result of this one.
    Session_transp_data record = {};
    record.comm_type = COMM_TYPE_RPC;
    record.comm_version = COMM_VERSION_SESSION;
    record.request_data = &request;
    record.reply_data = &reply;
    record.expected_peer = expected;
    record.header.data_kind = -1;
    record.channel.sockets = ready;
    TransportStatus status = {};
    receive_data(&record, &status);
    std::string line;
    // Accepting a connection or refusing a call also ends a select round; with no answer pending
    // there is no report, except for a packet that was skipped.
    if (record.reply_pending) {
      line = report_of(record, request, reply) + "\n";
      if (write(report, line.data(), line.size()) < 0) _exit(4);
      std::string order;
      if (!read_line(control, &order, kWaitMs)) _exit(5);
      Instruction instruction = {};
      sscanf(order.c_str(), "%d %d", &instruction.answer_kind, &instruction.value);
      // The received data is freed before the answer is built, because answer_packet points the
      // record at its own reply cell.
      release_cells(record, &request, &reply);
      answer_packet(&record, instruction);
    } else if (record.header.data_kind == DATA_KIND_SKIPPED) {
      if (write(report, "skipped\n", 8) < 0) _exit(4);
    }
  }
}

// Serves one pipe peer until its pipes end: the same reports and answers.
[[noreturn]] void pipe_responder(HANDLE read_end, HANDLE write_end, int32_t comm_version, int control,
                                 int report) {
  service_registry_reset();
  register_test_packet_type();
  register_old_test_types();
  Session_transp_data record = {};
  record.comm_type = COMM_TYPE_PIPES;
  record.channel.pipes.read = read_end;
  record.channel.pipes.write = write_end;
  // The two packet streams are created once and last for all packets, unlike the cells, which are
  // set up again in every round.
  xdrpkt_create(&record.channel.pipes.in, read_end, XDR_DECODE);
  xdrpkt_create(&record.channel.pipes.out, write_end, XDR_ENCODE);
  record.expected_peer = {-1, -1};
  for (;;) {
    void* request = nullptr;
    void* reply = nullptr;
    // The record survives between packets here, so the version, the cells and the pending mark are
    // reset; reply_data would otherwise still point at a cell of answer_packet that no longer
    // exists.
    record.comm_version = comm_version;
    record.request_data = &request;
    record.reply_data = &reply;
    record.reply_pending = 0;
    TransportStatus status = {};
    receive_data(&record, &status);
    // The sender closing its pipes ends the loop this way: the status is reported as the last line
    // and the process exits with 0.
    if (status.status != TRANSP_STATUS_OK) {
      const std::string line = "status " + std::to_string(status.status);
      if (write(report, (line + "\n").data(), line.size() + 1) < 0) _exit(4);
      _exit(0);
    }
    const std::string line = report_of(record, request, reply);
    release_cells(record, &request, &reply);
    if (write(report, (line + "\n").data(), line.size() + 1) < 0) _exit(4);
    std::string order;
    if (!read_line(control, &order, kWaitMs)) _exit(5);
    Instruction instruction = {};
    sscanf(order.c_str(), "%d %d", &instruction.answer_kind, &instruction.value);
    // An order of -1 means no answer, used for a separate old reply, which expects none. An order
    // line is still needed for each packet.
    if (instruction.answer_kind >= 0) answer_packet(&record, instruction);
  }
}

// A responder process with its control and report pipes.
class Responder {
 public:
  // Kills and reaps the child even when an assertion leaves the test early.
  ~Responder() { stop(); }

  void start_rpc(const ResponderOptions& options = {}) {
    open_pipes();
    // The child enters rpc_responder, which does not return, so it never runs the rest of the
    // test.
    pid_ = fork();
    if (pid_ == 0) rpc_responder(control_[0], report_[1], options);
    close_child_ends();
    std::string line;
    // Blocks until the responder has its sockets ready, or fails after the waiting time.
    ASSERT_TRUE(read_line(report_[0], &line, kWaitMs));
    ASSERT_EQ(sscanf(line.c_str(), "port %d", &port_), 1) << line;
  }

  // Pipes to and from the responder; `ends` receives this side's ends.
  void start_pipes(int32_t comm_version, PipeChannel* ends) {
    open_pipes();
    HANDLE down[2];
    HANDLE up[2];
    ASSERT_EQ(nt_pipe_create(down), 0);
    ASSERT_EQ(nt_pipe_create(up), 0);
    pid_ = fork();
    if (pid_ == 0) {
      // The child must drop its copy of the parent's write end; otherwise its own copy would keep
      // the pipe open and it would never see the sender close it.
      CloseHandle(down[1]);
      CloseHandle(up[0]);
      pipe_responder(down[0], up[1], comm_version, control_[0], report_[1]);
    }
    close_child_ends();
    // For the same reason this side keeps only the ends it uses: reading from `up` and writing to
    // `down`.
    CloseHandle(down[0]);
    CloseHandle(up[1]);
    *ends = {};
    ends->read = up[0];
    ends->write = down[1];
    xdrpkt_create(&ends->in, up[0], XDR_DECODE);
    xdrpkt_create(&ends->out, down[1], XDR_ENCODE);
  }

  // The line waits in the control pipe until the responder wants it, so an order can be given
  // before the packet it belongs to is sent.
  void tell(int32_t answer_kind, int32_t value) {
    write_line(control_[1], std::to_string(answer_kind) + " " + std::to_string(value));
  }
  std::string heard(int timeout_ms = kWaitMs) {
    std::string line;
    // The fallback text keeps a missing report readable in a failed comparison.
    return read_line(report_[0], &line, timeout_ms) ? line : "(nothing)";
  }

  CLIENT* client(u_long program, u_long version) const {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    // With this value the RPC library opens the socket itself and closes it in clnt_destroy. A
    // port other than 0 in the address means that no port mapper is asked.
    int socket = RPC_ANYSOCK;
    return clnttcp_create(&address, program, version, &socket, 0, 0);
  }
  int port() const { return port_; }

  void stop() {
    // The responder loops without an end, so it is killed; waiting for it afterwards leaves no
    // zombie. The -1 marks make a second call harmless.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    for (int* fd : {&control_[1], &report_[0]}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }
  // The exit code, waiting at most `timeout_ms`; -1 when it did not end.
  int wait_exit(int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // The child has been reaped, so its id is forgotten; stop would otherwise signal a number
        // that may belong to another process by then.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      usleep(2000);
    }
    return -1;
  }

 private:
  void open_pipes() {
    ASSERT_EQ(pipe(control_), 0);
    ASSERT_EQ(pipe(report_), 0);
  }
  void close_child_ends() {
    // The parent gives up the responder's ends, so a responder that dies makes the report pipe end
    // instead of leaving read_line to wait out its limit.
    close(control_[0]);
    close(report_[1]);
    control_[0] = report_[1] = -1;
  }

  pid_t pid_ = -1;
  int control_[2] = {-1, -1};
  int report_[2] = {-1, -1};
  int port_ = 0;
};

class Transports : public testing::Test {
 protected:
  Transports() {
    service_registry_reset();
    register_test_packet_type();
    register_old_test_types();
    clear_current_session_id();
    // Writing to a peer that is gone then fails with an error instead of ending the process.
    // Forked responders inherit the setting.
    signal(SIGPIPE, SIG_IGN);
  }
  ~Transports() override {
    clear_current_session_id();
    service_registry_reset();
  }
};

// A session-protocol record for the test type.
Session_transp_data session_record(int32_t comm_type, int32_t data_kind, int32_t may_return) {
  Session_transp_data record = {};
  record.comm_version = COMM_VERSION_SESSION;
  record.comm_type = comm_type;
  record.header.type = TEST_PACKET_TYPE;
  record.header.version = TEST_PACKET_VERSION;
  record.header.function = TEST_PACKET_FUNCTION;
  record.header.data_kind = data_kind;
  record.header.may_return_callback = may_return;
  // Equal to the session a responder takes with in_session; tests that need a packet from
  // elsewhere overwrite it.
  record.header.session = {7, 70, 0x0100007f, 700};
  record.expected_peer = {-1, -1};
  return record;
}

Session_transp_data old_record(int32_t comm_type, int32_t data_kind, int32_t function) {
  Session_transp_data record = {};
  // Old packets get their own version and type, and no session is filled in.
  record.comm_version = COMM_VERSION_OLD;
  record.comm_type = comm_type;
  record.header.type = OLD_TEST_SERVER_TYPE;
  record.header.version = 0;
  record.header.function = function;
  record.header.data_kind = data_kind;
  record.expected_peer = {-1, -1};
  return record;
}

// Builds the request together with the caller's details that the old protocol carries along. Only
// the host, the reserved word and the value vary; free_old with `request` true releases it.
OldTestRequest* old_request(const char* host, int32_t value, uint32_t reserved = 0) {
  auto* request = static_cast<OldTestRequest*>(calloc(1, sizeof(OldTestRequest)));
  snprintf(request->call.host, sizeof request->call.host, "%s", host);
  request->call.callback_program = 0x20000999;
  request->call.callback_version = 1;
  request->call.callback_word = 1;
  request->call.reserved = reserved;
  request->value = value;
  return request;
}

// One row: what is sent, what the responder records, how it answers and
// what the sender then holds.
struct Row {
  const char* name;
  int32_t comm_version;
  int32_t data_kind;
  int32_t may_return;
  int32_t answer_kind;  // -1: the responder must not see the packet
  const char* recorded;
  int32_t sender_status;
  const char* sender_sees;  // answer header data kind and reply, or "-"
};

std::string sent_text(const Session_transp_data& record, void* reply) {
  // A session sender keeps the answer's header apart from the one it sent, while an old sender
  // finds the answer's kind in the same header that held the question.
  if (record.comm_version == COMM_VERSION_SESSION) {
    return "kind " + std::to_string(record.answer_header.data_kind) + " " + payload_text(reply);
  }
  return "kind " + std::to_string(record.header.data_kind) + " " +
         (reply == nullptr ? std::string("-") : std::to_string(static_cast<OldTestReply*>(reply)->value));
}

// Takes the record by value, so the cells it is pointed at here never reach the caller's copy. The
// caller must have filled in the channel already.
void run_row(Responder* responder, const Row& row, Session_transp_data record) {
  const bool session = record.comm_version == COMM_VERSION_SESSION;
  void* request = nullptr;
  void* reply = nullptr;
  record.request_data = &request;
  record.reply_data = &reply;
  if (session) {
    if (row.data_kind == DATA_KIND_QUESTION) request = payload_of({1, 2, 3});
    if (row.data_kind == DATA_KIND_REPLY) reply = payload_of({9});
  } else {
    // For old rows a may_return of 1 sets the reserved word, the only way this protocol's request
    // asks for the reply inside the answer.
    request = old_request("127.0.0.1", 41, static_cast<uint32_t>(row.may_return == 1));
  }
  // The order has to go first: send_data waits for the answer, and the responder does not answer
  // before it has read an order. In the opposite sequence both sides would wait for each other.
  if (row.answer_kind >= 0) responder->tell(row.answer_kind, 20);
  TransportStatus status = {};
  send_data(&record, &status);
  EXPECT_EQ(status.status, row.sender_status) << row.name;
  if (row.answer_kind >= 0) {
    // The report was written before the answer, so it is available by now; it shows what arrived,
    // independently of what the sender got back.
    EXPECT_EQ(responder->heard(), row.recorded) << row.name;
  }
  if (row.sender_status == TRANSP_STATUS_OK) {
    // A session answer decodes its reply into the reply cell; a separate
    // reply's cell still holds what was sent.
    void* answer = session && row.data_kind != DATA_KIND_QUESTION ? nullptr : reply;
    EXPECT_EQ(sent_text(record, answer), row.sender_sees) << row.name;
  }
  // The reply cell may hold what was sent or what was decoded from the answer; either way it is
  // released here.
  if (session) {
    if (request != nullptr) free_payload(&request);
    if (reply != nullptr) free_payload(&reply);
  } else {
    free_old(&request, true);
    if (reply != nullptr) free_old(&reply, false);
  }
}

const Row kSessionRows[] = {
    {"question answered inside the ack", 1, DATA_KIND_QUESTION, 1, DATA_KIND_ACK_REPLY,
     "got v1 kind 0 mrc 1 type 42 func 9 data 1,2,3", TRANSP_STATUS_OK, "kind 1 20,21"},
    {"question acknowledged, reply later", 1, DATA_KIND_QUESTION, 0, DATA_KIND_ACK,
     "got v1 kind 0 mrc 0 type 42 func 9 data 1,2,3", TRANSP_STATUS_OK, "kind 2 -"},
    {"question wanting no reply", 1, DATA_KIND_QUESTION, 2, DATA_KIND_ACK,
     "got v1 kind 0 mrc 2 type 42 func 9 data 1,2,3", TRANSP_STATUS_OK, "kind 2 -"},
    {"separate reply", 1, DATA_KIND_REPLY, 3, DATA_KIND_ACK, "got v1 kind 3 mrc 3 type 42 func 9 data 9",
     TRANSP_STATUS_OK, "kind 2 -"},
    {"aborted call answered", 1, DATA_KIND_QUESTION, 0, DATA_KIND_ACK_ABORTED,
     "got v1 kind 0 mrc 0 type 42 func 9 data 1,2,3", -1, "-"},
};

TEST_F(Transports, SessionPacketsOverRpcAndPipes) {
  for (const int32_t comm_type : {COMM_TYPE_RPC, COMM_TYPE_PIPES}) {
    Responder responder;
    PipeChannel ends = {};
    CLIENT* client = nullptr;
    if (comm_type == COMM_TYPE_RPC) {
      responder.start_rpc();
      client = responder.client(kSessionProgram, 2);
      ASSERT_NE(client, nullptr);
    } else {
      responder.start_pipes(COMM_VERSION_SESSION, &ends);
    }
    // The row is a copy because the expected result of the aborted case depends on the transport.
    for (Row row : kSessionRows) {
      // An aborted call is answered with an RPC error; a pipe carries the
      // aborted ack as a packet.
      if (row.answer_kind == DATA_KIND_ACK_ABORTED) {
        row.sender_status = comm_type == COMM_TYPE_RPC ? TRANSP_STATUS_RPCERR : TRANSP_STATUS_OK;
        row.sender_sees = "kind 4 -";
      }
      SCOPED_TRACE(comm_type);
      Session_transp_data record = session_record(comm_type, row.data_kind, row.may_return);
      if (comm_type == COMM_TYPE_RPC) {
        record.channel.client = client;
      } else {
        // The record gets a copy of the channel; `ends` remains the one that is released after the
        // last row.
        record.channel.pipes = ends;
      }
      run_row(&responder, row, record);
    }
    if (client != nullptr) clnt_destroy(client);
    if (comm_type == COMM_TYPE_PIPES) {
      // The streams are released before the handles under them are closed. Closing the write end
      // is what lets the responder finish, and its last line is checked to show it.
      xdrpkt_release(&ends.in);
      xdrpkt_release(&ends.out);
      CloseHandle(ends.read);
      CloseHandle(ends.write);
      EXPECT_EQ(responder.heard(), "status 4");
    }
  }
}

const Row kOldRows[] = {
    {"reply inside the answer", 0, DATA_KIND_QUESTION, 0, DATA_KIND_ACK_REPLY,
     "got v0 kind 0 mrc 0 type 10 func 5 data 41", TRANSP_STATUS_OK, "kind 1 20"},
    {"acknowledged, reply later", 0, DATA_KIND_QUESTION, 0, DATA_KIND_ACK,
     "got v0 kind 0 mrc 0 type 10 func 5 data 41", TRANSP_STATUS_OK, "kind 2 20"},
    {"reserved bit asks for the reply inside", 0, DATA_KIND_QUESTION, 1, DATA_KIND_ACK,
     "got v0 kind 0 mrc 1 type 10 func 5 data 41", TRANSP_STATUS_OK, "kind 1 20"},
};

TEST_F(Transports, OldProtocolOverRpc) {
  Responder responder;
  responder.start_rpc();
  CLIENT* client = responder.client(kOldProgram, 1);
  ASSERT_NE(client, nullptr);
  // In the last row the order says acknowledge only, yet the reserved word turns the answer into
  // kind 1 with the reply inside, both in the result and in the reported mrc 1.
  for (const Row& row : kOldRows) {
    Session_transp_data record = old_record(COMM_TYPE_RPC, row.data_kind, 5);
    record.channel.client = client;
    run_row(&responder, row, record);
  }
  // Procedure 0 is answered without a packet reaching the receiver.
  const timeval wait = {5, 0};
  EXPECT_EQ(clnt_call(client, 0, void_proc(), nullptr,
                      void_proc(), nullptr, wait),
            RPC_SUCCESS);
  clnt_destroy(client);
}

TEST_F(Transports, OldProtocolOverPipes) {
  Responder responder;
  PipeChannel ends = {};
  responder.start_pipes(COMM_VERSION_OLD, &ends);
  // Pipes take the server's view of the type on both sides.
  const Row rows[] = {
      {"reply inside the answer", 0, DATA_KIND_QUESTION, 0, DATA_KIND_ACK_REPLY,
       "got v0 kind 0 mrc 0 type 0 func 5 data 41", TRANSP_STATUS_OK, "kind 1 20"},
      {"acknowledged, reply later", 0, DATA_KIND_QUESTION, 0, DATA_KIND_ACK,
       "got v0 kind 0 mrc 0 type 0 func 5 data 41", TRANSP_STATUS_OK, "kind 2 20"},
      {"reserved bit", 0, DATA_KIND_QUESTION, 1, DATA_KIND_ACK,
       "got v0 kind 0 mrc 1 type 0 func 5 data 41", TRANSP_STATUS_OK, "kind 1 20"},
  };
  for (const Row& row : rows) {
    Session_transp_data record = old_record(COMM_TYPE_PIPES, row.data_kind, 5);
    record.channel.pipes = ends;
    run_row(&responder, row, record);
  }
  // A separate reply travels as function 1 and is not answered.
  Session_transp_data record = old_record(COMM_TYPE_PIPES, DATA_KIND_REPLY, 5);
  // The reply shares the pipe with the rows before it, and send_data must return without waiting
  // because no answer will come.
  record.channel.pipes = ends;
  void* reply = calloc(1, sizeof(OldTestReply));
  static_cast<OldTestReply*>(reply)->value = 55;
  record.reply_data = &reply;
  TransportStatus status = {};
  send_data(&record, &status);
  EXPECT_EQ(status.status, TRANSP_STATUS_OK);
  EXPECT_EQ(responder.heard(), "got v0 kind 3 mrc 3 type 10 func 1 data 55");
  // The responder reads an order after each report, so it needs this line to go on to the next
  // read; without it it would exit with 5 instead of reporting the closed pipe.
  responder.tell(-1, 0);
  free_old(&reply, false);
  xdrpkt_release(&ends.in);
  xdrpkt_release(&ends.out);
  CloseHandle(ends.read);
  CloseHandle(ends.write);
  EXPECT_EQ(responder.heard(), "status 4");
}

// Raw calls that no sender of the layer makes: each is refused, nothing
// reaches the receiver, and the next good call is served.
TEST_F(Transports, RefusedCallsLeaveTheReceiverServing) {
  struct Case {
    const char* name;
    ResponderOptions options;
    int32_t comm_version;
    int32_t data_kind;
    const char* host;
    bool skipped;  // the receiver reports the skip of another session
  };
  const Case cases[] = {
      {"a call carrying an acknowledgement's kind", {}, 1, DATA_KIND_ACK, "", false},
      {"a call carrying a reply inside an ack", {}, 1, DATA_KIND_ACK_REPLY, "", false},
      {"a call carrying an aborted ack", {}, 1, DATA_KIND_ACK_ABORTED, "", false},
      {"another session's packet", {true, false}, 1, DATA_KIND_QUESTION, "", true},
      {"an old call from a host that does not resolve", {}, 0, DATA_KIND_QUESTION, "zel-no-such-host.invalid", false},
      {"an old call from a host other than the expected peer's", {false, true}, 0, DATA_KIND_QUESTION, "127.0.0.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Responder responder;
    // A fresh responder for each case, since the options act at start and one refusal must not
    // influence the next.
    responder.start_rpc(c.options);
    const bool session = c.comm_version == COMM_VERSION_SESSION;
    CLIENT* client = responder.client(session ? kSessionProgram : kOldProgram, session ? 2 : 1);
    ASSERT_NE(client, nullptr);
    void* request = nullptr;
    void* reply = nullptr;
    Session_transp_data record = session ? session_record(COMM_TYPE_RPC, c.data_kind, 0)
                                         : old_record(COMM_TYPE_RPC, c.data_kind, 5);
    if (session) {
      request = payload_of({1});
      if (c.data_kind == DATA_KIND_ACK_REPLY) reply = payload_of({2});
    } else {
      request = old_request(c.host, 41);
    }
    // The responder is in session 7, so a packet of session 9 is skipped: the receiver notes it
    // while the sender still gets an RPC error.
    if (c.skipped) record.header.session = {9, 90, 0x0100007f, 900};
    record.channel.client = client;
    record.request_data = &request;
    record.reply_data = &reply;
    TransportStatus status = {};
    send_data(&record, &status);
    // All cases fail in the same way for the sender, whatever the reason for the refusal.
    EXPECT_EQ(status.status, TRANSP_STATUS_RPCERR);
    if (c.skipped) {
      EXPECT_EQ(responder.heard(), "skipped");
    }
    session ? free_payload(&request) : free_old(&request, true);
    if (reply != nullptr) session ? free_payload(&reply) : free_old(&reply, false);
    // The next good call of the other generation is served; in a session
    // the good one is a packet of that session.
    const Row good_session = {"good", 1, DATA_KIND_QUESTION, 1, DATA_KIND_ACK_REPLY,
                              "got v1 kind 0 mrc 1 type 42 func 9 data 1,2,3", TRANSP_STATUS_OK,
                              "kind 1 20,21"};
    // A second connection while the first is still open, so the responder must serve the new one
    // without the refused one being closed.
    CLIENT* next = responder.client(kSessionProgram, 2);
    ASSERT_NE(next, nullptr) << "responder ended with " << responder.wait_exit(100);
    Session_transp_data good = session_record(COMM_TYPE_RPC, DATA_KIND_QUESTION, 1);
    // A responder inside a session takes only a packet of that session; the others have no current
    // session and must accept number 8.
    if (c.skipped) good.header.session = {7, 70, 0x0100007f, 700};
    if (!c.skipped) good.header.session = {8, 80, 0x0100007f, 800};
    good.channel.client = next;
    run_row(&responder, good_session, good);
    clnt_destroy(next);
    clnt_destroy(client);
  }
}

// A caller killed while its call waits for the answer: answering it fails
// or goes nowhere, the kept transport is not used after the library drops
// it, and the next caller is served.
TEST_F(Transports, CallerKilledWhileItsAnswerIsPending) {
  Responder responder;
  responder.start_rpc();
  const pid_t caller = fork();
  // The child leaves through _exit on each path; running the destructor of its copied Responder
  // would kill the responder the parent still needs.
  if (caller == 0) {
    CLIENT* client = responder.client(kSessionProgram, 2);
    if (client == nullptr) _exit(3);
    Session_transp_data record = session_record(COMM_TYPE_RPC, DATA_KIND_QUESTION, 1);
    void* request = payload_of({4});
    void* reply = nullptr;
    record.request_data = &request;
    record.reply_data = &reply;
    record.channel.client = client;
    TransportStatus status = {};
    send_data(&record, &status);
    _exit(0);
  }
  // The report proves that the call has been received and waits for its answer, so the kill falls
  // exactly between question and answer.
  EXPECT_EQ(responder.heard(), "got v1 kind 0 mrc 1 type 42 func 9 data 4");
  kill(caller, SIGKILL);
  waitpid(caller, nullptr, 0);
  // The responder is blocked waiting for an order; this one makes it answer a connection whose
  // other end is gone.
  responder.tell(DATA_KIND_ACK_REPLY, 20);
  CLIENT* next = responder.client(kSessionProgram, 2);
  ASSERT_NE(next, nullptr);
  Session_transp_data good = session_record(COMM_TYPE_RPC, DATA_KIND_QUESTION, 1);
  good.channel.client = next;
  const Row row = {"next caller", 1, DATA_KIND_QUESTION, 1, DATA_KIND_ACK_REPLY,
                   "got v1 kind 0 mrc 1 type 42 func 9 data 1,2,3", TRANSP_STATUS_OK, "kind 1 20,21"};
  run_row(&responder, row, good);
  clnt_destroy(next);
}

// A plain ONC RPC server that always asks for a repeat: the old
// protocol's sender gives up after its limit and fails.
int g_retry_calls = 0;
// Set only in the forked server, after the fork, so that the dispatcher can reach the report pipe;
// the call counter also grows only there.
int g_retry_report = -1;

void retry_dispatch(svc_req* request, SVCXPRT* transport) {
  // Procedure 0 is the customary empty call of ONC RPC and is not counted as an attempt.
  if (request->rq_proc == 0) {
    svc_sendreply(transport, void_proc(), nullptr);
    return;
  }
  // A null cell makes the filter allocate the request, which svc_freeargs releases again; the
  // content does not matter here.
  void* cell = nullptr;
  if (!svc_getargs(transport, reinterpret_cast<xdrproc_t>(xdr_old_test_request), reinterpret_cast<char*>(&cell))) {
    svcerr_decode(transport);
    return;
  }
  svc_freeargs(transport, reinterpret_cast<xdrproc_t>(xdr_old_test_request), reinterpret_cast<char*>(&cell));
  OldTestReply answer = {};
  answer.head.first_word = TOOL_ANSWER_RETRY;
  // The filter works on a cell holding a pointer, so it is given the address of `out` and not that
  // of the structure.
  void* out = &answer;
  svc_sendreply(transport, reinterpret_cast<xdrproc_t>(xdr_old_test_reply), reinterpret_cast<char*>(&out));
  // Each attempt is reported with a running number, so the last line alone tells how many there
  // were.
  const std::string line = "call " + std::to_string(++g_retry_calls);
  if (write(g_retry_report, (line + "\n").data(), line.size() + 1) < 0) _exit(4);
}

TEST_F(Transports, OldProtocolRetryIsBounded) {
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    g_retry_report = report[1];
    SVCXPRT* transport = svctcp_create(RPC_ANYSOCK, 0, 0);
    // Protocol 0 registers the dispatcher inside this process only and leaves the port mapper out;
    // the port is passed over the pipe instead.
    if (transport == nullptr || !svc_register(transport, kOldProgram, 1, retry_dispatch, 0)) _exit(3);
    const std::string port = "port " + std::to_string(transport->xp_port) + "\n";
    if (write(report[1], port.data(), port.size()) < 0) _exit(4);
    svc_run();
    _exit(0);
  }
  close(report[1]);
  std::string line;
  ASSERT_TRUE(read_line(report[0], &line, kWaitMs));
  int port = 0;
  ASSERT_EQ(sscanf(line.c_str(), "port %d", &port), 1);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  int socket = RPC_ANYSOCK;
  CLIENT* client = clnttcp_create(&address, kOldProgram, 1, &socket, 0, 0);
  ASSERT_NE(client, nullptr);
  Session_transp_data record = old_record(COMM_TYPE_RPC, DATA_KIND_QUESTION, 5);
  void* request = old_request("127.0.0.1", 1);
  void* reply = nullptr;
  record.request_data = &request;
  record.reply_data = &reply;
  record.channel.client = client;
  TransportStatus status = {};
  send_data(&record, &status);
  // The calls themselves succeed as RPC; the sender turns the repeated request for a retry into an
  // error once its limit is used up.
  EXPECT_EQ(status.status, TRANSP_STATUS_RPCERR);
  // Reads until no line comes for 200 ms and keeps the last number, so both too few and too many
  // attempts are caught.
  int calls = 0;
  while (read_line(report[0], &line, 200)) sscanf(line.c_str(), "call %d", &calls);
  EXPECT_EQ(calls, TRANSPORT_RETRY_LIMIT);
  free_old(&request, true);
  if (reply != nullptr) free_old(&reply, false);
  clnt_destroy(client);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(report[0]);
}

// A pipe peer that ends half-way through a packet: the read fails with
// status 4 at once instead of waiting or spinning.
TEST_F(Transports, PipePeerGoneMidPacket) {
  // Element 0 is the reading end and element 1 the writing end. One direction is enough, as no
  // answer is ever sent.
  HANDLE down[2];
  ASSERT_EQ(nt_pipe_create(down), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    CloseHandle(down[0]);
    Session_transp_data record = session_record(COMM_TYPE_PIPES, DATA_KIND_QUESTION, 1);
    XDR out;
    xdrpkt_create(&out, down[1], XDR_ENCODE);
    xdr_session_transmit_data(&out, &record.header);  // the header, no payload
    // Pushes the header into the pipe before _exit, which would not write out anything still
    // buffered.
    xdrpkt_flush(&out);
    _exit(0);
  }
  // While this process held its own copy of the write end, the pipe could not reach its end and
  // the read would wait forever.
  CloseHandle(down[1]);
  Session_transp_data record = session_record(COMM_TYPE_PIPES, 0, 0);
  record.channel.pipes.read = down[0];
  // Only the incoming stream is set up, because receive_data fails before there is anything to
  // answer.
  xdrpkt_create(&record.channel.pipes.in, down[0], XDR_DECODE);
  void* request = nullptr;
  void* reply = nullptr;
  record.request_data = &request;
  record.reply_data = &reply;
  const auto start = std::chrono::steady_clock::now();
  TransportStatus status = {};
  receive_data(&record, &status);
  EXPECT_EQ(status.status, TRANSP_STATUS_PIPE);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // The failed read must not leave a partly decoded request behind, since nothing here would free
  // it.
  EXPECT_EQ(request, nullptr);
  xdrpkt_release(&record.channel.pipes.in);
  CloseHandle(down[0]);
  waitpid(pid, nullptr, 0);
}

}  // namespace
