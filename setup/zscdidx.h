// The CD's description and index (kvx_inst/kvx.inf): its records, the four
// forms of CD file names and their detection, section sizes, the readers of
// the documentation-volume files beside it, and the CD look-ups of the
// installation state.
#pragma once
#include <cstdint>

#include "files/pfa.h"
#include "setup/zshooks.h"
#include "setup/zsstate.h"

// One file line of a section.
struct CdIndexEntry {
  int32_t dirnum;  // the file lies in CD directory "kvxsh<dirnum>"
  char* name;      // inside that directory (may hold '/')
  char* dest;      // relative to the load point
  int64_t size;    // column 16: the size the library compare counts
  int64_t size2;   // column 18: bytes for section sizes and progress
  char* rest;      // column 21 to the end of the line
  int32_t mode;    // octal; 0 stands for 0555
  char* col14;
};

struct CdSection {
  char name[ZS_PATH_SIZE];
  CdIndexEntry* entries;  // xarray
};

// Fewer fields than this make no entry.
constexpr int ZS_CDIDX_FIELDS = 21;

void zs_set_cdcnv(int cnv);
int zs_get_cdcnv();

// zs_read_cd_description and zs_read_cdindex are the start-up hooks of
// setup/zshooks.h.
int zs_read_product_type(const char* path, char* prodname);
int zs_get_util_prodname(const char* loadpoint, char* prodname);
int zs_set_copyroot();
// 1 and a filled entry, or 0 (nothing allocated) for a line with fewer than
// ZS_CDIDX_FIELDS fields.
int zs_parse_cdidx_line(const char* line, CdIndexEntry* entry);
const char* zs_skip_to_digit(const char* text);
CdIndexEntry* zs_find_cdsection(const char* name);
// The sections of the index (xarray), NULL before it is read.
CdSection* zs_get_cdsections();
int zs_detect_cdcnv(const char* root, const char* relpath);
int get_pfa_cdfilename(ZelFile* out, const char* path, int is_dir);
int get_pfa_cdfilename_low(ZelFile* out, const char* root, const char* reldir, const char* file);
void zs_cdname_convert(const char* name, char* out);
int zs_cdfile_exists(const char* path, int is_dir);

int64_t zs_get_sectsize_fromidx(const char* section, int64_t block);
int64_t zs_get_sectsize(const char* section, const char* lang, int64_t block);
int64_t zs_get_sectlist_size(int action_type, ZsName* sections, ZsName* langs, int64_t block);

int zs_get_volfile(ZelFile* out, const char* volume, const char* lang);
int zs_get_voltitle(const char* volume, char* title);
int64_t zs_get_volsize(const char* volume, const char* lang);
int64_t zs_get_volpssize(const char* volume, const char* lang);
// Readers of the two volume files' texts, shared with the file readers.
void zs_parse_voltitle(const char* line, char* title);
int64_t zs_parse_volsize(const char* text);

int zs_get_idxsize(const char* path, int64_t* size);
int zs_count_text_lines(const char* path, int64_t* count);
const char* zs_get_setupdir();

// The CD look-ups of the installation state.
int zs_get_cd_archs(ZsName** list);
int zs_get_cd_langs(ZsName** list);
int zs_get_cd_archdirs(ZsName** list);
int zs_get_doc_langs(ZsName** list);
int zs_get_html_langs(ZsName** list);
