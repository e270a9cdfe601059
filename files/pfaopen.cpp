// Opening ZelFile records as run-time streams or descriptors, and reading,
// writing, positioning and copying through them, with Japanese encodings.
#include "files/pfaopen.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "files/pfalist.h"
#include "files/pfaops.h"
#include "foundation/print.h"
#include "foundation/wtext.h"
#include "platform/files.h"

namespace {

// Raw bytes looked at per step of a decoded read, and output bytes per
// piece of an encoded write.
constexpr int DECODE_CHUNK = 1025;
constexpr int ENCODE_PIECE = 1024;
// Block size of the copies between open records.
constexpr int COPY_BLOCK = 4096;
// Up to this offset a stream seek is always absolute.
constexpr int64_t SEEK_ABSOLUTE_LIMIT = 5000000;
// Line buffers of pfa_fscanf and of the compressed-data header search.
constexpr int SCAN_LINE_SIZE = 256;
constexpr int HEADER_LINE_SIZE = 1023;
constexpr unsigned char Z_MAGIC_0 = 0x1F;
constexpr unsigned char Z_MAGIC_1 = 0x9D;
constexpr int NO_STOP = -1;
// Permission mode of a file that a descriptor open creates without one.
constexpr int DEFAULT_CREATE_MODE = 0666;

FILE* stream_of(const ZelFile* rec) { return static_cast<FILE*>(rec->stream); }

bool valid_file(const ZelFile* rec) {
  return pfa_is_valid(rec) && rec->obj_type != PFA_OBJ_DIRECTORY;
}

// 11 for an invalid or directory record, 10 for a closed one, else 0.
int check_open_file(const ZelFile* rec) {
  if (!valid_file(rec)) return PFA_E_NOT_VALID;
  if (!rec->open) return PFA_E_INACTIVE;
  return PFA_E_NO_ERROR;
}

// ---- Unconverted access in either mode ----

// Bytes read (0 at the end), or -1.
int64_t raw_read(ZelFile* rec, void* buffer, int64_t n) {
  if (n <= 0) return 0;
  if (rec->fid >= 0) return win_read(rec->fid, buffer, static_cast<size_t>(n));
  FILE* stream = stream_of(rec);
  const size_t got = fread(buffer, 1, static_cast<size_t>(n), stream);
  if (got == 0 && ferror(stream)) return -1;
  return static_cast<int64_t>(got);
}

int64_t raw_tell(ZelFile* rec) {
  if (rec->fid >= 0) return win_lseek(rec->fid, 0, SEEK_CUR);
  return ftello(stream_of(rec));
}

// 0 or -1.
int raw_seek(ZelFile* rec, int64_t offset, int whence) {
  if (rec->fid >= 0) return win_lseek(rec->fid, offset, whence) < 0 ? -1 : 0;
  return fseeko(stream_of(rec), static_cast<off_t>(offset), whence) != 0 ? -1 : 0;
}

// The next two bytes are the .Z magic.
bool read_magic(ZelFile* rec) {
  unsigned char head[2] = {0, 0};
  return raw_read(rec, head, 2) == 2 && head[0] == Z_MAGIC_0 && head[1] == Z_MAGIC_1;
}

// ---- Encodings ----

// Length of the EUC character that begins with `lead`.
int euc_char_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  return lead == 0x8F ? 3 : 2;
}

bool sjis_lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF); }

struct Decoded {
  int produced;  // output bytes
  int consumed;  // input bytes used
  bool stopped;  // the stop character was delivered
};

