// The registry store: keys and typed values in one SQLite database under the
// platform root, one kept connection per process and one transaction per call.
#include "platform/registry.h"

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "../base/handles.h"
#include "platform/paths.h"

// The store's writes pass through SQLite, not through win_write, so they
// are counted with the file layer's fault counter (base/handles.h).

namespace {

constexpr char kStoreName[] = "/registry.db";
constexpr char kVfsName[] = "zel-registry";
constexpr int kBusyMilliseconds = 30000;  // a writer waits this long for another
constexpr int kSwitchPause = 5;
constexpr char kMachineHive[] = "HKEY_LOCAL_MACHINE";
constexpr char kUserHivePrefix[] = "HKEY_CURRENT_USER:";  // + uid: one hive per user
constexpr LONG kErrorInvalidOwner = 1307;                 // ERROR_INVALID_OWNER
constexpr uintptr_t kCurrentUserValue = 0x80000001u;
constexpr uintptr_t kLocalMachineValue = 0x80000002u;

std::atomic<int64_t> g_test_uid{-1};
std::atomic<uint64_t> g_generation{1};  // raised by win_registry_reset

// ---- The store's file layer: the default VFS, with write faults ----
// Each file of the store is the default VFS's file placed behind a small
// head of ours, so that every write can be counted and failed.

struct FaultFile {
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* real_of(sqlite3_file* file) { return reinterpret_cast<FaultFile*>(file)->real; }
const sqlite3_io_methods& real_methods(sqlite3_file* file) { return *real_of(file)->pMethods; }

int fault_close(sqlite3_file* file) { return real_methods(file).xClose(real_of(file)); }
int fault_read(sqlite3_file* file, void* buffer, int size, sqlite3_int64 offset) {
  return real_methods(file).xRead(real_of(file), buffer, size, offset);
}
int fault_write(sqlite3_file* file, const void* buffer, int size, sqlite3_int64 offset) {
  if (win_fault_take(WinFaultKind::write)) return SQLITE_FULL;  // as a full disk
  return real_methods(file).xWrite(real_of(file), buffer, size, offset);
}
int fault_truncate(sqlite3_file* file, sqlite3_int64 size) {
  return real_methods(file).xTruncate(real_of(file), size);
}
int fault_sync(sqlite3_file* file, int flags) {
  return real_methods(file).xSync(real_of(file), flags);
}
int fault_file_size(sqlite3_file* file, sqlite3_int64* size) {
  return real_methods(file).xFileSize(real_of(file), size);
}
int fault_lock(sqlite3_file* file, int level) {
  return real_methods(file).xLock(real_of(file), level);
}
int fault_unlock(sqlite3_file* file, int level) {
  return real_methods(file).xUnlock(real_of(file), level);
}
int fault_check_reserved(sqlite3_file* file, int* out) {
  return real_methods(file).xCheckReservedLock(real_of(file), out);
}
int fault_file_control(sqlite3_file* file, int op, void* argument) {
  return real_methods(file).xFileControl(real_of(file), op, argument);
}
int fault_sector_size(sqlite3_file* file) { return real_methods(file).xSectorSize(real_of(file)); }
int fault_device_characteristics(sqlite3_file* file) {
  return real_methods(file).xDeviceCharacteristics(real_of(file));
}
int fault_shm_map(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
  const sqlite3_io_methods& methods = real_methods(file);
  if (methods.iVersion < 2 || methods.xShmMap == nullptr) return SQLITE_IOERR;
  return methods.xShmMap(real_of(file), page, size, extend, out);
}
int fault_shm_lock(sqlite3_file* file, int offset, int count, int flags) {
  const sqlite3_io_methods& methods = real_methods(file);
  if (methods.iVersion < 2 || methods.xShmLock == nullptr) return SQLITE_IOERR;
  return methods.xShmLock(real_of(file), offset, count, flags);
}
void fault_shm_barrier(sqlite3_file* file) {
  const sqlite3_io_methods& methods = real_methods(file);
  if (methods.iVersion >= 2 && methods.xShmBarrier != nullptr) methods.xShmBarrier(real_of(file));
}
int fault_shm_unmap(sqlite3_file* file, int remove) {
  const sqlite3_io_methods& methods = real_methods(file);
  if (methods.iVersion < 2 || methods.xShmUnmap == nullptr) return SQLITE_OK;
  return methods.xShmUnmap(real_of(file), remove);
}
int fault_fetch(sqlite3_file* file, sqlite3_int64 offset, int size, void** out) {
  const sqlite3_io_methods& methods = real_methods(file);
  if (methods.iVersion < 3 || methods.xFetch == nullptr) {
    *out = nullptr;
    return SQLITE_OK;
  }
  return methods.xFetch(real_of(file), offset, size, out);
}
int fault_unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  const sqlite3_io_methods& methods = real_methods(file);
  if (methods.iVersion < 3 || methods.xUnfetch == nullptr) return SQLITE_OK;
  return methods.xUnfetch(real_of(file), offset, page);
}

const sqlite3_io_methods kFaultMethods = {
    3,
    fault_close,
    fault_read,
    fault_write,
    fault_truncate,
    fault_sync,
    fault_file_size,
    fault_lock,
    fault_unlock,
    fault_check_reserved,
    fault_file_control,
    fault_sector_size,
    fault_device_characteristics,
    fault_shm_map,
    fault_shm_lock,
    fault_shm_barrier,
    fault_shm_unmap,
    fault_fetch,
    fault_unfetch,
};

int fault_open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  auto* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
  auto* head = reinterpret_cast<FaultFile*>(file);
  head->real = reinterpret_cast<sqlite3_file*>(head + 1);
  head->real->pMethods = nullptr;
  const int rc = base->xOpen(base, name, head->real, flags, out_flags);
  // SQLite closes a file whose methods are set, even after a failed open.
  head->base.pMethods = head->real->pMethods != nullptr ? &kFaultMethods : nullptr;
  return rc;
}

