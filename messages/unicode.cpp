// The Unicode code map of Japanese mode: Unicode values to packed EUC codes,
// filled once from the installation's code-table files, and the conversion
// of Unicode text through it.
#include "messages/unicode.h"

#include <cstring>

#include "files/pfaopen.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/print.h"
#include "foundation/trailvers.h"
#include "platform/base.h"

namespace {

// JIS X 0212 codes live in EUC code set 3 (0x8F and two bytes), which the
// packed form marks with bit 15 alone; the other tables are code set 1 or
// one-byte codes.
struct TableRow {
  UnicodeTableFile file;
  bool supplementary;
};

const TableRow table_rows[] = {
    {{"jis0201", "%i %i", 1, -1, 0}, false},
    {{"jis0208", "%i %i %i", 2, 1, 0}, false},
    {{"jis0212", "%i %i", 1, 0, -1}, true},
};
constexpr int TABLE_COUNT = static_cast<int>(sizeof table_rows / sizeof table_rows[0]);

// Indexed by Unicode value, with 0 for a value that has no code. It is null until the first
// conversion, and unicode_table_add_line refuses lines while it is.
uint16_t* code_map = nullptr;
ZelFile* install_dir = nullptr;  // the installation's table directory, made once

bool tracing() { return zel_debug_level_is(UNICODE_DEBUG_LEVEL) != 0; }

bool is_supplementary(const char* name) {
  for (const TableRow& row : table_rows) {
    if (strcmp(row.file.name, name) == 0) return row.supplementary;
  }
  return false;
}

void release_map() {
  // Withdrawn before the memory is released, so that the registered pointer does not outlive the
  // map.
  unicode_table_set(nullptr);
  rlsmem_and_null(&code_map);
}

// Points `rec` at <ZEL_DIRECTORY>\text\<language>\unicode\, device and
// host included, so that an installation on another drive is found.
bool point_at_installation(ZelFile* rec) {
  if (install_dir == nullptr && pfa_alloc_zel_file(&install_dir) != PFA_E_NO_ERROR) return false;
  const char* value = win_getenv("ZEL_DIRECTORY");
  if (value == nullptr || value[0] == 0) return false;
  char top[ZEL_PATH_SIZE];
  const size_t length = strlen(value);
  const bool slash = value[length - 1] == '\\' || value[length - 1] == '/';
  if (snprintf(top, sizeof top, "%s%s", value, slash ? "" : "\\") >= static_cast<int>(sizeof top)) {
    return false;
  }
  if (pfa_set_full_name(install_dir, top) != PFA_E_NO_ERROR) return false;
  const char* const components[] = {"text", zel_lang_name(zel_get_lang_code()), "unicode"};
  for (const char* component : components) {
    if (pfa_append_subdir(install_dir, component, install_dir) != PFA_E_NO_ERROR) return false;
  }
  char host[ZEL_HOST_SIZE];
  char device[ZEL_DEVICE_SIZE];
  char dir[ZEL_PATH_SIZE];
  // Only host, device and directory go over to rec, so the file name and extension set by
  // unicode_table_read_file survive.
  return pfa_get_host(install_dir, host) == PFA_E_NO_ERROR &&
         pfa_get_device(install_dir, device) == PFA_E_NO_ERROR &&
         pfa_get_os_dir(install_dir, dir) == PFA_E_NO_ERROR &&
         pfa_set_host(rec, host) == PFA_E_NO_ERROR &&
         pfa_set_device(rec, device) == PFA_E_NO_ERROR &&
         pfa_set_path(rec, dir) == PFA_E_NO_ERROR;
}

int columns_needed(int ucol, int lcol, int scol) {
  int highest = ucol;
  if (lcol > highest) highest = lcol;
  if (scol > highest) highest = scol;
  // Columns count from 0 and -1 means absent: 2, 1 and 0 need three values, while 1, -1 and 0 need
  // two.
  return highest + 1;
}

}  // namespace

