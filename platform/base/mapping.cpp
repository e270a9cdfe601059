// File mappings, views and page protection in Win32 form over mmap and
// mprotect; mapping objects live in the handle table with a descriptor each.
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
#include <set>
#include <vector>

#include "platform/paths.h"
#include "handles.h"

namespace {

uint64_t join_words(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

uintptr_t round_down(uintptr_t value, uintptr_t page) { return value - value % page; }
uintptr_t round_up(uintptr_t value, uintptr_t page) { return round_down(value + page - 1, page); }

// ---- Mapping objects ----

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

struct MappingObject;
void forget_mapping(const MappingObject* mapping);

// A mapping object; its handle owns the descriptor that views map (a dup of
// the file's, or a memfd for anonymous memory).
struct MappingObject : WinObject {
  MappingObject() : WinObject(WinObjectKind::mapping) {}
  ~MappingObject() override { forget_mapping(this); }
  DWORD protect = 0;
  uint64_t size = 0;
  bool anonymous = false;
  FileId file;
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

// Guards the views and the list of live mapping objects. A mapping object
// is never released while it is held (its destructor takes it).
std::mutex g_lock;
std::set<const MappingObject*> g_mappings;
std::map<uintptr_t, View> g_views;  // by base address

void forget_mapping(const MappingObject* mapping) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_mappings.erase(mapping);
}

// The mapping object and descriptor behind `handle`; false with
// ERROR_INVALID_HANDLE.
bool mapping_of(HANDLE handle, std::shared_ptr<MappingObject>* mapping, int* fd) {
  WinHandleEntry entry;
  if (!win_handle_find(handle, &entry)) return false;
  if (entry.fd < 0 || entry.object == nullptr || entry.object->kind != WinObjectKind::mapping) {
    win_set_failure(ERROR_INVALID_HANDLE, EBADF);
    return false;
  }
  *mapping = std::static_pointer_cast<MappingObject>(entry.object);
  *fd = entry.fd;
  return true;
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
bool file_mapped_beyond_locked(const FileId& file, uint64_t size) {
  for (const MappingObject* mapping : g_mappings) {
    if (!mapping->anonymous && mapping->file == file && mapping->size > size) return true;
  }
  for (const auto& [base, view] : g_views) {
    if (!view.anonymous && view.file == file && view.file_end > size) return true;
  }
  return false;
}

int access_mode(int fd) { return fcntl(fd, F_GETFL) & O_ACCMODE; }

// ---- Mapping objects ----

// Anonymous memory of `size` bytes behind a descriptor of its own; -1 on
// failure.
int make_anonymous(MappingObject* mapping, uint64_t size) {
  if (size == 0) {
    win_set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return -1;
  }
  const int fd = memfd_create("zel-mapping", MFD_CLOEXEC);
  if (fd < 0) {
    win_fail_from_errno();
    return -1;
  }
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    win_fail_from_errno();
    close(fd);
    return -1;
  }
  mapping->anonymous = true;
  mapping->size = size;
  return fd;
}

// A mapping of the file behind `file`, with a descriptor of its own so that
// it outlives the file handle, as a Win32 mapping keeps its file open; -1 on
// failure.
int make_file_mapping(MappingObject* mapping, HANDLE file, uint64_t size) {
  WinHandleEntry source;
  if (!win_handle_find(file, &source)) return -1;
  if (source.fd < 0 || source.object == nullptr || source.object->kind != WinObjectKind::file) {
    win_set_failure(ERROR_INVALID_HANDLE, EBADF);
    return -1;
  }
  const int mode = access_mode(source.fd);
  if (mode == O_WRONLY || (mapping->protect == PAGE_READWRITE && mode != O_RDWR)) {
    win_set_failure(ERROR_ACCESS_DENIED, EACCES);
    return -1;
  }
  struct stat info;
  if (fstat(source.fd, &info) != 0) {
    win_fail_from_errno();
    return -1;
  }
  const uint64_t file_size = static_cast<uint64_t>(info.st_size);
  if (size == 0) size = file_size;
  if (size == 0 || (size > file_size && mapping->protect != PAGE_READWRITE)) {
    win_set_failure(ERROR_FILE_INVALID, EINVAL);
    return -1;
  }
  // A read-write mapping beyond the end grows the file, so that every byte
  // of a view has file behind it.
  if (size > file_size && ftruncate(source.fd, static_cast<off_t>(size)) != 0) {
    win_fail_from_errno();
    return -1;
  }
  const int fd = fcntl(source.fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    win_fail_from_errno();
    return -1;
  }
  mapping->size = size;
  mapping->file.device = info.st_dev;
  mapping->file.inode = info.st_ino;
  return fd;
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
    win_set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return false;
  }
  if (write && mapping_protect != PAGE_READWRITE) {
    win_set_failure(ERROR_ACCESS_DENIED, EACCES);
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
  std::shared_ptr<MappingObject> mapping;  // released after the lock
  int fd = -1;
  if (!mapping_of(handle, &mapping, &fd)) return nullptr;
  std::lock_guard<std::mutex> guard(g_lock);
  const uintptr_t page = win_page_size();
  if (offset % page != 0) {
    win_set_failure(ERROR_MAPPED_ALIGNMENT, EINVAL);
    return nullptr;
  }
  if (reinterpret_cast<uintptr_t>(base) % page != 0) {
    win_set_failure(ERROR_INVALID_ADDRESS, EINVAL);
    return nullptr;
  }
  if (offset >= mapping->size || bytes > mapping->size - offset) {
    win_set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return nullptr;
  }
  if (bytes == 0) bytes = static_cast<size_t>(mapping->size - offset);
  ViewMode mode;
  if (!view_mode(access, mapping->protect, &mode)) return nullptr;
  // A wished address never replaces what is mapped there already.
  const int flags = mode.flags | (base != nullptr ? MAP_FIXED_NOREPLACE : 0);
  void* view = mmap(base, bytes, mode.prot, flags, fd, static_cast<off_t>(offset));
  if (view == MAP_FAILED) {
    if (errno == EEXIST) {
      win_set_failure(ERROR_INVALID_ADDRESS, EEXIST);
    } else {
      win_fail_from_errno();
    }
    return nullptr;
  }
  if (base != nullptr && view != base) {  // a kernel that took the address as a hint only
    munmap(view, bytes);
    win_set_failure(ERROR_INVALID_ADDRESS, EEXIST);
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

}  // namespace

DWORD win_page_size() {
  static const DWORD page = static_cast<DWORD>(sysconf(_SC_PAGESIZE));
  return page;
}

// ---- Mappings ----

HANDLE CreateFileMappingA(HANDLE file, SECURITY_ATTRIBUTES* security, DWORD protect,
                          DWORD max_high, DWORD max_low, const char* name) {
  if (name != nullptr) {
    win_set_failure(ERROR_NOT_SUPPORTED, ENOSYS);
    return nullptr;
  }
  const DWORD page_protect = protect & ~SEC_COMMIT;
  if (page_protect != PAGE_READONLY && page_protect != PAGE_READWRITE &&
      page_protect != PAGE_WRITECOPY) {
    win_set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return nullptr;
  }
  auto mapping = std::make_shared<MappingObject>();
  mapping->protect = page_protect;
  const uint64_t size = join_words(max_high, max_low);
  const int fd = file == INVALID_HANDLE_VALUE ? make_anonymous(mapping.get(), size)
                                              : make_file_mapping(mapping.get(), file, size);
  if (fd < 0) return nullptr;
  if (security != nullptr && security->bInheritHandle != 0) {
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) & ~FD_CLOEXEC);
  }
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_mappings.insert(mapping.get());
  }
  HANDLE handle = win_handle_insert(fd, true, std::move(mapping));
  SetLastError(0);
  return handle;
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
    win_set_failure(ERROR_INVALID_ADDRESS, EINVAL);
    return 0;
  }
  if (munmap(const_cast<void*>(base), found->second.length) != 0) {
    win_fail_from_errno();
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
    win_set_failure(ERROR_INVALID_ADDRESS, EINVAL);
    return 0;
  }
  const uintptr_t end = bytes == 0 ? view_end : start + bytes;
  const uintptr_t first = round_down(start, win_page_size());
  if (msync(reinterpret_cast<void*>(first), end - first, MS_SYNC) != 0) {
    win_fail_from_errno();
    return 0;
  }
  return 1;
}