// The default VFS with our open; its other operations are the default's.
sqlite3_vfs g_fault_vfs;

bool register_fault_vfs() {
  static std::once_flag once;
  static bool registered = false;
  std::call_once(once, [] {
    sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
    if (base == nullptr) return;
    g_fault_vfs = *base;
    g_fault_vfs.pNext = nullptr;
    g_fault_vfs.zName = kVfsName;
    g_fault_vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + base->szOsFile;
    g_fault_vfs.pAppData = base;
    g_fault_vfs.xOpen = fault_open;
    registered = sqlite3_vfs_register(&g_fault_vfs, 0) == SQLITE_OK;
  });
  return registered;
}

// ---- Small helpers ----

// Another connection holds the lock: try again after a short pause, for up
// to kBusyMilliseconds in all. (Calls are short; SQLite's own handler backs
// off to pauses of 100 ms.)
int wait_while_busy(void*, int attempts) {
  if (attempts >= kBusyMilliseconds) return 0;
  sqlite3_sleep(1);
  return 1;
}

LONG error_of_sqlite(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return ERROR_SUCCESS;
    case SQLITE_FULL:
      return static_cast<LONG>(ERROR_DISK_FULL);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_ERROR:
      return ERROR_BADDB;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
      return static_cast<LONG>(ERROR_ACCESS_DENIED);
    default:
      return ERROR_REGISTRY_IO_FAILED;
  }
}

uint32_t caller_uid() {
  const int64_t forced = g_test_uid.load();
  return forced >= 0 ? static_cast<uint32_t>(forced) : static_cast<uint32_t>(geteuid());
}

std::string read_machine_boot_id() {
  FILE* file = fopen("/proc/sys/kernel/random/boot_id", "re");
  if (file == nullptr) return "unknown";
  char line[128] = {};
  const bool read = fgets(line, sizeof line, file) != nullptr;
  fclose(file);
  if (!read) return "unknown";
  line[strcspn(line, "\r\n")] = '\0';
  return line;
}

// The boot id that volatile keys are recorded with: ZEL_BOOT_ID when set
// (tests stand for a restarted machine with it), else the kernel's.
std::string current_boot_id() {
  const char* forced = win_getenv("ZEL_BOOT_ID");
  if (forced != nullptr && *forced != '\0') return forced;
  static const std::string machine = read_machine_boot_id();
  return machine;
}

bool is_predefined(HKEY key) {
  const auto value = reinterpret_cast<uintptr_t>(key);
  return value == kCurrentUserValue || value == kLocalMachineValue;
}

std::string hive_name(HKEY key, uint32_t uid) {
  if (reinterpret_cast<uintptr_t>(key) == kLocalMachineValue) return kMachineHive;
  return kUserHivePrefix + std::to_string(uid);
}

// Rights asked for, in KEY_* bits (generic rights mapped, ignored bits off).
DWORD requested_rights(DWORD access) {
  DWORD rights = access & KEY_ALL_ACCESS & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
  if ((access & GENERIC_READ) != 0) rights |= KEY_READ;
  if ((access & GENERIC_WRITE) != 0) rights |= KEY_WRITE;
  return rights;
}

// "uid:rights;uid:rights" <-> entries.
std::string acl_text(const RegKeySecurity& security) {
  std::string text;
  for (DWORD i = 0; i < security.entry_count; ++i) {
    if (!text.empty()) text += ';';
    text +=
        std::to_string(security.entries[i].uid) + ':' + std::to_string(security.entries[i].rights);
  }
  return text;
}

DWORD rights_in_acl(const std::string& acl, uint32_t uid) {
  DWORD rights = 0;
  const char* at = acl.c_str();
  while (*at != '\0') {
    char* end = nullptr;
    const unsigned long who = strtoul(at, &end, 10);
    if (*end != ':') break;
    const unsigned long granted = strtoul(end + 1, &end, 10);
    if (who == uid || who == REG_ANY_LOCAL_USER) rights |= static_cast<DWORD>(granted);
    if (*end != ';') break;
    at = end + 1;
  }
  return rights;
}

