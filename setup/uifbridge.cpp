// Stand-ins for the framework's core start and message texts, each built
// only while the framework's library does not give it: the core start-up of
// the platform libraries, and catalogue texts through the message formatter.
#include <cstdarg>
#include <cstdio>

#include "files/coreinit.h"
#include "foundation/getmem.h"
#include "messages/msgcat.h"
#include "messages/msgformat.h"
#include "setup/zsuif.h"

#if ZS_BRIDGE_UIF_INIT_CORE
int uif_init_core(int /*argc*/, char** /*argv*/, const char* app_name, const char* /*title*/,
                  int /*sub_version*/, uifAttribute* /*options*/, int /*count*/) {
  Initialize_Core_system();
  Initialize_Toolkit_File_Man(app_name, nullptr);
  MstgDirEntry* dirs = mstg_build_message_dirs();
  mstg_set_message_components(dirs);
  rlsmem(dirs);
  return 0;
}
#endif

#if ZS_BRIDGE_MESSAGE_TRANSLATE
int message_translate(ZelWchar* buffer, int size, int tag, ...) {
  if (buffer == nullptr || size <= 0) {
    fprintf(stderr, "Bad buffer to message_translate\n");
    return 4;
  }
  va_list arguments;
  va_start(arguments, tag);
  int32_t full = 0;
  const ZelWchar* done =
      mstg_vformat_n(buffer, static_cast<size_t>(size), tag, arguments, &full);
  va_end(arguments);
  if (done == nullptr) {
    fprintf(stderr, "Message translate %d: Null\n", tag);
    return 3;
  }
  if (full >= size) {
    fprintf(stderr, "translate: string truncated\n");
    return 3;
  }
  return 0;
}
#endif
