// Copying the CD sections of the chosen actions to their load points, in
// the way the CD's media kind asks, with progress in the working dialog;
// and copying a whole directory tree from the CD.
#pragma once
#include <cstdint>

#include "files/pfa.h"
#include "foundation/wtext.h"
#include "setup/zsstate.h"

constexpr const char* ZS_COPY_DIALOG = "Copying Files";

int zs_cdload();
int zs_copy_cdsects(const char* loadpoint, const char* wdname, ZelWchar* errtext, uint64_t* count,
                    uint64_t total, ZsName* sections);
int zs_copy_cdfile(int32_t dirnum, const char* name, const char* loadpoint, const char* dest,
                   int32_t mode, const char* col14);
int zs_copy_zipfile(ZelFile* source, ZelFile* target);
int zs_copy_textmode(ZelFile* source, const char* rmode, ZelFile* target, const char* wmode);
int zs_copy_cdtree(const char* cddir, const char* targetdir);
// The gauge's percentage of `count` bytes out of `total`: 0 to 100.
int zs_copy_percent(uint64_t count, uint64_t total);
// 1 when the index's destination stays below the load point and the name
// inside its CD directory: relative, no drive, no host, never climbing out.
int zs_copy_path_ok(const char* rel);