// Key paths: components between '\', one trailing '\' allowed.
LONG split_key_path(const char* sub, std::vector<std::string>* out) {
  out->clear();
  if (sub == nullptr) return ERROR_SUCCESS;
  std::string_view rest = sub;
  if (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
  if (rest.empty()) return ERROR_SUCCESS;
  while (true) {
    const size_t cut = rest.find('\\');
    const std::string_view part = rest.substr(0, cut);
    if (part.empty()) return ERROR_BADKEY;
    out->emplace_back(part);
    if (cut == std::string_view::npos) return ERROR_SUCCESS;
    rest.remove_prefix(cut + 1);
  }
}

// ---- The process's connection ----
// The store is opened once per process and kept: a connection costs a file
// open, the schema read and the WAL set-up, far more than a call. Calls are
// serialized on it by g_lock (recursive: the seed of a new store calls the
// registry from inside the call that made it). It is made again when the
// platform root or the store file changes, after win_registry_reset, and in
// a process that did not open it: SQLite's lock bookkeeping is per process,
// so before a fork the connection is closed (the child opens its own), and
// one seen in a process of another pid is never used or closed there.

struct CachedStatement {
  sqlite3_stmt* stmt = nullptr;
  bool in_use = false;
};

struct Connection {
  sqlite3* db = nullptr;
  std::string path;
  pid_t pid = 0;
  dev_t device = 0;
  ino_t inode = 0;
  uint64_t generation = 0;
  bool schema_ready = false;           // tables and the machine hive are there
  std::string purged_boot;             // stale volatile keys dropped for this boot id
  std::vector<uint32_t> hive_users;    // users whose own hive is known to exist
  // By their SQL text (the key views the statement's own copy of it).
  std::unordered_map<std::string_view, CachedStatement> statements;
};

pthread_mutex_t g_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
thread_local int t_depth = 0;  // calls of this thread inside g_lock

// Never destroyed: calls made by other atexit handlers still find it.
Connection& connection() {
  static Connection* const current = new Connection;
  return *current;
}

// Connections of a parent process met in a forked child: kept reachable and
// untouched, since closing them would act on the parent's locks.
std::vector<sqlite3*>& inherited_connections() {
  static std::vector<sqlite3*>* const kept = new std::vector<sqlite3*>;
  return *kept;
}

bool is_same_file(const Connection& c) {
  struct stat now = {};
  return stat(c.path.c_str(), &now) == 0 && now.st_dev == c.device && now.st_ino == c.inode;
}

void close_connection(Connection& c) {
  if (c.db == nullptr) return;
  if (c.pid != getpid()) {
    inherited_connections().push_back(c.db);
  } else {
    for (auto& entry : c.statements) sqlite3_finalize(entry.second.stmt);
    if (!is_same_file(c)) {
      // The store at this path was removed, and another may have been made
      // there since: closing must not delete that one's -wal and -shm.
      int persist = 1;
      sqlite3_file_control(c.db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    }
    sqlite3_close_v2(c.db);
  }
  c.statements.clear();
  c.db = nullptr;
  c.schema_ready = false;
  c.purged_boot.clear();
  c.hive_users.clear();
}

void close_before_fork() {
  pthread_mutex_lock(&g_lock);
  // A thread that forks from inside a registry call keeps its connection;
  // the child then sees a foreign pid and opens another.
  if (t_depth == 0) close_connection(connection());
}
void unlock_after_fork() { pthread_mutex_unlock(&g_lock); }
void reset_in_child() {
  const pthread_mutex_t fresh = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
  memcpy(&g_lock, &fresh, sizeof fresh);  // its owner was the parent's thread
}
void close_at_exit() {
  pthread_mutex_lock(&g_lock);
  Connection& c = connection();
  if (c.pid == getpid()) close_connection(c);
  pthread_mutex_unlock(&g_lock);
}

void register_process_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    pthread_atfork(close_before_fork, unlock_after_fork, reset_in_child);
    atexit(close_at_exit);
  });
}

// Holds g_lock for one call.
class CallLock {
 public:
  CallLock() {
    pthread_mutex_lock(&g_lock);
    ++t_depth;
  }
  ~CallLock() {
    --t_depth;
    pthread_mutex_unlock(&g_lock);
  }
  CallLock(const CallLock&) = delete;
  CallLock& operator=(const CallLock&) = delete;
};

// ---- Statements and transactions ----

