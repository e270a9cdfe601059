// A process of the communication layer run by commands on standard input,
// one per line, each answered with one line on standard output. Started
// with four arguments (program number, data, read handle, write handle) it
// is instead a pipe server of the echo product, started as a foreign
// program: it serves its parent over the two pipes until they end, and
// writes the data it was given to the file ZEL_COMM_PEER_DATA_FILE names
// (data that begins "old" makes it speak the old protocol).
//   launch                 start this process's message module (transient
//                          program): "launched PROGRAM VERSION" or "failed"
//   launch_fixed PROGRAM   the same under a fixed program number
//   address                "address PROGRAM VERSION PID HOST"
//   send PROGRAM VERSION COUNTER [MSGTYPE]   send a session message (a
//                          REQUEST unless MSGTYPE says otherwise) of session
//                          {COUNTER, pid, host, 0} to that module here:
//                          "sent TYPE NUMBER" or "send failed"
//   send_id PROGRAM VERSION COUNTER PID HOST USEC  sends a REQUEST of that
//                          whole session id: "sent TYPE NUMBER" or "send failed"
//   next                   GET_NEXT: "next RESULT COUNTER"
//   take                   GET_NEXT with what it took:
//                          "take RESULT MSGTYPE COUNTER REQUEST_NUMBER REASON"
//   session COUNTER PID HOST  GET_NEXT_SESSION of that id: "session RESULT"
//   peek                   "peek RESULT COUNT ID..."
//   delete ID              "delete RESULT"
//   alive PROGRAM VERSION  are_you_alive of that module here: "alive RESULT"
//   init MODE              starts the layer in message-module mode MODE:
//                          "init RESULT OWN_PROGRAM MODULE_PROGRAM"
//   mutual PROGRAM VERSION OWN SECONDS  requests a session of the process
//                          whose module is PROGRAM VERSION here and whose
//                          own service is OWN; when that is not accepted,
//                          waits SECONDS for a request to accept:
//                          "mutual STATUS RESULT MILLISECONDS INPUT_RESULT"
//   input SECONDS          waits for session input: "input STATUS RESULT"
//   deactivate             switches the layer inactive: "inactive"
//   active                 "active FLAG"
//   serve SECONDS COUNT    receives session packets of the test type on the
//                          own service and acknowledges each, until COUNT
//                          were served or the time is up: "served N"
//   serve_calls N SECONDS  serves incoming calls through the engine with the
//                          test type's service (each value + 100) until N
//                          were served or the time is up: "calls N"
//   tool_server PRODUCT [MODE]  sets up an RPC tool server of the echo
//                          product, without a message module unless MODE
//                          says otherwise: "tool PROGRAM"
//   serve_tools N SECONDS  serves tool calls until N were served or the
//                          time is up: "tools N"
//   call PRODUCT PROGRAM FUNCTION  as a client with a message module, calls
//                          that server's function with no data:
//                          "called RESULT STATUS"
//   busy SECONDS           stays inside a session of its own for SECONDS,
//                          collecting session input (which rejects the
//                          requests of other sessions): "busy N" with N the
//                          distinct sessions whose requests were queued
//   call_old PRODUCT PROGRAM FUNCTION BYTES  as a client without a message
//                          module, calls that server in the old protocol
//                          (10-s time-out) with BYTES bytes of data:
//                          "called RESULT STATUS ECHOED_LENGTH"
//   async_server TEXT      an asynchronous server of product 0 told its
//                          parent by TEXT (host:number:data:port[:slot]):
//                          connects back on the slot's channel, sends the
//                          number and the data, reads a word back:
//                          "async HOST NUMBER DATA PORT SLOT WORD" (the
//                          slot channel's host and port) or
//                          "async failed"
//   woken_client PROGRAM FUNCTION BYTES  an old-protocol client of product
//                          0 (reverse calls echoed) that waits to be woken
//                          on a channel port: "woken PORT CALLBACK_PROGRAM",
//                          then, once a word arrives there, calls that
//                          server's function with BYTES bytes:
//                          "called RESULT STATUS ECHOED_LENGTH WORD"
//   exit_service           registers the peer-exit service: "exit_service R"
//   peers                  "peers N", the peers in the table
//   service_loop           runs the servers' main loop (ends the process
//                          once a call asked for it)
//   exit                   shuts the layer down (the module ends) and exits
//   crash                  ends at once without shutting anything down
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/select.h>

