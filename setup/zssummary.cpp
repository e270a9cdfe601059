// The action summary and the disk-space check before the queued dialogs
// and after the summary's OK; sizes and free space are kept in 64 bits so
// that large installations and volumes compare correctly.
#include "setup/zssummary.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "foundation/print.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "platform/files.h"
#include "setup/zsboxhook.h"
#include "setup/zscdidx.h"
#include "setup/zsmain.h"
#include "setup/zsqueue.h"
#include "setup/zstables.h"
#include "setup/zstxt.h"
#include "setup/zswizhooks.h"

namespace {

constexpr int kMsgSpaceLow = 800;
constexpr int kMsgUpdateSpaceLow = 808;
constexpr int kTitleSpace = 154;
constexpr int kTitleUpdateSpace = 162;
constexpr uint64_t kUpdateFreeBytes = 25000;  // bytes, not megabytes

// While s_test_free_set is true, zs_get_freespace64 returns this value for every path. The
// separate flag is needed because 0 bytes free is itself a value worth setting.
uint64_t s_test_free = 0;
bool s_test_free_set = false;

// One band of FAT volume sizes: a volume of up to limit_mb megabytes, the limit included, is taken
// to use clusters of cluster_kb kilobytes.
struct ClusterRow {
  uint64_t limit_mb;
  uint32_t cluster_kb;
};

// Keep the rows sorted by rising limit_mb: zs_fat_cluster_for_mb takes the first row that fits and
// falls back on the last one.
const ClusterRow kFatClusters[] = {
    {16, 4}, {128, 2}, {256, 4}, {512, 8}, {1024, 16},
};

// The action array does not exist until the first action is added, so a null handle has to count
// as 0 before XAR_COUNT may look at it.
int action_count() {
  SetupState* state = zs_get_state();
  return state->actions == nullptr ? 0 : XAR_COUNT(&state->actions);
}

// Gives null when nothing is chosen, otherwise a pointer into the state's own array and not a
// copy. The space check and the start of the work take their type and load point from this action.
const SetupAction* first_action() {
  return action_count() > 0 ? &zs_get_state()->actions[0] : nullptr;
}

// Takes the address of the handle as void*, so that lists of different item types can share it. A
// list that was never made counts as 0.
int32_t list_count(const void* handle_address) {
  return xar_load_handle(handle_address) == nullptr ? 0 : XAR_COUNT(handle_address);
}

// "X:\" of a path with a drive, or 0 when it has none.
bool drive_root(const char* path, char* root) {
  // The caller's root buffer needs four characters. A network path such as \\host\share has no
  // colon in second place and is refused, which makes its volume size 0 and its file system not
  // FAT.
  if (path == nullptr || path[0] == '\0' || path[1] != ':') return false;
  root[0] = path[0];
  root[1] = ':';
  root[2] = '\\';
  root[3] = '\0';
  return true;
}

// Returns 0 both for a path without a drive and for a volume that cannot be read.
uint64_t volume_bytes64(const char* path) {
  char root[4];
  DWORD spc = 0, bps = 0, free_clusters = 0, total = 0;
  if (!drive_root(path, root) || !GetDiskFreeSpaceA(root, &spc, &bps, &free_clusters, &total)) {
    return 0;
  }
  // Widening the first factor makes the whole product 64-bit. For example, 2,000,000 clusters of 8
  // sectors with 512 bytes are 8,192,000,000 bytes, which would wrap in 32 bits.
  return uint64_t{total} * bps * spc;
}

// Abandons the chosen actions: the wizard's hook does it when one is installed, otherwise the
// installation state is reset directly.
void go_home() {
  ZsWizardHooks* hooks = zs_wizard_hooks();
  if (hooks->go_home != nullptr) {
    hooks->go_home();
  } else {
    zs_reset_state();
  }
}

// The warning's text with the byte counts written out in full.
void space_text(ZelWchar* text, int message, uint64_t need, uint64_t free) {
  // The update warning takes only the free bytes, because its limit is fixed; the other one takes
  // the needed bytes first and the free bytes second.
  char a[32], b[32];
  if (message == kMsgUpdateSpaceLow) {
    snprintf(a, sizeof a, "%" PRIu64, free);
    zs_msgtext(text, message, a);
  } else {
    snprintf(a, sizeof a, "%" PRIu64, need);
    snprintf(b, sizeof b, "%" PRIu64, free);
    zs_msgtext(text, message, a, b);
  }
}

// 1 with the warning filled when the check fails; 0 when it passes.
int check_fails(int* message, int* title, ZelWchar* text) {
  const SetupAction* a = first_action();
  // With no action, or with type 18 as the first one, there is nothing to compare and the check
  // passes.
  if (a == nullptr || a->type == 18) return 0;
  // The estimate is in megabytes and the free space in bytes, so the shift brings both to bytes: 5
  // MB become 5,242,880.
  const uint64_t need = zs_estimate_mb() << 20;
  if (need == 0) return 0;
  // An unreadable volume reports the largest 64-bit value here, so a failed query passes the check
  // and raises no warning.
  const uint64_t free = zs_get_freespace64(a->loadpoint);
  if (zs_space_verdict(a->update, need, free, message, title)) return 0;
  space_text(text, *message, need, free);
  return 1;
}

constexpr int kTxtTitle = 5550;
constexpr int kTxtIntro = 5551;
constexpr int kTxtHeadAction = 5552;
constexpr int kTxtHeadDir = 5553;
constexpr int kTxtHeadSize = 5554;
constexpr int kTxtTotal = 5555;

void txt_proceed() { zs_actsum_proceed(); }
// Leaving the summary asks for confirmation when the wizard supplies that hook; without it the
// choices are dropped at once.
void txt_back() {
  ZsWizardHooks* hooks = zs_wizard_hooks();
  if (hooks->confirm_home != nullptr) {
    hooks->confirm_home();
  } else {
    go_home();
  }
}

// Answers to the two GUI warnings. Yes continues at the point where a passed check would have
// continued; No on the first warning goes home, while No on the final one does nothing further.
void first_yes(void*, intptr_t, uifCallbackInfo*) { zs_next_action(); }
void first_no(void*, intptr_t, uifCallbackInfo*) { go_home(); }
void final_yes(void*, intptr_t, uifCallbackInfo*) { zs_reset_servrestart_args(); }
void final_no(void*, intptr_t, uifCallbackInfo*) {}

constexpr int kMsgUpdateKind = 503;
constexpr int kMsgNoSize = 106;

// The megabytes the dialog adds to a row of the HTML volumes: the
// PostScript files when they were chosen, and always the "support" volume
// (its + 1 even for a size of 0).
uint64_t doc_additions(const SetupAction* a) {
  // Only type 62 has additions. Each size is cut to whole megabytes plus one, so 3,145,728 bytes
  // count as 4, and a missing hook or a negative size counts as 0 bytes.
  if (a->type != 62) return 0;
  ZsWizardHooks* hooks = zs_wizard_hooks();
  uint64_t mb = 0;
  if (zs_get_state()->instps) {
    const int64_t ps = hooks->pssize != nullptr ? hooks->pssize() : 0;
    mb += static_cast<uint64_t>(ps > 0 ? ps : 0) / 1048576 + 1;
  }
  const int64_t html = hooks->htmlsize != nullptr ? hooks->htmlsize("support") : 0;
  mb += static_cast<uint64_t>(html > 0 ? html : 0) / 1048576 + 1;
  return mb;
}

}  // namespace