// A statement of the process's connection, prepared once and kept; reset
// when done with. A statement already running (a nested call) gets a fresh one.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    Connection& c = connection();
    if (db == c.db) {
      const auto found = c.statements.find(std::string_view(sql));
      if (found != c.statements.end() && !found->second.in_use) {
        cached_ = &found->second;
      } else if (found == c.statements.end()) {
        rc_ = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
        if (rc_ == SQLITE_OK && stmt_ != nullptr) {
          cached_ = &c.statements[std::string_view(sqlite3_sql(stmt_))];
          cached_->stmt = stmt_;
        }
      }
    }
    if (cached_ != nullptr) {
      cached_->in_use = true;
      stmt_ = cached_->stmt;
    } else if (stmt_ == nullptr && rc_ == SQLITE_OK) {
      rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    }
  }
  ~Statement() {
    if (cached_ != nullptr) {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
      cached_->in_use = false;
    } else {
      sqlite3_finalize(stmt_);
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  int prepared() const { return rc_; }
  Statement& bind(int at, int64_t value) {
    if (stmt_ != nullptr) sqlite3_bind_int64(stmt_, at, value);
    return *this;
  }
  Statement& bind_text(int at, std::string_view text) {
    if (stmt_ != nullptr)
      sqlite3_bind_text(stmt_, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bind_blob(int at, const void* data, size_t size) {
    // A NULL pointer would bind SQL NULL; an empty value is an empty blob.
    if (stmt_ != nullptr)
      sqlite3_bind_blob64(stmt_, at, size != 0 ? data : "", size, SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bind_null(int at) {
    if (stmt_ != nullptr) sqlite3_bind_null(stmt_, at);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or the error.
  int step() {
    if (stmt_ != nullptr) return sqlite3_step(stmt_);
    return rc_ != SQLITE_OK ? rc_ : SQLITE_MISUSE;
  }
  int64_t column_int(int at) { return sqlite3_column_int64(stmt_, at); }
  bool column_null(int at) { return sqlite3_column_type(stmt_, at) == SQLITE_NULL; }
  std::string column_text(int at) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, at));
    return text != nullptr ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, at)))
                           : std::string();
  }
  std::string column_blob(int at) {
    const void* data = sqlite3_column_blob(stmt_, at);
    const int size = sqlite3_column_bytes(stmt_, at);
    return data != nullptr ? std::string(static_cast<const char*>(data), static_cast<size_t>(size))
                           : std::string();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  CachedStatement* cached_ = nullptr;
  int rc_ = SQLITE_OK;
};

// Runs a statement that returns no rows; the SQLite result.
int run(sqlite3* db, const char* sql) {
  Statement statement(db, sql);
  const int rc = statement.step();
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

// Runs several statements at once (set-up only).
int run_script(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// A write transaction: BEGIN IMMEDIATE takes the store's write lock at once
// (waiting for another writer), so a call never fails half-way for a lock.
// Rolled back unless committed. Inside another one (the seed of a new store)
// it is a savepoint, so that a failing call still leaves nothing behind.
class WriteTransaction {
 public:
  explicit WriteTransaction(sqlite3* db) : db_(db), nested_(!sqlite3_get_autocommit(db)) {
    begun_ = run(db, nested_ ? "SAVEPOINT call" : "BEGIN IMMEDIATE");
  }
  ~WriteTransaction() {
    if (begun_ != SQLITE_OK || done_) return;
    if (nested_) {
      run(db_, "ROLLBACK TO call");
      run(db_, "RELEASE call");
    } else if (!sqlite3_get_autocommit(db_)) {
      run(db_, "ROLLBACK");
    }
  }
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  LONG begun() const { return error_of_sqlite(begun_); }
  LONG commit() {
    const int rc = run(db_, nested_ ? "RELEASE call" : "COMMIT");
    if (rc == SQLITE_OK) done_ = true;
    return error_of_sqlite(rc);
  }

 private:
  sqlite3* db_;
  bool nested_;
  bool done_ = false;
  int begun_;
};

// A read transaction: the statements of one call see one state of the store
// and take the store's read lock once. Inside another transaction, nothing.
class ReadTransaction {
 public:
  explicit ReadTransaction(sqlite3* db)
      : db_(db), own_(db != nullptr && sqlite3_get_autocommit(db)) {
    if (own_) own_ = run(db, "BEGIN") == SQLITE_OK;
  }
  ~ReadTransaction() {
    if (own_ && !sqlite3_get_autocommit(db_)) run(db_, "COMMIT");
  }
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  sqlite3* db_;
  bool own_;
};

// ---- Keys as rows ----

struct KeyRow {
  int64_t id = 0;
  uint32_t owner = 0;
  std::string acl;
  bool is_volatile = false;
  bool hive = false;
};

DWORD effective_rights(const KeyRow& row, uint32_t uid) {
  if (uid == 0 || uid == row.owner) return KEY_ALL_ACCESS;
  return rights_in_acl(row.acl, uid);
}

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,"  // NULL for a hive
    " name TEXT NOT NULL COLLATE NOCASE,"
    " owner INTEGER NOT NULL,"
    " acl TEXT NOT NULL DEFAULT '',"
    " boot TEXT);"  // the boot id of a volatile key, NULL for a lasting one
    "CREATE UNIQUE INDEX IF NOT EXISTS keys_by_name ON keys(parent, name);"
    "CREATE UNIQUE INDEX IF NOT EXISTS hives_by_name ON keys(name) WHERE parent IS NULL;"
    "CREATE INDEX IF NOT EXISTS volatile_keys ON keys(boot) WHERE boot IS NOT NULL;"
    "CREATE TABLE IF NOT EXISTS vals("
    " key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " UNIQUE(key, name));";

#define KEY_COLUMNS "SELECT id, owner, acl, boot IS NOT NULL, parent IS NULL FROM keys "

void read_key_row(Statement& statement, KeyRow* row) {
  row->id = statement.column_int(0);
  row->owner = static_cast<uint32_t>(statement.column_int(1));
  row->acl = statement.column_text(2);
  row->is_volatile = statement.column_int(3) != 0;
  row->hive = statement.column_int(4) != 0;
}

// Steps a key query; ERROR_FILE_NOT_FOUND when there is no such row.
LONG take_key_row(Statement& statement, KeyRow* row) {
  const int rc = statement.step();
  if (rc == SQLITE_DONE) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  if (rc != SQLITE_ROW) return error_of_sqlite(rc);
  read_key_row(statement, row);
  return ERROR_SUCCESS;
}

LONG load_hive(sqlite3* db, const std::string& name, KeyRow* row) {
  Statement statement(db, KEY_COLUMNS "WHERE parent IS NULL AND name = ?1");
  statement.bind_text(1, name);
  return take_key_row(statement, row);
}
LONG load_key_by_id(sqlite3* db, int64_t id, KeyRow* row) {
  Statement statement(db, KEY_COLUMNS "WHERE id = ?1");
  statement.bind(1, id);
  return take_key_row(statement, row);
}
LONG load_child(sqlite3* db, int64_t parent, const std::string& name, KeyRow* row) {
  Statement statement(db, KEY_COLUMNS "WHERE parent = ?1 AND name = ?2");
  statement.bind(1, parent).bind_text(2, name);
  return take_key_row(statement, row);
}

#undef KEY_COLUMNS

LONG insert_key(sqlite3* db, const KeyRow* parent, const std::string& name, uint32_t owner,
                const std::string& acl, const char* boot, KeyRow* out) {
  Statement statement(
      db, "INSERT INTO keys(parent, name, owner, acl, boot) VALUES(?1, ?2, ?3, ?4, ?5)");
  if (parent != nullptr) {
    statement.bind(1, parent->id);
  } else {
    statement.bind_null(1);
  }
  statement.bind_text(2, name).bind(3, owner).bind_text(4, acl);
  if (boot != nullptr) {
    statement.bind_text(5, boot);
  } else {
    statement.bind_null(5);
  }
  const int rc = statement.step();
  if (rc != SQLITE_DONE) return error_of_sqlite(rc);
  out->id = sqlite3_last_insert_rowid(db);
  out->owner = owner;
  out->acl = acl;
  out->is_volatile = boot != nullptr;
  out->hive = parent == nullptr;
  return ERROR_SUCCESS;
}

// ---- One call's use of the connection ----

class Session {
 public:
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  LONG open();
  sqlite3* db() const { return db_; }
  const std::string& path() const { return path_; }
  uint32_t uid() const { return uid_; }
  const std::string& boot() const { return boot_; }

 private:
  LONG connect(Connection& c);
  LONG make_schema(Connection& c);
  LONG drop_stale_volatile_keys(Connection& c);
  LONG make_user_hive(Connection& c);

  CallLock lock_;
  sqlite3* db_ = nullptr;
  std::string path_;
  uint32_t uid_ = 0;
  std::string boot_;
};

// The store's path, or "" without a platform root.
std::string store_path() {
  const char* root = win_platform_root();
  return root != nullptr ? std::string(root) + kStoreName : std::string();
}

LONG Session::connect(Connection& c) {
  if (!win_platform_root_make()) return static_cast<LONG>(ERROR_PATH_NOT_FOUND);
  // Made here, so that it is the owner's alone; SQLite gives its side files
  // (-wal, -shm) the same permissions.
  const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
  } else if (errno != EEXIST) {
    return static_cast<LONG>(win_error_of_errno(errno));
  }
  // A store (or side file) that others may write is refused, not trusted.
  if (!win_check_private(path_.c_str(), "registry store", false)) return ERROR_ACCESS_DENIED;
  for (const char* side : {"-wal", "-shm"}) {
    const std::string name = path_ + side;
    if (::access(name.c_str(), F_OK) == 0 &&
        !win_check_private(name.c_str(), "registry store", false)) {
      return ERROR_ACCESS_DENIED;
    }
  }
  if (!register_fault_vfs()) return ERROR_BADDB;
  register_process_handlers();
  sqlite3* db = nullptr;
  int rc =
      sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, kVfsName);
  struct stat opened = {};
  if (rc == SQLITE_OK && stat(path_.c_str(), &opened) != 0) rc = SQLITE_CANTOPEN;
  if (rc == SQLITE_OK) {
    sqlite3_busy_handler(db, wait_while_busy, nullptr);
    // In WAL mode NORMAL syncs at checkpoints, not at each commit: a process
    // killed at any point still leaves every committed call (the WAL is in
    // the system's cache), and the store is never corrupted; only a power
    // loss or a system crash can drop the last commits before a checkpoint.
    rc = run_script(db, "PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL");
  }
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(db);
    return error_of_sqlite(rc);
  }
  c.db = db;
  c.path = path_;
  c.pid = getpid();
  c.device = opened.st_dev;
  c.inode = opened.st_ino;
  c.generation = g_generation.load();
  return ERROR_SUCCESS;
}

