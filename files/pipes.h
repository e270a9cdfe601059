// Pipe and file handles in the shape of the standard library's stream calls
// (read and write by item size and count, flush, seek, tell), pipe
// creation, a timed wait on a handle and a look for waiting bytes. The
// handle INVALID_HANDLE_VALUE stands for no stream at all.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/base.h"

// The capacity asked for a pipe made by nt_pipe_create.
constexpr uint32_t NT_PIPE_BUFFER_SIZE = 2048;

// An anonymous pipe with inheritable handles: pair[0] reads, pair[1]
// writes. 0, or -1 when it cannot be made.
int nt_pipe_create(HANDLE pair[2]);

// Reads up to size * count bytes in one read; the whole items read, 0 for
// an empty request, -1 for no stream, a NULL buffer or a failed read.
int nt_pipe_read(void* buffer, size_t size, size_t count, HANDLE handle);
// As nt_pipe_read, but answers the bytes read (also stored in `bytes`).
int nt_pipe_read_1(void* buffer, size_t size, size_t count, HANDLE handle, int32_t* bytes);
// Writes size * count bytes in one write; the whole items written, -1 for
// an empty request, no stream, NULL data or a failed write.
int nt_pipe_write(const void* data, size_t size, size_t count, HANDLE handle);
// As nt_pipe_write, but answers the bytes written (also stored in `bytes`)
// and 0 for an empty request.
int nt_pipe_write_1(const void* data, size_t size, size_t count, HANDLE handle, int32_t* bytes);
// Flushes the handle's buffers; always 0.
int nt_pipe_flush(HANDLE handle);
// Moves the file pointer by `offset` from the start (0), the current
// position (1) or the end (2); another origin does nothing. 0, or -1 for no
// stream.
int nt_pipe_seek(HANDLE handle, long offset, int origin);
// The file pointer, or -1 for no stream or a handle without one.
long nt_pipe_tell(HANDLE handle);
// 1 when the handle is signalled within `milliseconds`, else 0.
int nt_wait_handle(HANDLE handle, uint32_t milliseconds);
// 1 when bytes wait in the pipe, 0 when none wait or the look fails.
int nt_pipe_peek(HANDLE handle);
