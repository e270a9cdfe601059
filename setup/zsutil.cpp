// Compare functions, list-change tests and small utilities of the setup.
#include "setup/zsutil.h"

#include <cstdio>
#include <cstring>

#include "files/hostname.h"
#include "foundation/ptime.h"
#include "foundation/strutil.h"
#include "foundation/wtext.h"
#include "foundation/xarray.h"
#include "setup/zsstate.h"

namespace {

// Compares instead of subtracting, so values at opposite ends of the range can't overflow.
int sign(int64_t a, int64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// Pairs differ by the compare function, or for server rows by name and port.
using PairDiffers = bool (*)(const char* x, const char* y, ZelCompare compare);

bool by_compare(const char* x, const char* y, ZelCompare compare) { return compare(x, y) != 0; }

// The compare function only sorts the rows here; equality rests on name and port, so a change in
// another field doesn't count.
bool by_server_row(const char* x, const char* y, ZelCompare /*compare*/) {
  const auto* r = reinterpret_cast<const ServerListRow*>(x);
  const auto* s = reinterpret_cast<const ServerListRow*>(y);
  return strcmp(r->name, s->name) != 0 || r->port != s->port;
}

// Compares the counts, sorts both lists and walks them in pairs: {3,1} and {1,3} are the same,
// {1,1,3} and {1,3,3} differ at the second pair. The compare function must order by what `pair`
// tests, or equal lists may not line up.
int differs(void* a, void* b, int32_t elem_size, ZelCompare compare, PairDiffers pair,
            bool in_place) {
  const int32_t count = XAR_COUNT(a);
  if (count != XAR_COUNT(b)) return 1;
  if (count == 0) return 0;
  char* x = nullptr;
  char* y = nullptr;
  // In place, the callers' lists stay sorted afterwards. Otherwise clones are sorted and freed
  // below, and the originals keep their order.
  if (in_place) {
    x = xar_load_handle(a);
    y = xar_load_handle(b);
  } else {
    xar_clone_elems(a, elem_size, 4, &x);
    xar_clone_elems(b, elem_size, 4, &y);
  }
  sort_elem_array(count, compare, x, elem_size);
  sort_elem_array(count, compare, y, elem_size);
  int result = 0;
  for (int32_t i = 0; i < count && result == 0; i++) {
    if (pair(x + i * elem_size, y + i * elem_size, compare)) result = 1;
  }
  if (!in_place) {
    XAR_FREE(&x);
    XAR_FREE(&y);
  }
  return result;
}

}  // namespace

// Sorts larger numbers first, so "10" comes before "9", which a text compare would reverse. If
// either text has no number the two count as equal.
int zs_cmp_numstr(const void* a, const void* b) {
  int x = 0;
  int y = 0;
  if (sscanf(static_cast<const char*>(a), "%d", &x) != 1 ||
      sscanf(static_cast<const char*>(b), "%d", &y) != 1) {
    return 0;
  }
  return x == y ? 0 : x > y ? -1 : 1;
}

int zs_cmp_int_desc(const void* a, const void* b) {
  // The swapped arguments make the order descending.
  return sign(*static_cast<const int*>(b), *static_cast<const int*>(a));
}

int zs_cmp_int_asc(const void* a, const void* b) {
  return sign(*static_cast<const int*>(a), *static_cast<const int*>(b));
}

// Looks at the port alone, so rows with different names and one port compare as equal.
int zs_cmp_rowint_asc(const void* a, const void* b) {
  return sign(static_cast<const ServerListRow*>(a)->port,
              static_cast<const ServerListRow*>(b)->port);
}

int zs_cmp_str(const void* a, const void* b) {
  const int c = strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int zs_intlist_differs(void* a, void* b, int32_t elem_size, ZelCompare compare) {
  return differs(a, b, elem_size, compare, by_compare, false);
}

int zs_rowlist_differs(void* a, void* b, int32_t elem_size, ZelCompare compare) {
  return differs(a, b, elem_size, compare, by_compare, false);
}

int zs_longrowlist_differs(void* a, void* b, int32_t elem_size, ZelCompare compare) {
  return differs(a, b, elem_size, compare, by_compare, false);
}

int zs_servlist_differs(void* a, void* b, int32_t elem_size, ZelCompare compare) {
  return differs(a, b, elem_size, compare, by_server_row, false);
}

int zs_list_differs_inplace(void* a, void* b, int32_t elem_size, ZelCompare compare) {
  return differs(a, b, elem_size, compare, by_compare, true);
}

// `buffer` must hold ZS_PATH_SIZE bytes. It is also returned, so the call can stand inside an
// expression as in zs_is_current_user.
char* zs_get_username(char* buffer) {
  char narrow[4 * ZEL_USER_NAME_UNITS + 4];
  wstostr(narrow, zel_get_user_name());
  zs_copy_text(buffer, ZS_PATH_SIZE, narrow);
  return buffer;
}

int zs_is_current_user(const char* name) {
  if (name == nullptr) return 0;
  char user[ZS_PATH_SIZE];
  return zel_stricmp(zs_get_username(user), name) == 0 ? 1 : 0;
}

int zs_wait(int seconds) {
  // One delay for each second; zero or a negative count returns at once.
  for (int i = 0; i < seconds; i++) vqd_delay(10);
  return 1;
}