// One character of `in` in EUC form into `euc`: its EUC and input lengths.
// False when the character is cut by the end of the input and more input
// may follow.
bool decode_char(int code, const unsigned char* in, int available, bool at_end,
                 unsigned char* euc, int* out_len, int* in_len) {
  euc[0] = in[0];
  *out_len = *in_len = 1;
  if (code == PFA_ENCODE_EUC && in[0] >= 0x80) {
    const int length = euc_char_length(in[0]);
    if (length > available) return at_end;  // cut at the end of the file: bytewise
    for (int k = 1; k < length; k++) euc[k] = in[k];
    *out_len = *in_len = length;
  } else if (code == PFA_ENCODE_SJIS && sjis_lead(in[0])) {
    if (available < 2) return at_end;
    unsigned char first = in[0], second = in[1];
    sjis_to_jis(&first, &second);
    const uint16_t e = jis_to_euc_code(static_cast<uint16_t>(first << 8 | second));
    euc[0] = static_cast<unsigned char>(e >> 8);
    euc[1] = static_cast<unsigned char>(e & 0xFF);
    *out_len = *in_len = 2;
  } else if (code == PFA_ENCODE_JIS) {
    // A single byte is its own code in JIS and in EUC.
    euc[0] = static_cast<unsigned char>(jis_to_euc_code(in[0]));
  }
  return true;
}

// File bytes of encoding `code` into EUC text, at most `want` output bytes;
// ends behind a single-byte character equal to `stop`.
Decoded decode_chunk(int code, const unsigned char* in, int in_len, bool at_end, char* out,
                     int want, int stop) {
  Decoded d{0, 0, false};
  while (d.consumed < in_len && !d.stopped) {
    unsigned char euc[3];
    int out_len = 0, used = 0;
    if (!decode_char(code, in + d.consumed, in_len - d.consumed, at_end, euc, &out_len, &used)) {
      break;
    }
    if (d.produced + out_len > want) break;
    memcpy(out + d.produced, euc, static_cast<size_t>(out_len));
    d.produced += out_len;
    d.consumed += used;
    d.stopped = out_len == 1 && stop != NO_STOP && euc[0] == static_cast<unsigned char>(stop);
  }
  return d;
}

// One EUC character of `in` in the file's encoding into `out` (at most 3
// bytes): the output length, or 0 when the character is cut by the end of
// the input. `used` receives the input length.
int encode_char(int code, const unsigned char* in, int available, unsigned char* out, int* used) {
  const int length = euc_char_length(in[0]);
  *used = length;
  if (length > available) return 0;
  if (length == 1) {
    out[0] = in[0];
    return 1;
  }
  if (code == PFA_ENCODE_EUC) {
    memcpy(out, in, static_cast<size_t>(length));
    return length;
  }
  // Half-width katakana is one byte in JIS X 0201 and in Shift-JIS.
  if (in[0] == 0x8E) {
    out[0] = in[1];
    return 1;
  }
  // A two-byte character, or the last two bytes of a three-byte one.
  const uint16_t euc = static_cast<uint16_t>(in[length - 2] << 8 | in[length - 1]);
  const uint16_t jis = euc_to_jis_code(euc);
  out[0] = static_cast<unsigned char>(jis >> 8);
  out[1] = static_cast<unsigned char>(jis & 0xFF);
  if (code == PFA_ENCODE_SJIS) jis_to_sjis(&out[0], &out[1]);
  return 2;
}

// EUC text into at most ENCODE_PIECE bytes of `out`: the output count;
// `consumed` the input bytes used.
int encode_chunk(int code, const unsigned char* in, int n, unsigned char* out, int* consumed) {
  int i = 0, o = 0;
  while (i < n) {
    unsigned char piece[3];
    int used = 0;
    const int length = encode_char(code, in + i, n - i, piece, &used);
    if (length == 0 || o + length > ENCODE_PIECE) break;
    memcpy(out + o, piece, static_cast<size_t>(length));
    o += length;
    i += used;
  }
  *consumed = i;
  return o;
}

// Writes EUC text to an encoded stream piece by piece: 0, 9 for a piece
// that converts to nothing, `write_failure` for a refused write.
int write_encoded(ZelFile* rec, const char* text, int64_t n, int write_failure) {
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  unsigned char out[ENCODE_PIECE];
  while (n > 0) {
    const int chunk = n > ENCODE_PIECE ? ENCODE_PIECE : static_cast<int>(n);
    int consumed = 0;
    const int length = encode_chunk(rec->encode, in, chunk, out, &consumed);
    if (length == 0) return PFA_E_INVALID_INPUT;
    if (fwrite(out, static_cast<size_t>(length), 1, stream_of(rec)) != 1) return write_failure;
    in += consumed;
    n -= consumed;
  }
  return PFA_E_NO_ERROR;
}

