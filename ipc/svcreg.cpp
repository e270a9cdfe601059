// The service registry of twelve (program, version) slots.
#include "ipc/svcreg.h"

#include "foundation/diag.h"
#include "ipc/peerdb.h"

namespace {

// Maps a (program, version) pair to the generators that supply its request codec, reply codec and
// service function. The three kinds are registered separately but share one slot, taken by
// whichever comes first, and a generator once stored is not replaced. Slots are released together
// by service_registry_reset and not singly. The peer-exit service is built on the same registry:
// its function drops the last caller from the peer table.
struct ServiceSlot {
  int32_t in_use;
  int32_t program;
  int32_t version;
  XdrGeneratorFn request_xdr;
  XdrGeneratorFn reply_xdr;
  ServiceGeneratorFn service;
};

ServiceSlot g_slots[SERVICE_SLOTS] = {};
CompatRequestFn g_compat_fn = nullptr;

ServiceSlot* find_slot(int32_t program, int32_t version) {
  for (ServiceSlot& slot : g_slots) {
    if (slot.in_use && slot.program == program && slot.version == version) return &slot;
  }
  return nullptr;
}

ServiceSlot* find_or_take_slot(int32_t program, int32_t version) {
  // Looking for the pair first keeps it to a single slot, so lookups can stop at the first match.
  if (ServiceSlot* slot = find_slot(program, version)) return slot;
  for (ServiceSlot& slot : g_slots) {
    if (!slot.in_use) {
      slot = {1, program, version, nullptr, nullptr, nullptr};
      return &slot;
    }
  }
  return nullptr;
}

// Stores a generator in the pair's slot unless one of that kind is there.
template <typename Fn>
int store_generator(int32_t program, int32_t version, Fn ServiceSlot::*member, Fn generator) {
  ServiceSlot* slot = find_or_take_slot(program, version);
  // Refuses both a full table and a second generator of the same kind; the one already stored
  // stays in force.
  if (slot == nullptr || slot->*member != nullptr) return 0;
  slot->*member = generator;
  return 1;
}

int peer_exit_service(void** request, DataFreeClosure request_free, void** reply,
                      DataFreeClosure** reply_free) {
  // The request is released through the closure that came with it, which is passed to its own free
  // function.
  if (request_free.free_fn != nullptr && request != nullptr) {
    request_free.free_fn(&request_free, *request);
  }
  // There is no reply data, so both outputs are cleared and the caller has nothing to free.
  if (reply != nullptr) *reply = nullptr;
  if (reply_free != nullptr) *reply_free = nullptr;
  return pdm_tell_pdmserver_exit();
}

// Transfers nothing, in the form every payload routine has.
bool_t xdr_nothing(XDR*, void**) { return TRUE; }

}  // namespace

int register_req_xdr_generator(int32_t program, int32_t version, XdrGeneratorFn generator) {
  return store_generator(program, version, &ServiceSlot::request_xdr, generator);
}

int register_reply_xdr_generator(int32_t program, int32_t version, XdrGeneratorFn generator) {
  return store_generator(program, version, &ServiceSlot::reply_xdr, generator);
}

int register_service_fcn_generator(int32_t program, int32_t version,
                                   ServiceGeneratorFn generator) {
  return store_generator(program, version, &ServiceSlot::service, generator);
}

XdrGeneratorFn req_xdr_generator(int32_t program, int32_t version) {
  const ServiceSlot* slot = find_slot(program, version);
  // Null covers both an unknown pair and a pair whose request generator has not been registered.
  return slot != nullptr ? slot->request_xdr : nullptr;
}

XdrGeneratorFn reply_xdr_generator(int32_t program, int32_t version) {
  const ServiceSlot* slot = find_slot(program, version);
  return slot != nullptr ? slot->reply_xdr : nullptr;
}

ServiceGeneratorFn service_fcn_generator(int32_t program, int32_t version) {
  const ServiceSlot* slot = find_slot(program, version);
  // Unlike the two codec lookups, a miss here is also logged.
  if (slot == nullptr || slot->service == nullptr) {
    zel_log_disabled(0, 0, "service_fcn_generator", "Function not found");
    return nullptr;
  }
  return slot->service;
}

void set_compat_request_fcn(CompatRequestFn function) { g_compat_fn = function; }
CompatRequestFn get_compat_request_fcn() { return g_compat_fn; }

xdrproc_t peer_exit_req_xdr(int32_t function) {
  if (function == PEER_EXIT_FUNCTION) {
    return reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(xdr_nothing));
  }
  zel_log_disabled(0, 0, "peer_exit_req_xdr", "unknown value of funcnum %d \n", function);
  return nullptr;
}

// Request and reply are both empty, so one routine serves for both.
xdrproc_t peer_exit_reply_xdr(int32_t function) { return peer_exit_req_xdr(function); }

CommServiceFn peer_exit_service_generator(int32_t function) {
  return function == PEER_EXIT_FUNCTION ? peer_exit_service : nullptr;
}

int register_peer_exit_service() {
  const int request = register_req_xdr_generator(PEER_EXIT_PROGRAM, PEER_EXIT_VERSION,
                                                 peer_exit_req_xdr);
  const int reply = register_reply_xdr_generator(PEER_EXIT_PROGRAM, PEER_EXIT_VERSION,
                                                 peer_exit_reply_xdr);
  const int service = register_service_fcn_generator(PEER_EXIT_PROGRAM, PEER_EXIT_VERSION,
                                                     peer_exit_service_generator);
  // All three registrations are tried even if an earlier one fails. A repeated call returns 0,
  // because the generators are already stored.
  return request && reply && service ? 1 : 0;
}

int pdm_tell_pdmserver_exit() {
  PeerHandle caller = {-1, -1};
  // The handle is invalidated only if the lookup succeeded; either failure gives 0, which
  // peer_exit_service passes on as its result.
  if (!get_handle_to_last_caller(&caller) || !invalidate_peer(caller)) {
    zel_log_disabled(0, 0, "pdm_tell_pdmserver_exit", "get_handle_to_last_caller failed");
    return 0;
  }
  return 1;
}

void service_registry_reset() {
  // Clearing in_use is what frees a slot; the peer-exit service must be registered again
  // afterwards.
  for (ServiceSlot& slot : g_slots) slot = {};
  g_compat_fn = nullptr;
}
