// File mappings and page protection as Win32 has them: mapping objects over a
// file handle or over anonymous (pagefile-backed) memory, views of them at a
// wished address, flushes and protection changes. File handles come from
// files.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/base.h"
#include "platform/files.h"

using SIZE_T = size_t;

// Every call below that fails sets the last-error word and also the run-time
// library's errno to the error number of the failure (EACCES, ENOMEM, EINVAL,
// EBADF...), as the C run-time reports it to code that maps errno.
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_INVALID_ADDRESS = 487;
constexpr DWORD ERROR_FILE_INVALID = 1006;
constexpr DWORD ERROR_MAPPED_ALIGNMENT = 1132;
constexpr DWORD ERROR_USER_MAPPED_FILE = 1224;

// The page size: views, file offsets and wished addresses are multiples of
// it, and protection changes whole pages.
DWORD win_page_size();

// ---- Mappings ----

// Page protection values (mappings and VirtualProtect) and section flags.
constexpr DWORD PAGE_NOACCESS = 0x01;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD PAGE_WRITECOPY = 0x08;
constexpr DWORD SEC_COMMIT = 0x08000000;

// View access.
constexpr DWORD FILE_MAP_COPY = 0x0001;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;

// A mapping object of `max_high`:`max_low` bytes. Over a file handle, a size
// of 0 means the file's size (an empty file is refused, ERROR_FILE_INVALID);
// a read-write mapping larger than the file grows the file to its size, other
// mappings must fit in the file (ERROR_FILE_INVALID). With
// INVALID_HANDLE_VALUE the mapping is anonymous memory of that size (0
// refused). `protect` is PAGE_READONLY, PAGE_READWRITE or PAGE_WRITECOPY,
// optionally with SEC_COMMIT; a read-write mapping needs a handle open for
// reading and writing (else ERROR_ACCESS_DENIED). Named mappings are not
// supported (ERROR_NOT_SUPPORTED). The mapping keeps the file open after the
// file handle is closed. Returns the mapping handle, or NULL.
HANDLE CreateFileMappingA(HANDLE file, SECURITY_ATTRIBUTES* security, DWORD protect,
                          DWORD max_high, DWORD max_low, const char* name);

// A view of `bytes` bytes (0: to the end of the mapping) from the offset
// `offset_high`:`offset_low` (a multiple of the page size, else
// ERROR_MAPPED_ALIGNMENT). Access FILE_MAP_WRITE or FILE_MAP_ALL_ACCESS maps
// read-write and shared with the file (the mapping must be read-write, else
// ERROR_ACCESS_DENIED), FILE_MAP_READ read-only, FILE_MAP_COPY copy on write:
// writes stay private to the view. A view outside the mapping is refused with
// ERROR_INVALID_PARAMETER. MapViewOfFileEx puts the view at `base` when that
// is not NULL; a base that is not page-aligned or whose pages are taken fails
// with ERROR_INVALID_ADDRESS. Returns the view's address, or NULL.
void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offset_high, DWORD offset_low,
                    SIZE_T bytes);
void* MapViewOfFileEx(HANDLE mapping, DWORD access, DWORD offset_high, DWORD offset_low,
                      SIZE_T bytes, void* base);
// Unmaps the view that starts at `base` (exactly the address the map
// returned); 0 with ERROR_INVALID_ADDRESS for any other address. Views stay
// valid after their mapping handle is closed.
BOOL UnmapViewOfFile(const void* base);
// Writes the pages of [address, address + bytes) of one view to the file
// (bytes 0: to the end of the view); 0 with ERROR_INVALID_ADDRESS outside a
// view.
BOOL FlushViewOfFile(const void* address, SIZE_T bytes);

// Changes the protection of every page that holds a byte of [address,
// address + size), which must lie in one view (else ERROR_INVALID_ADDRESS;
// size 0 or a NULL `old_protect` is ERROR_INVALID_PARAMETER). PAGE_WRITECOPY
// is for copy-on-write views only; read-write on a view of a read-only file
// is ERROR_ACCESS_DENIED. The previous protection of the first page goes to
// `old_protect`.
BOOL VirtualProtect(void* address, SIZE_T size, DWORD new_protect, DWORD* old_protect);

// CloseHandle (base.h) closes mapping handles too. The file handles that
// mappings are made from come from files.h.
