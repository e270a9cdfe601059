// The message compiler: loads a text message file with the catalogue's own
// loader and writes it in the compiled form, and writes the index; every
// file it writes appears whole or not at all.
#include "messages/msgcompile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/wstring.h"
#include "messages/msgfile.h"
#include "platform/base.h"
#include "platform/files.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The entry reader's limit for a closing "MESSAGE_END" entry.
constexpr size_t END_ENTRY_MAX = 499;
constexpr int TEMP_NAME_TRIES = 100;

void set_error(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

std::string errno_text(int code) { return std::generic_category().message(code); }

// Little-endian whatever the host's order is.
void put_le32(Bytes& out, int32_t value) {
  const uint32_t u = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(u >> shift));
}

void put_le16(Bytes& out, ZelWchar unit) {
  out.push_back(static_cast<unsigned char>(unit & 0xFF));
  out.push_back(static_cast<unsigned char>(unit >> 8));
}

// One decimal field, left-aligned and padded with blanks; false when the
// value needs more than the field's width.
bool put_field(char* header, int32_t at, int32_t value) {
  char field[32];
  const int n = snprintf(field, sizeof field, "%-*d", static_cast<int>(MSTG_FIELD_WIDTH), value);
  if (n != MSTG_FIELD_WIDTH) return false;
  memcpy(header + at, field, MSTG_FIELD_WIDTH);
  return true;
}

// What keeps a descriptor from being written as a file the loader takes:
// empty when it is sound.
std::string desc_fault(const MstgFileDesc* desc) {
  if (desc == nullptr || desc->hash == nullptr || desc->text == nullptr) return "nothing loaded";
  if (desc->hash_size <= 0 || desc->text_length <= 0) return "empty table or text";
  if (desc->text[desc->text_length - 1] != 0) return "the text block does not end with a 0 unit";
  bool empty_slot = false;
  for (int32_t i = 0; i < desc->hash_size; i++) {
    const MstgHashEntry& slot = desc->hash[i];
    if (slot.number == -1) {
      empty_slot = true;
    } else if (slot.number < 0 || slot.number > MSTG_NUMBER_MASK || slot.offset < 0 ||
               slot.offset >= desc->text_length) {
      return "slot " + std::to_string(i) + " is out of range";
    }
  }
  if (!empty_slot) return "the table has no empty slot";
  return "";
}

// The header, the table and the text block, byte for byte.
bool compiled_bytes(const MstgFileDesc* desc, Bytes& out, std::string* error) {
  char header[MSTG_HEADER_SIZE];
  memset(header, ' ', sizeof header);
  memcpy(header, MSTG_COMPILED_MAGIC, strlen(MSTG_COMPILED_MAGIC));
  header[MSTG_FIELD_FORMAT - 1] = '~';
  header[MSTG_FIELD_END] = '~';
  if (!put_field(header, MSTG_FIELD_FORMAT, 0) || !put_field(header, MSTG_FIELD_FIRST, desc->first) ||
      !put_field(header, MSTG_FIELD_LAST, desc->last) ||
      !put_field(header, MSTG_FIELD_HASH_SIZE, desc->hash_size) ||
      !put_field(header, MSTG_FIELD_TEXT_LENGTH, desc->text_length)) {
    set_error(error, "a header value does not fit its field");
    return false;
  }
  out.clear();
  out.reserve(static_cast<size_t>(MSTG_HEADER_SIZE) +
              static_cast<size_t>(desc->hash_size) * MSTG_SLOT_BYTES +
              static_cast<size_t>(desc->text_length) * 2);
  out.insert(out.end(), header, header + sizeof header);
  for (int32_t i = 0; i < desc->hash_size; i++) {
    put_le32(out, desc->hash[i].number);
    put_le32(out, desc->hash[i].offset);
  }
  for (int32_t i = 0; i < desc->text_length; i++) put_le16(out, desc->text[i]);
  return true;
}

// Creates a file of a name no other file has, beside `target`.
FILE* create_temp_beside(const std::string& target, std::string& temp, std::string* error) {
  std::random_device seed;
  std::mt19937 generator(seed());
  for (int attempt = 0; attempt < TEMP_NAME_TRIES; attempt++) {
    char suffix[32];
    snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(generator()));
    temp = target + suffix;
    errno = 0;
    FILE* file = win_fopen(temp.c_str(), "wbx");
    if (file != nullptr) return file;
    if (errno != EEXIST) break;
  }
  set_error(error, "cannot create " + temp + ": " + errno_text(errno));
  return nullptr;
}

// Writes the bytes to a temporary file beside `target` and renames it into
// place only when every write and the close succeeded; on failure the
// temporary file is removed and an existing target is left as it was.
bool write_whole(const std::string& target, const Bytes& bytes, std::string* error) {
  std::string temp;
  FILE* file = create_temp_beside(target, temp, error);
  if (file == nullptr) return false;
  errno = 0;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = fflush(file) == 0 && ok;
  ok = ferror(file) == 0 && ok;
  int code = errno;
  // On disk before it takes the target's name: a system crash leaves the
  // old file or the new one, never an empty new name.
  if (ok && FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fileno(file)))) == 0) {
    ok = false;
    code = errno;
  }
  if (fclose(file) != 0 && ok) {
    ok = false;
    code = errno;
  }
  if (!ok) {
    win_unlink(temp.c_str());
    set_error(error, "cannot write " + temp + ": " + errno_text(code));
    return false;
  }
  if (MoveFileExA(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
    code = errno;
    win_unlink(temp.c_str());
    set_error(error, "cannot rename " + temp + " to " + target + ": " + errno_text(code));
    return false;
  }
  win_sync_parent_directory(target.c_str());
  return true;
}

