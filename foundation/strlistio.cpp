// String lists read from and written to streams, one text a line.
#include "foundation/strlistio.h"

#include <cstring>

#include "foundation/getmem.h"
#include "foundation/ptrarray.h"
#include "foundation/strlist.h"
#include "foundation/xarray.h"

namespace {

// Reads every line; `add` appends the text of one line (newline cut).
template <typename T, typename Add>
T** read_lines(PF_File_Ptr stream, Add add) {
  auto** list = static_cast<T**>(xar_alloc(0, XAR_PTR_ELEM_SIZE, ZEL_STRLIST_RELOC));
  char* line = static_cast<char*>(getmem(ZEL_STRLIST_LINE_BYTES));
  int status = PFU_SUCCESS;
  while ((status = pfu_fgets(stream, line, ZEL_STRLIST_LINE_BYTES)) == PFU_SUCCESS) {
    add(&list, zel_str_cut_newline(line));
  }
  if (status == PFU_EOF) {
    if (line[0] != 0) add(&list, line);
  } else {
    xar_ptr_free_mem(&list);
    list = nullptr;
  }
  rlsmem(line);
  return list;
}

}  // namespace

char** zel_strlist_read(PF_File_Ptr stream) {
  return read_lines<char>(stream, [](char*** list, const char* text) {
    char* copy = zel_strdup(text);
    XAR_APPEND(list, 1, &copy);
  });
}

ZelWchar** zel_wstrlist_read(PF_File_Ptr stream) {
  return read_lines<ZelWchar>(stream, [](ZelWchar*** list, const char* text) {
    ZelWchar* copy = zel_wstrdup_printf("%s", text);
    XAR_APPEND(list, 1, &copy);
  });
}

int zel_strlist_write(PF_File_Ptr stream, char* const* list) {
  const int32_t count = XAR_COUNT(&list);
  for (int32_t i = 0; i < count; i++) {
    int status = pfu_fputs(stream, list[i] != nullptr ? list[i] : "");
    if (status == PFU_SUCCESS) status = pfu_fputc(stream, '\n');
    if (status != PFU_SUCCESS) return status;
  }
  return PFU_SUCCESS;
}

int zel_wstrlist_write(PF_File_Ptr stream, ZelWchar* const* list) {
  const int32_t count = XAR_COUNT(&list);
  for (int32_t i = 0; i < count; i++) {
    const int status = pfu_fprintf(stream, "%ws\n", list[i] != nullptr ? list[i] : u"");
    if (status != PFU_SUCCESS) return status;
  }
  return PFU_SUCCESS;
}