#include <chrono>

#include "files/pipes.h"
#include "foundation/getmem.h"
#include "ipc/commlayer.h"
#include "ipc/engine.h"
#include "ipc/mmclient.h"
#include "ipc/peerdb.h"
#include "ipc/session.h"
#include "ipc/sessnego.h"
#include "ipc/sessorder.h"
#include "ipc/rpcservers.h"
#include "ipc/rpctools.h"
#include "ipc/tests/packet_support.h"
#include "ipc/tests/tool_support.h"
#include "ipc/toolchan.h"
#include "ipc/transport.h"
#include "ipc/xdrstream.h"
#include "platform/base.h"

namespace {

PeerChannelAddress here(int32_t program, int32_t version) {
  PeerChannelAddress address = {};
  address.kind = CHANNEL_INTERNET;
  address.program = program;
  address.version = version;
  const int32_t host = own_host_address();
  memcpy(address.host, &host, 4);
  return address;
}

void launch(int32_t program) {
  const PeerChannelAddress address = here(program, 2);
  mm_set_mm_address(0, &address);
  char path[PEER_PATH_BYTES];
  if (get_comm_msg_exe_env(0, path) == nullptr || !launch_msg_module(path, 0)) {
    printf("failed\n");
    return;
  }
  set_comm_layer_initialized(1);
  PeerChannelAddress now = {};
  mm_get_mm_address(&now);
  printf("launched %d %d\n", now.program, now.version);
}

void send(int32_t program, int32_t version, int32_t counter, int32_t type, const Session_Id* whole = nullptr) {
  CLIENT* client = rpc_client_for_address(here(program, version).host, program, version);
  if (client == nullptr) {
    printf("send failed\n");
    return;
  }
  MmRequest request = {};
  request.type = SM_TYPE_MESSAGE;
  SessionMessage& message = request.body.message;
  message.msg_type = type;
  message.session = {counter, static_cast<int32_t>(GetCurrentProcessId()), own_host_address(), 0};
  if (whole != nullptr) message.session = *whole;
  mm_get_mm_address(&message.mm_address);
  message.incarnation = peerdb_incarnation();
  MmResponse* response = mm_message_1(&request, client);
  if (response == nullptr) {
    printf("send failed\n");
  } else {
    printf("sent %d %d\n", response->type, response->body.number);
  }
  clnt_destroy(client);
}

void peek() {
  RequestList* list = nullptr;
  const int result = pcm_get_all_request_messages(&list);
  printf("peek %d %d", result, list != nullptr ? list->count : 0);
  for (int32_t i = 0; list != nullptr && i < list->count; ++i) printf(" %d", list->list[i].id);
  printf("\n");
  if (list != nullptr) xdr_free(reinterpret_cast<xdrproc_t>(xdr_request_list), reinterpret_cast<char*>(list));
}

void init(int32_t mode) {
  mm_set_mode(mode);
  const int result = comm_layer_initialize(0);
  PeerChannelAddress own = {};
  PeerChannelAddress module = {};
  mm_get_own_address(&own);
  mm_get_mm_address(&module);
  printf("init %d %d %d\n", result, own.program, module.program);
}

// One receive on the own service's ready sockets; 1 when a packet came and
// was acknowledged.
int serve_once(int milliseconds) {
  fd_set ready = svc_fdset;
  timeval wait = {milliseconds / 1000, (milliseconds % 1000) * 1000};
  if (select(FD_SETSIZE, &ready, nullptr, nullptr, &wait) <= 0) return 0;
  void* request = nullptr;
  void* reply = nullptr;
  Session_transp_data record = {};
  record.comm_type = COMM_TYPE_RPC;
  record.comm_version = COMM_VERSION_SESSION;
  record.request_data = &request;
  record.reply_data = &reply;
  record.expected_peer = {-1, -1};
  record.channel.sockets = ready;
  TransportStatus status = {};
  receive_data(&record, &status);
  if (!record.reply_pending) return 0;
  if (request != nullptr) xdr_free(reinterpret_cast<xdrproc_t>(xdr_test_payload), reinterpret_cast<char*>(&request));
  record.header.data_kind = DATA_KIND_ACK;
  send_ack(&record, &status);
  return status.status == TRANSP_STATUS_OK ? 1 : 0;
}

int g_calls = 0;

void free_payload(DataFreeClosure*, void* data) {
  void* cell = data;
  xdr_free(reinterpret_cast<xdrproc_t>(xdr_test_payload), reinterpret_cast<char*>(&cell));
}

DataFreeClosure g_reply_free = {free_payload, nullptr};

// Answers the request's values each plus 100.
int add_hundred(void** request, DataFreeClosure request_free, void** reply, DataFreeClosure** reply_free) {
  ++g_calls;
  const auto* in = static_cast<const TestPayload*>(*request);
  auto* out = static_cast<TestPayload*>(calloc(1, sizeof(TestPayload)));
  const u_int count = in != nullptr ? in->count : 0;
  out->count = count;
  out->values = getmem(static_cast<int32_t>((count + 1) * sizeof(int32_t)));
  for (u_int i = 0; i < count; ++i) {
    static_cast<int32_t*>(out->values)[i] = static_cast<const int32_t*>(in->values)[i] + 100;
  }
  request_free.free_fn(&request_free, *request);
  *request = nullptr;
  *reply = out;
  *reply_free = &g_reply_free;
  return 1;
}

CommServiceFn test_service(int32_t function) { return function == TEST_PACKET_FUNCTION ? add_hundred : nullptr; }

void serve_calls(int count, int seconds) {
  static bool registered = false;
  if (!registered) registered = register_service_fcn_generator(TEST_PACKET_TYPE, TEST_PACKET_VERSION, test_service);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  g_calls = 0;
  while (g_calls < count && std::chrono::steady_clock::now() < end) comm_service_a_call(1, 0);
  printf("calls %d\n", g_calls);
}

void tool_server(int32_t product, int32_t mode) {
  mm_set_mode(mode);
  const int result = setup_serverside_rpc(product, echo_product_values(), RPC_TRANSIENT_ASK, 0);
  printf("tool %d\n", result == 1 ? get_rpc_table_entry16(product)->own_program : 0);
}

void serve_tools(int count, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  g_echo_calls = 0;
  while (g_echo_calls < count && std::chrono::steady_clock::now() < end) comm_serve_requests(1, 0, 5, 0);
  printf("tools %d\n", g_echo_calls);
}

void serve(int seconds, int count) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int served = 0;
  while (served < count && std::chrono::steady_clock::now() < end) served += serve_once(100);
  printf("served %d\n", served);
}

