// Web publishing: the CGI program moved from the copied architecture tree
// into the web server's CGI directory, and the MIME types it needs.
#pragma once
#include "setup/zsstate.h"

// 1 when the program was moved into place and the MIME types file holds
// both types; 0 otherwise. Only the copied architecture tree is touched
// below the document root.
int zs_cfg_wpub(const SetupAction* action);
