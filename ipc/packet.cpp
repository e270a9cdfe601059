// Packet marshalling: the header and the payload by data kind.
#include "ipc/packet.h"

#include "foundation/diag.h"
#include "ipc/mmxdr.h"
#include "ipc/peerdb.h"
#include "ipc/session.h"
#include "ipc/svcreg.h"

namespace {

// The text is passed as an argument to "%s", so a percent sign in it is not taken as a format.
void trace(const char* text) { zel_log_disabled(0, 0, "xdr_comm17_packet", "%s", text); }

// Only answers carry kinds 1 to 4; nothing travels as 5 or beyond.
bool header_is_sound(const session_transmit_data* header) {
  return header->data_kind >= DATA_KIND_QUESTION && header->data_kind <= DATA_KIND_ACK_ABORTED &&
         header->may_return_callback >= 0 && header->may_return_callback <= MAY_RETURN_LAST;
}

bool same_session(const Session_Id* a, const Session_Id* b) {
  return a->counter == b->counter && a->pid == b->pid && a->host == b->host && a->usec == b->usec;
}

// Looks the sender up by its message-module address if it has one, otherwise by its request
// address. The first lookup may call the peer's message module and drop a dead entry, so decoding
// a packet can block on the network and change the peer table. When no peer matches, the stored
// sender stays as it was.
void note_sender(const session_transmit_data* header) {
  PeerHandle sender = {-1, -1};
  const int found = header->sender_mm_address.kind != CHANNEL_UNINITIALIZED
                        ? get_peer_by_mm_address(&header->sender_mm_address, &sender)
                        : get_peer_by_req_address(&header->sender_request_address, &sender);
  if (found) set_decoded_sender(sender.index, sender.unique);
}

// The routine for the payload, or NULL when the pair or function has none.
xdrproc_t payload_routine(const session_transmit_data* header, bool request) {
  // Two steps: type and version select a generator in the registry, and the generator turns the
  // function number into the payload's routine.
  const XdrGeneratorFn generator = request ? req_xdr_generator(header->type, header->version)
                                           : reply_xdr_generator(header->type, header->version);
  return generator != nullptr ? generator(header->function) : nullptr;
}

bool_t run_payload(XDR* xdrs, const session_transmit_data* header, void** cell, bool request) {
  const xdrproc_t routine = payload_routine(header, request);
  // With no routine or no cell there is nothing a free could visit, so it succeeds. Encoding and
  // decoding fail instead, because a payload was announced that cannot be transferred.
  if (routine == nullptr || cell == nullptr) return xdrs->x_op == XDR_FREE;
  if (xdrs->x_op == XDR_FREE) {
    xdr_free(routine, reinterpret_cast<char*>(cell));
    return TRUE;
  }
  // Registered payload routines all take the stream and the data cell.
  return reinterpret_cast<XdrCellProc>(routine)(xdrs, cell);
}

}  // namespace

// The order here is the wire order. request_id is left out, so the decoder has to set it itself.
bool_t xdr_session_transmit_data(XDR* xdrs, session_transmit_data* header) {
  if (xdrs->x_op == XDR_FREE) return TRUE;  // a header owns nothing
  return xdr_enum(xdrs, &header->comm_version) && xdr_int(xdrs, &header->reserved) &&
         xdr_int(xdrs, &header->type) && xdr_int(xdrs, &header->function) &&
         xdr_int(xdrs, &header->version) && xdr_int(xdrs, &header->data_kind) &&
         xdr_int(xdrs, &header->may_return_callback) &&
         xdr_PeerChannelAddress(xdrs, &header->sender_request_address) &&
         xdr_PeerChannelAddress(xdrs, &header->sender_mm_address) &&
         xdr_Session_Id(xdrs, &header->session);
}

bool_t xdr_comm17_packet(XDR* xdrs, comm17_packet* packet) {
  if (packet == nullptr) {
    if (xdrs->x_op == XDR_FREE) return TRUE;
    trace("NULL packet\n");
    return FALSE;
  }
  session_transmit_data* header = &packet->header;
  if (xdrs->x_op != XDR_FREE) {
    if (!xdr_session_transmit_data(xdrs, header)) {
      trace("xdr_session_transmit_data failed\n");
      // A half-read header names no payload for a later free to visit.
      if (xdrs->x_op == XDR_DECODE) header->data_kind = -1;
      return FALSE;
    }
    // The check follows the transfer in both directions, so a sender with a bad header also fails
    // here, though its header fields have already gone into the stream.
    if (!header_is_sound(header)) {
      zel_log_disabled(0, 0, "xdr_comm17_packet", "Unknown value of data_kind %d\n",
                       header->data_kind);
      return FALSE;
    }
  }
  if (xdrs->x_op == XDR_DECODE) {
    // Decoding did not fill this field; clearing it removes what a reused record held from an
    // earlier packet.
    header->request_id = 0;
    Session_Id current = {};
    // The session is compared only when this process has a current one and is not adopting one. On
    // a mismatch the payload stays unread and the sender is not noted, yet the result is TRUE: the
    // caller must look for DATA_KIND_SKIPPED before it uses the data.
    if (!session_adopting() && get_current_session_id(&current) &&
        !same_session(&current, &header->session)) {
      header->data_kind = DATA_KIND_SKIPPED;
      trace("SID mismatch skipping record .. ");
      return TRUE;
    }
    note_sender(header);
  }
  // A free skips the checks above and goes by the kind decoding left behind. A skipped packet
  // therefore frees no payload, as none was decoded.
  switch (header->data_kind) {
    case DATA_KIND_QUESTION:
      if (run_payload(xdrs, header, packet->request_data, true)) return TRUE;
      trace("case QUESTION - application xdr failed\n");
      return FALSE;
    case DATA_KIND_ACK_REPLY:
    case DATA_KIND_REPLY:
      if (run_payload(xdrs, header, packet->reply_data, false)) return TRUE;
      trace("case ACK_REPLY or REPLY - application xdr failed\n");
      return FALSE;
    case DATA_KIND_ACK:
    case DATA_KIND_ACK_ABORTED:
    case DATA_KIND_SKIPPED:
      return TRUE;
    default:
      return FALSE;
  }
}

xdrproc_t comm17_packet_proc() {
  // The step through void (*)() is the usual way to keep compilers from warning about a cast
  // between unlike function types.
  return reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(xdr_comm17_packet));
}

int32_t registry_type_of_call(int32_t product, int is_server, int is_function_1) {
  // A server gets replies to its reverse calls under its product and calls
  // under product + 10; a client the other way round.
  const bool plain = is_server ? is_function_1 != 0 : is_function_1 == 0;
  // Example for product 1: a server gets 1 when is_function_1 is set and 11 when it is not; a
  // client gets 11 and 1.
  return plain ? product : product + 10;
}

// Undoes the shift by 10 for products 0 to 2 only: 11 becomes 1, while 3 and 13 come back
// unchanged.
int32_t product_of_type(int32_t type) { return type >= 10 && type <= 12 ? type - 10 : type; }