// ---- Opening ----

bool mode_writes(const char* mode) { return strchr(mode, 'w') != nullptr; }

bool flags_write(int flags) { return (flags & O_ACCMODE) != O_RDONLY; }

// The open itself: stream or descriptor into rec.
bool open_named(ZelFile* rec, const char* name, const char* mode, int flags, int pmode) {
  if (mode != nullptr) {
    FILE* stream = win_fopen(name, mode);
    if (stream == nullptr) return false;
    rec->stream = stream;
    return true;
  }
  // Without a permission mode a created file gets the default one.
  const int fd = win_open(name, flags, pmode != 0 ? pmode : DEFAULT_CREATE_MODE);
  if (fd < 0) return false;
  rec->fid = fd;
  return true;
}

// Both opens: stream mode when `mode` is given, else descriptor mode.
int open_record(ZelFile* rec, int vmode, const char* mode, int flags, int pmode) {
  if (!pfa_is_valid(rec) || rec->obj_type == PFA_OBJ_DIRECTORY) return PFA_E_NOT_VALID;
  if (pfa_is_local_host(rec) != 1 || rec->open) return PFA_E_CANT_OPEN;
  const bool writes = mode != nullptr ? mode_writes(mode) : (flags & O_CREAT) != 0;
  if (vmode == PFA_VMODE_NEW && !writes) return PFA_E_CANT_OPEN;
  int version = 0;
  const int found = pfa_find_version(rec, vmode, &version);
  if (found != PFA_E_NO_ERROR) return found;
  rec->version = static_cast<int16_t>(version);

  char name[ZEL_PATH_SIZE];
  if (pfa_get_os_name_parts(rec, PFA_PARTS_LOCAL, name) != PFA_E_NO_ERROR) {
    return PFA_E_INVALID_NAME;
  }
  rec->fid = -1;
  rec->stream = nullptr;
  if (!open_named(rec, name, mode, flags, pmode)) {
    if (errno == EMFILE) return PFA_E_TOO_MANY_OPEN;
    const bool read_only = mode != nullptr ? !mode_writes(mode) : !flags_write(flags);
    const size_t length = strlen(name);
    // Version 1 may be stored without its suffix.
    if (errno != ENOENT || rec->version != 1 || !read_only || rec->obj_type == PFA_OBJ_NONE ||
        length < 2) {
      return PFA_E_ERROR;
    }
    name[length - 2] = 0;
    if (!open_named(rec, name, mode, flags, pmode)) {
      return errno == EMFILE ? PFA_E_TOO_MANY_OPEN : PFA_E_ERROR;
    }
    rec->version = 0;
  }
  rec->open = 1;
  rec->open_bits |= 1u;
  if (rec->stream != nullptr) clearerr(stream_of(rec));
  return PFA_E_NO_ERROR;
}

// ---- Lines ----

// A line of an EUC text whose last character the buffer cut: the length of
// the complete characters, -1 when nothing was cut.
int64_t euc_cut_length(const char* line, int64_t length) {
  int64_t i = 0;
  while (i < length) {
    const int n = euc_char_length(static_cast<unsigned char>(line[i]));
    if (i + n > length) return i;
    i += n;
  }
  return -1;
}

int fgets_descriptor(ZelFile* rec, int size, int* len, char* buffer) {
  const int64_t got = win_read(rec->fid, buffer, static_cast<size_t>(size - 1));
  if (got < 0) {
    buffer[0] = 0;
    return PFA_E_ERROR;
  }
  int64_t length = got;
  const void* newline = memchr(buffer, '\n', static_cast<size_t>(got));
  if (newline != nullptr) {
    length = static_cast<const char*>(newline) - buffer + 1;
    if (length < got && win_lseek(rec->fid, length - got, SEEK_CUR) < 0) {
      buffer[0] = 0;
      *len = 0;
      return PFA_E_ERROR;
    }
  }
  buffer[length] = 0;
  *len = static_cast<int>(length);
  return length == 0 ? PFA_E_QUIT : PFA_E_NO_ERROR;
}