void mutual(int32_t program, int32_t version, int32_t own, int32_t seconds) {
  const PeerChannelAddress mm = here(program, version);
  PeerHandle peer = {-1, -1};
  PeerChannelAddress request = here(own, 2);
  if (get_peer_by_mm_address(&mm, &peer) != 1 &&
      add_peer("partner", COMM_TYPE_RPC, COMM_VERSION_SESSION, 0, own, &mm, PEER_PRODUCT_MM, &peer) != 1) {
    printf("mutual failed\n");
    return;
  }
  set_peer_out_request_address(peer, &request);
  const auto start = std::chrono::steady_clock::now();
  int32_t result = -1;
  const int status = initiate_session(peer, seconds, &result);
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  int32_t input_result = -1;
  if (status == COM_SES_SUCCESS && result != SR_ACCEPTED) {
    SessionInput input = {};
    get_input_message(seconds, &input, &input_result);
  }
  printf("mutual %d %d %d %d\n", status, result, static_cast<int>(spent.count()), input_result);
}

// Inside a session of its own, the layer rejects every request of another
// session; the sessions seen are counted from the queue before each look.
void busy(int seconds) {
  Session_Id own = {};
  new_session_id(&own);
  set_current_session_id(own.counter, own.pid, own.host, own.usec);
  Session_Id seen[64] = {};
  int count = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    RequestList* list = nullptr;
    if (pcm_get_all_request_messages(&list) == 1 && list != nullptr) {
      for (int32_t i = 0; i < list->count; ++i) {
        const Session_Id& id = list->list[i].message.session;
        bool known = false;
        for (int j = 0; j < count; ++j) known = known || memcmp(&seen[j], &id, sizeof id) == 0;
        if (!known && count < 64) seen[count++] = id;
      }
    }
    if (list != nullptr) xdr_free(reinterpret_cast<xdrproc_t>(xdr_request_list), reinterpret_cast<char*>(list));
    SessionInput input = {};
    int32_t result = 0;
    get_input_message(0, &input, &result);
    usleep(10000);
  }
  clear_current_session_id();
  printf("busy %d\n", count);
}

