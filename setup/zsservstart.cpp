// Starting a server's start-up script through the product configuration's
// start procedure, the script's path one quoted word of the command.
#include <cstdio>
#include <cstring>

#include "platform/cmdquote.h"
#include "setup/zsboxhook.h"
#include "setup/zsfile.h"
#include "setup/zsportmap.h"

// Builds the command line that runs a script from the load point's bin directory and hands it to
// zs_scrstart_server, leaving message 828 (server type 3) or 827 in the caller's text when either
// step fails.
int zs_server_start_command(const char* loadpoint, const char* script, const char* args,
                            std::string* out) {
  out->clear();
  const std::string path = std::string(loadpoint) + "\\bin\\" + script;
  const std::string rest = args != nullptr ? args : "";
  // A line break would split the command; a quote is refused only in the path, since the arguments
  // go in unquoted as given.
  if (path.find_first_of("\"\r\n") != std::string::npos || rest.find_first_of("\r\n") != std::string::npos) {
    return 0;
  }
  std::string line = "start command /e:4096 /c";
  bat_append_word(&line, path, false);
  if (!rest.empty()) line += " " + rest;
  *out = line;
  return 1;
}

int zs_start_server(const char* loadpoint, const char* script, int server_type, const char* args,
                    ZelWchar* text) {
  text[0] = 0;
  std::string command;
  int started = zs_server_start_command(loadpoint, script, args, &command) &&
                zs_scrstart_server(loadpoint, server_type, command.c_str());
  if (!started) zs_msgtext(text, server_type == 3 ? 828 : 827, script);
  return started;
}