int fgets_stream(ZelFile* rec, int size, int* len, char* buffer) {
  FILE* stream = stream_of(rec);
  const int64_t start = ftello(stream);
  if (fgets(buffer, size, stream) == nullptr) {
    buffer[0] = 0;
    *len = 0;
    return PFA_E_QUIT;
  }
  int64_t length = static_cast<int64_t>(strlen(buffer));
  const int32_t lang = zel_get_lang_code();
  const bool full = length > 0 && length == size - 1 && buffer[length - 1] != '\n';
  if (full && (lang == ZEL_LANG_JAPANESE || lang == ZEL_LANG_OTHER)) {
    const int64_t keep = euc_cut_length(buffer, length);
    if (keep >= 0) {
      // Give the cut character back: the next line begins with it.
      if (start < 0 || fseeko(stream, static_cast<off_t>(start + keep), SEEK_SET) != 0) {
        buffer[0] = 0;
        *len = 0;
        return PFA_E_ERROR;
      }
      buffer[keep] = 0;
      *len = static_cast<int>(keep);
      return keep == 0 ? PFA_E_NOT_VALID : PFA_E_NO_ERROR;
    }
  }
  *len = static_cast<int>(length);
  return PFA_E_NO_ERROR;
}

int copy_loop(ZelFile* src, ZelFile* dst, PfaCopyFilter filter) {
  char block[COPY_BLOCK];
  for (;;) {
    int got = 0;
    const int status = pfa_read(src, COPY_BLOCK, &got, block);
    if (status != PFA_E_NO_ERROR) return status == PFA_E_QUIT ? PFA_E_NO_ERROR : status;
    int count = got;
    if (filter != nullptr) filter(block, got, block, &count);
    const int written = pfa_write(dst, count, block);
    if (written != PFA_E_NO_ERROR) return written;
  }
}

}  // namespace

int pfa_fopen(ZelFile* rec, int vmode, const char* mode) {
  if (mode == nullptr) return pfa_is_valid(rec) ? PFA_E_INVALID_INPUT : PFA_E_NOT_VALID;
  return open_record(rec, vmode, mode, 0, 0);
}

int pfa_open(ZelFile* rec, int vmode, int flags, int pmode) {
  return open_record(rec, vmode, nullptr, flags, pmode);
}

int pfa_close(ZelFile* rec) {
  if (!pfa_is_valid(rec)) return PFA_E_NOT_VALID;
  if (!rec->open) return PFA_E_INACTIVE;
  int status = PFA_E_NO_ERROR;
  if (rec->obj_type == PFA_OBJ_DIRECTORY) {
    pfa_close_dir_listing(rec);
  } else if (rec->stream != nullptr) {
    if (fclose(stream_of(rec)) != 0) status = PFA_E_ERROR;
  } else if (rec->fid >= 0) {
    if (win_close(rec->fid) != 0) status = PFA_E_ERROR;
  }
  rec->open = 0;
  rec->fid = -1;
  rec->stream = nullptr;
  return status;
}

int pfa_read(ZelFile* rec, int n, int* got, void* buffer) {
  const int check = check_open_file(rec);
  if (check != PFA_E_NO_ERROR) return check;
  if (got == nullptr) return PFA_E_INVALID_INPUT;
  *got = 0;
  if (rec->fid >= 0) {
    const int64_t read = win_read(rec->fid, buffer, n > 0 ? static_cast<size_t>(n) : 0);
    if (read < 0) return PFA_E_ERROR;
    *got = static_cast<int>(read);
    return read == 0 ? PFA_E_QUIT : PFA_E_NO_ERROR;
  }
  if (rec->encode != PFA_ENCODE_NONE) {
    return pfa_read_decoded(rec, n, got, static_cast<char*>(buffer), NO_STOP);
  }
  const size_t read = n > 0 ? fread(buffer, 1, static_cast<size_t>(n), stream_of(rec)) : 0;
  *got = static_cast<int>(read);
  return read == 0 ? PFA_E_QUIT : PFA_E_NO_ERROR;
}

