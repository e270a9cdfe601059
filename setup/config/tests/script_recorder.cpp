// A stand-in for the programs that start-up scripts run. Started under the
// name "<MC>_kvx_setvars" it does what that program does: it writes
// kvx_setvars.bat in the working directory, setting ZELDIR to the load
// point of the script named by its first argument. Under any other name it
// appends its name, arguments and the product variables to the file named
// by ZS_RECORD (Windows form).
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/base.h"

namespace {

std::string base_name(const char* path) {
  std::string text = path;
  size_t cut = text.find_last_of("\\/");
  return cut == std::string::npos ? text : text.substr(cut + 1);
}

int write_setvars(const char* script) {
  // The script is <load point>\bin\<name>.bat.
  std::string path = script;
  for (int i = 0; i < 2; i++) {
    size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos) return 2;
    path.erase(cut);
  }
  std::string value;
  for (char c : path) {
    value.push_back(c);
    if (c == '%') value.push_back('%');
  }
  FILE* out = win_fopen("kvx_setvars.bat", "w");
  if (out == nullptr) return 3;
  fprintf(out, "set \"ZELDIR=%s\"\n", value.c_str());
  return fclose(out) == 0 ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  std::string name = base_name(argv[0]);
  if (name.find("kvx_setvars") != std::string::npos) return argc > 1 ? write_setvars(argv[1]) : 2;
  const char* record = win_getenv("ZS_RECORD");
  if (record == nullptr) return 4;
  FILE* out = win_fopen(record, "a");
  if (out == nullptr) return 5;
  fprintf(out, "program %s\n", name.c_str());
  for (int i = 1; i < argc; i++) fprintf(out, "arg [%s]\n", argv[i]);
  for (const char* var : {"ZEL_DIRECTORY", "MC", "PDMCDIR", "ZEL_DOCS", "KVX_APPMGR_DIR",
                          "KVX_APPMGR", "ZELNCPOST_START", "ZELV_START", "ZEL_LATE_CONNECT",
                          "PDM_CLIENT_DIR", "ZELRB_RUNDIR", "ZELRB_ZELV_START",
                          "ZELRB_NUM_BATCHZELVS", "ZELRB_HK_TIMEOUT", "ZELRB_RPCNUM", "KVX_BMODE",
                          "REMD_NTSERVICE"}) {
    const char* value = win_getenv(var);
    if (value != nullptr) fprintf(out, "%s [%s]\n", var, value);
  }
  return fclose(out) == 0 ? 0 : 6;
}
