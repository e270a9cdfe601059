// Wide-name file access: splitting a wide path into its directory, its base
// name and its extension.
#include "files/widefile.h"

#include "foundation/wstring.h"

namespace {

// Outputs of the splitter hold this many units with the terminator.
constexpr int32_t PART_UNITS = 256;

// Copies at most n units of `text` (and never more than the output holds)
// and terminates the copy.
void copy_part(ZelWchar* out, const ZelWchar* text, int32_t n) {
  if (out == nullptr) return;
  if (n > PART_UNITS - 1) n = PART_UNITS - 1;
  for (int32_t i = 0; i < n; i++) out[i] = text[i];
  out[n] = 0;
}

}  // namespace

void zel_split_path_ws(const ZelWchar* path, ZelWchar* dir, ZelWchar* base, ZelWchar* ext) {
  if (path == nullptr) path = u"";
  const ZelWchar* slash = zel_wstrrchr(path, u'\\');
  const ZelWchar* file = slash != nullptr ? slash + 1 : path;
  copy_part(dir, path, static_cast<int32_t>(file - path));
  // A dot that opens the file part belongs to the base (".profile").
  const ZelWchar* dot = file[0] != 0 ? zel_wstrchr(file + 1, u'.') : nullptr;
  const ZelWchar* end = file + zel_wstrlen(file);
  if (dot == nullptr) dot = end;
  copy_part(base, file, static_cast<int32_t>(dot - file));
  copy_part(ext, dot, static_cast<int32_t>(end - dot));
}
