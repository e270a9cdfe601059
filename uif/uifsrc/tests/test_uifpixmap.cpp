// Pixmap files: X bitmap texts read into images (rows padded to whole
// bytes, lowest bit leftmost), refused sizes and short files, and the
// cache by name.
#include <filesystem>

#include "uif/uifsrc/tests/class_fixture.h"

namespace {

// The sizes arrive as strings so that a case can put text in the header that no int holds, such as
// "99999999999999999999999".
std::string bitmap_text(const std::string& width, const std::string& height,
                        const std::string& bytes) {
  return "#define icon_width " + width + "\n#define icon_height " + height +
         "\nstatic unsigned char icon_bits[] = {\n" + bytes + "};\n";
}

// The image as rows of 0 and 1 joined by '|', or "refused".
std::string read_text(const std::string& text, std::string* size = nullptr) {
  FILE* stream = std::tmpfile();
  std::fputs(text.c_str(), stream);
  // Writing leaves the position at the end of the stream, so without the rewind the reader would
  // meet an empty file.
  std::rewind(stream);
  NtPixmapImage image{};
  int ok = _uif_read_pixmap_image(stream, &image);
  std::fclose(stream);
  if (!ok) return "refused";
  std::string rows;
  for (int32_t r = 0; r < image.rows; r++) {
    if (r > 0) rows += "|";
    // The loop runs to row_length, not width, so the padding pixels show in the result: width 10
    // gives 16 digits a row. Rows lie one after another, row_length pixels apart.
    for (int32_t k = 0; k < image.row_length; k++) {
      rows += image.pixels[r * image.row_length + k] ? '1' : '0';
    }
  }
  if (size != nullptr) {
    *size = std::to_string(image.width) + "x" + std::to_string(image.height) + "/" +
            std::to_string(image.row_length);
  }
  _uif_free_pixmap_image(&image);
  return rows;
}

TEST_F(ClassesTest, PixmapFilesReadIntoImages) {
  std::string long_name(300, 'n');
  struct Case {
    const char* what;
    std::string text;
    std::string pixels;
    std::string size;
  };
  // Trace of the first case: 0x01 gives 10000000 and 0x02 gives 01000000, which join into row 0;
  // 0x03 and 0x04 make row 1. Likewise 0x0A has bits 1 and 3 set and reads 01010000. The short
  // file needs 2 bytes for each of 2 rows, but holds 3.
  const Case cases[] = {
      {"width 10 reads rows of 16", bitmap_text("10", "2", "0x01, 0x02, 0x03,\n 0x04"),
       "1000000001000000|1100000000100000", "10x2/16"},
      {"width 8, no commas", bitmap_text("8", "1", "0xff"), "11111111", "8x1/8"},
      {"upper-case hex", bitmap_text("3", "1", "0X0A"), "01010000", "3x1/8"},
      {"a long name on a define line",
       "#define " + long_name + " 8\n#define " + long_name + " 1\nline\n0x80", "00000001",
       "8x1/8"},
      {"short file", bitmap_text("16", "2", "0x01, 0x02, 0x03"), "refused", ""},
      {"bytes end early at the brace", bitmap_text("8", "3", "0x01, 0x02"), "refused", ""},
      {"zero width", bitmap_text("0", "4", "0x00"), "refused", ""},
      {"negative height", bitmap_text("8", "-1", "0x00"), "refused", ""},
      {"huge header", bitmap_text("100000", "100000", "0x00"), "refused", ""},
      {"just above the side limit", bitmap_text("4097", "1", "0x00"), "refused", ""},
      {"overflowing number", bitmap_text("99999999999999999999999", "1", "0x00"), "refused", ""},
      {"no second define", "#define icon_width 8\nstatic char x[] = {\n0x01};\n", "refused", ""},
      {"define without a name", "#define\n#define h 1\nx\n0x01", "refused", ""},
      {"empty file", "", "refused", ""},
      {"not a number", bitmap_text("8", "1", "zz"), "refused", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::string size;
    EXPECT_EQ(read_text(k.text, &size), k.pixels);
    // A refused text returns before its size is filled in, so those cases leave the size empty and
    // skip this check.
    if (!k.size.empty()) {
      EXPECT_EQ(size, k.size);
    }
  }
}

TEST_F(ClassesTest, PixmapsComeFromTheCacheAndFailuresAreTriedAgain) {
  std::string path = write("sys", "icon.bmp", bitmap_text("4", "1", "0x09"));
  EXPECT_EQ(_uif_get_pixmap(nullptr, u"icon"), 1);
  // With the file gone, a second answer of 1 can come from memory alone, and the single bitmap
  // recorded below shows that nothing was built twice.
  std::filesystem::remove(path);
  EXPECT_EQ(_uif_get_pixmap(nullptr, u"icon"), 1) << "the second request uses the cache";
  EXPECT_EQ(fake_bitmaps(), std::vector<std::string>{"4x1/8:10010000"});

  struct Case {
    const char16_t* name;
    const char* report;
  };
  write("sys", "short.bmp", bitmap_text("16", "2", "0x01"));
  // 65536 times 65536 is 2 to the 32nd, which wraps to 0 in 32 bits, so a size check on a wrapped
  // product would let this header through.
  write("sys", "huge.bmp", bitmap_text("65536", "65536", "0x01"));
  const Case cases[] = {
      {u"missing", "UIF *ERROR*: Could not find pixmap file missing.bmp"},
      {u"short", "UIF *ERROR*: Could not read pixmap file short"},
      {u"huge", "UIF *ERROR*: Could not read pixmap file huge"},
      {u"../sys/icon", "Could not find pixmap file ../sys/icon.bmp"},
  };
  for (const Case& k : cases) {
    std::string err = uif_stderr_of([&] { EXPECT_EQ(_uif_get_pixmap(nullptr, k.name), 0); });
    EXPECT_NE(err.find(k.report), std::string::npos) << err;
  }
  // A name whose reading failed is read again at its next request.
  write("sys", "short.bmp", bitmap_text("8", "1", "0x01"));
  // The answer is 2, directly after the icon's 1: the failed requests in between took no number
  // and made no bitmap.
  EXPECT_EQ(_uif_get_pixmap(nullptr, u"short"), 2);
  EXPECT_EQ(fake_bitmaps().size(), 2u);
}

}  // namespace
