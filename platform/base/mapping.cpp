// File mappings, views and page protection in Win32 form over mmap, mprotect
// and ftruncate, with the few file handles that mappings are made from.
#include "platform/mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/paths.h"
#include "handles.h"

namespace {

// ---- Failures: the last-error word and errno together ----

void set_failure(DWORD error, int error_number) {
  SetLastError(error);
  errno = error_number;
}

DWORD error_of_errno(int error_number) {
  switch (error_number) {
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EFBIG:
      return ERROR_DISK_FULL;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:
      return ERROR_INVALID_NAME;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// The failure of the POSIX call just made, keeping its errno.
void fail_from_errno() {
  const int error_number = errno;
  set_failure(error_of_errno(error_number), error_number);
}

uint64_t join_words(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

uintptr_t round_down(uintptr_t value, uintptr_t page) { return value - value % page; }
uintptr_t round_up(uintptr_t value, uintptr_t page) { return round_down(value + page - 1, page); }

// ---- The handle table ----

enum class HandleKind { file, mapping };

// The file a descriptor refers to, so that views and mappings of one file can
// be found from any handle of it.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId& other) const {
    return device == other.device && inode == other.inode;
  }
};

bool file_id_of(int fd, FileId* id) {
  struct stat info;
  if (fstat(fd, &info) != 0) return false;
  id->device = info.st_dev;
  id->inode = info.st_ino;
  return true;
}

// A file handle or a mapping object. Owned descriptors close with the object;
// a descriptor of the run-time library (_get_osfhandle) stays its owner's.
struct HandleObject {
  HandleKind kind = HandleKind::file;
  int fd = -1;
  bool owns_fd = false;
  // Mapping objects only.
  DWORD protect = 0;
  uint64_t size = 0;
  bool anonymous = false;
  FileId file;

  HandleObject() = default;
  HandleObject(const HandleObject&) = delete;
  HandleObject& operator=(const HandleObject&) = delete;
  ~HandleObject() {
    if (owns_fd && fd >= 0) close(fd);
  }
};

// One view: its length, kind, the file range it shows and the protection of
// each of its pages.
struct View {
  size_t length = 0;
  bool shared = false;
  bool anonymous = false;
  FileId file;
  uint64_t file_end = 0;
  std::vector<DWORD> page_protect;
};

std::mutex g_lock;
std::map<const void*, std::unique_ptr<HandleObject>> g_handles;
std::map<int, HandleObject*> g_borrowed;  // descriptor -> its _get_osfhandle handle
std::map<uintptr_t, View> g_views;        // by base address

HANDLE add_handle(std::unique_ptr<HandleObject> object) {
  HANDLE handle = object.get();
  g_handles.emplace(handle, std::move(object));
  return handle;
}

// The live object of `kind` behind `handle`, or NULL with ERROR_INVALID_HANDLE.
HandleObject* object_of(HANDLE handle, HandleKind kind) {
  const auto found = g_handles.find(handle);
  if (found == g_handles.end() || found->second->kind != kind ||
      fcntl(found->second->fd, F_GETFD) < 0) {
    set_failure(ERROR_INVALID_HANDLE, EBADF);
    return nullptr;
  }
  return found->second.get();
}

// The view that holds `address`, or NULL.
View* view_holding(uintptr_t address, uintptr_t* base) {
  auto after = g_views.upper_bound(address);
  if (after == g_views.begin()) return nullptr;
  auto view = std::prev(after);
  if (address >= view->first + view->second.length) return nullptr;
  *base = view->first;
  return &view->second;
}

// Does a mapping or a view of `file` reach beyond `size` bytes?
bool file_mapped_beyond(const FileId& file, uint64_t size) {
  for (const auto& [handle, object] : g_handles) {
    if (object->kind == HandleKind::mapping && !object->anonymous && object->file == file &&
        object->size > size) {
      return true;
    }
  }
  for (const auto& [base, view] : g_views) {
    if (!view.anonymous && view.file == file && view.file_end > size) return true;
  }
  return false;
}

int access_mode(int fd) { return fcntl(fd, F_GETFL) & O_ACCMODE; }

// ---- Mapping objects ----

// Anonymous memory of `size` bytes behind a descriptor of its own.
bool make_anonymous(HandleObject* mapping, uint64_t size) {
  if (size == 0) {
    set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return false;
  }
  mapping->fd = memfd_create("zel-mapping", MFD_CLOEXEC);
  if (mapping->fd < 0) {
    fail_from_errno();
    return false;
  }
  mapping->owns_fd = true;
  mapping->anonymous = true;
  if (ftruncate(mapping->fd, static_cast<off_t>(size)) != 0) {
    fail_from_errno();
    return false;
  }
  mapping->size = size;
  return true;
}

// A mapping of the file behind `file`; it keeps a descriptor of its own so
// that it outlives the file handle, as a Win32 mapping keeps its file open.
bool make_file_mapping(HandleObject* mapping, HANDLE file, uint64_t size) {
  const HandleObject* source = object_of(file, HandleKind::file);
  if (source == nullptr) return false;
  const int mode = access_mode(source->fd);
  if (mode == O_WRONLY || (mapping->protect == PAGE_READWRITE && mode != O_RDWR)) {
    set_failure(ERROR_ACCESS_DENIED, EACCES);
    return false;
  }
  struct stat info;
  if (fstat(source->fd, &info) != 0) {
    fail_from_errno();
    return false;
  }
  const uint64_t file_size = static_cast<uint64_t>(info.st_size);
  if (size == 0) size = file_size;
  if (size == 0 || (size > file_size && mapping->protect != PAGE_READWRITE)) {
    set_failure(ERROR_FILE_INVALID, EINVAL);
    return false;
  }
  // A read-write mapping beyond the end grows the file, so that every byte
  // of a view has file behind it.
  if (size > file_size && ftruncate(source->fd, static_cast<off_t>(size)) != 0) {
    fail_from_errno();
    return false;
  }
  mapping->fd = fcntl(source->fd, F_DUPFD_CLOEXEC, 0);
  if (mapping->fd < 0) {
    fail_from_errno();
    return false;
  }
  mapping->owns_fd = true;
  mapping->size = size;
  mapping->file.device = info.st_dev;
  mapping->file.inode = info.st_ino;
  return true;
}

// ---- Views ----

struct ViewMode {
  int prot;
  int flags;
  DWORD protect;  // the protection its pages start with
};

// The mmap protection and sharing for a view access; false when the access
// is unknown or the mapping does not allow it.
bool view_mode(DWORD access, DWORD mapping_protect, ViewMode* mode) {
  const bool write = (access & FILE_MAP_WRITE) != 0;
  const bool copy = !write && (access & FILE_MAP_COPY) != 0;
  const bool read = (access & FILE_MAP_READ) != 0;
  if (!write && !copy && !read) {
    set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return false;
  }
  if (write && mapping_protect != PAGE_READWRITE) {
    set_failure(ERROR_ACCESS_DENIED, EACCES);
    return false;
  }
  if (copy) {
    *mode = {PROT_READ | PROT_WRITE, MAP_PRIVATE, PAGE_WRITECOPY};
  } else if (write) {
    *mode = {PROT_READ | PROT_WRITE, MAP_SHARED, PAGE_READWRITE};
  } else {
    *mode = {PROT_READ, MAP_SHARED, PAGE_READONLY};
  }
  return true;
}

void* map_view(HANDLE handle, DWORD access, uint64_t offset, size_t bytes, void* base) {
  std::lock_guard<std::mutex> guard(g_lock);
  const HandleObject* mapping = object_of(handle, HandleKind::mapping);
  if (mapping == nullptr) return nullptr;
  const uintptr_t page = win_page_size();
  if (offset % page != 0) {
    set_failure(ERROR_MAPPED_ALIGNMENT, EINVAL);
    return nullptr;
  }
  if (reinterpret_cast<uintptr_t>(base) % page != 0) {
    set_failure(ERROR_INVALID_ADDRESS, EINVAL);
    return nullptr;
  }
  if (offset >= mapping->size || bytes > mapping->size - offset) {
    set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return nullptr;
  }
  if (bytes == 0) bytes = static_cast<size_t>(mapping->size - offset);
  ViewMode mode;
  if (!view_mode(access, mapping->protect, &mode)) return nullptr;
  // A wished address never replaces what is mapped there already.
  const int flags = mode.flags | (base != nullptr ? MAP_FIXED_NOREPLACE : 0);
  void* view = mmap(base, bytes, mode.prot, flags, mapping->fd, static_cast<off_t>(offset));
  if (view == MAP_FAILED) {
    if (errno == EEXIST) {
      set_failure(ERROR_INVALID_ADDRESS, EEXIST);
    } else {
      fail_from_errno();
    }
    return nullptr;
  }
  if (base != nullptr && view != base) {  // a kernel that took the address as a hint only
    munmap(view, bytes);
    set_failure(ERROR_INVALID_ADDRESS, EEXIST);
    return nullptr;
  }
  View& record = g_views[reinterpret_cast<uintptr_t>(view)];
  record.length = bytes;
  record.shared = mode.flags == MAP_SHARED;
  record.anonymous = mapping->anonymous;
  record.file = mapping->file;
  record.file_end = offset + bytes;
  record.page_protect.assign(round_up(bytes, page) / page, mode.protect);
  SetLastError(0);
  return view;
}

// The mprotect value for a page protection on a view; -1 when refused.
int prot_for(DWORD protect, const View& view) {
  switch (protect) {
    case PAGE_NOACCESS:
      return PROT_NONE;
    case PAGE_READONLY:
      return PROT_READ;
    case PAGE_READWRITE:
      return PROT_READ | PROT_WRITE;
    case PAGE_WRITECOPY:
      // A shared view cannot turn private: its writes would reach the file.
      return view.shared ? -1 : PROT_READ | PROT_WRITE;
    default:
      return -1;
  }
}

// ---- File handles ----

// open() flags for a creation disposition; false when it is unknown.
bool disposition_flags(DWORD disposition, int* flags) {
  switch (disposition) {
    case CREATE_NEW:
      *flags = O_CREAT | O_EXCL;
      return true;
    case CREATE_ALWAYS:
      *flags = O_CREAT | O_TRUNC;
      return true;
    case OPEN_EXISTING:
      *flags = 0;
      return true;
    case OPEN_ALWAYS:
      *flags = O_CREAT;
      return true;
    case TRUNCATE_EXISTING:
      *flags = O_TRUNC;
      return true;
    default:
      return false;
  }
}

int open_mode(DWORD access) {
  const bool read = (access & GENERIC_READ) != 0;
  const bool write = (access & GENERIC_WRITE) != 0;
  if (read && write) return O_RDWR;
  return write ? O_WRONLY : O_RDONLY;
}

// Opens `native`; for the "always" dispositions a file that was there
// already is told apart, as Win32 reports it.
int open_file(const char* native, int mode, int flags, mode_t permissions, bool* existed) {
  *existed = false;
  if ((flags & O_CREAT) != 0 && (flags & O_EXCL) == 0) {
    const int fd = open(native, mode | flags | O_EXCL | O_CLOEXEC, permissions);
    if (fd >= 0 || errno != EEXIST) return fd;
    *existed = true;
    flags &= ~O_CREAT;
  }
  return open(native, mode | flags | O_CLOEXEC, permissions);
}

}  // namespace

DWORD win_page_size() {
  static const DWORD page = static_cast<DWORD>(sysconf(_SC_PAGESIZE));
  return page;
}

// ---- Mappings ----

HANDLE CreateFileMappingA(HANDLE file, SECURITY_ATTRIBUTES* /*security*/, DWORD protect,
                          DWORD max_high, DWORD max_low, const char* name) {
  if (name != nullptr) {
    set_failure(ERROR_NOT_SUPPORTED, ENOSYS);
    return nullptr;
  }
  const DWORD page_protect = protect & ~SEC_COMMIT;
  if (page_protect != PAGE_READONLY && page_protect != PAGE_READWRITE &&
      page_protect != PAGE_WRITECOPY) {
    set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  auto mapping = std::make_unique<HandleObject>();
  mapping->kind = HandleKind::mapping;
  mapping->protect = page_protect;
  const uint64_t size = join_words(max_high, max_low);
  const bool made = file == INVALID_HANDLE_VALUE ? make_anonymous(mapping.get(), size)
                                                 : make_file_mapping(mapping.get(), file, size);
  if (!made) return nullptr;
  SetLastError(0);
  return add_handle(std::move(mapping));
}

void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offset_high, DWORD offset_low,
                    SIZE_T bytes) {
  return map_view(mapping, access, join_words(offset_high, offset_low), bytes, nullptr);
}

void* MapViewOfFileEx(HANDLE mapping, DWORD access, DWORD offset_high, DWORD offset_low,
                      SIZE_T bytes, void* base) {
  return map_view(mapping, access, join_words(offset_high, offset_low), bytes, base);
}

BOOL UnmapViewOfFile(const void* base) {
  std::lock_guard<std::mutex> guard(g_lock);
  const auto found = g_views.find(reinterpret_cast<uintptr_t>(base));
  if (found == g_views.end()) {
    set_failure(ERROR_INVALID_ADDRESS, EINVAL);
    return 0;
  }
  if (munmap(const_cast<void*>(base), found->second.length) != 0) {
    fail_from_errno();
    return 0;
  }
  g_views.erase(found);
  return 1;
}

BOOL FlushViewOfFile(const void* address, SIZE_T bytes) {
  std::lock_guard<std::mutex> guard(g_lock);
  const uintptr_t start = reinterpret_cast<uintptr_t>(address);
  uintptr_t base = 0;
  const View* view = view_holding(start, &base);
  const uintptr_t view_end = base + (view != nullptr ? view->length : 0);
  if (view == nullptr || bytes > view_end - start) {
    set_failure(ERROR_INVALID_ADDRESS, EINVAL);
    return 0;
  }
  const uintptr_t end = bytes == 0 ? view_end : start + bytes;
  const uintptr_t first = round_down(start, win_page_size());
  if (msync(reinterpret_cast<void*>(first), end - first, MS_SYNC) != 0) {
    fail_from_errno();
    return 0;
  }
  return 1;
}

BOOL VirtualProtect(void* address, SIZE_T size, DWORD new_protect, DWORD* old_protect) {
  if (size == 0 || old_protect == nullptr) {
    set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return 0;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  const uintptr_t page = win_page_size();
  const uintptr_t start = reinterpret_cast<uintptr_t>(address);
  uintptr_t base = 0;
  View* view = view_holding(start, &base);
  if (view == nullptr || size > round_up(view->length, page) - (start - base)) {
    set_failure(ERROR_INVALID_ADDRESS, EINVAL);
    return 0;
  }
  const int prot = prot_for(new_protect, *view);
  if (prot < 0) {
    set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return 0;
  }
  const uintptr_t first = round_down(start, page);
  const uintptr_t end = round_up(start + size, page);
  if (mprotect(reinterpret_cast<void*>(first), end - first, prot) != 0) {
    fail_from_errno();
    return 0;
  }
  const size_t first_page = (first - base) / page;
  *old_protect = view->page_protect[first_page];
  for (size_t i = first_page; i < (end - base) / page; i++) view->page_protect[i] = new_protect;
  return 1;
}

bool win_mapping_close_handle(HANDLE handle) {
  std::lock_guard<std::mutex> guard(g_lock);
  const auto found = g_handles.find(handle);
  if (found == g_handles.end()) return false;
  const HandleObject& object = *found->second;
  if (object.kind == HandleKind::file && !object.owns_fd) g_borrowed.erase(object.fd);
  g_handles.erase(found);
  return true;
}

// ---- File handles, as far as mappings need them ----
// The least of the Win32 file calls: opening, moving the position and
// setting the end, over open(), lseek() and ftruncate().

HANDLE CreateFileA(const char* name, DWORD access, DWORD /*share*/,
                   SECURITY_ATTRIBUTES* /*security*/, DWORD disposition, DWORD flags,
                   HANDLE /*template_file*/) {
  int open_flags = 0;
  if (name == nullptr || !disposition_flags(disposition, &open_flags)) {
    set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return INVALID_HANDLE_VALUE;
  }
  char native[4096];
  if (!win_to_native_path(name, native, sizeof native)) {
    set_failure(ERROR_PATH_NOT_FOUND, ENOENT);
    return INVALID_HANDLE_VALUE;
  }
  const mode_t permissions = (flags & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0644;
  bool existed = false;
  const int fd = open_file(native, open_mode(access), open_flags, permissions, &existed);
  if (fd < 0) {
    fail_from_errno();
    return INVALID_HANDLE_VALUE;
  }
  auto object = std::make_unique<HandleObject>();
  object->fd = fd;
  object->owns_fd = true;
  std::lock_guard<std::mutex> guard(g_lock);
  HANDLE handle = add_handle(std::move(object));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : 0);
  return handle;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method) {
  std::lock_guard<std::mutex> guard(g_lock);
  const HandleObject* object = object_of(file, HandleKind::file);
  if (object == nullptr) return INVALID_SET_FILE_POINTER;
  if (method > FILE_END) {
    set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return INVALID_SET_FILE_POINTER;
  }
  const int64_t move =
      distance_high != nullptr
          ? static_cast<int64_t>(join_words(static_cast<DWORD>(*distance_high),
                                            static_cast<DWORD>(distance)))
          : distance;
  int64_t from = 0;
  if (method == FILE_CURRENT) {
    from = lseek(object->fd, 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat info;
    from = fstat(object->fd, &info) == 0 ? info.st_size : -1;
  }
  if (from < 0) {
    fail_from_errno();
    return INVALID_SET_FILE_POINTER;
  }
  if (move < -from) {  // the position stays where it was
    set_failure(ERROR_NEGATIVE_SEEK, EINVAL);
    return INVALID_SET_FILE_POINTER;
  }
  const off_t position = lseek(object->fd, static_cast<off_t>(from + move), SEEK_SET);
  if (position < 0) {
    fail_from_errno();
    return INVALID_SET_FILE_POINTER;
  }
  const uint64_t value = static_cast<uint64_t>(position);
  if (distance_high != nullptr) *distance_high = static_cast<LONG>(value >> 32);
  SetLastError(0);
  return static_cast<DWORD>(value);
}

BOOL SetEndOfFile(HANDLE file) {
  std::lock_guard<std::mutex> guard(g_lock);
  const HandleObject* object = object_of(file, HandleKind::file);
  if (object == nullptr) return 0;
  if (access_mode(object->fd) == O_RDONLY) {
    set_failure(ERROR_ACCESS_DENIED, EACCES);
    return 0;
  }
  const off_t position = lseek(object->fd, 0, SEEK_CUR);
  FileId id;
  if (position < 0 || !file_id_of(object->fd, &id)) {
    fail_from_errno();
    return 0;
  }
  // Cutting under a view would leave pages without file behind them.
  if (file_mapped_beyond(id, static_cast<uint64_t>(position))) {
    set_failure(ERROR_USER_MAPPED_FILE, EACCES);
    return 0;
  }
  if (ftruncate(object->fd, position) != 0) {
    fail_from_errno();
    return 0;
  }
  return 1;
}

intptr_t _get_osfhandle(int fd) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (fd < 0 || fcntl(fd, F_GETFD) < 0) {
    set_failure(ERROR_INVALID_HANDLE, EBADF);
    return -1;
  }
  const auto found = g_borrowed.find(fd);
  if (found != g_borrowed.end()) return reinterpret_cast<intptr_t>(found->second);
  auto object = std::make_unique<HandleObject>();
  object->fd = fd;
  HandleObject* borrowed = object.get();
  add_handle(std::move(object));
  g_borrowed[fd] = borrowed;
  return reinterpret_cast<intptr_t>(borrowed);
}
