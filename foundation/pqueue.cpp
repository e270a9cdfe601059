// Priority queue: a binary heap in an xarray, sifted with the caller's
// compare or by plain integer order.
#include "foundation/pqueue.h"

#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/xarray.h"

namespace {

// Three-way without subtracting, so that values far apart (addresses) keep
// their sign.
int compare_values(const PQueue* queue, intptr_t a, intptr_t b) {
  if (queue->compare != nullptr) return queue->compare(queue->user_data, a, b);
  return (a > b) - (a < b);
}

// True when a belongs above b.
bool better(const PQueue* queue, intptr_t a, intptr_t b) {
  const int result = compare_values(queue, a, b);
  return queue->direction == 0 ? result < 0 : result > 0;
}

}  // namespace

PQueue* pqueue_new(ZelPQueueCompare compare, void* user_data, int32_t capacity,
                   int32_t direction) {
  PQueue* queue = static_cast<PQueue*>(getmem(sizeof(PQueue)));
  if (queue == nullptr) return nullptr;
  queue->compare = compare;
  queue->user_data = user_data;
  queue->direction = direction;
  queue->items = static_cast<intptr_t*>(
      xar_alloc(capacity, sizeof(intptr_t), capacity > 1 ? capacity : 1));
  queue->capacity = capacity;
  queue->count = 0;
  return queue;
}

void pqueue_push(PQueue* queue, intptr_t value) {
  if (queue->count == queue->capacity) {
    XAR_EXTEND(&queue->items, 1);
    queue->capacity++;
  }
  int32_t position = queue->count++;
  if (queue->direction != 0 && queue->direction != 1) {
    dbg_err_crash("pqueue_push", "unknown direction");
    queue->items[position] = value;
    return;
  }
  while (position > 0) {
    const int32_t parent = (position - 1) / 2;
    const int result = compare_values(queue, queue->items[parent], value);
    if (queue->direction == 0 ? result <= 0 : result >= 0) break;
    queue->items[position] = queue->items[parent];
    position = parent;
  }
  queue->items[position] = value;
}

int pqueue_is_empty(const PQueue* queue) {
  return queue == nullptr || queue->count == 0 ? 1 : 0;
}

intptr_t pqueue_inquire_smallest(const PQueue* queue) {
  if (pqueue_is_empty(queue)) {
    dbg_err_msg("pqueue_inquire_smallest", "queue is empty");
    return -1;
  }
  return queue->items[0];
}

intptr_t pqueue_pop(PQueue* queue) {
  if (pqueue_is_empty(queue)) {
    dbg_err_crash("pqueue_pop", "queue is empty");
    return -1;
  }
  intptr_t* items = queue->items;
  const intptr_t top = items[0];
  const int32_t count = --queue->count;
  items[0] = items[count];
  int32_t position = 0;
  for (;;) {
    const int32_t left = 2 * position + 1;
    const int32_t right = left + 1;
    int32_t best = position;
    if (left < count && better(queue, items[left], items[best])) best = left;
    if (right < count && better(queue, items[right], items[best])) best = right;
    if (best == position) break;
    const intptr_t moved = items[position];
    items[position] = items[best];
    items[best] = moved;
    position = best;
  }
  return top;
}

void pqueue_free(PQueue** queue) {
  if (queue == nullptr || *queue == nullptr) return;
  XAR_FREE(&(*queue)->items);
  rlsmem(*queue);
  *queue = nullptr;
}
