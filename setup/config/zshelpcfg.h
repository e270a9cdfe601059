// On-line help configuration file "kvx_help.txt" of a load point: the
// documentation directories and the local browser, read and written.
#pragma once

// Empties the state's help paths and browser and fills them from the file;
// a missing file leaves them empty. 1 when the file was read.
int zs_read_helpcfg(const char* loadpoint);
// Writes the file from the state, whole or not at all; with neither paths
// nor browser the file is left as it was. 1 when done; else an "ERROR:  "
// line, 0, and the old file kept.
int zs_write_helpcfg(const char* loadpoint);
// 0 when `path` can stand in the path list beside `count` paths whose
// joined length is `joined` (that line is read back in 1024 bytes); else
// the number of the message that says why.
int zs_helppath_error(const char* path, int count, int joined);
