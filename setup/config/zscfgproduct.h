// The product actions' configure step after the copy: start-up scripts in
// line with the entries, the PDM server's files, its (re)start with the
// notes for the user, and the portmapper; with the server start procedure.
#pragma once
#include "setup/zsstate.h"

int zs_cfg_product(const SetupAction* action);
int zs_get_server_changes(int* settings, int* paths, int* list);
int zs_get_servtype();
// Copies the remote Oracle set-up files into `target` (emptied first):
// 1, or 0 with the failure in `text` (256 characters). A target that is a
// link or belongs to another user is refused; links are never followed.
int zs_copy_remote_oracfg(const char* loadpoint, const char* target, char* text);

// For tests: the answer to "does the server answer?" in place of the RPC
// null call; nullptr puts the call back.
void zs_test_set_server_probe(int (*probe)(const char* loadpoint, int server_type));
// 1 when the server of this machine answers an RPC null call under its
// program number (the server port).
int zs_server_answers(const char* loadpoint, int server_type);