// Makes tables and the machine hive in a store that has none yet, and the
// seed of a new store in the same transaction: a store is either not made
// or made with its first contents.
LONG Session::make_schema(Connection& c) {
  {
    Statement probe(db_,
                    "SELECT 1 FROM keys WHERE parent IS NULL AND name = 'HKEY_LOCAL_MACHINE'");
    if (probe.prepared() == SQLITE_OK && probe.step() == SQLITE_ROW) {
      c.schema_ready = true;
      return ERROR_SUCCESS;
    }
  }
  // WAL: readers never wait for the writer, and a write cut off leaves no
  // trace once the next connection opens the store. Switching to it does
  // not wait for a lock held by another process making the store at the
  // same moment, so it is tried again.
  int rc = SQLITE_BUSY;
  for (int waited = 0; waited <= kBusyMilliseconds; waited += kSwitchPause) {
    if ((rc = run_script(db_, "PRAGMA journal_mode = WAL")) != SQLITE_BUSY) break;
    sqlite3_sleep(kSwitchPause);
  }
  LONG error = error_of_sqlite(rc);
  if (error != ERROR_SUCCESS) return error;
  WriteTransaction transaction(db_);
  if ((error = transaction.begun()) != ERROR_SUCCESS) return error;
  if ((error = error_of_sqlite(run_script(db_, kSchema))) != ERROR_SUCCESS) return error;
  KeyRow machine;
  error = load_hive(db_, kMachineHive, &machine);
  if (error == ERROR_SUCCESS) {
    c.schema_ready = true;
    return transaction.commit();  // another process made it a moment ago
  }
  if (error != static_cast<LONG>(ERROR_FILE_NOT_FOUND)) return error;
  // Every local user may read the machine's keys; the store's maker owns them.
  RegKeySecurity readers = {};
  readers.entry_count = 1;
  readers.entries[0] = {REG_ANY_LOCAL_USER, KEY_READ};
  error = insert_key(db_, nullptr, kMachineHive, uid_, acl_text(readers), nullptr, &machine);
  if (error != ERROR_SUCCESS) return error;
  c.schema_ready = true;  // the seed's calls use the store from here on
  win_registry_seed_new_store();
  error = transaction.commit();
  if (error != ERROR_SUCCESS) {
    // What the seed's calls noted about the store went with the rollback.
    c.schema_ready = false;
    c.purged_boot.clear();
    c.hive_users.clear();
  }
  return error;
}

LONG Session::drop_stale_volatile_keys(Connection& c) {
  {
    Statement probe(db_, "SELECT 1 FROM keys WHERE boot IS NOT NULL AND boot <> ?1 LIMIT 1");
    probe.bind_text(1, boot_);
    const int rc = probe.step();
    if (rc == SQLITE_DONE) {
      c.purged_boot = boot_;
      return ERROR_SUCCESS;
    }
    if (rc != SQLITE_ROW) return error_of_sqlite(rc);
  }
  WriteTransaction transaction(db_);
  LONG error = transaction.begun();
  if (error != ERROR_SUCCESS) return error;
  {
    // Their subkeys and values follow by the foreign keys.
    Statement drop(db_, "DELETE FROM keys WHERE boot IS NOT NULL AND boot <> ?1");
    drop.bind_text(1, boot_);
    const int rc = drop.step();
    if (rc != SQLITE_DONE) return error_of_sqlite(rc);
  }
  if ((error = transaction.commit()) == ERROR_SUCCESS) c.purged_boot = boot_;
  return error;
}

