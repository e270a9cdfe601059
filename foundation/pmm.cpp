// Mapped-segment memory: file regions mapped through the platform's file
// mappings, segments that relocate the pointers of mapped images, and the
// marked blocks inside segments that the memory manager hands over.
#include "foundation/pmm.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/pfa.h"
#include "foundation/array.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/xarray.h"
#include "platform/mapping.h"

namespace {

constexpr int32_t SEGMENT_LIST_RELOC = 8;

// Segments sorted by view address, without overlaps. While the list changes
// it is busy: its own growth reaches the memory manager, which asks
// pmm_find_segment, and must not look into a list half moved.
void** g_segments = nullptr;
int g_list_busy = 0;
int g_force_relocation = 0;
int g_page_offset = 0;
int32_t g_page_size = 0;

// ---- Block marks ----

uint32_t load32(const unsigned char* at) {
  uint32_t value;
  memcpy(&value, at, sizeof value);
  return value;
}

unsigned char* bytes_of(void* pointer) { return static_cast<unsigned char*>(pointer); }

int32_t user_size_of(void* pointer) {
  int32_t size;
  memcpy(&size, bytes_of(pointer) - PMM_BLOCK_HEAD_SIZE, sizeof size);
  return size;
}

unsigned char* released_mark_of(void* pointer) {
  return bytes_of(pointer) + user_size_of(pointer) + sizeof PMM_BLOCK_TAIL_MAGIC;
}

PmmSegment* segment_at(int32_t index) { return static_cast<PmmSegment*>(g_segments[index]); }

// Inside a segment a block's head and tail must lie in the segment's view:
// marks read from outside it could leave the mapping.
const PmmSegment* segment_holding(void* pointer) {
  return static_cast<const PmmSegment*>(pmm_find_segment(pointer));
}
bool head_in_segment(const PmmSegment* segment, void* pointer) {
  return segment == nullptr ||
         reinterpret_cast<uintptr_t>(pointer) - reinterpret_cast<uintptr_t>(segment->view) >=
             static_cast<uintptr_t>(PMM_BLOCK_HEAD_SIZE);
}
bool tail_in_segment(const PmmSegment* segment, void* pointer, int32_t size) {
  if (segment == nullptr) return true;
  const uintptr_t end = reinterpret_cast<uintptr_t>(segment->view) + segment->size;
  const uintptr_t at = reinterpret_cast<uintptr_t>(pointer);
  return end - at >= static_cast<uintptr_t>(size) + PMM_BLOCK_TAIL_SIZE;
}

// Both magic words in place; the size word and the tail are believed only
// behind a sound head.
bool marks_in_place(void* pointer) {
  const PmmSegment* segment = segment_holding(pointer);
  if (!head_in_segment(segment, pointer) ||
      load32(bytes_of(pointer) - sizeof PMM_BLOCK_HEAD_MAGIC) != PMM_BLOCK_HEAD_MAGIC) {
    return false;
  }
  const int32_t size = user_size_of(pointer);
  if (size < 0 || !tail_in_segment(segment, pointer, size)) return false;
  return load32(bytes_of(pointer) + size) == PMM_BLOCK_TAIL_MAGIC;
}

[[noreturn]] void crazy_pointer() {
  printf("Crazy PMM pointer\n");
  mem_fatal_exit();
}

void fill_released(void* pointer, int32_t size) {
  unsigned char* data = bytes_of(pointer);
  if (size < PMM_FILL_WHOLE_BELOW) {
    memset(data, GETMEM_FILL_BYTE, static_cast<size_t>(size));
    return;
  }
  memset(data, GETMEM_FILL_BYTE, PMM_FILL_EDGE);
  memset(data + size - PMM_FILL_EDGE, GETMEM_FILL_BYTE, PMM_FILL_EDGE);
}

// ---- The segment list ----

int32_t segment_count() { return g_segments != nullptr ? XAR_COUNT(&g_segments) : 0; }

uintptr_t address_of(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

int compare_view(const void* key, const void* element) {
  const uintptr_t view = address_of(static_cast<const PmmSegment*>(element)->view);
  const uintptr_t address = address_of(key);
  return address < view ? -1 : address > view ? 1 : 0;
}

int compare_holding(const void* key, const void* element) {
  const auto* segment = static_cast<const PmmSegment*>(element);
  const uintptr_t view = address_of(segment->view);
  const uintptr_t address = address_of(key);
  if (address < view) return -1;
  return address - view >= static_cast<uintptr_t>(segment->size) ? 1 : 0;
}

// The list index of `segment`, or -1.
int32_t listed_index(const PmmSegment* segment) {
  int32_t index = 0;
  if (!bsearch_ptrs(segment_count(), compare_view, segment->view, g_segments, &index)) return -1;
  return segment_at(index) == segment ? index : -1;
}

// `first` (whose view is not above the other's) reaches into `second`.
bool overlap_reported(const PmmSegment* first, const PmmSegment* second) {
  if (address_of(second->view) - address_of(first->view) >=
      static_cast<uintptr_t>(first->size)) {
    return false;
  }
  // The report's words are 32 bits wide: the views print by their low half.
  zel_report_fatal("pmm_assert_segment_overlap", "Segment overlap detected %X(%d) %X(%d)",
                   static_cast<unsigned>(address_of(first->view)), first->size,
                   static_cast<unsigned>(address_of(second->view)), second->size);
  return true;
}

bool insert_segment(PmmSegment* segment) {
  const int32_t count = segment_count();
  int32_t index = 0;
  bsearch_ptrs(count, compare_view, segment->view, g_segments, &index);
  if (index > 0 && overlap_reported(segment_at(index - 1), segment)) return false;
  if (index < count && overlap_reported(segment, segment_at(index))) return false;
  g_list_busy = 1;
  if (g_segments == nullptr) {
    g_segments = static_cast<void**>(xar_alloc(0, sizeof(void*), SEGMENT_LIST_RELOC));
  }
  void* entry = segment;
  xar_insert(&g_segments, index, 1, &entry);
  g_list_busy = 0;
  return true;
}

void remove_segment(int32_t index) {
  g_list_busy = 1;
  xar_remove(&g_segments, index, 1);
  g_list_busy = 0;
}

// ---- Relocation ----

// Every address of the table names a whole pointer cell of the image as it
// expects to live at `requested`; anything else would move memory outside
// the segment.
bool relocation_in_image(const intptr_t* table, uintptr_t requested, int32_t size) {
  if (table == nullptr) return true;
  const intptr_t count = table[0];
  if (count < 0) return false;
  for (intptr_t i = 1; i <= count; i++) {
    const uintptr_t offset = static_cast<uintptr_t>(table[i]) - requested;
    if (size < static_cast<int32_t>(sizeof(void*)) ||
        offset > static_cast<uintptr_t>(size) - sizeof(void*)) {
      return false;
    }
  }
  return true;
}

// The table's addresses move by delta, then the pointers stored there.
void relocate(intptr_t* table, uintptr_t delta) {
  if (table == nullptr) return;
  const intptr_t count = table[0];
  for (intptr_t i = 1; i <= count; i++) {
    table[i] = static_cast<intptr_t>(static_cast<uintptr_t>(table[i]) + delta);
  }
  for (intptr_t i = 1; i <= count; i++) {
    auto* cell = reinterpret_cast<unsigned char*>(table[i]);
    uintptr_t pointer;
    memcpy(&pointer, cell, sizeof pointer);
    pointer += delta;
    memcpy(cell, &pointer, sizeof pointer);
  }
}

// ---- Regions ----

// The result code of a failed system call, from the run-time error number.
int code_of_errno(int error_number) {
  switch (error_number) {
    case EACCES:
      return PMM_E_ACCESS;
    case ENOMEM:
      return PMM_E_NO_MEMORY;
    case EINVAL:
    case EBADF:
      return PMM_E_BAD_ARG;
    default:
      return PMM_E_SYSTEM;
  }
}

// The descriptor of an open file: the record's own, else its stream's.
int descriptor_of(ZelFile* file, int* fd) {
  if (file == nullptr || file->magic != ZEL_FILE_MAGIC || !file->open) return PMM_E_NOT_OPEN;
  // An open directory holds its entry list where a file holds its stream.
  if (file->obj_type == PFA_OBJ_DIRECTORY) return PMM_E_NOT_OPEN;
  if (file->fid >= 0) {
    *fd = file->fid;
    return PMM_OK;
  }
  FILE* stream = static_cast<FILE*>(file->stream);
  if (stream == nullptr) return PMM_E_NOT_OPEN;
  fflush(stream);  // pending output reaches the file before the descriptor is used
  errno = 0;
  *fd = fileno(stream);
  return *fd >= 0 ? PMM_OK : code_of_errno(errno);
}

// The operating-system handle of a descriptor, or a result code.
int handle_of(int fd, HANDLE* handle) {
  *handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  return *handle != INVALID_HANDLE_VALUE ? PMM_OK : code_of_errno(errno);
}

DWORD page_protection(int access, int flags) {
  if (access == PMM_ACCESS_NONE) return PAGE_NOACCESS;
  if (access == PMM_ACCESS_READ) return PAGE_READONLY;
  return flags == PMM_READ_WRITE ? PAGE_READWRITE : PAGE_WRITECOPY;
}

}  // namespace

// ---- Blocks, as the memory manager hands them over ----

void* pmm_find_segment(const void* pointer) {
  if (g_list_busy) return nullptr;
  int32_t index = 0;
  if (!bsearch_ptrs(segment_count(), compare_holding, pointer, g_segments, &index)) {
    return nullptr;
  }
  return segment_at(index);
}

void pmm_release(void* pointer) {
  if (pointer == nullptr) return;
  if (!marks_in_place(pointer)) crazy_pointer();
  fill_released(pointer, user_size_of(pointer));
  unsigned char* mark = released_mark_of(pointer);
  uint16_t released;
  memcpy(&released, mark, sizeof released);
  if (released == PMM_BLOCK_RELEASED) {
    zel_report_fatal("pmm_release", "Attempt to free released block");
  }
  memcpy(mark, &PMM_BLOCK_RELEASED, sizeof PMM_BLOCK_RELEASED);
}

void* pmm_relocmem(void* pointer, int32_t size) {
  if (pointer == nullptr) return getmem(size);
  // The size word is trusted only behind sound marks.
  if (!marks_in_place(pointer)) crazy_pointer();
  const int32_t old_size = user_size_of(pointer);
  void* moved = getmem(size);
  const int32_t keep = old_size < size ? old_size : size;
  if (moved != nullptr && keep > 0) memcpy(moved, pointer, static_cast<size_t>(keep));
  pmm_release(pointer);
  return moved;
}

int pmm_check_block(void* pointer, int verbose) {
  const int good = pointer != nullptr && marks_in_place(pointer);
  if (verbose) {
    printf("PMM block : User pointer - %lu ", static_cast<unsigned long>(address_of(pointer)));
    printf(good ? "looks good\n" : "LOOKS BAD\n");
    if (pointer != nullptr) {
      printf("\tHeader starts at\t%lu\n",
             static_cast<unsigned long>(address_of(bytes_of(pointer) - PMM_BLOCK_HEAD_SIZE)));
      // A head in front of the segment is not read: it may lie outside the mapping.
      const bool head_readable = head_in_segment(segment_holding(pointer), pointer);
      const uint32_t size = head_readable ? static_cast<uint32_t>(user_size_of(pointer)) : 0;
      printf("\tNumber of user bytes \t%lu\n", static_cast<unsigned long>(size));
    }
  }
  return good;
}

// ---- Segments ----

PmmSegment* pmm_new_segment(PmmRegion* region, intptr_t* relocation, void* data,
                            PmmSegmentCallback callback) {
  if ((data == nullptr) != (callback == nullptr)) {
    zel_report_fatal("pmm_new_segment", "Bad arg(s)");
    return nullptr;
  }
  void* view = nullptr;
  int32_t size = 0;
  void* requested = nullptr;
  if (pmm_region_info(region, &view, &size, &requested, nullptr) != PMM_OK) return nullptr;
  if (view != requested || g_force_relocation) {
    if (!relocation_in_image(relocation, address_of(requested), size)) {
      zel_report_fatal("pmm_new_segment", "Bad arg(s)");
      return nullptr;
    }
    relocate(relocation, address_of(view) - address_of(requested));
  }
  auto* segment = static_cast<PmmSegment*>(getmem(sizeof(PmmSegment)));
  segment->magic = PMM_SEGMENT_MAGIC;
  segment->region = region;
  segment->view = static_cast<char*>(view);
  segment->size = size;
  segment->requested = static_cast<char*>(requested);
  segment->relocation = relocation;
  segment->callback_data = data;
  segment->callback = callback;
  if (!insert_segment(segment)) {
    segment->magic = 0;
    rlsmem(segment);
    return nullptr;
  }
  return segment;
}

void pmm_delete_segment(PmmSegment** segment) {
  if (segment == nullptr || !pmm_assert_segment(*segment, 1)) return;
  PmmSegment* record = *segment;
  remove_segment(listed_index(record));
  if (record->callback != nullptr) record->callback(&record->callback_data);
  record->magic = 0;
  rlsmem(record);
  *segment = nullptr;
}

int pmm_assert_segment(const PmmSegment* segment, int listed) {
  if (segment == nullptr || segment->magic != PMM_SEGMENT_MAGIC) {
    zel_report_fatal("pmm_assert_segment", "Bad handle");
    return 0;
  }
  if (listed && listed_index(segment) < 0) {
    zel_report_fatal("pmm_assert_segment", "Segment is missing in the segment list");
    return 0;
  }
  return 1;
}

// ---- Regions ----

PmmRegion* pmm_new_region() {
  auto* region = static_cast<PmmRegion*>(getmem(sizeof(PmmRegion)));
  region->magic = PMM_REGION_MAGIC;
  return region;
}

void pmm_free_region(PmmRegion** region) {
  if (region == nullptr || !pmm_assert_region(*region, 0)) return;
  (*region)->magic = 0;
  rlsmem(*region);
  *region = nullptr;
}

int pmm_assert_region(const PmmRegion* region, int in_use) {
  if (region == nullptr || region->magic != PMM_REGION_MAGIC) {
    zel_report_fatal("pmm_assert_region", "Bad region handle");
    return 0;
  }
  if (region->in_use != in_use) {
    zel_report_fatal("pmm_assert_region", "The region is %s.",
                     region->in_use ? "in use" : "not mapped");
    return 0;
  }
  return 1;
}

int pmm_map_file(PmmRegion* region, void* requested, int32_t size, int flags, ZelFile* file,
                 int32_t offset) {
  HANDLE file_handle = nullptr;
  int fd = -1;
  int code = descriptor_of(file, &fd);
  if (code != PMM_OK) return code;
  if (!pmm_assert_region(region, 0) || !pmm_assert_flags(flags)) return PMM_E_BAD_ARG;
  if (size <= 0 || offset < 0) return PMM_E_BAD_ARG;
  // The view lands a page away from where the image expects to live, which
  // makes every segment of it relocate.
  char* address = static_cast<char*>(requested);
  if (address != nullptr && g_page_offset) address += pmm_page_size();
  code = handle_of(fd, &file_handle);
  if (code != PMM_OK) return code;
  // The mapping reaches to the end of the view, so that an offset view fits.
  const uint64_t end = static_cast<uint64_t>(offset) + static_cast<uint64_t>(size);
  HANDLE mapping = CreateFileMappingA(file_handle, nullptr, PAGE_READWRITE | SEC_COMMIT,
                                      static_cast<DWORD>(end >> 32), static_cast<DWORD>(end),
                                      nullptr);
  if (mapping == nullptr) return code_of_errno(errno);
  const DWORD access = flags == PMM_READ_WRITE ? FILE_MAP_ALL_ACCESS : FILE_MAP_COPY;
  void* view = MapViewOfFileEx(mapping, access, 0, static_cast<DWORD>(offset),
                               static_cast<SIZE_T>(size), address);
  if (view == nullptr) {
    const int error_number = errno;
    CloseHandle(mapping);
    return code_of_errno(error_number);
  }
  region->mapping = mapping;
  region->view = view;
  region->requested = requested;
  region->size = size;
  region->flags = flags;
  region->in_use = 1;
  return PMM_OK;
}

int pmm_unmap_region(PmmRegion* region) {
  if (!pmm_assert_region(region, 1)) return PMM_E_BAD_ARG;
  int code = PMM_OK;
  if (!UnmapViewOfFile(region->view)) code = code_of_errno(errno);
  if (!CloseHandle(region->mapping) && code == PMM_OK) code = code_of_errno(errno);
  region->mapping = nullptr;
  region->view = nullptr;
  region->in_use = 0;
  return code;
}

int pmm_protect_region(PmmRegion* region, void* address, int32_t size, int access) {
  if (!pmm_assert_region(region, 1) || !pmm_assert_acc_value(access)) return PMM_E_BAD_ARG;
  char* view = static_cast<char*>(region->view);
  char* start = address != nullptr ? static_cast<char*>(address) : view;
  const int32_t bytes = address != nullptr ? size : region->size;
  const uintptr_t skip = address_of(start) - address_of(view);
  if (address_of(start) < address_of(view) || bytes < 0 ||
      skip + static_cast<uintptr_t>(bytes) > static_cast<uintptr_t>(region->size)) {
    zel_report_fatal("pmm_protect_region", "Sub-region is out of range");
    return PMM_E_RANGE;
  }
  DWORD previous = 0;
  if (!VirtualProtect(start, static_cast<SIZE_T>(bytes), page_protection(access, region->flags),
                      &previous)) {
    return code_of_errno(errno);
  }
  return PMM_OK;
}

int pmm_region_info(const PmmRegion* region, void** view, int32_t* size, void** requested,
                    int* flags) {
  if (!pmm_assert_region(region, 1)) return PMM_E_BAD_ARG;
  if (view != nullptr) *view = region->view;
  if (size != nullptr) *size = region->size;
  if (requested != nullptr) *requested = region->requested;
  if (flags != nullptr) *flags = region->flags;
  return PMM_OK;
}

int pmm_set_file_size(ZelFile* file, int32_t size) {
  int fd = -1;
  int code = descriptor_of(file, &fd);
  if (code != PMM_OK) return code;
  if (size < 0) return PMM_E_BAD_ARG;
  HANDLE handle = nullptr;
  code = handle_of(fd, &handle);
  if (code != PMM_OK) return code;
  LONG position_high = 0;
  const DWORD position = SetFilePointer(handle, 0, &position_high, FILE_CURRENT);
  if (position == INVALID_SET_FILE_POINTER && GetLastError() != 0) return code_of_errno(errno);
  if (SetFilePointer(handle, size, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
      GetLastError() != 0) {
    return code_of_errno(errno);
  }
  const BOOL done = SetEndOfFile(handle);
  const int error_number = errno;
  // The file position stays where it was, as a stream over it expects.
  SetFilePointer(handle, static_cast<LONG>(position), &position_high, FILE_BEGIN);
  return done ? PMM_OK : code_of_errno(error_number);
}

int32_t pmm_page_size() {
  if (g_page_size == 0) g_page_size = static_cast<int32_t>(win_page_size());
  return g_page_size;
}

void pmm_set_force_relocation(int on) { g_force_relocation = on; }
void pmm_set_page_offset(int on) { g_page_offset = on; }

int pmm_assert_flags(int flags) {
  if (flags == PMM_READ_WRITE || flags == PMM_COPY_ON_WRITE) return 1;
  zel_report_fatal("pmm_assert_flags", "Bad flags %d.", flags);
  return 0;
}

int pmm_assert_acc_value(int access) {
  if (access >= PMM_ACCESS_NONE && access <= PMM_ACCESS_READ_WRITE) return 1;
  zel_report_fatal("pmm_assert_acc_value", "Bad access value %X.", access);
  return 0;
}