int pfa_read_decoded(ZelFile* rec, int n, int* got, char* buffer, int stop) {
  const int check = check_open_file(rec);
  if (check != PFA_E_NO_ERROR) return check;
  if (got == nullptr) return PFA_E_INVALID_INPUT;
  *got = 0;
  unsigned char raw[DECODE_CHUNK];
  bool stopped = false;
  while (*got < n && !stopped) {
    const int64_t position = raw_tell(rec);
    const int64_t read = raw_read(rec, raw, DECODE_CHUNK);
    if (read <= 0) break;
    const bool at_end = read < DECODE_CHUNK;
    const Decoded d = decode_chunk(rec->encode, raw, static_cast<int>(read), at_end,
                                   buffer + *got, n - *got, stop);
    *got += d.produced;
    stopped = d.stopped;
    // The next read begins at the first byte not consumed.
    if (d.consumed < read && raw_seek(rec, position + d.consumed, SEEK_SET) != 0) {
      return PFA_E_ERROR;
    }
    if (d.produced == 0) break;  // the next character does not fit
  }
  return *got == 0 ? PFA_E_QUIT : PFA_E_NO_ERROR;
}

int pfa_write(ZelFile* rec, int n, const void* buffer) {
  const int check = check_open_file(rec);
  if (check != PFA_E_NO_ERROR) return check;
  if (n <= 0) return PFA_E_NO_ERROR;
  if (rec->fid >= 0) {
    // A write that stores only part of the bytes (a full disk) failed too.
    return win_write(rec->fid, buffer, static_cast<size_t>(n)) != n ? PFA_E_ERROR
                                                                      : PFA_E_NO_ERROR;
  }
  if (rec->encode != PFA_ENCODE_NONE) {
    return write_encoded(rec, static_cast<const char*>(buffer), n, PFA_E_ERROR);
  }
  return fwrite(buffer, static_cast<size_t>(n), 1, stream_of(rec)) == 1 ? PFA_E_NO_ERROR
                                                                          : PFA_E_ERROR;
}

int pfa_fgets(ZelFile* rec, int size, int* len, char* buffer) {
  int local = 0;
  if (len == nullptr) len = &local;
  const int check = check_open_file(rec);
  if (check != PFA_E_NO_ERROR) return check;
  if (size < 1 || buffer == nullptr) return PFA_E_INVALID_INPUT;
  *len = 0;
  if (rec->fid >= 0) return fgets_descriptor(rec, size, len, buffer);
  if (rec->encode == PFA_ENCODE_NONE) return fgets_stream(rec, size, len, buffer);
  const int status = pfa_read_decoded(rec, size - 1, len, buffer, '\n');
  buffer[*len] = 0;
  return status;
}

int pfa_fputs(ZelFile* rec, const char* text) {
  const int check = check_open_file(rec);
  if (check != PFA_E_NO_ERROR) return check;
  const size_t length = strlen(text);
  if (rec->fid >= 0) return pfa_write(rec, static_cast<int>(length), text);
  if (rec->encode != PFA_ENCODE_NONE) {
    return write_encoded(rec, text, static_cast<int64_t>(length), PFA_E_CANT_WRITE);
  }
  return fputs(text, stream_of(rec)) < 0 ? PFA_E_CANT_WRITE : PFA_E_NO_ERROR;
}

int pfa_fprintf(ZelFile* rec, const char* format, ...) {
  const int check = check_open_file(rec);
  if (check != PFA_E_NO_ERROR) return check;
  va_list arguments;
  va_start(arguments, format);
  const char* text = zel_vsprintf(nullptr, format, arguments);
  va_end(arguments);
  if (text == nullptr) return PFA_E_ERROR;
  return pfa_write(rec, static_cast<int>(strlen(text)), text);
}