const UnicodeTableFile* unicode_table_files(int* count) {
  static UnicodeTableFile files[TABLE_COUNT];
  // Refilled on each call, so a change a caller makes to the shared array is lost at the next call
  // and does not reach the loading, which reads table_rows.
  for (int i = 0; i < TABLE_COUNT; i++) files[i] = table_rows[i].file;
  if (count != nullptr) *count = TABLE_COUNT;
  return files;
}

ZelWchar unicode_private_offset(uint16_t code) {
  const int high = code >> 8;
  const int low = code & 0xFF;
  // 0xF040 gives 0xF000 and 0xF8FC gives 0xF8BC; a low byte such as 0xFD lies outside and gives 0,
  // which unicode_table_init takes as no mapping.
  if (high >= 0xF0 && high <= 0xF8 && low >= 0x40 && low <= 0xFC) {
    return static_cast<ZelWchar>(code - 0x40);
  }
  return 0;
}

uint16_t* unicode_table_init() {
  auto* map = static_cast<uint16_t*>(
      getmem_or_null(ZEL_UNICODE_TABLE_ENTRIES * static_cast<int32_t>(sizeof(uint16_t))));
  if (map == nullptr) return nullptr;
  memset(map, 0, ZEL_UNICODE_TABLE_ENTRIES * sizeof(uint16_t));
  // The private-use block maps onto the user-defined codes 0x40 above it.
  for (int32_t u = 0; u + 0x40 < ZEL_UNICODE_TABLE_ENTRIES; u++) {
    // For u = 0xF000 the code is 0xF040 and is stored; for 0xF0BD it would be 0xF0FD, so that
    // entry stays 0.
    const auto code = static_cast<uint16_t>(u + 0x40);
    if (unicode_private_offset(code) != 0) map[u] = code;
  }
  return map;
}

int unicode_table_add_line(const char* name, const char* format, int ucol, int lcol, int scol,
                           const char* line) {
  if (code_map == nullptr || line == nullptr || ucol < 0 || ucol > 2 || lcol > 2 || scol > 2 ||
      (lcol < 0 && scol < 0)) {
    return 0;
  }
  int values[3] = {0, 0, 0};
  const int scanned = zel_sscanf(line, format, &values[0], &values[1], &values[2]);
  // A short line or a value outside 16 bits is a problem, never an index
  // past the map.
  if (scanned < columns_needed(ucol, lcol, scol)) return 0;
  const int unicode = values[ucol];
  if (unicode < 0 || unicode >= ZEL_UNICODE_TABLE_ENTRIES) return 0;
  int local = lcol >= 0 ? values[lcol] : values[scol];
  if (local < 0 || local > 0xFFFF) return 0;
  // Without a local column the value is taken as Shift JIS and converted as two bytes, the first
  // being 0 for a one-byte code.
  if (lcol < 0) {
    auto first = static_cast<unsigned char>(local >> 8);
    auto second = static_cast<unsigned char>(local & 0xFF);
    sjis_to_jis(&first, &second);
    local = (first << 8) | second;
  }
  auto code = jis_to_euc_code(static_cast<uint16_t>(local));
  // Clearing bit 7 of the low byte turns 0xA2AF into 0xA22F, which leaves bit 15 as the only mark
  // of code set 3.
  if (is_supplementary(name) && code > 0xFF) code = static_cast<uint16_t>(code & ~0x0080);
  char bytes[4] = {0, 0, 0, 0};
  const int written = euc_wctomb(bytes, code);
  ZelWchar packed = 0;
  // Going out to bytes and back stores the code in the form zel_mbtowc produces; a code whose
  // bytes are not read back in full is refused.
  if (written < 1 || zel_mbtowc(&packed, bytes, written) != written) return 0;
  const uint16_t old = code_map[unicode];
  if (old != 0 && old != packed && tracing()) {
    zel_printf("UNICODE -- for unicode 0x%x value 0x%x overwrites by 0x%x\n", unicode, old,
               packed);
  }
  // The last line read for a value wins, across tables and over the private-use entries too, so
  // the order of table_rows matters.
  code_map[unicode] = packed;
  return 1;
}