int zs_actsum_row(int index, int with_docs, ZelWchar* kind_title, char* loadpoint, ZelWchar* size,
                  uint64_t* megabytes) {
  // The 0 for an index past the end is what stops the row loop in zs_txt_actsum.
  if (index < 0 || index >= action_count()) return 0;
  const SetupAction* a = &zs_get_state()->actions[index];
  const ActionTypeRow* row = zs_get_actrow(a->type);
  ZelWchar kind[ZS_PATH_SIZE] = {}, title[ZS_PATH_SIZE] = {};
  // An update shows the update kind whatever its type. A type without a table row shows that kind
  // too, with an empty title.
  zs_msgtext(kind, a->update ? kMsgUpdateKind : (row != nullptr ? row->kind : kMsgUpdateKind));
  if (row != nullptr) zs_msgtext(title, row->title);
  // Kind and title are each under a line; the pair is cut to one.
  kind_title[0] = 0;
  int n = 0;
  for (const ZelWchar* part : {static_cast<const ZelWchar*>(kind), static_cast<const ZelWchar*>(u" "),
                               static_cast<const ZelWchar*>(title)}) {
    // The running n is shared by all three parts and stops one short of the buffer, which leaves
    // room for the terminator however long the texts are.
    for (int i = 0; part[i] != 0 && n < ZS_PATH_SIZE - 1; i++) kind_title[n++] = part[i];
  }
  kind_title[n] = 0;
  snprintf(loadpoint, ZS_PATH_SIZE, "%s", a->loadpoint);
  // The cluster size comes from this action's own load point, so two actions on different volumes
  // can be rounded differently.
  uint64_t mb = zs_action_mb(a, zs_get_clustersize(a->loadpoint));
  if (with_docs) mb += doc_additions(a);
  if (mb == 0) {
    zs_msgtext(size, kMsgNoSize);
  } else {
    char text[32];
    snprintf(text, sizeof text, "%" PRIu64, mb);
    strtows(size, text);
  }
  if (megabytes != nullptr) *megabytes = mb;
  return 1;
}