int pfa_fscanf(ZelFile* rec, const char* format, ...) {
  char line[SCAN_LINE_SIZE];
  int length = 0;
  const int status = pfa_fgets(rec, SCAN_LINE_SIZE, &length, line);
  if (status != PFA_E_NO_ERROR && status != PFA_E_QUIT) return status;
  va_list arguments;
  va_start(arguments, format);
  const int items = zel_scanf(line, format, arguments);
  va_end(arguments);
  return items < 1 ? PFA_E_ERROR : status;
}

int pfa_fseek(ZelFile* rec, int64_t offset) {
  const int check = check_open_file(rec);
  if (check != PFA_E_NO_ERROR) return check;
  if (offset < 0) return PFA_E_INVALID_INPUT;
  if (rec->fid >= 0 || offset <= SEEK_ABSOLUTE_LIMIT) {
    return raw_seek(rec, offset, SEEK_SET) != 0 ? PFA_E_ERROR : PFA_E_NO_ERROR;
  }
  // Far offsets: a short relative move from where the stream stands.
  const int64_t current = ftello(stream_of(rec));
  if (current == offset) return PFA_E_NO_ERROR;
  const int64_t distance = offset - current;
  if (current >= 0 && (distance < 0 ? -distance : distance) < offset) {
    return raw_seek(rec, distance, SEEK_CUR) != 0 ? PFA_E_ERROR : PFA_E_NO_ERROR;
  }
  return raw_seek(rec, offset, SEEK_SET) != 0 ? PFA_E_ERROR : PFA_E_NO_ERROR;
}

int pfa_ftell(ZelFile* rec, int64_t* pos) {
  const int check = check_open_file(rec);
  if (check != PFA_E_NO_ERROR) return check;
  if (pos == nullptr) return PFA_E_INVALID_INPUT;
  const int64_t at = raw_tell(rec);
  if (at < 0) return PFA_E_ERROR;
  *pos = at;
  return PFA_E_NO_ERROR;
}

int pfa_rewind(ZelFile* rec) {
  const int check = check_open_file(rec);
  if (check != PFA_E_NO_ERROR) return check;
  if (rec->stream != nullptr) {
    rewind(stream_of(rec));
    return PFA_E_NO_ERROR;
  }
  return raw_seek(rec, 0, SEEK_SET) != 0 ? PFA_E_ERROR : PFA_E_NO_ERROR;
}

int pfa_seek_end(ZelFile* rec) {
  const int check = check_open_file(rec);
  if (check != PFA_E_NO_ERROR) return check;
  return raw_seek(rec, 0, SEEK_END) != 0 ? PFA_E_ERROR : PFA_E_NO_ERROR;
}

int pfa_fflush(ZelFile* rec) {
  const int check = check_open_file(rec);
  if (check != PFA_E_NO_ERROR) return check;
  if (rec->stream == nullptr) return PFA_E_NO_ERROR;
  return fflush(stream_of(rec)) != 0 ? PFA_E_ERROR : PFA_E_NO_ERROR;
}

int pfa_getc(ZelFile* rec) { return fgetc(stream_of(rec)); }

int pfa_ungetc(int byte, ZelFile* rec) { return ungetc(byte, stream_of(rec)); }

int pfa_unbuffer(ZelFile* rec) {
  if (!pfa_is_valid(rec) || rec->obj_type == PFA_OBJ_DIRECTORY) return PFA_E_NOT_VALID;
  if (rec->stream == nullptr) return PFA_E_INVALID_INPUT;
  setvbuf(stream_of(rec), nullptr, _IONBF, 0);
  return PFA_E_NO_ERROR;
}

int pfa_setbuf(ZelFile* rec, char* buffer) {
  setbuf(stream_of(rec), buffer);
  return PFA_E_NO_ERROR;
}

int pfa_setvbuf(ZelFile* rec, char* buffer, int mode, size_t size) {
  return setvbuf(stream_of(rec), buffer, mode, size);
}

