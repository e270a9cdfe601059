// Pictures of windows read back from the PNG files the test driver saves.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace nt_picture {

// An 8-bit RGB PNG read back: width, height and rows of pixels.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // Pixels lie row after row, three bytes each, so with width 4 the pixel (2, 1) starts at byte (1
  // * 4 + 2) * 3 = 18. The caller keeps x and y inside the picture.
  const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// The casts come before the shifts because a plain uint8_t would be promoted to int, and a top
// byte of 128 or more would shift into the sign bit.
inline uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Picks the neighbour nearest to a + b - c; ties go to a, then b. For a = 10, b = 20, c = 15 the
// estimate is 15, the distances are 5, 5 and 0, and c wins.
inline int paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

inline bool read_png(const std::string& path, Picture* out) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < 8 || std::memcmp(file.data(), "\x89PNG\r\n\x1a\n", 8) != 0) return false;
  std::vector<uint8_t> packed;
  // Twelve bytes surround each chunk's data: length, type and a CRC, which is stepped over.
  for (size_t at = 8; at + 12 <= file.size();) {
    uint32_t length = be32(&file[at]);
    if (at + 12 + length > file.size()) return false;
    const uint8_t* type = &file[at + 4];
    const uint8_t* data = &file[at + 8];
    if (std::memcmp(type, "IHDR", 4) == 0) {
      out->width = static_cast<int>(be32(data));
      out->height = static_cast<int>(be32(data + 4));
      if (data[8] != 8 || data[9] != 2 || data[12] != 0) return false;  // 8-bit RGB, no interlace
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // One zlib stream may be split over several IDAT chunks, so they are joined before
      // inflating.
      packed.insert(packed.end(), data, data + length);
    }
    at += 12 + length;
  }
  size_t stride = static_cast<size_t>(out->width) * 3;
  // A filter byte precedes each row: a 4 by 2 picture has stride 12 and needs 26 bytes here.
  std::vector<uint8_t> raw((stride + 1) * static_cast<size_t>(out->height));
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, packed.data(), packed.size()) != Z_OK || size != raw.size())
    return false;
  out->rgb.assign(stride * static_cast<size_t>(out->height), 0);
  for (int y = 0; y < out->height; ++y) {
    const uint8_t* line = &raw[static_cast<size_t>(y) * (stride + 1)];
    uint8_t* row = &out->rgb[static_cast<size_t>(y) * stride];
    // Points into the finished output, since filters refer to restored bytes of the row above.
    const uint8_t* up = y > 0 ? row - stride : nullptr;
    for (size_t i = 0; i < stride; ++i) {
      int a = i >= 3 ? row[i - 3] : 0, b = up != nullptr ? up[i] : 0;
      int c = up != nullptr && i >= 3 ? up[i - 3] : 0;
      int v = line[1 + i];
      switch (line[0]) {
        case 1: v += a; break;
        case 2: v += b; break;
        case 3: v += (a + b) / 2; break;
        case 4: v += paeth(a, b, c); break;
        default: break;
      }
      // Filter sums wrap modulo 256: 250 + 10 is stored as 4.
      row[i] = static_cast<uint8_t>(v);
    }
  }
  return true;
}

}  // namespace nt_picture

using nt_picture::Picture;
using nt_picture::read_png;
