// Priority queue: a binary heap of word-sized values (integers or
// addresses) ordered by an optional compare.
#pragma once
#include <cstdint>

// Three-way: negative when a sorts before b.
using ZelPQueueCompare = int (*)(void* user_data, intptr_t a, intptr_t b);

struct PQueue {
  ZelPQueueCompare compare;  // NULL: the values compare as signed integers
  void* user_data;
  int32_t direction;         // 0 smallest on top, 1 largest
  intptr_t* items;           // xarray holding the heap; children of k at 2k+1, 2k+2
  int32_t capacity;          // the items' element count
  int32_t count;
};

PQueue* pqueue_new(ZelPQueueCompare compare, void* user_data, int32_t capacity,
                   int32_t direction);
void pqueue_push(PQueue* queue, intptr_t value);
int pqueue_is_empty(const PQueue* queue);
// The top value, -1 for an empty queue.
intptr_t pqueue_inquire_smallest(const PQueue* queue);
// Removes and answers the top value, -1 for an empty queue.
intptr_t pqueue_pop(PQueue* queue);
// Frees the queue and clears the caller's handle.
void pqueue_free(PQueue** queue);
