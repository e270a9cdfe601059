// Model files whose line ends were turned into carriage-return and line-feed
// pairs: recognising them by their "#UGC" header, checking the disk has room,
// converting them back (one file or a whole tree), and byte-count texts.
#pragma once
#include <cstdint>

#include "files/pfa.h"

// Room for the release text of a header, the terminator included.
constexpr int ZEL_UGC_RELEASE_SIZE = 5;
// The header line is read with at most this many bytes.
constexpr int ZEL_UGC_HEADER_SIZE = 80;
// The repair copies in blocks of this size.
constexpr int ZEL_UGC_BLOCK_SIZE = 32768;

// 1 when the open file's header line ends with CR LF; the read status to
// *status, the release (ZEL_UGC_RELEASE_SIZE bytes) to `release`. The file
// is rewound.
int zel_ugc_check_header(ZelFile* file, int* status, char* release);
// Copies `source` into a new version of `target`, each CR LF becoming LF.
// 1 when a repair was made (*status 0 for a complete copy), else 0.
// `release` may be NULL.
int zel_ugc_repair_file(ZelFile* source, ZelFile* target, int* status, char* release);
int zel_ugc_repair_names(const char* source, const char* target, int* status, char* release);
// Checks or converts a file, or every file of a directory (subdirectories
// too with `subdirs`); messages go to the standard error stream. The result
// of the last message print.
int zel_ugc_convert(ZelFile* item, int check_only, int subdirs);
// 1 when the file's directory is writable and has room for a copy; else 0,
// with the file's size in *needed when only the room is missing.
int zel_ugc_space_check(ZelFile* file, int64_t* needed);
// "%d bytes", "%d Kbytes", "%d Mbytes" or "%d Gbytes" in a static buffer.
const char* zel_format_size(uint64_t bytes);