void async_server(const char* text) {
  int32_t number = 0;
  char data[RPC_TEXT_SIZE] = {};
  ZelWchar wide[RPC_TEXT_SIZE] = {};
  if (set_parent_connection(0, text) != 1 || get_parent_connection(0, wide, &number, data) != 1) {
    printf("async failed\n");
    return;
  }
  const int32_t slot = get_parent_zeldev_index();
  RpcChannel* channel = &get_rpc_table_entry16(0)->async_channels[slot];
  char* data_cell = data;
  int32_t word = -1;
  const bool ok = make_async_connection(channel) == 1 && xdr_int(&channel->write_xdr, &number) &&
                  xdr_string(&channel->write_xdr, &data_cell, RPC_TEXT_SIZE - 1) &&
                  xdrsock_flush(&channel->write_xdr) && xdr_int(&channel->read_xdr, &word);
  close_channel(channel);
  if (!ok) {
    printf("async failed\n");
    return;
  }
  printf("async %s %d %s %d %d %d\n", channel->name, number, data, channel->port, slot, word);
}

void woken_client(int32_t program, int32_t function, int32_t size) {
  mm_set_mode(MM_MODE_NONE);
  set_rpc_timeout(20);
  RpcTableEntry* entry = get_rpc_table_entry16(0);
  RpcChannel listener = {};
  listener.port = RPC_CHANNEL_ANY_PORT;
  if (setup_clientside_rpc(0, reverse_product_values()) != 1 ||
      add_rpc_server(0, "127.0.0.1", program, RPC_KIND_OLD_PROTOCOL, "127.0.0.1", "") < 0 ||
      open_channel(RPC_CHANNEL_SOCKET, 0, 0, &listener) != 1) {
    printf("woken failed\n");
    return;
  }
  entry->callback_program = register_ver_1_rpc(0, RPC_TRANSIENT_ASK, 0, peer_dispatch_v1_client);
  printf("woken %d %d\n", listener.port, entry->callback_program);
  int word = -1;
  if (accept_channel(&listener) == nullptr || !xdr_int(&listener.read_xdr, &word)) {
    printf("called 0 0 0 -1\n");
    return;
  }
  close_channel(&listener);
  std::string bytes(static_cast<size_t>(size > 0 ? size : 0), 'w');
  EchoData data = {static_cast<u_int>(bytes.size()), bytes.data()};
  ToolRequest request = {};
  request.simple_func_num = function;
  request.data = &data;
  ToolReply reply = {};
  const int result = call_server(0, program, function, &request, &reply, 1);
  const auto* echoed = static_cast<const EchoData*>(reply.data);
  printf("called %d %d %u %d\n", result, get_rpc_tool_status(), echoed != nullptr ? echoed->length : 0, word);
}

}  // namespace

// The old protocol over pipes as a program outside the layer speaks it,
// each field by hand: the call is an XDR int procedure number and a
// ToolRequest (header, number, function, the echo bytes); the answer is a
// ToolReply with the echoed bytes inside (status 0), or for the slow
// function an acknowledgement (status 1) and then the reply as a call of
// function 1 of the product.
bool read_old_request(XDR* in, int32_t* number, char** bytes, u_int* length) {
  int procedure = 0;
  char host[TOOL_HOST_CHARS + 1] = {};
  char* host_cell = host;
  uint32_t words[4] = {};
  u_int function = 0;
  if (!xdr_int(in, &procedure) || !xdr_string(in, &host_cell, TOOL_HOST_CHARS)) return false;
  for (uint32_t& w : words) {
    if (!xdr_u_int32_t(in, &w)) return false;
  }
  return xdr_enum(in, number) && xdr_u_int(in, &function) && xdr_bytes(in, bytes, length, ECHO_MAX_BYTES);
}

bool write_old_reply(XDR* out, HANDLE pipe, int32_t status, int32_t number, char* bytes, u_int length) {
  return xdr_enum(out, &status) && xdr_enum(out, &number) && xdr_bytes(out, &bytes, &length, ECHO_MAX_BYTES) &&
         xdrpkt_flush(out) && nt_pipe_flush(pipe) == 0;
}