LONG Session::make_user_hive(Connection& c) {
  const std::string name = kUserHivePrefix + std::to_string(uid_);
  KeyRow row;
  LONG error = load_hive(db_, name, &row);
  if (error == ERROR_SUCCESS) c.hive_users.push_back(uid_);
  if (error != static_cast<LONG>(ERROR_FILE_NOT_FOUND)) return error;
  WriteTransaction transaction(db_);
  if ((error = transaction.begun()) != ERROR_SUCCESS) return error;
  error = load_hive(db_, name, &row);
  if (error == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) {
    error = insert_key(db_, nullptr, name, uid_, "", nullptr, &row);
  }
  if (error != ERROR_SUCCESS) return error;
  if ((error = transaction.commit()) == ERROR_SUCCESS) c.hive_users.push_back(uid_);
  return error;
}

// Takes the process's connection, made again when it is not this process's,
// not for this root or not for the file now at the store's path; then the
// set-up a connection needs once: schema, stale volatile keys (again when
// the boot id changes), the caller's own hive.
LONG Session::open() {
  uid_ = caller_uid();
  boot_ = current_boot_id();
  path_ = store_path();
  if (path_.empty()) return static_cast<LONG>(ERROR_PATH_NOT_FOUND);
  Connection& c = connection();
  if (c.db != nullptr && (c.pid != getpid() || c.path != path_ ||
                          c.generation != g_generation.load() || !is_same_file(c))) {
    if (t_depth > 1) return ERROR_BADDB;  // never under a call that is using it
    close_connection(c);
  }
  LONG error = ERROR_SUCCESS;
  if (c.db == nullptr && (error = connect(c)) != ERROR_SUCCESS) return error;
  db_ = c.db;
  if (!c.schema_ready && (error = make_schema(c)) != ERROR_SUCCESS) return error;
  if (c.purged_boot != boot_ && (error = drop_stale_volatile_keys(c)) != ERROR_SUCCESS) {
    return error;
  }
  if (std::find(c.hive_users.begin(), c.hive_users.end(), uid_) == c.hive_users.end()) {
    error = make_user_hive(c);
  }
  return error;
}

// ---- Key handles ----

struct RegistryKeyObject : WinObject {
  RegistryKeyObject(std::string store_path, uint64_t store_generation, int64_t key_id, DWORD rights)
      : WinObject(WinObjectKind::registry_key),
        store(std::move(store_path)),
        generation(store_generation),
        id(key_id),
        access(rights) {}
  const std::string store;
  const uint64_t generation;
  const int64_t id;
  const DWORD access;
};

HKEY make_key_handle(const Session& session, int64_t id, DWORD access) {
  auto object =
      std::make_shared<RegistryKeyObject>(session.path(), g_generation.load(), id, access);
  return reinterpret_cast<HKEY>(win_handle_insert(-1, false, std::move(object)));
}

std::shared_ptr<RegistryKeyObject> key_object(HKEY key) {
  WinHandleEntry entry;
  if (!win_handle_lookup(reinterpret_cast<HANDLE>(key), &entry) || entry.object == nullptr ||
      entry.object->kind != WinObjectKind::registry_key) {
    return nullptr;
  }
  return std::static_pointer_cast<RegistryKeyObject>(entry.object);
}

// The key behind `key` and the rights the caller has through it.
LONG resolve(const Session& session, HKEY key, KeyRow* row, DWORD* rights) {
  if (is_predefined(key)) {
    const LONG error = load_hive(session.db(), hive_name(key, session.uid()), row);
    if (error != ERROR_SUCCESS) return error;
    *rights = effective_rights(*row, session.uid());
    return ERROR_SUCCESS;
  }
  const auto object = key_object(key);
  if (object == nullptr || object->store != session.path() ||
      object->generation != g_generation.load()) {
    return static_cast<LONG>(ERROR_INVALID_HANDLE);
  }
  const LONG error = load_key_by_id(session.db(), object->id, row);
  if (error == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) return ERROR_KEY_DELETED;
  *rights = object->access;
  return error;
}

// `key` resolved and checked for `needed` rights.
LONG resolve_for(const Session& session, HKEY key, DWORD needed, KeyRow* row) {
  DWORD rights = 0;
  const LONG error = resolve(session, key, row, &rights);
  if (error != ERROR_SUCCESS) return error;
  return (needed & ~rights) != 0 ? static_cast<LONG>(ERROR_ACCESS_DENIED) : ERROR_SUCCESS;
}

// ---- One call's session and transaction ----

// A call that changes the store: the session and, once that is open, the
// write transaction on it, which ends before the session does.
class WriteCall {
 public:
  LONG begin() {
    const LONG error = session_.open();
    if (error != ERROR_SUCCESS) return error;
    transaction_.emplace(session_.db());
    return transaction_->begun();
  }
  // begin(), then `key` resolved and checked for `needed` rights.
  LONG begin_on(HKEY key, DWORD needed, KeyRow* row) {
    const LONG error = begin();
    return error != ERROR_SUCCESS ? error : resolve_for(session_, key, needed, row);
  }
  LONG commit() { return transaction_->commit(); }
  const Session& session() const { return session_; }

 private:
  Session session_;
  std::optional<WriteTransaction> transaction_;
};

// A call that only reads: the session and a read transaction on it.
class ReadCall {
 public:
  LONG open() {
    const LONG error = session_.open();
    reading_.emplace(session_.db());
    return error;
  }
  // open(), then `key` resolved and checked for `needed` rights.
  LONG open_on(HKEY key, DWORD needed, KeyRow* row) {
    const LONG error = open();
    return error != ERROR_SUCCESS ? error : resolve_for(session_, key, needed, row);
  }
  const Session& session() const { return session_; }

 private:
  Session session_;
  std::optional<ReadTransaction> reading_;
};

// Follows `parts` below `row`.
LONG walk(sqlite3* db, const std::vector<std::string>& parts, KeyRow* row) {
  for (const std::string& part : parts) {
    const LONG error = load_child(db, row->id, part, row);
    if (error != ERROR_SUCCESS) return error;
  }
  return ERROR_SUCCESS;
}