const char* pfa_binary_mode(const char* mode) {
  static constexpr const char* MODES[][2] = {
      {"r", "rb"}, {"w", "wb"}, {"a", "ab"}, {"r+", "rb+"}, {"w+", "wb+"}, {"a+", "ab+"},
  };
  if (mode == nullptr || strchr(mode, 'b') != nullptr) return mode;
  for (const auto& row : MODES) {
    if (strcmp(mode, row[0]) == 0) return row[1];
  }
  return mode;
}

int pfa_binary_flag(int flags) { return flags | _O_BINARY; }

int pfa_is_compressed(ZelFile* rec, int64_t* offset, int mode) {
  if (offset == nullptr) return PFA_E_NOT_VALID;
  const int check = check_open_file(rec);
  if (check != PFA_E_NO_ERROR) return check;
  *offset = 0;
  switch (mode) {
    case 0: {
      if (read_magic(rec)) return 1;
      char line[HEADER_LINE_SIZE];
      for (;;) {
        int length = 0;
        if (pfa_fgets(rec, HEADER_LINE_SIZE, &length, line) != PFA_E_NO_ERROR) return 0;
        if (strncmp(line, "#Zel/", 5) == 0 || strncmp(line, "#QX/", 4) == 0) break;
      }
      *offset = raw_tell(rec);
      return read_magic(rec) ? 1 : 0;
    }
    case 1:
      pfa_rewind(rec);
      if (read_magic(rec)) {
        *offset = 3;
        return 1;
      }
      *offset = -1;
      return 0;
    case 4:
      if (read_magic(rec)) {
        *offset = raw_tell(rec);
        return 1;
      }
      *offset = -1;
      return 0;
    default:
      return 0;
  }
}

int pfa_strip_cr(char* block, int count, char* out, int* out_count) {
  int o = 0;
  for (int i = 0; i < count; i++) {
    if (block[i] != '\r') out[o++] = block[i];
  }
  *out_count = o;
  return 0;
}

int pfa_copy_bytes(ZelFile* src, ZelFile* dst, int64_t n) {
  if (!valid_file(src) || !valid_file(dst)) return PFA_E_NOT_VALID;
  char block[COPY_BLOCK];
  while (n > 0) {
    const int want = n > COPY_BLOCK ? COPY_BLOCK : static_cast<int>(n);
    int got = 0;
    if (pfa_read(src, want, &got, block) != PFA_E_NO_ERROR) return PFA_E_ERROR;
    if (pfa_write(dst, got, block) != PFA_E_NO_ERROR) return PFA_E_ERROR;
    n -= got;
  }
  // Bytes still buffered that cannot be written are no complete copy.
  return pfa_fflush(dst) == PFA_E_NO_ERROR ? PFA_E_NO_ERROR : PFA_E_ERROR;
}

int pfa_copy_open_filtered(ZelFile* src, ZelFile* dst, PfaCopyFilter filter) {
  // A directory record is refused before anything is closed.
  if (!valid_file(src) || !valid_file(dst)) return PFA_E_NOT_VALID;
  int status = copy_loop(src, dst, filter);
  pfa_close(src);
  // The close writes what is still buffered: its failure fails the copy.
  if (pfa_close(dst) != PFA_E_NO_ERROR && status == PFA_E_NO_ERROR) status = PFA_E_ERROR;
  return status;
}

int pfa_copy_open_file(ZelFile* src, ZelFile* dst) {
  if (check_open_file(src) != PFA_E_NO_ERROR || check_open_file(dst) != PFA_E_NO_ERROR) {
    return PFA_E_NOT_VALID;
  }
  return pfa_copy_open_filtered(src, dst, nullptr);
}

int pfa_copy_open_text(ZelFile* src, ZelFile* dst) {
  if (check_open_file(src) != PFA_E_NO_ERROR || check_open_file(dst) != PFA_E_NO_ERROR) {
    return PFA_E_NOT_VALID;
  }
  // Compressed data is copied as it is; text loses its carriage returns.
  const int64_t start = raw_tell(src);
  const bool compressed = read_magic(src);
  if (start < 0 || raw_seek(src, start, SEEK_SET) != 0) return PFA_E_ERROR;
  return pfa_copy_open_filtered(src, dst, compressed ? nullptr : pfa_strip_cr);
}
