// The portmapper as an NT service ("ZelPortmap Service"), its two
// configuration actions, the start of a server's start-up script, and the
// test for a program.
#pragma once
#include <string>

#include "foundation/wtext.h"
#include "setup/zsstate.h"

constexpr const char* ZS_PORTMAP_SERVICE = "ZelPortmap Service";

int zs_cfg_portmap(const SetupAction* action);
int zs_cfg_rmportmap(const SetupAction* action);
// 1, or 0 with the failure text in `text` (256 characters).
int zs_install_portmap(const char* loadpoint, char* text);
// The service directory with a closing separator into `out` (256
// characters); 0 when `windir` is not set.
int zs_get_kvxappdir(char* out);
int zs_exe_exists(const char* path);

// The server start (zsservstart.cpp): 1 when the server came up, else 0
// with message 827 (type 2) or 828 (type 3) in `text` (256 wide characters).
int zs_start_server(const char* loadpoint, const char* script, int server_type, const char* args,
                    ZelWchar* text);
// The start command: start command /e:4096 /c <script path> <args>, the
// path one word; 0 when the path or the arguments cannot stand in a
// command line (a double quote or a line end).
int zs_server_start_command(const char* loadpoint, const char* script, const char* args,
                            std::string* out);
// The product configuration's server start procedure: runs the command
// with its working dialog and retries; 1 when the server came up.
int zs_scrstart_server(const char* loadpoint, int server_type, const char* command);
