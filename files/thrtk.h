// The thread toolkit in its single-thread form: lock words that guard
// nothing, thread starts that run at once, keys that are process-wide slots.
#pragma once
#include <cstdint>

using ThrLock = int32_t;  // a lock word, owned by its user; initial value -1
constexpr ThrLock THR_LOCK_INITIAL = -1;

// A key's value: types 0 and 1 use the first word, type 2 both.
struct ThrKeyValue {
  intptr_t word1;
  intptr_t word2;
};

constexpr int THR_MAX_KEYS = 50;

enum ThrError : int {
  THR_E_NONE = 0,
  THR_E_SYSCALL = 1,
  THR_E_ALREADY_INIT = 2,
  THR_E_NOT_PREPARED = 3,  // the key table was never prepared
  THR_E_TOO_MANY = 4,
  THR_E_MAIN_ONLY = 5,
  THR_E_BAD_THREAD = 6,
  THR_E_BAD_MUTEX = 7,
  THR_E_NOT_OWNER = 8,
  THR_E_STILL_LOCKED = 9,
  THR_E_BAD_SEMAPHORE = 10,
  THR_E_BAD_RWLOCK = 11,
  THR_E_NOT_READ_LOCKED = 12,
  THR_E_NOT_WRITE_LOCKED = 13,
  THR_E_SECTION_STARTED = 14,
  THR_E_SECTION_NOT_STARTED = 15,
  THR_E_ALREADY_OWNER = 16,
  THR_E_BAD_KEY = 17,
  THR_E_BAD_KEY_TYPE = 18,
};

int thr_lock_init(ThrLock* lock);
int thr_lock(ThrLock lock);
int thr_unlock(ThrLock lock);
int thr_init();
int thr_run(void (*function)(void*), void* argument, intptr_t* thread_id);

int thr_key_create(int* key, int type, ThrKeyValue initial);
int thr_key_set(int key, ThrKeyValue value);
int thr_key_get(int key, ThrKeyValue* value);
int thr_key_delete(int* key);

int thr_error_return(int code);
const char* thr_error_text(int code);

// The remaining entry points of the single-thread form.
int thr_begin_threaded_section();
int thr_end_threaded_section();
int thr_yield();
int thr_exit_toolkit();
int thr_is_main_thread(int* answer);  // stores 1