uint64_t zs_actsum_total(int with_docs) {
  uint64_t total = zs_estimate_mb();
  if (!with_docs) return total;
  const int n = action_count();
  for (int i = 0; i < n; i++) total += doc_additions(&zs_get_state()->actions[i]);
  return total;
}

uint32_t zs_fat_cluster_for_mb(uint64_t megabytes) {
  // The first limit that is not below the size wins: 300 MB passes over 256, stops at 512 and
  // gives 8 * 1024 = 8192 bytes. Sizes above the last limit get the last row's cluster.
  for (const ClusterRow& row : kFatClusters) {
    if (row.limit_mb >= megabytes && row.cluster_kb != 0) return row.cluster_kb * 1024;
  }
  return kFatClusters[std::size(kFatClusters) - 1].cluster_kb * 1024;
}

int zs_is_fat(const char* path) {
  char root[4];
  char fs[32] = {};
  if (!drive_root(path, root)) return 0;
  if (!GetVolumeInformationA(root, nullptr, 0, nullptr, nullptr, nullptr, fs, sizeof fs)) return 0;
  // The match is exact, so a volume that reports "FAT32" or "NTFS" gives 0 and its files are not
  // rounded.
  return strcmp(fs, "FAT") == 0 ? 1 : 0;
}

uint32_t zs_get_volume_bytes(const char* path) {
  return static_cast<uint32_t>(volume_bytes64(path));
}

uint32_t zs_get_clustersize(const char* path) {
  // 0 means no rounding to the callers, and it also covers paths without a drive letter.
  if (!zs_is_fat(path)) return 0;
  // The size in 64 bits, so that a volume of 4 GB or more is not taken
  // for a small one.
  return zs_fat_cluster_for_mb(volume_bytes64(path) >> 20);
}

void zs_test_set_freespace(int on, uint64_t bytes) {
  s_test_free_set = on != 0;
  s_test_free = bytes;
}

uint64_t zs_get_freespace64(const char* path) {
  if (s_test_free_set) return s_test_free;
  uint64_t free = 0;
  if (path == nullptr || !GetDiskFreeSpaceExA(path, &free, nullptr, nullptr)) return UINT64_MAX;
  return free;
}

uint64_t zs_action_mb(const SetupAction* action, int64_t block) {
  if (action == nullptr) return 0;
  const int64_t bytes = zs_get_sectlist_size(action->type, action->sections, action->langs, block);
  // Rounds up by always adding one megabyte to a positive size: 5,000,000 bytes give 4 + 1 = 5. An
  // exact multiple gets the extra megabyte too, and sizes of 0 or below add nothing.
  uint64_t mb = bytes > 0 ? (static_cast<uint64_t>(bytes) >> 20) + 1 : 0;
  const uint64_t allowance = action->type == 62 ? 10 : 3;
  // The allowance is per architecture, so type 62 with two architectures adds 20 MB and another
  // type with two adds 6. It applies even when the files themselves came to 0.
  mb += allowance * static_cast<uint64_t>(list_count(&action->archs));
  return mb;
}

uint64_t zs_estimate_mb() {
  uint64_t total = 0;
  const int n = action_count();
  for (int i = 0; i < n; i++) {
    const SetupAction* a = &zs_get_state()->actions[i];
    total += zs_action_mb(a, zs_get_clustersize(a->loadpoint));
  }
  return total;
}

int zs_space_verdict(int update, uint64_t need, uint64_t free, int* message, int* title) {
  // An update is measured against the fixed kUpdateFreeBytes and ignores need. message and title
  // are written only when the verdict is 0.
  if (update) {
    if (free >= kUpdateFreeBytes) return 1;
    *message = kMsgUpdateSpaceLow;
    *title = kTitleUpdateSpace;
    return 0;
  }
  if (free >= need) return 1;
  *message = kMsgSpaceLow;
  *title = kTitleSpace;
  return 0;
}

int zs_space_check() {
  int message = 0, title = 0;
  ZelWchar text[ZS_PATH_SIZE] = {};
  // A passed check moves straight on to the next queued step. In the GUI the answer arrives
  // through the callbacks, while the console waits for it here.
  if (!check_fails(&message, &title, text)) return zs_next_action();
  if (zs_is_gui()) return zs_msgbox(title, ZS_BOX_YESNO_WARNING, text, first_yes, first_no);
  if (zs_txt_yesno(text, 0)) return zs_next_action();
  go_home();
  return 1;
}

