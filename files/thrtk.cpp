// The thread toolkit in its single-thread form: locks succeed without doing
// anything, a thread start runs the function at once, keys are plain slots.
#include "files/thrtk.h"

namespace {

struct KeySlot {
  int in_use;
  int type;  // 0, 1 or 2
  ThrKeyValue value;
};

KeySlot s_keys[THR_MAX_KEYS];
int s_keys_prepared = 0;

void prepare_keys() {
  if (s_keys_prepared) return;
  for (KeySlot& slot : s_keys) slot = {};
  s_keys_prepared = 1;
}

// Types 0 and 1 hold one word, type 2 both.
ThrKeyValue value_by_type(int type, ThrKeyValue value) {
  return type == 2 ? value : ThrKeyValue{value.word1, 0};
}

// 0 when `key` names a slot in use, else the error code.
int check_key(int key) {
  if (!s_keys_prepared) return THR_E_NOT_PREPARED;
  if (key < 0 || key >= THR_MAX_KEYS || !s_keys[key].in_use) return THR_E_BAD_KEY;
  return THR_E_NONE;
}

struct ErrorText {
  int code;
  const char* text;
};
constexpr ErrorText ERROR_TEXTS[] = {
    {THR_E_NONE, "QX: No error."},
    {THR_E_SYSCALL, "QX: The system call failed."},
    {THR_E_ALREADY_INIT, "QX: The toolkit has already been initialized."},
    {THR_E_TOO_MANY, "QX: Too many of this resource have already been created."},
    {THR_E_MAIN_ONLY, "QX: Only the main thread can do this operation."},
    {THR_E_BAD_THREAD, "QX: Invalid thread id."},
    {THR_E_BAD_MUTEX, "QX: Invalid mutex id."},
    {THR_E_NOT_OWNER, "QX: Not owner."},
    {THR_E_STILL_LOCKED, "QX: Still locked."},
    {THR_E_BAD_SEMAPHORE, "QX: Invalid semaphore id."},
    {THR_E_BAD_RWLOCK, "QX: Invalid reader/writer lock id."},
    {THR_E_NOT_READ_LOCKED, "QX: Not locked for read."},
    {THR_E_NOT_WRITE_LOCKED, "QX: Not locked for write."},
    {THR_E_SECTION_STARTED, "QX: A threaded section has already been started."},
    {THR_E_SECTION_NOT_STARTED, "QX: A threaded section has not yet been started."},
    {THR_E_ALREADY_OWNER, "QX: Already owner."},
    {THR_E_BAD_KEY, "QX: Invalid thread local storage key."},
    {THR_E_BAD_KEY_TYPE, "QX: Invalid thread local storage type."},
};

}  // namespace

int thr_lock_init(ThrLock*) { return THR_E_NONE; }
int thr_lock(ThrLock) { return THR_E_NONE; }
int thr_unlock(ThrLock) { return THR_E_NONE; }

int thr_init() {
  prepare_keys();
  return THR_E_NONE;
}

int thr_run(void (*function)(void*), void* argument, intptr_t* thread_id) {
  function(argument);
  if (thread_id != nullptr) *thread_id = -1;
  return THR_E_NONE;
}

int thr_key_create(int* key, int type, ThrKeyValue initial) {
  prepare_keys();
  int index = 0;
  while (index < THR_MAX_KEYS && s_keys[index].in_use) index++;
  if (index == THR_MAX_KEYS) return thr_error_return(THR_E_TOO_MANY);
  if (type < 0 || type > 2) return thr_error_return(THR_E_BAD_KEY_TYPE);
  s_keys[index] = {1, type, value_by_type(type, initial)};
  *key = index;
  return THR_E_NONE;
}

int thr_key_set(int key, ThrKeyValue value) {
  const int code = check_key(key);
  if (code != THR_E_NONE) return thr_error_return(code);
  s_keys[key].value = value_by_type(s_keys[key].type, value);
  return THR_E_NONE;
}

int thr_key_get(int key, ThrKeyValue* value) {
  const int code = check_key(key);
  if (code != THR_E_NONE) return thr_error_return(code);
  value->word1 = s_keys[key].value.word1;
  if (s_keys[key].type == 2) value->word2 = s_keys[key].value.word2;
  return THR_E_NONE;
}

int thr_key_delete(int* key) {
  if (!s_keys_prepared) return thr_error_return(THR_E_NOT_PREPARED);
  if (*key < 0 || *key >= THR_MAX_KEYS) return thr_error_return(THR_E_BAD_KEY);
  s_keys[*key] = {};
  *key = -1;
  return THR_E_NONE;
}

int thr_error_return(int code) { return code; }

const char* thr_error_text(int code) {
  for (const ErrorText& row : ERROR_TEXTS) {
    if (row.code == code) return row.text;
  }
  return "QX: Unknown error.";
}

int thr_begin_threaded_section() { return THR_E_NONE; }
int thr_end_threaded_section() { return THR_E_NONE; }
int thr_yield() { return THR_E_NONE; }
int thr_exit_toolkit() { return THR_E_NONE; }

int thr_is_main_thread(int* answer) {
  *answer = 1;
  return THR_E_NONE;
}
