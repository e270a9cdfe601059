// Priority queue: a binary heap of word-sized values (integers or
// addresses) ordered by an optional compare.
#pragma once
#include <cstdint>

using ZelPQueueCompare = int (*)(void* user_data, intptr_t a, intptr_t b);

struct PQueue {
  ZelPQueueCompare compare;  // NULL: the values compare as integers
  void* user_data;
  int32_t direction;         // 0 smallest on top, 1 largest
  intptr_t* items;           // xarray holding the heap
  int32_t capacity;
  int32_t count;
};

PQueue* pqueue_new(ZelPQueueCompare compare, void* user_data, int32_t capacity,
                   int32_t direction);
void pqueue_push(PQueue* queue, intptr_t value);
int pqueue_is_empty(const PQueue* queue);
intptr_t pqueue_inquire_smallest(const PQueue* queue);
intptr_t pqueue_pop(PQueue* queue);
void pqueue_free(PQueue** queue);
