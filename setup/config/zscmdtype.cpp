// Command-type markers, the script finder and the installed architectures.
#include "setup/config/zscmdtype.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "platform/files.h"
#include "setup/config/zscmdfile.h"
#include "setup/zsmain.h"
#include "setup/zstables.h"

namespace {

struct Marker {
  const char* text;
  int code;
};
// In the order they are looked for: a later one wins within a line.
const Marker kMarkers[] = {
    {"kvx-cmdtype: zelnetworkrenderer", 812}, {"kvx-cmdtype: vlux", 802},
    {"kvx-cmdtype: rt", 803},                 {"kvx-cmdtype: tinta", 804},
    {"kvx-cmdtype: struva", 806},             {"kvx-cmdtype: pdmserver", 809},
    {"kvx-cmdtype: ncpost", 807},             {"kvx-cmdtype: zelglidex", 811},
};

// The array takes whole ZsName cells, so the name goes through a zeroed cell of full size instead
// of being appended straight from a shorter string.
void add_name(ZsName** names, const char* name) {
  ZsName cell = {};
  zs_copy_text(cell, ZS_PATH_SIZE, name);
  xar_alloc_or_append(names, 1, sizeof(ZsName), 8, &cell);
}

// The scripts of a bin directory, as "name.ext", in listing order.
std::vector<std::string> list_scripts(const char* bindir) {
  std::vector<std::string> scripts;
  // The '*' is added directly, so `bindir` has to end in a separator; zs_find_cmds_bytype joins
  // its paths in the same way.
  std::string pattern = std::string(bindir) + "*";
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  // A directory that is missing or cannot be listed gives an empty list, not an error.
  if (search == INVALID_HANDLE_VALUE) return scripts;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    const char* dot = strrchr(found.cFileName, '.');
    // The extension is compared without regard to case, and a file named just ".bat" is left out
    // because it has no command name.
    if (dot != nullptr && dot != found.cFileName && strcasecmp(dot + 1, "bat") == 0) {
      scripts.push_back(found.cFileName);
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return scripts;
}

}  // namespace

// `code` is never reset here, so over several lines the last marker seen stays in force. Callers
// set the starting value of 800.
void zs_line_cmdtype(const char* line, int* code) {
  for (const Marker& m : kMarkers) {
    if (strstr(line, m.text) != nullptr) *code = m.code;
  }
}

// The marker of a line is read before the line is tested for `text`, so a marker on the matching
// line itself still counts. With a null or empty `text` nothing matches: the whole file is read,
// `code` holds its last marker, and the result is 0.
int zs_read_cmdtype(const char* text, const char* path, int* code) {
  *code = 800;
  char** lines = nullptr;
  if (path == nullptr || !zs_read_lines(path, &lines)) return 0;
  int found = 0;
  for (int32_t i = 0; i < XAR_COUNT(&lines); i++) {
    zs_line_cmdtype(lines[i], code);
    if (text != nullptr && text[0] != '\0' && strstr(lines[i], text) != nullptr) {
      found = 1;
      break;
    }
  }
  zs_free_lines(&lines);
  return found;
}

// A start line names its program either bare ("pdm %1") or at the end of a
// quoted path followed by its arguments ("...\pdm" %1): both count. A
// quoted value that merely ends in the name (set "PDM_DIRECTORY=...\pdm",
// set "ZELSETUP_PRODNAME=zelpdm") starts nothing.
static int read_program(const char* program, const char* path, int* code) {
  // Both forms end in a space, so something must follow the program name. For pdm they are pdm and
  // \pdm" with that space after them; a line that ends at the closing quote is no start line.
  std::string bare = std::string(program) + " ";
  std::string quoted = "\\" + std::string(program) + "\" ";
  // The first line holding either form decides, with the markers before it.
  char** lines = nullptr;
  *code = 800;
  if (!zs_read_lines(path, &lines)) return 0;
  int found = 0;
  for (int32_t i = 0; i < XAR_COUNT(&lines); i++) {
    zs_line_cmdtype(lines[i], code);
    if (strstr(lines[i], bare.c_str()) != nullptr || strstr(lines[i], quoted.c_str()) != nullptr) {
      found = 1;
      break;
    }
  }
  zs_free_lines(&lines);
  return found;
}

// Returns 1 in all cases, so a caller learns the outcome from the list. The old list is freed
// first, which means `*names` must be null or a valid array on entry. How a script is recognised
// depends on the type: by file name, by the program it starts, or by its marker.
int zs_find_cmds_bytype(const char* loadpoint, ZsName** names, int wanted) {
  if (names == nullptr) return 1;
  XAR_FREE(names);
  *names = nullptr;
  char bindir[ZS_PATH_SIZE];
  if (!zs_get_bindir(loadpoint, bindir)) return 1;
  std::vector<std::string> scripts = list_scripts(bindir);
  auto take = [&](const std::string& script) {
    char name[ZS_PATH_SIZE];
    dep_convcmdname(0, script.c_str(), name);
    add_name(names, name);
  };
  for (const std::string& script : scripts) {
    std::string path = std::string(bindir) + script;
    int code = 800;
    // The server type is recognised by the file name pdm_startup alone; the script is not opened.
    if (wanted == 809) {
      std::string stem = script.substr(0, script.rfind('.'));
      if (stem == "pdm_startup") take(script);
    } else if (wanted == 810) {
      if (read_program("zelmn", path.c_str(), &code)) take(script);
    } else if (wanted == 800) {
      // 800 is also the code for "no marker found", so the code alone proves nothing. The script
      // must hold the zelv marker text, with no marker from the table up to that line.
      if (zs_read_cmdtype("kvx-cmdtype: zelv", path.c_str(), &code) && code == 800) {
        take(script);
      }
    } else {
      // The result is ignored on purpose: with a null text it is 0 even when a marker was read,
      // and only `code` counts.
      zs_read_cmdtype(nullptr, path.c_str(), &code);
      if (code == wanted) take(script);
    }
  }
  // No marker has the code 808, so the loop above takes nothing for it. These scripts are found by
  // their start of pdm, with no marker before it, and only when the product is zelpdm.
  if (strcmp(zs_get_prodname(), "zelpdm") == 0 && wanted == 808) {
    for (const std::string& script : scripts) {
      std::string path = std::string(bindir) + script;
      int code = 800;
      if (read_program("pdm", path.c_str(), &code) && code == 800) take(script);
    }
  }
  return 1;
}

// Maps the product number to the command type its scripts carry, for example 9 to 802. The
// starting -1 fits no row, so an unknown product ends in the trace and leaves `code` unchanged.
int zs_getcmdnametype(int* code) {
  static const int kCodes[][2] = {{0, 800}, {1, 810}, {3, 809}, {9, 802},
                                  {10, 804}, {12, 806}, {13, 811}};
  int prodnum = -1;
  zs_prodname_to_num(zs_get_prodname(), &prodnum);
  for (const auto& row : kCodes) {
    if (row[0] == prodnum) {
      *code = row[1];
      return 1;
    }
  }
  zs_trace("ERROR:  zs_getcmdnametype() - invalid prodnum.");
  return 0;
}

int zs_pdm_exe_path(const char* loadpoint, const char* arch, char* out) {
  char rel[2 * ZS_PATH_SIZE];
  snprintf(rel, sizeof rel, "%s/obj/%s", arch, "pdm.exe");
  return zs_join_path(loadpoint, rel, out);
}

// Rebuilds the list, keeping the order of zs_get_archnames. `*archs` must be null or a valid array
// on entry, because it is freed first.
int zs_get_installed_archs(const char* loadpoint, ZsName** archs) {
  XAR_FREE(archs);
  *archs = nullptr;
  ZsName* names = nullptr;
  zs_get_archnames(&names);
  bool pdm = strcmp(zs_get_prodname(), "zelpdm") == 0;
  for (int32_t i = 0; i < XAR_COUNT(&names); i++) {
    char path[ZS_PATH_SIZE];
    // The PDM product marks an architecture by its pdm.exe; the others by
    // the architecture's obj directory.
    int ok = pdm ? zs_pdm_exe_path(loadpoint, names[i], path)
                 : zs_join_path(loadpoint, (std::string(names[i]) + "/obj/").c_str(), path);
    // An architecture whose path cannot be formed is passed over as not installed.
    if (ok && zs_access(path, 0)) add_name(archs, names[i]);
  }
  XAR_FREE(&names);
  return 1;
}

// Reads the port back from the PDM_PORT line of the pdm_startup script in bin. Without the script
// or the variable it returns 0 and leaves `port` as it was. atoi turns a value that is not a
// number into port 0.
int zs_get_server_port(const char* loadpoint, int* port) {
  char name[ZS_PATH_SIZE], rel[2 * ZS_PATH_SIZE], path[ZS_PATH_SIZE], value[ZS_PATH_SIZE];
  dep_convcmdname(1, "pdm_startup", name);
  snprintf(rel, sizeof rel, "%s/%s", "bin", name);
  if (!zs_join_path(loadpoint, rel, path) || !zs_read_setvar_file(path, "PDM_PORT", value)) {
    return 0;
  }
  *port = atoi(value);
  return 1;
}
