// The action summary and the disk-space check: per-action size estimates
// (files rounded up to the FAT cluster size plus an allowance per
// architecture), the warnings when the target volume has less free space,
// and the start of the work after the summary's OK.
#pragma once
#include <cstdint>

#include "foundation/wtext.h"
#include "setup/zsstate.h"

// The cluster size in bytes of a FAT volume of `megabytes`.
uint32_t zs_fat_cluster_for_mb(uint64_t megabytes);
int zs_is_fat(const char* path);
// Total bytes of the path's volume, as 32-bit counts hold it.
uint32_t zs_get_volume_bytes(const char* path);
uint32_t zs_get_clustersize(const char* path);
// Free bytes for the caller on the path's volume, in 64 bits; the largest
// value when they cannot be read.
uint64_t zs_get_freespace64(const char* path);
// For tests only: with 1 every volume has `bytes` free. Nothing else sets it.
void zs_test_set_freespace(int on, uint64_t bytes);

// Megabytes of one action for a block size (0: no rounding).
uint64_t zs_action_mb(const SetupAction* action, int64_t block);
// The sum over all chosen actions, each rounded on its own load point.
uint64_t zs_estimate_mb();

// The verdict of a check: 1 when it passes, else 0 with the message of the
// warning and its title.
int zs_space_verdict(int update, uint64_t need, uint64_t free, int* message, int* title);

// One row of the summary: the kind and title, the load point and the size
// text, with the row's megabytes (the dialog's additions for the HTML
// volumes included when `with_docs` is 1); 0 past the last action.
int zs_actsum_row(int index, int with_docs, ZelWchar* kind_title, char* loadpoint, ZelWchar* size,
                  uint64_t* megabytes);
// The summary's total: the estimate plus the dialog's additions.
uint64_t zs_actsum_total(int with_docs);

int zs_space_check();
int zs_final_space_check();
int zs_show_actsum();
// The summary as a console page.
void zs_txt_actsum();
int zs_actsum_proceed();
int zs_reset_servrestart_args();
int zs_reset_oraskip();
int zs_start_perform();
int zs_actsum_has_install(const SetupState* state);
