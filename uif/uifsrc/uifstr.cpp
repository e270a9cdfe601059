// Whole-text conversions between wide and narrow texts.
#include "uif/uifsrc/uifstr.h"

#include <cstring>
#include <vector>

#include "foundation/wtext.h"

std::string _uif_narrow(const ZelWchar* text) {
  if (text == nullptr) return std::string();
  // Each wide unit takes at most four bytes in the narrow text.
  std::vector<char> out(static_cast<size_t>(zel_wstrlen(text)) * 4 + 1);
  wstostr(out.data(), text);
  return std::string(out.data());
}

std::u16string _uif_wide(const char* text) {
  if (text == nullptr) return std::u16string();
  std::vector<ZelWchar> out(std::strlen(text) + 1);
  strtows(out.data(), text);
  return std::u16string(out.data());
}
