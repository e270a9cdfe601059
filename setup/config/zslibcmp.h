// Library compare: the chosen sections of a library index against the
// installed library, differences written to libdif.txt.
#pragma once
#include <cstdint>

#include "setup/zscdidx.h"
#include "setup/zsstate.h"

// The index lines of the chosen sections, one entry per destination (the
// first line wins), with a flag for each entry whose file was seen and the
// destinations hashed for the look-up.
struct LibCompare;

LibCompare* zs_libcmp_new();
void zs_libcmp_free(LibCompare* list);
// Takes the entry's strings; answers 0 (and releases them) when an entry
// of the same destination is there already.
int zs_libcmp_add(LibCompare* list, CdIndexEntry* entry);
int zs_libcmp_count(const LibCompare* list);

// 1 when the bracketed name that begins `line` is one of `sections`
// ("all" takes every section except "Product_Type"; case is ignored).
int match_sections(ZsName* sections, const char* line, int line_number);

// The first entry in index order whose destination is the whole relative
// path or a part of it that ends at a "/"; -1 when there is none. Case is
// ignored.
int zs_find_lib_entry(const LibCompare* list, const char* relpath);

// The directory the setup started in, where the report goes (the walks of
// the setup change the current directory). zs_set_startdir replaces it.
const char* zs_get_startdir();
void zs_set_startdir(const char* dir);

// The configure step of the compare, for the action's load point and
// sections and the state's libndx; adds its end-of-run message. Returns 1.
int zs_cfg_libcomp(const SetupAction* action);
