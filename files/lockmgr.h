// The lock manager: named shared or exclusive locks of cooperating
// processes, kept in one shared segment as a sorted table of lock records
// and a queue of waiting requests granted in order with reservations.
#pragma once
#include <cstdint>

#include "files/shmem.h"

constexpr int ZELLM_QUEUE_SIZE = 16;
constexpr int ZELLM_HOLDERS = 16;
constexpr int ZELLM_LOCK_SLOTS = 8000;
constexpr int ZELLM_NAME_SIZE = 64;

struct ZellmQueueEntry {
  int32_t pid;
  int32_t count;
  ZelShmPtr requests;  // count ZellmRequest records
};

struct ZellmSegment {
  int32_t queue_count;
  ZellmQueueEntry queue[ZELLM_QUEUE_SIZE];
  int32_t lock_count;
  ZelShmPtr locks[ZELLM_LOCK_SLOTS];  // sorted by name
};

struct ZellmLock {
  int32_t mode;  // 0 shared, otherwise exclusive
  int32_t holder_count;
  int32_t holders[ZELLM_HOLDERS];
  char name[ZELLM_NAME_SIZE];
};

struct ZellmRequest {
  int32_t exclusive;  // 0 shared, 1 exclusive
  char name[ZELLM_NAME_SIZE];
};

static_assert(sizeof(ZellmQueueEntry) == 12 && sizeof(ZellmSegment) == 32200);
static_assert(sizeof(ZellmLock) == 136 && sizeof(ZellmRequest) == 68);

// Called with the id of every holder whose process has died.
using ZellmDeadFunction = void (*)(int32_t pid);

ZelShmPtr zellm_startup(int interval, ZellmDeadFunction dead, int32_t* killer_id);
int zellm_initialize(ZelShmPtr segment);
int zellm_lock(int count, const ZellmRequest* requests);
int zellm_holds(int32_t pid, const char* name);
int zellm_i_hold(const char* name);
void zellm_release(const char* name);
void zellm_release_all();
int zellm_process_queue();

// The lock records in table order, for inspection: the count, and the
// record at an index (NULL outside the table or without a segment).
int zellm_lock_count();
const ZellmLock* zellm_lock_at(int index);
// The number of waiting queue entries.
int zellm_queue_count();

// The small companions of the lock manager.
void zellm_no_action();
void zellm_no_action_either();
intptr_t zellm_identity(intptr_t value);
void* zellm_alloc(int32_t size);
int zellm_free(void* block);
