// Small services of the foundation: trail-version queries, run mode, wide
// string checks and replacement, Unicode table lookup, block marks, bit scan.
#include "foundation/trailvers.h"

#include <array>
#include <cstring>

#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/wstring.h"

namespace {

int32_t g_trail_version = 0;
int32_t g_version_check = 0;
int32_t g_run_mode = 0;
int32_t g_bucket_flag = 0;  // kept for the bucket store; nothing reads it
const uint16_t* g_unicode_table = nullptr;

// The two fixed lists; nothing fills them.
constexpr std::array<int32_t, 0> kIntListA = {};
constexpr std::array<int32_t, 0> kIntListB = {};

void check_trail_query(const char* function) {
  if (g_version_check) dbg_err_crash(function, "caller should not be checking trail version");
}

template <size_t N>
int list_has(const std::array<int32_t, N>& list, int32_t value) {
  for (const int32_t entry : list) {
    if (entry == value) return 1;
  }
  return 0;
}

}  // namespace

// ---- Trail version ----

void trl_set_input_version(int32_t version) { g_trail_version = version; }

int32_t trl_input_version() {
  check_trail_query("trl_input_version");
  return g_trail_version;
}

int trl_vers_is_less(int32_t version) {
  check_trail_query("trl_vers_is_less");
  return g_trail_version != 0 && g_trail_version < version ? 1 : 0;
}

int trl_vers_ge_lt(int32_t low, int32_t high) {
  check_trail_query("trl_vers_ge_lt");
  return int_in_range(low, high, g_trail_version);
}

int trl_version_set() { return g_trail_version != 0 ? 1 : 0; }

int int_in_range(int32_t low, int32_t high, int32_t value) {
  return low <= value && value < high ? 1 : 0;
}

int32_t trl_set_version_check(int32_t flag) {
  const int32_t previous = g_version_check;
  g_version_check = flag;
  return previous;
}

int trl_breakpoint() { return 0; }

// ---- Run mode ----

void zel_set_run_mode(int32_t mode) { g_run_mode = mode; }
int32_t zel_get_run_mode() { return g_run_mode; }

// ---- Wide strings ----

int zel_wstr_is_int(const ZelWchar* text) {
  if (text == nullptr) return 0;
  if (*text == u'-') ++text;
  for (; *text != 0; ++text) {
    if (*text < u'0' || *text > u'9') return 0;
  }
  return 1;
}

ZelWchar* zel_wstr_replace(ZelWchar** string, const ZelWchar* text) {
  if (string == nullptr) return nullptr;
  // The copy is made before the old string goes, since `text` may be it.
  ZelWchar* copy = nullptr;
  if (text != nullptr) {
    const int32_t units = zel_wstrlen(text) + 1;
    copy = static_cast<ZelWchar*>(getmem(units * static_cast<int32_t>(sizeof(ZelWchar))));
    if (copy != nullptr) memcpy(copy, text, static_cast<size_t>(units) * sizeof(ZelWchar));
  }
  if (*string != nullptr) rlsmem(*string);
  *string = copy;
  return copy;
}

// ---- Unicode table ----

void unicode_table_set(const uint16_t* table) { g_unicode_table = table; }

uint16_t unicode_table_get(uint16_t code) {
  return g_unicode_table != nullptr ? g_unicode_table[code] : 0;
}

// ---- Fixed lists and flags ----

void bucket_set_flag(int32_t value) { g_bucket_flag = value; }
int intlist_a_has(int32_t value) { return list_has(kIntListA, value); }
int intlist_b_has(int32_t value) { return list_has(kIntListB, value); }

// ---- Mapped-segment block marks ----

static_assert(PMM_TRAILER_SIZE == sizeof PMM_TAIL_MARK + sizeof PMM_TAIL_VALUE);

int32_t pmm_header_size() { return PMM_HEADER_SIZE; }

// The words need not be aligned: they are written byte-wise.
void pmm_mark_block(void* user, int32_t user_size) {
  if (user == nullptr || user_size < 0) return;
  unsigned char* bytes = static_cast<unsigned char*>(user);
  const uint32_t size_word = static_cast<uint32_t>(user_size);
  memcpy(bytes - PMM_HEADER_SIZE, &size_word, sizeof size_word);
  memcpy(bytes - sizeof PMM_HEAD_MARK, &PMM_HEAD_MARK, sizeof PMM_HEAD_MARK);
  memcpy(bytes + user_size, &PMM_TAIL_MARK, sizeof PMM_TAIL_MARK);
  memcpy(bytes + user_size + sizeof PMM_TAIL_MARK, &PMM_TAIL_VALUE, sizeof PMM_TAIL_VALUE);
}

// ---- Bits ----

int32_t lowest_bit(uint32_t value) {
  if (value == 0) return 0;
  int32_t position = 1;
  while ((value & 1u) == 0) {
    value >>= 1;
    ++position;
  }
  return position;
}