BOOL VirtualProtect(void* address, SIZE_T size, DWORD new_protect, DWORD* old_protect) {
  if (size == 0 || old_protect == nullptr) {
    win_set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return 0;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  const uintptr_t page = win_page_size();
  const uintptr_t start = reinterpret_cast<uintptr_t>(address);
  uintptr_t base = 0;
  View* view = view_holding(start, &base);
  if (view == nullptr || size > round_up(view->length, page) - (start - base)) {
    win_set_failure(ERROR_INVALID_ADDRESS, EINVAL);
    return 0;
  }
  const int prot = prot_for(new_protect, *view);
  if (prot < 0) {
    win_set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return 0;
  }
  const uintptr_t first = round_down(start, page);
  const uintptr_t end = round_up(start + size, page);
  if (mprotect(reinterpret_cast<void*>(first), end - first, prot) != 0) {
    win_fail_from_errno();
    return 0;
  }
  const size_t first_page = (first - base) / page;
  *old_protect = view->page_protect[first_page];
  for (size_t i = first_page; i < (end - base) / page; i++) view->page_protect[i] = new_protect;
  return 1;
}

bool win_file_mapped_beyond(int fd, uint64_t size) {
  FileId id;
  if (!file_id_of(fd, &id)) return false;
  std::lock_guard<std::mutex> guard(g_lock);
  return file_mapped_beyond_locked(id, size);
}
