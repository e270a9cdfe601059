// The liveness check of a peer through its message module, and the names
// of session-message and message-module types.
#include "ipc/sessmsg.h"

#include <cstdio>

#include "foundation/diag.h"
#include "ipc/mmclient.h"
#include "ipc/mmxdr.h"
#include "ipc/peerdb.h"

// Asks a peer's message module whether the peer's process lives, over the channel stored for that
// peer, and turns message and request type codes into printable names. When the call brings no
// response, the client is destroyed and the emptied channel is written back, so that later users
// of the peer do not pick up a destroyed handle. A peer without an open client counts as not
// alive; none is opened here.
int32_t check_alive(PeerHandle peer) {
  CommChannel channel = {};
  if (!get_peer_mm_channel(peer, &channel) || channel.client == nullptr) return 0;
  MmRequest request = {};
  request.type = SM_TYPE_ARE_YOU_ALIVE;
  MmResponse* response = mm_are_you_alive_1(&request, channel.client);
  if (response == nullptr) {
    clnt_destroy(channel.client);
    channel.client = nullptr;
    if (!set_peer_mm_channel(peer, &channel)) {
      zel_log_disabled(0, 0, "check_alive", "set_peer_mm_channel failed\n");
    }
    return 0;
  }
  return response->type == SM_TYPE_ARE_YOU_ALIVE ? response->body.number : 0;
}

const char* sm_msg_type_name(int32_t type) {
  static const char* const kNames[] = {"SM_MSG_NULL",   "SM_MSG_REQUEST", "SM_MSG_ACCEPT",
                                       "SM_MSG_REJECT", "SM_MSG_CANCEL",  "SM_MSG_ABORT"};
  if (type >= 0 && type <= SM_MSG_ABORT) return kNames[type];
  // The text for an unknown code sits in a static buffer, so the next unknown code overwrites it.
  static char buffer[40];
  snprintf(buffer, sizeof buffer, "Invalid msg_type %d", type);
  return buffer;
}

const char* sm_type_name(int32_t type) {
  static const char* const kNames[] = {
      "SM_TYPE_NULL",         "SM_TYPE_MESSAGE",       "SM_TYPE_ARE_YOU_ALIVE",
      "SM_TYPE_GET_NEXT",     "SM_TYPE_GET_NEXT_SESSION", "SM_TYPE_PEEK_REQUESTS",
      "SM_TYPE_DELETE",       "SM_TYPE_INITIALIZE",    "SM_TYPE_ERROR"};
  if (type >= 0 && type <= SM_TYPE_ERROR) return kNames[type];
  static char buffer[40];
  snprintf(buffer, sizeof buffer, "Invalid type %d", type);
  return buffer;
}
