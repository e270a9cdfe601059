// The dispatch of the graph's select and activate events to the
// application's callbacks, standing in for the framework's central dispatch
// until that exists: the callbacks attached for the reason, in chain order.
#include "uif/widgets/uifgraph.h"

int _uif_graph_dispatch_event(uifComponent* component, int32_t reason, void* call_data) {
  if (component == nullptr) return 0;
  uifCallbackInfo info{component, reason, call_data};
  for (uifCallbackNode* node = component->callbacks; node != nullptr;) {
    uifCallbackNode* next = node->next;  // a callback may drop its own node
    if (node->reason == reason && node->function != nullptr) {
      node->function(node->user_data, node->client_value, &info);
    }
    node = next;
  }
  return 1;
}
