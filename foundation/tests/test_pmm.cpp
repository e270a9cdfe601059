// Mapped-segment memory: blocks and their marks, regions over files,
// segments that relocate mapped images, and the memory manager's road here.
#include "foundation/pmm.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/pfa.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/tests/death_support.h"
#include "foundation/trailvers.h"
#include "platform/mapping.h"
#include "platform/paths.h"
#include "platform/tests/temp_root.h"

namespace {

using ::testing::HasSubstr;

// The framed report of `function` with `message`, as the reporter prints it.
std::string report(const std::string& function, const std::string& message) {
  return "*** FATAL ERROR in " + function + " : ***\n\t" + message + "\n";
}

int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Reports printed while `run` runs.
template <class Run>
std::string reports_of(Run run) {
  zel_set_error_print(1);
  testing::internal::CaptureStderr();
  run();
  const std::string text = testing::internal::GetCapturedStderr();
  zel_set_error_print(0);
  return text;
}

uintptr_t word_at(const char* cell) {
  uintptr_t value;
  memcpy(&value, cell, sizeof value);
  return value;
}
void store_word(char* cell, uintptr_t value) { memcpy(cell, &value, sizeof value); }
uintptr_t address(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

uint16_t released_mark(const unsigned char* user, int32_t size) {
  uint16_t mark;
  memcpy(&mark, user + size + sizeof PMM_BLOCK_TAIL_MAGIC, sizeof mark);
  return mark;
}

// A block marked as the carver of a segment leaves it, in plain memory.
struct LooseBlock {
  explicit LooseBlock(int32_t size)
      : bytes(static_cast<size_t>(PMM_BLOCK_HEAD_SIZE + size + PMM_BLOCK_TAIL_SIZE), 0x11),
        size(size) {
    pmm_mark_block(user(), size);
  }
  unsigned char* user() { return bytes.data() + PMM_BLOCK_HEAD_SIZE; }
  std::vector<unsigned char> bytes;
  int32_t size;
};

// ---- Blocks ----

TEST(PmmBlock, NoSegmentHoldsAnyPointer) {
  int on_stack = 0;
  void* on_heap = getmem(64);
  const void* pointers[] = {nullptr, &on_stack, on_heap, reinterpret_cast<void*>(4096)};
  for (const void* pointer : pointers) EXPECT_EQ(pmm_find_segment(pointer), nullptr);
  rlsmem(on_heap);
}

TEST(PmmBlock, ReleaseFillsSmallDataWholeAndLargeDataAtItsEnds) {
  struct Case {
    int32_t size;
    bool filled_whole;
  } cases[] = {{1, true}, {3999, true}, {4000, false}, {6000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    LooseBlock block(c.size);
    pmm_release(block.user());
    for (int32_t i = 0; i < c.size; i++) {
      const bool edge = i < PMM_FILL_EDGE || i >= c.size - PMM_FILL_EDGE;
      const unsigned char expected = c.filled_whole || edge ? 0xFF : 0x11;
      if (block.user()[i] != expected) {
        ADD_FAILURE() << "byte " << i;
        break;
      }
    }
    EXPECT_EQ(released_mark(block.user(), c.size), PMM_BLOCK_RELEASED);
    EXPECT_EQ(pmm_check_block(block.user(), 0), 1);  // the marks stay
  }
  pmm_release(nullptr);
}

TEST(PmmBlock, SecondReleaseIsReportedOnce) {
  LooseBlock block(40);
  const std::string text = reports_of([&] {
    pmm_release(block.user());
    pmm_release(block.user());
  });
  EXPECT_EQ(count_of(text, report("pmm_release", "Attempt to free released block")), 1);
  EXPECT_EQ(released_mark(block.user(), 40), PMM_BLOCK_RELEASED);
}

TEST(PmmBlock, CheckLooksAtBothMagicWords) {
  LooseBlock good(24);
  LooseBlock bad_head(24);
  bad_head.bytes[PMM_BLOCK_HEAD_SIZE - 1] ^= 1;
  LooseBlock bad_tail(24);
  bad_tail.user()[24] ^= 1;
  EXPECT_EQ(pmm_check_block(good.user(), 0), 1);
  EXPECT_EQ(pmm_check_block(bad_head.user(), 0), 0);
  EXPECT_EQ(pmm_check_block(bad_tail.user(), 0), 0);
  EXPECT_EQ(pmm_check_block(nullptr, 0), 0);

  testing::internal::CaptureStdout();
  EXPECT_EQ(pmm_check_block(good.user(), 1), 1);
  EXPECT_EQ(pmm_check_block(bad_tail.user(), 1), 0);
  EXPECT_EQ(pmm_check_block(nullptr, 1), 0);
  const auto number = [](const void* p) { return std::to_string(address(p)); };
  EXPECT_EQ(captured(),
            "PMM block : User pointer - " + number(good.user()) + " looks good\n" +
                "\tHeader starts at\t" + number(good.bytes.data()) + "\n" +
                "\tNumber of user bytes \t24\n" + "PMM block : User pointer - " +
                number(bad_tail.user()) + " LOOKS BAD\n" + "\tHeader starts at\t" +
                number(bad_tail.bytes.data()) + "\n" + "\tNumber of user bytes \t24\n" +
                "PMM block : User pointer - 0 LOOKS BAD\n");
}

TEST(PmmBlockDeath, CrazyPointerEndsTheProgram) {
  expect_fatal("Crazy PMM pointer\n", [] {
    static unsigned char unmarked[64];
    pmm_release(unmarked + PMM_BLOCK_HEAD_SIZE);
  });
  expect_fatal("Crazy PMM pointer\n", [] {
    static LooseBlock block(16);
    block.user()[16] = 0;  // tail magic gone
    pmm_relocmem(block.user(), 8);
  });
}

// ---- Asserts ----

TEST(PmmAssert, FlagsAndAccessValues) {
  struct Case {
    int value;
    int flags_ok;
    int access_ok;
  } cases[] = {{-1, 0, 0}, {0, 0, 1}, {1, 1, 1}, {2, 1, 1}, {3, 0, 1}, {4, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(pmm_assert_flags(c.value), c.flags_ok);
    EXPECT_EQ(pmm_assert_acc_value(c.value), c.access_ok);
  }
  EXPECT_EQ(reports_of([] { pmm_assert_flags(3); }),
            "\n" + report("pmm_assert_flags", "Bad flags 3."));
  EXPECT_EQ(reports_of([] { pmm_assert_acc_value(26); }),
            "\n" + report("pmm_assert_acc_value", "Bad access value 1A."));
}

TEST(PmmAssert, RegionsAndSegmentsAreChecked) {
  PmmRegion* region = pmm_new_region();
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(region->magic, PMM_REGION_MAGIC);
  EXPECT_EQ(region->in_use, 0);
  EXPECT_EQ(region->view, nullptr);
  EXPECT_EQ(pmm_assert_region(region, 0), 1);
  std::string text = reports_of([&] {
    EXPECT_EQ(pmm_assert_region(region, 1), 0);
    EXPECT_EQ(pmm_region_info(region, nullptr, nullptr, nullptr, nullptr), PMM_E_BAD_ARG);
    EXPECT_EQ(pmm_unmap_region(region), PMM_E_BAD_ARG);
    EXPECT_EQ(pmm_protect_region(region, nullptr, 0, 1), PMM_E_BAD_ARG);
    EXPECT_EQ(pmm_new_segment(region, nullptr, nullptr, nullptr), nullptr);
  });
  EXPECT_EQ(count_of(text, report("pmm_assert_region", "The region is not mapped.")), 5);
  text = reports_of([] { EXPECT_EQ(pmm_assert_region(nullptr, 0), 0); });
  EXPECT_THAT(text, HasSubstr(report("pmm_assert_region", "Bad region handle")));

  // A segment record that was never listed, and none at all.
  PmmSegment unlisted{};
  unlisted.magic = PMM_SEGMENT_MAGIC;
  EXPECT_EQ(pmm_assert_segment(&unlisted, 0), 1);
  text = reports_of([&] {
    EXPECT_EQ(pmm_assert_segment(&unlisted, 1), 0);
    EXPECT_EQ(pmm_assert_segment(nullptr, 0), 0);
    PmmSegment* none = nullptr;
    pmm_delete_segment(&none);
  });
  EXPECT_EQ(text, "\n" + report("pmm_assert_segment", "Segment is missing in the segment list") +
                      "\n" + report("pmm_assert_segment", "Bad handle") + "\n" +
                      report("pmm_assert_segment", "Bad handle"));

  pmm_free_region(&region);
  EXPECT_EQ(region, nullptr);
  pmm_free_region(nullptr);
}

// ---- Regions and segments over files ----

// A private platform root with a file record for each image, opened in
// stream mode as the file layer leaves an open record. Every segment, region
// and file a test makes is undone at the end, so that no stale segment
// outlives its test.
class PmmFileTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (PmmSegment*& segment : segments_) {
      if (segment != nullptr) pmm_delete_segment(&segment);
    }
    for (PmmRegion*& region : regions_) {
      if (region == nullptr) continue;
      if (region->in_use) pmm_unmap_region(region);
      pmm_free_region(&region);
    }
    for (size_t i = 0; i < files_.size(); i++) {
      files_[i]->open = 0;
      files_[i]->stream = nullptr;
      files_[i]->fid = -1;
      if (streams_[i] != nullptr) fclose(streams_[i]);
      pfa_free_zel_file(&files_[i]);
    }
    pmm_set_page_offset(0);
    pmm_set_force_relocation(0);
  }

  // The native path of a Windows-form name, through the file record.
  std::string native_of(ZelFile* file) {
    char os_name[ZEL_PATH_SIZE] = "";
    EXPECT_EQ(pfa_get_os_name(file, os_name), PFA_E_NO_ERROR);
    char native[4096] = "";
    EXPECT_EQ(win_to_native_path(os_name, native, sizeof native), 1);
    return native;
  }

  ZelFile* open_file(const char* name, const char* mode) {
    ZelFile* file = nullptr;
    EXPECT_EQ(pfa_alloc_zel_file(&file), PFA_E_NO_ERROR);
    EXPECT_EQ(pfa_set_full_name(file, name), PFA_E_NO_ERROR);
    FILE* stream = fopen(native_of(file).c_str(), mode);
    EXPECT_NE(stream, nullptr);
    file->stream = stream;
    file->fid = -1;
    file->open = 1;
    file->open_bits |= 1;
    files_.push_back(file);
    streams_.push_back(stream);
    return file;
  }

  // The same file in descriptor mode.
  static void to_descriptor_mode(ZelFile* file) {
    file->fid = fileno(static_cast<FILE*>(file->stream));
    file->stream = nullptr;
  }

  // An image file of `size` bytes.
  ZelFile* image_file(const char* name, int32_t size) {
    ZelFile* file = open_file(name, "w+b");
    EXPECT_EQ(pmm_set_file_size(file, size), PMM_OK);
    return file;
  }

  PmmRegion* region() {
    regions_.push_back(pmm_new_region());
    return regions_.back();
  }

  PmmRegion* mapped(ZelFile* file, void* at, int32_t size, int flags, int32_t offset = 0) {
    PmmRegion* made = region();
    EXPECT_EQ(pmm_map_file(made, at, size, flags, file, offset), PMM_OK);
    return made;
  }

  PmmSegment* keep(PmmSegment* segment) {
    segments_.push_back(segment);
    return segment;
  }

  // The start of `pages` free pages.
  static char* free_pages(int pages) {
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        static_cast<DWORD>(pages * pmm_page_size()), nullptr);
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
    EXPECT_NE(view, nullptr);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    return static_cast<char*>(view);
  }

  std::string contents(ZelFile* file) {
    std::ifstream in(native_of(file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  const int32_t page_ = pmm_page_size();
  TempPlatformRoot root_;
  std::vector<ZelFile*> files_;
  std::vector<FILE*> streams_;
  std::vector<PmmRegion*> regions_;
  std::vector<PmmSegment*> segments_;
};

TEST_F(PmmFileTest, RegionMapsAFileFromItsOffset) {
  ZelFile* file = open_file("C:\\data.img", "w+b");
  const std::string text = std::string(page_, 'a') + std::string(page_, 'b');
  // Written through the stream, partly still in its buffer: the map sees it.
  fputs(text.c_str(), static_cast<FILE*>(file->stream));
  PmmRegion* whole = mapped(file, nullptr, 2 * page_, PMM_READ_WRITE);
  to_descriptor_mode(file);
  PmmRegion* second = mapped(file, nullptr, page_, PMM_COPY_ON_WRITE, page_);
  void* view = nullptr;
  int32_t size = 0;
  void* requested = &size;
  int flags = 0;
  ASSERT_EQ(pmm_region_info(whole, &view, &size, &requested, &flags), PMM_OK);
  EXPECT_EQ(size, 2 * page_);
  EXPECT_EQ(requested, nullptr);
  EXPECT_EQ(flags, PMM_READ_WRITE);
  EXPECT_EQ(whole->in_use, 1);
  EXPECT_EQ(std::string(static_cast<char*>(view), 2 * page_), text);
  EXPECT_EQ(std::string(static_cast<char*>(second->view), page_), std::string(page_, 'b'));
  // A shared view writes the file; a copy-on-write view keeps its writes.
  static_cast<char*>(view)[0] = 'A';
  static_cast<char*>(second->view)[0] = 'B';
  EXPECT_EQ(pmm_unmap_region(whole), PMM_OK);
  EXPECT_EQ(whole->in_use, 0);
  EXPECT_EQ(pmm_unmap_region(second), PMM_OK);
  EXPECT_EQ(contents(file), "A" + text.substr(1));
}

TEST_F(PmmFileTest, MapFileRefusalsAnswerTheirCodes) {
  ZelFile* image = image_file("C:\\image.img", 2 * page_);
  std::ofstream(root_.drive_c() + "/ro.img") << std::string(page_, 'r');
  ZelFile* read_only = open_file("C:\\ro.img", "rb");
  ZelFile* closed = open_file("C:\\closed.img", "w+b");
  closed->open = 0;
  ZelFile* no_stream = open_file("C:\\nostream.img", "w+b");
  no_stream->stream = nullptr;
  ZelFile* memory_stream = open_file("C:\\memory.img", "w+b");
  char buffer[16];
  FILE* in_memory = fmemopen(buffer, sizeof buffer, "w+");
  memory_stream->stream = in_memory;
  PmmRegion* busy = mapped(image, nullptr, page_, PMM_READ_WRITE);
  char* taken = static_cast<char*>(busy->view);
  // An open directory keeps its entry list where a file keeps its stream.
  ZelFile* directory = nullptr;
  ASSERT_EQ(pfa_alloc_zel_file(&directory), PFA_E_NO_ERROR);
  unsigned char entries[16];
  memset(entries, 0x11, sizeof entries);
  directory->obj_type = PFA_OBJ_DIRECTORY;
  directory->open = 1;
  directory->stream = entries;

  struct Case {
    const char* what;
    ZelFile* file;
    PmmRegion* region;
    void* at;
    int32_t size;
    int flags;
    int32_t offset;
    int code;
  } cases[] = {
      {"not open", closed, region(), nullptr, page_, 1, 0, PMM_E_NOT_OPEN},
      {"no record", nullptr, region(), nullptr, page_, 1, 0, PMM_E_NOT_OPEN},
      {"no stream", no_stream, region(), nullptr, page_, 1, 0, PMM_E_NOT_OPEN},
      {"open directory", directory, region(), nullptr, page_, 1, 0, PMM_E_NOT_OPEN},
      {"stream without descriptor", memory_stream, region(), nullptr, page_, 1, 0, PMM_E_BAD_ARG},
      {"region in use", image, busy, nullptr, page_, 1, 0, PMM_E_BAD_ARG},
      {"bad flags", image, region(), nullptr, page_, 3, 0, PMM_E_BAD_ARG},
      {"no region", image, nullptr, nullptr, page_, 1, 0, PMM_E_BAD_ARG},
      {"no size", image, region(), nullptr, 0, 1, 0, PMM_E_BAD_ARG},
      {"unaligned offset", image, region(), nullptr, page_, 1, 1, PMM_E_BAD_ARG},
      {"read-only file", read_only, region(), nullptr, page_, 2, 0, PMM_E_ACCESS},
      {"address taken", image, region(), taken, page_, 1, 0, PMM_E_SYSTEM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pmm_map_file(c.region, c.at, c.size, c.flags, c.file, c.offset), c.code);
    if (c.region != nullptr && c.region != busy) {
      EXPECT_EQ(c.region->in_use, 0);
    }
  }
  fclose(in_memory);
  memory_stream->stream = nullptr;
  EXPECT_EQ(pmm_set_file_size(closed, 10), PMM_E_NOT_OPEN);
  EXPECT_EQ(pmm_set_file_size(directory, 10), PMM_E_NOT_OPEN);
  directory->open = 0;
  directory->stream = nullptr;
  pfa_free_zel_file(&directory);
  EXPECT_EQ(pmm_set_file_size(image, -1), PMM_E_BAD_ARG);
  // A mapped region cannot be freed.
  const std::string text = reports_of([&] { pmm_free_region(&busy); });
  EXPECT_THAT(text, HasSubstr(report("pmm_assert_region", "The region is in use.")));
  EXPECT_NE(busy, nullptr);
}

TEST_F(PmmFileTest, FileSizeIsSetAndThePositionKept) {
  ZelFile* file = open_file("C:\\size.img", "w+b");
  FILE* stream = static_cast<FILE*>(file->stream);
  fputs("abc", stream);
  EXPECT_EQ(pmm_set_file_size(file, 3 * page_), PMM_OK);
  fputs("d", stream);
  fflush(stream);
  const std::string grown = contents(file);
  EXPECT_EQ(grown.size(), static_cast<size_t>(3 * page_));
  EXPECT_EQ(grown.substr(0, 5), std::string("abcd\0", 5));
  to_descriptor_mode(file);
  EXPECT_EQ(pmm_set_file_size(file, 2), PMM_OK);
  EXPECT_EQ(contents(file), "ab");
}

// An image of two pages that expects to live at `home`: a pointer at
// offset 0 to offset 256, and one at the unaligned offset 100 to the second
// page. Returns its relocation table.
std::vector<intptr_t> image_pointers(char* home) {
  return {2, static_cast<intptr_t>(address(home)), static_cast<intptr_t>(address(home + 100))};
}

TEST_F(PmmFileTest, SegmentMovesPointersToWhereTheViewLanded) {
  struct Case {
    const char* what;
    int flags;
    bool page_offset;
    bool force;
    bool file_moved;
  } cases[] = {
      {"shared view a page away", PMM_READ_WRITE, true, false, true},
      {"copy-on-write view a page away", PMM_COPY_ON_WRITE, true, false, false},
      {"forced at its own address", PMM_READ_WRITE, false, true, false},
  };
  const char* names[] = {"C:\\one.img", "C:\\two.img", "C:\\three.img"};
  for (size_t i = 0; i < std::size(cases); i++) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    ZelFile* file = image_file(names[i], 2 * page_);
    // Build the image where it expects to live. Free pages found by mapping
    // and unmapping can be taken by any allocation before they are mapped
    // again (the sanitizers' allocator maps memory of its own): everything
    // that allocates is done first, and a range taken meanwhile is left
    // for another one.
    regions_.reserve(regions_.size() + 16);
    PmmRegion* again = region();
    PmmRegion* first = nullptr;
    char* home = nullptr;
    for (int attempt = 0; attempt < 8 && home == nullptr; attempt++) {
      first = region();
      char* candidate = free_pages(3);
      if (pmm_map_file(first, candidate, 2 * page_, PMM_READ_WRITE, file, 0) != PMM_OK) continue;
      if (first->view == candidate) {
        home = candidate;
      } else {
        pmm_unmap_region(first);
      }
    }
    ASSERT_NE(home, nullptr);
    store_word(home, address(home + 256));
    store_word(home + 100, address(home + page_ + 8));
    // The view is shared: the file holds what was stored.
    const std::string before = contents(file);

    pmm_set_page_offset(c.page_offset);
    pmm_set_force_relocation(c.force);
    ASSERT_EQ(pmm_unmap_region(first), PMM_OK);
    EXPECT_EQ(pmm_map_file(again, home, 2 * page_, c.flags, file, 0), PMM_OK);
    char* view = static_cast<char*>(again->view);
    EXPECT_EQ(view, c.page_offset ? home + page_ : home);
    EXPECT_EQ(again->requested, home);
    std::vector<intptr_t> table = image_pointers(home);
    PmmSegment* segment = keep(pmm_new_segment(again, table.data(), nullptr, nullptr));
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(segment->view, view);
    EXPECT_EQ(segment->requested, home);
    EXPECT_EQ(segment->size, 2 * page_);

    const uintptr_t delta = address(view) - address(home);
    EXPECT_EQ(table[1], static_cast<intptr_t>(address(view)));
    EXPECT_EQ(table[2], static_cast<intptr_t>(address(view + 100)));
    EXPECT_EQ(word_at(view), address(home + 256) + delta);
    EXPECT_EQ(word_at(view + 100), address(home + page_ + 8) + delta);
    EXPECT_EQ(word_at(view), address(view + 256));

    pmm_delete_segment(&segments_.back());
    ASSERT_EQ(pmm_unmap_region(again), PMM_OK);
    EXPECT_EQ(contents(file) != before, c.file_moved);
    pmm_set_page_offset(0);
    pmm_set_force_relocation(0);
  }
}

TEST_F(PmmFileTest, ImageMadeForAddressZeroHoldsOffsets) {
  ZelFile* file = image_file("C:\\zero.img", page_);
  PmmRegion* first = mapped(file, nullptr, page_, PMM_READ_WRITE);
  store_word(static_cast<char*>(first->view) + 8, 64);
  ASSERT_EQ(pmm_unmap_region(first), PMM_OK);
  PmmRegion* again = mapped(file, nullptr, page_, PMM_READ_WRITE);
  intptr_t table[] = {1, 8};
  ASSERT_NE(keep(pmm_new_segment(again, table, nullptr, nullptr)), nullptr);
  char* view = static_cast<char*>(again->view);
  EXPECT_EQ(word_at(view + 8), address(view + 64));
  EXPECT_EQ(table[1], static_cast<intptr_t>(address(view + 8)));
}

TEST_F(PmmFileTest, RelocationOutsideTheImageIsRefusedAndMovesNothing) {
  ZelFile* file = image_file("C:\\bad.img", page_);
  char* home = free_pages(2);
  PmmRegion* first = mapped(file, home, page_, PMM_READ_WRITE);
  store_word(home + 16, address(home + 32));
  ASSERT_EQ(pmm_unmap_region(first), PMM_OK);
  pmm_set_page_offset(1);
  PmmRegion* again = mapped(file, home, page_, PMM_READ_WRITE);
  char* view = static_cast<char*>(again->view);
  ASSERT_EQ(view, home + page_);
  const intptr_t cell = static_cast<intptr_t>(address(home + 16));
  const intptr_t base = static_cast<intptr_t>(address(home));
  int elsewhere = 0;
  struct Case {
    const char* what;
    intptr_t address;
  } cases[] = {
      {"before the image", base - static_cast<intptr_t>(sizeof(void*))},
      {"across its end", base + page_ - 4},
      {"beyond its end", base + page_},
      {"far away", static_cast<intptr_t>(address(&elsewhere))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    intptr_t table[] = {2, cell, c.address};
    PmmSegment* segment = nullptr;
    const std::string text =
        reports_of([&] { segment = pmm_new_segment(again, table, nullptr, nullptr); });
    EXPECT_EQ(segment, nullptr);
    EXPECT_THAT(text, HasSubstr(report("pmm_new_segment", "Bad arg(s)")));
    EXPECT_EQ(table[1], cell);
    EXPECT_EQ(table[2], c.address);
    EXPECT_EQ(word_at(view + 16), address(home + 32));
    EXPECT_EQ(pmm_find_segment(view), nullptr);
  }
  intptr_t negative[] = {-1};
  EXPECT_EQ(pmm_new_segment(again, negative, nullptr, nullptr), nullptr);
  // The last whole cell of the image is in it.
  intptr_t last[] = {1, base + page_ - static_cast<intptr_t>(sizeof(void*))};
  EXPECT_NE(keep(pmm_new_segment(again, last, nullptr, nullptr)), nullptr);
}

void note_deleted(void** data) { *static_cast<void**>(*data) = data; }

TEST_F(PmmFileTest, SegmentListFindsDeletesAndCallsBack) {
  ZelFile* file = image_file("C:\\list.img", 4 * page_);
  PmmRegion* regions[3];
  for (int i = 0; i < 3; i++) regions[i] = mapped(file, nullptr, page_, PMM_READ_WRITE, i * page_);
  void* seen = nullptr;
  PmmSegment* segments[3];
  for (int i = 0; i < 3; i++) {
    segments[i] = keep(pmm_new_segment(regions[i], nullptr, i == 1 ? &seen : nullptr,
                                       i == 1 ? note_deleted : nullptr));
    ASSERT_NE(segments[i], nullptr);
  }
  for (int i = 0; i < 3; i++) {
    char* view = static_cast<char*>(regions[i]->view);
    EXPECT_EQ(pmm_find_segment(view), segments[i]);
    EXPECT_EQ(pmm_find_segment(view + page_ - 1), segments[i]);
    EXPECT_EQ(pmm_assert_segment(segments[i], 1), 1);
  }
  // The callback gets the address of the data word inside the record.
  PmmSegment* middle = segments[1];
  void** data_word = &middle->callback_data;
  pmm_delete_segment(&segments_[1]);
  EXPECT_EQ(segments_[1], nullptr);
  EXPECT_EQ(seen, data_word);
  EXPECT_EQ(pmm_find_segment(regions[1]->view), nullptr);
  EXPECT_EQ(pmm_find_segment(regions[0]->view), segments[0]);
  EXPECT_EQ(pmm_find_segment(regions[2]->view), segments[2]);

  const std::string text = reports_of([&] {
    EXPECT_EQ(pmm_new_segment(regions[1], nullptr, &seen, nullptr), nullptr);
    EXPECT_EQ(pmm_new_segment(regions[1], nullptr, nullptr, note_deleted), nullptr);
  });
  EXPECT_EQ(count_of(text, report("pmm_new_segment", "Bad arg(s)")), 2);
}

TEST_F(PmmFileTest, OverlappingSegmentIsRefused) {
  ZelFile* file = image_file("C:\\over.img", 3 * page_);
  char* home = free_pages(3);
  PmmRegion* wide = mapped(file, home, 2 * page_, PMM_READ_WRITE);
  PmmSegment* first = keep(pmm_new_segment(wide, nullptr, nullptr, nullptr));
  ASSERT_NE(first, nullptr);
  // The same region again lies at the same view.
  PmmSegment* twice = nullptr;
  std::string text = reports_of([&] { twice = pmm_new_segment(wide, nullptr, nullptr, nullptr); });
  EXPECT_EQ(twice, nullptr);
  EXPECT_EQ(count_of(text, "Segment overlap detected"), 1);

  // A stale segment still covers its unmapped view; a region mapped into its
  // second page overlaps it.
  ASSERT_EQ(pmm_unmap_region(wide), PMM_OK);
  PmmRegion* narrow = mapped(file, home + page_, page_, PMM_READ_WRITE);
  ASSERT_EQ(narrow->view, home + page_);
  PmmSegment* second = nullptr;
  text = reports_of([&] { second = pmm_new_segment(narrow, nullptr, nullptr, nullptr); });
  EXPECT_EQ(second, nullptr);
  char expected[128];
  snprintf(expected, sizeof expected, "Segment overlap detected %X(%d) %X(%d)",
           static_cast<unsigned>(address(home)), 2 * page_,
           static_cast<unsigned>(address(home + page_)), page_);
  EXPECT_THAT(text, HasSubstr(report("pmm_assert_segment_overlap", expected)));
  EXPECT_EQ(pmm_find_segment(home + page_), first);
  // Without the stale one the view is free to register.
  pmm_delete_segment(&segments_.back());
  EXPECT_NE(keep(pmm_new_segment(narrow, nullptr, nullptr, nullptr)), nullptr);
}

TEST_F(PmmFileTest, MemoryManagerHandsSegmentBlocksToThePmm) {
  ZelFile* file = image_file("C:\\blocks.img", page_);
  PmmRegion* image = mapped(file, nullptr, page_, PMM_READ_WRITE);
  ASSERT_NE(keep(pmm_new_segment(image, nullptr, nullptr, nullptr)), nullptr);
  auto* view = static_cast<unsigned char*>(image->view);
  unsigned char* kept = view + PMM_BLOCK_HEAD_SIZE;
  unsigned char* moved = view + 256;
  pmm_mark_block(kept, 100);
  pmm_mark_block(moved, 40);
  for (int i = 0; i < 40; i++) moved[i] = static_cast<unsigned char>(i);

  EXPECT_EQ(dump_mem_block(kept, 0), 0);
  kept[100] ^= 1;  // the tail magic
  EXPECT_EQ(dump_mem_block(kept, 0), 1);
  kept[100] ^= 1;

  int32_t blocks_before = 0;
  getmem_counters(&blocks_before, nullptr, nullptr, nullptr);
  auto* copy = static_cast<unsigned char*>(relocmem(moved, 60));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(pmm_find_segment(copy), nullptr);
  for (int i = 0; i < 40; i++) EXPECT_EQ(copy[i], i);
  for (int i = 40; i < 60; i++) EXPECT_EQ(copy[i], 0);
  EXPECT_EQ(moved[0], 0xFF);
  EXPECT_EQ(released_mark(moved, 40), PMM_BLOCK_RELEASED);
  rlsmem(copy);

  EXPECT_EQ(rlsmem(kept), 0);
  EXPECT_EQ(kept[0], 0xFF);
  EXPECT_EQ(released_mark(kept, 100), PMM_BLOCK_RELEASED);
  int32_t blocks_after = 0;
  getmem_counters(&blocks_after, nullptr, nullptr, nullptr);
  EXPECT_EQ(blocks_after, blocks_before);
  const std::string text = reports_of([&] { rlsmem(kept); });
  EXPECT_EQ(count_of(text, report("pmm_release", "Attempt to free released block")), 1);
}

TEST_F(PmmFileTest, BlockMarksMustLieInTheirSegment) {
  ZelFile* file = image_file("C:\\edge.img", page_);
  PmmRegion* image = mapped(file, nullptr, page_, PMM_READ_WRITE);
  ASSERT_NE(keep(pmm_new_segment(image, nullptr, nullptr, nullptr)), nullptr);
  auto* view = static_cast<unsigned char*>(image->view);
  // A size word that would put the tail beyond the view.
  unsigned char* user = view + PMM_BLOCK_HEAD_SIZE;
  pmm_mark_block(user, 16);
  const int32_t huge = page_;
  memcpy(view, &huge, sizeof huge);
  EXPECT_EQ(pmm_check_block(user, 0), 0);
  EXPECT_EQ(dump_mem_block(user, 0), 1);
  // The first bytes of the view have no room for a head.
  EXPECT_EQ(pmm_check_block(view + 4, 0), 0);
}

TEST_F(PmmFileTest, VerboseCheckReadsNoHeadBeforeTheSegment) {
  ZelFile* file = image_file("C:\\guarded.img", page_);
  char* home = free_pages(2);
  // The page in front of the segment is mapped but may not be read.
  HANDLE guard = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                    static_cast<DWORD>(page_), nullptr);
  ASSERT_EQ(MapViewOfFileEx(guard, FILE_MAP_WRITE, 0, 0, 0, home), home);
  DWORD previous = 0;
  ASSERT_EQ(VirtualProtect(home, static_cast<SIZE_T>(page_), PAGE_NOACCESS, &previous), 1);
  PmmRegion* image = mapped(file, home + page_, page_, PMM_READ_WRITE);
  ASSERT_EQ(image->view, home + page_);
  ASSERT_NE(keep(pmm_new_segment(image, nullptr, nullptr, nullptr)), nullptr);
  char* user = home + page_ + 4;

  testing::internal::CaptureStdout();
  EXPECT_EQ(pmm_check_block(user, 1), 0);
  EXPECT_EQ(dump_mem_block(user, 1), 1);
  const std::string line = "PMM block : User pointer - " + std::to_string(address(user)) +
                           " LOOKS BAD\n\tHeader starts at\t" +
                           std::to_string(address(user - PMM_BLOCK_HEAD_SIZE)) +
                           "\n\tNumber of user bytes \t0\n";
  EXPECT_EQ(captured(), line + line);
  EXPECT_EQ(UnmapViewOfFile(home), 1);
  EXPECT_EQ(CloseHandle(guard), 1);
}

TEST_F(PmmFileTest, ProtectionFollowsTheAccessValue) {
  ZelFile* shared_file = image_file("C:\\prot.img", 2 * page_);
  ZelFile* private_file = image_file("C:\\priv.img", page_);
  PmmRegion* shared = mapped(shared_file, nullptr, 2 * page_, PMM_READ_WRITE);
  PmmRegion* copy = mapped(private_file, nullptr, page_, PMM_COPY_ON_WRITE);
  char* view = static_cast<char*>(shared->view);

  std::string text = reports_of([&] {
    EXPECT_EQ(pmm_protect_region(shared, nullptr, 0, 4), PMM_E_BAD_ARG);
    EXPECT_EQ(pmm_protect_region(shared, view - 1, 2, 1), PMM_E_RANGE);
    EXPECT_EQ(pmm_protect_region(shared, view + page_, page_ + 1, 1), PMM_E_RANGE);
  });
  EXPECT_EQ(count_of(text, report("pmm_assert_acc_value", "Bad access value 4.")), 1);
  EXPECT_EQ(count_of(text, report("pmm_protect_region", "Sub-region is out of range")), 2);

  ASSERT_EQ(pmm_protect_region(shared, view + page_, page_, PMM_ACCESS_READ), PMM_OK);
  view[0] = 'w';
  EXPECT_DEATH(view[page_] = 'w', "");
  ASSERT_EQ(pmm_protect_region(shared, nullptr, 0, PMM_ACCESS_NONE), PMM_OK);
  EXPECT_DEATH(
      {
        volatile char seen = view[0];
        (void)seen;
      },
      "");
  ASSERT_EQ(pmm_protect_region(shared, nullptr, 0, PMM_ACCESS_READ_WRITE), PMM_OK);
  view[page_] = 'v';
  EXPECT_EQ(view[0], 'w');

  // Write access to a copy-on-write region stays private.
  char* private_view = static_cast<char*>(copy->view);
  ASSERT_EQ(pmm_protect_region(copy, nullptr, 0, PMM_ACCESS_READ), PMM_OK);
  ASSERT_EQ(pmm_protect_region(copy, nullptr, 0, PMM_ACCESS_WRITE), PMM_OK);
  private_view[0] = 'p';
  ASSERT_EQ(pmm_unmap_region(copy), PMM_OK);
  EXPECT_EQ(contents(private_file), std::string(page_, '\0'));
}

}  // namespace
