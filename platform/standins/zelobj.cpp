// Stand-in for the OLE server program: appends its arguments and the
// variables its installation reads to the file named by ZELOBJ_RECORD
// (Windows form), then exits with the number in ZELOBJ_EXIT (0 unset).
#include <cstdio>
#include <cstdlib>

#include "platform/base.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  const char* record = win_getenv("ZELOBJ_RECORD");
  if (record != nullptr) {
    FILE* out = win_fopen(record, "a");
    if (out == nullptr) return 5;
    for (int i = 1; i < argc; i++) fprintf(out, "arg [%s]\n", argv[i]);
    for (const char* var : {"ZEL_DIRECTORY", "ZEL_COMM_MSG_EXE", "ZEL_E_EXECUTABLE",
                            "ZELV_START_DIRECTORY", "ZELOBJ_START_DIRECTORY", "ZELOBJ_LANG_DLL",
                            "LANG", "ZELOBJ_HELPFILE"}) {
      const char* value = win_getenv(var);
      fprintf(out, "%s [%s]\n", var, value != nullptr ? value : "(unset)");
    }
    if (fclose(out) != 0) return 6;
  }
  const char* code = win_getenv("ZELOBJ_EXIT");
  return code != nullptr ? atoi(code) : 0;
}
