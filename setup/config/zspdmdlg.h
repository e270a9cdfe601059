// The PDM product's installation-type step ("stdpdm") and its server and
// database step ("pdmscfg", dialog type 13), with their console pages.
#pragma once

int zs_proc_stdpdm();
int zs_stdpdm_finish();
int zs_proc_pdmscfg();

// "pdmserv", "pdmcli" or "both" into `role` (256 characters) and 1 when a
// flag is set; else message 1500's text into `message` (256 wide
// characters, when given) and 0.
int zs_pdm_role_from_flags(int server, int client, char* role, char16_t* message);
// 1 when the path names a drive or device, or begins with a backslash.
int zs_is_full_path(const char* path);
void zs_set_pending_dir(const char* path);
// Creates the pending directory with its tree open (0755); 0 after the
// error (message 402).
int zs_create_pending_dir();
// Starts the installation-type step afresh (tests; a new run).
void zs_stdpdm_reset();