// Copies `name` with its NUL into a buffer of *size bytes.
LONG give_name(const std::string& name, char* out, DWORD* size) {
  if (out == nullptr || size == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  if (name.size() + 1 > *size) return ERROR_MORE_DATA;
  memcpy(out, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

bool is_text_type(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Hands out a value as RegQueryValueExA does.
LONG give_value(DWORD stored_type, const std::string& bytes, DWORD* type, BYTE* data, DWORD* size) {
  if (data != nullptr && size == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  if (type != nullptr) *type = stored_type;
  const auto length = static_cast<DWORD>(bytes.size());
  if (data == nullptr) {
    if (size != nullptr) *size = length;
    return ERROR_SUCCESS;
  }
  if (*size < length) {
    *size = length;
    return ERROR_MORE_DATA;
  }
  memcpy(data, bytes.data(), bytes.size());
  // Text stored without its NUL still reads as a terminated text when the
  // buffer has room, so that a caller cannot run past it.
  if (is_text_type(stored_type) && length < *size && (length == 0 || bytes.back() != '\0')) {
    data[length] = 0;
  }
  *size = length;
  return ERROR_SUCCESS;
}

}  // namespace

// ---- Keys ----

LONG RegOpenKeyExA(HKEY key, const char* sub, DWORD options, DWORD access, HKEY* out) {
  (void)options;
  if (out == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  *out = nullptr;
  std::vector<std::string> parts;
  LONG error = split_key_path(sub, &parts);
  ReadCall call;
  if (error == ERROR_SUCCESS) error = call.open();
  const Session& session = call.session();
  KeyRow row;
  DWORD rights = 0;
  if (error == ERROR_SUCCESS) error = resolve(session, key, &row, &rights);
  if (error == ERROR_SUCCESS) error = walk(session.db(), parts, &row);
  if (error != ERROR_SUCCESS) return error;
  const DWORD wanted = requested_rights(access);
  if ((wanted & ~effective_rights(row, session.uid())) != 0)
    return static_cast<LONG>(ERROR_ACCESS_DENIED);
  *out = make_key_handle(session, row.id, wanted);
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, const char* sub, DWORD reserved, char* cls, DWORD options,
                     DWORD access, SECURITY_ATTRIBUTES* security, HKEY* out, DWORD* disposition) {
  (void)reserved;
  (void)cls;
  if (out == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  *out = nullptr;
  const auto* given = security != nullptr
                          ? static_cast<const RegKeySecurity*>(security->lpSecurityDescriptor)
                          : nullptr;
  if (given != nullptr && given->entry_count > REG_SECURITY_MAX_ENTRIES) {
    return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  }
  std::vector<std::string> parts;
  LONG error = split_key_path(sub, &parts);
  WriteCall call;
  if (error == ERROR_SUCCESS) error = call.begin();
  if (error != ERROR_SUCCESS) return error;
  const Session& session = call.session();
  KeyRow row;
  DWORD rights = 0;
  if ((error = resolve(session, key, &row, &rights)) != ERROR_SUCCESS) return error;
  size_t at = 0;
  bool through_handle = true;  // `row` is still the key of the handle itself
  for (; at < parts.size(); ++at) {
    KeyRow child;
    error = load_child(session.db(), row.id, parts[at], &child);
    if (error == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) break;
    if (error != ERROR_SUCCESS) return error;
    row = child;
    through_handle = false;
  }
  const bool creating = at < parts.size();
  const bool make_volatile = (options & REG_OPTION_VOLATILE) != 0;
  if (creating) {
    const DWORD parent_rights = through_handle ? rights : effective_rights(row, session.uid());
    if ((parent_rights & KEY_CREATE_SUB_KEY) == 0) return static_cast<LONG>(ERROR_ACCESS_DENIED);
    if (row.is_volatile && !make_volatile) return ERROR_CHILD_MUST_BE_VOLATILE;
  }
  const std::string given_acl = given != nullptr ? acl_text(*given) : std::string();
  for (; at < parts.size(); ++at) {
    KeyRow child;
    error = insert_key(session.db(), &row, parts[at], session.uid(),
                       given != nullptr ? given_acl : row.acl,
                       make_volatile ? session.boot().c_str() : nullptr, &child);
    if (error != ERROR_SUCCESS) return error;
    row = child;
  }
  const DWORD wanted = requested_rights(access);
  if ((wanted & ~effective_rights(row, session.uid())) != 0)
    return static_cast<LONG>(ERROR_ACCESS_DENIED);
  if (creating && (error = call.commit()) != ERROR_SUCCESS) return error;
  if (disposition != nullptr)
    *disposition = creating ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *out = make_key_handle(session, row.id, wanted);
  return ERROR_SUCCESS;
}

LONG RegDeleteKeyA(HKEY key, const char* sub) {
  if (sub == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  std::vector<std::string> parts;
  LONG error = split_key_path(sub, &parts);
  WriteCall call;
  if (error == ERROR_SUCCESS) error = call.begin();
  if (error != ERROR_SUCCESS) return error;
  const Session& session = call.session();
  KeyRow row;
  DWORD rights = 0;
  if ((error = resolve(session, key, &row, &rights)) != ERROR_SUCCESS) return error;
  if ((error = walk(session.db(), parts, &row)) != ERROR_SUCCESS) return error;
  if (row.hive || (effective_rights(row, session.uid()) & DELETE) == 0) {
    return static_cast<LONG>(ERROR_ACCESS_DENIED);
  }
  {
    Statement children(session.db(), "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
    children.bind(1, row.id);
    const int rc = children.step();
    if (rc == SQLITE_ROW) return static_cast<LONG>(ERROR_ACCESS_DENIED);  // subkeys go first
    if (rc != SQLITE_DONE) return error_of_sqlite(rc);
  }
  Statement drop(session.db(), "DELETE FROM keys WHERE id = ?1");  // its values follow
  drop.bind(1, row.id);
  const int rc = drop.step();
  if (rc != SQLITE_DONE) return error_of_sqlite(rc);
  return call.commit();
}

LONG RegCloseKey(HKEY key) {
  if (is_predefined(key)) return ERROR_SUCCESS;
  if (key_object(key) == nullptr) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  CloseHandle(reinterpret_cast<HANDLE>(key));
  return ERROR_SUCCESS;
}

// ---- Values ----

LONG RegSetValueExA(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size) {
  (void)reserved;
  if (data == nullptr && size != 0) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  WriteCall call;
  KeyRow row;
  LONG error = call.begin_on(key, KEY_SET_VALUE, &row);
  if (error != ERROR_SUCCESS) return error;
  const Session& session = call.session();
  {
    Statement store(
        session.db(),
        "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
        "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
    store.bind(1, row.id)
        .bind_text(2, name != nullptr ? name : "")
        .bind(3, type)
        .bind_blob(4, data, size);
    const int rc = store.step();
    if (rc != SQLITE_DONE) return error_of_sqlite(rc);
  }
  return call.commit();
}

LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size) {
  (void)reserved;
  if (data != nullptr && size == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  ReadCall call;
  KeyRow row;
  LONG error = call.open_on(key, KEY_QUERY_VALUE, &row);
  if (error != ERROR_SUCCESS) return error;
  const Session& session = call.session();
  Statement query(session.db(), "SELECT type, data FROM vals WHERE key = ?1 AND name = ?2");
  query.bind(1, row.id).bind_text(2, name != nullptr ? name : "");
  const int rc = query.step();
  if (rc == SQLITE_DONE) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  if (rc != SQLITE_ROW) return error_of_sqlite(rc);
  return give_value(static_cast<DWORD>(query.column_int(0)), query.column_blob(1), type, data,
                    size);
}

LONG RegDeleteValueA(HKEY key, const char* name) {
  WriteCall call;
  KeyRow row;
  LONG error = call.begin_on(key, KEY_SET_VALUE, &row);
  if (error != ERROR_SUCCESS) return error;
  const Session& session = call.session();
  {
    Statement drop(session.db(), "DELETE FROM vals WHERE key = ?1 AND name = ?2");
    drop.bind(1, row.id).bind_text(2, name != nullptr ? name : "");
    const int rc = drop.step();
    if (rc != SQLITE_DONE) return error_of_sqlite(rc);
  }
  if (sqlite3_changes(session.db()) == 0) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  return call.commit();
}

// ---- Enumeration ----

LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* name_size, DWORD* reserved, char* cls,
                   DWORD* cls_size, FILETIME* last_write) {
  (void)reserved;
  (void)cls;
  (void)cls_size;
  (void)last_write;
  ReadCall call;
  KeyRow row;
  LONG error = call.open_on(key, KEY_ENUMERATE_SUB_KEYS, &row);
  if (error != ERROR_SUCCESS) return error;
  const Session& session = call.session();
  Statement list(session.db(),
                 "SELECT name FROM keys WHERE parent = ?1 ORDER BY name LIMIT 1 OFFSET ?2");
  list.bind(1, row.id).bind(2, index);
  const int rc = list.step();
  if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (rc != SQLITE_ROW) return error_of_sqlite(rc);
  return give_name(list.column_text(0), name, name_size);
}

LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* name_size, DWORD* reserved,
                   DWORD* type, BYTE* data, DWORD* data_size) {
  (void)reserved;
  ReadCall call;
  KeyRow row;
  LONG error = call.open_on(key, KEY_QUERY_VALUE, &row);
  if (error != ERROR_SUCCESS) return error;
  const Session& session = call.session();
  Statement list(
      session.db(),
      "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY rowid LIMIT 1 OFFSET ?2");
  list.bind(1, row.id).bind(2, index);
  const int rc = list.step();
  if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (rc != SQLITE_ROW) return error_of_sqlite(rc);
  if ((error = give_name(list.column_text(0), name, name_size)) != ERROR_SUCCESS) return error;
  return give_value(static_cast<DWORD>(list.column_int(1)), list.column_blob(2), type, data,
                    data_size);
}

// ---- Key security ----

LONG RegSetKeySecurity(HKEY key, DWORD information, const RegKeySecurity* security) {
  if (security == nullptr || security->entry_count > REG_SECURITY_MAX_ENTRIES) {
    return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  }
  if (is_predefined(key)) return static_cast<LONG>(ERROR_ACCESS_DENIED);
  const bool set_list = (information & DACL_SECURITY_INFORMATION) != 0;
  const bool set_owner = (information & OWNER_SECURITY_INFORMATION) != 0;
  const DWORD needed = (set_list ? WRITE_DAC : 0) | (set_owner ? WRITE_OWNER : 0);
  WriteCall call;
  KeyRow row;
  LONG error = call.begin_on(key, needed, &row);
  if (error != ERROR_SUCCESS) return error;
  const Session& session = call.session();
  if (set_owner && security->owner != session.uid() && session.uid() != 0)
    return kErrorInvalidOwner;
  Statement update(session.db(), "UPDATE keys SET owner = ?2, acl = ?3 WHERE id = ?1");
  update.bind(1, row.id)
      .bind(2, set_owner ? security->owner : row.owner)
      .bind_text(3, set_list ? acl_text(*security) : row.acl);
  const int rc = update.step();
  if (rc != SQLITE_DONE) return error_of_sqlite(rc);
  return call.commit();
}

// ---- Internal ----

void win_registry_set_test_uid(int64_t uid) { g_test_uid.store(uid < 0 ? -1 : uid); }

void win_registry_reset() {
  CallLock lock;
  g_generation.fetch_add(1);
  if (t_depth == 1) close_connection(connection());
}