void unicode_table_read_file(ZelFile* rec, const char* name, const char* format, int ucol,
                             int lcol, int scol) {
  pfa_set_name(rec, name);
  pfa_set_ext(rec, "txt");
  // With host, device and path empty the bare name, such as jis0208.txt, is tried first; the
  // installation's directory is worked out only when that open fails.
  pfa_set_host(rec, "");
  pfa_set_device(rec, "");
  pfa_set_path(rec, "");
  if (pfa_fopen(rec, PFA_VMODE_RECORDED, "r") != PFA_E_NO_ERROR &&
      (!point_at_installation(rec) || pfa_fopen(rec, PFA_VMODE_RECORDED, "r") != PFA_E_NO_ERROR)) {
    char file[ZEL_PATH_SIZE] = "";
    pfa_get_os_name_parts(rec, PFA_PARTS_FILE, file);
    zel_printf("%0s : can not open this file\n", file);
    // A missing table does not stop the loading: the caller goes on with the next row, and the map
    // lacks this table's codes.
    return;
  }
  if (tracing()) {
    char full[ZEL_PATH_SIZE] = "";
    pfa_get_os_name(rec, full);
    zel_printf("UNICODE -- reading %s file\n", full);
  }
  int read = 0;
  int problems = 0;
  char line[UNICODE_LINE_SIZE];
  int length = 0;
  while (pfa_fgets(rec, UNICODE_LINE_SIZE, &length, line) == PFA_E_NO_ERROR) {
    // Lines starting with # are not counted; an empty line counts as a problem, since it yields
    // too few values.
    if (line[0] == '#') continue;
    if (unicode_table_add_line(name, format, ucol, lcol, scol, line)) {
      read++;
    } else {
      problems++;
    }
  }
  if (tracing()) {
    if (problems == 0) {
      zel_printf("       (readed %d codes)\n", read);
    } else {
      zel_printf("       (readed %d codes, some problem with %d ones)\n", read, problems);
    }
  }
  if (pfa_close(rec) != PFA_E_NO_ERROR && tracing()) {
    zel_printf("UNICODE -- close %s file problem\n", name);
  }
}

int unicode_to_local_codes(int n, const ZelWchar* in, ZelWchar* out) {
  if (code_map == nullptr) {
    code_map = unicode_table_init();
    ZelFile* rec = nullptr;
    const int status = pfa_alloc_zel_file(&rec);
    if (code_map == nullptr || status != PFA_E_NO_ERROR) {
      if (tracing()) zel_printf("UNICODE -- allocate problems (%d)", status);
      if (rec != nullptr) pfa_free_zel_file(&rec);
      // Leaves code_map null, so the next call tries the whole load again.
      release_map();
      return 0;
    }
    for (const TableRow& row : table_rows) {
      const UnicodeTableFile& file = row.file;
      unicode_table_read_file(rec, file.name, file.format, file.unicode_column,
                              file.local_column, file.sjis_column);
    }
    if (pfa_free_zel_file(&rec) != PFA_E_NO_ERROR && tracing()) {
      zel_printf("UNICODE -- release problems");
    }
    unicode_table_set(code_map);
  }
  if (in == nullptr || out == nullptr) return 0;
  for (int i = 0; i < n; i++) {
    const ZelWchar code = code_map[in[i]];
    // A zero unit may map to zero; any other unit without a code ends the conversion, and the
    // returned index tells how many units of out were written.
    if (code == 0 && in[i] != 0) {
      if (tracing()) zel_printf("UNICODE -- unknow symbol 0x%x\n", in[i]);
      return i;
    }
    out[i] = code;
  }
  return n;
}

void unicode_table_reset() {
  // The next conversion loads the tables afresh. Without this a load that found no files is not
  // repeated, since code_map is set all the same.
  release_map();
  if (install_dir != nullptr) pfa_free_zel_file(&install_dir);
}
