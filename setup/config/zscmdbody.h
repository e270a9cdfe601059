// Start-up script bodies: the main, NC post, PDM client, visualisation and
// utility bodies, and the link files of the simulation product.
#pragma once
#include "setup/zsfile.h"

// One utility command: its script name, kind (0 program in obj, 1 program
// in install\nt, 2 Windows 95 wrapper, 3 special, 4 NC post program) and
// server type (0 none, 2 PDM server).
struct ZsUtilRow {
  char name[ZS_PATH_SIZE];
  int kind;
  int servtype;
};

int zs_write_zel_body(ZsReplaceFile* out, const char* ncpost, const char* pdmcdir,
                      const char* appmgrdir, const char* late_connect);
int zs_write_ncpost_body(ZsReplaceFile* out);
int zs_write_pdm_body(ZsReplaceFile* out, const char* cmd, const char* ugdir, const char* zelcmd);
int zs_write_gld_body(ZsReplaceFile* out, const char* zelcmd);
int zs_write_util_body(ZsReplaceFile* out, const ZsUtilRow* row);

int zs_write_strv_links(const char* loadpoint);
int zs_read_van_command(const char* loadpoint, char* zelvlp, char* cmdfile);
// The first line of zel_van_command.bat, split into the flagship load point
// (operating-system form, ending in '\') and the command file name.
int zs_parse_van_line(const char* line, char* zelvlp, char* cmdfile);