// The wide form of a native path, in a block the loader releases.
ZelWchar* wide_name(const char* path) {
  const size_t length = strlen(path);
  auto* name = static_cast<ZelWchar*>(getmem(static_cast<int32_t>((length + 1) * sizeof(ZelWchar))));
  strtows(name, path);
  return name;
}

void release_blocks(MstgFileDesc* desc) {
  if (desc->hash != nullptr) rlsmem(desc->hash);
  if (desc->text != nullptr) rlsmem(desc->text);
  if (desc->name != nullptr) rlsmem(desc->name);
  desc->hash = nullptr;
  desc->text = nullptr;
  desc->name = nullptr;
}

// What the loader makes of an entry: a define (or a line it cannot parse),
// the end marker, or a comment of its own between messages, which it skips.
enum class EntryKind { Counted, End, Comment };

EntryKind entry_kind(std::u16string entry) {
  if (entry.empty() || entry[0] == u'#' || entry.size() > END_ENTRY_MAX) return EntryKind::Counted;
  ZelWchar* comment = mstg_comment_text(entry.data());  // cuts the comment off
  const bool end = comment != nullptr && zel_wstrcmp_str(comment, "MESSAGE_END") == 0;
  if (comment != nullptr) rlsmem(comment);
  if (end) return EntryKind::End;
  for (const char16_t c : std::u16string_view(entry.c_str())) {
    if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r' && c != u'\f' && c != u'\v') {
      return EntryKind::Counted;
    }
  }
  return EntryKind::Comment;
}

// The messages the source means to define: every entry after the start
// marker up to the end marker but the comments between messages, and every
// define that an unclosed comment swallowed into the entry before it. The loader keeps one text per number,
// so a source that loads cleanly gives exactly this many.
int32_t count_entries(FILE* stream) {
  rewind(stream);
  if (!mstg_skip_to_start(stream)) return 0;
  int32_t count = 0;
  for (const ZelWchar* entry = mstg_read_entry(stream); entry != nullptr;
       entry = mstg_read_entry(stream)) {
    const std::u16string text(entry);
    const EntryKind kind = entry_kind(text);
    if (kind == EntryKind::End) break;
    if (kind == EntryKind::Counted) count++;
    for (size_t at = text.find(u"\n#"); at != std::u16string::npos; at = text.find(u"\n#", at + 1)) {
      count++;
    }
  }
  return count;
}

int32_t used_slots(const MstgFileDesc& desc) {
  int32_t used = 0;
  for (int32_t i = 0; i < desc.hash_size; i++) used += desc.hash[i].number != -1;
  return used;
}

// Loads the text source into `desc`; false with the reason.
bool load_source(FILE* stream, const char* source, MstgFileDesc& desc, std::string* error) {
  int32_t first = 0;
  int32_t last = 0;
  if (mstg_check_text_header(stream, &first, &last) != 1) {
    set_error(error, "not a text message file (the first line must be \"" +
                         std::string(MSTG_TEXT_MAGIC) + " <first> <last>\")");
    return false;
  }
  if (first < 1 || last > MSTG_NUMBER_MASK) {
    set_error(error, "range " + std::to_string(first) + "-" + std::to_string(last) +
                         " lies outside 1-" + std::to_string(MSTG_NUMBER_MASK));
    return false;
  }
  desc.first = first;
  desc.last = last;
  desc.state = MSTG_STATE_TEXT;
  desc.name = wide_name(source);
  rewind(stream);
  if (mstg_load_file(&desc, stream) != 1) {
    set_error(error, "the messages cannot be loaded");
    return false;
  }
  const int32_t wanted = count_entries(stream);
  const int32_t loaded = used_slots(desc);
  if (loaded != wanted) {
    set_error(error, "entries loaded: " + std::to_string(loaded) + " of " + std::to_string(wanted) +
                         "; every entry must parse and have a number of its own within the "
                         "file's range");
    return false;
  }
  return true;
}

}  // namespace

int mstg_write_compiled(const MstgFileDesc* desc, const char* target, std::string* error) {
  const std::string fault = desc_fault(desc);
  if (!fault.empty()) {
    set_error(error, "cannot compile: " + fault);
    return 0;
  }
  Bytes bytes;
  if (!compiled_bytes(desc, bytes, error)) return 0;
  return write_whole(target, bytes, error) ? 1 : 0;
}

int mstg_compile_file(const char* source, const char* target, MstgIndexLine* line,
                      std::string* error) {
  FILE* stream = fopen(source, "rb");
  if (stream == nullptr) {
    set_error(error, std::string("cannot open: ") + errno_text(errno));
    return 0;
  }
  MstgFileDesc desc{};
  const bool loaded = load_source(stream, source, desc, error);
  fclose(stream);
  const bool written = loaded && mstg_write_compiled(&desc, target, error) == 1;
  if (written && line != nullptr) {
    line->name = std::filesystem::path(target).filename().string();
    line->first = desc.first;
    line->last = desc.last;
  }
  release_blocks(&desc);
  return written ? 1 : 0;
}

int mstg_write_index(const std::vector<MstgIndexLine>& lines, const char* target,
                     std::string* error) {
  std::string text;
  for (const MstgIndexLine& line : lines) {
    // The index is read back as "name first last": a name must be one word.
    if (line.name.empty() || line.name.find_first_of(" \t\r\n") != std::string::npos) {
      set_error(error, "file name \"" + line.name + "\" cannot stand in the index");
      return 0;
    }
    char numbers[32];
    snprintf(numbers, sizeof numbers, " %d %d\n", line.first, line.last);
    text += line.name;
    text += numbers;
  }
  return write_whole(target, Bytes(text.begin(), text.end()), error) ? 1 : 0;
}
