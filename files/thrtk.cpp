// Placeholder until the module is written.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "files/thrtk.h"
#include <cstdlib>

int thr_lock_init(ThrLock* lock) { return {}; }
int thr_lock(ThrLock lock) { return {}; }
int thr_unlock(ThrLock lock) { return {}; }
int thr_init() { return {}; }
int thr_run(void (*function)(void*), void* argument, intptr_t* thread_id) { return {}; }
int thr_key_create(int* key, int type, ThrKeyValue initial) { return {}; }
int thr_key_set(int key, ThrKeyValue value) { return {}; }
int thr_key_get(int key, ThrKeyValue* value) { return {}; }
int thr_key_delete(int* key) { return {}; }
int thr_error_return(int code) { return {}; }
const char* thr_error_text(int code) { return {}; }
int thr_begin_threaded_section() { return {}; }
int thr_end_threaded_section() { return {}; }
int thr_yield() { return {}; }
int thr_exit_toolkit() { return {}; }
int thr_is_main_thread(int* answer) { return {}; }