int zs_final_space_check() {
  int message = 0, title = 0;
  ZelWchar text[ZS_PATH_SIZE] = {};
  if (!check_fails(&message, &title, text)) return zs_reset_servrestart_args();
  if (zs_is_gui()) return zs_msgbox(title, ZS_BOX_YESNO_WARNING, text, final_yes, final_no);
  if (zs_txt_yesno(text, 0)) return zs_reset_servrestart_args();
  // On the console, No returns to the summary and keeps the chosen actions, unlike No in
  // zs_space_check, which goes home.
  return zs_show_actsum();
}

int zs_show_actsum() {
  const SetupAction* a = first_action();
  // A single action of type 11 skips the summary page and goes on as if OK had been given. The
  // count is tested first, so a is not null when its type is read.
  if (action_count() == 1 && a->type == 11) return zs_actsum_proceed();
  if (!zs_is_gui()) {
    zs_txt_actsum();
    return 1;
  }
  ZsWizardHooks* hooks = zs_wizard_hooks();
  if (hooks->show_actsum != nullptr) return hooks->show_actsum();
  zs_trace("zs_show_actsum() - the summary cannot be shown.\n");
  return 1;
}

void zs_txt_actsum() {
  ZelWchar text[ZS_PATH_SIZE], a[ZS_PATH_SIZE], b[ZS_PATH_SIZE], c[ZS_PATH_SIZE];
  zs_msgtext(text, kTxtTitle);
  zs_txt_title(text, 1, 1);
  zs_txt_message(0, kTxtIntro, 1);
  zs_msgtext(a, kTxtHeadAction);
  zs_msgtext(b, kTxtHeadDir);
  zs_msgtext(c, kTxtHeadSize);
  zel_printf("%-25ws %-45ws %-8ws\n", a, b, c);
  zel_printf("\n");
  char lp[ZS_PATH_SIZE];
  for (int i = 0; zs_actsum_row(i, 0, a, lp, c, nullptr); i++) {
    strtows(b, lp);
    // The directory column is 45 wide. A load point of 46 characters or more is printed without
    // padding, since the columns cannot line up for it anyway.
    if (strlen(lp) < 46) {
      zel_printf("%-25ws %-45ws %-8ws\n", a, b, c);
    } else {
      zel_printf("%-25ws %ws %ws\n", a, b, c);
    }
  }
  if (zs_actsum_has_install(zs_get_state())) {
    zs_msgtext(text, kTxtTotal);
    zel_printf("\n%ws %ld\n", text, static_cast<long>(zs_estimate_mb()));
  }
  zs_txt_navigate(txt_proceed, zs_txt_actsum, txt_back, "actsum", 0);
}

int zs_actsum_proceed() { return zs_final_space_check(); }

// First link of the chain after the final check: clear the restart arguments, clear the Oracle
// skip flag, then start the work. Entering at zs_start_perform would keep values from an earlier
// pass.
int zs_reset_servrestart_args() {
  zs_set_servrestart_args("");
  return zs_reset_oraskip();
}

int zs_reset_oraskip() {
  zs_set_oraskip(0);
  return zs_start_perform();
}

int zs_start_perform() {
  const SetupAction* a = first_action();
  if (a == nullptr) return 0;
  ZsWizardHooks* hooks = zs_wizard_hooks();
  // The 0 is a real action type and not an end mark. These types count as a product update only
  // when the action's update flag is set, whereas type 59 counts without it.
  static const int kUpdateTypes[] = {50, 53, 0, 19, 22, 26, 12, 13, 45};
  bool update = a->type == 59;
  for (int type : kUpdateTypes) {
    if (a->update && a->type == type) update = true;
  }
  if (update) {
    // An update never performs without saving the user's files first.
    if (hooks->produpdate == nullptr) {
      zs_trace("zs_start_perform() - the product update is not available.\n");
      return 0;
    }
    return hooks->produpdate(a->type, a->loadpoint);
  }
  if (hooks->perform == nullptr) {
    zs_trace("zs_start_perform() - the perform step is not available.\n");
    go_home();
    return 0;
  }
  return hooks->perform();
}

int zs_actsum_has_install(const SetupState* state) {
  if (state == nullptr || state->actions == nullptr) return 0;
  const int32_t n = XAR_COUNT(&state->actions);
  // The first action's update flag speaks for the whole set, so an update shows no total on the
  // console page.
  if (n == 0 || state->actions[0].update) return 0;
  for (int32_t i = 0; i < n; i++) {
    const ActionTypeRow* row = zs_get_actrow(state->actions[i].type);
    if (row != nullptr && row->kind == 501) return 1;
  }
  return 0;
}
