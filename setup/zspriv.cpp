// The setup's environment table, the privilege test, registry records
// below the family's key and the install counters.
#include "setup/zspriv.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/winreg.h"
#include "foundation/getmem.h"
#include "foundation/strutil.h"
#include "foundation/wtext.h"
#include "foundation/xarray.h"
#include "platform/base.h"
#include "setup/zsfile.h"
#include "setup/zsmain.h"
#include "setup/zsstate.h"
#include "setup/zsuif.h"
#include "setup/zswin95.h"

namespace {

// One slot per name: "NAME=value" in a block of its own. The table grows
// as names come and keeps every value whole; the process environment gets
// its own copy, so children started later see each name.
char** s_slots = nullptr;

constexpr const char* TEST_KEY = "__KVX_TESTPROD__";
constexpr const char* COUNTER_KEY = "ZELSETUP";

int find_slot(const char* name) {
  const size_t n = strlen(name);
  const int32_t count = XAR_COUNT(&s_slots);
  for (int32_t i = 0; i < count; i++) {
    // Names match regardless of case, as the environment's do.
    if (zel_strnicmp(s_slots[i], name, static_cast<int32_t>(n)) == 0 && s_slots[i][n] == '=') {
      return i;
    }
  }
  return -1;
}

bool test_key_present() {
  char buffer[WIN32_REGISTRY_VALUE_SIZE];
  buffer[0] = '\0';
  return WIN32_read_kvx_registry(TEST_KEY, "itemname", buffer) == 1;
}

// The test key goes whatever happened; a delete that failed (a store that
// could not be written) is tried once more.
void drop_test_key() {
  WIN32_delete_kvx_registry_key(TEST_KEY);
  if (test_key_present()) WIN32_delete_kvx_registry_key(TEST_KEY);
}

void admin_text(char* text) {
  if (text == nullptr) return;
  ZelWchar wide[ZS_PATH_SIZE] = {};
  message_translate(wide, ZS_PATH_SIZE, 204, "administrator");
  char narrow[4 * ZS_PATH_SIZE];
  wstostr(narrow, wide);
  zs_copy_text(text, ZS_PATH_SIZE, narrow);
}

}  // namespace

int zs_putenv(const char* name, const char* value) {
  if (name == nullptr || name[0] == '\0' || strchr(name, '=') != nullptr || value == nullptr) {
    return 0;
  }
  // A name set again in another case keeps the spelling it was first set
  // with, so that children that match names exactly still find it.
  const int slot = find_slot(name);
  const size_t name_length = strlen(name);
  char* spelling = static_cast<char*>(getmem(static_cast<int32_t>(name_length + 1)));
  memcpy(spelling, slot >= 0 ? s_slots[slot] : name, name_length);
  spelling[name_length] = '\0';
  const BOOL set = SetEnvironmentVariableA(spelling, value);
  if (set) {
    const size_t size = name_length + strlen(value) + 2;
    char* text = static_cast<char*>(getmem(static_cast<int32_t>(size)));
    snprintf(text, size, "%s=%s", spelling, value);
    if (slot >= 0) {
      rlsmem(s_slots[slot]);
      s_slots[slot] = text;
    } else {
      xar_alloc_or_append(&s_slots, 1, sizeof(char*), 8, &text);
    }
  }
  rlsmem(spelling);
  return set ? 1 : 0;
}

int zs_putenv_count() { return XAR_COUNT(&s_slots); }

int zs_check_priv() { return zs_priv_test(); }

int zs_check_admin(char* text) {
  const int ok = zs_priv_test();
  if (!ok) admin_text(text);
  return ok;
}

int zs_lacks_admin(char* text) { return zs_check_admin(text) ? 0 : 1; }

// The variable only chooses warnings and defaults: it grants nothing, since
// every write is still decided by the registry's and the files' own rights.
int zs_priv_test() {
  if (win_getenv("ZELSETUP_USERPRIV") != nullptr) return 1;
  if (zs_registry_test()) return 1;
  zs_trace("INFO:  can't access registry\n");
  return 0;
}

int zs_registry_test() {
  if (zs_reg_set(TEST_KEY, "itemname", "junk")) {
    drop_test_key();
    return 1;
  }
  drop_test_key();
  const int ok = zs_reg_set(TEST_KEY, "itemname", "junk");
  drop_test_key();
  return ok;
}

int zs_reg_set(const char* key, const char* value, const char* text) {
  if (key == nullptr || value == nullptr || text == nullptr) return 0;
  return WIN32_write_kvx_registry(key, value, text) == 1 ? 1 : 0;
}

int zs_reg_get(const char* key, const char* value, char* text) {
  if (text == nullptr) return 0;
  text[0] = '\0';
  if (key == nullptr || value == nullptr) return 0;
  char buffer[WIN32_REGISTRY_VALUE_SIZE];
  buffer[0] = '\0';
  if (WIN32_read_kvx_registry(key, value, buffer) != 1) return 0;
  zs_copy_text(text, ZS_PATH_SIZE, buffer);
  return 1;
}

int zs_count_install(int action_type, const char* loadpoint) {
  char item[ZS_PATH_SIZE];
  zs_get_itemname(action_type, item);
  char counter[ZS_PATH_SIZE + 8];
  snprintf(counter, sizeof counter, "num_%ss", item);
  char value[ZS_PATH_SIZE];
  int count = 1;
  if (zs_reg_get(COUNTER_KEY, counter, value) && zs_is_number(value, 0) && value[0] != '\0') {
    count = atoi(value) + 1;
  }
  char number[16];
  snprintf(number, sizeof number, "%d", count);
  char name[ZS_PATH_SIZE + 16];
  snprintf(name, sizeof name, "%s%d", item, count);
  // The load point first: a counter never names an installation whose
  // value is missing.
  if (!zs_reg_set(COUNTER_KEY, name, loadpoint != nullptr ? loadpoint : "")) {
    printf("ERROR:  zs_count_install() - can't write the registry value %s\n", name);
  } else if (!zs_reg_set(COUNTER_KEY, counter, number)) {
    printf("ERROR:  zs_count_install() - can't write the registry value %s\n", counter);
  }
  fflush(stdout);
  return 1;
}

int zs_register_install(const SetupAction* action, const ActionTypeRow* /*row*/) {
  const int type = action->type;
  const bool path_type = type == 0 || type == 12 || type == 13 || type == 45 || type == 50 || type == 53;
  if (path_type && !action->update) {
    char bindir[ZS_PATH_SIZE];
    if (zs_get_bindir(action->loadpoint, bindir)) {
      size_t n = strlen(bindir);
      if (n > 0 && bindir[n - 1] == '\\') bindir[--n] = '\0';
      const int added = win95_autoexec_addpath(bindir);
      ZsWideLine text = {};
      if (added == -1 || added == 1) {
        message_translate(text, ZS_PATH_SIZE, added == 1 ? 813 : 814, bindir);
        zs_add_endmsg(text);
      } else if (added != 0) {
        zs_trace("ERROR:  unknown return from win95_autoexec_addpath()\n");
      }
    }
  }
  if (type == 0 || type == 12 || type == 13 || type == 50 || type == 53 || (type == 45 && !action->update)) {
    zs_count_install(type, action->loadpoint);
  }
  return 1;
}