int old_pipe_server(HANDLE read, HANDLE write) {
  XDR in = {};
  XDR out = {};
  xdrpkt_create(&in, read, XDR_DECODE);
  xdrpkt_create(&out, write, XDR_ENCODE);
  for (;;) {
    int32_t number = 0;
    char* bytes = nullptr;
    u_int length = 0;
    if (!read_old_request(&in, &number, &bytes, &length)) return 0;
    const int32_t product = number >> 16;
    bool ok = false;
    if ((number & 0xFFFF) == SLOW_FUNCTION) {
      int separate = (product << 16) + 1;
      ok = write_old_reply(&out, write, 1, product << 16, nullptr, 0) && xdr_int(&out, &separate) &&
           write_old_reply(&out, write, 0, number, bytes, length);
    } else {
      ok = write_old_reply(&out, write, 0, number, bytes, length);
    }
    free(bytes);
    if (!ok) return 0;
  }
}

// Serves the echo product (product 0, session protocol) to the parent over
// the pipes named on the command line; with data that begins "old" it
// speaks the old protocol instead, as a program outside the layer.
int pipe_server(char** argv) {
  if (const char* file = getenv("ZEL_COMM_PEER_DATA_FILE")) {
    if (FILE* out = fopen(file, "w")) {
      fputs(argv[2], out);
      fclose(out);
    }
  }
  const auto handle_of = [](const char* text) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(strtoll(text, nullptr, 10)));
  };
  if (strncmp(argv[2], "old", 3) == 0) return old_pipe_server(handle_of(argv[3]), handle_of(argv[4]));
  mm_set_mode(MM_MODE_NONE);
  const int32_t program = static_cast<int32_t>(strtol(argv[1], nullptr, 10));
  if (setup_serverside_rpc(0, echo_product_values(), program, 1) != 1) return 3;
  CommChannel channel = {};
  channel.pipes.read = handle_of(argv[3]);
  channel.pipes.write = handle_of(argv[4]);
  xdrpkt_create(&channel.pipes.in, channel.pipes.read, XDR_DECODE);
  xdrpkt_create(&channel.pipes.out, channel.pipes.write, XDR_ENCODE);
  PeerChannelAddress none = {};
  PeerHandle parent = {-1, -1};
  if (!add_peer("parent", COMM_TYPE_PIPES, COMM_VERSION_SESSION, 0, program, &none, PEER_DIRECT, &parent)) return 4;
  set_peer_out_channel(parent, &channel);
  while (comm_active()) comm_serve_requests(1, 0, 5, 0);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 5) return pipe_server(argv);
  setvbuf(stdout, nullptr, _IOLBF, 0);
  mm_set_call_timeout(5);
  mm_set_probe_pause_ms(50);
  peerdb_set_launch_wait(5);
  register_test_packet_type();
  char line[256];
  while (fgets(line, sizeof line, stdin) != nullptr) {
    char word[32] = {};
    int a = 0;
    int b = 0;
    int c = 0;
    int d = SM_MSG_REQUEST;
    const int fields = sscanf(line, "%31s %d %d %d %d", word, &a, &b, &c, &d);
    const std::string command = word;
    if (command == "launch") {
      launch(RPC_TRANSIENT_ASK);
    } else if (command == "launch_fixed" && fields == 2) {
      launch(a);
    } else if (command == "address") {
      PeerChannelAddress address = {};
      mm_get_mm_address(&address);
      printf("address %d %d %d %d\n", address.program, address.version,
             static_cast<int>(GetCurrentProcessId()), own_host_address());
    } else if (command == "send" && fields >= 4) {
      send(a, b, c, d);
    } else if (command == "send_id") {
      Session_Id whole = {};
      int program = 0;
      int version = 0;
      if (sscanf(line, "%*s %d %d %d %d %d %u", &program, &version, &whole.counter, &whole.pid, &whole.host,
                 &whole.usec) == 6) {
        send(program, version, whole.counter, SM_MSG_REQUEST, &whole);
      } else {
        printf("send failed\n");
      }
    } else if (command == "next") {
      SessionMessage message = {};
      const int result = pcm_getnext_any_session_msg(&message);
      printf("next %d %d\n", result, result == 1 ? message.session.counter : 0);
    } else if (command == "take") {
      SessionMessage message = {};
      const int result = pcm_getnext_any_session_msg(&message);
      printf("take %d %d %d %d %d\n", result, result == 1 ? message.msg_type : 0,
             result == 1 ? message.session.counter : 0, result == 1 ? message.request_number : 0,
             result == 1 ? message.reason : 0);
    } else if (command == "session" && fields == 4) {
      const Session_Id session = {a, b, c, 0};
      SessionMessage message = {};
      printf("session %d\n", pcm_getnext_sess_msg(&session, &message));
    } else if (command == "peek") {
      peek();
    } else if (command == "delete" && fields == 2) {
      printf("delete %d\n", delete_queued_request(a));
    } else if (command == "alive" && fields == 3) {
      printf("alive %d\n", are_you_alive(here(a, b)));
    } else if (command == "init" && fields == 2) {
      init(a);
    } else if (command == "mutual" && fields == 5) {
      mutual(a, b, c, d);
    } else if (command == "input" && fields == 2) {
      SessionInput input = {};
      int32_t result = -1;
      const int status = get_input_message(a, &input, &result);
      printf("input %d %d\n", status, result);
    } else if (command == "deactivate") {
      set_comm_active(0);
      printf("inactive\n");
    } else if (command == "active") {
      printf("active %d\n", comm_active());
    } else if (command == "serve" && fields == 3) {
      serve(a, b);
    } else if (command == "serve_calls" && fields == 3) {
      serve_calls(a, b);
    } else if (command == "tool_server" && fields >= 2) {
      tool_server(a, fields >= 3 ? b : MM_MODE_NONE);
    } else if (command == "serve_tools" && fields == 3) {
      serve_tools(a, b);
    } else if (command == "call" && fields == 4) {
      static bool set_up = false;
      if (!set_up) {
        mm_set_mode(MM_MODE_MODULE);
        set_up = setup_clientside_rpc(a, echo_product_values()) == 1 &&
                 add_rpc_server(a, "127.0.0.1", b, 0, "127.0.0.1", "") >= 0;
      }
      EchoData none = {};
      ToolRequest request = {};
      request.simple_func_num = c;
      request.data = &none;
      const int result = set_up ? call_server(a, b, c, &request, nullptr, 0) : 0;
      printf("called %d %d\n", result, get_rpc_tool_status());
    } else if (command == "busy" && fields == 2) {
      busy(a);
    } else if (command == "call_old" && fields == 5) {
      static bool set_up = false;
      if (!set_up) {
        mm_set_mode(MM_MODE_NONE);
        set_rpc_timeout(10);
        set_up = setup_clientside_rpc(a, echo_product_values()) == 1 &&
                 add_rpc_server(a, "127.0.0.1", b, RPC_KIND_OLD_PROTOCOL, "127.0.0.1", "") >= 0;
      }
      std::string bytes(static_cast<size_t>(d > 0 ? d : 0), 'o');
      EchoData data = {static_cast<u_int>(bytes.size()), bytes.data()};
      ToolRequest request = {};
      request.simple_func_num = c;
      request.data = &data;
      ToolReply reply = {};
      const int result = set_up ? call_server(a, b, c, &request, &reply, 1) : 0;
      const auto* echoed = static_cast<const EchoData*>(reply.data);
      printf("called %d %d %u\n", result, get_rpc_tool_status(), echoed != nullptr ? echoed->length : 0);
    } else if (command == "async_server") {
      char text[256] = {};
      if (sscanf(line, "%*s %255s", text) == 1) {
        async_server(text);
      } else {
        printf("async failed\n");
      }
    } else if (command == "woken_client" && fields == 4) {
      woken_client(a, b, c);
    } else if (command == "exit_service") {
      printf("exit_service %d\n", register_peer_exit_service());
    } else if (command == "peers") {
      int count = 0;
      PeerHandle peer = {-1, -1};
      for (int32_t at = -1; next_peer(at, 0, &peer); at = peer.index) ++count;
      printf("peers %d\n", count);
    } else if (command == "service_loop") {
      rpc_tools_service_loop();
      printf("loop ended\n");
    } else if (command == "exit") {
      comm_layer_shutdown();
      printf("bye\n");
      return 0;
    } else if (command == "crash") {
      _exit(9);
    } else {
      printf("unknown\n");
    }
  }
  return 0;
}
