// XDR routines of the message-module protocol. Every "long" of the records
// travels as a 32-bit integer (the library's long routine would put 8 bytes
// of a 64-bit long into 4).
#include "ipc/mmxdr.h"

#include "foundation/xarray.h"
#include "ipc/xdrext.h"

namespace {

// Enumerations transfer nothing when the stream frees.
bool enum_field(XDR* xdrs, int32_t* value) {
  // The test short-circuits on free, so the stored value is neither read nor changed and the
  // caller's chain of fields goes on.
  return xdrs->x_op == XDR_FREE || xdr_enum(xdrs, value);
}

// Adapts the typed routine to the untyped element signature xdr_xarray_vec calls for each array
// element.
bool_t queued_element(XDR* xdrs, void* element) {
  return xdr_optional_session_msg(xdrs, static_cast<QueuedMessage*>(element));
}

}  // namespace

bool_t xdr_inet_channel(XDR* xdrs, PeerChannelAddress* address) {
  if (!xdr_int32_t(xdrs, &address->program) || !xdr_int32_t(xdrs, &address->version)) return FALSE;
  // Each host byte goes through xdr_char, which gives it a 4-byte unit of its own on the wire;
  // sending the bytes as one opaque block would change the format.
  for (char& byte : address->host) {
    if (!xdr_char(xdrs, &byte)) return FALSE;
  }
  return TRUE;
}

bool_t xdr_PeerChannelAddress(XDR* xdrs, PeerChannelAddress* address) {
  if (xdrs->x_op == XDR_FREE) return TRUE;  // an address owns nothing
  // The kind must come before the body: on decoding, the switch below runs on the value just read.
  if (!xdr_int32_t(xdrs, &address->reserved) || !xdr_enum(xdrs, &address->kind)) return FALSE;
  switch (address->kind) {
    case CHANNEL_INTERNET:
      return xdr_inet_channel(xdrs, address);
    // These kinds send no body, so decoding leaves program, version and host as the caller had
    // them. Clear the record first if it will be compared later.
    case CHANNEL_UNINITIALIZED:
    case CHANNEL_ANONPIPES:
      return TRUE;
    // The length of an unknown kind's body cannot be told, so the rest of the stream could not be
    // read in step; the whole record fails.
    default:
      return FALSE;
  }
}

// Takes an array of two addresses, first element first; a failure in the first stops before the
// second.
bool_t xdr_address_pair(XDR* xdrs, PeerChannelAddress* pair) {
  return xdr_PeerChannelAddress(xdrs, &pair[0]) && xdr_PeerChannelAddress(xdrs, &pair[1]);
}

bool_t xdr_Session_Id(XDR* xdrs, Session_Id* session) {
  if (xdrs->x_op == XDR_FREE) return TRUE;
  return xdr_int32_t(xdrs, &session->counter) && xdr_int32_t(xdrs, &session->pid) &&
         xdr_int32_t(xdrs, &session->host) && xdr_u_int32_t(xdrs, &session->usec);
}

// The order of this chain is the wire format, and both ends must agree on it. On free no step has
// anything to release.
bool_t xdr_SessionMessage(XDR* xdrs, SessionMessage* message) {
  return enum_field(xdrs, &message->msg_type) && xdr_Session_Id(xdrs, &message->session) &&
         xdr_int32_t(xdrs, &message->request_number) &&
         xdr_PeerChannelAddress(xdrs, &message->appl_address) &&
         xdr_PeerChannelAddress(xdrs, &message->mm_address) && enum_field(xdrs, &message->reason) &&
         xdr_int32_t(xdrs, &message->incarnation);
}

bool_t xdr_optional_session_msg(XDR* xdrs, QueuedMessage* queued) {
  // Id 0 means there is no message, and then the id is all that travels: an empty answer is a
  // single zero integer. On free the id is not transferred, but the stored one still decides
  // whether the message is visited.
  if (xdrs->x_op != XDR_FREE && !xdr_int32_t(xdrs, &queued->id)) return FALSE;
  return queued->id == 0 || xdr_SessionMessage(xdrs, &queued->message);
}

bool_t xdr_request_list(XDR* xdrs, RequestList* list) {
  if (!xdr_xarray_vec(xdrs, &list->list, sizeof(QueuedMessage), queued_element, -1)) {
    // After a failed decode the count is zeroed, so a caller that walks by count visits no
    // elements.
    if (xdrs->x_op == XDR_DECODE) list->count = 0;
    return FALSE;
  }
  // The count never travels by itself; it is taken from the decoded array. Encoding does not look
  // at it either, so the array's own length is what the receiver sees.
  if (xdrs->x_op == XDR_DECODE) list->count = XAR_COUNT(&list->list);
  if (xdrs->x_op == XDR_FREE) list->count = 0;
  return TRUE;
}

bool_t xdr_mm_init_request(XDR* xdrs, MmInitRequest* request) {
  if (xdrs->x_op == XDR_FREE) return TRUE;
  return xdr_int32_t(xdrs, &request->register_parent) && xdr_int32_t(xdrs, &request->start_time) &&
         xdr_enum(xdrs, &request->comm_version);
}

// The type is the union's selector. It is transferred first when encoding or decoding, while a
// free goes by the type already stored, so do not change it between decoding a request and freeing
// it.
bool_t xdr_mm_request(XDR* xdrs, MmRequest* request) {
  if (!enum_field(xdrs, &request->type)) return FALSE;
  switch (request->type) {
    case SM_TYPE_MESSAGE:
      return xdr_SessionMessage(xdrs, &request->body.message);
    case SM_TYPE_GET_NEXT_SESSION:
      return xdr_Session_Id(xdrs, &request->body.session);
    case SM_TYPE_DELETE:
      return xdrs->x_op == XDR_FREE || xdr_int32_t(xdrs, &request->body.queue_id);
    case SM_TYPE_INITIALIZE:
      return xdr_mm_init_request(xdrs, &request->body.init);
    case SM_TYPE_SHUTDOWN:
      return xdrs->x_op == XDR_FREE || xdr_bool(xdrs, &request->body.flag);
    // Types without a body, such as GET_NEXT, succeed with the type alone. Unknown types do so
    // too, so success here does not mean that the type is one the procedure takes.
    default:
      return TRUE;
  }
}

bool_t xdr_mm_response(XDR* xdrs, MmResponse* response) {
  if (!xdr_int32_t(xdrs, &response->type)) return FALSE;
  switch (response->type) {
    case SM_TYPE_MESSAGE:
    case SM_TYPE_ARE_YOU_ALIVE:
    case SM_TYPE_INITIALIZE:
      return xdrs->x_op == XDR_FREE || xdr_int32_t(xdrs, &response->body.number);
    case SM_TYPE_GET_NEXT:
    case SM_TYPE_GET_NEXT_SESSION:
      return xdr_optional_session_msg(xdrs, &response->body.queued);
    case SM_TYPE_PEEK_REQUESTS:
      // Of the response bodies this one alone holds an array, so it is the reason a decoded
      // response needs xdr_free.
      return xdr_request_list(xdrs, &response->body.requests);
    case SM_TYPE_ERROR:
      return enum_field(xdrs, &response->body.error);
    case SM_TYPE_VERSION:
      return enum_field(xdrs, &response->body.version);
    default:
      return TRUE;
  }
}

xdrproc_t mm_request_proc() { return reinterpret_cast<xdrproc_t>(xdr_mm_request); }
xdrproc_t mm_response_proc() { return reinterpret_cast<xdrproc_t>(xdr_mm_response); }
