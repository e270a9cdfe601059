// The lock manager over the shared segment: finding and creating lock
// records, the request queue with reservations, releases and sweeps. Only
// immediate grants work here: waiting for a grant, waking another process
// and the killer process take the fatal exit of the subprocess layer.
#include "files/lockmgr.h"

#include <cstring>
#include <vector>

#include "files/ntstub.h"
#include "files/subproc.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"

namespace {

constexpr int SEGMENT_RESOURCE = 1;
// The three levels are ordered by strength, and check_request compares them with less-than, so
// their numeric order matters.
constexpr int LEVEL_FREE = 0;
constexpr int LEVEL_SHARED = 1;
constexpr int LEVEL_EXCLUSIVE = 2;

// Handle of the shared segment for this process; 0 means zellm_initialize has not succeeded yet.
// The handle is kept instead of an address and is resolved on each use.
ZelShmPtr g_segment_pointer = 0;

ZellmSegment* segment() {
  return g_segment_pointer == 0 ? nullptr
                                : static_cast<ZellmSegment*>(zelshm_get_ptr(g_segment_pointer));
}

ZellmLock* lock_of(ZelShmPtr pointer) { return static_cast<ZellmLock*>(zelshm_get_ptr(pointer)); }

ZellmRequest* requests_of(const ZellmQueueEntry& entry) {
  return static_cast<ZellmRequest*>(zelshm_get_ptr(entry.requests));
}

// Brackets each change to the lock table and the queue. zellm_process_queue and the two count
// functions do not take the segment themselves, so code here can call them while holding it.
void take_segment(int mode) { zelshm_gen_lock_op(SEGMENT_RESOURCE, mode, 0); }
void give_segment() { zelshm_gen_lock_op(SEGMENT_RESOURCE, ZELSHM_LOCK_FREE, 0); }

int compare_name(const char* a, const char* b) {
  return std::strncmp(a, b, ZELLM_NAME_SIZE);
}

// Binary search of the sorted table: the index of `name`, or -1 with the
// insertion place in `*place`.
int search_lock(const ZellmSegment* seg, const char* name, int* place) {
  int low = 0;
  int high = seg->lock_count - 1;
  // With records a, c, e and the name d: middle 1 (c) moves low to 2, middle 2 (e) moves high to
  // 1, and the loop ends with low 2, the slot that d has to take to keep the order. A hit returns
  // early and leaves the place unwritten.
  while (low <= high) {
    const int middle = (low + high) / 2;
    const int order = compare_name(name, lock_of(seg->locks[middle])->name);
    if (order == 0) return middle;
    if (order < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  *place = low;
  return -1;
}

// Returns the record of a name, or NULL when it is absent and not to be created, when the table is
// full or when shared memory runs out. Creating changes the table, so it needs the segment held
// exclusively.
ZellmLock* find_lock(const char* name, bool create) {
  ZellmSegment* seg = segment();
  if (seg == nullptr) return nullptr;
  int place = 0;
  const int index = search_lock(seg, name, &place);
  if (index >= 0) return lock_of(seg->locks[index]);
  if (!create || seg->lock_count >= ZELLM_LOCK_SLOTS) return nullptr;
  const ZelShmPtr pointer = zelshm_getmem(sizeof(ZellmLock));
  if (pointer == 0) return nullptr;
  ZellmLock* lock = lock_of(pointer);
  // Zeroing gives the new record no holders and mode 0, and supplies the terminator that strncpy
  // omits for a name that fills its limit.
  std::memset(lock, 0, sizeof *lock);
  std::strncpy(lock->name, name, ZELLM_NAME_SIZE - 1);
  // Records from the insertion place on move up one slot, because search_lock relies on the table
  // staying sorted by name.
  std::memmove(&seg->locks[place + 1], &seg->locks[place],
               sizeof(ZelShmPtr) * static_cast<size_t>(seg->lock_count - place));
  seg->locks[place] = pointer;
  seg->lock_count++;
  return lock;
}

// ---- Granting ----

struct Reservation {
  char name[ZELLM_NAME_SIZE];
  int level;
};

// The level a new request has to get along with: an exclusive record decides at once, otherwise a
// reservation left earlier in this pass overrides what the record shows. The reservation found is
// handed back so that the caller can raise it in place.
int present_level(const char* name, const std::vector<Reservation>& reservations,
                  const Reservation** reserved) {
  *reserved = nullptr;
  int level = LEVEL_FREE;
  ZellmSegment* seg = segment();
  int place = 0;
  const int index = search_lock(seg, name, &place);
  const ZellmLock* lock = index >= 0 ? lock_of(seg->locks[index]) : nullptr;
  if (lock != nullptr) level = lock->mode != 0 ? LEVEL_EXCLUSIVE : LEVEL_SHARED;
  if (level == LEVEL_EXCLUSIVE) return level;
  for (const Reservation& r : reservations) {
    if (compare_name(r.name, name) == 0) {
      *reserved = &r;
      return r.level;
    }
  }
  return level;
}

// Whether one request can be granted now; a request that finds a lower level
// than its own leaves a reservation so that later entries do not pass it.
bool check_request(const ZellmRequest& request, std::vector<Reservation>* reservations) {
  const int wanted = request.exclusive != 0 ? LEVEL_EXCLUSIVE : LEVEL_SHARED;
  const Reservation* reserved = nullptr;
  const int level = present_level(request.name, *reservations, &reserved);
  // Say A is held shared, and the queue has an exclusive request for A followed by a shared one.
  // The first finds 1 below 2, reserves A at 2 and is refused; the second then reads level 2 and
  // is refused too, so a stream of readers cannot overtake the waiting writer.
  if (level < wanted) {
    Reservation r{};
    std::strncpy(r.name, request.name, ZELLM_NAME_SIZE - 1);
    r.level = wanted;
    if (reserved != nullptr) {
      (*reservations)[static_cast<size_t>(reserved - reservations->data())] = r;
    } else {
      reservations->push_back(r);
    }
  }
  // A record that already has every holder slot taken cannot take another.
  int place = 0;
  ZellmSegment* seg = segment();
  const int index = search_lock(seg, request.name, &place);
  if (index >= 0 && lock_of(seg->locks[index])->holder_count >= ZELLM_HOLDERS) return false;
  // A name without a record needs a free slot in the table before it can be granted.
  if (index < 0 && seg->lock_count >= ZELLM_LOCK_SLOTS) return false;
  // Exclusive needs the name entirely free; shared also accepts other shared holders.
  return wanted == LEVEL_EXCLUSIVE ? level == LEVEL_FREE : level != LEVEL_EXCLUSIVE;
}

// Grants all requests of an entry or none of them, so a waiting process never sits on part of its
// set.
bool try_grant(const ZellmQueueEntry& entry, std::vector<Reservation>* reservations) {
  const ZellmRequest* requests = requests_of(entry);
  const size_t kept = reservations->size();
  bool all = true;
  // The loop goes on after a refusal, so that the remaining requests leave their reservations as
  // well.
  for (int i = 0; i < entry.count; ++i) {
    if (!check_request(requests[i], reservations)) all = false;
  }
  if (!all) return false;
  // Reservations appended for this entry are dropped on success: the records updated below now
  // show the same levels to later entries.
  reservations->resize(kept);
  for (int i = 0; i < entry.count; ++i) {
    ZellmLock* lock = find_lock(requests[i].name, true);
    if (lock == nullptr) continue;  // checked above: cannot happen
    lock->holders[lock->holder_count++] = entry.pid;
    lock->mode = requests[i].exclusive;
  }
  return true;
}

// Frees the shared copy of the requests before the slot holding its handle is overwritten, then
// closes the gap so that the queue stays in order of arrival.
void remove_queue_entry(ZellmSegment* seg, int index) {
  zelshm_free(seg->queue[index].requests);
  std::memmove(&seg->queue[index], &seg->queue[index + 1],
               sizeof(ZellmQueueEntry) * static_cast<size_t>(seg->queue_count - index - 1));
  seg->queue_count--;
}

void wake_process(int32_t pid) {
  ZelSubproc* process = zel_subproc_open(pid);
  if (process == nullptr) {
    zel_report_fatal("zellm_process_queue", "can't wake up pid %d.", pid);
    return;
  }
  zel_send_wakeup(process, 0);
}

// ---- Releasing ----

bool contains(const std::vector<int32_t>& ids, int32_t id) {
  for (const int32_t each : ids) {
    if (each == id) return true;
  }
  return false;
}

// From the last record to the first: removes, in each record that `name`
// selects (every record when NULL), the last holder listed in `ids`; a record
// left without holders leaves the table.
void walk_locks(const std::vector<int32_t>& ids, const char* name) {
  ZellmSegment* seg = segment();
  // Going downwards, the removal of a record only shifts records that were already visited, so
  // none is skipped.
  for (int index = seg->lock_count - 1; index >= 0; --index) {
    ZellmLock* lock = lock_of(seg->locks[index]);
    if (name != nullptr && compare_name(lock->name, name) != 0) continue;
    for (int h = lock->holder_count - 1; h >= 0; --h) {
      if (!contains(ids, lock->holders[h])) continue;
      std::memmove(&lock->holders[h], &lock->holders[h + 1],
                   sizeof(int32_t) * static_cast<size_t>(lock->holder_count - h - 1));
      lock->holder_count--;
      // One hold per record and walk: a process that was granted the same shared lock twice still
      // holds it once after one named release.
      break;
    }
    if (lock->holder_count == 0) {
      // The handle is saved first, since closing the gap overwrites its slot.
      const ZelShmPtr pointer = seg->locks[index];
      std::memmove(&seg->locks[index], &seg->locks[index + 1],
                   sizeof(ZelShmPtr) * static_cast<size_t>(seg->lock_count - index - 1));
      seg->lock_count--;
      zelshm_free(pointer);
    }
  }
}

// Collects the holders that no longer run, reports each to the callback and then walks the table
// to remove their holds. The callback runs before the removal and, when called from killer_loop,
// with the segment still taken.
void sweep_dead(ZellmDeadFunction dead) {
  ZellmSegment* seg = segment();
  std::vector<int32_t> dead_ids;
  std::vector<int32_t> alive_ids;
  for (int index = 0; index < seg->lock_count; ++index) {
    const ZellmLock* lock = lock_of(seg->locks[index]);
    for (int h = 0; h < lock->holder_count; ++h) {
      const int32_t pid = lock->holders[h];
      // Each process is probed once per sweep, however many locks it holds.
      if (contains(dead_ids, pid) || contains(alive_ids, pid)) continue;
      (zel_process_alive(pid) ? alive_ids : dead_ids).push_back(pid);
    }
  }
  for (const int32_t pid : dead_ids) dead(pid);
  walk_locks(dead_ids, nullptr);
}

// Removes holds of the own process: on the locks named `name`, or on every
// lock when `name` is NULL, as long as the own process holds one there.
void release_own(const char* name) {
  if (segment() == nullptr) return;
  take_segment(ZELSHM_LOCK_EXCLUSIVE);
  const std::vector<int32_t> own{zel_getpid()};
  if (name != nullptr) {
    walk_locks(own, name);
  } else {
    // One walk removes one hold per record; repeat while holds remain.
    for (;;) {
      const int before = zellm_lock_count();
      bool held = false;
      for (int i = 0; i < before && !held; ++i) {
        const ZellmLock* lock = zellm_lock_at(i);
        for (int h = 0; h < lock->holder_count; ++h) held = held || lock->holders[h] == own[0];
      }
      if (!held) break;
      walk_locks(own, nullptr);
    }
  }
  // Released locks may satisfy waiting entries, so the queue is run before the segment is given
  // back.
  zellm_process_queue();
  give_segment();
}

void killer_loop(void* argument) {
  const auto* settings = static_cast<const std::pair<int, ZellmDeadFunction>*>(argument);
  for (;;) {
    // The sleep comes while the segment is free, so other processes can work between sweeps.
    nt_sleep(settings->first);
    take_segment(ZELSHM_LOCK_EXCLUSIVE);
    sweep_dead(settings->second);
    zellm_process_queue();
    give_segment();
  }
}

}  // namespace

// Allocates the segment, attaches this process to it and returns the handle, or 0 on failure.
// Without a dead callback no killer is started, and the id reported is that of the caller.
ZelShmPtr zellm_startup(int interval, ZellmDeadFunction dead, int32_t* killer_id) {
  const ZelShmPtr pointer = zelshm_getmem(sizeof(ZellmSegment));
  if (pointer == 0 || !zellm_initialize(pointer)) return 0;
  if (dead != nullptr) {
    // Static because the killer keeps reading the settings through a pointer after this function
    // has returned.
    static std::pair<int, ZellmDeadFunction> settings;
    settings = {interval, dead};
    ZelSubproc* killer = zel_subproc_start(ZEL_SUBPROC_PROCESS, killer_loop, &settings);
    if (killer == nullptr) zel_report_fatal("zellm_startup", "Cannot create a killer.");
    if (killer_id != nullptr) *killer_id = killer != nullptr ? killer->id : zel_getpid();
  } else if (killer_id != nullptr) {
    *killer_id = zel_getpid();
  }
  return pointer;
}

int zellm_initialize(ZelShmPtr pointer) {
  if (pointer == 0 || zelshm_get_ptr(pointer) == nullptr) {
    zel_report_fatal("zellm_initialize", "can't attach memory.");
    return 0;
  }
  g_segment_pointer = pointer;
  return 1;
}

// Asks for all the given locks at once. The request always goes through the queue, even when it
// could be granted immediately, so that entries already waiting are considered first.
int zellm_lock(int count, const ZellmRequest* requests) {
  ZellmSegment* seg = segment();
  if (seg == nullptr || count <= 0 || requests == nullptr) return 0;
  take_segment(ZELSHM_LOCK_EXCLUSIVE);
  // The queue has room for a fixed number of waiting entries: refuse more.
  if (seg->queue_count >= ZELLM_QUEUE_SIZE) {
    zel_report_fatal("zellm_lock", "too many waiting requests.");
    give_segment();
    return 0;
  }
  // The requests are copied to shared memory because another process may be the one that runs the
  // queue and grants them.
  const ZelShmPtr copy = zelshm_getmem(static_cast<int32_t>(sizeof(ZellmRequest)) * count);
  if (copy == 0) {
    give_segment();
    return 0;
  }
  std::memcpy(zelshm_get_ptr(copy), requests, sizeof(ZellmRequest) * static_cast<size_t>(count));
  seg->queue[seg->queue_count++] = ZellmQueueEntry{zel_getpid(), count, copy};
  const int granted = zellm_process_queue();
  // Given back before any waiting, since the holders need the segment to release their locks.
  give_segment();
  if (granted) return 1;
  zel_wait_for_wakeup();
}

int zellm_holds(int32_t pid, const char* name) {
  if (segment() == nullptr || name == nullptr) return 0;
  // Shared access is enough, as the look-up below does not create records.
  take_segment(ZELSHM_LOCK_SHARED);
  // 0 means not held, 1 held shared, 2 held exclusively.
  int answer = 0;
  if (const ZellmLock* lock = find_lock(name, false)) {
    for (int h = 0; h < lock->holder_count; ++h) {
      if (lock->holders[h] == pid) answer = lock->mode != 0 ? 2 : 1;
    }
  }
  give_segment();
  return answer;
}

int zellm_i_hold(const char* name) { return zellm_holds(zel_getpid(), name); }

// NULL is replaced here because release_own takes it to mean every lock.
void zellm_release(const char* name) { release_own(name != nullptr ? name : ""); }

void zellm_release_all() { release_own(nullptr); }

// One pass over the queue from the oldest entry, granting what it can; the caller must hold the
// segment exclusively. Returns 1 if an entry of the calling process was granted. Reservations last
// for this pass only and are rebuilt from the queue on the next.
int zellm_process_queue() {
  ZellmSegment* seg = segment();
  if (seg == nullptr) return 0;
  const int32_t own = zel_getpid();
  std::vector<Reservation> reservations;
  int answer = 0;
  int index = 0;
  while (index < seg->queue_count) {
    const ZellmQueueEntry entry = seg->queue[index];
    // An entry whose process has died is dropped before it can be granted locks or leave
    // reservations that block others.
    if (entry.pid != own && !zel_process_alive(entry.pid)) {
      remove_queue_entry(seg, index);
      continue;
    }
    if (!try_grant(entry, &reservations)) {
      ++index;
      continue;
    }
    if (entry.pid == own) {
      answer = 1;
    } else {
      wake_process(entry.pid);
    }
    // The index stays put, because the next entry has moved into this slot.
    remove_queue_entry(seg, index);
  }
  return answer;
}

int zellm_lock_count() {
  const ZellmSegment* seg = segment();
  return seg == nullptr ? 0 : seg->lock_count;
}

// The pointer leads into the shared record itself, which is freed once its last holder is removed,
// so it should not be kept across releases.
const ZellmLock* zellm_lock_at(int index) {
  const ZellmSegment* seg = segment();
  if (seg == nullptr || index < 0 || index >= seg->lock_count) return nullptr;
  return lock_of(seg->locks[index]);
}

int zellm_queue_count() {
  const ZellmSegment* seg = segment();
  return seg == nullptr ? 0 : seg->queue_count;
}

void zellm_no_action() {}
void zellm_no_action_either() {}
intptr_t zellm_identity(intptr_t value) { return value; }
void* zellm_alloc(int32_t size) { return getmem(size); }
int zellm_free(void* block) { return rlsmem(block); }
