// Library catalogue: walks a model library, sorts its model files and
// writes the fixed-record catalogue the products look members up in.
#pragma once

struct CatalogEntry {
  int type;
  char name[256];
  char dir[256];  // relative, backslash-separated; empty at the top
};

// Writes "<dir>/<catalogue name>.ctg.1" whole or not at all and prints the
// duplicate warnings; files whose name or directory a fixed record cannot
// hold are left out with a warning line. 1 when the walk and the file
// succeeded, else 0 (the messages on standard output).
int zs_make_catalog(const char* libdir);
// The catalogue name of a library directory: its last component cut to 31
// characters with every "." made "_". 0 when the directory has none.
int zs_ctg_name(const char* libdir, char* out, int size);
// The sort order: type, then name, then directory, byte-wise.
int zs_ctg_cmp(const CatalogEntry* a, const CatalogEntry* b);
