// The client side of the message-module protocol: the stubs, the
// operations on this process's own message module, the process-wide
// message-module state, the layer's shutdown and the names used in traces.
#pragma once
#include <rpc/rpc.h>

#include <cstdint>

#include "ipc/commrec.h"
#include "ipc/mmxdr.h"

// The well-known probing address.
constexpr int32_t MM_PROBE_PROGRAM = 399929;
constexpr int32_t MM_PROBE_VERSION = 2;
// Modes that work with a message module.
constexpr int32_t MM_MODE_MODULE = 1;
constexpr int32_t MM_MODE_MODULE_ADOPT = 2;
constexpr int32_t MM_MODE_NONE = 3;
// The stubs' call time-out in seconds, unless set otherwise.
constexpr int32_t MM_CALL_TIMEOUT_DEFAULT = 300;

// Stubs: the stub's own response record (valid until the stub is called
// again; free its contents with xdr_free and mm_response_proc()), or NULL
// when the call failed.
MmResponse* mm_message_1(MmRequest* request, CLIENT* client);
MmResponse* mm_are_you_alive_1(MmRequest* request, CLIENT* client);
MmResponse* mm_get_next_1(MmRequest* request, CLIENT* client);
MmResponse* mm_get_next_session_1(MmRequest* request, CLIENT* client);
MmResponse* mm_peek_requests_1(MmRequest* request, CLIENT* client);
MmResponse* mm_delete_1(MmRequest* request, CLIENT* client);
MmResponse* mm_initialize_1(MmRequest* request, CLIENT* client);
MmResponse* mm_shutdown_1(MmRequest* request, CLIENT* client);
MmResponse* mm_get_version_1(MmRequest* request, CLIENT* client);
// The stubs' time-out; answers the old one.
int32_t mm_set_call_timeout(int32_t seconds);
int32_t mm_get_call_timeout();
// The pause between the two attempts of are_you_alive, in milliseconds.
int32_t mm_set_probe_pause_ms(int32_t milliseconds);

// Operations on the local message module.
int get_msg_module_channel(CLIENT** out);
int pcm_getnext_any_session_msg(SessionMessage* out);
int pcm_getnext_sess_msg(const Session_Id* session, SessionMessage* out);
int pcm_getnext_current_sess_msg(SessionMessage* out);
int pcm_get_all_request_messages(RequestList** out);
int delete_queued_request(int32_t queue_id);
int mm_count_queued();
int send_shutdown();
int are_you_alive(PeerChannelAddress address);
int commsg_is_alive();
CLIENT* mm_connect_local();
int mm_set_local(int32_t program, int32_t version);

// State.
int mm_set_mm_address(int unused, const PeerChannelAddress* address);
int mm_get_mm_address(PeerChannelAddress* out);
int mm_set_own_address(int unused, const PeerChannelAddress* address);
int mm_get_own_address(PeerChannelAddress* out);
int mm_set_probe_address(const PeerChannelAddress* address);
int mm_get_probe_address(PeerChannelAddress* out);
void mm_set_check_previous(int value);
int mm_get_check_previous();
void mm_set_mode(int32_t mode);
int32_t mm_get_mode();
int mm_in_use();
int mm_set_parent_link(int32_t port);
int mm_get_parent_port(int32_t* out);
int mm_reset();

// Starts a server program under a transient number; on this platform the
// wait step ends the process.
int mm_start_server_process(const char* path, int32_t program, int value);

void comm_layer_shutdown();

// Names.
const char* mm_status_name(int status);
const char* sm_reason_name(int32_t reason);
const char* inet_addr_string(int a, int b, int c, int d);
const char* channel_address_string(PeerChannelAddress address);
