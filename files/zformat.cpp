// The .Z format's entry points. Only the plain-file path is here so far: a
// source is copied byte for byte into a new version of the target; .Z data
// itself is not yet expanded and is refused.
#include "files/zformat.h"

#include <cstdio>

#include "files/pfaopen.h"
#include "files/pfaops.h"
#include "foundation/diag.h"
#include "foundation/print.h"

namespace {

constexpr int32_t PFA_TRACE_LEVEL = 9998;
constexpr int COPY_BLOCK = 4096;
constexpr unsigned char Z_MAGIC_0 = 0x1F;
constexpr unsigned char Z_MAGIC_1 = 0x9D;

// Plain-file path: the bytes of the open source go to the open target as
// they are. 0 ok; 1 for .Z data or a failed read or write.
int copy_plain(ZelFile* src, ZelFile* dst) {
  char block[COPY_BLOCK];
  bool first = true;
  for (;;) {
    int got = 0;
    const int status = pfa_read(src, COPY_BLOCK, &got, block);
    if (status == PFA_E_QUIT) return 0;
    if (status != PFA_E_NO_ERROR) return 1;
    if (first && got >= 2 && static_cast<unsigned char>(block[0]) == Z_MAGIC_0 &&
        static_cast<unsigned char>(block[1]) == Z_MAGIC_1) {
      return 1;
    }
    first = false;
    if (pfa_write(dst, got, block) != PFA_E_NO_ERROR) return 1;
  }
}

}  // namespace

int pfa_uncompress_file(ZelFile* src, ZelFile* dst) {
  if (zel_get_debug_level() == PFA_TRACE_LEVEL) {
    zel_printf("pfa_uncompress_file: Uncompress a file into a new file.\n");
  }
  if (!pfa_is_valid(src) || src->obj_type == PFA_OBJ_DIRECTORY || !pfa_is_valid(dst)) {
    return PFA_E_NOT_VALID;
  }
  if (pfa_access(src, 0) != 1) return PFA_E_NOT_FOUND;
  if (pfa_access(src, 4) != 1) return PFA_E_NO_ACCESS;
  if (dst->obj_type == PFA_OBJ_DIRECTORY) {
    if (pfa_access(dst, 2) != 1) return PFA_E_CANT_WRITE;
    char name[ZEL_PATH_SIZE];
    if (pfa_get_name(src, name) != PFA_E_NO_ERROR) return PFA_E_NOT_VALID;
    const int named = pfa_set_name(dst, name);
    if (named != PFA_E_NO_ERROR) return named;
    snprintf(dst->extension, sizeof dst->extension, "%s", src->extension);
    dst->obj_type = src->obj_type;
  }
  int version = 0;
  int status = pfa_find_version(dst, 2, &version);
  if (status != PFA_E_NO_ERROR) return status;
  dst->version = static_cast<int16_t>(version);
  status = pfa_fopen(src, 0, "rb");
  if (status != PFA_E_NO_ERROR) return status;
  status = pfa_fopen(dst, 0, "wb");
  if (status != PFA_E_NO_ERROR) {
    pfa_close(src);
    return status;
  }
  int result = copy_plain(src, dst);
  pfa_close(src);
  if (pfa_close(dst) != PFA_E_NO_ERROR) result = 1;
  // A target that could not be filled is removed.
  if (result != 0) pfa_delete_file(dst, 0);
  return result;
}
